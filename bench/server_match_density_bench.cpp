// How cheaply the game server carries a match: snapshot and delta frames
// encoded per second (against one duel tick, the work the server does anyway),
// and how many concurrent ranked duels one core serves at 10 ticks a second,
// measured on real game server processes side by side with real TLS clients
// on loopback (the CPU of the server processes only; the clients run here).
#include <benchmark/benchmark.h>

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "core/dict.hpp"
#include "net/transport/match_protocol.hpp"
#include "net/transport/production_ranked_match_transport.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "tests/server/runtime_fixture.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/free_port.hpp"
#include "tests/support/test_pki.hpp"

namespace qv {
namespace {

// A ranked duel some way in, both players admitted, its snapshots taken
// every second tick as the server broadcasts them (a delta's base is a tick
// that went out).
struct ActiveDuel {
    ActiveDuel() {
        runtime.configure(test::ranked_duel("bench-duel"));
        test::admit_all(runtime, clock);
        for (int i = 0; i < 600; ++i) {
            runtime.advance_ticks(1);
            runtime.touch("acct-0");
            runtime.touch("acct-1");
            if (runtime.server_tick() % 2 == 0) runtime.wire_projection_for("acct-0", -1);
        }
        if (runtime.server_tick() % 2 != 0) runtime.advance_ticks(1);
        runtime.wire_projection_for("acct-0", -1);
    }
    ManualClock clock;
    AuthoritativeMatchRuntime runtime{clock};
};

ActiveDuel& duel() {
    static ActiveDuel instance;
    return instance;
}

Json frame_of(const Json& projection) {
    Json frame = MatchProtocol::message(MatchProtocol::TYPE_SNAPSHOT, "bench-duel");
    frame["tick"] = projection["server_tick"];
    frame["snapshot_kind"] = projection["kind"];
    frame["base_tick"] = projection["base_tick"];
    frame["state_hash"] = projection["state_hash"];
    if (projection["kind"] == "delta") {
        frame["changed"] = projection["changed"];
        frame["removed"] = projection["removed"];
    } else {
        frame["snapshot"] = projection["snapshot"];
    }
    frame["server_sequence"] = 7;
    return frame;
}

// One tick of an active duel; a duel that ends is replaced, untimed, by a
// fresh one some way in, so every iteration times a tick of a running duel.
void BM_Baseline_DuelTick(benchmark::State& state) {
    auto local = std::make_unique<ActiveDuel>();
    for (auto _ : state) {
        if (local->runtime.status != "active") {
            state.PauseTiming();
            local = std::make_unique<ActiveDuel>();
            state.ResumeTiming();
            if (local->runtime.status != "active") {
                state.SkipWithError("a fresh duel is not active");
                break;
            }
        }
        local->runtime.advance_ticks(1);
        local->runtime.touch("acct-0");
        local->runtime.touch("acct-1");
    }
}
BENCHMARK(BM_Baseline_DuelTick)->Unit(benchmark::kMicrosecond);

void BM_SnapshotFullFrameEncode(benchmark::State& state) {
    auto& d = duel();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = JsonText::canonical(frame_of(d.runtime.snapshot_for("acct-0", -1)));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["frame_bytes"] = static_cast<double>(bytes);
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SnapshotFullFrameEncode)->Unit(benchmark::kMicrosecond);

void BM_SnapshotDeltaFrameEncode(benchmark::State& state) {
    auto& d = duel();
    const std::int64_t base = d.runtime.server_tick() - 2;
    std::size_t bytes = 0;
    if (d.runtime.snapshot_for("acct-0", base)["kind"] != "delta") {
        state.SkipWithError("the projection two ticks back is not a delta");
        return;
    }
    for (auto _ : state) {
        const std::string text = JsonText::canonical(frame_of(d.runtime.snapshot_for("acct-0", base)));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["frame_bytes"] = static_cast<double>(bytes);
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SnapshotDeltaFrameEncode)->Unit(benchmark::kMicrosecond);

// The client's side of a delta: parse, rebuild on its base, hash.
void BM_ClientDeltaRebuildAndVerify(benchmark::State& state) {
    auto& d = duel();
    const std::int64_t base_tick = d.runtime.server_tick() - 2;
    const Json base = d.runtime.snapshot_for("acct-0", -1);  // stands in for the held base
    const Json delta = d.runtime.snapshot_for("acct-0", base_tick);
    if (delta["kind"] != "delta") {
        state.SkipWithError("the projection two ticks back is not a delta");
        return;
    }
    const std::string text = JsonText::canonical(frame_of(delta));
    for (auto _ : state) {
        const auto frame = MatchProtocol::parse_object(text);
        auto rebuilt = MatchProtocol::apply_delta(base["snapshot"], (*frame)["changed"], (*frame)["removed"]);
        benchmark::DoNotOptimize(MatchProtocol::snapshot_hash(*rebuilt));
    }
}
BENCHMARK(BM_ClientDeltaRebuildAndVerify)->Unit(benchmark::kMicrosecond);

// The game server of this build, or the one QV_DENSITY_SERVER_PROGRAM names,
// so that another build's server is measured with the same clients.
std::string program_path() {
    const char* other = std::getenv("QV_DENSITY_SERVER_PROGRAM");
    if (other != nullptr && *other != '\0') return other;
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "quorv_game_server").string();
}

// The CPU a process used: the scheduler's own count in nanoseconds where the
// kernel offers it (the one in "stat" comes in whole clock ticks, 10 ms, more
// than a duel server uses in a second), else that.
double process_cpu_seconds(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    long long runtime_ns = -1;
    if (schedstat >> runtime_ns && runtime_ns > 0) return static_cast<double>(runtime_ns) / 1e9;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The core QV_DENSITY_SERVER_CPU names, -1 when unset: every server process
// is pinned there, so the density is that of one core (the clients run on the
// cores this process may use).
int server_cpu() {
    const char* text = std::getenv("QV_DENSITY_SERVER_CPU");
    if (text == nullptr || *text == '\0') return -1;
    char* end = nullptr;
    const long cpu = std::strtol(text, &end, 10);
    return (*end == '\0' && cpu >= 0 && cpu < CPU_SETSIZE) ? static_cast<int>(cpu) : -2;
}

// N duels, each its own server process, 2N transports in this process.
void BM_ConcurrentDuelsPerCore(benchmark::State& state) {
    const int duels = static_cast<int>(state.range(0));
    const std::string program = program_path();
    const int pin_cpu = server_cpu();
    if (::access(program.c_str(), X_OK) != 0) {
        state.SkipWithError(("no game server program at " + program).c_str());
        return;
    }
    if (pin_cpu == -2) {
        state.SkipWithError("QV_DENSITY_SERVER_CPU is not a core number");
        return;
    }
    test::TestPki pki("density_bench");
    for (auto _ : state) {
        std::vector<std::unique_ptr<test::ChildProcess>> servers;
        std::vector<unsigned short> ports;
        bool pinned = true;
        for (int i = 0; i < duels; ++i) {
            // A port free now may come back from the next call, before its
            // server listens: every duel gets a port of its own.
            unsigned short port = test::free_port();
            for (int retry = 0; retry < 100 && std::find(ports.begin(), ports.end(), port) != ports.end(); ++retry) {
                port = test::free_port();
            }
            ports.push_back(port);
            servers.push_back(std::make_unique<test::ChildProcess>(
                program, std::vector<std::string>{
                             "QUORV_VELKANE_AUTHORITY_PUBLIC_KEY_PATH=" + pki.authority_public_path,
                             "QUORV_VELKANE_GAME_TLS_CERT_PATH=" + pki.cert_path,
                             "QUORV_VELKANE_GAME_TLS_KEY_PATH=" + pki.key_path,
                             "QUORV_VELKANE_GAME_PORT=" + std::to_string(port),
                             "QUORV_VELKANE_MATCH_ASSIGNMENT=" + test::ranked_duel("duel-" + std::to_string(i)).dump()}));
            if (pin_cpu >= 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(pin_cpu, &set);
                if (::sched_setaffinity(servers.back()->pid, sizeof(set), &set) != 0) pinned = false;
            }
        }
        if (!pinned) {
            state.SkipWithError("a server process could not be pinned to QV_DENSITY_SERVER_CPU");
            break;
        }
        std::string not_ready;
        for (std::size_t i = 0; i < servers.size(); ++i) {
            auto& s = servers[i];
            for (int wait = 0; wait < 2000 && !s->event("game_server_ready"); ++wait) {
                if (s->event("game_server_startup_failed")) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (!s->event("game_server_ready") && not_ready.empty()) {
                const auto failed = s->event("game_server_startup_failed");
                not_ready = "the server of duel " + std::to_string(i) + " did not start" +
                            (failed ? ": " + failed->dump() : std::string());
            }
        }
        if (!not_ready.empty()) {
            state.SkipWithError(not_ready.c_str());
            break;
        }
        std::vector<std::unique_ptr<ProductionRankedMatchTransport>> clients;
        std::vector<std::int64_t> newest_tick(static_cast<std::size_t>(2 * duels), 0);
        // Each client's last state change, to say why a duel did not play.
        std::vector<Json> last_state(static_cast<std::size_t>(2 * duels));
        const std::int64_t now = SystemClock::instance().unix_seconds();
        for (int i = 0; i < duels; ++i) {
            for (int slot = 0; slot < 2; ++slot) {
                auto t = std::make_unique<ProductionRankedMatchTransport>(
                    std::vector<std::string>{"quorv-velkane-headless-v2"}, nullptr, pki.cert_path, "localhost");
                const std::size_t index = clients.size();
                t->snapshot_received.connect([&newest_tick, index](const Json& s) { newest_tick[index] = s["tick"]; });
                t->session_state_changed.connect([&last_state, index](const Json& s) { last_state[index] = s; });
                const std::string match = "duel-" + std::to_string(i);
                const Json claims{{"type", "match_admission_v1"}, {"match_id", match}, {"region_id", "finland-1"},
                                  {"client_revision", "2026.07.29"}, {"iat", now - 5}, {"exp", now + 300},
                                  {"nonce", slot == 0 ? "nonce-0" : "nonce-1"}, {"account_id", slot == 0 ? "acct-0" : "acct-1"},
                                  {"player_slot", slot}};
                t->connect_session({{"host_endpoint", "wss://127.0.0.1:" + std::to_string(ports[static_cast<std::size_t>(i)]) + "/"},
                                    {"match_id", match}, {"host_revision", "quorv-velkane-headless-v2"},
                                    {"mode_id", "ranked_duel_v1"}, {"player_slot", slot},
                                    {"connection_token", pki.authority.ticket(claims)}});
                clients.push_back(std::move(t));
            }
        }
        auto pump = [&] {
            for (auto& c : clients) c->process_frame();
        };
        const auto join_end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < join_end &&
               !std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->state() == "active"; })) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Settle, then measure a window of play.
        const auto settle_end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < settle_end) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::vector<double> cpu0;
        for (auto& s : servers) cpu0.push_back(process_cpu_seconds(s->pid));
        const std::vector<std::int64_t> tick_at_start = newest_tick;
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::seconds(8);
        while (std::chrono::steady_clock::now() < end) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double cpu = 0.0;
        for (std::size_t i = 0; i < servers.size(); ++i) cpu += process_cpu_seconds(servers[i]->pid) - cpu0[i];
        const int active = static_cast<int>(
            std::count_if(clients.begin(), clients.end(), [](const auto& c) { return c->state() == "active"; }));
        // Every client must have seen its duel play the whole window at 10
        // ticks a second (a tenth of slack for the last frame in flight);
        // otherwise the CPU figure is of servers that did less than a duel's work.
        double slowest = 1e9;
        std::vector<double> rates(newest_tick.size(), 0.0);
        for (std::size_t i = 0; i < newest_tick.size(); ++i) {
            // A duel not yet playing when the window opened did not play all of it.
            rates[i] = tick_at_start[i] > 0 ? static_cast<double>(newest_tick[i] - tick_at_start[i]) / wall : 0.0;
            slowest = std::min(slowest, rates[i]);
        }
        for (auto& s : servers) s->terminate();
        for (auto& s : servers) s->wait(5000);
        if (active != static_cast<int>(clients.size()) || slowest < 9.0) {
            std::string why;
            for (std::size_t i = 0; i < clients.size() && why.size() < 600; ++i) {
                if (clients[i]->state() == "active" && tick_at_start[i] > 0 && rates[i] >= 9.0) continue;
                why += "; client " + std::to_string(i) + " (duel " + std::to_string(i / 2) + ") " + clients[i]->state() +
                       ", ticks " + std::to_string(tick_at_start[i]) + ".." + std::to_string(newest_tick[i]) + " (" +
                       std::to_string(rates[i]) + " a second), last " +
                       last_state[i].dump().substr(0, 200);
            }
            state.SkipWithError(("not every duel played its whole window: " + std::to_string(active) + " of " +
                                 std::to_string(clients.size()) + " clients active, slowest at " +
                                 std::to_string(slowest) + " ticks/s" + why)
                                    .c_str());
            break;
        }
        const double core_per_duel = cpu / wall / duels;
        state.counters["duels"] = duels;
        state.counters["clients_active"] = active;
        state.counters["core_percent_per_duel"] = 100.0 * core_per_duel;
        state.counters["duels_per_core"] = core_per_duel > 0 ? 1.0 / core_per_duel : 0.0;
        state.counters["ratio_to_goal_500"] = core_per_duel > 0 ? (1.0 / core_per_duel) / 500.0 : 0.0;
        state.counters["slowest_ticks_per_second"] = slowest;
        state.counters["server_cpu"] = pin_cpu;
    }
}
BENCHMARK(BM_ConcurrentDuelsPerCore)->Arg(10)->Arg(40)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace qv
