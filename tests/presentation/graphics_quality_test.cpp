// The desktop's graphics levels: the --graphics switch, what each level sets
// on the renderer, and the cheapest level still drawing the whole arena.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "presentation/graphics_quality.hpp"
#include "tests/presentation/offscreen_match_scene.hpp"

namespace qv {
namespace {

TEST(GraphicsQuality, TheSwitchNamesALevel) {
    struct Case {
        std::vector<std::string> args;
        std::string level;
    };
    for (const Case& c : {Case{{}, "standard"}, Case{{"--graphics", "low"}, "low"},
                          Case{{"--frames", "3", "--graphics", "standard"}, "standard"}, Case{{"--graphics"}, ""},
                          Case{{"--graphics", "ultra"}, ""}}) {
        EXPECT_EQ(GraphicsQuality::from_args(c.args), c.level) << c.args.size();
    }
    EXPECT_FALSE(GraphicsQuality::switch_given({"--frames", "3"}));
    EXPECT_TRUE(GraphicsQuality::switch_given({"--graphics", "standard"}));
    // The settings' presets: only "low" picks the cheapest level.
    for (const char* preset : {"medium", "high", "max", ""}) {
        EXPECT_EQ(GraphicsQuality::for_preset(preset), GraphicsQuality::STANDARD) << preset;
    }
    EXPECT_EQ(GraphicsQuality::for_preset("low"), GraphicsQuality::LOW);

    engine::RenderSettings settings;
    settings.msaa_samples = 8;  // what the "max" preset asks for
    GraphicsQuality::apply(GraphicsQuality::LOW, settings);
    EXPECT_FALSE(settings.shadows_enabled);
    EXPECT_TRUE(settings.simple_shaders);
    EXPECT_TRUE(settings.low_detail_meshes);
    EXPECT_TRUE(settings.opaque_front_to_back);
    EXPECT_LE(settings.max_anisotropy, 1.0f);
    EXPECT_EQ(settings.msaa_samples, 0);
    EXPECT_FLOAT_EQ(settings.render_scale, GraphicsQuality::LOW_RENDER_SCALE);
    settings.msaa_samples = 4;  // the preset decides the standard level's samples
    GraphicsQuality::apply(GraphicsQuality::STANDARD, settings);
    EXPECT_TRUE(settings.shadows_enabled);
    EXPECT_FALSE(settings.simple_shaders);
    EXPECT_FALSE(settings.low_detail_meshes);
    EXPECT_FALSE(settings.opaque_front_to_back);
    EXPECT_EQ(settings.max_anisotropy, engine::RenderSettings{}.max_anisotropy);
    EXPECT_EQ(settings.msaa_samples, 4);
    EXPECT_FLOAT_EQ(settings.render_scale, 1.0f);
}

// Mean colour of the picture's middle band, where the arena's ground is.
glm::dvec3 ground_mean(const std::vector<std::uint8_t>& px, int w, int h) {
    glm::dvec3 sum(0.0);
    std::int64_t n = 0;
    for (int y = h / 3; y < 2 * h / 3; ++y) {
        for (int x = w / 4; x < 3 * w / 4; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
            sum += glm::dvec3(px[i], px[i + 1], px[i + 2]);
            ++n;
        }
    }
    return sum / static_cast<double>(n);
}

TEST(GraphicsQuality, TheLowLevelDrawsTheSameArena) {
    testing_scene::OffscreenMatchScene s;
    const auto opened = s.open(640, 360);
    if (opened == testing_scene::OffscreenMatchScene::Opened::no_gl) GTEST_SKIP() << "no GL here: " << s.error;
    ASSERT_EQ(opened, testing_scene::OffscreenMatchScene::Opened::ok) << s.error;
    for (int i = 0; i < 3; ++i) s.tree.process_frame(1.0 / 30.0);
    const std::vector<std::uint8_t> standard = s.draw();
    const std::int64_t standard_triangles = s.renderer.stats().triangles;
    s.save_picture("graphics_standard.png", standard, nullptr);
    GraphicsQuality::apply(GraphicsQuality::LOW, s.renderer.settings);
    const std::vector<std::uint8_t> low = s.draw();
    s.save_picture("graphics_low.png", low, nullptr);
    // The ground comes from its coarser grid, which holds a quarter of the triangles.
    EXPECT_LT(s.renderer.stats().triangles, standard_triangles / 2);
    for (const std::string& e : s.renderer.errors()) {
        EXPECT_EQ(e.find("_simple"), std::string::npos) << e;
    }

    // The same ground, in about the same colours: the simple shaders read
    // the same albedo maps, and nothing is left undrawn.
    const glm::dvec3 a = ground_mean(standard, s.width, s.height);
    const glm::dvec3 b = ground_mean(low, s.width, s.height);
    EXPECT_GT(b.g, b.b) << "the ground is green";
    EXPECT_LT(glm::length(a - b), 30.0) << a.r << "," << a.g << "," << a.b << " vs " << b.r << "," << b.g << "," << b.b;
}

TEST(GraphicsQualityRenderer, SoftwareRenderersAreKnownByTheirDriverName) {
    struct Case {
        const char* gl_renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Google SwiftShader", true},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(GraphicsQuality::is_software_renderer(c.gl_renderer), c.software) << c.gl_renderer;
}

}  // namespace
}  // namespace qv
