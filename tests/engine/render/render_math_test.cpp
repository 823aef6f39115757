#include "engine/render/render_math.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace qv::engine {
namespace {

TEST(RenderMath, SrgbRoundTripsAndMatchesKnownValues) {
    // Reference points of the sRGB transfer curve.
    EXPECT_NEAR(srgb_to_linear(0.5f), 0.21404f, 1e-4f);
    EXPECT_NEAR(linear_to_srgb(0.21404f), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(srgb_to_linear(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(srgb_to_linear(1.0f), 1.0f);
    for (float c : {0.01f, 0.2f, 0.73f, 0.99f}) EXPECT_NEAR(linear_to_srgb(srgb_to_linear(c)), c, 1e-5f);
    // Out of range and NaN clamp instead of spreading.
    EXPECT_FLOAT_EQ(linear_to_srgb(-3.0f), 0.0f);
    EXPECT_FLOAT_EQ(linear_to_srgb(7.0f), 1.0f);
    EXPECT_FLOAT_EQ(linear_to_srgb(std::nanf("")), 0.0f);
}

TEST(RenderMath, ToneMappingAppliesExposureAndTheFilmicCurve) {
    Environment env;
    env.tonemap_mode = ToneMapper::linear;
    const glm::vec3 c = tonemap_to_srgb(env, glm::vec3(0.21404f));
    EXPECT_NEAR(c.x, 0.5f, 1e-4f);
    env.tonemap_exposure = 2.0f;
    EXPECT_NEAR(tonemap_to_srgb(env, glm::vec3(0.21404f * 0.5f)).x, 0.5f, 1e-4f);

    // The filmic curve: 0 stays 0, the white point (11.2 after the curve's
    // bias of 2) maps to 1, and it rises monotonically and compresses highs.
    EXPECT_NEAR(filmic_tonemap(glm::vec3(0.0f)).x, 0.0f, 1e-6f);
    EXPECT_NEAR(filmic_tonemap(glm::vec3(5.6f)).x, 1.0f, 1e-5f);
    float last = -1.0f;
    for (float x = 0.0f; x < 6.0f; x += 0.25f) {
        const float y = filmic_tonemap(glm::vec3(x)).x;
        EXPECT_GT(y, last);
        last = y;
    }
    EXPECT_LT(filmic_tonemap(glm::vec3(1.0f)).x, 1.0f);
    env.tonemap_mode = ToneMapper::filmic;
    env.tonemap_exposure = 1.0f;
    EXPECT_NEAR(tonemap_to_srgb(env, glm::vec3(5.6f)).x, 1.0f, 1e-4f);
}

TEST(RenderMath, DepthFogRisesFromBeginToEnd) {
    Environment env;
    env.fog_enabled = true;
    env.fog_depth_begin = 74.0f;
    env.fog_depth_end = 235.0f;
    env.fog_depth_curve = 1.6f;
    env.fog_density = 1.0f;
    struct Case {
        float distance;
        float want;
    };
    const Case cases[] = {{0.0f, 0.0f}, {74.0f, 0.0f}, {154.5f, 0.32988f}, {235.0f, 1.0f}, {1000.0f, 1.0f}};
    for (const Case& c : cases) EXPECT_NEAR(fog_factor(env, c.distance), c.want, 1e-4f) << c.distance;
    env.fog_density = 0.5f;
    EXPECT_NEAR(fog_factor(env, 500.0f), 0.5f, 1e-6f);
    env.fog_enabled = false;
    EXPECT_EQ(fog_factor(env, 500.0f), 0.0f);
    // Begin past end: a hard step at the end, never a division by zero.
    env.fog_enabled = true;
    env.fog_density = 1.0f;
    env.fog_depth_begin = 50.0f;
    env.fog_depth_end = 50.0f;
    EXPECT_EQ(fog_factor(env, 49.0f), 0.0f);
    EXPECT_EQ(fog_factor(env, 50.0f), 1.0f);
}

TEST(RenderMath, CascadeSplitsFollowTheLightsShares) {
    DirectionalLight3D light;
    light.shadow_mode = ShadowMode::parallel_4_splits;
    light.shadow_max_distance = 190.0f;
    light.shadow_split_1 = 0.06f;
    light.shadow_split_2 = 0.15f;
    light.shadow_split_3 = 0.36f;
    auto d = cascade_split_distances(light, 0.05f, 4000.0f);
    EXPECT_FLOAT_EQ(d[0], 0.05f);
    EXPECT_NEAR(d[1], 11.4f, 1e-4f);
    EXPECT_NEAR(d[2], 28.5f, 1e-4f);
    EXPECT_NEAR(d[3], 68.4f, 1e-4f);
    EXPECT_FLOAT_EQ(d[4], 190.0f);

    // The range stops at the far plane; shares out of order never make a
    // cascade end before the previous one.
    light.shadow_split_2 = 0.01f;
    d = cascade_split_distances(light, 0.05f, 100.0f);
    EXPECT_FLOAT_EQ(d[4], 100.0f);
    for (int i = 0; i < 4; ++i) EXPECT_LE(d[i], d[i + 1]);

    light.shadow_mode = ShadowMode::parallel_2_splits;
    light.shadow_split_1 = 0.25f;
    d = cascade_split_distances(light, 0.05f, 4000.0f);
    EXPECT_EQ(cascade_count(light.shadow_mode), 2);
    EXPECT_NEAR(d[1], 47.5f, 1e-4f);
    EXPECT_FLOAT_EQ(d[2], 190.0f);
}

TEST(RenderMath, CascadeHoldsItsFrustumSlice) {
    // A camera at the origin looking down -z: every corner of the slice
    // must land inside the cascade's clip box.
    const glm::mat4 cam(1.0f);
    const glm::vec3 dir = glm::normalize(glm::vec3(0.6862f, -0.6293f, -0.3648f));
    float texel = 0.0f;
    const float n = 11.4f, f = 28.5f, aspect = 16.0f / 9.0f;
    const glm::mat4 m = fit_cascade(cam, 60.0f, aspect, n, f, dir, 1024, 190.0f, &texel);
    EXPECT_GT(texel, 0.0f);
    const float t = std::tan(glm::radians(30.0f));
    for (float d : {n, f}) {
        for (float sx : {-1.0f, 1.0f}) {
            for (float sy : {-1.0f, 1.0f}) {
                const glm::vec4 p = m * glm::vec4(sx * d * t * aspect, sy * d * t, -d, 1.0f);
                EXPECT_LE(std::fabs(p.x / p.w), 1.0f);
                EXPECT_LE(std::fabs(p.y / p.w), 1.0f);
                EXPECT_LE(std::fabs(p.z / p.w), 1.0f);
            }
        }
    }
    // A caster 150 units up-light of the slice still falls inside the depth range.
    const glm::vec4 caster = m * glm::vec4(glm::vec3(0.0f, 0.0f, -20.0f) - dir * 150.0f, 1.0f);
    EXPECT_GE(caster.z / caster.w, -1.0f);
}

}  // namespace
}  // namespace qv::engine

namespace qv::engine {
namespace {

TEST(DirectionalLight3D, TravelsAlongItsLocalMinusZ) {
    // Pitch below the horizon, then yaw: the sun headings the world uses.
    struct Case {
        glm::vec3 degrees;
        glm::vec3 want;
    };
    const Case cases[] = {
        {{-39.0f, -62.0f, 0.0f}, {0.6862f, -0.6293f, -0.3648f}},
        {{-30.0f, 118.0f, 0.0f}, {-0.7647f, -0.5f, 0.4066f}},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        DirectionalLight3D light;
        light.set_rotation_degrees(c.degrees);
        const glm::vec3 d = light.light_direction();
        EXPECT_NEAR(d.x, c.want.x, 1e-3f);
        EXPECT_NEAR(d.y, c.want.y, 1e-3f);
        EXPECT_NEAR(d.z, c.want.z, 1e-3f);
    }
}

}  // namespace
}  // namespace qv::engine
