/*
 * Pins the scene frame a battlefield stands in: root nodes, environment, two lights, shared
 * materials and contact shadows. setup_world must run first, since it creates the roots and lights
 * that the accessors return. The first test reads the children by index, so a node inserted
 * between them breaks it even if nothing else changes. The material helpers are static and need no
 * scene. The shadow test uses the mobile setup and covers reuse by name and the shared mesh.
 */
#include "presentation/world/battlefield_world.hpp"

#include <gtest/gtest.h>

#include "engine/render/directional_light3d.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/resource/material.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv {
namespace {

TEST(BattlefieldWorld, RootsEnvironmentAndLightsInTreeOrder) {
    engine::SceneTree tree;
    auto* scene = tree.create<engine::Node3D>("Match");
    tree.root()->add_child(scene);
    BattlefieldWorld world;
    world.setup_world(scene, false);

    ASSERT_EQ(scene->child_count(), 4u);
    // The order is world root, environment, key sun, soft fill; inside the world root, structures
    // come before units.
    EXPECT_EQ(scene->child(0), world.world_root());
    EXPECT_EQ(world.world_root()->child(0)->name(), "Structures");
    EXPECT_EQ(world.world_root()->child(1)->name(), "Units");
    EXPECT_EQ(world.structure_root(), world.world_root()->child(0));
    EXPECT_EQ(world.unit_root(), world.world_root()->child(1));
    EXPECT_EQ(world.world_root()->position(), glm::vec3(0.0f));

    auto* env = dynamic_cast<engine::WorldEnvironment*>(scene->child(1));
    ASSERT_NE(env, nullptr);
    const engine::Environment& e = env->environment;
    // Background and fog share one colour, so distant ground fades into the backdrop without a
    // visible edge.
    EXPECT_EQ(e.background_color, BattlefieldWorld::HORIZON_HAZE_COLOR);
    EXPECT_EQ(e.fog_light_color, BattlefieldWorld::HORIZON_HAZE_COLOR);
    EXPECT_EQ(e.tonemap_mode, engine::ToneMapper::filmic);
    EXPECT_FLOAT_EQ(e.tonemap_exposure, 0.91f);
    EXPECT_FLOAT_EQ(e.ambient_light_energy, 0.27f);
    EXPECT_TRUE(e.fog_enabled);
    EXPECT_FLOAT_EQ(e.fog_depth_begin, 74.0f);
    EXPECT_FLOAT_EQ(e.fog_depth_end, 235.0f);
    EXPECT_FLOAT_EQ(e.fog_depth_curve, 1.6f);
    EXPECT_FLOAT_EQ(e.fog_sky_affect, 0.0f);
    EXPECT_EQ(env->meta_string("lighting_contract"), "canonical_rts_lighting_v3");
    // Both keys carry the same value, although this world was set up with the mobile flag off.
    EXPECT_EQ(env->meta_string("mobile_2_5d_lighting_contract"), "canonical_rts_lighting_v3");

    engine::DirectionalLight3D* sun = world.key_sun();
    engine::DirectionalLight3D* fill = world.soft_fill();
    // Comparing with the scene's children also stops the test on a null light before it is
    // dereferenced below.
    ASSERT_EQ(static_cast<engine::Node3D*>(sun), scene->child(2));
    ASSERT_EQ(static_cast<engine::Node3D*>(fill), scene->child(3));
    EXPECT_EQ(sun->name(), "KeySun");
    EXPECT_EQ(fill->name(), "SoftFill");
    const glm::vec3 sun_dir = sun->light_direction();
    // A unit vector pointing the way the light travels: y = -0.6293 is the sine of 39 degrees, so
    // the sun stands 39 degrees above the horizon. The fill's y of -0.5 gives 30 degrees, and its
    // x and z have the opposite signs, so it lights from the other side.
    EXPECT_NEAR(sun_dir.x, 0.6862f, 1e-3);
    EXPECT_NEAR(sun_dir.y, -0.6293f, 1e-3);
    EXPECT_NEAR(sun_dir.z, -0.3648f, 1e-3);
    const glm::vec3 fill_dir = fill->light_direction();
    EXPECT_NEAR(fill_dir.x, -0.7647f, 1e-3);
    EXPECT_NEAR(fill_dir.y, -0.5f, 1e-3);
    EXPECT_NEAR(fill_dir.z, 0.4066f, 1e-3);
    // Only the sun casts shadows. The fill, at 0.11 against 1.38, merely lifts the dark sides.
    EXPECT_TRUE(sun->shadow_enabled);
    EXPECT_FALSE(fill->shadow_enabled);
    EXPECT_FLOAT_EQ(sun->light_energy, 1.38f);
    EXPECT_FLOAT_EQ(fill->light_energy, 0.11f);
    EXPECT_EQ(sun->shadow_mode, engine::ShadowMode::parallel_4_splits);
    EXPECT_FLOAT_EQ(sun->shadow_max_distance, 190.0f);
    // Four shadow ranges need three borders between them, and these must keep rising.
    EXPECT_FLOAT_EQ(sun->shadow_split_1, 0.06f);
    EXPECT_FLOAT_EQ(sun->shadow_split_2, 0.15f);
    EXPECT_FLOAT_EQ(sun->shadow_split_3, 0.36f);
    EXPECT_TRUE(sun->shadow_blend_splits);
    EXPECT_FLOAT_EQ(sun->shadow_opacity, 0.84f);
    EXPECT_EQ(sun->meta_string("lighting_contract"), "canonical_rts_lighting_v3");
    EXPECT_EQ(fill->meta_string("lighting_contract"), "canonical_rts_lighting_v3");
}

TEST(BattlefieldWorld, SharedMaterials) {
    // The two alphas bracket the cut-off: 0.999 still counts as opaque, 0.998 is blended. Blending
    // also turns culling off, so both faces are drawn.
    auto opaque = BattlefieldWorld::flat_material(glm::vec4(1, 0, 0, 0.999f));
    EXPECT_EQ(opaque->transparency, engine::Transparency::disabled);
    EXPECT_EQ(opaque->cull_mode, engine::CullMode::back);
    EXPECT_FLOAT_EQ(opaque->roughness, 0.82f);
    auto blended = BattlefieldWorld::flat_material(glm::vec4(1, 0, 0, 0.998f));
    EXPECT_EQ(blended->transparency, engine::Transparency::alpha);
    EXPECT_EQ(blended->cull_mode, engine::CullMode::disabled);
    // Each call makes a new material, so changing one does not affect another. The first is still
    // held here, so its address cannot be reused for the second.
    EXPECT_NE(opaque.get(), BattlefieldWorld::flat_material(glm::vec4(1, 0, 0, 0.999f)).get());

    // The opacity is clamped to the range 0 to 0.42: 0.9 comes down to 0.42 and -1 comes up to 0.
    EXPECT_FLOAT_EQ(BattlefieldWorld::contact_shadow_material(0.9f)->albedo_color.a, 0.42f);
    EXPECT_FLOAT_EQ(BattlefieldWorld::contact_shadow_material(-1.0f)->albedo_color.a, 0.0f);
    EXPECT_EQ(BattlefieldWorld::contact_shadow_material(0.3f)->shading_mode, engine::ShadingMode::unshaded);

    // Emission stays off both with the default energy and with an explicit zero; only the positive
    // energy below turns it on, taking the colour's rgb without its alpha.
    EXPECT_FALSE(BattlefieldWorld::emissive_material(glm::vec4(1)).get()->emission_enabled);
    EXPECT_FALSE(BattlefieldWorld::emissive_material(glm::vec4(1), 0.0f)->emission_enabled);
    auto glowing = BattlefieldWorld::emissive_material(glm::vec4(0.2f, 0.4f, 0.6f, 1.0f), 1.5f);
    EXPECT_TRUE(glowing->emission_enabled);
    EXPECT_EQ(glowing->emission, glm::vec3(0.2f, 0.4f, 0.6f));
    EXPECT_FLOAT_EQ(glowing->emission_energy_multiplier, 1.5f);
}

TEST(BattlefieldWorld, ContactShadowsAreFoundAgainAndBudgetedOnPhones) {
    engine::SceneTree tree;
    auto* scene = tree.create<engine::Node3D>("Match");
    tree.root()->add_child(scene);
    BattlefieldWorld world;
    world.setup_world(scene, true);
    auto* unit = tree.create<engine::Node3D>("Unit");
    world.unit_root()->add_child(unit);

    EXPECT_EQ(world.add_contact_shadow(nullptr, "Shadow", glm::vec2(1, 1), 0.0f, 0.3f), nullptr);
    // A size of zero is raised to 0.01 on x and z, which keeps the scale from collapsing the disc.
    // The y scale stays 1.
    engine::MeshInstance3D* disc = world.add_contact_shadow(unit, "Shadow", glm::vec2(0, 0), 0.02f, 0.3f);
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->scale(), glm::vec3(0.01f, 1.0f, 0.01f));
    EXPECT_FLOAT_EQ(disc->position().y, 0.02f);
    EXPECT_TRUE(disc->meta_bool("contact_shadow"));
    EXPECT_TRUE(disc->meta_bool("mobile_geometry_budgeted"));
    EXPECT_EQ(disc->cast_shadow, engine::ShadowCasting::off);
    // The same parent and name find the existing disc, and the new size of 3 by 3 is ignored. A
    // caller that wants another size has to change the node itself.
    EXPECT_EQ(world.add_contact_shadow(unit, "Shadow", glm::vec2(3, 3), 1.0f, 0.1f), disc);
    EXPECT_EQ(unit->child_count(), 1u);
    EXPECT_EQ(disc->scale(), glm::vec3(0.01f, 1.0f, 0.01f));
    // Discs of any size share one mesh, so the renderer draws them as one batch.
    auto* other = tree.create<engine::Node3D>("Other");
    world.unit_root()->add_child(other);
    engine::MeshInstance3D* wide = world.add_contact_shadow(other, "Shadow", glm::vec2(2.5f, 1.5f), 0.02f, 0.2f);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->mesh(), disc->mesh());
    // The size lives in the node's scale and not in the mesh, which is what allows the sharing.
    EXPECT_EQ(wide->scale(), glm::vec3(2.5f, 1.0f, 1.5f));
}

}  // namespace
}  // namespace qv
