#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "sim/content/hero_catalog.hpp"
#include "sim/match.hpp"
#include "core/json_text.hpp"
#include "sim/match_config.hpp"
#include "sim/match_runner.hpp"
#include "sim/match_state.hpp"
#include "tests/sim/all_bots.hpp"
#include "tests/sim/empty_field.hpp"

namespace qv {

// Runs the towers phase and the unit index rebuild on their own.
struct TowersTestAccess {
    // Everything a tick does before the towers phase that towers read.
    static void prepare(SimMatch& m) {
        m._refresh_tick_unit_stat_cache();
        m._rebuild_unit_index();
        m._prepare_tick_unit_positions();
        m._clear_deferred_combat_actions();
    }
    static void towers(SimMatch& m) { m._tick_barricades(); }
    static void rebuild_index(SimMatch& m) { m._rebuild_unit_index(); }
    // The tick's steps from the stat refresh to the index rebuild.
    static void spawn_then_index(SimMatch& m) {
        m._refresh_tick_unit_stat_cache();
        m._tick_spawning();
        m._rebuild_unit_index();
    }
    static void apply_deferred(SimMatch& m) { m._apply_deferred_combat_actions(); }
    // Every ready tower of `m` searches on its own from now on.
    static void search_alone(SimMatch& m) { m._tower_zones.search_alone = true; }
    static const std::vector<SimMatch::DeferredCombatAction>& deferred(const SimMatch& m) {
        return m._combat.deferred_actions;
    }
};

namespace {

using Access = TowersTestAccess;
using Point = std::pair<std::int64_t, std::int64_t>;

constexpr std::int64_t TOWER_SLOT = 1;
using test::STURDY_HP;
using test::add_unit_at;

// Player 0 owns one tower (slot 1) and nothing else stands; no unit moves on
// its own (every player is in manual mode) and nothing spawns. Player 0 is on
// team 0; `teams` gives everyone's team.
std::shared_ptr<SimMatch> tower_field(bool legacy, std::vector<std::int32_t> teams = {0, 1}) {
    const auto players = static_cast<std::int64_t>(teams.size());
    MatchConfig config = MatchConfig::create(players, 7);
    if (legacy) {
        config.hero_assignments.assign(teams.size(), std::string(HeroCatalog::LEGACY_HERO_ID));
    }
    config.race_assignments.assign(teams.size(), "plain");
    config.team_assignments = std::move(teams);
    std::shared_ptr<SimMatch> m = test::quiet_field(config, 16);
    for (PlayerState& player : m->state.players) {
        player.army_control_mode = std::string(PlayerState::CONTROL_MODE_MANUAL);
    }
    m->state.barricades.push_back(m->_create_tower(0, TOWER_SLOT, 1000));
    EXPECT_EQ(m->_uses_legacy_roster_rng_contract(), legacy);

    // The cases below are laid out on this plot geometry: gates 6000 mu out
    // along the axes, the tower of slot 1 at (+4000, -3000) from the garage.
    const BaseState& garage = m->state.bases[0];
    EXPECT_EQ(m->_barricade_position(0, 1), Point(garage.x + 6000, garage.y));
    EXPECT_EQ(m->_barricade_position(0, 0), Point(garage.x, garage.y - 6000));
    EXPECT_EQ(m->_tower_position(0, TOWER_SLOT), Point(garage.x + 4000, garage.y - 3000));
    return m;
}

BarricadeState& tower_of(SimMatch& m) { return m.state.barricades.front(); }

Point garage_at(const SimMatch& m, std::int64_t dx, std::int64_t dy) {
    return {m.state.bases[0].x + dx, m.state.bases[0].y + dy};
}


std::int64_t target_id(const UnitState* unit) { return unit != nullptr ? unit->id : -1; }

// Prepares the tick, runs the towers phase and expects every tower to aim
// where its own full search, asked alone beforehand, said it would.
void expect_towers_aim_as_alone(SimMatch& m) {
    Access::prepare(m);
    std::vector<std::int64_t> expected;
    for (const BarricadeState& tower : m.state.barricades) {
        expected.push_back(tower.is_tower() ? target_id(m._nearest_enemy_unit_for_barricade(tower)) : -1);
    }
    Access::towers(m);
    for (std::size_t i = 0; i < m.state.barricades.size(); ++i) {
        EXPECT_EQ(m.state.barricades[i].tower_arrow_target_unit_id, expected[i]) << "structure " << i;
    }
}

// The event texts of the log that concern tower arrows.
std::vector<std::string> arrow_events(const SimMatch& m) {
    std::vector<std::string> out;
    for (const std::string& event : m.state.events) {
        if (event.find("tower_arrow_") != std::string::npos) {
            out.push_back(event);
        }
    }
    return out;
}

// An arrow about to land on `target` (the next towers phase lands it), with
// the tower cooling down so that it does not fire again in that phase.
void arrow_landing_next(BarricadeState& tower, std::int64_t target, std::int64_t damage) {
    tower.tower_arrow_target_unit_id = target;
    tower.tower_arrow_ticks_total = 5;
    tower.tower_arrow_ticks_remaining = 1;
    tower.tower_arrow_damage = damage;
    tower.attack_cooldown = 10;
}

// ---------------------------------------------------------------- defence zone

TEST(TowerDefenseZoneTest, GarageSquareAndGateCirclesBoundariesIncluded) {
    struct Case {
        const char* name;
        Point offset;  // from the garage
        bool inside;
    };
    const Case cases[] = {
        {"the garage itself", {0, 0}, true},
        {"corner of the square", {6000, -6000}, true},
        {"just past the corner, far from every gate", {6001, -6001}, false},
        {"exactly 3780 out from gate 1 along x", {9780, 0}, true},
        {"3781 out from gate 1", {9781, 0}, false},
        {"exactly 3780 from gate 1 on a slant (2268, 3024)", {8268, 3024}, true},
        {"just past that slant", {8268, 3025}, false},
        {"exactly 3780 beyond gate 0", {0, -9780}, true},
        {"far outside", {20000, 20000}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = tower_field(true);
        const auto [x, y] = garage_at(*m, c.offset.first, c.offset.second);
        // No barricade stands at any gate: the gate slots count all the same.
        EXPECT_EQ(m->_inside_tower_barricade_defense_zone(0, x, y), c.inside);
    }
}

// The gate points are kept from one towers phase to the next; a player moved
// to another base package between them takes that package's gates.
TEST(TowerDefenseZoneTest, GatesFollowTheBasePackageBetweenPhases) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        auto m = tower_field(legacy);
        BarricadeState& tower = tower_of(*m);
        const Point first_gate = m->_barricade_position(0, 1);
        // 3500 beyond gate 1, within the tower's reach.
        const Point at{first_gate.first + 3500, first_gate.second};
        add_unit_at(*m, 4, 1, at);
        Access::prepare(*m);
        Access::towers(*m);
        EXPECT_EQ(tower.tower_arrow_target_unit_id, 4);

        std::vector<std::int32_t>& slots = m->state.config.base_slot_assignments;
        ASSERT_EQ(slots.size(), 2u);
        const std::int32_t first_slot = slots[0];
        // Another package of the map, unused by player 1: its gates lie elsewhere.
        slots[0] = first_slot == 0 || slots[1] == 0 ? (first_slot == 1 || slots[1] == 1 ? 2 : 1) : 0;
        const Point moved_gate = m->_barricade_position(0, 1);
        ASSERT_NE(moved_gate, first_gate);
        const auto quiet = [&tower]() {
            tower.tower_arrow_target_unit_id = -1;
            tower.tower_arrow_ticks_remaining = 0;
            tower.attack_cooldown = 0;
        };
        quiet();
        Access::prepare(*m);
        Access::towers(*m);
        EXPECT_EQ(tower.tower_arrow_target_unit_id, -1);
        EXPECT_FALSE(m->_inside_tower_barricade_defense_zone(0, at.first, at.second));
        EXPECT_TRUE(m->_inside_tower_barricade_defense_zone(0, moved_gate.first + 3500, moved_gate.second));
        // And back: the first gates serve again.
        slots[0] = first_slot;
        quiet();
        Access::prepare(*m);
        Access::towers(*m);
        EXPECT_EQ(tower.tower_arrow_target_unit_id, 4);
    }
}

TEST(TowerDefenseZoneTest, NoZoneWithoutAStandingGarage) {
    auto m = tower_field(true);
    const auto [x, y] = garage_at(*m, 0, 0);
    EXPECT_FALSE(m->_inside_tower_barricade_defense_zone(7, x, y));  // no such garage
    EXPECT_FALSE(m->_inside_tower_barricade_defense_zone(-1, x, y));
    m->state.bases[0].destroyed = true;
    EXPECT_FALSE(m->_inside_tower_barricade_defense_zone(0, x, y));
}

// ---------------------------------------------------------------- target choice

TEST(TowerTargetTest, NearestLiveHostileInRangeAndZone) {
    // Player 1 is player 0's ally, player 2 its enemy. Offsets are from the
    // tower at (+4000, -3000) from the garage.
    struct Placed {
        std::int64_t id;
        std::int64_t owner;
        Point offset;
        std::int64_t hp;
        char kind = 'u';  // 'u' army unit, 's' super, 'h' hero
    };
    struct Case {
        const char* name;
        std::vector<Placed> units;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"the nearer of two hostiles", {{1, 2, {0, 3000}, 50}, {2, 2, {0, 2000}, 50}}, 2},
        {"own and allied units are passed over", {{1, 0, {0, 500}, 50}, {2, 1, {0, 900}, 50}, {3, 2, {0, 2000}, 50}}, 3},
        {"a dead hostile is passed over", {{1, 2, {0, 500}, 0}, {2, 2, {0, 2000}, 50}}, 2},
        {"7000 away, outside the square and every gate circle", {{1, 2, {7000, 0}, 50}}, -1},
        {"in range and exactly 3780 from gate 1", {{1, 2, {5780, 3000}, 50}}, 1},
        {"in range and 3781 from gate 1", {{1, 2, {5781, 3000}, 50}}, -1},
        {"exactly 8000 from the tower, inside the square", {{1, 2, {0, 8000}, 50}}, 1},
        {"one step past 8000 (8000^2 + 1), inside the square", {{1, 2, {1, 8000}, 50}}, -1},
        {"a super is a target like any unit", {{1, 2, {0, 3000}, 50, 's'}}, 1},
        {"so is a hero, when nearer", {{1, 2, {0, 3000}, 50, 's'}, {2, 2, {0, 2500}, 50, 'h'}}, 2},
        {"nobody there", {}, -1},
    };
    for (bool legacy : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            auto m = tower_field(legacy, {0, 0, 1});
            const BarricadeState& tower = tower_of(*m);
            for (const Placed& p : c.units) {
                UnitState& u = add_unit_at(*m, p.id, p.owner, {tower.x + p.offset.first, tower.y + p.offset.second}, p.hp);
                u.is_super = p.kind == 's';
                u.is_hero = p.kind == 'h';
            }
            Access::prepare(*m);
            EXPECT_EQ(target_id(m->_nearest_enemy_unit_for_barricade(tower)), c.expected);
        }
    }
}

TEST(TowerTargetTest, NoTargetOnceTheGarageIsDestroyed) {
    auto m = tower_field(true);
    const BarricadeState& tower = tower_of(*m);
    add_unit_at(*m, 1, 1, {tower.x, tower.y + 1000});
    m->state.bases[0].destroyed = true;
    Access::prepare(*m);
    EXPECT_EQ(m->_nearest_enemy_unit_for_barricade(tower), nullptr);
}

TEST(TowerTargetTest, EqualDistancesGoToTheSmallerTieKeyThenTheEarlierCandidate) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        // Equally far on either side of the tower; the higher id comes first
        // in the list and in the near-point query.
        {
            auto m = tower_field(legacy);
            const BarricadeState& tower = tower_of(*m);
            UnitState& a = add_unit_at(*m, 8, 1, {tower.x - 1000, tower.y + 2000});
            a.spawn_tick = 3;
            UnitState& b = add_unit_at(*m, 5, 1, {tower.x + 1000, tower.y + 2000});
            b.spawn_tick = 40;
            Access::prepare(*m);
            const std::int64_t key_a = m->_unit_target_tie_key(&m->state.units[0]);
            const std::int64_t key_b = m->_unit_target_tie_key(&m->state.units[1]);
            ASSERT_NE(key_a, key_b);
            if (legacy) {
                EXPECT_EQ(key_b, 5);  // the unit id
            }
            EXPECT_EQ(target_id(m->_nearest_enemy_unit_for_barricade(tower)), key_a < key_b ? 8 : 5);
        }
        // Identical units but for their ids: in the fair contract their keys
        // are equal and the first candidate keeps the target.
        {
            auto m = tower_field(legacy);
            const BarricadeState& tower = tower_of(*m);
            add_unit_at(*m, 8, 1, {tower.x - 1000, tower.y + 2000});
            add_unit_at(*m, 5, 1, {tower.x + 1000, tower.y + 2000});
            Access::prepare(*m);
            EXPECT_EQ(target_id(m->_nearest_enemy_unit_for_barricade(tower)), legacy ? 5 : 8);
        }
    }
}

TEST(TowerTargetTest, FairContractAimsAtTickPositions) {
    auto m = tower_field(false);
    const BarricadeState& tower = tower_of(*m);
    add_unit_at(*m, 1, 1, {tower.x, tower.y + 3000});
    add_unit_at(*m, 2, 1, {tower.x, tower.y + 2000});
    Access::prepare(*m);
    // A move after the preparation changes nothing until the next tick.
    m->state.units[0].y = tower.y + 100;
    EXPECT_EQ(target_id(m->_nearest_enemy_unit_for_barricade(tower)), 2);
}

// The towers phase passes over a tower with no hostile unit in reach before
// searching; it must fire at exactly what the full search picks.
TEST(TowerTargetTest, ThePhaseFiresAtWhatTheFullSearchPicks) {
    struct Placed {
        std::int64_t id;
        std::int64_t owner;
        Point offset;  // from the tower
        std::int64_t hp = 50;
    };
    struct Case {
        const char* name;
        std::vector<Placed> units;
    };
    // Player 1 is player 0's ally, player 2 its enemy.
    const Case cases[] = {
        {"nobody there", {}},
        {"an ally beside the tower, the enemy far away", {{1, 1, {0, 500}}, {2, 2, {30000, 30000}}}},
        {"the enemy exactly at the edge of reach", {{1, 2, {0, 8000}}}},
        {"the enemy one step beyond the edge", {{1, 2, {0, 8001}}}},
        {"the enemy at the corner of the reach square, beyond its circle", {{1, 2, {-8000, 8000}}}},
        {"enemies spread around the tower", {{1, 2, {-20000, 0}}, {2, 2, {2000, 2500}}, {3, 2, {20000, 0}}}},
        {"a dead enemy beside the tower", {{1, 2, {0, 500}, 0}}},
        {"a unit of an owner outside the player table", {{1, 9, {0, 500}}}},
    };
    for (bool legacy : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            auto m = tower_field(legacy, {0, 0, 1});
            BarricadeState& tower = tower_of(*m);
            for (const Placed& p : c.units) {
                add_unit_at(*m, p.id, p.owner, {tower.x + p.offset.first, tower.y + p.offset.second}, p.hp);
            }
            Access::prepare(*m);
            const std::int64_t expected = target_id(m->_nearest_enemy_unit_for_barricade(tower));
            Access::towers(*m);
            EXPECT_EQ(tower.tower_arrow_target_unit_id, expected);
            EXPECT_EQ(tower.tower_arrow_ticks_remaining > 0, expected >= 0);
        }
    }
}

// Every tower of a player (and an ally's, and a tower moved off to stand
// alone) searched in the one phase: each fires at what its own full search
// picks, whatever the others around it see.
TEST(TowerTargetTest, TowersSearchedTogetherFireAtWhatEachOwnSearchPicks) {
    struct Placed {
        std::int64_t owner;
        Point offset;  // from player 0's garage
    };
    struct Case {
        const char* name;
        std::vector<Placed> units;
    };
    // Players 0 and 1 are allies, player 2 their enemy.
    const Case cases[] = {
        {"nobody there", {}},
        {"one enemy at a gate, in reach of two towers", {{2, {6000, 0}}}},
        {"enemies at every gate, allies among them",
         {{2, {6000, 0}}, {1, {6100, 0}}, {2, {0, -6000}}, {2, {-6000, 0}}, {2, {0, 6000}}, {1, {0, 6100}}}},
        {"equal distances from two towers", {{2, {0, -3000}}, {2, {0, 3000}}}},
        {"an enemy beyond every reach", {{2, {40000, 40000}}}},
        {"an enemy at the lone tower only", {{2, {30000, 1000}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = tower_field(false, {0, 0, 1});
        for (const std::int64_t slot : {0, 2, 3}) {
            m->state.barricades.push_back(m->_create_tower(0, slot, 1000));
        }
        for (const std::int64_t slot : {0, 1}) {
            m->state.barricades.push_back(m->_create_tower(1, slot, 1000));
        }
        // Player 0's last tower moved off: its run is walked apart from the others.
        m->state.barricades.push_back(m->_create_tower(0, 1, 1000));
        std::tie(m->state.barricades.back().x, m->state.barricades.back().y) = garage_at(*m, 30000, 0);
        std::int64_t id = 1;
        for (const Placed& p : c.units) {
            add_unit_at(*m, id++, p.owner, garage_at(*m, p.offset.first, p.offset.second));
        }
        expect_towers_aim_as_alone(*m);
    }
}

// The phase keeps how the tower list falls into runs searched together from
// one phase to the next; an edit between phases (only a stored or edited
// state makes one) is searched as it stands, as a fresh engine would.
TEST(TowerTargetTest, ARunSearchedTogetherFollowsEditsBetweenPhases) {
    struct Case {
        const char* name;
        std::function<void(SimMatch&)> edit;
    };
    // Player 0's two towers stand south of its garage (structures 0 and 1),
    // the ally's two at its own garage; the enemy at the south gate is out of
    // every reach, the one at the east gate in reach of structure 0.
    // Players 0 and 1 are allies, player 2 their enemy, until an edit says otherwise.
    const Case cases[] = {
        {"nothing changed", [](SimMatch&) {}},
        {"a tower moved up to the south gate",
         [](SimMatch& m) { std::tie(m.state.barricades[1].x, m.state.barricades[1].y) = garage_at(m, 0, 2000); }},
        {"a tower moved by one map unit", [](SimMatch& m) { m.state.barricades[0].x += 1; }},
        {"the team table turned round", [](SimMatch& m) { m.state.config.team_assignments = {1, 1, 0}; }},
        {"the ally turned enemy", [](SimMatch& m) { m.state.config.team_assignments = {0, 1, 1}; }},
        {"a tower handed to the ally", [](SimMatch& m) { m.state.barricades[0].player_id = 1; }},
        {"the first tower gone from the list",
         [](SimMatch& m) { m.state.barricades.erase(m.state.barricades.begin()); }},
        {"a tower added by the south gate",
         [](SimMatch& m) {
             m.state.barricades.push_back(m._create_tower(0, 2, 1000));
             std::tie(m.state.barricades.back().x, m.state.barricades.back().y) = garage_at(m, 0, 3000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = tower_field(false, {0, 0, 1});
        m->state.barricades.push_back(m->_create_tower(0, 0, 1000));
        for (const std::int64_t slot : {0, 1}) {
            m->state.barricades.push_back(m->_create_tower(1, slot, 1000));
        }
        std::int64_t id = 1;
        for (const auto& [owner, offset] : std::vector<std::pair<std::int64_t, Point>>{
                 {2, {6000, 0}}, {2, {0, 6000}}, {1, {-6000, 0}}, {0, {0, -6000}}}) {
            add_unit_at(*m, id++, owner, garage_at(*m, offset.first, offset.second), STURDY_HP);
        }
        const auto ready_all = [&]() {
            for (BarricadeState& tower : m->state.barricades) {
                tower.tower_arrow_target_unit_id = -1;
                tower.tower_arrow_ticks_remaining = 0;
                tower.tower_arrow_ticks_total = 0;
                tower.attack_cooldown = 0;
            }
        };
        ready_all();
        Access::prepare(*m);
        Access::towers(*m);  // the runs are worked out here
        EXPECT_EQ(tower_of(*m).tower_arrow_target_unit_id, 1);
        c.edit(*m);
        ready_all();
        m->state.tick += 1;
        expect_towers_aim_as_alone(*m);
    }
}

// A tower keeps the grid cells of its reach from phase to phase; one moved
// between them (only a stored or edited state moves one) searches from where
// it stands.
TEST(TowerTargetTest, AMovedTowerSearchesFromWhereItStands) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        auto m = tower_field(legacy);
        BarricadeState& tower = tower_of(*m);
        // In the garage square, 12041 from the tower of slot 1.
        add_unit_at(*m, 4, 1, garage_at(*m, -5000, 5000));
        const auto phase = [&]() {
            tower.tower_arrow_target_unit_id = -1;
            tower.tower_arrow_ticks_remaining = 0;
            tower.attack_cooldown = 0;
            Access::prepare(*m);
            Access::towers(*m);
            return tower.tower_arrow_target_unit_id;
        };
        EXPECT_EQ(phase(), -1);
        const Point home{tower.x, tower.y};
        std::tie(tower.x, tower.y) = garage_at(*m, -2000, 2000);
        EXPECT_EQ(phase(), 4);
        std::tie(tower.x, tower.y) = home;
        EXPECT_EQ(phase(), -1);
    }
}

TEST(TowerTargetTest, AnEnemyComingIntoReachIsSeenByTheNextPhase) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        auto m = tower_field(legacy);
        BarricadeState& tower = tower_of(*m);
        add_unit_at(*m, 4, 1, {tower.x, tower.y + 20000});
        Access::prepare(*m);
        Access::towers(*m);
        EXPECT_EQ(tower.tower_arrow_target_unit_id, -1);
        m->state.units[0].y = tower.y + 2000;
        Access::prepare(*m);
        Access::towers(*m);
        EXPECT_EQ(tower.tower_arrow_target_unit_id, 4);
    }
}

// ---------------------------------------------------------------- whole matches

// Bot matches played through with the ready towers searched together, and
// again with every ready tower searching on its own: the same towers fire at
// the same units at the same ticks, and the states hash alike. An engine
// restored from its stored state every few ticks (its searches starting cold
// each time) plays the same match too.
TEST(TowerSearchTest, JoinedSearchesPlayWholeMatchesAsTowersSearchingAlone) {
    struct Case {
        std::int64_t players;
        std::int64_t seed;
        std::int64_t ticks;
        std::int64_t restore_every;  // 0: no restored engine
    };
    const Case cases[] = {
        {2, 7, 7000, 7}, {2, 10, 7000, 0}, {4, 7, 6000, 0}, {12, 7, 1800, 0}, {12, 9, 1800, 5},
    };
    const auto restored = [](const MatchRunner& runner) {
        std::optional<Json> stored = JsonText::parse(JsonText::plain(runner.match().state.to_dict()));
        std::optional<MatchState> state = stored.has_value() ? MatchState::from_dict(*stored) : std::nullopt;
        std::shared_ptr<SimMatch> engine = state.has_value() ? SimMatch::from_state(std::move(*state)) : nullptr;
        return engine != nullptr ? std::optional<MatchRunner>(MatchRunner(engine, runner.bots())) : std::nullopt;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.players) + " players, seed " + std::to_string(c.seed));
        const MatchConfig config =
            test::all_bots(MatchConfig::create(c.players, c.seed, MatchConfig::DIFFICULTY_HARD), c.ticks);
        MatchRunner joined = MatchRunner::create(config);
        MatchRunner alone = MatchRunner::create(config);
        Access::search_alone(alone.match());
        std::optional<MatchRunner> cold;
        if (c.restore_every > 0) {
            cold = MatchRunner::create(config);
        }
        std::size_t arrows = 0;
        std::size_t logged = 0;
        while (joined.step()) {
            ASSERT_TRUE(alone.step());
            const MatchState& a = joined.match().state;
            const MatchState& b = alone.match().state;
            ASSERT_EQ(a.barricades, b.barricades) << "tick " << a.tick;
            ASSERT_EQ(a.events, b.events) << "tick " << a.tick;
            for (; logged < a.events.size(); ++logged) {
                arrows += a.events[logged].find("tower_arrow_fired") != std::string::npos ? 1 : 0;
            }
            if (cold.has_value()) {
                if (a.tick % c.restore_every == 0) {
                    cold = restored(*cold);
                    ASSERT_TRUE(cold.has_value());
                }
                ASSERT_TRUE(cold->step());
                ASSERT_EQ(a.barricades, cold->match().state.barricades) << "tick " << a.tick;
            }
            if (a.tick % 100 == 0 || joined.is_over()) {
                ASSERT_EQ(a.state_hash(), b.state_hash()) << "tick " << a.tick;
                if (cold.has_value()) {
                    ASSERT_EQ(a.state_hash(), cold->match().state.state_hash()) << "tick " << a.tick;
                }
            }
        }
        // The towers did have targets to choose.
        EXPECT_GT(arrows, 100U);
    }
}

// ---------------------------------------------------------------- damage by tier

TEST(TowerDamageTest, EightPlusFourPerTowerGuardTierClampedToTheCatalog) {
    struct Case {
        std::int64_t stored_tier;
        std::int64_t tier;
        std::int64_t damage;
    };
    const Case cases[] = {{0, 0, 8}, {1, 1, 12}, {3, 3, 20}, {5, 5, 28}, {9, 5, 28}, {-2, 0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE("stored tier " + std::to_string(c.stored_tier));
        auto m = tower_field(true);
        m->state.players[0].upgrades.set("tower_guard", c.stored_tier);
        EXPECT_EQ(SimMatch::_tower_guard_tier(m->state.players[0]), c.tier);
        EXPECT_EQ(SimMatch::_tower_arrow_damage_for_tier(c.tier), c.damage);

        const BarricadeState& tower = tower_of(*m);
        add_unit_at(*m, 1, 1, {tower.x, tower.y + 2000});
        Access::prepare(*m);
        Access::towers(*m);
        EXPECT_EQ(tower.tower_arrow_damage, c.damage);
        ASSERT_EQ(arrow_events(*m).size(), 1u);
        EXPECT_EQ(arrow_events(*m)[0], "t0 tower_arrow_fired tower=" + std::to_string(tower.id) +
                                           " owner=0 target=1 tier=" + std::to_string(c.tier) +
                                           " damage=" + std::to_string(c.damage));
    }
}

// ---------------------------------------------------------------- arrows

TEST(TowerArrowTest, FiresAtOneHundredHitsAtOneHundredFiveFiresAgainAtOneHundredFifteen) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        auto m = tower_field(legacy);
        m->state.tick = 100;
        const BarricadeState& tower = tower_of(*m);
        add_unit_at(*m, 30, 1, {tower.x, tower.y + 2000}, 1000);

        // After the tick numbered t: ticks left in flight and cooldown.
        struct After {
            std::int64_t tick;
            std::int64_t remaining;
            std::int64_t cooldown;
            std::int64_t hp;
        };
        const After timeline[] = {
            {100, 5, 15, 1000}, {101, 4, 14, 1000}, {104, 1, 11, 1000}, {105, 0, 10, 992},
            {114, 0, 1, 992},   {115, 5, 15, 992},  {120, 0, 10, 984},
        };
        for (const After& step : timeline) {
            while (m->state.tick <= step.tick) {
                m->tick();
            }
            SCOPED_TRACE("after tick " + std::to_string(step.tick));
            EXPECT_EQ(tower.tower_arrow_ticks_remaining, step.remaining);
            EXPECT_EQ(tower.tower_arrow_ticks_total, step.remaining > 0 ? 5 : 0);
            EXPECT_EQ(tower.tower_arrow_target_unit_id, step.remaining > 0 ? 30 : -1);
            EXPECT_EQ(tower.attack_cooldown, step.cooldown);
            EXPECT_EQ(m->state.units.at(0).hp, step.hp);
        }
        // The whole exchange, pinned: these texts and ticks are what replays
        // and the match log show, so a change here must be deliberate.
        const std::string t = std::to_string(tower.id);
        const std::vector<std::string> expected = {
            "t100 tower_arrow_fired tower=" + t + " owner=0 target=30 tier=0 damage=8",
            "t105 tower_arrow_hit tower=" + t + " owner=0 target=30 damage=8",
            "t115 tower_arrow_fired tower=" + t + " owner=0 target=30 tier=0 damage=8",
            "t120 tower_arrow_hit tower=" + t + " owner=0 target=30 damage=8",
        };
        EXPECT_EQ(arrow_events(*m), expected);
        EXPECT_EQ(m->state.units.at(0).last_hit_by_pid, 0);
    }
}

TEST(TowerArrowTest, LandingHitsAtOnceInLegacyAndQueuesInFairWithAtLeastOneDamage) {
    struct Case {
        std::int64_t carried;
        std::int64_t dealt;
    };
    const Case cases[] = {{8, 8}, {28, 28}, {0, 1}, {-5, 1}};
    for (bool legacy : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(legacy ? "legacy" : "fair") + " carried " + std::to_string(c.carried));
            auto m = tower_field(legacy);
            BarricadeState& tower = tower_of(*m);
            // The target has walked out of the zone: an arrow in flight still lands.
            add_unit_at(*m, 30, 1, {tower.x + 30000, tower.y}, 500);
            arrow_landing_next(tower, 30, c.carried);
            Access::prepare(*m);
            Access::towers(*m);

            EXPECT_EQ(tower.tower_arrow_target_unit_id, -1);
            EXPECT_EQ(tower.tower_arrow_ticks_total, 0);
            EXPECT_EQ(tower.tower_arrow_ticks_remaining, 0);
            EXPECT_EQ(tower.tower_arrow_damage, 0);
            if (legacy) {
                EXPECT_TRUE(Access::deferred(*m).empty());
            } else {
                EXPECT_EQ(m->state.units[0].hp, 500);  // nothing lands before the unit phase
                ASSERT_EQ(Access::deferred(*m).size(), 1u);
                const SimMatch::DeferredCombatAction& queued = Access::deferred(*m)[0];
                EXPECT_EQ(queued.kind, SimMatch::DeferredCombatAction::Kind::TOWER);
                EXPECT_EQ(queued.source_id, tower.id);
                EXPECT_EQ(queued.target_id, 30);
                EXPECT_EQ(queued.damage, c.dealt);
                Access::apply_deferred(*m);
            }
            EXPECT_EQ(m->state.units[0].hp, 500 - c.dealt);
            EXPECT_EQ(arrow_events(*m), std::vector<std::string>{"t0 tower_arrow_hit tower=" + std::to_string(tower.id) +
                                                                 " owner=0 target=30 damage=" + std::to_string(c.dealt)});
        }
    }
}

TEST(TowerArrowTest, ArrowAtAGoneDeadOrFriendlyTargetIsAMiss) {
    struct Case {
        const char* name;
        void (*change)(SimMatch&);
        std::int64_t hp_after;  // of the target, while it is listed
    };
    const Case cases[] = {
        {"died before landing", [](SimMatch& m) { m.state.units[0].hp = 0; }, 0},
        {"removed from the list", [](SimMatch& m) { m.state.units.clear(); }, 0},
        {"its owner joined the tower's team", [](SimMatch& m) { m.state.config.team_assignments = {0, 0}; }, 500},
    };
    for (bool legacy : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            auto m = tower_field(legacy);
            BarricadeState& tower = tower_of(*m);
            add_unit_at(*m, 30, 1, {tower.x, tower.y + 2000}, 500);
            arrow_landing_next(tower, 30, 8);
            c.change(*m);
            Access::prepare(*m);
            Access::towers(*m);
            EXPECT_TRUE(Access::deferred(*m).empty());
            EXPECT_EQ(arrow_events(*m), std::vector<std::string>{"t0 tower_arrow_missed tower=" +
                                                                 std::to_string(tower.id) + " owner=0 target=30"});
            EXPECT_EQ(tower.tower_arrow_target_unit_id, -1);
            EXPECT_EQ(tower.tower_arrow_ticks_total, 0);
            EXPECT_EQ(tower.tower_arrow_damage, 0);
            if (!m->state.units.empty()) {
                EXPECT_EQ(m->state.units[0].hp, c.hp_after);
            }
        }
    }
}

TEST(TowerArrowTest, ALandedArrowLetsAReadyTowerFireInTheSamePhase) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        auto m = tower_field(legacy);
        BarricadeState& tower = tower_of(*m);
        add_unit_at(*m, 30, 1, {tower.x, tower.y + 2000}, 500);
        arrow_landing_next(tower, 30, 8);
        tower.attack_cooldown = 0;
        Access::prepare(*m);
        Access::towers(*m);
        EXPECT_EQ(tower.tower_arrow_ticks_remaining, 5);
        EXPECT_EQ(tower.tower_arrow_target_unit_id, 30);
        EXPECT_EQ(tower.attack_cooldown, 15);
        const std::vector<std::string> events = arrow_events(*m);
        ASSERT_EQ(events.size(), legacy ? 2u : 1u);  // the fair hit is logged when it is applied
        EXPECT_NE(events.back().find("tower_arrow_fired"), std::string::npos);
        if (legacy) {
            EXPECT_NE(events.front().find("tower_arrow_hit"), std::string::npos);
        }
    }
}

TEST(TowerArrowTest, FallenTowersDeadOwnersAndBarricadesDoNothing) {
    struct Case {
        const char* name;
        void (*change)(SimMatch&);
    };
    const Case cases[] = {
        {"tower at 0 hp", [](SimMatch& m) { m.state.barricades[0].hp = 0; }},
        {"owner no longer alive", [](SimMatch& m) { m.state.players[0].alive = false; }},
        {"owner without a player record", [](SimMatch& m) { m.state.barricades[0].player_id = 9; }},
        {"a barricade, not a tower",
         [](SimMatch& m) { m.state.barricades[0].structure_kind = std::string(BarricadeState::STRUCTURE_KIND_BARRICADE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = tower_field(true);
        BarricadeState& tower = tower_of(*m);
        add_unit_at(*m, 30, 1, {tower.x, tower.y + 2000}, 500);
        tower.tower_arrow_target_unit_id = 30;
        tower.tower_arrow_ticks_total = 5;
        tower.tower_arrow_ticks_remaining = 1;
        tower.tower_arrow_damage = 8;
        tower.attack_cooldown = 1;
        c.change(*m);
        const BarricadeState before = tower;
        Access::prepare(*m);
        Access::towers(*m);
        EXPECT_EQ(tower, before);  // the arrow is not advanced, the cooldown does not run
        EXPECT_EQ(m->state.units[0].hp, 500);
        EXPECT_TRUE(m->state.events.empty());
    }
}

TEST(TowerArrowTest, FairHitLandsAfterTheUnitPhaseSoTheVictimStillStrikes) {
    // A unit of player 1 that the landing arrow kills has an attack order on
    // a unit of player 0 standing in reach.
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        auto m = tower_field(legacy);
        BarricadeState& tower = tower_of(*m);
        UnitState& victim = add_unit_at(*m, 40, 0, {tower.x, tower.y + 2000});
        UnitState& attacker = add_unit_at(*m, 41, 1, {tower.x, tower.y + 2500}, 8);
        attacker.has_move_order = true;
        attacker.order_kind = std::string(UnitState::ORDER_KIND_ATTACK);
        attacker.order_target_kind = std::string(SimCommand::TARGET_KIND_UNIT);
        attacker.order_target_id = victim.id;
        arrow_landing_next(tower, 41, 8);
        m->tick();

        ASSERT_EQ(m->state.units.size(), 1u);  // the attacker died of the arrow either way
        EXPECT_EQ(m->state.units[0].id, 40);
        if (legacy) {
            EXPECT_EQ(m->state.units[0].hp, STURDY_HP);
        } else {
            EXPECT_LT(m->state.units[0].hp, STURDY_HP);
            EXPECT_EQ(m->state.units[0].last_hit_by_unit_id, 41);
        }
    }
}

TEST(TowerArrowTest, ArrowInFlightSurvivesStoringAndRestoring) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        auto m = tower_field(legacy);
        BarricadeState& tower = tower_of(*m);
        // Within the maxima, which a restore enforces.
        tower.hp = 200;
        add_unit_at(*m, 30, 1, {tower.x, tower.y + 2000}, 40);
        for (int i = 0; i < 3; ++i) {
            m->tick();
        }
        ASSERT_EQ(tower.tower_arrow_ticks_remaining, 3);
        std::optional<MatchState> stored = MatchState::from_dict(m->state.to_dict());
        ASSERT_TRUE(stored.has_value());
        std::shared_ptr<SimMatch> restored = SimMatch::from_state(*stored);
        ASSERT_NE(restored, nullptr);
        for (int i = 0; i < 30; ++i) {
            m->tick();
            restored->tick();
            ASSERT_EQ(restored->state.state_hash(), m->state.state_hash()) << "tick " << m->state.tick;
        }
        EXPECT_EQ(arrow_events(*m).size(), 5u);  // ticks 0 to 32: fired at 0, 15, 30; landed at 5, 20
    }
}

// ---------------------------------------------------------------- unit index

TEST(UnitIndexTest, AnswersEveryListedIdIncludingDeadUnitsAndFarApartIds) {
    const std::vector<std::vector<std::int64_t>> id_sets = {
        {1, 2, 3},
        {9, 4, 7, 1},                                   // out of order
        {5, 70000, 70001, 2},                           // more than the dense window apart
        {std::int64_t{1} << 40, 3, (std::int64_t{1} << 40) + 2},  // one id very far from the rest
        {},
    };
    for (const std::vector<std::int64_t>& ids : id_sets) {
        SCOPED_TRACE(::testing::PrintToString(ids));
        auto m = tower_field(true);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            add_unit_at(*m, ids[i], 1, {1000, 1000}, i == 0 ? 0 : 50);  // the first one is dead
        }
        Access::rebuild_index(*m);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(m->_unit_state_index_by_id(ids[i]), static_cast<std::int64_t>(i));
            EXPECT_EQ(m->_units_by_id(ids[i]), &m->state.units[i]);
        }
        for (const std::int64_t absent : {std::int64_t{0}, std::int64_t{6}, std::int64_t{69999}, std::int64_t{-4}}) {
            EXPECT_EQ(m->_units_by_id(absent), nullptr) << absent;
            EXPECT_EQ(m->_unit_state_index_by_id(absent), -1) << absent;
        }
    }
}

TEST(UnitIndexTest, ChangesSinceTheRebuildFallBackToTheScanUntilTheNextRebuild) {
    auto m = tower_field(true);
    for (std::int64_t id = 1; id <= 4; ++id) {
        add_unit_at(*m, id, 1, {1000, 1000});
    }
    Access::rebuild_index(*m);

    // Added since: the index does not know it, the lookup by id still finds it.
    add_unit_at(*m, 9, 1, {1000, 1000});
    EXPECT_EQ(m->_units_by_id(9), nullptr);
    EXPECT_EQ(m->_find_unit_by_id(9), &m->state.units[4]);

    // Removed since: no stale answer points at another unit.
    m->state.units.erase(m->state.units.begin() + 1);  // id 2
    EXPECT_EQ(m->_units_by_id(2), nullptr);
    EXPECT_EQ(m->_find_unit_by_id(2), nullptr);
    for (std::int64_t id : {3, 4, 9}) {
        const UnitState* found = m->_find_unit_by_id(id);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(found->id, id);
        const UnitState* indexed = m->_units_by_id(id);
        EXPECT_TRUE(indexed == nullptr || indexed == found) << id;
    }

    // A rebuild over a different list forgets the old entries.
    m->state.units.clear();
    add_unit_at(*m, 500, 1, {1000, 1000});
    Access::rebuild_index(*m);
    EXPECT_EQ(m->_units_by_id(3), nullptr);
    EXPECT_EQ(m->_units_by_id(500), &m->state.units[0]);
    EXPECT_EQ(m->_unit_state_index_by_id(500), 0);
}

// A rebuild over the ids of the last one keeps the index; any other list of
// ids, even the same ids in another order or one id swapped, is indexed anew.
TEST(UnitIndexTest, ARebuildAnswersForTheListItSeesNotTheOneBefore) {
    const std::vector<std::int64_t> first = {4, 8, 15, 16};
    const std::vector<std::vector<std::int64_t>> next_lists = {
        {4, 8, 15, 16},      // the same ids
        {16, 15, 8, 4},      // reversed
        {4, 8, 15, 23},      // the last one swapped
        {4, 8, 15},          // one fewer
        {4, 8, 15, 16, 42},  // one more
    };
    for (const std::vector<std::int64_t>& ids : next_lists) {
        SCOPED_TRACE(::testing::PrintToString(ids));
        auto m = tower_field(false);
        for (const std::int64_t id : first) {
            add_unit_at(*m, id, 1, {1000, 1000});
        }
        Access::rebuild_index(*m);
        m->state.units.clear();
        for (const std::int64_t id : ids) {
            add_unit_at(*m, id, 1, {1000, 1000});
        }
        Access::rebuild_index(*m);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(m->_unit_state_index_by_id(ids[i]), static_cast<std::int64_t>(i));
            EXPECT_EQ(m->_units_by_id(ids[i]), &m->state.units[i]);
        }
        for (const std::int64_t id : first) {
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
                EXPECT_EQ(m->_units_by_id(id), nullptr) << id;
            }
        }
    }
}

TEST(UnitIndexTest, HoldsTheSpawnsOfItsTickAndNothingRemovedAtTheEndOfTheLast) {
    auto m = tower_field(false);
    add_unit_at(*m, 1, 1, {1000, 1000}, 0);  // dead: removed at the end of the tick
    add_unit_at(*m, 2, 1, {1000, 1000});
    m->tick();
    EXPECT_EQ(m->_units_by_id(1), nullptr);
    EXPECT_EQ(m->_unit_state_index_by_id(1), -1);
    EXPECT_EQ(m->_find_unit_by_id(1), nullptr);
    ASSERT_NE(m->_find_unit_by_id(2), nullptr);

    // The spawn cycle runs before the rebuild of the same tick.
    m->state.players[0].army_control_mode = std::string(PlayerState::CONTROL_MODE_FULL_AUTO);
    m->state.bases[0].spawn_cooldown = 1;
    std::int64_t spawned = -1;
    for (int i = 0; i < 5 && spawned < 0; ++i) {
        Access::spawn_then_index(*m);
        for (const UnitState& u : m->state.units) {
            if (u.id >= 20000) {
                spawned = u.id;
            }
        }
    }
    ASSERT_GE(spawned, 20000);
    ASSERT_NE(m->_units_by_id(spawned), nullptr);
    EXPECT_EQ(m->_units_by_id(spawned)->id, spawned);
    ASSERT_NE(m->_units_by_id(2), nullptr);
    EXPECT_EQ(m->_units_by_id(2)->id, 2);
}

}  // namespace
}  // namespace qv
