#pragma once
// Turns SDL events into engine input events and system notifications.
// Touch-screen fingers become screen touches and drags with small indices;
// fingers on a trackpad become magnify gestures; mouse events that SDL
// synthesises from touches are dropped so that a tap never arrives twice.
// Wheel notches become wheel-button presses and releases; fractional scrolling
// (a trackpad) becomes pan gestures. Typed text becomes text events.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/input/input_event.hpp"
#include "engine/scene/node3d.hpp"

union SDL_Event;

namespace qv::engine {

class SdlInputTranslator {
public:
    // Pixels of pan per unit of precise scrolling.
    static constexpr float PAN_PIXELS_PER_SCROLL_UNIT = 20.0f;
    // Magnify factor per unit of relative finger spread on a trackpad.
    static constexpr float MAGNIFY_PER_SPREAD = 2.0f;

    SdlInputTranslator();

    // Window size in pixels: touch coordinates arrive normalised to it.
    void set_window_size(const glm::vec2& size) { _window_size = size; }
    // Tells direct touch screens (true) from trackpads; SDL's own answer by default.
    void set_touch_device_classifier(std::function<bool(std::int64_t touch_id)> is_touch_screen);

    // Appends what the SDL event means; most events mean nothing.
    void translate(const SDL_Event& event, std::vector<InputEvent>& input, std::vector<Notification>& notifications);

    // Asks the platform for typed text (on a phone: shows its keyboard) while
    // a text field has the focus, and stops asking when none has.
    static void set_text_input_active(bool active);

    // Fingers down now.
    std::size_t touch_count() const { return _fingers.size(); }
    // True once a quit or window-close event has been seen.
    bool quit_requested() const { return _quit; }
    // Set by window resize events; cleared by taking it.
    std::optional<glm::vec2> take_resized();

private:
    int _touch_index_for(std::int64_t finger);
    glm::vec2 _mouse_position() const { return _mouse; }

    glm::vec2 _window_size{1.0f};
    glm::vec2 _mouse{0.0f};
    std::uint32_t _buttons = 0;
    std::map<std::int64_t, int> _fingers;  // SDL finger id -> touch index
    std::function<bool(std::int64_t)> _is_touch_screen;
    std::optional<glm::vec2> _resized;
    bool _quit = false;
};

}  // namespace qv::engine
