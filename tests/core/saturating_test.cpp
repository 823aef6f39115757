/*
 * Runs add and mul over every ordered pair of edge values, comparing each result with a wider
 * reference.
 */
#include "core/saturating.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace qv {
namespace {

// Checked against 128-bit arithmetic clamped into the 64-bit range.
TEST(Saturating, SumsAndProductsStopAtTheEndsOfTheRange) {
    __extension__ typedef __int128 Wide;
    const auto clamp = [](Wide v) {
        const Wide limited = v > Saturating::MAX ? Wide{Saturating::MAX} : v < Saturating::MIN ? Wide{Saturating::MIN} : v;
        return static_cast<std::int64_t>(limited);
    };
    // 3037000499 is the largest integer whose square fits in 64 signed bits; squaring 3037000500
    // gives 9223372037000250000, just past MAX.
    const std::int64_t values[] = {Saturating::MIN, Saturating::MIN + 1, -3037000500, -7, -1, 0, 1, 2, 3037000499,
                                   3037000500, Saturating::MAX - 1, Saturating::MAX};
    for (const std::int64_t a : values) {
        for (const std::int64_t b : values) {
            // Widening one operand first makes the sum 128-bit, so the reference itself cannot
            // overflow.
            EXPECT_EQ(Saturating::add(a, b), clamp(static_cast<Wide>(a) + b)) << a << " + " << b;
            EXPECT_EQ(Saturating::mul(a, b), clamp(static_cast<Wide>(a) * b)) << a << " * " << b;
        }
    }
    static_assert(Saturating::add(Saturating::MAX, 1) == Saturating::MAX);
}

}  // namespace
}  // namespace qv
