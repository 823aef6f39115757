#pragma once
// How a control's background is drawn: nothing, a flat box (fill, border,
// rounded corners, drop shadow) or a nine-slice texture. Every style has
// content margins, the room between its edge and what it holds. Styles are
// plain values shared by pointer: the kit makes a new one on every call and
// the caller owns it (and may change it).
#include <memory>

#include <glm/glm.hpp>

#include "engine/overlay/draw_list.hpp"
#include "ui/kit/ui_texture.hpp"

namespace qv {

struct Margins {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    static Margins all(float v) { return {v, v, v, v}; }
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
    bool operator==(const Margins& o) const = default;
};

class StyleBox {
public:
    enum class Kind { empty, flat, texture };

    static std::shared_ptr<StyleBox> make_empty();
    static std::shared_ptr<StyleBox> make_flat();
    static std::shared_ptr<StyleBox> make_texture(const UiTexture& texture);

    Kind kind = Kind::empty;
    Margins content_margins;

    // Flat box.
    glm::vec4 bg_color{0.6f, 0.6f, 0.6f, 1.0f};
    glm::vec4 border_color{0.8f, 0.8f, 0.8f, 1.0f};
    float border_width = 0.0f;   // the same on every side
    float corner_radius = 0.0f;  // clamped to half the shorter side when drawn
    glm::vec4 shadow_color{0.0f, 0.0f, 0.0f, 0.6f};
    float shadow_size = 0.0f;  // 0: no shadow

    // Nine-slice texture.
    UiTexture texture;
    Margins texture_margins;  // border strips in texels, kept while the middle stretches
    glm::vec4 modulate{1.0f};
    bool draw_center = true;

    // The content rectangle of `rect`.
    engine::OverlayRect content_rect(const engine::OverlayRect& rect) const;
    // Draws into `list` at `rect`, every colour multiplied by `tint`.
    void draw(engine::DrawList& list, const engine::OverlayRect& rect, const glm::vec4& tint = glm::vec4(1.0f)) const;
};

using StyleBoxPtr = std::shared_ptr<StyleBox>;

}  // namespace qv
