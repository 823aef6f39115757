// The match scene's smoke report is the isometric one while the canvas mode
// is on, and the 3D one otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "presentation/isometric/isometric_smoke_fields.hpp"
#include "presentation/qa/mobile_smoke_report.hpp"
#include "tests/presentation/isometric/recording_canvas_renderer.hpp"
#include "tests/presentation/offscreen_match_scene.hpp"

namespace qv {
namespace {

TEST(IsometricSmokeReport, TheSceneReturnsItFirstWhileTheModeIsOn) {
    testing_scene::OffscreenMatchScene view(640, 360);
    if (!view.open_gl()) GTEST_SKIP() << "no GL here: " << view.error;
    ASSERT_TRUE(view.init_renderer()) << view.error;
    // The overrides and the processor count are in place before start_scene, so whatever the scene
    // reads at startup already sees them.
    view.platform.set_env_override("KVX_FORCE_MOBILE_PERFORMANCE", "1");
    view.platform.set_processor_count(2);
    ASSERT_NE(view.start_scene(), nullptr) << view.error;
    OfflineMatch3D* scene = view.scene;
    // Thirty steps of 1/30 s move the tree on by one second before any report is read.
    for (int frame = 0; frame < 30; ++frame) view.tree.process_frame(1.0 / 30.0);

    // The canvas mode has not been enabled yet, so this key count is the baseline for the switch
    // below.
    EXPECT_EQ(scene->mobile_smoke_report().size(), MobileSmokeReport::KEY_COUNT);

    test::RecordingCanvasRenderer renderer;
    scene->isometric_canvas_mode().set_renderer(&renderer);
    scene->isometric_canvas_mode().set_enabled(true);
    const Json report = scene->mobile_smoke_report();
    // The recorder is a local declared after the view, so it is destroyed first; it must be
    // detached before the test ends, or the scene would keep a dangling pointer during its own
    // teardown.
    scene->isometric_canvas_mode().set_enabled(false);
    scene->isometric_canvas_mode().set_renderer(nullptr);

    EXPECT_EQ(report.size(), IsometricSmokeFields::KEY_COUNT);
    EXPECT_TRUE(report["mobile_isometric_renderer_removed"].get<bool>());
    // The expected count comes from the live snapshot, so the check does not depend on how many
    // bases the match starts with.
    EXPECT_EQ(report["base_count"], static_cast<std::int64_t>(scene->latest_snapshot()["bases"].size()));
    // The authored world stays up, so no verdict holds.
    EXPECT_FALSE(report["ok"].get<bool>());
    EXPECT_FALSE(report["mobile_isometric_world3d_disabled_ok"].get<bool>());
    // Step one ran on the renderer: the budgets, a zero-second advance, its report.
    const std::vector<std::string> names = renderer.names();
    for (const char* call : {"configure_structure_draw_budget", "advance_visual", "presentation_report"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), call), names.end()) << call;
    }
    // This has to stop the test when nothing was recorded, because back() on an empty list is
    // undefined.
    ASSERT_FALSE(renderer.args_of("advance_visual").empty());
    EXPECT_EQ(renderer.args_of("advance_visual").back()[0], 0.0);
}

TEST(IsometricSmokeReport, TheSmokeLineInTheModeWaitsForASnapshotAndARenderer) {
    testing_scene::OffscreenMatchScene view(640, 360);
    if (!view.open_gl()) GTEST_SKIP() << "no GL here: " << view.error;
    ASSERT_TRUE(view.init_renderer()) << view.error;
    view.platform.set_env_override("KVX_FORCE_MOBILE_PERFORMANCE", "1");
    view.platform.set_env_override("KVX_FORCE_MOBILE_SMOKE_LOG", "1");
    view.platform.set_processor_count(2);
    ASSERT_NE(view.start_scene(), nullptr) << view.error;
    OfflineMatch3D* scene = view.scene;
    scene->isometric_canvas_mode().set_enabled(true);
    // Two separate captures split the run into ten frames without a renderer and ten with one. The
    // first must be closed before the second opens, since gtest allows one stdout capture at a
    // time.
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 10; ++frame) view.tree.process_frame(1.0 / 30.0);
    const std::string without_renderer = testing::internal::GetCapturedStdout();
    test::RecordingCanvasRenderer renderer;
    scene->isometric_canvas_mode().set_renderer(&renderer);
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 10; ++frame) view.tree.process_frame(1.0 / 30.0);
    const std::string with_renderer = testing::internal::GetCapturedStdout();
    scene->isometric_canvas_mode().set_enabled(false);
    scene->isometric_canvas_mode().set_renderer(nullptr);

    // Searching for the shared prefix rules out the pass marker as well as the fail marker.
    EXPECT_EQ(without_renderer.find("KVX_SMOKE_"), std::string::npos);
    // The world stays up, so the line is the fail marker, and it is the canvas report.
    EXPECT_NE(with_renderer.find("KVX_SMOKE_FAIL"), std::string::npos) << with_renderer.substr(0, 200);
    // The needle has no space after the colon, so it matches only while the line prints its JSON
    // compactly.
    EXPECT_NE(with_renderer.find("\"mobile_isometric_renderer_removed\":true"), std::string::npos);
}

}  // namespace
}  // namespace qv
