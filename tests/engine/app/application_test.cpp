/*
 * Steps an Application frame by frame on a clock that moves when told to, so deltas, tick counts
 * and cap sleeps can be checked as exact numbers. Scene nodes, and in one test a notification
 * listener, append to one string log, whose order shows who ran first within a frame. Two later
 * tests leave that fixture: one draws in an offscreen window, the other checks PlatformInfo alone.
 */
#include "engine/app/application.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace qv::engine {
namespace {

// Logs each process call and two of the notifications under the node's name. The log is borrowed,
// so the vector must be alive whenever a frame or notification runs.
class Scene : public Node3D {
public:
    Scene(std::string name, std::vector<std::string>* log) : Node3D(std::move(name)), _log(log) { set_process(true); }

protected:
    // The cast drops fractions of a millisecond: a delta of 0.25 is logged as 250.
    void on_process(double delta) override { _log->push_back(name() + " " + std::to_string(static_cast<int>(delta * 1000))); }
    void on_notification(Notification what) override {
        if (what == Notification::go_back_request) _log->push_back(name() + " back");
        if (what == Notification::application_paused) _log->push_back(name() + " paused");
    }

private:
    std::vector<std::string>* _log;
};

// Starts an application without window or sound. The raw clock pointer is taken before ownership
// moves into the application, so it is good for as long as the application lives.
struct Headless {
    ManualClock* clock = nullptr;
    std::unique_ptr<Application> app;
    explicit Headless(int max_fps = 0) {
        // A start other than zero shows that ticks_msec() counts from the application's start, not
        // from the clock's own zero.
        auto c = std::make_unique<ManualClock>(5'000'000);
        clock = c.get();
        app = std::make_unique<Application>(PlatformInfo{}, std::move(c));
        AppSettings s;
        s.headless = true;
        s.null_audio = true;
        s.max_fps = max_fps;
        // A failed start is recorded here but does not end the test that builds the fixture.
        EXPECT_TRUE(app->start(s));
    }
};

TEST(Application, FrameTimesComeFromTheInjectedClock) {
    Headless h;
    std::vector<std::string> log;
    h.app->tree().root()->add_child(h.app->tree().create<Scene>("Menu", &log));
    h.clock->advance_usec(16'000);
    ASSERT_TRUE(h.app->step_frame());
    EXPECT_DOUBLE_EQ(h.app->last_frame_delta(), 0.016);
    h.clock->advance_usec(250'000);
    h.app->step_frame();
    h.app->step_frame();  // no time passed
    EXPECT_EQ(log, (std::vector<std::string>{"Menu 16", "Menu 250", "Menu 0"}));
    EXPECT_EQ(h.app->frame_count(), 3u);
    // 16 ms and 250 ms advanced; the clock's 5 s starting value is left out.
    EXPECT_EQ(h.app->ticks_msec(), 266);
    EXPECT_FALSE(h.app->start(AppSettings{}));  // once only
}

// A scene that takes two seconds to load does not play them as its first frame.
TEST(Application, ANewScenesLoadTimeIsNoFrameOfIt) {
    Headless h;
    std::vector<std::string> log;
    SceneTree& tree = h.app->tree();
    // The factory itself advances the clock, standing in for a slow load. It runs as the first
    // step ends, so that 16 ms frame logs nothing and the next delta is 20 ms, not 2020.
    tree.register_scene("offline_match_3d", [&log, &h](SceneTree& t) {
        h.clock->advance_usec(2'000'000);
        return t.create<Scene>("Match", &log);
    });
    ASSERT_TRUE(tree.change_scene("offline_match_3d"));
    h.clock->advance_usec(16'000);
    h.app->step_frame();
    h.clock->advance_usec(20'000);
    h.app->step_frame();
    h.clock->advance_usec(30'000);
    h.app->step_frame();
    EXPECT_EQ(log, (std::vector<std::string>{"Match 20", "Match 30"}));
    // The load is kept out of the deltas but still counts as elapsed time: 2000 + 16 + 20 + 30.
    EXPECT_EQ(h.app->ticks_msec(), 2066);
}

TEST(Application, FrameRateCapSleepsOutTheRestOfTheFrame) {
    Headless h(60);
    std::int64_t work_usec = 4'000;
    // Captures work_usec by reference, so later assignments change the cost of the following
    // frames.
    h.app->add_frame_callback([&](double) { h.clock->advance_usec(work_usec); });
    for (int i = 0; i < 3; ++i) h.app->step_frame();
    // 60 frames a second: 16666 us per frame, of which 4000 are work.
    EXPECT_EQ(h.clock->slept_usec(), 3 * (16'666 - 4'000));
    // A slow frame is not made up for by rushing the next ones.
    work_usec = 50'000;
    h.app->step_frame();
    const std::int64_t slept = h.clock->slept_usec();
    work_usec = 1'000;
    h.app->step_frame();
    EXPECT_EQ(h.clock->slept_usec() - slept, 16'666 - 1'000);
    // The delta spans the previous frame, which used 50 ms of a 16.666 ms budget. Exactly 0.050
    // means no sleep was added to it.
    EXPECT_NEAR(h.app->last_frame_delta(), 0.050, 1e-9);
}

TEST(Application, FrameCallbacksCanBeSwitchedOffAndRemoved) {
    Headless h;
    std::vector<int> calls;
    bool added = false;
    const int a = h.app->add_frame_callback([&](double) { calls.push_back(1); });
    const int b = h.app->add_frame_callback([&](double) {
        // The flag limits this to one addition; without it every run of this callback would
        // register another.
        calls.push_back(2);
        // Added while running: starts next frame.
        if (!added) h.app->add_frame_callback([&](double) { calls.push_back(3); });
        added = true;
    });
    h.app->step_frame();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    calls.clear();
    // Disabling keeps the registration and its place: once enabled again below, it runs ahead of
    // the callback added later, giving 1 then 3.
    EXPECT_TRUE(h.app->set_frame_callback_enabled(a, false));
    h.app->step_frame();
    EXPECT_EQ(calls, (std::vector<int>{2, 3}));
    calls.clear();
    EXPECT_TRUE(h.app->remove_frame_callback(b));
    EXPECT_FALSE(h.app->remove_frame_callback(b));
    EXPECT_TRUE(h.app->set_frame_callback_enabled(a, true));
    h.app->step_frame();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

TEST(Application, NotificationsReachListenersThenNodesAndCloseQuits) {
    Headless h;
    std::vector<std::string> log;
    h.app->tree().root()->add_child(h.app->tree().create<Scene>("Match", &log));
    h.app->add_notification_listener([&log](Notification n) {
        if (n == Notification::application_paused) log.push_back("hub paused");
    });
    // Both notifications go in before the step, and their log lines come ahead of that frame's
    // process line. The listener ignores the back request, so just the node logs it.
    h.app->inject_notification(Notification::application_paused);
    h.app->inject_notification(Notification::go_back_request);
    h.app->step_frame();
    EXPECT_EQ(log, (std::vector<std::string>{"hub paused", "Match paused", "Match back", "Match 0"}));
    h.app->inject_notification(Notification::close_request);
    EXPECT_FALSE(h.app->step_frame());
    EXPECT_TRUE(h.app->quit_requested());
    EXPECT_FALSE(h.app->step_frame());
}

TEST(Application, ScenesSwitchAndQueuedFreesHappenAtTheEndOfTheFrame) {
    Headless h;
    std::vector<std::string> log;
    SceneTree& tree = h.app->tree();
    // A node freed from a frame callback still processes in that frame.
    Node3D* effect = tree.create<Scene>("Flash", &log);
    tree.root()->add_child(effect);
    // A handle is kept instead of the pointer because the node is gone after the step, while the
    // callback stays registered until removed.
    const NodeHandle flash = effect->handle();
    const int once = h.app->add_frame_callback([&tree, flash](double) {
        if (Node3D* n = tree.get(flash)) n->queue_free();
    });
    h.app->step_frame();
    EXPECT_FALSE(tree.is_valid(flash));
    EXPECT_EQ(log, (std::vector<std::string>{"Flash 0"}));
    h.app->remove_frame_callback(once);
    log.clear();
    tree.register_scene("main_menu", [&log](SceneTree& t) { return t.create<Scene>("Menu", &log); });
    tree.register_scene("offline_match_3d", [&log](SceneTree& t) { return t.create<Scene>("Match", &log); });
    ASSERT_TRUE(tree.change_scene("main_menu"));
    // The requested menu comes in as this step ends, too late to process, so it adds no log line.
    h.app->step_frame();
    h.app->add_frame_callback([&](double) {
        // The name check stops the request from being repeated once the match is current.
        if (tree.current_scene_name() == "main_menu") tree.change_scene("offline_match_3d");
    });
    h.app->step_frame();
    h.app->step_frame();
    // The menu processed its last frame, then the match took over.
    EXPECT_EQ(log, (std::vector<std::string>{"Menu 0", "Match 0"}));
    EXPECT_EQ(tree.current_scene()->name(), "Match");
}

TEST(Application, RunsFramesInAnOffscreenWindowWhenGlIsThere) {
    // The last argument 0 keeps a driver already set in the environment. This has to come before
    // start(), where the window is opened.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Application app(PlatformInfo::detect(), std::make_unique<ManualClock>());
    AppSettings s;
    s.window.width = 320;
    s.window.height = 200;
    s.window.hidden = true;
    s.null_audio = true;
    // A machine that cannot open a window skips the test instead of failing it.
    if (!app.start(s)) GTEST_SKIP() << "no window here: " << app.last_error();
    ASSERT_NE(app.graphics(), nullptr);
    EXPECT_EQ(app.viewport_size(), glm::vec2(320, 200));
    int drawn = 0;
    app.set_render_callback([&drawn](Application& a) {
        drawn += a.graphics() != nullptr ? 1 : 0;
    });
    EXPECT_TRUE(app.step_frame());
    EXPECT_TRUE(app.step_frame());
    EXPECT_EQ(drawn, 2);
    app.shutdown();
    EXPECT_EQ(app.graphics(), nullptr);
}

TEST(PlatformInfo, TagsArgumentsEnvironmentAndFolders) {
    const char* argv[] = {"quorv_velkane", "--kvx-mobile-smoke", "kvx_scale_soak"};
    PlatformInfo p = PlatformInfo::detect(3, argv);
    // The program name in the first slot is not among the arguments.
    EXPECT_EQ(p.args(), (std::vector<std::string>{"--kvx-mobile-smoke", "kvx_scale_soak"}));
    EXPECT_TRUE(p.has_arg("kvx_scale_soak"));
    EXPECT_TRUE(p.has_feature("pc"));
    EXPECT_FALSE(p.has_feature("android"));
    EXPECT_GE(p.processor_count(), 1);
    p.add_feature_tag("android");
    EXPECT_TRUE(p.has_feature("android"));
    p.remove_feature_tag("android");
    EXPECT_FALSE(p.has_feature("android"));

    p.set_env_override("KVX_FORCE_MOBILE_WEB_CLIENT", std::string("1"));
    EXPECT_EQ(p.env("KVX_FORCE_MOBILE_WEB_CLIENT").value_or(""), "1");
    // An override of nullopt hides a variable that the process may really have, whereas a string
    // replaces its value.
    p.set_env_override("PATH", std::nullopt);
    EXPECT_FALSE(p.env("PATH").has_value());
    EXPECT_FALSE(p.env("QV_SURELY_NOT_SET_ANYWHERE").has_value());

    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("qv_engine_user_" + std::to_string(::getpid()));
    p.set_env_override(PlatformInfo::USER_DATA_ENV, dir.string());
    EXPECT_EQ(p.user_data_dir(), dir.string());
    // The test does not create this folder itself, so PlatformInfo must have made it by now.
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_EQ(p.user_path("settings.cfg"), (dir / "settings.cfg").string());
    std::filesystem::remove_all(dir);
    EXPECT_NE(p.data_path("data").find("data"), std::string::npos);
}

}  // namespace
}  // namespace qv::engine
