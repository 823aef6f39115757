#include "engine/overlay/font.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/overlay/draw_list.hpp"
#include "engine/overlay/glyph_atlas.hpp"

namespace qv::engine {
namespace {

const char* const DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(DEJAVU)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
        std::string error;
        font = Font::load_file(DEJAVU, &error);
        ASSERT_TRUE(font) << error;
    }
    std::shared_ptr<Font> font;
};

TEST(FontLoading, RefusesWhatIsNoFont) {
    std::string error;
    EXPECT_EQ(Font::load_file("/no/such/font.ttf", &error), nullptr);
    EXPECT_EQ(error.rfind("font_missing", 0), 0u) << error;
    EXPECT_EQ(Font::load_memory({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}, "junk", &error), nullptr);
    EXPECT_EQ(error.rfind("font_unreadable", 0), 0u) << error;
    EXPECT_EQ(Font::load_memory({}, "empty", &error), nullptr);
    EXPECT_EQ(Font::load_packaged("data/fonts/no_such_font.ttf", &error), nullptr);
}

TEST_F(FontTest, LoadsFromThePackagedDataRoot) {
    const std::string old = std::getenv("QUORV_VELKANE_DATA_ROOT") ? std::getenv("QUORV_VELKANE_DATA_ROOT") : "";
    setenv("QUORV_VELKANE_DATA_ROOT", "/usr/share/fonts/truetype", 1);
    auto packaged = Font::load_packaged("dejavu/DejaVuSans.ttf");
    if (old.empty()) {
        unsetenv("QUORV_VELKANE_DATA_ROOT");
    } else {
        setenv("QUORV_VELKANE_DATA_ROOT", old.c_str(), 1);
    }
    ASSERT_TRUE(packaged);
    EXPECT_EQ(packaged->family_name(), "DejaVu Sans");
    EXPECT_NE(packaged->id(), font->id());
}

TEST_F(FontTest, MetricsAndMeasures) {
    const FontMetrics m = font->metrics(32);
    EXPECT_GT(m.ascent, 20.0f);
    EXPECT_GT(m.descent, 4.0f);
    EXPECT_GE(m.line_height, m.ascent + m.descent - 1.0f);
    // Golden values of DejaVu Sans with hinted advances; a change means the
    // layout of every label moved, so update them only on purpose.
    EXPECT_FLOAT_EQ(font->advance('A', 32), 22.0f);
    EXPECT_FLOAT_EQ(font->measure("Hello", 32).x, 82.0f);
    EXPECT_EQ(font->measure("", 32), glm::vec2(0.0f));
    // Lines: the widest sets the width, each line adds a line height.
    const glm::vec2 one = font->measure("Hello", 20);
    const glm::vec2 two = font->measure("Hi\nHello", 20);
    EXPECT_FLOAT_EQ(two.x, one.x);
    EXPECT_FLOAT_EQ(two.y, 2.0f * one.y);
    EXPECT_FLOAT_EQ(one.y, font->metrics(20).line_height);
    // Bigger text is wider; sizes beyond the limits are clamped, not refused.
    EXPECT_GT(font->measure("Hello", 40).x, one.x);
    EXPECT_EQ(font->measure("Hello", 0), font->measure("Hello", Font::MIN_PIXEL_SIZE));
    EXPECT_EQ(font->measure("Hello", 100000), font->measure("Hello", Font::MAX_PIXEL_SIZE));
}

TEST_F(FontTest, KerningTightensPairsWhenTheFontHasIt) {
    if (!font->has_kerning()) GTEST_SKIP() << "this build of the font has no kerning table";
    const int size = 48;
    EXPECT_LT(font->kerning('A', 'V', size), 0.0f);
    EXPECT_FLOAT_EQ(font->measure("AV", size).x,
                    font->advance('A', size) + font->advance('V', size) + font->kerning('A', 'V', size));
    EXPECT_LT(font->measure("AV", size).x, font->measure("A", size).x + font->measure("V", size).x);
    EXPECT_FLOAT_EQ(font->kerning('H', 'H', size), 0.0f);
}

TEST_F(FontTest, Utf8TextMeasuresByCodePoint) {
    // "é" as two bytes measures as one character, not as two broken ones.
    EXPECT_FLOAT_EQ(font->measure("\xC3\xA9", 24).x, font->advance(0xE9, 24));
    // A lone continuation byte measures as the replacement character.
    EXPECT_FLOAT_EQ(font->measure("\x80", 24).x, font->advance(0xFFFD, 24));
    EXPECT_GT(font->measure("\xE2\x80\xA2", 24).x, 0.0f);  // BULLET
}

TEST_F(FontTest, FitsElidesAndWrapsToAWidth) {
    const int size = 20;
    const float hello = font->measure("Hello", size).x;
    EXPECT_EQ(font->fit_length("Hello world", size, hello), 5u);
    EXPECT_EQ(font->fit_length("Hello world", size, hello - 0.5f), 4u);
    EXPECT_EQ(font->fit_length("Hello", size, 0.0f), 0u);
    EXPECT_EQ(font->fit_length("Hi\nthere", size, 1000.0f), 2u);  // the first line only
    EXPECT_EQ(font->fit_length("\xC3\xA9\xC3\xA9", size, font->advance(0xE9, size)), 2u);  // whole characters

    EXPECT_EQ(font->elide("Hello", size, hello), "Hello");
    const std::string cut = font->elide("Hello world", size, hello);
    EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
    EXPECT_LE(font->measure(cut, size).x, hello);
    EXPECT_EQ(font->elide("Hello world", size, 1.0f), "\xE2\x80\xA6");
    EXPECT_EQ(font->elide("Hello world", size, font->measure("Hello ...", size).x, "..."), "Hello...");

    struct Case {
        const char* text;
        const char* width_of;  // the wrap width is this text's width
        const char* expected;
    };
    const Case cases[] = {
        {"one two three", "one two", "one two\nthree"},
        {"one two three", "one two three", "one two three"},
        {"one  two", "one", "one\ntwo"},                      // blanks at a break vanish
        {"unbreakable word", "unbr", "unbreakable\nword"},    // a long word keeps its own line
        {"a b\nc d", "a b", "a b\nc d"},                      // given breaks stay
        {"", "a", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(font->wrap(c.text, size, font->measure(c.width_of, size).x), c.expected) << c.text;
    }
}

TEST_F(FontTest, GlyphsRasteriseOnceIntoTheAtlas) {
    GlyphAtlas atlas(256, 256);
    const std::uint32_t h = font->glyph_index('H');
    const GlyphSlot* body = font->glyph_slot(atlas, h, 32, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_GT(body->rect.w, 10);
    EXPECT_GT(body->top, 20);
    EXPECT_EQ(font->glyph_slot(atlas, h, 32, 0), body);
    EXPECT_EQ(atlas.glyph_count(), 1u);
    // The outline glyph reaches `outline` pixels beyond the body on each side.
    const GlyphSlot* ring = font->glyph_slot(atlas, h, 32, 3);
    ASSERT_NE(ring, nullptr);
    EXPECT_NEAR(ring->rect.w, body->rect.w + 6, 1);
    EXPECT_NEAR(ring->left, body->left - 3, 1);
    EXPECT_NEAR(ring->top, body->top + 3, 1);
    // A blurred copy spreads its coverage: wider by the blur each side, soft
    // at the rim, still solid inside a thick stem.
    const GlyphSlot* soft = font->glyph_slot(atlas, h, 32, 0, 4);
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->rect.w, body->rect.w + 8);
    EXPECT_EQ(soft->left, body->left - 4);
    const auto texel = [&atlas](const GlyphSlot* s, int x, int y) {
        return atlas.pixels()[static_cast<std::size_t>((s->rect.y + y) * atlas.width() + s->rect.x + x)];
    };
    const int mid = soft->rect.h / 2;
    EXPECT_GT(texel(soft, 2, mid), 0);
    EXPECT_LT(texel(soft, 2, mid), 128);
    EXPECT_EQ(texel(body, 0, body->rect.h / 2) > 0, true);
    // The outline glyph is the body grown, not a hollow ring: it covers the stem too.
    EXPECT_GT(texel(ring, 3 + 2, ring->rect.h / 2), 200);
    // A space has an advance but no picture.
    const GlyphSlot* space = font->glyph_slot(atlas, font->glyph_index(' '), 32, 0);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->rect.w, 0);
    // A full atlas answers null instead of overwriting glyphs.
    GlyphAtlas tiny(64, 64);
    EXPECT_EQ(font->glyph_slot(tiny, h, 200, 0), nullptr);
    EXPECT_TRUE(tiny.overflowed());
}

TEST_F(FontTest, TextRunsDrawOutlineAndShadowBelowTheGlyphs) {
    GlyphAtlas atlas(512, 512);
    DrawList list(&atlas);
    const glm::vec4 white(1.0f);
    const glm::vec2 size = list.add_text(*font, 24, {10, 10}, "Hi you", white);
    EXPECT_EQ(size, font->measure("Hi you", 24));
    EXPECT_EQ(list.vertices().size(), 5u * 4u);  // five glyphs, the space draws nothing
    ASSERT_EQ(list.commands().size(), 1u);
    EXPECT_EQ(list.commands()[0].kind, OverlayTextureKind::atlas);
    // Every glyph quad starts on a whole pixel.
    for (const OverlayVertex& v : list.vertices()) EXPECT_FLOAT_EQ(v.position.x, std::floor(v.position.x));

    list.clear();
    TextStyle style;
    style.outline = 2;
    style.outline_color = glm::vec4(0, 0, 0, 1);
    style.shadow_offset = {3, 4};
    style.shadow_color = glm::vec4(0, 0, 0, 0.5f);
    list.add_text(*font, 24, {10, 10}, "Hi", white, style);
    // The shadow (one pass of the grown glyphs), the outline, the body: three
    // passes of two glyphs, bottom first.
    ASSERT_EQ(list.vertices().size(), 3u * 2u * 4u);
    EXPECT_EQ(list.vertices()[0].color, pack_overlay_color(style.shadow_color));
    EXPECT_EQ(list.vertices()[8].color, pack_overlay_color(style.outline_color));
    EXPECT_EQ(list.vertices().back().color, pack_overlay_color(white));
    // The shadow sits at the offset of the outline it copies.
    EXPECT_FLOAT_EQ(list.vertices()[0].position.x - list.vertices()[8].position.x, 3.0f);
    EXPECT_FLOAT_EQ(list.vertices()[0].position.y - list.vertices()[8].position.y, 4.0f);
    // A soft shadow is the same glyph spread by its blur.
    list.clear();
    style.shadow_blur = 4;
    list.add_text(*font, 24, {10, 10}, "H", white, style);
    ASSERT_EQ(list.vertices().size(), 3u * 4u);
    EXPECT_FLOAT_EQ(list.vertices()[4].position.x - list.vertices()[0].position.x, 4.0f - 3.0f);  // blur less offset
    EXPECT_FLOAT_EQ((list.vertices()[1].position.x - list.vertices()[0].position.x) -
                        (list.vertices()[5].position.x - list.vertices()[4].position.x),
                    8.0f);
    style.shadow_blur = 0;

    // Aligned lines shift inside the widest one by whole pixels.
    struct AlignCase {
        TextAlign align;
        float share;  // of the width the short line lacks
    };
    for (const AlignCase& c : {AlignCase{TextAlign::left, 0.0f}, AlignCase{TextAlign::center, 0.5f},
                               AlignCase{TextAlign::right, 1.0f}}) {
        list.clear();
        TextStyle aligned;
        aligned.align = c.align;
        list.add_text(*font, 24, {10, 10}, "Hello\nH", white, aligned);
        ASSERT_EQ(list.vertices().size(), 6u * 4u);
        const float lack = font->measure("Hello", 24).x - font->measure("H", 24).x;
        const float shift = list.vertices()[20].position.x - list.vertices()[0].position.x;
        EXPECT_FLOAT_EQ(shift, std::floor(lack * c.share + 0.5f));
        EXPECT_GT(list.vertices()[20].position.y, list.vertices()[0].position.y);
    }
    // Without an atlas text only measures.
    DrawList bare;
    EXPECT_EQ(bare.add_text(*font, 24, {0, 0}, "Hi", white), font->measure("Hi", 24));
    EXPECT_TRUE(bare.vertices().empty());
    // Text far outside the clip costs nothing.
    list.clear({0, 0, 100, 100});
    list.add_text(*font, 24, {500, 500}, "Hi", white, style);
    EXPECT_TRUE(list.vertices().empty());
    EXPECT_EQ(list.culled_count(), 1u);
}

}  // namespace
}  // namespace qv::engine
