/*
 * Pins the numbers the draw budgets give for each mode and pressure tier, and when they reach the
 * renderer. The queries are plain functions of mode and tier, while the configure calls remember
 * what they sent and skip the renderer when nothing has changed. The apply and hit counters make
 * that caching visible, including when the canvas mode drives it through sync and update.
 */
#include "presentation/isometric/isometric_draw_budgets.hpp"

#include <gtest/gtest.h>

#include "presentation/isometric/isometric_canvas_mode.hpp"
#include "tests/presentation/isometric/recording_canvas_renderer.hpp"

namespace qv {
namespace {

// The second flag turns on the Android budget with its detail floors, and the third is stress
// mode, which puts the general unit budgets back.
constexpr IsometricModes ANDROID{true, true, false};
constexpr IsometricModes ANDROID_STRESS{true, true, true};
constexpr IsometricModes PERFORMANCE{true, false, false};
constexpr IsometricModes DESKTOP{false, false, false};

// The arguments each configuration call of a first sync carried.
struct SentConfig {
    // Floors are sent as an on flag and a tier; the structure and unit budgets as an on flag and
    // the limits for tiers 0, 1 and 2.
    Json draw_floor;
    Json ground_floor;
    Json structures;
    Json units;
};

// Starts from new budgets with empty caches, so every configuration goes out. One detail floor
// call yields both floor entries. The at(0) lookups throw if a call was not sent, so a missing one
// cannot pass as an empty value.
SentConfig first_config(const IsometricModes& modes) {
    IsometricDrawBudgets budgets(modes);
    test::RecordingCanvasRenderer renderer;
    budgets.configure_draw_detail_floor(&renderer);
    budgets.configure_structure_draw_budget(&renderer);
    budgets.configure_unit_draw_budget_clamp(&renderer);
    return {renderer.args_of("configure_draw_detail_floor").at(0), renderer.args_of("configure_ground_detail_floor").at(0),
            renderer.args_of("configure_structure_draw_budget").at(0),
            renderer.args_of("configure_unit_draw_budget").at(0)};
}

TEST(IsometricDrawBudgets, AndroidBudgetAtTierZeroLiftsTheDetailTierAndSendsItsFloors) {
    const IsometricDrawBudgets budgets(ANDROID);
    EXPECT_EQ(budgets.unit_draw_budget(0), 16);
    EXPECT_EQ(budgets.unit_draw_budget(1), 10);
    EXPECT_EQ(budgets.unit_draw_budget(2), 6);
    EXPECT_TRUE(budgets.uses_draw_detail_floor());
    // The detail tier is the larger of floor and pressure: pressure 0 is lifted to the floor of 1,
    // while pressure 2 is already above it.
    EXPECT_EQ(budgets.draw_detail_tier(0), 1);
    EXPECT_EQ(budgets.draw_detail_tier(2), 2);
    const SentConfig sent = first_config(ANDROID);
    EXPECT_EQ(sent.draw_floor, Json::parse("[true, 1]"));
    EXPECT_EQ(sent.ground_floor, Json::parse("[true, 2]"));
    EXPECT_EQ(sent.units, Json::parse("[true, 16, 10, 6]"));
    EXPECT_EQ(sent.structures, Json::parse("[true, 12, 8, 4]"));
}

// Stress mode changes one half of the Android settings: the unit limits return to 24, 12 and 6,
// while the floor of 1 still lifts detail tier 0.
TEST(IsometricDrawBudgets, StressModeMeasuresAgainstTheGeneralBudgetsAndKeepsTheFloor) {
    const IsometricDrawBudgets budgets(ANDROID_STRESS);
    EXPECT_EQ(budgets.unit_draw_budget(0), 24);
    EXPECT_EQ(budgets.unit_draw_budget(1), 12);
    EXPECT_EQ(budgets.unit_draw_budget(2), 6);
    EXPECT_TRUE(budgets.uses_draw_detail_floor());
    EXPECT_EQ(budgets.draw_detail_tier(0), 1);
    const SentConfig sent = first_config(ANDROID_STRESS);
    EXPECT_EQ(sent.units, Json::parse("[true, 24, 12, 6]"));
    EXPECT_EQ(sent.draw_floor, Json::parse("[true, 1]"));
}

TEST(IsometricDrawBudgets, PerformanceModeWithoutTheAndroidBudgetDrawsAtThePressureTier) {
    const IsometricDrawBudgets budgets(PERFORMANCE);
    for (int tier = 0; tier <= 2; ++tier) EXPECT_EQ(budgets.draw_detail_tier(tier), tier);
    EXPECT_FALSE(budgets.uses_draw_detail_floor());
    const SentConfig sent = first_config(PERFORMANCE);
    // A setting that is off is still sent, with its flag false, so the renderer is told about it
    // explicitly. The structure limits keep their numbers even then.
    EXPECT_EQ(sent.draw_floor, Json::parse("[false, 0]"));
    EXPECT_EQ(sent.ground_floor, Json::parse("[false, 0]"));
    EXPECT_EQ(sent.structures, Json::parse("[false, 12, 8, 4]"));
    EXPECT_EQ(sent.units, Json::parse("[true, 24, 12, 6]"));
    // Outside performance mode there is no limit, even at the highest pressure.
    EXPECT_EQ(IsometricDrawBudgets(DESKTOP).unit_draw_budget(2), IsometricDrawBudgets::NO_UNIT_LIMIT);
}

// Detail and budget treat a bad tier differently. Tier 7 clamps to detail 2, but its unit limit is
// the 24 of tier 0, not the 6 of tier 2. For Android, tier -1 clamps to 0 and the floor then lifts
// it to 1.
TEST(IsometricDrawBudgets, PressureTiersOutsideTheRangeClampTheDetailAndTakeTheNormalBudget) {
    struct Row {
        IsometricModes modes;
        int tier;
        int detail;
        std::int64_t units;
    };
    const Row rows[] = {
        {PERFORMANCE, -3, 0, 24}, {PERFORMANCE, 7, 2, 24}, {ANDROID, -1, 1, 16}, {ANDROID, 9, 2, 16},
    };
    for (const Row& row : rows) {
        const IsometricDrawBudgets budgets(row.modes);
        EXPECT_EQ(budgets.draw_detail_tier(row.tier), row.detail) << row.tier;
        EXPECT_EQ(budgets.unit_draw_budget(row.tier), row.units) << row.tier;
        EXPECT_EQ(budgets.hidden_unit_presence_budget(row.tier), 0);
    }
}

// A call without a renderer must not mark the configuration as sent. If it did, a renderer
// attached later would meet a full cache and not receive its settings.
TEST(IsometricDrawBudgets, WithoutARendererTheConfigurationsLeaveTheirCachesAlone) {
    IsometricDrawBudgets budgets(ANDROID);
    budgets.configure_draw_detail_floor(nullptr);
    budgets.configure_structure_draw_budget(nullptr);
    budgets.configure_unit_draw_budget_clamp(nullptr);
    EXPECT_EQ(budgets.config_cache_hit_count(), 0);
    EXPECT_EQ(budgets.config_cache_apply_count(), 0);
    // The first call with a renderer still sends.
    test::RecordingCanvasRenderer renderer;
    budgets.configure_unit_draw_budget_clamp(&renderer);
    EXPECT_EQ(renderer.args_of("configure_unit_draw_budget").size(), 1u);
}

TEST(IsometricDrawBudgets, UnchangedSyncsAndUpdatesCountCacheHitsOnly) {
    IsometricCanvasMode mode;
    mode.configure(ANDROID);
    test::RecordingCanvasRenderer renderer;
    mode.set_renderer(&renderer);
    IsometricCanvasMode::SceneState state;
    state.view.modes = ANDROID;
    const Json snapshot = {{"units", Json::array()}, {"_mobile_visual_content_hash", 77}};
    mode.sync(snapshot, state);
    // A reference to the mode's own budgets, so the counters read below follow the later calls.
    const IsometricDrawBudgets& budgets = mode.budgets();
    EXPECT_EQ(budgets.config_cache_apply_count(), 3);
    EXPECT_EQ(budgets.config_cache_hit_count(), 0);
    mode.sync(snapshot, state);
    EXPECT_EQ(budgets.config_cache_apply_count(), 3);
    // The second sync finds all three configurations unchanged: one hit each for the floor,
    // structures and units.
    EXPECT_EQ(budgets.config_cache_hit_count(), 3);
    mode.update(0.016, state, snapshot);
    EXPECT_EQ(budgets.config_cache_apply_count(), 3);
    // Two more hits, not three: update checks the floor and the structure budget but leaves the
    // unit budget to sync, and the unchanged tier causes no sync here.
    EXPECT_EQ(budgets.config_cache_hit_count(), 5);
    // Each configuration reached the renderer once.
    EXPECT_EQ(renderer.args_of("configure_draw_detail_floor").size(), 1u);
    EXPECT_EQ(renderer.args_of("configure_structure_draw_budget").size(), 1u);
    EXPECT_EQ(renderer.args_of("configure_unit_draw_budget").size(), 1u);
}

}  // namespace
}  // namespace qv
