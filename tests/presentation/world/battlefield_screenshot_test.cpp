// Pictures of the battlefield drawn offscreen: the whole 12-plot arena, and
// one plot close up with its garage, walls and towers in their damage states
// and its props. Saved beside the test program; with
// QV_WRITE_BATTLEFIELD_DOCS=1 they also replace the committed pictures under
// docs/screenshots/ that the README shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/graphics_context.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/scene/camera3d.hpp"
#include "presentation/shell/camera_rig.hpp"
#include "battlefield_scene.hpp"
#include "tests/engine/render/render_test_support.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
constexpr int WIDTH = 960;
constexpr int HEIGHT = 540;

void save_picture(const std::string& name, const std::vector<std::uint8_t>& px) {
    engine::render_test::save_picture(name, WIDTH, HEIGHT, px, "QV_WRITE_BATTLEFIELD_DOCS");
}

// Share of sampled pixels that differ from the horizon haze.
double ground_share(const std::vector<std::uint8_t>& px) {
    const glm::vec3 haze = BattlefieldWorld::HORIZON_HAZE_COLOR * 255.0f;
    int ground = 0;
    int samples = 0;
    for (int y = 20; y < HEIGHT; y += 40) {
        for (int x = 20; x < WIDTH; x += 40) {
            const std::size_t i = (static_cast<std::size_t>(y) * WIDTH + static_cast<std::size_t>(x)) * 4;
            const float d = std::abs(px[i] - haze.r) + std::abs(px[i + 1] - haze.g) + std::abs(px[i + 2] - haze.b);
            ground += d > 30.0f ? 1 : 0;
            ++samples;
        }
    }
    return static_cast<double>(ground) / samples;
}

TEST(BattlefieldScreenshot, WholeArenaAndOnePlotCloseUp) {
    std::string error;
    auto ctx = engine::GraphicsContext::open_offscreen(WIDTH, HEIGHT, engine::GraphicsApi::gl33_core, &error);
    if (!ctx) GTEST_SKIP() << "no GL here: " << error;
    engine::Renderer renderer;
    ASSERT_TRUE(renderer.initialize(ctx->is_gles(), &error)) << error;

    testing::BattlefieldFixture f;
    testing::build_full_arena(f);
    ASSERT_TRUE(f.failures.empty()) << f.failures.front();
    EXPECT_EQ(f.battlefield->garages().base_count(), 12u);
    EXPECT_EQ(f.battlefield->defenses().structure_count(), 48u);
    EXPECT_EQ(f.battlefield->traders().trader_count(), 1u);

    // The whole arena, seen from the match camera's direction, pulled back.
    auto* overview = f.tree.create<engine::Camera3D>("OverviewCamera");
    overview->fov_degrees = static_cast<float>(CameraRig::CAMERA_FOV_DEG);
    overview->z_near = 1.0f;
    overview->z_far = 600.0f;
    f.scene->add_child(overview);
    overview->look_at_from_position(glm::vec3(0.0f, 178.0f, 160.0f), glm::vec3(0.0f, 0.0f, 6.0f));
    f.tree.set_current_camera(overview->handle());
    // The match camera's fog would hide the far plots from this height.
    auto* environment = dynamic_cast<engine::WorldEnvironment*>(f.world.environment_node());
    ASSERT_NE(environment, nullptr);
    const float fog_begin = environment->environment.fog_depth_begin;
    const float fog_end = environment->environment.fog_depth_end;
    environment->environment.fog_depth_begin = 230.0f;
    environment->environment.fog_depth_end = 480.0f;
    renderer.render(f.tree, glm::ivec2(WIDTH, HEIGHT));
    std::vector<std::uint8_t> px;
    ASSERT_TRUE(engine::Renderer::read_pixels(glm::ivec2(WIDTH, HEIGHT), px));
    save_picture("battlefield_arena.png", px);
    EXPECT_GT(ground_share(px), 0.9);
    EXPECT_EQ(renderer.errors().size(), 0u) << renderer.errors().front();

    environment->environment.fog_depth_begin = fog_begin;
    environment->environment.fog_depth_end = fog_end;

    // One plot close up from the match camera at its default zoom.
    CameraRig rig(f.frame, f.terrain);
    rig.setup_camera(f.scene, glm::vec2(WIDTH, HEIGHT), false);
    rig.focus_mu(f.frame.plateau_centers_mu[5] + glm::dvec2(0.0, 1500.0));
    rig.update_camera(1.0 / 60.0, glm::vec2(WIDTH, HEIGHT));
    renderer.render(f.tree, glm::ivec2(WIDTH, HEIGHT));
    ASSERT_TRUE(engine::Renderer::read_pixels(glm::ivec2(WIDTH, HEIGHT), px));
    save_picture("battlefield_plot.png", px);
    EXPECT_GT(ground_share(px), 0.95);
    EXPECT_GT(renderer.stats().labels, 0);
    renderer.release();
}

}  // namespace
}  // namespace qv
