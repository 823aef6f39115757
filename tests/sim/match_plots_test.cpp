/*
 * Checks how SimMatch turns base plots into terrain: which points are plateau, ramp or solid
 * cliff, which gates a barricade seals and which steps are blocked. The arena tests create a
 * twelve-player match without units, build the plot table, add structures and compare the answers
 * with hand-worked cases, a brute-force loop or a second match. Seal answers are kept for a tick,
 * so a structure has to be placed before the first ask or be followed by next_tick. The last tests
 * cover rounding and the circle crossings, down to the bits of a generated table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "sim/content/hero_catalog.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/match_state.hpp"
#include "sim/terrain_reals.hpp"

namespace qv {

// Reaches the plot table and helpers inside SimMatch, so that tests read and reset the engine's
// own state and not a copy of its logic. It is declared in qv and not in the anonymous namespace
// below, whose names belong to this source file alone and could not be named by a class in a
// shared header. next_tick, drop_band_blocks and forget_step_answers change the match they are
// given.
struct PlotsTestAccess {
    // One entry per plot: the id of the player seated there, or -1 for an empty plot. It is
    // returned by value, so a test may change the match afterwards without altering what it has
    // read.
    static std::vector<std::int64_t> seated(const SimMatch& m) { return m._plots.seated_pid; }
    // True once the table has been worked out, even for a map without plots, so it must not be
    // read as a sign that plots exist.
    static bool built(const SimMatch& m) { return m._plots.built; }
    // What the stat refresh does at the start of every tick.
    static void next_tick(SimMatch& m) { m._reset_plot_tick_memos(); }
    // Tells whether the segment from (fx, fy) to (tx, ty) keeps its distance from the line of the
    // circle, in whole mu. A segment lying wholly inside can be clear as well: with radius 6000
    // and clearance k, the step from the centre to (6000 - k, 0) is clear and the one to (6001 -
    // k, 0) is not.
    static bool clear_of_circle(SimMatch::MuPoint c, std::int64_t r, std::int64_t fx, std::int64_t fy, std::int64_t tx,
                                std::int64_t ty) {
        return SimMatch::_segment_clear_of_circle(c, r, fx, fy, tx, ty);
    }
    // The distance in mu that a segment must keep to count as clear. The edge cases are built from
    // it and do not repeat the number, so they move along when the engine's constant changes.
    static constexpr std::int64_t CLEARANCE = SimMatch::CIRCLE_CLEARANCE_MU;
    // The exact answer: bit p is set when the box touches the square around plot p, shared sides
    // included. The lower bound of each pair comes first.
    static std::int64_t reach_mask(const SimMatch& m, std::int64_t x0, std::int64_t x1, std::int64_t y0,
                                   std::int64_t y1) {
        return m._plot_reach_mask(x0, x1, y0, y1);
    }
    // The grid's answer, which holds the bits of the exact mask and possibly more. A test may
    // therefore check only that (candidates & exact) equals exact, and must not compare the two
    // masks for equality.
    static std::int64_t box_candidates(const SimMatch& m, std::int64_t x0, std::int64_t x1, std::int64_t y0,
                                       std::int64_t y1) {
        return m._plot_box_candidates(x0, x1, y0, y1);
    }
    // Indexes the table with no range check, so the table has to be built and plot has to be one
    // of its indices. _plot_gate_point, by contrast, accepts a bad index and answers (0, 0).
    static SimMatch::MuPoint centre(const SimMatch& m, std::int64_t plot) {
        return m._plots.centers_mu[static_cast<std::size_t>(plot)];
    }
    // Leaves the step test to walk every plot the box reaches, as with no band blocks.
    static void drop_band_blocks(SimMatch& m) {
        // Both fields go together, so that no column count is left describing an empty list.
        // Afterwards band_mask returns false, which the banded comparison asserts before it
        // starts.
        m._plots.band_columns = 0;
        m._plots.band_blocks.clear();
    }
    // The result tells whether the band blocks had an answer for the box; the plots to test come
    // back through mask. With the blocks dropped the result is false.
    static bool band_mask(SimMatch& m, std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1,
                          std::uint64_t& mask) {
        return m._plots.band_mask(x0, x1, y0, y1, mask);
    }
    // The gate seals asked since the last tick's reset, in the order first asked.
    static std::vector<std::uint32_t> seals_asked(const SimMatch& m) { return m._plots.gate_seal_asked; }
    // Forgets the step answers kept from earlier asks.
    static void forget_step_answers(SimMatch& m) {
        // Only the flag is cleared and the rest of each entry stays, because an answer not marked
        // as known has to be worked out again at the next ask.
        for (PlotTable::StepAnswer& answer : m._plots.step_answers) {
            answer.known = false;
        }
    }
};

namespace {

using Access = PlotsTestAccess;
using MuPoint = SimMatch::MuPoint;
using Crossing = SimMatch::SegmentCircleCrossing;

// Also the number of plots in the arena, which lets player p sit on plot p. A hand-written team
// list needs this many entries.
constexpr std::int64_t PLAYERS = 12;
// Plot 5 of the arena (tiles (36, 34)): an inner plot with neighbours all round.
constexpr std::int64_t PLOT = 5;
// The centre of PLOT in mu, 1000 to the tile. The case tables give offsets from this point, so a
// case such as (6000, 8000) can be read directly as 10000 from the centre.
constexpr MuPoint C{36000, 34000};

// The twelve-base arena with every player on the plot of its own id and no
// units or structures. Teams are the player ids unless given.
std::shared_ptr<SimMatch> make_arena(bool fair, std::vector<std::int32_t> teams = {}) {
    MatchConfig config = MatchConfig::create_for_map("kvx_arena_12", 11);
    // One hero for all twelve players. The choice matters to the gate tie keys: with the default
    // hero they depend on the direction of the map centre, with the legacy hero they stay the
    // plain gate index.
    config.hero_assignments.assign(PLAYERS, std::string(fair ? HeroCatalog::DEFAULT_HERO_ID
                                                             : HeroCatalog::LEGACY_HERO_ID));
    // The index is the player and the value the plot. The list is emptied first so that the
    // entries appended below start at player 0 and seat each player on the plot of its own id.
    config.base_slot_assignments.clear();
    for (std::int32_t p = 0; p < PLAYERS; ++p) {
        config.base_slot_assignments.push_back(p);
        // An empty list grows by one entry per pass and ends as 0 to 11, a team for each player. A
        // list of twelve is left alone. A shorter one would be padded from 0 and not from its own
        // length, so {5, 5} would go on with 0, 1, 2; pass either none or all twelve.
        if (teams.size() < static_cast<std::size_t>(PLAYERS)) {
            teams.push_back(p);
        }
    }
    config.team_assignments = teams;
    auto match = SimMatch::create(config);
    // Cleared after creation, so that no structure from the start of the match can be found as a
    // seal. The bases stay: a standing garage is one condition for a seal, and the route keys are
    // measured from it.
    match->state.units.clear();
    match->state.barricades.clear();
    match->state.events.clear();
    // Moves the clock off zero without running a tick. This does not build the plot table; tests
    // call _ensure_plot_cache themselves, and some depend on the time before the table exists.
    match->state.tick = 10;
    match->debug_trace_enabled = false;
    return match;
}

// Players 5 and 6 are allies, everyone else stands alone.
std::shared_ptr<SimMatch> make_allied_arena() {
    // Entry 6 repeats team 5 while the seats stay 5 and 6. In the tests player 5 is thus the owner
    // of PLOT, player 6 the ally and player 7 the enemy.
    return make_arena(true, {0, 1, 2, 3, 4, 5, 5, 7, 8, 9, 10, 11});
}

// Appends a structure straight to the match state and returns the stored record. The reference may
// dangle once the list grows again, so copy what you need from it at once. Nothing tells the plot
// table about the new record: a gate already asked about in this tick keeps its answer until
// next_tick.
BarricadeState& add_structure(SimMatch& m, std::int64_t owner, std::int64_t x, std::int64_t y,
                              std::string_view kind = BarricadeState::STRUCTURE_KIND_BARRICADE,
                              std::int64_t hp = 300) {
    BarricadeState b;
    // Ids follow the length of the list: 100 for the first record, 101 for the second. They stay
    // distinct while records are only appended or the whole list is cleared; removing one of
    // several and then adding another can repeat an id.
    b.id = 100 + static_cast<std::int64_t>(m.state.barricades.size());
    b.player_id = owner;
    // Stays 0 whichever gate the structure stands at. A seal found at gate 2 therefore shows that
    // the position decides and not this field.
    b.slot = 0;
    b.structure_kind = std::string(kind);
    b.x = x;
    b.y = y;
    b.hp = hp;
    m.state.barricades.push_back(b);
    return m.state.barricades.back();
}

// Copies the bit pattern, which makes a comparison stricter than ==: 0.0 and -0.0 differ, and a
// NaN equals another with the same bits. memcpy is the defined way to do it, since reading a
// double through an integer pointer would break the aliasing rules.
std::uint64_t bits(double v) {
    std::uint64_t out = 0;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

// The single-precision twin. It has to be an overload of its own: a float passed to the double
// function would be widened, and its 64 bits could not be compared with a 32-bit golden value.
std::uint32_t bits(float v) {
    std::uint32_t out = 0;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

// ---------------------------------------------------------------- the table

TEST(MatchPlotsTest, MapWithoutPlotsBlocksNothing) {
    auto match = SimMatch::create(MatchConfig::create_for_map("foundry_cross_4", 3));
    SimMatch& m = *match;
    // Each row is from x, from y, to x, to y: standing still, a short diagonal, a long diagonal
    // and a straight run. With no plots there is no cliff to meet, so each step is open, and its
    // end point lies inside no plot.
    const std::int64_t steps[][4] = {{0, 0, 0, 0}, {6000, 6000, 6300, 6300}, {1000, 1000, 60000, 60000}, {20000, 20000, 20000, 30000}};
    for (const auto& s : steps) {
        EXPECT_FALSE(m._terrain_blocks_step(0, s[0], s[1], s[2], s[3]));
        EXPECT_EQ(m._plot_inside_mask_for_position(s[2], s[3]), 0);
    }
    // The test never called _ensure_plot_cache, and still the table counts as built. The flag says
    // that the work was done, the count of 0 on the next line that nothing was found.
    EXPECT_TRUE(Access::built(m));
    EXPECT_EQ(m._plot_count(), 0);
    // The mask is empty because there are no plots, while the gate asked about two lines below is
    // passable because nothing can seal it. A zero mask is therefore no proof that gates are
    // closed.
    EXPECT_EQ(m._passable_plot_mask_for_owner(0), 0);
    EXPECT_EQ(m._gate_seal_barricade(0, 0), nullptr);
    EXPECT_TRUE(m._gate_passable(0, 0, 1));
    // Without plots the keys fall back to the number asked about, the gate for the first two and
    // the plot for the last, so sorting by them still gives a definite order.
    EXPECT_EQ(m._plot_gate_local_tie_key(0, 3), 3);
    EXPECT_EQ(m._plot_gate_combat_identity_key(0, 2), 2);
    EXPECT_EQ(m._plot_local_route_tie_key(0, 4), 4);
}

// Pins the layout of the table and who sits where. The plots form four columns at x 12000, 36000,
// 60000 and 84000 and three rows at y 12000, 34000 and 56000, numbered row by row, so plot 11 is
// centred on (84000, 56000). Gates lie 6000 from the centre: 0 towards smaller y, 1 towards larger
// x, 2 towards larger y and 3 towards smaller x.
TEST(MatchPlotsTest, ArenaTableHoldsOnePlotPerPackageAndItsSeatedPlayer) {
    auto match = make_arena(true);
    SimMatch& m = *match;
    // Has to come before _ensure_plot_cache, because the seating is read when the table is built.
    // Player 3 names slot 3 too, so three players want it, while slots 10 and 11 are named by
    // nobody.
    m.state.config.base_slot_assignments = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 3, 3};  // 10 and 11 both name slot 3
    m._ensure_plot_cache();
    ASSERT_EQ(m._plot_count(), 12);
    EXPECT_EQ(m._plot_gate_point(0, 0), (MuPoint{12000, 6000}));
    EXPECT_EQ(m._plot_gate_point(11, 1), (MuPoint{90000, 56000}));
    EXPECT_EQ(m._plot_gate_point(PLOT, 2), (MuPoint{36000, 40000}));
    EXPECT_EQ(m._plot_gate_point(PLOT, 3), (MuPoint{30000, 34000}));
    // The last player to name a slot gets it: slot 3 goes to 11, ahead of 3 and 10. The two slots
    // without a player read -1. Here the index is the plot and the value the player, the reverse
    // of the assignment list.
    EXPECT_EQ(Access::seated(m), (std::vector<std::int64_t>{0, 1, 2, 11, 4, 5, 6, 7, 8, 9, -1, -1}));

    // Later changes to the configuration never rebuild the table.
    m.state.config.base_slot_assignments = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    m._ensure_plot_cache();
    // A rebuilt table would seat player 11 on plot 0, as the new list says.
    EXPECT_EQ(Access::seated(m)[0], 0);
}

// Asks the region questions about a set of points around PLOT. The plateau is what lies nearer
// than 6000 to the centre, and the ring runs from 6000 up to, but not including, 10000. Within the
// ring a point is solid cliff unless it lies in the corridor of a gate, which reaches 1000 to
// either side of an axis.
TEST(MatchPlotsTest, RegionsOfAPlot) {
    auto match = make_arena(true);
    SimMatch& m = *match;
    m._ensure_plot_cache();
    // dx and dy are offsets from the centre of PLOT, and gate is the corridor the offset falls in,
    // -1 for none. The three flags are linked: inside implies envelope, and solid needs envelope
    // with neither inside nor a gate.
    struct Case {
        std::int64_t dx, dy, gate;
        bool inside, envelope, solid;
    };
    // Some points lie exactly on a circle, because 3600 and 4800 give 6000 and 6000 and 8000 give
    // 10000. The first point belongs to the ring and the second to open ground, as neither circle
    // counts as its own inside. The corridor includes its edge: 1000 from the axis is still gate,
    // 1001 is not. That holds on the plateau too, where (1001, 1001) has no gate and yet is not
    // solid.
    const Case cases[] = {
        {0, 0, 1, true, true, false},
        {5999, 0, 1, true, true, false},
        {6000, 0, 1, false, true, false},       // the rim is ring, here a ramp
        {3600, -4800, -1, false, true, true},   // on the rim off the ramps: cliff
        {0, -9999, 0, false, true, false},
        {0, 10000, 2, false, false, false},     // the outer rim is open ground
        {6000, 8000, -1, false, false, false},
        {1000, 8000, 2, false, true, false},    // 1000 from the axis is still ramp
        {1001, 8000, -1, false, true, true},
        {-8000, -1000, 3, false, true, false},
        {-8000, 1001, -1, false, true, true},
        {1000, 1000, 1, true, true, false},     // on the diagonal the x axis decides
        {-1000, -1000, 3, true, true, false},
        {1001, 1001, -1, true, true, false},
        {-5000, 999, 3, true, true, false},
        {20000, 0, 1, false, false, false},     // corridors run on past the ring (onto plot 6)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.dx << ", " << c.dy << ")");
        // Takes the bare offset, with neither plot nor distance limit, which is why (20000, 0)
        // still answers gate 1 far beyond the ring.
        EXPECT_EQ(SimMatch::_plot_gate_from_boundary_vector(c.dx, c.dy), c.gate);
        EXPECT_EQ(m._plot_radially_inside(PLOT, C.x + c.dx, C.y + c.dy), c.inside);
        EXPECT_EQ(m._plot_within_outer_cliff_envelope(PLOT, C.x + c.dx, C.y + c.dy), c.envelope);
        EXPECT_EQ(m._plot_point_is_solid_cliff(PLOT, C.x + c.dx, C.y + c.dy), c.solid);
        // Only PLOT's bit is compared with inside, since an offset can reach a neighbour: (20000,
        // 0) is x 56000, 4000 from the centre of plot 6, whose bit is then set.
        const std::int64_t bit = std::int64_t{1} << PLOT;
        EXPECT_EQ((m._compute_plot_inside_mask(C.x + c.dx, C.y + c.dy) & bit) != 0, c.inside);
        // Compares whole masks, so the bits of the other plots have to agree as well.
        EXPECT_EQ(m._plot_inside_mask_for_position(C.x + c.dx, C.y + c.dy),
                  m._compute_plot_inside_mask(C.x + c.dx, C.y + c.dy));
    }
    // Indices outside the table answer "nothing there".
    EXPECT_FALSE(m._plot_point_is_solid_cliff(12, C.x + 8000, C.y + 8000));
    // Both ends of the range are tried: 12 is one past the last plot and -1 lies before the first.
    // For gate points the answer is (0, 0), which looks like any other position, so a caller
    // cannot recognise a bad index by the result.
    EXPECT_FALSE(m._plot_radially_inside(-1, 0, 0));
    EXPECT_EQ(m._plot_gate_point(12, 0), (MuPoint{}));
    EXPECT_EQ(m._plot_gate_point(0, 4), (MuPoint{}));
}

// Compares the position lookup with a direct test of each plot, three times over the same points.
// The first pass asks afresh, the second repeats the questions within the same tick, and the third
// follows a tick reset, so an answer wrongly kept at any of these stages shows up.
TEST(MatchPlotsTest, InsideMaskAgreesWithTheComputationAcrossTicks) {
    auto match = make_arena(true);
    SimMatch& m = *match;
    m._ensure_plot_cache();
    // Every plot tested directly, on and off the map.
    const auto brute_force = [&m](std::int64_t x, std::int64_t y) {
        std::int64_t mask = 0;
        for (std::int64_t plot = 0; plot < m._plot_count(); ++plot) {
            if (m._plot_radially_inside(plot, x, y)) {
                mask |= std::int64_t{1} << plot;
            }
        }
        return mask;
    };
    for (int pass = 0; pass < 3; ++pass) {
        // The steps 337 and 301 keep the points from lining up with the plots' round coordinates,
        // and the ranges run past the 96000 by 68000 map on all sides. That makes 303 by 246
        // points, or 74538 in each pass.
        for (std::int64_t x = -3000; x <= 99000; x += 337) {
            for (std::int64_t y = -3000; y <= 71000; y += 301) {
                // ASSERT ends the test at the first wrong point and prints its coordinates, where
                // EXPECT could report tens of thousands.
                ASSERT_EQ(m._plot_inside_mask_for_position(x, y), brute_force(x, y)) << x << "," << y;
            }
        }
        if (pass == 1) {
            Access::next_tick(m);
        }
    }
    // Two values written out by hand, since the sweep only compares answers of the same engine
    // with each other. The centre of plot 0 gives bit 0 alone, that of plot 11 bit 11 alone, or
    // 2048.
    EXPECT_EQ(m._compute_plot_inside_mask(12000, 12000), 1);
    EXPECT_EQ(m._compute_plot_inside_mask(84000, 56000), std::int64_t{1} << 11);
}

// ---------------------------------------------------------------- tie keys

TEST(MatchPlotsTest, BoxMasksHoldThePlotsWhoseSquareTheBoxTouches) {
    auto match = make_arena(true);
    SimMatch& m = *match;
    m._ensure_plot_cache();
    // With an empty table each mask would be 0 and the comparisons below would pass without
    // testing anything.
    ASSERT_GT(m._plot_count(), 0);
    // Half the side of the square that stands for a plot in box tests. With a reach of 10000, PLOT
    // covers x 26000 to 46000 and y 24000 to 44000. A box at a corner of that square counts as
    // touching, although the round cliff does not extend that far.
    constexpr std::int64_t reach = Balance::BASE_PLOT_CLIFF_OUTER_RADIUS_MU;
    const auto brute_force = [&m](std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1) {
        std::int64_t mask = 0;
        for (std::int64_t plot = 0; plot < m._plot_count(); ++plot) {
            const MuPoint c = Access::centre(m, plot);
            // A box misses the square when it lies wholly to one side of it. The comparisons are
            // strict, so a shared side is a touch: a box that starts at c.x + reach is in, one
            // that starts 1 mu later is out.
            if (!(x1 < c.x - reach || x0 > c.x + reach || y1 < c.y - reach || y0 > c.y + reach)) {
                mask |= std::int64_t{1} << plot;
            }
        }
        return mask;
    };
    // Boxes ending exactly on a square's side, one mu short of it, and off the map.
    const MuPoint c = Access::centre(m, PLOT);
    struct Box {
        std::int64_t x0, x1, y0, y1;
    };
    // Rows are x0, x1, y0, y1. The first touches the right side of the square, the second misses
    // it by 1 mu, and the fourth misses the left side by as much. The third and the last two meet
    // the square in a single corner each, three different ones. The fifth box touches no plot at
    // all and the sixth covers them all.
    const Box edges[] = {
        {c.x + reach, c.x + reach + 500, c.y, c.y},
        {c.x + reach + 1, c.x + reach + 500, c.y, c.y},
        {c.x - reach - 500, c.x - reach, c.y - reach - 9, c.y - reach},
        {c.x - reach - 500, c.x - reach - 1, c.y, c.y},
        {-50000, -40000, -50000, -40000},
        {-50000, 200000, -50000, 200000},
        // Corners on grid lines, for the grid's answer.
        {c.x + reach, c.x + reach + 2000, c.y - reach - 2000, c.y - reach},
        {c.x - reach - 1999, c.x - reach, c.y + reach, c.y + reach + 1999},
    };
    for (const Box& b : edges) {
        const std::int64_t exact = brute_force(b.x0, b.x1, b.y0, b.y1);
        EXPECT_EQ(Access::reach_mask(m, b.x0, b.x1, b.y0, b.y1), exact)
            << b.x0 << ".." << b.x1 << " x " << b.y0 << ".." << b.y1;
        // Checked in one direction only: a plot missing from the candidates is an error, a
        // superfluous one is merely more work for the caller.
        EXPECT_EQ(Access::box_candidates(m, b.x0, b.x1, b.y0, b.y1) & exact, exact)
            << b.x0 << ".." << b.x1 << " x " << b.y0 << ".." << b.y1;
    }
    // The shared side once more, now with a single point and with PLOT's bit looked at alone. This
    // does not go through brute_force, so a mistake in that helper cannot cover for one in the
    // engine.
    EXPECT_NE(Access::reach_mask(m, c.x + reach, c.x + reach, c.y, c.y) & (std::int64_t{1} << PLOT), 0);
    EXPECT_EQ(Access::reach_mask(m, c.x + reach + 1, c.x + reach + 1, c.y, c.y) & (std::int64_t{1} << PLOT), 0);
    for (std::int64_t x = -3000; x <= 99000; x += 1777) {
        for (std::int64_t y = -3000; y <= 71000; y += 1301) {
            // From a single point up to a box wider than the square of a plot, each half as high
            // as wide. The largest, 23000 by 11500, can span the 4000 gap between two neighbouring
            // squares and touch both.
            for (const std::int64_t w : {std::int64_t{0}, std::int64_t{240}, std::int64_t{1999}, std::int64_t{23000}}) {
                const std::int64_t exact = brute_force(x, x + w, y, y + w / 2);
                ASSERT_EQ(Access::reach_mask(m, x, x + w, y, y + w / 2), exact) << x << "," << y << " w " << w;
                // The grid's answer may hold more plots, never fewer.
                ASSERT_EQ(Access::box_candidates(m, x, x + w, y, y + w / 2) & exact, exact)
                    << x << "," << y << " w " << w;
            }
        }
    }
}

// Pins the keys that order the gates of a plot. Forward is the sign, on each axis, of the way from
// the plot to the map centre, so plot 4, level with the centre, has (1, 0). All sixteen pairs
// below fit one rule. Take gates 0 to 3 as (0, -1), (1, 0), (0, 1) and (-1, 0): the combat key is
// 16 - 8 * dot + |cross| of forward and gate, and the local key adds 2 unless the cross product is
// negative.
TEST(MatchPlotsTest, GateTieKeysFaceTheMapCentre) {
    auto match = make_arena(true);
    SimMatch& m = *match;
    // Before the table exists the keys are the plain gate index.
    EXPECT_EQ(m._plot_gate_local_tie_key(0, 0), 0);
    // From here on the keys change: the question asked just above gives 25 once the table is
    // there. Keys taken before and after must not be compared with each other.
    m._ensure_plot_cache();
    // Both arrays are indexed by gate. Combat keys may tie, as for gates 1 and 2 of plot 0, while
    // the local keys, 9 and 11 for the same two, tell all four gates of a plot apart.
    struct Row {
        std::int64_t plot;
        std::int64_t local[4];
        std::int64_t combat[4];
    };
    // Plot 0 looks along (1, 1). For gate 2, (0, 1), the dot product is 1 and the cross product 1
    // * 1 - 1 * 0 = 1, so combat is 16 - 8 + 1 = 9 and local 11. For gate 0, (0, -1), both
    // products are -1 and both keys are 16 + 8 + 1 = 25. Gates that face the centre thus get the
    // lower keys.
    const Row rows[] = {
        {0, {25, 9, 11, 27}, {25, 9, 9, 25}},    // (12, 12), forward (1, 1)
        {2, {27, 25, 9, 11}, {25, 25, 9, 9}},    // (60, 12), forward (-1, 1)
        {4, {17, 10, 19, 26}, {17, 8, 17, 24}},  // (12, 34), forward (1, 0)
        {7, {19, 26, 17, 10}, {17, 24, 17, 8}},  // (84, 34), forward (-1, 0)
    };
    for (const Row& row : rows) {
        for (std::int64_t gate = 0; gate < 4; ++gate) {
            SCOPED_TRACE(testing::Message() << "plot " << row.plot << " gate " << gate);
            EXPECT_EQ(m._plot_gate_local_tie_key(row.plot, gate), row.local[gate]);
            EXPECT_EQ(m._plot_gate_combat_identity_key(row.plot, gate), row.combat[gate]);
        }
    }
    // An index outside the table gives the gate back, one past the end as well as below zero.
    EXPECT_EQ(m._plot_gate_local_tie_key(12, 2), 2);
    EXPECT_EQ(m._plot_gate_combat_identity_key(-1, 1), 1);

    // The table is built here too, so the plain gate numbers are due to the legacy hero and not to
    // a missing table.
    auto legacy = make_arena(false);
    legacy->_ensure_plot_cache();
    for (std::int64_t gate = 0; gate < 4; ++gate) {
        EXPECT_EQ(legacy->_plot_gate_local_tie_key(0, gate), gate);
        EXPECT_EQ(legacy->_plot_gate_combat_identity_key(0, gate), gate);
    }
}

// Uses gate 0 of plot 0 as a probe, whose key is 0 without a table and 25 with one. An engine
// restored at tick 0 still answers without it, while one restored at tick 7 has to answer as a
// running match does, with no call to _ensure_plot_cache by the test.
TEST(MatchPlotsTest, RestoredEngineBuildsTheTableOnlyPastTickZero) {
    auto match = make_arena(true);
    match->state.tick = 0;
    auto fresh = SimMatch::from_state(match->state);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->_plot_gate_local_tie_key(0, 0), 0);
    match->state.tick = 7;
    auto running = SimMatch::from_state(match->state);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->_plot_gate_local_tie_key(0, 0), 25);
}

// Pins the key that ranks plots as seen by one owner. It packs two distances from the garage into
// one number: the way ahead plus b, times b + 1, and then the way sideways plus b. The way ahead
// therefore carries by far the greater weight. Unlike the gate keys, this one is more than an
// index even in a legacy arena such as this.
TEST(MatchPlotsTest, RouteTieKeyOrdersPlotsFromTheOwnersGarage) {
    auto match = make_arena(false);
    SimMatch& m = *match;
    m._ensure_plot_cache();
    // B = 96000 + 68000; owner 0 looks along (1, 1) from (12000, 12000).
    const std::int64_t b = 164000;
    // The owner's own plot is at distance 0 in both senses, so only the offsets b remain.
    EXPECT_EQ(m._plot_local_route_tie_key(0, 0), b * (b + 1) + b);
    // PLOT lies (24000, 22000) from the garage. Along (1, 1) that is 24000 + 22000 = 46000 ahead,
    // and sideways it is 1 * 22000 - 1 * 24000 = -2000. The offset b turns the negative part into
    // 162000.
    EXPECT_EQ(m._plot_local_route_tie_key(0, PLOT), (46000 + b) * (b + 1) - 2000 + b);
    // Plot 1 is (24000, 0) from the garage, 24000 ahead against 46000, and so ranks before PLOT.
    EXPECT_LT(m._plot_local_route_tie_key(0, 1), m._plot_local_route_tie_key(0, PLOT));
    // The spawn positions of the package, not the garage, give the forward axis.
    m.state.bases[0].x = 60000;
    // Seen from (60000, 12000), PLOT is (-24000, 22000) away. With forward still (1, 1) that is
    // -2000 ahead and 46000 sideways, as expected here. A forward taken from the moved garage
    // would be (-1, 1) and give 46000 and 2000.
    EXPECT_EQ(m._plot_local_route_tie_key(0, PLOT), (-2000 + b) * (b + 1) + 46000 + b);
    // No garage, or no such plot: the plot index.
    EXPECT_EQ(m._plot_local_route_tie_key(40, PLOT), PLOT);
    EXPECT_EQ(m._plot_local_route_tie_key(0, 12), 12);
}

// ---------------------------------------------------------------- seals

TEST(MatchPlotsTest, SealIsTheSeatedOwnersStandingBarricadeNearTheGate) {
    // dx and dy are measured from gate 1 of PLOT. blocking_pid is the player whose structure
    // closes the gate, or -1 when the gate is open.
    struct Case {
        const char* name;
        std::int64_t owner, dx, dy;
        bool tower;
        std::int64_t hp;
        bool garage_destroyed;
        std::int64_t blocking_pid;
    };
    // The first three rows seal, and each of the others fails one condition: distance, kind, hit
    // points, a standing garage or the right owner. The limit of 1500 is inclusive and measured in
    // a straight line: (-900, 1200) is exactly 1500 away and seals, though its two offsets add up
    // to 2100.
    const Case cases[] = {
        {"at the gate", PLOT, 0, 0, false, 300, false, PLOT},
        {"1500 away", PLOT, 1500, 0, false, 300, false, PLOT},
        {"1500 away off axis", PLOT, -900, 1200, false, 300, false, PLOT},
        {"1501 away", PLOT, 0, -1501, false, 300, false, -1},
        {"a tower", PLOT, 0, 0, true, 300, false, -1},
        {"fallen", PLOT, 0, 0, false, 0, false, -1},
        {"garage destroyed", PLOT, 0, 0, false, 300, true, -1},
        {"not the seated player", 6, 0, 0, false, 300, false, -1},
    };
    // Each row gets an arena of its own, because a seal answer lasts for the tick and a shared
    // match would carry it into the next row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto match = make_arena(true);
        SimMatch& m = *match;
        m._ensure_plot_cache();
        const MuPoint gate = m._plot_gate_point(PLOT, 1);
        add_structure(m, c.owner, gate.x + c.dx, gate.y + c.dy,
                      c.tower ? BarricadeState::STRUCTURE_KIND_TOWER : BarricadeState::STRUCTURE_KIND_BARRICADE, c.hp);
        m.state.bases[PLOT].destroyed = c.garage_destroyed;
        EXPECT_EQ(m._gate_blocking_pid(PLOT, 1), c.blocking_pid);
        // The other gates must stay open in each row. The nearest of them is about 8485 from gate
        // 1, far beyond the reach of 1500.
        for (const std::int64_t other : {0, 2, 3}) {
            EXPECT_EQ(m._gate_blocking_pid(PLOT, other), -1);
        }
    }
}

// Puts four structures at gate 2 to show that the order of the list decides. The fallen barricade
// and the tower do not qualify, the third record does at 1400 from the gate, and the fourth loses
// to it although it stands right at the gate.
TEST(MatchPlotsTest, FirstQualifyingBarricadeInStateOrderSeals) {
    auto match = make_arena(true);
    SimMatch& m = *match;
    m._ensure_plot_cache();
    const MuPoint gate = m._plot_gate_point(PLOT, 2);
    add_structure(m, PLOT, gate.x, gate.y, BarricadeState::STRUCTURE_KIND_BARRICADE, 0);
    add_structure(m, PLOT, gate.x, gate.y, BarricadeState::STRUCTURE_KIND_TOWER);
    // The id is copied within the same statement, since the next add_structure may move the list's
    // storage and leave the returned reference dangling. With two records already in the list it
    // is 102.
    const std::int64_t far_id = add_structure(m, PLOT, gate.x + 1400, gate.y).id;
    add_structure(m, PLOT, gate.x, gate.y);
    // Built for slot 0 but standing at gate 2: it seals gate 2.
    ASSERT_NE(m._gate_seal_barricade(PLOT, 2), nullptr);
    EXPECT_EQ(m._gate_seal_barricade(PLOT, 2)->id, far_id);
    EXPECT_EQ(m._gate_seal_barricade(PLOT, 0), nullptr);
}

// Follows seals through one tick and into the next. What lasts for the tick is the choice of the
// sealing record, or that there is none; the record itself has to be found afresh. Damage or a new
// barricade thus changes nothing until the next tick, while a record taken off the list stops
// answering at once.
TEST(MatchPlotsTest, SealAnswerHoldsForTheTick) {
    auto match = make_allied_arena();
    SimMatch& m = *match;
    m._ensure_plot_cache();
    const MuPoint gate = m._plot_gate_point(PLOT, 1);
    const std::int64_t id = add_structure(m, PLOT, gate.x, gate.y).id;
    ASSERT_NE(m._gate_seal_barricade(PLOT, 1), nullptr);

    // Felled later in the same tick: the first answer stands.
    m.state.barricades[0].hp = -5;
    ASSERT_NE(m._gate_seal_barricade(PLOT, 1), nullptr);
    EXPECT_EQ(m._gate_seal_barricade(PLOT, 1)->id, id);
    // Player 7 is an enemy of player 5. Passability follows the kept seal, so the gate stays
    // closed to it although the barricade is at -5 hit points.
    EXPECT_FALSE(m._gate_passable(PLOT, 1, 7));
    // A barricade placed after the first ask does not seal until the next tick.
    const MuPoint gate3 = m._plot_gate_point(PLOT, 3);
    // This ask is needed for the test: it settles for the tick that gate 3 has no seal. Had the
    // barricade been added before the first ask, it would seal the gate straight away.
    EXPECT_EQ(m._gate_seal_barricade(PLOT, 3), nullptr);
    add_structure(m, PLOT, gate3.x, gate3.y);
    EXPECT_EQ(m._gate_seal_barricade(PLOT, 3), nullptr);

    // The list is looked at again and both answers turn over: gate 1 has only the fallen barricade
    // left and opens, gate 3 now finds the standing one.
    Access::next_tick(m);
    EXPECT_EQ(m._gate_seal_barricade(PLOT, 1), nullptr);
    EXPECT_TRUE(m._gate_passable(PLOT, 1, 7));
    ASSERT_NE(m._gate_seal_barricade(PLOT, 3), nullptr);

    // A sealing record removed from the list later in the tick answers none, never a stale record.
    m.state.barricades.erase(m.state.barricades.begin());
    // Erasing the first record moves the sealing one from index 1 to index 0. The expected value
    // is a new lookup by id, so an engine that had kept a pointer or an index would fail here.
    EXPECT_EQ(m._gate_seal_barricade(PLOT, 3), m._find_barricade_by_id(m.state.barricades[0].id));
    m.state.barricades.clear();
    EXPECT_EQ(m._gate_seal_barricade(PLOT, 3), nullptr);
}

// Shows that passability depends on who asks: the seated player and its ally walk through a sealed
// gate, an enemy does not. A plot leaves a player's passable mask only once all four of its gates
// are closed to that player.
TEST(MatchPlotsTest, SealedGateIsClosedToEnemiesOnly) {
    auto match = make_allied_arena();
    SimMatch& m = *match;
    m._ensure_plot_cache();
    const std::int64_t bit = std::int64_t{1} << PLOT;
    // Bits 0 to 11 set, which is 4095. Without PLOT's bit, 32, it is 4063.
    const std::int64_t every_plot = (std::int64_t{1} << 12) - 1;
    EXPECT_EQ(m._passable_plot_mask_for_owner(7), every_plot);

    // The mask asked for just above has settled the gates as open for this tick. Without the
    // reset, the barricades placed below would go unnoticed.
    Access::next_tick(m);
    for (std::int64_t gate = 0; gate < 3; ++gate) {
        const MuPoint point = m._plot_gate_point(PLOT, gate);
        add_structure(m, PLOT, point.x, point.y);
    }
    EXPECT_FALSE(m._gate_passable(PLOT, 0, 7));
    EXPECT_TRUE(m._gate_passable(PLOT, 0, 6));  // ally
    EXPECT_TRUE(m._gate_passable(PLOT, 0, PLOT));
    EXPECT_TRUE(m._gate_passable(PLOT, 3, 7));  // the fourth gate is still open
    EXPECT_EQ(m._passable_plot_mask_for_owner(7), every_plot);

    // Needed once more, as gate 3 was asked about and found open a moment ago.
    Access::next_tick(m);
    const MuPoint last = m._plot_gate_point(PLOT, 3);
    add_structure(m, PLOT, last.x, last.y);
    EXPECT_EQ(m._passable_plot_mask_for_owner(7), every_plot & ~bit);
    EXPECT_EQ(m._passable_plot_mask_for_owner(6), every_plot);
    EXPECT_EQ(m._passable_plot_mask_for_owner(PLOT), every_plot);
    // Memoised for the tick, like the seals it is made of.
    m.state.barricades.clear();
    EXPECT_EQ(m._passable_plot_mask_for_owner(7), every_plot & ~bit);
    Access::next_tick(m);
    EXPECT_EQ(m._passable_plot_mask_for_owner(7), every_plot);
}

// ---------------------------------------------------------------- the step test

TEST(MatchPlotsTest, TerrainBlocksStep) {
    auto match = make_allied_arena();
    SimMatch& m = *match;
    // Creating the match and setting its tick to 10 have not built the table, so the call below
    // does the work.
    EXPECT_FALSE(Access::built(m));
    m._ensure_plot_cache();
    const MuPoint seal = m._plot_gate_point(PLOT, 1);
    add_structure(m, PLOT, seal.x, seal.y);  // gate 1 sealed against everyone but players 5 and 6

    // owner is the player who takes the step, not the one who holds the plot.
    struct Case {
        const char* name;
        std::int64_t owner, fx, fy, tx, ty;  // offsets from the plot centre
        bool blocked;
    };
    // A step starting on cliff is open only if it heads outward, within 30 degrees of the line
    // from the centre. At (6000, 6000) that line points to 45 degrees; (268, 1000) points to
    // 74.997 and passes, (267, 1000) to 75.05 and does not. The step beside the ramp starts in the
    // corridor but meets the 6000 circle near y 1017, beyond the 1000 limit. The chord at y -9990
    // meets the outer circle 447 from the axis, on the ramp, the one at -9800 about 1990 from it,
    // on cliff.
    const Case cases[] = {
        {"off the cliff straight out", 7, 6000, 6000, 6100, 6100, false},
        {"off the cliff just inside 30 degrees", 7, 6000, 6000, 6268, 7000, false},
        {"off the cliff just past 30 degrees", 7, 6000, 6000, 6267, 7000, true},
        {"off the cliff just inside 30 degrees, other side", 7, 6000, 6000, 9732, 7000, false},
        {"off the cliff just past 30 degrees, other side", 7, 6000, 6000, 9733, 7000, true},
        {"along the cliff", 7, 6000, 6000, 6100, 5900, true},
        {"into the cliff", 7, 6000, 6000, 5900, 5900, true},
        {"standing on the cliff", 7, 6000, 6000, 6000, 6000, true},
        {"standing on a ramp", 7, 8000, 0, 8000, 0, false},
        {"standing on the plateau", 7, 0, 0, 0, 0, false},
        {"plateau onto cliff", 7, 4000, 4000, 4300, 4300, true},
        {"outside onto cliff", 7, 7200, 7200, 7000, 7000, true},
        {"outside to the outer rim", 7, 6100, 8100, 6000, 8000, false},
        {"outer rim outward", 7, 6000, 8000, 6100, 8100, false},
        {"down a sealed ramp", 7, 7000, 200, 10500, 200, false},
        {"up a sealed ramp, enemy", 7, 6200, 0, 5800, 0, true},
        {"up a sealed ramp, ally", 6, 6200, 0, 5800, 0, false},
        {"up a sealed ramp, owner", PLOT, 6200, 0, 5800, 0, false},
        {"off a sealed plateau, enemy", 7, 5800, 0, 6200, 0, true},
        {"up an open ramp", 7, -6200, 0, -5800, 0, false},
        {"onto the plateau beside the ramp", 7, -6500, 900, -5500, 1100, true},
        {"chord clipping the ring twice", 7, -4000, -9800, 4000, -9800, true},
        {"chord across the foot of a ramp", 7, -1000, -9990, 1000, -9990, false},
        {"across the ring off the ramps", 7, 11000, 3000, -11000, 3000, true},
        {"between plots", 7, 12000, -300, 12000, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A seal counts only where the step crosses the inner circle at its gate, in either
        // direction. The enemy may therefore walk down the sealed ramp from (7000, 200), being
        // outside that circle already, but can neither climb up through gate 1 nor leave the
        // plateau by it.
        EXPECT_EQ(m._terrain_blocks_step(c.owner, C.x + c.fx, C.y + c.fy, C.x + c.tx, C.y + c.ty), c.blocked);
    }
}

// Steps that ask a seal (across the rim at a gate) and steps that ask none
// (the cliff, open ground), asked tick after tick by an enemy, an ally and
// the owner while the seal rises and falls: every answer of the engine that
// keeps its answers is the one worked out afresh for the same state.
TEST(MatchPlotsTest, KeptStepAnswersAreTheFreshOnes) {
    // Both matches pass through the same states. warm keeps its step answers for the whole test,
    // while cold loses them before each question, so a difference means that warm reused an answer
    // its state no longer supports.
    auto warm_match = make_allied_arena();
    auto cold_match = make_allied_arena();
    SimMatch& warm = *warm_match;
    SimMatch& cold = *cold_match;
    warm._ensure_plot_cache();
    cold._ensure_plot_cache();
    struct Step {
        const char* name;
        std::int64_t fx, fy, tx, ty;  // offsets from the plot centre
    };
    // The first two steps cross the inner circle at gate 1, where the seal comes and goes, so
    // their answer changes for the enemy. The others must not change: gate 3 is never sealed in
    // this test, and the remaining steps pass through no gate.
    const Step steps[] = {
        {"up the ramp of gate 1", 6200, 0, 5800, 0},
        {"off the plateau by gate 1", 5800, 0, 6200, 0},
        {"up the open ramp of gate 3", -6200, 0, -5800, 0},
        {"into the cliff", 6000, 6000, 5900, 5900},
        {"across the ring off the ramps", 11000, 3000, -11000, 3000},
        {"between plots", 12000, -300, 12000, 300},
        {"on the plateau", 0, 0, 300, 300},
    };
    // Contains each kind of change between two ticks: the seal rises, stays up, falls and stays
    // down. Kept answers have to come through all four.
    const bool sealed_at[] = {false, true, true, false, true, false, false};
    const MuPoint seal = warm._plot_gate_point(PLOT, 1);
    for (std::size_t tick = 0; tick < std::size(sealed_at); ++tick) {
        for (SimMatch* m : {&warm, &cold}) {
            // With the list emptied first, the barricade gets the id 100 each time, so a seal that
            // rises again cannot be told from the earlier one by its id.
            m->state.barricades.clear();
            if (sealed_at[tick]) {
                add_structure(*m, PLOT, seal.x, seal.y);
            }
            // Only from here does the changed list count, as seal answers last for a tick.
            Access::next_tick(*m);
        }
        // The second round asks the same questions within the same tick, when warm can already use
        // what it kept from the first.
        for (int repeat = 0; repeat < 2; ++repeat) {
            for (const Step& step : steps) {
                for (const std::int64_t owner : {std::int64_t{7}, std::int64_t{6}, PLOT}) {
                    // Done in the innermost loop, so that no answer of cold can stem from an
                    // earlier step, owner or round. Only step answers are dropped; its seal
                    // answers last for the tick just as in warm.
                    Access::forget_step_answers(cold);
                    const std::int64_t fx = C.x + step.fx;
                    const std::int64_t fy = C.y + step.fy;
                    const std::int64_t tx = C.x + step.tx;
                    const std::int64_t ty = C.y + step.ty;
                    EXPECT_EQ(warm._terrain_blocks_step(owner, fx, fy, tx, ty),
                              cold._terrain_blocks_step(owner, fx, fy, tx, ty))
                        << step.name << ", owner " << owner << ", tick " << tick;
                }
            }
        }
    }
    // The seal decides for the enemy: blocked while it stands, open once it fell.
    EXPECT_TRUE(sealed_at[4]);
    warm.state.barricades.clear();
    Access::next_tick(warm);
    EXPECT_FALSE(warm._terrain_blocks_step(7, C.x + 6200, C.y, C.x + 5800, C.y));
}

// Short steps everywhere around four plots (on the plateaus, across the rims
// and ramps, on the cliff, between plots, off the map's edges, across the
// lines of the band blocks), with seals at some gates, for the owner and an
// enemy: the step test that asks only the plots of its band block answers as
// the one that walks every plot the box reaches, and asks the same seals.
TEST(MatchPlotsTest, BandedStepsAnswerAsTheFullWalk) {
    auto banded_match = make_allied_arena();
    auto full_match = make_allied_arena();
    SimMatch& banded = *banded_match;
    SimMatch& full = *full_match;
    for (SimMatch* m : {&banded, &full}) {
        m->_ensure_plot_cache();
        // These two gates are closed to players 0 and 7, and gate 0 of plot 0, sealed below, to
        // players 5 and 7. With the three owners asked later, each sealed gate is thus met by its
        // own player and by enemies.
        for (const std::int64_t gate : {1, 2}) {
            const MuPoint p = m->_plot_gate_point(PLOT, gate);
            add_structure(*m, PLOT, p.x, p.y);
        }
        const MuPoint p0 = m->_plot_gate_point(0, 0);
        add_structure(*m, 0, p0.x, p0.y);
    }
    // Comes after both matches were set up alike, so the missing band blocks are the only
    // difference between them.
    Access::drop_band_blocks(full);
    std::uint64_t unused = 0;
    // Guards the comparison itself. If full still had its band blocks, or banded had none for an
    // ordinary box near the corner, the test would compare one method with itself.
    ASSERT_FALSE(Access::band_mask(full, 100, 200, 100, 200, unused));
    ASSERT_TRUE(Access::band_mask(banded, 100, 200, 100, 200, unused));

    // Lengths from one mu to past a block's two cells, in eight directions.
    const std::int64_t lengths[] = {1, 45, 350, 499, 501, 999, 1001, 1600, 2100};
    // A diagonal entry moves by the full length on both axes, so 2100 along (1, 1) is a step of
    // about 2970 mu, the longest one tried.
    const std::int64_t directions[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    struct Area {
        const char* name;
        std::int64_t x0, x1, y0, y1, spacing;
    };
    // The spacings 233 and 241 are primes, so the starting points drift against the round
    // coordinates of the plots and do not repeat the same few offsets. The first area has 215 by
    // 112 starts and the second 99 by 99, some of them off the map. At 216 steps from each start,
    // that makes 7318296 comparisons.
    const Area areas[] = {
        {"plots 5, 6, 9 and 10", 23000, 73000, 21000, 47000, 233},
        {"plot 0 by the map's corner", -700, 23000, -700, 23000, 241},
    };
    std::int64_t steps = 0;
    std::int64_t blocked = 0;
    for (const Area& area : areas) {
        for (std::int64_t y = area.y0; y <= area.y1; y += area.spacing) {
            for (std::int64_t x = area.x0; x <= area.x1; x += area.spacing) {
                for (const std::int64_t length : lengths) {
                    for (const auto& d : directions) {
                        for (const std::int64_t owner : {PLOT, std::int64_t{0}, std::int64_t{7}}) {
                            const std::int64_t tx = x + d[0] * length;
                            const std::int64_t ty = y + d[1] * length;
                            // full is asked first and banded then gets the very same step, so both
                            // meet the gates in the same order. The comparison of the seal lists
                            // after the loops depends on that.
                            const bool expected = full._terrain_step_crosses_cliff(owner, x, y, tx, ty);
                            ASSERT_EQ(banded._terrain_step_crosses_cliff(owner, x, y, tx, ty), expected)
                                << area.name << ": owner " << owner << " from (" << x << ", " << y << ") to ("
                                << tx << ", " << ty << ")";
                            ++steps;
                            blocked += expected ? 1 : 0;
                        }
                    }
                }
            }
        }
    }
    // Neither match is reset during the test, so these lists cover the whole run in the order of
    // first asking. If they are equal, the band blocks have changed neither an answer nor the
    // questions put to the seals. The check that follows rules out two lists that agree only
    // because both are empty.
    EXPECT_EQ(Access::seals_asked(banded), Access::seals_asked(full));
    EXPECT_FALSE(Access::seals_asked(full).empty());
    // Both answers occur in numbers, so the comparison covers each.
    EXPECT_GT(blocked, steps / 20);
    // Together with the lower bound, this demands more than 365914 blocked and as many open steps,
    // about a twentieth of all.
    EXPECT_LT(blocked, steps - steps / 20);
}

// Reduces a fixed set of steps to two numbers. The grid has 41 rows and 77 columns, which with
// eight moves and two owners makes 50512 answers, 12339 of them blocked. The count shows how far a
// change reaches, and the hash also notices when one step opens while another closes.
TEST(MatchPlotsTest, TerrainSweepGolden) {
    // Every step of a grid over four plots, with seals at some gates. Golden:
    // the count and the hash pin the whole terrain model bit for bit (the
    // real-valued crossings included); a change must be deliberate.
    auto run = [] {
        auto match = make_allied_arena();
        SimMatch& m = *match;
        m._ensure_plot_cache();
        for (const std::int64_t gate : {1, 2}) {
            const MuPoint p = m._plot_gate_point(PLOT, gate);
            add_structure(m, PLOT, p.x, p.y);
        }
        const MuPoint p6 = m._plot_gate_point(6, 3);
        // Gate 3 of plot 6 is at (54000, 34000), so this barricade stands about 361 from it and
        // still seals. Player 6 is allied with player 5, which leaves the gate closed to player 7
        // only among the two owners tested.
        add_structure(m, 6, p6.x + 300, p6.y - 200);
        // The diagonal moves use 247 because that is about 349 mu along the diagonal, nearly the
        // 350 of the straight ones.
        const std::int64_t moves[8][2] = {{350, 0}, {247, 247}, {0, 350}, {-247, 247},
                                          {-350, 0}, {-247, -247}, {0, -350}, {247, -247}};
        // The starting value, the multiplier and the order of the loops are all part of the pinned
        // result: the hash takes in one answer at a time, so the same answers in another order
        // give another number. The product is meant to overflow, and unsigned arithmetic wraps
        // around in a defined way.
        std::uint64_t hash = 1469598103934665603ull;
        std::int64_t blocked = 0;
        for (std::int64_t y = 21000; y <= 47000; y += 650) {
            for (std::int64_t x = 23000; x <= 73000; x += 650) {
                for (const auto& mv : moves) {
                    for (const std::int64_t owner : {PLOT, std::int64_t{7}}) {
                        const bool b = m._terrain_blocks_step(owner, x, y, x + mv[0], y + mv[1]);
                        blocked += b ? 1 : 0;
                        hash = (hash ^ (b ? 1u : 0u)) * 1099511628211ull;
                    }
                }
            }
        }
        return std::pair<std::int64_t, std::uint64_t>{blocked, hash};
    };
    const auto first = run();
    // The second run creates a match of its own. A mismatch here points to something that varies
    // between runs, not to a changed terrain rule, which would show in the pinned numbers below.
    EXPECT_EQ(first, run());
    // The same numbers come from the --sweep mode of match_plots_crossings_golden.py.
    EXPECT_EQ(first.first, 12339);
    EXPECT_EQ(first.second, 7245117317625273380u);
}

// ---------------------------------------------------------------- crossings

TEST(MatchPlotsTest, RoundRealToMuHalvesAwayFromZero) {
    // A half goes to the neighbour farther from zero: 2.5 gives 3 and -2.5 gives -3, where
    // rounding halves to even would give 2 and -2. Results stop at 1000000000 on either side,
    // infinity included, and NaN gives 0, so these odd values have a defined whole number too.
    const std::pair<double, std::int64_t> cases[] = {
        {0.0, 0},          {0.49999997, 0},  {0.5, 1},      {-0.5, -1},    {1.5, 2},
        {2.5, 3},          {-2.5, -3},       {-2.4999, -2}, {9999.5, 10000}, {-1000.5, -1001},
        {0x1.fffffep+22, 8388608},  // the float just below 2^23 minus a half
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1.0e300, 1000000000},      {-std::numeric_limits<double>::infinity(), -1000000000},
    };
    for (const auto& [value, expected] : cases) {
        // Hexadecimal output shows the exact value, as 0.49999997 would print as 0.5 in the
        // default format.
        EXPECT_EQ(SimMatch::_round_real_to_mu(value), expected) << std::hexfloat << value;
    }
}

TEST(MatchPlotsTest, RoundRealToMuIsTheLibraryRoundingWithinTheLimit) {
    // The rounding picks its step without a jump; it must still be round()
    // (halves away from zero) on every real it meets: the halves and their
    // neighbours on both sides, floats as crossings produce them, and values
    // spread over the whole range.
    const auto reference = [](double v) { return static_cast<std::int64_t>(std::round(std::clamp(v, -1.0e9, 1.0e9))); };
    std::vector<double> values;
    // Each whole number and the half above it go in with their nearest double and nearest float
    // neighbours, ten values per pass and 60010 in all. The neighbours are where a shortcut would
    // slip: one step below 2.5 has to give 2, while 2.5 itself gives 3.
    for (std::int64_t whole = -3000; whole <= 3000; ++whole) {
        const double half = static_cast<double>(whole) + 0.5;
        for (const double v : {half, static_cast<double>(whole)}) {
            values.push_back(v);
            values.push_back(std::nextafter(v, -1.0e300));
            values.push_back(std::nextafter(v, 1.0e300));
            const float f = static_cast<float>(v);
            values.push_back(static_cast<double>(std::nextafter(f, -1.0e30f)));
            values.push_back(static_cast<double>(std::nextafter(f, 1.0e30f)));
        }
    }
    // A shift-and-xor generator with a fixed seed, so that a failure can be repeated. The state
    // must not be 0, because these operations would leave it at 0 for good.
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The shift leaves 53 bits, as many as a double holds exactly, and the divisor is 2 to the
        // power of 53. The quotient is thus exact and stays below 1.
        const double unit = static_cast<double>(x >> 11) / 9007199254740992.0;  // [0, 1)
        // This range runs from -2e9 to 2e9, so about half of the values lie past the limit of 1e9
        // and exercise the clamp. The next one stays within 100000 either way, closer to the size
        // of map coordinates.
        values.push_back((unit - 0.5) * 4.0e9);
        values.push_back((unit - 0.5) * 2.0e5);
    }
    // The list holds no NaN, since the reference casts its result to an integer and that is
    // undefined for NaN. The table of the previous test covers that case.
    for (const double v : values) {
        ASSERT_EQ(SimMatch::_round_real_to_mu(v), reference(v)) << std::hexfloat << v;
    }
}

TEST(MatchPlotsTest, RoundsBeyondAgreesWithTheRounding) {
    // The solid-cliff test of a crossing compares magnitudes instead of
    // rounding: every float near either edge, and the odd values, must agree.
    const float odd[] = {0.0f, -0.0f, 0.5f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::max(), 3.0e9f, -3.0e9f, std::numeric_limits<float>::denorm_min()};
    // Limit 0 puts the edge at 0.5, and 6000 is the radius of the plateau. The largest limit is
    // 4194303, whose edge 4194303.5 a float still represents exactly, its spacing being 0.25 just
    // below 2 to the power of 22.
    for (const std::int64_t limit : {std::int64_t{0}, std::int64_t{1}, Balance::BASE_PLOT_GATE_HALF_WIDTH_MU,
                                     std::int64_t{6000}, std::int64_t{(1 << 22) - 1}}) {
        // The reference rounds first and compares afterwards. For limit 6000, 6000.5 rounds to
        // 6001 and is beyond, while the next float below it rounds to 6000 and is not. NaN rounds
        // to 0 and so is beyond no limit, not even 0.
        const auto agrees = [limit](float v) {
            const bool rounded = std::abs(SimMatch::_round_real_to_mu(static_cast<double>(v))) > limit;
            return TerrainReals::rounds_beyond(v, limit) == rounded;
        };
        for (const float v : odd) {
            EXPECT_TRUE(agrees(v)) << limit << " " << std::hexfloat << v;
        }
        for (const float edge : {static_cast<float>(limit) + 0.5f, -(static_cast<float>(limit) + 0.5f)}) {
            float v = edge;
            // Goes 2000 floats down from the edge, after which the next loop climbs 4000, so both
            // sides of the edge are covered float by float. At the negative edge the same walk
            // begins on the far side and ends nearer to zero.
            for (int i = 0; i < 2000; ++i) {
                v = std::nextafter(v, -std::numeric_limits<float>::infinity());
            }
            for (int i = 0; i < 4000; ++i, v = std::nextafter(v, std::numeric_limits<float>::infinity())) {
                ASSERT_TRUE(agrees(v)) << limit << " " << std::hexfloat << v;
            }
        }
    }
}

// Checks what a crossing record holds: the start relative to the centre, the step, and the
// fraction t of the step at which the circle is met. (42200, 34100) less (36000, 34000) is (6200,
// 100), and the step is (-400, 0). These are small whole numbers, which a float holds exactly, so
// they can be compared for equality.
TEST(MatchPlotsTest, CrossingRecordsCarryExactStartAndDelta) {
    std::array<Crossing, 2> out{};
    // The line meets the circle at x of about 5999.17 and -5999.17 from the centre, so t is about
    // 0.50 and 30.50. The second lies far past the end of the step and is returned all the same:
    // crossings are those of the endless line, and the caller has to compare t with the range of
    // the segment.
    ASSERT_EQ(SimMatch::_segment_circle_crossings(36000.0f, 34000.0f, 6000.0, 42200, 34100, 41800, 34100, out), 2);
    for (const Crossing& c : out) {
        EXPECT_EQ(c.start_x, 6200.0f);
        EXPECT_EQ(c.start_y, 100.0f);
        EXPECT_EQ(c.delta_x, -400.0f);
        EXPECT_EQ(c.delta_y, 0.0f);
    }
    // The smaller t comes first. They differ because this line cuts the circle; one that just
    // touches it yields two records with the same t, as some golden rows show.
    EXPECT_LT(out[0].t, out[1].t);
    // Zero length, and a line that misses.
    EXPECT_EQ(SimMatch::_segment_circle_crossings(0.0f, 0.0f, 6000.0, 100, 100, 100, 100, out), 0);
    EXPECT_EQ(SimMatch::_segment_circle_crossings(0.0f, 0.0f, 6000.0, -9000, 7000, 9000, 7000, out), 0);
    // The line runs through the centre and would meet a circle of any positive radius, so the NaN
    // radius alone accounts for the 0. No record filled with NaN may come back.
    EXPECT_EQ(SimMatch::_segment_circle_crossings(0.0f, 0.0f, std::nan(""), 0, 0, 9000, 0, out), 0);
}

TEST(MatchPlotsTest, SegmentsClearOfACircleHaveNoCrossingOnTheSegment) {
    // The clearance test only lets the step test skip real arithmetic: where it
    // answers clear, the crossings must agree that nothing lies on the segment.
    const std::int64_t k = Access::CLEARANCE;
    struct Case {
        std::int64_t fx, fy, tx, ty;
        bool clear;
    };
    // The circle has radius 6000 around (0, 0), and the edge cases are written as the radius plus
    // or minus k, so that neighbouring rows differ by 1 mu across the limit. In the last row the
    // ends lie about 3000000 below and above the centre, but the line passes x = 0 at y = 20000
    // and stays well away from the circle.
    const Case cases[] = {
        {0, 0, 6000 - k, 0, true},
        {0, 0, 6001 - k, 0, false},
        {-20000, 6000 + k, 20000, 6000 + k, true},      // passes exactly at the clearance
        {-20000, 5999 + k, 20000, 5999 + k, false},
        {6000 + k, 0, 9000, 0, true},
        {6000 + k, 0, 9000, 100, true},
        {6000 + k - 1, 0, 9000, 0, false},
        {9000, 9000, 9000, 9000, true},                 // zero length, outside
        // Segments whose products pass 64 bits take the wide comparison, to the same edge.
        {-1000000000, 6000 + k, 1000000000, 6000 + k, true},
        {-1000000000, 5999 + k, 1000000000, 5999 + k, false},
        {-1000000000, -2980000, 1000000000, 3020000, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Access::clear_of_circle(MuPoint{0, 0}, 6000, c.fx, c.fy, c.tx, c.ty), c.clear)
            << c.fx << "," << c.fy << " -> " << c.tx << "," << c.ty;
    }

    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    // Gives a whole number from -span to span, since the remainder by 2 * span + 1 runs from 0 to
    // 2 * span; span 2 gives -2 to 2. The state is captured by reference and carries on from call
    // to call, so the order of the four calls per segment is part of the test data.
    const auto next = [&state](std::int64_t span) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::int64_t>(state % static_cast<std::uint64_t>(2 * span + 1)) - span;
    };
    std::int64_t clear_count = 0;
    for (int i = 0; i < 200000; ++i) {
        // The lowest bit of i picks the radius and the next two bits pick the step size below, so
        // both radii meet each size. A quarter of the steps reach up to three radii on an axis, a
        // quarter up to 400 mu and half only up to 2.
        const double radius = (i & 1) != 0 ? 10000.0 : 6000.0;
        const auto r = static_cast<std::int64_t>(radius);
        // Starts around the circle, steps from a mu to a chord.
        const std::int64_t fx = next(r + 3 * k);
        const std::int64_t fy = next(r + 3 * k);
        const std::int64_t span = (i & 6) == 0 ? 3 * r : ((i & 6) == 2 ? 400 : 2);
        const std::int64_t tx = fx + next(span);
        const std::int64_t ty = fy + next(span);
        if (!Access::clear_of_circle(C, r, C.x + fx, C.y + fy, C.x + tx, C.y + ty)) {
            // An answer of not clear does not claim that there is a crossing, only that the real
            // arithmetic has to decide, so there is nothing to check.
            continue;
        }
        ++clear_count;
        std::array<Crossing, 2> out{};
        const int count = SimMatch::_segment_circle_crossings(static_cast<float>(C.x), static_cast<float>(C.y), radius,
                                                              C.x + fx, C.y + fy, C.x + tx, C.y + ty, out);
        for (int j = 0; j < count; ++j) {
            const double t = out[static_cast<std::size_t>(j)].t;
            // The endless line may well meet the circle before or after the step, so only the
            // stretch from 0.0001 to 0.9999 has to be free of crossings.
            ASSERT_TRUE(t < 0.0001 || t > 0.9999) << fx << "," << fy << " -> " << tx << "," << ty << " t " << t;
        }
    }
    // More than a quarter of the segments must have reached the check. Otherwise a clearance test
    // that answered false each time would pass.
    EXPECT_GT(clear_count, 50000);
}

// One golden row: a circle and a segment in map coordinates, followed by what the crossing
// functions must return. The points px, py, rx and ry are relative to the centre of the circle,
// not map coordinates. Rows without a crossing hold zeros in their result fields, and the test
// does not read them.
struct GoldenCrossing {
    std::int64_t cx, cy;
    double radius;
    std::int64_t fx, fy, tx, ty;
    // How many entries of the arrays below are valid, 0 or 2 in these rows. A line that just
    // touches the circle counts as 2, with both entries equal.
    int count;
    // In the first row the start is (4459, -4032) from the centre and the step (-240, 145). The
    // first t is about 0.0423, so the point is about (4459 - 10.1, -4032 + 6.1), which rounds to
    // (4449, -4026) in rx and ry.
    double t[2];
    float px[2];
    float py[2];
    std::int64_t rx[2];
    std::int64_t ry[2];
};

// Made independently by tests/sim/match_plots_crossings_golden.py, which
// redoes the arithmetic with every single-precision step rounded through
// binary32. Bit-exact: the terrain of every replay depends on these bits, so
// a change must be deliberate (regenerate with --update and review).
const GoldenCrossing GOLDEN_CROSSINGS[] = {
// BEGIN GOLDEN_CROSSINGS (generated by match_plots_crossings_golden.py)
    {84000, 56000, 0x1.77p+12, 88459, 51968, 88219, 52113, 2, {0x1.5a2567147220cp-5, 0x1.5068e9fde5951p+5}, {0x1.160dbep+12f, -0x1.6014b8p+12f}, {-0x1.f73bfp+11f, 0x1.022db4p+11f}, {4449, -5633}, {-4026, 2065}},
    {36000, 56000, 0x1.388p+13, 29656, 48403, 29438, 48813, 2, {-0x1.232563ac80044p-1, 0x1.0a1afb879dce3p+4}, {-0x1.84c092p+12f, -0x1.378d7ep+13f}, {-0x1.e9625p+12f, -0x1.85064p+9f}, {-6220, -9970}, {-7830, -778}},
    {60000, 12000, 0x1.54ap+13, 48977, 14450, 48641, 14571, 2, {-0x1.ecfb8c502f979p+5, -0x1.1b5b2e6d8e8aap+0}, {0x1.2e9228p+13f, -0x1.4cd8c2p+13f}, {-0x1.38e5cap+12f, 0x1.21823cp+11f}, {9682, -10651}, {-5006, 2316}},
    {84000, 56000, 0x1.3ecp+12, 81884, 51271, 82263, 51309, 2, {0x1.bfd660d477c33p-2, 0x1.a309cdc0ca0f3p+3}, {-0x1.e78fdap+10f, 0x1.63df84p+11f}, {-0x1.268618p+12f, -0x1.087646p+12f}, {-1950, 2847}, {-4712, -4231}},
    {12000, 34000, 0x1.3ecp+12, 10251, 29032, 10388, 29327, 2, {0x1.07f3c26e8c897p-1, 0x1.fb85e69eeeca8p+4}, {-0x1.a397d2p+10f, 0x1.44955p+11f}, {-0x1.2cfebp+12f, 0x1.12574cp+12f}, {-1678, 2597}, {-4816, 4389}},
    {36000, 12000, 0x1.77p+12, 30246, 10615, 29853, 10799, 2, {-0x1.58d01d9c11951p+4, 0x1.eb2bf858904aap-3}, {0x1.536fp+11f, -0x1.6d840cp+12f}, {-0x1.4e6596p+12f, -0x1.4f37c4p+10f}, {2715, -5848}, {-5350, -1341}},
    {36000, 34000, 0x1.388p+13, 32503, 43394, 32671, 43697, 2, {-0x1.2c419d187f54bp+5, -0x1.b0fec0c19fd5ap-4}, {-0x1.32531p+13f, -0x1.b7584ep+11f}, {-0x1.ee8d5p+10f, 0x1.248fc2p+13f}, {-9802, -3515}, {-1978, 9362}},
    {36000, 34000, 0x1.388p+13, 26740, 31236, 26775, 31358, 2, {-0x1.2e8f804004341p+2, 0x1.5b53a257e0ab8p+6}, {-0x1.268bb4p+13f, -0x1.84ce44p+12f}, {-0x1.a19832p+11f, 0x1.e9576cp+12f}, {-9425, -6221}, {-3341, 7829}},
    {36000, 56000, 0x1.77p+12, 37724, 50426, 38111, 50388, 2, {-0x1.94cb144ff7bbp+3, 0x1.06181cafa7fbep+0}, {-0x1.8c6fp+11f, 0x1.0906cep+11f}, {-0x1.3e54eep+12f, -0x1.5ece7ap+12f}, {-3171, 2120}, {-5093, -5613}},
    {36000, 12000, 0x1.388p+13, 45021, 15563, 44799, 15400, 2, {-0x1.20db69c79d832p+0, 0x1.14fb026ffb81bp+6}, {0x1.21bbf2p+13f, -0x1.8cf6bp+12f}, {0x1.d45d76p+11f, -0x1.e2bf48p+12f}, {9271, -6351}, {3747, -7724}},
    {12000, 34000, 0x1.3ecp+12, 15603, 30582, 15567, 30689, 2, {-0x1.55cbd11101aadp+0, 0x1.3c52b494598fp+6}, {0x1.c86216p+11f, 0x1.7a0bd8p+9f}, {-0x1.bd1b86p+11f, 0x1.3b3a44p+12f}, {3651, 756}, {-3561, 5044}},
    {12000, 12000, 0x1.54ap+13, 5981, 20686, 5794, 20392, 2, {-0x1.2386e082087f7p+1, 0x1.9cde52d64d618p+4}, {-0x1.5d919p+12f, -0x1.52e334p+13f}, {0x1.245ccep+13f, 0x1.12e2b8p+10f}, {-5593, -10844}, {9356, 1100}},
    {60000, 12000, 0x1.3ecp+12, 55518, 14715, 55250, 14688, 2, {-0x1.e6f3ab8a8380fp+4, -0x1.501c1b2bd58f5p-1}, {0x1.cb4e3p+11f, -0x1.0d2114p+12f}, {0x1.ba1766p+11f, 0x1.55973p+11f}, {3674, -4306}, {3537, 2733}},
    {60000, 34000, 0x1.54ap+13, 62186, 23204, 61882, 23171, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {60000, 56000, 0x1.388p+13, 50544, 54330, 50445, 54194, 2, {-0x1.55c4ed84a5fcep+6, 0x1.9cb02e7ee8c5bp+1}, {-0x1.f29bp+9f, -0x1.317982p+13f}, {0x1.36f13cp+13f, -0x1.078f66p+11f}, {-997, -9775}, {9950, -2108}},
    {12000, 56000, 0x1.3ecp+12, 12758, 60900, 12393, 60869, 2, {-0x1.5e92e3a6f4288p+0, 0x1.f074cf5178252p+2}, {0x1.3a75dcp+10f, -0x1.032b46p+11f}, {0x1.34e73cp+12f, 0x1.233876p+12f}, {1258, -2073}, {4942, 4660}},
    {12000, 12000, 0x1.3ecp+12, 12078, 16909, 12348, 16507, 2, {-0x1.e5e67ad86876bp-2, 0x1.1201ebb73e509p+4}, {-0x1.90f228p+5f, 0x1.25de06p+12f}, {0x1.3ebc1p+12f, -0x1.eddc1p+10f}, {-50, 4702}, {5100, -1975}},
    {60000, 12000, 0x1.54ap+13, 67140, 20101, 67065, 20173, 2, {-0x1.35e3b668bb7c4p+4, 0x1.50ebdfec1bf3fp+3}, {0x1.0c84dcp+13f, 0x1.8ce572p+12f}, {0x1.a327f4p+12f, 0x1.14d896p+13f}, {8593, 6350}, {6706, 8859}},
    {36000, 34000, 0x1.77p+12, 36521, 28138, 36316, 28450, 2, {-0x1.64b3b83b1f7e3p-2, 0x1.c2089be7f0509p+4}, {0x1.28347ep+9f, -0x1.47d0e4p+12f}, {-0x1.752aecp+12f, 0x1.6c35p+11f}, {592, -5245}, {-5971, 2914}},
    {60000, 12000, 0x1.77p+12, 61246, 17894, 61082, 18122, 2, {-0x1.cc35a04f231ddp+4, -0x1.075ad749fd38dp-3}, {0x1.74b25ap+12f, 0x1.3cc5b2p+10f}, {-0x1.4bfe1p+9f, 0x1.6e8ae6p+12f}, {5963, 1267}, {-664, 5865}},
    {84000, 34000, 0x1.3ecp+12, 88780, 34046, 88627, 33725, 2, {-0x1.d52b6e355deb1p+0, 0x1.b445a3076718bp+3}, {0x1.3c467p+12f, 0x1.50c26p+11f}, {0x1.3d25bap+9f, -0x1.0ea5aap+12f}, {5060, 2694}, {634, -4330}},
    {36000, 12000, 0x1.388p+13, 30405, 20535, 30606, 20202, 2, {0x1.0e91a8471409cp-1, 0x1.9f48d89715a36p+5}, {-0x1.570c7ep+12f, 0x1.2e7064p+12f}, {0x1.053832p+13f, -0x1.1179cp+13f}, {-5489, 4839}, {8359, -8751}},
    {36000, 56000, 0x1.77p+12, 35588, 61774, 35872, 62134, 2, {-0x1.34631255a4c8dp+4, 0x1.3abd30b2c44f6p-1}, {-0x1.6fdde8p+12f, -0x1.dad61ep+7f}, {-0x1.232d48p+10f, 0x1.76b4dp+12f}, {-5886, -237}, {-1165, 5995}},
    {12000, 34000, 0x1.54ap+13, 16884, 43404, 17332, 43619, 2, {-0x1.16d870acf5168p+5, 0x1.83efaa7f600d7p-1}, {-0x1.4f5ac4p+13f, 0x1.46771cp+12f}, {0x1.dd81dp+10f, 0x1.2af73ap+13f}, {-10731, 5223}, {1910, 9567}},
    {36000, 56000, 0x1.3ecp+12, 34293, 51303, 34434, 51575, 2, {-0x1.5935bfe8a6db8p-2, 0x1.057f6bf735741p+5}, {-0x1.b6a22ap+10f, 0x1.6abcb8p+11f}, {-0x1.2b4b24p+12f, 0x1.061ec4p+12f}, {-1755, 2902}, {-4789, 4194}},
    {12000, 12000, 0x1.3ecp+12, 13178, 7256, 12917, 7105, 2, {-0x1.62f983b633e3bp+3, 0x1.0ca3a0710cdecp+1}, {0x1.fd2864p+11f, 0x1.3b1d2ep+9f}, {-0x1.7f9ed4p+11f, -0x1.3c4e9p+12f}, {4073, 630}, {-3069, -5061}},
    {84000, 12000, 0x1.3ecp+12, 85399, 16901, 85591, 16557, 2, {-0x1.7d3a4e43e8c67p-7, 0x1.246b9d93780bfp+4}, {0x1.5d310ap+10f, 0x1.32c0b6p+12f}, {0x1.329008p+12f, -0x1.5a827p+10f}, {1397, 4908}, {4905, -1386}},
    {60000, 34000, 0x1.3ecp+12, 58214, 29012, 58302, 28911, 2, {-0x1.1b19a540e556cp+5, -0x1.9f3685ecf5677p+1}, {-0x1.3241a2p+12f, -0x1.02eebp+11f}, {-0x1.61770cp+10f, -0x1.2345fp+12f}, {-4900, -2071}, {-1414, -4660}},
    {12000, 34000, 0x1.54ap+13, 5349, 43125, 5522, 43249, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {84000, 56000, 0x1.388p+13, 79943, 65051, 80070, 65266, 2, {-0x1.7399376cb6418p+5, 0x1.1e672587bd3c2p-1}, {-0x1.372104p+13f, -0x1.f23eaep+11f}, {-0x1.d3daep+9f, 0x1.1e9a22p+13f}, {-9956, -3986}, {-936, 9171}},
    {60000, 12000, 0x1.77p+12, 57595, 6734, 57675, 7168, 2, {-0x1.f7c8a3a3e534cp-2, 0x1.9f0069783b11p+4}, {-0x1.318b76p+11f, -0x1.49fdfp+8f}, {-0x1.567848p+12f, 0x1.766eb4p+12f}, {-2444, -330}, {-5480, 5991}},
    {84000, 56000, 0x1.54ap+13, 73716, 59809, 73971, 60008, 2, {0x1.9533086f68b7fp-2, 0x1.19f412ea090d2p+5}, {-0x1.3e38c4p+13f, -0x1.442f1p+10f}, {0x1.e5f7d6p+11f, 0x1.5234bap+13f}, {-10183, -1297}, {3888, 10823}},
    {60000, 56000, 0x1.3ecp+12, 60136, 61404, 59812, 61501, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {12000, 34000, 0x1.77p+12, 11389, 27728, 11699, 28015, 2, {0x1.f368df54db095p-1, 0x1.551c9f1916baep+4}, {-0x1.349f8p+8f, 0x1.76e0aap+12f}, {-0x1.7680ecp+12f, -0x1.329dp+7f}, {-309, 5998}, {-5992, -153}},
    {12000, 12000, 0x1.77p+12, 17657, 14899, 17869, 14507, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 12000, 0x1.388p+13, 30279, 19949, 30532, 19786, 2, {-0x1.7886e11c3773bp-1, 0x1.ea6efe187b6cfp+5}, {-0x1.7130eap+12f, 0x1.31e7b2p+13f}, {0x1.f84dfp+12f, -0x1.fee56p+10f}, {-5907, 9789}, {8069, -2044}},
    {12000, 12000, 0x1.77p+12, 15464, 7082, 15420, 7371, 2, {0x1.e4f1929cd82dcp-5, 0x1.262bea2d09a65p+5}, {0x1.b0aca6p+11f, 0x1.cd839ep+10f}, {-0x1.324e46p+12f, 0x1.64cf28p+12f}, {3461, 1846}, {-4901, 5709}},
    {36000, 12000, 0x1.77p+12, 32724, 6700, 32432, 6984, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 12000, 0x1.77p+12, 33717, 17311, 33899, 16900, 2, {-0x1.f329c4637d781p-2, 0x1.a352eb8834a52p+4}, {-0x1.2876fep+11f, 0x1.36d9e8p+11f}, {0x1.58759p+12f, -0x1.55462p+12f}, {-2372, 2487}, {5511, -5460}},
    {84000, 34000, 0x1.54ap+13, 90145, 42748, 89829, 42952, 2, {-0x1.299c58baa2cc6p+2, 0x1.b7ddc79e34509p+2}, {0x1.dbe74p+12f, 0x1.f0a51ep+11f}, {0x1.e775dap+12f, 0x1.3d3098p+13f}, {7614, 3973}, {7799, 10150}},
    {60000, 34000, 0x1.77p+12, 65326, 31593, 65078, 31276, 2, {-0x1.5ff6b0b2c3cb7p+0, 0x1.0861c1f7e2299p+3}, {0x1.622f7p+12f, 0x1.99a14cp+11f}, {-0x1.eccae2p+10f, -0x1.3a2088p+12f}, {5667, 3277}, {-1971, -5026}},
    {36000, 12000, 0x1.388p+13, 29041, 5461, 29349, 5161, 2, {-0x1.7f78507f0b7e7p+2, 0x1.fd4284853fb2p+2}, {-0x1.132398p+13f, -0x1.19c2fep+12f}, {-0x1.2857cp+12f, -0x1.16f13ep+13f}, {-8804, -4508}, {-4741, -8926}},
    {84000, 56000, 0x1.3ecp+12, 84522, 61141, 84112, 61100, 2, {0x1.0659167330e91p+0, 0x1.fd59fa6e7eca1p+1}, {0x1.975548p+6f, -0x1.15610ep+10f}, {0x1.3eafbcp+12f, 0x1.371d92p+12f}, {102, -1110}, {5099, 4978}},
    {60000, 12000, 0x1.77p+12, 56679, 6966, 57045, 6775, 2, {0x1.44f6c1c16261bp+0, 0x1.b609f41f1071ep+0}, {-0x1.650ce6p+11f, -0x1.50d7b8p+11f}, {-0x1.49c742p+12f, -0x1.4f0d16p+12f}, {-2856, -2695}, {-5276, -5361}},
    {84000, 34000, 0x1.3ecp+12, 85501, 28903, 85473, 28708, 2, {-0x1.7ede039079aep+5, -0x1.325182875f733p+0}, {0x1.632122p+11f, 0x1.7fa03ap+10f}, {0x1.08b63cp+12f, -0x1.2ffabep+12f}, {2841, 1535}, {4235, -4864}},
    {12000, 12000, 0x1.3ecp+12, 12679, 7119, 12820, 6951, 2, {-0x1.37f0634334aadp+5, 0x1.d6cd71cb134a8p-1}, {-0x1.2d2ecep+12f, 0x1.9453cap+9f}, {0x1.a16e1p+10f, -0x1.3ab7b6p+12f}, {-4819, 809}, {1670, -5035}},
    {60000, 12000, 0x1.54ap+13, 62995, 1611, 63308, 1711, 2, {-0x1.af2a7620c4a75p+1, 0x1.4fdf4d66d65c8p+2}, {0x1.e52a8ap+10f, 0x1.21da02p+12f}, {-0x1.4f2ecap+13f, -0x1.344198p+13f}, {1941, 4638}, {-10726, -9864}},
    {60000, 12000, 0x1.3ecp+12, 61278, 7196, 61388, 7073, 2, {-0x1.b4ce34a8c88e2p+5, 0x1.bf1c61acef598p-1}, {-0x1.278134p+12f, 0x1.5783c6p+10f}, {0x1.ddf898p+10f, -0x1.32f696p+12f}, {-4728, 1374}, {1912, -4911}},
    {12000, 56000, 0x1.54ap+13, 8252, 66663, 8511, 67037, 2, {-0x1.b97d0fed2afa7p+4, -0x1.90a4292289905p+0}, {-0x1.5474c4p+13f, -0x1.039562p+12f}, {0x1.5734cp+8f, 0x1.3aed82p+13f}, {-10895, -4153}, {343, 10078}},
    {36000, 56000, 0x1.54ap+13, 29443, 47628, 29744, 47977, 2, {-0x1.27b149078dbb4p-1, 0x1.7564388b7e4a8p+5}, {-0x1.a4ad5cp+12f, 0x1.d43dacp+12f}, {-0x1.0bec72p+13f, 0x1.eed34p+12f}, {-6731, 7492}, {-8574, 7917}},
    {60000, 34000, 0x1.388p+13, 59301, 24378, 59167, 23947, 2, {-0x1.537b43546fae6p+5, 0x1.9a5a3af38ca29p-1}, {0x1.37b50cp+12f, -0x1.9332cep+9f}, {0x1.0edc88p+13f, -0x1.377b78p+13f}, {4987, -806}, {8668, -9967}},
    {84000, 12000, 0x1.54ap+13, 79917, 22291, 79575, 22723, 2, {-0x1.314bc2511f964p+5, -0x1.4cd2fac6161b5p-2}, {0x1.184336p+13f, -0x1.f07af2p+11f}, {-0x1.832fbp+12f, 0x1.3d34b8p+13f}, {8968, -3972}, {-6195, 10151}},
    {60000, 34000, 0x1.54ap+13, 55750, 44549, 56122, 44294, 2, {0x1.458e3beeab4d1p+0, 0x1.45c7980cac951p+5}, {-0x1.d81daap+11f, 0x1.549608p+13f}, {0x1.3f85bap+13f, 0x1.498cp+7f}, {-3777, 10899}, {10225, 165}},
    {60000, 34000, 0x1.54ap+13, 60771, 44590, 60437, 44475, 2, {-0x1.e7319e87b15f6p+0, 0x1.98ce40e829adcp+4}, {0x1.5fa8bp+10f, -0x1.e52d18p+12f}, {0x1.51c6dap+13f, 0x1.de3b58p+12f}, {1407, -7763}, {10809, 7652}},
    {60000, 56000, 0x1.388p+13, 65169, 64091, 64774, 63674, 2, {-0x1.69bb846a3ebe8p-1, 0x1.0c4ccd5ebade9p+5}, {0x1.548122p+12f, -0x1.f8e504p+12f}, {0x1.060ceap+13f, -0x1.706238p+12f}, {5448, -8078}, {8386, -5894}},
    {12000, 56000, 0x1.77p+12, 9156, 61481, 9374, 61784, 2, {-0x1.bab19539aa735p+3, -0x1.1ad89c2d17754p+0}, {-0x1.6e3d9cp+12f, -0x1.819b8ep+11f}, {0x1.424fap+10f, 0x1.41a39ap+12f}, {-5860, -3085}, {1289, 5146}},
    {60000, 12000, 0x1.54ap+13, 61525, 22629, 61702, 22439, 2, {-0x1.f7d861ded3c03p-1, 0x1.a70694aa5a73p+5}, {0x1.51b46cp+10f, 0x1.54238cp+13f}, {0x1.51ffcap+13f, 0x1.2311ep+9f}, {1351, 10884}, {10816, 582}},
    {60000, 12000, 0x1.3ecp+12, 55876, 9184, 56276, 9076, 2, {-0x1.8e575a9c42b0bp-2, 0x1.0108cf04146a5p+4}, {-0x1.0b79a2p+12f, 0x1.1fbb88p+11f}, {-0x1.5abf9ap+11f, -0x1.1c6fb8p+12f}, {-4280, 2302}, {-2774, -4551}},
    {60000, 34000, 0x1.77p+12, 55995, 38823, 56056, 38645, 2, {0x1.88dc2b8f3cdefp+0, 0x1.e617cc21544ecp+5}, {-0x1.e8ec72p+11f, -0x1.2a8a9p+8f}, {0x1.1c5d6ep+12f, -0x1.768918p+12f}, {-3911, -299}, {4550, -5993}},
    {84000, 56000, 0x1.3ecp+12, 79202, 53256, 78930, 53646, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 12000, 0x1.54ap+13, 28754, 3901, 29141, 4078, 2, {-0x1.575313825549p-4, 0x1.7712c81038c62p+5}, {-0x1.c6e702p+12f, 0x1.549164p+13f}, {-0x1.fb1d6p+12f, 0x1.8effp+7f}, {-7278, 10898}, {-8114, 199}},
    {36000, 12000, 0x1.54ap+13, 44470, 4923, 44140, 4499, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {12000, 56000, 0x1.3ecp+12, 10465, 61011, 10344, 60957, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {12000, 12000, 0x1.3ecp+12, 14470, 7820, 14216, 7740, 2, {-0x1.851edbbcc3385p+1, 0x1.69b006c1ad4dbp+3}, {0x1.954528p+11f, -0x1.90e53p+8f}, {-0x1.ec1996p+11f, -0x1.3dc38p+12f}, {3242, -401}, {-3937, -5084}},
    {60000, 12000, 0x1.3ecp+12, 57672, 16603, 57658, 16591, 2, {0x1.dae010e474012p+3, 0x1.d970cab03e4cap+6}, {-0x1.3cf84p+11f, -0x1.f22158p+11f}, {0x1.148ecp+12f, 0x1.8dd5b4p+11f}, {-2536, -3985}, {4425, 3183}},
    {36000, 12000, 0x1.3ecp+12, 31669, 15230, 31957, 15077, 2, {0x1.e156d678ddb9cp-1, 0x1.fcf455471c3cap+4}, {-0x1.fb87e4p+11f, 0x1.2de2ep+12f}, {0x1.81c532p+11f, -0x1.99382p+10f}, {-4060, 4830}, {3086, -1637}},
    {12000, 12000, 0x1.54ap+13, 20016, 19954, 19607, 19641, 2, {0x1.89a0aae408255p-1, 0x1.55c9681ccb269p+5}, {0x1.e158f2p+12f, -0x1.278ec8p+13f}, {0x1.e215d4p+12f, -0x1.52a68p+12f}, {7702, -9458}, {7713, -5418}},
    {12000, 34000, 0x1.54ap+13, 18770, 25286, 19193, 25262, 2, {-0x1.0dfd9995df26cp+5, -0x1.f3c520a39060fp-2}, {-0x1.d51c14p+12f, 0x1.9a38d6p+12f}, {-0x1.ee0074p+12f, -0x1.0ff24cp+13f}, {-7506, 6564}, {-7904, -8702}},
    {60000, 12000, 0x1.77p+12, 60782, 6432, 61041, 6049, 2, {-0x1.6bfa1fe13ae18p+4, 0x1.cdc46caa7549bp-1}, {-0x1.3f5e0ep+12f, 0x1.fbcb6ep+9f}, {0x1.891668p+11f, -0x1.7196c6p+12f}, {-5110, 1016}, {3145, -5913}},
    {12000, 56000, 0x1.3ecp+12, 9935, 51410, 9928, 51750, 2, {-0x1.bd333efd321f5p-3, 0x1.af4b9f67e49f8p+4}, {-0x1.01ef4ep+11f, -0x1.19b622p+11f}, {-0x1.237e9p+12f, 0x1.1df07p+12f}, {-2063, -2254}, {-4664, 4575}},
    {36000, 56000, 0x1.3ecp+12, 41210, 54422, 41458, 54042, 2, {-0x1.15c65df5308d8p+4, -0x1.038b7c8f71d06p+0}, {0x1.c43eap+9f, 0x1.35e90ep+12f}, {0x1.39b274p+12f, -0x1.2a2f3cp+10f}, {904, 4959}, {5019, -1193}},
    {84000, 34000, 0x1.388p+13, 85113, 24384, 85101, 24484, 2, {-0x1.966f4e9cc9909p+1, 0x1.86cc02adeeb53p+7}, {0x1.1fc69cp+10f, -0x1.33f204p+10f}, {-0x1.366c38p+13f, 0x1.361ec4p+13f}, {1151, -1232}, {-9934, 9924}},
    {12000, 34000, 0x1.77p+12, 15673, 38544, 15716, 38465, 2, {-0x1.10d78d4de55eap+2, 0x1.afb4cc11e8b84p+5}, {0x1.b435e6p+11f, 0x1.7696bcp+12f}, {0x1.310ca2p+12f, 0x1.18e6ap+8f}, {3490, 5993}, {4881, 281}},
    {60000, 12000, 0x1.77p+12, 62415, 7068, 62143, 7314, 2, {-0x1.7bad6fe2dc52ep+0, 0x1.d4ac4e4d5d97p+4}, {0x1.604d08p+11f, -0x1.5b0712p+12f}, {-0x1.4b0d8ap+12f, 0x1.1c3b24p+11f}, {2818, -5552}, {-5297, 2274}},
    {84000, 56000, 0x1.77p+12, 83730, 62071, 83917, 61945, 2, {0x1.2954b21bcd21ep-1, 0x1.f7ea0dbcc1218p+4}, {-0x1.42cf22p+7f, 0x1.5f37f8p+12f}, {0x1.76dd42p+12f, 0x1.06d59ap+11f}, {-161, 5619}, {5998, 2103}},
    {84000, 12000, 0x1.388p+13, 80469, 2243, 80201, 2088, 2, {-0x1.8d8ab17f2fdacp+5, -0x1.9c157239d97c7p+0}, {0x1.31d532p+13f, -0x1.837332p+11f}, {-0x1.00d418p+11f, -0x1.291bf8p+13f}, {9787, -3100}, {-2055, -9507}},
    {12000, 56000, 0x1.77p+12, 6485, 58887, 6173, 58632, 2, {-0x1.5083caaed7b1fp+3, -0x1.9c4cfaca1de92p+0}, {-0x1.173f62p+11f, -0x1.394824p+12f}, {0x1.5c09a4p+12f, 0x1.9c3616p+11f}, {-2234, -5013}, {5569, 3298}},
    {12000, 12000, 0x1.54ap+13, 22496, 8220, 22638, 8084, 2, {-0x1.99167b147fd7bp+6, -0x1.6d75eaa521adcp+0}, {-0x1.f753c8p+11f, 0x1.41aa44p+13f}, {0x1.3c87e4p+13f, -0x1.c03b2cp+11f}, {-4027, 10293}, {10129, -3586}},
    {84000, 34000, 0x1.54ap+13, 86871, 44588, 87312, 44678, 2, {-0x1.58e27adb9c2eap+4, -0x1.68c137fdfd122p-2}, {-0x1.9eae24p+12f, 0x1.53745ap+11f}, {0x1.0e403p+13f, 0x1.49e258p+13f}, {-6635, 2716}, {8648, 10556}},
    {60000, 34000, 0x1.3ecp+12, 58659, 29333, 58395, 29516, 2, {-0x1.019fcc2b2850ep+1, 0x1.768d3570cd66p+3}, {-0x1.94d336p+9f, -0x1.14f0dp+12f}, {-0x1.3ab528p+12f, -0x1.3ba10ep+11f}, {-810, -4431}, {-5035, -2525}},
    {84000, 12000, 0x1.388p+13, 91274, 18433, 90853, 18714, 2, {-0x1.e7567ce82a993p+0, 0x1.76571563eaf8cp+3}, {0x1.f8b714p+12f, 0x1.25a2c8p+11f}, {0x1.70a12p+12f, 0x1.2fc166p+13f}, {8075, 2349}, {5898, 9720}},
    {60000, 56000, 0x1.3ecp+12, 55107, 55192, 55027, 54894, 2, {-0x1.ca3c723ee6beap+3, 0x1.09d5e3843b108p+0}, {-0x1.d46d1cp+11f, -0x1.37012ep+12f}, {0x1.b06a5cp+11f, -0x1.175ccp+10f}, {-3747, -4976}, {3459, -1117}},
    {12000, 34000, 0x1.54ap+13, 2280, 39336, 2374, 39541, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 12000, 0x1.54ap+13, 46964, 10083, 46707, 10187, 2, {0x1.b34101277b9e6p-1, 0x1.369de1bbb5174p+6}, {0x1.4fcc2ep+13f, -0x1.1909p+13f}, {-0x1.c925b2p+10f, 0x1.80f09p+12f}, {10746, -8993}, {-1829, 6159}},
    {36000, 34000, 0x1.77p+12, 36069, 27881, 36058, 27990, 2, {0x1.181ef5d10bdecp+0, 0x1.b8b3c78fabd14p+6}, {0x1.c7b55cp+5f, -0x1.1dbb9ap+10f}, {-0x1.76fbaep+12f, 0x1.70223p+12f}, {57, -1143}, {-6000, 5890}},
    {12000, 56000, 0x1.3ecp+12, 12844, 50745, 12454, 50414, 2, {-0x1.3c420cca33274p+3, -0x1.cacf5f2574713p-1}, {0x1.25a65p+12f, 0x1.2a5efep+10f}, {-0x1.efed34p+10f, -0x1.35e63p+12f}, {4698, 1193}, {-1984, -4958}},
    {12000, 56000, 0x1.54ap+13, 22076, 60347, 22111, 60158, 2, {0x1.dac1822f28a78p+0, 0x1.7879bcfc94653p+4}, {0x1.3ce744p+13f, 0x1.549c52p+13f}, {0x1.f38fe4p+11f, -0x1.9078p+6f}, {10141, 10900}, {3996, -100}},
    {12000, 12000, 0x1.388p+13, 20874, 17352, 20899, 17423, 2, {-0x1.9c38754d3d0c8p+7, -0x1.95174a3c89745p+2}, {0x1.d127c8p+11f, 0x1.105e18p+13f}, {-0x1.220ea2p+13f, 0x1.3269a2p+12f}, {3721, 8716}, {-9282, 4903}},
    {84000, 34000, 0x1.54ap+13, 86038, 44957, 86058, 44577, 2, {0x1.533350e25f8a5p-1, 0x1.c244e0b3fa0b1p+5}, {0x1.0068p+11f, 0x1.8b7586p+11f}, {0x1.4e8ap+13f, -0x1.45f63cp+13f}, {2051, 3164}, {10705, -10431}},
    {60000, 34000, 0x1.3ecp+12, 63234, 37410, 63510, 37634, 2, {-0x1.b5ab1f9edff05p+4, 0x1.2294abc57975bp+0}, {-0x1.0dbc7ep+12f, 0x1.bb690ap+11f}, {-0x1.53ab78p+11f, 0x1.ca0842p+11f}, {-4316, 3547}, {-2717, 3664}},
    {12000, 12000, 0x1.54ap+13, 4670, 20065, 4533, 19632, 2, {-0x1.e596ac2b35baep-8, 0x1.821c476e1a0d3p+4}, {-0x1.ca0fc2p+12f, -0x1.4c6092p+13f}, {0x1.f84356p+12f, -0x1.2a03a8p+11f}, {-7329, -10636}, {8068, -2384}},
    {84000, 56000, 0x1.3ecp+12, 80113, 58694, 79704, 58714, 2, {-0x1.4a8154db44ffap+4, 0x1.0d4b79c959b6cp+0}, {0x1.1d18ap+12f, -0x1.0dd3dap+12f}, {0x1.1d1bccp+11f, 0x1.53613cp+11f}, {4562, -4317}, {2281, 2715}},
    {36000, 34000, 0x1.54ap+13, 39303, 23997, 39519, 23792, 2, {-0x1.fdcbe9fdc431cp+5, 0x1.6329f16aec31bp+0}, {-0x1.46ec0ep+13f, 0x1.c2556cp+11f}, {0x1.7e9128p+11f, -0x1.417b44p+13f}, {-10462, 3603}, {3061, -10287}},
    {84000, 34000, 0x1.54ap+13, 78721, 24688, 78636, 24293, 2, {-0x1.98899b37d63c1p+5, 0x1.03b68370dcaeap-1}, {-0x1.d524fp+9f, -0x1.4ca1dcp+12f}, {0x1.535c54p+13f, -0x1.2942eap+13f}, {-938, -5322}, {10860, -9512}},
    {84000, 34000, 0x1.77p+12, 85065, 28418, 84926, 28561, 2, {-0x1.e259f9add70f8p+0, 0x1.8bc4519c7c46fp+5}, {0x1.4bb9b6p+10f, -0x1.6b3732p+12f}, {-0x1.6db704p+12f, 0x1.75155p+10f}, {1327, -5811}, {-5851, 1492}},
    {60000, 34000, 0x1.3ecp+12, 57727, 29183, 57864, 28831, 2, {-0x1.2828a2caff11fp+4, -0x1.c98ccc518ec01p-1}, {-0x1.2c8dcp+12f, -0x1.2b6dc6p+11f}, {0x1.a89f78p+10f, -0x1.1966f4p+12f}, {-4809, -2395}, {1698, -4502}},
    {60000, 12000, 0x1.77p+12, 55949, 16247, 56373, 15906, 2, {-0x1.f07ef0a3db753p-3, 0x1.5a113032d2aadp+4}, {-0x1.039ca4p+12f, 0x1.3ffc78p+12f}, {0x1.0e9ab2p+12f, -0x1.8711c8p+11f}, {-4154, 5120}, {4330, -3129}},
    {12000, 34000, 0x1.77p+12, 9358, 39692, 9440, 39538, 2, {0x1.948991aa6209p+0, 0x1.18fd09f6b270ap+6}, {-0x1.3a0d7ep+11f, 0x1.85c868p+11f}, {0x1.548a54p+12f, -0x1.4060ep+12f}, {-2512, 3118}, {5449, -5126}},
    {60000, 34000, 0x1.54ap+13, 55998, 43819, 56040, 44013, 2, {-0x1.67d9f286711cbp+6, 0x1.cce08948b1d5ep+0}, {-0x1.e64708p+12f, -0x1.eacc66p+11f}, {-0x1.dd1ca8p+12f, 0x1.3dc212p+13f}, {-7780, -3926}, {-7634, 10168}},
    {60000, 56000, 0x1.77p+12, 65459, 58470, 65497, 58917, 2, {-0x1.a24644bf62d85p+3, 0x1.327e064c4a5f8p-5}, {0x1.3624c8p+12f, 0x1.5546cp+12f}, {-0x1.a598bp+11f, 0x1.36d72ap+11f}, {4962, 5460}, {-3373, 2487}},
    {36000, 12000, 0x1.54ap+13, 25760, 9111, 25837, 9442, 2, {-0x1.8777fc5a78199p+0, 0x1.fbe6484ea919p+4}, {-0x1.43adf8p+13f, -0x1.e73bbcp+12f}, {-0x1.a86504p+11f, 0x1.dc22cp+12f}, {-10358, -7796}, {-3395, 7618}},
    {36000, 56000, 0x1.3ecp+12, 30817, 54713, 31146, 54616, 2, {0x1.a359a1b076e05p-1, 0x1.a0bea1eef9382p+4}, {-0x1.33188ep+12f, 0x1.a74ap+11f}, {-0x1.559c9ep+10f, -0x1.dcb076p+11f}, {-4914, 3386}, {-1366, -3814}},
    {12000, 12000, 0x1.3ecp+12, 12320, 6579, 12764, 6479, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {84000, 12000, 0x1.77p+12, 86837, 6777, 86494, 6551, 2, {-0x1.c933a50778f06p+1, 0x1.1d5352da38b49p+0}, {0x1.fbc50cp+11f, 0x1.32d6acp+11f}, {-0x1.13fc0cp+12f, -0x1.562e38p+12f}, {4062, 2455}, {-4416, -5475}},
    {60000, 56000, 0x1.388p+13, 52169, 61873, 52464, 62281, 2, {-0x1.1a9efe33a76a6p+2, 0x1.de59d164c83bbp+1}, {-0x1.1d6da6p+13f, -0x1.a488dp+12f}, {0x1.fce94ep+11f, 0x1.ce5be4p+12f}, {-9134, -6729}, {4071, 7398}},
    {36000, 12000, 0x1.54ap+13, 41164, 22069, 41313, 22356, 2, {-0x1.12ccc5562fc37p+6, -0x1.495378b3e0719p+0}, {-0x1.3d04bcp+12f, 0x1.36c526p+12f}, {-0x1.2d7f24p+13f, 0x1.2f1e5cp+13f}, {-5072, 4972}, {-9648, 9700}},
    {12000, 12000, 0x1.3ecp+12, 9048, 16337, 8957, 16536, 2, {-0x1.74bb8989c3f93p+5, -0x1.5b7092470dc3p-1}, {0x1.41f55p+10f, -0x1.6947fp+11f}, {-0x1.346b9p+12f, 0x1.069f5cp+12f}, {1288, -2890}, {-4935, 4202}},
    {84000, 56000, 0x1.388p+13, 91929, 62265, 92197, 62060, 2, {-0x1.ac09276454c42p+3, -0x1.644247da169e6p+0}, {0x1.0f8334p+12f, 0x1.d840aap+12f}, {0x1.1978d6p+13f, 0x1.996492p+12f}, {4344, 7556}, {9007, 6550}},
    {84000, 34000, 0x1.77p+12, 82479, 28637, 82685, 28909, 2, {-0x1.54d2d32228283p+0, 0x1.fc61f17b47b98p+4}, {-0x1.c0d06ap+10f, 0x1.3a06dp+12f}, {-0x1.65d2p+12f, 0x1.99f02p+11f}, {-1795, 5024}, {-5725, 3280}},
    {60000, 12000, 0x1.3ecp+12, 60347, 17332, 60477, 17145, 2, {0x1.630507f83a913p+0, 0x1.1a8f7cbd795ap+5}, {0x1.07a448p+9f, 0x1.34a9bap+12f}, {0x1.3d0ab6p+12f, -0x1.3e368p+10f}, {527, 4939}, {5073, -1273}},
    {12000, 56000, 0x1.3ecp+12, 9134, 51812, 9505, 51912, 2, {-0x1.6133494368a0ap-4, 0x1.429c2377ad63fp+4}, {-0x1.6a3fbap+11f, 0x1.206848p+12f}, {-0x1.0649f8p+12f, -0x1.0f7604p+11f}, {-2898, 4615}, {-4197, -2172}},
    {60000, 56000, 0x1.388p+13, 64400, 65327, 64764, 65178, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {12000, 56000, 0x1.388p+13, 5548, 47921, 5479, 47857, 2, {-0x1.ab46f99a357efp+7, -0x1.d2a9131a78468p+1}, {0x1.030886p+13f, -0x1.83870ep+12f}, {0x1.5d9df4p+12f, -0x1.ea5ab8p+12f}, {8289, -6200}, {5594, -7846}},
    {60000, 56000, 0x1.54ap+13, 51310, 62362, 51020, 62310, 2, {-0x1.989eec0959c3ep+5, 0x1.458463f48d653p-1}, {0x1.7ea81p+12f, -0x1.1553p+13f}, {0x1.19d048p+13f, 0x1.8b8f08p+12f}, {6123, -8874}, {9018, 6329}},
    {84000, 12000, 0x1.77p+12, 87271, 6739, 87417, 6937, 2, {0x1.3604c219a0d5cp+1, 0x1.0385b9900f56cp+4}, {0x1.c513aep+11f, 0x1.607244p+12f}, {-0x1.2ad70ap+12f, -0x1.002d24p+11f}, {3625, 5639}, {-4781, -2049}},
    {36000, 56000, 0x1.3ecp+12, 40857, 54565, 41114, 54263, 2, {-0x1.57e79545abc4dp+4, 0x1.b4a8564a6c1e6p-4}, {-0x1.4d7bfp+9f, 0x1.31465cp+12f}, {0x1.3c0332p+12f, -0x1.6ecc7ap+10f}, {-667, 4884}, {5056, -1467}},
    {84000, 12000, 0x1.77p+12, 81332, 17554, 81110, 17398, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {84000, 12000, 0x1.77p+12, 80761, 17026, 80980, 17464, 2, {-0x1.90d8c82c42973p+3, 0x1.5270b60ad9fadp-4}, {-0x1.75e4bap+12f, -0x1.929cf4p+11f}, {-0x1.cc974p+8f, 0x1.3c630cp+12f}, {-5982, -3221}, {-461, 5062}},
    {12000, 12000, 0x1.54ap+13, 10290, 23184, 10701, 23028, 2, {0x1.05914513dd9b7p+1, 0x1.7491e13c969f9p+4}, {-0x1.b30fc4p+9f, 0x1.eb4634p+12f}, {0x1.5389b8p+13f, 0x1.d7f71ap+12f}, {-870, 7860}, {10865, 7551}},
    {84000, 12000, 0x1.3ecp+12, 85902, 6820, 85898, 6515, 2, {-0x1.02922f9a80938p+5, -0x1.79f8b4c65ba78p+0}, {0x1.fbd246p+10f, 0x1.dcf9f8p+10f}, {0x1.246058p+12f, -0x1.279aecp+12f}, {2031, 1908}, {4678, -4730}},
    {12000, 56000, 0x1.77p+12, 19543, 48878, 25459, 50585, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {84000, 56000, 0x1.388p+13, 88796, 69508, 71254, 52916, 2, {0x1.b79410a9e9a0bp-3, 0x1.af857c4c27407p-1}, {0x1.01b4ap+10f, -0x1.382554p+13f}, {0x1.36d5d4p+13f, -0x1.dbfdcp+8f}, {1031, -9989}, {9947, -476}},
    {84000, 12000, 0x1.388p+13, 85537, 6686, 74472, 9499, 2, {-0x1.0c98008e43012p-1, 0x1.03d0e07f920a6p+0}, {0x1.cadaaep+12f, -0x1.2ee77ap+13f}, {-0x1.a85b12p+12f, -0x1.33623ap+11f}, {7342, -9693}, {-6790, -2459}},
    {60000, 12000, 0x1.388p+13, 67136, 20076, 54659, 25139, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {12000, 34000, 0x1.388p+13, -1687, 36292, -2266, 20530, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 56000, 0x1.77p+12, 32537, 59197, 49893, 60684, 2, {-0x1.91fc384854ed1p-4, 0x1.da10cb0d964cep-2}, {-0x1.42e558p+12f, 0x1.1dc0acp+12f}, {0x1.7d621p+11f, 0x1.e5ad3cp+11f}, {-5166, 4572}, {3051, 3885}},
    {36000, 12000, 0x1.388p+13, 36725, 4674, 43118, 27208, 2, {-0x1.e60ac8baf0cbp-4, 0x1.683772a583d57p-1}, {-0x1.0ce1ap+5f, 0x1.466c84p+12f}, {-0x1.387f8cp+13f, 0x1.0a7e02p+13f}, {-34, 5223}, {-10000, 8528}},
    {84000, 34000, 0x1.388p+13, 79770, 49300, 71506, 26344, 2, {0x1.77e5e6257c127p-2, 0x1.641b285446636p-1}, {-0x1.c5f9d6p+12f, -0x1.37ce34p+13f}, {0x1.ad9214p+12f, -0x1.4d2ccp+9f}, {-7264, -9978}, {6873, -666}},
    {60000, 34000, 0x1.388p+13, 65253, 28094, 75431, 20015, 2, {-0x1.5c90947f8c461p+0, 0x1.4e41248c8da8ap-3}, {-0x1.0ce96p+13f, 0x1.b02274p+12f}, {0x1.3e636cp+12f, -0x1.c38934p+12f}, {-8605, 6914}, {5094, -7225}},
    {84000, 34000, 0x1.388p+13, 80172, 19318, 87309, 22037, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 34000, 0x1.77p+12, 43266, 27225, 23164, 48632, 2, {0x1.1367c3b639febp-3, 0x1.14cefc173f67p-1}, {0x1.1d2c74p+12f, -0x1.c23f5p+11f}, {-0x1.e70938p+11f, 0x1.2be844p+12f}, {4563, -3602}, {-3896, 4799}},
    {12000, 34000, 0x1.388p+13, 3534, 24340, -2962, 21678, 2, {-0x1.6711528df7bd5p+1, -0x1.e15a5714e94p-2}, {0x1.30e578p+13f, -0x1.5246aep+12f}, {-0x1.121078p+11f, -0x1.06c55ep+13f}, {9757, -5412}, {-2193, -8409}},
    {84000, 12000, 0x1.77p+12, 93359, 2964, 72104, 20012, 2, {0x1.09dcd0da17c53p-2, 0x1.61eb64d551204p-1}, {0x1.e0111cp+11f, -0x1.4d57f8p+12f}, {-0x1.201cdep+12f, 0x1.578d38p+11f}, {3841, -5333}, {-4610, 2748}},
    {12000, 34000, 0x1.77p+12, -2041, 23340, 3891, 36464, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {12000, 34000, 0x1.77p+12, 5114, 18983, -2361, 28552, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 56000, 0x1.388p+13, 45623, 57326, 20052, 41217, 2, {-0x1.53803b7120f67p-7, 0x1.311ffb721a892p-1}, {0x1.34ff7ap+13f, -0x1.5eff7p+12f}, {0x1.7539aep+10f, -0x1.0290e6p+13f}, {9888, -5616}, {1493, -8274}},
    {12000, 56000, 0x1.388p+13, 14128, 46129, 1946, 53274, 2, {0x1.5162b8208eb7p-7, 0x1.e9eabdf3ff51p-1}, {0x1.f4a498p+10f, -0x1.29c4a2p+13f}, {-0x1.322b78p+13f, -0x1.7b4574p+11f}, {2003, -9529}, {-9797, -3034}},
    {60000, 34000, 0x1.77p+12, 51248, 46729, 71507, 45387, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {12000, 56000, 0x1.388p+13, 7537, 53745, 23768, 47985, 2, {-0x1.5d0e71d38e567p-2, 0x1.7bc2fc0e92e14p-1}, {-0x1.385dfep+13f, 0x1.d97e3cp+12f}, {-0x1.238ecp+8f, -0x1.97f51ap+12f}, {-9996, 7576}, {-292, -6527}},
    {84000, 56000, 0x1.77p+12, 96459, 68797, 78412, 60413, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {84000, 12000, 0x1.388p+13, 98500, 17502, 69662, 21525, 2, {0x1.e7a4f59b6ba45p-3, 0x1.6466e423193c5p-1}, {0x1.dd173ep+12f, -0x1.5c60fp+12f}, {0x1.93be82p+12f, 0x1.037334p+13f}, {7633, -5574}, {6460, 8302}},
    {84000, 34000, 0x1.388p+13, 77491, 29320, 93362, 27861, 2, {-0x1.3b540e0ec58d1p-3, 0x1.d3bfc0f030da7p-1}, {-0x1.17c52p+13f, 0x1.f364e8p+12f}, {-0x1.1675cp+12f, -0x1.77ce6ep+12f}, {-8953, 7990}, {-4455, -6013}},
    {12000, 12000, 0x1.388p+13, 27976, 17351, 21519, 22706, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {60000, 56000, 0x1.77p+12, 67325, 62598, 60038, 49493, 2, {0x1.2217db2d6f88bp-2, 0x1.ebd9266607aap-1}, {0x1.48ca2cp+12f, 0x1.44cfp+8f}, {0x1.68adc4p+11f, -0x1.767338p+12f}, {5261, 325}, {2885, -5991}},
    {84000, 12000, 0x1.388p+13, 98492, 15437, 98806, 7062, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 12000, 0x1.388p+13, 28339, 8335, 48530, 26073, 2, {-0x1.da8ce614745c8p-5, 0x1.551c7291932e5p-1}, {-0x1.13f514p+13f, 0x1.69ee74p+12f}, {-0x1.254894p+12f, 0x1.fd8a28p+12f}, {-8831, 5791}, {-4693, 8153}},
    {84000, 56000, 0x1.77p+12, 79100, 68749, 77029, 66976, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 34000, 0x1.388p+13, 25587, 39508, 38460, 39469, 2, {0x1.48213d85b5eaep-3, 0x1.75cd39e53beb9p+0}, {-0x1.04f3fp+13f, 0x1.05fd68p+13f}, {0x1.57dc06p+12f, 0x1.54b0dcp+12f}, {-8350, 8384}, {5502, 5451}},
    {84000, 12000, 0x1.77p+12, 73401, 16812, 79623, 9290, 2, {0x1.7f05f5f53929fp-1, 0x1.654996d0b4d8fp+0}, {-0x1.7385e8p+12f, -0x1.decf6p+10f}, {-0x1.97935p+9f, -0x1.6361c4p+12f}, {-5944, -1915}, {-815, -5686}},
    {60000, 56000, 0x1.388p+13, 66377, 40624, 61106, 69519, 2, {0x1.e1b649495825ep-3, 0x1.bed36763ae4aap-1}, {0x1.41134p+12f, 0x1.bc3da8p+10f}, {-0x1.0c1ca2p+13f, 0x1.3386ep+13f}, {5137, 1777}, {-8580, 9841}},
    {84000, 34000, 0x1.388p+13, 87187, 40645, 86931, 29542, 2, {-0x1.034c5fd48fe08p-2, 0x1.767949a085e42p+0}, {0x1.967a64p+11f, 0x1.5f90d6p+11f}, {0x1.27841cp+13f, -0x1.2be2b4p+13f}, {3252, 2813}, {9457, -9596}},
    {84000, 56000, 0x1.388p+13, 81962, 54207, 83066, 60452, 2, {-0x1.383c48a8be14ap+0, 0x1.e36c6d9a1e15ap+0}, {-0x1.a7108p+11f, 0x1.761dp+5f}, {-0x1.260eb4p+13f, 0x1.387f2p+13f}, {-3385, 47}, {-9410, 10000}},
    {12000, 34000, 0x1.388p+13, -2567, 24158, 178, 45702, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {12000, 34000, 0x1.77p+12, 15511, 21978, -2920, 35668, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {12000, 34000, 0x1.77p+12, -7, 36942, 336, 27824, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 12000, 0x1.77p+12, 47165, 17040, 47010, 2503, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 34000, 0x1.388p+13, 48054, 49831, 20931, 47685, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {84000, 12000, 0x1.77p+12, 88983, 20869, 89631, 5141, 2, {0x1.81a2f989496e1p-2, 0x1.724aab1c59ac2p-1}, {0x1.46b092p+12f, 0x1.54ba68p+12f}, {0x1.703b98p+11f, -0x1.393cb8p+11f}, {5227, 5452}, {2946, -2506}},
    {84000, 56000, 0x1.388p+13, 76542, 71115, 74987, 62572, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {12000, 12000, 0x1.388p+13, 835, 24783, 14191, -3746, 2, {0x1.e64f71dfb6fe3p-3, 0x1.98a64a3e990b6p-1}, {-0x1.f3988ep+12f, -0x1.f8fe4p+8f}, {0x1.7789cap+12f, -0x1.3819ecp+13f}, {-7994, -505}, {6009, -9987}},
    {84000, 34000, 0x1.77p+12, 82580, 25769, 78222, 20758, 2, {-0x1.b37347ed2c0a4p+0, -0x1.cce9217a0f23bp-2}, {0x1.768dc8p+12f, 0x1.0ec918p+9f}, {0x1.24998p+8f, -0x1.757822p+12f}, {5993, 542}, {293, -5976}},
    {84000, 56000, 0x1.77p+12, 92834, 43908, 91506, 42212, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {12000, 56000, 0x1.388p+13, -1106, 55176, 2309, 66421, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 56000, 0x1.388p+13, 44230, 46914, 39198, 59022, 2, {0x1.7c1e30441407p-3, 0x1.9370ee197f646p+0}, {0x1.c8009ep+12f, 0x1.2bdc4p+8f}, {-0x1.ab6b38p+12f, 0x1.385c08p+13f}, {7296, 300}, {-6839, 9996}},
    {84000, 34000, 0x1.388p+13, 98838, 19238, 99810, 45300, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {12000, 56000, 0x1.388p+13, 27055, 52215, 11794, 50814, 2, {0x1.95ac76b60ff88p-2, 0x1.83e397a73de64p+0}, {0x1.1988ecp+13f, -0x1.f84568p+12f}, {-0x1.0f4074p+12f, -0x1.713c88p+12f}, {9009, -8068}, {-4340, -5908}},
    {84000, 12000, 0x1.388p+13, 90880, 2465, 70360, 20381, 2, {0x1.10a8bdbdb68dfp-4, 0x1.8c78fc7cbbd7cp-1}, {0x1.58a0aap+12f, -0x1.198f06p+13f}, {-0x1.04b31p+13f, 0x1.0f2718p+12f}, {5514, -9010}, {-8342, 4338}},
    {36000, 12000, 0x1.77p+12, 48336, 23817, 51125, -890, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {12000, 12000, 0x1.388p+13, 10702, 10691, 8113, 1469, 2, {-0x1.353fc99176da8p+0, 0x1.be42befddad9dp-1}, {0x1.c96188p+10f, -0x1.bc529p+11f}, {0x1.3339cp+13f, -0x1.24176p+13f}, {1830, -3555}, {9831, -9347}},
    {60000, 12000, 0x1.77p+12, 68395, 25986, 60480, 3571, 2, {0x1.d7801f6900914p-2, 0x1.c4c1c7926a22bp-1}, {0x1.28e8a8p+12f, 0x1.5cf598p+10f}, {0x1.ca20a8p+11f, -0x1.6cb618p+12f}, {4751, 1396}, {3665, -5835}},
    {60000, 56000, 0x1.388p+13, 54071, 70253, 74603, 58197, 2, {0x1.72f6fc48a8cd6p-2, 0x1.58c8fcc9bfca4p-1}, {0x1.79489p+10f, 0x1.ed96bcp+12f}, {0x1.34ebcp+13f, 0x1.7f6638p+12f}, {1509, 7897}, {9885, 6134}},
    {36000, 56000, 0x1.388p+13, 22883, 46641, 33340, 45868, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 34000, 0x1.77p+12, 33527, 29810, 46008, 23147, 2, {-0x1.defd0d66f06bdp-3, 0x1.0da6bb90dce72p-2}, {-0x1.51012p+12f, 0x1.96d1cp+9f}, {-0x1.48f4dp+11f, -0x1.73893ap+12f}, {-5392, 814}, {-2632, -5945}},
    {12000, 56000, 0x1.77p+12, 17404, 71232, 25050, 41237, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {12000, 56000, 0x1.388p+13, 3411, 58984, 13578, 48323, 2, {-0x1.1857c9914a431p-4, 0x1.2a9613c0fab89p+0}, {-0x1.2226e4p+13f, 0x1.98a9c8p+11f}, {0x1.d0358p+11f, -0x1.2753ep+13f}, {-9285, 3269}, {3714, -9450}},
    {12000, 34000, 0x1.77p+12, 18481, 37128, 3383, 45759, 2, {0x1.75c0d8daf3ffp-3, 0x1.24e68ed82d091p-2}, {0x1.d1b542p+11f, 0x1.0e4dd4p+11f}, {0x1.25f212p+12f, 0x1.5dcc64p+12f}, {3726, 2162}, {4703, 5597}},
    {84000, 56000, 0x1.388p+13, 99637, 56844, 84009, 51032, 2, {0x1.76c595cd464cbp-2, 0x1.6d64029cc337dp+0}, {0x1.35eab4p+13f, -0x1.a0cf5p+12f}, {-0x1.40c7dcp+10f, -0x1.d1b828p+12f}, {9917, -6669}, {-1283, -7452}},
    {84000, 34000, 0x1.77p+12, 95232, 34882, 79475, 41490, 2, {0x1.a08b4c3b1b183p-2, 0x1.880bc06e9f6p-1}, {0x1.2d6588p+12f, -0x1.a0aecp+9f}, {0x1.be405cp+11f, 0x1.735d7ap+12f}, {4822, -833}, {3570, 5942}},
    {36000, 12000, 0x1.388p+13, 25509, 2493, 20096, 14176, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 34000, 0x1.388p+13, 41666, 41226, 20550, 41792, 2, {-0x1.f184659126366p-5, 0x1.28475f2334996p-1}, {0x1.b246b2p+12f, -0x1.9992fcp+12f}, {0x1.c17a02p+12f, 0x1.d8186ep+12f}, {6948, -6553}, {7192, 7554}},
    {60000, 56000, 0x1.388p+13, 49917, 46221, 54457, 52027, 2, {0x1.1cd81ef954757p-1, 0x1.9c1826539c69p+1}, {-0x1.d853bap+12f, 0x1.1b5788p+12f}, {-0x1.994e94p+12f, 0x1.168abcp+13f}, {-7557, 4533}, {-6549, 8913}},
    {12000, 12000, 0x1.77p+12, 9959, 4129, 5136, 7474, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 56000, 0x1.388p+13, 22129, 70779, 31234, 57892, 2, {0x1.53e1988c67944p-1, 0x1.e16fddfe8c26dp+0}, {-0x1.e92d2cp+12f, 0x1.967f7p+11f}, {0x1.850374p+12f, -0x1.2783b4p+13f}, {-7827, 3252}, {6224, -9456}},
    {60000, 34000, 0x1.388p+13, 64915, 22074, 62025, 34342, 2, {0x1.def152cac3b5bp-3, 0x1.c978b03ce372cp+0}, {0x1.08f26p+12f, -0x1.f2d9p+7f}, {-0x1.1b082cp+13f, 0x1.38671cp+13f}, {4239, -249}, {-9057, 9997}},
    {12000, 34000, 0x1.77p+12, 19722, 33922, 27707, 41175, 2, {-0x1.96b360c4885c9p-1, -0x1.05d62d419b1f4p-2}, {0x1.58cdep+10f, 0x1.6303cap+12f}, {-0x1.6cf54p+12f, -0x1.e325d2p+10f}, {1379, 5680}, {-5839, -1933}},
    {60000, 12000, 0x1.388p+13, 51064, 3886, 46907, 22324, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 56000, 0x1.388p+13, 44474, 63883, 24029, 53393, 2, {0x1.255513b6552f5p-4, 0x1.cbac502e54b2ep-1}, {0x1.b61d84p+12f, -0x1.34ccp+13f}, {0x1.bdbc4p+12f, -0x1.7fba6p+10f}, {7010, -9882}, {7132, -1535}},
    {84000, 12000, 0x1.388p+13, 90656, 7749, 71516, 386, 2, {-0x1.2ee9d2fe1029fp-3, 0x1.35b5eab3035ecp-1}, {0x1.287782p+13f, -0x1.339da8p+12f}, {-0x1.8b3ec4p+11f, -0x1.10073cp+13f}, {9487, -4922}, {-3162, -8705}},
    {36000, 34000, 0x1.77p+12, 41903, 44200, 47357, 37642, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 34000, 0x1.388p+13, 49874, 35913, 33427, 45712, 2, {0x1.45ace7425d9a3p-2, 0x1.a64c87dee2704p-1}, {0x1.0e194p+13f, 0x1.34788p+8f}, {0x1.3a57f6p+12f, 0x1.3859eep+13f}, {8643, 308}, {5029, 9995}},
    {36000, 34000, 0x1.77p+12, 47830, 47010, 25219, 35196, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {60000, 34000, 0x1.77p+12, 44009, 47604, 72325, 47690, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {60000, 56000, 0x1.77p+12, 55864, 61490, 44578, 64420, 2, {-0x1.a53f1e482041bp-1, -0x1.9bd1fa84fa13cp-4}, {0x1.41d864p+12f, -0x1.77290ap+11f}, {0x1.80eb3ap+11f, 0x1.44b696p+12f}, {5150, -3001}, {3079, 5195}},
    {60000, 34000, 0x1.388p+13, 53005, 30060, 60008, 42537, 2, {-0x1.3f0a136080aa6p-3, 0x1.1d5797947107bp+0}, {-0x1.f95ef2p+12f, 0x1.95559p+9f}, {-0x1.6fbadcp+12f, 0x1.3778b2p+13f}, {-8086, 811}, {-5884, 9967}},
    {60000, 56000, 0x1.388p+13, 53642, 59784, 64573, 71282, 2, {-0x1.552abdb3cb228p-2, 0x1.1453b09f97a11p-1}, {-0x1.387f2p+13f, -0x1.ca874p+8f}, {-0x1.76638p+5f, 0x1.382bdcp+13f}, {-10000, -459}, {-47, 9989}},
    {12000, 56000, 0x1.388p+13, 25945, 48725, 1157, 49228, 2, {0x1.1e98ba2ebbb4cp-2, 0x1.b6a2033c743e5p-1}, {0x1.b5f59p+12f, -0x1.c7bp+12f}, {-0x1.bde388p+12f, -0x1.abc13ep+12f}, {7007, -7291}, {-7134, -6844}},
    {60000, 12000, 0x1.77p+12, 59710, 26684, 51536, 22077, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {36000, 12000, 0x1.77p+12, 48550, 18736, 21122, 7677, 2, {0x1.21948f8fb51e4p-2, 0x1.5973a82d8a274p-1}, {0x1.2b98bcp+12f, -0x1.743f58p+12f}, {0x1.c312dap+11f, -0x1.6acfdp+9f}, {4794, -5956}, {3609, -726}},
    {84000, 56000, 0x1.77p+12, 87495, 54210, 87376, 63020, 2, {-0x1.63559fbe0b386p-2, 0x1.872b7ca662e05p-1}, {0x1.ba0966p+11f, 0x1.a982acp+11f}, {-0x1.2ef204p+12f, 0x1.34cdf4p+12f}, {3536, 3404}, {-4847, 4941}},
    {84000, 12000, 0x1.77p+12, 89102, 13452, 88826, 24435, 2, {-0x1.9c5265918b2a4p-2, 0x1.4b43046018404p-3}, {0x1.45d224p+12f, 0x1.3c15b8p+12f}, {-0x1.734c98p+11f, 0x1.938fap+11f}, {5213, 5057}, {-2970, 3228}},
    {12000, 12000, 0x1.77p+12, 7200, 8400, 6927, 8481, 2, {-0x1.920acc0122f2ap+4, 0x0p+0}, {0x1.017b08p+11f, -0x1.2cp+12f}, {-0x1.60356ap+12f, -0x1.c2p+11f}, {2060, -4800}, {-5635, -3600}},
    {12000, 34000, 0x1.77p+12, 15852, 28984, 15600, 29200, 2, {0x1p+0, 0x1.225a5a5a5a5a6p+5}, {0x1.c2p+11f, -0x1.4ae1ep+12f}, {-0x1.2cp+12f, 0x1.60f0fp+11f}, {3600, -5294}, {-4800, 2824}},
    {12000, 34000, 0x1.388p+13, 12000, 24000, 11785, 23798, 2, {-0x1.735ed6a50fe1ap+5, 0x0p+0}, {0x1.37e4a6p+13f, 0x0p+0f}, {-0x1.3772cp+9f, -0x1.388p+13f}, {9981, 0}, {-623, -10000}},
    {36000, 56000, 0x1.388p+13, 42193, 48097, 42000, 48000, 2, {0x1.ffffa829438ap-1, 0x1.15fdd6859ac62p+4}, {0x1.770002p+12f, 0x1.62f744p+11f}, {-0x1.f3fffep+12f, -0x1.2ba298p+13f}, {6000, 2840}, {-8000, -9588}},
    {36000, 34000, 0x1.388p+13, 36105, 23762, 36000, 24000, 2, {0x1.ffffdcc0f5a92p-1, 0x1.1d5e9ee6d047dp+6}, {0x1.ep-14f, -0x1.cd9f3cp+12f}, {-0x1.388p+13f, 0x1.a557d8p+12f}, {0, -7386}, {-10000, 6741}},
    {12000, 12000, 0x1.388p+13, 12251, 2125, 12000, 2000, 2, {-0x1.ecbcd213cbff8p+4, 0x1.00000d6bf947ap+0}, {0x1.f2cd22p+12f, -0x1.cp-13f}, {-0x1.7897ccp+12f, -0x1.388p+13f}, {7981, 0}, {-6025, -10000}},
    {60000, 56000, 0x1.388p+13, 50000, 56000, 50226, 55706, 2, {0x0p+0, 0x1.06f5787111cc2p+5}, {-0x1.388p+13f, -0x1.416d3p+11f}, {0x0p+0f, -0x1.2dfde8p+13f}, {-10000, -2571}, {0, -9664}},
    {60000, 34000, 0x1.388p+13, 52000, 40000, 52148, 40060, 2, {0x0p+0, 0x1.02782167bfc25p+6}, {-0x1.f4p+12f, 0x1.86d74p+10f}, {0x1.77p+12f, 0x1.34a85p+13f}, {-8000, 1563}, {6000, 9877}},
    {60000, 12000, 0x1.77p+12, 53752, 12137, 54000, 12000, 2, {0x1.fffff4b998e6fp-1, 0x1.30968062933dap+5}, {-0x1.77p+12f, 0x1.8f473p+11f}, {0x1.8p-15f, -0x1.3d7114p+12f}, {-6000, 3194}, {0, -5079}},
    {60000, 12000, 0x1.77p+12, 55200, 8400, 54929, 8698, 2, {-0x1.67c091eba94ffp+1, 0x0p+0}, {-0x1.f8cacap+11f, -0x1.2cp+12f}, {-0x1.1558c6p+12f, -0x1.c2p+11f}, {-4038, -4800}, {-4438, -3600}},
    {60000, 12000, 0x1.77p+12, 66291, 12261, 66000, 12000, 2, {0x1.ffffecc8388a6p-1, 0x1.7da650ff8d51bp+4}, {0x1.77p+12f, -0x1.45206p+9f}, {0x1.4p-13f, -0x1.74ca9p+12f}, {6000, -650}, {0, -5965}},
    {12000, 34000, 0x1.77p+12, 12000, 28000, 12138, 27863, 2, {-0x1.5bd11f98a9099p+5, 0x0p+0}, {-0x1.76fd76p+12f, 0x0p+0f}, {-0x1.5d16p+5f, -0x1.77p+12f}, {-6000, 0}, {-44, -6000}},
    {60000, 12000, 0x1.388p+13, 59744, 21877, 60000, 22000, 2, {-0x1.d7f1a82afb5c3p+4, 0x1.000006d1ebf08p+0}, {-0x1.e7f1a8p+12f, 0x1.8p-14f}, {0x1.868ee4p+12f, 0x1.388p+13f}, {-7807, 0}, {6249, 10000}},
    {84000, 12000, 0x1.77p+12, 78000, 12000, 78102, 12242, 2, {0x0p+0, 0x1.1bf530e85548bp+4}, {-0x1.77p+12f, -0x1.05dc5p+12f}, {0x0p+0f, 0x1.0c6dc8p+12f}, {-6000, -4190}, {0, 4295}},
    {12000, 34000, 0x1.388p+13, 4156, 28130, 4000, 28000, 2, {-0x1.85714fff08e6bp+6, 0x1.0000108baafc4p+0}, {0x1.cb0434p+12f, -0x1.f4p+12f}, {0x1.a82e2cp+12f, -0x1.77p+12f}, {7344, -8000}, {6787, -6000}},
    {60000, 12000, 0x1.388p+13, 66000, 4000, 65788, 3748, 2, {-0x1.b7114c5e92ff8p+3, 0x0p+0}, {0x1.166694p+13f, 0x1.77p+12f}, {-0x1.1be57cp+12f, -0x1.f4p+12f}, {8909, 6000}, {-4542, -8000}},
    {84000, 56000, 0x1.77p+12, 78000, 56000, 77953, 55717, 2, {-0x1.b699e700ba571p+2, 0x0p+0}, {-0x1.62de7p+12f, -0x1.77p+12f}, {0x1.e4dc24p+10f, 0x0p+0f}, {-5678, -6000}, {1939, 0}},
    {36000, 12000, 0x1.77p+12, 35756, 6105, 36000, 6000, 2, {-0x1.0db5d2e4c49e7p+4, 0x1.00000d50b43cap+0}, {-0x1.10514cp+12f, 0x1.ap-13f}, {-0x1.01d06cp+12f, -0x1.77p+12f}, {-4357, 0}, {-4125, -6000}},
    {36000, 12000, 0x1.77p+12, 39467, 16936, 39600, 16800, 2, {0x1.ffff9f94498b4p-1, 0x1.53c07e039e80dp+3}, {0x1.c1fffcp+11f, 0x1.30f18p+12f}, {0x1.2c0002p+12f, 0x1.b481bcp+11f}, {3600, 4879}, {4800, 3492}},
    {60000, 56000, 0x1.388p+13, 51730, 49874, 52000, 50000, 2, {0x1.ffffd1f8d341dp-1, 0x1.0ac6130bb4a7fp+6}, {-0x1.f40002p+12f, 0x1.3049d4p+13f}, {-0x1.77p+12f, 0x1.1cabfp+11f}, {-8000, 9737}, {-6000, 2277}},
    {84000, 56000, 0x1.388p+13, 75830, 61790, 76000, 62000, 2, {0x1p+0, 0x1.deaf57abd5eafp+1}, {-0x1.f4p+12f, -0x1.d6e3f2p+12f}, {0x1.77p+12f, 0x1.9af57ap+12f}, {-8000, -7534}, {6000, 6575}},
    {60000, 34000, 0x1.77p+12, 63600, 29200, 63389, 28963, 2, {-0x1.e0863de226cc4p+2, 0x0p+0}, {0x1.4403aap+12f, 0x1.c2p+11f}, {-0x1.7991dcp+11f, -0x1.2cp+12f}, {5184, 3600}, {-3021, -4800}},
    {36000, 56000, 0x1.388p+13, 35805, 46072, 36000, 46000, 2, {-0x1.029c72e67549fp+5, 0x1.00000ba69db96p+0}, {-0x1.962a56p+12f, 0x1.2p-13f}, {-0x1.db08p+12f, -0x1.388p+13f}, {-6499, 0}, {-7601, -10000}},
    {12000, 12000, 0x1.77p+12, 12000, 6000, 11947, 6297, 2, {0x0p+0, 0x1.3941b84ce897ep+5}, {0x0p+0f, -0x1.036a6cp+11f}, {-0x1.77p+12f, 0x1.5fda7cp+12f}, {0, -2075}, {-6000, 5630}},
    {12000, 56000, 0x1.77p+12, 7340, 59844, 7200, 59600, 2, {0x1p+0, 0x1.8dd874c4af27p+2}, {-0x1.2cp+12f, -0x1.59a498p+12f}, {0x1.c2p+11f, 0x1.22e6d8p+11f}, {-4800, -5530}, {3600, 2327}},
    {84000, 12000, 0x1.388p+13, 74000, 12000, 74269, 11763, 2, {0x0p+0, 0x1.4edd0b73dc3a6p+5}, {-0x1.388p+13f, 0x1.3af23p+10f}, {0x0p+0f, -0x1.3602a4p+13f}, {-10000, 1260}, {0, -9920}},
    {36000, 34000, 0x1.77p+12, 35779, 28111, 36000, 28000, 2, {-0x1.4c73a11ac755ep+4, 0x1.00001930e63efp+0}, {-0x1.2ccfd2p+12f, 0x1.6p-12f}, {-0x1.bfd3bap+11f, -0x1.77p+12f}, {-4813, 0}, {-3583, -6000}},
    {84000, 56000, 0x1.77p+12, 84000, 50000, 83979, 49719, 2, {-0x1.53bd535b1b4b9p+5, 0x0p+0}, {0x1.bde87ep+9f, 0x0p+0f}, {0x1.72d5a4p+12f, -0x1.77p+12f}, {892, 0}, {5933, -6000}},
    {84000, 12000, 0x1.388p+13, 76140, 5932, 76000, 6000, 2, {-0x1.ce47046573feap+5, 0x1p+0}, {0x1.cbb58p+7f, -0x1.f4p+12f}, {-0x1.386adcp+13f, -0x1.77p+12f}, {230, -8000}, {-9997, -6000}},
    {12000, 56000, 0x1.77p+12, 6989, 52277, 7200, 52400, 2, {0x1.ffffe8f2b2d17p-1, 0x1.8e7003cb25f86p+5}, {-0x1.2cp+12f, 0x1.579ca8p+12f}, {-0x1.c2p+11f, 0x1.2c5f48p+11f}, {-4800, 5498}, {-3600, 2403}},
    {60000, 34000, 0x1.388p+13, 60000, 44000, 60283, 43993, 2, {0x0p+0, 0x1.bf3a80fe551d3p+0}, {0x0p+0f, 0x1.ee65acp+8f}, {0x1.388p+13f, 0x1.381e2cp+13f}, {0, 494}, {10000, 9988}},
    {84000, 56000, 0x1.388p+13, 74000, 56000, 73805, 55917, 2, {-0x1.5b54989e0b261p+6, 0x0p+0}, {0x1.b145cp+12f, -0x1.388p+13f}, {0x1.c271b6p+12f, 0x0p+0f}, {6932, -10000}, {7207, 0}},
    {36000, 56000, 0x1.388p+13, 35826, 45943, 36000, 46000, 2, {0x1.ffff6cd4da685p-1, 0x1.18092c1b6bdf2p+5}, {-0x1.9p-11f, 0x1.71cc78p+12f}, {-0x1.388p+13f, -0x1.f7dbeap+12f}, {0, 5917}, {-10000, -8062}},
    {12000, 56000, 0x1.388p+13, 4000, 50000, 4088, 50297, 2, {0x0p+0, 0x1.9e8949de40096p+5}, {-0x1.f4p+12f, -0x1.ae033cp+11f}, {-0x1.77p+12f, 0x1.256d46p+13f}, {-8000, -3440}, {-6000, 9390}},
    {84000, 12000, 0x1.388p+13, 76000, 6000, 76114, 6094, 2, {0x0p+0, 0x1.0e6dc1262df73p+7}, {-0x1.f4p+12f, 0x1.cf6704p+12f}, {-0x1.77p+12f, 0x1.a36268p+12f}, {-8000, 7414}, {-6000, 6710}},
    {84000, 12000, 0x1.77p+12, 84000, 6000, 84143, 6236, 2, {0x0p+0, 0x1.29899fadb2b52p+5}, {0x0p+0f, 0x1.4c67cp+12f}, {-0x1.77p+12f, 0x1.5b2b8p+11f}, {0, 5318}, {-6000, 2777}},
    {60000, 12000, 0x1.388p+13, 66121, 19840, 66000, 20000, 2, {-0x1.a88bb4bbc9f5fp+4, 0x1.00000f2452fb5p+0}, {0x1.239d04p+13f, 0x1.77p+12f}, {0x1.c1516p+11f, 0x1.f4p+12f}, {9332, 6000}, {3595, 8000}},
    {84000, 34000, 0x1.388p+13, 90042, 41737, 90000, 42000, 2, {-0x1.99bf0fcc10797p+5, 0x1.000016a5bdec1p+0}, {0x1.000958p+13f, 0x1.77p+12f}, {-0x1.665694p+12f, 0x1.f40002p+12f}, {8193, 6000}, {-5733, 8000}},
    {36000, 12000, 0x1.388p+13, 28000, 6000, 28217, 5974, 2, {0x0p+0, 0x1.08a10066e75f7p+6}, {-0x1.f4p+12f, 0x1.8d41e4p+12f}, {-0x1.77p+12f, -0x1.e28168p+12f}, {-8000, 6356}, {-6000, -7720}},
    {12000, 56000, 0x1.388p+13, 4000, 62000, 3737, 61950, 2, {-0x1.92bd89464ea5dp+5, 0x0p+0}, {0x1.47817p+12f, -0x1.f4p+12f}, {0x1.0a2904p+13f, 0x1.77p+12f}, {5240, -8000}, {8517, 6000}},
    {12000, 12000, 0x1.388p+13, 22000, 12000, 22000, 12000, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {12000, 12000, 0x1.388p+13, 21999, 12000, 22000, 12000, 2, {-0x1.387c000d1b718p+14, 0x1.000346dc5ep+0}, {-0x1.388p+13f, 0x1.388p+13f}, {0x0p+0f, 0x0p+0f}, {-10000, 10000}, {0, 0}},
    {12000, 12000, 0x1.388p+13, 22000, 12000, 22001, 12000, 2, {-0x1.388p+14, 0x0p+0}, {-0x1.388p+13f, 0x1.388p+13f}, {0x0p+0f, 0x0p+0f}, {-10000, 10000}, {0, 0}},
    {12000, 12000, 0x1.77p+12, 12000, 6001, 12000, 5999, 2, {-0x1.76f8002bb0cf8p+12, 0x1.00057619fp-1}, {0x0p+0f, 0x0p+0f}, {0x1.77p+12f, -0x1.77p+12f}, {0, 0}, {6000, -6000}},
    {12000, 12000, 0x1.388p+13, -8000, 22000, 32000, 22000, 2, {0x1p-1, 0x1p-1}, {0x0p+0f, 0x0p+0f}, {0x1.388p+13f, 0x1.388p+13f}, {0, 0}, {10000, 10000}},
    {12000, 12000, 0x1.388p+13, -8000, 21999, 32000, 21999, 2, {0x1.fc612e56001f6p-2, 0x1.01cf68d4fff05p-1}, {-0x1.1ad8p+7f, 0x1.1ad7p+7f}, {0x1.3878p+13f, 0x1.3878p+13f}, {-141, 141}, {9999, 9999}},
    {12000, 12000, 0x1.388p+13, -8000, 22001, 32000, 22001, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {12000, 12000, 0x1.77p+12, 18000, 11500, 18000, 12500, 2, {0x1p-1, 0x1p-1}, {0x1.77p+12f, 0x1.77p+12f}, {0x0p+0f, 0x0p+0f}, {6000, 6000}, {0, 0}},
    {12000, 12000, 0x1.77p+12, 5000, 5000, 19000, 19000, 2, {0x1.935cbe293997dp-3, 0x1.9b28d075b19ap-1}, {-0x1.092a4p+12f, 0x1.092a4p+12f}, {-0x1.092a4p+12f, 0x1.092a4p+12f}, {-4243, 4243}, {-4243, 4243}},
    {12000, 12000, 0x1.388p+13, 19072, 19072, 19000, 19000, 2, {0x1.a83fca1b8fcd7p-7, 0x1.88dced39bb2p+7}, {0x1.b9f116p+12f, -0x1.b9f118p+12f}, {0x1.b9f116p+12f, -0x1.b9f118p+12f}, {7071, -7071}, {7071, -7071}},
    {12000, 12000, 0x1.388p+13, 11000, 2050, 11000, 1950, 2, {-0x1.8dff5b995f2d1p+7, -0x1.48cd41a5f06f7p-10}, {-0x1.f4p+9f, -0x1.f4p+9f}, {0x1.36efp+13f, -0x1.36efp+13f}, {-1000, -1000}, {9950, -9950}},
    {12000, 12000, 0x1.388p+13, 10999, 2050, 10999, 1950, 2, {-0x1.8dfed7ddbaa7p+7, -0x1.2822455902dep-9}, {-0x1.f48p+9f, -0x1.f48p+9f}, {0x1.36ee3p+13f, -0x1.36ee32p+13f}, {-1001, -1001}, {9950, -9950}},
    {84000, 56000, 0x1.388p+13, 94000, 56000, 94000, 56000, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {84000, 56000, 0x1.388p+13, 93999, 56000, 94000, 56000, 2, {-0x1.387c000d1b718p+14, 0x1.000346dc5ep+0}, {-0x1.388p+13f, 0x1.388p+13f}, {0x0p+0f, 0x0p+0f}, {-10000, 10000}, {0, 0}},
    {84000, 56000, 0x1.388p+13, 94000, 56000, 94001, 56000, 2, {-0x1.388p+14, 0x0p+0}, {-0x1.388p+13f, 0x1.388p+13f}, {0x0p+0f, 0x0p+0f}, {-10000, 10000}, {0, 0}},
    {84000, 56000, 0x1.77p+12, 84000, 50001, 84000, 49999, 2, {-0x1.76f8002bb0cf8p+12, 0x1.00057619fp-1}, {0x0p+0f, 0x0p+0f}, {0x1.77p+12f, -0x1.77p+12f}, {0, 0}, {6000, -6000}},
    {84000, 56000, 0x1.388p+13, 64000, 66000, 104000, 66000, 2, {0x1p-1, 0x1p-1}, {0x0p+0f, 0x0p+0f}, {0x1.388p+13f, 0x1.388p+13f}, {0, 0}, {10000, 10000}},
    {84000, 56000, 0x1.388p+13, 64000, 65999, 104000, 65999, 2, {0x1.fc612e56001f6p-2, 0x1.01cf68d4fff05p-1}, {-0x1.1ad8p+7f, 0x1.1ad7p+7f}, {0x1.3878p+13f, 0x1.3878p+13f}, {-141, 141}, {9999, 9999}},
    {84000, 56000, 0x1.388p+13, 64000, 66001, 104000, 66001, 0, {0x0p+0, 0x0p+0}, {0x0p+0f, 0x0p+0f}, {0x0p+0f, 0x0p+0f}, {0, 0}, {0, 0}},
    {84000, 56000, 0x1.77p+12, 90000, 55500, 90000, 56500, 2, {0x1p-1, 0x1p-1}, {0x1.77p+12f, 0x1.77p+12f}, {0x0p+0f, 0x0p+0f}, {6000, 6000}, {0, 0}},
    {84000, 56000, 0x1.77p+12, 77000, 49000, 91000, 63000, 2, {0x1.935cbe293997dp-3, 0x1.9b28d075b19ap-1}, {-0x1.092a4p+12f, 0x1.092a4p+12f}, {-0x1.092a4p+12f, 0x1.092a4p+12f}, {-4243, 4243}, {-4243, 4243}},
    {84000, 56000, 0x1.388p+13, 91072, 63072, 91000, 63000, 2, {0x1.a83fca1b8fcd7p-7, 0x1.88dced39bb2p+7}, {0x1.b9f116p+12f, -0x1.b9f118p+12f}, {0x1.b9f116p+12f, -0x1.b9f118p+12f}, {7071, -7071}, {7071, -7071}},
    {84000, 56000, 0x1.388p+13, 83000, 46050, 83000, 45950, 2, {-0x1.8dff5b995f2d1p+7, -0x1.48cd41a5f06f7p-10}, {-0x1.f4p+9f, -0x1.f4p+9f}, {0x1.36efp+13f, -0x1.36efp+13f}, {-1000, -1000}, {9950, -9950}},
    {84000, 56000, 0x1.388p+13, 82999, 46050, 82999, 45950, 2, {-0x1.8dfed7ddbaa7p+7, -0x1.2822455902dep-9}, {-0x1.f48p+9f, -0x1.f48p+9f}, {0x1.36ee3p+13f, -0x1.36ee32p+13f}, {-1001, -1001}, {9950, -9950}},
// END GOLDEN_CROSSINGS
};

// Takes each golden row through the crossings, the crossing point and the rounding, in that order,
// and compares fractions and points by their bits. A rewrite of the arithmetic that is equal on
// paper but rounds differently in the last bit fails here.
TEST(MatchPlotsTest, SegmentCircleCrossingsGolden) {
    // A table that was cut short would otherwise pass with few rows or none.
    ASSERT_GE(std::size(GOLDEN_CROSSINGS), 200u);
    for (const GoldenCrossing& g : GOLDEN_CROSSINGS) {
        SCOPED_TRACE(testing::Message() << "centre (" << g.cx << ", " << g.cy << ") r " << g.radius << " from ("
                                        << g.fx << ", " << g.fy << ") to (" << g.tx << ", " << g.ty << ")");
        // Created anew for each row, so that no record of the row before can be mistaken for a
        // result.
        std::array<Crossing, 2> out{};
        // The centres are whole numbers below 2 to the power of 24, so turning them into floats
        // loses nothing.
        const int count = SimMatch::_segment_circle_crossings(static_cast<float>(g.cx), static_cast<float>(g.cy),
                                                              g.radius, g.fx, g.fy, g.tx, g.ty, out);
        // ASSERT and not EXPECT, because with a wrong count the loop would compare entries that
        // one of the two sides never filled. It ends the whole test, so later rows stay unchecked
        // until this one passes.
        ASSERT_EQ(count, g.count);
        for (int i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            EXPECT_EQ(bits(out[k].t), bits(g.t[k])) << std::hexfloat << out[k].t << " vs " << g.t[k];
            // Works the point out from the record alone, relative to the centre and in single
            // precision, which is why the float overload of bits applies to it.
            const auto [px, py] = SimMatch::_segment_crossing_point(out[k]);
            EXPECT_EQ(bits(px), bits(g.px[k])) << std::hexfloat << px << " vs " << g.px[k];
            EXPECT_EQ(bits(py), bits(g.py[k])) << std::hexfloat << py << " vs " << g.py[k];
            // Widening a float to a double changes nothing, so this rounds the very value whose
            // bits were checked above. Tiny remainders such as 0x1.ep-14 have to come out as 0.
            EXPECT_EQ(SimMatch::_round_real_to_mu(px), g.rx[k]);
            EXPECT_EQ(SimMatch::_round_real_to_mu(py), g.ry[k]);
        }
    }
}

}  // namespace
}  // namespace qv
