/*
 * Draws overlay lists into a 256 x 256 offscreen context and judges the result by its pixels,
 * under each of two graphics APIs. A test fills a DrawList, clears the framebuffer, has the
 * renderer draw the list, then grabs a top-down copy to probe points or count matching pixels. The
 * list keeps its pictures alive while the renderer holds their GPU copies, and its draw-call and
 * cache counts are checked beside the colours. The context must exist before the renderer is
 * initialised and must outlive its shutdown. Where no suitable context can be opened, the tests
 * are skipped rather than failed.
 */
#include "engine/overlay/overlay_renderer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <stb_image_write.h>

#include "engine/app/graphics_context.hpp"
#include "engine/overlay/draw_list.hpp"
#include "engine/overlay/font.hpp"
#include "engine/overlay/glyph_atlas.hpp"
#include "engine/resource/texture2d.hpp"

namespace qv::engine {
namespace {

constexpr int SIZE = 256;
const char* const DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Rgb {
    int r, g, b;
};

// Rows from the top, as the overlay counts them.
class Frame {
public:
    // Call it after render with the context still current; each call replaces the picture held
    // before, so probes always refer to the latest grab.
    void grab() {
        std::vector<std::uint8_t> raw(SIZE * SIZE * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        pixels.assign(raw.size(), 0);
        for (int y = 0; y < SIZE; ++y) {
            // OpenGL returns the bottom row first, so rows are copied in reverse: row 0 here comes
            // from raw row 255.
            std::copy_n(&raw[static_cast<std::size_t>((SIZE - 1 - y) * SIZE * 4)], SIZE * 4,
                        &pixels[static_cast<std::size_t>(y * SIZE * 4)]);
        }
    }
    // No bounds check: x and y must lie in 0 to SIZE - 1. Only count clamps its ranges.
    Rgb at(int x, int y) const {
        const std::uint8_t* p = &pixels[static_cast<std::size_t>((y * SIZE + x) * 4)];
        return {p[0], p[1], p[2]};
    }
    // The tolerance applies to each channel separately, and alpha is not compared.
    bool near(int x, int y, Rgb want, int tolerance = 12) const {
        const Rgb c = at(x, y);
        return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
               std::abs(c.b - want.b) <= tolerance;
    }
    // The rectangle is half open and clamped to the picture, so callers may widen a box past the
    // edges without reading out of range.
    int count(int x0, int y0, int x1, int y1, Rgb want, int tolerance = 12) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, SIZE); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x1, SIZE); ++x) n += near(x, y, want, tolerance) ? 1 : 0;
        }
        return n;
    }
    void save(const std::string& name) const {
        std::error_code ec;
        // The picture lands beside the test binary; where the link cannot be read, the error code
        // is set and the temporary directory takes over.
        std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
        if (ec || dir.empty()) dir = std::filesystem::temp_directory_path();
        const std::string path = (dir / name).string();
        EXPECT_NE(stbi_write_png(path.c_str(), SIZE, SIZE, 4, pixels.data(), SIZE * 4), 0) << path;
    }
    std::vector<std::uint8_t> pixels;
};

// A 12 x 12 frame picture: a red border of 4 texels around a green middle.
std::shared_ptr<Texture2D> frame_picture() {
    std::vector<std::uint8_t> rgba(12 * 12 * 4);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // Texels 4 to 7 on both axes are green and the rest red, matching the margins of 4
            // that the nine-slice test passes.
            const bool border = x < 4 || y < 4 || x >= 8 || y >= 8;
            std::uint8_t* p = &rgba[static_cast<std::size_t>((y * 12 + x) * 4)];
            p[0] = border ? 220 : 0;
            p[1] = border ? 0 : 200;
            p[2] = 0;
            p[3] = 255;
        }
    }
    return Texture2D::from_rgba(12, 12, std::move(rgba));
}

class OverlayRendererTest : public ::testing::TestWithParam<GraphicsApi> {
protected:
    // A missing context, another API or an odd drawable size skips the test, but a renderer that
    // fails to initialise on a good context is a real failure.
    void SetUp() override {
        std::string error;
        ctx = GraphicsContext::open_offscreen(SIZE, SIZE, GetParam(), &error);
        if (!ctx) GTEST_SKIP() << "no GL here: " << error;
        if (ctx->api() != GetParam()) GTEST_SKIP() << "this driver has no such context";
        if (ctx->drawable_size() != glm::ivec2(SIZE, SIZE)) GTEST_SKIP() << "unexpected drawable size";
        ASSERT_TRUE(renderer.init(ctx->is_gles(), &error)) << error;
    }
    // GoogleTest runs this after a skipped SetUp too, when ctx may be null. The shutdown has to
    // come while the context is still open, since the GPU objects belong to it.
    void TearDown() override {
        if (ctx) renderer.shutdown();
    }
    void clear_to(float r, float g, float b) {
        // The viewport does not limit glClear but an enabled scissor test does, so a render that
        // left one on would leave old pixels standing at the next clear.
        glViewport(0, 0, SIZE, SIZE);
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    std::string api_name() const { return GetParam() == GraphicsApi::gles30 ? "gles30" : "gl33"; }

    std::unique_ptr<GraphicsContext> ctx;
    OverlayRenderer renderer;
};

TEST_P(OverlayRendererTest, PanelWithBorderNineSliceAndText) {
    auto font = Font::load_file(DEJAVU);
    if (!font) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    GlyphAtlas atlas(512, 512);
    DrawList list(&atlas);
    list.clear({0, 0, SIZE, SIZE});
    // The same colours as the list calls below, in bytes; the backdrop's blue is 0.2 * 255 = 51.
    const Rgb panel{60, 60, 70}, gold{230, 180, 40}, red{220, 0, 0}, green{0, 200, 0}, white{255, 255, 255},
        black{0, 0, 0}, backdrop{0, 0, 51};
    list.add_rect_filled({16, 16, 224, 224}, glm::vec4(60, 60, 70, 255) / 255.0f, 12.0f);
    list.add_rect({16, 16, 224, 224}, glm::vec4(230, 180, 40, 255) / 255.0f, 4.0f, 12.0f);
    list.add_nine_slice(frame_picture(), {40, 40, 176, 60}, {4, 4, 4, 4}, glm::vec4(1.0f), true, 2.0f);
    TextStyle style;
    style.outline = 3;
    style.outline_color = glm::vec4(0, 0, 0, 1);
    const glm::vec2 text_at{48, 130};
    const glm::vec2 text_size = list.add_text(*font, 48, text_at, "HUD", glm::vec4(1.0f), style);
    TextStyle soft;
    soft.shadow_offset = {3, 3};
    soft.shadow_color = glm::vec4(0, 0, 0, 0.8f);
    soft.shadow_blur = 3;
    list.add_text(*font, 20, {48, 200}, "soft shadow", glm::vec4(1.0f), soft);
    clear_to(0.0f, 0.0f, 0.2f);
    renderer.render(list, ctx->drawable_size());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // An upper bound, so merging more of the drawing into one call still passes.
    EXPECT_LE(renderer.last_draw_calls(), 3);  // shapes, the picture, the text
    Frame f;
    f.grab();
    f.save("overlay_panel_" + api_name() + ".png");

    EXPECT_TRUE(f.near(4, 4, backdrop));
    EXPECT_TRUE(f.near(18, 128, gold));     // left border, 4 px wide
    EXPECT_TRUE(f.near(128, 237, gold));    // bottom border
    // The corner's arc is centred at (28, 28) with radius 12; this pixel's centre is about 14.8
    // away, hence outside.
    EXPECT_TRUE(f.near(17, 17, backdrop));  // cut away by the rounded corner
    EXPECT_TRUE(f.near(30, 220, panel));
    // Nine-slice at scale 2: 8 px red borders around a stretched green middle.
    EXPECT_TRUE(f.near(43, 43, red));
    // The picture spans x 40 to 216 and y 40 to 100, so the borders end at 48 and begin again at x
    // 208 and y 92. The probe at x = 50 below is therefore already green.
    EXPECT_TRUE(f.near(128, 44, red));
    EXPECT_TRUE(f.near(212, 70, red));
    EXPECT_TRUE(f.near(128, 70, green));
    EXPECT_TRUE(f.near(50, 70, green));
    EXPECT_TRUE(f.near(128, 97, red));
    // Text: white glyph bodies ringed by black inside its measured box, none outside.
    const int tx0 = static_cast<int>(text_at.x), ty0 = static_cast<int>(text_at.y);
    const int tx1 = static_cast<int>(text_at.x + text_size.x), ty1 = static_cast<int>(text_at.y + text_size.y);
    EXPECT_GT(f.count(tx0, ty0, tx1, ty1, white, 30), 300);
    // The box is widened by 4 px at the sides to take in the 3 px outline.
    EXPECT_GT(f.count(tx0 - 4, ty0, tx1 + 4, ty1, black, 30), 300);
    EXPECT_EQ(f.count(0, 0, SIZE, ty0 - 8, white, 30), 0);
    // The soft shadow darkens the panel in shades, short of black.
    const int shaded = f.count(44, 196, 200, 232, {30, 30, 35}, 28);
    // The window of 28 around {30, 30, 35} leaves out the bare panel, whose red is 30 away, and
    // pure black, whose blue is 35 away. Only shades in between are counted.
    EXPECT_GT(shaded, 100);
    // At 0.8 alpha even the densest shadow leaves a fifth of the panel, about {12, 12, 14}, which
    // is outside a tolerance of 4.
    EXPECT_EQ(f.count(44, 196, 200, 232, black, 4), 0);
    EXPECT_GT(f.count(44, 196, 200, 232, white, 30), 50);
    EXPECT_EQ(f.count(tx1 + 8, 0, SIZE, ty1 + 8, white, 30), 0);
    // The H's left stem: white at its middle with black just left of it.
    const FontMetrics m = font->metrics(48);
    // The baseline lies one ascent below the top of the text; 15 px above it the row crosses the
    // H.
    const int stem_y = ty0 + static_cast<int>(m.ascent) - 15;
    int first_white = -1;
    for (int x = tx0; x < tx0 + 30 && first_white < 0; ++x) {
        if (f.near(x, stem_y, white, 30)) first_white = x;
    }
    // Stops here when no white was found, since -1 would make the next probe read outside the
    // picture.
    ASSERT_GE(first_white, 0);
    EXPECT_TRUE(f.near(first_white - 2, stem_y, black, 40));
}

TEST_P(OverlayRendererTest, ClipRectanglesCutDrawing) {
    GlyphAtlas atlas(128, 128);
    DrawList list(&atlas);
    list.clear({0, 0, SIZE, SIZE});
    // Covers x 64 to 128 and y 32 to 128, which is the 64 * 96 area counted below.
    list.push_clip_rect({64, 32, 64, 96});
    list.add_rect_filled({0, 0, SIZE, SIZE}, glm::vec4(1, 0, 1, 1));
    list.add_circle_filled({128, 128}, 40, glm::vec4(0, 1, 1, 1));  // only its left edge lies inside
    list.pop_clip_rect();
    list.add_rect_filled({200, 200, 20, 20}, glm::vec4(1, 1, 0, 0.5f));  // half transparent over black
    clear_to(0, 0, 0);
    renderer.render(list, ctx->drawable_size());
    Frame f;
    f.grab();
    f.save("overlay_clip_" + api_name() + ".png");
    const Rgb magenta{255, 0, 255}, cyan{0, 255, 255}, black{0, 0, 0};
    // Everything inside the clip is painted, nothing outside it but the square.
    EXPECT_EQ(f.count(64, 32, 128, 128, black, 0), 0);
    // 65536 - 6144 - 400 = 58992 pixels must remain exactly black, so a single pixel leaking past
    // the clip fails.
    EXPECT_EQ(f.count(0, 0, SIZE, SIZE, black, 0), SIZE * SIZE - 64 * 96 - 20 * 20);
    EXPECT_TRUE(f.near(70, 40, magenta));
    EXPECT_TRUE(f.near(100, 120, cyan));
    // Inside the circle but 2 px right of the clip's edge at 128.
    EXPECT_TRUE(f.near(130, 120, black));
    EXPECT_TRUE(f.near(210, 210, {128, 128, 0}, 3));
    // On a dense screen list pixels map to several framebuffer pixels, clip included.
    list.clear({0, 0, SIZE / 2, SIZE / 2});
    list.push_clip_rect({0, 0, 30, 30});
    // The clip cuts this square to 10 to 30 on both axes; at scale 2 that is 20 to 60 in the
    // framebuffer, hence 40 * 40 white pixels with black at 19 and 60.
    list.add_rect_filled({10, 10, 40, 40}, glm::vec4(1, 1, 1, 1));
    list.pop_clip_rect();
    clear_to(0, 0, 0);
    renderer.render(list, ctx->drawable_size(), 2.0f);
    f.grab();
    EXPECT_EQ(f.count(0, 0, SIZE, SIZE, {255, 255, 255}, 0), 40 * 40);
    EXPECT_TRUE(f.near(20, 20, {255, 255, 255}, 0));
    EXPECT_TRUE(f.near(19, 20, black, 0));
    EXPECT_TRUE(f.near(60, 40, black, 0));
    // A second frame reuses the buffers and the cached state.
    list.clear({0, 0, SIZE, SIZE});
    renderer.render(list, ctx->drawable_size());
    EXPECT_EQ(renderer.last_draw_calls(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(OverlayRendererTest, PicturesAreCachedWhileTheyLive) {
    DrawList list;
    list.clear({0, 0, SIZE, SIZE});
    {
        auto picture = frame_picture();
        // Once the inner scope ends, the list holds the only reference to the picture, and it must
        // still be there for the render. Drawn at double size, pixel 2 falls on a red texel and
        // pixel 12 on a green one.
        list.add_image(picture, {0, 0, 24, 24});
    }
    clear_to(0, 0, 0);
    renderer.render(list, ctx->drawable_size());
    EXPECT_EQ(renderer.cached_texture_count(), 1u);
    Frame f;
    f.grab();
    EXPECT_TRUE(f.near(2, 2, {220, 0, 0}));
    EXPECT_TRUE(f.near(12, 12, {0, 200, 0}));
    list.clear();  // the list let the picture go: its GPU copy follows
    // The cache count is read only after another render, here of an empty list.
    renderer.render(list, ctx->drawable_size());
    EXPECT_EQ(renderer.cached_texture_count(), 0u);
    // A renderer that was never set up, or that was shut down, draws nothing.
    OverlayRenderer idle;
    // With a rectangle in the list, zero draw calls must come from the renderer's state and not
    // from an empty list; the same list gives one call at the end.
    list.add_rect_filled({0, 0, 10, 10}, glm::vec4(1.0f));
    idle.render(list, ctx->drawable_size());
    EXPECT_EQ(idle.last_draw_calls(), 0);
    renderer.shutdown();
    renderer.render(list, ctx->drawable_size());
    EXPECT_EQ(renderer.last_draw_calls(), 0);
    std::string error;
    // A renderer can be set up again after shutdown, and TearDown then shuts it down once more.
    ASSERT_TRUE(renderer.init(ctx->is_gles(), &error)) << error;
    renderer.render(list, {0, 0});  // a minimised window
    EXPECT_EQ(renderer.last_draw_calls(), 0);
    renderer.render(list, ctx->drawable_size());
    EXPECT_EQ(renderer.last_draw_calls(), 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Apis, OverlayRendererTest, ::testing::Values(GraphicsApi::gl33_core, GraphicsApi::gles30),
                         [](const ::testing::TestParamInfo<GraphicsApi>& param_info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must differ between parameters.
                             return std::string(param_info.param == GraphicsApi::gles30 ? "Gles30" : "Gl33Core");
                         });

}  // namespace
}  // namespace qv::engine
