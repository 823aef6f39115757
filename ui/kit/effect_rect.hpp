#pragma once
// A picture (or a plain white layer) drawn through a named effect whose
// parameters are set per control by name, as a shader's uniforms would be:
//   "wind":  the picture covers the rectangle (aspect kept, overflow cut),
//            graded by "exposure" and "saturation", and sways in horizontal
//            bands by "motion_strength" (a fraction of the width; 0 = still);
//   "sweep": a soft vertical band of light across the rectangle at
//            "sweep_progress" (0 left edge .. 1 right edge; outside = off the
//            rectangle) with brightness "intensity" (0 = invisible).
// `time_s` drives the sway. Takes no input.
#include <map>
#include <string>
#include <string_view>

#include "ui/kit/control.hpp"
#include "ui/kit/ui_texture.hpp"

namespace qv {

class EffectRect : public Control {
public:
    static constexpr std::string_view WIND = "wind";
    static constexpr std::string_view SWEEP = "sweep";
    static constexpr int WIND_BANDS = 24;
    static constexpr int SWEEP_STRIPS = 16;

    EffectRect(std::string name, std::string_view effect, UiTexture texture = {});
    std::string_view kind() const override { return "EffectRect"; }

    const std::string& effect() const { return _effect; }
    UiTexture texture;
    // Layer colour of the sweep band.
    glm::vec4 color{1.0f};
    double time_s = 0.0;

    void set_param(std::string_view name, double value) { _params[std::string(name)] = value; }
    bool has_param(std::string_view name) const { return _params.find(name) != _params.end(); }
    // 0 when unset.
    double param(std::string_view name) const;

    // The part of the picture shown when it covers a rectangle of that size.
    static engine::OverlayRect cover_region(glm::vec2 picture, glm::vec2 box);
    // The grade of "exposure" and "saturation" applied to one colour.
    static glm::vec4 graded(const glm::vec4& c, double exposure, double saturation);
    // Band brightness (0..1 times intensity) at a horizontal fraction of the rectangle.
    static double sweep_brightness(double x_fraction, double progress, double intensity);

protected:
    void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const override;

private:
    void _draw_wind(const UiCanvas& canvas, const glm::vec4& tint) const;
    void _draw_sweep(const UiCanvas& canvas, const glm::vec4& tint) const;
    // The graded copy of the picture, made again only when the grade changes.
    const UiTexture& _graded_texture() const;

    std::string _effect;
    std::map<std::string, double, std::less<>> _params;
    mutable UiTexture _graded;
    mutable UiTexture _graded_from;
    mutable double _graded_exposure = -1.0;
    mutable double _graded_saturation = -1.0;
};

}  // namespace qv
