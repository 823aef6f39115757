#include "sim/unit_spatial_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace qv {
namespace {

constexpr std::int64_t CELL = 8000;
// The grid's clamp of coordinates and radii.
constexpr std::int64_t COORD_LIMIT = std::int64_t{1} << 61;

struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

std::int64_t floor_div(std::int64_t v, std::int64_t d) {
    std::int64_t q = v / d;
    if (v % d != 0 && v < 0) --q;
    return q;
}

// The candidate order by definition: rows ascending, cells ascending, then
// the points of the cell in insertion order (a stable sort of the points in
// the touched cells by row and column).
std::vector<std::uint32_t> reference(const std::vector<Point>& points, std::int64_t x, std::int64_t y,
                                     std::int64_t r) {
    const std::int64_t row0 = floor_div(y - r, CELL);
    const std::int64_t row1 = floor_div(y + r, CELL);
    const std::int64_t col0 = floor_div(x - r, CELL);
    const std::int64_t col1 = floor_div(x + r, CELL);
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::int64_t cx = floor_div(points[i].x, CELL);
        const std::int64_t cy = floor_div(points[i].y, CELL);
        if (cy >= row0 && cy <= row1 && cx >= col0 && cx <= col1) out.push_back(static_cast<std::uint32_t>(i));
    }
    std::stable_sort(out.begin(), out.end(), [&points](std::uint32_t a, std::uint32_t b) {
        const std::int64_t ay = floor_div(points[a].y, CELL);
        const std::int64_t by = floor_div(points[b].y, CELL);
        if (ay != by) return ay < by;
        return floor_div(points[a].x, CELL) < floor_div(points[b].x, CELL);
    });
    return out;
}

std::vector<std::uint32_t> collect(const UnitSpatialGrid::Candidates& candidates) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t index : candidates) out.push_back(index);
    return out;
}

// Uniform integer in [lo, hi] from the raw engine output (the standard
// distributions differ between libraries; the engine's output does not).
std::int64_t draw(std::mt19937_64& gen, std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(gen() % static_cast<std::uint64_t>(hi - lo + 1));
}

TEST(UnitSpatialGridTest, CellsFloorTowardMinusInfinity) {
    EXPECT_EQ(UnitSpatialGrid::cell_of(0, CELL), 0);
    EXPECT_EQ(UnitSpatialGrid::cell_of(7999, CELL), 0);
    EXPECT_EQ(UnitSpatialGrid::cell_of(8000, CELL), 1);
    EXPECT_EQ(UnitSpatialGrid::cell_of(-1, CELL), -1);
    EXPECT_EQ(UnitSpatialGrid::cell_of(-8000, CELL), -1);
    EXPECT_EQ(UnitSpatialGrid::cell_of(-8001, CELL), -2);
    // Every cell size and sign, at and beside the lines, and the ends of the type.
    for (const std::int64_t size : {std::int64_t{1}, std::int64_t{3}, std::int64_t{1000}, CELL, std::int64_t{8192}}) {
        for (const std::int64_t v : {INT64_MIN, INT64_MIN + 1, -3 * size - 1, -size, -size + 1, std::int64_t{-1},
                                     std::int64_t{0}, std::int64_t{1}, size - 1, size, 5 * size + 1, INT64_MAX - 1,
                                     INT64_MAX}) {
            EXPECT_EQ(UnitSpatialGrid::cell_of(v, size), floor_div(v, size)) << v << " / " << size;
        }
    }
}

// Random point sets against the definition, in both storage forms: a dense
// box (an arena) and scattered points too far apart for one, with negative
// coordinates, stacked points in one cell and radii from 0 to very large.
TEST(UnitSpatialGridTest, QueriesMatchTheDefinitionExactlyInOrder) {
    struct Case {
        std::uint64_t seed;
        std::size_t count;
        std::int64_t lo;
        std::int64_t hi;
        bool outliers = false;  // two far points that rule out a dense box
    };
    const Case cases[] = {
        {1, 300, -4000, 72000},           // arena: dense box
        {2, 40, 0, 20000},                // few cells, many per cell
        {3, 200, -5000000, 5000000},      // too spread for a dense box
        {4, 25, -900000000, 900000000},   // sparse, mostly one unit per row
        {5, 1, 100, 100},                 // a single unit
        {6, 120, 0, 24000, true},         // crowded cells, stored sparse
    };
    const std::int64_t radii[] = {0, 1, 7999, 8000, 8001, 12000, 30000, 1000000, 4000000000};
    for (const Case& c : cases) {
        std::mt19937_64 gen(c.seed);
        std::vector<Point> points(c.count);
        for (Point& p : points) {
            p.x = draw(gen, c.lo, c.hi);
            p.y = draw(gen, c.lo, c.hi);
        }
        if (c.outliers) {
            points[3] = Point{-700000000, 5000};
            points[7] = Point{9000, 800000000};
        }
        UnitSpatialGrid grid;
        for (std::size_t i = 0; i < points.size(); ++i) {
            grid.add(static_cast<std::uint32_t>(i), points[i].x, points[i].y);
        }
        grid.finish();
        ASSERT_EQ(grid.size(), points.size());
        for (int q = 0; q < 60; ++q) {
            const std::int64_t qx = draw(gen, c.lo - 9000, c.hi + 9000);
            const std::int64_t qy = draw(gen, c.lo - 9000, c.hi + 9000);
            for (std::int64_t r : radii) {
                const auto got = collect(grid.query(qx, qy, r));
                ASSERT_EQ(got, reference(points, qx, qy, r))
                    << "seed " << c.seed << " at (" << qx << ", " << qy << ") r " << r;
                ASSERT_EQ(grid.query(qx, qy, r).size(), got.size());
            }
        }
    }
}

TEST(UnitSpatialGridTest, IndicesKeepAdditionOrderWithinACellAndRebuildsForget) {
    UnitSpatialGrid grid;
    // Indices need not be ascending: a cell lists them as they were added.
    grid.add(9, 100, 100);
    grid.add(2, 9000, 100);
    grid.add(5, 200, 200);
    grid.add(7, 100, 9000);
    grid.finish();
    EXPECT_EQ(collect(grid.query(4000, 4000, 4000)), (std::vector<std::uint32_t>{9, 5, 2, 7}));

    grid.clear();
    EXPECT_TRUE(grid.empty());
    EXPECT_TRUE(grid.query(100, 100, 100000).empty());
    grid.add(1, -100, -100);
    grid.finish();
    EXPECT_EQ(collect(grid.query(0, 0, 50)), (std::vector<std::uint32_t>{1}));
}

// One grid rebuilt tick after tick answers every query as a grid built
// afresh from the same points: when the points stay in their cells the last
// grouping is taken back, and every change below must be seen.
TEST(UnitSpatialGridTest, RebuildsAnswerAsAFreshGrid) {
    struct Step {
        const char* name;
        void (*edit)(std::vector<Point>& points);
        bool clear_twice = false;
    };
    const std::vector<Step> steps{
        {"first build", [](std::vector<Point>&) {}},
        {"unchanged", [](std::vector<Point>&) {}},
        {"moved within their cells", [](std::vector<Point>& p) { for (Point& q : p) q.x += q.x % CELL < CELL - 40 ? 30 : 0; }},
        {"one moved to the next cell", [](std::vector<Point>& p) { p[2].x += CELL; }},
        {"the first moved to the next cell", [](std::vector<Point>& p) { p.front().y += CELL; }},
        {"the last moved to the next cell", [](std::vector<Point>& p) { p.back().x += CELL; }},
        {"the last removed: the rest as before", [](std::vector<Point>& p) { p.pop_back(); }},
        {"two swapped", [](std::vector<Point>& p) { std::swap(p[0], p[5]); }},
        {"one added", [](std::vector<Point>& p) { p.push_back(Point{p[1].x, p[1].y}); }},
        {"one removed", [](std::vector<Point>& p) { p.erase(p.begin() + 3); }},
        {"cleared twice in between", [](std::vector<Point>&) {}, true},
        {"an outlier: stored sparse", [](std::vector<Point>& p) { p[4] = Point{-700000000, 5000}; }},
        {"sparse, unchanged", [](std::vector<Point>&) {}},
        {"sparse, moved within their cells", [](std::vector<Point>& p) { for (Point& q : p) q.y += q.y % CELL < CELL - 40 ? 20 : 0; }},
        {"sparse, one moved", [](std::vector<Point>& p) { p[0].y += 3 * CELL; }},
        {"sparse, the last removed", [](std::vector<Point>& p) { p.pop_back(); }},
        {"none", [](std::vector<Point>& p) { p.clear(); }},
        {"none again", [](std::vector<Point>&) {}},
        {"back", [](std::vector<Point>& p) { for (int i = 0; i < 6; ++i) p.push_back(Point{i * 5000, i * 3000}); }},
    };
    std::mt19937_64 gen(99);
    std::vector<Point> points(40);
    for (Point& p : points) {
        p.x = draw(gen, 0, 60000);
        p.y = draw(gen, 0, 60000);
    }
    UnitSpatialGrid kept;
    for (const Step& step : steps) {
        step.edit(points);
        kept.clear();
        if (step.clear_twice) {
            kept.clear();
        }
        UnitSpatialGrid fresh;
        for (std::size_t i = 0; i < points.size(); ++i) {
            kept.add(static_cast<std::uint32_t>(i), points[i].x, points[i].y);
            fresh.add(static_cast<std::uint32_t>(i), points[i].x, points[i].y);
        }
        kept.finish();
        fresh.finish();
        ASSERT_EQ(kept.size(), fresh.size()) << step.name;
        EXPECT_EQ(kept.cell_ordered_indices(), fresh.cell_ordered_indices()) << step.name;
        for (int q = 0; q < 40; ++q) {
            const std::int64_t qx = draw(gen, -9000, 70000);
            const std::int64_t qy = draw(gen, -9000, 70000);
            for (const std::int64_t r : {std::int64_t{0}, std::int64_t{5000}, std::int64_t{8000}, std::int64_t{40000}}) {
                ASSERT_EQ(collect(kept.query(qx, qy, r)), collect(fresh.query(qx, qy, r)))
                    << step.name << " at (" << qx << ", " << qy << ") r " << r;
                std::vector<std::uint32_t> kept_spans;
                std::vector<std::uint32_t> fresh_spans;
                kept.visit_query_spans(qx, qy, r, [&](std::uint32_t a, std::uint32_t b) {
                    kept_spans.insert(kept_spans.end(), {a, b});
                });
                fresh.visit_query_spans(qx, qy, r, [&](std::uint32_t a, std::uint32_t b) {
                    fresh_spans.insert(fresh_spans.end(), {a, b});
                });
                ASSERT_EQ(kept_spans, fresh_spans) << step.name;
            }
        }
    }
}

TEST(UnitSpatialGridTest, ListAndAllCandidates) {
    EXPECT_EQ(collect(UnitSpatialGrid::Candidates::all(4)), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(UnitSpatialGrid::Candidates::all(0).empty());
    const std::vector<std::uint32_t> list = {4, 1, 3};
    EXPECT_EQ(collect(UnitSpatialGrid::Candidates::list(list.data(), list.data() + list.size())), list);
    EXPECT_TRUE(UnitSpatialGrid::Candidates::list(list.data(), list.data()).empty());
}

TEST(UnitSpatialGridTest, ExtremeCoordinatesNeitherOverflowNorLoseUnits) {
    UnitSpatialGrid grid;
    grid.add(0, INT64_MAX, INT64_MIN);
    grid.add(1, 0, 0);
    grid.finish();
    EXPECT_EQ(collect(grid.query(0, 0, INT64_MAX)), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(collect(grid.query(INT64_MIN, INT64_MAX, 10)), (std::vector<std::uint32_t>{}));
}

// The cells of a query square, by definition: each coordinate clamped to
// +-2^61 (so x - r and x + r cannot overflow), then floored to its cell.
TEST(UnitSpatialGridTest, SquareCellsAreTheFlooredCellsOfTheClampedSquare) {
    const auto clamp = [](std::int64_t v) { return std::max(-COORD_LIMIT, std::min(COORD_LIMIT, v)); };
    struct Case {
        std::int64_t x;
        std::int64_t y;
        std::int64_t r;
    };
    const Case cases[] = {
        {0, 0, 0},
        {7999, 8000, 1},
        {100, 200, 5000},  // reaches below zero
        {COORD_LIMIT - 1, COORD_LIMIT - 1, 0},
        {COORD_LIMIT - 1, 5, COORD_LIMIT - 1},
        {COORD_LIMIT, 5, 0},
        {COORD_LIMIT + 1, 5, 3},
        {5, -1, 0},
        {-8000, -8001, 16000},
        {INT64_MAX, INT64_MIN, INT64_MAX},
        {40000, 40000, INT64_MAX},
        {40000, 40000, -5},  // a negative radius: an empty box
    };
    for (const std::int64_t cell : {CELL, std::int64_t{3000}}) {
        for (const Case& c : cases) {
            const UnitSpatialGrid::CellBox box = UnitSpatialGrid::cells_of_square(c.x, c.y, c.r, cell);
            const std::int64_t x = clamp(c.x);
            const std::int64_t y = clamp(c.y);
            const std::int64_t r = clamp(c.r);
            EXPECT_EQ(box.first_row, floor_div(y - r, cell)) << c.x << " " << c.y << " " << c.r << " cell " << cell;
            EXPECT_EQ(box.last_row, floor_div(y + r, cell)) << c.x << " " << c.y << " " << c.r << " cell " << cell;
            EXPECT_EQ(box.first_col, floor_div(x - r, cell)) << c.x << " " << c.y << " " << c.r << " cell " << cell;
            EXPECT_EQ(box.last_col, floor_div(x + r, cell)) << c.x << " " << c.y << " " << c.r << " cell " << cell;
        }
    }
}

}  // namespace
}  // namespace qv
