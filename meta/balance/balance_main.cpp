// quorv_balance: the balance evidence tools, headless.
//
//   quorv_balance candidate [batch options] --out=FILE
//   quorv_balance core [batch options] --out=FILE
//   quorv_balance validate --kind=candidate|core --in=FILE [--candidate=ID]
//   quorv_balance diagnose --in=CORE_REPORT [--policy=FILE] --out=FILE
//   quorv_balance gate --in=CANDIDATE_REPORT [--evidence=FILE] [--policy=FILE] --out=FILE
//   quorv_balance plan --kind=candidate|core [batch options] --shards=N --dir=DIR
//   quorv_balance run --job=FILE --out=FILE
//   quorv_balance merge --out=FILE PART...
//   quorv_balance ladder [--population=N] [--matches=N] [--seed=N] [--out=FILE]
//   quorv_balance replay-registry [--fixtures=FILE]
//
// Batch options: --candidate=ID (candidate batches, default devil),
// --opponents=a,b (default the four free factions), --seeds=N (seeds per
// variant; default 1, core 2), --max-ticks=N (default 6600, core 600),
// --seed-offset=N, --no-verify (no determinism replays), --jobs=N (play the
// batch in N child processes of this program; the report is the same).
//
// Progress and results are JSON lines on standard output; a batch played in
// this process also says how far it is on standard error. Exit 0 on success,
// 1 when a report does not validate or a worker fails, 2 for bad arguments
// (an unknown option, a value out of range, an unknown faction) or
// unreadable input.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "core/json_text.hpp"
#include "core/text_format.hpp"
#include "meta/balance/balance_batch_plan.hpp"
#include "meta/balance/core_balance_diagnostics.hpp"
#include "meta/balance/core_faction_balance_evaluator.hpp"
#include "meta/balance/faction_balance_evaluator.hpp"
#include "meta/balance/premium_faction_gate.hpp"
#include "meta/balance/rank_distribution_simulator.hpp"
#include "meta/balance/replay_compatibility_registry.hpp"
#include "sim/content/content_catalog.hpp"

// Turns a command line into one balance task and answers with JSON lines and an exit code. main
// parses the arguments, refuses those the command does not read, and hands over to one command
// function, which checks its options, calls the plan, evaluator, gate, diagnostics, ladder or
// registry code and prints a result event. A batch is a plan that is cut into jobs, played into
// parts and merged back into a report, be it in this process, in spawned copies of the program, or
// step by step through plan, run and merge. No mutable state is shared between the functions:
// values pass through arguments, files and an error string that stays empty until something fails.
extern char** environ;

namespace {

using qv::Json;
using Eval = qv::FactionBalanceEvaluator;
using Core = qv::CoreFactionBalanceEvaluator;
using Plan = qv::BalanceBatchPlan;
using Dict = qv::Dict;

// These values are also the contract between parent and worker: run_in_children counts a child as
// good when it exits with 0 and as failed on anything else.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
// Larger than any report the tools make (a ranked-phase batch of 2016
// records is about 4 MB), so a stray huge file is refused before parsing.
constexpr std::size_t MAX_INPUT_BYTES = 64u * 1024u * 1024u;
// Upper bound for --jobs. run_in_children starts all its jobs before it waits for the first, so
// this number limits how many processes one command can ask to run side by side.
constexpr std::int64_t MAX_JOBS = 256;

// Flushes after each line, because standard output into a pipe or file is block-buffered and a
// program reading the events would otherwise see them late and in bursts.
void emit(const Json& line) {
    std::fputs((qv::JsonText::plain(line) + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Returns the exit code after printing the event, so a command can leave with "return
// usage_error(...)". The detail key is left out when there is nothing to name.
int usage_error(const std::string& error, const std::string& detail = "") {
    Json line = {{"event", "balance_error"}, {"error", error}};
    if (!detail.empty()) line["detail"] = detail;
    emit(line);
    return EXIT_USAGE;
}

void print_help() {
    std::fputs(
        "usage: quorv_balance COMMAND [options]\n"
        "  candidate [batch options] --out=FILE      candidate faction batch and report\n"
        "  core [batch options] --out=FILE           core report over the six free-faction pairs\n"
        "  validate --kind=candidate|core --in=FILE [--candidate=ID]\n"
        "  diagnose --in=CORE_REPORT [--policy=FILE] --out=FILE\n"
        "  gate --in=CANDIDATE_REPORT [--evidence=FILE] [--policy=FILE] --out=FILE\n"
        "  plan --kind=candidate|core [batch options] --shards=N --dir=DIR\n"
        "  run --job=FILE --out=FILE\n"
        "  merge --out=FILE PART...\n"
        "  ladder [--population=N] [--matches=N] [--seed=N] [--out=FILE]\n"
        "                                            seeded ranked-ladder population report\n"
        "  replay-registry [--fixtures=FILE]         replay the golden trial fixtures\n"
        "batch options: --candidate=ID --opponents=a,b --seeds=N --max-ticks=N --seed-offset=N\n"
        "               --no-verify --jobs=N\n"
        "an option a command does not take, a value out of range or an unknown faction exits 2\n",
        stdout);
}

struct Args {
    std::string command;
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;
    std::string error;
};

// Sorts arguments by shape and judges none of them; check_arguments and the commands do that.
// "--seeds=4" stores "4" under "seeds", "--no-verify" stores an empty value, and a repeated option
// keeps its last value. The first bare word is the command and later ones are positional, so
// "--seeds 4" does not give seeds a value: the 4 is taken as a bare word.
Args parse_args(int argc, char** argv) {
    Args args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            // Cuts at the first equals sign, so a value may itself contain one. For "--out=x" the
            // sign is at index 5, and 5 - 2 = 3 characters from index 2 give "out".
            const std::string key = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            args.options[key] = eq == std::string::npos ? "" : arg.substr(eq + 1);
        } else if (args.command.empty()) {
            args.command = arg;
        } else {
            args.positional.push_back(arg);
        }
    }
    return args;
}

// Reads a whole decimal number or gives nothing. The limit of 18 characters keeps the value well
// inside 64 bits, whose largest signed number has 19 digits, and range checks are left to the
// caller.
std::optional<std::int64_t> parse_int(const std::string& text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (...) {
        return std::nullopt;
    }
    // stoll stops quietly at the first character it cannot use: "12x" yields 12 with used at 2,
    // and the comparison with the length 3 is what rejects it.
    if (used != text.size()) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// Each way of returning nothing first sets an error id, and success leaves error untouched. The
// size is looked up before the file is read, so an oversized input is turned down without being
// loaded into memory.
std::optional<Json> read_json(const std::string& path, std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "input_unreadable";
        return std::nullopt;
    }
    if (size > MAX_INPUT_BYTES) {
        error = "input_too_large";
        return std::nullopt;
    }
    const std::optional<std::string> text = qv::AtomicFile::read_text(path);
    if (!text) {
        error = "input_unreadable";
        return std::nullopt;
    }
    std::optional<Json> value = qv::JsonText::parse(*text);
    if (!value) {
        error = "input_json_invalid";
        return std::nullopt;
    }
    return value;
}

// Reports, jobs, parts and diagnoses are all written here, so they share one canonical text form
// with a closing newline. False means the file could not be written, and callers turn that into
// their own error.
bool write_json(const std::string& path, const Json& value) {
    return qv::AtomicFile::write_text(path, Eval::canonical_json(value) + "\n");
}

// The options each command reads; any other one is refused by name, so a
// mistyped option never falls back to a default unseen.
const std::map<std::string, std::vector<std::string>>& known_options() {
    // Declared before the table because the table's initializer copies it; static locals are
    // initialized in the order they are reached.
    static const std::vector<std::string> batch = {"candidate", "opponents", "seeds", "max-ticks",
                                                   "seed-offset", "no-verify"};
    // Takes the base list by value, so adding names for one command leaves the shared batch list
    // as it was.
    const auto with = [](std::vector<std::string> base, std::initializer_list<const char*> more) {
        for (const char* name : more) base.push_back(name);
        return base;
    };
    // An option has to be listed here as well as read in its command; without the entry
    // check_arguments refuses it as option_unknown. The core row is written out because that
    // command takes neither candidate nor opponents.
    static const std::map<std::string, std::vector<std::string>> table = {
        {"candidate", with(batch, {"jobs", "out"})},
        {"core", {"seeds", "max-ticks", "seed-offset", "no-verify", "jobs", "out"}},
        {"validate", {"kind", "in", "candidate"}},
        {"diagnose", {"in", "policy", "out"}},
        {"gate", {"in", "evidence", "policy", "out"}},
        {"plan", with(batch, {"kind", "shards", "dir"})},
        {"run", {"job", "out"}},
        {"merge", {"out"}},
        {"ladder", {"population", "matches", "seed", "out"}},
        {"replay-registry", {"fixtures"}},
    };
    return table;
}

// Refuses the first option the command does not take, or a stray argument,
// with its exit code; -1 when every argument is one the command reads.
int check_arguments(const Args& args) {
    const auto known = known_options().find(args.command);
    // An unknown or missing command is let through here, so that main can print the help and
    // report it as command_unknown or command_required.
    if (known == known_options().end()) return -1;
    for (const auto& [name, value] : args.options) {
        if (std::find(known->second.begin(), known->second.end(), name) == known->second.end()) {
            return usage_error("option_unknown", "--" + name);
        }
        // This option works by its presence alone, so "--no-verify=false" would still switch the
        // replays off. Refusing a value keeps that reading from passing unnoticed.
        if (name == "no-verify" && !value.empty()) return usage_error("option_value_invalid", "no-verify");
    }
    // merge is the one command that takes bare arguments, namely its part files.
    if (args.command != "merge" && !args.positional.empty()) return usage_error("argument_unexpected", args.positional[0]);
    return -1;
}

bool race_exists(const std::string& id) { return !id.empty() && qv::ContentCatalog::get_race(id) != nullptr; }

// Batch options into a plan; an error id (and the option or value it names)
// when an option is malformed, out of range or names no faction.
std::optional<Json> plan_from(const Args& args, const std::string& kind, std::string& error, std::string& detail) {
    Plan::Options o;
    o.kind = kind;
    // Any kind other than core gets the candidate defaults and the candidate check below. The kind
    // itself goes to Plan::make unchanged, which matters for the plan command, since it passes on
    // whatever --kind says.
    const bool core = kind == Plan::KIND_CORE;
    o.seeds_per_variant = core ? 2 : 1;
    o.max_ticks = core ? 600 : Eval::DEFAULT_MAX_TICKS;
    // An absent option counts as success and leaves the default in place. False means malformed or
    // out of range, and the target is written only after both checks, so a refused value never
    // reaches the options.
    const auto number = [&](const char* key, std::int64_t low, std::int64_t high, std::int64_t& into) {
        const auto it = args.options.find(key);
        if (it == args.options.end()) return true;
        const std::optional<std::int64_t> v = parse_int(it->second);
        if (!v || *v < low || *v > high) return false;
        into = *v;
        return true;
    };
    const struct {
        const char* key;
        std::int64_t low;
        std::int64_t high;
        std::int64_t* into;
    } numbers[] = {{"seeds", 1, Plan::MAX_SEEDS_PER_VARIANT, &o.seeds_per_variant},
                   {"max-ticks", 1, Plan::MAX_TICKS, &o.max_ticks},
                   {"seed-offset", 0, Plan::MAX_SEED_OFFSET, &o.seed_offset}};
    // Checked in table order, so with several bad numbers the error names the first one in the
    // table, not the first on the command line.
    for (const auto& n : numbers) {
        if (!number(n.key, n.low, n.high, *n.into)) {
            error = "option_value_invalid";
            detail = n.key;
            return std::nullopt;
        }
    }
    if (const auto it = args.options.find("candidate"); it != args.options.end()) o.candidate_id = it->second;
    // The id is looked up whether it was given or is the default. Core plans skip the lookup.
    if (!core && !race_exists(o.candidate_id)) {
        error = "candidate_unknown";
        detail = o.candidate_id;
        return std::nullopt;
    }
    if (const auto it = args.options.find("opponents"); it != args.options.end()) {
        const std::string& list = it->second;
        // Walks the list from comma to comma and leaves after the piece that has none behind it.
        // For "a,b" the first pass takes index 0 to 1 and moves start to 2, the second finds no
        // comma, takes "b" and breaks. An empty piece, as in "a,,b", is looked up like any other
        // name.
        for (std::size_t start = 0;;) {
            const auto comma = list.find(',', start);
            const std::string id = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const auto& free = Eval::free_factions();
            if (std::find(free.begin(), free.end(), id) == free.end()) {
                error = "opponent_unknown";
                detail = id;
                return std::nullopt;
            }
            o.opponent_ids.push_back(id);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    o.verify_determinism = !args.options.contains("no-verify");
    // Success is judged by error, not by the returned value, so callers must pass in an empty
    // string; text left from an earlier step would turn a good plan into a failure.
    Json plan = Plan::make(o, error);
    if (!error.empty()) return std::nullopt;
    return plan;
}

// Finds the running program through the Linux proc link, which works however the program was
// started, even when argv[0] is a bare name. An empty result means the link could not be read.
std::string self_path() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    // readlink adds no terminating zero, so the string is built from the returned length.
    return std::string(buffer, static_cast<std::size_t>(n));
}

// Plays the plan in `jobs` child processes of this program and merges their
// parts; the report, or an error id.
std::optional<Json> run_in_children(const Json& plan, std::int64_t jobs, std::string& error) {
    const std::string exe = self_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "quorv_balance_XXXXXX").string();
    // mkdtemp creates a fresh directory and overwrites the X characters in place, so pattern holds
    // the real path afterwards. The executable path is tested first; when it is missing no
    // directory is made and the early return leaves nothing to remove.
    if (exe.empty() || mkdtemp(pattern.data()) == nullptr) {
        error = "workers_unavailable";
        return std::nullopt;
    }
    const std::filesystem::path dir = pattern;
    std::vector<pid_t> pids;
    std::vector<std::string> outs;
    const std::vector<Json> job_list = Plan::jobs(plan, jobs);
    // Starts all workers before waiting for any, which is what makes them run in parallel. A
    // failure breaks out of the loop instead of returning, because children already started must
    // still be waited for and the directory removed.
    for (std::size_t k = 0; k < job_list.size(); ++k) {
        const std::string job_path = (dir / ("job_" + std::to_string(k) + ".json")).string();
        const std::string out_path = (dir / ("part_" + std::to_string(k) + ".json")).string();
        if (!write_json(job_path, job_list[k])) {
            error = "workers_unavailable";
            break;
        }
        // posix_spawn takes an array of mutable char pointers that ends in a null pointer. The
        // strings are local copies that outlive the call, and the child gets its own copy of the
        // arguments, so they may go out of scope afterwards.
        std::string a0 = exe, a1 = "run", a2 = "--job=" + job_path, a3 = "--out=" + out_path;
        char* child_argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child runs the run command, which prints an event for each match. Sent to /dev/null,
        // those lines do not mix with the parent's own JSON lines; standard error is still
        // inherited.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, child_argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn hands back its error number as the result instead of setting errno, so any
        // value but 0 means no child was started and there is no pid to store.
        if (rc != 0) {
            error = "workers_unavailable";
            break;
        }
        pids.push_back(pid);
        outs.push_back(out_path);
    }
    // Starts out false when launching broke off, so parts of an incomplete set of workers are
    // never merged.
    bool workers_ok = error.empty();
    // Each started child is waited for, even after one has failed: this leaves no zombies and
    // keeps the directory in place while a worker may still write to it. Waiting goes in launch
    // order, so the shard events come in ascending order even when a later worker finishes first.
    for (std::size_t k = 0; k < pids.size(); ++k) {
        int status = 0;
        // A signal can interrupt the wait with EINTR before the child has ended, in which case the
        // same child is waited for again.
        while (waitpid(pids[k], &status, 0) < 0 && errno == EINTR) {
        }
        // A worker killed by a signal has no exit status, so WIFEXITED is tested before the status
        // is read, and such a worker counts as failed.
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        emit({{"event", "balance_worker_finished"}, {"shard", static_cast<std::int64_t>(k)}, {"ok", ok}});
        workers_ok = workers_ok && ok;
    }
    std::optional<Json> report;
    if (workers_ok) {
        std::vector<Json> parts;
        // Parts are read in job order, whatever order the workers finished in. The first
        // unreadable one ends the loop, and the error it sets keeps the merge from running.
        for (const std::string& out : outs) {
            std::string read_error;
            std::optional<Json> part = read_json(out, read_error);
            if (!part) {
                error = "worker_part_unreadable";
                break;
            }
            parts.push_back(std::move(*part));
        }
        if (error.empty()) {
            Json merged = Plan::merge(plan, parts, error);
            if (error.empty()) report = std::move(merged);
        }
    } else if (error.empty()) {
        // Set when all workers were launched but at least one ended badly. A launch failure has
        // already left its own id, which is kept.
        error = "worker_failed";
    }
    std::error_code ec;
    // The error_code overload does not throw, so leftovers that cannot be deleted do not cost the
    // caller a finished report.
    std::filesystem::remove_all(dir, ec);
    return report;
}

// The report is written before its validity decides the exit code: an invalid one still lands on
// disk and gives exit 1 with "valid" false, while a failed write gives exit 2 and no report event.
// The candidate matters only for candidate reports; core validation does not use it.
int finish_report(const Json& report, const std::string& kind, const std::string& out,
                  const std::string& candidate) {
    const Json validation = kind == Plan::KIND_CORE ? Core::validate_report(report)
                                                    : Eval::validate_report(report, candidate);
    if (!write_json(out, report)) return usage_error("output_unwritable", out);
    const bool valid = validation.value("valid", false);
    emit({{"event", "balance_report_written"},
          {"kind", kind},
          {"path", out},
          {"valid", valid},
          {"total_matches", report.value("total_matches", 0)},
          {"digest", kind == Plan::KIND_CORE ? report.value("pair_reports_digest", "")
                                             : report.value("records_digest", "")}});
    return valid ? EXIT_OK : EXIT_FAILED;
}

// Plays the whole plan in this process, with a progress line on standard
// error after every match; the same report as the child processes give.
std::optional<Json> run_here(const Json& plan, std::string& error) {
    // Asking for one shard puts the whole plan into a single job. Its lone part then goes through
    // the same Plan::merge as the workers' parts, so both ways of playing share the step that
    // builds the report.
    const Json job = Plan::jobs(plan, 1)[0];
    const std::int64_t total = Dict::get_int(job, "count", 0);
    // The steady clock cannot jump when the system time is changed, so the elapsed seconds never
    // run backward.
    const auto start = std::chrono::steady_clock::now();
    std::int64_t done = 0;
    const Json part = Plan::run_job(job, [&](const Json&) {
        ++done;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "quorv_balance: %lld/%lld matches, %.1f s\n", qv::TextFormat::lld(done),
                     qv::TextFormat::lld(total), elapsed);
    });
    Json report = Plan::merge(plan, {part}, error);
    if (!error.empty()) return std::nullopt;
    return report;
}

// Plan, output path and job count are all checked before the first match, so a bad option does not
// surface after a long run. Those errors exit with 2; once playing has begun, a failure exits with
// 1.
int command_batch(const Args& args, const std::string& kind) {
    std::string error;
    std::string detail;
    const std::optional<Json> plan = plan_from(args, kind, error, detail);
    if (!plan) return usage_error(error, detail);
    const auto out = args.options.find("out");
    if (out == args.options.end() || out->second.empty()) return usage_error("out_required");
    std::int64_t jobs = 1;
    if (const auto it = args.options.find("jobs"); it != args.options.end()) {
        const std::optional<std::int64_t> v = parse_int(it->second);
        if (!v || *v < 1 || *v > MAX_JOBS) return usage_error("option_value_invalid", "jobs");
        jobs = *v;
    }
    // Taken from the plan instead of the command line, so the default candidate is covered when
    // the option was not given.
    const std::string candidate = Dict::get_string(*plan, "candidate_id");
    Json report;
    std::optional<Json> played = jobs > 1 ? run_in_children(*plan, jobs, error) : run_here(*plan, error);
    if (!played) {
        emit({{"event", "balance_error"}, {"error", error}});
        return EXIT_FAILED;
    }
    report = std::move(*played);
    return finish_report(report, kind, out->second, candidate);
}


// Builds the error id from the option name: a missing or empty "in" becomes "in_required". When a
// path is there, the error comes from read_json instead.
std::optional<Json> read_option_json(const Args& args, const char* key, std::string& error) {
    const auto it = args.options.find(key);
    if (it == args.options.end() || it->second.empty()) {
        error = std::string(key) + "_required";
        return std::nullopt;
    }
    return read_json(it->second, error);
}

// Checks kind and candidate before it opens the report, so a wrong option is named even when the
// file is unreadable too. Exit 1 is kept for a report that was read but does not validate.
int command_validate(const Args& args) {
    const std::string kind = args.options.contains("kind") ? args.options.at("kind") : "";
    if (kind != Plan::KIND_CANDIDATE && kind != Plan::KIND_CORE) return usage_error("kind_invalid");
    const std::string candidate = args.options.contains("candidate") ? args.options.at("candidate")
                                                                      : std::string(Eval::DEFAULT_CANDIDATE_ID);
    if (kind == Plan::KIND_CANDIDATE && !race_exists(candidate)) return usage_error("candidate_unknown", candidate);
    std::string error;
    const std::optional<Json> report = read_option_json(args, "in", error);
    if (!report) return usage_error(error);
    const Json result = kind == Plan::KIND_CORE ? Core::validate_report(*report) : Eval::validate_report(*report, candidate);
    Json line = {{"event", "balance_report_validation"}, {"kind", kind}};
    // The validator's fields are copied in after event and kind, so a field with one of those
    // names would replace the value set here.
    for (auto it = result.begin(); it != result.end(); ++it) line[it.key()] = it.value();
    emit(line);
    return result.value("valid", false) ? EXIT_OK : EXIT_FAILED;
}

int command_diagnose(const Args& args) {
    std::string error;
    const std::optional<Json> report = read_option_json(args, "in", error);
    if (!report) return usage_error(error);
    // The default is the core section of the production policy. A policy file replaces it as a
    // whole and is not merged into it, so thresholds missing from the file are not filled in from
    // the default.
    Json policy = qv::PremiumFactionGate::production_policy()["core"];
    if (args.options.contains("policy")) {
        const std::optional<Json> given = read_option_json(args, "policy", error);
        // Two failures meet here: without a value, error holds the reason the file could not be
        // read; with a value of the wrong type, the id says it is not a dictionary.
        if (!given || !given->is_object()) return usage_error(given ? "policy_not_dictionary" : error);
        policy = *given;
    }
    const auto out = args.options.find("out");
    if (out == args.options.end() || out->second.empty()) return usage_error("out_required");
    const Json diagnostics = qv::CoreBalanceDiagnostics::summarize_report(*report, policy);
    if (!write_json(out->second, diagnostics)) return usage_error("output_unwritable", out->second);
    emit({{"event", "balance_diagnostics_written"},
          {"path", out->second},
          {"passes", diagnostics["policy_evaluation"]["passes"]},
          {"failures", diagnostics["policy_evaluation"]["failures"]}});
    // Exit 0 means the diagnosis was written, not that the report meets the policy. A script has
    // to look at "passes" and "failures" in the event for that.
    return EXIT_OK;
}

// Without --evidence the gate gets an empty object, not an error. Like diagnose, it exits with 0
// whatever phase comes out, so the phase has to be read from the event or the file.
int command_gate(const Args& args) {
    std::string error;
    const std::optional<Json> report = read_option_json(args, "in", error);
    if (!report) return usage_error(error);
    Json evidence = Json::object();
    if (args.options.contains("evidence")) {
        const std::optional<Json> given = read_option_json(args, "evidence", error);
        if (!given || !given->is_object()) return usage_error(given ? "evidence_not_dictionary" : error);
        evidence = *given;
    }
    const bool custom = args.options.contains("policy");
    Json policy;
    if (custom) {
        const std::optional<Json> given = read_option_json(args, "policy", error);
        if (!given || !given->is_object()) return usage_error(given ? "policy_not_dictionary" : error);
        policy = *given;
    }
    const auto out = args.options.find("out");
    if (out == args.options.end() || out->second.empty()) return usage_error("out_required");
    // A policy given on the command line goes to the separate evaluate_for_qa entry; evaluate
    // takes no policy argument, so this command cannot hand it other thresholds.
    const Json result = custom ? qv::PremiumFactionGate::evaluate_for_qa(*report, evidence, policy)
                               : qv::PremiumFactionGate::evaluate(*report, evidence);
    if (!write_json(out->second, result)) return usage_error("output_unwritable", out->second);
    emit({{"event", "balance_gate_result"}, {"path", out->second}, {"phase", result["phase"]}});
    return EXIT_OK;
}

// Writes job_0.json, job_1.json and so on, each an input for the run command, whose outputs merge
// then joins. Without --shards the plan becomes a single job.
int command_plan(const Args& args) {
    const std::string kind = args.options.contains("kind") ? args.options.at("kind") : "";
    std::string error;
    std::string detail;
    const std::optional<Json> plan = plan_from(args, kind, error, detail);
    if (!plan) return usage_error(error, detail);
    const auto dir = args.options.find("dir");
    if (dir == args.options.end() || dir->second.empty()) return usage_error("dir_required");
    std::int64_t shards = 1;
    if (const auto it = args.options.find("shards"); it != args.options.end()) {
        const std::optional<std::int64_t> v = parse_int(it->second);
        if (!v || *v < 1 || *v > 100000) return usage_error("option_value_invalid", "shards");
        shards = *v;
    }
    std::error_code ec;
    // An existing directory is no error. A failure to create one is not reported here but shows up
    // as output_unwritable at the first job file.
    std::filesystem::create_directories(dir->second, ec);
    const std::vector<Json> jobs = Plan::jobs(*plan, shards);
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        const std::string path = (std::filesystem::path(dir->second) / ("job_" + std::to_string(k) + ".json")).string();
        if (!write_json(path, jobs[k])) return usage_error("output_unwritable", path);
        emit({{"event", "balance_job_written"}, {"path", path}, {"first", jobs[k]["first"]}, {"count", jobs[k]["count"]}});
    }
    return EXIT_OK;
}

int command_run(const Args& args) {
    std::string error;
    const std::optional<Json> job = read_option_json(args, "job", error);
    if (!job) return usage_error(error);
    // The job comes from a file that may have been edited or cut short, so it is checked before
    // run_job relies on its contents.
    error = Plan::check_job(*job);
    if (!error.empty()) return usage_error(error);
    const auto out = args.options.find("out");
    if (out == args.options.end() || out->second.empty()) return usage_error("out_required");
    // One event per match, for someone running a shard by hand. The part file is written once,
    // after the last match, so an interrupted run leaves no part from this call.
    const Json part = Plan::run_job(*job, [](const Json& record) {
        emit({{"event", "balance_match_played"},
              {"fixture_id", record["fixture_id"]},
              {"winner_player_id", record["winner_player_id"]}});
    });
    if (!write_json(out->second, part)) return usage_error("output_unwritable", out->second);
    emit({{"event", "balance_part_written"}, {"path", out->second}, {"records", part["records"].size()}});
    return EXIT_OK;
}

// Reads all parts into memory first, and an unreadable one ends the command with its path in the
// error, before anything is merged or written.
int command_merge(const Args& args) {
    const auto out = args.options.find("out");
    if (out == args.options.end() || out->second.empty()) return usage_error("out_required");
    if (args.positional.empty()) return usage_error("parts_required");
    std::vector<Json> parts;
    for (const std::string& path : args.positional) {
        std::string error;
        std::optional<Json> part = read_json(path, error);
        if (!part) return usage_error(error, path);
        parts.push_back(std::move(*part));
    }
    // The plan is taken from the first part, which exists because an empty list was refused above.
    // It is checked on its own and then passed to the merge with all the parts; it also supplies
    // the kind and candidate for validation.
    const Json plan = Dict::get_object(parts[0], "plan");
    const std::string plan_error = Plan::check(plan);
    if (!plan_error.empty()) return usage_error(plan_error);
    std::string error;
    const Json report = Plan::merge(plan, parts, error);
    if (!error.empty()) return usage_error(error);
    return finish_report(report, Dict::get_string(plan, "kind"), out->second, Dict::get_string(plan, "candidate_id"));
}

// The ranked-ladder simulation on a synthetic population. The sizes are
// bounded so that a mistyped figure cannot run for hours.
int command_ladder(const Args& args) {
    using Ladder = qv::RankDistributionSimulator;
    struct Bounded {
        const char* name;
        std::int64_t value;
        std::int64_t low;
        std::int64_t high;
    };
    // Each row starts with its default and is overwritten by a given value that passes its bounds.
    // The order of the rows matters, because simulate below picks them by index.
    Bounded figures[] = {{"population", Ladder::DEFAULT_POPULATION, 1, 100000},
                         {"matches", Ladder::DEFAULT_MATCHES, 1, 10000000},
                         {"seed", Ladder::DEFAULT_SEED, INT_MIN, INT_MAX}};
    for (Bounded& figure : figures) {
        const auto given = args.options.find(figure.name);
        if (given == args.options.end()) continue;
        const std::optional<std::int64_t> v = parse_int(given->second);
        if (!v || *v < figure.low || *v > figure.high) return usage_error("option_value_invalid", figure.name);
        figure.value = *v;
    }
    const Json report = Ladder::simulate(figures[0].value, figures[1].value, figures[2].value);
    // The output file is optional here, unlike in the batch commands: without it the summary event
    // with the digest is the whole result.
    const auto out = args.options.find("out");
    if (out != args.options.end()) {
        if (out->second.empty()) return usage_error("out_required");
        if (!write_json(out->second, report)) return usage_error("output_unwritable", out->second);
    }
    Json line = {{"event", "ladder_report"},
                 {"population", report.value("population", 0)},
                 {"matches", report.value("matches", 0)},
                 {"seed", report.value("seed", 0)},
                 {"digest", report.value("digest", "")}};
    if (out != args.options.end()) line["path"] = out->second;
    emit(line);
    return EXIT_OK;
}

// The built-in golden fixtures, or a table an operator gives (fixture id ->
// fixture) after recording new values.
int command_replay_registry(const Args& args) {
    // A table given by file replaces the built-in fixtures for this run; the two are not checked
    // together.
    Json result;
    if (args.options.contains("fixtures")) {
        std::string error;
        const std::optional<Json> table = read_option_json(args, "fixtures", error);
        if (!table || !table->is_object()) return usage_error(table ? "fixtures_not_dictionary" : error);
        result = qv::ReplayCompatibilityRegistry::verify_table(*table);
    } else {
        result = qv::ReplayCompatibilityRegistry::verify_all();
    }
    Json line = {{"event", "replay_registry_verification"}};
    for (auto it = result.begin(); it != result.end(); ++it) line[it.key()] = it.value();
    emit(line);
    return result.value("valid", false) ? EXIT_OK : EXIT_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
    const Args args = parse_args(argc, argv);
    // Help comes before check_arguments because "help" is not in the option table and would be
    // refused there as unknown.
    if (args.command == "--help" || args.options.contains("help") || args.command == "help") {
        print_help();
        return EXIT_OK;
    }
    // Exit codes are zero or more, so -1 can stand for "nothing to refuse".
    if (const int refused = check_arguments(args); refused >= 0) return refused;
    if (args.command == "candidate" || args.command == "core") return command_batch(args, args.command);
    if (args.command == "validate") return command_validate(args);
    if (args.command == "diagnose") return command_diagnose(args);
    if (args.command == "gate") return command_gate(args);
    if (args.command == "plan") return command_plan(args);
    if (args.command == "run") return command_run(args);
    if (args.command == "merge") return command_merge(args);
    if (args.command == "ladder") return command_ladder(args);
    if (args.command == "replay-registry") return command_replay_registry(args);
    // Reached when no command matched. The usage text goes out first and the JSON error line last,
    // so the final line of output is still an event.
    print_help();
    return usage_error(args.command.empty() ? "command_required" : "command_unknown", args.command);
}
