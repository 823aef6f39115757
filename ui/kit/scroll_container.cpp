/*
 * Shows a window onto content that may be taller than the control. Layout measures the content,
 * derives the largest offset and places the children moved up by the current one; input only
 * changes the offset, so children move at the next layout. Drawing sizes the grabber from the
 * heights the last layout stored.
 */
#include "ui/kit/scroll_container.hpp"

#include <algorithm>

namespace qv {

ScrollContainer::ScrollContainer(std::string scroll_name) : Control(std::move(scroll_name)) {
    clip_contents = true;
}

// The limit comes from the last layout and is 0 before the first one, so an offset set earlier
// than that ends up as 0.
void ScrollContainer::set_scroll_vertical(float offset) { _scroll = std::clamp(offset, 0.0f, _max_scroll); }

engine::OverlayRect ScrollContainer::_inner() const {
    StyleBoxPtr s = theme_style("panel");
    return s ? s->content_rect(rect()) : rect();
}

glm::vec2 ScrollContainer::_content_minimum_size(const TextMetrics& metrics) const {
    // Across it needs its content's width; along it scrolls, so only its margins count.
    glm::vec2 m(_children_minimum_size(metrics).x, 0.0f);
    if (StyleBoxPtr s = theme_style("panel")) {
        m += glm::vec2(s->content_margins.horizontal(), s->content_margins.vertical());
    }
    return m;
}

void ScrollContainer::_layout_children(const TextMetrics& metrics) {
    const engine::OverlayRect inner = _inner();
    _content_height = 0.0f;
    for (const auto& c : children()) {
        // The tallest child counts, not the sum: the children all share one area and would
        // overlap, so stacking them is the job of a container inside.
        if (c->visible) _content_height = std::max(_content_height, c->minimum_size(metrics).y);
    }
    _max_scroll = std::max(0.0f, _content_height - inner.h);
    // Clamped again because the content may have shrunk or the view grown since the offset was
    // set. With 500 of content in a view of 200 the limit is 300, and the area starts 300 above
    // the view at most.
    _scroll = std::clamp(_scroll, 0.0f, _max_scroll);
    const engine::OverlayRect area{inner.x, inner.y - _scroll, inner.w, std::max(inner.h, _content_height)};
    for (const auto& c : children()) {
        if (c->visible) _fit_child(*c, area, metrics);
    }
}

void ScrollContainer::_draw_self(const UiCanvas& canvas, const glm::vec4& tint) const {
    if (StyleBoxPtr s = theme_style("panel")) s->draw(canvas.list, rect(), tint);
    if (_max_scroll <= 0.0f) return;
    const engine::OverlayRect inner = _inner();
    const float visible = inner.h / std::max(1.0f, _content_height);
    const float bar_h = std::max(12.0f, inner.h * visible);
    // The grabber's free travel is mapped to the scroll range. For a view of 200, content of 500
    // and an offset of 150, the bar is 80 high and starts 120 * 0.5 = 60 down. The early return
    // above keeps `_max_scroll` from being 0 here.
    const float y = inner.y + (inner.h - bar_h) * (_scroll / _max_scroll);
    const engine::OverlayRect bar{rect().right() - 6.0f, y, 4.0f, bar_h};
    if (StyleBoxPtr g = theme_style("grabber")) {
        g->draw(canvas.list, bar, tint);
    } else {
        canvas.list.add_rect_filled(bar, glm::vec4(1.0f, 1.0f, 1.0f, 0.35f) * tint, 2.0f);
    }
}

bool ScrollContainer::gui_input(const engine::InputEvent& event) {
    using engine::InputEventType;
    using engine::MouseButton;
    if (event.type == InputEventType::mouse_button && event.pressed) {
        if (event.button == MouseButton::wheel_up || event.button == MouseButton::wheel_down) {
            set_scroll_vertical(_scroll + (event.button == MouseButton::wheel_down ? WHEEL_STEP_PX : -WHEEL_STEP_PX));
            return true;
        }
    }
    if ((event.type == InputEventType::mouse_button && event.button == MouseButton::left) ||
        event.type == InputEventType::screen_touch) {
        _dragging = event.pressed;
        return true;
    }
    const bool moving = event.type == InputEventType::screen_drag ||
                        (event.type == InputEventType::mouse_motion &&
                         (event.button_mask & engine::mouse_button_bit(MouseButton::left)) != 0);
    // Only a drag whose press arrived here scrolls.
    if (moving && _dragging) {
        // Subtracted so that the content follows the pointer: moving down by 10 lowers the offset
        // by 10.
        set_scroll_vertical(_scroll - event.relative.y);
        return true;
    }
    if (event.type == InputEventType::pan_gesture) {
        set_scroll_vertical(_scroll + event.delta.y);
        return true;
    }
    return false;
}

}  // namespace qv
