/*
 * Runs one HTTPS request and response on a Boost.Asio io_context and hands the outcome to a
 * callback. A session is made by create, given its callback, then started once; start checks its
 * input, prepares TLS and the request, and sets off a chain of handlers: resolve, connect,
 * handshake, write, read header, read body. The handlers and one overall timer share Impl, and
 * whichever ends the exchange first goes through complete. There is no lock or strand, so start,
 * cancel and the handlers must not run at the same time.
 */
#include "net/online/https_session.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <optional>
#include <string_view>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "net/transport/websocket_url.hpp"

namespace qv {

namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

// Atomic, so sessions created on different threads still get distinct numbers.
std::atomic<std::uint64_t> next_identity{1};
}  // namespace

// State that must outlive the single calls of the handler chain. The io_context and TLS context
// are held by reference and must outlive the session.
struct HttpsSession::Impl {
    Impl(asio::io_context& io_, ssl::context& tls_, std::size_t limit, std::int64_t timeout)
        : io(io_), tls(tls_), resolver(io_), timer(io_), body_limit(limit), timeout_ms(timeout) {}

    asio::io_context& io;
    ssl::context& tls;
    tcp::resolver resolver;
    asio::steady_timer timer;
    // Empty until start builds it.
    std::optional<beast::ssl_stream<beast::tcp_stream>> stream;
    http::request<http::string_body> request;
    // Bytes that arrive past the header stay here and are used by the body read, so both reads
    // must share this buffer.
    beast::flat_buffer buffer;
    std::optional<http::response_parser<http::string_body>> parser;
    std::size_t body_limit;
    std::int64_t timeout_ms;
    WebSocketUrl url;
    Status status = Status::IDLE;
    Callback callback;
    bool done = false;
    bool started = false;
};

HttpsSession::HttpsSession() : _identity(next_identity++) {}
HttpsSession::~HttpsSession() = default;

// The constructor leaves _impl unset while the other methods dereference it unchecked, so a
// session is usable only once it has passed through here.
std::shared_ptr<HttpsSession> HttpsSession::create(asio::io_context& io, ssl::context& tls, std::size_t body_limit,
                                                   std::int64_t timeout_ms) {
    std::shared_ptr<HttpsSession> session(new HttpsSession());
    session->_impl = std::make_unique<Impl>(io, tls, body_limit, timeout_ms);
    return session;
}

// With no callback set the outcome is dropped and only status tells how the exchange ended.
void HttpsSession::set_callback(Callback callback) { _impl->callback = std::move(callback); }

HttpsSession::Status HttpsSession::status() const { return _impl->status; }

namespace {

// Ends the exchange once; later handler calls find it done and stop.
void complete(HttpsSession& session, HttpsSession::Impl& impl, HttpsSession::Completion completion,
              HttpsSession::Status final_status) {
    if (impl.done) return;
    // Set before anything else, so a callback that calls cancel finds the exchange already over
    // and aborted handlers do not report again.
    impl.done = true;
    impl.status = final_status;
    impl.timer.cancel();
    impl.resolver.cancel();
    if (impl.stream) {
        beast::error_code ignored;
        beast::get_lowest_layer(*impl.stream).socket().close(ignored);
    }
    // The copy keeps the function alive while it runs, even if it sets another callback on the
    // session.
    HttpsSession::Callback callback = impl.callback;
    if (callback) callback(session, completion);
}

HttpsSession::Completion failure(HttpsSession::Outcome outcome) {
    HttpsSession::Completion completion;
    completion.outcome = outcome;
    return completion;
}

}  // namespace

// Keeps a caller's text from breaking the header block: a value such as "a\r\nX: 1" would
// otherwise add a line of its own. An empty value passes, an empty name does not.
bool HttpsSession::header_line_valid(const std::string& name, const std::string& value) {
    // Names are RFC 9110 tokens.
    static constexpr std::string_view TOKEN_PUNCTUATION = "!#$%&'*+-.^_`|~";
    if (name.empty()) return false;
    for (const char c : name) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && TOKEN_PUNCTUATION.find(c) == std::string_view::npos) return false;
    }
    // The explicit length 3 is needed, as without it the set would end before the NUL.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// Returns 0 once the exchange is under way; the callback then tells the rest. Any other code means
// nothing was begun and the callback will not run. All refusals come before the request is filled
// in and started is set, so a refused session can be started again.
int HttpsSession::start(const std::string& url_text, const HeaderLines& headers, const std::string& method,
                        const std::string& body) {
    Impl& impl = *_impl;
    if (impl.started) return START_ALREADY_STARTED;
    for (const auto& [name, value] : headers) {
        if (!header_line_valid(name, value)) return START_HEADER_INVALID;
    }
    const std::optional<WebSocketUrl> url = WebSocketUrl::parse(url_text);
    if (!url || !url->secure || url_text.rfind("https://", 0) != 0) return START_URL_INVALID;
    impl.url = *url;
    impl.stream.emplace(impl.io, impl.tls);
    SSL* ssl_handle = impl.stream->native_handle();
    beast::error_code ec;
    const asio::ip::address literal = asio::ip::make_address(url->host, ec);
    if (!ec) {
        // An IP literal is checked as an IP address and never sent as SNI.
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_handle), literal.to_string().c_str()) != 1) {
            return START_TLS_SETUP_FAILED;
        }
    } else {
        if (SSL_set_tlsext_host_name(ssl_handle, url->host.c_str()) != 1) return START_TLS_SETUP_FAILED;
        if (SSL_set1_host(ssl_handle, url->host.c_str()) != 1) return START_TLS_SETUP_FAILED;
    }
    // The host or address set above only counts with peer verification on; a mismatch then fails
    // the handshake and ends as TLS_HANDSHAKE_ERROR.
    SSL_set_verify(ssl_handle, SSL_VERIFY_PEER, nullptr);

    auto& req = impl.request;
    const http::verb verb = http::string_to_verb(method);
    // An unrecognised method is sent as GET. The lookup is case-sensitive, so "post" counts as
    // unrecognised too.
    req.method(verb == http::verb::unknown ? http::verb::get : verb);
    req.target(url->target);
    req.version(11);
    bool has_host = false;
    for (const auto& [name, value] : headers) has_host = has_host || beast::iequals(name, "host");
    // The port is named only when it is not the default: "example.com" on 8443 gives
    // "example.com:8443". A Host line from the caller, in any letter case, takes the place of this
    // one.
    if (!has_host) req.set(http::field::host, url->port == "443" ? url->host : url->host + ":" + url->port);
    // insert, unlike set, keeps repeated names as separate lines.
    for (const auto& [name, value] : headers) req.insert(name, value);
    // An empty POST or PUT still goes through prepare_payload, which gives it "Content-Length: 0".
    if (!body.empty() || verb == http::verb::post || verb == http::verb::put || verb == http::verb::patch) {
        req.body() = body;
        req.prepare_payload();
    }
    impl.started = true;
    impl.status = Status::RESOLVING;

    // Each handler holds this pointer, so the session lives until its last pending handler has run
    // even if the caller lets go of it.
    auto self = shared_from_this();
    // One deadline for the whole exchange, from lookup to the last body byte; no step restarts it.
    impl.timer.expires_after(std::chrono::milliseconds(impl.timeout_ms));
    impl.timer.async_wait([self](beast::error_code timer_ec) {
        if (timer_ec) return;
        Impl& i = *self->_impl;
        // The status stays at the step that was reached, so a timeout during the handshake leaves
        // CONNECTED.
        complete(*self, i, failure(Outcome::TIMEOUT), i.status);
    });
    impl.resolver.async_resolve(url->host, url->port, [self](beast::error_code resolve_ec,
                                                              tcp::resolver::results_type results) {
        Impl& i = *self->_impl;
        // A successful lookup may already be queued when the timer ends the exchange; going on
        // would open the closed socket again. The handlers below check for the same reason.
        if (i.done) return;
        if (resolve_ec) return complete(*self, i, failure(Outcome::CANT_RESOLVE), Status::CANT_RESOLVE);
        i.status = Status::CONNECTING;
        beast::get_lowest_layer(*i.stream).async_connect(results, [self](beast::error_code connect_ec,
                                                                        const tcp::endpoint&) {
            Impl& c = *self->_impl;
            if (c.done) return;
            if (connect_ec) return complete(*self, c, failure(Outcome::CANT_CONNECT), Status::CANT_CONNECT);
            c.status = Status::CONNECTED;
            c.stream->async_handshake(ssl::stream_base::client, [self](beast::error_code handshake_ec) {
                Impl& h = *self->_impl;
                if (h.done) return;
                if (handshake_ec) {
                    return complete(*self, h, failure(Outcome::TLS_HANDSHAKE_ERROR), Status::TLS_HANDSHAKE_ERROR);
                }
                h.status = Status::REQUESTING;
                http::async_write(*h.stream, h.request, [self](beast::error_code write_ec, std::size_t) {
                    Impl& w = *self->_impl;
                    if (w.done) return;
                    if (write_ec) {
                        return complete(*self, w, failure(Outcome::CONNECTION_ERROR), Status::CONNECTION_ERROR);
                    }
                    w.parser.emplace();
                    w.parser->header_limit(static_cast<std::uint32_t>(MAX_HEADER_BYTES));
                    w.parser->body_limit(w.body_limit);
                    http::async_read_header(*w.stream, w.buffer, *w.parser, [self](beast::error_code header_ec,
                                                                                  std::size_t read) {
                        Impl& r = *self->_impl;
                        if (r.done) return;
                        // A declared Content-Length over the limit fails here, before the body is
                        // read: 70000 against a limit of 65536. Oversized headers share that
                        // outcome.
                        if (header_ec == http::error::header_limit || header_ec == http::error::body_limit) {
                            return complete(*self, r, failure(Outcome::BODY_SIZE_LIMIT_EXCEEDED), Status::BODY);
                        }
                        if (header_ec) {
                            // Both tests are needed, since an unfinished header may sit in the
                            // buffer without having been counted as read.
                            const bool nothing = read == 0 && r.buffer.size() == 0;
                            return complete(*self, r,
                                            failure(nothing ? Outcome::NO_RESPONSE : Outcome::CONNECTION_ERROR),
                                            Status::CONNECTION_ERROR);
                        }
                        r.status = Status::BODY;
                        http::async_read(*r.stream, r.buffer, *r.parser, [self](beast::error_code body_ec,
                                                                                std::size_t) {
                            Impl& b = *self->_impl;
                            if (b.done) return;
                            // A body with neither length nor chunking ends when the connection
                            // closes, and servers often close without the TLS closing message.
                            // Such an end is accepted only there; with a declared length, need_eof
                            // is false and the cut stays an error.
                            if (body_ec == ssl::error::stream_truncated && b.parser->need_eof()) {
                                body_ec = {};
                                b.parser->put_eof(body_ec);
                            }
                            // Catches bodies that declared no length and outgrew the limit while
                            // being read.
                            if (body_ec == http::error::body_limit) {
                                return complete(*self, b, failure(Outcome::BODY_SIZE_LIMIT_EXCEEDED), Status::BODY);
                            }
                            if (body_ec == http::error::bad_chunk || body_ec == http::error::bad_chunk_extension) {
                                return complete(*self, b, failure(Outcome::CHUNKED_BODY_SIZE_MISMATCH),
                                                Status::CONNECTION_ERROR);
                            }
                            if (body_ec) {
                                return complete(*self, b, failure(Outcome::CONNECTION_ERROR), Status::CONNECTION_ERROR);
                            }
                            Completion done;
                            // SUCCESS means a complete response arrived, whatever its code; a 404
                            // lands here too.
                            done.outcome = Outcome::SUCCESS;
                            auto& message = b.parser->get();
                            done.status = static_cast<int>(message.result_int());
                            for (const auto& field : message) {
                                done.headers.push_back(std::string(field.name_string()) + ": " +
                                                       std::string(field.value()));
                            }
                            done.body = std::move(message.body());
                            complete(*self, b, std::move(done), Status::DISCONNECTED);
                        });
                    });
                });
            });
        });
    });
    return 0;
}

// Does not report by itself or set done: a lookup aborted here, for example, is reported as
// CANT_RESOLVE by its own handler. Before start nothing is pending, so no callback follows.
void HttpsSession::cancel() {
    Impl& impl = *_impl;
    if (impl.done) return;
    impl.timer.cancel();
    impl.resolver.cancel();
    if (impl.stream) {
        beast::error_code ignored;
        beast::get_lowest_layer(*impl.stream).socket().close(ignored);
    }
    // The pending handlers now finish with errors and report a failure.
}

}  // namespace qv
