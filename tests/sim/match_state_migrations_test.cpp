/*
 * Restores hand-built match dictionaries of older schemas through MatchState::from_dict and checks
 * what comes of upgrades, refunds, the hero cursor, hit points, buildings and poison. Small
 * builders write the JSON for garages, players, units, structures and log lines; old_state joins
 * them into a two-player match, and a test overlays the fields it is about before it calls
 * restore. Upgrade tables go through expect_upgrade_cases, which holds player 0 to the expectation
 * and player 1 to the untouched starting purse. The stored schema number decides which conversions
 * run, so one input ends differently at 5, 6 and 7. The last tests feed extreme values, restore
 * what a restore wrote, and run the simulation on from a restored state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/match.hpp"
#include "sim/match_state.hpp"

namespace qv {
namespace {

// The same id feeds the catalogue lookup in duel_map and the stored map_id, so the positions the
// builders write belong to the map the state names.
constexpr const char* DUEL_MAP = "prototype_duel_2";

const MapConfig& duel_map() {
    const MapConfig* map = ContentCatalog::get_map(DUEL_MAP);
    EXPECT_NE(map, nullptr);
    return *map;
}

// Stored positions are thousandths of a tile: tile x 3 is written as 3000. A destroyed garage gets
// 0 hp so that the flag and the hit points agree, and -1 as the last hitter stands for nobody.
Json garage(std::int64_t pid, Tile at, bool destroyed = false) {
    return Json{{"player_id", pid},           {"x", std::int64_t{at.x} * 1000}, {"y", std::int64_t{at.y} * 1000},
                {"destroyed", destroyed},     {"hp", destroyed ? 0 : 4200},     {"spawn_cooldown", 40},
                {"last_hit_by_pid", -1}};
}

// The 100 gold and 100 lumber are the base line of the refund checks, which expect 100 plus
// whatever comes back. A change here has to be carried into those sums.
Json player(std::int64_t pid, Json upgrades = Json::object()) {
    return Json{{"id", pid},           {"alive", true},       {"gold", 100},        {"lumber", 100},
                {"upgrades", upgrades}, {"kills", 0},          {"units_spawned", 2}, {"super_alive", false},
                {"super_ready_tick", 1200}};
}

// The owner indexes base_packages, so it must be a valid player of the duel map. The unit stands
// one and a half tiles from its own core and carries no archetype_id, is_hero or is_super; tests
// add these where the maximum hit points depend on them.
Json unit(std::int64_t id, std::int64_t owner, std::int64_t hp) {
    const Tile core = duel_map().base_packages[static_cast<std::size_t>(owner)].main_core_position;
    return Json{{"id", id},
                {"owner_id", owner},
                {"x", std::int64_t{core.x} * 1000 + 1500},
                {"y", std::int64_t{core.y} * 1000},
                {"hp", hp},
                {"attack_cooldown", 0},
                {"target_unit_id", -1},
                {"last_hit_by_pid", -1},
                {"poison_ticks", 0},
                {"stun_ticks", 0}};
}

// The slot shifts x by two whole tiles, so structures of one owner in slots 0 and 1 do not share a
// position: they stand at the core's x and at that x plus 2000.
Json structure(std::int64_t id, std::int64_t owner, std::int64_t slot, std::string_view kind, std::int64_t hp) {
    const Tile core = duel_map().base_packages[static_cast<std::size_t>(owner)].main_core_position;
    return Json{{"id", id},
                {"player_id", owner},
                {"slot", slot},
                {"structure_kind", kind},
                {"x", std::int64_t{core.x} * 1000 + 2000 * slot},
                {"y", std::int64_t{core.y} * 1000 - 2500},
                {"hp", hp},
                {"last_hit_by_pid", -1}};
}

// A duel (human against orc) as builds before schema 8 stored it: no hero
// assignments (the legacy contract), no base slots, no upgrade buildings, no
// trader, no winner team and no event log. Each test adds what it needs.
Json old_state(std::optional<std::int64_t> schema) {
    const MapConfig& map = duel_map();
    Json dict = {
        {"tick", 300},
        {"next_unit_id", 10},
        {"next_barricade_id", 10},
        {"rng_state", 987654321},
        {"over", false},
        {"winner", -1},
        {"config",
         {{"player_count", 2},
          {"rng_seed", 77},
          {"difficulty", 1},
          {"tick_rate", 10},
          {"max_ticks", 18000},
          {"map_id", DUEL_MAP},
          {"race_assignments", {"human", "orc"}},
          {"team_assignments", {0, 1}},
          {"bot_slots", {0, 1}}}},
        {"players", {player(0), player(1)}},
        {"bases",
         {garage(0, map.base_packages[0].main_core_position), garage(1, map.base_packages[1].main_core_position)}},
        {"units", Json::array()},
        {"barricades", Json::array()},
    };
    // Without a schema the key is left out altogether, not written as null, which is how the tests
    // express a state that names no schema.
    if (schema) {
        dict["schema"] = *schema;
    }
    return dict;
}

// The logged costs and balances are all 0, yet the tests expect refunds from these lines. A refund
// therefore has to come from price tables, with the log telling only who bought which tier.
std::string paid(std::int64_t pid, std::string_view id, std::int64_t tier) {
    return "t12 upgrade pid=" + std::to_string(pid) + " id=" + std::string(id) + " tier=" + std::to_string(tier) +
           " cost_gold=0 cost_lumber=0 balance_gold=0 balance_lumber=0";
}

// Carries the same pid, id and tier fields as a purchase and differs in the event word, so a
// reader that matched only the fields would refund tiers a hero was given for nothing.
std::string granted(std::int64_t pid, std::string_view id, std::int64_t tier) {
    return "t12 hero_upgrade pid=" + std::to_string(pid) + " id=" + std::string(id) + " tier=" + std::to_string(tier) +
           " xp=7 claims=1 cost_gold=0 cost_lumber=0 balance_gold=0 balance_lumber=0";
}

// Purchases of tiers 1..n in order.
std::vector<std::string> bought(std::int64_t pid, std::string_view id, std::int64_t n) {
    // Stays empty when n is 0 or less; otherwise each tier from 1 to n appears once, which is the
    // complete log a refund needs.
    std::vector<std::string> out;
    for (std::int64_t tier = 1; tier <= n; ++tier) {
        out.push_back(paid(pid, id, tier));
    }
    return out;
}

// Takes the left list by value so that it can be extended and returned without touching the
// caller's. It has to be visible from the tests' own namespace, because argument-dependent lookup
// on standard vectors of strings searches only std.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ASSERT macros need a void function, so a failed restore is recorded with its error text and a
// default state is handed back. Callers then check the sizes of players or units before indexing,
// which stops them on that empty result.
MatchState restore(const Json& dict) {
    std::string error;
    std::optional<MatchState> state = MatchState::from_dict(dict, &error);
    EXPECT_TRUE(state.has_value()) << error;
    return state.value_or(MatchState{});
}

// One player's upgrades and log, restored at a schema: what the player ends with.
struct UpgradeCase {
    const char* name;
    Json upgrades;
    std::vector<std::string> events;
    // Compared with the whole upgrade dictionary, so an id that was folded away or dropped has to
    // be absent; a leftover entry with tier 0 would fail.
    Json expected_upgrades;
    // The amount added to the starting 100, not the final balance. It is never negative in the
    // tables, even where today's price is higher than the old one.
    std::int64_t gold_back;
    std::int64_t lumber_back;
};

// Only player 0 gets upgrades and a log is written for the match as a whole, so player 1 shows
// whether an event was credited to the wrong side. The ASSERT leaves this helper alone: the
// remaining cases are skipped, and the calling test goes on.
void expect_upgrade_cases(std::int64_t schema, const std::vector<UpgradeCase>& cases) {
    for (const UpgradeCase& c : cases) {
        Json dict = old_state(schema);
        dict["players"][0]["upgrades"] = c.upgrades;
        dict["events"] = c.events;
        const MatchState state = restore(dict);
        ASSERT_EQ(state.players.size(), 2u) << c.name;
        EXPECT_EQ(state.players[0].upgrades.to_dict(), c.expected_upgrades) << c.name;
        EXPECT_EQ(state.players[0].gold, 100 + c.gold_back) << c.name;
        EXPECT_EQ(state.players[0].lumber, 100 + c.lumber_back) << c.name;
        // The other player's log is its own: nothing of it moves player 1.
        EXPECT_EQ(state.players[1].gold, 100) << c.name;
        EXPECT_EQ(state.players[1].lumber, 100) << c.name;
    }
}

TEST(MatchStateMigrationsTest, LegacyTracksFoldIntoOneShieldAndOneWeapon) {
    // Old spending is added up per group and buys tiers anew at today's prices; the rest returns
    // only as far as the log shows it was paid. A log that is short, repeats a tier, mixes both
    // event words or has an unreadable tier still converts the tiers but gives nothing back. For
    // weapon 2 and bow 1, 53 lumber buys 15 + 30 = 45 and leaves 8.
    const std::vector<UpgradeCase> cases = {
        // 120 lumber of shields buy 25 + 60 today; the 35 left was paid and comes back.
        {"shield 3, all bought", {{"shield", 3}}, bought(0, "shield", 3), {{"shield", 2}}, 0, 35},
        {"shield 3, two granted and one bought", {{"shield", 3}},
         {granted(0, "shield", 1), granted(0, "shield", 2), paid(0, "shield", 3)}, {{"shield", 2}}, 0, 35},
        {"shield 3, all granted", {{"shield", 3}},
         {granted(0, "shield", 1), granted(0, "shield", 2), granted(0, "shield", 3)}, {{"shield", 2}}, 0, 0},
        {"shield 1 keeps its tier below the first new price", {{"shield", 1}}, bought(0, "shield", 1),
         {{"shield", 1}}, 0, 0},
        {"ranged shield alone", {{"shield_ranged", 2}}, bought(0, "shield_ranged", 2), {{"shield", 1}}, 0, 35},
        {"log short of the stored tier", {{"shield", 3}}, bought(0, "shield", 2), {{"shield", 2}}, 0, 0},
        {"a tier granted and then bought again", {{"shield", 2}},
         {granted(0, "shield", 1), paid(0, "shield", 1), paid(0, "shield", 2)}, {{"shield", 1}}, 0, 0},
        {"an event both bought and granted", {{"shield", 1}},
         {"t3 upgrade pid=0 hero_upgrade pid=0 id=shield tier=1"}, {{"shield", 1}}, 0, 0},
        {"a tier that is no number", {{"shield", 1}}, {"t3 upgrade pid=0 id=shield tier=one"}, {{"shield", 1}}, 0, 0},
        {"purchases of another player", {{"shield", 3}}, bought(1, "shield", 3), {{"shield", 2}}, 0, 0},
        {"a player id with a leading zero names nobody",
         {{"shield", 3}},
         {"t1 upgrade pid=00 id=shield tier=1", "t1 upgrade pid=00 id=shield tier=2",
          "t1 upgrade pid=00 id=shield tier=3"},
         {{"shield", 2}}, 0, 0},
        {"fields in any order, one at the very end",
         {{"shield", 3}},
         {"t1 upgrade pid=0 tier=1 id=shield", "t2 upgrade pid=0 cost_gold=0 id=shield tier=2",
          "t3 upgrade pid=0 id=shield balance_gold=5 tier=3"},
         {{"shield", 2}}, 0, 35},
        {"events of other kinds and ids are passed over", {{"shield", 1}},
         {"t1 peon_bought pid=0", paid(0, "helm", 1), "t2 trade pid=0 lumber=5 gold=3", paid(0, "shield", 1)},
         {{"shield", 1}}, 0, 0},
        // 53 lumber of damage tracks buy weapon 15 + 30; bow is gone and its 8 comes back.
        {"weapon 2 and bow 1", {{"weapon", 2}, {"bow", 1}}, bought(0, "weapon", 2) + bought(0, "bow", 1),
         {{"weapon", 2}}, 0, 8},
        {"weapon 12 of the 40-tier track", {{"weapon", 12}}, bought(0, "weapon", 12), {{"weapon", 10}}, 0, 345},
        {"arrows 1 buys weapon 4", {{"arrows", 1}}, bought(0, "arrows", 1), {{"weapon", 4}}, 0, 50},
        {"every damage track at once", {{"weapon", 1}, {"weapon_ranged", 1}, {"bow", 1}, {"arrows", 1}},
         bought(0, "weapon", 1) + bought(0, "weapon_ranged", 1) + bought(0, "bow", 1) + bought(0, "arrows", 1),
         {{"weapon", 5}}, 0, 13},
        {"no old tracks at all", {{"crit", 2}}, {}, {{"crit", 2}}, 0, 0},
    };
    // Schema 5 is the last one whose tracks are folded; the next test shows shield 7 and bow 3
    // left alone at schema 6.
    expect_upgrade_cases(5, cases);
}

TEST(MatchStateMigrationsTest, MobileCapsCutSchema6TiersAndRefundWhatWasPaidBeyondThem) {
    // Here a tier is cut to a cap, not bought anew, and the refund is what was paid at the old
    // prices less today's price of the tiers kept. That is why reflect 3 gets 165 gold back
    // without losing a tier. A negative difference counts as 0, as with food_cap 1. Logs are
    // judged id by id: reflect's two purchases for three tiers earn nothing, while food_cap beside
    // it still gets its 125.
    const std::vector<UpgradeCase> cases = {
        {"food_cap 7", {{"food_cap", 7}}, bought(0, "food_cap", 7), {{"food_cap", 3}}, 125, 0},
        {"wings 8", {{"wings", 8}}, bought(0, "wings", 8), {{"wings", 5}}, 0, 5725},
        {"reflect 3 keeps its tier at a lower price", {{"reflect", 3}}, bought(0, "reflect", 3), {{"reflect", 3}},
         165, 0},
        {"food_cap 1 is dearer today and charges nothing", {{"food_cap", 1}}, bought(0, "food_cap", 1),
         {{"food_cap", 1}}, 0, 0},
        {"weapon 12 with a log to tier 11", {{"weapon", 12}}, bought(0, "weapon", 11), {{"weapon", 10}}, 0, 0},
        {"wall_fortify 8 refunds both resources", {{"wall_fortify", 8}}, bought(0, "wall_fortify", 8),
         {{"wall_fortify", 5}}, 1260, 105},
        {"spawn_rate 12", {{"spawn_rate", 12}}, bought(0, "spawn_rate", 12), {{"spawn_rate", 5}}, 6363, 0},
        {"poison 5 bought", {{"poison", 5}}, bought(0, "poison", 5), {{"poison", 5}}, 200, 0},
        {"poison 5 granted refunds nothing",
         {{"poison", 5}},
         {granted(0, "poison", 1), granted(0, "poison", 2), granted(0, "poison", 3), granted(0, "poison", 4),
          granted(0, "poison", 5)},
         {{"poison", 5}}, 0, 0},
        {"armor 1000 without a log", {{"armor", 1000}}, {}, {{"armor", 10}}, 0, 0},
        {"each id reads only its own purchases", {{"food_cap", 7}, {"reflect", 3}},
         bought(0, "reflect", 2) + bought(0, "food_cap", 7), {{"food_cap", 3}, {"reflect", 3}}, 125, 0},
        {"zero tiers are dropped, other ids kept", {{"food_cap", 0}, {"stun", -4}, {"bow", 3}}, {}, {{"bow", 3}}, 0,
         0},
        // Schema 6 already had one shield track: it is not converted again.
        {"shield and crit are not converted", {{"shield", 7}, {"crit", 5}}, bought(0, "shield", 7),
         {{"shield", 7}, {"crit", 5}}, 0, 0},
    };
    expect_upgrade_cases(6, cases);
}

TEST(MatchStateMigrationsTest, EachOldSchemaRestoresToTheRulesOfItsTime) {
    // The same stored player at every schema: what the conversions of that
    // schema make of its tiers, resources, hero cursor and a wounded soldier.
    struct Case {
        // An empty value leaves the schema key out; its expectations equal those of schemas 1 to
        // 5.
        std::optional<std::int64_t> schema;
        Json upgrades;
        std::int64_t gold;
        std::int64_t lumber;
        // Below schema 6 this is worked out from the claims; from 6 on the stored cursor is kept.
        std::int64_t cursor;
        std::int64_t soldier_hp;
    };
    const Json legacy_result = {{"shield", 2}, {"food_cap", 3}, {"wings", 5}, {"armor", 10}};
    // Differs from the legacy result only in shield, which schema 6 already held as a single
    // track. The 35 lumber is then not returned either: 100 + 5725 = 5825 instead of 5860.
    const Json schema6_result = {{"shield", 3}, {"food_cap", 3}, {"wings", 5}, {"armor", 10}};
    // Wings and armor are held to 5 and 10 at every schema, whereas food_cap 7 survives from
    // schema 7 on. Its cut to 3 thus belongs to the conversion of older states, and so do the
    // refunds: gold and lumber stay at 100.
    const Json cut_only = {{"shield", 3}, {"food_cap", 7}, {"wings", 5}, {"armor", 10}};
    // Below 6: shield 35 lumber back, food_cap 125 and armor 125 gold, wings 5725 lumber;
    // claims 5 pass the two retired entries of the old rotation and land on "spawn_rate".
    // Below 7: the soldier at 60 of an old 120 hp ends at 55 of today's 110.
    const std::vector<Case> cases = {
        {std::nullopt, legacy_result, 350, 5860, 5, 55},
        {1, legacy_result, 350, 5860, 5, 55},
        {2, legacy_result, 350, 5860, 5, 55},
        {3, legacy_result, 350, 5860, 5, 55},
        {4, legacy_result, 350, 5860, 5, 55},
        {5, legacy_result, 350, 5860, 5, 55},
        {6, schema6_result, 350, 5825, 4, 55},
        {7, cut_only, 100, 100, 4, 60},
        {8, cut_only, 100, 100, 4, 60},
    };
    for (const Case& c : cases) {
        const std::string name = c.schema ? std::to_string(*c.schema) : "absent";
        Json dict = old_state(c.schema);
        Json& p0 = dict["players"][0];
        p0["upgrades"] = {{"shield", 3}, {"food_cap", 7}, {"wings", 8}, {"armor", 12}};
        // Claims and cursor are given different values, 5 and 4, so that the result tells which of
        // the two the restore used.
        p0["hero_upgrade_claims"] = 5;
        p0["hero_upgrade_rotation_cursor"] = 4;
        dict["events"] = bought(0, "shield", 3) + bought(0, "food_cap", 7) + bought(0, "wings", 8) +
                         bought(0, "armor", 12);
        // Armor 12 gave this soldier a maximum of 120 and the capped 10 gives 110, so 60 * 110 /
        // 120 = 55 below schema 7. From 7 on the stored 60 is under the maximum and stays.
        Json soldier = unit(1, 0, 60);
        soldier["archetype_id"] = "recruit";
        dict["units"].push_back(soldier);

        const MatchState state = restore(dict);
        ASSERT_EQ(state.players.size(), 2u) << name;
        EXPECT_EQ(state.players[0].upgrades.to_dict(), c.upgrades) << name;
        EXPECT_EQ(state.players[0].gold, c.gold) << name;
        EXPECT_EQ(state.players[0].lumber, c.lumber) << name;
        EXPECT_EQ(state.players[0].hero_upgrade_rotation_cursor, c.cursor) << name;
        ASSERT_EQ(state.units.size(), 1u) << name;
        EXPECT_EQ(state.units[0].hp, c.soldier_hp) << name;
        // Whatever the schema, the state comes out whole and writes schema 8.
        EXPECT_TRUE(state.invariant_errors().empty()) << name;
        // old_state stores neither buildings nor a trader, whatever schema it is given, so the
        // backfill has to depend on the absent keys and not on the schema number. Schema 8 is the
        // case that would show the difference.
        EXPECT_EQ(state.spruckeries.size(), 2u) << name;
        EXPECT_EQ(state.traders.size(), 1u) << name;
        EXPECT_EQ(state.to_dict()["schema"], 8) << name;
    }
}

TEST(MatchStateMigrationsTest, HeroUpgradeCursorMovesFromTheOldRotationToTheNewOne) {
    struct Case {
        std::int64_t claims;
        Json upgrades;
        std::int64_t cursor;
    };
    // The old rotation has nine entries, and the claims are reduced modulo nine: 11 gives 2, 14
    // gives 5, and -4 gives 5 where a plain C++ remainder would give -4. With entries 5 and 6
    // gone, old entry 7 becomes 5 and old entry 8 becomes 6. Entries already at their maximum are
    // then skipped, wrapping past the end: from 6 over a full 0 to 1.
    const std::vector<Case> cases = {
        {0, Json::object(), 0},                   // "weapon"
        {5, Json::object(), 5},                   // the retired entries 5 and 6 lead on to "spawn_rate"
        {11, Json::object(), 2},                  // entry 2, "helm"
        {14, Json::object(), 5},                  // entry 5 again
        {-4, Json::object(), 5},                  // a non-negative remainder: entry 5
        {5, {{"spawn_rate", 5}}, 6},              // at its maximum: on to "food_cap"
        {8, {{"food_cap", 30}, {"weapon", 40}}, 1},  // entries 8 and 0 full once converted: on to "armor"
    };
    for (const Case& c : cases) {
        Json dict = old_state(3);
        // No events are stored here, so the upgrades matter only through whether their converted
        // tier is full.
        dict["players"][0]["hero_upgrade_claims"] = c.claims;
        dict["players"][0]["upgrades"] = c.upgrades;
        const MatchState state = restore(dict);
        ASSERT_EQ(state.players.size(), 2u);
        EXPECT_EQ(state.players[0].hero_upgrade_rotation_cursor, c.cursor) << c.claims;
    }
}

TEST(MatchStateMigrationsTest, LiveHitPointsKeepTheirShareOfTheNewMaxima) {
    // Below schema 7 hit points become hp * new maximum / old maximum, rounded up. The hero shows
    // the rounding: 134 * 358 / 328 is 146.26 and ends at 147. Rounding up is also what keeps a
    // living unit from dropping to 0, while a fallen one stays at exactly 0.
    Json dict = old_state(6);
    // Both tiers lie above today's caps, so old and new maxima differ: armor counts 5 hp a tier
    // and falls from 60 to 50. The structure maxima fit 250 plus 75 for each fortify tier, 850 at
    // tier 8 and 625 at tier 5.
    dict["players"][0]["upgrades"] = {{"armor", 12}, {"wall_fortify", 8}};
    dict["players"][1]["upgrades"] = {{"armor", 20}};
    Json recruit = unit(1, 0, 60);  // 60 of 50 + 60 + 8 + 2 = 120, today 110
    recruit["archetype_id"] = "recruit";
    Json hero = unit(2, 0, 134);  // 134 of 260 + 60 + 8 = 328, today 260 + 50 + 8 + 40 = 358
    hero["is_hero"] = true;
    Json super_unit = unit(3, 1, 355);  // 355 of 600 + 100 + 10 = 710, today 660
    super_unit["is_super"] = true;
    Json scratched = unit(4, 1, 1);  // the least live value stays alive
    Json fallen = unit(5, 1, 0);
    Json unknown_archetype = unit(6, 1, 80);  // no "mystery" row: the orc primary, 50 + 100 + 10 + 4 = 164, today 114
    unknown_archetype["archetype_id"] = "mystery";
    // The expectations below are matched by index, so this order has to be the order of the
    // expected lists.
    dict["units"] = {recruit, hero, super_unit, scratched, fallen, unknown_archetype};
    dict["barricades"] = {
        structure(1, 0, 0, "tower", 425),      // 425 of 850, today 625
        structure(2, 0, 1, "barricade", 850),  // whole stays whole
        structure(3, 1, 0, "tower", 250),      // no fortify either side
        structure(4, 1, 1, "barricade", 0),
    };
    const MatchState state = restore(dict);
    ASSERT_EQ(state.units.size(), 6u);
    // The super has 355 * 660 / 710 = 330 exactly, and the unknown archetype 80 * 114 / 164 =
    // 55.6, which becomes 56.
    const std::vector<std::int64_t> unit_hp = {55, 147, 330, 1, 0, 56};
    for (std::size_t i = 0; i < unit_hp.size(); ++i) {
        EXPECT_EQ(state.units[i].hp, unit_hp[i]) << "unit " << i;
    }
    ASSERT_EQ(state.barricades.size(), 4u);
    // The tower at half of 850 gives 312.5 and is rounded up to 313.
    const std::vector<std::int64_t> structure_hp = {313, 625, 250, 0};
    for (std::size_t i = 0; i < structure_hp.size(); ++i) {
        EXPECT_EQ(state.barricades[i].hp, structure_hp[i]) << "structure " << i;
    }

    // From schema 7 on nothing is rescaled, only held to today's maxima.
    dict["schema"] = 7;
    // Above the recruit's maximum of 110, so one unit shows the clamp while the others, already
    // below theirs, have to come through unchanged.
    dict["units"][0]["hp"] = 999;
    const MatchState later = restore(dict);
    const std::vector<std::int64_t> later_unit_hp = {110, 134, 355, 1, 0, 80};
    for (std::size_t i = 0; i < later_unit_hp.size(); ++i) {
        EXPECT_EQ(later.units[i].hp, later_unit_hp[i]) << "unit " << i;
    }
    // The same tower that was rescaled to 313 now keeps its 425, since that is under 625; only the
    // structure at 850 is cut.
    const std::vector<std::int64_t> later_structure_hp = {425, 625, 250, 0};
    for (std::size_t i = 0; i < later_structure_hp.size(); ++i) {
        EXPECT_EQ(later.barricades[i].hp, later_structure_hp[i]) << "structure " << i;
    }
}

TEST(MatchStateMigrationsTest, MissingBuildingsAndTraderAreBackfilled) {
    const MapConfig& map = duel_map();
    Json dict = old_state(std::nullopt);
    // Garages stored on each other's packages, player 1's fallen: the base
    // slots are inferred first, and the buildings follow them, intact.
    dict["bases"] = {garage(0, map.base_packages[1].main_core_position),
                     garage(1, map.base_packages[0].main_core_position, true)};
    dict["players"][1]["alive"] = false;
    const MatchState state = restore(dict);
    // Reads as player 0 on package 1 and player 1 on package 0, found from the garage positions
    // alone.
    EXPECT_EQ(state.config.base_slot_assignments, (std::vector<std::int32_t>{1, 0}));
    ASSERT_EQ(state.spruckeries.size(), 2u);
    for (std::int64_t pid = 0; pid < 2; ++pid) {
        const SpruckeryState& building = state.spruckeries[static_cast<std::size_t>(pid)];
        // With two players and swapped packages, 1 - pid is the package a player really sits on.
        // Taking pid itself would put the shop beside the opponent's garage.
        const Tile shop = map.base_packages[static_cast<std::size_t>(1 - pid)].shop_position;
        EXPECT_EQ(building.player_id, pid);
        EXPECT_EQ(building.x, std::int64_t{shop.x} * 1000);
        EXPECT_EQ(building.y, std::int64_t{shop.y} * 1000);
        EXPECT_EQ(building.hp, 2200);
        EXPECT_FALSE(building.destroyed);
        EXPECT_EQ(building.last_hit_by_pid, -1);
    }
    ASSERT_EQ(state.traders.size(), 1u);
    // Half the map in thousandths of a tile is the size times 500, so the 96 by 68 arena below
    // expects 48000 and 34000.
    EXPECT_EQ(state.traders[0].to_dict(), (Json{{"id", 1},
                                                {"x", std::int64_t{map.map_size_tiles.x} * 500},
                                                {"y", std::int64_t{map.map_size_tiles.y} * 500},
                                                {"next_reposition_tick", 750},
                                                {"reposition_count", 0}}));

    // The 96 by 68 arena puts its trader at its middle.
    Json arena = old_state(8);
    arena["config"]["map_id"] = "kvx_arena_12";
    // These positions are not taken from the map, so a restore that rebuilt the buildings instead
    // of keeping them would change x.
    arena["spruckeries"] = {Json{{"player_id", 0}, {"x", 1000}, {"y", 1000}},
                            Json{{"player_id", 1}, {"x", 2000}, {"y", 1000}}};
    const MatchState on_arena = restore(arena);
    ASSERT_EQ(on_arena.traders.size(), 1u);
    EXPECT_EQ(on_arena.traders[0].x, 48000);
    EXPECT_EQ(on_arena.traders[0].y, 34000);
    EXPECT_EQ(on_arena.traders[0].next_reposition_tick, 750);
    // Stored buildings are taken as they are.
    EXPECT_EQ(on_arena.spruckeries[1].x, 2000);

    // A stored trader list, even an empty one, is kept.
    arena["traders"] = Json::array();
    EXPECT_TRUE(restore(arena).traders.empty());
}

TEST(MatchStateMigrationsTest, PoisonBelongsToAPlayerOrIsCleared) {
    struct Case {
        const char* name;
        // Laid over the unit's defaults, which are 0 poison ticks and nobody as last hitter, so a
        // case lists just what differs.
        Json fields;
        // A cleared poison resets the four together to 0, -1, -1 and 0; stale source or damage
        // values must not outlive the ticks.
        std::int64_t ticks, source_pid, source_unit, damage;
    };
    // Player 1 holds poison tier 3: 3 damage a pulse.
    const std::vector<Case> cases = {
        {"no ticks left", {{"poison_ticks", 0}, {"poison_source_pid", 1}, {"poison_damage_per_tick", 2}}, 0, -1, -1, 0},
        {"a super", {{"is_super", true}, {"poison_ticks", 5}, {"poison_source_pid", 1}}, 0, -1, -1, 0},
        {"source from the last hitter",
         {{"poison_ticks", 3}, {"last_hit_by_pid", 1}, {"last_hit_by_unit_id", 9}},
         3, 1, 9, 3},
        {"source that is no player", {{"poison_ticks", 3}, {"poison_source_pid", 7}}, 0, -1, -1, 0},
        {"no source at all", {{"poison_ticks", 3}}, 0, -1, -1, 0},
        {"a stored pulse is kept",
         {{"poison_ticks", 4}, {"poison_source_pid", 1}, {"poison_source_unit_id", 2}, {"poison_damage_per_tick", 4}},
         4, 1, 2, 4},
    };
    // One old schema and the current one, because attribution and clearing run at every restore
    // and not as part of a conversion.
    for (const std::int64_t schema : {2, 8}) {
        for (const Case& c : cases) {
            Json dict = old_state(schema);
            dict["players"][1]["upgrades"] = {{"poison", 3}};
            Json victim = unit(1, 0, 40);
            for (auto it = c.fields.begin(); it != c.fields.end(); ++it) {
                victim[it.key()] = it.value();
            }
            dict["units"] = Json::array({victim});
            const MatchState state = restore(dict);
            ASSERT_EQ(state.units.size(), 1u) << c.name;
            const UnitState& u = state.units[0];
            EXPECT_EQ(u.poison_ticks, c.ticks) << c.name << " at " << schema;
            EXPECT_EQ(u.poison_source_pid, c.source_pid) << c.name << " at " << schema;
            EXPECT_EQ(u.poison_source_unit_id, c.source_unit) << c.name << " at " << schema;
            EXPECT_EQ(u.poison_damage_per_tick, c.damage) << c.name << " at " << schema;
        }
    }
}

TEST(MatchStateMigrationsTest, HostileOldStatesRestoreWithinTheRulesOrNotAtAll) {
    // Tiers far past every table, negative ones, an absurd claim count and a
    // log of junk: the restore stays in bounds and its result is stable.
    Json dict = old_state(1);
    // Counting up to 2^52 tier by tier would not finish in reasonable time, so the conversion has
    // to bound a tier before it walks prices or levels.
    const std::int64_t huge = std::int64_t{1} << 52;
    dict["players"][0]["upgrades"] = {{"armor", huge},  {"food_cap", -huge}, {"shield", huge}, {"shield_ranged", huge},
                                      {"weapon", huge}, {"bow", huge},       {"arrows", -3},   {"wings", huge},
                                      {"mystery", huge}};
    dict["players"][0]["hero_upgrade_claims"] = -huge;
    dict["players"][0]["gold"] = MatchState::MAX_STORED_INTEGER;
    dict["players"][0]["lumber"] = MatchState::MAX_STORED_INTEGER;
    Json events = Json::array();
    const std::string overlong = "t1 upgrade pid=0 id=shield tier=99999999999999999999999";
    for (int i = 0; i < 20000; ++i) {
        // Even rounds log wings tiers 1 to 10000, and odd rounds a tier with more digits than a
        // 64-bit integer can hold.
        events.push_back(i % 2 == 0 ? paid(0, "wings", i / 2 + 1) : overlong);
    }
    // Entries that are not strings at all have to be passed over without failing the restore.
    events.push_back(5);
    events.push_back(Json::array());
    dict["events"] = events;
    Json giant = unit(1, 0, MatchState::MAX_STORED_INTEGER);
    giant["archetype_id"] = "";
    dict["units"] = Json::array({giant});
    dict["barricades"] = Json::array({structure(1, 0, 0, "tower", MatchState::MAX_STORED_INTEGER)});

    // Resources at the top of the range leave a running match no room to
    // grow: only the finished match restores.
    std::string error;
    EXPECT_FALSE(MatchState::from_dict(dict, &error).has_value());
    EXPECT_EQ(error, "no_counter_headroom");
    // A finished match has no more ticks to add to its counters, so the headroom check no longer
    // stands in the way.
    dict["over"] = true;
    const MatchState state = restore(dict);
    ASSERT_EQ(state.players.size(), 2u);
    for (const std::string_view id : UpgradeCatalog::IDS) {
        EXPECT_LE(state.players[0].upgrade_tier(id), UpgradeCatalog::max_tier(id)) << id;
        EXPECT_GE(state.players[0].upgrade_tier(id), 0) << id;
    }
    EXPECT_FALSE(state.players[0].upgrades.contains("shield_ranged"));
    EXPECT_FALSE(state.players[0].upgrades.contains("bow"));
    // An id the catalogue does not know has no maximum and is carried through with its stored
    // tier.
    EXPECT_EQ(state.players[0].upgrade_tier("mystery"), huge);
    // The purse was stored at this ceiling, so a refund on top of it has to be capped.
    EXPECT_LE(state.players[0].gold, MatchState::MAX_STORED_INTEGER);
    EXPECT_LE(state.units[0].hp, 1000);
    EXPECT_LE(state.barricades[0].hp, 1000);
    // What it writes restores to itself.
    EXPECT_EQ(restore(JsonText::parse(JsonText::plain(state.to_dict())).value_or(Json())).to_dict(), state.to_dict());
}

TEST(MatchStateMigrationsTest, RestoredStatesAreFixedPointsOfTheRestore) {
    // The every-schema steps find nothing to change in what a restore wrote.
    for (const std::optional<std::int64_t> schema : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{6},
                                                     std::optional<std::int64_t>{7}}) {
        Json dict = old_state(schema);
        dict["players"][0]["upgrades"] = {{"shield", 4}, {"weapon", 3}, {"food_cap", 9}, {"armor", 11}};
        dict["events"] = bought(0, "shield", 4) + bought(0, "food_cap", 9);
        Json poisoned = unit(1, 1, 45);
        poisoned["poison_ticks"] = 4;
        poisoned["last_hit_by_pid"] = 0;
        dict["units"] = {poisoned, unit(2, 0, 48)};
        dict["barricades"] = Json::array({structure(1, 0, 0, "barricade", 200)});
        // The first result is written as schema 8, so the second restore runs without the old
        // conversions. What remains, such as clamping, backfill and poison attribution, must
        // change nothing; a refund or rescale applied twice would show up in gold, lumber or hp.
        const Json once = restore(dict).to_dict();
        EXPECT_EQ(restore(once).to_dict(), once);
    }
}

TEST(MatchStateMigrationsTest, RestoredOldStateTicksOnDeterministically) {
    Json dict = old_state(std::nullopt);
    dict["players"][0]["upgrades"] = {{"shield", 3}, {"bow", 4}, {"food_cap", 6}};
    dict["players"][1]["upgrades"] = {{"armor", 14}, {"wall_fortify", 7}, {"weapon_ranged", 2}};
    dict["events"] = bought(0, "shield", 3) + bought(0, "bow", 4) + bought(1, "armor", 14);
    Json soldier = unit(1, 0, 50);
    soldier["archetype_id"] = "arbalest";
    Json poisoned = unit(2, 1, 70);
    poisoned["poison_ticks"] = 6;
    poisoned["last_hit_by_pid"] = 0;
    dict["units"] = {soldier, poisoned, unit(3, 1, 40)};
    dict["barricades"] = {structure(1, 0, 0, "barricade", 240), structure(2, 1, 0, "tower", 600)};

    const MatchState restored = restore(dict);
    // The restored state pins every migration, backfill and inference above on
    // one input; it changes only with a deliberate change of those rules.
    EXPECT_EQ(restored.state_hash(), "e27880ee8db7819023ca403bd95c48853be7e7a544d12dde4bcb7d7f0e78139d");

    // Plays 300 ticks from the same restored state and takes a hash every 50, six in all. With
    // save_midway the match is replaced at tick 120, so two hashes lie before the exchange and
    // four after it.
    const auto run = [&](bool save_midway) {
        std::shared_ptr<SimMatch> match = SimMatch::from_state(restored);
        EXPECT_NE(match, nullptr);
        std::vector<std::string> hashes;
        // A null match ends the loop here, since the lambda returns a value and cannot use ASSERT.
        for (int i = 1; match != nullptr && i <= 300; ++i) {
            match->tick();
            if (save_midway && i == 120) {
                // Saved and restored mid-match: a schema-8 restore changes nothing.
                std::optional<MatchState> again = MatchState::from_dict(match->state.to_dict());
                EXPECT_TRUE(again.has_value());
                // Returns only the hashes gathered so far, two at this point, so the comparison
                // with the full run fails as well.
                if (!again) return hashes;
                match = SimMatch::from_state(std::move(*again));
            }
            if (i % 50 == 0) {
                hashes.push_back(match->state.state_hash());
            }
        }
        return hashes;
    };
    const std::vector<std::string> first = run(false);
    // Without this count, runs that all failed to start would compare equal as empty lists.
    EXPECT_EQ(first.size(), 6u);
    EXPECT_EQ(run(false), first);
    EXPECT_EQ(run(true), first);
}

}  // namespace
}  // namespace qv
