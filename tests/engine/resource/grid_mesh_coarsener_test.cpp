/*
 * Builds small height-field lattices with known attributes, thins them with GridMeshCoarsener and
 * checks which points, triangles and facings come back. lattice() writes each point's column and
 * row into its vertex colour, so the first test can tell where an output vertex came from although
 * the input order is scrambled. facing() then tells which side a triangle turns up. The second
 * test spoils copies of one good lattice, one defect each, and expects empty arrays, or a null
 * mesh from the whole-mesh form.
 */
#include "engine/resource/grid_mesh_coarsener.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/resource/primitive_mesh.hpp"

namespace qv::engine {
namespace {

// The sine bends the height along x, so a vertex averaged from its neighbours in x would miss it.
// Along z the height is linear, and there the colour check has to catch such a vertex.
float height_at(float x, float z) { return std::sin(x * 0.7f) + 0.3f * z; }

// A lattice of cols x rows points, 0.5 apart, its vertices stored in a
// scrambled order (an exporter need not keep the rows), each carrying its
// lattice point in its colour.
SurfaceArrays lattice(int cols, int rows, bool up = true) {
    std::vector<std::uint32_t> slot(static_cast<std::size_t>(cols * rows));
    // 7919 shares no divisor with the sizes used here (35, 54 and 40), so each slot is hit exactly
    // once. With 35 points, i = 0, 1, 2, 3 go to 0, 9, 18, 27. A size divisible by 7919 would send
    // every point to slot 0.
    for (std::size_t i = 0; i < slot.size(); ++i) slot[i] = static_cast<std::uint32_t>((i * 7919) % slot.size());
    SurfaceArrays a;
    a.positions.resize(slot.size());
    a.colors.resize(slot.size());
    a.normals.resize(slot.size(), glm::vec3(0.0f, 1.0f, 0.0f));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const std::uint32_t v = slot[static_cast<std::size_t>(r * cols + c)];
            // Multiples of one half are exact in float, so the spacing carries no rounding error.
            const float x = -3.0f + 0.5f * static_cast<float>(c), z = 1.0f + 0.5f * static_cast<float>(r);
            a.positions[v] = glm::vec3(x, height_at(x, z), z);
            a.colors[v] = glm::vec4(static_cast<float>(c), static_cast<float>(r), 0.0f, 1.0f);
        }
    }
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < cols; ++c) {
            const auto at = [&](int cc, int rr) { return slot[static_cast<std::size_t>(rr * cols + cc)]; };
            const std::uint32_t q = at(c, r), b = at(c + 1, r), d = at(c, r + 1), e = at(c + 1, r + 1);
            // With x growing by column and z by row, q, d, e has edges (0, 0.5) and (0.5, 0.5) in
            // (x, z); the y of their cross product is 0.5 * 0.5 = +0.25, so it faces up. Swapping
            // the last two corners turns it down.
            const std::vector<std::uint32_t> tris = up ? std::vector<std::uint32_t>{q, d, e, q, e, b}
                                                       : std::vector<std::uint32_t>{q, e, d, q, b, e};
            a.indices.insert(a.indices.end(), tris.begin(), tris.end());
        }
    }
    return a;
}

// The y of the cross product depends on x and z alone, so the slope of the surface cannot change
// its sign: positive faces up, negative down.
float facing(const SurfaceArrays& a, std::size_t t) {
    const glm::vec3 p0 = a.positions[a.indices[t * 3]], p1 = a.positions[a.indices[t * 3 + 1]],
                    p2 = a.positions[a.indices[t * 3 + 2]];
    return glm::cross(p1 - p0, p2 - p0).y;
}

TEST(GridMeshCoarsener, KeepsEveryStrideThPointAndTheLastLinesFacingAsBefore) {
    struct Case {
        int cols, rows, stride;
        std::vector<int> keep_cols, keep_rows;
    };
    for (const bool up : {true, false}) {
        // In the 9 x 6 case row 5 is no multiple of 2 but is kept as the last line, so the outer
        // edge does not shrink: 5 * 4 points and 4 * 3 * 2 = 24 triangles.
        for (const Case& c : {Case{7, 5, 2, {0, 2, 4, 6}, {0, 2, 4}}, Case{9, 6, 2, {0, 2, 4, 6, 8}, {0, 2, 4, 5}},
                              Case{10, 4, 3, {0, 3, 6, 9}, {0, 3}}}) {
            const SurfaceArrays src = lattice(c.cols, c.rows, up);
            const SurfaceArrays out = GridMeshCoarsener::coarsen_surface(src, c.stride);
            const std::size_t w = c.keep_cols.size(), h = c.keep_rows.size();
            ASSERT_EQ(out.positions.size(), w * h) << c.cols << "x" << c.rows;
            EXPECT_TRUE(out.validate().empty());
            ASSERT_EQ(out.triangle_count(), (w - 1) * (h - 1) * 2);
            // Each point kept is a source point, attributes and all.
            for (std::size_t v = 0; v < out.positions.size(); ++v) {
                // The output is expected row by row, whatever order the source vertices had: v % w
                // picks the column, v / w the row.
                const int col = c.keep_cols[v % w], row = c.keep_rows[v / w];
                EXPECT_EQ(out.colors[v], glm::vec4(static_cast<float>(col), static_cast<float>(row), 0.0f, 1.0f));
                const glm::vec3 p = out.positions[v];
                EXPECT_FLOAT_EQ(p.y, height_at(p.x, p.z));
                EXPECT_EQ(out.normals[v], glm::vec3(0.0f, 1.0f, 0.0f));
            }
            for (std::size_t t = 0; t < out.triangle_count(); ++t) {
                EXPECT_EQ(facing(out, t) > 0.0f, up) << "triangle " << t;
            }
        }
    }
    // The mesh form keeps the material and the name of each surface.
    Mesh mesh;
    auto material = std::make_shared<StandardMaterial>();
    ASSERT_EQ(mesh.add_surface(lattice(7, 5), material, "ground"), 0);
    const std::shared_ptr<Mesh> coarse = GridMeshCoarsener::coarsen(mesh, 2);
    ASSERT_NE(coarse, nullptr);
    ASSERT_EQ(coarse->surface_count(), 1u);
    EXPECT_EQ(coarse->surface_material(0), material);
    EXPECT_EQ(coarse->surface(0)->name, "ground");
    EXPECT_EQ(coarse->surface(0)->arrays.triangle_count(), 12u);
}

TEST(GridMeshCoarsener, RefusesWhatIsNotAWholeLattice) {
    const SurfaceArrays good = lattice(7, 5);
    EXPECT_TRUE(GridMeshCoarsener::coarsen_surface(good, 1).positions.empty()) << "stride 1";
    EXPECT_TRUE(GridMeshCoarsener::coarsen_surface(good, 0).positions.empty()) << "stride 0";
    SurfaceArrays moved = good;
    moved.positions[3].x += 0.2f;  // off its lattice point
    EXPECT_TRUE(GridMeshCoarsener::coarsen_surface(moved, 2).positions.empty()) << "moved point";
    SurfaceArrays missing = good;
    // The 35 vertices all stay and only the last 6 of the 144 indices go, so the vertices alone
    // still look like a full lattice.
    missing.indices.resize(missing.indices.size() - 6);  // a quad left out
    EXPECT_TRUE(GridMeshCoarsener::coarsen_surface(missing, 2).positions.empty()) << "missing quad";
    SurfaceArrays unindexed = good;
    unindexed.indices.clear();
    EXPECT_TRUE(GridMeshCoarsener::coarsen_surface(unindexed, 2).positions.empty()) << "no indices";
    SurfaceArrays twice = good;
    // The vertex count stays at 35, but the lattice point that vertex 1 stood on is now empty.
    twice.positions[1] = twice.positions[0];  // two vertices on one point
    EXPECT_TRUE(GridMeshCoarsener::coarsen_surface(twice, 2).positions.empty()) << "point used twice";
    // Not lattices at all: a box, and a mesh whose second surface is none.
    EXPECT_EQ(GridMeshCoarsener::coarsen(*PrimitiveMesh::box(glm::vec3(1.0f)), 2), nullptr);
    Mesh mixed;
    ASSERT_EQ(mixed.add_surface(lattice(7, 5)), 0);
    // The first surface alone could be coarsened; one that cannot makes the whole mesh refused,
    // not partly converted.
    ASSERT_EQ(mixed.add_surface(PrimitiveMesh::box(glm::vec3(1.0f))->surface(0)->arrays), 1);
    EXPECT_EQ(GridMeshCoarsener::coarsen(mixed, 2), nullptr);
    EXPECT_EQ(GridMeshCoarsener::coarsen(Mesh{}, 2), nullptr);
}

}  // namespace
}  // namespace qv::engine
