/*
 * Draws a picture or a band of light through the effect named at construction; a name other than
 * the two known ones draws nothing. The wind path takes a graded copy of the picture, finds the
 * part that covers the rectangle and emits it as one image or as swaying bands. The sweep path
 * emits vertical strips whose alpha follows a brightness curve. Parameters are looked up by name
 * on each draw, so a changed value shows at the next one. The graded copy is kept in mutable
 * members, so drawing writes to the object although it is const.
 */
#include "ui/kit/effect_rect.hpp"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {
// The band reaches this far to either side of its middle, so it has left the rectangle once
// progress is at or below -0.16, or at or above 1.16.
constexpr double SWEEP_HALF_WIDTH = 0.16;  // of the rectangle's width
}

EffectRect::EffectRect(std::string name, std::string_view effect, UiTexture picture)
    : Control(std::move(name)), texture(std::move(picture)), _effect(effect) {
    mouse_filter = MouseFilter::ignore;
}

double EffectRect::param(std::string_view name) const {
    auto it = _params.find(name);
    return it == _params.end() ? 0.0 : it->second;
}

// Takes the larger of the two scales so that both axes are filled, then centres the cut. A 200x100
// picture in a 100x100 box has scale 1 and gives {50, 0, 100, 100}. The result is relative to the
// picture's own corner, in picture pixels; an empty size gives the whole picture and avoids a
// division by zero.
engine::OverlayRect EffectRect::cover_region(glm::vec2 picture, glm::vec2 box) {
    if (picture.x <= 0.0f || picture.y <= 0.0f || box.x <= 0.0f || box.y <= 0.0f) return {0, 0, picture.x, picture.y};
    const float scale = std::max(box.x / picture.x, box.y / picture.y);
    const float w = box.x / scale;
    const float h = box.y / scale;
    return {(picture.x - w) * 0.5f, (picture.y - h) * 0.5f, w, h};
}

// Saturation scales each channel's distance from the luma (0 is grey, 1 is unchanged), then
// exposure multiplies the result; alpha passes through. Pure red at saturation 0.5 and exposure 1
// has luma 0.2126 and becomes about (0.61, 0.11, 0.11).
glm::vec4 EffectRect::graded(const glm::vec4& c, double exposure, double saturation) {
    const double luma = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    glm::vec4 out = c;
    for (int i = 0; i < 3; ++i) {
        const double v = (luma + (static_cast<double>(c[i]) - luma) * saturation) * exposure;
        out[i] = static_cast<float>(std::clamp(v, 0.0, 1.0));
    }
    return out;
}

double EffectRect::sweep_brightness(double x, double progress, double intensity) {
    const double d = std::abs(x - progress) / SWEEP_HALF_WIDTH;
    if (d >= 1.0 || intensity <= 0.0) return 0.0;
    // A smooth hump: 1 at the band's middle, 0 at its edges.
    const double s = 1.0 - d * d;
    // Squaring again flattens the slope at the edges too. Halfway out, at d = 0.5, s is 0.75 and
    // the brightness 0.5625 of the intensity.
    return s * s * intensity;
}

const UiTexture& EffectRect::_graded_texture() const {
    // An unset parameter has to count as 1 here: param() would answer 0, which as exposure turns
    // the picture black.
    const double exposure = has_param("exposure") ? param("exposure") : 1.0;
    const double saturation = has_param("saturation") ? param("saturation") : 1.0;
    if (_graded.valid() && _graded_from == texture && _graded_exposure == exposure &&
        _graded_saturation == saturation) {
        return _graded;
    }
    _graded_from = texture;
    _graded_exposure = exposure;
    _graded_saturation = saturation;
    _graded = {};
    if (!texture.valid()) return _graded;
    const engine::Texture2D& src = *texture.image;
    std::vector<std::uint8_t> rgba = src.rgba();
    // The whole image is graded, not just the region, so the same region rectangle still fits the
    // copy. The fourth byte of each pixel, its alpha, is left alone.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const glm::vec4 c{rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, 1.0f};
        const glm::vec4 g = graded(c, exposure, saturation);
        for (int k = 0; k < 3; ++k) rgba[i + k] = static_cast<std::uint8_t>(std::lround(g[k] * 255.0f));
    }
    _graded = UiTexture::cut(engine::Texture2D::from_rgba(src.width(), src.height(), std::move(rgba), src.path()),
                             texture.region);
    return _graded;
}

void EffectRect::_draw_self(const UiCanvas& canvas, const glm::vec4& tint) const {
    if (rect().empty()) return;
    if (_effect == WIND) {
        _draw_wind(canvas, tint);
    } else if (_effect == SWEEP) {
        _draw_sweep(canvas, tint);
    }
}

void EffectRect::_draw_wind(const UiCanvas& canvas, const glm::vec4& tint) const {
    const UiTexture& pic = _graded_texture();
    if (!pic.valid()) return;
    const engine::OverlayRect r = rect();
    const engine::OverlayRect local = cover_region(pic.size(), {r.w, r.h});
    const glm::vec2 img(static_cast<float>(pic.image->width()), static_cast<float>(pic.image->height()));
    // The cover region is relative to the picture, so the picture's own origin within the image is
    // added before dividing by the image size.
    const float u0 = (pic.region.x + local.x) / img.x;
    const float u1 = (pic.region.x + local.x + local.w) / img.x;
    const float v0 = (pic.region.y + local.y) / img.y;
    const float v1 = (pic.region.y + local.y + local.h) / img.y;
    const double strength = param("motion_strength");
    if (strength == 0.0) {
        canvas.list.add_image(pic.image, r, tint, {u0, v0}, {u1, v1});
        return;
    }
    // Bands sway more toward the top, like cloth hung from below.
    canvas.list.push_clip_rect(r);
    // For a positive strength the sway is at most strength times the width, and each side gets
    // twice that, so a band's edge stays outside the rectangle. At strength 0.01 and width 400 the
    // sway is up to 4 pixels and the overscan 8.
    const float overscan = static_cast<float>(strength * r.w * 2.0);
    for (int b = 0; b < WIND_BANDS; ++b) {
        const float t0 = static_cast<float>(b) / WIND_BANDS;
        const float t1 = static_cast<float>(b + 1) / WIND_BANDS;
        // Each band lags its neighbour by a fixed phase, which makes a travelling wave. The last
        // factor falls from 1 in the top band to 0.425 in the bottom one.
        const double sway = std::sin(time_s * 1.7 + b * 0.45) * strength * r.w * (1.0 - 0.6 * t0);
        const engine::OverlayRect band{r.x - overscan + static_cast<float>(sway), r.y + r.h * t0,
                                       r.w + 2.0f * overscan, r.h * (t1 - t0) + 0.5f};
        // Widens the texture range in step with the band, so the overscan does not stretch the
        // picture.
        const float du = (u1 - u0) * overscan / r.w;
        canvas.list.add_image(pic.image, band, tint, {u0 - du, v0 + (v1 - v0) * t0}, {u1 + du, v0 + (v1 - v0) * t1});
    }
    canvas.list.pop_clip_rect();
}

void EffectRect::_draw_sweep(const UiCanvas& canvas, const glm::vec4& tint) const {
    const double intensity = param("intensity");
    const double progress = param("sweep_progress");
    if (intensity <= 0.0) return;
    const engine::OverlayRect r = rect();
    for (int i = 0; i < SWEEP_STRIPS; ++i) {
        const double x0 = static_cast<double>(i) / SWEEP_STRIPS;
        // Brightness is sampled at the strip's middle, for example at 0.03125 for the first of 16.
        const double a = sweep_brightness(x0 + 0.5 / SWEEP_STRIPS, progress, intensity);
        if (a <= 0.0) continue;
        glm::vec4 c = color * tint;
        c.a *= static_cast<float>(a);
        // The extra half pixel overlaps the next strip so that rounding leaves no gap between
        // them.
        canvas.list.add_rect_filled({r.x + r.w * static_cast<float>(x0), r.y, r.w / SWEEP_STRIPS + 0.5f, r.h}, c);
    }
}

}  // namespace qv
