/*
 * Measures and draws a text, broken into lines first when a wrap width is set. The minimum size
 * and the drawing both take their text from shown_text, so the room asked for and the picture
 * agree as long as the metrics do. The wrapped text is cached and built again when the text, the
 * font size or the wrap width differs from the last time. Font, size and colours are looked up
 * through the theme at each use.
 */
#include "ui/kit/label.hpp"

#include <algorithm>

namespace qv {

Label::Label(std::string label_text, std::string label_name)
    : Control(std::move(label_name)), text(std::move(label_text)) {
    mouse_filter = MouseFilter::ignore;
}

glm::vec4 Label::font_color() const { return theme_color("font_color", glm::vec4(1.0f)); }

int Label::outline_size() const { return theme_constant("outline_size", 0); }

// Returns a reference to the text itself or to the cached wrap, so a caller must not hold it
// across a change of the label. Each line of the source is filled greedily, word by word, and its
// own newlines are kept.
const std::string& Label::shown_text(const TextMetrics& metrics) const {
    if (!(wrap_width > 0.0f)) return text;
    const FontRole role = theme_font();
    const int size = theme_font_size();
    if (_wrap_size == size && _wrap_for == wrap_width && _wrap_source == text) return _wrapped;
    // Breaks fall on spaces; the spacing inside a line stays as written.
    // A word longer than a whole line is cut inside.
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        // A failed search gives the largest possible index, so the minimum turns it into the end
        // of the text for the last line.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::size_t line_start = start;
        std::size_t last_fit = std::string::npos;  // end of the last word that fits
        std::size_t pos = start;
        while (pos <= end) {
            std::size_t word_end = text.find(' ', pos);
            if (word_end == std::string::npos || word_end > end) word_end = end;
            // Measures the whole line from its start through this word, inner spaces included,
            // rather than adding up word widths.
            const bool fits = metrics.measure(role, size, std::string_view(text).substr(line_start, word_end - line_start)).x <=
                              wrap_width;
            if (!fits && last_fit == std::string::npos) {
                // One word wider than the line (a file path): it is cut where
                // the line is full rather than pushing the box wider.
                std::size_t cut = line_start;
                std::size_t next = line_start;
                while (next < word_end) {
                    // Steps over UTF-8 continuation bytes, so a cut falls between characters: a
                    // two-byte letter is taken whole or not at all.
                    std::size_t step = next + 1;
                    while (step < word_end && (static_cast<unsigned char>(text[step]) & 0xC0u) == 0x80u) ++step;
                    // The first character is accepted however wide it is; otherwise a very narrow
                    // label would cut nothing and loop forever.
                    if (cut > line_start &&
                        metrics.measure(role, size, std::string_view(text).substr(line_start, step - line_start)).x >
                            wrap_width) {
                        break;
                    }
                    cut = step;
                    next = step;
                }
                if (cut < word_end) {
                    out.append(text, line_start, cut - line_start);
                    out += '\n';
                    line_start = cut;
                    // The rest of the word is tried again as the start of a new line, and cut
                    // again if it is still too wide.
                    pos = line_start;
                    continue;
                }
            }
            // Goes back to the last word that fitted. If seven characters fit, "one two three"
            // breaks at offset 7, the space is skipped and the next line starts with "three" at
            // offset 8.
            if (!fits && last_fit != std::string::npos) {
                out.append(text, line_start, last_fit - line_start);
                out += '\n';
                line_start = last_fit;
                while (line_start < end && text[line_start] == ' ') ++line_start;
                // The old offset now lies before the line start; kept, it would make the length of
                // the next append wrap around.
                last_fit = std::string::npos;
                pos = line_start;
                continue;
            }
            last_fit = word_end;
            pos = word_end + 1;
        }
        // What is left since the last break fits, or is a single character too wide to cut
        // further.
        out.append(text, line_start, end - line_start);
        if (end >= text.size()) break;
        out += '\n';
        start = end + 1;
    }
    _wrap_source = text;
    _wrap_size = size;
    _wrap_for = wrap_width;
    _wrapped = std::move(out);
    return _wrapped;
}

glm::vec2 Label::_content_minimum_size(const TextMetrics& metrics) const {
    return metrics.measure(theme_font(), theme_font_size(), shown_text(metrics));
}

void Label::_draw_self(const UiCanvas& canvas, const glm::vec4& tint) const {
    if (text.empty()) return;
    const FontRole role = theme_font();
    const int size = theme_font_size();
    const std::string& shown = shown_text(canvas.metrics);
    const glm::vec2 need = canvas.metrics.measure(role, size, shown);
    const engine::OverlayRect& r = rect();
    glm::vec2 at{r.x, r.y};
    // The offset goes negative when the text is larger than the rectangle: centred text then
    // spills equally over both sides, right-aligned text over the left. With room, a 60-pixel text
    // in 100 pixels moves 20 to the right when centred.
    if (horizontal_alignment == HAlign::center) at.x += (r.w - need.x) * 0.5f;
    if (horizontal_alignment == HAlign::right) at.x += r.w - need.x;
    if (vertical_alignment == VAlign::center) at.y += (r.h - need.y) * 0.5f;
    if (vertical_alignment == VAlign::bottom) at.y += r.h - need.y;
    engine::TextStyle style;
    style.outline = std::max(0, outline_size());
    style.outline_color = theme_color("font_outline_color", glm::vec4(0, 0, 0, 1)) * tint;
    // The fallback is fully transparent, so a shadow needs a theme colour or an override to show.
    style.shadow_color = theme_color("font_shadow_color", glm::vec4(0.0f)) * tint;
    style.shadow_offset = {static_cast<float>(theme_constant("shadow_offset_x", 1)),
                           static_cast<float>(theme_constant("shadow_offset_y", 1))};
    style.align = horizontal_alignment == HAlign::center  ? engine::TextAlign::center
                  : horizontal_alignment == HAlign::right ? engine::TextAlign::right
                                                          : engine::TextAlign::left;
    canvas.draw_text(role, size, at, shown, font_color() * tint, style);
}

}  // namespace qv
