// Icon ids to atlas cells and regions, their glyph fallbacks, and the
// procedural glyphs.
#include <gtest/gtest.h>

#include "ui/kit/ui_kit.hpp"

namespace qv {
namespace {

TEST(UiKitIcons, AtlasCellsAndSharedCells) {
    const UiTexture gold = UiKit::hud_icon_tex("gold");
    const UiTexture trade = UiKit::hud_icon_tex("trade");
    ASSERT_TRUE(gold.valid()) << "the packaged icon atlas is missing";
    EXPECT_EQ(gold.image->width(), 640);
    EXPECT_EQ(gold.region, (engine::OverlayRect{256, 512, 128, 128}));
    EXPECT_EQ(gold, trade);                                       // one cell ...
    EXPECT_NE(UiKit::cached_texture("hud_atlas/gold"), nullptr);  // ... under two keys
    EXPECT_NE(UiKit::cached_texture("hud_atlas/trade"), nullptr);
    // Regions are views of one shared image.
    EXPECT_EQ(UiKit::hud_icon_tex("tower_guard").image, gold.image);
    EXPECT_EQ(UiKit::hud_icon_tex("tower_guard").region, (engine::OverlayRect{512, 256, 128, 128}));
    EXPECT_EQ(UiKit::upgrade_icon_tex("weapon").region, (engine::OverlayRect{0, 0, 128, 128}));
}

TEST(UiKitIcons, FallbacksToGlyphs) {
    const UiTexture crit = UiKit::glyph_tex("crit");
    const UiTexture base = UiKit::hud_icon_tex("base");
    ASSERT_TRUE(base.valid());
    EXPECT_NE(base.image, crit.image);
    EXPECT_EQ(base.region, (engine::OverlayRect{0, 0, static_cast<float>(base.image->width()),
                                                static_cast<float>(base.image->height())}));
    EXPECT_EQ(UiKit::upgrade_icon_tex("base"), crit);  // not an upgrade id
    EXPECT_EQ(UiKit::hud_icon_tex("no_such_icon"), crit);
    EXPECT_EQ(UiKit::cached_texture("hud_atlas/no_such_icon"), nullptr);
    // Only the eight command ids pass; "gold" has a cell but is no command.
    EXPECT_EQ(UiKit::command_icon_tex("gold"), UiKit::hud_icon_tex("armor"));
    EXPECT_EQ(UiKit::command_icon_tex("trade"), UiKit::hud_icon_tex("gold"));
    EXPECT_EQ(UiKit::command_icon_tex("recruit").region, (engine::OverlayRect{128, 384, 128, 128}));
}

TEST(UiKitIcons, ResourceRegions) {
    const UiTexture soldiers = UiKit::resource_icon_tex("soldiers");
    ASSERT_TRUE(soldiers.valid());
    EXPECT_EQ(soldiers.region, (engine::OverlayRect{725, 27, 295, 320}));
    EXPECT_GE(soldiers.image->width(), 1020);
    EXPECT_GE(soldiers.image->height(), 347);
    EXPECT_EQ(UiKit::resource_icon_tex("gold").region, (engine::OverlayRect{40, 35, 270, 305}));
    EXPECT_EQ(UiKit::resource_icon_tex("wood").image, soldiers.image);
    EXPECT_EQ(UiKit::resource_icon_tex("stone"), UiKit::glyph_tex("crit"));
}

TEST(UiKitIcons, UnknownGlyphIsTransparentAndCached) {
    const UiTexture t = UiKit::glyph_tex("food_cap");
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(t.image->width(), 44);
    EXPECT_EQ(t.image->height(), 44);
    int opaque = 0;
    for (std::size_t i = 3; i < t.image->rgba().size(); i += 4) opaque += t.image->rgba()[i] != 0;
    EXPECT_EQ(opaque, 0);
    EXPECT_EQ(UiKit::glyph_tex("food_cap").image, t.image);
    // "helm" is a glyph kind and an icon id: glyph_tex always draws the glyph.
    EXPECT_EQ(UiKit::glyph_tex("helm").image->width(), 44);
}

TEST(UiKitIcons, EveryGlyphIsInkRingedAndShadedTopToBottom) {
    for (std::string_view kind : UiKit::GLYPH_KINDS) {
        const RgbaImage g = UiKit::_bake_glyph(kind);
        ASSERT_GT(g.covered_count(), 40) << kind;
        const glm::dvec4 ink(glm::dvec3(UiKit::INK), 1.0);
        // Every transparent pixel next to a painted non-ink pixel would be a
        // gap in the outline.
        for (int y = 0; y < 44; ++y) {
            for (int x = 0; x < 44; ++x) {
                if (g.alpha(x, y) != 0) continue;
                for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= 44 || ny >= 44 || g.alpha(nx, ny) == 0) continue;
                    const glm::dvec4 c = g.get(nx, ny);
                    EXPECT_NEAR(c.r, ink.r, 0.003) << kind << " at " << nx << "," << ny;
                }
            }
        }
    }
    // The crit star's vertical ray: lighter at the top than the bottom.
    const RgbaImage crit = UiKit::_bake_glyph("crit");
    EXPECT_GT(crit.get(22, 6).b, crit.get(22, 40).b);
}

TEST(UiKitIcons, DrawingOrderOfShapes) {
    // Helm: the gold band (rows 0.5-0.6) crosses the dark visor slot.
    const RgbaImage helm = UiKit::_bake_glyph("helm");
    const glm::dvec4 band = helm.get(22, 24);  // y = 24.5 / 44 = 0.557
    EXPECT_GT(band.r, 0.9);
    EXPECT_GT(band.g, 0.6);
    const glm::dvec4 slot = helm.get(22, 31);  // y = 0.716, inside the slot
    EXPECT_LT(slot.r, 0.2);
    // Skull: the eyes sit on the bone.
    const RgbaImage skull = UiKit::_bake_glyph("skull");
    EXPECT_LT(skull.get(18, 18).r, 0.3);  // dark eye, lightened a little by the top shading
    EXPECT_GT(skull.get(22, 12).r, 0.9);
    EXPECT_TRUE(UiKit::_point_in_convex_poly({0.5, 0.5}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_TRUE(UiKit::_point_in_convex_poly({0.5, 0.5}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}));  // either winding
    EXPECT_TRUE(UiKit::_point_in_convex_poly({1.0, 0.5}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));  // edge counts inside
    EXPECT_FALSE(UiKit::_point_in_convex_poly({1.2, 0.5}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
}

}  // namespace
}  // namespace qv
