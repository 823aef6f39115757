// What counts as an approved unit body, and the cleanup of everything else
// under a unit root.
#include <gtest/gtest.h>

#include <functional>

#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "tests/presentation/units/unit_test_fixture.hpp"

namespace qv {
namespace {

using testing_units::UnitFixture;

// Each row asks the class three separate questions about one path. In this table the source is
// non-empty exactly where unit_body is true, and no row is both an owned body and an unapproved
// peon.
TEST(UnitBodyContract, PathClassification) {
    struct Row {
        const char* path;
        bool unit_body;
        const char* source;
        bool unapproved_peon;
    };
    // The second row is the first with backslashes and other letter case and must give the same
    // answers, so matching ignores both. The two hero rows differ in their extension alone: .glb
    // is accepted, .gltf is not. The crate and the empty path belong to neither group, so "not a
    // unit body" does not by itself mean "unapproved peon".
    const Row rows[] = {
        {"assets/factions/human/units/recruit/unit_body.glb", true, "project_owned_unit_body_v1", false},
        {"assets\\Factions\\Human\\units\\recruit\\UNIT_BODY.glb", true, "project_owned_unit_body_v1", false},
        {"assets/heroes/aegis_marshal/aegis_marshal.glb", true, "project_owned_launch_hero_v1", false},
        {"assets/heroes/aegis_marshal/aegis_marshal.gltf", false, "", false},
        {"assets/factions/human/units/old/peon.glb", false, "", true},
        {"art/peon/peon_base_kaykit_combat.glb", false, "", true},
        {"props/crate.glb", false, "", false},
        {"", false, "", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(UnitBodyContract::is_project_owned_unit_body_path(r.path), r.unit_body) << r.path;
        EXPECT_EQ(UnitBodyContract::unit_body_runtime_source_for_path(r.path), r.source) << r.path;
        EXPECT_EQ(UnitBodyContract::is_unapproved_peon_glb_path(r.path), r.unapproved_peon) << r.path;
    }
    EXPECT_TRUE(UnitBodyContract::is_kaykit_combat_path("art/peon/peon_base_kaykit_combat.glb"));
    // The race name is inserted into the recruit path. An empty race must give an empty string,
    // not a path with a hole in it such as "assets/factions//units".
    EXPECT_EQ(UnitBodyContract::expected_peon_glb_path("elf"), "assets/factions/elf/units/recruit/unit_body.glb");
    EXPECT_EQ(UnitBodyContract::expected_peon_glb_path(""), "");
    // The names vary in case and separators: underscores, camel case and hyphens must all be
    // recognised.
    for (const char* name : {"old_body", "PeonPlaceholder", "mobile-unit-lod", "peon_lod2", "placeholder_body"}) {
        EXPECT_TRUE(UnitBodyContract::is_suspicious_old_peon_body_name(name)) << name;
    }
    // "Body" is the name under which approved bodies hang below a unit root, so matching it here
    // would make the cleanup remove every good body.
    EXPECT_FALSE(UnitBodyContract::is_suspicious_old_peon_body_name("Body"));
}

// One node is edited step by step, so each expectation depends on the metadata left by the steps
// before it; moving a block changes what is tested.
TEST(UnitBodyContract, ApprovalNeedsTheCurrentPathItsSourceAndTheRace) {
    UnitFixture f;
    UnitBodyContract& c = f.sync->contract();
    auto* body = f.tree.create<engine::Node3D>("Body");
    body->set_meta("race_id", "human");
    body->set_meta("peon_glb_path", "assets/factions/human/units/recruit/unit_body.glb");
    body->set_meta("approved_runtime_source", "project_owned_unit_body_v1");
    EXPECT_TRUE(c.is_approved_unit_body_node(body));
    EXPECT_TRUE(c.is_approved_unit_body_node(body, "human"));
    // Naming a race adds a condition. The node is still approved when no race is asked, but its
    // race_id "human" does not answer a question about "orc".
    EXPECT_FALSE(c.is_approved_unit_body_node(body, "orc"));
    body->set_meta("peon_glb_path", "assets\\factions\\human\\units\\recruit\\unit_body.glb");
    EXPECT_FALSE(c.is_approved_unit_body_node(body));  // project-owned, but not the exact path
    // Path and source change together because they form a pair: the hero model needs the launch
    // hero source, as the recruit path needs the unit body source.
    body->set_meta("peon_glb_path", "assets/heroes/aegis_marshal/aegis_marshal.glb");
    body->set_meta("approved_runtime_source", "project_owned_launch_hero_v1");
    body->set_meta("hero_id", "aegis_marshal");
    EXPECT_TRUE(c.is_approved_unit_body_node(body));
    // Path and source still describe an approved hero here; the hero id alone turns the answer to
    // false.
    body->set_meta("hero_id", "legacy_hero");  // not selectable
    EXPECT_FALSE(c.is_approved_unit_body_node(body));

    // Answers are kept per body until its metadata changes, and per race asked.
    body->remove_meta("hero_id");
    body->set_meta("peon_glb_path", "assets/factions/human/units/recruit/unit_body.glb");
    body->set_meta("approved_runtime_source", "project_owned_unit_body_v1");
    // The first round computes the answers and the second must repeat them. Asking human, orc and
    // no race in turn matters: an answer stored per body without the race would hand the "true"
    // for human to the orc question.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(c.is_approved_unit_body_node(body, "human"));
        EXPECT_FALSE(c.is_approved_unit_body_node(body, "orc"));
        EXPECT_TRUE(c.is_approved_unit_body_node(body));
    }
    // The human question was answered true twice just before, so a stored answer that outlived
    // this change would show up as a wrong true.
    body->remove_meta("approved_runtime_source");
    EXPECT_FALSE(c.is_approved_unit_body_node(body, "human"));
    // The twin shares the name "Body" but has its own metadata. Approving it for orc must not leak
    // into the first body, which is asked the same question right after.
    auto* twin = f.tree.create<engine::Node3D>("Body");
    twin->set_meta("race_id", "orc");
    twin->set_meta("peon_glb_path", "assets/factions/orc/units/recruit/unit_body.glb");
    twin->set_meta("approved_runtime_source", "project_owned_unit_body_v1");
    EXPECT_TRUE(c.is_approved_unit_body_node(twin, "orc"));
    EXPECT_FALSE(c.is_approved_unit_body_node(body, "orc"));
    f.tree.free_node(twin);
}

// The box gives the node geometry, which decides its fate in the cleanup: a bare Node3D called
// "Group" may stay under a root, while a mesh called "Stray" may not.
engine::Node3D* mesh_node(engine::SceneTree& tree, const char* name) {
    auto* m = tree.create<engine::MeshInstance3D>(name);
    m->set_mesh(engine::PrimitiveMesh::box(glm::vec3(0.2f)));
    return m;
}

// All steps work on the same root, so the removal counts hold just in this order.
TEST(UnitBodyContract, CleanupRemovesAllButTheApprovedBodyAndHelpers) {
    UnitFixture f(true);
    UnitBodyContract& c = f.sync->contract();
    engine::Node3D* root = f.sync->build_unit_visual("human", Json::object(), false, 0, true);
    f.units->add_child(root);
    ASSERT_NE(root->get_child_by_name("Body"), nullptr);
    // Clean: nothing removed, the next call skips its scan.
    EXPECT_EQ(c.remove_unapproved_unit_body_nodes(root), 0);
    // The counter is copied after the first call, so the comparison below measures the second call
    // alone, whatever building the unit added before.
    const std::int64_t scans = f.ctx.counters.unapproved_body_cleanup_scan;
    EXPECT_EQ(c.remove_unapproved_unit_body_nodes(root), 0);
    EXPECT_EQ(f.ctx.counters.unapproved_body_cleanup_scan, scans);
    EXPECT_GE(f.ctx.counters.unapproved_body_cleanup_skip, 1);
    // A helper effect breaks the signature: scanned again, kept.
    root->add_child(mesh_node(f.tree, "AttackFlash"));
    // AttackFlash carries the same box as Stray further down and hangs at the same level, so it is
    // the name that saves it.
    EXPECT_EQ(c.remove_unapproved_unit_body_nodes(root), 0);
    EXPECT_EQ(f.ctx.counters.unapproved_body_cleanup_scan, scans + 1);
    EXPECT_NE(root->get_child_by_name("AttackFlash"), nullptr);

    // Suspicious names go even without geometry, and so does any other child
    // carrying geometry; below a plain grouping child only candidates go.
    root->add_child(f.tree.create<engine::Node3D>("old_body"));
    root->add_child(f.tree.create<engine::Node3D>("PeonPlaceholder"));
    root->add_child(mesh_node(f.tree, "Stray"));
    auto* mesh_group = f.tree.create<engine::Node3D>("MeshGroup");
    mesh_group->add_child(mesh_node(f.tree, "Trinket"));
    root->add_child(mesh_group);
    auto* group = f.tree.create<engine::Node3D>("Group");
    group->add_child(f.tree.create<engine::Node3D>("Socket"));
    group->add_child(f.tree.create<engine::Node3D>("MobileUnitLodBody"));
    root->add_child(group);
    // The five are old_body, PeonPlaceholder, Stray, MeshGroup and the MobileUnitLodBody inside
    // Group. Trinket goes along with MeshGroup and is not counted on its own.
    EXPECT_EQ(c.remove_unapproved_unit_body_nodes(root), 5);
    EXPECT_EQ(root->get_child_by_name("Stray"), nullptr);
    EXPECT_EQ(root->get_child_by_name("MeshGroup"), nullptr);
    EXPECT_NE(root->get_child_by_name("Group"), nullptr);
    // The raw pointer is still valid because Group itself was kept; a cleanup that freed Group
    // would leave it dangling here.
    EXPECT_NE(group->get_child_by_name("Socket"), nullptr);
    EXPECT_EQ(group->get_child_by_name("MobileUnitLodBody"), nullptr);
    EXPECT_EQ(root->meta_int("rejected_unapproved_unit_body_count"), 5);
    EXPECT_NE(root->get_child_by_name("Body"), nullptr);

    // A legacy node anywhere below, the body included, goes with the legacy cleanup.
    root->get_child_by_name("Body")->add_child(f.tree.create<engine::Node3D>("MobileUnitLodMesh"));
    // The legacy node sits two levels below the root, so the search has to go deeper than direct
    // children. Body itself stays, since the next step looks it up and uses it.
    const Json report = c.remove_legacy_mobile_unit_lod_nodes(root);
    EXPECT_EQ(report["bodies"], 1);

    // A body of another race is removed and the references then say so.
    root->get_child_by_name("Body")->set_meta("race_id", "orc");
    EXPECT_EQ(c.remove_unapproved_unit_body_nodes(root), 1);
    EXPECT_EQ(root->get_child_by_name("Body"), nullptr);
    EXPECT_EQ(f.sync->finishing().unit_body_node(root), nullptr);
    // The stored handle has to be emptied together with the removal, or later readers of body_node
    // would go on holding a reference to a freed node.
    EXPECT_TRUE(root->meta_node("body_node").is_null());
}

// The per-frame check remembers a root it found clean and answers from that
// while nothing it reads has changed; every change made after that must
// still be caught on the next frame.
TEST(UnitBodyContract, ThePerFrameCheckStillCleansARootSpoiledAfterItWasFoundClean) {
    struct Case {
        const char* what;
        // The callback receives the fixture, the root and the plain child "Group"; each case
        // changes one thing through whichever of them it needs.
        std::function<void(UnitFixture&, engine::Node3D* root, engine::Node3D* group)> spoil;
        // This name is looked up after the change, which is why the renamed child is listed as
        // "old_body" and not as "Group".
        const char* gone;  // the direct child that must have been removed
    };
    const Case cases[] = {
        {"body of another race", [](UnitFixture&, engine::Node3D* root, engine::Node3D*) {
             root->get_child_by_name("Body")->set_meta("race_id", "orc");
         }, "Body"},
        {"body source dropped", [](UnitFixture&, engine::Node3D* root, engine::Node3D*) {
             root->get_child_by_name("Body")->set_meta("approved_runtime_source", "");
         }, "Body"},
        {"root turned to another race", [](UnitFixture&, engine::Node3D* root, engine::Node3D*) {
             // Nothing on the body changes here, so the remembered state has to cover the metadata
             // of the root as well as that of its children.
             root->set_meta("race_id", "orc");
         }, "Body"},
        {"stray model under the root", [](UnitFixture& f, engine::Node3D* root, engine::Node3D*) {
             root->add_child(mesh_node(f.tree, "Stray"));
         }, "Stray"},
        {"model added deep inside a plain child", [](UnitFixture& f, engine::Node3D*, engine::Node3D* group) {
             // The list of direct children stays the same, so comparing that alone would miss the
             // new mesh. The whole Group is removed for it and counts as one.
             group->get_child_by_name("Inner")->add_child(mesh_node(f.tree, "Trinket"));
         }, "Group"},
        {"plain child renamed to an old body", [](UnitFixture&, engine::Node3D*, engine::Node3D* group) {
             // Group has no geometry in this case or the next; a name or a path in its metadata is
             // enough to have it removed.
             group->set_name("old_body");
         }, "old_body"},
        {"plain child marked with an unapproved body path", [](UnitFixture&, engine::Node3D*, engine::Node3D* group) {
             group->set_meta("peon_glb_path", "art/peon/peon_base.glb");
         }, "Group"},
    };
    for (const Case& k : cases) {
        // A new fixture for each case keeps the rejection count at zero before the change, so the
        // expected 1 can come from that change alone.
        UnitFixture f;
        UnitBodyContract& c = f.sync->contract();
        engine::Node3D* root = f.sync->build_unit_visual("human", Json::object(), false, 0, true);
        f.units->add_child(root);
        auto* group = f.tree.create<engine::Node3D>("Group");
        group->add_child(f.tree.create<engine::Node3D>("Inner"));
        root->add_child(group);
        // Found clean, then answered from memory.
        for (int frame = 0; frame < 3; ++frame) c.clear_unapproved_unit_body_state_if_present(root);
        // These three assertions fix the starting point. Without them a removal made before the
        // change could pass for a reaction to it.
        ASSERT_TRUE(root->meta_bool("mobile_unapproved_body_state_clean")) << k.what;
        ASSERT_NE(root->get_child_by_name("Body"), nullptr) << k.what;
        ASSERT_EQ(root->meta_int("rejected_unapproved_unit_body_count", 0), 0) << k.what;

        k.spoil(f, root, group);
        // A single call follows the change: the check may not need a second frame to notice it.
        c.clear_unapproved_unit_body_state_if_present(root);
        EXPECT_EQ(root->get_child_by_name(k.gone), nullptr) << k.what;
        EXPECT_EQ(root->meta_int("rejected_unapproved_unit_body_count", 0), 1) << k.what;
        // The default of true makes a missing entry fail, so the flag must really be stored as
        // false on the frame that removed something. It turns true again on the next call, which
        // finds nothing to remove.
        EXPECT_FALSE(root->meta_bool("mobile_unapproved_body_state_clean", true)) << k.what;
        // Clean again on the frame after.
        c.clear_unapproved_unit_body_state_if_present(root);
        EXPECT_TRUE(root->meta_bool("mobile_unapproved_body_state_clean")) << k.what;
    }

    // A legacy level-of-detail reference is noticed, too.
    UnitFixture f;
    UnitBodyContract& c = f.sync->contract();
    engine::Node3D* root = f.sync->build_unit_visual("human", Json::object(), false, 0, true);
    f.units->add_child(root);
    c.clear_unapproved_unit_body_state_if_present(root);
    c.clear_unapproved_unit_body_state_if_present(root);
    // The legacy node hangs beside the root, not below it, and its name is harmless. The handle in
    // the root's metadata is therefore the one trace the check can find.
    auto* legacy = f.tree.create<engine::Node3D>("Elsewhere");
    f.units->add_child(legacy);
    root->set_meta("mobile_unit_lod_node", legacy->handle());
    c.clear_unapproved_unit_body_state_if_present(root);
    EXPECT_FALSE(root->meta_bool("mobile_unapproved_body_state_clean", true));
    EXPECT_TRUE(root->meta_node("mobile_unit_lod_node").is_null());
}

TEST(UnitBodyContract, TheBodyStepHidesARootWithoutBodyAndLoadsOneOtherwise) {
    UnitFixture f;
    // Both units are built with a last argument of false, so neither starts with a body and the
    // step has to decide what to do.
    engine::Node3D* gnome = f.sync->build_unit_visual("gnome", Json::object(), false, 0, false);
    f.units->add_child(gnome);
    f.sync->contract().apply_mobile_unit_body_lod(gnome, true, true);
    EXPECT_FALSE(gnome->visible());
    // With true as the default, the entry must have been written as false; a step that merely
    // returned early would fail here.
    EXPECT_FALSE(gnome->meta_bool("mobile_lod_body_ready", true));
    engine::Node3D* elf = f.sync->build_unit_visual("elf", Json::object(), false, 0, false);
    f.units->add_child(elf);
    f.sync->contract().apply_mobile_unit_body_lod(elf, true, true);
    EXPECT_TRUE(elf->meta_bool("mobile_lod_body_ready"));
    EXPECT_TRUE(elf->meta_bool("mobile_full_body_lazy_loaded"));
    EXPECT_NE(elf->get_child_by_name("Body"), nullptr);
}

}  // namespace
}  // namespace qv
