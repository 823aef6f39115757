/*
 * Runs the unit-LOD stress scene inside a full match scene and checks what it leaves behind: the
 * replaced snapshot, a paused host, scene metadata, HUD labels and the smoke report. The switches
 * are read when the scene starts, so they are set on the harness before q.start(). After that the
 * tests read the scene's latest snapshot, which holds the stress records, next to the paused
 * host's own. The last test pushes the pressure governor up and back down to see the stress
 * content built a second time.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/dict.hpp"
#include "presentation/units/unit_sync.hpp"
#include "presentation/world/battlefield.hpp"
#include "ui/hud/hud.hpp"
#include "tests/presentation/qa/qa_scene_harness.hpp"

namespace qv {
namespace {

using testing_qa::QaScene;

// Both switches are needed: the argument asks for the stress scene, and the forced setting
// provides the performance mode without which the argument does nothing.
void stress_switches(QaScene& q) {
    q.settings.set_bool("drosk_my_peon/mobile_performance_force", true);
    q.platform.set_args({"--kvx-mobile-smoke-unit-lod-stress"});
}

TEST(UnitLodStressScene, AppliedOnALocalHostInPerformanceMode) {
    QaScene q;
    stress_switches(q);
    OfflineMatch3D* scene = q.start();
    ASSERT_NE(scene->local_host(), nullptr);
    EXPECT_TRUE(scene->local_host()->paused);
    const Json& snapshot = scene->latest_snapshot();
    const Json& units = Dict::get_array(snapshot, "units");
    ASSERT_EQ(units.size(), 96u);
    std::set<std::int64_t> ids;
    for (const Json& u : units) ids.insert(u["id"].get<std::int64_t>());
    // A std::set is ordered, so its first and last elements are the lowest and highest unit ids.
    EXPECT_EQ(*ids.begin(), 5000);
    EXPECT_EQ(*ids.rbegin(), 5095);
    const Json& barricades = Dict::get_array(snapshot, "barricades");
    ASSERT_EQ(barricades.size(), 11u);
    // Eleven of the sixteen stress barricades remain. The last one still has the id 6015 because
    // removing the five before it does not renumber the rest.
    EXPECT_EQ(barricades.back()["id"], 6015);
    const Json& bases = Dict::get_array(snapshot, "bases");
    EXPECT_EQ(bases.size(), 5u);
    for (const Json& b : bases) {
        EXPECT_EQ(b["hp"], 0);
        EXPECT_TRUE(b["destroyed"].get<bool>());
    }
    // These are the five combat reaction units, which start at 100 hp and have already taken their
    // hit by the time the scene is up.
    for (int i = 10; i < 15; ++i) EXPECT_EQ(units[static_cast<std::size_t>(i)]["hp"], 62);
    EXPECT_TRUE(scene->selected_unit_ids().empty());
    // The stress snapshot replaces the records but keeps the host's tick, which stands still while
    // the host is paused.
    EXPECT_EQ(snapshot["tick"], Dict::get_int(scene->local_host()->get_latest_snapshot(), "tick", -1));
    // The sixteen structure visuals: eleven standing, five playing their destroy.
    EXPECT_EQ(scene->battlefield()->defenses().structure_count(), 16u);
    EXPECT_TRUE(scene->meta_bool("mobile_smoke_structure_feedback_primed", false));
    EXPECT_EQ(scene->meta_int("mobile_smoke_unit_lod_stress_unit_count", 0), 96);
    EXPECT_EQ(scene->meta_int("mobile_smoke_base_upgrade_stress_count", 0), 5);
    EXPECT_EQ(scene->meta_int("mobile_smoke_structure_authority_stress_count", 0), 16);

    const Json report = scene->mobile_cached_smoke_report();
    EXPECT_EQ(report["mobile_unit_lod_stress_unit_count"], 96);
    EXPECT_EQ(report["spawned_tower_shot_pulses"], 5);
    EXPECT_EQ(report["tower_shot_faction_count"], 5);
    EXPECT_EQ(report["spawned_structure_hit_pulses"], 5);
    EXPECT_EQ(report["spawned_structure_destroy_pulses"], 5);
    EXPECT_EQ(report["spawned_base_destroy_pulses"], 5);
    EXPECT_EQ(report["structure_authority_violation_count"], 0);
    EXPECT_EQ(report["visible_unit_selection_ring_visual_count"], 0);
    // No ring is shown: the selection is empty.
    EXPECT_EQ(report["selected_unit_count"], 0);
}

// The ARMY button and the context panel count the same army: the stress
// scene's own units, not the paused match's.
TEST(UnitLodStressScene, TheArmyButtonAndThePanelCountTheStressArmy) {
    QaScene q;
    stress_switches(q);
    q.hub.config = std::nullopt;  // nothing prepared: the scene picks the match
    OfflineMatch3D* scene = q.start();
    ASSERT_NE(scene->hud(), nullptr);
    const Json& snapshot = scene->latest_snapshot();
    std::int64_t own = 0;
    for (const Json& u : Dict::get_array(snapshot, "units")) {
        // Heroes and supers are left out, and a record without an owner or hp falls to a default
        // that fails the test, so it is not counted either.
        if (Dict::get_int(u, "owner_id", -1) == 0 && Dict::get_int(u, "hp", 0) > 0 && !Dict::get_bool(u, "is_hero", false) &&
            !Dict::get_bool(u, "is_super", false)) {
            ++own;
        }
    }
    // A zero here would let the comparisons below pass on an empty army and prove nothing.
    ASSERT_GT(own, 0);
    const Json& me = Dict::get_array(snapshot, "players")[0];
    EXPECT_EQ(Dict::get_int(me, "food_used", -1), own);
    EXPECT_EQ(Dict::get_int(me, "live_army_units", -1), own);
    MatchHud& hud = *scene->hud();
    // Reaches the count through the button's layout: two single steps down to the column, then its
    // last child. Reordering those children breaks this lookup, which the null check after the
    // cast reports if another kind of control sits there.
    const Control* column = hud._select_all_button->child(0)->child(0);
    const auto* sub = dynamic_cast<const Label*>(column->child(column->child_count() - 1));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->text, std::to_string(own));
    EXPECT_EQ(hud._context_title_label->text, "ARMY \u2022 " + std::to_string(own));
    // A fresh stress match seats one player per launch army.
    EXPECT_EQ(scene->local_host()->get_match_metadata()["player_count"], 5);
}

TEST(UnitLodStressScene, WithoutPerformanceModeNothingChanges) {
    QaScene q;
    q.platform.set_args({"--kvx-mobile-smoke-unit-lod-stress"});
    OfflineMatch3D* scene = q.start();
    EXPECT_FALSE(scene->local_host()->paused);
    // The keys must be absent altogether, not merely false, so the stress setup cannot have
    // started and then given up.
    EXPECT_FALSE(scene->has_meta("mobile_smoke_unit_lod_stress_enabled"));
    EXPECT_FALSE(scene->has_meta("mobile_smoke_structure_feedback_primed"));
    EXPECT_LT(Dict::get_array(scene->latest_snapshot(), "units").size(), 96u);
}

TEST(UnitLodStressScene, AStressRunPrintsItsSmokeLineOnce) {
    QaScene q;
    stress_switches(q);
    ::testing::internal::CaptureStdout();
    // The capture is opened before the start, so a smoke line printed while the scene is still
    // being set up is counted as well.
    OfflineMatch3D* scene = q.start();
    q.frames(30);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const auto ready = testing_qa::lines_with(out, "KVX_SMOKE_READY");
    const auto fail = testing_qa::lines_with(out, "KVX_SMOKE_FAIL");
    // Ready or fail are both accepted as the verdict; what matters is that exactly one line is
    // printed over the thirty frames. The stress fields are then read from whichever it was.
    ASSERT_EQ(ready.size() + fail.size(), 1u) << out.substr(0, 400);
    const Json report = testing_qa::report_of(ready.empty() ? fail.front() : ready.front());
    EXPECT_EQ(report["mobile_unit_lod_stress_unit_count"], 96);
    EXPECT_TRUE(report["mobile_structure_authority_stress_ok"].get<bool>());
    EXPECT_TRUE(report["mobile_structure_feedback_ok"].get<bool>());
    EXPECT_TRUE(scene->mobile_smoke_reported());
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(UnitLodStressScene, TheGovernorBackAtTierZeroRebuildsItFromTheStressSnapshot) {
    testing_qa::QaScene q;
    // Here the performance mode comes from the android feature tag instead of the forced setting
    // that stress_switches uses.
    q.platform.add_feature_tag("android");
    q.platform.set_args({"--kvx-mobile-smoke-unit-lod-stress"});
    ::testing::internal::CaptureStdout();
    OfflineMatch3D* scene = q.start();
    // Twelve frames of 0.1 seconds, enough for the smoke report to be out before the tier is
    // moved.
    q.frames(12, 1.0 / 60.0 * 6.0);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(scene->mobile_smoke_reported());
    ASSERT_FALSE(scene->mobile_report_checks_enabled());
    const engine::Node3D* before = scene->units()->unit_node(5000);
    ASSERT_NE(before, nullptr);
    // The handle is kept because the node itself goes away in the rebuild: the raw pointer would
    // then dangle, while looking up the handle in the tree gives null.
    const engine::NodeHandle before_handle = before->handle();
    // Slow frames raise the tier; smooth ones bring it back to 0.
    q.frames(90, 0.05);
    ASSERT_GE(scene->pressure_governor().tier(), 1);
    // Read as a plain number now, since the rebuild replaces the snapshot it comes from.
    const double x_before = Dict::get_array(scene->latest_snapshot(), "units")[0]["x"].get<double>();
    // The rebuild stands around the focus of its own moment.
    scene->camera_rig().focus_mu(scene->camera_rig().focus() + glm::dvec2(2000.0, 0.0));
    // Stops at the first frame that reaches tier 0; the limit of 600 frames, ten seconds at 60 a
    // second, keeps a governor that never recovers from hanging the test.
    for (int i = 0; i < 600 && scene->pressure_governor().tier() != 0; ++i) q.frames(1, 1.0 / 60.0);
    ASSERT_EQ(scene->pressure_governor().tier(), 0);
    // A fresh stress scene: new unit visuals over the same records, bases destroyed again.
    EXPECT_EQ(q.tree.get(before_handle), nullptr);
    ASSERT_EQ(Dict::get_array(scene->latest_snapshot(), "units").size(), 96u);
    // The focus moved 2000 to the east, so the first unit must have moved with it. A rebuild
    // around the old focus would leave it at x_before.
    EXPECT_NEAR(Dict::get_array(scene->latest_snapshot(), "units")[0]["x"].get<double>(), x_before + 2000.0, 1.0);
    for (const Json& base : Dict::get_array(scene->latest_snapshot(), "bases")) EXPECT_EQ(base["hp"], 0);
    EXPECT_EQ(Dict::get_array(scene->latest_snapshot(), "barricades").size(), 11u);
    EXPECT_TRUE(scene->local_host()->paused);
}

}  // namespace
}  // namespace qv
