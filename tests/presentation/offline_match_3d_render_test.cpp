// The real match scene on a real local host, drawn offscreen.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/dict.hpp"
#include "engine/app/graphics_context.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "net/hosts/local_match_host.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/project_settings.hpp"
#include "presentation/world/battlefield_world.hpp"
#include "offscreen_match_scene.hpp"
#include "tests/engine/render/render_test_support.hpp"

namespace qv {
namespace {

// Rendering, reading back and the centre pixel index below all rely on this one size.
constexpr int WIDTH = 640;
constexpr int HEIGHT = 360;

using engine::render_test::artifact_path;

// Where the home focus should be for a snapshot: the own garage pulled 48
// percent of the way towards the own army's centre.
glm::dvec2 expected_home(const Json& snapshot, std::int64_t player) {
    // The first base of the player wins; without one the garage stays at (-1, -1).
    glm::dvec2 garage(-1.0);
    for (const Json& base : Dict::get_array(snapshot, "bases")) {
        if (Dict::get_int(base, "player_id", -1) == player) {
            garage = glm::dvec2(Dict::get_real(base, "x", 0), Dict::get_real(base, "y", 0));
            break;
        }
    }
    const glm::dvec2 army = CameraRig::player_unit_center_mu(snapshot, static_cast<int>(player));
    // A negative army x means there is no centre to pull towards, so the garage itself is home.
    // With the garage at (1000, 2000) and the army at (2000, 2000), home is (1480, 2000).
    return army.x >= 0.0 ? garage + 0.48 * (army - garage) : garage;
}

TEST(OfflineMatch3DRender, PlaysAFourPlayerMatchOnScreen) {
    testing_scene::OffscreenMatchScene s;
    // Only a missing GL skips the test; any other failure to open fails it.
    const auto opened = s.open(WIDTH, HEIGHT);
    if (opened == testing_scene::OffscreenMatchScene::Opened::no_gl) GTEST_SKIP() << "no GL here: " << s.error;
    ASSERT_EQ(opened, testing_scene::OffscreenMatchScene::Opened::ok) << s.error;
    LocalMatchHost* host = s.host;
    engine::SceneTree& tree = s.tree;
    OfflineMatch3D* scene = s.scene;
    EXPECT_EQ(host->get_match_metadata()["player_count"], 4);
    EXPECT_EQ(host->bots().size(), 3u);
    Json first;
    for (int frame = 0; frame < 300; ++frame) {
        tree.process_frame(1.0 / 60.0);
        // Keeps the snapshot from the first frame on which the camera has its initial focus; a
        // null value means not taken yet. Units move on afterwards, so the last snapshot would
        // give a different army centre and a wrong expected home.
        if (first.is_null() && scene->focused_initial()) first = scene->latest_snapshot();
    }
    ASSERT_TRUE(scene->focused_initial());
    // 5 s of frames make about 50 ticks.
    EXPECT_GE(Dict::get_int(scene->latest_snapshot(), "tick", 0), 45);
    // 300 frames of 1/60 s add up to 5 s; the tolerance covers rounding in the sum.
    EXPECT_NEAR(scene->visual_time(), 5.0, 1e-9);
    const glm::dvec2 home = expected_home(first, host->human_player_id);
    // No input is sent, so the focus must still be where it was first set.
    EXPECT_NEAR(scene->camera_rig().focus().x, home.x, 1e-6);
    EXPECT_NEAR(scene->camera_rig().focus().y, home.y, 1e-6);

    // World roots, lights and the camera as the scene builds them.
    ASSERT_EQ(scene->child_count(), 5u);
    // Children are looked up by index, so their order matters here: world roots first, environment
    // second, camera last. The two directional lights counted below take the places between.
    engine::Node3D* world = scene->child(0);
    EXPECT_EQ(world, scene->world().world_root());
    EXPECT_EQ(world->child(0)->name(), "Structures");
    EXPECT_EQ(world->child(1)->name(), "Units");
    auto* env = dynamic_cast<engine::WorldEnvironment*>(scene->child(1));
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->meta_string("lighting_contract"), "canonical_rts_lighting_v3");
    int directional = 0;
    int shadowed = 0;
    for (engine::Node3D* child : scene->children()) {
        if (auto* light = dynamic_cast<engine::DirectionalLight3D*>(child)) {
            ++directional;
            // Exactly one of the two lights may cast shadows, so both totals are checked.
            shadowed += light->shadow_enabled ? 1 : 0;
        }
    }
    EXPECT_EQ(directional, 2);
    EXPECT_EQ(shadowed, 1);
    auto* camera = dynamic_cast<engine::Camera3D*>(scene->child(4));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->name(), "MatchCamera3D");
    EXPECT_EQ(tree.current_camera(), camera);
    EXPECT_EQ(camera->meta_string("presentation_camera_style"), "perspective_north_2_5d_v1");
    EXPECT_DOUBLE_EQ(camera->meta_real("presentation_camera_pitch_deg"), 48.0);

    s.renderer.render(tree, glm::ivec2(WIDTH, HEIGHT));
    std::vector<std::uint8_t> px;
    ASSERT_TRUE(engine::Renderer::read_pixels(glm::ivec2(WIDTH, HEIGHT), px));
    EXPECT_TRUE(engine::Renderer::save_png(artifact_path("offline_match_3d.png"), WIDTH, HEIGHT, px));
    // The authored arena is the ground and the own garage stands in the middle
    // of the home view: no pixel of the centre is the horizon haze any more.
    ASSERT_NE(world->get_child_by_name("StrategyVillageGroundLayout"), nullptr);
    EXPECT_FALSE(scene->has_meta("base_asset_contract_fatal"));
    // Four bytes a pixel, row by row: (180 * 640 + 320) * 4 = 462080 is the first byte of the
    // centre pixel.
    const std::size_t centre = (static_cast<std::size_t>(HEIGHT / 2) * WIDTH + WIDTH / 2) * 4;
    // The haze colour is scaled from 0..1 to the 0..255 of the pixels. The channel differences are
    // summed, so 10 off in each channel makes 30 and is not yet enough.
    const glm::vec3 haze = BattlefieldWorld::HORIZON_HAZE_COLOR * 255.0f;
    EXPECT_GT(std::abs(px[centre] - haze.r) + std::abs(px[centre + 1] - haze.g) + std::abs(px[centre + 2] - haze.b), 30.0f);

}

}  // namespace
}  // namespace qv
