#pragma once
// The client's service-health metrics, in memory only: counters and latency
// samples per series of an allow-listed metric and allow-listed labels (labels
// that could carry personal data are refused by name), a health snapshot
// against fixed service-level objectives, and one export dictionary. Owns the
// casual matchmaking telemetry and forwards the casual queue events to it.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "meta/profile/casual_matchmaking_telemetry.hpp"

namespace qv {

class OperationalTelemetry {
public:
    static constexpr std::size_t MAX_SAMPLES_PER_METRIC = 512;
    static constexpr std::size_t MAX_LABEL_VALUE_LENGTH = 32;
    static constexpr std::array<std::string_view, 7> ALLOWED_METRICS = {
        "api_request",      "api_latency_ms",   "receipt_verify_ms", "ranked_queue_ms",
        "deletion_request", "recovery_restore", "service_fault",
    };
    static constexpr std::array<std::string_view, 5> ALLOWED_LABELS = {"operation", "outcome", "attempt", "service",
                                                                       "status"};
    static constexpr std::array<std::string_view, 9> FORBIDDEN_LABELS = {
        "account_id", "profile_id", "device_id", "email", "ip", "token", "authorization", "display_name", "free_text",
    };
    static constexpr double MIN_API_AVAILABILITY = 0.99;
    static constexpr double MAX_API_P95_MS = 750.0;
    static constexpr double MAX_RECEIPT_VERIFY_P95_MS = 5000.0;
    static constexpr double MAX_RANKED_QUEUE_P95_MS = 5000.0;

    // {"recorded": true} or {"recorded": false, "error", "label"?}; labels map
    // a label name to a value (taken as text).
    Json record(const std::string& metric, double value, const Json& labels = Json::object());
    Json health_snapshot() const;
    Json export_snapshot() const;

    Json begin_casual_queue(bool allow_bot_fallback, std::int64_t now_ms);
    Json record_casual_bot_allocation(std::int64_t handle, std::int64_t now_ms, bool allocation_succeeded);
    Json record_casual_human_match(std::int64_t handle, std::int64_t now_ms);
    Json record_casual_queue_exit(std::int64_t handle, std::int64_t now_ms, const std::string& outcome);
    Json record_casual_reconnect(const std::string& outcome);
    Json record_casual_completion(const std::string& outcome);

    // "metric|key=value,key=value" with the labels in key order.
    static std::string series_key(const std::string& metric, const Json& labels);

    std::int64_t rejected_events() const { return _rejected_events; }
    const CasualMatchmakingTelemetry& casual_matchmaking() const { return _casual_matchmaking; }

private:
    // The nearest-rank 95th percentile of every sample of the metric's series.
    double _p95(std::string_view metric) const;

    std::map<std::string, double> _counters;
    std::map<std::string, std::deque<double>> _samples;
    std::int64_t _rejected_events = 0;
    CasualMatchmakingTelemetry _casual_matchmaking;
};

}  // namespace qv
