// Rivals while the authority is reachable: follow, mute and block, reactions,
// rematch challenges played on the device under the authority's configuration,
// and shared replays, fetched and checked before the match scene plays them.
#include <algorithm>

#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/json_text.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "meta/records/rival_replay_artifact.hpp"
#include "ui/app/app_state.hpp"
#include "ui/app/remote_answers.hpp"

namespace qv {
namespace {

// Pressing start or share twice for one challenge repeats one request.
std::string digest_key(std::string_view prefix, std::string_view text) {
    // The digest gives 64 hex digits for any text, so the key's length does not depend on the
    // challenge id or payload. The prefix keeps a start and a share of the same challenge apart.
    return std::string(prefix) + Digest::sha256_hex(text);
}

Json rival_action(std::string_view action_id, std::string_view challenge_kind = {}) {
    Json properties = {{"action_id", action_id}, {"online", true}};
    // The property is left out altogether when no kind is given, rather than sent as an empty
    // string.
    if (!challenge_kind.empty()) properties["challenge_kind"] = challenge_kind;
    return properties;
}

}  // namespace

// The same gate opens every request in this file: without an online session and a client, the
// caller gets a refusal at once and nothing is sent.
Json AppState::request_remote_social_refresh() {
    if (!public_services_online || !remote_service_client_present()) return RemoteAnswers::refused("social_authority_offline");
    return _dispatch_remote("social_rivals");
}

// Every write below answers the dispatch start with "remote_pending" and
// records its "rival_action" only when the request went out.
namespace {

// Calls send once, before returning, so the callers' lambdas may capture their locals by
// reference. Properties that are not an object, such as a null Json, switch the analytics event
// off.
template <typename Send>
Json pending_request(AppState& app, const Json& properties, Send send) {
    Json start = send();
    const bool started = Dict::get_bool(start, "started", false);
    start["remote_pending"] = started;
    if (started && properties.is_object()) app.record_anonymous_analytics("rival_action", properties);
    return start;
}

}  // namespace

Json AppState::request_remote_rival_state(const std::string& rival_ref, const std::string& field, bool enabled) {
    if (!public_services_online || !remote_service_client_present()) return RemoteAnswers::refused("social_authority_offline");
    const std::optional<std::string> key = SecureRandom::id("rival_state", 12);
    if (!key) return RemoteAnswers::refused("secure_random_unavailable");
    // The event name is derived from the field: "mute" with enabled true is recorded as "mute",
    // with false as "unmute". The random key makes each press a request of its own, so switching
    // on, off and on again is not taken for a repeat.
    return pending_request(*this, rival_action(enabled ? field : "un" + field), [&] {
        return _dispatch_remote("social_rival_state", Json{{"rival_ref", rival_ref}, {"field", field}, {"enabled", enabled}},
                                *key);
    });
}

Json AppState::request_remote_rival_reaction(const std::string& rival_ref, const std::string& reaction_id) {
    if (!public_services_online || !remote_service_client_present()) return RemoteAnswers::refused("social_authority_offline");
    const std::optional<std::string> key = SecureRandom::id("rival_reaction", 12);
    if (!key) return RemoteAnswers::refused("secure_random_unavailable");
    // The reaction id travels in the event's "challenge_kind" property, since rival_action has one
    // optional slot.
    return pending_request(*this, rival_action("reaction", reaction_id), [&] {
        return _dispatch_remote("social_rival_reaction", Json{{"rival_ref", rival_ref}, {"reaction_id", reaction_id}},
                                *key);
    });
}

Json AppState::request_remote_rival_challenge_create(const std::string& rival_ref) {
    if (!public_services_online || !remote_service_client_present()) return RemoteAnswers::refused("social_authority_offline");
    const std::optional<std::string> key = SecureRandom::id("rival_challenge_create", 12);
    if (!key) return RemoteAnswers::refused("secure_random_unavailable");
    return pending_request(*this, rival_action("create_challenge", "rival_rematch"), [&] {
        return _dispatch_remote("social_rival_challenge_create", Json{{"rival_ref", rival_ref}}, *key);
    });
}

Json AppState::request_remote_rival_challenge_start(const std::string& challenge_id) {
    if (!public_services_online || !remote_service_client_present()) return RemoteAnswers::refused("social_authority_offline");
    if (PlainText::trimmed(challenge_id).empty()) return RemoteAnswers::refused("rival_challenge_id_required");
    return pending_request(*this, rival_action("start_challenge", "rival_rematch"), [&] {
        return _dispatch_remote("social_rival_challenge_start", Json::object(),
                                digest_key("rival_challenge_start_", challenge_id),
                                Json{{"id", challenge_id}});
    });
}

Json AppState::request_remote_rival_challenge_complete(const std::string& challenge_id, bool won,
                                                       std::int64_t duration_ticks, const Json& replay_artifact) {
    if (!public_services_online || !remote_service_client_present()) return RemoteAnswers::refused("social_authority_offline");
    // The duration is clamped before the key is formed below, so -5 and 0 give the same payload
    // and therefore the same key.
    Json payload = {{"won", won},
                    {"duration_ticks", std::clamp<std::int64_t>(duration_ticks, 0, MAX_RIVAL_CHALLENGE_DURATION_TICKS)}};
    if (replay_artifact.is_object() && !replay_artifact.empty()) {
        // The replay is optional, but one that is present has to fit this challenge. An invalid
        // replay refuses the whole completion, and the result is not sent without it.
        const Json checked = RivalReplayArtifact::validate(replay_artifact, challenge_id);
        if (!Dict::get_bool(checked, "valid", false)) return RemoteAnswers::refused(RemoteAnswers::error_or(checked, "rival_replay_invalid"));
        // The validator's own artifact is sent, not the caller's, so the payload and the key rest
        // on the form that was checked.
        payload["replay_artifact"] = checked["artifact"];
    }
    // One completion with the same result, duration and artifact always carries one key.
    const std::string key = digest_key("rival_challenge_complete_", JsonText::plain(Json::array({challenge_id, payload})));
    // Written out instead of using rival_action because this event also carries the result.
    return pending_request(*this, Json{{"action_id", "complete_challenge"},
                                       {"challenge_kind", "rival_rematch"},
                                       {"result", won ? "win" : "loss"},
                                       {"online", true}},
                           [&] {
                               return _dispatch_remote("social_rival_challenge_complete", payload, key,
                                                       Json{{"id", challenge_id}});
                           });
}

Json AppState::request_remote_rival_replay_share(const std::string& challenge_id) {
    if (!public_services_online || !remote_service_client_present()) return RemoteAnswers::refused("social_authority_offline");
    // The trimmed id is used for both the key and the path, so "c7" and " c7 " count as the same
    // share.
    const std::string id = PlainText::trimmed(challenge_id);
    if (id.empty()) return RemoteAnswers::refused("rival_challenge_id_required");
    return pending_request(*this, rival_action("share_replay", "rival_rematch"), [&] {
        return _dispatch_remote("social_rival_replay_share", Json::object(), digest_key("rival_replay_share_", id),
                                Json{{"id", id}});
    });
}

Json AppState::request_remote_shared_rival_replay(const std::string& challenge_id) {
    if (!public_services_online || !remote_service_client_present()) return RemoteAnswers::refused("social_authority_offline");
    const std::string id = PlainText::trimmed(challenge_id);
    if (id.empty()) return RemoteAnswers::refused("rival_challenge_id_required");
    // A read needs no repeat key, and the null properties keep it out of the analytics events.
    return pending_request(*this, Json(), [&] {
        Json start = _dispatch_remote("social_rival_replay_get", Json::object(), "", Json{{"id", id}});
        const std::string request_id = Dict::get_string(start, "request_id");
        if (Dict::get_bool(start, "started", false) && !request_id.empty()) {
            // Each answer is checked against the challenge its own request asked for.
            _remote_rival_replay_fetches[request_id] = id;
            // Overwritten by every new fetch, which is how _on_rival_result knows that an older
            // one has been replaced.
            _latest_remote_rival_replay_fetch = request_id;
        }
        return start;
    });
}

Json AppState::_prepare_remote_rival_match(const Json& data) {
    return _begin_rival_match(Dict::get_object(data, "config"), Dict::get_object(data, "challenge"), true);
}

// Begins a rematch under the given configuration as the next offline match.
Json AppState::_begin_rival_match(const Json& config_dict, const Json& challenge, bool remote) {
    const std::string challenge_id = Dict::get_string(challenge, "challenge_id");
    // An empty configuration is refused in both modes, but a missing challenge id only for a
    // remote rematch, because the later completion and sharing requests need it.
    if (config_dict.empty() || (remote && challenge_id.empty())) return RemoteAnswers::refused("rival_challenge_config_missing");
    const std::optional<MatchConfig> config = MatchConfig::try_from_dict(config_dict);
    std::vector<std::string> errors;
    if (!config) {
        errors.emplace_back("config_required_key_missing");
    } else {
        errors = config->validate_content();
        // The race check guards the front() call in the metadata below, which would be undefined
        // on an empty list. It runs only when the content check found nothing, so its error does
        // not pile onto others.
        if (errors.empty() && config->race_assignments.empty()) errors.emplace_back("race_assignments_empty");
    }
    if (!errors.empty()) {
        Json details = Json::array();
        for (const std::string& error : errors) details.push_back(error);
        return Json{{"started", false}, {"error", "rival_challenge_config_invalid"}, {"details", details}};
    }
    // The metadata is read from the parsed configuration, not from the incoming data, so it
    // describes the same match that pending_config will hold.
    const Json dict = config->to_dict();
    Json metadata = {{"rival_challenge", true},
                     {"rival_challenge_id", challenge_id},
                     {"competitive_rewards", false},
                     {"opponent_display_name",
                      Dict::get_string(Dict::get_object(challenge, "opponent"), "display_name", "Rival")},
                     {"rng_seed", dict.value("rng_seed", Json(0))},
                     {"map_id", dict.value("map_id", Json(""))},
                     {"ruleset_id", dict.value("ruleset_id", Json(""))},
                     {"player_count", dict.value("player_count", Json(0))},
                     {"race_id", config->race_assignments.front()}};
    if (remote) metadata["remote_rival_challenge"] = true;
    begin_offline_match(metadata);
    // Set after begin_offline_match, so the challenge configuration stands whatever that call
    // leaves in this member.
    pending_config = config;
    return Json{{"started", true}, {"challenge_id", challenge_id}, {"match_ready", true}};
}

// Returns true for every operation it knows, even when the answer is a failure, and false
// otherwise so that the dispatcher can tell the answer was not claimed.
bool AppState::_on_rival_result(const std::string& operation, const Json& result) {
    const bool ok = Dict::get_bool(result, "ok", false);
    const Json& data = Dict::get_object(result, "data");
    if (operation == "social_rivals") {
        // A failed refresh keeps the rivals already shown and emits nothing.
        if (!ok) return true;
        remote_social_data = data;
        remote_social_data["public_service_connected"] = true;
        remote_social_state_changed.emit(Json(remote_social_data));
        return true;
    }
    if (operation == "social_rival_state" || operation == "social_rival_reaction" ||
        operation == "social_rival_challenge_complete" || operation == "social_rival_replay_share") {
        // The answer's data is not merged here; a success asks for the whole rivals list again, so
        // the shown state comes from one source. Of the four operations, only a failed share is
        // reported to the player.
        if (ok) {
            remote_service_status.erase("rival_replay_error");
            request_remote_social_refresh();
        } else if (operation == "social_rival_replay_share") {
            const std::string error = RemoteAnswers::error_or(result, "rival_replay_share_failed");
            remote_service_status["rival_replay_error"] = error;
            remote_rival_replay_failed.emit(error);
        }
        return true;
    }
    if (operation == "social_rival_challenge_create") {
        const std::string challenge_id =
            Dict::get_string(Dict::get_object(data, "challenge"), "challenge_id");
        // A success without a challenge id cannot be started, so it is treated like a failure and
        // just refreshes the list. Otherwise the start request follows at once, and its answer
        // arrives in the next branch.
        if (!ok || challenge_id.empty()) {
            request_remote_social_refresh();
        } else {
            request_remote_rival_challenge_start(challenge_id);
        }
        return true;
    }
    if (operation == "social_rival_challenge_start") {
        // The match is prepared only for a good answer, and the signal fires only once the
        // configuration has been accepted. The rivals list is refreshed in either case.
        if (ok && Dict::get_bool(_prepare_remote_rival_match(data), "started", false)) remote_rival_match_ready.emit();
        request_remote_social_refresh();
        return true;
    }
    if (operation == "social_rival_replay_get") {
        const std::string request_id = Dict::get_string(Dict::get_object(result, "request"), "request_id");
        std::string challenge_id;
        // The entry is removed on the first answer, whether it succeeded or not, so a second
        // answer with the same request id finds nothing.
        if (const auto it = _remote_rival_replay_fetches.find(request_id); it != _remote_rival_replay_fetches.end()) {
            challenge_id = it->second;
            _remote_rival_replay_fetches.erase(it);
        }
        // A fetch that a later one replaced is only retired: the player now waits for the later replay.
        if (!challenge_id.empty() && request_id != _latest_remote_rival_replay_fetch) return true;
        if (!challenge_id.empty()) _latest_remote_rival_replay_fetch.clear();
        const auto fail = [this](const std::string& error) {
            remote_service_status["rival_replay_error"] = error;
            remote_rival_replay_failed.emit(error);
        };
        if (!ok) {
            fail(RemoteAnswers::error_or(result, "shared_replay_fetch_failed"));
            return true;
        }
        const Json* artifact = Dict::find(data, "artifact");
        if (artifact == nullptr || !artifact->is_object()) {
            fail("shared_replay_payload_missing");
            return true;
        }
        // With no recorded challenge there is nothing to compare the replay with, so even a
        // well-formed artifact is refused.
        if (challenge_id.empty()) {
            fail("shared_replay_request_context_missing");
            return true;
        }
        const Json checked = RivalReplayArtifact::validate(*artifact, challenge_id);
        if (!Dict::get_bool(checked, "valid", false)) {
            fail(RemoteAnswers::error_or(checked, "shared_replay_invalid"));
            return true;
        }
        // Stored before the signal, so that a listener finds the checked replay in place when it
        // starts the scene.
        pending_rival_replay = checked["artifact"];
        remote_service_status.erase("rival_replay_error");
        remote_rival_replay_ready.emit();
        return true;
    }
    return false;
}

}  // namespace qv
