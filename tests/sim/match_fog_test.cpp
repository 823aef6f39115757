/*
 * Checks what each player can see through the fog and where a scout goes when no enemy is in
 * reach. Visibility is asked in three ways that must agree: from the live state, from the sources
 * gathered for a tick (the picture), and through a memo of answers for fixed points. The scouting
 * tests build on this: unseen enemy starts are tried group by group, then the waypoints, then the
 * map centre, and a scout walks toward a point near the chosen target. A test edits the state
 * returned by cross_map, wraps it with engine_over and calls Access::prepare to take the picture
 * before it asks anything.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/balance.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/match_state.hpp"
#include "tests/sim/unit_records.hpp"

namespace qv {

using Point = std::pair<std::int64_t, std::int64_t>;

// Drives the tick preparation and the private fog and scouting operations.
class FogTestAccess {
public:
    using ScoutPoint = SimMatch::FogScoutPoint;
    // Takes a new picture of the sight sources in the state. Until this or tick() has run, the
    // direct test reads the live state; afterwards it uses the picture, so a unit added or moved
    // later needs another call before it counts.
    static void prepare(SimMatch& match) {
        match._refresh_tick_unit_stat_cache();
        match._rebuild_unit_index();
        match._prepare_tick_unit_positions();
    }
    static Point explore_target(SimMatch& match, const UnitState& unit) {
        return match._explore_target_for_unit(unit);
    }
    static Point nearest_unseen_start(SimMatch& match, const UnitState& unit) {
        return match._nearest_unseen_enemy_start(unit);
    }
    // Keeps the grouping and the order of the candidates but drops their memo cells, so that
    // expected values can be written as plain coordinates.
    static std::vector<std::vector<Point>> start_groups(SimMatch& match, const UnitState& unit) {
        std::vector<std::vector<Point>> groups;
        for (const std::vector<SimMatch::FogScoutPoint>& group : match._fog_scout_start_candidate_groups(unit)) {
            std::vector<Point>& points = groups.emplace_back();
            for (const SimMatch::FogScoutPoint& point : group) {
                points.emplace_back(point.x, point.y);
            }
        }
        return groups;
    }
    static Point nearest_unseen(SimMatch& match, const UnitState& unit, const std::vector<Point>& points) {
        std::vector<SimMatch::FogScoutPoint> candidates;
        for (const auto& [x, y] : points) {
            // These points are chosen freely by the tests and are no waypoint, package or garage,
            // so they carry -1 in place of a memo cell.
            candidates.push_back(SimMatch::FogScoutPoint{x, y, -1});
        }
        return match._nearest_unseen_point_from_candidates(unit, candidates);
    }
    static std::int64_t tiebreak(const SimMatch& match, const UnitState& unit, Point p) {
        return match._fog_scout_point_tiebreak(unit, p.first, p.second);
    }
    static std::vector<Point> waypoints(std::int64_t width, std::int64_t height) {
        std::vector<Point> points;
        for (const SimMatch::MuPoint& point : SimMatch::_explore_waypoints(width, height)) {
            points.emplace_back(point.x, point.y);
        }
        return points;
    }
    static void scout(SimMatch& match, UnitState& unit, std::int64_t speed) { match._scout_unseen_map(unit, speed); }
    static Point explore_route_target(const SimMatch& match, const UnitState& unit, Point p) {
        return match._autonomous_explore_route_target(unit, p.first, p.second);
    }
    // Every point the memo may hold for the match's map and players, with its cell.
    static std::vector<SimMatch::FogScoutPoint> memo_points(const SimMatch& match) {
        std::vector<SimMatch::FogScoutPoint> points;
        const auto [width, height] = match._map_size_mu();
        const auto waypoints = SimMatch::_explore_waypoints(width, height);
        for (std::size_t i = 0; i < waypoints.size(); ++i) {
            points.push_back(SimMatch::FogScoutPoint{waypoints[i].x, waypoints[i].y, static_cast<std::int32_t>(i)});
        }
        const MapConfig* map = match.state.config.map_config();
        // A config without a map has no packages, so only waypoints and garages are listed then.
        // Package cores are stored in tiles and converted to mu: tile 14 becomes 14000.
        for (std::size_t slot = 0; map != nullptr && slot < map->base_packages.size(); ++slot) {
            const Tile core = map->base_packages[slot].main_core_position;
            points.push_back(SimMatch::FogScoutPoint{core.x * Balance::MU_PER_TILE, core.y * Balance::MU_PER_TILE,
                                                     SimMatch::_fog_package_memo_slot(static_cast<std::int64_t>(slot))});
        }
        for (const BaseState& garage : match.state.bases) {
            points.push_back(
                SimMatch::FogScoutPoint{garage.x, garage.y, SimMatch::_fog_garage_memo_slot(garage.player_id)});
        }
        return points;
    }
    static bool memo_visible(SimMatch& match, std::int64_t pid, const SimMatch::FogScoutPoint& point) {
        return match._fog_point_visible_memoised(pid, point);
    }
};

namespace {

using Access = FogTestAccess;

// The golden tie-break values depend on this seed; another seed needs new values.
constexpr std::int64_t SEED = 4242;

UnitState unit_at(std::int64_t id, std::int64_t owner, std::int64_t x, std::int64_t y) {
    return test::placed_unit(id, owner, x, y);
}

// The scout every scouting test asks about: player 2's, identity "unit:human:recruit:3".
UnitState scout_at(std::int64_t x, std::int64_t y) {
    // Id 57, sequence 3 and spawn tick 40 feed the golden tie-break values too, so they are as
    // fixed as the seed.
    UnitState u = unit_at(57, 2, x, y);
    u.roster_sequence = 3;
    u.spawn_tick = 40;
    return u;
}

// An hp of 0 gives a fallen structure that is still in the list, which is how the visibility cases
// check that it no longer sees.
BarricadeState structure_at(std::int64_t id, std::int64_t owner, bool tower, std::int64_t x, std::int64_t y,
                            std::int64_t hp = 300) {
    BarricadeState b;
    b.id = id;
    b.player_id = owner;
    b.slot = 0;
    b.structure_kind =
        std::string(tower ? BarricadeState::STRUCTURE_KIND_TOWER : BarricadeState::STRUCTURE_KIND_BARRICADE);
    b.x = x;
    b.y = y;
    b.hp = hp;
    return b;
}

// Four players on the 64 by 64 tile cross map, each on its own base slot,
// with no units and no structures but the garages (at (14000, 14000) and
// (50000, 14000) in the map's top row, (50000, 50000) and (14000, 50000)
// below it) and the spruckeries, moved onto their garages.
MatchState cross_map(bool legacy, std::vector<std::int32_t> teams = {0, 1, 2, 3}) {
    MatchConfig config = MatchConfig::create_for_map("foundry_cross_4", SEED);
    config.base_slot_assignments = {0, 1, 2, 3};
    config.team_assignments = std::move(teams);
    config.race_assignments = {"human", "human", "human", "human"};
    // An empty list of hero assignments is what selects the legacy contract; nothing else differs
    // between the two variants of the fixture.
    if (legacy) {
        config.hero_assignments.clear();
    }
    // The state is copied out of a short-lived match. The caller may edit the copy freely, and the
    // engine built from it later starts without a picture.
    MatchState state = SimMatch::create(config)->state;
    state.units.clear();
    state.barricades.clear();
    for (std::size_t p = 0; p < state.bases.size(); ++p) {
        // A garage that spawned during a tick would add a source of sight that the test did not
        // place.
        state.bases[p].spawn_cooldown = 100000;
        // Spruckeries are sight sources as well. On top of their garages they light no area of
        // their own, so the lit places can be worked out from the four garage positions.
        state.spruckeries[p].x = state.bases[p].x;
        state.spruckeries[p].y = state.bases[p].y;
    }
    for (PlayerState& player : state.players) {
        // The heroes were cleared together with the units, so the player records must not go on
        // naming them.
        player.hero_alive = false;
        player.hero_unit_id = -1;
    }
    // New ids start above those placed by hand, which stay below 100, so a unit created during a
    // tick cannot share an id with a test's unit.
    state.next_unit_id = 100;
    state.next_barricade_id = 100;
    return state;
}

// Returns null if the state is refused. The check here is non-fatal, because a fatal gtest
// assertion cannot be used in a function that returns a value, so callers assert again before
// using the pointer.
std::shared_ptr<SimMatch> engine_over(const MatchState& state) {
    std::shared_ptr<SimMatch> match = SimMatch::from_state(state);
    EXPECT_NE(match, nullptr);
    return match;
}

TEST(SimMatchFogTest, FixtureGaragesSitOnTheirPackages) {
    const MatchState state = cross_map(false);
    ASSERT_EQ(state.bases.size(), 4u);
    // The later expectations are written as coordinates that rest on these four places. If the map
    // changes, this test names the cause while the others show only wrong targets.
    const Point expected[4] = {{14000, 14000}, {50000, 14000}, {50000, 50000}, {14000, 50000}};
    for (std::size_t p = 0; p < 4; ++p) {
        EXPECT_EQ(Point(state.bases[p].x, state.bases[p].y), expected[p]) << p;
    }
}

// ---------------------------------------------------------------- visibility

enum class Source { UNIT, DEAD_UNIT, BARRICADE, TOWER, FALLEN_STRUCTURE, GARAGE, FALLEN_GARAGE, SPRUCKERY,
                    FALLEN_SPRUCKERY };

// dx and dy are the offset of the source from the observed point. For a source that sees the
// point, the flag is true for the owner's whole team, so the other team is still expected to see
// nothing.
struct VisibilityCase {
    const char* name;
    Source source;
    std::int64_t owner;
    std::int64_t dx;
    std::int64_t dy;
    bool seen_by_owner_team;
};

// The point every case looks at; garages and spruckeries stand at least 25000 mu away.
constexpr std::int64_t PX = 32000;
constexpr std::int64_t PY = 32000;

TEST(SimMatchFogTest, VisibilityFromUnitAndStructureSources) {
    // Teams {0, 1} and {2, 3}: a source lights the point for both players of
    // its owner's team and never for the other team.
    const VisibilityCase cases[] = {
        {"unit at the unit radius", Source::UNIT, 0, 11500, 0, true},
        {"unit one past the unit radius", Source::UNIT, 0, 11501, 0, false},
        {"team mate's unit on a diagonal at the radius", Source::UNIT, 1, 6900, -9200, true},
        {"team mate's unit one past the diagonal", Source::UNIT, 1, 6900, 9201, false},
        {"dead unit on the point", Source::DEAD_UNIT, 0, 0, 0, false},
        {"tower at the structure radius", Source::TOWER, 0, -10500, 0, true},
        {"tower one past the structure radius", Source::TOWER, 0, 0, 10501, false},
        {"team mate's barricade on a diagonal at the radius", Source::BARRICADE, 1, 6300, 8400, true},
        {"structure within unit sight only", Source::BARRICADE, 0, 11000, 0, false},
        {"fallen barricade on the point", Source::FALLEN_STRUCTURE, 1, 0, 0, false},
        {"team mate's garage at the structure radius", Source::GARAGE, 1, 10500, 0, true},
        {"destroyed garage on the point", Source::FALLEN_GARAGE, 0, 0, 0, false},
        {"spruckery at the structure radius", Source::SPRUCKERY, 2, 0, -10500, true},
        {"destroyed spruckery on the point", Source::FALLEN_SPRUCKERY, 3, 0, 0, false},
        {"other team's unit on the point", Source::UNIT, 3, 0, 0, true},
    };
    // The diagonal cases are exact: 6900 and 9200 give a distance of 11500, the unit radius, and
    // 6300 and 8400 give 10500, the structure radius. Adding one mu to the longer leg moves the
    // source out of range, so the limits are inclusive.
    for (const VisibilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        MatchState state = cross_map(false, {0, 0, 1, 1});
        const std::int64_t x = PX + c.dx;
        const std::int64_t y = PY + c.dy;
        const auto owner = static_cast<std::size_t>(c.owner);
        switch (c.source) {
            case Source::UNIT:
            case Source::DEAD_UNIT:
                state.units.push_back(unit_at(1, c.owner, x, y));
                state.units.back().hp = c.source == Source::UNIT ? 100 : 0;
                break;
            case Source::BARRICADE:
            case Source::TOWER:
            case Source::FALLEN_STRUCTURE:
                state.barricades.push_back(structure_at(1, c.owner, c.source == Source::TOWER, x, y,
                                                        c.source == Source::FALLEN_STRUCTURE ? 0 : 300));
                break;
            case Source::GARAGE:
            case Source::FALLEN_GARAGE:
                // The owner's garage is moved instead of adding a second one, as there is one
                // garage per player. Its spruckery stays behind, about 25455 mu from the point and
                // out of sight range.
                state.bases[owner].x = x;
                state.bases[owner].y = y;
                state.bases[owner].destroyed = c.source == Source::FALLEN_GARAGE;
                break;
            case Source::SPRUCKERY:
            case Source::FALLEN_SPRUCKERY:
                state.spruckeries[owner].x = x;
                state.spruckeries[owner].y = y;
                state.spruckeries[owner].destroyed = c.source == Source::FALLEN_SPRUCKERY;
                break;
        }
        std::shared_ptr<SimMatch> match = engine_over(state);
        ASSERT_NE(match, nullptr);
        const std::int64_t owner_team = state.team_for_player(c.owner);
        // The live state must be asked first, since prepare cannot be undone on the same engine.
        // Both rounds expect the same answers, so the picture may change the way of looking things
        // up but not the result.
        for (const bool picture : {false, true}) {
            SCOPED_TRACE(picture ? "from the tick's sources" : "from the live state");
            if (picture) {
                Access::prepare(*match);
            }
            for (std::int64_t pid = 0; pid < 4; ++pid) {
                SCOPED_TRACE(pid);
                const bool expected = c.seen_by_owner_team && state.team_for_player(pid) == owner_team;
                EXPECT_EQ(match->_point_visible_to_player(pid, PX, PY), expected);
                // Cell 0 is the right one for this point: waypoint 0 is the map centre, which on
                // this map is (32000, 32000).
                EXPECT_EQ(Access::memo_visible(*match, pid, Access::ScoutPoint{PX, PY, 0}), expected);
            }
            // A negative id, or one on no team of the match, sees nothing.
            EXPECT_FALSE(match->_point_visible_to_player(-1, x, y));
            EXPECT_FALSE(match->_point_visible_to_player(9, x, y));
        }
    }
}

TEST(SimMatchFogTest, SourcesAreTheUnitsStandingWhenThePictureWasTaken) {
    std::shared_ptr<SimMatch> match = engine_over(cross_map(false));
    ASSERT_NE(match, nullptr);
    // A real tick takes the picture here, not prepare, so the test also covers the order in which
    // tick() does its work.
    match->tick();
    const Access::ScoutPoint centre{PX, PY, 0};
    // This first question leaves a "not seen" in the memo, which the checks after the next picture
    // must not get back.
    ASSERT_FALSE(Access::memo_visible(*match, 0, centre));

    // A unit arriving after the picture (as the spawn cycle's do) shows nothing yet...
    match->state.units.push_back(unit_at(90, 0, PX, PY));
    EXPECT_FALSE(match->_point_visible_to_player(0, PX, PY));
    EXPECT_FALSE(Access::memo_visible(*match, 0, centre));
    EXPECT_TRUE(engine_over(match->state)->_point_visible_to_player(0, PX, PY));  // the live test sees it

    // ...and is a source from the next picture on, even one taken within the same tick.
    Access::prepare(*match);
    EXPECT_TRUE(match->_point_visible_to_player(0, PX, PY));
    EXPECT_TRUE(Access::memo_visible(*match, 0, centre));
    // The unit is dead before the next tick starts, so it may not be a source in that tick's
    // picture.
    match->state.units.back().hp = 0;
    match->tick();
    EXPECT_FALSE(Access::memo_visible(*match, 0, centre));
}

TEST(SimMatchFogTest, MemoAgreesWithDirectTestInPlayedMatches) {
    // Teams of three on the arena and a two-against-two duel map under both
    // contracts: after every picture the memo, the picture and the live state
    // agree for every player on every point the memo holds.
    struct Setup {
        const char* map;
        bool legacy;
        std::int32_t teams;
    };
    for (const Setup setup : {Setup{"kvx_arena_12", false, 4}, Setup{"foundry_cross_4", true, 2}}) {
        SCOPED_TRACE(setup.map);
        MatchConfig config = MatchConfig::create_for_map(setup.map, SEED);
        config.team_assignments.clear();
        for (std::int64_t p = 0; p < config.player_count; ++p) {
            // Players are dealt to teams in turn: with 4 teams on the arena, players 0, 4 and 8
            // are together; with 2 teams on the duel map, 0 and 2 face 1 and 3.
            config.team_assignments.push_back(static_cast<std::int32_t>(p) % setup.teams);
        }
        if (setup.legacy) {
            config.hero_assignments.clear();
        }
        std::shared_ptr<SimMatch> match = SimMatch::create(config);
        ASSERT_NE(match, nullptr);
        const std::vector<Access::ScoutPoint> points = Access::memo_points(*match);
        std::int64_t seen = 0;
        for (std::int64_t round = 0; round < 8; ++round) {
            for (int t = 0; t < 60; ++t) {
                match->tick();
            }
            // Units may move after the tick has taken its picture. Without a new one, the picture
            // would describe earlier positions and could differ from the live engine built next.
            Access::prepare(*match);
            // A fresh engine over the same state has no picture, so its direct test works from the
            // live records and serves as an independent reference.
            const std::shared_ptr<SimMatch> live = engine_over(match->state);
            ASSERT_NE(live, nullptr);
            for (int pass = 0; pass < 2; ++pass) {  // the second pass reads remembered answers
                for (std::int64_t pid = 0; pid < config.player_count; ++pid) {
                    for (const Access::ScoutPoint& point : points) {
                        const bool direct = match->_point_visible_to_player(pid, point.x, point.y);
                        ASSERT_EQ(Access::memo_visible(*match, pid, point), direct)
                            << "pid " << pid << " at " << point.x << "," << point.y << " round " << round;
                        ASSERT_EQ(live->_point_visible_to_player(pid, point.x, point.y), direct);
                        seen += direct ? 1 : 0;
                    }
                }
            }
        }
        // Agreement alone would also hold if every answer were false. This makes sure that some
        // points really were seen.
        EXPECT_GT(seen, 0);
    }
}

// ---------------------------------------------------------------- waypoints and targets

TEST(SimMatchFogTest, ExploreWaypoints) {
    // Golden lists: the centre, then the odd eighths with x outer and y inner,
    // each product taken before the division. Scouts walk to these points, so
    // a change here changes every replay.
    const std::vector<Point> square = Access::waypoints(64000, 64000);
    const std::vector<Point> expected_square = {
        {32000, 32000}, {8000, 8000},   {8000, 24000},  {8000, 40000},  {8000, 56000},  {24000, 8000},
        {24000, 24000}, {24000, 40000}, {24000, 56000}, {40000, 8000},  {40000, 24000}, {40000, 40000},
        {40000, 56000}, {56000, 8000},  {56000, 24000}, {56000, 40000}, {56000, 56000}};
    EXPECT_EQ(square, expected_square);

    // With unequal sides the axes cannot be swapped unnoticed: an eighth is 12000 in x and 8500 in
    // y. Index 4 closes the first column at y 59500, and index 16 is the last corner.
    const std::vector<Point> arena = Access::waypoints(96000, 68000);
    ASSERT_EQ(arena.size(), 17u);
    EXPECT_EQ(arena[0], Point(48000, 34000));
    EXPECT_EQ(arena[1], Point(12000, 8500));
    EXPECT_EQ(arena[4], Point(12000, 59500));
    EXPECT_EQ(arena[16], Point(84000, 59500));

    // 15 x 7 / 8 is 13, where (15 / 8) x 7 would be 7.
    const std::vector<Point> odd = Access::waypoints(15, 9);
    const std::vector<Point> expected_odd = {{7, 4},  {1, 1},  {1, 3},  {1, 5},  {1, 7},  {5, 1},
                                             {5, 3},  {5, 5},  {5, 7},  {9, 1},  {9, 3},  {9, 5},
                                             {9, 7},  {13, 1}, {13, 3}, {13, 5}, {13, 7}};
    EXPECT_EQ(odd, expected_odd);
}

// Each value is one change to the same starting position. SEE_ means that player 2 gets units
// standing on those points, so that they are no longer worth scouting.
enum class Change { NONE, TEAM_WITH_3, SEE_3, SEE_3_AND_1, SEE_ALL_GARAGES, SEE_EVERYTHING, GARAGE_3_FALLEN,
                    ALL_GARAGES_FALLEN, SLOT_OUTSIDE_PACKAGES };

struct ExploreCase {
    const char* name;
    Change change;
    Point expected;
};

TEST(SimMatchFogTest, ExploreTargetWhenNothingIsInReach) {
    // Player 2's scout stands at (50000, 30000): the top-row garage of player
    // 1 is its nearest enemy garage, player 3's (below the top row) the farthest.
    const ExploreCase cases[] = {
        {"an unseen garage outside the top row before a nearer one in it", Change::NONE, {14000, 50000}},
        {"a team mate's garage is no candidate", Change::TEAM_WITH_3, {50000, 14000}},
        {"then the nearest unseen top-row garage", Change::SEE_3, {50000, 14000}},
        {"a seen garage is passed over", Change::SEE_3_AND_1, {14000, 14000}},
        // (40000, 24000) and (56000, 40000) are both unseen at 136000000 mu squared.
        {"every enemy garage seen: the nearest unseen waypoint, the earlier on a tie", Change::SEE_ALL_GARAGES,
         {40000, 24000}},
        {"every waypoint seen: the map centre", Change::SEE_EVERYTHING, {32000, 32000}},
        {"a destroyed garage is no candidate", Change::GARAGE_3_FALLEN, {50000, 14000}},
        // Its own slot, nearer and unseen once its garage and spruckery are gone, is left out.
        {"no garage stands: every other package slot", Change::ALL_GARAGES_FALLEN, {14000, 50000}},
        {"a slot beyond the map's packages gives the garage, outside the top row", Change::SLOT_OUTSIDE_PACKAGES,
         {30000, 14000}},
    };
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        for (const ExploreCase& c : cases) {
            SCOPED_TRACE(c.name);
            MatchState state = cross_map(legacy, c.change == Change::TEAM_WITH_3 ? std::vector<std::int32_t>{0, 1, 2, 2}
                                                                                 : std::vector<std::int32_t>{0, 1, 2, 3});
            // The scout goes in first, because it is later fetched as the front of the unit list.
            // With a sight of 11500 it sees no garage itself: the nearest enemy garage is 16000 mu
            // away.
            state.units.push_back(scout_at(50000, 30000));
            std::int64_t next_id = 1;
            // Puts a unit of the scout's own player right on the point, so it is seen whatever the
            // exact radius. Ids count up from 1 and stay clear of the scout's 57.
            const auto sight = [&](std::int64_t x, std::int64_t y) { state.units.push_back(unit_at(next_id++, 2, x, y)); };
            switch (c.change) {
                case Change::NONE:
                case Change::TEAM_WITH_3:
                    break;
                case Change::SEE_3:
                    sight(14000, 50000);
                    break;
                case Change::SEE_3_AND_1:
                    sight(14000, 50000);
                    sight(50000, 14000);
                    break;
                case Change::SEE_EVERYTHING:
                    for (const Point& p : Access::waypoints(64000, 64000)) {
                        sight(p.first, p.second);
                    }
                    // Seeing everything includes the garages. The fall through adds their watchers
                    // too, so that neither a start nor a waypoint is left and only the centre
                    // remains.
                    [[fallthrough]];
                // The scout's own sight shapes this case: waypoint (56000, 24000) is about 8485 mu
                // away and seen, while the two tied ones at about 11662 lie just outside its
                // 11500.
                case Change::SEE_ALL_GARAGES:
                    sight(14000, 50000);
                    sight(50000, 14000);
                    sight(14000, 14000);
                    break;
                case Change::GARAGE_3_FALLEN:
                    state.bases[3].destroyed = true;
                    break;
                case Change::ALL_GARAGES_FALLEN:
                    for (BaseState& garage : state.bases) {
                        garage.destroyed = true;
                    }
                    // The scout's own slot is 20000 mu away, nearer than the expected one at about
                    // 41183. With its spruckery standing the slot would count as seen and be
                    // passed over anyway; only a dark slot proves that it is left out on purpose.
                    state.spruckeries[2].destroyed = true;
                    break;
                case Change::SLOT_OUTSIDE_PACKAGES:
                    // The moved garage has the same y as the top row but still counts as outside
                    // it, because the row is judged by the package and slot 9 has none. It wins at
                    // about 25612 mu over a top-row garage at 16000.
                    state.config.base_slot_assignments = {0, 1, 2, 9};
                    state.bases[3].x = 30000;
                    state.bases[3].y = 14000;
                    break;
            }
            std::shared_ptr<SimMatch> match = engine_over(state);
            ASSERT_NE(match, nullptr);
            Access::prepare(*match);
            const UnitState& scout = match->state.units.front();
            EXPECT_EQ(Access::explore_target(*match, scout), c.expected);
        }
    }
}

TEST(SimMatchFogTest, StartCandidateGroups) {
    // Hostile garages outside the top row first, those in it second; with no
    // hostile garage standing, every package slot but the scout's own.
    MatchState state = cross_map(false);
    state.units.push_back(scout_at(50000, 30000));
    std::shared_ptr<SimMatch> match = engine_over(state);
    ASSERT_NE(match, nullptr);
    Access::prepare(*match);
    // A copy is needed: units are appended further down, which may move the vector's storage and
    // leave a reference dangling.
    const UnitState scout = match->state.units.front();
    using Groups = std::vector<std::vector<Point>>;
    EXPECT_EQ(Access::start_groups(*match, scout), (Groups{{{14000, 50000}}, {{14000, 14000}, {50000, 14000}}}));

    // Player 2's own garage is left standing. The fallback to package slots depends on hostile
    // garages alone, and the result looks the same only because slots and garages share their
    // positions here.
    for (const std::int64_t pid : {0, 1, 3}) {
        match->state.bases[static_cast<std::size_t>(pid)].destroyed = true;
    }
    EXPECT_EQ(Access::start_groups(*match, scout), (Groups{{{14000, 50000}}, {{14000, 14000}, {50000, 14000}}}));
    // Player 2's garage still stands at (50000, 50000), yet that place now becomes a candidate and
    // (14000, 50000) drops out: the own slot is read from the config, not from where the garage
    // is.
    match->state.config.base_slot_assignments = {0, 1, 3, 2};  // the scout's owner now sits on slot 3
    EXPECT_EQ(Access::start_groups(*match, scout), (Groups{{{50000, 50000}}, {{14000, 14000}, {50000, 14000}}}));

    // Every candidate seen: no start.
    std::int64_t next_id = 1;
    for (const Point& p : {Point{14000, 14000}, Point{50000, 14000}, Point{14000, 50000}, Point{50000, 50000}}) {
        // Four watchers cover all four slots, whichever one counts as the scout's own after the
        // swap.
        match->state.units.push_back(unit_at(next_id++, 2, p.first, p.second));
    }
    Access::prepare(*match);
    // The point (-1, -1) means that there is no target. It lies outside the map, so it cannot be
    // mistaken for a real one.
    EXPECT_EQ(Access::nearest_unseen_start(*match, scout), Point(-1, -1));
}

TEST(SimMatchFogTest, EqualScoresGoToTheSmallerTieBreak) {
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        MatchState state = cross_map(legacy);
        state.units.push_back(scout_at(32000, 32000));
        std::shared_ptr<SimMatch> match = engine_over(state);
        ASSERT_NE(match, nullptr);
        Access::prepare(*match);
        // A reference this time, so that moving the scout changes the match's own record. It holds
        // only as long as no unit is added to this match.
        UnitState& scout = match->state.units.front();

        // Golden values of seed 4242, owner 2, unit 57, spawn tick 40 and the
        // identity "unit:human:recruit:3": replays depend on them, so a change
        // must be deliberate. Under the fair contract a point and its mirror
        // through the map centre share a value.
        struct Golden {
            Point point;
            std::int64_t fair;
            std::int64_t legacy;
        };
        // The pairs (20000, 32000) with (44000, 32000) and (32000, 20000) with (32000, 44000)
        // mirror each other through the centre (32000, 32000): equal in the fair column, different
        // in the legacy one.
        const Golden goldens[] = {{{20000, 32000}, 1856721469, 742459255},
                                  {{44000, 32000}, 1856721469, 723119031},
                                  {{32000, 20000}, 654257277, 507865655},
                                  {{32000, 60000}, 840787965, 1565487479},
                                  {{32000, 44000}, 654257277, 1558833143}};
        for (const Golden& g : goldens) {
            EXPECT_EQ(Access::tiebreak(*match, scout, g.point), legacy ? g.legacy : g.fair);
        }

        // Mirrored points 12000 mu either side: the fair keys tie, so the earlier point stays.
        const Point west{20000, 32000};
        const Point east{44000, 32000};
        // In the legacy contract east has the smaller value, 723119031 against 742459255, and wins
        // in either order. In the fair one list order decides, so west comes first here and east
        // in the next check.
        EXPECT_EQ(Access::nearest_unseen(*match, scout, {west, east}), legacy ? east : west);
        EXPECT_EQ(Access::nearest_unseen(*match, scout, {east, west}), east);

        // Two points 20000 mu from the scout: the smaller value in either order.
        scout.y = 40000;
        Access::prepare(*match);
        const Point north{32000, 20000};
        const Point south{32000, 60000};
        EXPECT_EQ(Access::nearest_unseen(*match, scout, {south, north}), north);
        EXPECT_EQ(Access::nearest_unseen(*match, scout, {north, south}), north);
        // A smaller score beats any tie-break; a seen point and an empty list give none.
        EXPECT_EQ(Access::nearest_unseen(*match, scout, {north, south, {32000, 59999}}), Point(32000, 59999));
        EXPECT_EQ(Access::nearest_unseen(*match, scout, {{32000, 40000}}), Point(-1, -1));
        EXPECT_EQ(Access::nearest_unseen(*match, scout, {}), Point(-1, -1));

        // Scores follow the way to be walked: a seen enemy barricade across
        // the way east makes the detour longer than the open way west.
        state.barricades.push_back(structure_at(1, 3, false, 38000, 32000));
        std::shared_ptr<SimMatch> walled = engine_over(state);
        ASSERT_NE(walled, nullptr);
        Access::prepare(*walled);
        // The order is the one in which east won under both contracts without the barricade, so a
        // change to west can only come from the longer way.
        EXPECT_EQ(Access::nearest_unseen(*walled, walled->state.units.front(), {east, west}), west);
    }
}

// ---------------------------------------------------------------- the scouting step

TEST(SimMatchFogTest, ScoutStepsTowardItsApproachPointAndStandsThere) {
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        MatchState state = cross_map(legacy);
        state.units.push_back(scout_at(50000, 30000));
        std::shared_ptr<SimMatch> match = engine_over(state);
        ASSERT_NE(match, nullptr);
        Access::prepare(*match);

        // Far away: one step of its speed toward the approach point of the target, target dropped.
        UnitState& scout = match->state.units.front();
        // Any id will do here: the point is to see the reference replaced by -1 once the scout has
        // moved.
        scout.target_unit_id = 77;
        const Point route = Access::explore_route_target(*match, scout, {14000, 50000});
        // The scout heads for a point near the garage, not the garage itself, so progress is
        // measured against this approach point, which may lie off the target by at most the path
        // variation.
        EXPECT_LE(FixedMath::dist(route.first, route.second, 14000, 50000), Balance::ATTACK_PATH_VARIATION_MU);
        const std::int64_t before = FixedMath::dist(scout.x, scout.y, route.first, route.second);
        Access::scout(*match, scout, 340);
        const std::int64_t after = FixedMath::dist(scout.x, scout.y, route.first, route.second);
        // Positions are whole mu, so a step of 340 may lose a little to rounding; up to 2 mu are
        // allowed for, while a longer step than the speed is not.
        EXPECT_GE(before - after, 338);
        EXPECT_LE(before - after, 340);
        EXPECT_EQ(scout.target_unit_id, -1);
    }

    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy, everything seen" : "fair, everything seen");
        MatchState state = cross_map(legacy);
        // The scout starts in the corner, but its place hardly matters here: watchers on every
        // waypoint and every enemy garage leave only the map centre as a target.
        state.units.push_back(scout_at(0, 0));
        std::int64_t next_id = 1;
        for (const Point& p : Access::waypoints(64000, 64000)) {
            state.units.push_back(unit_at(next_id++, 2, p.first, p.second));
        }
        for (const Point& p : {Point{14000, 14000}, Point{50000, 14000}, Point{14000, 50000}}) {
            state.units.push_back(unit_at(next_id++, 2, p.first, p.second));
        }
        std::shared_ptr<SimMatch> match = engine_over(state);
        ASSERT_NE(match, nullptr);
        Access::prepare(*match);
        UnitState& scout = match->state.units.front();
        const Point route = Access::explore_route_target(*match, scout, {32000, 32000});

        // Within the arrival distance the scout stands and keeps its target reference.
        scout.x = route.first + Balance::FOG_EXPLORE_ARRIVE_MU;
        scout.y = route.second;
        scout.target_unit_id = 77;
        // Makes sure that the scout stands still because it has arrived, and not because its
        // target changed when it was moved.
        ASSERT_EQ(Access::explore_target(*match, scout), Point(32000, 32000));
        Access::scout(*match, scout, 340);
        EXPECT_EQ(Point(scout.x, scout.y), Point(route.first + Balance::FOG_EXPLORE_ARRIVE_MU, route.second));
        EXPECT_EQ(scout.target_unit_id, 77);

        // One mu beyond it: a step that stops at the arrival distance.
        scout.x += 1;
        Access::scout(*match, scout, 340);
        EXPECT_EQ(Point(scout.x, scout.y), Point(route.first + Balance::FOG_EXPLORE_ARRIVE_MU, route.second));
        EXPECT_EQ(scout.target_unit_id, -1);
    }
}

}  // namespace
}  // namespace qv
