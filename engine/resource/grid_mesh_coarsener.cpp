/*
 * Recognises a surface as a regular x-z lattice and rebuilds it from fewer of its lines. The
 * distinct x and z values give the column and row counts, each vertex is then assigned to its
 * cell, and the kept cells are copied out and joined by new triangles. Source vertices may come in
 * any order, since they are found through the cell table. An empty result from one surface makes
 * the whole mesh copy fail, so a mesh is never partly coarsened.
 */
#include "engine/resource/grid_mesh_coarsener.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qv::engine {
namespace {

constexpr std::uint32_t UNUSED = std::numeric_limits<std::uint32_t>::max();

// Sorted distinct values, values closer than `tolerance` counted once.
int distinct_count(std::vector<float> values, float tolerance) {
    std::sort(values.begin(), values.end());
    int count = 0;
    float last = 0.0f;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Compared with the first value of the current group, not the previous value, so small
        // steps cannot chain together: with a tolerance of 0.1, the values 0, 0.08 and 0.16 count
        // as two.
        if (i == 0 || values[i] - last > tolerance) {
            ++count;
            last = values[i];
        }
    }
    return count;
}

// The lattice lines kept: every stride-th, and the last one.
std::vector<int> kept_lines(int points, int stride) {
    std::vector<int> lines;
    for (int i = 0; i < points; i += stride) lines.push_back(i);
    // Keeps the outer edge in place when the stride does not divide evenly: 10 points at stride 4
    // give 0, 4, 8 and 9, the last gap being narrower.
    if (lines.back() != points - 1) lines.push_back(points - 1);
    return lines;
}

}  // namespace

SurfaceArrays GridMeshCoarsener::coarsen_surface(const SurfaceArrays& a, int stride) {
    const std::size_t n = a.positions.size();
    if (stride < 2 || !a.validate().empty() || a.indices.empty() || n < 9) return {};
    float min_x = a.positions[0].x, max_x = min_x, min_z = a.positions[0].z, max_z = min_z;
    std::vector<float> xs(n), zs(n);
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec3& p = a.positions[i];
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_z = std::min(min_z, p.z);
        max_z = std::max(max_z, p.z);
        xs[i] = p.x;
        zs[i] = p.z;
    }
    const float range_x = max_x - min_x, range_z = max_z - min_z;
    // Written as negations so that a NaN range is refused as well; a zero range would lead to a
    // division by zero below.
    if (!(range_x > 0.0f) || !(range_z > 0.0f)) return {};
    // Far below any spacing a lattice of this many points can have.
    const float merge = 1.0e-6f * std::max(range_x, range_z);
    const int cols = distinct_count(std::move(xs), merge);
    const int rows = distinct_count(std::move(zs), merge);
    // A lattice of 5 by 4 points must have exactly 20 vertices and 4 * 3 * 6 = 72 indices.
    if (cols < MIN_POINTS_PER_AXIS || rows < MIN_POINTS_PER_AXIS ||
        static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) != n ||
        a.indices.size() != static_cast<std::size_t>(cols - 1) * static_cast<std::size_t>(rows - 1) * 6) {
        return {};
    }
    const double step_x = static_cast<double>(range_x) / (cols - 1);
    const double step_z = static_cast<double>(range_z) / (rows - 1);
    // Maps a cell, row * cols + column, to the index of its source vertex.
    std::vector<std::uint32_t> at(n, UNUSED);
    for (std::size_t i = 0; i < n; ++i) {
        const double gx = (a.positions[i].x - min_x) / step_x;
        const double gz = (a.positions[i].z - min_z) / step_z;
        const double cx = std::round(gx), cz = std::round(gz);
        // Also refuses uneven spacing, which the counts alone let through. With a step of 2, an
        // offset of 6.01 is 3.005 and lands in column 3; 6.05 is 3.025 and is refused.
        if (std::abs(gx - cx) > 0.01 || std::abs(gz - cz) > 0.01) return {};
        const std::size_t cell = static_cast<std::size_t>(cz) * static_cast<std::size_t>(cols) +
                                 static_cast<std::size_t>(cx);
        // As there are n cells and n vertices, refusing a second use of a cell means that none is
        // left UNUSED after the loop, so the lookups below need no check.
        if (at[cell] != UNUSED) return {};
        at[cell] = static_cast<std::uint32_t>(i);
    }

    // Keep the source's facing: its first triangle tells whether the lattice
    // faces up (+y) or down, and every triangle of a height field agrees.
    const glm::vec3 p0 = a.positions[a.indices[0]], p1 = a.positions[a.indices[1]], p2 = a.positions[a.indices[2]];
    const bool faces_up = glm::cross(p1 - p0, p2 - p0).y >= 0.0f;

    const std::vector<int> keep_x = kept_lines(cols, stride), keep_z = kept_lines(rows, stride);
    const auto out_cols = static_cast<std::uint32_t>(keep_x.size());
    SurfaceArrays out;
    const std::size_t kept = keep_x.size() * keep_z.size();
    out.positions.reserve(kept);
    for (int r : keep_z) {
        for (int c : keep_x) {
            const std::uint32_t v = at[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
                                       static_cast<std::size_t>(c)];
            out.positions.push_back(a.positions[v]);
            // Attributes the source lacks stay empty; those present stay parallel to the
            // positions.
            if (!a.normals.empty()) out.normals.push_back(a.normals[v]);
            if (!a.colors.empty()) out.colors.push_back(a.colors[v]);
            if (!a.uvs.empty()) out.uvs.push_back(a.uvs[v]);
            if (!a.bones.empty()) out.bones.push_back(a.bones[v]);
            if (!a.weights.empty()) out.weights.push_back(a.weights[v]);
        }
    }
    out.indices.reserve((keep_x.size() - 1) * (keep_z.size() - 1) * 6);
    for (std::uint32_t r = 0; r + 1 < keep_z.size(); ++r) {
        for (std::uint32_t c = 0; c + 1 < out_cols; ++c) {
            // Corners by lattice direction: +x is b, +z is d, both is e.
            const std::uint32_t q = r * out_cols + c, b = q + 1, d = q + out_cols, e = d + 1;
            // (q, d, e) winds counter-clockwise seen from +y.
            const std::uint32_t tris[6] = {q, d, e, q, e, b};
            // Swapping the last two corners of each triangle reverses its winding.
            const std::uint32_t flipped[6] = {q, e, d, q, b, e};
            out.indices.insert(out.indices.end(), faces_up ? tris : flipped, (faces_up ? tris : flipped) + 6);
        }
    }
    return out;
}

std::shared_ptr<Mesh> GridMeshCoarsener::coarsen(const Mesh& mesh, int stride) {
    if (stride < 2 || mesh.surface_count() == 0) return nullptr;
    auto out = std::make_shared<Mesh>();
    out->resource_name = mesh.resource_name;
    for (std::size_t s = 0; s < mesh.surface_count(); ++s) {
        const MeshSurface* surf = mesh.surface(s);
        if (surf == nullptr || !surf->valid) return nullptr;
        SurfaceArrays coarse = coarsen_surface(surf->arrays, stride);
        // Surfaces are added in source order; a negative result from add_surface discards the copy
        // like an unsuitable surface does.
        if (coarse.positions.empty() || out->add_surface(std::move(coarse), surf->material, surf->name) < 0) {
            return nullptr;
        }
    }
    return out;
}

}  // namespace qv::engine
