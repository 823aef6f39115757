/*
 * Drives a match's commands along their whole path: judged by validate(), queued by
 * submit_command(), judged again when the queue is applied, and only then allowed to change the
 * state. The validation table builds a small state for each case and expects one exact refusal
 * reason, or an empty string for acceptance. The effect cases submit commands, drain the queue
 * through a probe without running the rest of a tick, and compare balances, unit fields and event
 * texts. The intake cases cover queue order, commands that stop fitting before they are applied,
 * malformed payloads and restoring a stored state. Fixture ids matter throughout, since many cases
 * refer to units by the order in which they were added.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json_text.hpp"
#include "sim/balance.hpp"
#include "sim/commands.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/match_state.hpp"
#include "sim/units.hpp"
#include "sim/upgrades.hpp"
#include "tests/sim/unit_records.hpp"

namespace qv {

// Applies the queued commands alone, without the rest of a tick, so an
// effect is seen exactly as it leaves the state.
struct CommandEffectsProbe {
    // Draining the queue this way leaves state.tick where the case put it, so two drains in a row
    // both log under the same tick number, and no movement or combat can blur the fields being
    // compared.
    static void apply_queue(SimMatch& match) { match._apply_pending_commands(); }
};

namespace {

// Far above the prices charged in these cases, so a price refusal appears only where a case lowers
// a balance itself. Expected balances are written as RICH minus the prices paid.
constexpr std::int64_t RICH = 10000;

// A 4-player match, teams {0, 0, 1, 1}, emptied of units and structures so
// every case builds only the state it needs. Everyone is rich.
std::shared_ptr<SimMatch> bare_match(bool legacy = false) {
    // Teams decide who counts as an enemy below: players 0 and 1 are team-mates, and players 2 and
    // 3 are their opponents.
    MatchConfig config = MatchConfig::create(4, 20240601);
    config.team_assignments = {0, 0, 1, 1};
    // A config without hero assignments is what makes the match answer true to
    // _uses_legacy_roster_rng_contract(); the super case asserts this before relying on it.
    if (legacy) {
        config.hero_assignments.clear();
    }
    std::shared_ptr<SimMatch> match = SimMatch::create(config);
    MatchState& state = match->state;
    // Ids restart with the lists, so cases can name units 1, 2, ...
    state.units.clear();
    // Structures have their own id counter, separate from the one for units, so unit 1 and
    // structure 1 can exist side by side.
    state.barricades.clear();
    state.next_unit_id = 1;
    state.next_barricade_id = 1;
    // Emptied so that a case can compare the entire event list, not just its tail.
    state.events.clear();
    for (PlayerState& player : state.players) {
        player.gold = RICH;
        player.lumber = RICH;
        // The hero units went away with the unit list, so the players must stop pointing at them.
        // -1 stands for no hero unit, and claims are refused as hero_dead until add_hero() sets
        // both fields again.
        player.hero_alive = false;
        player.hero_unit_id = -1;
    }
    return match;
}

// The same match as seeded, with its heroes, peons and structures, for the
// cases that run whole ticks. Everyone is rich.
std::shared_ptr<SimMatch> seeded_match() {
    // Unlike the bare match, this one keeps its units, structures and id counters as created; only
    // the balances are raised. Cases that need a free slot must remove a structure first.
    MatchConfig config = MatchConfig::create(4, 20240601);
    config.team_assignments = {0, 0, 1, 1};
    std::shared_ptr<SimMatch> match = SimMatch::create(config);
    for (PlayerState& player : match->state.players) {
        player.gold = RICH;
        player.lumber = RICH;
    }
    return match;
}

// The last argument is the unit's hp, which is why a hero built here shows 55 after one armor tier
// worth 5. The reference points into the unit list, and adding another unit may move the elements,
// so callers take the id at once or finish with the reference before the next add.
UnitState& add_unit(MatchState& state, std::int64_t owner, std::int64_t x, std::int64_t y) {
    return test::add_unit(state, owner, x, y, 50);
}

// A unit of `owner` standing at its garage.
UnitState& add_home_unit(MatchState& state, std::int64_t owner) {
    // The owner must be a player with a base: the pointer from get_base() is dereferenced without
    // a check.
    const BaseState& base = *state.get_base(owner);
    return add_unit(state, owner, base.x, base.y);
}

// A hero is recorded in two places, on the unit and on its player. Claiming an upgrade depends on
// the player's hero_alive and hero_unit_id, so setting the unit's flags alone would get hero_dead.
UnitState& add_hero(MatchState& state, std::int64_t owner) {
    UnitState& hero = add_home_unit(state, owner);
    hero.is_hero = true;
    hero.archetype_id = "hero";
    hero.combat_branch = "hero";
    PlayerState& player = *state.get_player(owner);
    player.hero_alive = true;
    player.hero_unit_id = hero.id;
    return hero;
}

// Marks the unit only. The player's super_alive flag stays false, so cases about a second summon
// set that flag themselves or go through the command.
UnitState& add_super(MatchState& state, std::int64_t owner) {
    UnitState& unit = add_home_unit(state, owner);
    unit.is_super = true;
    unit.archetype_id = "super";
    unit.combat_branch = "super";
    return unit;
}

// Appends a structure without checking whether the slot is taken and without giving it a position.
// An hp of 0 makes a wreck, which still holds its slot but can't be attacked; the default 250
// equals the hp of a structure built with no fortify tiers.
BarricadeState& add_structure(MatchState& state, std::int64_t owner, std::int64_t slot, bool tower,
                              std::int64_t hp = 250) {
    BarricadeState structure;
    structure.id = state.next_barricade_id++;
    structure.player_id = owner;
    structure.slot = slot;
    structure.structure_kind = tower ? "tower" : "barricade";
    structure.hp = hp;
    state.barricades.push_back(structure);
    return state.barricades.back();
}

// Goes round the typed factories such as trade_gold(), so a case can send unknown types, absent
// keys and values of the wrong kind.
SimCommand command_of(std::string type, std::int64_t pid, Json payload = Json::object()) {
    SimCommand command;
    command.type = std::move(type);
    command.player_id = pid;
    command.payload = std::move(payload);
    return command;
}

// Keeps the order of the log. Prefixes used here include the tick, as in "t1 trade", so the same
// event from another tick doesn't count.
std::vector<std::string> events_with_prefix(const MatchState& state, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& event : state.events) {
        // rfind() with start position 0 can match only at the very beginning, which makes this a
        // starts-with test that doesn't search the rest of the text.
        if (event.rfind(prefix, 0) == 0) {
            out.push_back(event);
        }
    }
    return out;
}

// ---------------------------------------------------------------- validation table

struct ValidationCase {
    const char* name;
    // Builds the case's state and returns the command to judge.
    std::function<SimCommand(SimMatch&)> build;
    // The refusal reason, where an empty string means the command must be accepted.
    std::string expected;
};

// Gives each case a fresh bare match, so edits can't leak from one row to the next, and holds
// validate() and submit_command() to the same verdict.
void run_cases(const std::vector<ValidationCase>& cases) {
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<SimMatch> match = bare_match();
        // The builder runs before the hash is taken, because it may edit the state; the hash then
        // covers only what judging and queueing do.
        const SimCommand command = c.build(*match);
        const std::string hash_before = match->state.state_hash();
        EXPECT_EQ(std::string(match->validate(command)), c.expected);
        const Json result = match->submit_command(command);
        EXPECT_EQ(result.at("accepted"), c.expected.empty());
        EXPECT_EQ(result.at("reason"), c.expected);
        // A refused command must leave no trace in the queue, and an accepted one exactly one
        // entry.
        EXPECT_EQ(match->pending_command_count(), c.expected.empty() ? 1u : 0u);
        // Judging and queueing never touch the state.
        EXPECT_EQ(match->state.state_hash(), hash_before);
    }
}

// The finished match outranks the other checks: players 4 and -1 don't exist and the added type is
// unknown, yet the reason stays match_over. Walking SimCommand::TYPES brings a newly listed type
// into this check without an edit here.
TEST(CommandValidationTest, EveryCommandIsRefusedOnceTheMatchIsOver) {
    std::shared_ptr<SimMatch> match = bare_match();
    match->state.over = true;
    std::vector<std::string> types(SimCommand::TYPES.begin(), SimCommand::TYPES.end());
    types.push_back("no_such_command");
    for (const std::string& type : types) {
        for (const std::int64_t pid : {0, 3, 4, -1}) {
            EXPECT_EQ(match->validate(command_of(type, pid)), "match_over") << type << " " << pid;
        }
    }
}

// Fixes the order of the shared checks: the player must exist, then be alive, and only then is the
// type looked at. The trade rows would be accepted for a living player, so the player is the only
// thing wrong with them. The smallest 64-bit id must be refused by a range check before it is used
// to find a player.
TEST(CommandValidationTest, CommonAndUnknownCommandReasons) {
    run_cases({
        {"unknown player past the end", [](SimMatch&) { return SimCommand::trade_gold(4); }, "unknown_player"},
        {"negative player", [](SimMatch&) { return SimCommand::trade_gold(-1); }, "unknown_player"},
        {"huge player id",
         [](SimMatch&) { return SimCommand::trade_gold(std::numeric_limits<std::int64_t>::min()); },
         "unknown_player"},
        {"player checks come before the type", [](SimMatch&) { return command_of("fly", 9); }, "unknown_player"},
        {"eliminated player",
         [](SimMatch& m) {
             m.state.players[0].alive = false;
             return SimCommand::trade_gold(0);
         },
         "player_dead"},
        {"unknown type", [](SimMatch&) { return command_of("fly", 0); }, "unknown_command"},
        {"empty type", [](SimMatch&) { return command_of("", 0); }, "unknown_command"},
    });
}

// An id that is absent or isn't text counts as unknown, while a retired id is recognised and gets
// a reason of its own. Price checks look at the next tier, so the rows set the current tier first
// and then place the balance on or one below the price.
TEST(CommandValidationTest, BuyUpgrade) {
    run_cases({
        {"accepted", [](SimMatch&) { return SimCommand::buy_upgrade(0, "weapon"); }, ""},
        {"id without a row", [](SimMatch&) { return SimCommand::buy_upgrade(0, "laser"); }, "unknown_upgrade"},
        {"missing id", [](SimMatch&) { return command_of("buy_upgrade", 0); }, "unknown_upgrade"},
        {"id of the wrong kind", [](SimMatch&) { return command_of("buy_upgrade", 0, {{"upgrade_id", 3}}); },
         "unknown_upgrade"},
        {"retired id", [](SimMatch&) { return SimCommand::buy_upgrade(0, "weapon_ranged"); }, "retired_upgrade"},
        {"at max tier",
         [](SimMatch& m) {
             // Tier 5 is the last for wings, so there is no next tier to sell. The row after this
             // one stores 9 to show that a tier beyond the maximum is refused in the same way as
             // one exactly at it.
             m.state.players[0].upgrades.set("wings", 5);
             return SimCommand::buy_upgrade(0, "wings");
         },
         "max_tier"},
        {"stored tier past max",
         [](SimMatch& m) {
             m.state.players[0].upgrades.set("wings", 9);
             return SimCommand::buy_upgrade(0, "wings");
         },
         "max_tier"},
        {"gold one short (armor costs 10 + 5 x tier gold)",
         [](SimMatch& m) {
             // At tier 2 the next armor tier costs 10 + 5 x 2 = 20 gold, so 19 is one short.
             m.state.players[0].upgrades.set("armor", 2);
             m.state.players[0].gold = 19;
             return SimCommand::buy_upgrade(0, "armor");
         },
         "insufficient_gold"},
        {"gold exactly the price",
         [](SimMatch& m) {
             // The same 20 gold price met exactly is enough, and lumber 0 doesn't stand in the way
             // because armor asks for none.
             m.state.players[0].upgrades.set("armor", 2);
             m.state.players[0].gold = 20;
             m.state.players[0].lumber = 0;
             return SimCommand::buy_upgrade(0, "armor");
         },
         ""},
        {"lumber one short (weapon costs 15 + 15 x tier lumber)",
         [](SimMatch& m) {
             // Weapon at tier 0 costs 15 lumber and no gold, so an empty gold balance isn't the
             // reason for this refusal; the missing fifteenth lumber is.
             m.state.players[0].gold = 0;
             m.state.players[0].lumber = 14;
             return SimCommand::buy_upgrade(0, "weapon");
         },
         "insufficient_lumber"},
    });
}

TEST(CommandValidationTest, BuildBarricade) {
    // Places a unit of player 2, from the other team, exactly on one of player 0's barricade
    // slots, at distance 0 and so well inside the contest radius.
    const auto enemy_on_slot = [](SimMatch& m, std::int64_t slot) {
        const auto [x, y] = m._barricade_position(0, slot);
        add_unit(m.state, 2, x, y);
    };
    run_cases({
        {"accepted, explicit slot", [](SimMatch&) { return SimCommand::build_barricade(0, 2); }, ""},
        {"accepted, no slot", [](SimMatch&) { return SimCommand::build_barricade(0); }, ""},
        {"slot 7", [](SimMatch&) { return SimCommand::build_barricade(0, 7); }, "unknown_slot"},
        {"slot 4", [](SimMatch&) { return SimCommand::build_barricade(0, 4); }, "unknown_slot"},
        {"slot taken, even by a wreck",
         [](SimMatch& m) {
             // The wreck has hp 0 but stays in the list, and occupancy goes by the entry rather
             // than by its hp.
             add_structure(m.state, 0, 1, false, 0);
             return SimCommand::build_barricade(0, 1);
         },
         "slot_taken"},
        {"a tower in the slot does not take it",
         [](SimMatch& m) {
             // Towers and barricades share one list but number their slots separately, so tower
             // slot 1 and barricade slot 1 can both be filled.
             add_structure(m.state, 0, 1, true);
             return SimCommand::build_barricade(0, 1);
         },
         ""},
        {"all four taken",
         [](SimMatch& m) {
             // Slots run from 0 to 3. With all of them filled, a build that names no slot has
             // nowhere to go.
             for (int s = 0; s < 4; ++s) add_structure(m.state, 0, s, false);
             return SimCommand::build_barricade(0);
         },
         "no_free_slot"},
        {"slot -3 behaves as no slot",
         [](SimMatch& m) {
             // A negative slot means that the builder leaves the choice to the match, so with all
             // four filled the reason is no_free_slot. A slot above 3 is a named slot that doesn't
             // exist and gets unknown_slot instead.
             for (int s = 0; s < 4; ++s) add_structure(m.state, 0, s, false);
             return command_of("build_barricade", 0, {{"slot", -3}});
         },
         "no_free_slot"},
        {"explicit slot with an enemy on it",
         [&](SimMatch& m) {
             enemy_on_slot(m, 3);
             return SimCommand::build_barricade(0, 3);
         },
         "barricade_slot_contested"},
        {"every free slot contested",
         [&](SimMatch& m) {
             // Slots 0 and 2 are filled and enemies stand on 1 and 3. Free slots do exist, so the
             // reason must be the contest and not no_free_slot.
             add_structure(m.state, 0, 0, false);
             add_structure(m.state, 0, 2, false);
             enemy_on_slot(m, 1);
             enemy_on_slot(m, 3);
             return SimCommand::build_barricade(0);
         },
         "barricade_slot_contested"},
        {"one free slot uncontested",
         [&](SimMatch& m) {
             // Slot 0 is filled and slot 1 contested, which leaves 2 and 3. One usable slot is
             // enough to accept a build that names none.
             add_structure(m.state, 0, 0, false);
             enemy_on_slot(m, 1);
             return SimCommand::build_barricade(0);
         },
         ""},
        {"a team-mate does not contest",
         [](SimMatch& m) {
             // Player 1 shares team 0 with the builder, so standing on the slot does no harm.
             const auto [x, y] = m._barricade_position(0, 0);
             add_unit(m.state, 1, x, y);
             return SimCommand::build_barricade(0, 0);
         },
         ""},
        {"a dead enemy does not contest",
         [&](SimMatch& m) {
             // The dead unit stays in the unit list at the slot's own position, so the contest
             // check has to look at hp as well as distance.
             enemy_on_slot(m, 0);
             m.state.units.back().hp = 0;
             return SimCommand::build_barricade(0, 0);
         },
         ""},
        {"gold 9",
         [](SimMatch& m) {
             // A barricade costs 10 gold and 8 lumber. This row and the next are each one short in
             // one currency and rich in the other.
             m.state.players[0].gold = 9;
             return SimCommand::build_barricade(0);
         },
         "insufficient_gold"},
        {"lumber 7",
         [](SimMatch& m) {
             m.state.players[0].lumber = 7;
             return SimCommand::build_barricade(0);
         },
         "insufficient_lumber"},
    });
}

// Towers have the same slot range and prices as barricades but no contest rule, so an enemy on the
// spot doesn't stop a rebuild.
TEST(CommandValidationTest, RebuildTower) {
    run_cases({
        {"accepted, no slot", [](SimMatch&) { return SimCommand::rebuild_tower(0); }, ""},
        {"slot 4", [](SimMatch&) { return SimCommand::rebuild_tower(0, 4); }, "unknown_slot"},
        {"slot taken",
         [](SimMatch& m) {
             add_structure(m.state, 0, 2, true);
             return SimCommand::rebuild_tower(0, 2);
         },
         "slot_taken"},
        {"all four taken",
         [](SimMatch& m) {
             // Only towers fill tower slots, so the fixture adds towers here where the barricade
             // rows add barricades.
             for (int s = 0; s < 4; ++s) add_structure(m.state, 0, s, true);
             return SimCommand::rebuild_tower(0);
         },
         "no_free_slot"},
        {"enemies on a tower slot do not matter",
         [](SimMatch& m) {
             const auto [x, y] = m._tower_position(0, 1);
             add_unit(m.state, 2, x, y);
             return SimCommand::rebuild_tower(0, 1);
         },
         ""},
        {"gold 9",
         [](SimMatch& m) {
             m.state.players[0].gold = 9;
             return SimCommand::rebuild_tower(0);
         },
         "insufficient_gold"},
        {"lumber 7",
         [](SimMatch& m) {
             m.state.players[0].lumber = 7;
             return SimCommand::rebuild_tower(0);
         },
         "insufficient_lumber"},
    });
}

TEST(CommandValidationTest, ActivateSuperBuyPeonAndTrades) {
    run_cases({
        {"super at its ready tick",
         [](SimMatch& m) {
             // A new match has its supers ready at tick 1200. The comparison includes that tick:
             // 1200 is accepted, and 1199 in the next row is one too early.
             m.state.tick = 1200;
             return SimCommand::activate_super(0);
         },
         ""},
        {"super a tick early",
         [](SimMatch& m) {
             m.state.tick = 1199;
             return SimCommand::activate_super(0);
         },
         "super_not_ready"},
        {"super already alive comes first",
         [](SimMatch& m) {
             // The tick is still 0, so this super isn't ready either. Getting super_alive shows
             // which of the two reasons is checked first.
             m.state.players[0].super_alive = true;
             return SimCommand::activate_super(0);
         },
         "super_alive"},
        {"peon accepted with lumber 0",
         [](SimMatch& m) {
             // A peon costs exactly 20 gold and no lumber, so both balances sit at the lowest
             // values that still pass.
             m.state.players[0].gold = 20;
             m.state.players[0].lumber = 0;
             return SimCommand::buy_peon(0);
         },
         ""},
        {"peon, garage destroyed",
         [](SimMatch& m) {
             m.state.bases[0].destroyed = true;
             return SimCommand::buy_peon(0);
         },
         "base_destroyed"},
        {"peon at the food cap",
         [](SimMatch& m) {
             // The cap is computed from the player's upgrades and race modifiers instead of being
             // written as a number, so the case still holds when the balance data changes.
             const std::int64_t cap = UnitMath::food_cap(m.state.players[0].upgrades,
                                                         UnitMath::race_modifiers(&m.state.config, 0));
             for (std::int64_t i = 0; i < cap; ++i) add_home_unit(m.state, 0);
             return SimCommand::buy_peon(0);
         },
         "food_cap"},
        {"peon one below the cap; heroes, supers and the dead eat nothing",
         [](SimMatch& m) {
             // Cap minus one ordinary units leave room for exactly one more. If the hero, the
             // super or the dead unit added below were counted, the total would reach the cap and
             // the command would be refused.
             const std::int64_t cap = UnitMath::food_cap(m.state.players[0].upgrades,
                                                         UnitMath::race_modifiers(&m.state.config, 0));
             for (std::int64_t i = 0; i + 1 < cap; ++i) add_home_unit(m.state, 0);
             add_hero(m.state, 0);
             add_super(m.state, 0);
             add_home_unit(m.state, 0).hp = 0;
             return SimCommand::buy_peon(0);
         },
         ""},
        {"peon, gold 19",
         [](SimMatch& m) {
             m.state.players[0].gold = 19;
             return SimCommand::buy_peon(0);
         },
         "insufficient_gold"},
        {"trade lumber with exactly 100",
         [](SimMatch& m) {
             // The trade takes a fixed 100, so 100 is enough and 99 is refused; the same limit
             // holds for gold further down.
             m.state.players[0].lumber = 100;
             return SimCommand::trade_lumber(0);
         },
         ""},
        {"trade lumber with 99",
         [](SimMatch& m) {
             m.state.players[0].lumber = 99;
             return SimCommand::trade_lumber(0);
         },
         "insufficient_lumber"},
        {"trade gold with exactly 100 and no trader",
         [](SimMatch& m) {
             // With the traders list emptied the trade is still accepted, so it depends on the
             // balance and not on a trader being present.
             m.state.traders.clear();
             m.state.players[0].gold = 100;
             return SimCommand::trade_gold(0);
         },
         ""},
        {"trade gold with 99",
         [](SimMatch& m) {
             m.state.players[0].gold = 99;
             return SimCommand::trade_gold(0);
         },
         "insufficient_gold"},
    });
}

TEST(CommandValidationTest, ClaimHeroUpgrade) {
    // Seven experience is worth one upgrade point, the smallest amount that lets a claim through.
    // Each row then breaks one condition of this accepted setup.
    const auto with_hero = [](SimMatch& m) {
        add_hero(m.state, 0);
        m.state.players[0].hero_xp = 7;
    };
    run_cases({
        {"accepted", [&](SimMatch& m) { with_hero(m); return SimCommand::claim_hero_upgrade(0); }, ""},
        {"hero not alive",
         [&](SimMatch& m) {
             // The unit itself is still there with its id recorded; the player's flag alone is
             // enough to refuse the claim.
             with_hero(m);
             m.state.players[0].hero_alive = false;
             return SimCommand::claim_hero_upgrade(0);
         },
         "hero_dead"},
        {"no hero unit id",
         [&](SimMatch& m) {
             with_hero(m);
             m.state.players[0].hero_unit_id = -1;
             return SimCommand::claim_hero_upgrade(0);
         },
         "hero_dead"},
        {"six experience is no point",
         [&](SimMatch& m) {
             with_hero(m);
             m.state.players[0].hero_xp = 6;
             return SimCommand::claim_hero_upgrade(0);
         },
         "hero_no_upgrade"},
        {"the one point already claimed",
         [&](SimMatch& m) {
             // One point earned minus one claim made leaves nothing to spend.
             with_hero(m);
             m.state.players[0].hero_upgrade_claims = 1;
             return SimCommand::claim_hero_upgrade(0);
         },
         "hero_no_upgrade"},
        {"every rotation entry at max",
         [&](SimMatch& m) {
             with_hero(m);
             // Each entry gets its own maximum from the catalog, since the limits differ: wings
             // end at 5 and weapon at 10, for example.
             for (const std::string_view id : Balance::HERO_FREE_UPGRADE_ROTATION) {
                 m.state.players[0].upgrades.set(id, UpgradeCatalog::max_tier(id));
             }
             return SimCommand::claim_hero_upgrade(0);
         },
         "hero_all_upgrades_max"},
        {"next is weapon, lumber short",
         [&](SimMatch& m) {
             // The cursor starts at 0, which is weapon. Its first tier costs 15 lumber, because a
             // claim isn't free but charges the normal price.
             with_hero(m);
             m.state.players[0].lumber = 14;
             return SimCommand::claim_hero_upgrade(0);
         },
         "insufficient_lumber"},
        {"next is armor, gold short",
         [&](SimMatch& m) {
             // Cursor 1 selects armor, whose first tier costs 10 gold, so the shortage moves to
             // the other currency.
             with_hero(m);
             m.state.players[0].hero_upgrade_rotation_cursor = 1;
             m.state.players[0].gold = 9;
             return SimCommand::claim_hero_upgrade(0);
         },
         "insufficient_gold"},
    });
}

TEST(CommandValidationTest, OrderUnits) {
    // Player 0 owns unit 1; unit 2 is an enemy's, unit 3 a team-mate's, unit 4
    // player 0's super, unit 5 player 0's dead unit, unit 6 player 0's hero.
    const auto units = [](SimMatch& m) {
        // Ids follow the order of these calls, starting at 1 in a bare match. Inserting or moving
        // a line here would change what the numbers in the rows below refer to.
        add_home_unit(m.state, 0);
        add_home_unit(m.state, 2);
        add_home_unit(m.state, 1);
        add_super(m.state, 0);
        add_home_unit(m.state, 0).hp = 0;
        add_hero(m.state, 0);
    };
    // Creates the six units and then the command, so a row must not call units() as well or it
    // would add a second set.
    const auto order = [&](SimMatch& m, std::vector<std::int64_t> ids, std::int64_t x = 5000, std::int64_t y = 5000) {
        units(m);
        return SimCommand::order_units(0, ids, x, y);
    };
    // Starts from a valid order for unit 1 and lays the given keys over it. The target keys go in
    // last, so a row can also replace order_kind itself, as the patrol row does.
    const auto attack = [&](SimMatch& m, Json target) {
        units(m);
        SimCommand c = SimCommand::order_units(0, {1}, 5000, 5000);
        c.payload["order_kind"] = "attack";
        for (auto it = target.begin(); it != target.end(); ++it) c.payload[it.key()] = it.value();
        return c;
    };
    // The rows also fix the order of the checks: the list and its length, then the point, then the
    // units one by one, then the target. The limit of 40 counts entries and not distinct units, so
    // 41 copies of one id are too many while 40 copies pass.
    run_cases({
        {"accepted move", [&](SimMatch& m) { return order(m, {1}); }, ""},
        {"heroes may be ordered", [&](SimMatch& m) { return order(m, {6, 1}); }, ""},
        {"empty list", [&](SimMatch& m) { return order(m, {}); }, "no_units"},
        {"no list",
         [&](SimMatch& m) {
             units(m);
             return command_of("order_units", 0, {{"x", 10}, {"y", 10}});
         },
         "no_units"},
        {"list of the wrong kind",
         [&](SimMatch& m) {
             units(m);
             return command_of("order_units", 0, {{"unit_ids", 1}, {"x", 10}, {"y", 10}});
         },
         "no_units"},
        {"41 entries, all the same", [&](SimMatch& m) { return order(m, std::vector<std::int64_t>(41, 1)); },
         "too_many_units"},
        {"40 entries, all the same", [&](SimMatch& m) { return order(m, std::vector<std::int64_t>(40, 1)); }, ""},
        {"x negative", [&](SimMatch& m) { return order(m, {1}, -1, 10); }, "target_out_of_bounds"},
        {"y negative", [&](SimMatch& m) { return order(m, {1}, 10, -1); }, "target_out_of_bounds"},
        {"missing point",
         [&](SimMatch& m) {
             // A missing point isn't read as the map origin, which would send the unit to a
             // corner; it is refused as lying outside.
             units(m);
             return command_of("order_units", 0, {{"unit_ids", {1}}});
         },
         "target_out_of_bounds"},
        {"far edges are inside",
         [&](SimMatch& m) {
             // The map size is itself a legal coordinate, so the range includes both ends, from 0
             // to w and from 0 to h.
             const auto [w, h] = m._map_size_mu();
             return order(m, {1}, w, h);
         },
         ""},
        {"one past the far x edge",
         [&](SimMatch& m) {
             const auto [w, h] = m._map_size_mu();
             return order(m, {1}, w + 1, h);
         },
         "target_out_of_bounds"},
        {"bounds come before the units", [&](SimMatch& m) { return order(m, {999}, -5, 0); },
         "target_out_of_bounds"},
        {"no such unit", [&](SimMatch& m) { return order(m, {1, 999}); }, "unknown_unit"},
        {"dead unit", [&](SimMatch& m) { return order(m, {5}); }, "unknown_unit"},
        {"entry of the wrong kind",
         [&](SimMatch& m) {
             // Unit 1 is fine by itself, but the text "1" isn't turned into an id, and one bad
             // entry refuses the whole list.
             SimCommand c = order(m, {1});
             c.payload["unit_ids"].push_back("1");
             return c;
         },
         "unknown_unit"},
        {"enemy unit", [&](SimMatch& m) { return order(m, {1, 2}); }, "not_owner"},
        {"team-mate's unit", [&](SimMatch& m) { return order(m, {3}); }, "not_owner"},
        {"own super", [&](SimMatch& m) { return order(m, {4}); }, "not_peon"},
        {"first failing id decides (super first)", [&](SimMatch& m) { return order(m, {4, 2}); }, "not_peon"},
        {"first failing id decides (enemy first)", [&](SimMatch& m) { return order(m, {2, 4}); }, "not_owner"},
        {"unknown order kind", [&](SimMatch& m) { return attack(m, {{"order_kind", "patrol"}}); },
         "unknown_order_kind"},
        {"attack an enemy unit", [&](SimMatch& m) { return attack(m, {{"target_kind", "unit"}, {"target_id", 2}}); },
         ""},
        {"attack a team-mate's unit",
         [&](SimMatch& m) { return attack(m, {{"target_kind", "unit"}, {"target_id", 3}}); }, "friendly_target"},
        {"attack an own unit", [&](SimMatch& m) { return attack(m, {{"target_kind", "unit"}, {"target_id", 1}}); },
         "friendly_target"},
        {"attack a dead unit", [&](SimMatch& m) { return attack(m, {{"target_kind", "unit"}, {"target_id", 5}}); },
         "unknown_target"},
        {"attack with no target id", [&](SimMatch& m) { return attack(m, {{"target_kind", "unit"}}); },
         "unknown_target"},
        {"attack without a target kind", [&](SimMatch& m) { return attack(m, Json::object()); }, "unknown_target"},
        {"attack a spruckery", [&](SimMatch& m) { return attack(m, {{"target_kind", "spruckery"}}); },
         "unknown_target"},
        {"'tower' names an enemy barricade",
         [&](SimMatch& m) {
             // Both structure kinds are looked up by id in the same list, so the kind named in the
             // order needn't match the kind of the structure found.
             const std::int64_t id = add_structure(m.state, 3, 0, false).id;
             return attack(m, {{"target_kind", "tower"}, {"target_id", id}});
         },
         ""},
        {"a team-mate's barricade",
         [&](SimMatch& m) {
             // Friendliness goes by team and not by owner: player 1 isn't the sender but is on the
             // same side.
             const std::int64_t id = add_structure(m.state, 1, 0, false).id;
             return attack(m, {{"target_kind", "barricade"}, {"target_id", id}});
         },
         "friendly_target"},
        {"a wrecked enemy tower",
         [&](SimMatch& m) {
             // For targeting, a wreck no longer exists, although it would still keep a slot
             // occupied.
             const std::int64_t id = add_structure(m.state, 2, 0, true, 0).id;
             return attack(m, {{"target_kind", "tower"}, {"target_id", id}});
         },
         "unknown_target"},
        {"an enemy garage",
         [&](SimMatch& m) { return attack(m, {{"target_kind", "base"}, {"target_player_id", 2}}); }, ""},
        {"the own garage",
         [&](SimMatch& m) { return attack(m, {{"target_kind", "base"}, {"target_player_id", 0}}); },
         "friendly_target"},
        {"a destroyed enemy garage",
         [&](SimMatch& m) {
             // Garages are named by target_player_id, not target_id. A destroyed one stays in the
             // list and must be told apart by its flag.
             m.state.bases[3].destroyed = true;
             return attack(m, {{"target_kind", "base"}, {"target_player_id", 3}});
         },
         "unknown_target"},
        {"a garage nobody has",
         [&](SimMatch& m) { return attack(m, {{"target_kind", "base"}, {"target_player_id", 9}}); },
         "unknown_target"},
    });
}

// Sending the mode already in force is accepted on purpose, because applying it still resets the
// army's orders. An absent mode is refused like an unknown word and has no default.
TEST(CommandValidationTest, SetArmyControlMode) {
    run_cases({
        {"manual", [](SimMatch&) { return SimCommand::set_army_control_mode(0, "manual"); }, ""},
        {"semi_auto", [](SimMatch&) { return SimCommand::set_army_control_mode(0, "semi_auto"); }, ""},
        {"full_auto, the mode in force", [](SimMatch&) { return SimCommand::set_army_control_mode(0, "full_auto"); },
         ""},
        {"turbo", [](SimMatch&) { return SimCommand::set_army_control_mode(0, "turbo"); }, "unknown_control_mode"},
        {"missing", [](SimMatch&) { return command_of("set_army_control_mode", 0); }, "unknown_control_mode"},
    });
}

// ---------------------------------------------------------------- contested slots

TEST(CommandValidationTest, ContestRadiusIsInclusive) {
    // Enemy exactly 1500 mu from slot 0: slot 0 is contested, the build goes to slot 1.
    // At 1501 mu it is not, and slot 0 is built.
    for (const auto& [distance, expected_slot] : std::vector<std::pair<std::int64_t, std::int64_t>>{{1500, 1},
                                                                                                  {1501, 0}}) {
        std::shared_ptr<SimMatch> match = bare_match();
        const auto [sx, sy] = match->_barricade_position(0, 0);
        const auto [w, h] = match->_map_size_mu();
        // Steps right if that stays on the map and left otherwise. The y coordinate is the slot's
        // own, so the distance is exactly the number under test either way.
        const std::int64_t ex = sx + distance <= w ? sx + distance : sx - distance;
        add_unit(match->state, 2, ex, sy);
        EXPECT_EQ(match->_barricade_slot_contested(0, 0), distance == 1500);
        // The automatic choice takes the lowest slot that is free and not contested. With the
        // enemy at 1500 that skips slot 0 and gives 1; at 1501 slot 0 is back in play.
        EXPECT_EQ(match->_free_buildable_barricade_slot(0), expected_slot);
        ASSERT_TRUE(match->submit_command(SimCommand::build_barricade(0))["accepted"]);
        // The slot is chosen when the command is applied, so the drain has to agree with the
        // prediction made above.
        CommandEffectsProbe::apply_queue(*match);
        ASSERT_EQ(match->state.barricades.size(), 1u);
        EXPECT_EQ(match->state.barricades[0].slot, expected_slot) << distance;
    }
    std::shared_ptr<SimMatch> match = bare_match();
    // Slot numbers outside 0 to 3 have no position to measure from and count as not contested.
    // Refusing them is the job of the separate slot checks.
    EXPECT_FALSE(match->_barricade_slot_contested(0, -1));
    EXPECT_FALSE(match->_barricade_slot_contested(0, 4));
}

// ---------------------------------------------------------------- effects

TEST(CommandEffectsTest, BuyUpgradeChargesTheCatalogPriceAndLogs) {
    std::shared_ptr<SimMatch> match = bare_match();
    MatchState& state = match->state;
    // Nonzero so that the event text proves it takes the match's tick.
    state.tick = 120;
    state.players[0].upgrades.set("weapon", 3);
    // Too little to buy much, but weapon costs no gold: the 7 must come through untouched and show
    // up as balance_gold in the event.
    state.players[0].gold = 7;
    state.players[0].lumber = 100;
    ASSERT_TRUE(match->submit_command(SimCommand::buy_upgrade(0, "weapon"))["accepted"]);
    CommandEffectsProbe::apply_queue(*match);
    // weapon at tier 3 costs 15 + 15 x 3 = 60 lumber and no gold.
    EXPECT_EQ(state.players[0].upgrade_tier("weapon"), 4);
    EXPECT_EQ(state.players[0].gold, 7);
    EXPECT_EQ(state.players[0].lumber, 40);
    // Stored format: the restore of old states parses these texts back.
    ASSERT_EQ(state.events.size(), 1u);
    // The tier is the one just reached, and the balances are those after payment: 100 - 60 = 40
    // lumber.
    EXPECT_EQ(state.events[0],
              "t120 upgrade pid=0 id=weapon tier=4 cost_gold=0 cost_lumber=60 balance_gold=7 balance_lumber=40");
}

TEST(CommandEffectsTest, ArmorHealsEveryLiveUnitOfTheBuyerAtOnce) {
    std::shared_ptr<SimMatch> match = bare_match();
    MatchState& state = match->state;
    add_home_unit(state, 0);
    add_hero(state, 0);
    add_super(state, 0);
    // Ids are kept instead of references, because the add on the next line may move the units
    // already in the list.
    const std::int64_t dead = add_home_unit(state, 0).id;
    const std::int64_t other = add_home_unit(state, 1).id;
    // The same hp for all the living makes the gain easy to read, and it is set here because the
    // dead unit was created with 50 like the rest.
    for (UnitState& unit : state.units) unit.hp = unit.id == dead ? 0 : 40;
    match->submit_command(SimCommand::buy_upgrade(0, "armor"));
    CommandEffectsProbe::apply_queue(*match);
    for (const UnitState& unit : state.units) {
        // One armor tier adds 5 hp, so 40 becomes 45 for the buyer's ordinary unit, hero and
        // super. The team-mate's unit stays at 40, and the dead one must not be brought back to
        // life with 5.
        const std::int64_t expected = unit.id == dead ? 0 : (unit.id == other ? 40 : 45);
        EXPECT_EQ(unit.hp, expected) << unit.id;
    }
    EXPECT_EQ(state.events.at(0),
              "t0 upgrade pid=0 id=armor tier=1 cost_gold=10 cost_lumber=0 balance_gold=9990 balance_lumber=10000");
}

TEST(CommandEffectsTest, WallFortifyRaisesBarricadesNotTowersAndLaterBuilds) {
    std::shared_ptr<SimMatch> match = bare_match();
    MatchState& state = match->state;
    // Four structures with one difference each: a live barricade, a live tower, a wrecked
    // barricade, and a barricade of another player.
    add_structure(state, 0, 0, false, 100);
    add_structure(state, 0, 0, true, 100);
    add_structure(state, 0, 1, false, 0);
    add_structure(state, 2, 0, false, 100);
    // Writing the tier directly changes no structure; only the purchase raises hp. The command
    // then takes the tier from 1 to 2.
    state.players[0].upgrades.set("wall_fortify", 1);
    match->submit_command(SimCommand::buy_upgrade(0, "wall_fortify"));
    CommandEffectsProbe::apply_queue(*match);
    // 100 + 75 = 175. One purchase adds one tier's worth, not the total of both tiers.
    EXPECT_EQ(state.barricades[0].hp, 175);
    EXPECT_EQ(state.barricades[1].hp, 100);
    // A wreck stays at 0, as fortifying must not rebuild it.
    EXPECT_EQ(state.barricades[2].hp, 0);
    EXPECT_EQ(state.barricades[3].hp, 100);

    // Tier 2 now: a new barricade starts at 250 + 75 x 2, a rebuilt tower at 250 always.
    state.barricades.erase(state.barricades.begin() + 2);
    // Index 2 was the wreck in slot 1, and it had to go or the build below would be refused as
    // slot_taken. The next id is noted here because new structures take theirs from the counter,
    // never from the list size.
    const std::int64_t next_id = state.next_barricade_id;
    match->submit_command(SimCommand::build_barricade(0, 1));
    match->submit_command(SimCommand::rebuild_tower(0, 3));
    CommandEffectsProbe::apply_queue(*match);
    ASSERT_EQ(state.barricades.size(), 5u);
    // Three structures remain after the erase, so the new ones are appended at indices 3 and 4 in
    // the order submitted.
    const BarricadeState& built = state.barricades[3];
    EXPECT_EQ(built.id, next_id);
    EXPECT_EQ(built.slot, 1);
    EXPECT_EQ(built.player_id, 0);
    EXPECT_TRUE(built.is_barricade());
    // 250 + 75 x 2 = 400, so a barricade built after the purchase includes both tiers from the
    // start.
    EXPECT_EQ(built.hp, 400);
    EXPECT_EQ(std::make_pair(built.x, built.y), match->_barricade_position(0, 1));
    const BarricadeState& tower = state.barricades[4];
    EXPECT_EQ(tower.id, next_id + 1);
    EXPECT_TRUE(tower.is_tower());
    EXPECT_EQ(tower.slot, 3);
    EXPECT_EQ(tower.hp, 250);
    EXPECT_EQ(std::make_pair(tower.x, tower.y), match->_tower_position(0, 3));
    EXPECT_EQ(state.next_barricade_id, next_id + 2);
    const auto& events = state.events;
    // Entry 0 is the wall_fortify purchase, which is why the build events start at index 1.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1], "t0 barricade_rebuilt pid=0 slot=1 id=" + std::to_string(next_id));
    EXPECT_EQ(events[2], "t0 tower_rebuilt pid=0 slot=3 id=" + std::to_string(next_id + 1));
    // Bracing at tier 1 costs 60 x 2 gold and 5 x 2 lumber; each structure 10 gold and 8 lumber.
    EXPECT_EQ(state.players[0].gold, RICH - 120 - 10 - 10);
    EXPECT_EQ(state.players[0].lumber, RICH - 10 - 8 - 8);
}

TEST(CommandEffectsTest, BuildsWithoutSlotTakeLowestFreeSlots) {
    std::shared_ptr<SimMatch> match = bare_match();
    MatchState& state = match->state;
    // Barricade slot 0 and tower slot 1 are filled, so the lowest free slots differ between the
    // two kinds: 1 for barricades and 0 for towers.
    add_structure(state, 0, 0, false);
    add_structure(state, 0, 1, true);
    match->submit_command(SimCommand::build_barricade(0));
    // At submission both builds see slot 1 as free. The slot is picked only when each is applied,
    // so the first takes 1 and the second moves on to 2.
    match->submit_command(SimCommand::build_barricade(0));
    match->submit_command(SimCommand::rebuild_tower(0));
    CommandEffectsProbe::apply_queue(*match);
    ASSERT_EQ(state.barricades.size(), 5u);
    EXPECT_EQ(state.barricades[2].slot, 1);
    EXPECT_EQ(state.barricades[3].slot, 2);
    EXPECT_TRUE(state.barricades[4].is_tower());
    EXPECT_EQ(state.barricades[4].slot, 0);
}

TEST(CommandEffectsTest, TradesMoveFixedAmounts) {
    std::shared_ptr<SimMatch> match = bare_match();
    MatchState& state = match->state;
    state.tick = 7;
    state.players[1].gold = 100;
    state.players[1].lumber = 100;
    // Both trades are valid against the starting 100 and 100, and the order decides the figures on
    // the way. Lumber goes first and is down to 0 before the second trade pays 50 back.
    match->submit_command(SimCommand::trade_lumber(1));
    match->submit_command(SimCommand::trade_gold(1));
    CommandEffectsProbe::apply_queue(*match);
    // 100 lumber -> 50 gold (gold 150, lumber 0), then 100 gold -> 50 lumber.
    EXPECT_EQ(state.players[1].gold, 50);
    EXPECT_EQ(state.players[1].lumber, 50);
    EXPECT_EQ(state.events, (std::vector<std::string>{"t7 trade pid=1 lumber=100 gold=50",
                                                       "t7 trade pid=1 gold=100 lumber=50"}));
}

TEST(CommandEffectsTest, ActivateSuperIsFreeAndPlacedByContract) {
    // Both spawn contracts run through the same checks; they differ only in how the position is
    // asked for near the end.
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        std::shared_ptr<SimMatch> match = bare_match(legacy);
        MatchState& state = match->state;
        ASSERT_EQ(match->_uses_legacy_roster_rng_contract(), legacy);
        // Past the ready tick 1200, and the base for the two values derived from it: spawn tick
        // 1500 and expiry 1500 + 300 = 1800.
        state.tick = 1500;
        state.players[2].upgrades.set("armor", 3);
        // Noted so the case can show that a summon leaves the ready tick alone; a second summon is
        // held back by super_alive.
        const std::int64_t ready = state.players[2].super_ready_tick;
        const std::int64_t id = state.next_unit_id;
        ASSERT_TRUE(match->submit_command(SimCommand::activate_super(2))["accepted"]);
        CommandEffectsProbe::apply_queue(*match);

        EXPECT_EQ(state.players[2].gold, RICH);
        EXPECT_EQ(state.players[2].lumber, RICH);
        EXPECT_EQ(state.players[2].super_ready_tick, ready);
        EXPECT_TRUE(state.players[2].super_alive);
        EXPECT_EQ(state.next_unit_id, id + 1);
        ASSERT_EQ(state.units.size(), 1u);
        const UnitState& unit = state.units[0];
        EXPECT_EQ(unit.id, id);
        EXPECT_EQ(unit.owner_id, 2);
        EXPECT_TRUE(unit.is_super);
        EXPECT_FALSE(unit.is_hero);
        EXPECT_EQ(unit.archetype_id, "super");
        EXPECT_EQ(unit.combat_branch, "super");
        EXPECT_EQ(unit.spawn_tick, 1500);
        EXPECT_TRUE(unit.attack_wave_released);
        EXPECT_EQ(unit.super_expire_tick, 1800);
        // Read from the race modifiers of player 2 instead of being assumed zero, so the expected
        // hp follows whatever race the config gives.
        const std::int64_t flat = UnitMath::mod_value(UnitMath::race_modifiers(&state.config, 2), "max_hp_flat");
        // 600 base plus 5 for each of the 3 armor tiers makes 615 before the race's flat bonus.
        // The floor of 1 keeps a large negative bonus from summoning a dead unit.
        EXPECT_EQ(unit.hp, std::max<std::int64_t>(1, 600 + 5 * 3 + flat));
        // Under the legacy contract the position depends on the new unit's own id; otherwise the
        // fixed value -2 is passed in its place.
        const auto expected = match->_spawn_position_for_player(2, state.bases[2], legacy ? id : -2);
        EXPECT_EQ(std::make_pair(unit.x, unit.y), expected);
        EXPECT_EQ(state.events, std::vector<std::string>{"t1500 super_summoned pid=2 id=" + std::to_string(id)});
        // The living super blocks a second summon.
        EXPECT_EQ(match->validate(SimCommand::activate_super(2)), "super_alive");
    }
}

TEST(CommandEffectsTest, BuyPeonSpawnsOneArmyUnit) {
    std::shared_ptr<SimMatch> match = bare_match();
    MatchState& state = match->state;
    state.players[3].gold = 25;
    state.players[3].lumber = 0;
    const std::int64_t id = state.next_unit_id;
    // The spawn counter is compared with its earlier value, because the bare match clears the
    // units but not this count.
    const std::int64_t spawned = state.players[3].units_spawned;
    match->submit_command(SimCommand::buy_peon(3));
    CommandEffectsProbe::apply_queue(*match);
    // 25 - 20 = 5 gold, and the empty lumber balance isn't touched.
    EXPECT_EQ(state.players[3].gold, 5);
    EXPECT_EQ(state.players[3].lumber, 0);
    EXPECT_EQ(state.players[3].units_spawned, spawned + 1);
    ASSERT_EQ(state.units.size(), 1u);
    EXPECT_EQ(state.units[0].id, id);
    EXPECT_EQ(state.units[0].owner_id, 3);
    EXPECT_TRUE(state.units[0].is_army());
    // The exact hp depends on race and upgrades, so the case asks only that the peon arrives
    // alive.
    EXPECT_GT(state.units[0].hp, 0);
    EXPECT_EQ(state.events, std::vector<std::string>{"t0 peon_bought pid=3"});
}

TEST(CommandEffectsTest, HeroClaimsFollowTheRotationAtNormalPrices) {
    std::shared_ptr<SimMatch> match = bare_match();
    MatchState& state = match->state;
    add_hero(state, 0);
    PlayerState& player = state.players[0];
    // Enough experience for the two claims made below. The xp figure in the event is this total,
    // as a claim counts up hero_upgrade_claims and takes no experience away.
    player.hero_xp = 21;
    // 10 is the top tier for weapon, so the search from cursor 0 has to pass over it.
    player.upgrades.set("weapon", 10);
    player.upgrades.set("armor", 4);
    // Cursor 0, weapon maxed: the claim raises armor and moves the cursor past it.
    EXPECT_EQ(SimMatch::_next_hero_upgrade_id(&player), "armor");
    // Priced at the tier held before the claim: 10 + 5 x 4 = 30 gold. It is read before the queue
    // is applied, since the tier moves to 5 there.
    const UpgradeCost armor_cost = UpgradeCatalog::cost_of("armor", 4);
    match->submit_command(SimCommand::claim_hero_upgrade(0));
    CommandEffectsProbe::apply_queue(*match);
    EXPECT_EQ(player.upgrade_tier("armor"), 5);
    EXPECT_EQ(player.hero_upgrade_claims, 1);
    // Armor is entry 1 of the rotation. The cursor goes to the entry after the one granted, not
    // just one step on from where the search began.
    EXPECT_EQ(player.hero_upgrade_rotation_cursor, 2);
    EXPECT_EQ(player.gold, RICH - armor_cost.gold);
    EXPECT_EQ(player.lumber, RICH - armor_cost.lumber);
    EXPECT_EQ(state.units[0].hp, 55);  // the armor tier's hp reaches the hero at once
    EXPECT_EQ(state.events.back(), "t0 hero_upgrade pid=0 id=armor tier=5 xp=21 claims=1 cost_gold=30 cost_lumber=0 "
                                   "balance_gold=" + std::to_string(RICH - 30) +
                                       " balance_lumber=" + std::to_string(RICH));

    // The next claim goes on from helm; a claim costs what buying it costs.
    EXPECT_EQ(SimMatch::_next_hero_upgrade_id(&player), "helm");
    // Only the difference is compared from here on, because the balance already reflects the first
    // claim.
    const std::int64_t lumber = player.lumber;
    match->submit_command(SimCommand::claim_hero_upgrade(0));
    CommandEffectsProbe::apply_queue(*match);
    EXPECT_EQ(player.upgrade_tier("helm"), 1);
    EXPECT_EQ(player.lumber, lumber - UpgradeCatalog::cost_of("helm", 0).lumber);
    EXPECT_EQ(player.hero_upgrade_claims, 2);
    EXPECT_EQ(player.hero_upgrade_rotation_cursor, 3);
}

TEST(CommandEffectsTest, NextHeroUpgradeWrapsAndSkipsMaxedEntries) {
    // The lookup is static and needs only a player, so a default one without a match will do:
    // cursor 0 and no tiers.
    PlayerState player;
    // No player gives an empty id, the same answer as a player with nothing left to raise.
    EXPECT_EQ(SimMatch::_next_hero_upgrade_id(nullptr), "");
    EXPECT_EQ(SimMatch::_next_hero_upgrade_id(&player), "weapon");
    player.hero_upgrade_rotation_cursor = -1;  // non-negative modulo: the last entry
    EXPECT_EQ(SimMatch::_next_hero_upgrade_id(&player), "food_cap");
    player.hero_upgrade_rotation_cursor = 13;  // 13 mod 7 = 6
    // Cursor 13 lands on entry 6, food_cap. With that at its maximum the search has to wrap round
    // to entry 0, weapon.
    player.upgrades.set("food_cap", 10);
    EXPECT_EQ(SimMatch::_next_hero_upgrade_id(&player), "weapon");
    for (const std::string_view id : Balance::HERO_FREE_UPGRADE_ROTATION) {
        player.upgrades.set(id, UpgradeCatalog::max_tier(id));
    }
    EXPECT_EQ(SimMatch::_next_hero_upgrade_id(&player), "");
}

TEST(CommandEffectsTest, FormationOffsets) {
    using Offsets = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // Collects the offset of each index for a group of n units, so a whole formation can be
    // compared at once.
    const auto grid = [](std::int64_t n) {
        Offsets out;
        for (std::int64_t i = 0; i < n; ++i) out.push_back(SimMatch::_move_order_formation_offset(i, n));
        return out;
    };
    EXPECT_EQ(grid(1), (Offsets{{0, 0}}));
    // An empty group yields no offset whatever the index, so the column arithmetic never has to
    // work with a count of zero.
    EXPECT_EQ(SimMatch::_move_order_formation_offset(3, 0), std::make_pair(std::int64_t{0}, std::int64_t{0}));
    // Neighbours stand 900 apart, so two units centred on the point sit at -450 and 450.
    EXPECT_EQ(grid(2), (Offsets{{-450, 0}, {450, 0}}));
    // Two columns and two rows; the single unit in the last row is centred at x 0 and not placed
    // under the first column.
    EXPECT_EQ(grid(3), (Offsets{{-450, -450}, {450, -450}, {0, 450}}));
    EXPECT_EQ(grid(4), (Offsets{{-450, -450}, {450, -450}, {-450, 450}, {450, 450}}));
    // Three columns this time: x runs -900, 0, 900 in the full row, and the remaining two are
    // centred at -450 and 450.
    EXPECT_EQ(grid(5), (Offsets{{-900, -450}, {0, -450}, {900, -450}, {-450, 450}, {450, 450}}));
    // Ten: a 4-column grid of three rows, the last row of two centred on itself.
    const Offsets ten = grid(10);
    // Four columns put the first at -1.5 x 900 = -1350, and three rows put the first at -900.
    EXPECT_EQ(ten[0], std::make_pair(std::int64_t{-1350}, std::int64_t{-900}));
    // Index 7 is the last place of the middle row: row 1, column 3, so x is 1350 and y is 0.
    EXPECT_EQ(ten[7], std::make_pair(std::int64_t{1350}, std::int64_t{0}));
    EXPECT_EQ(ten[8], std::make_pair(std::int64_t{-450}, std::int64_t{900}));
    EXPECT_EQ(ten[9], std::make_pair(std::int64_t{450}, std::int64_t{900}));
}

TEST(CommandEffectsTest, MoveOrderSpreadsUnitsInIdOrder) {
    std::shared_ptr<SimMatch> match = bare_match();
    MatchState& state = match->state;
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 5; ++i) {
        UnitState& unit = add_home_unit(state, 0);
        // Leftovers of earlier control, one for each field that a fresh order has to reset.
        // Without them the checks below would pass on default values.
        unit.target_unit_id = 77;
        unit.attack_wave_released = false;
        unit.manual_control_until_tick = 99;
        unit.nav_gate = 2;
        unit.nav_gate_plot = 1;
        ids.push_back(unit.id);
    }
    state.tick = 33;
    // Listed out of order: places still go by ascending unit id.
    match->submit_command(SimCommand::order_units(0, {ids[3], ids[0], ids[4], ids[1], ids[2]}, 20000, 30000));
    CommandEffectsProbe::apply_queue(*match);
    // The five-unit offsets added to (20000, 30000): three places in the row at y 29550, from x
    // 19100 to 20900, and two in the row at y 30450.
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
        {19100, 29550}, {20000, 29550}, {20900, 29550}, {19550, 30450}, {20450, 30450}};
    for (std::size_t i = 0; i < 5; ++i) {
        const UnitState& unit = state.units[i];
        EXPECT_TRUE(unit.has_move_order);
        EXPECT_EQ(std::make_pair(unit.order_x, unit.order_y), expected[i]) << i;
        EXPECT_EQ(unit.order_kind, "move");
        // A move has no target, so its target fields must hold the empty values, not something
        // left over from an attack order.
        EXPECT_EQ(unit.order_target_kind, "");
        EXPECT_EQ(unit.order_target_id, -1);
        EXPECT_EQ(unit.order_target_player_id, -1);
        EXPECT_EQ(unit.target_unit_id, -1);
        EXPECT_EQ(unit.manual_control_until_tick, 0);
        // An explicit order releases the unit at once, so it doesn't go on waiting for its attack
        // wave.
        EXPECT_TRUE(unit.attack_wave_released);
        // The old gate belonged to the previous route; -1 makes the unit choose its way again for
        // the new destination.
        EXPECT_EQ(unit.nav_gate, -1);
        EXPECT_EQ(unit.nav_gate_plot, -1);
    }
    EXPECT_EQ(state.events, std::vector<std::string>{"t33 unit_order pid=0 kind=move target= units=5 x=20000 y=30000"});
}

TEST(CommandEffectsTest, MoveOrderPlacesAreClampedIntoTheMap) {
    std::shared_ptr<SimMatch> match = bare_match();
    MatchState& state = match->state;
    const std::int64_t a = add_home_unit(state, 0).id;
    const std::int64_t b = add_home_unit(state, 0).id;
    const auto [w, h] = match->_map_size_mu();
    // The far corner in x and the near edge in y, where the two-unit offsets of -450 and 450 reach
    // across the border on one side.
    match->submit_command(SimCommand::order_units(0, {a, b}, w, 0));
    CommandEffectsProbe::apply_queue(*match);
    // The first place, w - 450, is on the map and stays. The second would be w + 450 and is pulled
    // back to w. The event still logs the point as ordered.
    EXPECT_EQ(std::make_pair(state.units[0].order_x, state.units[0].order_y), std::make_pair(w - 450, std::int64_t{0}));
    EXPECT_EQ(std::make_pair(state.units[1].order_x, state.units[1].order_y), std::make_pair(w, std::int64_t{0}));
    EXPECT_EQ(state.events.back(), "t0 unit_order pid=0 kind=move target= units=2 x=" + std::to_string(w) + " y=0");
}

TEST(CommandEffectsTest, RepeatedUnitCountsTwiceAndTakesItsLastPlace) {
    std::shared_ptr<SimMatch> match = bare_match();
    MatchState& state = match->state;
    const std::int64_t id = add_home_unit(state, 0).id;
    // The list has two entries, so a formation of two is laid out. The unit first gets 9550 and
    // then, through its second entry, 10450, which remains.
    match->submit_command(SimCommand::order_units(0, {id, id}, 10000, 10000));
    CommandEffectsProbe::apply_queue(*match);
    EXPECT_EQ(std::make_pair(state.units[0].order_x, state.units[0].order_y),
              std::make_pair(std::int64_t{10450}, std::int64_t{10000}));
    EXPECT_EQ(state.events.back(), "t0 unit_order pid=0 kind=move target= units=2 x=10000 y=10000");
}

TEST(CommandEffectsTest, AttackOrderGivesEveryUnitTheTargetPoint) {
    std::shared_ptr<SimMatch> match = bare_match();
    MatchState& state = match->state;
    const std::int64_t a = add_home_unit(state, 0).id;
    const std::int64_t hero = add_hero(state, 0).id;
    const std::int64_t enemy = add_home_unit(state, 2).id;
    match->submit_command(SimCommand::attack_unit(0, {hero, a}, enemy, 4000, 5000));
    // Unit a appears in both orders, and the later one must win completely. The base is named by
    // player 3, so the structure id is passed as -1.
    match->submit_command(SimCommand::attack_structure(0, {a}, "base", -1, 3, 6000, 7000));
    CommandEffectsProbe::apply_queue(*match);
    const UnitState& hero_unit = state.units[1];
    // Attackers all get the exact point without formation offsets; the hero was one of two units
    // in its order and still stands at (4000, 5000).
    EXPECT_EQ(std::make_pair(hero_unit.order_x, hero_unit.order_y),
              std::make_pair(std::int64_t{4000}, std::int64_t{5000}));
    EXPECT_EQ(hero_unit.order_kind, "attack");
    EXPECT_EQ(hero_unit.order_target_kind, "unit");
    EXPECT_EQ(hero_unit.order_target_id, enemy);
    EXPECT_EQ(hero_unit.order_target_player_id, -1);
    // The second order replaced the first for unit a.
    const UnitState& army = state.units[0];
    EXPECT_EQ(std::make_pair(army.order_x, army.order_y), std::make_pair(std::int64_t{6000}, std::int64_t{7000}));
    EXPECT_EQ(army.order_target_kind, "base");
    EXPECT_EQ(army.order_target_player_id, 3);
    EXPECT_EQ(state.events, (std::vector<std::string>{"t0 unit_order pid=0 kind=attack target=unit units=2 x=4000 y=5000",
                                                       "t0 unit_order pid=0 kind=attack target=base units=1 x=6000 y=7000"}));
}

TEST(CommandEffectsTest, ControlModeResetsTheArmyEvenWhenUnchanged) {
    // full_auto is the mode a player starts with, so the first round changes nothing in the
    // setting and shows that the reset happens all the same.
    for (const char* mode : {"full_auto", "manual"}) {
        SCOPED_TRACE(mode);
        std::shared_ptr<SimMatch> match = bare_match();
        MatchState& state = match->state;
        // An ordered army unit, an idle one, the hero; then a super and a team-mate's unit.
        add_home_unit(state, 0).has_move_order = true;
        add_home_unit(state, 0);
        add_hero(state, 0);
        add_super(state, 0);
        add_home_unit(state, 1);
        // Fills the fields the reset clears with values that differ from the cleared ones, on all
        // five units, so both the reset and its limits become visible.
        for (UnitState& unit : state.units) {
            unit.target_unit_id = 5;
            unit.manual_control_until_tick = 9;
            unit.attack_group_id = 2;
            unit.auto_objective_player_id = 3;
            unit.auto_objective_gate = 1;
            unit.attack_wave_released = true;
        }
        match->submit_command(SimCommand::set_army_control_mode(0, mode));
        CommandEffectsProbe::apply_queue(*match);
        EXPECT_EQ(state.players[0].army_control_mode, mode);
        for (std::size_t i = 0; i < 3; ++i) {
            const UnitState& unit = state.units[i];
            EXPECT_EQ(unit.target_unit_id, -1) << i;
            EXPECT_EQ(unit.manual_control_until_tick, 0) << i;
            EXPECT_EQ(unit.attack_group_id, -1) << i;
            EXPECT_EQ(unit.auto_objective_player_id, -1) << i;
            EXPECT_EQ(unit.auto_objective_gate, -1) << i;
            // Only a unit that still has a move order stays released. That is true for unit 0 and
            // false for the idle unit and the hero, which go back to waiting for a wave.
            EXPECT_EQ(unit.attack_wave_released, unit.has_move_order) << i;
        }
        // Supers and other players' units are left alone.
        for (std::size_t i = 3; i < 5; ++i) {
            EXPECT_EQ(state.units[i].target_unit_id, 5) << i;
            EXPECT_TRUE(state.units[i].attack_wave_released) << i;
        }
        EXPECT_EQ(state.events, std::vector<std::string>{std::string("t0 army_control_mode pid=0 mode=") + mode});
    }
}

// ---------------------------------------------------------------- intake

TEST(CommandIntakeTest, CommandsApplyAtTheNextTickInSubmissionOrder) {
    std::shared_ptr<SimMatch> match = seeded_match();
    MatchState& state = match->state;
    // Exactly one trade's worth, so the balance drops to 0 and the change can't be missed.
    state.players[1].gold = 100;
    ASSERT_TRUE(match->submit_command(SimCommand::trade_gold(1))["accepted"]);
    ASSERT_TRUE(match->submit_command(SimCommand::trade_lumber(0))["accepted"]);
    ASSERT_TRUE(match->submit_command(SimCommand::set_army_control_mode(3, "manual"))["accepted"]);
    // Submission only queues: no event, no payment, and three commands waiting.
    EXPECT_TRUE(state.events.empty());
    EXPECT_EQ(state.players[1].gold, 100);
    EXPECT_EQ(match->pending_command_count(), 3u);

    match->tick();
    EXPECT_EQ(match->pending_command_count(), 0u);
    EXPECT_EQ(state.tick, 1);
    EXPECT_EQ(state.players[1].gold, 0);
    EXPECT_EQ(state.players[3].army_control_mode, "manual");
    // Players 1, 0 and 3 in the order submitted, not sorted by id. The events carry t0 although
    // state.tick is 1 by now, because the commands are applied before the tick number moves on.
    const std::vector<std::string> expected = {"t0 trade pid=1 gold=100 lumber=50", "t0 trade pid=0 lumber=100 gold=50",
                                               "t0 army_control_mode pid=3 mode=manual"};
    // The rest of the tick may log events of its own, so the case asks for at least three and
    // compares only the first three, which belong to the commands.
    ASSERT_GE(state.events.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(state.events.begin(), state.events.begin() + 3), expected);

    // The next tick has nothing left to apply.
    const std::size_t count = state.events.size();
    match->tick();
    // The queue was emptied by the first tick; a leftover would trade again under the tick number
    // t1.
    EXPECT_EQ(events_with_prefix(state, "t1 trade").size(), 0u);
    EXPECT_GE(state.events.size(), count);
}

TEST(CommandIntakeTest, SecondValidationDropsWhatNoLongerFits) {
    std::shared_ptr<SimMatch> match = seeded_match();
    MatchState& state = match->state;
    // Covers one trade of 100 but not two. Each submission is judged against the unchanged 150, so
    // both are accepted.
    state.players[0].gold = 150;
    // Both accepted on their own; together they overspend, so the second is dropped.
    EXPECT_TRUE(match->submit_command(SimCommand::trade_gold(0))["accepted"]);
    EXPECT_TRUE(match->submit_command(SimCommand::trade_gold(0))["accepted"]);
    // Two builds of one free slot: the second finds it taken.
    std::erase_if(state.barricades, [](const BarricadeState& b) { return b.player_id == 1 && b.is_barricade(); });
    // The seeded match starts with barricades in place, so player 1's were removed above to leave
    // slot 2 free.
    EXPECT_TRUE(match->submit_command(SimCommand::build_barricade(1, 2))["accepted"]);
    EXPECT_TRUE(match->submit_command(SimCommand::build_barricade(1, 2))["accepted"]);
    match->tick();
    // 150 - 100 = 50. The first trade is judged and applied before the second is judged again, so
    // the second sees only 50 and is dropped.
    EXPECT_EQ(state.players[0].gold, 50);
    EXPECT_EQ(events_with_prefix(state, "t0 trade pid=0").size(), 1u);
    EXPECT_EQ(events_with_prefix(state, "t0 barricade_rebuilt pid=1").size(), 1u);
    // Charged for one barricade: a dropped command costs nothing.
    EXPECT_EQ(state.players[1].gold, RICH - 10);
    EXPECT_EQ(match->pending_command_count(), 0u);
}

TEST(CommandIntakeTest, CommandInvalidatedBetweenSubmissionAndTickIsDroppedSilently) {
    std::shared_ptr<SimMatch> match = bare_match();
    MatchState& state = match->state;
    const std::int64_t id = add_home_unit(state, 0).id;
    EXPECT_TRUE(match->submit_command(SimCommand::order_units(0, {id}, 30000, 30000))["accepted"]);
    EXPECT_TRUE(match->submit_command(SimCommand::buy_upgrade(0, "crit"))["accepted"]);
    // Between submission and the tick the unit dies and the gold is gone.
    state.units[0].hp = 0;
    // Either change alone hits only one command: the order needs the unit alive, and the purchase
    // needs the gold.
    state.players[0].gold = 0;
    CommandEffectsProbe::apply_queue(*match);
    EXPECT_FALSE(state.units[0].has_move_order);
    EXPECT_EQ(state.players[0].upgrade_tier("crit"), 0);
    EXPECT_EQ(state.players[0].gold, 0);
    // The refusal at apply time leaves no event, so the log holds only commands that took effect.
    EXPECT_TRUE(state.events.empty());
    EXPECT_EQ(match->pending_command_count(), 0u);
}

TEST(CommandIntakeTest, FinishedMatchKeepsItsQueueAndRefusesNewCommands) {
    std::shared_ptr<SimMatch> match = bare_match();
    MatchState& state = match->state;
    EXPECT_TRUE(match->submit_command(SimCommand::trade_gold(0))["accepted"]);
    state.over = true;
    const std::string hash = state.state_hash();
    // A finished match ignores the tick altogether: the hash is unchanged, and the trade accepted
    // earlier stays in the queue without being applied.
    match->tick();
    EXPECT_EQ(state.state_hash(), hash);
    EXPECT_EQ(match->pending_command_count(), 1u);
    const Json refused = match->submit_command(SimCommand::trade_gold(0));
    EXPECT_EQ(refused, (Json{{"accepted", false}, {"reason", "match_over"}}));
    EXPECT_EQ(match->pending_command_count(), 1u);
}

TEST(CommandIntakeTest, SubmitResultShape) {
    std::shared_ptr<SimMatch> match = bare_match();
    // Compared as whole objects, so an added key would fail here. The reason key is present on
    // success too, holding an empty text.
    EXPECT_EQ(match->submit_command(SimCommand::trade_gold(0)), (Json{{"accepted", true}, {"reason", ""}}));
    EXPECT_EQ(match->submit_command(SimCommand::build_barricade(0, 9)),
              (Json{{"accepted", false}, {"reason", "unknown_slot"}}));
}

TEST(CommandIntakeTest, MalformedCommandsNeverCrashOrHalfApply) {
    // Null, a flag, negative and fractional numbers, numbers far beyond 64 bits, digits as text,
    // and empty, mixed and nested containers.
    const std::vector<Json> payload_values = {
        nullptr, true, -1, 1.9, 1e300, -1e300, "7", Json::array(), Json::array({1, "x", nullptr, 2.5, Json::object()}),
        Json::object(), Json{{"nested", 1}},
    };
    const std::vector<std::string> keys = {"upgrade_id", "slot", "unit_ids", "x", "y", "order_kind",
                                           "target_kind", "target_id", "target_player_id", "mode"};
    std::shared_ptr<SimMatch> match = seeded_match();
    MatchState& state = match->state;
    std::size_t submitted = 0;
    for (const std::string_view type : SimCommand::TYPES) {
        for (const std::string& key : keys) {
            for (const Json& value : payload_values) {
                // A full payload in which one key at a time is replaced by a bad value. With the
                // other fields well formed, the handling of that one key is reached instead of
                // stopping earlier.
                Json payload = {{"unit_ids", {1, 2}}, {"x", 1000}, {"y", 1000}, {"order_kind", "attack"},
                                {"target_kind", "base"}, {"target_player_id", 2}, {"upgrade_id", "weapon"},
                                {"mode", "manual"}};
                payload[key] = value;
                const SimCommand command = command_of(std::string(type), 0, payload);
                (void)match->validate(command);
                // The verdict isn't checked, since a key that the type doesn't use leaves the
                // command valid. What matters is the state after the ticks below.
                match->submit_command(command);
                ++submitted;
            }
        }
        // A payload that is not a dictionary at all reads every key as its default.
        SimCommand odd = command_of(std::string(type), 0);
        odd.payload = Json::array({1, 2, 3});
        match->submit_command(odd);
    }
    // Whole command dictionaries of the wrong shape become refused commands.
    for (const Json& dict : {Json(nullptr), Json::array(), Json{{"type", 5}}, Json{{"type", "buy_peon"}},
                             Json{{"type", "buy_peon"}, {"player_id", "0"}, {"payload", {}}, {"client_command_id", 0}},
                             Json{{"type", "buy_peon"}, {"player_id", 1e300}, {"payload", {}}, {"client_command_id", 0}}}) {
        // An absent player id, an id given as text and one outside the integer range must not fall
        // back to player 0, who could afford the peon.
        EXPECT_FALSE(match->submit_command(SimCommand::from_dict(dict))["accepted"]) << dict.dump();
    }
    // Guards against an empty list of types, keys or values, which would let the case pass without
    // sending anything.
    EXPECT_GT(submitted, 0u);
    // The first tick applies whatever was queued; the other two run the simulation on from the
    // result, where a half-applied command would show.
    for (int i = 0; i < 3; ++i) match->tick();
    EXPECT_TRUE(state.invariant_errors().empty());
    EXPECT_TRUE(MatchState::from_dict(state.to_dict()).has_value());
}

TEST(CommandIntakeTest, UnitListWithAnUnreadableEntryIsRefusedWhole) {
    std::shared_ptr<SimMatch> match = bare_match();
    MatchState& state = match->state;
    const std::int64_t id = add_home_unit(state, 0).id;
    SimCommand command = SimCommand::order_units(0, {id}, 5000, 5000);
    // The nested list holds a valid id, but it isn't unpacked. The first entry is good, and the
    // order is refused all the same.
    command.payload["unit_ids"].push_back(Json::array({id}));
    EXPECT_EQ(match->validate(command), "unknown_unit");
    // Reals in the payload (after a trip through JSON text) read truncated.
    SimCommand real_ids = SimCommand::order_units(0, {}, 5000, 5000);
    // For unit 1 this is 1.7, which reads as 1. The x of 5000.9 likewise becomes 5000, and a group
    // of one has no formation offset to add to it.
    real_ids.payload["unit_ids"] = Json::array({static_cast<double>(id) + 0.7});
    real_ids.payload["x"] = 5000.9;
    EXPECT_EQ(match->validate(real_ids), "");
    match->submit_command(real_ids);
    CommandEffectsProbe::apply_queue(*match);
    EXPECT_EQ(state.units[0].order_x, 5000);
}

// Odd payloads that validation accepts: each applied command must leave a
// state whose stored form restores, through JSON text, to the same state;
// fields a command kind does not use never reach the state.
TEST(CommandIntakeTest, OddAcceptedPayloadsLeaveARestorableState) {
    constexpr std::int64_t HUGE_ID = std::int64_t{1} << 60;
    // Laid under each case's payload: an enormous target id, an enormous negative player and keys
    // that no command reads. None of them may end up in the stored state.
    const Json extras = {{"target_id", HUGE_ID},        {"target_player_id", -HUGE_ID}, {"target_kind", "unit"},
                         {"slot_extra", Json::array()}, {"order_kind_x", 1e300},        {"client", "x"}};
    struct Case {
        const char* name;
        std::string type;
        Json payload;
    };
    // Target ids -2 and -3 are markers, replaced below by the real enemy unit and structure ids,
    // which exist only once the state is built.
    const std::vector<Case> cases = {
        {"upgrade", "buy_upgrade", {{"upgrade_id", "weapon"}}},
        {"barricade, real slot", "build_barricade", {{"slot", 1.7}}},
        {"barricade, far negative slot", "build_barricade", {{"slot", -HUGE_ID}}},
        {"tower, no slot", "rebuild_tower", Json::object()},
        {"tower, slot as text", "rebuild_tower", {{"slot", "2"}}},
        {"super", "activate_super", Json::object()},
        {"peon", "buy_peon", Json::object()},
        {"trade lumber", "trade_lumber", Json::object()},
        {"trade gold", "trade_gold", Json::object()},
        {"hero claim", "claim_hero_upgrade", Json::object()},
        {"control mode", "set_army_control_mode", {{"mode", "manual"}}},
        {"move with attack fields", "order_units", {{"x", 5000}, {"y", 5000}}},
        {"move, no kind", "order_units", {{"x", 5000.5}, {"y", 5000}, {"order_kind", "move"}}},
        {"attack unit, odd owner", "order_units",
         {{"x", 5000}, {"y", 5000}, {"order_kind", "attack"}, {"target_kind", "unit"}, {"target_id", -2}}},
        {"attack barricade, far owner", "order_units",
         {{"x", 5000}, {"y", 5000}, {"order_kind", "attack"}, {"target_kind", "barricade"}, {"target_id", -3}}},
        {"attack base, far id", "order_units",
         {{"x", 5000}, {"y", 5000}, {"order_kind", "attack"}, {"target_kind", "base"}, {"target_player_id", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<SimMatch> match = bare_match();
        MatchState& state = match->state;
        UnitState& hero = add_hero(state, 0);
        hero.hero_id = "aegis_marshal";  // as a restore reads an empty one
        // Taken before the enemy is added, as that add may move the hero's unit and leave the
        // reference dangling.
        const std::int64_t own = hero.id;
        // Experience for the hero claim and a ready tick of 0 for the super, so one shared state
        // lets each of the listed commands be accepted at tick 0.
        state.players[0].hero_xp = 70;
        state.players[0].super_ready_tick = 0;
        const std::int64_t enemy = add_home_unit(state, 2).id;
        add_structure(state, 2, 0, false);
        Json payload = extras;
        // The case's own keys overwrite the extras. A move that gives no target keys therefore
        // carries the enormous ones, which it must ignore.
        for (auto it = c.payload.begin(); it != c.payload.end(); ++it) payload[it.key()] = it.value();
        if (c.type == "order_units") payload["unit_ids"] = Json::array({own});
        if (payload.value("target_id", Json()) == -2) payload["target_id"] = enemy;
        if (payload.value("target_id", Json()) == -3) payload["target_id"] = state.barricades[0].id;
        const SimCommand command = command_of(c.type, 0, payload);
        // Acceptance is required first; a refused command would leave the state alone and make the
        // round trip below meaningless.
        ASSERT_EQ(std::string(match->validate(command)), "");
        match->submit_command(command);
        CommandEffectsProbe::apply_queue(*match);
        ASSERT_EQ(match->pending_command_count(), 0u);

        // Goes through real text and not just the dictionary, so number formatting and parsing are
        // part of what has to survive.
        const auto text = JsonText::parse(JsonText::plain(state.to_dict()));
        ASSERT_TRUE(text.has_value());
        std::string error;
        const std::optional<MatchState> restored = MatchState::from_dict(*text, &error);
        ASSERT_TRUE(restored.has_value()) << error;
        const Json a = restored->to_dict();
        const Json b = state.to_dict();
        // Compared key by key so that a failure names the field and prints both values instead of
        // two complete states.
        for (auto it = a.begin(); it != a.end(); ++it) {
            EXPECT_EQ(it.value(), b.at(it.key())) << it.key() << "\n" << it.value().dump() << "\n" << b.at(it.key()).dump();
        }
        for (const UnitState& unit : state.units) {
            // -1 is the empty value, and the upper limit is a loose bound from the two id
            // counters, far below the 2^60 sent in. A base attack keeps its player and must not
            // store the stray target id.
            EXPECT_GE(unit.order_target_id, -1);
            EXPECT_LE(unit.order_target_id, state.next_unit_id + state.next_barricade_id);
            EXPECT_GE(unit.order_target_player_id, -1);
            EXPECT_LT(unit.order_target_player_id, state.config.player_count);
            // Covers both the moves that arrived with a target kind in their payload and the units
            // that were never ordered.
            if (unit.order_kind != "attack") {
                EXPECT_EQ(unit.order_target_kind, "");
            }
        }
    }
}

}  // namespace
}  // namespace qv
