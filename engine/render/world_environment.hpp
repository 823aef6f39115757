#pragma once
// The look of the whole view: background, ambient light, depth fog and tone
// mapping. The renderer uses the first visible WorldEnvironment in tree order.
#include <cstdint>
#include <string>

#include <glm/glm.hpp>

#include "engine/scene/node3d.hpp"

namespace qv::engine {

enum class ToneMapper : std::uint8_t { linear, filmic };

// Colours are sRGB, as an artist picks them; lighting works in linear light.
struct Environment {
    glm::vec3 background_color{0.3f, 0.3f, 0.3f};
    glm::vec3 ambient_light_color{1.0f};
    float ambient_light_energy = 0.0f;
    ToneMapper tonemap_mode = ToneMapper::linear;
    float tonemap_exposure = 1.0f;
    // Depth fog: none nearer than `fog_depth_begin`, full (times the density)
    // at `fog_depth_end`, shaped by the curve exponent between.
    bool fog_enabled = false;
    glm::vec3 fog_light_color{0.5f, 0.6f, 0.7f};
    float fog_light_energy = 1.0f;
    float fog_density = 1.0f;
    float fog_depth_begin = 10.0f;
    float fog_depth_end = 100.0f;
    float fog_depth_curve = 1.0f;
    // Share of fog over the background (there is no sky to affect).
    float fog_sky_affect = 1.0f;
};

class WorldEnvironment : public Node3D {
public:
    explicit WorldEnvironment(std::string name = "WorldEnvironment") : Node3D(std::move(name)) {}
    Environment environment;
};

}  // namespace qv::engine
