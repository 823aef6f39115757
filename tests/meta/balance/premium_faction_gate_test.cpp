/*
 * Tests the gate that decides how far the candidate may go, from simulation only through practice,
 * unranked and store to ranked. It takes a candidate report, outside evidence that includes a core
 * report, and a policy with bounds for each phase. The phases are climbed in order, so a missing
 * piece stops the climb even when everything after it is in place. The tests start from a case
 * that reaches the top and remove or damage one input at a time; evaluate_for_qa accepts a policy
 * from the test, while evaluate is called without one.
 */
#include "meta/balance/premium_faction_gate.hpp"

#include <gtest/gtest.h>

#include "meta/balance/core_faction_balance_evaluator.hpp"
#include "meta/balance/faction_balance_evaluator.hpp"

namespace qv {
namespace {

using Gate = PremiumFactionGate;

// Bounds wide enough that short bot batches pass: the gate's logic, not the
// candidate's strength, is under test.
Json lenient_phase() {
    // The minimum counts are 1 and the percentage ranges are fully open, so only an empty or
    // inconsistent report can fall short.
    return {{"matches", 1}, {"min_max_ticks", 1}, {"min_win_rate_pct", 0.0}, {"max_win_rate_pct", 100.0},
            {"max_spawn_delta_pp", 100.0}, {"min_matchup_games", 1}, {"min_variant_games", 1},
            {"require_variant_balance", true}, {"max_confidence_half_width_pp", 100.0}};
}
// The core phase needs one more key, the minimum number of games for each pair on each map axis.
Json lenient_policy() {
    Json core = lenient_phase();
    core["min_map_matchup_games"] = 1;
    return {{"core", core}, {"practice", lenient_phase()}, {"unranked", lenient_phase()},
            {"store", lenient_phase()}, {"ranked", lenient_phase()}};
}
// Evidence that is enough for every phase. The 500 practice matches sit exactly on their limit, as
// the 499 tried below shows. The core report is passed in, so that a test can supply a damaged
// one.
Json full_evidence(const Json& core_report) {
    return {{"core_balance_report", core_report}, {"d7_retention_healthy", true},
            {"initial_monetization_healthy", true}, {"asset_fit_passed", true}, {"practice_matches", 500},
            {"practice_satisfaction_pct", 70.0}, {"no_exclusive_counter_review", true},
            {"purchase_intent_sample", 100}, {"purchase_intent_pct", 5.0}, {"unranked_matches", 1000},
            {"fairness_perception_pct", 70.0}, {"ranked_kill_switch", false}};
}

// Plays one candidate batch and one core batch for the whole suite. Two seeds per bucket are
// needed: one seed breaks seed parity, and the integrity check would then hold every result in
// simulation. Tests edit copies, never these shared reports.
class PremiumFactionGateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        _report = new Json(FactionBalanceEvaluator::run_candidate_batch("devil", 2, 30, true, 0, {}));
        _core = new Json(CoreFactionBalanceEvaluator::run_batch(2, 30, true, 0));
    }
    static void TearDownTestSuite() {
        delete _report;
        delete _core;
    }
    static Json* _report;
    static Json* _core;
};
Json* PremiumFactionGateTest::_report = nullptr;
Json* PremiumFactionGateTest::_core = nullptr;

TEST(PremiumFactionGate, FixedRecordsOfTheBuiltInContent) {
    EXPECT_TRUE(Gate::mechanical_budget_violations().empty()) << Gate::mechanical_budget_violations().dump();
    // The whole record is compared, so a field that is added or switched on also fails here.
    EXPECT_EQ(Gate::candidate_snapshot(),
              Json({{"candidate_id", "devil"}, {"phase", "simulation_only"}, {"practice_preview_enabled", false},
                    {"unranked_enabled", false}, {"store_enabled", false}, {"ranked_enabled", false},
                    {"player_facing_assets_authorized", false},
                    {"note", "No purchase or player-facing promise exists before evidence approval."}}));
    const Json p = Gate::production_policy();
    // In the four candidate phases the counts follow from the coverage: 64 matches over 4
    // opponents are 16 per matchup, and over 2 axes 8 per variant. The core row has six pairs
    // instead, so 480 matches give 80 per matchup. The allowed interval half-width shrinks from 32
    // to 7.5 points as the phases rise.
    const struct { const char* phase; int matches, ticks, matchup, variant; double half; bool variant_balance; } rows[] = {
        {"practice", 64, 600, 16, 8, 32.0, false}, {"unranked", 416, 1800, 104, 52, 14.0, true},
        {"store", 1024, 3600, 256, 128, 10.0, true}, {"ranked", 2016, 6600, 504, 252, 7.5, true},
        {"core", 480, 6600, 80, 60, 16.0, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.phase);
        EXPECT_EQ(p[r.phase]["matches"], r.matches);
        EXPECT_EQ(p[r.phase]["min_max_ticks"], r.ticks);
        EXPECT_EQ(p[r.phase]["min_matchup_games"], r.matchup);
        EXPECT_EQ(p[r.phase]["min_variant_games"], r.variant);
        EXPECT_EQ(p[r.phase]["max_confidence_half_width_pp"], r.half);
        EXPECT_EQ(p[r.phase]["require_variant_balance"], r.variant_balance);
    }
    // The 80 games of a core pair, split over its two axes.
    EXPECT_EQ(p["core"]["min_map_matchup_games"], 40);
}

TEST_F(PremiumFactionGateTest, PhasesRiseWithTheEvidence) {
    // The shipped evidence: nothing but simulations.
    const Json shipped = Gate::evaluate(*_report, Json::object());
    EXPECT_EQ(shipped["phase"], "simulation_only");
    EXPECT_FALSE(shipped["practice_preview_enabled"].get<bool>());
    EXPECT_TRUE(shipped["checks"]["deterministic"].get<bool>());
    EXPECT_FALSE(shipped["checks"]["practice_balance"].get<bool>());  // 32 matches of 30 ticks

    const Json all = Gate::evaluate_for_qa(*_report, full_evidence(*_core), lenient_policy());
    EXPECT_EQ(all["phase"], "ranked_eligible") << all.dump();
    EXPECT_TRUE(all["checks"]["core_balance_record_backed"].get<bool>());

    Json no_switch = full_evidence(*_core);
    // An absent kill switch is not the same as one that is off: without a stated false the
    // candidate stops before ranked.
    no_switch.erase("ranked_kill_switch");
    EXPECT_EQ(Gate::evaluate_for_qa(*_report, no_switch, lenient_policy())["phase"], "store_eligible");
    Json short_practice = full_evidence(*_core);
    // One match below the limit. The evidence for the later phases is still complete, yet none of
    // it counts once practice falls short.
    short_practice["practice_matches"] = 499;
    EXPECT_EQ(Gate::evaluate_for_qa(*_report, short_practice, lenient_policy())["phase"], "practice_preview");
    Json missing_phase = lenient_policy();
    // A phase without bounds cannot be passed, so the climb ends one step earlier.
    missing_phase.erase("store");
    EXPECT_EQ(Gate::evaluate_for_qa(*_report, full_evidence(*_core), missing_phase)["phase"], "unranked_trial");
}

TEST_F(PremiumFactionGateTest, ForgedAndMalformedReportsStayInSimulation) {
    Json forged = *_report;
    // Turning round one winner breaks the match between the records and their digest. Evidence and
    // policy would otherwise allow ranked, so the integrity check alone holds the result back.
    forged["records"][0]["candidate_won"] = !forged["records"][0]["candidate_won"].get<bool>();
    const Json result = Gate::evaluate_for_qa(forged, full_evidence(*_core), lenient_policy());
    EXPECT_EQ(result["phase"], "simulation_only");
    EXPECT_FALSE(result["checks"]["record_integrity"].get<bool>());
    EXPECT_FALSE(result["report_errors"].empty());

    Json twice = *_report;
    // The number of rows stays right, but one opponent now appears twice and another not at all.
    // Counting rows would miss that.
    twice["matchups"][1] = twice["matchups"][0];
    EXPECT_FALSE(Gate::_phase_balance(twice, lenient_phase()));
    EXPECT_TRUE(Gate::_phase_balance(*_report, lenient_phase()));

    // The per-variant test is on unless the policy turns it off by name.
    Json variant_bar = lenient_phase();
    // No batch here comes near a million games per variant, so the result shows directly whether
    // the per-variant test ran.
    variant_bar["min_variant_games"] = 1000000;
    variant_bar.erase("require_variant_balance");
    EXPECT_FALSE(Gate::_phase_balance(*_report, variant_bar));
    variant_bar["require_variant_balance"] = false;
    EXPECT_TRUE(Gate::_phase_balance(*_report, variant_bar));

    Json forged_core = *_core;
    // The pair reports still hold 48 matches. The total is worked out again from them, so the
    // raised number is named as a mismatch.
    forged_core["total_matches"] = 1000;
    const Json core_result = Gate::evaluate_for_qa(*_report, full_evidence(forged_core), lenient_policy());
    // The candidate's own report is in order here: a core report that fails validation is enough
    // to keep the phase down.
    EXPECT_EQ(core_result["phase"], "simulation_only");
    EXPECT_EQ(core_result["core_report_errors"][0], "core_summary_mismatch:total_matches");
}

TEST(PremiumFactionGate, DeterminismIsWhatTheReplaysShowedWhateverTheSeedCount) {
    // One seed per variant: the seed parity check fails, every replay matches.
    const Json odd = FactionBalanceEvaluator::run_candidate_batch("devil", 1, 30, true, 0, {"human"});
    ASSERT_TRUE(odd["determinism_complete"].get<bool>());
    const Json result = Gate::evaluate_for_qa(odd, Json::object(), lenient_policy());
    // Integrity and determinism are separate checks: an incomplete set of matches can still have
    // been replayed without a difference.
    EXPECT_FALSE(result["checks"]["record_integrity"].get<bool>());
    EXPECT_TRUE(result["checks"]["deterministic"].get<bool>());
    EXPECT_FALSE(result["checks"]["practice_balance"].get<bool>());  // integrity still gates the phases
    EXPECT_EQ(result["phase"], "simulation_only");

    // The same batch without replays: nothing has differed, but nothing was compared either, so
    // determinism must be false.
    Json unverified = FactionBalanceEvaluator::run_candidate_batch("devil", 1, 30, false, 0, {"human"});
    EXPECT_FALSE(Gate::evaluate_for_qa(unverified, Json::object(), lenient_policy())["checks"]["deterministic"].get<bool>());
}

}  // namespace
}  // namespace qv
