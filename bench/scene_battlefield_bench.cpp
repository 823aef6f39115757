// Frame time and draw calls of the whole battlefield: the 12-plot arena with
// twelve garages, 48 walls and towers in their damage states, a trader and the
// plot and field dressing, drawn from the match camera over one plot and from
// high above the whole map, with the sun's shadows on and off. The baseline
// is the empty frame (the world's environment, lights and camera without a
// battlefield) in the same run; the draw-call goal is at most 500 a frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/app/graphics_context.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/render/renderer.hpp"
#include "engine/scene/camera3d.hpp"
#include "presentation/shell/camera_rig.hpp"
#include "tests/presentation/world/battlefield_scene.hpp"

namespace {

using namespace qv;

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

engine::GraphicsContext* context() {
    static std::unique_ptr<engine::GraphicsContext> ctx =
        engine::GraphicsContext::open_offscreen(WIDTH, HEIGHT, engine::GraphicsApi::automatic);
    return ctx.get();
}

engine::Renderer* renderer() {
    static std::unique_ptr<engine::Renderer> r = [] {
        auto made = std::make_unique<engine::Renderer>();
        if (context() == nullptr || !made->initialize(context()->is_gles())) made.reset();
        return made;
    }();
    return r.get();
}

struct Field {
    testing::BattlefieldFixture f;
    CameraRig rig{f.frame, f.terrain};

    explicit Field(bool with_battlefield, bool overview) {
        if (with_battlefield) testing::build_full_arena(f);
        rig.setup_camera(f.scene, glm::vec2(WIDTH, HEIGHT), false);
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
    Field field(with_battlefield, overview);
    field.f.world.key_sun()->shadow_enabled = shadows;
    for (auto _ : state) renderer()->render(field.f.tree, glm::ivec2(WIDTH, HEIGHT));
    const engine::RenderStats& stats = renderer()->stats();
    state.counters["draw_calls"] = stats.draw_calls;
    state.counters["shadow_draws"] = stats.shadow_draw_calls;
    state.counters["all_draws"] = stats.draw_calls + stats.shadow_draw_calls;
    state.counters["triangles"] = static_cast<double>(stats.triangles + stats.shadow_triangles);
}

void BM_EmptyWorldFrame(benchmark::State& state) { run(state, false); }
void BM_BattlefieldFrame(benchmark::State& state) { run(state, true); }

// Args: shadows (0/1), whole-map overview (0/1).
BENCHMARK(BM_EmptyWorldFrame)->Args({1, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BattlefieldFrame)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kMicrosecond);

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
