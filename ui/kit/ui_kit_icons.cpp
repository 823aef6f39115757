// The kit's painted icons (regions of the packaged atlases) and its
// procedural glyphs.
#include <cmath>
#include <numbers>

#include "core/data_path.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

using P = glm::dvec2;
using C = glm::dvec3;

const C STEEL{0.86, 0.9, 0.99};
const C GLYPH_GOLD{1.0, 0.8, 0.3};

// The packaged pictures, read once and kept for the run; null when missing.
const std::shared_ptr<engine::Texture2D>& packaged_image(std::string_view relative) {
    // The transparent comparator lets find() take the string_view directly, so a hit builds no
    // string. A null result is stored like a picture, so a missing file is tried once and not
    // again on later calls.
    static std::map<std::string, std::shared_ptr<engine::Texture2D>, std::less<>> images;
    auto it = images.find(relative);
    if (it == images.end()) {
        it = images
                 .emplace(std::string(relative), engine::Texture2D::load_file(DataPath::resolve(std::string(relative))))
                 .first;
    }
    // The returned reference stays good while further pictures are added, because a std::map does
    // not move its nodes and nothing here erases one.
    return it->second;
}

// The arguments are both x bounds and then both y bounds, not two corners: rect(0.28, 0.72, 0.56,
// 0.8, c) spans x 0.28 to 0.72 and y 0.56 to 0.8. The corners are listed in order around the
// outline, as the polygon test needs.
UiKit::GlyphShape rect(double x0, double x1, double y0, double y1, const C& color) {
    return UiKit::_poly({P{x0, y0}, P{x1, y0}, P{x1, y1}, P{x0, y1}}, color);
}

}  // namespace

// Looks in the cache first, then in the separate base picture or the atlas table, and ends at the
// "crit" glyph. A fallback is not stored under the icon's own key, so an unknown id walks the
// table again on each call, while the glyph itself comes from its own cache entry.
UiTexture UiKit::hud_icon_tex(std::string_view icon_id) {
    const std::string key = "hud_atlas/" + std::string(icon_id);
    if (const UiTexture* hit = cached_texture(key)) return *hit;
    // This id has its own picture file, so it is settled before the atlas table is searched.
    if (icon_id == "base") {
        const auto& image = packaged_image(BASE_ICON_TEXTURE);
        if (!image) return glyph_tex("crit");
        const UiTexture tex = UiTexture::whole(image);
        _cache_put(key, tex);
        return tex;
    }
    for (const IconCell& cell : HUD_ICON_POSITIONS) {
        // The first entry with a matching id decides; a later duplicate would not be reached.
        if (cell.id != icon_id) continue;
        const auto& atlas = packaged_image(HUD_ICON_ATLAS);
        if (!atlas) return glyph_tex("crit");
        // Cells are square and laid out on a grid from the atlas origin, so with cell size s the
        // cell at column 2, row 1 is cut at (2s, s) with size s by s.
        const float s = static_cast<float>(HUD_ICON_CELL_PX);
        const UiTexture tex =
            UiTexture::cut(atlas, {s * static_cast<float>(cell.column), s * static_cast<float>(cell.row), s, s});
        _cache_put(key, tex);
        return tex;
    }
    return glyph_tex("crit");
}

// The order list acts as a filter: an id that has an atlas cell but is not in the list still gets
// the "crit" glyph. A listed id can end there too, when the atlas is missing.
UiTexture UiKit::upgrade_icon_tex(std::string_view upgrade_id) {
    for (std::string_view id : UPGRADE_ICON_ORDER) {
        if (id == upgrade_id) return hud_icon_tex(upgrade_id);
    }
    return glyph_tex("crit");
}

// Unlike the other lookups, an unknown command shows the armor upgrade icon, which goes through
// the upgrade filter and its own fallback in turn.
UiTexture UiKit::command_icon_tex(std::string_view command_id) {
    for (std::string_view id : COMMAND_ICON_ORDER) {
        if (id == command_id) return hud_icon_tex(command_id);
    }
    return upgrade_icon_tex("armor");
}

UiTexture UiKit::resource_icon_tex(std::string_view resource_id) {
    // The prefix keeps this entry apart from a HUD icon or glyph of the same name, since they all
    // share one texture cache.
    const std::string key = "resource_atlas/" + std::string(resource_id);
    if (const UiTexture* hit = cached_texture(key)) return *hit;
    for (const IconRegion& r : RESOURCE_ICON_REGIONS) {
        if (r.id != resource_id) continue;
        const auto& image = packaged_image(RESOURCE_ICON_ATLAS);
        if (!image) return glyph_tex("crit");
        // Regions carry their own pixel rectangle, so resource icons may differ in size and need
        // not sit on a grid as the HUD cells do.
        const UiTexture tex = UiTexture::cut(image, {static_cast<float>(r.left), static_cast<float>(r.top),
                                                     static_cast<float>(r.width), static_cast<float>(r.height)});
        _cache_put(key, tex);
        return tex;
    }
    return glyph_tex("crit");
}

// Bakes on first use and answers from the cache after that. An unknown kind is not turned into
// another glyph: it bakes to an image with nothing painted on it, and that image is cached as
// well.
UiTexture UiKit::glyph_tex(std::string_view kind) {
    const std::string key = "glyph/" + std::string(kind);
    if (const UiTexture* hit = cached_texture(key)) return *hit;
    const UiTexture tex = UiTexture::whole(_bake_glyph(kind).to_texture("ui:" + key));
    _cache_put(key, tex);
    return tex;
}

// ---- glyphs

UiKit::GlyphShape UiKit::_poly(std::vector<glm::dvec2> points, const glm::dvec3& color) {
    // The points must run in order around a convex outline, in either direction. A concave figure
    // has to be split into several shapes, because the inside test would reject parts of it.
    GlyphShape s;
    s.points = std::move(points);
    s.color = color;
    return s;
}

UiKit::GlyphShape UiKit::_circle(const glm::dvec2& center, double radius, const glm::dvec3& color) {
    GlyphShape s;
    // This flag makes the sampler use center and radius and leave the empty point list alone.
    s.circle = true;
    s.center = center;
    s.radius = radius;
    s.color = color;
    return s;
}

// Checks on which side of each edge the point lies, by the sign of the cross product; the point is
// inside when no two signs differ, whichever way the outline winds. For the unit square from (0,0)
// through (1,0), the point (2, 0.5) gives +0.5 on the first edge and -1 on the second, so it is
// outside.
bool UiKit::_point_in_convex_poly(const glm::dvec2& p, const std::vector<glm::dvec2>& points) {
    const std::size_t n = points.size();
    if (n < 3) return false;
    int side = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const P& a = points[i];
        const P& b = points[(i + 1) % n];
        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        // A point on the line of an edge takes no side, so borders count as inside and shapes that
        // share an edge join without a seam.
        if (std::abs(cross) < 0.000001) continue;
        const int s = cross > 0.0 ? 1 : -1;
        if (side == 0) {
            side = s;
        } else if (s != side) {
            return false;
        }
    }
    return true;
}

// Walks all shapes without stopping at the first hit, so the last shape that covers the point
// gives the color. When nothing covers it, color is left unchanged, so callers must check the
// result before using it.
bool UiKit::_glyph_sample(const std::vector<GlyphShape>& shapes, const glm::dvec2& p, glm::dvec3& color) {
    bool hit = false;
    for (const GlyphShape& s : shapes) {
        const bool inside = s.circle ? glm::length(p - s.center) <= s.radius : _point_in_convex_poly(p, s.points);
        if (inside) {
            color = s.color;
            hit = true;
        }
    }
    return hit;
}

// Coordinates are fractions of the image, with y growing along the rows. Shapes are listed from
// back to front, so moving a line can hide a detail. An unknown kind gives an empty list, which
// the baker takes as nothing to paint.
std::vector<UiKit::GlyphShape> UiKit::_glyph_shapes(std::string_view kind) {
    std::vector<GlyphShape> s;
    if (kind == "weapon") {
        s.push_back(_poly({P{0.376, 0.872}, P{0.264, 0.808}, P{0.644, 0.148}, P{0.756, 0.212}}, STEEL));
        s.push_back(_poly({P{0.644, 0.148}, P{0.756, 0.212}, P{0.8, 0.06}}, STEEL));
        s.push_back(_poly({P{0.283, 0.646}, P{0.579, 0.816}, P{0.525, 0.876}, P{0.229, 0.706}}, GLYPH_GOLD));
        s.push_back(_circle(P{0.28, 0.86}, 0.075, GLYPH_GOLD));
    } else if (kind == "helm") {
        s.push_back(_circle(P{0.5, 0.48}, 0.29, STEEL));
        s.push_back(rect(0.28, 0.72, 0.56, 0.8, STEEL));
        // The dark opening covers the steel, and the gold band after it covers part of the
        // opening: at (0.5, 0.58) the result is gold, at (0.5, 0.7) it is dark.
        s.push_back(rect(0.43, 0.57, 0.56, 0.8, C{0.12, 0.09, 0.06}));
        s.push_back(rect(0.14, 0.86, 0.5, 0.6, GLYPH_GOLD));
        s.push_back(rect(0.46, 0.54, 0.1, 0.26, C{0.9, 0.3, 0.25}));
    } else if (kind == "armor") {
        s.push_back(_poly({P{0.26, 0.22}, P{0.74, 0.22}, P{0.66, 0.86}, P{0.34, 0.86}}, C{0.58, 0.66, 0.78}));
        s.push_back(_circle(P{0.25, 0.3}, 0.105, C{0.47, 0.54, 0.66}));
        s.push_back(_circle(P{0.75, 0.3}, 0.105, C{0.47, 0.54, 0.66}));
        s.push_back(_poly({P{0.43, 0.22}, P{0.57, 0.22}, P{0.55, 0.33}, P{0.45, 0.33}}, C{0.14, 0.11, 0.08}));
        s.push_back(_poly({P{0.31, 0.58}, P{0.69, 0.58}, P{0.68, 0.68}, P{0.32, 0.68}}, GLYPH_GOLD));
    } else if (kind == "shield") {
        s.push_back(rect(0.22, 0.78, 0.14, 0.52, C{0.28, 0.5, 0.88}));
        // The triangle starts on the rectangle's lower edge at y 0.52, so the two read as one
        // outline.
        s.push_back(_poly({P{0.22, 0.52}, P{0.78, 0.52}, P{0.5, 0.88}}, C{0.28, 0.5, 0.88}));
        s.push_back(_circle(P{0.5, 0.44}, 0.105, GLYPH_GOLD));
    } else if (kind == "wings") {
        s.push_back(_poly({P{0.47, 0.5}, P{0.08, 0.18}, P{0.22, 0.52}}, STEEL));
        s.push_back(_poly({P{0.47, 0.58}, P{0.07, 0.42}, P{0.25, 0.66}}, STEEL));
        s.push_back(_poly({P{0.47, 0.66}, P{0.13, 0.66}, P{0.31, 0.82}}, STEEL));
        // The right wing mirrors the left with x replaced by 1 - x, for example 0.08 by 0.92. This
        // reverses the winding, which the inside test accepts.
        s.push_back(_poly({P{0.53, 0.5}, P{0.92, 0.18}, P{0.78, 0.52}}, STEEL));
        s.push_back(_poly({P{0.53, 0.58}, P{0.93, 0.42}, P{0.75, 0.66}}, STEEL));
        s.push_back(_poly({P{0.53, 0.66}, P{0.87, 0.66}, P{0.69, 0.82}}, STEEL));
    } else if (kind == "crit") {
        s.push_back(_poly({P{0.5, 0.04}, P{0.6, 0.5}, P{0.5, 0.96}, P{0.4, 0.5}}, GLYPH_GOLD));
        s.push_back(_poly({P{0.04, 0.5}, P{0.5, 0.4}, P{0.96, 0.5}, P{0.5, 0.6}}, GLYPH_GOLD));
        s.push_back(_circle(P{0.5, 0.5}, 0.075, C{1.0, 0.96, 0.78}));
    } else if (kind == "stun") {
        // The two slanted bars overlap between y 0.42 and 0.56, which makes the zigzag out of
        // convex pieces.
        s.push_back(_poly({P{0.52, 0.04}, P{0.7, 0.04}, P{0.44, 0.56}, P{0.28, 0.56}}, C{1.0, 0.86, 0.22}));
        s.push_back(_poly({P{0.54, 0.42}, P{0.7, 0.42}, P{0.44, 0.96}, P{0.32, 0.96}}, C{1.0, 0.86, 0.22}));
    } else if (kind == "poison") {
        s.push_back(_poly({P{0.5, 0.08}, P{0.29, 0.5}, P{0.71, 0.5}}, C{0.46, 0.84, 0.34}));
        s.push_back(_circle(P{0.5, 0.6}, 0.235, C{0.46, 0.84, 0.34}));
        s.push_back(_circle(P{0.42, 0.56}, 0.06, C{0.72, 0.96, 0.62}));
    } else if (kind == "evasion") {
        const C teal{0.34, 0.86, 0.8};
        // A chevron is concave, so each one is built from two slanted quads that meet at y 0.5.
        s.push_back(_poly({P{0.16, 0.16}, P{0.3, 0.16}, P{0.52, 0.5}, P{0.38, 0.5}}, teal));
        s.push_back(_poly({P{0.38, 0.5}, P{0.52, 0.5}, P{0.3, 0.84}, P{0.16, 0.84}}, teal));
        s.push_back(_poly({P{0.48, 0.16}, P{0.62, 0.16}, P{0.84, 0.5}, P{0.7, 0.5}}, teal));
        s.push_back(_poly({P{0.7, 0.5}, P{0.84, 0.5}, P{0.62, 0.84}, P{0.48, 0.84}}, teal));
    } else if (kind == "reflect") {
        const C violet{0.76, 0.58, 0.96};
        s.push_back(_poly({P{0.1, 0.5}, P{0.34, 0.28}, P{0.34, 0.72}}, violet));
        s.push_back(_poly({P{0.9, 0.5}, P{0.66, 0.28}, P{0.66, 0.72}}, violet));
        s.push_back(rect(0.3, 0.7, 0.44, 0.56, violet));
    } else if (kind == "spawn_rate") {
        const C sand{0.96, 0.86, 0.55};
        s.push_back(rect(0.24, 0.76, 0.08, 0.16, GLYPH_GOLD));
        s.push_back(_poly({P{0.28, 0.16}, P{0.72, 0.16}, P{0.5, 0.5}}, sand));
        s.push_back(_poly({P{0.5, 0.5}, P{0.28, 0.84}, P{0.72, 0.84}}, sand));
        s.push_back(rect(0.24, 0.76, 0.84, 0.92, GLYPH_GOLD));
    } else if (kind == "barricade") {
        const C timber{0.42, 0.25, 0.12}, brace{0.58, 0.62, 0.66};
        s.push_back(_poly({P{0.12, 0.27}, P{0.84, 0.4}, P{0.8, 0.55}, P{0.16, 0.42}}, timber));
        s.push_back(_poly({P{0.16, 0.55}, P{0.84, 0.42}, P{0.88, 0.57}, P{0.2, 0.7}}, timber));
        s.push_back(_poly({P{0.26, 0.18}, P{0.34, 0.18}, P{0.72, 0.76}, P{0.64, 0.76}}, brace));
        s.push_back(_poly({P{0.66, 0.18}, P{0.74, 0.18}, P{0.36, 0.76}, P{0.28, 0.76}}, brace));
    } else if (kind == "wall") {
        const C brick{0.66, 0.48, 0.32};
        // Bricks are kept 0.06 apart in both directions, and the middle row is shifted so its
        // joints do not line up with the rows around it. The baker's ink outline darkens these
        // gaps.
        s.push_back(rect(0.12, 0.46, 0.2, 0.4, brick));
        s.push_back(rect(0.52, 0.88, 0.2, 0.4, brick));
        s.push_back(rect(0.12, 0.28, 0.46, 0.66, brick));
        s.push_back(rect(0.34, 0.66, 0.46, 0.66, brick));
        s.push_back(rect(0.72, 0.88, 0.46, 0.66, brick));
        s.push_back(rect(0.12, 0.46, 0.72, 0.92, brick));
        s.push_back(rect(0.52, 0.88, 0.72, 0.92, brick));
    } else if (kind == "tower_guard") {
        const C stone{0.66, 0.68, 0.74};
        s.push_back(rect(0.28, 0.4, 0.16, 0.34, stone));
        s.push_back(rect(0.44, 0.56, 0.16, 0.34, stone));
        s.push_back(rect(0.6, 0.72, 0.16, 0.34, stone));
        s.push_back(rect(0.3, 0.7, 0.34, 0.9, stone));
        s.push_back(rect(0.45, 0.55, 0.48, 0.68, C{0.13, 0.1, 0.08}));
    } else if (kind == "pulverize") {
        const C blast{1.0, 0.62, 0.18};
        const P c{0.5, 0.5};
        // Six spikes, 60 degrees apart and turned by 0.26 radians. u points outward and w is the
        // half width of the base at right angles to it. For i = 0 the tip is at about (0.935,
        // 0.616). The bases meet at the centre, under the disc drawn afterwards.
        for (int i = 0; i < 6; ++i) {
            const double a = 2.0 * std::numbers::pi * i / 6.0 + 0.26;
            const P u{std::cos(a), std::sin(a)};
            const P w = P{-u.y, u.x} * 0.075;
            s.push_back(_poly({c + w, c + 0.45 * u, c - w}, blast));
        }
        s.push_back(_circle(c, 0.19, blast));
        s.push_back(_circle(c, 0.1, C{1.0, 0.88, 0.45}));
    } else if (kind == "gear") {
        const C iron{0.72, 0.75, 0.8};
        const P c{0.5, 0.5};
        // Eight teeth, each narrowing to 0.72 of its width at the outer end. For i = 0 the inner
        // corners are (0.76, 0.585) and (0.76, 0.415), about 0.27 from the centre, so the disc of
        // radius 0.3 covers the roots and no gap shows.
        for (int i = 0; i < 8; ++i) {
            const double a = 2.0 * std::numbers::pi * i / 8.0;
            const P u{std::cos(a), std::sin(a)};
            const P w = P{-u.y, u.x} * 0.085;
            const P inner = c + 0.26 * u, outer = c + 0.44 * u;
            s.push_back(_poly({inner + w, outer + 0.72 * w, outer - 0.72 * w, inner - w}, iron));
        }
        s.push_back(_circle(c, 0.3, iron));
        // The hub is a dark disc painted over the iron, not a transparent hole, so it gets no ink
        // outline of its own.
        s.push_back(_circle(c, 0.125, C{0.12, 0.1, 0.08}));
    } else if (kind == "crown") {
        const C crown{1.0, 0.78, 0.25};
        s.push_back(_poly({P{0.16, 0.3}, P{0.3, 0.56}, P{0.16, 0.7}}, crown));
        s.push_back(_poly({P{0.5, 0.22}, P{0.62, 0.56}, P{0.38, 0.56}}, crown));
        s.push_back(_poly({P{0.84, 0.3}, P{0.84, 0.7}, P{0.7, 0.56}}, crown));
        s.push_back(rect(0.16, 0.84, 0.54, 0.78, crown));
        s.push_back(_circle(P{0.5, 0.66}, 0.055, C{0.9, 0.28, 0.24}));
    } else if (kind == "chest") {
        const C strap{0.82, 0.66, 0.3};
        s.push_back(rect(0.14, 0.86, 0.3, 0.8, C{0.55, 0.35, 0.16}));
        s.push_back(rect(0.14, 0.86, 0.44, 0.52, strap));
        s.push_back(rect(0.44, 0.56, 0.3, 0.62, strap));
        s.push_back(_circle(P{0.5, 0.55}, 0.05, C{0.16, 0.11, 0.06}));
    } else if (kind == "flag") {
        s.push_back(rect(0.26, 0.33, 0.08, 0.92, C{0.78, 0.72, 0.62}));
        s.push_back(_poly({P{0.33, 0.14}, P{0.86, 0.32}, P{0.33, 0.5}}, C{0.88, 0.3, 0.24}));
    } else if (kind == "skull") {
        const C bone{0.96, 0.94, 0.88}, dark{0.13, 0.1, 0.08};
        s.push_back(_circle(P{0.5, 0.42}, 0.27, bone));
        s.push_back(rect(0.38, 0.62, 0.6, 0.8, bone));
        s.push_back(_circle(P{0.415, 0.42}, 0.065, dark));
        s.push_back(_circle(P{0.585, 0.42}, 0.065, dark));
        s.push_back(_poly({P{0.5, 0.5}, P{0.455, 0.58}, P{0.545, 0.58}}, dark));
    } else if (kind == "heart") {
        const C red{0.94, 0.32, 0.3};
        s.push_back(_circle(P{0.36, 0.38}, 0.17, red));
        s.push_back(_circle(P{0.64, 0.38}, 0.17, red));
        // The triangle's top edge runs from 0.205 to 0.795 at y 0.46, where the discs reach about
        // 0.21 and 0.79, so the sides continue almost without a step.
        s.push_back(_poly({P{0.205, 0.46}, P{0.795, 0.46}, P{0.5, 0.85}}, red));
    }
    return s;
}

// Works in two passes. The first takes one sample per pixel and records color and coverage; the
// second writes the image and inks the outline. The outline looks at neighbours on all sides, so
// coverage has to be complete before it starts.
RgbaImage UiKit::_bake_glyph(std::string_view kind) {
    const int n = _GLYPH_SIZE;
    RgbaImage img(n, n);
    const std::vector<GlyphShape> shapes = _glyph_shapes(kind);
    if (shapes.empty()) return img;
    std::vector<glm::dvec4> shaded(static_cast<std::size_t>(n * n), glm::dvec4(0.0));
    std::vector<bool> covered(static_cast<std::size_t>(n * n), false);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Sampling at the pixel centre keeps mirrored shapes symmetric in the image.
            const P p{(x + 0.5) / n, (y + 0.5) / n};
            C color;
            if (!_glyph_sample(shapes, p, color)) continue;
            const double v = p.y;
            glm::dvec4 c{color, 1.0};
            // The lightening toward white is 0.3 at the top edge, 0.09 at half height and gone
            // from about 0.71 down.
            const double up = std::max(0.0, 0.3 - 0.42 * v);
            for (int i = 0; i < 3; ++i) c[i] = c[i] + (1.0 - c[i]) * up;
            // The darkening grows from nothing at 0.62 to a factor of about 0.83 at the bottom
            // edge, so the two shades overlap for a short stretch.
            if (v > 0.62) {
                for (int i = 0; i < 3; ++i) c[i] = c[i] * (1.0 - (v - 0.62) * 0.45);
            }
            const auto at = static_cast<std::size_t>(y * n + x);
            covered[at] = true;
            shaded[at] = c;
        }
    }
    const glm::dvec4 ink(glm::dvec3(INK), 1.0);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const auto at = static_cast<std::size_t>(y * n + x);
            if (covered[at]) {
                img.set(x, y, shaded[at]);
                continue;
            }
            bool near = false;
            for (int oy = -2; oy <= 2 && !near; ++oy) {
                for (int ox = -2; ox <= 2 && !near; ++ox) {
                    // Drops only the four corners of the 5 by 5 block, such as (2, 2) with 8, and
                    // keeps (2, 1) with 5, which gives the two-pixel outline rounded corners.
                    if (ox * ox + oy * oy > 5) continue;
                    const int sx = x + ox, sy = y + oy;
                    // The bounds check must come before the index is built, since a negative sx
                    // would otherwise land on a pixel of the row before.
                    if (sx < 0 || sy < 0 || sx >= n || sy >= n) continue;
                    near = covered[static_cast<std::size_t>(sy * n + sx)];
                }
            }
            if (near) img.set(x, y, ink);
        }
    }
    return img;
}

}  // namespace qv
