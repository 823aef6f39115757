// The menu's reactions to the hub's signals: the online arena's in-place
// refresh of its status card and casual button (goal ≤ 0.02 of a 16.6 ms
// frame) and a rebuild of the commander account screen with the release of
// the old one (goal ≤ 0.1). Each reports `x_frame_budget` and `x_baseline`
// (the ratio to the same run's backdrop-only frame).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/menu_bench_rig.hpp"

namespace {

// Online and queued, with a linked remote account, so both screens show
// their fullest content.
class OnlineHub final : public qv::MenuHub {
public:
    using MenuHub::MenuHub;
    qv::Json state = qv::Json{{"state", "queued"}, {"ticket", {{"mode_id", "casual_ffa_v1"}, {"queued_seconds", 0}}}};
    bool public_services_online() const override { return true; }
    bool remote_ranked_authority_ready() const override { return true; }
    bool remote_ranked_play_transport_ready() const override { return true; }
    qv::Json remote_ranked_state() const override { return state; }
    qv::Json remote_profile_data() const override {
        return qv::Json{{"account", {{"display_name", "Iron Vek"}, {"linked", false}}}};
    }
    qv::Json runtime_environment() const override { return qv::Json{{"oidc_issuer", "https://login.example"}}; }
};

using Rig = qv::bench::MenuRig<OnlineHub>;

void BM_OnlineArenaRefreshInPlace(benchmark::State& state) {
    const double baseline = qv::bench::baseline_menu_frame_ns();
    Rig rig;
    rig.build();
    qv::MainMenu& m = *rig.menu;
    m._show_screen(m._online_screen);
    qv::Control* root = m._online_screen;
    std::int64_t n = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rig.hub.state["ticket"]["queued_seconds"] = n;
        m._refresh_online_screen_state();
        ++n;
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (m._online_screen != root || m.online_rebuild_count != 0 || m.online_refresh_count != n) {
        state.SkipWithError("the arena was rebuilt instead of refreshed");
        return;
    }
    qv::bench::report_menu_cost(state, std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(n),
                                baseline);
}
BENCHMARK(BM_OnlineArenaRefreshInPlace);

void BM_AccountRebuild(benchmark::State& state) {
    const double baseline = qv::bench::baseline_menu_frame_ns();
    Rig rig;
    rig.build();
    qv::MainMenu& m = *rig.menu;
    m._show_screen(m._account_screen);
    const int before = m.account_rebuild_count;
    std::int64_t n = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        m._rebuild_account_screen();
        // The old screen is freed at the end of the frame.
        m.end_frame();
        ++n;
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (m.account_rebuild_count - before != n || m._account_screen == nullptr || !m._account_screen->visible) {
        state.SkipWithError("the account screen was not rebuilt");
        return;
    }
    qv::bench::report_menu_cost(state, std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(n),
                                baseline);
}
BENCHMARK(BM_AccountRebuild);

}  // namespace
