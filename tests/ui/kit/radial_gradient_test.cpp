// The radial gradient: its stops by distance from the centre in radii, on a
// rectangle stretched both ways, and a bake that repeats exactly.
#include <gtest/gtest.h>

#include "ui/kit/radial_gradient.hpp"

namespace qv {
namespace {

TEST(RadialGradient, StopsByDistanceFromTheCentre) {
    const RadialGradient vignette("Vignette", {0.5f, 0.48f}, {0.56f, 0.56f},
                                  {{0.0, {0, 0, 0, 0}}, {0.64, {0, 0, 0, 0.01f}}, {1.0, {0, 0, 0, 0.08f}}});
    struct Case {
        glm::vec2 at;
        float alpha;
    };
    for (const Case& c : {Case{{0.5f, 0.48f}, 0.0f}, Case{{0.5f + 0.56f * 0.64f, 0.48f}, 0.01f},
                          Case{{0.5f, 0.48f + 0.56f}, 0.08f}, Case{{0.0f, 1.0f}, 0.08f},
                          Case{{0.5f + 0.56f * 0.32f, 0.48f}, 0.005f}}) {
        EXPECT_NEAR(vignette.color_at(c.at).a, c.alpha, 1e-5) << c.at.x << "," << c.at.y;
    }
    const RgbaImage baked = RadialGradient::bake({0.5f, 0.5f}, {0.5f, 0.5f}, {{0.0, {1, 1, 1, 0}}, {1.0, {1, 1, 1, 1}}}, 16);
    EXPECT_LT(baked.alpha(8, 8), 40);
    EXPECT_EQ(baked.alpha(0, 0), 255);
    // The same stops always bake the same pixels.
    EXPECT_EQ(baked.rgba, RadialGradient::bake({0.5f, 0.5f}, {0.5f, 0.5f}, {{0.0, {1, 1, 1, 0}}, {1.0, {1, 1, 1, 1}}}, 16).rgba);
}

}  // namespace
}  // namespace qv
