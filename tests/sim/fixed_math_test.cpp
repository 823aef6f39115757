#include "sim/fixed_math.hpp"

#include <gtest/gtest.h>

#include "sim/sim_rng.hpp"

namespace qv {
namespace {

TEST(FixedMath, TruncatingDivision) {
    struct Case { std::int64_t n, d, q; };
    for (const Case& c : std::vector<Case>{{-7, 2, -3}, {7, -2, -3}, {-7, -2, 3}, {7, 2, 3}, {5, 0, 0}, {0, 0, 0},
                                          {INT64_MIN, -1, INT64_MIN}, {INT64_MAX, -1, -INT64_MAX}}) {
        EXPECT_EQ(FixedMath::div_toward_zero(c.n, c.d), c.q) << c.n << "/" << c.d;
    }
}

TEST(FixedMath, IntegerRootIsExact) {
    struct Case { std::int64_t n, r; };
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {-9, 0}, {INT64_MAX, 3037000499},
                                          {3037000499LL * 3037000499LL, 3037000499},
                                          {3037000499LL * 3037000499LL - 1, 3037000498},
                                          {(1LL << 52) + 1, 1LL << 26}, {999999999999LL * 999999LL, 999999499}}) {
        EXPECT_EQ(FixedMath::isqrt(c.n), c.r) << c.n;
    }
    // Every r in a band around perfect squares: the floor, never one off.
    for (std::int64_t r = 94906200; r < 94906300; ++r) {
        EXPECT_EQ(FixedMath::isqrt(r * r), r);
        EXPECT_EQ(FixedMath::isqrt(r * r - 1), r - 1);
    }
    EXPECT_EQ(FixedMath::dist_sq(0, 0, 3, 4), 25);
    EXPECT_EQ(FixedMath::dist(1, 1, 4, 5), 5);
}

TEST(SimRng, SeedingAndSequence) {
    EXPECT_EQ(SimRng(0).state, 2654435769);
    EXPECT_EQ(SimRng(4294967296LL).state, 2654435769);
    EXPECT_EQ(SimRng(3 * 4294967296LL).state, 2654435769);
    EXPECT_EQ(SimRng(-1).state, 4294967295);
    EXPECT_EQ(SimRng().state, 1);
    SimRng rng;
    EXPECT_EQ(rng.next(), 270369);
    EXPECT_EQ(rng.next(), 67634689);
    EXPECT_EQ(rng.next(), 2647435461);
    SimRng one(7);
    const auto before = one.state;
    EXPECT_EQ(one.roll(1), 0);
    EXPECT_NE(one.state, before);
    // chance always consumes one step, whatever the percent.
    SimRng a(99), b(99);
    EXPECT_FALSE(a.chance(0));
    EXPECT_TRUE(a.chance(100));
    b.next();
    b.next();
    EXPECT_EQ(a.state, b.state);
    EXPECT_FALSE(SimRng::is_valid_state(0));
    EXPECT_TRUE(SimRng::is_valid_state(4294967295));
    EXPECT_FALSE(SimRng::is_valid_state(4294967296));
}

}  // namespace
}  // namespace qv
