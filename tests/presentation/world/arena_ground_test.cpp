/*
 * Checks arena ground grading, the full twelve-plot build and the handling of missing assets, each
 * on a BattlefieldFixture whose fatal callback appends to f.failures. The grading test passes
 * small hand-made nodes through the pass and reads back their overrides and metadata. The build
 * test runs add_ground on the packaged assets and inspects what it left under the world root. The
 * last two tests take assets away: a missing shader or texture ends in a logged warning, a missing
 * structure model in the fatal callback.
 */
#include "presentation/world/arena_ground.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/data_path.hpp"
#include "engine/app/log.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "presentation/offline_match_3d.hpp"
#include "battlefield_fixture.hpp"

namespace qv {
namespace {

// White is the neutral start: an override that comes back white was not tinted, and any other
// colour was put there by the grading.
std::shared_ptr<engine::StandardMaterial> named(const std::string& name) {
    auto m = std::make_shared<engine::StandardMaterial>();
    m->resource_name = name;
    m->albedo_color = glm::vec4(1.0f);
    return m;
}

// The material goes on the mesh's surface 0 and the node's own override slot stays empty, so an
// override found there later comes from the grading. The node is returned without a parent; the
// caller has to attach it.
engine::MeshInstance3D* mesh_node(engine::SceneTree& tree, const std::string& name,
                                  std::shared_ptr<engine::Material> material) {
    auto* node = tree.create<engine::MeshInstance3D>(name);
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->add_surface(engine::PrimitiveMesh::box_arrays(glm::vec3(1.0f)), std::move(material));
    node->set_mesh(mesh);
    return node;
}

TEST(ArenaGround, GradingRulesByMaterialAndNodeName) {
    testing::BattlefieldFixture f;
    ArenaGround& arena = f.battlefield->arena();
    auto* root = f.tree.create<engine::Node3D>("Arena");
    auto* grass = mesh_node(f.tree, "Plot_ReferenceGrassAndFlowers_01", named("Blades"));
    auto* ledge = mesh_node(f.tree, "North_Ledge", named("Cliff_Rock"));
    auto* dirt = mesh_node(f.tree, "Path", named("DirtStone"));
    auto* plain = mesh_node(f.tree, "Fence", named("Wood"));
    auto* terrain = mesh_node(f.tree, "AuthoredArenaV2ContinuousTerrain", named("Terrain"));
    auto* under = mesh_node(f.tree, "UnderTerrain", named("ground"));
    // Hanging it below the terrain mesh, not below the root, means a walk from the root meets it
    // only through the terrain node.
    terrain->add_child(under);
    for (engine::Node3D* n : std::initializer_list<engine::Node3D*>{grass, ledge, dirt, plain, terrain}) root->add_child(n);
    arena.grade_authored_arena_materials(root);
    EXPECT_NEAR(grass->position().y, -0.015f, 1e-7);
    EXPECT_TRUE(grass->meta_bool("terrain_contact_corrected"));
    // Its name makes every label a "flower" one.
    auto flower = std::dynamic_pointer_cast<engine::StandardMaterial>(grass->surface_override_material(0));
    ASSERT_NE(flower, nullptr);
    EXPECT_EQ(flower->albedo_color, glm::vec4(0.96f, 0.84f, 0.76f, 1.0f));
    EXPECT_FLOAT_EQ(flower->roughness, 0.96f);
    EXPECT_EQ(flower->texture_filter, engine::TextureFilter::linear_mipmap_anisotropic);
    // "cliff" is tested before "ledge".
    auto cliff = std::dynamic_pointer_cast<engine::ShaderMaterial>(ledge->surface_override_material(0));
    // The node name matches "ledge" and the material name matches "cliff", so only the order of
    // the rules decides the result.
    ASSERT_NE(cliff, nullptr);
    EXPECT_EQ(cliff->shader_path, "assets/shaders/authored_arena_v2_cliff");
    EXPECT_TRUE(cliff->has_param("rock_albedo"));
    EXPECT_TRUE(cliff->has_param("moss_ao"));
    auto stone = std::dynamic_pointer_cast<engine::StandardMaterial>(dirt->surface_override_material(0));
    EXPECT_EQ(stone->albedo_color, glm::vec4(0.8f, 0.74f, 0.66f, 1.0f));
    // No tint rule matches "Wood", so the colour stays white, yet the node still receives an
    // override of its own.
    auto wood = std::dynamic_pointer_cast<engine::StandardMaterial>(plain->surface_override_material(0));
    EXPECT_EQ(wood->albedo_color, glm::vec4(1.0f));
    EXPECT_NE(wood, plain->mesh()->surface_material(0));  // the asset's own material stays untouched
    // The terrain is replaced through the override for the whole node, not through a surface slot
    // as on the other meshes.
    auto terrain_material = std::dynamic_pointer_cast<engine::ShaderMaterial>(terrain->material_override());
    ASSERT_NE(terrain_material, nullptr);
    EXPECT_EQ(terrain_material->params().size(), 16u);
    EXPECT_TRUE(terrain->meta_bool("terrain_pbr_grading"));
    // Children of the terrain mesh keep their materials.
    EXPECT_EQ(under->surface_override_material(0), nullptr);
    // A second grading never lowers the embedded grass again.
    arena.grade_authored_arena_materials(root);
    // A drop applied twice would read -0.03, far outside the tolerance.
    EXPECT_NEAR(grass->position().y, -0.015f, 1e-7);
}

TEST(ArenaGround, TheTwelvePlotArenaStandsWithItsSkirtAndDressing) {
    testing::BattlefieldFixture f;
    std::vector<glm::vec3> garages;
    for (const glm::vec3& p : f.battlefield->plateaus().plateau_world_positions()) garages.push_back(p);
    // Only four of the twelve plots get a garage, so the dressing counts below also prove that the
    // eight empty plots are dressed.
    garages.resize(4);
    f.battlefield->add_ground(garages);
    // Stops here with the first failure text, before the node lookups. The message is streamed
    // only when the check fails, so front() is not called on an empty list.
    ASSERT_TRUE(f.failures.empty()) << f.failures.front();
    engine::Node3D* root = f.world.world_root();
    auto* skirt = dynamic_cast<engine::MeshInstance3D*>(root->get_child_by_name("AuthoredArenaOverscanSkirt"));
    ASSERT_NE(skirt, nullptr);
    // The map's 192 units and the camera's overscan margin.
    const float skirt_size = 192.0f + static_cast<float>(ArenaGround::OVERSCAN_MARGIN_WORLD);
    EXPECT_NEAR(skirt->aabb().size.x, skirt_size, 1e-3);
    // The authored height is never negative, so a skirt just below zero cannot share a height with
    // the arena surface where the two overlap.
    EXPECT_NEAR(skirt->position().y, -0.08f, 1e-7);
    auto skirt_material = std::dynamic_pointer_cast<engine::StandardMaterial>(skirt->material_override());
    ASSERT_NE(skirt_material, nullptr);
    // The texture scale follows the size, one unit of scale per 10 world units, so a wider margin
    // keeps the same texture density. The map's 192 units alone account for 19.2.
    EXPECT_NEAR(skirt_material->uv1_scale.x, skirt_size / 10.0f, 1e-4);
    engine::Node3D* arena = root->get_child_by_name("StrategyVillageGroundLayout");
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(arena->meta_int("terrain_plateau_count"), 12);
    EXPECT_TRUE(arena->meta_bool("terrain_runtime_asset_is_canonical_exact"));
    EXPECT_EQ(arena->meta_string("terrain_runtime_dressing_contract"), "canonical_deterministic_reference_dressing_v2");
    EXPECT_TRUE(f.ctx().canonical_authored_arena_reference_dressing);
    EXPECT_TRUE(f.terrain.has_grid());
    // Every one of the 12 plots is dressed, occupied or not; no clearing surface.
    EXPECT_EQ(arena->find_children("Forest_*", false).size(), 60u);
    // Plots are numbered from 0, so 11 is the last one. The forest count above is 5 for each of
    // the 12 plots.
    EXPECT_EQ(arena->find_children("BaseRim_11_*", false).size(), 8u);
    EXPECT_EQ(arena->find_children("OrganicDirtClearing_*", false).size(), 0u);
    EXPECT_GT(arena->meta_int("field_grove_count"), 0);
    // The signature comes from the four garages passed in, not from all twelve plot centres.
    EXPECT_EQ(f.battlefield->strategy().layout_signature(),
              StrategyGround::base_layout_signature_from_world_positions(garages));
    // The arena never rebuilds from snapshots.
    f.battlefield->refresh_strategy_ground_layout(Json{{"bases", Json::array({Json{{"x", 1}, {"y", 1}}})}});
    // Compares node identity: the snapshot's single base at (1, 1) matches none of the garages, so
    // a rebuild would have had a different layout to make.
    EXPECT_EQ(root->get_child_by_name("StrategyVillageGroundLayout"), arena);
    // The ground shaders are packaged.
    for (const char* shader : {"assets/shaders/authored_arena_v2_terrain", "assets/shaders/authored_arena_v2_cliff",
                               "assets/shaders/quorv_velkane_meadow_ground",
                               "assets/shaders/quorv_velkane_strategy_surface",
                               "assets/shaders/quorv_velkane_organic_clearing"}) {
        EXPECT_TRUE(SceneAssets::shader_exists(shader)) << shader;
    }
}

TEST(ArenaGround, AMissingShaderOrTextureWarnsAndLeavesTheDefaultMaterial) {
    testing::BattlefieldFixture f;
    std::vector<std::string> warnings;
    // Installed after the fixture is built, so warnings from its construction are not counted. The
    // sink holds a reference to the local vector, so the old sink must be put back before the test
    // ends.
    auto old = engine::Log::set_sink([&warnings](engine::LogLevel level, std::string_view m) {
        if (level == engine::LogLevel::warning) warnings.emplace_back(m);
    });
    SceneAssets& assets = f.battlefield->assets();
    EXPECT_EQ(assets.shader_material("assets/shaders/no_such_shader", {}), nullptr);
    // This shader is packaged, so the missing texture alone makes the call return null instead of
    // a partly filled material.
    EXPECT_EQ(assets.shader_material("assets/shaders/authored_arena_v2_cliff",
                                     {{"rock_albedo", "assets/no_such_texture.png"}}),
              nullptr);
    engine::Log::set_sink(old);
    // One warning for the missing shader and one for the missing texture; neither reaches the
    // fatal callback.
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(f.failures.empty());
}

// A copy of one faction folder with a model deleted: the build raises the
// model's failure, the authority check tries one reload and reports the count.
TEST(ArenaGround, ADeletedStructureModelGivesItsFailureFamilyAndNoPlaceholder) {
    namespace fs = std::filesystem;
    // The process id keeps test programs running at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("qv_structures_" + std::to_string(::getpid()));
    const fs::path folder = root / "assets/map_creator/kvx_2026_concept_v1/human";
    fs::create_directories(folder);
    fs::copy(DataPath::resolve("assets/map_creator/kvx_2026_concept_v1/human"), folder,
             fs::copy_options::overwrite_existing);
    fs::remove(folder / "defense_tower.glb");
    testing::BattlefieldFixture f;
    // Has to come before the sync, which loads the model from this root.
    f.battlefield->assets().set_model_root(root.string());
    // The fixture's race table is empty, so race_for_player answers "human" for any id, and that
    // selects the folder without the model.
    f.battlefield->defenses().sync_barricades(Json{{"barricades", Json::array({Json{
        {"id", 3}, {"structure_kind", "tower"}, {"hp", 250}, {"x", 12000}, {"y", 6000}}})}});
    // Removed before the assertions, because a failing ASSERT returns early and would leave the
    // folder behind.
    fs::remove_all(root);
    const std::string path = "assets/map_creator/kvx_2026_concept_v1/human/defense_tower.glb";
    ASSERT_EQ(f.failures.size(), 3u);
    EXPECT_EQ(f.failures[0], "Defense tower Blender GLB failed to load: " + path);
    EXPECT_EQ(f.failures[1],
              "Defense tower Blender GLB failed to reload: " + path + "; refusing placeholder structure fallback");
    EXPECT_EQ(f.failures[2], "Structure failed one-asset Blender contract: Tower_human_north (expected 1, got 0)");
    // The family is derived from the message text, so rewording a failure can move it to another
    // family.
    EXPECT_EQ(OfflineMatch3D::base_asset_detail_family_for_message(f.failures[0]), "tower_load");
    EXPECT_EQ(OfflineMatch3D::base_asset_detail_family_for_message(f.failures[1]), "tower_reload");
    EXPECT_EQ(OfflineMatch3D::base_asset_detail_family_for_message(f.failures[2]), "structure_count");
    // The structure's node still exists under id 3; only its model child is absent.
    EXPECT_EQ(f.battlefield->defenses().structure_node(3)->get_child_by_name("TowerModel"), nullptr);
}

}  // namespace
}  // namespace qv
