// The fresh-ticket reconnect of an online match: a lost connection is never
// resumed with its old connection token. One attempt at a time reports the
// old connection gone, reads the match status, joins again for a new session
// and hands it to the transport. A retired attempt leaves tombstones for its
// requests, so that their late answers are dropped instead of building a
// second host or moving the public record.
#include <algorithm>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "net/transport/ranked_match_transport.hpp"
#include "ui/app/app_state.hpp"
#include "ui/app/remote_answers.hpp"

namespace qv {
namespace {

constexpr std::string_view CASUAL_MODE = "casual_ffa_v1";
constexpr std::string_view RANKED_MODE = "ranked_duel_v1";

std::string trimmed_string(const Json& record, const char* key) {
    return PlainText::trimmed(Dict::get_string(record, key));
}

// The id of the request that an answer belongs to. Empty means that the answer names none, and
// then neither the tombstones nor the in-flight comparison can single it out.
std::string answer_request_id(const Json& result) {
    return PlainText::trimmed(Dict::get_string(Dict::get_object(result, "request"), "request_id"));
}

std::string phase_of(const Json& attempt) { return Dict::get_string(attempt, "phase"); }

}  // namespace

// Looks at the top level, then in "session", then in "match", since a connecting record keeps the
// id in its session and a found match keeps it under "match". Empty means that the record names no
// match.
std::string AppState::_remote_ranked_state_match_id() const {
    std::string id = trimmed_string(remote_ranked_state, "match_id");
    if (id.empty()) id = trimmed_string(Dict::get_object(remote_ranked_state, "session"), "match_id");
    if (id.empty()) id = trimmed_string(Dict::get_object(remote_ranked_state, "match"), "match_id");
    return id;
}

// Decides whether a reconnect may start for this request. It needs a ready authority and
// transport, a match id, one of the two known modes, and a record in a state that a lost
// connection can leave. "connecting", "match" and the queue states are refused.
bool AppState::_remote_ranked_reconnect_capability(const Json& request) const {
    if (!remote_ranked_authority_ready() || !public_services_online) return false;
    if (!remote_ranked_play_transport_ready()) return false;
    const std::string match_id = trimmed_string(request, "match_id");
    const std::string mode_id = trimmed_string(request, "mode_id");
    if (match_id.empty() || (mode_id != RANKED_MODE && mode_id != CASUAL_MODE)) return false;
    const std::string state = Dict::get_string(remote_ranked_state, "state");
    if (state != "connected" && state != "disconnected" && state != "error" && state != "reconnecting") return false;
    const std::string own = _remote_ranked_state_match_id();
    // An error record often carries no match id, so an empty one does not block the reconnect. An
    // id that is present must be the requested one, or the attempt would take over the record of
    // another match.
    return own.empty() || own == match_id;
}

// Starts the attempt with the disconnect report; _handle_remote_reconnect_result drives the rest,
// one request per answer. The "reconnecting" state is only returned to the caller here and is not
// written to the public record.
Json AppState::_request_remote_ranked_reconnect_ticket(const Json& request) {
    if (!_remote_ranked_reconnect_capability(request)) {
        return Json{{"started", false}, {"error", "fresh_ticket_reconnect_unavailable"}};
    }
    if (remote_reconnect_running()) {
        return Json{{"started", false}, {"error", "fresh_ticket_reconnect_already_running"}};
    }
    const std::string match_id = trimmed_string(request, "match_id");
    const std::string mode_id = trimmed_string(request, "mode_id");
    const bool casual = mode_id == CASUAL_MODE;
    const std::optional<std::string> key = SecureRandom::id(casual ? "casual_reconnect" : "ranked_reconnect", 12);
    // Without a random key nothing is started, because the keys of both the disconnect and the
    // join are built from it.
    if (!key) return Json{{"started", false}, {"error", "fresh_ticket_disconnect_start_failed"}};
    // The attempt keeps the match, mode and slot it began with, and later answers are compared
    // with these and not with the public record. The operation names are fixed here too, so the
    // steps that follow need no casual or ranked cases of their own.
    _remote_reconnect_attempt = Json{{"phase", "disconnect"},
                                     {"match_id", match_id},
                                     {"mode_id", mode_id},
                                     {"player_slot", Dict::get_int(request, "player_slot", -1)},
                                     {"disconnect_operation", casual ? "casual_match_disconnect" : "ranked_match_disconnect"},
                                     {"status_operation", casual ? "casual_match_status" : "ranked_match_status"},
                                     {"join_operation", casual ? "casual_match_join" : "ranked_match_join"},
                                     {"idempotency_key", *key},
                                     {"request_id", ""},
                                     {"request_ids", Json::array()},
                                     {"request_operations", Json::object()}};
    const std::string operation = Dict::get_string(_remote_reconnect_attempt, "disconnect_operation");
    // The attempt's two writes are different requests, so each has a key of
    // its own under the attempt's key: a replayed answer of one can never
    // stand in for the other.
    const Json start =
        _dispatch_remote(operation, Json::object(), *key + "_disconnect", Json{{"id", match_id}});
    // No request id has been noted yet, so retiring leaves no tombstone. The transport is not told
    // either: the caller learns of the failure from the returned error.
    if (!RemoteAnswers::started(start)) {
        _retire_remote_reconnect_attempt();
        return Json{{"started", false}, {"error", RemoteAnswers::error_or(start, "fresh_ticket_disconnect_start_failed")}};
    }
    _remember_remote_reconnect_request(start, operation);
    return Json{{"started", true}, {"state", "reconnecting"}, {"operation", operation}};
}

// Notes a started request in two ways: request_id holds the newest one, against which answers are
// matched, while the list and the map keep every one of the attempt, so that retiring it can leave
// a tombstone for each.
void AppState::_remember_remote_reconnect_request(const Json& start, const std::string& operation) {
    if (!remote_reconnect_running()) return;
    const std::string id = trimmed_string(start, "request_id");
    if (id.empty()) return;
    _remote_reconnect_attempt["request_id"] = id;
    Json& ids = _remote_reconnect_attempt["request_ids"];
    if (!ids.is_array()) ids = Json::array();
    if (std::find(ids.begin(), ids.end(), Json(id)) == ids.end()) ids.push_back(id);
    Json& operations = _remote_reconnect_attempt["request_operations"];
    if (!operations.is_object()) operations = Json::object();
    operations[id] = operation;
}

void AppState::_remember_remote_reconnect_tombstone(const std::string& request_id, const std::string& operation) {
    const std::string id = PlainText::trimmed(request_id);
    const std::string name = PlainText::trimmed(operation);
    if (id.empty() || name.empty()) return;
    // An id joins the order list only if the map does not hold it yet, which keeps the two in
    // step: each id is listed once and eviction removes it from both. Remembering an id again
    // updates its operation but not its age. When the limit is passed by one, the oldest id goes.
    if (_remote_reconnect_tombstones.count(id) == 0) _remote_reconnect_tombstone_order.push_back(id);
    _remote_reconnect_tombstones[id] = name;
    while (_remote_reconnect_tombstone_order.size() > static_cast<std::size_t>(MAX_REMOTE_RECONNECT_TOMBSTONES)) {
        _remote_reconnect_tombstones.erase(_remote_reconnect_tombstone_order.front());
        _remote_reconnect_tombstone_order.erase(_remote_reconnect_tombstone_order.begin());
    }
}

void AppState::_retire_remote_reconnect_attempt() {
    if (!remote_reconnect_running()) return;
    // The attempt is moved out and reset before the tombstones are written, as a moved-from value
    // must not be left standing for the current attempt.
    const Json attempt = std::move(_remote_reconnect_attempt);
    _remote_reconnect_attempt = Json::object();
    const Json& operations = Dict::get_object(attempt, "request_operations");
    // In the order the requests were started, so the oldest is evicted first.
    for (const Json& id : Dict::get_array(attempt, "request_ids")) {
        if (id.is_string()) _remember_remote_reconnect_tombstone(id, Dict::get_string(operations, id.get<std::string>()));
    }
    const std::string in_flight = trimmed_string(attempt, "request_id");
    // Ids noted together with their operation were handled by the loop. For one without an entry
    // the phase tells the operation; "transport" falls to the join, since that is the last request
    // sent before it.
    if (!in_flight.empty() && !Dict::has(operations, in_flight)) {
        const std::string phase = phase_of(attempt);
        const char* key = phase == "disconnect" ? "disconnect_operation"
                          : phase == "status"   ? "status_operation"
                                                : "join_operation";
        _remember_remote_reconnect_tombstone(in_flight, Dict::get_string(attempt, key));
    }
}

void AppState::_cancel_remote_reconnect(std::string_view reason) {
    if (!remote_reconnect_running()) return;
    // Retired first, so whatever the transport's failure report sets off finds the attempt already
    // gone and its requests already marked as tombstones.
    _retire_remote_reconnect_attempt();
    if (remote_ranked_match_transport) remote_ranked_match_transport->fail_fresh_ticket_reconnect(std::string(reason));
}

void AppState::cancel_remote_match_reconnect(std::string_view reason) {
    // Limits a reason from outside to 120 characters; a shorter one passes unchanged.
    _cancel_remote_reconnect(reason.substr(0, 120));
}

void AppState::_cancel_remote_match_reconnect(std::string_view reason) { _cancel_remote_reconnect(reason); }

// Ends an attempt after a failed step. With a transport, the failure is reported through it;
// without one the record is set to "error" here, so that the player is not left waiting.
void AppState::_fail_remote_ranked_reconnect(const std::string& error) {
    _retire_remote_reconnect_attempt();
    if (remote_ranked_match_transport) {
        remote_ranked_match_transport->fail_fresh_ticket_reconnect(error);
    } else {
        _set_remote_ranked_state(Json{{"state", "error"}, {"error", error}});
    }
}

// Returns true when the answer belongs to a reconnect, current or retired, and must go no further.
// The operation names are the same as for ordinary requests: a join answer that went on to
// _on_queue_result would get a second RemoteMatchHost there. False leaves the answer to the
// ordinary handling.
bool AppState::_handle_remote_reconnect_result(const std::string& operation, const Json& result) {
    const std::string request_id = answer_request_id(result);
    if (!request_id.empty()) {
        const auto tomb = _remote_reconnect_tombstones.find(request_id);
        // Tested before the running attempt, since tombstones matter most when there is none. Id
        // and operation must both match. The entry is kept after a hit, so a repeated answer is
        // dropped too.
        if (tomb != _remote_reconnect_tombstones.end() && tomb->second == operation) return true;
    }
    if (!remote_reconnect_running()) return false;
    const std::string phase = phase_of(_remote_reconnect_attempt);
    const std::string disconnect_op = Dict::get_string(_remote_reconnect_attempt, "disconnect_operation");
    const std::string status_op = Dict::get_string(_remote_reconnect_attempt, "status_operation");
    const std::string join_op = Dict::get_string(_remote_reconnect_attempt, "join_operation");
    // An answer counts only in the phase that waits for it, so a status answer during "disconnect"
    // goes to the ordinary handling. In "transport" both later operations are claimed, which keeps
    // a late one from moving the record while the new session connects.
    const bool expected = (phase == "disconnect" && operation == disconnect_op) ||
                          (phase == "status" && operation == status_op) || (phase == "join" && operation == join_op) ||
                          (phase == "transport" && (operation == status_op || operation == join_op));
    if (!expected) return false;
    const std::string in_flight = trimmed_string(_remote_reconnect_attempt, "request_id");
    // The operation fits but the request is not the newest, so the answer is dropped without
    // advancing the phase. The comparison needs both ids; if either is missing, the answer is
    // taken as the awaited one.
    if (!in_flight.empty() && !request_id.empty() && in_flight != request_id) return true;
    if (phase == "transport") return true;

    const bool ok = Dict::get_bool(result, "ok", false);
    const std::string match_id = Dict::get_string(_remote_reconnect_attempt, "match_id");
    const std::string mode_id = Dict::get_string(_remote_reconnect_attempt, "mode_id");
    const std::int64_t slot = Dict::get_int(_remote_reconnect_attempt, "player_slot", -1);
    const std::string key = Dict::get_string(_remote_reconnect_attempt, "idempotency_key");
    const Json* raw_data = Dict::find(result, "data");

    if (phase == "disconnect") {
        // An error saying that the match is not active does not stop the attempt: the status read
        // that follows decides whether the match can still be joined. Any other failure ends it.
        if (!ok && Dict::get_string(result, "error") != "ranked_match_not_active") {
            _fail_remote_ranked_reconnect(RemoteAnswers::error_or(result, "fresh_ticket_disconnect_failed"));
            return true;
        }
        // Phase and id change before the next request starts, so the finished disconnect's id is
        // no longer the one that answers are compared with.
        _remote_reconnect_attempt["phase"] = "status";
        _remote_reconnect_attempt["request_id"] = "";
        const Json start = _dispatch_remote(status_op, Json::object(), "", Json{{"id", match_id}});
        if (!RemoteAnswers::started(start)) {
            _fail_remote_ranked_reconnect(RemoteAnswers::error_or(start, "fresh_ticket_status_start_failed"));
        } else {
            _remember_remote_reconnect_request(start, status_op);
        }
        return true;
    }
    if (phase == "status") {
        if (!ok) {
            _fail_remote_ranked_reconnect(RemoteAnswers::error_or(result, "fresh_ticket_status_failed"));
            return true;
        }
        std::string error;
        if (raw_data == nullptr || !raw_data->is_object()) {
            error = "fresh_ticket_status_invalid";
        } else if (Dict::get_string(*raw_data, "match_id") != match_id) {
            error = "fresh_ticket_match_mismatch";
        } else if (Dict::get_string(*raw_data, "mode_id") != mode_id ||
                   Dict::get_int(*raw_data, "player_slot", -1) != slot) {
            error = "fresh_ticket_session_mismatch";
        } else {
            const std::string status = Dict::get_string(*raw_data, "status");
            const std::string connection = Dict::get_string(*raw_data, "connection_state");
            // Joining again makes sense only while the match is waiting or active and the
            // authority no longer counts the player as connected. The token is tested for presence
            // only; the one handed to the transport comes from the join answer.
            if ((status != "waiting_for_players" && status != "active") ||
                (connection != "invited" && connection != "disconnected") ||
                Dict::get_string(*raw_data, "connection_token").empty()) {
                error = "fresh_ticket_not_available";
            }
        }
        if (!error.empty()) {
            _fail_remote_ranked_reconnect(error);
            return true;
        }
        _remote_reconnect_attempt["phase"] = "join";
        const Json start = _dispatch_remote(join_op, Json::object(), key + "_join", Json{{"id", match_id}});
        if (!RemoteAnswers::started(start)) {
            _fail_remote_ranked_reconnect(RemoteAnswers::error_or(start, "fresh_ticket_join_start_failed"));
        } else {
            _remember_remote_reconnect_request(start, join_op);
        }
        return true;
    }
    // phase "join"
    if (!ok) {
        _fail_remote_ranked_reconnect(RemoteAnswers::error_or(result, "fresh_ticket_join_failed"));
        return true;
    }
    std::string error;
    if (raw_data == nullptr || !raw_data->is_object()) {
        error = "fresh_ticket_join_invalid";
    } else if (Dict::get_string(*raw_data, "match_id") != match_id || Dict::get_string(*raw_data, "mode_id") != mode_id ||
               Dict::get_int(*raw_data, "player_slot", -1) != slot ||
               Dict::get_string(*raw_data, "connection_token").empty()) {
        error = "fresh_ticket_session_invalid";
    } else if (!remote_ranked_play_transport_ready()) {
        error = "ranked_play_transport_unavailable";
    }
    if (!error.empty()) {
        _fail_remote_ranked_reconnect(error);
        return true;
    }
    // Set before connecting, so status and join answers arriving from here on are claimed and
    // dropped.
    _remote_reconnect_attempt["phase"] = "transport";
    const Json session = *raw_data;
    // Only the session is replaced: the existing transport connects again, and no host is built
    // and no scene opened, unlike after an ordinary join.
    const Json start = remote_ranked_match_transport->connect_session(session);
    if (!RemoteAnswers::started(start)) {
        const std::string failed = RemoteAnswers::error_or(start, "fresh_ticket_transport_start_failed");
        _fail_remote_ranked_reconnect(failed);
        // A transport that had already dropped its old session reports no
        // state of its own; the player must not be left on "reconnecting".
        if (Dict::get_string(remote_ranked_state, "state") == "reconnecting") {
            _set_remote_ranked_state(Json{{"state", "disconnected"},
                                          {"session", remote_ranked_match_transport->session_snapshot()},
                                          {"error", failed}});
        }
        return true;
    }
    // The public record gets the reduced session without the token. The attempt is not retired
    // here but stays in "transport", and while the record reads "connecting" the capability check
    // refuses another reconnect.
    _set_remote_ranked_state(Json{{"state", "connecting"}, {"session", _public_ranked_session(session)}});
    return true;
}

}  // namespace qv
