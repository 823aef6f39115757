// Whole all-bot matches on one core: ticks per second and matches per second
// for duels, four players and the full twelve-player arena, run through the
// same runner loop as hosts, servers and replay verification.
#include <benchmark/benchmark.h>

#include "bench/bench_states.hpp"
#include "sim/match_runner.hpp"

namespace {

using qv_bench::all_bot_config;

void BM_WholeBotMatch(benchmark::State& bench) {
    const std::int64_t players = bench.range(0);
    std::int64_t seed = 1;
    std::int64_t ticks = 0;
    std::int64_t matches = 0;
    for (auto _ : bench) {
        qv::MatchRunner runner = qv::MatchRunner::create(all_bot_config(players, seed++));
        while (runner.step()) {
        }
        ticks += runner.match().state.tick;
        ++matches;
    }
    bench.counters["ticks_per_second"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    bench.counters["matches_per_second"] = benchmark::Counter(static_cast<double>(matches), benchmark::Counter::kIsRate);
    bench.counters["ticks_per_match"] = static_cast<double>(ticks) / static_cast<double>(matches > 0 ? matches : 1);
}
BENCHMARK(BM_WholeBotMatch)->Arg(2)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond);

}  // namespace
