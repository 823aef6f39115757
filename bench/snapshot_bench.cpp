// Cost of a full and a compact snapshot of a busy 12-player match: the local
// host builds the full form after every batch of ticks, the server builds the
// compact form at every capture, so both sit on the hot path.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "core/json_text.hpp"
#include "sim/match.hpp"
#include "sim/match_state.hpp"
#include "sim/snapshot.hpp"

namespace {

constexpr std::int64_t PLAYERS = 12;
constexpr std::int64_t TICKS = 200;
constexpr std::size_t UNITS_PER_PLAYER = 40;

// A 12-player match some hundred ticks in, topped up with the units and
// trader of a busy game where the engine has not made them.
qv::MatchState busy_state() {
    auto match = qv::SimMatch::create(qv::MatchConfig::create(PLAYERS, 20240611));
    for (std::int64_t i = 0; i < TICKS; ++i) match->tick();
    qv::MatchState state = match->state;

    if (state.traders.empty()) {
        qv::TraderState trader;
        trader.x = 40000;
        trader.y = 40000;
        state.traders.push_back(trader);
    }
    const std::size_t wanted = UNITS_PER_PLAYER * static_cast<std::size_t>(PLAYERS);
    for (std::size_t k = 0; state.units.size() < wanted; ++k) {
        const std::int64_t pid = static_cast<std::int64_t>(k % PLAYERS);
        const qv::BaseState& base = state.bases[static_cast<std::size_t>(pid)];
        const std::int64_t n = static_cast<std::int64_t>(k / PLAYERS);
        qv::UnitState unit;
        unit.id = state.next_unit_id++;
        unit.owner_id = pid;
        unit.x = base.x + 37 * n;
        unit.y = base.y - 53 * n;
        unit.attack_cooldown = n % 4;
        unit.target_unit_id = n % 3 == 0 ? 1 : -1;
        if (n == 0) {
            unit.is_hero = true;
            unit.hero_id = "aegis_marshal";
            unit.archetype_id = "hero";
            unit.combat_branch = "hero";
        } else if (n == 1) {
            unit.is_super = true;
            unit.archetype_id = "super";
            unit.combat_branch = "super";
        }
        state.units.push_back(unit);
    }
    return state;
}

void report_size(benchmark::State& bench, const qv::MatchState& state, bool compact) {
    const std::string text = qv::JsonText::plain(qv::MatchSnapshot::from_state(state, compact));
    bench.counters["units"] = static_cast<double>(state.units.size());
    bench.counters["json_bytes"] = static_cast<double>(text.size());
}

void BM_FullSnapshot12Players(benchmark::State& bench) {
    const qv::MatchState state = busy_state();
    for (auto _ : bench) benchmark::DoNotOptimize(qv::MatchSnapshot::from_state(state, false));
    report_size(bench, state, false);
}
BENCHMARK(BM_FullSnapshot12Players)->Unit(benchmark::kMicrosecond);

void BM_CompactSnapshot12Players(benchmark::State& bench) {
    const qv::MatchState state = busy_state();
    for (auto _ : bench) benchmark::DoNotOptimize(qv::MatchSnapshot::from_state(state, true));
    report_size(bench, state, true);
}
BENCHMARK(BM_CompactSnapshot12Players)->Unit(benchmark::kMicrosecond);

// The build alone: the caller's release of the dictionary is left out of the timing.
void BM_FullSnapshotBuildOnly12Players(benchmark::State& bench) {
    const qv::MatchState state = busy_state();
    for (auto _ : bench) {
        qv::Json snapshot = qv::MatchSnapshot::from_state(state, false);
        benchmark::DoNotOptimize(snapshot);
        bench.PauseTiming();
        snapshot = qv::Json();
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_FullSnapshotBuildOnly12Players)->Unit(benchmark::kMicrosecond);

void BM_CompactSnapshotBuildOnly12Players(benchmark::State& bench) {
    const qv::MatchState state = busy_state();
    for (auto _ : bench) {
        qv::Json snapshot = qv::MatchSnapshot::from_state(state, true);
        benchmark::DoNotOptimize(snapshot);
        bench.PauseTiming();
        snapshot = qv::Json();
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_CompactSnapshotBuildOnly12Players)->Unit(benchmark::kMicrosecond);

}  // namespace
