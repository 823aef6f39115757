#pragma once
// A diagnostic walk through one HTTPS exchange on the low-level facilities
// (resolver, TCP socket, TLS stream), not through the transport: resolve the
// host (IPv4), connect, handshake, send one GET, read the response header up
// to its status. Each phase has its own time limit and the run a 60 s cap;
// progress comes as phase and substage signals, with heartbeats at most once
// a second while a step waits. The result names the phase reached, the
// elapsed time and the status or an error id, and never the URL, host,
// address, port, path, headers or body.
//
// A run advances one poll per frame: `begin`, then `process_frame` every
// frame (after the frame loop has polled the I/O context) until `running()`
// is false, or the blocking `run` that waits between frames itself.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "core/signal.hpp"

namespace qv {

class NetContext;

class AndroidHttpsPhaseProbe {
public:
    static constexpr std::string_view PHASE_DNS = "dns";
    static constexpr std::string_view PHASE_CONNECT = "connect";
    static constexpr std::string_view PHASE_TLS = "tls";
    static constexpr std::string_view PHASE_REQUEST = "request";
    static constexpr std::string_view PHASE_RESPONSE = "response";
    static constexpr std::string_view PHASE_UNKNOWN = "unknown";
    static constexpr std::array<std::string_view, 5> PHASE_SEQUENCE = {PHASE_DNS, PHASE_CONNECT, PHASE_TLS,
                                                                       PHASE_REQUEST, PHASE_RESPONSE};
    static constexpr std::array<std::int64_t, 5> DEFAULT_TIMEOUTS_MSEC = {5000, 5000, 10000, 5000, 10000};
    static constexpr std::int64_t MIN_PHASE_TIMEOUT_MSEC = 10;
    static constexpr std::int64_t MAX_PHASE_TIMEOUT_MSEC = 30000;
    static constexpr std::int64_t MAX_TOTAL_TIMEOUT_MSEC = 60000;
    static constexpr std::int64_t HEARTBEAT_INTERVAL_MSEC = 1000;
    static constexpr std::size_t MAX_RESPONSE_HEADER_BYTES = 64 * 1024;
    static constexpr std::size_t MAX_ENDPOINT_LENGTH = 512;
    static constexpr std::size_t MAX_HTTP_PATH_LENGTH = 256;
    static constexpr std::array<std::string_view, 21> ERROR_ALLOWLIST = {
        "https_required",   "invalid_endpoint", "dns_queue_failed",     "dns_timeout",     "dns_failed",
        "probe_cancelled",  "connect_start_failed", "connect_timeout",  "connect_failed",  "tls_start_failed",
        "tls_timeout",      "tls_failed",       "request_timeout",      "request_failed",  "response_timeout",
        "response_too_large", "response_failed", "response_malformed",  "request_start_failed", "probe_unavailable",
        "unclassified"};
    static constexpr std::array<std::string_view, 22> SUBSTAGES = {
        "phase_begin",
        "dns_resolve_queue_begin",     "dns_resolve_queue_complete",     "dns_address_validation_begin",
        "dns_address_validation_complete",
        "tcp_create_begin",            "tcp_create_complete",            "tcp_connect_to_host_begin",
        "tcp_connect_to_host_complete", "tcp_first_poll_begin",          "tcp_first_poll_complete",
        "tcp_poll_heartbeat",
        "tls_create_begin",            "tls_create_complete",            "tls_connect_to_stream_begin",
        "tls_connect_to_stream_complete", "tls_first_poll_begin",        "tls_first_poll_complete",
        "tls_poll_heartbeat",
        "request_poll_heartbeat",      "response_poll_heartbeat",        "phase"};

    explicit AndroidHttpsPhaseProbe(NetContext& context, Clock& clock = SystemClock::instance());
    ~AndroidHttpsPhaseProbe();
    AndroidHttpsPhaseProbe(const AndroidHttpsPhaseProbe&) = delete;
    AndroidHttpsPhaseProbe& operator=(const AndroidHttpsPhaseProbe&) = delete;

    // Starts a run (closing whatever the last one left open). A refused URL
    // finishes it at once.
    void begin(const std::string& base_url, const Json& timeout_overrides = Json::object());
    void process_frame();
    bool running() const;
    // The result of the last finished run ({} before the first).
    const Json& result() const { return _result; }
    // Blocking form: begins, then alternates `wait_frame` and `process_frame`.
    Json run(const std::string& base_url, const Json& timeout_overrides, const std::function<void()>& wait_frame);

    // Whether the probe is part of the running program; leaving it closes the
    // peers at once, and a waiting run ends with "probe_cancelled".
    void set_in_program(bool in_program);
    std::int64_t elapsed_msec() const;

    static Json parse_https_endpoint(const std::string& raw_url);
    static Json normalize_timeouts(const Json& raw);
    static std::string safe_phase(const std::string& phase);
    static std::string safe_error(const std::string& error);
    static std::string safe_substage(const std::string& substage);
    static Json redact_result(const Json& raw);
    static bool phase_sequence_valid(const std::vector<std::string>& phases);
    // The status of an HTTP/1.x status line, 0 when it is malformed.
    static int response_status(const std::string& header_text);

    Signal<std::string, std::int64_t> phase_changed;
    Signal<std::string, std::int64_t, std::string> substage_changed;
    Signal<Json> run_finished;

    struct Run;  // the state of one run, in the source file

private:
    void _begin_phase(std::string_view phase);
    void _emit_substage(const std::string& substage);
    bool _expired() const;
    void _finish_success(int status);
    void _finish_failure(const std::string& error);
    void _close_peers();
    std::string _timeout_error() const;
    void _step();

    NetContext& _context;
    Clock& _clock;
    std::shared_ptr<Run> _run;
    std::string _phase = std::string(PHASE_UNKNOWN);
    std::int64_t _run_started = 0;
    std::int64_t _phase_started = 0;
    std::int64_t _last_heartbeat = -1;
    std::int64_t _deadline = 0;
    Json _timeouts;
    bool _closed = true;
    bool _in_program = true;
    Json _result = Json::object();
};

}  // namespace qv
