/*
 * Finds out how far an HTTPS connection gets by making one GET request in five separately timed
 * phases, and reports the HTTP status or a short error name. begin checks the endpoint and starts
 * the name lookup; each process_frame then moves the run on by at most one step. The asio handlers
 * run when the network context is polled and leave their outcomes in the shared Run, where the
 * next step reads them. A run that ends by itself goes through _finish_success or _finish_failure,
 * which store the result, close the connection and emit run_finished.
 */
#include "net/online/android_https_phase_probe.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include "core/plain_text.hpp"
#include "net/online/runtime_environment.hpp"
#include "net/transport/net_context.hpp"

namespace qv {

namespace {
namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using error_code = boost::system::error_code;

// State of one asynchronous operation: PENDING is set when it is started, DONE or FAILED by its
// handler, and _step reads it on a later frame.
enum class Op { NONE, PENDING, DONE, FAILED };

// The position doubles as a rank, by which phase_sequence_valid compares phases. Names outside the
// sequence give -1.
int phase_index(std::string_view phase) {
    for (std::size_t i = 0; i < AndroidHttpsPhaseProbe::PHASE_SEQUENCE.size(); ++i) {
        if (AndroidHttpsPhaseProbe::PHASE_SEQUENCE[i] == phase) return static_cast<int>(i);
    }
    return -1;
}

// Accepts four decimal parts of 0 to 255. The last part runs to the end of the text, so "1.2.3."
// fails on its empty fourth part.
bool dotted_quad(const std::string& text) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const std::string part = text.substr(start, dot - start);
        // The length and digit tests come before std::stoi, which would throw on text without
        // digits or on a number too large for int.
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(part) > 255) {
            return false;
        }
        ++parts;
        if (dot == text.size()) break;
        start = dot + 1;
    }
    return parts == 4;
}

// The path is pasted into the request text, where a blank would end it early and a line break
// would start a new header.
bool safe_http_path(const std::string& path) {
    if (path.empty() || path.size() > AndroidHttpsPhaseProbe::MAX_HTTP_PATH_LENGTH || path.front() != '/') return false;
    return std::none_of(path.begin(), path.end(), [](char c) {
        // Where char is signed, bytes from 128 up are negative and would count as control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return c == ' ' || byte < 32 || byte == 127;
    });
}

// The runtime environment's DNS name rule, on the lower-cased host.
bool safe_dns_name(const std::string& raw) { return RuntimeEnvironment::dns_name_valid(PlainText::lower_ascii(raw)); }

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// Everything one run needs, held by shared_ptr: each handler captures a copy, so the stream and
// the buffers outlive the probe until the last outstanding handler has been run or dropped.
struct AndroidHttpsPhaseProbe::Run {
    explicit Run(asio::io_context& io_) : io(io_), resolver(io_), tls_context(ssl::context::tls_client) {}

    // Names the operation whose outcome _step is waiting for.
    enum class Step { DNS, CONNECT, TLS, REQUEST, RESPONSE, DONE };
    asio::io_context& io;
    Step step = Step::DONE;
    std::string host;
    int port = 443;
    std::string path;
    tcp::resolver resolver;
    // Set while a lookup may still need cancelling.
    bool resolver_item = false;
    Op dns = Op::NONE;
    std::vector<std::string> addresses;
    ssl::context tls_context;
    std::optional<ssl::stream<tcp::socket>> stream;
    Op connect = Op::NONE;
    Op handshake = Op::NONE;
    // Lets the first-poll substages go out once in the connect phase and once in the TLS phase.
    bool first_poll = true;
    // asio does not copy the bytes it sends, so they must stay here unchanged until the write has
    // finished.
    std::string request_bytes;
    Op write = Op::NONE;
    std::string collected;
    std::array<char, 4096> chunk{};
    bool read_pending = false;
    // Also set when the server closes the connection, since asio reports the end of the stream as
    // an error.
    bool read_failed = false;
    bool closed = false;

    // Keeps one read in flight and chains the next from its handler until the blank line after the
    // headers appears. Each read asks for no more than the room left under the cap, so collected
    // cannot exceed it; when the room is gone reading stops, and _step reports the response as too
    // large.
    void read_more(const std::shared_ptr<Run>& self) {
        const std::size_t room = MAX_RESPONSE_HEADER_BYTES - std::min(collected.size(), MAX_RESPONSE_HEADER_BYTES);
        if (closed || read_pending || read_failed || room == 0 || !stream) return;
        read_pending = true;
        stream->async_read_some(asio::buffer(chunk.data(), std::min(room, chunk.size())),
                                [self](const error_code& ec, std::size_t n) {
                                    // Cleared before the chained call below, which would otherwise
                                    // return at once.
                                    self->read_pending = false;
                                    if (self->closed) return;
                                    if (ec) {
                                        self->read_failed = true;
                                        return;
                                    }
                                    self->collected.append(self->chunk.data(), n);
                                    if (self->collected.find("\r\n\r\n") == std::string::npos) self->read_more(self);
                                });
    }

    void close() {
        // Set first, so that the handlers of the operations cancelled below see it and leave the
        // state alone when they run at a later poll.
        closed = true;
        if (resolver_item) {
            resolver.cancel();
            resolver_item = false;
        }
        if (stream) {
            error_code ignored;
            stream->lowest_layer().close(ignored);
        }
    }
};

AndroidHttpsPhaseProbe::AndroidHttpsPhaseProbe(NetContext& context, Clock& clock)
    : _context(context), _clock(clock) {}

AndroidHttpsPhaseProbe::~AndroidHttpsPhaseProbe() { _close_peers(); }

bool AndroidHttpsPhaseProbe::running() const { return !_closed; }

// While running, the time since the start, held between 0 and the total limit; afterwards, the
// time stored in the result.
std::int64_t AndroidHttpsPhaseProbe::elapsed_msec() const {
    if (_closed) return _result.value("elapsed_msec", std::int64_t{0});
    return std::clamp<std::int64_t>(_clock.monotonic_ms() - _run_started, 0, MAX_TOTAL_TIMEOUT_MSEC);
}

void AndroidHttpsPhaseProbe::set_in_program(bool in_program) {
    _in_program = in_program;
    if (!in_program && _run) _run->close();  // a waiting run ends at its next wait
}

// Blocks until the run ends. Polling before process_frame delivers the handlers' outcomes to the
// step of the same round. With an invalid endpoint begin has already finished the run, and the
// loop is not entered.
Json AndroidHttpsPhaseProbe::run(const std::string& base_url, const Json& timeout_overrides,
                                 const std::function<void()>& wait_frame) {
    begin(base_url, timeout_overrides);
    while (running()) {
        if (wait_frame) wait_frame();
        _context.poll();
        process_frame();
    }
    return _result;
}

void AndroidHttpsPhaseProbe::begin(const std::string& base_url, const Json& timeout_overrides) {
    // Drops a run still under way without emitting run_finished for it. This also sets _closed, so
    // the flag must be cleared after this call.
    _close_peers();
    _run = std::make_shared<Run>(_context.io());
    _closed = false;
    _result = Json::object();
    _run_started = _clock.monotonic_ms();
    _timeouts = normalize_timeouts(timeout_overrides);
    _phase = std::string(PHASE_UNKNOWN);
    _last_heartbeat = -1;

    const Json endpoint = parse_https_endpoint(base_url);
    if (!endpoint.value("valid", false)) {
        // No phase has begun yet, so the result of a bad endpoint carries the unknown phase.
        _finish_failure(endpoint.value("error", "invalid_endpoint"));
        return;
    }
    _run->host = endpoint["host"];
    _run->port = endpoint["port"];
    _run->path = endpoint["path"];
    // Counted from the start of the run, so that the phase limits cannot add up to more than the
    // total.
    _deadline = _run_started + MAX_TOTAL_TIMEOUT_MSEC;

    _begin_phase(PHASE_DNS);
    _emit_substage("dns_resolve_queue_begin");
    // The handlers capture this run and not the probe, so a late one cannot touch the run of a
    // later begin.
    auto run = _run;
    run->resolver_item = true;
    run->dns = Op::PENDING;
    // Asks for IPv4 addresses only, the form that dotted_quad accepts.
    run->resolver.async_resolve(tcp::v4(), run->host, std::to_string(run->port),
                                [run](const error_code& ec, const tcp::resolver::results_type& results) {
                                    if (run->closed) return;
                                    if (ec) {
                                        run->dns = Op::FAILED;
                                        return;
                                    }
                                    for (const auto& entry : results) {
                                        run->addresses.push_back(entry.endpoint().address().to_string());
                                    }
                                    run->dns = Op::DONE;
                                });
    // Complete means that the lookup has been queued; its answer is awaited in the DNS step.
    _emit_substage("dns_resolve_queue_complete");
    run->step = Run::Step::DNS;
}

void AndroidHttpsPhaseProbe::process_frame() {
    if (_closed || !_run) return;
    if (!_in_program) {
        _finish_failure("probe_cancelled");
        return;
    }
    _step();
}

void AndroidHttpsPhaseProbe::_step() {
    // Keeps the Run alive to the end of the step, since the finishing methods reset _run. Each
    // step tests the time limit first, so an outcome noticed too late still counts as a timeout.
    auto run = _run;
    switch (run->step) {
        case Run::Step::DNS: {
            if (_expired()) return _finish_failure("dns_timeout");
            if (run->dns == Op::PENDING) return;
            if (run->dns != Op::DONE || run->addresses.empty()) return _finish_failure("dns_failed");
            // Only the first address is tried; the others are not a fallback.
            const std::string address = PlainText::trimmed(run->addresses.front());
            _emit_substage("dns_address_validation_begin");
            const bool valid = dotted_quad(address);
            _emit_substage("dns_address_validation_complete");
            if (!valid) return _finish_failure("dns_failed");
            // The lookup is over, so close has nothing left to cancel.
            run->resolver_item = false;

            _begin_phase(PHASE_CONNECT);
            _emit_substage("tcp_create_begin");
            run->stream.emplace(run->io, run->tls_context);
            _emit_substage("tcp_create_complete");
            _emit_substage("tcp_connect_to_host_begin");
            error_code ec;
            const auto ip = asio::ip::make_address_v4(address, ec);
            if (ec) return _finish_failure("connect_start_failed");
            run->connect = Op::PENDING;
            // Connects the plain TCP socket under the TLS stream; the handshake is a phase of its
            // own.
            run->stream->lowest_layer().async_connect(tcp::endpoint(ip, static_cast<unsigned short>(run->port)),
                                                      [run](const error_code& connect_ec) {
                                                          if (run->closed) return;
                                                          run->connect = connect_ec ? Op::FAILED : Op::DONE;
                                                      });
            _emit_substage("tcp_connect_to_host_complete");
            run->first_poll = true;
            run->step = Run::Step::CONNECT;
            return;
        }
        case Run::Step::CONNECT: {
            if (_expired()) return _finish_failure("connect_timeout");
            if (!run->stream) return _finish_failure("connect_failed");
            if (run->first_poll) _emit_substage("tcp_first_poll_begin");
            const Op state = run->connect;
            if (run->first_poll) _emit_substage("tcp_first_poll_complete");
            run->first_poll = false;
            if (state == Op::FAILED) return _finish_failure("connect_failed");
            // Called on each waiting frame; _emit_substage thins the heartbeats out.
            if (state != Op::DONE) return _emit_substage("tcp_poll_heartbeat");

            _begin_phase(PHASE_TLS);
            _emit_substage("tls_create_begin");
            error_code ec;
            run->tls_context.set_default_verify_paths(ec);
            run->tls_context.set_verify_mode(ssl::verify_peer);
            SSL* handle = run->stream->native_handle();
            // The outcome of loading the trust store is saved here, because the next line reuses
            // ec.
            bool setup = !ec;
            const auto literal = asio::ip::make_address(run->host, ec);
            // For an address literal the certificate has to match that IP address. A host name is
            // sent to the server as SNI, so it can choose its certificate, and is then matched
            // against that certificate.
            if (!ec) {
                setup = setup && X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), run->host.c_str()) == 1;
            } else {
                setup = setup && SSL_set_tlsext_host_name(handle, run->host.c_str()) == 1 &&
                        SSL_set1_host(handle, run->host.c_str()) == 1;
            }
            (void)literal;
            // The stream was created in the DNS step and took its verify mode from the context at
            // that time, so the mode set on the context above does not reach it. Without a
            // callback, OpenSSL's own verdict on the certificate stands.
            SSL_set_verify(handle, SSL_VERIFY_PEER, nullptr);
            _emit_substage("tls_create_complete");
            _emit_substage("tls_connect_to_stream_begin");
            if (!setup) return _finish_failure("tls_start_failed");
            run->handshake = Op::PENDING;
            run->stream->async_handshake(ssl::stream_base::client, [run](const error_code& handshake_ec) {
                if (run->closed) return;
                run->handshake = handshake_ec ? Op::FAILED : Op::DONE;
            });
            _emit_substage("tls_connect_to_stream_complete");
            run->first_poll = true;
            run->step = Run::Step::TLS;
            return;
        }
        case Run::Step::TLS: {
            if (_expired()) return _finish_failure("tls_timeout");
            if (!run->stream) return _finish_failure("tls_failed");
            if (run->first_poll) _emit_substage("tls_first_poll_begin");
            const Op state = run->handshake;
            if (run->first_poll) _emit_substage("tls_first_poll_complete");
            run->first_poll = false;
            if (state == Op::FAILED) return _finish_failure("tls_failed");
            if (state != Op::DONE) return _emit_substage("tls_poll_heartbeat");

            _begin_phase(PHASE_REQUEST);
            // The empty line at the end closes the headers; without it the server would go on
            // waiting for more.
            run->request_bytes = "GET " + run->path + " HTTP/1.1\r\nHost: " + run->host +
                                 "\r\nConnection: close\r\nAccept: */*\r\n\r\n";
            run->write = Op::PENDING;
            asio::async_write(*run->stream, asio::buffer(run->request_bytes),
                              [run](const error_code& write_ec, std::size_t) {
                                  if (run->closed) return;
                                  run->write = write_ec ? Op::FAILED : Op::DONE;
                              });
            run->step = Run::Step::REQUEST;
            return;
        }
        case Run::Step::REQUEST: {
            if (_expired()) return _finish_failure("request_timeout");
            if (!run->stream || run->write == Op::FAILED) return _finish_failure("request_failed");
            if (run->write != Op::DONE) return _emit_substage("request_poll_heartbeat");
            // Sent even when the write was done before the first look, so the phase reports at
            // least one heartbeat.
            _emit_substage("request_poll_heartbeat");
            _begin_phase(PHASE_RESPONSE);
            run->read_more(run);
            run->step = Run::Step::RESPONSE;
            return;
        }
        case Run::Step::RESPONSE: {
            if (_expired()) return _finish_failure("response_timeout");
            const std::size_t end = run->collected.find("\r\n\r\n");
            if (end == std::string::npos && run->collected.size() >= MAX_RESPONSE_HEADER_BYTES) {
                return _finish_failure("response_too_large");
            }
            if (!run->stream) return _finish_failure("response_failed");
            // A complete header is judged before read_failed, because the request asks the server
            // to close the connection and the close may be noticed on the same frame as the
            // answer.
            if (end != std::string::npos) {
                const int status = response_status(run->collected);
                if (status < 100 || status > 599) return _finish_failure("response_malformed");
                // Any status from 100 to 599 is a success, 404 and 500 included: the probe tests
                // the connection, not the page.
                return _finish_success(status);
            }
            if (run->read_failed) return _finish_failure("response_failed");
            return _emit_substage("response_poll_heartbeat");
        }
        case Run::Step::DONE: return;
    }
}

void AndroidHttpsPhaseProbe::_begin_phase(std::string_view phase) {
    _phase = std::string(phase);
    _phase_started = _clock.monotonic_ms();
    // -1 stands for no heartbeat yet, so the first one of each phase goes out at once.
    _last_heartbeat = -1;
    phase_changed.emit(_phase, elapsed_msec());
    _emit_substage("phase_begin");
}

void AndroidHttpsPhaseProbe::_emit_substage(const std::string& substage) {
    if (_closed) return;
    // A name outside the list is reported as "phase".
    const std::string name = safe_substage(substage);
    const std::int64_t now = _clock.monotonic_ms();
    // Only names ending in "_heartbeat" are limited to one per interval; the other substages go
    // out each time.
    if (name.size() > 10 && name.compare(name.size() - 10, 10, "_heartbeat") == 0) {
        if (_last_heartbeat >= 0 && now - _last_heartbeat < HEARTBEAT_INTERVAL_MSEC) return;
        _last_heartbeat = now;
    }
    substage_changed.emit(_phase, elapsed_msec(), name);
}

// The earlier of the phase limit and the run's deadline applies. With a limit of 3000, a phase
// begun at 4000 ms ends at 7000 ms, or at the deadline if that comes sooner. A phase outside the
// sequence has limit 0 and expires at once.
bool AndroidHttpsPhaseProbe::_expired() const {
    const int index = phase_index(_phase);
    const std::int64_t limit = index >= 0 ? _timeouts[std::string(PHASE_SEQUENCE[index])].get<std::int64_t>() : 0;
    return _clock.monotonic_ms() >= std::min(_deadline, _phase_started + limit);
}

void AndroidHttpsPhaseProbe::_finish_success(int status) {
    // Must be read before _closed is set, since elapsed_msec then answers from the stored result.
    // _finish_failure keeps the same order.
    const std::int64_t elapsed = elapsed_msec();
    _closed = true;
    _result = {{"ok", true}, {"phase", PHASE_RESPONSE}, {"elapsed_msec", elapsed},
               {"status", std::clamp(status, 100, 599)}};
    _close_peers();
    run_finished.emit(_result);
}

void AndroidHttpsPhaseProbe::_finish_failure(const std::string& error) {
    const std::int64_t elapsed = elapsed_msec();
    _closed = true;
    _result = {{"ok", false}, {"phase", safe_phase(_phase)}, {"elapsed_msec", elapsed}, {"error", safe_error(error)}};
    _close_peers();
    run_finished.emit(_result);
}

// Safe to repeat, and emits nothing: begin, the destructor and both finishing methods use it.
void AndroidHttpsPhaseProbe::_close_peers() {
    _closed = true;
    if (_run) {
        _run->step = Run::Step::DONE;
        _run->close();
        _run.reset();
    }
}

// Splits the text into host, port and path, with 443 and "/" as defaults. An authority "Name:8443"
// gives the host in lower case and port 8443. The scheme has to be in lower case, otherwise the
// error is "https_required".
Json AndroidHttpsPhaseProbe::parse_https_endpoint(const std::string& raw_url) {
    const Json invalid = {{"valid", false}, {"error", "invalid_endpoint"}};
    if (raw_url.size() > MAX_ENDPOINT_LENGTH) return invalid;
    constexpr std::string_view scheme = "https://";
    std::string url = PlainText::trimmed(raw_url);
    // The scheme's own "/" is not a trailing one: a bare "https://" is an
    // endpoint without a host, not another scheme.
    if (url.size() > scheme.size() && url.back() == '/') url.pop_back();
    if (url.rfind(scheme, 0) != 0) return {{"valid", false}, {"error", "https_required"}};
    const std::string rest = url.substr(scheme.size());
    // An "@" would put user data before the host, and a "#" starts a fragment, which is not part
    // of a request.
    if (rest.empty() || rest.find('@') != std::string::npos || rest.find('#') != std::string::npos) return invalid;
    const std::size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (authority.empty() || !safe_http_path(path)) return invalid;
    std::string host = authority;
    std::int64_t port = 443;
    // Exactly one colon separates a port. With more, as in an IPv6 address, the host keeps its
    // colons and is refused below.
    if (std::count(authority.begin(), authority.end(), ':') == 1) {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        const std::string digits = authority.substr(colon + 1);
        // Six digits cannot overflow std::stoll; a value such as 999999 gets through here and
        // fails the port range below.
        if (digits.empty() || digits.size() > 6 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return invalid;
        }
        port = std::stoll(digits);
    }
    if (host.empty() || host.find(':') != std::string::npos || port < 1 || port > 65535 || !safe_dns_name(host)) {
        return invalid;
    }
    return {{"valid", true}, {"host", PlainText::lower_ascii(host)}, {"port", port}, {"path", path}};
}

// The answer has an integer for each phase of the sequence, so _expired can read it without
// checks. Missing entries and those that are not numbers take the default.
Json AndroidHttpsPhaseProbe::normalize_timeouts(const Json& raw) {
    Json out = Json::object();
    for (std::size_t i = 0; i < PHASE_SEQUENCE.size(); ++i) {
        const std::string name(PHASE_SEQUENCE[i]);
        std::int64_t value = DEFAULT_TIMEOUTS_MSEC[i];
        if (raw.is_object() && raw.contains(name)) {
            const Json& given = raw[name];
            if (given.is_number_integer() || given.is_number_unsigned()) {
                value = given.get<std::int64_t>();
            } else if (given.is_number_float() && std::isfinite(given.get<double>())) {
                // Converting a double outside the integer range is undefined, so it is clamped
                // first; fractions are cut, and 2500.9 becomes 2500.
                value = static_cast<std::int64_t>(std::clamp(given.get<double>(), -1e9, 1e9));
            }
        }
        // Applies to given values too, so a timeout of 0 or below is raised to the minimum and
        // does not switch the limit off.
        out[name] = std::clamp(value, MIN_PHASE_TIMEOUT_MSEC, MAX_PHASE_TIMEOUT_MSEC);
    }
    return out;
}

std::string AndroidHttpsPhaseProbe::safe_phase(const std::string& phase) {
    const std::string name = PlainText::lower_ascii(PlainText::trimmed(phase));
    return listed(PHASE_SEQUENCE, name) || name == PHASE_UNKNOWN ? name : std::string(PHASE_UNKNOWN);
}

// Fixed names are the only ones to pass, so free text, such as a system message with a host name
// in it, becomes "unclassified".
std::string AndroidHttpsPhaseProbe::safe_error(const std::string& error) {
    const std::string name = PlainText::lower_ascii(PlainText::trimmed(error));
    return listed(ERROR_ALLOWLIST, name) ? name : "unclassified";
}

std::string AndroidHttpsPhaseProbe::safe_substage(const std::string& substage) {
    const std::string name = PlainText::lower_ascii(PlainText::trimmed(substage));
    return listed(SUBSTAGES, name) ? name : "phase";
}

// Builds a new object from known keys, so other entries of the input do not reach the output. A
// missing "ok", or one that is not a boolean, counts as a failure and brings an error name.
Json AndroidHttpsPhaseProbe::redact_result(const Json& raw) {
    const Json input = raw.is_object() ? raw : Json::object();
    const Json* phase = input.contains("phase") ? &input["phase"] : nullptr;
    Json out;
    out["phase"] = phase != nullptr && phase->is_string() ? safe_phase(phase->get<std::string>())
                                                          : std::string(PHASE_UNKNOWN);
    // "elapsed_msec" wins when both spellings are present.
    const Json* elapsed = input.contains("elapsed_msec") ? &input["elapsed_msec"]
                          : input.contains("elapsed_ms") ? &input["elapsed_ms"]
                                                          : nullptr;
    std::int64_t ms = 0;
    if (elapsed != nullptr && elapsed->is_number() && !elapsed->is_boolean()) {
        const double real = elapsed->get<double>();
        ms = std::isfinite(real) ? static_cast<std::int64_t>(std::clamp(real, -1.0, 1e9)) : 0;
    }
    out["elapsed_msec"] = std::clamp<std::int64_t>(ms, 0, MAX_TOTAL_TIMEOUT_MSEC);
    const bool ok = input.contains("ok") && input["ok"].is_boolean() && input["ok"].get<bool>();
    out["ok"] = ok;
    if (!ok) {
        const Json* error = input.contains("error") ? &input["error"] : nullptr;
        out["error"] = error != nullptr && error->is_string() ? safe_error(error->get<std::string>()) : "unclassified";
    }
    if (input.contains("status") && input["status"].is_number() && !input["status"].is_boolean()) {
        const double status = input["status"].get<double>();
        // A status outside the range is left out rather than clamped; a fraction is cut, so 404.7
        // becomes 404.
        if (std::isfinite(status) && status >= 100 && status < 600) out["status"] = static_cast<std::int64_t>(status);
    }
    return out;
}

// Phases may repeat or be skipped but not go back: ranks 0, 1, 1, 4 pass, while 0, 2, 1 fails at
// the last. An empty list is valid.
bool AndroidHttpsPhaseProbe::phase_sequence_valid(const std::vector<std::string>& phases) {
    int previous = -1;
    for (const auto& phase : phases) {
        const int rank = phase_index(phase);
        if (rank < 0 || rank < previous) return false;
        previous = rank;
    }
    return true;
}

// Reads the status from the first line: "HTTP/1.1 204 No Content" gives 204. Another protocol
// version, or a code that is not a number from 100 to 599, gives 0, which _step reports as
// malformed.
int AndroidHttpsPhaseProbe::response_status(const std::string& header_text) {
    const std::string line = header_text.substr(0, header_text.find("\r\n"));
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t blank = std::min(line.find(' ', start), line.size());
        // Skips the empty pieces between repeated blanks, so the code is still the second piece.
        if (blank > start) pieces.push_back(line.substr(start, blank - start));
        start = blank + 1;
    }
    if (pieces.size() < 2 || (pieces[0] != "HTTP/1.1" && pieces[0] != "HTTP/1.0")) return 0;
    const std::string& code = pieces[1];
    if (code.empty() || code.size() > 3 ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    const int status = std::stoi(code);
    return status >= 100 && status <= 599 ? status : 0;
}

}  // namespace qv
