#pragma once
// A pressable control with an optional caption; a toggle button keeps its
// pressed look until pressed again. Theme items of kind "Button": styles
// "normal", "hover", "pressed", "disabled", "focus"; colours "font_color",
// "font_hover_color", "font_pressed_color", "font_focus_color",
// "font_disabled_color", "font_outline_color"; constant "outline_size".
// The caption sits in the content rectangle of the current state's style,
// so a pressed face with a deeper top margin moves it down.
#include <string>

#include "core/signal.hpp"
#include "ui/kit/control.hpp"

namespace qv {

class Button : public Control {
public:
    explicit Button(std::string text = {}, std::string name = {});
    std::string_view kind() const override { return "Button"; }

    std::string text;
    bool toggle_mode = false;
    bool disabled = false;

    // Emitted on a completed tap or click (release over the button), and by `press`.
    Signal<> pressed;
    // A primary press on the button while it is disabled (the press does nothing else).
    Signal<> disabled_pressed;
    // Toggle buttons only, with the new state.
    Signal<bool> toggled;
    // The pointer entering and leaving, keyboard or controller focus, and a
    // press going down and coming up (over the button or not).
    Signal<> mouse_entered;
    Signal<> mouse_exited;
    Signal<> focus_entered;
    Signal<> focus_exited;
    Signal<> button_down;
    Signal<> button_up;

    void set_hovered(bool hovered) override;
    bool focused() const { return _focused; }
    void set_focused(bool focused) override;

    bool button_pressed() const { return _button_pressed; }
    // Sets the toggled look without emitting anything.
    void set_pressed_no_signal(bool on) { _button_pressed = on; }
    // What a completed tap does: nothing when disabled; a toggle button flips
    // and emits `toggled`; then `pressed` is emitted.
    void press();

    // "normal", "hover", "pressed" or "disabled".
    std::string_view draw_state() const;
    glm::vec4 font_color() const;
    int outline_size() const;
    // The caption's rectangle under the current state's style.
    engine::OverlayRect caption_rect() const;

    bool gui_input(const engine::InputEvent& event) override;

protected:
    glm::vec2 _content_minimum_size(const TextMetrics& metrics) const override;
    void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const override;

private:
    StyleBoxPtr _state_style() const;

    bool _button_pressed = false;
    bool _held = false;  // a press began here and has not been released
    bool _focused = false;
};

}  // namespace qv
