/*
 * Decodes a line of UTF-8, lays it out on a single baseline and paints it into an RGBA image.
 * Rasterizing takes a parsed font from a per-path cache shared by all calls, then walks the code
 * points twice: once to measure the width, once to draw glyph coverage into a one-byte-per-pixel
 * buffer. That buffer becomes the red channel and is also the source of the outline in green, so
 * it has to be finished before either is written. A refused request returns the image still empty,
 * with width and height 0.
 */
#include "engine/render/text_raster.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <stb_truetype.h>

namespace qv::engine {

struct FontLibrary::Font {
    bool ok = false;
    // The parsed info keeps a pointer into these bytes, so they must stay alive and unchanged for
    // as long as it is used.
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
};

FontLibrary::FontLibrary() = default;
// Defaulted here, where Font is a complete type, because the map's unique_ptr has to be able to
// delete it.
FontLibrary::~FontLibrary() = default;

FontLibrary::Font* FontLibrary::_font(const std::string& path) {
    auto it = _fonts.find(path);
    // A failed load stays in the map with ok false, so later calls get null without touching the
    // file.
    if (it != _fonts.end()) return it->second->ok ? it->second.get() : nullptr;
    auto font = std::make_unique<Font>();
    std::ifstream in(path, std::ios::binary);
    if (in) {
        font->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const int offset = font->bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(font->bytes.data(), 0);
        font->ok = offset >= 0 && stbtt_InitFont(&font->info, font->bytes.data(), offset) != 0;
    }
    // Taken before the move: the Font keeps its heap address when its unique_ptr enters the map,
    // so the pointer remains valid.
    Font* raw = font->ok ? font.get() : nullptr;
    _fonts.emplace(path, std::move(font));
    return raw;
}

bool FontLibrary::has_font(const std::string& path) { return _font(path) != nullptr; }

std::vector<std::uint32_t> decode_utf8(std::string_view text) {
    std::vector<std::uint32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text fails here, before any byte past the end is
        // read. For C3 A9 the lead gives 3, and (3 << 6) | 0x29 is 0xE9.
        bool good = i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; good && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) good = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!good || cp > 0x10FFFF) {
            out.push_back(0xFFFD);
            // Only the lead byte is skipped, so the bytes after it are examined afresh: E2 41
            // gives U+FFFD and then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

TextImage FontLibrary::rasterize(const std::string& path, std::string_view utf8, int font_size, int outline_size) {
    TextImage image;
    Font* font = _font(path);
    if (font == nullptr || utf8.empty() || font_size < 1 || font_size > 512) return image;
    const int outline = std::clamp(outline_size, 0, 64);
    const std::vector<std::uint32_t> cps = decode_utf8(utf8);
    const float scale = stbtt_ScaleForPixelHeight(&font->info, static_cast<float>(font_size));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font->info, &ascent, &descent, &gap);
    // Font units grow upwards and descent is normally negative, hence the sign flip below. Each
    // part is rounded up by itself: 25.6 above and 6.4 below give a baseline of 26 and a line
    // height of 33.
    const int baseline = static_cast<int>(std::ceil(static_cast<float>(ascent) * scale));
    const int line_h = baseline + static_cast<int>(std::ceil(static_cast<float>(-descent) * scale));
    float pen = 0.0f;
    // This pass must advance the pen exactly as the drawing pass does, kerning included, or the
    // measured width would not fit the glyphs.
    for (std::size_t k = 0; k < cps.size(); ++k) {
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&font->info, static_cast<int>(cps[k]), &adv, &lsb);
        pen += static_cast<float>(adv) * scale;
        if (k + 1 < cps.size()) {
            pen += static_cast<float>(stbtt_GetCodepointKernAdvance(&font->info, static_cast<int>(cps[k]),
                                                                    static_cast<int>(cps[k + 1]))) *
                   scale;
        }
    }
    // A pen ending at 40.3 gives 41 + 1 = 42 pixels; an outline of 2 adds a margin on both sides,
    // making 46.
    const int text_w = std::max(1, static_cast<int>(std::ceil(pen)) + 1);
    const int w = text_w + 2 * outline;
    const int h = std::max(1, line_h) + 2 * outline;
    // Labels are short; refuse what would make an absurd texture.
    if (w > 8192 || h > 8192) return image;
    std::vector<std::uint8_t> fill(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    pen = 0.0f;
    for (std::size_t k = 0; k < cps.size(); ++k) {
        const int cp = static_cast<int>(cps[k]);
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&font->info, cp, &adv, &lsb);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // The fraction of the pen goes into the glyph's rendering and the whole part into its
        // position: at 12.75 the shift is 0.75 and the column 12.
        const float shift = pen - std::floor(pen);
        stbtt_GetCodepointBitmapBoxSubpixel(&font->info, cp, scale, scale, shift, 0.0f, &x0, &y0, &x1, &y1);
        const int gx = outline + static_cast<int>(std::floor(pen)) + x0;
        // Bitmap rows count downwards, so y0 is negative above the baseline: 2 + 26 - 20 puts the
        // top at row 8.
        const int gy = outline + baseline + y0;
        const int gw = x1 - x0, gh = y1 - y0;
        // A space has an empty box and draws nothing, though the pen still moves on. The other
        // tests keep the write inside the buffer.
        if (gw > 0 && gh > 0 && gx >= 0 && gy >= 0 && gx + gw <= w && gy + gh <= h) {
            stbtt_MakeCodepointBitmapSubpixel(&font->info, fill.data() + gy * w + gx, gw, gh, w, scale, scale, shift,
                                              0.0f, cp);
        }
        pen += static_cast<float>(adv) * scale;
        if (k + 1 < cps.size()) {
            pen += static_cast<float>(stbtt_GetCodepointKernAdvance(&font->info, cp, static_cast<int>(cps[k + 1]))) *
                   scale;
        }
    }
    image.width = w;
    image.height = h;
    image.rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t p = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
            image.rgba[p * 4] = fill[p];
            image.rgba[p * 4 + 3] = 255;
        }
    }
    if (outline > 0) {
        // The outline: the largest coverage within a disc of the radius.
        const int r2 = outline * outline;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::uint8_t best = 0;
                // With a radius of 2, the offset (1, 1) counts (2 <= 4) and (2, 1) does not (5 >
                // 4). The centre counts too, so green is never below red; 255 cannot be beaten,
                // which ends the search early.
                for (int dy = -outline; dy <= outline && best < 255; ++dy) {
                    const int yy = y + dy;
                    if (yy < 0 || yy >= h) continue;
                    for (int dx = -outline; dx <= outline; ++dx) {
                        const int xx = x + dx;
                        if (xx < 0 || xx >= w || dx * dx + dy * dy > r2) continue;
                        best = std::max(best, fill[static_cast<std::size_t>(yy) * static_cast<std::size_t>(w) +
                                                   static_cast<std::size_t>(xx)]);
                    }
                }
                image.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4 +
                           1] = best;
            }
        }
    }
    return image;
}

}  // namespace qv::engine
