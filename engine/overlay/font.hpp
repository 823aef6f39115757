#pragma once
// A TrueType or OpenType font read with FreeType: metrics, measuring (advances
// and kerning pairs when the font has them) and glyph pictures rasterised
// into a GlyphAtlas, plain or as an outline ring of a given width. Sizes are
// in pixels. Text is UTF-8; malformed bytes measure as U+FFFD. A font keeps
// per-size caches, so it belongs to one thread (the main thread).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/overlay/glyph_atlas.hpp"

namespace qv::engine {

struct FontMetrics {
    float ascent = 0.0f;       // above the baseline
    float descent = 0.0f;      // below the baseline, positive
    float line_height = 0.0f;  // baseline to baseline
};

class Font {
public:
    static constexpr int MIN_PIXEL_SIZE = 1;
    static constexpr int MAX_PIXEL_SIZE = 512;
    static constexpr int MAX_OUTLINE = 64;
    static constexpr int MAX_BLUR = 32;

    // Null, with the reason in `error`, when the file is missing or is no font.
    static std::shared_ptr<Font> load_file(const std::string& path, std::string* error = nullptr);
    static std::shared_ptr<Font> load_memory(std::vector<std::uint8_t> bytes, const std::string& path_hint = {},
                                             std::string* error = nullptr);
    // A font of the packaged data, such as "data/fonts/ui.ttf".
    static std::shared_ptr<Font> load_packaged(const std::string& relative, std::string* error = nullptr);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& path() const { return _path; }
    const std::string& family_name() const { return _family; }
    std::uint64_t id() const { return _id; }
    bool has_kerning() const;

    // Pixel sizes are clamped to MIN_PIXEL_SIZE..MAX_PIXEL_SIZE.
    FontMetrics metrics(int pixel_size) const;
    std::uint32_t glyph_index(std::uint32_t code_point) const;
    // Pen advance of one character, in pixels.
    float advance(std::uint32_t code_point, int pixel_size) const;
    // Adjustment between two characters, in pixels (0 without kerning data).
    float kerning(std::uint32_t left, std::uint32_t right, int pixel_size) const;
    // Width of the widest line and height of all lines ("\n" breaks a line).
    glm::vec2 measure(std::string_view text, int pixel_size) const;

    // Bytes of the longest start of the first line that is at most
    // `max_width` wide, ending on a whole character.
    std::size_t fit_length(std::string_view text, int pixel_size, float max_width) const;
    // The first line whole when it fits, else its longest start that fits
    // with `ellipsis` after it (the ellipsis alone when nothing else fits).
    std::string elide(std::string_view text, int pixel_size, float max_width,
                      std::string_view ellipsis = "\xE2\x80\xA6") const;
    // Breaks lines at blanks so that each is at most `max_width` wide; a word
    // wider than that keeps a line of its own. Existing line breaks stay.
    std::string wrap(std::string_view text, int pixel_size, float max_width) const;

    // Advances and kerning in 1/64 pixel, the unit text layout sums in.
    std::int32_t advance_64(std::uint32_t glyph, int pixel_size) const;
    std::int32_t kerning_64(std::uint32_t left_glyph, std::uint32_t right_glyph, int pixel_size) const;

    // The glyph's picture in `atlas`, rasterised on first use; `outline` > 0
    // grows it by that many pixels all round (drawn below the body it makes
    // the outline), `blur` > 0 softens it over that many pixels (shadows).
    // Null when the atlas is full or FreeType fails.
    const GlyphSlot* glyph_slot(GlyphAtlas& atlas, std::uint32_t glyph, int pixel_size, int outline,
                                int blur = 0) const;

private:
    Font() = default;
    bool _select_size(int pixel_size) const;

    struct Impl;
    std::unique_ptr<Impl> _impl;
    std::string _path;
    std::string _family;
    std::uint64_t _id = 0;
    mutable std::map<std::uint64_t, std::int32_t> _advances;  // (size, glyph) -> 1/64 px
};

}  // namespace qv::engine
