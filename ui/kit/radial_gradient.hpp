#pragma once
// A radial gradient stretched over the control's rectangle (so elliptical
// on a wide one): colour stops by the distance from the centre, measured
// in radii, where the rim lies `radius` (a fraction of the width across and
// of the height up and down) from the centre. Beyond the last stop the last
// colour holds. Baked once into a small picture that is stretched when
// drawn; takes no input.
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "ui/kit/control.hpp"
#include "ui/kit/rgba_image.hpp"
#include "ui/kit/ui_texture.hpp"

namespace qv {

class RadialGradient : public Control {
public:
    static constexpr int BAKE_SIZE = 128;

    // Centre as fractions of the rectangle; `radius` as fractions of its size.
    RadialGradient(std::string name, glm::vec2 center, glm::vec2 radius,
                   std::vector<std::pair<double, glm::vec4>> stops);
    std::string_view kind() const override { return "RadialGradient"; }

    // The colour at a point given in fractions of the rectangle.
    glm::vec4 color_at(glm::vec2 fraction) const;
    static RgbaImage bake(glm::vec2 center, glm::vec2 radius, const std::vector<std::pair<double, glm::vec4>>& stops,
                          int size = BAKE_SIZE);

protected:
    void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const override;

private:
    glm::vec2 _center;
    glm::vec2 _radius;
    std::vector<std::pair<double, glm::vec4>> _stops;
    UiTexture _texture;
};

}  // namespace qv
