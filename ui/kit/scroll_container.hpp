#pragma once
// A vertically scrolling area: draws its style "panel" (kind
// "ScrollContainer"), keeps `custom_minimum_size` whatever its content needs,
// lays its visible children out inside the style's content rectangle at
// their full height, moved up by the scroll offset, and clips them. The wheel
// and a finger or mouse drag move the offset, which stays within the content.
// A grabber (theme style "grabber" of kind "VScrollBar") shows how far down
// the view is when the content is taller than the area.
#include "ui/kit/control.hpp"

namespace qv {

class ScrollContainer : public Control {
public:
    static constexpr float WHEEL_STEP_PX = 32.0f;

    explicit ScrollContainer(std::string name = {});
    std::string_view kind() const override { return "ScrollContainer"; }

    float scroll_vertical() const { return _scroll; }
    void set_scroll_vertical(float offset);
    // Content height minus the visible height, at least 0 (from the last layout).
    float max_scroll() const { return _max_scroll; }

    bool gui_input(const engine::InputEvent& event) override;

protected:
    glm::vec2 _content_minimum_size(const TextMetrics& metrics) const override;
    void _layout_children(const TextMetrics& metrics) override;
    void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const override;

private:
    engine::OverlayRect _inner() const;

    float _scroll = 0.0f;
    float _max_scroll = 0.0f;
    float _content_height = 0.0f;
    bool _dragging = false;
};

}  // namespace qv
