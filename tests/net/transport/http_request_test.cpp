#include "net/transport/http_request.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <boost/asio/ssl.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "net/transport/net_context.hpp"
#include "net/transport/tls_client_settings.hpp"
#include "net/transport/tls_server_settings.hpp"
#include "net/transport/websocket_url.hpp"
#include "tests/support/fake_http_server.hpp"
#include "tests/support/poll_until.hpp"
#include "tests/support/test_pki.hpp"

namespace qv {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;

// An HTTPS server for one connection, on a thread of its own.
struct OneShotHttpsServer {
    explicit OneShotHttpsServer(const test::TestPki& pki)
        : tls(TlsServerSettings::load(pki.cert_path, pki.key_path)),
          acceptor(io, {asio::ip::make_address("127.0.0.1"), 0}) {
        port = acceptor.local_endpoint().port();
        thread = std::thread([this] {
            boost::system::error_code ec;
            asio::ip::tcp::socket socket(io);
            acceptor.accept(socket, ec);
            if (ec) return;
            boost::beast::ssl_stream<asio::ip::tcp::socket> stream(std::move(socket), tls->context());
            stream.handshake(asio::ssl::stream_base::server, ec);
            if (ec) return;
            boost::beast::flat_buffer buffer;
            http::request<http::string_body> request;
            http::read(stream, buffer, request, ec);
            if (ec) return;
            authorization = std::string(request[http::field::authorization]);
            http::response<http::string_body> response(http::status::created, 11);
            response.body() = "stored";
            response.prepare_payload();
            http::write(stream, response, ec);
            stream.shutdown(ec);
        });
    }
    ~OneShotHttpsServer() {
        // A connection of our own wakes an accept that is still waiting.
        boost::system::error_code ec;
        asio::io_context wake_io;
        asio::ip::tcp::socket wake(wake_io);
        wake.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
        wake.close(ec);
        thread.join();
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port) + "/replays"; }

    std::shared_ptr<TlsServerSettings> tls;
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor;
    unsigned short port = 0;
    std::string authorization;
    std::thread thread;
};

struct Outcome {
    bool done = false;
    HttpResponse response;
};

Outcome run(NetContext& context, HttpRequest& request, const std::string& url, int limit_ms = 5000) {
    Outcome outcome;
    const int error = request.start("POST", url, {{"Authorization", "Bearer t0ken"}}, "{}", [&](const HttpResponse& r) {
        outcome.done = true;
        outcome.response = r;
    });
    EXPECT_EQ(error, 0) << url;
    test::poll_until([&] { return outcome.done; }, [&] { context.poll(); }, limit_ms);
    return outcome;
}

TEST(HttpRequest, HttpsChecksTheCertificateAlways) {
    test::TestPki pki("http_tls");
    NetContext context;
    {
        OneShotHttpsServer server(pki);
        const auto trusted = TlsClientSettings::custom_root(pki.cert_path, "localhost");
        HttpRequest request(context);
        request.set_tls(&*trusted);
        const Outcome ok = run(context, request, server.url());
        ASSERT_TRUE(ok.done);
        EXPECT_TRUE(ok.response.ok());
        EXPECT_EQ(ok.response.status, 201);
        EXPECT_EQ(ok.response.body, "stored");
        EXPECT_EQ(server.authorization, "Bearer t0ken");
    }
    {
        OneShotHttpsServer server(pki);
        HttpRequest request(context);  // the platform's roots do not know this certificate
        const Outcome refused = run(context, request, server.url());
        ASSERT_TRUE(refused.done);
        EXPECT_EQ(refused.response.result, HttpResponse::RESULT_TLS_HANDSHAKE_ERROR);
    }
}

TEST(HttpRequest, TimeLimitsRefusalsAndBadUrls) {
    NetContext context;
    test::FakeHttpServer silent([](const test::RecordedRequest&) { return test::FakeReply{-1, ""}; });
    HttpRequest request(context);
    request.set_timeout_ms(300);
    const auto start = std::chrono::steady_clock::now();
    const Outcome late = run(context, request, silent.url("/x"));
    ASSERT_TRUE(late.done);
    EXPECT_EQ(late.response.result, HttpResponse::RESULT_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));

    const unsigned short closed_port = [] {
        asio::io_context io;
        asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
        return a.local_endpoint().port();
    }();
    const Outcome refused = run(context, request, "http://127.0.0.1:" + std::to_string(closed_port) + "/");
    EXPECT_EQ(refused.response.result, HttpResponse::RESULT_CANT_CONNECT);

    for (const char* url : {"ftp://127.0.0.1/", "wss://127.0.0.1/", "http://", "http://h:99999/"}) {
        EXPECT_EQ(request.start("GET", url, {}, "", nullptr), HttpRequest::ERR_URL_INVALID) << url;
    }
}

TEST(HttpRequest, TheHostHeaderNamesAPortThatIsNotTheSchemesOwn) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:9358/ready", "127.0.0.1:9358"},
        {"http://127.0.0.1/", "127.0.0.1"},
        {"http://example.org:80/", "example.org"},
        {"https://example.org/", "example.org"},
        {"https://example.org:8443/up", "example.org:8443"},
        {"http://[::1]:8080/", "[::1]:8080"},
        {"https://[::1]:443/", "[::1]"},
    };
    for (const auto& [url, host] : cases) {
        const auto parsed = WebSocketUrl::parse(url);
        ASSERT_TRUE(parsed) << url;
        EXPECT_EQ(HttpRequest::host_header(*parsed), host) << url;
    }
    // On the wire, to a server on a port of its own.
    NetContext context;
    test::FakeHttpServer server;
    HttpRequest request(context);
    ASSERT_TRUE(run(context, request, server.url("/ready")).done);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].host, "127.0.0.1:" + std::to_string(server.port));
}

}  // namespace
}  // namespace qv
