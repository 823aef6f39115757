#pragma once
// A flat progress bar of the menu: a rounded dark track and a green fill of
// value ÷ maximum of its width, with no percentage text. Takes no input.
#include "ui/kit/control.hpp"

namespace qv {

class MenuProgressBar : public Control {
public:
    explicit MenuProgressBar(std::string name = {}) : Control(std::move(name)) { mouse_filter = MouseFilter::ignore; }
    std::string_view kind() const override { return "ProgressBar"; }

    double max_value = 100.0;
    double value = 0.0;
    glm::vec4 track_color{0.04f, 0.04f, 0.035f, 0.92f};
    glm::vec4 fill_color{0.42f, 0.78f, 0.26f, 1.0f};

    // 0..1; 0 when the maximum is not above 0.
    double ratio() const;

protected:
    void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const override;
};

}  // namespace qv
