#include "engine/overlay/glyph_atlas.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qv::engine {
namespace {

TEST(GlyphAtlas, PacksShelvesWithAGutterAndReportsOverflow) {
    GlyphAtlas atlas(64, 64);
    // The white block sits at the origin.
    EXPECT_EQ(atlas.pixels()[0], 255);
    EXPECT_EQ(atlas.pixels()[3 * 64 + 3], 255);
    EXPECT_EQ(atlas.pixels()[4], 0);
    const glm::vec2 uv = atlas.white_uv();
    EXPECT_FLOAT_EQ(uv.x, 2.0f / 64.0f);

    AtlasRect a, b, c;
    ASSERT_TRUE(atlas.allocate(30, 10, a));
    EXPECT_EQ(a.x, GlyphAtlas::WHITE_BLOCK + 1);
    EXPECT_EQ(a.y, 0);
    ASSERT_TRUE(atlas.allocate(30, 20, b));  // 5 + 31 + 31 > 64: a new shelf below the tallest
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.y, 11);
    ASSERT_TRUE(atlas.allocate(10, 5, c));
    EXPECT_EQ(c.x, 31);
    EXPECT_EQ(c.y, 11);
    EXPECT_FALSE(atlas.overflowed());
    AtlasRect d;
    EXPECT_FALSE(atlas.allocate(64, 1, d));  // wider than the atlas with its gutter
    EXPECT_TRUE(atlas.overflowed());
    EXPECT_FALSE(atlas.allocate(-1, 3, d));

    EXPECT_TRUE(atlas.begin_frame());
    EXPECT_FALSE(atlas.overflowed());
    EXPECT_FALSE(atlas.begin_frame());  // nothing to do on a healthy atlas
    ASSERT_TRUE(atlas.allocate(30, 10, a));
    EXPECT_EQ(a.x, GlyphAtlas::WHITE_BLOCK + 1);  // room again after clearing
}

TEST(GlyphAtlas, WritesTrackDirtyRowsAndKeysFindSlots) {
    GlyphAtlas atlas(64, 64);
    int y0 = 0, y1 = 0;
    ASSERT_TRUE(atlas.dirty_rows(y0, y1));  // a fresh atlas needs its first upload whole
    EXPECT_EQ(y1, 64);
    atlas.mark_uploaded();
    EXPECT_FALSE(atlas.dirty_rows(y0, y1));

    AtlasRect r;
    ASSERT_TRUE(atlas.allocate(3, 2, r));
    const std::vector<std::uint8_t> src = {1, 2, 3, 99, 4, 5, 6, 99};  // pitch 4
    atlas.write(r, src.data(), 4);
    ASSERT_TRUE(atlas.dirty_rows(y0, y1));
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(y1, 2);
    EXPECT_EQ(atlas.pixels()[static_cast<std::size_t>(r.x + 2)], 3);
    EXPECT_EQ(atlas.pixels()[static_cast<std::size_t>(64 + r.x)], 4);
    EXPECT_EQ(atlas.pixels()[static_cast<std::size_t>(r.x + 3)], 0);  // the gutter stays blank
    // Out-of-range writes are refused, not clipped into other glyphs.
    atlas.write(AtlasRect{60, 60, 10, 10}, src.data(), 4);

    const GlyphKey key{7, 65, 32, 0};
    EXPECT_EQ(atlas.find(key), nullptr);
    const GlyphSlot* slot = atlas.insert(key, GlyphSlot{r, 1, 2});
    EXPECT_EQ(atlas.find(key), slot);
    EXPECT_EQ(atlas.find(GlyphKey{7, 65, 32, 2}), nullptr);  // the outline is part of the key
    atlas.clear();
    EXPECT_EQ(atlas.find(key), nullptr);
    EXPECT_EQ(atlas.glyph_count(), 0u);
}

}  // namespace
}  // namespace qv::engine
