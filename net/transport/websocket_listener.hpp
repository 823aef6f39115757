#pragma once
// The server end: a TCP listener whose connections go through the TLS
// handshake (when TLS is on) and the WebSocket upgrade, each within a short
// deadline of its own, before they are handed out as peers.
//
// Flood defence: connections not yet admitted (see
// `WebSocketPeer::mark_admitted`) are capped per source address and in all,
// below the cap of open connections, so that admitted players always have
// room. The caps hold apart for connections that have not sent a byte yet
// and for those that have: a new connection over a cap takes the place of
// a silent one, and a connection that speaks over a cap takes the place of
// one that has spoken, whatever stage that one is in. Either way the one
// pushed out is the one the server has waited on longest at its current
// stage. A real client answers each stage at once; a socket that finished
// its handshakes and then says nothing keeps the server waiting, so it,
// not the client, gives way.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/transport/websocket_peer.hpp"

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
        // Below `max_open_connections`: the rest is room for admitted ones.
        std::size_t max_unadmitted_connections = 48;
        std::size_t max_unadmitted_per_address = 8;
        // From the TCP accept to the end of the TLS handshake (with TLS off,
        // to the first byte), then from there to the end of the upgrade.
        std::int64_t tls_handshake_timeout_ms = 3000;
        std::int64_t upgrade_timeout_ms = 3000;
        // Bytes of the upgrade request's head; a larger one is dropped.
        std::size_t max_request_bytes = 8 * 1024;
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
    // Connections, open or in their handshakes, not yet marked admitted.
    std::size_t unadmitted_connections() const;
    void stop();

private:
    struct Impl;
    std::shared_ptr<Impl> _impl;
};

}  // namespace qv
