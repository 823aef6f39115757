/*
 * Builds input events, with one factory per event type. Each starts from a default InputEvent,
 * sets the type and the fields that type uses, and leaves the rest at their defaults, so a reader
 * should check the type first. No factory sets shift, ctrl, alt or double_click; a caller that
 * knows them fills them in on the returned value.
 */
#include "engine/input/input_event.hpp"

#include <utility>

namespace qv::engine {

InputEvent InputEvent::make_key(Key key, bool pressed, bool echo) {
    InputEvent e;
    e.type = InputEventType::key;
    e.key = key;
    e.pressed = pressed;
    e.echo = echo;
    return e;
}

InputEvent InputEvent::make_mouse_button(MouseButton button, bool pressed, const glm::vec2& position) {
    InputEvent e;
    e.type = InputEventType::mouse_button;
    e.button = button;
    e.pressed = pressed;
    e.position = position;
    // Only this button's bit is set: pressing right (2) gives 1 << 1 = 2, and a release gives 0.
    // Other buttons held at the time are not included.
    e.button_mask = pressed ? mouse_button_bit(button) : 0u;
    return e;
}

InputEvent InputEvent::make_mouse_motion(const glm::vec2& position, const glm::vec2& relative,
                                         std::uint32_t button_mask) {
    InputEvent e;
    e.type = InputEventType::mouse_motion;
    e.position = position;
    e.relative = relative;
    e.button_mask = button_mask;
    return e;
}

InputEvent InputEvent::make_touch(int index, bool pressed, const glm::vec2& position) {
    InputEvent e;
    e.type = InputEventType::screen_touch;
    e.touch_index = index;
    e.pressed = pressed;
    e.position = position;
    return e;
}

// A drag leaves pressed false although the finger is down; touch_index ties it to the touch that
// began it.
InputEvent InputEvent::make_drag(int index, const glm::vec2& position, const glm::vec2& relative) {
    InputEvent e;
    e.type = InputEventType::screen_drag;
    e.touch_index = index;
    e.position = position;
    e.relative = relative;
    return e;
}

InputEvent InputEvent::make_magnify(float factor, const glm::vec2& position) {
    InputEvent e;
    e.type = InputEventType::magnify_gesture;
    e.factor = factor;
    e.position = position;
    return e;
}

InputEvent InputEvent::make_pan(const glm::vec2& delta, const glm::vec2& position) {
    InputEvent e;
    e.type = InputEventType::pan_gesture;
    e.delta = delta;
    e.position = position;
    return e;
}

InputEvent InputEvent::make_text(std::string text) {
    InputEvent e;
    e.type = InputEventType::text;
    e.text = std::move(text);
    return e;
}

}  // namespace qv::engine
