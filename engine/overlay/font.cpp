/*
 * Turns font bytes into a FreeType face, answers layout questions about text and renders glyph
 * pictures. The path-based loaders end in load_memory, which checks the face before it hands out a
 * font. The face holds one current size, so code that reads scaled values first goes through
 * _select_size. Widths are summed as integers in 1/64 pixel and become floats only at the end;
 * fit_length does this for elide and wrap too. glyph_slot asks the atlas first and renders only on
 * a miss.
 */
#include "engine/overlay/font.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include "core/data_path.hpp"
#include "core/utf8.hpp"

namespace qv::engine {
namespace {

std::uint64_t next_font_id() {
    // Counting starts at 1, so the default _id of 0 never names a loaded font. The id is part of
    // GlyphKey and keeps fonts apart in a shared atlas.
    static std::atomic<std::uint64_t> counter{1};
    return counter.fetch_add(1);
}

int clamp_size(int pixel_size) { return std::clamp(pixel_size, Font::MIN_PIXEL_SIZE, Font::MAX_PIXEL_SIZE); }

// One pass of a box filter of radius r along rows (step 1) or columns.
void box_pass(const std::vector<std::uint32_t>& src, std::vector<std::uint32_t>& dst, int w, int h, int r,
              bool rows) {
    // src and dst must be different vectors: texels behind the window are still read after their
    // place in dst has been written.
    const int lines = rows ? h : w;
    const int len = rows ? w : h;
    const int stride = rows ? 1 : w;
    const std::uint32_t span = static_cast<std::uint32_t>(2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        const int origin = rows ? line * w : line;
        std::uint32_t sum = 0;
        // The window at position 0 covers 0..r. Texels beyond the edge count as zero but are still
        // divided by the full span, so the picture fades out at its border.
        for (int k = 0; k <= r && k < len; ++k) sum += src[static_cast<std::size_t>(origin + k * stride)];
        for (int i = 0; i < len; ++i) {
            // Adding half the span rounds to nearest: with r = 1 the span is 3, and a sum of 255
            // gives (255 + 1) / 3 = 85.
            dst[static_cast<std::size_t>(origin + i * stride)] = (sum + span / 2) / span;
            // Slides the window by one texel, so the cost does not grow with r. With r = 2, going
            // from i = 3 to 4 adds texel 6 and drops texel 1.
            const int enter = i + r + 1;
            const int leave = i - r;
            if (enter < len) sum += src[static_cast<std::size_t>(origin + enter * stride)];
            if (leave >= 0) sum -= src[static_cast<std::size_t>(origin + leave * stride)];
        }
    }
}

// The bitmap padded by r on every side and blurred by two box passes each
// way (close to a Gaussian), in integers so every platform gets the same texels.
void soften(const FT_Bitmap& bm, int r, std::vector<std::uint8_t>& out) {
    const int bw = static_cast<int>(bm.width);
    const int bh = static_cast<int>(bm.rows);
    const int w = bw + 2 * r;
    const int h = bh + 2 * r;
    std::vector<std::uint32_t> a(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    std::vector<std::uint32_t> b(a.size(), 0);
    const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    for (int y = 0; y < bh; ++y) {
        // A negative pitch means the rows lie bottom up in memory, so for 10 rows the top one (y =
        // 0) is read from row 9.
        const int src_row = bm.pitch < 0 ? bh - 1 - y : y;
        for (int x = 0; x < bw; ++x) {
            a[static_cast<std::size_t>((y + r) * w + x + r)] =
                bm.buffer[static_cast<std::ptrdiff_t>(src_row) * pitch + x];
        }
    }
    // Two passes of half the radius spread coverage by about r, which the padding has room for: r
    // = 8 gives 4, and 4 + 4 = 8. The minimum of 1 keeps r = 1 from becoming a box of one texel,
    // which would blur nothing.
    const int half = std::max(r / 2, 1);
    box_pass(a, b, w, h, half, true);
    box_pass(b, a, w, h, half, false);
    box_pass(a, b, w, h, half, true);
    box_pass(b, a, w, h, half, false);
    out.resize(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>(a[i], 255));
}

}  // namespace

// Each font owns its FreeType library, so fonts never share mutable state.
struct Font::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Stroker stroker = nullptr;
    std::vector<std::uint8_t> bytes;  // FreeType reads the face from here
    // Size the face is set to; 0 means none yet, and as clamped sizes start at 1 the first
    // _select_size does not skip its work.
    int size = 0;
    // The stroker and the face belong to the library, so they go first. Members are destroyed
    // after this body, so `bytes` is still there while the face closes. The null checks let a
    // half-finished load clean up the same way.
    ~Impl() {
        if (stroker != nullptr) FT_Stroker_Done(stroker);
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

// Defined here because unique_ptr needs the complete Impl to delete it.
Font::~Font() = default;

std::shared_ptr<Font> Font::load_file(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error != nullptr) *error = "font_missing: " + path;
        return nullptr;
    }
    // An empty file passes through here and is refused by load_memory as font_unreadable.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return load_memory(std::move(bytes), path, error);
}

std::shared_ptr<Font> Font::load_packaged(const std::string& relative, std::string* error) {
    return load_file(DataPath::resolve(relative), error);
}

std::shared_ptr<Font> Font::load_memory(std::vector<std::uint8_t> bytes, const std::string& path_hint,
                                        std::string* error) {
    // Every failure leaves through this helper; the half-built font is then released by its
    // shared_ptr, and ~Impl frees what was created. On success `error` is left untouched.
    auto fail = [&](const char* reason) -> std::shared_ptr<Font> {
        if (error != nullptr) *error = std::string(reason) + ": " + path_hint;
        return nullptr;
    };
    if (bytes.empty()) return fail("font_unreadable");
    // The constructor is private, so make_shared could not call it.
    std::shared_ptr<Font> font(new Font());
    font->_impl = std::make_unique<Impl>();
    Impl& im = *font->_impl;
    // FreeType does not copy the buffer, so the bytes move to their lasting owner before the face
    // is opened on them.
    im.bytes = std::move(bytes);
    if (FT_Init_FreeType(&im.library) != 0) return fail("freetype_unavailable");
    if (FT_New_Memory_Face(im.library, im.bytes.data(), static_cast<FT_Long>(im.bytes.size()), 0, &im.face) != 0) {
        return fail("font_unreadable");
    }
    // Fonts with only fixed bitmap sizes are refused, since callers may ask for any pixel size in
    // the range.
    if (!FT_IS_SCALABLE(im.face)) return fail("font_not_scalable");
    if (FT_Stroker_New(im.library, &im.stroker) != 0) return fail("freetype_unavailable");
    font->_path = path_hint;
    font->_family = im.face->family_name != nullptr ? im.face->family_name : "";
    font->_id = next_font_id();
    return font;
}

bool Font::has_kerning() const { return FT_HAS_KERNING(_impl->face) != 0; }

// Const for callers, yet it changes the shared face: a later call with another size replaces this
// one, so scaled values must be read before that. Only a success is recorded, so a failed size is
// tried again next time.
bool Font::_select_size(int pixel_size) const {
    const int size = clamp_size(pixel_size);
    if (_impl->size == size) return true;
    if (FT_Set_Pixel_Sizes(_impl->face, 0, static_cast<FT_UInt>(size)) != 0) return false;
    _impl->size = size;
    return true;
}

FontMetrics Font::metrics(int pixel_size) const {
    FontMetrics m;
    if (!_select_size(pixel_size)) return m;
    const FT_Size_Metrics& sm = _impl->face->size->metrics;
    // FreeType gives these in 1/64 pixel. The descender is negative below the baseline, so it is
    // negated: -320 becomes 5.0. If the size cannot be set, all three stay 0.
    m.ascent = static_cast<float>(sm.ascender) / 64.0f;
    m.descent = static_cast<float>(-sm.descender) / 64.0f;
    m.line_height = static_cast<float>(sm.height) / 64.0f;
    return m;
}

std::uint32_t Font::glyph_index(std::uint32_t code_point) const {
    // Gives 0, the font's missing-glyph picture, when the character is not mapped.
    return FT_Get_Char_Index(_impl->face, code_point);
}

std::int32_t Font::advance_64(std::uint32_t glyph, int pixel_size) const {
    const int size = clamp_size(pixel_size);
    // The size fills the high 32 bits and the glyph the low 32, so pairs cannot collide. Clamping
    // comes first, so requests for 600 and 512 share one entry.
    const std::uint64_t key = (static_cast<std::uint64_t>(size) << 32) | glyph;
    auto it = _advances.find(key);
    if (it != _advances.end()) return it->second;
    std::int32_t adv = 0;
    if (_select_size(size) && FT_Load_Glyph(_impl->face, glyph, FT_LOAD_DEFAULT) == 0) {
        adv = static_cast<std::int32_t>(_impl->face->glyph->advance.x);
    }
    // A failed load is stored as 0 too, so it is not attempted again on each measurement.
    _advances.emplace(key, adv);
    return adv;
}

std::int32_t Font::kerning_64(std::uint32_t left_glyph, std::uint32_t right_glyph, int pixel_size) const {
    // Glyph 0 stands for "nothing before", as at the start of a line, and also for unmapped
    // characters; neither is kerned.
    if (left_glyph == 0 || right_glyph == 0 || !has_kerning() || !_select_size(pixel_size)) return 0;
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(_impl->face, left_glyph, right_glyph, FT_KERNING_DEFAULT, &delta) != 0) return 0;
    return static_cast<std::int32_t>(delta.x);
}

float Font::advance(std::uint32_t code_point, int pixel_size) const {
    return static_cast<float>(advance_64(glyph_index(code_point), pixel_size)) / 64.0f;
}

float Font::kerning(std::uint32_t left, std::uint32_t right, int pixel_size) const {
    return static_cast<float>(kerning_64(glyph_index(left), glyph_index(right), pixel_size)) / 64.0f;
}

glm::vec2 Font::measure(std::string_view text, int pixel_size) const {
    const FontMetrics m = metrics(pixel_size);
    // Empty text has no height at all, while text that ends in a line break counts the empty line
    // after it: "a\n" is two lines high.
    if (text.empty()) return {0.0f, 0.0f};
    std::int64_t widest = 0;
    std::int64_t pen = 0;
    int lines = 1;
    std::uint32_t previous = 0;
    Utf8::for_each_code_point(text, [&](std::uint32_t cp) {
        if (cp == '\n') {
            widest = std::max(widest, pen);
            pen = 0;
            // Forgetting the previous glyph keeps the first one of the new line from being kerned
            // against the line above.
            previous = 0;
            ++lines;
            return;
        }
        const std::uint32_t g = glyph_index(cp);
        // Advances of 640 and 576 with a kerning of -32 put the pen at 1184, which is 18.5 pixels.
        pen += kerning_64(previous, g, pixel_size) + advance_64(g, pixel_size);
        previous = g;
    });
    widest = std::max(widest, pen);
    return {static_cast<float>(widest) / 64.0f, m.line_height * static_cast<float>(lines)};
}

std::size_t Font::fit_length(std::string_view text, int pixel_size, float max_width) const {
    // Rounded down so the result never exceeds max_width: 10.02 pixels is 641.28 units and becomes
    // 641.
    const std::int64_t limit = static_cast<std::int64_t>(std::floor(max_width * 64.0f));
    std::int64_t pen = 0;
    std::uint32_t previous = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t used = 0;
        const std::uint32_t cp = Utf8::decode_one(text, i, used);
        if (cp == '\n') break;
        const std::uint32_t g = glyph_index(cp);
        const std::int64_t next = pen + kerning_64(previous, g, pixel_size) + advance_64(g, pixel_size);
        // Stops at the first character that does not fit. The sum is built as in measure, so both
        // agree on the width of a line.
        if (next > limit) break;
        pen = next;
        previous = g;
        i += used;
    }
    return i;
}

std::string Font::elide(std::string_view text, int pixel_size, float max_width, std::string_view ellipsis) const {
    const std::size_t line_end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, line_end);
    if (fit_length(line, pixel_size, max_width) == line.size()) return std::string(line);
    // The ellipsis takes its width off first: of 100 pixels with a 12 pixel ellipsis, 88 remain
    // for text. With no room left, the ellipsis is returned alone even if it is too wide itself.
    const float room = max_width - measure(ellipsis, pixel_size).x;
    const std::size_t keep = room > 0.0f ? fit_length(line, pixel_size, room) : 0;
    std::string out(line.substr(0, keep));
    // No blank just before the ellipsis.
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out.append(ellipsis);
    return out;
}

std::string Font::wrap(std::string_view text, int pixel_size, float max_width) const {
    std::string out;
    std::size_t start = 0;
    // Start may equal the size, so the empty line after a final line break is visited and that
    // break survives.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view rest = text.substr(start, end - start);
        // Puts line breaks between the pieces of one source line but none before its first piece.
        bool first_line = true;
        while (first_line || !rest.empty()) {
            if (!first_line) out.push_back('\n');
            first_line = false;
            std::size_t take = fit_length(rest, pixel_size, max_width);
            if (take < rest.size()) {
                // Back up to the last blank that fits; a lone long word runs on to its end.
                const std::size_t blank = rest.substr(0, take + 1).rfind(' ');
                // The search includes the byte just after the fitting part, so in "hello world"
                // with room for "hello" the blank at 5 counts and the whole word stays. A blank at
                // 0 is refused because it would leave an empty line.
                if (blank != std::string_view::npos && blank > 0) {
                    take = blank;
                } else {
                    // With room for 3 bytes of "abcdefgh ij", the piece runs to the blank at 8
                    // instead of splitting the word.
                    const std::size_t next_blank = rest.find(' ', take);
                    take = next_blank == std::string_view::npos ? rest.size() : next_blank;
                }
            }
            out.append(rest.substr(0, take));
            rest.remove_prefix(take);
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        }
        if (end == text.size()) break;
        out.push_back('\n');
        start = end + 1;
    }
    return out;
}

const GlyphSlot* Font::glyph_slot(GlyphAtlas& atlas, std::uint32_t glyph, int pixel_size, int outline,
                                 int blur) const {
    const int size = clamp_size(pixel_size);
    const int ring = std::clamp(outline, 0, MAX_OUTLINE);
    const int soft = std::clamp(blur, 0, MAX_BLUR);
    // Built from clamped values, so out-of-range requests share the entry of the nearest allowed
    // one.
    const GlyphKey key{_id, glyph, size, ring, soft};
    if (const GlyphSlot* found = atlas.find(key)) return found;
    if (!_select_size(size)) return nullptr;
    // Embedded bitmaps are skipped so that scalable glyphs arrive as outlines, which the stroker
    // needs.
    if (FT_Load_Glyph(_impl->face, glyph, FT_LOAD_NO_BITMAP) != 0) return nullptr;
    FT_Glyph picture = nullptr;
    // This makes a separate copy owned by this function, so each path from here on must end in
    // FT_Done_Glyph.
    if (FT_Get_Glyph(_impl->face->glyph, &picture) != 0) return nullptr;
    if (ring > 0 && picture->format == FT_GLYPH_FORMAT_OUTLINE) {
        // The radius is in 1/64 pixel: a ring of 3 becomes 192.
        FT_Stroker_Set(_impl->stroker, static_cast<FT_Fixed>(ring) * 64, FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
        // The outer border only: the body is drawn over it in the fill colour.
        if (FT_Glyph_StrokeBorder(&picture, _impl->stroker, 0, 1) != 0) {
            FT_Done_Glyph(picture);
            return nullptr;
        }
    }
    // On success the source glyph is destroyed and `picture` points to the bitmap glyph, which
    // makes the cast below valid; on failure it still holds the old glyph, which must be freed.
    if (FT_Glyph_To_Bitmap(&picture, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
        FT_Done_Glyph(picture);
        return nullptr;
    }
    const FT_BitmapGlyph bitmap_glyph = reinterpret_cast<FT_BitmapGlyph>(picture);
    const FT_Bitmap& bm = bitmap_glyph->bitmap;
    GlyphSlot slot;
    slot.left = bitmap_glyph->left;
    slot.top = bitmap_glyph->top;
    const int bw = static_cast<int>(bm.width);
    const int bh = static_cast<int>(bm.rows);
    const GlyphSlot* result = nullptr;
    if (soft > 0 && bw > 0 && bh > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer != nullptr) {
        std::vector<std::uint8_t> blurred;
        soften(bm, soft, blurred);
        // Moves the origin out by the padding so the blur stays centred on the glyph: with soft =
        // 4 a 10 x 12 picture becomes 18 x 20, and left 1, top 12 become -3 and 16.
        slot.left -= soft;
        slot.top += soft;
        const int w = bw + 2 * soft;
        const int h = bh + 2 * soft;
        // When no cell is free, nothing is inserted, so the glyph is tried again on a later call.
        if (atlas.allocate(w, h, slot.rect)) {
            atlas.write(slot.rect, blurred.data(), w);
            result = atlas.insert(key, slot);
        }
        FT_Done_Glyph(picture);
        return result;
    }
    const int w = bw;
    const int h = bh;
    if (w > 0 && h > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer != nullptr) {
        if (atlas.allocate(w, h, slot.rect)) {
            // Positive pitch: rows from the top, as the atlas stores them.
            if (bm.pitch > 0) {
                atlas.write(slot.rect, bm.buffer, bm.pitch);
            } else {
                // Rows are stored bottom up here, so the top row is the last in memory: with pitch
                // -16 and 10 rows it starts at byte 144. The loop walks back from it.
                const std::uint8_t* last = bm.buffer + static_cast<std::ptrdiff_t>(-bm.pitch) * (h - 1);
                for (int row = 0; row < h; ++row) {
                    AtlasRect line{slot.rect.x, slot.rect.y + row, w, 1};
                    atlas.write(line, last - static_cast<std::ptrdiff_t>(-bm.pitch) * row, w);
                }
            }
            result = atlas.insert(key, slot);
        }
    } else {
        // Stored with an empty rect, so a space is found next time instead of being rendered
        // again, and the caller can tell it from a failure.
        result = atlas.insert(key, slot);
    }
    FT_Done_Glyph(picture);
    return result;
}

}  // namespace qv::engine
