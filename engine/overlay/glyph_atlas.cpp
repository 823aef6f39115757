/*
 * Packs cells left to right on shelves in a one-byte-per-texel image and remembers where each
 * glyph went. On a miss in find, the caller runs allocate, write and insert in that order. Writes
 * widen a range of dirty rows, which mark_uploaded empties. Cells are not freed singly: a failed
 * fit sets a flag, and the next begin_frame clears everything.
 */
#include "engine/overlay/glyph_atlas.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace qv::engine {
namespace {

std::uint64_t next_atlas_id() {
    static std::atomic<std::uint64_t> counter{1};
    return counter.fetch_add(1);
}

}  // namespace

GlyphAtlas::GlyphAtlas(int width, int height)
    : _width(std::clamp(width, MIN_SIZE, MAX_SIZE)),
      _height(std::clamp(height, MIN_SIZE, MAX_SIZE)),
      _id(next_atlas_id()) {
    clear();
}

glm::vec2 GlyphAtlas::white_uv() const {
    // The middle of the block: bilinear filtering there reads white texels only.
    const float half = static_cast<float>(WHITE_BLOCK) * 0.5f;
    return {half / static_cast<float>(_width), half / static_cast<float>(_height)};
}

void GlyphAtlas::clear() {
    _pixels.assign(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height), 0);
    _glyphs.clear();
    _shelf_x = 0;
    _shelf_y = 0;
    _shelf_h = 0;
    _overflowed = false;
    AtlasRect white;
    // Must be the first allocation after the reset: it lands at (0, 0), where the loop below and
    // white_uv expect the block.
    allocate(WHITE_BLOCK, WHITE_BLOCK, white);
    for (int y = 0; y < WHITE_BLOCK; ++y) {
        std::memset(&_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(_width)], 255, WHITE_BLOCK);
    }
    // All rows count as changed, so old glyph texels are replaced too.
    _dirty_y0 = 0;
    _dirty_y1 = _height;
}

bool GlyphAtlas::begin_frame() {
    if (!_overflowed) return false;
    clear();
    return true;
}

bool GlyphAtlas::allocate(int w, int h, AtlasRect& out) {
    if (w < 0 || h < 0) return false;
    const int cw = w + 1;
    const int ch = h + 1;
    if (cw > _width || ch > _height) {
        _overflowed = true;
        return false;
    }
    // In a 64-wide atlas with the shelf filled to 60, a 10-wide cell needs 11 and opens a new
    // shelf below the tallest cell so far.
    if (_shelf_x + cw > _width) {
        _shelf_y += _shelf_h;
        _shelf_x = 0;
        _shelf_h = 0;
    }
    if (_shelf_y + ch > _height) {
        _overflowed = true;
        return false;
    }
    out = {_shelf_x, _shelf_y, w, h};
    _shelf_x += cw;
    _shelf_h = std::max(_shelf_h, ch);
    return true;
}

void GlyphAtlas::write(const AtlasRect& rect, const std::uint8_t* src, int src_pitch) {
    if (src == nullptr || rect.w <= 0 || rect.h <= 0) return;
    if (rect.x < 0 || rect.y < 0 || rect.x + rect.w > _width || rect.y + rect.h > _height) return;
    for (int row = 0; row < rect.h; ++row) {
        const std::uint8_t* from = src + static_cast<std::ptrdiff_t>(row) * src_pitch;
        std::uint8_t* to = &_pixels[static_cast<std::size_t>(rect.y + row) * static_cast<std::size_t>(_width) +
                                    static_cast<std::size_t>(rect.x)];
        std::memcpy(to, from, static_cast<std::size_t>(rect.w));
    }
    // Equal bounds mean a clean atlas; taking the minimum with the reset 0 would mark rows from
    // the top.
    if (_dirty_y0 == _dirty_y1) {
        _dirty_y0 = rect.y;
        _dirty_y1 = rect.y + rect.h;
    } else {
        _dirty_y0 = std::min(_dirty_y0, rect.y);
        _dirty_y1 = std::max(_dirty_y1, rect.y + rect.h);
    }
}

const GlyphSlot* GlyphAtlas::find(const GlyphKey& key) const {
    auto it = _glyphs.find(key);
    return it == _glyphs.end() ? nullptr : &it->second;
}

const GlyphSlot* GlyphAtlas::insert(const GlyphKey& key, const GlyphSlot& slot) {
    // Map nodes do not move, so the pointer holds until clear; the same key overwrites its slot in
    // place.
    return &(_glyphs[key] = slot);
}

bool GlyphAtlas::dirty_rows(int& y0, int& y1) const {
    if (_dirty_y0 == _dirty_y1) return false;
    y0 = _dirty_y0;
    y1 = _dirty_y1;
    return true;
}

void GlyphAtlas::mark_uploaded() {
    _dirty_y0 = 0;
    _dirty_y1 = 0;
}

}  // namespace qv::engine
