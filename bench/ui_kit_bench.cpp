// The UI kit's per-update work against a baseline measured in the same run:
// copying one snapshot dictionary (what any reader of a snapshot pays).
// Minimap marks and a shop update run once per received snapshot; a button
// face is baked once per key for the whole run.
#include <benchmark/benchmark.h>

#include "sim/match_config.hpp"
#include "sim/match_runner.hpp"
#include "sim/snapshot.hpp"
#include "ui/hud/minimap_panel.hpp"
#include "ui/hud/shop_panel.hpp"
#include "ui/kit/ui_kit.hpp"

namespace {

const qv::Json& fixture_snapshot() {
    static const qv::Json snapshot = [] {
        qv::MatchConfig config = qv::MatchConfig::create(12, 5, qv::MatchConfig::DIFFICULTY_NORMAL);
        qv::MatchRunner runner = qv::MatchRunner::create(config);
        runner.run(900);
        return qv::MatchSnapshot::from_state(runner.match().state);
    }();
    return snapshot;
}

void BM_BaselineSnapshotCopy(benchmark::State& state) {
    const qv::Json& snap = fixture_snapshot();
    for (auto _ : state) {
        qv::Json copy = snap;
        benchmark::DoNotOptimize(copy);
    }
    state.counters["units"] = static_cast<double>(snap["units"].size());
}
BENCHMARK(BM_BaselineSnapshotCopy);

void BM_MinimapMarks(benchmark::State& state) {
    qv::ManualClock clock;
    qv::MinimapPanel map(&clock);
    qv::FixedAdvanceTextMetrics metrics;
    map.map_size_mu = {96000.0, 68000.0};
    map.layout({0, 0, 156, 146}, metrics);
    map.update_snapshot(std::make_shared<const qv::Json>(fixture_snapshot()), 0);
    map.update_camera_view({30000, 30000}, {16000, 10000});
    for (auto _ : state) {
        auto marks = map.marks();
        benchmark::DoNotOptimize(marks);
    }
}
BENCHMARK(BM_MinimapMarks);

void BM_ShopUpdatePlayer(benchmark::State& state) {
    qv::ShopPanel shop;
    shop.build();
    const qv::Json player = fixture_snapshot()["players"][0];
    for (auto _ : state) shop.update_player(player);
}
BENCHMARK(BM_ShopUpdatePlayer);

void BM_BakeButtonFace(benchmark::State& state) {
    const auto& tone = qv::UiKit::BUTTON_COLORS().at("green");
    for (auto _ : state) {
        auto img = qv::UiKit::_bake_rounded(tone.top, tone.bottom, tone.edge, false);
        benchmark::DoNotOptimize(img);
    }
}
BENCHMARK(BM_BakeButtonFace);

}  // namespace
