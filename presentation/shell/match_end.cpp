/*
 * Closes a match: decides whether the player won, settles the result with the hub, plays the
 * sounds and shows the result screen. on_match_ended picks one of three endings by the kind of
 * host: online reports to the hub and leaves rewards pending, a replay records nothing there, and
 * the offline ending gathers trial and replay data, completes the match and deletes the save.
 * Leaving early goes through on_save_quit instead, which may refuse.
 */
#include "presentation/shell/match_end.hpp"

#include "core/dict.hpp"
#include "net/hosts/local_match_host.hpp"
#include "net/hosts/remote_match_host.hpp"
#include "presentation/app_hub.hpp"

namespace qv {

MatchEnd::MatchEnd(MatchHost* host, AppHub& hub, MatchEndHooks hooks)
    : _host(host), _hub(hub), _hooks(std::move(hooks)) {}

const Json& MatchEnd::_snapshot() const {
    // Static, so the returned reference outlives the call when there is no snapshot hook.
    static const Json empty = Json::object();
    return _hooks.latest_snapshot ? _hooks.latest_snapshot() : empty;
}

void MatchEnd::_play(std::string_view sound) const {
    if (_hooks.play_sound) _hooks.play_sound(sound);
}

void MatchEnd::_show(bool won, std::int64_t winner, const Json& result) const {
    if (_hooks.show_result) _hooks.show_result(won, winner, _snapshot(), result);
}

// Looks for a record with this id, then for the record at that position in the list, and at last
// takes the player as a team of their own: without any records, player 3 is team 3.
std::int64_t MatchEnd::snapshot_team_id(const Json& snapshot, std::int64_t player_id) {
    const Json& players = Dict::get_array(snapshot, "players");
    for (const Json& record : players) {
        // A record without an id would read as -1 and so match a player id of -1; the separate
        // check for the key prevents that.
        if (record.is_object() && Dict::find(record, "id") != nullptr && Dict::get_int(record, "id", -1) == player_id) {
            return Dict::get_int(record, "team_id", player_id);
        }
    }
    // The sign is checked before the cast, which would turn a negative id into a huge index.
    if (player_id >= 0 && static_cast<std::size_t>(player_id) < players.size()) {
        const Json& record = players[static_cast<std::size_t>(player_id)];
        if (record.is_object()) return Dict::get_int(record, "team_id", player_id);
    }
    return player_id;
}

// ---- the end of a match -------------------------------------------------------

void MatchEnd::on_match_ended(std::int64_t winner) {
    if (_host == nullptr) return;
    // The endings cast the host without checking again, so they rely on the choice made here.
    if (dynamic_cast<RemoteMatchHost*>(_host) != nullptr) {
        _end_online(winner);
        return;
    }
    auto* local = dynamic_cast<LocalMatchHost*>(_host);
    if (local != nullptr && local->replay_mode) {
        _end_replay(winner);
        return;
    }
    _end_offline(winner);
}

void MatchEnd::_end_online(std::int64_t winner) {
    auto& remote = static_cast<RemoteMatchHost&>(*_host);
    const Json& snapshot = _snapshot();
    // Online, a teammate's win counts as a win, so teams are compared and not player ids. A
    // negative winner is a defeat for everyone; without that test, two ids of -1 would compare as
    // equal.
    const bool won =
        winner >= 0 && snapshot_team_id(snapshot, winner) == snapshot_team_id(snapshot, remote.human_player_id);
    _hub.complete_remote_match(remote.session_id, remote.mode_id, won);
    _play("stop_battlefield");
    _play(won ? "victory" : "defeat");
    _show(won, winner,
          Json{{"online_match", true}, {"rewards_pending_profile_refresh", true}, {"server_authoritative", true}});
}

void MatchEnd::_end_replay(std::int64_t winner) {
    auto& local = static_cast<LocalMatchHost&>(*_host);
    const bool won = winner == local.human_player_id;
    const bool verified = Dict::get_bool(local.replay_verification(), "verified", false);
    _play("stop_battlefield");
    // A replay that failed verification gets the reject sound whoever won, though the result is
    // still shown.
    _play(verified ? (won ? "victory" : "defeat") : "reject");
    _show(won, winner, Json{{"replay_verified", verified}});
}

// The player id, tick and winner are always present; the match settings are copied just where the
// host has them, so a missing one stays absent instead of becoming null.
Json MatchEnd::reward_metadata(std::int64_t winner) const {
    Json metadata{{"human_player_id", _host != nullptr ? _host->human_player_id : 0},
                  {"tick", Dict::get_int(_snapshot(), "tick", 0)},
                  {"winner_player_id", winner}};
    if (_host == nullptr) return metadata;
    const Json config = _host->get_match_metadata();
    for (const char* key : {"rng_seed", "map_id", "ruleset_id", "player_count"}) {
        if (const Json* value = Dict::find(config, key)) metadata[key] = *value;
    }
    return metadata;
}

void MatchEnd::_end_offline(std::int64_t winner) {
    const bool won = winner == _host->human_player_id;
    auto* local = dynamic_cast<LocalMatchHost*>(_host);
    // The trial and the rival capture read the hub's still-open match record,
    // which completing the match closes: both come first.
    const Json trial = local != nullptr ? _hub.record_active_commander_trial(*local) : Json::object();
    Json metadata = reward_metadata(winner);
    if (local != nullptr) {
        const Json capture = _hub.capture_active_rival_replay(*local);
        // The replay is added to the metadata before the match is completed, because the hub
        // receives it in that call.
        if (Dict::get_bool(capture, "valid", false)) {
            if (const Json* artifact = Dict::find(capture, "artifact")) metadata["rival_replay_artifact"] = *artifact;
        }
    }
    Json result = _hub.complete_offline_match(won, metadata);
    // The trial entries below are set by key, and the result screen gets this value too, so
    // anything but an object is replaced by an empty one.
    if (!result.is_object()) result = Json::object();
    if (Dict::get_bool(trial, "applied", false)) {
        const Json* receipt = Dict::find(trial, "receipt");
        // Either way this is a temporary that the reference keeps alive to the end of the block.
        // With an empty receipt, score and points come out as 0 and the status as empty text.
        const Json& r = receipt != nullptr && receipt->is_object() ? *receipt : Json::object();
        const Json* score = Dict::find(r, "score");
        const Json* rewards = Dict::find(r, "claimed_rewards");
        result["trial_score"] = score != nullptr ? Dict::get_int(*score, "total", 0) : 0;
        result["pending_lp_gained"] = rewards != nullptr ? Dict::get_int(*rewards, "pending_lp", 0) : 0;
        result["trial_receipt_status"] = Dict::get_string(r, "status", "");
    }
    // A finished match leaves no save, also when it was resumed from one.
    _hub.delete_save();
    _play("stop_battlefield");
    _play(won ? "victory" : "defeat");
    _show(won, winner, result);
}

// ---- leaving ------------------------------------------------------------------

bool MatchEnd::on_save_quit() {
    // An online match is never saved: the session is shut down and left, and the player always
    // gets out. With no host at all, both casts give null and the way leads straight to the menu.
    if (auto* remote = dynamic_cast<RemoteMatchHost*>(_host)) {
        remote->shutdown(std::string(REMOTE_PLAYER_EXIT_REASON));
        _hub.leave_remote_match(remote->session_id, remote->mode_id, false);
        go_to_menu();
        return true;
    }
    auto* local = dynamic_cast<LocalMatchHost*>(_host);
    const bool replay = local != nullptr && local->replay_mode;
    // The save is tried last, so a replay or a finished match writes no file and leaves freely.
    // False tells the caller that the match goes on.
    if (_host != nullptr && !replay && !_host->is_over() && !_host->save_to_file(_hub.save_path())) {
        // Leaving now would lose the match: say so and keep playing.
        _play("reject");
        if (_hooks.flash_reason) _hooks.flash_reason(SAVE_FAILED_REASON);
        return false;
    }
    go_to_menu();
    return true;
}

void MatchEnd::go_to_menu() {
    if (_hooks.go_to_menu) _hooks.go_to_menu();
}

}  // namespace qv
