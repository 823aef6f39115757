#pragma once
// The backend's worker for authority jobs that need the game's own
// deterministic simulation: verify a commander-trial receipt against its
// packet, verify a rival replay against the challenge it claims, verify an
// authoritative match replay, or make an account's seven-day trial pack. One
// job file in, one result file out, an exit code that says whether the job
// was understood (0), refused (2) or produced an invalid pack (3), or that
// its result could not be written (1).
#include <map>
#include <string>

#include "core/json_text.hpp"

namespace qv {

class ReplayJobWorker {
public:
    static constexpr int EXIT_DONE = 0;
    static constexpr int EXIT_RESULT_UNWRITTEN = 1;
    static constexpr int EXIT_REFUSED = 2;
    static constexpr int EXIT_PACK_INVALID = 3;
    static constexpr std::size_t MAX_ACCOUNT_CHARS = 128;
    // Far above any job the backend sends, so a stray huge file is refused
    // before it is parsed.
    static constexpr std::size_t MAX_JOB_BYTES = 16u * 1024u * 1024u;

    struct Outcome {
        Json result;
        int exit_code = EXIT_DONE;
    };

    // "--name=value" arguments; a later one of the same name wins.
    static std::map<std::string, std::string> _parse_options(int argc, const char* const* argv);
    // The value of an option, empty when absent.
    static std::string _option(const std::map<std::string, std::string>& options, const char* name);
    // Reads the job, runs its mode and writes the result; the exit code.
    static int run(const std::map<std::string, std::string>& options);

    static Outcome _run_job(const std::string& mode, const Json& job);
    static Outcome _verify_job(const Json& job);
    static Outcome _verify_rival(const Json& job);
    static Outcome _verify_match(const Json& job);
    static Outcome _generate_pack(const Json& job);
    // Writes the result through ".tmp" and a rename (nothing without a path);
    // false when a path was given and the result could not be written.
    static bool _finish(const std::string& output_path, const Json& result);
    // The exit code of a finished job: `exit_code`, or, when its result
    // could not be written, EXIT_RESULT_UNWRITTEN with one line saying so.
    static int _exit_after(const std::string& output_path, const Json& result, int exit_code);
};

}  // namespace qv
