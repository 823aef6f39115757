// MatchHud: the result overlay with its outcome, reward lines and four tabs.
#include <algorithm>
#include <cmath>

#include "core/dict.hpp"
#include "core/text_format.hpp"
#include "sim/balance.hpp"
#include "ui/hud/hud.hpp"
#include "ui/kit/center_container.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {


// Builds the hidden result overlay, fills it when a match ends, and turns match data into the text
// of its tabs. show_result stores the snapshot, sets the outcome and reward lines, picks the first
// tab and then starts the entry animation. A tab press goes through _set_result_tab to
// _refresh_result_tabs, which restyles the buttons and rewrites the single body label from
// _result_rows. The methods share the last snapshot, the active tab id and raw pointers to widgets
// that the control tree owns, so the panel has to be built before any of them is filled.
std::unique_ptr<BoxContainer> box_column(int separation) {
    auto b = std::make_unique<BoxContainer>(true);
    b->add_constant_override("separation", separation);
    return b;
}

}  // namespace

// Any id without its own case, "overview" included, gets the "OVERVIEW" title, in line with the
// fallback in _set_result_tab.
std::string_view MatchHud::result_tab_title(std::string_view tab_id) {
    if (tab_id == "units") return "UNITS";
    if (tab_id == "heroes") return "HEROES";
    if (tab_id == "resources") return "RESOURCES";
    return "OVERVIEW";
}

// Assembles the tree from the inside out, because a unique_ptr is empty once it has been moved
// into its parent. add_child returns a raw pointer to the child, and the members keep that pointer
// without owning it. The compact flag is read once, so the sizes chosen here reflect the layout
// mode at build time.
void MatchHud::_build_result_panel() {
    const bool compact = _compact_phone_layout;
    auto overlay = std::make_unique<Control>("ResultOverlay");
    overlay->set_full_rect();
    // The overlay starts hidden; show_result makes it visible once its texts are set.
    overlay->visible = false;
    overlay->mouse_filter = MouseFilter::stop;
    // The lambda is called on the spot, so the style is fully set up before the rectangle receives
    // it.
    auto dim = std::make_unique<StyleRect>("Dim", [] {
        auto s = StyleBox::make_flat();
        s->bg_color = glm::vec4(0.0f, 0.0f, 0.0f, 0.55f);
        return s;
    }());
    dim->set_full_rect();
    overlay->add_child(std::move(dim));
    auto center = std::make_unique<CenterContainer>();
    center->set_full_rect();
    center->mouse_filter = MouseFilter::ignore;

    auto card = std::make_unique<PanelContainer>("ResultCard");
    StyleBoxPtr style = UiKit::panel_dark(22.0f, 0.97f);
    style->content_margins = Margins::all(compact ? 18.0f : 28.0f);
    card->add_style_override("panel", style);
    card->custom_minimum_size = {compact ? 310.0f : 460.0f, 0.0f};
    auto column = box_column(compact ? 10 : 14);
    _result_title = column->add_child(UiKit::make_title("", compact ? 38 : 52));
    auto sub = UiKit::make_label("", 16, UiKit::TEXT_DIM);
    sub->horizontal_alignment = HAlign::center;
    sub->visible = false;
    _result_sub = column->add_child(std::move(sub));
    auto reward = UiKit::make_label("", 16, UiKit::GOLD);
    reward->horizontal_alignment = HAlign::center;
    reward->visible = false;
    _result_reward = column->add_child(std::move(reward));
    // Compact mode wraps the four tabs into two rows: 2 * 132 + 6 = 270 px wide, against 4 * 104 +
    // 3 * 6 = 434 px for the single row otherwise.
    auto grid = std::make_unique<GridContainer>(compact ? 2 : 4, "ResultTabs");
    grid->add_constant_override("h_separation", 6);
    grid->add_constant_override("v_separation", 6);
    grid->h_size = SizeFlag::shrink_center;
    for (std::string_view id : RESULT_TAB_IDS) {
        auto tab = UiKit::make_button(std::string(result_tab_title(id)), "dark", {compact ? 132.0f : 104.0f, 48.0f}, 15);
        tab->toggle_mode = true;
        tab->name = std::string(result_tab_title(id)) + "Tab";
        Button* b = grid->add_child(std::move(tab));
        _register_touch_target(b);
        // The handler captures its own string, so it does not depend on the loop's view. It also
        // captures this, so the HUD must outlive the button's signal.
        const std::string tab_id(id);
        b->pressed.connect([this, tab_id] { _set_result_tab(tab_id); });
        // _refresh_result_tabs finds the buttons through this map, so its keys must be the same
        // ids that _set_result_tab accepts.
        _result_tab_buttons[tab_id] = b;
    }
    _result_tab_grid = column->add_child(std::move(grid));
    auto scroll = std::make_unique<ScrollContainer>("ResultScroll");
    StyleBoxPtr inset = UiKit::inset(10.0f);
    inset->content_margins = Margins::all(10.0f);
    scroll->add_style_override("panel", inset);
    scroll->custom_minimum_size = compact ? glm::vec2(278.0f, 132.0f) : glm::vec2(420.0f, 192.0f);
    auto body = UiKit::make_body_label("", 14, UiKit::TEXT);
    body->h_size = SizeFlag::shrink_begin;
    body->v_size = SizeFlag::shrink_begin;
    // One label serves every tab; switching tabs replaces its text rather than swapping widgets.
    _result_body = scroll->add_child(std::move(body));
    _result_scroll = column->add_child(std::move(scroll));
    auto back = UiKit::make_button("BACK TO MENU", "green", {260.0f, 64.0f}, 20);
    back->name = "BackToMenuButton";
    back->h_size = SizeFlag::shrink_center;
    _click_then(column->add_child(std::move(back)), menu_requested);
    // From here on, each container is handed to its parent only after its last child is in place:
    // column, card, center, overlay.
    card->add_child(std::move(column));
    _result_card = center->add_child(std::move(card));
    overlay->add_child(std::move(center));
    _result_panel = add_child(std::move(overlay));
}

// The first call fills and animates the whole overlay. While _result_shown stays true, a later
// call only refreshes the tabs, so its winner and rewards arguments have no effect, though a newer
// snapshot does reach the tab text.
void MatchHud::show_result(bool human_won, std::int64_t winner_player_id, const Json& snapshot,
                           const Json& meta_rewards) {
    // The code below dereferences the result widgets without null checks, so they have to exist
    // first.
    if (!_built) build();
    // A null, non-object or empty snapshot leaves the previous one in place. An accepted one is
    // copied, so the caller's Json need not outlive the call.
    if (snapshot.is_object() && !snapshot.empty()) {
        _last_snapshot = std::make_shared<const Json>(snapshot);
        _has_snapshot = true;
    }
    if (_result_shown) {
        // Keeps the tab the player has selected and does not replay the animation.
        _refresh_result_tabs();
        return;
    }
    _result_shown = true;
    _result_sub->visible = false;
    // human_won takes precedence over the winner id. Otherwise a negative id means a draw, and any
    // other id is a defeat. Ids count from zero but are displayed from one, so winner 1 reads
    // "Player 2 wins".
    if (human_won) {
        _result_title->text = "VICTORY!";
        _result_title->add_color_override("font_color", UiKit::GOLD);
    } else if (winner_player_id < 0) {
        _result_title->text = "DRAW";
        _result_title->add_color_override("font_color", UiKit::TEXT);
    } else {
        _result_title->text = "DEFEAT";
        _result_title->add_color_override("font_color", UiKit::DANGER);
        _result_sub->text = TextFormat::printf("Player %lld wins", TextFormat::lld(winner_player_id + 1));
        _result_sub->visible = true;
    }
    _result_reward->visible = false;
    // Anything but an object counts as empty rewards, which match no branch below and leave the
    // reward line hidden.
    const Json& rewards = meta_rewards.is_object() ? meta_rewards : Json::object();
    // The presence of the key selects this branch, not its value: a stored false still shows the
    // failure text, and no reward figures are listed for a replay.
    if (rewards.contains("replay_verified")) {
        _result_reward->text = Dict::get_bool(rewards, "replay_verified", false) ? "VERIFIED RIVAL REPLAY"
                                                                                 : "REPLAY VERIFICATION FAILED";
        _result_reward->visible = true;
    } else if (Dict::get_bool(rewards, "online_match", false) && !rewards.contains("command_xp_gained")) {
        // The figures of an online match reach the profile with its next refresh.
        _result_reward->text = "REWARDS ARRIVE WITH YOUR NEXT PROFILE REFRESH";
        _result_reward->visible = true;
    } else if (!rewards.empty()) {
        // The first line is added for any non-empty rewards, with absent figures printed as 0. The
        // lines after it appear only when their own condition holds.
        std::vector<std::string> lines;
        lines.push_back(TextFormat::printf("COMMAND XP +%lld    COINS +%lld    SEASON XP +%lld",
                                           TextFormat::lld(Dict::get_int(rewards, "command_xp_gained", 0)),
                                           TextFormat::lld(Dict::get_int(rewards, "coins_gained", 0)),
                                           TextFormat::lld(Dict::get_int(rewards, "season_xp_gained", 0))));
        // A level-up takes the place of the duplicate notice, so at most one of the two is shown.
        if (Dict::get_bool(rewards, "level_up", false)) {
            lines.push_back(TextFormat::printf("VELKANE LEVEL %lld!", TextFormat::lld(Dict::get_int(rewards, "level_after", 1))));
        } else if (Dict::get_bool(rewards, "duplicate", false)) {
            lines.emplace_back("Rewards already saved");
        }
        if (Dict::get_bool(rewards, "rested_order_consumed", false)) {
            lines.push_back(TextFormat::printf("RESTED ORDER BONUS    %lld LEFT",
                                               TextFormat::lld(Dict::get_int(rewards, "rested_orders_remaining", 0))));
        }
        // Both lists feed one counter, and only object entries with completed_now set add to it. A
        // total of 1 prints "ORDER", 3 prints "ORDERS", and 0 adds no line.
        std::int64_t completed = 0;
        for (const char* key : {"missions_advanced", "weekly_missions_advanced"}) {
            const Json& list = Dict::get_array(rewards, key);
            if (!list.is_array()) continue;
            for (const Json& m : list) {
                if (m.is_object() && Dict::get_bool(m, "completed_now", false)) ++completed;
            }
        }
        if (completed > 0) {
            lines.push_back(TextFormat::printf("%lld DAILY ORDER%s READY TO CLAIM", TextFormat::lld(completed), completed == 1 ? "" : "S"));
        }
        if (Dict::get_int(rewards, "trial_score", 0) > 0) {
            lines.push_back(TextFormat::printf("COMMANDER TRIAL SCORE  %lld", TextFormat::lld(Dict::get_int(rewards, "trial_score", 0))));
        }
        if (Dict::get_int(rewards, "pending_lp_gained", 0) > 0) {
            lines.push_back(TextFormat::printf("+%lld PENDING LP  \u2022  AWAITING VERIFICATION",
                                               TextFormat::lld(Dict::get_int(rewards, "pending_lp_gained", 0))));
        }
        std::string text;
        // The break goes before every line except the first, so the text has no trailing newline.
        for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
        _result_reward->text = text;
        _result_reward->visible = true;
    }
    // The order matters from here: the body text and visibility are set before the layout pass so
    // that it can measure them, and the pivot is taken last because it needs the card's final
    // size.
    _set_result_tab("overview");
    _result_panel->visible = true;
    layout_now();
    _fit_result_card();
    _result_card->pivot_offset = _result_card->size() * 0.5f;
    // Reduced motion writes the end state directly, so values left by an animation cannot persist,
    // and starts no tween.
    if (_reduced_motion()) {
        _result_card->draw_scale = 1.0f;
        _result_card->modulate.a = 1.0f;
        return;
    }
    // The starting values are set before the tweens, so the card is not drawn at full size and
    // opacity ahead of their first step.
    _result_card->draw_scale = 0.7f;
    _result_card->modulate.a = 0.0f;
    // The pivot is recomputed at each step so that the card keeps scaling about its center even if
    // its size changes meanwhile. Halfway in eased progress the scale is 0.85. The fade below has
    // the shorter duration and ends first.
    _timers.tween(300, [this](double t) {
        _result_card->pivot_offset = _result_card->size() * 0.5f;
        _result_card->draw_scale = static_cast<float>(UiTimers::lerp(0.7, 1.0, UiTimers::back_out(t)));
    });
    _timers.tween(180, [this](double t) { _result_card->modulate.a = static_cast<float>(t); });
}

// An unknown id selects "overview". The id is stored as a string, so the caller's view may expire
// after the call.
void MatchHud::_set_result_tab(std::string_view tab_id) {
    const bool known = std::find(RESULT_TAB_IDS.begin(), RESULT_TAB_IDS.end(), tab_id) != RESULT_TAB_IDS.end();
    _result_active_tab = known ? std::string(tab_id) : std::string("overview");
    _refresh_result_tabs();
}

// Rewrites the style of all tabs, not just the one pressed. Since the buttons toggle themselves
// when clicked, this also keeps the active tab pressed when it is clicked again.
void MatchHud::_refresh_result_tabs() {
    for (auto& [id, b] : _result_tab_buttons) {
        const bool active = id == _result_active_tab;
        // Setting the state without a signal keeps this refresh from re-entering the tab handlers
        // that call it.
        b->set_pressed_no_signal(active);
        b->add_style_override("normal", UiKit::button_style(active ? "gold" : "dark", "normal"));
        b->add_style_override("hover", UiKit::button_style("gold", "hover"));
        b->add_style_override("pressed", UiKit::button_style("gold", "pressed"));
        b->add_style_override("focus", StyleBox::make_empty());
        b->add_color_override("font_color", active ? UiKit::INK : UiKit::TEXT);
        b->add_color_override("font_hover_color", UiKit::INK);
        b->add_color_override("font_pressed_color", UiKit::INK);
        b->add_color_override("font_outline_color", active ? glm::vec4(0.0f, 0.0f, 0.0f, 0.25f) : UiKit::INK);
    }
    if (_result_body != nullptr) _result_body->text = _result_text_for_tab(_result_active_tab);
}

// Returns one row per player for the text builder, either the snapshot's own result rows or rows
// derived from its players and bases. _last_snapshot must point to a Json, as it is dereferenced
// unchecked. The result is a separate value; the stored snapshot is const and stays unchanged.
Json MatchHud::_result_rows() const {
    const Json& snap = *_last_snapshot;
    const Json& results = Dict::get_object(snap, "results");
    const Json& given = Dict::get_array(results, "rows");
    const Json& players = Dict::get_array(snap, "players");
    if (given.is_array() && !given.empty()) {
        // The income rate reads each player's spawn cycle, which the rows lack.
        Json rows = given;
        for (Json& row : rows) {
            if (!row.is_object()) continue;
            const std::int64_t id = Dict::get_int(row, "id", -1);
            const auto at = static_cast<std::size_t>(id);
            // The row id doubles as an index into players. With two players, ids 0 and 1 are
            // seated, while -1 (the default) and 2 are not and get the cycle of an empty object.
            const bool seated = id >= 0 && at < players.size() && players[at].is_object();
            row["spawn_cycle_ticks"] = spawn_cycle_ticks(seated ? players[at] : Json::object());
        }
        return rows;
    }
    // Without ready-made rows, each player entry is combined with the base at the same index.
    Json rows = Json::array();
    const Json& bases = Dict::get_array(snap, "bases");
    const bool over = Dict::get_bool(snap, "over", false);
    const std::int64_t winner = Dict::get_int(snap, "winner", -1);
    for (std::size_t i = 0; i < players.size(); ++i) {
        const Json& p = players[i];
        // A missing base becomes an empty object, so hp falls back to 0 and the maximum to
        // Balance::BASE_HP, which the overview tab shows as 0%.
        const Json base = i < bases.size() && bases[i].is_object() ? bases[i] : Json::object();
        const bool alive = Dict::get_bool(p, "alive", false);
        // No row is marked as winner until the match is over, nor when the winner is -1, since an
        // index is never negative. An absent "eliminated" is taken as the opposite of alive, and
        // an absent army count falls back to live_units.
        Json row = {{"id", Dict::get_int(p, "id", static_cast<std::int64_t>(i))},
                    {"alive", alive},
                    {"eliminated", Dict::get_bool(p, "eliminated", !alive)},
                    {"ghost_spectator", Dict::get_bool(p, "ghost_spectator", false)},
                    {"winner", over && static_cast<std::int64_t>(i) == winner},
                    {"status", Dict::get_string(p, "result_status", "active")},
                    {"live_army_units", Dict::get_int(p, "live_army_units", Dict::get_int(p, "live_units", 0))},
                    {"hero_alive", Dict::get_bool(p, "hero_alive", false)},
                    {"garage_hp", Dict::get_int(base, "hp", 0)},
                    {"garage_max_hp", Dict::get_int(base, "max_hp", Balance::BASE_HP)}};
        // These counters keep their names, so the text builder can read either kind of row with
        // the same keys.
        for (const char* key : {"kills", "units_spawned", "live_units", "food_used", "food_cap", "hero_xp",
                                "hero_upgrade_claims", "gold", "lumber", "income_gold", "income_lumber"}) {
            row[key] = Dict::get_int(p, key, 0);
        }
        row["spawn_cycle_ticks"] = spawn_cycle_ticks(p);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string MatchHud::_result_text_for_tab(std::string_view tab_id) const {
    return _result_text_for_tab(_result_rows(), tab_id, _last_human_player_id);
}

// Works from its arguments alone, without any HUD state, and yields one line per row. Each tab id
// selects a line format, and an unrecognized id gets the overview format.
std::string MatchHud::_result_text_for_tab(const Json& rows, std::string_view tab_id, std::int64_t human_id) {
    if (!rows.is_array() || rows.empty()) return "No result data yet.";
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row that is not an object still produces a line, built from defaults, with its
        // position standing in for the id.
        const Json& r = rows[i].is_object() ? rows[i] : Json::object();
        const std::int64_t id = Dict::get_int(r, "id", static_cast<std::int64_t>(i));
        const std::string name = id == human_id ? std::string("YOU") : TextFormat::printf("P%lld", TextFormat::lld(id + 1));
        std::string status;
        // The winner flag comes first, then an explicit status, and only then the alive flag. A
        // row with status "active" and alive false therefore reads "OUT".
        if (Dict::get_bool(r, "winner", false)) {
            status = "WIN";
        } else {
            const std::string s = Dict::get_string(r, "status", "active");
            status = s == "ghost"      ? "GHOST"
                     : s == "defeated" ? "OUT"
                     : s == "draw"     ? "DRAW"
                     : Dict::get_bool(r, "alive", false) ? "ALIVE"
                                                          : "OUT";
        }
        auto n = [&](const char* key) { return TextFormat::lld(Dict::get_int(r, key, 0)); };
        std::string line;
        if (tab_id == "units") {
            const std::int64_t live = Dict::get_int(r, "live_army_units", Dict::get_int(r, "live_units", 0));
            line = TextFormat::printf("%s  %s  live %lld  spawned %lld  food %lld/%lld", name.c_str(), status.c_str(),
                                      TextFormat::lld(live), n("units_spawned"), n("food_used"), n("food_cap"));
        } else if (tab_id == "heroes") {
            line = TextFormat::printf("%s  hero %s  XP %lld  upgrades %lld", name.c_str(),
                                      Dict::get_bool(r, "hero_alive", false) ? "alive" : "down", n("hero_xp"),
                                      n("hero_upgrade_claims"));
        } else if (tab_id == "resources") {
            // The same rate the HUD's resource chips show, not the amount per cycle.
            const std::int64_t cycle = Dict::get_int(r, "spawn_cycle_ticks", Balance::SPAWN_INTERVAL_BASE_TICKS);
            line = TextFormat::printf("%s  %lldg %s  %lldw %s", name.c_str(), n("gold"),
                                      income_rate_text(Dict::get_int(r, "income_gold", 0), cycle).c_str(), n("lumber"),
                                      income_rate_text(Dict::get_int(r, "income_lumber", 0), cycle).c_str());
        } else {
            // The maximum is raised to at least 1 to avoid dividing by zero, and the percentage is
            // limited to 0 through 100: 300 hp against a maximum of 200 shows as 100%.
            const double max_hp = static_cast<double>(
                std::max<std::int64_t>(1, Dict::get_int(r, "garage_max_hp", Balance::BASE_HP)));
            const std::int64_t pct = std::clamp<std::int64_t>(
                round_percent(static_cast<double>(Dict::get_int(r, "garage_hp", 0)) / max_hp), 0, 100);
            line = TextFormat::printf("%s  %s  kills %lld  Base %lld%%", name.c_str(), status.c_str(), n("kills"), TextFormat::lld(pct));
        }
        out += (i ? "\n" : "") + line;
    }
    return out;
}

}  // namespace qv
