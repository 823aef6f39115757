#pragma once
// The WebSocketPeer over a Beast WebSocket stream, for plain TCP or TLS, used
// by the client and by the server's listener. Private to net/ sources: it
// pulls in Beast. Every asynchronous operation holds the shared state, so the
// owner may drop the peer at any time; its pending operations then end on
// their own when the socket is closed.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "net/transport/tls_socket_stream.hpp"
#include "net/transport/websocket_peer.hpp"

namespace qv {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

struct WebSocketLimits {
    std::size_t max_inbound_bytes = 64 * 1024;
    std::size_t max_outbound_bytes = 128 * 1024;
    std::size_t max_queued_frames = 256;
};

// How promptly the other end of a connection not yet admitted answers the
// server at each stage of its handshakes.
struct HandshakePace {
    using Clock = std::chrono::steady_clock;
    // Since when the server has been waiting on the other end.
    Clock::time_point waiting_since{};
    // How long the other end took to answer the server's first move (the TLS
    // flight, or with TLS off the accept); max until it has.
    Clock::duration answer_time = Clock::duration::max();

    void wait_from(Clock::time_point now) { waiting_since = now; }
    // The other end answered: the server waits on it for the next stage.
    void answered(Clock::time_point now) {
        if (answer_time == Clock::duration::max()) answer_time = now - waiting_since;
        waiting_since = now;
    }
    // Answers quicker than this count as this quick: below it the server's
    // own busy moments (a frame's handlers) would weigh against the peer.
    static constexpr std::chrono::milliseconds PACE_FLOOR{10};

    // How late it is at this stage: the time it has kept the server waiting
    // over the time it took to answer before (a real client goes on at once,
    // a silent socket falls further behind its own pace); negative while its
    // pace is not known yet.
    double lateness(Clock::time_point now) const {
        if (answer_time == Clock::duration::max()) return -1.0;
        const auto pace = std::max<Clock::duration>(answer_time, PACE_FLOOR);
        return std::chrono::duration<double>(now - waiting_since) / std::chrono::duration<double>(pace);
    }
};

// Released when a connection closes: the listener counts open connections.
using ConnectionSlot = std::shared_ptr<void>;

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
// The listener's connections sit on the bare socket: their deadlines are the
// listener's own timers, so no read or write pays for a stream's timeouts.
using ServerPlainWs = websocket::stream<boost::asio::ip::tcp::socket>;
// Their TLS runs straight on the socket (see TlsSocketStream).
using ServerTlsWs = websocket::stream<TlsSocketStream>;

// The socket under the lowest layer, and that layer's deadline cleared.
inline boost::asio::ip::tcp::socket& socket_of(beast::tcp_stream& stream) { return stream.socket(); }
inline boost::asio::ip::tcp::socket& socket_of(boost::asio::ip::tcp::socket& socket) { return socket; }
inline void clear_deadline(beast::tcp_stream& stream) { stream.expires_never(); }
inline void clear_deadline(boost::asio::ip::tcp::socket&) {}

template <class Ws>
class WebSocketStreamState : public std::enable_shared_from_this<WebSocketStreamState<Ws>> {
public:
    using ReadyState = WebSocketPeer::ReadyState;
    static constexpr std::size_t READ_CHUNK = 16 * 1024;

    template <class... Args>
    explicit WebSocketStreamState(WebSocketLimits limits, Args&&... args)
        : ws(std::forward<Args>(args)...), _limits(limits) {}

    Ws ws;
    ReadyState state = ReadyState::CONNECTING;
    ConnectionSlot slot;
    // Held until the connection is admitted or closes (listener flood caps).
    ConnectionSlot unadmitted_slot;
    int received_code = -1;
    std::string received_reason;
    // The listener's flood caps read how the other end keeps pace, and
    // whether its answer at the current handshake stage is in (read, but not
    // handled yet).
    HandshakePace pace;
    std::function<bool()> answer_in;
    // Messages that arrived, whole or over the limit.
    std::size_t messages_received = 0;

    // Called once the opening handshake succeeded.
    void opened() {
        clear_deadline(beast::get_lowest_layer(ws));
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(5);  // also bounds the closing handshake
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws.set_option(timeouts);
        ws.read_message_max(_limits.max_inbound_bytes * 4 + READ_CHUNK);
        // Each message goes out as one frame: split into 4 KB fragments, a
        // snapshot cost a TLS record, a send and a completion per fragment.
        ws.auto_fragment(false);
        state = ReadyState::OPEN;
        _read_next();
    }

    void failed() {
        state = ReadyState::CLOSED;
        slot.reset();
        unadmitted_slot.reset();
        _outbound.clear();
        _outbound_bytes = 0;
        beast::error_code ignored;
        socket_of(beast::get_lowest_layer(ws)).close(ignored);
    }

    std::size_t frames_waiting() const { return _inbound.size(); }

    WebSocketFrame take_frame() {
        if (_inbound.empty()) return {};
        WebSocketFrame frame = std::move(_inbound.front());
        _inbound.pop_front();
        if (_read_paused && _inbound.size() < _limits.max_queued_frames) {
            _read_paused = false;
            _read_next();
        }
        return frame;
    }

    int send_text(std::string_view text) {
        if (state != ReadyState::OPEN) return WebSocketPeer::ERR_NOT_OPEN;
        if (_outbound_bytes + text.size() > _limits.max_outbound_bytes) return WebSocketPeer::ERR_OUTBOUND_FULL;
        return _queue(std::string(text));
    }
    int send_text(std::string&& text) {
        if (state != ReadyState::OPEN) return WebSocketPeer::ERR_NOT_OPEN;
        if (_outbound_bytes + text.size() > _limits.max_outbound_bytes) return WebSocketPeer::ERR_OUTBOUND_FULL;
        return _queue(std::move(text));
    }

    void close(int code, std::string_view reason) {
        if (state == ReadyState::CLOSED || state == ReadyState::CLOSING) return;
        if (state == ReadyState::CONNECTING) {
            failed();
            return;
        }
        state = ReadyState::CLOSING;
        _outbound.clear();
        _outbound_bytes = 0;
        websocket::close_reason cr;
        cr.code = static_cast<std::uint16_t>(code);
        cr.reason = std::string(reason);
        auto self = this->shared_from_this();
        ws.async_close(cr, [self](beast::error_code) { self->failed(); });
    }

private:
    int _queue(std::string&& text) {
        _outbound_bytes += text.size();
        _outbound.push_back(std::move(text));
        _write_next();
        return 0;
    }

    void _read_next() {
        if (state != ReadyState::OPEN) return;
        if (_inbound.size() >= _limits.max_queued_frames) {
            _read_paused = true;
            return;
        }
        auto self = this->shared_from_this();
        ws.async_read_some(_buffer, READ_CHUNK, [self](beast::error_code ec, std::size_t n) { self->_on_read(ec, n); });
    }

    void _on_read(beast::error_code ec, std::size_t n) {
        if (ec) {
            if (ec == websocket::error::closed) {
                received_code = ws.reason().code;
                received_reason = std::string(ws.reason().reason.c_str());
            }
            if (state != ReadyState::CLOSING) failed();
            return;
        }
        _message_bytes += n;
        if (_message_bytes > _limits.max_inbound_bytes) {
            // Over the limit: hand on its size only and read no further; the
            // protocol closes the connection.
            _buffer.clear();
            _inbound.push_back({std::string(), _message_bytes});
            _message_bytes = 0;
            ++messages_received;
            return;
        }
        if (ws.is_message_done()) {
            _inbound.push_back({beast::buffers_to_string(_buffer.data()), _message_bytes});
            _buffer.clear();
            _message_bytes = 0;
            ++messages_received;
        }
        _read_next();
    }

    void _write_next() {
        if (_writing || _outbound.empty() || state != ReadyState::OPEN) return;
        _writing = true;
        ws.text(true);
        auto self = this->shared_from_this();
        ws.async_write(boost::asio::buffer(_outbound.front()), [self](beast::error_code ec, std::size_t) {
            self->_writing = false;
            if (!self->_outbound.empty()) {
                self->_outbound_bytes -= self->_outbound.front().size();
                self->_outbound.pop_front();
            }
            if (ec) {
                if (self->state == ReadyState::OPEN) self->failed();
                return;
            }
            self->_write_next();
        });
    }

    WebSocketLimits _limits;
    beast::flat_buffer _buffer;
    std::size_t _message_bytes = 0;
    std::deque<WebSocketFrame> _inbound;
    bool _read_paused = false;
    std::deque<std::string> _outbound;
    std::size_t _outbound_bytes = 0;
    bool _writing = false;
};

// The peer handed to the protocol; `poll_fn` polls the context it runs on.
template <class Ws>
class WebSocketStreamPeer final : public WebSocketPeer {
public:
    using State = WebSocketStreamState<Ws>;

    WebSocketStreamPeer(std::shared_ptr<State> state, boost::asio::io_context& io) : _state(std::move(state)), _io(io) {}
    ~WebSocketStreamPeer() override {
        if (_state->state == ReadyState::OPEN) _state->close(1001, "");
        else if (_state->state == ReadyState::CONNECTING) _state->failed();
    }

    void poll() override { _io.poll(); }
    ReadyState ready_state() const override { return _state->state; }
    std::size_t frames_waiting() const override { return _state->frames_waiting(); }
    WebSocketFrame take_frame() override { return _state->take_frame(); }
    int send_text(std::string_view text) override { return _state->send_text(text); }
    int send_owned_text(std::string text) override { return _state->send_text(std::move(text)); }
    void close(int code, std::string_view reason) override { _state->close(code, reason); }
    void mark_admitted() override { _state->unadmitted_slot.reset(); }
    int close_code() const override { return _state->received_code; }
    std::string close_reason() const override { return _state->received_reason; }

private:
    std::shared_ptr<State> _state;
    boost::asio::io_context& _io;
};

}  // namespace qv
