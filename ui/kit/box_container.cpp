/*
 * Lines up the visible children along one axis in two passes: the first adds up their minimum
 * lengths and stretch ratios, the second hands out slots from the start edge. The spare room can
 * only be shared once both sums are known. A hidden child takes no slot, no gap and no ratio.
 */
#include "ui/kit/box_container.hpp"

#include <algorithm>
#include <vector>

namespace qv {

BoxContainer::BoxContainer(bool is_vertical, std::string box_name)
    : Control(std::move(box_name)), vertical(is_vertical) {
    mouse_filter = MouseFilter::pass;
}

glm::vec2 BoxContainer::_content_minimum_size(const TextMetrics& metrics) const {
    float along = 0.0f, across = 0.0f;
    int n = 0;
    for (const auto& c : children()) {
        if (!c->visible) continue;
        const glm::vec2 m = c->minimum_size(metrics);
        along += vertical ? m.y : m.x;
        across = std::max(across, vertical ? m.x : m.y);
        ++n;
    }
    // Gaps lie between children only: three children 4 pixels apart add 8.
    if (n > 1) along += static_cast<float>(separation() * (n - 1));
    return vertical ? glm::vec2(across, along) : glm::vec2(along, across);
}

void BoxContainer::_layout_children(const TextMetrics& metrics) {
    const engine::OverlayRect& r = rect();
    std::vector<Control*> shown;
    std::vector<float> lengths;
    float used = 0.0f, ratio_sum = 0.0f;
    for (const auto& c : children()) {
        if (!c->visible) continue;
        const glm::vec2 m = c->minimum_size(metrics);
        shown.push_back(c.get());
        lengths.push_back(vertical ? m.y : m.x);
        used += lengths.back();
        const SizeFlag flag = vertical ? c->v_size : c->h_size;
        if (flag == SizeFlag::expand_fill) ratio_sum += std::max(0.0f, c->stretch_ratio);
    }
    // Also keeps `shown.size() - 1` below from wrapping around at zero.
    if (shown.empty()) return;
    const float gap = static_cast<float>(separation());
    // In a column 100 high with minimums 20 and 30 and a gap of 4, room is 46; ratios 1 and 3 make
    // the children 31.5 and 64.5 high. When room is negative they keep their minimums and run past
    // the end.
    const float room = (vertical ? r.h : r.w) - used - gap * static_cast<float>(shown.size() - 1);
    float pos = vertical ? r.y : r.x;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        Control& c = *shown[i];
        const SizeFlag flag = vertical ? c.v_size : c.h_size;
        float len = lengths[i];
        if (flag == SizeFlag::expand_fill && ratio_sum > 0.0f && room > 0.0f) {
            len += room * std::max(0.0f, c.stretch_ratio) / ratio_sum;
        }
        const engine::OverlayRect slot =
            vertical ? engine::OverlayRect{r.x, pos, r.w, len} : engine::OverlayRect{pos, r.y, len, r.h};
        // Along the axis the slot is the child's; across it the flag decides.
        const SizeFlag saved = vertical ? c.v_size : c.h_size;
        (vertical ? c.v_size : c.h_size) = SizeFlag::fill;
        // The flag is put back afterwards because the next layout reads it to find the children
        // that expand.
        _fit_child(c, slot, metrics);
        (vertical ? c.v_size : c.h_size) = saved;
        pos += len + gap;
    }
}

}  // namespace qv
