#pragma once
// Lays its visible children out in rows of `columns` cells, filled left to
// right; gaps from the theme constants "h_separation" and "v_separation" of
// kind "GridContainer". A column is as wide as its widest child; columns that
// hold a child with expand_fill across share the spare width evenly. Rows are
// as tall as their tallest child.
#include "ui/kit/control.hpp"

namespace qv {

class GridContainer : public Control {
public:
    explicit GridContainer(int columns = 1, std::string name = {});
    std::string_view kind() const override { return "GridContainer"; }

    int columns;

protected:
    glm::vec2 _content_minimum_size(const TextMetrics& metrics) const override;
    void _layout_children(const TextMetrics& metrics) override;

private:
    void _measure(const TextMetrics& metrics, std::vector<float>& widths, std::vector<float>& heights,
                  std::vector<bool>& expand) const;
};

}  // namespace qv
