#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sim/content/hero_catalog.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/match_runner.hpp"
#include "sim/native_spatial_index.hpp"
#include "sim/variation_keys.hpp"
#include "tests/sim/silent_spatial_index.hpp"
#include "tests/sim/all_bots.hpp"

namespace qv {

struct BlockersTestAccess {
    static void refresh(SimMatch& match) { match._refresh_tick_unit_stat_cache(); }
    static const SimMatch::RouteBarricadeData& data(SimMatch& match, std::int64_t owner) {
        return match._native_route_barricade_data(owner);
    }
    static const BarricadeState* at_target(SimMatch& match, std::int64_t owner, std::int64_t x, std::int64_t y) {
        return match._explicit_target_blocking_barricade(owner, x, y);
    }
    // A route query for a still target (a garage, by index), its answers kept for the tick.
    static const BarricadeState* route_to_still(SimMatch& match, const UnitState& unit, std::int64_t x,
                                                std::int64_t y, std::uint32_t garage) {
        RouteQueryFacts facts;
        facts.target = RouteQueryFacts::Target::GARAGE;
        facts.target_index = garage;
        return match._blocking_barricade_for_route(unit, x, y, facts);
    }
};

namespace {

using Point = std::pair<std::int64_t, std::int64_t>;
using Access = BlockersTestAccess;

// Open ground of the 96 x 68 tile arena: more than 16000 mu from the four
// nearest plot centres, so no cliff or gate lies within reach of a case.
constexpr std::int64_t CX = 24000;
constexpr std::int64_t CY = 23000;
constexpr std::int64_t MOVER_ID = 1;

// A two-player match whose structures are only those a case adds; one unit
// of player 0 at the centre gives it sight of everything within 11500 mu.
class Field {
public:
    explicit Field(bool legacy, std::int64_t seed = 4711) {
        MatchConfig config = MatchConfig::create(2, seed);
        if (legacy) {
            config.hero_assignments.assign(2, std::string(HeroCatalog::LEGACY_HERO_ID));
        }
        match = SimMatch::create(config);
        match->state.units.clear();
        match->state.barricades.clear();
        EXPECT_EQ(match->_uses_legacy_roster_rng_contract(), legacy);
        UnitState mover;
        mover.id = MOVER_ID;
        mover.owner_id = 0;
        mover.x = CX;
        mover.y = CY;
        match->state.units.push_back(mover);
        refresh();
    }

    std::int64_t add(std::int64_t owner, std::int64_t dx, std::int64_t dy,
                     std::string_view kind = BarricadeState::STRUCTURE_KIND_BARRICADE) {
        BarricadeState structure;
        structure.id = next_id++;
        structure.player_id = owner;
        structure.structure_kind = std::string(kind);
        structure.x = CX + dx;
        structure.y = CY + dy;
        match->state.barricades.push_back(structure);
        return structure.id;
    }
    BarricadeState& structure(std::int64_t id) { return *match->_find_barricade_by_id(id); }
    UnitState& mover() { return match->state.units[0]; }
    // The picture of a new tick: sight, lists and route data.
    void refresh() { Access::refresh(*match); }

    std::int64_t segment(Point from, Point to, const BarricadeState* ignore = nullptr) {
        return id_of(match->_blocking_barricade_for_segment(0, CX + from.first, CY + from.second, CX + to.first,
                                                            CY + to.second, ignore));
    }
    std::int64_t route(Point to) { return id_of(match->_blocking_barricade_for_route(mover(), CX + to.first, CY + to.second)); }

    static std::int64_t id_of(const BarricadeState* structure) { return structure != nullptr ? structure->id : -1; }

    std::shared_ptr<SimMatch> match;
    std::int64_t next_id = 100;
};

// ---------------------------------------------------------------- point to segment

TEST(RouteBlockersTest, PointToSegmentDistanceIsExact) {
    // Expected values computed with arbitrary-precision integers. The last
    // rows put a point tens of thousands of mu off a segment as long as the
    // arena's diagonal: the squared cross product leaves the 64-bit range.
    struct Case {
        std::int64_t px, py, ax, ay, bx, by, expected;
    };
    const Case cases[] = {
        {5, 5, 0, 0, 0, 0, 50},                     // degenerate segment: distance to a
        {-3, 4, 0, 0, 10, 0, 25},                   // before a
        {13, 4, 0, 0, 10, 0, 25},                   // beyond b
        {5, -7, 0, 0, 10, 0, 49},                   // beside, below
        {5, 1200, 0, 0, 10, 0, 1440000},            // exactly the intercept radius
        {1, 1, 0, 0, 3, 2, 0},                      // 1/13 floors to 0
        {0, 64000, 0, 0, 64000, 64000, 2048000000},  // the default map's diagonal
        {20000, 60000, 0, 0, 96000, 68000, 1398843930},
        {96000, 0, 0, 0, 96000, 68000, 3079102890},
        {0, 68000, 0, 0, 96000, 68000, 3079102890},
        {70000, -30000, -5000, -3000, 100000, 70000, 4222581631},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SimMatch::_dist_sq_point_to_segment(c.px, c.py, c.ax, c.ay, c.bx, c.by), c.expected)
            << "(" << c.px << ", " << c.py << ") to (" << c.ax << ", " << c.ay << ")-(" << c.bx << ", " << c.by
            << ")";
        // The segment has no direction.
        EXPECT_EQ(SimMatch::_dist_sq_point_to_segment(c.px, c.py, c.bx, c.by, c.ax, c.ay), c.expected);
    }
}

// ---------------------------------------------------------------- segment test

struct Placed {
    std::int64_t owner;
    std::int64_t dx;
    std::int64_t dy;
    std::string_view kind = BarricadeState::STRUCTURE_KIND_BARRICADE;
};

TEST(RouteBlockersTest, SegmentBlockerIsTheFirstVisibleHostileBarricadeAlongTheWay) {
    const Point from{0, 0};
    const Point to{6000, 0};
    struct Case {
        const char* name;
        std::vector<Placed> placed;
        std::int64_t expected;  // index into `placed`, -1 for none
    };
    const std::string_view tower = BarricadeState::STRUCTURE_KIND_TOWER;
    const Case cases[] = {
        {"on the way", {{1, 3000, 0}}, 0},
        {"exactly the intercept radius off", {{1, 3000, 1200}}, 0},
        {"one mu further off", {{1, 3000, 1201}}, -1},
        {"foot at the start is not after it", {{1, 0, 500}}, -1},
        {"behind the start", {{1, -400, 0}}, -1},
        {"foot exactly at the target", {{1, 6000, 700}}, 0},
        {"beyond the target", {{1, 6001, 0}}, -1},
        {"a tower never blocks", {{1, 3000, 0, tower}}, -1},
        {"a friendly barricade never blocks", {{0, 3000, 0}}, -1},
        {"out of sight", {{1, 3000, 0}, {1, 16000, 0}}, 0},
        {"the first along the way", {{1, 4000, 0}, {1, 2000, 900}}, 1},
        {"equal projection: the nearer the start", {{1, 2000, 800}, {1, 2000, -300}}, 1},
        {"equal projection and distance: the earlier", {{1, 2000, 500}, {1, 2000, -500}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field field(false);
        std::vector<std::int64_t> ids;
        for (const Placed& p : c.placed) ids.push_back(field.add(p.owner, p.dx, p.dy, p.kind));
        field.refresh();
        EXPECT_EQ(field.segment(from, to), c.expected >= 0 ? ids[static_cast<std::size_t>(c.expected)] : -1);
    }

    Field field(true);
    const std::int64_t first = field.add(1, 2000, 0);
    const std::int64_t second = field.add(1, 4000, 0);
    field.add(1, 16000, 0);  // on the way, out of sight
    field.refresh();
    EXPECT_EQ(field.segment({0, 0}, {0, 0}), -1) << "no way, no blocker";
    EXPECT_EQ(field.segment(from, to, &field.structure(first)), second);
    EXPECT_EQ(field.segment({12000, 0}, {20000, 0}), -1) << "unseen barricades do not block the way";
    field.structure(first).hp = 0;
    EXPECT_EQ(field.segment(from, to), second) << "a barricade fallen since the picture no longer blocks";
}

// Before the owner's route data of a tick exists, a way whose box holds no
// standing barricade of the tick's columns is answered without it: that
// answer must be the walk's, at the box's edges, across column edges, and
// for ways past every barricade of played matches.
TEST(RouteBlockersTest, AWayClearOfTheColumnsIsAnsweredAsTheWalk) {
    constexpr std::int64_t R = Balance::BARRICADE_INTERCEPT_RADIUS_MU;
    constexpr std::int64_t W = 2 * Balance::BASE_PLOT_GATE_GUARD_RADIUS_MU;  // a column
    const auto shortcut_then_walk = [](SimMatch& match, std::int64_t owner, Point from, Point to) {
        Access::refresh(match);
        const BarricadeState* first =
            match._blocking_barricade_for_segment(owner, from.first, from.second, to.first, to.second);
        Access::data(match, owner);
        const BarricadeState* walked =
            match._blocking_barricade_for_segment(owner, from.first, from.second, to.first, to.second);
        return std::pair{Field::id_of(first), Field::id_of(walked)};
    };

    Field field(false);
    const std::int64_t left = field.add(1, -6000, 0);         // the columns' left edge
    const std::int64_t last = field.add(1, -6000 + W - 1, -2500);  // the last mu of column 0
    const std::int64_t next = field.add(1, -6000 + W, 2500);      // the first of column 1
    field.add(0, 4000, 0);                                          // friendly: in the columns, never blocks
    struct Case {
        const char* name;
        Point from, to;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"box ends on column 1's first mu", {-6000 + W - R, 1500}, {-6000 + W - R, 3500}, next},
        {"box ends one mu short of it", {-6000 + W - R - 1, 1500}, {-6000 + W - R - 1, 3500}, -1},
        {"box starts on column 0's last mu", {-6000 + W - 1 + R, -3500}, {-6000 + W - 1 + R, -1500}, last},
        {"box starts one mu past it", {-6000 + W + R, -3500}, {-6000 + W + R, -1500}, -1},
        {"box ends on the left edge", {-6000 - R, -1000}, {-6000 - R, 1000}, left},
        {"left of every column", {-9000, -1000}, {-9000, 1000}, -1},
        {"only a friendly barricade in the box", {3000, -500}, {5000, 500}, -1},
        {"across all three", {-8000, 0}, {0, 0}, left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [first, walked] = shortcut_then_walk(*field.match, 0, {CX + c.from.first, CY + c.from.second},
                                                        {CX + c.to.first, CY + c.to.second});
        EXPECT_EQ(first, c.expected);
        EXPECT_EQ(walked, c.expected);
    }

    for (const std::int64_t players : {12, 4}) {
        const MatchConfig config = test::all_bots(MatchConfig::create(players, 515, MatchConfig::DIFFICULTY_HARD));
        MatchRunner runner = MatchRunner::create(config);
        for (int sample = 0; sample < 3 && !runner.is_over(); ++sample) {
            runner.run(1100);
            SimMatch& match = runner.match();
            SCOPED_TRACE(std::to_string(players) + " players, tick " + std::to_string(match.state.tick));
            const std::vector<BarricadeState> structures = match.state.barricades;
            for (std::size_t i = 0; i < structures.size(); i += 3) {
                const BarricadeState& s = structures[i];
                for (const std::int64_t d : {R, R + 1}) {
                    const std::int64_t owner = static_cast<std::int64_t>(i) % players;
                    const Point ways[][2] = {{{s.x - d, s.y - 900}, {s.x - d, s.y + 900}},
                                             {{s.x + d, s.y + 900}, {s.x + d, s.y - 900}},
                                             {{s.x - 900, s.y + d}, {s.x + 900, s.y + d}}};
                    for (const auto& way : ways) {
                        const auto [first, walked] = shortcut_then_walk(match, owner, way[0], way[1]);
                        ASSERT_EQ(first, walked) << "owner " << owner << " past " << s.id << " at " << d;
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------- route blockers

TEST(RouteBlockersTest, FairRoutesAreBlockedByABarricadeAtTheTarget) {
    struct Case {
        const char* name;
        std::vector<Placed> placed;
        Point target;
        std::int64_t fair;    // index into `placed`, -1 for none
        std::int64_t legacy;  // the same under the legacy contract
    };
    const std::string_view tower = BarricadeState::STRUCTURE_KIND_TOWER;
    const Case cases[] = {
        {"guard radius from the target, off the way", {{1, 6000, 1500}}, {6000, 0}, 0, -1},
        {"one mu beyond the guard radius", {{1, 6000, 1501}}, {6000, 0}, -1, -1},
        {"unseen, at the target", {{1, 14000, 1000}}, {14000, 0}, 0, -1},
        {"the one nearer the target", {{1, 6000, 1400}, {1, 6000, -900}}, {6000, 0}, 1, 1},
        {"a tower at the target", {{1, 6000, 800, tower}}, {6000, 0}, -1, -1},
        {"a friendly barricade at the target", {{0, 6000, 800}}, {6000, 0}, -1, -1},
        {"at the target before across the way", {{1, 3000, 0}, {1, 6000, 1400}}, {6000, 0}, 1, 0},
        {"across the way without one at the target", {{1, 3000, 0}}, {6000, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        for (const bool legacy : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            Field field(legacy);
            std::vector<std::int64_t> ids;
            for (const Placed& p : c.placed) ids.push_back(field.add(p.owner, p.dx, p.dy, p.kind));
            field.refresh();
            const std::int64_t expected = legacy ? c.legacy : c.fair;
            EXPECT_EQ(field.route(c.target), expected >= 0 ? ids[static_cast<std::size_t>(expected)] : -1);
        }
    }

    // Equally near the target: the lower id, wherever it stands in the list.
    Field field(false);
    field.next_id = 300;
    const std::int64_t high = field.add(1, 6000, 1000);
    field.next_id = 200;
    const std::int64_t low = field.add(1, 6000, -1000);
    field.refresh();
    EXPECT_LT(low, high);
    EXPECT_EQ(field.route({6000, 0}), low);
}

TEST(RouteBlockersTest, RouteDataListsHostileBarricadesThenTheVisibleOnes) {
    Field field(false);
    const std::int64_t unseen = field.add(1, 20000, 0);
    field.add(1, 3000, 0, BarricadeState::STRUCTURE_KIND_TOWER);
    field.add(0, 2000, 0);  // friendly
    const std::int64_t fallen = field.add(1, 2500, 0);
    field.structure(fallen).hp = 0;
    const std::int64_t seen = field.add(1, 4000, 500);
    field.refresh();

    const SimMatch::RouteBarricadeData& data = Access::data(*field.match, 0);
    EXPECT_EQ(data.explicit_count, 2);
    EXPECT_EQ(data.ids, (std::vector<std::int32_t>{static_cast<std::int32_t>(unseen), static_cast<std::int32_t>(seen),
                                                   static_cast<std::int32_t>(seen)}));
    EXPECT_EQ(data.x, (std::vector<std::int32_t>{CX + 20000, CX + 4000, CX + 4000}));
    EXPECT_EQ(data.y, (std::vector<std::int32_t>{CY, CY + 500, CY + 500}));
    ASSERT_EQ(data.records.size(), 3u);
    EXPECT_EQ(field.match->_route_barricade_record(data, 2), &field.structure(seen));
    EXPECT_EQ(field.match->_route_barricade_record(data, 3), nullptr);

    // Kept for the tick: a barricade fallen since stays listed (queries re-check
    // hp) until the next picture leaves it out.
    field.structure(unseen).hp = 0;
    EXPECT_EQ(Access::data(*field.match, 0).explicit_count, 2);
    field.refresh();
    EXPECT_EQ(Access::data(*field.match, 0).explicit_count, 1);
}

// The route data and the barricade columns are kept from tick to tick while
// nothing they read has changed: after each edit between two pictures the
// warm engine answers as a cold one holding the same state.
TEST(RouteBlockersTest, KeptRouteDataFollowsEveryEditOfWhatItReads) {
    struct Case {
        const char* name;
        void (*edit)(Field& field, std::int64_t a, std::int64_t b);
    };
    const Case cases[] = {
        {"nothing", [](Field&, std::int64_t, std::int64_t) {}},
        {"a barricade moves", [](Field& f, std::int64_t a, std::int64_t) { f.structure(a).x += 700; }},
        {"a barricade changes hands", [](Field& f, std::int64_t a, std::int64_t) { f.structure(a).player_id = 0; }},
        {"a barricade becomes a tower",
         [](Field& f, std::int64_t a, std::int64_t) {
             f.structure(a).structure_kind = std::string(BarricadeState::STRUCTURE_KIND_TOWER);
         }},
        {"a barricade falls", [](Field& f, std::int64_t a, std::int64_t) { f.structure(a).hp = 0; }},
        {"a fallen barricade stands again", [](Field& f, std::int64_t, std::int64_t b) { f.structure(b).hp = 300; }},
        {"a new id", [](Field& f, std::int64_t a, std::int64_t) { f.structure(a).id = 999; }},
        {"a new barricade", [](Field& f, std::int64_t, std::int64_t) { f.add(1, -2500, 300); }},
        {"the teams change",
         [](Field& f, std::int64_t, std::int64_t) { f.match->state.config.team_assignments = {0, 0}; }},
        {"the mover looks elsewhere", [](Field& f, std::int64_t, std::int64_t) { f.mover().x += 9000; }},
    };
    const std::vector<Point> targets = {{3000, 0}, {3700, 0}, {-2500, 300}, {0, 3000}, {9000, 0}, {-6000, -1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field field(false);
        const std::int64_t a = field.add(1, 3000, 0);
        const std::int64_t b = field.add(1, 0, 3000);
        field.add(0, -6000, -1000);
        field.structure(b).hp = 0;
        field.refresh();
        for (std::int64_t owner : {0, 1}) {
            Access::data(*field.match, owner);
        }
        Access::at_target(*field.match, 0, CX, CY);
        field.match->state.tick += 1;
        c.edit(field, a, b);
        field.refresh();

        // An engine that never answered a route query, holding the same state.
        Field cold_field(false);
        cold_field.match->state = field.match->state;
        cold_field.refresh();
        SimMatch* cold = cold_field.match.get();
        for (std::int64_t owner : {0, 1}) {
            SCOPED_TRACE("owner " + std::to_string(owner));
            const SimMatch::RouteBarricadeData& warm_data = Access::data(*field.match, owner);
            const SimMatch::RouteBarricadeData& cold_data = Access::data(*cold, owner);
            EXPECT_EQ(warm_data.ids, cold_data.ids);
            EXPECT_EQ(warm_data.x, cold_data.x);
            EXPECT_EQ(warm_data.y, cold_data.y);
            EXPECT_EQ(warm_data.explicit_count, cold_data.explicit_count);
            for (const Point& t : targets) {
                EXPECT_EQ(Field::id_of(Access::at_target(*field.match, owner, CX + t.first, CY + t.second)),
                          Field::id_of(Access::at_target(*cold, owner, CX + t.first, CY + t.second)))
                    << "at " << t.first << "," << t.second;
            }
        }
    }
}

// The teams alone decide which unseen barricades are hostile: a change of
// teams between pictures is seen even when no visible list changes.
TEST(RouteBlockersTest, KeptRouteDataFollowsTheTeams) {
    Field field(false);
    const std::int64_t unseen = field.add(1, 20000, 0);
    field.refresh();
    EXPECT_EQ(Access::data(*field.match, 0).explicit_count, 1);
    EXPECT_EQ(Field::id_of(Access::at_target(*field.match, 0, CX + 20000, CY)), unseen);
    field.match->state.config.team_assignments = {0, 0};
    field.refresh();
    EXPECT_EQ(Access::data(*field.match, 0).explicit_count, 0);
    EXPECT_EQ(Field::id_of(Access::at_target(*field.match, 0, CX + 20000, CY)), -1);
}

// A still target's blocker kept for the tick answers as the rule asked anew:
// while it stands it stays the nearest, when it falls the next one takes
// over, and once none is left none is found, whatever falls or moves next.
TEST(RouteBlockersTest, AKeptBlockerAtAStillTargetAnswersAsTheRule) {
    Field field(false);
    const Point target{6000, 0};
    const std::int64_t nearer = field.add(1, 6000, 500);
    const std::int64_t farther = field.add(1, 6000, -900);
    field.refresh();
    const auto kept = [&field, &target]() {
        return Field::id_of(
            Access::route_to_still(*field.match, field.mover(), CX + target.first, CY + target.second, 0));
    };
    EXPECT_EQ(kept(), nearer);
    EXPECT_EQ(kept(), field.route(target));
    field.structure(nearer).hp = 0;
    EXPECT_EQ(kept(), farther);
    EXPECT_EQ(kept(), field.route(target));
    field.structure(farther).hp = 0;
    EXPECT_EQ(kept(), -1);
    EXPECT_EQ(kept(), field.route(target));
    // The next picture asks again: a barricade added since is found.
    const std::int64_t added = field.add(1, 6000, 200);
    field.match->state.tick += 1;
    field.refresh();
    EXPECT_EQ(kept(), added);
}

// Data built after a barricade fell within a tick is that tick's alone: when
// the barricade stands again by the next picture, it is listed again.
TEST(RouteBlockersTest, DataBuiltAfterAFallInATickIsNotKept) {
    Field field(false);
    const std::int64_t a = field.add(1, 3000, 0);
    field.add(0, 3000, 500);
    field.refresh();
    EXPECT_EQ(Access::data(*field.match, 1).explicit_count, 1);  // the check of the tick
    field.structure(a).hp = 0;
    EXPECT_EQ(Access::data(*field.match, 0).explicit_count, 0);  // built after the fall
    EXPECT_EQ(Field::id_of(Access::at_target(*field.match, 0, CX + 3000, CY)), -1);
    field.structure(a).hp = 300;
    field.refresh();
    EXPECT_EQ(Access::data(*field.match, 0).explicit_count, 1);
    EXPECT_EQ(Field::id_of(Access::at_target(*field.match, 0, CX + 3000, CY)), a);
}

// The barricade at a target, inside a tick (from the picture's index) and
// between ticks (from the route data), against the rule itself over the
// whole list, for targets on and just past the guard radius of every
// barricade of played matches.
TEST(RouteBlockersTest, TheBarricadeAtATargetIsTheSameFoundAnyWay) {
    const auto by_rule = [](const MatchState& state, std::int64_t owner, std::int64_t x,
                            std::int64_t y) -> const BarricadeState* {
        const BarricadeState* best = nullptr;
        std::int64_t best_d2 = 0;
        for (const BarricadeState& s : state.barricades) {
            const std::int64_t d2 = FixedMath::dist_sq(s.x, s.y, x, y);
            if (s.hp <= 0 || !s.is_barricade() || !state.is_hostile(owner, s.player_id) ||
                d2 > Balance::BASE_PLOT_GATE_GUARD_RADIUS_MU * Balance::BASE_PLOT_GATE_GUARD_RADIUS_MU) {
                continue;
            }
            if (best == nullptr || d2 < best_d2 || (d2 == best_d2 && s.id < best->id)) {
                best = &s;
                best_d2 = d2;
            }
        }
        return best;
    };
    for (const std::int64_t players : {12, 4}) {
        const MatchConfig config = test::all_bots(MatchConfig::create(players, 515, MatchConfig::DIFFICULTY_HARD));
        MatchRunner runner = MatchRunner::create(config);
        for (int sample = 0; sample < 6 && !runner.is_over(); ++sample) {
            runner.run(700);
            SimMatch& match = runner.match();
            SCOPED_TRACE(std::to_string(players) + " players, tick " + std::to_string(match.state.tick));
            // A barricade fallen after the picture, which every way must pass over.
            for (BarricadeState& s : match.state.barricades) {
                if (s.hp > 0 && s.is_barricade()) {
                    Access::refresh(match);
                    s.hp = 0;
                    break;
                }
            }
            constexpr std::int64_t GUARD = Balance::BASE_PLOT_GATE_GUARD_RADIUS_MU;
            std::vector<Point> targets;
            for (const BarricadeState& s : match.state.barricades) {
                for (const std::int64_t d : {GUARD, GUARD + 1}) {
                    targets.push_back({s.x + d, s.y});
                    targets.push_back({s.x, s.y - d});
                    targets.push_back({s.x - d / 2, s.y + d / 2});
                }
            }
            for (const bool in_tick : {true, false}) {
                if (!in_tick) match.state.tick += 1;  // the picture no longer describes the state
                for (std::int64_t owner = 0; owner < players; ++owner) {
                    for (const Point& t : targets) {
                        ASSERT_EQ(Access::at_target(match, owner, t.first, t.second),
                                  by_rule(match.state, owner, t.first, t.second))
                            << (in_tick ? "in a tick" : "between ticks") << " owner " << owner << " at " << t.first
                            << "," << t.second;
                    }
                }
                if (!in_tick) match.state.tick -= 1;
            }
        }
    }
}

// ---------------------------------------------------------------- detours

TEST(RouteBlockersTest, DetourScoresAreSquaredCostsWithAPenaltyPerBlockedLeg) {
    Field field(false);
    const std::int64_t blocker = field.add(1, 4000, 0);
    field.refresh();
    const BarricadeState& b = field.structure(blocker);
    const auto score = [&](Point w) {
        return field.match->_detour_waypoint_score(0, CX, CY, CX + 8000, CY, {CX + w.first, CY + w.second}, b);
    };
    // isqrt(4000^2 + 1650^2) = 4326 on both legs; the blocker itself is never a penalty.
    EXPECT_EQ(score({4000, 1650}), 8652 * 8652);
    // A barricade on the first leg of the left side costs one map side.
    const std::int64_t on_leg = field.add(1, 2000, 825);
    field.refresh();
    EXPECT_EQ(score({4000, 1650}), std::int64_t{8652 + 64000} * (8652 + 64000));
    EXPECT_EQ(score({4000, -1650}), 8652 * 8652);
    // On both legs: twice.
    // At the waypoint itself it ends the first leg (a foot at the end counts) and
    // starts the second (a foot at the start does not).
    field.structure(on_leg).x = CX + 4000;
    field.structure(on_leg).y = CY + 1650;
    field.refresh();
    EXPECT_EQ(score({4000, 1650}), std::int64_t{8652 + 64000} * (8652 + 64000));
    field.structure(on_leg).x = CX + 3000;
    field.structure(on_leg).y = CY + 1650;
    field.add(1, 5000, 1650);
    field.refresh();
    EXPECT_EQ(score({4000, 1650}), std::int64_t{8652 + 128000} * (8652 + 128000));
}

TEST(RouteBlockersTest, DetourPassesOnTheCheaperSidePerpendicularToTheWay) {
    Field field(false);
    const std::int64_t blocker = field.add(1, 4000, 0);
    const std::int64_t left_leg = field.add(1, 2000, 825);
    field.refresh();
    const auto detour = [&](Point to, std::int64_t key) {
        const auto [x, y] = field.match->_detour_waypoint_around_blocker(0, CX, CY, CX + to.first, CY + to.second,
                                                                         field.structure(blocker), key);
        return Point{x - CX, y - CY};
    };
    // Left is blocked: right, whatever the unit.
    for (std::int64_t key = 0; key < 8; ++key) EXPECT_EQ(detour({8000, 0}, key), (Point{4000, -1650}));
    // Blocked on the right instead: left.
    field.structure(left_leg).y = CY - 825;
    field.refresh();
    for (std::int64_t key = 0; key < 8; ++key) EXPECT_EQ(detour({8000, 0}, key), (Point{4000, 1650}));

    // A diagonal way (3, 4, 5): offsets (-1320, 990) truncated toward zero.
    field.structure(left_leg).hp = 0;
    field.structure(blocker).x = CX + 3000;
    field.structure(blocker).y = CY + 4000;
    field.refresh();
    const Point side = detour({6000, 8000}, 0);
    EXPECT_TRUE(side == (Point{3000 - 1320, 4000 + 990}) || side == (Point{3000 + 1320, 4000 - 990}))
        << side.first << ", " << side.second;

    // Near the map's edge a side is clamped into the map.
    Field edge(false);
    const std::int64_t low = edge.add(1, 4000, -CY + 500);
    edge.refresh();
    std::vector<Point> sides;
    for (std::int64_t key = 0; key < 16; ++key) {
        const auto [x, y] = edge.match->_detour_waypoint_around_blocker(0, CX, 500, CX + 8000, 500,
                                                                        edge.structure(low), key);
        sides.push_back({x - CX, y});
    }
    for (const Point& p : sides) EXPECT_TRUE(p == (Point{4000, 2150}) || p == (Point{4000, 0})) << p.second;
}

TEST(RouteBlockersTest, DetourTiesAreSettledByTheSeededHashOfBlockerTargetAndUnit) {
    // A symmetric detour: both sides score alike, so the hash decides.
    for (const bool legacy : {true, false}) {
        for (const std::int64_t seed : {4711, 99, -123456789}) {
            SCOPED_TRACE(testing::Message() << (legacy ? "legacy" : "fair") << " seed " << seed);
            Field field(legacy, seed);
            const std::int64_t blocker = field.add(1, 4000, 0);
            field.refresh();
            const BarricadeState& b = field.structure(blocker);
            const std::int64_t tx = CX + 8000;
            const std::int64_t ty = CY;
            const auto [width, height] = field.match->_map_size_mu();
            bool saw_left = false;
            bool saw_right = false;
            for (std::int64_t unit_key = 0; unit_key < 24; ++unit_key) {
                const std::int64_t key =
                    legacy ? (b.id ^ (tx * 31) ^ (ty * 131) ^ (unit_key * 17))
                           : (VariationKeys::structure_variation_key(false, b) ^
                              VariationKeys::point_variation_key(false, {width, height}, {tx, ty}) ^ (unit_key * 17));
                const bool right = ((seed ^ key) & 2147483647) % 2 == 0;
                const Point expected{CX + 4000, right ? CY - 1650 : CY + 1650};
                const auto chosen = field.match->_detour_waypoint_around_blocker(0, CX, CY, tx, ty, b, unit_key);
                EXPECT_EQ((Point{chosen.first, chosen.second}), expected) << "unit key " << unit_key;
                EXPECT_EQ(field.match->_detour_waypoint_around_blocker(0, CX, CY, tx, ty, b, unit_key), chosen);
                (right ? saw_right : saw_left) = true;
            }
            EXPECT_TRUE(saw_left && saw_right);
        }
    }
    // Scores within 1600^2 of each other still tie: a small offset of the
    // start does not decide the side, the hash does.
    Field field(true);
    const std::int64_t blocker = field.add(1, 4000, 0);
    field.refresh();
    const BarricadeState& b = field.structure(blocker);
    for (std::int64_t unit_key = 0; unit_key < 8; ++unit_key) {
        EXPECT_EQ(field.match->_detour_waypoint_around_blocker(0, CX, CY + 40, CX + 8000, CY, b, unit_key).second,
                  field.match->_detour_waypoint_around_blocker(0, CX, CY, CX + 8000, CY, b, unit_key).second);
    }
}

// ---------------------------------------------------------------- the native index seam

// A scripted index: answers the route query from a list, counting the asks.
struct Script {
    std::vector<std::int64_t> answers;
    std::size_t asks = 0;
    bool throws = false;
    std::vector<std::int64_t> last_scalars;
    std::int64_t last_explicit_count = -1;
    std::size_t last_record_count = 0;
};

class ScriptedIndex final : public test::SilentSpatialIndex {
public:
    explicit ScriptedIndex(std::shared_ptr<Script> script) : _script(std::move(script)) {}
    std::int64_t route_blocker_index(std::int64_t from_x, std::int64_t from_y, std::int64_t to_x, std::int64_t to_y,
                                     std::int64_t guard_radius, std::int64_t intercept_radius, Ints barricade_x,
                                     Ints barricade_y, Ints ids, std::int64_t explicit_count) override {
        Script& s = *_script;
        if (s.throws) throw std::runtime_error("index failure");
        s.last_scalars = {from_x, from_y, to_x, to_y, guard_radius, intercept_radius};
        s.last_explicit_count = explicit_count;
        EXPECT_EQ(barricade_x.size(), ids.size());
        EXPECT_EQ(barricade_y.size(), ids.size());
        s.last_record_count = ids.size();
        const std::int64_t answer = s.asks < s.answers.size() ? s.answers[s.asks] : s.answers.back();
        ++s.asks;
        return answer;
    }

private:
    std::shared_ptr<Script> _script;
};

// Registers the scripted class for the life of the test.
class ScopedScriptedIndex {
public:
    explicit ScopedScriptedIndex(std::vector<std::int64_t> answers) : script(std::make_shared<Script>()) {
        script->answers = std::move(answers);
        std::shared_ptr<Script> shared = script;
        NativeSpatialIndexRegistry::register_class(
            NativeSpatialIndex::CLASS_NAME, [shared]() { return std::make_unique<ScriptedIndex>(shared); });
    }
    ~ScopedScriptedIndex() { NativeSpatialIndexRegistry::unregister_class(NativeSpatialIndex::CLASS_NAME); }
    ScopedScriptedIndex(const ScopedScriptedIndex&) = delete;
    ScopedScriptedIndex& operator=(const ScopedScriptedIndex&) = delete;

    std::shared_ptr<Script> script;
};

TEST(RouteBlockersTest, WithoutANativeIndexTheBuiltInRulesAnswer) {
    for (const bool legacy : {false, true}) {
        Field field(legacy);
        field.add(1, 3000, 0);
        field.refresh();
        EXPECT_EQ(field.match->_native_route_blocker_index(0, CX, CY, CX + 6000, CY), -2);
        EXPECT_FALSE(field.match->performance_report()["native_spatial_index_active"].get<bool>());
    }
}

TEST(RouteBlockersTest, NativeAnswersReplaceTheBarricadeStepsInTheirOrder) {
    // One barricade across the way (list index 0, visible) and one at the
    // target (1): the built-in fair answer is the one at the target.
    const auto field_with_two = [](Field& field) {
        const std::int64_t across = field.add(1, 3000, 0);
        const std::int64_t at_target = field.add(1, 6000, 1400);
        field.refresh();
        return std::make_pair(across, at_target);
    };
    struct Case {
        const char* name;
        std::vector<std::int64_t> answers;
        int expected;  // 0: across, 1: at the target, -1: none
        std::size_t asks;
    };
    // Records: [across, at_target | across, at_target]; explicit count 2.
    const Case cases[] = {
        {"a record index is the answer", {0}, 0, 1},
        {"the visible copy of a record", {2}, 0, 1},
        {"-1 leaves only the sealed-gate test (open ground: none)", {-1}, -1, 1},
        {"-2 falls through to the built-in steps", {-2}, 1, 1},
        {"another negative value falls through", {-7}, 1, 1},
        {"an index past the records falls through", {4}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedScriptedIndex scripted(c.answers);
        Field field(false);
        const auto [across, at_target] = field_with_two(field);
        const std::int64_t got = field.route({6000, 0});
        EXPECT_EQ(got, c.expected == 0 ? across : c.expected == 1 ? at_target : -1);
        EXPECT_EQ(scripted.script->asks, c.asks);
        EXPECT_EQ(scripted.script->last_scalars,
                  (std::vector<std::int64_t>{CX, CY, CX + 6000, CY, 1500, 1200}));
        EXPECT_EQ(scripted.script->last_explicit_count, 2);
        EXPECT_EQ(scripted.script->last_record_count, 4u);
        EXPECT_TRUE(field.match->performance_report()["native_spatial_index_active"].get<bool>());
    }

    // A record that fell since the data was built: the data is rebuilt and
    // the index asked once more; its second answer stands.
    {
        ScopedScriptedIndex scripted({1, 0});
        Field field(false);
        const auto [across, at_target] = field_with_two(field);
        field.route({1, 1});  // builds the route data with both standing
        field.structure(at_target).hp = 0;
        scripted.script->asks = 0;
        EXPECT_EQ(field.route({6000, 0}), across);
        EXPECT_EQ(scripted.script->asks, 2u);
        EXPECT_EQ(scripted.script->last_explicit_count, 1) << "the fallen record is gone from the rebuilt data";
    }
    // ... and a second answer of -1 leaves the sealed-gate test.
    {
        ScopedScriptedIndex scripted({1, -1});
        Field field(false);
        const auto pair = field_with_two(field);
        field.route({1, 1});
        field.structure(pair.second).hp = 0;
        scripted.script->asks = 0;
        EXPECT_EQ(field.route({6000, 0}), -1);
        EXPECT_EQ(scripted.script->asks, 2u);
    }

    // Never asked under the legacy contract, nor when switched off, nor when it throws.
    {
        ScopedScriptedIndex scripted({-1});
        Field legacy(true);
        const auto pair = field_with_two(legacy);
        EXPECT_EQ(legacy.route({6000, 0}), pair.first);
        EXPECT_EQ(scripted.script->asks, 0u);
        EXPECT_FALSE(legacy.match->performance_report()["native_spatial_index_active"].get<bool>());

        Field off(false);
        off.match->native_spatial_index_enabled = false;
        const auto off_pair = field_with_two(off);
        EXPECT_EQ(off.route({6000, 0}), off_pair.second);
        EXPECT_EQ(scripted.script->asks, 0u);

        scripted.script->throws = true;
        Field failing(false);
        const auto failing_pair = field_with_two(failing);
        EXPECT_EQ(failing.route({6000, 0}), failing_pair.second);
    }
}

TEST(RouteBlockersTest, ACopiedEngineMakesItsOwnIndex) {
    ScopedScriptedIndex scripted({-2});
    Field field(false);
    field.route({6000, 0});
    EXPECT_TRUE(field.match->performance_report()["native_spatial_index_active"].get<bool>());
    SimMatch copy = *field.match;
    EXPECT_FALSE(copy.performance_report()["native_spatial_index_active"].get<bool>());
    EXPECT_EQ(copy._native_route_blocker_index(0, CX, CY, CX + 10, CY), -2);
    EXPECT_TRUE(copy.performance_report()["native_spatial_index_active"].get<bool>());
}

// ---------------------------------------------------------------- sealed plot gates

// A two-player match with its seeded structures: every gate of both plots is sealed.
class SealedPlots {
public:
    explicit SealedPlots(bool legacy = false) {
        MatchConfig config = MatchConfig::create(2, 777);
        if (legacy) {
            config.hero_assignments.assign(2, std::string(HeroCatalog::LEGACY_HERO_ID));
        }
        match = SimMatch::create(config);
        match->state.units.clear();
        Access::refresh(*match);
        match->_ensure_plot_cache();
    }

    // The plot of a player's garage.
    std::int64_t plot_of(std::int64_t pid) const {
        const BaseState& garage = match->state.bases[static_cast<std::size_t>(pid)];
        for (std::int64_t p = 0; p < match->_plot_count(); ++p) {
            const SimMatch::MuPoint c = match->_plot_gate_point(p, 0);
            if (c.x == garage.x && c.y == garage.y - Balance::BARRICADE_ENTRANCE_DISTANCE_MU) return p;
        }
        return -1;
    }
    // The player's barricade standing at gate g of its plot.
    BarricadeState* seal_at(std::int64_t pid, std::int64_t gate) {
        const SimMatch::MuPoint gp = match->_plot_gate_point(plot_of(pid), gate);
        for (BarricadeState& s : match->state.barricades) {
            if (s.player_id == pid && s.is_barricade() &&
                FixedMath::dist_sq(s.x, s.y, gp.x, gp.y) <= Balance::BASE_PLOT_GATE_GUARD_RADIUS_MU *
                                                                Balance::BASE_PLOT_GATE_GUARD_RADIUS_MU) {
                return &s;
            }
        }
        return nullptr;
    }
    UnitState unit(std::int64_t owner, std::int64_t x, std::int64_t y) const {
        UnitState u;
        u.id = 900;
        u.owner_id = owner;
        u.x = x;
        u.y = y;
        return u;
    }

    std::shared_ptr<SimMatch> match;
};

TEST(RouteBlockersTest, AWayIntoAFullySealedPlotMeetsTheSealOfItsCheapestGate) {
    SealedPlots plots;
    ASSERT_EQ(plots.match->_plot_count(), 12);
    const std::int64_t plot = plots.plot_of(1);
    ASSERT_GE(plot, 0);
    const BaseState& garage = plots.match->state.bases[1];
    for (std::int64_t gate = 0; gate < 4; ++gate) ASSERT_NE(plots.seal_at(1, gate), nullptr) << gate;

    // From outside the cliff on each side, into the garage: the seal of the
    // gate with the least route cost (here the gate facing the unit).
    struct Case {
        std::int64_t dx, dy, gate;
    };
    const Case cases[] = {{0, -14000, 0}, {14000, 0, 1}, {0, 14000, 2}, {-14000, 0, 3}, {13000, -2000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from (" << c.dx << ", " << c.dy << ")");
        const UnitState u = plots.unit(0, garage.x + c.dx, garage.y + c.dy);
        EXPECT_EQ(plots.match->_sealed_plot_gate_for_crossing(u, garage.x, garage.y), plots.seal_at(1, c.gate));
        // Leaving the plot meets the same seal; the route query falls back to it.
        const UnitState inside = plots.unit(0, garage.x, garage.y);
        EXPECT_EQ(plots.match->_sealed_plot_gate_for_crossing(inside, garage.x + c.dx, garage.y + c.dy),
                  plots.seal_at(1, c.gate));
    }
    const UnitState u = plots.unit(0, garage.x, garage.y - 14000);
    // Masks the caller already holds are used as given.
    EXPECT_EQ(plots.match->_sealed_plot_gate_for_crossing(u, garage.x, garage.y, 0, 0), nullptr);
    EXPECT_EQ(plots.match->_sealed_plot_gate_for_crossing(u, u.x, u.y, 0, std::int64_t{1} << plot),
              plots.seal_at(1, 0));
    // The owner's own units pass its seals; outside to outside crosses nothing.
    EXPECT_EQ(plots.match->_sealed_plot_gate_for_crossing(plots.unit(1, u.x, u.y), garage.x, garage.y), nullptr);
    EXPECT_EQ(plots.match->_sealed_plot_gate_for_crossing(u, garage.x + 14000, garage.y), nullptr);

    // One gate open: the plot yields no seal (routing leads to that gate instead).
    plots.seal_at(1, 2)->hp = 0;
    Access::refresh(*plots.match);
    EXPECT_EQ(plots.match->_sealed_plot_gate_for_crossing(u, garage.x, garage.y), nullptr);
}

// Under the fair contract a sealed crossing asks the gates of the crossed
// plots alone until the owner's passable mask is made; the answers must be
// the ones the whole mask gives.
TEST(RouteBlockersTest, TheCrossedPlotsAloneAnswerAsTheWholePassableMask) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> open_gates;  // of player 1's plot
    };
    const Case cases[] = {
        {"every gate sealed", {}},
        {"gate 0 open", {0}},
        {"gate 2 open", {2}},
        {"gates 0 and 3 open", {0, 3}},
        {"every gate open", {0, 1, 2, 3}},
    };
    const std::pair<std::int64_t, std::int64_t> ways[] = {{0, -14000}, {14000, 0}, {0, 14000}, {-14000, 0},
                                                          {13000, -2000}, {-30000, 25000}};
    for (bool legacy : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            // The same crossings asked with the mask unmade, and after it is
            // made; the seals by id (-1: none), the two matches holding their own records.
            std::vector<std::int64_t> answers[2];
            for (int mask_first = 0; mask_first < 2; ++mask_first) {
                SealedPlots plots(legacy);
                const BaseState& garage = plots.match->state.bases[1];
                for (const std::int64_t gate : c.open_gates) {
                    plots.seal_at(1, gate)->hp = 0;
                }
                Access::refresh(*plots.match);
                if (mask_first == 1) {
                    plots.match->_passable_plot_mask_for_owner(0);
                }
                for (const auto& [dx, dy] : ways) {
                    const UnitState outside = plots.unit(0, garage.x + dx, garage.y + dy);
                    const UnitState inside = plots.unit(0, garage.x, garage.y);
                    for (const BarricadeState* seal :
                         {plots.match->_sealed_plot_gate_for_crossing(outside, garage.x, garage.y),
                          plots.match->_sealed_plot_gate_for_crossing(inside, garage.x + dx, garage.y + dy)}) {
                        answers[mask_first].push_back(seal != nullptr ? seal->id : -1);
                    }
                }
            }
            EXPECT_EQ(answers[0], answers[1]);
            // Sealed all round, every way in or out meets a seal; one open gate, none.
            for (const std::int64_t id : answers[0]) {
                EXPECT_EQ(id >= 0, c.open_gates.empty());
            }
        }
    }
}

// Under the fair contract a plot asked once in a tick is answered for the
// rest of it; from tick to tick, as player 1's seals fall and stand again,
// the engine that kept those answers meets the seals a fresh engine meets.
TEST(RouteBlockersTest, PlotsAskedInATickFollowTheSealsFromTickToTick) {
    const std::vector<std::vector<std::int64_t>> open_by_tick = {{}, {0}, {}, {0, 1, 2, 3}, {2}, {}, {1, 3}};
    const std::pair<std::int64_t, std::int64_t> ways[] = {{0, -14000}, {14000, 0}, {0, 14000}, {-14000, 0}};
    const auto set_seals = [](SealedPlots& plots, const std::vector<std::int64_t>& open) {
        for (std::int64_t gate = 0; gate < Balance::BARRICADE_SLOTS; ++gate) {
            const bool is_open = std::find(open.begin(), open.end(), gate) != open.end();
            plots.seal_at(1, gate)->hp = is_open ? 0 : 300;
        }
        Access::refresh(*plots.match);
    };
    const auto ask = [&ways](SealedPlots& plots) {
        const BaseState& garage = plots.match->state.bases[1];
        std::vector<std::int64_t> ids;
        for (const auto& [dx, dy] : ways) {
            const UnitState outside = plots.unit(0, garage.x + dx, garage.y + dy);
            const UnitState inside = plots.unit(0, garage.x, garage.y);
            for (const BarricadeState* seal : {plots.match->_sealed_plot_gate_for_crossing(outside, garage.x, garage.y),
                                               plots.match->_sealed_plot_gate_for_crossing(inside, garage.x + dx,
                                                                                           garage.y + dy)}) {
                ids.push_back(seal != nullptr ? seal->id : -1);
            }
        }
        return ids;
    };
    SealedPlots warm(false);
    for (std::size_t tick = 0; tick < open_by_tick.size(); ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        warm.match->state.tick += 1;
        set_seals(warm, open_by_tick[tick]);
        SealedPlots cold(false);
        cold.match->state.tick = warm.match->state.tick;
        set_seals(cold, open_by_tick[tick]);
        const std::vector<std::int64_t> fresh = ask(cold);
        EXPECT_EQ(ask(warm), fresh);
        EXPECT_EQ(ask(warm), fresh) << "asked again in the tick";
        for (const std::int64_t id : fresh) {
            EXPECT_EQ(id >= 0, open_by_tick[tick].empty());
        }
    }
}

TEST(RouteBlockersTest, AWayFromThePlateauRimInwardIsNoSealedCrossing) {
    SealedPlots plots;
    const BaseState& garage = plots.match->state.bases[1];
    // (3600, 4800) lies exactly 6000 mu from the centre, between two gates.
    const UnitState on_rim = plots.unit(0, garage.x + 3600, garage.y + 4800);
    EXPECT_EQ(plots.match->_sealed_plot_gate_for_crossing(on_rim, garage.x, garage.y), nullptr);
    const UnitState inside = plots.unit(0, garage.x, garage.y);
    EXPECT_EQ(plots.match->_sealed_plot_gate_for_crossing(inside, on_rim.x, on_rim.y), nullptr);
    // One mu further out the unit stands on the cliff: the way in crosses it.
    const UnitState off_rim = plots.unit(0, garage.x + 3601, garage.y + 4801);
    EXPECT_NE(plots.match->_sealed_plot_gate_for_crossing(off_rim, garage.x, garage.y), nullptr);
}

TEST(RouteBlockersTest, RoutesFallBackToTheSealedGateWhenNoBarricadeBlocksFirst) {
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        SealedPlots plots(legacy);
        const BaseState& garage = plots.match->state.bases[1];
        const UnitState u = plots.unit(0, garage.x, garage.y - 14000);
        // The way runs straight through gate 0's barricade, which player 0
        // does not see: the sealed gate names it all the same.
        EXPECT_EQ(plots.match->_blocking_barricade_for_route(u, garage.x, garage.y), plots.seal_at(1, 0));
        // Toward a point beside the plot the way is open.
        EXPECT_EQ(plots.match->_blocking_barricade_for_route(u, garage.x + 14000, garage.y - 14000), nullptr);
    }
}

}  // namespace
}  // namespace qv
