// Unit level of detail on phones: the priority classes, the sync order, the
// budgets handed out by the decision, snapshot-only units and the body
// realisation queue that loads one body a frame.
#include "presentation/units/mobile_unit_lod.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/dict.hpp"
#include "presentation/shell/mobile_pressure_governor.hpp"
#include "tests/presentation/units/unit_test_fixture.hpp"

namespace qv {
namespace {

using testing_units::unit_record;
using testing_units::UnitFixture;
using Facts = MobileUnitLod::PriorityFacts;

// A phone fixture: player 0 is the local player, the camera looks at (0, 0).
struct PhoneFixture : UnitFixture {
    MobilePressureGovernor governor{MobilePressureGovernor::Switches{true, false, false, false}};
    std::set<std::int64_t> selected;
    engine::Node3D* scene = nullptr;

    PhoneFixture() : UnitFixture(true) {
        // The scene -> world -> Units chain, where the queue publishes its metas.
        scene = tree.create<engine::Node3D>("Scene");
        auto* world_root = tree.create<engine::Node3D>("World");
        tree.root()->remove_child(units);
        tree.root()->add_child(scene);
        scene->add_child(world_root);
        world_root->add_child(units);
        ctx.pressure = &governor;
        ctx.camera_focus_mu = [] { return glm::dvec2(0.0); };
        ctx.is_local_player = [](std::int64_t owner) { return owner == 0; };
        ctx.is_unit_selected = [this](std::int64_t id) { return selected.count(id) != 0; };
    }
    MobileUnitLod& lod() { return sync->lod(); }
    // Prepared copies, as the sync makes them.
    Json prepared(const Json& units) {
        lod().begin_sync(units.size());
        return lod().prepare_snapshot_units(units);
    }
};

Json enemy(std::int64_t id, double x) { return unit_record(id, "human", 1, x, 0); }

TEST(MobileUnitLod, PriorityClassesFirstMatchWins) {
    constexpr double V = 14000.0;
    constexpr double A = 9000.0;
    struct Row {
        Facts facts;
        int expected;
    };
    const Row rows[] = {
        {{true, false, false, false, false, 99999.0}, 0},   // forced
        {{false, true, false, true, false, 99999.0}, 0},    // selected
        {{false, false, true, false, false, 99999.0}, 1},   // own peon, any distance
        {{false, false, true, true, false, 14000.0}, 1},    // own super on the visible edge
        {{false, false, true, true, true, 14001.0}, 3},     // own super beyond, fighting
        {{false, false, false, true, false, 500.0}, 2},     // enemy super near
        {{false, false, false, true, true, 20000.0}, 3},    // enemy super fighting far away
        {{false, false, false, false, true, 9000.0}, 2},    // fighting within the animated radius
        {{false, false, false, false, false, 9000.0}, 3},   // idle within it
        {{false, false, false, false, true, 12000.0}, 5},   // fighting within the visible radius
        {{false, false, false, false, false, 12000.0}, 6},  // idle within it
        {{false, false, false, false, true, 30000.0}, 7},   // fighting far away
        {{false, false, false, false, false, 30000.0}, 8},
        {{false, false, true, true, false, 30000.0}, 8},    // own idle super far away
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MobileUnitLod::priority_class(r.facts, V, A), r.expected) << r.facts.distance_mu;
    }
    // An idle enemy peon at 8000 mu: class 3 at tier 0, class 6 at tier 1.
    const Facts peon{false, false, false, false, false, 8000.0};
    EXPECT_EQ(MobileUnitLod::priority_class(peon, 14000.0, 9000.0), 3);
    EXPECT_EQ(MobileUnitLod::priority_class(peon, 10080.0, 6480.0), 6);
    // In combat by the snapshot: a target of 0 or more, or a cooldown running.
    EXPECT_TRUE(MobileUnitLod::snapshot_in_combat(Json{{"target_unit_id", 0}}));
    EXPECT_TRUE(MobileUnitLod::snapshot_in_combat(Json{{"attack_cooldown", 0.2}}));
    EXPECT_FALSE(MobileUnitLod::snapshot_in_combat(Json{{"target_unit_id", -1}, {"attack_cooldown", 0}}));
}

TEST(MobileUnitLod, PreparedUnitsAreSortedByClassDistanceThenIdWithEverythingCached) {
    PhoneFixture f;
    Json fighter = enemy(5, 12000);
    fighter["target_unit_id"] = 9;
    const Json units = {enemy(9, 3000),     enemy(4, 3000.00001), unit_record(7, "human", 0, 40000, 0),
                        enemy(2, 30000),    fighter,              enemy(3, 2000)};
    const Json order = f.prepared(units);
    std::vector<std::int64_t> ids;
    for (const Json& u : order) ids.push_back(Dict::get_int(u, "id", -1));
    // Own peon (1); idle near, by distance, 3000 and 3000.00001 the same so
    // by id (3); fighting within the visible radius (5); idle far away (8).
    EXPECT_EQ(ids, (std::vector<std::int64_t>{7, 3, 4, 9, 5, 2}));
    EXPECT_EQ(Dict::get_int(order[0], "_mobile_lod_priority", -1), 1);
    EXPECT_TRUE(Dict::get_bool(order[4], "_mobile_lod_in_combat", false));
    EXPECT_NEAR(Dict::get_real(order[1], "_mobile_lod_distance_mu", 0.0), 2000.0, 1e-9);
    EXPECT_TRUE(f.lod().sort_before(order[1], order[2]));
    EXPECT_FALSE(f.lod().sort_before(order[2], order[1]));
    // A whole sync reads only cached values.
    f.feed({{"units", units}});
    EXPECT_EQ(f.lod().snapshot_unit_count(), 6);
    EXPECT_EQ(f.lod().snapshot_cached_count(), 6);
    EXPECT_EQ(f.lod().uncached_distance_eval_count(), 0);
    EXPECT_EQ(f.lod().uncached_priority_eval_count(), 0);
    EXPECT_EQ(f.lod().uncached_combat_eval_count(), 0);
    // A record without the keys is computed, and counted.
    EXPECT_EQ(f.lod().unit_priority(enemy(1, 100)), 3);
    EXPECT_EQ(f.lod().uncached_priority_eval_count(), 1);
    EXPECT_GE(f.lod().uncached_distance_eval_count(), 1);
    // Outside mobile performance mode the array itself comes back.
    UnitFixture desk;
    desk.sync->lod().begin_sync(units.size());
    EXPECT_EQ(&desk.sync->lod().prepare_snapshot_units(units), &units);
}

TEST(MobileUnitLod, BudgetsGoInOrderAndSelectedUnitsNeverDriveThemBelowZero) {
    PhoneFixture f;
    f.governor.set_tier(2);  // 6 shown, 4 animated
    Json units = Json::array();
    for (std::int64_t id = 1; id <= 10; ++id) units.push_back(unit_record(id, "human", 0, 100.0 * id, 0));
    const Json order = f.prepared(units);
    int shown = 0;
    for (const Json& u : order) {
        const MobileLodDecision d = f.lod().decide(Dict::get_int(u, "id", -1), u, nullptr);
        EXPECT_EQ(d.visible, d.animated);
        shown += d.visible ? 1 : 0;
    }
    // Each shown unit takes from both budgets: the smaller one decides.
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(f.lod().visible_budget_remaining(), 2);
    EXPECT_EQ(f.lod().animation_budget_remaining(), 0);
    // Selected units take from the budgets while they last, are shown and
    // animated once they are spent, and never drive them below 0.
    f.selected = {1, 11};
    const Json extra = f.prepared(Json::array({unit_record(11, "human", 0, 50000, 0)}))[0];
    f.lod().begin_sync(1);
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(f.lod().decide(1, order[0], nullptr).visible);
    EXPECT_EQ(f.lod().visible_budget_remaining(), 0);
    EXPECT_EQ(f.lod().animation_budget_remaining(), 0);
    const MobileLodDecision d = f.lod().decide(11, extra, nullptr);
    EXPECT_TRUE(d.visible && d.animated);
    EXPECT_EQ(f.lod().visible_budget_remaining(), 0);
    EXPECT_EQ(f.lod().animation_budget_remaining(), 0);
}

TEST(MobileUnitLod, WhoIsShownHiddenOrKeptAsSnapshotOnly) {
    PhoneFixture f;
    struct Row {
        Json unit;
        bool visible;
        bool snapshot_only;
    };
    Json own_super = unit_record(3, "human", 0, 20000, 0);
    own_super["is_super"] = true;
    Json far_fighter = enemy(4, 50000);
    far_fighter["attack_cooldown"] = 0.4;
    Json forced = enemy(5, 60000);
    forced["_mobile_smoke_required_animation"] = true;
    const Row rows[] = {
        {enemy(1, 8000), true, false},                    // within the animated radius
        {enemy(2, 12000), false, true},                   // only within the visible radius: not shown
        {own_super, false, false},                        // an idle own super far away keeps its root
        {far_fighter, true, false},                       // fighting anywhere
        {forced, true, false},                            // forced by the QA harness
        {unit_record(6, "human", 0, 70000, 0), true, false},  // own peon at any distance
    };
    for (const Row& r : rows) {
        const Json u = f.prepared(Json::array({r.unit}))[0];
        const std::int64_t id = Dict::get_int(u, "id", -1);
        const MobileLodDecision d = f.lod().decide(id, u, nullptr);
        EXPECT_EQ(d.visible, r.visible) << id;
        EXPECT_EQ(f.lod().should_keep_snapshot_only(id, d, nullptr, u), r.snapshot_only) << id;
    }
    // A hit reaction still running counts as combat for the decision, but the
    // class keeps the snapshot's flag.
    auto* root = f.tree.create<engine::Node3D>("Peon_human");
    f.ctx.visual_time = 10.0;
    root->set_meta("reaction_until", 10.5);
    const Json u = f.prepared(Json::array({enemy(8, 12000)}))[0];
    EXPECT_EQ(Dict::get_int(u, "_mobile_lod_priority", -1), 6);
    const MobileLodDecision d = f.lod().decide(8, u, root);
    EXPECT_TRUE(d.in_combat && d.visible);
    // A root in its death window is never dropped.
    root->set_meta("reaction_until", 0.0);
    root->set_meta("death_until", 11.0);
    const MobileLodDecision hidden = f.lod().decide(8, f.prepared(Json::array({enemy(8, 30000)}))[0], root);
    EXPECT_FALSE(hidden.visible);
    EXPECT_FALSE(f.lod().should_keep_snapshot_only(8, hidden, root, u));
    f.tree.free_node(root);
}

TEST(MobileUnitLod, SnapshotOnlyUnitsKeepNoRootButCurrentBaselines) {
    PhoneFixture f;
    Json far = enemy(7, 30000);
    f.feed({{"units", {enemy(7, 3000)}}});
    ASSERT_NE(f.sync->unit_node(7), nullptr);
    // It walks out of range while it is hit, blocks and procs.
    far["hp"] = 60;
    far["shield_block_seq"] = 3;
    far["crit_proc_seq"] = 2;
    f.feed({{"units", {far}}});
    EXPECT_EQ(f.sync->unit_node(7), nullptr);
    EXPECT_EQ(f.sync->unit_nodes().count(7), 0u);
    EXPECT_FALSE(f.lod().is_queued(7));
    EXPECT_EQ(f.lod().hidden_unit_root_saved_count(), 1);
    EXPECT_EQ(f.lod().hidden_unit_root_drop_count(), 1);
    EXPECT_EQ(f.lod().skipped_unit_work_last_frame(), 1);
    EXPECT_TRUE(glm::all(glm::equal(f.sync->unit_last_positions().at(7), glm::vec3(60.0f, 0.0f, 0.0f))));
    // The next sync without a root only counts it as saved.
    f.feed({{"units", {far}}});
    EXPECT_EQ(f.lod().hidden_unit_root_drop_count(), 0);
    EXPECT_EQ(f.lod().hidden_unit_root_saved_count(), 1);
    // Back in view: a new root starts where it was last seen, queued for its body.
    f.feed({{"units", {enemy(7, 2000)}}});
    engine::Node3D* back = f.sync->unit_node(7);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(f.lod().is_queued(7));
    EXPECT_FALSE(back->visible());
}

TEST(MobileUnitLod, OneBodyIsRealisedAFrameMostImportantFirst) {
    PhoneFixture f;
    // Five idle enemies at the same distance: equal class, so by id.
    Json units = Json::array();
    for (std::int64_t id : {14, 11, 13, 10, 12}) units.push_back(enemy(id, 4000));
    f.feed({{"units", units}});
    ASSERT_EQ(f.lod().pending_count(), 5u);
    EXPECT_EQ(f.lod().realization_queued_count(), 5);
    for (const auto& [id, handle] : f.sync->unit_nodes()) {
        engine::Node3D* root = f.tree.get(handle);
        EXPECT_FALSE(root->visible()) << id;
        EXPECT_EQ(root->get_child_by_name("Body"), nullptr) << id;
        EXPECT_TRUE(root->meta_bool("mobile_full_body_realization_pending")) << id;
    }
    // A re-sync refreshes the queued entries without counting them again.
    f.feed({{"units", units}});
    EXPECT_EQ(f.lod().realization_queued_count(), 5);

    f.lod().realize_next_body();
    EXPECT_EQ(f.lod().pending_count(), 4u);
    EXPECT_EQ(f.lod().realization_count(), 1);
    EXPECT_EQ(f.lod().realization_deferred_count(), 4);
    EXPECT_EQ(f.lod().realization_last_id(), 10);
    engine::Node3D* first = f.sync->unit_node(10);
    EXPECT_TRUE(first->visible());
    EXPECT_NE(first->get_child_by_name("Body"), nullptr);
    EXPECT_TRUE(first->meta_bool("mobile_full_body_realization_ready"));
    EXPECT_TRUE(first->meta_bool("mobile_lod_body_ready"));
    EXPECT_TRUE(first->meta_bool("animation_lod_enabled"));
    EXPECT_EQ(f.sync->unit_node(11)->get_child_by_name("Body"), nullptr);
    EXPECT_EQ(f.scene->meta_int("mobile_full_body_realization_pending_count"), 4);
    EXPECT_EQ(f.scene->meta_int("mobile_full_body_realization_last_id"), 10);

    std::vector<std::int64_t> realised;
    for (int frame = 0; frame < 6; ++frame) {
        f.lod().realize_next_body();
        realised.push_back(f.lod().realization_last_id());
    }
    EXPECT_EQ(realised, (std::vector<std::int64_t>{11, 12, 13, 14, 14, 14}));
    EXPECT_EQ(f.lod().realization_count(), 5);
    EXPECT_EQ(f.lod().realization_deferred_count(), 4 + 3 + 2 + 1);
    EXPECT_EQ(f.scene->meta_int("mobile_full_body_realization_count"), 5);
}

TEST(MobileUnitLod, StaleEntriesAreSkippedAndFailedBodiesStayHidden) {
    PhoneFixture f;
    f.ctx.race_for_player = [](std::int64_t owner) { return std::string(owner == 2 ? "gnome" : "human"); };
    Json gnome = unit_record(20, "gnome", 2, 1000, 0);
    f.feed({{"units", {gnome, enemy(21, 1000)}}});
    ASSERT_EQ(f.lod().pending_count(), 2u);
    // The human's root is replaced (a look change) and the old entry's root
    // freed: the step passes over nothing stale and realises the new root.
    engine::Node3D* old_root = f.sync->unit_node(21);
    Json upgraded = enemy(21, 1000);
    upgraded["visual_loadout"] = Json{{"flat_tiers", {{"armor", 3}}}};
    f.feed({{"units", {gnome, upgraded}}});
    EXPECT_NE(f.sync->unit_node(21), old_root);
    EXPECT_EQ(f.lod().pending_count(), 2u);

    // An entry whose root is no longer the unit's root is dropped without
    // using up the frame's realisation.
    auto* stray = f.tree.create<engine::Node3D>("Peon_human");
    f.units->add_child(stray);
    f.lod().queue_body_realization(5, stray, f.prepared(Json::array({enemy(5, 0)}))[0], MobileLodDecision{});
    EXPECT_EQ(f.lod().realization_queued_count(), 4);

    testing_units::LogCapture log;
    f.lod().realize_next_body();  // the stray goes, then 20: same class and distance as 21, lower id
    EXPECT_FALSE(f.lod().is_queued(5));
    EXPECT_EQ(stray->get_child_by_name("Body"), nullptr);
    engine::Node3D* failed = f.sync->unit_node(20);
    EXPECT_EQ(f.lod().realization_last_id(), 20);
    EXPECT_TRUE(failed->meta_bool("mobile_full_body_realization_failed"));
    EXPECT_FALSE(failed->visible());
    EXPECT_EQ(f.lod().realization_count(), 0);
    f.lod().realize_next_body();
    EXPECT_EQ(f.lod().realization_count(), 1);
    EXPECT_TRUE(f.sync->unit_node(21)->visible());
    // A failed root is not queued again by later syncs.
    f.feed({{"units", {gnome, upgraded}}});
    EXPECT_FALSE(f.lod().is_queued(20));
    EXPECT_FALSE(f.sync->unit_node(20)->visible());

    // A removed unit leaves the queue with it.
    f.feed({{"units", {gnome, upgraded, enemy(22, 1000)}}});
    EXPECT_TRUE(f.lod().is_queued(22));
    f.sync->unit_remove(22);
    EXPECT_FALSE(f.lod().is_queued(22));
}

// A hidden super keeps its root but is given no body, so the scene holds a
// full body only for what it shows; shown, it waits for its body like any
// unit, and hidden again it keeps the body it has.
TEST(MobileUnitLod, AHiddenSuperKeepsABodilessRootUntilItIsShown) {
    PhoneFixture f;
    Json super_unit = enemy(40, 20000);  // beyond the visible radius, idle
    super_unit["is_super"] = true;
    f.feed({{"units", {super_unit}}});
    engine::Node3D* root = f.sync->unit_node(40);
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(f.lod().is_queued(40));
    EXPECT_EQ(f.ctx.counters.full_body_absent_fast_path, 1);
    for (int frame = 0; frame < 3; ++frame) f.lod().realize_next_body();
    f.feed({{"units", {super_unit}}});
    EXPECT_EQ(root->get_child_by_name("Body"), nullptr);
    EXPECT_FALSE(root->visible());
    EXPECT_FALSE(root->meta_bool("animation_lod_enabled", true));
    EXPECT_EQ(f.lod().realization_count(), 0);
    EXPECT_EQ(f.ctx.counters.full_body_absent_fast_path, 1) << "counted once a sync";

    // Shown, then hidden again before its turn: it leaves the queue.
    Json near = super_unit;
    near["x"] = 1000;
    f.feed({{"units", {near}}});
    EXPECT_TRUE(f.lod().is_queued(40));
    f.feed({{"units", {super_unit}}});
    EXPECT_FALSE(f.lod().is_queued(40));
    f.lod().realize_next_body();
    EXPECT_EQ(root->get_child_by_name("Body"), nullptr);

    // Shown and realised, then hidden: the body stays, hidden with the root.
    f.feed({{"units", {near}}});
    f.lod().realize_next_body();
    ASSERT_NE(root->get_child_by_name("Body"), nullptr);
    EXPECT_TRUE(root->visible());
    f.feed({{"units", {super_unit}}});
    EXPECT_FALSE(root->visible());
    EXPECT_NE(root->get_child_by_name("Body"), nullptr);
    EXPECT_EQ(f.ctx.counters.full_body_absent_fast_path, 0);
}

TEST(MobileUnitLod, AnimationSwitchRestartsTheClipOnlyOnAChange) {
    PhoneFixture f;
    f.feed({{"units", {enemy(30, 1000)}}});
    f.lod().realize_next_body();
    engine::Node3D* root = f.sync->unit_node(30);
    ASSERT_TRUE(root->meta_bool("animation_lod_enabled"));
    root->set_meta("force_motion_clip_restart", false);
    f.lod().set_unit_animation_enabled(root, true);
    EXPECT_FALSE(root->meta_bool("force_motion_clip_restart"));
    f.lod().set_unit_animation_enabled(root, false);
    EXPECT_FALSE(root->meta_bool("animation_lod_enabled", true));
    f.lod().set_unit_animation_enabled(root, true);
    EXPECT_TRUE(root->meta_bool("force_motion_clip_restart"));
    // Hidden and idle: its work is skipped and it stands at its target.
    f.feed({{"units", {enemy(30, 1000)}}});
    f.governor.set_tier(2);
    f.selected.clear();
    Json far = enemy(30, 6000);  // beyond 4500 at tier 2
    far["is_super"] = true;      // a super keeps its root while hidden
    f.feed({{"units", {far}}});
    engine::Node3D* super_root = f.sync->unit_node(30);
    ASSERT_NE(super_root, nullptr);
    EXPECT_FALSE(super_root->visible());
    EXPECT_TRUE(super_root->meta_bool("mobile_lod_skipped_work"));
    EXPECT_TRUE(glm::all(glm::equal(super_root->position(), glm::vec3(12.0f, 0.0f, 0.0f))));
}

}  // namespace
}  // namespace qv
