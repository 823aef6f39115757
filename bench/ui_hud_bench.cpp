// The HUD's cost per received snapshot of a 12-player match: the update of
// every text, bar and command state, and the layout and draw-list build of
// one frame. Baseline in the same run: copying the snapshot dictionary, the
// least any reader of a snapshot pays.
#include <benchmark/benchmark.h>

#include <memory>

#include "sim/match_config.hpp"
#include "sim/match_runner.hpp"
#include "sim/snapshot.hpp"
#include "ui/hud/hud.hpp"

namespace {

// Shared, as the match scene hands the HUD its fog copy: the HUD keeps a
// reference, never a copy.
const std::vector<std::shared_ptr<const qv::Json>>& fixture_snapshots() {
    static const std::vector<std::shared_ptr<const qv::Json>> snaps = [] {
        qv::MatchConfig config = qv::MatchConfig::create(12, 5, qv::MatchConfig::DIFFICULTY_NORMAL);
        qv::MatchRunner runner = qv::MatchRunner::create(config);
        runner.run(900);
        std::vector<std::shared_ptr<const qv::Json>> out;
        for (int i = 0; i < 8; ++i) {
            runner.run(5);
            out.push_back(std::make_shared<const qv::Json>(qv::MatchSnapshot::from_state(runner.match().state)));
        }
        return out;
    }();
    return snaps;
}

struct Rig {
    qv::ManualClock clock{1000};
    qv::HudViewport viewport{{1280.0f, 720.0f}};
    qv::FixedAdvanceTextMetrics metrics;
    std::unique_ptr<qv::MatchHud> hud;
    Rig() {
        hud = std::make_unique<qv::MatchHud>(qv::MatchHud::Services{nullptr, nullptr, &clock, &viewport, &metrics});
        hud->build();
        hud->_set_player_stats_expanded(true);
    }
};

void BM_BaselineSnapshotCopy(benchmark::State& state) {
    const auto& snaps = fixture_snapshots();
    std::size_t i = 0;
    for (auto _ : state) {
        qv::Json copy = *snaps[i++ % snaps.size()];
        benchmark::DoNotOptimize(copy);
    }
    state.counters["units"] = static_cast<double>((*snaps[0])["units"].size());
}
BENCHMARK(BM_BaselineSnapshotCopy);

void BM_HudUpdateSnapshot(benchmark::State& state) {
    Rig rig;
    const auto& snaps = fixture_snapshots();
    std::size_t i = 0;
    for (auto _ : state) {
        rig.hud->update_snapshot(snaps[i++ % snaps.size()], 0);
        rig.clock.advance_ms(100);
    }
}
BENCHMARK(BM_HudUpdateSnapshot);

void BM_HudDrawList(benchmark::State& state) {
    Rig rig;
    rig.hud->update_snapshot(fixture_snapshots()[0], 0);
    qv::engine::DrawList list;
    for (auto _ : state) {
        list.clear({0, 0, 1280, 720});
        rig.hud->draw_into(list);
        benchmark::DoNotOptimize(list.vertices().data());
    }
    state.counters["vertices"] = static_cast<double>(list.vertices().size());
}
BENCHMARK(BM_HudDrawList);

// What the match scene pays per snapshot on a phone: the update and one frame.
void BM_HudUpdateAndDraw(benchmark::State& state) {
    Rig rig;
    const auto& snaps = fixture_snapshots();
    qv::engine::DrawList list;
    std::size_t i = 0;
    for (auto _ : state) {
        rig.hud->update_snapshot(snaps[i++ % snaps.size()], 0);
        rig.clock.advance_ms(100);
        list.clear({0, 0, 1280, 720});
        rig.hud->draw_into(list);
        benchmark::DoNotOptimize(list.vertices().data());
    }
}
BENCHMARK(BM_HudUpdateAndDraw);

}  // namespace
