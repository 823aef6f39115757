/*
 * Checks how SimMatch steers a unit around and over plots, raised squares ringed by cliff and
 * entered by four gate ramps. The route tests place a loose UnitState, ask _terrain_route_target
 * for the next point to head for, and compare both the returned goal and the nav_ fields that the
 * query rewrites on the unit. The walking tests feed the result back, either by setting the unit
 * on the goal or by calling _step_toward tick after tick until it arrives. Several tests run under
 * two rule sets, called legacy and fair, which arena() selects through the hero assignments. Exact
 * coordinates, plot orders and tick totals act as fingerprints, so a change in the arithmetic
 * shows up as a failure here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "sim/balance.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/match_runner.hpp"
#include "sim/sim_rng.hpp"
#include "tests/sim/all_bots.hpp"

namespace qv {

// Reaches the routing's private helpers and the per-tick refresh.
struct RoutingTestAccess {
    // Tests that do not run whole match ticks have to call this themselves: after changing units
    // or barricades, and before each hand-driven step.
    static void refresh(SimMatch& match) { match._refresh_tick_unit_stat_cache(); }
    static SimMatch::MuPoint spoke(const SimMatch& match, std::int64_t plot, std::int64_t k) {
        return match._plot_spoke_point(plot, k);
    }
    static std::int64_t unit_key(const SimMatch& match, const UnitState& u) { return match._detour_unit_key(u); }
    // The plots the last route query examined, in the order it examined them.
    static std::vector<std::int64_t> examined_plots(const SimMatch& match) {
        std::vector<std::int64_t> plots;
        for (std::size_t i = 0; i < match._routing.order_count; ++i) {
            // plot_order holds positions in candidates, not plot numbers, hence the double lookup.
            plots.push_back(match._routing.candidates[match._routing.plot_order[i]].plot);
        }
        return plots;
    }
    static SimMatch::MuPoint centre(const SimMatch& match, std::int64_t plot) {
        return match._plots.centers_mu[static_cast<std::size_t>(plot)];
    }
    static std::int64_t route_tie_key(const SimMatch& match, std::int64_t owner, std::int64_t plot) {
        return match._plot_local_route_tie_key(owner, plot);
    }
    // Moves a plot for one test. The reach bounds are repacked right after the centre changes so
    // that the two stay in step; call it before asking for spokes or routes.
    static void move_plot(SimMatch& match, std::int64_t plot, SimMatch::MuPoint centre) {
        match._plots.centers_mu[static_cast<std::size_t>(plot)] = centre;
        match._pack_plot_reach_bounds();
    }
};

namespace {

using Point = std::pair<std::int64_t, std::int64_t>;

// The arena: 96 by 68 tiles, plot p = row * 4 + column with centres at
// x 12000, 36000, 60000, 84000 and y 12000, 34000, 56000 mu. Plot 5 lies on the
// middle row (one lane for every unit under the fair contract).
constexpr std::int64_t PLOT = 5;
// Reference for the numbers below. The gate points lie 6000 mu from the centre: gate 0 north at
// (36000, 28000), gate 1 east at (42000, 34000), gate 2 south at (36000, 40000), gate 3 west at
// (30000, 34000). On the same axes the top of a ramp is 5100 mu out and its foot 10900 mu out. y
// grows toward the south.
constexpr Point CENTRE{36000, 34000};
constexpr std::int64_t HOME = 5;   // seated on plot 5
constexpr std::int64_t ENEMY = 0;  // seated on plot 0, hostile to player 5
// The test unit exists outside match.state.units, so the match does not move it; it changes just
// through the calls that receive it by reference.
constexpr std::int64_t UNIT_ID = 9000;
// Open ground south-east of plot 5, outside every envelope.
constexpr Point OPEN_SE{48000, 46000};

// Every player on its own plot and its own team; no units, no structures.
std::shared_ptr<SimMatch> arena(bool legacy) {
    MatchConfig config = MatchConfig::create_for_map(ContentCatalog::MAP_KVX_ARENA_12, 31);
    config.base_slot_assignments.clear();
    config.team_assignments.clear();
    for (std::int32_t pid = 0; pid < 12; ++pid) {
        config.base_slot_assignments.push_back(pid);
        config.team_assignments.push_back(pid);
    }
    if (legacy) {
        // Giving all twelve players the legacy hero is what switches the match to the legacy
        // contract; with the default heroes it runs the fair one.
        config.hero_assignments.assign(12, std::string(HeroCatalog::LEGACY_HERO_ID));
    }
    std::shared_ptr<SimMatch> match = SimMatch::create(config);
    // The starting units and barricades are removed before the refresh, so the routes depend on
    // the terrain and on what a test adds itself.
    match->state.units.clear();
    match->state.barricades.clear();
    RoutingTestAccess::refresh(*match);
    match->_ensure_plot_cache();
    EXPECT_EQ(match->_uses_legacy_roster_rng_contract(), legacy);
    EXPECT_EQ(match->_plot_count(), 12);
    EXPECT_EQ(match->state.config.base_slot_for_player(HOME), PLOT);
    return match;
}

// Barricades of player 5 standing on the gate points of plot 5 (bit g: gate g).
void seal_gates(SimMatch& match, int gate_bits) {
    for (std::int64_t gate = 0; gate < 4; ++gate) {
        if ((gate_bits & (1 << gate)) == 0) {
            continue;
        }
        BarricadeState b = match._create_barricade(HOME, gate, 250);
        const SimMatch::MuPoint gp = match._plot_gate_point(PLOT, gate);
        // The position is overwritten with the exact gate point, so that a target such as
        // GATE2_POINT coincides with the barricade.
        b.x = gp.x;
        b.y = gp.y;
        match.state.barricades.push_back(b);
    }
    // Runs once, after the last barricade is in the list; a refresh before the loop would not have
    // seen them.
    RoutingTestAccess::refresh(match);
}

UnitState unit_at(std::int64_t owner, Point p) {
    UnitState u;
    u.id = UNIT_ID;
    u.owner_id = owner;
    u.x = p.first;
    u.y = p.second;
    u.hp = 100;
    return u;
}

// A unit's route memory. The first pair is the gate it has committed to when leaving a plateau,
// the second the plot it is circling and the spoke it is heading for; -1 means none. direction is
// the step between spokes, 1 or -1. Dropping a detour clears plot and spoke but leaves direction
// as it was, which is why some expected values end in -1 with no detour left.
struct Memory {
    std::int64_t gate_plot = -1;
    std::int64_t gate = -1;
    std::int64_t detour_plot = -1;
    std::int64_t spoke = -1;
    std::int64_t direction = 1;
};

Memory memory_of(const UnitState& u) {
    return {u.nav_gate_plot, u.nav_gate, u.nav_detour_plot, u.nav_detour_spoke, u.nav_detour_direction};
}

void set_memory(UnitState& u, const Memory& m) {
    u.nav_gate_plot = m.gate_plot;
    u.nav_gate = m.gate;
    u.nav_detour_plot = m.detour_plot;
    u.nav_detour_spoke = m.spoke;
    u.nav_detour_direction = m.direction;
}

// Compares field by field, so a failure names the part of the memory that differs.
void expect_memory(const UnitState& u, const Memory& m) {
    const Memory got = memory_of(u);
    EXPECT_EQ(got.gate_plot, m.gate_plot);
    EXPECT_EQ(got.gate, m.gate);
    EXPECT_EQ(got.detour_plot, m.detour_plot);
    EXPECT_EQ(got.spoke, m.spoke);
    EXPECT_EQ(got.direction, m.direction);
}

// Names the kind of point a case expects. TARGET means that nothing stands in the way and the
// query hands back the target itself; the other four are points on the way there.
enum class Goal { TARGET, OUTER, INNER, POINT, SPOKE };
enum class Contracts { BOTH, LEGACY, FAIR };

struct RouteCase {
    const char* name;
    Contracts contracts;
    std::int64_t owner;
    Point unit;
    Point target;
    bool allow_sealed = false;
    int sealed_gates = 0;
    Memory before{};
    Goal goal = Goal::TARGET;
    std::int64_t goal_arg = 0;  // gate for OUTER and INNER, spoke of plot 5 for SPOKE
    // Also used for goals on plots other than 5, because OUTER, INNER and SPOKE are resolved
    // against plot 5.
    Point goal_point{};         // for POINT
    Memory after{};
};

// Turns the symbolic goal into coordinates. Gate approaches depend on the unit's lane, which
// differs between the contracts, so they are computed with the unit's own key; this lets one row
// serve both contracts. The coordinates that these helpers produce are pinned separately by the
// golden point tests.
Point expected_goal(SimMatch& match, const RouteCase& c, const UnitState& u) {
    const std::int64_t key = RoutingTestAccess::unit_key(match, u);
    switch (c.goal) {
        case Goal::TARGET:
            return c.target;
        case Goal::OUTER: {
            const auto p = match._plot_outer_gate_approach(PLOT, c.goal_arg, key);
            return {p.x, p.y};
        }
        case Goal::INNER: {
            const auto p = match._plot_inner_gate_approach(PLOT, c.goal_arg, key);
            return {p.x, p.y};
        }
        case Goal::POINT:
            return c.goal_point;
        case Goal::SPOKE: {
            const auto p = RoutingTestAccess::spoke(match, PLOT, c.goal_arg);
            return {p.x, p.y};
        }
    }
    // Each enumerator returns inside the switch; this line satisfies the compiler about the end of
    // the function.
    return {};
}

// ---- approach points, lanes and parity

struct ApproachCase {
    bool legacy;
    std::int64_t plot;
    std::int64_t gate;
    std::int64_t key;
    bool outer;
    Point expected;
};

// Golden points: the lane arithmetic and the gate geometry are part of every
// replay's positions, so a change here must be deliberate.
TEST(PlotRoutingTest, GateApproachPointsSpreadUnitsOverLanes) {
    // Lanes run from -2 to 2, are 333 mu apart and lie across the gate's axis. Example: plot 1 has
    // its centre at (36000, 12000), so the foot of gate 0 is at y 12000 - 10900 = 1100, and lane
    // -2 gives x 36000 - 666 = 35334. The key INT64_MAX falls on lane -1, so x is 35667. With
    // outer false the point is the ramp's top, 5100 mu from the centre, as in 34000 - 5100 =
    // 28900.
    const ApproachCase cases[] = {
        // fair, plot 1 (parity +1): keys 0 and 3 give lanes -2 and 2
        {false, 1, 0, 0, true, {35334, 1100}},
        {false, 1, 0, 3, true, {36666, 1100}},
        {false, 1, 1, -1, true, {46900, 12000}},  // a negative key still lands on a lane
        {false, 1, 0, INT64_MAX, true, {35667, 1100}},  // the lane of a huge stored key, without overflow
        // fair, plot 2 (parity -1): mirrored lanes
        {false, 2, 2, 0, false, {59334, 17100}},
        // fair, plot 5 on the middle row: every key shares the middle lane
        {false, 5, 0, 0, true, {36000, 23100}},
        {false, 5, 0, 3, true, {36000, 23100}},
        {false, 5, 0, 123456789, true, {36000, 23100}},
        {false, 5, 1, 4, false, {41100, 34000}},
        // legacy: the gate index joins the key and no parity applies
        {true, 5, 1, 0, true, {46900, 33667}},
        {true, 5, 3, 4, true, {25100, 34666}},
        {true, 5, 0, 0, false, {35334, 28900}},
    };
    const auto fair = arena(false);
    const auto legacy = arena(true);
    for (const ApproachCase& c : cases) {
        SCOPED_TRACE("plot " + std::to_string(c.plot) + " gate " + std::to_string(c.gate) + " key " +
                     std::to_string(c.key) + (c.legacy ? " legacy" : " fair"));
        const SimMatch& match = c.legacy ? *legacy : *fair;
        const SimMatch::MuPoint p = c.outer ? match._plot_outer_gate_approach(c.plot, c.gate, c.key)
                                            : match._plot_inner_gate_approach(c.plot, c.gate, c.key);
        EXPECT_EQ(Point(p.x, p.y), c.expected);
    }
    // Lanes -2 and 2 at the foot of one ramp: four lane spacings apart.
    const SimMatch::MuPoint a = fair->_plot_outer_gate_approach(1, 0, 0);
    const SimMatch::MuPoint b = fair->_plot_outer_gate_approach(1, 0, 3);
    // Lane -2 is at x 35334 and lane 2 at x 36666, so the gap is 4 * 333 = 1332.
    EXPECT_EQ(FixedMath::dist(a.x, a.y, b.x, b.y), 1332);

    // Four entries to a row of plots. Mirroring the map left to right or top to bottom flips the
    // sign, while a half turn, plot p to plot 11 - p, keeps it. The middle row is its own mirror
    // image from top to bottom, so its value is 0 and the lanes collapse into one.
    const std::int64_t parity[12] = {1, 1, -1, -1, 0, 0, 0, 0, -1, -1, 1, 1};
    for (std::int64_t plot = 0; plot < 12; ++plot) {
        EXPECT_EQ(fair->_plot_reflection_lane_parity(plot), parity[plot]) << plot;
    }
    // Index 12 is one past the last plot; the answer for it is the neutral sign 1.
    EXPECT_EQ(fair->_plot_reflection_lane_parity(12), 1);
}

TEST(PlotRoutingTest, SpokeRingAndCliffEscapePoints) {
    const auto match = arena(false);
    // The spoke ring at the foot of the ramps, 45 degrees apart from +x toward +y.
    const Point spokes[8] = {{46900, 34000}, {43707, 41707}, {36000, 44900}, {28293, 41707},
                             {25100, 34000}, {28293, 26293}, {36000, 23100}, {43707, 26293}};
    for (std::int64_t k = 0; k < 8; ++k) {
        const SimMatch::MuPoint s = RoutingTestAccess::spoke(*match, PLOT, k);
        EXPECT_EQ(Point(s.x, s.y), spokes[k]) << k;
    }
    // Golden: single-precision direction, then rounding half away from zero.
    const struct {
        Point offset;
        Point escape_offset;
    } escapes[] = {
        {{5000, 5000}, {7707, 7707}},
        {{7000, 4000}, {9464, 5408}},
        {{-3000, -8000}, {-3827, -10206}},
        {{9999, -1001}, {10846, -1086}},
    };
    for (const auto& e : escapes) {
        const SimMatch::MuPoint p = match->_plot_cliff_escape_point(PLOT, CENTRE.first + e.offset.first,
                                                                    CENTRE.second + e.offset.second);
        EXPECT_EQ(Point(p.x - CENTRE.first, p.y - CENTRE.second), e.escape_offset);
    }
}

// ---- the rule list

TEST(PlotRoutingTest, RouteTargetFollowsTheRuleList) {
    // From here the two rows with targets near x 62000 differ by 500 mu in y. At y 34000 the
    // target is level with the plot's centre, and gate 2 is refused although it is shorter over
    // the gate points, 27683 against 27810. At y 34500 the target lies on gate 2's side of the
    // centre, and the unit goes on down that ramp.
    constexpr Point NEAR_GATE2{36000, 39000};  // 5000 mu out, in the corridor of gate 2
    constexpr Point GATE2_POINT{36000, 40000};
    // The commitment stops a unit from changing its mind between gates. From (36000, 37000) to
    // (62000, 34000) gate 1 would cost 26708 and gate 2 29683, yet a unit already committed to
    // gate 2 keeps it. It is released at (36000, 44950), which is 10950 mu out and so just past
    // the 10900 mu of the ramp's foot.
    const Memory committed_gate2{PLOT, 2, -1, -1, 1};
    // Worked detour: from (48000, 23000) to (24000, 45000) the line runs through the centre of
    // plot 5. Spoke 7 is chosen first; of its neighbours, spoke 6 is 24972 mu from the target and
    // spoke 0 is 25405, so the unit circles downward, direction -1. If both neighbours are equally
    // far, as on the way from (24000, 34000) to (48000, 34000), direction is 1, clockwise.
    const RouteCase cases[] = {
        {.name = "leaving the own plateau: to the top of the cheapest gate, and commit",
         .contracts = Contracts::BOTH, .owner = HOME, .unit = {36000, 37000}, .target = OPEN_SE,
         .goal = Goal::INNER, .goal_arg = 2, .after = committed_gate2},
        {.name = "committed, within 250 mu of the top: down the ramp", .contracts = Contracts::BOTH,
         .owner = HOME, .unit = NEAR_GATE2, .target = OPEN_SE, .before = committed_gate2, .goal = Goal::OUTER,
         .goal_arg = 2, .after = committed_gate2},
        {.name = "committed, in the gate's mouth: down the ramp", .contracts = Contracts::BOTH, .owner = HOME,
         .unit = {36000, 39200}, .target = OPEN_SE, .before = committed_gate2, .goal = Goal::OUTER,
         .goal_arg = 2, .after = committed_gate2},
        {.name = "committed, on the ramp: the commitment is kept", .contracts = Contracts::BOTH, .owner = HOME,
         .unit = {36000, 42000}, .target = OPEN_SE, .before = committed_gate2, .goal = Goal::OUTER,
         .goal_arg = 2, .after = committed_gate2},
        {.name = "commitment dropped once clear of the envelope", .contracts = Contracts::BOTH, .owner = HOME,
         .unit = {36000, 44950}, .target = OPEN_SE, .before = committed_gate2, .goal = Goal::TARGET},
        {.name = "commitment dropped when the target is on that plateau", .contracts = Contracts::BOTH,
         .owner = HOME, .unit = {36000, 39200}, .target = {37000, 34000}, .before = committed_gate2,
         .goal = Goal::TARGET},
        {.name = "commitment dropped when a hostile seal closes the gate: another gate",
         .contracts = Contracts::BOTH, .owner = ENEMY, .unit = {36000, 37000}, .target = OPEN_SE,
         .sealed_gates = 1 << 2, .before = committed_gate2, .goal = Goal::INNER, .goal_arg = 1,
         .after = {PLOT, 1, -1, -1, 1}},
        {.name = "just inside gate 2 with the target behind the centre: not back out through gate 2",
         .contracts = Contracts::BOTH, .owner = HOME, .unit = NEAR_GATE2, .target = {62000, 34000},
         .goal = Goal::INNER, .goal_arg = 1, .after = {PLOT, 1, -1, -1, 1}},
        {.name = "just inside gate 2 with the target ahead: gate 2 stays", .contracts = Contracts::BOTH,
         .owner = HOME, .unit = NEAR_GATE2, .target = {62000, 34500}, .goal = Goal::OUTER, .goal_arg = 2,
         .after = committed_gate2},
        {.name = "a commitment outlasts a gate that has become cheaper", .contracts = Contracts::BOTH,
         .owner = HOME, .unit = {36000, 37000}, .target = {62000, 34000}, .before = committed_gate2,
         .goal = Goal::INNER, .goal_arg = 2, .after = committed_gate2},
        {.name = "on a plateau, bound for another plot: out through the own plot's gate first",
         .contracts = Contracts::BOTH, .owner = ENEMY, .unit = {31000, 31000}, .target = {56000, 36000},
         .goal = Goal::INNER, .goal_arg = 1},
        {.name = "every gate sealed against a unit inside: just past the cheapest gate",
         .contracts = Contracts::BOTH, .owner = ENEMY, .unit = {36000, 37000}, .target = OPEN_SE,
         .sealed_gates = 0xF, .before = {-1, -1, PLOT, 3, 1}, .goal = Goal::POINT, .goal_point = {36000, 40900}},
        {.name = "entering: to the foot of the cheapest open gate", .contracts = Contracts::BOTH, .owner = ENEMY,
         .unit = OPEN_SE, .target = CENTRE, .goal = Goal::OUTER, .goal_arg = 1},
        {.name = "entering, gates 0 and 1 equally cheap: the gate facing the map centre",
         .contracts = Contracts::FAIR, .owner = ENEMY, .unit = {48000, 22000}, .target = CENTRE,
         .goal = Goal::OUTER, .goal_arg = 1},
        {.name = "entering, gates 0 and 1 equally cheap: the lower gate", .contracts = Contracts::LEGACY,
         .owner = ENEMY, .unit = {48000, 22000}, .target = CENTRE, .goal = Goal::OUTER, .goal_arg = 0},
        {.name = "entering, the way to the ramp's foot cuts the cliff: a spoke first", .contracts = Contracts::BOTH,
         .owner = ENEMY, .unit = {22000, 30000}, .target = {36000, 30000}, .goal = Goal::SPOKE, .goal_arg = 5,
         .after = {-1, -1, PLOT, 5, 1}},
        {.name = "entering from that gate's corridor: to its top", .contracts = Contracts::BOTH, .owner = ENEMY,
         .unit = {49000, 34000}, .target = {36000, 37000}, .goal = Goal::INNER, .goal_arg = 1},
        {.name = "entering with every gate sealed: to the foot of the cheapest", .contracts = Contracts::BOTH,
         .owner = ENEMY, .unit = OPEN_SE, .target = CENTRE, .sealed_gates = 0xF, .goal = Goal::OUTER,
         .goal_arg = 1},
        {.name = "at the foot of a sealed gate it stays there", .contracts = Contracts::FAIR, .owner = ENEMY,
         .unit = {46900, 34000}, .target = CENTRE, .sealed_gates = 0xF, .goal = Goal::POINT,
         .goal_point = {46900, 34000}},
        {.name = "an ally passes its team's seals", .contracts = Contracts::BOTH, .owner = HOME,
         .unit = {49000, 34000}, .target = {36000, 37000}, .sealed_gates = 0xF, .goal = Goal::INNER,
         .goal_arg = 1},
        {.name = "attacking a sealed gate: to the foot of its ramp", .contracts = Contracts::FAIR, .owner = ENEMY,
         .unit = OPEN_SE, .target = GATE2_POINT, .allow_sealed = true, .sealed_gates = 0xF, .goal = Goal::OUTER,
         .goal_arg = 2},
        {.name = "attacking a sealed gate from its corridor: straight at it", .contracts = Contracts::FAIR,
         .owner = ENEMY, .unit = {36000, 46000}, .target = GATE2_POINT, .allow_sealed = true,
         .sealed_gates = 0xF, .goal = Goal::TARGET},
        {.name = "attacking a sealed gate whose ramp foot lies behind the cliff: a spoke first",
         .contracts = Contracts::FAIR, .owner = ENEMY, .unit = {14000, 22000}, .target = {42000, 34000},
         .allow_sealed = true, .sealed_gates = 0xF, .goal = Goal::SPOKE, .goal_arg = 6,
         .after = {-1, -1, PLOT, 6, 1}},
        {.name = "attacking a neighbour's gate from the own plateau: out through the own gate first",
         .contracts = Contracts::FAIR, .owner = HOME, .unit = {36000, 37000}, .target = {54000, 34000},
         .allow_sealed = true, .goal = Goal::INNER, .goal_arg = 1, .after = {PLOT, 1, -1, -1, 1}},
        {.name = "legacy: any target at a gate is reached by its ramp", .contracts = Contracts::LEGACY,
         .owner = ENEMY, .unit = OPEN_SE, .target = GATE2_POINT, .goal = Goal::OUTER, .goal_arg = 2},
        {.name = "fair: on a ramp with the target off the plot: to the ramp's foot", .contracts = Contracts::FAIR,
         .owner = ENEMY, .unit = {43000, 34000}, .target = OPEN_SE, .goal = Goal::OUTER, .goal_arg = 1},
        {.name = "fair: the nearest candidate plot is routed first (plot 4 before plot 0)",
         .contracts = Contracts::FAIR, .owner = ENEMY, .unit = {14000, 44000}, .target = {14000, 14000},
         .goal = Goal::POINT, .goal_point = {12000, 44900}, .after = {-1, -1, 4, 2, -1}},
        {.name = "on a ramp climbing to a target up there: straight on", .contracts = Contracts::BOTH,
         .owner = ENEMY, .unit = {43000, 34000}, .target = CENTRE, .before = {-1, -1, PLOT, 3, -1},
         .goal = Goal::TARGET, .after = {-1, -1, -1, -1, -1}},
        {.name = "in solid cliff: straight out first, whatever the target", .contracts = Contracts::BOTH,
         .owner = HOME, .unit = {41000, 39000}, .target = OPEN_SE, .before = {PLOT, 2, PLOT, 3, 1},
         .goal = Goal::POINT, .goal_point = {43707, 41707}, .after = committed_gate2},
        {.name = "passing a plot: to the best spoke, circling toward the nearer neighbour",
         .contracts = Contracts::BOTH, .owner = ENEMY, .unit = {48000, 23000}, .target = {24000, 45000},
         .goal = Goal::SPOKE, .goal_arg = 7, .after = {-1, -1, PLOT, 7, -1}},
        {.name = "fair: a way along a plot's gate corridors is no way through: to a spoke, equal: clockwise",
         .contracts = Contracts::FAIR, .owner = ENEMY, .unit = {24000, 34000}, .target = {48000, 34000},
         .goal = Goal::SPOKE, .goal_arg = 4, .after = {-1, -1, PLOT, 4, 1}},
        {.name = "legacy: a way along a plot's gate corridors runs straight through",
         .contracts = Contracts::LEGACY, .owner = ENEMY, .unit = {24000, 34000}, .target = {48000, 34000},
         .before = {-1, -1, PLOT, 4, 1}, .goal = Goal::TARGET},
        {.name = "attacking a barricade beyond a plot: straight along its corridors", .contracts = Contracts::FAIR,
         .owner = ENEMY, .unit = {24000, 34000}, .target = {48000, 34000}, .allow_sealed = true,
         .goal = Goal::TARGET},
        {.name = "fair: at a spoke whose way runs along the corridors: on to the next spoke",
         .contracts = Contracts::FAIR, .owner = ENEMY, .unit = {25100, 34000}, .target = {48000, 34000},
         .before = {-1, -1, PLOT, 4, 1}, .goal = Goal::SPOKE, .goal_arg = 5, .after = {-1, -1, PLOT, 5, 1}},
        {.name = "fair: a target on the ring's ramp is not passed by",
         .contracts = Contracts::FAIR, .owner = ENEMY, .unit = {24000, 34000}, .target = {43000, 34000},
         .goal = Goal::TARGET},
        {.name = "fair: a ramp foot behind a nearer plot's ring: round that plot first",
         .contracts = Contracts::FAIR, .owner = ENEMY, .unit = {59426, 44422}, .target = {34432, 35568},
         .goal = Goal::POINT, .goal_point = {60000, 44900}, .after = {-1, -1, 6, 2, 1}},
        {.name = "legacy: a ramp foot behind a nearer plot's ring is headed for straight",
         .contracts = Contracts::LEGACY, .owner = ENEMY, .unit = {59426, 44422}, .target = {34432, 35568},
         .goal = Goal::POINT, .goal_point = {46900, 33667}},
        {.name = "fair: from a sealed ramp's foot, the chord to the next foot over the cliff: by the spokes",
         .contracts = Contracts::FAIR, .owner = ENEMY, .unit = {25787, 33316}, .target = {36679, 33321},
         .sealed_gates = 1 << 3, .goal = Goal::SPOKE, .goal_arg = 4, .after = {-1, -1, PLOT, 4, 1}},
        {.name = "on a ramp, a target further down the same ramp: straight to it", .contracts = Contracts::BOTH,
         .owner = ENEMY, .unit = {43000, 34000}, .target = {45500, 34200}, .goal = Goal::TARGET},
        {.name = "route memory out of range (a damaged save) is dropped or ignored", .contracts = Contracts::BOTH,
         .owner = ENEMY, .unit = {48000, 23000}, .target = {24000, 45000}, .before = {99, 7, PLOT, 9, 1},
         .goal = Goal::SPOKE, .goal_arg = 7, .after = {-1, -1, PLOT, 7, -1}},
        {.name = "a spoke that clears the way beats cheaper ones; equal neighbours: clockwise",
         .contracts = Contracts::LEGACY, .owner = ENEMY, .unit = {20000, 20000}, .target = {36000, 45000},
         .before = {-1, -1, -1, -1, -1}, .goal = Goal::SPOKE, .goal_arg = 6, .after = {-1, -1, PLOT, 6, 1}},
        {.name = "fair: a spoke whose way runs down the corridors does not clear it: around the west",
         .contracts = Contracts::FAIR, .owner = ENEMY, .unit = {20000, 20000}, .target = {36000, 45000},
         .before = {-1, -1, -1, -1, -1}, .goal = Goal::SPOKE, .goal_arg = 4, .after = {-1, -1, PLOT, 4, -1}},
        {.name = "a spoke under 450 mu away that does not clear the way is refused", .contracts = Contracts::BOTH,
         .owner = ENEMY, .unit = {43907, 26293}, .target = {24000, 45000}, .goal = Goal::SPOKE, .goal_arg = 6,
         .after = {-1, -1, PLOT, 6, -1}},
    };
    // The contracts part ways over gate corridors. From (20000, 20000) to (36000, 45000) the way
    // over spoke 6 measures 38197 mu and the one over spoke 4 measures 30386. Legacy still takes
    // spoke 6, because the line from there down both ramps counts as clear; fair does not accept
    // that line and goes by spoke 4.
    for (const bool legacy : {true, false}) {
        const auto base = arena(legacy);
        for (const RouteCase& c : cases) {
            // A row meant for one contract is skipped under the other; rows marked BOTH run twice.
            if ((c.contracts == Contracts::LEGACY && !legacy) || (c.contracts == Contracts::FAIR && legacy)) {
                continue;
            }
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            // Works on a copy, so the barricades sealed for one row are gone in the next and the
            // arena is built once per contract.
            SimMatch match = *base;
            seal_gates(match, c.sealed_gates);
            UnitState u = unit_at(c.owner, c.unit);
            // The memory is loaded before the query because the query both reads it and rewrites
            // it.
            set_memory(u, c.before);
            // The goal is returned and the memory is changed in place on u, so a rule can fail in
            // either and both are checked below.
            const Point got = match._terrain_route_target(u, c.target.first, c.target.second, c.allow_sealed);
            EXPECT_EQ(got, expected_goal(match, c, u));
            expect_memory(u, c.after);
        }
    }
}

// The fair contract examines the plots whose square the unit-to-target box
// reaches in a fixed order, and the first rule that fires decides: (allowed a
// sealed gate target) the plateau the unit stands on, then the plots with a
// gate guarding the target, by index; the plateaus holding the unit, by index;
// the envelopes holding it, nearest first; then the rest, nearest first. Equal
// distances go by the owner's route tie key, then by index. Units halfway
// between two plots (equal distances) and at random places check it.
TEST(PlotRoutingTest, RouteExaminesPlotsInTheStatedOrder) {
    std::shared_ptr<SimMatch> match = arena(false);
    // The plateau and the envelope are tested as discs around the centre, by squared distance and
    // with a strict less-than, so a unit exactly on the radius counts as outside.
    constexpr std::int64_t PLATEAU_SQ = Balance::BASE_PLOT_HALF_EXTENT_MU * Balance::BASE_PLOT_HALF_EXTENT_MU;
    constexpr std::int64_t ENVELOPE_SQ =
        Balance::BASE_PLOT_CLIFF_OUTER_RADIUS_MU * Balance::BASE_PLOT_CLIFF_OUTER_RADIUS_MU;
    constexpr std::int64_t REACH = Balance::BASE_PLOT_CLIFF_OUTER_RADIUS_MU;
    constexpr std::int64_t GUARD_SQ = Balance::BASE_PLOT_GATE_GUARD_RADIUS_MU * Balance::BASE_PLOT_GATE_GUARD_RADIUS_MU;
    // A second, plain statement of the ordering rule, written without the match's packed data so
    // that the two can be compared. It collects the plots in reach in index order and then lists
    // them group by group.
    const auto expected_order = [&](std::int64_t owner, Point from, Point to, bool allow_sealed) {
        struct Reached {
            std::int64_t plot;
            std::int64_t r2;
            bool guards;
        };
        std::vector<Reached> reached;
        for (std::int64_t plot = 0; plot < match->_plot_count(); ++plot) {
            const SimMatch::MuPoint c = RoutingTestAccess::centre(*match, plot);
            // A plot is skipped when the box around unit and target lies wholly to one side of the
            // plot's square. A box that just touches the square still counts as reaching it.
            if (std::max(from.first, to.first) < c.x - REACH || std::min(from.first, to.first) > c.x + REACH ||
                std::max(from.second, to.second) < c.y - REACH || std::min(from.second, to.second) > c.y + REACH) {
                continue;
            }
            bool guards = false;
            for (std::int64_t gate = 0; gate < 4; ++gate) {
                const SimMatch::MuPoint gp = match->_plot_gate_point(plot, gate);
                // Measured from the gate to the target, not to the unit: the question is whether
                // the target is something standing at this gate.
                guards = guards || FixedMath::dist_sq(gp.x, gp.y, to.first, to.second) <= GUARD_SQ;
            }
            reached.push_back({plot, FixedMath::dist_sq(c.x, c.y, from.first, from.second), guards});
        }
        std::vector<std::int64_t> order;
        // A plot can belong to several groups, for example a plateau with a guarding gate. It
        // keeps the place of the first group that names it, and later attempts do nothing.
        const auto list = [&order](std::int64_t plot) {
            if (std::find(order.begin(), order.end(), plot) == order.end()) {
                order.push_back(plot);
            }
        };
        // With one plot in reach there is nothing to sort, and the groups below would give the
        // same one-element list.
        if (reached.size() == 1) {
            return std::vector<std::int64_t>{reached.front().plot};
        }
        if (allow_sealed) {
            for (const Reached& r : reached) {
                if (r.r2 < PLATEAU_SQ) {
                    list(r.plot);
                    // Just the first plateau by index goes ahead of the guarding plots; any
                    // further one follows after them in the next group.
                    break;
                }
            }
            for (const Reached& r : reached) {
                if (r.guards) list(r.plot);
            }
        }
        for (const Reached& r : reached) {
            if (r.r2 < PLATEAU_SQ) list(r.plot);
        }
        // The first pass takes the envelopes that hold the unit, the second takes whatever is
        // still unlisted, each sorted on its own.
        for (const bool envelope_only : {true, false}) {
            std::vector<Reached> group;
            for (const Reached& r : reached) {
                if (std::find(order.begin(), order.end(), r.plot) == order.end() && (!envelope_only || r.r2 < ENVELOPE_SQ)) {
                    group.push_back(r);
                }
            }
            // The group is filled in index order and the sort is stable, so plots with equal
            // distance and equal tie key stay in index order.
            std::stable_sort(group.begin(), group.end(), [&](const Reached& a, const Reached& b) {
                if (a.r2 != b.r2) return a.r2 < b.r2;
                return RoutingTestAccess::route_tie_key(*match, owner, a.plot) <
                       RoutingTestAccess::route_tie_key(*match, owner, b.plot);
            });
            for (const Reached& r : group) list(r.plot);
        }
        return order;
    };

    // Halfway between neighbouring plots (equal distances), off open ground, and at random.
    std::vector<Point> places{{24000, 12000}, {48000, 34000}, {36000, 23000}, {60000, 45000}, {24000, 23000},
                              {72000, 45000}, OPEN_SE};
    SimRng rng(97);
    for (int i = 0; i < 60; ++i) {
        // The fixed seed repeats the same places on each run. Braces evaluate their elements from
        // left to right, so x is drawn before y on every compiler.
        places.push_back({rng.roll(96000), rng.roll(68000)});
    }
    // Points on the bisector of every two plots: both at one distance, so the tie key decides.
    for (std::int64_t a = 0; a < match->_plot_count(); ++a) {
        for (std::int64_t b = a + 1; b < match->_plot_count(); ++b) {
            const SimMatch::MuPoint ca = RoutingTestAccess::centre(*match, a);
            const SimMatch::MuPoint cb = RoutingTestAccess::centre(*match, b);
            // Dividing by the greatest common divisor reduces the vector between the centres to
            // its smallest whole-number form, which keeps the points below exactly on the bisector
            // without rounding. The lower bound of 1 avoids a division by zero should two centres
            // coincide.
            const std::int64_t g = std::max<std::int64_t>(1, std::gcd(std::abs(cb.x - ca.x), std::abs(cb.y - ca.y)));
            for (const std::int64_t t : {-12, -5, 3, 9}) {
                // Starts at the midpoint and goes t * 1000 steps at right angles to the line
                // between the centres. Example: plots 0 and 1 give the vector (24000, 0) and g
                // 24000, so t = 3 yields (24000, 12000 + 3000).
                const Point p{(ca.x + cb.x) / 2 - t * 1000 * (cb.y - ca.y) / g, (ca.y + cb.y) / 2 + t * 1000 * (cb.x - ca.x) / g};
                if (p.first >= 0 && p.second >= 0 && p.first <= 96000 && p.second <= 68000) {
                    places.push_back(p);
                }
            }
        }
    }
    std::vector<Point> targets{{95000, 67000}, {1000, 1000}, {1000, 67000}, {84000, 12000}};
    const SimMatch::MuPoint gate_of_plot_6 = match->_plot_gate_point(6, 3);
    // Gate 3 of plot 6 is the one target standing on a gate, at (54000, 34000); it brings the rule
    // for guarding plots into play when sealed targets are allowed.
    targets.push_back({gate_of_plot_6.x, gate_of_plot_6.y});
    std::size_t with_several = 0;
    std::size_t with_tie = 0;
    for (const std::int64_t owner : {HOME, ENEMY}) {
        for (const Point& from : places) {
            for (const Point& to : targets) {
                for (const bool allow_sealed : {false, true}) {
                    UnitState u = unit_at(owner, from);
                    // The goal is thrown away; the query is made for the examination order it
                    // leaves in the match.
                    static_cast<void>(match->_terrain_route_target(u, to.first, to.second, allow_sealed));
                    const std::vector<std::int64_t> expected = expected_order(owner, from, to, allow_sealed);
                    // A unit on solid cliff leaves it before any plot is examined.
                    bool on_cliff = false;
                    for (std::int64_t plot = 0; plot < match->_plot_count(); ++plot) {
                        on_cliff = on_cliff || match->_plot_point_is_solid_cliff(plot, from.first, from.second);
                    }
                    // From solid cliff the query returns early, so the recorded order would not
                    // belong to this case. With no plot in reach there is no order to compare.
                    if (on_cliff || expected.empty()) {
                        continue;
                    }
                    with_several += expected.size() > 1 ? 1 : 0;
                    for (std::size_t i = 1; i < expected.size(); ++i) {
                        // Counts neighbours in the expected order at exactly equal distance, the
                        // places where the tie key or the index has to decide.
                        const auto r2_of = [&](std::int64_t plot) {
                            const SimMatch::MuPoint c = RoutingTestAccess::centre(*match, plot);
                            return FixedMath::dist_sq(c.x, c.y, from.first, from.second);
                        };
                        with_tie += r2_of(expected[i]) == r2_of(expected[i - 1]) ? 1 : 0;
                    }
                    EXPECT_EQ(RoutingTestAccess::examined_plots(*match), expected)
                        << "owner " << owner << " from " << from.first << "," << from.second << " to " << to.first
                        << "," << to.second << (allow_sealed ? " (sealed gate target allowed)" : "");
                }
            }
        }
    }
    // These two counts keep the test from passing emptily, should a change of map or places leave
    // it with single plots or without ties.
    EXPECT_GT(with_several, 100u) << "the cases must examine several plots";
    EXPECT_GT(with_tie, 20u) << "the cases must meet equal distances";
}

// Follows a complete detour by setting the unit on each spoke in turn and asking again, feeding
// the remembered spoke and direction from one query into the next. The expected tour is 7, 6, 5,
// 4; from spoke 4 at (25100, 34000) the way to (24000, 45000) is free.
TEST(PlotRoutingTest, SpokeDetourCirclesUntilTheWayIsClear) {
    for (const bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        const auto match = arena(legacy);
        constexpr Point target{24000, 45000};
        UnitState u = unit_at(ENEMY, {48000, 23000});
        Point goal = match->_terrain_route_target(u, target.first, target.second);
        std::vector<std::int64_t> visited;
        // Each arrival at a spoke either advances one spoke or, with the way clear, ends the detour.
        for (int guard = 0; guard < 10 && goal != target; ++guard) {
            visited.push_back(u.nav_detour_spoke);
            const SimMatch::MuPoint s = RoutingTestAccess::spoke(*match, PLOT, u.nav_detour_spoke);
            ASSERT_EQ(goal, Point(s.x, s.y));
            if (visited.size() == 1) {
                // Not yet within 250 mu of it: the same spoke again.
                u.x = s.x + 300;
                u.y = s.y;
                EXPECT_EQ(match->_terrain_route_target(u, target.first, target.second), goal);
            }
            u.x = s.x;
            u.y = s.y;
            goal = match->_terrain_route_target(u, target.first, target.second);
        }
        EXPECT_EQ(visited, (std::vector<std::int64_t>{7, 6, 5, 4}));
        EXPECT_EQ(goal, target);
        expect_memory(u, {-1, -1, -1, -1, -1});
    }
}

TEST(PlotRoutingTest, SpokesOutsideTheMapAreNeverChosen) {
    const auto match = arena(false);
    // Plot 0 nearer the west edge than any plot of the arena: its spoke 4 lies
    // outside the map and would otherwise win, since it clears the way.
    RoutingTestAccess::move_plot(*match, 0, {9000, 20000});
    const SimMatch::MuPoint outside = RoutingTestAccess::spoke(*match, 0, 4);
    ASSERT_LT(outside.x, 0);
    UnitState u = unit_at(ENEMY, {1000, 32000});
    const Point goal = match->_terrain_route_target(u, 1000, 8000);
    const SimMatch::MuPoint s3 = RoutingTestAccess::spoke(*match, 0, 3);
    EXPECT_EQ(goal, Point(s3.x, s3.y));
    expect_memory(u, {-1, -1, 0, 3, 1});
}

// On a map without plots nothing can be circled, so a detour remembered for plot 3 is stale and
// must go. The direction of -1 survives, as it does whenever a detour is dropped.
TEST(PlotRoutingTest, WithoutPlotsTheTargetComesBackAndTheSpokeMemoryClears) {
    MatchConfig config = MatchConfig::create_for_map(ContentCatalog::MAP_DUEL_2, 5);
    const auto match = SimMatch::create(config);
    UnitState u = unit_at(0, {5000, 5000});
    set_memory(u, {-1, -1, 3, 2, -1});
    EXPECT_EQ(match->_terrain_route_target(u, 20000, 7000), Point(20000, 7000));
    EXPECT_EQ(match->_plot_count(), 0);
    expect_memory(u, {-1, -1, -1, -1, -1});
}

// ---- whole matches

TEST(PlotRoutingTest, TwelvePlayerBotMatchOnThePlateauArenaEnds) {
    for (const bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        MatchConfig config = MatchConfig::create_for_map(ContentCatalog::MAP_KVX_ARENA_12, 2718);
        config.max_ticks = 3000;
        config = test::all_bots(config);
        if (legacy) {
            config.hero_assignments.assign(12, std::string(HeroCatalog::LEGACY_HERO_ID));
        }
        MatchRunner first = MatchRunner::create(config);
        // A second match from the same config is run beside the first; equal state hashes at the
        // end show that the simulation is deterministic, routing included.
        MatchRunner second = MatchRunner::create(config);
        // One tick more than max_ticks, so a match that nobody wins earlier still gets to its time
        // limit.
        first.run(3001);
        second.run(3001);
        const MatchState& state = first.match().state;
        // An ASSERT, because the last event is read below and means the end of the match just when
        // the match is over.
        ASSERT_TRUE(state.over) << "tick " << state.tick;
        EXPECT_LE(state.tick, 3000);
        EXPECT_NE(state.events.back().find("match_over winner="), std::string::npos) << state.events.back();
        EXPECT_EQ(state.state_hash(), second.match().state.state_hash());
    }
}

// A unit walks from the garage of every slot of the arena to the garage of
// every other slot, every gate open: it never sets foot on solid cliff, and it
// arrives within a few hundred ticks (in the legacy contract, all but the table below).
TEST(PlotRoutingTest, EverySlotReachesEveryOtherSlot) {
    struct Stall {
        std::int64_t from;
        std::int64_t to;
        Point at;
    };
    // The legacy rules, which recorded matches replay, route the plots in index
    // order: the ramp foot or spoke of a farther plot may lie behind a nearer
    // plot's cliff, and with no sideways slide the unit halts at that cliff's edge.
    // Golden: these halts are part of legacy replays; changing them must be deliberate.
    const Stall legacy_stalls[] = {
        {3, 4, {43476, 27300}}, {3, 8, {61678, 24108}}, {7, 0, {43879, 18233}},
        {7, 8, {43476, 49300}}, {11, 4, {43879, 40233}},
    };
    // Golden: the ticks of all arriving walks added up, a fingerprint of the routing
    // of both contracts; a change must be deliberate.
    const std::int64_t golden_total_ticks[2] = {19236, 17856};
    // Index 0 of the golden totals is fair and index 1 legacy. The two are not directly
    // comparable: fair adds up all 12 * 11 = 132 walks, legacy leaves out the five stalls and adds
    // up 127.
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        std::shared_ptr<SimMatch> match = arena(legacy);
        std::int64_t longest = 0;
        std::int64_t total = 0;
        for (std::int64_t from = 0; from < 12; ++from) {
            for (std::int64_t to = 0; to < 12; ++to) {
                if (from == to) continue;
                SCOPED_TRACE("slot " + std::to_string(from) + " to slot " + std::to_string(to));
                const SimMatch::MuPoint start = match->_plot_gate_point(from, 0);
                const SimMatch::MuPoint goal = match->_plot_gate_point(to, 0);
                // Gate 0 lies 6000 mu north of the centre, so adding 6000 to y gives the centre of
                // the plot.
                const Point from_centre{start.x, start.y + 6000};
                const Point to_centre{goal.x, goal.y + 6000};
                // The walker belongs to the player of the starting slot, so it leaves its own
                // plateau and enters a hostile one.
                UnitState u = unit_at(from, from_centre);
                std::int64_t ticks = 0;
                // Arrival is tested before each step, so ticks is the number of steps made.
                // Reaching 600 means the unit never arrived.
                for (; ticks < 600; ++ticks) {
                    const std::int64_t d = FixedMath::dist(u.x, u.y, to_centre.first, to_centre.second);
                    if (d <= Balance::MOVE_ORDER_ARRIVE_MU) break;
                    RoutingTestAccess::refresh(*match);
                    match->_step_toward(u, to_centre.first, to_centre.second, Balance::UNIT_BASE_SPEED_MU, d, 0);
                    // All twelve plots are checked after each step, not just the start and the
                    // goal, since a walk may pass others on the way.
                    for (std::int64_t plot = 0; plot < 12; ++plot) {
                        ASSERT_FALSE(match->_plot_point_is_solid_cliff(plot, u.x, u.y))
                            << "tick " << ticks << " at (" << u.x << ", " << u.y << ") on plot " << plot;
                    }
                }
                const Stall* stall = nullptr;
                for (const Stall& s : legacy_stalls) {
                    // The table applies to legacy alone; under the fair contract these same five
                    // walks have to arrive.
                    if (legacy && s.from == from && s.to == to) stall = &s;
                }
                if (stall != nullptr) {
                    // A listed stall must still stall, and at exactly the recorded point. The walk
                    // is then left out of longest and total.
                    EXPECT_EQ(ticks, 600);
                    EXPECT_EQ(Point(u.x, u.y), stall->at);
                    continue;
                }
                EXPECT_LT(ticks, 600) << "stuck at (" << u.x << ", " << u.y << ")";
                longest = std::max(longest, ticks);
                total += ticks;
            }
        }
        // The far corners are about 90000 mu apart: a few hundred ticks at 340 mu a tick.
        EXPECT_GT(longest, 200);
        EXPECT_EQ(total, golden_total_ticks[legacy ? 1 : 0]);
    }
}

// Walks where the rules of two plots, or of two ramps of one plot, meet: each
// once turned the unit back every other tick. Fair contract: each arrives,
// never on solid cliff. Golden: the ticks are a fingerprint of these routes;
// a change must be deliberate.
TEST(PlotRoutingTest, WalksWhereTwoRulesMeetArrive) {
    struct Walk {
        const char* name;
        Point from;
        Point to;
        int sealed_gates;  // of plot 5, against the walker
        std::int64_t ticks;
    };
    // The last walk is the easiest to follow: from (47500, 34000) to (43500, 34300) it is 4011 mu,
    // and at 340 mu a tick that makes 12 steps straight up the ramp. The first is 26695 mu as the
    // crow flies, about 79 ticks, and takes 85 because it has to round plot 6.
    const Walk walks[] = {
        {"past plot 6 to plot 7's plateau", {60287, 44661}, {85279, 35279}, 0, 85},
        {"past plot 6 to plot 5's plateau", {59426, 44422}, {34432, 35568}, 0, 89},
        {"from sealed gate 3's foot of plot 5 to its plateau", {25787, 33316}, {36679, 33321}, 1 << 3, 78},
        {"up plot 5's gate 1 ramp to a point on it", {47500, 34000}, {43500, 34300}, 0, 12},
    };
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.name);
        // A new arena for each walk, so the seal of one does not close a gate for the next.
        const auto match = arena(false);
        seal_gates(*match, w.sealed_gates);
        UnitState u = unit_at(ENEMY, w.from);
        std::int64_t ticks = 0;
        // The limit of 400 is far above the recorded counts, so a unit that swings to and fro ends
        // with 400 and fails the comparison below.
        for (; ticks < 400; ++ticks) {
            const std::int64_t d = FixedMath::dist(u.x, u.y, w.to.first, w.to.second);
            if (d <= Balance::MOVE_ORDER_ARRIVE_MU) break;
            RoutingTestAccess::refresh(*match);
            match->_step_toward(u, w.to.first, w.to.second, Balance::UNIT_BASE_SPEED_MU, d, 0);
            for (std::int64_t plot = 0; plot < 12; ++plot) {
                ASSERT_FALSE(match->_plot_point_is_solid_cliff(plot, u.x, u.y)) << "tick " << ticks;
            }
        }
        EXPECT_EQ(ticks, w.ticks) << "at (" << u.x << ", " << u.y << ")";
    }
}

}  // namespace
}  // namespace qv
