// Structural questions about model trees and the keys of a visual loadout.
#include <gtest/gtest.h>

#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/units/unit_node_queries.hpp"

namespace qv {
namespace {

// Pins down the small lookups that other unit code builds on: tiers and keys read from a loadout,
// the box around a model's visible meshes, and nodes found again through handles kept in metadata.
// The loadout cases are plain values in and out, while the others build small trees by hand and
// then hide, move, detach or free parts of them. The key lists helm, armor, weapon, shield and
// wings in that fixed order, with 0 for a missing slot.
TEST(UnitNodeQueries, StyleTiersAndLoadoutKeys) {
    const std::pair<std::int64_t, std::int64_t> tiers[] = {{0, 0}, {1, 5}, {4, 5}, {5, 10}, {9, 10}, {-1, 0}};
    for (const auto& [in, out] : tiers) EXPECT_EQ(UnitNodeQueries::style_tier(in), out) << in;
    EXPECT_EQ(UnitNodeQueries::loadout_key({{"flat_tiers", {{"helm", 3}, {"weapon", 10}}}}), "3:0:10:0:0");
    EXPECT_EQ(UnitNodeQueries::loadout_key(Json::object()), "0:0:0:0:0");
    EXPECT_EQ(UnitNodeQueries::loadout_key({{"flat_tiers", {{"wings", 2}, {"shield", 1}, {"armor", 7}}}}), "0:7:0:1:2");
    EXPECT_DOUBLE_EQ(UnitNodeQueries::unit_health_visual_scale({{"flat_tiers", {{"armor", 10}}}}), 1.55);
}

// Only a mesh's own visibility flag leaves it out, so a mesh under a hidden parent still counts.
// The unit box centred at x 2 starts at 1.5; had the hidden box of 10 counted, the bounds would
// start at -5.
TEST(UnitNodeQueries, VisualBoundsInTheNodesOwnFrame) {
    engine::SceneTree tree;
    auto* root = tree.create<engine::Node3D>("Root");
    EXPECT_FALSE(UnitNodeQueries::node_local_visual_aabb(root).has_volume());
    auto* hidden_parent = tree.create<engine::Node3D>("Hidden");
    hidden_parent->set_visible(false);
    hidden_parent->set_position(glm::vec3(2.0f, 0.0f, 0.0f));
    auto* counted = tree.create<engine::MeshInstance3D>("Counted");
    counted->set_mesh(engine::PrimitiveMesh::box(glm::vec3(1.0f)));
    hidden_parent->add_child(counted);
    auto* left_out = tree.create<engine::MeshInstance3D>("LeftOut");
    left_out->set_mesh(engine::PrimitiveMesh::box(glm::vec3(10.0f)));
    left_out->set_visible(false);
    root->add_child(hidden_parent);
    root->add_child(left_out);
    const engine::Aabb box = UnitNodeQueries::node_local_visual_aabb(root);
    EXPECT_NEAR(box.position.x, 1.5f, 1e-5);
    EXPECT_NEAR(box.size.x, 1.0f, 1e-5);
    // Moving and scaling the root must not change the answer, since the bounds are measured in the
    // root's own frame.
    root->set_position(glm::vec3(5.0f, 5.0f, 5.0f));
    root->set_scale(glm::vec3(3.0f));
    EXPECT_NEAR(UnitNodeQueries::node_local_visual_aabb(root).position.x, 1.5f, 1e-5);
    counted->set_meta("source_node_name", "GarageCraneAssembly");
    EXPECT_EQ(UnitNodeQueries::source_node_name(counted), "GarageCraneAssembly");
    // Without the source_node_name entry the node's own name is the answer.
    EXPECT_EQ(UnitNodeQueries::source_node_name(left_out), "LeftOut");
}

TEST(UnitNodeQueries, CachedNodeAnswersOnlyLiveAttachedNodes) {
    engine::SceneTree tree;
    auto* root = tree.create<engine::Node3D>("Root");
    tree.root()->add_child(root);
    auto* child = tree.create<engine::Node3D>("Child");
    auto* grandchild = tree.create<engine::Node3D>("Grandchild");
    root->add_child(child);
    child->add_child(grandchild);
    // Handles are stored rather than pointers, so a lookup goes through the tree and can tell that
    // a node no longer exists.
    root->set_meta("child", child->handle());
    root->set_meta("grandchild", grandchild->handle());
    root->set_meta("self", root->handle());
    root->set_meta("text", "Child");
    EXPECT_EQ(UnitNodeQueries::cached_node(tree, root, "child"), child);
    EXPECT_EQ(UnitNodeQueries::cached_node(tree, root, "self"), root);
    EXPECT_EQ(UnitNodeQueries::cached_node(tree, root, "text"), nullptr);
    EXPECT_EQ(UnitNodeQueries::cached_node(tree, root, "missing"), nullptr);
    root->remove_child(child);
    EXPECT_EQ(UnitNodeQueries::cached_node(tree, root, "child"), nullptr);           // detached
    // Being attached means having a parent, not being reachable from the tree's root: the
    // grandchild still hangs under its detached parent.
    EXPECT_EQ(UnitNodeQueries::cached_node(tree, root, "grandchild"), grandchild);  // inside a detached subtree
    // Freeing a node takes its subtree along, so the grandchild's handle, still stored on the
    // root, now finds nothing.
    tree.free_node(child);
    EXPECT_EQ(UnitNodeQueries::cached_node(tree, root, "grandchild"), nullptr);      // freed
}

}  // namespace
}  // namespace qv
