#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/content/hero_catalog.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/native_spatial_index.hpp"
#include "sim/variation_keys.hpp"
#include "tests/sim/silent_spatial_index.hpp"

namespace qv {

// Drives the preparation phases and the private targeting operations.
class TargetingTestAccess {
public:
    static void prepare(SimMatch& match) {
        match._refresh_tick_unit_stat_cache();
        match._rebuild_unit_index();
        match._prepare_tick_unit_positions();
    }
    static UnitState* current_or_new_target(SimMatch& match, UnitState& unit) {
        return match._current_or_new_target(unit, Balance::UNIT_AGGRO_RANGE_MU * Balance::UNIT_AGGRO_RANGE_MU);
    }
    static bool rescan_due(std::int64_t tick, std::int64_t key, bool valid, bool had_reference) {
        return SimMatch::_target_rescan_due(tick, key, valid, had_reference);
    }
    static bool empty_cadence(std::int64_t players, bool legacy) {
        return SimMatch::_uses_empty_target_rescan_cadence(players, legacy);
    }
    static SimMatch::StructureRef nearest_enemy_structure(SimMatch& match, const UnitState& unit) {
        return match._nearest_enemy_structure(unit);
    }
    static SimMatch::StructureRef wave_objective(SimMatch& match, UnitState& unit) {
        return match._wave_objective_structure(unit);
    }
    static const BarricadeState* live_gate(SimMatch& match, std::int64_t pid, std::int64_t gate) {
        return match._live_gate_barricade(pid, gate);
    }
    static bool open_gate(const SimMatch& match, std::int64_t pid) { return match._base_has_open_gate(pid); }
    static const BarricadeState* nearest_barricade(SimMatch& match, std::int64_t pid, const UnitState& unit) {
        return match._nearest_barricade_for_player(pid, unit);
    }
    static std::pair<std::int64_t, std::int64_t> structure_route_target(const SimMatch& match, const UnitState& unit,
                                                                        const SimMatch::StructureRef& s) {
        return match._autonomous_structure_route_target(unit, s);
    }
    static std::pair<std::int64_t, std::int64_t> explore_route_target(const SimMatch& match, const UnitState& unit,
                                                                      std::int64_t x, std::int64_t y) {
        return match._autonomous_explore_route_target(unit, x, y);
    }
    static std::pair<std::int64_t, std::int64_t> biased_point(const SimMatch& match, const UnitState& unit,
                                                              std::int64_t x, std::int64_t y, std::int64_t key,
                                                              std::int64_t largest) {
        return match._biased_target_point(unit, x, y, key, largest);
    }
    static std::int64_t sort_key(const SimMatch::StructureRef& s) { return SimMatch::_structure_sort_key(s); }
    // The full route score of the way to a point, detour included.
    static std::int64_t route_score(SimMatch& match, const UnitState& unit, std::int64_t x, std::int64_t y) {
        return match._route_score_sq_to_point(unit, x, y);
    }
    // The squared distance to what the unit would strike first on the way to a point.
    static std::int64_t actionable_score(SimMatch& match, const UnitState& unit, std::int64_t x, std::int64_t y) {
        return match._actionable_route_score_sq_to_point(unit, x, y);
    }
    // The detour score around a blocker, and its floor and ceiling.
    static std::int64_t detour_score(SimMatch& match, const UnitState& unit, std::int64_t x, std::int64_t y,
                                     const BarricadeState& blocker) {
        return match._detoured_route_score_sq(unit, x, y, blocker);
    }
    static std::int64_t detour_floor(const UnitState& unit, std::int64_t x, std::int64_t y) {
        return SimMatch::_detoured_route_score_floor_sq(unit, x, y);
    }
    static std::int64_t detour_ceiling(const SimMatch& match, const UnitState& unit, std::int64_t x, std::int64_t y,
                                       const BarricadeState& blocker) {
        return match._detoured_route_score_ceiling_sq(unit, x, y, blocker);
    }
    static std::int64_t tie_key(const SimMatch& match, std::size_t index) { return match._unit_target_tie_key_at(index); }
    // The unit's draw pick for a structure.
    static std::int64_t draw_pick(const SimMatch& match, const UnitState& unit, const SimMatch::StructureRef& s) {
        return match._unit_variation_hash(unit, VariationKeys::SALT_STRUCTURE_DRAW, match._structure_variation_key(s));
    }
    static std::int64_t identity(const SimMatch& match, const UnitState& unit) {
        return match._unit_navigation_identity_hash(unit);
    }
    // The plain route query the ladder asks after a choice: the blocker's id, or -1.
    static std::int64_t plain_blocker(SimMatch& match, const UnitState& unit, std::int64_t x, std::int64_t y) {
        const BarricadeState* blocker = match._blocking_barricade_for_route(unit, x, y);
        return blocker != nullptr ? blocker->id : -1;
    }
};

namespace {

using Point = std::pair<std::int64_t, std::int64_t>;
constexpr std::int64_t MASK31 = 2147483647;

// A match with every unit and structure cleared, so each test lays out
// exactly the pieces it is about, away from every garage.
class Arena {
public:
    Arena(std::int64_t players, bool legacy, std::int64_t seed = 90210) {
        MatchConfig config = MatchConfig::create(players, seed);
        if (legacy) {
            config.hero_assignments.assign(static_cast<std::size_t>(players),
                                           std::string(HeroCatalog::LEGACY_HERO_ID));
        }
        match = SimMatch::create(config);
        match->state.units.clear();
        match->state.barricades.clear();
        EXPECT_EQ(match->_uses_legacy_roster_rng_contract(), legacy);
    }

    MatchState& state() { return match->state; }

    // A peon; ids rise with every call, as spawning gives them.
    std::int64_t add_unit(std::int64_t owner, std::int64_t x, std::int64_t y, std::int64_t roster_sequence = 0,
                          std::int64_t spawn_tick = 0) {
        UnitState unit;
        unit.id = state().next_unit_id++;
        unit.owner_id = owner;
        unit.x = x;
        unit.y = y;
        unit.roster_sequence = roster_sequence;
        unit.spawn_tick = spawn_tick;
        state().units.push_back(unit);
        return unit.id;
    }
    std::int64_t add_structure(std::int64_t owner, std::int64_t slot, std::int64_t x, std::int64_t y,
                               bool tower = false) {
        BarricadeState structure;
        structure.id = state().next_barricade_id++;
        structure.player_id = owner;
        structure.slot = slot;
        structure.structure_kind = tower ? BarricadeState::STRUCTURE_KIND_TOWER : BarricadeState::STRUCTURE_KIND_BARRICADE;
        structure.x = x;
        structure.y = y;
        state().barricades.push_back(structure);
        return structure.id;
    }
    UnitState& unit(std::int64_t id) {
        for (UnitState& u : state().units) {
            if (u.id == id) return u;
        }
        ADD_FAILURE() << "no unit " << id;
        return state().units.front();
    }
    BarricadeState& structure(std::int64_t id) {
        for (BarricadeState& s : state().barricades) {
            if (s.id == id) return s;
        }
        ADD_FAILURE() << "no structure " << id;
        return state().barricades.front();
    }
    void prepare() { TargetingTestAccess::prepare(*match); }
    // The engine's choice for the unit at the given tick, as an id (-1 for none).
    std::int64_t target_at(std::int64_t tick, std::int64_t unit_id) {
        state().tick = tick;
        prepare();
        const UnitState* chosen = TargetingTestAccess::current_or_new_target(*match, unit(unit_id));
        EXPECT_EQ(unit(unit_id).target_unit_id, chosen != nullptr ? chosen->id : -1);
        return chosen != nullptr ? chosen->id : -1;
    }
    // A point at least `clearance` mu from every garage and spruckery, so
    // their vision and their own candidacy stay out of the test.
    Point open_ground(std::int64_t clearance = 30000) {
        const auto [width, height] = match->_map_size_mu();
        for (std::int64_t y = 5000; y < height; y += 1000) {
            for (std::int64_t x = 5000; x < width; x += 1000) {
                bool clear = true;
                for (const BaseState& base : state().bases) {
                    clear = clear && FixedMath::dist_sq(x, y, base.x, base.y) > clearance * clearance;
                }
                for (const SpruckeryState& shop : state().spruckeries) {
                    clear = clear && FixedMath::dist_sq(x, y, shop.x, shop.y) > clearance * clearance;
                }
                if (clear) return {x, y};
            }
        }
        ADD_FAILURE() << "no open ground";
        return {width / 2, height / 2};
    }

    std::shared_ptr<SimMatch> match;
};

// A rescan tick for the refresh key: (tick + key) mod 10 == 0, and one that is not.
std::int64_t rescan_tick(std::int64_t key, std::int64_t base = 100) {
    std::int64_t tick = base;
    while ((tick + key) % 10 != 0) ++tick;
    return tick;
}

// ---------------------------------------------------------------- cadence

TEST(TargetRescanTest, DueTableAndCadenceSwitch) {
    struct Case {
        std::int64_t tick;
        std::int64_t key;
        bool valid;
        bool had_reference;
        bool due;
    };
    const Case cases[] = {
        {95, 5, true, true, true},     // valid target: only on (tick + key) mod 10 == 0
        {96, 5, true, true, false},    // valid target, even sum but not a tenth: kept
        {97, 5, false, true, true},    // its target was lost: at once
        {97, 5, false, false, true},   // never had one: even (tick + key)
        {98, 5, false, false, false},  // never had one: odd (tick + key)
        {0, 0, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tick) + "+" + std::to_string(c.key));
        EXPECT_EQ(TargetingTestAccess::rescan_due(c.tick, c.key, c.valid, c.had_reference), c.due);
    }
    EXPECT_TRUE(TargetingTestAccess::empty_cadence(12, false));
    EXPECT_TRUE(TargetingTestAccess::empty_cadence(13, false));
    EXPECT_FALSE(TargetingTestAccess::empty_cadence(11, false));
    EXPECT_FALSE(TargetingTestAccess::empty_cadence(12, true));
}

// ---------------------------------------------------------------- keeping or re-picking

TEST(CurrentTargetTest, ValidTargetIsKeptBetweenRescansAndBeatenOnARescanTick) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        Arena arena(2, legacy);
        const auto [x, y] = arena.open_ground();
        const std::int64_t me = arena.add_unit(0, x, y);
        const std::int64_t far = arena.add_unit(1, x + 3000, y);
        const std::int64_t near = arena.add_unit(1, x + 1000, y, 1);
        const std::int64_t key = legacy ? me : TargetingTestAccess::identity(*arena.match, arena.unit(me));
        const std::int64_t due_tick = rescan_tick(key);

        arena.unit(me).target_unit_id = far;
        // Off the rescan tick the held target stays, although a nearer one is in reach.
        EXPECT_EQ(arena.target_at(due_tick + 3, me), far);
        EXPECT_EQ(arena.target_at(due_tick + 10, me), near);

        // A target out of reach or dead is dropped at once, on any tick.
        arena.unit(me).target_unit_id = far;
        arena.unit(far).x = x + 8001;
        EXPECT_EQ(arena.target_at(due_tick + 3, me), near);
        // Exactly at the aggro range is still in reach, so it is kept.
        arena.unit(far).x = x + 8000;
        arena.unit(me).target_unit_id = far;
        EXPECT_EQ(arena.target_at(due_tick + 4, me), far);
        arena.unit(me).target_unit_id = near;
        arena.unit(near).hp = 0;
        EXPECT_EQ(arena.target_at(due_tick + 5, me), far);
        arena.unit(far).hp = 0;
        EXPECT_EQ(arena.target_at(due_tick + 6, me), -1);
        arena.unit(far).hp = 10;
        // A friendly unit never counts, however near.
        arena.add_unit(0, x + 10, y);
        EXPECT_EQ(arena.target_at(due_tick + 20, me), far);
    }
}

TEST(CurrentTargetTest, EqualScoresGoToTheSmallerTieKey) {
    // Legacy: the lower unit id wins an exact tie, whatever the list order
    // and even against the held target.
    {
        Arena arena(3, true);
        const auto [x, y] = arena.open_ground();
        const std::int64_t me = arena.add_unit(0, x, y);
        // The one met later in the list has the lower id.
        arena.unit(arena.add_unit(2, x + 2000, y)).id = 50;
        arena.unit(arena.add_unit(1, x - 2000, y)).id = 40;
        arena.state().next_unit_id = 51;
        const std::int64_t high = 50;
        EXPECT_EQ(arena.target_at(rescan_tick(me), me), 40);
        arena.unit(me).target_unit_id = 50;
        EXPECT_EQ(arena.target_at(rescan_tick(me), me), 40);
        // A nearer candidate beats any key.
        arena.unit(high).x = x + 1999;
        EXPECT_EQ(arena.target_at(rescan_tick(me) + 10, me), 50);
    }
    // Fair: the key is the identity hash mixed with the spawn tick.
    {
        Arena arena(3, false);
        const auto [x, y] = arena.open_ground();
        const std::int64_t me = arena.add_unit(0, x, y);
        const std::int64_t a = arena.add_unit(1, x + 2000, y, 3, 7);
        const std::int64_t b = arena.add_unit(2, x, y + 2000, 4, 9);
        const auto fair_key = [&](std::int64_t id) {
            const UnitState& u = arena.unit(id);
            const std::string_view race =
                VariationKeys::race_id_for_owner(arena.state().config.race_assignments, u.owner_id);
            return VariationKeys::unit_navigation_identity_hash(u, race) ^ ((u.spawn_tick * 668265261) & MASK31);
        };
        ASSERT_NE(fair_key(a), fair_key(b));
        const std::int64_t expected = fair_key(a) < fair_key(b) ? a : b;
        const std::int64_t key = TargetingTestAccess::identity(*arena.match, arena.unit(me));
        EXPECT_EQ(arena.target_at(rescan_tick(key), me), expected);

        // Equal keys (same race, archetype, roster sequence and spawn tick, as
        // for mirrored units of two players) keep the candidate met first.
        Arena twin(3, false);
        twin.state().config.race_assignments.assign(3, twin.state().config.race_assignments.at(1));
        const auto [tx, ty] = twin.open_ground();
        const std::int64_t mine = twin.add_unit(0, tx, ty);
        // Same spot, so the same grid cell: the near-point order is the list order.
        const std::int64_t first = twin.add_unit(1, tx + 2000, ty, 5, 4);
        twin.add_unit(2, tx + 2000, ty, 5, 4);
        const std::int64_t twin_key = TargetingTestAccess::identity(*twin.match, twin.unit(mine));
        EXPECT_EQ(twin.target_at(rescan_tick(twin_key), mine), first);
    }
}

// A candidate farther than the score to beat is left unscored only while no
// barricade stands that near the unit either: a barricade across a way can
// make the farther enemy the one to strike. The choice must be the one the
// full scores of every candidate give.
TEST(CurrentTargetTest, FartherCandidatesLeftUnscoredNeverBeatTheFullScores) {
    struct Case {
        const char* name;
        std::vector<Point> enemies;     // in list order, from the unit
        std::vector<Point> barricades;  // the enemy's, from the unit
    };
    const Case cases[] = {
        {"a barricade on the way to the farther enemy", {{3000, 0}, {6000, 2000}}, {{1000, 600}}},
        {"the same, the farther enemy met first", {{6000, 2000}, {3000, 0}}, {{1000, 600}}},
        {"no barricade anywhere", {{3000, 0}, {5000, 0}, {-7000, 100}}, {}},
        {"a barricade beyond the aggro range", {{3000, 0}, {7000, 0}}, {{20000, 0}}},
        {"a barricade near the unit, off every way", {{3000, 0}, {6000, 0}}, {{0, -2500}}},
        {"the farther enemy guarded where it stands", {{2000, 0}, {5000, 3000}}, {{5000, 4000}}},
        {"a barricade before the nearer enemy", {{7000, 0}, {2500, 2500}, {-4000, 0}}, {{1500, 1400}}},
        {"enemies all about, barricades on two ways", {{4000, 0}, {-3000, 3000}, {0, -5000}, {6000, 5000}},
         {{-1600, 1500}, {3000, 2600}}},
    };
    constexpr std::int64_t AGGRO_SQ = Balance::UNIT_AGGRO_RANGE_MU * Balance::UNIT_AGGRO_RANGE_MU;
    for (bool legacy : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            Arena arena(2, legacy);
            const auto [x, y] = arena.open_ground();
            const std::int64_t me = arena.add_unit(0, x, y);
            std::int64_t roster = 1;
            for (const Point& p : c.enemies) {
                arena.add_unit(1, x + p.first, y + p.second, roster++);
            }
            std::int64_t slot = 0;
            for (const Point& p : c.barricades) {
                arena.add_structure(1, slot++, x + p.first, y + p.second);
            }
            const std::int64_t key =
                legacy ? arena.unit(me).id : TargetingTestAccess::identity(*arena.match, arena.unit(me));
            const std::int64_t tick = rescan_tick(key);
            arena.state().tick = tick;
            arena.prepare();
            // The full scores: the smallest, then the smaller tie key.
            std::int64_t expected = -1;
            std::int64_t best_score = 0;
            std::int64_t best_key = 0;
            const UnitState& unit = arena.unit(me);
            for (std::size_t i = 0; i < arena.state().units.size(); ++i) {
                const UnitState& other = arena.state().units[i];
                if (other.owner_id != 1 || FixedMath::dist_sq(unit.x, unit.y, other.x, other.y) > AGGRO_SQ) {
                    continue;
                }
                const std::int64_t score = TargetingTestAccess::actionable_score(*arena.match, unit, other.x, other.y);
                const std::int64_t tie = TargetingTestAccess::tie_key(*arena.match, i);
                if (expected < 0 || score < best_score || (score == best_score && tie < best_key)) {
                    expected = other.id;
                    best_score = score;
                    best_key = tie;
                }
            }
            EXPECT_EQ(arena.target_at(tick, me), expected);
        }
    }
}

// The ladder asks for the blocker on the way to the target a rescan has just
// chosen; the rescan's answer serves it only while it still holds. After
// each change below, the answer equals a fresh engine's.
TEST(CurrentTargetTest, TheWayToAJustChosenTargetAnswersAsAFreshEngineAfterAnyChange) {
    enum class Change { NONE, BLOCKER_FALLS, BARRICADE_RAISED, UNIT_MOVES };
    struct Case {
        const char* name;
        std::vector<Point> barricades;  // the enemy's, from the unit
        Change change;
        bool blocked_before;
    };
    const Case cases[] = {
        {"a clear way", {}, Change::NONE, false},
        {"a guard beside the target", {{4800, 0}}, Change::NONE, true},
        {"the guard falls", {{4800, 0}}, Change::BLOCKER_FALLS, true},
        {"the nearer guard falls, the other stands", {{4800, 0}, {5300, 0}}, Change::BLOCKER_FALLS, true},
        {"a guard raised on a clear way", {}, Change::BARRICADE_RAISED, false},
        {"the unit has stepped", {{4800, 0}}, Change::UNIT_MOVES, true},
    };
    for (bool legacy : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            Arena arena(2, legacy);
            const auto [x, y] = arena.open_ground();
            const std::int64_t me = arena.add_unit(0, x, y);
            const std::int64_t enemy = arena.add_unit(1, x + 5000, y, 1);
            arena.state().barricades.reserve(8);
            std::int64_t slot = 0;
            std::vector<std::int64_t> guards;
            for (const Point& p : c.barricades) {
                guards.push_back(arena.add_structure(1, slot++, x + p.first, y + p.second));
            }
            const std::int64_t key =
                legacy ? arena.unit(me).id : TargetingTestAccess::identity(*arena.match, arena.unit(me));
            ASSERT_EQ(arena.target_at(rescan_tick(key), me), enemy);
            const Point way{x + 5000, y};
            const std::int64_t before = TargetingTestAccess::plain_blocker(*arena.match, arena.unit(me), way.first,
                                                                           way.second);
            EXPECT_EQ(before >= 0, c.blocked_before);
            // Chosen again, then changed before the plain query.
            ASSERT_EQ(TargetingTestAccess::current_or_new_target(*arena.match, arena.unit(me))->id, enemy);
            switch (c.change) {
                case Change::NONE:
                    break;
                case Change::BLOCKER_FALLS:
                    arena.structure(guards.front()).hp = 0;
                    break;
                case Change::BARRICADE_RAISED:
                    arena.add_structure(1, slot++, x + 4800, y);
                    break;
                case Change::UNIT_MOVES:
                    arena.unit(me).x += 10;
                    break;
            }
            SimMatch cold(*arena.match);
            const UnitState& cold_unit = cold.state.units[0];
            ASSERT_EQ(cold_unit.id, me);
            const std::int64_t expected = TargetingTestAccess::plain_blocker(cold, cold_unit, way.first, way.second);
            EXPECT_EQ(TargetingTestAccess::plain_blocker(*arena.match, arena.unit(me), way.first, way.second),
                      expected);
            if (c.change == Change::NONE) {
                EXPECT_EQ(expected, before);
            } else if (c.change == Change::BLOCKER_FALLS) {
                // The legacy rules weigh only the barricades across the way, and the
                // second guard stands beyond the target.
                EXPECT_EQ(expected, guards.size() > 1 && !legacy ? guards[1] : -1);
            } else if (c.change == Change::BARRICADE_RAISED) {
                EXPECT_GE(expected, 0);
            }
        }
    }
}

// The rescan passes over its own side (the unit's and its allies' units, in
// runs or one by one) and over units of no owner, and still meets the rest in
// the grid's order: of two enemies with equal scores and keys (mirrored
// units), the one met first wins.
TEST(CurrentTargetTest, FriendsAreLeftOutAndExactTiesStillGoToTheCandidateMetFirst) {
    // Players 0 and 1 are allies; 2 and 3 enemies of them and of each other.
    struct Case {
        const char* name;
        std::string layout;  // in list order: f friend, a ally, n no owner, 2 / 3 a twin enemy of that player
        std::int64_t expected;  // the owner of the chosen twin
    };
    const Case cases[] = {
        {"twins alone", "23", 2},
        {"twins alone, the other first", "32", 3},
        {"a run of friends before the twins", "ffffaaaaffn23", 2},
        {"friends between the twins", "3ffaafn2", 3},
        {"friends and strangers interleaved", "fnf2a3f", 2},
        {"only friends", "ffaan", -1},
    };
    for (bool legacy : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            Arena arena(4, legacy);
            arena.state().config.team_assignments = {0, 0, 1, 2};
            arena.state().config.race_assignments.assign(4, arena.state().config.race_assignments.at(1));
            const auto [x, y] = arena.open_ground();
            const std::int64_t me = arena.add_unit(0, x, y);
            std::vector<std::int64_t> twins;
            for (std::size_t k = 0; k < c.layout.size(); ++k) {
                const char kind = c.layout[k];
                if (kind == '2' || kind == '3') {
                    // The same spot, archetype, roster sequence and spawn tick:
                    // equal scores and, under the fair contract, equal keys.
                    twins.push_back(arena.add_unit(kind - '0', x + 2000, y, 5, 4));
                    if (legacy) {
                        // Legacy keys are ids: make the one met first the lower.
                        arena.unit(twins.back()).id = 100 + static_cast<std::int64_t>(k);
                        twins.back() = 100 + static_cast<std::int64_t>(k);
                    }
                    continue;
                }
                const std::int64_t owner = kind == 'f' ? 0 : (kind == 'a' ? 1 : -1);
                // Nearer than the twins, and in the same cell of the grid.
                arena.add_unit(owner, x + 1000 + static_cast<std::int64_t>(k), y, static_cast<std::int64_t>(k));
            }
            arena.state().next_unit_id = 200;
            const std::int64_t key =
                legacy ? arena.unit(me).id : TargetingTestAccess::identity(*arena.match, arena.unit(me));
            const std::int64_t chosen = arena.target_at(rescan_tick(key), me);
            EXPECT_EQ(chosen >= 0 ? arena.unit(chosen).owner_id : -1, c.expected);
        }
    }
}

// Enemies behind one barricade score alike (the unit strikes the barricade
// first on either way), however far each stands beyond it. Of such twins, with
// equal keys too, the one met first in the walk wins even when it stands
// farther off, and a held target keeps its place against them all; a twin
// with a clear way scores its own distance and wins by it.
TEST(CurrentTargetTest, EqualScoresBehindOneBarricadeGoToTheTwinMetFirstWhateverItsDistance) {
    struct Case {
        const char* name;
        std::vector<Point> twins;  // in list order, from the unit
        std::vector<Point> barricades;
        std::int64_t held;      // the twin held as the current target, -1 for none
        std::int64_t expected;  // the twin chosen
    };
    const Case cases[] = {
        {"the farther twin met first", {{3000, 300}, {3000, 0}}, {{1500, 150}}, -1, 0},
        {"the nearer twin met first", {{3000, 0}, {3000, 300}}, {{1500, 150}}, -1, 0},
        {"three twins, the farthest first", {{3400, 600}, {3000, 0}, {3200, 300}}, {{1500, 150}}, -1, 0},
        {"the nearest twin held, the farther met first", {{3000, 300}, {3000, 0}}, {{1500, 150}}, 1, 1},
        {"the farther twin held", {{3000, 0}, {3000, 300}}, {{1500, 150}}, 1, 1},
        {"a clear way nearer than the barricade", {{3000, 0}, {-1000, 0}}, {{1500, 0}}, -1, 1},
        {"the barricade nearer than a clear way", {{-3000, 0}, {2500, 0}}, {{1500, 0}}, -1, 1},
        {"no barricade: the nearer twin", {{3000, 300}, {3000, 0}}, {}, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arena arena(2, false);
        const auto [x, y] = arena.open_ground();
        const std::int64_t me = arena.add_unit(0, x, y);
        std::vector<std::int64_t> twins;
        for (const Point& p : c.twins) {
            // The same archetype, roster sequence and spawn tick: equal keys.
            twins.push_back(arena.add_unit(1, x + p.first, y + p.second, 5, 4));
        }
        std::int64_t slot = 0;
        for (const Point& p : c.barricades) {
            arena.add_structure(1, slot++, x + p.first, y + p.second);
        }
        const std::int64_t key = TargetingTestAccess::identity(*arena.match, arena.unit(me));
        const std::int64_t tick = rescan_tick(key);
        arena.state().tick = tick;
        arena.prepare();
        const UnitState& unit = arena.unit(me);
        for (std::size_t k = 1; k < twins.size(); ++k) {
            ASSERT_EQ(TargetingTestAccess::tie_key(*arena.match, k + 1), TargetingTestAccess::tie_key(*arena.match, 1));
        }
        if (!c.barricades.empty() && c.expected == 0) {
            // The fixture's premise: the ways weigh alike.
            const UnitState& first = arena.unit(twins[0]);
            for (const std::int64_t twin : twins) {
                const UnitState& other = arena.unit(twin);
                ASSERT_EQ(TargetingTestAccess::actionable_score(*arena.match, unit, other.x, other.y),
                          TargetingTestAccess::actionable_score(*arena.match, unit, first.x, first.y));
            }
        }
        arena.unit(me).target_unit_id = c.held >= 0 ? twins[static_cast<std::size_t>(c.held)] : -1;
        EXPECT_EQ(arena.target_at(tick, me), twins[static_cast<std::size_t>(c.expected)]);
    }
}

TEST(CurrentTargetTest, EmptyHandedUnitsOfBigFairMatchesRescanEverySecondTick) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        Arena arena(12, legacy);
        const auto [width, height] = arena.match->_map_size_mu();
        const std::int64_t x = width / 2;
        const std::int64_t y = height / 2;
        const std::int64_t me = arena.add_unit(0, x, y);
        const std::int64_t enemy = arena.add_unit(1, x + 2000, y);
        const std::int64_t key = legacy ? me : TargetingTestAccess::identity(*arena.match, arena.unit(me));
        const std::int64_t even = rescan_tick(key) + 2;  // (tick + key) even, not a tenth
        const std::int64_t odd = even + 1;

        arena.unit(me).target_unit_id = -1;
        // Fair with 12 players: an odd (tick + key) skips the scan; legacy always scans.
        EXPECT_EQ(arena.target_at(odd, me), legacy ? enemy : -1);
        EXPECT_EQ(arena.target_at(even, me), enemy);

        // A unit whose target died rescans at once, even on an odd tick.
        const std::int64_t gone = arena.add_unit(1, x + 500, y);
        arena.unit(gone).hp = 0;
        arena.unit(me).target_unit_id = gone;
        EXPECT_EQ(arena.target_at(odd + 2, me), enemy);
    }
    // Below 12 players the fair contract scans an empty-handed unit every tick.
    Arena small(11, false);
    const auto [x, y] = small.open_ground(0);
    const std::int64_t me = small.add_unit(0, x, y);
    const std::int64_t enemy = small.add_unit(1, x + 2000, y);
    const std::int64_t key = TargetingTestAccess::identity(*small.match, small.unit(me));
    EXPECT_EQ(small.target_at(rescan_tick(key) + 3, me), enemy);
}

// ---------------------------------------------------------------- structures

TEST(EnemyStructureTest, DrawTakesEveryStructureWithinTheSquaredTolerance) {
    // Near at 1000 mu (score 1000000); far at (2200, 1000), score exactly
    // 1000000 + 2200 * 2200, so in the draw; at (2280, 801) one more, so out.
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        Arena arena(2, legacy);
        const auto [x, y] = arena.open_ground();
        const std::int64_t me = arena.add_unit(0, x, y);
        // Towers of a fallen garage: candidates that no barricade rule turns
        // into a detour, so the scores are the plain squared distances.
        arena.state().bases[1].destroyed = true;
        const std::int64_t near = arena.add_structure(1, 0, x + 1000, y, true);
        const std::int64_t far = arena.add_structure(1, 1, x + 2200, y + 1000, true);
        const std::int64_t seed = arena.state().config.rng_seed;

        // Pick a spawn tick for which the far structure wins the draw, and one for which the near one does.
        const auto pick = [&](const UnitState& u, const BarricadeState& s) {
            const std::int64_t key = VariationKeys::structure_variation_key(legacy, s);
            return legacy ? VariationKeys::unit_variation_hash_legacy(seed, 1952543335, u.owner_id, u.id,
                                                                      u.spawn_tick, key)
                          : VariationKeys::unit_variation_hash_fair(
                                seed, 1952543335, TargetingTestAccess::identity(*arena.match, u), u.spawn_tick, key);
        };
        std::int64_t far_wins = -1;
        std::int64_t near_wins = -1;
        for (std::int64_t t = 0; t < 200 && (far_wins < 0 || near_wins < 0); ++t) {
            arena.unit(me).spawn_tick = t;
            const bool far_first =
                pick(arena.unit(me), arena.structure(far)) < pick(arena.unit(me), arena.structure(near));
            if (far_first && far_wins < 0) far_wins = t;
            if (!far_first && near_wins < 0) near_wins = t;
        }
        ASSERT_GE(far_wins, 0);
        ASSERT_GE(near_wins, 0);

        const auto chosen = [&](std::int64_t spawn_tick) {
            arena.unit(me).spawn_tick = spawn_tick;
            arena.prepare();
            const SimMatch::StructureRef s = TargetingTestAccess::nearest_enemy_structure(*arena.match, arena.unit(me));
            return s.barricade != nullptr ? s.barricade->id : -1;
        };
        EXPECT_EQ(chosen(far_wins), far);
        EXPECT_EQ(chosen(near_wins), near);
        arena.structure(far).x = x + 2280;
        arena.structure(far).y = y + 801;
        EXPECT_EQ(chosen(far_wins), near);
        EXPECT_EQ(chosen(near_wins), near);
        // Out of sight is out of the draw; no candidate at all answers none.
        arena.structure(near).x = x + 11501;
        EXPECT_EQ(chosen(near_wins), far);
        arena.structure(far).hp = 0;
        EXPECT_EQ(chosen(near_wins), -1);
    }
}

// Barricades bar the way to themselves, so their scores are detours; a
// detour far beyond the draw is never taken, and the draw must still be the
// one the full scores of every candidate give.
TEST(EnemyStructureTest, DetouredCandidatesDrawAsTheirFullScoresSay) {
    struct Placed {
        std::int64_t dx;
        std::int64_t dy;
        bool tower = false;
    };
    struct Case {
        const char* name;
        std::vector<Placed> structures;
    };
    const Case cases[] = {
        {"one near barricade, the others far beyond the tolerance", {{1000, 0}, {6000, 0}, {0, -9000}}},
        {"barricades about equally far", {{3000, 0}, {0, 3000}, {-3000, 0}, {0, -3100}, {2121, 2121}}},
        {"a tower in the open among barricades", {{2000, 500, true}, {1500, -200}, {2500, 1500}, {-3000, 0}}},
        {"a tower behind a barricade", {{6000, 0, true}, {3000, 0}, {-7000, 2000}}},
        {"only detours, the nearest last in the list", {{8000, 0}, {5000, 5000}, {-2000, 1000}}},
        {"a near tower leaves every barricade out", {{300, 0, true}, {4000, 0}, {0, 5000}}},
        {"a second barricade just inside the draw", {{2000, 0}, {0, 2600}, {-2800, 0}}},
        {"a barricade a little nearer than a tower", {{0, 3000, true}, {-1500, 0}, {1600, 400}}},
        {"one barricade alone", {{4000, 1000}}},
        {"a near barricade, one just past its ceiling's draw", {{3000, 0}, {-11000, 0}}},
        {"a near barricade, one within its ceiling's draw", {{3000, 0}, {-5200, 0}}},
        {"a near barricade and a tower far behind it", {{2500, 0}, {16000, 0, true}}},
        {"one tower alone", {{-2500, 0, true}}},
    };
    constexpr std::int64_t TOLERANCE_SQ = Balance::ATTACK_TARGET_RANDOM_SCORE_MU * Balance::ATTACK_TARGET_RANDOM_SCORE_MU;
    for (bool legacy : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            Arena arena(2, legacy);
            // A fallen garage: its towers are candidates too.
            arena.state().bases[1].destroyed = true;
            const auto [x, y] = arena.open_ground();
            const std::int64_t me = arena.add_unit(0, x, y);
            std::int64_t slot = 0;
            for (const Placed& p : c.structures) {
                arena.add_structure(1, slot++, x + p.dx, y + p.dy, p.tower);
            }
            std::set<std::int64_t> drawn;
            for (std::int64_t spawn_tick = 0; spawn_tick < 40; ++spawn_tick) {
                arena.unit(me).spawn_tick = spawn_tick;
                arena.prepare();
                const UnitState& unit = arena.unit(me);
                // The draw from the full score of every candidate.
                std::vector<std::int64_t> scores;
                for (const BarricadeState& s : arena.state().barricades) {
                    scores.push_back(TargetingTestAccess::route_score(*arena.match, unit, s.x, s.y));
                }
                const std::int64_t smallest = *std::min_element(scores.begin(), scores.end());
                std::int64_t expected = -1;
                std::int64_t best_pick = 0;
                for (std::size_t i = 0; i < scores.size(); ++i) {
                    const SimMatch::StructureRef s = SimMatch::StructureRef::of(&arena.state().barricades[i]);
                    const std::int64_t pick = TargetingTestAccess::draw_pick(*arena.match, unit, s);
                    if (scores[i] <= smallest + TOLERANCE_SQ && (expected < 0 || pick < best_pick)) {
                        expected = arena.state().barricades[i].id;
                        best_pick = pick;
                    }
                }
                arena.prepare();
                const SimMatch::StructureRef chosen = TargetingTestAccess::nearest_enemy_structure(*arena.match, unit);
                ASSERT_NE(chosen.barricade, nullptr);
                EXPECT_EQ(chosen.barricade->id, expected) << "spawn tick " << spawn_tick;
                drawn.insert(chosen.barricade->id);
            }
            EXPECT_FALSE(drawn.empty());
        }
    }
}

// A lone way in the draw is taken without its exact detour when the detour's
// ceiling leaves every other way out; the ceiling must hold for every way
// around every blocker, at the map's edges too, or the draw changes.
TEST(EnemyStructureTest, EveryDetourLiesBetweenItsFloorAndCeiling) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        Arena arena(2, legacy);
        const auto [w, h] = arena.match->_map_size_mu();
        const auto [ox, oy] = arena.open_ground();
        struct Blocker {
            const char* name;
            Point at;
        };
        const Blocker blockers[] = {
            {"on open ground", {ox, oy}}, {"at a corner", {0, 0}},   {"beside an edge", {w - 300, oy}},
            {"near a corner", {200, h - 150}}, {"on the far corner", {w, h}},
        };
        const std::int64_t me = arena.add_unit(0, ox, oy);
        std::int64_t checked = 0;
        for (const Blocker& b : blockers) {
            SCOPED_TRACE(b.name);
            arena.state().barricades.clear();
            const std::int64_t id = arena.add_structure(1, 0, b.at.first, b.at.second);
            const BarricadeState& blocker = arena.structure(id);
            const std::int64_t steps[] = {-9000, -4100, -1650, -1, 0, 1, 700, 1651, 3000, 12000};
            for (const std::int64_t ux : steps) {
                for (const std::int64_t uy : steps) {
                    UnitState& unit = arena.unit(me);
                    unit.x = b.at.first + ux;
                    unit.y = b.at.second + uy;
                    // Targets: the blocker itself, points behind it and across it.
                    const Point targets[] = {b.at,
                                             {b.at.first - ux, b.at.second - uy},
                                             {b.at.first - 2 * ux + 5, b.at.second - uy / 3},
                                             {b.at.first + 1, b.at.second - 1},
                                             {unit.x, unit.y}};
                    for (const Point& t : targets) {
                        const std::int64_t score = TargetingTestAccess::detour_score(*arena.match, unit, t.first,
                                                                                     t.second, blocker);
                        const std::int64_t ceiling =
                            TargetingTestAccess::detour_ceiling(*arena.match, unit, t.first, t.second, blocker);
                        EXPECT_GE(score, TargetingTestAccess::detour_floor(unit, t.first, t.second));
                        ASSERT_GE(ceiling, 0) << "unit " << unit.x << "," << unit.y;
                        EXPECT_LE(score, ceiling) << "unit " << unit.x << "," << unit.y << " target " << t.first
                                                  << "," << t.second;
                        ++checked;
                    }
                }
            }
        }
        EXPECT_GT(checked, 0);
        // A blocker off the map or a point past the exact range takes no ceiling.
        arena.state().barricades.clear();
        const std::int64_t off = arena.add_structure(1, 0, -5, oy);
        EXPECT_EQ(TargetingTestAccess::detour_ceiling(*arena.match, arena.unit(me), ox, oy, arena.structure(off)), -1);
        EXPECT_EQ(TargetingTestAccess::detour_ceiling(*arena.match, arena.unit(me), std::int64_t{1} << 40, oy,
                                                      arena.structure(off)),
                  -1);
    }
}

TEST(EnemyStructureTest, EqualPicksGoToTheSmallerSortKey) {
    // Fair keys leave the owner out, so the same slot of two players draws the
    // same pick; the sort key (1000 + player * 16 + slot) then decides.
    Arena arena(3, false);
    const auto [x, y] = arena.open_ground();
    const std::int64_t me = arena.add_unit(0, x, y);
    const std::int64_t of_two = arena.add_structure(2, 1, x + 1500, y);
    // Farther, but well within the tolerance.
    const std::int64_t of_one = arena.add_structure(1, 1, x - 1500, y + 1000);
    arena.prepare();
    const SimMatch::StructureRef s = TargetingTestAccess::nearest_enemy_structure(*arena.match, arena.unit(me));
    ASSERT_NE(s.barricade, nullptr);
    EXPECT_EQ(s.barricade->id, of_one);
    EXPECT_EQ(TargetingTestAccess::sort_key(SimMatch::StructureRef::of(&arena.structure(of_two))), 1000 + 32 + 1);
    EXPECT_EQ(TargetingTestAccess::sort_key(SimMatch::StructureRef::of(&arena.state().bases[2])), 2);
    EXPECT_EQ(TargetingTestAccess::sort_key(SimMatch::StructureRef{}), 2147483647);
}

TEST(EnemyStructureTest, TowersWaitForTheirGarageAndGuardedGaragesForAnOpenGate) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        Arena arena(2, legacy);
        BaseState& garage = arena.state().bases[1];
        // The unit stands in sight of the enemy garage; the gate barricades
        // stand far out of sight, so only the garage and the tower can be drawn.
        const std::int64_t me = arena.add_unit(0, garage.x + 3000, garage.y);
        const auto [fx, fy] = arena.open_ground();
        std::vector<std::int64_t> gates;
        for (std::int64_t slot = 0; slot < 4; ++slot) {
            gates.push_back(arena.add_structure(1, slot, fx, fy));
        }
        const std::int64_t tower = arena.add_structure(1, 0, garage.x + 4000, garage.y, true);
        const auto chosen = [&]() {
            arena.prepare();
            return TargetingTestAccess::nearest_enemy_structure(*arena.match, arena.unit(me));
        };

        // Four gates held and the garage standing: neither garage nor tower.
        EXPECT_FALSE(chosen());
        // Four barricades, but two in slot 2 and none in slot 3: gate 3 is open.
        arena.structure(gates[3]).slot = 2;
        SimMatch::StructureRef s = chosen();
        EXPECT_TRUE(s.is_garage());
        // A gate that falls after the tick's picture opens the garage too.
        arena.structure(gates[3]).slot = 3;
        arena.prepare();
        arena.structure(gates[1]).hp = 0;
        s = TargetingTestAccess::nearest_enemy_structure(*arena.match, arena.unit(me));
        EXPECT_EQ(s.garage, &garage);
        // Once the garage is destroyed the tower is fair game.
        garage.destroyed = true;
        s = chosen();
        ASSERT_NE(s.barricade, nullptr);
        EXPECT_EQ(s.barricade->id, tower);
    }
}

// Sight of a garage is the picture's: it holds for every unit of the owner
// until the next refresh, and only then follows the units that moved.
TEST(EnemyStructureTest, AGarageIsSeenAsTheLatestPictureShowsIt) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        Arena arena(3, legacy);
        const BaseState& garage = arena.state().bases[1];
        const auto [fx, fy] = arena.open_ground();
        const std::int64_t scout = arena.add_unit(0, fx, fy);
        const std::int64_t other = arena.add_unit(0, fx, fy + 500);
        const auto chosen = [&](std::int64_t id) {
            const SimMatch::StructureRef s = TargetingTestAccess::nearest_enemy_structure(*arena.match, arena.unit(id));
            return s.garage != nullptr ? s.garage->player_id : -1;
        };
        struct Step {
            const char* name;
            Point scout_at;  // from the garage; far: open ground
            bool refresh;
            std::int64_t seen_by_scout;
            std::int64_t seen_by_other;
        };
        const Point far{fx - garage.x, fy - garage.y};
        const Step steps[] = {
            {"out of sight", far, true, -1, -1},
            {"walked into sight, not yet in the picture", {3000, 0}, false, -1, -1},
            {"in the next picture, for every unit of the owner", {3000, 0}, true, 1, 1},
            {"walked away: still in this picture", far, false, 1, 1},
            {"gone from the next picture", far, true, -1, -1},
            {"back in sight of it", {0, 3500}, true, 1, 1},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            arena.unit(scout).x = garage.x + step.scout_at.first;
            arena.unit(scout).y = garage.y + step.scout_at.second;
            if (step.refresh) {
                arena.prepare();
            }
            EXPECT_EQ(chosen(scout), step.seen_by_scout);
            EXPECT_EQ(chosen(other), step.seen_by_other);
        }
    }
}

// ---------------------------------------------------------------- gates and objectives

TEST(GateTest, LiveGateOpenGateAndNearestBarricade) {
    Arena arena(2, true);
    const auto [x, y] = arena.open_ground();
    const std::int64_t tower = arena.add_structure(1, 0, x, y, true);
    const std::int64_t g1 = arena.add_structure(1, 1, x + 5000, y);
    const std::int64_t g2 = arena.add_structure(1, 2, x + 3000, y);
    const std::int64_t g3 = arena.add_structure(1, 3, x - 3000, y);
    arena.prepare();
    SimMatch& match = *arena.match;

    EXPECT_EQ(TargetingTestAccess::live_gate(match, 1, 0), nullptr) << "a tower never closes a gate";
    EXPECT_EQ(TargetingTestAccess::live_gate(match, 1, 2)->id, g2);
    EXPECT_EQ(TargetingTestAccess::live_gate(match, 1, 4), nullptr);
    EXPECT_EQ(TargetingTestAccess::live_gate(match, 1, -1), nullptr);
    EXPECT_TRUE(TargetingTestAccess::open_gate(match, 1));
    arena.structure(tower).structure_kind = BarricadeState::STRUCTURE_KIND_BARRICADE;
    EXPECT_FALSE(TargetingTestAccess::open_gate(match, 1));
    arena.structure(g1).hp = 0;
    EXPECT_TRUE(TargetingTestAccess::open_gate(match, 1));

    // Nearest living barricade; g2 and g3 are equally near, the first listed wins.
    const std::int64_t me = arena.add_unit(0, x, y);
    arena.structure(tower).hp = 0;
    EXPECT_EQ(TargetingTestAccess::nearest_barricade(match, 1, arena.unit(me))->id, g2);
    arena.structure(g2).hp = 0;
    EXPECT_EQ(TargetingTestAccess::nearest_barricade(match, 1, arena.unit(me))->id, g3);
    arena.structure(g3).hp = 0;
    EXPECT_EQ(TargetingTestAccess::nearest_barricade(match, 1, arena.unit(me)), nullptr);
}

// Within a tick the owner's first live barricade of each gate is kept from
// the first ask: after each change below every gate answers as a fresh
// engine's walk of the structures does.
TEST(GateTest, KeptGatesAnswerAsAFreshEngineAfterEachFallAndRaise) {
    enum class Change { NONE, FALLS, RAISED, NEXT_TICK };
    struct Step {
        const char* name;
        Change change;
        char structure;                 // the one that falls: 'a', 'b' or 'c'
        std::vector<char> expected;     // per gate 0..3: the structure that closes it, '-' for none
    };
    // a and b close gate 1 (a listed first), c gate 2, a tower stands at gate 0.
    const Step steps[] = {
        {"as placed", Change::NONE, ' ', {'-', 'a', 'c', '-'}},
        {"the first of two at a gate falls", Change::FALLS, 'a', {'-', 'b', 'c', '-'}},
        {"asked again", Change::NONE, ' ', {'-', 'b', 'c', '-'}},
        {"the second falls too", Change::FALLS, 'b', {'-', '-', 'c', '-'}},
        {"a barricade raised at the empty gate 3", Change::RAISED, ' ', {'-', '-', 'c', 'd'}},
        {"the next tick", Change::NEXT_TICK, ' ', {'-', '-', 'c', 'd'}},
        {"the lone one of gate 2 falls", Change::FALLS, 'c', {'-', '-', '-', 'd'}},
    };
    Arena arena(2, false);
    const auto [x, y] = arena.open_ground();
    arena.state().barricades.reserve(8);
    arena.add_structure(1, 0, x, y, true);
    std::map<char, std::int64_t> ids;
    ids['a'] = arena.add_structure(1, 1, x + 5000, y);
    ids['c'] = arena.add_structure(1, 2, x + 3000, y);
    ids['b'] = arena.add_structure(1, 1, x - 3000, y);
    arena.state().tick = 40;
    arena.prepare();
    SimMatch& match = *arena.match;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        switch (step.change) {
            case Change::NONE:
                break;
            case Change::FALLS:
                arena.structure(ids.at(step.structure)).hp = 0;
                break;
            case Change::RAISED:
                ids['d'] = arena.add_structure(1, 3, x, y + 3000);
                break;
            case Change::NEXT_TICK:
                arena.state().tick += 1;
                arena.prepare();
                break;
        }
        SimMatch cold(match);
        for (std::int64_t gate = 0; gate < 4; ++gate) {
            SCOPED_TRACE(gate);
            const char name = step.expected[static_cast<std::size_t>(gate)];
            const BarricadeState* found = TargetingTestAccess::live_gate(match, 1, gate);
            const BarricadeState* fresh = TargetingTestAccess::live_gate(cold, 1, gate);
            EXPECT_EQ(found != nullptr ? found->id : -1, name == '-' ? -1 : ids.at(name));
            EXPECT_EQ(found != nullptr ? found->id : -1, fresh != nullptr ? fresh->id : -1);
        }
    }
}

TEST(WaveObjectiveTest, FollowsTheGateThenTheGarageAndClearsWhenItLapses) {
    Arena arena(3, true);
    const auto [x, y] = arena.open_ground();
    const std::int64_t gate = arena.add_structure(1, 2, x, y);
    const std::int64_t me = arena.add_unit(0, x, y);
    arena.prepare();
    SimMatch& match = *arena.match;
    UnitState& u = arena.unit(me);

    EXPECT_FALSE(TargetingTestAccess::wave_objective(match, u)) << "no objective";
    u.attack_group_id = 7;
    u.auto_objective_player_id = 1;
    u.auto_objective_gate = 2;
    EXPECT_EQ(TargetingTestAccess::wave_objective(match, u).barricade, &arena.structure(gate));
    arena.structure(gate).hp = 0;
    EXPECT_EQ(TargetingTestAccess::wave_objective(match, u).garage, &arena.state().bases[1]);
    u.auto_objective_gate = 5;  // no such gate: the garage
    EXPECT_EQ(TargetingTestAccess::wave_objective(match, u).garage, &arena.state().bases[1]);

    arena.state().bases[1].destroyed = true;
    EXPECT_FALSE(TargetingTestAccess::wave_objective(match, u));
    EXPECT_EQ(u.attack_group_id, -1);
    EXPECT_EQ(u.auto_objective_player_id, -1);
    EXPECT_EQ(u.auto_objective_gate, -1);

    // An objective that became an ally lapses the same way.
    arena.state().config.team_assignments = {0, 1, 0};
    u.attack_group_id = 3;
    u.auto_objective_player_id = 2;
    u.auto_objective_gate = -1;
    EXPECT_FALSE(TargetingTestAccess::wave_objective(match, u));
    EXPECT_EQ(u.attack_group_id, -1);
    EXPECT_EQ(u.auto_objective_player_id, -1);
}

// ---------------------------------------------------------------- approach points

TEST(ApproachPointTest, OffsetDirectionRadiusAndClamping) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        Arena arena(2, legacy);
        SimMatch& match = *arena.match;
        const auto [width, height] = match._map_size_mu();
        const std::int64_t cx = width / 2;
        const std::int64_t cy = height / 2;
        const std::int64_t seed = arena.state().config.rng_seed;
        const BasePackageConfig* package = arena.state().config.base_package_for_player(1);

        std::set<std::int64_t> directions;
        for (std::int64_t i = 0; i < 40; ++i) {
            const std::int64_t id = arena.add_unit(1, cx, cy, i, i * 3);
            const UnitState& u = arena.unit(id);
            const std::int64_t key = 12345 + i;
            const std::int64_t h =
                legacy ? VariationKeys::unit_variation_hash_legacy(seed, 1885434984, 1, id, u.spawn_tick, key)
                       : VariationKeys::unit_variation_hash_fair(seed, 1885434984,
                                                                 TargetingTestAccess::identity(match, u),
                                                                 u.spawn_tick, key);
            directions.insert(h % 8);
            VariationKeys::Vec2 ring{SimMatch::SPAWN_OFFSETS[static_cast<std::size_t>(h % 8)].x,
                                     SimMatch::SPAWN_OFFSETS[static_cast<std::size_t>(h % 8)].y};
            if (!legacy) {
                ring = VariationKeys::orient_local_offset_for_player(package, ring);
            }
            // Largest radius 2400: the radius runs from 800 to 2400.
            const std::int64_t radius = 800 + (h / 11) % 1601;
            const Point expected{cx + ring.x * radius / 1500, cy + ring.y * radius / 1500};
            EXPECT_EQ(TargetingTestAccess::biased_point(match, u, cx, cy, key, 2400), expected);
            EXPECT_EQ(TargetingTestAccess::biased_point(match, u, cx, cy, key, 0), (Point{cx, cy}));
            // Near the corner the point is clamped into the map.
            const Point corner = TargetingTestAccess::biased_point(match, u, 100, height - 100, key, 2400);
            EXPECT_GE(corner.first, 0);
            EXPECT_LE(corner.second, height);
            const Point outside = TargetingTestAccess::biased_point(match, u, -50, -50, key, -5);
            EXPECT_EQ(outside, (Point{-50, -50})) << "no radius leaves the centre as it is";
        }
        EXPECT_EQ(directions.size(), 8u);
    }
}

TEST(ApproachPointTest, StructureAndExploreTargetsUseTheirKeysAndRadii) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        Arena arena(2, legacy);
        SimMatch& match = *arena.match;
        const auto [x, y] = arena.open_ground();
        const std::int64_t me = arena.add_unit(0, x, y);
        const std::int64_t wall = arena.add_structure(1, 3, x + 4000, y);
        const UnitState& u = arena.unit(me);
        const BarricadeState& barricade = arena.structure(wall);
        const BaseState& garage = arena.state().bases[1];

        // Attack range 1200: 1200 - 180 = 1020 for a barricade, capped at 2400 for a garage.
        EXPECT_EQ(TargetingTestAccess::structure_route_target(match, u, SimMatch::StructureRef::of(&arena.structure(wall))),
                  TargetingTestAccess::biased_point(match, u, barricade.x, barricade.y,
                                                    VariationKeys::structure_variation_key(legacy, barricade), 1020));
        EXPECT_EQ(TargetingTestAccess::structure_route_target(match, u,
                                                              SimMatch::StructureRef::of(&arena.state().bases[1])),
                  TargetingTestAccess::biased_point(match, u, garage.x, garage.y,
                                                    VariationKeys::structure_variation_key(legacy, garage), 2400));
        const auto [width, height] = match._map_size_mu();
        const std::int64_t px = 1000;
        const std::int64_t py = 2000;
        EXPECT_EQ(TargetingTestAccess::explore_route_target(match, u, px, py),
                  TargetingTestAccess::biased_point(
                      match, u, px, py, VariationKeys::point_variation_key(legacy, {width, height}, {px, py}), 2400));
    }
}


// ---------------------------------------------------------------- native candidates

// An index whose target candidate pairs are scripted. Its near-point answer
// is the whole list (a superset the rules filter) and it sees no barricade
// on any route, as the built-in rules find none in these layouts.
struct PairScript {
    bool offers_pairs = true;
    std::vector<std::int32_t> pairs;
    std::int32_t unit_count = 0;
};

class ScriptedPairIndex final : public test::SilentSpatialIndex {
public:
    explicit ScriptedPairIndex(std::shared_ptr<PairScript> script) : _script(std::move(script)) {}
    bool rebuild(Ints x, Ints, Flags, std::int64_t) override {
        _script->unit_count = static_cast<std::int32_t>(x.size());
        return true;
    }
    void query_radius_indices(std::int64_t, std::int64_t, std::int64_t, std::vector<std::int32_t>& out) override {
        out.clear();
        for (std::int32_t i = 0; i < _script->unit_count; ++i) out.push_back(i);
    }
    void query_hostile_radius_indices(std::int64_t x, std::int64_t y, std::int64_t r, std::int64_t, Ints, Ints,
                                      std::vector<std::int32_t>& out) override {
        query_radius_indices(x, y, r, out);
    }
    void visibility_mask(Ints, Ints, Ints, Ints, std::int64_t, Ints, Ints, std::int64_t,
                         std::vector<std::uint8_t>& out) override {
        out.clear();  // the wrong size: the built-in sight answers
    }
    bool offers_route_candidate_pairs() const override { return _script->offers_pairs; }
    void query_hostile_route_candidate_pairs(std::int64_t, std::int64_t, std::int64_t, std::int64_t, Ints, Ints,
                                             std::int64_t, std::int64_t, Ints, Ints, Ints, std::int64_t,
                                             std::vector<std::int32_t>& out) override {
        out = _script->pairs;
    }

private:
    std::shared_ptr<PairScript> _script;
};

TEST(CurrentTargetTest, NativeCandidatePairsReplaceTheNearPointScan) {
    // Unit indices: 0 me, 1 near (1000 mu), 2 far (3000 mu). The owner's
    // route data holds one record, 0: a hostile barricade 600 mu behind me,
    // on no route, which the direct scan therefore ignores.
    constexpr std::int32_t NEAR = 1;
    constexpr std::int32_t FAR = 2;
    struct Case {
        const char* name;
        bool registered;
        bool offers_pairs;
        std::vector<std::int32_t> pairs;
        std::int32_t chosen;  // unit index
        std::int64_t barricade_blockers;
    };
    const Case cases[] = {
        {"no index", false, true, {}, NEAR, 0},
        {"only the pairs count", true, true, {FAR, -1}, FAR, 0},
        {"a standing record scores by its distance", true, true, {NEAR, -1, FAR, 0}, FAR, 1},
        {"a record past the data scores the route", true, true, {NEAR, -1, FAR, 5}, NEAR, 0},
        {"pairs of odd length", true, true, {FAR}, NEAR, 0},
        {"no pair queries offered", true, false, {FAR, -1}, NEAR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<PairScript>();
        script->offers_pairs = c.offers_pairs;
        script->pairs = c.pairs;
        if (c.registered) {
            NativeSpatialIndexRegistry::register_class(NativeSpatialIndex::CLASS_NAME,
                                                       [script] { return std::make_unique<ScriptedPairIndex>(script); });
        }
        Arena arena(2, false);
        arena.match->performance_profiling_enabled = true;
        const auto [x, y] = arena.open_ground();
        const std::int64_t me = arena.add_unit(0, x, y);
        std::vector<std::int64_t> ids{me};
        ids.push_back(arena.add_unit(1, x + 1000, y));
        ids.push_back(arena.add_unit(1, x + 3000, y, 1));
        arena.add_structure(1, 0, x - 600, y);
        EXPECT_EQ(arena.target_at(rescan_tick(TargetingTestAccess::identity(*arena.match, arena.unit(me))), me),
                  ids[static_cast<std::size_t>(c.chosen)]);

        const Json counters = arena.match->performance_report()["counters"];
        const bool native_path = c.registered && c.offers_pairs && c.pairs.size() % 2 == 0;
        EXPECT_EQ(counters.value("target_native_rescans", 0), native_path ? 1 : 0);
        EXPECT_EQ(counters.value("target_native_candidates", 0), native_path ? c.pairs.size() / 2 : 0);
        EXPECT_EQ(counters.value("target_native_barricade_blockers", 0), c.barricade_blockers);
        NativeSpatialIndexRegistry::unregister_class(NativeSpatialIndex::CLASS_NAME);
    }
}

}  // namespace
}  // namespace qv
