#pragma once
// Lays its visible children out in a row or a column, `separation` pixels
// apart (theme constant "separation" of kind "BoxContainer"). Along the axis
// each child gets its minimum size, and children whose size flag on that
// axis is expand_fill share the spare room by their stretch ratios; across
// the axis each child is placed by its flag on that axis.
#include "ui/kit/control.hpp"

namespace qv {

class BoxContainer : public Control {
public:
    explicit BoxContainer(bool vertical, std::string name = {});
    std::string_view kind() const override { return "BoxContainer"; }

    bool vertical;
    int separation() const { return theme_constant("separation", 4); }

protected:
    glm::vec2 _content_minimum_size(const TextMetrics& metrics) const override;
    void _layout_children(const TextMetrics& metrics) override;
};

}  // namespace qv
