/*
 * Checks how the simulation's state records become JSON dictionaries and are read back. A sample
 * builder fills a record, to_dict turns it into a dictionary, and that dictionary is often sent
 * through JSON text before it is restored, so what is tested is the stored form and not only the
 * in-memory one. Two restores are compared throughout: from_dict puts a default in place of what
 * it cannot read, while try_from_dict gives no record when a required key is missing or of the
 * wrong kind. The two templates at the centre hold the rules shared by the record types, and the
 * other tests pin exact texts, derived values and edge cases. The tests share no mutable state, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "sim/barricade_state.hpp"
#include "sim/base_state.hpp"
#include "sim/player_state.hpp"
#include "sim/spruckery_state.hpp"
#include "sim/trader_state.hpp"
#include "sim/unit_state.hpp"

namespace qv {
namespace {

// Writes the value as text and parses it again. A failed parse is recorded as a test failure but
// does not stop the caller, which then goes on with a null value.
Json through_text(const Json& value) {
    const std::optional<Json> parsed = JsonText::parse(JsonText::plain(value));
    EXPECT_TRUE(parsed.has_value());
    return parsed.value_or(Json());
}

// Every integer at every depth turned into a real, as a peer that stores
// numbers as doubles would send it back.
Json with_reals(const Json& value) {
    // Containers are rebuilt entry by entry so that the conversion reaches nested numbers too,
    // such as the tiers inside a player's upgrades.
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = with_reals(it.value());
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value) out.push_back(with_reals(item));
        return out;
    }
    // A double holds integers exactly only up to 2^53, so records sent through here need values
    // below that. Booleans, texts and nulls are not integers to this test and pass through
    // unchanged.
    if (value.is_number_integer()) return Json(static_cast<double>(value.get<std::int64_t>()));
    return value;
}

// Takes the dictionary by value, so the caller's copy keeps the key and one dictionary can serve
// for many removals.
Json without(Json dict, const std::string& key) {
    dict.erase(key);
    return dict;
}

// Every scalar field differs from its default, so a field lost on the way out or back shows up as
// an inequality instead of being hidden by the default.
PlayerState sample_player() {
    PlayerState p;
    p.id = 3;
    p.alive = false;
    p.gold = 1234;
    p.lumber = 567;
    p.income_gold = 9;
    p.income_lumber = 11;
    p.upgrades.set("weapon", 4);
    p.upgrades.set("shield_ranged", 7);  // retired id of old records
    p.upgrades.set("crit", 0);           // a stored zero stays a key
    p.upgrades.set("mystery_track", 2);  // unknown ids are kept as stored
    p.kills = 42;
    p.units_spawned = 77;
    p.super_alive = true;
    p.super_ready_tick = 3000;
    p.hero_alive = true;
    p.hero_unit_id = 15;
    p.hero_id = "trailblazer";
    p.hero_xp = 35;
    p.hero_upgrade_claims = 4;
    // Claims of 4 would give a derived cursor of 4. Storing 5 makes the round trip fail if the
    // stored cursor is dropped and worked out again.
    p.hero_upgrade_rotation_cursor = 5;
    p.army_control_mode = "semi_auto";
    return p;
}

// An ordinary army unit with the conditional keys all set. The hero and super fields keep their
// defaults here, because a hero id on a non-hero would not survive a restore.
UnitState sample_unit() {
    UnitState u;
    u.id = 9;
    u.owner_id = 2;
    u.x = -1500;
    u.y = 64000;
    u.hp = 37;
    u.attack_cooldown = 4;
    u.attack_anim_seq = 12;
    u.shield_block_seq = 1;
    u.crit_proc_seq = 2;
    u.stun_proc_seq = 3;
    u.poison_proc_seq = 4;
    u.evasion_proc_seq = 5;
    u.pulverize_proc_seq = 6;
    u.reflect_proc_seq = 7;
    u.target_unit_id = 21;
    u.last_hit_by_pid = 1;
    u.last_hit_by_unit_id = 30;
    u.archetype_id = "archer";
    u.combat_branch = "ranged";
    // Zero is a real sequence number. The unset value is -1, so this key must be written, and a
    // truth test on the number would lose it.
    u.roster_sequence = 0;
    u.spawn_tick = 480;
    u.attack_wave_released = false;
    u.poison_ticks = 20;
    u.poison_source_pid = 1;
    u.poison_source_unit_id = 30;
    u.poison_damage_per_tick = 3;
    u.stun_ticks = 2;
    u.has_move_order = true;
    u.order_x = 5000;
    u.order_y = 6000;
    u.order_kind = "attack";
    u.order_target_kind = "tower";
    u.order_target_id = 8;
    u.order_target_player_id = 1;
    u.manual_control_until_tick = 900;
    u.attack_group_id = 4;
    u.auto_objective_player_id = 1;
    u.auto_objective_gate = 2;
    u.nav_detour_plot = 1;
    u.nav_detour_spoke = 6;
    // The restore reduces a direction to 1 or -1, and 1 is the default, so -1 is the one value
    // that survives a round trip and also proves that the key was read.
    u.nav_detour_direction = -1;
    // Plot 0 counts as set, like the roster sequence above. The gate pair is written only when
    // both halves are set.
    u.nav_gate_plot = 0;
    u.nav_gate = 3;
    return u;
}

UnitState sample_hero() {
    UnitState u;
    u.id = 15;
    u.owner_id = 3;
    // Must be set for the id below to survive, since a restore empties the hero id of a unit that
    // is not a hero.
    u.is_hero = true;
    u.hero_id = "legacy_hero";
    u.hero_retreating = true;
    u.archetype_id = "hero";
    u.combat_branch = "hero";
    u.hp = 260;
    return u;
}

// The tower form of the barricade record. Its kind has to be stored, because a record without one
// is restored as a barricade.
BarricadeState sample_tower() {
    BarricadeState b;
    b.id = 17;
    b.player_id = 2;
    b.slot = 3;
    b.structure_kind = "tower";
    b.x = 12000;
    b.y = 8000;
    b.hp = 180;
    b.attack_cooldown = 15;
    b.tower_arrow_target_unit_id = 9;
    b.tower_arrow_ticks_total = 5;
    b.tower_arrow_ticks_remaining = 2;
    b.tower_arrow_damage = 16;
    // Player 0 is a valid last hitter and differs from the unset value -1, so it must come back as
    // 0.
    b.last_hit_by_pid = 0;
    return b;
}

BaseState sample_base() {
    BaseState b;
    b.player_id = 1;
    b.x = 32000;
    b.y = 4000;
    // A stored zero must stay zero. A restore that took it for a missing value would bring the
    // destroyed garage back with 4200 hp.
    b.hp = 0;
    b.destroyed = true;
    b.spawn_cooldown = 12;
    b.last_hit_by_pid = 3;
    return b;
}

SpruckeryState sample_spruckery() {
    SpruckeryState s;
    s.player_id = 1;
    s.x = 35000;
    s.y = 4000;
    // Zero again stands against a large default, here 2200.
    s.hp = 0;
    s.destroyed = true;
    s.last_hit_by_pid = 3;
    return s;
}

// The id equals the default of 1, so the other fields carry the proof that the values were read.
TraderState sample_trader() {
    TraderState t;
    t.id = 1;
    t.x = 30000;
    t.y = 31000;
    t.next_reposition_tick = 1350;
    t.reposition_count = 2;
    return t;
}

// Round trip through JSON text, with integers and with reals, lenient and strict.
template <typename Record>
void expect_round_trip(const Record& record) {
    // The original dictionary is the yardstick for both passes. The numbers in the second pass
    // arrive as reals but must come back as the same integer fields.
    const Json dict = record.to_dict();
    for (const Json& stored : {through_text(dict), through_text(with_reals(dict))}) {
        const Record back = Record::from_dict(stored);
        EXPECT_EQ(back, record);
        // Comparing dictionaries as well as records catches a field that the record's own equality
        // might pass over.
        EXPECT_EQ(back.to_dict(), dict);
        const std::optional<Record> strict = Record::try_from_dict(stored);
        // The assertion leaves this helper before the empty optional could be dereferenced. It
        // leaves only the helper, so the calling test goes on with its next record.
        ASSERT_TRUE(strict.has_value());
        EXPECT_EQ(*strict, record);
    }
}

// Each type is tried once with its defaults and at least once filled in. For units the default
// record also covers the case in which the conditional keys are absent.
TEST(StateRecords, EveryRecordSurvivesJsonTextWithIntegersAndReals) {
    expect_round_trip(PlayerState{});
    expect_round_trip(sample_player());
    expect_round_trip(UnitState{});
    expect_round_trip(sample_unit());
    expect_round_trip(sample_hero());
    expect_round_trip(BarricadeState{});
    expect_round_trip(sample_tower());
    expect_round_trip(BaseState{});
    expect_round_trip(sample_base());
    expect_round_trip(SpruckeryState{});
    expect_round_trip(sample_spruckery());
    expect_round_trip(TraderState{});
    expect_round_trip(sample_trader());
}

// The dictionaries of new records are part of the stored and hashed state:
// a change here changes every state hash and must be deliberate.
TEST(StateRecords, NewRecordsWriteTheStoredDefaults) {
    // The comparison is on exact text, so key order and number format count as well as values.
    // Keys stand in alphabetical order.
    EXPECT_EQ(JsonText::plain(PlayerState{}.to_dict()),
              R"({"alive":true,"army_control_mode":"full_auto","gold":0,"hero_alive":false,"hero_id":"aegis_marshal",)"
              R"("hero_unit_id":-1,"hero_upgrade_claims":0,"hero_upgrade_rotation_cursor":0,"hero_xp":0,"id":0,)"
              R"("income_gold":5,"income_lumber":5,"kills":0,"lumber":0,"super_alive":false,"super_ready_tick":1200,)"
              R"("units_spawned":0,"upgrades":{}})");
    // The roster sequence and the two gate keys do not appear here, since a new unit has them
    // unset.
    EXPECT_EQ(JsonText::plain(UnitState{}.to_dict()),
              R"({"archetype_id":"peon","attack_anim_seq":0,"attack_cooldown":0,"attack_group_id":-1,)"
              R"("attack_wave_released":true,"auto_objective_gate":-1,"auto_objective_player_id":-1,)"
              R"("combat_branch":"melee","crit_proc_seq":0,"evasion_proc_seq":0,"has_move_order":false,)"
              R"("hero_id":"","hero_retreating":false,"hp":50,"id":0,"is_hero":false,"is_super":false,)"
              R"("last_hit_by_pid":-1,"last_hit_by_unit_id":-1,"manual_control_until_tick":0,)"
              R"("nav_detour_direction":1,"nav_detour_plot":-1,"nav_detour_spoke":-1,"order_kind":"move",)"
              R"("order_target_id":-1,"order_target_kind":"","order_target_player_id":-1,"order_x":0,"order_y":0,)"
              R"("owner_id":0,"poison_damage_per_tick":0,"poison_proc_seq":0,"poison_source_pid":-1,)"
              R"("poison_source_unit_id":-1,"poison_ticks":0,"pulverize_proc_seq":0,"reflect_proc_seq":0,)"
              R"("shield_block_seq":0,"spawn_tick":0,"stun_proc_seq":0,"stun_ticks":0,"super_expire_tick":0,)"
              R"("target_unit_id":-1,"x":0,"y":0})");
    EXPECT_EQ(JsonText::plain(BarricadeState{}.to_dict()),
              R"({"attack_cooldown":0,"hp":250,"id":0,"last_hit_by_pid":-1,"player_id":0,"slot":0,)"
              R"("structure_kind":"barricade","tower_arrow_damage":0,"tower_arrow_target_unit_id":-1,)"
              R"("tower_arrow_ticks_remaining":0,"tower_arrow_ticks_total":0,"x":0,"y":0})");
    // The kind is written for a garage although the strict restore does not ask for it.
    EXPECT_EQ(JsonText::plain(BaseState{}.to_dict()),
              R"({"destroyed":false,"hp":4200,"last_hit_by_pid":-1,"player_id":0,"spawn_cooldown":83,)"
              R"("structure_kind":"garage","x":0,"y":0})");
    EXPECT_EQ(JsonText::plain(SpruckeryState{}.to_dict()),
              R"({"destroyed":false,"hp":2200,"last_hit_by_pid":-1,"player_id":0,"structure_kind":"spruckery",)"
              R"("x":0,"y":0})");
    EXPECT_EQ(JsonText::plain(TraderState{}.to_dict()),
              R"({"id":1,"next_reposition_tick":450,"reposition_count":0,"x":0,"y":0})");
}

// The three conditional keys account for the difference in size: 45 keys are always written, and
// the roster sequence, gate plot and gate bring the full unit to 48.
TEST(StateRecords, UnitWritesItsConditionalKeysOnlyWhenSet) {
    EXPECT_EQ(UnitState{}.to_dict().size(), 45U);
    const Json full = sample_unit().to_dict();
    EXPECT_EQ(full.size(), 48U);
    EXPECT_EQ(full.at("roster_sequence"), 0);
    EXPECT_EQ(full.at("nav_gate_plot"), 0);
    EXPECT_EQ(full.at("nav_gate"), 3);

    // A gate plot without a gate is half a pair. Neither key is written, so the plot of 3 is
    // dropped and both halves come back as -1. With the roster sequence unset too, the size falls
    // from 48 to 45.
    UnitState half_gate = sample_unit();
    half_gate.roster_sequence = -1;
    half_gate.nav_gate_plot = 3;
    half_gate.nav_gate = -1;
    const Json dict = half_gate.to_dict();
    EXPECT_EQ(dict.size(), 45U);
    EXPECT_FALSE(dict.contains("roster_sequence"));
    EXPECT_FALSE(dict.contains("nav_gate_plot"));
    EXPECT_FALSE(dict.contains("nav_gate"));
    const UnitState back = UnitState::from_dict(through_text(dict));
    EXPECT_EQ(back.roster_sequence, -1);
    EXPECT_EQ(back.nav_gate_plot, -1);
    EXPECT_EQ(back.nav_gate, -1);
}

// The kind flags choose the defaults, and stored archetype and branch texts override them. The
// hero id follows the kind more strictly: it is kept only for a hero, and there an unknown id
// becomes the default hero.
TEST(StateRecords, UnitKindDecidesHeroIdArchetypeAndBranchDefaults) {
    struct Case {
        const char* name;
        // Keys laid over a dictionary from which the five deciding keys were removed, so a key not
        // named here is truly absent in that case.
        Json extra;
        std::string hero_id;
        std::string archetype;
        std::string branch;
    };
    const std::vector<Case> cases = {
        {"army", Json::object(), "", "peon", "melee"},
        {"hero without id", {{"is_hero", true}}, "aegis_marshal", "hero", "hero"},
        {"hero with unknown id", {{"is_hero", true}, {"hero_id", "nobody"}}, "aegis_marshal", "hero", "hero"},
        {"legacy hero", {{"is_hero", true}, {"hero_id", "legacy_hero"}}, "legacy_hero", "hero", "hero"},
        {"hero id of a non-hero", {{"is_hero", false}, {"hero_id", "trailblazer"}}, "", "peon", "melee"},
        {"super", {{"is_super", true}, {"hero_id", "trailblazer"}}, "", "super", "super"},
        {"stored texts win", {{"is_super", true}, {"archetype_id", "x"}, {"combat_branch", "y"}}, "", "x", "y"},
    };
    const Json base = UnitState{}.to_dict();
    for (const Case& c : cases) {
        // Without these removals the base dictionary's own "peon" and "melee" would count as
        // stored texts and win. In the super case they are absent, so both become "super", and the
        // stored "trailblazer" is dropped because the unit is no hero.
        Json dict = without(without(without(base, "hero_id"), "archetype_id"), "combat_branch");
        dict.erase("is_hero");
        dict.erase("is_super");
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it) dict[it.key()] = it.value();
        const UnitState u = UnitState::from_dict(through_text(dict));
        EXPECT_EQ(u.hero_id, c.hero_id) << c.name;
        EXPECT_EQ(u.archetype_id, c.archetype) << c.name;
        EXPECT_EQ(u.combat_branch, c.branch) << c.name;
    }
}

TEST(StateRecords, NormalisesDetourDirectionHeroIdsAndControlModes) {
    // Reals are cut towards zero before the sign is taken: -0.5 becomes 0 and so gives 1, while
    // -1.9 becomes -1 and stays negative. Zero counts as positive, and a text reads as the default
    // 1.
    for (const auto& [stored, expected] : std::vector<std::pair<Json, std::int64_t>>{
             {Json(0), 1}, {Json(-5), -1}, {Json(7), 1}, {Json(-0.5), 1}, {Json(-1.9), -1}, {Json("x"), 1}}) {
        Json dict = UnitState{}.to_dict();
        dict["nav_detour_direction"] = stored;
        EXPECT_EQ(UnitState::from_dict(dict).nav_detour_direction, expected) << stored.dump();
    }
    // Modes match by exact spelling and case, so "MANUAL" is as unknown as "turbo". Whatever is
    // not one of the three known modes, including a number, becomes "full_auto".
    for (const auto& [stored, expected] : std::vector<std::pair<Json, std::string>>{
             {Json("semi_auto"), "semi_auto"}, {Json("manual"), "manual"}, {Json("turbo"), "full_auto"},
             {Json("MANUAL"), "full_auto"}, {Json(""), "full_auto"}, {Json(2), "full_auto"}}) {
        Json dict = PlayerState{}.to_dict();
        dict["army_control_mode"] = stored;
        EXPECT_EQ(PlayerState::from_dict(dict).army_control_mode, expected) << stored.dump();
    }
    // "legacy_hero" is accepted as a stored id and must not be replaced, unlike an unknown, empty
    // or non-text one.
    for (const auto& [stored, expected] : std::vector<std::pair<Json, std::string>>{
             {Json("trailblazer"), "trailblazer"}, {Json("legacy_hero"), "legacy_hero"},
             {Json("ghost"), "aegis_marshal"}, {Json(""), "aegis_marshal"}, {Json(5), "aegis_marshal"}}) {
        Json dict = PlayerState{}.to_dict();
        dict["hero_id"] = stored;
        EXPECT_EQ(PlayerState::from_dict(dict).hero_id, expected) << stored.dump();
    }
    // An absent key ends at the same default as an unknown id.
    EXPECT_EQ(PlayerState::from_dict(without(PlayerState{}.to_dict(), "hero_id")).hero_id, "aegis_marshal");

    EXPECT_TRUE(PlayerState::valid_control_mode("full_auto"));
    EXPECT_FALSE(PlayerState::valid_control_mode("auto"));
    EXPECT_EQ(PlayerState::normalized_control_mode("manual"), "manual");
    EXPECT_EQ(PlayerState::normalized_control_mode("semi"), "full_auto");
}

TEST(StateRecords, PlayerCursorIsDerivedFromClaimsWhenAbsent) {
    // The cursor is the remainder of the claims by 7, kept in 0 to 6 even for negative claims: 9
    // gives 2, and -9 gives 5 because -9 + 14 = 5. C++'s own remainder would give -2 there.
    // INT64_MIN gives 6, and is included because negating it would overflow.
    for (const auto& [claims, cursor] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {0, 0}, {9, 2}, {7, 0}, {13, 6}, {-9, 5}, {INT64_MIN, 6}}) {
        Json dict = without(PlayerState{}.to_dict(), "hero_upgrade_rotation_cursor");
        dict["hero_upgrade_claims"] = claims;
        const PlayerState p = PlayerState::from_dict(through_text(dict));
        EXPECT_EQ(p.hero_upgrade_rotation_cursor, cursor) << claims;
    }
    // A stored cursor wins over the derived one: claims of 9 would give 2, but the 4 is kept.
    Json stored = PlayerState{}.to_dict();
    stored["hero_upgrade_claims"] = 9;
    stored["hero_upgrade_rotation_cursor"] = 4;
    EXPECT_EQ(PlayerState::from_dict(stored).hero_upgrade_rotation_cursor, 4);
}

TEST(StateRecords, HeroUpgradePointsNeverGoNegative) {
    PlayerState p;
    p.hero_xp = 20;
    // Experience of 20 has earned 2 points, and claims are taken from that. Claims of 3 would
    // leave -1, which is held at 0, as is the extreme claim count.
    for (const auto& [claims, points] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {0, 2}, {1, 1}, {2, 0}, {3, 0}, {INT64_MAX, 0}}) {
        p.hero_upgrade_claims = claims;
        EXPECT_EQ(p.hero_upgrade_points_available(), points) << claims;
    }
    // The true difference is larger than a 64-bit integer holds, so the result has to stop at the
    // maximum and not wrap to a negative number, which the floor at 0 would then hide.
    p.hero_xp = INT64_MAX;
    p.hero_upgrade_claims = INT64_MIN;  // would overflow a plain subtraction
    EXPECT_EQ(p.hero_upgrade_points_available(), INT64_MAX);
}

TEST(StateRecords, MissingOptionalKeysRestoreTheirDefaults) {
    // Exactly the nine keys that the strict restore requires of a player. Leaving out one more
    // would refuse the record.
    const Json player = {{"id", 2},     {"alive", true},         {"gold", 10},          {"lumber", 20},
                         {"upgrades", {{"helm", 30}}}, {"kills", 1}, {"units_spawned", 4}, {"super_alive", false},
                         {"super_ready_tick", 1500}};
    const std::optional<PlayerState> p = PlayerState::try_from_dict(through_text(player));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->income_gold, 5);
    EXPECT_EQ(p->income_lumber, 5);
    EXPECT_EQ(p->hero_id, "aegis_marshal");
    EXPECT_EQ(p->hero_unit_id, -1);
    EXPECT_EQ(p->army_control_mode, "full_auto");
    EXPECT_EQ(p->upgrade_tier("helm"), 30);  // above the catalog maximum, unchanged
    EXPECT_EQ(p->upgrade_tier_at(UpgradeCatalog::HELM), 30);
    EXPECT_EQ(p->upgrade_tier("weapon"), 0);

    const Json unit = {{"id", 5},           {"owner_id", 1},       {"x", 100},        {"y", 200},
                       {"hp", 40},          {"attack_cooldown", 0}, {"target_unit_id", -1},
                       {"last_hit_by_pid", -1}, {"poison_ticks", 0}, {"stun_ticks", 0}};
    const std::optional<UnitState> u = UnitState::try_from_dict(unit);
    ASSERT_TRUE(u.has_value());
    // Comparing the whole record also covers the fields not named here. The cooldown, target, last
    // hitter and tick counts in the dictionary equal their defaults, so they need no line.
    UnitState expected;
    expected.id = 5;
    expected.owner_id = 1;
    expected.x = 100;
    expected.y = 200;
    expected.hp = 40;
    EXPECT_EQ(*u, expected);

    // The fixed garage maximum, whatever hp the ruleset gave garages.
    const Json garage = {{"player_id", 0}, {"x", 1}, {"y", 2}, {"destroyed", false}, {"spawn_cooldown", 5},
                         {"last_hit_by_pid", -1}};
    EXPECT_EQ(BaseState::try_from_dict(garage).value_or(BaseState{}).hp, 4200);

    const Json barricade = {{"id", 3}, {"player_id", 0}, {"slot", 1}, {"x", 1}, {"y", 2}, {"hp", 90},
                            {"last_hit_by_pid", -1}};
    const std::optional<BarricadeState> b = BarricadeState::try_from_dict(barricade);
    ASSERT_TRUE(b.has_value());
    // The dictionary names no kind, and such a record is read as a barricade, not as a tower.
    EXPECT_TRUE(b->is_barricade());
    EXPECT_EQ(b->tower_arrow_target_unit_id, -1);

    const std::optional<SpruckeryState> s = SpruckeryState::try_from_dict({{"player_id", 1}, {"x", 3}, {"y", 4}});
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->hp, 2200);
    EXPECT_EQ(s->last_hit_by_pid, -1);

    EXPECT_EQ(TraderState::try_from_dict(Json::object()).value_or(TraderState{}), TraderState{});
    // Reals are cut towards zero, not rounded, so 7.9 reads as 7.
    EXPECT_EQ(TraderState::from_dict({{"x", 7.9}}).x, 7);
}

// Each required key, removed or given a value of the wrong kind, refuses the
// strict restore; the lenient one reads the default instead.
template <typename Record>
void expect_required(const Record& sample, const std::vector<std::string>& required) {
    // The sample must write every key named in the list, so a conditional key would have to be set
    // in it.
    const Json dict = sample.to_dict();
    for (const std::string& key : required) {
        // Stops on a misspelt key. Removing a key that is not there changes nothing, and the
        // failure further down would then point at the wrong cause.
        ASSERT_TRUE(dict.contains(key)) << key;
        EXPECT_FALSE(Record::try_from_dict(without(dict, key)).has_value()) << key;
        Json wrong = dict;
        // A text is the wrong kind for numbers, booleans and the upgrades object alike. A field
        // that itself holds text could not be checked this way, so none may be put in the list.
        wrong[key] = "not a value";
        EXPECT_FALSE(Record::try_from_dict(wrong).has_value()) << key;
        const Record lenient = Record::from_dict(wrong);
        EXPECT_EQ(lenient.to_dict().at(key), Record{}.to_dict().at(key)) << key;
    }
    // The other direction: with any key outside the list removed alone, the strict restore must
    // still succeed. The list is therefore exact, and a key that becomes required or optional has
    // to be moved here too.
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        bool is_required = false;
        for (const std::string& key : required) is_required = is_required || key == it.key();
        if (!is_required) {
            EXPECT_TRUE(Record::try_from_dict(without(dict, it.key())).has_value()) << it.key();
        }
    }
}

TEST(StateRecords, RequiredKeysRefuseTheStrictRestore) {
    expect_required(sample_player(), {"id", "alive", "gold", "lumber", "upgrades", "kills", "units_spawned",
                                      "super_alive", "super_ready_tick"});
    expect_required(sample_unit(), {"id", "owner_id", "x", "y", "hp", "attack_cooldown", "target_unit_id",
                                    "last_hit_by_pid", "poison_ticks", "stun_ticks"});
    expect_required(sample_tower(), {"id", "player_id", "slot", "x", "y", "hp", "last_hit_by_pid"});
    expect_required(sample_base(), {"player_id", "x", "y", "destroyed", "spawn_cooldown", "last_hit_by_pid"});
    expect_required(sample_spruckery(), {"player_id", "x", "y"});
    // With an empty list only the second half of the check runs, which shows that each trader key
    // may be missing.
    expect_required(sample_trader(), {});
}

TEST(StateRecords, BadInputReadsDefaultsAndNeverCrashes) {
    // Five values that are not objects. The strict restore refuses them even for the trader, which
    // has no required keys: an empty object is accepted there, but a null is not.
    for (const Json& bad : {Json(), Json::array({1, 2}), Json("player"), Json(12), Json(true)}) {
        EXPECT_EQ(PlayerState::from_dict(bad), PlayerState{});
        EXPECT_EQ(UnitState::from_dict(bad), UnitState{});
        EXPECT_EQ(BarricadeState::from_dict(bad), BarricadeState{});
        EXPECT_EQ(BaseState::from_dict(bad), BaseState{});
        EXPECT_EQ(SpruckeryState::from_dict(bad), SpruckeryState{});
        EXPECT_EQ(TraderState::from_dict(bad), TraderState{});
        EXPECT_FALSE(PlayerState::try_from_dict(bad).has_value());
        EXPECT_FALSE(UnitState::try_from_dict(bad).has_value());
        EXPECT_FALSE(BarricadeState::try_from_dict(bad).has_value());
        EXPECT_FALSE(BaseState::try_from_dict(bad).has_value());
        EXPECT_FALSE(SpruckeryState::try_from_dict(bad).has_value());
        EXPECT_FALSE(TraderState::try_from_dict(bad).has_value());
    }

    // Numbers no 64-bit integer holds, numbers as texts, booleans as numbers.
    Json unit = sample_unit().to_dict();
    // Starts from a filled sample so that a default can be told from a value left alone: hp must
    // read 50, not the sample's 37. The number is neither converted nor held at the largest
    // integer, since casting a double out of range to an integer is undefined in C++.
    unit["hp"] = 1e300;
    unit["x"] = "100";
    unit["is_hero"] = 1;
    unit["order_kind"] = Json::array();
    unit["nav_gate"] = -1e308;
    const UnitState u = UnitState::from_dict(unit);
    EXPECT_EQ(u.hp, 50);
    EXPECT_EQ(u.x, 0);
    EXPECT_FALSE(u.is_hero);
    EXPECT_EQ(u.order_kind, "move");
    EXPECT_EQ(u.nav_gate, -1);
    // Damaged hp and x are both required keys, so the strict restore refuses what the lenient one
    // repaired.
    EXPECT_FALSE(UnitState::try_from_dict(unit).has_value());

    Json player = sample_player().to_dict();
    // An array that looks like an id and a tier is not taken as an entry. The lenient restore
    // gives an empty map, and the strict one refuses because upgrades is a required key.
    player["upgrades"] = Json::array({"weapon", 3});
    EXPECT_TRUE(PlayerState::from_dict(player).upgrades.empty());
    EXPECT_FALSE(PlayerState::try_from_dict(player).has_value());
}

TEST(StateRecords, UpgradeMapReadsEveryEntryAndBoundsForeignIds) {
    // Five ids that do not count towards the bound on foreign ones, the retired "bow" among them.
    // Their values cover a real, a tier above the maximum, a text and a zero.
    Json upgrades = {{"weapon", 3.0}, {"shield", 25}, {"bow", 4}, {"crit", "high"}, {"armor", 0}};
    for (int i = 0; i < 1000; ++i) upgrades["zz_junk_" + std::to_string(1000 + i)] = i;
    // Added last, yet it must be among the foreign ids that are kept, so the bound does not simply
    // favour the ids added first.
    upgrades["aa_junk"] = 1;
    const auto tiers = PlayerState::UpgradeTiers::from_dict(through_text(upgrades));
    EXPECT_EQ(tiers.tier("weapon"), 3);
    EXPECT_EQ(tiers.tier("shield"), 25);  // never clamped here
    EXPECT_EQ(tiers.tier("bow"), 4);      // retired ids kept
    EXPECT_TRUE(tiers.contains("crit"));  // a value of the wrong kind reads 0
    EXPECT_EQ(tiers.tier("crit"), 0);
    EXPECT_TRUE(tiers.contains("armor"));
    EXPECT_FALSE(tiers.contains("helm"));
    EXPECT_EQ(tiers.tier("aa_junk"), 1);
    // The 1001 junk ids are cut down to the bound, while the five others are kept in full.
    EXPECT_EQ(tiers.size(), 5U + PlayerState::UpgradeTiers::MAX_OTHER_IDS);
}

// The state hash writes the map's text directly: it must be the dictionary's text, byte for byte.
TEST(StateRecords, UpgradeMapTextIsTheTextOfItsDictionary) {
    // The first case stays empty on purpose, to cover the text of an empty map.
    std::vector<PlayerState::UpgradeTiers> cases(4);
    for (std::size_t i = 0; i < UpgradeCatalog::ROW_COUNT; ++i) {
        // Row 0 gets -40, row 5 gets -5 and row 6 gets 2, so signs and digit counts vary from row
        // to row.
        cases[1].set_at(static_cast<int>(i), static_cast<std::int64_t>(i) * 7 - 40);  // every row, negatives too
        // Filling every third row leaves gaps, which tests that separators depend on the entries
        // present and not on the row number. The value has 19 digits and a sign, close to the
        // longest text a tier can need.
        if (i % 3 == 0) cases[2].set_at(static_cast<int>(i), std::numeric_limits<std::int64_t>::min() + 1);
    }
    cases[2].set_at(UpgradeCatalog::WINGS, std::numeric_limits<std::int64_t>::max());
    cases[3] = cases[1];
    cases[3].set("aa_foreign", 4);  // ids outside the catalog, before and after the rows
    cases[3].set("zz_foreign", -2);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        std::string text = "[1,";  // appended after what the buffer holds
        cases[k].append_text(text);
        std::string expected = "[1,";
        // The slow path through a dictionary sets the expected text. If the two ever differ,
        // hashes built from the direct text no longer match the stored form.
        expected += JsonText::plain(cases[k].to_dict());
        EXPECT_EQ(text, expected) << "case " << k;
    }
}

TEST(StateRecords, UpgradeMapEditsAndCopiesOut) {
    PlayerState p;
    // Setting by id and setting by row reach the same map, so the two ways may be mixed freely.
    p.upgrades.set("poison", 2);
    p.upgrades.set_at(UpgradeCatalog::WINGS, 1);
    p.upgrades.set("zeta", 5);
    p.upgrades.set("alpha", 6);
    p.upgrades.set("weapon_ranged", 9);
    const Json before = p.to_dict();
    EXPECT_EQ(before.at("upgrades"), Json({{"poison", 2}, {"wings", 1}, {"zeta", 5}, {"alpha", 6}, {"weapon_ranged", 9}}));
    // Entries come out in order of id, not in the order they were set, with catalog rows and
    // foreign ids merged into one sequence.
    EXPECT_EQ(p.upgrades.entries(),
              (std::vector<std::pair<std::string, std::int64_t>>{
                  {"alpha", 6}, {"poison", 2}, {"weapon_ranged", 9}, {"wings", 1}, {"zeta", 5}}));

    p.upgrades.set("poison", 3);
    p.upgrades.erase("zeta");
    p.upgrades.erase_at(UpgradeCatalog::WINGS);
    // Erasing an id that was never set changes nothing.
    p.upgrades.erase("never_there");
    p.upgrades.set_at(99, 1);  // no such row: ignored
    EXPECT_EQ(before.at("upgrades").at("poison"), 2);  // the earlier dictionary is a copy
    EXPECT_EQ(p.to_dict().at("upgrades"), Json({{"poison", 3}, {"alpha", 6}, {"weapon_ranged", 9}}));
    EXPECT_EQ(p.upgrade_tier("wings"), 0);
    // The tier alone cannot show that the row is gone, because a stored zero also reads 0. Only
    // the contains check tells the two apart.
    EXPECT_FALSE(p.upgrades.contains_at(UpgradeCatalog::WINGS));
    // A row outside the catalog reads as tier 0, just as setting one is ignored.
    EXPECT_EQ(p.upgrade_tier_at(-1), 0);

    // An erased row equals one never set, so records compare by content.
    PlayerState q;
    q.upgrades.set("poison", 3);
    q.upgrades.set("alpha", 6);
    q.upgrades.set("weapon_ranged", 9);
    EXPECT_EQ(p.upgrades, q.upgrades);
    p.upgrades.clear();
    EXPECT_TRUE(p.upgrades.empty());
}

}  // namespace
}  // namespace qv
