/*
 * Fits one texture into the control's rectangle: layout is told the texture's size or zero, and
 * drawing puts the image where picture_rect() says.
 */
#include "ui/kit/texture_rect.hpp"

#include <algorithm>

namespace qv {

TextureRect::TextureRect(UiTexture picture, std::string rect_name)
    : Control(std::move(rect_name)), texture(std::move(picture)) {
    mouse_filter = MouseFilter::ignore;
}

glm::vec2 TextureRect::_content_minimum_size(const TextMetrics&) const {
    return ignore_texture_size || !texture.valid() ? glm::vec2(0.0f) : texture.size();
}

engine::OverlayRect TextureRect::picture_rect() const {
    const engine::OverlayRect& r = rect();
    if (stretch == Stretch::scale || !texture.valid()) return r;
    // The smaller ratio keeps both sides inside: a 100 by 50 texture in a 200 by 200 rectangle
    // gets k = 2, so 200 by 100, moved down by 50.
    const float k = std::min(r.w / texture.width(), r.h / texture.height());
    const float w = texture.width() * k, h = texture.height() * k;
    return {r.x + (r.w - w) * 0.5f, r.y + (r.h - h) * 0.5f, w, h};
}

void TextureRect::_draw_self(const UiCanvas& canvas, const glm::vec4& tint) const {
    if (!texture.valid()) return;
    canvas.list.add_image(texture.image, picture_rect(), tint, texture.uv0(), texture.uv1());
}

}  // namespace qv
