#include "engine/resource/mesh_tiler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/resource/primitive_mesh.hpp"

namespace qv::engine {
namespace {

TEST(MeshTiler, CutsAGridIntoTilesThatKeepEveryTriangleOnce) {
    // 40 by 24 units in 2-unit quads, cut into 8-unit tiles: 5 by 3 tiles.
    auto grid = PrimitiveMesh::plane(glm::vec2(40.0f, 24.0f), 19, 11);
    auto material = std::make_shared<StandardMaterial>();
    ASSERT_TRUE(grid->set_surface_material(0, material));
    const SurfaceArrays& src = grid->surface(0)->arrays;
    const std::vector<MeshTile> tiles = MeshTiler::split(*grid, 8.0f);
    ASSERT_EQ(tiles.size(), 15u);
    std::size_t triangles = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const MeshTile& t = tiles[i];
        EXPECT_EQ(t.cell, glm::ivec2(static_cast<int>(i % 5), static_cast<int>(i / 5))) << "row order";
        ASSERT_EQ(t.mesh->surface_count(), 1u);
        EXPECT_EQ(t.source_surface, std::vector<std::size_t>{0});
        EXPECT_EQ(t.mesh->surface_material(0), material);
        const SurfaceArrays& a = t.mesh->surface(0)->arrays;
        EXPECT_TRUE(a.validate().empty());
        EXPECT_EQ(a.normals.size(), a.positions.size());
        EXPECT_EQ(a.uvs.size(), a.positions.size());
        triangles += a.triangle_count();
        // Quads line up with the tile edges here, so each box is its cell.
        const Aabb b = t.mesh->aabb();
        EXPECT_NEAR(b.position.x, -20.0f + 8.0f * static_cast<float>(t.cell.x), 1e-4f);
        EXPECT_NEAR(b.position.z, -12.0f + 8.0f * static_cast<float>(t.cell.y), 1e-4f);
        EXPECT_NEAR(b.size.x, 8.0f, 1e-4f);
        EXPECT_NEAR(b.size.z, 8.0f, 1e-4f);
        // Shared vertices stay shared within a tile: 5 by 5 corners of 4 by 4 quads.
        EXPECT_EQ(a.positions.size(), 25u);
    }
    EXPECT_EQ(triangles, src.triangle_count());
}

TEST(MeshTiler, RefusesWhatCannotBeTiled) {
    auto grid = PrimitiveMesh::plane(glm::vec2(10.0f), 4, 4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float side : {0.0f, -1.0f, nan, std::numeric_limits<float>::infinity(), 1e-6f}) {
        EXPECT_TRUE(MeshTiler::split(*grid, side).empty()) << side;
    }
    EXPECT_TRUE(MeshTiler::split(Mesh{}, 4.0f).empty());
    // One tile larger than the mesh holds all of it.
    const std::vector<MeshTile> one = MeshTiler::split(*grid, 100.0f);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].mesh->surface(0)->arrays.triangle_count(), grid->surface(0)->arrays.triangle_count());
}

}  // namespace
}  // namespace qv::engine
