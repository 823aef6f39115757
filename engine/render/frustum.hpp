#pragma once
// Culling volumes: the six planes of a view-projection (a camera's view or a
// shadow split's box), tested against bounding spheres and world boxes. The
// planes point inward and are normalised, so a sphere test reads distances.
// A default frustum holds everything.
#include <array>

#include <glm/glm.hpp>

namespace qv::engine {

class Frustum {
public:
    Frustum() = default;
    explicit Frustum(const glm::mat4& view_projection);

    // Sphere as (centre, radius).
    bool intersects_sphere(const glm::vec4& sphere) const;
    // Box by its smallest and largest corners; conservative (a box near a
    // corner of the volume may pass while just outside).
    bool intersects_box(const glm::vec3& box_min, const glm::vec3& box_max) const;
    const std::array<glm::vec4, 6>& planes() const { return _planes; }

    // The world box around a local box under an affine model matrix.
    static void transform_box(const glm::mat4& model, const glm::vec3& local_min, const glm::vec3& local_max,
                              glm::vec3* world_min, glm::vec3* world_max);

private:
    std::array<glm::vec4, 6> _planes{};
};

}  // namespace qv::engine
