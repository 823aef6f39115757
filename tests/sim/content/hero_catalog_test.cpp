/*
 * Checks how HeroCatalog answers id lookups, resolves raw definitions into profiles and validates
 * rosters. The table-driven tests attach the id or case name to each assertion in their loops, so
 * a failure names its row. Lookup tests hold the dictionary view and the typed profile to the same
 * numbers. Roster tests damage two small heroes and compare the whole error list, so the order of
 * errors counts as well. A callback stands in for the model files, except where the built-in
 * roster is checked against the disk.
 */
#include "sim/content/hero_catalog.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace qv {
namespace {

using Heroes = std::vector<std::pair<std::string, Json>>;

// An id must match exactly to exist: "Trailblazer" fails on case and " trailblazer" on its leading
// space. Both fall back to aegis_marshal, so a caller that must notice a bad id has to ask
// exists().
TEST(HeroCatalogIds, NormalisationAndExistence) {
    struct Case {
        const char* id;
        bool exists;
        const char* normalized;
    };
    const Case cases[] = {
        {"aegis_marshal", true, "aegis_marshal"}, {"trailblazer", true, "trailblazer"},
        {"legacy_hero", true, "legacy_hero"},     {"", false, "aegis_marshal"},
        {"unknown", false, "aegis_marshal"},      {"Trailblazer", false, "aegis_marshal"},
        {" trailblazer", false, "aegis_marshal"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HeroCatalog::exists(c.id), c.exists) << c.id;
        EXPECT_EQ(HeroCatalog::normalized_id(c.id), c.normalized) << c.id;
        // profile() returns a pointer, so this compares addresses: a bad id must hand out the very
        // record of its fallback hero, not an equal copy.
        EXPECT_EQ(HeroCatalog::profile(c.id), HeroCatalog::profile(c.normalized)) << c.id;
    }
    auto ids = HeroCatalog::selectable_ids();
    // legacy_hero exists but is not selectable, so the two properties are separate. The vector
    // comparison also fixes the order.
    EXPECT_EQ(ids, (std::vector<std::string>{"aegis_marshal", "trailblazer"}));
    ids.push_back("legacy_hero");
    EXPECT_EQ(HeroCatalog::selectable_ids().size(), 2u);
}

TEST(HeroCatalogQueries, PresentationPerHero) {
    struct Case {
        const char* id;
        const char* label;
        const char* appearance;
        const char* model;
        bool approved;
    };
    const Case cases[] = {
        {"legacy_hero", "Legacy Hero \xC2\xB7 Compatibility", "legacy_race_hero", "", false},
        {"aegis_marshal", "Aegis Marshal \xC2\xB7 Guardian", "aegis_marshal_v1",
         "assets/heroes/aegis_marshal/aegis_marshal.glb", true},
        {"trailblazer", "Trailblazer \xC2\xB7 Skirmisher", "trailblazer_v1",
         "assets/heroes/trailblazer/trailblazer.glb", true},
        // An unknown id answers with the default hero's data, not its own id.
        {"nobody", "Aegis Marshal \xC2\xB7 Guardian", "aegis_marshal_v1",
         "assets/heroes/aegis_marshal/aegis_marshal.glb", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HeroCatalog::selection_label(c.id), c.label) << c.id;
        EXPECT_EQ(HeroCatalog::appearance_key(c.id), c.appearance) << c.id;
        EXPECT_EQ(HeroCatalog::model_path(c.id), c.model) << c.id;
        EXPECT_EQ(HeroCatalog::production_model_approved(c.id), c.approved) << c.id;
    }
    EXPECT_EQ(HeroCatalog::display_name("trailblazer"), "Trailblazer");
    EXPECT_FALSE(HeroCatalog::get_definition("legacy_hero").contains("visual_contract"));
    EXPECT_EQ(HeroCatalog::get_definition("trailblazer")["visual_contract"], "launch_hero_rig24_crest_v1");
}

// legacy_hero shows the same 35, 50 and 2 that resolve_profile gives an empty definition. The
// other two heroes need a caution value of their own: the default of retreat plus 15 would give
// aegis_marshal 45 instead of 50 and trailblazer 57 instead of 62.
TEST(HeroCatalogQueries, AutonomyThresholdsAndStatModifiers) {
    struct Case {
        const char* id;
        std::int64_t retreat, caution, margin;
        Json mods;
    };
    // These numbers drive hero behaviour in recorded matches; changing them must be deliberate.
    const Case cases[] = {
        {"legacy_hero", 35, 50, 2, Json::object()},
        {"aegis_marshal", 30, 50, 2,
         {{"max_hp_flat", 40}, {"damage_flat", -1}, {"speed_flat", -25}, {"attack_cooldown_delta", 0},
          {"damage_reduction_flat", 2}}},
        {"trailblazer", 42, 62, 1,
         {{"max_hp_flat", -30}, {"damage_flat", 2}, {"speed_flat", 30}, {"attack_cooldown_delta", -1},
          {"damage_reduction_flat", 0}}},
        {"", 30, 50, 2,
         {{"max_hp_flat", 40}, {"damage_flat", -1}, {"speed_flat", -25}, {"attack_cooldown_delta", 0},
          {"damage_reduction_flat", 2}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HeroCatalog::auto_retreat_hp_percent(c.id), c.retreat) << c.id;
        EXPECT_EQ(HeroCatalog::auto_caution_hp_percent(c.id), c.caution) << c.id;
        EXPECT_EQ(HeroCatalog::auto_outnumber_margin(c.id), c.margin) << c.id;
        // The dictionary is compared whole, so a modifier of 0, such as attack_cooldown_delta for
        // aegis_marshal, must still be listed; leaving out the key would fail.
        EXPECT_EQ(HeroCatalog::stat_modifiers(c.id), c.mods) << c.id;
        // The typed view the simulation reads agrees with the dictionary.
        const auto& m = HeroCatalog::profile(c.id)->stat_modifiers;
        EXPECT_EQ(m.max_hp_flat, c.mods.value("max_hp_flat", 0)) << c.id;
        EXPECT_EQ(m.damage_flat, c.mods.value("damage_flat", 0)) << c.id;
        EXPECT_EQ(m.speed_flat, c.mods.value("speed_flat", 0)) << c.id;
        EXPECT_EQ(m.attack_cooldown_delta, c.mods.value("attack_cooldown_delta", 0)) << c.id;
        EXPECT_EQ(m.damage_reduction_flat, c.mods.value("damage_reduction_flat", 0)) << c.id;
    }
}

TEST(HeroCatalogQueries, ReturnedDictionariesAreCopies) {
    Json def = HeroCatalog::get_definition("trailblazer");
    def["display_name"] = "Changed";
    // Writing into the nested object as well tells a deep copy from one that shares its inner
    // dictionaries with the catalog.
    def["stat_modifiers"]["max_hp_flat"] = 999;
    Json mods = HeroCatalog::stat_modifiers("trailblazer");
    mods["speed_flat"] = 0;
    EXPECT_EQ(HeroCatalog::get_definition("trailblazer")["display_name"], "Trailblazer");
    EXPECT_EQ(HeroCatalog::stat_modifiers("trailblazer")["max_hp_flat"], -30);
    EXPECT_EQ(HeroCatalog::stat_modifiers("trailblazer")["speed_flat"], 30);
    EXPECT_EQ(HeroCatalog::profile("trailblazer")->stat_modifiers.max_hp_flat, -30);
}

TEST(HeroCatalogResolve, FallbacksAndClamps) {
    struct Case {
        const char* name;
        Json definition;
        std::int64_t retreat, caution, margin;
    };
    // Retreat defaults to 35 and is held to 20..60. Caution defaults to the clamped retreat plus
    // 15 and is held between that retreat and 80. The margin defaults to 2 and is held to 1..4. A
    // retreat of 70 with no caution becomes 60, and caution 60 + 15 = 75; adding before clamping
    // would give 80 instead. A given caution of 10 is raised to 60, so it does not fall below
    // retreat.
    const Case cases[] = {
        {"empty", Json::object(), 35, 50, 2},
        {"not_a_dict", Json("junk"), 35, 50, 2},
        {"low", {{"auto_retreat_hp_percent", 10}, {"auto_caution_hp_percent", 5}}, 20, 20, 2},
        {"high_retreat_default_caution", {{"auto_retreat_hp_percent", 70}}, 60, 75, 2},
        {"caution_below_retreat", {{"auto_retreat_hp_percent", 70}, {"auto_caution_hp_percent", 10}}, 60, 60, 2},
        {"caution_above_cap", {{"auto_caution_hp_percent", 95}}, 35, 80, 2},
        {"margin_low", {{"auto_outnumber_margin", 0}}, 35, 50, 1},
        {"margin_high", {{"auto_outnumber_margin", 9}}, 35, 50, 4},
        {"reals_truncate", {{"auto_retreat_hp_percent", 42.9}, {"auto_outnumber_margin", 3.7}}, 42, 57, 3},
        {"wrong_types", {{"auto_retreat_hp_percent", "40"}, {"auto_outnumber_margin", true}}, 35, 50, 2},
        // A real out of the 64-bit range is refused and reads as the default.
        {"out_of_range_real", {{"auto_retreat_hp_percent", 1e300}, {"auto_caution_hp_percent", -1e300}}, 35, 50, 2},
        {"extreme_ints",
         {{"auto_retreat_hp_percent", INT64_MAX}, {"auto_caution_hp_percent", INT64_MIN},
          {"auto_outnumber_margin", INT64_MIN}},
         60, 60, 1},
    };
    for (const auto& c : cases) {
        const auto p = HeroCatalog::resolve_profile("custom", c.definition);
        EXPECT_EQ(p.auto_retreat_hp_percent, c.retreat) << c.name;
        EXPECT_EQ(p.auto_caution_hp_percent, c.caution) << c.name;
        EXPECT_EQ(p.auto_outnumber_margin, c.margin) << c.name;
    }
    const auto bare = HeroCatalog::resolve_profile("custom", Json::object());
    EXPECT_EQ(bare.display_name, "Hero");
    EXPECT_EQ(bare.selection_label, "Hero \xC2\xB7 Fighter");
    EXPECT_EQ(bare.appearance_key, "custom");
    EXPECT_EQ(bare.model_path, "");
    EXPECT_FALSE(bare.production_model_approved);
    EXPECT_EQ(bare.stat_modifiers.max_hp_flat, 0);
    // The default label is built from the resolved display name, so giving a name alone changes
    // the label too.
    EXPECT_EQ(HeroCatalog::resolve_profile("x", {{"display_name", "Zed"}}).selection_label, "Zed \xC2\xB7 Fighter");
}

// Builds a hero that passes each roster check. The tag feeds the three values that must differ
// between heroes: "a" gives a_look, assets/a.glb and a_skill. Json::array keeps skills a list
// although it has one element.
Json sound_hero(const std::string& tag) {
    return Json{{"appearance_key", tag + "_look"},
                {"model_path", "assets/" + tag + ".glb"},
                {"visual_contract", "rig"},
                {"production_model_approved", true},
                {"skills", Json::array({Json{{"id", tag + "_skill"}, {"name", "N"}, {"effect", "E"}}})},
                {"stat_modifiers", {{"max_hp_flat", 1}}}};
}

TEST(HeroCatalogRoster, BrokenRosters) {
    const auto all_models = [](const std::string&) { return true; };
    struct Case {
        const char* name;
        void (*breakit)(Json& a, Json& b);
        std::vector<std::string> errors;
    };
    // A clash is charged to the later hero, so b is named when it repeats something of a.
    // Appearance keys are trimmed first: " a_look\t" counts as a_look. A blank or absent value
    // gets the same "not unique" error as a repeated one. A missing contract is accepted once
    // approval is withdrawn, whereas a missing model path is reported even then.
    const Case cases[] = {
        {"sound", [](Json&, Json&) {}, {}},
        {"shared_appearance_after_trim",
         [](Json&, Json& b) { b["appearance_key"] = " a_look\t"; },
         {"hero_appearance_not_unique:b"}},
        {"blank_appearance", [](Json& a, Json&) { a["appearance_key"] = "  "; }, {"hero_appearance_not_unique:a"}},
        {"shared_model", [](Json& a, Json& b) { b["model_path"] = a["model_path"]; }, {"hero_model_slot_not_unique:b"}},
        {"no_model_unapproved",
         [](Json& a, Json&) { a.erase("model_path"); a["production_model_approved"] = false; },
         {"hero_model_slot_not_unique:a"}},
        {"approved_without_contract", [](Json&, Json& b) { b.erase("visual_contract"); },
         {"hero_visual_contract_missing:b"}},
        {"unapproved_without_contract",
         [](Json& a, Json&) { a.erase("visual_contract"); a["production_model_approved"] = false; }, {}},
        {"no_skills", [](Json& a, Json&) { a["skills"] = Json::array(); }, {"hero_skills_not_gameplay_backed:a"}},
        {"no_modifiers", [](Json&, Json& b) { b.erase("stat_modifiers"); }, {"hero_skills_not_gameplay_backed:b"}},
        {"skill_shared_across_heroes", [](Json& a, Json& b) { b["skills"].push_back(a["skills"][0]); },
         {"hero_skill_not_unique:b"}},
        {"skill_without_id", [](Json& a, Json&) { a["skills"].push_back(Json{{"name", "N"}}); },
         {"hero_skill_not_unique:a"}},
        {"definition_not_a_dict", [](Json& a, Json&) { a = Json(5); },
         {"hero_appearance_not_unique:a", "hero_model_slot_not_unique:a", "hero_skills_not_gameplay_backed:a"}},
        {"in_step_order",
         [](Json& a, Json& b) {
             // Copying a whole makes b repeat its appearance, model and skill at once. The skill
             // error comes twice, for the copied skill and for the one added next, so it is raised
             // per skill, not per hero.
             b = a;
             b["skills"].push_back(Json{{"id", ""}});
             b.erase("visual_contract");
         },
         {"hero_appearance_not_unique:b", "hero_model_slot_not_unique:b", "hero_visual_contract_missing:b",
          "hero_skill_not_unique:b", "hero_skill_not_unique:b"}},
    };
    for (const auto& c : cases) {
        // Built anew for each row, since breakit changes them in place and the damage would carry
        // over to the next row.
        Json a = sound_hero("a");
        Json b = sound_hero("b");
        c.breakit(a, b);
        EXPECT_EQ(HeroCatalog::validate_roster({{"a", a}, {"b", b}}, all_models), c.errors) << c.name;
    }
    const auto only_a = [](const std::string& path) { return path == "assets/a.glb"; };
    EXPECT_EQ(HeroCatalog::validate_roster({{"a", sound_hero("a")}, {"b", sound_hero("b")}}, only_a),
              (std::vector<std::string>{"hero_approved_model_missing:b"}));
    // Without a callback no model can be confirmed, so the approved hero is reported; the check is
    // not skipped.
    EXPECT_EQ(HeroCatalog::validate_roster({{"a", sound_hero("a")}}, nullptr),
              (std::vector<std::string>{"hero_approved_model_missing:a"}));
}

TEST(HeroCatalogRoster, BuiltInRosterIsConsistentApartFromPackagedModels) {
    Heroes heroes;
    for (const auto& id : HeroCatalog::selectable_ids()) heroes.emplace_back(id, HeroCatalog::get_definition(id));
    EXPECT_TRUE(HeroCatalog::validate_roster(heroes, [](const std::string&) { return true; }).empty());

    // Only the packaged model files can make the real check fail.
    std::vector<std::string> expected;
    // The expectation follows the files present, so the test holds with or without the assets. It
    // does not look at approval, which fits as long as each selectable hero is approved.
    for (const auto& id : HeroCatalog::selectable_ids()) {
        if (!HeroCatalog::packaged_model_exists(HeroCatalog::model_path(id))) {
            expected.push_back("hero_approved_model_missing:" + id);
        }
    }
    EXPECT_EQ(HeroCatalog::validate_selectable_roster(), expected);
    EXPECT_FALSE(HeroCatalog::packaged_model_exists(""));
    EXPECT_FALSE(HeroCatalog::packaged_model_exists("assets/heroes/none/none.glb"));
}

TEST(HeroCatalogThreads, FirstCallsFromManyThreadsSeeTheWholeTable) {
    // Runs in its own process under ctest, so these are the first lookups.
    std::vector<std::thread> threads;
    // One int per thread and not a vector<bool>: separate ints may be written at the same time,
    // whereas packed bools share storage and would race.
    std::vector<int> ok(8, 0);
    for (std::size_t i = 0; i < ok.size(); ++i) {
        threads.emplace_back([&ok, i] {
            const auto* p = HeroCatalog::profile(i % 2 ? "trailblazer" : "legacy_hero");
            ok[i] = (p->auto_caution_hp_percent == (i % 2 ? 62 : 50)) && HeroCatalog::exists("aegis_marshal") &&
                    HeroCatalog::selection_label("x") == "Aegis Marshal \xC2\xB7 Guardian";
        });
    }
    // Joining must come before the comparison: it makes the workers' writes to ok visible here,
    // and destroying a thread that is still joinable would end the process.
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, std::vector<int>(8, 1));
}

}  // namespace
}  // namespace qv
