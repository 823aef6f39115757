// The competitive and rival pages' one source: the authority's latest answers
// while it is reachable, the device's own competitive service otherwise. Rival
// actions go to the authority as requests online and to the local service
// offline, where a rematch is played as an offline match and its replay is
// captured, shared and watched on the device.
#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "meta/competitive/season_manifest.hpp"
#include "meta/records/rival_replay_artifact.hpp"
#include "net/hosts/local_match_host.hpp"
#include "ui/app/app_state.hpp"

namespace qv {
namespace {

// A string_view, so functions that hand the mode on as a std::string build a local copy named duel
// first.
constexpr std::string_view DUEL_MODE = CompetitiveBackendMock::DUEL_MODE_ID;

// Rebuilds the JSON array from the compile-time list on each call. Offline snapshots use it
// directly, and online ones use it when the authority's social data has no preset_reactions key.
Json preset_reactions() {
    Json presets = Json::array();
    for (const std::string_view reaction : CompetitiveBackendMock::RIVAL_REACTIONS) presets.push_back(reaction);
    return presets;
}

// Marks the event as offline, since each caller reaches it only after the local service or local
// match has succeeded. An empty challenge_kind leaves the key out altogether instead of sending an
// empty string.
Json local_rival_action(std::string_view action_id, std::string_view challenge_kind = {}) {
    Json properties = {{"action_id", action_id}, {"online", false}};
    if (!challenge_kind.empty()) properties["challenge_kind"] = challenge_kind;
    return properties;
}

}  // namespace

Json AppState::_competitive_snapshot_for_trials() { return competitive_snapshot(); }

Json AppState::competitive_snapshot() {
    // Needed online too: the local account, duel profile, near_me board and recaps are the
    // fallbacks for whatever the authority has not delivered.
    CompetitiveBackendMock& backend = _ensure_competitive_backend();
    // Must run before season_manifest_store is dereferenced further down.
    _ensure_season_manifest();
    const std::string profile_id = progression->profile_id();
    const std::string duel(DUEL_MODE);
    const bool online = public_services_online;
    // Being online is not enough. Until a profile answer has arrived, remote_profile_data is empty
    // and the account and duel profile stay local.
    const bool authority_profile = online && !remote_profile_data.empty();

    // A missing or non-object local account becomes an empty object, so the lookups below always
    // work on an object.
    const Json* local_account = Dict::find(backend.accounts(), profile_id);
    Json account = local_account != nullptr && local_account->is_object() ? *local_account : Json::object();
    if (authority_profile) {
        const Json& remote_account = Dict::get_object(remote_profile_data, "account");
        if (!remote_account.empty()) account = remote_account;
    }

    // Stays null until a rating matches. That null is the signal for the local season profile, so
    // it must not be initialised to an empty object.
    Json duel_profile;
    if (authority_profile) {
        for (const Json& rating : Dict::get_array(remote_profile_data, "ratings")) {
            if (!rating.is_object() || Dict::get_string(rating, "mode") != duel) continue;
            duel_profile = rating;
            // Adds the authority's lp under the name league_points and keeps the original key. A
            // rating with lp 40 ends up with both set to 40, and one without lp gets league_points
            // 0.
            duel_profile["league_points"] = Dict::get_int(rating, "lp", 0);
            break;
        }
    }
    if (duel_profile.is_null()) duel_profile = backend.season_profile(profile_id, duel);

    const Json manifest = season_manifest_store->usable_manifest(_now());
    const std::string manifest_id = Dict::get_string(manifest, "manifest_id");
    const bool authority_ready = remote_ranked_authority_ready();
    const bool transport_ready = remote_ranked_play_transport_ready();
    // All four conditions must hold: authority ready, transport ready, a usable manifest, and its
    // kill switch off. Without a usable manifest the result is false, however ready the connection
    // is.
    const bool transport_enabled = authority_ready && transport_ready && !manifest.empty() &&
                                   !SeasonManifest::kill_switch_enabled(manifest, "public_ranked_transport");

    // Fetched before the branch because both sides use it: as the online fallback and as the
    // offline near_me board.
    const Json local_near_me = backend.leaderboard(duel, "near_me", profile_id);
    Json near_me = local_near_me;
    Json recaps = backend.season_recap_history(profile_id);
    Json boards = Json::object();
    if (online) {
        boards = Dict::get_object(remote_profile_data, "leaderboards");
        // Only the type is tested, so an empty array from the authority still replaces the local
        // rows. The local fallback reaches the top-level near_me alone; online, the leaderboards
        // object is passed on as received.
        if (const Json* remote = Dict::find(boards, "near_me"); remote != nullptr && remote->is_array()) near_me = *remote;
        if (const Json* remote = Dict::find(remote_profile_data, "season_recaps"); remote != nullptr && remote->is_array()) {
            recaps = *remote;
        }
    } else {
        const std::string faction = Dict::get_string(account, "faction_id", "human");
        // The faction is checked twice: get_string supplies "human" when the key is missing, and
        // the test here covers a key that is present but holds an empty string.
        boards = Json{{"near_me", local_near_me},
                      {"global", backend.leaderboard(duel, "global", profile_id)},
                      {"faction", backend.leaderboard(duel, "faction", profile_id, faction.empty() ? "human" : faction)}};
    }

    return Json{{"account", account},
                {"duel", duel_profile},
                {"manifest_id", manifest_id.empty() ? "unavailable" : manifest_id},
                {"season_id", Dict::get_string(manifest, "season_id")},
                {"ranked_authority_ready", authority_ready},
                {"ranked_play_transport_ready", transport_ready},
                {"ranked_state", remote_ranked_state},
                {"public_ranked_transport_enabled", transport_enabled},
                {"near_me", near_me},
                {"season_recaps", recaps},
                {"leaderboards", boards},
                {"leaderboard_status", leaderboard_status_snapshot()},
                {"modes",
                 {{"duel", CompetitiveBackendMock::mode_definition(duel)},
                  {"team", CompetitiveBackendMock::mode_definition("team_league_2v2_v1")},
                  {"ffa", CompetitiveBackendMock::mode_definition("arena_cup_ffa4_v1")}}}};
}

// Builds the whole competitive snapshot and keeps its recaps in order, dropping entries that are
// not objects so callers can read fields without checking each one.
Json AppState::season_recap_history() {
    const Json snapshot = competitive_snapshot();
    Json recaps = Json::array();
    for (const Json& recap : Dict::get_array(snapshot, "season_recaps")) {
        if (recap.is_object()) recaps.push_back(recap);
    }
    return recaps;
}

// Online this only starts a request, so its answer never reports applied as true; callers have to
// look at started and remote_pending. Offline the local service answers at once.
Json AppState::equip_season_badge(const std::string& badge_id) {
    if (public_services_online) {
        if (!remote_service_client_present()) return Json{{"applied", false}, {"error", "remote_service_unavailable"}};
        const std::string badge = PlainText::trimmed(badge_id);
        const std::optional<std::string> random = SecureRandom::checked_hex(8);
        if (!random) return Json{{"applied", false}, {"error", "secure_random_unavailable"}};
        // The key is the prefix, the first 16 hex digits of the badge's hash, an underscore and
        // the random part. Hashing gives the badge part a fixed length and plain characters
        // whatever the id holds, while the random part gives two requests for the same badge
        // different keys.
        const std::string key = "season_badge_" + Digest::sha256_hex(badge).substr(0, 16) + "_" + *random;
        const Json start = _dispatch_remote("profile_season_badge", Json{{"badge_id", badge}}, key);
        if (!Dict::get_bool(start, "started", false)) {
            const std::string error = Dict::get_string(start, "error");
            return Json{{"applied", false}, {"error", error.empty() ? "season_badge_request_failed" : error}};
        }
        return Json{{"applied", false}, {"started", true}, {"remote_pending", true}};
    }
    CompetitiveBackendMock& backend = _ensure_competitive_backend();
    return backend.equip_season_badge(progression->profile_id(), badge_id);
}

Json AppState::rival_social_snapshot() {
    // Online but with no social data yet, control falls through to the local lists below, where
    // public_service_connected still reports the online flag.
    if (public_services_online && !remote_social_data.empty()) {
        Json social = remote_social_data;
        social["public_service_connected"] = true;
        // Fills the region board from the profile answer only when the social answer lacks the
        // key. A missing or non-array board becomes an empty array, so readers can iterate over it
        // either way.
        if (!social.contains("region_board")) {
            const Json* region = Dict::find(Dict::get_object(remote_profile_data, "leaderboards"), "region");
            social["region_board"] = region != nullptr && region->is_array() ? *region : Json::array();
        }
        if (!social.contains("preset_reactions")) social["preset_reactions"] = preset_reactions();
        return social;
    }
    CompetitiveBackendMock& backend = _ensure_competitive_backend();
    const std::string profile_id = progression->profile_id();
    const std::string duel(DUEL_MODE);
    return Json{{"rivals", backend.rival_snapshot(profile_id)},
                {"blocked", backend.blocked_rival_snapshot(profile_id)},
                {"challenges", backend.rival_challenge_inbox(profile_id)},
                {"reactions", backend.rival_reaction_inbox(profile_id)},
                {"friends_board", backend.leaderboard(duel, "friends", profile_id)},
                {"region_board", backend.leaderboard(duel, "region", profile_id)},
                {"preset_reactions", preset_reactions()},
                {"public_service_connected", public_services_online}};
}

// Uses the authority only when online with a client present; otherwise the change is made in the
// local service. The reaction and challenge functions below branch the same way.
Json AppState::set_rival_state(const std::string& rival_ref, const std::string& field, bool enabled) {
    if (public_services_online && remote_service_client_present()) {
        return request_remote_rival_state(rival_ref, field, enabled);
    }
    CompetitiveBackendMock& backend = _ensure_competitive_backend();
    const Json answer = backend.set_rival_state(progression->profile_id(), rival_ref, field, enabled);
    if (Dict::get_bool(answer, "applied", false)) {
        // Switching a field off is logged with the prefix "un": a field of "block" with enabled
        // false is recorded as "unblock". Changes the service did not apply are not logged.
        record_anonymous_analytics("rival_action", local_rival_action(enabled ? field : "un" + field));
    }
    return answer;
}

Json AppState::send_rival_reaction(const std::string& rival_ref, const std::string& reaction_id) {
    if (public_services_online && remote_service_client_present()) {
        return request_remote_rival_reaction(rival_ref, reaction_id);
    }
    CompetitiveBackendMock& backend = _ensure_competitive_backend();
    // The id is drawn before the service is called, so a failure of the random source returns an
    // error with no reaction sent.
    const std::optional<std::string> request_id = SecureRandom::id("reaction", 12);
    if (!request_id) return Json{{"applied", false}, {"error", "secure_random_unavailable"}};
    const Json answer = backend.send_rival_reaction(progression->profile_id(), rival_ref, reaction_id, *request_id);
    if (Dict::get_bool(answer, "applied", false)) {
        // The reaction id travels in the challenge_kind property, so for this event that property
        // tells which reaction was sent.
        record_anonymous_analytics("rival_action", local_rival_action("reaction", reaction_id));
    }
    return answer;
}

Json AppState::create_rival_challenge(const std::string& rival_ref) {
    if (public_services_online && remote_service_client_present()) {
        return request_remote_rival_challenge_create(rival_ref);
    }
    CompetitiveBackendMock& backend = _ensure_competitive_backend();
    const std::optional<std::string> request_id = SecureRandom::id("challenge", 12);
    if (!request_id) return Json{{"applied", false}, {"error", "secure_random_unavailable"}};
    const Json answer = backend.create_rival_challenge(progression->profile_id(), rival_ref, *request_id, _now());
    if (Dict::get_bool(answer, "applied", false)) {
        record_anonymous_analytics("rival_action", local_rival_action("create_challenge", "rival_rematch"));
    }
    return answer;
}

// Offline this takes two steps: the service begins the challenge and supplies the match config,
// then _begin_rival_match starts the match from it. A refusal at either step is returned as it
// came, and the event is logged only after both succeed.
Json AppState::start_rival_challenge(const std::string& challenge_id) {
    if (public_services_online && remote_service_client_present()) {
        return request_remote_rival_challenge_start(challenge_id);
    }
    CompetitiveBackendMock& backend = _ensure_competitive_backend();
    const Json begun = backend.begin_rival_challenge(progression->profile_id(), challenge_id, _now());
    if (!Dict::get_bool(begun, "started", false)) return begun;
    Json challenge = Dict::get_object(begun, "challenge");
    // Makes sure the match receives a challenge id even when the service's challenge object has
    // none. Only this copy is filled in; the answer returned below carries the service's object
    // unchanged.
    if (Dict::get_string(challenge, "challenge_id").empty()) challenge["challenge_id"] = challenge_id;
    Json answer = _begin_rival_match(Dict::get_object(begun, "config"), challenge, false);
    if (!Dict::get_bool(answer, "started", false)) return answer;
    record_anonymous_analytics("rival_action", local_rival_action("start_challenge", "rival_rematch"));
    answer["challenge"] = Dict::get_object(begun, "challenge");
    return answer;
}

// Creates and starts in one call when the creation completes at once, as it does offline. The
// start step needs the challenge id found in the creation's answer.
Json AppState::create_and_start_rival_challenge(const std::string& rival_ref) {
    const Json created = create_rival_challenge(rival_ref);
    // A pending request has no finished challenge to start yet, so its answer goes back unchanged
    // and the start must follow in a separate call.
    if (Dict::get_bool(created, "remote_pending", false)) return created;
    if (!Dict::get_bool(created, "applied", false)) {
        const std::string error = Dict::get_string(created, "error");
        // Turns a creation failure, reported through applied, into the started form that callers
        // of a start function check, keeping the error text if there is one.
        return Json{{"started", false}, {"error", error.empty() ? "rival_challenge_create_failed" : error}};
    }
    return start_rival_challenge(Dict::get_string(Dict::get_object(created, "challenge"), "challenge_id"));
}

// Works only while the active match metadata still describes the rival match, because both the
// rival_challenge flag and the challenge id are read from it. Other matches, or a missing
// progression, give valid false with not_rival_challenge.
Json AppState::capture_active_rival_replay(LocalMatchHost& host) {
    if (!progression) return Json{{"valid", false}, {"error", "not_rival_challenge"}};
    const Json metadata = progression->active_match_metadata();
    if (!Dict::get_bool(metadata, "rival_challenge", false)) return Json{{"valid", false}, {"error", "not_rival_challenge"}};
    return RivalReplayArtifact::capture(host.sim.get(), host.command_stream, host.human_player_id,
                                        Dict::get_string(metadata, "rival_challenge_id"), *_clock);
}

Json AppState::share_rival_replay(const std::string& challenge_id) {
    if (public_services_online) return request_remote_rival_replay_share(challenge_id);
    CompetitiveBackendMock& backend = _ensure_competitive_backend();
    const Json answer = backend.share_rival_replay(progression->profile_id(), challenge_id);
    if (Dict::get_bool(answer, "applied", false)) {
        record_anonymous_analytics("rival_action", local_rival_action("share_replay", "rival_rematch"));
    }
    return answer;
}

// Leaves the replay in pending_rival_replay and does not play it. Offline, started true means the
// artifact is stored there, and the answer carries only its replay_id.
Json AppState::prepare_shared_rival_replay(const std::string& challenge_id) {
    if (public_services_online) {
        // Cleared before the request goes out, so a replay prepared earlier cannot be mistaken for
        // the one now being fetched.
        pending_rival_replay = Json::object();
        return request_remote_shared_rival_replay(challenge_id);
    }
    CompetitiveBackendMock& backend = _ensure_competitive_backend();
    const Json shared = backend.shared_rival_replay(progression->profile_id(), challenge_id);
    if (!Dict::get_bool(shared, "available", false)) {
        const std::string error = Dict::get_string(shared, "error");
        return Json{{"started", false}, {"error", error.empty() ? "shared_replay_unavailable" : error}};
    }
    pending_rival_replay = Dict::get_object(shared, "artifact");
    return Json{{"started", true}, {"replay_id", Dict::get_string(pending_rival_replay, "replay_id")}};
}

}  // namespace qv
