#pragma once
// An affine transform as a 3x3 basis and an origin: columns of the basis are
// the local x, y and z axes in the parent's space. Nodes keep local
// transforms in this form so that scale and rotation can be read and written
// without a full 4x4 round trip.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace qv::engine {

struct Transform3D {
    glm::mat3 basis{1.0f};
    glm::vec3 origin{0.0f};

    static Transform3D from_trs(const glm::vec3& translation, const glm::quat& rotation, const glm::vec3& scale);
    static Transform3D from_mat4(const glm::mat4& m);

    // `a * b` applies b first, then a (parent * local = global).
    Transform3D operator*(const Transform3D& other) const;
    glm::vec3 xform(const glm::vec3& point) const { return basis * point + origin; }
    glm::vec3 xform_dir(const glm::vec3& dir) const { return basis * dir; }

    // Inverse of any invertible affine transform; identity for a singular one.
    Transform3D affine_inverse() const;
    // Same origin, basis with unit, mutually orthogonal axes (Gram-Schmidt, x first).
    Transform3D orthonormalized() const;
    glm::mat4 to_mat4() const;

    // Length of each basis column; negative x when the basis mirrors.
    glm::vec3 scale() const;
    // Rotation part of the basis with scale and mirroring removed.
    glm::quat rotation() const;

    // Turns the local -z axis toward `target` with `up` as the up hint; the
    // scale of the basis is kept. A target on the origin changes nothing.
    Transform3D looking_at(const glm::vec3& target, const glm::vec3& up = glm::vec3(0.0f, 1.0f, 0.0f)) const;

    bool is_equal_approx(const Transform3D& other, float epsilon = 1e-5f) const;
};

// Rotation from Euler angles in radians, applied about z, then x, then y
// (R = Ry * Rx * Rz): pitch about x, yaw about the vertical axis outermost.
glm::mat3 basis_from_euler(const glm::vec3& radians);
// The Euler angles of an orthonormal rotation in the same convention; x in
// [-pi/2, pi/2]. At the poles z is 0 and y takes the whole turn.
glm::vec3 euler_from_basis(const glm::mat3& rotation);
glm::mat3 orthonormalize(const glm::mat3& basis);

}  // namespace qv::engine
