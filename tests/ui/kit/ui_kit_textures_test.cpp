// The baked button faces, forged panels and discs: pixel facts, the cache
// keys they share, the nine-slice margins of each style, and pinned digests
// of the baked buffers.
#include <gtest/gtest.h>

#include <string>

#include "core/digest.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {
namespace {

std::string digest(const RgbaImage& img) {
    return Digest::sha256_hex(std::string_view(reinterpret_cast<const char*>(img.rgba.data()), img.rgba.size()));
}

// Pixels whose colour is not the rim colour: the disc's fill.
int fill_pixels(const RgbaImage& img, const glm::vec4& edge) {
    int n = 0;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            if (img.alpha(x, y) == 0) continue;
            const glm::dvec4 c = img.get(x, y);
            if (std::abs(c.r - edge.r) > 0.003 || std::abs(c.g - edge.g) > 0.003 || std::abs(c.b - edge.b) > 0.003) ++n;
        }
    }
    return n;
}

TEST(UiKitTextures, DiscFillCountsForSmallDiameters) {
    const glm::vec4 fill{0.9f, 0.2f, 0.2f, 1.0f}, edge{0.0f, 0.0f, 1.0f, 0.5f};
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(fill_pixels(UiKit::_bake_circle(fill, edge, n), edge), 0) << n;
    EXPECT_EQ(fill_pixels(UiKit::_bake_circle(fill, edge, 7), edge), 1);
    EXPECT_EQ(fill_pixels(UiKit::_bake_circle(fill, edge, 8), edge), 4);
    // A half-transparent edge colour still gives an opaque rim inside the outline.
    const RgbaImage disc = UiKit::_bake_circle(fill, edge, 26);
    EXPECT_EQ(disc.alpha(13, 1), 255);
    EXPECT_EQ(disc.alpha(0, 0), 0);
    // The fill is lighter toward the top.
    EXPECT_GT(disc.get(13, 5).g, disc.get(13, 20).g);
}

TEST(UiKitTextures, CacheSharesTexturesByKey) {
    const UiTexture a = UiKit::circle_tex({1, 0, 0, 1}, {0, 0, 0, 1}, 10);
    // Colours equal to 8 bits share a disc.
    const UiTexture b = UiKit::circle_tex({1.0f, 0.0001f, 0, 1}, {0, 0, 0, 1}, 10);
    EXPECT_EQ(a.image, b.image);
    EXPECT_NE(UiKit::circle_tex({1, 0, 0, 1}, {0, 0, 0, 1}, 11).image, a.image);
    EXPECT_NE(UiKit::cached_texture("circle/ff0000ff/000000ff/10"), nullptr);

    const StyleBoxPtr panel = UiKit::panel_forged(12.0f, 0.97f);
    const StyleBoxPtr card = UiKit::card_forged(10.0f, 0.97f);
    const StyleBoxPtr near = UiKit::panel_forged(12.0f, 0.971f);
    EXPECT_EQ(panel->texture.image, card->texture.image);
    EXPECT_EQ(panel->texture.image, near->texture.image);
    EXPECT_NE(UiKit::cached_texture("panel_forged/0.97"), nullptr);
    EXPECT_NE(UiKit::card_forged()->texture.image, panel->texture.image);  // 0.94

    // A change of the text scale keeps every baked texture.
    const std::size_t before = UiKit::texture_cache_size();
    UiKit::set_large_text_enabled(true);
    UiKit::set_large_text_enabled(false);
    EXPECT_EQ(UiKit::texture_cache_size(), before);
    EXPECT_EQ(UiKit::circle_tex({1, 0, 0, 1}, {0, 0, 0, 1}, 10).image, a.image);
}

TEST(UiKitTextures, ButtonStyleMarginsPerState) {
    struct Case {
        const char* state;
        float top, bottom;
    };
    const Case cases[] = {{"normal", 7, 9}, {"hover", 7, 9}, {"pressed", 10, 6}, {"disabled", 7, 9}, {"odd", 7, 9}};
    for (const Case& c : cases) {
        const StyleBoxPtr s = UiKit::button_style("blue", c.state);
        EXPECT_EQ(s->texture_margins, Margins::all(13.0f)) << c.state;
        EXPECT_EQ(s->content_margins, (Margins{14.0f, c.top, 14.0f, c.bottom})) << c.state;
        EXPECT_EQ(s->texture.image->width(), 64);
        EXPECT_NE(UiKit::cached_texture(std::string("blue/") + c.state), nullptr);
    }
    EXPECT_NE(UiKit::button_style("blue", "pressed")->texture.image,
              UiKit::button_style("blue", "normal")->texture.image);
    // An unknown state bakes like "normal" but under its own key.
    EXPECT_EQ(UiKit::button_style("blue", "odd")->texture.image->rgba(),
              UiKit::button_style("blue", "normal")->texture.image->rgba());

    const StyleBoxPtr panel = UiKit::panel_forged();
    EXPECT_EQ(panel->texture_margins, Margins::all(30.0f));
    EXPECT_EQ(panel->content_margins, Margins::all(12.0f));
    const StyleBoxPtr card = UiKit::card_forged();
    EXPECT_EQ(card->texture_margins, (Margins{20.0f, 18.0f, 20.0f, 18.0f}));
    EXPECT_EQ(card->content_margins, Margins::all(10.0f));
    EXPECT_EQ(card->modulate, glm::vec4(0.88f, 0.91f, 0.94f, 1.0f));
}

TEST(UiKitTextures, FaceDetailsLieInsideTheSliceMargins) {
    const auto& tone = UiKit::BUTTON_COLORS().at("green");
    const RgbaImage face = UiKit::_bake_rounded(tone.top, tone.bottom, tone.edge, false);
    // Cut corners are transparent, the outline band is the edge colour.
    EXPECT_EQ(face.alpha(0, 0), 0);
    EXPECT_EQ(face.alpha(3, 3), 0);
    EXPECT_EQ(face.alpha(32, 1), 255);
    EXPECT_NEAR(face.get(32, 1).g, tone.edge.g, 0.003);
    // Top highlight (rows 0-3) is lighter than the face just below; the lip
    // (rows 59-63) darker than just above. Both within the 13 px margins.
    EXPECT_GT(face.get(32, 3).g, face.get(32, 13).g);
    EXPECT_LT(face.get(32, 60).g, face.get(32, 52).g);
    const RgbaImage pressed = UiKit::_bake_rounded(tone.top, tone.bottom, tone.edge, true);
    EXPECT_LT(pressed.get(32, 4).g, pressed.get(32, 6).g);  // the shadow under the top edge
}

TEST(UiKitTextures, ForgedPanelRimsAndRivets) {
    const RgbaImage p = UiKit::_bake_forged_panel(0.97);
    EXPECT_EQ(p.alpha(0, 0), 0);                         // rounded corner
    EXPECT_NEAR(p.get(52, 1).r, UiKit::INK.r, 0.003);    // outer rim
    EXPECT_NEAR(p.get(52, 3).r, UiKit::BRASS.r, 0.003);  // brass rim
    EXPECT_EQ(p.alpha(52, 3), 255);
    EXPECT_EQ(p.alpha(52, 52), static_cast<int>(std::lround(0.97 * 255)));  // the plate takes the alpha
    EXPECT_GT(p.get(11, 11).r, 0.7);                                        // the rivet's gold, glint included
    EXPECT_LT(p.get(16, 12).r, 0.05);                                       // its dark ring
}

TEST(UiKitTextures, PinnedDigestsOfBakedBuffers) {
    // Pinned on purpose: a changed digest means every screen's look changed.
    const auto& gold = UiKit::BUTTON_COLORS().at("gold");
    EXPECT_EQ(digest(UiKit::_bake_rounded(gold.top, gold.bottom, gold.edge, false)),
              "819c2f8cdc201191822d7dfd5c73d3284146b37b17a8546ffbdf067ab8ee84a8");
    EXPECT_EQ(digest(UiKit::_bake_rounded(gold.top, gold.bottom, gold.edge, true)),
              "c463d93eeb0f6177a7759eaee6b8af259720792a7a403a2671d0b204df875ae6");
    EXPECT_EQ(digest(UiKit::_bake_forged_panel(0.97)),
              "0d062d9b32e7279bcad2daec2fcc69be456b402cac7a60de04bede2d82c56048");
    EXPECT_EQ(digest(UiKit::_bake_circle(UiKit::GOLD, UiKit::INK, 26)),
              "d9a5b2f8085b19bf02fb5d8c333ec025266613bc64c34103ddc705d7cff6128b");
    EXPECT_EQ(digest(UiKit::_bake_glyph("helm")), "a8b017460d8d0b67b3718a7f325ca5e1021374e906cf5e0eb35366e57f20623e");
}

}  // namespace
}  // namespace qv
