/*
 * Wraps children in a themed frame: the style's margins are added to the children's minimum size
 * and taken off again when they are laid out, so both must use the same style "panel". Without
 * that style there are no margins and nothing is drawn.
 */
#include "ui/kit/panel_container.hpp"

namespace qv {

PanelContainer::PanelContainer(std::string panel_name) : Control(std::move(panel_name)) {}

glm::vec2 PanelContainer::_content_minimum_size(const TextMetrics& metrics) const {
    glm::vec2 m = _children_minimum_size(metrics);
    if (StyleBoxPtr s = theme_style("panel"))
        m += glm::vec2(s->content_margins.horizontal(), s->content_margins.vertical());
    return m;
}

void PanelContainer::_layout_children(const TextMetrics& metrics) {
    StyleBoxPtr s = theme_style("panel");
    const engine::OverlayRect inner = s ? s->content_rect(rect()) : rect();
    for (const auto& c : children()) {
        if (c->visible) _fit_child(*c, inner, metrics);
    }
}

void PanelContainer::_draw_self(const UiCanvas& canvas, const glm::vec4& tint) const {
    if (StyleBoxPtr s = theme_style("panel")) s->draw(canvas.list, rect(), tint);
}

}  // namespace qv
