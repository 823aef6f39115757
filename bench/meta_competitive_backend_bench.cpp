// The balance tooling drives an in-memory competitive service through
// thousands of ranked duels: the cost of one result must not grow with the
// number of accounts (100 is the baseline of the same run). The near-me board
// walks every account once, so it is measured at both sizes too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "meta/competitive/competitive_backend_mock.hpp"

namespace {

constexpr std::int64_t T0 = 1'800'000'000;
constexpr std::uint64_t ACTIVE_PLAYERS = 100;

std::string numbered(std::string prefix, std::int64_t n) {
    prefix += std::to_string(n);
    return prefix;
}

// `count` accounts, each with a played duel profile.
bool populate(qv::CompetitiveBackendMock& service, std::int64_t count, std::vector<std::string>& ids) {
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string id = numbered("acct_", i);
        if (!service.create_guest(numbered("device_", i), id).value("applied", false)) return false;
        ids.push_back(id);
    }
    for (std::int64_t i = 0; i + 1 < count; i += 2) {
        const qv::Json answer = service.record_ranked_placement(numbered("seed_", i), "ranked_duel_v1",
                                                                {ids[i], ids[i + 1]}, T0 + i);
        if (!answer.value("applied", false)) return false;
    }
    return true;
}

// The in-memory service of one benchmark run, with state.range(0) accounts.
struct Ladder {
    qv::ManualClock clock{0, T0};
    qv::CompetitiveBackendMock service{"", clock};
    std::vector<std::string> ids;

    // False, with the run marked failed, when the set-up was refused.
    bool set_up(benchmark::State& state) {
        if (populate(service, state.range(0), ids)) return true;
        state.SkipWithError("could not set up the accounts");
        return false;
    }
};

void BM_RankedResult(benchmark::State& state) {
    Ladder ladder;
    if (!ladder.set_up(state)) return;
    qv::CompetitiveBackendMock& service = ladder.service;
    const std::vector<std::string>& ids = ladder.ids;
    // The same walk of pairs among the first 100 accounts at every size, so
    // that only the number of accounts held differs between the runs.
    const std::uint64_t count = std::min<std::uint64_t>(ACTIVE_PLAYERS, ids.size());
    std::uint64_t n = 0;
    for (auto _ : state) {
        // A fixed walk of pairs that never meets itself.
        const std::string& a = ids[(n * 7919U) % count];
        const std::string& b = ids[(n * 7919U + 1U + n % (count - 1U)) % count];
        const qv::Json answer = service.record_ranked_placement(numbered("m_", static_cast<std::int64_t>(n)),
                                                                "ranked_duel_v1", {a, b},
                                                                T0 + 1000 + static_cast<std::int64_t>(n));
        if (!answer.value("applied", false)) {
            state.SkipWithError("a ranked result was refused");
            return;
        }
        ++n;
    }
    state.counters["results_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RankedResult)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_NearMeBoard(benchmark::State& state) {
    Ladder ladder;
    if (!ladder.set_up(state)) return;
    const std::string& me = ladder.ids[ladder.ids.size() / 2];
    for (auto _ : state) {
        const qv::Json board = ladder.service.leaderboard("ranked_duel_v1", "near_me", me);
        if (board.size() != qv::CompetitiveBackendMock::NEAR_ME_ROWS) {
            state.SkipWithError("the near-me window is not full");
            return;
        }
        benchmark::DoNotOptimize(board);
    }
}
BENCHMARK(BM_NearMeBoard)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
