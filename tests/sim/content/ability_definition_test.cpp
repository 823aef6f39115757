/*
 * Pins the built-in ability table, the rules of validate and the dictionary conversion of
 * AbilityDefinition. The table test passes the ids of the built-in effects to validate, so an
 * ability naming an effect that the effect table lacks fails here. The validation test breaks a
 * fresh copy of one sound record per case and compares the full error list, order included. The
 * dictionary tests cover fallback on bad input, independence of the stored JSON, and round trips.
 * Some checks pick abilities by position and so depend on the registration order that the first
 * test fixes.
 */
#include "sim/content/ability_definition.hpp"

#include <gtest/gtest.h>

#include <set>

#include "sim/balance.hpp"
#include "sim/content/effect_definition.hpp"

namespace qv {
namespace {

// Supplies the known-effects argument of validate. The list has to be non-empty for the table test
// to mean anything, because validate skips the unknown-effect check when it is given an empty
// list.
std::vector<std::string> built_in_effect_ids() {
    std::vector<std::string> ids;
    for (const auto& e : EffectDefinition::built_in_effects()) ids.push_back(e.id);
    return ids;
}

TEST(AbilityDefinitionBuiltIns, RegistrationOrderAndEffectsExist) {
    // Registration order is the registry's iteration order; changing it must be deliberate.
    const std::vector<std::string> expected{
        "weapon_mastery",     "helm_mastery",        "peon_life_training", "shield_mastery",
        "wings_mastery",      "critical_training",   "stun_training",      "poison_training",
        "pulverize_training", "evasion_training",    "reflect_training",   "mobilize_reserves",
        "field_fortification", "summon_super_unit",  "treant_detonate_kill", "goblin_greed_kill",
        "bandit_pickpocket_hit"};
    const auto abilities = AbilityDefinition::built_in_abilities();
    const auto known = built_in_effect_ids();
    // Must stop the test on a mismatch: the loop below indexes expected, which has 17 entries, by
    // the size of abilities, so a longer table would read past its end.
    ASSERT_EQ(abilities.size(), 17u);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < abilities.size(); ++i) {
        const auto& a = abilities[i];
        EXPECT_EQ(a.id, expected[i]);
        EXPECT_TRUE(a.validate(known).empty()) << a.id;
        EXPECT_TRUE(seen.insert(a.id).second) << "duplicate " << a.id;
        EXPECT_TRUE(a.resource_cost.is_object() && a.resource_cost.empty()) << a.id;
        EXPECT_TRUE(a.ui_icon.empty()) << a.id;
        // Ties the cooldown to the balance constant and demands 0 from the other sixteen
        // abilities.
        EXPECT_EQ(a.cooldown_ticks, a.id == "summon_super_unit" ? Balance::SUPER_RESPAWN_COOLDOWN_TICKS : 0) << a.id;
    }
    // Position 13 is summon_super_unit. The literal 1800 catches a changed balance constant, which
    // the comparison in the loop would follow without failing.
    EXPECT_EQ(abilities[13].cooldown_ticks, 1800);
    EXPECT_EQ(abilities[13].kind, "activated");
    EXPECT_EQ(abilities[13].trigger, "manual");
    EXPECT_EQ(abilities[16].effect_ids,
              (std::vector<std::string>{"bandit_pickpocket_hit_gold", "bandit_pickpocket_hit_lumber"}));
    EXPECT_EQ(abilities[16].trigger, "on_hit");
}

TEST(AbilityDefinitionValidate, BrokenRecords) {
    const AbilityDefinition sound = AbilityDefinition::create("a", "A", "passive", "always", {"weapon_damage"});
    struct Case {
        const char* name;
        void (*breakit)(AbilityDefinition&);
        // Effect ids handed to validate; left empty, effect names go unchecked and "nope" passes.
        std::vector<std::string> known;
        std::vector<std::string> errors;
    };
    // Expected errors are listed in the order validate emits them, and one call reports them all
    // instead of stopping at the first. Unknown effects follow the order in effect_ids: with only
    // weapon_damage known, {"zeta", "weapon_damage", "alpha"} gives zeta, then alpha. The
    // "everything" case clears kind and trigger after the reset, so its result doesn't hinge on
    // their default values.
    const Case cases[] = {
        {"sound", [](AbilityDefinition&) {}, {}, {}},
        {"no_id", [](AbilityDefinition& a) { a.id.clear(); }, {}, {"ability_id_required"}},
        {"no_name", [](AbilityDefinition& a) { a.display_name.clear(); }, {}, {"ability_display_name_required"}},
        {"no_kind", [](AbilityDefinition& a) { a.kind.clear(); }, {}, {"ability_kind_required"}},
        {"no_trigger", [](AbilityDefinition& a) { a.trigger.clear(); }, {}, {"ability_trigger_required"}},
        {"negative_cooldown", [](AbilityDefinition& a) { a.cooldown_ticks = -1; }, {}, {"ability_cooldown_invalid"}},
        {"no_effects", [](AbilityDefinition& a) { a.effect_ids.clear(); }, {"weapon_damage"},
         {"ability_effect_required"}},
        {"unknown_effect_unchecked_without_list", [](AbilityDefinition& a) { a.effect_ids = {"nope"}; }, {}, {}},
        {"unknown_effects_in_order",
         [](AbilityDefinition& a) { a.effect_ids = {"zeta", "weapon_damage", "alpha"}; },
         {"weapon_damage"},
         {"unknown_effect:zeta", "unknown_effect:alpha"}},
        {"everything",
         [](AbilityDefinition& a) { a = AbilityDefinition{}; a.kind.clear(); a.trigger.clear(); a.cooldown_ticks = -5; },
         {"x"},
         {"ability_id_required", "ability_display_name_required", "ability_kind_required",
          "ability_trigger_required", "ability_cooldown_invalid", "ability_effect_required"}},
    };
    for (const auto& c : cases) {
        AbilityDefinition a = sound;
        c.breakit(a);
        EXPECT_EQ(a.validate(c.known), c.errors) << c.name;
    }
}

TEST(AbilityDefinitionDict, ReadingFallsBackToDefaults) {
    // The number 5 inside effect_ids is dropped, not converted to text, and its neighbours keep
    // their order.
    const auto a = AbilityDefinition::from_dict(Json{{"id", "x"}, {"effect_ids", {"e", 5, "f"}}});
    EXPECT_EQ(a.kind, "passive");
    EXPECT_EQ(a.trigger, "always");
    EXPECT_EQ(a.cooldown_ticks, 0);
    EXPECT_EQ(a.effect_ids, (std::vector<std::string>{"e", "f"}));
    EXPECT_EQ(a.resource_cost, Json::object());

    // Values of the wrong type fall back field by field, while a real number is still used: 12.7
    // truncates to 12 instead of reading as the default 0.
    const auto b = AbilityDefinition::from_dict(
        Json{{"cooldown_ticks", 12.7}, {"resource_cost", "free"}, {"tags", 3}, {"ui_icon", false}});
    EXPECT_EQ(b.cooldown_ticks, 12);
    EXPECT_EQ(b.resource_cost, Json::object());
    EXPECT_TRUE(b.tags.empty());
    EXPECT_EQ(b.ui_icon, "");
    for (const Json& junk : {Json(), Json(3), Json::array(), Json("text")}) {
        EXPECT_EQ(AbilityDefinition::from_dict(junk).to_dict(), AbilityDefinition{}.to_dict());
    }
}

// Covers both directions of the copy. Changing gold to 99 in the source leaves the ability at 10,
// and changing the nested value to 2 in the output of to_dict leaves it at 1, so even inner
// objects are not shared.
TEST(AbilityDefinitionDict, ResourceCostIsCopied) {
    Json source{{"id", "x"}, {"resource_cost", {{"gold", 10}, {"lumber", {{"nested", 1}}}}}};
    const auto a = AbilityDefinition::from_dict(source);
    source["resource_cost"]["gold"] = 99;
    EXPECT_EQ(a.resource_cost["gold"], 10);
    Json out = a.to_dict();
    out["resource_cost"]["lumber"]["nested"] = 2;
    EXPECT_EQ(a.resource_cost["lumber"]["nested"], 1);

    Json cost{{"gold", 3}};
    const auto c = AbilityDefinition::create("c", "C", "activated", "manual", {"e"}, 5, cost, {"t"});
    cost["gold"] = 4;
    EXPECT_EQ(c.resource_cost, (Json{{"gold", 3}}));
    EXPECT_EQ(c.ui_icon, "");
    // A cost that is not a JSON object is replaced by an empty object, which keeps resource_cost
    // an object for its readers.
    EXPECT_EQ(AbilityDefinition::create("d", "D", "passive", "always", {"e"}, 0, Json::array()).resource_cost,
              Json::object());
}

TEST(AbilityDefinitionDict, RoundTripsEveryBuiltIn) {
    for (const auto& a : AbilityDefinition::built_in_abilities()) {
        const Json d = a.to_dict();
        // The key count guards what the round trip can't see: a field left out of both to_dict and
        // from_dict would still compare equal.
        EXPECT_EQ(d.size(), 9u) << a.id;
        EXPECT_EQ(AbilityDefinition::from_dict(d).to_dict(), d) << a.id;
    }
    EXPECT_EQ(AbilityDefinition::built_in_abilities()[4].to_dict(),
              (Json{{"id", "wings_mastery"},
                    {"display_name", "Mobility Rig Mastery"},
                    {"kind", "passive"},
                    {"trigger", "always"},
                    {"cooldown_ticks", 0},
                    {"effect_ids", {"wings_speed", "wings_attack_speed"}},
                    {"resource_cost", Json::object()},
                    {"ui_icon", ""},
                    {"tags", {"upgrade", "equipment"}}}));
}

}  // namespace
}  // namespace qv
