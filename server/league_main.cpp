// quorv_league: the headless bot league, by role.
//
//   quorv_league runner [name=value ...]        the league runner
//   quorv_league replay-worker --input=F --output=F
//   quorv_league job-worker --input=F --output=F [--mode=verify|verify-rival|verify-match|generate-pack]
//
// The runner takes its options as name=value (matches, lanes,
// replay_retention, replay_max_mib, match_ticks, state_path, replay_dir,
// season, reset, http_port, http_bind) and prints JSON lines; it starts this
// same program again as its replay worker.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "server/bot_league_runner.hpp"
#include "server/replay_job_worker.hpp"

namespace {

std::string self_path(const char* argv0) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string(argv0);
}

void usage(FILE* out) {
    std::fputs("usage: quorv_league runner [name=value ...]\n"
               "       quorv_league replay-worker --input=FILE --output=FILE\n"
               "       quorv_league job-worker --input=FILE --output=FILE [--mode=verify|verify-rival|verify-match|generate-pack]\n"
               "runner options: matches=N lanes=1..4 replay_retention=N replay_max_mib=N match_ticks=N\n"
               "                state_path=F replay_dir=D season=ID reset=1 http_port=N http_bind=ADDR\n"
               "  matches=N counts the matches finished by this run, not by the season: a restarted\n"
               "  season plays N more (0 runs without end). SIGTERM stops cleanly and exits 0.\n",
               out);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "--help" || role == "help") {
        usage(stdout);
        return 0;
    }
    // The workers read "--name=value" options after their role.
    const auto shifted = qv::ReplayJobWorker::_parse_options(argc - 1, argv + 1);
    if (role == "replay-worker") return qv::BotLeagueRunner::replay_worker_main(shifted);
    if (role == "job-worker") return qv::ReplayJobWorker::run(shifted);
    if (role != "runner") {
        usage(stderr);
        return 2;
    }
    std::vector<std::string> arguments(argv + 2, argv + argc);
    std::vector<std::string> unknown;
    qv::BotLeagueRunner runner(qv::BotLeagueRunner::_parse_args(arguments, &unknown), self_path(argv[0]));
    qv::BotLeagueRunner::install_stop_signals();
    for (const std::string& name : unknown) {
        std::fprintf(stderr, "Bot League: unknown option \"%s\" ignored (options are name=value, without dashes)\n",
                     name.c_str());
    }
    return runner.run();
}
