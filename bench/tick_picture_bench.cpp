// The per-tick picture of a running match (stats, structure lists, sight and
// home-defence threats) refreshed over the same state again and again, as a
// tick does once after its commands; and the per-unit stat look-ups the unit
// pass makes after it. Read against BM_Tick12Players of match_state_bench.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/bench_states.hpp"
#include "sim/match_state.hpp"
#include "sim/tick_unit_cache.hpp"

namespace {

// Arg 0 and 1: a 12-player bot match early and late; 2: a duel mid-match.
const qv::MatchState& state_for(std::int64_t which) {
    static const std::shared_ptr<qv::SimMatch> early = qv_bench::played_match(1000);
    static const std::shared_ptr<qv::SimMatch> late = qv_bench::played_match(6000);
    static const std::shared_ptr<qv::SimMatch> duel = [] {
        qv::MatchRunner runner = qv::MatchRunner::create(qv_bench::all_bot_config(2, 99));
        runner.run(3000);
        return runner.shared_match();
    }();
    const qv::SimMatch* matches[] = {early.get(), late.get(), duel.get()};
    return matches[which]->state;
}

void BM_TickPictureRefresh(benchmark::State& bench) {
    const qv::MatchState& state = state_for(bench.range(0));
    qv::SimMatch::TickUnitCache cache;
    cache.refresh(state);
    for (auto _ : bench) {
        cache.refresh(state);
        benchmark::DoNotOptimize(cache.visible_structures(0).size());
    }
    bench.counters["units"] = static_cast<double>(state.units.size());
    bench.counters["structures"] = static_cast<double>(state.barricades.size());
}
BENCHMARK(BM_TickPictureRefresh)->ArgName("state")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Every unit's combat stats, twice (the unit pass asks more than once), after a refresh.
void BM_TickPictureUnitStats(benchmark::State& bench) {
    const qv::MatchState& state = state_for(bench.range(0));
    qv::SimMatch::TickUnitCache cache;
    cache.refresh(state);
    for (auto _ : bench) {
        cache.refresh(state);
        std::int64_t sum = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (const qv::UnitState& unit : state.units) {
                if (cache.has_stats(unit.owner_id)) sum += cache.combat_stats(state, unit).damage;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    bench.counters["units"] = static_cast<double>(state.units.size());
}
BENCHMARK(BM_TickPictureUnitStats)->ArgName("state")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Every player asking whether it sees every garage, eight times over (as the
// structure search of its units does), after a refresh.
void BM_TickPicturePointSight(benchmark::State& bench) {
    const qv::MatchState& state = state_for(bench.range(0));
    qv::SimMatch::TickUnitCache cache;
    cache.refresh(state);
    for (auto _ : bench) {
        cache.refresh(state);
        std::int64_t seen = 0;
        for (int round = 0; round < 8; ++round) {
            for (std::int64_t pid = 0; pid < static_cast<std::int64_t>(state.players.size()); ++pid) {
                for (const qv::BaseState& garage : state.bases) {
                    seen += cache.point_visible(pid, garage.x, garage.y) ? 1 : 0;
                }
            }
        }
        benchmark::DoNotOptimize(seen);
    }
    bench.counters["players"] = static_cast<double>(state.players.size());
}
BENCHMARK(BM_TickPicturePointSight)->ArgName("state")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
