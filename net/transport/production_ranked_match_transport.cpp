/*
 * Runs the client's end of one match at a time over a WebSocket. connect_session checks the
 * session and dials; from then on process_frame does the work on the main loop: it polls the peer,
 * sends the hello, and passes each frame to _handle_frame, which routes it by type. _state carries
 * the progress (idle, connecting, active, completed, or reconnecting, disconnected, error), and
 * _callback_on switches the per-frame work on and off. Snapshots are rebuilt, hashed and
 * acknowledged, while commands wait in _pending under their number for an answer. A lost
 * connection is dialled again after a delay, or, where providers are given, waits for a new
 * ticket.
 */
#include "net/transport/production_ranked_match_transport.hpp"

#include <algorithm>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "net/transport/websocket_client.hpp"
#include "sim/commands.hpp"

namespace qv {

namespace {
using ReadyState = WebSocketPeer::ReadyState;

// The session is stored as it was given, so validation, the dial and the mode checks each trim
// what they read.
std::string trimmed(const Json& dict, std::string_view key) { return PlainText::trimmed(Dict::get_string(dict, key)); }

// These characters need no escape in JSON text or in a URL, so a token that passes takes one byte
// per character in the hello.
bool is_token_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

std::string endpoint_host(const std::string& endpoint) {
    if (endpoint.rfind("wss://", 0) != 0) return {};
    std::string rest = endpoint.substr(6);
    rest = rest.substr(0, rest.find('/'));
    return rest.substr(0, rest.find('?'));
}
}  // namespace

// The certificate settings are worked out here once. A failure does not throw: it is kept in
// _tls_error, and configuration_status then refuses every session with it. With neither a root nor
// a name, _tls stays empty and _dial passes null.
ProductionRankedMatchTransport::ProductionRankedMatchTransport(
    std::vector<std::string> allowed_host_revisions, PeerFactory peer_factory, const std::string& tls_trust_root_path,
    const std::string& tls_certificate_name, FreshTicketProvider fresh_ticket_provider,
    ReconnectCapabilityProvider reconnect_capability_provider, Clock& clock)
    : _allowed_host_revisions(std::move(allowed_host_revisions)),
      _peer_factory(std::move(peer_factory)),
      _fresh_ticket_provider(std::move(fresh_ticket_provider)),
      _capability_provider(std::move(reconnect_capability_provider)),
      _clock(clock) {
    const std::string name = PlainText::lower_ascii(PlainText::trimmed(tls_certificate_name));
    if (!tls_trust_root_path.empty()) {
        // A custom root needs a certificate name to check against, so a root without one is
        // treated like a root that cannot be loaded.
        _tls = name.empty() ? std::nullopt : TlsClientSettings::custom_root(tls_trust_root_path, name);
        if (!_tls) _tls_error = "ranked_game_tls_trust_invalid";
        _tls_source = "custom";
        _name_override = name;
    } else if (!name.empty()) {
        _tls = TlsClientSettings::platform_default(name);
        _name_override = name;
    }
}

ProductionRankedMatchTransport::~ProductionRankedMatchTransport() = default;

// The highest slot, counted from 0: 1 stands for two players, 11 for twelve. An unknown mode gives
// -1, which lies below every valid slot, so the range checks in validate_session and
// _handle_match_complete refuse whatever they are given.
std::int64_t ProductionRankedMatchTransport::max_slot_of_mode(std::string_view mode_id) {
    if (mode_id == "ranked_duel_v1") return 1;
    if (mode_id == "casual_ffa_v1" || mode_id.rfind("clan_war_", 0) == 0) return 11;
    return -1;
}

bool ProductionRankedMatchTransport::is_safe_identifier(std::string_view text) {
    // all_of is true for an empty range, so the empty text needs its own refusal.
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

// Whether any session could be started with the constructor's arguments. validate_session asks
// this first, so a bad allowlist or certificate setting is reported ahead of any error in the
// session itself.
Json ProductionRankedMatchTransport::configuration_status() const {
    auto refuse = [](const std::string& error) { return Json{{"ready", false}, {"error", error}}; };
    if (_allowed_host_revisions.empty()) return refuse("ranked_host_revision_allowlist_missing");
    for (const auto& revision : _allowed_host_revisions) {
        if (!is_safe_identifier(revision) || revision.size() > 128) return refuse("ranked_host_revision_allowlist_invalid");
    }
    if (!_tls_error.empty()) return refuse(_tls_error);
    std::string validation = "platform_default_required";
    if (_tls_source == "custom") validation = "custom_ca_with_common_name_override";
    else if (!_name_override.empty()) validation = "platform_default_ca_with_common_name_override";
    return Json{{"ready", true},
                {"protocol_schema", PROTOCOL_SCHEMA},
                {"tls_validation", validation},
                {"tls_ca_source", _tls_source},
                {"tls_common_name_override", _name_override},
                {"allowed_host_revisions", _allowed_host_revisions},
                {"fresh_ticket_reconnect", _providers_given()}};
}

// Returns an empty text for a good session, otherwise the code of the first check that fails. It
// changes nothing, so it can be called while another session runs.
std::string ProductionRankedMatchTransport::validate_session(const Json& session) const {
    const Json status = configuration_status();
    if (!Dict::get_bool(status, "ready", false)) return Dict::get_string(status, "error", "ranked_transport_unavailable");
    const std::string endpoint = trimmed(session, "host_endpoint");
    // An @ could put user information in front of the host, and a # would start a fragment;
    // neither belongs in a host endpoint.
    if (endpoint.rfind("wss://", 0) != 0 || endpoint.size() > MAX_ENDPOINT_CHARS ||
        endpoint.find_first_of("@#") != std::string::npos) {
        return "ranked_host_endpoint_invalid";
    }
    const std::string match_id = trimmed(session, "match_id");
    if (!is_safe_identifier(match_id) || match_id.size() > MAX_MATCH_ID_CHARS) return "ranked_match_id_invalid";
    const std::string revision = trimmed(session, "host_revision");
    if (std::find(_allowed_host_revisions.begin(), _allowed_host_revisions.end(), revision) ==
        _allowed_host_revisions.end()) {
        return "ranked_host_revision_not_allowed";
    }
    const std::string mode = trimmed(session, "mode_id");
    // Checked before the slot, because max_slot_of_mode accepts any name that begins with
    // clan_war_, while MODE_IDS lists the exact modes.
    if (std::find(MODE_IDS.begin(), MODE_IDS.end(), mode) == MODE_IDS.end()) return "online_match_mode_invalid";
    const std::int64_t slot = Dict::get_int(session, "player_slot", -1);
    // A missing slot reads as -1 and is refused here. In ranked_duel_v1 slots 0 and 1 pass and 2
    // fails.
    if (slot < 0 || slot > max_slot_of_mode(mode)) return "ranked_player_slot_invalid";
    const std::string token = trimmed(session, "connection_token");
    if (token.size() < MIN_CONNECTION_TOKEN_CHARS || token.size() > MAX_CONNECTION_TOKEN_BYTES ||
        !std::all_of(token.begin(), token.end(), is_token_char)) {
        return "ranked_connection_token_invalid";
    }
    return {};
}

// ---- connection state ----

Json ProductionRankedMatchTransport::_reconnect_request() const {
    // What the providers are told about the session, and the base of every state event. The
    // connection token is left out on purpose of neither: both go to callbacks, which get only the
    // fields named here.
    return Json{{"state", _state},
                {"match_id", Dict::get_string(_session, "match_id")},
                {"mode_id", Dict::get_string(_session, "mode_id")},
                {"player_slot", _has_session() ? Dict::get_int(_session, "player_slot", -1) : -1},
                {"host_revision", Dict::get_string(_session, "host_revision")}};
}

// The provider may answer with a plain boolean or with an object holding "available"; any other
// answer counts as no.
bool ProductionRankedMatchTransport::_capability_check() const {
    if (!_providers_given() || !_has_session()) return false;
    const Json answer = _capability_provider(_reconnect_request());
    if (answer.is_boolean()) return answer.get<bool>();
    if (answer.is_object()) return Dict::get_bool(answer, "available", false);
    return false;
}

// With providers given, this calls the capability provider, so every state event or
// session_snapshot in one of the three states below runs it. The provider must not ask for
// session_snapshot in those states, as that would call it again.
bool ProductionRankedMatchTransport::_reconnect_available() const {
    if (_reconnect_disabled || _awaiting_fresh_ticket || !_has_session()) return false;
    if (_state != "reconnecting" && _state != "disconnected" && _state != "error") return false;
    return _providers_given() ? _capability_check() : true;
}

Json ProductionRankedMatchTransport::_connection_state() const {
    Json s = _reconnect_request();
    s["host"] = endpoint_host(Dict::get_string(_session, "host_endpoint"));
    s["pending_commands"] = static_cast<std::int64_t>(_pending.size());
    s["last_server_sequence"] = _last_server_sequence;
    s["reconnect_attempt"] = _reconnect_attempts;
    s["max_reconnect_attempts"] = MAX_RECONNECT_ATTEMPTS;
    s["reconnect_available"] = _reconnect_available();
    // Listeners learn whether there is a token, not its text.
    s["connection_token_present"] = !Dict::get_string(_session, "connection_token").empty();
    s["connection_token_persisted"] = false;
    return s;
}

Json ProductionRankedMatchTransport::session_snapshot() const { return _connection_state(); }

// Extras are written last, so a key that the state also has takes the value from the extras.
// Callers set _state first, because the event is built from the fields as they stand now.
void ProductionRankedMatchTransport::_emit(const Json& extras) {
    Json s = _connection_state();
    for (auto it = extras.begin(); it != extras.end(); ++it) s[it.key()] = it.value();
    session_state_changed.emit(s);
}

// ---- sockets ----

std::unique_ptr<WebSocketPeer> ProductionRankedMatchTransport::_make_peer() const {
    if (_peer_factory) return _peer_factory();
    return std::make_unique<WebSocketClient>(MAX_READ_BYTES);
}

int ProductionRankedMatchTransport::_dial(WebSocketPeer& peer) const {
    const std::string endpoint = trimmed(_session, "host_endpoint");
    // A peer from the factory is dialled without certificate settings; _tls reaches only the
    // built-in WebSocketClient.
    if (_peer_factory) return peer.dial(endpoint, nullptr);
    return peer.dial(endpoint, _tls ? &*_tls : nullptr);
}

// A peer in the middle of its closing handshake is moved to _closing_peers, where process_frame
// polls it until it is CLOSED. Destroying it here would cut the handshake short. A peer in any
// other state is destroyed at once.
void ProductionRankedMatchTransport::_drop_peer() {
    if (!_peer) return;
    if (_peer->ready_state() == ReadyState::CLOSING) _closing_peers.push_back(std::move(_peer));
    _peer.reset();
}

void ProductionRankedMatchTransport::_close_peer(int code, const std::string& reason) {
    if (!_peer) return;
    const auto rs = _peer->ready_state();
    // Close is called only on a peer that is still connecting or open; one that is already closing
    // keeps the code and reason it has.
    if (rs == ReadyState::CONNECTING || rs == ReadyState::OPEN) {
        _peer->close(code, PlainText::cut_chars(reason, MatchProtocol::MAX_CLOSE_REASON_CHARS));
    }
    _drop_peer();
}

// Ends the connection without an event and without touching _state or _session. The caller must
// set the new state and emit it, so listeners see one change instead of two.
void ProductionRankedMatchTransport::_end_quietly(const std::string& close_reason) {
    _close_peer(MatchProtocol::NORMAL_CLOSE_CODE, close_reason);
    _callback_on = false;
    _pending.clear();
    _reconnect_attempts = 0;
    _next_attempt_ms = 0;
    _awaiting_fresh_ticket = false;
}

// Forgets the session after a dial that could not start. The peer must be gone already, as this
// does not close it. The command numbering is left alone, so a later join of the same match goes
// on counting.
void ProductionRankedMatchTransport::_clear_session() {
    _session = Json::object();
    _state = "idle";
    _newest_tick = 0;
    _history.clear();
    _history_order.clear();
    _pending.clear();
    _reconnect_attempts = 0;
    _next_attempt_ms = 0;
    _awaiting_fresh_ticket = false;
    _reconnect_disabled = true;
    _callback_on = false;
}

// Resets what belongs to a single connection. Server sequences start over, and the snapshot
// history is emptied, so the first snapshot on a new connection has to be a full one: a delta
// would find no base. The attempt count stays, since only a valid server hello proves that the
// reconnect worked.
void ProductionRankedMatchTransport::_start_connection_fields() {
    _state = "connecting";
    _dial_ms = _clock.monotonic_ms();
    _opened_ms = -1;
    _hello_sent = false;
    _last_server_sequence = 0;
    _newest_tick = 0;
    _history.clear();
    _history_order.clear();
}

// Starts a new session, and is also how a session with a fresh ticket takes over after
// retry_reconnect_now. "started" means that the dial began; the session becomes active later, when
// process_frame reads the server hello.
Json ProductionRankedMatchTransport::connect_session(const Json& join_session) {
    const std::string error = validate_session(join_session);
    if (!error.empty()) return Json{{"started", false}, {"error", error}};
    // Comes after validation, so a refused join leaves the running session untouched. From here on
    // the old one is gone, even if the new dial fails.
    _end_quietly("session_replaced");
    _reconnect_disabled = false;
    _awaiting_fresh_ticket = false;
    _session = join_session;
    // Numbering goes on within one match (the server counts per match) and
    // starts again at 1 for another match.
    const std::string match_id = trimmed(join_session, "match_id");
    if (match_id != _numbering_match_id) {
        _numbering_match_id = match_id;
        _next_command_id = 1;
        _last_spent_command_id = 0;
    }
    _peer = _make_peer();
    if (!_peer) {
        _clear_session();
        return Json{{"started", false}, {"error", "websocket_peer_unavailable"}};
    }
    const int dial_error = _dial(*_peer);
    if (dial_error != 0) {
        _peer.reset();
        _clear_session();
        return Json{{"started", false}, {"error", "websocket_connect_start_" + std::to_string(dial_error)}};
    }
    _start_connection_fields();
    _pending.clear();
    _reconnect_attempts = 0;
    _next_attempt_ms = 0;
    // Without this process_frame would return before polling the new peer.
    _callback_on = true;
    _emit();
    return Json{{"started", true},
                {"match_id", Dict::get_string(_session, "match_id")},
                {"mode_id", Dict::get_string(_session, "mode_id")},
                {"state", "connecting"}};
}

// Ends the session at the player's side and rules out a reconnect until the next connect_session.
// _session is kept, so the state event still names the match.
void ProductionRankedMatchTransport::disconnect_session(const std::string& reason) {
    const std::string cut = PlainText::cut_chars(reason, MatchProtocol::MAX_CLOSE_REASON_CHARS);
    _reconnect_disabled = true;
    _end_quietly(cut);
    _state = "disconnected";
    _emit(Json{{"close_reason", cut}});
}

// Gives up on a connection that broke the protocol or ran out of time. No retry is scheduled, but
// the session stays and _reconnect_disabled is not set, so retry_reconnect_now can still be used.
void ProductionRankedMatchTransport::_protocol_failure(const std::string& code) {
    _state = "error";
    _close_peer(PROTOCOL_CLOSE_CODE, code);
    _callback_on = false;
    _pending.clear();
    _reconnect_attempts = 0;
    _next_attempt_ms = 0;
    _awaiting_fresh_ticket = false;
    _emit(Json{{"error", code}});
}

// ---- reconnect ----

Json ProductionRankedMatchTransport::retry_reconnect_now() {
    // Has two courses. With providers it asks for a fresh ticket and waits for connect_session to
    // bring the new session; without them it lets process_frame dial the same session again.
    auto refuse = [](const std::string& error) { return Json{{"started", false}, {"error", error}}; };
    if (!_has_session()) return refuse("ranked_session_missing");
    if (_reconnect_disabled) return refuse("ranked_reconnect_disabled");
    if (_state == "active") return refuse("ranked_session_already_active");
    if (_state == "connecting") return refuse("ranked_session_already_connecting");
    if (_providers_given()) {
        if (!_capability_check()) return refuse("fresh_ticket_reconnect_unavailable");
        _end_quietly("fresh_ticket_reconnect");
        _state = "reconnecting";
        // Set before the provider is called, because the provider may report a failure within that
        // call, and fail_fresh_ticket_reconnect ignores one that arrives when nothing is being
        // waited for. It also keeps process_frame from dialling with the old ticket.
        _awaiting_fresh_ticket = true;
        _next_attempt_ms = 0;
        _callback_on = false;
        _emit(Json{{"manual_retry", true}, {"awaiting_fresh_ticket", true}});
        const Json answer = _fresh_ticket_provider(_reconnect_request());
        if (!answer.is_object() || !Dict::get_bool(answer, "started", false)) {
            std::string error = "fresh_ticket_reconnect_start_failed";
            // The provider's own error is used only when it is non-empty text; otherwise the
            // general code above stands.
            if (answer.is_object() && Dict::find(answer, "error") && answer["error"].is_string() &&
                !answer["error"].get<std::string>().empty()) {
                error = answer["error"].get<std::string>();
            }
            fail_fresh_ticket_reconnect(error);
            return refuse(error);
        }
        return Json{{"started", true}, {"state", "reconnecting"}, {"awaiting_fresh_ticket", true}};
    }
    // This also sets the attempt count to 0, so a manual retry gets the full number of automatic
    // attempts again. With _next_attempt_ms at 0 the next process_frame dials without a delay.
    _end_quietly("manual_reconnect");
    _state = "reconnecting";
    _next_attempt_ms = 0;
    _callback_on = true;
    _emit(Json{{"manual_retry", true}, {"retry_in_ms", 0}});
    return Json{{"started", true}, {"state", "reconnecting"}};
}

void ProductionRankedMatchTransport::fail_fresh_ticket_reconnect(const std::string& error) {
    // A late failure is ignored once connect_session has moved the state on to connecting, so it
    // cannot knock out the new connection.
    if (!_awaiting_fresh_ticket && _state != "reconnecting") return;
    _awaiting_fresh_ticket = false;
    _state = "disconnected";
    _callback_on = false;
    _emit(Json{{"error", PlainText::cut_chars(error, MatchProtocol::MAX_CLOSE_REASON_CHARS)}});
}

// Plans the next dial and returns true, or returns false and changes nothing: when providers
// handle reconnects, when there is no session, or when the attempts are used up. The caller must
// then settle the final state.
bool ProductionRankedMatchTransport::_schedule_reconnect(int close_code, const std::string& close_reason) {
    if (_providers_given() || !_has_session() || _reconnect_attempts >= MAX_RECONNECT_ATTEMPTS) return false;
    _pending.clear();
    // The check above keeps the index below MAX_RECONNECT_ATTEMPTS, so the table needs an entry
    // for each attempt. The count rises in _attempt_reconnect, not here: the first loss uses entry
    // 0, and a failed first attempt leads to entry 1.
    const std::int64_t delay = RECONNECT_BACKOFF_MS[static_cast<std::size_t>(_reconnect_attempts)];
    _next_attempt_ms = _clock.monotonic_ms() + delay;
    _state = "reconnecting";
    _callback_on = true;
    _emit(Json{{"close_code", close_code},
               {"close_reason", PlainText::cut_chars(close_reason, MatchProtocol::MAX_CLOSE_REASON_CHARS)},
               {"retry_in_ms", delay}});
    return true;
}

void ProductionRankedMatchTransport::_attempt_reconnect() {
    // Counted before the dial, so an attempt that cannot even start uses up its turn and the next
    // wait takes the next table entry.
    ++_reconnect_attempts;
    auto give_up = [this](int code, const std::string& reason) {
        if (_schedule_reconnect(code, reason)) return;
        _state = "disconnected";
        _callback_on = false;
        _emit(Json{{"close_reason", reason}});
    };
    _peer = _make_peer();
    if (!_peer) return give_up(-1, "websocket_peer_unavailable");
    const int error = _dial(*_peer);
    if (error != 0) {
        _peer.reset();
        return give_up(error, "reconnect_start_failed");
    }
    _start_connection_fields();
    _emit(Json{{"reconnecting", true}});
}

// ---- per frame ----

void ProductionRankedMatchTransport::process_frame() {
    // Runs ahead of the _callback_on check, so that closing handshakes finish even after the
    // session has ended.
    for (auto& closing : _closing_peers) closing->poll();
    std::erase_if(_closing_peers, [](const auto& p) { return p->ready_state() == ReadyState::CLOSED; });
    if (!_callback_on) return;
    const std::int64_t now = _clock.monotonic_ms();
    if (!_peer) {
        // While a fresh ticket is awaited there is nothing to dial; without a peer and without a
        // planned reconnect the per-frame work switches itself off.
        if (_state == "reconnecting" && !_awaiting_fresh_ticket) {
            if (now >= _next_attempt_ms) _attempt_reconnect();
            return;
        }
        _callback_on = false;
        return;
    }
    _peer->poll();
    switch (_peer->ready_state()) {
        case ReadyState::CONNECTING:
            if (now - _dial_ms > CONNECT_TIMEOUT_MS) _protocol_failure("ranked_host_connect_timeout");
            return;
        case ReadyState::OPEN: {
            // The hello goes out once per connection, on the first frame that finds the socket
            // open. The wait for the server's answer is measured from here, not from the dial.
            if (!_hello_sent) {
                Json hello = MatchProtocol::message(MatchProtocol::TYPE_CLIENT_HELLO);
                hello["match_id"] = Dict::get_string(_session, "match_id");
                hello["player_slot"] = Dict::get_int(_session, "player_slot", -1);
                hello["connection_token"] = Dict::get_string(_session, "connection_token");
                hello["client_revision"] = std::string(MatchProtocol::CLIENT_REVISION);
                hello["host_revision"] = Dict::get_string(_session, "host_revision");
                const std::string error = _send(hello, MAX_COMMAND_BYTES);
                if (!error.empty()) return _protocol_failure(error);
                _hello_sent = true;
                _opened_ms = now;
            }
            if (_state == "connecting" && now - _opened_ms > SERVER_HELLO_TIMEOUT_MS) {
                return _protocol_failure("ranked_server_hello_timeout");
            }
            _read_frames();
            return;
        }
        case ReadyState::CLOSING:
            return;
        case ReadyState::CLOSED: {
            // Read before the reset, which destroys the peer that holds them.
            const int code = _peer->close_code();
            const std::string reason = _peer->close_reason();
            _peer.reset();
            // Only a loss while connecting or active is worth a retry. After completed the
            // server's closing is the expected end, and the state is kept below without another
            // event.
            if ((_state == "connecting" || _state == "active") && _schedule_reconnect(code, reason)) return;
            _callback_on = false;
            if (_state != "completed" && _state != "error" && _state != "disconnected") {
                _state = "disconnected";
                _emit(Json{{"close_code", code},
                           {"close_reason", PlainText::cut_chars(reason, MatchProtocol::MAX_CLOSE_REASON_CHARS)}});
            }
            return;
        }
    }
}

// Returns an empty text on success, otherwise an error code. The limit applies to the bytes of the
// canonical text, the form that is sent.
std::string ProductionRankedMatchTransport::_send(const Json& message, std::size_t limit) {
    if (!_peer || _peer->ready_state() != ReadyState::OPEN) return "ranked_socket_not_open";
    const std::string text = JsonText::canonical(message);
    if (text.size() > limit) return "ranked_packet_too_large";
    const int error = _peer->send_text(text);
    if (error != 0) return "ranked_socket_send_" + std::to_string(error);
    return {};
}

void ProductionRankedMatchTransport::_read_frames() {
    int handled = 0;
    // _peer is tested on each round because a frame's handler can drop it through
    // _protocol_failure. Frames beyond the limit stay queued for the next call, so a burst cannot
    // hold up the main loop.
    while (_peer && _peer->frames_waiting() > 0 && handled < MAX_PACKETS_PER_FRAME) {
        ++handled;
        if (!_handle_frame(_peer->take_frame())) break;
    }
}

// True lets _read_frames go on to the next frame; false stops it for this call, in nearly all
// cases because the connection has just been failed. The checks run from size to JSON, schema,
// type and match, so a handler can rely on all of them.
bool ProductionRankedMatchTransport::_handle_frame(const WebSocketFrame& frame) {
    if (frame.byte_size == 0 || frame.byte_size > MAX_READ_BYTES || frame.text.empty()) {
        _protocol_failure("ranked_packet_size_invalid");
        return false;
    }
    const auto parsed = MatchProtocol::parse_object(frame.text);
    if (!parsed) {
        _protocol_failure("ranked_packet_json_invalid");
        return false;
    }
    const Json& message = *parsed;
    if (Dict::get_int(message, "schema", 0) != PROTOCOL_SCHEMA) {
        _protocol_failure("ranked_protocol_schema_invalid");
        return false;
    }
    const std::string type = Dict::get_string(message, "type");
    // Answered before the match and state checks, so a ping needs no match_id and works before the
    // server hello too.
    if (type == MatchProtocol::TYPE_PING) {
        Json pong = MatchProtocol::message(MatchProtocol::TYPE_PONG);
        pong["nonce"] = PlainText::cut_chars(Dict::get_string(message, "nonce"), MatchProtocol::MAX_NONCE_CHARS);
        if (!_send(pong, MAX_COMMAND_BYTES).empty()) {
            _protocol_failure("ranked_pong_failed");
            return false;
        }
        return true;
    }
    if (Dict::get_string(message, "match_id") != Dict::get_string(_session, "match_id")) {
        _protocol_failure("ranked_message_match_mismatch");
        return false;
    }
    if (type == MatchProtocol::TYPE_SERVER_HELLO) return _handle_server_hello(message);
    if (type == MatchProtocol::TYPE_SNAPSHOT || type == MatchProtocol::TYPE_COMMAND_ACK ||
        type == MatchProtocol::TYPE_MATCH_COMPLETE) {
        if (_state != "active") return false;  // dropped; the next frame waits for the next call
        const std::int64_t sequence = Dict::get_int(message, "server_sequence", -1);
        // Sequences must rise but may skip: after 7, 9 is accepted, and 8 then fails. A missing
        // sequence reads as -1 and fails as well, since the last one is never below 0.
        if (sequence <= _last_server_sequence) {
            _protocol_failure("ranked_server_sequence_replayed");
            return false;
        }
        _last_server_sequence = sequence;
        if (type == MatchProtocol::TYPE_SNAPSHOT) return _handle_snapshot(message, sequence);
        if (type == MatchProtocol::TYPE_COMMAND_ACK) return _handle_command_ack(message, sequence);
        return _handle_match_complete(message, sequence);
    }
    _protocol_failure("ranked_message_type_unknown");
    return false;
}

bool ProductionRankedMatchTransport::_handle_server_hello(const Json& message) {
    const Json* accepted = Dict::find(message, "accepted");
    // The state must still be connecting, so a second hello on an active connection fails. The
    // slot defaults differ (-2 and -1), so two missing slots do not count as a match.
    const bool valid = _state == "connecting" && accepted && accepted->is_boolean() && accepted->get<bool>() &&
                       Dict::get_int(message, "player_slot", -2) == Dict::get_int(_session, "player_slot", -1) &&
                       Dict::get_string(message, "host_revision") == Dict::get_string(_session, "host_revision");
    if (!valid) {
        _protocol_failure("ranked_server_hello_invalid");
        return false;
    }
    const std::int64_t sequence = Dict::get_int(message, "server_sequence", 0);
    if (sequence < 0) {
        _protocol_failure("ranked_server_sequence_invalid");
        return false;
    }
    // Later messages must be numbered above the hello's own sequence; a hello without one starts
    // the count at 0.
    _last_server_sequence = sequence;
    _reconnect_attempts = 0;
    _state = "active";
    _emit();
    return true;
}

// Rebuilds the snapshot, proves it by its hash, stores it, acknowledges it and only then hands it
// to listeners. Any failed step ends the connection, so listeners see no snapshot that was not
// verified.
bool ProductionRankedMatchTransport::_handle_snapshot(const Json& message, std::int64_t sequence) {
    const std::int64_t tick = Dict::get_int(message, "tick", -1);
    const std::string hash = PlainText::lower_ascii(Dict::get_string(message, "state_hash"));
    const std::string kind = Dict::get_string(message, "snapshot_kind", MatchProtocol::KIND_FULL);
    const std::int64_t base_tick = Dict::get_int(message, "base_tick", -1);
    auto invalid = [this](const char* code) {
        _protocol_failure(code);
        return false;
    };
    // The same tick may come again, an older one may not: with the newest at 120, 120 passes and
    // 119 fails.
    if (tick < _newest_tick || !MatchProtocol::is_hash_hex(hash) ||
        (kind != MatchProtocol::KIND_FULL && kind != MatchProtocol::KIND_DELTA)) {
        return invalid("ranked_snapshot_invalid");
    }
    Json snapshot;
    if (kind == MatchProtocol::KIND_FULL) {
        const Json* full = Dict::find(message, "snapshot");
        // A full snapshot stands on its own, so one that names a base tick is refused.
        if (!full || !full->is_object() || base_tick != -1) return invalid("ranked_snapshot_invalid");
        snapshot = *full;
    } else {
        const Json* changed = Dict::find(message, "changed");
        const Json* removed = Dict::find(message, "removed");
        // The base must be a snapshot that this connection received and still holds; one already
        // pushed out of the history counts as missing.
        if (!changed || !changed->is_object() || !removed || !removed->is_array() || base_tick < 0 ||
            _history.find(base_tick) == _history.end()) {
            return invalid("ranked_snapshot_delta_base_missing");
        }
        auto rebuilt = MatchProtocol::apply_delta(_history.at(base_tick), *changed, *removed);
        if (!rebuilt) return invalid("ranked_snapshot_invalid");
        snapshot = std::move(*rebuilt);
    }
    // Covers the rebuilt whole, not the delta, so a wrong base or a lost key shows up here, before
    // anything is stored for later deltas to build on.
    if (MatchProtocol::snapshot_hash(snapshot) != hash) return invalid("ranked_snapshot_hash_mismatch");

    _newest_tick = tick;
    // A repeated tick replaces its snapshot but is not queued twice; a second entry in the order
    // would later erase the tick while it was still counted as held.
    if (_history.find(tick) == _history.end()) _history_order.push_back(tick);
    _history[tick] = snapshot;
    // Ticks do not go back within a connection, so the front of the queue is the oldest.
    while (_history_order.size() > SNAPSHOT_HISTORY_LIMIT) {
        _history.erase(_history_order.front());
        _history_order.pop_front();
    }
    // As canonical text these five keys are the exact form that MatchProtocol::read_snapshot_ack
    // reads; an extra key would make it answer nullopt and leave the message to the general
    // parser.
    Json ack = MatchProtocol::message(MatchProtocol::TYPE_SNAPSHOT_ACK, Dict::get_string(_session, "match_id"));
    ack["server_tick"] = tick;
    ack["state_hash"] = hash;
    if (!_send(ack, MAX_PACKET_BYTES).empty()) return invalid("ranked_snapshot_ack_failed");
    // The history has its own copy by now, so the snapshot can be moved into the event.
    snapshot_received.emit(Json{{"tick", tick},
                                {"snapshot_kind", kind},
                                {"base_tick", base_tick},
                                {"state_hash", hash},
                                {"snapshot", std::move(snapshot)},
                                {"server_sequence", sequence}});
    return true;
}

bool ProductionRankedMatchTransport::_handle_command_ack(const Json& message, std::int64_t sequence) {
    const std::int64_t command_id = Dict::get_int(message, "command_id", 0);
    // The oldest command sent under the id: answers come in sending order.
    const auto sent = command_id < 1 ? _pending.end() : _pending.lower_bound(command_id);
    // lower_bound may land on a higher number: with 5 and 8 pending, an answer for 6 finds 8, so
    // the number itself has to be compared.
    if (sent == _pending.end() || sent->first != command_id) {
        _protocol_failure("ranked_command_ack_unknown");
        return false;
    }
    // Copied first, because the erase makes the iterator invalid.
    const std::int64_t round = sent->second.round;
    _pending.erase(sent);
    const bool accepted = Dict::get_bool(message, "accepted", false);
    const std::string reason =
        PlainText::cut_chars(Dict::get_string(message, "reason"), MatchProtocol::MAX_ACK_REASON_CHARS);
    if (accepted || !MatchProtocol::leaves_number_unspent(reason)) {
        _last_spent_command_id = std::max(_last_spent_command_id, command_id);
    } else if (round == _numbering_round) {
        // The server still expects the number after the last spent one; the
        // commands sent after this one will all be refused as out of order.
        _next_command_id = _last_spent_command_id + 1;
        // Say 4 was the last number spent and 5, 6 and 7 are under way when 5 is refused unspent:
        // the next command is 5 again, in a new round. The refusals of 6 and 7 carry the old round
        // and so do not set the numbering back a second time, even if a new 5 has been sent
        // meanwhile.
        ++_numbering_round;
    }
    command_acknowledged.emit(
        Json{{"command_id", command_id}, {"accepted", accepted}, {"reason", reason}, {"server_sequence", sequence}});
    return true;
}

bool ProductionRankedMatchTransport::_handle_match_complete(const Json& message, std::int64_t sequence) {
    const std::string digest = PlainText::lower_ascii(Dict::get_string(message, "result_digest"));
    const std::int64_t winner = Dict::get_int(message, "winner_slot", -1);
    const std::int64_t max_slot = max_slot_of_mode(trimmed(_session, "mode_id"));
    // A result without a winner_slot reads as -1 and is refused, as is a slot beyond the mode's
    // last one.
    if (!MatchProtocol::is_hash_hex(digest) || winner < 0 || winner > max_slot) {
        _protocol_failure("ranked_match_result_invalid");
        return false;
    }
    // Set before both signals, so a listener that asks for the state sees completed. The socket is
    // not closed here; process_frame keeps polling it, and the server's closing then starts no
    // reconnect.
    _state = "completed";
    const Json result{{"match_id", Dict::get_string(_session, "match_id")},
                      {"winner_slot", winner},
                      {"result_digest", digest},
                      {"server_sequence", sequence}};
    match_completed.emit(result);
    _emit(Json{{"result", result}});
    return true;
}

// ---- commands ----

Json ProductionRankedMatchTransport::submit_command(const Json& command) {
    // Checks a command, numbers it, sends it and files it in _pending. "accepted" here says that
    // it was sent; the server's verdict comes later through command_acknowledged.
    auto refuse = [](const std::string& error) { return Json{{"accepted", false}, {"error", error}}; };
    if (_state != "active" || !_peer) return refuse("ranked_session_not_active");
    if (_pending.size() >= MAX_PENDING_COMMANDS) return refuse("ranked_command_window_full");
    Json copy = command.is_object() ? command : Json::object();
    const std::string type = Dict::get_string(copy, "type");
    if (std::find(SimCommand::TYPES.begin(), SimCommand::TYPES.end(), type) == SimCommand::TYPES.end()) {
        return refuse("ranked_command_type_invalid");
    }
    if (Dict::get_int(copy, "player_id", -1) != Dict::get_int(_session, "player_slot", -1)) {
        return refuse("ranked_command_player_mismatch");
    }
    // A missing payload becomes an empty object, but one of another type is refused. The change is
    // made to the copy, not to the caller's command.
    if (!Dict::has(copy, "payload")) copy["payload"] = Json::object();
    if (!copy["payload"].is_object()) return refuse("ranked_command_payload_invalid");
    if (trimmed(_session, "mode_id") == "ranked_duel_v1" && type == SimCommand::TYPE_SET_ARMY_CONTROL_MODE) {
        const std::string mode = Dict::get_string(copy["payload"], "mode");
        // Lists what is allowed, so a missing or unknown mode is refused along with full auto.
        if (mode != "manual" && mode != "semi_auto") return refuse("full_auto_unavailable_in_ranked");
    }
    const std::int64_t given_id = Dict::get_int(copy, "client_command_id", 0);
    if (given_id < 0) return refuse("ranked_command_id_invalid");
    // A number of 0 or none asks for the next free one; a positive number from the caller is used
    // as it is.
    const std::int64_t command_id = given_id > 0 ? given_id : _next_command_id;
    copy["client_command_id"] = command_id;
    // Keeps automatic numbers above any given one: with 5 next, a given 9 makes 10 the next, while
    // a given 3 leaves 5.
    _next_command_id = std::max(_next_command_id, command_id + 1);
    const auto same = _pending.equal_range(command_id);
    // The same number may be pending from an older round, where its refusal is still on the way.
    // Only a repeat within the current round is a duplicate.
    if (std::any_of(same.first, same.second, [this](const auto& p) { return p.second.round == _numbering_round; })) {
        return refuse("ranked_command_id_duplicate");
    }
    Json message = MatchProtocol::message(MatchProtocol::TYPE_COMMAND, Dict::get_string(_session, "match_id"));
    message["player_slot"] = Dict::get_int(_session, "player_slot", -1);
    message["command_id"] = command_id;
    // The tick of the last verified snapshot, or 0 when this connection has not had one yet.
    message["client_tick"] = _newest_tick;
    message["command"] = std::move(copy);
    const std::string error = _send(message, MAX_COMMAND_BYTES);
    if (!error.empty()) return refuse(error);
    // Filed only after the send succeeded, so a command that never left does not take up the
    // window waiting for an answer. The round tells _handle_command_ack which numbering it belongs
    // to.
    _pending.emplace(command_id, Pending{_clock.monotonic_ms(), type, _numbering_round});
    return Json{{"accepted", true}, {"command_id", command_id}};
}

// Takes no command number and leaves nothing in _pending, so no command_acknowledged follows from
// it; "accepted" says only that the message was sent.
Json ProductionRankedMatchTransport::surrender() {
    if (_state != "active" || !_peer) return Json{{"accepted", false}, {"error", "ranked_session_not_active"}};
    const std::string error =
        _send(MatchProtocol::message(MatchProtocol::TYPE_SURRENDER, Dict::get_string(_session, "match_id")),
              MAX_COMMAND_BYTES);
    if (!error.empty()) return Json{{"accepted", false}, {"error", error}};
    return Json{{"accepted", true}};
}

}  // namespace qv
