// The offline side of the match hand-off: the pending slots, beginning,
// resuming and completing a match in the device profile, the control-mode
// rule and the saved match.
#include <algorithm>
#include <filesystem>

#include "core/dict.hpp"
#include "net/hosts/remote_match_host.hpp"
#include "sim/player_state.hpp"
#include "ui/app/app_state.hpp"
#include "ui/hud/app_services.hpp"

namespace qv {

// The first flag that is set wins, so metadata with both "trial" and "practice" counts as a
// commander trial. Start and completion both use this rule, which keeps their mode_id comparable.
std::string AppState::match_mode_of(const Json& metadata) {
    if (Dict::get_bool(metadata, "trial", false)) return "commander_trial";
    if (Dict::get_bool(metadata, "rival_challenge", false)) return "rival_challenge";
    if (Dict::get_bool(metadata, "practice", false)) return "practice";
    return "offline_standard";
}

std::string AppState::begin_offline_match(const Json& metadata) {
    _cancel_remote_match_reconnect("offline_match_start");
    // An online host still waiting in the slot is shut down before the offline match begins, so
    // the next screen cannot pick it up instead.
    discard_pending_match_host("offline_match_start");
    PlayerProgression& profile = _ensure_progression();
    // A trial keeps its packet for the match about to start. For other matches a packet left from
    // an earlier choice is dropped.
    if (!Dict::get_bool(metadata, "trial", false)) pending_trial_packet = Json::object();
    const std::string match_id = profile.begin_match(metadata.is_object() ? metadata : Json::object());
    // An empty id means the profile began no match, so no start is recorded.
    if (!match_id.empty()) {
        record_anonymous_analytics("match_started",
                                   Json{{"mode_id", match_mode_of(metadata)},
                                        {"faction_id", Dict::get_string(metadata, "race_id", "unknown")},
                                        {"control_mode", army_control_mode_setting},
                                        {"online", false}});
    }
    return match_id;
}

void AppState::discard_pending_match_host(std::string_view reason) {
    // Limits the reason to 120 bytes; a shorter one is kept whole. The copy also gives both calls
    // below an owned string.
    const std::string cut(reason.substr(0, 120));
    _cancel_remote_match_reconnect(cut);
    // The slot is emptied before shutdown runs, so code reached from the shutdown finds no pending
    // host and cannot shut it down twice. Other owners of the shared pointer keep the object
    // alive.
    std::shared_ptr<MatchHost> host = std::move(pending_host);
    pending_host.reset();
    if (auto* remote = dynamic_cast<RemoteMatchHost*>(host.get())) remote->shutdown(cut);
}

// Unlike begin_offline_match, this leaves pending hosts and reconnects alone and records no start.
std::string AppState::ensure_offline_match(const Json& metadata) {
    return _ensure_progression().ensure_active_match(metadata.is_object() ? metadata : Json::object());
}

Json AppState::complete_offline_match(bool human_won, const Json& metadata) {
    PlayerProgression& profile = _ensure_progression();
    // Read before the completion, which ends the active match. The mode, faction and challenge id
    // used below come from this copy and not from the caller's metadata.
    const Json activity = profile.active_match_metadata();
    Json result = profile.complete_active_match(human_won, metadata.is_object() ? metadata : Json::object());
    // Analytics, upload and challenge all hang on this flag, so a completion the profile did not
    // apply has none of these effects.
    const bool applied = Dict::get_bool(result, "applied", false);
    // A missing or negative tick counts as 0, which falls into the shortest duration bucket.
    const std::int64_t ticks = std::max<std::int64_t>(0, Dict::get_int(metadata, "tick", 0));
    if (applied) {
        record_anonymous_analytics("match_completed", Json{{"mode_id", match_mode_of(activity)},
                                                           {"result", human_won ? "win" : "loss"},
                                                           {"duration_bucket", _analytics_duration_bucket(ticks)},
                                                           {"faction_id", Dict::get_string(activity, "race_id", "unknown")},
                                                           {"online", false}});
        _queue_progression_sync();
    }
    const std::string challenge_id = Dict::get_string(activity, "rival_challenge_id");
    if (applied && !challenge_id.empty()) {
        const Json artifact = Dict::get_object(metadata, "rival_replay_artifact");
        // The flag stored at the start decides who receives the result: the authority for a remote
        // challenge, the device's own backend for the rest. Either way its answer is added to the
        // result returned.
        if (Dict::get_bool(activity, "remote_rival_challenge", false)) {
            result["rival_challenge"] = request_remote_rival_challenge_complete(challenge_id, human_won, ticks, artifact);
        } else {
            CompetitiveBackendMock& backend = _ensure_competitive_backend();
            result["rival_challenge"] = backend.complete_rival_challenge(profile.profile_id(), challenge_id, human_won,
                                                                         ticks, _now(), artifact);
        }
    }
    return result;
}

std::optional<MatchConfig> AppState::take_pending_config() {
    std::optional<MatchConfig> taken = std::move(pending_config);
    // Needed: a moved-from optional still holds a value, so without the reset a second take would
    // return an emptied config instead of none.
    pending_config.reset();
    return taken;
}

std::shared_ptr<MatchHost> AppState::take_pending_host() {
    std::shared_ptr<MatchHost> taken = std::move(pending_host);
    pending_host.reset();
    return taken;
}

std::string AppState::take_pending_match_control_mode() {
    std::string taken = std::move(pending_match_control_mode);
    // A moved-from string has no promised content, so it is cleared to make sure the mode applies
    // to one match only.
    pending_match_control_mode.clear();
    return taken;
}

Json AppState::take_pending_rival_replay() {
    // Always hands out an object, even if the slot held another kind of value, so callers can read
    // it without a check.
    Json taken = pending_rival_replay.is_object() ? pending_rival_replay : Json::object();
    pending_rival_replay = Json::object();
    return taken;
}

void AppState::set_next_match_control_mode(std::string_view mode) {
    pending_match_control_mode = PlayerState::normalized_control_mode(mode);
}

std::string AppState::active_control_context() const {
    // Reads the profile only if it is already loaded; this const method does not create one, and
    // without it the context is the standard one.
    if (progression && Dict::get_bool(progression->active_match_metadata(), "practice", false)) return "practice";
    return "offline_standard";
}

Json AppState::control_mode_access(std::string_view mode, std::string_view context) const {
    return AppServices::standard_control_mode_access(mode, context);
}

// Sends a range instead of the exact amount. The upper limits are inclusive: 2 gives "one_to_two",
// 3 gives "three_to_ten", 100 gives "eleven_to_hundred" and 101 gives "over_hundred".
std::string AppState::_analytics_amount_bucket(std::int64_t amount) {
    if (amount <= 0) return "zero";
    if (amount <= 2) return "one_to_two";
    if (amount <= 10) return "three_to_ten";
    if (amount <= 100) return "eleven_to_hundred";
    return "over_hundred";
}

std::string AppState::_analytics_duration_bucket(std::int64_t duration_ticks) {
    // The labels correspond to ten ticks a second: 3000 ticks are 300 seconds. Exactly 3000 is
    // already "5_to_10m", exactly 6000 still is, and 6001 is "over_10m".
    if (duration_ticks < 3000) return "under_5m";
    if (duration_ticks <= 6000) return "5_to_10m";
    return "over_10m";
}

// The progression upload needs the remote boundary's API client; without one
// the reward waits in the profile's journal. It runs after the caller's frame
// work, so a claim answers before anything goes on the wire.
void AppState::_queue_progression_sync() {
    if (!public_services_online || !remote_service_client_present()) return;
    _frame.call_deferred([this] { _upload_pending_progression_remote(); });
}

bool AppState::has_save() const {
    std::error_code ec;
    // With the error code the call does not throw; a path that cannot be examined counts as no
    // save.
    return std::filesystem::exists(save_path(), ec);
}

void AppState::delete_save() {
    std::error_code ec;
    // A missing save is no error, and a failed removal is not reported. A caller that must know
    // can ask has_save() afterwards.
    if (std::filesystem::exists(save_path(), ec)) std::filesystem::remove(save_path(), ec);
}

}  // namespace qv
