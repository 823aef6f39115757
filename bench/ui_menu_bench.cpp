// The menu's cost: a navigation press (the screen switch with its refresh
// hook and pop-in) plus one layout and draw-list build of the frame, and the
// build of the whole menu with every screen. Each reports `x_frame_budget`
// (mean time ÷ the 16.6 ms of a 60 Hz frame; goals ≤ 0.1 for a press and
// ≤ 1.0 for the build) and `x_baseline`, the ratio to the same run's layout
// and draw of the backdrop alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "core/clock.hpp"
#include "ui/main_menu.hpp"
#include "ui/ui_root.hpp"

namespace {

constexpr double FRAME_BUDGET_NS = 16.6e6;

struct Rig {
    qv::MenuHub hub{"/nonexistent/offline_save.json"};
    qv::ManualClock clock{1000};
    qv::FixedAdvanceTextMetrics metrics;
    glm::vec2 window{1280.0f, 720.0f};
    qv::MainMenu* menu = nullptr;
    std::unique_ptr<qv::UiRoot> ui;

    void build() {
        qv::MainMenu::Services s;
        s.hub = &hub;
        s.clock = &clock;
        s.window_size = [this] { return window; };
        s.change_scene = [](std::string_view) {};
        s.random_seed = 7;
        auto owner = std::make_unique<qv::MainMenu>(std::move(s));
        menu = owner.get();
        ui = std::make_unique<qv::UiRoot>(std::move(owner), metrics);
        ui->set_viewport({0.0f, 0.0f, window.x, window.y});
        menu->enter_tree();
        ui->layout();
        menu->end_frame();
    }
    void frame(qv::engine::DrawList& list) {
        clock.advance_ms(16);
        menu->process(0.016);
        ui->layout();
        list.clear({0.0f, 0.0f, window.x, window.y});
        ui->draw(list);
        menu->end_frame();
    }
};

// The same frame work over the backdrop alone (every screen hidden), in ns.
double baseline_frame_ns() {
    Rig rig;
    rig.build();
    for (qv::Control* s : rig.menu->screens()) s->visible = false;
    qv::engine::DrawList list;
    for (int i = 0; i < 20; ++i) rig.frame(list);
    const int n = 300;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) rig.frame(list);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
}

void report(benchmark::State& state, double per_iteration_ns, double baseline_ns) {
    state.counters["x_frame_budget"] = per_iteration_ns / FRAME_BUDGET_NS;
    state.counters["x_baseline"] = baseline_ns > 0.0 ? per_iteration_ns / baseline_ns : 0.0;
}

void BM_BaselineBackdropFrame(benchmark::State& state) {
    Rig rig;
    rig.build();
    for (qv::Control* s : rig.menu->screens()) s->visible = false;
    qv::engine::DrawList list;
    for (auto _ : state) {
        rig.frame(list);
        benchmark::DoNotOptimize(list.vertices().data());
    }
}
BENCHMARK(BM_BaselineBackdropFrame);

void BM_MenuNavigationPressAndFrame(benchmark::State& state) {
    const double baseline = baseline_frame_ns();
    Rig rig;
    rig.build();
    qv::MainMenu& m = *rig.menu;
    const std::vector<qv::Control*> targets = {m._setup_screen, m._roster_screen, m._race_screen, m._main_screen};
    for (qv::Control* t : targets) {
        if (t == nullptr) {
            state.SkipWithError("a screen was not built");
            return;
        }
    }
    qv::engine::DrawList list;
    std::size_t i = 0;
    const auto t0 = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        m._show_screen(targets[i++ % targets.size()]);
        rig.frame(list);
        benchmark::DoNotOptimize(list.vertices().data());
        ++n;
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (list.vertices().empty()) {
        state.SkipWithError("the frame drew nothing");
        return;
    }
    report(state, std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(n), baseline);
}
BENCHMARK(BM_MenuNavigationPressAndFrame);

void BM_MenuBuildAllScreens(benchmark::State& state) {
    const double baseline = baseline_frame_ns();
    std::int64_t n = 0;
    double total_ns = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Rig rig;
        rig.build();
        const auto t1 = std::chrono::steady_clock::now();
        total_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        ++n;
        if (rig.menu->screens().size() < 8) {
            state.SkipWithError("the menu built too few screens");
            return;
        }
        state.PauseTiming();
        rig.ui.reset();
        state.ResumeTiming();
    }
    report(state, total_ns / static_cast<double>(n), baseline);
}
BENCHMARK(BM_MenuBuildAllScreens);

}  // namespace
