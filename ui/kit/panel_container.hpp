#pragma once
// Draws its style "panel" (kind "PanelContainer") and places every visible
// child inside the style's content rectangle by the child's size flags.
#include "ui/kit/control.hpp"

namespace qv {

class PanelContainer : public Control {
public:
    explicit PanelContainer(std::string name = {});
    std::string_view kind() const override { return "PanelContainer"; }

protected:
    glm::vec2 _content_minimum_size(const TextMetrics& metrics) const override;
    void _layout_children(const TextMetrics& metrics) override;
    void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const override;
};

}  // namespace qv
