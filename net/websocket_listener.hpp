#pragma once
// The server end: a TCP listener whose connections go through the TLS
// handshake (when TLS is on) and the WebSocket handshake, each within a
// deadline, before they are handed out as peers. The number of open
// connections, handshakes included, is capped; one over the cap is dropped
// at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/websocket_peer.hpp"

namespace qv {

class NetContext;
class TlsServerSettings;

class WebSocketListener {
public:
    struct Options {
        std::size_t max_inbound_bytes = 64 * 1024;
        std::size_t max_outbound_bytes = 128 * 1024;
        std::size_t max_queued_frames = 256;
        std::size_t max_open_connections = 64;
        std::int64_t handshake_timeout_ms = 10000;
    };

    // `tls` null: plain WebSocket (the insecure local mode).
    WebSocketListener(NetContext& context, std::shared_ptr<TlsServerSettings> tls, Options options);
    ~WebSocketListener();

    // Listens on the address and port (0: one the system picks); 0 on
    // success, else the system's error number.
    int listen(const std::string& address, std::uint16_t port);
    std::uint16_t local_port() const;
    // Connections whose handshakes completed since the last call.
    std::vector<std::unique_ptr<WebSocketPeer>> take_accepted();
    // Open connections, those still in their handshakes included.
    std::size_t open_connections() const;
    void stop();

private:
    struct Impl;
    std::shared_ptr<Impl> _impl;
};

}  // namespace qv
