#pragma once
// Places every visible child at its minimum size in its middle.
#include "ui/kit/control.hpp"

namespace qv {

class CenterContainer : public Control {
public:
    explicit CenterContainer(std::string name = {});
    std::string_view kind() const override { return "CenterContainer"; }

protected:
    glm::vec2 _content_minimum_size(const TextMetrics& metrics) const override;
    void _layout_children(const TextMetrics& metrics) override;
};

}  // namespace qv
