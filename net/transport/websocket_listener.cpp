#include "net/transport/websocket_listener.hpp"

#include <chrono>
#include <functional>
#include <map>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http.hpp>

#include "net/transport/net_context.hpp"
#include "net/transport/tls_server_settings.hpp"
#include "net/transport/websocket_stream_peer.hpp"

namespace qv {

namespace {
namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
}  // namespace

struct WebSocketListener::Impl : std::enable_shared_from_this<WebSocketListener::Impl> {
    using Time = std::chrono::steady_clock::time_point;
    Impl(NetContext& c, std::shared_ptr<TlsServerSettings> t, Options o)
        : context(c), tls(std::move(t)), options(o), acceptor(c.io()), retry(c.io()) {}

    // Where a connection not yet admitted stands, for the choice of the one
    // to push out: first those that have kept the server waiting well past
    // their own pace (they answered the TLS flight, and then fell silent),
    // the latest first; then the others, the longest waiting first; last
    // those whose answer is in and waits for the server (read or readable,
    // not handled yet).
    struct Standing {
        int rank = 0;  // 0 late, 1 waiting, 2 answered
        double lateness = 0.0;  // late: against its pace; else seconds waited
        bool before(const Standing& other) const {
            return rank != other.rank ? rank < other.rank : lateness > other.lateness;
        }
    };
    // Waiting twice as long as it took to answer before is late.
    static constexpr double LATE = 2.0;

    template <class Ws>
    static Standing standing_of(WebSocketStreamState<Ws>& state, Time now) {
        beast::error_code ec;
        const std::size_t unread = socket_of(beast::get_lowest_layer(state.ws)).available(ec);
        if (state.messages_received > 0 || (!ec && unread > 0) || (state.answer_in && state.answer_in())) {
            return {2, 0.0};
        }
        const double late = state.pace.lateness(now);
        if (late >= LATE) return {0, late};
        return {1, std::chrono::duration<double>(now - state.pace.waiting_since).count()};
    }

    // A connection not yet admitted, in acceptance order (by serial).
    struct Unadmitted {
        std::string address;
        bool spoke = false;  // a byte arrived: not idle
        std::function<Standing(Time)> standing;
        std::function<void()> drop;
    };

    NetContext& context;
    std::shared_ptr<TlsServerSettings> tls;
    Options options;
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    std::vector<std::unique_ptr<WebSocketPeer>> accepted;
    std::shared_ptr<std::size_t> open_count = std::make_shared<std::size_t>(0);
    std::map<std::uint64_t, Unadmitted> unadmitted;
    std::uint64_t next_serial = 0;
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
        ++*open_count;
        std::shared_ptr<std::size_t> count = open_count;
        return ConnectionSlot(static_cast<void*>(nullptr), [count](void*) { --*count; });
    }

    ConnectionSlot take_unadmitted_slot(std::uint64_t serial) {
        std::weak_ptr<Impl> weak = shared_from_this();
        return ConnectionSlot(static_cast<void*>(nullptr), [weak, serial](void*) {
            if (auto self = weak.lock()) self->unadmitted.erase(serial);
        });
    }

    // Unadmitted connections of `address` (of any when null) that have, or
    // have not yet, sent a byte.
    std::size_t count(const std::string* address, bool spoke) const {
        std::size_t n = 0;
        for (const auto& [serial, entry] : unadmitted) {
            n += entry.spoke == spoke && (address == nullptr || entry.address == *address) ? 1 : 0;
        }
        return n;
    }

    // Drops, among the unadmitted connections of `address` (of any when
    // null) that have, or have not yet, sent a byte, the one the server has
    // waited on longest at its stage (the oldest first among equals); false
    // when there is none.
    bool drop_longest_waiting(const std::string* address, bool spoke) {
        const Time now = std::chrono::steady_clock::now();
        const Unadmitted* victim = nullptr;
        Standing victim_standing;
        for (const auto& [serial, entry] : unadmitted) {
            if (entry.spoke != spoke || (address != nullptr && entry.address != *address)) continue;
            const Standing standing = entry.standing(now);
            if (victim == nullptr || standing.before(victim_standing)) {
                victim = &entry;
                victim_standing = standing;
            }
        }
        if (victim == nullptr) return false;
        const std::function<void()> drop = victim->drop;  // dropping erases the entry
        drop();
        return true;
    }

    // Silent new sockets and sockets that have spoken are capped apart: a new
    // connection only ever displaces one that has not sent a byte either.
    bool make_room(const std::string& address) {
        if (count(&address, false) >= options.max_unadmitted_per_address) drop_longest_waiting(&address, false);
        if (count(nullptr, false) >= options.max_unadmitted_connections) drop_longest_waiting(nullptr, false);
        if (*open_count >= options.max_open_connections && !drop_longest_waiting(nullptr, false) &&
            !drop_longest_waiting(nullptr, true)) {
            return false;
        }
        return true;
    }

    // A connection that speaks over a cap takes the place of the one that
    // has kept the server waiting longest, whatever stage that one is in. A
    // client going through its handshakes never keeps the server waiting
    // long at one stage; a socket that finished them and says nothing does,
    // so strangers re-opening every socket they lose, even from the player's
    // own address, push out one another rather than the player.
    void make_room_to_speak(const std::string& address) {
        if (count(&address, true) >= options.max_unadmitted_per_address) drop_longest_waiting(&address, true);
        if (count(nullptr, true) >= options.max_unadmitted_connections) drop_longest_waiting(nullptr, true);
    }

    void accept_next() {
        if (stopped) return;
        auto self = shared_from_this();
        acceptor.async_accept([self](beast::error_code ec, tcp::socket socket) {
            if (self->stopped) return;
            if (!ec) {
                self->handshake(std::move(socket));
                self->accept_next();
                return;
            }
            // Out of descriptors or a similar failure: try again a little
            // later instead of spinning on the same error.
            self->retry.expires_after(std::chrono::milliseconds(100));
            self->retry.async_wait([self](beast::error_code) { self->accept_next(); });
        });
    }

    // The deadline of the stage a connection is in; it drops the connection
    // when it passes before the connection opened.
    template <class Ws>
    static void arm(const std::shared_ptr<asio::steady_timer>& timer,
                    const std::shared_ptr<WebSocketStreamState<Ws>>& state, std::int64_t ms) {
        timer->expires_after(std::chrono::milliseconds(ms));
        std::weak_ptr<WebSocketStreamState<Ws>> weak = state;
        timer->async_wait([weak](beast::error_code ec) {
            if (ec) return;
            if (auto s = weak.lock(); s && s->state == WebSocketPeer::ReadyState::CONNECTING) s->failed();
        });
    }

    // Reads the upgrade request and answers only a well-formed one: anything
    // else is dropped without an HTTP page, so nothing tells a prober which
    // library or version serves the port.
    template <class Ws>
    void upgrade(const std::shared_ptr<WebSocketStreamState<Ws>>& state,
                 const std::shared_ptr<asio::steady_timer>& timer) {
        arm(timer, state, options.upgrade_timeout_ms);
        state->pace.answered(std::chrono::steady_clock::now());
        auto buffer = std::make_shared<beast::flat_buffer>(options.max_request_bytes);
        auto parser = std::make_shared<http::request_parser<http::empty_body>>();
        parser->header_limit(static_cast<std::uint32_t>(options.max_request_bytes));
        parser->body_limit(0);
        std::weak_ptr<http::request_parser<http::empty_body>> weak_parser = parser;
        state->answer_in = [weak_parser] {
            const auto p = weak_parser.lock();
            return p && p->got_some();
        };
        std::weak_ptr<Impl> weak = shared_from_this();
        http::async_read(state->ws.next_layer(), *buffer, *parser,
                         [weak, state, timer, buffer, parser](beast::error_code ec, std::size_t) {
                             auto self = weak.lock();
                             if (ec || !self || self->stopped || !well_formed_upgrade(parser->get())) {
                                 return state->failed();
                             }
                             self->ws_accept(state, timer, parser->release());
                         });
    }

    // The checks the WebSocket handshake makes, so that it never answers
    // with an error page of its own.
    static bool well_formed_upgrade(const http::request<http::empty_body>& req) {
        if (req.version() != 11 || req.method() != http::verb::get || !websocket::is_upgrade(req)) return false;
        if (req.count(http::field::host) == 0) return false;
        const auto key = req.find(http::field::sec_websocket_key);
        if (key == req.end() || key->value().empty() || key->value().size() > 24) return false;
        const auto version = req.find(http::field::sec_websocket_version);
        return version != req.end() && version->value() == "13";
    }

    template <class Ws>
    void ws_accept(const std::shared_ptr<WebSocketStreamState<Ws>>& state,
                   const std::shared_ptr<asio::steady_timer>& timer, http::request<http::empty_body> request) {
        std::weak_ptr<Impl> weak = shared_from_this();
        state->ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(),
                                                             websocket::stream_base::none(), false});
        // No product or version in the answer either.
        state->ws.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, "quorv"); }));
        auto held = std::make_shared<http::request<http::empty_body>>(std::move(request));
        state->ws.async_accept(*held, [weak, state, timer, held](beast::error_code ec) {
            timer->cancel();
            auto self = weak.lock();
            if (ec || !self || self->stopped) return state->failed();
            state->opened();
            state->answer_in = nullptr;
            state->pace.wait_from(std::chrono::steady_clock::now());  // now for the hello
            self->accepted.push_back(std::make_unique<WebSocketStreamPeer<Ws>>(state, self->context.io()));
        });
    }

    // Registers the new connection and waits for its first byte.
    template <class Ws>
    void start(std::shared_ptr<WebSocketStreamState<Ws>> state, const std::string& address) {
        const std::uint64_t serial = next_serial++;
        std::weak_ptr<WebSocketStreamState<Ws>> weak_state = state;
        state->pace.wait_from(std::chrono::steady_clock::now());
        unadmitted[serial] = Unadmitted{address, false,
                                        [weak_state](Time now) {
                                            const auto s = weak_state.lock();
                                            return s ? standing_of(*s, now) : Standing{0, 1e9};
                                        },
                                        [weak_state] {
                                            if (auto s = weak_state.lock()) s->failed();
                                        }};
        state->slot = take_slot();
        state->unadmitted_slot = take_unadmitted_slot(serial);
        auto timer = std::make_shared<asio::steady_timer>(context.io());
        arm(timer, state, options.tls_handshake_timeout_ms);
        std::weak_ptr<Impl> weak = shared_from_this();
        socket_of(beast::get_lowest_layer(state->ws)).async_wait(
            tcp::socket::wait_read, [weak, state, timer, serial](beast::error_code ec) {
                auto self = weak.lock();
                if (ec || !self || self->stopped || state->state != WebSocketPeer::ReadyState::CONNECTING) {
                    return state->failed();
                }
                if (auto entry = self->unadmitted.find(serial); entry != self->unadmitted.end()) {
                    const std::string source = entry->second.address;
                    // Making room drops only connections that have spoken: this one stands.
                    self->make_room_to_speak(source);
                    if (auto own = self->unadmitted.find(serial); own != self->unadmitted.end()) own->second.spoke = true;
                }
                self->after_first_byte(state, timer);
            });
    }

    void after_first_byte(const std::shared_ptr<WebSocketStreamState<ServerPlainWs>>& state,
                          const std::shared_ptr<asio::steady_timer>& timer) {
        upgrade(state, timer);
    }

    void after_first_byte(const std::shared_ptr<WebSocketStreamState<ServerTlsWs>>& state,
                          const std::shared_ptr<asio::steady_timer>& timer) {
        std::weak_ptr<Impl> weak = shared_from_this();
        state->ws.next_layer().async_handshake(ssl::stream_base::server, [weak, state, timer](beast::error_code ec) {
            auto self = weak.lock();
            if (ec || !self || self->stopped || state->state != WebSocketPeer::ReadyState::CONNECTING) {
                return state->failed();
            }
            self->upgrade(state, timer);
        });
        // The server's first flight is out: from here it waits on the client,
        // until the handshake is through (its completion may still wait in
        // the queue behind other handlers).
        state->pace.wait_from(std::chrono::steady_clock::now());
        SSL* ssl = state->ws.next_layer().native_handle();
        state->answer_in = [ssl] { return ssl != nullptr && SSL_is_init_finished(ssl) == 1; };
    }

    void handshake(tcp::socket socket) {
        beast::error_code ec;
        const auto remote = socket.remote_endpoint(ec);
        const std::string address = ec ? std::string() : remote.address().to_string();
        if (ec || !make_room(address)) {
            beast::error_code ignored;
            socket.close(ignored);
            return;
        }
        // Each handshake answer and each frame goes out at once: with Nagle's
        // rule a small write after another (the upgrade answer after the TLS
        // session tickets) waited for the client's delayed acknowledgement.
        beast::error_code nodelay_ignored;
        socket.set_option(tcp::no_delay(true), nodelay_ignored);
        if (!tls) {
            start(std::make_shared<WebSocketStreamState<ServerPlainWs>>(limits(), std::move(socket)), address);
            return;
        }
        start(std::make_shared<WebSocketStreamState<ServerTlsWs>>(limits(), std::move(socket), tls->context()), address);
    }
};

WebSocketListener::WebSocketListener(NetContext& context, std::shared_ptr<TlsServerSettings> tls, Options options)
    : _impl(std::make_shared<Impl>(context, std::move(tls), options)) {}

WebSocketListener::~WebSocketListener() { stop(); }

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

std::size_t WebSocketListener::unadmitted_connections() const { return _impl->unadmitted.size(); }

void WebSocketListener::stop() {
    if (_impl->stopped) return;
    _impl->stopped = true;
    beast::error_code ignored;
    _impl->acceptor.close(ignored);
    _impl->retry.cancel();
}

}  // namespace qv
