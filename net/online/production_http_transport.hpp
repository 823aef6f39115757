#pragma once
// Carries every HTTPS request of the online client. One session object per
// request, advanced on the main loop's I/O context (polled once per frame by
// the frame loop, no thread), and a per-frame update that follows each
// request's phase ("dns", "connect", "tls", "request", "response", only ever
// rising), enforces the watchdog and reaps the records of cancelled requests.
// On Android the same interface runs through the native plugin instead.
// The transport moves bytes: it judges no status and verifies no signature.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "net/online/http_transport.hpp"

namespace boost::asio::ssl {
class context;
}

namespace qv {

class AndroidHttpPlugin;
class HttpsSession;
class NetContext;

class ProductionHttpTransport final : public HttpTransport {
public:
    static constexpr std::int64_t MAX_RESPONSE_BYTES = 2 * 1024 * 1024;
    static constexpr double REQUEST_TIMEOUT_SECONDS = 12.0;
    static constexpr double HARD_WATCHDOG_TIMEOUT_SECONDS = 15.0;
    static constexpr std::size_t MAX_ORPHAN_REQUESTS = 32;
    static constexpr std::size_t MAX_RELEASED_IDENTITIES = 2 * MAX_ORPHAN_REQUESTS;
    static constexpr std::int64_t ORPHAN_STATE_TTL_MSEC = 120 * 1000;
    static constexpr std::string_view PHASE_DNS = "dns";
    static constexpr std::string_view PHASE_CONNECT = "connect";
    static constexpr std::string_view PHASE_TLS = "tls";
    static constexpr std::string_view PHASE_REQUEST = "request";
    static constexpr std::string_view PHASE_RESPONSE = "response";
    static constexpr std::array<std::string_view, 5> PHASE_ALLOWLIST = {PHASE_DNS, PHASE_CONNECT, PHASE_TLS,
                                                                        PHASE_REQUEST, PHASE_RESPONSE};
    static constexpr std::string_view ANDROID_SINGLETON_NAME = "DoravEzereroAndroidHttp";
    static constexpr std::int64_t ANDROID_RETIRED_STATE_TTL_MSEC = 120 * 1000;
    static constexpr std::array<std::string_view, 21> ANDROID_ERROR_ALLOWLIST = {
        "android_http_unavailable",   "android_request_invalid",     "request_invalid",
        "android_result_invalid",     "android_response_base64_invalid", "android_response_json_invalid",
        "android_response_too_large", "response_json_invalid",       "android_http_failed",
        "request_cancelled",          "http_watchdog_timeout",       "http_dns_failed",
        "http_connect_failed",        "http_tls_failed",             "http_connection_failed",
        "http_no_response",           "http_request_timeout",        "http_chunked_body_mismatch",
        "response_too_large",         "response_decompress_failed",  "http_request_failed"};
    // The methods a transport request may name, in the order of their enumeration values.
    static constexpr std::array<std::string_view, 9> METHODS = {"GET",   "HEAD",  "POST",    "PUT",  "DELETE",
                                                                "OPTIONS", "TRACE", "CONNECT", "PATCH"};

    explicit ProductionHttpTransport(NetContext& context, Clock& clock = SystemClock::instance());
    ~ProductionHttpTransport() override;
    ProductionHttpTransport(const ProductionHttpTransport&) = delete;
    ProductionHttpTransport& operator=(const ProductionHttpTransport&) = delete;

    // Public settings, read at every dispatch.
    double watchdog_timeout_seconds = HARD_WATCHDOG_TIMEOUT_SECONDS;
    std::int64_t response_body_size_limit = MAX_RESPONSE_BYTES;
    AndroidHttpPlugin* android_singleton_override = nullptr;
    bool force_android_transport_for_tests = false;

    Json dispatch_async(const Json& request) override;
    bool cancel_request(const std::string& request_id) override;
    bool cancel(const std::string& request_id) { return cancel_request(request_id); }
    Json configuration_status(const std::string& base_url);
    static bool android_java_method_available(AndroidHttpPlugin* singleton, const std::string& method_name);

    // The per-frame update; the frame loop polls the I/O context just before.
    void process_frame();

    static int phase_rank(std::string_view phase);
    // The name when allow-listed, else "request".
    static std::string allowed_phase(std::string_view phase);
    // The later of the two (both allow-listed first).
    static std::string monotonic_phase(std::string_view candidate, std::string_view previous);
    static std::string method_string(const Json& method);
    // "x-server-signature" of header lines, in any letter case; the last (or
    // with `first_only` the first) non-empty one.
    static std::string signature_from_headers(const std::vector<std::string>& lines, bool first_only);

    std::int64_t watchdog_timeout_msec() const;
    std::int64_t bounded_body_size_limit() const;

    // Bookkeeping, for tests and diagnostics.
    std::size_t pending_count() const { return _pending.size(); }
    std::vector<std::string> orphan_ids() const;
    std::size_t retired_native_count() const { return _retired_native.size(); }
    std::size_t live_request_objects() const { return _objects.size(); }

private:
    struct Pending {
        std::uint64_t object = 0;  // desktop: identity of the session object
        std::string operation;
        std::int64_t started_msec = 0;
        std::int64_t deadline_msec = 0;
        std::string phase;
        bool android = false;
        std::string native_request_id;
    };
    struct Orphan {
        std::uint64_t object = 0;
        std::int64_t orphaned_msec = 0;
        std::uint64_t order = 0;
    };

    std::int64_t _now() const { return _clock.monotonic_ms(); }
    void _set_phase(const std::string& request_id, Pending& record, const std::string& phase,
                    std::int64_t elapsed_ms);
    Json _made_up_result(const Pending& record, const std::string& error) const;
    void _finish_pending(const std::string& request_id, Json result, bool cancel_work);

    // Desktop back end.
    void _poll_request(const std::string& request_id);
    void _on_request_completed(std::uint64_t object, const std::string& request_id, int outcome, int status,
                               std::vector<std::string> headers, std::string body);
    std::string _phase_for_status(int status, const std::string& current) const;
    void _register_orphan(const std::string& request_id, std::uint64_t object);
    void _reap_orphan_state();
    void _handle_orphan_callback(std::uint64_t object, const std::string& request_id);
    void _release_object(std::uint64_t object);

    // Android back end.
    bool _uses_android_transport() const;
    AndroidHttpPlugin* _android_singleton_or_null();
    void _bind_android_signals(AndroidHttpPlugin* plugin);
    std::string _new_android_native_request_id() const;
    Json _dispatch_android_async(const Json& request, const std::string& request_id, const std::string& operation);
    void _on_android_request_phase(const std::string& native_id, const std::string& phase, const Json& elapsed);
    void _on_android_request_finished(const std::string& native_id, const std::string& result_json);
    Json _decode_android_result(const Pending& record, const std::string& result_json) const;
    void _poll_android_request(const std::string& request_id);
    void _reap_android_retired();

    NetContext& _context;
    Clock& _clock;
    std::unique_ptr<boost::asio::ssl::context> _tls;
    // Lets late session callbacks see that the transport is gone.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    std::map<std::string, Pending> _pending;
    std::map<std::uint64_t, std::shared_ptr<HttpsSession>> _objects;
    std::vector<std::shared_ptr<HttpsSession>> _release_at_frame_end;
    std::map<std::string, Orphan> _orphans;
    std::uint64_t _orphan_order = 0;
    std::deque<std::uint64_t> _released_order;
    std::set<std::uint64_t> _released;

    AndroidHttpPlugin* _cached_plugin = nullptr;
    AndroidHttpPlugin* _bound_plugin = nullptr;
    bool _android_signals_bound = false;
    std::uint64_t _android_phase_connection = 0;
    std::uint64_t _android_finished_connection = 0;
    std::map<std::string, std::string> _native_ids;          // native id -> request id
    std::map<std::string, std::int64_t> _retired_native;     // native id -> end of retirement
};

}  // namespace qv
