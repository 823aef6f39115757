#include "ui/kit/line_edit.hpp"

#include "core/plain_text.hpp"

namespace qv {

namespace {

constexpr float PAD_PX = 10.0f;

}  // namespace

LineEdit::LineEdit(std::string name) : Control(std::move(name)) {}

void LineEdit::set_text(std::string_view text) {
    std::string next = max_length > 0 ? PlainText::cut_chars(text, max_length) : std::string(text);
    if (next == _text) return;
    _text = std::move(next);
    text_changed.emit(_text);
}

bool LineEdit::gui_input(const engine::InputEvent& event) {
    using engine::Key;
    if (event.type == engine::InputEventType::mouse_button || event.type == engine::InputEventType::screen_touch) {
        return true;
    }
    if (!editable || event.type != engine::InputEventType::key || !event.pressed) return false;
    const auto k = static_cast<unsigned>(event.key);
    if (event.key == Key::backspace) {
        if (!_text.empty()) {
            std::string shorter = _text;
            // Drop a whole UTF-8 character.
            do {
                shorter.pop_back();
            } while (!shorter.empty() && (static_cast<unsigned char>(shorter.back()) & 0xC0u) == 0x80u);
            set_text(shorter);
        }
        return true;
    }
    char c = 0;
    if (k >= static_cast<unsigned>(Key::a) && k <= static_cast<unsigned>(Key::z)) {
        c = static_cast<char>((event.shift ? 'A' : 'a') + (k - static_cast<unsigned>(Key::a)));
    } else if (k >= static_cast<unsigned>(Key::num_0) && k <= static_cast<unsigned>(Key::num_9)) {
        c = static_cast<char>('0' + (k - static_cast<unsigned>(Key::num_0)));
    } else if (event.key == Key::space) {
        c = ' ';
    } else if (event.key == Key::minus) {
        c = event.shift ? '_' : '-';
    }
    if (c == 0) return false;
    if (max_length > 0 && PlainText::char_count(_text) >= max_length) return true;
    set_text(_text + c);
    return true;
}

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
    const std::string_view shown = empty ? std::string_view(placeholder_text) : std::string_view(_text);
    if (shown.empty()) return;
    glm::vec4 color = theme_color("font_color", {1.0f, 0.97f, 0.88f, 1.0f});
    if (empty) color = theme_color("font_placeholder_color", {0.6f, 0.56f, 0.48f, 1.0f});
    else if (!editable) color = theme_color("font_uneditable_color", {0.7f, 0.66f, 0.58f, 1.0f});
    const int size = theme_font_size();
    const glm::vec2 need = canvas.metrics.measure(theme_font(), size, shown);
    canvas.draw_text(theme_font(), size, {rect().x + PAD_PX, rect().y + (rect().h - need.y) * 0.5f}, shown, color * tint);
}

}  // namespace qv
