// The audit finds planted breaches and misbehaving units in fixture states
// and stays silent on whole clean bot matches.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <limits>
#include <string>
#include <vector>

#include "core/digest.hpp"
#include "meta/records/sim_match_audit.hpp"
#include "sim/match.hpp"
#include "sim/match_runner.hpp"

namespace qv {
namespace {

constexpr std::int64_t W = 96000;
constexpr std::int64_t H = 68000;

// A two-player match with no units and nothing over.
MatchState fixture_state() {
    MatchState state = SimMatch::create(MatchConfig::create(2, 5))->state;
    state.units.clear();
    return state;
}

UnitState unit_at(std::int64_t id, std::int64_t owner, std::int64_t x, std::int64_t y) {
    UnitState u;
    u.id = id;
    u.owner_id = owner;
    u.x = x;
    u.y = y;
    u.hp = 40;
    u.attack_wave_released = false;  // neither stall nor autonomous motion unless a test says so
    return u;
}

std::vector<std::string> kinds(const Json& rows) {
    std::vector<std::string> out;
    for (const Json& r : rows) out.push_back(r["kind"].get<std::string>());
    return out;
}

TEST(SimMatchAudit, CleanFixtureAndMissingStateGiveNoRows) {
    SimMatchAudit::Tracker tracker;
    MatchState state = fixture_state();
    EXPECT_TRUE(SimMatchAudit::audit_tick(&state, W, H, tracker).empty());
    EXPECT_TRUE(SimMatchAudit::audit_tick(nullptr, W, H, tracker).empty());
    state.over = true;
    state.winner = -1;  // a draw is consistent
    EXPECT_TRUE(SimMatchAudit::audit_tick(&state, W, H, tracker).empty());
}

TEST(SimMatchAudit, PlantedBreachesAreReportedInCheckOrder) {
    MatchState state = fixture_state();
    state.units = {unit_at(7, 0, 1000, 1000), unit_at(7, 1, 2000, 2000), unit_at(7, 0, 3000, 3000),
                   unit_at(8, 5, 1000, 1000), unit_at(9, 1, W + 1, 10), unit_at(10, 0, W, H),
                   unit_at(11, 0, -50, -50)};
    state.units.back().hp = 0;  // dead units are never checked
    state.players[1].gold = -3;
    state.barricades.push_back(state.barricades.front());  // a second structure with the same id
    state.bases[0].hp = -1;
    state.spruckeries[1].player_id = 4;
    state.barricades[1].x = -5;
    state.over = true;
    state.winner = 3;
    state.winner_team = 3;

    SimMatchAudit::Tracker tracker;
    const Json rows = SimMatchAudit::audit_tick(&state, W, H, tracker);
    const std::vector<std::string> expected = {
        "duplicate_live_unit_id", "duplicate_live_unit_id", "unit_owner_invalid", "unit_out_of_bounds",
        "negative_resources",     "negative_structure_hp",  "structure_owner_invalid", "structure_out_of_bounds",
        "duplicate_barricade_id", "match_winner_invalid"};
    EXPECT_EQ(kinds(rows), expected) << rows.dump();
    EXPECT_EQ(rows[0]["detail"], "live unit id 7 occurs more than once");
    EXPECT_EQ(rows[0]["unit_id"], 7);
    EXPECT_EQ(rows[2]["detail"], "owner=5 outside player roster 0..1");
    EXPECT_EQ(rows[3]["detail"], "x=96001 y=10 outside 0..96000 x 0..68000");
    EXPECT_EQ(rows[4]["detail"], "gold=-3 lumber=" + std::to_string(state.players[1].lumber));
    EXPECT_FALSE(rows[4].contains("unit_id"));
    EXPECT_EQ(rows[5]["detail"], "base=0 hp=-1");
    EXPECT_EQ(rows[6]["detail"], "spruckery=4 owner=4 outside roster");
    EXPECT_EQ(rows[8]["detail"],
              "barricade id " + std::to_string(state.barricades[0].id) + " occurs more than once");
    EXPECT_EQ(rows[9]["detail"], "winner=3 team=3 is inconsistent with 2 players");
    for (const Json& r : rows) EXPECT_EQ(r["tick"], state.tick);
}

// Each way a structure can breach, planted alone in the second record of a
// clean list, for each kind of structure: a list is folded into its highest
// figures before it is walked, and the fold must see every breach.
TEST(SimMatchAudit, EachStructureBreachIsFoundWhereverItStands) {
    struct Breach {
        const char* what;
        std::int64_t owner;  // the record's own where a figure is left at KEEP
        std::int64_t hp;
        std::int64_t x;
        std::int64_t y;
        const char* kind;  // empty: no row
    };
    constexpr std::int64_t KEEP = std::numeric_limits<std::int64_t>::min() + 1;
    constexpr std::int64_t LOWEST = std::numeric_limits<std::int64_t>::min();
    const std::vector<Breach> breaches = {
        {"clean", KEEP, KEEP, KEEP, KEEP, ""},
        {"no health left", KEEP, 0, KEEP, KEEP, ""},
        {"on the far corner", KEEP, KEEP, W, H, ""},
        {"owner below the roster", -1, KEEP, KEEP, KEEP, "structure_owner_invalid"},
        {"owner past the roster", 2, KEEP, KEEP, KEEP, "structure_owner_invalid"},
        {"negative health", KEEP, -1, KEEP, KEEP, "negative_structure_hp"},
        {"lowest health", KEEP, LOWEST, KEEP, KEEP, "negative_structure_hp"},
        {"left of the map", KEEP, KEEP, -1, KEEP, "structure_out_of_bounds"},
        {"right of the map", KEEP, KEEP, W + 1, KEEP, "structure_out_of_bounds"},
        {"below the map", KEEP, KEEP, KEEP, H + 1, "structure_out_of_bounds"},
        {"far above the map", KEEP, KEEP, KEEP, LOWEST, "structure_out_of_bounds"},
    };
    const auto plant = [](const Breach& b, std::int64_t& owner, std::int64_t& hp, std::int64_t& x, std::int64_t& y) {
        if (b.owner != KEEP) owner = b.owner;
        if (b.hp != KEEP) hp = b.hp;
        if (b.x != KEEP) x = b.x;
        if (b.y != KEEP) y = b.y;
    };
    for (const Breach& b : breaches) {
        for (int kind = 0; kind < 3; ++kind) {
            MatchState state = fixture_state();
            ASSERT_GE(state.bases.size(), 2u);
            ASSERT_GE(state.spruckeries.size(), 2u);
            ASSERT_FALSE(state.barricades.empty());
            state.barricades.resize(1);
            state.barricades.push_back(state.barricades.front());
            state.barricades.back().id = state.barricades.front().id + 1;
            if (kind == 0) {
                BaseState& base = state.bases[1];
                plant(b, base.player_id, base.hp, base.x, base.y);
            } else if (kind == 1) {
                SpruckeryState& spruckery = state.spruckeries[1];
                plant(b, spruckery.player_id, spruckery.hp, spruckery.x, spruckery.y);
            } else {
                BarricadeState& barricade = state.barricades[1];
                plant(b, barricade.player_id, barricade.hp, barricade.x, barricade.y);
            }
            SimMatchAudit::Tracker tracker;
            const Json rows = SimMatchAudit::audit_tick(&state, W, H, tracker);
            const std::vector<std::string> expected =
                *b.kind == 0 ? std::vector<std::string>{} : std::vector<std::string>{b.kind};
            EXPECT_EQ(kinds(rows), expected) << b.what << " in structure list " << kind << ": " << rows.dump();
        }
    }
}

// Barricade lists of every length up to a few, each way of breaching planted
// at every position in turn: the list is folded two records a step, and the
// fold must see a breach in either record of a step and in the odd one left
// at the end, as well as ids that repeat or only fall at any position.
TEST(SimMatchAudit, BarricadeBreachesAreFoundAtEveryPositionOfEveryLength) {
    struct Breach {
        const char* what;
        void (*plant)(BarricadeState& barricade, std::int64_t id_before);
        bool needs_one_before;
        const char* kind;  // empty: no row
    };
    const std::vector<Breach> breaches = {
        {"owner past the roster", [](BarricadeState& b, std::int64_t) { b.player_id = 2; }, false,
         "structure_owner_invalid"},
        {"negative health", [](BarricadeState& b, std::int64_t) { b.hp = -1; }, false, "negative_structure_hp"},
        {"right of the map", [](BarricadeState& b, std::int64_t) { b.x = W + 1; }, false, "structure_out_of_bounds"},
        {"above the map", [](BarricadeState& b, std::int64_t) { b.y = -1; }, false, "structure_out_of_bounds"},
        {"the id before it again", [](BarricadeState& b, std::int64_t before) { b.id = before; }, true,
         "duplicate_barricade_id"},
        {"an id below the one before", [](BarricadeState& b, std::int64_t before) { b.id = before - 1000; }, true, ""},
    };
    const MatchState clean = fixture_state();
    ASSERT_FALSE(clean.barricades.empty());
    for (std::size_t length = 1; length <= 6; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const Breach& b : breaches) {
                if (b.needs_one_before && at == 0) continue;
                MatchState state = clean;
                state.barricades.assign(length, clean.barricades.front());
                for (std::size_t i = 0; i < length; ++i) state.barricades[i].id = 10 + static_cast<std::int64_t>(i);
                b.plant(state.barricades[at], at == 0 ? 0 : state.barricades[at - 1].id);
                SimMatchAudit::Tracker tracker;
                const Json rows = SimMatchAudit::audit_tick(&state, W, H, tracker);
                const std::vector<std::string> expected =
                    *b.kind == 0 ? std::vector<std::string>{} : std::vector<std::string>{b.kind};
                EXPECT_EQ(kinds(rows), expected) << b.what << " at " << at << " of " << length << ": " << rows.dump();
            }
        }
    }
}

// A repeated live id is reported at each later occurrence, wherever the ids
// stop rising; a dead unit's id repeats nothing. Rows are appended after
// what the caller's array holds, and the live units are counted on either
// side of where the ids stop rising.
TEST(SimMatchAudit, RepeatedLiveIdsAreReportedAtEachLaterOccurrence) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> ids;  // a negative id marks a dead unit of that id
        std::vector<std::int64_t> repeated_at;  // the ids of the rows, in order
    };
    const std::vector<Case> cases = {
        {"rising", {3, 5, 9}, {}},
        {"falling, distinct", {9, 5, 3}, {}},
        {"a repeat once the ids fell", {5, 9, 3, 9, 5}, {9, 5}},
        {"a repeat of the id where they fell", {5, 9, 9, 9}, {9, 9}},
        {"dead units repeat nothing", {-9, 5, 9, -5, 4, 9}, {9}},
        {"a dead unit where the ids fall", {5, -3, 9, 2, 5}, {5}},
    };
    for (const Case& c : cases) {
        MatchState state = fixture_state();
        for (const std::int64_t id : c.ids) {
            state.units.push_back(unit_at(id < 0 ? -id : id, 0, 1000, 1000));
            if (id < 0) state.units.back().hp = 0;
        }
        SimMatchAudit::Tracker tracker;
        SimMatchAudit::Rows rows = {Json("held before")};
        std::int64_t live = -1;
        const std::size_t added = SimMatchAudit::append_tick_rows(&state, W, H, tracker, rows, &live);
        EXPECT_EQ(live, std::count_if(c.ids.begin(), c.ids.end(), [](std::int64_t id) { return id >= 0; })) << c.what;
        ASSERT_EQ(added, c.repeated_at.size()) << c.what;
        ASSERT_EQ(rows.size(), added + 1) << c.what;
        EXPECT_EQ(rows[0], "held before") << c.what;
        for (std::size_t i = 0; i < added; ++i) {
            EXPECT_EQ(rows[i + 1]["kind"], "duplicate_live_unit_id") << c.what;
            EXPECT_EQ(rows[i + 1]["unit_id"], c.repeated_at[i]) << c.what;
        }
    }
}

TEST(SimMatchAudit, StuckUnitIsReportedOncePerSpotAndReachedOrdersNever) {
    MatchState state = fixture_state();
    UnitState stuck = unit_at(1, 0, 20000, 20000);
    stuck.has_move_order = true;
    stuck.order_x = 22000;
    stuck.order_y = 20000;
    UnitState arrived = unit_at(2, 1, 30000, 30000);
    arrived.has_move_order = true;
    arrived.order_x = 30500;
    arrived.order_y = 29500;
    state.units = {stuck, arrived};
    SimMatchAudit::Tracker tracker;
    std::vector<std::int64_t> reported_at;
    for (std::int64_t t = 10; t <= 400; ++t) {
        state.tick = t;
        for (const Json& r : SimMatchAudit::audit_tick(&state, W, H, tracker)) {
            EXPECT_EQ(r["kind"], "unit_stuck");
            EXPECT_EQ(r["unit_id"], 1);
            EXPECT_EQ(r["detail"], "held x=20000 y=20000 since tick 10 with order to 22000,20000");
            reported_at.push_back(t);
        }
    }
    EXPECT_EQ(reported_at, std::vector<std::int64_t>{110});
    // Moving to another spot re-arms it.
    state.units[0].x += 10;
    for (std::int64_t t = 401; t <= 501; ++t) {
        state.tick = t;
        const Json rows = SimMatchAudit::audit_tick(&state, W, H, tracker);
        EXPECT_EQ(rows.size(), t == 501 ? 1u : 0u) << t;
    }
}

// The edges of the tests the audit makes without branches: an order is
// reached within 500 map units on each axis, both ends included, and a
// point is outside past either edge of the map or on a map of negative size.
TEST(SimMatchAudit, ReachAndBoundsHoldAtTheirEdges) {
    struct Reach {
        std::int64_t dx;
        std::int64_t dy;
        bool stuck;
    };
    const std::vector<Reach> reaches = {{500, -500, false}, {-500, 500, false}, {0, 0, false},
                                        {501, 0, true},     {0, -501, true},    {-501, 501, true}};
    for (const Reach& r : reaches) {
        MatchState state = fixture_state();
        UnitState unit = unit_at(1, 0, 20000, 20000);
        unit.has_move_order = true;
        unit.order_x = 20000 + r.dx;
        unit.order_y = 20000 + r.dy;
        state.units = {unit};
        SimMatchAudit::Tracker tracker;
        std::size_t rows = 0;
        for (std::int64_t t = 0; t <= SimMatchAudit::STUCK_TICKS; ++t) {
            state.tick = t;
            rows += SimMatchAudit::audit_tick(&state, W, H, tracker).size();
        }
        EXPECT_EQ(rows, r.stuck ? 1u : 0u) << r.dx << "," << r.dy;
    }
    struct Bounds {
        std::int64_t x;
        std::int64_t y;
        std::int64_t width;
        std::int64_t height;
        bool outside;
    };
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
    const std::vector<Bounds> bounds = {{0, 0, W, H, false},      {W, H, W, H, false},  {W + 1, 0, W, H, true},
                                        {0, H + 1, W, H, true},   {-1, 0, W, H, true},  {0, -1, W, H, true},
                                        {0, 0, -1, H, true},      {5, 5, W, -5, true},  {0, 0, 0, 0, false},
                                        {MAX, H, MAX, H, false},  {-1, H, MAX, H, true}, {MIN, 0, MAX, H, true},
                                        {0, 0, MIN, MAX, true}};
    for (const Bounds& b : bounds) {
        MatchState state = fixture_state();
        state.units = {unit_at(1, 0, b.x, b.y)};
        state.bases.resize(1);
        state.spruckeries.clear();
        state.barricades.clear();
        state.bases[0].x = b.x;
        state.bases[0].y = b.y;
        SimMatchAudit::Tracker tracker;
        const std::vector<std::string> expected =
            b.outside ? std::vector<std::string>{"unit_out_of_bounds", "structure_out_of_bounds"}
                      : std::vector<std::string>{};
        EXPECT_EQ(kinds(SimMatchAudit::audit_tick(&state, b.width, b.height, tracker)), expected)
            << b.x << "," << b.y << " in " << b.width << "x" << b.height;
    }
}

TEST(SimMatchAudit, AutonomousUnitThatNeitherMovesNorHitsIsStalled) {
    MatchState state = fixture_state();
    UnitState idle = unit_at(3, 0, 40000, 30000);
    idle.attack_wave_released = true;
    idle.target_unit_id = 99;  // has a target, so never in autonomous motion
    state.units = {idle};
    SimMatchAudit::Tracker tracker;
    std::vector<std::int64_t> at;
    for (std::int64_t t = 0; t <= 600; ++t) {
        state.tick = t;
        if (t == 100) state.units[0].attack_anim_seq += 1;  // a hit restarts the clock
        for (const Json& r : SimMatchAudit::audit_tick(&state, W, H, tracker)) {
            EXPECT_EQ(r["kind"], "autonomous_unit_stalled");
            EXPECT_EQ(r["detail"], "held x=40000 y=30000 since tick 100 target=99 objective=-1 gate=-1");
            at.push_back(t);
        }
    }
    EXPECT_EQ(at, std::vector<std::int64_t>{340});
}

TEST(SimMatchAudit, JitteringUnitIsReportedWhenItsWindowFillsAndAgainOnlyAfterASteadyWindow) {
    MatchState state = fixture_state();
    UnitState walker = unit_at(4, 1, 50000, 30000);
    walker.has_move_order = true;
    walker.order_x = 80000;
    walker.order_y = 30000;
    state.units = {walker};
    SimMatchAudit::Tracker tracker;
    std::vector<std::int64_t> at;
    std::int64_t t = 0;
    const auto run = [&](std::int64_t ticks, bool jitter) {
        for (std::int64_t i = 0; i < ticks; ++i, ++t) {
            state.tick = t;
            if (!jitter || t % 2 == 1) state.units[0].x += 20;
            for (const Json& r : SimMatchAudit::audit_tick(&state, W, H, tracker)) {
                EXPECT_EQ(r["kind"], "unit_movement_jitter");
                at.push_back(t);
                if (at.size() == 1) {
                    EXPECT_TRUE(r["detail"].get<std::string>().rfind(
                                    "window=30 moves=15 stops=15 transitions=29 at=", 0) == 0)
                        << r["detail"];
                }
            }
        }
    };
    run(100, true);  // reported once, when 30 samples follow the first tick
    EXPECT_EQ(at, std::vector<std::int64_t>{30});
    run(28, false);  // not a whole steady window: tick 98 stood
    run(40, true);
    EXPECT_EQ(at.size(), 1u);
    run(30, false);  // a whole window of steady movement re-arms it
    run(40, true);
    EXPECT_EQ(at.size(), 2u);
    // A dead unit leaves the tracker at the end of the call.
    state.units[0].hp = 0;
    SimMatchAudit::audit_tick(&state, W, H, tracker);
    EXPECT_TRUE(tracker.empty());
}

TEST(SimMatchAudit, TrackerDictionaryFormRoundTrips) {
    SimMatchAudit::Tracker tracker;
    tracker.set_stuck(5, {1, 2, 3, true});
    tracker.set_stall(6, {4, 5, 6, 7, false});
    tracker.set_jitter(7, {8, 9, 10, 0b1011, 4, true});
    const Json dict = tracker.to_dict();
    EXPECT_EQ(dict["motion:7"]["samples"], Json::parse("[1,0,1,1]"));
    EXPECT_TRUE(dict.contains("5"));
    EXPECT_TRUE(dict.contains("auto:6"));
    EXPECT_EQ(SimMatchAudit::Tracker::from_dict(dict).to_dict(), dict);
}

// Each way a unit breaks the rules or trips a detector, audited tick after
// tick twice: as listed, where the ids rise, and behind a first unit of a
// higher id that sends the pass the way that takes any order (the first unit
// itself, waiting at its base, gives no row and no entry). Both ways must
// give the same rows in the same order and leave the same tracker.
TEST(SimMatchAudit, RisingAndAnyOrderWaysGiveTheSameRows) {
    struct Case {
        const char* what;
        void (*script)(UnitState& unit, std::int64_t tick);
        const char* kind;  // a row that must come at least once
    };
    const std::vector<Case> cases = {
        {"owner past the roster", [](UnitState& u, std::int64_t) { u.owner_id = 7; }, "unit_owner_invalid"},
        {"owner below the roster", [](UnitState& u, std::int64_t) { u.owner_id = -1; }, "unit_owner_invalid"},
        {"left of the map", [](UnitState& u, std::int64_t) { u.x = -1; }, "unit_out_of_bounds"},
        {"below the map", [](UnitState& u, std::int64_t) { u.y = H + 1; }, "unit_out_of_bounds"},
        {"stuck under an order",
         [](UnitState& u, std::int64_t t) {
             u.has_move_order = true;
             u.order_x = 90000;
             u.target_unit_id = -1;
             u.y += (t / 150) * 10;
         },
         "unit_stuck"},
        {"stalled once let go",
         [](UnitState& u, std::int64_t t) {
             u.attack_wave_released = true;
             u.target_unit_id = 3;
             u.attack_anim_seq = t / 300;
         },
         "autonomous_unit_stalled"},
        {"stepping and standing free",
         [](UnitState& u, std::int64_t t) {
             u.attack_wave_released = true;
             u.x += ((t / 2) % 2) * 30;
             u.target_unit_id = (t / 100) % 3 == 0 ? 4 : -1;
         },
         "unit_movement_jitter"},
        {"stepping and standing under a move order",
         [](UnitState& u, std::int64_t t) {
             u.has_move_order = true;
             u.order_x = 90000;
             u.target_unit_id = -1;
             u.x += ((t / 3) % 2) * 30;
             u.stun_ticks = (t / 90) % 4 == 0 ? 1 : 0;
         },
         "unit_movement_jitter"},
        {"dying now and then, seen again",
         [](UnitState& u, std::int64_t t) {
             u.attack_wave_released = true;
             u.target_unit_id = 3;
             if ((t / 70) % 5 == 4) u.hp = 0;
         },
         "autonomous_unit_stalled"},
        {"a hero by turns",
         [](UnitState& u, std::int64_t t) {
             u.attack_wave_released = true;
             u.is_hero = (t / 260) % 2 == 1;
         },
         "autonomous_unit_stalled"},
    };
    for (const Case& c : cases) {
        SimMatchAudit::Tracker rising;
        SimMatchAudit::Tracker any_order;
        std::set<std::string> seen;
        for (std::int64_t t = 0; t < 700; ++t) {
            MatchState state = fixture_state();
            state.tick = t;
            // The scripted unit between two plain ones, so that the walk
            // steps over slots on both sides of it.
            for (std::int64_t id = 1; id <= 3; ++id) {
                UnitState unit = unit_at(id, id % 2, 10000 * id, 20000);
                unit.attack_wave_released = true;
                unit.target_unit_id = 3;
                if (id == 2) c.script(unit, t);
                state.units.push_back(unit);
            }
            MatchState behind = state;
            behind.units.insert(behind.units.begin(), unit_at(1000, 0, 5000, 5000));
            const Json rows = SimMatchAudit::audit_tick(&state, W, H, rising);
            ASSERT_EQ(SimMatchAudit::audit_tick(&behind, W, H, any_order), rows) << c.what << " at tick " << t;
            ASSERT_EQ(any_order.to_dict(), rising.to_dict()) << c.what << " at tick " << t;
            for (const Json& r : rows) seen.insert(r["kind"].get<std::string>());
        }
        EXPECT_TRUE(seen.count(c.kind)) << c.what;
    }
}

// A call forgets the entries of every unit id no live unit met, whether the
// ids rise (the walk steps over the unmet slots) or not (each look-up
// searches): entries of negative ids, which no unit of the simulation has,
// stay, and a unit met for the first time gets its own.
TEST(SimMatchAudit, TrackerForgetsUnitsNoLiveUnitMetWhicheverWayThePassGoes) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> ids;  // a negative id marks a dead unit of that id
        std::vector<std::int64_t> kept;  // the ids left with entries, rising
    };
    const std::vector<Case> cases = {
        {"rising, some unmet", {5, 9}, {-4, 5, 9}},
        {"falling, some unmet", {9, 5}, {-4, 5, 9}},
        {"all met, jumping about", {9, 5, 7, 2}, {-4, 2, 5, 7, 9}},
        {"no units", {}, {-4}},
        {"new ids among the old, then falling", {5, 6, 9, 1}, {-4, 1, 5, 6, 9}},
        {"new ids past the old", {2, 10, 11}, {-4, 2, 10, 11}},
        {"a dead unit's id", {5, -7, 9}, {-4, 5, 9}},
        {"a repeated id", {5, 9, 5}, {-4, 5, 9}},
    };
    for (const Case& c : cases) {
        SimMatchAudit::Tracker tracker;
        for (const std::int64_t id : {-4, 2, 5, 7, 9}) tracker.set_stall(id, {1000, 1000, 0, 0, false});
        tracker.set_jitter(7, {1000, 1000, 0, 0b101, 3, false});
        MatchState state = fixture_state();
        for (const std::int64_t id : c.ids) {
            state.units.push_back(unit_at(id < 0 ? -id : id, 0, 1000, 1000));
            state.units.back().attack_wave_released = true;  // watched for a stall
            state.units.back().target_unit_id = 1;
            if (id < 0) state.units.back().hp = 0;
        }
        state.tick = 10;
        SimMatchAudit::audit_tick(&state, W, H, tracker);
        std::vector<std::int64_t> kept;
        for (const auto& [key, entry] : tracker.to_dict().items()) {
            ASSERT_EQ(key.rfind("auto:", 0), 0u) << c.what << ": " << key;
            kept.push_back(std::stoll(key.substr(5)));
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept) << c.what;
        // An entry met again keeps the tick it began at; a new one begins now.
        const Json dict = tracker.to_dict();
        if (dict.contains("auto:5")) {
            EXPECT_EQ(dict["auto:5"]["since"], 0) << c.what;
        }
        if (dict.contains("auto:6")) {
            EXPECT_EQ(dict["auto:6"]["since"], 10) << c.what;
        }
    }
}

// Whole bot matches of several sizes and seeds, audited on every tick.
TEST(SimMatchAudit, CleanBotMatchesReportNothing) {
    for (std::int64_t i = 0; i < 20; ++i) {
        MatchConfig config = MatchConfig::create(2 + (i % 6) * 2, 1000 + i);
        config.max_ticks = 2400;
        config.bot_slots.clear();
        for (std::int32_t p = 0; p < config.player_count; ++p) config.bot_slots.push_back(p);
        MatchRunner runner = MatchRunner::create(config);
        const MapConfig* map = config.map_config();
        const std::int64_t w = map->map_size_tiles.x * 1000;
        const std::int64_t h = map->map_size_tiles.y * 1000;
        SimMatchAudit::Tracker tracker;
        Json found = Json::array();
        while (runner.step()) {
            for (const Json& r : SimMatchAudit::audit_tick(&runner.match().state, w, h, tracker)) found.push_back(r);
        }
        EXPECT_TRUE(found.empty()) << "match " << i << ": " << found.dump().substr(0, 2000);
    }
}

// The rows and the detectors' memory of a whole match, every tick, as one
// digest: bounds drawn inside the map so that units cross them both ways,
// every row and every tenth tick's tracker in the text. The value was taken
// from the audit as it stood before its walk was rewritten; moving it changes
// what a verification reports, which must be deliberate.
TEST(SimMatchAudit, WholeMatchRowsAndTrackerKeepTheirDigest) {
    MatchConfig config = MatchConfig::create(6, 77);
    config.max_ticks = 2500;
    config.bot_slots = {0, 1, 2, 3, 4, 5};
    MatchRunner runner = MatchRunner::create(config);
    const MapConfig* map = config.map_config();
    ASSERT_NE(map, nullptr);
    const std::int64_t w = map->map_size_tiles.x * 1000 * 3 / 5;
    const std::int64_t h = map->map_size_tiles.y * 1000 * 3 / 5;
    SimMatchAudit::Tracker tracker;
    Digest::Sha256 digest;
    std::int64_t rows_seen = 0;
    while (runner.step()) {
        const MatchState& state = runner.match().state;
        const Json rows = SimMatchAudit::audit_tick(&state, w, h, tracker);
        rows_seen += static_cast<std::int64_t>(rows.size());
        digest.update(rows.dump());
        if (state.tick % 10 == 0) digest.update(tracker.to_dict().dump());
    }
    EXPECT_GT(rows_seen, 0);
    EXPECT_EQ(digest.hex(), "7e714eb4d46f9ae06f5f4f70f515ea04e2f7a296aaa2da8aca3ce140c52b3c06") << rows_seen << " rows";
}

// A whole match audited on copies of its states that break every invariant
// in turn, each on its own cadence: units under move orders, stunned, losing
// and finding targets and stepping back and forth; lists reversed, rotated,
// holding repeated, dead and negative ids; owners off the roster, units and
// structures off the map, negative gold and health, a false winner; and the
// tracker carried through its dictionary form now and then. The rows of
// every tick and the tracker's dictionary form go into one digest, taken
// from the audit before its unit pass was rewritten: the way the pass takes
// for a usual state and the way it takes for a broken one must both keep
// giving these rows, so moving the value must be deliberate.
TEST(SimMatchAudit, BrokenStatesAlongAMatchKeepTheirDigest) {
    MatchConfig config = MatchConfig::create(4, 59);
    config.max_ticks = 1600;
    config.bot_slots = {0, 1, 2, 3};
    MatchRunner runner = MatchRunner::create(config);
    const MapConfig* map = config.map_config();
    ASSERT_NE(map, nullptr);
    const std::int64_t w = map->map_size_tiles.x * 1000;
    const std::int64_t h = map->map_size_tiles.y * 1000;
    SimMatchAudit::Tracker tracker;
    Digest::Sha256 digest;
    std::int64_t rows_seen = 0;
    std::set<std::string> kinds_seen;  // every kind of row, so that every check is covered
    while (runner.step()) {
        MatchState state = runner.match().state;
        const std::int64_t t = state.tick;
        for (UnitState& u : state.units) {
            if (u.id % 5 == 0) {  // under an order it does not reach
                u.has_move_order = true;
                u.order_x = u.x + 3000;
                u.order_y = u.y;
                u.order_kind = std::string(u.id % 10 == 0 ? UnitState::ORDER_KIND_MOVE : UnitState::ORDER_KIND_ATTACK);
            }
            if (u.id % 7 == 0) u.stun_ticks = (t / 50) % 2;
            if (u.id % 9 == 0) u.target_unit_id = (t / 40) % 2 == 0 ? -1 : 1;
            if (u.id % 17 == 0) u.attack_wave_released = (t / 60) % 2 == 0;
            if (u.id % 19 == 0 && (t / 30) % 3 == 0) u.attack_anim_seq += t;
            if (u.id % 13 == 0) {  // steps and stands by turns, free or under a plain move order
                u.x = 2000 + ((t / 2) % 2) * 30 + (t / 300) * 7;
                u.y = 2000;
                u.target_unit_id = -1;
                u.stun_ticks = 0;
                u.attack_wave_released = true;
                u.has_move_order = u.id % 2 == 0;
                u.order_kind = std::string(UnitState::ORDER_KIND_MOVE);
                u.order_x = 9000;
                u.order_y = 2000;
            }
            if (u.id % 23 == 0) {  // held on one spot: stalled when free, stuck under an order
                u.x = 1000 + (t / 400) * 11;
                u.y = 1000;
                u.stun_ticks = 0;
                u.attack_wave_released = true;
                u.has_move_order = u.id % 2 == 0;
                u.order_x = 5000;
                u.order_y = 1000;
                u.target_unit_id = u.has_move_order ? -1 : 3;
            }
        }
        // Scripted units after the match's own, alive the whole match, so
        // that each detector fires, forgets and starts again.
        for (std::int64_t k = 0; k < 8; ++k) {
            UnitState u = unit_at(900000 + k, k % 4, 1000 + k * 1500, 1000);
            u.attack_wave_released = true;
            u.target_unit_id = 3;
            if (k == 0) u.x += (t / 400) * 11;  // stalls, again at each new spot
            if (k == 1) {  // stuck, again at each new spot
                u.has_move_order = true;
                u.order_x = 90000;
                u.y += (t / 300) * 13;
            }
            if (k == 2 || k == 3) {  // steps and stands by turns, free or under a plain move order
                u.x += ((t / (k == 2 ? 2 : 3)) % 2) * 30;
                u.target_unit_id = (t / 500) % 2 == 0 ? -1 : 5;
                u.has_move_order = k == 3;
                u.order_x = 90000;
            }
            if (k == 4) u.is_hero = (t / 200) % 2 == 0;
            if (k == 5) u.stun_ticks = (t / 37) % 2;
            if (k == 6) {
                u.attack_anim_seq = t / 90;
                u.target_unit_id = -1;
            }
            if (k == 7 && (t / 150) % 2 == 1) u.hp = 0;
            state.units.push_back(u);
        }
        std::vector<UnitState>& units = state.units;
        if (!units.empty()) {
            if (t % 97 == 0) std::reverse(units.begin(), units.end());
            if (t % 43 == 0) std::rotate(units.begin(), units.begin() + (t % units.size()), units.end());
            if (t % 89 == 0) units.push_back(units.front());
            if (t % 79 == 0) {
                UnitState dead = units.back();
                dead.hp = 0;
                units.insert(units.begin() + units.size() / 2, dead);
            }
            if (t % 61 == 0) {
                UnitState negative = units.front();
                negative.id = -negative.id - 1;
                units.insert(units.begin(), negative);
            }
            if (t % 83 == 0) {
                units.front().owner_id = 99;
                units.back().x = -1;
            }
        }
        if (t % 53 == 0 && !state.barricades.empty()) {
            state.barricades.push_back(state.barricades.front());
            state.bases.front().hp = -1;
            state.spruckeries.back().x = w + 1;
            state.barricades.back().player_id = -2;
        }
        if (t % 47 == 0) state.players.back().gold = -t;
        if (t % 101 == 0) {
            state.over = true;
            state.winner = 1;
            state.winner_team = 7;
        }
        if (t % 71 == 0) tracker = SimMatchAudit::Tracker::from_dict(tracker.to_dict());
        const Json rows = SimMatchAudit::audit_tick(&state, w, h, tracker);
        rows_seen += static_cast<std::int64_t>(rows.size());
        digest.update(rows.dump());
        digest.update(tracker.to_dict().dump());
        for (const Json& r : rows) kinds_seen.insert(r["kind"].get<std::string>());
    }
    EXPECT_EQ(kinds_seen.size(), 12u) << rows_seen << " rows";
    EXPECT_EQ(digest.hex(), "68176c40a14b36702e4cdf4fb4c74a0aa7eef7ac193888368a232563047e60a4") << rows_seen << " rows";
}

// The detectors' memory must not depend on the order units stand in: the
// audit walks its tracker alongside ids that usually rise, and a list that
// runs backwards or jumps around must give the same entries and rows.
TEST(SimMatchAudit, TrackerIsTheSameWhateverTheUnitOrder) {
    MatchConfig config = MatchConfig::create(4, 31);
    config.bot_slots = {0, 1, 2, 3};
    MatchRunner runner = MatchRunner::create(config);
    struct Order {
        const char* name;
        SimMatchAudit::Tracker tracker;
    };
    std::vector<Order> orders = {{"as listed", {}}, {"reversed", {}}, {"rotated", {}}, {"interleaved", {}}};
    const auto sorted_rows = [](const Json& rows) {
        std::vector<std::string> texts;
        for (const Json& r : rows) texts.push_back(r.dump());
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    for (int i = 0; i < 1500 && runner.step(); ++i) {
        const MatchState& state = runner.match().state;
        std::vector<std::string> first_rows;
        for (std::size_t k = 0; k < orders.size(); ++k) {
            MatchState shuffled = state;
            std::vector<UnitState>& units = shuffled.units;
            if (k == 1) std::reverse(units.begin(), units.end());
            if (k == 2 && !units.empty()) std::rotate(units.begin(), units.begin() + (i % units.size()), units.end());
            if (k == 3) {
                std::vector<UnitState> mixed;  // evens ascending, then odds descending
                for (std::size_t u = 0; u < units.size(); u += 2) mixed.push_back(units[u]);
                for (std::size_t u = units.size() - (units.size() % 2 == 0 ? 1 : 2); u < units.size(); u -= 2) {
                    mixed.push_back(units[u]);
                }
                units = mixed;
            }
            const std::vector<std::string> rows =
                sorted_rows(SimMatchAudit::audit_tick(&shuffled, 1000000, 1000000, orders[k].tracker));
            if (k == 0) {
                first_rows = rows;
                continue;
            }
            ASSERT_EQ(rows, first_rows) << orders[k].name << " at tick " << state.tick;
            ASSERT_EQ(orders[k].tracker.to_dict(), orders[0].tracker.to_dict()) << orders[k].name << " at tick " << state.tick;
        }
    }
    EXPECT_FALSE(orders[0].tracker.empty());
}

}  // namespace
}  // namespace qv
