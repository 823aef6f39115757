// Cost of the stored form of a full 12-player match (the state hash, the
// restore) and of an engine tick, so that replays verifying at thousands of
// ticks a second can see what hashing every tick would cost them.
#include <benchmark/benchmark.h>

#include "sim/match.hpp"
#include "sim/match_runner.hpp"
#include "sim/match_state.hpp"

namespace {

// A 12-player match with its seeded structures and a few hundred units of a
// busy game.
qv::MatchState busy_state() {
    qv::MatchState state = qv::SimMatch::create(qv::MatchConfig::create(12, 99))->state;
    for (std::int64_t pid = 0; pid < 12; ++pid) {
        const qv::BaseState& base = state.bases[static_cast<std::size_t>(pid)];
        for (int k = 0; k < 50; ++k) {
            qv::UnitState unit;
            unit.id = state.next_unit_id++;
            unit.owner_id = pid;
            unit.x = base.x + 37 * k;
            unit.y = base.y - 53 * k;
            unit.roster_sequence = k;
            state.units.push_back(unit);
        }
    }
    return state;
}

// A state the engine itself reached: a 12-player all-bot match some
// thousands of ticks in, its event log included.
qv::MatchState played_state() {
    qv::MatchConfig config = qv::MatchConfig::create(12, 99, qv::MatchConfig::DIFFICULTY_HARD);
    config.bot_slots.clear();
    for (std::int32_t pid = 0; pid < 12; ++pid) config.bot_slots.push_back(pid);
    qv::MatchRunner runner = qv::MatchRunner::create(config);
    runner.run(4000);
    return runner.match().state;
}

void BM_StateHashPlayed12Players(benchmark::State& bench) {
    const qv::MatchState state = played_state();
    for (auto _ : bench) benchmark::DoNotOptimize(state.state_hash());
    bench.counters["units"] = static_cast<double>(state.units.size());
    bench.counters["events"] = static_cast<double>(state.events.size());
}
BENCHMARK(BM_StateHashPlayed12Players);

void BM_StateHash12Players(benchmark::State& bench) {
    const qv::MatchState state = busy_state();
    for (auto _ : bench) benchmark::DoNotOptimize(state.state_hash());
}
BENCHMARK(BM_StateHash12Players);

void BM_StateToDict12Players(benchmark::State& bench) {
    const qv::MatchState state = busy_state();
    for (auto _ : bench) benchmark::DoNotOptimize(state.to_dict());
}
BENCHMARK(BM_StateToDict12Players);

void BM_StateFromDict12Players(benchmark::State& bench) {
    const qv::Json dict = busy_state().to_dict();
    for (auto _ : bench) benchmark::DoNotOptimize(qv::MatchState::from_dict(dict));
}
BENCHMARK(BM_StateFromDict12Players);

void BM_Tick12Players(benchmark::State& bench) {
    const qv::MatchState start = busy_state();
    auto match = qv::SimMatch::from_state(start);
    if (match == nullptr) {
        bench.SkipWithError("the busy state was refused");
        return;
    }
    for (auto _ : bench) {
        match->tick();
        if (match->state.over) {
            // A decided match ticks as a no-op: start the busy state again, untimed.
            bench.PauseTiming();
            match = qv::SimMatch::from_state(start);
            bench.ResumeTiming();
        }
    }
}
BENCHMARK(BM_Tick12Players);

}  // namespace
