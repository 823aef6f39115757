/*
 * Turns pointer and touch events into hover, held and toggle state and emits signals as that state
 * changes. `gui_input` follows a press until its release and calls `press` only when a held press
 * is released inside the rectangle; `press` can also be called directly. The look is derived from
 * the state on each call through `draw_state`, which picks the style, the font colour and, through
 * the style's margins, the caption's place and the minimum size.
 */
#include "ui/kit/button.hpp"

#include <algorithm>

namespace qv {

Button::Button(std::string caption, std::string button_name)
    : Control(std::move(button_name)), text(std::move(caption)) {}

// Emits only on a change, so repeated calls with the same value stay silent.
void Button::set_hovered(bool on) {
    const bool was = hovered();
    Control::set_hovered(on);
    if (on && !was) mouse_entered.emit();
    if (!on && was) mouse_exited.emit();
}

void Button::set_focused(bool on) {
    if (on == _focused) return;
    _focused = on;
    if (on) {
        focus_entered.emit();
    } else {
        focus_exited.emit();
    }
}

void Button::press() {
    if (disabled) return;
    if (toggle_mode) {
        // Flipped before either signal, so handlers of `toggled` and `pressed` read the new state.
        _button_pressed = !_button_pressed;
        toggled.emit(_button_pressed);
    }
    pressed.emit();
}

std::string_view Button::draw_state() const {
    if (disabled) return "disabled";
    // A held button looks pressed only while hovered, so dragging off it shows that letting go
    // there will not count.
    if ((_held && hovered()) || (toggle_mode && _button_pressed)) return "pressed";
    if (hovered()) return "hover";
    return "normal";
}

StyleBoxPtr Button::_state_style() const {
    // The state name doubles as the theme item; a theme without that style falls back to "normal",
    // and the result may still be null.
    StyleBoxPtr s = theme_style(draw_state());
    return s ? s : theme_style("normal");
}

glm::vec4 Button::font_color() const {
    const std::string_view state = draw_state();
    const glm::vec4 base = theme_color("font_color", glm::vec4(0.875f, 0.875f, 0.875f, 1.0f));
    if (state == "disabled") return theme_color("font_disabled_color", base * glm::vec4(1, 1, 1, 0.5f));
    if (state == "pressed") return theme_color("font_pressed_color", base);
    if (state == "hover") return theme_color("font_hover_color", base);
    return base;
}

int Button::outline_size() const { return theme_constant("outline_size", 0); }

engine::OverlayRect Button::caption_rect() const {
    StyleBoxPtr s = _state_style();
    return s ? s->content_rect(rect()) : rect();
}

bool Button::gui_input(const engine::InputEvent& event) {
    using engine::InputEventType;
    const bool primary = (event.type == InputEventType::mouse_button && event.button == engine::MouseButton::left) ||
                         event.type == InputEventType::screen_touch;
    if (!primary) return event.type == InputEventType::mouse_motion && _held;
    if (disabled) {
        if (event.pressed) disabled_pressed.emit();
        return true;
    }
    if (event.pressed) {
        _held = true;
        // A touch may arrive without any motion before it, and the pressed look needs hover.
        set_hovered(true);
        button_down.emit();
        return true;
    }
    const bool release_inside = rect().contains(event.position);
    const bool was_held = _held;
    _held = false;
    if (was_held) button_up.emit();
    // A lifted finger leaves nothing hovering.
    if (event.type == InputEventType::screen_touch) set_hovered(false);
    // A release whose press did not begin here returns true but makes no click. Because this runs
    // last, handlers of `pressed` see the hold already ended.
    if (was_held && release_inside) press();
    return true;
}

glm::vec2 Button::_content_minimum_size(const TextMetrics& metrics) const {
    glm::vec2 m(0.0f);
    if (!text.empty()) m = metrics.measure(theme_font(), theme_font_size(), text);
    if (StyleBoxPtr s = _state_style()) {
        m.x += s->content_margins.horizontal();
        m.y += s->content_margins.vertical();
    }
    // Children are not stacked beside the caption: the larger of the two decides on each axis.
    return glm::max(m, _children_minimum_size(metrics));
}

void Button::_draw_self(const UiCanvas& canvas, const glm::vec4& tint) const {
    if (StyleBoxPtr s = _state_style()) s->draw(canvas.list, rect(), tint);
    if (text.empty()) return;
    const engine::OverlayRect r = caption_rect();
    const FontRole role = theme_font();
    const int size = theme_font_size();
    const glm::vec2 need = canvas.metrics.measure(role, size, text);
    engine::TextStyle style;
    style.outline = std::max(0, outline_size());
    style.outline_color = theme_color("font_outline_color", glm::vec4(0, 0, 0, 1)) * tint;
    style.align = engine::TextAlign::center;
    // A caption larger than its rectangle gets a negative offset and overhangs both sides evenly.
    canvas.draw_text(role, size, {r.x + (r.w - need.x) * 0.5f, r.y + (r.h - need.y) * 0.5f}, text, font_color() * tint,
                     style);
}

}  // namespace qv
