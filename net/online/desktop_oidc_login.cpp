#include "net/online/desktop_oidc_login.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "net/online/browser_launcher.hpp"
#include "net/online/http_transport.hpp"
#include "net/online/oidc_pkce_flow.hpp"
#include "net/online/production_http_transport.hpp"
#include "net/transport/net_context.hpp"

namespace qv {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Page texts are plain text, not markup: http_reply escapes them before they reach the browser.
constexpr std::string_view PAGE_INVALID = "Invalid callback.";
constexpr std::string_view PAGE_UNVERIFIED = "Sign in could not be verified.";
constexpr std::string_view PAGE_DESKTOP_DONE = "Sign in complete. You can return to Quorv Velkane.";
// Android answers before the flow has looked at state and code, so the page
// claims nothing; the app shows the outcome.
constexpr std::string_view PAGE_ANDROID_RETURN = "Returning to Quorv Velkane.";
constexpr std::string_view PAGE_NOT_FOUND = "Not found.";

// Splits the first line at blanks; a run of blanks yields no empty parts. Text without a line end
// counts as one line, so a request that broke off early can still be examined. "GET /a HTTP/1.1"
// gives three parts.
std::vector<std::string> request_line_parts(const std::string& request_text) {
    const std::string line = request_text.substr(0, request_text.find("\r\n"));
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < line.size()) {
        // With no further blank, find returns npos; the minimum turns that into the line's end, so
        // the last word is taken and start then passes the size, which ends the loop.
        const std::size_t blank = std::min(line.find(' ', start), line.size());
        if (blank > start) parts.push_back(line.substr(start, blank - start));
        start = blank + 1;
    }
    return parts;
}

// A prefix test only, used to tell the browser's side requests from the callback.
// callback_url_from_http_request is stricter: it wants a "?" directly after the path.
bool is_callback_target(const std::string& target) {
    return target.rfind(std::string(DesktopOidcLogin::CALLBACK_PATH), 0) == 0;
}

}  // namespace

// The loopback listener: an acceptor on 127.0.0.1 and the few connections it
// serves, read without blocking.
struct DesktopOidcLogin::Listener {
    // What one poll found. `connection` is an index into `connections` and holds only until the
    // next poll, which may erase entries, so the caller must reply before polling again.
    struct Event {
        enum Kind { NONE, CALLBACK, FAILED } kind = NONE;
        std::string callback_url;
        std::string error;
        std::size_t connection = 0;
    };
    // One accepted browser connection. `text` followed by `unparsed` is everything received so
    // far, in order.
    struct Connection {
        tcp::socket socket;
        std::string text;      // the bytes the parser took, up to the end of the header
        std::string unparsed;  // bytes of a line the parser has not taken yet
        std::unique_ptr<http::request_parser<http::empty_body>> parser;
        std::int64_t accepted_ms = 0;
    };
    // CLOSED covers an orderly end by the peer as well as any other read error; WAITING leaves the
    // connection in place for the next poll.
    enum class Read { WAITING, COMPLETE, TOO_LARGE, MALFORMED, CLOSED };

    // Accepted sockets use the acceptor's executor, so the io_context must outlive the listener.
    explicit Listener(asio::io_context& io) : acceptor(io) {}

    // Tries random ports until one can be bound and listened on. False means that random bytes
    // could not be had or that PORT_ATTEMPTS candidates failed; `port` is set only on success.
    bool listen_random() {
        for (int attempt = 0; attempt < PORT_ATTEMPTS; ++attempt) {
            unsigned char bytes[2] = {0, 0};
            if (RAND_bytes(bytes, 2) != 1) return false;
            // Two bytes make a number from 0 to 65535, which the modulo folds into the ephemeral
            // range. Bytes 0x34 and 0x12 give 0x1234, or 4660, before the modulo.
            const int candidate = (bytes[0] | (bytes[1] << 8)) % EPHEMERAL_PORT_COUNT + FIRST_EPHEMERAL_PORT;
            boost::system::error_code ec;
            acceptor.open(tcp::v4(), ec);
            // Each step runs only if the one before it succeeded, so ec keeps the first failure
            // and a single check at the end decides.
            if (!ec) acceptor.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(candidate)), ec);
            if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
            // Without this, accept in accept_pending would block the frame whenever no browser is
            // connecting.
            if (!ec) acceptor.non_blocking(true, ec);
            if (!ec) {
                port = candidate;
                return true;
            }
            boost::system::error_code ignored;
            // The acceptor may be open though bind or listen failed; opening it again without
            // closing would fail on each later attempt.
            acceptor.close(ignored);
        }
        return false;
    }

    // Browsers open speculative connections and leave them idle: a closed one
    // goes at once, an idle one after a short time, and when every place is
    // taken a new connection replaces the oldest, so the callback always gets in.
    void accept_pending(std::int64_t now_ms) {
        // Age counts from acceptance, not from the last byte, so a slow sender is dropped as well.
        // Connections that reply closed are removed here.
        std::erase_if(connections, [&](const Connection& c) {
            return !c.socket.is_open() || now_ms - c.accepted_ms > IDLE_CONNECTION_MSEC;
        });
        boost::system::error_code ec;
        while (acceptor.is_open()) {
            tcp::socket socket(acceptor.get_executor());
            acceptor.accept(socket, ec);
            // Normally this is would_block: the queue is empty. Any other accept error also ends
            // the loop until the next poll.
            if (ec) break;
            // The acceptor's non-blocking mode does not pass to accepted sockets, so each one
            // needs its own.
            socket.non_blocking(true, ec);
            // New connections go to the back, so the first entry is the oldest.
            if (connections.size() >= MAX_CONNECTIONS) connections.erase(connections.begin());
            auto parser = std::make_unique<http::request_parser<http::empty_body>>();
            parser->header_limit(static_cast<std::uint32_t>(MAX_REQUEST_BYTES));
            parser->body_limit(0);
            connections.push_back(Connection{std::move(socket), {}, {}, std::move(parser), now_ms});
        }
    }

    // Reads what has arrived; Beast's parser decides when the request's
    // header (all a GET carries) is whole.
    static Read read_request(Connection& c) {
        char buffer[4096];
        boost::system::error_code ec;
        while (true) {
            // Reads on until the socket runs dry, the header is whole or the request is refused. A
            // peer that closes before its header is whole ends up as CLOSED, and what it sent is
            // dropped.
            const std::size_t n = c.socket.read_some(asio::buffer(buffer), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) return Read::WAITING;
            if (ec) return Read::CLOSED;
            c.unparsed.append(buffer, n);
            // Counts parsed and waiting bytes together, so neither one endless line nor many short
            // ones can grow the buffers past the limit by more than one read.
            if (c.text.size() + c.unparsed.size() > MAX_REQUEST_BYTES) return Read::TOO_LARGE;
            while (!c.unparsed.empty() && !c.parser->is_header_done()) {
                boost::system::error_code parse_ec;
                const std::size_t used = c.parser->put(asio::buffer(c.unparsed), parse_ec);
                // Bytes the parser took move to `text`, because the request line is read again
                // from there once the header is done.
                c.text.append(c.unparsed, 0, used);
                c.unparsed.erase(0, used);
                if (parse_ec == http::error::need_more) {
                    if (used == 0) break;  // a partial line waits for more bytes
                    continue;
                }
                if (parse_ec == http::error::header_limit) return Read::TOO_LARGE;
                if (parse_ec) return Read::MALFORMED;
            }
            if (c.parser->is_header_done()) return Read::COMPLETE;
        }
    }

    // Returns at the first event; connections further back wait for the next poll. A FAILED event
    // has already been answered, while a CALLBACK connection is still open and the caller must
    // reply to it.
    Event poll(int callback_port, std::int64_t now_ms) {
        accept_pending(now_ms);
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& c = connections[i];
            if (!c.socket.is_open()) continue;
            const Read read = read_request(c);
            if (read == Read::WAITING) continue;
            if (read == Read::CLOSED) {
                boost::system::error_code ignored;
                // The entry is closed but not erased, so the indices stay valid during the loop;
                // accept_pending removes it at the next poll.
                c.socket.close(ignored);
                continue;
            }
            if (read == Read::TOO_LARGE) {
                reply(i, 400, std::string(PAGE_INVALID), false);
                return Event{Event::FAILED, "", "oidc_callback_too_large", i};
            }
            // After a malformed request the request line may still sit partly in `unparsed`, so
            // both pieces are joined before it is split.
            const std::vector<std::string> parts = request_line_parts(c.text + c.unparsed);
            const bool ours = parts.size() >= 2 && is_callback_target(parts[1]);
            if (!ours) {
                // A pre-connect's or an icon's request, or noise: not ours, keep waiting.
                reply(i, read == Read::COMPLETE ? 404 : 400,
                      std::string(read == Read::COMPLETE ? PAGE_NOT_FOUND : PAGE_INVALID), false);
                continue;
            }
            const Json parsed = read == Read::COMPLETE ? callback_url_from_http_request(c.text, callback_port) : Json();
            if (!Dict::get_bool(parsed, "valid", false)) {
                reply(i, 400, std::string(PAGE_INVALID), false);
                return Event{Event::FAILED, "", "oidc_callback_invalid", i};
            }
            return Event{Event::CALLBACK, Dict::get_string(parsed, "callback_url"), "", i};
        }
        return Event{};
    }

    // Sends the page and closes the connection. An index out of range or a closed socket is
    // ignored, and so are write errors: a browser that has gone away does not change the outcome
    // of the login.
    void reply(std::size_t index, int status, const std::string& message, bool android_return) {
        if (index >= connections.size()) return;
        tcp::socket& socket = connections[index].socket;
        if (!socket.is_open()) return;
        boost::system::error_code ec;
        // Back to blocking mode, so that write sends the whole page instead of stopping with
        // would_block when the send buffer is full.
        socket.non_blocking(false, ec);
        const std::string text = http_reply(status, message, android_return);
        asio::write(socket, asio::buffer(text), ec);
        socket.shutdown(tcp::socket::shutdown_both, ec);
        socket.close(ec);
    }

    // May be called repeatedly. It empties `connections`, so a reply to an earlier event does
    // nothing afterwards; replies must come first.
    void close() {
        boost::system::error_code ec;
        acceptor.close(ec);
        for (Connection& c : connections) c.socket.close(ec);
        connections.clear();
    }

    tcp::acceptor acceptor;
    std::vector<Connection> connections;
    int port = 0;
};

DesktopOidcLogin::DesktopOidcLogin(NetContext& context, const Clock& clock)
    : platform_name(build_platform_name()), _context(context), _clock(clock) {}

// cancel joins the listener thread and withdraws a running token request. The signal must then be
// disconnected, because its handler holds `this` and an override transport may live on.
DesktopOidcLogin::~DesktopOidcLogin() {
    cancel();
    if (_connected_transport != nullptr) _connected_transport->request_finished.disconnect(_finished_connection);
}

std::string DesktopOidcLogin::build_platform_name() {
#if defined(__ANDROID__)
    return "Android";
#elif defined(_WIN32)
    return "Windows";
#elif defined(__APPLE__)
    return "macOS";
#else
    return "Linux";
#endif
}

// The names must match those of build_platform_name exactly, including case.
bool DesktopOidcLogin::supports_platform(std::string_view platform) {
    return platform == "Windows" || platform == "Linux" || platform == "macOS" || platform == "Android";
}

// Enough for text between tags; quotes pass unchanged, so the result does not suit attribute
// values. "a<b" becomes "a&lt;b".
std::string DesktopOidcLogin::html_escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Builds the whole response. The body comes first because Content-Length needs its size in bytes;
// "Connection: close" matches reply, which closes the socket after one answer.
std::string DesktopOidcLogin::http_reply(int status, const std::string& message, bool android_return) {
    std::string body = "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Quorv Velkane</title></head><body><p>" +
                       html_escaped(message) + "</p>";
    if (android_return) {
        // The URI goes into an attribute and a script without escaping, so the constant must
        // contain no quotes or markup.
        const std::string uri(ANDROID_RETURN_URI);
        body += "<p><a href=\"" + uri + "\">Return to Quorv Velkane</a></p><script>window.location.replace(\"" + uri +
                "\");</script>";
    }
    body += "</body></html>\n";
    // Any status other than 200 and 404 is labelled "Bad Request".
    const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nX-Content-Type-Options: "
           "nosniff\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Rebuilds the callback URL from the request line and the listener's own port; the Host header
// plays no part. With port 49200 and the target CALLBACK_PATH?code=a&state=b, the result is the
// loopback origin on 49200 followed by that target unchanged.
Json DesktopOidcLogin::callback_url_from_http_request(const std::string& request_text, int port) {
    const Json refused = {{"valid", false}, {"http_status", 400}, {"message", PAGE_INVALID}, {"error", "oidc_callback_invalid"}};
    if (port < 1024 || port > 65535 || request_text.size() > MAX_REQUEST_BYTES) return refused;
    const std::vector<std::string> parts = request_line_parts(request_text);
    if (parts.size() != 3 || parts[0] != "GET" || (parts[2] != "HTTP/1.0" && parts[2] != "HTTP/1.1")) return refused;
    if (parts[1].rfind(std::string(CALLBACK_PATH) + "?", 0) != 0) return refused;
    return Json{{"valid", true}, {"callback_url", "http://127.0.0.1:" + std::to_string(port) + parts[1]}};
}

// Picks the transport, an override before the one built on first use, and keeps request_finished
// connected to exactly that one. If the choice changes, the old connection is cut first, so
// answers are not taken from two transports.
HttpTransport* DesktopOidcLogin::_transport() {
    HttpTransport* transport = transport_override;
    if (transport == nullptr) {
        if (!_own_transport) {
            // The transport takes a mutable Clock while this class holds a const one, hence the
            // cast.
            _own_transport = std::make_unique<ProductionHttpTransport>(_context, const_cast<Clock&>(_clock));
            _own_transport->response_body_size_limit = MAX_TOKEN_RESPONSE_BYTES;
        }
        transport = _own_transport.get();
    }
    if (_connected_transport != transport) {
        if (_connected_transport != nullptr) _connected_transport->request_finished.disconnect(_finished_connection);
        _finished_connection = transport->request_finished.connect(
            [this](std::string request_id, Json result) { _on_request_finished(request_id, result); });
        _connected_transport = transport;
    }
    return transport;
}

// The order matters: the redirect URI needs the bound port, and the listener must be up before the
// browser can be sent back to it. Each failure after the platform check cancels, which releases
// what was already set up.
Json DesktopOidcLogin::start_login(const std::string& issuer, const std::string& client_id,
                                   const std::string& authority_audience) {
    // A login still in progress is dropped without a signal.
    cancel();
    if (!supports_platform(platform_name)) return Json{{"started", false}, {"error", "oidc_native_platform_required"}};
    _flow = std::make_unique<OidcPkceFlow>(issuer, client_id, authority_audience);
    if (_android()) {
        const Json listening = _start_android_listener();
        if (!Dict::get_bool(listening, "started", false)) {
            cancel();
            return listening;
        }
    } else {
        _listener = std::make_unique<Listener>(_context.io());
        if (!_listener->listen_random()) {
            cancel();
            return Json{{"started", false}, {"error", "oidc_loopback_unavailable"}};
        }
        _port = _listener->port;
    }
    const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(_port) + std::string(CALLBACK_PATH);
    const Json begun = _flow->begin_desktop_login(redirect_uri);
    if (!Dict::get_bool(begun, "started", false)) {
        cancel();
        return begun;
    }
    BrowserLauncher* browser = browser_override;
    if (browser == nullptr) {
        if (!_system_browser) _system_browser = BrowserLauncher::system();
        browser = _system_browser.get();
    }
    if (!browser->open(Dict::get_string(begun, "authorization_url"))) {
        cancel();
        return Json{{"started", false}, {"error", "oidc_browser_open_failed"}};
    }
    // The desktop time limit starts once the browser has opened. `_waiting` is set last, so
    // process_frame does nothing for a login that failed to start.
    _wait_started_ms = _clock.monotonic_ms();
    _waiting = true;
    return Json{{"started", true}, {"redirect_uri", redirect_uri}, {"browser_opened", true}, {"platform", platform_name}};
}

void DesktopOidcLogin::process_frame(double /*delta_seconds*/) {
    if (!_waiting) return;
    // Android skips the time check below because its thread keeps its own deadline and reports the
    // timeout as a result.
    if (_android()) return _poll_android_result();
    if (_clock.monotonic_ms() - _wait_started_ms > FLOW_TIMEOUT_MSEC) return _fail("oidc_login_timeout");
    if (!_listener) return;
    const Listener::Event event = _listener->poll(_port, _clock.monotonic_ms());
    if (event.kind == Listener::Event::FAILED) return _fail(event.error);
    if (event.kind != Listener::Event::CALLBACK) return;
    if (!_flow) {
        _listener->reply(event.connection, 400, std::string(PAGE_UNVERIFIED), false);
        return _fail("oidc_flow_not_active");
    }
    // The flow judges the callback before the browser gets its answer, so the page can say whether
    // the sign-in was verified.
    const Json consumed = _flow->consume_callback(event.callback_url);
    if (!Dict::get_bool(consumed, "valid", false)) {
        // The reply must precede _fail, whose cancel destroys the listener and this connection.
        _listener->reply(event.connection, 400, std::string(PAGE_UNVERIFIED), false);
        return _fail(Dict::get_string(consumed, "error", "oidc_callback_invalid"));
    }
    _listener->reply(event.connection, 200, std::string(PAGE_DESKTOP_DONE), false);
    _listener->close();
    _listener.reset();
    // From here the transport's finish signal, not process_frame, carries the login on.
    _waiting = false;
    _start_token_exchange(consumed["token_request"]);
}

// The Android counterpart of the second half of process_frame. It sends no page, since the thread
// has already answered the browser.
void DesktopOidcLogin::_handle_callback_url(const std::string& callback_url) {
    if (!_flow) return _fail("oidc_flow_not_active");
    const Json consumed = _flow->consume_callback(callback_url);
    if (!Dict::get_bool(consumed, "valid", false)) return _fail(Dict::get_string(consumed, "error", "oidc_callback_invalid"));
    _waiting = false;
    _start_token_exchange(consumed["token_request"]);
}

void DesktopOidcLogin::_start_token_exchange(const Json& token_request) {
    HttpTransport* transport = _transport();
    if (transport == nullptr || !transport->offers_dispatch_async()) return _fail("oidc_token_request_failed");
    // Without random bytes there is no request id, and the login fails rather than use a
    // predictable one.
    const std::optional<std::string> hex = SecureRandom::checked_hex(12);
    if (!hex) return _fail("oidc_token_request_failed");
    // Stored before the dispatch, so that even a completion raised inside dispatch_async would
    // match.
    _token_request_id = "oidc_token_" + *hex;
    Json headers = Json::object();
    // The flow gives headers as "Name: value" lines, while the request carries an object. Only the
    // first colon splits, so "X: a:b" becomes X with "a:b"; lines without a colon or name are
    // skipped, and a repeated name keeps its last value.
    for (const Json& line : Dict::get_array(token_request, "headers")) {
        if (!line.is_string()) continue;
        const std::string text = line.get<std::string>();
        const std::size_t colon = text.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = PlainText::trimmed(text.substr(0, colon));
        if (!name.empty()) headers[name] = PlainText::trimmed(text.substr(colon + 1));
    }
    const Json started = transport->dispatch_async(Json{{"request_id", _token_request_id},
                                                        {"operation", "oidc_token_exchange"},
                                                        {"url", Dict::get_string(token_request, "url")},
                                                        {"method", "POST"},
                                                        {"headers", headers},
                                                        {"body", Dict::get_string(token_request, "body")}});
    if (!Dict::get_bool(started, "started", false)) {
        // Cleared first, so that cancel inside _fail does not withdraw a request that never
        // started.
        _token_request_id.clear();
        _fail("oidc_token_request_failed");
    }
}

// Ends the token exchange. An override transport may carry other requests too, and late answers
// can follow a cancel, so any id but the current one is ignored.
void DesktopOidcLogin::_on_request_finished(const std::string& request_id, const Json& result) {
    if (!_flow || request_id.empty() || request_id != _token_request_id) return;
    // The request is over: clearing the id keeps a repeated signal out and stops _fail from
    // cancelling it.
    _token_request_id.clear();
    const std::string body = HttpTransport::bytes_of(Dict::has(result, "raw_body") ? result["raw_body"] : Json());
    // The raw body is parsed below anyway, so the transport's own JSON verdict is not final. Such
    // an answer with status 200 goes on to JsonText::parse; with status 500 it fails at once.
    const bool json_refused = Dict::get_string(result, "error") == "response_json_invalid";
    if ((!Dict::get_bool(result, "transport_ok", false) && !json_refused) || Dict::get_int(result, "status", 0) != 200) {
        return _fail("oidc_token_exchange_failed");
    }
    // Checked here as well because the body limit in _transport is set only on the transport built
    // there, not on an override.
    if (body.empty() || static_cast<std::int64_t>(body.size()) > MAX_TOKEN_RESPONSE_BYTES) {
        return _fail("oidc_token_exchange_failed");
    }
    const std::optional<Json> payload = JsonText::parse(body);
    if (!payload || !payload->is_object()) return _fail("oidc_token_response_invalid");
    Json answer = _flow->consume_token_response(*payload);
    if (!Dict::get_bool(answer, "valid", false)) return _fail(Dict::get_string(answer, "error", "oidc_token_response_invalid"));
    _waiting = false;
    // The flow is gone before the signal goes out, so a handler can start a new login without this
    // one clearing its state afterwards.
    _flow.reset();
    login_completed.emit(std::move(answer));
}

// Cancels before it emits, so a handler finds the object idle and may call start_login again.
void DesktopOidcLogin::_fail(const std::string& error) {
    cancel();
    login_failed.emit(std::string(error));
}

// Returns to idle without emitting a signal of its own, and may be called in any state, also when
// nothing runs. On Android it waits for the listener thread to end.
void DesktopOidcLogin::cancel() {
    _waiting = false;
    if (!_token_request_id.empty()) {
        // The id is copied and cleared first, so a completion raised from within cancel_request no
        // longer matches and is ignored.
        const std::string id = _token_request_id;
        _token_request_id.clear();
        if (_connected_transport != nullptr) _connected_transport->cancel_request(id);
    }
    _stop_android_listener();
    if (_listener) {
        _listener->close();
        _listener.reset();
    }
    _port = 0;
    if (_flow) {
        _flow->clear();
        _flow.reset();
    }
}

// ---- Android: the listener thread ----

Json DesktopOidcLogin::_start_android_listener() {
    {
        // Clears what an earlier login left before the new thread can write. The old thread must
        // already be joined, which cancel in start_login sees to: assigning to a joinable
        // std::thread ends the program.
        std::lock_guard<std::mutex> lock(_mutex);
        _thread_result = Json::object();
        _thread_stop = false;
        _thread_port = 0;
    }
    try {
        _thread = std::thread([this] { _android_thread_main(); });
    } catch (...) {
        // No thread means no release of `_listening`, so this must return before the acquire
        // below.
        return Json{{"started", false}, {"error", "oidc_android_callback_listener_failed"}};
    }
    // Blocks until the thread has published its port. The thread releases exactly once, whether or
    // not it could listen, which keeps the semaphore balanced for the next login.
    _listening.acquire();
    int port = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        port = _thread_port;
    }
    // Port 0 means that the thread found no port and is ending by itself, so the join is brief.
    if (port == 0) {
        _thread.join();
        return Json{{"started", false}, {"error", "oidc_loopback_unavailable"}};
    }
    _port = port;
    return Json{{"started", true}};
}

// The io_context and the listener are local, so no socket is ever touched by two threads; only the
// members under `_mutex` and the semaphore are shared.
void DesktopOidcLogin::_android_thread_main() {
    asio::io_context io;
    Listener listener(io);
    const bool listening = listener.listen_random();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Must be written before the release, which lets the starting thread read it.
        _thread_port = listening ? listener.port : 0;
    }
    _listening.release();
    if (!listening) return;
    const auto started = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - started <= std::chrono::milliseconds(FLOW_TIMEOUT_MSEC)) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_thread_stop) {
                listener.close();
                return;
            }
        }
        // Time since the thread began serves as the listener's clock. Only differences count
        // there, so any steady scale works: a connection accepted at 500 is 200 ms old at 700.
        const auto waited = std::chrono::steady_clock::now() - started;
        const Listener::Event event =
            listener.poll(listener.port, std::chrono::duration_cast<std::chrono::milliseconds>(waited).count());
        if (event.kind != Listener::Event::NONE) {
            Json result;
            if (event.kind == Listener::Event::CALLBACK) {
                // The connection belongs to this thread, so it is answered here, before the main
                // thread has passed the URL to the flow.
                listener.reply(event.connection, 200, std::string(PAGE_ANDROID_RETURN), true);
                result = Json{{"valid", true}, {"callback_url", event.callback_url}};
            } else {
                result = Json{{"valid", false}, {"error", event.error}};
            }
            listener.close();
            std::lock_guard<std::mutex> lock(_mutex);
            _thread_result = std::move(result);
            return;
        }
        // Polling does not block, so the pause keeps the loop from using a whole core. It also
        // sets how soon a stop request is usually noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    listener.close();
    std::lock_guard<std::mutex> lock(_mutex);
    _thread_result = Json{{"valid", false}, {"error", "oidc_login_timeout"}};
}

// Called each frame while an Android login waits; an empty result object means that the thread is
// still listening.
void DesktopOidcLogin::_poll_android_result() {
    Json result;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        result = std::move(_thread_result);
        // A moved-from value must not be relied on, so the "nothing yet" state is restored
        // explicitly under the same lock.
        _thread_result = Json::object();
    }
    if (!result.is_object() || result.empty()) return;
    // Publishing the result is the thread's last act, so this join hardly waits.
    if (_thread.joinable()) _thread.join();
    if (!Dict::get_bool(result, "valid", false)) return _fail(Dict::get_string(result, "error", "oidc_callback_invalid"));
    _handle_callback_url(Dict::get_string(result, "callback_url"));
}

// Asks the thread to stop and waits for it; does nothing if none is running.
void DesktopOidcLogin::_stop_android_listener() {
    if (!_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _thread_stop = true;
    }
    // The lock must be released by now: the thread takes the same mutex to read the stop flag, and
    // a join under the lock would deadlock.
    _thread.join();
    std::lock_guard<std::mutex> lock(_mutex);
    // The thread may have published a result just before it saw the flag; dropping it keeps it out
    // of the next login.
    _thread_result = Json::object();
    _thread_stop = false;
    _thread_port = 0;
}

}  // namespace qv
