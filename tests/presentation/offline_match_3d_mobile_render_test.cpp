// The real match scene in mobile performance mode on a real local host, drawn
// offscreen: no structure or unit casts a shadow, no more bodies are shown
// than the tier's budget allows, and slow frames raise the pressure tier and
// lower the 3D render scale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dict.hpp"
#include "engine/app/graphics_context.hpp"
#include "engine/render/renderer.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "net/hosts/local_match_host.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/project_settings.hpp"
#include "presentation/units/unit_sync.hpp"
#include "tests/engine/render/render_test_support.hpp"
#include "tests/presentation/offscreen_match_scene.hpp"

namespace qv {
namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 360;
constexpr double FRAME = 1.0 / 60.0;

using engine::render_test::artifact_path;

// Mesh nodes below `node` that would cast a shadow, and those budgeted.
void count_shadow_casters(engine::Node3D* node, int& casting, int& meshes) {
    if (auto* mesh = dynamic_cast<engine::MeshInstance3D*>(node)) {
        ++meshes;
        if (mesh->cast_shadow != engine::ShadowCasting::off || mesh->gi_mode != engine::GiMode::disabled) ++casting;
    }
    for (engine::Node3D* child : node->children()) count_shadow_casters(child, casting, meshes);
}

int shown_bodies(const UnitSync& units) {
    int shown = 0;
    for (engine::Node3D* root : units.unit_roots()) {
        // A dying root plays its death out whatever the budget: it is leaving.
        if (root->meta_bool("death_visual_started", false)) continue;
        if (root->visible() && root->meta_bool("full_unit_body_visible", false)) ++shown;
    }
    return shown;
}

TEST(OfflineMatch3DMobileRender, PhoneBudgetsHoldAndSlowFramesRaiseThePressureTier) {
    testing_scene::OffscreenMatchScene view(WIDTH, HEIGHT);
    if (!view.open_gl()) GTEST_SKIP() << "no GL here: " << view.error;
    ASSERT_TRUE(view.init_renderer()) << view.error;
    engine::Renderer& renderer = view.renderer;
    engine::SceneTree& tree = view.tree;
    view.platform.set_env_override("KVX_FORCE_MOBILE_PERFORMANCE", "1");
    // A dual-core phone: no worker thread, so the run does not depend on the machine.
    view.platform.set_processor_count(2);
    std::vector<double> view_scales;
    view.services.apply_view_settings = [&](const MobileViewSettings& settings) {
        view_scales.push_back(settings.render_scale);
        MobilePressureGovernor::apply_to_renderer(settings, renderer.settings);
    };
    LocalMatchHost* host = view.start_scene();
    ASSERT_NE(host, nullptr) << view.error;
    OfflineMatch3D* scene = view.scene;
    ASSERT_TRUE(scene->mobile_performance_mode());
    // The phone's host frame budget.
    EXPECT_EQ(host->max_ticks_per_advance, 1);
    EXPECT_FALSE(host->threaded_simulation_enabled);
    EXPECT_TRUE(host->drop_excess_accumulator_when_capped);
    EXPECT_FALSE(host->mobile_compact_snapshots);
    // Tier 0's view was applied at start-up.
    EXPECT_EQ(view_scales, (std::vector<double>{1.0}));

    // 6 s of smooth frames: bodies are realised one a frame, the tier stays 0.
    const UnitSync& units = *scene->units();
    std::int64_t realised_before = 0;
    for (int frame = 0; frame < 360; ++frame) {
        tree.process_frame(FRAME);
        const std::int64_t realised = scene->meta_int("mobile_full_body_realization_count", 0);
        EXPECT_LE(realised - realised_before, 1) << frame;
        realised_before = realised;
        const int budget = scene->pressure_governor().current_max_animated_units();
        ASSERT_LE(shown_bodies(units), budget) << frame;
    }
    EXPECT_EQ(scene->meta_int("mobile_perf_pressure_tier", -1), 0);
    EXPECT_GT(realised_before, 0);
    EXPECT_GT(shown_bodies(units), 0);
    int casting = 0;
    int meshes = 0;
    count_shadow_casters(scene->world().structure_root(), casting, meshes);
    count_shadow_casters(scene->world().unit_root(), casting, meshes);
    EXPECT_GT(meshes, 50);
    EXPECT_EQ(casting, 0);
    renderer.render(tree, glm::ivec2(WIDTH, HEIGHT));
    EXPECT_EQ(renderer.stats().render_size, glm::ivec2(WIDTH, HEIGHT));
    std::vector<std::uint8_t> px;
    ASSERT_TRUE(engine::Renderer::read_pixels(glm::ivec2(WIDTH, HEIGHT), px));
    EXPECT_TRUE(engine::Renderer::save_png(artifact_path("offline_match_3d_mobile_tier0.png"), WIDTH, HEIGHT, px));

    // The renderer slows down by 40 ms a frame: about 17 frames a second.
    const double slowed = FRAME + 0.040;
    int first_tier1_frame = -1;
    for (int frame = 0; frame < 120; ++frame) {
        tree.process_frame(slowed);
        if (first_tier1_frame < 0 && scene->meta_int("mobile_perf_pressure_tier", 0) >= 1) first_tier1_frame = frame;
        ASSERT_LE(shown_bodies(units), scene->pressure_governor().current_max_animated_units()) << frame;
    }
    EXPECT_NEAR(first_tier1_frame * slowed, 1.0, 2 * slowed);
    EXPECT_EQ(scene->meta_int("mobile_perf_pressure_tier", -1), 2);
    EXPECT_EQ(scene->meta_int("mobile_perf_pressure_changed_count", -1), 2);
    EXPECT_DOUBLE_EQ(scene->meta_real("mobile_render_scale_applied", 0.0), 0.5);
    EXPECT_EQ(scene->meta_int("mobile_render_scale_changed_count", -1), 2);
    EXPECT_LT(scene->meta_real("mobile_smoothed_fps", 60.0), 38.0);
    EXPECT_EQ(view_scales, (std::vector<double>{1.0, 0.65, 0.5}));
    EXPECT_LE(shown_bodies(units), 4);
    renderer.render(tree, glm::ivec2(WIDTH, HEIGHT));
    EXPECT_EQ(renderer.stats().render_size, glm::ivec2(WIDTH / 2, HEIGHT / 2));
    ASSERT_TRUE(engine::Renderer::read_pixels(glm::ivec2(WIDTH, HEIGHT), px));
    EXPECT_TRUE(engine::Renderer::save_png(artifact_path("offline_match_3d_mobile_tier2.png"), WIDTH, HEIGHT, px));

    // Smooth again: back to tier 0 once the smoothed rate has held.
    for (int frame = 0; frame < 420; ++frame) tree.process_frame(FRAME);
    EXPECT_EQ(scene->meta_int("mobile_perf_pressure_tier", -1), 0);
    EXPECT_DOUBLE_EQ(scene->meta_real("mobile_render_scale_applied", 0.0), 1.0);

    tree.free_node(scene);
    view.scene = nullptr;  // freed here, not again by the view
    renderer.release();
}

}  // namespace
}  // namespace qv
