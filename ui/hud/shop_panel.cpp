/*
 * Builds the shop's category tabs, upgrade cards and trade card from the upgrade catalogue, then
 * repaints them from player data. `build` creates the controls and keeps pointers to them in maps
 * keyed by group or upgrade id. `update_player` then works out each card's `shop_state`, texts and
 * tooltip, and a press reads that stored state to choose between a buy request and a reject sound.
 * Purchases, trades and closing leave as signals; no gold, lumber or tier changes here, so a new
 * tier shows with the next `update_player`.
 */
#include "ui/hud/shop_panel.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/dict.hpp"
#include "core/text_format.hpp"
#include "sim/balance.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/race_config.hpp"
#include "sim/upgrades.hpp"
#include "ui/kit/center_container.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// Gives a readable title for an id without a fixed one: "siege_gear" becomes "SIEGE GEAR". The
// cast to unsigned char is needed because `std::toupper` is undefined for negative char values.
std::string upper_spaced(std::string_view id) {
    std::string out(id);
    for (char& c : out) c = c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += sep;
        out += parts[i];
    }
    return out;
}

// Leaves out any amount that is zero or negative, so 50 gold and 20 lumber with "+" give
// "50g+20w", while 50 and 0 give just "50g". Two zeros give an empty string, which `update_player`
// turns into "FREE".
std::string gold_lumber_text(std::int64_t gold, std::int64_t lumber, std::string_view sep) {
    std::vector<std::string> parts;
    if (gold > 0) parts.push_back(TextFormat::printf("%lldg", static_cast<long long>(gold)));
    if (lumber > 0) parts.push_back(TextFormat::printf("%lldw", static_cast<long long>(lumber)));
    return join(parts, sep);
}

}  // namespace

// Creates no child controls; those wait for `build`. `sfx` may be null, in which case the panel
// works silently, so each use of it is guarded.
ShopPanel::ShopPanel(SoundEffects* sfx) : BoxContainer(true, "ShopPanel"), _sfx(sfx) {
    set_full_rect();
    add_constant_override("separation", 2);
}

// ---- texts

std::vector<std::string> ShopPanel::_catalog_groups() {
    // Puts equipment, passives and economy first, in that order and only if the catalogue has
    // them, then appends the remaining groups in catalogue order. A catalogue listing passives,
    // magic, equipment gives equipment, passives, magic.
    std::vector<std::string> out;
    auto has = [](std::string_view g) {
        for (const UpgradeGroup& group : UpgradeCatalog::GROUPS) {
            if (group.id == g) return true;
        }
        return false;
    };
    for (std::string_view g :
         {UpgradeCatalog::GROUP_EQUIPMENT, UpgradeCatalog::GROUP_PASSIVES, UpgradeCatalog::GROUP_ECONOMY}) {
        if (has(g)) out.emplace_back(g);
    }
    for (const UpgradeGroup& group : UpgradeCatalog::GROUPS) {
        // The search keeps the groups placed by the first loop from being added a second time.
        if (std::find(out.begin(), out.end(), group.id) == out.end()) out.emplace_back(group.id);
    }
    return out;
}

// Returns copies of the ids in catalogue order, or an empty list for an unknown group. The order
// matters: it sets the card order, and the first id is the one selected when its group opens.
std::vector<std::string> ShopPanel::_group_members(std::string_view group) {
    for (const UpgradeGroup& g : UpgradeCatalog::GROUPS) {
        if (g.id == group) return std::vector<std::string>(g.ids.begin(), g.ids.end());
    }
    return {};
}

// The title is more than display text: `build` and `_build_card_rows` derive the tab's name, its
// accessibility text and the grid's name from it, so changing a title here changes those too.
std::string ShopPanel::_group_title(std::string_view group) {
    if (group == "equipment") return "GEAR";
    if (group == "passives") return "SKILLS";
    if (group == "economy") return "BASE";
    return upper_spaced(group);
}

std::string ShopPanel::_group_icon_id(std::string_view group) {
    if (group == "equipment") return "weapon";
    if (group == "passives") return "crit";
    if (group == "economy") return "wall_fortify";
    return "armor";
}

// Falls back to words made from the id, so that a card whose id the catalogue does not know still
// has a name for its "is unavailable" tooltip.
std::string ShopPanel::_upgrade_display_name(std::string_view upgrade_id) {
    return UpgradeCatalog::exists(upgrade_id) ? UpgradeCatalog::display_name(upgrade_id) : TextFormat::title_words(upgrade_id);
}

// Any id not named here is described as affecting combat units. A new upgrade for buildings,
// recruiting or capacity therefore needs its own branch.
std::string ShopPanel::_upgrade_applicability_text(std::string_view upgrade_id) {
    if (upgrade_id == "wall_fortify") return "Applies instantly to every current and future barricade.";
    if (upgrade_id == "tower_guard") return "Applies instantly to every current and future defense tower.";
    if (upgrade_id == "spawn_rate") return "Increases every future recruit wave.";
    if (upgrade_id == "food_cap") return "Raises your army capacity immediately.";
    return "Applies instantly to all current and future combat units.";
}

std::string ShopPanel::_trade_offer_text() {
    return TextFormat::printf("Trade %lld wood for %lld gold", static_cast<long long>(Balance::TRADE_LUMBER_COST),
                              static_cast<long long>(Balance::TRADE_GOLD_YIELD));
}

// ---- building

void ShopPanel::build() {
    // A second call does nothing; without this guard it would add a second header and card stack.
    if (_built) return;
    _built = true;
    _group_ids = _catalog_groups();
    // If the preset active group is not in the catalogue, the first group takes its place, because
    // `show_group` ignores a group that has no grid. With no groups at all the value stays and no
    // group is shown.
    if (std::find(_group_ids.begin(), _group_ids.end(), _active_group) == _group_ids.end() && !_group_ids.empty()) {
        _active_group = _group_ids.front();
    }

    auto header = std::make_unique<BoxContainer>(false, "CategoryBar");
    header->add_constant_override("separation", 4);
    for (const std::string& group : _group_ids) {
        const std::string title = _group_title(group);
        const std::string cap = TextFormat::title_words(title);
        auto tab =
            UiKit::make_button("", "dark", {MOBILE_MIN_TOUCH_TARGET_PX, MOBILE_MIN_TOUCH_TARGET_PX}, TAB_FONT_SIZE_PX);
        tab->name = cap + "Category";
        tab->toggle_mode = true;
        tab->h_size = SizeFlag::expand_fill;
        tab->accessibility_name = cap + " upgrades";
        tab->tooltip = tab->accessibility_name;
        auto center = std::make_unique<CenterContainer>();
        center->set_full_rect();
        // The centring container and the column cover the tab, so both ignore the mouse to let the
        // press reach the button beneath.
        center->mouse_filter = MouseFilter::ignore;
        auto column = std::make_unique<BoxContainer>(true);
        column->mouse_filter = MouseFilter::ignore;
        column->add_constant_override("separation", 0);
        auto icon = std::make_unique<TextureRect>(UiKit::upgrade_icon_tex(_group_icon_id(group)), "Icon");
        icon->custom_minimum_size = {27.0f, 27.0f};
        icon->h_size = SizeFlag::shrink_center;
        column->add_child(std::move(icon));
        auto label = UiKit::make_body_label(title, TAB_FONT_SIZE_PX, UiKit::TEXT);
        label->horizontal_alignment = HAlign::center;
        label->name = "Title";
        column->add_child(std::move(label));
        center->add_child(std::move(column));
        tab->add_child(std::move(center));
        // The handler holds its own copy of the group id, since it runs long after this loop has
        // ended.
        tab->pressed.connect([this, group] {
            _click();
            show_group(group);
        });
        _tab_buttons[group] = header->add_child(std::move(tab));
    }
    auto close = UiKit::make_button("\xC3\x97", "red", {MOBILE_MIN_TOUCH_TARGET_PX, MOBILE_MIN_TOUCH_TARGET_PX}, 16);
    close->name = "CloseArmory";
    close->accessibility_name = "Close shop";
    close->pressed.connect([this] {
        _click();
        close_requested.emit();
    });
    _close_button = header->add_child(std::move(close));
    add_child(std::move(header));

    auto stack = std::make_unique<Control>("GroupStack");
    stack->mouse_filter = MouseFilter::pass;
    stack->v_size = SizeFlag::expand_fill;
    _build_card_rows(*stack);
    add_child(std::move(stack));

    // Must follow `_build_card_rows`: `show_group` looks the group up in `_rows` and selects a
    // card from `_buttons`, and both are filled there.
    if (!_group_ids.empty()) show_group(_active_group);
    // Starts from a player with no upgrades, gold or lumber and no trader nearby, so tiers, prices
    // and states are filled in before the first real player data arrives.
    update_player(Json{{"upgrades", Json::object()}, {"gold", 0}, {"lumber", 0}, {"trader_nearby", false}});
}

// Lays all the grids over one another in the same stack, each filling it; `show_group` then leaves
// one visible. The trade card goes last in the economy grid and is kept out of `_buttons` and
// `_card_order`, so `update_player` handles it separately.
void ShopPanel::_build_card_rows(Control& stack) {
    for (const std::string& group : _group_ids) {
        auto grid = std::make_unique<GridContainer>(GRID_COLUMNS, TextFormat::title_words(_group_title(group)) + "UpgradeGrid");
        grid->add_constant_override("h_separation", 4);
        grid->add_constant_override("v_separation", 4);
        grid->custom_minimum_size = {0.0f, 48.0f};
        grid->set_full_rect();
        for (const std::string& id : _group_members(group)) _upgrade_card(*grid, id);
        if (group == UpgradeCatalog::GROUP_ECONOMY) _build_trade_card(*grid);
        _rows[group] = stack.add_child(std::move(grid));
    }
}

// Builds one card as a button with its contents layered on top, and collects the label pointers
// that `update_player` writes to. Tier, cost and gain start empty and are filled by the first
// update.
void ShopPanel::_upgrade_card(GridContainer& grid, const std::string& upgrade_id) {
    auto button = std::make_unique<Button>("", "Upgrade_" + upgrade_id);
    button->custom_minimum_size = CARD_SIZE;
    button->h_size = SizeFlag::expand_fill;
    UiKit::apply_button(*button, "dark", 12);
    button->accessibility_name =
        "Inspect " + _upgrade_display_name(upgrade_id) + ". " + _upgrade_applicability_text(upgrade_id);
    button->meta["upgrade_id"] = upgrade_id;

    Card card;
    card.upgrade_id = upgrade_id;
    auto column = std::make_unique<BoxContainer>(true, "Contents");
    column->set_full_rect(3.0f);
    column->mouse_filter = MouseFilter::ignore;
    auto icon = std::make_unique<TextureRect>(UiKit::upgrade_icon_tex(upgrade_id), "Icon");
    icon->custom_minimum_size = {ICON_SIZE_PX, ICON_SIZE_PX};
    icon->h_size = SizeFlag::shrink_begin;
    card.icon = column->add_child(std::move(icon));
    auto effect = UiKit::make_body_label(effect_text(upgrade_id), BODY_FONT_SIZE_PX, UiKit::TEXT_DIM);
    effect->name = "Effect";
    // Stays hidden, though `update_player` keeps the full effect text in it. The card face shows
    // the `card_effect_text` form in the gain label instead.
    effect->visible = false;
    card.effect_label = column->add_child(std::move(effect));
    button->add_child(std::move(column));

    // What the next tier gives, beside the icon and above the price line.
    auto gain = UiKit::make_body_label("", GAIN_FONT_SIZE_PX, UiKit::TEXT);
    gain->name = "Gain";
    gain->set_full_rect(3.0f);
    // Set after `set_full_rect` so that these replace its 3 px inset on two sides: the left edge
    // clears the icon, and the bottom 15 px stay free for the tier and cost texts.
    gain->offset_left = ICON_SIZE_PX + 5.0f;
    gain->offset_bottom = -15.0f;
    gain->horizontal_alignment = HAlign::center;
    gain->vertical_alignment = VAlign::center;
    gain->wrap_width = CARD_SIZE.x;  // two short lines at most on the narrowest card
    gain->mouse_filter = MouseFilter::ignore;
    card.gain_label = button->add_child(std::move(gain));

    auto tier = UiKit::make_body_label("", 10, UiKit::TEXT_DIM);
    tier->name = "Tier";
    tier->horizontal_alignment = HAlign::right;
    tier->vertical_alignment = VAlign::bottom;
    tier->set_full_rect(3.0f);
    card.tier_label = button->add_child(std::move(tier));
    auto cost = UiKit::make_body_label("", 10, UiKit::GOLD);
    cost->name = "Cost";
    cost->vertical_alignment = VAlign::bottom;
    cost->set_full_rect(3.0f);
    card.cost_label = button->add_child(std::move(cost));

    button->pressed.connect([this, upgrade_id] { _on_pressed(upgrade_id); });
    card.button = grid.add_child(std::move(button));
    card.button->meta["shop_state"] = card.shop_state;
    // The map receives a copy of `card`, so this has to come after the last pointer is set; later
    // changes to the local would be lost. `_card_order` records the order of creation, which
    // `update_player` and the touch report follow.
    _buttons[upgrade_id] = card;
    _card_order.push_back(upgrade_id);
}

// The press handler emits the trade request without looking at lumber or the trader. Both
// conditions reach the button through the `disabled` flag that `update_player` sets.
void ShopPanel::_build_trade_card(GridContainer& grid) {
    auto button = std::make_unique<Button>("", "TradeResources");
    button->custom_minimum_size = CARD_SIZE;
    button->h_size = SizeFlag::shrink_begin;
    UiKit::apply_button(*button, "blue", 9);
    button->tooltip = _trade_offer_text();
    button->accessibility_name = _trade_offer_text();
    auto icon = std::make_unique<TextureRect>(UiKit::upgrade_icon_tex("reflect"), "Icon");
    icon->set_full_rect(7.0f);
    button->add_child(std::move(icon));
    button->pressed.connect([this] {
        _click();
        trade_requested.emit();
    });
    _trade_button = grid.add_child(std::move(button));
}

// ---- behaviour

void ShopPanel::_click() {
    if (_sfx != nullptr) _sfx->click();
}

// Shows one group's grid, marks its tab and selects its first card. An unknown group returns early
// and leaves the current page as it is.
void ShopPanel::show_group(std::string_view group) {
    auto it = _rows.find(group);
    if (it == _rows.end()) return;
    _active_group = std::string(group);
    for (const auto& [g, grid_control] : _rows) {
        const bool shown = g == _active_group;
        grid_control->visible = shown;
        if (Button* tab = tab_button(g)) {
            // Each tab is a separate toggle that knows nothing of the others, so all of them are
            // set here, including the active one. This keeps exactly the shown group's tab marked,
            // even when it is tapped again.
            tab->set_pressed_no_signal(shown);
            UiKit::apply_button(*tab, shown ? "gold" : "dark", TAB_FONT_SIZE_PX);
        }
    }
    const std::vector<std::string> members = _group_members(group);
    if (!members.empty()) _select_upgrade(members.front(), false);
}

// Ignores ids that have no card, keeping the old selection. The calls in this code pass false for
// the sound, because the tab handler has already clicked and `_on_pressed` plays its own confirm
// or reject.
void ShopPanel::_select_upgrade(std::string_view upgrade_id, bool play_sound) {
    if (_buttons.find(upgrade_id) == _buttons.end()) return;
    _selected_upgrade_id = std::string(upgrade_id);
    if (play_sound) _click();
    _refresh_card_visuals();
}

// Opacity depends on `shop_state`, so this must run after states change, as it does at the end of
// `update_player`. Selection and availability are shown separately: a selected card that cannot be
// bought is gold but dimmed to 0.72.
void ShopPanel::_refresh_card_visuals() {
    for (auto& [id, card] : _buttons) {
        UiKit::apply_button(*card.button, id == _selected_upgrade_id ? "gold" : "dark", 12);
        card.button->self_modulate.a = card.shop_state == STATE_AVAILABLE ? 1.0f : 0.72f;
    }
}

// Selects before checking the state, so pressing a card the player cannot afford still highlights
// it. The decision rests on the state from the last `update_player`, not on a fresh price check.
void ShopPanel::_on_pressed(const std::string& upgrade_id) {
    _select_upgrade(upgrade_id, false);
    const Card* c = card(upgrade_id);
    if (c == nullptr) return;
    if (c->shop_state == STATE_AVAILABLE) {
        if (_sfx != nullptr) _sfx->confirm();
        buy_requested.emit(upgrade_id);
    } else if (_sfx != nullptr) {
        _sfx->reject();
    }
}

// Gives each card one of four states, tested in this order: invalid, maxed, then available or
// blocked by price. Each path must set the cost colour, `disabled` and the `shop_state` meta
// itself, since values from the previous update would otherwise remain.
void ShopPanel::update_player(const Json& player) {
    const Json& upgrades = Dict::get_object(player, "upgrades");
    Json modifiers = Json::object();
    if (const Json* m = Dict::find(player, "race_modifiers"); m != nullptr && m->is_object()) modifiers = *m;
    // Modifiers sent with the player win. Only when they are missing, empty or not an object does
    // the race's own set from the catalogue apply; with no known race the object stays empty.
    if (modifiers.empty()) {
        const std::string race_id = Dict::get_string(player, "race_id", "");
        if (!race_id.empty()) {
            if (const RaceConfig* race = ContentCatalog::get_race(race_id)) modifiers = race->unit_modifiers.to_dict();
        }
    }
    const std::int64_t gold = Dict::get_int(player, "gold", 0);
    const std::int64_t lumber = Dict::get_int(player, "lumber", 0);
    const bool trader_nearby = Dict::get_bool(player, "trader_nearby", false);

    if (_trade_button != nullptr) {
        _trade_button->disabled = lumber < Balance::TRADE_LUMBER_COST || !trader_nearby;
        // With a trader nearby the tooltip shows the offer even if lumber is short, so the price
        // explains the disabled button. Otherwise the missing trader is named first.
        _trade_button->tooltip = trader_nearby ? _trade_offer_text() : "Move a unit to the Trader";
    }

    for (const std::string& id : _card_order) {
        Card& c = _buttons[id];
        Button& b = *c.button;
        const std::string name = _upgrade_display_name(id);
        const std::string applies = _upgrade_applicability_text(id);
        if (!UpgradeCatalog::exists(id)) {
            c.tier_label->text = "!";
            c.cost_label->text = "N/A";
            c.gain_label->text.clear();
            c.cost_label->add_color_override("font_color", UiKit::TEXT_DIM);
            c.shop_state = STATE_INVALID;
            b.tooltip = name + " is unavailable";
            b.disabled = true;
            b.meta["shop_state"] = c.shop_state;
            continue;
        }
        const std::int64_t max_tier = UpgradeCatalog::max_tier(id);
        // Pins the tier to what the catalogue allows. With a maximum of 5, a stored 7 is shown as
        // "5/5" and maxed, and a missing entry counts as 0.
        const std::int64_t tier = std::clamp<std::int64_t>(Dict::get_int(upgrades, id, 0), 0, max_tier);
        const std::string effect = _effect_text_for_tier(id, tier, modifiers);
        c.effect_label->text = effect;
        c.gain_label->text = card_effect_text(effect);
        const std::string tier_text =
            TextFormat::printf("%lld/%lld", static_cast<long long>(tier), static_cast<long long>(max_tier));
        c.tier_label->text = tier_text;
        // Leaves before the price lookup, so `cost_of` is not asked for a step beyond the last
        // tier.
        if (tier >= max_tier) {
            c.cost_label->text = "MAX";
            c.cost_label->add_color_override("font_color", UiKit::GOLD);
            c.shop_state = STATE_MAXED;
            b.tooltip = name + "\n" + effect + "\nMaximum tier reached\n" + applies;
            b.disabled = true;
            b.meta["shop_state"] = c.shop_state;
            continue;
        }
        // The price is looked up with the current tier, so a card at 2/5 asks for the cost of
        // going from 2 to 3.
        const UpgradeCost price = UpgradeCatalog::cost_of(id, tier);
        std::string cost_text = gold_lumber_text(price.gold, price.lumber, "+");
        if (cost_text.empty()) cost_text = "FREE";
        c.cost_label->text = cost_text;
        if (gold >= price.gold && lumber >= price.lumber) {
            c.cost_label->add_color_override("font_color", UiKit::GOLD);
            c.shop_state = STATE_AVAILABLE;
            b.tooltip = name + "\n" + effect + "\nBuy for " + cost_text + "\n" + applies;
        } else {
            c.cost_label->add_color_override("font_color", UiKit::DANGER);
            // Names just the shortfall. For a price of 50 gold and 20 lumber, a player with 30 and
            // 25 lacks 20 and -5; the -5 is raised to 0 and dropped, giving "Need 20g more".
            const std::string missing = gold_lumber_text(std::max<std::int64_t>(0, price.gold - gold),
                                                         std::max<std::int64_t>(0, price.lumber - lumber), " + ");
            c.shop_state = STATE_BLOCKED;
            b.tooltip = name + "\n" + effect + "\nNeed " + missing + " more\n" + applies;
        }
        // Blocked cards stay enabled too, so that a press can select them and play the reject
        // sound.
        b.disabled = false;
        b.meta["shop_state"] = c.shop_state;
    }

    // Picks a card only when none is selected yet, so regular updates do not move the player's
    // selection.
    if (_selected_upgrade_id.empty() && !_group_ids.empty()) {
        const std::vector<std::string> members = _group_members(_active_group);
        if (!members.empty()) _select_upgrade(members.front(), false);
    }
    _refresh_card_visuals();
}

// ---- lookups and report

const ShopPanel::Card* ShopPanel::card(std::string_view upgrade_id) const {
    auto it = _buttons.find(upgrade_id);
    return it == _buttons.end() ? nullptr : &it->second;
}

Button* ShopPanel::tab_button(std::string_view group) const {
    auto it = _tab_buttons.find(group);
    return it == _tab_buttons.end() ? nullptr : it->second;
}

GridContainer* ShopPanel::grid(std::string_view group) const {
    auto it = _rows.find(group);
    return it == _rows.end() ? nullptr : it->second;
}

// Measures the smaller side of each tab, card, trade and close button, including cards in hidden
// groups, and reports the smallest. Sizes of 48x44 and 60x40 give 44 and 40, so the reported
// minimum is 40.
Json ShopPanel::mobile_touch_target_report() const {
    std::vector<const Control*> targets;
    for (const auto& [g, tab] : _tab_buttons) targets.push_back(tab);
    for (const std::string& id : _card_order) targets.push_back(_buttons.at(id).button);
    if (_trade_button != nullptr) targets.push_back(_trade_button);
    if (_close_button != nullptr) targets.push_back(_close_button);
    double min_px = 0.0;
    bool first = true;
    for (const Control* t : targets) {
        // A control without a laid-out size yet counts with its minimum size, so the report also
        // works before layout.
        const glm::vec2 size = t->size().x > 0.0f && t->size().y > 0.0f ? t->size() : t->custom_minimum_size;
        const double figure = std::min(size.x, size.y);
        min_px = first ? figure : std::min(min_px, figure);
        first = false;
    }
    // Readable corner text: the plain body font without a heavy outline.
    auto text_figures = [this](bool tier, int& min_size, bool& readable) {
        min_size = 0;
        // With no cards the text counts as unreadable and its size stays 0, so an empty shop does
        // not pass. A missing label also fails the check but leaves the smallest size untouched.
        readable = !_card_order.empty();
        bool any = false;
        for (const std::string& id : _card_order) {
            const Label* l = tier ? _buttons.at(id).tier_label : _buttons.at(id).cost_label;
            if (l == nullptr) {
                readable = false;
                continue;
            }
            const int s = l->theme_font_size();
            min_size = any ? std::min(min_size, s) : s;
            any = true;
            if (l->theme_font() != FontRole::body || l->outline_size() > 1) readable = false;
        }
    };
    int tier_px = 0, cost_px = 0;
    bool tier_ok = false, cost_ok = false;
    text_figures(true, tier_px, tier_ok);
    text_figures(false, cost_px, cost_ok);
    // An id listed in two groups counts once here, matching `_buttons`, which holds one entry per
    // id.
    std::set<std::string> distinct;
    for (const UpgradeGroup& g : UpgradeCatalog::GROUPS) distinct.insert(g.ids.begin(), g.ids.end());
    const auto count = static_cast<std::int64_t>(targets.size());
    // The touch, tier, cost and card coverage results come from the figures above, while entries
    // written as literals are fixed. The tier and cost labels are created at size 10, exactly the
    // lowest size that passes, so shrinking them turns those results false.
    return Json{
        {"mobile_shop_touch_target_floor_px", static_cast<double>(MOBILE_MIN_TOUCH_TARGET_PX)},
        {"mobile_shop_touch_target_min_px", min_px},
        {"mobile_shop_touch_target_count", count},
        {"mobile_shop_touch_target_ok", count > 0 && min_px >= MOBILE_MIN_TOUCH_TARGET_PX},
        {"mobile_shop_icon_only_mode", true},
        {"mobile_shop_direct_purchase", true},
        {"mobile_shop_body_text_present", false},
        {"mobile_shop_body_text_min_px", 0},
        {"mobile_shop_body_text_ok", true},
        {"mobile_shop_body_font_ok", true},
        {"mobile_shop_tier_text_min_px", tier_px},
        {"mobile_shop_tier_text_ok", tier_px >= 10 && tier_ok},
        {"mobile_shop_cost_text_min_px", cost_px},
        {"mobile_shop_cost_text_ok", cost_px >= 10 && cost_ok},
        {"mobile_shop_selected_inspector_visible", false},
        {"mobile_shop_selected_upgrade_id", _selected_upgrade_id},
        {"mobile_shop_selected_effect", ""},
        {"mobile_shop_selected_tier", ""},
        {"mobile_shop_selected_cost_state", ""},
        {"mobile_shop_catalog_card_count", static_cast<std::int64_t>(_buttons.size())},
        {"mobile_shop_catalog_card_coverage_ok", _buttons.size() == distinct.size()},
    };
}

}  // namespace qv
