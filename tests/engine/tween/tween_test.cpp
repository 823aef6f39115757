/*
 * Checks easing curves, scene timers and tweens by feeding them known amounts of time and
 * comparing the values they leave behind. The timer test and the first tween test run a whole
 * headless application, whose clock moves only through App::frame. The later tween tests hand
 * seconds straight to a bare SceneTree with process_frame, so a single call can cover several
 * steps. Callbacks append to local logs or set local flags, which show both whether something ran
 * and in which order.
 */
#include "engine/tween/tween.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/application.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv::engine {
namespace {

// A headless application on a manual clock: every frame is exactly 0.1 s.
struct App {
    // Borrowed: the application receives the owning pointer, so this one is good only while app
    // lives.
    ManualClock* clock = nullptr;
    std::unique_ptr<Application> app;
    App() {
        auto c = std::make_unique<ManualClock>();
        // Taken before the move below, which leaves c empty.
        clock = c.get();
        app = std::make_unique<Application>(PlatformInfo{}, std::move(c));
        AppSettings s;
        s.headless = true;
        s.null_audio = true;
        EXPECT_TRUE(app->start(s));
    }
    void frame(double seconds = 0.1) {
        // Time moves first so that the step sees it as elapsed.
        clock->advance_seconds(seconds);
        app->step_frame();
    }
};

TEST(Easing, CurvesStartAtZeroEndAtOneAndShapeTheMiddle) {
    // The casts walk the enums by number, so both loops rely on back and out_in being the last
    // values; one added after them would go untested.
    for (int t = 0; t <= static_cast<int>(Transition::back); ++t) {
        for (int e = 0; e <= static_cast<int>(Ease::out_in); ++e) {
            const auto tr = static_cast<Transition>(t);
            const auto ea = static_cast<Ease>(e);
            EXPECT_DOUBLE_EQ(Easing::apply(tr, ea, 0.0), 0.0);
            EXPECT_DOUBLE_EQ(Easing::apply(tr, ea, 1.0), 1.0);
            EXPECT_DOUBLE_EQ(Easing::apply(tr, ea, -3.0), 0.0);
            EXPECT_DOUBLE_EQ(Easing::apply(tr, ea, 7.0), 1.0);
        }
    }
    // Ease-out mirrors ease-in: 1 - (1 - 0.5)² = 0.75, against 0.5² = 0.25 on the next line.
    EXPECT_DOUBLE_EQ(Easing::apply(Transition::quad, Ease::out, 0.5), 0.75);
    EXPECT_DOUBLE_EQ(Easing::apply(Transition::quad, Ease::in, 0.5), 0.25);
    EXPECT_DOUBLE_EQ(Easing::apply(Transition::cubic, Ease::in_out, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(Easing::apply(Transition::linear, Ease::out, 0.3), 0.3);
    EXPECT_LT(Easing::apply(Transition::back, Ease::in, 0.2), 0.0);  // winds up first
    // The first bounce touches the end value here: 7.5625 / 2.75² = 1, give or take rounding.
    EXPECT_NEAR(Easing::apply(Transition::bounce, Ease::out, 1.0 / 2.75), 1.0, 1e-12);
}

TEST(SceneTimer, FiresOnceInTheFrameItRunsOut) {
    App a;
    std::vector<std::uint64_t> fired_at;
    auto marker = a.app->tree().create_timer(0.42, [&] { fired_at.push_back(a.app->frame_count()); });
    // The added 100 tells this timer's entry from the marker's in the shared log.
    auto exact = a.app->tree().create_timer(0.3, [&] { fired_at.push_back(100 + a.app->frame_count()); });
    auto cancelled = a.app->tree().create_timer(0.1, [&] { fired_at.push_back(999); });
    cancelled->cancel();
    // Eight frames run well past both timers, so a second firing or the cancelled one would add
    // entries to the log.
    for (int i = 0; i < 8; ++i) a.frame();
    // 0.3 s is three 0.1 s frames, although 3 x 0.1 < 0.3 in doubles.
    EXPECT_EQ(fired_at, (std::vector<std::uint64_t>{103, 5}));
    EXPECT_TRUE(marker->has_fired());
    EXPECT_FALSE(marker->is_active());
    EXPECT_DOUBLE_EQ(marker->time_left(), 0.0);
    EXPECT_FALSE(cancelled->has_fired());
}

TEST(Tween, StepsRunInSequenceAndTogetherOnTheFrameClock) {
    App a;
    SceneTree& tree = a.app->tree();
    Node3D* marker = tree.create<Node3D>("MoveOrderMarker");
    tree.root()->add_child(marker);
    marker->set_scale({0.55f, 1.0f, 0.55f});
    std::vector<double> alpha;
    bool removed = false;
    auto tween = tree.create_tween();
    // parallel() joins the method to the scale step, while the callback, without it, waits for
    // both. The curve set here belongs to the scale alone; the method stays linear.
    tween->tween_property(marker->handle(), TweenProperty::scale, {1.18f, 1.0f, 1.18f}, 0.42)
        .set_trans(Transition::quad)
        .set_ease(Ease::out)
        .parallel()
        .tween_method([&alpha](double v) { alpha.push_back(v); }, 0.72, 0.0, 0.42)
        .tween_callback([&] { removed = true; });

    a.frame();
    // Quadratic ease-out: 0.1 / 0.42 of the way in time is further along in value.
    const double k = Easing::apply(Transition::quad, Ease::out, 0.1 / 0.42);
    EXPECT_NEAR(marker->scale().x, 0.55 + (1.18 - 0.55) * k, 1e-5);
    EXPECT_NEAR(alpha.back(), 0.72 * (1.0 - 0.1 / 0.42), 1e-9);
    // Four frames make 0.4 s, just short of 0.42 s, so the callback must still be waiting.
    for (int i = 0; i < 3; ++i) a.frame();
    EXPECT_FALSE(removed);
    EXPECT_TRUE(tween->is_running());
    a.frame();  // 0.5 s: both ended at 0.42 and the callback ran
    EXPECT_NEAR(marker->scale().x, 1.18f, 1e-6);
    EXPECT_DOUBLE_EQ(alpha.back(), 0.0);
    EXPECT_TRUE(removed);
    EXPECT_FALSE(tween->is_valid());
    // The tree has let go of the finished tween even though the test still holds it.
    EXPECT_EQ(tree.active_tween_count(), 0u);
}

TEST(Tween, LeftoverTimeFlowsIntoTheNextStepAndRelativeMovesAdd) {
    SceneTree tree;
    Node3D* label = tree.create<Node3D>("KillBounty");
    tree.root()->add_child(label);
    label->set_position({1, 2, 3});
    std::vector<std::string> log;
    auto tween = tree.create_tween();
    tween->tween_interval(0.05)
        .tween_property(label->handle(), TweenProperty::position, {0, 1.6f, 0}, 0.9)
        .as_relative()
        .tween_callback([&log] { log.push_back("free"); });
    tween->on_finished([&log] { log.push_back("finished"); });
    // The interval uses 0.05 s of this one step and the move gets the rest: 0.45 / 0.9 is half of
    // 1.6, added to the starting 2.
    tree.process_frame(0.5);
    // 0.45 s of the rise has run.
    EXPECT_NEAR(label->position().y, 2.0f + 1.6f * 0.5f, 1e-5f);
    tree.process_frame(0.45);
    EXPECT_NEAR(label->position().y, 3.6f, 1e-5f);
    EXPECT_EQ(log, (std::vector<std::string>{"free", "finished"}));
}

TEST(Tween, DiesWithItsNodesAndHonoursKillAndPause) {
    SceneTree tree;
    Node3D* n = tree.create<Node3D>("N");
    tree.root()->add_child(n);
    int calls = 0;
    auto bound = tree.create_tween();
    // The lambda never touches the node, so only bind_node ties this tween's life to it. The tween
    // below depends on the node through its property target instead.
    bound->bind_node(n->handle()).tween_method([&calls](double) { ++calls; }, 0, 1, 1.0);
    auto moving = tree.create_tween();
    moving->tween_property(n->handle(), TweenProperty::position, {5, 0, 0}, 1.0);
    tree.process_frame(0.1);
    EXPECT_EQ(calls, 1);
    tree.free_node(n);
    tree.process_frame(0.1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(bound->is_valid());
    EXPECT_FALSE(moving->is_valid());

    auto paused = tree.create_tween();
    // Lies outside the tweened range 0 to 10, so an unchanged value proves that no call was made.
    double last = -1;
    paused->tween_method([&last](double v) { last = v; }, 0, 10, 1.0);
    paused->pause();
    tree.process_frame(0.5);
    EXPECT_DOUBLE_EQ(last, -1);
    paused->play();
    // Half of the 1.0 s run gives 5; had the paused 0.5 s counted, the value would be 10.
    tree.process_frame(0.5);
    EXPECT_DOUBLE_EQ(last, 5);
    paused->kill();
    tree.process_frame(0.1);
    EXPECT_DOUBLE_EQ(last, 5);
    // An empty tween simply ends.
    auto empty = tree.create_tween();
    tree.process_frame(0.1);
    EXPECT_FALSE(empty->is_valid());
}

}  // namespace
}  // namespace qv::engine
