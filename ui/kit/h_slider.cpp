/*
 * Turns a pointer position into a value and draws the value back as a handle position. Both
 * directions inset the track by the handle's radius at each end, so the handle's centre lies under
 * the pointer apart from snapping. A press starts a drag and sets the value at once, motion counts
 * only during a drag, and the release ends it. Changes made through the pointer or by a caller
 * both go through set_value.
 */
#include "ui/kit/h_slider.hpp"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr float GRAB_RADIUS_PX = 12.0f;
constexpr float TRACK_HEIGHT_PX = 8.0f;

}  // namespace

HSlider::HSlider(std::string name) : Control(std::move(name)) {}

double HSlider::_snapped(double v) const {
    const double lo = std::min(min_value, max_value);
    const double hi = std::max(min_value, max_value);
    if (!std::isfinite(v)) v = lo;
    v = std::clamp(v, lo, hi);
    // Steps are counted from the low end, and the second clamp catches a last step that
    // overshoots: in 0..10 with step 4, 10 rounds to 12 and comes back to 10.
    if (step > 0.0) v = std::clamp(lo + std::round((v - lo) / step) * step, lo, hi);
    return v;
}

void HSlider::set_value(double v) {
    const double snapped = _snapped(v);
    // An unchanged value stays silent, so a drag within one step does not emit repeatedly. The new
    // value is stored before the signal, so listeners already read it.
    if (snapped == _value) return;
    _value = snapped;
    value_changed.emit(_value);
}

double HSlider::value_at(float x) const {
    // At least one pixel, so a slider no wider than its handle does not divide by zero. With width
    // 124 the usable part is 100, and a pointer 62 pixels in gives t = 0.5.
    const float usable = std::max(1.0f, rect().w - 2.0f * GRAB_RADIUS_PX);
    const double t = std::clamp((x - rect().x - GRAB_RADIUS_PX) / usable, 0.0f, 1.0f);
    return _snapped(min_value + t * (max_value - min_value));
}

bool HSlider::gui_input(const engine::InputEvent& event) {
    using engine::InputEventType;
    const bool press_kind = event.type == InputEventType::mouse_button || event.type == InputEventType::screen_touch;
    const bool left = event.type == InputEventType::screen_touch || event.button == engine::MouseButton::left;
    if (press_kind && left) {
        if (event.pressed) {
            _dragging = true;
            set_value(value_at(event.position.x));
        } else if (_dragging) {
            // The flag is cleared before the signal goes out. A release without a drag is still
            // reported as used but emits nothing.
            _dragging = false;
            drag_ended.emit();
        }
        return true;
    }
    if (_dragging && (event.type == InputEventType::mouse_motion || event.type == InputEventType::screen_drag)) {
        set_value(value_at(event.position.x));
        return true;
    }
    return false;
}

glm::vec2 HSlider::_content_minimum_size(const TextMetrics&) const {
    return {4.0f * GRAB_RADIUS_PX, 2.0f * GRAB_RADIUS_PX};
}

void HSlider::_draw_self(const UiCanvas& canvas, const glm::vec4& tint) const {
    const engine::OverlayRect& r = rect();
    const float cy = r.y + r.h * 0.5f;
    const engine::OverlayRect track{r.x + GRAB_RADIUS_PX, cy - TRACK_HEIGHT_PX * 0.5f,
                                    std::max(0.0f, r.w - 2.0f * GRAB_RADIUS_PX), TRACK_HEIGHT_PX};
    const double span = max_value - min_value;
    // An empty range puts the handle at the left end instead of dividing by zero.
    const float t = span != 0.0 ? static_cast<float>((_value - min_value) / span) : 0.0f;
    const engine::OverlayRect filled{track.x, track.y, track.w * t, track.h};
    if (StyleBoxPtr s = theme_style("slider")) {
        s->draw(canvas.list, track, tint);
    } else {
        canvas.list.add_rect_filled(track, glm::vec4(0.03f, 0.034f, 0.032f, 1.0f) * tint, TRACK_HEIGHT_PX * 0.5f);
    }
    if (StyleBoxPtr s = theme_style("grabber_area")) {
        s->draw(canvas.list, filled, tint);
    } else {
        canvas.list.add_rect_filled(filled, glm::vec4(0.58f, 0.45f, 0.22f, 1.0f) * tint, TRACK_HEIGHT_PX * 0.5f);
    }
    const glm::vec4 grab = theme_color("grabber", {1.0f, 0.82f, 0.28f, 1.0f}) * tint;
    canvas.list.add_circle_filled({track.x + track.w * t, cy}, GRAB_RADIUS_PX, grab);
}

}  // namespace qv
