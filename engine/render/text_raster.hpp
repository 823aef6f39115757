#pragma once
// Text to pixels for the 3D labels, through stb_truetype: a font file is read
// once per path; a line of UTF-8 text becomes an RGBA image whose red channel
// is the glyph coverage and green the coverage of the outline around it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::engine {

struct TextImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

class FontLibrary {
public:
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // False when the file is missing or is no font stb_truetype reads; a
    // failed path is not retried.
    bool has_font(const std::string& path);
    // An empty image for an unreadable font, an empty text or a size out of
    // [1, 512]; the outline is clamped to [0, 64] pixels.
    TextImage rasterize(const std::string& path, std::string_view utf8, int font_size, int outline_size);

private:
    struct Font;
    Font* _font(const std::string& path);
    std::map<std::string, std::unique_ptr<Font>, std::less<>> _fonts;
};

// Code points of UTF-8 text; malformed bytes become U+FFFD.
std::vector<std::uint32_t> decode_utf8(std::string_view text);

}  // namespace qv::engine
