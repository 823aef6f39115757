// Frame time of the match scene with a 4- and a 12-player offline match
// against bots, split into its parts: the host's advance (one tick and its
// snapshot), the snapshot intake and the draw, next to the whole frame. The
// empty frame (a tree with the scene's environment, lights and camera, no
// match) is the baseline that results are read against, so machines of
// different speed compare. Snapshots are built inside `advance` so that each
// part is timed on the main thread alone.
#include <benchmark/benchmark.h>

#include <string_view>

#include "bench/frame_baseline.hpp"
#include "bench/match_scene_fixture.hpp"
#include "bench/offscreen_renderer.hpp"
#include "engine/render/renderer.hpp"
#include "presentation/graphics_quality.hpp"

namespace {

using namespace qv;

constexpr int WIDTH = 480;
constexpr int HEIGHT = 270;
constexpr double FRAME = 1.0 / 60.0;
constexpr int WARM_UP_TICKS = 150;
// The desktop window the graphics levels are compared in.
constexpr int DESKTOP_WIDTH = 1280;
constexpr int DESKTOP_HEIGHT = 720;
constexpr int LEVEL_BLOCK_FRAMES = 4;

// One context big enough for the desktop window; the other benchmarks draw
// their 480 x 270 frames into its corner.
engine::Renderer* renderer() { return bench::offscreen_renderer(DESKTOP_WIDTH, DESKTOP_HEIGHT); }

// A scene playing a match of `players` that has run its warm-up ticks.
struct SceneFixture : bench::MatchSceneFixture {
    explicit SceneFixture(int players) : bench::MatchSceneFixture(players, glm::vec2(WIDTH, HEIGHT), WARM_UP_TICKS) {}
};

void BM_EmptyFrame(benchmark::State& state) {
    if (renderer() == nullptr) return state.SkipWithError("no GL here");
    bench::EmptyWorld empty(glm::vec2(WIDTH, HEIGHT));
    for (auto _ : state) {
        empty.tree.process_frame(FRAME);
        renderer()->render(empty.tree, glm::ivec2(WIDTH, HEIGHT));
    }
}

void BM_SceneFrame(benchmark::State& state) {
    if (renderer() == nullptr) return state.SkipWithError("no GL here");
    SceneFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        f.tree.process_frame(FRAME);
        renderer()->render(f.tree, glm::ivec2(WIDTH, HEIGHT));
    }
    state.counters["tick"] = static_cast<double>(f.host->sim->state.tick);
}

// One tick and its snapshot with nobody listening.
void BM_HostTick(benchmark::State& state) {
    LocalMatchHost host;
    host.threaded_snapshots_enabled = false;
    host.start_match(MatchConfig::create(state.range(0), 20260612));
    host.seed_starting_peons(OfflineMatch3D::STARTING_PEONS);
    for (int i = 0; i < WARM_UP_TICKS; ++i) host.advance(0.1);
    for (auto _ : state) host.advance(0.1);
    state.counters["units"] = static_cast<double>(host.sim->state.units.size());
}

void BM_SnapshotIntake(benchmark::State& state) {
    SceneFixture f(static_cast<int>(state.range(0)));
    const Json snapshot = f.scene->latest_snapshot();
    for (auto _ : state) f.scene->on_snapshot(snapshot);
}

// The part of the intake that is the copy of the unfiltered snapshot alone.
void BM_SnapshotCopy(benchmark::State& state) {
    SceneFixture f(static_cast<int>(state.range(0)));
    const Json snapshot = f.scene->latest_snapshot();
    Json kept;
    for (auto _ : state) {
        kept = snapshot;
        benchmark::DoNotOptimize(kept);
    }
}

void BM_SceneDraw(benchmark::State& state) {
    if (renderer() == nullptr) return state.SkipWithError("no GL here");
    SceneFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) renderer()->render(f.tree, glm::ivec2(WIDTH, HEIGHT));
}

// The desktop's two graphics levels at 1280 x 720 on one 4-player match, in
// turns of a few frames (the first frame of a turn, which resizes the 3D
// view's target, untimed): the "low" frame as a multiple of the standard
// frame measured in the same run ("x_standard"), and the frames a second
// each reaches on this machine.
void BM_DesktopGraphicsLevels(benchmark::State& state) {
    if (renderer() == nullptr) return state.SkipWithError("no GL here");
    bench::MatchSceneFixture f(4, glm::vec2(DESKTOP_WIDTH, DESKTOP_HEIGHT), WARM_UP_TICKS);
    const engine::RenderSettings saved = renderer()->settings;
    bench::FrameClock standard;
    bench::FrameClock low;
    for (auto _ : state) {
        for (const std::string_view level : {GraphicsQuality::STANDARD, GraphicsQuality::LOW}) {
            GraphicsQuality::apply(level, renderer()->settings);
            bench::FrameClock& clock = level == GraphicsQuality::LOW ? low : standard;
            for (int i = 0; i <= LEVEL_BLOCK_FRAMES; ++i) {
                if (i > 0) clock.start();
                f.tree.process_frame(FRAME);
                renderer()->render(f.tree, glm::ivec2(DESKTOP_WIDTH, DESKTOP_HEIGHT));
                bench::finish_frame();
                if (i > 0) clock.stop();
            }
        }
    }
    renderer()->settings = saved;
    if (standard.mean_us() <= 0.0 || low.mean_us() <= 0.0) return state.SkipWithError("no frame was timed");
    state.counters["standard_us"] = standard.mean_us();
    state.counters["low_us"] = low.mean_us();
    state.counters["standard_fps"] = 1e6 / standard.mean_us();
    state.counters["low_fps"] = 1e6 / low.mean_us();
    state.counters["x_standard"] = low.mean_us() / standard.mean_us();
}

BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneFrame)->Arg(4)->Arg(12)->Iterations(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostTick)->Arg(4)->Arg(12)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotIntake)->Arg(4)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotCopy)->Arg(4)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneDraw)->Arg(4)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DesktopGraphicsLevels)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
