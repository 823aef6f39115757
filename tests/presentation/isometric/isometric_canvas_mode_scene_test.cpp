// The real match scene holds the isometric canvas mode off: forced on, the
// world set-up reports the removal and clears it; off, no path of a played
// match reaches a canvas renderer, even one attached to the mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/log.hpp"
#include "presentation/shell/command_bridge.hpp"
#include "presentation/units/unit_sync.hpp"
#include "tests/presentation/isometric/recording_canvas_renderer.hpp"
#include "tests/presentation/offscreen_match_scene.hpp"

namespace qv {
namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 360;
constexpr double FRAME = 1.0 / 30.0;
// Compared with whole log lines, so a change to the wording in the scene has to be repeated here.
constexpr const char* REMOVED_LINE = "Mobile isometric canvas renderer has been removed; continuing with authored 3D world.";

// Collects error lines for as long as it lives and then puts the previous sink back. The sink
// captures this, so the object must stay where it was built and must not be copied; nested
// instances have to end in reverse order.
struct ErrorLog {
    std::vector<std::string> lines;
    engine::Log::Sink old;
    ErrorLog() {
        old = engine::Log::set_sink([this](engine::LogLevel level, std::string_view text) {
            if (level == engine::LogLevel::error) lines.emplace_back(text);
        });
    }
    ~ErrorLog() { engine::Log::set_sink(old); }
    int count(const std::string& line) const {
        int n = 0;
        for (const std::string& l : lines) n += l == line ? 1 : 0;
        return n;
    }
};

TEST(IsometricCanvasMode, ASceneForcedIntoTheModeReportsTheRemovalOnceAndDrawsTheWorld) {
    testing_scene::OffscreenMatchScene view(WIDTH, HEIGHT);
    if (!view.open_gl()) GTEST_SKIP() << "no GL here: " << view.error;
    ASSERT_TRUE(view.init_renderer()) << view.error;
    // The override and the processor count are set before start_scene, so they are in place when
    // the scene decides on its performance mode.
    view.platform.set_env_override("KVX_FORCE_MOBILE_PERFORMANCE", "1");
    view.platform.set_processor_count(2);
    int asked = 0;
    // Answers yes to the detection, which is what forces the mode on, and counts the questions:
    // one is expected over the start and all 60 frames.
    view.services.detect_mobile_isometric_renderer = [&asked] {
        ++asked;
        return true;
    };
    // Installed before the scene starts, because the removal is reported during world set-up and a
    // later sink would miss it.
    ErrorLog log;
    ASSERT_NE(view.start_scene(), nullptr) << view.error;
    OfflineMatch3D* scene = view.scene;
    ASSERT_TRUE(scene->mobile_performance_mode());
    for (int frame = 0; frame < 60; ++frame) view.tree.process_frame(FRAME);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(log.count(REMOVED_LINE), 1);
    EXPECT_FALSE(scene->isometric_canvas_mode().enabled());
    // The fallback is true, so a false result shows that the scene really stored the value; a
    // missing entry would fail here.
    EXPECT_FALSE(scene->meta_bool("mobile_isometric_renderer_enabled", true));
    EXPECT_EQ(scene->isometric_canvas_mode().renderer(), nullptr);
    EXPECT_EQ(scene->isometric_canvas_mode().layer(), nullptr);
    EXPECT_EQ(scene->mobile_isometric_snapshot_selection_ring_skip_count(), 0);
    // The authored 3D world runs and draws.
    ASSERT_NE(scene->units(), nullptr);
    EXPECT_FALSE(scene->units()->unit_roots().empty());
    const std::vector<std::uint8_t> px = view.draw();
    // Read after draw, which produces the frame these statistics describe.
    EXPECT_GT(view.renderer.stats().draw_calls, 0);
    EXPECT_TRUE(engine::Renderer::save_png(engine::render_test::artifact_path("isometric_mode_held_off.png"), WIDTH, HEIGHT, px));
}

TEST(IsometricCanvasMode, WithTheFlagOffNoPathOfAPlayedMatchCallsTheRenderer) {
    // Plays the match with and without performance mode, building a new scene for each.
    for (const bool performance : {false, true}) {
        testing_scene::OffscreenMatchScene view(WIDTH, HEIGHT);
        if (!view.open_gl()) GTEST_SKIP() << "no GL here: " << view.error;
        ASSERT_TRUE(view.init_renderer()) << view.error;
        if (performance) view.platform.set_env_override("KVX_FORCE_MOBILE_PERFORMANCE", "1");
        view.platform.set_processor_count(2);
        ASSERT_NE(view.start_scene(), nullptr) << view.error;
        OfflineMatch3D* scene = view.scene;
        test::RecordingCanvasRenderer renderer;
        // Attached while the flag is off, so any path that forgets to test the flag leaves a
        // recorded call.
        scene->isometric_canvas_mode().set_renderer(&renderer);

        // A minute of play: orders, selection and pressure changes included.
        for (int frame = 0; frame < 600; ++frame) {
            view.tree.process_frame(0.1);
            if (frame == 40) {
                scene->selection().select_all_owned_units();
                scene->command_bridge()->issue_move_order({32000.0, 32000.0});
            }
            // Tier changes are what make an enabled mode resync from its update, so the match goes
            // up to tier 2 and back.
            if (frame == 200) scene->set_mobile_performance_pressure_tier(2);
            if (frame == 400) scene->set_mobile_performance_pressure_tier(0);
        }
        scene->on_snapshot(scene->latest_snapshot());
        EXPECT_FALSE(scene->isometric_canvas_mode().enabled()) << performance;
        // Calling front on an empty list would be undefined, but gtest evaluates the streamed
        // message only on failure, when the list has an entry.
        EXPECT_TRUE(renderer.calls().empty()) << performance << ": " << renderer.calls().front().name;
        EXPECT_EQ(scene->mobile_isometric_snapshot_selection_ring_skip_count(), 0);
        // Shows that the match really advanced; a stalled scene would also leave the renderer
        // without calls.
        EXPECT_GE(scene->latest_snapshot().value("tick", 0), 500) << performance;
        // The renderer is declared after the view and is destroyed first, so it is detached here
        // before the scene can be left holding a dangling pointer.
        scene->isometric_canvas_mode().set_renderer(nullptr);
    }
}

}  // namespace
}  // namespace qv
