// Repeat detection of the profile's credit path goes through its in-memory
// index, so its cost must stay flat as the journal (never pruned) grows.
// Read the large-journal figures as ratios to the 16-entry baseline.
#include <benchmark/benchmark.h>

#include <string>

#include "core/clock.hpp"
#include "core/dict.hpp"
#include "meta/profile/player_progression.hpp"

namespace {

// Fills a profile that is never written with range(0) credits; false (and
// the run marked failed) when any set-up credit is refused.
bool fill(benchmark::State& state, qv::PlayerProgression& profile) {
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        const qv::Json r = profile._apply_reward("offline_match:m" + std::to_string(i), 20, 8,
                                                 "offline_match_completed", qv::Json::object(), 30);
        if (!qv::Dict::get_bool(r, "applied", false)) {
            state.SkipWithError("journal set-up credit refused");
            return false;
        }
    }
    return true;
}

void BM_ProfileRepeatCredit(benchmark::State& state) {
    qv::ManualClock clock;
    qv::PlayerProgression profile("", clock);
    if (!fill(state, profile)) return;
    const std::string known = "offline_match:m" + std::to_string(state.range(0) / 2);
    for (auto _ : state) {
        const qv::Json r = profile._apply_reward(known, 20, 8, "offline_match_completed", qv::Json::object(), 30);
        benchmark::DoNotOptimize(r);
    }
    if (!profile.has_reward(known)) state.SkipWithError("repeat id lost from the index");
}
BENCHMARK(BM_ProfileRepeatCredit)->Arg(16)->Arg(16384);

void BM_ProfileNewCredit(benchmark::State& state) {
    qv::ManualClock clock;
    qv::PlayerProgression profile("", clock);
    if (!fill(state, profile)) return;
    std::int64_t next = 0;
    for (auto _ : state) {
        const qv::Json r = profile._apply_reward("bench:" + std::to_string(next++), 20, 8, "offline_match_completed",
                                                 qv::Json::object(), 30);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ProfileNewCredit)->Arg(16)->Arg(16384);

}  // namespace
