// The match scene with 600 units of twelve armies in view holds a phone's
// budget of 500 draw calls over all passes, and its batching changes no
// pixel: the same frame drawn with every surface in a call of its own (the
// renderer's instancing off) is the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/render/renderer.hpp"
#include "offscreen_match_scene.hpp"
#include "presentation/shell/camera_rig.hpp"
#include "presentation/units/unit_sync.hpp"
#include "tests/presentation/battle_snapshots.hpp"

namespace qv {
namespace {

constexpr int WIDTH = 480;
constexpr int HEIGHT = 270;
constexpr int PLAYERS = 12;
constexpr int UNITS = 600;
constexpr int DRAW_CALL_BUDGET = 500;

class TwelvePlayerHub final : public AppHub {
public:
    explicit TwelvePlayerHub(std::string save_path) : AppHub(std::move(save_path)) {}
    std::optional<MatchConfig> take_pending_config() override {
        return MatchConfig::create(PLAYERS, testing_scene::PinnedMatchHub::MATCH_SEED);
    }
};

TEST(OfflineMatch3DDrawBudget, SixHundredUnitsHoldTheBudgetAndBatchingChangesNoPixel) {
    testing_scene::OffscreenMatchScene s(WIDTH, HEIGHT);
    if (!s.open_gl()) GTEST_SKIP() << "no GL here: " << s.error;
    ASSERT_TRUE(s.init_renderer()) << s.error;
    TwelvePlayerHub hub(s.platform.user_path(AppHub::SAVE_FILE_NAME));
    s.services.hub = &hub;
    ASSERT_NE(s.start_scene(), nullptr) << s.error;
    s.host->paused = true;
    testing_scene::BattleSnapshots battle(s.scene->latest_snapshot(), s.scene->camera_rig().focus(), PLAYERS);
    // Two snapshots a tick apart, every body made and its clips started.
    for (int frame = 0; frame < 12; ++frame) {
        if (frame % 6 == 0) s.scene->on_snapshot(battle.snapshot(UNITS, frame / 6 + 1));
        s.tree.process_frame(1.0 / 60.0);
    }
    // The battle, beside the few units the match itself started with.
    ASSERT_GE(s.scene->units()->unit_roots().size(), static_cast<std::size_t>(UNITS));

    const std::vector<std::uint8_t> batched = s.draw();
    const engine::RenderStats stats = s.renderer.stats();
    EXPECT_GE(stats.skinned_instances, UNITS);
    EXPECT_EQ(stats.cascades, 4);
    EXPECT_LE(stats.draw_calls + stats.shadow_draw_calls, DRAW_CALL_BUDGET)
        << stats.draw_calls << " in the main pass, " << stats.shadow_draw_calls << " in the shadow splits";
    s.save_picture("match_600_units_batched.png", batched, nullptr);

    s.renderer.settings.instancing = false;
    const std::vector<std::uint8_t> single = s.draw();
    const engine::RenderStats unbatched = s.renderer.stats();
    s.renderer.settings.instancing = true;
    s.save_picture("match_600_units_one_call_each.png", single, nullptr);
    // Without batching the same frame is far over budget.
    EXPECT_GT(unbatched.draw_calls, 2 * UNITS);
    ASSERT_EQ(batched.size(), single.size());
    int differing = 0;
    for (std::size_t i = 0; i < batched.size(); i += 4) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (batched[i + c] != single[i + c]) {
                ++differing;
                break;
            }
        }
    }
    EXPECT_EQ(differing, 0);
    // The crowd is on screen, not a blank frame: the picture holds many colours.
    std::vector<std::uint32_t> colours;
    for (std::size_t i = 0; i < batched.size(); i += 4 * 97) {
        colours.push_back((batched[i] << 16) | (batched[i + 1] << 8) | batched[i + 2]);
    }
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 200);
}

}  // namespace
}  // namespace qv
