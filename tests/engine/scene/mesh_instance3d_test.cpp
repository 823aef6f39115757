/*
 * Exercises MeshInstance3D within a scene: cutting a mesh into child tiles, walking the mesh
 * surfaces below a node, and finding children and testing visibility by distance. The tile test
 * sets the node's look first, splits it, then uses for_each_mesh_surface() to confirm that the
 * tiles took the look over. The visitor hands over the node, the surface index and the material
 * already resolved, so callers need not look up overrides themselves.
 */
#include "engine/scene/mesh_instance3d.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/skeleton3d.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv::engine {
namespace {

TEST(MeshInstance3D, SplitsIntoTileChildrenThatKeepItsLook) {
    SceneTree tree;
    auto* ground = tree.create<MeshInstance3D>("Ground");
    tree.root()->add_child(ground);
    EXPECT_EQ(ground->split_into_tiles(4.0f), 0u) << "no mesh";
    // Subdivisions of 7 and 3 give 8 by 4 quads of 2 units. Tiles of 4 units then make 4 columns
    // and 2 rows, each tile holding 2 by 2 quads.
    ground->set_mesh(PrimitiveMesh::plane(glm::vec2(16.0f, 8.0f), 7, 3));
    auto look = std::make_shared<StandardMaterial>();
    ASSERT_TRUE(ground->set_surface_override_material(0, look));
    ground->cast_shadow = ShadowCasting::off;
    ground->instance_color = glm::vec4(0.5f, 0.6f, 0.7f, 1.0f);
    ground->instance_params = glm::vec4(1, 2, 3, 4);

    ASSERT_EQ(ground->split_into_tiles(4.0f), 8u);
    // The parent gives up its mesh; had it kept it, the ground would be there twice and the
    // triangle sum below would double.
    EXPECT_EQ(ground->mesh(), nullptr);
    ASSERT_EQ(ground->child_count(), 8u);
    EXPECT_EQ(ground->child(0)->name(), "Ground_tile_0_0");
    // Names end in column and row, and children are stored row by row: child 7 is column 3 of row
    // 1.
    EXPECT_EQ(ground->child(7)->name(), "Ground_tile_3_1");
    std::size_t triangles = 0;
    for_each_mesh_surface(ground, [&](MeshInstance3D& tile, std::size_t surface, const std::shared_ptr<Material>& m) {
        EXPECT_EQ(surface, 0u);
        EXPECT_EQ(m, look);
        EXPECT_EQ(tile.cast_shadow, ShadowCasting::off);
        EXPECT_EQ(tile.instance_color, ground->instance_color);
        EXPECT_EQ(tile.instance_params, ground->instance_params);
        triangles += tile.mesh()->surface(0)->arrays.triangle_count();
    });
    EXPECT_EQ(triangles, 8u * 4u * 2u);  // the plane's 8 by 4 quads
}

TEST(MeshInstance3D, VisitsEverySurfaceOfASubtreeWithItsActiveMaterial) {
    SceneTree tree;
    auto* a = tree.create<MeshInstance3D>("A");
    auto* hidden = tree.create<Node3D>("Hidden");
    auto* b = tree.create<MeshInstance3D>("B");
    tree.root()->add_child(a);
    a->add_child(hidden);
    hidden->add_child(b);
    // A hidden node in between must not cut the walk short: B is still expected.
    hidden->set_visible(false);
    auto mesh = std::make_shared<Mesh>();
    auto first = std::make_shared<StandardMaterial>(), second = std::make_shared<StandardMaterial>();
    mesh->add_surface(PrimitiveMesh::box_arrays(glm::vec3(1.0f)), first);
    mesh->add_surface(PrimitiveMesh::box_arrays(glm::vec3(1.0f)), first);
    a->set_mesh(mesh);
    b->set_mesh(mesh);
    // The override belongs to A alone. B shares the mesh and still shows the mesh's own material
    // on surface 1.
    a->set_surface_override_material(1, second);
    std::vector<std::string> seen;
    for_each_mesh_surface(tree.root(), [&](MeshInstance3D& mi, std::size_t s, const std::shared_ptr<Material>& m) {
        seen.push_back(mi.name() + std::to_string(s) + (m == first ? "f" : m == second ? "s" : "?"));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"A0f", "A1s", "B0f", "B1f"}));
    for_each_mesh_surface(nullptr, [&](MeshInstance3D&, std::size_t, const std::shared_ptr<Material>&) { FAIL(); });
}

TEST(Node3D, FindsTheFirstChildOfATypeAndHonoursVisibilityRanges) {
    SceneTree tree;
    auto* body = tree.create<Node3D>("Body");
    auto* rig = tree.create<Node3D>("Rig");
    auto* skeleton = tree.create<Skeleton3D>("Skeleton");
    auto* mesh = tree.create<MeshInstance3D>("Mesh");
    tree.root()->add_child(body);
    body->add_child(rig);
    rig->add_child(skeleton);
    body->add_child(mesh);
    EXPECT_EQ(body->find_first_child_of_type<Skeleton3D>(), skeleton);
    // Passing false limits the search to direct children, and the skeleton is a grandchild.
    EXPECT_EQ(body->find_first_child_of_type<Skeleton3D>(false), nullptr);
    EXPECT_EQ(body->find_first_child_of_type<MeshInstance3D>(false), mesh);
    EXPECT_EQ(skeleton->find_first_child_of_type<Node3D>(), nullptr);

    body->set_position(glm::vec3(0, 0, 10));
    struct Case {
        float begin, end, distance;
        bool in;
    };
    // The near limit is included (5 at 5 is in) and the far one is not (20 at 20 is out). A far
    // limit of 0 means none, and negative limits act as none.
    const Case cases[] = {
        {0, 0, 1000, true},  {0, 20, 19.9f, true}, {0, 20, 20, false},  {5, 20, 4.9f, false},
        {5, 0, 1000, true},  {-3, -4, 1, true},    {5, 20, 5, true},
    };
    for (const Case& c : cases) {
        body->set_visibility_range(c.begin, c.end);
        const glm::vec3 viewer(0, 0, 10 + c.distance);
        EXPECT_EQ(body->in_visibility_range(viewer), c.in) << c.begin << " " << c.end << " " << c.distance;
        // The mesh has no range of its own; it follows the one on its parent.
        EXPECT_EQ(mesh->is_visible_from(viewer), c.in);
    }
    body->set_visibility_range(std::nanf(""), INFINITY);
    EXPECT_FALSE(body->has_visibility_range());
    // No range is left at this point, so only the hidden parent can make the mesh invisible.
    body->set_visible(false);
    EXPECT_FALSE(mesh->is_visible_from(glm::vec3(0)));
}

}  // namespace
}  // namespace qv::engine
