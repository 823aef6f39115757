/*
 * Evaluates a colour ramp by the scaled distance from a centre. The constructor bakes the result
 * into a texture, which drawing stretches over the control, while `color_at` computes the exact
 * colour from the stops.
 */
#include "ui/kit/radial_gradient.hpp"

#include <cmath>

#include "ui/kit/color_ramp.hpp"

namespace qv {

namespace {
// An axis with a radius of 0 or less adds no distance, which avoids a division by zero and leaves
// bands along that axis. With centre (0.5, 0.5) and radius (0.5, 0.25), the point (0.5, 0.75)
// gives 1, the rim.
double distance_in_radii(glm::vec2 f, glm::vec2 center, glm::vec2 radius) {
    const double dx = radius.x > 0.0f ? (f.x - center.x) / radius.x : 0.0;
    const double dy = radius.y > 0.0f ? (f.y - center.y) / radius.y : 0.0;
    return std::sqrt(dx * dx + dy * dy);
}
}  // namespace

RadialGradient::RadialGradient(std::string name, glm::vec2 center, glm::vec2 radius,
                               std::vector<std::pair<double, glm::vec4>> stops)
    : Control(std::move(name)), _center(center), _radius(radius), _stops(std::move(stops)) {
    mouse_filter = MouseFilter::ignore;
    // Uses the members, since the `stops` parameter has been moved from.
    _texture = UiTexture::whole(bake(_center, _radius, _stops).to_texture("radial_gradient"));
}

glm::vec4 RadialGradient::color_at(glm::vec2 fraction) const {
    return ColorRamp::at(_stops, distance_in_radii(fraction, _center, _radius));
}

RgbaImage RadialGradient::bake(glm::vec2 center, glm::vec2 radius,
                               const std::vector<std::pair<double, glm::vec4>>& stops, int size) {
    RgbaImage image(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Sampled at pixel centres, so a centre of 0.5 bakes symmetrically: at size 128 the
            // outer pixels lie at 0.5/128 and 127.5/128.
            const glm::vec2 f{(static_cast<float>(x) + 0.5f) / static_cast<float>(size),
                              (static_cast<float>(y) + 0.5f) / static_cast<float>(size)};
            image.set(x, y, glm::dvec4(ColorRamp::at(stops, distance_in_radii(f, center, radius))));
        }
    }
    return image;
}

void RadialGradient::_draw_self(const UiCanvas& canvas, const glm::vec4& tint) const {
    if (!_texture.valid() || rect().empty()) return;
    canvas.list.add_image(_texture.image, rect(), tint);
}

}  // namespace qv
