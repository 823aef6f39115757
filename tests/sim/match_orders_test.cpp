/*
 * Checks unit orders, the super's guard step and the choice of a home-defence target, mostly by
 * calling single steps of a hand-built match and now and then by playing whole ticks. A test
 * builds a field, places units and structures, refreshes the per-tick data, calls one step, and
 * then reads the unit, the structures, the events and the queued strikes. Changes made before the
 * refresh reach the cached data; changes made after it test how a step copes with data gone stale.
 * Many cases run under both contracts, because a legacy strike lands during the step while a fair
 * one is only queued. The last tests play the same field with threats indexed and walked and
 * require identical answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_text.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/match_state.hpp"
#include "tests/sim/crowded_field.hpp"
#include "tests/sim/empty_field.hpp"

namespace qv {

// Drives the order, super and home-defence steps on their own.
struct OrdersTestAccess {
    // Everything a tick does before the unit pass that these steps read.
    static void prepare(SimMatch& m) {
        // A snapshot for one tick: after adding units or changing what a tie key is made from, a
        // test has to call this again before it asks a step for a target.
        m._refresh_tick_unit_stat_cache();
        m._rebuild_unit_index();
        m._prepare_tick_unit_positions();
        // Emptied here so that whatever a test later finds in the list was queued by the step it
        // called.
        m._clear_deferred_combat_actions();
    }
    static void execute(SimMatch& m, UnitState& u, std::int64_t dmg, std::int64_t speed) {
        m._execute_unit_order(u, dmg, speed);
    }
    static void finish(SimMatch& m, UnitState& u) { m._finish_unit_order(u); }
    static void super_step(SimMatch& m, UnitState& u, std::int64_t dmg, std::int64_t speed) {
        m._tick_super_defender(u, dmg, speed);
    }
    // Writes its pick into the unit's target_unit_id as well as returning it, with -1 for nobody,
    // so the tests check both.
    static UnitState* near_base(SimMatch& m, UnitState& u, const BaseState& garage, std::int64_t radius) {
        return m._nearest_enemy_unit_near_base(u, garage, radius);
    }
    // Depends on the unit's current target: one that is still a living threat is returned again,
    // without a new search. Reset target_unit_id to force a fresh choice.
    static UnitState* home(SimMatch& m, UnitState& u) { return m._nearest_home_defense_target(u); }
    // Every owner's threats walked in list order, never indexed.
    static void walk_home_threats(SimMatch& m) { m._targeting.home_threat_index_min = SIZE_MAX; }
    // A long list indexed at its first ask of a tick.
    static void index_home_threats_at_once(SimMatch& m) { m._targeting.home_threat_index_from_ask = 1; }
    // An owner past the end of the list reports false, so a caller may ask about more player ids
    // than the match has threat lists for.
    static bool home_threats_indexed(const SimMatch& m, std::int64_t owner) {
        const auto slot = static_cast<std::size_t>(owner);
        return slot < m._targeting.home_threats.size() && m._targeting.home_threats[slot].index.built();
    }
    // This is the match's own list, not a copy, so it changes with the next refresh or queued
    // strike.
    static const std::vector<SimMatch::DeferredCombatAction>& deferred(const SimMatch& m) {
        return m._combat.deferred_actions;
    }
};

namespace {

using Access = OrdersTestAccess;
using Point = std::pair<std::int64_t, std::int64_t>;

using test::STURDY_HP;
using test::add_unit_at;
// Small beside the hit points of the structures and the sturdy units, so one strike lowers them
// without felling them and a test can tell "struck" from "fallen".
constexpr std::int64_t DMG = 10;
// The longest step in one call; a unit with less way to go covers just what is left.
constexpr std::int64_t SPEED = 300;

// Two players on their own teams with no units and no structures; nothing
// spawns and player 1's units stand still (manual mode).
std::shared_ptr<SimMatch> order_field(bool legacy) {
    MatchConfig config = MatchConfig::create(2, 7);
    // The contract follows from the heroes: giving both players the legacy hero selects the legacy
    // one, and leaving the assignments as created selects the fair one.
    if (legacy) {
        config.hero_assignments.assign(2, std::string(HeroCatalog::LEGACY_HERO_ID));
    }
    // A race the catalog does not hold: no procs, so strikes land as dealt.
    config.race_assignments.assign(2, "plain");
    std::shared_ptr<SimMatch> m = test::quiet_field(config, 16);
    m->state.players[1].army_control_mode = std::string(PlayerState::CONTROL_MODE_MANUAL);
    // Checks the fixture itself. The tests choose their expected results by the same flag, so a
    // field under the wrong contract would make their failures misleading.
    EXPECT_EQ(m->_uses_legacy_roster_rng_contract(), legacy);
    return m;
}

// The offset is from the garage of player pid, who must have an entry in bases, since the index is
// not checked.
Point garage_at(const SimMatch& m, std::int64_t pid, std::int64_t dx, std::int64_t dy) {
    const BaseState& garage = m.state.bases[static_cast<std::size_t>(pid)];
    return {garage.x + dx, garage.y + dy};
}

// The middle of the map: open ground, away from every plateau.
Point centre(const SimMatch& m, std::int64_t dx = 0, std::int64_t dy = 0) {
    const auto [w, h] = m._map_size_mu();
    return {w / 2 + dx, h / 2 + dy};
}


// The returned reference points into the barricades vector, so adding or removing a structure can
// invalidate it. Copy what is needed at once, or look the structure up again by id.
BarricadeState& add_structure(SimMatch& m, std::int64_t id, std::int64_t owner, std::string_view kind, Point at,
                              std::int64_t hp) {
    BarricadeState b;
    b.id = id;
    b.player_id = owner;
    b.structure_kind = std::string(kind);
    b.x = at.first;
    b.y = at.second;
    b.hp = hp;
    m.state.barricades.push_back(b);
    return m.state.barricades.back();
}

// Finds dead units too, as long as they are still listed, which is how the tests read or change a
// unit with 0 hit points. The pointer is good only until the list of units changes.
UnitState* unit_with_id(SimMatch& m, std::int64_t id) {
    for (UnitState& u : m.state.units) {
        if (u.id == id) {
            return &u;
        }
    }
    return nullptr;
}

// Null means the structure has left the list; one that has fallen but not been removed is still
// returned, with hp 0.
BarricadeState* structure_with_id(SimMatch& m, std::int64_t id) {
    for (BarricadeState& b : m.state.barricades) {
        if (b.id == id) {
            return &b;
        }
    }
    return nullptr;
}

// Which fields matter depends on the kind: a unit is named by its id with player -1, a base by its
// player with id -1, a barricade or tower by both. The order's point is left as it was.
void give_attack_order(UnitState& u, std::string_view kind, std::int64_t target_id, std::int64_t target_pid) {
    u.has_move_order = true;
    u.order_kind = std::string(UnitState::ORDER_KIND_ATTACK);
    u.order_target_kind = std::string(kind);
    u.order_target_id = target_id;
    u.order_target_player_id = target_pid;
}

// The target fields are cleared so that nothing of an earlier attack order stays behind in the
// move order.
void give_move_order(UnitState& u, Point to) {
    u.has_move_order = true;
    u.order_kind = std::string(UnitState::ORDER_KIND_MOVE);
    u.order_target_kind.clear();
    u.order_target_id = -1;
    u.order_target_player_id = -1;
    u.order_x = to.first;
    u.order_y = to.second;
}

void set_mode(SimMatch& m, std::int64_t pid, std::string_view mode) {
    m.state.players[static_cast<std::size_t>(pid)].army_control_mode = std::string(mode);
}

// Maps "nobody" to -1, the value target_unit_id holds for no target, so a returned pointer and the
// written field can be checked against the same number.
std::int64_t id_of(const UnitState* unit) { return unit != nullptr ? unit->id : -1; }

// ---------------------------------------------------------------- ending an order

TEST(UnitOrderTest, FinishingAnOrderHandsTheUnitBackByControlMode) {
    struct Case {
        const char* name;
        std::string_view mode;
        std::int64_t owner;
        std::int64_t hold_until;
        // True when the unit gives up its wave release, its attack group and its automatic
        // objective; false when all of them stay as they were.
        bool back_to_the_waves;
    };
    // In semi auto the hold is the current tick plus 50, so 80 gives 130. Owner 5 has no record in
    // a two-player match: the order is still cleared, but the wave fields stay, even though player
    // 0 is in semi auto.
    const Case cases[] = {
        {"full auto: waits for the next wave", PlayerState::CONTROL_MODE_FULL_AUTO, 0, 0, true},
        {"semi auto: idles for 50 ticks first", PlayerState::CONTROL_MODE_SEMI_AUTO, 0, 130, true},
        {"manual: stands where it is", PlayerState::CONTROL_MODE_MANUAL, 0, 0, false},
        {"no player record", PlayerState::CONTROL_MODE_SEMI_AUTO, 5, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = order_field(true);
        m->state.tick = 80;
        set_mode(*m, 0, c.mode);
        UnitState& u = add_unit_at(*m, 100, c.owner, centre(*m));
        give_attack_order(u, SimCommand::TARGET_KIND_UNIT, 7, 1);
        // A point unlike the unit's own position, so that keeping it can be told from resetting
        // it.
        u.order_x = 1234;
        u.order_y = 5678;
        u.target_unit_id = 7;
        u.attack_wave_released = true;
        u.attack_group_id = 3;
        u.auto_objective_player_id = 1;
        u.auto_objective_gate = 2;
        // A leftover hold far in the future. The cases that expect 0 thereby show that ending the
        // order overwrites the hold and does not merely leave it alone.
        u.manual_control_until_tick = 999;

        Access::finish(*m, u);
        EXPECT_FALSE(u.has_move_order);
        EXPECT_EQ(u.order_kind, UnitState::ORDER_KIND_MOVE);
        EXPECT_EQ(u.order_target_kind, "");
        EXPECT_EQ(u.order_target_id, -1);
        EXPECT_EQ(u.order_target_player_id, -1);
        EXPECT_EQ(u.target_unit_id, -1);
        EXPECT_EQ(Point(u.order_x, u.order_y), Point(1234, 5678));  // the point is kept
        EXPECT_EQ(u.manual_control_until_tick, c.hold_until);
        EXPECT_EQ(u.attack_wave_released, !c.back_to_the_waves);
        EXPECT_EQ(u.attack_group_id, c.back_to_the_waves ? -1 : 3);
        EXPECT_EQ(u.auto_objective_player_id, c.back_to_the_waves ? -1 : 1);
        EXPECT_EQ(u.auto_objective_gate, c.back_to_the_waves ? -1 : 2);
    }
}

// ---------------------------------------------------------------- attack orders

TEST(UnitOrderTest, AttackOrderStrikesItsTargetOrEndsWhenTheTargetIsGone) {
    // Inside player 1's plot: the attacker 2000 from the garage, a barricade
    // 800 to one side, a tower 800 to the other, an enemy unit 1000 ahead.
    constexpr std::int64_t ATTACKER = 100;
    constexpr std::int64_t ENEMY = 200;
    constexpr std::int64_t OWN = 201;
    constexpr std::int64_t BARRICADE = 300;
    constexpr std::int64_t TOWER = 301;
    // Just a marker, distinct from NOTHING and from the ids placed here; the garage itself is
    // addressed by its player.
    constexpr std::int64_t GARAGE = -2;  // player 1's garage in `struck`
    constexpr std::int64_t NOTHING = -1;
    struct Case {
        const char* name;
        std::string_view kind;
        std::int64_t target_id;
        std::int64_t target_pid;
        // Applied after the order is given and before the refresh, so the step meets a target that
        // was lost while the order stood.
        void (*change)(SimMatch&);
        std::int64_t struck;
    };
    // None of the changes captures anything, which lets them convert to the plain function pointer
    // in Case. They can still use the ids above because those are compile-time constants.
    const auto none = [](SimMatch&) {};
    // Only a barricade order has a second stage: once the barricade is gone, the garage of the
    // player named in the order becomes the target. With player -1, or with that garage destroyed,
    // there is nothing to go on to and the order ends. A tower order ends with its tower.
    const Case cases[] = {
        {"unit: alive and hostile", SimCommand::TARGET_KIND_UNIT, ENEMY, -1, none, ENEMY},
        {"unit: dead", SimCommand::TARGET_KIND_UNIT, ENEMY, -1, [](SimMatch& m) { unit_with_id(m, ENEMY)->hp = 0; },
         NOTHING},
        {"unit: no such id", SimCommand::TARGET_KIND_UNIT, 999, -1, none, NOTHING},
        {"unit: not hostile", SimCommand::TARGET_KIND_UNIT, OWN, -1, none, NOTHING},
        {"barricade: standing", SimCommand::TARGET_KIND_BARRICADE, BARRICADE, 1, none, BARRICADE},
        {"barricade: fallen, the garage behind it next", SimCommand::TARGET_KIND_BARRICADE, BARRICADE, 1,
         [](SimMatch& m) { structure_with_id(m, BARRICADE)->hp = 0; }, GARAGE},
        {"barricade: removed, the garage behind it next", SimCommand::TARGET_KIND_BARRICADE, BARRICADE, 1,
         [](SimMatch& m) { m.state.barricades.erase(m.state.barricades.begin()); }, GARAGE},
        {"barricade: fallen and the garage destroyed", SimCommand::TARGET_KIND_BARRICADE, BARRICADE, 1,
         [](SimMatch& m) {
             // Both stages are gone here, the barricade and the garage behind it, so the order has
             // nothing left to strike.
             structure_with_id(m, BARRICADE)->hp = 0;
             m.state.bases[1].destroyed = true;
         },
         NOTHING},
        {"barricade: fallen, no garage named", SimCommand::TARGET_KIND_BARRICADE, BARRICADE, -1,
         [](SimMatch& m) { structure_with_id(m, BARRICADE)->hp = 0; }, NOTHING},
        {"tower: standing", SimCommand::TARGET_KIND_TOWER, TOWER, 1, none, TOWER},
        {"tower: fallen, no way on to the garage", SimCommand::TARGET_KIND_TOWER, TOWER, 1,
         [](SimMatch& m) { structure_with_id(m, TOWER)->hp = 0; }, NOTHING},
        {"base: standing", SimCommand::TARGET_KIND_BASE, -1, 1, none, GARAGE},
        {"base: destroyed", SimCommand::TARGET_KIND_BASE, -1, 1, [](SimMatch& m) { m.state.bases[1].destroyed = true; },
         NOTHING},
        {"base: one's own", SimCommand::TARGET_KIND_BASE, -1, 0, none, NOTHING},
        {"a target kind outside the four", "bridge", BARRICADE, 1, none, NOTHING},
    };
    for (bool legacy : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            auto m = order_field(legacy);
            // Must be the first structure added: the "removed" case erases the first entry of the
            // list and means this barricade.
            add_structure(*m, BARRICADE, 1, BarricadeState::STRUCTURE_KIND_BARRICADE, garage_at(*m, 1, 800, -2000), 500);
            add_structure(*m, TOWER, 1, BarricadeState::STRUCTURE_KIND_TOWER, garage_at(*m, 1, -800, -2000), 500);
            add_unit_at(*m, ENEMY, 1, garage_at(*m, 1, 0, -1000));
            // At 900 from the attacker this one is nearer than the enemy at 1000, so a step that
            // struck the nearest unit instead of the ordered one would show up.
            add_unit_at(*m, OWN, 0, garage_at(*m, 1, 0, -1100));
            // Added last, which keeps the reference good through the step and makes the attacker
            // the last unit in the snapshot below.
            UnitState& u = add_unit_at(*m, ATTACKER, 0, garage_at(*m, 1, 0, -2000));
            give_attack_order(u, c.kind, c.target_id, c.target_pid);
            c.change(*m);
            Access::prepare(*m);
            // Copied after the change and the refresh, so any difference found later comes from
            // the step alone.
            const MatchState before = m->state;

            // Each target that can be struck is in reach from the start, so a single call has to
            // produce the strike.
            Access::execute(*m, u, DMG, SPEED);
            if (c.struck == NOTHING) {
                EXPECT_FALSE(u.has_move_order);
                EXPECT_EQ(u.order_kind, UnitState::ORDER_KIND_MOVE);
                EXPECT_EQ(u.order_target_kind, "");
                // The end is quiet: no step, no strike, no event.
                EXPECT_EQ(Point(u.x, u.y), Point(before.units.back().x, before.units.back().y));
                EXPECT_EQ(u.attack_cooldown, 0);
                EXPECT_TRUE(Access::deferred(*m).empty());
                EXPECT_EQ(m->state.barricades, before.barricades);
                EXPECT_EQ(m->state.bases, before.bases);
                EXPECT_TRUE(m->state.events.empty());
                continue;
            }
            // An attack order never ends by reaching its target.
            EXPECT_TRUE(u.has_move_order);
            EXPECT_EQ(u.order_kind, UnitState::ORDER_KIND_ATTACK);
            EXPECT_GT(u.attack_cooldown, 0);
            // Under the fair contract the step only queues the strike and the hit points have not
            // moved yet, so the queue entry is what gets checked.
            if (!legacy) {
                ASSERT_EQ(Access::deferred(*m).size(), 1u);
                const SimMatch::DeferredCombatAction& queued = Access::deferred(*m)[0];
                EXPECT_EQ(queued.source_id, ATTACKER);
                EXPECT_EQ(queued.target_is_garage, c.struck == GARAGE);
                // For a garage the entry carries the player's id, here 1, and target_is_garage
                // tells it apart from a unit or structure with the same number.
                EXPECT_EQ(queued.target_id, c.struck == GARAGE ? 1 : c.struck);
                continue;
            }
            // Each line compares "lost hit points" with "was the target", so it fails both when
            // the target is spared and when a bystander is hit.
            EXPECT_EQ(m->state.bases[1].hp < before.bases[1].hp, c.struck == GARAGE);
            // The barricade may be gone or already at 0 hit points. A missing one is skipped, and
            // the test for hp above 0 keeps a fallen one from passing as struck.
            if (const BarricadeState* b = structure_with_id(*m, BARRICADE)) {
                EXPECT_EQ(b->hp < 500 && b->hp > 0, c.struck == BARRICADE);
            }
            EXPECT_EQ(structure_with_id(*m, TOWER)->hp < 500, c.struck == TOWER);
            EXPECT_EQ(unit_with_id(*m, ENEMY)->hp < STURDY_HP, c.struck == ENEMY);
        }
    }
}

TEST(UnitOrderTest, AttackOrderOnAUnitThatDiesEndsOnTheNextTick) {
    struct Case {
        std::string_view mode;
        std::int64_t hold_until;
        bool released_after;
    };
    // The hold counts from the tick on which the order ends, not from the killing strike: it ends
    // on tick 51, so semi auto holds until 101.
    const Case cases[] = {
        {PlayerState::CONTROL_MODE_SEMI_AUTO, 51 + 50, false},
        {PlayerState::CONTROL_MODE_MANUAL, 0, true},
        {PlayerState::CONTROL_MODE_FULL_AUTO, 0, false},
    };
    for (bool legacy : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.mode) + (legacy ? " (legacy)" : " (fair)"));
            auto m = order_field(legacy);
            m->state.tick = 50;
            set_mode(*m, 0, c.mode);
            // With 1 hit point the target dies to the first strike.
            add_unit_at(*m, 200, 1, centre(*m, 500, 0), 1);
            UnitState& u = add_unit_at(*m, 100, 0, centre(*m));
            give_attack_order(u, SimCommand::TARGET_KIND_UNIT, 200, -1);

            m->tick();  // tick 50: the strike kills, the resolution removes the target
            // Stops the test unless exactly the attacker is left, because it is read by position
            // from here on. It was added second and moves to the front once the target is removed.
            ASSERT_EQ(m->state.units.size(), 1u);
            EXPECT_TRUE(m->state.units[0].has_move_order);
            // The attacker kept its order through the tick of the kill, since the target was still
            // there when the order was carried out.
            m->tick();  // tick 51: the target is gone and the order ends
            const UnitState& after = m->state.units[0];
            EXPECT_FALSE(after.has_move_order);
            EXPECT_EQ(after.target_unit_id, -1);
            EXPECT_EQ(after.manual_control_until_tick, c.hold_until);
            EXPECT_EQ(after.attack_wave_released, c.released_after);
        }
    }
}

// ---------------------------------------------------------------- move orders

TEST(UnitOrderTest, MoveOrderEndsWithin250WithoutAFurtherStep) {
    struct Case {
        std::int64_t distance;
        bool ends;
    };
    // The limit is inclusive and tested before the step. From 250 the order ends with no movement;
    // from 251 the unit walks the whole 251, stands on the point and still has its order, which
    // only another call would end. From 5000 it walks 300, to 4700.
    const Case cases[] = {{0, true}, {249, true}, {250, true}, {251, false}, {5000, false}};
    for (bool legacy : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.distance) + (legacy ? " (legacy)" : " (fair)"));
            auto m = order_field(legacy);
            // Placed straight along y, so the distance is an exact integer and rounding cannot
            // blur the difference between 250 and 251.
            UnitState& u = add_unit_at(*m, 100, 0, centre(*m, 0, c.distance));
            u.attack_wave_released = true;
            give_move_order(u, centre(*m));
            Access::prepare(*m);
            Access::execute(*m, u, DMG, SPEED);
            EXPECT_EQ(u.has_move_order, !c.ends);
            const std::int64_t step = c.ends ? 0 : std::min(SPEED, c.distance);
            EXPECT_EQ(Point(u.x, u.y), centre(*m, 0, c.distance - step));
            // Full auto: an arrived unit goes back to waiting for a wave.
            EXPECT_EQ(u.attack_wave_released, !c.ends);
        }
    }
}

TEST(UnitOrderTest, MoveOrderFightsThroughABarricadeOnTheWayThenWalksOn) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        auto m = order_field(legacy);
        set_mode(*m, 0, PlayerState::CONTROL_MODE_MANUAL);
        const Point destination = centre(*m, 0, 8000);
        BarricadeState& wall = add_structure(*m, 300, 1, BarricadeState::STRUCTURE_KIND_BARRICADE, centre(*m, 0, 3000), 40);
        // Copied now because the reference to the wall cannot be used once the ticks start
        // removing structures.
        const std::int64_t wall_y = wall.y;
        UnitState& u = add_unit_at(*m, 100, 0, centre(*m));
        give_move_order(u, destination);

        bool struck_under_order = false;
        std::int64_t fell_at = -1;
        std::int64_t arrived_at = -1;
        // The bound turns a walker that gets stuck into a failed expectation instead of an endless
        // loop: arrived_at would still be -1.
        for (int i = 0; i < 400 && arrived_at < 0; ++i) {
            // Read before the call, since tick() advances the counter; the ticks recorded below
            // are those that were played.
            const std::int64_t tick = m->state.tick;
            const BarricadeState* standing = structure_with_id(*m, 300);
            const std::int64_t hp_before = standing != nullptr ? standing->hp : 0;
            m->tick();
            const UnitState& walker = m->state.units.at(0);
            // Looked up again because the tick may have removed the wall, which would leave the
            // earlier pointer stale.
            standing = structure_with_id(*m, 300);
            if (standing != nullptr) {
                // It never walks through a standing wall.
                EXPECT_LT(walker.y, wall_y) << "tick " << tick;
                // Remembers that at least one blow fell while the move order was still held, so
                // the order is not dropped for the fight and given back later.
                struck_under_order = struck_under_order || (standing->hp < hp_before && walker.has_move_order);
            } else if (fell_at < 0) {
                fell_at = tick;
            }
            if (!walker.has_move_order) {
                arrived_at = tick;
            }
        }
        EXPECT_TRUE(struck_under_order);
        // Pinned: a peon's reach, strikes and steps put the fall and the
        // arrival at these ticks in both contracts; a change must be deliberate.
        EXPECT_EQ(fell_at, 76);
        EXPECT_EQ(arrived_at, 94);
        const UnitState& walker = m->state.units.at(0);
        EXPECT_LE(FixedMath::dist(walker.x, walker.y, destination.first, destination.second),
                  Balance::MOVE_ORDER_ARRIVE_MU);
    }
}

// ---------------------------------------------------------------- the super defender

TEST(SuperDefenderTest, ExpiresGuardsTheGarageOnALeashAndWalksHome) {
    constexpr std::int64_t SUPER = 100;
    constexpr std::int64_t ENEMY = 200;
    enum class Move { STAYS, CLOSER };
    struct Case {
        const char* name;
        // Super and enemy stand on one line out from the garage, so the gap between them is the
        // plain difference: 4000 and 4300 are 300 apart.
        std::int64_t super_out;  // distance from the garage (along +y)
        std::int64_t enemy_out;  // -1: no enemy
        std::int64_t expire_tick;
        bool garage_destroyed;
        bool expired;
        // The super starts with target 77, which belongs to no unit. Seeing 77 afterwards means
        // the step ended before it looked for a target; -1 means it looked or gave up and cleared
        // it.
        std::int64_t target;
        Move move;
    };
    // The match stands at tick 200: an expiry at 200 has come, one at 201 has not, and 0 means
    // none. The guard radius is measured from the garage and includes its edge, so an enemy at
    // 4300 is fought and one at 4301 is not, though both are within about 300 of the super.
    const Case cases[] = {
        {"expires at its tick, before acting", 3000, 3300, 200, false, true, 77, Move::STAYS},
        {"one tick before its expiry it still acts", 3000, -1, 201, false, false, -1, Move::CLOSER},
        {"an expiry tick of 0 never comes", 1150, -1, 0, false, false, -1, Move::STAYS},
        {"without a garage it stands, even beside an enemy", 3000, 3300, 0, true, false, -1, Move::STAYS},
        {"6000 out it walks home past an enemy in reach", 6000, 6300, 0, false, false, -1, Move::CLOSER},
        {"4000 out it fights an enemy 4300 from the garage", 4000, 4300, 0, false, false, ENEMY, Move::STAYS},
        {"an enemy 4301 from the garage is left alone", 4000, 4301, 0, false, false, -1, Move::CLOSER},
        {"1150 out with no enemy it stands", 1150, -1, 0, false, false, -1, Move::STAYS},
        {"1050 out with no enemy it stands", 1050, -1, 0, false, false, -1, Move::STAYS},
        {"3000 out with no enemy it walks home", 3000, -1, 0, false, false, -1, Move::CLOSER},
    };
    for (bool legacy : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            auto m = order_field(legacy);
            m->state.tick = 200;
            if (c.enemy_out >= 0) {
                // Placed before the super, because adding a unit later could invalidate the
                // reference held to it.
                add_unit_at(*m, ENEMY, 1, garage_at(*m, 0, 0, c.enemy_out));
            }
            UnitState& s = add_unit_at(*m, SUPER, 0, garage_at(*m, 0, 0, c.super_out), 1000);
            s.is_super = true;
            s.archetype_id = std::string(UnitState::ARCHETYPE_SUPER);
            s.super_expire_tick = c.expire_tick;
            s.has_move_order = true;  // a super never keeps an order
            s.target_unit_id = 77;
            m->state.bases[0].destroyed = c.garage_destroyed;
            Access::prepare(*m);
            const BaseState& garage = m->state.bases[0];
            const std::int64_t before = FixedMath::dist(s.x, s.y, garage.x, garage.y);

            Access::super_step(*m, s, DMG, SPEED);
            EXPECT_FALSE(s.has_move_order);
            EXPECT_EQ(s.hp, c.expired ? 0 : 1000);
            if (c.expired) {
                // An expiry is credited to no player, although the super ends with 0 hit points as
                // if it had been killed.
                EXPECT_EQ(s.last_hit_by_pid, -1);
                EXPECT_EQ(m->state.events, std::vector<std::string>{"t200 super_expired id=100 owner=0"});
            } else {
                EXPECT_TRUE(m->state.events.empty());
            }
            EXPECT_EQ(s.target_unit_id, c.target);
            const std::int64_t after = FixedMath::dist(s.x, s.y, garage.x, garage.y);
            if (c.move == Move::STAYS) {
                EXPECT_EQ(after, before);
            } else {
                EXPECT_LT(after, before);
                // The walk home stops short of the garage, so a super that is sent back does not
                // end up on top of it.
                EXPECT_GE(after, Balance::UNIT_ATTACK_RANGE_MU);
            }
            // Only the fight strikes.
            const bool fights = c.target == ENEMY;
            EXPECT_EQ(s.attack_cooldown > 0, fights);
            if (c.enemy_out >= 0) {
                const std::int64_t enemy_hp = unit_with_id(*m, ENEMY)->hp;
                // One condition for both contracts: legacy lowers the enemy's hit points at once,
                // fair leaves them alone and queues the strike.
                EXPECT_EQ(enemy_hp < STURDY_HP || !Access::deferred(*m).empty(), fights);
            }
        }
    }
}

TEST(SuperDefenderTest, NearestEnemyNearTheGarageIsNearestToTheSuper) {
    // The unit stands 3000 north of its garage; radius 4300 around the garage.
    struct Placed {
        std::int64_t id;
        std::int64_t owner;
        Point offset;  // from the garage
        std::int64_t hp;
    };
    struct Case {
        const char* name;
        std::vector<Placed> units;
        std::int64_t legacy_pick;
        std::int64_t fair_pick;
    };
    // The radius counts from the garage, the choice from the unit. In the first case unit 1 is
    // 1000 from the garage but 4000 from the defender, while unit 2 is 4000 from the garage and
    // 1000 from the defender, so 2 wins. In the tie both are 1000 away: legacy takes the lower id
    // 5, fair keeps 8, which is listed first.
    const Case cases[] = {
        {"nearest to the unit, not to the garage", {{1, 1, {0, 1000}, 50}, {2, 1, {0, -4000}, 50}}, 2, 2},
        {"exactly the radius from the garage counts", {{1, 1, {0, 4300}, 50}}, 1, 1},
        {"one past the radius does not", {{1, 1, {0, 4301}, 50}}, -1, -1},
        {"own and dead units are passed over", {{1, 0, {0, -3100}, 50}, {2, 1, {0, -3100}, 0}, {3, 1, {0, 2000}, 50}}, 3, 3},
        // Identical but for their ids: the fair keys are equal, the first met stays.
        {"equal distances", {{8, 1, {-1000, -3000}, 50}, {5, 1, {1000, -3000}, 50}}, 5, 8},
        {"nobody near", {}, -1, -1},
    };
    for (bool legacy : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            auto m = order_field(legacy);
            for (const Placed& p : c.units) {
                add_unit_at(*m, p.id, p.owner, garage_at(*m, 0, p.offset.first, p.offset.second), p.hp);
            }
            UnitState& u = add_unit_at(*m, 100, 0, garage_at(*m, 0, 0, -3000));
            // A leftover target, which must be replaced even when nobody is found; the empty case
            // expects -1 here.
            u.target_unit_id = 77;
            Access::prepare(*m);
            const std::int64_t expected = legacy ? c.legacy_pick : c.fair_pick;
            EXPECT_EQ(id_of(Access::near_base(*m, u, m->state.bases[0], Balance::SUPER_BASE_GUARD_RADIUS_MU)), expected);
            EXPECT_EQ(u.target_unit_id, expected);
        }
    }
}

// ---------------------------------------------------------------- home defence

TEST(HomeDefenseTest, NearestThreatToTheUnitUnlessItsTargetIsAlreadyOne) {
    // Threats 3000 east and west of player 0's garage; the defender far to
    // the east, so the east one is nearer; one more enemy far from any garage.
    constexpr std::int64_t EAST = 11;
    constexpr std::int64_t WEST = 12;
    constexpr std::int64_t FAR = 13;
    struct Case {
        const char* name;
        std::int64_t current;
        // Runs before the threats are gathered, so its effect is in the lists; after_refresh
        // changes the match when the lists already exist, and the search has to notice a death by
        // itself.
        void (*before_refresh)(SimMatch&);
        void (*after_refresh)(SimMatch&);
        std::int64_t pick;
        std::int64_t written;
    };
    const auto none = [](SimMatch&) {};
    // Dropping the current target does not end the search: the nearest living threat takes its
    // place, and -1 is written only when no threat is left.
    const Case cases[] = {
        {"the threat nearest to the unit", -1, none, none, EAST, EAST},
        {"a current target among the threats is kept, nothing written", WEST, none, none, WEST, WEST},
        {"a current target that is no threat is dropped", FAR, none, none, EAST, EAST},
        {"a current target killed since the refresh is dropped", WEST, none,
         [](SimMatch& m) { unit_with_id(m, WEST)->hp = 0; }, EAST, EAST},
        {"a threat killed since the refresh is passed over", -1, none,
         [](SimMatch& m) { unit_with_id(m, EAST)->hp = 0; }, WEST, WEST},
        {"no threats", FAR, [](SimMatch& m) { m.state.units.erase(m.state.units.begin(), m.state.units.begin() + 2); },
         none, -1, -1},
        {"the garage destroyed: no threats", EAST, [](SimMatch& m) { m.state.bases[0].destroyed = true; }, none, -1,
         -1},
        {"the owner out of the match: no threats", EAST, [](SimMatch& m) { m.state.players[0].alive = false; }, none, -1,
         -1},
    };
    for (bool legacy : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            auto m = order_field(legacy);
            add_unit_at(*m, EAST, 1, garage_at(*m, 0, 3000, 0));
            add_unit_at(*m, WEST, 1, garage_at(*m, 0, -3000, 0));
            // Only 2236 from the defender, yet no case picks it: an enemy that threatens no garage
            // is not a candidate, however near it is.
            add_unit_at(*m, FAR, 1, {m->_map_size_mu().first - 2000, 2000});
            // Its own distance from the garage plays no part.
            UnitState& u = add_unit_at(*m, 100, 0, {m->_map_size_mu().first - 4000, 3000});
            u.target_unit_id = c.current;
            c.before_refresh(*m);
            Access::prepare(*m);
            c.after_refresh(*m);
            // Looked up again because the "no threats" case erases the first two units, EAST and
            // WEST, which moves the defender to another place in the list.
            UnitState& defender = *unit_with_id(*m, 100);
            EXPECT_EQ(id_of(Access::home(*m, defender)), c.pick);
            EXPECT_EQ(defender.target_unit_id, c.written);
        }
    }
}

TEST(HomeDefenseTest, EqualDistancesGoToTheLowerIdInLegacyAndTheTieKeyInFair) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        auto m = order_field(legacy);
        // Listed higher id first; identical otherwise, so the fair keys are equal.
        add_unit_at(*m, 12, 1, garage_at(*m, 0, -3000, 0));
        add_unit_at(*m, 11, 1, garage_at(*m, 0, 3000, 0));
        UnitState& u = add_unit_at(*m, 100, 0, garage_at(*m, 0, 0, 20000));
        Access::prepare(*m);
        // Both threats are 3000 to the side of the line the defender stands on, so neither is
        // nearer. Legacy decides by id, and fair, with equal keys, keeps the first one listed.
        EXPECT_EQ(id_of(Access::home(*m, u)), legacy ? 11 : 12);

        // Distinct fair keys: the smaller one wins.
        m->state.units[0].spawn_tick = 5;
        m->state.units[1].spawn_tick = 9;
        // Without this the earlier pick would still be a valid threat and would be kept, and the
        // new keys would not be consulted.
        u.target_unit_id = -1;
        Access::prepare(*m);
        // Asked from the match, so the expectation follows the key rule in force instead of
        // repeating how a key is made.
        const std::int64_t key_12 = m->_unit_target_tie_key(&m->state.units[0]);
        const std::int64_t key_11 = m->_unit_target_tie_key(&m->state.units[1]);
        ASSERT_NE(key_11, key_12);
        EXPECT_EQ(id_of(Access::home(*m, u)), key_11 < key_12 ? 11 : 12);
    }
}

// A garage crowded past the length at which threats are indexed: the index
// must answer as the walk over the list in list order, ties included.
TEST(HomeDefenseTest, ACrowdedGarageAnswersAsTheWalkOverItsThreats) {
    // Twenty threats 1500 from a point C beside player 0's garage (integer
    // offsets of equal length), four more 4243 out; listed so that the first
    // listed is not the first a cell search meets.
    const std::vector<Point> ring = {{-1200, 900}, {1500, 0},    {0, 1500},    {-1500, 0},   {0, -1500},
                                     {900, 1200},  {-900, 1200}, {900, -1200}, {-900, -1200}, {1200, 900},
                                     {1200, -900}, {-1200, -900}, {3000, 3000}, {-3000, 3000}, {3000, -3000},
                                     {-3000, -3000}, {1500, 0},  {-1500, 0},   {0, 1500},    {0, -1500},
                                     {1200, 900},  {-900, 1200}, {900, -1200}, {-1200, -900}};
    // The id follows from the position in the list. For example, positions 1 and 16 share the spot
    // (1500, 0), which makes ids 12 and 27 the pair for the "next listed on its spot" case.
    constexpr std::int64_t FIRST = 11;  // threat ids are FIRST + list position
    constexpr std::int64_t DEFENDER = 100;
    struct Case {
        const char* name;
        Point defender;  // from C
        std::int64_t current;
        void (*after_refresh)(SimMatch&);
        // The value -1 already means that nobody was picked, so a different one marks the cases
        // where only agreement between the two ways is required.
        std::int64_t pick;  // -2: whatever the walk picks
    };
    const auto none = [](SimMatch&) {};
    // From (1600, 0) the spot (1500, 0) is 100 away, and from (-1300, -1000) the spot (-1200,
    // -900) is 141 away. Each holds two threats with equal keys, so the lower list position has to
    // win even if a cell search meets the other one first.
    const Case cases[] = {
        {"equal distances and keys: the first listed", {0, 0}, -1, none, FIRST},
        {"the nearest spot: the first listed on it", {1600, 0}, -1, none, FIRST + 1},
        {"the nearest spot listed late: the first listed on it", {-1300, -1000}, -1, none, FIRST + 11},
        {"the nearest killed since the refresh: the next listed on its spot", {1600, 0}, -1,
         [](SimMatch& m) { unit_with_id(m, FIRST + 1)->hp = 0; }, FIRST + 16},
        {"a far current target is kept", {0, 0}, FIRST + 14, none, FIRST + 14},
        {"a current target killed: the nearest", {0, 0}, FIRST + 14,
         [](SimMatch& m) { unit_with_id(m, FIRST + 14)->hp = 0; }, FIRST},
        {"a current target that is no threat: the nearest", {1600, 0}, DEFENDER, none, FIRST + 1},
        {"a defender far outside the threats", {40000, -20000}, -1, none, -2},
        {"tie keys that differ among the equally near", {0, 0}, -1,
         [](SimMatch& m) {
             for (UnitState& u : m.state.units) {
                 // Gives 2, 4, 1, 3, 0 for ids 11 to 15 and then repeats, so the equally near
                 // threats differ in spawn tick while some still share one.
                 if (u.owner_id == 1) u.spawn_tick = (u.id * 7) % 5;
             }
             // This change comes after the refresh, so the refresh is repeated to bring the new
             // spawn ticks in before the first ask.
             Access::prepare(m);
         },
         -2},
    };
    // Builds the same fair field for either way of searching; only the setting for the index
    // differs, so a different answer can come from nothing else.
    const auto field = [&ring](bool walk, const Case& c) {
        auto m = order_field(false);
        if (walk) {
            Access::walk_home_threats(*m);
        } else {
            Access::index_home_threats_at_once(*m);
        }
        // The centre of the ring, not the garage. The farthest spots, such as (3000, -3000), lie
        // 5831 from the garage and still have to count as threats.
        const auto [gx, gy] = garage_at(*m, 0, 2000, 0);
        for (std::size_t k = 0; k < ring.size(); ++k) {
            add_unit_at(*m, FIRST + static_cast<std::int64_t>(k), 1, {gx + ring[k].first, gy + ring[k].second});
        }
        UnitState& u = add_unit_at(*m, DEFENDER, 0, {gx + c.defender.first, gy + c.defender.second});
        u.target_unit_id = c.current;
        Access::prepare(*m);
        c.after_refresh(*m);
        return m;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two separate matches, because asking for a target writes to the defender and would
        // influence a second search in the same match.
        auto walked = field(true, c);
        auto indexed = field(false, c);
        UnitState& walker = *unit_with_id(*walked, DEFENDER);
        UnitState& searcher = *unit_with_id(*indexed, DEFENDER);
        const std::int64_t by_walk = id_of(Access::home(*walked, walker));
        EXPECT_EQ(id_of(Access::home(*indexed, searcher)), by_walk);
        EXPECT_EQ(searcher.target_unit_id, walker.target_unit_id);
        // Proves that the two answers came from different searches; if both sides had walked the
        // list, their agreement would mean nothing. The index is expected even where the current
        // target is kept.
        EXPECT_TRUE(Access::home_threats_indexed(*indexed, 0));
        EXPECT_FALSE(Access::home_threats_indexed(*walked, 0));
        if (c.pick != -2) {
            EXPECT_EQ(by_walk, c.pick);
        }
        // A second ask in the same tick answers from the index already built.
        searcher.target_unit_id = c.current;
        EXPECT_EQ(id_of(Access::home(*indexed, searcher)), by_walk);
    }
}

// A crowded field (100 units a player at their garages, marching on each
// other) played with the threats indexed, with them walked, and indexed but
// restored from its stored text every few ticks: the same hash at every tick.
TEST(HomeDefenseTest, ACrowdedFieldPlaysAlikeIndexedWalkedAndRestored) {
    // Takes a state through its stored text and builds a new match from it. Only what the text
    // holds survives, so caches and indexes start afresh; a state that cannot be read back gives
    // null.
    const auto stored_and_read = [](const MatchState& state) {
        std::optional<MatchState> read = MatchState::from_dict(*JsonText::parse(JsonText::plain(state.to_dict())));
        return read.has_value() ? SimMatch::from_state(std::move(*read)) : nullptr;
    };
    // Units as a stored match holds them (the reading fills what these leave out).
    const auto crowded = [&stored_and_read] {
        return stored_and_read(test::crowded_field(100, 50, true));
    };
    // All three start from the same text, so any difference in the hashes must arise during play.
    std::shared_ptr<SimMatch> indexed = crowded();
    std::shared_ptr<SimMatch> walked = crowded();
    std::shared_ptr<SimMatch> restored = crowded();
    ASSERT_NE(indexed, nullptr);
    ASSERT_NE(walked, nullptr);
    ASSERT_NE(restored, nullptr);
    // The other two keep the usual thresholds, so they index a list only when the match itself
    // decides to.
    Access::walk_home_threats(*walked);
    bool used_index = false;
    for (int i = 0; i < 60 && !indexed->state.over; ++i) {
        // Restores before the tick at i = 5, 11, 17 and so on, which lets several ticks build on
        // each restored state.
        if (i % 6 == 5) {
            restored = stored_and_read(restored->state);
            ASSERT_NE(restored, nullptr);
        }
        indexed->tick();
        walked->tick();
        restored->tick();
        // Slots without a player simply report false, so the bound only has to be high enough for
        // the field.
        for (std::int64_t pid = 0; pid < 12; ++pid) {
            used_index = used_index || Access::home_threats_indexed(*indexed, pid);
        }
        const std::string hash = walked->state.state_hash();
        // Stops at the first tick that differs, since every later hash would only carry the same
        // difference on. The tick shown is the one about to be played, because the counter has
        // already advanced.
        ASSERT_EQ(indexed->state.state_hash(), hash) << "tick " << walked->state.tick;
        ASSERT_EQ(restored->state.state_hash(), hash) << "tick " << walked->state.tick;
    }
    // Without at least one index built during the run, the match between indexed and walked play
    // would prove nothing.
    EXPECT_TRUE(used_index);
}

}  // namespace
}  // namespace qv
