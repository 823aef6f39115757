/*
 * Makes textures that show a whole image or a pixel region of one, and turns the region into
 * texture coordinates by dividing by the image size.
 */
#include "ui/kit/ui_texture.hpp"

namespace qv {

UiTexture UiTexture::whole(std::shared_ptr<engine::Texture2D> image) {
    UiTexture t;
    if (image) {
        // Read the size here, before the move below empties `image`.
        t.region = {0.0f, 0.0f, static_cast<float>(image->width()), static_cast<float>(image->height())};
    }
    t.image = std::move(image);
    return t;
}

UiTexture UiTexture::cut(std::shared_ptr<engine::Texture2D> image, const engine::OverlayRect& region) {
    UiTexture t;
    t.image = std::move(image);
    t.region = region;
    return t;
}

glm::vec2 UiTexture::uv0() const {
    if (!image || image->width() <= 0 || image->height() <= 0) return glm::vec2(0.0f);
    // For example, x 64 in an image 256 wide gives 0.25.
    return {region.x / static_cast<float>(image->width()), region.y / static_cast<float>(image->height())};
}

glm::vec2 UiTexture::uv1() const {
    if (!image || image->width() <= 0 || image->height() <= 0) return glm::vec2(1.0f);
    return {region.right() / static_cast<float>(image->width()), region.bottom() / static_cast<float>(image->height())};
}

}  // namespace qv
