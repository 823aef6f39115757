#pragma once
// One menu on a headless layout for the menu benchmarks, over a hub of the
// caller's type, with the frame work (timers, layout, draw-list build, end
// of frame) and the backdrop-only baseline frame measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "core/clock.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/kit/ui_root.hpp"

namespace qv::bench {

constexpr double FRAME_BUDGET_NS = 16.6e6;

template <class Hub = MenuHub>
struct MenuRig {
    Hub hub{"/nonexistent/offline_save.json"};
    ManualClock clock{1000};
    FixedAdvanceTextMetrics metrics;
    glm::vec2 window{1280.0f, 720.0f};
    MainMenu* menu = nullptr;
    std::unique_ptr<UiRoot> ui;

    void build() {
        MainMenu::Services s;
        s.hub = &hub;
        s.clock = &clock;
        s.window_size = [this] { return window; };
        s.change_scene = [](std::string_view) {};
        s.random_seed = 7;
        auto owner = std::make_unique<MainMenu>(std::move(s));
        menu = owner.get();
        ui = std::make_unique<UiRoot>(std::move(owner), metrics);
        ui->set_viewport({0.0f, 0.0f, window.x, window.y});
        menu->enter_tree();
        ui->layout();
        menu->end_frame();
    }
    void frame(engine::DrawList& list) {
        clock.advance_ms(16);
        menu->process(0.016);
        ui->layout();
        list.clear({0.0f, 0.0f, window.x, window.y});
        ui->draw(list);
        menu->end_frame();
    }
};

// The same frame work over the backdrop alone (every screen hidden), in ns.
inline double baseline_menu_frame_ns() {
    MenuRig<> rig;
    rig.build();
    for (Control* s : rig.menu->screens()) s->visible = false;
    engine::DrawList list;
    for (int i = 0; i < 20; ++i) rig.frame(list);
    const int n = 300;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) rig.frame(list);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
}

// `x_frame_budget`: the mean ÷ a 60 Hz frame; `x_baseline`: ÷ the backdrop frame.
inline void report_menu_cost(benchmark::State& state, double per_iteration_ns, double baseline_ns) {
    state.counters["x_frame_budget"] = per_iteration_ns / FRAME_BUDGET_NS;
    state.counters["x_baseline"] = baseline_ns > 0.0 ? per_iteration_ns / baseline_ns : 0.0;
}

}  // namespace qv::bench
