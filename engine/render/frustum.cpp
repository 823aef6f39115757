/*
 * Extracts clip planes from a matrix and rejects a volume once it lies wholly behind one of them.
 */
#include "engine/render/frustum.hpp"

#include <cmath>

namespace qv::engine {

// glm indexes columns first, so r0 to r3 gather the rows. Clip space keeps -w <= x <= w, so r3 +
// r0 is the left plane and r3 - r0 the right.
Frustum::Frustum(const glm::mat4& m) {
    const glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
    const glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
    const glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
    const glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    _planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (glm::vec4& p : _planes) {
        const float len = glm::length(glm::vec3(p));
        if (len > 1e-20f) p /= len;
    }
}

// An all-zero plane gives 0 < -radius, which is false, so a default frustum accepts.
bool Frustum::intersects_sphere(const glm::vec4& sphere) const {
    for (const glm::vec4& p : _planes) {
        if (glm::dot(glm::vec3(p), glm::vec3(sphere)) + p.w < -sphere.w) return false;
    }
    return true;
}

bool Frustum::intersects_box(const glm::vec3& box_min, const glm::vec3& box_max) const {
    for (const glm::vec4& p : _planes) {
        // The corner farthest along the plane's normal.
        const glm::vec3 far(p.x >= 0.0f ? box_max.x : box_min.x, p.y >= 0.0f ? box_max.y : box_min.y,
                            p.z >= 0.0f ? box_max.z : box_min.z);
        if (glm::dot(glm::vec3(p), far) + p.w < 0.0f) return false;
    }
    return true;
}

void Frustum::transform_box(const glm::mat4& model, const glm::vec3& local_min, const glm::vec3& local_max,
                            glm::vec3* world_min, glm::vec3* world_max) {
    const glm::vec3 center = 0.5f * (local_min + local_max);
    const glm::vec3 half = 0.5f * (local_max - local_min);
    const glm::vec3 c = glm::vec3(model * glm::vec4(center, 1.0f));
    glm::vec3 e(0.0f);
    // Absolute values make each axis add its full reach: half sizes (1, 2, 0) turned 90 degrees
    // about z become (2, 1, 0).
    for (int col = 0; col < 3; ++col) e += glm::abs(glm::vec3(model[col])) * half[col];
    *world_min = c - e;
    *world_max = c + e;
}

}  // namespace qv::engine
