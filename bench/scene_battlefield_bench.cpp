// Frame time and draw calls of the whole battlefield: the 12-plot arena with
// twelve garages, 48 walls and towers in their damage states, a trader and the
// plot and field dressing, drawn from the match camera over one plot and from
// high above the whole map, with the sun's shadows on and off, on a desktop
// and in mobile performance mode (where structures cast no shadow and only
// the arena and its dressing fill the shadow map). The baseline is the empty
// frame (the world's environment, lights and camera without a battlefield)
// in the same run. The goal is at most 500 draw calls a frame, counted as
// "all_draws": the main pass and the four shadow splits together.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/frame_baseline.hpp"
#include "bench/offscreen_renderer.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/render/renderer.hpp"
#include "engine/scene/camera3d.hpp"
#include "presentation/shell/camera_rig.hpp"
#include "tests/presentation/world/battlefield_scene.hpp"

namespace {

using namespace qv;

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

engine::Renderer* renderer() { return bench::offscreen_renderer(WIDTH, HEIGHT); }

struct Field {
    testing::BattlefieldFixture f;
    CameraRig rig{f.frame, f.terrain};

    Field(bool with_battlefield, bool overview, bool mobile) : f(mobile) {
        if (with_battlefield) testing::build_full_arena(f);
        rig.setup_camera(f.scene, glm::vec2(WIDTH, HEIGHT), mobile);
        rig.focus_mu(f.frame.plateau_centers_mu[5]);
        rig.update_camera(1.0 / 60.0, glm::vec2(WIDTH, HEIGHT));
        if (overview) {
            auto* camera = f.tree.create<engine::Camera3D>("Overview");
            camera->fov_degrees = static_cast<float>(CameraRig::CAMERA_FOV_DEG);
            camera->z_near = 1.0f;
            camera->z_far = 600.0f;
            f.scene->add_child(camera);
            camera->look_at_from_position(glm::vec3(0.0f, 178.0f, 160.0f), glm::vec3(0.0f, 0.0f, 6.0f));
            f.tree.set_current_camera(camera->handle());
        }
    }
};

void run(benchmark::State& state, bool with_battlefield) {
    if (renderer() == nullptr) return state.SkipWithError("no GL here");
    const bool shadows = state.range(0) != 0;
    const bool overview = state.range(1) != 0;
    const bool mobile = state.range(2) != 0;
    Field field(with_battlefield, overview, mobile);
    field.f.world.key_sun()->shadow_enabled = shadows;
    bench::FrameClock clock;
    renderer()->render(field.f.tree, glm::ivec2(WIDTH, HEIGHT));  // uploads meshes and textures once
    bench::finish_frame();
    for (auto _ : state) {
        clock.start();
        renderer()->render(field.f.tree, glm::ivec2(WIDTH, HEIGHT));
        bench::finish_frame();
        clock.stop();
    }
    if (with_battlefield) {
        bench::report_frame(state, clock);
    } else {
        bench::record_empty_frame(state, clock);
    }
    const engine::RenderStats& stats = renderer()->stats();
    state.counters["draw_calls"] = stats.draw_calls;
    state.counters["shadow_draws"] = stats.shadow_draw_calls;
    state.counters["all_draws"] = stats.draw_calls + stats.shadow_draw_calls;
    state.counters["triangles"] = static_cast<double>(stats.triangles + stats.shadow_triangles);
}

void BM_EmptyWorldFrame(benchmark::State& state) { run(state, false); }
void BM_BattlefieldFrame(benchmark::State& state) { run(state, true); }

// Args: shadows (0/1), whole-map overview (0/1), mobile performance mode (0/1).
BENCHMARK(BM_EmptyWorldFrame)->Args({1, 0, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BattlefieldFrame)
    ->ArgsProduct({{1, 0}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Building the whole battlefield once (ground, dressing, every structure).
void BM_BuildBattlefield(benchmark::State& state) {
    for (auto _ : state) {
        testing::BattlefieldFixture f;
        testing::build_full_arena(f);
        benchmark::DoNotOptimize(f.battlefield.get());
    }
}
BENCHMARK(BM_BuildBattlefield)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
