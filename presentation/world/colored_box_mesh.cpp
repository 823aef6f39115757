/*
 * Turns box records into one mesh with a single surface. Each record adds six separate faces to
 * shared arrays, rotated about the box's own centre and then moved into place.
 */
#include "presentation/world/colored_box_mesh.hpp"

#include <cmath>

namespace qv {
namespace {

struct Face {
    glm::vec3 normal;
    glm::vec3 corners[4];  // in units of the half extents
};

// Corners run counter-clockwise seen from outside, so the triangles 0-1-2 and 0-2-3 face along the
// normal. Keep that order when editing.
constexpr Face FACES[6] = {
    {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},
    {{0, 0, -1}, {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}},
    {{1, 0, 0}, {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}},
    {{-1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}},
    {{0, 1, 0}, {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}},
    {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
};

}  // namespace

std::size_t ColoredBoxMesh::strategy_box_role_count(const std::vector<BoxRecord>& records, const std::string& role) {
    std::size_t count = 0;
    for (const BoxRecord& r : records) count += r.role == role ? 1 : 0;
    return count;
}

// The angle is in radians about Y: a quarter turn takes (1, 0, 0) to (0, 0, -1). Tiny angles skip
// the trigonometry.
glm::vec3 ColoredBoxMesh::rotated_box_vertex(const glm::vec3& v, float t) {
    if (std::fabs(t) <= 0.0001f) return v;
    const float c = std::cos(t);
    const float s = std::sin(t);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

void ColoredBoxMesh::append_colored_box(engine::SurfaceArrays* arrays, const BoxRecord& record) {
    const glm::vec3 half = record.size * 0.5f;
    for (const Face& face : FACES) {
        // Indices are offset by the vertices already there: a box's second face in empty arrays
        // gets 4, 5, 6, 4, 6, 7.
        const auto base = static_cast<std::uint32_t>(arrays->positions.size());
        const glm::vec3 normal = rotated_box_vertex(face.normal, record.rotation_y);
        for (const glm::vec3& corner : face.corners) {
            arrays->positions.push_back(record.position + rotated_box_vertex(corner * half, record.rotation_y));
            arrays->normals.push_back(normal);
            arrays->colors.push_back(record.color);
        }
        for (const std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) arrays->indices.push_back(base + i);
    }
}

std::shared_ptr<engine::Mesh> ColoredBoxMesh::build_mobile_colored_box_mesh(const std::vector<BoxRecord>& records) {
    engine::SurfaceArrays arrays;
    for (const BoxRecord& record : records) append_colored_box(&arrays, record);
    auto mesh = std::make_shared<engine::Mesh>();
    // No records give a mesh without surfaces, not null.
    if (!arrays.positions.empty()) mesh->add_surface(std::move(arrays));
    return mesh;
}

}  // namespace qv
