#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/json_text.hpp"
#include "sim/commands.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/player_state.hpp"
#include "sim/sim_rng.hpp"

namespace qv {

// Runs the wave and trader phases, and their building blocks, on their own.
class WavesTestAccess {
public:
    // What the tick has done by the time the wave phase runs.
    static void prepare(SimMatch& match) {
        match._refresh_tick_unit_stat_cache();
        match._rebuild_unit_index();
    }
    static void tick_waves(SimMatch& match) { match._tick_attack_waves(); }
    static void tick_traders(SimMatch& match) { match._tick_traders(); }
    static std::pair<std::int64_t, std::int64_t> objective(const SimMatch& match, std::int64_t owner,
                                                           const std::vector<std::uint32_t>& indices) {
        const SimMatch::AttackWaveObjective o = match._choose_attack_wave_objective(owner, indices);
        return {o.player_id, o.gate};
    }
    static std::int64_t min_units(const SimMatch& match, std::int64_t pid) {
        return match._attack_wave_min_units_for_player(pid);
    }
    static std::int64_t size_for_food_cap(std::int64_t cap) { return SimMatch::_attack_wave_size_for_food_cap(cap); }
    static std::pair<bool, bool> release(std::int64_t waiting, std::int64_t size, std::int64_t waited) {
        const SimMatch::AttackWaveRelease r = SimMatch::_attack_wave_release(waiting, size, waited);
        return {r.release, r.timed_out};
    }
    static void hold(SimMatch& match, UnitState& u, std::int64_t speed) { match._hold_for_attack_wave(u, speed); }
    static std::pair<std::int64_t, std::int64_t> rally(const SimMatch& match, const UnitState& u) {
        return match._attack_wave_rally_point(u);
    }
    static std::int64_t gate_tie_key(const SimMatch& match, std::int64_t plot, std::int64_t gate) {
        return match._plot_gate_local_tie_key(plot, gate);
    }
};

namespace {

using Point = std::pair<std::int64_t, std::int64_t>;
using Objective = std::pair<std::int64_t, std::int64_t>;
constexpr Objective NO_OBJECTIVE{-1, -1};

// A match on the 96 x 68 tile arena with no units on the field and no
// spawning, so each test stages exactly the waiting units it is about.
class Field {
public:
    Field(std::int64_t players, bool legacy, std::int64_t seed = 4242) {
        MatchConfig config = MatchConfig::create(players, seed);
        config.race_assignments.assign(static_cast<std::size_t>(players), "human");
        if (legacy) {
            config.hero_assignments.assign(static_cast<std::size_t>(players),
                                           std::string(HeroCatalog::LEGACY_HERO_ID));
        }
        match = SimMatch::create(config);
        state().units.clear();
        state().units.reserve(32);
        state().next_unit_id = 5000;
        for (BaseState& base : state().bases) {
            base.spawn_cooldown = 1000000;
        }
        EXPECT_EQ(match->_uses_legacy_roster_rng_contract(), legacy);
    }

    MatchState& state() { return match->state; }

    // A peon waiting for its wave, as spawning makes it.
    UnitState& add_waiting(std::int64_t owner, std::int64_t x, std::int64_t y, std::int64_t spawn_tick = 0) {
        UnitState u;
        u.id = state().next_unit_id++;
        u.owner_id = owner;
        u.x = x;
        u.y = y;
        u.spawn_tick = spawn_tick;
        u.roster_sequence = 0;
        u.attack_wave_released = false;
        state().units.push_back(u);
        return state().units.back();
    }
    // Waiting peons of the owner beside its garage.
    void add_waiting_near_home(std::int64_t owner, std::int64_t count, std::int64_t spawn_tick) {
        const BaseState& home = state().bases[static_cast<std::size_t>(owner)];
        for (std::int64_t i = 0; i < count; ++i) {
            add_waiting(owner, home.x + 1500, home.y + 100 * i, spawn_tick);
        }
    }
    // The wave phase at `tick`, after the picture it reads.
    void waves_at(std::int64_t tick) {
        state().tick = tick;
        WavesTestAccess::prepare(*match);
        WavesTestAccess::tick_waves(*match);
    }
    // The objective for owner's units at these points.
    Objective objective_for(std::int64_t owner, const std::vector<Point>& points) {
        state().units.clear();
        std::vector<std::uint32_t> indices;
        for (const Point& p : points) {
            indices.push_back(static_cast<std::uint32_t>(state().units.size()));
            add_waiting(owner, p.first, p.second);
        }
        WavesTestAccess::prepare(*match);
        return WavesTestAccess::objective(*match, owner, indices);
    }
    // The live barricade of pid at that gate, seeded at creation.
    BarricadeState& wall(std::int64_t pid, std::int64_t gate) {
        for (BarricadeState& b : state().barricades) {
            if (b.player_id == pid && b.is_barricade() && b.slot == gate) return b;
        }
        ADD_FAILURE() << "no wall " << pid << "/" << gate;
        return state().barricades.front();
    }
    void open_every_gate(std::int64_t pid) {
        for (std::int64_t gate = 0; gate < 4; ++gate) wall(pid, gate).hp = 0;
    }
    std::vector<std::string> events_containing(std::string_view needle) const {
        std::vector<std::string> out;
        for (const std::string& e : match->state.events) {
            if (e.find(needle) != std::string::npos) out.push_back(e);
        }
        return out;
    }

    std::shared_ptr<SimMatch> match;
};

// ---------------------------------------------------------------- release rule

TEST(AttackWaveReleaseTest, WaveSizeFollowsTheFoodCapWithinOneToThree) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {{-4, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 3}, {10, 3}, {90, 3}};
    for (const auto& [cap, size] : cases) {
        EXPECT_EQ(WavesTestAccess::size_for_food_cap(cap), size) << "food cap " << cap;
    }
    // The starting food cap of 10 gives full waves, from the picture or without one.
    Field field(2, false);
    EXPECT_EQ(WavesTestAccess::min_units(*field.match, 0), 3);
    WavesTestAccess::prepare(*field.match);
    EXPECT_EQ(WavesTestAccess::min_units(*field.match, 1), 3);
    EXPECT_EQ(WavesTestAccess::min_units(*field.match, 7), 3);  // no such player: the base cap
}

TEST(AttackWaveReleaseTest, ReleaseAndTimeOutTable) {
    struct Case {
        std::int64_t waiting;
        std::int64_t size;
        std::int64_t waited;
        bool release;
        bool timed_out;
    };
    const Case cases[] = {
        {3, 3, 0, true, false},     // a full wave leaves at once
        {5, 3, 10, true, false},    // more than a wave: all of them
        {2, 3, 219, false, false},  // one tick short of the wait limit
        {2, 3, 220, true, true},    // two leave once the oldest waited 220 ticks
        {1, 3, 100000, false, false},
        {1, 2, 100000, false, false},  // a lone unit never times out while waves are 2 or 3
        {2, 2, 0, true, false},
        {1, 1, 0, true, false},     // food cap 1: every unit leaves alone, at once
        {1, 1, 220, true, true},
        {4, 3, 300, true, true},    // the time-out is reported even when the wave was full
        {0, 1, 500, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.waiting) + "/" + std::to_string(c.size) + "/" + std::to_string(c.waited));
        const auto [release, timed_out] = WavesTestAccess::release(c.waiting, c.size, c.waited);
        EXPECT_EQ(release, c.release);
        EXPECT_EQ(timed_out, c.timed_out);
    }
}

// ---------------------------------------------------------------- wave phase

TEST(AttackWavePhaseTest, ThreeWaitingUnitsLeaveTogetherAsOneGroup) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        Field field(3, legacy);
        field.add_waiting_near_home(1, 3, 30);
        field.add_waiting_near_home(0, 2, 30);  // not enough, and not waited long enough
        std::vector<std::uint32_t> ones = {0, 1, 2};
        WavesTestAccess::prepare(*field.match);
        const Objective expected = WavesTestAccess::objective(*field.match, 1, ones);
        ASSERT_NE(expected, NO_OBJECTIVE);

        field.waves_at(37);
        for (const UnitState& u : field.state().units) {
            SCOPED_TRACE(u.id);
            if (u.owner_id == 1) {
                EXPECT_TRUE(u.attack_wave_released);
                EXPECT_EQ(u.attack_group_id, 37 * 3 + 1);
                EXPECT_EQ(u.auto_objective_player_id, expected.first);
                EXPECT_EQ(u.auto_objective_gate, expected.second);
            } else {
                EXPECT_FALSE(u.attack_wave_released);
                EXPECT_EQ(u.attack_group_id, -1);
            }
        }
        const std::vector<std::string> events = field.events_containing("attack_wave_released");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0], "t37 attack_wave_released pid=1 group=112 units=3 target_pid=" +
                                 std::to_string(expected.first) + " gate=" + std::to_string(expected.second) +
                                 " timed_out=0");

        // Released units are no longer waiting: nothing leaves again.
        field.waves_at(38);
        EXPECT_EQ(field.events_containing("attack_wave_released").size(), 1u);
    }
}

// Owners whose waves leave in one tick each send their own units, counted and
// timed by their own oldest unit wherever it stands in the list, in player
// order; an owner short of a wave keeps all of its units waiting.
TEST(AttackWavePhaseTest, WavesOfSeveralOwnersInOneTickTakeEachOwnersUnitsInListOrder) {
    struct Waiting {
        std::int64_t owner;
        std::int64_t spawn_tick;
    };
    struct Case {
        const char* name;
        std::vector<Waiting> units;  // in list order
    };
    // At tick 225 owner 0 has two units, the older of them spawned at 5 (a
    // time-out); owner 2 has a full wave; owner 1 has one unit.
    const Case cases[] = {
        {"grouped by owner", {{0, 100}, {0, 5}, {1, 0}, {2, 200}, {2, 200}, {2, 200}}},
        {"interleaved", {{2, 200}, {0, 100}, {1, 0}, {2, 200}, {0, 5}, {2, 200}}},
        {"the oldest last of all", {{2, 200}, {1, 0}, {2, 200}, {0, 100}, {2, 200}, {0, 5}}},
    };
    for (bool legacy : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            Field field(3, legacy);
            std::vector<std::vector<std::uint32_t>> by_owner(3);
            for (const Waiting& w : c.units) {
                const BaseState& home = field.state().bases[static_cast<std::size_t>(w.owner)];
                by_owner[static_cast<std::size_t>(w.owner)].push_back(
                    static_cast<std::uint32_t>(field.state().units.size()));
                field.add_waiting(w.owner, home.x + 1500 + 37 * static_cast<std::int64_t>(field.state().units.size()),
                                  home.y + 100, w.spawn_tick);
            }
            WavesTestAccess::prepare(*field.match);
            const Objective zero = WavesTestAccess::objective(*field.match, 0, by_owner[0]);
            const Objective two = WavesTestAccess::objective(*field.match, 2, by_owner[2]);

            field.waves_at(225);
            for (const UnitState& u : field.state().units) {
                SCOPED_TRACE(u.id);
                const bool leaves = u.owner_id != 1;
                EXPECT_EQ(u.attack_wave_released, leaves);
                EXPECT_EQ(u.attack_group_id, leaves ? 225 * 3 + u.owner_id : -1);
                const Objective expected = u.owner_id == 0 ? zero : u.owner_id == 2 ? two : NO_OBJECTIVE;
                EXPECT_EQ(Objective(u.auto_objective_player_id, u.auto_objective_gate), expected);
            }
            const std::vector<std::string> events = field.events_containing("attack_wave_released");
            ASSERT_EQ(events.size(), 2u);
            EXPECT_EQ(events[0], "t225 attack_wave_released pid=0 group=675 units=2 target_pid=" +
                                     std::to_string(zero.first) + " gate=" + std::to_string(zero.second) +
                                     " timed_out=1");
            EXPECT_EQ(events[1], "t225 attack_wave_released pid=2 group=677 units=3 target_pid=" +
                                     std::to_string(two.first) + " gate=" + std::to_string(two.second) +
                                     " timed_out=0");
        }
    }
}

TEST(AttackWavePhaseTest, TwoUnitsLeaveOnTheTimeOutAndALoneOneNever) {
    Field field(2, false);
    field.add_waiting_near_home(0, 2, 5);
    field.add_waiting_near_home(1, 1, 0);
    field.waves_at(224);
    EXPECT_TRUE(field.events_containing("attack_wave_released").empty());
    field.waves_at(225);
    const std::vector<std::string> events = field.events_containing("attack_wave_released");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("t225 attack_wave_released pid=0 group=450 units=2 target_pid=1 gate=", 0), 0u)
        << events[0];
    EXPECT_NE(events[0].find("timed_out=1"), std::string::npos) << events[0];
    field.waves_at(100000);
    EXPECT_EQ(field.events_containing("attack_wave_released").size(), 1u);
    EXPECT_FALSE(field.state().units[2].attack_wave_released);
}

TEST(AttackWavePhaseTest, OnlyLiveArmyUnitsWithoutOrdersOrIdleHoldAreWaiting) {
    // Two plain waiting units and one more that counts or not: the third
    // completes a wave only when it is itself waiting.
    struct Case {
        const char* name;
        bool semi_auto;
        void (*change)(UnitState&);
        bool counts;
    };
    const Case cases[] = {
        {"plain", false, [](UnitState&) {}, true},
        {"dead", false, [](UnitState& u) { u.hp = 0; }, false},
        {"hero", false, [](UnitState& u) { u.is_hero = true; }, false},
        {"super", false, [](UnitState& u) { u.is_super = true; }, false},
        {"already released", false, [](UnitState& u) { u.attack_wave_released = true; }, false},
        {"move order", false, [](UnitState& u) { u.has_move_order = true; }, false},
        {"another owner", false, [](UnitState& u) { u.owner_id = 1; }, false},
        {"semi-auto idle hold", true, [](UnitState& u) { u.manual_control_until_tick = 101; }, false},
        {"semi-auto hold over", true, [](UnitState& u) { u.manual_control_until_tick = 100; }, true},
        {"full-auto ignores the hold", false, [](UnitState& u) { u.manual_control_until_tick = 101; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field field(2, false);
        if (c.semi_auto) field.state().players[0].army_control_mode = std::string(PlayerState::CONTROL_MODE_SEMI_AUTO);
        field.add_waiting_near_home(0, 3, 100);
        UnitState& third = field.state().units[2];
        c.change(third);
        const UnitState before = third;
        field.waves_at(100);
        EXPECT_EQ(field.state().units[0].attack_wave_released, c.counts);
        EXPECT_EQ(field.events_containing("pid=0 group=200 units=3").size(), c.counts ? 1u : 0u);
        if (!c.counts) {
            EXPECT_EQ(field.state().units[2].attack_group_id, before.attack_group_id);
            EXPECT_EQ(field.state().units[2].attack_wave_released, before.attack_wave_released);
        }
    }
}

TEST(AttackWavePhaseTest, ManualAndEliminatedPlayersSendNoWave) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "manual" : "eliminated");
        Field field(2, false);
        PlayerState& player = field.state().players[0];
        if (variant == 0) {
            player.army_control_mode = std::string(PlayerState::CONTROL_MODE_MANUAL);
        } else {
            player.alive = false;
        }
        field.add_waiting_near_home(0, 5, 0);
        field.waves_at(1000);
        EXPECT_TRUE(field.events_containing("attack_wave_released").empty());
        for (const UnitState& u : field.state().units) EXPECT_FALSE(u.attack_wave_released);
    }
}

TEST(AttackWavePhaseTest, NoHostileGarageLeftStillReleasesWithAnEmptyObjective) {
    Field field(2, false);
    field.state().bases[1].destroyed = true;
    field.add_waiting_near_home(0, 3, 0);
    field.waves_at(12);
    EXPECT_EQ(field.events_containing("attack_wave_released"),
              std::vector<std::string>{"t12 attack_wave_released pid=0 group=24 units=3 target_pid=-1 gate=-1 timed_out=0"});
    EXPECT_TRUE(field.state().units[0].attack_wave_released);
    EXPECT_EQ(field.state().units[0].auto_objective_player_id, -1);
    EXPECT_EQ(field.state().units[0].auto_objective_gate, -1);
}

// ---------------------------------------------------------------- objective

TEST(AttackWaveObjectiveTest, NearestOpenGateThenCheapestWall) {
    Field field(2, false);
    const BaseState target = field.state().bases[1];
    // A wave 2000 mu outside gate 1 of the target.
    const Point east{target.x + 8000, target.y};

    field.open_every_gate(1);
    EXPECT_EQ(field.objective_for(0, {east}), Objective(1, 1));

    // An open gate wins over a nearer walled one.
    field.wall(1, 1).hp = 500;
    EXPECT_EQ(field.objective_for(0, {east}), Objective(1, 0));  // gates 0 and 2 tie: lower key

    // All walled: distance + 2 x hp. Gate 1 at 2000 + 2 x 5000 loses to gate 0
    // at isqrt(8000^2 + 6000^2) = 10000 + 2 x 100.
    for (std::int64_t gate = 0; gate < 4; ++gate) field.wall(1, gate).hp = 1000;
    field.wall(1, 1).hp = 5000;
    field.wall(1, 0).hp = 100;
    EXPECT_EQ(field.objective_for(0, {east}), Objective(1, 0));
    field.wall(1, 0).hp = 2001;  // 10000 + 4002 = 14002 > 8000
    field.wall(1, 1).hp = 2999;  // 2000 + 5998 = 7998
    EXPECT_EQ(field.objective_for(0, {east}), Objective(1, 1));
}

TEST(AttackWaveObjectiveTest, AnyOpenGarageBeatsAFullyWalledOneNearby) {
    Field field(3, false);
    MatchState& s = field.state();
    const Point centre{48000, 34000};
    // Player 1 fully walled with gate 3 5000 mu from the wave; player 2 open at 30000.
    s.bases[1].x = centre.first + 11000;
    s.bases[1].y = centre.second;
    for (std::int64_t gate = 0; gate < 4; ++gate) field.wall(1, gate).hp = 1;
    s.bases[2].x = centre.first - 36000;
    s.bases[2].y = centre.second;
    field.wall(2, 1).hp = 0;
    EXPECT_EQ(field.objective_for(0, {centre}), Objective(2, 1));
    // With no open gate anywhere the walled garage's score holds the 64000 penalty for both.
    field.wall(2, 1).hp = 1;
    EXPECT_EQ(field.objective_for(0, {centre}), Objective(1, 3));
}

TEST(AttackWaveObjectiveTest, EqualGaragesGoToTheSmallerPlayerAndAlliesOrRuinsAreSkipped) {
    Field field(4, false);
    MatchState& s = field.state();
    const Point centre{48000, 34000};
    for (std::int64_t pid = 1; pid < 4; ++pid) field.open_every_gate(pid);
    // Players 2 and 3 mirror each other across the wave; player 1 is far off.
    s.bases[1].x = 5000;
    s.bases[1].y = 5000;
    s.bases[2].x = centre.first - 20000;
    s.bases[2].y = centre.second;
    s.bases[3].x = centre.first + 20000;
    s.bases[3].y = centre.second;
    EXPECT_EQ(field.objective_for(0, {centre}), Objective(2, 1));
    s.bases[3].x -= 1;  // one mu nearer
    EXPECT_EQ(field.objective_for(0, {centre}), Objective(3, 3));
    s.bases[3].destroyed = true;
    EXPECT_EQ(field.objective_for(0, {centre}), Objective(2, 1));
    s.config.team_assignments = {0, 1, 0, 0};  // player 2 becomes an ally
    EXPECT_EQ(field.objective_for(0, {centre}), Objective(1, 1));
    s.config.team_assignments = {0, 0, 0, 0};
    EXPECT_EQ(field.objective_for(0, {centre}), NO_OBJECTIVE);
}

TEST(AttackWaveObjectiveTest, FairCentreIsTakenRelativeToTheHomeGarage) {
    // Units at x 40000 and 40001 with the home garage at x 50000: the plain
    // mean is 40000, the mean offset -19999 / 2 truncates to -9999, so 40001.
    // A target garage at (40000, y) has all four gates 6000 from the plain
    // centre (gate 0 by tie key) but gate 1 nearest from the relative one.
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        Field field(2, legacy);
        MatchState& s = field.state();
        const std::int64_t y = 30000;
        s.bases[0].x = 50000;
        s.bases[0].y = y;
        s.bases[1].x = 40000;
        s.bases[1].y = y;
        field.open_every_gate(1);
        EXPECT_EQ(field.objective_for(0, {{40000, y}, {40001, y}}), Objective(1, legacy ? 0 : 1));
    }
}

TEST(AttackWaveObjectiveTest, EqualGateDistancesGoToTheLowerPlotGateTieKey) {
    // Midway between two neighbouring gates both are equally far. Before the
    // plot table exists the key is the gate index; afterwards it is the plot's own.
    const std::pair<Point, std::pair<std::int64_t, std::int64_t>> pairs[] = {
        {{3000, -3000}, {0, 1}}, {{3000, 3000}, {1, 2}}, {{-3000, 3000}, {2, 3}}, {{-3000, -3000}, {3, 0}}};
    for (bool built : {false, true}) {
        SCOPED_TRACE(built ? "plot table built" : "first tick");
        Field field(2, false);
        if (built) field.match->_ensure_plot_cache();
        field.open_every_gate(1);
        const BaseState target = field.state().bases[1];
        const std::int64_t plot = field.state().config.base_slot_for_player(1);
        for (const auto& [offset, gates] : pairs) {
            const auto [a, b] = gates;
            std::int64_t expected = std::min(a, b);
            if (built) {
                const std::int64_t ka = WavesTestAccess::gate_tie_key(*field.match, plot, a);
                const std::int64_t kb = WavesTestAccess::gate_tie_key(*field.match, plot, b);
                ASSERT_NE(ka, kb);
                expected = ka < kb ? a : b;
            }
            const Point centre{target.x + offset.first, target.y + offset.second};
            EXPECT_EQ(field.objective_for(0, {centre}), Objective(1, expected)) << a << "/" << b;
        }
    }
}

// ---------------------------------------------------------------- rally and hold

TEST(AttackWaveRallyTest, ThreeLanesInFrontOfTheGarageClampedIntoTheMap) {
    // Worked by hand on the 96 x 68 tile arena (96000 x 68000 mu), lanes -1, 0 and 1.
    struct Case {
        const char* name;
        Point garage;
        bool legacy;
        std::set<Point> lanes;
    };
    const Case cases[] = {
        // (36000, 22000) toward the centre, length 42190: forward (3071, 1877), side step (469, -767).
        {"top left", {12000, 12000}, true, {{15540, 13110}, {15071, 13877}, {14602, 14644}}},
        {"top left, fair", {12000, 12000}, false, {{15540, 13110}, {15071, 13877}, {14602, 14644}}},
        {"top right", {84000, 12000}, true, {{81398, 14644}, {80929, 13877}, {80460, 13110}}},
        // Off the map to the west: forward (3600, 0) ends at x -6400, clamped to 0.
        {"off the west edge", {-10000, 34000}, true, {{0, 33100}, {0, 34000}, {0, 34900}}},
        // Beyond the bottom right corner: (97041, 67951) before the lanes; lane -1 leaves on both axes.
        {"beyond the corner", {100000, 70000}, true, {{96000, 67212}, {96000, 67951}, {96000, 68000}}},
        // On the map centre the way has no length: every lane is the garage itself.
        {"on the centre", {48000, 34000}, true, {{48000, 34000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field field(2, c.legacy);
        field.state().bases[0].x = c.garage.first;
        field.state().bases[0].y = c.garage.second;
        std::set<Point> seen;
        for (std::int64_t spawn_tick = 0; spawn_tick < 60; ++spawn_tick) {
            UnitState u;
            u.id = 100 + spawn_tick;
            u.owner_id = 0;
            u.spawn_tick = spawn_tick;
            u.roster_sequence = 0;
            seen.insert(WavesTestAccess::rally(*field.match, u));
        }
        EXPECT_EQ(seen, c.lanes);
    }
}

TEST(AttackWaveRallyTest, FairLanesMirrorWithTheGarages) {
    // Equal units of players seated at mirrored garages wait at mirrored
    // points in the fair contract, whichever lane their hash picks.
    Field field(3, false);
    MatchState& s = field.state();
    s.bases[0].x = 12000;
    s.bases[0].y = 12000;
    s.bases[1].x = 84000;  // mirrored across the vertical axis
    s.bases[1].y = 12000;
    s.bases[2].x = 84000;  // mirrored through the centre
    s.bases[2].y = 56000;
    for (std::int64_t spawn_tick = 0; spawn_tick < 12; ++spawn_tick) {
        SCOPED_TRACE(spawn_tick);
        Point at[3];
        for (std::int64_t owner = 0; owner < 3; ++owner) {
            UnitState u;
            u.id = 200 + owner;
            u.owner_id = owner;
            u.spawn_tick = spawn_tick;
            u.roster_sequence = 2;
            at[owner] = WavesTestAccess::rally(*field.match, u);
        }
        EXPECT_EQ(at[1], Point(96000 - at[0].first, at[0].second));
        EXPECT_EQ(at[2], Point(96000 - at[0].first, 68000 - at[0].second));
    }
}

TEST(AttackWaveRallyTest, KeptGeometryFollowsAMovedGarageAsAFreshEngineDoes) {
    // One engine asks again after each move of the garage; a fresh engine,
    // which has kept nothing, must give the same lanes at every stop.
    const Point stops[] = {{12000, 12000}, {84000, 12000}, {84000, 12000}, {-10000, 34000}, {48000, 34000},
                           {12000, 12000}, {12001, 12000}};
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        Field warm(2, legacy);
        for (const Point& stop : stops) {
            SCOPED_TRACE(testing::Message() << stop.first << ", " << stop.second);
            Field cold(2, legacy);
            for (Field* field : {&warm, &cold}) {
                field->state().bases[0].x = stop.first;
                field->state().bases[0].y = stop.second;
            }
            for (std::int64_t spawn_tick = 0; spawn_tick < 6; ++spawn_tick) {
                UnitState u;
                u.id = 100 + spawn_tick;
                u.owner_id = 0;
                u.spawn_tick = spawn_tick;
                u.roster_sequence = 0;
                EXPECT_EQ(WavesTestAccess::rally(*warm.match, u), WavesTestAccess::rally(*cold.match, u));
            }
        }
    }
}

TEST(AttackWaveHoldTest, WaitingUnitWalksToItsRallyPointAndStandsThere) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        Field field(2, legacy);
        const BaseState home = field.state().bases[0];
        UnitState& u = field.add_waiting(0, home.x, home.y);
        const auto [rx, ry] = WavesTestAccess::rally(*field.match, u);
        WavesTestAccess::prepare(*field.match);

        // Far away: one step of the unit's speed, target dropped.
        const std::int64_t start = FixedMath::dist(u.x, u.y, rx, ry);
        ASSERT_GT(start, 3000);
        u.target_unit_id = 77;
        WavesTestAccess::hold(*field.match, u, 300);
        const std::int64_t after = FixedMath::dist(u.x, u.y, rx, ry);
        EXPECT_NEAR(after, start - 300, 1);
        EXPECT_EQ(u.target_unit_id, -1);
        EXPECT_FALSE(u.attack_wave_released);

        // A long stride stops 550 short.
        WavesTestAccess::hold(*field.match, u, 10000);
        EXPECT_NEAR(FixedMath::dist(u.x, u.y, rx, ry), 550, 1);

        // Within 550 (boundary included) the unit stands.
        u.x = rx + 550;
        u.y = ry;
        u.target_unit_id = 77;
        WavesTestAccess::hold(*field.match, u, 300);
        EXPECT_EQ(Point(u.x, u.y), Point(rx + 550, ry));
        EXPECT_EQ(u.target_unit_id, -1);
        u.x = rx + 551;
        WavesTestAccess::hold(*field.match, u, 300);
        EXPECT_EQ(Point(u.x, u.y), Point(rx + 550, ry));
    }
}

TEST(AttackWaveHoldTest, UnitWithoutAStandingGarageIsReleasedWhereItStands) {
    Field field(2, false);
    field.state().bases[0].destroyed = true;
    UnitState& u = field.add_waiting(0, 20000, 20000);
    u.attack_group_id = 44;
    u.auto_objective_player_id = 1;
    u.auto_objective_gate = 2;
    u.target_unit_id = 9;
    WavesTestAccess::prepare(*field.match);
    WavesTestAccess::hold(*field.match, u, 300);
    EXPECT_TRUE(u.attack_wave_released);
    EXPECT_EQ(Point(u.x, u.y), Point(20000, 20000));
    EXPECT_EQ(u.attack_group_id, 44);
    EXPECT_EQ(u.auto_objective_player_id, 1);
    EXPECT_EQ(u.auto_objective_gate, 2);
    EXPECT_EQ(u.target_unit_id, 9);
}

// ---------------------------------------------------------------- whole ticks

TEST(AttackWaveMatchTest, StartingPeonsLeaveAsTheFirstWaveInTickZero) {
    // Pinned: the first waves of a fixed four-player match. They follow from
    // the seeded peon placement and the objective rule; a change here must be
    // a deliberate change of one of them.
    const std::vector<std::string> golden = {
        "t0 attack_wave_released pid=0 group=0 units=4 target_pid=3 gate=3 timed_out=0",
        "t0 attack_wave_released pid=1 group=1 units=6 target_pid=2 gate=0 timed_out=0",
        "t0 attack_wave_released pid=2 group=2 units=4 target_pid=1 gate=2 timed_out=0",
        "t0 attack_wave_released pid=3 group=3 units=4 target_pid=2 gate=3 timed_out=0",
    };
    std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(4, 7));
    match->tick();
    std::vector<std::string> waves;
    for (const std::string& e : match->state.events) {
        if (e.find("attack_wave_released") != std::string::npos) waves.push_back(e);
    }
    EXPECT_EQ(waves, golden);
    for (const UnitState& u : match->state.units) {
        if (u.is_army()) {
            EXPECT_TRUE(u.attack_wave_released) << u.id;
            EXPECT_EQ(u.attack_group_id, u.owner_id) << u.id;
        }
    }
}

TEST(AttackWaveMatchTest, ManualPlayerSendsNoWaveWhileOthersDo) {
    std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(3, 11));
    EXPECT_EQ(match->submit_command(SimCommand::set_army_control_mode(1, "manual"))["accepted"], true);
    EXPECT_EQ(match->submit_command(SimCommand::set_army_control_mode(2, "semi_auto"))["accepted"], true);
    for (int i = 0; i < 400 && !match->state.over; ++i) match->tick();
    std::int64_t waves[3] = {0, 0, 0};
    for (const std::string& e : match->state.events) {
        for (std::int64_t pid = 0; pid < 3; ++pid) {
            if (e.find("attack_wave_released pid=" + std::to_string(pid) + " ") != std::string::npos) waves[pid] += 1;
        }
    }
    EXPECT_GT(waves[0], 0);
    EXPECT_EQ(waves[1], 0);
    EXPECT_GT(waves[2], 0);
    for (const UnitState& u : match->state.units) {
        if (u.owner_id == 1 && u.is_army() && u.hp > 0) {
            EXPECT_FALSE(u.attack_wave_released) << u.id;
        }
    }
}

// ---------------------------------------------------------------- trader

TEST(TraderTest, MovesWhenDueDrawingTwoValuesXFirst) {
    Field field(2, false);
    MatchState& s = field.state();
    TraderState trader;
    trader.x = 48000;
    trader.y = 34000;
    s.traders = {trader};
    s.rng = SimRng(1);

    s.tick = 449;
    WavesTestAccess::tick_traders(*field.match);
    EXPECT_EQ(s.traders[0], trader);
    EXPECT_EQ(s.rng.state, 1);

    // From state 1 the generator gives 270369 and 67634689: margin 6000 plus
    // 270369 mod 84001 and 67634689 mod 56001.
    s.tick = 450;
    WavesTestAccess::tick_traders(*field.match);
    EXPECT_EQ(Point(s.traders[0].x, s.traders[0].y), Point(24366, 47482));
    EXPECT_EQ(s.traders[0].reposition_count, 1);
    EXPECT_EQ(s.traders[0].next_reposition_tick, 900);
    EXPECT_EQ(s.rng.state, 67634689);
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events.back(), "t450 trader_repositioned id=1 x=24366 y=47482 count=1");

    s.tick = 899;
    WavesTestAccess::tick_traders(*field.match);
    EXPECT_EQ(s.traders[0].reposition_count, 1);
    s.tick = 900;
    SimRng expected = s.rng;
    const std::int64_t x = 6000 + expected.roll(84001);
    const std::int64_t y = 6000 + expected.roll(56001);
    WavesTestAccess::tick_traders(*field.match);
    EXPECT_EQ(Point(s.traders[0].x, s.traders[0].y), Point(x, y));
    EXPECT_EQ(s.traders[0].next_reposition_tick, 1350);
    EXPECT_EQ(s.rng.state, expected.state);
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(s.events.back(), "t900 trader_repositioned id=1 x=" + std::to_string(x) + " y=" + std::to_string(y) +
                                   " count=2");
}

TEST(TraderTest, DueTradersDrawInListOrderAndLateOnesMoveOnce) {
    Field field(2, true);
    MatchState& s = field.state();
    s.traders.assign(3, TraderState{});
    s.traders[0].id = 5;
    s.traders[0].next_reposition_tick = 100;  // long overdue: one move, no catching up
    s.traders[1].id = 6;
    s.traders[1].next_reposition_tick = 5001;  // not yet
    s.traders[2].id = 7;
    s.traders[2].next_reposition_tick = 5000;
    s.rng = SimRng(99);
    SimRng expected = s.rng;
    s.tick = 5000;
    WavesTestAccess::tick_traders(*field.match);
    const Point first{6000 + expected.roll(84001), 6000 + expected.roll(56001)};
    const Point third{6000 + expected.roll(84001), 6000 + expected.roll(56001)};
    EXPECT_EQ(Point(s.traders[0].x, s.traders[0].y), first);
    EXPECT_EQ(Point(s.traders[2].x, s.traders[2].y), third);
    EXPECT_EQ(s.traders[1], (TraderState{.id = 6, .next_reposition_tick = 5001}));
    EXPECT_EQ(s.traders[0].next_reposition_tick, 5450);
    EXPECT_EQ(s.traders[2].next_reposition_tick, 5450);
    EXPECT_EQ(s.rng.state, expected.state);
    EXPECT_EQ(field.events_containing("trader_repositioned").size(), 2u);
}

TEST(TraderTest, PositionsStayInsideTheMargin) {
    Field field(2, false);
    MatchState& s = field.state();
    s.traders.assign(1, TraderState{});
    s.rng = SimRng(2024);
    for (std::int64_t tick = 0; tick < 200; ++tick) {
        s.tick = tick;
        s.traders[0].next_reposition_tick = tick;
        WavesTestAccess::tick_traders(*field.match);
        EXPECT_GE(s.traders[0].x, 6000);
        EXPECT_LE(s.traders[0].x, 90000);
        EXPECT_GE(s.traders[0].y, 6000);
        EXPECT_LE(s.traders[0].y, 62000);
    }
}

TEST(TraderTest, RestoredTraderMovesInTick450OfTheMatch) {
    // A stored state from before the trader list gets one at the centre,
    // due 450 ticks after the restore; whole ticks then move it on schedule.
    std::shared_ptr<SimMatch> origin = SimMatch::create(MatchConfig::create(2, 3));
    Json dict = origin->state.to_dict();
    dict.erase("traders");
    std::optional<MatchState> restored = MatchState::from_dict(dict);
    ASSERT_TRUE(restored.has_value());
    std::shared_ptr<SimMatch> match = SimMatch::from_state(*restored);
    ASSERT_NE(match, nullptr);
    ASSERT_EQ(match->state.traders.size(), 1u);
    EXPECT_EQ(Point(match->state.traders[0].x, match->state.traders[0].y), Point(48000, 34000));
    for (int i = 0; i < 451 && !match->state.over; ++i) match->tick();
    ASSERT_FALSE(match->state.over);
    std::vector<std::string> moves;
    for (const std::string& e : match->state.events) {
        if (e.find("trader_repositioned") != std::string::npos) moves.push_back(e.substr(0, e.find(' ')));
    }
    EXPECT_EQ(moves, std::vector<std::string>{"t450"});
    EXPECT_EQ(match->state.traders[0].next_reposition_tick, 900);
}

}  // namespace
}  // namespace qv
