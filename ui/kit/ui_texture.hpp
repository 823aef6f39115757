#pragma once
// A picture the UI draws: a shared RGBA image and the pixel region of it that
// this texture shows. Icons cut from an atlas are regions of one image, not
// copies; baked textures are whole images. The image is never changed after
// it is made, so every holder may share it.
#include <memory>

#include <glm/glm.hpp>

#include "engine/overlay/draw_list.hpp"
#include "engine/resource/texture2d.hpp"

namespace qv {

struct UiTexture {
    std::shared_ptr<engine::Texture2D> image;
    // Pixels of the image, x right and y down; the whole image when made by `whole`.
    engine::OverlayRect region;

    static UiTexture whole(std::shared_ptr<engine::Texture2D> image);
    static UiTexture cut(std::shared_ptr<engine::Texture2D> image, const engine::OverlayRect& region);

    bool valid() const { return image != nullptr && !region.empty(); }
    float width() const { return region.w; }
    float height() const { return region.h; }
    glm::vec2 size() const { return {region.w, region.h}; }
    // Texture coordinates of the region's corners.
    glm::vec2 uv0() const;
    glm::vec2 uv1() const;
    // The same image and region.
    bool operator==(const UiTexture& o) const { return image == o.image && region == o.region; }
};

}  // namespace qv
