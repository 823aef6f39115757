/*
 * Tests HudLayer twice: once with empty services and no GL, reading layout state and hit tests,
 * and once with an offscreen GL context, reading pixels back. Both tests draw the layer into a
 * DrawList first and only then take the rectangles of its controls as points to probe, so no
 * button position is written down here.
 */
#include "presentation/shell/hud_layer.hpp"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/graphics_context.hpp"
#include "engine/overlay/glyph_atlas.hpp"
#include "engine/overlay/overlay_hit_tester.hpp"
#include "engine/overlay/overlay_renderer.hpp"
#include "engine/render/renderer.hpp"
#include "ui/kit/text_metrics.hpp"
#include "tests/engine/render/render_test_support.hpp"

namespace qv {
namespace {

const glm::dvec2 MAP{96000.0, 68000.0};

// A rectangle is a corner plus a size, so half the size is added: x 10 with w 40 gives 30.
glm::vec2 centre_of(const Control& control) {
    const engine::OverlayRect& r = control.rect();
    return {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
}

TEST(HudLayer, HoldsABuiltHudThatKeepsItsChromeAndLeavesTheBattlefieldFree) {
    HudLayer layer(MatchHud::Services{}, MAP, {1280.0f, 720.0f});
    EXPECT_EQ(layer.name(), "HUDLayer");
    EXPECT_TRUE(layer.hud().built());
    EXPECT_EQ(layer.hud().map_size_mu(), MAP);
    EXPECT_FALSE(layer.hud().mobile_compact_mode);
    EXPECT_FALSE(layer.hud().compact_layout());
    engine::DrawList list;
    layer.draw(list);
    engine::OverlayHitTester tester;
    layer.ui_root().sync_hit_tester(tester);
    ASSERT_NE(layer.hud()._pause_button, nullptr);
    EXPECT_TRUE(layer.ui_root().is_on_ui(centre_of(*layer.hud()._pause_button)));
    // Half of 1280 by 720: the middle of the view must stay free for the battlefield.
    EXPECT_FALSE(layer.ui_root().is_on_ui({640.0f, 360.0f}));

    // A phone-sized view gives the compact layout by itself.
    layer.resize({800.0f, 400.0f});
    layer.draw(list);
    EXPECT_TRUE(layer.hud().compact_layout());
    EXPECT_EQ(layer.viewport().size, glm::vec2(800.0f, 400.0f));
}

TEST(HudLayer, DrawsItsChromeOverTheView) {
    constexpr int W = 960;
    constexpr int H = 540;
    std::string error;
    auto ctx = engine::GraphicsContext::open_offscreen(W, H, engine::GraphicsApi::gl33_core, &error);
    // A machine without GL skips the test instead of failing it.
    if (!ctx) GTEST_SKIP() << "no GL here: " << error;
    engine::OverlayRenderer overlay;
    ASSERT_TRUE(overlay.init(ctx->is_gles(), &error)) << error;
    std::unique_ptr<FreeTypeTextMetrics> metrics = FreeTypeTextMetrics::load_default(&error);
    ASSERT_NE(metrics, nullptr) << error;
    MatchHud::Services services;
    // The services hold a plain pointer, so metrics is declared before the layer and outlives it.
    services.metrics = metrics.get();
    HudLayer layer(services, MAP, {static_cast<float>(W), static_cast<float>(H)});
    layer.hud().update_snapshot(*JsonText::parse(R"({"tick": 100, "players": [{"id": 0, "alive": true, "gold": 250}],
        "bases": [{"player_id": 0, "x": 36000, "y": 34000, "hp": 4200, "max_hp": 4200}], "units": []})"),
                                0);

    engine::GlyphAtlas atlas;
    engine::DrawList list(&atlas);
    atlas.begin_frame();
    list.clear({0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H)});
    layer.process();
    layer.draw(list);
    glViewport(0, 0, W, H);
    // Cleared to black, so a colour above zero after the render can come only from the HUD.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    overlay.render(list, {W, H});
    std::vector<std::uint8_t> px;
    ASSERT_TRUE(engine::Renderer::read_pixels({W, H}, px));
    EXPECT_TRUE(engine::Renderer::save_png(engine::render_test::artifact_path("hud_layer.png"), W, H, px));
    // Four bytes per pixel in rows of W: point (10, 2) starts at (2 * 960 + 10) * 4 = 7720. The
    // alpha byte is left out because the clear already sets it to full.
    const auto lit = [&](glm::vec2 p) {
        const std::size_t i = (static_cast<std::size_t>(p.y) * W + static_cast<std::size_t>(p.x)) * 4;
        return px[i] + px[i + 1] + px[i + 2] > 0;
    };
    EXPECT_TRUE(lit(centre_of(*layer.hud()._pause_button)));
    EXPECT_TRUE(lit(centre_of(*layer.hud()._minimap)));
    EXPECT_FALSE(lit({W * 0.5f, H * 0.45f}));
    // Runs while ctx is still open.
    overlay.shutdown();
}

}  // namespace
}  // namespace qv
