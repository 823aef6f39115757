#include "engine/overlay/overlay_hit_tester.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/input/input_router.hpp"

namespace qv::engine {
namespace {

TEST(OverlayHitTester, TopmostControlWins) {
    OverlayHitTester hits;
    hits.add_control(1, {0, 0, 100, 100}, 0);       // a panel
    hits.add_control(2, {10, 10, 30, 30}, 1);       // a button on it
    hits.add_control(3, {20, 20, 30, 30}, 1);       // a later button, same z, overlapping
    hits.add_control(4, {0, 0, 100, 20}, 5, {0, 0, 50, 50});  // clipped by a container
    hits.add_control(5, {200, 200, 10, 10}, -1);
    struct Case {
        glm::vec2 point;
        int expected;
    };
    const Case cases[] = {
        {{5, 50}, 1},
        {{15, 30}, 2},
        {{25, 25}, 3},   // equal z: the one added last is on top
        {{10, 5}, 4},    // highest z
        {{60, 5}, 1},    // outside the clip of 4
        {{100, 50}, 0},  // right edge of the panel is outside
        {{205, 205}, 5},
        {{-1, -1}, OverlayHitTester::NO_CONTROL},
    };
    for (const Case& c : cases) EXPECT_EQ(hits.hit_test(c.point), c.expected) << c.point.x << "," << c.point.y;
    std::vector<int> under;
    hits.hits({25, 15}, under);
    EXPECT_EQ(under, (std::vector<int>{4, 2, 1}));
    hits.hits({25, 25}, under);
    EXPECT_EQ(under, (std::vector<int>{3, 2, 1}));
    // Re-adding an id moves it (and puts it on top of its z).
    hits.add_control(2, {20, 20, 30, 30}, 1);
    EXPECT_EQ(hits.hit_test({25, 25}), 2);
    EXPECT_EQ(hits.control_count(), 5u);
    EXPECT_TRUE(hits.remove_control(2));
    EXPECT_FALSE(hits.remove_control(2));
    EXPECT_EQ(hits.hit_test({25, 25}), 3);
    hits.add_control(OverlayHitTester::NO_CONTROL, {0, 0, 10, 10});  // ignored
    EXPECT_EQ(hits.control_count(), 4u);
}

class Recorder {
public:
    std::vector<std::string> log;
    std::vector<int> declining;
    OverlayHitTester::Handler handler() {
        return [this](int id, const InputEvent& e) {
            log.push_back(std::to_string(id) + ":" + std::to_string(static_cast<int>(e.type)) +
                          (e.pressed ? "+" : ""));
            return std::find(declining.begin(), declining.end(), id) == declining.end();
        };
    }
};

TEST(OverlayHitTester, RoutesThroughTheInputRouterBeforeTheScene) {
    InputRouter router;
    OverlayHitTester hits;
    Recorder rec;
    hits.set_handler(rec.handler());
    hits.add_control(1, {0, 0, 100, 40}, 0);
    hits.add_control(2, {0, 0, 40, 40}, 1);
    ASSERT_NE(hits.attach(router, 10), 0);
    using E = InputEvent;
    EXPECT_EQ(router.route(E::make_mouse_button(MouseButton::left, true, {10, 10})), InputConsumer::overlay);
    EXPECT_EQ(router.route(E::make_mouse_button(MouseButton::left, false, {10, 10})), InputConsumer::overlay);
    EXPECT_EQ(router.route(E::make_mouse_button(MouseButton::left, true, {10, 300})), InputConsumer::none);
    // The scene's drag crosses the HUD and stays the scene's.
    EXPECT_EQ(router.route(E::make_mouse_motion({10, 10}, {0, -290}, mouse_button_bit(MouseButton::left))),
              InputConsumer::none);
    EXPECT_EQ(router.route(E::make_mouse_button(MouseButton::left, false, {10, 10})), InputConsumer::none);
    EXPECT_EQ(router.route(E::make_key(Key::a, true)), InputConsumer::none);  // keys are not the hit tester's
    // A control that declines lets the one below it try.
    rec.declining = {2};
    rec.log.clear();
    EXPECT_EQ(router.route(E::make_mouse_motion({10, 10}, {1, 0})), InputConsumer::overlay);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"2:2", "1:2"}));
    rec.declining = {1, 2};
    EXPECT_EQ(router.route(E::make_mouse_motion({10, 10}, {1, 0})), InputConsumer::none);
    EXPECT_EQ(hits.hovered(), 2);
}

TEST(OverlayHitTester, PressesCaptureTheirPointer) {
    OverlayHitTester hits;
    Recorder rec;
    hits.set_handler(rec.handler());
    hits.add_control(1, {0, 0, 50, 50});
    hits.add_control(2, {100, 0, 50, 50});
    using E = InputEvent;
    // A mouse drag that leaves its button keeps talking to it, release included.
    ASSERT_TRUE(hits.handle(E::make_mouse_button(MouseButton::left, true, {10, 10})));
    EXPECT_EQ(hits.mouse_capture(), 1);
    EXPECT_TRUE(hits.handle(E::make_mouse_motion({120, 10}, {110, 0}, mouse_button_bit(MouseButton::left))));
    EXPECT_TRUE(hits.handle(E::make_mouse_button(MouseButton::left, false, {120, 10})));
    EXPECT_EQ(hits.mouse_capture(), OverlayHitTester::NO_CONTROL);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"1:1+", "1:2", "1:1"}));
    // Wheel notches never capture.
    hits.handle(E::make_mouse_button(MouseButton::wheel_up, true, {10, 10}));
    EXPECT_EQ(hits.mouse_capture(), OverlayHitTester::NO_CONTROL);

    // Each finger keeps its own control.
    rec.log.clear();
    ASSERT_TRUE(hits.handle(E::make_touch(0, true, {10, 10})));
    ASSERT_TRUE(hits.handle(E::make_touch(1, true, {110, 10})));
    EXPECT_FALSE(hits.handle(E::make_touch(2, true, {10, 300})));  // a finger on the scene
    EXPECT_FALSE(hits.handle(E::make_drag(2, {10, 20}, {0, 10})));  // over control 1, still the scene's
    EXPECT_FALSE(hits.handle(E::make_touch(2, false, {10, 20})));
    EXPECT_TRUE(hits.handle(E::make_drag(0, {500, 500}, {490, 490})));
    EXPECT_TRUE(hits.handle(E::make_drag(1, {0, 10}, {-110, 0})));
    EXPECT_EQ(hits.touch_capture(0), 1);
    EXPECT_EQ(hits.touch_capture(1), 2);
    EXPECT_TRUE(hits.handle(E::make_touch(0, false, {500, 500})));
    EXPECT_EQ(hits.touch_capture(0), OverlayHitTester::NO_CONTROL);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"1:3+", "2:3+", "1:4", "2:4", "1:3"}));

    // The captured control closes mid-gesture: the rest is swallowed, the
    // scene never sees a release without its press.
    rec.log.clear();
    hits.remove_control(2);
    EXPECT_TRUE(hits.handle(E::make_drag(1, {0, 20}, {0, 10})));
    EXPECT_TRUE(hits.handle(E::make_touch(1, false, {0, 20})));
    EXPECT_TRUE(rec.log.empty());
    EXPECT_FALSE(hits.handle(E::make_touch(1, true, {120, 10})));  // nothing there any more

    hits.handle(E::make_mouse_button(MouseButton::left, true, {10, 10}));
    hits.clear();
    EXPECT_EQ(hits.mouse_capture(), OverlayHitTester::NO_CONTROL);
    EXPECT_FALSE(hits.handle(E::make_mouse_button(MouseButton::left, false, {10, 10})));
}

TEST(OverlayHitTester, HandlerMayRebuildControlsWhileAsked) {
    OverlayHitTester hits;
    hits.add_control(1, {0, 0, 50, 50}, 0);
    hits.add_control(2, {0, 0, 50, 50}, 1);
    std::vector<int> asked;
    hits.set_handler([&](int id, const InputEvent&) {
        asked.push_back(id);
        hits.remove_control(1);  // a press that closes the menu below
        return false;
    });
    EXPECT_FALSE(hits.handle(InputEvent::make_mouse_button(MouseButton::left, true, {5, 5})));
    EXPECT_EQ(asked, (std::vector<int>{2}));
    // No handler at all: nothing consumes.
    OverlayHitTester bare;
    bare.add_control(1, {0, 0, 50, 50});
    EXPECT_FALSE(bare.handle(InputEvent::make_mouse_button(MouseButton::left, true, {5, 5})));
}

}  // namespace
}  // namespace qv::engine
