// The four leaderboard fetches with their states and summary, and the profile
// preferences kept in step with the authority (the dirty flag of a local
// faction change stays up until the authority confirms it).
#include <gtest/gtest.h>

#include "core/dict.hpp"
#include "tests/ui/app/app_state_remote_fixture.hpp"

namespace qv {
namespace {

using test::AppStateRemote;
using test::FakeAuthority;
using test::one;

// The bare path is the global board; the other three add a suffix. It is wrapped in std::string
// before joining because a string_view has no + with a literal.
constexpr std::string_view BOARD_PATH = "GET /v1/leaderboards/ranked_duel_v1";

// Builds a state for the boards in the order of LEADERBOARD_BOARDS, with empty errors. The list
// must hold at least four statuses, since the loop indexes it without a check.
Json statuses(const std::vector<std::string>& four) {
    Json boards = Json::object();
    for (std::size_t i = 0; i < 4; ++i) {
        boards[std::string(AppState::LEADERBOARD_BOARDS[i])] = {{"status", four[i]}, {"error", ""}};
    }
    return boards;
}

TEST_F(AppStateRemote, LeaderboardSummaryFollowsTheBoardCounts) {
    struct Case {
        std::vector<std::string> boards;
        const char* overall;
    };
    // A ready board beside a loading or failed one gives "partial". Loading or failure with
    // nothing ready gives its own name. Ready boards beside ones not requested give
    // "not_requested" and not "partial", while three offline boards outweigh one not requested.
    const std::vector<Case> cases = {
        {{"ready", "ready", "loading", "loading"}, "partial"},
        {{"loading", "not_requested", "not_requested", "not_requested"}, "loading"},
        {{"failure", "offline", "offline", "offline"}, "failure"},
        {{"ready", "failure", "ready", "ready"}, "partial"},
        {{"offline", "offline", "not_requested", "offline"}, "offline"},
        {{"ready", "ready", "ready", "ready"}, "ready"},
        {{"ready", "not_requested", "ready", "not_requested"}, "not_requested"},
        {{"not_requested", "not_requested", "not_requested", "not_requested"}, "not_requested"},
    };
    auto app = started();
    for (const Case& c : cases) {
        // The states are replaced directly and the summary is worked out when asked for, so no
        // signal or request is needed between cases.
        app->remote_leaderboard_states = statuses(c.boards);
        const Json summary = app->leaderboard_status_snapshot();
        EXPECT_EQ(summary["status"], c.overall) << Json(c.boards).dump();
        EXPECT_EQ(summary["total_count"], 4);
        EXPECT_EQ(summary["ready_count"], std::count(c.boards.begin(), c.boards.end(), "ready"));
    }
    // Errors are distinct, in board order; nothing cached and no client offline.
    app->remote_leaderboard_states = statuses({"failure", "failure", "ready", "failure"});
    // The text "b" is set on two boards and must appear once, at its first place. The result is b,
    // a: board order, not alphabetical.
    app->remote_leaderboard_states["global"]["error"] = "b";
    app->remote_leaderboard_states["faction"]["error"] = "a";
    app->remote_leaderboard_states["region"]["error"] = "b";
    const Json summary = app->leaderboard_status_snapshot();
    EXPECT_EQ(summary["errors"], Json::array({"b", "a"}));
    // One board is marked ready, but no entries were ever stored, so the status alone does not
    // count as cached results.
    EXPECT_EQ(summary["has_cached_results"], false);
    EXPECT_EQ(summary["retry_available"], false);
    EXPECT_EQ(summary["boards"], app->remote_leaderboard_states);
}

TEST_F(AppStateRemote, ABoardKeepsItsLastSuccessThroughLaterUpdates) {
    auto app = started();
    std::vector<Json> signals;
    app->remote_leaderboard_state_changed.connect([&](Json summary) { signals.push_back(summary); });
    // This success records 7 entries and the current time. The later loading and failure updates
    // pass neither, and must leave both values standing.
    app->_set_remote_leaderboard_board_state("global", "ready", "", 7);
    clock.set_unix_seconds(clock.unix_seconds() + 30);
    app->_set_remote_leaderboard_board_state("global", "loading");
    app->_set_remote_leaderboard_board_state("global", "failure", "board_down");
    app->_set_remote_leaderboard_board_state("weekly", "ready", "", 3);  // not a board: ignored
    // Four calls give three signals: the unknown board is dropped without a signal and without a
    // new entry in the states.
    ASSERT_EQ(signals.size(), 3u);
    const Json board = app->remote_leaderboard_states["global"];
    // The time is still that of the success, 30 seconds before the clock's present value, so a
    // failed refresh does not make old results look fresh.
    EXPECT_EQ(board, (Json{{"status", "failure"},
                           {"error", "board_down"},
                           {"entries_received", 7},
                           {"updated_at_unix", clock.unix_seconds() - 30}}));
    EXPECT_EQ(signals.back(), app->leaderboard_status_snapshot());
    EXPECT_FALSE(app->remote_leaderboard_states.contains("weekly"));
}

TEST_F(AppStateRemote, AFallbackFailsTheLoadingBoardsWithASummaryEach) {
    auto app = started();
    // The starting states are set before the signal is connected, so the summaries collected below
    // come from the fallback alone.
    app->_set_remote_leaderboard_board_state("global", "ready", "", 2);
    app->_set_remote_leaderboard_board_state("faction", "loading");
    app->_set_remote_leaderboard_board_state("region", "loading");
    std::vector<Json> summaries;
    app->remote_leaderboard_state_changed.connect([&](Json summary) { summaries.push_back(summary); });
    app->_remote_service_offline("authority_gone");
    // Two boards were loading, so there are two signals. At the first, one board is ready, one
    // failed and one still loading; at the second, one is ready and two failed. Both mixes count
    // as "partial".
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0]["status"], "partial");
    EXPECT_EQ(summaries[1], app->leaderboard_status_snapshot());
    EXPECT_EQ(summaries[1]["status"], "partial");
    EXPECT_EQ(summaries[1]["errors"], Json::array({"authority_gone"}));
    // Only loading boards are failed by the fallback. A finished board keeps its result, and one
    // never asked for stays "not_requested".
    EXPECT_EQ(app->remote_leaderboard_states["global"]["status"], "ready");
    EXPECT_EQ(app->remote_leaderboard_states["near_me"]["status"], "not_requested");
}

TEST_F(AppStateRemote, ARefreshWhileOfflineMarksEveryBoardOffline) {
    auto app = started();
    int signals = 0;
    app->remote_leaderboard_state_changed.connect([&](Json) { ++signals; });
    EXPECT_EQ(app->request_remote_leaderboard_refresh(),
              (Json{{"started", false}, {"error", "leaderboard_authority_offline"}}));
    // One signal for each of the four boards, though the shared error appears just once in the
    // summary because errors are distinct.
    EXPECT_EQ(signals, 4);
    const Json summary = app->leaderboard_status_snapshot();
    EXPECT_EQ(summary["status"], "offline");
    EXPECT_EQ(summary["errors"], Json::array({"leaderboard_authority_offline"}));
    // A region answer with no social data held touches only the profile and the board.
    int social = 0;
    app->remote_social_state_changed.connect([&](Json) { ++social; });
    // The answer is fed straight into the result handler. It leaves out opted_in, which is then
    // stored as false, and its single entry gives a count of 1.
    app->_on_remote_service_result("leaderboard_region", {{"ok", true}, {"data", {{"entries", {{{"rank", 1}}}}}}});
    EXPECT_EQ(social, 0);
    EXPECT_TRUE(app->remote_social_data.empty());
    EXPECT_EQ(app->remote_profile_data["leaderboards"], (Json{{"region", {{{"rank", 1}}}}, {"region_opted_in", false}}));
    EXPECT_EQ(app->remote_leaderboard_states["region"]["status"], "ready");
    EXPECT_EQ(app->remote_leaderboard_states["region"]["entries_received"], 1);
}

TEST_F(AppStateRemote, AProfileSnapshotFetchesTheFourBoards) {
    const Json entries = Json::array({{{"rank", 1}, {"display_name", "A"}}, {{"rank", 2}, {"display_name", "B"}}});
    auto authority = material.start(scenario(Json{
        // A premium faction is not ranked: its board is asked for as "human".
        {"GET /v1/profile/snapshot", one({{"data", {{"preferences", {{"faction_id", "Devil"}}}, {"account", Json::object()}}}})},
        {std::string(BOARD_PATH), one({{"data", {{"entries", entries}}}})},
        {std::string(BOARD_PATH) + "/faction/human", one({{"data", {{"entries", Json::array()}}}})},
        {std::string(BOARD_PATH) + "/near-me", one({{"status", 404}, {"error", "near_me_unavailable"}})},
        // The region board answers after the rivals, so the social data takes it.
        {std::string(BOARD_PATH) + "/region", one({{"delay_ms", 300}, {"data", {{"entries", entries}, {"opted_in", true}}}})},
        {"GET /v1/social/rivals", one({{"data", {{"rivals", Json::array()}}}})}}));
    auto app = booted_app(*authority);
    std::vector<Json> social;
    app->remote_social_state_changed.connect([&](Json state) { social.push_back(state); });
    // "partial" already holds once one board is ready and another is loading, so it is not enough
    // on its own. The region answer is delayed by 300 ms, and waiting for it lets the slowest
    // board arrive.
    ASSERT_TRUE(run(*app, [&] {
        return app->leaderboard_status_snapshot()["status"] == "partial" &&
               app->remote_leaderboard_states["region"]["status"] == "ready";
    })) << app->leaderboard_status_snapshot().dump();

    EXPECT_EQ(requests_to(*authority, std::string(BOARD_PATH) + "/faction/human").size(), 1u);
    const Json& states = app->remote_leaderboard_states;
    EXPECT_EQ(states["global"]["entries_received"], 2);
    // An empty list is still a success: the faction board is ready with a count of 0 and is one of
    // the three ready boards counted below.
    EXPECT_EQ(states["faction"]["entries_received"], 0);
    EXPECT_EQ(states["near_me"]["status"], "failure");
    EXPECT_EQ(states["near_me"]["error"], "near_me_unavailable");
    // This board has never succeeded, so the count is missing and not 0, which keeps "no entries"
    // apart from "never loaded".
    EXPECT_FALSE(states["near_me"].contains("entries_received"));
    const Json& boards = app->remote_profile_data["leaderboards"];
    EXPECT_EQ(boards["global"], entries);
    EXPECT_EQ(boards["region"], entries);
    EXPECT_EQ(boards["region_opted_in"], true);
    ASSERT_FALSE(social.empty());
    // The rivals were already held when the region board came, so the board is merged into the
    // social data and sent out with the last signal.
    EXPECT_EQ(social.back()["region_board"], entries);
    EXPECT_EQ(app->remote_social_data["public_service_connected"], true);
    const Json summary = app->leaderboard_status_snapshot();
    EXPECT_EQ(summary["ready_count"], 3);
    EXPECT_EQ(summary["errors"], Json::array({"near_me_unavailable"}));
    EXPECT_EQ(summary["has_cached_results"], true);
    // Retry depends on more than a failed board: the summary test above has three failures without
    // a connection and reports false.
    EXPECT_EQ(summary["retry_available"], true);
}

TEST_F(AppStateRemote, PreferenceRequestsAreCheckedAndSentNormalised) {
    auto offline = started();
    EXPECT_EQ(offline->set_remote_profile_preferences("orc", false)["error"], "profile_authority_offline");
    EXPECT_EQ(offline->set_retention_analytics_consent(true)["error"], "profile_authority_offline");

    auto authority = material.start(scenario());
    auto app = booted_app(*authority);
    struct Refusal {
        const char* faction;
        bool opt_in;
        const char* code;
        const char* hero;
        const char* error;
    };
    // Each row breaks one rule: an unknown hero, an unknown faction, a code of three letters, a
    // code with bytes outside ASCII, and an opt-in without a code. Hero and faction share one
    // error; the region codes have another.
    const std::vector<Refusal> refusals = {
        {"orc", false, "", "legacy_hero", "profile_preferences_invalid"},
        {"goblin", false, "", "", "profile_preferences_invalid"},
        {"orc", true, "FIN", "", "profile_region_invalid"},
        {"orc", true, "F\xC3\x89", "", "profile_region_invalid"},
        {"orc", true, "", "", "profile_region_invalid"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(app->set_remote_profile_preferences(r.faction, r.opt_in, r.code, r.hero),
                  (Json{{"started", false}, {"error", r.error}}))
            << r.faction << " " << r.code;
    }
    struct Sent {
        const char* faction;
        bool opt_in;
        const char* code;
        const char* hero;
        int retention;
        Json body;
    };
    // Names are trimmed and recased: " Orc " becomes "orc" and " fi " becomes "FI". An empty hero
    // becomes aegis_marshal. Without the opt-in, "xyz!" is dropped and not refused. A retention of
    // -1 leaves the field out, 0 sends false and 3 sends true.
    const std::vector<Sent> sent = {
        {" Orc ", true, " fi ", "", -1,
         {{"faction_id", "orc"}, {"hero_id", "aegis_marshal"}, {"region_opt_in", true}, {"region_code", "FI"}}},
        {"devil", false, "xyz!", "trailblazer", 0,
         {{"faction_id", "devil"}, {"hero_id", "trailblazer"}, {"region_opt_in", false}, {"region_code", ""},
          {"retention_analytics_opt_in", false}}},
        {"elf", false, "", "", 3,
         {{"faction_id", "elf"}, {"hero_id", "aegis_marshal"}, {"region_opt_in", false}, {"region_code", ""},
          {"retention_analytics_opt_in", true}}},
    };
    for (const Sent& s : sent) {
        EXPECT_EQ(app->set_remote_profile_preferences(s.faction, s.opt_in, s.code, s.hero, s.retention)["started"], true);
    }
    // The exact count also covers the refusals above: had one of them been sent, there would be
    // more requests than rows.
    ASSERT_TRUE(run(*app, [&] { return requests_to(*authority, "POST /v1/profile/preferences").size() == sent.size(); }));
    std::vector<Json> bodies;
    for (const Json& request : requests_to(*authority, "POST /v1/profile/preferences")) {
        bodies.push_back(body_of(request));
        const std::string key = FakeAuthority::header(request, "Idempotency-Key");
        EXPECT_EQ(key.rfind("profile_preferences_", 0), 0u);
        // The prefix has 20 characters and 24 follow it, so a key is 44 long.
        EXPECT_EQ(key.size(), std::string("profile_preferences_").size() + 24) << key;
    }
    // Looks for each body anywhere among the requests, so the test does not depend on the order in
    // which they reach the authority.
    for (const Sent& s : sent) EXPECT_NE(std::find(bodies.begin(), bodies.end(), s.body), bodies.end()) << s.body;
}

TEST_F(AppStateRemote, ALocalFactionStaysDirtyUntilTheAuthorityConfirmsIt) {
    const Json confirmed = {{"faction_id", "orc"}, {"hero_id", "aegis_marshal"}, {"region_opt_in", true},
                            {"region_code", "SE"}, {"retention_analytics_opt_in", false}};
    // The authority's stored choice stays "elf" in every snapshot of this test. Adopting it while
    // the local change is unconfirmed would silently undo the player's choice of "orc".
    const Json stored = {{"faction_id", "elf"}, {"region_opt_in", true}, {"region_code", "SE"}};
    const Json refusal = {{"status", 409}, {"error", "preferences_conflict"}};
    const Json confirmation = {{"data", {{"preferences", confirmed}}}};
    auto authority = material.start(scenario(Json{{"GET /v1/profile/snapshot", one({{"data", {{"preferences", stored}}}})},
                                                  {"POST /v1/profile/preferences", Json::array({refusal, confirmation})}}));
    auto app = booted_app(*authority);
    // With no local change pending, the first snapshot's faction is adopted, and adopting it does
    // not raise the flag.
    ASSERT_EQ(app->preferred_faction_id, "elf");
    ASSERT_FALSE(app->identity_preference_dirty);
    int profile_signals = 0;
    app->remote_profile_state_changed.connect([&](Json) { ++profile_signals; });

    ASSERT_TRUE(app->set_preferred_faction_id("orc"));
    EXPECT_TRUE(app->identity_preference_dirty);
    ASSERT_TRUE(run(*app, [&] { return requests_to(*authority, "POST /v1/profile/preferences").size() == 1; }));
    // The wait above ends when the request reaches the authority, which may be before the app has
    // handled the refusal. Thirty more frames, 0.48 seconds of frame time, let it arrive;
    // otherwise the checks below could pass too early.
    for (int i = 0; i < 30; ++i) app->process_frame(0.016);
    // The refusal changes nothing: the flag stays, and the authority's "elf" is not adopted.
    EXPECT_TRUE(app->identity_preference_dirty);
    EXPECT_EQ(profile_signals, 0);
    EXPECT_EQ(app->remote_profile_data["preferences"]["faction_id"], "elf");

    // The next profile snapshot sends the local faction again instead of adopting.
    app->_sync_progression_then_profile();
    ASSERT_TRUE(run(*app, [&] { return !app->identity_preference_dirty; })) << app->remote_service_status.dump();
    const std::vector<Json> pushes = requests_to(*authority, "POST /v1/profile/preferences");
    // One push was refused and one confirmed. Both carry the same body, with the region kept from
    // the stored preferences and no retention field, because a faction change does not touch that
    // consent.
    ASSERT_EQ(pushes.size(), 2u);
    for (const Json& push : pushes) {
        EXPECT_EQ(body_of(push), (Json{{"faction_id", "orc"}, {"hero_id", "aegis_marshal"}, {"region_opt_in", true},
                                       {"region_code", "SE"}}));
    }
    EXPECT_EQ(app->preferred_faction_id, "orc");
    // The authority's whole answer replaces the stored preferences, including the retention value
    // that the pushes never sent.
    EXPECT_EQ(app->remote_profile_data["preferences"], confirmed);
    // The cleared flag must also reach the settings file, or the next start would load it as still
    // dirty.
    EXPECT_NE(read("settings.cfg").find("identity_preference_dirty=false"), std::string::npos) << read("settings.cfg");
    EXPECT_GE(profile_signals, 2);
    // The boards follow the confirmed faction.
    ASSERT_TRUE(run(*app, [&] { return !requests_to(*authority, std::string(BOARD_PATH) + "/faction/orc").empty(); }));
}

TEST_F(AppStateRemote, RetentionConsentAndBadgeAnswers) {
    auto authority = material.start(scenario(Json{
        {"GET /v1/profile/snapshot",
         one({{"data", {{"preferences", {{"region_opt_in", true}, {"region_code", "NO"}}}}}})}}));
    auto app = booted_app(*authority);
    ASSERT_EQ(app->set_retention_analytics_consent(true)["started"], true);
    ASSERT_TRUE(run(*app, [&] { return requests_to(*authority, "POST /v1/profile/preferences").size() == 1; }));
    // Giving consent sends the full set of preferences, not just the one field. The region comes
    // from the profile, while the faction and hero, which the profile lacks, are filled with the
    // defaults.
    EXPECT_EQ(body_of(requests_to(*authority, "POST /v1/profile/preferences")[0]),
              (Json{{"faction_id", "human"}, {"hero_id", "aegis_marshal"}, {"region_opt_in", true},
                    {"region_code", "NO"}, {"retention_analytics_opt_in", true}}));

    int profile_signals = 0;
    app->remote_profile_state_changed.connect([&](Json) { ++profile_signals; });
    // The failed answer carries no error text, so a default one is stored, and the profile signal
    // tells listeners about it.
    app->_on_remote_service_result("profile_season_badge", {{"ok", false}});
    EXPECT_EQ(app->remote_service_status["season_badge_error"], "season_badge_equip_failed");
    EXPECT_EQ(profile_signals, 1);
    // The count is taken before the successful answer, so one request more shows that the success
    // itself fetched a new profile snapshot. It also removes the stored badge error.
    const std::size_t snapshots = requests_to(*authority, "GET /v1/profile/snapshot").size();
    app->_on_remote_service_result("profile_season_badge", {{"ok", true}, {"data", Json::object()}});
    EXPECT_FALSE(app->remote_service_status.contains("season_badge_error"));
    ASSERT_TRUE(run(*app, [&] { return requests_to(*authority, "GET /v1/profile/snapshot").size() == snapshots + 1; }));
}

}  // namespace
}  // namespace qv
