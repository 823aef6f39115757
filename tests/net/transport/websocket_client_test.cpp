/*
 * Drives a WebSocket client and a TLS listener against each other over loopback, with both sides
 * advanced by hand. A test dials, then repeats a polling step through poll_until until the state
 * it waits for appears, so neither end blocks on the other. Server-side peers are collected as
 * they are accepted, and the tests read frames, close codes and connection counts from them. The
 * cases cover a round trip, refused certificates, a frame over the inbound limit, and the
 * listener's connection cap and handshake deadline.
 */
#include "net/transport/websocket_client.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "net/transport/net_context.hpp"
#include "net/transport/tls_client_settings.hpp"
#include "net/transport/tls_server_settings.hpp"
#include "net/transport/websocket_listener.hpp"
#include "tests/support/poll_until.hpp"
#include "tests/support/test_pki.hpp"

namespace qv {
namespace {

using State = WebSocketPeer::ReadyState;

struct Loopback {
    explicit Loopback(const test::TestPki& pki, WebSocketListener::Options options = {})
        : listener(context, TlsServerSettings::load(pki.cert_path, pki.key_path), options) {
        // Port 0 lets the system pick a free port, which url() reads back through local_port().
        // EXPECT is used because ASSERT returns from its function, which a constructor does not
        // allow.
        EXPECT_EQ(listener.listen("127.0.0.1", 0), 0);
    }
    std::string url(const std::string& host = "127.0.0.1") const {
        return "wss://" + host + ":" + std::to_string(listener.local_port()) + "/match";
    }
    // One turn for both ends. Accepted peers are moved into peers, which owns them from then on.
    void poll(WebSocketPeer& client) {
        context.poll();
        client.poll();
        for (auto& p : listener.take_accepted()) peers.push_back(std::move(p));
    }
    // Declared before the listener, which is constructed from it, and so destroyed after it.
    NetContext context;
    WebSocketListener listener;
    std::vector<std::unique_ptr<WebSocketPeer>> peers;
};

TEST(WebSocketClient, TlsFramesBothWaysAndCloseCodeArrives) {
    test::TestPki pki("ws_roundtrip");
    Loopback server(pki);
    WebSocketClient client;
    const auto tls = TlsClientSettings::custom_root(pki.cert_path, "localhost");
    ASSERT_TRUE(tls);
    ASSERT_EQ(client.dial(server.url(), &*tls), 0);
    // Both conditions are needed: the client can be open before the server's peer has been
    // collected, and peers[0] is used below.
    ASSERT_TRUE(test::poll_until([&] { return client.ready_state() == State::OPEN && !server.peers.empty(); },
                                 [&] { server.poll(client); }));
    ASSERT_EQ(client.send_text("{\"a\":1}"), 0);
    auto& peer = *server.peers[0];
    ASSERT_TRUE(test::poll_until([&] { return peer.frames_waiting() == 1; }, [&] { server.poll(client); }));
    const auto frame = peer.take_frame();
    EXPECT_EQ(frame.text, "{\"a\":1}");
    EXPECT_EQ(frame.byte_size, 7u);
    ASSERT_EQ(peer.send_text("hello"), 0);
    ASSERT_TRUE(test::poll_until([&] { return client.frames_waiting() == 1; }, [&] { server.poll(client); }));
    EXPECT_EQ(client.take_frame().text, "hello");
    peer.close(4002, "packet_json_invalid");
    ASSERT_TRUE(test::poll_until([&] { return client.ready_state() == State::CLOSED; }, [&] { server.poll(client); }));
    EXPECT_EQ(client.close_code(), 4002);
    EXPECT_EQ(client.close_reason(), "packet_json_invalid");
}

// Each case has a single fault: the first trusts the right root under a wrong name, the second has
// the right name under another root.
TEST(WebSocketClient, CertificateOfAnotherNameOrUntrustedRootIsRefused) {
    test::TestPki pki("ws_names");
    test::TestPki other("ws_names_other");
    Loopback server(pki);
    struct Case {
        const char* what;
        std::optional<TlsClientSettings> tls;
    };
    const std::vector<Case> cases = {
        {"wrong name", TlsClientSettings::custom_root(pki.cert_path, "game.example")},
        {"other root", TlsClientSettings::custom_root(other.cert_path, "localhost")},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.tls) << c.what;
        WebSocketClient client;
        // The dial itself still succeeds; the refusal shows up during polling, as CLOSED with a
        // failure text.
        ASSERT_EQ(client.dial(server.url(), &*c.tls), 0);
        ASSERT_TRUE(test::poll_until([&] { return client.ready_state() == State::CLOSED; },
                                     [&] { server.poll(client); }))
            << c.what;
        EXPECT_NE(client.failure().find("tls"), std::string::npos) << c.what << ": " << client.failure();
        EXPECT_TRUE(server.peers.empty()) << c.what;
    }
}

// With a limit of 1000, the 1000 byte frame is delivered whole. The 5000 byte one still takes its
// place in the queue, but with empty text and a size above the limit.
TEST(WebSocketClient, OversizedFrameArrivesAsItsSizeOnly) {
    test::TestPki pki("ws_size");
    WebSocketListener::Options options;
    options.max_inbound_bytes = 1000;
    Loopback server(pki, options);
    WebSocketClient client;
    const auto tls = TlsClientSettings::custom_root(pki.cert_path, "localhost");
    ASSERT_EQ(client.dial(server.url(), &*tls), 0);
    ASSERT_TRUE(test::poll_until([&] { return client.ready_state() == State::OPEN && !server.peers.empty(); },
                                 [&] { server.poll(client); }));
    ASSERT_EQ(client.send_text(std::string(1000, 'x')), 0);
    ASSERT_EQ(client.send_text(std::string(5000, 'y')), 0);
    auto& peer = *server.peers[0];
    ASSERT_TRUE(test::poll_until([&] { return peer.frames_waiting() == 2; }, [&] { server.poll(client); }));
    EXPECT_EQ(peer.take_frame().byte_size, 1000u);
    const auto big = peer.take_frame();
    EXPECT_TRUE(big.text.empty());
    EXPECT_GT(big.byte_size, 1000u);
}

TEST(WebSocketListener, OpenConnectionsAreCappedAndHungHandshakesDropped) {
    test::TestPki pki("ws_cap");
    WebSocketListener::Options options;
    options.max_open_connections = 2;
    options.tls_handshake_timeout_ms = 300;
    Loopback server(pki, options);
    const auto tls = TlsClientSettings::custom_root(pki.cert_path, "localhost");
    std::vector<std::unique_ptr<WebSocketClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<WebSocketClient>());
        ASSERT_EQ(clients.back()->dial(server.url(), &*tls), 0);
    }
    // Loopback::poll takes a single client, so this turns the server and however many clients are
    // left, including none after the clear below.
    auto poll_all = [&] {
        server.context.poll();
        for (auto& c : clients) c->poll();
        for (auto& p : server.listener.take_accepted()) server.peers.push_back(std::move(p));
    };
    test::poll_until([&] { return server.peers.size() >= 2; }, poll_all, 3000);
    poll_all();
    EXPECT_EQ(server.peers.size(), 2u);
    int closed = 0;
    for (auto& c : clients) closed += c->ready_state() == State::CLOSED ? 1 : 0;
    EXPECT_EQ(closed, 1);

    // A raw TCP connection that never starts TLS is dropped at the deadline.
    server.peers.clear();
    // Dropping both ends and waiting for zero means the count of 1 seen later can only be the raw
    // socket.
    clients.clear();
    test::poll_until([&] { return server.listener.open_connections() == 0; }, poll_all, 3000);
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket raw(io);
    raw.connect({boost::asio::ip::make_address("127.0.0.1"), server.listener.local_port()});
    // The count includes a connection before its TLS handshake is done. The raw socket stays open
    // on this side, so the return to 0 comes from the listener's 300 ms deadline, well within the
    // 3000 ms wait.
    EXPECT_TRUE(test::poll_until([&] { return server.listener.open_connections() == 1; }, poll_all, 2000));
    EXPECT_TRUE(test::poll_until([&] { return server.listener.open_connections() == 0; }, poll_all, 3000));
}

}  // namespace
}  // namespace qv
