/*
 * Resolves a font role through the metrics and hands the text to the draw list, skipping empty
 * strings and colours with no alpha.
 */
#include "ui/kit/ui_canvas.hpp"

#include "engine/overlay/font.hpp"

namespace qv {

void UiCanvas::draw_text(FontRole role, int pixel_size, const glm::vec2& top_left, std::string_view text,
                         const glm::vec4& color, const engine::TextStyle& style) const {
    const engine::Font* font = metrics.font(role);
    if (font == nullptr || text.empty() || color.a <= 0.0f) return;
    list.add_text(*font, pixel_size, top_left, text, color, style);
}

}  // namespace qv
