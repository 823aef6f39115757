// What the listener shows a prober before any protocol message: no HTTP error
// page, no library name, and on TLS 1.2 only forward-secret AEAD suites.
#include "net/transport/websocket_listener.hpp"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <array>
#include <memory>
#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include "net/transport/net_context.hpp"
#include "net/transport/tls_server_settings.hpp"
#include "tests/support/poll_until.hpp"
#include "tests/support/test_pki.hpp"

namespace qv {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Sends `request` over plain TCP and collects every byte until the server
// closes the connection (or the wait ends).
std::string raw_exchange(NetContext& server, WebSocketListener& listener, const std::string& request,
                         std::vector<std::unique_ptr<WebSocketPeer>>& accepted) {
    // One thread plays both sides, so nothing may block on the server. The blocking connect and
    // write still return, because the kernel completes the connection and buffers the short
    // request before the server is polled. Only the reads are asynchronous.
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), listener.local_port()});
    asio::write(socket, asio::buffer(request));
    std::string received;
    bool ended = false;
    std::array<char, 4096> chunk{};
    std::function<void()> read_more = [&] {
        socket.async_read_some(asio::buffer(chunk), [&](boost::system::error_code ec, std::size_t n) {
            received.append(chunk.data(), n);
            // A clean close and a reset both end the wait; what had arrived by then is the result,
            // so a silent refusal gives "".
            if (ec) {
                ended = true;
                return;
            }
            // An answered upgrade stays open: stop once its head is in.
            if (received.find("\r\n\r\n") != std::string::npos) {
                ended = true;
                return;
            }
            read_more();
        });
    };
    read_more();
    test::poll_until([&] { return ended; }, [&] {
        server.poll();
        io.poll();
        // poll() leaves an io_context stopped once it has no work left, and a stopped one runs no
        // handlers until restart().
        io.restart();
        // The caller's vector takes ownership, so a peer outlives this call and the test can see
        // whether any came through.
        for (auto& p : listener.take_accepted()) accepted.push_back(std::move(p));
    }, 3000);
    return received;
}

TEST(WebSocketListener, RequestsThatAreNoUpgradeGetNoPageAndAnUpgradeNamesNoLibrary) {
    NetContext context;
    // Null TLS settings make this listener speak plain TCP. Port 0 lets the system choose a free
    // port, which local_port() then reports to the client side.
    WebSocketListener listener(context, nullptr, {});
    ASSERT_EQ(listener.listen("127.0.0.1", 0), 0);
    std::vector<std::unique_ptr<WebSocketPeer>> accepted;
    // Left without its closing blank line so that each case can add a version header, or none,
    // before ending the head.
    const std::string upgrade_head =
        "GET /any/path?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    // Each request ends in a blank line, so the server has a whole head to judge and is not
    // waiting for more.
    const struct {
        const char* name;
        std::string request;
    } refused[] = {
        {"plain GET", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
        {"no version", upgrade_head + "\r\n"},
        {"version 8", upgrade_head + "Sec-WebSocket-Version: 8\r\n\r\n"},
        {"POST", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n"},
        {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n"},
        {"not HTTP", "hello there\r\n\r\n"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(raw_exchange(context, listener, c.request, accepted), "") << c.name;
    }
    // Checked before the valid upgrade below, which may hand over a peer of its own.
    EXPECT_TRUE(accepted.empty());

    const std::string answer =
        raw_exchange(context, listener, upgrade_head + "Sec-WebSocket-Version: 13\r\n\r\n", accepted);
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(answer.rfind("HTTP/1.1 101", 0), 0u) << answer;
    EXPECT_EQ(answer.find("Beast"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Boost"), std::string::npos) << answer;
}

// Completes a TLS handshake capped at TLS 1.2 with the given cipher list;
// whether the server agreed.
bool tls12_handshake(NetContext& server, WebSocketListener& listener, const char* ciphers) {
    asio::io_context io;
    asio::ssl::context ctx(asio::ssl::context::tls_client);
    // The cipher list below does not govern TLS 1.3 suites. Without this cap both sides could
    // settle on 1.3 and the listed suite would decide nothing.
    SSL_CTX_set_max_proto_version(ctx.native_handle(), TLS1_2_VERSION);
    // Fails when the local OpenSSL has none of the named suites; the answer is then false without
    // connecting.
    if (SSL_CTX_set_cipher_list(ctx.native_handle(), ciphers) != 1) return false;
    ctx.set_verify_mode(asio::ssl::verify_none);
    asio::ssl::stream<tcp::socket> stream(io, ctx);
    stream.next_layer().connect({asio::ip::make_address("127.0.0.1"), listener.local_port()});
    bool done = false;
    bool agreed = false;
    // Has to be asynchronous: the handshake needs replies from the server, which runs only when
    // polled on this same thread.
    stream.async_handshake(asio::ssl::stream_base::client, [&](boost::system::error_code ec) {
        done = true;
        agreed = !ec;
    });
    test::poll_until([&] { return done; }, [&] {
        server.poll();
        io.poll();
        io.restart();
    }, 3000);
    return agreed;
}

TEST(WebSocketListener, Tls12OffersOnlyForwardSecretAeadSuites) {
    test::TestPki pki("ws_ciphers");
    NetContext context;
    WebSocketListener listener(context, TlsServerSettings::load(pki.cert_path, pki.key_path), {});
    ASSERT_EQ(listener.listen("127.0.0.1", 0), 0);
    // Each row offers a single suite, so the handshake succeeds only if the server takes that one.
    // The last row is forward-secret and AEAD yet expected to fail: of the ephemeral exchanges,
    // only ECDHE is to be accepted.
    const struct {
        const char* ciphers;
        bool agreed;
    } cases[] = {
        {"ECDHE-RSA-AES128-GCM-SHA256", true},
        {"ECDHE-RSA-AES256-GCM-SHA384", true},
        {"ECDHE-RSA-CHACHA20-POLY1305", true},
        {"AES128-SHA", false},         // static RSA key exchange
        {"AES256-SHA256", false},      // static RSA key exchange
        {"AES128-GCM-SHA256", false},  // static RSA, even with an AEAD cipher
        {"ECDHE-RSA-AES128-SHA", false},  // CBC with SHA-1
        {"ECDHE-RSA-AES256-SHA384", false},  // CBC
        {"DHE-RSA-AES128-GCM-SHA256", false},
    };
    for (const auto& c : cases) EXPECT_EQ(tls12_handshake(context, listener, c.ciphers), c.agreed) << c.ciphers;
}

}  // namespace
}  // namespace qv
