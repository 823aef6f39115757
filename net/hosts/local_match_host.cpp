/*
 * Runs one local match from frame time: advance credits elapsed milliseconds, steps the engine in
 * whole ticks, publishes a snapshot and raises snapshot_updated and match_ended. Ticks run on the
 * calling thread or in a pool job, and in the first case a separate task may build the snapshot.
 * While a job runs it owns sim, so commands wait in _inbox and reads answer from _latest_snapshot;
 * a finish method must collect the work before the state is touched. Replays feed a recorded
 * command stream through the same ticks, and saves carry the state, the stream and the pending
 * commands.
 */
#include "net/hosts/local_match_host.hpp"

#include <algorithm>
#include <utility>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "core/user_data_dir.hpp"
#include "meta/records/rival_replay_artifact.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/snapshot.hpp"
#include "sim/units.hpp"

namespace qv {

namespace {

std::int64_t now_usec() { return SimMatch::_performance_clock_usec(); }

Json command_result(bool accepted, std::string_view reason) {
    return Json{{"accepted", accepted}, {"reason", std::string(reason)}};
}

}  // namespace

LocalMatchHost::LocalMatchHost(WorkerPool& pool, Clock& clock) : _pool(pool), _clock(clock) {
    threaded_snapshots_enabled =
        WorkerPool::processor_count() >= static_cast<std::size_t>(MIN_PROCESSORS_FOR_THREADED_SNAPSHOTS);
}

LocalMatchHost::~LocalMatchHost() {
    // Work in flight refers to this host: let it finish, raise nothing.
    if (_job_id != WorkerPool::NO_TASK) _pool.wait_for_task(_job_id);
    if (_task_id != WorkerPool::NO_TASK) _pool.wait_for_task(_task_id);
}

// ---------------------------------------------------------------- lifecycle

void LocalMatchHost::_reset_for_match() {
    // start_match calls this after shutdown, because a live job or task would still write to the
    // snapshots and the profile cleared here. The lifetime counters in _profile and the dropped
    // catch-up figures carry on from match to match.
    _accumulator_ms = 0.0;
    _end_raised = false;
    paused = false;
    command_stream = Json::array();
    replay_mode = false;
    replay_artifact = Json::object();
    replay_error.clear();
    _replay_stream = Json::array();
    _replay_position = 0;
    // An empty object and not null: _latest_snapshot_over and the snapshot readers dereference it
    // directly, and empty also marks that nothing has been published yet.
    _latest_snapshot = std::make_shared<const Json>(Json::object());
    _retired_snapshot.reset();
    _job_snapshot = Json::object();
    _task_snapshot = Json::object();
    {
        std::lock_guard<std::mutex> lock(_inbox_mutex);
        _inbox.clear();
    }
    _profile.reset_detailed();
    _thread_clock.reset();
    _thread_clock_looked_up = false;
}

// Replaces whatever match was running. shutdown comes first and may still raise match_ended for
// the old one; the bots come last because they are made from the new engine's configuration.
void LocalMatchHost::start_match(const MatchConfig& config) {
    shutdown();
    _reset_for_match();
    sim = SimMatch::create(config);
    // A copy of the configuration, so that get_match_metadata can answer while a job holds the
    // state.
    _metadata = config.to_dict();
    sim->performance_profiling_enabled = performance_profiling_enabled;
    sim->debug_trace_enabled = simulation_debug_trace_enabled;
    if (performance_profiling_enabled) _ensure_thread_cpu_clock();
    _create_bots();
}

// Seats come from the configuration, or from the catalogue's default when it names none. The
// person's seat is skipped unless allow_human_bot is set, so human_player_id must be right before
// this runs. An out-of-range difficulty is clamped: 7 plays as 2 and -4 as 0.
void LocalMatchHost::_create_bots() {
    std::vector<BotPolicy> made;
    const MatchConfig& config = sim->state.config;
    const std::int64_t difficulty = std::clamp<std::int64_t>(config.difficulty, 0, 2);
    std::vector<std::int32_t> seats(config.bot_slots.begin(), config.bot_slots.end());
    if (seats.empty()) seats = ContentCatalog::default_bot_slots(config.player_count, human_player_id);
    for (const std::int32_t seat : seats) {
        if (seat == human_player_id && !allow_human_bot) continue;
        if (sim->state.get_player(seat) == nullptr) continue;
        made.push_back(BotPolicy::for_difficulty(seat, difficulty));
    }
    _runner = std::make_unique<MatchRunner>(sim, std::move(made));
}

const std::vector<BotPolicy>& LocalMatchHost::bots() const {
    static const std::vector<BotPolicy> none;
    return _runner ? _runner->bots() : none;
}

// Acts only on an untouched match, at tick 0 and without units. For each living player's standing
// base the food use is asked again before each spawn, so with a cap of 3 a count of 5 stops once
// food use reaches 3.
void LocalMatchHost::seed_starting_peons(std::int64_t count_per_player) {
    if (!_has_match() || simulation_job_in_flight()) return;
    _finish_snapshot_task(true, false);
    MatchState& state = sim->state;
    if (state.tick != 0 || !state.units.empty()) return;
    const std::int64_t limit = std::max<std::int64_t>(0, count_per_player);
    for (const BaseState& base : state.bases) {
        if (base.destroyed) continue;
        PlayerState* player = state.get_player(base.player_id);
        if (player == nullptr || !player->alive) continue;
        const UnitMath::ModifierValues modifiers(UnitMath::race_modifiers(&state.config, player->id));
        const std::int64_t cap = UnitMath::food_cap(player->upgrades, modifiers);
        for (std::int64_t i = 0; i < limit && state.food_used(player->id) < cap; ++i) {
            sim->_spawn_unit(*player, base);
        }
        if (BaseState* garage = state.get_base(base.player_id)) {
            garage->spawn_cooldown = UnitMath::spawn_interval_ticks(player->upgrades, modifiers);
        }
    }
}

// Leaves no work in flight but keeps the match itself, so it can go on afterwards; save_to_file
// relies on that. Both finish calls wait, and neither raises snapshot_updated.
void LocalMatchHost::shutdown() {
    _finish_simulation_task(true, false);
    _finish_snapshot_task(true, false);
    // Ticks that ended the match before their snapshot task finished still
    // owe the end: an owner that stops advancing must not miss it.
    _maybe_emit_end();
}

// ---------------------------------------------------------------- commands

Json LocalMatchHost::submit_command(const SimCommand& cmd) {
    if (!_has_match()) return command_result(false, REASON_MATCH_NOT_STARTED);
    if (replay_mode) return command_result(false, REASON_REPLAY_READ_ONLY);
    // While a job runs the answer is given without touching the engine: whether the match is over
    // comes from the published snapshot, only the person's seat is let in, and "accepted" means
    // queued. The engine judges the command when _drain_threaded_command_inbox hands it over.
    if (simulation_job_in_flight()) {
        if (_latest_snapshot_over()) return command_result(false, REASON_MATCH_OVER);
        if (cmd.player_id != human_player_id) return command_result(false, REASON_COMMAND_AUTHORITY_MISMATCH);
        std::lock_guard<std::mutex> lock(_inbox_mutex);
        _inbox.push_back(cmd);
        return command_result(true, "");
    }
    Json result = sim->submit_command(cmd);
    _record_if_human(cmd, result);
    return result;
}

// Builds the stream in the shape that playback reads: just the person's commands that the engine
// accepted, each stamped with the tick the state stood at, which is the tick playback submits it
// at.
void LocalMatchHost::_record_if_human(const SimCommand& cmd, const Json& result) {
    if (cmd.player_id != human_player_id || !Dict::get_bool(result, "accepted", false)) return;
    command_stream.push_back(Json{{"tick", sim->state.tick}, {"command", cmd.to_dict()}});
}

// Must run with no job in flight, as it hands commands to the engine. The swap keeps the lock
// short: the queue is emptied under it and the engine is called after its release, in the order
// the commands were given.
void LocalMatchHost::_drain_threaded_command_inbox() {
    std::vector<SimCommand> queued;
    {
        std::lock_guard<std::mutex> lock(_inbox_mutex);
        queued.swap(_inbox);
    }
    for (const SimCommand& cmd : queued) {
        _record_if_human(cmd, sim->submit_command(cmd));
    }
}

// ---------------------------------------------------------------- reads

const Json& LocalMatchHost::get_latest_snapshot() {
    if (!_has_match()) return _empty_snapshot();
    // During a job the last published snapshot is returned at once, even if several ticks old.
    // Otherwise a running task is waited for, and its snapshot is reused if both the tick and the
    // compact form match, or else one is built here.
    if (simulation_job_in_flight()) return *_latest_snapshot;
    _finish_snapshot_task(true, false);
    const Json& latest = *_latest_snapshot;
    if (!latest.empty() && Dict::get_int(latest, "tick", -1) == sim->state.tick &&
        Dict::get_bool(latest, "_compact_unit_payload", false) == mobile_compact_snapshots) {
        return latest;
    }
    _build_snapshot_now();
    return *_latest_snapshot;
}

// Never builds or waits: the result may be an empty object just after a start, and holding it
// keeps that snapshot alive through later publications.
std::shared_ptr<const Json> LocalMatchHost::shared_latest_snapshot() {
    return _has_match() ? _latest_snapshot : nullptr;
}

Json LocalMatchHost::get_match_metadata() { return _has_match() ? _metadata : Json::object(); }

bool LocalMatchHost::is_over() {
    if (!_has_match()) return false;
    if (simulation_job_in_flight()) return _latest_snapshot_over();
    return sim->state.over;
}

bool LocalMatchHost::_latest_snapshot_over() const { return Dict::get_bool(*_latest_snapshot, "over", false); }

void LocalMatchHost::_build_snapshot_now() { _publish_snapshot(MatchSnapshot::from_state(sim->state, mobile_compact_snapshots)); }

// ---------------------------------------------------------------- advance

void LocalMatchHost::_credit_frame(double delta_seconds) {
    if (!(delta_seconds > 0.0)) return;  // also refuses NaN
    // One long frame is credited MAX_FRAME_CREDIT_SECONDS at most, so a stall is not followed by a
    // burst of ticks equal to its whole length.
    _accumulator_ms += std::min(delta_seconds, MAX_FRAME_CREDIT_SECONDS) * 1000.0;
}

void LocalMatchHost::advance(double delta_seconds) {
    if (!_has_match()) return;
    if (performance_profiling_enabled && !_thread_clock_looked_up) _ensure_thread_cpu_clock();
    if (threaded_simulation_enabled) {
        _advance_threaded(delta_seconds);
    } else {
        _advance_main_thread(delta_seconds);
    }
}

void LocalMatchHost::_advance_main_thread(double delta_seconds) {
    // Time is credited before the snapshot task is checked, so a call that returns early below
    // loses nothing and its ticks run later.
    if (!paused && !sim->state.over) _credit_frame(delta_seconds);
    // The state is not written while a snapshot task reads it.
    if (snapshot_task_in_flight() && !_finish_snapshot_task(false, true)) return;
    if (paused || sim->state.over) {
        _maybe_emit_end();
        return;
    }
    const std::int64_t limit = std::max<std::int64_t>(1, max_ticks_per_advance);
    const double tick_ms = static_cast<double>(Balance::TICK_MS);
    std::int64_t ran = 0;
    while (_accumulator_ms >= tick_ms && !sim->state.over && ran < limit) {
        _accumulator_ms -= tick_ms;
        if (!_run_one_tick()) break;
        ++ran;
    }
    // Were a tick 50 ms and the limit 2, 180 ms would run two ticks and leave 80. As a whole tick
    // is still owed, the drop flag throws all 80 away and counts them; without it they wait for
    // the next advance. With 130 ms the 30 left over are kept either way.
    if (_accumulator_ms >= tick_ms && ran >= limit && drop_excess_accumulator_when_capped) {
        ++dropped_catchup_frames;
        dropped_catchup_ms += _accumulator_ms;
        _accumulator_ms = 0.0;
    }
    if (ran == 0) return;
    if (threaded_snapshots_enabled) {
        _start_snapshot_task();
    } else {
        _build_snapshot_now();
    }
    // With a task in flight the signals wait for a later advance, where _finish_snapshot_task
    // raises them. This branch also serves a task the pool refused: get_latest_snapshot then
    // builds the snapshot here.
    if (!snapshot_task_in_flight()) {
        snapshot_updated.emit(get_latest_snapshot());
        _maybe_emit_end();
    }
}

// Replay commands for this tick go in before the step. If they cannot, the host pauses,
// replay_error holds the reason and the callers' loops stop without counting the tick.
bool LocalMatchHost::_run_one_tick() {
    if (replay_mode && !_submit_replay_commands_for_current_tick()) {
        paused = true;
        return false;
    }
    if (performance_profiling_enabled) {
        sim->performance_profiling_enabled = detailed_sim_performance_profiling_enabled;
        MatchRunner::StepTimings timings;
        _runner->step({}, &timings);
        _profile.record_bot_think(timings.bot_think_usec);
        _profile.record_sim_tick(timings.tick_usec);
    } else {
        _runner->step();
    }
    return true;
}

void LocalMatchHost::_maybe_emit_end() {
    if (!_has_match() || !sim->state.over || _end_raised) return;
    // Set before the signal goes out, so a listener that calls shutdown or advance cannot raise
    // the end a second time. start_match clears it for the next match.
    _end_raised = true;
    match_ended.emit(sim->state.winner);
}

// ---------------------------------------------------------------- snapshot task

void LocalMatchHost::_start_snapshot_task() {
    if (snapshot_task_in_flight()) return;
    // The task holds its own reference to the engine and its own copy of the compact flag, so
    // neither depends on what the host's members become meanwhile. It writes _task_snapshot and
    // _task_build_usec, which the host must leave alone until _finish_snapshot_task has waited.
    std::shared_ptr<const SimMatch> keep = sim;
    const bool compact = mobile_compact_snapshots;
    std::shared_ptr<const Json> retired = _take_retired_snapshot();
    const WorkerPool::TaskId id = _pool.add_task(
        [this, keep, compact, retired]() mutable {
            retired.reset();
            const std::int64_t start = now_usec();
            _task_snapshot = MatchSnapshot::from_state(keep->state, compact);
            _task_build_usec = now_usec() - start;
        },
        WorkerPool::Priority::HIGH, std::string(SNAPSHOT_TASK_LABEL));
    if (id == WorkerPool::NO_TASK) return;  // the next get_latest_snapshot builds it here
    _task_id = id;
    ++_profile.snapshot_tasks_started;
}

// True means no task is left in flight, false that one still runs and waiting was not asked for.
// Callers that merely need the state free pass raise as false, and the snapshot is then published
// silently.
bool LocalMatchHost::_finish_snapshot_task(bool wait, bool raise) {
    if (!snapshot_task_in_flight()) return true;
    const bool finished = _pool.is_task_finished(_task_id);
    if (!finished && !wait) return false;
    if (!finished) ++_profile.snapshot_main_waits;
    _pool.wait_for_task(_task_id);
    // Cleared before listeners are called, so one that asks for the latest snapshot does not wait
    // for this task again.
    _task_id = WorkerPool::NO_TASK;
    _publish_snapshot(std::move(_task_snapshot));
    _task_snapshot = Json::object();
    _profile.record_snapshot_build(_task_build_usec);
    ++_profile.snapshot_tasks_completed;
    if (raise && !_latest_snapshot->empty()) {
        snapshot_updated.emit(*_latest_snapshot);
        _maybe_emit_end();
    }
    return true;
}

// ---------------------------------------------------------------- simulation job

void LocalMatchHost::_advance_threaded(double delta_seconds) {
    // The state may be in the job's hands: the published snapshot says whether it is over.
    if (!paused && !_latest_snapshot_over()) _credit_frame(delta_seconds);
    // Past this line no job is running and sim can be read directly. A job still at work ends the
    // call, with the frame's time already credited.
    if (simulation_job_in_flight() && !_finish_simulation_task(false, true)) return;
    if (paused || sim->state.over) {
        _maybe_emit_end();
        return;
    }
    const std::int64_t limit = std::max<std::int64_t>(1, max_ticks_per_advance);
    // Were a tick 50 ms and the limit 4, 130 ms would ask for 2 ticks and keep 30 ms; 400 ms would
    // ask for 4 and keep 200.
    const auto whole_ticks = static_cast<std::int64_t>(_accumulator_ms / static_cast<double>(Balance::TICK_MS));
    const std::int64_t requested = std::min(limit, whole_ticks);
    if (requested <= 0) return;
    _accumulator_ms -= static_cast<double>(requested * Balance::TICK_MS);
    // The last moment the engine is free before the job owns it; commands queued from here on wait
    // for a later drain.
    _drain_threaded_command_inbox();
    _job_snapshot = Json::object();
    const bool compact = mobile_compact_snapshots;
    std::shared_ptr<const Json> retired = _take_retired_snapshot();
    const WorkerPool::TaskId id = _pool.add_task(
        [this, requested, compact, retired]() mutable {
            retired.reset();
            _run_simulation_job(requested, compact);
        },
        WorkerPool::Priority::NORMAL, std::string(SIMULATION_TASK_LABEL));
    // The pool took no task, so the job runs here and its result is published in the same call;
    // the simulation task counters stay as they are.
    if (id == WorkerPool::NO_TASK) {
        _run_simulation_job(requested, compact);
        _publish_simulation_task_result(true);
        return;
    }
    _job_id = id;
    ++_profile.simulation_tasks_started;
}

void LocalMatchHost::_run_simulation_job(std::int64_t requested, bool compact) {
    // Read once, so that a switch in mid-job cannot leave a measurement with an end and no start.
    // The CPU clock is per thread, which is why both readings are taken inside the job.
    const bool profiling = performance_profiling_enabled;
    const std::int64_t wall_start = profiling ? now_usec() : 0;
    const std::int64_t cpu_start = profiling ? LocalHostProfile::read_clock_usec(_thread_clock.get()) : -1;
    std::int64_t ran = 0;
    for (std::int64_t i = 0; i < requested && !sim->state.over; ++i) {
        if (!_run_one_tick()) break;
        ++ran;
    }
    if (ran > 0) {
        // One snapshot for the whole job, of its last tick; ticks in between are not published. It
        // counts as a started and completed snapshot task because the report divides total build
        // time by completed tasks.
        const std::int64_t start = now_usec();
        _job_snapshot = MatchSnapshot::from_state(sim->state, compact);
        _profile.record_snapshot_build(now_usec() - start);
        ++_profile.snapshot_tasks_started;
        ++_profile.snapshot_tasks_completed;
    }
    if (profiling) {
        const std::int64_t wall = now_usec() - wall_start;
        const std::int64_t cpu_end = LocalHostProfile::read_clock_usec(_thread_clock.get());
        _profile.record_job(wall, LocalHostProfile::cpu_elapsed(cpu_start, cpu_end), requested);
    }
}

bool LocalMatchHost::_finish_simulation_task(bool wait, bool raise) {
    if (!simulation_job_in_flight()) return true;
    const bool finished = _pool.is_task_finished(_job_id);
    if (!finished && !wait) return false;
    if (!finished) ++_profile.simulation_main_waits;
    _pool.wait_for_task(_job_id);
    _job_id = WorkerPool::NO_TASK;
    ++_profile.simulation_tasks_completed;
    _publish_simulation_task_result(raise);
    return true;
}

// raise silences the snapshot signal alone: the end of the match is raised in both cases. An empty
// job snapshot means no tick ran, as when a replay stops at once, and the previous one stays.
void LocalMatchHost::_publish_simulation_task_result(bool raise) {
    if (!_job_snapshot.empty()) {
        _publish_snapshot(std::move(_job_snapshot));
        _job_snapshot = Json::object();
        if (raise) snapshot_updated.emit(*_latest_snapshot);
    }
    _maybe_emit_end();
}

void LocalMatchHost::_publish_snapshot(Json&& snapshot) {
    // An older retired snapshot that no task took is freed here, at most one per publication.
    _retired_snapshot = std::move(_latest_snapshot);
    // A new object each time, so whoever holds the earlier snapshot keeps reading unchanged data.
    _latest_snapshot = std::make_shared<const Json>(std::move(snapshot));
}

std::shared_ptr<const Json> LocalMatchHost::_take_retired_snapshot() { return std::move(_retired_snapshot); }

// ---------------------------------------------------------------- profiling

void LocalMatchHost::_ensure_thread_cpu_clock() {
    if (_thread_clock_looked_up) return;
    // Set before the attempt, so an unsupported clock is not tried again until the next match;
    // _thread_clock then stays null and CPU times read as -1.
    _thread_clock_looked_up = true;
    std::unique_ptr<ThreadClock> clock = ThreadCpuClock::create(ThreadCpuClock::CLASS_NAME);
    if (clock && clock->thread_cpu_time_supported()) _thread_clock = std::move(clock);
}

Json LocalMatchHost::performance_report() const {
    const LocalHostProfile& p = _profile;
    // The sample lists are filled by the job itself, so while one runs the report shows them empty
    // and the p99 as 0; the atomic counters can be read at any time.
    const bool samples = performance_profiling_enabled && !simulation_job_in_flight();
    const std::vector<std::int64_t> none;
    const std::vector<std::int64_t>& walls = samples ? p.job_duration_samples_usec : none;
    const std::int64_t jobs = p.job_count;
    Json report = Json::object();
    report["processor_count"] = static_cast<std::int64_t>(WorkerPool::processor_count());
    report["threaded_snapshots_enabled"] = threaded_snapshots_enabled;
    report["threaded_simulation_enabled"] = threaded_simulation_enabled;
    report["simulation_tasks_started"] = p.simulation_tasks_started.load();
    report["simulation_tasks_completed"] = p.simulation_tasks_completed.load();
    report["simulation_main_waits"] = p.simulation_main_waits.load();
    report["simulation_job_average_usec"] = LocalHostProfile::average(p.job_total_usec, jobs);
    report["simulation_job_peak_usec"] = p.job_peak_usec.load();
    report["simulation_job_count"] = jobs;
    report["simulation_job_duration_samples_usec"] = walls;
    report["simulation_job_cpu_duration_samples_usec"] = samples ? p.job_cpu_duration_samples_usec : none;
    report["simulation_job_requested_ticks"] = samples ? p.job_requested_ticks : none;
    report["simulation_job_cpu_timer_available"] = _thread_clock != nullptr;
    report["simulation_job_cpu_average_usec"] = LocalHostProfile::average(p.job_cpu_total_usec, jobs);
    report["simulation_job_cpu_peak_usec"] = p.job_cpu_peak_usec.load();
    report["simulation_job_p99_usec"] = LocalHostProfile::percentile_99(walls);
    report["simulation_job_two_tick_overrun_count"] = p.job_two_tick_overrun_count.load();
    report["simulation_job_two_tick_overrun_rate"] = LocalHostProfile::average(p.job_two_tick_overrun_count, jobs);
    report["simulation_job_max_consecutive_two_tick_overruns"] = p.job_max_consecutive_two_tick_overruns.load();
    report["snapshot_tasks_started"] = p.snapshot_tasks_started.load();
    report["snapshot_tasks_completed"] = p.snapshot_tasks_completed.load();
    report["snapshot_main_waits"] = p.snapshot_main_waits.load();
    report["snapshot_average_build_usec"] =
        LocalHostProfile::average(p.snapshot_total_build_usec, p.snapshot_tasks_completed);
    report["snapshot_peak_build_usec"] = p.snapshot_peak_build_usec.load();
    report["dropped_catchup_frames"] = dropped_catchup_frames;
    report["dropped_catchup_ms"] = dropped_catchup_ms;
    report["profiling_enabled"] = performance_profiling_enabled;
    report["simulation_debug_trace_enabled"] = simulation_debug_trace_enabled;
    report["bot_think_average_usec"] = LocalHostProfile::average(p.bot_think_total_usec, p.bot_think_tick_count);
    report["bot_think_peak_usec"] = p.bot_think_peak_usec.load();
    report["sim_tick_average_usec"] = LocalHostProfile::average(p.sim_tick_total_usec, p.sim_tick_count);
    report["sim_tick_peak_usec"] = p.sim_tick_peak_usec.load();
    // The engine's phase tables are written by a running job; report them only between jobs.
    report["sim_phases"] = _has_match() && !simulation_job_in_flight() ? Json(sim->performance_report()) : Json::object();
    return report;
}

// ---------------------------------------------------------------- replay playback

Json LocalMatchHost::start_replay(const Json& artifact) {
    const Json checked = RivalReplayArtifact::validate(artifact);
    if (!Dict::get_bool(checked, "valid", false)) {
        return Json{{"started", false}, {"error", Dict::get_string(checked, "error", "replay_invalid")}};
    }
    const Json& normalized = checked["artifact"];
    const std::optional<MatchConfig> config = MatchConfig::try_from_dict(normalized["config"]);
    if (!config) return Json{{"started", false}, {"error", "replay_config_invalid"}};
    // Both checks came before anything was changed, so a bad artifact leaves the current match
    // running. The seat must be set before start_match, which uses it to choose the bots' seats.
    human_player_id = Dict::get_int(normalized, "perspective_player_id", 0);
    start_match(*config);
    // These follow start_match, which resets them all.
    replay_mode = true;
    replay_artifact = normalized;
    _replay_stream = normalized["command_stream"];
    _replay_position = 0;
    return Json{{"started", true}, {"replay_id", Dict::get_string(normalized, "replay_id")}};
}

// Submits each record whose tick is the state's tick and stops at the first later one. At tick 40
// with records for 40, 40 and 55 two go in and _replay_position rests on the third. The stream
// must be in tick order: a record from an earlier tick, or one without a tick, which reads as -1,
// ends playback. A record that fails is not passed, so the replay stays incomplete.
bool LocalMatchHost::_submit_replay_commands_for_current_tick() {
    while (_replay_position < _replay_stream.size()) {
        const Json& record = _replay_stream[_replay_position];
        const std::int64_t tick = Dict::get_int(record, "tick", -1);
        if (tick > sim->state.tick) return true;
        if (tick < sim->state.tick) {
            replay_error = "replay_command_tick_missed";
            return false;
        }
        const Json* command = Dict::find(record, "command");
        if (command == nullptr || !command->is_object()) {
            replay_error = "replay_command_malformed";
            return false;
        }
        const Json result = sim->submit_command(SimCommand::from_dict(*command));
        if (!Dict::get_bool(result, "accepted", false)) {
            const std::string reason = Dict::get_string(result, "reason");
            replay_error = "replay_command_rejected:" + (reason.empty() ? std::string("unknown") : reason);
            return false;
        }
        ++_replay_position;
    }
    return true;
}

Json LocalMatchHost::replay_verification() {
    if (!replay_mode || !_has_match()) return Json{{"verified", false}, {"error", "replay_not_active"}};
    // The job must be done before replay_error, the position or the state is read; collecting it
    // may raise match_ended.
    _finish_simulation_task(true, false);
    if (!replay_error.empty()) return Json{{"verified", false}, {"error", replay_error}};
    // Hashes are compared only when the match is over and the stream used up, as the recorded hash
    // is that of the final state.
    if (!sim->state.over || _replay_position < _replay_stream.size()) {
        return Json{{"verified", false}, {"error", "replay_incomplete"}};
    }
    const std::string actual = sim->state.state_hash();
    const std::string expected = Dict::get_string(replay_artifact, "final_state_hash");
    return Json{{"verified", actual == expected},
                {"actual_final_state_hash", actual},
                {"expected_final_state_hash", expected}};
}

// ---------------------------------------------------------------- offline save

std::string LocalMatchHost::default_save_path() { return UserDataDir::file(std::string(SAVE_FILE_NAME)); }

bool LocalMatchHost::save_to_file(const std::string& path) {
    if (!_has_match()) return false;
    // Waits for the job and the snapshot task, so the state, the stream and the pending list
    // written below belong to the same tick.
    shutdown();
    // Commands answered "accepted" while a job ran reach the engine now, so
    // that the save carries them as pending commands.
    _drain_threaded_command_inbox();
    Json pending = Json::array();
    for (const SimCommand& cmd : sim->pending_commands()) pending.push_back(cmd.to_dict());
    const Json document{{"command_stream", command_stream},
                        {"human_player_id", human_player_id},
                        {"pending_commands", pending},
                        {"saved_at_unix", _clock.unix_seconds()},
                        {"schema", SAVE_SCHEMA},
                        {"state", sim->state.to_dict()}};
    // The log names the step that failed: a full disk is no missing folder.
    switch (AtomicFile::write_text_checked(path, JsonText::plain(document))) {
        case AtomicFile::WriteOutcome::WRITTEN:
            return true;
        case AtomicFile::WriteOutcome::CANNOT_OPEN:
            _log_error("Cannot open save file for writing: " + path);
            return false;
        case AtomicFile::WriteOutcome::CANNOT_WRITE:
            _log_error("Cannot write save file: " + path);
            return false;
        case AtomicFile::WriteOutcome::CANNOT_FINALIZE:
            _log_error("Cannot replace save file: " + path);
            return false;
    }
    return false;
}

std::shared_ptr<LocalMatchHost> LocalMatchHost::load_from_file(const std::string& path, std::string* error_id,
                                                               WorkerPool& pool, Clock& clock) {
    // An empty message leaves the file where it is, as for a missing or unreadable one. With a
    // message the error is logged and the file is moved aside if it can be, which keeps its
    // content out of the way of the next save.
    auto fail = [&](std::string_view id, const std::string& message) -> std::shared_ptr<LocalMatchHost> {
        if (error_id) *error_id = std::string(id);
        if (!message.empty()) {
            _log_error(message);
            const std::string moved = AtomicFile::move_aside(path, clock.unix_seconds());
            if (!moved.empty()) _log_error("Unreadable save file moved to: " + moved);
        }
        return nullptr;
    };
    if (!AtomicFile::exists(path)) return fail(LOAD_ERROR_MISSING, "");
    const std::optional<std::string> text = AtomicFile::read_text(path);
    if (!text) return fail(LOAD_ERROR_UNREADABLE, "");
    const std::optional<Json> parsed = JsonText::parse(*text);
    if (!parsed || !parsed->is_object()) return fail(LOAD_ERROR_CORRUPT, "Corrupt save file: " + path);
    const Json& doc = *parsed;
    const std::int64_t schema = Dict::get_int(doc, "schema", 0);
    if (schema < MIN_SUPPORTED_SAVE_SCHEMA || schema > SAVE_SCHEMA) {
        return fail(LOAD_ERROR_SCHEMA, "Unsupported save schema in: " + path);
    }
    const Json* human = Dict::find(doc, "human_player_id");
    const std::int64_t human_id = human ? Dict::to_int64(*human).value_or(-1) : -1;
    const Json* state_dict = Dict::find(doc, "state");
    std::optional<MatchState> state;
    if (human != nullptr && state_dict && state_dict->is_object()) state = MatchState::from_dict(*state_dict);
    std::shared_ptr<SimMatch> restored = state ? SimMatch::from_state(std::move(*state)) : nullptr;
    if (!restored) return fail(LOAD_ERROR_STATE, "Corrupt save file: " + path);
    // The person must be one of the match's players, or they could command
    // nothing in the match they come back to.
    if (restored->state.get_player(human_id) == nullptr) return fail(LOAD_ERROR_STATE, "Corrupt save file: " + path);

    // No host is made until the whole state has been accepted. human_player_id and sim are set
    // before _create_bots, which needs both.
    auto host = std::make_shared<LocalMatchHost>(pool, clock);
    host->human_player_id = human_id;
    host->sim = std::move(restored);
    host->sim->debug_trace_enabled = host->simulation_debug_trace_enabled;
    host->_metadata = host->sim->state.config.to_dict();
    // Each record goes through SimCommand and back, so the stream holds the engine's own form; one
    // without a command object is skipped and the rest still loads.
    for (const Json& element : Dict::get_array(doc, "command_stream")) {
        const Json* command = Dict::find(element, "command");
        if (command == nullptr || !command->is_object()) continue;
        host->command_stream.push_back(
            Json{{"tick", Dict::get_int(element, "tick", 0)}, {"command", SimCommand::from_dict(*command).to_dict()}});
    }
    // Accepted before the save but not yet applied: queued again, already
    // in the stream, so not recorded twice.
    for (const Json& element : Dict::get_array(doc, "pending_commands")) {
        if (const std::optional<SimCommand> cmd = SimCommand::try_from_dict(element)) {
            host->sim->submit_command(*cmd);
        }
    }
    host->_create_bots();
    return host;
}

}  // namespace qv
