/*
 * Draws one text inside the control's rect, placed by its two alignments. Fonts, sizes and colours
 * are looked up in the theme at each use rather than stored, so measuring and drawing both follow
 * the current theme.
 */
#include "ui/label.hpp"

#include <algorithm>

namespace qv {

Label::Label(std::string label_text, std::string label_name)
    : Control(std::move(label_name)), text(std::move(label_text)) {
    // The hit tester does not list ignored controls, so a label does not take presses from what
    // lies under it.
    mouse_filter = MouseFilter::ignore;
}

glm::vec4 Label::font_color() const { return theme_color("font_color", glm::vec4(1.0f)); }

int Label::outline_size() const { return theme_constant("outline_size", 0); }

glm::vec2 Label::_content_minimum_size(const TextMetrics& metrics) const {
    return metrics.measure(theme_font(), theme_font_size(), text);
}

void Label::_draw_self(const UiCanvas& canvas, const glm::vec4& tint) const {
    if (text.empty()) return;
    const FontRole role = theme_font();
    const int size = theme_font_size();
    const glm::vec2 need = canvas.metrics.measure(role, size, text);
    const engine::OverlayRect& r = rect();
    glm::vec2 at{r.x, r.y};
    // A text 80 wide in a rect 200 wide moves right by 60. A text wider than the rect gets a
    // negative shift and sticks out equally on both sides.
    if (horizontal_alignment == HAlign::center) at.x += (r.w - need.x) * 0.5f;
    if (horizontal_alignment == HAlign::right) at.x += r.w - need.x;
    if (vertical_alignment == VAlign::center) at.y += (r.h - need.y) * 0.5f;
    if (vertical_alignment == VAlign::bottom) at.y += r.h - need.y;
    engine::TextStyle style;
    style.outline = std::max(0, outline_size());
    style.outline_color = theme_color("font_outline_color", glm::vec4(0, 0, 0, 1)) * tint;
    // Transparent unless the theme sets a colour. The tint multiplies outline, shadow and text
    // alike, so they fade together.
    style.shadow_color = theme_color("font_shadow_color", glm::vec4(0.0f)) * tint;
    style.shadow_offset = {static_cast<float>(theme_constant("shadow_offset_x", 1)),
                           static_cast<float>(theme_constant("shadow_offset_y", 1))};
    style.align = horizontal_alignment == HAlign::center  ? engine::TextAlign::center
                  : horizontal_alignment == HAlign::right ? engine::TextAlign::right
                                                          : engine::TextAlign::left;
    canvas.draw_text(role, size, at, text, font_color() * tint, style);
}

}  // namespace qv
