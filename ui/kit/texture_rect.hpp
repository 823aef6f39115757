#pragma once
// Shows one texture, by default scaled to fit its rectangle with its aspect
// kept and centred. Its minimum size is the texture's size unless
// `ignore_texture_size` is set (then `custom_minimum_size` alone counts).
// Lets the pointer through by default.
#include "ui/kit/control.hpp"
#include "ui/kit/ui_texture.hpp"

namespace qv {

class TextureRect : public Control {
public:
    enum class Stretch { keep_aspect_centered, scale };

    explicit TextureRect(UiTexture texture = {}, std::string name = {});
    std::string_view kind() const override { return "TextureRect"; }

    UiTexture texture;
    Stretch stretch = Stretch::keep_aspect_centered;
    bool ignore_texture_size = true;

    // Where the picture lands inside `rect()`.
    engine::OverlayRect picture_rect() const;

protected:
    glm::vec2 _content_minimum_size(const TextMetrics& metrics) const override;
    void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const override;
};

}  // namespace qv
