/*
 * Checks the pure rules that the structure visuals are built from: damage state, model path, side
 * and turn, style tier, tower height and colour. Most cases are tables of inputs and results
 * chosen at the bounds, where a changed comparison would show first. The last test needs a scene,
 * because it measures a real box mesh, scales it and sets it on its parent's origin.
 */
#include "presentation/structures/structure_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;

TEST(StructureRules, DamageStatesAtTheirThresholds) {
    struct Case {
        double hp, max_hp;
        const char* state;
    };
    // Both bounds belong to the worse state: 600 of 1000 is exactly 60 % and already damaged, 250
    // is exactly 25 % and already critical. Hit points below zero stay critical.
    const Case cases[] = {
        {1000, 1000, "healthy"}, {601, 1000, "healthy"},  {600, 1000, "damaged"}, {251, 1000, "damaged"},
        {250, 1000, "critical"}, {0, 1000, "critical"},   {-40, 1000, "critical"},
        // A maximum of 0 counts as 1: one hit point is whole.
        {1, 0, "healthy"},       {0, 0, "critical"},      {4200, 4200, "healthy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StructureRules::structure_damage_state(c.hp, c.max_hp), c.state) << c.hp << "/" << c.max_hp;
    }
}

TEST(StructureRules, FolderRuleAndModelPaths) {
    EXPECT_EQ(StructureRules::kvx_kubrel_glb_path("human", "kvx_garage"),
              "assets/map_creator/kvx_2026_concept_v1/human/kvx_garage.glb");
    EXPECT_EQ(StructureRules::kvx_kubrel_glb_path("devil", "defense_tower", "damaged"),
              "assets/map_creator/kvx_2026_concept_v1/orc/defense_tower_damaged.glb");
    EXPECT_EQ(StructureRules::kvx_kubrel_glb_path("elf", "low_barricade", "critical"),
              "assets/map_creator/kvx_2026_concept_v1/elf/low_barricade_critical.glb");
    // An unknown race gives an empty path, which a caller can detect, and not the path of some
    // other race.
    EXPECT_EQ(StructureRules::kvx_kubrel_glb_path("ironclad", "kvx_garage"), "");
    EXPECT_EQ(StructureRules::structure_faction_folder(""), "");
}

TEST(StructureRules, SidesTurnsTiersAndTowerHeights) {
    EXPECT_EQ(StructureRules::side_for_slot(0), "north");
    EXPECT_EQ(StructureRules::side_for_slot(1), "east");
    EXPECT_EQ(StructureRules::side_for_slot(2), "south");
    EXPECT_EQ(StructureRules::side_for_slot(3), "west");
    // Slots outside 0 to 3 fall back to north. The -1 shows that they do not wrap round, as that
    // would give west.
    EXPECT_EQ(StructureRules::side_for_slot(4), "north");
    EXPECT_EQ(StructureRules::side_for_slot(-1), "north");
    EXPECT_DOUBLE_EQ(StructureRules::structure_side_rotation_y("south"), PI);
    // A barricade turns half a circle further than other structures, and the sum is not brought
    // back into range: south is pi + pi = 2 pi, west -pi/2 + pi = pi/2. An unknown side has turn 0
    // and so gives pi.
    EXPECT_DOUBLE_EQ(StructureRules::barricade_side_rotation_y("south"), 2 * PI);
    EXPECT_DOUBLE_EQ(StructureRules::structure_side_rotation_y("west"), -PI / 2);
    EXPECT_DOUBLE_EQ(StructureRules::barricade_side_rotation_y("west"), PI / 2);
    EXPECT_DOUBLE_EQ(StructureRules::barricade_side_rotation_y("east"), 3 * PI / 2);
    EXPECT_DOUBLE_EQ(StructureRules::barricade_side_rotation_y("anything"), PI);
    // Style rises in steps of five: gameplay tiers 1 to 4 look like 5, tiers 5 to 9 like 10, and 0
    // or less like 0.
    const std::pair<int, int> tiers[] = {{0, 0}, {1, 5}, {4, 5}, {5, 10}, {9, 10}, {-2, 0}};
    for (const auto& [gameplay, style] : tiers) EXPECT_EQ(StructureRules::style_tier(gameplay), style) << gameplay;
    // The ratios behind these heights are 1.5, 1.65 and 1.8 of the base height 2.44.
    EXPECT_NEAR(2.44 * StructureRules::defensive_tower_target_ratio(0), 3.66, 1e-9);
    EXPECT_NEAR(2.44 * StructureRules::defensive_tower_target_ratio(5), 4.026, 1e-9);
    EXPECT_NEAR(2.44 * StructureRules::defensive_tower_target_ratio(10), 4.392, 1e-9);
    EXPECT_EQ(StructureRules::faction_primary_color("dwarf", glm::vec3(1.0f)), glm::vec3(0.95f, 0.24f, 0.08f));
    // The second argument is the fallback: human has no colour of its own here and returns it
    // unchanged.
    EXPECT_EQ(StructureRules::faction_primary_color("human", glm::vec3(0.1f, 0.2f, 0.3f)), glm::vec3(0.1f, 0.2f, 0.3f));
}

TEST(StructureRules, NormalisedLandmarkRestsOnItsParentAtTheTargetHeight) {
    engine::SceneTree tree;
    auto* node = tree.create<engine::Node3D>("Landmark");
    auto* mesh = tree.create<engine::MeshInstance3D>("Box");
    mesh->set_mesh(engine::PrimitiveMesh::box(glm::vec3(1.0f, 2.0f, 1.0f)));
    mesh->set_position(glm::vec3(0.0f, 0.5f, 0.0f));  // spans -0.5 .. 1.5
    node->add_child(mesh);
    // Turned before the call to show that scaling and lifting leave the rotation alone.
    node->set_rotation(glm::vec3(0.0f, 0.7f, 0.0f));
    StructureRules::normalize_landmark_height(node, 4.026);
    EXPECT_NEAR(node->scale().y, 4.026 / 2.0, 1e-5);
    EXPECT_NEAR(node->scale().x, 4.026 / 2.0, 1e-5);
    // The scale is 4.026 / 2 = 2.013, which moves the box's bottom from -0.5 to -1.0065. The node
    // is raised by that amount so that the bottom rests at 0.
    EXPECT_NEAR(node->position().y, 0.5 * 4.026 / 2.0, 1e-5);
    EXPECT_NEAR(node->rotation().y, 0.7f, 1e-5);
    EXPECT_NEAR(node->meta_real("normalized_landmark_source_height"), 2.0, 1e-6);

    // Nothing to measure: the authored scale stays.
    auto* empty = tree.create<engine::Node3D>("Empty");
    StructureRules::normalize_landmark_height(empty, 3.0);
    EXPECT_EQ(empty->scale(), glm::vec3(1.0f));
    // The source height is left out altogether, so its absence tells that no scaling took place.
    EXPECT_FALSE(empty->has_meta("normalized_landmark_source_height"));
}

}  // namespace
}  // namespace qv
