#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "sim/home_threat_index.hpp"

namespace qv {
namespace {

using Point = HomeThreatIndex::Point;

// A fixed small generator: the layouts are the same on every build.
struct Lcg {
    std::uint64_t state;
    std::int64_t next(std::int64_t lo, std::int64_t hi) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return lo + static_cast<std::int64_t>((state >> 33) % static_cast<std::uint64_t>(hi - lo + 1));
    }
};

HomeThreatIndex indexed(const std::vector<Point>& points, const std::vector<std::int64_t>& ids) {
    HomeThreatIndex index;
    EXPECT_TRUE(index.build(
        points.size(), [&](std::size_t k) { return points[k]; }, [&](std::size_t k) { return ids[k]; }));
    return index;
}

// Every position at the least squared distance from (x, y): the ones a
// caller must meet to break the tie by its own keys.
std::set<std::uint32_t> nearest_by_walk(const std::vector<Point>& points, std::int64_t x, std::int64_t y) {
    std::set<std::uint32_t> nearest;
    std::int64_t best = -1;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const std::int64_t d = (points[k].x - x) * (points[k].x - x) + (points[k].y - y) * (points[k].y - y);
        if (best < 0 || d < best) {
            best = d;
            nearest.clear();
        }
        if (d == best) {
            nearest.insert(static_cast<std::uint32_t>(k));
        }
    }
    return nearest;
}

// What the search shows a caller that keeps the least distance: every
// position it was shown at that distance.
std::set<std::uint32_t> nearest_by_index(const HomeThreatIndex& index, const std::vector<Point>& points,
                                         std::int64_t x, std::int64_t y) {
    std::set<std::uint32_t> nearest;
    std::int64_t best = -1;
    const bool covered = index.visit_candidates(x, y, [&](std::uint32_t at, std::int64_t d) {
        EXPECT_EQ(d, (points[at].x - x) * (points[at].x - x) + (points[at].y - y) * (points[at].y - y));
        if (best < 0 || d < best) {
            best = d;
            nearest.clear();
        }
        if (d == best) {
            nearest.insert(at);
        }
        return best;
    });
    EXPECT_TRUE(covered);
    return nearest;
}

TEST(HomeThreatIndexTest, ShowsEveryPointTiedForNearestFromAnywhere) {
    struct Layout {
        const char* name;
        std::vector<Point> points;
    };
    std::vector<Layout> layouts;
    {
        // A crowd round a garage, as many matches reach.
        Lcg rng{7};
        std::vector<Point> crowd;
        for (int k = 0; k < 200; ++k) crowd.push_back({30000 + rng.next(-9000, 9000), 30000 + rng.next(-9000, 9000)});
        layouts.push_back({"a random crowd", crowd});
    }
    {
        // Points on a coarse lattice: many equal distances from lattice queries.
        std::vector<Point> lattice;
        for (int k = 0; k < 64; ++k) lattice.push_back({1000 * (k % 8), 1000 * (k / 8)});
        layouts.push_back({"a lattice", lattice});
    }
    {
        // Several points on one spot, and one line (a box of zero height).
        std::vector<Point> stacked(20, Point{5000, 5000});
        stacked.push_back({5001, 5000});
        layouts.push_back({"stacked points", stacked});
        std::vector<Point> line;
        for (int k = 0; k < 40; ++k) line.push_back({37 * k, -2000});
        layouts.push_back({"a line", line});
    }
    {
        // A tight crowd on a few rows with one straggler far off, asked from
        // well outside: nearly every point lies at nearly the same distance.
        std::vector<Point> crowd = {{12287, 25372}};
        for (int k = 0; k < 160; ++k) crowd.push_back({12150 + (k * 37) % 120, 22655 + 5 * (k % 3) + 300 * (k % 2)});
        layouts.push_back({"a tight crowd and a straggler", crowd});
    }
    {
        // Points doubling their distance from a corner of the range on both
        // axes: each split leaves nearly all of them on one side, so the
        // boxes nest as deep as the range allows.
        std::vector<Point> doubling;
        const std::int64_t corner = -HomeThreatIndex::MAX_COORDINATE_MU;
        for (int k = 0; k <= 30; ++k) {
            const std::int64_t step = std::int64_t{1} << k;
            doubling.push_back({corner + step - 1, corner});
            doubling.push_back({corner, corner + step - 1});
            doubling.push_back({corner + step - 1, corner + step - 1});
        }
        layouts.push_back({"points doubling their distance", doubling});
    }
    {
        // A few points spread over the whole exact range, and one alone.
        const std::int64_t far = HomeThreatIndex::MAX_COORDINATE_MU;
        layouts.push_back({"the whole range", {{-far, -far}, {far, far}, {-far, far}, {0, 0}, {far, -far}}});
        layouts.push_back({"one point", {{123, -456}}});
    }
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::vector<std::int64_t> ids(layout.points.size(), 1);
        const HomeThreatIndex index = indexed(layout.points, ids);
        std::vector<Point> queries = {{0, 0},         {5000, 5000},   {3500, 3500}, {-20000000, 40},
                                      {40, 90000000}, {12830, 19728}, {12200, 30000}};
        for (const Point& p : layout.points) {
            queries.push_back(p);
            queries.push_back({p.x + 500, p.y - 500});
        }
        Lcg rng{11};
        for (int k = 0; k < 300; ++k) queries.push_back({rng.next(-50000, 90000), rng.next(-50000, 90000)});
        for (const Point& q : queries) {
            if (!index.covers_query(q.x, q.y)) {
                continue;  // left to the walk (the next test)
            }
            SCOPED_TRACE("query " + std::to_string(q.x) + "," + std::to_string(q.y));
            EXPECT_EQ(nearest_by_index(index, layout.points, q.x, q.y), nearest_by_walk(layout.points, q.x, q.y));
        }
    }
}

TEST(HomeThreatIndexTest, LeavesPointsAndQueriesPastTheExactRangeToTheWalk) {
    const std::int64_t past = HomeThreatIndex::MAX_COORDINATE_MU + 1;
    struct Case {
        const char* name;
        std::vector<Point> points;
        bool builds;
    };
    const Case cases[] = {
        {"no points", {}, false},
        {"a point past the range in x", {{0, 0}, {past, 0}}, false},
        {"a point past the range in y", {{0, 0}, {0, -past}}, false},
        {"points at the edge of the range", {{0, 0}, {past - 1, 1 - past}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HomeThreatIndex index;
        const std::vector<std::int64_t> ids(c.points.size(), 3);
        EXPECT_EQ(index.build(
                      c.points.size(), [&](std::size_t k) { return c.points[k]; },
                      [&](std::size_t k) { return ids[k]; }),
                  c.builds);
        EXPECT_EQ(index.built(), c.builds);
        EXPECT_EQ(index.covers_query(0, 0), c.builds);
        // A query past the range is never searched: the caller walks.
        EXPECT_FALSE(index.covers_query(past, 0));
        EXPECT_FALSE(index.covers_query(0, -past));
        int visited = 0;
        EXPECT_FALSE(index.visit_candidates(past, 0, [&](std::uint32_t, std::int64_t) {
            ++visited;
            return std::int64_t{-1};
        }));
        EXPECT_EQ(visited, 0);
    }
}

TEST(HomeThreatIndexTest, SearchesTheLatestBuildAfterASearchOfAnEarlierOne) {
    HomeThreatIndex index;
    std::vector<Point> points;
    for (int k = 0; k < 40; ++k) points.push_back({100 * k, 0});
    const std::vector<std::int64_t> ids(points.size(), 2);
    ASSERT_TRUE(index.build(
        points.size(), [&](std::size_t k) { return points[k]; }, [&](std::size_t k) { return ids[k]; }));
    EXPECT_EQ(nearest_by_index(index, points, 250, 10), (std::set<std::uint32_t>{2, 3}));
    // The same count of points elsewhere: a search must see these, not the first ones.
    std::vector<Point> moved;
    for (int k = 0; k < 40; ++k) moved.push_back({0, 100 * (39 - k)});
    ASSERT_TRUE(index.build(
        moved.size(), [&](std::size_t k) { return moved[k]; }, [&](std::size_t k) { return ids[k]; }));
    for (const Point& q : {Point{250, 10}, Point{-40, 3610}, Point{5, 2000}}) {
        SCOPED_TRACE("query " + std::to_string(q.x) + "," + std::to_string(q.y));
        EXPECT_EQ(nearest_by_index(index, moved, q.x, q.y), nearest_by_walk(moved, q.x, q.y));
    }
}

TEST(HomeThreatIndexTest, FindsEveryPositionOfAnIdInListOrderAfterARebuild) {
    HomeThreatIndex index;
    // A first build with other ids must leave nothing behind.
    const std::vector<Point> first(5, Point{0, 0});
    const std::vector<std::int64_t> first_ids = {4, 4, 4, 4, 4};
    ASSERT_TRUE(index.build(
        first.size(), [&](std::size_t k) { return first[k]; }, [&](std::size_t k) { return first_ids[k]; }));
    const std::vector<Point> points(7, Point{10, 10});
    const std::vector<std::int64_t> ids = {9, 3, 9, -1, 7, 3, 9};
    ASSERT_TRUE(index.build(
        points.size(), [&](std::size_t k) { return points[k]; }, [&](std::size_t k) { return ids[k]; }));
    struct Case {
        std::int64_t id;
        std::vector<std::uint32_t> positions;
    };
    const Case cases[] = {{9, {0, 2, 6}}, {3, {1, 5}}, {-1, {3}}, {7, {4}}, {4, {}}, {8, {}}, {10, {}}, {-5, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto found = index.positions_of_id(c.id);
        EXPECT_EQ(std::vector<std::uint32_t>(found.begin(), found.end()), c.positions);
    }
}

// The positions of an id by a walk over the whole list, ascending.
std::vector<std::uint32_t> positions_by_walk(const std::vector<std::int64_t>& ids, std::int64_t id) {
    std::vector<std::uint32_t> positions;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (ids[k] == id) positions.push_back(static_cast<std::uint32_t>(k));
    }
    return positions;
}

TEST(HomeThreatIndexTest, FindsEveryIdOfALongListAsTheWalkDoes) {
    struct Layout {
        const char* name;
        std::vector<std::int64_t> ids;
    };
    std::vector<Layout> layouts;
    {
        // Ids ascending in list order, as the unit list mostly holds them.
        std::vector<std::int64_t> ascending;
        for (int k = 0; k < 300; ++k) ascending.push_back(1000 + 3 * k);
        layouts.push_back({"ascending ids", ascending});
    }
    {
        // Shuffled ids with repeats, the extremes of the range and ids that
        // share their low bits (and so the start of a probe) with many others.
        Lcg rng{5};
        std::vector<std::int64_t> mixed;
        for (int k = 0; k < 200; ++k) mixed.push_back(rng.next(-40, 400));
        for (int k = 0; k < 64; ++k) mixed.push_back(std::int64_t{k} << 32);
        mixed.push_back(INT64_MIN);
        mixed.push_back(INT64_MAX);
        mixed.push_back(INT64_MAX);
        layouts.push_back({"mixed ids", mixed});
    }
    layouts.push_back({"one id everywhere", std::vector<std::int64_t>(50, 77)});
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::vector<Point> points(layout.ids.size(), Point{0, 0});
        const HomeThreatIndex index = indexed(points, layout.ids);
        std::vector<std::int64_t> asked = layout.ids;
        for (const std::int64_t id : {std::int64_t{-41}, std::int64_t{401}, std::int64_t{999}, std::int64_t{1001},
                                      std::int64_t{65} << 32, INT64_MIN + 1, std::int64_t{0}}) {
            asked.push_back(id);
        }
        for (const std::int64_t id : asked) {
            SCOPED_TRACE(id);
            const auto found = index.positions_of_id(id);
            EXPECT_EQ(std::vector<std::uint32_t>(found.begin(), found.end()), positions_by_walk(layout.ids, id));
        }
    }
}

}  // namespace
}  // namespace qv
