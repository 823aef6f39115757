#pragma once
// A bare protocol client for server tests: sends raw frames over a real TLS
// WebSocket and collects every frame and the close it receives.
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "net/transport/tls_client_settings.hpp"
#include "net/transport/websocket_client.hpp"

namespace qv::test {

struct ProtocolClient {
    ProtocolClient(const std::string& url, const TlsClientSettings* tls) { dialled = client.dial(url, tls); }

    void poll() {
        client.poll();
        while (client.frames_waiting() > 0) {
            const auto frame = client.take_frame();
            auto parsed = JsonText::parse(frame.text);
            received.push_back(parsed ? *parsed : Json());
        }
    }
    bool open() const { return client.ready_state() == WebSocketPeer::ReadyState::OPEN; }
    bool closed() const { return client.ready_state() == WebSocketPeer::ReadyState::CLOSED; }
    int send(const Json& message) { return client.send_text(JsonText::canonical(message)); }
    int send_raw(const std::string& text) { return client.send_text(text); }
    std::vector<Json> of_type(const std::string& type) const {
        std::vector<Json> out;
        for (const auto& m : received) {
            if (m.is_object() && m.value("type", "") == type) out.push_back(m);
        }
        return out;
    }

    WebSocketClient client;
    int dialled = -1;
    std::vector<Json> received;
};

}  // namespace qv::test
