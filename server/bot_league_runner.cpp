// The runner: options, start-up, lanes and their matches, the per-tick
// audit, finishing a lane and the end of a counted run.
#include "server/bot_league_runner.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>
#include <chrono>
#include <cmath>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/saturating.hpp"
#include "core/text_format.hpp"
#include "core/user_data_dir.hpp"
#include "meta/records/match_replay_artifact.hpp"
#include "sim/balance.hpp"
#include "server/authoritative_match_runtime.hpp"

namespace qv {

namespace {

// Plays matches between bots on a fixed number of lanes in one loop, one tick per active lane and
// pass. A lane's match is audited after each tick; when it completes, its replay is validated,
// stored and queued for verification, and the lane starts the next match if the verification load
// allows it. Progress and results live in the JSON state, which is saved at start, at intervals
// and at the end. _start has to succeed before the loop runs, and the loop ends through
// _finish_run or, after a signal, through _stop_run, which supply the exit code.
const std::set<std::string> KNOWN_OPTIONS = {"matches", "lanes",  "replay_retention", "replay_max_mib",
                                             "match_ticks", "state_path", "replay_dir", "season",
                                             "reset", "http_port", "http_bind"};

std::string environment_or(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    const std::string trimmed = value ? PlainText::trimmed(value) : "";
    return trimmed.empty() ? fallback : trimmed;
}

}  // namespace

// Only name=value arguments count. The first equals sign splits them, so a=b=c gives a the value
// b=c, and the last of several equal names wins. Names are kept as written: --lanes=2 is stored
// under --lanes, reported as unknown and does not set lanes.
std::map<std::string, std::string> BotLeagueRunner::_parse_args(const std::vector<std::string>& arguments,
                                                                std::vector<std::string>* unknown) {
    std::map<std::string, std::string> options;
    std::set<std::string> warned;
    for (const std::string& arg : arguments) {
        const auto eq = arg.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        const std::string name = arg.substr(0, eq);
        options[name] = arg.substr(eq + 1);
        if (unknown && !KNOWN_OPTIONS.contains(name) && warned.insert(name).second) unknown->push_back(name);
    }
    return options;
}

// Reads the leading whole number and ignores what follows: 12abc gives 12, -7x gives -7, and text
// without digits gives 0. Overlong numbers saturate instead of overflowing.
std::int64_t BotLeagueRunner::_whole(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = Saturating::add(Saturating::mul(value, 10), text[i] - '0');
    }
    return negative ? -value : value;
}

// The ranges are written out, so the locale has no influence and path separators and spaces are
// refused.
bool BotLeagueRunner::_safe_id(std::string_view id) {
    if (id.empty()) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

BotLeagueRunner::BotLeagueRunner(std::map<std::string, std::string> options, std::string self_exe, Clock& clock)
    : _self_exe(std::move(self_exe)), _clock(clock) {
    const auto get = [&](const char* key) -> const std::string* {
        const auto it = options.find(key);
        return it == options.end() ? nullptr : &it->second;
    };
    const auto whole = [&](const char* key, std::int64_t fallback) {
        const std::string* v = get(key);
        return v ? _whole(*v) : fallback;
    };
    // An unreadable number reads as 0 and then meets the limits, so lanes=abc gives 1 lane, while
    // matches=abc gives 0, which means running without a target.
    target_matches = std::max<std::int64_t>(0, whole("matches", 0));
    lane_count = std::clamp<std::int64_t>(whole("lanes", DEFAULT_LANES), 1, MAX_LANES);
    replay_retention = std::clamp<std::int64_t>(whole("replay_retention", DEFAULT_REPLAY_RETENTION), 1, MAX_REPLAY_RETENTION);
    // Clamping comes before the conversion to bytes, which keeps the product bounded; 2 MiB would
    // be 2097152 bytes.
    replay_max_bytes =
        std::clamp<std::int64_t>(whole("replay_max_mib", DEFAULT_REPLAY_MAX_MIB), MIN_REPLAY_MAX_MIB, MAX_REPLAY_MAX_MIB) *
        1048576;
    match_ticks = std::clamp<std::int64_t>(whole("match_ticks", AuthoritativeMatchRuntime::HARD_RESOLUTION_TICK), 1,
                                           AuthoritativeMatchRuntime::HARD_RESOLUTION_TICK);
    const auto text = [&](const char* key, const char* env, const std::string& fallback) {
        // An option that is present wins over the environment even when empty. An empty season
        // therefore reaches _start and is refused there, while an empty path falls back to the
        // user data folder.
        const std::string* v = get(key);
        return v ? *v : environment_or(env, fallback);
    };
    // The per-user data folder is looked up (and made) only when a path
    // falls back to it.
    const auto data_path = [&](const char* key, const char* env, const char* name) {
        const std::string given = text(key, env, "");
        return given.empty() ? UserDataDir::path() + "/bot-league/" + name : given;
    };
    state_path = data_path("state_path", "QUORV_VELKANE_BOT_LEAGUE_STATE_PATH", "state.json");
    replay_dir = data_path("replay_dir", "QUORV_VELKANE_BOT_LEAGUE_REPLAY_DIR", "replays");
    season_id = PlainText::cut_chars(PlainText::trimmed(text("season", "QUORV_VELKANE_BOT_LEAGUE_SEASON_ID", "bot_preseason_1")),
                                     MAX_SEASON_CHARS);
    reset = whole("reset", 0) != 0;
    // This reads target_matches, so it must come after that is set. By default a counted run opens
    // no port, since _start listens only above 0, and an endless run uses 8080.
    const std::string port_text = text("http_port", "QUORV_VELKANE_BOT_LEAGUE_HTTP_PORT", target_matches > 0 ? "0" : "8080");
    http_port = std::clamp<std::int64_t>(_whole(port_text), 0, 65535);
    if (const std::string* bind = get("http_bind"); bind && !bind->empty()) http_bind = *bind;
    // Zero, negative or unreadable values leave the default timeout in place.
    if (const char* limit = std::getenv(VERIFY_TIMEOUT_ENV); limit && _whole(limit) > 0) verify_timeout_ms = _whole(limit);
}

BotLeagueRunner::~BotLeagueRunner() {
    if (_worker_exit_fd >= 0) ::close(_worker_exit_fd);
}

// Writes one JSON object per line and flushes at once, so a reader on a pipe gets each event
// without waiting for a full buffer.
void BotLeagueRunner::_emit(const Json& line) const {
    std::fputs((JsonText::plain(line) + "\n").c_str(), event_stream);
    std::fflush(event_stream);
}

std::string BotLeagueRunner::_replay_dir_clean() const {
    std::string dir = replay_dir;
    // Removes a single trailing slash, so replays/ becomes replays, but a lone / stays the root
    // folder.
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// Answers -1 when the run may begin; a value of 0 or more is an exit code that run returns without
// entering the loop.
int BotLeagueRunner::_start() {
    if (season_id.empty()) {
        std::fputs("Bot League season id is empty\n", stderr);
        return 2;
    }
    // The season names files: refuse anything that could leave their folder.
    if (!_safe_id(season_id)) {
        std::fputs("Bot League season id may hold only letters, digits, '_', '-' and '.'\n", stderr);
        return 2;
    }
    _prepare_storage();
    // The state must be loaded before the lines below, which read recent_matches from it and
    // number new matches by its matches_started.
    _load_or_create_state();
    if (http_port > 0) {
        const std::string error = status_server.listen(http_bind, static_cast<int>(http_port));
        if (!error.empty()) {
            std::fprintf(stderr, "Bot League HTTP listen failed on %lld: %s\n", TextFormat::lld(http_port), error.c_str());
            return 2;
        }
    }
    _start_ms = _clock.monotonic_ms();
    // Recovery comes before the lanes, so that work left from an earlier run can count in the
    // verification load that decides whether a lane may start.
    _recover_pending_verifications();
    _prune_verification_spool();
    _prune_replays(state["recent_matches"]);
    _save_state();
    for (std::int64_t id = 0; id < lane_count; ++id) {
        if (_verification_load() < MAX_PENDING_VERIFICATIONS) {
            _lanes.push_back(_start_lane(id));
        } else {
            Lane idle;
            // The waiting lane keeps its id, with which _pass starts it once the load has dropped.
            idle.lane_id = id;
            _lanes.push_back(std::move(idle));
        }
    }
    _save_state();
    _emit({{"event", "bot_league_started"},
           {"season_id", season_id},
           {"lanes", lane_count},
           {"target_matches", target_matches},
           {"map_variant_id", std::string(AuthoritativeMatchRuntime::FFA_MAP_VARIANT)}});
    return -1;
}

BotLeagueRunner::Lane BotLeagueRunner::_start_lane(std::int64_t lane_id) {
    // The count lives in the saved state, so numbering continues across runs. A start uses up its
    // number even if configure fails below.
    const std::int64_t started = Dict::get_int(state, "matches_started", 0);
    state["matches_started"] = started + 1;
    // Season s1 with 4 matches started gives lane 1 the id bot_s1_00000005_l1.
    const std::string match_id =
        TextFormat::printf("bot_%s_%08lld_l%lld", season_id.c_str(), TextFormat::lld(started + 1), TextFormat::lld(lane_id));
    // Rotates the roster over the slots. With 4 started and lane 1, 20 + 3 = 23 gives 11, so slot
    // 0 gets roster entry 11 and slot 1 gets entry 0. As 5 and 12 share no factor, 12 consecutive
    // numbers on one lane use each rotation once. Adding 12 keeps the index from going negative.
    const std::int64_t rotation = (((5 * started + 3 * lane_id) % 12) + 12) % 12;
    Lane lane;
    lane.lane_id = lane_id;
    lane.idle = false;
    Json players = Json::array();
    for (std::int64_t slot = 0; slot < 12; ++slot) {
        // Faction, hero and bot id all follow from this index, so a bot keeps its faction and hero
        // in whatever slot it sits.
        const auto index = static_cast<std::size_t>((slot + rotation) % 12);
        players.push_back({{"player_slot", slot},
                           {"faction_id", std::string(RACES[index % 4])},
                           {"hero_id", std::string(HEROES[index % 2])},
                           {"is_bot", true},
                           {"account_id", ""}});
        // The order matches the player slots; the list goes along with the result so that a slot
        // can be traced back to its bot.
        lane.slot_bot_ids.push_back(std::string(BOT_ROSTER[index].id));
    }
    Json assignment = {{"match_id", match_id},
                       {"mode_id", std::string(AuthoritativeMatchRuntime::BOT_LEAGUE_MODE_ID)},
                       {"region_id", std::string(AuthoritativeMatchRuntime::REGION_ID)},
                       {"map_variant_id", std::string(AuthoritativeMatchRuntime::FFA_MAP_VARIANT)},
                       {"players", players}};
    if (match_ticks != AuthoritativeMatchRuntime::HARD_RESOLUTION_TICK) assignment["max_ticks_override"] = match_ticks;
    lane.runtime = std::make_unique<AuthoritativeMatchRuntime>();
    lane.runtime->tick_hash_batch_size = AuthoritativeMatchRuntime::TICK_HASH_BATCH;
    const Json configured = lane.runtime->configure(assignment);
    lane.started_ms = _clock.monotonic_ms();
    if (!Dict::get_bool(configured, "configured", false)) {
        std::fprintf(stderr, "Bot League lane failed to configure: %s\n", JsonText::plain(configured).c_str());
        return lane;
    }
    state["active_lanes"][std::to_string(lane_id)] = {
        {"match_id", match_id}, {"tick", 0}, {"live_units", _live_unit_count(lane)}, {"anomalies", 0}};
    _save_state();
    return lane;
}

std::int64_t BotLeagueRunner::_live_unit_count(const Lane& lane) const {
    if (!lane.runtime || !lane.runtime->sim) return 0;
    std::int64_t live = 0;
    for (const UnitState& unit : lane.runtime->sim->state.units) live += unit.hp > 0;
    return live;
}

void BotLeagueRunner::_audit_lane(Lane& lane) {
    const MatchState& s = lane.runtime->sim->state;
    // The map size is worked out on the first audit and then reused for the rest of the match;
    // without a map both sides are 0.
    if (!lane.map_size_known) {
        const MapConfig* map = s.config.map_config();
        lane.map_width_mu = map ? map->map_size_tiles.x * Balance::MU_PER_TILE : 0;
        lane.map_height_mu = map ? map->map_size_tiles.y * Balance::MU_PER_TILE : 0;
        lane.map_size_known = true;
    }
    SimMatchAudit::Rows& rows = lane.audit_rows;
    rows.clear();
    std::int64_t live_units = 0;
    lane.anomaly_count += static_cast<std::int64_t>(SimMatchAudit::append_tick_rows(
        &s, lane.map_width_mu, lane.map_height_mu, lane.tracker, rows, &live_units));
    lane.peak_units = std::max(lane.peak_units, live_units);
    for (const Json& row : rows) {
        std::string kind = PlainText::cut_chars(Dict::get_string(row, "kind"), 64);
        if (kind.empty()) kind = "unknown";
        // Each row is counted by kind, but only the first MAX_CAPTURE_ANOMALIES rows are kept. The
        // counts can therefore exceed the length of the list.
        lane.anomaly_counts_by_kind[kind] = Dict::get_int(lane.anomaly_counts_by_kind, kind, 0) + 1;
        if (lane.anomalies.size() < static_cast<std::size_t>(MatchReplayArtifact::MAX_CAPTURE_ANOMALIES)) {
            lane.anomalies.push_back(row);
        }
    }
}

void BotLeagueRunner::_queue_finished_lane(Lane& lane) {
    AuthoritativeMatchRuntime& runtime = *lane.runtime;
    state["active_lanes"].erase(std::to_string(lane.lane_id));
    Json artifact = runtime.replay.is_object() ? runtime.replay : Json::object();
    // The anomalies go in before validation, so the artifact that is checked and stored already
    // contains them.
    artifact["capture_anomalies"] = lane.anomalies;
    const Json validation = MatchReplayArtifact::validate(artifact);
    const bool valid = Dict::get_bool(validation, "valid", false);
    std::string error;
    if (valid) {
        artifact = validation["artifact"];
    } else {
        error = Dict::get_string(validation, "error");
        if (error.empty()) error = "replay_validation_failed";
    }
    // An artifact that failed validation is stored too, so its report can still name a file.
    const std::string path = _store_replay(artifact, runtime.match_id);
    Json report = {{"match_id", runtime.match_id},
                   {"map_variant_id", runtime.map_variant_id},
                   {"lane", lane.lane_id},
                   {"duration_ticks", runtime.sim ? runtime.sim->state.tick : 0},
                   {"wall_ms", std::max<std::int64_t>(1, _clock.monotonic_ms() - lane.started_ms)},
                   {"winner_slot", Dict::get_int(runtime.result, "winner_slot", -1)},
                   {"reason", Dict::get_string(runtime.result, "reason")},
                   {"final_state_hash", Dict::get_string(runtime.result, "final_state_hash")},
                   {"replay_verified", false},
                   {"replay_pending", valid},
                   {"replay_error", error},
                   {"divergence_tick", -1},
                   {"anomaly_count", lane.anomaly_count},
                   {"anomaly_counts_by_kind", lane.anomaly_counts_by_kind},
                   {"anomalies", lane.anomalies},
                   {"peak_live_units", lane.peak_units},
                   {"replay_path", path}};
    // Without a valid and stored replay there is nothing to verify, so the match is finalized at
    // once as unverified. A failed store replaces an earlier validation error in the report.
    if (!valid || path.empty()) {
        report["replay_pending"] = false;
        if (path.empty()) report["replay_error"] = "replay_store_failed";
        _finalize_match(report, runtime.result, lane.slot_bot_ids, false);
        return;
    }
    _queue_verification(runtime.match_id, artifact, report, runtime.result, lane.slot_bot_ids);
}

bool BotLeagueRunner::_should_keep_running() const {
    // A counted run outlasts its last match while verifications are pending: with a target of 10,
    // 10 finished and 2 queued, the passes go on but start and tick no lane.
    const bool queued = !Dict::get_array(state, "pending_verifications").empty();
    return target_matches == 0 || matches_finished < target_matches || queued;
}

// Answers whether a lane was ticked; on false, run sleeps briefly instead of spinning.
bool BotLeagueRunner::_pass() {
    bool ticked = false;
    _poll_point();
    for (Lane& lane : _lanes) {
        _poll_point();
        if (target_matches > 0 && matches_finished >= target_matches) break;
        if (lane.idle) {
            if (_verification_load() < MAX_PENDING_VERIFICATIONS) lane = _start_lane(lane.lane_id);
            continue;
        }
        AuthoritativeMatchRuntime& runtime = *lane.runtime;
        if (runtime.status == AuthoritativeMatchRuntime::STATUS_ACTIVE) {
            // One tick per lane and pass keeps the lanes level with each other. The audit follows
            // directly, so the tick that ends a match is checked too.
            runtime.run_ticks(1);
            ticked = true;
            _audit_lane(lane);
            const std::int64_t tick = runtime.sim ? runtime.sim->state.tick : 0;
            if (tick % REPORT_EVERY_TICKS == 0) {
                state["active_lanes"][std::to_string(lane.lane_id)] = {{"match_id", runtime.match_id},
                                                                        {"tick", tick},
                                                                        {"live_units", _live_unit_count(lane)},
                                                                        {"anomalies", lane.anomaly_count}};
                _save_state();
                _emit({{"event", "bot_league_match_progress"},
                       {"lane", lane.lane_id},
                       {"match_id", runtime.match_id},
                       {"tick", tick},
                       {"live_units", _live_unit_count(lane)},
                       {"anomalies", lane.anomaly_count}});
            }
        }
        // The status is read again because the tick above may just have ended the match.
        if (runtime.status == AuthoritativeMatchRuntime::STATUS_COMPLETED) {
            _queue_finished_lane(lane);
            ++matches_finished;
            // Counts finished matches, not those under way. With a target of 3, a lane still
            // starts a match at 2 finished, even if another lane delivers the third first;
            // _finish_run then abandons the surplus.
            const bool more = target_matches == 0 || matches_finished < target_matches;
            if (more && _verification_load() < MAX_PENDING_VERIFICATIONS) {
                lane = _start_lane(lane.lane_id);
            } else {
                const std::int64_t id = lane.lane_id;
                lane = Lane();
                lane.lane_id = id;
            }
        } else if (runtime.status != AuthoritativeMatchRuntime::STATUS_ACTIVE) {
            ++run_failures;
            // runtime refers to the object the lane owns. It has to be read before the assignment
            // below, which destroys it.
            _count_aborted_match(lane.lane_id, runtime.match_id, runtime.status, runtime.result);
            state["active_lanes"].erase(std::to_string(lane.lane_id));
            lane = _start_lane(lane.lane_id);
        }
    }
    return ticked;
}

// Leaves each running lane idle under its old id and without an active_lanes entry, so the saved
// state shows no match that nobody is playing.
void BotLeagueRunner::_abandon_running_lanes(std::string_view status) {
    for (Lane& lane : _lanes) {
        if (lane.idle || !lane.runtime) continue;
        _count_aborted_match(lane.lane_id, lane.runtime->match_id, status, Json::object());
        state["active_lanes"].erase(std::to_string(lane.lane_id));
        const std::int64_t id = lane.lane_id;
        lane = Lane();
        lane.lane_id = id;
    }
}

int BotLeagueRunner::_finish_run() {
    // Matches still playing when the target is reached are never applied.
    _abandon_running_lanes("abandoned");
    _save_state();
    // At least 1 ms, so the division below cannot be by zero. With 30000 ticks in 2000 ms the rate
    // is 15000 per second.
    const std::int64_t elapsed = std::max<std::int64_t>(1, _clock.monotonic_ms() - _start_ms);
    const double rate = static_cast<double>(Dict::get_int(state, "ticks_simulated", 0)) * 1000.0 / static_cast<double>(elapsed);
    _emit({{"event", "bot_league_run_complete"},
           {"season_id", season_id},
           {"matches", matches_finished},
           {"failures", run_failures},
           {"elapsed_ms", elapsed},
           {"sim_ticks_per_wall_second", std::round(rate * 100.0) / 100.0},
           {"leaderboard", state["leaderboard"]}});
    // A match that ended neither active nor completed in _pass makes the exit code 1; abandoned
    // lanes do not raise run_failures here.
    return run_failures == 0 ? 0 : 1;
}

namespace {

// A volatile sig_atomic_t is a type that a signal handler may write portably. 0 means that no stop
// was asked for.
volatile std::sig_atomic_t g_stop_signal = 0;

}  // namespace

// Runs inside the signal handler and so only stores the number; saving and reporting happen later
// in _stop_run, outside the handler.
void BotLeagueRunner::request_stop(int signal_number) { g_stop_signal = signal_number; }

int BotLeagueRunner::stop_requested() { return static_cast<int>(g_stop_signal); }

void BotLeagueRunner::install_stop_signals() {
    // The braces zero the flags, so SA_RESTART is off and a blocking system call may return early
    // with EINTR.
    struct sigaction action {};
    action.sa_handler = &BotLeagueRunner::request_stop;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGTERM, SIGINT}) ::sigaction(signal_number, &action, nullptr);
}

int BotLeagueRunner::_stop_run(int signal_number) {
    // The worker is stopped before the state is saved and reported. Verifications still pending
    // stay in the state and are counted in the event.
    _stop_replay_worker();
    _abandon_running_lanes("stopped");
    const bool saved = _save_state();
    _emit({{"event", "bot_league_stopped"},
           {"season_id", season_id},
           {"signal", signal_number},
           {"matches", matches_finished},
           {"state_saved", saved},
           {"replays_pending", Dict::get_array(state, "pending_verifications").size()}});
    // Here the exit code depends on the save alone, not on run_failures.
    return saved ? 0 : 1;
}

int BotLeagueRunner::run() {
    const int started = _start();
    if (started >= 0) return started;
    // The signal is tested between passes. One that arrives during _start skips the loop, and a
    // stop takes precedence even if the target was reached in the same pass.
    while (stop_requested() == 0 && _should_keep_running()) {
        if (!_pass()) std::this_thread::sleep_for(std::chrono::milliseconds(IDLE_PASS_SLEEP_MS));
    }
    if (stop_requested() != 0) return _stop_run(stop_requested());
    return _finish_run();
}

}  // namespace qv
