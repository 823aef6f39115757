/*
 * Runs the real match scene for a few frames and checks which report lines reach standard output
 * and what the report says. Settings, feature tags, arguments and the processor count are read
 * from the harness, so a test sets them before the scene starts. Most tests go through `run`,
 * which captures the output and sorts the lines by marker; the last one steps the harness itself
 * and asks the scene for its report directly.
 */
#include <gtest/gtest.h>

#include "core/dict.hpp"
#include "tests/presentation/qa/qa_scene_harness.hpp"

namespace qv {
namespace {

using testing_qa::lines_with;
using testing_qa::QaScene;
using testing_qa::report_of;

// The lists hold whole lines, marker included, in the order they were printed.
struct Lines {
    std::string out;
    std::vector<std::string> smoke_ready, smoke_fail, playable;
};

// Capturing begins before the scene starts, so lines printed during the start are caught too. The
// tier can be set only once the scene exists, and is in place before the first frame; a negative
// tier leaves the scene's own. The scene handed out through `scene_out` is freed with `q` and must
// not be used after it.
Lines run(QaScene& q, int frames, OfflineMatch3D** scene_out = nullptr, int tier = -1) {
    ::testing::internal::CaptureStdout();
    OfflineMatch3D* scene = q.start();
    if (tier >= 0) scene->set_mobile_performance_pressure_tier(tier);
    q.frames(frames);
    Lines r;
    r.out = ::testing::internal::GetCapturedStdout();
    r.smoke_ready = lines_with(r.out, "KVX_SMOKE_READY");
    r.smoke_fail = lines_with(r.out, "KVX_SMOKE_FAIL");
    r.playable = lines_with(r.out, "KVX_PLAYABLE_READY");
    if (scene_out != nullptr) *scene_out = scene;
    return r;
}

TEST(MobileSmokeReport, DesktopSmokeRunPrintsOneFailLineWithEveryDesktopCheckTrue) {
    QaScene q;
    q.settings.set_bool("drosk_my_peon/mobile_smoke_log_force", true);
    OfflineMatch3D* scene = nullptr;
    const Lines r = run(q, 5, &scene);
    // Five frames and one line: the report is printed once, not per frame. The assertion also
    // guards the call to front() below.
    ASSERT_EQ(r.smoke_fail.size(), 1u);
    EXPECT_TRUE(r.smoke_ready.empty());
    EXPECT_TRUE(r.playable.empty());
    // Printed from the first snapshot, which already shows units and garages.
    EXPECT_TRUE(scene->mobile_smoke_reported());
    const Json report = report_of(r.smoke_fail.front());
    ASSERT_EQ(report.size(), 368u);
    EXPECT_FALSE(report["ok"].get<bool>());
    EXPECT_FALSE(report["mobile_android_playable_budget_ok"].get<bool>());
    // These all hold while "ok" is false, so none of them is what makes the line a failure.
    for (const char* key : {"mobile_sim_tick_budget_ok", "mobile_render_ok", "mobile_geometry_budget_ok",
                            "mobile_unit_lod_animation_ok", "mobile_interpolation_budget_ok",
                            "mobile_unit_team_marker_budget_ok", "mobile_adaptive_budget_ok",
                            "mobile_unit_full_body_budget_ok", "mobile_unit_helper_budget_ok",
                            "mobile_human_owned_model_consistency_ok", "mobile_normal_peon_model_consistency_ok",
                            "mobile_lod_snapshot_cache_ok"}) {
        EXPECT_TRUE(report[key].get<bool>()) << key;
    }
    EXPECT_GT(report["unit_count"].get<int>(), 0);
    EXPECT_GT(report["base_count"].get<int>(), 0);
    EXPECT_EQ(report["mobile_unit_lod_stress_unit_count"], 0);
    // Every body on the field has every clip the report asks for, "build" and "victory" included.
    EXPECT_EQ(report["missing_clip_names"], Json::array());
    EXPECT_EQ(report["missing_clip_count"], 0);
    EXPECT_GT(report["full_unit_body_count"].get<int>(), 0);
    // The check above that bodies exist keeps this from passing as 0 == 0.
    EXPECT_EQ(report["clip_ready_units"], report["full_unit_body_count"]);
    // The packaged display entries are not loaded here: the harness injects empty settings.
    EXPECT_FALSE(report["mobile_canvas_fixed_viewport_stretch_ok"].get<bool>());
}

TEST(MobileSmokeReport, OnAnAndroidDeviceWithNoSwitchPhoneBudgetsApplyAndNoReportIsWanted) {
    QaScene q;
    q.platform.add_feature_tag("android");
    OfflineMatch3D* scene = nullptr;
    const Lines r = run(q, 3, &scene);
    EXPECT_TRUE(r.smoke_fail.empty() && r.smoke_ready.empty() && r.playable.empty());
    EXPECT_TRUE(scene->mobile_performance_mode());
    EXPECT_FALSE(scene->mobile_report_checks_enabled());
    // The report can be built on request even though the scene is not going to print one.
    const Json report = scene->mobile_smoke_report();
    EXPECT_TRUE(report["mobile_startup_pressure_enabled"].get<bool>());
    EXPECT_TRUE(report["mobile_android_runtime_budget_enabled"].get<bool>());
    EXPECT_TRUE(report["mobile_android_runtime_budget_active"].get<bool>());
    EXPECT_FALSE(report["mobile_smoke_report_enabled"].get<bool>());
    EXPECT_FALSE(report["mobile_playable_report_enabled"].get<bool>());
    EXPECT_EQ(report["engine_max_fps"], 60);
}

TEST(MobileSmokeReport, AndroidBudgetWithoutStressPrintsNoSmokeLine) {
    QaScene q;
    q.platform.add_feature_tag("android");
    // The same device as in the test above, plus this setting: it is what turns the report checks
    // on.
    q.settings.set_bool("drosk_my_peon/mobile_smoke_log_force", true);
    OfflineMatch3D* scene = nullptr;
    const Lines r = run(q, 8, &scene);
    EXPECT_TRUE(r.smoke_fail.empty());
    EXPECT_TRUE(r.smoke_ready.empty());
    // The playable verdict does not hold on these assets: no playable line either, frame after frame.
    EXPECT_TRUE(r.playable.empty());
    EXPECT_TRUE(scene->mobile_report_checks_enabled());
    EXPECT_FALSE(scene->mobile_cached_smoke_report()["mobile_android_playable_budget_ok"].get<bool>());
}

TEST(MobileSmokeReport, PressureTierOneHoldsBothLines) {
    QaScene q;
    q.platform.add_feature_tag("android");
    q.platform.set_args({"--kvx-mobile-smoke-unit-lod-stress", "--kvx-mobile-playable-report"});
    OfflineMatch3D* scene = nullptr;
    // Ten frames at tier 1, with the stress and the playable report both requested by argument,
    // give neither line.
    const Lines r = run(q, 10, &scene, 1);
    EXPECT_TRUE(r.smoke_fail.empty() && r.smoke_ready.empty());
    EXPECT_TRUE(r.playable.empty());
    // The desktop run has this flag true after its line; here nothing went out, so it stays false.
    EXPECT_FALSE(scene->mobile_smoke_reported());
}

TEST(MobileSmokeReport, TickBudgetHoldsWithThreeAndWithEightProcessors) {
    // The two counts lie on either side of the limit of four. Each pass needs its own harness,
    // since the count is set before the scene starts.
    for (const int processors : {3, 8}) {
        QaScene q;
        q.settings.set_bool("drosk_my_peon/mobile_performance_force", true);
        q.platform.set_processor_count(processors);
        OfflineMatch3D* scene = q.start();
        q.frames(3);
        const LocalMatchHost* host = scene->local_host();
        // With 3 processors the simulation stays off its own thread and surplus time is dropped;
        // with 8 it is threaded and nothing is dropped. Exactly one of the two holds in each pass.
        EXPECT_EQ(host->threaded_simulation_enabled, processors >= 4) << processors;
        EXPECT_EQ(host->drop_excess_accumulator_when_capped, processors < 4) << processors;
        const Json report = scene->mobile_smoke_report();
        // One tick per advance in both set-ups, and the tick budget accepts either.
        EXPECT_EQ(report["host_max_ticks_per_advance"], 1) << processors;
        EXPECT_TRUE(report["mobile_sim_tick_budget_ok"].get<bool>()) << processors;
    }
}

}  // namespace
}  // namespace qv
