// The analytic arena height: the authored terrain grid is sampled from it, and the
// scene falls back to it off the grid, so its values are pinned here.
#include <gtest/gtest.h>

#include <cmath>

#include "presentation/world/authored_arena_height.hpp"

using qv::AuthoredArenaHeight;

TEST(AuthoredArenaHeight, KnownPointsOfTheArena) {
    // Changing these changes the packaged arena terrain: regenerate it deliberately.
    struct Case {
        double x_mu, y_mu, height, tolerance;
    };
    const Case cases[] = {
        {12000, 12000, 2.85, 1e-12},     // a plot centre: the flat top
        {84000, 56000, 2.85, 1e-12},     // the last plot centre
        {48000, 34000, 0.102198, 1e-6},  // the map centre, between the plots
        {0, 0, 0.072780, 1e-6},          // the north-west corner
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(AuthoredArenaHeight::height_world(c.x_mu, c.y_mu), c.height, c.tolerance)
            << c.x_mu << ", " << c.y_mu;
    }
}

TEST(AuthoredArenaHeight, ShapeOfOnePlot) {
    // Plot 0 is unturned: its cliff runs between the top and the foot radius, its
    // gates lie on the local axes, its top holds the dirt clearing.
    const auto top = AuthoredArenaHeight::base_sample(3.0, 3.0);
    EXPECT_NEAR(top.height, 2.85, 0.08);
    EXPECT_DOUBLE_EQ(top.dirt, 1.0);
    const auto flank = AuthoredArenaHeight::base_sample(11.0, 11.0);  // 45 degrees, r ~ 15.6
    EXPECT_GT(flank.cliff, 0.5);
    EXPECT_DOUBLE_EQ(AuthoredArenaHeight::gate_weight(0.0), 1.0);
    EXPECT_DOUBLE_EQ(AuthoredArenaHeight::gate_weight(AuthoredArenaHeight::PI / 4), 0.0);
    const auto gate = AuthoredArenaHeight::base_sample(12.0, 0.0);  // on the ramp, below the top
    EXPECT_GT(gate.height, 0.3);
    EXPECT_LT(gate.height, 2.6);
    EXPECT_DOUBLE_EQ(gate.cliff, 0.0);
}

TEST(AuthoredArenaHeight, NeverNegativeAndFlatWithoutPlots) {
    for (int y = 0; y <= 68000; y += 1700) {
        for (int x = 0; x <= 96000; x += 1600) EXPECT_GE(AuthoredArenaHeight::height_world(x, y), 0.0);
    }
    EXPECT_EQ(AuthoredArenaHeight::sample_mu(12000, 12000, 96000, 68000, {}).height, 0.0);
    EXPECT_DOUBLE_EQ(AuthoredArenaHeight::wrap_angle(AuthoredArenaHeight::PI), -AuthoredArenaHeight::PI);
    EXPECT_DOUBLE_EQ(AuthoredArenaHeight::plot_rotation(12), 0.0);
}
