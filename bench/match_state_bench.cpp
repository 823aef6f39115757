// Cost of the stored form of a 12-player match (the state hash, the
// dictionary and the restore) in ticks of the same state, so that replays
// verifying thousands of ticks a second can see what hashing every tick costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/bench_states.hpp"
#include "core/digest.hpp"
#include "core/json_text.hpp"
#include "sim/match_state.hpp"

namespace {

// A late state whose log is as long as a match of 72,000 ticks leaves it.
std::shared_ptr<qv::SimMatch> long_log_match() {
    std::shared_ptr<qv::SimMatch> match = qv_bench::played_match(8000);
    auto copy = std::make_shared<qv::SimMatch>(*match);
    const std::size_t played = copy->state.events.size();
    for (std::size_t i = 0; copy->state.events.size() < 120000; ++i) {
        copy->state.log_event(copy->state.events[i % played].substr(copy->state.events[i % played].find(' ') + 1));
    }
    return copy;
}

// Arg 0 and 1: a 12-player bot match early and late; 2: the late one with
// the log of a very long match; 3: the crowded field.
const qv::SimMatch& match_for(std::int64_t which) {
    static const std::shared_ptr<qv::SimMatch> early = qv_bench::played_match(1000);
    static const std::shared_ptr<qv::SimMatch> late = qv_bench::played_match(8000);
    static const std::shared_ptr<qv::SimMatch> long_log = long_log_match();
    static const std::shared_ptr<qv::SimMatch> crowded = qv_bench::crowded_match();
    const qv::SimMatch* matches[] = {early.get(), late.get(), long_log.get(), crowded.get()};
    return *matches[which];
}

template <class Work>
void run_in_ticks(benchmark::State& bench, Work work) {
    const qv::SimMatch& match = match_for(bench.range(0));
    const double tick_ns = qv_bench::tick_cost_ns(match);
    const auto start = qv_bench::BenchClock::now();
    for (auto _ : bench) work(match.state);
    qv_bench::report_in_ticks(bench, qv_bench::elapsed_ns(start), tick_ns);
    bench.counters["units"] = static_cast<double>(match.state.units.size());
    bench.counters["events"] = static_cast<double>(match.state.events.size());
}

void BM_StateHash12Players(benchmark::State& bench) {
    run_in_ticks(bench, [](const qv::MatchState& state) { benchmark::DoNotOptimize(state.state_hash()); });
}
BENCHMARK(BM_StateHash12Players)->ArgName("state")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The digest pass alone over as many bytes as the state's stored text: what
// the hash must pay however its text is written. The state hash less this
// figure is the writing, which the kept log text holds flat as the log grows.
void BM_StateHashDigestPass12Players(benchmark::State& bench) {
    const std::string bytes(qv::JsonText::plain(match_for(bench.range(0)).state.to_dict()).size(), 'x');
    run_in_ticks(bench, [&bytes](const qv::MatchState&) {
        qv::Digest::Sha256 digest;
        digest.update(bytes);
        benchmark::DoNotOptimize(digest.hex());
    });
    bench.counters["text_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_StateHashDigestPass12Players)->ArgName("state")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_StateToDict12Players(benchmark::State& bench) {
    run_in_ticks(bench, [](const qv::MatchState& state) { benchmark::DoNotOptimize(state.to_dict()); });
}
BENCHMARK(BM_StateToDict12Players)->ArgName("state")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_StateFromDict12Players(benchmark::State& bench) {
    const qv::Json dict = match_for(bench.range(0)).state.to_dict();
    run_in_ticks(bench, [&dict](const qv::MatchState&) { benchmark::DoNotOptimize(qv::MatchState::from_dict(dict)); });
}
BENCHMARK(BM_StateFromDict12Players)->ArgName("state")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The baseline: one tick of a copy of the same state, so every iteration
// measures the same work however long the run.
void BM_Tick12Players(benchmark::State& bench) { qv_bench::run_tick_baseline(bench, match_for(bench.range(0))); }
BENCHMARK(BM_Tick12Players)->ArgName("state")->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What one unit costs a tick as the field fills: crowded fields of 300 to
// 2004 units, each timed as the baseline is; per_unit_us should stay flat.
void BM_TickCrowdedPerUnit(benchmark::State& bench) {
    const std::shared_ptr<qv::SimMatch> match = qv_bench::crowded_match(static_cast<int>(bench.range(0)) / 12);
    if (match == nullptr) {
        bench.SkipWithError("the crowded field did not restore");
        return;
    }
    const auto units = static_cast<double>(match->state.units.size());
    const double tick_ns = qv_bench::tick_cost_ns(*match);
    qv_bench::run_tick_baseline(bench, *match);
    bench.counters["units"] = units;
    bench.counters["per_unit_us"] = tick_ns / 1000.0 / units;
}
BENCHMARK(BM_TickCrowdedPerUnit)->ArgName("units")->Arg(300)->Arg(600)->Arg(1200)->Arg(2004)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
