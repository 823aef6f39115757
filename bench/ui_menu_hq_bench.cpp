// The Velkane HQ: a rebuild after a claim (the claim's hub call, the new HQ
// on TODAY with supply and three orders, and the release of the old one at
// the end of the frame; goal ≤ 0.1 of a 16.6 ms frame) and one progression
// refresh of the home's and HQ's labels and the road buttons (goal ≤ 0.01).
// Each reports `x_frame_budget` and `x_baseline` (the ratio to the same
// run's backdrop-only frame).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/menu_bench_rig.hpp"

namespace {

// A seeded profile: supply open, three orders (one claimable), five road
// milestones at command level 4; every claim is applied.
class SeededHub final : public qv::MenuHub {
public:
    using MenuHub::MenuHub;
    std::int64_t coins = 420;
    qv::Json profile_snapshot() const override {
        return qv::Json{{"command_level", 4}, {"level_xp", 30}, {"level_xp_required", 120}, {"coins", coins},
                        {"daily_mission_rerolls_remaining", 1}, {"season_level", 6}};
    }
    qv::Json daily_supply_state() override {
        qv::Json s = MenuHub::daily_supply_state();
        s["free_available"] = true;
        return s;
    }
    qv::Json daily_mission_entries() override {
        qv::Json out = qv::Json::array();
        for (int slot = 0; slot < 3; ++slot) {
            out.push_back(qv::Json{{"id", "order_" + std::to_string(slot)}, {"slot_index", slot},
                                   {"title", "Win a battle"}, {"progress", slot == 0 ? 1 : 0}, {"target", 1},
                                   {"coins", 40}, {"season_xp", 60}, {"claimed", false}, {"claimable", slot == 0}});
        }
        return out;
    }
    qv::Json velkane_road_entries() override {
        qv::Json out = qv::Json::array();
        for (int level : {2, 3, 5, 8, 10}) {
            out.push_back(qv::Json{{"level", level}, {"title", "Milestone"}, {"coins", 50},
                                   {"unlocked", level <= 4}, {"claimed", false}});
        }
        return out;
    }
    qv::Json mobile_competitive_state(float, float, int) override {
        return qv::Json{{"coins_text", std::to_string(coins)}, {"diamonds_text", "12"}, {"pending_text", "LP SYNCED"}};
    }
    qv::Json claim_daily_mission(std::string_view) override {
        coins += 40;
        return qv::Json{{"applied", true}};
    }
};

using Rig = qv::bench::MenuRig<SeededHub>;

void BM_HqRebuildAfterClaim(benchmark::State& state) {
    const double baseline = qv::bench::baseline_menu_frame_ns();
    Rig rig;
    rig.build();
    qv::MainMenu& m = *rig.menu;
    m._show_screen(m._velkane_screen);
    const int before = m.progression_rebuild_count;
    std::int64_t n = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        m._on_claim_daily_mission("order_0");
        m.end_frame();
        ++n;
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (m.progression_rebuild_count - before != n || m._velkane_screen == nullptr || !m._velkane_screen->visible ||
        m._velkane_screen->find("DailyMissionCard_2") == nullptr) {
        state.SkipWithError("the HQ was not rebuilt with its orders");
        return;
    }
    qv::bench::report_menu_cost(state, std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(n),
                                baseline);
}
BENCHMARK(BM_HqRebuildAfterClaim);

void BM_ProgressionRefresh(benchmark::State& state) {
    const double baseline = qv::bench::baseline_menu_frame_ns();
    Rig rig;
    rig.build();
    qv::MainMenu& m = *rig.menu;
    m._velkane_tab_id = "road";
    m._rebuild_progression_screen();
    m.end_frame();
    const int before = m.progression_refresh_count;
    std::int64_t n = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        m._refresh_progression_ui();
        ++n;
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (m.progression_refresh_count - before != n || m._velkane_reward_controls.size() != 5) {
        state.SkipWithError("the refresh did not run over the road page");
        return;
    }
    qv::bench::report_menu_cost(state, std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(n),
                                baseline);
}
BENCHMARK(BM_ProgressionRefresh);

}  // namespace

