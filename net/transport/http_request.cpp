/*
 * Performs one HTTP or HTTPS request at a time on the shared io_context and reports the outcome
 * through a callback. start() checks the URL, prepares the TLS or plain stream and the request,
 * then hands over to an Exchange, which resolves, connects, does the handshake if needed, writes
 * and reads in a chain of handlers. Each handler holds a shared pointer to the Exchange, so it
 * outlives the HttpRequest while operations are pending. Every ending goes through finish(), whose
 * done flag lets just the first one count.
 */
#include "net/transport/http_request.hpp"

#include <openssl/ssl.h>

#include <optional>

#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "net/transport/net_context.hpp"
#include "net/transport/tls_client_settings.hpp"
#include "net/transport/websocket_url.hpp"

namespace qv {

namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
}  // namespace

struct HttpRequest::Exchange : std::enable_shared_from_this<HttpRequest::Exchange> {
    Exchange(asio::io_context& io, WebSocketUrl u) : resolver(io), timer(io), url(std::move(u)) {}

    tcp::resolver resolver;
    asio::steady_timer timer;
    WebSocketUrl url;
    std::unique_ptr<ssl::context> tls;
    std::optional<beast::tcp_stream> plain;
    // Declared after tls so that it is destroyed before the context it was built from.
    std::optional<beast::ssl_stream<beast::tcp_stream>> secure;
    http::request<http::string_body> request;
    beast::flat_buffer buffer;
    std::optional<http::response_parser<http::string_body>> parser;
    Completion on_complete;
    bool done = false;

    // start() fills exactly one of the two streams before run(), so the plain one exists whenever
    // the secure one does not.
    beast::tcp_stream& lowest() { return secure ? beast::get_lowest_layer(*secure) : *plain; }

    void finish(int result, int status = 0, std::string body = {}) {
        if (done) return;
        // Set before the callback runs, so in_flight() is already false and the callback may start
        // the next request. Handlers that the cancel and close calls wake up see the flag and
        // return.
        done = true;
        timer.cancel();
        resolver.cancel();
        beast::error_code ignored;
        lowest().socket().close(ignored);
        HttpResponse response{result, status, std::move(body)};
        Completion callback = std::move(on_complete);
        if (callback) callback(response);
    }

    void run(std::int64_t timeout_ms) {
        auto self = shared_from_this();
        // A single deadline covers the whole exchange, from name lookup to the last body byte; it
        // is not restarted between steps.
        timer.expires_after(std::chrono::milliseconds(timeout_ms));
        timer.async_wait([self](beast::error_code ec) {
            // Cancelling the timer also runs this handler, with an error set, and that must not
            // count as a timeout.
            if (!ec) self->finish(HttpResponse::RESULT_TIMEOUT);
        });
        resolver.async_resolve(url.host, url.port, [self](beast::error_code ec, tcp::resolver::results_type r) {
            if (self->done) return;
            if (ec) return self->finish(HttpResponse::RESULT_CANT_RESOLVE);
            self->lowest().async_connect(r, [self](beast::error_code ec2, const tcp::endpoint&) {
                if (self->done) return;
                if (ec2) return self->finish(HttpResponse::RESULT_CANT_CONNECT);
                if (!self->secure) return self->write();
                self->secure->async_handshake(ssl::stream_base::client, [self](beast::error_code ec3) {
                    if (self->done) return;
                    if (ec3) return self->finish(HttpResponse::RESULT_TLS_HANDSHAKE_ERROR);
                    self->write();
                });
            });
        });
    }

    template <class Stream>
    void write_on(Stream& stream) {
        auto self = shared_from_this();
        // The stream reference stays valid because the stream is a member of the Exchange that
        // self keeps alive.
        http::async_write(stream, request, [self, &stream](beast::error_code ec, std::size_t) {
            if (self->done) return;
            if (ec) return self->finish(HttpResponse::RESULT_CONNECTION_ERROR);
            self->parser.emplace();
            // The limit has to be set before reading starts; a longer body ends the request with
            // its own result code instead of a cut-off text.
            self->parser->body_limit(MAX_RESPONSE_BYTES);
            http::async_read(stream, self->buffer, *self->parser, [self](beast::error_code ec2, std::size_t) {
                if (self->done) return;
                if (ec2 == http::error::body_limit) return self->finish(HttpResponse::RESULT_BODY_SIZE_LIMIT_EXCEEDED);
                if (ec2) return self->finish(HttpResponse::RESULT_CONNECTION_ERROR);
                auto response = self->parser->release();
                self->finish(HttpResponse::RESULT_SUCCESS, static_cast<int>(response.result_int()),
                             std::move(response.body()));
            });
        });
    }

    void write() {
        if (secure) write_on(*secure);
        else write_on(*plain);
    }
};

// A secure URL with host "a.b" gives "a.b" for port 443 and "a.b:8443" for port 8443. A host
// containing a colon is an IPv6 literal and needs brackets to keep its colons apart from the
// port's.
std::string HttpRequest::host_header(const WebSocketUrl& url) {
    // HTTP/1.1 names the port unless it is the scheme's own.
    std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    const bool default_port = url.port == (url.secure ? "443" : "80");
    return default_port ? host : host + ":" + url.port;
}

HttpRequest::HttpRequest(NetContext& context) : _context(context) {}

HttpRequest::~HttpRequest() { cancel(); }

bool HttpRequest::in_flight() const { return _exchange && !_exchange->done; }

void HttpRequest::cancel() {
    if (!_exchange) return;
    // Dropped before finish() so that a cancelled or destroyed request never calls back into its
    // owner.
    _exchange->on_complete = nullptr;
    _exchange->finish(HttpResponse::RESULT_CONNECTION_ERROR);
    _exchange.reset();
}

// A non-zero return means that nothing was started and on_complete will not be called; zero means
// that the outcome arrives later through the callback.
int HttpRequest::start(const std::string& method, const std::string& url_text, const Headers& headers,
                       const std::string& body, Completion on_complete) {
    if (in_flight()) return ERR_BUSY;
    const auto url = WebSocketUrl::parse(url_text);
    // The prefix test covers both "http" and "https" and refuses any other scheme the parser may
    // accept.
    if (!url || url_text.substr(0, 4) != "http") return ERR_URL_INVALID;
    auto& io = _context.io();
    auto exchange = std::make_shared<Exchange>(io, *url);
    if (url->secure) {
        auto ctx = std::make_unique<ssl::context>(ssl::context::tls_client);
        beast::error_code ec;
        // With a custom root the system's default roots are not loaded, so the server's chain must
        // lead to that file.
        if (_tls && _tls->custom()) ctx->load_verify_file(_tls->trust_root_path(), ec);
        else ctx->set_default_verify_paths(ec);
        if (ec) return ERR_TLS_SETUP;
        ctx->set_verify_mode(ssl::verify_peer);
        // The expected name replaces the URL host in the certificate check, while the name sent in
        // the handshake below remains the URL host.
        const std::string name = _tls && !_tls->expected_name().empty() ? _tls->expected_name() : url->host;
        ctx->set_verify_callback(ssl::host_name_verification(name));
        exchange->tls = std::move(ctx);
        // The stream copies its verification settings from the context when it is created, so
        // these must be in place first.
        exchange->secure.emplace(io, *exchange->tls);
        if (!SSL_set_tlsext_host_name(exchange->secure->native_handle(), url->host.c_str())) return ERR_TLS_SETUP;
    } else {
        exchange->plain.emplace(io);
    }
    auto& req = exchange->request;
    req.method_string(method);
    req.target(url->target);
    req.version(11);
    req.set(http::field::host, host_header(*url));
    req.set(http::field::connection, "close");
    // set() replaces an existing field, so a caller's header overrides the defaults above and the
    // last of two equal names wins.
    for (const auto& [name, value] : headers) req.set(name, value);
    if (!body.empty() || method == "POST" || method == "PUT") req.body() = body;
    // Runs after the body is set, because it derives Content-Length from it.
    req.prepare_payload();
    exchange->on_complete = std::move(on_complete);
    _exchange = exchange;
    exchange->run(_timeout_ms);
    return 0;
}

}  // namespace qv
