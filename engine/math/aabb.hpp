#pragma once
// Axis-aligned box: a corner (the smallest x, y and z) and a size. A box made
// from no points is empty: zero size at the origin.
#include <vector>

#include <glm/glm.hpp>

#include "engine/math/transform3d.hpp"

namespace qv::engine {

struct Aabb {
    glm::vec3 position{0.0f};
    glm::vec3 size{0.0f};

    static Aabb from_points(const std::vector<glm::vec3>& points);

    glm::vec3 end() const { return position + size; }
    glm::vec3 center() const { return position + size * 0.5f; }
    bool has_volume() const { return size.x > 0.0f && size.y > 0.0f && size.z > 0.0f; }
    bool has_point(const glm::vec3& p) const;

    // Smallest box holding both; an all-zero box counts as a point at the origin.
    Aabb merged(const Aabb& other) const;
    Aabb expanded(const glm::vec3& point) const;
    // The box around the eight transformed corners.
    Aabb transformed(const Transform3D& t) const;
};

}  // namespace qv::engine
