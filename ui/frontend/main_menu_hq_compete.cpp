// COMPETE: the sub-tabs TRIAL, RANKED and RIVALS, the daily commander trial
// card (scores, today's packet, the start that opens the match scene) and
// the Arena League card whose one action follows the online queue state.
#include <algorithm>

#include "core/dict.hpp"
#include "core/text_format.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/frontend/main_menu_hq_parts.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// Builds the COMPETE page from JSON snapshots taken from the hub and answers the presses made on
// it. The page builder picks one of three panes by _velkane_compete_subpage; the trial and ranked
// panes are made here. Button callbacks keep a copy of the packet or action id they were drawn
// with, so a press acts on what the player saw. The handlers pass that to the hub and read a flag
// in its answer to choose the feedback; a started trial then moves on to the match scene.
long long lld(std::int64_t v) { return TextFormat::lld(v); }

// "normal_bot_orc" reads "NORMAL BOT ORC".
std::string shown_id(std::string id) {
    // Edits the by-value copy one byte at a time. Only ASCII a to z is shifted, so digits and the
    // bytes of multi-byte UTF-8 characters pass through unchanged.
    for (char& c : id) {
        if (c == '_') c = ' ';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return id;
}

// Queue states in which a casual queue or match no longer holds the shared state.
bool settled(const std::string& state) {
    // A state outside this list, even an unfamiliar one, counts as still busy, so
    // _ranked_action_view keeps ranked play blocked. An empty state is not listed either; the
    // caller turns it into "idle" first.
    return state == "idle" || state == "completed" || state == "error" || state == "offline";
}

}  // namespace

std::unique_ptr<Control> MainMenu::_build_velkane_compete_page() {
    auto page = hq::column("VelkanePageCompete", 4);
    _velkane_subtabs(*page, {{"trial", "TRIAL", "Trial"}, {"ranked", "RANKED", "Ranked"}, {"rivals", "RIVALS", "Rivals"}},
                     _velkane_compete_subpage,
                     [this](const std::string& id) { _on_velkane_compete_subpage_selected(id); }, "VelkaneCompeteTab");
    std::unique_ptr<Control> sub;
    // Trial is the fallback for any other id, so sub is assigned on every path before it is
    // dereferenced below.
    if (_velkane_compete_subpage == "ranked") {
        sub = _build_velkane_ranked_page();
    } else if (_velkane_compete_subpage == "rivals") {
        sub = _build_velkane_rivals_page();
    } else {
        sub = _build_velkane_trial_page();
    }
    sub->v_size = SizeFlag::expand_fill;
    page->add_child(std::move(sub));
    return page;
}

void MainMenu::_on_velkane_compete_subpage_selected(const std::string& subpage) {
    // These ids repeat the ones given to the tab row and compared in the page builder; the
    // spellings must stay in step.
    _select_velkane_id(_velkane_compete_subpage, subpage, {"trial", "ranked", "rivals"});
}

std::unique_ptr<Control> MainMenu::_build_velkane_trial_page() {
    auto pane = hq::column("VelkaneCompeteTrialPane", 4);
    const Json attention = hub().home_attention_snapshot();
    const Json reveals = Dict::get_object(attention, "reveals");
    // A missing flag counts as revealed, so the lock line needs an explicit false.
    if (!Dict::get_bool(reveals, "commander_trial", true)) {
        // The completed count and the 3 only feed the text. The lock itself hangs on the reveals
        // flag, so a changed unlock threshold has to be changed here as well.
        pane->add_child(hq::dim_line(_battles_to_unlock_text("COMMANDER TRIAL UNLOCKS",
                                                             Dict::get_int(attention, "matches_completed", 0), 3),
                                     "CommanderTrialLocked", 13));
        return pane;
    }
    pane->add_child(_build_commander_trial_section());
    return pane;
}

std::unique_ptr<Control> MainMenu::_build_commander_trial_section() {
    auto card = hq::card("CommanderTrialCard");
    auto body = hq::column("CommanderTrialColumn", 4);
    body->add_child(hq::line("COMMANDER TRIAL • DAILY DUEL", "CommanderTrialTitle", 15, UiKit::GOLD));
    const Json ledger = hub().commander_trial_snapshot();
    body->add_child(hq::line(TextFormat::printf("BEST %lld    PENDING LP %lld    VERIFIED LP %lld",
                                                lld(Dict::get_int(ledger, "best_trial_score", 0)),
                                                lld(Dict::get_int(ledger, "pending_lp", 0)),
                                                lld(Dict::get_int(ledger, "verified_lp", 0))),
                             "CommanderTrialScores", 13, UiKit::TEXT));
    const Json packets = hub().commander_trial_packets();
    // The order matters: packets[0] may be read only once the value is known to be a non-empty
    // array. Only the first packet counts; if it is not an object the card reads as empty,
    // whatever follows it.
    if (!packets.is_array() || packets.empty() || !packets[0].is_object()) {
        body->add_child(hq::dim_line("No cached Trial available", "CommanderTrialEmpty", 12));
        card->add_child(std::move(body));
        return card;
    }
    const Json packet = packets[0];
    // An empty id falls back just like an absent one. Both fallbacks touch the caption only
    // ("normal bot" shows as "NORMAL BOT"); the packet sent to the hub stays as it came.
    std::string map_id = Dict::get_string(packet, "map_id");
    if (map_id.empty()) map_id = "arena";
    std::string opponent = Dict::get_string(packet, "opponent_snapshot_id");
    if (opponent.empty()) opponent = "normal bot";
    body->add_child(hq::dim_line(TextFormat::printf("1V1 • %s • %s • replay verified", shown_id(map_id).c_str(),
                                                    shown_id(opponent).c_str()),
                                 "CommanderTrialPacket", 12));
    auto buttons = hq::row("CommanderTrialButtons", 6);
    auto start = hq::button("PLAY TODAY'S TRIAL", "green", "CommanderTrialStart", 16);
    start->h_size = SizeFlag::expand_fill;
    // The packet is captured by copy because the local is gone by the time the button is pressed.
    start->pressed.connect([this, packet] { _on_start_commander_trial(packet); });
    buttons->add_child(std::move(start));
#ifndef NDEBUG
    // Uses the same ledger snapshot as the scores above. The handler rebuilds the screen, so the
    // button goes away once the count has dropped to zero.
    if (Dict::get_int(ledger, "pending_receipts", 0) > 0) {
        auto sync = hq::button("SYNC RECEIPTS", "dark", "CommanderTrialVerifyLocal", 14);
        sync->tooltip = "Development authoritative-service adapter; production uses signed server acknowledgement";
        sync->pressed.connect([this] { _on_reconcile_commander_trials(); });
        buttons->add_child(std::move(sync));
    }
#endif
    body->add_child(std::move(buttons));
    card->add_child(std::move(body));
    return card;
}

void MainMenu::_on_start_commander_trial(const Json& packet) {
    // The race is read at the moment of the press, while the packet dates from when the card was
    // built.
    const Json result = hub().start_commander_trial(packet, _human_race_id);
    // An answer without "started" is treated as a refusal: the player stays on the page and no
    // scene change follows.
    if (!Dict::get_bool(result, "started", false)) {
        _click();
        return;
    }
    _confirm();
    _change_scene(MATCH_SCENE);
}

void MainMenu::_on_reconcile_commander_trials() {
    const Json result = hub().reconcile_pending_trials();
    // One accepted receipt is enough for the confirming feedback. The rebuild below runs either
    // way, so the card is redrawn from a new ledger snapshot.
    if (Dict::get_int(result, "accepted", 0) > 0) {
        _confirm();
    } else {
        _click();
    }
    _rebuild_progression_screen();
}

// Both branches return the same four keys, so the ranked page can draw its button without knowing
// whether the view came from the header or from the casual block.
Json MainMenu::_ranked_action_view(const Json& header) const {
    const Json state = _services.hub->remote_ranked_state();
    std::string id = Dict::get_string(state, "state");
    if (id.empty()) id = "idle";
    const std::string mode = _remote_queue_mode_id(state);
    // Casual and ranked share one remote state, so an unfinished casual session overrides the
    // header. With casual mode and "completed", settled() is true and the header's action is used;
    // with a state settled() does not list, the button is disabled.
    if (mode == CASUAL_MODE_ID && !settled(id)) {
        return Json{{"ranked_action_id", "none"},
                    {"ranked_action_text", "CASUAL SESSION ACTIVE"},
                    {"ranked_action_enabled", false},
                    {"ranked_action_tooltip", "Finish or cancel the active Casual flow first."}};
    }
    // A header without these keys gives a disabled button whose id, "unavailable", matches no
    // branch in _on_ranked_action.
    return Json{{"ranked_action_id", Dict::get_string(header, "ranked_action_id", "unavailable")},
                {"ranked_action_text", Dict::get_string(header, "ranked_action_text", "RANKED QUEUE - NOT CONNECTED")},
                {"ranked_action_enabled", Dict::get_bool(header, "ranked_action_enabled", false)},
                {"ranked_action_tooltip", Dict::get_string(header, "ranked_action_tooltip")}};
}

std::unique_ptr<Control> MainMenu::_build_velkane_ranked_page() {
    auto pane = hq::column("VelkaneCompeteRankedPane", 4);
    const Json competitive = hub().competitive_snapshot();
    const glm::vec2 view = _visible_menu_size();
    const Json action = _ranked_action_view(hub().mobile_competitive_state(view.x, view.y, -1));
    auto card = hq::card("ArenaLeagueCard");
    auto body = hq::column("ArenaLeagueColumn", 4);
    body->add_child(hq::line("ARENA LEAGUE  |  RANKED DUEL", "ArenaLeagueTitle", 15, UiKit::GOLD));
    const Json& duel = Dict::get_object(competitive, "duel");
    std::string division = Dict::get_string(duel, "division");
    if (division.empty()) division = "recruit";
    // The count is capped for display: 3 placement matches read 3/5, while 7 read 5/5.
    body->add_child(hq::line(TextFormat::printf("%s  •  %lld LP  •  PLACEMENTS %lld/5", shown_id(division).c_str(),
                                                lld(Dict::get_int(duel, "league_points", 0)),
                                                lld(std::min<std::int64_t>(5, Dict::get_int(duel, "placement_matches", 0)))),
                             "ArenaLeagueRating", 13, UiKit::TEXT));
    // One flag sets both the tone and the disabled state, so a grey button is also one that cannot
    // be pressed.
    const bool enabled = Dict::get_bool(action, "ranked_action_enabled", false);
    auto b = hq::button(Dict::get_string(action, "ranked_action_text"), enabled ? "green" : "grey", "RankedQueueAction", 15);
    b->disabled = !enabled;
    b->tooltip = Dict::get_string(action, "ranked_action_tooltip");
    const std::string id = Dict::get_string(action, "ranked_action_id", "unavailable");
    b->pressed.connect([this, id] { _on_ranked_action(id); });
    body->add_child(std::move(b));
    card->add_child(std::move(body));
    pane->add_child(std::move(card));
    // The board gets the snapshot already used for the league card, so both show figures from the
    // same moment.
    pane->add_child(_build_velkane_leaderboard_page(competitive));
    return pane;
}

void MainMenu::_on_ranked_action(const std::string& action_id) {
    // Starts out as a refusal, so an id without a branch, such as "none" or "unavailable", ends in
    // _reject without a queue request to the hub.
    Json result = MenuHub::refused("started", "ranked_action_unavailable");
    MenuHub& h = hub();
    if (action_id == "join_queue") {
        result = h.request_remote_ranked_queue(_human_race_id, -1, _human_hero_id);
    } else if (action_id == "cancel_queue") {
        result = h.cancel_remote_ranked_queue();
    } else if (action_id == "join_match") {
        // The match id is looked up at the press, not when the button was drawn.
        result = h.join_remote_ranked_match(_remote_ranked_match_id());
    } else if (action_id == "refresh") {
        result = h.refresh_remote_ranked_state(_remote_ranked_match_id());
    }
    if (Dict::get_bool(result, "started", false)) {
        _confirm();
    } else {
        _reject();
    }
}

}  // namespace qv
