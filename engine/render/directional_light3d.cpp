/*
 * Derives the light's unit world direction from the node's transform, falling back to straight
 * down when the axis collapses to nothing.
 */
#include "engine/render/directional_light3d.hpp"

namespace qv::engine {

glm::vec3 DirectionalLight3D::light_direction() const {
    const glm::vec3 d = global_transform().xform_dir(glm::vec3(0.0f, 0.0f, -1.0f));
    const float len = glm::length(d);
    return len > 1e-12f ? d / len : glm::vec3(0.0f, -1.0f, 0.0f);
}

}  // namespace qv::engine
