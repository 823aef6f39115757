/*
 * Collects overlay shapes, images and text as one vertex list, one index list and a run of draw
 * commands. A drawing call packs its colour, drops what is empty, transparent or outside the clip,
 * and then emits triangles through _quad, _fan, _ring or _tri. _begin must come before the
 * triangles, because their indices are counted on the last command. Outlines and normals live in
 * member scratch vectors that the next shape overwrites. Solid shapes and glyphs both use the
 * atlas when there is one, so they can share a command. clear starts a new round and lets go of
 * the textures held for the last one.
 */
#include "engine/overlay/draw_list.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/utf8.hpp"
#include "engine/overlay/font.hpp"
#include "engine/overlay/glyph_atlas.hpp"
#include "engine/resource/texture2d.hpp"

namespace qv::engine {
namespace {

constexpr float PI = 3.14159265358979f;

std::uint8_t unit_to_byte(float v) {
    const float c = std::clamp(v, 0.0f, 1.0f);
    // Adding a half rounds to the nearest byte: 0.5 becomes 128 rather than 127.
    return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
}

bool transparent(std::uint32_t packed) {
    std::uint8_t bytes[4];
    // Copying the bytes finds alpha at index 3 whatever the byte order of the machine, since the
    // colour was packed the same way.
    std::memcpy(bytes, &packed, 4);
    return bytes[3] == 0;
}

// Twice the signed area of a, b, c. With y pointing down it is positive for a clockwise turn on
// screen and zero for three points on a line.
float cross(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

int circle_segments(float radius, int requested) {
    // An explicit request is held to 3..512: fewer than three points enclose nothing. Otherwise a
    // radius of 30 gives 32 segments, and one of 5 would need 6 but gets the minimum of 12.
    if (requested > 0) return std::clamp(requested, 3, 512);
    // About one segment per 6 px of circumference keeps edges smooth at UI sizes.
    return std::clamp(static_cast<int>(std::ceil(2.0f * PI * radius / 6.0f)), 12, 96);
}

int corner_segments(float radius) {
    if (radius <= 0.0f) return 0;
    // A radius of 8 gives 4 segments. Zero segments, as returned above, means a square corner made
    // of one point.
    return std::clamp(static_cast<int>(std::ceil(radius / 3.0f)) + 1, 2, 16);
}

}  // namespace

std::uint32_t DrawList::_scale_alpha(std::uint32_t packed, float factor) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &packed, 4);
    // Red, green and blue stay as they are, so a fringe that fades to zero alpha keeps the colour
    // of its shape instead of darkening on the way. An alpha of 200 halved becomes 100, and a
    // factor of 0 gives exactly 0.
    bytes[3] = static_cast<std::uint8_t>(std::clamp(static_cast<float>(bytes[3]) * factor + 0.5f, 0.0f, 255.0f));
    std::uint32_t out = 0;
    std::memcpy(&out, bytes, 4);
    return out;
}

std::uint32_t pack_overlay_color(const glm::vec4& rgba) {
    const std::uint8_t bytes[4] = {unit_to_byte(rgba.r), unit_to_byte(rgba.g), unit_to_byte(rgba.b),
                                   unit_to_byte(rgba.a)};
    std::uint32_t packed = 0;
    std::memcpy(&packed, bytes, 4);
    return packed;
}

bool OverlayRect::overlaps(const OverlayRect& o) const {
    // The comparisons are strict: rectangles that merely share an edge do not overlap.
    return !empty() && !o.empty() && x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
}

OverlayRect OverlayRect::intersected(const OverlayRect& o) const {
    const float x0 = std::max(x, o.x);
    const float y0 = std::max(y, o.y);
    const float x1 = std::min(right(), o.right());
    const float y1 = std::min(bottom(), o.bottom());
    // Written as negated comparisons so that a NaN edge also ends in the empty result.
    // Intersecting that result again stays empty, so shapes nested under an empty clip are culled
    // as well.
    if (!(x1 > x0) || !(y1 > y0)) return OverlayRect{x0, y0, 0.0f, 0.0f};
    return OverlayRect{x0, y0, x1 - x0, y1 - y0};
}

// The atlas may be null: shapes then use the plain white kind and add_text only measures. The
// clear call puts the first rectangle on the clip stack, which the drawing calls depend on.
DrawList::DrawList(GlyphAtlas* atlas) : _atlas(atlas) { clear(); }

// The caller notes the vertex count before drawing and passes it here afterwards. With a pivot at
// x = 100 and a scale of 1.5, a vertex at 110 moves to 115. Only positions change; clip
// rectangles, and the culling already done, belong to the unscaled shape.
void DrawList::scale_vertices_since(std::size_t first_vertex, const glm::vec2& pivot, float scale) {
    for (std::size_t i = first_vertex; i < _vertices.size(); ++i) {
        _vertices[i].position = pivot + (_vertices[i].position - pivot) * scale;
    }
}

void DrawList::clear(const OverlayRect& viewport) {
    _vertices.clear();
    _indices.clear();
    _commands.clear();
    _clip_stack.clear();
    // The viewport lies at the bottom of the stack, so every clip pushed later is cut down to it.
    _clip_stack.push_back(viewport);
    // The commands that pointed at these textures are already gone, so the references can be
    // dropped.
    _pinned.clear();
    _culled = 0;
    _missing_glyphs = 0;
}

// Intersecting with the current clip means a nested clip can narrow the drawable area but not
// widen it.
void DrawList::push_clip_rect(const OverlayRect& rect) { _clip_stack.push_back(clip_rect().intersected(rect)); }

bool DrawList::pop_clip_rect() {
    // The viewport entry stays: one pop too many answers false and leaves the stack usable.
    if (_clip_stack.size() <= 1) return false;
    _clip_stack.pop_back();
    return true;
}

OverlayTextureKind DrawList::_solid_kind() const {
    return _atlas != nullptr ? OverlayTextureKind::atlas : OverlayTextureKind::white;
}

bool DrawList::_visible(float x0, float y0, float x1, float y1) {
    const OverlayRect& c = clip_rect();
    // Touching the clip edge does not count as visible, and an empty clip hides everything.
    if (!c.empty() && x0 < c.right() && c.x < x1 && y0 < c.bottom() && c.y < y1) return true;
    ++_culled;
    return false;
}

// Tests the bounding box of the points, so a shape may pass although none of its pixels falls
// inside the clip.
bool DrawList::_visible_points(const glm::vec2* points, std::size_t n) {
    if (n == 0) return false;
    float x0 = points[0].x, y0 = points[0].y, x1 = points[0].x, y1 = points[0].y;
    for (std::size_t i = 1; i < n; ++i) {
        x0 = std::min(x0, points[i].x);
        y0 = std::min(y0, points[i].y);
        x1 = std::max(x1, points[i].x);
        y1 = std::max(y1, points[i].y);
    }
    // A flat shape still covers its line of pixels.
    return _visible(x0, y0, std::max(x1, x0 + 1.0f), std::max(y1, y0 + 1.0f));
}

// Makes the last command fit the coming triangles and returns the index of the first vertex about
// to be added. Only the last command is considered for reuse: joining an earlier one would draw
// the new shape beneath whatever came in between.
std::uint32_t DrawList::_begin(OverlayTextureKind kind, const Texture2D* texture, std::size_t vertex_count) {
    const OverlayRect& clip = clip_rect();
    const bool reuse = !_commands.empty() && _commands.back().kind == kind && _commands.back().texture == texture &&
                       _commands.back().clip == clip;
    if (!reuse) {
        // A command that received no indices is overwritten, so no empty draw is left between two
        // others.
        if (!_commands.empty() && _commands.back().index_count == 0) {
            _commands.back() = OverlayCommand{kind, texture, clip, static_cast<std::uint32_t>(_indices.size()), 0};
        } else {
            _commands.push_back(OverlayCommand{kind, texture, clip, static_cast<std::uint32_t>(_indices.size()), 0});
        }
    }
    _vertices.reserve(_vertices.size() + vertex_count);
    return static_cast<std::uint32_t>(_vertices.size());
}

void DrawList::_quad(OverlayTextureKind kind, const Texture2D* texture, float x0, float y0, float x1, float y1,
                     glm::vec2 uv0, glm::vec2 uv1, std::uint32_t color) {
    const std::uint32_t base = _begin(kind, texture, 4);
    // Corners run clockwise from the top-left, and both triangles share the diagonal from the
    // first to the third.
    _vertices.push_back({{x0, y0}, {uv0.x, uv0.y}, color});
    _vertices.push_back({{x1, y0}, {uv1.x, uv0.y}, color});
    _vertices.push_back({{x1, y1}, {uv1.x, uv1.y}, color});
    _vertices.push_back({{x0, y1}, {uv0.x, uv1.y}, color});
    const std::uint32_t idx[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    _indices.insert(_indices.end(), idx, idx + 6);
    _commands.back().index_count += 6;
}

// Writes 4 * (per_corner + 1) points whatever the radius, which is what lets add_rect pair an
// outer with an inner outline point by point. At radius 0 the points of a corner coincide, and
// _outward_normals copes with the resulting edges of no length.
void DrawList::_rounded_path(const OverlayRect& rect, float radius, int per_corner, std::vector<glm::vec2>& out) const {
    out.clear();
    // Half the shorter side is the limit, where the ends become semicircles; beyond it the corner
    // centres would cross.
    const float r = std::clamp(radius, 0.0f, 0.5f * std::min(rect.w, rect.h));
    // Corners clockwise on screen from the top-left, each swept a quarter turn.
    const glm::vec2 centers[4] = {{rect.x + r, rect.y + r},
                                  {rect.right() - r, rect.y + r},
                                  {rect.right() - r, rect.bottom() - r},
                                  {rect.x + r, rect.bottom() - r}};
    // With y down, growing angles run clockwise: the top-left corner starts at its left edge (pi)
    // and ends at its top edge (1.5 pi).
    const float starts[4] = {PI, 1.5f * PI, 0.0f, 0.5f * PI};
    for (int c = 0; c < 4; ++c) {
        for (int s = 0; s <= per_corner; ++s) {
            const float step = per_corner > 0 ? static_cast<float>(s) / static_cast<float>(per_corner) : 0.0f;
            const float a = starts[c] + 0.5f * PI * step;
            out.push_back(centers[c] + r * glm::vec2(std::cos(a), std::sin(a)));
            if (per_corner == 0) break;
        }
    }
}

void DrawList::_tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    _indices.push_back(a);
    _indices.push_back(b);
    _indices.push_back(c);
    _commands.back().index_count += 3;
}

// Gives each corner of a closed path an offset that points out of the shape, for either winding.
// The length is chosen so that moving along it by t shifts both neighbouring edges by t, except at
// capped tips. Must not be given _scratch_normals as out, because the edge normals are kept there.
void DrawList::_outward_normals(const std::vector<glm::vec2>& path, std::vector<glm::vec2>& out) const {
    const std::size_t n = path.size();
    out.assign(n, glm::vec2(0.0f));
    if (n < 3) return;
    float area2 = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec2& a = path[i];
        const glm::vec2& b = path[(i + 1) % n];
        area2 += a.x * b.y - b.x * a.y;
    }
    // (d.y, -d.x) points outward for a clockwise path on screen: the top edge runs right, (1, 0),
    // and gets (0, -1), which is up. The sign turns it round for the other winding.
    const float sign = area2 >= 0.0f ? 1.0f : -1.0f;
    // Edge normals; a zero-length edge (a corner of radius 0) borrows the one before it.
    std::vector<glm::vec2>& edge = _scratch_normals;
    edge.assign(n, glm::vec2(0.0f));
    std::size_t last_good = n;
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec2 d = path[(i + 1) % n] - path[i];
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        if (len > 1.0e-6f) {
            edge[i] = sign * glm::vec2(d.y, -d.x) / len;
            last_good = i;
        }
    }
    // All points coincide, so there is no direction to offer and the offsets stay zero.
    if (last_good == n) return;
    // The path is closed, so empty edges at its start borrow from the last good edge at its end.
    glm::vec2 carry = edge[last_good];
    for (std::size_t i = 0; i < n; ++i) {
        if (edge[i] == glm::vec2(0.0f)) {
            edge[i] = carry;
        } else {
            carry = edge[i];
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        // At a right angle the normals (-1, 0) and (0, -1) average to (-0.5, -0.5) with squared
        // length 0.5. Dividing by that gives (-1, -1), which moves both edges by exactly one. The
        // sharper the tip, the shorter the average and the longer the offset, hence the cap.
        const glm::vec2 m = 0.5f * (edge[(i + n - 1) % n] + edge[i]);
        const float len2 = m.x * m.x + m.y * m.y;
        // Mitred so the fringe keeps its width along both edges; capped at sharp tips.
        out[i] = len2 > 1.0e-6f ? m * std::min(1.0f / len2, 4.0f) : edge[i];
    }
}

// Joins every edge to the average of the points, so the outline has to be visible in full from
// there. The convex circles and rounded rectangles passed in are; general outlines go through
// add_polygon_filled instead.
void DrawList::_fan(const std::vector<glm::vec2>& path, std::uint32_t color) {
    const std::size_t n = path.size();
    if (n < 3) return;
    const glm::vec2 uv = _solid_uv();
    glm::vec2 center(0.0f);
    for (const glm::vec2& p : path) center += p;
    center /= static_cast<float>(n);
    if (!_anti_aliased) {
        const std::uint32_t base = _begin(_solid_kind(), nullptr, n + 1);
        _vertices.push_back({center, uv, color});
        for (const glm::vec2& p : path) _vertices.push_back({p, uv, color});
        for (std::size_t i = 0; i < n; ++i) {
            _tri(base, base + 1 + static_cast<std::uint32_t>(i), base + 1 + static_cast<std::uint32_t>((i + 1) % n));
        }
        return;
    }
    // The solid part ends half a pixel inside the edge and a fringe fades to
    // clear half a pixel outside it, so edges cover pixels by their share.
    _outward_normals(path, _normals_a);
    const std::uint32_t clear = _scale_alpha(color, 0.0f);
    // One centre and two vertices per point, solid at 1 + 2i and clear right after it. A circle of
    // 12 segments takes 25 vertices and 36 triangles.
    const std::uint32_t base = _begin(_solid_kind(), nullptr, 2 * n + 1);
    _vertices.push_back({center, uv, color});
    for (std::size_t i = 0; i < n; ++i) {
        _vertices.push_back({path[i] - 0.5f * _normals_a[i], uv, color});
        _vertices.push_back({path[i] + 0.5f * _normals_a[i], uv, clear});
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t in0 = base + 1 + static_cast<std::uint32_t>(2 * i);
        // The modulo joins the last point back to the first.
        const std::uint32_t in1 = base + 1 + static_cast<std::uint32_t>(2 * ((i + 1) % n));
        // The solid wedge to the centre, followed by two triangles for the fringe along the same
        // edge.
        _tri(base, in0, in1);
        _tri(in0, in1, in1 + 1);
        _tri(in0, in1 + 1, in0 + 1);
    }
}

void DrawList::_ring(const std::vector<glm::vec2>& outer, const std::vector<glm::vec2>& inner, std::uint32_t color,
                     bool smooth) {
    const std::size_t n = outer.size();
    // outer[i] and inner[i] form one spoke of the band, so both paths need the same number of
    // points in the same order.
    if (n < 3 || inner.size() != n) return;
    const glm::vec2 uv = _solid_uv();
    // add_rect asks for no smoothing when its corners are square, so such frames keep hard edges
    // even with anti-aliasing on.
    if (!_anti_aliased || !smooth) {
        const std::uint32_t base = _begin(_solid_kind(), nullptr, 2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            _vertices.push_back({outer[i], uv, color});
            _vertices.push_back({inner[i], uv, color});
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t o0 = base + static_cast<std::uint32_t>(2 * i);
            const std::uint32_t o1 = base + static_cast<std::uint32_t>(2 * ((i + 1) % n));
            _tri(o0, o1, o1 + 1);
            _tri(o0, o1 + 1, o0 + 1);
        }
        return;
    }
    _outward_normals(outer, _normals_a);
    _outward_normals(inner, _normals_b);
    const std::uint32_t clear = _scale_alpha(color, 0.0f);
    // Four rings of vertices a point: clear outside, solid, solid, clear inside.
    const std::uint32_t base = _begin(_solid_kind(), nullptr, 4 * n);
    for (std::size_t i = 0; i < n; ++i) {
        _vertices.push_back({outer[i] + 0.5f * _normals_a[i], uv, clear});
        _vertices.push_back({outer[i] - 0.5f * _normals_a[i], uv, color});
        // The offsets of the inner path point away from the hole and into the band. Adding them
        // therefore gives the solid side, the reverse of the outer path. A thickness of 3 leaves 2
        // solid pixels between two fades of one pixel.
        _vertices.push_back({inner[i] + 0.5f * _normals_b[i], uv, color});
        _vertices.push_back({inner[i] - 0.5f * _normals_b[i], uv, clear});
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t a = base + static_cast<std::uint32_t>(4 * i);
        const std::uint32_t b = base + static_cast<std::uint32_t>(4 * ((i + 1) % n));
        // The three strips between neighbouring rings: outer fade, solid band, inner fade.
        for (std::uint32_t k = 0; k < 3; ++k) {
            _tri(a + k, b + k, b + k + 1);
            _tri(a + k, b + k + 1, a + k + 1);
        }
    }
}

void DrawList::add_rect_filled(const OverlayRect& rect, const glm::vec4& color, float radius) {
    const std::uint32_t c = pack_overlay_color(color);
    // Testing the packed colour also drops an alpha that rounds to zero, such as 0.001.
    if (rect.empty() || transparent(c)) return;
    if (!_visible(rect.x, rect.y, rect.right(), rect.bottom())) return;
    const float r = std::clamp(radius, 0.0f, 0.5f * std::min(rect.w, rect.h));
    // A radius below half a pixel is drawn as one hard-edged quad, without the fringe that _fan
    // would add.
    if (r < 0.5f) {
        _quad(_solid_kind(), nullptr, rect.x, rect.y, rect.right(), rect.bottom(), _solid_uv(), _solid_uv(), c);
        return;
    }
    _rounded_path(rect, r, corner_segments(r), _path_a);
    _fan(_path_a, c);
}

void DrawList::add_rect(const OverlayRect& rect, const glm::vec4& color, float thickness, float radius) {
    const std::uint32_t c = pack_overlay_color(color);
    if (rect.empty() || transparent(c) || !(thickness > 0.0f)) return;
    // Borders that meet in the middle leave no hole: a frame 10 high with thickness 5 is drawn
    // filled. This also keeps the inner rectangle below from having no size.
    if (2.0f * thickness >= std::min(rect.w, rect.h)) {
        add_rect_filled(rect, color, radius);
        return;
    }
    if (!_visible(rect.x, rect.y, rect.right(), rect.bottom())) return;
    const float r = std::clamp(radius, 0.0f, 0.5f * std::min(rect.w, rect.h));
    const int per_corner = r < 0.5f ? 0 : corner_segments(r);
    const OverlayRect inner{rect.x + thickness, rect.y + thickness, rect.w - 2.0f * thickness,
                            rect.h - 2.0f * thickness};
    _rounded_path(rect, per_corner == 0 ? 0.0f : r, per_corner, _path_a);
    // Taking the thickness off the radius gives both arcs of a corner the same centre, so the
    // border is equally wide around the bend. Once the thickness exceeds the radius, the inner
    // corner is square but still has as many points as the outer one.
    _rounded_path(inner, std::max(r - thickness, 0.0f), per_corner, _path_b);
    _ring(_path_a, _path_b, c, per_corner > 0);
}

void DrawList::add_circle_filled(const glm::vec2& center, float radius, const glm::vec4& color, int segments) {
    const std::uint32_t c = pack_overlay_color(color);
    if (!(radius > 0.0f) || transparent(c)) return;
    // The test ignores the fringe, which reaches half a pixel beyond the radius.
    if (!_visible(center.x - radius, center.y - radius, center.x + radius, center.y + radius)) return;
    const int n = circle_segments(radius, segments);
    _path_a.clear();
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * PI * static_cast<float>(i) / static_cast<float>(n);
        _path_a.push_back(center + radius * glm::vec2(std::cos(a), std::sin(a)));
    }
    _fan(_path_a, c);
}

void DrawList::add_circle(const glm::vec2& center, float radius, const glm::vec4& color, float thickness,
                          int segments) {
    const std::uint32_t c = pack_overlay_color(color);
    if (!(radius > 0.0f) || transparent(c) || !(thickness > 0.0f)) return;
    // The stroke grows inward from the radius, so one this thick reaches the centre and becomes a
    // disc.
    if (thickness >= radius) {
        add_circle_filled(center, radius, color, segments);
        return;
    }
    if (!_visible(center.x - radius, center.y - radius, center.x + radius, center.y + radius)) return;
    const int n = circle_segments(radius, segments);
    _path_a.clear();
    _path_b.clear();
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * PI * static_cast<float>(i) / static_cast<float>(n);
        const glm::vec2 dir(std::cos(a), std::sin(a));
        _path_a.push_back(center + radius * dir);
        _path_b.push_back(center + (radius - thickness) * dir);
    }
    // Both paths come from the same angles, which gives _ring its equal counts and straight
    // spokes.
    _ring(_path_a, _path_b, c, true);
}

// Fills an outline of either winding, convex or not, without adding corners of its own. The body
// uses the given points as its vertices, so the triangulation only has to choose indices.
void DrawList::add_polygon_filled(const std::vector<glm::vec2>& points, const glm::vec4& color) {
    const std::uint32_t c = pack_overlay_color(color);
    const std::size_t n = points.size();
    if (n < 3 || transparent(c)) return;
    float area2 = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec2& a = points[i];
        const glm::vec2& b = points[(i + 1) % n];
        area2 += a.x * b.y - b.x * a.y;
    }
    // Points on one line enclose no area, and the sign taken from the area below would mean
    // nothing.
    if (std::fabs(area2) < 1.0e-6f) return;
    if (!_visible_points(points.data(), n)) return;
    // Multiplying each cross product by the sign lets one set of tests serve both windings.
    const float sign = area2 > 0.0f ? 1.0f : -1.0f;
    const glm::vec2 uv = _solid_uv();
    const std::uint32_t base = _begin(_solid_kind(), nullptr, n);
    for (const glm::vec2& p : points) _vertices.push_back({p, uv, c});
    // Ear clipping: cut off a convex corner that holds no other corner, until
    // a triangle is left. A self-crossing outline that has no ear left is
    // closed with a fan of what remains, so it still draws something bounded.
    _ear_indices.clear();
    // Holds the corners not yet cut off, as positions in points.
    for (std::size_t i = 0; i < n; ++i) _ear_indices.push_back(static_cast<std::uint32_t>(i));
    auto emit = [&](std::uint32_t a, std::uint32_t b, std::uint32_t d) { _tri(base + a, base + b, base + d); };
    // A convex outline (the usual case) is a fan at once; clipping costs n^2 and more.
    bool convex = true;
    for (std::size_t i = 0; i < n && convex; ++i) {
        // Corners on a straight line give zero and still count as convex.
        convex = sign * cross(points[i], points[(i + 1) % n], points[(i + 2) % n]) >= 0.0f;
    }
    // A convex outline skips the clipping and leaves all its corners for the fan below.
    while (!convex && _ear_indices.size() > 3) {
        const std::size_t m = _ear_indices.size();
        bool cut = false;
        for (std::size_t i = 0; i < m && !cut; ++i) {
            const std::uint32_t ia = _ear_indices[(i + m - 1) % m];
            const std::uint32_t ib = _ear_indices[i];
            const std::uint32_t ic = _ear_indices[(i + 1) % m];
            const glm::vec2& a = points[ia];
            const glm::vec2& b = points[ib];
            const glm::vec2& d = points[ic];
            // A corner that bends inward, or is flat, cannot be an ear.
            if (sign * cross(a, b, d) <= 0.0f) continue;
            bool holds = false;
            for (std::size_t k = 0; k < m && !holds; ++k) {
                const std::uint32_t ik = _ear_indices[k];
                if (ik == ia || ik == ib || ik == ic) continue;
                const glm::vec2& p = points[ik];
                // A corner lying right on the triangle's edge also counts as held, so the cut is
                // refused there.
                holds = sign * cross(a, b, p) >= 0.0f && sign * cross(b, d, p) >= 0.0f && sign * cross(d, a, p) >= 0.0f;
            }
            if (holds) continue;
            emit(ia, ib, ic);
            // Each cut removes one corner and the search starts again from the front. An L shape
            // of 6 corners thus takes at most 3 cuts, and the last triangle comes from the fan: 4
            // in all.
            _ear_indices.erase(_ear_indices.begin() + static_cast<std::ptrdiff_t>(i));
            cut = true;
        }
        if (!cut) break;
    }
    for (std::size_t i = 1; i + 1 < _ear_indices.size(); ++i) {
        emit(_ear_indices[0], _ear_indices[i], _ear_indices[i + 1]);
    }
    if (!_anti_aliased) return;
    // A concave outline cannot be shrunk safely, so its fringe lies wholly outside.
    _outward_normals(points, _normals_a);
    const std::uint32_t clear = _scale_alpha(c, 0.0f);
    // Kind, texture and clip are unchanged, so this extends the same command. Indices count from
    // the start of the whole vertex list, so base may be mixed with ring.
    const std::uint32_t ring = _begin(_solid_kind(), nullptr, n);
    for (std::size_t i = 0; i < n; ++i) _vertices.push_back({points[i] + _normals_a[i], uv, clear});
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t j = static_cast<std::uint32_t>((i + 1) % n);
        const std::uint32_t k = static_cast<std::uint32_t>(i);
        // The body's own solid vertices serve as the inner side of the fringe, which is why only n
        // clear ones are added.
        _tri(base + k, base + j, ring + j);
        _tri(base + k, ring + j, ring + k);
    }
}

// Draws each segment as a strip of its own, with no extra geometry where two segments meet.
void DrawList::add_polyline(const std::vector<glm::vec2>& points, const glm::vec4& color, float thickness,
                            bool closed) {
    const std::uint32_t c = pack_overlay_color(color);
    const std::size_t n = points.size();
    if (n < 2 || transparent(c) || !(thickness > 0.0f)) return;
    float x0 = points[0].x, y0 = points[0].y, x1 = points[0].x, y1 = points[0].y;
    for (const glm::vec2& p : points) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    const float half = 0.5f * thickness;
    // The box of the points is widened by half the thickness, so a line running just outside the
    // clip still shows its edge. The box of a level line also gains height that way and can pass
    // the strict test.
    if (!_visible(x0 - half, y0 - half, x1 + half, y1 + half)) return;
    const glm::vec2 uv = _solid_uv();
    // Closing a line of two points would only draw the same segment twice.
    const std::size_t segments = closed && n > 2 ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const glm::vec2& a = points[i];
        const glm::vec2& b = points[(i + 1) % n];
        const glm::vec2 d = b - a;
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        // A repeated point gives no direction and would divide by zero.
        if (!(len > 0.0f)) continue;
        const glm::vec2 side = glm::vec2(-d.y, d.x) / len;
        if (!_anti_aliased) {
            const glm::vec2 off = side * half;
            const std::uint32_t base = _begin(_solid_kind(), nullptr, 4);
            _vertices.push_back({a + off, uv, c});
            _vertices.push_back({b + off, uv, c});
            _vertices.push_back({b - off, uv, c});
            _vertices.push_back({a - off, uv, c});
            _tri(base, base + 1, base + 2);
            _tri(base, base + 2, base + 3);
            continue;
        }
        // A solid core with a one-pixel fade on each side; a line thinner
        // than a pixel is all fade, which keeps its average coverage.
        const float core = std::max(half - 0.5f, 0.0f);
        // Half of each fade lies outside the nominal edge. A thickness of 3 gives a core of 1 and
        // a fade edge at 2 on each side, which adds up to a coverage of 3.
        const float fade = core + 1.0f;
        const std::uint32_t clear = _scale_alpha(c, 0.0f);
        // A thickness of 0.5 has no core: the fade spans 2 pixels and peaks at half alpha, which
        // again covers 0.5 in total.
        const std::uint32_t alpha_c = half < 0.5f ? _scale_alpha(c, 2.0f * half) : c;
        const std::uint32_t base = _begin(_solid_kind(), nullptr, 8);
        const float offsets[4] = {fade, core, -core, -fade};
        const std::uint32_t colors[4] = {clear, alpha_c, alpha_c, clear};
        for (int k = 0; k < 4; ++k) _vertices.push_back({a + side * offsets[k], uv, colors[k]});
        for (int k = 0; k < 4; ++k) _vertices.push_back({b + side * offsets[k], uv, colors[k]});
        // Vertices 0 to 3 lie across the line at a and 4 to 7 at b; each k joins one strip between
        // them.
        for (std::uint32_t k = 0; k < 3; ++k) {
            _tri(base + k, base + 4 + k, base + 5 + k);
            _tri(base + k, base + 5 + k, base + 1 + k);
        }
    }
}

void DrawList::add_line(const glm::vec2& a, const glm::vec2& b, const glm::vec4& color, float thickness) {
    // The points are handed on by reference, so add_polyline must not use _path_b as scratch space
    // itself.
    _path_b.assign({a, b});
    add_polyline(_path_b, color, thickness, false);
}

// Commands hold plain texture pointers, so a shared reference is kept here until the next clear.
// Comparing with the last entry is enough to spare a run of draws from one texture; a texture that
// returns later is simply held twice.
void DrawList::_pin(const std::shared_ptr<Texture2D>& texture) {
    if (_pinned.empty() || _pinned.back() != texture) _pinned.push_back(texture);
}

void DrawList::add_image(const std::shared_ptr<Texture2D>& texture, const OverlayRect& rect, const glm::vec4& tint,
                         const glm::vec2& uv0, const glm::vec2& uv1) {
    const std::uint32_t c = pack_overlay_color(tint);
    if (!texture || texture->width() <= 0 || texture->height() <= 0 || rect.empty() || transparent(c)) return;
    if (!_visible(rect.x, rect.y, rect.right(), rect.bottom())) return;
    // Pinned only after the culling test, so an image that is not drawn is not kept alive.
    _pin(texture);
    _quad(OverlayTextureKind::image, texture.get(), rect.x, rect.y, rect.right(), rect.bottom(), uv0, uv1, c);
}

void DrawList::add_nine_slice(const std::shared_ptr<Texture2D>& texture, const OverlayRect& rect,
                              const NineSliceMargins& margins, const glm::vec4& tint, bool draw_center, float scale) {
    const std::uint32_t c = pack_overlay_color(tint);
    if (!texture || texture->width() <= 0 || texture->height() <= 0 || rect.empty() || transparent(c)) return;
    if (!(scale > 0.0f)) return;
    if (!_visible(rect.x, rect.y, rect.right(), rect.bottom())) return;
    const float tw = static_cast<float>(texture->width());
    const float th = static_cast<float>(texture->height());
    // Borders cannot claim more than the picture has.
    const float ml = std::clamp(margins.left, 0.0f, tw);
    // The right border gets what the left one leaves: on a picture 32 wide with 20 asked for on
    // each side, left takes 20 and right 12.
    const float mr = std::clamp(margins.right, 0.0f, tw - ml);
    const float mt = std::clamp(margins.top, 0.0f, th);
    const float mb = std::clamp(margins.bottom, 0.0f, th - mt);
    float sl = ml * scale, sr = mr * scale, st = mt * scale, sb = mb * scale;
    // On a target too narrow for both borders they shrink in proportion: two of 20 on a width of
    // 30 become 15 each and the middle column vanishes. The texture coordinates are unaffected, so
    // the borders are squeezed rather than cut.
    if (sl + sr > rect.w) {
        const float k = rect.w / (sl + sr);
        sl *= k;
        sr *= k;
    }
    if (st + sb > rect.h) {
        const float k = rect.h / (st + sb);
        st *= k;
        sb *= k;
    }
    const float xs[4] = {rect.x, rect.x + sl, rect.right() - sr, rect.right()};
    const float ys[4] = {rect.y, rect.y + st, rect.bottom() - sb, rect.bottom()};
    // The stretched middle samples half a texel in from the borders: linear
    // filtering would otherwise smear border texels across the whole stretch.
    const float in_u = tw - ml - mr >= 1.0f ? 0.5f : 0.0f;
    const float in_v = th - mt - mb >= 1.0f ? 0.5f : 0.0f;
    // With a picture 32 wide and borders of 8, the middle samples from 8.5/32 to 23.5/32. A side
    // without a border is not inset, so the stretch reaches the edge of the picture there.
    const float us_mid[2] = {(ml + (ml > 0.0f ? in_u : 0.0f)) / tw, (tw - mr - (mr > 0.0f ? in_u : 0.0f)) / tw};
    const float vs_mid[2] = {(mt + (mt > 0.0f ? in_v : 0.0f)) / th, (th - mb - (mb > 0.0f ? in_v : 0.0f)) / th};
    const float us[4] = {0.0f, ml / tw, 1.0f - mr / tw, 1.0f};
    const float vs[4] = {0.0f, mt / th, 1.0f - mb / th, 1.0f};
    _pin(texture);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && j == 1 && !draw_center) continue;
            // Columns or rows without extent, from a zero border or a squeezed middle, add no
            // quad.
            if (!(xs[i + 1] > xs[i]) || !(ys[j + 1] > ys[j])) continue;
            const glm::vec2 uv0(i == 1 ? us_mid[0] : us[i], j == 1 ? vs_mid[0] : vs[j]);
            const glm::vec2 uv1(i == 1 ? us_mid[1] : us[i + 1], j == 1 ? vs_mid[1] : vs[j + 1]);
            _quad(OverlayTextureKind::image, texture.get(), xs[i], ys[j], xs[i + 1], ys[j + 1], uv0, uv1, c);
        }
    }
}

// Lays the text out once and emits a quad per visible glyph; add_text calls it for the shadow, the
// outline and the fill. It reads the line shifts left by add_text and uses the atlas unchecked, so
// add_text must have filled the one and ruled out a null for the other.
void DrawList::_text_pass(const Font& font, int size, const glm::vec2& origin, std::string_view text, int outline,
                          int blur, std::uint32_t color) {
    const FontMetrics m = font.metrics(size);
    const float inv_w = 1.0f / static_cast<float>(_atlas->width());
    const float inv_h = 1.0f / static_cast<float>(_atlas->height());
    // The pen counts in 64ths of a pixel, so fractional advances add up without rounding at each
    // glyph. An x of 10.3 becomes 658.
    const std::int64_t left = static_cast<std::int64_t>(std::floor(origin.x * 64.0f + 0.5f));
    // Lines shift inside the widest one by whole pixels.
    auto line_start = [&](int line_index) {
        const std::size_t i = static_cast<std::size_t>(line_index);
        // Left-aligned text leaves the list empty and all its lines start at the left edge.
        const float shift = i < _line_shifts.size() ? _line_shifts[i] : 0.0f;
        return left + 64 * static_cast<std::int64_t>(std::floor(shift + 0.5f));
    };
    std::int64_t start = line_start(0);
    std::int64_t pen = start;
    int line = 0;
    float baseline = std::floor(origin.y + m.ascent + 0.5f);
    std::uint32_t previous = 0;
    Utf8::for_each_code_point(text, [&](std::uint32_t cp) {
        if (cp == '\n') {
            ++line;
            start = line_start(line);
            pen = start;
            // Kerning must not reach across a line break, so the new line starts with no glyph
            // before it.
            previous = 0;
            // Computed afresh from the origin so that rounding does not pile up: with a line
            // height of 18.4 the fifth line down is about 92 below the first, not 90.
            baseline = std::floor(origin.y + m.ascent + m.line_height * static_cast<float>(line) + 0.5f);
            return;
        }
        const std::uint32_t g = font.glyph_index(cp);
        pen += font.kerning_64(previous, g, size);
        previous = g;
        const GlyphSlot* slot = font.glyph_slot(*_atlas, g, size, outline, blur);
        // A glyph without a slot is counted and left blank, but the pen still advances below, so
        // the rest of the line keeps its place. Spaces and other glyphs without pixels move the
        // pen the same way.
        if (slot == nullptr) {
            ++_missing_glyphs;
        } else if (slot->rect.w > 0 && slot->rect.h > 0) {
            // Whole-pixel pen positions keep glyphs sampled texel for texel.
            const float px = static_cast<float>((pen + 32) >> 6);
            const float x0 = px + static_cast<float>(slot->left);
            // The slot's top is measured upward from the baseline while y grows downward, hence
            // the subtraction.
            const float y0 = baseline - static_cast<float>(slot->top);
            const float x1 = x0 + static_cast<float>(slot->rect.w);
            const float y1 = y0 + static_cast<float>(slot->rect.h);
            const glm::vec2 uv0(static_cast<float>(slot->rect.x) * inv_w, static_cast<float>(slot->rect.y) * inv_h);
            const glm::vec2 uv1(static_cast<float>(slot->rect.x + slot->rect.w) * inv_w,
                                static_cast<float>(slot->rect.y + slot->rect.h) * inv_h);
            _quad(OverlayTextureKind::atlas, nullptr, x0, y0, x1, y1, uv0, uv1, color);
        }
        pen += font.advance_64(g, size);
    });
}

// Returns the measured size even when nothing is drawn, whether for lack of an atlas, by culling
// or through transparent colours, so callers can lay out by the result.
glm::vec2 DrawList::add_text(const Font& font, int pixel_size, const glm::vec2& top_left, std::string_view text,
                             const glm::vec4& color, const TextStyle& style) {
    const glm::vec2 size = font.measure(text, pixel_size);
    if (_atlas == nullptr || text.empty()) return size;
    const int outline = std::clamp(style.outline, 0, Font::MAX_OUTLINE);
    const std::uint32_t fill = pack_overlay_color(color);
    const std::uint32_t ring = pack_overlay_color(style.outline_color);
    const std::uint32_t shadow = pack_overlay_color(style.shadow_color);
    const bool has_shadow = !transparent(shadow);
    // Room for glyph overhangs, the outline and the shadow.
    const int blur = has_shadow ? std::clamp(style.shadow_blur, 0, Font::MAX_BLUR) : 0;
    const float pad = static_cast<float>(outline + blur) + 0.5f * static_cast<float>(pixel_size);
    float x0 = top_left.x - pad, y0 = top_left.y - pad;
    float x1 = top_left.x + size.x + pad, y1 = top_left.y + size.y + pad;
    if (has_shadow) {
        // Widening toward the offset keeps the text's own box in the test: the text is drawn as
        // long as either it or its shadow may be visible.
        x0 = std::min(x0, x0 + style.shadow_offset.x);
        y0 = std::min(y0, y0 + style.shadow_offset.y);
        x1 = std::max(x1, x1 + style.shadow_offset.x);
        y1 = std::max(y1, y1 + style.shadow_offset.y);
    }
    if (!_visible(x0, y0, x1, y1)) return size;
    _line_shifts.clear();
    const float align = style.align == TextAlign::center ? 0.5f : (style.align == TextAlign::right ? 1.0f : 0.0f);
    if (align > 0.0f) {
        // A line break byte never occurs inside a multi-byte character.
        std::size_t from = 0;
        while (from <= text.size()) {
            const std::size_t to = std::min(text.find('\n', from), text.size());
            // Each line is shifted by its share of the room left by the widest: in a block 100
            // wide, a line of 60 moves 20 when centred and 40 when right-aligned.
            _line_shifts.push_back((size.x - font.measure(text.substr(from, to - from), pixel_size).x) * align);
            // Text that ends in a line break still records its empty last line before leaving, so
            // there is one shift for each line _text_pass will start.
            if (to == text.size()) break;
            from = to + 1;
        }
    }
    if (has_shadow) {
        const glm::vec2 at = top_left + style.shadow_offset;
        // The grown glyph already holds the body: one pass, so a see-through
        // shadow is not darker where the two would overlap.
        _text_pass(font, pixel_size, at, text, outline, blur, shadow);
    }
    // Drawn after the shadow and before the fill, which then covers the body of the grown glyphs
    // and leaves the outline showing around it.
    if (outline > 0 && !transparent(ring)) _text_pass(font, pixel_size, top_left, text, outline, 0, ring);
    if (!transparent(fill)) _text_pass(font, pixel_size, top_left, text, 0, 0, fill);
    return size;
}

}  // namespace qv::engine
