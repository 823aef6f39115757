// Battlefield input on the arena frame: the screen-to-map conversion (one ray
// and four terrain samples), a drag step and a wheel notch about the pointer.
// Read the plateau figures as ratios to the flat-ground conversion.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/input/input_event.hpp"
#include "presentation/shell/input_controller.hpp"
#include "tests/support/arena_camera.hpp"

namespace {

using namespace qv;

const glm::vec2 VIEW(1280.0f, 720.0f);

struct Rig : test::ArenaCamera {
    std::unique_ptr<InputController> input;

    explicit Rig(bool plateaus) : test::ArenaCamera(plateaus, VIEW) {
        if (plateaus) rig.focus_mu(frame.plateau_centers_mu[0]);
        InputHooks hooks;
        hooks.viewport_size = [] { return VIEW; };
        input = std::make_unique<InputController>(rig, frame, terrain, std::move(hooks));
    }
};

void BM_ScreenToMu(benchmark::State& state) {
    Rig r(state.range(0) != 0);
    float x = 0.0f;
    for (auto _ : state) {
        x = x >= 1270.0f ? 10.0f : x + 7.0f;
        benchmark::DoNotOptimize(r.input->screen_to_mu(glm::vec2(x, 300.0f)));
    }
}
BENCHMARK(BM_ScreenToMu)->Arg(0)->Arg(1)->ArgName("plateaus");

void BM_DragStep(benchmark::State& state) {
    Rig r(true);
    r.input->handle_press(true, glm::vec2(640.0f, 360.0f));
    float dx = 20.0f;
    for (auto _ : state) {
        dx = -dx;
        r.input->handle_pointer_drag(glm::vec2(640.0f + dx, 360.0f), glm::vec2(2.0f * dx, 0.0f));
    }
}
BENCHMARK(BM_DragStep);

void BM_WheelNotchPair(benchmark::State& state) {
    Rig r(true);
    const glm::vec2 pointer(420.0f, 300.0f);
    for (auto _ : state) {
        r.input->handle_unhandled_input(engine::InputEvent::make_mouse_button(engine::MouseButton::wheel_up, true, pointer));
        r.input->handle_unhandled_input(
            engine::InputEvent::make_mouse_button(engine::MouseButton::wheel_down, true, pointer));
    }
}
BENCHMARK(BM_WheelNotchPair);

}  // namespace
