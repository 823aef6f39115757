#pragma once
// A single-line text field: its text (cut to `max_length` characters), a
// placeholder shown while it is empty, and whether it takes typing. Typing
// arrives as key presses of letters, digits, space, minus and backspace.
// Theme items of kind "LineEdit": styles "normal" and "read_only"; colours
// "font_color", "font_placeholder_color", "font_uneditable_color".
#include <string>

#include "core/signal.hpp"
#include "ui/kit/control.hpp"

namespace qv {

class LineEdit : public Control {
public:
    explicit LineEdit(std::string name = {});
    std::string_view kind() const override { return "LineEdit"; }

    std::string placeholder_text;
    // 0: no limit.
    std::size_t max_length = 0;
    bool editable = true;

    const std::string& text() const { return _text; }
    void set_text(std::string_view text);

    Signal<const std::string&> text_changed;

    bool gui_input(const engine::InputEvent& event) override;

protected:
    glm::vec2 _content_minimum_size(const TextMetrics& metrics) const override;
    void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const override;

private:
    std::string _text;
};

}  // namespace qv
