/*
 * Checks rounding to whole numbers and to decimal places, including input no 64-bit integer can
 * hold.
 */
#include "core/rounding.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qv {
namespace {

TEST(Rounding, HalvesGoAwayFromZero) {
    const struct { double in; std::int64_t out; } cases[] = {
        {10.5, 11}, {-9.5, -10}, {2.4999, 2}, {-2.5, -3}, {0.0, 0}, {1e300, std::numeric_limits<std::int64_t>::max()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rounding::to_int(c.in), c.out) << c.in;
    }
    EXPECT_DOUBLE_EQ(Rounding::to_places(31.99, 1), 32.0);
    // Scaled by ten this is -2.5, a half, which goes to -3.
    EXPECT_DOUBLE_EQ(Rounding::to_places(-0.25, 1), -0.3);
}

}  // namespace
}  // namespace qv
