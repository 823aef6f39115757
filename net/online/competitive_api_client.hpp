#pragma once
// The client of the online authority's REST API. It owns the table of named
// operations; turns a call by name into an HTTPS request with the client
// revision, a fresh request id, the body's digest, the session's bearer token
// and an idempotency key; hands it to the transport; retries transport
// failures and overload answers (at most three attempts, re-sent at the end of
// the frame); checks the signed envelope of the final answer over its exact
// bytes; and reports one api result per request on `async_request_completed`.
// Main loop only. The transport and the verifier must outlive the client.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "core/signal.hpp"
#include "net/hosts/ranked_duel_service_mock.hpp"

namespace qv {

class HttpTransport;
class MetricRecorder;
class ResponseVerifier;

class CompetitiveApiClient {
public:
    // One revision with the ranked duel service's: the game server checks it.
    static constexpr std::string_view CLIENT_REVISION = RankedDuelServiceMock::CLIENT_REVISION;
    static constexpr int ENVELOPE_SCHEMA = 1;
    static constexpr int MAX_ATTEMPTS = 3;
    static constexpr std::int64_t MAX_TRANSPORT_ELAPSED_MS = 86'400'000;
    static constexpr std::array<std::string_view, 5> TRANSPORT_PHASE_ALLOWLIST = {"dns", "connect", "tls", "request",
                                                                                  "response"};
    static constexpr std::array<int, 7> RETRYABLE_STATUSES = {408, 425, 429, 500, 502, 503, 504};
    static constexpr std::size_t MAX_IDEMPOTENCY_KEY_CHARS = 128;

    struct Endpoint {
        std::string_view operation;
        std::string_view method;  // "GET" or "POST"
        std::string_view path;    // "{name}" marks a path parameter
        bool bearer;
    };
    static const std::array<Endpoint, 66> ENDPOINTS;
    static const Endpoint* endpoint(std::string_view operation);

    explicit CompetitiveApiClient(const std::string& base_url = "", HttpTransport* transport = nullptr,
                                  const ResponseVerifier* verifier = nullptr, MetricRecorder* telemetry = nullptr,
                                  Clock& clock = SystemClock::instance());
    ~CompetitiveApiClient();
    CompetitiveApiClient(const CompetitiveApiClient&) = delete;
    CompetitiveApiClient& operator=(const CompetitiveApiClient&) = delete;

    const std::string& base_url() const { return _base_url; }

    Json configuration_status() const;
    void set_session_token(const std::string& token);
    void clear_session_token();

    Json build_request(const std::string& operation, const Json& payload = Json::object(),
                       const std::string& idempotency_key = "", const Json& path_params = Json::object()) const;
    Json dispatch_async(const std::string& operation, const Json& payload = Json::object(),
                        const std::string& idempotency_key = "", const Json& path_params = Json::object());
    bool cancel_async(const std::string& request_id);
    Json dispatch(const std::string& operation, const Json& payload = Json::object(),
                  const std::string& idempotency_key = "", const Json& path_params = Json::object());

    // Runs the re-sends queued during the frame; the frame loop calls it at
    // the frame's end, after the transport's update.
    void process_frame_end();

    Json validate_response(const Json& transport_result, const std::string& expected_request_id) const;
    static Json redacted_request(const Json& request);
    // A copy fit for logs: "session_token" and "connection_token" values, at
    // any depth, read "[REDACTED]" (the result's request is redacted already).
    static Json redacted_for_log(const Json& api_result);
    static bool retryable(const Json& transport_result);
    static std::string percent_encoded(std::string_view text);

    std::size_t pending_count() const { return _pending.size(); }

    // (operation, api result): once per started request that was not cancelled.
    Signal<std::string, Json> async_request_completed;

private:
    struct Pending {
        std::string operation;
        Json request;
        int attempt = 1;
        int max_attempts = 1;
        std::int64_t started_msec = 0;
    };

    Json _normalised(const Json& transport_result, std::int64_t started_msec) const;
    void _record_attempt(const Json& normalised, int attempt);
    void _on_request_finished(const std::string& request_id, const Json& transport_result);
    void _complete_attempt(const std::string& request_id, const Json& transport_result);
    void _resend(const std::string& request_id);

    std::string _base_url;
    HttpTransport* _transport;
    const ResponseVerifier* _verifier;
    MetricRecorder* _telemetry;
    Clock& _clock;
    std::string _session_token;
    std::map<std::string, Pending> _pending;
    std::vector<std::string> _queued_resends;
    std::uint64_t _finished_connection = 0;
};

}  // namespace qv
