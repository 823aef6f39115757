#pragma once
// The match host that runs the deterministic simulation on the device:
// offline matches against bots, a match resumed from the offline save, and
// the playback of a rival replay.
//
// `advance` turns frame time into whole 100 ms ticks (at most 500 ms credited
// a frame, at most `max_ticks_per_advance` ticks a call). Each tick: replay
// commands (in playback), then the bots think and submit, then the engine
// ticks and the time-limit rule applies, all through one MatchRunner. Three
// paths compute exactly the same ticks in the same order:
//   - main thread: ticks and snapshot built inside `advance`;
//   - threaded snapshots: ticks inside `advance`, the snapshot built by a
//     high-priority pool task and published in a later frame;
//   - threaded simulation: the ticks and their snapshot run as one pool job;
//     the human's commands wait in an inbox under one mutex meanwhile.
// Every publication and both signals happen on the main thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "core/thread_cpu_clock.hpp"
#include "core/worker_pool.hpp"
#include "net/hosts/local_host_profile.hpp"
#include "net/hosts/match_host.hpp"
#include "sim/ai/bot_policy.hpp"
#include "sim/match.hpp"
#include "sim/match_runner.hpp"

namespace qv {

class LocalMatchHost : public MatchHost {
public:
    static constexpr std::int64_t SAVE_SCHEMA = 3;
    static constexpr std::int64_t MIN_SUPPORTED_SAVE_SCHEMA = 2;
    static constexpr std::int64_t DEFAULT_MAX_TICKS_PER_ADVANCE = 5;
    static constexpr std::int64_t MIN_PROCESSORS_FOR_THREADED_SNAPSHOTS = 4;
    // Most match time one frame credits.
    static constexpr double MAX_FRAME_CREDIT_SECONDS = 0.5;
    static constexpr std::string_view SAVE_FILE_NAME = "offline_save.json";
    static constexpr std::string_view SNAPSHOT_TASK_LABEL = "DoravEzerero match snapshot";
    static constexpr std::string_view SIMULATION_TASK_LABEL = "DoravEzerero simulation tick";

    // Own refusal reasons; every other reason is the simulation's.
    static constexpr std::string_view REASON_MATCH_NOT_STARTED = "match_not_started";
    static constexpr std::string_view REASON_REPLAY_READ_ONLY = "replay_read_only";
    static constexpr std::string_view REASON_MATCH_OVER = "match_over";
    static constexpr std::string_view REASON_COMMAND_AUTHORITY_MISMATCH = "command_authority_mismatch";

    // Error ids of `load_from_file`.
    static constexpr std::string_view LOAD_ERROR_MISSING = "save_missing";
    static constexpr std::string_view LOAD_ERROR_UNREADABLE = "save_unreadable";
    static constexpr std::string_view LOAD_ERROR_CORRUPT = "save_corrupt";
    static constexpr std::string_view LOAD_ERROR_SCHEMA = "save_schema_unsupported";
    static constexpr std::string_view LOAD_ERROR_STATE = "save_state_invalid";

    // ---- owned and published by the host ----
    std::shared_ptr<SimMatch> sim;
    // The human's accepted commands, in acceptance order:
    // [{"tick": tick that applies it, "command": SimCommand dictionary}].
    Json command_stream = Json::array();
    std::int64_t dropped_catchup_frames = 0;
    double dropped_catchup_ms = 0.0;

    // ---- tunables the match scene sets before the first advance ----
    std::int64_t max_ticks_per_advance = DEFAULT_MAX_TICKS_PER_ADVANCE;
    bool drop_excess_accumulator_when_capped = false;
    bool mobile_compact_snapshots = false;
    bool allow_human_bot = false;
#ifdef NDEBUG
    bool simulation_debug_trace_enabled = false;
#else
    bool simulation_debug_trace_enabled = true;
#endif
    bool threaded_snapshots_enabled = false;  // set from the processor count at construction
    bool threaded_simulation_enabled = false;
    bool performance_profiling_enabled = false;
    bool detailed_sim_performance_profiling_enabled = true;

    // ---- replay playback ----
    bool replay_mode = false;
    Json replay_artifact = Json::object();
    std::string replay_error;

    // The pool runs the worker jobs; the clock stamps saves and captures.
    explicit LocalMatchHost(WorkerPool& pool = WorkerPool::shared(), Clock& clock = SystemClock::instance());
    ~LocalMatchHost() override;

    // ---- MatchHost ----
    void start_match(const MatchConfig& config) override;
    Json submit_command(const SimCommand& cmd) override;
    const Json& get_latest_snapshot() override;
    std::shared_ptr<const Json> shared_latest_snapshot() override;
    Json get_match_metadata() override;
    void advance(double delta_seconds) override;
    bool is_over() override;
    bool save_to_file(const std::string& path) override;

    // The bots in thinking order, one per bot seat. Not while a job runs:
    // the worker owns them then.
    const std::vector<BotPolicy>& bots() const;
    // Spawns up to `count_per_player` peons at each living garage of a fresh
    // match with no unit at all; does nothing otherwise.
    void seed_starting_peons(std::int64_t count_per_player = 4);
    // Waits for in-flight work and publishes it without `snapshot_updated`
    // (`match_ended` when that work ended the match). The host stays usable.
    void shutdown();

    // ---- replay playback ----
    // {"started": true, "replay_id"} or {"started": false, "error"}.
    Json start_replay(const Json& artifact);
    // {"verified", "actual_final_state_hash", "expected_final_state_hash"}
    // or {"verified": false, "error"}.
    Json replay_verification();
    // Submits the recorded commands due at the current tick; false (with
    // `replay_error` set) on the first failure.
    bool _submit_replay_commands_for_current_tick();

    // ---- offline save ----
    // A host that continues the saved match, or nullptr with `error_id` set.
    // A file that exists but cannot be loaded is moved aside
    // ("<path>.corrupt-<unix seconds>") so that no later save replaces it.
    static std::shared_ptr<LocalMatchHost> load_from_file(const std::string& path, std::string* error_id = nullptr,
                                                          WorkerPool& pool = WorkerPool::shared(),
                                                          Clock& clock = SystemClock::instance());
    // "offline_save.json" in the per-user data folder.
    static std::string default_save_path();

    // ---- profiling ----
    Json performance_report() const;
    const LocalHostProfile& profile() const { return _profile; }
    // The accumulated, not yet spent match time in milliseconds.
    double accumulator_ms() const { return _accumulator_ms; }
    // Whether a simulation job or a snapshot task is running.
    bool simulation_job_in_flight() const { return _job_id != WorkerPool::NO_TASK; }
    bool snapshot_task_in_flight() const { return _task_id != WorkerPool::NO_TASK; }

private:
    bool _has_match() const { return sim != nullptr; }
    // Makes the runner for `sim` with the bots of its configuration.
    void _create_bots();
    // Resets every per-match field before a start or a load.
    void _reset_for_match();
    void _advance_main_thread(double delta_seconds);
    void _advance_threaded(double delta_seconds);
    void _credit_frame(double delta_seconds);
    // One tick; false when a replay failure paused the host instead.
    bool _run_one_tick();
    // Up to `requested` ticks and their snapshot, on whichever thread runs it.
    void _run_simulation_job(std::int64_t requested, bool compact);
    void _build_snapshot_now();
    void _start_snapshot_task();
    // Answer true when no task is in flight afterwards.
    bool _finish_snapshot_task(bool wait, bool raise);
    bool _finish_simulation_task(bool wait, bool raise);
    void _publish_simulation_task_result(bool raise);
    void _drain_threaded_command_inbox();
    void _record_if_human(const SimCommand& cmd, const Json& result);
    void _maybe_emit_end();
    // Makes `snapshot` the latest published one, keeping the old one retired.
    void _publish_snapshot(Json&& snapshot);
    // Hands the retired snapshot to a task that frees it on its worker.
    std::shared_ptr<const Json> _take_retired_snapshot();
    void _ensure_thread_cpu_clock();
    bool _latest_snapshot_over() const;

    WorkerPool& _pool;
    Clock& _clock;
    std::unique_ptr<MatchRunner> _runner;
    double _accumulator_ms = 0.0;
    bool _end_raised = false;
    // Never changed once published: a listener may keep it rather than copy it.
    std::shared_ptr<const Json> _latest_snapshot = std::make_shared<const Json>(Json::object());
    // The snapshot a publication replaced. A full twelve-player snapshot takes
    // milliseconds to free, so the next worker task frees it, not the frame
    // (unless a listener still keeps it).
    std::shared_ptr<const Json> _retired_snapshot;
    Json _metadata = Json::object();

    // Worker state: the job owns `sim`, the runner, the replay stream and
    // the job slot while `_job_id` is held.
    WorkerPool::TaskId _job_id = WorkerPool::NO_TASK;
    Json _job_snapshot = Json::object();
    WorkerPool::TaskId _task_id = WorkerPool::NO_TASK;
    Json _task_snapshot = Json::object();
    std::int64_t _task_build_usec = 0;
    std::mutex _inbox_mutex;
    std::vector<SimCommand> _inbox;

    Json _replay_stream = Json::array();
    std::size_t _replay_position = 0;

    LocalHostProfile _profile;
    std::unique_ptr<ThreadClock> _thread_clock;
    bool _thread_clock_looked_up = false;
};

}  // namespace qv
