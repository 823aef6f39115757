// What the bot league costs on top of the simulation it plays, and how fast
// its replays verify.
//
// BM_LeagueLaneAgainstPlainMatch plays the same twelve-player match three
// times per iteration, interleaved: as a plain SimMatch with its bots (the
// baseline), on the authoritative runtime alone (its tick hashes, driven tick
// by tick as a lane drives it), and as the
// league's first lane (the runtime, the audit of every tick, the progress
// saves of the state file). It reports ticks per CPU second of each and their
// ratios; the goal for the league's own audits and bookkeeping is within
// 10 % of the runtime it drives (league_to_runtime at least 0.9), and for the
// lane within 10 % of the plain match (league_to_plain at least 0.9) with
// whichever lanes the digest has.
//
// BM_LeagueLaneBesideWorkerAgainstPlainMatch plays the lane as an unending
// league does, its status server listening and a replay worker running,
// against the plain match: the cost of polling both before every lane step.
//
// BM_LeagueReplayVerification re-simulates a finished league match from its
// artifact on one core: replays verified per second per core.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench/digest_lanes.hpp"
#include "core/atomic_file.hpp"
#include "meta/records/match_replay_artifact.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "server/bot_league_runner.hpp"
#include "sim/match_runner.hpp"

namespace {

using qv::Json;

// A whole number of the runtime's tick-hash batches, so that every tick hash
// taken in the measured ticks is digested in them too.
constexpr std::int64_t LANE_TICKS =
    2 * qv::AuthoritativeMatchRuntime::TICK_HASH_INTERVAL * qv::AuthoritativeMatchRuntime::TICK_HASH_BATCH;
const std::string SEASON = "bench";
const std::string LANE_MATCH_ID = "bot_bench_00000001_l0";

// The assignment the league gives its first lane of a fresh season (rotation 0).
Json first_lane_assignment(std::int64_t max_ticks) {
    Json players = Json::array();
    for (std::size_t slot = 0; slot < 12; ++slot) {
        players.push_back({{"player_slot", slot},
                           {"faction_id", std::string(qv::BotLeagueRunner::RACES[slot % 4])},
                           {"hero_id", std::string(qv::BotLeagueRunner::HEROES[slot % 2])},
                           {"is_bot", true},
                           {"account_id", ""}});
    }
    Json a = {{"match_id", LANE_MATCH_ID}, {"mode_id", "bot_league_ffa_v1"}, {"region_id", "finland-1"},
              {"map_variant_id", "kvx_arena_12:ffa_12"}, {"players", players}};
    if (max_ticks != qv::AuthoritativeMatchRuntime::HARD_RESOLUTION_TICK) a["max_ticks_override"] = max_ticks;
    return a;
}

const qv::MatchConfig& lane_config() {
    static const qv::MatchConfig config = [] {
        qv::AuthoritativeMatchRuntime runtime;
        runtime.configure(first_lane_assignment(qv::AuthoritativeMatchRuntime::HARD_RESOLUTION_TICK));
        return runtime.sim->state.config;
    }();
    return config;
}

// CPU seconds of this thread: the machine may be shared, and the state
// file's flushes are start-up and progress costs, not simulation.
double thread_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One leg of an iteration: the CPU seconds of its tick loop, or -1 when the
// match ended before the measured ticks (or the league did not start).
double plain_match_seconds() {
    std::shared_ptr<qv::SimMatch> sim = qv::SimMatch::create(lane_config());
    for (qv::PlayerState& p : sim->state.players) p.army_control_mode = "semi_auto";
    qv::MatchRunner runner(sim, qv::MatchConfig::DIFFICULTY_NORMAL, qv::MatchRunner::TimeLimit::CALLER_DECIDES);
    const double start = thread_cpu_seconds();
    for (std::int64_t i = 0; i < LANE_TICKS; ++i) {
        if (!runner.step()) return -1;
    }
    benchmark::DoNotOptimize(sim->state.tick);
    return thread_cpu_seconds() - start;
}

double runtime_match_seconds() {
    qv::AuthoritativeMatchRuntime runtime;
    runtime.tick_hash_batch_size = qv::AuthoritativeMatchRuntime::TICK_HASH_BATCH;
    runtime.configure(first_lane_assignment(qv::AuthoritativeMatchRuntime::HARD_RESOLUTION_TICK));
    const double start = thread_cpu_seconds();
    for (std::int64_t i = 0; i < LANE_TICKS; ++i) {
        if (runtime.status != "active") return -1;
        runtime.run_ticks(1);
    }
    return thread_cpu_seconds() - start;
}

double league_lane_seconds(const std::string& dir, std::FILE* sink) {
    qv::BotLeagueRunner league({{"matches", "0"}, {"lanes", "1"}, {"http_port", "0"}, {"reset", "1"},
                                {"season", SEASON}, {"state_path", dir + "/state.json"},
                                {"replay_dir", dir + "/replays"}},
                               "/nonexistent/quorv_league");
    league.event_stream = sink;
    if (league._start() >= 0) return -1;
    const double start = thread_cpu_seconds();
    for (std::int64_t i = 0; i < LANE_TICKS; ++i) {
        if (!league._pass()) return -1;
    }
    return thread_cpu_seconds() - start;
}

// The lane as an unending league usually plays it: the status server
// listens and a replay worker verifies an earlier match meanwhile, so that
// every lane step polls both. The worker here is a stand-in that only
// waits, so what is measured is the polling, not the worker's own work.
double busy_league_lane_seconds(const std::string& dir, std::FILE* sink) {
    std::filesystem::create_directories(dir);
    const std::string worker = dir + "/waiting_worker";
    if (!qv::AtomicFile::write_text(worker, "#!/bin/sh\nexec sleep 600\n")) return -1;
    std::filesystem::permissions(worker, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    qv::BotLeagueRunner league({{"matches", "0"}, {"lanes", "1"}, {"http_port", "0"}, {"reset", "1"},
                                {"season", SEASON}, {"state_path", dir + "/state.json"},
                                {"replay_dir", dir + "/replays"}},
                               worker);
    league.event_stream = sink;
    if (league._start() >= 0 || !league.status_server.listen("127.0.0.1", 0).empty()) return -1;
    const std::string job_id = "bot_" + SEASON + "_00000099_l0";
    if (!qv::AtomicFile::write_text(league._spool_path(job_id, ".input.json"), R"({"artifact":{}})")) return -1;
    league.state["pending_verifications"].push_back({{"match_id", job_id}, {"report", {{"match_id", job_id}}}});
    league._poll_replay_verifier();
    double seconds = -1;
    if (league.worker_pid() > 0) {
        const double start = thread_cpu_seconds();
        bool played = true;
        for (std::int64_t i = 0; i < LANE_TICKS && played; ++i) played = league._pass();
        // The worker must still be the one launched: a poll that lost it measured nothing.
        if (played && league.worker_pid() > 0) seconds = thread_cpu_seconds() - start;
    }
    league._stop_replay_worker();
    return seconds;
}

void BM_LeagueLaneBesideWorkerAgainstPlainMatch(benchmark::State& bench) {
    if (!qv_bench::use_lanes(bench, bench.range(0))) return;
    const std::string dir = std::filesystem::temp_directory_path().string() + "/qv_league_busy_bench";
    std::filesystem::remove_all(dir);
    std::FILE* sink = std::fopen("/dev/null", "w");
    double plain_s = 0, league_s = 0;
    for (auto _ : bench) {
        const double p = plain_match_seconds();
        const double l = busy_league_lane_seconds(dir, sink);
        if (p < 0 || l < 0) {
            bench.SkipWithError("a match ended early, the league did not start, or its worker was lost");
            break;
        }
        plain_s += p;
        league_s += l;
    }
    std::fclose(sink);
    std::filesystem::remove_all(dir);
    if (plain_s > 0 && league_s > 0) {
        const double ticks = static_cast<double>(LANE_TICKS) * static_cast<double>(bench.iterations());
        bench.counters["plain_ticks_per_cpu_s"] = ticks / plain_s;
        bench.counters["league_ticks_per_cpu_s"] = ticks / league_s;
        bench.counters["league_to_plain"] = plain_s / league_s;
    }
    qv::DigestBatch::use_processor_lanes();
}
BENCHMARK(BM_LeagueLaneBesideWorkerAgainstPlainMatch)->Arg(0)->ArgName("lanes")->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LeagueLaneAgainstPlainMatch(benchmark::State& bench) {
    if (!qv_bench::use_lanes(bench, bench.range(0))) return;
    const std::string dir = std::filesystem::temp_directory_path().string() + "/qv_league_bench";
    std::filesystem::remove_all(dir);
    std::FILE* sink = std::fopen("/dev/null", "w");
    double plain_s = 0, runtime_s = 0, league_s = 0;
    for (auto _ : bench) {
        const double p = plain_match_seconds();
        const double r = runtime_match_seconds();
        const double l = league_lane_seconds(dir, sink);
        if (p < 0 || r < 0 || l < 0) {
            bench.SkipWithError("a match ended before the measured ticks, or the league did not start");
            break;
        }
        plain_s += p;
        runtime_s += r;
        league_s += l;
    }
    std::fclose(sink);
    std::filesystem::remove_all(dir);
    if (plain_s > 0 && runtime_s > 0 && league_s > 0) {
        const double ticks = static_cast<double>(LANE_TICKS) * static_cast<double>(bench.iterations());
        bench.counters["plain_ticks_per_cpu_s"] = ticks / plain_s;
        bench.counters["runtime_ticks_per_cpu_s"] = ticks / runtime_s;
        bench.counters["league_ticks_per_cpu_s"] = ticks / league_s;
        bench.counters["runtime_to_plain"] = plain_s / runtime_s;
        bench.counters["league_to_plain"] = plain_s / league_s;
        bench.counters["league_to_runtime"] = runtime_s / league_s;
    }
    qv::DigestBatch::use_processor_lanes();
}
// The digest's lanes as in BM_VerifyAgainstPlain: 0 this processor's, 4 the
// SHA extensions' streams, 1 one text after another.
BENCHMARK(BM_LeagueLaneAgainstPlainMatch)->Arg(0)->Arg(4)->Arg(1)->ArgName("lanes")->Unit(benchmark::kMillisecond)->Iterations(5);

const Json& finished_league_artifact() {
    static const Json artifact = [] {
        qv::AuthoritativeMatchRuntime runtime;
        runtime.configure(first_lane_assignment(600));
        while (runtime.status == "active") runtime.advance_ticks(100);
        return runtime.replay;
    }();
    return artifact;
}

void BM_LeagueReplayVerification(benchmark::State& bench) {
    const Json& artifact = finished_league_artifact();
    std::int64_t replays = 0;
    for (auto _ : bench) {
        const Json result = qv::MatchReplayArtifact::verify_replay(artifact);
        if (!result.value("verified", false)) {
            bench.SkipWithError("the league artifact did not verify");
            break;
        }
        ++replays;
    }
    bench.counters["replays_per_s_per_core"] = benchmark::Counter(static_cast<double>(replays), benchmark::Counter::kIsRate);
    bench.counters["ticks_per_replay"] = static_cast<double>(artifact.value("duration_ticks", 0));
}
BENCHMARK(BM_LeagueReplayVerification)->Unit(benchmark::kMillisecond);

}  // namespace
