/*
 * Table-driven checks of wilson_interval, which turns wins and games into a percentage range, and
 * of bucket_meets_policy, which judges such counts against optional bounds in a JSON policy. Valid
 * counts come first, then inputs that give no usable interval, then the policy rules row by row.
 * The second test ties the two functions together: counts or a z that make the interval invalid
 * must also fail the policy.
 */
#include "meta/balance/balance_confidence.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv {
namespace {

// The expected values have three decimals but the tolerance is 1e-9, so the interval fields must
// come back rounded, each on its own: for 0 of 10 the half-width 13.8766 gives 13.877, while its
// double gives 27.753, not 27.754.
TEST(BalanceConfidence, WilsonIntervalsOfKnownCounts) {
    const struct {
        std::int64_t wins, games;
        double lower, upper, center, half;
    } cases[] = {
        {5, 10, 23.659, 76.341, 50.0, 26.341},
        {0, 10, 0.0, 27.753, 13.877, 13.877},
        {10, 10, 72.247, 100.0, 86.123, 13.877},
        {50, 100, 40.383, 59.617, 50.0, 9.617},
        {200, 400, 45.123, 54.877, 50.0, 4.877},
    };
    for (const auto& c : cases) {
        const Json w = BalanceConfidence::wilson_interval(c.wins, c.games);
        SCOPED_TRACE(w.dump());
        EXPECT_TRUE(w["valid"].get<bool>());
        EXPECT_NEAR(w["lower_pct"].get<double>(), c.lower, 1e-9);
        EXPECT_NEAR(w["upper_pct"].get<double>(), c.upper, 1e-9);
        EXPECT_NEAR(w["center_pct"].get<double>(), c.center, 1e-9);
        EXPECT_NEAR(w["half_width_pp"].get<double>(), c.half, 1e-9);
        EXPECT_NEAR(w["observed_pct"].get<double>(), 100.0 * c.wins / c.games, 1e-9);
    }
}

TEST(BalanceConfidence, InvalidInputsSpanEverythingAndFailEveryPolicy) {
    // The rows cover no games, wins below zero or above games, and a z that is zero, negative or
    // NaN.
    const struct { std::int64_t wins, games; double z; } cases[] = {
        {0, 0, BalanceConfidence::Z_95}, {-1, 10, BalanceConfidence::Z_95}, {11, 10, BalanceConfidence::Z_95},
        {5, 10, 0.0}, {5, 10, -1.0}, {5, 10, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const auto& c : cases) {
        const Json w = BalanceConfidence::wilson_interval(c.wins, c.games, c.z);
        SCOPED_TRACE(w.dump());
        EXPECT_FALSE(w["valid"].get<bool>());
        EXPECT_FALSE(w.contains("observed_pct"));
        EXPECT_EQ(w["lower_pct"], 0.0);
        EXPECT_EQ(w["upper_pct"], 100.0);
        EXPECT_EQ(w["center_pct"], 50.0);
        EXPECT_EQ(w["half_width_pp"], 50.0);
        EXPECT_EQ(w["wins"], c.wins);
        EXPECT_EQ(w["games"], c.games);
        if (std::isfinite(c.z)) {  // a policy cannot carry a NaN: its text form has none
            // This policy sets no bound, so the refusal comes from the counts or the z alone.
            EXPECT_FALSE(BalanceConfidence::bucket_meets_policy(c.wins, c.games, {{"confidence_z", c.z}}));
        }
    }
}

TEST(BalanceConfidence, BucketPolicySteps) {
    const Json band = {{"min_win_rate_pct", 40.0}, {"max_win_rate_pct", 60.0}};
    // -1 of 10 is a rate of -10, above the -50 minimum, so the bound alone would let it through. 5
    // of 10 has its rate inside 40 to 60, but its interval, 23.659 to 76.341, reaches outside; 50
    // of 100 narrows that to 40.383 to 59.617 and passes.
    const struct {
        std::int64_t wins, games;
        Json policy;
        bool pass;
    } cases[] = {
        {0, 0, Json::object(), false},                                      // one game is always needed
        {-1, 10, {{"min_win_rate_pct", -50.0}}, false},                     // invalid interval
        {24, 48, {{"max_confidence_half_width_pp", 16.0}}, true},           // half-width 13.611
        {12, 24, {{"max_confidence_half_width_pp", 16.0}}, false},          // half-width 18.573
        {4, 10, band, true},                                                // a rate on the bound passes
        {3, 10, band, false},
        {5, 10, {{"require_fair_center_in_interval", true}}, true},         // half wins: centre at 50
        {0, 10, {{"require_fair_center_in_interval", true}}, false},
        {50, 100, {{"min_win_rate_pct", 40.0}, {"max_win_rate_pct", 60.0}, {"require_interval_inside_bounds", true}}, true},
        {5, 10, {{"min_win_rate_pct", 40.0}, {"max_win_rate_pct", 60.0}, {"require_interval_inside_bounds", true}}, false},
        {5, 10, {{"min_games", 11}}, false},
        {5, 10, {{"max_confidence_half_width_pp", "wide"}}, false},        // a malformed bound holds nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BalanceConfidence::bucket_meets_policy(c.wins, c.games, c.policy), c.pass)
            << c.wins << "/" << c.games << " " << c.policy.dump();
    }
}

}  // namespace
}  // namespace qv
