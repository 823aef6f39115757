/*
 * Places garage clearings, compositions on free plateaus and rocks on hill flanks, and checks
 * their counts, names and exact positions. The three tests call separate entry points of the
 * fixture's plot dressing and read the resulting nodes by name. Those names hold the index of the
 * garage, plateau or hill, so an entry that is passed over leaves a gap in the numbering.
 */
#include "presentation/world/plot_dressing.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "battlefield_fixture.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;

TEST(PlotDressing, GarageClearingPropsAndRim) {
    for (const bool mobile : {false, true}) {
        const glm::dvec2 size(128000.0, 128000.0);
        const std::vector<glm::dvec2> none;
        testing::BattlefieldFixture f(mobile, &size, &none);
        auto* parent = f.tree.create<engine::Node3D>("Layout");
        // The second garage has a NaN coordinate and must be passed over without shifting the
        // third, which keeps index 02.
        f.battlefield->plots().add_organic_base_clearings(parent, {{0, 0, 0}, {std::nanf(""), 0, 0}, {30, 0, 0}});
        ASSERT_TRUE(f.failures.empty()) << f.failures.front();
        // Clearing, 5 trees, 4 camp props and the rim ring (5 rows on a phone off the arena).
        const std::size_t per_garage = 1 + 5 + 4 + (mobile ? 5 : 8);
        EXPECT_EQ(parent->child_count(), 2 * per_garage);
        EXPECT_NE(parent->get_child_by_name("OrganicDirtClearing_02"), nullptr);
        EXPECT_EQ(parent->get_child_by_name("OrganicDirtClearing_01"), nullptr);
        engine::Node3D* tree = parent->get_child_by_name("Forest_02_03");
        ASSERT_NE(tree, nullptr);
        // The garage stands at x = 30, so this tree is offset by 11.4. With no plateaus on the
        // map, the height below is the prop's own lift.
        EXPECT_NEAR(tree->position().x, 41.4f, 1e-4);
        EXPECT_NEAR(tree->position().y, 0.055f, 1e-5);
        EXPECT_NEAR(tree->scale().x, 0.96f, 1e-5);
        EXPECT_TRUE(tree->meta_bool("kvx_kubrel_production_asset"));
        // Rim row 1 (a rock) of garage 2: radius 12.5 + 2 x 0.26, lifted -0.06.
        engine::Node3D* rock = parent->get_child_by_name("BaseRim_02_01_rock_cluster_a");
        ASSERT_NE(rock, nullptr);
        const double angle = 115.0 * PI / 180.0;
        // cos(115 degrees) x 13.02 is about -5.50, which puts the rock near x = 24.50.
        EXPECT_NEAR(rock->position().x, 30.0 + std::cos(angle) * 13.02, 1e-4);
        EXPECT_NEAR(rock->position().y, -0.06, 1e-5);
    }
}

TEST(PlotDressing, EmptyPlateausGetThemedCompositions) {
    testing::BattlefieldFixture f;
    auto* parent = f.tree.create<engine::Node3D>("Layout");
    const std::vector<glm::vec3> plateaus = f.battlefield->plateaus().plateau_world_positions();
    // Garage 2.0 from plateau 0 leaves it free; plateau 1 is held.
    f.battlefield->plots().add_empty_plateau_composition(
        parent, {plateaus[0] + glm::vec3(2.0f, 0, 0), plateaus[1] + glm::vec3(0.5f, 0, 0)});
    ASSERT_TRUE(f.failures.empty()) << f.failures.front();
    // One of the twelve plateaus is held, so eleven compositions remain.
    EXPECT_EQ(parent->child_count(), 11u);
    // The theme follows the plateau's own index, not its place among the free ones: plateau 2
    // keeps its theme although plateau 1 is passed over. The table fits a cycle of three, with 0
    // and 3 alike.
    const std::pair<int, const char*> themes[] = {{0, "regrowth"}, {2, "rocky_grove"}, {3, "regrowth"},
                                                  {4, "abandoned_supplies"}};
    for (const auto& [index, theme] : themes) {
        engine::Node3D* group = parent->get_child_by_name(format_index("EmptyPlotComposition_%02zu", index));
        ASSERT_NE(group, nullptr) << index;
        EXPECT_EQ(group->meta_string("composition_theme"), theme);
    }
    EXPECT_EQ(parent->get_child_by_name("EmptyPlotComposition_01"), nullptr);
    // Plateau 2 turns by pi: the first prop's offset (-5.7, 5.6) lands at (5.7, -5.6).
    engine::Node3D* prop = parent->get_child_by_name("EmptyPlotComposition_02")->get_child_by_name("EmptyPlotProp_02_00");
    ASSERT_NE(prop, nullptr);
    // The prop's local position already equals the map position, so the group node adds no offset
    // of its own.
    EXPECT_NEAR(prop->position().x, plateaus[2].x + 5.7f, 1e-4);
    EXPECT_NEAR(prop->position().z, plateaus[2].z - 5.6f, 1e-4);
    EXPECT_EQ(PlotDressing::foundation_segments(0), (std::vector<int>{2, 3, 5, 6, 9, 10, 13}));
    // Seven segments with two unshared triangles apiece make 42 vertices.
    EXPECT_EQ(PlotDressing::build_empty_plot_foundation_mesh(5)->surface(0)->arrays.positions.size(), 7u * 6u);
}

TEST(PlotDressing, CliffRocksStepOutOfTheGates) {
    const glm::dvec2 size(128000.0, 128000.0);
    // The plateau lies at the centre of the map, so it sits at the world origin and atan2 of a
    // rock's position is directly its angle on the hill.
    const std::vector<glm::dvec2> plateaus{{64000.0, 64000.0}};
    testing::BattlefieldFixture f(false, &size, &plateaus);
    auto* parent = f.tree.create<engine::Node3D>("Layout");
    f.battlefield->plots().add_organic_hill_dressing(parent);
    EXPECT_EQ(parent->child_count(), 15u);
    for (engine::Node3D* rock : parent->children()) {
        const double angle = std::atan2(rock->position().z, rock->position().x);
        // A blend of 0.5 lies 0.15 rad from a gate axis, so a rock may stand at the edge of a gate
        // but no closer to its middle.
        EXPECT_LE(PlateauModel::base_hill_gate_blend(angle), 0.5) << rock->name();
    }
    // Rock 3 at 1.92 rad is not in a gate; rock 0 at 0.34 is neither.
    engine::Node3D* rock = parent->get_child_by_name("HillDressing_00_03");
    // The nearest gate axis is PI/2, about 0.35 rad away and beyond the 0.195 where the blend
    // ends, so the angle stays as it was.
    EXPECT_NEAR(std::atan2(rock->position().z, rock->position().x), 1.92, 1e-4);
    EXPECT_TRUE(EnvironmentMaterials::is_painterly_name("stone_edge"));
    // The name match is case-sensitive.
    EXPECT_FALSE(EnvironmentMaterials::is_painterly_name("Stone_Edge"));
    // Two requests for one name have to return the same material.
    EXPECT_EQ(f.battlefield->materials().painterly_environment_material("dark_stone"),
              f.battlefield->materials().painterly_environment_material("dark_stone"));
}

}  // namespace
}  // namespace qv
