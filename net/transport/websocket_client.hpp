#pragma once
// The client end of a WebSocket over TLS ("wss://") or plain TCP ("ws://",
// for local tools and tests only), on Beast. Runs on its own I/O context,
// which `poll` polls; nothing blocks.
#include <memory>
#include <string>

#include "net/transport/websocket_peer.hpp"

namespace qv {

class NetContext;

class WebSocketClient final : public WebSocketPeer {
public:
    // Largest frame read: the protocol's server frame limit.
    explicit WebSocketClient(std::size_t max_inbound_bytes = 0);
    ~WebSocketClient() override;

    int dial(const std::string& url, const TlsClientSettings* tls) override;
    void poll() override;
    ReadyState ready_state() const override;
    std::size_t frames_waiting() const override;
    WebSocketFrame take_frame() override;
    int send_text(std::string_view text) override;
    void close(int code, std::string_view reason) override;
    int close_code() const override;
    std::string close_reason() const override;
    // Why the connection could not be made (empty when it was).
    const std::string& failure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace qv
