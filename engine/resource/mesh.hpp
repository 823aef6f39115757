#pragma once
// Triangle meshes as CPU data: one or more surfaces, each with its vertex
// arrays, triangle indices and material. Nothing here touches the GPU; the
// renderer uploads a mesh the first time it draws it (keyed by its resource id
// and bumped revision).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/math/aabb.hpp"
#include "engine/resource/material.hpp"
#include "engine/resource/resource_id.hpp"

namespace qv::engine {

// Vertex arrays of one surface. Positions are required; every other array is
// either empty or holds one entry per position. Indices name three vertices
// per triangle, front faces counter-clockwise; without indices every three
// positions make a triangle.
struct SurfaceArrays {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec4> colors;
    std::vector<glm::vec2> uvs;
    // Skinning: four bone indices and weights per vertex.
    std::vector<glm::u16vec4> bones;
    std::vector<glm::vec4> weights;
    std::vector<std::uint32_t> indices;

    // "" when the arrays make a valid surface, else the reason: "positions_empty",
    // "normals_size_mismatch", "colors_size_mismatch", "uvs_size_mismatch",
    // "bones_size_mismatch", "weights_size_mismatch", "index_count_not_triangles",
    // "index_out_of_range", "vertex_count_not_triangles", "non_finite_position".
    std::string validate() const;
    std::size_t triangle_count() const;
    // Smooth normals: each vertex gets the area-weighted sum of the faces
    // that use it, normalised (up for a vertex of degenerate faces only).
    void generate_normals();
};

struct MeshSurface {
    SurfaceArrays arrays;
    std::shared_ptr<Material> material;
    std::string name;
    Aabb aabb;
    // False after an in-place update left the arrays invalid; the renderer
    // skips such a surface until a later update repairs it.
    bool valid = true;
};

class Mesh {
public:
    // The new surface's index, or -1 when the arrays are refused (see
    // SurfaceArrays::validate; `error`, when given, receives the reason).
    int add_surface(SurfaceArrays arrays, std::shared_ptr<Material> material = nullptr, std::string name = {},
                    std::string* error = nullptr);
    std::size_t surface_count() const { return _surfaces.size(); }
    // Null for an index out of range.
    const MeshSurface* surface(std::size_t index) const;
    std::shared_ptr<Material> surface_material(std::size_t index) const;
    bool set_surface_material(std::size_t index, std::shared_ptr<Material> material);
    // Vertex data may be rewritten in place; call `surface_changed` after, so
    // that the box, the validity and the revision follow.
    SurfaceArrays* surface_arrays_for_update(std::size_t index);
    bool surface_changed(std::size_t index, std::string* error = nullptr);
    void clear_surfaces();

    // The union of the surfaces' boxes; empty for a mesh without surfaces.
    Aabb aabb() const { return _aabb; }
    std::uint64_t resource_id() const { return _id.value(); }
    // Rises with every change of vertex data.
    std::uint64_t revision() const { return _revision; }

    std::string resource_name;
    // A cheaper copy with the same surfaces in the same order, drawn instead
    // when the renderer's settings ask for low detail; null when there is none.
    std::shared_ptr<const Mesh> low_detail;

private:
    void _update_aabb();

    ResourceId _id;
    std::vector<MeshSurface> _surfaces;
    Aabb _aabb;
    std::uint64_t _revision = 0;
};

}  // namespace qv::engine
