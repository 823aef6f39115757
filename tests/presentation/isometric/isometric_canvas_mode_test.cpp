/*
 * Checks the calls the canvas mode makes on its renderer, using a recording renderer that keeps
 * names and arguments. A sync sends the cached configurations, the detail tier, the report and
 * then the snapshot; an update advances the visuals and syncs first if the pressure tier has moved
 * since the last sync. The last synced tier links the two: it starts at -1 and changes only when a
 * sync runs. Without a renderer none of this happens, whatever the enabled flag says.
 */
#include "presentation/isometric/isometric_canvas_mode.hpp"

#include <gtest/gtest.h>

#include "tests/presentation/isometric/recording_canvas_renderer.hpp"

namespace qv {
namespace {

// The tick entry is there to be lost: it appears in a snapshot passed on whole but not in a
// budgeted one, which lets a test tell the two apart.
Json small_snapshot() {
    return {{"units", Json::array({{{"id", 1}, {"owner_id", 0}, {"race_id", "human"}, {"x", 10}, {"y", 20}, {"hp", 50}, {"max_hp", 50}}})},
            {"bases", Json::array()},
            {"players", Json::array({{{"id", 0}, {"race_id", "human"}}})},
            {"tick", 12},
            {"_mobile_visual_content_hash", 4242}};
}

// The mode holds a pointer to this object's renderer and the view one to its selected list, so a
// Fixture has to be built in place and not copied. The modes go to both the mode and the view,
// which must agree. The enabled flag is left alone, since sync and update work without it.
struct Fixture {
    IsometricCanvasMode mode;
    test::RecordingCanvasRenderer renderer;
    IsometricCanvasMode::SceneState state;
    std::vector<std::uint32_t> selected;

    explicit Fixture(const IsometricModes& modes) {
        mode.configure(modes);
        mode.set_renderer(&renderer);
        state.view.modes = modes;
        state.view.human_player_id = 0;
        state.view.camera_focus_mu = {100.0f, 200.0f};
        state.view.selected_unit_ids = &selected;
        state.camera_zoom = 0.8;
        state.visual_time = 3.5;
    }
};

TEST(IsometricCanvasMode, OutsidePerformanceModeASyncClearsTheReportAndSendsTheWholeSnapshot) {
    Fixture f({false, false, false});
    const Json snapshot = small_snapshot();
    f.mode.sync(snapshot, f.state);
    EXPECT_EQ(f.renderer.args_of("clear_budget_snapshot_report").size(), 1u);
    EXPECT_TRUE(f.renderer.args_of("configure_budget_snapshot_report").empty());
    const std::vector<Json> updates = f.renderer.args_of("update_snapshot");
    ASSERT_EQ(updates.size(), 1u);
    // The same address shows that the scene's own snapshot was handed over without a copy.
    EXPECT_EQ(f.renderer.drawn_address, &snapshot);
    // The arguments are snapshot, human player id, camera focus, zoom, selected ids and visual
    // time.
    EXPECT_EQ(updates[0], Json::array({snapshot, 0, {100.0, 200.0}, 0.8, Json::array(), 3.5}));
    EXPECT_EQ(f.mode.last_synced_pressure_tier(), 0);
}

TEST(IsometricCanvasMode, SyncConfiguresInOrderThenReportsThenDraws) {
    Fixture f({true, true, false});
    f.state.view.pressure_tier = 1;
    f.mode.sync(small_snapshot(), f.state);
    // The order is part of the contract: floors and budgets come before the detail tier, and the
    // report precedes the snapshot it describes.
    const std::vector<std::string> expected = {
        "configure_draw_detail_floor",     "configure_ground_detail_floor", "configure_structure_draw_budget",
        "configure_unit_draw_budget",      "configure_draw_detail_tier",    "configure_budget_snapshot_report",
        "update_snapshot"};
    EXPECT_EQ(f.renderer.names(), expected);
    EXPECT_EQ(f.renderer.args_of("configure_draw_detail_tier")[0], Json::array({1}));
    // The budgeted snapshot, not the scene's: seven keys, the unit kept.
    const Json& drawn = f.renderer.drawn;
    EXPECT_EQ(drawn.size(), 7u);
    EXPECT_FALSE(drawn.contains("tick"));
    EXPECT_EQ(drawn["units"].size(), 1u);
    EXPECT_EQ(f.renderer.args_of("configure_budget_snapshot_report")[0][0].size(), 26u);
    EXPECT_EQ(f.mode.last_synced_pressure_tier(), 1);
    // Every later sync still sends the detail tier; the configurations are cached.
    f.renderer.clear();
    f.mode.sync(small_snapshot(), f.state);
    // Seven calls shrink to three. The four that disappear come from three cached configurations,
    // because the detail floor sends a draw call and a ground call together.
    const std::vector<std::string> again = {"configure_draw_detail_tier", "configure_budget_snapshot_report",
                                            "update_snapshot"};
    EXPECT_EQ(f.renderer.names(), again);
}

TEST(IsometricCanvasMode, UpdateAdvancesAndResyncsOnlyAfterATierChangeWithASnapshot) {
    Fixture f({true, false, false});
    const Json snapshot = small_snapshot();
    f.mode.sync(snapshot, f.state);
    f.renderer.clear();

    f.mode.update(0.05, f.state, snapshot);
    EXPECT_EQ(f.renderer.names(), std::vector<std::string>{"advance_visual"});
    // The last argument is the detail tier, which in this mode equals the pressure tier; the
    // others are the time step, focus, zoom, selected ids and visual time.
    EXPECT_EQ(f.renderer.args_of("advance_visual")[0], Json::array({0.05, {100.0, 200.0}, 0.8, Json::array(), 3.5, 0}));

    // A tier change with an empty latest snapshot only advances.
    f.renderer.clear();
    f.state.view.pressure_tier = 2;
    f.mode.update(0.0, f.state, Json::object());
    EXPECT_EQ(f.renderer.names(), std::vector<std::string>{"advance_visual"});
    // The synced tier stays at 0, so the change remains pending and the next update that has a
    // snapshot picks it up.
    EXPECT_EQ(f.mode.last_synced_pressure_tier(), 0);

    // With a snapshot the update syncs it once, then advances at the new tier.
    f.renderer.clear();
    f.mode.update(0.0, f.state, snapshot);
    // No floor or budget call appears, as the first sync already sent them and a tier change does
    // not alter them.
    const std::vector<std::string> expected = {"configure_draw_detail_tier", "configure_budget_snapshot_report",
                                               "update_snapshot", "advance_visual"};
    EXPECT_EQ(f.renderer.names(), expected);
    EXPECT_EQ(f.renderer.args_of("advance_visual")[0][5], 2);
    EXPECT_EQ(f.mode.last_synced_pressure_tier(), 2);
}

// The unit budget belongs to sync alone. No sync has run, so each tier here differs from the
// initial -1, yet the empty snapshot keeps update from syncing. The floor and structure settings
// do go out from update, once over the four calls.
TEST(IsometricCanvasMode, UpdateNeverSendsTheUnitBudget) {
    Fixture f({true, true, false});
    for (int tier : {0, 1, 2, 0}) {
        f.state.view.pressure_tier = tier;
        f.mode.update(0.016, f.state, Json::object());
    }
    EXPECT_TRUE(f.renderer.args_of("configure_unit_draw_budget").empty());
    EXPECT_EQ(f.renderer.args_of("configure_draw_detail_floor").size(), 1u);
    EXPECT_EQ(f.renderer.args_of("configure_structure_draw_budget").size(), 1u);
    EXPECT_EQ(f.renderer.args_of("advance_visual").size(), 4u);
}

// Merging writes into latest and returns a reference to it. In the second merge tick goes from 4
// to 5, bases is added and units, absent from the partial snapshot, is kept.
TEST(IsometricCanvasMode, MergeOverwritesKeyByKeyAndStartsFromACopyWhenEmpty) {
    const IsometricCanvasMode mode;
    Json latest = Json::object();
    const Json partial = {{"units", Json::array({1, 2})}, {"tick", 4}};
    EXPECT_EQ(mode.merge(latest, partial), partial);
    EXPECT_EQ(latest, partial);
    const Json later = {{"tick", 5}, {"bases", Json::array()}};
    const Json& merged = mode.merge(latest, later);
    EXPECT_EQ(&merged, &latest);
    EXPECT_EQ(merged, Json({{"units", Json::array({1, 2})}, {"tick", 5}, {"bases", Json::array()}}));
    // A latest snapshot that is not a dictionary is replaced by the partial one.
    Json broken = Json::array({1});
    EXPECT_EQ(mode.merge(broken, partial), partial);
}

// Turning the flag on does not make up for a missing renderer. The invalidation callback must not
// run, the synced tier stays at its initial -1, and neither the selection nor the budget caches
// are touched.
TEST(IsometricCanvasMode, WithoutARendererNothingRunsAndNothingIsBudgeted) {
    IsometricCanvasMode mode;
    mode.configure({true, true, false});
    mode.set_enabled(true);
    IsometricCanvasMode::SceneState state;
    int invalidations = 0;
    mode.sync(small_snapshot(), state);
    mode.update(0.1, state, small_snapshot());
    mode.clear_transient_visual_state([&] { ++invalidations; });
    mode.show_command_marker({1.0f, 2.0f}, "move");
    EXPECT_EQ(invalidations, 0);
    EXPECT_EQ(mode.last_synced_pressure_tier(), -1);
    EXPECT_EQ(mode.selection().scratch_reuse_count(), 0);
    EXPECT_EQ(mode.budgets().config_cache_apply_count() + mode.budgets().config_cache_hit_count(), 0);
    EXPECT_EQ(mode.layer(), nullptr);
}

TEST(IsometricCanvasMode, TransientClearAndMarkersReachThePresentRenderer) {
    Fixture f({true, false, false});
    int invalidations = 0;
    f.mode.clear_transient_visual_state([&] { ++invalidations; });
    EXPECT_EQ(invalidations, 1);
    // The marker needs the flag as well as the renderer.
    f.mode.show_command_marker({5.0f, 6.0f}, "build");
    f.mode.set_enabled(true);
    f.mode.show_command_marker({7.0f, 8.0f}, "attack");
    const std::vector<std::string> expected = {"clear_transient_visual_state_for_isolated_snapshot",
                                               "show_command_marker"};
    EXPECT_EQ(f.renderer.names(), expected);
    EXPECT_EQ(f.renderer.args_of("show_command_marker")[0], Json::array({{7.0, 8.0}, "attack"}));
}

}  // namespace
}  // namespace qv
