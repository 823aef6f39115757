#pragma once
// A perspective camera looking along its local -z axis. The screen helpers
// take pixel positions with x to the right and y down in a viewport of the
// given size.
#include <glm/glm.hpp>

#include "engine/scene/node3d.hpp"

namespace qv::engine {

class Camera3D : public Node3D {
public:
    explicit Camera3D(std::string name = "Camera3D") : Node3D(std::move(name)) {}

    // Vertical field of view; the horizontal one follows the aspect.
    float fov_degrees = 75.0f;
    float z_near = 0.05f;
    float z_far = 4000.0f;

    // Makes this the tree's current camera (the one the renderer uses).
    void make_current();
    bool is_current() const;

    // OpenGL clip space (depth from -1 to 1).
    glm::mat4 projection_matrix(float aspect) const;
    // World to camera space.
    glm::mat4 view_matrix() const;

    // The ray through a pixel: it starts at the camera and has unit length.
    glm::vec3 project_ray_origin(const glm::vec2& screen, const glm::vec2& viewport) const;
    glm::vec3 project_ray_normal(const glm::vec2& screen, const glm::vec2& viewport) const;
    // The pixel a world point projects to (meaningless for points behind).
    glm::vec2 unproject_position(const glm::vec3& world, const glm::vec2& viewport) const;
    // True for a point behind the camera or nearer than the near plane.
    bool is_position_behind(const glm::vec3& world) const;
};

}  // namespace qv::engine
