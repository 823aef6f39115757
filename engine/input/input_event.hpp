#pragma once
// Engine input events, independent of the platform layer that produced them
// (SDL on every target, or a test that injects them). Positions are window
// pixels, x to the right and y down.
#include <cstdint>
#include <string>

#include <glm/glm.hpp>

namespace qv::engine {

enum class InputEventType : std::uint8_t {
    key,
    mouse_button,
    mouse_motion,
    screen_touch,     // a finger down or up on a touch screen
    screen_drag,      // a finger moving on a touch screen
    magnify_gesture,  // trackpad pinch: factor above 1 spreads the fingers
    pan_gesture,      // trackpad two-finger scroll: delta in pixels
    text,             // typed text in UTF-8, after the keyboard layout and any input method
};

// Wheel notches arrive as a press and a release of a wheel button.
enum class MouseButton : std::uint8_t {
    none = 0,
    left = 1,
    right = 2,
    middle = 3,
    wheel_up = 4,
    wheel_down = 5,
    wheel_left = 6,
    wheel_right = 7,
    extra_1 = 8,
    extra_2 = 9,
};

// Bits of `button_mask`: 1 << (button - 1).
constexpr std::uint32_t mouse_button_bit(MouseButton b) {
    return b == MouseButton::none ? 0u : 1u << (static_cast<unsigned>(b) - 1u);
}

enum class Key : std::uint16_t {
    unknown = 0,
    a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
    num_0, num_1, num_2, num_3, num_4, num_5, num_6, num_7, num_8, num_9,
    up, down, left, right,
    escape, enter, space, tab, backspace, delete_key, insert, home, end, page_up, page_down,
    shift, ctrl, alt, meta,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    minus, equal, comma, period, slash,
    back,  // the Android back button
    keypad_plus, keypad_minus,
};

struct InputEvent {
    InputEventType type = InputEventType::key;
    bool pressed = false;
    // A key press repeated by holding the key down.
    bool echo = false;
    Key key = Key::unknown;
    MouseButton button = MouseButton::none;
    // Buttons held during the event.
    std::uint32_t button_mask = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool double_click = false;
    // Touch events: the finger's index, 0 for the first finger down, reused
    // after the finger lifts.
    int touch_index = -1;
    glm::vec2 position{0.0f};
    // Motion since the previous event of the same pointer or finger.
    glm::vec2 relative{0.0f};
    // Pan gestures.
    glm::vec2 delta{0.0f};
    // Magnify gestures.
    float factor = 1.0f;
    // Text events: what was typed (one letter or a composed word), UTF-8.
    std::string text;

    bool is_pointer() const {
        return type == InputEventType::mouse_button || type == InputEventType::mouse_motion ||
               type == InputEventType::screen_touch || type == InputEventType::screen_drag ||
               type == InputEventType::magnify_gesture || type == InputEventType::pan_gesture;
    }

    static InputEvent make_key(Key key, bool pressed, bool echo = false);
    static InputEvent make_mouse_button(MouseButton button, bool pressed, const glm::vec2& position);
    static InputEvent make_mouse_motion(const glm::vec2& position, const glm::vec2& relative,
                                        std::uint32_t button_mask = 0);
    static InputEvent make_touch(int index, bool pressed, const glm::vec2& position);
    static InputEvent make_drag(int index, const glm::vec2& position, const glm::vec2& relative);
    static InputEvent make_magnify(float factor, const glm::vec2& position);
    static InputEvent make_pan(const glm::vec2& delta, const glm::vec2& position);
    static InputEvent make_text(std::string text);
};

}  // namespace qv::engine
