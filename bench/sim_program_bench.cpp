// quorv_sim measured from outside, the way leagues, balance runs and CI lanes
// run it: spawned, played to its end, and charged the CPU time the kernel
// counts for the process (user and system, loading, start-up and exit
// included). A duel is a few tens of milliseconds, so start-up is a real share
// of it.
//
// QV_SIM_PROGRAM names another build's program to measure (default: the
// quorv_sim of this build tree). QV_SIM_BASELINE_PROGRAM names a program to
// run interleaved with it, seed by seed, in the same iterations: then each
// benchmark also reports the baseline's figure and the median ratio of the
// two, and fails when the two end a match differently. Pin the benchmark with
// taskset; the programs inherit the core.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/median.hpp"
#include "core/json_text.hpp"

extern char** environ;

namespace {

struct Run {
    std::string error;  // empty when the program played its match and exited 0
    std::string result_line;
    std::int64_t ticks = 0;
    double cpu_seconds = 0.0;
};

std::string program_from(const char* variable, const std::string& fallback) {
    const char* named = std::getenv(variable);
    return named != nullptr && *named != '\0' ? std::string(named) : fallback;
}

std::string this_build_program() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "quorv_sim").string();
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Runs the program to its end; its standard output is read whole, its
// "match_result" line kept.
Run run_program(const std::string& program, const std::vector<std::string>& args) {
    Run run;
    int out[2];
    if (::pipe(out) != 0) {
        run.error = "no pipe";
        return run;
    }
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[1 << 16];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(out[0]);
    if (spawned != 0) {
        run.error = "could not start " + program;
        return run;
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.error = program + " failed";
        return run;
    }
    run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    const std::size_t at = text.rfind(R"({"event":"match_result")");
    const std::size_t end = at == std::string::npos ? at : text.find('\n', at);
    const std::optional<qv::Json> result =
        at == std::string::npos ? std::nullopt : qv::JsonText::parse(std::string_view(text).substr(at, end - at));
    if (!result || !result->is_object() || !result->contains("tick") || !result->at("tick").is_number_integer()) {
        run.error = program + " printed no match result";
        return run;
    }
    run.result_line = text.substr(at, end - at);
    run.ticks = result->at("tick").get<std::int64_t>();
    return run;
}

// Plays every seed with the program (and the baseline, in alternating order)
// once per iteration; the iteration's time is the program's CPU time.
void measure(benchmark::State& state, const std::vector<std::string>& base_args, const std::vector<int>& seeds) {
    const std::string program = program_from("QV_SIM_PROGRAM", this_build_program());
    const std::string baseline = program_from("QV_SIM_BASELINE_PROGRAM", "");
    for (const std::string& p : {program, baseline}) {
        if (!p.empty() && ::access(p.c_str(), X_OK) != 0) {
            state.SkipWithError(("no program at " + p).c_str());
            return;
        }
    }
    std::int64_t ticks = 0;
    double cpu = 0.0;
    std::int64_t baseline_ticks = 0;
    double baseline_cpu = 0.0;
    std::vector<double> ratios;
    bool baseline_first = false;
    for (auto _ : state) {
        std::int64_t round_ticks = 0;
        double round_cpu = 0.0;
        std::int64_t round_baseline_ticks = 0;
        double round_baseline_cpu = 0.0;
        for (const int seed : seeds) {
            std::vector<std::string> args = base_args;
            args.insert(args.end(), {"--seed", std::to_string(seed), "--progress-every", "0"});
            Run mine;
            Run theirs;
            if (!baseline.empty() && baseline_first) theirs = run_program(baseline, args);
            mine = run_program(program, args);
            if (!baseline.empty() && !baseline_first) theirs = run_program(baseline, args);
            for (const Run* r : {&mine, &theirs}) {
                if (!r->error.empty()) {
                    state.SkipWithError(r->error.c_str());
                    return;
                }
            }
            if (!baseline.empty() && theirs.result_line != mine.result_line) {
                state.SkipWithError(("the baseline ends seed " + std::to_string(seed) + " differently").c_str());
                return;
            }
            round_ticks += mine.ticks;
            round_cpu += mine.cpu_seconds;
            round_baseline_ticks += theirs.ticks;
            round_baseline_cpu += theirs.cpu_seconds;
            baseline_first = !baseline_first;
        }
        state.SetIterationTime(round_cpu);
        ticks += round_ticks;
        cpu += round_cpu;
        baseline_ticks += round_baseline_ticks;
        baseline_cpu += round_baseline_cpu;
        if (!baseline.empty() && round_cpu > 0.0 && round_baseline_cpu > 0.0) {
            ratios.push_back((static_cast<double>(round_ticks) / round_cpu) /
                             (static_cast<double>(round_baseline_ticks) / round_baseline_cpu));
        }
    }
    if (cpu > 0.0) state.counters["ticks_per_cpu_second"] = static_cast<double>(ticks) / cpu;
    if (!baseline.empty() && baseline_cpu > 0.0) {
        state.counters["baseline_ticks_per_cpu_second"] = static_cast<double>(baseline_ticks) / baseline_cpu;
        state.counters["to_baseline"] = qv_bench::median(ratios);
    }
}

// Start-up and one tick: loading, content tables, the first state hash, exit.
void BM_SimProgramStart(benchmark::State& state) { measure(state, {"--players", "2", "--max-ticks", "1"}, {7}); }
BENCHMARK(BM_SimProgramStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// Whole bot matches, seeds 7-12 of two players and 7-9 of twelve.
void BM_SimProgramDuels(benchmark::State& state) {
    measure(state, {"--players", "2"}, {7, 8, 9, 10, 11, 12});
}
BENCHMARK(BM_SimProgramDuels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SimProgramTwelvePlayers(benchmark::State& state) { measure(state, {"--players", "12"}, {7, 8, 9}); }
BENCHMARK(BM_SimProgramTwelvePlayers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
