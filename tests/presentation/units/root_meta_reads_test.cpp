// The kept reads of a unit root answer as the node's own getters after every
// kind of write between them, and a pass between snapshots reads no name.
#include "presentation/units/root_meta_reads.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/scene/node3d.hpp"
#include "tests/presentation/units/unit_test_fixture.hpp"

namespace qv {
namespace {

using R = RootMetaReads;

// Each kept read is checked against the node's own getter for the same name, so no expected values
// are written down and any state of the root can be passed in. The fallbacks (-1.0, a vector of
// sevens, "none") differ from the values the steps write, so an answer that came from the fallback
// can't be mistaken for a stored one.
void expect_same_answers(R::Root& reads, const engine::Node3D& root, const std::string& step) {
    for (int k = 0; k < R::KEY_COUNT; ++k) {
        const auto key = static_cast<R::Key>(k);
        // The enum value is the index into names(), so the two must keep the same order or a read
        // is compared with another key's value.
        const std::string_view name = R::names()[key];
        EXPECT_EQ(reads.has(key), root.has_meta(name)) << step << " " << name;
        EXPECT_EQ(reads.flag(key, false), root.meta_bool(name, false)) << step << " " << name;
        // Asking with both fallbacks separates a stored false, which answers false twice, from an
        // answer that merely repeats the fallback.
        EXPECT_EQ(reads.flag(key, true), root.meta_bool(name, true)) << step << " " << name;
        const double read = reads.real(key, -1.0);
        const double direct = root.meta_real(name, -1.0);
        // NaN is not equal to itself, so a plain equality check would fail in the "real NaN" step
        // even when both sides agree.
        EXPECT_TRUE(read == direct || (std::isnan(read) && std::isnan(direct))) << step << " " << name;
        EXPECT_EQ(reads.vec3(key, glm::vec3(7.0f)), root.meta_vec3(name, glm::vec3(7.0f))) << step << " " << name;
        EXPECT_EQ(reads.text(key, "none"), root.meta_text(name, "none")) << step << " " << name;
    }
}

TEST(RootMetaReads, AnswersFollowEveryWrite) {
    struct Step {
        const char* name;
        std::function<void(engine::Node3D&)> write;
    };
    // The steps run in this order on one root and add up. "removed", for example, takes away the
    // "attack_melee" text written three steps before, so moving a step changes what the later ones
    // test.
    const std::vector<Step> steps = {
        {"nothing written", [](engine::Node3D&) {}},
        {"flag set", [](engine::Node3D& n) { n.set_meta("attack_flash_active", true); }},
        {"flag cleared", [](engine::Node3D& n) { n.set_meta("attack_flash_active", false); }},
        {"flag of another type", [](engine::Node3D& n) { n.set_meta("attack_flash_active", std::int64_t{1}); }},
        {"real as an integer", [](engine::Node3D& n) { n.set_meta("attack_until", std::int64_t{3}); }},
        {"real", [](engine::Node3D& n) { n.set_meta("attack_until", 2.5); }},
        {"real NaN", [](engine::Node3D& n) { n.set_meta("attack_until", std::numeric_limits<double>::quiet_NaN()); }},
        {"vector", [](engine::Node3D& n) { n.set_meta("target_position", glm::vec3(1.0f, 2.0f, 3.0f)); }},
        {"vector as text", [](engine::Node3D& n) { n.set_meta("target_position", "far"); }},
        {"text", [](engine::Node3D& n) { n.set_meta("motion_clip", "walk"); }},
        {"text changed", [](engine::Node3D& n) { n.set_meta("motion_clip", "attack_melee"); }},
        {"many keys added (the table grows)",
         [](engine::Node3D& n) {
             // The keys are distinct, so the metadata gains 200 entries while the earlier ones
             // stay. A read that relied on where an entry used to lie would show up here.
             for (int i = 0; i < 200; ++i) n.set_meta("filler_" + std::to_string(i), std::int64_t{i});
         }},
        {"removed", [](engine::Node3D& n) { n.remove_meta("motion_clip"); }},
        {"removed again", [](engine::Node3D& n) { n.remove_meta("target_position"); }},
        {"unrelated key", [](engine::Node3D& n) { n.set_meta("something_else", 1.0); }},
    };
    testing_units::UnitFixture f;
    engine::Node3D* root = f.tree.create<engine::Node3D>("Peon_human");
    f.units->add_child(root);
    // One memo lives through all the steps. A fresh one for each step would have nothing kept from
    // before the write, and a stale answer could not appear.
    RootMetaReads memo;
    for (const Step& step : steps) {
        step.write(*root);
        memo.begin_pass();
        R::Root reads = memo.of(*root);
        expect_same_answers(reads, *root, step.name);
        // A write in the middle of a pass is seen by the next read.
        root->set_meta("attack_flash_spawned", true);
        // The same reads object from before the write is used, with no new of() or begin_pass(),
        // so the change has to be noticed by the read itself.
        EXPECT_TRUE(reads.flag(R::ATTACK_FLASH_SPAWNED)) << step.name;
        // Removing the key tests the opposite change and also leaves the root as the step left it,
        // so the next step starts without this flag.
        root->remove_meta("attack_flash_spawned");
        EXPECT_FALSE(reads.has(R::ATTACK_FLASH_SPAWNED)) << step.name;
        // The argument is the number of roots visited in the pass, here the single one.
        memo.end_pass(1);
    }
}

TEST(RootMetaReads, NodeHandlesResolveAsTheCachedNodeQuery) {
    testing_units::UnitFixture f;
    engine::Node3D* root = f.tree.create<engine::Node3D>("Peon_human");
    f.units->add_child(root);
    engine::Node3D* body = f.tree.create<engine::Node3D>("Body");
    root->add_child(body);
    // This node is never given a parent, so its handle names a living node outside the tree. The
    // test frees it by hand at the end.
    engine::Node3D* loose = f.tree.create<engine::Node3D>("Loose");
    RootMetaReads memo;
    const std::vector<std::pair<const char*, engine::MetaValue>> values = {
        {"a child", body->handle()}, {"a node outside the tree", loose->handle()}, {"a null handle", engine::NodeHandle{}},
        {"a number", 4.0},           {"itself", root->handle()},
    };
    for (const auto& [what, value] : values) {
        root->set_meta("body_node", value);
        R::Root reads = memo.of(*root);
        // The expected node comes from cached_node, so the two ways of resolving a handle must
        // agree even for the null handle and for a value that is no handle.
        EXPECT_EQ(reads.node(f.tree, R::BODY_NODE), UnitNodeQueries::cached_node(f.tree, root, "body_node")) << what;
    }
    // The loop ended with the root's own handle in body_node, so the body has to be written back
    // before its removal is tested.
    root->set_meta("body_node", body->handle());
    R::Root reads = memo.of(*root);
    EXPECT_EQ(reads.node(f.tree, R::BODY_NODE), body);
    // A freed node is not answered, though the root's metadata did not change.
    root->remove_child(body);
    f.tree.free_node(body);
    // The metadata still holds the body's old handle, so watching for writes is not enough: the
    // handle has to be resolved against the tree on each read. A kept pointer would now dangle.
    EXPECT_EQ(reads.node(f.tree, R::BODY_NODE), nullptr);
    f.tree.free_node(loose);
}

// Roots that are gone are forgotten once they outnumber the visited ones.
TEST(RootMetaReads, RootsNotVisitedAreForgotten) {
    testing_units::UnitFixture f;
    std::vector<engine::Node3D*> roots;
    for (int i = 0; i < 300; ++i) {
        roots.push_back(f.tree.create<engine::Node3D>("Peon_" + std::to_string(i)));
        f.units->add_child(roots.back());
    }
    RootMetaReads memo;
    memo.begin_pass();
    // Nothing wrote a velocity and the answer is dropped. The call is there only to count the root
    // as visited in this pass.
    for (engine::Node3D* root : roots) memo.of(*root).has(R::VELOCITY);
    memo.end_pass(roots.size());
    // All 300 roots were visited, so none is stale and none may be dropped.
    EXPECT_EQ(memo.size(), roots.size());
    memo.begin_pass();
    for (int i = 0; i < 10; ++i) memo.of(*roots[static_cast<std::size_t>(i)]).has(R::VELOCITY);
    memo.end_pass(10);
    // The second pass leaves 290 unvisited roots against 10 visited ones, so the 290 go. Their
    // nodes are still alive under the units node, which shows that forgetting goes by visits and
    // not by whether the node exists.
    EXPECT_EQ(memo.size(), 10u);
}

}  // namespace
}  // namespace qv
