#pragma once
// The colour and shadow arithmetic of the renderer, on the CPU. The shaders
// do the same per pixel; these versions set the clear colour, place the
// shadow cascades and let tests predict what a pixel should show.
#include <array>

#include <glm/glm.hpp>

#include "engine/render/directional_light3d.hpp"
#include "engine/render/world_environment.hpp"

namespace qv::engine {

float srgb_to_linear(float c);
float linear_to_srgb(float c);
glm::vec3 srgb_to_linear(const glm::vec3& c);
glm::vec3 linear_to_srgb(const glm::vec3& c);

// The filmic curve: a soft toe and shoulder, 1.0 at the white point.
glm::vec3 filmic_tonemap(const glm::vec3& linear);
// Linear scene light to the sRGB value written to the screen: exposure,
// tone mapping, clamp and encoding.
glm::vec3 tonemap_to_srgb(const Environment& env, const glm::vec3& linear);
// Share of fog at a camera distance, 0 to 1.
float fog_factor(const Environment& env, float distance);

constexpr int MAX_CASCADES = 4;

int cascade_count(ShadowMode mode);
// Camera distances bounding each cascade: [0] is the near plane, [count]
// the covered range (the maximum distance, at most the far plane). Split
// shares are clamped to keep the bounds ascending.
std::array<float, MAX_CASCADES + 1> cascade_split_distances(const DirectionalLight3D& light, float z_near,
                                                            float z_far);

// The light's view-projection for one cascade: an orthographic box facing
// along `light_dir` that holds the sphere around the camera frustum slice
// [near, far], pulled back by `caster_margin` so that casters behind the
// slice still throw shadows into it. Snapped to whole texels so that the
// shadows do not swim as the camera moves. `texel_world` gets the size of
// one texel in world units.
glm::mat4 fit_cascade(const glm::mat4& camera_world, float fov_y_degrees, float aspect, float near_d, float far_d,
                      const glm::vec3& light_dir, int resolution, float caster_margin, float* texel_world);

}  // namespace qv::engine
