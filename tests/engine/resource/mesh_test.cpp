/*
 * Checks how a Mesh admits, measures and updates its surfaces, what geometry PrimitiveMesh
 * generates, and which material a MeshInstance3D ends up with. Surface arrays are validated when
 * added and again when surface_changed() is called after an edit in place, and the bounding box
 * and revision follow that call. The shape tests work on generated arrays directly, comparing
 * boxes, triangle counts and facings. The last test stacks material sources on one node and checks
 * which one wins.
 */
#include "engine/resource/mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "tests/engine/expect_vec3.hpp"

namespace qv::engine {
namespace {

using test::expect_vec3;

// The smallest valid surface: counter-clockwise seen from +z, so its generated normal is (0, 0,
// 1). It has no optional attributes, which shows that they may be left empty.
SurfaceArrays triangle() {
    SurfaceArrays a;
    a.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    a.indices = {0, 1, 2};
    return a;
}

TEST(Mesh, RefusesInconsistentArrays) {
    struct Case {
        const char* reason;
        std::function<void(SurfaceArrays&)> spoil;
    };
    // Each entry starts from a fresh valid triangle and the first spoils nothing, as the control.
    // Clearing the positions also leaves the indices pointing past the end, so its expected reason
    // shows that empty positions are reported first.
    const Case cases[] = {
        {"", [](SurfaceArrays&) {}},
        {"positions_empty", [](SurfaceArrays& a) { a.positions.clear(); }},
        {"normals_size_mismatch", [](SurfaceArrays& a) { a.normals.assign(1, glm::vec3(0, 0, 1)); }},
        {"colors_size_mismatch", [](SurfaceArrays& a) { a.colors.assign(1, glm::vec4(1.0f)); }},
        {"uvs_size_mismatch", [](SurfaceArrays& a) { a.uvs.assign(2, glm::vec2(0.5f)); }},
        {"weights_size_mismatch", [](SurfaceArrays& a) { a.weights.assign(1, glm::vec4(1, 0, 0, 0)); }},
        {"index_count_not_triangles", [](SurfaceArrays& a) { a.indices = {0, 1}; }},
        {"index_out_of_range", [](SurfaceArrays& a) { a.indices = {0, 1, 3}; }},
        {"vertex_count_not_triangles", [](SurfaceArrays& a) {
             a.indices.clear();
             // Without indices the vertices are taken three by three; the fourth one makes the
             // count indivisible.
             a.positions.push_back(glm::vec3(2.0f));
         }},
        {"non_finite_position", [](SurfaceArrays& a) { a.positions[1].x = std::numeric_limits<float>::infinity(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SurfaceArrays a = triangle();
        c.spoil(a);
        Mesh mesh;
        std::string error;
        const int index = mesh.add_surface(std::move(a), nullptr, "s", &error);
        EXPECT_EQ(error, c.reason);
        // The first character of the reason is zero only for the control case, which must get
        // index 0. A refused surface gets -1 and must not be stored.
        EXPECT_EQ(index, *c.reason ? -1 : 0);
        EXPECT_EQ(mesh.surface_count(), *c.reason ? 0u : 1u);
    }
}

TEST(Mesh, BoxesCoverEverySurfaceAndFollowUpdates) {
    Mesh mesh;
    EXPECT_FALSE(mesh.aabb().has_volume());
    SurfaceArrays a = triangle();
    a.colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    a.uvs = {{0, 0}, {1, 0}, {0, 1}};
    a.generate_normals();
    expect_vec3(a.normals[0], {0, 0, 1});
    ASSERT_EQ(mesh.add_surface(std::move(a)), 0);
    // The triangle reaches from 0 to 1 and lies inside this box, so the box of the mesh is the
    // cube's -1 to 1 until the triangle is stretched.
    ASSERT_EQ(mesh.add_surface(PrimitiveMesh::box_arrays({2, 2, 2}), std::make_shared<StandardMaterial>()), 1);
    expect_vec3(mesh.aabb().position, {-1, -1, -1});
    expect_vec3(mesh.aabb().end(), {1, 1, 1});

    const std::uint64_t rev = mesh.revision();
    // The pointer allows writing in place, but the mesh learns of the edit through
    // surface_changed(), which validates again and refreshes box and revision.
    SurfaceArrays* s = mesh.surface_arrays_for_update(0);
    ASSERT_NE(s, nullptr);
    s->positions[1] = {5, 0, 0};
    EXPECT_TRUE(mesh.surface_changed(0));
    EXPECT_GT(mesh.revision(), rev);
    expect_vec3(mesh.aabb().end(), {5, 1, 1});
    // A broken update keeps the surface but marks it for the renderer to skip.
    s->indices.push_back(9);
    std::string error;
    EXPECT_FALSE(mesh.surface_changed(0, &error));
    EXPECT_EQ(error, "index_count_not_triangles");
    EXPECT_FALSE(mesh.surface(0)->valid);
    expect_vec3(mesh.aabb().end(), {1, 1, 1});
    // An index past the last surface gives null or false and changes nothing.
    EXPECT_EQ(mesh.surface(7), nullptr);
    EXPECT_FALSE(mesh.set_surface_material(7, nullptr));
}

TEST(PrimitiveMesh, ShapesHaveTheirBoxesAndOutwardFrontFaces) {
    struct Case {
        const char* name;
        SurfaceArrays arrays;
        glm::vec3 lo, hi;
        std::size_t triangles;
    };
    // The counts follow from the subdivisions. The plane has (2 + 1) * (3 + 1) = 12 quads, so 24
    // triangles. The sphere's 3 rings make 4 bands of 8 segments: the two at the poles have one
    // triangle per segment and the two between have two, 16 + 32 = 48. The torus tube has radius
    // (1.16 - 1.08) / 2 = 0.04, which gives its height.
    const Case cases[] = {
        {"box", PrimitiveMesh::box_arrays({2, 1, 4}), {-1, -0.5f, -2}, {1, 0.5f, 2}, 12},
        {"plane", PrimitiveMesh::plane_arrays({284, 284}, 2, 3), {-142, 0, -142}, {142, 0, 142}, 2 * 3 * 4},
        {"contact disc", PrimitiveMesh::cylinder_arrays(1, 1, 0.014f, 24, 0), {-1, -0.007f, -1}, {1, 0.007f, 1},
         24 * 2 + 24 * 2},
        {"cone", PrimitiveMesh::cone_arrays(0.5f, 2, 16, 1), {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, 16 + 16 * 2 + 16},
        {"sphere", PrimitiveMesh::sphere_arrays(0.5f, 1, 8, 3), {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 8 * 2 * 3},
        {"torus", PrimitiveMesh::torus_arrays(1.08f, 1.16f, 32, 8), {-1.16f, -0.04f, -1.16f}, {1.16f, 0.04f, 1.16f},
         32 * 8 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.arrays.validate(), "");
        EXPECT_EQ(c.arrays.triangle_count(), c.triangles);
        const Aabb box = Aabb::from_points(c.arrays.positions);
        expect_vec3(box.position, c.lo, 2e-3f);
        expect_vec3(box.end(), c.hi, 2e-3f);
        ASSERT_EQ(c.arrays.normals.size(), c.arrays.positions.size());
        ASSERT_EQ(c.arrays.uvs.size(), c.arrays.positions.size());
        // Every face turns its front (counter-clockwise) side the way its
        // vertex normals point.
        const glm::vec3 centre = box.center();
        for (std::size_t t = 0; t < c.arrays.triangle_count(); ++t) {
            const glm::vec3 a = c.arrays.positions[c.arrays.indices[t * 3]];
            const glm::vec3 b = c.arrays.positions[c.arrays.indices[t * 3 + 1]];
            const glm::vec3 d = c.arrays.positions[c.arrays.indices[t * 3 + 2]];
            const glm::vec3 face = glm::cross(b - a, d - a);
            // A triangle without area has a zero cross product and so no front side; the sign
            // tests below would mean nothing for it.
            ASSERT_GT(glm::length(face), 0.0f) << "degenerate triangle " << t;
            // The sum is not normalised, as only the sign of the dot product matters.
            const glm::vec3 n = c.arrays.normals[c.arrays.indices[t * 3]] + c.arrays.normals[c.arrays.indices[t * 3 + 1]] +
                                c.arrays.normals[c.arrays.indices[t * 3 + 2]];
            EXPECT_GT(glm::dot(face, n), 0.0f) << "triangle " << t;
            // Faces on the inner side of a torus rightly look towards its centre, and a plane
            // contains its own centre, so this test suits only the other shapes.
            if (std::string(c.name) != "torus" && std::string(c.name) != "plane") {
                EXPECT_GE(glm::dot(face, (a + b + d) / 3.0f - centre), 0.0f) << "inward triangle " << t;
            }
        }
    }
    // Absurd parameters are clamped, never trusted.
    const SurfaceArrays wild = PrimitiveMesh::cylinder_arrays(-1, std::nanf(""), 2, -5, 1 << 30);
    EXPECT_EQ(wild.validate(), "");
    EXPECT_LE(wild.positions.size(), static_cast<std::size_t>((PrimitiveMesh::MAX_SEGMENTS + 2) * 4 + 64));
}

// Materials are added from the weakest source to the strongest, and after each step the surfaces
// it should not touch are checked as well.
TEST(MeshInstance3D, MaterialsResolveNodeOverrideThenSurfaceOverrideThenMesh) {
    auto mesh = std::make_shared<Mesh>();
    auto own = std::make_shared<StandardMaterial>();
    own->resource_name = "own";
    mesh->add_surface(triangle(), own);
    mesh->add_surface(triangle());
    MeshInstance3D node;
    EXPECT_EQ(node.active_material(0), nullptr);
    node.set_mesh(mesh);
    EXPECT_EQ(node.active_material(0), own);
    EXPECT_EQ(node.active_material(1), nullptr);

    auto surface = std::make_shared<StandardMaterial>();
    EXPECT_TRUE(node.set_surface_override_material(1, surface));
    // The mesh has surfaces 0 and 1, so an override for index 2 is refused rather than kept for
    // later.
    EXPECT_FALSE(node.set_surface_override_material(2, surface));
    EXPECT_EQ(node.active_material(1), surface);
    EXPECT_EQ(node.active_material(0), own);

    auto terrain = std::make_shared<ShaderMaterial>();
    terrain->shader_path = "assets/shaders/authored_arena_v2_terrain";
    terrain->set_param("normal_strength", 0.96f);
    node.set_material_override(terrain);
    EXPECT_EQ(node.active_material(0), terrain);
    EXPECT_EQ(node.active_material(1), terrain);
    // Even the override of the whole node gives no material to a surface that does not exist.
    EXPECT_EQ(node.active_material(5), nullptr);
    ASSERT_NE(terrain->param("normal_strength"), nullptr);
    EXPECT_FLOAT_EQ(std::get<float>(*terrain->param("normal_strength")), 0.96f);

    // A copy is a separate resource: changing it leaves the source alone.
    auto copy = std::static_pointer_cast<StandardMaterial>(own->duplicate());
    copy->texture_filter = TextureFilter::linear_mipmap_anisotropic;
    copy->albedo_color *= glm::vec4(0.88f, 0.92f, 0.8f, 1.0f);
    EXPECT_NE(copy->resource_id(), own->resource_id());
    EXPECT_EQ(copy->resource_name, "own");
    EXPECT_EQ(own->texture_filter, TextureFilter::linear_mipmap);
    EXPECT_FLOAT_EQ(own->albedo_color.r, 1.0f);

    // A new mesh drops the per-surface overrides.
    node.set_mesh(PrimitiveMesh::box({1, 1, 1}));
    EXPECT_EQ(node.surface_override_material(1), nullptr);
    expect_vec3(node.aabb().size, {1, 1, 1});
}

}  // namespace
}  // namespace qv::engine
