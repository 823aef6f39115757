#pragma once
// The offscreen GL context, overlay renderer and packaged fonts that the UI
// drawing tests draw with; `open` skips the test where there is no GL.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <memory>
#include <string>

#include "engine/app/graphics_context.hpp"
#include "engine/overlay/draw_list.hpp"
#include "engine/overlay/overlay_renderer.hpp"
#include "ui/kit/text_metrics.hpp"

namespace qv::test {

class OffscreenUiTest : public ::testing::Test {
protected:
    void open(int w, int h) {
        std::string error;
        ctx = engine::GraphicsContext::open_offscreen(w, h, engine::GraphicsApi::gl33_core, &error);
        if (!ctx) GTEST_SKIP() << "no GL here: " << error;
        if (ctx->drawable_size() != glm::ivec2(w, h)) GTEST_SKIP() << "unexpected drawable size";
        ASSERT_TRUE(renderer.init(ctx->is_gles(), &error)) << error;
        metrics = FreeTypeTextMetrics::load_default(&error);
        ASSERT_NE(metrics, nullptr) << error;
        size = {w, h};
    }
    void TearDown() override {
        if (ctx) renderer.shutdown();
    }
    // Clears the framebuffer and draws the list over it, with every glyph found.
    void present(const engine::DrawList& list) {
        glViewport(0, 0, size.x, size.y);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.render(list, size);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(list.missing_glyph_count(), 0u);
    }

    std::unique_ptr<engine::GraphicsContext> ctx;
    engine::OverlayRenderer renderer;
    std::unique_ptr<FreeTypeTextMetrics> metrics;
    glm::ivec2 size{0};
};

}  // namespace qv::test
