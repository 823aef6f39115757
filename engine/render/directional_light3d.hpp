#pragma once
// A sun: parallel light travelling along the node's local -z axis. Only the
// first visible shadow-casting light in tree order gets a shadow map.
#include <cstdint>
#include <string>

#include <glm/glm.hpp>

#include "engine/scene/node3d.hpp"

namespace qv::engine {

enum class ShadowMode : std::uint8_t { orthogonal, parallel_2_splits, parallel_4_splits };

class DirectionalLight3D : public Node3D {
public:
    explicit DirectionalLight3D(std::string name = "DirectionalLight3D") : Node3D(std::move(name)) {}

    // sRGB colour; the energy scales it in linear light.
    glm::vec3 light_color{1.0f};
    float light_energy = 1.0f;

    bool shadow_enabled = false;
    ShadowMode shadow_mode = ShadowMode::parallel_4_splits;
    // Camera distance covered by the shadow map, in world units.
    float shadow_max_distance = 100.0f;
    // Split ends as shares of the maximum distance (the last split ends at 1).
    float shadow_split_1 = 0.1f;
    float shadow_split_2 = 0.2f;
    float shadow_split_3 = 0.5f;
    bool shadow_blend_splits = false;
    // Share of the maximum distance where shadows start fading out.
    float shadow_fade_start = 0.8f;
    // Depth and normal offsets in shadow-map texels, against acne.
    float shadow_bias = 0.1f;
    float shadow_normal_bias = 1.0f;
    // Softening radius in texels.
    float shadow_blur = 1.0f;
    float shadow_opacity = 1.0f;

    // The direction the light travels, in world space (unit length).
    glm::vec3 light_direction() const;
};

}  // namespace qv::engine
