/*
 * Serves one match through whichever peer was attached: while the transport pointer is set,
 * operations go to the transport, otherwise to the local service. Transport events are pushed in
 * through _on_state, _on_snapshot and _on_completed, while the service has to be asked, which
 * advance and get_latest_snapshot do. Both paths meet in _latest, _last_emitted_tick and
 * _ended_emitted: the newest snapshot, the last tick announced and whether the end was signalled.
 * attach_transport resets these three before it links the signals, so that a new match does not
 * inherit the old one's end.
 */
#include "net/hosts/remote_match_host.hpp"

#include <map>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "sim/visual_loadout.hpp"

namespace qv {

// The linked lambdas capture this host, so they must leave the transport's signals before the host
// is gone. The session itself stays open.
RemoteMatchHost::~RemoteMatchHost() { _detach(); }

// What follows the first colon survives, and the map name before it is replaced.
// "other:duel_nw_se" gives "kvx_arena_12:duel_nw_se"; without a colon, or with blanks after it,
// the plain map id is the answer.
std::string RemoteMatchHost::canonical_map_variant_id(std::string_view raw) {
    const std::size_t colon = raw.find(':');
    if (colon == std::string_view::npos) return std::string(CANONICAL_MAP_ID);
    const std::string variant = PlainText::trimmed(raw.substr(colon + 1));
    if (variant.empty()) return std::string(CANONICAL_MAP_ID);
    return std::string(CANONICAL_MAP_ID) + ":" + variant;
}

// Works in two passes, because the records name their owner only by id: the players' loadouts are
// collected first, then looked up for each record. A record whose owner is not among the players
// passes unchanged.
Json RemoteMatchHost::with_visual_loadouts(const Json& snapshot) {
    Json out = snapshot;
    std::map<std::int64_t, std::shared_ptr<const Json>> by_player;
    Json players = Dict::get_array(out, "players");
    for (std::size_t i = 0; i < players.size(); ++i) {
        Json& player = players[i];
        if (!player.is_object()) continue;
        // A player without an id takes its position in the list, so the entry at index 1 owns the
        // records of player 1.
        const std::int64_t id = Dict::get_int(player, "id", static_cast<std::int64_t>(i));
        const Json* upgrades = Dict::find(player, "upgrades");
        const auto loadout = VisualLoadout::for_player(upgrades && upgrades->is_object() ? *upgrades : Json::object(),
                                                       Dict::get_string(player, "race_id", "human"));
        player["visual_loadout"] = *loadout;
        by_player[id] = loadout;
    }
    // The list was edited as a separate value, so it has to be stored back; the same goes for the
    // record lists below.
    out["players"] = std::move(players);
    for (const char* key : {"units", "bases", "spruckeries", "barricades"}) {
        const char* owner_key = std::string_view(key) == "units" ? "owner_id" : "player_id";
        Json records = Dict::get_array(out, key);
        for (Json& record : records) {
            if (!record.is_object()) continue;
            const auto found = by_player.find(Dict::get_int(record, owner_key, -1));
            if (found != by_player.end()) record["visual_loadout"] = *found->second;
        }
        out[key] = std::move(records);
    }
    return out;
}

// ---- transport mode ----

Json RemoteMatchHost::attach_transport(RankedMatchTransport* new_transport, const Json& invitation) {
    if (!new_transport) return Json{{"started", false}, {"error", "remote_transport_invalid"}};
    const std::string match_id = PlainText::trimmed(Dict::get_string(invitation, "match_id"));
    const std::int64_t slot = Dict::get_int(invitation, "player_slot", -1);
    const std::string mode = PlainText::trimmed(Dict::get_string(invitation, "mode_id"));
    if (match_id.empty() || slot < 0 || mode.empty()) return Json{{"started", false}, {"error", "remote_session_invalid"}};
    // The checks come before this call, so a refused invitation leaves an earlier attachment
    // working. The old links must go while the pointer still names the old transport.
    _detach();
    transport = new_transport;
    session_id = match_id;
    mode_id = mode;
    map_variant_id = canonical_map_variant_id(PlainText::trimmed(Dict::get_string(invitation, "map_variant_id")));
    human_player_id = slot;
    _ended_emitted = false;
    _latest = Json::object();
    _last_emitted_tick = -1;
    // The links are made before connect_session, so that events emitted during that call already
    // reach this host.
    _state_link = transport->session_state_changed.connect([this](const Json& s) { _on_state(s); });
    _snapshot_link = transport->snapshot_received.connect([this](const Json& p) { _on_snapshot(p); });
    _completed_link = transport->match_completed.connect([this](const Json& r) { _on_completed(r); });
    const Json answer = transport->connect_session(invitation);
    // A started session is not yet an active one: commands stay refused until a later state event
    // says "active".
    connected = false;
    if (!Dict::get_bool(answer, "started", false)) _detach();
    return answer;
}

// Does nothing to the links when no transport is set, so it may be called repeatedly. _latest and
// _ended_emitted survive, and the last snapshot stays readable after the transport is gone.
void RemoteMatchHost::_detach() {
    if (transport) {
        transport->session_state_changed.disconnect(_state_link);
        transport->snapshot_received.disconnect(_snapshot_link);
        transport->match_completed.disconnect(_completed_link);
    }
    transport = nullptr;
    map_variant_id.clear();
    connected = false;
}

void RemoteMatchHost::_on_state(const Json& state) {
    // Only an active connection carries commands: "reconnecting" and
    // "connecting" after a loss answer "remote_match_connecting" as well.
    connected = Dict::get_string(state, "state") == "active";
    const Json copy = state;
    connection_state_changed.emit(copy);
}

void RemoteMatchHost::_on_snapshot(const Json& packet) {
    const Json* snapshot = Dict::find(packet, "snapshot");
    if (!snapshot || !snapshot->is_object()) return;
    Json loaded = with_visual_loadouts(*snapshot);
    const std::int64_t tick = Dict::get_int(loaded, "tick", -1);
    // Packets may arrive late: after tick 120, a packet for 119 is dropped, while a second one for
    // 120 is still passed on.
    if (tick < _last_emitted_tick) return;
    _last_emitted_tick = tick;
    _latest = std::move(loaded);
    // A listener may cause another snapshot to replace _latest while the signal is still being
    // delivered; the copy keeps the reference valid.
    const Json copy = _latest;
    snapshot_updated.emit(copy);
}

// The first result counts and later ones are ignored. It is also written into _latest, so code
// that reads snapshots sees the same end as code that listens; a result without a winner slot
// gives -1.
void RemoteMatchHost::_on_completed(const Json& result) {
    if (_ended_emitted) return;
    _ended_emitted = true;
    connected = false;
    const std::int64_t winner = Dict::get_int(result, "winner_slot", -1);
    _latest["over"] = true;
    _latest["winner"] = winner;
    match_ended.emit(winner);
}

// ---- adapter mode ----

Json RemoteMatchHost::attach(RemoteSessionService* new_service, const Json& invitation) {
    // The service and the credentials are stored before the join, so reconnect_to_service can
    // repeat it after a refusal.
    service = new_service;
    session_id = Dict::get_string(invitation, "session_id");
    account_id = Dict::get_string(invitation, "account_id");
    connection_token = Dict::get_string(invitation, "connection_token");
    human_player_id = Dict::get_int(invitation, "player_id", -1);
    if (!service) return Json{{"joined", false}, {"error", "missing_service"}};
    const Json answer = service->join_session(session_id, account_id, connection_token);
    connected = Dict::get_bool(answer, "joined", false);
    if (connected) _latest = Dict::get_object(answer, "snapshot");
    return answer;
}

// ---- host operations ----

Json RemoteMatchHost::submit_command(const SimCommand& cmd) {
    if (transport) {
        if (!connected) return Json{{"accepted", false}, {"reason", "remote_match_connecting"}};
        Json answer = transport->submit_command(cmd.to_dict());
        // A cause given under "error" is copied to "reason", the key that the refusals in both
        // modes use.
        if (!Dict::has(answer, "reason")) answer["reason"] = Dict::get_string(answer, "error");
        return answer;
    }
    if (!connected || !service) return Json{{"accepted", false}, {"reason", "not_connected"}};
    if (cmd.player_id != human_player_id) return Json{{"accepted", false}, {"reason", "command_authority_mismatch"}};
    return service->submit_command(session_id, account_id, connection_token, cmd.to_dict());
}

// In adapter mode each call asks the service, and an error answer leaves the last good snapshot in
// place. The reference is to _latest, which the next call or event may overwrite.
const Json& RemoteMatchHost::get_latest_snapshot() {
    if (!transport && connected && service) {
        Json answer = service->session_snapshot(session_id, account_id, connection_token);
        if (answer.is_object() && !Dict::has(answer, "error")) _latest = std::move(answer);
    }
    return _latest;
}

Json RemoteMatchHost::get_match_metadata() {
    return Json{{"map_id", map_variant_id.substr(0, map_variant_id.find(':'))},
                {"mode_id", mode_id},
                {"map_variant_id", map_variant_id}};
}

void RemoteMatchHost::advance(double) {
    if (transport) return;
    const Json snapshot = get_latest_snapshot();
    if (snapshot.empty() || Dict::has(snapshot, "error")) return;
    const std::int64_t tick = Dict::get_int(snapshot, "tick", -1);
    // Frames come more often than ticks may change, so a tick already announced is not emitted
    // again. The snapshot goes out before the end signal, so listeners have the final state when
    // the match ends.
    if (tick != _last_emitted_tick) {
        _last_emitted_tick = tick;
        snapshot_updated.emit(snapshot);
    }
    if (!_ended_emitted && Dict::get_bool(snapshot, "over", false)) {
        _ended_emitted = true;
        match_ended.emit(Dict::get_int(snapshot, "winner", -1));
    }
}

bool RemoteMatchHost::is_over() {
    // The flag is needed besides the snapshot: one that arrives after the result replaces _latest,
    // and with it the "over" set there.
    if (transport) return _ended_emitted || Dict::get_bool(_latest, "over", false);
    const std::string status = Dict::get_string(_latest, "session_status");
    return Dict::get_bool(_latest, "over", false) || status == "completed" || status == "aborted";
}

Json RemoteMatchHost::reconnect_to_service() {
    if (transport) {
        const Json answer = transport->retry_reconnect_now();
        // "joined" here means that a new attempt began; commands still wait for the "active"
        // state.
        return Json{{"joined", Dict::get_bool(answer, "started", false)}, {"error", Dict::get_string(answer, "error")}};
    }
    if (!service) return Json{{"joined", false}, {"error", "missing_service"}};
    const Json answer = service->join_session(session_id, account_id, connection_token);
    connected = Dict::get_bool(answer, "joined", false);
    return answer;
}

Json RemoteMatchHost::surrender() {
    if (transport) {
        if (!connected) return Json{{"applied", false}, {"error", "match_not_active"}};
        const Json answer = transport->surrender();
        return Json{{"applied", Dict::get_bool(answer, "accepted", false)}, {"error", Dict::get_string(answer, "error")}};
    }
    if (!service) return Json{{"applied", false}, {"error", "missing_service"}};
    return service->surrender(session_id, account_id, connection_token);
}

Json RemoteMatchHost::disconnect_from_service() {
    if (transport) {
        transport->disconnect_session("remote_match_scene_exit");
        connected = false;
        return Json{{"applied", true}};
    }
    if (!service) return Json{{"applied", false}, {"error", "missing_service"}};
    const Json answer = service->disconnect_client(session_id, account_id, connection_token);
    // A refused disconnect leaves the host connected, so commands and snapshots go on.
    if (Dict::get_bool(answer, "applied", false)) connected = false;
    return answer;
}

Json RemoteMatchHost::shutdown(const std::string& reason) {
    Json answer{{"applied", true}};
    if (transport) {
        // The session is closed before the links are cut, since _detach clears the pointer this
        // call needs. A second shutdown finds nothing to do and still answers "applied".
        transport->disconnect_session(reason);
        _detach();
    } else if (service && connected) {
        answer = disconnect_from_service();
    }
    connected = false;
    return answer;
}

}  // namespace qv
