// The league state of a season: its document and files, standings,
// anomaly evidence and the replay budget.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/saturating.hpp"
#include "core/text_format.hpp"
#include "server/bot_league_runner.hpp"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Stamped into the state by _ensure_observability_state beside EVALUATOR_REVISION, on a loaded
// state as well as a fresh one, so the table describes the running program and not the one that
// first wrote the file.
Json evaluator_coverage() {
    return {{"authoritative_state", true}, {"deterministic_replay", true}, {"duplicate_ids", true},
            {"invalid_ownership", true},   {"map_bounds", true},          {"movement_stalls", true},
            {"movement_jitter", true},     {"resource_invariants", true}, {"winner_invariants", true},
            {"presentation_geometry", false}, {"terrain_surface_contact", false}};
}

// Counters and evidence rows both take their kind through here, so a row's kind matches the key it
// was counted under. Kinds that differ only after the first 64 characters share one counter.
std::string normalized_kind(const std::string& kind) {
    const std::string cut = PlainText::cut_chars(kind, 64);
    return cut.empty() ? "unknown" : cut;
}

// The fields repair_standings bounds. A numeric field added to zero_standing and _apply_result
// belongs here too, or a damaged value of it would pass through loading unrepaired; last_match_id
// is text and is left as it stands.
constexpr const char* STANDING_COUNTS[] = {"matches", "wins", "podiums", "kills", "season_points"};

Json zero_standing(std::string_view display_name) {
    return {{"display_name", std::string(display_name)}, {"matches", 0}, {"wins", 0}, {"podiums", 0},
            {"kills", 0}, {"season_points", 0}, {"last_match_id", ""}};
}

// Standings rows a hand edit or a damaged disk can leave: a row that is not
// an object is dropped (a roster bot's row starts again at zero) and a count
// that is not a whole number from 0 up is bounded, so that sorting and
// adding never meet a wrong type or the ends of the 64-bit range. The ids
// repaired, in order.
std::vector<std::string> repair_standings(Json& bots) {
    std::vector<std::string> repaired;
    Json kept = Json::object();
    for (const auto& item : bots.items()) {
        // An object row is kept whole, even for a bot that is not on the roster, so old standings
        // are not lost when the roster changes.
        if (item.value().is_object()) {
            kept[item.key()] = item.value();
        } else {
            repaired.push_back(item.key());
        }
    }
    for (const BotLeagueRunner::RosterBot& bot : BotLeagueRunner::BOT_ROSTER) {
        const std::string id(bot.id);
        // Fills the gap for a dropped row and for a roster bot the file never had; only the
        // dropped one is listed in the ids returned. _apply_result skips bots without a row, so
        // each roster bot must have one before results arrive.
        if (!kept.contains(id)) kept[id] = zero_standing(bot.display_name);
    }
    for (auto& item : kept.items()) {
        Json& standing = item.value();
        bool changed = false;
        for (const char* count : STANDING_COUNTS) {
            const Json* v = Dict::find(standing, count);
            // A missing count reads as 0 here but is still written below, because the test also
            // looks at v. A stored -5 gives n = -5 and bounded = 0, so the two differ and 0 is
            // written; a stored 7 gives 7 twice and the row stays untouched.
            const std::optional<std::int64_t> n = v ? Dict::to_int64(*v) : std::optional<std::int64_t>(0);
            const std::int64_t bounded = std::max<std::int64_t>(0, n.value_or(0));
            if (!v || !n || *n != bounded) {
                standing[count] = bounded;
                changed = true;
            }
        }
        if (changed && std::find(repaired.begin(), repaired.end(), item.key()) == repaired.end()) {
            repaired.push_back(item.key());
        }
    }
    bots = std::move(kept);
    return repaired;
}

}  // namespace

// A state path that is a bare file name has an empty parent, and there is nothing to create for
// it. Errors go to ec instead of being thrown, so a folder that cannot be made does not end the
// program here; a state that then cannot be written is reported by _save_state.
void BotLeagueRunner::_prepare_storage() {
    std::error_code ec;
    const fs::path state_dir = fs::path(state_path).parent_path();
    if (!state_dir.empty()) fs::create_directories(state_dir, ec);
    fs::create_directories(_spool_dir(), ec);
}

// Builds the document in memory only. The leaderboard, the evaluator fields and
// replays_kept_through are not part of it: _load_or_create_state adds them before the first save.
Json BotLeagueRunner::_fresh_state(const std::string& season, std::int64_t now_unix) {
    Json bots = Json::object();
    for (const RosterBot& bot : BOT_ROSTER) bots[std::string(bot.id)] = zero_standing(bot.display_name);
    return {{"schema", SCHEMA},
            {"season_id", season},
            {"created_at_unix", now_unix},
            {"updated_at_unix", now_unix},
            {"matches_started", 0},
            {"matches_completed", 0},
            {"matches_aborted", 0},
            {"ticks_simulated", 0},
            {"replays_verified", 0},
            {"anomalies_total", 0},
            {"anomaly_counts_by_kind", Json::object()},
            {"recent_anomalies", Json::array()},
            {"active_lanes", Json::object()},
            {"bots", bots},
            {"recent_matches", Json::array()},
            {"pending_verifications", Json::array()}};
}

// Brings the anomaly fields into the shape _record_anomaly_evidence relies on, which indexes the
// counter object and inserts into the list without checking their types. It can run on each load,
// since a second run finds the sums already equal and adds nothing.
void BotLeagueRunner::_ensure_observability_state() {
    if (!state["anomaly_counts_by_kind"].is_object()) state["anomaly_counts_by_kind"] = Json::object();
    std::int64_t sum = 0;
    for (const auto& item : state["anomaly_counts_by_kind"].items()) {
        sum += std::max<std::int64_t>(0, Dict::to_int64(item.value()).value_or(0));
    }
    const std::int64_t total = Dict::get_int(state, "anomalies_total", 0);
    // Anomalies counted in the total but under no kind are booked as one extra kind, so the kinds
    // add up to the total. With a total of 10 and kinds summing to 7, legacy_unclassified grows by
    // 3; on the next load the sum is 10 and the branch is skipped. A total below the sum is left
    // alone.
    if (total > sum) {
        state["anomaly_counts_by_kind"]["legacy_unclassified"] =
            Dict::get_int(state["anomaly_counts_by_kind"], "legacy_unclassified", 0) + (total - sum);
    }
    if (!state["recent_anomalies"].is_array()) state["recent_anomalies"] = Json::array();
    state["evaluator_revision"] = EVALUATOR_REVISION;
    state["evaluator_coverage"] = evaluator_coverage();
}

// Ends in one of two ways: the file's state is adopted when its schema and season both match, or a
// fresh state is built and saved. With reset set, the existing file is neither read nor moved
// aside, and the save at the end takes its place.
void BotLeagueRunner::_load_or_create_state() {
    if (!reset && AtomicFile::exists(state_path)) {
        const std::optional<std::string> text = AtomicFile::read_text(state_path);
        const std::optional<Json> doc = text ? JsonText::parse(*text) : std::nullopt;
        // A document without a schema field reads as 0, which is not SCHEMA, so it is treated as
        // another schema and not adopted.
        if (doc && doc->is_object() && Dict::get_int(*doc, "schema", 0) == SCHEMA &&
            Dict::get_string(*doc, "season_id") == season_id) {
            state = *doc;
            for (const char* list : {"recent_matches", "pending_verifications"}) {
                if (!state[list].is_array()) state[list] = Json::array();
            }
            // Must come before repair_standings, which walks "bots" as an object. An empty object
            // is enough, because the repair then adds the whole roster at zero.
            for (const char* map : {"active_lanes", "bots"}) {
                if (!state[map].is_object()) state[map] = Json::object();
            }
            const std::vector<std::string> repaired = repair_standings(state["bots"]);
            if (!repaired.empty()) {
                std::string ids;
                for (const std::string& id : repaired) ids += (ids.empty() ? "" : ", ") + id;
                std::fprintf(stderr, "Bot League state: damaged standings rows repaired (%s)\n", ids.c_str());
                // The stored leaderboard was computed from the damaged rows, so it is rebuilt from
                // the repaired ones. This path returns without saving; the repairs reach the disk
                // with the next _save_state.
                state["leaderboard"] = _leaderboard();
            }
            _ensure_observability_state();
            return;
        }
        // Kept aside, never overwritten: a torn state is evidence, and the
        // standings of another season or schema are the operator's record.
        const std::string aside = AtomicFile::move_aside(state_path, _clock.unix_seconds());
        if (aside.empty()) {
            std::fprintf(stderr, "Bot League state %s could not be kept aside\n", state_path.c_str());
        } else if (!doc || !doc->is_object()) {
            std::fprintf(stderr, "Bot League state unreadable; kept at %s\n", aside.c_str());
        } else {
            std::fprintf(stderr, "Bot League state of season \"%s\" (schema %lld) kept at %s; season \"%s\" starts fresh\n",
                         Dict::get_string(*doc, "season_id").c_str(), TextFormat::lld(Dict::get_int(*doc, "schema", 0)),
                         aside.c_str(), season_id.c_str());
        }
    }
    state = _fresh_state(season_id, _clock.unix_seconds());
    // Without reset, replays this season left in the folder stay: the
    // sequence goes on after them, and pruning leaves them alone.
    if (!reset) {
        std::int64_t highest = 0;
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator(_replay_dir_clean(), ec)) {
            const std::string name = entry.path().filename().string();
            // The length test keeps the subtraction from wrapping on short names and also skips a
            // file called just ".json", whose id would be empty.
            if (name.size() <= 5 || name.substr(name.size() - 5) != ".json") continue;
            highest = std::max(highest, _own_sequence(name.substr(0, name.size() - 5)).value_or(0));
        }
        // For season "s1", a file bot_s1_00000041_l2.json makes highest 41. matches_started
        // becomes 41, so the numbering does not begin again below a replay already there, and
        // replays_kept_through becomes 41, which shields unreferenced replays up to that number
        // from _prune_replays.
        if (highest > 0) {
            state["matches_started"] = highest;
            state["replays_kept_through"] = highest;
        }
    }
    _ensure_observability_state();
    // The leaderboard goes in before the save, so the first file on disk already has it, with the
    // whole roster at zero points in order of bot id.
    state["leaderboard"] = _leaderboard();
    _save_state();
}

// Decides which files belong to this season, both for continuing the sequence and for deleting
// replays, so it must refuse anything doubtful. For season "s1", "bot_s1_00000042_l3" leaves
// "00000042_l3" after the prefix, "_l" is found at 8, and the result is 42. "bot_s1_x_00000042_l3"
// of a season "s1_x" passes the prefix test but fails on the "x", so one season's id may be the
// beginning of another's.
std::optional<std::int64_t> BotLeagueRunner::_own_sequence(std::string_view match_id) const {
    // "bot_<season>_<sequence, 8 digits or more>_l<lane>"
    const std::string prefix = "bot_" + season_id + "_";
    if (match_id.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view rest = match_id.substr(prefix.size());
    const auto lane = rest.find("_l");
    // The last condition demands at least one character after "_l". Without it an id ending in
    // "_l" would be accepted, because all_of is true for an empty text.
    if (lane == std::string_view::npos || lane < 8 || lane + 2 >= rest.size()) return std::nullopt;
    const auto digits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(rest.substr(0, lane)) || !digits(rest.substr(lane + 2))) return std::nullopt;
    return BotLeagueRunner::_whole(std::string(rest.substr(0, lane)));
}

bool BotLeagueRunner::_write_json(const std::string& path, const Json& value) {
    return AtomicFile::write_text(path, JsonText::canonical(value));
}

// A failed write leaves the state in memory as it was and counts as a run failure. Each save
// writes the whole document, so a later save that succeeds also carries what this one could not
// store.
bool BotLeagueRunner::_save_state() {
    if (_write_json(state_path, state)) return true;
    std::fprintf(stderr, "Cannot write Bot League state: %s\n", state_path.c_str());
    ++run_failures;
    return false;
}

// The id becomes a file name, so it is checked before the path is built: a "/" in it would lead
// out of the replay folder. An empty result means either a refused id or a failed write.
std::string BotLeagueRunner::_store_replay(const Json& artifact, const std::string& match_id) {
    if (!_safe_id(match_id)) return "";
    const std::string path = _replay_dir_clean() + "/" + match_id + ".json";
    return _write_json(path, artifact) ? path : "";
}

// Ranks the players and books the match into the standings. A row's "id" is the player's slot, and
// slot_bot_ids maps that slot to a bot. Calling it twice for one match would count the match
// twice, as nothing here remembers which matches were applied.
void BotLeagueRunner::_apply_result(const Json& runtime_result, const std::string& match_id, const Json& slot_bot_ids,
                                    Json& report) {
    std::vector<Json> rows;
    for (const Json& row : Dict::get_array(runtime_result, "player_results")) {
        if (row.is_object()) rows.push_back(row);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
        const auto key = [](const Json& r) {
            // Tuples compare from left to right with the smaller one first, so the flags are
            // inverted and the numbers negated to put winners, survivors, more garage_hp and more
            // kills ahead. Of two surviving losers with garage_hp 300 and 250, -300 sorts before
            // -250. The slot breaks the remaining ties, which makes the order repeatable.
            return std::make_tuple(!Dict::get_bool(r, "winner", false), !Dict::get_bool(r, "alive", false),
                                   -Dict::get_int(r, "garage_hp", 0), -Dict::get_int(r, "kills", 0),
                                   Dict::get_int(r, "id", 0));
        };
        return key(a) < key(b);
    });
    Json placements = Json::array();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Json& row = rows[i];
        const std::int64_t slot = Dict::get_int(row, "id", -1);
        // A skipped row still uses up its place, since the place comes from the index in the
        // sorted rows: if the second row is skipped, the next one is still third.
        if (slot < 0 || slot >= static_cast<std::int64_t>(slot_bot_ids.size())) continue;
        const std::string bot_id = slot_bot_ids[static_cast<std::size_t>(slot)].is_string()
                                       ? slot_bot_ids[static_cast<std::size_t>(slot)].get<std::string>()
                                       : "";
        // Also keeps the indexing below from creating a row for an unknown or empty bot id.
        if (!state["bots"].contains(bot_id)) continue;
        Json& standing = state["bots"][bot_id];
        const std::int64_t place = static_cast<std::int64_t>(i) + 1;
        const std::int64_t kills = std::max<std::int64_t>(0, Dict::get_int(row, "kills", 0));
        const auto add = [&](const char* count, std::int64_t amount) {
            // Loading bounds a count only from below, so a stored value may sit near the upper end
            // of the range; a saturating add stops there instead of overflowing.
            standing[count] = Saturating::add(Dict::get_int(standing, count, 0), amount);
        };
        add("matches", 1);
        if (Dict::get_bool(row, "winner", false)) add("wins", 1);
        if (place <= 3) add("podiums", 1);
        add("kills", kills);
        // Only the points are capped, not the kills. Second place with 23 kills earns 15 + min(23,
        // 20) = 35 points, while 23 is added to the kill count. The place test keeps the index
        // inside the twelve-entry table if a result has more rows.
        const std::int64_t points = (place <= 12 ? PLACEMENT_POINTS[static_cast<std::size_t>(place - 1)] : 0) +
                                    std::min(kills, MAX_KILL_POINTS);
        add("season_points", points);
        standing["last_match_id"] = match_id;
        placements.push_back({{"place", place}, {"bot_id", bot_id}, {"slot", slot}, {"kills", kills},
                              {"garage_hp", Dict::get_int(row, "garage_hp", 0)}});
    }
    report["placements"] = placements;
}

// Works on copies, so bot_id and rank do not end up in the rows under "bots". It must be computed
// again after any change to the standings, because the state holds the result as a separate list.
Json BotLeagueRunner::_leaderboard() const {
    std::vector<Json> rows;
    for (const auto& item : Dict::get_object(state, "bots").items()) {
        if (!item.value().is_object()) continue;
        Json row = item.value();
        row["bot_id"] = item.key();
        rows.push_back(std::move(row));
    }
    // Higher counts first, compared as they are: negating a count could overflow.
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
        for (const char* count : {"season_points", "wins", "kills"}) {
            const std::int64_t x = Dict::get_int(a, count, 0);
            const std::int64_t y = Dict::get_int(b, count, 0);
            if (x != y) return x > y;
        }
        // Bot ids are unique keys, so this last comparison settles every tie, and bots level on
        // all three counts still get different ranks.
        return Dict::get_string(a, "bot_id") < Dict::get_string(b, "bot_id");
    });
    Json out = Json::array();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i]["rank"] = static_cast<std::int64_t>(i) + 1;
        out.push_back(rows[i]);
    }
    return out;
}

// Totals per kind come from the report's own counters and not from counting its anomaly rows, so
// the two need not agree in number. Keys that become equal after normalized_kind are added
// together.
void BotLeagueRunner::_record_anomaly_evidence(const Json& report) {
    for (const auto& item : Dict::get_object(report, "anomaly_counts_by_kind").items()) {
        const std::string kind = normalized_kind(item.key());
        state["anomaly_counts_by_kind"][kind] = Dict::get_int(state["anomaly_counts_by_kind"], kind, 0) +
                                                std::max<std::int64_t>(0, Dict::to_int64(item.value()).value_or(0));
    }
    Json& recent = state["recent_anomalies"];
    for (const Json& row : Dict::get_array(report, "anomalies")) {
        if (!row.is_object()) continue;
        Json evidence = row;
        evidence["kind"] = normalized_kind(Dict::get_string(row, "kind"));
        evidence["match_id"] = Dict::get_string(report, "match_id");
        // Inserting at the front puts the newest evidence first, with one report's rows in reverse
        // order. The limit can then be applied by dropping rows from the end.
        recent.insert(recent.begin(), std::move(evidence));
    }
    while (recent.size() > MAX_RECENT_ANOMALIES) recent.erase(recent.size() - 1);
}

// Books a finished match in memory, then saves once, then emits the events. The result enters the
// standings whether or not the replay was verified; a failed verification only shows in the
// report, the counters and the evidence event. The report is taken by value because it is amended
// before it goes into the history.
void BotLeagueRunner::_finalize_match(Json report, const Json& runtime_result, const Json& slot_bot_ids, bool verified) {
    report["replay_verified"] = verified;
    report["replay_pending"] = false;
    // Adds one failure per match, even when the replay failed and anomalies were found as well.
    if (!verified || Dict::get_int(report, "anomaly_count", 0) > 0) ++run_failures;
    // Has to run before the report is copied into the history below, since it writes the
    // placements into the report.
    _apply_result(runtime_result, Dict::get_string(report, "match_id"), slot_bot_ids, report);
    Json& history = state["recent_matches"];
    history.insert(history.begin(), report);
    while (static_cast<std::int64_t>(history.size()) > replay_retention) history.erase(history.size() - 1);
    state["matches_completed"] = Dict::get_int(state, "matches_completed", 0) + 1;
    state["ticks_simulated"] = Dict::get_int(state, "ticks_simulated", 0) + Dict::get_int(report, "duration_ticks", 0);
    if (verified) state["replays_verified"] = Dict::get_int(state, "replays_verified", 0) + 1;
    state["anomalies_total"] = Dict::get_int(state, "anomalies_total", 0) + Dict::get_int(report, "anomaly_count", 0);
    _record_anomaly_evidence(report);
    state["updated_at_unix"] = _clock.unix_seconds();
    state["leaderboard"] = _leaderboard();
    // Runs after the history was trimmed, so the replay of a report that just dropped out is no
    // longer referenced and can go. It runs before the save because it changes the history rows
    // and replay_storage, which must reach the disk together with the rest.
    _prune_replays(state["recent_matches"]);
    _save_state();
    Json top = Json::array();
    for (std::size_t i = 0; i < 3 && i < state["leaderboard"].size(); ++i) top.push_back(state["leaderboard"][i]);
    _emit({{"event", "bot_league_match_complete"},
           {"report",
            {{"match_id", Dict::get_string(report, "match_id")},
             {"lane", Dict::get_int(report, "lane", -1)},
             {"duration_ticks", Dict::get_int(report, "duration_ticks", 0)},
             {"reason", Dict::get_string(report, "reason")},
             {"winner_slot", Dict::get_int(report, "winner_slot", -1)},
             {"peak_live_units", Dict::get_int(report, "peak_live_units", 0)},
             {"replay_verified", verified},
             {"anomaly_count", Dict::get_int(report, "anomaly_count", 0)},
             {"wall_ms", Dict::get_int(report, "wall_ms", 1)}}},
           {"leaderboard_top", top}});
    if (!verified || Dict::get_int(report, "anomaly_count", 0) > 0) {
        _emit({{"event", "bot_league_match_evidence"},
               {"match_id", Dict::get_string(report, "match_id")},
               {"replay_verified", verified},
               {"replay_error", Dict::get_string(report, "replay_error")},
               {"anomaly_counts_by_kind", Dict::get_object(report, "anomaly_counts_by_kind")},
               {"anomalies", Dict::get_array(report, "anomalies")}});
    }
}

// Touches neither the standings nor run_failures, and does not save: the new count is only in
// memory until the next _save_state.
void BotLeagueRunner::_count_aborted_match(std::int64_t lane_id, const std::string& match_id, std::string_view status,
                                           const Json& result) {
    state["matches_aborted"] = Saturating::add(Dict::get_int(state, "matches_aborted", 0), 1);
    _emit({{"event", "bot_league_match_aborted"},
           {"lane", lane_id},
           {"match_id", match_id},
           {"status", std::string(status)},
           {"result", result}});
}

// Works in two passes. The first deletes this season's files that nothing refers to any more and
// adds up the sizes of the others; the second gives up replays from the history, oldest first,
// until the total fits replay_max_bytes. The history rows are updated to show which replays are
// left.
void BotLeagueRunner::_prune_replays(Json& history) {
    std::set<std::string> retained;
    for (const Json& report : history) retained.insert(Dict::get_string(report, "match_id"));
    // A queued match is not yet in the history, but its replay is still needed for the
    // verification, so it counts as referenced.
    for (const Json& job : Dict::get_array(state, "pending_verifications")) {
        const std::string id = Dict::get_string(job, "match_id");
        if (!id.empty()) retained.insert(id);
    }
    const std::int64_t kept_through = Dict::get_int(state, "replays_kept_through", 0);
    std::error_code ec;
    fs::directory_iterator it(_replay_dir_clean(), ec);
    // If the folder cannot be opened, the history and replay_storage keep their previous values
    // instead of reporting each replay as gone.
    if (ec) return;
    std::map<std::string, std::int64_t> sizes;
    std::int64_t total = 0;
    for (const fs::directory_entry& entry : it) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        if (name.size() <= 5 || name.substr(name.size() - 5) != ".json") continue;
        const std::string id = name.substr(0, name.size() - 5);
        // Only this season's own replays are ever deleted (a shared folder
        // holds other seasons and runners too), and never those a state
        // that was lost without reset still pointed at.
        const std::optional<std::int64_t> sequence = _own_sequence(id);
        if (!sequence || !_safe_id(id)) continue;
        if (!retained.contains(id)) {
            // Such a file is neither deleted nor measured, so it does not count against the byte
            // limit.
            if (*sequence <= kept_through) continue;
            fs::remove(entry.path(), ec);
            continue;
        }
        const auto size = static_cast<std::int64_t>(entry.file_size(ec));
        // A size that cannot be read counts as 0, which the second pass treats like a missing
        // file.
        sizes[id] = ec ? 0 : size;
        total += sizes[id];
    }
    // The history is newest first, so walking from the end gives up the oldest replays. With a
    // limit of 100 and sizes 60, 30 and 50 from newest to oldest, the total of 140 drops to 90
    // once the 50 is removed, and the other two stay. Replays of queued matches are in the total
    // but not in this loop, so they can push older ones out without being removed themselves.
    for (std::size_t i = history.size(); i-- > 0;) {
        Json& report = history[i];
        const std::string id = Dict::get_string(report, "match_id");
        const std::int64_t size = sizes.contains(id) ? sizes[id] : 0;
        if (total > replay_max_bytes && size > 0) {
            fs::remove(fs::path(_replay_dir_clean()) / (id + ".json"), ec);
            total -= size;
            sizes.erase(id);
            report["replay_retained"] = false;
            // The report stays in the history after its replay is gone, so the path is taken out
            // to keep it from pointing at a deleted file.
            report.erase("replay_path");
        } else {
            report["replay_retained"] = size > 0;
        }
    }
    state["replay_storage"] = {{"retained_files", static_cast<std::int64_t>(sizes.size())},
                               {"retained_bytes", total},
                               {"max_bytes", replay_max_bytes}};
}

}  // namespace qv
