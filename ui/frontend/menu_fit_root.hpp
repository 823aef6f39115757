#pragma once
// A full-size screen root that runs a fit rule with its own size (or, while
// it has none, the window's) before laying out its children, so the rule
// follows every resize. The menu's screen frames and the home's design
// canvas size their panels through it.
#include <functional>

#include "ui/kit/control.hpp"

namespace qv {

class MenuFitRoot : public Control {
public:
    using FitRule = std::function<void(glm::vec2 available)>;

    MenuFitRoot(std::string name, std::function<glm::vec2()> window_size) : Control(std::move(name)),
                                                                              _window_size(std::move(window_size)) {
        set_full_rect();
        mouse_filter = MouseFilter::ignore;
    }

    FitRule fit;
    // Runs the rule now with the size it would take.
    void run_fit() {
        if (fit) fit(available_size());
    }
    glm::vec2 available_size() const {
        const glm::vec2 own = size();
        if (own.x > 0.0f && own.y > 0.0f) return own;
        return _window_size ? _window_size() : glm::vec2(0.0f);
    }

protected:
    void _layout_children(const TextMetrics& metrics) override {
        run_fit();
        Control::_layout_children(metrics);
    }

private:
    std::function<glm::vec2()> _window_size;
};

}  // namespace qv
