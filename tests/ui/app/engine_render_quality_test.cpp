// Presets reach the engine: the 3D samples and the shadow atlas of the main
// view and of views made later; the master bus of the sound output.
#include <gtest/gtest.h>

#include "ui/app/engine_master_audio_bus.hpp"
#include "ui/app/engine_render_quality.hpp"

namespace qv {
namespace {

TEST(EngineRenderQuality, LevelsBecomeSamplesOnTheMainViewAndNewViews) {
    engine::RenderSettings main_view;
    EngineRenderQuality quality(&main_view);
    quality.set_view_defaults(1, 2, 1, 1024);
    quality.set_main_view_quality(1, 2, 1);
    quality.set_directional_shadow_atlas(1024, false);
    EXPECT_EQ(main_view.msaa_samples, 4);
    EXPECT_EQ(main_view.shadow_atlas_size, 1024);
    EXPECT_EQ(quality.new_view_settings().msaa_samples, 4);
    EXPECT_EQ(quality.new_view_settings().shadow_atlas_size, 1024);
    EXPECT_EQ(quality.default_msaa_2d_level(), 1);
    for (const auto& [level, samples] : {std::pair{0, 0}, std::pair{1, 2}, std::pair{2, 4}, std::pair{3, 8}}) {
        EXPECT_EQ(EngineRenderQuality::samples_for_level(level), samples);
    }
    EngineRenderQuality headless;
    EXPECT_FALSE(headless.has_main_view());
}

TEST(EngineMasterAudioBus, DrivesTheSoundOutputsMasterBus) {
    auto server = engine::AudioServer::create_null();
    EngineMasterAudioBus bus(*server);
    bus.set_volume_db(-6.0);
    bus.set_mute(true);
    EXPECT_FLOAT_EQ(server->master_volume_db(), -6.0f);
    EXPECT_TRUE(server->master_mute());
}

}  // namespace
}  // namespace qv
