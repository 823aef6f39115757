/*
 * Turns the node's world transform and lens settings into view and projection matrices, and maps
 * between viewport pixels and world space. Both pixel directions use the same clamped field of
 * view and aspect fallback, so a ray cast through a pixel and a point projected back agree. Scale
 * in the world transform is stripped before use, so a scaled parent does not distort the view.
 */
#include "engine/scene/camera3d.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/scene_tree.hpp"

namespace qv::engine {
namespace {

float safe_aspect(const glm::vec2& viewport) {
    return viewport.x > 0.0f && viewport.y > 0.0f ? viewport.x / viewport.y : 1.0f;
}

float half_fov_tan(float fov_degrees) {
    // At 180 degrees the half angle's tangent runs off to infinity, and at 0 the image has no
    // height. For 90 degrees the result is tan(45) = 1.
    const float fov = std::clamp(fov_degrees, 1.0f, 179.0f);
    return std::tan(glm::radians(fov) * 0.5f);
}

}  // namespace

void Camera3D::make_current() {
    if (tree() != nullptr) tree()->set_current_camera(handle());
}

bool Camera3D::is_current() const { return tree() != nullptr && tree()->current_camera() == this; }

glm::mat4 Camera3D::projection_matrix(float aspect) const {
    const float a = aspect > 0.0f && std::isfinite(aspect) ? aspect : 1.0f;
    const float n = std::max(z_near, 1e-5f);
    // Far must stay beyond near, or the depth terms divide by zero.
    const float f = std::max(z_far, n * 1.001f);
    return glm::perspective(2.0f * std::atan(half_fov_tan(fov_degrees)), a, n, f);
}

glm::mat4 Camera3D::view_matrix() const { return global_transform().orthonormalized().affine_inverse().to_mat4(); }

glm::vec3 Camera3D::project_ray_origin(const glm::vec2& /*screen*/, const glm::vec2& /*viewport*/) const {
    return global_transform().origin;
}

glm::vec3 Camera3D::project_ray_normal(const glm::vec2& screen, const glm::vec2& viewport) const {
    const float w = viewport.x > 0.0f ? viewport.x : 1.0f;
    const float h = viewport.y > 0.0f ? viewport.y : 1.0f;
    const float ndc_x = screen.x / w * 2.0f - 1.0f;
    // Pixel y grows downward and clip y upward, hence the flip: in a viewport 600 high, y = 0
    // gives 1, 300 gives 0 and 600 gives -1.
    const float ndc_y = 1.0f - screen.y / h * 2.0f;
    const float t = half_fov_tan(fov_degrees);
    const glm::vec3 local(ndc_x * t * safe_aspect(viewport), ndc_y * t, -1.0f);
    const glm::mat3 basis = orthonormalize(global_transform().basis);
    return glm::normalize(basis * local);
}

glm::vec2 Camera3D::unproject_position(const glm::vec3& world, const glm::vec2& viewport) const {
    const glm::vec4 clip = projection_matrix(safe_aspect(viewport)) * view_matrix() * glm::vec4(world, 1.0f);
    // A point in the camera's own plane has w = 0 and no projection; it reads as pixel (0, 0).
    if (std::fabs(clip.w) < 1e-20f) return glm::vec2(0.0f);
    const glm::vec2 ndc(clip.x / clip.w, clip.y / clip.w);
    return glm::vec2((ndc.x + 1.0f) * 0.5f * viewport.x, (1.0f - ndc.y) * 0.5f * viewport.y);
}

bool Camera3D::is_position_behind(const glm::vec3& world) const {
    const Transform3D t = global_transform().orthonormalized();
    const glm::vec3 forward = -t.basis[2];
    // Compares depth along the view axis, not distance, so a point far to the side but level with
    // the camera counts as behind.
    return glm::dot(forward, world - t.origin) < z_near;
}

}  // namespace qv::engine
