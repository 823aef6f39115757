// The local host on a twelve-player match. Two questions:
//  - what one frame costs the main thread (the goal: well under 1 ms, so a
//    phone keeps its 16 ms frame) with the threaded simulation, against the
//    main-thread path as the baseline;
//  - how many ticks per second the threaded host runs, against the bare
//    MatchRunner loop it drives.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/worker_pool.hpp"
#include "net/hosts/local_match_host.hpp"
#include "sim/match_runner.hpp"

namespace {

qv::MatchConfig twelve_players(std::int64_t seed) {
    qv::MatchConfig config = qv::MatchConfig::create(12, seed, qv::MatchConfig::DIFFICULTY_NORMAL);
    config.max_ticks = 0;  // runs as long as the benchmark needs
    return config;
}

std::unique_ptr<qv::LocalMatchHost> make_host(qv::WorkerPool& pool, bool threaded, std::int64_t seed) {
    auto host = std::make_unique<qv::LocalMatchHost>(pool);
    host->threaded_simulation_enabled = threaded;
    host->threaded_snapshots_enabled = false;
    host->max_ticks_per_advance = 1;  // the mobile setting
    host->start_match(twelve_players(seed));
    host->snapshot_updated.connect([](const qv::Json& snapshot) { benchmark::DoNotOptimize(snapshot.size()); });
    return host;
}

// Main-thread time of one 16 ms frame's `advance`. Frames come every 2 ms of
// wall time, so jobs finish between polls as on a device that keeps up.
void BM_HostFrameMainThreadCost(benchmark::State& bench) {
    const bool threaded = bench.range(0) != 0;
    qv::WorkerPool pool(2);
    std::int64_t seed = 7;
    auto host = make_host(pool, threaded, seed);
    double worst_ms = 0.0;
    std::int64_t over_one_ms = 0;
    for (auto _ : bench) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (host->is_over()) host = make_host(pool, threaded, ++seed);
        const auto start = std::chrono::steady_clock::now();
        host->advance(0.016);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        bench.SetIterationTime(spent.count());
        worst_ms = std::max(worst_ms, spent.count() * 1000.0);
        over_one_ms += spent.count() > 0.001 ? 1 : 0;
    }
    host->shutdown();
    bench.counters["worst_frame_ms"] = worst_ms;
    bench.counters["frames_over_1ms"] = static_cast<double>(over_one_ms);
    bench.counters["ticks"] = static_cast<double>(host->sim->state.tick);
    bench.SetLabel(threaded ? "threaded simulation" : "main-thread baseline");
}
BENCHMARK(BM_HostFrameMainThreadCost)->Arg(0)->Arg(1)->UseManualTime()->Iterations(600)->Unit(benchmark::kMicrosecond);

// Bare loop: MatchRunner steps, no host, no snapshot.
void BM_MatchRunnerTicks(benchmark::State& bench) {
    std::int64_t seed = 7;
    auto runner = std::make_unique<qv::MatchRunner>(qv::MatchRunner::create(twelve_players(seed)));
    std::int64_t ticks = 0;
    for (auto _ : bench) {
        for (int i = 0; i < 5; ++i) {
            if (!runner->step()) runner = std::make_unique<qv::MatchRunner>(qv::MatchRunner::create(twelve_players(++seed)));
            ++ticks;
        }
    }
    bench.counters["ticks_per_second"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    bench.SetLabel("baseline");
}
BENCHMARK(BM_MatchRunnerTicks)->UseRealTime()->Unit(benchmark::kMillisecond);

// The threaded host flat out: five-tick jobs, each with its snapshot (full
// or compact), the main thread waiting for every one.
void BM_ThreadedHostTicks(benchmark::State& bench) {
    const bool compact = bench.range(0) != 0;
    qv::WorkerPool pool(2);
    std::int64_t seed = 7;
    auto host = make_host(pool, true, seed);
    host->max_ticks_per_advance = 5;
    host->mobile_compact_snapshots = compact;
    std::int64_t ticks = 0;
    for (auto _ : bench) {
        if (host->is_over()) {
            host = make_host(pool, true, ++seed);
            host->max_ticks_per_advance = 5;
            host->mobile_compact_snapshots = compact;
        }
        const std::int64_t before = host->sim->state.tick;
        host->advance(0.5);
        host->shutdown();
        ticks += host->sim->state.tick - before;
    }
    bench.counters["ticks_per_second"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    bench.SetLabel(compact ? "compact snapshots" : "full snapshots");
}
BENCHMARK(BM_ThreadedHostTicks)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
