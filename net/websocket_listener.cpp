/*
 * Accepts TCP connections in a loop, takes each through TLS (when settings are given) and the
 * WebSocket upgrade, and gathers the finished peers until the owner collects them. Every step is a
 * completion handler on the context's io object, so nothing advances unless that is polled. The
 * handlers and the public methods share one state without a lock, so they must run on the same
 * thread.
 */
#include "net/websocket_listener.hpp"

#include <boost/asio/steady_timer.hpp>

#include "net/net_context.hpp"
#include "net/tls_server_settings.hpp"
#include "net/websocket_stream_peer.hpp"

namespace qv {

namespace {
namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
}  // namespace

// Accept and retry handlers hold this state strongly, so it lives until stop() ends the loop;
// handshake handlers hold it weakly, so a slow client cannot keep it alive. The context is held by
// reference and must outlive it.
struct WebSocketListener::Impl : std::enable_shared_from_this<WebSocketListener::Impl> {
    Impl(NetContext& c, std::shared_ptr<TlsServerSettings> t, Options o)
        : context(c), tls(std::move(t)), options(o), acceptor(c.io()), retry(c.io()) {}

    NetContext& context;
    std::shared_ptr<TlsServerSettings> tls;
    Options options;
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    std::vector<std::unique_ptr<WebSocketPeer>> accepted;
    // On the heap by itself because peers already handed out may release their slots after the
    // listener is gone.
    std::shared_ptr<std::size_t> open_count = std::make_shared<std::size_t>(0);
    bool stopped = false;

    WebSocketLimits limits() const {
        WebSocketLimits l;
        l.max_inbound_bytes = options.max_inbound_bytes;
        l.max_outbound_bytes = options.max_outbound_bytes;
        l.max_queued_frames = options.max_queued_frames;
        return l;
    }

    // A slot that counts one open connection until it is released.
    ConnectionSlot take_slot() {
        // The pointer in the slot is null, yet its deleter still runs when the last copy goes, and
        // that lowers the count. Testing a slot for null therefore says nothing about whether it
        // counts.
        ++*open_count;
        std::shared_ptr<std::size_t> count = open_count;
        return ConnectionSlot(static_cast<void*>(nullptr), [count](void*) { --*count; });
    }

    void accept_next() {
        if (stopped) return;
        auto self = shared_from_this();
        acceptor.async_accept([self](beast::error_code ec, tcp::socket socket) {
            // Closing the acceptor completes the pending accept with an error; this check keeps
            // that from arming the retry timer.
            if (self->stopped) return;
            if (!ec) {
                self->handshake(std::move(socket));
                self->accept_next();
                return;
            }
            // Out of descriptors or a similar failure: try again a little
            // later instead of spinning on the same error.
            self->retry.expires_after(std::chrono::milliseconds(100));
            // The wait's error can be ignored: when stop() cancels the timer, accept_next() sees
            // the flag and returns.
            self->retry.async_wait([self](beast::error_code) { self->accept_next(); });
        });
    }

    template <class Ws>
    void ws_accept(const std::shared_ptr<WebSocketStreamState<Ws>>& state) {
        std::weak_ptr<Impl> weak = shared_from_this();
        // Turns off the WebSocket stream's own timers, leaving the socket deadline set in
        // handshake() to bound the upgrade; opened() later clears that deadline.
        state->ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(),
                                                             websocket::stream_base::none(), false});
        state->ws.async_accept([weak, state](beast::error_code ec) {
            auto self = weak.lock();
            if (ec || !self || self->stopped) return state->failed();
            // Reading starts here, so a peer may already have frames waiting when the owner takes
            // it.
            state->opened();
            self->accepted.push_back(std::make_unique<WebSocketStreamPeer<Ws>>(state, self->context.io()));
        });
    }

    void handshake(tcp::socket socket) {
        // Connections still in a handshake or closing hold a slot too. With a cap of 64 and 64
        // slots held, the next socket is closed before any TLS work is spent on it.
        if (*open_count >= options.max_open_connections) {
            beast::error_code ignored;
            socket.close(ignored);
            return;
        }
        const auto deadline = std::chrono::milliseconds(options.handshake_timeout_ms);
        if (!tls) {
            auto state = std::make_shared<WebSocketStreamState<PlainWs>>(limits(), std::move(socket));
            state->slot = take_slot();
            beast::get_lowest_layer(state->ws).expires_after(deadline);
            ws_accept(state);
            return;
        }
        auto state = std::make_shared<WebSocketStreamState<TlsWs>>(limits(), std::move(socket), tls->context());
        state->slot = take_slot();
        // Set once for both stages: if TLS uses 2 s of a 3 s deadline, the upgrade has 1 s left.
        beast::get_lowest_layer(state->ws).expires_after(deadline);
        std::weak_ptr<Impl> weak = shared_from_this();
        state->ws.next_layer().async_handshake(ssl::stream_base::server, [weak, state](beast::error_code ec) {
            auto self = weak.lock();
            // failed() closes the socket and gives the slot back, so a broken handshake frees its
            // place at once.
            if (ec || !self || self->stopped) return state->failed();
            self->ws_accept(state);
        });
    }
};

WebSocketListener::WebSocketListener(NetContext& context, std::shared_ptr<TlsServerSettings> tls, Options options)
    : _impl(std::make_shared<Impl>(context, std::move(tls), options)) {}

WebSocketListener::~WebSocketListener() { stop(); }

// The address must be a numeric IP, since make_address does no name lookup. Address reuse has to
// be set between open and bind to take effect; its own error is overwritten by bind's and does not
// stop the call.
int WebSocketListener::listen(const std::string& address, std::uint16_t port) {
    beast::error_code ec;
    const auto ip = asio::ip::make_address(address, ec);
    if (ec) return ec.value();
    const tcp::endpoint endpoint(ip, port);
    _impl->acceptor.open(endpoint.protocol(), ec);
    if (ec) return ec.value();
    _impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    _impl->acceptor.bind(endpoint, ec);
    if (ec) return ec.value();
    _impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return ec.value();
    _impl->accept_next();
    return 0;
}

// Gives the real port after listening on port 0, and 0 while the acceptor is not open.
std::uint16_t WebSocketListener::local_port() const {
    beast::error_code ec;
    const auto endpoint = _impl->acceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

std::vector<std::unique_ptr<WebSocketPeer>> WebSocketListener::take_accepted() {
    std::vector<std::unique_ptr<WebSocketPeer>> out;
    out.swap(_impl->accepted);
    return out;
}

std::size_t WebSocketListener::open_connections() const { return *_impl->open_count; }

// Runs again from the destructor, hence the early return. The flag is set before the close so that
// late handlers see it: handshakes under way fail at their next completion, while peers already
// handed out stay open.
void WebSocketListener::stop() {
    if (_impl->stopped) return;
    _impl->stopped = true;
    beast::error_code ignored;
    _impl->acceptor.close(ignored);
    _impl->retry.cancel();
}

}  // namespace qv
