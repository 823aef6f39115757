/*
 * Checks UTF-8 decoding, then glyph images drawn by FontLibrary, then the inputs it refuses. Image
 * pixels are read as four bytes, with glyph coverage in the first and outline coverage in the
 * second. A refused request shows up as an image of width 0.
 */
#include "engine/render/text_raster.hpp"

#include <gtest/gtest.h>

namespace qv::engine {
namespace {

const std::string FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(TextRaster, DecodesUtf8AndReplacesMalformedBytes) {
    struct Case {
        std::string text;
        std::vector<std::uint32_t> want;
    };
    // Worked case: E2 82 AC carries the bits 2, 02 and 2C, giving 0x2000 + 0x80 + 0x2C = 0x20AC.
    // Each malformed byte becomes its own U+FFFD and the following valid character is kept, as
    // with "(" after C3.
    const Case cases[] = {
        {"Ab", {0x41, 0x62}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xE2\x82", {0xFFFD, 0xFFFD}},        // cut short
        {"\xFFx", {0xFFFD, 0x78}},             // never a lead byte
        {"\xC3(", {0xFFFD, 0x28}},             // bad continuation
    };
    for (const Case& c : cases) EXPECT_EQ(decode_utf8(c.text), c.want) << c.text;
}

TEST(TextRaster, RasterizesCoverageAndAWiderOutline) {
    FontLibrary fonts;
    if (!fonts.has_font(FONT)) GTEST_SKIP() << "no DejaVuSans here";
    const TextImage plain = fonts.rasterize(FONT, "HP 42", 32, 0);
    const TextImage outlined = fonts.rasterize(FONT, "HP 42", 32, 3);
    ASSERT_GT(plain.width, 40);
    ASSERT_GT(plain.height, 20);
    // An outline of 3 pixels widens both sides, so each dimension grows by 2 * 3 = 6.
    EXPECT_EQ(outlined.width, plain.width + 6);
    EXPECT_EQ(outlined.height, plain.height + 6);
    int fill = 0, ring = 0;
    for (std::size_t p = 0; p < outlined.rgba.size(); p += 4) {
        fill += outlined.rgba[p] > 128 ? 1 : 0;
        ring += outlined.rgba[p + 1] > 128 ? 1 : 0;
        // The outline covers at least what the glyph covers.
        EXPECT_GE(outlined.rgba[p + 1], outlined.rgba[p]);
    }
    EXPECT_GT(fill, 50);
    EXPECT_GT(ring, fill);
}

TEST(TextRaster, RefusesWhatItCannotDraw) {
    FontLibrary fonts;
    EXPECT_FALSE(fonts.has_font("/nonexistent/font.ttf"));
    EXPECT_EQ(fonts.rasterize("/nonexistent/font.ttf", "x", 32, 0).width, 0);
    EXPECT_EQ(fonts.rasterize(FONT, "", 32, 0).width, 0);
    // Sizes of zero and far too large are both refused.
    EXPECT_EQ(fonts.rasterize(FONT, "x", 0, 0).width, 0);
    EXPECT_EQ(fonts.rasterize(FONT, "x", 100000, 0).width, 0);
}

}  // namespace
}  // namespace qv::engine
