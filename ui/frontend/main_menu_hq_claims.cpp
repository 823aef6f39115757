// The HQ's claim handlers (daily supply, orders, rerolls, weekly objectives,
// season levels with the faction choice, badges, road milestones), the HQ
// rebuild and the progression refresh of the home's and the HQ's labels.
// The menu keeps no profile data: what a claim changed is read back from the
// hub. A refusal shows no text; it plays the click sound.
#include <algorithm>

#include "core/dict.hpp"
#include "core/text_format.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/frontend/main_menu_hq_parts.hpp"
#include "ui/frontend/menu_ellipsis_label.hpp"
#include "ui/frontend/menu_progress_bar.hpp"
#include "ui/kit/center_container.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

long long lld(std::int64_t v) { return TextFormat::lld(v); }

// A result that lacks the "applied" flag counts as refused, so the hub has to report a claim as
// applied before the menu sounds a success.
bool applied(const Json& result) { return Dict::get_bool(result, "applied", false); }

// "banner_foundry_dwarf" reads "DWARF".
std::string choice_caption(std::string id) {
    for (std::string_view prefix : {"banner_foundry_", "shield_foundry_"}) {
        // The prefix is cut out and the rest is kept, so "shield_foundry_elf" becomes "elf" here
        // and "ELF" after the next loop. An id with neither prefix is just upper-cased.
        if (const auto at = id.find(prefix); at != std::string::npos) id.erase(at, prefix.size());
    }
    for (char& c : id) {
        // The shift covers ASCII letters; digits and underscores stay, so
        // "banner_foundry_high_elf" ends as "HIGH_ELF".
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return id;
}

// A null label is skipped, which lets the refresh write a text without first testing that its
// label exists. An ellipsis label holds its string a second time in full_text, so both have to
// change together.
void set_text(Label* label, const std::string& text) {
    if (label == nullptr) return;
    label->text = text;
    if (auto* cut = dynamic_cast<MenuEllipsisLabel*>(label)) cut->full_text = text;
}

}  // namespace

void MainMenu::_claim_sound(bool success) {
    if (success) {
        _confirm();
    } else {
        _click();
    }
}

void MainMenu::_on_claim_daily_supply(const std::string& choice_id) {
    // The claim comes before the rebuild because the new page has to be built from the hub's state
    // after the claim.
    _claim_sound(applied(hub().claim_daily_supply(choice_id)));
    _rebuild_progression_screen();
}

void MainMenu::_on_claim_daily_mission(const std::string& mission_id) {
    _claim_sound(applied(hub().claim_daily_mission(mission_id)));
    _rebuild_progression_screen();
}

void MainMenu::_on_claim_weekly_mission(const std::string& mission_id) {
    _claim_sound(applied(hub().claim_weekly_mission(mission_id)));
    _rebuild_progression_screen();
}

void MainMenu::_on_reroll_daily_mission(int slot_index, bool use_coins) {
    _claim_sound(applied(hub().reroll_daily_mission(slot_index, use_coins)));
    _rebuild_progression_screen();
}

// A reward that carries choices is not claimed on this press: the popup takes over, and the claim
// follows from its buttons with the chosen id. A reward without choices is claimed at once with an
// empty one.
void MainMenu::_on_claim_season_reward(int level, const Json& reward) {
    const Json& choices = Dict::get_array(reward, "choices");
    if (!choices.empty()) {
        _show_season_choice_popup(level, choices);
        return;
    }
    _claim_sound(applied(hub().claim_season_reward(level, {})));
    _rebuild_progression_screen();
}

void MainMenu::_show_season_choice_popup(int level, const Json& choices) {
    // A popup that is still open is released first, since the field is overwritten at the end and
    // would no longer lead to the old overlay.
    if (_season_choice_popup != nullptr) _release_screen(_season_choice_popup);
    auto overlay = std::make_unique<Control>("SeasonChoiceOverlay");
    overlay->set_full_rect();
    // The overlay fills the menu and stops the mouse, so the page beneath cannot be pressed while
    // a choice is pending.
    overlay->mouse_filter = MouseFilter::stop;
    auto* center = overlay->add_child(std::make_unique<CenterContainer>("SeasonChoiceCenter"));
    center->set_full_rect();
    auto* popup = center->add_child(std::make_unique<PanelContainer>("SeasonChoicePopup"));
    popup->add_style_override("panel", UiKit::panel_forged());
    popup->custom_minimum_size = {350.0f, 300.0f};
    popup->meta["season_level"] = level;
    auto* column = popup->add_child(hq::column("SeasonChoiceColumn", 6));
    column->custom_minimum_size = {310.0f, 0.0f};
    auto heading = UiKit::make_label("CHOOSE YOUR FACTION REWARD", 16, UiKit::GOLD);
    heading->horizontal_alignment = HAlign::center;
    column->add_child(std::move(heading));
    for (const Json& choice : choices) {
        // Reading a non-string entry as std::string would throw, so such an entry gets no button.
        if (!choice.is_string()) continue;
        // The id is copied out of the array because the press handler still needs it after this
        // method has returned.
        const std::string id = choice.get<std::string>();
        auto b = hq::button(choice_caption(id), "green", "SeasonChoice_" + id, 15);
        // The popup closes whatever the hub answers. The field is nulled right after the release,
        // so a later opening does not release the same overlay again.
        b->pressed.connect([this, level, id] {
            if (applied(hub().claim_season_reward(level, id))) _confirm();
            if (_season_choice_popup != nullptr) _release_screen(_season_choice_popup);
            _season_choice_popup = nullptr;
            _rebuild_progression_screen();
        });
        column->add_child(std::move(b));
    }
    // Closing without a choice claims nothing.
    auto close = hq::button("CLOSE", "dark", "SeasonChoiceClose", 14);
    close->pressed.connect([this] {
        _click();
        if (_season_choice_popup != nullptr) _release_screen(_season_choice_popup);
        _season_choice_popup = nullptr;
    });
    column->add_child(std::move(close));
    _season_choice_popup = add_child(std::move(overlay));
}

void MainMenu::_on_equip_season_badge(const std::string& badge_id) {
    const Json result = hub().equip_season_badge(badge_id);
    // A badge change may be answered as pending instead of applied, and either counts as success:
    // with applied false and remote_pending true the confirm sound still plays.
    _claim_sound(applied(result) || Dict::get_bool(result, "remote_pending", false));
    _rebuild_progression_screen();
}

// This claim keeps the page and updates it in place: the refresh relabels the road buttons from
// the hub's entries and renews the level and wallet texts.
void MainMenu::_on_claim_velkane_reward(int level) {
    _claim_sound(applied(hub().claim_velkane_road_reward(level)));
    _refresh_progression_ui();
}

// The page is built anew instead of patched. Choices kept in menu fields, such as the clan
// sub-page and the war picks, survive this.
void MainMenu::_rebuild_progression_screen() {
    ++progression_rebuild_count;
    Control* old = _velkane_screen;
    // The old page's road buttons go with it.
    _velkane_reward_controls.clear();
    if (old != nullptr) _release_screen(old);
    _velkane_screen = _build_velkane_screen();
    _show_screen(_velkane_screen);
}

// Takes one profile snapshot and one header state and writes them into controls that already
// exist. Null labels are passed over, and the road buttons come last so that the method can stop
// early without them.
void MainMenu::_refresh_progression_ui() {
    ++progression_refresh_count;
    MenuHub& h = hub();
    const Json profile = h.profile_snapshot();
    const glm::vec2 view = _visible_menu_size();
    const Json header = h.mobile_competitive_state(view.x, view.y, -1);
    const std::int64_t level = Dict::get_int(profile, "command_level", 1);
    const std::int64_t xp = Dict::get_int(profile, "level_xp", 0);
    // The requirement is held at 1 or more so that the bar's range cannot be empty: with level_xp
    // 0 and level_xp_required 0 the label reads "0 / 1 XP".
    const std::int64_t required = std::max<std::int64_t>(1, Dict::get_int(profile, "level_xp_required", 50));
    const std::int64_t orders = Dict::get_int(profile, "rested_orders", 0);
    const std::int64_t max_orders = Dict::get_int(profile, "max_rested_orders", 3);

    set_text(_progress_level_label, TextFormat::printf("VELKANE LV %lld", lld(level)));
    if (_progress_xp_label != nullptr) {
        _progress_xp_label->text = TextFormat::printf("%lld / %lld XP", lld(xp), lld(required));
        _progress_xp_label->tooltip =
            TextFormat::printf("%lld total Command XP", lld(Dict::get_int(profile, "command_xp", 0)));
    }
    if (auto* bar = dynamic_cast<MenuProgressBar*>(_progress_xp_bar)) {
        bar->max_value = static_cast<double>(required);
        bar->value = static_cast<double>(xp);
    }
    // Once shown, both home layouts read the same wallet and orders forms.
    set_text(_progress_diamond_label, Dict::get_string(header, "diamonds_text", "0"));
    set_text(_progress_coin_label, _home_coins_text(Dict::get_int(profile, "coins", 0)));
    const bool orders_shown = _orders_shown();
    if (_progress_orders_label != nullptr) _progress_orders_label->visible = orders_shown;
    set_text(_progress_orders_label, TextFormat::printf("ORDERS %lld/%lld", lld(orders), lld(max_orders)));

    // The orders part brings its own separator, so leaving it out leaves no gap: "30 DIA  /
    // ORDERS 2/3  /  SEASON 4/30" shrinks to "30 DIA  /  SEASON 4/30".
    const std::string orders_part =
        orders_shown ? TextFormat::printf("  /  ORDERS %lld/%lld", lld(orders), lld(max_orders)) : std::string();
    set_text(_velkane_summary_label,
             TextFormat::printf("LV %lld  /  %s COINS  /  %s DIA%s  /  SEASON %lld/%lld", lld(level),
                                Dict::get_string(header, "coins_text", "0").c_str(),
                                Dict::get_string(header, "diamonds_text", "0").c_str(), orders_part.c_str(),
                                lld(Dict::get_int(profile, "season_level", 0)),
                                lld(Dict::get_int(profile, "season_level_count", 30))));
    struct StripText {
        Label* label;
        const char* key;
        const char* fallback;
        const char* tooltip_key;
    };
    for (const StripText& s : {StripText{_competitive_identity_label, "identity_network_text", "GUEST / OFFLINE",
                                         "identity_network_tooltip"},
                               StripText{_competitive_pending_label, "pending_text", "LP SYNCED", "pending_tooltip"},
                               StripText{_competitive_ad_label, "ad_text", "ADS OFF", "ad_tooltip"},
                               StripText{_competitive_season_label, "season_text", "SEASON ENDED", "season_tooltip"}}) {
        // The test is needed although set_text accepts null, because the tooltip line below
        // dereferences the label.
        if (s.label == nullptr) continue;
        set_text(s.label, Dict::get_string(header, s.key, s.fallback));
        s.label->tooltip = Dict::get_string(header, s.tooltip_key);
    }
    if (_competitive_pending_label != nullptr) {
        const bool gold = Dict::get_int(header, "pending_lp", 0) > 0;
        _competitive_pending_label->add_color_override("font_color", gold ? UiKit::GOLD : UiKit::TEXT_DIM);
    }
    if (_competitive_season_label != nullptr) {
        const bool gold = Dict::get_bool(header, "season_ending_soon", false);
        _competitive_season_label->add_color_override("font_color", gold ? UiKit::GOLD : UiKit::TEXT_DIM);
    }

    if (_velkane_reward_controls.empty()) return;
    for (const Json& e : h.velkane_road_entries()) {
        const auto level_key = Dict::get_int(e, "level", 0);
        // A lookup with find, unlike operator[], adds no empty entry to the map for a road level
        // that has no button.
        auto it = _velkane_reward_controls.find(level_key);
        if (it == _velkane_reward_controls.end() || it->second == nullptr) continue;
        Button* b = it->second;
        // Claimed is tested before unlocked, so a level that is both cannot become pressable
        // again. For level 5, claimed gives "CLAIMED", unlocked alone gives "CLAIM", and neither
        // gives a disabled "LV 5".
        if (Dict::get_bool(e, "claimed", false)) {
            b->text = "CLAIMED";
            b->disabled = true;
        } else if (Dict::get_bool(e, "unlocked", false)) {
            b->text = "CLAIM";
            b->disabled = false;
        } else {
            b->text = TextFormat::printf("LV %lld", lld(level_key));
            b->disabled = true;
        }
    }
}

}  // namespace qv
