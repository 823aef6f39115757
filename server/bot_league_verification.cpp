// Replays of finished league matches re-simulated by a child worker of the
// same program, one at a time, through files in the verification spool.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "server/bot_league_runner.hpp"
#include "server/replay_job_worker.hpp"

extern char** environ;

namespace qv {

namespace fs = std::filesystem;

namespace {

std::string absolute(const std::string& path) {
    std::error_code ec;
    const fs::path abs = fs::absolute(path, ec);
    return ec ? path : abs.string();
}

bool alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// An exclusive claim on a job, so that two runners sharing one spool never
// work the same job: the lock file holds the owner's process id; a lock whose
// owner is gone is taken over.
bool take_lock(const std::string& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            const std::string pid = std::to_string(::getpid());
            const bool written = ::write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
            ::close(fd);
            return written;
        }
        const std::optional<std::string> owner = AtomicFile::read_text(path);
        const pid_t pid = owner ? static_cast<pid_t>(std::atoll(owner->c_str())) : 0;
        if (pid == ::getpid()) return true;
        if (alive(pid)) return false;
        ::unlink(path.c_str());
    }
    return false;
}

}  // namespace

std::string BotLeagueRunner::_spool_dir() const { return _replay_dir_clean() + "/verify-spool"; }

std::string BotLeagueRunner::_spool_path(const std::string& match_id, std::string_view suffix) const {
    return _spool_dir() + "/" + match_id + std::string(suffix);
}

std::int64_t BotLeagueRunner::_verification_load() const {
    std::int64_t load = static_cast<std::int64_t>(Dict::get_array(state, "pending_verifications").size());
    for (const Lane& lane : _lanes) {
        if (!lane.idle && lane.runtime && lane.runtime->status == AuthoritativeMatchRuntime::STATUS_ACTIVE) ++load;
    }
    return load;
}

Json BotLeagueRunner::_pending_job(const std::string& match_id) const {
    const Json* job = _find_pending_job(match_id);
    return job ? *job : Json::object();
}

const Json* BotLeagueRunner::_find_pending_job(const std::string& match_id) const {
    for (const Json& job : Dict::get_array(state, "pending_verifications")) {
        const Json* id = Dict::find(job, "match_id");
        const bool same = id != nullptr && id->is_string() ? id->get_ref<const std::string&>() == match_id : match_id.empty();
        if (same) return &job;
    }
    return nullptr;
}

void BotLeagueRunner::_queue_verification(const std::string& match_id, const Json& artifact, Json report,
                                          const Json& runtime_result, const Json& slot_bot_ids) {
    // Spool paths always follow from a match id of the league's own form.
    const std::string input = _spool_path(match_id, ".input.json");
    const std::string output = _spool_path(match_id, ".output.json");
    if (!_safe_id(match_id) || !_write_json(input, {{"artifact", artifact}})) {
        report["replay_pending"] = false;
        report["replay_error"] = "verification_input_store_failed";
        _finalize_match(report, runtime_result, slot_bot_ids, false);
        return;
    }
    std::error_code ec;
    fs::remove(output, ec);
    state["pending_verifications"].push_back({{"match_id", match_id}, {"input_path", input}, {"output_path", output},
                                              {"report", report}, {"runtime_result", runtime_result},
                                              {"slot_bot_ids", slot_bot_ids}});
    _save_state();
    _emit({{"event", "bot_league_replay_queued"},
           {"match_id", match_id},
           {"pending", state["pending_verifications"].size()}});
    _poll_replay_verifier();
}

void BotLeagueRunner::_poll_replay_verifier() {
    const auto read_result = [](const std::string& path) -> Json {
        const std::optional<std::string> text = AtomicFile::read_text(path);
        if (!text) return {{"ok", false}, {"error", "replay_worker_result_unreadable"}};
        const std::optional<Json> doc = JsonText::parse(*text);
        if (!doc || !doc->is_object()) return {{"ok", false}, {"error", "replay_worker_result_invalid"}};
        return *doc;
    };
    const auto failure = [](std::string_view error) { return Json{{"ok", false}, {"error", std::string(error)}}; };
    if (_worker_pid > 0) {
        // Polled before every lane step while the worker runs: the job is
        // only looked at, and the spool only once the worker has ended or
        // overrun, as before that nothing it holds changes what happens.
        const Json* queued = _find_pending_job(_worker_match_id);
        if (queued == nullptr) {
            _worker_pid = -1;
            return;
        }
        int status = 0;
        const pid_t waited = ::waitpid(_worker_pid, &status, WNOHANG);
        const bool ended = waited == _worker_pid || (waited < 0 && errno == ECHILD);
        const bool timed_out = _clock.monotonic_ms() - _worker_launch_ms > verify_timeout_ms;
        if (!ended && !timed_out) return;
        const Json job = *queued;  // completing the job takes it out of the queue
        const std::string output = _spool_path(_worker_match_id, ".output.json");
        if (AtomicFile::exists(output)) {
            if (ended) {
                _complete_verification(job, read_result(output));
            } else if (timed_out) {
                // It left its result but never exited: the limit holds here too.
                ::kill(_worker_pid, SIGKILL);
                ::waitpid(_worker_pid, &status, 0);
                _complete_verification(job, read_result(output));
            }
        } else if (ended) {
            _complete_verification(job, failure("replay_worker_no_result"));
        } else if (timed_out) {
            ::kill(_worker_pid, SIGKILL);
            ::waitpid(_worker_pid, &status, 0);
            _complete_verification(job, failure("replay_worker_timeout"));
        }
        return;
    }
    const Json& queue = Dict::get_array(state, "pending_verifications");
    if (queue.empty()) return;
    const Json job = queue[0];
    const std::string match_id = Dict::get_string(job, "match_id");
    if (!_safe_id(match_id)) {
        _complete_verification(job, failure("replay_worker_input_missing"));
        return;
    }
    const std::string input = _spool_path(match_id, ".input.json");
    const std::string output = _spool_path(match_id, ".output.json");
    if (!take_lock(_spool_path(match_id, ".lock"))) return;  // another runner works it
    if (AtomicFile::exists(output)) {
        _complete_verification(job, read_result(output));
        return;
    }
    if (!AtomicFile::exists(input)) {
        _complete_verification(job, failure("replay_worker_input_missing"));
        return;
    }
    std::string a0 = _self_exe, a1 = "replay-worker", a2 = "--input=" + absolute(input),
                a3 = "--output=" + absolute(output);
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, _self_exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0 || pid <= 0) {
        _complete_verification(job, failure("replay_worker_start_failed"));
        return;
    }
    _worker_pid = pid;
    _worker_match_id = match_id;
    _worker_launch_ms = _clock.monotonic_ms();
    ++_worker_launches;
    _emit({{"event", "bot_league_replay_started"}, {"match_id", match_id}, {"pid", pid}, {"pending", queue.size()}});
}

void BotLeagueRunner::_complete_verification(const Json& job, const Json& result) {
    Json report = Dict::get_object(job, "report");
    const bool verified = Dict::get_bool(result, "ok", false) && Dict::get_bool(result, "verified", false);
    report["replay_error"] = Dict::get_string(result, "error");
    report["divergence_tick"] = Dict::get_int(result, "divergence_tick", -1);
    const std::string match_id = Dict::get_string(job, "match_id");
    Json remaining = Json::array();
    for (const Json& queued : Dict::get_array(state, "pending_verifications")) {
        if (Dict::get_string(queued, "match_id") != match_id) remaining.push_back(queued);
    }
    state["pending_verifications"] = remaining;
    _worker_pid = -1;
    _worker_match_id.clear();
    _finalize_match(report, Dict::get_object(job, "runtime_result"), Dict::get_array(job, "slot_bot_ids"), verified);
    if (_safe_id(match_id)) {
        std::error_code ec;
        for (const char* suffix : {".input.json", ".output.json", ".lock"}) fs::remove(_spool_path(match_id, suffix), ec);
    }
    _emit({{"event", "bot_league_replay_finished"},
           {"match_id", match_id},
           {"verified", verified},
           {"error", Dict::get_string(report, "replay_error")},
           {"pending", state["pending_verifications"].size()}});
}

void BotLeagueRunner::_recover_pending_verifications() {
    _worker_pid = -1;
    _worker_match_id.clear();
    if (!state["pending_verifications"].is_array()) state["pending_verifications"] = Json::array();
    // Matches an earlier run left playing are gone; each is told and counted
    // so that the season's started matches still add up.
    for (const auto& item : Dict::get_object(state, "active_lanes").items()) {
        const std::string match_id = Dict::get_string(item.value(), "match_id");
        if (!match_id.empty()) _count_aborted_match(BotLeagueRunner::_whole(item.key()), match_id, "interrupted", Json::object());
    }
    state["active_lanes"] = Json::object();
}

int BotLeagueRunner::_current_worker_exit_fd() {
    if (_worker_exit_launch != _worker_launches) {
        if (_worker_exit_fd >= 0) ::close(_worker_exit_fd);
        // The worker is this process's child and reaped only where its pid
        // is forgotten, so the pid still names it here. Where no descriptor
        // can be had, every poll point polls the worker as it is.
        _worker_exit_fd = ::pidfd_open(_worker_pid, 0);
        _worker_exit_launch = _worker_launches;
    }
    return _worker_exit_fd;
}

void BotLeagueRunner::_poll_point() {
    pollfd watched[2];
    nfds_t count = 0;
    const int listener = status_server.listener_fd();
    // Open peers are stepped at every poll; only a bare listener waits.
    const bool listener_watched = listener >= 0 && status_server.peer_count() == 0;
    if (listener_watched) watched[count++] = {listener, POLLIN, 0};
    int exit_fd = -1;
    if (_worker_pid > 0 && _clock.monotonic_ms() - _worker_launch_ms <= verify_timeout_ms &&
        _find_pending_job(_worker_match_id) != nullptr) {
        exit_fd = _current_worker_exit_fd();
    }
    const nfds_t exit_at = count;
    if (exit_fd >= 0) watched[count++] = {exit_fd, POLLIN, 0};
    if (count > 0 && ::poll(watched, count, 0) < 0) {
        for (nfds_t i = 0; i < count; ++i) watched[i].revents = POLLIN;  // unknown: both polls run
    }
    if (listener >= 0 && (!listener_watched || watched[0].revents != 0)) _poll_http();
    if (exit_fd < 0 || watched[exit_at].revents != 0) _poll_replay_verifier();
}

void BotLeagueRunner::_stop_replay_worker() {
    if (_worker_pid <= 0) return;
    ::kill(_worker_pid, SIGTERM);
    // Two seconds to end on its own, then it is killed.
    int status = 0;
    for (int waited_ms = 0; ::waitpid(_worker_pid, &status, WNOHANG) == 0; waited_ms += 5) {
        if (waited_ms >= 2000) {
            ::kill(_worker_pid, SIGKILL);
            ::waitpid(_worker_pid, &status, 0);
            break;
        }
        ::usleep(5000);
    }
    // The job stays queued; the next run starts it again.
    if (_safe_id(_worker_match_id)) ::unlink(_spool_path(_worker_match_id, ".lock").c_str());
    _worker_pid = -1;
    _worker_match_id.clear();
}

void BotLeagueRunner::_prune_verification_spool() {
    std::set<std::string> keep;
    for (const Json& job : Dict::get_array(state, "pending_verifications")) {
        const std::string id = Dict::get_string(job, "match_id");
        keep.insert(id + ".input.json");
        keep.insert(id + ".output.json");
    }
    std::error_code ec;
    fs::directory_iterator it(_spool_dir(), ec);
    if (ec) return;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= 5 || name.substr(name.size() - 5) != ".json" || keep.contains(name)) continue;
        // A shared spool holds the jobs of other seasons' runners too.
        for (const std::string_view suffix : {std::string_view(".input.json"), std::string_view(".output.json")}) {
            if (name.size() > suffix.size() && name.ends_with(suffix) &&
                _own_sequence(std::string_view(name).substr(0, name.size() - suffix.size()))) {
                fs::remove(entry.path(), ec);
            }
        }
    }
}

int BotLeagueRunner::replay_worker_main(const std::map<std::string, std::string>& options) {
    const std::string input = ReplayJobWorker::_option(options, "input");
    const std::string output = ReplayJobWorker::_option(options, "output");
    if (input.empty() || output.empty()) {
        return ReplayJobWorker::_exit_after(output, {{"ok", false}, {"error", "input_and_output_required"}},
                                            ReplayJobWorker::EXIT_REFUSED);
    }
    // Any unreadable job is one without an artifact; the rest is the backend
    // job worker's match verification.
    const std::optional<std::string> text = AtomicFile::read_text(input);
    const std::optional<Json> doc = text ? JsonText::parse(*text) : std::nullopt;
    const ReplayJobWorker::Outcome outcome = ReplayJobWorker::_verify_match(doc ? *doc : Json());
    return ReplayJobWorker::_exit_after(output, outcome.result, outcome.exit_code);
}

}  // namespace qv
