#pragma once
// One WebSocket connection as the match protocol sees it: polled once per
// frame, frames taken one at a time, text frames sent, closed with a code and
// a reason. Real sockets, test fakes and peer factories all offer this.
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

class TlsClientSettings;

// A received message. `byte_size` is its real size; a message over the
// peer's read limit arrives with empty `text` and `byte_size` above the limit,
// so the protocol refuses it by size without holding its bytes.
struct WebSocketFrame {
    std::string text;
    std::size_t byte_size = 0;
};

class WebSocketPeer {
public:
    enum class ReadyState { CONNECTING, OPEN, CLOSING, CLOSED };

    // Error numbers of `dial` and `send_text` (0 is success).
    static constexpr int ERR_NOT_OPEN = 1;
    static constexpr int ERR_OUTBOUND_FULL = 2;
    static constexpr int ERR_URL_INVALID = 3;
    static constexpr int ERR_TLS_SETUP = 4;
    static constexpr int ERR_ALREADY_DIALLED = 5;
    static constexpr int ERR_NOT_SUPPORTED = 6;

    virtual ~WebSocketPeer() = default;

    // Opens a connection to a "wss://" (or plain "ws://") URL; `tls` null
    // means the platform's trust roots and the URL's host name.
    virtual int dial(const std::string& url, const TlsClientSettings* tls) {
        (void)url;
        (void)tls;
        return ERR_NOT_SUPPORTED;
    }
    virtual void poll() = 0;
    virtual ReadyState ready_state() const = 0;
    virtual std::size_t frames_waiting() const = 0;
    virtual WebSocketFrame take_frame() = 0;
    virtual int send_text(std::string_view text) = 0;
    // The same for a text the caller hands over, kept without a copy where
    // the connection queues its own.
    virtual int send_owned_text(std::string text) { return send_text(text); }
    virtual void close(int code, std::string_view reason) = 0;
    // The server's owner vouches for this connection (it presented a valid
    // ticket): it no longer counts against the listener's flood caps.
    virtual void mark_admitted() {}
    // The close the other end sent: -1 and empty when it cannot tell.
    virtual int close_code() const { return -1; }
    virtual std::string close_reason() const { return {}; }
};

}  // namespace qv
