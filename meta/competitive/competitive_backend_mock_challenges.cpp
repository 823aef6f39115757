// Rival challenges: an asynchronous rematch that both rivals play on the
// device in the same seeded duel; the faster win takes it. A replay counts
// only when it is valid and was played in this challenge's setup.
#include <algorithm>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "core/string_hash.hpp"
#include "meta/competitive/competitive_backend_mock.hpp"
#include "meta/records/rival_replay_artifact.hpp"
#include "sim/match_config.hpp"

namespace qv {

namespace {

// Keeps challenges between two accounts as JSON records in _rival_challenges and gives callers a
// view of them made for one participant. create_rival_challenge writes a record with a fixed seed,
// begin_rival_challenge notes a start and returns the match config, and complete_rival_challenge
// takes a result only after that start. The second result settles the winner by score. A replay
// that passed its checks on completion can then go to the rival through share_rival_replay and be
// read with shared_rival_replay. Changes are made in memory and then written with save(), except
// in _cancel_pair_challenges, which does not save.
Json error_answer(const char* flag, const std::string& error) { return Json{{flag, false}, {"error", error}}; }

// Null and {} both mean that no replay was sent. Other values, even an empty string or array,
// count as given and go through validation, so they leave a replay_error on the attempt.
bool artifact_given(const Json& artifact) { return !artifact.is_null() && !(artifact.is_object() && artifact.empty()); }

}  // namespace

// A record without a status counts as open. Only the stored status is read here, not the expiry
// time; "completed", "cancelled" and "expired" are the closed states written in this file.
bool CompetitiveBackendMock::_challenge_is_open(const Json& challenge) {
    const std::string status = Dict::get_string(challenge, "status", "open");
    return status == "open" || status == "active" || status == "awaiting_opponent";
}

// The empty-id test comes first because an empty account_id would otherwise equal an empty sender
// or target field and pass as a participant.
bool CompetitiveBackendMock::_challenge_has_participant(const Json& challenge, const std::string& account_id) {
    return !account_id.empty() && (Dict::get_string(challenge, "sender_account_id") == account_id ||
                                   Dict::get_string(challenge, "target_account_id") == account_id);
}

// _pair_key sorts the two ids, so a challenge from A to B and one from B to A both match the pair,
// in whichever order the ids are passed.
bool CompetitiveBackendMock::_challenge_is_pair(const Json& challenge, const std::string& first_id,
                                                const std::string& second_id) {
    return _pair_key(Dict::get_string(challenge, "sender_account_id"),
                     Dict::get_string(challenge, "target_account_id")) == _pair_key(first_id, second_id);
}

// An id that is not the sender gets the sender back, even if it belongs to neither side. Callers
// therefore check _challenge_has_participant first.
std::string CompetitiveBackendMock::_challenge_opponent(const Json& challenge, const std::string& account_id) {
    const std::string sender = Dict::get_string(challenge, "sender_account_id");
    return sender == account_id ? Dict::get_string(challenge, "target_account_id") : sender;
}

std::string CompetitiveBackendMock::_account_faction(const std::string& account_id) const {
    const Json* account = _account(account_id);
    return account ? Dict::get_string(*account, "faction_id", "human") : "human";
}

// Builds what one participant may see. The rival's score, the seed and the replay data stay out of
// the view, and a caller who is not a participant gets an empty object.
Json CompetitiveBackendMock::_public_rival_challenge(const std::string& account_id, const Json& challenge) const {
    if (!challenge.is_object() || challenge.empty() || !_challenge_has_participant(challenge, account_id)) {
        return Json::object();
    }
    const std::string opponent = _challenge_opponent(challenge, account_id);
    const Json* opponent_account = _account(opponent);
    const Json& results = Dict::get_object(challenge, "results");
    const Json& shared = Dict::get_object(challenge, "shared_replays");
    // This has to be a copy: the two erase calls strip the bulky replay fields from the view,
    // while the stored attempt must keep its artifact for share_rival_replay.
    Json mine = Dict::get_object(results, account_id);
    mine.erase("replay_artifact");
    mine.erase("replay_error");
    const std::string status = Dict::get_string(challenge, "status", "open");
    const std::string winner = Dict::get_string(challenge, "winner_account_id");
    std::string outcome = "pending";
    // A draw is a completed challenge with an empty winner. Without a winner, every other status,
    // including "cancelled" and "expired", leaves the outcome at "pending", so readers need the
    // status as well.
    if (!winner.empty()) {
        outcome = winner == account_id ? "win" : "loss";
    } else if (status == "completed") {
        outcome = "draw";
    }
    Json view = Json::object();
    view["challenge_id"] = Dict::get_string(challenge, "challenge_id");
    view["season_id"] = Dict::get_string(challenge, "season_id");
    view["mode_id"] = Dict::get_string(challenge, "mode_id", RIVAL_CHALLENGE_MODE_ID);
    view["direction"] = Dict::get_string(challenge, "sender_account_id") == account_id ? "outgoing" : "incoming";
    view["opponent"] = Json{
        {"rival_ref", _relationship_ref(account_id, opponent)},
        {"display_name", opponent_account ? Dict::get_string(*opponent_account, "display_name", "Commander") : "Commander"},
        {"faction_id", opponent_account ? Dict::get_string(*opponent_account, "faction_id", "human") : "human"}};
    view["status"] = status;
    view["created_at_unix"] = Dict::get_int(challenge, "created_at_unix", 0);
    view["expires_at_unix"] = Dict::get_int(challenge, "expires_at_unix", 0);
    view["my_result"] = mine;
    // Tells only that the rival has played, so the player who is still to play does not learn the
    // time to beat.
    view["opponent_complete"] = Dict::has(results, opponent);
    view["my_replay_available"] = Dict::get_bool(Dict::get_object(results, account_id), "replay_verified", false);
    // shared_replays is keyed by the receiver. An entry under the rival's id is a replay this
    // account gave away; an entry under its own id is one it was given.
    view["my_replay_shared"] = Dict::has(shared, opponent);
    view["shared_replay_available"] = Dict::has(shared, account_id);
    view["outcome"] = outcome;
    view["competitive_rewards"] = false;
    return view;
}

// Checks run from the rival to the request id to the open challenges, and nothing is stored until
// all have passed. A negative server_unix_time means the backend's own clock.
Json CompetitiveBackendMock::create_rival_challenge(const std::string& account_id, const std::string& rival_ref,
                                                    const std::string& request_id, std::int64_t server_unix_time) {
    const std::string rival = _resolve_rival_ref(account_id, rival_ref);
    if (rival.empty() || !_is_account(rival) || _rival_pair_blocked(account_id, rival)) {
        return error_answer("applied", "rival_not_available");
    }
    const std::string request = PlainText::trimmed(request_id);
    if (request.empty()) return error_answer("applied", "challenge_request_id_required");
    // A repeated request must be recognised before the open-challenge checks. Otherwise a retry
    // after a lost answer would be refused with rival_challenge_already_open instead of getting
    // its challenge back. If the request id belongs to a challenge between other accounts, the
    // view comes back empty.
    if (const Json* made = Dict::find(_rival_challenge_requests, request)) {
        const std::string made_id = made->is_string() ? made->get<std::string>() : std::string();
        const Json* challenge = Dict::find(_rival_challenges, made_id);
        return Json{{"applied", false},
                    {"duplicate", true},
                    {"challenge", challenge ? _public_rival_challenge(account_id, *challenge) : Json::object()}};
    }
    // Counts open challenges that the caller sent as well as those it received. One with this same
    // rival ends the search at once, whichever side sent it. The rival's own number of open
    // challenges is not limited here.
    std::int64_t open = 0;
    for (const auto& challenge : _rival_challenges) {
        if (!_challenge_is_open(challenge) || !_challenge_has_participant(challenge, account_id)) continue;
        if (_challenge_is_pair(challenge, account_id, rival)) return error_answer("applied", "rival_challenge_already_open");
        ++open;
    }
    if (open >= MAX_OPEN_RIVAL_CHALLENGES) return error_answer("applied", "rival_challenge_open_limit_reached");

    const std::string challenge_id = "rival_" + SecureRandom::hex(12);
    const std::int64_t created = server_unix_time >= 0 ? server_unix_time : _now();
    // The remainder lies between 0 and CHALLENGE_SEED_MODULUS - 1, and adding 1 keeps the seed
    // from being 0: a remainder of 0 gives 1, and 41 gives 42. The seed is stored once, so both
    // players later start from the same number.
    const std::int64_t seed =
        static_cast<std::int64_t>(StringHash::hash(challenge_id + ":" + account_id + ":" + rival) %
                                  static_cast<std::uint32_t>(CHALLENGE_SEED_MODULUS)) + 1;
    Json challenge = Json::object();
    challenge["challenge_id"] = challenge_id;
    challenge["request_id"] = request;
    challenge["season_id"] = active_season_id;
    challenge["mode_id"] = RIVAL_CHALLENGE_MODE_ID;
    challenge["sender_account_id"] = account_id;
    challenge["target_account_id"] = rival;
    challenge["simulation_seed"] = seed;
    challenge["status"] = "open";
    challenge["created_at_unix"] = created;
    challenge["expires_at_unix"] = created + CHALLENGE_LIFETIME_SECONDS;
    challenge["starts"] = Json::object();
    challenge["results"] = Json::object();
    // The record and its request entry go in together before save(), so that a later retry with
    // the same request id finds the challenge.
    _rival_challenges[challenge_id] = challenge;
    _rival_challenge_requests[request] = challenge_id;
    const bool saved = save();
    return Json{{"applied", true}, {"saved", saved}, {"challenge", _public_rival_challenge(account_id, challenge)}};
}

// Opens or reopens an attempt for one participant. Until a result is stored it may be called
// again, which replaces the start time and returns a config with the same seed.
Json CompetitiveBackendMock::begin_rival_challenge(const std::string& account_id, const std::string& challenge_id,
                                                   std::int64_t server_unix_time) {
    // The lookup goes through Dict::find first because operator[] on a missing key would add an
    // empty entry under the unknown id.
    Json* found = Dict::find(_rival_challenges, challenge_id) ? &_rival_challenges[challenge_id] : nullptr;
    if (found == nullptr) return error_answer("started", "rival_challenge_not_found");
    Json& challenge = *found;
    if (!_challenge_has_participant(challenge, account_id)) return error_answer("started", "rival_challenge_forbidden");
    const std::int64_t at = server_unix_time >= 0 ? server_unix_time : _now();
    // The expiry second itself is already too late: with an expiry of 1000, a start at 999 passes
    // and one at 1000 does not. The new status is saved even though the call is refused.
    if (at >= Dict::get_int(challenge, "expires_at_unix", 0)) {
        challenge["status"] = "expired";
        save();
        return error_answer("started", "rival_challenge_expired");
    }
    if (!_challenge_is_open(challenge)) return error_answer("started", "rival_challenge_not_playable");
    if (Dict::has(Dict::get_object(challenge, "results"), account_id)) {
        return error_answer("started", "rival_challenge_attempt_complete");
    }
    if (!challenge["starts"].is_object()) challenge["starts"] = Json::object();
    // complete_rival_challenge refuses a result from an account that has no entry here.
    challenge["starts"][account_id] = at;
    challenge["status"] = "active";

    MatchConfig config = MatchConfig::create(2, Dict::get_int(challenge, "simulation_seed", 1), MatchConfig::DIFFICULTY_NORMAL);
    // Each player sits in slot 0 with their own faction and meets a bot with the rival's faction
    // in slot 1, so the two attempts share the seed but have the factions swapped.
    // _rival_replay_matches_challenge rebuilds this same setup from the accounts, so a change here
    // has to be made there too.
    config.race_assignments = {_account_faction(account_id), _account_faction(_challenge_opponent(challenge, account_id))};
    config.team_assignments = {0, 1};
    config.bot_slots = {1};
    const bool saved = save();
    return Json{{"started", true},
                {"saved", saved},
                {"challenge", _public_rival_challenge(account_id, challenge)},
                {"config", config.to_dict()}};
}

// Compares a replay's config with the setup that begin_rival_challenge hands to this account. The
// null tests stand before the dereferences and rely on short-circuit evaluation.
bool CompetitiveBackendMock::_rival_replay_matches_challenge(const std::string& account_id, const Json& challenge,
                                                             const Json& artifact) const {
    const Json& config = Dict::get_object(artifact, "config");
    const Json races = Json::array({_account_faction(account_id), _account_faction(_challenge_opponent(challenge, account_id))});
    const Json* race_list = Dict::find(config, "race_assignments");
    const Json* team_list = Dict::find(config, "team_assignments");
    const Json* bot_list = Dict::find(config, "bot_slots");
    const Json* perspective = Dict::find(artifact, "perspective_player_id");
    return perspective != nullptr && Dict::to_int64(*perspective) == 0 && Dict::get_int(config, "player_count", 0) == 2 &&
           Dict::has(config, "rng_seed") &&
           Dict::get_int(config, "rng_seed", -1) == Dict::get_int(challenge, "simulation_seed", -2) &&
           Dict::get_string(config, "map_id") == "kvx_arena_12" && Dict::get_string(config, "ruleset_id") == "fast_mobile" &&
           race_list != nullptr && *race_list == races && team_list != nullptr && *team_list == Json::array({0, 1}) &&
           bot_list != nullptr && *bot_list == Json::array({1});
}

// Stores one attempt per participant and settles the challenge when both are in. The first result
// stands: a second call changes nothing and answers with duplicate set.
Json CompetitiveBackendMock::complete_rival_challenge(const std::string& account_id, const std::string& challenge_id,
                                                      bool won, std::int64_t duration_ticks,
                                                      std::int64_t server_unix_time, const Json& replay_artifact) {
    Json* found = Dict::find(_rival_challenges, challenge_id) ? &_rival_challenges[challenge_id] : nullptr;
    if (found == nullptr) return error_answer("applied", "rival_challenge_not_found");
    Json& challenge = *found;
    if (!_challenge_has_participant(challenge, account_id)) return error_answer("applied", "rival_challenge_forbidden");
    if (!Dict::has(Dict::get_object(challenge, "starts"), account_id)) {
        return error_answer("applied", "rival_challenge_not_started");
    }
    if (Dict::has(Dict::get_object(challenge, "results"), account_id)) {
        return Json{{"applied", false}, {"duplicate", true}, {"challenge", _public_rival_challenge(account_id, challenge)}};
    }
    const std::int64_t duration = std::max<std::int64_t>(0, duration_ticks);
    Json attempt = Json::object();
    attempt["won"] = won;
    attempt["duration_ticks"] = duration;
    // Fewer ticks give a higher score: a win in 300 ticks beats one in 450 by 150 points while
    // both stay below CHALLENGE_WIN_SCORE. A longer win bottoms out at 0, the score of a loss.
    attempt["score"] = won ? std::max<std::int64_t>(0, CHALLENGE_WIN_SCORE - duration) : 0;
    attempt["completed_at_unix"] = server_unix_time >= 0 ? server_unix_time : _now();
    // A replay that fails does not void the attempt; the score stands and only replay_verified
    // turns false. With no replay, neither field is written, and readers fall back to false.
    if (artifact_given(replay_artifact)) {
        const Json checked = RivalReplayArtifact::validate(replay_artifact, challenge_id);
        const bool valid = Dict::get_bool(checked, "valid", false);
        const Json& normalized = Dict::get_object(checked, "artifact");
        // The setup check runs on the normalized artifact, which is also the one stored, so what
        // was compared is what can later be shared.
        if (valid && _rival_replay_matches_challenge(account_id, challenge, normalized)) {
            attempt["replay_verified"] = true;
            attempt["replay_artifact"] = normalized;
        } else {
            attempt["replay_verified"] = false;
            // A valid replay can end up here only because it belongs to another setup; otherwise
            // the validator's own error is kept.
            attempt["replay_error"] = valid ? std::string("replay_challenge_config_mismatch")
                                            : Dict::get_string(checked, "error", "replay_challenge_config_mismatch");
        }
    }
    if (!challenge["results"].is_object()) challenge["results"] = Json::object();
    challenge["results"][account_id] = attempt;
    const std::string sender = Dict::get_string(challenge, "sender_account_id");
    const std::string target = Dict::get_string(challenge, "target_account_id");
    // Bound after the new attempt is written, so the test below already sees it. Either player may
    // finish first.
    const Json& results = challenge["results"];
    if (Dict::has(results, sender) && Dict::has(results, target)) {
        challenge["status"] = "completed";
        const std::int64_t sender_score = Dict::get_int(results[sender], "score", 0);
        const std::int64_t target_score = Dict::get_int(results[target], "score", 0);
        // Equal scores leave the winner empty, which the view shows as a draw. That covers two
        // wins in the same number of ticks and also two losses, 0 against 0.
        challenge["winner_account_id"] = sender_score > target_score ? sender : (target_score > sender_score ? target : "");
    } else {
        challenge["status"] = "awaiting_opponent";
    }
    const bool saved = save();
    return Json{{"applied", true}, {"saved", saved}, {"challenge", _public_rival_challenge(account_id, challenge)}};
}

// Gives the caller's stored replay to the rival. It takes no replay from the caller, only the
// artifact that complete_rival_challenge verified for this account.
Json CompetitiveBackendMock::share_rival_replay(const std::string& account_id, const std::string& challenge_id) {
    Json* found = Dict::find(_rival_challenges, challenge_id) ? &_rival_challenges[challenge_id] : nullptr;
    if (found == nullptr) return error_answer("applied", "rival_challenge_not_found");
    Json& challenge = *found;
    if (!_challenge_has_participant(challenge, account_id)) return error_answer("applied", "rival_challenge_forbidden");
    const std::string opponent = _challenge_opponent(challenge, account_id);
    // Asked again here because the pair may have been blocked after the challenge was made.
    if (_rival_pair_blocked(account_id, opponent)) return error_answer("applied", "rival_not_available");
    const Json& mine = Dict::get_object(Dict::get_object(challenge, "results"), account_id);
    if (!Dict::get_bool(mine, "replay_verified", false) || !Dict::has(mine, "replay_artifact")) {
        return error_answer("applied", "verified_replay_unavailable");
    }
    const Json checked = RivalReplayArtifact::validate(Dict::get_object(mine, "replay_artifact"), challenge_id);
    if (!Dict::get_bool(checked, "valid", false)) {
        return error_answer("applied", Dict::get_string(checked, "error", "replay_invalid"));
    }
    // A replay already shared is left as it is, so repeated calls neither overwrite it nor save
    // again.
    if (Dict::has(Dict::get_object(challenge, "shared_replays"), opponent)) {
        return Json{{"applied", false}, {"duplicate", true}, {"challenge", _public_rival_challenge(account_id, challenge)}};
    }
    // create_rival_challenge does not add this object, so the first share in a challenge has to.
    if (!challenge.contains("shared_replays") || !challenge["shared_replays"].is_object()) {
        challenge["shared_replays"] = Json::object();
    }
    challenge["shared_replays"][opponent] = checked["artifact"];
    const bool saved = save();
    return Json{{"applied", true}, {"saved", saved}, {"challenge", _public_rival_challenge(account_id, challenge)}};
}

// Reads the entry under the caller's own id, which is the replay received from the rival, not the
// one the caller gave away. It is validated once more on the way out.
Json CompetitiveBackendMock::shared_rival_replay(const std::string& account_id, const std::string& challenge_id) const {
    const Json* challenge = Dict::find(_rival_challenges, challenge_id);
    if (challenge == nullptr) return error_answer("available", "rival_challenge_not_found");
    if (!_challenge_has_participant(*challenge, account_id)) return error_answer("available", "rival_challenge_forbidden");
    const Json& artifact = Dict::get_object(Dict::get_object(*challenge, "shared_replays"), account_id);
    const Json checked = RivalReplayArtifact::validate(artifact, challenge_id);
    if (!Dict::get_bool(checked, "valid", false)) {
        return error_answer("available", Dict::get_string(checked, "error", "shared_replay_unavailable"));
    }
    // The const operator[] needs the key to exist, so the artifact is read only after the result
    // was found valid.
    return Json{{"available", true}, {"artifact", checked["artifact"]}};
}

Json CompetitiveBackendMock::rival_challenge_inbox(const std::string& account_id) const {
    // Pointers avoid copying whole records with their replays; they stay good because nothing
    // changes _rival_challenges during this const call.
    std::vector<const Json*> mine;
    for (const auto& challenge : _rival_challenges) {
        if (_challenge_has_participant(challenge, account_id)) mine.push_back(&challenge);
    }
    // Newest first, with records of the same second kept in stored order. Sorting comes before the
    // row limit so that the oldest challenges are the ones cut off.
    std::stable_sort(mine.begin(), mine.end(), [](const Json* a, const Json* b) {
        return Dict::get_int(*a, "created_at_unix", 0) > Dict::get_int(*b, "created_at_unix", 0);
    });
    Json out = Json::array();
    for (std::size_t i = 0; i < mine.size() && i < CHALLENGE_INBOX_ROWS; ++i) {
        out.push_back(_public_rival_challenge(account_id, *mine[i]));
    }
    return out;
}

// Closes the open challenges between two accounts and leaves finished ones and their results
// alone. It does not call save(), so the caller has to do that for the change to last.
void CompetitiveBackendMock::_cancel_pair_challenges(const std::string& first_id, const std::string& second_id,
                                                     const std::string& reason) {
    for (auto& challenge : _rival_challenges) {
        if (!_challenge_is_open(challenge) || !_challenge_is_pair(challenge, first_id, second_id)) continue;
        challenge["status"] = "cancelled";
        challenge["cancel_reason"] = reason;
    }
}

}  // namespace qv
