/*
 * Converts colours between sRGB and linear light, tone maps them, and works out fog shares,
 * cascade bounds and light matrices, with no GL calls and no state kept between calls.
 * tonemap_to_srgb runs exposure, the optional filmic curve and the sRGB encoding in that order.
 * For shadows, neighbouring bounds from cascade_split_distances serve as the near and far
 * distances of fit_cascade.
 */
#include "engine/render/render_math.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace qv::engine {
namespace {

// std::clamp lets a NaN through, so callers replace it here before they clamp.
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

glm::vec3 hable(const glm::vec3& x) {
    const float a = 0.15f, b = 0.50f, c = 0.10f, d = 0.20f, e = 0.02f, f = 0.30f;
    // At x = 0 the fraction is d * e / (d * f) = e / f, so the subtraction puts black at 0.
    return ((x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f)) - e / f;
}

constexpr float FILMIC_WHITE = 11.2f;
// Exposure bias of the curve, so that mid grey stays near mid grey.
constexpr float FILMIC_BIAS = 2.0f;

}  // namespace

float srgb_to_linear(float c) {
    c = std::clamp(finite_or(c, 0.0f), 0.0f, 1.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float c) {
    c = std::clamp(finite_or(c, 0.0f), 0.0f, 1.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

glm::vec3 srgb_to_linear(const glm::vec3& c) {
    return glm::vec3(srgb_to_linear(c.x), srgb_to_linear(c.y), srgb_to_linear(c.z));
}

glm::vec3 linear_to_srgb(const glm::vec3& c) {
    return glm::vec3(linear_to_srgb(c.x), linear_to_srgb(c.y), linear_to_srgb(c.z));
}

glm::vec3 filmic_tonemap(const glm::vec3& linear) {
    const glm::vec3 x = glm::max(linear, glm::vec3(0.0f)) * FILMIC_BIAS;
    // Dividing by the curve at FILMIC_WHITE makes that point 1: with the bias of 2, a linear 5.6
    // becomes 11.2 and comes out as 1.0. Brighter input goes above 1, which tonemap_to_srgb
    // clamps.
    return hable(x) / hable(glm::vec3(FILMIC_WHITE));
}

glm::vec3 tonemap_to_srgb(const Environment& env, const glm::vec3& linear) {
    glm::vec3 c = glm::max(linear, glm::vec3(0.0f)) * std::max(0.0f, finite_or(env.tonemap_exposure, 1.0f));
    if (env.tonemap_mode == ToneMapper::filmic) c = filmic_tonemap(c);
    return linear_to_srgb(glm::clamp(c, glm::vec3(0.0f), glm::vec3(1.0f)));
}

float fog_factor(const Environment& env, float distance) {
    if (!env.fog_enabled) return 0.0f;
    const float span = env.fog_depth_end - env.fog_depth_begin;
    // With begin 10, end 110, curve 2 and density 0.5, a distance of 60 gives 0.5, then 0.25, then
    // 0.125. A span near zero or negative turns the ramp into a step at the end distance.
    float f = span > 1e-6f ? (distance - env.fog_depth_begin) / span : (distance >= env.fog_depth_end ? 1.0f : 0.0f);
    f = std::clamp(finite_or(f, 0.0f), 0.0f, 1.0f);
    // The exponent stays above 0 because pow(0, 0) is 1, which would put fog right at the camera.
    f = std::pow(f, std::max(1e-3f, finite_or(env.fog_depth_curve, 1.0f)));
    return std::clamp(f * finite_or(env.fog_density, 0.0f), 0.0f, 1.0f);
}

int cascade_count(ShadowMode mode) {
    switch (mode) {
        case ShadowMode::orthogonal: return 1;
        case ShadowMode::parallel_2_splits: return 2;
        case ShadowMode::parallel_4_splits: return 4;
    }
    return 1;
}

std::array<float, MAX_CASCADES + 1> cascade_split_distances(const DirectionalLight3D& light, float z_near,
                                                            float z_far) {
    const int count = cascade_count(light.shadow_mode);
    const float n = std::max(1e-4f, finite_or(z_near, 0.05f));
    // The lower bound is repeated inside the upper one since std::clamp needs low <= high, even
    // when the far plane is below 2 * n.
    const float range = std::clamp(finite_or(light.shadow_max_distance, 100.0f), n * 2.0f,
                                   std::max(n * 2.0f, finite_or(z_far, 4000.0f)));
    std::array<float, MAX_CASCADES + 1> d{};
    d.fill(range);
    d[0] = n;
    float shares[3] = {light.shadow_split_1, light.shadow_split_2, light.shadow_split_3};
    float last = 0.0f;
    for (int i = 1; i < count; ++i) {
        // Range 100 with shares 0.1, 0.2 and 0.5 gives n, 10, 20, 50, 100 for four splits. Two
        // splits use the first share alone, and the spare entries stay at the range.
        const float s = std::clamp(finite_or(shares[i - 1], 0.0f), last, 1.0f);
        last = s;
        d[i] = std::max(d[i - 1], range * s);
    }
    d[count] = range;
    return d;
}

glm::mat4 fit_cascade(const glm::mat4& camera_world, float fov_y_degrees, float aspect, float near_d, float far_d,
                      const glm::vec3& light_dir, int resolution, float caster_margin, float* texel_world) {
    const float t = std::tan(glm::radians(std::clamp(fov_y_degrees, 1.0f, 179.0f)) * 0.5f);
    const float a = aspect > 0.0f && std::isfinite(aspect) ? aspect : 1.0f;
    // The slice's bounding sphere is taken on the view axis: its radius is
    // independent of the camera's turn, so the cascade never changes size.
    const float hn = near_d * t, hf = far_d * t;
    const float dn2 = hn * hn * (1.0f + a * a);
    const float df2 = hf * hf * (1.0f + a * a);
    // This z is equally far from the near and the far corners. A wide view puts it past the far
    // plane, hence the clamp: near 1, far 3, t 1 and aspect 1 give 6, so z becomes 3 and the
    // radius sqrt(18).
    float z = 0.5f * (near_d + far_d) + 0.5f * (df2 - dn2) / std::max(1e-6f, far_d - near_d);
    z = std::clamp(z, near_d, far_d);
    const float radius = std::sqrt(std::max((far_d - z) * (far_d - z) + df2, (z - near_d) * (z - near_d) + dn2));
    const glm::vec3 center = glm::vec3(camera_world * glm::vec4(0.0f, 0.0f, -z, 1.0f));

    glm::vec3 dir = glm::length(light_dir) > 1e-6f ? glm::normalize(light_dir) : glm::vec3(0.0f, -1.0f, 0.0f);
    // lookAt cannot build its axes when up runs along the direction, so a steep light takes Z as
    // up.
    const glm::vec3 up = std::fabs(dir.y) > 0.99f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    // With the eye at the origin, light space turns with the light but does not move with the
    // camera, so the texel grid below stays fixed in the world.
    glm::mat4 view = glm::lookAt(glm::vec3(0.0f), dir, up);
    const float res = static_cast<float>(std::max(1, resolution));
    const float texel = 2.0f * radius / res;
    // Snap the centre, in light space, to the texel grid.
    glm::vec3 lc = glm::vec3(view * glm::vec4(center, 1.0f));
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    const float margin = std::max(0.0f, caster_margin);
    // The light looks along -z, so the centre lies at depth -lc.z; the margin widens the near side
    // alone.
    const glm::mat4 proj = glm::ortho(lc.x - radius, lc.x + radius, lc.y - radius, lc.y + radius,
                                      -lc.z - radius - margin, -lc.z + radius);
    if (texel_world != nullptr) *texel_world = texel;
    return proj * view;
}

}  // namespace qv::engine
