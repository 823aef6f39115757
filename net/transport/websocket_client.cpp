/*
 * Opens one outgoing connection by a chain of callbacks and passes the public calls on to the peer
 * that wraps it. `dial` builds the stream state, starts a `Dial` on it and gives the same state to
 * a peer, so the dial's outcome shows through `ready_state`. The callbacks run while `poll` is
 * polling the context, so progress stops when the caller stops polling. `Impl` owns what the
 * callbacks refer to, including the failure text they write.
 */
#include "net/transport/websocket_client.hpp"

#include <openssl/ssl.h>

#include "net/transport/match_protocol.hpp"
#include "net/transport/net_context.hpp"
#include "net/transport/tls_client_settings.hpp"
#include "net/transport/websocket_stream_peer.hpp"
#include "net/transport/websocket_url.hpp"

namespace qv {

namespace {
namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

constexpr auto CONNECT_LIMIT = std::chrono::seconds(15);

// A dial in progress: resolve, connect, TLS, WebSocket handshake; on success
// the stream state is opened and reading starts.
template <class Ws>
struct Dial : std::enable_shared_from_this<Dial<Ws>> {
    // Shared with the peer, which can change it while a step is pending; callbacks therefore look
    // at it again before going on.
    std::shared_ptr<WebSocketStreamState<Ws>> state;
    tcp::resolver resolver;
    WebSocketUrl url;
    // Points into the client's `Impl`, not owned: handlers must not run once that string is gone.
    std::string* failure;

    Dial(std::shared_ptr<WebSocketStreamState<Ws>> s, asio::io_context& io, WebSocketUrl u, std::string* f)
        : state(std::move(s)), resolver(io), url(std::move(u)), failure(f) {}

    // Records only a failure that ends the attempt: once the state has left CONNECTING, a late
    // error neither overwrites the text nor fails the state again. A refused connection reads as
    // "connect: " and the system's message.
    void fail(const beast::error_code& ec, const char* step) {
        if (state->state == WebSocketPeer::ReadyState::CONNECTING) {
            *failure = std::string(step) + ": " + ec.message();
            state->failed();
        }
    }

    void start() {
        // Each pending handler holds `self`, the only thing keeping the dial alive after `dial`
        // returns; it is freed when the chain ends.
        auto self = this->shared_from_this();
        resolver.async_resolve(url.host, url.port, [self](beast::error_code ec, tcp::resolver::results_type results) {
            if (ec) return self->fail(ec, "resolve");
            if (self->state->state != WebSocketPeer::ReadyState::CONNECTING) return;
            auto& lowest = beast::get_lowest_layer(self->state->ws);
            // Set after resolving, so name lookup does not use up the limit. It stays in force
            // through the TLS handshake, until `ws_handshake` lifts it.
            lowest.expires_after(CONNECT_LIMIT);
            lowest.async_connect(results, [self](beast::error_code ec2, const tcp::endpoint&) {
                if (ec2) return self->fail(ec2, "connect");
                self->after_connect();
            });
        });
    }

    void after_connect();

    void ws_handshake() {
        auto self = this->shared_from_this();
        // A colon in the host means an IPv6 literal, which needs brackets to keep its colons apart
        // from the port's: "::1" on port 9000 gives "[::1]:9000". The scheme's own default port is
        // left out, but ws on 443 keeps ":443".
        std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
        if (!((url.secure && url.port == "443") || (!url.secure && url.port == "80"))) host += ":" + url.port;
        state->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        // The WebSocket stream now runs its own timeouts; a deadline left on the TCP layer would
        // cut the connection later.
        beast::get_lowest_layer(state->ws).expires_never();
        state->ws.async_handshake(host, url.target, [self](beast::error_code ec) {
            if (ec) return self->fail(ec, "websocket handshake");
            if (self->state->state == WebSocketPeer::ReadyState::CONNECTING) self->state->opened();
        });
    }
};

template <>
void Dial<PlainWs>::after_connect() {
    ws_handshake();
}

template <>
void Dial<TlsWs>::after_connect() {
    auto self = shared_from_this();
    state->ws.next_layer().async_handshake(ssl::stream_base::client, [self](beast::error_code ec) {
        if (ec) return self->fail(ec, "tls handshake");
        self->ws_handshake();
    });
}

}  // namespace

// Members are destroyed in reverse order, so `context` outlives the peer and the TLS settings that
// work on it.
struct WebSocketClient::Impl {
    NetContext context;
    std::size_t max_inbound = MatchProtocol::MAX_SERVER_FRAME_BYTES;
    std::unique_ptr<ssl::context> tls;
    std::unique_ptr<WebSocketPeer> peer;
    std::string failure;
    bool dialled = false;
};

WebSocketClient::WebSocketClient(std::size_t max_inbound_bytes) : _impl(std::make_unique<Impl>()) {
    if (max_inbound_bytes > 0) _impl->max_inbound = max_inbound_bytes;
}

WebSocketClient::~WebSocketClient() {
    // Dropping the peer first and then polling lets handlers that are already due run while
    // `failure` and the context still exist.
    _impl->peer.reset();
    _impl->context.poll();
}

int WebSocketClient::dial(const std::string& url_text, const TlsClientSettings* tls) {
    if (_impl->dialled) return ERR_ALREADY_DIALLED;
    const auto url = WebSocketUrl::parse(url_text);
    // A bad URL is refused before `dialled` is set, so the caller may try again with another;
    // later errors use up the single dial.
    if (!url || url_text.substr(0, 2) != "ws") return ERR_URL_INVALID;
    _impl->dialled = true;
    WebSocketLimits limits;
    limits.max_inbound_bytes = _impl->max_inbound;
    limits.max_outbound_bytes = 2 * MatchProtocol::MAX_PACKET_BYTES;
    limits.max_queued_frames = MatchProtocol::MAX_QUEUED_FRAMES;
    auto& io = _impl->context.io();
    if (!url->secure) {
        auto state = std::make_shared<WebSocketStreamState<PlainWs>>(limits, io);
        // Starting only queues the lookup; no callback can run before the peer below is in place,
        // since that takes a poll.
        std::make_shared<Dial<PlainWs>>(state, io, *url, &_impl->failure)->start();
        _impl->peer = std::make_unique<WebSocketStreamPeer<PlainWs>>(state, io);
        return 0;
    }
    // Certificates are always checked: against the given root or the
    // platform's, and for the expected name or else the URL's host.
    auto ctx = std::make_unique<ssl::context>(ssl::context::tls_client);
    beast::error_code ec;
    if (tls && tls->custom()) ctx->load_verify_file(tls->trust_root_path(), ec);
    else ctx->set_default_verify_paths(ec);
    if (ec) return ERR_TLS_SETUP;
    ctx->set_verify_mode(ssl::verify_peer);
    // This name is only what the certificate is checked against; the server name sent in the
    // handshake below remains the URL's host, even when the two differ.
    const std::string name = tls && !tls->expected_name().empty() ? tls->expected_name() : url->host;
    ctx->set_verify_callback(ssl::host_name_verification(name));
    _impl->tls = std::move(ctx);
    auto state = std::make_shared<WebSocketStreamState<TlsWs>>(limits, io, *_impl->tls);
    // Must be set before the handshake starts, because the name travels in the client's first
    // message.
    if (!SSL_set_tlsext_host_name(state->ws.next_layer().native_handle(), url->host.c_str())) return ERR_TLS_SETUP;
    std::make_shared<Dial<TlsWs>>(state, io, *url, &_impl->failure)->start();
    _impl->peer = std::make_unique<WebSocketStreamPeer<TlsWs>>(state, io);
    return 0;
}

void WebSocketClient::poll() { _impl->context.poll(); }

// Without a peer, before a dial or after one that returned an error, this and the calls below give
// fixed answers: closed, no frames, not open, code -1.
WebSocketPeer::ReadyState WebSocketClient::ready_state() const {
    return _impl->peer ? _impl->peer->ready_state() : ReadyState::CLOSED;
}
std::size_t WebSocketClient::frames_waiting() const { return _impl->peer ? _impl->peer->frames_waiting() : 0; }
WebSocketFrame WebSocketClient::take_frame() { return _impl->peer ? _impl->peer->take_frame() : WebSocketFrame{}; }
int WebSocketClient::send_text(std::string_view text) {
    return _impl->peer ? _impl->peer->send_text(text) : ERR_NOT_OPEN;
}
void WebSocketClient::close(int code, std::string_view reason) {
    if (_impl->peer) _impl->peer->close(code, reason);
}
int WebSocketClient::close_code() const { return _impl->peer ? _impl->peer->close_code() : -1; }
std::string WebSocketClient::close_reason() const { return _impl->peer ? _impl->peer->close_reason() : std::string(); }
const std::string& WebSocketClient::failure() const { return _impl->failure; }

}  // namespace qv
