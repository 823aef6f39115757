/*
 * Feeds made-up input events to an InputController and checks two results: the state of the camera
 * rig and the log of hook calls. The fixture's hooks answer from plain flags that a test sets
 * before it sends events. Camera gestures show up in the rig, while taps and orders append strings
 * to the log, so the log also proves the order of decisions. The controller remembers presses and
 * fingers between events, so a test has to send whole sequences of press, motion and release.
 */
#include "presentation/shell/input_controller.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/arena_camera.hpp"

namespace qv {
namespace {

using engine::InputEvent;
using engine::Key;
using engine::MouseButton;

const glm::vec2 VIEW(1280.0f, 720.0f);
const glm::vec2 CENTRE(640.0f, 360.0f);

// The arena frame and its camera, a controller over them, and a log of every
// hook the controller called.
struct Fixture : test::ArenaCamera {
    std::vector<std::string> calls;
    // What lies under a point: an own unit, an enemy unit, a structure; the HUD.
    bool own_unit = false;
    bool enemy_unit = false;
    bool structure = false;
    bool ghost = false;
    bool hud_eats_tap = false;
    // The default of 1e9 lies beyond every point of the 720 pixel high view, so nothing is blocked
    // until a test lowers it.
    float hud_chrome_above_y = 1e9f;  // points with y beyond this are HUD chrome
    glm::dvec2 last_move{-1.0};
    std::unique_ptr<InputController> input;

    explicit Fixture(bool plateaus = false) : test::ArenaCamera(plateaus, VIEW) {
        // The hooks capture this, so a fixture has to stay at the address where it was built.
        InputHooks hooks;
        hooks.viewport_size = [] { return VIEW; };
        hooks.hud_blocks_gameplay_screen_pos = [this](const glm::vec2& p) { return p.y > hud_chrome_above_y; };
        // Logs the question even when the answer is false. That is why "hud_tap" stands first in
        // the log of every left tap, including those that go on to give an order.
        hooks.hud_consume_battlefield_tap = [this] {
            calls.push_back("hud_tap");
            return hud_eats_tap;
        };
        hooks.local_player_is_ghost_spectator = [this] { return ghost; };
        hooks.clear_local_selection = [this] { calls.push_back("clear"); };
        hooks.select_all_owned_units = [this] { calls.push_back("select_all"); };
        // No own unit is reported as -1, while the two enemy hooks report nothing found as an
        // empty object.
        hooks.own_unit_at_screen = [this](const glm::vec2&) { return own_unit ? std::int64_t{7} : std::int64_t{-1}; };
        hooks.enemy_unit_at_screen = [this](const glm::vec2&) { return enemy_unit ? Json{{"id", 9}} : Json::object(); };
        hooks.enemy_structure_at_screen = [this](const glm::vec2&) {
            return structure ? Json{{"id", 3}, {"picked_kind", "barricade"}} : Json::object();
        };
        hooks.issue_move_order = [this](const glm::dvec2& t) {
            calls.push_back("move");
            last_move = t;
        };
        hooks.issue_attack_unit_order = [this](const Json&) { calls.push_back("attack_unit"); };
        hooks.issue_attack_structure_order = [this](const Json&) { calls.push_back("attack_structure"); };
        hooks.focus_home = [this] { calls.push_back("home"); };
        hooks.play_select = [this] { calls.push_back("select_sound"); };
        // The rig, frame and terrain belong to the base class, so they exist before the controller
        // and are destroyed after it.
        input = std::make_unique<InputController>(rig, frame, terrain, std::move(hooks));
    }

    void send(const InputEvent& e) { input->handle_unhandled_input(e); }
    // Takes two points so that a test can release away from the press. No motion event is sent
    // between them, so the controller can judge the distance only at the release.
    void click(const glm::vec2& down, const glm::vec2& up) {
        send(InputEvent::make_mouse_button(MouseButton::left, true, down));
        send(InputEvent::make_mouse_button(MouseButton::left, false, up));
    }
    void touch(int index, bool pressed, const glm::vec2& p) { send(InputEvent::make_touch(index, pressed, p)); }
    void drag(int index, const glm::vec2& p, const glm::vec2& rel) { send(InputEvent::make_drag(index, p, rel)); }
};

TEST(InputController, TapSlopDecidesBetweenTapAndNothing) {
    struct Case {
        float release_dx;
        bool tap;
    };
    // The tap limit of 18 pixels is inclusive: 18.0 still taps and 18.5 does not. Each case gets a
    // new fixture, so no log or press carries over.
    for (const Case c : {Case{0.0f, true}, Case{18.0f, true}, Case{18.5f, false}}) {
        Fixture f;
        f.click(CENTRE, CENTRE + glm::vec2(c.release_dx, 0.0f));
        // The move is the last entry because "hud_tap" comes before it. The test for an empty log
        // must come first, since back() on an empty vector is undefined.
        EXPECT_EQ(!f.calls.empty() && f.calls.back() == "move", c.tap) << c.release_dx;
        EXPECT_FALSE(f.input->press_active());
    }
}

TEST(InputController, DragStartsAtEightPixelsAndPansTheWholeMotionWithoutTapping) {
    Fixture f;
    const glm::dvec2 start_focus = f.rig.focus();
    // Both ground points are read before the press, because the same pixel maps to other ground
    // once the camera has panned.
    const glm::dvec2 ground_at_press = f.input->screen_to_camera_mu_unclamped(CENTRE);
    const glm::dvec2 ground_8px = f.input->screen_to_camera_mu_unclamped(CENTRE + glm::vec2(8.0f, 0.0f));
    f.send(InputEvent::make_mouse_button(MouseButton::left, true, CENTRE));
    // 7 pixels: still a possible tap, nothing moves.
    f.send(InputEvent::make_mouse_motion(CENTRE + glm::vec2(7.0f, 0.0f), glm::vec2(7.0f, 0.0f)));
    EXPECT_FALSE(f.input->press_dragged());
    EXPECT_EQ(f.rig.focus(), start_focus);
    // 8 pixels: a drag, and the first step covers all the motion since the press.
    f.send(InputEvent::make_mouse_motion(CENTRE + glm::vec2(8.0f, 0.0f), glm::vec2(1.0f, 0.0f)));
    EXPECT_TRUE(f.input->press_dragged());
    // The second motion event carries only 1 pixel of relative movement. A pan built from that
    // alone would cover about an eighth of the expected distance, so this catches a lost first 7
    // pixels.
    const glm::dvec2 moved = f.rig.focus() - start_focus;
    EXPECT_NEAR(moved.x, (ground_at_press - ground_8px).x, 1.0);
    EXPECT_NEAR(moved.y, (ground_at_press - ground_8px).y, 1.0);
    // The ground point under the finger follows the finger.
    const glm::dvec2 under = f.input->screen_to_camera_mu_unclamped(CENTRE + glm::vec2(8.0f, 0.0f));
    EXPECT_NEAR(under.x, ground_at_press.x, 1.0);
    // Back to the start and release: no tap.
    f.send(InputEvent::make_mouse_motion(CENTRE, glm::vec2(-8.0f, 0.0f)));
    // The release is 0 pixels from the press, well inside the tap limit, so only the memory of the
    // drag keeps this from being a tap.
    f.send(InputEvent::make_mouse_button(MouseButton::left, false, CENTRE));
    EXPECT_TRUE(f.calls.empty());
}

TEST(InputController, PinchHasADeadZoneAndZoomsAboutTheMidpoint) {
    Fixture f;
    const glm::vec2 a(540.0f, 360.0f);
    f.touch(0, true, a);
    // The fingers stand at x 540 and 740 on the same height, so the distance between them is 200
    // and later changes follow x alone.
    f.touch(1, true, a + glm::vec2(200.0f, 0.0f));
    EXPECT_TRUE(f.input->pinch_active());
    EXPECT_DOUBLE_EQ(f.input->pinch_last_distance(), 200.0);
    const double zoom = f.rig.zoom();
    // A change of 4 pixels stays inside the dead zone. The reference distance stays at 200 too, so
    // small movements add up instead of being lost one by one.
    f.drag(1, a + glm::vec2(204.0f, 0.0f), glm::vec2(4.0f, 0.0f));
    EXPECT_DOUBLE_EQ(f.rig.zoom(), zoom);
    EXPECT_DOUBLE_EQ(f.input->pinch_last_distance(), 200.0);

    // Half of the coming distance of 206, the midpoint between x 540 and 746. Its ground point is
    // read before the zoom, to compare with afterwards.
    const glm::vec2 mid = a + glm::vec2(103.0f, 0.0f);
    const glm::dvec2 ground = f.input->screen_to_camera_mu_unclamped(mid);
    f.drag(1, a + glm::vec2(206.0f, 0.0f), glm::vec2(2.0f, 0.0f));
    // The zoom is scaled by old distance over new, 200 / 206 or about 0.97, so spreading the
    // fingers lowers it. All 6 pixels since the reference count, not just the 2 of this event.
    EXPECT_NEAR(f.rig.zoom(), zoom * 200.0 / 206.0, 1e-9);
    const glm::dvec2 after = f.input->screen_to_camera_mu_unclamped(mid);
    EXPECT_NEAR(after.x, ground.x, 2.0);
    EXPECT_NEAR(after.y, ground.y, 2.0);

    // Lifting both fingers taps nothing, and the last finger neither pans nor taps.
    f.touch(0, false, a);
    EXPECT_FALSE(f.input->pinch_active());
    const glm::dvec2 focus = f.rig.focus();
    // A move of 194 pixels would be a drag for a fresh finger, but this one is left over from the
    // pinch and must stay inert until it lifts.
    f.drag(1, a + glm::vec2(400.0f, 50.0f), glm::vec2(194.0f, 50.0f));
    EXPECT_EQ(f.rig.focus(), focus);
    f.touch(1, false, a + glm::vec2(400.0f, 50.0f));
    EXPECT_TRUE(f.calls.empty());
    // A fresh touch works again.
    f.touch(0, true, CENTRE);
    f.touch(0, false, CENTRE);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"hud_tap", "move"}));
}

TEST(InputController, HudChromeUnderASecondFingerCancelsTheDragAndLeavesTheFirstInert) {
    Fixture f;
    // Points at y 700 now count as chrome, while CENTRE at y 360 stays battlefield.
    f.hud_chrome_above_y = 650.0f;
    f.touch(0, true, CENTRE);
    f.drag(0, CENTRE + glm::vec2(20.0f, 0.0f), glm::vec2(20.0f, 0.0f));
    EXPECT_TRUE(f.input->press_dragged());
    f.touch(1, true, glm::vec2(100.0f, 700.0f));  // lands on the HUD
    EXPECT_FALSE(f.input->press_active());
    // An index of -1 means that no finger owns the press.
    EXPECT_EQ(f.input->primary_touch_index(), -1);
    const glm::dvec2 focus = f.rig.focus();
    f.drag(0, CENTRE + glm::vec2(120.0f, 0.0f), glm::vec2(100.0f, 0.0f));
    EXPECT_EQ(f.rig.focus(), focus);
    // The finger lifts exactly where it went down, yet there is no tap, because the press was
    // already cancelled.
    f.touch(0, false, CENTRE);
    EXPECT_TRUE(f.calls.empty());

    // A left press over the chrome does nothing either; its wheel notches still zoom.
    f.click(glm::vec2(100.0f, 700.0f), glm::vec2(100.0f, 700.0f));
    EXPECT_TRUE(f.calls.empty());
    const double zoom = f.rig.zoom();
    f.send(InputEvent::make_mouse_button(MouseButton::wheel_up, true, glm::vec2(100.0f, 700.0f)));
    EXPECT_NEAR(f.rig.zoom(), zoom - CameraRig::CAMERA_ZOOM_STEP, 1e-9);
}

TEST(InputController, TapsAndRightClicksResolveInTheirFixedOrder) {
    // The cases fix the order for a left tap: the HUD is asked first, then come the ghost check,
    // own unit, enemy unit, structure and open ground. A right click neither asks the HUD nor
    // selects own units: with all three targets under the pointer it attacks the enemy unit.
    struct Case {
        const char* name;
        bool own, enemy, structure, ghost, hud_eats;
        bool right_button;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"own unit over enemy", true, true, true, false, false, false, {"hud_tap", "select_all", "select_sound"}},
        {"right click attacks the enemy", true, true, true, false, false, true, {"attack_unit"}},
        {"enemy unit over structure", false, true, true, false, false, false, {"hud_tap", "attack_unit"}},
        {"structure", false, false, true, false, false, false, {"hud_tap", "attack_structure"}},
        {"open ground", false, false, false, false, false, false, {"hud_tap", "move"}},
        {"right click on ground", false, false, false, false, false, true, {"move"}},
        {"shop sheet open", true, true, true, false, true, false, {"hud_tap"}},
        {"ghost spectator", true, true, true, true, false, false, {"hud_tap", "clear"}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.own_unit = c.own;
        f.enemy_unit = c.enemy;
        f.structure = c.structure;
        f.ghost = c.ghost;
        f.hud_eats_tap = c.hud_eats;
        const glm::vec2 at(300.0f, 200.0f);
        // Read before the click, because a ghost's tap moves the camera and the same pixel would
        // then give other ground.
        const glm::dvec2 ground = f.input->screen_to_mu(at);
        if (c.right_button) {
            // Press and release are both sent, and the exact comparison of the log shows that the
            // pair gives one order, not two.
            f.send(InputEvent::make_mouse_button(MouseButton::right, true, at));
            f.send(InputEvent::make_mouse_button(MouseButton::right, false, at));
        } else {
            f.click(at, at);
        }
        EXPECT_EQ(f.calls, c.calls) << c.name;
        if (c.ghost) {
            // The camera centres on the tapped ground.
            const glm::dvec2 focus = f.rig.focus();
            // The expected point goes through the rig's own clamp, since the tapped ground itself
            // may lie where the focus is not allowed.
            EXPECT_NEAR(glm::length(focus - f.rig.clamp_camera_focus_to_visible_map(ground)), 0.0, 1e-6);
        }
    }
}

TEST(InputController, WheelZoomKeepsTheGroundUnderThePointerAndStopsAtTheLimit) {
    for (const bool plateaus : {false, true}) {
        Fixture f(plateaus);
        // The pointer over the first plateau when there are plateaus.
        if (plateaus) f.rig.focus_mu(f.frame.plateau_centers_mu[0]);
        // On flat ground the pointer is off centre, so the focus has to shift to hold the ground
        // point. With plateaus it stays at the centre, where the plateau has just been brought.
        const glm::vec2 pointer = plateaus ? CENTRE : glm::vec2(420.0f, 300.0f);
        if (plateaus) {
            const glm::dvec2 under = f.input->screen_to_camera_mu_unclamped(pointer);
            // Guards the setup: without raised ground under the pointer, this round would only
            // repeat the flat one.
            ASSERT_GT(f.terrain.terrain_height_world(under.x, under.y), 0.5);
        }
        const glm::dvec2 ground = f.input->screen_to_camera_mu_unclamped(pointer);
        const double zoom = f.rig.zoom();
        f.send(InputEvent::make_mouse_button(MouseButton::wheel_up, true, pointer));
        // The release of a wheel notch must not zoom again, as the check below allows one step for
        // both events.
        f.send(InputEvent::make_mouse_button(MouseButton::wheel_up, false, pointer));
        EXPECT_NEAR(f.rig.zoom(), zoom - CameraRig::CAMERA_ZOOM_STEP, 1e-9);
        const glm::dvec2 after = f.input->screen_to_camera_mu_unclamped(pointer);
        EXPECT_NEAR(after.x, ground.x, 15.0) << plateaus;
        EXPECT_NEAR(after.y, ground.y, 15.0) << plateaus;
        f.send(InputEvent::make_mouse_button(MouseButton::wheel_down, true, pointer));
        EXPECT_NEAR(f.rig.zoom(), zoom, 1e-9);
    }
    Fixture f;
    f.rig.set_zoom(CameraRig::CAMERA_ZOOM_MIN);
    const glm::dvec2 focus = f.rig.focus();
    // At the near limit the zoom cannot change, so the focus must not creep towards this
    // off-centre pointer either.
    f.send(InputEvent::make_mouse_button(MouseButton::wheel_up, true, glm::vec2(100.0f, 100.0f)));
    EXPECT_DOUBLE_EQ(f.rig.zoom(), CameraRig::CAMERA_ZOOM_MIN);
    EXPECT_EQ(f.rig.focus(), focus);
    // A magnify factor of 0 or less counts as 0.01, and the zoom stops at the far limit.
    f.send(InputEvent::make_magnify(0.0f, CENTRE));
    EXPECT_DOUBLE_EQ(f.rig.zoom(), CameraRig::CAMERA_ZOOM_MAX);
    // A factor that is no number changes nothing.
    f.send(InputEvent::make_magnify(std::nanf(""), CENTRE));
    // NaN equals nothing, itself included, so a zoom spoilt by it would fail this check.
    EXPECT_DOUBLE_EQ(f.rig.zoom(), CameraRig::CAMERA_ZOOM_MAX);
}

TEST(InputController, KeysMoveTheCameraAndRepeatsDoNothing) {
    Fixture f;
    const glm::dvec2 focus = f.rig.focus();
    f.send(InputEvent::make_key(Key::w, true));
    EXPECT_NEAR(f.rig.focus().y, focus.y - CameraRig::KEYBOARD_PAN_MU, 1e-9);
    // The third argument marks a key repeat. After the repeat and the release the focus is still
    // just one step from the start.
    f.send(InputEvent::make_key(Key::w, true, true));
    f.send(InputEvent::make_key(Key::w, false));
    EXPECT_NEAR(f.rig.focus().y, focus.y - CameraRig::KEYBOARD_PAN_MU, 1e-9);
    f.send(InputEvent::make_key(Key::right, true));
    EXPECT_NEAR(f.rig.focus().x, focus.x + CameraRig::KEYBOARD_PAN_MU, 1e-9);
    const double zoom = f.rig.zoom();
    f.send(InputEvent::make_key(Key::e, true));
    EXPECT_NEAR(f.rig.zoom(), zoom + CameraRig::CAMERA_ZOOM_STEP, 1e-9);
    f.send(InputEvent::make_key(Key::h, true));
    // Panning and zooming by key call no hook, so "home" is the only entry.
    EXPECT_EQ(f.calls, std::vector<std::string>{"home"});
}

TEST(InputController, ATrackpadScrollPansByClampedGroundPoints) {
    Fixture f;
    const glm::dvec2 focus = f.rig.focus();
    // Worked out before the event, while the camera still stands where the scroll begins.
    const glm::dvec2 expected = f.input->screen_to_mu(CENTRE) - f.input->screen_to_mu(CENTRE + glm::vec2(0.0f, 40.0f));
    f.send(InputEvent::make_pan(glm::vec2(0.0f, 40.0f), CENTRE));
    EXPECT_NEAR(f.rig.focus().y, focus.y + expected.y, 1e-6);
    // Guards the check above: if both points gave the same ground, it would pass without any pan.
    EXPECT_LT(expected.y, 0.0);
}

TEST(InputController, WithoutACameraPointsConvertToTheFocus) {
    MapFrame frame;
    TerrainHeight terrain;
    CameraRig rig(frame, terrain);
    InputController input(rig, frame, terrain, InputHooks{});
    EXPECT_EQ(input.screen_to_camera_mu_unclamped(glm::vec2(5.0f, 5.0f)), rig.focus());
    // Every hook empty: events are taken and nothing breaks.
    input.handle_unhandled_input(InputEvent::make_mouse_button(MouseButton::left, true, CENTRE));
    input.handle_unhandled_input(InputEvent::make_mouse_button(MouseButton::left, false, CENTRE));
    // Finger 3 never went down, so this is a release without a press and has to be ignored.
    input.handle_unhandled_input(InputEvent::make_touch(3, false, CENTRE));
    EXPECT_FALSE(input.press_active());
}

}  // namespace
}  // namespace qv
