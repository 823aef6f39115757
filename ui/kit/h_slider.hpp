#pragma once
// A horizontal value slider: a track with a grab handle, dragged by mouse or
// finger. Values snap to `step` within `min_value`..`max_value`; every change
// emits `value_changed`, and the release that ends a drag emits `drag_ended`.
// Theme styles of kind "HSlider": "slider" (the track) and "grabber_area"
// (the filled part); colour "grabber".
#include "core/signal.hpp"
#include "ui/kit/control.hpp"

namespace qv {

class HSlider : public Control {
public:
    explicit HSlider(std::string name = {});
    std::string_view kind() const override { return "HSlider"; }

    double min_value = 0.0;
    double max_value = 100.0;
    double step = 1.0;

    double value() const { return _value; }
    // Snaps and clamps; emits `value_changed` when the value moved.
    void set_value(double v);
    // The value a pointer at window x would pick.
    double value_at(float x) const;

    Signal<double> value_changed;
    Signal<> drag_ended;

    bool gui_input(const engine::InputEvent& event) override;

protected:
    glm::vec2 _content_minimum_size(const TextMetrics& metrics) const override;
    void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const override;

private:
    double _snapped(double v) const;

    double _value = 0.0;
    bool _dragging = false;
};

}  // namespace qv
