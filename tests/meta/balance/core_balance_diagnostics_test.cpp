/*
 * Checks how a finished core report is broken down into rows per pair, rows per map axis and a
 * comparison of the two axes, and how a policy judges them. One test feeds in a real short batch
 * from the core evaluator; the other builds tiny reports by hand, so that averages and failure
 * lists can be worked out on paper. Both pass the report to summarize_report, with or without the
 * policy, and read the result by row position, so the order of the rows is part of what is tested.
 */
#include "meta/balance/core_balance_diagnostics.hpp"

#include <gtest/gtest.h>

#include "meta/balance/core_faction_balance_evaluator.hpp"
#include "meta/balance/faction_balance_evaluator.hpp"

namespace qv {
namespace {

// The production core policy of the release gate.
const Json CORE_POLICY = {{"matches", 480},          {"min_max_ticks", 6600},
                          {"min_win_rate_pct", 45.0}, {"max_win_rate_pct", 55.0},
                          {"max_spawn_delta_pp", 5.0}, {"min_matchup_games", 80},
                          {"min_map_matchup_games", 40}, {"confidence_z", 1.959963984540054},
                          {"max_confidence_half_width_pp", 16.0}, {"require_fair_center_in_interval", true},
                          {"fair_center_pct", 50.0}};

// Builds a minimal match record against the dwarf. Seat 0 always wins, and all upgrades and living
// units belong to side 0, so a candidate in seat 1 adds zeros to its own averages. The two hp
// arguments are pairs indexed by seat.
Json record(const char* variant, int seat, bool hard, Json base_hp, Json army_hp) {
    return {{"opponent_id", "dwarf"}, {"variant_id", variant}, {"candidate_player_id", seat},
            {"candidate_won", seat == 0}, {"hard_resolved", hard}, {"base_hp", base_hp}, {"army_hp", army_hp},
            {"upgrade_tiers", {{{"weapon", 2}}, Json::object()}},
            {"living_composition", {{{"peon", {{"count", 2}, {"hp", 90}}}}, Json::object()}}};
}

TEST(CoreBalanceDiagnostics, WithoutAPolicyNothingIsJudged) {
    // One seed per bucket, 60 ticks, no determinism replays and seed offset 0.
    const Json core = CoreFactionBalanceEvaluator::run_batch(1, 60, false, 0);
    const Json d = CoreBalanceDiagnostics::summarize_report(core);
    EXPECT_EQ(d["schema"], 4);
    // Six pairs on two axes give twelve axis rows, and the two axes of each pair are compared in
    // one row, which gives six again.
    EXPECT_EQ(d["pair_diagnostics"].size(), 6u);
    EXPECT_EQ(d["axis_diagnostics"].size(), 12u);
    EXPECT_EQ(d["axis_comparisons"].size(), 6u);
    EXPECT_EQ(d["axis_diagnostics"][1]["variant_id"], "kvx_arena_12:duel_ne_sw");
    // An unjudged bucket does not pass either: callers must read "evaluated" before they take a
    // false "passes" for a failure. The default half-width of 100 points excludes nothing.
    for (const Json& bucket : d["pair_diagnostics"]) {
        EXPECT_FALSE(bucket["policy_evaluation"]["evaluated"].get<bool>());
        EXPECT_FALSE(bucket["policy_evaluation"]["passes"].get<bool>());
        EXPECT_TRUE(bucket["policy_evaluation"]["failures"].empty());
        EXPECT_EQ(bucket["policy_evaluation"]["thresholds"]["max_confidence_half_width_pp"], 100.0);
    }
    EXPECT_EQ(d["policy_evaluation"], Json({{"evaluated", false}, {"passes", false},
                                            {"failures", {"policy_not_supplied"}}, {"policy", Json::object()}}));
    // Under the production policy this short, unreplayed batch fails, and the
    // evaluator agrees.
    const Json judged = CoreBalanceDiagnostics::summarize_report(core, CORE_POLICY);
    EXPECT_FALSE(judged["policy_evaluation"]["passes"].get<bool>());
    const Json& failures = judged["policy_evaluation"]["failures"];
    // One seed per bucket cannot be split evenly into odd and even seeds, so parity is the first
    // failure listed.
    EXPECT_EQ(failures[0], "seed_parity_unbalanced");
    EXPECT_EQ(std::count(failures.begin(), failures.end(), Json("diagnostic_evaluator_disagreement")), 0);
}

TEST(CoreBalanceDiagnostics, EmptyReportAndOneSidedVariants) {
    const Json empty = CoreBalanceDiagnostics::summarize_report(Json::object(), CORE_POLICY);
    // An empty report gives no rows, but under a policy it fails on integrity instead of passing
    // for want of bad rows.
    EXPECT_TRUE(empty["pair_diagnostics"].empty());
    EXPECT_TRUE(empty["axis_comparisons"].empty());
    EXPECT_EQ(empty["policy_evaluation"]["failures"][0], "source_integrity_invalid");

    // Three games on one axis, one for each way to resolve: the first was not hard resolved
    // (elimination), the second is level in base and army hp (seed parity), and the third is level
    // in base hp but ahead in army hp, 20 to 10 (composite score).
    const Json pair = {{"candidate_id", "human"},
                       {"records",
                        {record("kvx_arena_12:duel_nw_se", 0, false, {10, 0}, {0, 0}),
                         record("kvx_arena_12:duel_nw_se", 1, true, {100, 100}, {10, 10}),
                         record("kvx_arena_12:duel_nw_se", 0, true, {100, 100}, {20, 10})}}};
    const Json d = CoreBalanceDiagnostics::summarize_report({{"pair_reports", {pair}}}, CORE_POLICY);
    const Json& all = d["pair_diagnostics"][0];
    EXPECT_EQ(all["resolutions"], Json({{"elimination", 1}, {"composite_score", 1}, {"seed_parity", 1}}));
    // Two of the three games were hard resolved: 200 / 3, rounded to three decimals.
    EXPECT_EQ(all["hard_resolution_pct"], 66.667);
    // Averages divide by every game of the bucket, also for keys seen once.
    EXPECT_EQ(all["faction_profiles"]["human"]["average_upgrade_tiers"]["weapon"], 1.333);  // 4 over 3 games
    // The candidate sat in seat 0 twice, with peons of 90 hp, and once in seat 1 with none: (90 +
    // 0 + 90) / 3 = 60.
    EXPECT_EQ(all["faction_profiles"]["human"]["average_living_composition"]["peon"]["hp"], 60.0);
    // The second axis has no record, yet it keeps its row with zero games, an invalid interval and
    // its own failures.
    const Json& empty_axis = d["axis_diagnostics"][1];
    EXPECT_EQ(empty_axis["games"], 0);
    EXPECT_FALSE(empty_axis["confidence_95_pct"]["valid"].get<bool>());
    EXPECT_EQ(empty_axis["policy_evaluation"]["failures"],
              Json({"games_below_minimum", "observed_win_rate_below_minimum", "confidence_interval_invalid"}));
    // Three games on one axis and none on the other cannot be matched with each other, so no spawn
    // effect is claimed.
    EXPECT_EQ(d["axis_comparisons"][0]["classification"], "unpaired_seed_samples");

    // The same pair twice: four axis buckets, so no comparison row.
    const Json twice = CoreBalanceDiagnostics::summarize_report({{"pair_reports", {pair, pair}}});
    EXPECT_EQ(twice["axis_diagnostics"].size(), 4u);
    EXPECT_TRUE(twice["axis_comparisons"].empty());
}

}  // namespace
}  // namespace qv
