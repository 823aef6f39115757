#pragma once
// One coverage texture (8 bits a texel, rows from the top) that holds every
// rasterised glyph of the overlay, packed in shelves, plus a small white block
// so that solid shapes and text share one texture and one batch. The renderer
// uploads the rows that changed since its last upload.
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include <glm/glm.hpp>

namespace qv::engine {

struct AtlasRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

struct GlyphKey {
    std::uint64_t font_id = 0;
    std::uint32_t glyph_index = 0;
    int pixel_size = 0;
    int outline = 0;
    int blur = 0;
    bool operator<(const GlyphKey& o) const {
        return std::tie(font_id, glyph_index, pixel_size, outline, blur) <
               std::tie(o.font_id, o.glyph_index, o.pixel_size, o.outline, o.blur);
    }
};

// A glyph's picture in the atlas; `left` and `top` place it from the pen on
// the baseline (top is up). Blank glyphs (a space) have an empty rect.
struct GlyphSlot {
    AtlasRect rect;
    int left = 0;
    int top = 0;
};

class GlyphAtlas {
public:
    static constexpr int MIN_SIZE = 64;
    static constexpr int MAX_SIZE = 4096;
    static constexpr int WHITE_BLOCK = 4;

    // Sizes are clamped to MIN_SIZE..MAX_SIZE.
    explicit GlyphAtlas(int width = 1024, int height = 1024);

    int width() const { return _width; }
    int height() const { return _height; }
    const std::vector<std::uint8_t>& pixels() const { return _pixels; }
    // A texture coordinate inside the white block.
    glm::vec2 white_uv() const;
    // Names this atlas for the renderer's texture cache.
    std::uint64_t id() const { return _id; }

    // Reserves a w x h cell with a one-texel gutter; false when it cannot fit
    // (the atlas then counts as overflowed until it is cleared).
    bool allocate(int w, int h, AtlasRect& out);
    // Copies coverage rows into a cell returned by `allocate`.
    void write(const AtlasRect& rect, const std::uint8_t* src, int src_pitch);

    const GlyphSlot* find(const GlyphKey& key) const;
    const GlyphSlot* insert(const GlyphKey& key, const GlyphSlot& slot);
    std::size_t glyph_count() const { return _glyphs.size(); }

    bool overflowed() const { return _overflowed; }
    // Drops every glyph and restores the white block.
    void clear();
    // Call once a frame before building any draw list: a full atlas is
    // emptied, so glyphs skipped last frame get room again (lists built
    // earlier would point at stale cells). Answers whether it cleared.
    bool begin_frame();

    // Rows [y0, y1) changed since `mark_uploaded`; false when none did.
    bool dirty_rows(int& y0, int& y1) const;
    void mark_uploaded();

private:
    int _width;
    int _height;
    std::uint64_t _id;
    std::vector<std::uint8_t> _pixels;
    std::map<GlyphKey, GlyphSlot> _glyphs;
    int _shelf_x = 0;
    int _shelf_y = 0;
    int _shelf_h = 0;
    bool _overflowed = false;
    int _dirty_y0 = 0;
    int _dirty_y1 = 0;
};

}  // namespace qv::engine
