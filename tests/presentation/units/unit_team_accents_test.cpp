// Team accents on the packaged bodies: hero crests and the devil's team cloth.
#include <gtest/gtest.h>

#include "engine/resource/material.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/units/unit_model_loader.hpp"
#include "presentation/units/unit_node_queries.hpp"
#include "presentation/units/unit_team_accents.hpp"

namespace qv {
namespace {

// Names of the surfaces that carry an override, with the override's name.
std::vector<std::string> overrides(engine::Node3D* body) {
    // One entry for each overridden surface, repeats included, in mesh and surface order. An empty
    // list therefore means that no surface was changed.
    std::vector<std::string> out;
    for (engine::MeshInstance3D* m : UnitNodeQueries::all_mesh_instances(body)) {
        for (std::size_t s = 0; s < m->surface_count(); ++s) {
            if (auto o = m->surface_override_material(s)) out.push_back(o->resource_name);
        }
    }
    return out;
}

TEST(UnitTeamAccents, OnlyCrestsAndTheDevilClothChange) {
    engine::SceneTree tree;
    UnitModelLoader loader;
    const glm::vec3 team(0.1f, 0.4f, 0.9f);

    engine::Node3D* human = loader.instantiate_scene("assets/factions/human/units/recruit/unit_body.glb", tree);
    ASSERT_NE(human, nullptr);
    // apply returns the number of surfaces it changed. Even with none, the contract and the count
    // are still written on the body, and the default of -1 below tells a stored 0 from a missing
    // one.
    EXPECT_EQ(UnitTeamAccents::apply(human, "human", team, false), 0);
    EXPECT_TRUE(overrides(human).empty());
    EXPECT_EQ(human->meta_string("team_accent_contract"), "player_team_detail_v2");
    EXPECT_EQ(human->meta_int("team_accent_surface_count", -1), 0);

    engine::Node3D* devil = loader.instantiate_scene("assets/factions/devil/units/recruit/unit_body.glb", tree);
    ASSERT_NE(devil, nullptr);
    EXPECT_EQ(UnitTeamAccents::apply(devil, "devil", team, false), 1);
    // Comparing the whole list proves both that the cloth is the only surface overridden and that
    // it got the right material.
    ASSERT_EQ(overrides(devil), std::vector<std::string>{"TeamAccent_devil_devilteamcolor_cloth"});
    for (engine::MeshInstance3D* m : UnitNodeQueries::all_mesh_instances(devil)) {
        for (std::size_t s = 0; s < m->surface_count(); ++s) {
            // A surface without an override gives null and is skipped; the checks above have
            // already settled that one exists. The raw pointer stays valid because the mesh goes
            // on holding the material.
            auto* shader = dynamic_cast<engine::ShaderMaterial*>(m->surface_override_material(s).get());
            if (shader == nullptr) continue;
            EXPECT_EQ(shader->shader_path, "assets/shaders/unit_team_accent");
            // std::get throws if the parameter holds another type, so this checks the stored type
            // along with the value.
            EXPECT_EQ(std::get<int>(*shader->param("accent_mode")), 4);
            EXPECT_EQ(std::get<glm::vec3>(*shader->param("team_color")), team);
            for (const char* p : {"albedo_texture", "base_color", "base_roughness", "base_metallic", "use_orm", "use_normal"}) {
                EXPECT_TRUE(shader->has_param(p)) << p;
            }
        }
    }
    // The same cloth on another race's body is left alone.
    engine::Node3D* other = loader.instantiate_scene("assets/factions/devil/units/recruit/unit_body.glb", tree);
    // This is the same model file that gave 1 above, so the race passed in decides the result and
    // not the surface alone.
    EXPECT_EQ(UnitTeamAccents::apply(other, "orc", team, false), 0);

    engine::Node3D* hero = loader.instantiate_scene("assets/heroes/aegis_marshal/aegis_marshal.glb", tree);
    ASSERT_NE(hero, nullptr);
    // The last argument marks a hero. The changed surface then gets a standard material with a
    // glow, not the team shader used for the cloth.
    EXPECT_EQ(UnitTeamAccents::apply(hero, "human", team, true), 1);
    for (engine::MeshInstance3D* m : UnitNodeQueries::all_mesh_instances(hero)) {
        for (std::size_t s = 0; s < m->surface_count(); ++s) {
            auto* crest = dynamic_cast<engine::StandardMaterial*>(m->surface_override_material(s).get());
            if (crest == nullptr) continue;
            EXPECT_EQ(crest->resource_name, "AegisMarshalCrest");
            EXPECT_TRUE(crest->emission_enabled);
            EXPECT_FLOAT_EQ(crest->emission_energy_multiplier, 0.16f);
            // The crest mixes the team colour with a little white: for red, 0.1 * 0.92 + 0.08 =
            // 0.172.
            EXPECT_NEAR(crest->albedo_color.r, 0.1f * 0.92f + 0.08f, 1e-6);
        }
    }
    // The mode comes from the race name alone, with no body needed.
    EXPECT_EQ(UnitTeamAccents::accent_mode("elf"), 2);
    EXPECT_EQ(UnitTeamAccents::accent_mode("gnome"), 0);
}

// The first team-accent override of a body.
std::shared_ptr<engine::Material> first_override(engine::Node3D* body) {
    // Gives null when no surface has an override. Two untouched bodies would then compare equal,
    // so callers first assert that apply changed a surface on each.
    for (engine::MeshInstance3D* m : UnitNodeQueries::all_mesh_instances(body)) {
        for (std::size_t s = 0; s < m->surface_count(); ++s) {
            if (auto o = m->surface_override_material(s)) return o;
        }
    }
    return nullptr;
}

// Bodies of one model and team wear one accent material, so a crowd of them
// draws as one instanced call; another team gets its own.
TEST(UnitTeamAccents, BodiesOfOneTeamShareTheirAccent) {
    engine::SceneTree tree;
    UnitModelLoader loader;
    const glm::vec3 blue(0.1f, 0.4f, 0.9f);
    const glm::vec3 red(0.9f, 0.1f, 0.1f);
    const char* devil_path = "assets/factions/devil/units/recruit/unit_body.glb";
    engine::Node3D* a = loader.instantiate_scene(devil_path, tree);
    engine::Node3D* b = loader.instantiate_scene(devil_path, tree);
    engine::Node3D* c = loader.instantiate_scene(devil_path, tree);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    ASSERT_EQ(UnitTeamAccents::apply(a, "devil", blue, false), 1);
    ASSERT_EQ(UnitTeamAccents::apply(b, "devil", blue, false), 1);
    ASSERT_EQ(UnitTeamAccents::apply(c, "devil", red, false), 1);
    // Comparing shared pointers compares identity, so two equal but separate materials would fail
    // here, as the shared draw call requires.
    EXPECT_EQ(first_override(a), first_override(b));
    ASSERT_NE(first_override(a), first_override(c));
    auto* blue_cloth = dynamic_cast<engine::ShaderMaterial*>(first_override(a).get());
    auto* red_cloth = dynamic_cast<engine::ShaderMaterial*>(first_override(c).get());
    ASSERT_TRUE(blue_cloth != nullptr && red_cloth != nullptr);
    // Red was applied after both blue bodies, so this also shows that giving another team its
    // accent does not recolour the material already shared.
    EXPECT_EQ(std::get<glm::vec3>(*blue_cloth->param("team_color")), blue);
    EXPECT_EQ(std::get<glm::vec3>(*red_cloth->param("team_color")), red);

    const char* hero_path = "assets/heroes/aegis_marshal/aegis_marshal.glb";
    engine::Node3D* h1 = loader.instantiate_scene(hero_path, tree);
    engine::Node3D* h2 = loader.instantiate_scene(hero_path, tree);
    ASSERT_TRUE(h1 != nullptr && h2 != nullptr);
    // Hero crests take a different material type from the cloth, so sharing is checked for them
    // separately, with both heroes in one team colour.
    ASSERT_EQ(UnitTeamAccents::apply(h1, "human", red, true), 1);
    ASSERT_EQ(UnitTeamAccents::apply(h2, "human", red, true), 1);
    EXPECT_EQ(first_override(h1), first_override(h2));
}

}  // namespace
}  // namespace qv
