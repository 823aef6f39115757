#pragma once
// The home's fixed design canvas: its descendants that carry a "design_rect"
// ([x, y, w, h] in design pixels) are placed at that rectangle times the
// canvas scale, parents before children, and every text under it is drawn
// at its kit size times the scale, so the painted chrome and the controls
// over it grow together and hit areas match what is drawn.
#include <glm/glm.hpp>

#include "ui/kit/control.hpp"

namespace qv {

class MenuDesignCanvas : public Control {
public:
    MenuDesignCanvas(std::string name, glm::vec2 design_size);
    std::string_view kind() const override { return "MenuDesignCanvas"; }

    glm::vec2 design_size;
    float scale = 1.0f;

    static void set_design_rect(Control& control, float x, float y, float w, float h);
    // The window rectangle of a design rectangle.
    engine::OverlayRect to_window(const engine::OverlayRect& design) const;

protected:
    glm::vec2 _content_minimum_size(const TextMetrics& metrics) const override;
    void _layout_children(const TextMetrics& metrics) override;

private:
    void _place(Control& control, const TextMetrics& metrics);
    void _scale_fonts(Control& control);
};

}  // namespace qv
