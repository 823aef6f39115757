// The authority's leaderboards of the ranked duel with a fetch state per
// board, and the player's public profile choices (faction, hero, regional
// board, retention consent) kept in step with the authority, which alone
// changes the stored preferences.
#include <algorithm>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "net/online/competitive_api_client.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "ui/app/app_state.hpp"
#include "ui/app/remote_answers.hpp"

namespace qv {
namespace {

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Changes only the bytes a to z, whatever the locale; digits, signs and non-ASCII bytes pass
// through unchanged.
std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Checks the shape alone: "DE" and also "ZZ" pass, "de", "D1" and "DEU" do not. Callers raise the
// case first.
bool two_capital_letters(const std::string& code) {
    return code.size() == 2 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The board key of a board answer, empty for any other operation.
std::string board_of(const std::string& operation) {
    constexpr std::string_view prefix = "leaderboard_";
    if (operation.rfind(prefix, 0) != 0) return "";
    // "leaderboard_faction" gives "faction". A suffix that is not in LEADERBOARD_BOARDS gives the
    // empty string, so such an operation is not taken for a board's answer.
    const std::string board = operation.substr(prefix.size());
    for (const std::string_view known : AppState::LEADERBOARD_BOARDS) {
        if (board == known) return board;
    }
    return "";
}

}  // namespace

// Folds the per-board states into one status for the screen. A board without a state yet adds to
// none of the four counters, but it still appears under "boards".
Json AppState::leaderboard_status_snapshot() const {
    Json boards = Json::object();
    Json errors = Json::array();
    int ready = 0;
    int loading = 0;
    int failure = 0;
    int offline = 0;
    for (const std::string_view key : LEADERBOARD_BOARDS) {
        const Json& board = Dict::get_object(remote_leaderboard_states, key);
        boards[std::string(key)] = board;
        const std::string status = Dict::get_string(board, "status");
        ready += status == "ready" ? 1 : 0;
        loading += status == "loading" ? 1 : 0;
        failure += status == "failure" ? 1 : 0;
        offline += status == "offline" ? 1 : 0;
        const std::string error = Dict::get_string(board, "error");
        // Each error text is listed once. When every board fails with
        // leaderboard_authority_offline, the list holds that one entry.
        if (!error.empty() && std::find(errors.begin(), errors.end(), Json(error)) == errors.end()) {
            errors.push_back(error);
        }
    }
    std::string overall = "not_requested";
    // The order of the tests sets the rank: loading beats failure, failure beats offline, and
    // "ready" needs every board. One ready, one loading and one failed board give "partial"; with
    // none ready the same mix gives "loading". If some boards are ready and the rest were never
    // asked for, the status stays "not_requested".
    if (loading > 0) {
        overall = ready == 0 ? "loading" : "partial";
    } else if (failure > 0) {
        overall = ready == 0 ? "failure" : "partial";
    } else if (offline > 0) {
        overall = "offline";
    } else if (ready == static_cast<int>(LEADERBOARD_BOARDS.size())) {
        overall = "ready";
    }
    return Json{{"status", overall},
                {"boards", boards},
                {"ready_count", ready},
                {"total_count", static_cast<int>(LEADERBOARD_BOARDS.size())},
                {"errors", errors},
                {"has_cached_results", !Dict::get_object(remote_profile_data, "leaderboards").empty()},
                {"retry_available", remote_service_client_present()}};
}

void AppState::_set_remote_leaderboard_board_state(const std::string& board, const std::string& status,
                                                   const std::string& error, std::int64_t entries_received) {
    // Unknown board names are dropped here, without a signal, so remote_leaderboard_states gains
    // only known keys through this method.
    if (std::find(LEADERBOARD_BOARDS.begin(), LEADERBOARD_BOARDS.end(), board) == LEADERBOARD_BOARDS.end()) return;
    // Works on a copy of the old state, so fields not set below survive the change.
    Json state = Dict::get_object(remote_leaderboard_states, board);
    state["status"] = status;
    state["error"] = error;
    // A negative count means that no entries came with this change. The count and time of the last
    // good answer then stay in place through a later "loading" or "failure". Zero is a real count
    // and does refresh the time.
    if (entries_received >= 0) {
        state["entries_received"] = entries_received;
        state["updated_at_unix"] = _now();
    }
    remote_leaderboard_states[board] = state;
    remote_leaderboard_state_changed.emit(leaderboard_status_snapshot());
}

Json AppState::request_remote_leaderboard_refresh() {
    // Offline, each board is marked before the refusal returns, so the screen shows the reason per
    // board instead of a load that never ends.
    if (!public_services_online || !remote_service_client_present()) {
        for (const std::string_view board : LEADERBOARD_BOARDS) {
            _set_remote_leaderboard_board_state(std::string(board), "offline", "leaderboard_authority_offline");
        }
        return RemoteAnswers::refused("leaderboard_authority_offline");
    }
    std::string faction = PlainText::lower_ascii(
        Dict::get_string(Dict::get_object(remote_profile_data, "preferences"), "faction_id", "human"));
    // A faction missing from the ranked list would have no ranked board to ask for. The fallback
    // touches this request only; the stored preference stays as it is.
    if (!contains(ContentCatalog::ranked_race_ids(), faction)) faction = "human";

    bool all_started = true;
    Json requests = Json::array();
    for (const std::string_view key : LEADERBOARD_BOARDS) {
        const std::string board(key);
        // Set before the dispatch, so that a failed start, written further down, replaces
        // "loading" and not the other way round.
        _set_remote_leaderboard_board_state(board, "loading");
        // LEADERBOARD_ID is the same for all requests; the operation name tells the boards apart,
        // and only the faction board takes an extra parameter.
        Json params = {{"board", LEADERBOARD_ID}};
        if (board == "faction") params["faction"] = faction;
        const Json start = _dispatch_remote("leaderboard_" + board, Json::object(), "", params);
        if (!Dict::get_bool(start, "started", false)) {
            // One failed start does not stop the loop. The other boards are still requested, and
            // "started" reports false for the whole call.
            all_started = false;
            _set_remote_leaderboard_board_state(board, "failure", RemoteAnswers::error_or(start, "leaderboard_request_start_failed"));
        }
        requests.push_back(start);
    }
    return Json{{"started", all_started}, {"requests", requests}};
}

// Checks everything on the device first and sends nothing if a value is refused. The local
// preferences stay untouched here; they change in _on_leaderboard_result once the authority has
// accepted.
Json AppState::set_remote_profile_preferences(const std::string& faction_id, bool region_opt_in,
                                              const std::string& region_code, const std::string& hero_id,
                                              int retention_analytics_opt_in) {
    if (!public_services_online || !remote_service_client_present()) return RemoteAnswers::refused("profile_authority_offline");
    const std::string faction = PlainText::lower_ascii(PlainText::trimmed(faction_id));
    // The id must be selectable as given, before it is normalized. An empty one means "keep the
    // preferred hero" and skips this test.
    if (!hero_id.empty() && !contains(HeroCatalog::selectable_ids(), hero_id)) {
        return RemoteAnswers::refused("profile_preferences_invalid");
    }
    const std::string hero = HeroCatalog::normalized_id(hero_id.empty() ? preferred_hero_id : hero_id);
    if (!contains(ContentCatalog::playable_race_ids(), faction)) return RemoteAnswers::refused("profile_preferences_invalid");
    // " de " becomes "DE" and passes. The shape matters only when the player opts in; otherwise
    // the code is neither checked nor sent, and the payload carries a blank one.
    const std::string code = upper_ascii(PlainText::trimmed(region_code));
    if (region_opt_in && !two_capital_letters(code)) return RemoteAnswers::refused("profile_region_invalid");

    Json payload = {{"faction_id", faction},
                    {"hero_id", hero},
                    {"region_opt_in", region_opt_in},
                    {"region_code", region_opt_in ? code : std::string()}};
    // Three cases: negative leaves the field out, so the request says nothing about consent, 0
    // sends false and 1 or more sends true.
    if (retention_analytics_opt_in >= 0) payload["retention_analytics_opt_in"] = retention_analytics_opt_in >= 1;
    // A new random id for each update. Without secure random bytes the update is refused rather
    // than sent without a key.
    const std::optional<std::string> key = SecureRandom::id("profile_preferences", 12);
    if (!key) return RemoteAnswers::refused("secure_random_unavailable");
    return _dispatch_remote("profile_preferences", payload, *key);
}

Json AppState::set_retention_analytics_consent(bool enabled) {
    const Json& preferences = Dict::get_object(remote_profile_data, "preferences");
    // The request carries the whole set of preferences, so the current faction, hero and region
    // are repeated next to the new consent. Leaving the region at a default here would opt the
    // player out of the regional board.
    return set_remote_profile_preferences(preferred_faction_id, Dict::get_bool(preferences, "region_opt_in", false),
                                          Dict::get_string(preferences, "region_code"), preferred_hero_id,
                                          enabled ? 1 : 0);
}

// The settings' faction and hero go up without a retention value; the dirty
// flag stays up until the authority's answer confirms them.
void AppState::_sync_identity_preferences_remote() {
    if (!public_services_online || !remote_service_client_present()) return;
    // The region comes from the authority's last copy, because only faction and hero are taken
    // from the settings. The outcome of the call is not used: the dirty flag already marks the
    // work as open.
    const Json& preferences = Dict::get_object(remote_profile_data, "preferences");
    set_remote_profile_preferences(preferred_faction_id, Dict::get_bool(preferences, "region_opt_in", false),
                                   Dict::get_string(preferences, "region_code"), preferred_hero_id);
}

// Returns true when the operation belongs to this group, whether it succeeded or not, and false to
// let another handler have it.
bool AppState::_on_leaderboard_result(const std::string& operation, const Json& result) {
    const bool ok = Dict::get_bool(result, "ok", false);
    const Json& data = Dict::get_object(result, "data");
    if (const std::string board = board_of(operation); !board.empty()) {
        if (!ok) {
            // Only the state changes on a failure; the entries of an earlier answer stay in
            // remote_profile_data and can still be shown.
            _set_remote_leaderboard_board_state(board, "failure", RemoteAnswers::error_or(result, "leaderboard_request_failed"));
            return true;
        }
        const Json& entries = Dict::get_array(data, "entries");
        Json boards = Dict::get_object(remote_profile_data, "leaderboards");
        boards[board] = entries.is_array() ? entries : Json::array();
        // The opt-in flag sits beside the boards in the same object, under its own key, so code
        // walking "leaderboards" meets one value that is not a list.
        if (board == "region") boards["region_opted_in"] = Dict::get_bool(data, "opted_in", false);
        remote_profile_data["leaderboards"] = boards;
        // The social data holds its own copy of the regional board. It is updated only if social
        // data has been loaded, so that this answer alone does not make it look loaded.
        if (board == "region" && !remote_social_data.empty()) {
            remote_social_data["region_board"] = boards[board];
            remote_social_state_changed.emit(Json(remote_social_data));
        }
        // Comes after the entries are stored, because it emits a signal and listeners that read
        // the board then find the new list.
        _set_remote_leaderboard_board_state(board, "ready", "",
                                            static_cast<std::int64_t>(boards[board].size()));
        return true;
    }
    if (operation == "profile_preferences") {
        // A refused update keeps the dirty flag: the next profile snapshot sends it again.
        if (!ok) return true;
        const Json* preferences = Dict::find(data, "preferences");
        remote_profile_data["preferences"] =
            preferences != nullptr && preferences->is_object() ? *preferences : Json::object();
        // The flag falls before the settings are saved, and the saved settings already hold the
        // adopted values. Saving before _adopt_identity_preferences would write the old faction
        // and hero.
        identity_preference_dirty = false;
        _adopt_identity_preferences(remote_profile_data["preferences"]);
        _save_settings();
        remote_profile_state_changed.emit(Json(remote_profile_data));
        // The faction or region may have changed, and with it the content of those two boards, so
        // all boards are fetched again.
        request_remote_leaderboard_refresh();
        return true;
    }
    if (operation == "profile_season_badge") {
        if (!ok) {
            remote_service_status["season_badge_error"] = RemoteAnswers::error_or(result, "season_badge_equip_failed");
            remote_profile_state_changed.emit(Json(remote_profile_data));
            return true;
        }
        remote_service_status.erase("season_badge_error");
        // The answer itself is not applied; the equipped badge arrives with the profile snapshot
        // requested here.
        _dispatch_remote("profile_snapshot");
        return true;
    }
    return false;
}

}  // namespace qv
