/*
 * Compares the interval map of PlotReachAxis with a plain loop over the same bounds. A table is a
 * pair of lists, low and high, where index i names one plot and bit i of the answer. Two tests
 * build an axis from such tables and ask meeting(a, b) for many ranges, expecting the mask that
 * brute_meeting gives. The last test covers build itself: which tables it refuses, and that a
 * refusal shows in usable() as well.
 */
#include "sim/plot_reach_axis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/sim_rng.hpp"

namespace qv {
namespace {

// Gives the reference answer from the closed overlap test alone, without asking whether a <= b or
// low <= high. Such inverted input still has a defined answer that the axis must share: for the
// interval 5000..2000, the range 1000..6000 sets the bit (6000 >= 5000 and 1000 <= 2000), while
// 3000..3000 does not.
std::uint64_t brute_meeting(const std::vector<std::int64_t>& low, const std::vector<std::int64_t>& high,
                            std::int64_t a, std::int64_t b) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < low.size(); ++i) {
        if (b >= low[i] && a <= high[i]) {
            // The one is 64 bits wide before the shift, so plots past the 31st keep their own bit;
            // i must stay below 64.
            mask |= std::uint64_t{1} << i;
        }
    }
    return mask;
}

// Values on, beside and between every bound, and the extremes of the type.
std::vector<std::int64_t> probe_values(const std::vector<std::int64_t>& low, const std::vector<std::int64_t>& high) {
    std::vector<std::int64_t> values{INT64_MIN, INT64_MIN + 1, -1, 0, 1, INT64_MAX - 1, INT64_MAX};
    for (const auto* bounds : {&low, &high}) {
        for (const std::int64_t t : *bounds) {
            // The offsets straddle a cell of 1000 on both sides of a bound. The sum is plain
            // signed arithmetic, so a table's bounds must lie at least 1001 inside the ends of the
            // type.
            for (const std::int64_t d : {-1001, -1000, -999, -1, 0, 1, 999, 1000, 1001}) {
                values.push_back(t + d);
            }
        }
    }
    return values;
}

TEST(PlotReachAxis, MeetingAgreesWithThePlainTestOnEveryTable) {
    struct Table {
        const char* name;
        std::vector<std::int64_t> low;
        std::vector<std::int64_t> high;
    };
    std::vector<Table> tables{
        {"tile aligned", {-10000, 14000, 46000, 46000}, {10000, 34000, 66000, 66000}},
        {"off the cell lines", {-10001, 14999, 15001, 46500}, {9999, 35001, 35999, 66500}},
        {"one plot", {7}, {7}},
        {"negative", {-90000, -70500, -3}, {-70000, -50500, 2}},
        {"negative, tile aligned", {-90000, -71000, -3000}, {-70000, -50000, 2000}},
        {"aligned, empty and point intervals", {5000, 3000, 8000}, {2000, 3000, 8000}},
        // Each bound list alone is narrow; together they span more than the type's half.
        {"aligned, the bounds a type's width apart", {-4000000000000000000}, {4000000000000000000}},
    };
    // A table of 63 plots at random places, on and off the cell lines.
    SimRng rng(2024);
    Table random{"random", {}, {}};
    // 63 plots is the largest table used here, as 64 are refused below. Rounds 0, 3, 6 and so on
    // may shift the centre off the cell lines, so aligned and unaligned bounds share one table.
    for (int i = 0; i < 63; ++i) {
        const std::int64_t centre = (rng.roll(221) - 20) * 1000 +
                                    (i % 3 == 0 ? rng.roll(1000) : 0);
        random.low.push_back(centre - 10000);
        random.high.push_back(centre + 10000);
    }
    tables.push_back(random);

    for (const Table& table : tables) {
        PlotReachAxis axis;
        ASSERT_TRUE(axis.build(table.low, table.high)) << table.name;
        const std::vector<std::int64_t> values = probe_values(table.low, table.high);
        // Takes every ordered pair, so ranges with a > b are asked too. The random table has 7 + 2
        // * 63 * 9 = 1141 values, about 1.3 million pairs.
        for (const std::int64_t a : values) {
            for (const std::int64_t b : values) {
                ASSERT_EQ(axis.meeting(a, b), brute_meeting(table.low, table.high, a, b))
                    << table.name << ": " << a << ".." << b;
            }
        }
    }
}

// Short ranges (a step's box) at every offset within a cell, on and across
// the cell lines, against tables whose bounds are all on the lines (the one
// read answers inside a cell) and tables that are not.
TEST(PlotReachAxis, ShortRangesAgreeWithThePlainTest) {
    struct Table {
        const char* name;
        std::vector<std::int64_t> low;
        std::vector<std::int64_t> high;
    };
    const std::vector<Table> tables{
        {"tile aligned", {-10000, 14000, 46000, 46000}, {10000, 34000, 66000, 66000}},
        {"aligned, overlapping and nested", {0, 5000, 2000, -3000}, {20000, 9000, 4000, 1000}},
        {"aligned point and empty intervals", {3000, 8000, 1000}, {3000, 6000, 12000}},
        {"aligned, the ends far apart", {-4000000, 4000000}, {-3980000, 4020000}},
        {"one bound off the lines", {0, 5000, 2001}, {20000, 9000, 4000}},
    };
    SimRng rng(77);
    for (const Table& table : tables) {
        PlotReachAxis axis;
        ASSERT_TRUE(axis.build(table.low, table.high)) << table.name;
        // The lowest low and the highest high, taken over the whole table because its plots are in
        // no order: the nested table gives -3000 and 20000.
        std::int64_t first = table.low.front();
        std::int64_t last = table.high.front();
        for (std::size_t i = 0; i < table.low.size(); ++i) {
            first = std::min(first, table.low[i]);
            last = std::max(last, table.high[i]);
        }
        for (const std::int64_t corner : {first, last}) {
            // The uneven stride moves the start to changing offsets within a cell, where a fixed
            // one could keep hitting the same few.
            for (std::int64_t a = corner - 3000; a <= corner + 3000; a += 1 + rng.roll(7)) {
                for (const std::int64_t width : {0, 1, 2, 37, 499, 998, 999, 1000, 1001, 1999}) {
                    ASSERT_EQ(axis.meeting(a, a + width), brute_meeting(table.low, table.high, a, a + width))
                        << table.name << ": " << a << ".." << a + width;
                    // With the ends swapped, a bit is set just where the interval covers both of
                    // them.
                    ASSERT_EQ(axis.meeting(a + width, a), brute_meeting(table.low, table.high, a + width, a))
                        << table.name << ": " << a + width << ".." << a;
                }
            }
        }
        // Random starts also reach the middle of the table, which the sweep around the two outer
        // corners leaves out.
        for (int i = 0; i < 20000; ++i) {
            const std::int64_t a = first - 2000 + rng.roll(last - first + 4000);
            const std::int64_t b = a + rng.roll(1500);
            ASSERT_EQ(axis.meeting(a, b), brute_meeting(table.low, table.high, a, b)) << table.name << ": " << a << ".." << b;
        }
    }
}

TEST(PlotReachAxis, TablesItCannotHoldAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> low;
        std::vector<std::int64_t> high;
    };
    const std::vector<Case> cases{
        {"no plot", {}, {}},
        {"more plots than a mask names", std::vector<std::int64_t>(64, 0), std::vector<std::int64_t>(64, 1)},
        {"a spread wider than any map", {0, INT64_MAX / 2}, {1, INT64_MAX / 2 + 1}},
        {"the extremes", {INT64_MIN, 0}, {0, INT64_MAX}},
        {"at the lowest values", {INT64_MIN, INT64_MIN + 5}, {INT64_MIN + 10, INT64_MIN + 15}},
        {"at the highest values", {INT64_MAX - 15, INT64_MAX - 10}, {INT64_MAX - 5, INT64_MAX}},
    };
    for (const Case& c : cases) {
        // A new axis for each case, so that usable() cannot reflect an earlier build.
        PlotReachAxis axis;
        EXPECT_FALSE(axis.build(c.low, c.high)) << c.name;
        EXPECT_FALSE(axis.usable()) << c.name;
    }
    // A refused table after a usable one leaves the axis unusable.
    PlotReachAxis axis;
    // The first build must succeed, or the check after it would say nothing about old contents
    // being given up.
    ASSERT_TRUE(axis.build({0}, {10}));
    EXPECT_FALSE(axis.build({}, {}));
    EXPECT_FALSE(axis.usable());
}

}  // namespace
}  // namespace qv
