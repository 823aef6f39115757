/*
 * Checks, stores and bounds the triangle data of a mesh. Arrays enter through add_surface or are
 * rewritten through surface_arrays_for_update followed by surface_changed; both routes run
 * validate, refresh the surface's box, raise the revision and rebuild the mesh's box. Code that
 * later indexes the arrays without checks relies on that validation, so an in-place edit isn't
 * complete until surface_changed has run.
 */
#include "engine/resource/mesh.hpp"

#include <cmath>

namespace qv::engine {

std::string SurfaceArrays::validate() const {
    const std::size_t n = positions.size();
    if (n == 0) return "positions_empty";
    if (!normals.empty() && normals.size() != n) return "normals_size_mismatch";
    if (!colors.empty() && colors.size() != n) return "colors_size_mismatch";
    if (!uvs.empty() && uvs.size() != n) return "uvs_size_mismatch";
    if (!bones.empty() && bones.size() != n) return "bones_size_mismatch";
    if (!weights.empty() && weights.size() != n) return "weights_size_mismatch";
    // Only positions are tested for finite values, as the bounding box is built from them; the
    // other arrays are checked by count alone.
    for (const glm::vec3& p : positions) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return "non_finite_position";
    }
    if (indices.empty()) {
        // Without indices, 7 positions would leave one vertex over (7 % 3 = 1), so they are
        // refused.
        if (n % 3 != 0) return "vertex_count_not_triangles";
        return "";
    }
    if (indices.size() % 3 != 0) return "index_count_not_triangles";
    for (const std::uint32_t i : indices) {
        if (i >= n) return "index_out_of_range";
    }
    return "";
}

std::size_t SurfaceArrays::triangle_count() const {
    return (indices.empty() ? positions.size() : indices.size()) / 3;
}

// Replaces existing normals. Without indices no vertex is shared between triangles, so the result
// is flat shading. It doesn't validate: triangles with an index out of range are skipped.
void SurfaceArrays::generate_normals() {
    normals.assign(positions.size(), glm::vec3(0.0f));
    const std::size_t count = triangle_count();
    for (std::size_t t = 0; t < count; ++t) {
        std::size_t i[3];
        for (int k = 0; k < 3; ++k) i[k] = indices.empty() ? t * 3 + k : indices[t * 3 + k];
        if (i[0] >= positions.size() || i[1] >= positions.size() || i[2] >= positions.size()) continue;
        // The cross product's length is twice the area: area weighting for free.
        const glm::vec3 face = glm::cross(positions[i[1]] - positions[i[0]], positions[i[2]] - positions[i[0]]);
        for (int k = 0; k < 3; ++k) normals[i[k]] += face;
    }
    for (glm::vec3& n : normals) {
        const float len = glm::length(n);
        // Face sums of (2, 4, 0) have length 4.47 and give about (0.45, 0.89, 0). The threshold
        // avoids dividing by zero.
        n = len > 1e-20f ? n / len : glm::vec3(0.0f, 1.0f, 0.0f);
    }
}

int Mesh::add_surface(SurfaceArrays arrays, std::shared_ptr<Material> material, std::string name,
                      std::string* error) {
    const std::string reason = arrays.validate();
    if (!reason.empty()) {
        if (error != nullptr) *error = reason;
        return -1;
    }
    MeshSurface s;
    // The box must be taken before the arrays are moved away on the next line.
    s.aabb = Aabb::from_points(arrays.positions);
    s.arrays = std::move(arrays);
    s.material = std::move(material);
    s.name = std::move(name);
    _surfaces.push_back(std::move(s));
    ++_revision;
    _update_aabb();
    return static_cast<int>(_surfaces.size()) - 1;
}

// The pointer leads into the vector, so adding or clearing surfaces can leave it dangling.
const MeshSurface* Mesh::surface(std::size_t index) const {
    return index < _surfaces.size() ? &_surfaces[index] : nullptr;
}

std::shared_ptr<Material> Mesh::surface_material(std::size_t index) const {
    return index < _surfaces.size() ? _surfaces[index].material : nullptr;
}

// Leaves the revision alone, since that tracks vertex data and not materials.
bool Mesh::set_surface_material(std::size_t index, std::shared_ptr<Material> material) {
    if (index >= _surfaces.size()) return false;
    _surfaces[index].material = std::move(material);
    return true;
}

SurfaceArrays* Mesh::surface_arrays_for_update(std::size_t index) {
    return index < _surfaces.size() ? &_surfaces[index].arrays : nullptr;
}

bool Mesh::surface_changed(std::size_t index, std::string* error) {
    if (index >= _surfaces.size()) return false;
    MeshSurface& s = _surfaces[index];
    const std::string reason = s.arrays.validate();
    s.valid = reason.empty();
    if (!s.valid && error != nullptr) *error = reason;
    s.aabb = s.valid ? Aabb::from_points(s.arrays.positions) : Aabb{};
    // Rises even when the arrays are invalid, because the data has changed either way.
    ++_revision;
    _update_aabb();
    return s.valid;
}

void Mesh::clear_surfaces() {
    _surfaces.clear();
    ++_revision;
    _update_aabb();
}

void Mesh::_update_aabb() {
    _aabb = Aabb{};
    // Starting from the first valid box keeps the default Aabb out of the union.
    bool first = true;
    for (const MeshSurface& s : _surfaces) {
        if (!s.valid) continue;
        _aabb = first ? s.aabb : _aabb.merged(s.aabb);
        first = false;
    }
}

}  // namespace qv::engine
