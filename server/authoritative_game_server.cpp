/*
 * Runs one match in a frame loop. start() reads the environment, opens the listener and takes the
 * assignment at once or later through the sidecar client; then frame() does the work and
 * wait_for_frame() sets the pace. Each frame polls the network, reads client packets into the
 * match runtime, runs the ticks that are due, and sends snapshots and finally the result. A peer
 * must pass the hello with a verified ticket before its other messages count. The tick it last
 * acknowledged picks the base of its next snapshot. With a sidecar, shutdown is requested only
 * after a drain time and the wait for the result annotation.
 */
#include "server/authoritative_game_server.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>
#include <optional>
#include <string_view>
#include <cstdio>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "net/transport/tls_server_settings.hpp"
#include "net/transport/websocket_url.hpp"
#include "sim/balance.hpp"

namespace qv {

namespace {
using ReadyState = WebSocketPeer::ReadyState;

// A decimal whole number filling the whole text, else nullopt.
std::optional<std::int64_t> parse_decimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    // from_chars takes a minus sign but no plus sign or leading blank, and stops at the first
    // character that does not fit. So "12a" ends early and a number too large for 64 bits sets ec;
    // both give nullopt, while "-5" comes back as -5 for the caller to range-check.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}
}  // namespace

// Names each variable that start() looks up through _env().
const std::vector<std::string_view>& AuthoritativeGameServer::environment_variables() {
    static const std::vector<std::string_view> names = {ENV_PORT,   ENV_AUTHORITY_KEY, ENV_TLS_CERT,        ENV_TLS_KEY,
                                                        ENV_ALLOW_INSECURE, ENV_ASSIGNMENT, ENV_ASSIGNMENT_PATH,
                                                        ENV_AGONES_PORT};
    return names;
}

AuthoritativeGameServer::AuthoritativeGameServer(Environment environment, Clock& clock, ServerEventLog::Sink events,
                                                 TextSink errors)
    : _environment(std::move(environment)),
      _clock(clock),
      _events(std::move(events)),
      _errors(std::move(errors)),
      _runtime(clock) {
    // Later calls use _errors without a test, so an empty sink is replaced here. The flush gets
    // the line out even if the process ends right after it.
    if (!_errors) {
        _errors = [](const std::string& line) {
            std::fputs((line + "\n").c_str(), stderr);
            std::fflush(stderr);
        };
    }
}

AuthoritativeGameServer::~AuthoritativeGameServer() { close(); }

// An unset variable and one set to an empty text look the same to callers.
std::string AuthoritativeGameServer::_env(std::string_view name) const {
    const auto it = _environment.find(std::string(name));
    return it == _environment.end() ? std::string() : it->second;
}

// Always returns false, so a step of start() can report and leave in one statement. The flag also
// makes every later frame() return false at once.
bool AuthoritativeGameServer::_fail_startup(const std::string& code) {
    _startup_failed = true;
    _exit_status = STARTUP_FAILURE_EXIT_STATUS;
    _errors("Quorv Velkane game server startup failed: " + code);
    _events(Json{{"event", "game_server_startup_failed"}, {"error", code}});
    return false;
}

bool AuthoritativeGameServer::start() {
    _runtime.host_revision = std::string(HOST_REVISION);

    // The key is checked before any socket is opened: without it no ticket could be verified and
    // no client admitted.
    const std::string key_path = _env(ENV_AUTHORITY_KEY);
    if (key_path.empty() || !AtomicFile::exists(key_path)) return _fail_startup("authority_public_key_missing");
    if (!Dict::get_bool(_verifier.load_public_key_file(key_path), "loaded", false)) {
        return _fail_startup("authority_public_key_parse_failed");
    }

    const std::string cert_path = _env(ENV_TLS_CERT);
    const std::string tls_key_path = _env(ENV_TLS_KEY);
    const bool insecure_allowed = PlainText::lower_ascii(_env(ENV_ALLOW_INSECURE)) == "true";
    // One path without the other counts as no TLS. The insecure switch matters only in that case:
    // with both paths set, a certificate that fails to load ends the start even if the switch is
    // true.
    if (cert_path.empty() || tls_key_path.empty()) {
        if (!insecure_allowed) return _fail_startup("game_tls_required");
    } else {
        _tls = TlsServerSettings::load(cert_path, tls_key_path);
        if (!_tls) return _fail_startup("game_tls_parse_failed");
    }

    // A port that is set must be valid: a typo must not put the server on
    // another port than the orchestrator announced.
    const std::string port_text = PlainText::trimmed(_env(ENV_PORT));
    // An unset or blank port keeps the value _port already has.
    if (!port_text.empty()) {
        const auto port = parse_decimal(port_text);
        // The range check has to come before the narrowing below: 65537 would turn into port 1 in
        // sixteen bits.
        if (!port || *port < 1 || *port > 65535) return _fail_startup("game_port_invalid");
        _port = static_cast<std::uint16_t>(*port);
    }
    WebSocketListener::Options options;
    options.max_inbound_bytes = MAX_PACKET_BYTES;
    options.max_outbound_bytes = 2 * MatchProtocol::MAX_SERVER_FRAME_BYTES;
    options.max_queued_frames = MatchProtocol::MAX_QUEUED_FRAMES;
    options.max_open_connections = MAX_OPEN_CONNECTIONS;
    options.max_unadmitted_connections = MAX_UNADMITTED_CONNECTIONS;
    options.max_unadmitted_per_address = MAX_UNADMITTED_PER_ADDRESS;
    options.tls_handshake_timeout_ms = TLS_HANDSHAKE_TIMEOUT_MS;
    options.upgrade_timeout_ms = UPGRADE_TIMEOUT_MS;
    _listener = std::make_unique<WebSocketListener>(_context, _tls, options);
    // Without TLS the server is for local runs only: loopback, never the network.
    const int listen_error = _listener->listen(_tls ? "0.0.0.0" : "127.0.0.1", _port);
    if (listen_error != 0) return _fail_startup("listen_failed:" + std::to_string(listen_error));

    // This port chooses how the match is allocated. A positive number starts the sidecar client,
    // and the match waits for its assignment; an unset, unparsable or non-positive one falls
    // through to the assignment in the environment. A number such as 70000 enters the branch and
    // then fails in configure().
    const auto agones_port = parse_decimal(PlainText::trimmed(_env(ENV_AGONES_PORT)));
    if (agones_port && *agones_port > 0) {
        _agones = std::make_unique<AgonesRestClient>(_context, _clock, _events);
        if (!_agones->configure(*agones_port)) {
            _agones.reset();
            return _fail_startup("agones_sdk_port_invalid");
        }
        // These handlers run later, from inside frame(), when an answer is delivered. They are
        // connected before start() returns so that no signal is missed.
        _agones->ready_confirmed.connect([this] { _events(Json{{"event", "agones_ready"}}); });
        _agones->assignment_received.connect([this](const Json& a) { _on_assignment(a); });
        _agones->gameserver_updated.connect([this](const Json& gs) { _on_gameserver(gs); });
        // The confirmed shutdown is what ends the frame loop in this mode, with exit status 0.
        _agones->shutdown_confirmed.connect([this] {
            _events(Json{{"event", "agones_shutdown_confirmed"}});
            _exit_requested = true;
            _exit_status = 0;
        });
        _events(Json{{"event", "game_server_listening"},
                     {"port", _port},
                     {"host_revision", std::string(HOST_REVISION)},
                     {"tls", tls()},
                     {"allocation", "agones"}});
        // The server now listens but is not configured: a packet that arrives before
        // _on_assignment() has succeeded is refused with server_not_allocated.
        return true;
    }

    // The variable wins over the file, which is read only when the variable is empty.
    std::string text = _env(ENV_ASSIGNMENT);
    if (text.empty()) {
        const std::string path = _env(ENV_ASSIGNMENT_PATH);
        if (!path.empty() && AtomicFile::exists(path)) text = AtomicFile::read_text(path).value_or("");
    }
    const auto assignment = JsonText::parse(text);
    if (!assignment || !assignment->is_object()) return _fail_startup("match_assignment_invalid");
    // The runtime judges the content of the assignment and names its reason in "error", which
    // becomes the startup failure code.
    const Json configured = _runtime.configure(*assignment);
    if (!Dict::get_bool(configured, "configured", false)) {
        return _fail_startup(Dict::get_string(configured, "error", "runtime_configure_failed"));
    }
    _take_upload_settings(*assignment);
    _mark_configured();
    _print_ready("environment");
    return true;
}

// The admission deadline counts from the assignment, not from process start, so a server that
// waited long for its allocation still gives the players the full time. frame() switches it off
// with -1.
void AuthoritativeGameServer::_mark_configured() {
    _configured = true;
    _admission_deadline_ms = _clock.monotonic_ms() + ADMISSION_TIMEOUT_MS;
}

void AuthoritativeGameServer::_print_ready(const std::string& allocation) {
    _events(Json{{"event", "game_server_ready"},
                 {"match_id", _runtime.match_id},
                 {"port", _port},
                 {"host_revision", std::string(HOST_REVISION)},
                 {"tls", tls()},
                 {"allocation", allocation}});
}

// URL and token are taken together or not at all. Missing or oversized values only leave the
// replay upload off; the match itself goes on.
void AuthoritativeGameServer::_take_upload_settings(const Json& assignment) {
    const Json& upload = Dict::get_object(assignment, "replay_upload");
    const std::string url = Dict::get_string(upload, "url");
    const std::string token = Dict::get_string(upload, "token");
    if (url.empty() || url.size() > MAX_UPLOAD_URL_CHARS || token.empty() || token.size() > MAX_UPLOAD_TOKEN_CHARS) {
        return;
    }
    _upload_url = url;
    _upload_token = token;
}

// Only the first good assignment counts. One that the runtime refuses leads to shutdown, because
// the sidecar client announces an assignment once and no second one would follow.
void AuthoritativeGameServer::_on_assignment(const Json& assignment) {
    if (_configured) return;
    const Json configured = _runtime.configure(assignment);
    if (!Dict::get_bool(configured, "configured", false)) {
        _errors("Agones assignment invalid: " + Dict::get_string(configured, "error", "runtime_configure_failed"));
        _agones->request_shutdown();
        return;
    }
    _mark_configured();
    _take_upload_settings(assignment);
    // Comes after configure(), as the annotation carries the match id of the configured runtime.
    _agones->publish_host_ready(_runtime.match_id);
    _print_ready("agones");
}

// Runs for each game-server object the sidecar client reads. While the annotation stays and the
// match is active, the same slot is passed on again each time. A slot outside 0 to 11, or one held
// by a bot, changes nothing.
void AuthoritativeGameServer::_on_gameserver(const Json& gameserver) {
    if (!_configured || _runtime.status != AuthoritativeMatchRuntime::STATUS_ACTIVE) return;
    const Json* meta = Dict::find(gameserver, "object_meta");
    if (!meta) meta = Dict::find(gameserver, "metadata");
    if (!meta) return;
    const std::string text =
        Dict::get_string(Dict::get_object(*meta, "annotations"), AgonesRestClient::annotation_key("surrender-slot"));
    const auto slot = parse_decimal(PlainText::trimmed(text));
    if (!slot || *slot < 0 || *slot > 11) return;
    for (const auto& player : _runtime.players) {
        if (player.player_slot == *slot && !player.is_bot) {
            _runtime.surrender(player.account_id);
            return;
        }
    }
}

void AuthoritativeGameServer::_print_runtime_events() {
    for (const Json& event : _runtime.take_events()) _events(event);
}

// ---- frames ----

std::int64_t AuthoritativeGameServer::idle_wait_ms() const {
    if (_configured && _runtime.status == AuthoritativeMatchRuntime::STATUS_ACTIVE) {
        // Until the tick whose snapshot goes out next: the ticks before it
        // run in the same frame, as nobody sees their state sooner.
        const std::int64_t ticks = std::clamp<std::int64_t>(
            _last_broadcast_tick + SNAPSHOT_INTERVAL_TICKS - _runtime.server_tick(), 1, SNAPSHOT_INTERVAL_TICKS);
        // Time already in the accumulator shortens the wait. If a tick were 50 ms, two ticks to go
        // with 30 ms banked would leave 70 ms, and the wait would be 71. The added millisecond
        // makes up for the fraction cut off by the cast, so the wake does not come just before the
        // tick.
        const double until_tick = static_cast<double>(ticks * Balance::TICK_MS) - _tick_accumulator_ms;
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(until_tick) + 1, 1,
                                        SNAPSHOT_INTERVAL_TICKS * Balance::TICK_MS);
    }
    // With no match running no tick is due, and this value alone paces the loop.
    return 50;
}

// The result is added to the accumulator, so a positive value brings the next snapshot forward and
// a negative one delays it. With a period of 100 ms, a snapshot due 30 ms past the grid gives 30
// and one due 80 ms past it gives -20; both then fall on a grid point.
std::int64_t AuthoritativeGameServer::snapshot_phase_shift_ms(std::int64_t now_ms) const {
    // When the next snapshot falls due, and how far it lies past the shared
    // grid of snapshot periods.
    const std::int64_t period = SNAPSHOT_INTERVAL_TICKS * Balance::TICK_MS;
    const std::int64_t ticks = std::clamp<std::int64_t>(
        _last_broadcast_tick + SNAPSHOT_INTERVAL_TICKS - _runtime.server_tick(), 1, SNAPSHOT_INTERVAL_TICKS);
    const auto due = now_ms + ticks * Balance::TICK_MS - static_cast<std::int64_t>(_tick_accumulator_ms);
    // The added period keeps the remainder non-negative even for a negative due time: with a
    // period of 100, -130 leaves -30 under the % of C++, and the second step turns that into 70.
    const std::int64_t past_grid = ((due % period) + period) % period;
    // Half a period at most either way: the match runs at most a tick ahead
    // of or behind its own start.
    return past_grid <= period / 2 ? past_grid : past_grid - period;
}

void AuthoritativeGameServer::wait_for_frame() {
    const std::int64_t wait_ms = idle_wait_ms();
    // During an active match the thread sleeps out the whole wait, so arriving packets cannot
    // start a frame early and the sockets are read at snapshot pace. Otherwise the wait goes
    // through the network context.
    if (_configured && _runtime.status == AuthoritativeMatchRuntime::STATUS_ACTIVE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
        return;
    }
    _context.wait(wait_ms);
}

// Returns false once the loop should stop, after a failed start or a confirmed shutdown. Ticks are
// driven by elapsed_seconds, the deadlines by _clock.
bool AuthoritativeGameServer::frame(double elapsed_seconds) {
    if (_startup_failed || _exit_requested) return false;
    _context.poll_for(MAX_POLL_MS);
    // The poll above may have delivered the shutdown confirmation, so the flag is read again.
    if (_exit_requested) return false;
    if (_agones) _agones->process_frame();
    // The server reads its sockets once per snapshot, so the commands of a
    // wake spread over the ticks it runs, at most the cap on each.
    _ticks_after_landing = std::max<std::int64_t>(_ticks_due(elapsed_seconds) - 1, 0);
    // _poll_peer() reads _ticks_after_landing to decide whether a packet may wait for a later tick
    // of this frame; with three ticks due it is 2 here. It goes back to 0 afterwards, so nothing
    // is held outside such a call.
    _accept_and_poll();
    _ticks_after_landing = 0;
    const std::int64_t now = _clock.monotonic_ms();
    const std::string& status = _runtime.status;
    if (_configured && status == AuthoritativeMatchRuntime::STATUS_WAITING && _admission_deadline_ms >= 0 &&
        now >= _admission_deadline_ms) {
        // The value -1 turns the deadline off, so the abort is asked for once. A match that has
        // become active clears it the same way.
        _admission_deadline_ms = -1;
        _runtime.abort_match("admission_timeout");
    } else if (status == AuthoritativeMatchRuntime::STATUS_ACTIVE) {
        _admission_deadline_ms = -1;
        if (_agones && !_host_active_sent) {
            _host_active_sent = true;
            _agones->publish_host_active(_runtime.match_id);
        }
    }
    if (_configured && _runtime.status == AuthoritativeMatchRuntime::STATUS_ACTIVE) {
        // A negative interval counts as zero, and a long stall adds at most MAX_FRAME_MS: the
        // match loses the rest of that time instead of running a burst of ticks to catch up.
        // _ticks_due() repeats this sum and has to keep matching it.
        const double add_ms = std::min<double>(std::max(elapsed_seconds, 0.0) * 1000.0, MAX_FRAME_MS);
        _tick_accumulator_ms += add_ms;
        // The ticks due, in one call: it stops at the tick that ends the match.
        const std::int64_t due = std::min<std::int64_t>(
            static_cast<std::int64_t>(_tick_accumulator_ms / Balance::TICK_MS), MAX_TICKS_PER_FRAME);
        const bool advanced = due > 0;
        // Only the ticks about to run are paid for, and the rest is carried over. If a tick were
        // 50 ms, 130 ms would run two ticks and leave 30. Ticks above the cap stay in the
        // accumulator too.
        _tick_accumulator_ms -= static_cast<double>(due * Balance::TICK_MS);
        std::int64_t ran = 0;
        for (std::int64_t i = 0; i < due && _runtime.status == AuthoritativeMatchRuntime::STATUS_ACTIVE; ++i) {
            // The first tick takes the packets read above; before each further one the held peers
            // are read again. With three ticks due the count is 1 and then 0, so before the last
            // tick nothing more is held back.
            if (i > 0) {
                _ticks_after_landing = due - i - 1;
                _read_held_peers();
                _ticks_after_landing = 0;
            }
            ran += _runtime.run_ticks(1);
        }
        const bool ended = _runtime.status != AuthoritativeMatchRuntime::STATUS_ACTIVE;
        // A forfeit can end the match in a call that ran no tick: the final
        // snapshot still goes out, so every client sees the end.
        if ((ran > 0 && (_runtime.server_tick() >= _last_broadcast_tick + SNAPSHOT_INTERVAL_TICKS || ended)) ||
            (advanced && ended)) {
            _broadcast_snapshots();
            // Moves on even if no peer could take a frame, as idle_wait_ms() and the phase shift
            // count the next interval from it.
            _last_broadcast_tick = _runtime.server_tick();
        }
        if (!_snapshot_phase_aligned && _runtime.status == AuthoritativeMatchRuntime::STATUS_ACTIVE) {
            // The flag makes this a single correction, since each shift changes the gap to the
            // next tick. It uses the time read before the ticks ran.
            _snapshot_phase_aligned = true;
            _tick_accumulator_ms += static_cast<double>(snapshot_phase_shift_ms(now));
        }
    }
    // Passed on before the result is broadcast, so the runtime's own events come ahead of the
    // lines the broadcast may log.
    _print_runtime_events();
    if ((_runtime.status == AuthoritativeMatchRuntime::STATUS_COMPLETED ||
         _runtime.status == AuthoritativeMatchRuntime::STATUS_ABORTED) &&
        !_result_broadcast) {
        // The broadcast sets _result_broadcast itself, which keeps this block to one run. The
        // drain time then gives clients a chance to receive the result before shutdown is asked
        // for.
        _broadcast_result();
        _shutdown_deadline_ms = _clock.monotonic_ms() + RESULT_DRAIN_MS;
    }
    if (_agones && _shutdown_deadline_ms >= 0 && _clock.monotonic_ms() >= _shutdown_deadline_ms) {
        _shutdown_wanted = true;
    }
    // Shutdown waits for the result annotation, so the orchestrator learns
    // the result before the server goes; but a sidecar that keeps refusing
    // that write must not keep the process up for good.
    if (_agones && _shutdown_wanted) {
        // The sidecar client puts shutdown ahead of an unwritten result, so asking too early would
        // drop that result. If the drain were 5 s and the margin 10 s, a result still unwritten
        // would be given up 15 s after the broadcast.
        const bool published = _agones->result_published() || !_result_broadcast;
        const bool gave_up = !published && _clock.monotonic_ms() >= _shutdown_deadline_ms + RESULT_PUBLISH_MARGIN_MS;
        if (published || gave_up) {
            if (gave_up) {
                _events(Json{{"event", "agones_result_unpublished_shutdown"},
                             {"match_id", _runtime.match_id},
                             {"waited_ms", RESULT_DRAIN_MS + RESULT_PUBLISH_MARGIN_MS}});
            }
            // With the deadline back at -1 the test above cannot set _shutdown_wanted again, so
            // the request is made once.
            _shutdown_deadline_ms = -1;
            _shutdown_wanted = false;
            _agones->request_shutdown();
        }
    }
    // A second poll gives the sends started in this frame a turn before wait_for_frame() sleeps.
    _context.poll_for(MAX_POLL_MS);
    return !_exit_requested;
}

// The listener is reset last, so a second call, such as the destructor's after an explicit
// close(), returns here. The same holds when start() failed before the listener was made.
void AuthoritativeGameServer::close() {
    if (!_listener) return;
    for (auto& peer : _peers) {
        const auto rs = peer->socket->ready_state();
        if (rs == ReadyState::OPEN || rs == ReadyState::CONNECTING) {
            peer->socket->close(MatchProtocol::SHUTDOWN_CLOSE_CODE, "server_shutdown");
        }
    }
    _listener->stop();
    // Give the closing handshakes a moment to go out.
    const std::int64_t until = SystemClock::instance().monotonic_ms() + 500;
    // The limit is measured on the system clock and not on _clock, as an injected clock that
    // stands still would never reach it. Polling in short waits lets the loop end early once each
    // socket has closed.
    while (SystemClock::instance().monotonic_ms() < until) {
        const bool all_closed = std::all_of(_peers.begin(), _peers.end(), [](const auto& p) {
            return p->socket->ready_state() == ReadyState::CLOSED;
        });
        if (all_closed) break;
        _context.wait(10);
    }
    _peers.clear();
    _listener.reset();
}

// ---- connections ----

std::int64_t AuthoritativeGameServer::_ticks_due(double elapsed_seconds) const {
    // Foretells the tick count of this frame before the packets are read, without touching the
    // accumulator. A match that becomes active only through those packets gives 0 here, so nothing
    // is held back for it.
    if (!_configured || _runtime.status != AuthoritativeMatchRuntime::STATUS_ACTIVE) return 0;
    const double add_ms = std::min<double>(std::max(elapsed_seconds, 0.0) * 1000.0, MAX_FRAME_MS);
    return std::min<std::int64_t>(static_cast<std::int64_t>((_tick_accumulator_ms + add_ms) / Balance::TICK_MS),
                                  MAX_TICKS_PER_FRAME);
}

void AuthoritativeGameServer::_read_held_peers() {
    for (auto& peer : _peers) {
        if (!peer->held_for_next_tick) continue;
        // Cleared before the read, because _poll_peer() sets it again if the peer reaches its rate
        // limit once more.
        peer->held_for_next_tick = false;
        _poll_peer(*peer);
    }
}

void AuthoritativeGameServer::_accept_and_poll() {
    if (!_listener) return;
    for (auto& peer : _peers) {
        // The count is reset only here, so the reads between ticks draw on the same
        // MAX_PACKETS_PER_FRAME as the first read.
        peer->handled_this_frame = 0;
        peer->held_for_next_tick = false;
    }
    for (auto& socket : _listener->take_accepted()) {
        auto peer = std::make_unique<Peer>();
        peer->socket = std::move(socket);
        // The time allowed for the hello runs from here, when the socket is taken over from the
        // listener.
        peer->accepted_ms = _clock.monotonic_ms();
        _peers.push_back(std::move(peer));
    }
    // New sockets are polled in the same frame, so a hello that is already waiting is answered
    // now. Removal is left to the erase below, since dropping a peer inside the loop would
    // invalidate its iterators.
    for (auto& peer : _peers) _poll_peer(*peer);
    // Closed connections whose close was reported carry nothing more.
    std::erase_if(_peers, [](const auto& p) { return p->closed_handled; });
}

void AuthoritativeGameServer::_poll_peer(Peer& peer) {
    // Every peer comes from this server's listener, on its context: the
    // frame's own poll of that context has run their handlers.
    const auto rs = peer.socket->ready_state();
    if (rs == ReadyState::OPEN) {
        if (!peer.admitted && _clock.monotonic_ms() - peer.accepted_ms > HELLO_TIMEOUT_MS) {
            _close_peer(peer, PROTOCOL_CLOSE_CODE, "client_hello_timeout");
            return;
        }
        while (peer.socket->frames_waiting() > 0 && peer.handled_this_frame < MAX_PACKETS_PER_FRAME) {
            // The packet stays in the socket's queue, which keeps the peer's order. The test comes
            // before the frame is taken, so a waiting acknowledgement is held as well as a
            // command. With no later tick in this frame the count is 0, reading goes on and
            // submit_command() gives the verdict.
            if (peer.admitted && _ticks_after_landing > 0 && _runtime.command_rate_reached(peer.account_id)) {
                peer.held_for_next_tick = true;
                break;
            }
            ++peer.handled_this_frame;
            // False means that the peer is being closed, so the frames behind this one are not
            // read.
            if (!_handle_packet(peer, peer.socket->take_frame())) break;
        }
        return;
    }
    if (rs == ReadyState::CLOSED && !peer.closed_handled) {
        // The close is reported once, and the flag also marks the peer for removal in
        // _accept_and_poll(). A peer that was never admitted has no player to disconnect.
        peer.closed_handled = true;
        if (peer.admitted) _runtime.disconnect_player(peer.account_id);
    }
}

// Only starts the closing: the peer stays in _peers until its socket reads CLOSED and _poll_peer()
// has seen that.
void AuthoritativeGameServer::_close_peer(Peer& peer, int code, const std::string& reason) {
    peer.socket->close(code, PlainText::cut_chars(reason, MatchProtocol::MAX_CLOSE_REASON_CHARS));
}

// Returns false when the peer was told to close and true when reading may go on. A malformed or
// misplaced message closes the connection; a command the runtime rejects does not, it is only
// answered.
bool AuthoritativeGameServer::_handle_packet(Peer& peer, const WebSocketFrame& frame) {
    auto refuse = [&](const std::string& code) {
        _close_peer(peer, PROTOCOL_CLOSE_CODE, code);
        return false;
    };
    if (!_configured) return refuse("server_not_allocated");
    if (frame.byte_size == 0 || frame.byte_size > MAX_PACKET_BYTES || frame.text.empty()) {
        return refuse("packet_size_invalid");
    }
    // Acknowledgements, the most frequent message, are read without a
    // dictionary and checked in the same order as below.
    if (const auto ack = MatchProtocol::read_snapshot_ack(frame.text)) {
        if (ack->schema != PROTOCOL_SCHEMA) return refuse("protocol_schema_invalid");
        if (!peer.admitted) return refuse("client_hello_required");
        if (ack->match_id != _runtime.match_id) return refuse("match_id_mismatch");
        return _handle_snapshot_ack(peer, ack->server_tick, ack->state_hash);
    }
    const auto parsed = MatchProtocol::parse_object(frame.text);
    if (!parsed) return refuse("packet_json_invalid");
    const Json& message = *parsed;
    if (Dict::get_int(message, "schema", 0) != PROTOCOL_SCHEMA) return refuse("protocol_schema_invalid");
    const std::string type = Dict::get_string(message, "type");
    // Until admission the hello is the one type accepted. Afterwards it has no branch of its own,
    // so a second hello ends as message_type_unknown.
    if (!peer.admitted) {
        if (type != MatchProtocol::TYPE_CLIENT_HELLO) return refuse("client_hello_required");
        return _handle_hello(peer, message);
    }
    // An admitted peer may leave match_id out, but naming another match closes it.
    if (Dict::has(message, "match_id") && Dict::get_string(message, "match_id") != _runtime.match_id) {
        return refuse("match_id_mismatch");
    }
    if (type == MatchProtocol::TYPE_COMMAND) {
        _handle_command(peer, message);
        return true;
    }
    if (type == MatchProtocol::TYPE_PONG) {
        _runtime.mark_seen(peer.account_id);
        return true;
    }
    // Reached by an acknowledgement that the quick reader above did not take; both paths end in
    // the same check.
    if (type == MatchProtocol::TYPE_SNAPSHOT_ACK) {
        return _handle_snapshot_ack(peer, Dict::get_int(message, "server_tick", -1),
                                    Dict::get_string(message, "state_hash"));
    }
    if (type == MatchProtocol::TYPE_SURRENDER) {
        _runtime.surrender(peer.account_id);
        return true;
    }
    return refuse("message_type_unknown");
}

bool AuthoritativeGameServer::_handle_hello(Peer& peer, const Json& message) {
    auto refuse = [&](const std::string& code) {
        _close_peer(peer, PROTOCOL_CLOSE_CODE, code);
        return false;
    };
    // The plain comparisons come before the signature check, so a client of the wrong match or
    // revision is turned away without that work.
    if (Dict::get_string(message, "match_id") != _runtime.match_id ||
        Dict::get_string(message, "host_revision") != HOST_REVISION ||
        Dict::get_string(message, "client_revision") != MatchProtocol::CLIENT_REVISION) {
        return refuse("client_hello_mismatch");
    }
    const Json verified = _verifier.verify(Dict::get_string(message, "connection_token"));
    if (!Dict::get_bool(verified, "verified", false)) {
        return refuse(Dict::get_string(verified, "error", "ticket_signature_invalid"));
    }
    const Json& claims = Dict::get_object(verified, "claims");
    // The player joins with the claims of the verified ticket and not with fields of the message,
    // so a client cannot name an account of its own choosing.
    const Json joined = _runtime.admit_verified_ticket(claims, true);
    if (!Dict::get_bool(joined, "joined", false)) return refuse(Dict::get_string(joined, "error", "match_not_joinable"));
    // Set only after the runtime has accepted the ticket. From here on a closed socket is reported
    // to disconnect_player() under the account id stored below.
    peer.admitted = true;
    peer.socket->mark_admitted();  // out of the listener's flood caps
    peer.account_id = Dict::get_string(claims, "account_id");
    // No snapshot is acknowledged yet; -1 is the base that the first projection is asked for.
    peer.last_snapshot_tick = -1;
    Json hello = MatchProtocol::message(MatchProtocol::TYPE_SERVER_HELLO, _runtime.match_id);
    hello["player_slot"] = Dict::get_int(joined, "player_slot", -1);
    hello["host_revision"] = std::string(HOST_REVISION);
    hello["accepted"] = true;
    // The hello is sent before the snapshot, so it has the lower server_sequence and the client
    // learns its slot first.
    _send(peer, std::move(hello));
    _send_snapshot(peer);
    return true;
}

// The command is submitted under the account fixed at admission. A message without a command is
// passed on as an empty object, so the runtime decides in that case too. The client gets its own
// command_id back with the verdict, whether accepted or not.
void AuthoritativeGameServer::_handle_command(Peer& peer, const Json& message) {
    const std::int64_t command_id = Dict::get_int(message, "command_id", 0);
    Json envelope = Json::object();
    envelope["sequence"] = command_id;
    envelope["client_tick"] = Dict::get_int(message, "client_tick", -1);
    const Json* command = Dict::find(message, "command");
    envelope["command"] = command ? *command : Json::object();
    const Json ack = _runtime.submit_command(peer.account_id, envelope);
    Json frame = MatchProtocol::message(MatchProtocol::TYPE_COMMAND_ACK, _runtime.match_id);
    frame["command_id"] = command_id;
    frame["accepted"] = Dict::get_bool(ack, "accepted", false);
    frame["reason"] = PlainText::cut_chars(Dict::get_string(ack, "reason"), MatchProtocol::MAX_ACK_REASON_CHARS);
    _send(peer, std::move(frame));
}

// Accepts only a tick still on record for this peer, with the hash it was sent with; the client's
// hash is lowered first, so its letter case does not matter. An acknowledged tick is forgotten, so
// repeating it closes the peer unless that tick was sent again.
bool AuthoritativeGameServer::_handle_snapshot_ack(Peer& peer, std::int64_t tick, std::string_view state_hash) {
    const std::string hash = PlainText::lower_ascii(state_hash);
    const auto sent = peer.sent_snapshot_hashes.find(tick);
    if (tick < peer.last_snapshot_tick || sent == peer.sent_snapshot_hashes.end() || sent->second != hash) {
        _close_peer(peer, PROTOCOL_CLOSE_CODE, "snapshot_ack_invalid");
        return false;
    }
    peer.last_snapshot_tick = tick;
    // After 10, 12 and 14 were sent, an acknowledgement of 12 removes 10 and 12 and keeps 14. Tick
    // 12 is then the base asked for in this peer's next snapshot.
    while (!peer.sent_snapshot_order.empty() && peer.sent_snapshot_order.front() <= tick) {
        peer.sent_snapshot_hashes.erase(peer.sent_snapshot_order.front());
        peer.sent_snapshot_order.pop_front();
    }
    // Ticks sent out of order may remain below the acknowledged one.
    std::erase_if(peer.sent_snapshot_hashes, [tick](const auto& entry) { return entry.first <= tick; });
    _runtime.mark_seen(peer.account_id);
    return true;
}

// Takes the frame by value because the sequence number is written into it. Snapshots draw on the
// same counter, so one numbering covers both kinds of frame. True means that the socket took the
// text.
bool AuthoritativeGameServer::_send(Peer& peer, Json frame) {
    if (peer.socket->ready_state() != ReadyState::OPEN) return false;
    ++peer.server_sequence;
    frame["server_sequence"] = peer.server_sequence;
    std::string text = JsonText::canonical(frame);
    // No client reads a larger frame.
    if (text.size() > MatchProtocol::MAX_SERVER_FRAME_BYTES) return false;
    return peer.socket->send_owned_text(std::move(text)) == 0;
}

std::optional<AuthoritativeGameServer::SequencedFrame> AuthoritativeGameServer::_snapshot_frame(
    const std::string& account_id, std::int64_t base_tick) {
    std::optional<AuthoritativeMatchRuntime::WireProjection> projection =
        _runtime.wire_projection_for(account_id, base_tick);
    // Without a projection there is nothing to send, and both callers skip the peer.
    if (!projection) return std::nullopt;
    return SequencedFrame::of_snapshot(_runtime.match_id, std::move(*projection));
}

// A delta is written as base_tick, changed, match_id, removed, schema, server_sequence,
// snapshot_kind, state_hash, tick, type; any other kind has snapshot in place of changed and
// removed. A new key has to go in at its alphabetical place, before or after the sequence number.
AuthoritativeGameServer::SequencedFrame AuthoritativeGameServer::SequencedFrame::of_snapshot(
    std::string_view match_id, AuthoritativeMatchRuntime::WireProjection&& projection) {
    // The keys in canonical order, the sequence number between "schema" and
    // "snapshot"; the snapshot's texts go in as they are.
    const bool delta = projection.kind == MatchProtocol::KIND_DELTA;
    SequencedFrame out;
    std::string& before = out.before;
    // Only an estimate that saves reallocations; a longer text still fits.
    before.reserve(96 + match_id.size() + (delta ? projection.changed_text.size() + projection.removed_text.size() : 0));
    before += "{\"base_tick\":";
    before += std::to_string(projection.base_tick);
    if (delta) {
        before += ",\"changed\":";
        before += projection.changed_text;
    }
    if (!match_id.empty()) {
        before += ",\"match_id\":";
        JsonText::append_string(before, match_id);
    }
    if (delta) {
        before += ",\"removed\":";
        before += projection.removed_text;
    }
    before += ",\"schema\":";
    before += std::to_string(PROTOCOL_SCHEMA);
    before += ",\"server_sequence\":";
    std::string& after = out.after;
    after.reserve(160 + (delta ? 0 : projection.snapshot_text.size()));
    if (!delta) {
        after += ",\"snapshot\":";
        after += projection.snapshot_text;
    }
    after += ",\"snapshot_kind\":";
    JsonText::append_string(after, projection.kind);
    after += ",\"state_hash\":";
    JsonText::append_string(after, projection.state_hash);
    after += ",\"tick\":";
    after += std::to_string(projection.server_tick);
    after += ",\"type\":";
    JsonText::append_string(after, MatchProtocol::TYPE_SNAPSHOT);
    after += '}';
    // Tick and hash are kept beside the text, as _send_snapshot() records them for the later
    // acknowledgement. The hash is moved out only now, after it was written into the text above.
    out.tick = projection.server_tick;
    out.state_hash = std::move(projection.state_hash);
    return out;
}

// Each value is written on its own and the parts are joined by from_texts(), which leaves out a
// server_sequence already present. A value that is not an object yields a frame with the sequence
// number alone.
AuthoritativeGameServer::SequencedFrame AuthoritativeGameServer::SequencedFrame::from(const Json& frame) {
    std::map<std::string, std::string> texts;
    if (frame.is_object()) {
        for (auto it = frame.begin(); it != frame.end(); ++it) texts[it.key()] = JsonText::canonical(it.value());
    }
    SequencedFrame out = from_texts(texts);
    out.tick = Dict::get_int(frame, "tick", 0);
    out.state_hash = Dict::get_string(frame, "state_hash");
    return out;
}

AuthoritativeGameServer::SequencedFrame AuthoritativeGameServer::SequencedFrame::from_texts(
    const std::map<std::string, std::string>& value_texts) {
    // Canonical text writes keys in ascending order: the keys before the
    // sequence's place and those after it are written apart, once.
    constexpr std::string_view SEQUENCE_KEY = "server_sequence";
    SequencedFrame out;
    out.before = "{";
    for (const auto& [key, text] : value_texts) {
        if (key == SEQUENCE_KEY) continue;
        std::string& side = std::string_view(key) < SEQUENCE_KEY ? out.before : out.after;
        // The part after the number needs a comma before each key; the part before it needs one
        // only after its first key, when it is longer than the opening brace. Keys "a" and "z"
        // give the order a, server_sequence, z.
        if (&side == &out.after || side.size() > 1) side += ',';
        JsonText::append_string(side, key);
        side += ':';
        side += text;
    }
    if (out.before.size() > 1) out.before += ',';
    out.before += "\"server_sequence\":";
    out.after += '}';
    return out;
}

// Leaves the frame unchanged, so one prepared frame serves many peers, each with its own number.
std::string AuthoritativeGameServer::SequencedFrame::text(std::int64_t sequence) const {
    const std::string number = std::to_string(sequence);
    std::string out;
    out.reserve(before.size() + number.size() + after.size());
    out += before;
    out += number;
    out += after;
    return out;
}

// Does for a prepared frame what _send() does for an object: the peer's next number is put into
// the text, and nothing has to be serialised again.
bool AuthoritativeGameServer::_send_sequenced(Peer& peer, const SequencedFrame& frame) {
    if (peer.socket->ready_state() != ReadyState::OPEN) return false;
    ++peer.server_sequence;
    std::string text = frame.text(peer.server_sequence);
    // No client reads a larger frame.
    if (text.size() > MatchProtocol::MAX_SERVER_FRAME_BYTES) return false;
    return peer.socket->send_owned_text(std::move(text)) == 0;
}

void AuthoritativeGameServer::_send_snapshot(Peer& peer, const SequencedFrame* prepared) {
    std::optional<SequencedFrame> own;
    // Without a prepared frame the peer gets one built against its own acknowledged tick, as after
    // the hello. The local optional keeps that frame alive while the pointer refers to it.
    if (prepared == nullptr) {
        own = _snapshot_frame(peer.account_id, peer.last_snapshot_tick);
        if (!own) return;
        prepared = &*own;
    }
    const std::int64_t tick = prepared->tick;
    // A snapshot is recorded only after the socket took it, so one that was not sent cannot be
    // acknowledged.
    if (!_send_sequenced(peer, *prepared)) return;
    // A tick sent twice keeps one place in the order list, and its hash is replaced by the newer
    // one.
    if (peer.sent_snapshot_hashes.find(tick) == peer.sent_snapshot_hashes.end()) peer.sent_snapshot_order.push_back(tick);
    peer.sent_snapshot_hashes[tick] = prepared->state_hash;
    // Without this limit a client that never acknowledges would let both containers grow for the
    // whole match. The oldest entry goes first, and an acknowledgement for it is then refused.
    while (peer.sent_snapshot_order.size() > MAX_UNACKED_SNAPSHOTS) {
        peer.sent_snapshot_hashes.erase(peer.sent_snapshot_order.front());
        peer.sent_snapshot_order.pop_front();
    }
}

void AuthoritativeGameServer::_broadcast_snapshots() {
    // Peers that acknowledged the same tick get the same frame (only the
    // sequence number differs), so each distinct base is projected and
    // written once.
    std::map<std::int64_t, std::optional<SequencedFrame>> frames;
    for (auto& peer : _peers) {
        if (!peer->admitted || peer->socket->ready_state() != ReadyState::OPEN) continue;
        // A base without a projection is stored as nullopt too, so it is not tried again for the
        // next peer of this broadcast.
        auto found = frames.find(peer->last_snapshot_tick);
        if (found == frames.end()) {
            found = frames.emplace(peer->last_snapshot_tick, _snapshot_frame(peer->account_id, peer->last_snapshot_tick)).first;
        }
        if (found->second) _send_snapshot(*peer, &*found->second);
    }
}

void AuthoritativeGameServer::_broadcast_result() {
    _result_broadcast = true;
    const Json& result = _runtime.result;
    // An aborted match closes its clients without a match-complete message and uploads no replay.
    // The orchestrator still gets a result, marked as aborted and with the reason.
    if (_runtime.status == AuthoritativeMatchRuntime::STATUS_ABORTED) {
        for (auto& peer : _peers) {
            if (peer->admitted) _close_peer(*peer, PROTOCOL_CLOSE_CODE, "match_aborted");
        }
        if (_agones) {
            _agones->publish_result(Json{{"schema", 1},
                                         {"match_id", _runtime.match_id},
                                         {"completed", false},
                                         {"aborted", true},
                                         {"reason", Dict::get_string(result, "reason", "match_aborted")}});
        }
        return;
    }
    // A result that names no winner is sent with -1 in these fields.
    const std::int64_t winner_slot = Dict::get_int(result, "winner_slot", -1);
    const std::int64_t winner_team = Dict::get_int(result, "winner_team", -1);
    const std::string digest = Dict::get_string(result, "result_digest");
    for (auto& peer : _peers) {
        if (!peer->admitted) continue;
        Json frame = MatchProtocol::message(MatchProtocol::TYPE_MATCH_COMPLETE, _runtime.match_id);
        frame["winner_slot"] = winner_slot;
        frame["winner_team"] = winner_team;
        frame["result_digest"] = digest;
        _send(*peer, std::move(frame));
    }
    // The orchestrator gets the same winner and digest as the clients. The sidecar client only
    // stores them here; a later frame writes the annotation.
    if (_agones) {
        _agones->publish_result(Json{{"schema", 1},
                                     {"match_id", _runtime.match_id},
                                     {"completed", true},
                                     {"winner_slot", winner_slot},
                                     {"winner_team", winner_team},
                                     {"result_digest", digest}});
    }
    // Comes last, so a refused or failed upload does not touch the result already handed over.
    _start_replay_upload();
}

void AuthoritativeGameServer::_start_replay_upload() {
    // The upload is optional: without a URL or a replay nothing is sent or logged.
    if (_upload_url.empty() || !_runtime.replay.is_object() || _runtime.replay.empty()) return;
    const std::string match_id = _runtime.match_id;
    // The artifact and its bearer token go over TLS, except to a loopback
    // sink on this machine.
    const auto url = WebSocketUrl::parse(_upload_url);
    // The prefix test holds for http and https alike. A plain http URL to another host is refused,
    // while one to a loopback host goes through.
    const bool allowed = url && _upload_url.rfind("http", 0) == 0 &&
                         (url->secure || WebSocketUrl::is_loopback_host(url->host));
    if (!allowed) {
        _events(Json{{"event", "replay_upload_failed"}, {"match_id", match_id}, {"request_error", HttpRequest::ERR_URL_INVALID}});
        return;
    }
    // Held in a member because the request outlives this call; its answer arrives during the polls
    // of a later frame.
    _upload = std::make_unique<HttpRequest>(_context);
    _upload->set_timeout_ms(REPLAY_UPLOAD_TIMEOUT_MS);
    const HttpRequest::Headers headers = {{"Content-Type", "application/json"},
                                          {"Authorization", "Bearer " + _upload_token}};
    // The callback keeps its own copy of match_id, since the local is gone when the answer comes.
    const int error = _upload->start("POST", _upload_url, headers, JsonText::canonical(_runtime.replay),
                                     [this, match_id](const HttpResponse& response) {
                                         Json line{{"match_id", match_id},
                                                   {"request_result", response.result},
                                                   {"response_code", response.status}};
                                         line["event"] = response.ok() ? "replay_upload_completed" : "replay_upload_failed";
                                         _events(line);
                                     });
    // A request that could not start is logged here with request_error; an answered one is logged
    // by the callback with its result and status.
    if (error != 0) {
        _events(Json{{"event", "replay_upload_failed"}, {"match_id", match_id}, {"request_error", error}});
    }
}

}  // namespace qv
