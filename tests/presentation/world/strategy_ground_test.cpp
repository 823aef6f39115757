/*
 * Builds the strategy ground and checks when it is replaced. Box records become one coloured mesh,
 * and the garage positions become a signature string that tells one layout from another.
 * add_ground creates the grass plane and, at full detail, the layout node; later snapshots go
 * through maybe_refresh_strategy_ground_layout, which has to keep that node while the garages
 * stand still. On phones a single grid takes the place of the layout.
 */
#include "presentation/world/strategy_ground.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/mesh_instance3d.hpp"
#include "battlefield_fixture.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;

TEST(StrategyGround, BoxRecordsAndTheirMesh) {
    const std::vector<BoxRecord> boxes = StrategyGround::append_strategy_map_boxes(glm::dvec2(128.0, 96.0), 9);
    ASSERT_EQ(boxes.size(), 30u);
    // Nine grid lines give two seams apiece, one for each direction, hence 18; with 8 cliff boxes
    // and 4 others that makes the 30.
    EXPECT_EQ(ColoredBoxMesh::strategy_box_role_count(boxes, "grass_seam"), 18u);
    EXPECT_EQ(ColoredBoxMesh::strategy_box_role_count(boxes, "terrain_cliff"), 8u);
    EXPECT_EQ(ColoredBoxMesh::strategy_box_role_count(boxes, ""), 4u);
    const auto mesh = ColoredBoxMesh::build_mobile_colored_box_mesh(boxes);
    ASSERT_EQ(mesh->surface_count(), 1u);
    // 24 vertices per box, four for each of six faces, so that faces do not share corners; two
    // triangles per face make 36 indices.
    EXPECT_EQ(mesh->surface(0)->arrays.positions.size(), 720u);
    EXPECT_EQ(mesh->surface(0)->arrays.indices.size(), 30u * 36u);
    // One line: the seams lie on the north and the west edge.
    const std::vector<BoxRecord> one = StrategyGround::append_strategy_map_boxes(glm::dvec2(128.0, 96.0), 1);
    // The map is centred on the origin, so a depth of 96 puts the north edge at -48 and a width of
    // 128 puts the west edge at -64.
    EXPECT_FLOAT_EQ(one[0].position.z, -48.0f);
    EXPECT_FLOAT_EQ(one[1].position.x, -64.0f);
    // A tiny angle is no turn; a quarter-eighth turns the corners about the centre.
    EXPECT_EQ(ColoredBoxMesh::rotated_box_vertex({1, 0, 0}, 0.00005f), glm::vec3(1, 0, 0));
    const glm::vec3 turned = ColoredBoxMesh::rotated_box_vertex({1, 0, 0}, static_cast<float>(PI / 4));
    EXPECT_NEAR(turned.x, std::sqrt(0.5f), 1e-6);
    // A positive angle turns +x towards -z.
    EXPECT_NEAR(turned.z, -std::sqrt(0.5f), 1e-6);
}

TEST(StrategyGround, LayoutSignature) {
    EXPECT_EQ(StrategyGround::base_layout_signature_from_world_positions({}), "");
    const float nan = std::nanf("");
    // The signature holds x and z in thousandths and drops y. The garage with a NaN coordinate
    // adds neither text nor separator.
    EXPECT_EQ(StrategyGround::base_layout_signature_from_world_positions({{-72.0f, 3.1f, -44.0f}, {nan, 0, 0}}),
              "-72000:-44000");
    // Values are rounded, not cut off: 0.0005 becomes 1 and -1.2345 becomes -1235. A bar separates
    // the garages.
    EXPECT_EQ(StrategyGround::base_layout_signature_from_world_positions({{0.0005f, 0, -1.2345f}, {2, 9, 3}}),
              "1:-1235|2000:3000");
}

TEST(StrategyGround, ProceduralLayoutIsRebuiltWhenTheGaragesMove) {
    // A 128 by 128 tile map with two plateau plots.
    const glm::dvec2 size(128000.0, 128000.0);
    // Two plots 48 world units apart on one row: one lane joins them.
    const std::vector<glm::dvec2> plateaus{{52000.0, 64000.0}, {76000.0, 64000.0}};
    testing::BattlefieldFixture f(false, &size, &plateaus);
    // The garage stands on the first plateau, so the second stays free and receives the empty-plot
    // composition.
    const std::vector<glm::vec3> bases{f.ctx().world_pos(52000, 64000)};
    f.battlefield->add_ground(bases);
    ASSERT_TRUE(f.failures.empty()) << f.failures.front();
    engine::Node3D* root = f.world.world_root();
    auto* plane = dynamic_cast<engine::MeshInstance3D*>(root->get_child_by_name("GrassArena"));
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->meta_int("terrain_subdivisions"), 28);
    engine::Node3D* layout = root->get_child_by_name("StrategyVillageGroundLayout");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->meta_int("strategy_village_layout_box_count"), 30);
    EXPECT_EQ(layout->meta_int("strategy_village_cliff_edge_count"), 8);
    // Five trees for the one garage.
    EXPECT_EQ(layout->meta_int("strategy_village_forest_prop_count"), 5);
    EXPECT_EQ(layout->meta_int("strategy_village_empty_plot_count"), 1);
    EXPECT_EQ(layout->meta_int("strategy_village_plateau_count"), 2);
    // The one route joins the two plots; here the borders are 40 units from the nearest plot and
    // get no lane.
    EXPECT_EQ(layout->meta_int("strategy_village_path_route_count"), 1);
    EXPECT_NE(layout->get_child_by_name("OrganicGateApproachPaths"), nullptr);
    EXPECT_NE(layout->get_child_by_name("OrganicDirtClearing_00"), nullptr);
    EXPECT_NE(layout->get_child_by_name("OrganicBaseHill_01"), nullptr);
    EXPECT_NE(layout->get_child_by_name("EmptyPlotComposition_01"), nullptr);
    EXPECT_EQ(layout->get_child_by_name("EmptyPlotComposition_00"), nullptr);
    EXPECT_NE(layout->get_child_by_name("AuthoredMeadowDetail"), nullptr);
    // Procedural hills stand on the profile.
    EXPECT_NEAR(f.terrain.terrain_height_world(52000, 64000), 2.85, 1e-9);

    StrategyGround& ground = f.battlefield->strategy();
    const std::string first = ground.layout_signature();
    const Json same{{"bases", Json::array({Json{{"x", 52000}, {"y", 64000}}})}};
    // The same garage arrives in map units this time and must give the same signature, so the node
    // pointer stays the same.
    ground.maybe_refresh_strategy_ground_layout(same);
    EXPECT_EQ(root->get_child_by_name("StrategyVillageGroundLayout"), layout);
    // A snapshot without garages does not clear the ground: the existing layout stays in place.
    ground.maybe_refresh_strategy_ground_layout(Json{{"bases", Json::array()}});
    EXPECT_EQ(root->get_child_by_name("StrategyVillageGroundLayout"), layout);
    // A second garage on the other plateau changes the signature and leaves no plot empty.
    const Json moved{{"bases", Json::array({Json{{"x", 76000}, {"y", 64000}}, Json{{"x", 52000}, {"y", 64000}}})}};
    ground.maybe_refresh_strategy_ground_layout(moved);
    engine::Node3D* rebuilt = root->get_child_by_name("StrategyVillageGroundLayout");
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(ground.layout_signature(), first);
    // The new layout is appended as the last child of the world root.
    EXPECT_EQ(rebuilt, root->child(root->child_count() - 1));
    EXPECT_EQ(rebuilt->meta_int("strategy_village_empty_plot_count"), 0);
    // The old layout must already be gone when the call returns, or two nodes would carry this
    // name.
    EXPECT_EQ(root->find_children("StrategyVillageGroundLayout", false).size(), 1u);
}

TEST(StrategyGround, PhonesGetTheCoarsePlaneAndTheMobileGrid) {
    const glm::dvec2 size(128000.0, 128000.0);
    const std::vector<glm::dvec2> plateaus{{40000.0, 64000.0}};
    testing::BattlefieldFixture f(true, &size, &plateaus);
    // Starts without garages, so the grid checked below has to be there after the first refresh
    // that brings one.
    f.battlefield->add_ground({});
    engine::Node3D* root = f.world.world_root();
    EXPECT_EQ(root->get_child_by_name("GrassArena")->meta_int("terrain_subdivisions"), 10);
    f.battlefield->strategy().maybe_refresh_strategy_ground_layout(
        Json{{"bases", Json::array({Json{{"x", 40000}, {"y", 64000}}})}});
    EXPECT_EQ(root->find_children("GrassCutMobileGrid", false).size(), 1u);
    // Phones must not get the full layout as well, even once a garage is known.
    EXPECT_EQ(root->get_child_by_name("StrategyVillageGroundLayout"), nullptr);
    auto* plane = dynamic_cast<engine::MeshInstance3D*>(root->get_child_by_name("GrassArena"));
    EXPECT_EQ(plane->cast_shadow, engine::ShadowCasting::off);
}

}  // namespace
}  // namespace qv
