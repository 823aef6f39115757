// Cost of the full and the compact snapshot, each built and released as a
// caller does, in ticks of the same state: the local host builds the full form
// after every batch of ticks, the server the compact form at every capture.
// The text forms are what a caller pays that only hashes or sends the text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/bench_states.hpp"
#include "core/json_text.hpp"
#include "sim/match_runner.hpp"
#include "sim/snapshot.hpp"

namespace {

// Arg 0 and 1: a 12-player bot match early and late; arg 2: the crowded field.
const qv::SimMatch& match_for(std::int64_t which) {
    static const std::shared_ptr<qv::SimMatch> early = qv_bench::played_match(1000);
    static const std::shared_ptr<qv::SimMatch> late = qv_bench::played_match(8000);
    static const std::shared_ptr<qv::SimMatch> crowded = qv_bench::crowded_match();
    return which == 0 ? *early : which == 1 ? *late : *crowded;
}

void run_snapshots(benchmark::State& bench, bool compact, bool text) {
    const qv::SimMatch& match = match_for(bench.range(0));
    const double tick_ns = qv_bench::tick_cost_ns(match);
    const auto start = qv_bench::BenchClock::now();
    for (auto _ : bench) {
        if (text) {
            std::string snapshot = qv::MatchSnapshot::plain_text(match.state, compact);
            benchmark::DoNotOptimize(snapshot);
        } else {
            qv::Json snapshot = qv::MatchSnapshot::from_state(match.state, compact);
            benchmark::DoNotOptimize(snapshot);
        }
    }
    qv_bench::report_in_ticks(bench, qv_bench::elapsed_ns(start), tick_ns);
    bench.counters["units"] = static_cast<double>(match.state.units.size());
    bench.counters["json_bytes"] =
        static_cast<double>(qv::JsonText::plain(qv::MatchSnapshot::from_state(match.state, compact)).size());
}

void BM_FullSnapshot12Players(benchmark::State& bench) { run_snapshots(bench, false, false); }
BENCHMARK(BM_FullSnapshot12Players)->ArgName("state")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_CompactSnapshot12Players(benchmark::State& bench) { run_snapshots(bench, true, false); }
BENCHMARK(BM_CompactSnapshot12Players)->ArgName("state")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The same snapshots as text, for callers that hash, send or store them.
void BM_FullSnapshotText12Players(benchmark::State& bench) { run_snapshots(bench, false, true); }
BENCHMARK(BM_FullSnapshotText12Players)->ArgName("state")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_CompactSnapshotText12Players(benchmark::State& bench) { run_snapshots(bench, true, true); }
BENCHMARK(BM_CompactSnapshotText12Players)->ArgName("state")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The compact text as the game server captures it for a broadcast, on a
// mid-match 12-player state (arg 0) and a duel (arg 1); "copy_ns" is what
// the server's own copy of that text costs, for comparison.
const qv::SimMatch& server_match_for(std::int64_t which) {
    static const std::shared_ptr<qv::SimMatch> twelve = qv_bench::played_match(4000);
    static const std::shared_ptr<qv::SimMatch> duel = [] {
        qv::MatchRunner runner = qv::MatchRunner::create(qv_bench::all_bot_config(2, 99));
        runner.run(1500);
        return runner.shared_match();
    }();
    return which == 0 ? *twelve : *duel;
}

void BM_ServerSnapshotText(benchmark::State& bench) {
    const qv::SimMatch& match = server_match_for(bench.range(0));
    std::size_t bytes = 0;
    for (auto _ : bench) {
        std::string text = qv::MatchSnapshot::plain_text(match.state, true);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    const std::string text = qv::MatchSnapshot::plain_text(match.state, true);
    constexpr int COPIES = 2000;
    const auto start = qv_bench::BenchClock::now();
    for (int i = 0; i < COPIES; ++i) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy);
    }
    bench.counters["copy_ns"] = qv_bench::elapsed_ns(start) / COPIES;
    bench.counters["text_bytes"] = static_cast<double>(bytes);
    bench.counters["units"] = static_cast<double>(match.state.units.size());
    bench.counters["players"] = static_cast<double>(match.state.players.size());
}
BENCHMARK(BM_ServerSnapshotText)->ArgName("duel")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// The baseline of the figures above: one tick of a copy of the same state.
void BM_Tick12Players(benchmark::State& bench) { qv_bench::run_tick_baseline(bench, match_for(bench.range(0))); }
BENCHMARK(BM_Tick12Players)->ArgName("state")->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
