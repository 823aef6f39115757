// Configuring the runtime from match assignments of every mode.
#include <gtest/gtest.h>

#include <functional>

#include "server/authoritative_match_runtime.hpp"
#include "tests/server/runtime_fixture.hpp"

namespace qv {
namespace {

// Hands match assignments to configure and checks what a valid one sets up and which error a
// faulty one gets. Tests of faults go through configure_error, which uses a new runtime per call,
// because a configured one refuses a second assignment, and returns an empty string on success.
// Tests of valid assignments read the runtime's status, connections and simulation config
// directly, with expected_seed recomputing the seed from the match id. Nobody is admitted and no
// tick is run.
std::string configure_error(const Json& assignment) {
    AuthoritativeMatchRuntime runtime;
    const Json answer = runtime.configure(assignment);
    return answer["configured"].get<bool>() ? "" : answer["error"].get<std::string>();
}

// The reference djb2 over code points of an ASCII id.
std::int64_t expected_seed(const std::string& id) {
    // Unsigned 32-bit arithmetic wraps on overflow, and the hash relies on that. The remainder
    // plus one keeps the seed within 1 to 2147483646, so it is never 0. For the id "a": 5381 * 33
    // + 97 = 177670, which gives the seed 177671.
    std::uint32_t h = 5381;
    // Reading the bytes as unsigned char keeps values above 127 from being sign-extended into the
    // sum.
    for (const unsigned char c : id) h = h * 33u + c;
    return static_cast<std::int64_t>(h % 2147483646u) + 1;
}

TEST(RuntimeAssignment, EveryModeConfigures) {
    struct Case {
        const char* name;
        Json assignment;
        std::int64_t humans, players, teams, team_size;
        const char* status;
    };
    // Team numbers are labels: 4 and 9 serve as well as 0 and 1, as long as they form two teams of
    // three.
    Json odd_teams = test::clan_war(3);
    odd_teams["team_assignments"] = Json::array({4, 4, 4, 9, 9, 9});
    // The numbers are humans, players, teams and team size. In a free-for-all each player is a
    // team of one, hence 12 teams of size 1. The bot league has no human to wait for, so it is
    // active straight after configure.
    const std::vector<Case> cases = {
        {"ranked duel", test::ranked_duel(), 2, 2, 2, 1, "waiting_for_players"},
        {"casual duel", test::casual_duel_vs_bot(), 1, 2, 2, 1, "waiting_for_players"},
        {"casual ffa", test::casual_ffa({0, 5}), 2, 12, 12, 1, "waiting_for_players"},
        {"bot league", test::bot_league(120), 0, 12, 12, 1, "active"},
        {"clan war 2v2", test::clan_war(2), 4, 4, 2, 2, "waiting_for_players"},
        {"clan war 3v3 teams 4 and 9", odd_teams, 6, 6, 2, 3, "waiting_for_players"},
        {"clan war 4v4", test::clan_war(4), 8, 8, 2, 4, "waiting_for_players"},
        {"clan war 5v5", test::clan_war(5), 10, 10, 2, 5, "waiting_for_players"},
        {"clan war 6v6", test::clan_war(6), 12, 12, 2, 6, "waiting_for_players"},
    };
    for (const Case& c : cases) {
        // Names the case in every failure below, which the loop's line numbers alone would not
        // tell apart.
        SCOPED_TRACE(c.name);
        AuthoritativeMatchRuntime runtime;
        const Json answer = runtime.configure(c.assignment);
        ASSERT_TRUE(answer["configured"].get<bool>()) << answer.dump();
        EXPECT_EQ(answer["human_player_count"], c.humans);
        EXPECT_EQ(answer["player_count"], c.players);
        EXPECT_EQ(answer["team_count"], c.teams);
        EXPECT_EQ(answer["team_size"], c.team_size);
        EXPECT_EQ(answer["service_revision"], "authoritative-match-runtime-v2");
        EXPECT_EQ(runtime.status, c.status);
        const MatchConfig& config = runtime.sim->state.config;
        EXPECT_EQ(config.rng_seed, expected_seed(runtime.match_id));
        EXPECT_EQ(config.ruleset_id, "fast_mobile");
        // Only humans get a connection record; the bot league therefore has none.
        EXPECT_EQ(std::int64_t(runtime.connections.size()), c.humans);
        for (const PlayerState& p : runtime.sim->state.players) EXPECT_EQ(p.army_control_mode, "semi_auto");
    }
}

TEST(RuntimeAssignment, SlotsTeamsAndTicksFollowTheAssignment) {
    AuthoritativeMatchRuntime duel;
    duel.configure(test::casual_duel_vs_bot());
    // Entry i is the base of player slot i: the human in slot 0 gets base 2 and the bot in slot 1
    // gets base 9.
    EXPECT_EQ(duel.sim->state.config.base_slot_assignments, (std::vector<std::int32_t>{2, 9}));
    EXPECT_EQ(duel.sim->state.config.bot_slots, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(duel.resolution_tick, 6600);

    Json teams = test::clan_war(3);
    // 4.0 is a whole number written as a floating-point value and counts as team 4.
    teams["team_assignments"] = Json::array({4, 9, 4.0, 9, 4, 9});
    AuthoritativeMatchRuntime clan;
    ASSERT_TRUE(clan.configure(teams)["configured"].get<bool>());
    EXPECT_EQ(clan.sim->state.config.team_assignments, (std::vector<std::int32_t>{4, 9, 4, 9, 4, 9}));
    // Bases go by player slot, not by team: the teams alternate here, yet slots 0 to 2 get bases 0
    // to 2 and slots 3 to 5 get bases 9 to 11.
    EXPECT_EQ(clan.sim->state.config.base_slot_assignments, (std::vector<std::int32_t>{0, 1, 2, 9, 10, 11}));

    // Fields of other modes are ignored.
    Json ranked = test::ranked_duel();
    // Values that would show if they were read: 5, 5 would put both duellists in one team, and 10
    // would end the match far earlier than tick 6600.
    ranked["team_assignments"] = Json::array({5, 5});
    ranked["max_ticks_override"] = 10;
    AuthoritativeMatchRuntime ranked_runtime;
    ASSERT_TRUE(ranked_runtime.configure(ranked)["configured"].get<bool>());
    EXPECT_EQ(ranked_runtime.resolution_tick, 6600);
    EXPECT_EQ(ranked_runtime.sim->state.config.team_assignments, (std::vector<std::int32_t>{0, 1}));

    AuthoritativeMatchRuntime league;
    // A whole floating-point override is taken as 120, and it reaches both the runtime's
    // resolution tick and the simulation's max_ticks.
    league.configure(test::bot_league(120.0));
    EXPECT_EQ(league.resolution_tick, 120);
    EXPECT_EQ(league.sim->state.config.max_ticks, 120);

    // Blanks and capitals in content ids are forgiven.
    Json loose = test::casual_duel_vs_bot();
    loose["players"][0]["faction_id"] = "  Dwarf ";
    loose["players"][0]["hero_id"] = "TRAILBLAZER";
    AuthoritativeMatchRuntime loose_runtime;
    ASSERT_TRUE(loose_runtime.configure(loose)["configured"].get<bool>());
    // The trimmed, lower-case form is what the runtime stores, so later readers need not normalise
    // the ids again.
    EXPECT_EQ(loose_runtime.players[0].faction_id, "dwarf");
    EXPECT_EQ(loose_runtime.players[0].hero_id, "trailblazer");
}

// One assignment broken in every way at once, mended one fault at a time:
// each step reports the next error in the documented order.
TEST(RuntimeAssignment, ErrorsAreReportedInOrder) {
    // The region and the teams are missing, and the base slots name 1 twice. That last fault stays
    // hidden until all the others are mended.
    Json a = {{"match_id", ""},
              {"mode_id", "clan_war_9v9_v1"},
              {"map_variant_id", "kvx_arena_12:nowhere"},
              {"players", Json::array({test::player(0, false)})},
              {"base_slot_assignments", Json::array({1, 1, 2, 3})}};
    // These three join the list once the player count is mended, each with a fault of its own: an
    // unknown faction, a bot in the slot of devil, and a second acct-0 whose slot 5 lies beyond a
    // four-player match.
    Json devil = test::player(1, false);
    devil["faction_id"] = "devil";
    Json bot_dup = test::player(1, true);
    Json dup_account = test::player(5, false, "acct-0");
    // Each entry pairs the error expected now with the change that removes its cause. The lambdas
    // capture by reference, so all of them work on the one assignment. The mended mode id keeps
    // its blanks on purpose: they are trimmed like those of content ids.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"match_id_invalid", [&] { a["match_id"] = "clan-order-1"; }},
        {"mode_id_invalid", [&] { a["mode_id"] = " clan_war_2v2_v1 "; }},
        {"region_id_invalid", [&] { a["region_id"] = "finland-1"; }},
        {"map_variant_invalid", [&] { a["map_variant_id"] = "kvx_arena_12:clan_war_2v2"; }},
        {"players_invalid", [&] { a["players"] = Json::array({test::player(0, false), devil, bot_dup, dup_account}); }},
        {"player_invalid", [&] { a["players"][1]["faction_id"] = "elf"; }},
        {"duplicate_player_slot", [&] { a["players"][2]["player_slot"] = 2; }},
        {"duplicate_account", [&] { a["players"][3]["account_id"] = "acct-3"; }},
        {"player_slots_invalid", [&] { a["players"][3]["player_slot"] = 3; }},
        {"team_assignments_invalid", [&] { a["team_assignments"] = Json::array({0, 0, 1, 1}); }},
        {"human_player_count_invalid", [&] { a["players"][2] = test::player(2, false); }},
        {"content_invalid:base_slot_assignment_count_mismatch", [&] { a.erase("base_slot_assignments"); }},
        {"", [] {}},
    };
    for (const auto& [error, mend] : steps) {
        // The check comes before the mend, so each entry sees the assignment as the previous one
        // left it. The last entry expects the empty string, which means success.
        EXPECT_EQ(configure_error(a), error);
        mend();
    }
}

TEST(RuntimeAssignment, SingleFaults) {
    struct Case {
        const char* name;
        Json assignment;
        const char* error;
    };
    // Takes the assignment by value, so the change is made to a copy that is then returned as the
    // row's own.
    const auto with = [](Json a, const std::function<void(Json&)>& change) {
        change(a);
        return a;
    };
    // Slot 12 is out of range for any player, hence player_invalid, while slot 2 is valid in
    // itself but leaves a gap in a duel, hence player_slots_invalid. Teams 0,0,1,1,1,1 fail
    // because two face four. Overrides of 0, 6601 and 120.5 are refused, whereas 120 and 120.0
    // pass in the tests above.
    const std::vector<Case> cases = {
        {"long match id", with(test::ranked_duel(), [](Json& a) { a["match_id"] = std::string(97, 'x'); }),
         "match_id_invalid"},
        {"no region", with(test::ranked_duel(), [](Json& a) { a.erase("region_id"); }), "region_id_invalid"},
        {"ffa variant in a duel",
         with(test::ranked_duel(), [](Json& a) { a["map_variant_id"] = "kvx_arena_12:ffa_12"; }),
         "map_variant_invalid"},
        {"legacy hero", with(test::ranked_duel(), [](Json& a) { a["players"][0]["hero_id"] = "legacy_hero"; }),
         "player_invalid"},
        {"slot 12", with(test::ranked_duel(), [](Json& a) { a["players"][1]["player_slot"] = 12; }),
         "player_invalid"},
        {"player text", with(test::ranked_duel(), [](Json& a) { a["players"][1] = "p"; }), "player_invalid"},
        {"slots 0 and 2", with(test::ranked_duel(), [](Json& a) { a["players"][1]["player_slot"] = 2; }),
         "player_slots_invalid"},
        {"ranked with a bot", test::assignment("ranked_duel_v1", "kvx_arena_12:duel_nw_se", 2, {0}),
         "human_player_count_invalid"},
        {"casual without people", test::assignment("casual_duel_v1", "kvx_arena_12:duel_nw_se", 2, {}),
         "human_player_count_invalid"},
        {"league with a person", test::assignment("bot_league_ffa_v1", "kvx_arena_12:ffa_12", 12, {3}),
         "human_player_count_invalid"},
        {"clan war 3v3 teams 0,0,1,1,1,1",
         with(test::clan_war(3), [](Json& a) { a["team_assignments"] = Json::array({0, 0, 1, 1, 1, 1}); }),
         "team_assignments_invalid"},
        {"clan war with a bot", with(test::clan_war(3), [](Json& a) { a["players"][4] = test::player(4, true); }),
         "human_player_count_invalid"},
        {"override 120.5", test::bot_league(0), "max_ticks_override_invalid"},
        {"override 6601", test::bot_league(6601), "max_ticks_override_invalid"},
        {"override fraction", with(test::bot_league(1), [](Json& a) { a["max_ticks_override"] = 120.5; }),
         "max_ticks_override_invalid"},
        {"duel base slots 1,1",
         with(test::ranked_duel(), [](Json& a) { a["base_slot_assignments"] = Json::array({1, 1}); }),
         "content_invalid:base_slot_assignment_count_mismatch"},
    };
    for (const Case& c : cases) EXPECT_EQ(configure_error(c.assignment), c.error) << c.name;
}

TEST(RuntimeAssignment, SecondConfigureAfterSuccessChangesNothingAfterFailureStartsAfresh) {
    AuthoritativeMatchRuntime runtime;
    Json bad = test::ranked_duel();
    // This fault is found only after the players themselves have been checked, so the expectations
    // below show that a late failure leaves no half-built state behind.
    bad["players"][1]["player_slot"] = 2;
    EXPECT_EQ(runtime.configure(bad)["error"], "player_slots_invalid");
    EXPECT_EQ(runtime.status, "unconfigured");
    EXPECT_TRUE(runtime.players.empty());
    EXPECT_TRUE(runtime.connections.empty());
    EXPECT_EQ(runtime.sim, nullptr);
    // The same object is used again: a failed configure does not use it up.
    ASSERT_TRUE(runtime.configure(test::ranked_duel("first"))["configured"].get<bool>());
    // The differing id makes it visible below that the refused call replaced nothing.
    EXPECT_EQ(runtime.configure(test::ranked_duel("second"))["error"], "runtime_already_configured");
    EXPECT_EQ(runtime.match_id, "first");
    EXPECT_EQ(runtime.status, "waiting_for_players");
}

}  // namespace
}  // namespace qv
