/*
 * Scales a tree of controls from design pixels to the window. Each layout pass rescales the fonts,
 * runs the normal child layout, then lays out again the descendants that carry a stored rectangle.
 */
#include "ui/frontend/menu_design_canvas.hpp"

#include <cmath>

#include "ui/kit/ui_kit.hpp"

namespace qv {

MenuDesignCanvas::MenuDesignCanvas(std::string name, glm::vec2 size) : Control(std::move(name)), design_size(size) {
    mouse_filter = MouseFilter::ignore;
}

void MenuDesignCanvas::set_design_rect(Control& control, float x, float y, float w, float h) {
    control.meta["design_rect"] = Json::array({x, y, w, h});
}

// With the canvas at x 100 and scale 0.5, a design x of 40 becomes 120. Nested controls also count
// from the canvas, not their parent.
engine::OverlayRect MenuDesignCanvas::to_window(const engine::OverlayRect& d) const {
    return {rect().x + d.x * scale, rect().y + d.y * scale, d.w * scale, d.h * scale};
}

glm::vec2 MenuDesignCanvas::_content_minimum_size(const TextMetrics&) const { return design_size * scale; }

void MenuDesignCanvas::_scale_fonts(Control& control) {
    auto it = control.meta.find(UiKit::BASE_FONT_SIZE_META);
    if (it != control.meta.end() && it->second.is_number()) {
        const double base = it->second.get<double>();
        // Computed from the stored base, so repeated layouts do not compound the scale. Base 20,
        // text scale 1 and canvas scale 0.75 give 15.
        control.font_size_override = std::max(1, static_cast<int>(std::lround(base * UiKit::text_scale() * scale)));
    }
    for (const auto& child : control.children()) _scale_fonts(*child);
}

void MenuDesignCanvas::_place(Control& control, const TextMetrics& metrics) {
    for (const auto& child : control.children()) {
        auto it = child->meta.find("design_rect");
        if (it != child->meta.end() && it->second.is_array() && it->second.size() == 4) {
            const Json& r = it->second;
            child->layout(to_window({r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()}),
                          metrics);
        }
        // Comes after the child's own layout, so a descendant's stored rectangle has the last
        // word.
        _place(*child, metrics);
    }
}

void MenuDesignCanvas::_layout_children(const TextMetrics& metrics) {
    // The kit's refresh of accessible fonts sets the unscaled size; the
    // canvas puts its own scale on top before anything is measured.
    for (const auto& child : children()) _scale_fonts(*child);
    Control::_layout_children(metrics);
    _place(*this, metrics);
}

}  // namespace qv
