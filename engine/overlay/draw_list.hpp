#pragma once
// The 2D overlay's draw list: the UI kit fills it once a frame with shapes,
// pictures and text in window pixels (x right, y down), and OverlayRenderer
// draws it in one pass. Every primitive becomes indexed triangles at once;
// consecutive primitives with the same texture and clip rectangle share one
// command, so a frame of UI is a handful of draw calls. Primitives wholly
// outside the current clip rectangle are dropped before they cost a vertex.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace qv::engine {

class Font;
class GlyphAtlas;
class Texture2D;

struct OverlayRect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;

    float right() const { return x + w; }
    float bottom() const { return y + h; }
    bool empty() const { return !(w > 0.0f && h > 0.0f); }
    // Half-open: the right and bottom edges are outside.
    bool contains(const glm::vec2& p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
    bool overlaps(const OverlayRect& o) const;
    // The common part; empty (w and h 0) when they do not meet.
    OverlayRect intersected(const OverlayRect& o) const;
    bool operator==(const OverlayRect& o) const = default;
};

// The outermost clip of a list that was given no viewport.
constexpr OverlayRect OVERLAY_UNBOUNDED{-1.0e7f, -1.0e7f, 2.0e7f, 2.0e7f};

enum class OverlayTextureKind : std::uint8_t {
    white,  // solid colour (no atlas attached to the list)
    atlas,  // the glyph atlas: coverage in red, white texels for shapes
    image,  // an RGBA picture
};

struct OverlayVertex {
    glm::vec2 position{0.0f};
    glm::vec2 uv{0.0f};
    std::uint32_t color = 0;  // bytes r, g, b, a in memory order
};

struct OverlayCommand {
    OverlayTextureKind kind = OverlayTextureKind::white;
    const Texture2D* texture = nullptr;  // image commands only
    OverlayRect clip;
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
};

// Border widths of a nine-slice picture, in texels of the texture; corners
// keep their size on screen (times the scale), edges and centre stretch.
struct NineSliceMargins {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// Where each line of a text run sits within the widest line.
enum class TextAlign : std::uint8_t { left, center, right };

struct TextStyle {
    // Ring around each glyph in pixels, drawn below the glyphs; 0 = none.
    int outline = 0;
    glm::vec4 outline_color{0.0f, 0.0f, 0.0f, 1.0f};
    // A copy of the text (with its outline) moved by the offset and drawn
    // first; none when the colour is fully transparent. A blur softens it
    // over that many pixels.
    glm::vec2 shadow_offset{0.0f};
    glm::vec4 shadow_color{0.0f};
    int shadow_blur = 0;
    TextAlign align = TextAlign::left;
};

std::uint32_t pack_overlay_color(const glm::vec4& rgba);

class DrawList {
public:
    explicit DrawList(GlyphAtlas* atlas = nullptr);

    // Text needs an atlas; shapes then draw from its white block so that they
    // batch with the text.
    void set_atlas(GlyphAtlas* atlas) { _atlas = atlas; }
    // Curved and slanted edges (rounded corners, circles, polygons, lines)
    // fade over one pixel; square rectangles, pictures and glyphs stay sharp.
    void set_anti_aliased(bool on) { _anti_aliased = on; }
    bool anti_aliased() const { return _anti_aliased; }
    GlyphAtlas* atlas() const { return _atlas; }

    // Empties the list for a new frame (buffers keep their capacity); the
    // viewport becomes the outermost clip rectangle.
    void clear(const OverlayRect& viewport = OVERLAY_UNBOUNDED);

    // Clip rectangles nest: each is cut to the one around it.
    void push_clip_rect(const OverlayRect& rect);
    // False (and no change) when only the viewport is left.
    bool pop_clip_rect();
    const OverlayRect& clip_rect() const { return _clip_stack.back(); }
    std::size_t clip_depth() const { return _clip_stack.size() - 1; }

    // Corner radii are clamped to half the shorter side; outlines lie inside
    // the rectangle or circle.
    void add_rect_filled(const OverlayRect& rect, const glm::vec4& color, float radius = 0.0f);
    void add_rect(const OverlayRect& rect, const glm::vec4& color, float thickness = 1.0f, float radius = 0.0f);
    // Segments 0 picks a count from the radius.
    void add_circle_filled(const glm::vec2& center, float radius, const glm::vec4& color, int segments = 0);
    void add_circle(const glm::vec2& center, float radius, const glm::vec4& color, float thickness = 1.0f,
                    int segments = 0);
    // A simple polygon (convex or not, either winding), cut into triangles.
    void add_polygon_filled(const std::vector<glm::vec2>& points, const glm::vec4& color);
    void add_polyline(const std::vector<glm::vec2>& points, const glm::vec4& color, float thickness = 1.0f,
                      bool closed = false);
    void add_line(const glm::vec2& a, const glm::vec2& b, const glm::vec4& color, float thickness = 1.0f);
    void add_image(const std::shared_ptr<Texture2D>& texture, const OverlayRect& rect,
                   const glm::vec4& tint = glm::vec4(1.0f), const glm::vec2& uv0 = glm::vec2(0.0f),
                   const glm::vec2& uv1 = glm::vec2(1.0f));
    // When the rectangle is smaller than two borders, the borders shrink in
    // proportion.
    void add_nine_slice(const std::shared_ptr<Texture2D>& texture, const OverlayRect& rect,
                        const NineSliceMargins& margins, const glm::vec4& tint = glm::vec4(1.0f),
                        bool draw_center = true, float scale = 1.0f);
    // Text from its top-left corner, lines broken at "\n" and aligned within
    // the widest, pen positions snapped to whole pixels. Answers the measured size (as Font::measure);
    // draws nothing without an atlas.
    glm::vec2 add_text(const Font& font, int pixel_size, const glm::vec2& top_left, std::string_view text,
                       const glm::vec4& color, const TextStyle& style = {});

    const std::vector<OverlayVertex>& vertices() const { return _vertices; }
    // Scales the vertices added since `first_vertex` about `pivot` (a pop-in
    // of a whole card); clip rectangles stay as they were.
    void scale_vertices_since(std::size_t first_vertex, const glm::vec2& pivot, float scale);
    const std::vector<std::uint32_t>& indices() const { return _indices; }
    const std::vector<OverlayCommand>& commands() const { return _commands; }
    // Every picture the commands use, held until the next clear.
    const std::vector<std::shared_ptr<Texture2D>>& textures() const { return _pinned; }
    // Primitives dropped by clipping since the last clear.
    std::size_t culled_count() const { return _culled; }
    // Glyphs that found no room in a full atlas since the last clear.
    std::size_t missing_glyph_count() const { return _missing_glyphs; }

private:
    // Opens room for n vertices in a command of that texture and the current
    // clip; answers the first vertex's index.
    std::uint32_t _begin(OverlayTextureKind kind, const Texture2D* texture, std::size_t vertex_count);
    bool _visible(float x0, float y0, float x1, float y1);
    bool _visible_points(const glm::vec2* points, std::size_t n);
    OverlayTextureKind _solid_kind() const;
    glm::vec2 _solid_uv() const { return _white_uv; }
    void _quad(OverlayTextureKind kind, const Texture2D* texture, float x0, float y0, float x1, float y1,
               glm::vec2 uv0, glm::vec2 uv1, std::uint32_t color);
    void _rounded_path(const OverlayRect& rect, float radius, int per_corner, std::vector<glm::vec2>& out) const;
    void _tri(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    void _outward_normals(const std::vector<glm::vec2>& path, std::vector<glm::vec2>& out) const;
    static std::uint32_t _scale_alpha(std::uint32_t packed, float factor);
    void _fan(const std::vector<glm::vec2>& path, std::uint32_t color);
    void _ring(const std::vector<glm::vec2>& outer, const std::vector<glm::vec2>& inner, std::uint32_t color,
               bool smooth);
    void _pin(const std::shared_ptr<Texture2D>& texture);
    void _text_pass(const Font& font, int size, const glm::vec2& origin, std::string_view text, int outline,
                    int blur, std::uint32_t color);

    GlyphAtlas* _atlas = nullptr;
    bool _anti_aliased = true;
    glm::vec2 _white_uv{0.0f};
    std::vector<OverlayVertex> _vertices;
    std::vector<std::uint32_t> _indices;
    std::vector<OverlayCommand> _commands;
    std::vector<OverlayRect> _clip_stack;
    // Pictures stay alive until the list is cleared, so the renderer never
    // meets a freed texture.
    std::vector<std::shared_ptr<Texture2D>> _pinned;
    std::vector<glm::vec2> _path_a;
    std::vector<glm::vec2> _path_b;
    std::vector<std::uint32_t> _ear_indices;
    std::vector<float> _line_shifts;  // per line of the text being drawn
    std::vector<glm::vec2> _normals_a;
    std::vector<glm::vec2> _normals_b;
    mutable std::vector<glm::vec2> _scratch_normals;
    std::size_t _culled = 0;
    std::size_t _missing_glyphs = 0;
};

}  // namespace qv::engine
