// WebSocketClient where the build has no sockets (the browser): no
// connection can be made, and the match transport hears it as a failed dial.
#include "net/transport/websocket_client.hpp"

namespace qv {

struct WebSocketClient::Impl {
    std::string failure = "network_unavailable";
};

WebSocketClient::WebSocketClient(std::size_t /*max_inbound_bytes*/) : _impl(std::make_unique<Impl>()) {}
WebSocketClient::~WebSocketClient() = default;

int WebSocketClient::dial(const std::string& /*url*/, const TlsClientSettings* /*tls*/) { return ERR_NOT_SUPPORTED; }
void WebSocketClient::poll() {}
WebSocketPeer::ReadyState WebSocketClient::ready_state() const { return ReadyState::CLOSED; }
std::size_t WebSocketClient::frames_waiting() const { return 0; }
WebSocketFrame WebSocketClient::take_frame() { return {}; }
int WebSocketClient::send_text(std::string_view /*text*/) { return ERR_NOT_OPEN; }
void WebSocketClient::close(int /*code*/, std::string_view /*reason*/) {}
int WebSocketClient::close_code() const { return -1; }
std::string WebSocketClient::close_reason() const { return {}; }
const std::string& WebSocketClient::failure() const { return _impl->failure; }

}  // namespace qv
