/*
 * Tests the report that joins the six core pair batches, its validation and its policy check. One
 * default batch is played once and shared, because playing and replaying it is the costly part;
 * most tests copy it, or rebuild a report from its pair reports, and then damage one thing.
 * Validation is expected to name each damage by an error id, while meets_policy answers only yes
 * or no. The shared report must stay unchanged, or the result of one test would depend on another.
 */
#include "meta/balance/core_faction_balance_evaluator.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "meta/balance/faction_balance_evaluator.hpp"

namespace qv {
namespace {

using Core = CoreFactionBalanceEvaluator;

// Looks for the whole id, including any suffix such as ":human_vs_dwarf"; a prefix alone does not
// match.
bool has_error(const Json& validation, const std::string& id) {
    const Json& errors = validation["errors"];
    return std::find(errors.begin(), errors.end(), Json(id)) != errors.end();
}

// Holds the shared batch behind a static pointer, since a new fixture object is made for each test
// while the suite set-up runs once. Tests get a const reference and must copy the report before
// they edit it.
class CoreFactionBalance : public ::testing::Test {
protected:
    // One default core batch for the whole suite: 48 duels of 600 ticks, each replayed.
    static void SetUpTestSuite() { _report = new Json(Core::run_batch()); }
    static void TearDownTestSuite() {
        delete _report;
        _report = nullptr;
    }
    static const Json& report() { return *_report; }
    static Json* _report;
};
Json* CoreFactionBalance::_report = nullptr;

// Just the three keys a policy must have, set at what the default batch reaches; a spawn delta of
// 100 points lets every result through.
const Json LENIENT = {{"matches", 48}, {"min_max_ticks", 600}, {"max_spawn_delta_pp", 100.0}};

TEST_F(CoreFactionBalance, DefaultBatchCoversEveryBucketTwice) {
    EXPECT_EQ(report()["total_matches"], 48);
    EXPECT_EQ(report()["determinism_replays"], 48);
    for (const char* flag : {"coverage_complete", "seed_parity_balanced", "axis_seed_pairs_complete",
                             "determinism_complete"}) {
        EXPECT_TRUE(report()[flag].get<bool>()) << flag;
    }
    // Six pairs, two axes and two seats make 24 buckets; 48 matches fill each of them twice, once
    // per seed.
    EXPECT_EQ(report()["minimum_bucket_games"], 2);
    EXPECT_EQ(report()["matchups"].size(), 6u);
    EXPECT_EQ(report()["map_matchups"].size(), 12u);
    EXPECT_EQ(report()["matchups"][0]["pair_id"], "human_vs_dwarf");
    const Json validation = Core::validate_report(report());
    EXPECT_TRUE(validation["valid"].get<bool>()) << validation.dump();
    EXPECT_EQ(validation["record_count"], 48);
    // Its whole numbers read back as reals: every comparison is over canonical text.
    const Json reread = Json::parse(FactionBalanceEvaluator::canonical_json(report()));
    EXPECT_TRUE(Core::validate_report(reread)["valid"].get<bool>());
}

TEST_F(CoreFactionBalance, PolicyNeedsItsThreeKeysAndTheLimit) {
    EXPECT_TRUE(Core::meets_policy(report(), LENIENT));
    Json longer = LENIENT;
    // One tick more than was played. LENIENT itself asks for 600 and passes, so the limit is
    // inclusive.
    longer["min_max_ticks"] = 601;
    EXPECT_FALSE(Core::meets_policy(report(), longer));
    Json no_matches = LENIENT;
    no_matches.erase("matches");
    EXPECT_FALSE(Core::meets_policy(report(), no_matches));
    Json hard = LENIENT;
    hard["max_hard_resolution_pct"] = 50.0;  // every 600-tick duel ends by the time-limit rule
    EXPECT_FALSE(Core::meets_policy(report(), hard));
    const Json single = Core::run_batch(1, 600, true, 0);
    EXPECT_FALSE(single["seed_parity_balanced"].get<bool>());
    Json single_policy = LENIENT;
    // One seed per bucket gives 24 matches. The policy is lowered to that number, so the refusal
    // does not come from the match count.
    single_policy["matches"] = 24;
    EXPECT_FALSE(Core::meets_policy(single, single_policy));
}

TEST_F(CoreFactionBalance, MissingDuplicateAndReversedPairs) {
    const Json& pairs = report()["pair_reports"];
    // Leaves out index 0, the human against dwarf pair. Its summary rows must stay with zero
    // games, and the total falls by the 8 matches of one pair to 40.
    Json five = Json::array();
    for (std::size_t i = 1; i < pairs.size(); ++i) five.push_back(pairs[i]);
    const Json lacking = Core::build_report(five, 600);
    EXPECT_TRUE(has_error(Core::validate_report(lacking), "core_pair_coverage_incomplete"));
    EXPECT_EQ(lacking["matchups"][0]["games"], 0);
    EXPECT_EQ(lacking["map_matchups"][0]["games"], 0);
    EXPECT_EQ(lacking["total_matches"], 40);

    Json twice = pairs;
    twice.push_back(pairs[0]);
    const Json doubled = Core::build_report(twice, 600);
    // The second copy is not counted, so the total stays at 48; the duplicate shows up as an error
    // in the validation instead.
    EXPECT_EQ(doubled["total_matches"], 48);
    EXPECT_TRUE(has_error(Core::validate_report(doubled), "core_pair_duplicate:human_vs_dwarf"));

    // The missing pair comes back with the sides exchanged. It must be reported as unexpected, not
    // as incomplete coverage.
    const Json reversed_pair =
        FactionBalanceEvaluator::run_candidate_batch("dwarf", 2, 1, false, 0, {std::string("human")});
    Json reversed = five;
    reversed.push_back(reversed_pair);
    const Json validation = Core::validate_report(Core::build_report(reversed, 1));
    EXPECT_TRUE(has_error(validation, "core_pair_unexpected:dwarf_vs_human"));
    EXPECT_FALSE(has_error(validation, "core_pair_coverage_incomplete"));

    Json no_max = report();
    // A summary field that is absent counts as a mismatch, just like a wrong value.
    no_max.erase("max_hard_resolution_pct");
    EXPECT_TRUE(has_error(Core::validate_report(no_max), "core_summary_mismatch:max_hard_resolution_pct"));
    Json no_pairs = report();
    no_pairs.erase("pair_reports");
    EXPECT_EQ(Core::validate_report(no_pairs)["errors"].back(), "core_pair_reports_missing");
}

}  // namespace
}  // namespace qv
