/*
 * Builds, combines, inverts and takes apart affine transforms, and converts rotations to and from
 * Euler angles. Degenerate input is met with a fallback instead of a division by zero. scale and
 * rotation treat mirroring the same way, so their results belong together.
 */
#include "engine/math/transform3d.hpp"

#include <cmath>

namespace qv::engine {

Transform3D Transform3D::from_trs(const glm::vec3& translation, const glm::quat& rotation, const glm::vec3& scale) {
    Transform3D t;
    const glm::mat3 r = glm::mat3_cast(glm::normalize(rotation));
    // Scaling the columns applies the scale before the rotation, along the local axes.
    t.basis = glm::mat3(r[0] * scale.x, r[1] * scale.y, r[2] * scale.z);
    t.origin = translation;
    return t;
}

Transform3D Transform3D::from_mat4(const glm::mat4& m) {
    Transform3D t;
    t.basis = glm::mat3(m);
    t.origin = glm::vec3(m[3]);
    return t;
}

Transform3D Transform3D::operator*(const Transform3D& other) const {
    Transform3D t;
    t.basis = basis * other.basis;
    t.origin = basis * other.origin + origin;
    return t;
}

Transform3D Transform3D::affine_inverse() const {
    const float det = glm::determinant(basis);
    // Uniform scale 1e-7 has determinant 1e-21 and counts as singular; 1e-6 gives 1e-18 and is
    // still inverted.
    if (!std::isfinite(det) || std::fabs(det) < 1e-20f) return Transform3D{};
    Transform3D t;
    t.basis = glm::inverse(basis);
    // Solving q = B * p + o for p gives B⁻¹ * q - B⁻¹ * o, whose second term is the new origin.
    t.origin = -(t.basis * origin);
    return t;
}

glm::mat3 orthonormalize(const glm::mat3& basis) {
    glm::vec3 x = basis[0];
    glm::vec3 y = basis[1];
    glm::vec3 z = basis[2];
    const auto safe_normalize = [](const glm::vec3& v, const glm::vec3& fallback) {
        const float len = glm::length(v);
        return len > 1e-12f ? v / len : fallback;
    };
    x = safe_normalize(x, glm::vec3(1.0f, 0.0f, 0.0f));
    y = safe_normalize(y - x * glm::dot(x, y), glm::vec3(0.0f, 1.0f, 0.0f));
    // z only loses its parts along x and y, so a mirrored basis stays mirrored; the cross product
    // serves only a z that vanishes.
    z = safe_normalize(z - x * glm::dot(x, z) - y * glm::dot(y, z), glm::cross(x, y));
    return glm::mat3(x, y, z);
}

Transform3D Transform3D::orthonormalized() const {
    Transform3D t = *this;
    t.basis = orthonormalize(basis);
    return t;
}

glm::mat4 Transform3D::to_mat4() const {
    glm::mat4 m(basis);
    m[3] = glm::vec4(origin, 1.0f);
    return m;
}

glm::vec3 Transform3D::scale() const {
    glm::vec3 s(glm::length(basis[0]), glm::length(basis[1]), glm::length(basis[2]));
    // The sign cannot tell which axis was flipped, so x takes it: a scale of (1, -2, 3) reads back
    // as (-1, 2, 3). rotation flips the same column, so without shear the two still rebuild the
    // basis.
    if (glm::determinant(basis) < 0.0f) s.x = -s.x;
    return s;
}

glm::quat Transform3D::rotation() const {
    glm::mat3 b = basis;
    if (glm::determinant(b) < 0.0f) b[0] = -b[0];
    return glm::normalize(glm::quat_cast(orthonormalize(b)));
}

Transform3D Transform3D::looking_at(const glm::vec3& target, const glm::vec3& up) const {
    const glm::vec3 forward = target - origin;
    if (glm::dot(forward, forward) < 1e-12f) return *this;
    // The local -z axis looks at the target, so z points away from it.
    const glm::vec3 z = -glm::normalize(forward);
    glm::vec3 x = glm::cross(up, z);
    if (glm::dot(x, x) < 1e-12f) {
        // Looking straight along the up hint: any horizontal axis will do.
        x = glm::cross(glm::vec3(0.0f, 0.0f, 1.0f), z);
        if (glm::dot(x, x) < 1e-12f) x = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), z);
    }
    x = glm::normalize(x);
    const glm::vec3 y = glm::cross(z, x);
    // The absolute value drops any mirroring, so the new basis is right-handed.
    const glm::vec3 s = glm::abs(scale());
    Transform3D t;
    t.basis = glm::mat3(x * s.x, y * s.y, z * s.z);
    t.origin = origin;
    return t;
}

bool Transform3D::is_equal_approx(const Transform3D& other, float epsilon) const {
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            if (std::fabs(basis[c][r] - other.basis[c][r]) > epsilon) return false;
        }
        if (std::fabs(origin[c] - other.origin[c]) > epsilon) return false;
    }
    return true;
}

glm::mat3 basis_from_euler(const glm::vec3& radians) {
    const float cx = std::cos(radians.x), sx = std::sin(radians.x);
    const float cy = std::cos(radians.y), sy = std::sin(radians.y);
    const float cz = std::cos(radians.z), sz = std::sin(radians.z);
    // Each vec3 here is a column, so the matrices read transposed on the page.
    const glm::mat3 rx(glm::vec3(1, 0, 0), glm::vec3(0, cx, sx), glm::vec3(0, -sx, cx));
    const glm::mat3 ry(glm::vec3(cy, 0, -sy), glm::vec3(0, 1, 0), glm::vec3(sy, 0, cy));
    const glm::mat3 rz(glm::vec3(cz, sz, 0), glm::vec3(-sz, cz, 0), glm::vec3(0, 0, 1));
    return ry * rx * rz;
}

glm::vec3 euler_from_basis(const glm::mat3& m) {
    // glm is column-major: m[col][row]. With R = Ry Rx Rz, row 1 col 2 is -sin x.
    const float m12 = m[2][1];
    // Away from the poles cos x is positive and cancels inside both atan2 calls. At a pole it
    // vanishes and both would be left with arguments near zero.
    if (m12 < 0.9999999f && m12 > -0.9999999f) {
        const float x = std::asin(-m12);
        const float y = std::atan2(m[2][0], m[2][2]);
        const float z = std::atan2(m[0][1], m[1][1]);
        return glm::vec3(x, y, z);
    }
    const float x = m12 <= -0.9999999f ? glm::half_pi<float>() : -glm::half_pi<float>();
    // With z taken as 0 the first column is (cos y, 0, -sin y), which gives y directly.
    const float y = std::atan2(-m[0][2], m[0][0]);
    return glm::vec3(x, y, 0.0f);
}

}  // namespace qv::engine
