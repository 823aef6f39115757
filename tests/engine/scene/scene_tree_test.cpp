/*
 * Tests the life of nodes in a SceneTree: transforms, lookup, handles, reparenting, frame
 * processing, scene changes, metadata and revision numbers. Many tests use Probe, which appends
 * each hook call to a log, so an exact comparison checks both which nodes were called and in what
 * order. Frees, scene changes and deferred calls are queued and take effect in end_frame(), which
 * process_frame() also reaches after the process hooks. The closing test runs random changes on a
 * hierarchy and compares cached world transforms with products worked out anew.
 */
#include "engine/scene/scene_tree.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>

#include <string>
#include <vector>

#include "engine/input/input_event.hpp"
#include "tests/engine/expect_vec3.hpp"

namespace qv::engine {
namespace {

using test::expect_vec3;

// Records its hooks into a shared log.
class Probe : public Node3D {
public:
    Probe(std::string name, std::vector<std::string>* log) : Node3D(std::move(name)), _log(log) {}
    // Returned from the input hook; true stops the event from reaching further nodes.
    bool consume = false;

protected:
    void on_enter_tree() override { _log->push_back("enter " + name()); }
    void on_exit_tree() override { _log->push_back("exit " + name()); }
    void on_process(double) override { _log->push_back("process " + name()); }
    bool on_unhandled_input(const InputEvent&) override {
        _log->push_back("input " + name());
        return consume;
    }
    void on_notification(Notification what) override {
        // The other notifications are left out, so that they cannot add entries to logs compared
        // in full.
        if (what == Notification::application_paused) _log->push_back("paused " + name());
    }

private:
    // Borrowed, not owned. The probes of a test share one log, which is what makes the order
    // between nodes visible.
    std::vector<std::string>* _log;
};

TEST(SceneTree, WorldTransformsFollowParents) {
    SceneTree tree;
    Node3D* a = tree.create<Node3D>("A");
    Node3D* b = tree.create<Node3D>("B");
    ASSERT_TRUE(tree.root()->add_child(a));
    ASSERT_TRUE(a->add_child(b));
    a->set_position({10, 0, 0});
    a->set_rotation_degrees({0, 90, 0});
    a->set_scale({2, 2, 2});
    b->set_position({1, 0, 0});
    // +x of A points to -z after the quarter turn; A's scale doubles it.
    expect_vec3(b->global_position(), {10, 0, -2});
    expect_vec3(a->scale(), {2, 2, 2});
    expect_vec3(a->rotation_degrees(), {0, 90, 0});

    // Moving the parent moves the cached child too.
    a->set_position({0, 5, 0});
    expect_vec3(b->global_position(), {0, 5, -2});
    // The world position is turned back into a local one through A's rotation and scale, so the
    // next read must give the same point.
    b->set_global_position({3, 3, 3});
    expect_vec3(b->global_position(), {3, 3, 3});
    // A is the direct parent, so the transform relative to it is just the local one.
    expect_vec3(b->transform_relative_to(a).origin, b->position());

    // A zero scale keeps the rotation recoverable.
    a->set_scale({0, 0, 0});
    a->set_scale({1, 1, 1});
    expect_vec3(a->rotation_degrees(), {0, 90, 0});

    Node3D* eye = tree.create<Node3D>("Eye");
    tree.root()->add_child(eye);
    eye->look_at_from_position({0, 10, 10}, {0, 0, 0});
    // Nodes look along their local -z, hence the minus sign. From (0, 10, 10) to the origin the
    // direction is (0, -10, -10), normalised.
    expect_vec3(-eye->global_transform().basis[2], glm::normalize(glm::vec3(0, -1, -1)));
}

TEST(SceneTree, FindsByExactRecursiveAndWildcardNames) {
    SceneTree tree;
    Node3D* unit = tree.create<Node3D>("Unit");
    tree.root()->add_child(unit);
    Node3D* body = tree.create<Node3D>("Body");
    unit->add_child(body);
    Node3D* skel = tree.create<Node3D>("Skeleton3D");
    body->add_child(skel);
    Node3D* weapon = tree.create<Node3D>("socket_weapon_r");
    skel->add_child(weapon);
    Node3D* vfx = tree.create<Node3D>("socket_vfx_weapon");
    skel->add_child(vfx);
    Node3D* flash = tree.create<Node3D>("AttackFlash");
    unit->add_child(flash);

    EXPECT_EQ(unit->get_child_by_name("Body"), body);
    EXPECT_EQ(unit->get_child_by_name("Skeleton3D"), nullptr);  // not a direct child
    EXPECT_EQ(unit->get_node("Body/Skeleton3D/socket_weapon_r"), weapon);
    // Three steps up: Skeleton3D, Body, Unit.
    EXPECT_EQ(weapon->get_node("../../.."), unit);
    EXPECT_EQ(unit->get_node("Body/Missing"), nullptr);

    struct Case {
        const char* pattern;
        bool recursive;
        Node3D* first;
        std::size_t count;
    };
    // Each row gives the first match and the number of matches. Without recursion \"*\" counts
    // only Body and AttackFlash; \"*weapon*\" finds the word at the end of a name as well as in
    // the middle.
    const Case cases[] = {
        {"socket_weapon_r", true, weapon, 1},
        {"socket_weapon_r", false, nullptr, 0},
        {"socket_*", true, weapon, 2},  // depth first, children in order
        {"*weapon*", true, weapon, 2},
        {"Attack*", false, flash, 1},
        {"B?dy", true, body, 1},
        {"*", false, body, 2},
        {"Unit", true, nullptr, 0},  // the node itself never matches
        {"", true, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(unit->find_child(c.pattern, c.recursive), c.first);
        EXPECT_EQ(unit->find_children(c.pattern, c.recursive).size(), c.count);
    }
    // The first star takes \"Socket\" and the second \"weapon\"; the two underscores between them
    // must match literally.
    EXPECT_TRUE(Node3D::name_matches("KvxGearSocket__weapon", "KvxGear*__*"));
    // The pattern has to cover the whole name, and this name does not end in d.
    EXPECT_FALSE(Node3D::name_matches("abc", "a*d"));
    EXPECT_TRUE(Node3D::name_matches("aXbXc", "a*b*c"));
}

TEST(SceneTree, HandlesDetectFreedNodesAndNeverReachReusedSlots) {
    SceneTree tree;
    std::vector<std::string> log;
    Node3D* parent = tree.create<Probe>("P", &log);
    Node3D* child = tree.create<Probe>("C", &log);
    tree.root()->add_child(parent);
    parent->add_child(child);
    const NodeHandle hp = parent->handle();
    const NodeHandle hc = child->handle();
    EXPECT_NE(hp.id(), hc.id());
    EXPECT_EQ(tree.find_by_instance_id(hc.id()), child);
    const std::size_t before = tree.node_count();

    // Queued frees wait for the end of the frame; the subtree goes with it,
    // leaving the tree children first.
    parent->queue_free();
    // Queuing the same node twice must free it once: the count below drops by two, for P and C,
    // and each exit is logged a single time.
    parent->queue_free();
    EXPECT_TRUE(tree.is_valid(hp));
    EXPECT_TRUE(parent->is_queued_for_deletion());
    // Drops the entries from entering the tree, so that the log holds only what the free causes.
    log.clear();
    tree.end_frame();
    EXPECT_FALSE(tree.is_valid(hp));
    EXPECT_FALSE(tree.is_valid(hc));
    EXPECT_EQ(tree.get(hc), nullptr);
    EXPECT_EQ(tree.node_count(), before - 2);
    EXPECT_EQ(log, (std::vector<std::string>{"exit C", "exit P"}));

    // A new node in the freed slot has a new generation.
    Node3D* reuse = tree.create<Node3D>("Reuse");
    // Which of the two freed slots comes back first is left open. Either way one old handle now
    // has the index of a live node, and only its generation tells them apart.
    EXPECT_TRUE(reuse->handle().index == hp.index || reuse->handle().index == hc.index);
    EXPECT_EQ(tree.get(hp), nullptr);
    EXPECT_EQ(tree.get(hc), nullptr);
    EXPECT_FALSE(tree.is_valid(NodeHandle{}));

    // Freeing at once works on detached nodes too; the root is refused.
    const NodeHandle hr = reuse->handle();
    tree.free_node(reuse);
    EXPECT_FALSE(tree.is_valid(hr));
    // Both ways of freeing, at once and queued, are tried on the root, and the end of the frame is
    // run so that a queued free would show.
    tree.free_node(tree.root());
    tree.queue_free(tree.root());
    tree.end_frame();
    ASSERT_NE(tree.root(), nullptr);
    EXPECT_TRUE(tree.root()->is_inside_tree());

    // Metadata holding a handle reads as a freed node after the free.
    Node3D* holder = tree.create<Node3D>("Holder");
    Node3D* cached = tree.create<Node3D>("Cached");
    // The metadata stores the handle, not a pointer, so the later lookup can find out that the
    // node is gone.
    holder->set_meta("body_node", cached->handle());
    tree.free_node(cached);
    EXPECT_EQ(tree.get(holder->meta_node("body_node")), nullptr);
}

TEST(SceneTree, ReparentsLiveSubtreesKeepingTheirWorldTransform) {
    SceneTree tree;
    std::vector<std::string> log;
    Node3D* a = tree.create<Probe>("A", &log);
    Node3D* b = tree.create<Probe>("B", &log);
    Node3D* item = tree.create<Probe>("Item", &log);
    Node3D* gem = tree.create<Probe>("Gem", &log);
    tree.root()->add_child(a);
    tree.root()->add_child(b);
    a->add_child(item);
    item->add_child(gem);
    a->set_position({5, 0, 0});
    b->set_position({0, 0, 7});
    b->set_rotation_degrees({0, 180, 0});
    item->set_position({1, 2, 3});
    gem->set_position({0, 1, 0});
    // Item stands at (5, 0, 0) + (1, 2, 3) = (6, 2, 3), and Gem one unit above it.
    const glm::vec3 world = item->global_position();
    const glm::vec3 gem_world = gem->global_position();

    log.clear();
    ASSERT_TRUE(item->reparent(b));
    // Moving within the tree is not a leave and re-entry.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(item->parent(), b);
    EXPECT_EQ(a->child_count(), 0u);
    expect_vec3(item->global_position(), world);
    expect_vec3(gem->global_position(), gem_world);

    // Keeping the world position gave Item the local position (-6, 2, 4) under B, which is turned
    // by 180 degrees. With false that local position stays, and under A at (5, 0, 0) it lands on
    // (-1, 2, 4).
    ASSERT_TRUE(item->reparent(a, false));
    // The local transform it had under B, now under A.
    expect_vec3(item->global_position(), glm::vec3(-1, 2, 4));

    // Cycles, foreign nodes and a second parent are refused.
    EXPECT_FALSE(item->reparent(gem));
    // Item is already under A here; add_child() does not move a node that has a parent, reparent()
    // does.
    EXPECT_FALSE(a->add_child(item));
    EXPECT_FALSE(item->add_child(item));
    EXPECT_FALSE(gem->add_child(a));
    SceneTree other;
    // A node belongs to the tree that created it and cannot be added to another one.
    EXPECT_FALSE(other.root()->add_child(tree.create<Node3D>("Foreign")));

    // Detaching leaves the tree; re-adding enters again, parents first.
    log.clear();
    // Gem is not named in the call but leaves together with its parent.
    ASSERT_TRUE(a->remove_child(item));
    EXPECT_FALSE(gem->is_inside_tree());
    ASSERT_TRUE(b->add_child(item));
    EXPECT_EQ(log, (std::vector<std::string>{"exit Gem", "exit Item", "enter Item", "enter Gem"}));
    ASSERT_TRUE(b->move_child(item, 0));
    EXPECT_EQ(item->index_in_parent(), 0);
}

TEST(SceneTree, ProcessesNotifiesAndOffersInputInTreeOrder) {
    SceneTree tree;
    std::vector<std::string> log;
    auto* a = tree.create<Probe>("A", &log);
    auto* a1 = tree.create<Probe>("A1", &log);
    auto* b = tree.create<Probe>("B", &log);
    auto* loose = tree.create<Probe>("Loose", &log);
    tree.root()->add_child(a);
    a->add_child(a1);
    tree.root()->add_child(b);
    // Loose gets the same switches but is never added, so it must not appear in any log below.
    for (Probe* p : {a, a1, b, loose}) {
        p->set_process(true);
        p->set_process_unhandled_input(true);
    }
    // Turns off only the frame hook. A1 still hears notifications and still gets input further
    // down.
    a1->set_process(false);
    log.clear();
    tree.process_frame(0.016);
    // Parents first; switched-off and detached nodes are skipped.
    EXPECT_EQ(log, (std::vector<std::string>{"process A", "process B"}));

    log.clear();
    tree.notify(Notification::application_paused);
    EXPECT_EQ(log, (std::vector<std::string>{"paused A", "paused A1", "paused B"}));

    // Input goes to the last node in tree order first.
    log.clear();
    a1->consume = true;
    // The order is the reverse of processing: B declines, A1 consumes, and A is not asked any
    // more. The result tells the caller that someone took the event.
    EXPECT_TRUE(tree.dispatch_unhandled_input(InputEvent::make_key(Key::h, true)));
    EXPECT_EQ(log, (std::vector<std::string>{"input B", "input A1"}));
}

TEST(SceneTree, SwitchesScenesAtTheEndOfTheFrame) {
    SceneTree tree;
    int built = 0;
    tree.register_scene("main_menu", [&built](SceneTree& t) {
        ++built;
        return t.create<Node3D>("MainMenu");
    });
    tree.register_scene("offline_match_3d", [](SceneTree& t) { return t.create<Node3D>("Match"); });
    tree.register_scene("broken", [](SceneTree&) -> Node3D* { return nullptr; });
    // An unregistered name is refused at once, and nothing is queued.
    EXPECT_FALSE(tree.change_scene("nowhere"));
    ASSERT_TRUE(tree.change_scene("main_menu"));
    // The change is only requested so far; the scene is built when the frame ends.
    EXPECT_EQ(tree.current_scene(), nullptr);
    tree.process_frame(0.016);
    ASSERT_NE(tree.current_scene(), nullptr);
    EXPECT_EQ(tree.current_scene()->name(), "MainMenu");
    EXPECT_EQ(tree.current_scene_name(), "main_menu");
    // Taken before the switch, to prove afterwards that the old scene was freed and not merely
    // detached.
    const NodeHandle menu = tree.current_scene()->handle();

    ASSERT_TRUE(tree.change_scene("offline_match_3d"));
    tree.end_frame();
    EXPECT_FALSE(tree.is_valid(menu));
    EXPECT_EQ(tree.current_scene()->name(), "Match");
    EXPECT_EQ(tree.current_scene()->parent(), tree.root());

    // The request succeeds because the name is registered. The builder then returns null, which
    // leaves no current scene; the old one does not stay.
    ASSERT_TRUE(tree.change_scene("broken"));
    tree.end_frame();
    EXPECT_EQ(tree.current_scene(), nullptr);
    // The menu builder ran once, at its own switch, and not at registration or during later
    // changes.
    EXPECT_EQ(built, 1);
}

TEST(SceneTree, DeferredCallsRunBeforeDeferredFrees) {
    SceneTree tree;
    Node3D* n = tree.create<Node3D>("N");
    tree.root()->add_child(n);
    const NodeHandle h = n->handle();
    bool alive_in_call = false;
    n->queue_free();
    // Queued after the free and still run before it, so a deferred call can use a node that is
    // about to go.
    tree.call_deferred([&] { alive_in_call = tree.is_valid(h); });
    tree.end_frame();
    EXPECT_TRUE(alive_in_call);
    EXPECT_FALSE(tree.is_valid(h));
    // A call that keeps re-queuing itself does not hang the frame.
    int runs = 0;
    // The function captures itself by reference and queues itself again on each run, so a loop
    // that drained the queue until empty would not end.
    std::function<void()> again = [&] {
        ++runs;
        tree.call_deferred(again);
    };
    tree.call_deferred(again);
    tree.end_frame();
    EXPECT_GT(runs, 0);
    // The exact limit on rounds is left open; the test asks only that there is one.
    EXPECT_LT(runs, 100);
}

TEST(SceneTree, MetadataReadsTypedWithFallbacks) {
    SceneTree tree;
    Node3D* n = tree.create<Node3D>("N");
    n->set_meta("flag", true);
    n->set_meta("count", 3);
    n->set_meta("ratio", 0.25);
    // A string literal is a pointer, which C++ readily converts to bool; reading it back as a
    // string shows that the text was kept as text.
    n->set_meta("asset_key", "human:0:0:0:0:0:false:false::team0");
    n->set_meta("offset", glm::vec3(1, 2, 3));
    n->set_meta("list", Json::array({"a", "b"}));
    EXPECT_TRUE(n->meta_bool("flag"));
    EXPECT_EQ(n->meta_int("count"), 3);
    // A whole number may be read as a real one.
    EXPECT_DOUBLE_EQ(n->meta_real("count"), 3.0);
    // 0.25 is cut to 0. The fallback 9 is not used, because a number is there and can be
    // converted.
    EXPECT_EQ(n->meta_int("ratio", 9), 0);
    EXPECT_EQ(n->meta_string("asset_key"), "human:0:0:0:0:0:false:false::team0");
    // A number is not turned into text; the wrong type gives the fallback, as a missing key would.
    EXPECT_EQ(n->meta_string("count", "x"), "x");
    EXPECT_FALSE(n->meta_bool("missing"));
    EXPECT_EQ(n->meta_vec3("offset"), glm::vec3(1, 2, 3));
    EXPECT_EQ(std::get<Json>(*n->meta("list")).size(), 2u);
    n->set_meta("nan", std::numeric_limits<double>::quiet_NaN());
    // NaN has no whole-number value and C++ leaves its conversion to int undefined, so the
    // fallback is expected.
    EXPECT_EQ(n->meta_int("nan", -1), -1);
    // The keys come sorted by name, not in the order they were written.
    EXPECT_EQ(n->meta_keys(), (std::vector<std::string>{"asset_key", "count", "flag", "list", "nan", "offset", "ratio"}));
    n->remove_meta("flag");
    EXPECT_FALSE(n->has_meta("flag"));

    // Visibility is inherited and needs the tree.
    Node3D* child = tree.create<Node3D>("C");
    n->add_child(child);
    // N is not in the tree yet, so its child does not count as visible although no flag is off.
    EXPECT_FALSE(child->is_visible_in_tree());
    tree.root()->add_child(n);
    EXPECT_TRUE(child->is_visible_in_tree());
    n->set_visible(false);
    EXPECT_FALSE(child->is_visible_in_tree());
    // Hiding the parent leaves the child's own flag alone.
    EXPECT_TRUE(child->visible());
}

// The frame's lists are sorted again only when something below the root
// changed; every such change still shows on the next frame.
TEST(SceneTree, TheFrameListsFollowEveryChangeOfTreeAndProcessing) {
    SceneTree tree;
    std::vector<std::string> log;
    auto* a = tree.create<Probe>("A", &log);
    auto* b = tree.create<Probe>("B", &log);
    auto* c = tree.create<Probe>("C", &log);
    tree.root()->add_child(a);
    tree.root()->add_child(b);
    a->set_process(true);
    // Clears the log first, so exits logged by a change between two frames do not show up. It
    // returns a copy of what the frame logged.
    const auto frame = [&] {
        log.clear();
        tree.process_frame(0.016);
        return log;
    };
    using Log = std::vector<std::string>;
    EXPECT_EQ(frame(), (Log{"process A"}));
    // Nothing changed since the last frame, so this one can use the list as it stands.
    EXPECT_EQ(frame(), (Log{"process A"}));
    b->set_process(true);
    EXPECT_EQ(frame(), (Log{"process A", "process B"}));
    a->set_process(false);
    EXPECT_EQ(frame(), (Log{"process B"}));
    c->set_process(true);  // not in the tree yet
    EXPECT_EQ(frame(), (Log{"process B"}));
    a->add_child(c);
    // C kept the switch set while it was detached. A is off but does not stop its child, and A's
    // subtree comes before B.
    EXPECT_EQ(frame(), (Log{"process C", "process B"}));
    tree.root()->move_child(b, 0);
    // B is now the first child of the root, so it comes before C, which is still under A.
    EXPECT_EQ(frame(), (Log{"process B", "process C"}));
    c->reparent(b);
    EXPECT_EQ(frame(), (Log{"process B", "process C"}));
    tree.free_node(b);  // C goes with it
    // A is the only probe left in the tree, and its processing is off.
    EXPECT_EQ(frame(), Log{});
    auto* d = tree.create<Probe>("D", &log);
    d->set_process(true);
    tree.root()->add_child(d);
    EXPECT_EQ(frame(), (Log{"process D"}));
    // A node freed at the end of a frame is not called again.
    d->queue_free();
    // The queued node still gets its call in this frame and leaves when the frame ends, both
    // within one process_frame().
    EXPECT_EQ(frame(), (Log{"process D", "exit D"}));
    EXPECT_EQ(frame(), Log{});
}

// Caches trust these numbers to tell whether anything they read has changed.
TEST(SceneTree, RevisionsMoveWithEveryChangeBelowANodeAndEveryMetadataWrite) {
    SceneTree tree;
    Node3D* top = tree.create<Node3D>("Top");
    Node3D* mid = tree.create<Node3D>("Mid");
    Node3D* leaf = tree.create<Node3D>("Leaf");
    Node3D* other = tree.create<Node3D>("Other");
    tree.root()->add_child(top);
    top->add_child(mid);
    top->add_child(other);
    // Numbers differ between nodes too, so a cache that is pointed at another node does not
    // mistake it for the one it has read.
    EXPECT_NE(top->subtree_revision(), mid->subtree_revision());
    EXPECT_NE(top->meta_revision(), mid->meta_revision());

    // The steps build on each other and must run in this order: Leaf is added, renamed, removed,
    // added again, moved under Other and finally freed. Each happens one or two levels below Top,
    // whose number must still move.
    const std::function<void()> changes[] = {
        [&] { mid->add_child(leaf); },
        [&] { leaf->set_name("Renamed"); },
        [&] { mid->remove_child(leaf); },
        [&] { mid->add_child(leaf); },
        [&] { leaf->reparent(other); },
        [&] { top->move_child(other, 0); },
        [&] { tree.free_node(leaf); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        const std::uint64_t before = top->subtree_revision();
        const std::uint64_t meta_before = top->meta_revision();
        changes[i]();
        EXPECT_NE(top->subtree_revision(), before) << "change " << i;
        // Structure and metadata are counted apart; a change of one must not make readers of the
        // other start over.
        EXPECT_EQ(top->meta_revision(), meta_before) << "change " << i;
    }
    // Moving a transform or a flag is no change of structure.
    const std::uint64_t still = top->subtree_revision();
    mid->set_position(glm::vec3(1.0f));
    mid->set_visible(false);
    EXPECT_EQ(top->subtree_revision(), still);

    const std::uint64_t m0 = mid->meta_revision();
    mid->set_meta("k", 1);
    const std::uint64_t m1 = mid->meta_revision();
    // Values are not compared on writing, so readers may refresh needlessly but do not miss a
    // write.
    mid->set_meta("k", 1);  // the same value written again still counts
    const std::uint64_t m2 = mid->meta_revision();
    mid->remove_meta("k");
    EXPECT_NE(m0, m1);
    EXPECT_NE(m1, m2);
    EXPECT_NE(mid->meta_revision(), m2);
    const std::uint64_t m3 = mid->meta_revision();
    // Removing a key that is not there changes nothing and so leaves the number alone.
    mid->remove_meta("absent");
    EXPECT_EQ(mid->meta_revision(), m3);
    mid->set_meta("path", "assets/a.glb");
    EXPECT_EQ(mid->meta_text("path"), "assets/a.glb");
    EXPECT_EQ(mid->meta_text("missing", "none"), "none");
    mid->set_meta("n", 2);
    // The key exists but holds a number, which is not written out as \"2\".
    EXPECT_EQ(mid->meta_text("n"), "");
}

// A root's checks of its children read this one number in place of every
// child's meta revision: it must move whenever one of those would, and with
// any change of the children themselves.
TEST(SceneTree, AChildsMetadataWriteMovesItsParentsChildrenRevision) {
    SceneTree tree;
    Node3D* top = tree.create<Node3D>("Top");
    Node3D* mid = tree.create<Node3D>("Mid");
    Node3D* leaf = tree.create<Node3D>("Leaf");
    Node3D* spare = tree.create<Node3D>("Spare");
    tree.root()->add_child(top);
    top->add_child(mid);
    mid->add_child(leaf);
    tree.root()->add_child(spare);
    // moves says whether the step must change Top's number; a step with false must leave it
    // exactly as it was.
    struct Change {
        const char* what;
        std::function<void()> make;
        bool moves;
    };
    // The order matters. Spare counts only between being moved under Top and taken away, so the
    // same kind of write is expected to move the number in one row and not in the other. Mid is
    // freed last because the earlier steps still use it and its child Leaf.
    const Change changes[] = {
        {"child's metadata written", [&] { mid->set_meta("k", 1); }, true},
        {"the same value again", [&] { mid->set_meta("k", 1); }, true},
        {"child's metadata removed", [&] { mid->remove_meta("k"); }, true},
        {"child's absent metadata removed", [&] { mid->remove_meta("k"); }, false},
        {"own metadata written", [&] { top->set_meta("own", true); }, false},
        {"grandchild's metadata written", [&] { leaf->set_meta("deep", 2); }, false},
        {"child moved", [&] { mid->set_position(glm::vec3(1.0f)); }, false},
        {"child added", [&] { spare->reparent(top); }, true},
        {"moved child's metadata written", [&] { spare->set_meta("k", 3); }, true},
        {"child taken away", [&] { top->remove_child(spare); }, true},
        {"removed child's metadata written", [&] { spare->set_meta("k", 4); }, false},
        {"child freed", [&] { tree.free_node(mid); }, true},
    };
    for (const Change& c : changes) {
        const std::uint64_t before = top->children_meta_revision();
        c.make();
        // Compared for inequality only; how far the number moves is not fixed.
        EXPECT_EQ(top->children_meta_revision() != before, c.moves) << c.what;
    }
}

}  // namespace
}  // namespace qv::engine

namespace qv::engine {
namespace {

// The world transform worked out afresh from the local ones, parents first,
// in the order the node itself multiplies them.
Transform3D fresh_world(const Node3D* n) {
    // Recursion reaches the topmost node first, so three levels multiply as (top * middle) * node.
    // Float products depend on the grouping, and another one could differ in the last bits. The
    // node must not be null.
    return n->parent() != nullptr ? fresh_world(n->parent()) * n->transform() : n->transform();
}

// No tolerance, since a cached result has to equal the fresh one exactly. Comparison by value
// means that 0 and -0 count as equal, and a NaN makes the check fail.
bool same_bits(const Transform3D& a, const Transform3D& b) {
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            if (a.basis[c][r] != b.basis[c][r]) return false;
        }
    }
    return a.origin == b.origin;
}

// Nodes move, turn, change parents, leave and come back, and are asked for
// their world transforms at random moments in between: each answer is the
// fresh product of the locals above it, to the bit, inside a tree and in a
// hierarchy that belongs to none.
TEST(SceneTreeTransforms, WorldTransformsMatchAFreshProductAcrossChangingFrames) {
    for (const bool in_tree : {true, false}) {
        SCOPED_TRACE(in_tree ? "in a tree" : "outside any tree");
        SceneTree tree;
        // Owns the nodes of the run outside a tree; in the other run it stays empty and the tree
        // owns them.
        std::vector<std::unique_ptr<Node3D>> loose;
        std::vector<Node3D*> nodes;
        Node3D* top = nullptr;
        for (int i = 0; i < 24; ++i) {
            std::string name = "n";
            name += std::to_string(i);
            Node3D* n = nullptr;
            if (in_tree) {
                n = tree.create<Node3D>(name);
            } else {
                loose.push_back(std::make_unique<Node3D>(name));
                n = loose.back().get();
            }
            n->set_position(glm::vec3(0.5f * static_cast<float>(i), 1.0f, -0.25f * static_cast<float>(i)));
            n->set_rotation(glm::vec3(0.0f, 0.3f * static_cast<float>(i), 0.0f));
            if (top == nullptr) {
                top = n;
                if (in_tree) tree.root()->add_child(n);
            } else {
                // The index is below i, so the parent already exists and no loop can form. i = 1,
                // 2, 3 give 0, 1, 0, and from 4 on the result is 3: a short chain beside one node
                // with many children.
                nodes[static_cast<std::size_t>((i * 5 + 3) % i)]->add_child(n);
            }
            nodes.push_back(n);
        }
        // A fixed seed makes each run repeat the same changes, so a failure can be reproduced. It
        // must not be 0, because the shifts and xors below would then yield 0 for ever.
        std::uint32_t rng = 12345u;
        const auto next = [&rng](std::uint32_t bound) {
            rng ^= rng << 13;
            rng ^= rng >> 17;
            rng ^= rng << 5;
            return rng % bound;
        };
        for (int frame = 0; frame < 60; ++frame) {
            for (int op = 0; op < 8; ++op) {
                Node3D* n = nodes[next(static_cast<std::uint32_t>(nodes.size()))];
                switch (next(6)) {
                    case 0:
                        n->set_position(n->position() + glm::vec3(0.1f, -0.05f, 0.2f));
                        break;
                    case 1:
                        n->rotate(glm::vec3(0.0f, 1.0f, 0.0f), 0.17f);
                        break;
                    case 2:
                        n->set_global_position(glm::vec3(1.0f, 2.0f, static_cast<float>(frame)));
                        break;
                    case 3: {
                        Node3D* to = nodes[next(static_cast<std::uint32_t>(nodes.size()))];
                        // The target may be the node itself or one below it. Such a move is
                        // refused and the result ignored, since the hierarchy is then simply
                        // unchanged. The second draw decides whether the world transform is kept.
                        if (n != top) n->reparent(to, next(2) == 0);
                        break;
                    }
                    case 4:
                        // Within a tree top also has a parent, the root, so it is excluded by
                        // name; it must stay above the others for the final free.
                        if (n != top && n->parent() != nullptr) {
                            // Remembered first, because the node no longer knows its parent once
                            // it is removed.
                            Node3D* parent = n->parent();
                            parent->remove_child(n);
                            (void)n->global_transform();  // read while detached
                            // The read just before may have stored a world transform without the
                            // parent. Changing the scale and adding the node back must both make
                            // that one stale.
                            n->set_scale(glm::vec3(1.0f + 0.01f * static_cast<float>(frame)));
                            parent->add_child(n);
                        }
                        break;
                    default:
                        (void)n->global_transform();  // a read between changes keeps a cache
                        break;
                }
            }
            // Reads one node in three first, from a random start, so that some caches are filled
            // before the full pass. A parent may then be read through its child before it is asked
            // itself.
            for (std::size_t i = next(3); i < nodes.size(); i += 3) {
                ASSERT_TRUE(same_bits(nodes[i]->global_transform(), fresh_world(nodes[i])))
                    << "frame " << frame << " node " << nodes[i]->name();
            }
            for (const Node3D* n : nodes) {
                ASSERT_TRUE(same_bits(n->global_transform(), fresh_world(n))) << "frame " << frame << " node " << n->name();
            }
        }
        // The other nodes all hang below top, so this frees the whole hierarchy; outside a tree
        // the owning vector does it.
        if (in_tree) tree.free_node(top);
    }
}

}  // namespace
}  // namespace qv::engine
