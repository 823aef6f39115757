/*
 * Draws the resolved "panel" style across the control's whole rectangle, or nothing when none is
 * found, and opts out of pointer handling.
 */
#include "ui/kit/style_rect.hpp"

namespace qv {

StyleRect::StyleRect(std::string rect_name, StyleBoxPtr style) : Control(std::move(rect_name)) {
    mouse_filter = MouseFilter::ignore;
    if (style) add_style_override("panel", std::move(style));
}

void StyleRect::_draw_self(const UiCanvas& canvas, const glm::vec4& tint) const {
    if (StyleBoxPtr s = theme_style("panel")) s->draw(canvas.list, rect(), tint);
}

}  // namespace qv
