#pragma once
// A single-line text field: its text (cut to `max_length` characters), a
// placeholder shown while it is empty, and whether it takes typing. A press
// gives it the keyboard focus (see UiRoot); typed text arrives as text
// events (so that any keyboard layout, input method or phone keyboard
// works) and is put in at the caret; backspace, delete, the arrows, home and
// end edit and move the caret, and Enter submits.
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
    // Replaces the text; the caret goes to its end.
    void set_text(std::string_view text);
    // The caret as a byte offset into the text, always on a character boundary.
    std::size_t caret() const { return _caret; }

    Signal<const std::string&> text_changed;
    // Enter pressed while the field has the focus.
    Signal<const std::string&> text_submitted;

    bool focusable() const override { return editable; }
    bool gui_input(const engine::InputEvent& event) override;

protected:
    glm::vec2 _content_minimum_size(const TextMetrics& metrics) const override;
    void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const override;

private:
    void _insert(std::string_view typed);
    void _replace(std::string next, std::size_t caret);

    std::string _text;
    std::size_t _caret = 0;
};

}  // namespace qv
