// Frame time of the match scene with a 4- and a 12-player offline match
// against bots, split into its parts: the host's advance (one tick and its
// snapshot), the snapshot intake and the draw, next to the whole frame. The
// empty frame (a tree with the scene's environment, lights and camera, no
// match) is the baseline that results are read against, so machines of
// different speed compare. Snapshots are built inside `advance` so that each
// part is timed on the main thread alone.
#include <benchmark/benchmark.h>

#include "bench/match_scene_fixture.hpp"
#include "bench/offscreen_renderer.hpp"
#include "engine/render/renderer.hpp"

namespace {

using namespace qv;

constexpr int WIDTH = 480;
constexpr int HEIGHT = 270;
constexpr double FRAME = 1.0 / 60.0;
constexpr int WARM_UP_TICKS = 150;

engine::Renderer* renderer() { return bench::offscreen_renderer(WIDTH, HEIGHT); }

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

BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneFrame)->Arg(4)->Arg(12)->Iterations(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostTick)->Arg(4)->Arg(12)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotIntake)->Arg(4)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotCopy)->Arg(4)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneDraw)->Arg(4)->Arg(12)->Unit(benchmark::kMicrosecond);

}  // namespace
