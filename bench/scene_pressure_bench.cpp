// The match scene on a phone budget with 600 units in a 12-player match: the
// frame time (scene step and draw) held on each pressure tier, and how the
// pressure governor holds the frame rate when the renderer is slowed down.
// The baseline is the empty frame (a tree with the scene's environment,
// lights and camera, no match) in the same run.
//
// The host plays a real 12-player match to its warm-up; then it stands still
// and the scene is fed, ten times a second, that snapshot with its units
// multiplied to 600 around the garages and walking, so that every run sees
// the same units.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

#include "bench/offscreen_renderer.hpp"
#include "bench/scene_bench_support.hpp"
#include "core/dict.hpp"
#include "engine/render/renderer.hpp"
#include "engine/scene/scene_tree.hpp"
#include "net/hosts/local_match_host.hpp"
#include "presentation/app_hub.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/project_settings.hpp"
#include "presentation/units/unit_sync.hpp"
#include "presentation/world/battlefield_world.hpp"

namespace {

using namespace qv;

constexpr int WIDTH = 480;
constexpr int HEIGHT = 270;
constexpr int PLAYERS = 12;
constexpr int UNITS = 600;
constexpr int WARM_UP_TICKS = 100;
// 55 frames a second: neither slow enough to raise a tier nor good enough to
// recover, so the tier set by hand holds.
constexpr double HOLD_FRAME = 1.0 / 55.0;
constexpr int FRAMES_PER_SNAPSHOT = 6;

engine::Renderer* renderer() { return bench::offscreen_renderer(WIDTH, HEIGHT); }

// The warm match's snapshot with its units multiplied to `UNITS`, walked by `step`.
Json crowded_snapshot(const Json& base, int step) {
    Json snapshot = base;
    const Json& bases = Dict::get_array(base, "bases");
    Json units = Json::array();
    for (int i = 0; i < UNITS; ++i) {
        const Json& garage = bases[static_cast<std::size_t>(i) % bases.size()];
        const double ring = 2500.0 + 180.0 * static_cast<double>(i / static_cast<int>(bases.size()));
        const double angle = 0.37 * i + 0.05 * step;
        Json unit{{"id", 100000 + i},
                  {"owner_id", Dict::get_int(garage, "player_id", 0)},
                  {"hp", 100},
                  {"x", Dict::get_real(garage, "x", 0.0) + ring * std::cos(angle)},
                  {"y", Dict::get_real(garage, "y", 0.0) + ring * std::sin(angle)}};
        if (i % 5 == 0) unit["attack_cooldown"] = 0.3;
        units.push_back(std::move(unit));
    }
    snapshot["units"] = std::move(units);
    return snapshot;
}

// A phone scene playing a warm 12-player match, fed the crowded snapshots.
struct PhoneScene {
    engine::SceneTree tree;
    engine::PlatformInfo platform = engine::PlatformInfo::detect();
    ProjectSettings settings;
    bench::ConfigHub hub{PLAYERS, 20261231};
    OfflineMatch3D* scene = nullptr;
    LocalMatchHost* host = nullptr;
    Json warm;
    int frame = 0;

    PhoneScene() {
        platform.set_args({});
        platform.set_env_override("KVX_FORCE_MOBILE_PERFORMANCE", "1");
        platform.set_processor_count(2);
        MatchSceneServices services;
        services.platform = &platform;
        services.settings = &settings;
        services.hub = &hub;
        services.viewport_size = [] { return glm::vec2(WIDTH, HEIGHT); };
        services.apply_view_settings = [](const MobileViewSettings& view) {
            if (renderer() != nullptr) MobilePressureGovernor::apply_to_renderer(view, renderer()->settings);
        };
        scene = tree.create<OfflineMatch3D>(services);
        tree.root()->add_child(scene);
        host = scene->local_host();
        host->threaded_snapshots_enabled = false;
        // The warm-up ticks reach the scene as snapshots, without frames that
        // the pressure governor would take for slow ones.
        for (int i = 0; i < WARM_UP_TICKS; ++i) host->advance(0.1);
        host->paused = true;
        warm = scene->latest_snapshot();
        // Every body shown by the budgets (16 at most, one a frame) realised
        // before timing starts.
        for (int i = 0; i < 30; ++i) step(HOLD_FRAME);
    }
    ~PhoneScene() {
        tree.free_node(scene);
        if (renderer() != nullptr) renderer()->settings.render_scale = 1.0f;
    }
    // Seconds spent in the scene's own work (intake and frame step) and in the draw, summed.
    double scene_seconds = 0.0;
    double draw_seconds = 0.0;

    void step(double delta) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        if (frame % FRAMES_PER_SNAPSHOT == 0) scene->on_snapshot(crowded_snapshot(warm, frame / FRAMES_PER_SNAPSHOT));
        ++frame;
        tree.process_frame(delta);
        const auto drawn = Clock::now();
        renderer()->render(tree, glm::ivec2(WIDTH, HEIGHT));
        scene_seconds += std::chrono::duration<double>(drawn - start).count();
        draw_seconds += std::chrono::duration<double>(Clock::now() - drawn).count();
    }
};

void BM_EmptyFrame(benchmark::State& state) { bench::run_empty_scene_frame(state, WIDTH, HEIGHT, true, HOLD_FRAME); }

// A frame of the crowded match held on one pressure tier.
void BM_PhoneFrameOnTier(benchmark::State& state) {
    if (renderer() == nullptr) return state.SkipWithError("no GL here");
    PhoneScene s;
    s.scene->set_mobile_performance_pressure_tier(static_cast<int>(state.range(0)));
    for (int i = 0; i < 12; ++i) s.step(HOLD_FRAME);
    s.scene_seconds = 0.0;
    s.draw_seconds = 0.0;
    for (auto _ : state) s.step(HOLD_FRAME);
    const double frames = static_cast<double>(state.iterations());
    state.counters["scene_ms"] = 1000.0 * s.scene_seconds / frames;
    state.counters["draw_ms"] = 1000.0 * s.draw_seconds / frames;
    state.counters["tier"] = s.scene->pressure_governor().tier();
    state.counters["units"] = static_cast<double>(Dict::get_array(s.scene->latest_snapshot(), "units").size());
    state.counters["roots"] = static_cast<double>(s.scene->units()->unit_nodes().size());
    state.counters["draw_calls"] = renderer()->stats().draw_calls;
}

// The renderer slowed by a fill-rate cost of `range(0)` ms at full
// resolution (less at a lower render scale), each frame told its real
// length. With `range(1)` 1 the governor acts on it; with 0 the frames are
// reported as smooth, so the tier stays at 0: the same slowdown unhelped.
void BM_GovernorUnderSlowRenderer(benchmark::State& state) {
    if (renderer() == nullptr) return state.SkipWithError("no GL here");
    PhoneScene s;
    const double slow_seconds = static_cast<double>(state.range(0)) / 1000.0;
    const bool governed = state.range(1) != 0;
    double delta = HOLD_FRAME;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        s.step(governed ? delta : 1.0 / 60.0);
        const double scale = renderer()->settings.render_scale;
        std::this_thread::sleep_for(std::chrono::duration<double>(slow_seconds * scale * scale));
        delta = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total += delta;
    }
    state.counters["tier"] = s.scene->pressure_governor().tier();
    state.counters["render_scale"] = s.scene->pressure_governor().render_scale_applied();
    state.counters["smoothed_fps"] = s.scene->pressure_governor().smoothed_fps();
    state.counters["mean_fps"] = total > 0.0 ? static_cast<double>(state.iterations()) / total : 0.0;
}

BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);
// Software rendering makes frames slow: few iterations are enough.
BENCHMARK(BM_PhoneFrameOnTier)->Arg(0)->Arg(1)->Arg(2)->Iterations(48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GovernorUnderSlowRenderer)
    ->Args({0, 0})
    ->Args({40, 0})
    ->Args({40, 1})
    ->Iterations(72)
    ->Unit(benchmark::kMillisecond);

}  // namespace
