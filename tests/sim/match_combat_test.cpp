/*
 * Exercises the combat rules of a SimMatch on small hand-built boards: unit strikes, structure
 * strikes, tower arrows, resource hooks, bounties and the queue of postponed hits. A test builds a
 * match with make_match, appends records, refreshes the cached stats and then calls one engine
 * step directly, comparing hit points, counters, events and the generator state. Under the legacy
 * contract, rolls draw from the match generator, so tests search for a starting state that yields
 * the wanted outcomes and then count the draws. Under the fair contract, rolls are hashed from
 * identities and attack counts, and strikes wait in a queue until they are applied. Upgrades reach
 * the rolls through the stat cache, so a refresh must follow each change to them and come before
 * the strike.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/utf8.hpp"
#include "sim/economy.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/match_state.hpp"
#include "sim/units.hpp"

namespace qv {

// Drives single engine steps that a whole tick would run around combat.
struct CombatTestAccess {
    // Recomputes the stats that chance() and the strike code read. Upgrades written to a player
    // after this call stay invisible to cached lookups until it runs again, which is why set_tiers
    // ends with it.
    static void refresh(SimMatch& m) { m._refresh_tick_unit_stat_cache(); }
    // Makes the unit lookup and positions match the current list. The pulverize tests call it
    // after the last unit is appended, because the area search has to find units that were placed
    // by hand and not by a tick.
    static void prepare_positions(SimMatch& m) {
        m._rebuild_unit_index();
        m._prepare_tick_unit_positions();
    }
    // Gives write access to the queue itself, so that a test can append an entry that none of the
    // _queue_ methods would produce.
    static std::vector<SimMatch::DeferredCombatAction>& queue(SimMatch& m) { return m._combat.deferred_actions; }
    static void apply_deferred(SimMatch& m) { m._apply_deferred_combat_actions(); }
    static void clear_deferred(SimMatch& m) { m._clear_deferred_combat_actions(); }
    static const Json& debug_actions(const SimMatch& m) { return m._combat.debug_last_action_by_unit; }
};

namespace {

using Access = CombatTestAccess;
using Action = SimMatch::DeferredCombatAction;
using StructureRef = SimMatch::StructureRef;

// A race id the catalog does not hold: no modifiers and no hooks, so every
// chance comes from the upgrades a test sets.
constexpr const char* PLAIN = "plain";

// A match of hand-placed records: no units, no structures, no events; each
// player on its own team unless `teams` says otherwise.
std::shared_ptr<SimMatch> make_match(bool fair, std::vector<std::string> races, std::vector<std::int32_t> teams = {},
                                     std::int64_t seed = 77) {
    MatchConfig config = MatchConfig::create(static_cast<std::int64_t>(races.size()), seed);
    // Clearing the hero assignments is what selects the legacy contract; the check after creation
    // confirms that the match really took the contract the caller asked for.
    if (!fair) {
        config.hero_assignments.clear();
    }
    // The races are moved into the config here, so the team loop below has to count
    // config.race_assignments; the parameter can no longer be relied on to hold them.
    config.race_assignments = std::move(races);
    if (teams.empty()) {
        // Gives player i team i, so {a, b, c} without teams becomes teams 0, 1, 2 and everyone is
        // hostile to everyone else.
        for (std::size_t i = 0; i < config.race_assignments.size(); ++i) {
            teams.push_back(static_cast<std::int32_t>(i));
        }
    }
    config.team_assignments = std::move(teams);
    auto match = SimMatch::create(config);
    EXPECT_EQ(match->_uses_legacy_roster_rng_contract(), !fair);
    // Removes whatever creation placed, so list positions in the tests start at 0 and event counts
    // start from nothing. The bases stay, and structure tests use them as garages.
    match->state.units.clear();
    match->state.barricades.clear();
    match->state.events.clear();
    // Tracing is off by default here; the one test that reads trace records switches it back on.
    match->debug_trace_enabled = false;
    for (PlayerState& player : match->state.players) {
        // Known balances make later sums readable: a bonus of 2 shows as 102, and a thief finds
        // 100 of each resource to take from.
        player.gold = 100;
        player.lumber = 100;
    }
    return match;
}

// Fills in identity, place and health, and leaves the other fields at their defaults. The record
// is not in any match until the caller appends it, and cached positions know nothing of it until
// they are prepared again.
UnitState soldier(std::int64_t id, std::int64_t owner, std::int64_t x, std::int64_t y, std::int64_t hp = 100) {
    UnitState u;
    u.id = id;
    u.owner_id = owner;
    u.x = x;
    u.y = y;
    u.hp = hp;
    return u;
}

// Builds towers, barricades and unknown kinds alike, since they share one record type and one
// list. The slot is separate from the id: structure(5, 1, 2, ...) has id 5 in slot 2, and identity
// keys use the slot.
BarricadeState structure(std::int64_t id, std::int64_t owner, std::int64_t slot, std::string_view kind, std::int64_t x,
                         std::int64_t y, std::int64_t hp = 300) {
    BarricadeState b;
    b.id = id;
    b.player_id = owner;
    b.slot = slot;
    b.structure_kind = std::string(kind);
    b.x = x;
    b.y = y;
    b.hp = hp;
    return b;
}

// The first generator state (from `start` on) whose next draws go exactly as
// listed: each entry a chance in percent and whether that roll fires.
std::int64_t generator_state_for(const std::vector<std::pair<std::int64_t, bool>>& draws, std::int64_t start = 1) {
    // Tries candidate states one after another. The bound turns an impossible request, such as a
    // chance of 0 that must fire, into a failure instead of an endless loop.
    for (std::int64_t s = start; s < start + 50000000; ++s) {
        // A fresh generator for each candidate keeps draws made for the previous one from leaking
        // into this one. The match generator is not touched; the caller must store the returned
        // state itself.
        SimRng rng;
        rng.state = s;
        bool ok = true;
        for (const auto& [percent, fires] : draws) {
            // The draws are replayed in list order with their own percentages, so the list must
            // match the engine's roll order and leave out chances of 0, for which a strike makes
            // no draw.
            if (rng.chance(percent) != fires) {
                ok = false;
                break;
            }
        }
        if (ok) {
            return s;
        }
    }
    ADD_FAILURE() << "no generator state found";
    // ADD_FAILURE does not stop the test, so a value is still needed; the test is already marked
    // as failed at this point.
    return 1;
}

// The generator state `steps` draws after `from`.
std::int64_t advanced(std::int64_t from, int steps) {
    // Works on a private generator. Comparing the match state with advanced(s, n) shows that a
    // strike consumed exactly n draws, which catches both a missing and a surplus roll.
    SimRng rng;
    rng.state = from;
    for (int i = 0; i < steps; ++i) {
        rng.next();
    }
    return rng.state;
}

// Upgrade tiers of the seven procs: the attacker's owner's crit, stun,
// poison, pulverize; the defender's owner's evasion, shield, reflect.
struct ProcTiers {
    // The fields stand in roll order, and the tests fill them by position: {0, 1, 5, 0, 0, 0, 0}
    // means crit tier 1 and stun tier 5. Reordering them would silently change the meaning of
    // those lists.
    std::int64_t evasion = 0;
    std::int64_t crit = 0;
    std::int64_t stun = 0;
    std::int64_t shield = 0;
    std::int64_t poison = 0;
    std::int64_t pulverize = 0;
    std::int64_t reflect = 0;
};

// Writes zeros as well as positive tiers, so a second call fully replaces the seven tiers of the
// first. Other upgrades, such as the helm, keep their values. It refreshes the cache itself, so
// callers can read chances straight afterwards.
void set_tiers(SimMatch& m, std::int64_t attacker_pid, std::int64_t defender_pid, const ProcTiers& t) {
    PlayerState& a = m.state.players[static_cast<std::size_t>(attacker_pid)];
    PlayerState& d = m.state.players[static_cast<std::size_t>(defender_pid)];
    a.upgrades.set("crit", t.crit);
    a.upgrades.set("stun", t.stun);
    a.upgrades.set("poison", t.poison);
    a.upgrades.set("pulverize", t.pulverize);
    d.upgrades.set("evasion", t.evasion);
    d.upgrades.set("shield", t.shield);
    d.upgrades.set("reflect", t.reflect);
    Access::refresh(m);
}

// Chances at tier 1 from the rule tables (the tests rely only on them being above 0).
std::int64_t chance(const SimMatch& m, SimMatch::TickStat stat, std::int64_t pid) { return m._cached_stat(stat, pid); }

// ---------------------------------------------------------------- unit attacks, legacy contract

class LegacyDuel : public ::testing::Test {
protected:
    // Players 0 and 2 share team 0 against player 1, which lets the area tests place allies as
    // well as enemies. The two duellists stand 500 apart and keep list positions 0 and 1, because
    // tests append after them.
    void SetUp() override {
        m = make_match(false, {PLAIN, PLAIN, PLAIN}, {0, 1, 0});
        m->state.units.push_back(soldier(10, 0, 10000, 10000));  // attacker
        m->state.units.push_back(soldier(20, 1, 10500, 10000));  // defender
        Access::refresh(*m);
    }
    // Looked up on each call instead of being stored, since appending a unit may move the whole
    // vector and would leave a kept reference dangling.
    UnitState& u() { return m->state.units[0]; }
    UnitState& v() { return m->state.units[1]; }
    // Sets the generator so the listed draws go as given; returns its state.
    std::int64_t rig(const std::vector<std::pair<std::int64_t, bool>>& draws) {
        // Always searches from state 1, so the same list of draws gives the same state on every
        // run. Tiers must be set first, because the percentages in the list come from the cache.
        const std::int64_t s = generator_state_for(draws);
        m->state.rng.state = s;
        return s;
    }

    std::shared_ptr<SimMatch> m;
};

// Follows one strike through the armour step with all chances at 0, then repeats it against an
// armoured target. The hits add up on one defender, so each expected value builds on the one
// before.
TEST_F(LegacyDuel, PlainHitDealsArmouredDamageAndCreditsTheAttacker) {
    // With no armour the 6 damage arrives whole, which is what makes the expected 94 a plain
    // subtraction.
    ASSERT_EQ(m->_damage_reduction_for_unit(v()), 0);
    const std::int64_t before_rng = m->state.rng.state;
    m->_attack_unit(u(), v(), 6);
    EXPECT_EQ(v().hp, 94);
    EXPECT_EQ(v().last_hit_by_pid, 0);
    EXPECT_EQ(v().last_hit_by_unit_id, 10);
    EXPECT_EQ(u().attack_anim_seq, 1);
    EXPECT_EQ(m->state.rng.state, before_rng) << "no chance above 0: no draw";

    // Armour from the helm; the result never falls below 1.
    m->state.players[1].upgrades.set("helm", 10);
    Access::refresh(*m);
    // Read from the match instead of written as a number, so the test follows the catalog's helm
    // values and checks just the way they are applied.
    const std::int64_t armour = m->_damage_reduction_for_unit(v());
    ASSERT_GT(armour, 0);
    m->_attack_unit(u(), v(), 30);
    EXPECT_EQ(v().hp, 94 - UnitMath::apply_armor(30, armour));
    // A strike of 0 damage still removes 1 hit point: the lower bound applies after armour, not
    // merely to damage that started above 0.
    m->_attack_unit(u(), v(), 0);
    EXPECT_EQ(v().hp, 94 - UnitMath::apply_armor(30, armour) - 1);
}

// Shows that a strike on a super skips damage, credit and every roll, although all seven tiers are
// set. The attacker's swing is still counted, so the strike itself took place.
TEST_F(LegacyDuel, SuperTargetOnlyLosesPoisonAndStun) {
    set_tiers(*m, 0, 1, {1, 1, 1, 1, 1, 1, 1});
    v().is_super = true;
    v().poison_ticks = 12;
    v().poison_source_pid = 0;
    v().poison_source_unit_id = 10;
    v().poison_damage_per_tick = 3;
    v().stun_ticks = 5;
    // Copied after the poison and stun are set, then changed in just the two permitted ways.
    // Comparing whole records makes any other change show up too, such as lost health or a new
    // last-hit entry.
    UnitState expected = v();
    SimMatch::_clear_unit_poison(expected);
    expected.stun_ticks = 0;
    const std::int64_t before_rng = m->state.rng.state;

    m->_attack_unit(u(), v(), 50);
    EXPECT_EQ(v(), expected);
    EXPECT_EQ(u().attack_anim_seq, 1);
    EXPECT_EQ(m->state.rng.state, before_rng);
    EXPECT_TRUE(m->state.events.empty());
}

// Evasion is rolled first and ends the strike. All other chances are above 0 here, so a single
// draw proves that none of them was reached.
TEST_F(LegacyDuel, EvadedAttackChangesOnlyTheTwoCountersAndDrawsOnce) {
    set_tiers(*m, 0, 1, {1, 1, 1, 1, 1, 1, 1});
    // The defender's owner supplies this chance, hence player 1; the crit, stun, poison and
    // pulverize chances are read for player 0.
    const std::int64_t evasion = chance(*m, SimMatch::TickStat::EVASION_PCT, 1);
    // One listed draw is enough, since nothing after a successful evasion may consume the
    // generator.
    const std::int64_t s = rig({{evasion, true}});
    const UnitState attacker_before = u();
    const UnitState defender_before = v();

    m->_attack_unit(u(), v(), 9);
    UnitState attacker_expected = attacker_before;
    attacker_expected.attack_anim_seq += 1;
    UnitState defender_expected = defender_before;
    defender_expected.evasion_proc_seq += 1;
    EXPECT_EQ(u(), attacker_expected);
    EXPECT_EQ(v(), defender_expected);
    EXPECT_EQ(m->state.rng.state, advanced(s, 1));
}

// Pins the order of the two damage bonuses through rounding. Crit is applied first and rounded
// down, then the stun bonus is added, and both rolls are made whether or not the first one fires.
TEST_F(LegacyDuel, CritMultipliesAndStunAddsAfterIt) {
    // crit tier 1: multiplier 150; stun tier 5: bonus 5, duration 12.
    set_tiers(*m, 0, 1, {0, 1, 5, 0, 0, 0, 0});
    ASSERT_EQ(chance(*m, SimMatch::TickStat::CRIT_MULTIPLIER_PCT, 0), 150);
    ASSERT_EQ(chance(*m, SimMatch::TickStat::STUN_BONUS_DAMAGE, 0), 5);
    const std::int64_t crit = chance(*m, SimMatch::TickStat::CRIT_PCT, 0);
    const std::int64_t stun = chance(*m, SimMatch::TickStat::STUN_PCT, 0);
    const std::int64_t duration = chance(*m, SimMatch::TickStat::STUN_DURATION_TICKS, 0);

    struct Case {
        bool crit;
        bool stun;
        std::int64_t damage;
    };
    // From 5 damage, crit gives 5 * 150 / 100 = 7 and stun alone gives 5 + 5 = 10. Both give 7 + 5
    // = 12; multiplying after the addition would give 10 * 150 / 100 = 15.
    const Case cases[] = {{false, false, 5}, {true, false, 7}, {false, true, 10}, {true, true, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "crit " << c.crit << " stun " << c.stun);
        // Health is restored for each case, while the counters read below run on through the loop
        // and are therefore compared with their value before the strike.
        v().hp = 100;
        v().stun_ticks = 30;  // any stun left is replaced, longer or shorter
        const std::int64_t crit_seq = u().crit_proc_seq;
        const std::int64_t stun_seq = v().stun_proc_seq;
        // The stun roll follows the crit roll in each case, so two draws are expected even when
        // neither fires.
        const std::int64_t s = rig({{crit, c.crit}, {stun, c.stun}});
        m->_attack_unit(u(), v(), 5);
        EXPECT_EQ(v().hp, 100 - c.damage);
        EXPECT_EQ(u().crit_proc_seq, crit_seq + (c.crit ? 1 : 0));
        EXPECT_EQ(v().stun_proc_seq, stun_seq + (c.stun ? 1 : 0));
        EXPECT_EQ(v().stun_ticks, c.stun ? duration : 30);
        EXPECT_EQ(m->state.rng.state, advanced(s, 2));
    }
}

// A shield block, unlike armour, can bring a hit down to 0. Such a hit still counts as landed for
// the credit and the theft, but there is no dealt damage left to reflect.
TEST_F(LegacyDuel, BlockedHitOfTwoDealsNothingButIsCreditedLoggedAndNotReflected) {
    // The thief race steals on every landed hit, a blocked one included.
    m->state.config.race_assignments[0] = "roadside_freeblades";
    // The race and the upgrades are changed on an existing match, so the refresh below must come
    // after all three assignments.
    m->state.players[1].upgrades.set("shield", 3);
    // Gives the defender a reflect chance, so the absence of a reflect draw is due to the 0 damage
    // and not to a missing upgrade.
    m->state.players[1].upgrades.set("reflect", 1);
    Access::refresh(*m);
    // Neutralise the race's own crit and evasion: the thief attacks a plain defender.
    const std::int64_t crit = chance(*m, SimMatch::TickStat::CRIT_PCT, 0);
    const std::int64_t block = m->_shield_block_pct_for_unit(&v());
    ASSERT_GT(block, 0);
    std::vector<std::pair<std::int64_t, bool>> draws;
    // The race may bring a crit chance of its own. It costs a draw only when above 0, and listing
    // a draw the engine does not make would shift the block roll onto the wrong number.
    if (crit > 0) {
        draws.emplace_back(crit, false);
    }
    draws.emplace_back(block, true);
    const std::int64_t s = rig(draws);

    m->_attack_unit(u(), v(), 2);
    EXPECT_EQ(v().hp, 100);
    EXPECT_EQ(v().shield_block_seq, 1);
    EXPECT_EQ(v().last_hit_by_pid, 0);
    EXPECT_EQ(v().last_hit_by_unit_id, 10);
    EXPECT_EQ(v().reflect_proc_seq, 0);
    EXPECT_EQ(u().hp, 100);
    EXPECT_EQ(m->state.rng.state, advanced(s, static_cast<int>(draws.size())))
        << "0 damage after the block: no reflect roll";
    // The block is logged before the theft, which fixes the order of these steps within a strike.
    // The victim holds 100 of each resource, so the full 3 gold and 1 lumber are taken.
    ASSERT_EQ(m->state.events.size(), 2u);
    EXPECT_EQ(m->state.events[0],
              "t0 shield_block target=20 owner=1 attacker=10 tier=3 damage_before=2 damage_after=0 seq=1");
    EXPECT_EQ(m->state.events[1],
              "t0 race_resource_hook pid=0 source=bandit_pickpocket_hit trigger=on_hit_steal gold=3 lumber=1 "
              "target_pid=1");
}

// A stored tier above the catalog's range is reported as the top tier. Tier 14 appears as 10, and
// the block takes 10 damage down to 4.
TEST_F(LegacyDuel, BlockEventCapsTheStoredShieldTier) {
    m->state.players[1].upgrades.set("shield", 14);  // stored past the catalog's top tier
    Access::refresh(*m);
    // No other upgrade is set on either side, so the block is the single draw of this strike.
    rig({{m->_shield_block_pct_for_unit(&v()), true}});
    m->_attack_unit(u(), v(), 10);
    ASSERT_EQ(m->state.events.size(), 1u);
    // The spaces at both ends make the search match whole fields: a value such as damage_after=40
    // would not be accepted for 4.
    EXPECT_NE(m->state.events[0].find(" tier=10 damage_before=10 damage_after=4 "), std::string::npos)
        << m->state.events[0];
}

// Three strikes on one defender cover the conditions of the poison roll: fresh target, target
// already poisoned, target killed by the hit. In the last two the roll is skipped altogether, not
// made and ignored.
TEST_F(LegacyDuel, PoisonTakesOnlyALiveUnpoisonedTarget) {
    set_tiers(*m, 0, 1, {0, 0, 0, 0, 2, 0, 0});
    const std::int64_t poison = chance(*m, SimMatch::TickStat::POISON_PCT, 0);
    const std::int64_t per_tick = chance(*m, SimMatch::TickStat::POISON_DAMAGE_PER_TICK, 0);

    std::int64_t s = rig({{poison, true}});
    m->_attack_unit(u(), v(), 3);
    EXPECT_EQ(v().poison_ticks, Balance::POISON_DURATION_TICKS);
    EXPECT_EQ(v().poison_source_pid, 0);
    EXPECT_EQ(v().poison_source_unit_id, 10);
    EXPECT_EQ(v().poison_damage_per_tick, per_tick);
    EXPECT_EQ(v().poison_proc_seq, 1);
    EXPECT_EQ(m->state.rng.state, advanced(s, 1));

    // Already poisoned: no roll, nothing renewed.
    v().poison_ticks = 4;
    // The generator is left where it stands, because no draw is expected. The same saved state
    // serves the killing strike below as well.
    s = m->state.rng.state;
    m->_attack_unit(u(), v(), 3);
    EXPECT_EQ(v().poison_ticks, 4);
    EXPECT_EQ(v().poison_proc_seq, 1);
    EXPECT_EQ(m->state.rng.state, s);

    // Killed by the hit: no roll either.
    SimMatch::_clear_unit_poison(v());
    // 3 health minus 3 damage is exactly 0, so this also fixes that a unit at 0 counts as dead.
    // The poison has just been cleared, which leaves death as the one reason for skipping the
    // roll.
    v().hp = 3;
    m->_attack_unit(u(), v(), 3);
    EXPECT_EQ(v().hp, 0);
    EXPECT_EQ(v().poison_ticks, 0);
    EXPECT_EQ(m->state.rng.state, s);
}

// The amount returned is half of the damage dealt, rounded down but at least 1. It is taken
// straight from the attacker's health, and the credit for it goes to the defender and its owner.
TEST_F(LegacyDuel, ReflectHalvesTheDealtDamageOntoTheAttackerEvenWhenTheTargetDies) {
    set_tiers(*m, 0, 1, {0, 0, 0, 0, 0, 0, 1});
    m->state.players[0].upgrades.set("helm", 10);  // the attacker's own armour does not soften a reflect
    Access::refresh(*m);
    const std::int64_t reflect = chance(*m, SimMatch::TickStat::REFLECT_PCT, 1);

    struct Case {
        std::int64_t target_hp;
        std::int64_t damage;
        std::int64_t reflected;
    };
    // 9 / 2 gives 4, and 1 / 2 gives 0, which is raised to 1. In the last case 30 damage meets 5
    // health and 15 comes back, so the size of the hit counts and not the health the target had
    // left.
    const Case cases[] = {{100, 9, 4}, {100, 1, 1}, {5, 30, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        u().hp = 100;
        v().hp = c.target_hp;
        // The defender's counter runs on over the cases, so each case checks for one more and not
        // for a fixed number.
        const std::int64_t seq = v().reflect_proc_seq;
        rig({{reflect, true}});
        m->_attack_unit(u(), v(), c.damage);
        EXPECT_EQ(u().hp, 100 - c.reflected);
        EXPECT_EQ(u().last_hit_by_pid, 1);
        EXPECT_EQ(u().last_hit_by_unit_id, 20);
        EXPECT_EQ(v().reflect_proc_seq, seq + 1);
    }

    // A super attacker is never reflected (and no roll is made).
    u().is_super = true;
    u().hp = 100;
    const std::int64_t s = m->state.rng.state;
    m->_attack_unit(u(), v(), 9);
    EXPECT_EQ(u().hp, 100);
    EXPECT_EQ(m->state.rng.state, s);
}

// Covers who is struck by the area damage: the target a second time and live enemies within the
// radius, but no allies, own units, dead units or supers.
TEST_F(LegacyDuel, PulverizeHitsHostileLiveNonSupersAroundTheTarget) {
    // Unit 20 (the target, player 1) at 10500; player 2 is on player 0's team.
    m->state.units.push_back(soldier(21, 1, 10500, 10800));         // hostile, 300 away
    m->state.units.push_back(soldier(22, 1, 11300, 10000));         // hostile, exactly 800 away
    m->state.units.push_back(soldier(23, 1, 11301, 10000));         // hostile, 801 away
    m->state.units.push_back(soldier(24, 2, 10600, 10000));         // ally of the attacker
    m->state.units.push_back(soldier(25, 0, 10400, 10000));         // the attacker's own
    m->state.units.push_back(soldier(26, 1, 10500, 10100, 0));      // hostile but dead
    UnitState super_unit = soldier(27, 1, 10500, 9900);
    super_unit.is_super = true;
    m->state.units.push_back(super_unit);
    // Has to follow the last append, since the area search relies on prepared positions.
    Access::prepare_positions(*m);
    set_tiers(*m, 0, 1, {0, 0, 0, 0, 0, 1, 0});
    // The radius is measured from the target at (10500, 10000) and includes its edge. Unit 21 at y
    // 10800 and unit 22 at x 11300 are 800 away and are struck; unit 23 at x 11301 is 801 away and
    // is spared.
    ASSERT_EQ(chance(*m, SimMatch::TickStat::PULVERIZE_RADIUS_MU, 0), 800);
    const std::int64_t bonus = chance(*m, SimMatch::TickStat::PULVERIZE_DAMAGE, 0);
    const std::int64_t pulverize = chance(*m, SimMatch::TickStat::PULVERIZE_PCT, 0);

    rig({{pulverize, true}});
    m->_attack_unit(u(), v(), 10);
    // Takes a list position, not an id: 0 is the attacker, 1 the target, and 2 to 8 are units 21
    // to 27 in the order they were appended.
    const auto hp = [&](std::size_t i) { return m->state.units[i].hp; };
    EXPECT_EQ(hp(1), 100 - 10 - bonus);  // the target is struck again
    EXPECT_EQ(hp(2), 100 - bonus);
    EXPECT_EQ(hp(3), 100 - bonus);
    EXPECT_EQ(hp(4), 100);
    EXPECT_EQ(hp(5), 100);
    EXPECT_EQ(hp(6), 100);
    // The dead enemy stands 100 from the target, well within the radius, and stays at 0; being
    // struck would push it below.
    EXPECT_EQ(hp(7), 0);
    EXPECT_EQ(hp(8), 100);
    EXPECT_EQ(m->state.units[2].last_hit_by_unit_id, 10);
    EXPECT_EQ(m->state.units[2].last_hit_by_pid, 0);
    // Three units were struck, yet the counter rises by one: it counts procs, not victims.
    EXPECT_EQ(u().pulverize_proc_seq, 1);

}

// Calls the area step directly, so no roll is involved. Its return value stays 0 when everyone in
// range is an ally or a super, and that is the case in which the attacker's counter must not rise.
TEST_F(LegacyDuel, PulverizeAmongOnlyAlliesAndSupersCountsNothing) {
    v().is_super = true;  // the target itself is a super: only its poison and stun go
    m->state.units.push_back(soldier(24, 2, 10600, 10000));  // ally of the attacker
    m->state.units.push_back(soldier(25, 0, 10400, 10000));  // the attacker's own
    UnitState super_unit = soldier(27, 1, 10500, 9900);
    super_unit.is_super = true;
    m->state.units.push_back(super_unit);
    Access::prepare_positions(*m);
    set_tiers(*m, 0, 1, {0, 0, 0, 0, 0, 1, 0});
    EXPECT_EQ(m->_apply_pulverize(u(), v()), 0);
    for (const UnitState& unit : m->state.units) {
        EXPECT_EQ(unit.hp, 100) << unit.id;
    }
}

// Unlike poison, pulverize still rolls after the target has died. The proc then finds nobody to
// strike, so the draw is spent while the counter stays at 0.
TEST_F(LegacyDuel, PulverizeRollsEvenWhenTheTargetDiedAndCountsOnlyRealHits) {
    set_tiers(*m, 0, 1, {0, 0, 0, 0, 0, 1, 0});
    const std::int64_t pulverize = chance(*m, SimMatch::TickStat::PULVERIZE_PCT, 0);
    v().hp = 5;
    const std::int64_t s = rig({{pulverize, true}});
    m->_attack_unit(u(), v(), 10);
    EXPECT_EQ(m->state.rng.state, advanced(s, 1)) << "pulverize rolled for a dead target";
    // 5 health minus 10 damage is -5: health is not clamped at 0, and a second blow from the area
    // damage would show as a lower number.
    EXPECT_EQ(v().hp, -5) << "a dead target is not struck by its own pulverize";
    EXPECT_EQ(u().pulverize_proc_seq, 0) << "nothing hit";
}

// Every combination of zero and non-zero chances, with no roll firing: each
// non-zero chance costs exactly one draw, in the fixed order.
TEST_F(LegacyDuel, DrawCountMatchesTheNonZeroChancesForEveryCombination) {
    // Seven chances that are each on or off give 2^7 = 128 combinations, from none set to all set.
    for (int mask = 0; mask < 128; ++mask) {
        SCOPED_TRACE(mask);
        // Bit i drives field i, which is also roll i. Mask 5, binary 0000101, switches on evasion
        // and stun alone.
        const ProcTiers tiers{(mask >> 0) & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1,
                              (mask >> 4) & 1, (mask >> 5) & 1, (mask >> 6) & 1};
        set_tiers(*m, 0, 1, tiers);
        const SimMatch::TickStat order[] = {SimMatch::TickStat::EVASION_PCT, SimMatch::TickStat::CRIT_PCT,
                                            SimMatch::TickStat::STUN_PCT,    SimMatch::TickStat::SHIELD_BLOCK_PCT,
                                            SimMatch::TickStat::POISON_PCT,  SimMatch::TickStat::PULVERIZE_PCT,
                                            SimMatch::TickStat::REFLECT_PCT};
        // Runs parallel to the array above: evasion, block and reflect are read for the defender's
        // owner 1, the rest for the attacker's owner 0.
        const std::int64_t owners[] = {1, 0, 0, 1, 0, 0, 1};
        std::vector<std::pair<std::int64_t, bool>> draws;
        for (int i = 0; i < 7; ++i) {
            const std::int64_t c = chance(*m, order[i], owners[i]);
            // Ties tiers to chances: tier 1 must give a chance above 0 and tier 0 none. Without
            // this the draw count below would be compared with the wrong combination.
            ASSERT_EQ(c > 0, ((mask >> i) & 1) != 0);
            if (c > 0) {
                draws.emplace_back(c, false);
            }
        }
        u().hp = 100;
        // At 8 damage per strike an unrestored defender would be dead after 13 combinations, and a
        // dead target gets no poison roll, which would change the number of draws.
        v().hp = 100;
        // An already poisoned target is not rolled for either, so each combination has to start
        // without poison.
        SimMatch::_clear_unit_poison(v());
        const std::int64_t s = rig(draws);
        m->_attack_unit(u(), v(), 8);
        EXPECT_EQ(m->state.rng.state, advanced(s, static_cast<int>(draws.size())));
        EXPECT_EQ(v().hp, 92);
    }
}

// With every chance above 0, a hit that lands draws seven times in the order
// evasion, crit, stun, block, poison, pulverize, reflect; a failed outcome
// of one draw shows in the result, so a swapped order cannot pass.
TEST_F(LegacyDuel, SevenDrawsInTheFixedOrderWithTheirOutcomes) {
    // Stun is set to tier 5 because its bonus of 5 is known from the crit and stun test; the other
    // procs stay at tier 1.
    set_tiers(*m, 0, 1, {1, 1, 5, 1, 1, 1, 1});
    const auto c = [&](SimMatch::TickStat stat, std::int64_t pid) { return chance(*m, stat, pid); };
    const std::int64_t evasion = c(SimMatch::TickStat::EVASION_PCT, 1);
    const std::int64_t crit = c(SimMatch::TickStat::CRIT_PCT, 0);
    const std::int64_t stun = c(SimMatch::TickStat::STUN_PCT, 0);
    const std::int64_t block = c(SimMatch::TickStat::SHIELD_BLOCK_PCT, 1);
    const std::int64_t poison = c(SimMatch::TickStat::POISON_PCT, 0);
    const std::int64_t pulverize = c(SimMatch::TickStat::PULVERIZE_PCT, 0);
    const std::int64_t reflect = c(SimMatch::TickStat::REFLECT_PCT, 1);

    // evasion no, crit yes, stun yes, block no, poison yes, pulverize yes, reflect yes.
    const std::int64_t s = rig({{evasion, false},
                                {crit, true},
                                {stun, true},
                                {block, false},
                                {poison, true},
                                {pulverize, true},
                                {reflect, true}});
    m->_attack_unit(u(), v(), 10);
    // The crit turns 10 into 15 and the stun bonus makes it 20. The block roll fails, so nothing
    // is taken off.
    const std::int64_t hit = 10 * 150 / 100 + 5;  // 20
    const std::int64_t bonus = c(SimMatch::TickStat::PULVERIZE_DAMAGE, 0);
    EXPECT_EQ(m->state.rng.state, advanced(s, 7));
    // The target takes the hit and then the area damage on top. It must outlive the hit itself,
    // with 80 health left, or the poison roll would be skipped and six draws would remain.
    EXPECT_EQ(v().hp, 100 - hit - bonus);
    // Half of the 20 from the hit comes back; the pulverize bonus is not part of the reflected
    // amount.
    EXPECT_EQ(u().hp, 100 - hit / 2);
    EXPECT_EQ(u().crit_proc_seq, 1);
    EXPECT_EQ(v().stun_proc_seq, 1);
    // The block roll was made and missed, so it uses a draw but leaves no trace in the counter.
    EXPECT_EQ(v().shield_block_seq, 0);
    EXPECT_EQ(v().poison_proc_seq, 1);
    EXPECT_EQ(u().pulverize_proc_seq, 1);
    EXPECT_EQ(v().reflect_proc_seq, 1);
    EXPECT_EQ(v().last_hit_by_unit_id, 10);
}

// ---------------------------------------------------------------- unit attacks, fair contract

TEST(FairCombat, ProcRollMatchesTheWorkedExample) {
    // Seed 0 drops out of the XOR below, which keeps the expected hash easy to work out by hand.
    auto m = make_match(true, {"human", "orc"}, {}, 0);
    m->state.units.push_back(soldier(1, 0, 0, 0));
    m->state.units.push_back(soldier(2, 1, 500, 0));
    // Taken after both units are appended. Another append in this test could move the list and
    // leave these references dangling.
    UnitState& u = m->state.units[0];
    UnitState& v = m->state.units[1];
    u.roster_sequence = 0;
    v.roster_sequence = 0;
    // The attack counter is part of the hash. It gives successive strikes of the same pair
    // separate rolls without any generator state.
    u.attack_anim_seq = 1;

    // seed 0 XOR 3585 XOR (1 x 73244475), then unit:human:0, then unit:orc:0.
    std::uint32_t h = 0u ^ SimMatch::PROC_EVASION ^ 73244475u;
    h = m->_mix_proc_identity(h, &u);
    // The attacker is mixed in first and a constant is XORed in before the defender, so swapping
    // the two units gives a different calculation.
    h = m->_mix_proc_identity(h ^ 668265261u, &v);
    EXPECT_EQ(h, 444572168u);  // fixed by the fair contract: replays depend on it

    const std::int64_t rng_before = m->state.rng.state;
    // This and the next line ask about the same roll, since asking changes nothing. It fires at 76
    // percent and not at 75, which pins its value between the two.
    EXPECT_TRUE(m->_combat_proc_chance(u, &v, 76, SimMatch::PROC_EVASION));
    EXPECT_FALSE(m->_combat_proc_chance(u, &v, 75, SimMatch::PROC_EVASION));
    // The same pair and attack count give another result here, because the proc constant goes into
    // the hash. A chance of 0 does not fire even for this very low roll.
    EXPECT_TRUE(m->_combat_proc_chance(u, &v, 1, SimMatch::PROC_REFLECT));
    EXPECT_FALSE(m->_combat_proc_chance(u, &v, 0, SimMatch::PROC_REFLECT));
    EXPECT_EQ(m->state.rng.state, rng_before) << "fair rolls never touch the match generator";

    // The identity is the race and roster sequence, never the ids.
    EXPECT_EQ(m->_mix_proc_identity(7u, nullptr), 7u);
    UnitState other = u;
    // Ids are handed out by each match and say nothing about the unit's role, so changing one must
    // leave the identity alone.
    other.id = 99;
    EXPECT_EQ(m->_mix_proc_identity(7u, &other), m->_mix_proc_identity(7u, &u));
    // A negative sequence is a legitimate input and simply gives another identity.
    other.roster_sequence = -1;
    EXPECT_NE(m->_mix_proc_identity(7u, &other), m->_mix_proc_identity(7u, &u));
    UnitState outsider = u;
    outsider.owner_id = 5;  // outside the race list: "unknown"
    UnitState hero = u;
    hero.is_hero = true;
    hero.hero_id = "trailblazer";
    UnitState super_unit = u;
    super_unit.is_super = true;
    // Serves as the reference for the variants: an unknown race, a hero and a super each have to
    // differ from an ordinary unit, and the last two from each other.
    const std::uint32_t plain = m->_mix_proc_identity(7u, &u);
    EXPECT_NE(m->_mix_proc_identity(7u, &outsider), plain);
    EXPECT_NE(m->_mix_proc_identity(7u, &hero), plain);
    EXPECT_NE(m->_mix_proc_identity(7u, &super_unit), plain);
    EXPECT_NE(m->_mix_proc_identity(7u, &hero), m->_mix_proc_identity(7u, &super_unit));
}

// A hero's identity is its id mixed code point by code point, whatever
// mixture of ASCII, multi-byte and broken sequences the id holds.
TEST(FairCombat, IdentityMixesTheCodePointsOfTheHeroId) {
    auto m = make_match(true, {"human", "orc"}, {}, 0);
    // The bytes after \xff and \xa9 need care in C++, since a hex escape swallows every hex digit
    // that follows. That is why a plain b is spelled \x62 and why the last id is split into two
    // literals.
    const char* const ids[] = {"trailblazer", "h\xc3\xa9ros", "a\xff\x62", "\xe6\x97\xa5\xe6\x9c\xac", "x\xe6", "",
                               // ASCII runs of whole rounds of four before and after the rest
                               "abcd\xc3\xa9", "abcdefgh\xff", "abcdefg\xe6\x97\xa5hijk", ("\xc3\xa9" "abcdefgh")};
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        UnitState hero = soldier(1, 0, 0, 0);
        hero.is_hero = true;
        hero.hero_id = id;
        std::uint32_t expected = 7u;
        // Recomputes the mixing one code point at a time as a plain reference for the engine's
        // result. XOR comes before the multiplication, and the unsigned product wraps modulo 2^32;
        // both are part of the expected value.
        const auto mix = [&expected](std::uint32_t code) { expected = (expected ^ code) * 16777619u; };
        // The prefix keeps hero identities apart from ordinary ones, which start with "unit:".
        Utf8::for_each_code_point("hero:", mix);
        Utf8::for_each_code_point(hero.hero_id, mix);
        EXPECT_EQ(m->_mix_proc_identity(7u, &hero), expected);
    }
}

// A unit's identity is "unit:", its owner's race, ':' and the decimal roster
// sequence, each code point mixed in turn, for races of any length and
// content and sequences on either side of every digit count.
TEST(FairCombat, IdentityMixesTheRaceAndTheDecimalRosterSequence) {
    struct Case {
        const char* race;
        std::int64_t roster_sequence;
    };
    // The sequences sit on both sides of digit boundaries, such as 9 and 10 or 999 and 1000.
    // INT64_MIN matters because it has no positive counterpart, so formatting it by negating first
    // would overflow.
    const Case cases[] = {
        {"human", 0},     {"human", 9},          {"human", 10},         {"dwarf", 99},
        {"dwarf", 100},   {"dwarf", 999},        {"elf", 1000},         {"elf", 123456789},
        {"orc", -1},      {"orc", -1000},        {"", 5},               {"abcd", 42},
        {"abcdefgh", 7},  {"r\xc3\xa9gion", 12}, {"abcdefg\xff", 3},     {"\xe6\x97\xa5", 500},
        {"orc", INT64_MAX}, {"orc", INT64_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.race) + " " + std::to_string(c.roster_sequence));
        // The race is looked up through the owner in the match config, so each case needs a match
        // of its own; player 1 is there as a second player and takes no part.
        auto m = make_match(true, {c.race, "human"}, {}, 0);
        UnitState unit = soldier(1, 0, 0, 0);
        unit.roster_sequence = c.roster_sequence;
        std::uint32_t expected = 7u;
        const auto mix = [&expected](std::uint32_t code) { expected = (expected ^ code) * 16777619u; };
        Utf8::for_each_code_point("unit:", mix);
        Utf8::for_each_code_point(c.race, mix);
        Utf8::for_each_code_point(":", mix);
        // The minus sign of a negative sequence is mixed like any other character, so -1
        // contributes two code points. The full text for the case {"dwarf", 100} is
        // unit:dwarf:100.
        Utf8::for_each_code_point(std::to_string(c.roster_sequence), mix);
        EXPECT_EQ(m->_mix_proc_identity(7u, &unit), expected);
    }
}

// Mirrored slots: the same races, roster sequences and attack counts give
// the same outcomes whoever holds which slot.
TEST(FairCombat, OutcomesDoNotDependOnPlayerSlots) {
    // Plays the same dwarf against elf duel from any pair of slots and returns the outcome as a
    // plain list. Race, sequence number and seed are the same in each run, while owner slots and
    // unit ids differ.
    const auto run = [](std::int64_t attacker_pid, std::int64_t defender_pid) {
        std::vector<std::string> races = {"human", "human", "human"};
        races[static_cast<std::size_t>(attacker_pid)] = "dwarf";
        races[static_cast<std::size_t>(defender_pid)] = "elf";
        auto m = make_match(true, races, {}, 31337);
        // The ids depend on the slot on purpose: run(0, 1) uses 1 and 12, run(2, 0) uses 21 and 2.
        // The large health keeps both units alive through the whole series.
        m->state.units.push_back(soldier(1 + attacker_pid * 10, attacker_pid, 0, 0, 100000));
        m->state.units.push_back(soldier(2 + defender_pid * 10, defender_pid, 600, 0, 100000));
        m->state.units[0].roster_sequence = 4;
        m->state.units[1].roster_sequence = 9;
        Access::prepare_positions(*m);
        set_tiers(*m, attacker_pid, defender_pid, {3, 4, 5, 2, 3, 2, 4});
        for (int i = 0; i < 200; ++i) {
            // Poison does not run down here, because no tick is played. Left in place, the first
            // poisoning would stop all later poison rolls.
            m->state.units[1].poison_ticks = 0;
            // Each strike raises the attack counter, so 200 calls with otherwise equal input still
            // give 200 separate rolls.
            m->_attack_unit(m->state.units[0], m->state.units[1], 12);
        }
        const UnitState& u = m->state.units[0];
        const UnitState& v = m->state.units[1];
        // Positions 2 to 8 are the seven proc counters; the loop at the end depends on this order
        // to check that each of them moved.
        return std::vector<std::int64_t>{u.hp, v.hp, u.crit_proc_seq, v.stun_proc_seq, v.evasion_proc_seq,
                                         v.shield_block_seq, v.poison_proc_seq, u.pulverize_proc_seq,
                                         v.reflect_proc_seq, v.stun_ticks};
    };
    const std::vector<std::int64_t> reference = run(0, 1);
    EXPECT_EQ(run(2, 0), reference);
    EXPECT_EQ(run(1, 2), reference);
    // Every proc fired at least once in 200 attacks, so the comparison covers them all.
    for (std::size_t i = 2; i < 9; ++i) {
        EXPECT_GT(reference[i], 0) << i;
    }
}

// ---------------------------------------------------------------- race resource hooks

TEST(ResourceHooks, OnHitStealMovesWhatTheVictimHas) {
    // Player 2 is the thief's ally, needed for the check that nothing is taken within a team.
    auto m = make_match(false, {"roadside_freeblades", PLAIN, PLAIN}, {0, 1, 0});
    m->state.units.push_back(soldier(1, 0, 0, 0));
    m->state.units.push_back(soldier(2, 1, 500, 0));
    m->state.units.push_back(soldier(3, 2, 500, 0));
    const UnitState& thief = m->state.units[0];
    const UnitState& victim = m->state.units[1];
    PlayerState& p0 = m->state.players[0];
    PlayerState& p1 = m->state.players[1];

    struct Case {
        std::int64_t gold, lumber, stolen_gold, stolen_lumber;
    };
    // At most 3 gold and 1 lumber are taken, each limited by what the victim holds. With 2 gold
    // and no lumber the thief gets 2 and 0; with no gold and 5 lumber it gets 0 and 1.
    const Case cases[] = {{100, 100, 3, 1}, {2, 0, 2, 0}, {0, 5, 0, 1}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gold);
        p0.gold = 10;
        p0.lumber = 10;
        p1.gold = c.gold;
        p1.lumber = c.lumber;
        m->state.events.clear();
        m->_apply_on_hit_resource_hooks(thief, victim);
        EXPECT_EQ(p1.gold, c.gold - c.stolen_gold);
        EXPECT_EQ(p1.lumber, c.lumber - c.stolen_lumber);
        EXPECT_EQ(p0.gold, 10 + c.stolen_gold);
        EXPECT_EQ(p0.lumber, 10 + c.stolen_lumber);
        // A theft of nothing is not logged, while one resource is enough for an event.
        EXPECT_EQ(m->state.events.size(), c.stolen_gold + c.stolen_lumber > 0 ? 1u : 0u);
    }
    // The last case stole nothing, so the log is empty here and the refusals below can be checked
    // against that.
    EXPECT_TRUE(m->state.events.empty());

    // No steal from an ally, from or by a dead player, or by a race without the hook.
    p1.gold = 50;
    m->_apply_on_hit_resource_hooks(thief, m->state.units[2]);
    EXPECT_EQ(m->state.players[2].gold, 100);
    p1.alive = false;
    m->_apply_on_hit_resource_hooks(thief, victim);
    EXPECT_EQ(p1.gold, 50);
    p1.alive = true;
    p0.alive = false;
    m->_apply_on_hit_resource_hooks(thief, victim);
    EXPECT_EQ(p1.gold, 50);
    p0.alive = true;
    // With the roles reversed the striker's race has no steal hook, so neither balance may move.
    m->_apply_on_hit_resource_hooks(victim, thief);
    EXPECT_EQ(p1.gold, 50);
    EXPECT_TRUE(m->state.events.empty());
}

// Calls the kill bonus directly with a dead unit that was never put into the match.
TEST(ResourceHooks, OnKillBonusPaysTheKillersRaceOnlyForUnitKills) {
    auto m = make_match(false, {"elf", "geargrin_cartel", PLAIN});
    UnitState dead = soldier(5, 2, 0, 0, 0);
    dead.last_hit_by_pid = 0;
    // No unit 9 exists in the match, so the bonus depends on the recorded id alone and not on
    // finding the killer.
    dead.last_hit_by_unit_id = 9;
    PlayerState& elf = m->state.players[0];

    m->_grant_on_kill_resource_hooks(&elf, &dead);
    EXPECT_EQ(elf.gold, 102);
    EXPECT_EQ(elf.lumber, 102);
    ASSERT_EQ(m->state.events.size(), 1u);
    EXPECT_EQ(m->state.events[0],
              "t0 race_resource_hook pid=0 source=treant_detonate_kill trigger=on_kill_bonus gold=2 lumber=2 "
              "victim_pid=2");
    m->_grant_on_kill_resource_hooks(&m->state.players[1], &dead);
    EXPECT_EQ(m->state.players[1].gold, 102);
    EXPECT_NE(m->state.events.back().find("source=goblin_greed_kill"), std::string::npos);

    // A tower kill, a race without the hook, or a missing argument: nothing.
    m->state.events.clear();
    // The value a tower arrow leaves behind: there is an owner to credit but no unit, and so no
    // bonus.
    dead.last_hit_by_unit_id = -1;
    m->_grant_on_kill_resource_hooks(&elf, &dead);
    dead.last_hit_by_unit_id = 9;
    m->_grant_on_kill_resource_hooks(&m->state.players[2], &dead);
    m->_grant_on_kill_resource_hooks(nullptr, &dead);
    m->_grant_on_kill_resource_hooks(&elf, nullptr);
    EXPECT_EQ(elf.gold, 102);
    EXPECT_EQ(m->state.players[2].gold, 100);
    EXPECT_TRUE(m->state.events.empty());

    EXPECT_EQ(m->_resource_hook(0, SimMatch::HOOK_ON_HIT_STEAL), nullptr);
    // Player numbers beyond either end of the list give no hook instead of reading outside it: 7
    // is past the three players, and -1 below gives an empty set.
    EXPECT_EQ(m->_resource_hook(7, SimMatch::HOOK_ON_KILL_BONUS), nullptr);
    EXPECT_TRUE(m->_race_resource_hooks(-1).empty());
    // The memo follows a changed race assignment.
    m->state.config.race_assignments[2] = "elf";
    // Player 2 was asked about earlier, while its race had no hook. The new answer shows that the
    // remembered one is dropped when the race changes.
    EXPECT_NE(m->_resource_hook(2, SimMatch::HOOK_ON_KILL_BONUS), nullptr);
}

// ---------------------------------------------------------------- structures

class StructureFixture : public ::testing::Test {
protected:
    // Replaces the match on each call, so one test can run several cases or both contracts from a
    // clean start. References from an earlier call must not be kept.
    void make(bool fair) {
        m = make_match(fair, {PLAIN, PLAIN});
        // On open ground: y = 23000 runs between two rows of the arena's plateau plots.
        m->state.bases[1].x = 40000;
        m->state.bases[1].y = 23000;
        m->state.units.push_back(soldier(10, 0, 10000, 10000));
        Access::refresh(*m);
    }
    UnitState& u() { return m->state.units[0]; }
    std::shared_ptr<SimMatch> m;
};

// Applies structure hits directly, past any test of reach: the attacker stands at (10000, 10000)
// and the gate at (0, 0).
TEST_F(StructureFixture, StructureHitCritsWithoutCountingAndDrawsOnlyWithAChance) {
    make(false);
    m->state.barricades.push_back(structure(5, 1, 2, BarricadeState::STRUCTURE_KIND_BARRICADE, 0, 0));
    BarricadeState& gate = m->state.barricades[0];

    // No crit chance: no draw.
    std::int64_t s = m->state.rng.state;
    m->_apply_structure_hit(u(), StructureRef::of(&gate), 5);
    EXPECT_EQ(gate.hp, 295);
    EXPECT_EQ(gate.last_hit_by_pid, 0);
    EXPECT_EQ(u().attack_anim_seq, 1);
    EXPECT_EQ(m->state.rng.state, s);

    m->state.players[0].upgrades.set("crit", 1);
    Access::refresh(*m);
    const std::int64_t crit = chance(*m, SimMatch::TickStat::CRIT_PCT, 0);
    s = generator_state_for({{crit, true}});
    m->state.rng.state = s;
    m->_apply_structure_hit(u(), StructureRef::of(&gate), 5);
    // 5 * 150 / 100 gives 7 after rounding down, and 295 - 7 = 288.
    EXPECT_EQ(gate.hp, 288);
    // The crit did raise the damage, but the attacker's crit counter is kept for strikes on units.
    EXPECT_EQ(u().crit_proc_seq, 0);
    EXPECT_EQ(m->state.rng.state, advanced(s, 1));

    s = generator_state_for({{crit, false}});
    m->state.rng.state = s;
    m->_apply_structure_hit(u(), StructureRef::of(&m->state.bases[1]), 5);
    // The garage's starting health comes from the rule set, so the test does not depend on its
    // size.
    EXPECT_EQ(m->state.bases[1].hp, m->state.config.ruleset_config()->garage_hp - 5);
    EXPECT_EQ(m->state.bases[1].last_hit_by_pid, 0);
    EXPECT_EQ(m->state.rng.state, advanced(s, 1));
    EXPECT_TRUE(m->state.events.empty()) << "structure hits write no event";
}

// The key is made of the kind and, for barricades and towers, the slot. Owner and id are left out:
// id 5 in slot 2 becomes barricade:2. An unknown kind gets a general key without a slot, and the
// result is the same under both contracts.
TEST_F(StructureFixture, IdentityKeysNameTheKindAndSlot) {
    for (const bool fair : {false, true}) {
        make(fair);
        m->state.barricades.push_back(structure(5, 1, 2, BarricadeState::STRUCTURE_KIND_BARRICADE, 0, 0));
        m->state.barricades.push_back(structure(6, 1, 1, BarricadeState::STRUCTURE_KIND_TOWER, 0, 0));
        m->state.barricades.push_back(structure(7, 1, 1, "watchpost", 0, 0));
        EXPECT_EQ(m->_structure_combat_identity_key(StructureRef::of(&m->state.bases[0])), "base");
        EXPECT_EQ(m->_structure_combat_identity_key(StructureRef::of(&m->state.barricades[0])), "barricade:2");
        EXPECT_EQ(m->_structure_combat_identity_key(StructureRef::of(&m->state.barricades[1])), "tower:1");
        EXPECT_EQ(m->_structure_combat_identity_key(StructureRef::of(&m->state.barricades[2])), "structure");
    }
}

TEST_F(StructureFixture, FairStructureCritDependsOnTheStructureNotItsOwner) {
    make(true);
    m->state.players[0].upgrades.set("crit", 5);
    Access::refresh(*m);
    m->state.barricades.push_back(structure(5, 1, 2, BarricadeState::STRUCTURE_KIND_BARRICADE, 0, 0, 100000));
    // Same kind and slot as the first gate but a different owner and id, so equal crits show that
    // neither of these enters the roll. Hitting one's own gate works because the direct call does
    // not ask whose it is.
    m->state.barricades.push_back(structure(6, 0, 2, BarricadeState::STRUCTURE_KIND_BARRICADE, 0, 0, 100000));
    const std::int64_t s = m->state.rng.state;
    // A separate copy of the attacker keeps the two attack counters in step. One unit striking
    // both gates would reach the second with a higher count and so with another roll.
    UnitState twin = u();
    std::int64_t first_total = 0;
    std::int64_t second_total = 0;
    for (int i = 0; i < 100; ++i) {
        m->_apply_structure_hit(u(), StructureRef::of(&m->state.barricades[0]), 10);
        m->_apply_structure_hit(twin, StructureRef::of(&m->state.barricades[1]), 10);
        first_total = 100000 - m->state.barricades[0].hp;
        second_total = 100000 - m->state.barricades[1].hp;
    }
    EXPECT_EQ(first_total, second_total);
    // 100 hits of 10 make 1000 without a crit, so a higher total proves that some fired and that
    // the equality above is not just one of plain hits.
    EXPECT_GT(first_total, 1000) << "some hits were critical";
    EXPECT_EQ(m->state.rng.state, s);
}

TEST_F(StructureFixture, ReachOfGaragesAndBarricadesByKind) {
    struct Case {
        bool hero;
        bool garage;
        std::int64_t distance;
        bool strikes;
    };
    // Each limit is tested on the last distance that strikes and one unit beyond. Soldiers reach
    // 3400 to a garage and 1200 to a barricade; heroes reach 250 further in both cases, 3650 and
    // 1450.
    const Case cases[] = {
        {false, true, 3400, true},  {false, true, 3401, false}, {true, true, 3650, true},
        {true, true, 3651, false},  {false, false, 1200, true}, {false, false, 1201, false},
        {true, false, 1450, true},  {true, false, 1451, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hero " << c.hero << " garage " << c.garage << " d " << c.distance);
        make(false);
        // The barricade stands on the garage's own spot, so one distance serves both targets. This
        // single gate does not shield the garage.
        m->state.barricades.push_back(structure(5, 1, 0, BarricadeState::STRUCTURE_KIND_BARRICADE, 40000, 23000));
        u().is_hero = c.hero;
        u().hero_id = c.hero ? std::string(HeroCatalog::DEFAULT_HERO_ID) : std::string();
        // Attacker and target share the same y, so the distance is just the difference in x.
        u().x = 40000 - c.distance;
        u().y = 23000;
        Access::refresh(*m);
        const StructureRef target =
            c.garage ? StructureRef::of(&m->state.bases[1]) : StructureRef::of(&m->state.barricades[0]);
        const std::int64_t hp_before = c.garage ? m->state.bases[1].hp : m->state.barricades[0].hp;
        m->_move_or_attack_structure(u(), target, 5, 100);
        const std::int64_t hp_after = c.garage ? m->state.bases[1].hp : m->state.barricades[0].hp;
        if (c.strikes) {
            EXPECT_EQ(hp_after, hp_before - 5);
            EXPECT_EQ(u().attack_cooldown, m->_attack_cooldown_for_unit(u()));
            EXPECT_EQ(u().x, 40000 - c.distance) << "a strike does not move";
        } else {
            EXPECT_EQ(hp_after, hp_before);
            EXPECT_EQ(u().attack_cooldown, 0);
        }
    }
}

// The barricade is 500 away and within reach, so the running cooldown is the one thing holding the
// strike back. The call does not count the cooldown down, nor does the unit move closer while it
// waits.
TEST_F(StructureFixture, RunningCooldownWaitsInPlace) {
    make(false);
    m->state.barricades.push_back(structure(5, 1, 0, BarricadeState::STRUCTURE_KIND_BARRICADE, 10500, 10000));
    u().attack_cooldown = 3;
    m->_move_or_attack_structure(u(), StructureRef::of(&m->state.barricades[0]), 5, 100);
    EXPECT_EQ(m->state.barricades[0].hp, 300);
    EXPECT_EQ(u().x, 10000);
    EXPECT_EQ(u().attack_cooldown, 3);
    EXPECT_EQ(u().attack_anim_seq, 0);
}

// A negative cooldown can only come from a stored state; both strike paths
// treat it as ready (it only falls while above 0, so it would never reach 0).
TEST_F(StructureFixture, NegativeCooldownIsReadyOnBothStrikePaths) {
    for (const bool fair : {false, true}) {
        SCOPED_TRACE(fair ? "fair" : "legacy");
        make(fair);
        m->state.barricades.push_back(structure(5, 1, 0, BarricadeState::STRUCTURE_KIND_BARRICADE, 10500, 10000));
        m->state.units.push_back(soldier(11, 1, 10400, 10000));
        Access::refresh(*m);
        Access::prepare_positions(*m);
        u().attack_cooldown = -3;
        m->_move_or_attack_unit(u(), m->state.units[1], 5, 100);
        EXPECT_EQ(u().attack_cooldown, m->_attack_cooldown_for_unit(u())) << "the unit strike went off";
        // The unit strike has just started a cooldown; it is set back so that the second path also
        // begins from a negative value.
        u().attack_cooldown = -3;
        m->_move_or_attack_structure(u(), StructureRef::of(&m->state.barricades[0]), 5, 100);
        EXPECT_EQ(u().attack_cooldown, m->_attack_cooldown_for_unit(u())) << "the structure strike went off";
        // Needed under the fair contract, where both strikes are still queued. Under the legacy
        // contract they have already landed and this call does nothing, so the same checks hold
        // for both.
        Access::apply_deferred(*m);
        EXPECT_LT(m->state.units[1].hp, 100);
        EXPECT_EQ(m->state.barricades[0].hp, 295);
    }
}

TEST_F(StructureFixture, ProtectedGarageTurnsTheAttackOnTheNearestBarricade) {
    make(false);
    const std::int64_t gx = 40000;
    const std::int64_t gy = 23000;
    // Four gates of player 1; gate 3 is nearest the attacker.
    const std::int64_t offsets[4][2] = {{0, -3000}, {3000, 0}, {0, 3000}, {-3000, 0}};
    // List position equals slot here, which is why gate 3, at x 37000, is read below as
    // barricades[3].
    for (std::int64_t slot = 0; slot < 4; ++slot) {
        m->state.barricades.push_back(structure(5 + slot, 1, slot, BarricadeState::STRUCTURE_KIND_BARRICADE,
                                                gx + offsets[slot][0], gy + offsets[slot][1]));
    }
    u().x = gx - 3300;  // 300 from gate 3, within a soldier's reach of the garage too
    u().y = gy;
    Access::refresh(*m);
    // Confirms that four standing gates count as protection before the redirect is tested; it
    // needs the refresh above to see them.
    ASSERT_TRUE(m->_cached_base_protected(1));
    const std::int64_t garage_hp = m->state.bases[1].hp;
    // The order names the garage, 3300 away and within reach, but the damage goes to the nearest
    // gate, 300 away.
    m->_move_or_attack_structure(u(), StructureRef::of(&m->state.bases[1]), 5, 100);
    EXPECT_EQ(m->state.bases[1].hp, garage_hp);
    EXPECT_EQ(m->state.barricades[3].hp, 295);

    // One gate fallen since the refresh: the gate is open and the garage is struck.
    m->state.barricades[0].hp = 0;
    u().attack_cooldown = 0;
    // No refresh has been made since the gate fell, so the cached protection alone cannot decide;
    // the strike has to notice the gate's present health.
    m->_move_or_attack_structure(u(), StructureRef::of(&m->state.bases[1]), 5, 100);
    EXPECT_EQ(m->state.bases[1].hp, garage_hp - 5);
    EXPECT_EQ(m->state.barricades[3].hp, 295);
}

// The gate is 10000 away, far outside a soldier's reach of 1200, so the call ends in movement and
// no swing is counted.
TEST_F(StructureFixture, OutOfReachApproachesWithoutStriking) {
    make(false);
    m->state.barricades.push_back(structure(5, 1, 0, BarricadeState::STRUCTURE_KIND_BARRICADE, 20000, 10000));
    m->_move_or_attack_structure(u(), StructureRef::of(&m->state.barricades[0]), 5, 100);
    EXPECT_EQ(m->state.barricades[0].hp, 300);
    EXPECT_EQ(u().attack_anim_seq, 0);
    EXPECT_GT(u().x, 10000) << "one step toward the barricade";
}

TEST_F(StructureFixture, FairStrikeIsQueuedAndTracedUntilApplied) {
    make(true);
    m->debug_trace_enabled = true;
    m->state.barricades.push_back(structure(5, 1, 2, BarricadeState::STRUCTURE_KIND_TOWER, 10500, 10000));
    m->_move_or_attack_structure(u(), StructureRef::of(&m->state.barricades[0]), 5, 100);
    EXPECT_EQ(m->state.barricades[0].hp, 300);
    // The cooldown starts when the strike is queued, not when it lands, so a waiting strike
    // already uses up the unit's turn.
    EXPECT_EQ(u().attack_cooldown, m->_attack_cooldown_for_unit(u()));
    ASSERT_EQ(m->_deferred_combat_action_count(), 1u);
    // Trace records are keyed by the attacker's id as text. The health after the hit is missing
    // until the queue is applied, because it is not known before then.
    const Json& record = Access::debug_actions(*m).at("10");
    EXPECT_EQ(record.at("kind"), "tower");
    EXPECT_EQ(record.at("target_slot"), 2);
    EXPECT_EQ(record.at("target_id"), 5);
    EXPECT_EQ(record.at("target_hp_before"), 300);
    EXPECT_EQ(record.at("damage"), 5);
    EXPECT_FALSE(record.contains("target_hp_after"));

    Access::apply_deferred(*m);
    EXPECT_EQ(m->state.barricades[0].hp, 295);
    EXPECT_EQ(m->_deferred_combat_action_count(), 0u);
    // Applying the queue completes the record written at queue time instead of adding another one.
    EXPECT_EQ(Access::debug_actions(*m).at("10").at("target_hp_after"), 295);

    // A garage strike records "base" and no slot or id.
    u().attack_cooldown = 0;
    u().x = 40000 - 3000;
    u().y = 23000;
    // The same unit strikes again, so its entry now describes this target. A garage has neither
    // slot nor id, and the owner's number tells which one was meant.
    m->_move_or_attack_structure(u(), StructureRef::of(&m->state.bases[1]), 5, 100);
    const Json& garage_record = Access::debug_actions(*m).at("10");
    EXPECT_EQ(garage_record.at("kind"), "base");
    EXPECT_EQ(garage_record.at("target_slot"), -1);
    EXPECT_EQ(garage_record.at("target_id"), -1);
    EXPECT_EQ(garage_record.at("target_player_id"), 1);
}

// ---------------------------------------------------------------- tower arrows and the deferred queue

TEST(TowerHit, ArrowDealsAtLeastOneAndHurtsSupers) {
    // An arrow of 0 still takes 1, and then 6 more: 20 - 1 - 6 = 13. A super is hurt here, while a
    // unit's strike would leave its health alone.
    auto m = make_match(false, {PLAIN, PLAIN});
    m->state.barricades.push_back(structure(9, 0, 1, BarricadeState::STRUCTURE_KIND_TOWER, 0, 0));
    UnitState target = soldier(4, 1, 100, 0, 20);
    target.is_super = true;
    // Starts with an earlier attacker on record, so the -1 below shows that an arrow erases the
    // unit credit and does not merely leave it unset.
    target.last_hit_by_unit_id = 3;
    m->state.units.push_back(target);
    m->_apply_tower_hit(m->state.barricades[0], m->state.units[0], 0);
    m->_apply_tower_hit(m->state.barricades[0], m->state.units[0], 6);
    EXPECT_EQ(m->state.units[0].hp, 13);
    EXPECT_EQ(m->state.units[0].last_hit_by_pid, 0);
    EXPECT_EQ(m->state.units[0].last_hit_by_unit_id, -1);
    ASSERT_EQ(m->state.events.size(), 2u);
    EXPECT_EQ(m->state.events[0], "t0 tower_arrow_hit tower=9 owner=0 target=4 damage=1");
    EXPECT_EQ(m->state.events[1], "t0 tower_arrow_hit tower=9 owner=0 target=4 damage=6");
}

class DeferredQueue : public ::testing::Test {
protected:
    // Health is chosen so that single hits matter: unit 1 has 4 and dies to one arrow of 4, and
    // unit 2 has 10 and falls to the second of two hits of 6.
    void SetUp() override {
        m = make_match(true, {PLAIN, PLAIN});
        m->state.barricades.push_back(structure(9, 1, 0, BarricadeState::STRUCTURE_KIND_TOWER, 0, 0));
        m->state.barricades.push_back(structure(5, 1, 1, BarricadeState::STRUCTURE_KIND_BARRICADE, 0, 0));
        m->state.units.push_back(soldier(1, 0, 0, 0, 4));
        m->state.units.push_back(soldier(2, 1, 500, 0, 10));
        Access::refresh(*m);
    }
    std::shared_ptr<SimMatch> m;
};

TEST_F(DeferredQueue, AppliesInQueueOrderWithoutRetesting) {
    // The arrow (queued first, as the tower phase runs first) kills unit 1;
    // its strikes queued in the unit phase still land.
    m->_queue_tower_hit(m->state.barricades[0], m->state.units[0], 4);
    m->_queue_unit_attack(m->state.units[0], m->state.units[1], 6);
    m->_queue_structure_attack(m->state.units[0], StructureRef::of(&m->state.barricades[1]), 7);
    m->_queue_structure_attack(m->state.units[0], StructureRef::of(&m->state.bases[1]), 8);
    // Unit 2 is killed by the first hit of unit 1 ... and hit again: the last hit takes the credit.
    m->_queue_unit_attack(m->state.units[0], m->state.units[1], 6);
    // An entry of a kind without an action must be passed over and still leave the queue empty
    // afterwards.
    Action unknown;
    unknown.kind = Action::Kind::OTHER;
    Access::queue(*m).push_back(unknown);
    const std::int64_t garage_hp = m->state.bases[1].hp;

    Access::apply_deferred(*m);
    EXPECT_EQ(m->state.units[0].hp, 0);
    EXPECT_EQ(m->state.units[0].last_hit_by_unit_id, -1);
    // 10 - 6 - 6 = -2: both blows of a unit that is itself already dead are carried out, since
    // nobody is tested again at this stage.
    EXPECT_EQ(m->state.units[1].hp, -2);
    EXPECT_EQ(m->state.units[1].last_hit_by_unit_id, 1);
    // Two strikes on the unit and two on structures, each counted when it is applied.
    EXPECT_EQ(m->state.units[0].attack_anim_seq, 4);
    EXPECT_EQ(m->state.barricades[1].hp, 293);
    EXPECT_EQ(m->state.bases[1].hp, garage_hp - 8);
    EXPECT_EQ(m->state.bases[1].last_hit_by_pid, 0);
    EXPECT_EQ(m->_deferred_combat_action_count(), 0u);
    ASSERT_EQ(m->state.events.size(), 1u);
    EXPECT_EQ(m->state.events[0], "t0 tower_arrow_hit tower=9 owner=1 target=1 damage=4");
}

// Queued hits have to find their units and towers again by id. An entry that relied on a list
// position or an address would strike the wrong record once the lists have changed.
TEST_F(DeferredQueue, EntriesSurviveListGrowthAndShifts) {
    m->_queue_unit_attack(m->state.units[0], m->state.units[1], 3);
    m->_queue_tower_hit(m->state.barricades[0], m->state.units[0], 1);
    // Force the unit list to move, then shift every unit by one place.
    for (int i = 0; i < 200; ++i) {
        // 200 more units make the vector allocate again, so addresses taken at queue time are no
        // longer valid. They stand far away and take no part.
        m->state.units.push_back(soldier(100 + i, 1, 90000, 90000));
    }
    // Moves every earlier unit up by one, so position 0 now holds unit 50 instead of the queued
    // attacker. The same is done to the structures below.
    m->state.units.insert(m->state.units.begin(), soldier(50, 1, 90000, 90000));
    m->state.barricades.insert(m->state.barricades.begin(),
                               structure(60, 0, 3, BarricadeState::STRUCTURE_KIND_TOWER, 0, 0));
    Access::apply_deferred(*m);
    EXPECT_EQ(m->state.units[0].hp, 100);  // the newcomer in front is untouched
    EXPECT_EQ(m->state.units[1].hp, 3);    // unit 1, hit by the arrow
    EXPECT_EQ(m->state.units[2].hp, 7);    // unit 2, hit by unit 1
}

// Unit 2 and the tower are removed after queueing. The strike then lacks its target, and the arrow
// lacks both its source and its target; both are dropped without an error.
TEST_F(DeferredQueue, MissingRecordsAreSkipped) {
    m->_queue_unit_attack(m->state.units[0], m->state.units[1], 3);
    m->_queue_tower_hit(m->state.barricades[0], m->state.units[1], 3);
    m->state.units.erase(m->state.units.begin() + 1);
    m->state.barricades.erase(m->state.barricades.begin());
    Access::apply_deferred(*m);
    // A dropped strike does not even count as a swing.
    EXPECT_EQ(m->state.units[0].attack_anim_seq, 0);
    EXPECT_TRUE(m->state.events.empty());
    EXPECT_EQ(m->_deferred_combat_action_count(), 0u);
}

// Queueing itself works under either contract, but applying is refused under the legacy one, where
// strikes land at once. Clearing empties the queue without carrying anything out.
TEST(DeferredQueueLegacy, ApplicationDoesNothingUnderTheLegacyContract) {
    auto m = make_match(false, {PLAIN, PLAIN});
    m->state.units.push_back(soldier(1, 0, 0, 0));
    m->state.units.push_back(soldier(2, 1, 500, 0));
    m->_queue_unit_attack(m->state.units[0], m->state.units[1], 3);
    Access::apply_deferred(*m);
    EXPECT_EQ(m->state.units[1].hp, 100);
    Access::clear_deferred(*m);
    EXPECT_EQ(m->_deferred_combat_action_count(), 0u);
}

// A whole tick: two soldiers that can kill each other with one blow. Under
// the fair contract both strikes land (queued, then applied) and both
// players score a kill; under the legacy contract the first in list order
// strikes at once and the other never acts.
TEST(CombatTick, MutualKillsDependOnTheContract) {
    for (const bool fair : {false, true}) {
        SCOPED_TRACE(fair);
        auto m = make_match(fair, {PLAIN, PLAIN});
        for (BaseState& base : m->state.bases) {
            // Holds back new units for the length of the test, so the size of the list depends on
            // the fight alone.
            base.spawn_cooldown = 100000;
        }
        m->state.bases[0].x = 5000;
        m->state.bases[0].y = 5000;
        m->state.bases[1].x = 55000;
        m->state.bases[1].y = 55000;
        // On open ground between two rows of the arena's plateau plots.
        m->state.units.push_back(soldier(1, 0, 30000, 23000, 1));
        m->state.units.push_back(soldier(2, 1, 30500, 23000, 1));
        // The two units were added by hand with ids 1 and 2, so the match has to be told where
        // free ids begin.
        m->state.next_unit_id = 3;
        m->tick();
        // Dead units are removed within the same tick, so the list is empty after a mutual kill
        // and holds one survivor under the legacy contract.
        ASSERT_EQ(m->state.units.size(), fair ? 0u : 1u);
        EXPECT_EQ(m->state.players[0].kills, 1);
        EXPECT_EQ(m->state.players[1].kills, fair ? 1 : 0);
        // The exact sum also shows that the first tick pays player 0 nothing besides the bounty.
        EXPECT_EQ(m->state.players[0].gold, 100 + Balance::KILL_BOUNTY_GOLD);
    }
}

// ---------------------------------------------------------------- bounties

TEST(Economy, BountiesPayTheirFixedAmounts) {
    struct Case {
        // A pointer to the granting function lets one loop check all four bounties against their
        // amounts.
        void (*grant)(PlayerState&);
        std::int64_t gold, lumber, income;
    };
    // Rule amounts: a change here changes every match's economy.
    const Case cases[] = {
        {&Economy::grant_kill_bounty, 5, 5, 0},
        {&Economy::grant_base_bounty, 250, 10, 0},
        {&Economy::grant_tower_bounty, 30, 15, 0},
        {&Economy::grant_barricade_bounty, 30, 15, 0},
    };
    for (const Case& c : cases) {
        // Each case starts with a new player and balances other than 0, so a function that set the
        // amounts instead of adding them would fail.
        PlayerState player;
        player.gold = 1;
        player.lumber = 2;
        player.income_gold = 7;
        c.grant(player);
        EXPECT_EQ(player.gold, 1 + c.gold);
        EXPECT_EQ(player.lumber, 2 + c.lumber);
        EXPECT_EQ(player.income_gold, 7 + c.income);
    }
}

}  // namespace
}  // namespace qv
