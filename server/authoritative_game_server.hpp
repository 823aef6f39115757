#pragma once
// The headless game server: one process, one online match. It reads only its
// environment, loads the authority's public key and its TLS certificate,
// listens for secure WebSocket clients, takes its match assignment from the
// environment or from the orchestrator's sidecar, admits ticketed players,
// runs the authoritative match at the tick rate, broadcasts snapshots and the
// result, publishes the result, uploads the replay and asks for shutdown.
// Progress goes to standard output as JSON event lines.
//
// One thread: `frame` does every frame's polling, ticking and broadcasting.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "net/transport/http_request.hpp"
#include "net/transport/match_protocol.hpp"
#include "net/transport/net_context.hpp"
#include "net/transport/websocket_listener.hpp"
#include "server/admission_ticket_verifier.hpp"
#include "server/agones_rest_client.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "server/server_event_log.hpp"

namespace qv {

class AuthoritativeGameServer {
public:
    static constexpr std::int64_t PROTOCOL_SCHEMA = MatchProtocol::SCHEMA;
    static constexpr std::string_view HOST_REVISION = MatchProtocol::HOST_REVISION;
    static constexpr std::size_t MAX_PACKET_BYTES = MatchProtocol::MAX_PACKET_BYTES;
    static constexpr int MAX_PACKETS_PER_FRAME = MatchProtocol::MAX_PACKETS_PER_FRAME;
    static constexpr std::int64_t SNAPSHOT_INTERVAL_TICKS = 2;
    static constexpr std::size_t MAX_UNACKED_SNAPSHOTS = 32;
    static constexpr std::int64_t MAX_TICKS_PER_FRAME = 5;
    static constexpr std::int64_t MAX_FRAME_MS = 500;
    // How long one frame's poll may run the sockets' handlers: under a flood
    // of handshakes the rest waits for the next frame instead of the ticks
    // and the admissions waiting behind it.
    static constexpr std::int64_t MAX_POLL_MS = 10;
    static constexpr int PROTOCOL_CLOSE_CODE = MatchProtocol::PROTOCOL_CLOSE_CODE;
    static constexpr std::int64_t RESULT_DRAIN_MS = 15000;
    // How long past the drain shutdown still waits for the result annotation.
    static constexpr std::int64_t RESULT_PUBLISH_MARGIN_MS = 15000;
    static constexpr std::int64_t ADMISSION_TIMEOUT_MS = 60000;
    static constexpr std::int64_t REPLAY_UPLOAD_TIMEOUT_MS = 5000;
    static constexpr std::uint16_t DEFAULT_PORT = 7777;
    // Each stage before admission has its own short deadline: the TLS
    // handshake from the accept, the upgrade, then the hello from the end of
    // the upgrade. At most this many connections (handshakes included) are
    // open at once; of those, at most 48 are not admitted yet, 8 from one
    // address, and a new one over a cap takes the place of the one that
    // keeps the server waiting longest past its own pace, so a flood of
    // silent sockets leaves room for the players.
    static constexpr std::int64_t HELLO_TIMEOUT_MS = 3000;
    static constexpr std::int64_t TLS_HANDSHAKE_TIMEOUT_MS = 3000;
    static constexpr std::int64_t UPGRADE_TIMEOUT_MS = 3000;
    static constexpr std::size_t MAX_OPEN_CONNECTIONS = 64;
    static constexpr std::size_t MAX_UNADMITTED_CONNECTIONS = 48;
    static constexpr std::size_t MAX_UNADMITTED_PER_ADDRESS = 8;
    static constexpr std::size_t MAX_UPLOAD_URL_CHARS = 512;
    static constexpr std::size_t MAX_UPLOAD_TOKEN_CHARS = 256;
    static constexpr int STARTUP_FAILURE_EXIT_STATUS = 1;

    // The only variables the program reads.
    static constexpr std::string_view ENV_PORT = "QUORV_VELKANE_GAME_PORT";
    static constexpr std::string_view ENV_AUTHORITY_KEY = "QUORV_VELKANE_AUTHORITY_PUBLIC_KEY_PATH";
    static constexpr std::string_view ENV_TLS_CERT = "QUORV_VELKANE_GAME_TLS_CERT_PATH";
    static constexpr std::string_view ENV_TLS_KEY = "QUORV_VELKANE_GAME_TLS_KEY_PATH";
    static constexpr std::string_view ENV_ALLOW_INSECURE = "QUORV_VELKANE_ALLOW_INSECURE_LOCAL";
    static constexpr std::string_view ENV_ASSIGNMENT = "QUORV_VELKANE_MATCH_ASSIGNMENT";
    static constexpr std::string_view ENV_ASSIGNMENT_PATH = "QUORV_VELKANE_MATCH_ASSIGNMENT_PATH";
    static constexpr std::string_view ENV_AGONES_PORT = "AGONES_SDK_HTTP_PORT";
    static const std::vector<std::string_view>& environment_variables();

    using Environment = std::map<std::string, std::string>;
    using TextSink = std::function<void(const std::string&)>;

    AuthoritativeGameServer(Environment environment, Clock& clock = SystemClock::instance(),
                            ServerEventLog::Sink events = ServerEventLog::stdout_sink(), TextSink errors = nullptr);
    ~AuthoritativeGameServer();

    // Start-up; false when it failed (the failure line is already printed).
    bool start();
    // One main-loop frame; false once the program should end.
    bool frame(double elapsed_seconds);
    // Closes every socket with 1001 "server_shutdown" and stops listening.
    void close();
    // How long the main loop may wait for I/O before the next frame is due.
    std::int64_t idle_wait_ms() const;
    // The main loop's wait before the next frame. While the match plays,
    // frames come when the tick of the next snapshot falls due: they read
    // what the sockets gathered meanwhile, run the ticks due (a command takes
    // effect at a tick, and no client sees a tick between two snapshots) and
    // broadcast, so the process wakes once a snapshot rather than once a tick
    // or a packet; otherwise any I/O starts a frame at once.
    void wait_for_frame();
    // How much sooner (or, negative, later) the next snapshot would come if
    // it fell on the grid of snapshot periods of the monotonic clock, at most
    // half a period. Once a match plays, its ticks move onto that grid, once:
    // every match server on a machine then wakes at the same instants, one
    // after the other, and each finds the code and kernel paths the one
    // before it ran still warm in the caches (the same program's pages are
    // shared), instead of waking alone on a cold core.
    std::int64_t snapshot_phase_shift_ms(std::int64_t now_ms) const;

    NetContext& context() { return _context; }
    AuthoritativeMatchRuntime& runtime() { return _runtime; }
    std::uint16_t port() const { return _port; }
    bool tls() const { return _tls != nullptr; }
    bool startup_failed() const { return _startup_failed; }
    int exit_status() const { return _exit_status; }
    std::size_t peer_count() const { return _peers.size(); }

    // A frame written once for every peer it goes to: the canonical text
    // around the place its "server_sequence" sorts into, so each peer's copy
    // only adds its own number.
    struct SequencedFrame {
        std::string before;
        std::string after;
        std::int64_t tick = 0;
        std::string state_hash;

        static SequencedFrame from(const Json& frame);
        // From the canonical text of each top-level value, by key.
        static SequencedFrame from_texts(const std::map<std::string, std::string>& value_texts);
        // The snapshot frame of a projection, written straight from its texts.
        static SequencedFrame of_snapshot(std::string_view match_id, AuthoritativeMatchRuntime::WireProjection&& projection);
        // The canonical text of the frame with this "server_sequence".
        std::string text(std::int64_t sequence) const;
    };

private:
    struct Peer {
        std::unique_ptr<WebSocketPeer> socket;
        std::string account_id;
        bool admitted = false;
        std::int64_t server_sequence = 0;
        std::int64_t last_snapshot_tick = -1;
        std::map<std::int64_t, std::string> sent_snapshot_hashes;
        std::deque<std::int64_t> sent_snapshot_order;
        bool closed_handled = false;
        std::int64_t accepted_ms = 0;
        int handled_this_frame = 0;
        // Reading stopped at the command cap, until the frame's next tick.
        bool held_for_next_tick = false;
    };

    std::string _env(std::string_view name) const;
    bool _fail_startup(const std::string& code);
    bool _orchestrated() const { return _agones != nullptr; }
    void _on_assignment(const Json& assignment);
    void _on_gameserver(const Json& gameserver);
    void _take_upload_settings(const Json& assignment);
    void _mark_configured();
    void _print_ready(const std::string& allocation);
    void _print_runtime_events();

    void _accept_and_poll();
    void _poll_peer(Peer& peer);
    std::int64_t _ticks_due(double elapsed_seconds) const;
    void _read_held_peers();
    // False when the peer was closed and reading stops for this frame.
    bool _handle_packet(Peer& peer, const WebSocketFrame& frame);
    bool _handle_hello(Peer& peer, const Json& message);
    void _handle_command(Peer& peer, const Json& message);
    bool _handle_snapshot_ack(Peer& peer, std::int64_t tick, std::string_view state_hash);
    void _close_peer(Peer& peer, int code, const std::string& reason);
    bool _send(Peer& peer, Json frame);
    bool _send_sequenced(Peer& peer, const SequencedFrame& frame);
    // The snapshot frame against a base tick, without its sequence number;
    // nullopt when the account has none.
    std::optional<SequencedFrame> _snapshot_frame(const std::string& account_id, std::int64_t base_tick);
    void _send_snapshot(Peer& peer, const SequencedFrame* prepared = nullptr);
    void _broadcast_snapshots();
    void _broadcast_result();
    void _start_replay_upload();

    Environment _environment;
    Clock& _clock;
    ServerEventLog::Sink _events;
    TextSink _errors;
    NetContext _context;
    AuthoritativeMatchRuntime _runtime;
    AdmissionTicketVerifier _verifier;
    std::shared_ptr<TlsServerSettings> _tls;
    std::unique_ptr<WebSocketListener> _listener;
    std::unique_ptr<AgonesRestClient> _agones;
    std::unique_ptr<HttpRequest> _upload;
    std::vector<std::unique_ptr<Peer>> _peers;
    std::uint16_t _port = DEFAULT_PORT;
    double _tick_accumulator_ms = 0.0;
    bool _snapshot_phase_aligned = false;
    std::int64_t _last_broadcast_tick = -1;
    // Ticks this frame still runs after the one that incoming commands land
    // on; while above 0, a peer at the command cap waits for the next tick.
    std::int64_t _ticks_after_landing = 0;
    bool _result_broadcast = false;
    bool _startup_failed = false;
    bool _configured = false;
    bool _host_active_sent = false;
    bool _shutdown_wanted = false;
    bool _exit_requested = false;
    int _exit_status = 0;
    std::int64_t _admission_deadline_ms = -1;
    std::int64_t _shutdown_deadline_ms = -1;
    std::string _upload_url;
    std::string _upload_token;
};

}  // namespace qv
