/*
 * Checks the shape of the plateau hills and the lanes between them, first as pure functions and
 * then as meshes. Radius and gate blend feed the height profile, and the same radius decides where
 * a lane stops short of a hill. Offsets and radii are in mu, positions and lanes in world units,
 * with 0.002 world units to one mu. The mesh test runs at full and at reduced detail and compares
 * exact vertex counts.
 */
#include "presentation/world/plateau_model.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "presentation/shell/map_frame.hpp"
#include "presentation/world/plateau_meshes.hpp"
#include "battlefield_fixture.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;

TEST(PlateauModel, RadiusAndGateBlend) {
    EXPECT_DOUBLE_EQ(PlateauModel::base_hill_radius_mu(0.0, 0), 10000.0);
    double low = 1e9;
    double high = 0.0;
    // Samples the outline of hill 5 every 0.1 degree; the radius may swing by 1130 mu around
    // 10000, which is 17.74 to 22.26 world units.
    for (int k = 0; k < 3600; ++k) {
        const double r = PlateauModel::base_hill_radius_mu(2.0 * PI * k / 3600.0, 5);
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_GE(low, 8870.0 - 1e-6);
    EXPECT_LE(high, 11130.0 + 1e-6);
    EXPECT_DOUBLE_EQ(PlateauModel::base_hill_gate_blend(0.105), 1.0);
    // Around a gate axis the blend is 1 up to 0.105 rad and 0 from 0.195 on, so 0.15 is the
    // midpoint.
    EXPECT_NEAR(PlateauModel::base_hill_gate_blend(0.15), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(PlateauModel::base_hill_gate_blend(0.195), 0.0);
    // The angle has to wrap: a full turn is the gate at 0 again, and the gates at -PI/2 and PI
    // answer the same way. PI/4 lies between two gates.
    EXPECT_DOUBLE_EQ(PlateauModel::base_hill_gate_blend(2.0 * PI), 1.0);
    EXPECT_DOUBLE_EQ(PlateauModel::base_hill_gate_blend(-PI / 2.0), 1.0);
    EXPECT_NEAR(PlateauModel::base_hill_gate_blend(PI + 0.15), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(PlateauModel::base_hill_gate_blend(PI / 4.0), 0.0);
}

TEST(PlateauModel, HeightProfileOffAndOnTheGates) {
    // Off every gate: the cliff alone, along an angle where R(a, 0) is measured.
    const double a = 0.6;
    const double radius = PlateauModel::base_hill_radius_mu(a, 0);
    const auto at = [&](double r) {
        // Takes r as a fraction of the hill's own radius at this angle, so the table below does
        // not depend on the wavy outline.
        return PlateauModel::base_hill_height_for_offset(glm::dvec2(std::cos(a), std::sin(a)) * (r * radius), 0);
    };
    // Flat top to 0.655, a rounded shoulder to 0.735, then the steep face, which drops from 2.47
    // to 0.3 by 0.86. The ground is reached at 0.94, before the toe at 1.0.
    const std::pair<double, double> cliff[] = {{0.0, 2.85}, {0.5, 2.85},  {0.655, 2.85}, {0.69, 2.65}, {0.735, 2.47},
                                               {0.86, 0.3}, {0.9, 0.15}, {0.94, 0.0},   {0.97, 0.0},  {1.0, 0.0}};
    for (const auto& [r, h] : cliff) EXPECT_NEAR(at(r), h, 1e-9) << r;
    // On the +x gate of hill 0 (radius 10000 mu): one ramp from 0.6 to the toe.
    const auto gate = [](double r) { return PlateauModel::base_hill_height_for_offset(glm::dvec2(r * 10000.0, 0.0), 0); };
    EXPECT_NEAR(gate(0.6), 2.85, 1e-9);
    // Halfway down the ramp a straight line would give 1.425; 1.78125 is 0.625 of the full 2.85,
    // so the ramp bulges above the straight line.
    EXPECT_NEAR(gate(0.8), 1.78125, 1e-9);
    // Lanes end at this same fraction of the radius, where the ramp is still about 0.19 above the
    // ground.
    EXPECT_NEAR(gate(0.975), 0.18856, 1e-5);
    EXPECT_DOUBLE_EQ(gate(1.0), 0.0);
    // The 64 angles include the four gate axes at k = 0, 16, 32 and 48, so both the cliff and the
    // ramp must meet the ground at the toe.
    for (int k = 0; k < 64; ++k) {
        const double angle = 2.0 * PI * k / 64;
        const double r = PlateauModel::base_hill_radius_mu(angle, 3);
        EXPECT_NEAR(PlateauModel::base_hill_height_for_offset(glm::dvec2(std::cos(angle), std::sin(angle)) * r, 3), 0.0,
                    1e-12);
    }
}

TEST(PlateauModel, LaneRuleOnTheTwelvePlotLayout) {
    std::vector<glm::vec3> points;
    for (const float z : {-44.0f, 0.0f, 44.0f}) {
        for (const float x : {-72.0f, -24.0f, 24.0f, 72.0f}) points.emplace_back(x, 0.0f, z);
    }
    const std::vector<LaneSegment> lanes = PlateauModel::strategy_lane_segments(glm::dvec2(192.0, 136.0), points);
    // 9 along rows, 8 along columns and 14 to the borders.
    ASSERT_EQ(lanes.size(), 31u);
    // The first lane joins plots 0 and 1, stopping at 0.975 of each hill's radius.
    const double start_cut = PlateauModel::base_hill_radius_mu(0.0, 0) * 0.002 * 0.975;
    const double finish_cut = PlateauModel::base_hill_radius_mu(PI, 1) * 0.002 * 0.975;
    EXPECT_NEAR(lanes[0].start.x, -72.0 + start_cut, 1e-4);
    EXPECT_NEAR(lanes[0].finish.x, -24.0 - finish_cut, 1e-4);
    EXPECT_NEAR(lanes[0].length, 48.0 - start_cut - finish_cut, 1e-4);
    // The border lanes come last; the first runs in from the -x border to plot 0.
    EXPECT_NEAR(lanes[17].start.x, -96.0f, 1e-5);
    EXPECT_NEAR(lanes[17].start.z, -44.0f, 1e-5);

    const auto joined = [](glm::vec3 a, glm::vec3 b) {
        // The 1000 by 1000 map keeps the borders far away, so the count covers lanes between the
        // two points and no border lanes.
        return PlateauModel::strategy_lane_segments(glm::dvec2(1000.0, 1000.0), {a, b}).size();
    };
    EXPECT_EQ(joined({0, 0, 0}, {48, 0, 0}), 1u);
    EXPECT_EQ(joined({0, 0, 0}, {50.5f, 0, 0}), 0u);
    EXPECT_EQ(joined({0, 0, 0}, {0, 0, 44}), 1u);
    // The reach differs by axis: 48 is accepted along x, while 46.5 is already too far along z.
    EXPECT_EQ(joined({0, 0, 0}, {0, 0, 46.5f}), 0u);
    EXPECT_EQ(joined({0, 0, 0}, {30, 0, 0.1f}), 0u);
    // Near a corner: two border lanes.
    EXPECT_EQ(PlateauModel::strategy_lane_segments(glm::dvec2(100.0, 100.0), {{-30, 0, -30}}).size(), 2u);
    EXPECT_TRUE(PlateauModel::strategy_lane_segments(glm::dvec2(100.0, 100.0), {}).empty());
}

TEST(PlateauModel, OccupancyAndDistances) {
    MapFrame frame;
    frame.resolve_map_size_mu(nullptr, true);
    PlateauModel model(frame);
    const std::vector<glm::vec3> plateaus = model.plateau_world_positions();
    ASSERT_EQ(plateaus.size(), 12u);
    EXPECT_EQ(plateaus[0], glm::vec3(-72.0f, 0.0f, -44.0f));
    EXPECT_TRUE(PlateauModel::plateau_is_occupied(plateaus[0], {plateaus[0] + glm::vec3(1.99f, 5.0f, 0.0f)}));
    // The limit is exclusive: a garage at exactly 2.0 leaves the plateau free, while one at 1.99
    // holds it, even 5 units higher up.
    EXPECT_FALSE(PlateauModel::plateau_is_occupied(plateaus[0], {plateaus[0] + glm::vec3(2.0f, 0.0f, 0.0f)}));
    EXPECT_EQ(model.empty_plateau_count({plateaus[0], plateaus[5]}), 10u);
    // Negative means inside the hill; at the centre it is minus the radius, 10000 mu or 20 units.
    EXPECT_NEAR(model.distance_beyond_plateau_toe(plateaus[0]), -20.0, 1e-4);
    EXPECT_NEAR(PlateauModel::distance_to_lane_segments({0, 0, 3}, {LaneSegment{{-5, 0, 0}, {5, 0, 0}, 10.0}}), 3.0,
                1e-9);
    // With no lanes the distance is infinite, so a test for being far enough from a lane still
    // passes.
    EXPECT_TRUE(std::isinf(PlateauModel::distance_to_lane_segments({0, 0, 0}, {})));
}

TEST(PlateauMeshes, VertexCountsAtFullAndReducedDetail) {
    const glm::dvec2 size(128000.0, 128000.0);
    const std::vector<glm::dvec2> plateaus{{32000.0, 32000.0}};
    for (const bool mobile : {false, true}) {
        testing::BattlefieldFixture f(mobile, &size, &plateaus);
        PlateauMeshes meshes(f.ctx(), f.battlefield->plateaus());
        const int n = mobile ? 32 : 64;
        const auto hill = meshes.build_organic_base_hill_mesh(0);
        // 3072 vertices at full detail and 1536 at reduced detail; halving the segments around the
        // hill halves the mesh.
        EXPECT_EQ(hill->surface(0)->arrays.positions.size(), static_cast<std::size_t>(12 * n * 4));
        float outer = 1.0f;
        for (const glm::vec3& p : hill->surface(0)->arrays.positions) {
            // Looks beyond about 17.53 units from the centre for the vertex closest to y = 0.
            // Starting at 1.0 makes the check fail if no vertex lies that far out.
            if (std::hypot(p.x, p.z) > 19.0f * 0.887f * 1.04f) outer = std::min(outer, std::fabs(p.y));
        }
        EXPECT_EQ(outer, 0.0f);
        EXPECT_EQ(meshes.build_plateau_grass_accent_mesh(0)->surface(0)->arrays.positions.size(),
                  mobile ? 2u * 12u : 3u * 18u);
        // The factor 4 matches the four gates, so the tracks need 160 vertices at reduced detail
        // and 260 at full.
        EXPECT_EQ(meshes.build_organic_hill_gate_track_mesh(0)->surface(0)->arrays.positions.size(),
                  mobile ? 4u * 8u * 5u : 4u * 13u * 5u);
        const auto lane = meshes.build_lane_strip_mesh({LaneSegment{{0, 0, 0}, {10, 0, 0}, 10.0}});
        EXPECT_EQ(lane->surface(0)->arrays.positions.size(), mobile ? 13u * 6u : 27u * 11u);
    }
}

}  // namespace
}  // namespace qv
