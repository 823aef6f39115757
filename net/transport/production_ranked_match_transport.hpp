#pragma once
// The client end of the authoritative match protocol. The application object
// makes one for the whole run; it carries one join session at a time: it
// validates the session, opens a secure WebSocket to the game server, says
// hello, sends the player's commands, rebuilds and verifies the server's full
// and delta snapshots, acknowledges them and notices the end of the match.
// A lost connection is resumed either with a fresh ticket fetched by the
// application object or by timed retries of its own.
//
// Main thread only: `process_frame` is the per-frame callback, and does
// nothing while `frame_callback_enabled()` is false.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "core/signal.hpp"
#include "net/transport/match_protocol.hpp"
#include "net/transport/ranked_match_transport.hpp"
#include "net/transport/tls_client_settings.hpp"
#include "net/transport/websocket_peer.hpp"

namespace qv {

class ProductionRankedMatchTransport final : public RankedMatchTransport {
public:
    static constexpr std::int64_t PROTOCOL_SCHEMA = MatchProtocol::SCHEMA;
    static constexpr std::size_t MAX_PACKET_BYTES = MatchProtocol::MAX_PACKET_BYTES;
    // Largest frame read: the server's frame limit (see MatchProtocol).
    static constexpr std::size_t MAX_READ_BYTES = MatchProtocol::MAX_SERVER_FRAME_BYTES;
    static constexpr std::size_t MAX_COMMAND_BYTES = MatchProtocol::MAX_COMMAND_BYTES;
    static constexpr std::size_t MAX_CONNECTION_TOKEN_BYTES = MatchProtocol::MAX_CONNECTION_TOKEN_BYTES;
    static constexpr std::size_t MIN_CONNECTION_TOKEN_CHARS = 32;
    static constexpr std::size_t MAX_PENDING_COMMANDS = MatchProtocol::MAX_PENDING_COMMANDS;
    static constexpr int MAX_PACKETS_PER_FRAME = MatchProtocol::MAX_PACKETS_PER_FRAME;
    static constexpr std::int64_t CONNECT_TIMEOUT_MS = 12000;
    // Longest wait for "server_hello" once the socket is open: a server that
    // accepts and then stays silent must not hold the player forever.
    static constexpr std::int64_t SERVER_HELLO_TIMEOUT_MS = 15000;
    static constexpr int PROTOCOL_CLOSE_CODE = MatchProtocol::PROTOCOL_CLOSE_CODE;
    static constexpr int MAX_RECONNECT_ATTEMPTS = 3;
    static constexpr std::array<std::int64_t, 3> RECONNECT_BACKOFF_MS = {500, 1500, 3000};
    static constexpr std::size_t SNAPSHOT_HISTORY_LIMIT = MatchProtocol::SNAPSHOT_HISTORY_LIMIT;
    static constexpr std::size_t MAX_ENDPOINT_CHARS = 2048;
    static constexpr std::size_t MAX_MATCH_ID_CHARS = 128;
    static constexpr std::array<std::string_view, 7> MODE_IDS = {
        "ranked_duel_v1",  "casual_ffa_v1",   "clan_war_2v2_v1", "clan_war_3v3_v1",
        "clan_war_4v4_v1", "clan_war_5v5_v1", "clan_war_6v6_v1",
    };

    using PeerFactory = std::function<std::unique_ptr<WebSocketPeer>()>;
    // The two reconnect providers of the application object. The fresh-ticket
    // provider answers {"started", "error"} at once and later calls
    // `connect_session` or `fail_fresh_ticket_reconnect`; the capability
    // provider answers a boolean (or {"available"}) without side effects.
    using FreshTicketProvider = std::function<Json(const Json& reconnect_request)>;
    using ReconnectCapabilityProvider = std::function<Json(const Json& reconnect_request)>;

    explicit ProductionRankedMatchTransport(std::vector<std::string> allowed_host_revisions = {},
                                            PeerFactory peer_factory = nullptr,
                                            const std::string& tls_trust_root_path = {},
                                            const std::string& tls_certificate_name = {},
                                            FreshTicketProvider fresh_ticket_provider = nullptr,
                                            ReconnectCapabilityProvider reconnect_capability_provider = nullptr,
                                            Clock& clock = SystemClock::instance());
    ~ProductionRankedMatchTransport() override;

    // The signals of `RankedMatchTransport`: the connection state with its
    // extras after every change of state, snapshots, acknowledgements, result.
    Json configuration_status() const override;
    Json connect_session(const Json& join_session) override;
    void disconnect_session(const std::string& reason = "client_disconnect") override;
    Json session_snapshot() const override;
    Json submit_command(const Json& command) override;
    Json surrender() override;
    Json retry_reconnect_now() override;
    void fail_fresh_ticket_reconnect(const std::string& error = "fresh_ticket_reconnect_failed") override;

    void process_frame() override;
    bool frame_callback_enabled() const { return _callback_on; }
    const std::string& state() const { return _state; }
    std::int64_t next_command_id() const { return _next_command_id; }

    // The highest slot of a mode, -1 for a mode the transport does not know.
    static std::int64_t max_slot_of_mode(std::string_view mode_id);
    // A non-empty text of ASCII letters, digits, "-", "_" and ".".
    static bool is_safe_identifier(std::string_view text);
    // The error of a join session, empty when it is valid.
    std::string validate_session(const Json& session) const;

private:
    struct Pending {
        std::int64_t sent_msec = 0;
        std::string type;
        // The numbering round it was sent in (see `_numbering_round`).
        std::int64_t round = 0;
    };

    bool _providers_given() const { return _fresh_ticket_provider && _capability_provider; }
    bool _has_session() const { return _session.is_object() && !_session.empty(); }
    Json _connection_state() const;
    Json _reconnect_request() const;
    bool _capability_check() const;
    bool _reconnect_available() const;
    void _emit(const Json& extras = Json::object());

    std::unique_ptr<WebSocketPeer> _make_peer() const;
    int _dial(WebSocketPeer& peer) const;
    void _drop_peer();
    void _close_peer(int code, const std::string& reason);
    void _end_quietly(const std::string& close_reason);
    void _clear_session();
    void _start_connection_fields();
    void _protocol_failure(const std::string& code);
    bool _schedule_reconnect(int close_code, const std::string& close_reason);
    void _attempt_reconnect();

    std::string _send(const Json& message, std::size_t limit);
    void _read_frames();
    // False when the frame was not handled: it failed or was dropped.
    bool _handle_frame(const WebSocketFrame& frame);
    bool _handle_server_hello(const Json& message);
    bool _handle_snapshot(const Json& message, std::int64_t sequence);
    bool _handle_command_ack(const Json& message, std::int64_t sequence);
    bool _handle_match_complete(const Json& message, std::int64_t sequence);

    std::vector<std::string> _allowed_host_revisions;
    PeerFactory _peer_factory;
    std::optional<TlsClientSettings> _tls;
    std::string _tls_error;
    std::string _tls_source = "platform_default";
    std::string _name_override;
    FreshTicketProvider _fresh_ticket_provider;
    ReconnectCapabilityProvider _capability_provider;
    Clock& _clock;

    Json _session = Json::object();
    std::string _state = "idle";
    std::unique_ptr<WebSocketPeer> _peer;
    // Peers closed by this end, polled until their closing handshake ends.
    std::vector<std::unique_ptr<WebSocketPeer>> _closing_peers;
    bool _callback_on = false;
    std::int64_t _dial_ms = 0;
    std::int64_t _opened_ms = -1;
    bool _hello_sent = false;
    std::int64_t _last_server_sequence = 0;
    std::int64_t _newest_tick = 0;
    std::map<std::int64_t, Json> _history;
    std::deque<std::int64_t> _history_order;
    // Command id to the commands sent under it, oldest first: after a
    // renumbering a new command may share the id of one still in flight, and
    // the server answers them in the order they were sent.
    std::multimap<std::int64_t, Pending> _pending;
    std::int64_t _next_command_id = 1;
    // The server takes only the number after the last one that reached its
    // simulation. The highest number known to have reached it, and the round
    // of numbering: a refusal that left its number unspent starts a new round
    // after that number, and the answers of the old round's later commands
    // (refused as out of order) change nothing.
    std::int64_t _last_spent_command_id = 0;
    std::int64_t _numbering_round = 0;
    // The match the command numbering belongs to; another match starts at 1.
    std::string _numbering_match_id;
    int _reconnect_attempts = 0;
    std::int64_t _next_attempt_ms = 0;
    bool _awaiting_fresh_ticket = false;
    bool _reconnect_disabled = false;
};

}  // namespace qv
