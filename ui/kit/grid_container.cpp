/*
 * Measures the visible children into column widths and row heights, then uses these both for the
 * minimum size and for placing the children. Hidden children take no cell, so those after them
 * move up. Measuring and placing walk the children in the same order and count them alike, which
 * keeps cell indices in agreement. Nothing is kept between calls.
 */
#include "ui/kit/grid_container.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

namespace qv {

GridContainer::GridContainer(int column_count, std::string grid_name)
    : Control(std::move(grid_name)), columns(column_count) {
    mouse_filter = MouseFilter::pass;
}

void GridContainer::_measure(const TextMetrics& metrics, std::vector<float>& widths, std::vector<float>& heights,
                             std::vector<bool>& expand) const {
    // A column count of zero or less acts as one, which keeps the division and remainder below
    // defined.
    const int cols = std::max(1, columns);
    widths.assign(static_cast<std::size_t>(cols), 0.0f);
    expand.assign(static_cast<std::size_t>(cols), false);
    heights.clear();
    int i = 0;
    for (const auto& c : children()) {
        if (!c->visible) continue;
        const auto col = static_cast<std::size_t>(i % cols);
        const auto row = static_cast<std::size_t>(i / cols);
        // Cells are filled row by row, so the index is at most one past the end and a single push
        // is enough.
        if (row >= heights.size()) heights.push_back(0.0f);
        const glm::vec2 m = c->minimum_size(metrics);
        widths[col] = std::max(widths[col], m.x);
        heights[row] = std::max(heights[row], m.y);
        if (c->h_size == SizeFlag::expand_fill) expand[col] = true;
        ++i;
    }
    // Columns that got no child are dropped, so they add no gaps: two children in a grid of five
    // columns leave two widths and one gap.
    if (i < cols) {
        widths.resize(static_cast<std::size_t>(std::max(i, 0)));
        expand.resize(widths.size());
    }
}

glm::vec2 GridContainer::_content_minimum_size(const TextMetrics& metrics) const {
    std::vector<float> widths, heights;
    std::vector<bool> expand;
    _measure(metrics, widths, heights, expand);
    const float hs = static_cast<float>(theme_constant("h_separation", 4));
    const float vs = static_cast<float>(theme_constant("v_separation", 4));
    float w = std::accumulate(widths.begin(), widths.end(), 0.0f);
    float h = std::accumulate(heights.begin(), heights.end(), 0.0f);
    // The size is unsigned, so without this check an empty grid would wrap around to a huge number
    // of gaps.
    if (widths.size() > 1) w += hs * static_cast<float>(widths.size() - 1);
    if (heights.size() > 1) h += vs * static_cast<float>(heights.size() - 1);
    return {w, h};
}

void GridContainer::_layout_children(const TextMetrics& metrics) {
    std::vector<float> widths, heights;
    std::vector<bool> expand;
    _measure(metrics, widths, heights, expand);
    if (widths.empty()) return;
    const float hs = static_cast<float>(theme_constant("h_separation", 4));
    const float vs = static_cast<float>(theme_constant("v_separation", 4));
    const engine::OverlayRect& r = rect();
    float used = std::accumulate(widths.begin(), widths.end(), 0.0f) + hs * static_cast<float>(widths.size() - 1);
    const auto expanding = static_cast<float>(std::count(expand.begin(), expand.end(), true));
    if (expanding > 0.0f && r.w > used) {
        // With 300 pixels of room, 200 used and two expanding columns, each gains 50. Only widths
        // grow; rows keep their measured heights.
        const float extra = (r.w - used) / expanding;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            if (expand[c]) widths[c] += extra;
        }
    }
    // This may be less than `columns`, but only when all children fit in the first row, so the
    // wrapping still matches the measurement.
    const int cols = static_cast<int>(widths.size());
    int i = 0;
    float y = r.y;
    std::size_t row = 0;
    float x = r.x;
    for (const auto& c : children()) {
        if (!c->visible) continue;
        const auto col = static_cast<std::size_t>(i % cols);
        if (col == 0 && i > 0) {
            // The finished row's height must be added before the row index moves on.
            y += heights[row] + vs;
            ++row;
            x = r.x;
        }
        _fit_child(*c, {x, y, widths[col], heights[row]}, metrics);
        x += widths[col] + hs;
        ++i;
    }
}

}  // namespace qv
