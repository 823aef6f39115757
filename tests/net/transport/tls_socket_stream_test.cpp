// The listener's TLS on the bare socket, seen from a client: messages cut
// into the same records as Beast's SSL stream cuts them, large messages
// intact through a full socket, and a vanished client never brings the
// process down.
#include "net/transport/tls_socket_stream.hpp"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "net/transport/net_context.hpp"
#include "net/transport/tls_client_settings.hpp"
#include "net/transport/tls_server_settings.hpp"
#include "net/transport/websocket_client.hpp"
#include "net/transport/websocket_listener.hpp"
#include "tests/support/poll_until.hpp"
#include "tests/support/test_pki.hpp"

namespace qv {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using State = WebSocketPeer::ReadyState;

struct Server {
    explicit Server(const test::TestPki& pki, WebSocketListener::Options options = {})
        : listener(context, TlsServerSettings::load(pki.cert_path, pki.key_path), options) {
        EXPECT_EQ(listener.listen("127.0.0.1", 0), 0);
    }
    void poll() {
        context.poll();
        for (auto& p : listener.take_accepted()) peers.push_back(std::move(p));
    }
    NetContext context;
    WebSocketListener listener;
    std::vector<std::unique_ptr<WebSocketPeer>> peers;
};

// The lengths of the application data records a client receives (TLS 1.3,
// so each is its plaintext, one content type byte and a 16 byte tag).
std::vector<std::size_t>* g_records = nullptr;

void record_callback(int write_p, int, int content_type, const void* buf, std::size_t len, SSL*, void*) {
    const auto* bytes = static_cast<const unsigned char*>(buf);
    if (write_p != 0 || content_type != SSL3_RT_HEADER || len < 5 || bytes[0] != SSL3_RT_APPLICATION_DATA) return;
    if (g_records != nullptr) g_records->push_back((std::size_t(bytes[3]) << 8) | bytes[4]);
}

// A client on Beast's own SSL stream, driven by hand.
struct BeastClient {
    explicit BeastClient(bool record_lengths) : ctx(asio::ssl::context::tls_client) {
        SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_3_VERSION);
        if (record_lengths) SSL_CTX_set_msg_callback(ctx.native_handle(), &record_callback);
        ctx.set_verify_mode(asio::ssl::verify_none);
        ws = std::make_unique<websocket::stream<beast::ssl_stream<tcp::socket>>>(io, ctx);
    }
    bool open(Server& server) {
        beast::get_lowest_layer(*ws).connect({asio::ip::make_address("127.0.0.1"), server.listener.local_port()});
        bool opened = false;
        ws->next_layer().async_handshake(asio::ssl::stream_base::client, [&](beast::error_code ec) {
            if (ec) return;
            ws->async_handshake("localhost", "/match", [&](beast::error_code ec2) { opened = !ec2; });
        });
        return test::poll_until([&] { return opened && !server.peers.empty(); }, [&] { pump(server); });
    }
    void pump(Server& server) {
        server.poll();
        io.poll();
        io.restart();
    }
    asio::io_context io;
    asio::ssl::context ctx;
    std::unique_ptr<websocket::stream<beast::ssl_stream<tcp::socket>>> ws;
};

TEST(TlsSocketStream, MessagesGoOutInTheRecordsOfBeastsFlatSslStream) {
    test::TestPki pki("tls_socket_records");
    WebSocketListener::Options options;
    options.max_outbound_bytes = 1 << 20;
    Server server(pki, options);

    BeastClient client(true);
    ASSERT_TRUE(client.open(server));
    auto pump = [&] { client.pump(server); };

    std::vector<std::size_t> records;
    g_records = &records;
    // A message is a WebSocket header (2 bytes below 126, 4 below 65536)
    // and its payload. Together below 16 KB they are one record; past that
    // the header goes alone and the payload in records of 16 KB.
    const struct {
        std::size_t payload;
        std::vector<std::size_t> plaintexts;
    } cases[] = {
        {5, {7}},
        {125, {127}},
        {126, {130}},
        {10000, {10004}},
        {16380, {16384}},
        {16381, {4, 16381}},
        {40000, {4, 16384, 16384, 7232}},
    };
    for (const auto& c : cases) {
        records.clear();
        const std::string text(c.payload, 'x');
        ASSERT_EQ(server.peers[0]->send_text(text), 0);
        beast::flat_buffer buffer;
        bool read = false;
        client.ws->async_read(buffer, [&](beast::error_code ec, std::size_t) {
            ASSERT_FALSE(ec) << ec.message();
            read = true;
        });
        ASSERT_TRUE(test::poll_until([&] { return read; }, pump)) << c.payload;
        EXPECT_EQ(beast::buffers_to_string(buffer.data()), text);
        std::vector<std::size_t> expected;
        for (const std::size_t n : c.plaintexts) expected.push_back(n + 17);
        EXPECT_EQ(records, expected) << "payload " << c.payload;
    }
    g_records = nullptr;
}

TEST(TlsSocketStream, LargeMessagesCrossAFullSocketIntactBothWays) {
    test::TestPki pki("tls_socket_large");
    WebSocketListener::Options options;
    options.max_inbound_bytes = 1 << 20;
    options.max_outbound_bytes = 16 << 20;
    Server server(pki, options);
    WebSocketClient client(1 << 20);
    const auto tls = TlsClientSettings::custom_root(pki.cert_path, "localhost");
    ASSERT_TRUE(tls);
    ASSERT_EQ(client.dial("wss://127.0.0.1:" + std::to_string(server.listener.local_port()) + "/match", &*tls), 0);
    ASSERT_TRUE(test::poll_until([&] { return client.ready_state() == State::OPEN && !server.peers.empty(); }, [&] {
        server.poll();
        client.poll();
    }));
    auto& peer = *server.peers[0];
    // Far more than the socket buffers hold while the client reads nothing:
    // the server's writes must wait for room and go on where they stopped.
    std::vector<std::string> sent;
    for (int i = 0; i < 12; ++i) {
        sent.push_back(std::string(900 * 1024 + i, static_cast<char>('a' + i)));
        ASSERT_EQ(peer.send_text(sent.back()), 0);
    }
    for (int i = 0; i < 50; ++i) server.poll();
    ASSERT_TRUE(test::poll_until([&] { return client.frames_waiting() == sent.size(); }, [&] {
        server.poll();
        client.poll();
    }, 20000));
    for (const std::string& text : sent) EXPECT_TRUE(client.take_frame().text == text);

    const std::string up(120 * 1024, 'u');
    ASSERT_EQ(client.send_text(up), 0);
    ASSERT_TRUE(test::poll_until([&] { return peer.frames_waiting() == 1; }, [&] {
        server.poll();
        client.poll();
    }));
    EXPECT_TRUE(peer.take_frame().text == up);

    client.close(1000, "done");
    ASSERT_TRUE(test::poll_until([&] { return peer.ready_state() == State::CLOSED; }, [&] {
        server.poll();
        client.poll();
    }));
    EXPECT_EQ(peer.close_code(), 1000);
    EXPECT_EQ(peer.close_reason(), "done");
}

TEST(TlsSocketStream, AClientThatVanishesOnlyClosesItsConnection) {
    test::TestPki pki("tls_socket_vanish");
    WebSocketListener::Options options;
    options.max_outbound_bytes = 16 << 20;
    Server server(pki, options);
    BeastClient client(false);
    ASSERT_TRUE(client.open(server));
    auto& peer = *server.peers[0];
    // The client's socket goes without a close handshake or close_notify;
    // writes to it then fail (a write to a reset socket would raise SIGPIPE
    // and end this process, were it not sent without that signal).
    beast::get_lowest_layer(*client.ws).close();
    for (int i = 0; i < 40 && peer.ready_state() == State::OPEN; ++i) {
        peer.send_text(std::string(64 * 1024, 'z'));
        server.poll();
    }
    ASSERT_TRUE(test::poll_until([&] { return peer.ready_state() == State::CLOSED; }, [&] { server.poll(); }));
    EXPECT_EQ(peer.send_text("late"), WebSocketPeer::ERR_NOT_OPEN);
}

}  // namespace
}  // namespace qv
