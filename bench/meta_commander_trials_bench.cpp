// Verifying a full-length trial receipt (36,000 ticks against the easy bot)
// beside the plain simulation of the same match.
#include <benchmark/benchmark.h>

#include "core/clock.hpp"
#include "meta/competitive/commander_trials.hpp"
#include "net/hosts/local_match_host.hpp"
#include "sim/match.hpp"
#include "sim/match_runner.hpp"

namespace qv {
namespace {

// One finished trial: the packet that set it up and the receipt of the match played from it.
// full_trial() fills it, and both benchmarks read the same instance, so their "ticks" counters
// carry the same figure.
struct Trial {
    Json packet;
    Json receipt;
};

// Built at the first call and kept for the whole program. Both benchmarks call it before their
// timing loop, so playing the match is not timed.
const Trial& full_trial() {
    static const Trial trial = [] {
        Trial t;
        t.packet = CommanderTrials::local_seven_day_pack("guest_bench", 24000)[0];
        ManualClock clock;
        LocalMatchHost host(WorkerPool::shared(), clock);
        host.threaded_snapshots_enabled = false;
        host.max_ticks_per_advance = 2000;
        host.start_match(*CommanderTrials::config_for_packet(t.packet, "human"));
        host.submit_command(SimCommand::buy_upgrade(0, "weapon"));
        // The frame cap ends the loop even if the host never reports the match as over.
        for (int frame = 0; frame < 100000 && !host.is_over(); ++frame) host.advance(0.5);
        host.shutdown();
        // The receipt is built from the stopped host, so the host must still exist here. The
        // returned trial holds only JSON and outlives both host and clock.
        t.receipt = CommanderTrials::build_receipt(t.packet, &host, "guest_bench", clock);
        return t;
    }();
    return trial;
}

void BM_PlainTrialSimulation(benchmark::State& state) {
    const Trial& trial = full_trial();
    const std::int64_t ticks = trial.receipt.value("duration_ticks", 0);
    for (auto _ : state) {
        auto config = CommanderTrials::config_for_packet(trial.packet, "human");
        MatchRunner runner(SimMatch::create(*config));
        // The tick limit is tested first, so no step is taken past the receipt's duration; step()
        // returning false ends the run sooner.
        while (runner.match().state.tick < ticks && runner.step()) {
        }
        benchmark::DoNotOptimize(runner.match().state.tick);
    }
    state.counters["ticks"] = static_cast<double>(ticks);
}
BENCHMARK(BM_PlainTrialSimulation)->Unit(benchmark::kMillisecond);

void BM_VerifyReceipt(benchmark::State& state) {
    const Trial& trial = full_trial();
    for (auto _ : state) {
        const Json verdict = CommanderTrials::verify_receipt(trial.receipt, trial.packet);
        // A missing "accepted" counts as a refusal. It fails the run with its reason, so the time
        // of a refusal is not reported as that of a verification.
        if (!verdict.value("accepted", false)) {
            state.SkipWithError(("receipt refused: " + verdict.value("reason", std::string())).c_str());
            return;
        }
        benchmark::DoNotOptimize(verdict);
    }
    state.counters["ticks"] = static_cast<double>(trial.receipt.value("duration_ticks", 0));
}
BENCHMARK(BM_VerifyReceipt)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
