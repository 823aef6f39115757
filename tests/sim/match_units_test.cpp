#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/sim/empty_field.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/player_state.hpp"

namespace qv {

// Reaches the private building blocks of the unit pass.
class UnitsTestAccess {
public:
    static void move_to_order(SimMatch& match, UnitState& u, std::int64_t speed) { match._move_to_order(u, speed); }
    static std::pair<std::int64_t, std::int64_t> local_side(const SimMatch& match, std::int64_t pid) {
        return match._orient_local_offset_for_player(pid, 1, 0);
    }
    // The picture of a new tick, as the stat refresh makes it.
    static void next_tick(SimMatch& match) {
        match.state.tick += 1;
        match._refresh_tick_unit_stat_cache();
    }
};

namespace {

using Point = std::pair<std::int64_t, std::int64_t>;

// Ids far above anything seeding hands out.
constexpr std::int64_t ATTACKER_ID = 9001;
constexpr std::int64_t TARGET_ID = 9002;
// Large enough that no test kills a unit it does not mean to.
constexpr std::int64_t STURDY_HP = 100000;

std::shared_ptr<SimMatch> empty_field(bool legacy) { return test::empty_field(legacy, 16); }

// The middle of the map: far from every garage and gate.
Point centre(const SimMatch& match) {
    const auto [w, h] = match._map_size_mu();
    return {w / 2, h / 2};
}

UnitState soldier(std::int64_t id, std::int64_t owner, std::int64_t x, std::int64_t y) {
    UnitState u;
    u.id = id;
    u.owner_id = owner;
    u.x = x;
    u.y = y;
    u.hp = STURDY_HP;
    u.attack_wave_released = true;
    return u;
}

UnitState& add(SimMatch& match, const UnitState& unit) {
    match.state.units.push_back(unit);
    return match.state.units.back();
}

UnitState* find(SimMatch& match, std::int64_t id) { return match._find_unit_by_id(id); }

// Player 1 stands still: its units never strike or move on their own.
void freeze_player(SimMatch& match, std::int64_t pid) {
    match.state.players[static_cast<std::size_t>(pid)].army_control_mode =
        std::string(PlayerState::CONTROL_MODE_MANUAL);
}

// ---------------------------------------------------------------- single steps

struct StepCase {
    const char* name;
    Point target;
    std::int64_t speed;
    std::int64_t stop;
    Point expected;  // offset from the start
};

TEST(UnitMovementTest, StepTowardMovesTruncatedComponentsAndStopsShortOfTheStopDistance) {
    const StepCase cases[] = {
        // Targets stay short of the arena's plot cliffs on either side of the centre.
        {"both components truncate to 0: one mu along the larger (y)", {300, 400}, 1, 0, {0, 1}},
        {"equal components: the tie goes to x", {300, 300}, 1, 0, {1, 0}},
        {"100 mu beyond the default stop distance", {780, 1040}, 340, 1200, {60, 80}},
        {"negative components truncate toward zero", {-1000, -2000}, 100, 0, {-44, -89}},
        {"speed caps the step", {0, 5000}, 340, 1200, {0, 340}},
        {"exactly at the stop distance", {0, 1200}, 340, 1200, {0, 0}},
        {"inside the stop distance", {700, 0}, 340, 1200, {0, 0}},
        {"already on the target", {0, 0}, 340, 0, {0, 0}},
        {"speed 0 never moves", {0, 5000}, 0, 0, {0, 0}},
    };
    for (bool legacy : {true, false}) {
        for (const StepCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            auto match = empty_field(legacy);
            const auto [cx, cy] = centre(*match);
            UnitState& u = add(*match, soldier(ATTACKER_ID, 0, cx, cy));
            const std::int64_t tx = cx + c.target.first;
            const std::int64_t ty = cy + c.target.second;
            match->_step_toward(u, tx, ty, c.speed, FixedMath::dist(cx, cy, tx, ty), c.stop);
            EXPECT_EQ(u.x - cx, c.expected.first);
            EXPECT_EQ(u.y - cy, c.expected.second);
        }
    }
}

TEST(UnitMovementTest, TangentialSlideTakesTheFreeCandidateNearerTheGoalThenTheOwnersSide) {
    auto match = empty_field(false);
    const auto [w, h] = match->_map_size_mu();
    (void)h;

    // Equal distances: whichever way the goal lies, the unit slides toward its
    // owner's local side. A goal perpendicular to the side puts the tangent on it.
    const auto [sx, sy] = UnitsTestAccess::local_side(*match, 0);
    ASSERT_TRUE(sx != 0 || sy != 0);
    for (const std::int64_t flip : {1, -1}) {
        SCOPED_TRACE(flip);
        UnitState u = soldier(ATTACKER_ID, 0, 20000, 20000);
        const std::int64_t gx = 20000 + flip * sy * 10000;
        const std::int64_t gy = 20000 - flip * sx * 10000;
        const std::int64_t length = FixedMath::dist(0, 0, gx - 20000, gy - 20000);
        EXPECT_TRUE(match->_try_tangential_terrain_step(u, gx, gy, 300));
        const std::int64_t along = (u.x - 20000) * sx + (u.y - 20000) * sy;
        EXPECT_GT(along, 0);
        EXPECT_EQ(u.x - 20000, flip * FixedMath::div_toward_zero(flip * sx * 10000 * 300, length));
        EXPECT_EQ(u.y - 20000, flip * FixedMath::div_toward_zero(flip * sy * 10000 * 300, length));
    }

    struct Case {
        const char* name;
        Point from;
        Point goal;
        std::int64_t speed;
        bool moved;
        Point expected;
    };
    // Goals straight up or down the map put the tangent on the x axis.
    const Case cases[] = {
        {"a candidate clamped back onto the unit is dropped", {0, 20000}, {0, 30000}, 300, true, {300, 20000}},
        {"the same at the far edge", {w, 20000}, {w, 10000}, 300, true, {w - 300, 20000}},
        {"a clamped candidate nearer the goal wins whatever the side", {100, 20000}, {100, 30000}, 300, true,
         {0, 20000}},
        {"no tangent at speed 0", {20000, 20000}, {20000, 30000}, 0, false, {20000, 20000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitState u = soldier(ATTACKER_ID, 0, c.from.first, c.from.second);
        EXPECT_EQ(match->_try_tangential_terrain_step(u, c.goal.first, c.goal.second, c.speed), c.moved);
        EXPECT_EQ((Point{u.x, u.y}), c.expected);
    }
}

TEST(UnitMovementTest, MoveOrderEndsWithinTheArrivalRadiusWithoutAStep) {
    auto match = empty_field(true);
    const auto [cx, cy] = centre(*match);
    for (const std::int64_t away : {Balance::MOVE_ORDER_ARRIVE_MU, Balance::MOVE_ORDER_ARRIVE_MU + 1}) {
        SCOPED_TRACE(away);
        match->state.units.clear();
        UnitState& u = add(*match, soldier(ATTACKER_ID, 0, cx, cy));
        u.has_move_order = true;
        u.order_x = cx + away;
        u.order_y = cy;
        UnitsTestAccess::move_to_order(*match, u, 340);
        if (away <= Balance::MOVE_ORDER_ARRIVE_MU) {
            EXPECT_FALSE(u.has_move_order);
            EXPECT_EQ(u.x, cx);
        } else {
            // Still under way: one step of the full speed, no stop distance.
            EXPECT_TRUE(u.has_move_order);
            EXPECT_EQ(u.x, cx + away);
        }
    }
}

// ---------------------------------------------------------------- engaging one unit

TEST(UnitMovementTest, MoveOrAttackStrikesInRangeWaitsOnCooldownAndApproachesToRange) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        for (bool hero : {false, true}) {
            SCOPED_TRACE(hero ? "hero" : "soldier");
            auto match = empty_field(legacy);
            const auto [cx, cy] = centre(*match);
            UnitState& v = add(*match, soldier(TARGET_ID, 1, cx, cy));
            UnitState attacker = soldier(ATTACKER_ID, 0, cx, cy);
            if (hero) {
                attacker.is_hero = true;
                attacker.hero_id = std::string(HeroCatalog::LEGACY_HERO_ID);
                attacker.archetype_id = std::string(UnitState::ARCHETYPE_HERO);
                attacker.combat_branch = std::string(UnitState::BRANCH_HERO);
            }
            UnitState& u = add(*match, attacker);
            UnitState* vp = &v;
            const std::int64_t range = match->_attack_range_for_unit(u);
            EXPECT_EQ(range, hero ? 1450 : Balance::UNIT_ATTACK_RANGE_MU);
            const std::int64_t cooldown = match->_attack_cooldown_for_unit(u);
            ASSERT_GT(cooldown, 0);

            // Out of reach by 100 with a long stride: the step ends exactly at the range.
            u.x = cx - range - 100;
            match->_move_or_attack_unit(u, *vp, 7, 5000);
            EXPECT_EQ(u.x, cx - range);
            EXPECT_EQ(vp->hp, STURDY_HP);
            EXPECT_EQ(u.attack_cooldown, 0);

            // In reach and ready: one strike, the cooldown restarts, no step.
            match->_move_or_attack_unit(u, *vp, 7, 5000);
            EXPECT_EQ(u.x, cx - range);
            EXPECT_EQ(u.attack_cooldown, cooldown);
            EXPECT_EQ(u.attack_anim_seq, legacy ? 1 : 0);
            if (legacy) {
                EXPECT_LT(vp->hp, STURDY_HP);
            } else {
                // Queued for after the pass; nothing has landed yet.
                EXPECT_EQ(vp->hp, STURDY_HP);
                EXPECT_EQ(match->_deferred_combat_action_count(), 1u);
            }

            // Cooldown running: neither a strike nor a step.
            const std::int64_t hp_after = vp->hp;
            u.x = cx - range + 1;
            match->_move_or_attack_unit(u, *vp, 7, 5000);
            EXPECT_EQ(u.x, cx - range + 1);
            EXPECT_EQ(vp->hp, hp_after);
            EXPECT_EQ(u.attack_cooldown, cooldown);
            EXPECT_EQ(match->_deferred_combat_action_count(), legacy ? 0u : 1u);
        }
    }
}

// Beside plot 5 of the twelve-base arena (centre (36000, 34000)) an attacker
// of player 7 faces a target of player 8, ready or cooling down, while the
// plot's owner seals gate 1 and opens it again. The engine that keeps the
// ways it found open answers every turn as one that never saw the earlier
// turns: a way that asked the gate (a chord through the plateau at gate 1,
// both ends outside every plot) is never taken again once the seal stands.
TEST(UnitMovementTest, KeptOpenWaysAnswerAsFreshOnes) {
    constexpr std::int64_t PLOT = 5;
    constexpr std::int64_t CX = 36000;
    constexpr std::int64_t CY = 34000;
    const auto arena = [] {
        MatchConfig config = MatchConfig::create_for_map("kvx_arena_12", 11);
        config.hero_assignments.assign(12, std::string(HeroCatalog::DEFAULT_HERO_ID));
        config.base_slot_assignments.clear();
        config.team_assignments.clear();
        for (std::int32_t p = 0; p < 12; ++p) {
            config.base_slot_assignments.push_back(p);
            config.team_assignments.push_back(p);
        }
        std::shared_ptr<SimMatch> match = SimMatch::create(config);
        match->state.units.clear();
        match->state.units.reserve(4);
        match->state.next_unit_id = TARGET_ID + 1;
        match->state.next_barricade_id = 1000;
        match->state.barricades.clear();
        match->debug_trace_enabled = false;
        match->_ensure_plot_cache();  // the gate points are read before any turn
        return match;
    };
    struct Turn {
        const char* name;
        Point from, to;  // offsets from the plot centre
        bool sealed;
        std::int64_t cooldown;
        std::int64_t owner;
    };
    const Turn turns[] = {
        {"chord through gate 1, open, ready", {5990, -600}, {5990, 600}, false, 0, 7},
        {"the same, cooling down", {5990, -600}, {5990, 600}, false, 5, 7},
        {"the same, sealed, ready", {5990, -600}, {5990, 600}, true, 0, 7},
        {"the same, sealed, cooling down", {5990, -600}, {5990, 600}, true, 5, 7},
        {"the same, open again", {5990, -600}, {5990, 600}, false, 0, 7},
        {"on the plateau", {0, 0}, {300, 300}, false, 0, 7},
        {"on the plateau, cooling down", {0, 0}, {300, 300}, false, 5, 7},
        {"the plot's owner on its plateau, sealed", {0, 0}, {300, 300}, true, 5, PLOT},
        {"from the plateau onto the cliff", {4000, 4000}, {4300, 4300}, false, 0, 7},
        {"the target back on the plateau", {4000, 4000}, {3700, 3700}, false, 5, 7},
        {"between plots", {12000, -300}, {12000, 300}, true, 5, 7},
        {"into the cliff", {6000, 6000}, {5900, 5900}, false, 0, 7},
        {"beside the target on the plateau", {4000, 3700}, {4000, 4000}, false, 0, 7},
        {"on the cliff above it", {4000, 4600}, {4000, 4000}, false, 0, 7},
        {"the target on the cliff", {4000, 3700}, {4000, 4600}, false, 0, 7},
    };
    // The turn's scene on the warm engine, then an engine restored from that
    // state; both take the turn, and their states must agree.
    auto warm = arena();
    const auto setup = [&](SimMatch& match, const Turn& turn) {
        match.state.barricades.clear();
        if (turn.sealed) {
            const SimMatch::MuPoint gate = match._plot_gate_point(PLOT, 1);
            BarricadeState seal;
            seal.id = 100;
            seal.player_id = PLOT;
            seal.x = gate.x;
            seal.y = gate.y;
            seal.hp = 300;
            match.state.barricades.push_back(seal);
        }
        if (match.state.units.empty()) {
            add(match, soldier(ATTACKER_ID, 7, 0, 0));
            add(match, soldier(TARGET_ID, 8, 0, 0));
        }
        UnitState& u = match.state.units[0];
        UnitState& v = match.state.units[1];
        u.owner_id = turn.owner;
        u.x = CX + turn.from.first;
        u.y = CY + turn.from.second;
        u.attack_cooldown = turn.cooldown;
        v.x = CX + turn.to.first;
        v.y = CY + turn.to.second;
    };
    const auto act = [](SimMatch& match) {
        UnitsTestAccess::next_tick(match);
        const std::size_t queued = match._deferred_combat_action_count();
        UnitState& u = match.state.units[0];
        match._move_or_attack_unit(u, match.state.units[1], 7, 250);
        return std::vector<std::int64_t>{u.x, u.y, u.attack_cooldown,
                                         static_cast<std::int64_t>(match._deferred_combat_action_count() - queued)};
    };
    std::vector<std::vector<std::int64_t>> answers;
    for (int repeat = 0; repeat < 2; ++repeat) {
        for (const Turn& turn : turns) {
            SCOPED_TRACE(turn.name);
            setup(*warm, turn);
            std::shared_ptr<SimMatch> cold = SimMatch::from_state(warm->state);
            ASSERT_NE(cold, nullptr);
            cold->debug_trace_enabled = false;
            const std::vector<std::int64_t> fresh = act(*cold);
            EXPECT_EQ(act(*warm), fresh);
            EXPECT_EQ(warm->state.state_hash(), cold->state.state_hash());
            answers.push_back(fresh);
        }
    }
    // The scene shows what it claims: the open chord is struck across, the sealed one is walked.
    EXPECT_EQ(answers[0][3], 1);
    EXPECT_EQ(answers[2][3], 0);
    EXPECT_NE(std::pair(answers[2][0], answers[2][1]), std::pair(CX + 5990, CY - 600));
    EXPECT_EQ(answers[4][3], 1);
}

// ---------------------------------------------------------------- the unit pass, tick by tick

// Walks toward a motionless enemy 5000 mu away, stops at its attack range and
// strikes once per cooldown; the tick of every step and strike is predicted
// from the unit's own stats.
TEST(UnitPassTest, UnitClosesToRangeThenStrikesOncePerCooldown) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        auto match = empty_field(legacy);
        freeze_player(*match, 1);
        const auto [cx, cy] = centre(*match);
        add(*match, soldier(TARGET_ID, 1, cx, cy));
        add(*match, soldier(ATTACKER_ID, 0, cx - 5000, cy));
        const UnitState& a0 = *find(*match, ATTACKER_ID);
        const std::int64_t speed = match->_combat_stats_for_unit(a0).speed_mu;
        const std::int64_t range = match->_attack_range_for_unit(a0);
        const std::int64_t cooldown = match->_attack_cooldown_for_unit(a0);
        ASSERT_GT(speed, 0);

        std::int64_t expected_x = cx - 5000;
        std::int64_t expected_strikes = 0;
        std::int64_t expected_cooldown = 0;
        for (int t = 0; t < 80; ++t) {
            SCOPED_TRACE("tick " + std::to_string(t));
            // The model: status step lowers the cooldown, then strike or step.
            if (expected_cooldown > 0) {
                expected_cooldown -= 1;
            }
            const std::int64_t d = cx - expected_x;
            if (d <= range) {
                if (expected_cooldown == 0) {
                    expected_strikes += 1;
                    expected_cooldown = cooldown;
                }
            } else {
                expected_x += std::min(speed, d - range);
            }
            match->tick();
            const UnitState* a = find(*match, ATTACKER_ID);
            const UnitState* v = find(*match, TARGET_ID);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(a->x, expected_x);
            EXPECT_EQ(a->y, cy);
            EXPECT_EQ(a->attack_anim_seq, expected_strikes);
            EXPECT_EQ(a->attack_cooldown, expected_cooldown);
            EXPECT_EQ(a->target_unit_id, TARGET_ID);
            // The frozen enemy never moves or strikes back.
            EXPECT_EQ(v->x, cx);
            EXPECT_EQ(v->attack_anim_seq, 0);
            EXPECT_EQ(v->hp < STURDY_HP, expected_strikes > 0);
        }
        EXPECT_GE(expected_strikes, 3);
    }
}

// One small scene per rung: an attacker of player 0 right next to a frozen
// enemy, ready to strike. Which rung takes the attacker shows in whether it
// strikes and what it leaves in `target_unit_id`.
struct RungCase {
    const char* name;
    void (*setup)(SimMatch& match, UnitState& attacker);
    bool strikes;
    std::int64_t target_after;  // -2: not checked
};

const RungCase RUNG_CASES[] = {
    {"full auto, released: target rung strikes", [](SimMatch&, UnitState&) {}, true, TARGET_ID},
    {"dead units are passed over",
     [](SimMatch&, UnitState& u) { u.hp = 0; },
     false, -2},
    {"manual: stands with no target even next to an enemy",
     [](SimMatch& m, UnitState&) {
         m.state.players[0].army_control_mode = std::string(PlayerState::CONTROL_MODE_MANUAL);
     },
     false, -1},
    {"manual with an order: the order rung comes first and keeps the target",
     [](SimMatch& m, UnitState& u) {
         m.state.players[0].army_control_mode = std::string(PlayerState::CONTROL_MODE_MANUAL);
         u.has_move_order = true;
         u.order_x = u.x - 20000;
         u.order_y = u.y;
     },
     false, 4242},
    {"semi auto during the idle hold: stands with no target",
     [](SimMatch& m, UnitState& u) {
         m.state.players[0].army_control_mode = std::string(PlayerState::CONTROL_MODE_SEMI_AUTO);
         u.manual_control_until_tick = m.state.tick + 1;
     },
     false, -1},
    {"semi auto once the hold has run out: fights",
     [](SimMatch& m, UnitState& u) {
         m.state.players[0].army_control_mode = std::string(PlayerState::CONTROL_MODE_SEMI_AUTO);
         u.manual_control_until_tick = m.state.tick;
     },
     true, TARGET_ID},
    {"not yet released: the wave hold comes before target acquisition",
     [](SimMatch&, UnitState& u) { u.attack_wave_released = false; },
     false, -1},
    {"stunned: loses the turn",
     [](SimMatch&, UnitState& u) { u.stun_ticks = 1; },
     false, 4242},
    {"manual: a controller-run hero climbs the plain ladder too and stops retreating",
     [](SimMatch& m, UnitState& u) {
         m.state.players[0].army_control_mode = std::string(PlayerState::CONTROL_MODE_MANUAL);
         u.is_hero = true;
         u.hero_id = std::string(HeroCatalog::DEFAULT_HERO_ID);
         u.archetype_id = std::string(UnitState::ARCHETYPE_HERO);
         u.combat_branch = std::string(UnitState::BRANCH_HERO);
         u.hero_retreating = true;
     },
     false, -1},
    {"legacy hero climbs the plain ladder and stops retreating",
     [](SimMatch&, UnitState& u) {
         u.is_hero = true;
         u.hero_id = std::string(HeroCatalog::LEGACY_HERO_ID);
         u.archetype_id = std::string(UnitState::ARCHETYPE_HERO);
         u.combat_branch = std::string(UnitState::BRANCH_HERO);
         u.hero_retreating = true;
     },
     true, TARGET_ID},
};

TEST(UnitPassTest, RungOrderDecidesWhatAUnitNextToAnEnemyDoes) {
    for (bool legacy : {true, false}) {
        for (const RungCase& c : RUNG_CASES) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            auto match = empty_field(legacy);
            freeze_player(*match, 1);
            const auto [cx, cy] = centre(*match);
            add(*match, soldier(TARGET_ID, 1, cx, cy));
            UnitState& u = add(*match, soldier(ATTACKER_ID, 0, cx - 500, cy));
            u.target_unit_id = 4242;  // a stale reference: shows whether a rung cleared or replaced it
            c.setup(*match, u);
            const bool hero = u.is_hero;

            match->tick();
            const UnitState* v = find(*match, TARGET_ID);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->hp < STURDY_HP, c.strikes);
            const UnitState* a = find(*match, ATTACKER_ID);
            if (c.target_after == -2) {
                continue;
            }
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->attack_anim_seq, c.strikes ? 1 : 0);
            EXPECT_EQ(a->target_unit_id, c.target_after);
            if (hero) {
                EXPECT_FALSE(a->hero_retreating);
            }
        }
    }
}

// Stun and cooldown: a unit stunned for 2 turns with 2 ticks of cooldown left
// first strikes in its fourth turn, so the cooldown did not fall while stunned.
TEST(UnitPassTest, StunnedTurnsAreSkippedAndFreezeTheCooldown) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        auto match = empty_field(legacy);
        freeze_player(*match, 1);
        const auto [cx, cy] = centre(*match);
        add(*match, soldier(TARGET_ID, 1, cx, cy));
        UnitState& u = add(*match, soldier(ATTACKER_ID, 0, cx - 500, cy));
        u.stun_ticks = 2;
        u.attack_cooldown = 2;
        const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
            {1, 2}, {0, 2}, {0, 1}, {0, 0}};  // (stun, cooldown) after ticks 0..3
        for (std::size_t t = 0; t < expected.size(); ++t) {
            SCOPED_TRACE("tick " + std::to_string(t));
            match->tick();
            const UnitState* a = find(*match, ATTACKER_ID);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->stun_ticks, expected[t].first);
            const bool struck = t == 3;
            EXPECT_EQ(a->attack_anim_seq, struck ? 1 : 0);
            if (!struck) {
                EXPECT_EQ(a->attack_cooldown, expected[t].second);
            } else {
                EXPECT_EQ(a->attack_cooldown, match->_attack_cooldown_for_unit(*a));
            }
        }
    }
}

// Poison slows to two thirds, truncated, while poison is left after the
// unit's status step; a last poison tick that runs out at the step does not slow.
TEST(UnitPassTest, PoisonSlowsToTwoThirdsWhileItLasts) {
    for (bool legacy : {true, false}) {
        for (const std::int64_t poison : {0, 1, 5}) {
            SCOPED_TRACE(std::string(legacy ? "legacy" : "fair") + " poison " + std::to_string(poison));
            auto match = empty_field(legacy);
            freeze_player(*match, 1);
            const auto [cx, cy] = centre(*match);
            add(*match, soldier(TARGET_ID, 1, cx, cy));
            UnitState& u = add(*match, soldier(ATTACKER_ID, 0, cx - 6000, cy));
            u.poison_ticks = poison;
            u.poison_damage_per_tick = 0;
            const std::int64_t speed = match->_combat_stats_for_unit(u).speed_mu;
            match->tick();
            const UnitState* a = find(*match, ATTACKER_ID);
            ASSERT_NE(a, nullptr);
            const std::int64_t expected = poison > 1 ? speed * 2 / 3 : speed;
            EXPECT_EQ(a->x - (cx - 6000), expected);
        }
    }
}

// Two units that can strike each other, each with 1 hp. Under the fair
// contract both strikes were queued before either landed, so both die; under
// the legacy contract the first in list order kills the second before its turn.
TEST(UnitPassTest, MutualStrikesLandTogetherOnlyUnderTheFairContract) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        auto match = empty_field(legacy);
        const auto [cx, cy] = centre(*match);
        add(*match, soldier(ATTACKER_ID, 0, cx - 500, cy)).hp = 1;
        add(*match, soldier(TARGET_ID, 1, cx, cy)).hp = 1;
        match->tick();
        EXPECT_EQ(find(*match, TARGET_ID), nullptr);
        if (legacy) {
            ASSERT_NE(find(*match, ATTACKER_ID), nullptr);
            EXPECT_EQ(find(*match, ATTACKER_ID)->attack_anim_seq, 1);
        } else {
            EXPECT_EQ(find(*match, ATTACKER_ID), nullptr);
        }
    }
}

// The legacy pass sees what happened earlier in the tick; the fair pass aims
// at where units stood when the tick began. The enemy acts first (list order
// under the legacy contract) and steps 100 mu toward the attacker, 1300 mu away.
TEST(UnitPassTest, LegacyPassSeesEarlierStepsFairPassAimsAtTickPositions) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        auto match = empty_field(legacy);
        const auto [cx, cy] = centre(*match);
        add(*match, soldier(TARGET_ID, 1, cx + 1300, cy));
        add(*match, soldier(ATTACKER_ID, 0, cx, cy));
        ASSERT_EQ(match->_attack_range_for_unit(*find(*match, ATTACKER_ID)), 1200);
        match->tick();
        const UnitState* a = find(*match, ATTACKER_ID);
        const UnitState* v = find(*match, TARGET_ID);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->x, cx + 1200);
        EXPECT_EQ(v->attack_anim_seq, 0);
        if (legacy) {
            // The enemy is now 1200 away: in reach at once.
            EXPECT_EQ(a->attack_anim_seq, 1);
            EXPECT_EQ(a->x, cx);
        } else {
            // Both aimed 1300 away: both stepped 100, neither struck.
            EXPECT_EQ(a->attack_anim_seq, 0);
            EXPECT_EQ(a->x, cx + 100);
        }
    }
}

TEST(UnitPassTest, ProfilingRecordsTheRungsThatRan) {
    auto match = empty_field(false);
    freeze_player(*match, 1);
    const auto [cx, cy] = centre(*match);
    add(*match, soldier(TARGET_ID, 1, cx, cy));
    add(*match, soldier(ATTACKER_ID, 0, cx - 500, cy));
    match->tick();
    EXPECT_TRUE(match->performance_report()["phases"].empty());

    match->performance_profiling_enabled = true;
    match->tick();
    const Json phases = match->performance_report()["phases"];
    for (const char* name : {"units_dynamic_stats", "units_home_defense", "units_target_acquisition",
                             "units_route_blocker", "units_move_or_attack", "units_and_combat"}) {
        EXPECT_TRUE(phases.contains(name)) << name;
    }
    // The frozen player's unit stops at the manual rung; nobody reached these.
    for (const char* name : {"units_wave_hold", "units_scout", "units_super_controller"}) {
        EXPECT_FALSE(phases.contains(name)) << name;
    }
}

TEST(UnitLookupTest, FindByIdReturnsDeadEntriesAndNullForUnknownIds) {
    auto match = empty_field(true);
    add(*match, soldier(ATTACKER_ID, 0, 0, 0)).hp = 0;
    ASSERT_NE(match->_find_unit_by_id(ATTACKER_ID), nullptr);
    EXPECT_EQ(match->_find_unit_by_id(ATTACKER_ID)->hp, 0);
    EXPECT_EQ(match->_find_unit_by_id(123456), nullptr);
    const std::int64_t structure_id = match->state.barricades.front().id;
    EXPECT_EQ(match->_find_barricade_by_id(structure_id), &match->state.barricades.front());
    EXPECT_EQ(match->_find_barricade_by_id(-5), nullptr);
}

}  // namespace
}  // namespace qv
