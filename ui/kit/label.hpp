#pragma once
// A line (or lines, split at "\n") of text. Theme items of kind "Label":
// colours "font_color", "font_outline_color", "font_shadow_color"; constants
// "outline_size", "shadow_offset_x", "shadow_offset_y"; the font and size by
// the usual lookup. Labels let the pointer through by default.
#include <string>

#include "ui/kit/control.hpp"

namespace qv {

enum class HAlign { left, center, right };
enum class VAlign { top, center, bottom };

class Label : public Control {
public:
    explicit Label(std::string text = {}, std::string name = {});
    std::string_view kind() const override { return "Label"; }

    std::string text;
    HAlign horizontal_alignment = HAlign::left;
    VAlign vertical_alignment = VAlign::top;
    // Above 0: lines are broken at spaces to stay within this many pixels (a
    // single word wider than that keeps its own line).
    float wrap_width = 0.0f;

    // The text as drawn: with the wrap breaks when `wrap_width` is set.
    const std::string& shown_text(const TextMetrics& metrics) const;

    glm::vec4 font_color() const;
    int outline_size() const;

protected:
    glm::vec2 _content_minimum_size(const TextMetrics& metrics) const override;
    void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const override;

private:
    // The last wrap, kept while the text, size and width stay the same.
    mutable std::string _wrap_source;
    mutable std::string _wrapped;
    mutable int _wrap_size = 0;
    mutable float _wrap_for = 0.0f;
};

}  // namespace qv
