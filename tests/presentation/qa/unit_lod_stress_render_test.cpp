// The unit-LOD stress scene drawn as a phone shows it, at the desktop and
// the phone canvas sizes; the pictures go to docs/screenshots/ under
// QV_WRITE_SCENE_DOCS=1.
#include <gtest/gtest.h>

#include <set>

#include "core/dict.hpp"
#include "presentation/shell/mobile_pressure_governor.hpp"
#include "tests/presentation/offscreen_match_scene.hpp"

namespace qv {
namespace {

constexpr double FRAME = 1.0 / 60.0;

TEST(UnitLodStressScene, DrawnAtTheDesktopAndPhoneSizes) {
    struct Size {
        int width;
        int height;
        const char* file;
    };
    for (const Size& size : {Size{1280, 720, "qa_unit_lod_stress.png"}, Size{960, 540, "qa_unit_lod_stress_phone.png"}}) {
        testing_scene::OffscreenMatchScene view(size.width, size.height);
        if (!view.open_gl()) GTEST_SKIP() << "no GL here: " << view.error;
        ASSERT_TRUE(view.init_renderer()) << view.error;
        view.platform.set_env_override("KVX_FORCE_MOBILE_PERFORMANCE", "1");
        view.platform.set_env_override("KVX_FORCE_MOBILE_SMOKE_UNIT_LOD_STRESS", "1");
        view.platform.set_processor_count(2);
        engine::Renderer& renderer = view.renderer;
        view.services.apply_view_settings = [&renderer](const MobileViewSettings& settings) {
            MobilePressureGovernor::apply_to_renderer(settings, renderer.settings);
        };
        LocalMatchHost* host = view.start_scene();
        ASSERT_NE(host, nullptr) << view.error;
        OfflineMatch3D* scene = view.scene;
        EXPECT_TRUE(host->paused);
        // A closer look than the default, so the 96 units read apart from their garage.
        scene->camera_rig().set_zoom(0.62);
        scene->camera_rig().focus_mu(scene->camera_rig().focus() + glm::dvec2(0.0, -1400.0));
        scene->camera_rig().apply_camera_zoom_now();
        // Into the attack swings, before the garage rings fade.
        for (int frame = 0; frame < 40; ++frame) view.tree.process_frame(FRAME);
        const Json report = scene->mobile_smoke_report();
        EXPECT_EQ(report["mobile_unit_lod_stress_unit_count"], 96);
        EXPECT_EQ(report["visible_units"], report["mobile_current_max_animated_units"]);
        EXPECT_EQ(report["full_body_combat_attack_flash_spawned_units"], 5);
        EXPECT_EQ(report["structure_glb_visible_count"], 11);
        const std::vector<std::uint8_t> px = view.draw();
        ASSERT_EQ(px.size(), static_cast<std::size_t>(size.width * size.height * 4));
        // A drawn battlefield, not a cleared screen: many distinct colours.
        std::set<std::uint32_t> colours;
        for (std::size_t i = 0; i < px.size(); i += 4 * 97) {
            colours.insert((static_cast<std::uint32_t>(px[i]) << 16) | (static_cast<std::uint32_t>(px[i + 1]) << 8) | px[i + 2]);
        }
        EXPECT_GT(colours.size(), 200u) << size.file;
        view.save_picture(size.file, px, "QV_WRITE_SCENE_DOCS");
    }
}

}  // namespace
}  // namespace qv
