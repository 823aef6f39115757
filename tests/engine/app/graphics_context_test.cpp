#include "engine/app/graphics_context.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <epoxy/gl.h>

namespace qv::engine {
namespace {

class GraphicsContextTest : public ::testing::TestWithParam<GraphicsApi> {
protected:
    void SetUp() override {
        // Never needs a display: the offscreen driver renders through EGL.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
};

TEST_P(GraphicsContextTest, OpensAnOffscreenContextThatDraws) {
    WindowSettings w;
    w.width = 64;
    w.height = 48;
    w.hidden = true;
    w.api = GetParam();
    std::string error;
    auto ctx = GraphicsContext::open(w, &error);
    if (!ctx) GTEST_SKIP() << "no GL here: " << error;
    EXPECT_EQ(ctx->api(), GetParam());
    EXPECT_FALSE(ctx->version_text().empty());
    EXPECT_EQ(ctx->is_gles(), GetParam() == GraphicsApi::gles30);
    const glm::ivec2 size = ctx->drawable_size();
    EXPECT_GT(size.x, 0);
    EXPECT_GT(size.y, 0);
    glViewport(0, 0, size.x, size.y);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char px[4] = {};
    glReadPixels(size.x / 2, size.y / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_NEAR(px[0], 51, 1);
    EXPECT_NEAR(px[1], 102, 1);
    EXPECT_NEAR(px[2], 153, 1);
    ctx->swap_buffers();
}

INSTANTIATE_TEST_SUITE_P(Apis, GraphicsContextTest, ::testing::Values(GraphicsApi::gl33_core, GraphicsApi::gles30),
                         [](const ::testing::TestParamInfo<GraphicsApi>& param_info) {
                             return std::string(param_info.param == GraphicsApi::gles30 ? "Gles30" : "Gl33Core");
                         });

}  // namespace
}  // namespace qv::engine

namespace qv::engine {
namespace {

// The window fits the display's usable area, keeps its aspect and follows the display's orientation.
TEST(GraphicsContextWindow, FitsTheUsableAreaOfTheDisplay) {
    struct Case {
        glm::ivec2 wanted, usable, expected;
    };
    for (const Case& c : {
             Case{{1280, 720}, {1920, 1040}, {1280, 720}},  // room enough: as asked
             Case{{1280, 720}, {1280, 680}, {1208, 680}},   // a task bar: shorter, same aspect
             Case{{1280, 720}, {720, 1240}, {697, 1240}},   // a portrait screen: a portrait window inside it
             Case{{1280, 720}, {800, 560}, {800, 450}},     // a small screen: scaled down
             Case{{1280, 720}, {0, 0}, {1280, 720}},        // no display answer: as asked
         }) {
        EXPECT_EQ(GraphicsContext::fit_window_size(c.wanted, c.usable), c.expected)
            << c.usable.x << "x" << c.usable.y;
    }
}

}  // namespace
}  // namespace qv::engine
