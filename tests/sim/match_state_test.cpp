/*
 * Checks that a match state survives being stored and read back, and that damaged or outdated
 * stored forms are refused with an exact error text or restore to something an engine can run.
 * Most tests start from a built or freshly created state, turn it into a dictionary with
 * `to_dict`, often edit that dictionary, and pass it to `MatchState::from_dict`. What comes back
 * is compared by dictionary, by hash or by error text, and in several tests handed to
 * `SimMatch::from_state` and ticked. The remaining tests call the state's own queries, its event
 * log and its invariant check directly. Helpers build their data afresh on each call, so tests
 * share no state and can run in any order.
 */
#include "sim/match_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/digest.hpp"
#include "core/json_text.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"

namespace qv {
namespace {

// A state as the engine leaves it between ticks: every kind of record, all
// values inside the current rules (tiers within their maxima, hp within the
// maxima, poison with a source and a damage), so no restore step has
// anything to change.
MatchState populated_state(std::int64_t player_count = 4, std::int64_t seed = 424242) {
    // A real match supplies players, bases and config that already agree with each other. At least
    // two players are needed: `players[1]` is written below, and the poison source `(pid + 1) %
    // player_count` names another player only from two upwards.
    std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(player_count, seed));
    MatchState state = match->state;
    // Hand-placed records in place of the seeded ones, so every field below holds a chosen value.
    state.barricades.clear();
    // Clearing the lists does not reset the id counters, so the records added below carry on from
    // where the created match stopped. Tests therefore read an id from the record itself and do
    // not assume that the first one is 1.
    state.units.clear();
    for (std::int64_t pid = 0; pid < player_count; ++pid) {
        const BaseState& base = state.bases[static_cast<std::size_t>(pid)];
        // Each player gets four barricades followed by four towers, in player order. With four
        // players that makes 32 structures: indexes 0 to 3 are player 0's barricades, 4 to 7 the
        // same player's towers, and player 1 starts at 8. Tests that pick a structure by index
        // depend on this order.
        for (std::int64_t slot = 0; slot < 4; ++slot) {
            BarricadeState barricade;
            barricade.id = state.next_barricade_id++;
            barricade.player_id = pid;
            barricade.slot = slot;
            barricade.x = base.x + Balance::BARRICADE_SLOT_OFFSETS_MU[static_cast<std::size_t>(slot)].x;
            barricade.y = base.y + Balance::BARRICADE_SLOT_OFFSETS_MU[static_cast<std::size_t>(slot)].y;
            state.barricades.push_back(barricade);
        }
        for (std::int64_t slot = 0; slot < 4; ++slot) {
            BarricadeState tower;
            tower.id = state.next_barricade_id++;
            // The slot numbers 0 to 3 are used again here. Towers and barricades occupy separate
            // sets of slots, so the kind has to be set for these not to count as second barricades
            // in the same places.
            tower.player_id = pid;
            tower.slot = slot;
            tower.structure_kind = std::string(BarricadeState::STRUCTURE_KIND_TOWER);
            tower.x = base.x + Balance::TOWER_SLOT_OFFSETS_MU[static_cast<std::size_t>(slot)].x;
            tower.y = base.y + Balance::TOWER_SLOT_OFFSETS_MU[static_cast<std::size_t>(slot)].y;
            tower.hp = 180;
            tower.attack_cooldown = 7;
            tower.tower_arrow_target_unit_id = 1;
            tower.tower_arrow_ticks_total = 5;
            tower.tower_arrow_ticks_remaining = 2;
            tower.tower_arrow_damage = 9;
            state.barricades.push_back(tower);
        }
    }
    for (std::int64_t pid = 0; pid < player_count; ++pid) {
        const BaseState& base = state.bases[static_cast<std::size_t>(pid)];
        // The hero goes in before the three peons, so each player owns four units in a row and
        // `units[0]` is player 0's hero. Four players give 16 units.
        UnitState hero;
        hero.id = state.next_unit_id++;
        hero.owner_id = pid;
        hero.x = base.x + 1500;
        hero.y = base.y;
        hero.hp = 200;
        hero.is_hero = true;
        hero.hero_id = "trailblazer";
        hero.archetype_id = "hero";
        hero.combat_branch = "hero";
        state.units.push_back(hero);
        for (int k = 0; k < 3; ++k) {
            UnitState peon;
            peon.id = state.next_unit_id++;
            peon.owner_id = pid;
            // The three peons differ on purpose: k = 0, 1, 2 gives x offsets 0, -300, -600 and hp
            // 40, 39, 38. Peon 1 carries the navigation gate values, and peon 2 the target, poison
            // and move order, so both the -1 defaults and set values pass through the stored form.
            peon.x = base.x - 300 * k;
            peon.y = base.y + 700;
            peon.hp = 40 - k;
            peon.roster_sequence = k;
            peon.spawn_tick = 82;
            peon.attack_wave_released = k != 0;
            peon.target_unit_id = k == 2 ? 1 : -1;
            peon.nav_gate_plot = k == 1 ? 3 : -1;
            peon.nav_gate = k == 1 ? 2 : -1;
            peon.nav_detour_direction = -1;
            peon.auto_objective_gate = k == 2 ? 1 : -1;
            if (k == 2) {
                peon.poison_ticks = 3;
                peon.poison_source_pid = (pid + 1) % player_count;
                peon.poison_source_unit_id = 1;
                peon.poison_damage_per_tick = 2;
                peon.last_hit_by_pid = (pid + 1) % player_count;
                peon.has_move_order = true;
                peon.order_x = 12000;
                peon.order_y = 34000;
            }
            state.units.push_back(peon);
        }
    }
    TraderState trader;
    trader.x = 48000;
    trader.y = 34000;
    state.traders.push_back(trader);
    // Player 1 and the last player are given different non-default fields. In a two-player state
    // they are the same record, which then holds both sets.
    state.players[1].upgrades.set("weapon", 3);
    state.players[1].upgrades.set("food_cap", 2);
    state.players[1].gold = 917;
    PlayerState& last = state.players.back();
    last.kills = 4;
    last.hero_xp = 28;
    // The tick is set before the two log calls because `log_event` puts the current tick in front
    // of the text; both entries start with `t120`.
    state.tick = 120;
    state.log_event("peon_bought pid=1");
    state.log_event("upgrade pid=1 id=weapon tier=3 cost_gold=0 cost_lumber=45 balance_gold=917 balance_lumber=5");
    // One draw moves the generator on from where match creation left it, so the stored generator
    // state is one taken in mid-sequence.
    state.rng.next();
    return state;
}

Json round_trip_through_text(const Json& dict) {
    // The check is an EXPECT because the fatal ASSERT form cannot be used in a function that
    // returns a value. If parsing fails, the caller gets a null value, which `from_dict` refuses,
    // so the calling test still fails at its own assertion.
    std::optional<Json> parsed = JsonText::parse(JsonText::plain(dict));
    EXPECT_TRUE(parsed.has_value());
    return parsed.value_or(Json());
}

// Every integer turned into a real, as a JSON reader that only knows doubles would hand it back.
Json integers_as_reals(const Json& value) {
    // Containers are rebuilt recursively, so a number at any depth is reached while keys and
    // element order stay as they were. An integer such as -1 becomes -1.0; booleans, texts, nulls
    // and existing reals fall through to the last return unchanged.
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            out[it.key()] = integers_as_reals(it.value());
        }
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& entry : value) {
            out.push_back(integers_as_reals(entry));
        }
        return out;
    }
    if (value.is_number_integer()) {
        return Json(static_cast<double>(value.get<std::int64_t>()));
    }
    return value;
}

// The size check does work that the value checks do not: 11 of the 16 keys are compared below,
// while `players`, `bases`, `spruckeries`, `units` and `barricades` are covered by the count. A
// key added to `to_dict` fails here until the number is raised.
TEST(MatchStateTest, NewStateDictionaryHoldsTheSixteenKeysWithTheirDefaults) {
    const MatchState state;
    const Json dict = state.to_dict();
    EXPECT_EQ(dict.size(), 16u);
    EXPECT_EQ(dict["schema"], 8);
    EXPECT_EQ(dict["tick"], 0);
    EXPECT_EQ(dict["next_unit_id"], 1);
    EXPECT_EQ(dict["next_barricade_id"], 1);
    EXPECT_EQ(dict["rng_state"], 1);
    EXPECT_EQ(dict["over"], false);
    EXPECT_EQ(dict["winner"], -1);
    EXPECT_EQ(dict["winner_team"], -1);
    EXPECT_EQ(dict["traders"], Json::array());
    EXPECT_EQ(dict["events"], Json::array());
    EXPECT_EQ(dict["config"], state.config.to_dict());
}

TEST(MatchStateTest, RoundTripThroughJsonTextKeepsTheDictionaryAndTheHash) {
    // Two, four and twelve players vary the length of the per-player lists; at twelve, player ids
    // also reach two digits.
    for (std::int64_t players : {2, 4, 12}) {
        const MatchState state = populated_state(players);
        // The starting state has to be sound in itself, or a refusal further down would say
        // nothing about the round trip.
        ASSERT_TRUE(state.invariant_errors().empty());
        const Json dict = state.to_dict();
        std::string error;
        const std::optional<MatchState> restored = MatchState::from_dict(round_trip_through_text(dict), &error);
        ASSERT_TRUE(restored.has_value()) << error;
        // The dictionary comparison comes before the hash comparison because it shows which value
        // differs, where two unequal hashes would only say that something does. The last check
        // ties the hash to its definition, so that two equal but wrongly computed hashes do not
        // pass.
        EXPECT_EQ(restored->to_dict(), dict);
        EXPECT_EQ(restored->state_hash(), state.state_hash());
        EXPECT_EQ(state.state_hash(), Digest::sha256_hex(JsonText::plain(dict)));
    }
}

// Each step changes the log in a way that a kept text could miss, and compares the hash with one
// computed from scratch. The order matters: a stale text can only show up if a hash was taken
// before the change, so every change below follows an earlier hash of the same log.
TEST(MatchStateTest, StateHashIsTheDigestOfTheStoredTextHoweverTheLogWasWritten) {
    // The hash keeps the log's text between calls; every way of changing the
    // log must still give the digest of `to_dict`'s plain text.
    MatchState state = populated_state(12);
    const auto expect_stored_digest = [](const MatchState& s, const char* what) {
        EXPECT_EQ(s.state_hash(), Digest::sha256_hex(JsonText::plain(s.to_dict()))) << what;
    };
    expect_stored_digest(state, "populated");
    for (int i = 0; i < 50; ++i) state.log_event("peon_bought pid=" + std::to_string(i % 12));
    expect_stored_digest(state, "logged");
    // A direct append goes past `log_event`, so the hash has to notice the longer list by itself.
    // The quotes and the line break need escaping in JSON, which makes the kept text differ from
    // the raw entry.
    state.events.push_back("t9 appended \"directly\"\n");
    expect_stored_digest(state, "appended without log_event");
    state.log_event("after");
    expect_stored_digest(state, "logged after a direct append");

    // The copy is made after hashing, when there may be kept text to carry over. Logging into the
    // copy must change the copy's hash and leave the original's alone; checking both catches text
    // shared between the two.
    MatchState copy = state;
    copy.log_event("only in the copy");
    expect_stored_digest(copy, "copy");
    expect_stored_digest(state, "original after the copy logged");

    // Rewriting the last entry leaves the number of entries the same, so comparing lengths alone
    // would return the old digest.
    state.events.back() = "t0 rewritten last entry";
    expect_stored_digest(state, "last entry rewritten");
    // Clearing makes the log shorter than what was last hashed, and the next entry then has to
    // start the text again and not be added to the old one.
    state.events.clear();
    expect_stored_digest(state, "cleared");
    state.log_event("first again");
    expect_stored_digest(state, "logged after clearing");

    // `copy` still holds the long log, including the entry with quotes and a line break. The
    // restored state was built without any earlier hash call, yet must give the same digest.
    const std::optional<MatchState> restored = MatchState::from_dict(copy.to_dict());
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->state_hash(), copy.state_hash());
}

// A reader that knows only doubles turns tick 120 into 120.0. Equal hashes show that such values
// come back as integers, since a number written with a fraction part would change the hashed text.
TEST(MatchStateTest, NumbersThatArriveAsRealsRestoreTheSameState) {
    const MatchState state = populated_state();
    std::string error;
    const std::optional<MatchState> restored = MatchState::from_dict(integers_as_reals(state.to_dict()), &error);
    ASSERT_TRUE(restored.has_value()) << error;
    EXPECT_EQ(restored->state_hash(), state.state_hash());
}

// The hash is taken over text, so two equal states need the same key order to get the same digest.
// The order is observed by comparing the position of the first occurrence of neighbouring keys.
TEST(MatchStateTest, HashedTextHasSortedKeys) {
    const Json dict = populated_state(2).to_dict();
    const std::string text = JsonText::plain(dict);
    EXPECT_LT(text.find("\"barricades\""), text.find("\"bases\""));
    EXPECT_LT(text.find("\"bases\""), text.find("\"config\""));
    EXPECT_LT(text.find("\"schema\""), text.find("\"spruckeries\""));
    // The closing quote is part of the search text; without it the search for `winner` would also
    // match the start of `winner_team`.
    EXPECT_LT(text.find("\"winner\""), text.find("\"winner_team\""));
    // Inside a record too: a unit's keys are written sorted, not in their table order.
    const std::string unit = JsonText::plain(dict["units"][0]);
    EXPECT_LT(unit.find("\"attack_anim_seq\""), unit.find("\"id\""));
    // Finding the unit's own text inside the whole text shows that a nested record is written the
    // same way as it is on its own.
    EXPECT_NE(text.find(unit), std::string::npos);
}

TEST(MatchStateTest, EventsCarryTheTickOfTheirMoment) {
    MatchState state;
    state.tick = 120;
    state.log_event("peon_bought pid=0");
    // Moving the tick on must leave the first entry at `t120`: the prefix is fixed when the entry
    // is written, not when it is read.
    state.tick = 121;
    state.log_event("match_over winner=-1");
    ASSERT_EQ(state.events.size(), 2u);
    EXPECT_EQ(state.events[0], "t120 peon_bought pid=0");
    EXPECT_EQ(state.events[1], "t121 match_over winner=-1");
}

TEST(MatchStateTest, QueriesAnswerByIndexAndNeverFailOutOfRange) {
    MatchState state = populated_state(4);
    EXPECT_EQ(state.get_player(2)->id, 2);
    EXPECT_EQ(state.get_base(3)->player_id, 3);
    EXPECT_EQ(state.get_spruckery(0)->player_id, 0);
    // The three values are one below the range, one past it with four players, and 2^40. The last
    // would become 0, a valid index, if it were cut down to 32 bits before the range check.
    for (std::int64_t bad : {std::int64_t{-1}, std::int64_t{4}, std::int64_t{1} << 40}) {
        EXPECT_EQ(state.get_player(bad), nullptr);
        EXPECT_EQ(state.get_base(bad), nullptr);
        EXPECT_EQ(state.get_spruckery(bad), nullptr);
        EXPECT_EQ(state.food_used(bad), 0);
        EXPECT_EQ(state.barricade_count(bad), 0);
        // An unknown player gets slot 0, not -1: -1 is the answer for a player whose slots are all
        // taken, and a player without structures has none taken. Callers cannot use this result to
        // tell whether the player exists.
        EXPECT_EQ(state.free_barricade_slot(bad), 0);
    }

    // Three live peons per player; heroes and dead units do not eat.
    EXPECT_EQ(state.food_used(1), 3);
    // The break stops after one peon, so the count drops from 3 to 2. The dead unit stays in the
    // list, which shows that food is counted by hp and not by list length.
    for (UnitState& unit : state.units) {
        if (unit.owner_id == 1 && !unit.is_hero) {
            unit.hp = 0;
            break;
        }
    }
    EXPECT_EQ(state.food_used(1), 2);

    // Slots: all taken, then 0 and 2 only.
    EXPECT_EQ(state.free_barricade_slot(0), -1);
    EXPECT_EQ(state.free_tower_slot(0), -1);
    EXPECT_TRUE(state.base_protected(0));
    // The kind test in the condition keeps the towers in slots 1 and 3. Player 0 is left with
    // barricades 0 and 2 and all four towers, so the lowest free barricade slot is 1 and the
    // barricade count is 2.
    std::erase_if(state.barricades, [](const BarricadeState& b) {
        return b.player_id == 0 && b.is_barricade() && (b.slot == 1 || b.slot == 3);
    });
    EXPECT_EQ(state.free_barricade_slot(0), 1);
    EXPECT_TRUE(state.barricade_slot_taken(0, 2));
    EXPECT_FALSE(state.barricade_slot_taken(0, 3));
    EXPECT_TRUE(state.tower_slot_taken(0, 3));  // towers are a separate kind
    EXPECT_EQ(state.barricade_count(0), 2);
    // Four towers are still standing at this point, so towers do not stand in for the missing
    // barricades when protection is decided.
    EXPECT_FALSE(state.base_protected(0));

    // A fourth barricade protects the base at once, whatever its hp.
    state.barricades.clear();
    for (std::int64_t slot = 0; slot < 4; ++slot) {
        // The check runs before each insertion, with 0, 1, 2 and 3 barricades in place, so
        // protection must begin exactly with the fourth. The kind is left at its default, which
        // counts as a barricade.
        EXPECT_FALSE(state.base_protected(2));
        BarricadeState b;
        b.id = slot + 1;
        b.player_id = 2;
        b.slot = slot;
        b.hp = 0;
        state.barricades.push_back(b);
    }
    EXPECT_TRUE(state.base_protected(2));
}

TEST(MatchStateTest, TeamsAndHostility) {
    // The player list is still empty in the first half, so those answers come from the assignments
    // alone. Players 0 and 2 share team 2. Player 7 is past the list and forms a team of its own
    // number, 7.
    MatchState state;
    state.config.team_assignments = {2, 0, 2, 1};
    EXPECT_EQ(state.team_for_player(0), 2);
    EXPECT_EQ(state.team_for_player(3), 1);
    EXPECT_EQ(state.team_for_player(7), 7);
    EXPECT_EQ(state.team_for_player(-1), -1);
    EXPECT_TRUE(state.same_team(0, 2));
    EXPECT_FALSE(state.is_hostile(0, 2));
    EXPECT_TRUE(state.is_hostile(0, 1));
    EXPECT_FALSE(state.is_hostile(1, 1));
    // A negative id stands for no player: it is neither hostile to anyone here nor on the same
    // team as itself. Code must not read "not hostile" as "same team", because for -1 both answers
    // are false.
    EXPECT_FALSE(state.is_hostile(-1, 1));
    EXPECT_FALSE(state.same_team(-1, -1));

    for (std::int64_t pid = 0; pid < 4; ++pid) {
        PlayerState player;
        player.id = pid;
        player.alive = pid != 3;
        state.players.push_back(player);
    }
    // Player 3 is dead, so team 1 drops out. The living players 0, 1 and 2 have teams 2, 0 and 2;
    // the result holds each team once, in ascending order and not in player order.
    EXPECT_EQ(state.alive_team_ids(), (std::vector<std::int64_t>{0, 2}));
}

TEST(MatchStateTest, WinnerTeamIsDerivedWhenNotStored) {
    MatchState state = populated_state(4);
    // Teams of two make the team number differ from the player number: winner 3 has to give team
    // 1. Under one team per player a plain copy of `winner` would go unnoticed.
    state.config.team_assignments = {0, 0, 1, 1};
    Json dict = state.to_dict();
    dict.erase("winner_team");
    dict["winner"] = 3;
    std::optional<MatchState> restored = MatchState::from_dict(dict);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->winner_team, 1);
    // With no winner there is no assignment to look up, and the derived team is -1 too.
    dict["winner"] = -1;
    restored = MatchState::from_dict(dict);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->winner_team, -1);
}

TEST(MatchStateTest, EveryRequiredKeyMustBePresent) {
    const Json dict = populated_state(2).to_dict();
    // These are 11 of the 16 stored keys. `schema`, `spruckeries`, `traders` and `winner_team` are
    // left out because older forms lack them and must still restore. The error names the missing
    // key, so removing one at a time shows which check answered.
    for (const char* key : {"config", "tick", "next_unit_id", "next_barricade_id", "rng_state", "over", "winner",
                            "players", "bases", "units", "barricades"}) {
        Json broken = dict;
        broken.erase(key);
        std::string error;
        EXPECT_FALSE(MatchState::from_dict(broken, &error).has_value()) << key;
        EXPECT_EQ(error, std::string("missing_key:") + key);
    }
    // A record without one of its own required keys sinks the whole state.
    Json broken = dict;
    // The error gives the list and the position within it, here record 1 of `players`, and not the
    // field that was missing.
    broken["players"][1].erase("gold");
    std::string error;
    EXPECT_FALSE(MatchState::from_dict(broken, &error).has_value());
    EXPECT_EQ(error, "invalid_record:players:1");
}

TEST(MatchStateTest, SchemasOutsideTheWrittenRangeAreRefused) {
    const Json dict = populated_state(2).to_dict();
    struct Case {
        Json schema;
        const char* error;
    };
    // No build wrote a schema below 1, and a newer one may hold what this build would drop.
    const std::vector<Case> cases = {
        {Json(9), "unknown_schema:9"},
        {Json(1000), "unknown_schema:1000"},
        {Json(0), "unknown_schema:0"},
        {Json(-1), "unknown_schema:-1"},
        {Json(std::int64_t{1} << 40), "unknown_schema:1099511627776"},
        {Json(1e300), "invalid_value:schema"},
        {Json("8"), "invalid_value:schema"},
        {Json(nullptr), "invalid_value:schema"},
    };
    // Two kinds of refusal are told apart. A whole number outside the range is reported with its
    // value, even one as large as 2^40; a value that is no usable integer, such as 1e300, a text
    // or null, is reported as invalid without being echoed.
    for (const Case& c : cases) {
        Json broken = dict;
        broken["schema"] = c.schema;
        std::string error;
        EXPECT_FALSE(MatchState::from_dict(broken, &error).has_value()) << c.schema;
        EXPECT_EQ(error, c.error);
    }
    // Every written schema restores; a dictionary without one is schema 1.
    for (const Json& schema : {Json(1), Json(5), Json(6), Json(7), Json(8.0)}) {
        Json old = dict;
        old["schema"] = schema;
        std::string error;
        EXPECT_TRUE(MatchState::from_dict(old, &error).has_value()) << schema << " " << error;
    }
    Json absent = dict;
    absent.erase("schema");
    EXPECT_TRUE(MatchState::from_dict(absent).has_value());
}

TEST(MatchStateTest, AnEmptyUpgradeBuildingListRestoresNoneAndPlaysOn) {
    Json dict = populated_state(4).to_dict();
    // An empty list is accepted as a state of its own, while a list with one of four entries
    // missing is refused as `spruckery_count_mismatch`. Queries then give null for every player,
    // so code reading this record has to allow for that.
    dict["spruckeries"] = Json::array();
    std::string error;
    std::optional<MatchState> restored = MatchState::from_dict(round_trip_through_text(dict), &error);
    ASSERT_TRUE(restored.has_value()) << error;
    EXPECT_TRUE(restored->spruckeries.empty());
    EXPECT_EQ(restored->get_spruckery(0), nullptr);
    // The state is moved into the engine, so `restored` must not be read after this line; later
    // checks go through `match->state`.
    const std::shared_ptr<SimMatch> match = SimMatch::from_state(std::move(*restored));
    ASSERT_NE(match, nullptr);
    // Thirty ticks exercise the engine without any such building and confirm that it neither needs
    // one nor puts one back.
    for (int i = 0; i < 30; ++i) match->tick();
    EXPECT_TRUE(match->state.spruckeries.empty());
    EXPECT_TRUE(match->state.invariant_errors().empty());
}

TEST(MatchStateTest, BrokenInvariantsAreRefused) {
    const MatchState base_state = populated_state(4);
    const Json dict = base_state.to_dict();
    // The counters are the next ids to hand out, so a valid id lies from 1 up to one below the
    // counter. An id equal to the counter is thus the smallest value that is too large.
    const std::int64_t next_unit = base_state.next_unit_id;
    const std::int64_t next_structure = base_state.next_barricade_id;
    // The expected errors contain ids, which are read here from the records because numbering goes
    // on from the created match.
    const std::string unit0 = std::to_string(base_state.units[0].id);
    const std::string structure0 = std::to_string(base_state.barricades[0].id);

    struct Case {
        const char* name;
        std::function<void(Json&)> mutate;
        std::string error;
    };
    // Each entry damages one thing and gives the exact text expected. Several entries break more
    // than one rule, so the table also fixes which error is reported: swapping players 1 and 2
    // misplaces both, but the answer is `player_id_mismatch:1`. Reordering the checks in
    // `from_dict` can therefore fail a case even though the state is still refused.
    const std::vector<Case> cases = {
        {"a player missing", [](Json& d) { d["players"].erase(3); }, "player_count_mismatch"},
        {"player ids swapped", [](Json& d) { std::swap(d["players"][1], d["players"][2]); }, "player_id_mismatch:1"},
        {"a garage missing", [](Json& d) { d["bases"].erase(0); }, "base_count_mismatch"},
        {"an extra garage", [](Json& d) { d["bases"].push_back(d["bases"][3]); }, "base_count_mismatch"},
        {"garage of another player", [](Json& d) { d["bases"][0]["player_id"] = 1; }, "base_owner_mismatch:0"},
        {"an upgrade building missing", [](Json& d) { d["spruckeries"].erase(1); }, "spruckery_count_mismatch"},
        {"upgrade building of another player", [](Json& d) { d["spruckeries"][2]["player_id"] = 0; },
         "spruckery_owner_mismatch:2"},
        {"config counts fewer players", [](Json& d) { d["config"]["player_count"] = 3; }, "player_count_mismatch"},
        {"unit owner past the players", [](Json& d) { d["units"][0]["owner_id"] = 4; },
         "unit_owner_out_of_range:" + unit0},
        {"unit owner negative", [](Json& d) { d["units"][0]["owner_id"] = -1; }, "unit_owner_out_of_range:" + unit0},
        {"structure owner past the players", [](Json& d) { d["barricades"][0]["player_id"] = 9; },
         "barricade_owner_out_of_range:" + structure0},
        {"unit id repeated", [](Json& d) { d["units"][1]["id"] = d["units"][0]["id"]; }, "duplicate_unit_id:" + unit0},
        {"unit id at the counter", [next_unit](Json& d) { d["units"][0]["id"] = next_unit; },
         "unit_id_out_of_range:" + std::to_string(next_unit)},
        {"unit id 0", [](Json& d) { d["units"][0]["id"] = 0; }, "unit_id_out_of_range:0"},
        {"structure id repeated", [](Json& d) { d["barricades"][5]["id"] = d["barricades"][0]["id"]; },
         "duplicate_barricade_id:" + structure0},
        {"structure id at the counter", [next_structure](Json& d) { d["barricades"][0]["id"] = next_structure; },
         "barricade_id_out_of_range:" + std::to_string(next_structure)},
        {"slot past the table", [](Json& d) { d["barricades"][0]["slot"] = 4; },
         "barricade_slot_out_of_range:" + structure0},
        {"negative slot", [](Json& d) { d["barricades"][0]["slot"] = -1; },
         "barricade_slot_out_of_range:" + structure0},
        {"gate past the plot", [](Json& d) { d["units"][0]["auto_objective_gate"] = 4; },
         "unit_gate_out_of_range:" + unit0},
        {"more structures than slots",
         [](Json& d) {
             // Four players already fill 4 barricade and 4 tower slots each, 32 structures in all,
             // so this copy is the 33rd.
             Json extra = d["barricades"][0];
             extra["id"] = 1;
             d["barricades"].push_back(extra);
         },
         "too_many_barricades"},
        {"unit list past its bound",
         [](Json& d) {
             const Json unit = d["units"][0];
             // The copies all repeat one id, yet the size error is expected: list bounds come
             // before the duplicate check, so an oversized list is turned away on its length.
             for (int i = 0; i < 4100; ++i) d["units"].push_back(unit);
         },
         "too_many_records:units"},
        {"player list past its bound",
         [](Json& d) {
             // 4 players plus 20 copies exceed the fixed bound of the list. Going over by a single
             // record while still under that bound would be a count mismatch instead.
             for (int i = 0; i < 20; ++i) d["players"].push_back(d["players"][0]);
         },
         "too_many_records:players"},
        {"trader list past its bound",
         [](Json& d) {
             for (int i = 0; i < 20; ++i) d["traders"].push_back(d["traders"][0]);
         },
         "too_many_records:traders"},
        {"generator state 0", [](Json& d) { d["rng_state"] = 0; }, "rng_state_out_of_range"},
        {"generator state 2^32", [](Json& d) { d["rng_state"] = std::int64_t{1} << 32; }, "rng_state_out_of_range"},
        {"generator state negative", [](Json& d) { d["rng_state"] = -5; }, "rng_state_out_of_range"},
        {"negative tick", [](Json& d) { d["tick"] = -1; }, "tick_out_of_range"},
        {"unit counter 0", [](Json& d) { d["next_unit_id"] = 0; }, "next_unit_id_out_of_range"},
        {"winner past the players", [](Json& d) { d["winner"] = 4; }, "winner_out_of_range"},
        {"winner on another team",
         [](Json& d) {
             // The winner is a real player, so the range check passes, and the stored team is what
             // contradicts it. A stored team is compared with the assignments and not simply
             // believed.
             d["over"] = true;
             d["winner"] = 2;
             d["winner_team"] = 0;
         },
         "winner_team_mismatch"},
        {"unit far off the map", [](Json& d) { d["units"][0]["x"] = std::int64_t{1} << 40; },
         "unit_position_out_of_range:" + unit0},
        {"resource beyond exact reals", [](Json& d) { d["players"][0]["gold"] = std::int64_t{1} << 60; },
         "integer_out_of_range"},
        {"hit points beyond exact reals", [](Json& d) { d["units"][0]["hp"] = -1e300; }, "integer_out_of_range"},
    };
    for (const Case& c : cases) {
        Json broken = dict;
        // Work is done on a fresh copy for each case, so damage does not add up from one case to
        // the next.
        c.mutate(broken);
        std::string error;
        const std::optional<MatchState> restored = MatchState::from_dict(broken, &error);
        EXPECT_FALSE(restored.has_value()) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    // The unchanged dictionary restores, so each refusal above is its mutation's.
    EXPECT_TRUE(MatchState::from_dict(dict).has_value());
}

TEST(MatchStateTest, InvariantsOfHandBuiltStatesAreChecked) {
    MatchState state = populated_state(2);
    EXPECT_TRUE(state.invariant_errors().empty());
    // Two unrelated rules are broken at once. `invariant_errors` has to list both, unlike
    // `from_dict`, which hands back one error text. The search ignores other entries because
    // removing a player also leaves that player's units and structures without an owner.
    state.rng.state = 0;
    state.players.pop_back();
    const std::vector<std::string> errors = state.invariant_errors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "rng_state_out_of_range"), errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "player_count_mismatch"), errors.end());
}

// Restores a dictionary and, when it is accepted, checks that it is usable:
// sound, writable, and runnable by an engine.
void expect_refused_or_sound(const Json& dict, const std::string& what) {
    // Being refused is a valid outcome, so callers need their own check that the undamaged
    // dictionary restores; otherwise a `from_dict` that refused everything would pass.
    std::optional<MatchState> restored = MatchState::from_dict(dict);
    if (!restored) {
        return;
    }
    EXPECT_TRUE(restored->invariant_errors().empty()) << what;
    EXPECT_FALSE(restored->state_hash().empty()) << what;
    std::shared_ptr<SimMatch> match = SimMatch::from_state(std::move(*restored));
    // The assertion leaves the function on null, which protects the tick below. The tick has no
    // result to compare: it is there to run engine code over values that restoring let through.
    ASSERT_NE(match, nullptr) << what;
    match->tick();
}

// Every value of `dict` at every depth replaced in turn by junk: each result is refused or sound.
void expect_every_damaged_value_refused_or_sound(const Json& dict);

TEST(MatchStateTest, MalformedDictionariesNeverCrash) {
    // These replace the whole dictionary. The helper used afterwards stops short of the root, so
    // this case has to be covered here. An empty object is of the right kind but lacks the
    // required keys.
    for (const Json& junk : {Json(nullptr), Json(5), Json("state"), Json::array(), Json(true), Json::object()}) {
        std::string error;
        EXPECT_FALSE(MatchState::from_dict(junk, &error).has_value());
        EXPECT_FALSE(error.empty());
    }

    expect_every_damaged_value_refused_or_sound(populated_state(2).to_dict());
}

TEST(MatchStateTest, MalformedOldDictionariesNeverCrash) {
    // The same damage to a state of the oldest form, so that every migration
    // and backfill meets it too.
    MatchState state = populated_state(2);
    // Upgrades, claims and matching log lines are put in before the dictionary is made, so the
    // stored form has something for the old-schema steps to work on.
    state.players[0].upgrades.set("shield_ranged", 3);
    state.players[0].upgrades.set("bow", 2);
    state.players[1].upgrades.set("wings", 7);
    state.players[1].hero_upgrade_claims = 6;
    state.log_event("upgrade pid=0 id=shield_ranged tier=1 cost_gold=0 cost_lumber=20 balance_gold=0 balance_lumber=0");
    state.log_event("hero_upgrade pid=1 id=wings tier=1 xp=7 claims=1 cost_gold=0 cost_lumber=0 balance_gold=0 "
                    "balance_lumber=0");
    Json dict = state.to_dict();
    // Without `schema` the dictionary is read as schema 1, the lowest accepted number, and the
    // other removed keys have to be filled in or derived.
    for (const char* key : {"schema", "spruckeries", "traders", "winner_team"}) {
        dict.erase(key);
    }
    dict["config"].erase("base_slot_assignments");
    dict["config"].erase("hero_assignments");
    // The undamaged old form must restore first. If it were refused, its damaged variants would be
    // as well, and the loop below would pass without reaching any migration.
    ASSERT_TRUE(MatchState::from_dict(dict).has_value());
    expect_every_damaged_value_refused_or_sound(dict);
}

void expect_every_damaged_value_refused_or_sound(const Json& dict) {
    // The list mixes every JSON kind with awkward numbers: a fraction, a real far outside the
    // integer range, and 2^62, which fits 64 bits but is above 2^53. The values 0 and -1 are often
    // legal, so they tend to get past the type checks and reach the engine.
    const std::vector<Json> replacements = {
        Json(nullptr), Json(-1),           Json(0),        Json(1e300),
        Json(-7.5),    Json("x"),          Json(true),     Json::array(),
        Json::object(), Json::array({1, "a"}), Json(std::int64_t{1} << 62),
    };
    // Every value at every depth, leaves and containers alike, replaced in turn.
    const Json flat = dict.flatten();
    std::vector<Json::json_pointer> pointers;
    for (auto it = flat.begin(); it != flat.end(); ++it) {
        Json::json_pointer pointer(it.key());
        // Walking up from a leaf adds its containers: `/units/0/hp` gives itself, then `/units/0`,
        // then `/units`. The loop stops at the empty path, which is the root.
        while (!pointer.empty()) {
            pointers.push_back(pointer);
            pointer = pointer.parent_pointer();
        }
    }
    // Leaves share their containers, so `/units` turns up once for every leaf under it. `unique`
    // removes only adjacent repeats and needs the sort first; the order itself has no other
    // meaning.
    std::sort(pointers.begin(), pointers.end(),
              [](const Json::json_pointer& a, const Json::json_pointer& b) { return a.to_string() < b.to_string(); });
    pointers.erase(std::unique(pointers.begin(), pointers.end()), pointers.end());
    for (const Json::json_pointer& pointer : pointers) {
        for (const Json& replacement : replacements) {
            // Each path is combined with 11 replacements, and each combination copies the
            // dictionary and may build an engine for a tick. The cost grows with the product,
            // which is a reason to keep the states passed in here small.
            Json broken = dict;
            broken[pointer] = replacement;
            expect_refused_or_sound(broken, pointer.to_string() + " = " + replacement.dump());
        }
    }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A stored form read back through JSON text, or nothing.
std::shared_ptr<SimMatch> restore_match(const MatchState& state, std::string& error) {
    // A null result means either that the stored form was refused or that the engine was not
    // created. `error` is not cleared here, so it says something useful only after a refusal.
    std::optional<MatchState> restored = MatchState::from_dict(round_trip_through_text(state.to_dict()), &error);
    return restored ? SimMatch::from_state(std::move(*restored)) : nullptr;
}

// A running match must never reach a state whose stored form is refused: the
// tick that brings a counter to its limit ends the match, and a running state
// already at the limit (no room left to grow) is refused at restore. Each case
// starts one step before the limit or at it; every stored form on the way restores.
TEST(MatchStateTest, CountersAtTheirLimitEndTheMatchSoEveryStoredFormRestores) {
    constexpr std::int64_t LIMIT = MatchState::COUNTER_LIMIT;
    constexpr std::int64_t TOP = MatchState::MAX_STORED_INTEGER;
    struct Case {
        const char* name;
        std::function<void(MatchState&)> set;
        bool restores;
        int running_ticks;  // ticks before the match ends; -1 when it need not end soon
    };
    // Reading the table: with `restores` false the state is refused and the engine is given it
    // directly, expecting 0 further ticks. "Tick one before" is accepted and plays one tick, from
    // LIMIT - 1 to LIMIT, which ends it. The two -1 cases are checked for storable states but not
    // for an ending.
    const std::vector<Case> cases = {
        {"tick one before", [](MatchState& s) { s.tick = LIMIT - 1; }, true, 1},
        {"tick at the limit", [](MatchState& s) { s.tick = LIMIT; }, false, 0},
        {"tick at the top of the range", [](MatchState& s) { s.tick = TOP; }, false, 0},
        {"unit ids one before", [](MatchState& s) { s.next_unit_id = LIMIT - 1; }, true, -1},
        {"unit ids at the top", [](MatchState& s) { s.next_unit_id = TOP; }, false, 0},
        {"structure ids at the limit", [](MatchState& s) { s.next_barricade_id = LIMIT; }, false, 0},
        {"gold at the top", [](MatchState& s) { s.players[1].gold = TOP; }, false, 0},
        {"lumber one before", [](MatchState& s) { s.players[0].lumber = LIMIT - 1; }, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchConfig config = MatchConfig::create(2, 31);
        // A value of 0 does not end these matches: the first case still plays a tick at LIMIT - 1
        // and must then end with the counter reason.
        config.max_ticks = 0;
        std::shared_ptr<SimMatch> match = SimMatch::create(config);
        c.set(match->state);
        std::string error;
        std::shared_ptr<SimMatch> restored = restore_match(match->state, error);
        if (!c.restores) {
            EXPECT_EQ(restored, nullptr);
            EXPECT_EQ(error, "no_counter_headroom");
            // An engine given such a state directly ends the match at once.
            match = SimMatch::from_state(match->state);
            ASSERT_NE(match, nullptr);
        } else {
            ASSERT_NE(restored, nullptr) << error;
            match = restored;
        }
        int ran = 0;
        for (int step = 0; step < 40 && !match->state.over; ++step) {
            const std::int64_t before = match->state.tick;
            match->tick();
            // A call that ends the match without moving the tick is not counted. That is how a
            // state already at its limit gives 0 whether it ends inside the first call or before
            // it.
            if (match->state.tick > before) ++ran;
            // The check also covers the step that ends the match. A finished state with a counter
            // at the limit must restore, although the same counter in a running state is refused
            // for lack of headroom.
            ASSERT_NE(restore_match(match->state, error), nullptr) << "after step " << step << ": " << error;
        }
        if (c.running_ticks >= 0) {
            ASSERT_TRUE(match->state.over);
            EXPECT_EQ(ran, c.running_ticks);
            EXPECT_EQ(match->state.winner, -1);
            // The entry carries the tick at which the match ended, so the final tick is logged
            // after it has been advanced. A counter ending has no winner, hence -1.
            EXPECT_EQ(match->state.events.back(), "t" + std::to_string(match->state.tick) +
                                                      " match_over winner=-1 reason=counter_limit");
        }
    }
}

// A state of an old schema gets a trader scheduled one interval on; for a
// finished match at the top of the range the schedule saturates instead of
// leaving it (a running one there has no headroom and is refused).
TEST(MatchStateTest, TraderBackfilledAtTheTopOfTheRangeStaysStorable) {
    MatchState state = SimMatch::create(MatchConfig::create(2, 31))->state;
    state.tick = MatchState::MAX_STORED_INTEGER;
    // Marking the match as over is what lets this tick be restored at all; a running state at the
    // same tick gives `no_counter_headroom`.
    state.over = true;
    Json dict = state.to_dict();
    // The lower schema and the absent key go together: they make the restore add a trader, which
    // the size check below confirms.
    dict["schema"] = 3;
    dict.erase("traders");
    std::string error;
    std::optional<MatchState> restored = MatchState::from_dict(dict, &error);
    ASSERT_TRUE(restored.has_value()) << error;
    ASSERT_EQ(restored->traders.size(), 1u);
    // Tick plus interval would be above the maximum, so the sum is held at the maximum. Otherwise
    // the restored state would break its own range rule and could not be stored again.
    EXPECT_EQ(restored->traders[0].next_reposition_tick, MatchState::MAX_STORED_INTEGER);
    // One past the maximum still fits a 64-bit integer, so this is an ordinary value that only the
    // range rule rejects. The equality check shows that nothing else in the restored state is
    // wrong; the 0 is the trader's index.
    restored->traders[0].next_reposition_tick = MatchState::MAX_STORED_INTEGER + 1;
    EXPECT_EQ(restored->invariant_errors(), std::vector<std::string>{"trader_tick_out_of_range:0"});
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

std::string restore_error(const Json& dict) {
    // Folds both outcomes into one text, so a single comparison covers acceptance as well as the
    // exact reason for a refusal.
    std::string error;
    const std::optional<MatchState> restored = MatchState::from_dict(dict, &error);
    return restored ? std::string("restored") : error;
}

// Each record-count bound holds at its limit and refuses one record more.
TEST(MatchStateTest, RecordCountBoundsHoldAtTheLimitAndRefuseOnePast) {
    const MatchState sixteen = SimMatch::create(MatchConfig::create_for_map("foundry_war_16", 3))->state;
    // The bound can only be tested at its limit if this map really fills it, so the assertion
    // stops the test should the map or `MAX_PLAYERS` change.
    ASSERT_EQ(sixteen.players.size(), static_cast<std::size_t>(MatchState::MAX_PLAYERS));
    EXPECT_EQ(restore_error(sixteen.to_dict()), "restored");
    for (const char* key : {"players", "bases", "spruckeries"}) {
        Json dict = sixteen.to_dict();
        // At full size one more record passes the list bound, and that is reported before any
        // mismatch. In a four-player state an extra base makes five, still under the bound, and
        // the answer there is `base_count_mismatch`.
        dict[key].push_back(dict[key][0]);
        EXPECT_EQ(restore_error(dict), std::string("too_many_records:") + key);
    }

    MatchState state = SimMatch::create(MatchConfig::create(2, 3))->state;
    // A copy of the base gives the units below a position that is on the map, so the position
    // check does not interfere.
    const BaseState home = state.bases[0];
    Json dict = state.to_dict();
    dict["traders"] = Json::array();
    for (std::size_t i = 0; i < MatchState::MAX_TRADERS; ++i) dict["traders"].push_back(TraderState{}.to_dict());
    EXPECT_EQ(restore_error(dict), "restored");
    dict["traders"].push_back(TraderState{}.to_dict());
    EXPECT_EQ(restore_error(dict), "too_many_records:traders");

    state.units.clear();
    for (std::size_t i = 0; i < MatchState::MAX_UNITS; ++i) {
        UnitState unit;
        unit.id = static_cast<std::int64_t>(i) + 1;
        unit.owner_id = static_cast<std::int64_t>(i % 2);
        unit.x = home.x;
        unit.y = home.y;
        state.units.push_back(unit);
    }
    // The units use ids 1 to MAX_UNITS, and the extra one takes MAX_UNITS + 1, which is one below
    // this counter. Its id is therefore new and in range, leaving the count as the only fault.
    state.next_unit_id = static_cast<std::int64_t>(MatchState::MAX_UNITS) + 2;
    dict = state.to_dict();
    EXPECT_EQ(restore_error(dict), "restored");
    Json extra = dict["units"].back();
    extra["id"] = state.next_unit_id - 1;
    dict["units"].push_back(extra);
    EXPECT_EQ(restore_error(dict), "too_many_records:units");
    // The units are dropped so that the dictionaries of the structure part stay small and contain
    // nothing near a limit.
    state.units.clear();

    // Eight structures a player: every gate slot and every tower slot.
    state.barricades.clear();
    for (std::int64_t pid = 0; pid < 2; ++pid) {
        for (std::int64_t slot = 0; slot < 4; ++slot) {
            for (const std::string_view kind :
                 {BarricadeState::STRUCTURE_KIND_BARRICADE, BarricadeState::STRUCTURE_KIND_TOWER}) {
                BarricadeState structure;
                structure.id = state.next_barricade_id++;
                structure.player_id = pid;
                structure.slot = slot;
                structure.structure_kind = std::string(kind);
                state.barricades.push_back(structure);
            }
        }
    }
    dict = state.to_dict();
    EXPECT_EQ(restore_error(dict), "restored");
    extra = dict["barricades"].back();
    extra["id"] = state.next_barricade_id;
    // The counter in the dictionary is raised well ahead, so the ids added here and in the loop
    // below stay under it and do not cause an id error.
    dict["next_barricade_id"] = state.next_barricade_id + 200;
    dict["barricades"].push_back(extra);
    // Two limits are involved. This one depends on the players present: two players have room for
    // 16 structures, and this is the 17th. The later one is a fixed list bound, sized for a full
    // set of players.
    EXPECT_EQ(restore_error(dict), "too_many_barricades");
    // The loop runs while the size is at most the bound, so it leaves exactly one record too many.
    // Each copy gets the next id, which keeps ids distinct.
    while (dict["barricades"].size() <= MatchState::MAX_STRUCTURES_PER_PLAYER * MatchState::MAX_PLAYERS) {
        extra["id"] = extra["id"].get<std::int64_t>() + 1;
        dict["barricades"].push_back(extra);
    }
    EXPECT_EQ(restore_error(dict), "too_many_records:barricades");
}

// Ids outside the upgrade catalog are kept up to their bound, in key order;
// the rest are dropped, and the state still restores.
TEST(MatchStateTest, UpgradeIdsOutsideTheCatalogAreKeptUpToTheirBound) {
    const MatchState state = SimMatch::create(MatchConfig::create(2, 3))->state;
    Json dict = state.to_dict();
    // This is a reference into `dict`, so the ids written through it are part of what gets
    // restored below.
    Json& upgrades = dict["players"][0]["upgrades"];
    const std::size_t bound = PlayerState::UpgradeTiers::MAX_OTHER_IDS;
    // The loop runs to `bound` inclusive and adds one id more than may be kept. Two-digit padding
    // makes key order follow number order; unpadded, `10` would sort before `2` and a different id
    // would be dropped.
    for (std::size_t i = 0; i <= bound; ++i) {
        upgrades["zz_retired_" + std::string(i < 10 ? "0" : "") + std::to_string(i)] = 1;
    }
    std::string error;
    const std::optional<MatchState> restored = MatchState::from_dict(dict, &error);
    ASSERT_TRUE(restored.has_value()) << error;
    const Json kept = restored->players[0].upgrades.to_dict();
    std::size_t others = 0;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        // `rfind` with position 0 can match only at the start, so this is a prefix test. It leaves
        // out the catalog ids that `to_dict` writes next to these.
        if (it.key().rfind("zz_retired_", 0) == 0) ++others;
    }
    EXPECT_EQ(others, bound);
    EXPECT_TRUE(kept.contains("zz_retired_00"));
    EXPECT_FALSE(kept.contains("zz_retired_" + std::to_string(bound)));
}

// Event log entries that are not texts are dropped (the texts keep their
// order); a text field of a record holding another kind reads as its default.
TEST(MatchStateTest, ValuesThatAreNotTextsAreDroppedOrReadAsDefaults) {
    const MatchState state = SimMatch::create(MatchConfig::create(2, 3))->state;
    Json dict = state.to_dict();
    // Six entries go in and two come out. The text inside the nested array is not unpacked: an
    // entry counts by its own kind, not by what it contains.
    dict["events"] = Json::array({"t0 peon_bought pid=0", 5, nullptr, Json::object(), Json::array({"t1 x"}),
                                  "t1 peon_bought pid=1"});
    std::optional<MatchState> restored = MatchState::from_dict(dict);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->events, (std::vector<std::string>{"t0 peon_bought pid=0", "t1 peon_bought pid=1"}));
    // A log of the wrong kind altogether becomes an empty log and does not refuse the state,
    // unlike the required lists, where damage is fatal.
    dict["events"] = "not a list";
    restored = MatchState::from_dict(dict);
    ASSERT_TRUE(restored.has_value());
    EXPECT_TRUE(restored->events.empty());

    // A text field of a record holding another kind of value reads as its default.
    ASSERT_FALSE(state.units.empty());
    // The dictionary is rebuilt to discard the damaged log before `unit` is bound to it. Nothing
    // assigns to `dict` afterwards, so the reference stays usable for the later edit.
    dict = state.to_dict();
    Json& unit = dict["units"][0];
    unit["order_kind"] = 7;
    unit["order_target_kind"] = Json::array({"unit"});
    unit["combat_branch"] = "";
    restored = MatchState::from_dict(dict);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->units[0].order_kind, "move");
    EXPECT_EQ(restored->units[0].order_target_kind, "");
    EXPECT_EQ(restored->units[0].combat_branch, "") << "an empty text is still a text";
    unit["combat_branch"] = nullptr;
    restored = MatchState::from_dict(dict);
    // Null is not a text, so the default comes back, and it is not empty. This is what separates a
    // missing value from the empty text that was kept just above.
    ASSERT_TRUE(restored.has_value());
    EXPECT_FALSE(restored->units[0].combat_branch.empty());
}

}  // namespace
}  // namespace qv
