/*
 * Checks how a match that reaches its tick limit is decided: the two-player duel verdict, the team
 * verdict, and the step that writes a verdict into the match state. States are built by hand from
 * short garage and unit lists, so expected scores can be worked out on paper, under the current
 * policy as garage hp plus 7 times living army hp. Table-driven tests pass these states to
 * HardResolution and compare the returned dictionaries, key sets included. With two players the
 * team verdict wraps the duel verdict, so the duel rules matter there too. The apply tests follow
 * a verdict into over, winner, winner_team and the event list.
 */
#include "sim/hard_resolution.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_text.hpp"
#include "sim/match_state.hpp"

namespace qv {
namespace {

struct Garage {
    std::int64_t player_id;
    std::int64_t hp;
    // Set apart from hp, so a row can flag a garage that still has hp, as in {0, 3000, true}, or
    // leave one at hp 0 unflagged.
    bool destroyed = false;
};

// The owner is not checked against the players, which lets a row add units of a player outside the
// duel. The flags are positional: {1, 1, false, true} is a super unit, not a hero.
struct Unit {
    std::int64_t owner_id;
    std::int64_t hp;
    bool hero = false;
    bool super_unit = false;
};

// An end state built straight from its records: players (with teams and
// whether each is still alive), garages and units.
MatchState end_state(std::vector<std::int32_t> teams, std::vector<bool> alive, std::vector<Garage> garages,
                     std::vector<Unit> units, std::int64_t seed = 0) {
    MatchState state;
    state.config.player_count = static_cast<std::int64_t>(teams.size());
    state.config.rng_seed = seed;
    state.config.team_assignments = teams;
    // A player's id is its index in teams, and alive is read at the same index, so alive must be
    // at least as long as teams.
    for (std::size_t i = 0; i < teams.size(); ++i) {
        PlayerState player;
        player.id = static_cast<std::int64_t>(i);
        player.alive = alive[i];
        state.players.push_back(player);
    }
    // Garages go in as listed, not one per player: a row may leave a player's garage out or put
    // another player's first, and both situations are tested.
    for (const Garage& g : garages) {
        BaseState base;
        base.player_id = g.player_id;
        base.hp = g.hp;
        base.destroyed = g.destroyed;
        state.bases.push_back(base);
    }
    // Unit ids run from 1 in list order, so no two units share one.
    std::int64_t next_id = 1;
    for (const Unit& u : units) {
        UnitState unit;
        unit.id = next_id++;
        unit.owner_id = u.owner_id;
        unit.hp = u.hp;
        unit.is_hero = u.hero;
        unit.is_super = u.super_unit;
        state.units.push_back(unit);
    }
    return state;
}

// Both players are alive and each team id equals its player id, so these states say nothing about
// how teams map to players; the team tests use other ids for that.
MatchState duel(std::vector<Garage> garages, std::vector<Unit> units, std::int64_t seed = 0) {
    return end_state({0, 1}, {true, true}, std::move(garages), std::move(units), seed);
}

// Keeps the dictionary's own iteration order. The comparisons with sorted_names therefore hold
// only while a dictionary iterates its keys in ascending order.
std::vector<std::string> keys_of(const Json& dict) {
    std::vector<std::string> keys;
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

// Works on a copy, so the declared order of the key arrays stays as it is and can be checked
// separately.
template <std::size_t N>
std::vector<std::string> sorted_names(const std::array<std::string_view, N>& names) {
    std::vector<std::string> out(names.begin(), names.end());
    std::stable_sort(out.begin(), out.end());
    return out;
}

TEST(HardResolutionContract, CurrentPolicyContractIsFixed) {
    // Embedded in signed season manifests and hashed balance reports: any
    // change here breaks their signatures and must be deliberate.
    const Json contract = HardResolution::current_policy_contract();
    // Comparing the text rather than the values also pins key order and spacing, on which a
    // signature or hash of the text depends.
    EXPECT_EQ(JsonText::plain(contract),
              R"({"base_hp_weight":1,"destroyed_garage_always_loses":true,"exact_tie_break":"rng_seed_parity",)"
              R"("living_army_hp_weight":7,"policy_id":"garage_plus_7x_living_army_v1"})");
    EXPECT_EQ(keys_of(contract), sorted_names(HardResolution::POLICY_CONTRACT_KEYS));
    // The declared order differs from the sorted one: policy_id is declared first, while
    // base_hp_weight comes first in the text above.
    EXPECT_EQ(HardResolution::POLICY_CONTRACT_KEYS.front(), "policy_id");
    EXPECT_EQ(HardResolution::LEGACY_POLICY_ID, "garage_then_living_army_legacy_v1");
}

// One state gives opposite winners under the two policies. The current one scores 3000 + 7 * 100 =
// 3700 against 2800 + 7 * 140 = 3780, so player 1 wins; the legacy one gives the army weight 0 and
// compares 3000 with 2800, so player 0 wins.
TEST(HardResolutionDuel, FullResultDictionaryUnderBothPolicies) {
    // Garages 3000 / 2800, armies 100 / 140 (a peon and a hero for player 1).
    const MatchState state = duel({{0, 3000}, {1, 2800}}, {{0, 100}, {1, 90}, {1, 50, true}});

    const Json current = HardResolution::evaluate(state);
    const Json expected_current = {
        {"policy_id", "garage_plus_7x_living_army_v1"},
        {"base_hp_weight", 1},
        {"living_army_hp_weight", 7},
        {"base_hp", {3000, 2800}},
        {"base_destroyed", {false, false}},
        {"living_army_hp", {100, 140}},
        {"scores", {3700, 3780}},
        {"winner_player_id", 1},
        {"decision_basis", "composite_score"},
    };
    EXPECT_EQ(current, expected_current);
    EXPECT_EQ(keys_of(current), sorted_names(HardResolution::DUEL_RESULT_KEYS));

    const Json legacy = HardResolution::evaluate(state, HardResolution::LEGACY_POLICY_ID);
    const Json expected_legacy = {
        {"policy_id", "garage_then_living_army_legacy_v1"},
        {"base_hp_weight", 1},
        {"living_army_hp_weight", 0},
        {"base_hp", {3000, 2800}},
        {"base_destroyed", {false, false}},
        {"living_army_hp", {100, 140}},
        {"scores", {3000, 2800}},
        {"winner_player_id", 0},
        {"decision_basis", "legacy_garage_hp"},
    };
    EXPECT_EQ(legacy, expected_legacy);
    // Without a policy argument winner follows the current policy, hence 1 and not the legacy
    // answer 0.
    EXPECT_EQ(HardResolution::winner(state), 1);
}

// One duel and its expected result. The four vectors at the end hold player 0's value first, then
// player 1's, whatever order the garages are listed in.
struct DuelCase {
    const char* name;
    std::vector<Garage> garages;
    std::vector<Unit> units;
    std::int64_t seed;
    // Picks the policy passed to evaluate, and also turns off the check of winner, which is called
    // without a policy.
    bool legacy;
    std::int64_t winner;
    const char* basis;
    // The hp as reported, not as put in: a garage at -50 is expected to read 0.
    std::vector<std::int64_t> base_hp;
    std::vector<bool> destroyed;
    std::vector<std::int64_t> army;
    std::vector<std::int64_t> scores;
};

TEST(HardResolutionDuel, VerdictRulesAndTieKeys) {
    // The rules apply in order. Exactly one destroyed garage decides at once, even with a score of
    // 38000 against 10; if both or neither are destroyed, the scores decide. Legacy scores leave
    // the army out, so the row with armies 30 and 20 has scores {0, 0} and the army breaks the
    // tie. What is still equal goes to seed parity, odd for player 1 and even for player 0. The
    // negative seeds matter because -3 % 2 is -1 in C++, so a test for a remainder of 1 would take
    // -3 for even.
    const std::vector<DuelCase> cases = {
        {"flagged destroyed garage loses whatever the armies", {{0, 3000, true}, {1, 10}}, {{0, 5000}}, 0, false,
         1, "destroyed_garage", {3000, 10}, {true, false}, {5000, 0}, {38000, 10}},
        {"destroyed garage loses under legacy too", {{0, 3000}, {1, 4000, true}}, {}, 0, true, 0,
         "destroyed_garage", {3000, 4000}, {false, true}, {0, 0}, {3000, 4000}},
        {"hp 0 counts as destroyed without the flag", {{0, 1}, {1, 0}}, {{1, 900}}, 0, false, 0,
         "destroyed_garage", {1, 0}, {false, true}, {0, 900}, {1, 6300}},
        {"negative hp reads 0 and destroyed", {{0, -50}, {1, 5}}, {}, 0, false, 1, "destroyed_garage", {0, 5},
         {true, false}, {0, 0}, {0, 5}},
        {"missing garage record counts as destroyed", {{0, 1}}, {{1, 9999}}, 0, false, 0, "destroyed_garage",
         {1, 0}, {false, true}, {0, 9999}, {1, 69993}},
        {"both destroyed: armies decide the scores", {{0, 0, true}, {1, 0, true}}, {{0, 10}, {1, 11}}, 0, false, 1,
         "composite_score", {0, 0}, {true, true}, {10, 11}, {70, 77}},
        {"no garages at all: armies decide", {}, {{0, 30}, {1, 20}}, 1, false, 0, "composite_score", {0, 0},
         {true, true}, {30, 20}, {210, 140}},
        {"no garages, legacy: equal garages, army decides", {}, {{0, 30}, {1, 20}}, 1, true, 0,
         "legacy_living_army_hp", {0, 0}, {true, true}, {30, 20}, {0, 0}},
        {"legacy: equal garages, higher army wins", {{0, 500}, {1, 500}}, {{0, 1}, {1, 2}}, 0, true, 1,
         "legacy_living_army_hp", {500, 500}, {false, false}, {1, 2}, {500, 500}},
        {"legacy: all equal goes to seed parity", {{0, 500}, {1, 500}}, {{0, 2}, {1, 2}}, 3, true, 1,
         "rng_seed_parity", {500, 500}, {false, false}, {2, 2}, {500, 500}},
        {"dead units and other owners do not count", {{0, 100}, {1, 100}},
         {{0, 0}, {0, -40}, {2, 1000}, {1, 1}}, 0, false, 1, "composite_score", {100, 100}, {false, false},
         {0, 1}, {100, 107}},
        {"heroes and supers count", {{0, 100}, {1, 100}}, {{0, 3, true}, {1, 1, false, true}, {1, 1}}, 0, false,
         0, "composite_score", {100, 100}, {false, false}, {3, 2}, {121, 114}},
        {"exact tie, seed 7: player 1", {{0, 700}, {1, 700}}, {{0, 1}, {1, 1}}, 7, false, 1, "rng_seed_parity",
         {700, 700}, {false, false}, {1, 1}, {707, 707}},
        {"exact tie, seed 8: player 0", {{0, 700}, {1, 700}}, {}, 8, false, 0, "rng_seed_parity", {700, 700},
         {false, false}, {0, 0}, {700, 700}},
        {"exact tie, seed -3: player 1", {{0, 700}, {1, 700}}, {}, -3, false, 1, "rng_seed_parity", {700, 700},
         {false, false}, {0, 0}, {700, 700}},
        {"exact tie, seed -4: player 0", {{0, 700}, {1, 700}}, {}, -4, false, 0, "rng_seed_parity", {700, 700},
         {false, false}, {0, 0}, {700, 700}},
        {"garage 7 hp equals one army hp: tie", {{0, 707}, {1, 700}}, {{1, 1}}, 9, false, 1, "rng_seed_parity",
         {707, 700}, {false, false}, {0, 1}, {707, 707}},
        {"garages of other players are ignored", {{2, 9000}, {0, 10}, {1, 20}}, {}, 0, false, 1,
         "composite_score", {10, 20}, {false, false}, {0, 0}, {10, 20}},
    };
    for (const DuelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MatchState state = duel(c.garages, c.units, c.seed);
        const Json r = HardResolution::evaluate(
            state, c.legacy ? HardResolution::LEGACY_POLICY_ID : HardResolution::CURRENT_POLICY_ID);
        EXPECT_EQ(r["winner_player_id"], c.winner);
        EXPECT_EQ(r["decision_basis"], c.basis);
        // Whole arrays are compared, so an extra entry for a third player would fail as well as a
        // wrong value.
        EXPECT_EQ(r["base_hp"], Json(c.base_hp));
        EXPECT_EQ(r["base_destroyed"], Json(c.destroyed));
        EXPECT_EQ(r["living_army_hp"], Json(c.army));
        EXPECT_EQ(r["scores"], Json(c.scores));
        if (!c.legacy) {
            EXPECT_EQ(HardResolution::winner(state), c.winner);
        }
    }
}

// Policy ids match exactly: another version suffix or another letter case does not select the
// legacy policy. The state is one where the policies disagree, 3700 against 3780 or 3000 against
// 2800, so a mistaken match would show in the winner.
TEST(HardResolutionDuel, UnknownPolicyAppliesCurrentPolicy) {
    const MatchState state = duel({{0, 3000}, {1, 2800}}, {{0, 100}, {1, 140}});
    for (const char* id : {"", "garage_then_living_army_legacy_v2", "GARAGE_THEN_LIVING_ARMY_LEGACY_V1"}) {
        SCOPED_TRACE(id);
        const Json r = HardResolution::evaluate(state, id);
        EXPECT_EQ(r, HardResolution::evaluate(state));
        // The result names the policy that was applied, not the id that was asked for.
        EXPECT_EQ(r["policy_id"], "garage_plus_7x_living_army_v1");
        EXPECT_EQ(r["living_army_hp_weight"], 7);
    }
}

TEST(HardResolutionDuel, OnlyPlayersZeroAndOneCountInLargerMatches) {
    // Player 2 has the strongest side, but the duel rule never looks at it.
    MatchState state = end_state({0, 1, 2}, {true, true, true}, {{0, 10}, {1, 20}, {2, 99999}}, {{2, 99999}});
    const Json r = HardResolution::evaluate(state);
    EXPECT_EQ(r["winner_player_id"], 1);
    // Exactly two scores come back even with three players in the state, and neither includes
    // player 2's garage or units.
    EXPECT_EQ(r["scores"], Json({10, 20}));
}

// Sums and products of hp stop at the largest 64-bit value, so the order of the two scores
// survives an overflow.
TEST(HardResolutionDuel, HugeHitPointsSaturateInsteadOfWrapping) {
    // A wrapped sum would turn player 0's enormous army negative and hand the win to player 1.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max() / 4;
    // Four of these units add up to the maximum less 3; the fifth takes the sum past it, before
    // the weight of 7 is applied.
    const MatchState state = duel({{0, 100}, {1, 100}}, {{0, big}, {0, big}, {0, big}, {0, big}, {0, big}, {1, 1}});
    const Json r = HardResolution::evaluate(state);
    EXPECT_EQ(r["winner_player_id"], 0);
    EXPECT_EQ(r["decision_basis"], "composite_score");
    // The score stays at the maximum through the weighting and the added 100 garage hp, so no
    // later step may wrap either.
    EXPECT_EQ(r["scores"][0], std::numeric_limits<std::int64_t>::max());
}

// One team match and its expected verdict. teams and alive are both indexed by player id.
struct TeamCase {
    const char* name;
    std::vector<std::int32_t> teams;
    std::vector<bool> alive;
    std::vector<Garage> garages;
    std::vector<Unit> units;
    std::int64_t seed;
    // Keyed by the team id as text. A team with no living player has no entry at all, rather than
    // an entry of 0.
    Json team_scores;
    std::int64_t winner_team;
    std::int64_t winner_player;
    const char* basis;
};

TEST(HardResolutionTeams, VerdictRulesAndTieKeys) {
    // Players 0 and 1 hold 2000 garage hp together, as do players 2 and 3, so pairing them that
    // way ties the teams before armies are added.
    const std::vector<Garage> four_garages = {{0, 1000}, {1, 1000}, {2, 1500}, {3, 500}};
    // Each row has at least three players, since two would take the duel path. A team adds up
    // garages and living armies over its members, fallen ones included while a teammate lives: 0 +
    // 100 + 7 * 20 = 240 in that row. Among tied best teams an odd seed picks the highest id and
    // an even one the lowest, so in a three-way tie the middle team is never picked. The winning
    // player is the team's first member by id: team 3 scores 10 + 20 = 30 and names player 1.
    const std::vector<TeamCase> cases = {
        {"two teams tied, odd seed: highest team and its first player", {0, 0, 1, 1}, {true, true, true, true},
         four_garages, {{0, 10}, {3, 10}}, 5, {{"0", 2070}, {"1", 2070}}, 1, 2, "rng_seed_parity_min_max"},
        {"two teams tied, even seed: lowest team", {0, 0, 1, 1}, {true, true, true, true}, four_garages,
         {{0, 10}, {3, 10}}, 4, {{"0", 2070}, {"1", 2070}}, 0, 0, "rng_seed_parity_min_max"},
        {"two teams tied, negative odd seed: highest team", {0, 0, 1, 1}, {true, true, true, true}, four_garages,
         {}, -1, {{"0", 2000}, {"1", 2000}}, 1, 2, "rng_seed_parity_min_max"},
        {"three free-for-all players, one clear best", {0, 1, 2}, {true, true, true},
         {{0, 100}, {1, 300}, {2, 200}}, {{0, 10}}, 0, {{"0", 170}, {"1", 300}, {"2", 200}}, 1, 1,
         "composite_score"},
        {"tie among the best only: the lower team stays out of the pick", {0, 1, 2}, {true, true, true},
         {{0, 300}, {1, 300}, {2, 100}}, {}, 1, {{"0", 300}, {"1", 300}, {"2", 100}}, 1, 1,
         "rng_seed_parity_min_max"},
        {"three-way tie, odd seed: highest id", {0, 1, 2}, {true, true, true}, {{0, 5}, {1, 5}, {2, 5}}, {}, 3,
         {{"0", 5}, {"1", 5}, {"2", 5}}, 2, 2, "rng_seed_parity_min_max"},
        {"fallen player's units count while a teammate lives; winner is that fallen first member",
         {0, 0, 1, 1}, {false, true, true, true}, {{0, 0, true}, {1, 100}, {2, 100}, {3, 100}}, {{0, 20}}, 0,
         {{"0", 240}, {"1", 200}}, 0, 0, "composite_score"},
        {"a team with no living player drops out with its army", {0, 0, 1, 1}, {true, true, false, false},
         {{0, 10}, {1, 10}, {2, 0, true}, {3, 0, true}}, {{2, 5000}, {3, 5000}}, 0, {{"0", 20}}, 0, 0,
         "composite_score"},
        {"no player alive: no winner", {0, 1, 2}, {false, false, false}, {{0, 100}}, {{0, 100}}, 0,
         Json::object(), -1, -1, "composite_score"},
        {"team ids need not be player ids", {7, 3, 7, 3}, {true, true, true, true},
         {{0, 10}, {1, 10}, {2, 10}, {3, 20}}, {}, 0, {{"3", 30}, {"7", 20}}, 3, 1, "composite_score"},
        {"dead units add nothing", {0, 1, 2}, {true, true, true}, {{0, 50}, {1, 50}, {2, 49}},
         {{0, 0}, {1, -5}, {2, 1}}, 2, {{"0", 50}, {"1", 50}, {"2", 56}}, 2, 2, "composite_score"},
    };
    for (const TeamCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MatchState state = end_state(c.teams, c.alive, c.garages, c.units, c.seed);
        const Json r = HardResolution::evaluate_teams(state);
        const Json expected = {
            {"policy_id", "garage_plus_7x_living_army_v1"},
            {"team_scores", c.team_scores},
            {"winner_team", c.winner_team},
            {"winner_player_id", c.winner_player},
            {"decision_basis", c.basis},
        };
        // The whole dictionary is compared, so a team that should have dropped out may not appear
        // in team_scores even with a score of 0.
        EXPECT_EQ(r, expected);
        EXPECT_EQ(keys_of(r), sorted_names(HardResolution::TEAM_RESULT_KEYS));
    }
}

TEST(HardResolutionTeams, TwoPlayersWrapTheDuel) {
    // Player 0's garage is destroyed: the duel rule hands the win to player 1
    // even though player 0's army outscores it, which team scoring would not.
    MatchState state = end_state({4, 9}, {true, true}, {{0, 1000, true}, {1, 10}}, {{0, 5000}});
    // Team scoring would give 1000 + 7 * 5000 = 36000 against 10. On the duel path team_scores
    // stays empty, the duel's basis is passed on, and the winning player 1 is mapped to its team,
    // 9.
    Json r = HardResolution::evaluate_teams(state);
    EXPECT_EQ(r, Json({{"policy_id", "garage_plus_7x_living_army_v1"},
                       {"team_scores", Json::object()},
                       {"winner_team", 9},
                       {"winner_player_id", 1},
                       {"decision_basis", "destroyed_garage"}}));

    // Exact tie decided by parity, both players fallen: the duel still names a winner.
    state = end_state({0, 1}, {false, false}, {{0, 50}, {1, 50}}, {}, 11);
    // The duel never looks at alive, unlike team scoring, where two fallen teams would leave no
    // winner. Seed 11 is odd, so player 1 wins, and the basis lacks the min_max ending used for
    // teams.
    r = HardResolution::evaluate_teams(state);
    EXPECT_EQ(r["winner_team"], 1);
    EXPECT_EQ(r["winner_player_id"], 1);
    EXPECT_EQ(r["decision_basis"], "rng_seed_parity");
}

// Team 1 wins with 10 + 30 = 40 against 20, and the winner is player 2, its first member, though
// the larger garage is player 3's. Tests that need a match that is due pass a tick at or past a
// positive max_ticks.
MatchState due_state(std::int64_t tick, std::int64_t max_ticks) {
    MatchState state = end_state({0, 0, 1, 1}, {true, true, true, true}, {{0, 10}, {1, 10}, {2, 10}, {3, 30}}, {});
    state.tick = tick;
    state.config.max_ticks = max_ticks;
    // An event already in the list shows that applying a verdict appends to it and does not
    // replace it.
    state.events = {"t3 earlier"};
    return state;
}

TEST(HardResolutionApply, EndsTheMatchOnlyWhenDue) {
    // The limit is inclusive: tick 100 of 100 is already due.
    MatchState state = due_state(100, 100);
    ASSERT_TRUE(HardResolution::apply_if_due(state));
    EXPECT_TRUE(state.over);
    EXPECT_EQ(state.winner, 2);
    EXPECT_EQ(state.winner_team, 1);
    // Comparing the full list also shows that exactly one event was added.
    EXPECT_EQ(state.events, (std::vector<std::string>{"t3 earlier", "t100 match_over winner=2 reason=hard_resolution"}));

    // Once over, a second application changes nothing.
    const MatchState after = state;
    EXPECT_FALSE(HardResolution::apply_if_due(state));
    // A repeated call must not add a second match_over event or decide the match again.
    EXPECT_EQ(state.to_dict(), after.to_dict());

    // Past the limit is due as well.
    state = due_state(140, 100);
    EXPECT_TRUE(HardResolution::apply_if_due(state));
    EXPECT_EQ(state.events.back(), "t140 match_over winner=2 reason=hard_resolution");

    struct NotDue {
        const char* name;
        std::int64_t tick;
        std::int64_t max_ticks;
        bool over;
    };
    // Zero and negative limits both mean no limit, so tick 5000 is not due under either.
    for (const NotDue& c : {NotDue{"before the limit", 99, 100, false}, NotDue{"no limit (0)", 5000, 0, false},
                            NotDue{"no limit (negative)", 5000, -1, false},
                            NotDue{"already over", 100, 100, true}}) {
        SCOPED_TRACE(c.name);
        MatchState s = due_state(c.tick, c.max_ticks);
        s.over = c.over;
        // Taken after over is set, so a difference below can come only from the call.
        const Json before = s.to_dict();
        EXPECT_FALSE(HardResolution::apply_if_due(s));
        EXPECT_EQ(s.to_dict(), before);
    }
}

TEST(HardResolutionApply, NoAliveTeamEndsAsDraw) {
    // Three players are needed: with two, the duel path would name a winner even though both have
    // fallen.
    MatchState state = end_state({0, 1, 2}, {false, false, false}, {}, {});
    // max_ticks keeps its default here, so the match is due only while that default is positive
    // and at most 36000.
    state.tick = 36000;
    state.winner = 1;  // whatever was there is replaced
    state.winner_team = 1;
    ASSERT_TRUE(HardResolution::apply_if_due(state));
    EXPECT_TRUE(state.over);
    EXPECT_EQ(state.winner, -1);
    EXPECT_EQ(state.winner_team, -1);
    EXPECT_EQ(state.events.back(), "t36000 match_over winner=-1 reason=hard_resolution");
}

// Passes hand-made verdicts straight to apply_verdict, which must cope with malformed ones. A team
// and a player are recorded together or not at all.
TEST(HardResolutionApply, VerdictMissingTeamOrPlayerIsADraw) {
    struct Case {
        const char* name;
        Json verdict;
        std::int64_t winner;
        std::int64_t winner_team;
    };
    // Half a verdict gives -1 for both fields. Text and booleans do not count as numbers, but the
    // reals 3.0 and 1.0 are taken as 3 and 1, so a verdict read back from JSON text still applies.
    const std::vector<Case> cases = {
        {"team without player", {{"winner_team", 1}, {"winner_player_id", -1}}, -1, -1},
        {"player without team", {{"winner_team", -1}, {"winner_player_id", 2}}, -1, -1},
        {"keys of the wrong kind", {{"winner_team", "1"}, {"winner_player_id", true}}, -1, -1},
        {"not a dictionary", Json::array({1, 2}), -1, -1},
        {"reals from JSON text", {{"winner_team", 1.0}, {"winner_player_id", 3.0}}, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tick 50 is before the limit of 100, yet the verdict is applied: only apply_if_due checks
        // whether the match is due.
        MatchState state = due_state(50, 100);
        ASSERT_TRUE(HardResolution::apply_verdict(state, c.verdict));
        EXPECT_TRUE(state.over);
        EXPECT_EQ(state.winner, c.winner);
        EXPECT_EQ(state.winner_team, c.winner_team);
        EXPECT_EQ(state.events.back(), "t50 match_over winner=" + std::to_string(c.winner) + " reason=hard_resolution");
    }
}

// The state is one that is due, where ending the match would be possible; that step belongs to
// apply_if_due and apply_verdict, not to evaluation.
TEST(HardResolutionApply, EvaluationChangesNothing) {
    const MatchState state = due_state(100, 100);
    const Json before = state.to_dict();
    (void)HardResolution::evaluate(state);
    (void)HardResolution::evaluate(state, HardResolution::LEGACY_POLICY_ID);
    (void)HardResolution::evaluate_teams(state);
    (void)HardResolution::winner(state);
    EXPECT_EQ(state.to_dict(), before);
}

}  // namespace
}  // namespace qv
