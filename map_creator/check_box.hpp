#pragma once
// A toggle with a square box before its caption: ticked while on.
#include <string>

#include "ui/kit/button.hpp"

namespace qv {

class CheckBox : public Button {
public:
    static constexpr float BOX = 18.0f;
    static constexpr float GAP = 8.0f;
    explicit CheckBox(std::string text = {}, std::string name = {});
    std::string_view kind() const override { return "CheckBox"; }

protected:
    glm::vec2 _content_minimum_size(const TextMetrics& metrics) const override;
    void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const override;
};

}  // namespace qv
