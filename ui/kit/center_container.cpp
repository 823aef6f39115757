/*
 * Takes the largest visible child on each axis as its own minimum and centres each child
 * separately, so several children overlap; their anchors and size flags are not read.
 */
#include "ui/kit/center_container.hpp"

namespace qv {

CenterContainer::CenterContainer(std::string center_name) : Control(std::move(center_name)) {
    mouse_filter = MouseFilter::pass;
}

glm::vec2 CenterContainer::_content_minimum_size(const TextMetrics& metrics) const {
    return _children_minimum_size(metrics);
}

void CenterContainer::_layout_children(const TextMetrics& metrics) {
    const engine::OverlayRect& r = rect();
    for (const auto& c : children()) {
        if (!c->visible) continue;
        const glm::vec2 m = c->minimum_size(metrics);
        // A child 120 wide in an area of 100 starts at -10 and overhangs both sides by 10.
        c->layout({r.x + (r.w - m.x) * 0.5f, r.y + (r.h - m.y) * 0.5f, m.x, m.y}, metrics);
    }
}

}  // namespace qv
