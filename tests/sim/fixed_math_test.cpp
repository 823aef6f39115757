/*
 * Checks the integer arithmetic and the random generator of the simulation against exact expected
 * values, with the weight on inputs where a plain 64-bit expression would overflow or a rounded
 * root would be off by one. Division, roots, 128-bit products and axis distances are tried from
 * tables of edge cases, and the root also over bands and generated values. The generator's
 * seeding, first outputs and step counts are pinned as literals, since a change in any of them
 * would change the random draws that follow.
 */
#include "sim/fixed_math.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "sim/sim_rng.hpp"

namespace qv {
namespace {

// Quotients round toward zero, so -7 / 2 gives -3. Two cases have no ordinary answer: a zero
// divisor gives 0, and INT64_MIN / -1, whose true result 2^63 does not fit, gives INT64_MIN back.
TEST(FixedMath, TruncatingDivision) {
    struct Case { std::int64_t n, d, q; };
    for (const Case& c : std::vector<Case>{{-7, 2, -3}, {7, -2, -3}, {-7, -2, 3}, {7, 2, 3}, {5, 0, 0}, {0, 0, 0},
                                          {INT64_MIN, -1, INT64_MIN}, {INT64_MAX, -1, -INT64_MAX}}) {
        EXPECT_EQ(FixedMath::div_toward_zero(c.n, c.d), c.q) << c.n << "/" << c.d;
    }
}

// Quotients round down, so -7 / 2 gives -4 here. With a step of 2000, -1 falls in cell -1 and 1999
// in cell 0, so the cells on both sides of zero have equal width. A zero or negative divisor gives
// 0.
TEST(FixedMath, FlooredDivision) {
    struct Case { std::int64_t n, d, q; };
    for (const Case& c : std::vector<Case>{{-7, 2, -4}, {7, 2, 3}, {-8, 2, -4}, {0, 5, 0}, {-1, 2000, -1},
                                          {-2000, 2000, -1}, {-2001, 2000, -2}, {1999, 2000, 0}, {5, 0, 0},
                                          {5, -2, 0}, {INT64_MIN, 1, INT64_MIN}, {INT64_MIN, 2, INT64_MIN / 2},
                                          {INT64_MAX, 1000, INT64_MAX / 1000}}) {
        EXPECT_EQ(FixedMath::floor_div(c.n, c.d), c.q) << c.n << "/" << c.d;
    }
}

TEST(FixedMath, IntegerRootIsExact) {
    struct Case { std::int64_t n, r; };
    // A negative input gives 0. The largest root is 3037000499, because the square of 3037000500
    // already exceeds INT64_MAX.
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {-9, 0}, {INT64_MAX, 3037000499},
                                          {3037000499LL * 3037000499LL, 3037000499},
                                          {3037000499LL * 3037000499LL - 1, 3037000498},
                                          {(1LL << 52) + 1, 1LL << 26}, {999999999999LL * 999999LL, 999999499}}) {
        EXPECT_EQ(FixedMath::isqrt(c.n), c.r) << c.n;
    }
    // Every r in a band around perfect squares: the floor, never one off;
    // small roots, and the roots on both sides of 2^26 where the plain
    // rounded root stops being enough on its own.
    for (const std::int64_t first : {std::int64_t{1}, std::int64_t{46340}, (std::int64_t{1} << 26) - 300,
                                     std::int64_t{94906200}}) {
        for (std::int64_t r = first; r < first + 600; ++r) {
            EXPECT_EQ(FixedMath::isqrt(r * r), r);
            EXPECT_EQ(FixedMath::isqrt(r * r - 1), r - 1);
            // r * r + 2 * r is the last value before (r + 1) squared. For r = 3 the three checks
            // read 9 -> 3, 8 -> 2 and 15 -> 3.
            EXPECT_EQ(FixedMath::isqrt(r * r + 2 * r), r);
        }
    }
    // Random values of every magnitude: the floor by its defining inequality.
    std::uint64_t mix = 0x243F6A8885A308D3ULL;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps by definition and the start value is fixed, so each run tries
        // the same numbers.
        mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
        // The first shift clears the sign bit, so n is never negative. The second, by 0 to 61,
        // leaves between 63 and 2 significant bits, which spreads the values over small and large
        // magnitudes.
        const std::int64_t n = static_cast<std::int64_t>((mix >> 1) >> (i % 62));
        const std::int64_t r = FixedMath::isqrt(n);
        ASSERT_LE(r * r, n) << n;
        // At r = 3037000499 the square of r + 1 would overflow, so the upper bound is checked just
        // below that root.
        if (r < 3037000499) {
            ASSERT_GT((r + 1) * (r + 1), n) << n;
        }
    }
    // The root steps from 2^26 - 1 to 2^26 inside this small range.
    for (std::int64_t n = (std::int64_t{1} << 52) - 3; n <= (std::int64_t{1} << 52) + 3; ++n) {
        const std::int64_t r = FixedMath::isqrt(n);
        EXPECT_TRUE(r * r <= n && (r + 1) * (r + 1) > n) << n;
    }
    EXPECT_EQ(FixedMath::dist_sq(0, 0, 3, 4), 25);
    EXPECT_EQ(FixedMath::dist(1, 1, 4, 5), 5);
}

TEST(FixedMath, WideProductsAndFlooredQuotientsAreExact) {
    // Expected words and quotients computed with arbitrary-precision integers.
    // The first rows are squared cross products of a point tens of thousands
    // of mu off a segment as long as the 96 x 68 tile arena's diagonal: they
    // leave the 64-bit range, and route blockers depend on their quotients.
    using W = FixedMath::Wide;
    // A Wide is written high word first, in two's complement: -1 has all bits set in both words.
    struct Product { std::int64_t a, b; W expected; };
    const Product products[] = {
        {-4400000000, -4400000000, {0x1, 0x0cac896d23900000}},
        {6528000000, 6528000000, {0x2, 0x4f662043e4000000}},
        {-3037000500, 3037000500, {0xffffffffffffffff, 0x7ffffffff7543d70}},
        {INT64_MAX, INT64_MAX, {0x3fffffffffffffff, 0x1}},
        {INT64_MIN, INT64_MIN, {0x4000000000000000, 0x0}},
        {INT64_MIN, INT64_MAX, {0xc000000000000000, 0x8000000000000000}},
        {0, -5, {0x0, 0x0}},
        {-1, 1, {0xffffffffffffffff, 0xffffffffffffffff}},
    };
    for (const Product& c : products) {
        EXPECT_EQ(FixedMath::mul_wide(c.a, c.b), c.expected) << c.a << " * " << c.b;
    }

    // The quotient is floored and clamped to INT64_MAX: 7 * 2^64 / 7 is 2^64, which does not fit.
    // A zero or negative divisor gives 0, and so does a negative numerator, so callers cannot tell
    // these cases from a true quotient of 0.
    struct Quotient { W n; std::int64_t d, q; };
    const Quotient quotients[] = {
        {{0x1, 0x0cac896d23900000}, 13840000000, 1398843930},
        {{0x2, 0x4f662043e4000000}, 13840000000, 3079102890},
        {FixedMath::mul_wide(8310000000, 8310000000), 16354000000, 4222581631},
        {{0x3fffffffffffffff, 0x1}, INT64_MAX, INT64_MAX},  // exactly representable
        {{0x5, 0x7}, 6, INT64_MAX},                         // quotient past 64 bits: clamped
        {{0x7, 0x0}, 7, INT64_MAX},
        {{0x0, 1600}, 100, 16},
        {{0x0, 1}, 13, 0},
        {{0x1, 0x0}, 0, 0},                                 // no denominator
        {{0x1, 0x0}, -3, 0},
        {{0xffffffffffffffff, 0xffffffffffffffff}, 1, 0},  // negative numerator
    };
    for (const Quotient& c : quotients) {
        EXPECT_EQ(FixedMath::div_wide_floor(c.n, c.d), c.q) << c.n.hi << ":" << c.n.lo << " / " << c.d;
    }

    // Signed order, across the word boundary and the sign.
    EXPECT_EQ(FixedMath::compare_wide(FixedMath::mul_wide(-4400000000, 4400000000), FixedMath::to_wide(INT64_MIN)), -1);
    EXPECT_EQ(FixedMath::compare_wide(FixedMath::mul_wide(4400000000, 4400000000), FixedMath::to_wide(INT64_MAX)), 1);
    // The high word has to be compared as signed; read as unsigned, the all-ones word of -1 would
    // rank above 0.
    EXPECT_EQ(FixedMath::compare_wide(FixedMath::to_wide(-1), FixedMath::to_wide(0)), -1);
    // The high words are equal here, so the difference of 1 in the low word must decide.
    EXPECT_EQ(FixedMath::compare_wide(FixedMath::mul_wide(6528000000, 6528000000),
                                      FixedMath::add_wide(FixedMath::mul_wide(6528000000, 6528000000),
                                                          FixedMath::to_wide(1))),
              -1);
    EXPECT_EQ(FixedMath::compare_wide(FixedMath::sub_wide(FixedMath::to_wide(5), FixedMath::to_wide(5)), W{}), 0);
}

TEST(FixedMath, AxisReachHoldsAtTheEndsOfTheRange) {
    constexpr std::int64_t LO = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t HI = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t a, b, limit;
        bool within;
    };
    // The limit is inclusive: 5 and 6 are not within 0, -3 and 4 are within 7. HI - LO does not
    // fit in 64 bits, so a plain subtraction would give wrong answers. From 0, LO lies 2^63 away,
    // one more than HI allows, while LO + 1 lies exactly HI away.
    const Case cases[] = {
        {5, 5, 0, true},       {5, 6, 0, false},   {-3, 4, 7, true}, {4, -3, 7, true}, {-3, 4, 6, false},
        {HI, LO, HI, false},   {LO, HI, HI, false}, {HI, 0, HI, true}, {0, LO, HI, false}, {LO + 1, 0, HI, true},
        {HI, HI - 8000, 8000, true}, {LO, LO + 8001, 8000, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FixedMath::within_on_axis(c.a, c.b, c.limit), c.within) << c.a << " " << c.b << " " << c.limit;
    }
}

TEST(SimRng, SeedingAndSequence) {
    EXPECT_EQ(SimRng(0).state, 2654435769);
    // 4294967296 is 2^32, so its low 32 bits are zero and it seeds like 0. Such seeds get a fixed
    // nonzero state, as 0 is not a valid one.
    EXPECT_EQ(SimRng(4294967296LL).state, 2654435769);
    EXPECT_EQ(SimRng(3 * 4294967296LL).state, 2654435769);
    // The low 32 bits of -1 are all set, which gives the largest valid state.
    EXPECT_EQ(SimRng(-1).state, 4294967295);
    EXPECT_EQ(SimRng().state, 1);
    SimRng rng;
    EXPECT_EQ(rng.next(), 270369);
    EXPECT_EQ(rng.next(), 67634689);
    EXPECT_EQ(rng.next(), 2647435461);
    SimRng one(7);
    const auto before = one.state;
    // One possible outcome still costs a step, so the number of draws does not depend on the
    // bound.
    EXPECT_EQ(one.roll(1), 0);
    EXPECT_NE(one.state, before);
    // chance always consumes one step, whatever the percent.
    SimRng a(99), b(99);
    EXPECT_FALSE(a.chance(0));
    EXPECT_TRUE(a.chance(100));
    b.next();
    b.next();
    // Two chance calls leave the same state as two next calls, so changing a percent to 0 or 100
    // does not shift later draws.
    EXPECT_EQ(a.state, b.state);
    EXPECT_FALSE(SimRng::is_valid_state(0));
    EXPECT_TRUE(SimRng::is_valid_state(4294967295));
    EXPECT_FALSE(SimRng::is_valid_state(4294967296));
}

}  // namespace
}  // namespace qv
