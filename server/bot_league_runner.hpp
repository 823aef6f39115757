#pragma once
// The bot league: twelve named bots play unending or counted twelve-player
// free-for-alls on the authoritative match runtime, up to four at a time.
// Every tick of every lane is audited; a finished match's replay is stored
// and re-simulated by a child worker of the same program, one at a time;
// the result updates the season standings in a state file that a small
// read-only HTTP server publishes. One thread, polling.
#include <sys/types.h>

#include <array>
#include <cstdio>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "meta/records/sim_match_audit.hpp"
#include "server/league_status_server.hpp"

namespace qv {

class AuthoritativeMatchRuntime;

class BotLeagueRunner {
public:
    static constexpr std::int64_t SCHEMA = 1;
    static constexpr std::int64_t DEFAULT_LANES = 4;
    static constexpr std::int64_t MAX_LANES = 4;
    static constexpr std::int64_t DEFAULT_REPLAY_RETENTION = 64;
    static constexpr std::int64_t MAX_REPLAY_RETENTION = 256;
    static constexpr std::int64_t DEFAULT_REPLAY_MAX_MIB = 512;
    static constexpr std::int64_t MIN_REPLAY_MAX_MIB = 16;
    static constexpr std::int64_t MAX_REPLAY_MAX_MIB = 1536;
    static constexpr std::size_t MAX_RECENT_ANOMALIES = 256;
    static constexpr std::int64_t EVALUATOR_REVISION = 3;
    static constexpr std::int64_t REPORT_EVERY_TICKS = 1000;
    static constexpr std::int64_t VERIFY_TIMEOUT_MSEC = 10 * 60 * 1000;
    static constexpr std::int64_t MAX_PENDING_VERIFICATIONS = 8;
    static constexpr std::size_t MAX_SEASON_CHARS = 64;
    static constexpr std::array<std::string_view, 4> RACES = {"human", "dwarf", "elf", "orc"};
    static constexpr std::array<std::string_view, 2> HEROES = {"aegis_marshal", "trailblazer"};
    struct RosterBot {
        std::string_view id;
        std::string_view display_name;
    };
    static constexpr std::array<RosterBot, 12> BOT_ROSTER = {{
        {"ember_sentinel", "Ember Sentinel"}, {"granite_guard", "Granite Guard"}, {"verdant_scout", "Verdant Scout"},
        {"iron_raider", "Iron Raider"},       {"cinder_captain", "Cinder Captain"}, {"bastion_keeper", "Bastion Keeper"},
        {"thorn_ranger", "Thorn Ranger"},     {"storm_reaver", "Storm Reaver"},   {"aurora_warden", "Aurora Warden"},
        {"anvil_champion", "Anvil Champion"}, {"grove_vanguard", "Grove Vanguard"}, {"ash_warlord", "Ash Warlord"},
    }};
    static constexpr std::array<std::int64_t, 12> PLACEMENT_POINTS = {25, 15, 10, 7, 5, 4, 3, 2, 1, 1, 0, 0};
    static constexpr std::int64_t MAX_KILL_POINTS = 20;
    // Test limit on one replay worker, in milliseconds, read at start-up.
    static constexpr const char* VERIFY_TIMEOUT_ENV = "QUORV_VELKANE_BOT_LEAGUE_VERIFY_TIMEOUT_MSEC";

    // name=value arguments; the later of two names wins. Names it does not
    // know (dashed ones included) are kept aside in `unknown`.
    static std::map<std::string, std::string> _parse_args(const std::vector<std::string>& arguments,
                                                          std::vector<std::string>* unknown = nullptr);
    // Whole number of a text: an optional sign and leading digits, 0 without digits.
    static std::int64_t _whole(const std::string& text);
    // Letters, digits, "_", "-" and "." only: a season or match id that can name files.
    static bool _safe_id(std::string_view id);

    // `self_exe` is this program, started again as the replay worker.
    BotLeagueRunner(std::map<std::string, std::string> options, std::string self_exe,
                    Clock& clock = SystemClock::instance());
    ~BotLeagueRunner();

    // Start-up, the loop and, for a counted run, the end; the exit code.
    int run();
    // SIGTERM and SIGINT ask the loop of `run` to stop: the state is saved,
    // the replay worker stopped and the program exits 0.
    static void install_stop_signals();
    static void request_stop(int signal_number);
    static int stop_requested();
    int _stop_run(int signal_number);
    // The steps of `run`, for tests that drive the loop themselves.
    int _start();
    // One pass over the lanes; whether any lane simulated a tick.
    bool _pass();
    bool _should_keep_running() const;
    int _finish_run();

    // ---- settings ----
    std::int64_t target_matches = 0;
    std::int64_t lane_count = DEFAULT_LANES;
    std::int64_t replay_retention = DEFAULT_REPLAY_RETENTION;
    std::int64_t replay_max_bytes = DEFAULT_REPLAY_MAX_MIB * 1048576;
    std::int64_t match_ticks = 6600;
    std::string state_path;
    std::string replay_dir;
    std::string season_id;
    bool reset = false;
    std::int64_t http_port = 0;
    std::string http_bind{"127.0.0.1"};
    std::int64_t verify_timeout_ms = VERIFY_TIMEOUT_MSEC;
    // Where the JSON-lines events go (standard output in the program).
    std::FILE* event_stream = stdout;
    // The pause of a pass that simulated nothing (every lane idle, or a
    // counted run waiting for its last verification), so the loop never spins.
    static constexpr int IDLE_PASS_SLEEP_MS = 5;

    // ---- run counters and state ----
    std::int64_t matches_finished = 0;
    std::int64_t run_failures = 0;
    Json state = Json::object();
    LeagueStatusServer status_server;

    // ---- the league state (standings and files) ----
    void _prepare_storage();
    void _load_or_create_state();
    bool _save_state();
    std::string _store_replay(const Json& artifact, const std::string& match_id);
    static bool _write_json(const std::string& path, const Json& value);
    void _finalize_match(Json report, const Json& runtime_result, const Json& slot_bot_ids, bool verified);
    void _apply_result(const Json& runtime_result, const std::string& match_id, const Json& slot_bot_ids,
                       Json& report);
    Json _leaderboard() const;
    void _record_anomaly_evidence(const Json& report);
    void _prune_replays(Json& history);
    void _ensure_observability_state();
    static Json _fresh_state(const std::string& season_id, std::int64_t now_unix);
    // A started match that will never be applied (its runtime aborted, or
    // the run ended or stopped while it played, or an earlier run did):
    // told on one line and counted in "matches_aborted".
    void _count_aborted_match(std::int64_t lane_id, const std::string& match_id, std::string_view status,
                              const Json& result);
    void _abandon_running_lanes(std::string_view status);
    // The sequence number of a match id of this runner's season, else none.
    std::optional<std::int64_t> _own_sequence(std::string_view match_id) const;

    // ---- replay verification ----
    void _queue_verification(const std::string& match_id, const Json& artifact, Json report,
                             const Json& runtime_result, const Json& slot_bot_ids);
    void _poll_replay_verifier();
    void _complete_verification(const Json& job, const Json& result);
    std::int64_t _verification_load() const;
    void _recover_pending_verifications();
    void _prune_verification_spool();
    // Stops a running replay worker and waits for it; its job stays queued.
    void _stop_replay_worker();
    Json _pending_job(const std::string& match_id) const;
    // The queued job of `match_id` in the state, or none; valid until the queue changes.
    const Json* _find_pending_job(const std::string& match_id) const;
    std::string _spool_dir() const;
    std::string _spool_path(const std::string& match_id, std::string_view suffix) const;
    pid_t worker_pid() const { return _worker_pid; }

    // ---- status ----
    std::string _serve_http(const std::string& request_text) const;
    Json _public_projection(bool full) const;
    Json _public_match_reports() const;
    void _poll_http();
    // The status server and the replay verifier, polled where the loop
    // polls them: one look at the listener and the worker together, and
    // each poll run only when it has something to do (a connection waits or
    // a peer is open; the worker ended, overran its limit or lost its job,
    // or none runs).
    void _poll_point();

    // ---- the replay worker, the child process ----
    static int replay_worker_main(const std::map<std::string, std::string>& options);

private:
    struct Lane {
        std::int64_t lane_id = 0;
        bool idle = true;
        std::unique_ptr<AuthoritativeMatchRuntime> runtime;
        Json slot_bot_ids = Json::array();
        SimMatchAudit::Tracker tracker;
        SimMatchAudit::Rows audit_rows;  // the rows of the tick at hand, its room kept
        Json anomalies = Json::array();
        std::int64_t anomaly_count = 0;
        Json anomaly_counts_by_kind = Json::object();
        std::int64_t peak_units = 0;
        std::int64_t started_ms = 0;
        // The map's size in map units, read once: it holds for the whole match.
        std::int64_t map_width_mu = 0;
        std::int64_t map_height_mu = 0;
        bool map_size_known = false;
    };
    Lane _start_lane(std::int64_t lane_id);
    void _audit_lane(Lane& lane);
    void _queue_finished_lane(Lane& lane);
    std::int64_t _live_unit_count(const Lane& lane) const;
    void _emit(const Json& line) const;
    std::string _replay_dir_clean() const;

    std::string _self_exe;
    Clock& _clock;
    std::vector<Lane> _lanes;
    std::int64_t _start_ms = 0;
    pid_t _worker_pid = -1;
    std::string _worker_match_id;
    std::int64_t _worker_launch_ms = 0;
    // Counts launches, so that a descriptor of an earlier worker is never
    // taken for the current one's.
    std::int64_t _worker_launches = 0;
    // A descriptor that turns readable once the running worker has ended,
    // opened for the launch `_worker_exit_launch`; -1 when none could be.
    int _worker_exit_fd = -1;
    std::int64_t _worker_exit_launch = -1;
    int _current_worker_exit_fd();
};

}  // namespace qv
