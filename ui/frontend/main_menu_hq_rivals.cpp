// Leaderboards (four views, the top rows, the fetch-state row) under the
// Arena League card, and the RIVALS sub-page: one rival at a time with its
// safe actions, the blocked list, rematch challenges and shared replays.
// Names from the authority are cleaned before they are shown.
#include <algorithm>
#include <array>

#include "core/dict.hpp"
#include "core/text_format.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/frontend/main_menu_hq_parts.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// Draws the leaderboard section and the rivals page from the hub's competitive and social
// snapshots, and sends the presses back to the hub. The selected board, sub-page and rival are
// members, so they survive a rebuild, while the controls are made anew from the snapshot.
// Callbacks hold copies of rival references and challenge ids rather than list positions, which
// may shift. The hub answers with flags such as applied, started or remote_pending; from these the
// handlers choose the feedback and whether to rebuild the screen or enter the match scene.
long long lld(std::int64_t v) { return TextFormat::lld(v); }

// The id does three jobs: it is the value kept in _leaderboard_view_id, the key of the board in
// the snapshot, and part of the control names. Changing one therefore reaches beyond the tab row.
struct BoardView {
    std::string_view id;
    std::string_view caption;
};
// The order here is the order of the tabs. The ids are listed again in
// _on_leaderboard_view_selected and must match.
constexpr std::array<BoardView, 4> BOARD_VIEWS = {{
    {"global", "GLOBAL"},
    {"faction", "FACTION"},
    {"near_me", "NEAR ME"},
    {"region", "REGION"},
}};

// One row describes the whole fetch line for a status, both its text and its button. The views
// point at string literals, so they stay valid for the whole run.
struct FetchState {
    std::string_view status;
    std::string_view text;
    std::string_view label_tone;  // "gold", "danger" or "dim"
    std::string_view button;
    std::string_view button_tone;
};
// The size is written out: a seventh row will not compile until it is raised, and a removed row
// without a lower size would leave a blank entry with an empty status. Each status should occur
// once, since the lookup keeps the last match.
constexpr std::array<FetchState, 6> FETCH_STATES = {{
    {"loading", "REFRESHING SIGNED LEADERBOARDS...", "gold", "REFRESH", "dark"},
    {"partial", "SOME BOARDS UNAVAILABLE - VERIFIED RESULTS KEPT", "gold", "RETRY", "gold"},
    {"failure", "LEADERBOARDS UNAVAILABLE - LOCAL LADDER KEPT", "danger", "RETRY", "gold"},
    {"offline", "OFFLINE - LOCAL LADDER AVAILABLE", "dim", "RETRY", "dark"},
    {"ready", "SIGNED LEADERBOARDS UPDATED", "dim", "REFRESH", "dark"},
    {"not_requested", "SIGNED LEADERBOARDS NOT YET REQUESTED", "dim", "REFRESH", "dark"},
}};
// Used when the hub reports a status with no row above, so the builder still has a text and a
// button to show.
constexpr FetchState UNKNOWN_FETCH_STATE = {"", "LEADERBOARD STATUS UNKNOWN", "dim", "REFRESH", "dark"};

// The fallback covers three cases: the key is absent, the value is not text, or nothing is left of
// the name after cleaning, as with one made only of control characters. The null test has to come
// before the dereference.
std::string name_or(const Json& dict, std::string_view key, std::string_view fallback) {
    const Json* v = Dict::find(dict, key);
    std::string out = v != nullptr ? hq::shown_name(*v) : std::string();
    return out.empty() ? std::string(fallback) : out;
}

// Changes ASCII letters only and, unlike shown_id in the compete page, leaves underscores in
// place.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// A missing flag means not pending. A pending answer counts as success for the feedback in the
// handlers that test it, but sharing and watching a replay then hold back the rebuild or the scene
// change.
bool pending(const Json& result) { return Dict::get_bool(result, "remote_pending", false); }

}  // namespace

// ---------------------------------------------------------------- leaderboards

std::unique_ptr<Control> MainMenu::_build_velkane_leaderboard_page(const Json& competitive) {
    const auto known = [](const std::string& id) {
        return std::any_of(BOARD_VIEWS.begin(), BOARD_VIEWS.end(), [&](const BoardView& v) { return v.id == id; });
    };
    // Repairs the member itself, not just a local copy. With an unknown id no tab would be marked
    // and the caption in the heading would stay empty.
    if (!known(_leaderboard_view_id)) _leaderboard_view_id = "global";
    auto section = hq::column("PlayerLeaderboardSection", 4);
    auto tabs = hq::row("PlayerLeaderboardTabs", 4);
    std::string caption;
    for (const BoardView& v : BOARD_VIEWS) {
        const bool selected = v.id == _leaderboard_view_id;
        if (selected) caption = std::string(v.caption);
        auto b = hq::button(std::string(v.caption), selected ? "gold" : "dark", "LeaderboardTab_" + std::string(v.id), 13);
        b->h_size = SizeFlag::expand_fill;
        if (selected) UiKit::mark_selected_tab(*b);
        const std::string id(v.id);
        b->pressed.connect([this, id] { _on_leaderboard_view_selected(id); });
        tabs->add_child(std::move(b));
    }
    section->add_child(std::move(tabs));
    section->add_child(hq::line(caption + "  •  SIGNED SEASON BOARD", "PlayerLeaderboardHeading", 14, UiKit::GOLD));
    const Json& boards = Dict::get_object(competitive, "leaderboards");
    // Checked after the tabs and heading are added, so the player can still switch views while
    // offline; the early return leaves out the rows and the fetch line.
    if (!hub().public_services_online()) {
        // Offline nothing was fetched: no rank to show and nothing to refresh.
        section->add_child(hq::dim_line("OFFLINE  •  SIGNED RANKINGS NEED THE ONLINE SERVICE",
                                        "PlayerLeaderboardOffline", 12));
        return section;
    }
    // Only an explicit false hides the region board; a missing flag counts as opted in. The fetch
    // line is still added below.
    if (_leaderboard_view_id == "region" && !Dict::get_bool(boards, "region_opted_in", true)) {
        section->add_child(hq::dim_line("REGION BOARD REQUIRES OPT-IN IN ACCOUNT SETTINGS",
                                        "PlayerLeaderboardRegionOptIn", 12));
    } else {
        const Json* rows = Dict::find(boards, _leaderboard_view_id);
        // The near_me rows may sit beside the other boards or at the top level of the snapshot.
        // The second place is tried only if the first holds no array; an empty array there counts
        // as found and leads to the empty-state line.
        if ((rows == nullptr || !rows->is_array()) && _leaderboard_view_id == "near_me") {
            rows = Dict::find(competitive, "near_me");
        }
        if (rows == nullptr || !rows->is_array() || rows->empty()) {
            section->add_child(hq::dim_line("NO VERIFIED RANKINGS YET", "PlayerLeaderboardEmptyState", 12));
        } else {
            // Shows three rows at most, and the smaller of the two limits keeps the index inside a
            // shorter list.
            for (std::size_t i = 0; i < std::min<std::size_t>(3, rows->size()); ++i) {
                const Json& row = (*rows)[i];
                // The presence of the key decides, not its value: a row with league_points 0 and
                // lp 40 shows 0 LP. The lp key is read only when league_points is absent.
                const std::int64_t lp =
                    Dict::has(row, "league_points") ? Dict::get_int(row, "league_points", 0) : Dict::get_int(row, "lp", 0);
                // A row without a rank takes its place in the list: index 0 becomes #1, index 2
                // becomes #3.
                section->add_child(hq::dim_line(
                    TextFormat::printf("#%lld  %s  •  %lld LP",
                                       lld(Dict::get_int(row, "rank", static_cast<std::int64_t>(i) + 1)),
                                       name_or(row, "display_name", "Commander").c_str(), lld(lp)),
                    TextFormat::printf("PlayerLeaderboardRow_%s_%zu", _leaderboard_view_id.c_str(), i), 12));
            }
        }
    }
    section->add_child(_build_leaderboard_fetch_state(Dict::get_object(competitive, "leaderboard_status")));
    return section;
}

std::unique_ptr<Control> MainMenu::_build_leaderboard_fetch_state(const Json& state) {
    const std::string status = Dict::get_string(state, "status", "not_requested");
    // Starting at the unknown state means the pointer is never null. It points into constant
    // tables, so it stays good after the loop.
    const FetchState* shown = &UNKNOWN_FETCH_STATE;
    for (const FetchState& f : FETCH_STATES) {
        if (f.status == status) shown = &f;
    }
    auto r = hq::row("LeaderboardFetchRow", 6);
    // Any tone word other than "gold" or "danger" ends up as the dim colour.
    const glm::vec4 tone = shown->label_tone == "gold"     ? UiKit::GOLD
                           : shown->label_tone == "danger" ? UiKit::DANGER
                                                           : UiKit::TEXT_DIM;
    auto label = hq::line(std::string(shown->text), "LeaderboardFetchState", 11, tone);
    label->tooltip = "Offline play and local progression are never blocked by leaderboard availability.";
    r->add_child(std::move(label));
    auto retry = hq::button(std::string(shown->button), shown->button_tone, "LeaderboardRetry", 13);
    retry->custom_minimum_size.x = 96.0f;
    // Two conditions must hold before a retry is possible: no fetch is running, and the hub says a
    // retry is available. While loading, the button stays disabled even if retry_available is
    // true, and a missing flag disables it too.
    retry->disabled = status == "loading" || !Dict::get_bool(state, "retry_available", false);
    retry->pressed.connect([this] { _on_retry_leaderboards(); });
    r->add_child(std::move(retry));
    return r;
}

void MainMenu::_on_leaderboard_view_selected(const std::string& view_id) {
    _select_velkane_id(_leaderboard_view_id, view_id, {"global", "faction", "near_me", "region"});
}

void MainMenu::_on_retry_leaderboards() {
    // "started" tells only that the refresh has begun; its outcome shows up later through the
    // status in the snapshot.
    if (Dict::get_bool(hub().request_remote_leaderboard_refresh(), "started", false)) {
        _confirm();
    } else {
        _reject();
    }
    // Deferred because the retry button's own press callback is still running here, and the
    // rebuild replaces the page that button sits on. It happens after a refusal as well, so the
    // fetch line shows the current status.
    call_deferred([this] { _rebuild_progression_screen(); });
}

// ---------------------------------------------------------------- rivals

std::unique_ptr<Control> MainMenu::_build_velkane_rivals_page() {
    auto pane = hq::column("VelkaneCompeteRivalsPane", 4);
    _velkane_subtabs(*pane,
                     {{"rivals", "RIVALS", "List"}, {"challenges", "CHALLENGES", "Challenges"},
                      {"replays", "REPLAYS", "Replays"}},
                     _velkane_rivals_subpage,
                     [this](const std::string& id) { _on_velkane_rivals_subpage_selected(id); }, "VelkaneRivalsTab");
    // One snapshot is taken per build and handed to whichever pane is chosen. An id other than the
    // two tested below falls back to the rival list.
    const Json social = hub().rival_social_snapshot();
    if (_velkane_rivals_subpage == "challenges") {
        pane->add_child(_build_velkane_rival_challenges(social));
    } else if (_velkane_rivals_subpage == "replays") {
        pane->add_child(_build_velkane_rival_replays(social));
    } else {
        pane->add_child(_build_velkane_rival_list(social));
    }
    return pane;
}

void MainMenu::_on_velkane_rivals_subpage_selected(const std::string& subpage) {
    _select_velkane_id(_velkane_rivals_subpage, subpage, {"rivals", "challenges", "replays"});
}

// The number of rivals is not known here; _build_velkane_rival_list clamps the page to the list
// when it draws.
void MainMenu::_on_velkane_rival_page(int delta) { _step_velkane_page(_velkane_rival_page, delta); }

std::unique_ptr<Control> MainMenu::_build_velkane_rival_list(const Json& social) {
    auto card = hq::card("RivalsCard");
    // At a width of 760 or less the card gets a fixed minimum width and is centred; at 761 it
    // keeps its default sizing.
    if (_visible_menu_size().x <= 760.0f) {
        card->custom_minimum_size.x = 610.0f;
        card->h_size = SizeFlag::shrink_center;
    }
    auto body = hq::column("RivalsColumn", 4);
    body->add_child(hq::line("RIVALS  •  SAFE REMATCHES", "RivalsTitle", 15, UiKit::GOLD));
    body->add_child(hq::dim_line("NO CHAT  •  PRESET REACTIONS  •  NO LP OR COMBAT REWARDS", "RivalsRules", 11));
    const Json& rivals = Dict::get_array(social, "rivals");
    if (rivals.empty()) {
        body->add_child(hq::dim_line("VERIFIED RANKED OPPONENTS APPEAR AFTER YOUR FIRST DUEL", "RivalsEmptyState", 12));
    } else {
        const int count = static_cast<int>(rivals.size());
        // The list may have shrunk since the page was chosen: a stored page 4 with 3 rivals gives
        // index 2, shown as "RIVAL 3/3". The empty case must be handled first, because std::clamp
        // needs an upper bound no lower than 0.
        const int index = std::clamp(_velkane_rival_page, 0, count - 1);
        body->add_child(_build_rival_row(rivals[static_cast<std::size_t>(index)], index));
        if (count > 1) {
            body->add_child(hq::step_row("Rival", TextFormat::printf("RIVAL %d/%d", index + 1, count), index == 0,
                                         index == count - 1, [this](int d) { _on_velkane_rival_page(d); }));
        }
    }
    const Json& blocked = Dict::get_array(social, "blocked");
    if (!blocked.empty()) {
        body->add_child(hq::dim_line("BLOCKED", "RivalsBlockedHeading", 11));
        // Two blocked players are shown at most. Later ones move up once an earlier entry has left
        // the snapshot.
        for (std::size_t i = 0; i < std::min<std::size_t>(2, blocked.size()); ++i) {
            auto r = hq::row(TextFormat::printf("RivalBlocked_%zu", i), 6);
            r->add_child(hq::line(name_or(blocked[i], "display_name", "Commander"),
                                  TextFormat::printf("RivalBlockedName_%zu", i), 12, UiKit::TEXT));
            auto unblock = hq::button("UNBLOCK", "dark", TextFormat::printf("RivalUnblock_%zu", i), 13);
            // The callback keeps the reference and not the index i, which could mean another
            // player once the list has changed.
            const std::string ref = Dict::get_string(blocked[i], "rival_ref");
            unblock->pressed.connect([this, ref] { _on_rival_state(ref, "blocked", false); });
            r->add_child(std::move(unblock));
            body->add_child(std::move(r));
        }
    }
    card->add_child(std::move(body));
    return card;
}

std::unique_ptr<Control> MainMenu::_build_rival_row(const Json& rival, int index) {
    auto panel = hq::column(TextFormat::printf("RivalRow_%d", index), 4);
    std::string trend;
    // Keeps only the texts "W" and "L", in their order: a list of "W", "D", 1 and "L" becomes
    // "WL". Anything else is skipped without spoiling the row.
    for (const Json& t : Dict::get_array(rival, "recent_trend")) {
        if (t.is_string() && (t == "W" || t == "L")) trend += t.get<std::string>();
    }
    std::string division = Dict::get_string(rival, "division");
    if (division.empty()) division = "recruit";
    // The c_str() pointers come from temporary strings, including the joined trend. They live
    // until the end of this full expression, so the formatting has to happen inside it; storing
    // such a pointer for later would leave it dangling.
    panel->add_child(hq::line(TextFormat::printf("%s • %s • %lld LP%s", name_or(rival, "display_name", "Commander").c_str(),
                                                 upper(division).c_str(), lld(Dict::get_int(rival, "league_points", 0)),
                                                 trend.empty() ? "" : (" • " + trend).c_str()),
                              TextFormat::printf("RivalIdentity_%d", index), 13, UiKit::TEXT));
    const std::string ref = Dict::get_string(rival, "rival_ref");
    // Both flags are frozen into the callbacks, and a press sends the opposite of what the button
    // showed. The buttons flip only when the screen is rebuilt from a new snapshot.
    const bool followed = Dict::get_bool(rival, "followed", false);
    const bool muted = Dict::get_bool(rival, "muted", false);
    auto actions = hq::row(TextFormat::printf("RivalActions_%d", index), 4);
    // Takes ownership of the button, so anything specific to one button, such as its tooltip or
    // disabled flag, has to be set before the call. The reference capture is fine because the
    // helper is used only inside this method, while the press handlers hold their own copies.
    auto add = [&](std::unique_ptr<Button> b, std::function<void()> press) {
        b->h_size = SizeFlag::expand_fill;
        b->pressed.connect(std::move(press));
        actions->add_child(std::move(b));
    };
    add(hq::button(followed ? "UNFOLLOW" : "FOLLOW", followed ? "gold" : "dark", TextFormat::printf("RivalFollow_%d", index), 12),
        [this, ref, followed] { _on_rival_state(ref, "followed", !followed); });
    auto rematch = hq::button("REMATCH", "green", TextFormat::printf("RivalRematch_%d", index), 12);
    // Without can_challenge in the snapshot the rematch stays disabled.
    rematch->disabled = !Dict::get_bool(rival, "can_challenge", false);
    add(std::move(rematch), [this, ref] { _on_create_rival_challenge(ref); });
    auto gg = hq::button("GG", "dark", TextFormat::printf("RivalReaction_%d", index), 12);
    gg->tooltip = "Send preset reaction: Good fight";
    add(std::move(gg), [this, ref] { _on_rival_reaction(ref, "good_fight"); });
    add(hq::button(muted ? "UNMUTE" : "MUTE", "dark", TextFormat::printf("RivalMute_%d", index), 12),
        [this, ref, muted] { _on_rival_state(ref, "muted", !muted); });
    // Blocking sends a fixed true rather than a toggle; the way back is the UNBLOCK button in the
    // blocked list.
    add(hq::button("BLOCK", "red", TextFormat::printf("RivalBlock_%d", index), 12),
        [this, ref] { _on_rival_state(ref, "blocked", true); });
    panel->add_child(std::move(actions));
    return panel;
}

std::unique_ptr<Control> MainMenu::_build_velkane_rival_challenges(const Json& social) {
    auto card = hq::card("RivalsCard");
    auto body = hq::column("RivalsColumn", 4);
    body->add_child(hq::line("REMATCH CHALLENGES", "RivalsTitle", 15, UiKit::GOLD));
    // Counts the rows drawn, not the entries read, so malformed or closed challenges do not use up
    // the limit of three.
    int rows = 0;
    for (const Json& c : Dict::get_array(social, "challenges")) {
        if (rows == 3) break;
        if (!c.is_object()) continue;
        const std::string status = Dict::get_string(c, "status");
        if (status != "open" && status != "active" && status != "awaiting_opponent") continue;
        const std::string id = Dict::get_string(c, "challenge_id");
        auto r = hq::row("RivalChallenge_" + id, 6);
        // Any direction other than "incoming", a missing one included, reads "REMATCH READY".
        const bool incoming = Dict::get_string(c, "direction") == "incoming";
        r->add_child(hq::line(TextFormat::printf("%s  •  %s",
                                                 name_or(Dict::get_object(c, "opponent"), "display_name", "Rival").c_str(),
                                                 incoming ? "REMATCH RECEIVED" : "REMATCH READY"),
                              "RivalChallengeText_" + id, 12, UiKit::TEXT));
        const Json* result = Dict::find(c, "my_result");
        // An absent, null or empty result means the player has yet to play, so PLAY is offered.
        // Text needs a test of its own, because empty() on a JSON string value reports false
        // whatever its length.
        const bool played = result != nullptr && !result->is_null() && !result->empty() &&
                            !(result->is_string() && result->get<std::string>().empty());
        if (!played) {
            auto play = hq::button("PLAY", "green", "RivalChallengePlay_" + id, 13);
            play->pressed.connect([this, id] { _on_play_rival_challenge(id); });
            r->add_child(std::move(play));
        }
        body->add_child(std::move(r));
        ++rows;
    }
    // Also reached when challenges exist but none has one of the accepted statuses.
    if (rows == 0) body->add_child(hq::dim_line("NO OPEN REMATCH CHALLENGES", "RivalChallengesEmpty", 12));
    card->add_child(std::move(body));
    return card;
}

std::unique_ptr<Control> MainMenu::_build_velkane_rival_replays(const Json& social) {
    auto card = hq::card("RivalsCard");
    auto body = hq::column("RivalsColumn", 4);
    body->add_child(hq::line("DETERMINISTIC REPLAYS", "RivalsTitle", 15, UiKit::GOLD));
    int rows = 0;
    for (const Json& c : Dict::get_array(social, "challenges")) {
        if (rows == 3) break;
        if (!c.is_object()) continue;
        const bool mine = Dict::get_bool(c, "my_replay_available", false);
        const bool theirs = Dict::get_bool(c, "shared_replay_available", false);
        // Replays are chosen by availability, not by status, so a challenge can be listed here and
        // among the open challenges at once. If both flags are set, one row carries SHARE and
        // WATCH.
        if (!mine && !theirs) continue;
        const std::string id = Dict::get_string(c, "challenge_id");
        auto r = hq::row("RivalReplay_" + id, 6);
        r->add_child(hq::line("VERIFIED REPLAY", "RivalReplayText_" + id, 12, UiKit::TEXT));
        if (mine) {
            const bool shared = Dict::get_bool(c, "my_replay_shared", false);
            auto share = hq::button(shared ? "SHARED" : "SHARE", shared ? "grey" : "gold",
                                    TextFormat::printf("RivalReplayShare_%d", rows), 13);
            // A replay already shared keeps its button as a grey marker that cannot be pressed.
            share->disabled = shared;
            share->pressed.connect([this, id] { _on_share_rival_replay(id); });
            r->add_child(std::move(share));
        }
        if (theirs) {
            auto watch = hq::button("WATCH", "green", TextFormat::printf("RivalReplayWatch_%d", rows), 13);
            watch->pressed.connect([this, id] { _on_watch_rival_replay(id); });
            r->add_child(std::move(watch));
        }
        body->add_child(std::move(r));
        ++rows;
    }
    if (rows == 0) body->add_child(hq::dim_line("NO SHARED REPLAYS YET", "RivalReplaysEmpty", 12));
    card->add_child(std::move(body));
    return card;
}

// ---------------------------------------------------------------- rival actions

void MainMenu::_on_rival_state(const std::string& rival_ref, const std::string& field, bool enabled) {
    // Serves follow, mute and block alike; the callers here pass "followed", "muted" or "blocked"
    // as the field.
    const Json result = hub().set_rival_state(rival_ref, field, enabled);
    const bool applied = Dict::get_bool(result, "applied", false);
    if (applied || pending(result)) {
        _confirm();
    } else {
        _reject();
    }
    // Only an applied change is worth redrawing. A request that is merely pending gets the
    // confirming feedback, but the row keeps its old buttons.
    if (applied) _rebuild_progression_screen();
}

void MainMenu::_on_rival_reaction(const std::string& rival_ref, const std::string& reaction_id) {
    // No rebuild follows, since the rival row shows nothing that depends on a reaction sent.
    const Json result = hub().send_rival_reaction(rival_ref, reaction_id);
    if (Dict::get_bool(result, "applied", false) || pending(result)) {
        _confirm();
    } else {
        _reject();
    }
}

void MainMenu::_on_create_rival_challenge(const std::string& rival_ref) {
    _after_rival_start(hub().create_and_start_rival_challenge(rival_ref));
}

void MainMenu::_on_play_rival_challenge(const std::string& challenge_id) {
    _after_rival_start(hub().start_rival_challenge(challenge_id));
}

// Common ending for a new challenge and for one played from the list, so both treat the hub's
// answer alike.
void MainMenu::_after_rival_start(const Json& result) {
    if (!Dict::get_bool(result, "started", false)) {
        _reject();
        // A refusal redraws the page too, so an entry that is no longer valid is replaced by what
        // the hub now reports.
        _rebuild_progression_screen();
        return;
    }
    _confirm();
    // "started" alone is not enough to leave the menu. Without match_ready the player gets the
    // confirming feedback and stays on this page.
    if (Dict::get_bool(result, "match_ready", false)) _change_scene(MATCH_SCENE);
}

void MainMenu::_on_share_rival_replay(const std::string& challenge_id) {
    const Json result = hub().share_rival_replay(challenge_id);
    // A duplicate counts as success, because the replay is then already shared, which is what the
    // press asked for. It also leads to the rebuild below, unless the answer is pending.
    const bool ok = Dict::get_bool(result, "applied", false) || Dict::get_bool(result, "duplicate", false) ||
                    pending(result);
    if (!ok) {
        _reject();
        return;
    }
    _confirm();
    if (!pending(result)) _rebuild_progression_screen();
}

void MainMenu::_on_watch_rival_replay(const std::string& challenge_id) {
    const Json result = hub().prepare_shared_rival_replay(challenge_id);
    // Stricter than sharing: a pending answer must carry "started" as well, or it is rejected.
    if (!Dict::get_bool(result, "started", false)) {
        _reject();
        return;
    }
    _confirm();
    // Replays run in the same scene as live matches, so the change waits until the hub no longer
    // reports the request as pending.
    if (!pending(result)) _change_scene(MATCH_SCENE);
}

}  // namespace qv
