// The economy simulator's default season against its rolls alone: the same
// number of string-hash rolls over the same texts, without the economy. Read
// BM_EconomyDefaultSeason as a ratio to BM_EconomyRollsAlone (goal: within 3x).
#include <benchmark/benchmark.h>

#include "core/dict.hpp"
#include "meta/profile/economy_simulator.hpp"

namespace {

using qv::EconomySimulator;

// The rolls a default season makes, decided the same way: each player's
// segment, each day's activity and, on an active day, supply, match count,
// faction, one result per match, two missions and the first reroll.
std::int64_t rolls_of_a_season(std::int64_t players, std::int64_t days, std::int64_t seed) {
    std::int64_t sum = 0;
    for (std::int64_t p = 0; p < players; ++p) {
        const std::int64_t segment_roll = EconomySimulator::roll(seed, p, 0, 0, 100);
        const auto& segment = EconomySimulator::SEGMENTS[segment_roll < 55 ? 0 : segment_roll < 90 ? 1 : 2];
        for (std::int64_t d = 0; d < days; ++d) {
            if (EconomySimulator::roll(seed, p, d, 1, 100) >= segment.active_percent) continue;
            sum += EconomySimulator::roll(seed, p, d, 2, 100);
            const std::int64_t matches =
                segment.min_matches + EconomySimulator::roll(seed, p, d, 3, segment.max_matches - segment.min_matches + 1);
            sum += EconomySimulator::roll(seed, p, d, 4, 4);
            for (std::int64_t m = 0; m < matches; ++m) sum += EconomySimulator::roll(seed, p, d, 20 + m, 100);
            sum += EconomySimulator::roll(seed, p, d, 100, 6) + EconomySimulator::roll(seed, p, d, 101, 5);
            sum += EconomySimulator::roll(seed, p, d, 150, 100);
        }
    }
    return sum;
}

void BM_EconomyRollsAlone(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(rolls_of_a_season(EconomySimulator::DEFAULT_PLAYER_COUNT,
                                                   EconomySimulator::DEFAULT_SEASON_DAYS, EconomySimulator::DEFAULT_SEED));
    }
}
BENCHMARK(BM_EconomyRollsAlone)->Unit(benchmark::kMillisecond);

void BM_EconomyDefaultSeason(benchmark::State& state) {
    for (auto _ : state) {
        const qv::Json report = EconomySimulator::simulate();
        if (qv::Dict::get_int(report, "player_count", 0) != EconomySimulator::DEFAULT_PLAYER_COUNT) {
            state.SkipWithError("the default season did not run its players");
            return;
        }
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_EconomyDefaultSeason)->Unit(benchmark::kMillisecond);

}  // namespace
