#pragma once
// A one-line label that shows as much of its full text as fits its width,
// ending in "…" when cut; it asks for no width of its own, so a long text
// never widens its row.
#include "ui/kit/label.hpp"

namespace qv {

class MenuEllipsisLabel : public Label {
public:
    MenuEllipsisLabel(std::string full_text, std::string name = {});

    std::string full_text;
    // The longest prefix of `text` (whole UTF-8 characters) that with "…" fits `width`.
    static std::string fitted(const std::string& text, float width, const TextMetrics& metrics, FontRole role,
                              int size);

protected:
    glm::vec2 _content_minimum_size(const TextMetrics& metrics) const override;
    void _layout_children(const TextMetrics& metrics) override;
};

}  // namespace qv
