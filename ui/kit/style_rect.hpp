#pragma once
// A plain control that draws one style box (theme item "panel" of kind
// "StyleRect", or an override) behind children placed by their anchors:
// pills, bars and banners whose parts sit at fixed places.
#include "ui/kit/control.hpp"

namespace qv {

class StyleRect : public Control {
public:
    explicit StyleRect(std::string name = {}, StyleBoxPtr style = nullptr);
    std::string_view kind() const override { return "StyleRect"; }

protected:
    void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const override;
};

}  // namespace qv
