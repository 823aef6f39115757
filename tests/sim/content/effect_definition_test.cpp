/*
 * Pins the built-in effect table, the rules of validate and the dictionary conversion of
 * EffectDefinition. The table tests fix the order of the effects and compare the amounts and
 * durations they quote with the Balance constants, so that descriptions and rules cannot drift
 * apart. The validation test damages copies of one sound record and compares complete error lists.
 * The dictionary tests show that from_dict replaces values of the wrong type but does no range
 * checking, which is left to validate.
 */
#include "sim/content/effect_definition.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <set>

#include "sim/balance.hpp"
#include "sim/upgrades.hpp"

namespace qv {
namespace {

// Returns a pointer into the caller's vector, or null if the id is missing. The vector must
// outlive the pointer, which is why the tests keep the table in a local variable and don't pass a
// temporary.
const EffectDefinition* find_effect(const std::vector<EffectDefinition>& effects, const std::string& id) {
    for (const auto& e : effects) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

TEST(EffectDefinitionBuiltIns, RegistrationOrderAndSoundness) {
    // Registration order is the registry's iteration order; changing it must be deliberate.
    const std::vector<std::string> expected{
        "weapon_damage",          "helm_armor",
        "peon_life",              "shield_armor",
        "wings_speed",            "wings_attack_speed",
        "crit_chance",            "stun_chance",
        "poison_chance",          "evasion_chance",
        "reflect_damage",         "pulverize_chance",
        "spawn_rate",             "food_cap",
        "wall_fortification",     "tower_guard_damage",
        "super_unit_profile",     "treant_detonate_kill_gold",
        "treant_detonate_kill_lumber", "goblin_greed_kill_gold",
        "goblin_greed_kill_lumber", "bandit_pickpocket_hit_gold",
        "bandit_pickpocket_hit_lumber"};
    const auto effects = EffectDefinition::built_in_effects();
    // Has to end the test on a mismatch, because the loop uses positions from effects to index the
    // 23 expected ids.
    ASSERT_EQ(effects.size(), 23u);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < effects.size(); ++i) {
        const auto& e = effects[i];
        EXPECT_EQ(e.id, expected[i]);
        EXPECT_TRUE(e.validate().empty()) << e.id;
        EXPECT_TRUE(seen.insert(e.id).second) << "duplicate " << e.id;
        // Holds even for effects named after a chance, such as crit_chance: the built-in records
        // quote no percentage per tier.
        EXPECT_EQ(e.chance_pct_per_tier, 0) << e.id;
        EXPECT_EQ(e.max_stacks, 1) << e.id;
        EXPECT_FALSE(e.tags.empty()) << e.id;
    }
}

TEST(EffectDefinitionBuiltIns, QuotedNumbersAreTheRuleConstants) {
    struct Row {
        const char* id;
        const char* kind;
        const char* target;
        std::int64_t amount;
        std::int64_t duration;
    };
    // Every non-zero number the table quotes; the rest of the rows quote 0.
    const Row rows[] = {
        {"peon_life", "stat_delta", "self_units", Balance::UNIT_HP_PER_ARMOR_TIER, 0},
        {"poison_chance", "status", "enemy_unit", 0, Balance::POISON_DURATION_TICKS},
        {"spawn_rate", "economy", "self_player", Balance::SPAWN_COUNT_PER_TIER, 0},
        {"food_cap", "cap_delta", "self_player", Balance::FOOD_CAP_PER_TIER, 0},
        {"wall_fortification", "stat_delta", "structure", Balance::BARRICADE_HP_PER_FORTIFY_TIER, 0},
        {"tower_guard_damage", "stat_delta", "structure", Balance::BARRICADE_TOWER_DAMAGE_PER_TIER, 0},
        {"super_unit_profile", "stat_delta", "self_units", 1, 0},
        {"treant_detonate_kill_gold", "economy", "self_player", Balance::RACE_TREANT_DETONATE_KILL_GOLD, 0},
        {"treant_detonate_kill_lumber", "economy", "self_player", Balance::RACE_TREANT_DETONATE_KILL_LUMBER, 0},
        {"goblin_greed_kill_gold", "economy", "self_player", Balance::RACE_GOBLIN_GREED_KILL_GOLD, 0},
        {"goblin_greed_kill_lumber", "economy", "self_player", Balance::RACE_GOBLIN_GREED_KILL_LUMBER, 0},
        {"bandit_pickpocket_hit_gold", "economy", "enemy_unit", Balance::RACE_BANDIT_PICKPOCKET_HIT_GOLD, 0},
        {"bandit_pickpocket_hit_lumber", "economy", "enemy_unit", Balance::RACE_BANDIT_PICKPOCKET_HIT_LUMBER, 0},
    };
    const auto effects = EffectDefinition::built_in_effects();
    std::int64_t nonzero = 0;
    // An effect counts once if its amount or its duration is non-zero, and the total must equal
    // the 13 rows above. An effect that gains a number without getting a row fails here, and so
    // does a constant that drops to 0. Without this count the loop below would check the listed
    // effects and miss the others.
    for (const auto& e : effects) nonzero += (e.amount_per_tier != 0 || e.duration_ticks != 0) ? 1 : 0;
    EXPECT_EQ(nonzero, static_cast<std::int64_t>(std::size(rows)));
    for (const auto& r : rows) {
        const auto* e = find_effect(effects, r.id);
        // Stops before the pointer is used, as a renamed effect would make it null.
        ASSERT_NE(e, nullptr) << r.id;
        EXPECT_EQ(e->kind, r.kind) << r.id;
        EXPECT_EQ(e->target, r.target) << r.id;
        EXPECT_EQ(e->amount_per_tier, r.amount) << r.id;
        EXPECT_EQ(e->duration_ticks, r.duration) << r.id;
    }
    // Spot values, so a changed constant shows up here too.
    EXPECT_EQ(find_effect(effects, "poison_chance")->duration_ticks, 30);
    EXPECT_EQ(find_effect(effects, "wall_fortification")->amount_per_tier, 75);
}

// The effect and the armor upgrade each supply this name through their own catalog, so a rename
// has to be made in both. They belong together: peon_life quotes the hit points gained per armor
// tier.
TEST(EffectDefinitionBuiltIns, ConditioningNameMatchesTheArmorUpgrade) {
    const auto effects = EffectDefinition::built_in_effects();
    EXPECT_EQ(find_effect(effects, "peon_life")->display_name, "Conditioning");
    EXPECT_EQ(UpgradeCatalog::display_name("armor"), "Conditioning");
}

TEST(EffectDefinitionValidate, BrokenRecords) {
    const EffectDefinition sound = EffectDefinition::create("e", "E", "stat_delta", "self_units", "max_hp", 1);
    struct Case {
        const char* name;
        void (*breakit)(EffectDefinition&);
        std::vector<std::string> errors;
    };
    // The chance rows mark an inclusive range: 100 passes, while 101 and -1 fail with the same
    // error. Kind and target only have to be non-empty, so an unlisted value such as "weird" is
    // accepted and a typing mistake there goes unnoticed by validate. A stack limit of 0 is an
    // error, but a duration of 0 is fine, as the sound record shows.
    const Case cases[] = {
        {"sound", [](EffectDefinition&) {}, {}},
        {"no_id", [](EffectDefinition& e) { e.id.clear(); }, {"effect_id_required"}},
        {"no_name", [](EffectDefinition& e) { e.display_name.clear(); }, {"effect_display_name_required"}},
        {"no_kind", [](EffectDefinition& e) { e.kind.clear(); }, {"effect_kind_required"}},
        {"no_target", [](EffectDefinition& e) { e.target.clear(); }, {"effect_target_required"}},
        {"no_stat", [](EffectDefinition& e) { e.stat.clear(); }, {"effect_stat_required"}},
        {"zero_stacks", [](EffectDefinition& e) { e.max_stacks = 0; }, {"effect_max_stacks_invalid"}},
        {"negative_chance", [](EffectDefinition& e) { e.chance_pct_per_tier = -1; }, {"effect_chance_invalid"}},
        {"chance_over_100", [](EffectDefinition& e) { e.chance_pct_per_tier = 101; }, {"effect_chance_invalid"}},
        {"chance_100", [](EffectDefinition& e) { e.chance_pct_per_tier = 100; }, {}},
        {"negative_duration", [](EffectDefinition& e) { e.duration_ticks = -1; }, {"effect_duration_invalid"}},
        {"unlisted_kind_is_fine", [](EffectDefinition& e) { e.kind = "weird"; e.target = "elsewhere"; }, {}},
        {"everything",
         [](EffectDefinition& e) { e = EffectDefinition{}; e.kind.clear(); e.target.clear(); e.max_stacks = -3;
                                   // With the text fields emptied and the numbers out of range,
                                   // all eight errors appear in one call, in the order validate
                                   // checks them. Kind and target are cleared by hand after the
                                   // reset because a record read without them gets stat_delta and
                                   // self_units.
                                   e.chance_pct_per_tier = 500; e.duration_ticks = -9; },
         {"effect_id_required", "effect_display_name_required", "effect_kind_required", "effect_target_required",
          "effect_stat_required", "effect_max_stacks_invalid", "effect_chance_invalid", "effect_duration_invalid"}},
    };
    for (const auto& c : cases) {
        EffectDefinition e = sound;
        c.breakit(e);
        EXPECT_EQ(e.validate(), c.errors) << c.name;
    }
}

TEST(EffectDefinitionDict, ReadingFallsBackToDefaults) {
    // Id, display name and stat are the fields without a usable default. Supplying just these
    // three gives a record that validates.
    const Json d{{"id", "x"}, {"display_name", "X"}, {"stat", "max_hp"}};
    const auto e = EffectDefinition::from_dict(d);
    EXPECT_EQ(e.kind, "stat_delta");
    EXPECT_EQ(e.target, "self_units");
    EXPECT_EQ(e.max_stacks, 1);
    EXPECT_TRUE(e.validate().empty());

    // Wrong types read as defaults, reals truncate, non-text tags are dropped; never a crash.
    const Json bad{{"id", 7},          {"kind", Json::array()}, {"amount_per_tier", 4.9}, {"max_stacks", "two"},
                   {"duration_ticks", -2.5}, {"tags", Json::array({"a", 1, nullptr, "b"})}};
    // Truncation goes toward zero, so -2.5 becomes -2 and not -3. The negative duration is kept as
    // read, although validate would reject it, so code that loads outside data has to call
    // validate afterwards.
    const auto b = EffectDefinition::from_dict(bad);
    EXPECT_EQ(b.id, "");
    EXPECT_EQ(b.kind, "stat_delta");
    EXPECT_EQ(b.amount_per_tier, 4);
    EXPECT_EQ(b.max_stacks, 1);
    EXPECT_EQ(b.duration_ticks, -2);
    EXPECT_EQ(b.tags, (std::vector<std::string>{"a", "b"}));
    // A root that is not an object gives the same result as a default record and does not throw.
    for (const Json& junk : {Json(), Json(3), Json::array(), Json("text")}) {
        EXPECT_EQ(EffectDefinition::from_dict(junk).to_dict(), EffectDefinition{}.to_dict());
    }
}

TEST(EffectDefinitionDict, RoundTripsEveryBuiltIn) {
    for (const auto& e : EffectDefinition::built_in_effects()) {
        const Json d = e.to_dict();
        // Ten keys are demanded because a field forgotten in both to_dict and from_dict would
        // still survive the comparison on the next line.
        EXPECT_EQ(d.size(), 10u) << e.id;
        EXPECT_EQ(EffectDefinition::from_dict(d).to_dict(), d) << e.id;
    }
    // Position 8 is poison_chance, chosen by registration order. Its duration is written as the
    // literal 30, so a changed poison constant needs an edit here too.
    const auto poison = EffectDefinition::built_in_effects()[8].to_dict();
    EXPECT_EQ(poison, (Json{{"id", "poison_chance"},
                            {"display_name", "Poison Chance"},
                            {"kind", "status"},
                            {"target", "enemy_unit"},
                            {"stat", "poison_table"},
                            {"amount_per_tier", 0},
                            {"chance_pct_per_tier", 0},
                            {"duration_ticks", 30},
                            {"max_stacks", 1},
                            {"tags", {"upgrade", "passive", "combat_proc", "damage_over_time", "slow"}}}));
}

}  // namespace
}  // namespace qv
