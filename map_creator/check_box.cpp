/*
 * Makes a button that toggles and draws it as a box with a caption to its right. The minimum size
 * and the drawing both build on BOX and GAP, so a layout change has to be made in both.
 */
#include "map_creator/check_box.hpp"

#include <algorithm>

#include "ui/kit/ui_kit.hpp"

namespace qv {

CheckBox::CheckBox(std::string text, std::string name) : Button(std::move(text), std::move(name)) {
    toggle_mode = true;
}

glm::vec2 CheckBox::_content_minimum_size(const TextMetrics& metrics) const {
    const glm::vec2 caption = metrics.measure(theme_font(), theme_font_size(), text);
    // A caption 100 wide needs 18 + 8 + 100 + 4 = 130; the last 4 include the 2 by which the box
    // is inset on the left.
    return {BOX + GAP + caption.x + 4.0f, std::max(BOX + 8.0f, caption.y + 8.0f)};
}

void CheckBox::_draw_self(const UiCanvas& canvas, const glm::vec4& tint) const {
    const engine::OverlayRect& r = rect();
    // Centred vertically: in a row 30 high the box starts 6 below the top.
    const engine::OverlayRect box{r.x + 2.0f, r.y + (r.h - BOX) * 0.5f, BOX, BOX};
    canvas.list.add_rect_filled(box, UiKit::INSET_BG * tint, 3.0f);
    canvas.list.add_rect(box, (hovered() ? UiKit::GOLD : UiKit::BRASS) * tint, 2.0f, 3.0f);
    if (button_pressed()) {
        // The tick is two strokes meeting at b, its lowest point.
        const glm::vec2 a{box.x + 4.0f, box.y + BOX * 0.52f};
        const glm::vec2 b{box.x + BOX * 0.42f, box.y + BOX - 4.5f};
        const glm::vec2 c{box.x + BOX - 3.5f, box.y + 4.0f};
        canvas.list.add_line(a, b, UiKit::SUCCESS * tint, 2.5f);
        canvas.list.add_line(b, c, UiKit::SUCCESS * tint, 2.5f);
    }
    const FontRole role = theme_font();
    const int size = theme_font_size();
    const glm::vec2 need = canvas.metrics.measure(role, size, text);
    canvas.draw_text(role, size, {box.x + BOX + GAP, r.y + (r.h - need.y) * 0.5f}, text, UiKit::TEXT * tint);
}

}  // namespace qv
