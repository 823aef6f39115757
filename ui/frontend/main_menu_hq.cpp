// VELKANE HQ: the frame (title, summary, competitive state strip, five tabs,
// page host, BACK), the pieces every HQ page shares (the HQ art atlas and its
// slot rules, the command card style, the sub-tab row) and the TODAY page
// with the daily supply and today's orders. Every page is built from the
// hub's answers; a press is one hub call followed by a rebuild.
#include <array>

#include "core/dict.hpp"
#include "core/text_format.hpp"
#include "meta/profile/display_name.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/frontend/main_menu_hq_parts.hpp"
#include "ui/frontend/menu_art_atlas.hpp"
#include "ui/frontend/menu_ellipsis_label.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/grid_container.hpp"
#include "ui/kit/panel_container.hpp"
#include "ui/kit/texture_rect.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// Pixels from a forged card's box to its gold edge (its dark outline first).
constexpr float ORDER_CARD_EDGE_INSET = 4.0f;

// One entry of the HQ tab bar. The id does triple duty: it is the value kept in _velkane_tab_id,
// the key in _velkane_tab_buttons and the art slot of the tab's icon. The suffix only completes
// the node name, as in "VelkaneTabToday".
struct HqTab {
    std::string_view id;
    std::string_view caption;
    std::string_view suffix;
};
// The order here is the order of the tabs on screen, and the grid that holds them is built with
// five columns. An id added here must also go into the lists in _check_velkane_ids and
// _on_velkane_tab_selected, or its press is ignored, and into _build_velkane_page, which would
// otherwise show TODAY for it.
constexpr std::array<HqTab, 5> HQ_TABS = {{
    {"today", "TODAY", "Today"},
    {"compete", "COMPETE", "Compete"},
    {"clan", "CLAN", "Clan"},
    {"season", "SEASON", "Season"},
    {"road", "ROAD", "Road"},
}};

// Exact, case-sensitive match against a short list; an empty value fails unless the list itself
// holds an empty entry.
bool one_of(const std::string& value, std::initializer_list<std::string_view> allowed) {
    for (std::string_view a : allowed) {
        if (value == a) return true;
    }
    return false;
}

// Writes onto the control which atlas slot and which rectangle it shows. A slot the atlas does not
// know is recorded under the id of the first slot in the table, so the meta names a real slot even
// for an unknown request.
void mark_art(Control& c, std::string_view slot) {
    const engine::OverlayRect r = MenuArtAtlas::velkane_cell(slot);
    const std::string shown(MenuArtAtlas::has_velkane_slot(slot) ? slot : MenuArtAtlas::VELKANE_MENU_ART_SLOTS[0].id);
    c.meta["velkane_art_slot"] = shown;
    c.meta["velkane_art_region"] = Json::array({r.x, r.y, r.w, r.h});
}

}  // namespace

namespace hq {

// Common maker for HQ buttons. The requested width is zero so the layout decides it; callers that
// want a fixed width set only custom_minimum_size.x afterwards and leave the height alone. The
// tone is also kept in meta, so it can be read back from the finished button.
std::unique_ptr<Button> button(const std::string& text, std::string_view tone, std::string name, int font_size) {
    auto b = UiKit::make_button(text, tone, {0.0f, MIN_BUTTON_HEIGHT}, font_size);
    b->name = std::move(name);
    b->meta["button_tone"] = std::string(tone);
    return b;
}

// Ellipsis label in the dim text colour that takes the spare width of its row. It is handed back
// as a plain Label, so callers treat it like any other.
std::unique_ptr<Label> dim_line(const std::string& text, std::string name, int size) {
    auto label = std::make_unique<MenuEllipsisLabel>(text, std::move(name));
    hq::style_label(*label, size, UiKit::TEXT_DIM);
    label->h_size = SizeFlag::expand_fill;
    label->vertical_alignment = VAlign::center;
    return label;
}

std::unique_ptr<Label> line(const std::string& text, std::string name, int size, const glm::vec4& color) {
    auto label = std::make_unique<MenuEllipsisLabel>(text, std::move(name));
    hq::style_label(*label, size, color);
    label->h_size = SizeFlag::expand_fill;
    label->vertical_alignment = VAlign::center;
    return label;
}

// The false passed to BoxContainer makes it horizontal; column() passes true for the vertical
// twin. Separation is in pixels between neighbouring children.
std::unique_ptr<BoxContainer> row(std::string name, int separation) {
    auto r = std::make_unique<BoxContainer>(false, std::move(name));
    r->add_constant_override("separation", separation);
    return r;
}

std::unique_ptr<BoxContainer> column(std::string name, int separation) {
    auto c = std::make_unique<BoxContainer>(true, std::move(name));
    c->add_constant_override("separation", separation);
    return c;
}

std::unique_ptr<PanelContainer> card(std::string name, float alpha) {
    auto c = std::make_unique<PanelContainer>(std::move(name));
    c->add_style_override("panel", MainMenu::_velkane_command_card_style(alpha));
    c->meta["velkane_card_style"] = "command_board";
    return c;
}

// Pager row: previous, text, next. It holds no page number itself; step receives -1 or 1 and the
// caller must keep the position and rebuild. The first and last flags switch off the matching end,
// and with a single page both are true, so neither button can be pressed.
std::unique_ptr<BoxContainer> step_row(const std::string& prefix, const std::string& text, bool first, bool last,
                                       std::function<void(int)> step) {
    auto r = row(prefix + "Steps", 6);
    auto prev = button("‹", "dark", prefix + "Previous", 18);
    prev->custom_minimum_size.x = 56.0f;
    prev->disabled = first;
    // The callback is captured by value because the handler runs long after this function's
    // parameter is gone.
    prev->pressed.connect([step] { step(-1); });
    r->add_child(std::move(prev));
    auto label = UiKit::make_label(text, 13, UiKit::TEXT);
    label->name = prefix + "PageText";
    label->h_size = SizeFlag::expand_fill;
    label->horizontal_alignment = HAlign::center;
    label->vertical_alignment = VAlign::center;
    r->add_child(std::move(label));
    auto next = button("›", "dark", prefix + "Next", 18);
    next->custom_minimum_size.x = 56.0f;
    next->disabled = last;
    next->pressed.connect([step] { step(1); });
    r->add_child(std::move(next));
    return r;
}

// Takes the size before scaling. With 13, the meta keeps 13 while the override gets
// scaled_font_size(13); passing an already scaled size would scale it twice and store a wrong
// base.
void style_label(Label& label, int size, const glm::vec4& color) {
    label.font_size_override = UiKit::scaled_font_size(size);
    label.meta[std::string(UiKit::BASE_FONT_SIZE_META)] = size;
    label.add_color_override("font_color", color);
}

// Turns a name from hub data into its display form. The type test must come first, because get_ref
// demands a string; null, a number or an object gives an empty text instead.
std::string shown_name(const Json& value) {
    return value.is_string() ? DisplayName::shown(value.get_ref<const std::string&>()) : std::string();
}

}  // namespace hq

// ---------------------------------------------------------------- shared pieces

StyleBoxPtr MainMenu::_velkane_command_card_style(float alpha) { return UiKit::card_forged(10.0f, alpha); }

engine::OverlayRect MainMenu::_velkane_art_region(std::string_view slot) { return MenuArtAtlas::velkane_cell(slot); }

UiTexture MainMenu::_velkane_art_texture(std::string_view slot) {
    UiTexture t = MenuArtAtlas::velkane_texture(slot);
    return t;
}

// Builds a picture of the given minimum size that keeps its proportions inside it. An empty
// icon_name falls back to one made from the slot, so two icons of the same slot under one parent
// need explicit names to be told apart.
std::unique_ptr<TextureRect> MainMenu::_velkane_art_icon(std::string_view slot, glm::vec2 icon_size,
                                                         std::string icon_name) {
    if (icon_name.empty()) icon_name = "VelkaneArt_" + std::string(slot);
    auto art = std::make_unique<TextureRect>(_velkane_art_texture(slot), std::move(icon_name));
    art->custom_minimum_size = icon_size;
    art->stretch = TextureRect::Stretch::keep_aspect_centered;
    art->v_size = SizeFlag::shrink_center;
    // The icon lets the mouse through; otherwise, laid over a button, it would take the presses
    // meant for that button.
    art->mouse_filter = MouseFilter::ignore;
    mark_art(*art, slot);
    return art;
}

// Puts a square icon at the left edge of a button and returns the same pointer, so calls can be
// chained; null goes in and out untouched. The button owns the icon, and the slot is marked on
// both.
Button* MainMenu::_velkane_art_button(Button* button, std::string_view slot, float icon_width) {
    if (button == nullptr) return nullptr;
    auto art = _velkane_art_icon(slot, {icon_width, icon_width}, "VelkaneButtonArt_" + std::string(slot));
    // Both vertical anchors sit at the middle and the offsets spread half the width each way,
    // which centres the icon at any button height. With icon_width 22 it spans 8 to 30 across and
    // -11 to 11 around the middle line.
    art->anchor_top = 0.5f;
    art->anchor_bottom = 0.5f;
    art->offset_left = 8.0f;
    art->offset_right = 8.0f + icon_width;
    art->offset_top = -icon_width * 0.5f;
    art->offset_bottom = icon_width * 0.5f;
    button->add_child(std::move(art));
    mark_art(*button, slot);
    return button;
}

// Any choice id other than the two named here gets the cosmetic chest, so a new kind of supply
// still has a picture.
std::string MainMenu::_velkane_supply_art_slot(std::string_view choice_id) {
    if (choice_id == "coins") return "coin_pouch";
    if (choice_id == "diamonds") return "diamond_chest";
    return "cosmetic_chest";
}

std::string MainMenu::_velkane_mission_art_slot(int slot_index) {
    static constexpr std::array<std::string_view, 3> SEALS = {"order_seal_blue", "order_seal_green", "order_seal_red"};
    // The double modulo keeps the index within 0 to 2 even for a negative slot, where C++ gives a
    // negative remainder. Slot 4 becomes 1, the green seal; slot -1 becomes -1, then 2, the red
    // one.
    return std::string(SEALS[static_cast<std::size_t>(((slot_index % 3) + 3) % 3)]);
}

// The order of the tests is the rule: a locked entry shows the medal whatever it pays, and
// diamonds win over coins when a reward holds both. A missing "unlocked" counts as locked, and a
// reward with neither currency is drawn as a cosmetic.
std::string MainMenu::_velkane_reward_art_slot(const Json& entry) {
    if (!Dict::get_bool(entry, "unlocked", false)) return "locked_medal";
    const Json& reward = Dict::get_object(entry, "reward");
    if (Dict::get_int(reward, "diamonds", 0) > 0) return "diamond_chest";
    if (Dict::get_int(reward, "coins", 0) > 0) return "coin_pouch";
    return "cosmetic_chest";
}

// Same idea as _velkane_reward_art_slot, but the fallback is the coin pouch and the coin amount is
// never read.
std::string MainMenu::_velkane_road_art_slot(const Json& entry) {
    if (!Dict::get_bool(entry, "unlocked", false)) return "locked_medal";
    const Json* found = Dict::find(entry, "reward");
    // Road entries may carry their reward in a nested object or directly among their own fields;
    // without a nested object the entry itself is read as the reward.
    const Json& reward = found != nullptr && found->is_object() ? *found : entry;
    if (Dict::get_int(reward, "diamonds", 0) > 0) return "diamond_chest";
    // The reward's own flag wins whenever it is present, even if false; only when it is absent is
    // the entry's flag used.
    const bool cosmetic =
        Dict::has(reward, "cosmetic") ? Dict::get_bool(reward, "cosmetic", false) : Dict::get_bool(entry, "cosmetic", false);
    return cosmetic ? "cosmetic_chest" : "coin_pouch";
}

// Row of equal-width sub-tabs, the one matching selected_id in gold. If nothing matches, they all
// stay dark, so callers should pass an id that _check_velkane_ids has already settled.
void MainMenu::_velkane_subtabs(Control& parent, const std::vector<SubTab>& entries, const std::string& selected_id,
                                const std::function<void(const std::string&)>& callback,
                                const std::string& name_prefix) {
    auto r = hq::row(name_prefix + "Tabs", 4);
    for (const SubTab& e : entries) {
        const bool selected = e.id == selected_id;
        auto b = hq::button(e.label, selected ? "gold" : "dark", name_prefix + e.name, 14);
        b->h_size = SizeFlag::expand_fill;
        if (selected) UiKit::mark_selected_tab(*b);
        // The id is copied, and the handler copies callback too, since both arrive by reference
        // and the button outlives this call.
        const std::string id = e.id;
        b->pressed.connect([callback, id] { callback(id); });
        r->add_child(std::move(b));
    }
    parent.add_child(std::move(r));
}

glm::vec2 MainMenu::_visible_menu_size() const { return _available_size(nullptr); }

// ---------------------------------------------------------------- the frame

void MainMenu::_check_velkane_ids() {
    // An unknown id falls back to the first page of its group before anything is built. Without
    // this, a bad tab id would still show the TODAY page through the default in
    // _build_velkane_page, yet no tab would be lit.
    if (!one_of(_velkane_tab_id, {"today", "compete", "clan", "season", "road"})) _velkane_tab_id = "today";
    if (!one_of(_velkane_compete_subpage, {"trial", "ranked", "rivals"})) _velkane_compete_subpage = "trial";
    if (!one_of(_velkane_clan_subpage, {"overview", "members", "war"})) _velkane_clan_subpage = "overview";
    if (!one_of(_velkane_season_subpage, {"objectives", "rewards", "history"})) _velkane_season_subpage = "objectives";
    if (!one_of(_velkane_rivals_subpage, {"rivals", "challenges", "replays"})) _velkane_rivals_subpage = "rivals";
}

Control* MainMenu::_build_velkane_screen() { return _build_velkane_screen_compact(); }

// Builds the whole screen from the current ids. The raw pointers it stores in members belong to
// widgets owned by this tree, so they hold only as long as the screen does and are set again on
// each build.
Control* MainMenu::_build_velkane_screen_compact() {
    _check_velkane_ids();
    BoxContainer* column = _one_screen_box(900.0f, 516.0f);
    column->add_constant_override("separation", 2);
    Control* root = _screen_root(column);
    root->meta["menu_screen"] = "velkane";

    auto title = UiKit::make_title("VELKANE HQ", 26, UiKit::GOLD);
    title->name = "VelkaneTitle";
    title->horizontal_alignment = HAlign::center;
    column->add_child(std::move(title));

    auto summary = std::make_unique<MenuEllipsisLabel>("", "VelkaneSummary");
    hq::style_label(*summary, 13, UiKit::TEXT);
    summary->horizontal_alignment = HAlign::center;
    _velkane_summary_label = column->add_child(std::move(summary));

    column->add_child(_build_competitive_state_strip());

    auto tabs = std::make_unique<GridContainer>(5, "VelkaneTabs");
    tabs->add_constant_override("h_separation", 4);
    // Emptied before filling so no entry keeps pointing at a button from an earlier build.
    _velkane_tab_buttons.clear();
    for (const HqTab& tab : HQ_TABS) {
        const bool selected = _velkane_tab_id == tab.id;
        auto b = hq::button(std::string(tab.caption), selected ? "gold" : "dark",
                            "VelkaneTab" + std::string(tab.suffix), 15);
        b->h_size = SizeFlag::expand_fill;
        if (selected) UiKit::mark_selected_tab(*b);
        const std::string id(tab.id);
        b->pressed.connect([this, id] { _on_velkane_tab_selected(id); });
        Button* raw = tabs->add_child(std::move(b));
        _velkane_art_button(raw, tab.id, 22.0f);
        _velkane_tab_buttons[id] = raw;
    }
    column->add_child(std::move(tabs));

    auto host = hq::column("VelkanePageHost", 4);
    // Host and page both expand, which passes the height left over by the other rows down to the
    // page itself; dropping either one breaks that chain.
    host->v_size = SizeFlag::expand_fill;
    auto page = _build_velkane_page(_velkane_tab_id);
    page->v_size = SizeFlag::expand_fill;
    host->add_child(std::move(page));
    _velkane_page_host = column->add_child(std::move(host));

    auto back = hq::button("BACK", "dark", "VelkaneBack", 16);
    Button* back_raw = column->add_child(std::move(back));
    back_raw->pressed.connect([this] {
        _click();
        _show_screen(_main_screen);
    });

    // Queued instead of called directly, so the refresh runs after this function has returned and
    // its labels and page are in place.
    call_deferred([this] { _refresh_progression_ui(); });
    return root;
}

// Shared by selections that change a stored page id; the field comes by reference so one function
// serves tabs and sub-tabs. An id outside the list does nothing, not even the click sound.
// Choosing the current id again still clicks and rebuilds.
void MainMenu::_select_velkane_id(std::string& field, const std::string& id,
                                  std::initializer_list<std::string_view> allowed) {
    if (!one_of(id, allowed)) return;
    field = id;
    _click();
    // The rebuild waits until the press handler has finished, because the pressed button is part
    // of the screen about to be rebuilt.
    call_deferred([this] { _rebuild_progression_screen(); });
}

void MainMenu::_on_velkane_tab_selected(const std::string& tab_id) {
    _select_velkane_id(_velkane_tab_id, tab_id, {"today", "compete", "clan", "season", "road"});
}

std::unique_ptr<Control> MainMenu::_build_velkane_page(const std::string& page_id) {
    if (page_id == "season") return _build_velkane_season_page();
    if (page_id == "road") return _build_velkane_road_page();
    if (page_id == "compete") return _build_velkane_compete_page();
    if (page_id == "clan") return _build_velkane_clan_page();
    return _build_velkane_today_page();
}

// One cell of the state strip, created empty. The zero minimum width lets the four cells share the
// row, while 24 pixels of height hold the strip open before any text arrives.
std::unique_ptr<Label> MainMenu::_competitive_state_label(const std::string& node_name) {
    auto label = std::make_unique<MenuEllipsisLabel>("", node_name);
    hq::style_label(*label, 11, UiKit::TEXT_DIM);
    label->custom_minimum_size = {0.0f, 24.0f};
    label->h_size = SizeFlag::expand_fill;
    label->horizontal_alignment = HAlign::center;
    label->vertical_alignment = VAlign::center;
    return label;
}

// Keeps a pointer to each of the four labels so their text can be changed without rebuilding the
// strip. Shrinking to the centre holds it at its minimum of 620 pixels, or its content's width,
// instead of stretching it across the column.
std::unique_ptr<Control> MainMenu::_build_competitive_state_strip() {
    auto strip = std::make_unique<PanelContainer>("CompetitiveStateStrip");
    strip->add_style_override("panel", UiKit::inset());
    strip->custom_minimum_size = {620.0f, 0.0f};
    strip->h_size = SizeFlag::shrink_center;
    auto r = hq::row("CompetitiveStateRow", 6);
    _competitive_identity_label = r->add_child(_competitive_state_label("CompetitiveIdentityState"));
    _competitive_pending_label = r->add_child(_competitive_state_label("CompetitivePendingState"));
    _competitive_ad_label = r->add_child(_competitive_state_label("CompetitiveAdState"));
    _competitive_season_label = r->add_child(_competitive_state_label("CompetitiveSeasonState"));
    strip->add_child(std::move(r));
    return strip;
}

// ---------------------------------------------------------------- TODAY

std::string MainMenu::_battles_to_unlock_text(std::string_view what, std::int64_t matches, std::int64_t needed) {
    // Names the real condition: the battles still to complete.
    const std::int64_t left = std::max<std::int64_t>(1, needed - std::max<std::int64_t>(0, matches));
    // The count never drops below one and negative matches count as zero. With 2 needed, 0 matches
    // give "2 MORE BATTLES", 1 gives "1 MORE BATTLE", and 5 still gives 1. The length is passed
    // with the text because a string_view need not end in a null.
    return TextFormat::printf("%.*s AFTER %lld MORE BATTLE%s", static_cast<int>(what.size()), what.data(),
                              static_cast<long long>(left), left == 1 ? "" : "S");
}

bool MainMenu::_orders_shown() {
    const Json reveals = Dict::get_object(hub().home_attention_snapshot(), "reveals");
    const Json profile = hub().profile_snapshot();
    // An order the result already called ready is shown where it can be
    // claimed, even before the orders are revealed on their own.
    return Dict::get_bool(reveals, "missions", true) || Dict::get_int(profile, "daily_missions_claimable", 0) > 0 ||
           Dict::get_int(profile, "weekly_missions_claimable", 0) > 0;
}

// Shows the supply, the orders, or both; a reveal flag missing from the hub's answer counts as
// revealed. The unlock line appears only when neither section was added, so a player who sees the
// supply alone gets no hint about orders.
std::unique_ptr<Control> MainMenu::_build_velkane_today_page() {
    auto page = hq::column("VelkanePageToday", 6);
    const Json attention = hub().home_attention_snapshot();
    const Json reveals = Dict::get_object(attention, "reveals");
    bool added = false;
    if (Dict::get_bool(reveals, "daily_supply", true)) {
        page->add_child(_build_velkane_daily_supply());
        added = true;
    }
    if (_orders_shown()) {
        page->add_child(_build_velkane_daily_missions());
        added = true;
    }
    if (!added) {
        auto locked = UiKit::make_body_label(
            _battles_to_unlock_text("DAILY ORDERS UNLOCK", Dict::get_int(attention, "matches_completed", 0), 2), 14,
            UiKit::TEXT_DIM);
        locked->name = "VelkaneTodayLocked";
        locked->horizontal_alignment = HAlign::center;
        page->add_child(std::move(locked));
    }
    return page;
}

std::unique_ptr<Control> MainMenu::_build_velkane_daily_supply() {
    auto card = hq::card("DailySupplyCard", 0.97f);
    auto body = hq::column("DailySupplyColumn", 4);
    const Json state = hub().daily_supply_state();
    // One flag drives the whole card: while the free choice is open each button is green and live,
    // afterwards they stay visible but grey and disabled. A missing flag reads as already
    // collected.
    const bool free = Dict::get_bool(state, "free_available", false);
    auto header = hq::row("DailySupplyHeader", 6);
    header->add_child(hq::line("DAILY SUPPLY", "DailySupplyTitle", 15, UiKit::GOLD));
    auto status = UiKit::make_label(free ? "ONE FREE CHOICE" : "COLLECTED TODAY", 12,
                                    free ? UiKit::SUCCESS : UiKit::TEXT_DIM);
    status->name = "DailySupplyStatus";
    status->horizontal_alignment = HAlign::right;
    header->add_child(std::move(status));
    body->add_child(std::move(header));
    auto choices = hq::row("DailySupplyChoices", 6);
    for (const Json& choice : Dict::get_array(state, "choices")) {
        const std::string id = Dict::get_string(choice, "id");
        const std::string label = Dict::get_string(choice, "label", id);
        auto b = hq::button(label, free ? "green" : "grey", "DailySupply_" + id, 14);
        b->h_size = SizeFlag::expand_fill;
        b->disabled = !free;
        b->pressed.connect([this, id] { _on_claim_daily_supply(id); });
        // add_child hands back the raw button after ownership has moved to the row, and that
        // pointer is what the icon is attached to.
        _velkane_art_button(choices->add_child(std::move(b)), _velkane_supply_art_slot(id), 30.0f);
    }
    body->add_child(std::move(choices));
    card->add_child(std::move(body));
    return card;
}

std::unique_ptr<Control> MainMenu::_build_velkane_daily_missions() {
    auto section = hq::column("DailyMissionsSection", 4);
    const Json profile = hub().profile_snapshot();
    const std::int64_t free_rerolls = Dict::get_int(profile, "daily_mission_rerolls_remaining", 0);
    const std::int64_t paid_left = Dict::get_int(profile, "daily_mission_paid_rerolls_remaining", 0);
    const std::int64_t next_cost = Dict::get_int(profile, "daily_mission_next_reroll_cost", 0);
    const std::int64_t coins = Dict::get_int(profile, "coins", 0);
    // Decided once for the section: free rerolls are used up before paid ones are offered. With 0
    // free, 2 paid left, a cost of 50 and 40 coins, the header reads "EXTRA 50 COINS" and the
    // reroll buttons show 50 but stay disabled.
    const bool paid_mode = free_rerolls <= 0;

    auto header = hq::row("DailyMissionsHeader", 6);
    header->add_child(hq::line("TODAY'S ORDERS", "DailyMissionsTitle", 15, UiKit::GOLD));
    std::string reroll_text;
    if (free_rerolls > 0) {
        reroll_text = TextFormat::printf("%lld FREE REROLL", TextFormat::lld(free_rerolls));
    } else if (paid_left > 0) {
        reroll_text = TextFormat::printf("EXTRA %lld COINS", TextFormat::lld(next_cost));
    } else {
        reroll_text = "REROLLS USED";
    }
    auto rerolls = UiKit::make_label(reroll_text, 12, UiKit::TEXT_DIM);
    rerolls->name = "DailyMissionsRerolls";
    rerolls->horizontal_alignment = HAlign::right;
    header->add_child(std::move(rerolls));
    // The order cards' gold edge stands a few pixels inside their boxes:
    // the header keeps its words within that edge, as the cards' own do.
    auto header_box = std::make_unique<PanelContainer>("DailyMissionsHeaderBox");
    StyleBoxPtr inset = StyleBox::make_empty();
    inset->content_margins = {ORDER_CARD_EDGE_INSET, 0.0f, ORDER_CARD_EDGE_INSET, 0.0f};
    header_box->add_style_override("panel", inset);
    header_box->add_child(std::move(header));
    section->add_child(std::move(header_box));

    for (const Json& order : hub().daily_mission_entries()) {
        // The slot is the order's position: it names the row's nodes, picks the seal and is what a
        // reroll is sent with. Claiming goes by the order's id instead.
        const auto slot = static_cast<int>(Dict::get_int(order, "slot_index", 0));
        const std::string id = Dict::get_string(order, "id");
        const bool claimed = Dict::get_bool(order, "claimed", false);
        const bool claimable = Dict::get_bool(order, "claimable", false);
        auto row_card = std::make_unique<PanelContainer>(TextFormat::printf("DailyMissionCard_%d", slot));
        row_card->add_style_override("panel", UiKit::card_forged(2.0f, 0.91f));
        row_card->meta["velkane_card_style"] = "order_row";
        row_card->custom_minimum_size = {0.0f, 52.0f};
        auto r = hq::row(TextFormat::printf("DailyMissionRow_%d", slot), 8);
        r->add_child(_velkane_art_icon(_velkane_mission_art_slot(slot), {40.0f, 40.0f},
                                       TextFormat::printf("MissionOrderArt_%d", slot)));
        std::string title = Dict::get_string(order, "title");
        if (title.empty()) title = "Order";
        r->add_child(hq::line(TextFormat::printf("%s  %lld/%lld  •  %lldC + %lldXP", title.c_str(),
                                                 TextFormat::lld(Dict::get_int(order, "progress", 0)),
                                                 TextFormat::lld(Dict::get_int(order, "target", 1)),
                                                 TextFormat::lld(Dict::get_int(order, "coins", 0)),
                                                 TextFormat::lld(Dict::get_int(order, "season_xp", 0))),
                              TextFormat::printf("MissionDetails_%d", slot), 13, UiKit::TEXT));
        // The caption follows claimed but the colour and the enabled state follow claimable, so an
        // unfinished order shows a grey, dead "CLAIM".
        auto claim = hq::button(claimed ? "CLAIMED" : "CLAIM", claimable ? "green" : "grey", "MissionClaim_" + id, 14);
        claim->custom_minimum_size.x = 104.0f;
        claim->disabled = !claimable;
        claim->pressed.connect([this, id] { _on_claim_daily_mission(id); });
        r->add_child(std::move(claim));
        auto reroll = hq::button(paid_mode ? TextFormat::printf("↻ %lld", TextFormat::lld(next_cost)) : std::string("↻ FREE"), "dark",
                                 TextFormat::printf("MissionReroll_%d", slot), 14);
        reroll->custom_minimum_size.x = 96.0f;
        reroll->tooltip = paid_mode ? TextFormat::printf("Spend %lld Coins to reroll this order (%lld paid rerolls left)",
                                                         TextFormat::lld(next_cost), TextFormat::lld(paid_left))
                                    : std::string("Use today's free reroll");
        // A claimed order cannot be rerolled in either mode. In paid mode there must also be a
        // reroll left, enough coins and a cost above zero; a missing cost reads as 0 and so blocks
        // the button rather than offering a reroll for nothing.
        reroll->disabled = claimed || (paid_mode && (paid_left <= 0 || next_cost <= 0 || coins < next_cost));
        // The handler sends the mode the button displayed when it was built, so a press means what
        // its caption said; new counts take effect here only after a rebuild.
        reroll->pressed.connect([this, slot, paid_mode] { _on_reroll_daily_mission(slot, paid_mode); });
        r->add_child(std::move(reroll));
        row_card->add_child(std::move(r));
        section->add_child(std::move(row_card));
    }
    return section;
}

}  // namespace qv
