/*
 * The test and the transport under test share one FakePeerControl. The peer records the dialled
 * URL, sent texts and its own close there, and reads back the state, frames and errors the test
 * has set. Nothing advances by itself: poll() does nothing, and the state stays CONNECTING until
 * the test opens or closes it or the client closes. The factory keeps a shared pointer to each
 * control, so a test can still inspect one after its peer is destroyed.
 */
#pragma once
// A scripted WebSocket peer for transport tests: the test opens and closes
// it, queues server frames and reads what the client sent.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "net/transport/websocket_peer.hpp"

namespace qv::test {

struct FakePeerControl {
    WebSocketPeer::ReadyState state = WebSocketPeer::ReadyState::CONNECTING;
    std::string dialled_url;
    std::deque<WebSocketFrame> to_client;
    std::vector<std::string> sent;
    int close_code_sent = 0;
    std::string close_reason_sent;
    // Stays -1 until server_close(); a close by the client leaves it alone.
    int received_code = -1;
    std::string received_reason;
    int send_error = 0;

    void open() { state = WebSocketPeer::ReadyState::OPEN; }
    void server_close(int code, const std::string& reason) {
        state = WebSocketPeer::ReadyState::CLOSED;
        received_code = code;
        received_reason = reason;
    }
    void push(const Json& message) {
        const std::string text = message.dump();
        to_client.push_back({text, text.size()});
    }
    // The size is stated apart from the text, so push_raw("{}", 1000000) reports a huge frame
    // while holding two bytes.
    void push_raw(const std::string& text, std::size_t size) { to_client.push_back({text, size}); }
    std::vector<Json> sent_json() const {
        std::vector<Json> out;
        for (const auto& s : sent) out.push_back(Json::parse(s));
        return out;
    }
    Json last_sent() const { return sent.empty() ? Json() : Json::parse(sent.back()); }
};

class FakeWebSocketPeer final : public WebSocketPeer {
public:
    FakeWebSocketPeer(std::shared_ptr<FakePeerControl> control, int dial_error)
        : _c(std::move(control)), _dial_error(dial_error) {}

    int dial(const std::string& url, const TlsClientSettings*) override {
        _c->dialled_url = url;
        return _dial_error;
    }
    void poll() override {}
    ReadyState ready_state() const override { return _c->state; }
    std::size_t frames_waiting() const override { return _c->to_client.size(); }
    // Call only while frames_waiting() is above zero; front() on an empty deque is undefined.
    WebSocketFrame take_frame() override {
        WebSocketFrame f = _c->to_client.front();
        _c->to_client.pop_front();
        return f;
    }
    int send_text(std::string_view text) override {
        // A failing send records nothing, so `sent` holds accepted texts only.
        if (_c->send_error != 0) return _c->send_error;
        _c->sent.emplace_back(text);
        return 0;
    }
    void close(int code, std::string_view reason) override {
        _c->close_code_sent = code;
        _c->close_reason_sent = std::string(reason);
        _c->state = ReadyState::CLOSED;
    }
    int close_code() const override { return _c->received_code; }
    std::string close_reason() const override { return _c->received_reason; }

private:
    std::shared_ptr<FakePeerControl> _c;
    int _dial_error;
};

// Makes fake peers and keeps the control of each, newest last.
struct FakePeerFactory {
    std::vector<std::shared_ptr<FakePeerControl>> peers;
    int next_dial_error = 0;
    bool unavailable = false;

    std::function<std::unique_ptr<WebSocketPeer>()> factory() {
        // Captures this factory by pointer, so it must outlive the returned function and stay in
        // place. Both settings are read at each call: change them before the peer is made.
        return [this]() -> std::unique_ptr<WebSocketPeer> {
            if (unavailable) return nullptr;
            peers.push_back(std::make_shared<FakePeerControl>());
            return std::make_unique<FakeWebSocketPeer>(peers.back(), next_dial_error);
        };
    }
    FakePeerControl& last() { return *peers.back(); }
};

}  // namespace qv::test
