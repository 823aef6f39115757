#pragma once
// An RGBA picture with 8 bits a channel, rows from the top: what the kit's
// bakers produce before the engine turns it into a texture.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/resource/texture2d.hpp"

namespace qv {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    RgbaImage() = default;
    // Fully transparent.
    RgbaImage(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w * h * 4), 0) {}

    // Channels clamped to 0..1 and rounded to the nearest of 256 steps.
    void set(int x, int y, const glm::dvec4& color);
    glm::dvec4 get(int x, int y) const;
    std::uint8_t alpha(int x, int y) const { return rgba[static_cast<std::size_t>((y * width + x) * 4 + 3)]; }
    // Pixels whose alpha is above 0.
    int covered_count() const;

    std::shared_ptr<engine::Texture2D> to_texture(const std::string& path_hint = {}) const;
};

}  // namespace qv
