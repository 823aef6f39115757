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
    EXPECT_EQ(UnitTeamAccents::apply(human, "human", team, false), 0);
    EXPECT_TRUE(overrides(human).empty());
    EXPECT_EQ(human->meta_string("team_accent_contract"), "player_team_detail_v2");
    EXPECT_EQ(human->meta_int("team_accent_surface_count", -1), 0);

    engine::Node3D* devil = loader.instantiate_scene("assets/factions/devil/units/recruit/unit_body.glb", tree);
    ASSERT_NE(devil, nullptr);
    EXPECT_EQ(UnitTeamAccents::apply(devil, "devil", team, false), 1);
    ASSERT_EQ(overrides(devil), std::vector<std::string>{"TeamAccent_devil_devilteamcolor_cloth"});
    for (engine::MeshInstance3D* m : UnitNodeQueries::all_mesh_instances(devil)) {
        for (std::size_t s = 0; s < m->surface_count(); ++s) {
            auto* shader = dynamic_cast<engine::ShaderMaterial*>(m->surface_override_material(s).get());
            if (shader == nullptr) continue;
            EXPECT_EQ(shader->shader_path, "assets/shaders/unit_team_accent");
            EXPECT_EQ(std::get<int>(*shader->param("accent_mode")), 4);
            EXPECT_EQ(std::get<glm::vec3>(*shader->param("team_color")), team);
            for (const char* p : {"albedo_texture", "base_color", "base_roughness", "base_metallic", "use_orm", "use_normal"}) {
                EXPECT_TRUE(shader->has_param(p)) << p;
            }
        }
    }
    // The same cloth on another race's body is left alone.
    engine::Node3D* other = loader.instantiate_scene("assets/factions/devil/units/recruit/unit_body.glb", tree);
    EXPECT_EQ(UnitTeamAccents::apply(other, "orc", team, false), 0);

    engine::Node3D* hero = loader.instantiate_scene("assets/heroes/aegis_marshal/aegis_marshal.glb", tree);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(UnitTeamAccents::apply(hero, "human", team, true), 1);
    for (engine::MeshInstance3D* m : UnitNodeQueries::all_mesh_instances(hero)) {
        for (std::size_t s = 0; s < m->surface_count(); ++s) {
            auto* crest = dynamic_cast<engine::StandardMaterial*>(m->surface_override_material(s).get());
            if (crest == nullptr) continue;
            EXPECT_EQ(crest->resource_name, "AegisMarshalCrest");
            EXPECT_TRUE(crest->emission_enabled);
            EXPECT_FLOAT_EQ(crest->emission_energy_multiplier, 0.16f);
            EXPECT_NEAR(crest->albedo_color.r, 0.1f * 0.92f + 0.08f, 1e-6);
        }
    }
    EXPECT_EQ(UnitTeamAccents::accent_mode("elf"), 2);
    EXPECT_EQ(UnitTeamAccents::accent_mode("gnome"), 0);
}

}  // namespace
}  // namespace qv
