#include "sim/unit_group_runs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "sim/unit_spatial_grid.hpp"

namespace qv {
namespace {

struct Unit {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t group = 0;
    bool grouped = true;
};

using Visited = std::vector<std::tuple<std::uint32_t, std::int64_t, std::int64_t>>;

// Uniform integer in [lo, hi] from the raw engine output.
std::int64_t draw(std::mt19937_64& gen, std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(gen() % static_cast<std::uint64_t>(hi - lo + 1));
}

// The definition: the grid's query, less the group left out and the groupless.
Visited reference(const UnitSpatialGrid& grid, const std::vector<Unit>& units, std::int64_t x, std::int64_t y,
                  std::int64_t r, std::int64_t left_out) {
    Visited out;
    for (const std::uint32_t index : grid.query(x, y, r)) {
        const Unit& unit = units[index];
        if (unit.grouped && unit.group != left_out) out.emplace_back(index, unit.x, unit.y);
    }
    return out;
}

UnitGroupRuns tag(const UnitSpatialGrid& grid, const std::vector<Unit>& units) {
    UnitGroupRuns runs;
    const bool built = runs.build(grid, [&units](std::uint32_t index, UnitGroupRuns::Entry& entry) {
        entry.x = units[index].x;
        entry.y = units[index].y;
        entry.group = units[index].group;
        entry.grouped = units[index].grouped;
        return true;
    });
    EXPECT_TRUE(built);
    return runs;
}

// Clumps of one side (each unit's friends around it, as at a garage), mixed
// battles, groupless units, both storage forms of the grid: the walk gives
// the grid's candidates in the grid's order with one side left out.
TEST(UnitGroupRunsTest, WalksTheGridsCandidatesLessOneGroupInOrder) {
    struct Case {
        std::uint64_t seed;
        std::size_t count;
        std::int64_t spread;  // of the clump centres
        std::int64_t clump;   // half side of a clump
        std::int64_t groups;
        bool outliers;  // two far units that rule out a dense box
    };
    const Case cases[] = {
        {1, 600, 72000, 3000, 12, false},  // clumps at garages
        {2, 300, 20000, 20000, 3, false},  // one mixed battle
        {3, 200, 4000000, 2000, 2, false}, // too spread for a dense box
        {4, 150, 24000, 1000, 4, true},    // crowded cells, stored sparse
        {5, 1, 0, 0, 1, false},            // a single unit
    };
    const std::int64_t radii[] = {0, 7999, 8000, 8001, 16000, 1000000};
    for (const Case& c : cases) {
        std::mt19937_64 gen(c.seed);
        std::vector<Unit> units(c.count);
        std::int64_t cx = 0;
        std::int64_t cy = 0;
        std::int64_t group = 0;
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (i % 25 == 0) {  // a new clump of one group
                cx = draw(gen, 0, c.spread);
                cy = draw(gen, 0, c.spread);
                group = draw(gen, 0, c.groups - 1);
            }
            Unit& unit = units[i];
            unit.x = cx + draw(gen, -c.clump, c.clump);
            unit.y = cy + draw(gen, -c.clump, c.clump);
            // Now and then a stranger in the clump, or a unit of no owner.
            unit.group = draw(gen, 0, 9) == 0 ? draw(gen, 0, c.groups - 1) : group;
            unit.grouped = draw(gen, 0, 30) != 0;
        }
        if (c.outliers) {
            units[3].x = -700000000;
            units[7].y = 800000000;
        }
        UnitSpatialGrid grid;
        for (std::size_t i = 0; i < units.size(); ++i) {
            grid.add(static_cast<std::uint32_t>(i), units[i].x, units[i].y);
        }
        grid.finish();
        const UnitGroupRuns runs = tag(grid, units);
        ASSERT_TRUE(runs.ready());
        for (int q = 0; q < 40; ++q) {
            const std::int64_t qx = draw(gen, -9000, c.spread + 9000);
            const std::int64_t qy = draw(gen, -9000, c.spread + 9000);
            const std::int64_t left_out = draw(gen, -1, c.groups);
            for (const std::int64_t r : radii) {
                Visited got;
                runs.visit_outside_group(grid, qx, qy, r, left_out, [&got](std::uint32_t index, std::int64_t x,
                                                                           std::int64_t y) {
                    got.emplace_back(index, x, y);
                });
                ASSERT_EQ(got, reference(grid, units, qx, qy, r, left_out))
                    << "seed " << c.seed << " at (" << qx << ", " << qy << ") r " << r << " without " << left_out;
            }
        }
    }
}

// A unit the description cannot place leaves the tags unready; clearing does too.
TEST(UnitGroupRunsTest, AFailedOrClearedTaggingIsNotReady) {
    UnitSpatialGrid grid;
    grid.add(0, 100, 100);
    grid.add(1, 200, 200);
    grid.finish();
    UnitGroupRuns runs;
    EXPECT_FALSE(runs.build(grid, [](std::uint32_t index, UnitGroupRuns::Entry&) { return index != 1; }));
    EXPECT_FALSE(runs.ready());
    EXPECT_TRUE(runs.build(grid, [](std::uint32_t, UnitGroupRuns::Entry& entry) {
        entry.grouped = true;
        return true;
    }));
    EXPECT_TRUE(runs.ready());
    runs.clear();
    EXPECT_FALSE(runs.ready());
    EXPECT_EQ(runs.size(), 0u);
}

}  // namespace
}  // namespace qv
