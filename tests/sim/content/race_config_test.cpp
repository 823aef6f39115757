/*
 * Pins the nine built-in races and checks the operations on their records: look-up, modifier
 * merging, weighted picks, dictionary conversion and validation. Expected values are written out
 * by hand in a table that is walked side by side with the built races, so order counts as much as
 * content. Most tests borrow a record from one shared list; those that alter a race copy it first.
 * The dictionary tests matter beyond this type, because balance digests are taken from the
 * canonical text of that form.
 */
#include "sim/content/race_config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "sim/content/ability_definition.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/upgrades.hpp"

namespace qv {
namespace {

using ModifierSet = RaceConfig::ModifierSet;

// Built on the first call and kept for the whole run. The vector is const, so references into it
// stay valid in every test.
const std::vector<RaceConfig>& races() {
    static const std::vector<RaceConfig> built = RaceConfig::built_in_races();
    return built;
}

// An unknown id records a failure and returns the first race, so the caller still gets a usable
// reference and the test can finish.
const RaceConfig& race(const std::string& id) {
    for (const RaceConfig& r : races()) {
        if (r.id == id) {
            return r;
        }
    }
    ADD_FAILURE() << "no race " << id;
    return races().front();
}

// Collects the ids that the race validator takes as an argument; it checks a race's abilities
// against the list it is given.
std::vector<std::string> known_ability_ids() {
    std::vector<std::string> ids;
    for (const AbilityDefinition& a : AbilityDefinition::built_in_abilities()) {
        ids.push_back(a.id);
    }
    return ids;
}

// ---- The nine races ----

struct RaceRow {
    const char* id;
    const char* display_name;
    // In roster order, since the test compares position by position.
    std::vector<const char*> roster;
    // Sum of the spawn weights of the melee archetypes, not a single weight. Human has 55 + 20 =
    // 75 melee and 25 ranged; the two sums make 100 for each race.
    std::int64_t melee_weight;
    std::int64_t ranged_weight;
    // Looked up by name, so their order here is free. Keys with the value 0 must still be listed,
    // because the test compares the number of entries.
    std::vector<std::pair<const char*, std::int64_t>> unit_modifiers;
    const char* hook_kind;  // "" for none
    // The amounts and the source are compared just for races that have a hook kind; the others
    // carry zeros and empty text as filler.
    std::int64_t hook_gold;
    std::int64_t hook_lumber;
    const char* hook_source;
};

// Values of the race table; every one of them enters the balance digests and
// the deterministic spawn picks, so changing one must be deliberate.
const std::vector<RaceRow>& race_rows() {
    // Row order is registration order, and the tests index both lists with the same number. A new
    // race needs its row at the matching place.
    static const std::vector<RaceRow> rows = {
        {"human", "Human", {"recruit", "arbalest", "banneret"}, 75, 25,
         {{"max_hp_flat", 5}, {"damage_reduction_flat", 1}, {"reflect_pct_flat", 1}}, "", 0, 0, ""},
        {"dwarf", "Dwarf", {"sparkblade", "cinder_runner", "ash_bomber"}, 75, 25,
         {{"damage_flat", 1}, {"max_hp_flat", 10}, {"crit_pct_flat", 3}, {"poison_pct_flat", 2}}, "", 0, 0, ""},
        {"elf", "Elf", {"thorn_guard", "sprig_runner", "root_sage"}, 80, 20,
         {{"max_hp_flat", 5}, {"food_cap_flat", 0}, {"spawn_interval_delta", 0}, {"poison_pct_flat", 2},
          {"evasion_pct_flat", 1}},
         "on_kill_bonus", 2, 2, "treant_detonate_kill"},
        {"orc", "Orc", {"grunt_worker", "raider_peon", "sling_brute"}, 85, 15,
         {{"max_hp_flat", 8}, {"speed_flat", -10}, {"crit_pct_flat", 2}, {"stun_pct_flat", 1}}, "", 0, 0, ""},
        {"devil", "Devil", {"ember_imp", "cinder_runner", "hellspark"}, 80, 20,
         {{"max_hp_flat", -4}, {"damage_flat", 1}, {"speed_flat", 20}, {"poison_pct_flat", 1},
          {"evasion_pct_flat", 2}},
         "", 0, 0, ""},
        {"sunspire_covenant", "Sunspire Covenant", {"sun_guard", "gleam_archer", "flare_adept"}, 40, 60,
         {{"damage_flat", 0}, {"speed_flat", 15}, {"crit_pct_flat", 2}, {"max_hp_flat", -2}}, "", 0, 0, ""},
        {"geargrin_cartel", "Geargrin Cartel", {"wrench_runt", "bolt_lobber", "powder_sapper"}, 65, 35,
         {{"speed_flat", 25}, {"max_hp_flat", -4}, {"crit_pct_flat", 1}, {"pulverize_pct_flat", 1}},
         "on_kill_bonus", 2, 2, "goblin_greed_kill"},
        {"roadside_freeblades", "Roadside Freeblades", {"knife_hand", "hedge_bow", "coin_cutter"}, 65, 35,
         {{"speed_flat", 20}, {"evasion_pct_flat", 2}, {"crit_pct_flat", 2}, {"max_hp_flat", -3}}, "on_hit_steal",
         3, 1, "bandit_pickpocket_hit"},
        {"storm_archive", "Storm Archive", {"scribe", "volt_duelist", "relay_mage"}, 75, 25,
         {{"speed_flat", 40}, {"attack_cooldown_delta", -1}, {"max_hp_flat", -4}, {"stun_pct_flat", 2}}, "", 0, 0,
         ""},
    };
    return rows;
}

TEST(RaceConfigTest, NineRacesInRegistrationOrderMatchTheTable) {
    const std::vector<RaceRow>& rows = race_rows();
    // Both counts must hold before the loop, which indexes the races by row number.
    ASSERT_EQ(races().size(), rows.size());
    ASSERT_EQ(RaceConfig::BUILT_IN_COUNT, rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RaceRow& row = rows[i];
        const RaceConfig& r = races()[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(r.id, row.id);
        EXPECT_EQ(r.display_name, row.display_name);
        EXPECT_FALSE(r.fantasy.empty());

        // Checked first because the next loop reads three archetypes by index.
        ASSERT_EQ(r.unit_roster.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(r.unit_roster[k].id, row.roster[k]);
        }
        EXPECT_FALSE(r.unit_roster[0].is_ranged()) << "archetype 0 must be melee";
        EXPECT_EQ(r.total_spawn_weight(), 100);
        // Adds up the archetypes of one branch. Elf, for example, must give 80 for melee and 20
        // for ranged, whichever archetypes carry the weight.
        EXPECT_EQ(r.branch_spawn_weight(RaceConfig::BRANCH_MELEE), row.melee_weight);
        EXPECT_EQ(r.branch_spawn_weight(RaceConfig::BRANCH_RANGED), row.ranged_weight);
        for (const RaceConfig::Archetype& a : r.unit_roster) {
            // Range follows the branch, 3600 for ranged and 1200 for melee, with flare_adept as
            // the one exception at 4000.
            const std::int64_t expected_range =
                a.id == "flare_adept" ? 4000 : (a.is_ranged() ? 3600 : 1200);
            EXPECT_EQ(a.attack_range_mu, expected_range) << a.id;
        }

        // The modifier set holds exactly the table's keys, zero entries included.
        EXPECT_EQ(r.unit_modifiers.size(), row.unit_modifiers.size());
        for (const auto& [key, value] : row.unit_modifiers) {
            // Presence needs its own check, because get() returns 0 both for a stored zero and for
            // a key that is absent.
            EXPECT_TRUE(r.unit_modifiers.has(key)) << key;
            EXPECT_EQ(r.unit_modifiers.get(key), value) << key;
            // Reads the same modifier by its enum key. This ties the name-to-index mapping to the
            // storage, so a name mapped to the wrong index fails here.
            EXPECT_EQ(r.unit_modifiers.value(static_cast<ModifierSet::Key>(ModifierSet::key_index(key))), value);
        }

        // Wrapped in a string because comparing two char pointers would compare addresses, not
        // text.
        if (std::string(row.hook_kind).empty()) {
            EXPECT_TRUE(r.resource_hooks.empty());
            EXPECT_EQ(r.on_kill_bonus(), nullptr);
            EXPECT_EQ(r.on_hit_steal(), nullptr);
        } else {
            ASSERT_EQ(r.resource_hooks.size(), 1u);
            // The hook is fetched by kind, so a hook stored under another kind gives null and
            // stops the test before it is read.
            const RaceConfig::ResourceHook* h = r.resource_hook(row.hook_kind);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->gold, row.hook_gold);
            EXPECT_EQ(h->lumber, row.hook_lumber);
            EXPECT_EQ(h->source, row.hook_source);
        }

        // The economy percentages, the upgrades and the buildings checked from here on are the
        // same for all races, which is why the table has no columns for them.
        EXPECT_EQ(r.economy_modifiers, (RaceConfig::EconomyModifiers{100, 100, 100}));
        ASSERT_EQ(r.upgrade_ids.size(), UpgradeCatalog::IDS.size());
        for (std::size_t k = 0; k < UpgradeCatalog::IDS.size(); ++k) {
            // The upgrade list must keep the catalog's order, since it is written out as an
            // ordered list in the dictionary form.
            EXPECT_EQ(r.upgrade_ids[k], UpgradeCatalog::IDS[k]);
        }
        EXPECT_EQ(r.building_set.size(), 4u);
        EXPECT_EQ(r.building_set.at("core"), "stone_keep");
        EXPECT_EQ(r.building_set.at("shop"), "field_quartermaster");
    }
}

// A race is made alone on its first look-up: each one equals its entry of
// the whole table, in the table's order, and a look-up hands out the same
// record every time.
TEST(RaceConfigTest, ARaceMadeAloneEqualsItsEntryOfTheWholeTable) {
    // Two separate builds are compared: the whole table made at once, and further down one race at
    // a time by id.
    const std::vector<RaceConfig> all = RaceConfig::built_in_races();
    const std::vector<std::string> ids = RaceConfig::built_in_race_ids();
    ASSERT_EQ(ids.size(), all.size());
    EXPECT_EQ(ContentCatalog::registered_race_ids(), ids);
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(all[i].id, ids[i]);
        // Returns an optional, empty for an unknown id, so it must be checked before it is read.
        const std::optional<RaceConfig> alone = RaceConfig::built_in_race(ids[i]);
        ASSERT_TRUE(alone.has_value());
        EXPECT_TRUE(*alone == all[i]);
        const RaceConfig* looked_up = ContentCatalog::get_race(ids[i]);
        ASSERT_NE(looked_up, nullptr);
        EXPECT_TRUE(*looked_up == all[i]);
        // Compares addresses: a second look-up must return the record made by the first one.
        EXPECT_EQ(ContentCatalog::get_race(ids[i]), looked_up);
    }
    // A prefix of "human" and "human" with a trailing space are refused, so ids have to match
    // exactly.
    for (const std::string_view unknown : {"", "hum", "human ", "zzz"}) {
        EXPECT_FALSE(RaceConfig::built_in_race(unknown).has_value()) << unknown;
        EXPECT_EQ(ContentCatalog::get_race(unknown), nullptr) << unknown;
    }
}

TEST(RaceConfigTest, BuiltInRacesValidateAgainstTheAbilityTable) {
    const std::vector<std::string> abilities = known_ability_ids();
    // Stops here if the ability table is empty, so that the checks below run against real ids.
    ASSERT_FALSE(abilities.empty());
    for (const RaceConfig& r : races()) {
        EXPECT_EQ(r.validate(abilities), std::vector<std::string>{}) << r.id;
        // Validates the dictionary form too, which also proves that to_dict() writes nothing its
        // own validator objects to.
        EXPECT_EQ(RaceConfig::validate_dict(r.to_dict(), abilities), std::vector<std::string>{}) << r.id;
    }
}

TEST(RaceConfigTest, OnlyFreebladesStealOnHit) {
    // Both lists fill in registration order, so elf comes before geargrin_cartel in the expected
    // result.
    std::vector<std::string> stealers;
    std::vector<std::string> kill_bonus;
    for (const RaceConfig& r : races()) {
        if (r.on_hit_steal() != nullptr) stealers.push_back(r.id);
        if (r.on_kill_bonus() != nullptr) kill_bonus.push_back(r.id);
    }
    EXPECT_EQ(stealers, std::vector<std::string>{"roadside_freeblades"});
    EXPECT_EQ(kill_bonus, (std::vector<std::string>{"elf", "geargrin_cartel"}));
}

TEST(RaceConfigTest, SameArchetypeIdDiffersBetweenRaces) {
    // Archetype ids are unique within a roster, not across races. Stats must therefore be looked
    // up through the race: cinder_runner has 35 speed for dwarf and 32 for devil.
    const RaceConfig::Archetype* dwarf = race("dwarf").find_archetype("cinder_runner");
    const RaceConfig::Archetype* devil = race("devil").find_archetype("cinder_runner");
    ASSERT_NE(dwarf, nullptr);
    ASSERT_NE(devil, nullptr);
    EXPECT_EQ(dwarf->stat_modifiers.value(ModifierSet::SPEED_FLAT), 35);
    EXPECT_EQ(dwarf->stat_modifiers.value(ModifierSet::MAX_HP_FLAT), -6);
    EXPECT_EQ(devil->stat_modifiers.value(ModifierSet::SPEED_FLAT), 32);
    EXPECT_EQ(devil->stat_modifiers.value(ModifierSet::MAX_HP_FLAT), -7);
    // The search stays inside the race's own roster and gives null for an archetype of another
    // race.
    EXPECT_EQ(race("human").find_archetype("cinder_runner"), nullptr);
    // A display name need not resemble the id, so it can't be derived from it.
    EXPECT_EQ(race("orc").find_archetype("raider_peon")->display_name, "Raid Runner");
}

TEST(RaceConfigTest, ArchetypeModifiersAddToRaceModifiers) {
    const RaceConfig& human = race("human");
    // Adds the two sets key by key and returns a new set. A key found in one of them keeps that
    // value, as if the other held 0.
    const ModifierSet merged = human.unit_modifiers.merged_with(human.find_archetype("arbalest")->stat_modifiers);
    EXPECT_EQ(merged.value(ModifierSet::MAX_HP_FLAT), -1);  // 5 + (-6)
    EXPECT_EQ(merged.value(ModifierSet::DAMAGE_FLAT), 1);
    EXPECT_EQ(merged.value(ModifierSet::ATTACK_COOLDOWN_DELTA), 2);
    EXPECT_EQ(merged.value(ModifierSet::DAMAGE_REDUCTION_FLAT), 1);
    EXPECT_EQ(merged.value(ModifierSet::REFLECT_PCT_FLAT), 1);
    // Race keys keep their place; the archetype's new keys follow.
    ASSERT_EQ(merged.size(), 5u);
    // Three race keys plus three archetype keys with max_hp_flat in common make five. Index 3 is
    // therefore the first key that the archetype adds.
    EXPECT_EQ(merged.entries()[0].first, "max_hp_flat");
    EXPECT_EQ(merged.entries()[3].first, "damage_flat");
    // The race's own set is untouched.
    EXPECT_EQ(human.unit_modifiers.value(ModifierSet::MAX_HP_FLAT), 5);
    EXPECT_EQ(human.unit_modifiers.size(), 3u);

    const RaceConfig& storm = race("storm_archive");
    // Negative values add up too: -1 from the race and -1 from the archetype give -2.
    const ModifierSet volt = storm.unit_modifiers.merged_with(storm.find_archetype("volt_duelist")->stat_modifiers);
    EXPECT_EQ(volt.value(ModifierSet::ATTACK_COOLDOWN_DELTA), -2);
}

// Signed overflow is undefined in C++, so the merge has to clamp. The largest value plus 5 stays
// the largest, and the smallest minus 1 stays the smallest.
TEST(RaceConfigTest, ModifierSumsSaturateInsteadOfOverflowing) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const ModifierSet high = ModifierSet{{"damage_flat", max}}.merged_with(ModifierSet{{"damage_flat", 5}});
    EXPECT_EQ(high.value(ModifierSet::DAMAGE_FLAT), max);
    const ModifierSet low = ModifierSet{{"speed_flat", min}}.merged_with(ModifierSet{{"speed_flat", -1}});
    EXPECT_EQ(low.value(ModifierSet::SPEED_FLAT), min);
}

TEST(RaceConfigTest, UnknownModifierKeysAreKeptButReadOnlyByName) {
    // The second key has no enum entry. It is still stored and written out, which lets the
    // validator report it by name later.
    ModifierSet set{{"max_hp_flat", 3}, {"custom_bonus", 7}};
    set.set("max_hp_flat", 4);  // replaced in place
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.entries()[0], (std::pair<std::string, std::int64_t>{"max_hp_flat", 4}));
    EXPECT_EQ(set.get("custom_bonus"), 7);
    // An absent key reads as 0, so has() is needed to tell it from a stored zero.
    EXPECT_EQ(set.get("absent"), 0);
    EXPECT_FALSE(set.has("absent"));
    EXPECT_EQ(set.to_dict(), (Json{{"custom_bonus", 7}, {"max_hp_flat", 4}}));
    // Equality is as dictionaries, whatever the stored order.
    EXPECT_EQ(set, (ModifierSet{{"custom_bonus", 7}, {"max_hp_flat", 4}}));
    // A stored zero counts as an entry: the extra damage_flat of 0 makes the sets unequal although
    // every sum would come out the same.
    EXPECT_NE(set, (ModifierSet{{"custom_bonus", 7}, {"max_hp_flat", 4}, {"damage_flat", 0}}));
}

// ---- Weighted pick by roll ----

TEST(RaceConfigTest, RollWalksTheRosterInOrder) {
    const RaceConfig& human = race("human");  // weights 55, 25, 20
    // Rolls on both sides of each boundary. The weights add up to the ranges 0 to 54, 55 to 79 and
    // 80 to 99, so 54 is the last recruit and 55 the first arbalest.
    const struct {
        std::int64_t roll;
        const char* id;
    } cases[] = {{0, "recruit"},   {54, "recruit"},  {55, "arbalest"},
                 {79, "arbalest"}, {80, "banneret"}, {99, "banneret"}};
    for (const auto& c : cases) {
        EXPECT_EQ(human.archetype_for_roll(c.roll)->id, c.id) << c.roll;
    }
    // A roll past the total falls back to the primary archetype.
    EXPECT_EQ(human.archetype_for_roll(100)->id, "recruit");

    // Works on a copy. With the first two weights counting 0, the total is 20 and roll 0 must land
    // on the third archetype. Getting recruit here would mean that the walk stopped at a zero
    // weight or took the fallback.
    RaceConfig zero_first = human;
    zero_first.unit_roster[0].spawn_weight = 0;
    zero_first.unit_roster[1].spawn_weight = -5;  // negative counts 0
    EXPECT_EQ(zero_first.total_spawn_weight(), 20);
    EXPECT_EQ(zero_first.archetype_for_roll(0)->id, "banneret");

    // With an empty roster there is no primary archetype to fall back to, so callers must be ready
    // for null.
    RaceConfig empty = human;
    empty.unit_roster.clear();
    EXPECT_EQ(empty.archetype_for_roll(0), nullptr);
    EXPECT_EQ(empty.primary_archetype(), nullptr);
    EXPECT_EQ(empty.total_spawn_weight(), 0);
}

// ---- Dictionary form ----

TEST(RaceConfigTest, DictionaryFormKeysAndOrders) {
    const Json d = race("human").to_dict();
    std::vector<std::string> keys;
    // Json objects iterate in alphabetical key order, which is why the expected list is sorted and
    // does not follow the order of the fields.
    for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"ability_ids", "ai_tags", "building_set", "display_name",
                                              "economy_modifiers", "fantasy", "id", "resource_hooks", "unit_modifiers",
                                              "unit_roster", "upgrade_ids", "visual_palette"}));
    EXPECT_EQ(d["ability_ids"], (Json{"weapon_mastery", "helm_mastery", "shield_mastery", "reflect_training",
                                      "field_fortification", "summon_super_unit"}));
    // Arrays do keep their order, so this comparison pins the sequence of the upgrades as well as
    // their names.
    Json upgrades = Json::array();
    for (std::string_view id : UpgradeCatalog::IDS) upgrades.push_back(std::string(id));
    EXPECT_EQ(d["upgrade_ids"], upgrades);
    // A race without hooks writes an empty object, so the key is present for all races.
    EXPECT_EQ(d["resource_hooks"], Json::object());
    EXPECT_EQ(d["visual_palette"], (Json{{"primary", "4c8fe6"}, {"secondary", "d8d8d8"}, {"accent", "f2c64b"}}));
    EXPECT_EQ(d["unit_roster"][1], (Json{{"id", "arbalest"},
                                         {"display_name", "Arbalest"},
                                         {"role", "ranged"},
                                         {"branch", "ranged"},
                                         {"spawn_weight", 25},
                                         {"attack_range_mu", 3600},
                                         {"stat_modifiers",
                                          {{"damage_flat", 1}, {"max_hp_flat", -6}, {"attack_cooldown_delta", 2}}}}));
    // Json treats 25 and 25.0 as equal, so the comparison above would accept a real number. The
    // canonical text would differ, hence the separate type check.
    EXPECT_TRUE(d["unit_roster"][1]["spawn_weight"].is_number_integer());
}

// Zero entries are part of the dictionary form. Dropping them would change the text and with it
// the digests, even though play would be the same.
TEST(RaceConfigTest, DictionaryFormKeepsZeroModifiersAndHookShape) {
    const Json elf = race("elf").to_dict();
    EXPECT_EQ(elf["unit_modifiers"], (Json{{"max_hp_flat", 5},
                                           {"food_cap_flat", 0},
                                           {"spawn_interval_delta", 0},
                                           {"poison_pct_flat", 2},
                                           {"evasion_pct_flat", 1}}));
    // The list of hooks becomes an object keyed by kind, so the kind is not repeated inside the
    // entry.
    EXPECT_EQ(elf["resource_hooks"],
              (Json{{"on_kill_bonus", {{"gold", 2}, {"lumber", 2}, {"source", "treant_detonate_kill"}}}}));
    const Json sun = race("sunspire_covenant").to_dict();
    // Asserted first, because reading a missing key from a const Json object is undefined.
    ASSERT_TRUE(sun["unit_modifiers"].contains("damage_flat"));
    EXPECT_EQ(sun["unit_modifiers"]["damage_flat"], 0);
}

TEST(RaceConfigTest, DictionaryRoundTripIsExactForEveryRace) {
    for (const RaceConfig& r : races()) {
        SCOPED_TRACE(r.id);
        const Json d = r.to_dict();
        const RaceConfig back = RaceConfig::from_dict(d);
        // Record equality catches a field that to_dict() leaves out; the dictionary comparison on
        // the next line would miss it, since both sides would lack it.
        EXPECT_EQ(back, r);
        EXPECT_EQ(back.to_dict(), d);
        // Through JSON text too: the digest a balance report takes must not move.
        const std::optional<Json> reparsed = JsonText::parse(JsonText::canonical(d));
        ASSERT_TRUE(reparsed.has_value());
        // Compares text, not objects, because two objects can be equal while their numbers print
        // differently.
        EXPECT_EQ(JsonText::canonical(RaceConfig::from_dict(*reparsed).to_dict()), JsonText::canonical(d));
    }
}

// The canonical text has sorted keys and no spacing. The raw literals below sit side by side, so
// they join into one string without separators, and a line may end in the middle of the list.
TEST(RaceConfigTest, HumanDictionaryTextIsPinned) {
    // The balance digests hash this text; a change here changes every stored
    // digest and must be deliberate.
    EXPECT_EQ(
        JsonText::canonical(race("human").to_dict()),
        R"({"ability_ids":["weapon_mastery","helm_mastery","shield_mastery","reflect_training","field_fortification",)"
        R"("summon_super_unit"],"ai_tags":["defensive","steady"],"building_set":{"core":"stone_keep",)"
        R"("defense_tower":"watch_tower","shop":"field_quartermaster","spawn_gate":"barracks_gate"},)"
        R"("display_name":"Human","economy_modifiers":{"income_pct":100,"starting_gold_pct":100,)"
        R"("starting_lumber_pct":100},"fantasy":"Durable front line with reliable armor scaling.","id":"human",)"
        R"("resource_hooks":{},"unit_modifiers":{"damage_reduction_flat":1,"max_hp_flat":5,"reflect_pct_flat":1},)"
        R"("unit_roster":[{"attack_range_mu":1200,"branch":"melee","display_name":"Recruit","id":"recruit",)"
        R"("role":"zurezaziz","spawn_weight":55,"stat_modifiers":{"max_hp_flat":2}},{"attack_range_mu":3600,)"
        R"("branch":"ranged","display_name":"Arbalest","id":"arbalest","role":"ranged","spawn_weight":25,)"
        R"("stat_modifiers":{"attack_cooldown_delta":2,"damage_flat":1,"max_hp_flat":-6}},{"attack_range_mu":1200,)"
        R"("branch":"melee","display_name":"Banneret","id":"banneret","role":"support","spawn_weight":20,)"
        R"("stat_modifiers":{"damage_reduction_flat":1,"speed_flat":-10}}],"upgrade_ids":["weapon","helm","armor",)"
        R"("shield","wings","crit","poison","evasion","stun","pulverize","reflect","spawn_rate","food_cap",)"
        R"("wall_fortify","tower_guard"],"visual_palette":{"accent":"f2c64b","primary":"4c8fe6",)"
        R"("secondary":"d8d8d8"}})");
}

TEST(RaceConfigTest, FromDictNeverFailsOnWrongTypes) {
    // Every field here has a wrong type or holds a wrong value somewhere. Reading must keep what
    // is usable and use defaults for the rest, without throwing.
    const Json bad = {
        {"id", 5},
        {"unit_roster", Json::array({"not a dict", {{"id", "x"}, {"spawn_weight", 12.9}, {"stat_modifiers", 3}}})},
        {"unit_modifiers", {{"damage_flat", 2.7}, {"speed_flat", "fast"}, {"crit_pct_flat", true}}},
        {"resource_hooks", {{"on_hit_steal", 4}, {"on_kill_bonus", {{"gold", "lots"}, {"lumber", 1}}}}},
        {"building_set", Json::array({1, 2})},
        {"ability_ids", {"a", 3, "b"}},
        {"visual_palette", "red"},
        {"economy_modifiers", {{"income_pct", 1e300}}},
    };
    const RaceConfig r = RaceConfig::from_dict(bad);
    EXPECT_EQ(r.id, "");
    // The text entry is dropped, not replaced by a blank archetype, so the object that followed it
    // moves to index 0.
    ASSERT_EQ(r.unit_roster.size(), 1u);
    EXPECT_EQ(r.unit_roster[0].spawn_weight, 12);  // reals truncate
    // Branch and range were not given; the defaults describe a melee archetype with range 1200.
    EXPECT_EQ(r.unit_roster[0].branch, "melee");
    EXPECT_EQ(r.unit_roster[0].attack_range_mu, 1200);
    EXPECT_TRUE(r.unit_roster[0].stat_modifiers.empty());
    // 2.7 truncates to 2. The text is dropped, and so is the boolean, which does not count as the
    // number 1.
    EXPECT_EQ(r.unit_modifiers.to_dict(), (Json{{"damage_flat", 2}}));
    // on_hit_steal is a number where an object is needed, so the whole hook goes. on_kill_bonus
    // stays, and its unreadable gold becomes 0.
    ASSERT_EQ(r.resource_hooks.size(), 1u);
    EXPECT_EQ(r.resource_hooks[0].kind, "on_kill_bonus");
    EXPECT_EQ(r.resource_hooks[0].gold, 0);
    EXPECT_EQ(r.resource_hooks[0].source, "on_kill_bonus");  // missing source reads as the kind
    EXPECT_TRUE(r.building_set.empty());
    // The number between the two texts is left out and the order of the others is kept.
    EXPECT_EQ(r.ability_ids, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.economy_modifiers.income_pct, 100);  // out of range reads the default

    // Input that is no object at all, null included, reads as a default record.
    EXPECT_EQ(RaceConfig::from_dict(Json("text")), RaceConfig{});
    EXPECT_EQ(RaceConfig::from_dict(Json()), RaceConfig{});
}

// ---- Validators ----

TEST(RaceConfigTest, ValidatorReportsBrokenRecords) {
    const std::vector<std::string> abilities = known_ability_ids();
    struct Case {
        const char* name;
        // Damages one aspect of a valid race; the errors listed beside it must then be the
        // complete result.
        void (*breaker)(RaceConfig&);
        std::vector<std::string> errors;
    };
    // Errors about an archetype carry its roster index, because its id may be the very thing that
    // is missing. The duplicate case names the repeated id. Human is the base and has no hooks of
    // its own, so the hook cases see just what they add.
    const Case cases[] = {
        {"no id", [](RaceConfig& r) { r.id.clear(); }, {"race_id_required"}},
        {"no name", [](RaceConfig& r) { r.display_name.clear(); }, {"race_display_name_required"}},
        {"no roster", [](RaceConfig& r) { r.unit_roster.clear(); }, {"race_roster_required"}},
        {"archetype without id", [](RaceConfig& r) { r.unit_roster[1].id.clear(); }, {"race_archetype_id_required:1"}},
        {"duplicate archetype", [](RaceConfig& r) { r.unit_roster[2].id = "recruit"; },
         {"race_archetype_duplicate:recruit"}},
        {"bad branch", [](RaceConfig& r) { r.unit_roster[2].branch = "air"; }, {"race_archetype_branch_invalid:2"}},
        {"zero weight", [](RaceConfig& r) { r.unit_roster[0].spawn_weight = 0; },
         {"race_archetype_weight_invalid:0"}},
        {"bad range", [](RaceConfig& r) { r.unit_roster[0].attack_range_mu = 0; }, {"race_archetype_range_invalid:0"}},
        {"no ranged", [](RaceConfig& r) { r.unit_roster[1].branch = "melee"; }, {"race_roster_ranged_required"}},
        {"no melee",
         [](RaceConfig& r) {
             // Human has two melee archetypes, at 0 and 2. Both must change, or one would still
             // satisfy the rule.
             r.unit_roster[0].branch = "ranged";
             r.unit_roster[2].branch = "ranged";
         },
         {"race_roster_melee_required"}},
        {"unknown archetype modifier", [](RaceConfig& r) { r.unit_roster[1].stat_modifiers.set("max_hp", 1); },
         {"race_archetype_modifier_unknown:1:max_hp"}},
        {"unknown race modifier", [](RaceConfig& r) { r.unit_modifiers.set("armor_flat", 1); },
         {"race_modifier_unknown:armor_flat"}},
        {"no buildings", [](RaceConfig& r) { r.building_set.clear(); }, {"race_building_set_required"}},
        {"no upgrades", [](RaceConfig& r) { r.upgrade_ids.clear(); }, {"race_upgrade_ids_required"}},
        {"unknown upgrade", [](RaceConfig& r) { r.upgrade_ids.push_back("laser"); }, {"unknown_upgrade:laser"}},
        {"unknown ability", [](RaceConfig& r) { r.ability_ids.push_back("teleport"); }, {"unknown_ability:teleport"}},
        {"bad hook kind", [](RaceConfig& r) { r.resource_hooks.push_back({"on_spawn", 1, 1, "x"}); },
         {"resource_hook_kind_invalid:on_spawn"}},
        {"negative hook", [](RaceConfig& r) { r.resource_hooks.push_back({"on_hit_steal", -1, 2, "x"}); },
         {"resource_hook_amount_negative:on_hit_steal"}},
        {"empty hook", [](RaceConfig& r) { r.resource_hooks.push_back({"on_kill_bonus", 0, 0, "x"}); },
         {"resource_hook_amount_zero:on_kill_bonus"}},
        {"duplicate hook",
         [](RaceConfig& r) {
             // Pushed straight into the list, past the builder, which would have merged the two
             // into one.
             r.resource_hooks.push_back({"on_kill_bonus", 1, 0, "x"});
             r.resource_hooks.push_back({"on_kill_bonus", 2, 0, "y"});
         },
         {"resource_hook_duplicate:on_kill_bonus"}},
        {"bad colour",
         [](RaceConfig& r) {
             // A colour is six hex digits without a leading sign. The first value has seven
             // characters, and the second has the right length but ends in a letter that is no hex
             // digit.
             r.visual_palette.primary = "#4c8fe6";
             r.visual_palette.accent = "12345g";
         },
         {"race_palette_invalid:primary", "race_palette_invalid:accent"}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so the damage does not add up.
        RaceConfig r = race("human");
        c.breaker(r);
        EXPECT_EQ(r.validate(abilities), c.errors) << c.name;
    }
}

TEST(RaceConfigTest, AbilityIdsAreCheckedOnlyAgainstAGivenList) {
    RaceConfig r = race("human");
    r.ability_ids.push_back("teleport");
    // Without a list the ability ids are not checked at all, and the made-up id passes.
    EXPECT_TRUE(r.validate().empty());
    // Retired upgrades are known upgrades.
    RaceConfig old = race("human");
    old.upgrade_ids.clear();
    // Takes the rows of the catalog and not its IDS list, so that retired upgrades are included.
    for (const UpgradeRow& row : UpgradeCatalog::ROWS) old.upgrade_ids.emplace_back(row.id);
    EXPECT_TRUE(old.validate().empty());
}

TEST(RaceConfigTest, DictValidatorReportsWhatReadingDrops) {
    // Starts from a race with a hook, so that a single amount inside it can be damaged.
    Json d = race("roadside_freeblades").to_dict();
    d["unit_roster"].push_back("scout");
    d["unit_roster"][0]["stat_modifiers"]["speed_flat"] = "fast";
    d["unit_modifiers"]["crit_pct_flat"] = Json::array();
    // Text is refused even when it spells a number. The lumber amount of 1 is still readable, so
    // no zero-amount error joins this one.
    d["resource_hooks"]["on_hit_steal"]["gold"] = "3";
    d["resource_hooks"]["on_kill_bonus"] = 5;
    // Errors follow the order roster, race modifiers, hooks. The added text entry is reported with
    // index 3, its place in the input, although reading drops it.
    EXPECT_EQ(RaceConfig::validate_dict(d, known_ability_ids()),
              (std::vector<std::string>{"race_archetype_modifier_invalid:0:speed_flat", "race_roster_entry_invalid:3",
                                        "race_modifier_invalid:crit_pct_flat",
                                        "resource_hook_amount_invalid:on_hit_steal",
                                        "resource_hook_invalid:on_kill_bonus"}));

    // Here the containers themselves have the wrong type. The roster gives two errors: one for its
    // shape, and one from the record check that follows, which finds it empty. Modifiers and hooks
    // may be empty, so they give one each.
    Json shapes = race("human").to_dict();
    shapes["unit_roster"] = Json::object();
    shapes["unit_modifiers"] = Json::array();
    shapes["resource_hooks"] = "none";
    EXPECT_EQ(RaceConfig::validate_dict(shapes),
              (std::vector<std::string>{"race_roster_invalid", "race_modifiers_invalid", "resource_hooks_invalid",
                                        "race_roster_required"}));

    // Input that is not an object ends the check at once, without a list of missing fields.
    EXPECT_EQ(RaceConfig::validate_dict(Json::array()), std::vector<std::string>{"race_dict_invalid"});
}

TEST(RaceConfigTest, BuilderFixesSharedFieldsAndMergesHookKinds) {
    // The lists left empty here show what the builder fills in by itself. Three hooks of two kinds
    // are passed in to exercise the merge.
    const RaceConfig r = RaceConfig::_race(
        "test", "Test", "", {}, {}, {"000000", "ffffff", "abcdef"}, {}, {},
        {{"on_kill_bonus", 1, 1, "first"}, {"on_hit_steal", 1, 0, "steal"}, {"on_kill_bonus", 4, 0, "second"}});
    ASSERT_EQ(r.resource_hooks.size(), 2u);
    EXPECT_EQ(r.resource_hooks[0].source, "second");  // the later hook wins, in the first one's place
    EXPECT_EQ(r.resource_hooks[1].kind, "on_hit_steal");
    // The full upgrade list was not passed in: 5 equipment, 6 passive and 4 economy upgrades make
    // 15.
    EXPECT_EQ(r.upgrade_ids.size(), 15u);
    EXPECT_EQ(r.building_set.at("spawn_gate"), "barracks_gate");
}

// ---- Through the registry ----

TEST(RaceConfigTest, RegistryHandsOutTheBuiltInRecords) {
    for (const RaceConfig& r : races()) {
        const RaceConfig* registered = ContentCatalog::get_race(r.id);
        ASSERT_NE(registered, nullptr) << r.id;
        // The registry's record is compared by value with the separately built one, then by
        // address with a second look-up.
        EXPECT_EQ(*registered, r);
        EXPECT_EQ(ContentCatalog::get_race(r.id), registered) << "the shared record, not a copy";
    }
    EXPECT_EQ(ContentCatalog::get_race("goblin"), nullptr);
    EXPECT_EQ(ContentCatalog::get_race(""), nullptr);
    // Every race a pool offers has a record.
    for (const std::string& id : ContentCatalog::playable_race_ids()) {
        // A pool that offers an id without a record would hand null to whoever looks the race up.
        EXPECT_NE(ContentCatalog::get_race(id), nullptr) << id;
    }
}

}  // namespace
}  // namespace qv
