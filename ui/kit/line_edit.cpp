/*
 * Edits one line of UTF-8 text with a caret kept as a byte offset. Input events enter through
 * `gui_input`; typing goes through `_insert`, which filters and cuts it, and each change of the
 * text ends in `_replace`, where the caret is moved and listeners are told. Arrow, home and end
 * keys only move the caret, so they emit nothing. Drawing reads the same text and caret and works
 * out the horizontal scroll afresh on each call, so no scroll offset is stored.
 */
#include "ui/kit/line_edit.hpp"

#include <algorithm>

#include "core/plain_text.hpp"

namespace qv {

namespace {

constexpr float PAD_PX = 10.0f;
constexpr float CARET_PX = 2.0f;

// UTF-8 bytes after the first of a character have the form 10xxxxxx; the caret must not stop in
// front of one.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// Steps back one byte, then on over continuation bytes to the character's first byte. In "aé" (3
// bytes) the step from 3 passes byte 2 and returns 1, so backspace removes both bytes of the "é".
std::size_t previous_char(const std::string& text, std::size_t at) {
    if (at == 0) return 0;
    std::size_t i = at - 1;
    while (i > 0 && continuation(text[i])) --i;
    return i;
}

std::size_t next_char(const std::string& text, std::size_t at) {
    if (at >= text.size()) return text.size();
    std::size_t i = at + 1;
    while (i < text.size() && continuation(text[i])) ++i;
    return i;
}

// Typed text without control characters (a pasted line break or a tab
// would leave the field's single line).
std::string printable(std::string_view typed) {
    std::string out;
    out.reserve(typed.size());
    for (char c : typed) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, which keeps multi-byte characters whole.
        if (u < 0x20u || u == 0x7Fu) continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace

LineEdit::LineEdit(std::string name) : Control(std::move(name)) {}

void LineEdit::set_text(std::string_view text) {
    std::string next = max_length > 0 ? PlainText::cut_chars(text, max_length) : std::string(text);
    const std::size_t end = next.size();
    _replace(std::move(next), end);
}

// Expects `caret` on a character boundary of `next`; it is clamped to the length but not aligned.
// The caret is set before the equality check, so setting the same text again still moves it,
// without a signal. The signal comes last, when text and caret already agree.
void LineEdit::_replace(std::string next, std::size_t caret) {
    _caret = std::min(caret, next.size());
    if (next == _text) return;
    _text = std::move(next);
    text_changed.emit(_text);
}

void LineEdit::_insert(std::string_view typed) {
    std::string clean = printable(typed);
    if (max_length > 0) {
        const std::size_t have = PlainText::char_count(_text);
        // Only the room left is filled: with a limit of 5 and 3 characters present, a paste of 4
        // keeps 2. Testing `have >= max_length` first keeps the unsigned subtraction from wrapping
        // when the text is already at or over the limit.
        clean = have >= max_length ? std::string() : PlainText::cut_chars(clean, max_length - have);
    }
    if (clean.empty()) return;
    std::string next = _text;
    next.insert(_caret, clean);
    _replace(std::move(next), _caret + clean.size());
}

bool LineEdit::gui_input(const engine::InputEvent& event) {
    using engine::InputEventType;
    using engine::Key;
    // Presses are taken even when the field is read-only, hence the test ahead of `editable`.
    if (event.type == InputEventType::mouse_button || event.type == InputEventType::screen_touch) return true;
    if (!editable) return false;
    if (event.type == InputEventType::text) {
        _insert(event.text);
        return true;
    }
    if (event.type != InputEventType::key) return false;
    // Escape, Tab and the system's back are the menu's, not the field's.
    if (event.key == Key::escape || event.key == Key::tab || event.key == Key::back) return false;
    // Releases are consumed too, so whoever gets the unhandled events doesn't see half of a key
    // stroke.
    if (!event.pressed) return true;
    switch (event.key) {
        case Key::backspace:
            if (_caret > 0) {
                const std::size_t from = previous_char(_text, _caret);
                // Edits are made on a copy, because `_replace` compares the new text with `_text`
                // to decide whether to emit.
                std::string next = _text;
                next.erase(from, _caret - from);
                _replace(std::move(next), from);
            }
            break;
        case Key::delete_key:
            if (_caret < _text.size()) {
                std::string next = _text;
                next.erase(_caret, next_char(_text, _caret) - _caret);
                _replace(std::move(next), _caret);
            }
            break;
        case Key::left: _caret = previous_char(_text, _caret); break;
        case Key::right: _caret = next_char(_text, _caret); break;
        case Key::home: _caret = 0; break;
        case Key::end: _caret = _text.size(); break;
        case Key::enter:
            // Holding Enter submits once; the repeats are swallowed. The other keys do act on
            // repeats.
            if (!event.echo) text_submitted.emit(_text);
            break;
        default: break;
    }
    // Letters and digits come again as text; the key itself stays here.
    return true;
}

// Measured from a fixed sample with a tall letter and a descender, not from the text, so the field
// doesn't change size while someone types.
glm::vec2 LineEdit::_content_minimum_size(const TextMetrics& metrics) const {
    const glm::vec2 line = metrics.measure(theme_font(), theme_font_size(), "Mg");
    return {2.0f * PAD_PX + line.x, line.y + 2.0f * PAD_PX};
}

void LineEdit::_draw_self(const UiCanvas& canvas, const glm::vec4& tint) const {
    StyleBoxPtr style = theme_style(editable ? "normal" : "read_only");
    if (!style) style = theme_style("normal");
    if (style) {
        style->draw(canvas.list, rect(), tint);
    } else {
        canvas.list.add_rect_filled(rect(), glm::vec4(0.03f, 0.034f, 0.032f, 1.0f) * tint, 6.0f);
        canvas.list.add_rect(rect(), glm::vec4(0.34f, 0.29f, 0.2f, 1.0f) * tint, 1.0f, 6.0f);
    }
    const bool empty = _text.empty();
    const bool caret_shown = focused() && editable;
    const std::string_view shown = empty ? std::string_view(placeholder_text) : std::string_view(_text);
    const int size = theme_font_size();
    const glm::vec4 text_color = theme_color("font_color", {1.0f, 0.97f, 0.88f, 1.0f});
    glm::vec4 color = text_color;
    if (empty) color = theme_color("font_placeholder_color", {0.6f, 0.56f, 0.48f, 1.0f});
    else if (!editable) color = theme_color("font_uneditable_color", {0.7f, 0.66f, 0.58f, 1.0f});
    const float inner_w = std::max(0.0f, rect().w - 2.0f * PAD_PX);
    const float line_h = canvas.metrics.measure(theme_font(), size, "Mg").y;
    // A text longer than the field scrolls so that the caret stays inside.
    const float caret_x = empty ? 0.0f : canvas.metrics.measure(theme_font(), size, shown.substr(0, _caret)).x;
    // The shift is just enough to bring the caret's right edge to the inner edge. With an inner
    // width of 180 and the caret at 190, it is 190 + 2 - 180 = 12, so the caret covers 178 to 180.
    // Without a shown caret the text goes back to its start.
    const float shift = caret_shown ? std::max(0.0f, caret_x + CARET_PX - inner_w) : 0.0f;
    const float top = rect().y + (rect().h - line_h) * 0.5f;
    // The clip reaches half the padding beyond the text area on both sides, so glyphs that
    // overhang slightly aren't cut. It must be popped before returning.
    canvas.list.push_clip_rect({rect().x + PAD_PX * 0.5f, rect().y, std::max(0.0f, rect().w - PAD_PX), rect().h});
    if (!shown.empty()) canvas.draw_text(theme_font(), size, {rect().x + PAD_PX - shift, top}, shown, color * tint);
    if (caret_shown) {
        canvas.list.add_rect_filled({rect().x + PAD_PX + caret_x - shift, top, CARET_PX, line_h}, text_color * tint);
    }
    canvas.list.pop_clip_rect();
}

}  // namespace qv
