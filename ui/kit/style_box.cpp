/*
 * Paints a control's background in one of three kinds and tells how much room its margins leave
 * for content. Each factory call returns a new box, so changing one doesn't affect others. Margins
 * matter only to `content_rect`; `draw` covers the whole rectangle it is given.
 */
#include "ui/kit/style_box.hpp"

#include <algorithm>

namespace qv {

std::shared_ptr<StyleBox> StyleBox::make_empty() { return std::make_shared<StyleBox>(); }

std::shared_ptr<StyleBox> StyleBox::make_flat() {
    auto s = std::make_shared<StyleBox>();
    s->kind = Kind::flat;
    return s;
}

std::shared_ptr<StyleBox> StyleBox::make_texture(const UiTexture& texture) {
    auto s = std::make_shared<StyleBox>();
    s->kind = Kind::texture;
    s->texture = texture;
    return s;
}

engine::OverlayRect StyleBox::content_rect(const engine::OverlayRect& rect) const {
    // Margins wider than the box give a size of 0, never a negative one: a width of 100 with 60 on
    // both sides becomes 0, starting at x + 60.
    const Margins& m = content_margins;
    return {rect.x + m.left, rect.y + m.top, std::max(0.0f, rect.w - m.horizontal()),
            std::max(0.0f, rect.h - m.vertical())};
}

void StyleBox::draw(engine::DrawList& list, const engine::OverlayRect& rect, const glm::vec4& tint) const {
    if (rect.empty()) return;
    switch (kind) {
        case Kind::empty:
            return;
        case Kind::flat: {
            // Capped at half the shorter side: a 40 by 20 box with a radius of 16 gets 10.
            const float radius = std::min(corner_radius, std::min(rect.w, rect.h) * 0.5f);
            if (shadow_size > 0.0f && shadow_color.a > 0.0f) {
                // A soft drop: rings of falling alpha around the box.
                const int steps = std::max(1, static_cast<int>(shadow_size));
                // These are filled boxes laid over each other, so the shadow darkens towards the
                // box. A size of 4 draws growths 4, 3, 2, 1 at a fifth of the alpha each: one
                // layer at the rim, four next to the box. The drop sits 1 pixel low. Fill and
                // border must follow, as they cover the middle.
                for (int i = steps; i >= 1; --i) {
                    const float grow = static_cast<float>(i);
                    glm::vec4 c = shadow_color * tint;
                    c.a *= 1.0f / static_cast<float>(steps + 1);
                    list.add_rect_filled({rect.x - grow, rect.y - grow + 1.0f, rect.w + 2 * grow, rect.h + 2 * grow}, c,
                                         radius + grow);
                }
            }
            if (bg_color.a > 0.0f) list.add_rect_filled(rect, bg_color * tint, radius);
            if (border_width > 0.0f && border_color.a > 0.0f) {
                list.add_rect(rect, border_color * tint, border_width, radius);
            }
            return;
        }
        case Kind::texture: {
            if (!texture.valid()) return;
            // Nine-slicing is used only when the region is the whole image, since that call is
            // given no texture coordinates. For a smaller region `texture_margins` and
            // `draw_center` have no effect.
            if (texture.region.x == 0.0f && texture.region.y == 0.0f &&
                texture.region.w == static_cast<float>(texture.image->width()) &&
                texture.region.h == static_cast<float>(texture.image->height())) {
                list.add_nine_slice(
                    texture.image, rect,
                    {texture_margins.left, texture_margins.top, texture_margins.right, texture_margins.bottom},
                    modulate * tint, draw_center);
            } else {
                // A region of a shared image stretches whole.
                list.add_image(texture.image, rect, modulate * tint, texture.uv0(), texture.uv1());
            }
            return;
        }
    }
}

}  // namespace qv
