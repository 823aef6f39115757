/*
 * Converts between 0..1 colours and the packed bytes, four to a pixel, row after row. Coordinates
 * aren't checked: an `x` equal to `width` lands on the next row.
 */
#include "ui/kit/rgba_image.hpp"

#include <algorithm>
#include <cmath>

namespace qv {

void RgbaImage::set(int x, int y, const glm::dvec4& color) {
    std::uint8_t* p = &rgba[static_cast<std::size_t>((y * width + x) * 4)];
    for (int i = 0; i < 4; ++i) {
        const double v = std::clamp(color[i], 0.0, 1.0);
        // Rounding makes a stored value slightly inexact: 0.5 becomes 128 and reads back as about
        // 0.502.
        p[i] = static_cast<std::uint8_t>(std::lround(v * 255.0));
    }
}

glm::dvec4 RgbaImage::get(int x, int y) const {
    const std::uint8_t* p = &rgba[static_cast<std::size_t>((y * width + x) * 4)];
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
}

int RgbaImage::covered_count() const {
    int n = 0;
    for (std::size_t i = 3; i < rgba.size(); i += 4) n += rgba[i] > 0 ? 1 : 0;
    return n;
}

std::shared_ptr<engine::Texture2D> RgbaImage::to_texture(const std::string& path_hint) const {
    return engine::Texture2D::from_rgba(width, height, rgba, path_hint);
}

}  // namespace qv
