#pragma once
// Wilson score intervals of a win count, and the test of one bucket of games
// (a matchup, or a matchup on one map variant) against a win-rate policy.
// Stateless; bad input gives an interval marked invalid and a failed test.
#include <cstdint>

#include "core/json_text.hpp"

namespace qv {

class BalanceConfidence {
public:
    // Two-sided 95 % quantile of the standard normal distribution.
    static constexpr double Z_95 = 1.959963984540054;

    // A percentage rounded to a multiple of 0.001, halves upward.
    static double snap(double value);

    // {"valid", "games", "wins", "observed_pct", "lower_pct", "upper_pct",
    //  "center_pct", "half_width_pp"}; an invalid input has no "observed_pct"
    // and spans 0 to 100.
    static Json wilson_interval(std::int64_t wins, std::int64_t games, double z = Z_95);
    // Whether the bucket passes the policy; every bound is inclusive.
    static bool bucket_meets_policy(std::int64_t wins, std::int64_t games, const Json& policy);
};

}  // namespace qv
