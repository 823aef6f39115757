/*
 * Builds, tests and grows axis-aligned boxes. The growing operations work on the two extreme
 * corners and turn them back into a corner and a size at the end.
 */
#include "engine/math/aabb.hpp"

namespace qv::engine {

Aabb Aabb::from_points(const std::vector<glm::vec3>& points) {
    if (points.empty()) return Aabb{};
    glm::vec3 lo = points.front();
    glm::vec3 hi = points.front();
    for (const glm::vec3& p : points) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return Aabb{lo, hi - lo};
}

bool Aabb::has_point(const glm::vec3& p) const {
    const glm::vec3 e = end();
    // All faces count as inside, so a box of zero size still holds its own corner.
    return p.x >= position.x && p.y >= position.y && p.z >= position.z && p.x <= e.x && p.y <= e.y && p.z <= e.z;
}

Aabb Aabb::merged(const Aabb& other) const {
    const glm::vec3 lo = glm::min(position, other.position);
    const glm::vec3 hi = glm::max(end(), other.end());
    return Aabb{lo, hi - lo};
}

Aabb Aabb::expanded(const glm::vec3& point) const {
    const glm::vec3 lo = glm::min(position, point);
    const glm::vec3 hi = glm::max(end(), point);
    return Aabb{lo, hi - lo};
}

Aabb Aabb::transformed(const Transform3D& t) const {
    const glm::vec3 e = end();
    glm::vec3 lo(0.0f), hi(0.0f);
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose the larger x, y and z: i = 5 takes the larger x and z
        // with the smaller y.
        const glm::vec3 corner((i & 1) ? e.x : position.x, (i & 2) ? e.y : position.y, (i & 4) ? e.z : position.z);
        const glm::vec3 p = t.xform(corner);
        if (i == 0) {
            // Starting from the first corner keeps the origin out of the result.
            lo = hi = p;
        } else {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    }
    return Aabb{lo, hi - lo};
}

}  // namespace qv::engine
