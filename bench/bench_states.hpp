#pragma once
// Match states the benchmarks measure, and the one baseline they are read
// against: a tick of the same state. Figures differ between machines; the
// ratio to a tick says what a host pays per tick it runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/match.hpp"
#include "sim/match_runner.hpp"

namespace qv_bench {

inline qv::MatchConfig all_bot_config(std::int64_t players, std::int64_t seed) {
    qv::MatchConfig config = qv::MatchConfig::create(players, seed, qv::MatchConfig::DIFFICULTY_HARD);
    config.bot_slots.clear();
    for (std::int64_t pid = 0; pid < players; ++pid) config.bot_slots.push_back(static_cast<std::int32_t>(pid));
    return config;
}

// The engine of a 12-player all-bot match after `ticks` ticks (fewer when it
// ends sooner), as the hosts and the server hold it.
inline std::shared_ptr<qv::SimMatch> played_match(std::int64_t ticks) {
    qv::MatchRunner runner = qv::MatchRunner::create(all_bot_config(12, 99));
    runner.run(ticks);
    return runner.shared_match();
}

// A 12-player match right after creation, filled with 50 units per player
// (or `per_player`): a far busier field than bots reach, to show how costs
// scale with units. Past 50 a player's units stand in further files of 50.
inline std::shared_ptr<qv::SimMatch> crowded_match(int per_player = 50) {
    qv::MatchState state = qv::SimMatch::create(qv::MatchConfig::create(12, 99))->state;
    for (std::int64_t pid = 0; pid < 12; ++pid) {
        const qv::BaseState& base = state.bases[static_cast<std::size_t>(pid)];
        for (int k = 0; k < per_player; ++k) {
            qv::UnitState unit;
            unit.id = state.next_unit_id++;
            unit.owner_id = pid;
            unit.x = base.x + 37 * (k % 50) + 300 * (k / 50);
            unit.y = base.y - 53 * (k % 50);
            unit.roster_sequence = k;
            unit.attack_cooldown = k % 4;
            unit.target_unit_id = k % 3 == 0 ? 1 : -1;
            state.units.push_back(unit);
        }
    }
    std::shared_ptr<qv::SimMatch> match = qv::SimMatch::from_state(state);
    if (match != nullptr) match->tick();  // the engine's caches as a running match holds them
    return match;
}

using BenchClock = std::chrono::steady_clock;

inline double elapsed_ns(BenchClock::time_point since) {
    return std::chrono::duration<double, std::nano>(BenchClock::now() - since).count();
}

// Ticks between fresh copies of the measured state: long enough that the
// copy's first tick (which regrows the copied event log) is a rounding error,
// short enough that the state stays the one named.
constexpr int STEADY_RUN_TICKS = 64;

// A copy of `match` that has already ticked once, untimed: the copied log and
// the engine's per-tick caches are as a running match holds them.
inline std::unique_ptr<qv::SimMatch> steady_copy(const qv::SimMatch& match) {
    auto copy = std::make_unique<qv::SimMatch>(match);
    copy->tick();
    return copy;
}

// Median time of one tick over steady runs of ticks on one copy of `match`.
inline double tick_cost_ns(const qv::SimMatch& match) {
    std::vector<double> samples;
    std::unique_ptr<qv::SimMatch> copy = steady_copy(match);
    for (int i = 0; i < 3 * STEADY_RUN_TICKS; ++i) {
        if (i % STEADY_RUN_TICKS == 0 || copy->state.over) copy = steady_copy(match);
        const auto start = BenchClock::now();
        copy->tick();
        samples.push_back(elapsed_ns(start));
    }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

// The baseline benchmark body: one tick per iteration of a steady run on one
// copy of `match`, a fresh copy (untimed; register with UseManualTime) every
// STEADY_RUN_TICKS ticks, so every iteration measures a tick of that state.
inline void run_tick_baseline(benchmark::State& bench, const qv::SimMatch& match) {
    std::unique_ptr<qv::SimMatch> copy = steady_copy(match);
    int run = 0;
    for (auto _ : bench) {
        if (++run == STEADY_RUN_TICKS || copy->state.over) {
            copy = steady_copy(match);
            run = 0;
        }
        const auto start = BenchClock::now();
        copy->tick();
        bench.SetIterationTime(elapsed_ns(start) / 1e9);
    }
}

// Reports the mean time of one iteration as a multiple of a tick of the same state.
inline void report_in_ticks(benchmark::State& bench, double total_ns, double tick_ns) {
    const double per_iteration = total_ns / static_cast<double>(std::max<benchmark::IterationCount>(bench.iterations(), 1));
    bench.counters["tick_us"] = tick_ns / 1000.0;
    bench.counters["in_ticks"] = tick_ns > 0 ? per_iteration / tick_ns : 0.0;
}

}  // namespace qv_bench
