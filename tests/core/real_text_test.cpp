/*
 * Checks a real's power of ten and its text with a requested number of places, each through a
 * table of exact expected results.
 */
#include "core/real_text.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qv {
namespace {

TEST(RealText, DecimalExponentIsExactAtDecadeEdges) {
    // The double just below 100 must give 1, though its base-ten logarithm rounds to 2.0 in double
    // arithmetic.
    const struct { double x; int e; } cases[] = {
        {99.99999999999999, 1}, {100.0, 2}, {0.1, -1}, {0.09999999999999999, -2}, {1e-5, -5},
        {0.0001, -4}, {1.5e20, 20}, {-250.0, 2}, {1.0, 0}, {9.999999999999998, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RealText::decimal_exponent(c.x), c.e) << c.x;
    }
}

TEST(RealText, FixedPlacesByMagnitude) {
    // Trailing zeros go, negative zero loses its sign and infinity becomes null.
    const struct { double x; int places; const char* text; } cases[] = {
        {33.333, 14, "33.333"}, {12.5, 14, "12.5"}, {-0.5, 14, "-0.5"}, {50.0, 14, "50"},
        {0.1, 17, "0.100000000000000006"}, {1.5, 17, "1.5"}, {0.0, 14, "0"}, {-0.0, 17, "0"},
        {1e20, 14, "100000000000000000000"}, {std::numeric_limits<double>::infinity(), 14, "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RealText::fixed_by_magnitude(c.x, c.places), c.text) << c.x;
    }
}

}  // namespace
}  // namespace qv
