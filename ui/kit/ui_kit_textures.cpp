// The kit's baked textures and the shared texture cache.
#include <algorithm>
#include <cmath>
#include <map>

#include "core/text_format.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// A function-local static is built on first use, so the cache is ready whichever source file asks
// first.
std::map<std::string, UiTexture, std::less<>>& cache() {
    static std::map<std::string, UiTexture, std::less<>> textures;
    return textures;
}

glm::dvec4 d4(const glm::vec4& c) { return glm::dvec4(c); }

// Moves each color channel the fraction t of its way to white and leaves alpha alone: 0.4 with t
// 0.25 becomes 0.55.
glm::dvec4 lighten_d(glm::dvec4 c, double t) {
    for (int i = 0; i < 3; ++i) c[i] = c[i] + (1.0 - c[i]) * t;
    return c;
}

// Scales the color channels toward black and leaves alpha alone: 0.4 with t 0.25 becomes 0.3.
glm::dvec4 darken_d(glm::dvec4 c, double t) {
    for (int i = 0; i < 3; ++i) c[i] = c[i] * (1.0 - t);
    return c;
}

// Blends alpha as well as color, and does not clamp w.
glm::dvec4 mix_d(const glm::dvec4& a, const glm::dvec4& b, double w) { return a + (b - a) * w; }

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

// Returns null for an unknown key. The pointer leads into the map itself: adding other keys does
// not disturb it, but storing the same key again changes the texture it points to.
const UiTexture* UiKit::cached_texture(std::string_view key) {
    auto it = cache().find(key);
    return it == cache().end() ? nullptr : &it->second;
}

std::size_t UiKit::texture_cache_size() { return cache().size(); }

void UiKit::_cache_put(const std::string& key, const UiTexture& texture) { cache()[key] = texture; }

// Gives eight hex digits in the order red, green, blue, alpha, for use in cache keys. Channels are
// clamped and rounded, so 0.5 becomes 80, and colors closer than one step of 255 can share a key.
std::string UiKit::_color_hex(const glm::vec4& c) {
    auto byte = [](float v) { return static_cast<int>(std::lround(clamp01(v) * 255.0)); };
    return TextFormat::printf("%02x%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

// ---- button faces

RgbaImage UiKit::_bake_rounded(const glm::vec4& top, const glm::vec4& bottom, const glm::vec4& edge, bool pressed) {
    const int n = _BTN_TEX_SIZE;
    RgbaImage img(n, n);
    const glm::dvec4 top_d = d4(top), bottom_d = d4(bottom), edge_d = d4(edge);
    const glm::dvec4 brass_line{0.48, 0.38, 0.2, 1.0};
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // The centre 32 and the row numbers below are written for a 64-pixel square, so they
            // have to change together with _BTN_TEX_SIZE.
            const double ax = std::abs(x + 0.5 - 32.0), ay = std::abs(y + 0.5 - 32.0);
            // Distance to a square with cut corners, negative inside; the factor turns the excess
            // of ax + ay over 56 into a true distance across the diagonal. Corner pixel (0, 0)
            // gives about 4.95 and stays empty, while (32, 1) gives -0.5 and is fully covered.
            const double d = std::max(std::max(ax - 31.0, ay - 31.0), (ax + ay - 56.0) * 0.70710678);
            const double coverage = clamp01(0.5 - d);
            if (coverage <= 0.0) continue;
            glm::dvec4 c;
            if (-d < _BTN_EDGE) {
                c = edge_d;
            } else {
                // The factor 1.1 makes the gradient reach the bottom color early, from row 58 on.
                c = mix_d(top_d, bottom_d, clamp01(y / 63.0 * 1.1));
                // A faint grain computed from the position alone, so each bake of the same face
                // gives the same pixels.
                const double g = std::sin(17.0 * x + 31.0 * y) * 0.008;
                c = darken_d(lighten_d(c, std::max(g, 0.0)), std::max(-g, 0.0));
                if (-d >= 4.0 && -d < 5.2) c = mix_d(c, brass_line, 0.48);
                // A raised face is lit along the top and shaded along the bottom; a pressed one is
                // darker and has its shadow at the top instead.
                if (pressed) {
                    c = darken_d(c, 0.06);
                    if (y <= 4) c = darken_d(c, 0.22);
                } else {
                    if (y >= 59) c = darken_d(c, 0.14);
                    if (y <= 3) c = lighten_d(c, 0.13);
                }
            }
            // Alpha is the coverage alone, so the alpha of the tone colors has no effect on the
            // face.
            c.a = coverage;
            img.set(x, y, c);
        }
    }
    return img;
}

// The cache key is kind and state, such as "dark/hover". A state other than the three tested below
// keeps the plain tone, and is still stored under its own name.
UiTexture UiKit::_button_tex(std::string_view kind, std::string_view state) {
    std::string key(kind);
    key += '/';
    key += state;
    if (const UiTexture* hit = cached_texture(key)) return *hit;
    const auto& tones = BUTTON_COLORS();
    auto it = tones.find(kind);
    // Every caller passes one of the seven tones; anything else wears "dark".
    const ButtonTone tone = it != tones.end() ? it->second : tones.at("dark");
    glm::vec4 top = tone.top, bottom = tone.bottom;
    bool pressed = false;
    if (state == "hover") {
        top = lighten(top, 0.06);
        bottom = lighten(bottom, 0.06);
    } else if (state == "pressed") {
        top = darken(top, 0.18);
        bottom = darken(bottom, 0.1);
        pressed = true;
    } else if (state == "disabled") {
        top = darken(top, 0.05);
        bottom = darken(bottom, 0.05);
    }
    const UiTexture tex = UiTexture::whole(_bake_rounded(top, bottom, tone.edge, pressed).to_texture("ui:" + key));
    _cache_put(key, tex);
    return tex;
}

StyleBoxPtr UiKit::button_style(std::string_view kind, std::string_view state) {
    auto s = StyleBox::make_texture(_button_tex(kind, state));
    const float m = static_cast<float>(_BTN_RADIUS + _BTN_EDGE + 3.0);
    s->texture_margins = Margins::all(m);
    // The vertical margins add up to 16 in both cases (10 + 6 and 7 + 9), so pressing moves the
    // content by 3 pixels without changing the button's size.
    if (state == "pressed") {
        s->content_margins = {14.0f, 10.0f, 14.0f, 6.0f};
    } else {
        s->content_margins = {14.0f, 7.0f, 14.0f, 9.0f};
    }
    return s;
}

// ---- forged panels

void UiKit::_stamp_rivet(RgbaImage& image, double cx, double cy) {
    const glm::dvec4 ring{0.03, 0.03, 0.03, 1.0};
    const glm::dvec4 gold = d4(_RIVET_GOLD);
    const int x0 = std::max(0, static_cast<int>(cx - 6.0)), x1 = std::min(image.width - 1, static_cast<int>(cx + 6.0));
    const int y0 = std::max(0, static_cast<int>(cy - 6.0)), y1 = std::min(image.height - 1, static_cast<int>(cy + 6.0));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double dist = std::hypot(px - cx, py - cy);
            // Empty pixels are skipped and the alpha found is kept, so a rivet neither spills past
            // the rounded corner nor looks more solid than its plate.
            if (dist > 5.2 || image.alpha(x, y) == 0) continue;
            const double alpha = image.get(x, y).a;
            glm::dvec4 c;
            if (dist > 3.6) {
                c = ring;
            } else {
                // The gold darkens from the centre to 35 percent at radius 3.6, and a small bright
                // spot sits 1.2 pixels toward the upper left.
                c = darken_d(gold, dist / 3.6 * 0.35);
                if (std::hypot(px - (cx - 1.2), py - (cy - 1.2)) <= 1.4) c = lighten_d(c, 0.35);
            }
            c.a = alpha;
            image.set(x, y, c);
        }
    }
}

RgbaImage UiKit::_bake_forged_panel(double alpha) {
    const int n = _PANEL_TEX_SIZE;
    RgbaImage img(n, n);
    const glm::dvec4 ink = d4(INK), brass = d4(BRASS);
    const glm::dvec4 plate_top{0.118, 0.12, 0.112, 1.0}, plate_bottom{0.058, 0.062, 0.058, 1.0};
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Offsets from the centre of a 104-pixel square, less the half size of its inner box;
            // the 52, the 103 and the rivet positions all depend on that size.
            const double qx = std::abs(x + 0.5 - 52.0) - 39.0, qy = std::abs(y + 0.5 - 52.0) - 39.0;
            // Rounded-box distance, negative inside: the hypot part measures outside the inner box
            // and the min part inside it. At pixel (52, 0) qx is -38.5 and qy is 12.5, so d is
            // 12.5 minus the radius.
            const double d =
                std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - _PANEL_RADIUS;
            const double coverage = clamp01(0.5 - d);
            if (coverage <= 0.0) continue;
            const double i = -d;
            glm::dvec4 c;
            // Depth from the border picks the band: ink to 2.6 pixels, brass to 4.2, then the
            // plate, whose inner shadow fades out at depth 10.
            if (i < 2.6) {
                c = ink;
            } else if (i < 4.2) {
                c = brass;
            } else {
                c = mix_d(plate_top, plate_bottom, y / 103.0);
                if (i < 10.0) c = darken_d(c, (10.0 - i) * 0.028);
                // A position hash for repeatable grain. The products exceed 32 bits, hence the
                // 64-bit constants, and the mask keeps h non-negative so that g stays between -0.5
                // and 0.5.
                const std::int64_t h = ((374761393LL * x + 668265263LL * y) ^ 1542469173LL) & 2147483647LL;
                const double g = static_cast<double>(h % 1000) / 1000.0 - 0.5;
                c = darken_d(lighten_d(c, std::max(0.0, 0.05 * g)), std::max(0.0, -0.05 * g));
                // Only the plate takes the requested alpha; the ink and brass frame keep their
                // own.
                c.a = alpha;
            }
            c.a *= coverage;
            img.set(x, y, c);
        }
    }
    for (const auto& [cx, cy] :
         {std::pair{12.0, 12.0}, std::pair{92.0, 12.0}, std::pair{12.0, 92.0}, std::pair{92.0, 92.0}}) {
        _stamp_rivet(img, cx, cy);
    }
    return img;
}

UiTexture UiKit::_panel_forged_tex(float alpha) {
    // Alpha enters the key with two decimals, so 0.901 and 0.904 share one texture, baked with
    // whichever value came first.
    const std::string key = TextFormat::printf("panel_forged/%.2f", static_cast<double>(alpha));
    if (const UiTexture* hit = cached_texture(key)) return *hit;
    const UiTexture tex = UiTexture::whole(_bake_forged_panel(alpha).to_texture("ui:" + key));
    _cache_put(key, tex);
    return tex;
}

StyleBoxPtr UiKit::panel_forged(float content_margin, float alpha) {
    auto s = StyleBox::make_texture(_panel_forged_tex(alpha));
    s->texture_margins = Margins::all(static_cast<float>(_PANEL_SLICE_MARGIN));
    s->content_margins = Margins::all(content_margin);
    return s;
}

// Uses the same cached texture as panel_forged; the cooler tint and the different margins are set
// on the style box, so no second bake is needed.
StyleBoxPtr UiKit::card_forged(float content_margin, float alpha) {
    auto s = StyleBox::make_texture(_panel_forged_tex(alpha));
    s->texture_margins = {20.0f, 18.0f, 20.0f, 18.0f};
    s->content_margins = Margins::all(content_margin);
    s->modulate = glm::vec4(0.88f, 0.91f, 0.94f, 1.0f);
    return s;
}

// ---- discs

RgbaImage UiKit::_bake_circle(const glm::vec4& fill, const glm::vec4& edge, int diameter) {
    const int n = std::max(1, diameter);
    RgbaImage img(n, n);
    const double h = n / 2.0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // The radius is half a pixel less than half the width, which leaves room for the soft
            // rim. With diameter 24, pixel (12, 0) gets a coverage of about 0.49.
            const double d = std::hypot(x + 0.5 - h, y + 0.5 - h) - (h - 0.5);
            const double coverage = clamp01(0.5 - d);
            if (coverage <= 0.0) continue;
            // The outer 2.5 pixels take the edge color; the fill is lightened by 25 percent at the
            // top, fading toward the bottom.
            glm::dvec4 c = -d < 2.5 ? d4(edge) : lighten_d(d4(fill), 0.25 * (1.0 - static_cast<double>(y) / n));
            c.a = coverage;
            img.set(x, y, c);
        }
    }
    return img;
}

UiTexture UiKit::circle_tex(const glm::vec4& fill, const glm::vec4& edge, int diameter) {
    // Clamped before the key is built, so 0 and negative diameters share the entry for 1.
    const int n = std::max(1, diameter);
    const std::string key = "circle/" + _color_hex(fill) + "/" + _color_hex(edge) + "/" + std::to_string(n);
    if (const UiTexture* hit = cached_texture(key)) return *hit;
    const UiTexture tex = UiTexture::whole(_bake_circle(fill, edge, n).to_texture("ui:" + key));
    _cache_put(key, tex);
    return tex;
}

}  // namespace qv
