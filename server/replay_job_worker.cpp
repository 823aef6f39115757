/*
 * Runs one authority job from a map of options: the input file is read and parsed, the mode picks
 * a handler, and the handler's Outcome is written to the output path and turned into the exit
 * code. Two kinds of "no" are kept apart. A job that cannot be understood is refused with ok
 * false, while a replay or receipt that fails its check is a finished job, with ok true and the
 * failure told in the other members.
 */
#include "server/replay_job_worker.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "meta/competitive/commander_trials.hpp"
#include "meta/records/match_replay_artifact.hpp"
#include "meta/records/rival_replay_artifact.hpp"
#include "net/hosts/local_match_host.hpp"
#include "sim/match_runner.hpp"

namespace qv {

namespace {

ReplayJobWorker::Outcome refused(std::string_view error) {
    return {{{"ok", false}, {"error", std::string(error)}}, ReplayJobWorker::EXIT_REFUSED};
}

// Sets ok over whatever the result held, so ok says only that the job was carried out; a caller
// must read accepted or verified for the finding itself.
ReplayJobWorker::Outcome verdict(Json result) {
    result["ok"] = true;
    return {std::move(result), ReplayJobWorker::EXIT_DONE};
}

// A missing member, or one that does not convert to a whole number, counts as unequal instead of
// falling back to a default that might match.
bool whole_equals(const Json& dict, std::string_view key, std::int64_t expected) {
    const Json* v = Dict::find(dict, key);
    const std::optional<std::int64_t> n = v ? Dict::to_int64(*v) : std::nullopt;
    return n && *n == expected;
}

}  // namespace

std::map<std::string, std::string> ReplayJobWorker::_parse_options(int argc, const char* const* argv) {
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        // Arguments without the leading dashes or without an equals sign are skipped silently.
        if (arg.rfind("--", 0) != 0 || eq == std::string::npos) continue;
        // Only the first equals sign splits: "--input=a=b.json" has eq at 7, so the name is the 5
        // characters "input" and the value is "a=b.json".
        options[arg.substr(2, eq - 2)] = arg.substr(eq + 1);
    }
    return options;
}

std::string ReplayJobWorker::_option(const std::map<std::string, std::string>& options, const char* name) {
    const auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
}

bool ReplayJobWorker::_finish(const std::string& output_path, const Json& result) {
    // Having no path counts as success, so that run's refusal for a missing output keeps its own
    // exit code instead of becoming EXIT_RESULT_UNWRITTEN.
    if (output_path.empty()) return true;
    return AtomicFile::write_text(output_path, JsonText::canonical(result));
}

int ReplayJobWorker::_exit_after(const std::string& output_path, const Json& result, int exit_code) {
    if (_finish(output_path, result)) return exit_code;
    // The verdict is lost: the exit code must not say the job was done.
    std::fprintf(stderr, "Replay worker: cannot write the result to %s\n", output_path.c_str());
    return EXIT_RESULT_UNWRITTEN;
}

int ReplayJobWorker::run(const std::map<std::string, std::string>& options) {
    const std::string input = _option(options, "input");
    const std::string output = _option(options, "output");
    Outcome outcome;
    if (input.empty() || output.empty()) {
        outcome = refused("input_and_output_required");
    } else {
        std::error_code ec;
        // The error_code overload reports a missing file through ec instead of throwing; size has
        // no meaning until ec has been checked, hence the order of the test below.
        const auto size = std::filesystem::file_size(input, ec);
        const std::optional<std::string> text =
            !ec && size <= MAX_JOB_BYTES ? AtomicFile::read_text(input) : std::nullopt;
        const std::optional<Json> job = text ? JsonText::parse(*text) : std::nullopt;
        if (!job || !job->is_object()) {
            outcome = refused("input_json_invalid");
        } else {
            // Only an absent mode means verify. An explicit "--mode=" gives an empty string, which
            // ends as unknown_mode.
            const std::string mode = options.contains("mode") ? _option(options, "mode") : "verify";
            outcome = _run_job(mode, *job);
        }
    }
    return _exit_after(output, outcome.result, outcome.exit_code);
}

ReplayJobWorker::Outcome ReplayJobWorker::_run_job(const std::string& mode, const Json& job) {
    if (mode == "verify") return _verify_job(job);
    if (mode == "verify-rival") return _verify_rival(job);
    if (mode == "verify-match") return _verify_match(job);
    if (mode == "generate-pack") return _generate_pack(job);
    return refused("unknown_mode");
}

ReplayJobWorker::Outcome ReplayJobWorker::_verify_job(const Json& job) {
    const Json* packet = Dict::find(job, "packet");
    const Json* receipt = Dict::find(job, "receipt");
    // Only a member of the wrong type is refused here; an absent one goes on to verify_receipt as
    // an empty object.
    if ((packet && !packet->is_object()) || (receipt && !receipt->is_object())) {
        return refused("packet_and_receipt_required");
    }
    const Json p = packet ? *packet : Json::object();
    const Json r = receipt ? *receipt : Json::object();
    const Json answer = CommanderTrials::verify_receipt(r, p);
    const bool accepted = Dict::get_bool(answer, "accepted", false);
    std::int64_t lp = 0;
    if (accepted && Dict::get_string(r, "result") == "win") {
        // The packet names the reward, but the credit is held between 0 and PENDING_LP_WIN: a
        // negative budget gives 0 and a larger one gives the cap. Without an accepted win it stays
        // 0.
        lp = std::clamp<std::int64_t>(Dict::get_int(Dict::get_object(p, "reward_budget"), "pending_lp_win", 0), 0,
                                      CommanderTrials::PENDING_LP_WIN);
    }
    return verdict({{"accepted", accepted},
                    {"reason", accepted ? "" : Dict::get_string(answer, "reason")},
                    {"lp_credited", lp},
                    {"final_state_hash", accepted ? Dict::get_string(answer, "final_state_hash") : ""},
                    {"score", accepted ? Dict::get_object(answer, "score") : Json::object()},
                    {"ruleset_version", Dict::get_string(p, "ruleset_version")}});
}

// Works from cheap to costly: the artifact's form, then its binding to the challenge in the
// context, and only then the full simulation. From validation on, the normalized artifact is used,
// not the one submitted.
ReplayJobWorker::Outcome ReplayJobWorker::_verify_rival(const Json& job) {
    const Json* artifact = Dict::find(job, "artifact");
    const Json* context = Dict::find(job, "context");
    if (!artifact || !artifact->is_object() || !context || !context->is_object()) {
        return refused("rival_artifact_and_context_required");
    }
    const Json validation = RivalReplayArtifact::validate(*artifact, Dict::get_string(*context, "challenge_id"));
    if (!Dict::get_bool(validation, "valid", false)) {
        const std::string error = Dict::get_string(validation, "error");
        return verdict({{"verified", false}, {"error", error.empty() ? "rival_replay_invalid" : error}});
    }
    const Json& normalized = validation["artifact"];
    const Json& config = Dict::get_object(normalized, "config");
    // Ties the replay to this challenge, so that a sound replay of another match does not pass.
    // Where the context is silent, seed and slot are compared with -2, and player count, map and
    // ruleset with the defaults given here.
    bool bound = whole_equals(config, "rng_seed", Dict::get_int(*context, "simulation_seed", -2)) &&
                 whole_equals(normalized, "perspective_player_id", Dict::get_int(*context, "account_slot", -2)) &&
                 whole_equals(config, "player_count", Dict::get_int(*context, "expected_player_count", 2)) &&
                 Dict::get_string(config, "map_id") == Dict::get_string(*context, "expected_map_id", "kvx_arena_12") &&
                 Dict::get_string(config, "ruleset_id") ==
                     Dict::get_string(*context, "expected_ruleset_id", "fast_mobile");
    // Races are compared only when the context lists some, and then in order: the same races in
    // other slots are a mismatch.
    const std::vector<std::string> races = Dict::get_string_list(*context, "expected_race_assignments");
    if (bound && !races.empty()) bound = Dict::get_string_list(config, "race_assignments") == races;
    if (!bound) return verdict({{"verified", false}, {"error", "rival_replay_binding_mismatch"}});

    LocalMatchHost host;
    host.threaded_snapshots_enabled = false;
    const Json started = host.start_replay(normalized);
    // The sim is tested as well as the flag because the loop below dereferences it.
    if (!Dict::get_bool(started, "started", false) || !host.sim) {
        host.shutdown();
        const std::string error = Dict::get_string(started, "error");
        return verdict({{"verified", false}, {"error", error.empty() ? "rival_replay_start_failed" : error}});
    }
    host.seed_starting_peons(4);
    // The host's own tick step: its replay commands, then its bots, the tick
    // and the time-limit rule, as in play.
    MatchRunner runner(host.sim, host.bots());
    // An absent max_ticks gives 0, so no tick is run and the verification judges the starting
    // state.
    const std::int64_t limit = Dict::get_int(config, "max_ticks", 0);
    while (!host.sim->state.over && host.sim->state.tick < limit) {
        // Commands go in before the step, so they take effect in the tick they were recorded for.
        // Leaving the loop early is no verdict in itself; replay_verification decides.
        if (!host._submit_replay_commands_for_current_tick()) break;
        if (!runner.step()) break;
    }
    // Taken before shutdown, while the host still holds the match it has played.
    const Json check = host.replay_verification();
    host.shutdown();
    if (!Dict::get_bool(check, "verified", false)) {
        const std::string error = Dict::get_string(check, "error");
        return verdict({{"verified", false},
                        {"error", error.empty() ? "rival_replay_final_hash_mismatch" : error},
                        {"actual_final_state_hash", Dict::get_string(check, "actual_final_state_hash")}});
    }
    return verdict({{"verified", true},
                    {"artifact", normalized},
                    {"actual_final_state_hash", Dict::get_string(check, "actual_final_state_hash")}});
}

ReplayJobWorker::Outcome ReplayJobWorker::_verify_match(const Json& job) {
    const Json* artifact = Dict::find(job, "artifact");
    if (!artifact || !artifact->is_object()) return refused("match_artifact_required");
    return verdict(MatchReplayArtifact::verify_replay(*artifact));
}

ReplayJobWorker::Outcome ReplayJobWorker::_generate_pack(const Json& job) {
    const std::string account = PlainText::trimmed(Dict::get_string(job, "account_id"));
    const Json* day_member = Dict::find(job, "start_day_index");
    // An absent day becomes -1 and fails the range test below, while one that does not convert is
    // empty and is caught before it is dereferenced. Day 0 is accepted.
    const std::optional<std::int64_t> day = day_member ? Dict::to_int64(*day_member) : std::optional<std::int64_t>(-1);
    if (account.empty() || PlainText::char_count(account) > MAX_ACCOUNT_CHARS || !day || *day < 0) {
        return refused("account_and_day_required");
    }
    const Json pack = CommanderTrials::local_seven_day_pack(account, *day);
    bool valid = static_cast<std::int64_t>(pack.size()) == CommanderTrials::PACKET_LENGTH_DAYS;
    // Once one packet fails, valid stays false and the remaining packets are not checked.
    for (const Json& packet : pack) valid = valid && Dict::get_bool(CommanderTrials::packet_is_valid(packet), "valid", false);
    // Built by hand because verdict would set ok to true. An invalid pack is withheld: the result
    // carries an empty array and exits with EXIT_PACK_INVALID.
    return {{{"ok", valid},
             {"error", valid ? "" : "generated_pack_invalid"},
             {"account_id", account},
             {"start_day_index", *day},
             {"pack", valid ? pack : Json::array()}},
            valid ? EXIT_DONE : EXIT_PACK_INVALID};
}

}  // namespace qv
