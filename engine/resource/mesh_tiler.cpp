/*
 * Splits a mesh into a grid of smaller meshes on the x-z plane. A first pass sorts triangle
 * numbers by cell and source surface; a second builds one mesh per occupied cell, with gather
 * copying just the vertices its triangles use. Surfaces are read without bounds checks on the
 * strength of their valid flag, so surface_changed must have followed any in-place edit of the
 * source.
 */
#include "engine/resource/mesh_tiler.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace qv::engine {
namespace {

// Copies the vertices of `tris` (triangle numbers of `src`) into a compact surface.
SurfaceArrays gather(const SurfaceArrays& src, const std::vector<std::uint32_t>& tris, std::vector<std::uint32_t>& stamp,
                     std::vector<std::uint32_t>& remap, std::uint32_t mark) {
    // The output is indexed even when the source isn't. Optional arrays that are empty in the
    // source stay empty, which keeps the sizes consistent for validate.
    SurfaceArrays out;
    const bool indexed = !src.indices.empty();
    out.indices.reserve(tris.size() * 3);
    for (std::uint32_t t : tris) {
        for (std::uint32_t k = 0; k < 3; ++k) {
            const std::uint32_t v = indexed ? src.indices[t * 3 + k] : t * 3 + k;
            // A stamp equal to mark means this tile already has the vertex and remap holds its new
            // index. Comparing marks avoids clearing both arrays for every tile.
            if (stamp[v] != mark) {
                stamp[v] = mark;
                remap[v] = static_cast<std::uint32_t>(out.positions.size());
                out.positions.push_back(src.positions[v]);
                if (!src.normals.empty()) out.normals.push_back(src.normals[v]);
                if (!src.colors.empty()) out.colors.push_back(src.colors[v]);
                if (!src.uvs.empty()) out.uvs.push_back(src.uvs[v]);
                if (!src.bones.empty()) out.bones.push_back(src.bones[v]);
                if (!src.weights.empty()) out.weights.push_back(src.weights[v]);
            }
            out.indices.push_back(remap[v]);
        }
    }
    return out;
}

}  // namespace

std::vector<MeshTile> MeshTiler::split(const Mesh& mesh, float tile_size) {
    std::vector<MeshTile> tiles;
    if (!std::isfinite(tile_size) || tile_size <= 0.0f || mesh.surface_count() == 0) return tiles;
    const Aabb box = mesh.aabb();
    // A box 10 wide with tiles of 4 gives ceil(2.5) = 3 columns.
    const double cols = std::ceil(static_cast<double>(box.size.x) / tile_size);
    const double rows = std::ceil(static_cast<double>(box.size.z) / tile_size);
    // Written as a negated <= so that NaN is refused too, and placed before the casts to int,
    // which would be undefined for huge values.
    if (!(cols <= MAX_TILES_PER_AXIS) || !(rows <= MAX_TILES_PER_AXIS)) return tiles;
    // A box with no extent along an axis gives 0 here but still needs one column.
    const int width = std::max(1, static_cast<int>(cols));
    const int depth = std::max(1, static_cast<int>(rows));
    auto cell_of = [&](const glm::vec3& p) {
        // The clamp puts a centroid on the far edge into the last tile: at x = 8 with tiles of 4,
        // floor gives 2 while the last column is 1.
        const int cx = std::clamp(static_cast<int>(std::floor((p.x - box.position.x) / tile_size)), 0, width - 1);
        const int cz = std::clamp(static_cast<int>(std::floor((p.z - box.position.z) / tile_size)), 0, depth - 1);
        return cz * width + cx;
    };
    // Cell -> (source surface -> its triangles there), in cell order.
    std::map<int, std::map<std::size_t, std::vector<std::uint32_t>>> cells;
    for (std::size_t s = 0; s < mesh.surface_count(); ++s) {
        const MeshSurface* surf = mesh.surface(s);
        if (surf == nullptr || !surf->valid) continue;
        const SurfaceArrays& a = surf->arrays;
        const bool indexed = !a.indices.empty();
        const auto count = static_cast<std::uint32_t>(a.triangle_count());
        for (std::uint32_t t = 0; t < count; ++t) {
            glm::vec3 c(0.0f);
            for (std::uint32_t k = 0; k < 3; ++k) c += a.positions[indexed ? a.indices[t * 3 + k] : t * 3 + k];
            cells[cell_of(c / 3.0f)][s].push_back(t);
        }
    }
    std::vector<std::vector<std::uint32_t>> stamps(mesh.surface_count()), remaps(mesh.surface_count());
    // Raised before each tile, so the first mark is 1 and never matches the initial stamps of 0.
    std::uint32_t mark = 0;
    for (const auto& [cell, surfaces] : cells) {
        MeshTile tile;
        tile.mesh = std::make_shared<Mesh>();
        tile.mesh->resource_name = mesh.resource_name;
        // Undoes cz * width + cx: with a width of 3, cell 7 is column 1, row 2.
        tile.cell = glm::ivec2(cell % width, cell / width);
        ++mark;
        for (const auto& [s, tris] : surfaces) {
            const MeshSurface* surf = mesh.surface(s);
            auto& stamp = stamps[s];
            if (stamp.empty()) {
                stamp.assign(surf->arrays.positions.size(), 0);
                remaps[s].assign(surf->arrays.positions.size(), 0);
            }
            // source_surface grows only when the surface is accepted, so its entries stay in step
            // with the tile's surface indices.
            if (tile.mesh->add_surface(gather(surf->arrays, tris, stamp, remaps[s], mark), surf->material, surf->name) >=
                0) {
                tile.source_surface.push_back(s);
            }
        }
        if (tile.mesh->surface_count() > 0) tiles.push_back(std::move(tile));
    }
    return tiles;
}

}  // namespace qv::engine
