// Frame time and draw calls of the real match scene (a 12-player arena with
// its garages, walls, towers and dressing) showing 0, 50, 200, 600 and 1,000 units,
// as multiples of the empty frame measured first in the same run. The host
// is paused after its start and the scene is fed made-up snapshots every
// 100 ms of match time: the twelve armies stand in one battle around the
// camera's focus, each unit pacing its own small circle (walk clips, facing
// turns), every third one swinging (attack clips and flashes), so the worst
// case, every unit in view, is what is timed.
//
// The second benchmark runs the scene with the unit body pool on (mobile
// performance mode with the Android runtime budget): after the first second
// every other snapshot replaces two dead units by new ones, and the intake
// of each snapshot (where new bodies are made) is timed on its own; these
// frames are not drawn, as drawing plays no part in making a body. What new
// bodies cost a frame is its intake past the median intake without new
// units; "body_frames_over_2ms" counts the frames where that passes 2 ms
// (goal 0). `BM_MakeUnitBody` times one root with its body on its own.
//
// `BM_UnitsSceneCpu` times the scene's own work alone (the intake and the
// process step, nothing drawn; the snapshot is made before the clock starts)
// as a multiple of the empty frame.
//
// Each timed frame of the first benchmark is the intake (when a snapshot is due), the scene's
// process step, the draw and a wait for the GL to finish. On Mesa's software
// renderer the draw is rasterised by the CPU, so frame time here is mostly
// fill and vertex work on the CPU and says little about a phone GPU; the
// draw calls ("all_draw_calls" over every pass, the budget a phone holds)
// and the CPU part of the frame ("cpu_us": intake and process step) are
// what carry over. "main_thread_us" is the main thread's processor time a
// drawn frame, split into the scene's part ("scene_thread_us": intake and
// process step), the renderer's own CPU work ("render_own_us") and the GL
// driver's share on the calling thread ("driver_us": draws, clears, blits and
// the wait to finish, where a software driver shades every vertex).
// "own_thread_us" is the frame's CPU work outside the driver, what a phone's
// CPU pays while its GPU shades.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/frame_baseline.hpp"
#include "bench/gl_driver_clock.hpp"
#include "bench/match_scene_fixture.hpp"
#include "bench/offscreen_renderer.hpp"
#include "core/dict.hpp"
#include "core/thread_cpu_clock.hpp"
#include "engine/render/renderer.hpp"
#include "presentation/units/unit_sync.hpp"
#include "tests/presentation/battle_snapshots.hpp"

namespace {

using namespace qv;

constexpr int WIDTH = 480;
constexpr int HEIGHT = 270;
constexpr double FRAME = 1.0 / 60.0;
constexpr int FRAMES_PER_SNAPSHOT = 6;  // one 100 ms tick at 60 frames a second
constexpr int PLAYERS = 12;
constexpr double BODY_FRAME_LIMIT_US = 2000.0;
// Twelve garages that each send a unit every 1.2 s: two new bodies every 200 ms.
constexpr int BODIES_PER_SNAPSHOT = 2;

engine::Renderer* renderer() { return bench::offscreen_renderer(WIDTH, HEIGHT); }

class UnitScene {
public:
    bench::MatchSceneFixture f;
    testing_scene::BattleSnapshots battle;
    std::int64_t tick = 0;
    int frame = 0;
    std::optional<Json> ready;

    explicit UnitScene(bool mobile_pool)
        : f(PLAYERS, glm::vec2(WIDTH, HEIGHT), 0, mobile_pool),
          battle(f.scene->latest_snapshot(), f.scene->camera_rig().focus(), PLAYERS) {
        f.host->paused = true;
    }

    struct Times {
        double intake_us = 0.0;  // 0 without a snapshot this frame
        double cpu_us = 0.0;     // the intake and the process step
        // The main thread's own processor time (0 where there is no thread
        // clock): the scene's part, and the draw with the wait for the GL.
        double scene_thread_us = 0.0;
        double draw_thread_us = 0.0;
        // Of the draw: the time inside the GL driver's drawing calls.
        double driver_thread_us = 0.0;
    };
    // Makes the snapshot of the next frame ahead of it, when one is due, so
    // that what the server would have sent is not counted as the scene's work.
    void prepare(int count, int replaced = 0) {
        retired.reset();
        if (frame % FRAMES_PER_SNAPSHOT == 0 && !ready) ready = battle.snapshot(count, ++tick, replaced);
    }
    // One frame, drawn unless `draw` is false.
    Times step(int count, int replaced = 0, bool draw = true) {
        Times t;
        const double thread_start = _cpu.thread_cpu_time_usec();
        const auto start = std::chrono::steady_clock::now();
        if (frame++ % FRAMES_PER_SNAPSHOT == 0) {
            // Published as the host publishes it: kept by the host until its
            // worker frees it, so its freeing is not the frame's work.
            retired = std::move(published);
            published = std::make_shared<const Json>(ready ? std::move(*ready) : battle.snapshot(count, ++tick, replaced));
            ready.reset();
            const auto intake = std::chrono::steady_clock::now();
            f.scene->on_snapshot(published);
            t.intake_us = since_us(intake);
        }
        f.tree.process_frame(FRAME);
        t.cpu_us = since_us(start);
        const double thread_scene = _cpu.thread_cpu_time_usec();
        bench::GlDriverClock::take_us();
        if (draw) {
            renderer()->render(f.tree, glm::ivec2(WIDTH, HEIGHT));
            bench::finish_frame();
        }
        if (_cpu.thread_cpu_time_supported()) {
            t.scene_thread_us = thread_scene - thread_start;
            t.draw_thread_us = _cpu.thread_cpu_time_usec() - thread_scene;
            t.driver_thread_us = bench::GlDriverClock::take_us();
        }
        return t;
    }

private:
    std::shared_ptr<const Json> published;
    std::shared_ptr<const Json> retired;
    ThreadCpuClock _cpu;
    static double since_us(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
};

void BM_EmptyFrame(benchmark::State& state) {
    if (renderer() == nullptr) return state.SkipWithError("no GL here");
    bench::EmptyWorld empty(glm::vec2(WIDTH, HEIGHT));
    bench::FrameClock clock;
    for (auto _ : state) {
        clock.start();
        empty.tree.process_frame(FRAME);
        renderer()->render(empty.tree, glm::ivec2(WIDTH, HEIGHT));
        bench::finish_frame();
        clock.stop();
    }
    bench::record_empty_frame(state, clock);
}

// Arg: units shown.
void BM_UnitsFrame(benchmark::State& state) {
    if (renderer() == nullptr) return state.SkipWithError("no GL here");
    const int count = static_cast<int>(state.range(0));
    UnitScene s(false);
    // Every body made and every clip started before timing.
    for (int i = 0; i < 2 * FRAMES_PER_SNAPSHOT; ++i) s.step(count);
    bench::GlDriverClock::install();
    bench::FrameClock clock;
    double cpu_total = 0.0;
    double scene_thread = 0.0;
    double draw_thread = 0.0;
    double driver_thread = 0.0;
    for (auto _ : state) {
        // The snapshot the server would have sent is made outside the frame,
        // as in BM_UnitsSceneCpu, so that the frame holds the scene's work alone.
        s.prepare(count);
        clock.start();
        const UnitScene::Times t = s.step(count);
        clock.stop();
        cpu_total += t.cpu_us;
        scene_thread += t.scene_thread_us;
        draw_thread += t.draw_thread_us;
        driver_thread += t.driver_thread_us;
    }
    bench::report_frame(state, clock);
    const auto frames = static_cast<double>(state.iterations());
    state.counters["cpu_us"] = cpu_total / frames;
    // The main thread's processor time in a drawn frame, and its two parts:
    // what the scene does (as BM_UnitsSceneCpu times it alone) and what the
    // draw costs the thread (the renderer's own work and the GL driver's
    // share that runs on the calling thread: on Mesa's software renderer
    // that includes every vertex shaded, the rasterising runs on its own
    // threads), the latter two apart.
    if (ThreadCpuClock().thread_cpu_time_supported()) {
        state.counters["main_thread_us"] = (scene_thread + draw_thread) / frames;
        state.counters["scene_thread_us"] = scene_thread / frames;
        state.counters["draw_thread_us"] = draw_thread / frames;
        state.counters["render_own_us"] = (draw_thread - driver_thread) / frames;
        state.counters["driver_us"] = driver_thread / frames;
        state.counters["own_thread_us"] = (scene_thread + draw_thread - driver_thread) / frames;
    }
    const engine::RenderStats& stats = renderer()->stats();
    state.counters["units"] = static_cast<double>(s.f.scene->units()->unit_roots().size());
    state.counters["draw_calls"] = stats.draw_calls;
    state.counters["shadow_draws"] = stats.shadow_draw_calls;
    // A phone's budget counts the calls of every pass.
    state.counters["all_draw_calls"] = stats.draw_calls + stats.shadow_draw_calls;
    state.counters["skinned"] = stats.skinned_instances;
}

// Arg: units shown. The scene's own work a frame without drawing: the
// intake of each snapshot and the process step, as a multiple of the empty
// frame ("x_empty_frame").
void BM_UnitsSceneCpu(benchmark::State& state) {
    if (renderer() == nullptr) return state.SkipWithError("no GL here");
    const int count = static_cast<int>(state.range(0));
    UnitScene s(false);
    for (int i = 0; i < 2 * FRAMES_PER_SNAPSHOT; ++i) s.step(count);
    bench::FrameClock clock;
    const ThreadCpuClock cpu;
    double cpu_total = 0.0;
    double intake_total = 0.0;
    int intakes = 0;
    for (auto _ : state) {
        s.prepare(count);
        const double cpu_start = cpu.thread_cpu_time_usec();
        clock.start();
        const double intake_us = s.step(count, 0, false).intake_us;
        clock.stop();
        cpu_total += cpu.thread_cpu_time_usec() - cpu_start;
        if (intake_us > 0.0) {
            intake_total += intake_us;
            ++intakes;
        }
    }
    bench::report_frame(state, clock);
    state.counters["units"] = static_cast<double>(s.f.scene->units()->unit_roots().size());
    // The snapshot intake alone, once every sixth frame; the rest of a frame is the process step.
    state.counters["intake_us"] = intakes > 0 ? intake_total / intakes : 0.0;
    // The thread's own processor time a frame: on a loaded machine the wall
    // time also holds the time others had the core.
    if (cpu.thread_cpu_time_supported()) {
        state.counters["frame_cpu_us"] = cpu_total / static_cast<double>(state.iterations());
    }
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Arg: units shown; Iterations: frames after the first second.
void BM_PooledBodyCreation(benchmark::State& state) {
    if (renderer() == nullptr) return state.SkipWithError("no GL here");
    const int count = static_cast<int>(state.range(0));
    UnitScene s(true);
    // The first second: the armies arrive.
    for (int i = 0; i < 60; ++i) s.step(count, 0, false);
    std::vector<double> with_bodies;
    std::vector<double> without;
    for (auto _ : state) {
        // Every other snapshot brings new units in place of dead ones.
        const bool due = s.frame % FRAMES_PER_SNAPSHOT == 0;
        const bool fresh = (s.frame / FRAMES_PER_SNAPSHOT) % 2 == 0;
        const double intake_us = s.step(count, fresh ? BODIES_PER_SNAPSHOT : 0, false).intake_us;
        if (due) (fresh ? with_bodies : without).push_back(intake_us);
    }
    // What the new bodies add to their frame: its intake past the typical
    // intake of the same armies without new units.
    const double base = median(without);
    int over = 0;
    double worst = 0.0;
    double total = 0.0;
    for (double us : with_bodies) {
        const double extra = std::max(0.0, us - base);
        over += extra > BODY_FRAME_LIMIT_US ? 1 : 0;
        worst = std::max(worst, extra);
        total += extra;
    }
    // The same test on the intakes without new units: how often this
    // machine's noise alone passes the limit.
    int noise = 0;
    for (double us : without) noise += us - base > BODY_FRAME_LIMIT_US ? 1 : 0;
    state.counters["plain_frames_over_2ms"] = noise;
    state.counters["units"] = static_cast<double>(s.f.scene->units()->unit_roots().size());
    state.counters["body_snapshots"] = static_cast<double>(with_bodies.size());
    state.counters["body_frames_over_2ms"] = over;
    state.counters["body_extra_max_us"] = worst;
    state.counters["body_extra_mean_us"] = with_bodies.empty() ? 0.0 : total / static_cast<double>(with_bodies.size());
    state.counters["intake_median_us"] = base;
    state.counters["pool_total"] = static_cast<double>(s.f.scene->units()->pool().pool_total());
}

// One unit root with its body, finishing and helpers, made and freed again
// by the scene's own unit presentation (pool on, model cache warm).
void BM_MakeUnitBody(benchmark::State& state) {
    if (renderer() == nullptr) return state.SkipWithError("no GL here");
    UnitScene s(true);
    UnitSync* units = s.f.scene->units();
    engine::Node3D* parent = s.f.scene->world().unit_root();
    const char* races[] = {"human", "dwarf", "elf", "orc", "devil"};
    int i = 0;
    for (auto _ : state) {
        engine::Node3D* root = units->build_unit_visual(races[i % 5], Json::object(), false, i % PLAYERS);
        parent->add_child(root);
        state.PauseTiming();
        s.f.tree.free_node(root);
        state.ResumeTiming();
        ++i;
    }
}

BENCHMARK(BM_EmptyFrame)->Iterations(120)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnitsFrame)->Arg(0)->Arg(50)->Arg(200)->Arg(600)->Arg(1000)->Iterations(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnitsSceneCpu)->Arg(0)->Arg(50)->Arg(200)->Arg(600)->Iterations(120)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PooledBodyCreation)->Arg(50)->Arg(200)->Arg(600)->Iterations(360)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeUnitBody)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
