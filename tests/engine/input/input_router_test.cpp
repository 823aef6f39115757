/*
 * Checks how input travels from SDL events to its consumers. The router tests record each handler
 * call in a shared string log, so comparing the log proves both who was asked and in what order,
 * while the value returned by route names who took the event. Another test sends events through a
 * headless Application to cover the queue in front of the router. The translator tests feed
 * hand-built SDL events in and inspect the two output lists, one for input events and one for
 * notifications.
 */
#include "engine/input/input_router.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "engine/app/application.hpp"
#include "engine/input/sdl_input_translator.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv::engine {
namespace {

// Scene node that logs each unhandled event under its own name and consumes it by returning true.
// The log is borrowed, so it must outlive any routing that reaches the node.
class SceneInput : public Node3D {
public:
    SceneInput(std::string name, std::vector<std::string>* log) : Node3D(std::move(name)), _log(log) {
        set_process_unhandled_input(true);
    }

protected:
    bool on_unhandled_input(const InputEvent& e) override {
        _log->push_back(name() + (e.pressed ? " down" : " other"));
        return true;
    }

private:
    std::vector<std::string>* _log;
};

TEST(InputRouter, OverlayControlsComeFirstThenTheScene) {
    SceneTree tree;
    std::vector<std::string> log;
    tree.root()->add_child(tree.create<SceneInput>("Scene", &log));
    InputRouter router;
    router.set_scene_tree(&tree);
    // The HUD takes presses in its top-left box only.
    const int hud = router.add_overlay_handler(
        [&log](const InputEvent& e) {
            log.push_back("hud");
            return e.position.x < 100.0f && e.position.y < 100.0f;
        },
        0);
    // Priority 10 puts this handler ahead of the hud at 0 although it was added later. Returning
    // false lets the event carry on.
    const int dialog = router.add_overlay_handler([&log](const InputEvent&) {
        log.push_back("dialog");
        return false;
    }, 10);

    // (50, 50) lies inside the hud's box, so the hud takes the press and the scene logs nothing.
    EXPECT_EQ(router.route(InputEvent::make_touch(0, true, {50, 50})), InputConsumer::overlay);
    EXPECT_EQ(log, (std::vector<std::string>{"dialog", "hud"}));
    log.clear();
    // (500, 400) is outside the box: both overlays decline and the scene gets its turn.
    EXPECT_EQ(router.route(InputEvent::make_touch(0, true, {500, 400})), InputConsumer::scene);
    EXPECT_EQ(log, (std::vector<std::string>{"dialog", "hud", "Scene down"}));

    // A handler removed while routing is not asked again; one added while
    // routing waits for the next event.
    log.clear();
    int late = 0;
    router.remove_overlay_handler(dialog);
    // At priority 5 this runs before the hud at 0, so the hud is removed before its turn in the
    // same pass. The new handler also has priority 0 and would come next, yet it must not see the
    // current event.
    const int self = router.add_overlay_handler([&](const InputEvent&) {
        log.push_back("self");
        router.remove_overlay_handler(hud);
        late = router.add_overlay_handler([&log](const InputEvent&) {
            log.push_back("late");
            return true;
        }, 0);
        return false;
    }, 5);
    EXPECT_EQ(router.route(InputEvent::make_key(Key::h, true)), InputConsumer::scene);
    EXPECT_EQ(log, (std::vector<std::string>{"self", "Scene down"}));
    // Must go before the next event, or it would run again and register a second late handler.
    // Only the late one then remains, hence the count of 1.
    router.remove_overlay_handler(self);
    log.clear();
    EXPECT_EQ(router.route(InputEvent::make_key(Key::h, true)), InputConsumer::overlay);
    EXPECT_EQ(log, (std::vector<std::string>{"late"}));
    EXPECT_EQ(router.overlay_handler_count(), 1u);
    EXPECT_TRUE(router.remove_overlay_handler(late));
    // Removing the same id twice reports false the second time.
    EXPECT_FALSE(router.remove_overlay_handler(late));

    // Without takers the event is unhandled.
    InputRouter bare;
    EXPECT_EQ(bare.route(InputEvent::make_key(Key::q, true)), InputConsumer::none);
}

TEST(InputRouter, InjectedEventsReachTheSceneInTheNextFrame) {
    auto clock = std::make_unique<ManualClock>();
    Application app(PlatformInfo{}, std::move(clock));
    AppSettings s;
    s.headless = true;
    s.null_audio = true;
    ASSERT_TRUE(app.start(s));
    std::vector<std::string> log;
    app.tree().root()->add_child(app.tree().create<SceneInput>("Scene", &log));
    app.input().add_overlay_handler([&log](const InputEvent& e) {
        log.push_back("hud");
        return e.type == InputEventType::magnify_gesture;
    });
    app.inject_input(InputEvent::make_magnify(1.5f, {10, 10}));
    app.inject_input(InputEvent::make_mouse_button(MouseButton::wheel_up, true, {10, 10}));
    // Injecting only queues the events; nothing is delivered until the frame is stepped.
    EXPECT_TRUE(log.empty());
    app.step_frame();
    // The magnify event stops at the hud and gives the first entry. The wheel press is declined by
    // the hud and goes on to the scene, giving the other two.
    EXPECT_EQ(log, (std::vector<std::string>{"hud", "hud", "Scene down"}));
}

// Builds a finger event on device 1. SDL gives finger positions and movement as fractions of the
// window, not pixels.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, float dx = 0, float dy = 0) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.dx = dx;
    e.tfinger.dy = dy;
    return e;
}

TEST(SdlInputTranslator, TouchesGetSmallReusedIndicesInWindowPixels) {
    SdlInputTranslator t;
    t.set_window_size({1000, 500});
    // Only device 1 counts as a touch screen; device 2 below plays the trackpad.
    t.set_touch_device_classifier([](std::int64_t id) { return id == 1; });
    std::vector<InputEvent> in;
    std::vector<Notification> notes;
    t.translate(finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f), in, notes);
    t.translate(finger(SDL_FINGERDOWN, 91, 0.1f, 0.2f), in, notes);
    t.translate(finger(SDL_FINGERMOTION, 91, 0.2f, 0.2f, 0.1f, 0.0f), in, notes);
    t.translate(finger(SDL_FINGERUP, 77, 0.5f, 0.5f), in, notes);
    t.translate(finger(SDL_FINGERDOWN, 12, 0.9f, 0.9f), in, notes);
    t.translate(finger(SDL_FINGERUP, 555, 0.9f, 0.9f), in, notes);  // never went down
    // Six calls give five events, since the release of unknown finger 555 yields nothing.
    ASSERT_EQ(in.size(), 5u);
    EXPECT_EQ(in[0].type, InputEventType::screen_touch);
    EXPECT_EQ(in[0].touch_index, 0);
    // 0.5 of 1000 by 0.5 of 500 gives (500, 250); the drag's 0.1 of the width likewise becomes 100
    // pixels.
    EXPECT_EQ(in[0].position, glm::vec2(500, 250));
    EXPECT_EQ(in[1].touch_index, 1);
    EXPECT_EQ(in[2].type, InputEventType::screen_drag);
    EXPECT_EQ(in[2].touch_index, 1);
    EXPECT_EQ(in[2].relative, glm::vec2(100, 0));
    EXPECT_FALSE(in[3].pressed);
    EXPECT_EQ(in[3].touch_index, 0);
    EXPECT_EQ(in[4].touch_index, 0);  // the freed index is reused
    // Fingers 91 and 12 are still down.
    EXPECT_EQ(t.touch_count(), 2u);

    // Trackpad fingers do not touch; their spread magnifies.
    in.clear();
    SDL_Event pad = finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f);
    pad.tfinger.touchId = 2;
    t.translate(pad, in, notes);
    SDL_Event pinch{};
    pinch.type = SDL_MULTIGESTURE;
    pinch.mgesture.touchId = 2;
    pinch.mgesture.dDist = 0.1f;
    t.translate(pinch, in, notes);
    // The trackpad finger yields no event, so the pinch is the only one.
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].type, InputEventType::magnify_gesture);
    EXPECT_GT(in[0].factor, 1.0f);
    EXPECT_TRUE(notes.empty());
}

TEST(SdlInputTranslator, MouseKeysAndSystemEvents) {
    SdlInputTranslator t;
    std::vector<InputEvent> in;
    std::vector<Notification> notes;
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 2;
    e.wheel.preciseY = 2.0f;
    e.wheel.mouseX = 30;
    e.wheel.mouseY = 40;
    t.translate(e, in, notes);
    // Two notches: press and release of the wheel-up button each.
    ASSERT_EQ(in.size(), 4u);
    EXPECT_EQ(in[0].button, MouseButton::wheel_up);
    EXPECT_TRUE(in[0].pressed);
    EXPECT_FALSE(in[1].pressed);
    EXPECT_EQ(in[0].position, glm::vec2(30, 40));

    in.clear();
    // No whole notch but a precise movement of 0.25 becomes a pan gesture instead of wheel
    // buttons, with the sign of y flipped.
    e.wheel.y = 0;
    e.wheel.preciseY = 0.25f;
    t.translate(e, in, notes);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].type, InputEventType::pan_gesture);
    EXPECT_LT(in[0].delta.y, 0.0f);

    in.clear();
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.button = SDL_BUTTON_RIGHT;
    b.button.x = 7;
    b.button.y = 8;
    t.translate(b, in, notes);
    b.button.which = SDL_TOUCH_MOUSEID;  // a copy of a touch: dropped
    t.translate(b, in, notes);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].button, MouseButton::right);
    // The mask already includes the button being pressed.
    EXPECT_EQ(in[0].button_mask, mouse_button_bit(MouseButton::right));

    in.clear();
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.sym = SDLK_w;
    t.translate(k, in, notes);
    k.key.repeat = 1;
    t.translate(k, in, notes);
    // The back key becomes a go-back notification and not a key event, so the input list stays at
    // two.
    k.key.keysym.sym = SDLK_AC_BACK;
    k.key.repeat = 0;
    t.translate(k, in, notes);
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].key, Key::w);
    EXPECT_FALSE(in[0].echo);
    EXPECT_TRUE(in[1].echo);

    SDL_Event bg{};
    bg.type = SDL_APP_WILLENTERBACKGROUND;
    t.translate(bg, in, notes);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    t.translate(quit, in, notes);
    // The notes were never cleared in this test, so this also shows that the wheel, mouse and
    // ordinary key events added none.
    EXPECT_EQ(notes, (std::vector<Notification>{Notification::go_back_request, Notification::application_paused,
                                                Notification::close_request}));
    // Quitting sets this flag as well as sending the close notification.
    EXPECT_TRUE(t.quit_requested());
}

}  // namespace
}  // namespace qv::engine
