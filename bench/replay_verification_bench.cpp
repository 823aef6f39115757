// Replay verification beside the plain simulation of the same match, and the
// delta snapshot projection the game server sends every broadcast beside the
// snapshot capture it makes every tick.
//
// BM_PlainSimulation is the baseline: the recorded bot-league match run
// through the runner alone. BM_VerifyReplay re-simulates the same match from
// its artifact with tick-hash checks and the audit on every tick; the goal is
// within 10 % of the baseline's ticks per second. A run that does not reach
// the recorded end, or does not verify, is an error, never a figure.
// BM_VerifyAgainstPlain runs the two in turns and reports the median ratio
// of their pairs (verify_to_plain), the figure to read on a loaded machine.
//
// BM_AuditTick times the audit of one tick, BM_AuditAlongMatch the audit of
// every tick of the match as the verifier runs it, and
// BM_HashBatchTakesAlongMatch the hash batch's takes of the match's checked
// states (their texts, without the digest). BM_TickHashDigests times the
// digest of a batch of tick-hash texts the size of a late match's, side by
// side and one by one, and BM_FinalStateDigestBesideLastCheck the same with
// a final state that starts as the last check. BM_StateHashedText and BM_FinalStateHash time the
// hashed text and the whole state hash of the match's last state.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/digest_lanes.hpp"
#include "bench/median.hpp"
#include "core/digest_batch.hpp"
#include "core/thread_cpu_clock.hpp"
#include "meta/records/match_replay_artifact.hpp"
#include "meta/records/sim_match_audit.hpp"
#include "meta/records/state_hash_batch.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "sim/match_runner.hpp"
#include "sim/snapshot.hpp"

namespace {

using qv::Json;

constexpr std::int64_t MATCH_TICKS = 6600;

Json league_assignment(std::int64_t ticks, const std::string& match_id) {
    static const char* FACTIONS[] = {"human", "dwarf", "elf", "orc"};
    Json players = Json::array();
    for (std::int64_t s = 0; s < 12; ++s) {
        players.push_back({{"player_slot", s}, {"faction_id", FACTIONS[s % 4]}, {"hero_id", "aegis_marshal"},
                           {"is_bot", true}});
    }
    return {{"match_id", match_id}, {"mode_id", "bot_league_ffa_v1"}, {"region_id", "finland-1"},
            {"map_variant_id", "kvx_arena_12:ffa_12"}, {"players", players}, {"max_ticks_override", ticks}};
}

const Json& recorded_artifact() {
    static const Json artifact = [] {
        qv::AuthoritativeMatchRuntime runtime;
        runtime.configure(league_assignment(MATCH_TICKS, "bench-league-lane"));
        while (runtime.status == "active") runtime.advance_ticks(200);
        return runtime.replay;
    }();
    return artifact;
}

// The recorded match run through the runner alone; its ticks, or -1 when
// the run does not reach the recorded end.
std::int64_t plain_run(const qv::MatchConfig& config, std::int64_t duration) {
    std::shared_ptr<qv::SimMatch> sim = qv::SimMatch::create(config);
    for (qv::PlayerState& p : sim->state.players) p.army_control_mode = "semi_auto";
    qv::MatchRunner runner(sim, qv::MatchConfig::DIFFICULTY_NORMAL, qv::MatchRunner::TimeLimit::CALLER_DECIDES);
    while (sim->state.tick < config.max_ticks && runner.step()) {
    }
    benchmark::DoNotOptimize(sim->state.tick);
    return sim->state.tick == duration ? sim->state.tick : -1;
}

// The verification's ticks, or -1 when the artifact does not verify.
std::int64_t verify_run(const Json& artifact) {
    const Json result = qv::MatchReplayArtifact::verify_replay(artifact);
    return result.value("verified", false) ? result.value("duration_ticks", std::int64_t{0}) : -1;
}

void BM_PlainSimulation(benchmark::State& bench) {
    const qv::MatchConfig config = qv::MatchConfig::from_dict(recorded_artifact()["config"]);
    const std::int64_t duration = recorded_artifact()["duration_ticks"].get<std::int64_t>();
    std::int64_t ticks = 0;
    for (auto _ : bench) {
        const std::int64_t run = plain_run(config, duration);
        if (run < 0) {
            bench.SkipWithError("the plain run did not reach the recorded end of the match");
            break;
        }
        ticks += run;
    }
    bench.counters["ticks_per_second"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainSimulation)->Unit(benchmark::kMillisecond);

void BM_VerifyReplay(benchmark::State& bench) {
    const Json& artifact = recorded_artifact();
    std::int64_t ticks = 0;
    for (auto _ : bench) {
        const std::int64_t run = verify_run(artifact);
        if (run < 0) {
            bench.SkipWithError("the recorded artifact did not verify");
            break;
        }
        ticks += run;
    }
    bench.counters["ticks_per_second"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyReplay)->Unit(benchmark::kMillisecond);

// The two above in turns within one loop, each pair timed on the thread's
// CPU clock, so that both halves of a pair meet the same machine (on a
// loaded one, separate runs drift apart by more than the difference sought).
// verify_to_plain is the median over pairs of the verification's ticks per
// second over the plain run's; the goal is at least 0.9. plain_ms and
// verify_ms, the medians of each half's time, say which half moved when
// the ratio does.
void BM_VerifyAgainstPlain(benchmark::State& bench) {
    if (!qv_bench::use_lanes(bench, bench.range(0))) return;
    const Json& artifact = recorded_artifact();
    const qv::MatchConfig config = qv::MatchConfig::from_dict(artifact["config"]);
    const std::int64_t duration = artifact["duration_ticks"].get<std::int64_t>();
    const qv::ThreadCpuClock clock;
    std::vector<double> ratios;
    std::vector<double> plain_ms;
    std::vector<double> verify_ms;
    for (auto _ : bench) {
        // The order alternates, so that neither half always runs on the other's leavings.
        const bool plain_first = ratios.size() % 2 == 0;
        double plain_usec = 0;
        double verify_usec = 0;
        std::int64_t plain_ticks = 0;
        std::int64_t verify_ticks = 0;
        for (int half = 0; half < 2; ++half) {
            const double start = clock.thread_cpu_time_usec();
            if ((half == 0) == plain_first) {
                plain_ticks = plain_run(config, duration);
                plain_usec = clock.thread_cpu_time_usec() - start;
            } else {
                verify_ticks = verify_run(artifact);
                verify_usec = clock.thread_cpu_time_usec() - start;
            }
        }
        if (plain_ticks <= 0 || verify_ticks <= 0 || plain_usec <= 0 || verify_usec <= 0) {
            bench.SkipWithError("a run failed, or the thread's CPU clock is missing");
            break;
        }
        ratios.push_back((static_cast<double>(verify_ticks) / verify_usec) /
                         (static_cast<double>(plain_ticks) / plain_usec));
        plain_ms.push_back(plain_usec / 1000.0);
        verify_ms.push_back(verify_usec / 1000.0);
    }
    if (ratios.empty()) return;
    bench.counters["verify_to_plain"] = qv_bench::median(ratios);
    bench.counters["plain_ms"] = qv_bench::median(plain_ms);
    bench.counters["verify_ms"] = qv_bench::median(verify_ms);
    bench.counters["pairs"] = static_cast<double>(ratios.size());
    qv::DigestBatch::use_processor_lanes();
}
BENCHMARK(BM_VerifyAgainstPlain)
    ->Arg(0)
    ->Arg(16)
    ->Arg(4)
    ->Arg(8)
    ->Arg(1)
    ->ArgName("lanes")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(8.0);

// The event log of a late long match, as far as its length and letters go.
std::string late_match_log() {
    std::string log(1100 * 1024, 'e');
    for (std::size_t i = 0; i < log.size(); ++i) log[i] = static_cast<char>('a' + (i * 7919) % 26);
    return log;
}

// Thirty-two check texts over `log` (which must outlive them), appended to
// `texts`, as BM_TickHashDigests below describes them; answers their bytes.
std::int64_t late_match_check_texts(const std::string& log, std::vector<qv::DigestBatch::Pieces>& texts) {
    std::int64_t bytes = 0;
    for (std::size_t k = 0; k < 32; ++k) {
        const std::size_t length = 150 * 1024 + k * (log.size() - 150 * 1024) / 31;
        texts.push_back({std::string_view(log).substr(k * 101, 9000), std::string_view(log).substr(0, length)});
        bytes += static_cast<std::int64_t>(9000 + length);
    }
    return bytes;
}

// Thirty-two texts from 150 KiB to 1.1 MiB, as the tick hashes of the last
// half of a long twelve-player match: most of each is the event log, after
// a head of records that differs from each check to the next (so that no
// text starts as the one before it, which the digest would take up).
void BM_TickHashDigests(benchmark::State& bench) {
    if (!qv_bench::use_lanes(bench, bench.range(0))) return;
    const std::string log = late_match_log();
    std::vector<qv::DigestBatch::Pieces> texts;
    std::int64_t bytes = late_match_check_texts(log, texts);
    for (auto _ : bench) benchmark::DoNotOptimize(qv::DigestBatch::sha256_hex(texts));
    bench.SetBytesProcessed(bench.iterations() * bytes);
    qv::DigestBatch::use_processor_lanes();
}
BENCHMARK(BM_TickHashDigests)->Arg(1)->Arg(16)->Arg(4)->Arg(8)->ArgName("lanes")->Unit(benchmark::kMillisecond);

// The same thirty-two texts side by side and a final state after the last:
// its text the last one's but for the end past the log (a winner declared
// after the last tick), or, as the baseline of the pair, a text of the same
// length with a head of its own. Only the first starts as the one before it.
void BM_FinalStateDigestBesideLastCheck(benchmark::State& bench) {
    const bool shares = bench.range(0) != 0;
    if (!qv::DigestBatch::side_by_side_available()) {
        bench.SkipWithError("this processor hashes one text at a time");
        return;
    }
    const std::string log = late_match_log();
    const std::string last_tail = ",\"over\":false,\"players\":[]}";
    const std::string final_tail = ",\"over\":true,\"players\":[]}";
    std::vector<qv::DigestBatch::Pieces> texts;
    std::int64_t bytes = late_match_check_texts(log, texts);
    texts.back().push_back(last_tail);
    bytes += static_cast<std::int64_t>(last_tail.size());
    qv::DigestBatch::Pieces final_text = texts.back();
    final_text.back() = final_tail;
    if (!shares) final_text.front() = std::string_view(log).substr(32 * 101, 9000);
    texts.push_back(final_text);
    bytes += static_cast<std::int64_t>(9000 + log.size() + final_tail.size());
    for (auto _ : bench) benchmark::DoNotOptimize(qv::DigestBatch::sha256_hex(texts));
    bench.SetBytesProcessed(bench.iterations() * bytes);
}
BENCHMARK(BM_FinalStateDigestBesideLastCheck)->Arg(0)->Arg(1)->ArgName("shares")->Unit(benchmark::kMillisecond);

// The recorded map's width and height in map units, or nothing when the
// configuration names no map.
struct MapExtent {
    std::int64_t width = 0;
    std::int64_t height = 0;
};
std::optional<MapExtent> map_extent(const qv::MatchConfig& config) {
    const qv::MapConfig* map = config.map_config();
    if (map == nullptr) return std::nullopt;
    return MapExtent{std::int64_t{map->map_size_tiles.x} * qv::Balance::MU_PER_TILE,
                     std::int64_t{map->map_size_tiles.y} * qv::Balance::MU_PER_TILE};
}

// The audit the verifier runs after every tick, on the recorded match 4000
// ticks in (some ninety units), its tracker carried from call to call.
void BM_AuditTick(benchmark::State& bench) {
    const qv::MatchConfig config = qv::MatchConfig::from_dict(recorded_artifact()["config"]);
    std::shared_ptr<qv::SimMatch> sim = qv::SimMatch::create(config);
    for (qv::PlayerState& p : sim->state.players) p.army_control_mode = "semi_auto";
    qv::MatchRunner runner(sim, qv::MatchConfig::DIFFICULTY_NORMAL, qv::MatchRunner::TimeLimit::CALLER_DECIDES);
    while (sim->state.tick < 4000 && runner.step()) {
    }
    const std::optional<MapExtent> extent = map_extent(config);
    if (!extent) {
        bench.SkipWithError("the recorded match has no map");
        return;
    }
    const auto [width, height] = *extent;
    qv::SimMatchAudit::Tracker tracker;
    for (auto _ : bench) {
        const Json rows = qv::SimMatchAudit::audit_tick(&sim->state, width, height, tracker);
        benchmark::DoNotOptimize(rows);
    }
    bench.counters["units"] = static_cast<double>(sim->state.units.size());
    bench.counters["barricades"] = static_cast<double>(sim->state.barricades.size());
}
BENCHMARK(BM_AuditTick)->Unit(benchmark::kMicrosecond);

// The audit along the whole recorded match, each call right after its tick
// as the verifier makes it, so that it meets units fresh from the simulation
// rather than one state over and over (as BM_AuditTick does, which the
// processor learns by heart). Only the audit calls are timed; a run that
// does not reach the recorded end is an error.
void BM_AuditAlongMatch(benchmark::State& bench) {
    const qv::MatchConfig config = qv::MatchConfig::from_dict(recorded_artifact()["config"]);
    const std::int64_t duration = recorded_artifact()["duration_ticks"].get<std::int64_t>();
    const std::optional<MapExtent> extent = map_extent(config);
    if (!extent) {
        bench.SkipWithError("the recorded match has no map");
        return;
    }
    const auto [width, height] = *extent;
    std::int64_t ticks = 0;
    std::int64_t units = 0;
    std::int64_t barricades = 0;
    for (auto _ : bench) {
        std::shared_ptr<qv::SimMatch> sim = qv::SimMatch::create(config);
        for (qv::PlayerState& p : sim->state.players) p.army_control_mode = "semi_auto";
        qv::MatchRunner runner(sim, qv::MatchConfig::DIFFICULTY_NORMAL, qv::MatchRunner::TimeLimit::CALLER_DECIDES);
        qv::SimMatchAudit::Tracker tracker;
        qv::SimMatchAudit::Rows rows;
        std::chrono::steady_clock::duration audit_time{};
        std::size_t found = 0;
        while (sim->state.tick < config.max_ticks && runner.step()) {
            units += static_cast<std::int64_t>(sim->state.units.size());
            barricades += static_cast<std::int64_t>(sim->state.barricades.size());
            rows.clear();
            const auto start = std::chrono::steady_clock::now();
            found += qv::SimMatchAudit::append_tick_rows(&sim->state, width, height, tracker, rows);
            audit_time += std::chrono::steady_clock::now() - start;
        }
        benchmark::DoNotOptimize(found);
        if (sim->state.tick != duration) {
            bench.SkipWithError("the run did not reach the recorded end of the match");
            return;
        }
        ticks += sim->state.tick;
        bench.SetIterationTime(std::chrono::duration<double>(audit_time).count());
    }
    bench.counters["audit_ns_per_tick"] = benchmark::Counter(
        static_cast<double>(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // What a tick's audit meets on average: the figures a cost per record is read against.
    if (ticks > 0) {
        bench.counters["units_per_tick"] = static_cast<double>(units) / static_cast<double>(ticks);
        bench.counters["barricades_per_tick"] = static_cast<double>(barricades) / static_cast<double>(ticks);
    }
}
BENCHMARK(BM_AuditAlongMatch)->UseManualTime()->MinTime(0.04)->Unit(benchmark::kMillisecond);

// The hash batch's takes along the whole recorded match, as the verifier
// makes them: the state of every hundredth tick taken right after its tick,
// with the texts held until the end as the batch holds them. Only the takes
// are timed (the digest of the texts is BM_TickHashDigests'). One untimed
// match goes first, so that the batch's rooms are in place as they are in
// every verification but a thread's first: a short run would otherwise
// report the page faults of that first match alone.
void BM_HashBatchTakesAlongMatch(benchmark::State& bench) {
    const qv::MatchConfig config = qv::MatchConfig::from_dict(recorded_artifact()["config"]);
    const std::int64_t duration = recorded_artifact()["duration_ticks"].get<std::int64_t>();
    qv::StateHashBatch batch;
    // The takes of one match and their time; -1 when the run does not reach the recorded end.
    const auto take_along_match = [&](std::chrono::steady_clock::duration& take_time) -> std::int64_t {
        std::shared_ptr<qv::SimMatch> sim = qv::SimMatch::create(config);
        for (qv::PlayerState& p : sim->state.players) p.army_control_mode = "semi_auto";
        qv::MatchRunner runner(sim, qv::MatchConfig::DIFFICULTY_NORMAL, qv::MatchRunner::TimeLimit::CALLER_DECIDES);
        batch.clear();
        std::int64_t takes = 0;
        while (sim->state.tick < config.max_ticks && runner.step()) {
            if (sim->state.tick % 100 != 0) continue;
            const auto start = std::chrono::steady_clock::now();
            batch.add(sim->state);
            take_time += std::chrono::steady_clock::now() - start;
            ++takes;
        }
        return sim->state.tick == duration && batch.size() > 0 ? takes : -1;
    };
    std::chrono::steady_clock::duration warm_up{};
    if (take_along_match(warm_up) < 0) {
        bench.SkipWithError("the run did not reach the recorded end of the match");
        return;
    }
    std::int64_t takes = 0;
    for (auto _ : bench) {
        std::chrono::steady_clock::duration take_time{};
        const std::int64_t match_takes = take_along_match(take_time);
        if (match_takes < 0) {
            bench.SkipWithError("the run did not reach the recorded end of the match");
            return;
        }
        takes += match_takes;
        bench.SetIterationTime(std::chrono::duration<double>(take_time).count());
    }
    bench.counters["us_per_take"] = benchmark::Counter(static_cast<double>(takes) * 1e-6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HashBatchTakesAlongMatch)->UseManualTime()->MinTime(0.02)->Unit(benchmark::kMillisecond);

// The recorded match's last state, as a verification or a server ends with it.
const qv::MatchState& final_state() {
    static const qv::MatchState state = [] {
        const qv::MatchConfig config = qv::MatchConfig::from_dict(recorded_artifact()["config"]);
        std::shared_ptr<qv::SimMatch> sim = qv::SimMatch::create(config);
        for (qv::PlayerState& p : sim->state.players) p.army_control_mode = "semi_auto";
        qv::MatchRunner runner(sim, qv::MatchConfig::DIFFICULTY_NORMAL, qv::MatchRunner::TimeLimit::CALLER_DECIDES);
        while (sim->state.tick < config.max_ticks && runner.step()) {
        }
        return sim->state;
    }();
    return state;
}

// The hashed text of that state around its event list, written into kept
// room as the hash batch writes it.
void BM_StateHashedText(benchmark::State& bench) {
    const qv::MatchState& state = final_state();
    std::string text;
    std::int64_t bytes = 0;
    for (auto _ : bench) {
        text.clear();
        benchmark::DoNotOptimize(state.write_hashed_text(text));
        benchmark::DoNotOptimize(text.data());
        bytes += static_cast<std::int64_t>(text.size());
    }
    bench.SetBytesProcessed(bytes);
}
BENCHMARK(BM_StateHashedText)->Unit(benchmark::kMicrosecond);

// The whole final state hash of that state: its text and the digest of it
// with the kept event log.
void BM_FinalStateHash(benchmark::State& bench) {
    const qv::MatchState& state = final_state();
    for (auto _ : bench) benchmark::DoNotOptimize(state.state_hash());
    bench.counters["log_entries"] = static_cast<double>(state.events.size());
}
BENCHMARK(BM_FinalStateHash)->Unit(benchmark::kMicrosecond);

qv::MatchConfig twelve_bots() {
    qv::MatchConfig config = qv::MatchConfig::create(12, 42);
    config.bot_slots.clear();
    for (std::int32_t s = 0; s < 12; ++s) config.bot_slots.push_back(s);
    return config;
}

// Compact snapshots two ticks apart from a twelve-player match well under
// way, as the server's history holds them.
const std::vector<std::pair<Json, Json>>& snapshot_pairs() {
    static const std::vector<std::pair<Json, Json>> pairs = [] {
        qv::MatchRunner runner = qv::MatchRunner::create(twelve_bots());
        std::vector<std::pair<Json, Json>> out;
        Json previous;
        for (std::int64_t t = 0; t < 1200 && runner.step(); ++t) {
            if (t < 1000 || t % 2 != 0) continue;
            Json latest = qv::MatchSnapshot::from_state(runner.match().state, true);
            if (!previous.is_null()) out.emplace_back(previous, latest);
            previous = std::move(latest);
        }
        return out;
    }();
    return pairs;
}

// The baseline of the two below: the capture of one compact snapshot, which
// the runtime makes every tick.
void BM_SnapshotCapture(benchmark::State& bench) {
    qv::MatchRunner runner = qv::MatchRunner::create(twelve_bots());
    for (int t = 0; t < 1000; ++t) runner.step();
    for (auto _ : bench) benchmark::DoNotOptimize(qv::MatchSnapshot::from_state(runner.match().state, true));
    bench.counters["captures_per_second"] =
        benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SnapshotCapture)->Unit(benchmark::kMicrosecond);

// One delta per connection and broadcast: the top-level diff against the
// peer's acknowledged snapshot.
void BM_DeltaSnapshotEncoding(benchmark::State& bench) {
    const auto& pairs = snapshot_pairs();
    std::size_t i = 0;
    for (auto _ : bench) {
        const auto& [base, latest] = pairs[i++ % pairs.size()];
        benchmark::DoNotOptimize(qv::AuthoritativeMatchRuntime::snapshot_delta(base, latest));
    }
    bench.counters["deltas_per_second"] =
        benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeltaSnapshotEncoding)->Unit(benchmark::kMicrosecond);

// A casual twelve-player match with one admitted human, 1000 ticks in.
std::unique_ptr<qv::AuthoritativeMatchRuntime> casual_runtime_some_way_in() {
    Json assignment = league_assignment(6600, "bench-casual");
    assignment["mode_id"] = "casual_ffa_v1";
    assignment["players"][0]["is_bot"] = false;
    assignment["players"][0]["account_id"] = "acct-0";
    auto runtime = std::make_unique<qv::AuthoritativeMatchRuntime>();
    runtime->configure(assignment);
    const std::int64_t now = qv::SystemClock::instance().unix_seconds();
    runtime->admit_verified_ticket({{"type", "match_admission_v1"}, {"match_id", runtime->match_id},
                                    {"region_id", "finland-1"}, {"client_revision", "2026.07.29"},
                                    {"iat", now}, {"exp", now + 60}, {"nonce", "bench"}, {"account_id", "acct-0"},
                                    {"player_slot", 0}},
                                   true);
    while (runtime->server_tick() < 1000) {
        runtime->touch("acct-0");
        runtime->advance_ticks(100);
    }
    return runtime;
}

// Broadcasts of the runtime to twelve peers two ticks behind, counted per
// peer: `project` makes one peer's projection and answers whether it is a delta.
template <class Project>
void time_broadcasts(benchmark::State& bench, Project project) {
    constexpr int PEERS = 12;
    std::unique_ptr<qv::AuthoritativeMatchRuntime> runtime;
    // Two ticks on from the last broadcast of a running match, answering the
    // tick of that broadcast; a match that reaches its end is replaced.
    const auto next_broadcast = [&runtime] {
        for (;;) {
            if (!runtime || runtime->status != "active") {
                runtime = casual_runtime_some_way_in();
                runtime->wire_projection_for("acct-0", -1);
            }
            const std::int64_t base = runtime->server_tick();
            runtime->touch("acct-0");
            runtime->advance_ticks(2);
            if (runtime->status == "active") return base;
        }
    };
    std::int64_t peers = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        const std::int64_t base = next_broadcast();
        bench.ResumeTiming();
        for (int p = 0; p < PEERS; ++p) {
            if (!project(*runtime, base)) {
                bench.SkipWithError("a projection against the last broadcast is not a delta");
                return;
            }
        }
        peers += PEERS;
    }
    bench.counters["deltas_per_second"] = benchmark::Counter(static_cast<double>(peers), benchmark::Counter::kIsRate);
}

// The dictionary projection: the first writes the latest snapshot's texts
// and wire hash, the others reuse them.
void BM_RuntimeBroadcastDeltas(benchmark::State& bench) {
    time_broadcasts(bench, [](qv::AuthoritativeMatchRuntime& runtime, std::int64_t base) {
        const Json projection = runtime.snapshot_for("acct-0", base);
        benchmark::DoNotOptimize(projection);
        return projection.value("kind", "") == "delta";
    });
}
BENCHMARK(BM_RuntimeBroadcastDeltas)->Unit(benchmark::kMicrosecond);

// The same broadcast as the game server makes it: the projections as the
// texts its frames carry.
void BM_RuntimeBroadcastWireDeltas(benchmark::State& bench) {
    time_broadcasts(bench, [](qv::AuthoritativeMatchRuntime& runtime, std::int64_t base) {
        const auto wire = runtime.wire_projection_for("acct-0", base);
        if (wire) benchmark::DoNotOptimize(wire->changed_text.data());
        return wire && wire->kind == "delta";
    });
}
BENCHMARK(BM_RuntimeBroadcastWireDeltas)->Unit(benchmark::kMicrosecond);

// One wire state hash per broadcast tick, shared by every connection.
void BM_WireStateHash(benchmark::State& bench) {
    const auto& pairs = snapshot_pairs();
    std::size_t i = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(qv::AuthoritativeMatchRuntime::wire_state_hash(pairs[i++ % pairs.size()].second));
    }
    bench.counters["hashes_per_second"] =
        benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WireStateHash)->Unit(benchmark::kMicrosecond);

}  // namespace
