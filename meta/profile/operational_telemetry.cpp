/*
 * Filters incoming metric events through allow-lists, keeps running totals per series and judges
 * them against fixed limits on request. record builds one string key from the metric and its
 * labels; that key indexes both _counters and, for metrics ending in "_ms", the bounded sample
 * queues. health_snapshot reads those maps back by matching the metric part of the key, adds
 * figures from the casual matchmaking object, and lists each breached limit. export_snapshot wraps
 * that result with the raw totals. The key layout is therefore shared between writer and readers,
 * and must change in both together.
 */
#include "meta/profile/operational_telemetry.hpp"

#include <algorithm>
#include <vector>

#include "core/dict.hpp"
#include "core/plain_text.hpp"

namespace qv {
namespace {

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The length check in record and the key in series_key both use this text, so the limit applies to
// exactly what ends up in the key.
std::string label_text(const Json& value) { return value.is_string() ? value.get<std::string>() : JsonText::plain(value); }

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The size test makes key[metric.size()] a valid index, and requiring "|" there stops a metric
// from also matching a longer one that starts with the same letters.
bool of_metric(const std::string& key, std::string_view metric) {
    return key.size() > metric.size() && key.compare(0, metric.size(), metric) == 0 && key[metric.size()] == '|';
}

}  // namespace

// With no labels the key still ends in "|", as in "service_fault|", which of_metric relies on.
// Labels operation "login" and outcome "success" give
// "api_request|operation=login,outcome=success".
std::string OperationalTelemetry::series_key(const std::string& metric, const Json& labels) {
    std::string key = metric + "|";
    bool first = true;
    // Object keys iterate in code-point order, whatever order the caller gave.
    for (auto it = labels.begin(); labels.is_object() && it != labels.end(); ++it) {
        if (!first) key += ',';
        first = false;
        key += it.key() + "=" + label_text(it.value());
    }
    return key;
}

Json OperationalTelemetry::record(const std::string& metric, double value, const Json& labels) {
    // Each refusal raises _rejected_events, which health_snapshot reports. The answer names the
    // offending label but leaves out its value, so refused text is not echoed back.
    auto refuse = [this](std::string_view error, const std::string& label) {
        ++_rejected_events;
        Json answer = {{"recorded", false}, {"error", error}};
        if (!label.empty()) answer["label"] = label;
        return answer;
    };
    if (!listed(ALLOWED_METRICS, metric)) return refuse("metric_not_allowlisted", "");
    if (!labels.is_object() && !labels.is_null()) return refuse("label_not_allowlisted", "");
    // All labels are checked before anything is stored, so a refused event leaves no partial
    // series. The forbidden list is tested first because those names are also absent from the
    // allowed list and would otherwise get the more general error. A null labels value skips the
    // loop and counts as no labels.
    for (auto it = labels.begin(); labels.is_object() && it != labels.end(); ++it) {
        if (listed(FORBIDDEN_LABELS, it.key())) return refuse("pii_label_rejected", it.key());
        if (!listed(ALLOWED_LABELS, it.key()) ||
            PlainText::char_count(label_text(it.value())) > MAX_LABEL_VALUE_LENGTH) {
            return refuse("label_not_allowlisted", it.key());
        }
    }
    const std::string key = series_key(metric, labels);
    // For an "_ms" metric this total is the sum of the durations, not the number of events.
    _counters[key] += value;
    if (ends_with(metric, "_ms")) {
        auto& samples = _samples[key];
        samples.push_back(value);
        // The cap applies to each series key, not to the whole metric: past 512 samples the oldest
        // is dropped. A metric with several label combinations can therefore pool more than 512
        // samples in _p95.
        if (samples.size() > MAX_SAMPLES_PER_METRIC) samples.pop_front();
    }
    return {{"recorded", true}};
}

// Copies the matching series into one vector before sorting, because the stored queues must stay
// in arrival order for record to drop the oldest. No samples gives 0, which cannot exceed a
// latency limit.
double OperationalTelemetry::_p95(std::string_view metric) const {
    std::vector<double> pooled;
    for (const auto& [key, samples] : _samples) {
        if (of_metric(key, metric)) pooled.insert(pooled.end(), samples.begin(), samples.end());
    }
    if (pooled.empty()) return 0.0;
    std::sort(pooled.begin(), pooled.end());
    const std::size_t n = pooled.size();
    // ceil(0.95 n) in whole numbers, so no real rounding can move the rank.
    const std::size_t rank = std::clamp<std::size_t>((n * 95 + 99) / 100, 1, n);
    return pooled[rank - 1];
}

Json OperationalTelemetry::health_snapshot() const {
    double successes = 0.0;
    double failures = 0.0;
    for (const auto& [key, total] : _counters) {
        // Only api_request series count towards availability, and one without either outcome
        // changes neither sum.
        if (!of_metric(key, "api_request")) continue;
        if (key.find("outcome=success") != std::string::npos) successes += total;
        if (key.find("outcome=failure") != std::string::npos) failures += total;
    }
    // No counted requests means full availability, which also avoids dividing zero by zero. With
    // 98 successes and 2 failures the result is 0.98, below the 0.99 minimum.
    const double availability = successes + failures == 0.0 ? 1.0 : successes / (successes + failures);
    const double api_p95 = _p95("api_latency_ms");
    const double receipt_p95 = _p95("receipt_verify_ms");
    const double ranked_p95 = _p95("ranked_queue_ms");

    // opt_in and opt_out refer into this local value, so it must outlive them. Because it is
    // const, the [] lookups cannot create missing keys: the snapshot has to contain bot_fill with
    // both groups.
    const Json casual = _casual_matchmaking.snapshot();
    const Json& opt_in = casual["bot_fill"]["opt_in"];
    const Json& opt_out = casual["bot_fill"]["opt_out"];
    const std::int64_t casual_p95 = Dict::get_int(Dict::get_object(opt_in, "wait_to_bot_fill_ms"), "p95", 0);
    const std::int64_t casual_p99 = Dict::get_int(Dict::get_object(opt_in, "wait_to_bot_fill_ms"), "p99", 0);
    const std::int64_t slo_violations = Dict::get_int(Dict::get_object(opt_in, "counters"), "bot_fill_slo_violations", 0);
    const std::int64_t opt_out_fills = Dict::get_int(Dict::get_object(opt_out, "counters"), "bot_fill_successes", 0);

    Json violations = Json::array();
    if (availability < MIN_API_AVAILABILITY) violations.push_back("api_availability_below_99_percent");
    if (api_p95 > MAX_API_P95_MS) violations.push_back("api_p95_above_750ms");
    if (receipt_p95 > MAX_RECEIPT_VERIFY_P95_MS) violations.push_back("receipt_verify_p95_above_5s");
    if (ranked_p95 > MAX_RANKED_QUEUE_P95_MS) violations.push_back("ranked_queue_p95_above_5s");
    // Either a single recorded violation or a high 95th percentile is enough, so a breach still
    // shows when the percentile looks good.
    if (slo_violations > 0 || casual_p95 > CasualMatchmakingTelemetry::BOT_FILL_TARGET_MS) {
        violations.push_back("casual_bot_fill_slo_breach");
    }
    // Players who opted out should get no bot fill, so there is no tolerance: one success degrades
    // the status.
    if (opt_out_fills > 0) violations.push_back("casual_bot_fill_opt_out_policy_breach");
    return {{"status", violations.empty() ? "healthy" : "degraded"},
            {"api_availability", availability},
            {"api_p95_ms", api_p95},
            {"receipt_verify_p95_ms", receipt_p95},
            {"ranked_queue_p95_ms", ranked_p95},
            {"casual_bot_fill_p95_ms", casual_p95},
            {"casual_bot_fill_p99_ms", casual_p99},
            {"casual_bot_fill_slo_violations", slo_violations},
            {"casual_opt_out_bot_fill_successes", opt_out_fills},
            {"violations", violations},
            {"rejected_events", _rejected_events},
            {"series_count", _counters.size()}};
}

Json OperationalTelemetry::export_snapshot() const {
    Json counters = Json::object();
    for (const auto& [key, total] : _counters) counters[key] = total;
    Json sample_counts = Json::object();
    // Exports how many samples each series holds, not the samples themselves.
    for (const auto& [key, samples] : _samples) sample_counts[key] = samples.size();
    return {{"health", health_snapshot()},
            {"counters", counters},
            {"sample_counts", sample_counts},
            {"casual_matchmaking", _casual_matchmaking.snapshot()}};
}

// This and the forwards below go straight to the casual telemetry object. They bypass the
// allow-lists, and a refusal there does not raise _rejected_events.
Json OperationalTelemetry::begin_casual_queue(bool allow_bot_fallback, std::int64_t now_ms) {
    return _casual_matchmaking.begin_queue(allow_bot_fallback, now_ms);
}
Json OperationalTelemetry::record_casual_bot_allocation(std::int64_t handle, std::int64_t now_ms,
                                                        bool allocation_succeeded) {
    return _casual_matchmaking.record_bot_allocation(handle, now_ms, allocation_succeeded);
}
Json OperationalTelemetry::record_casual_human_match(std::int64_t handle, std::int64_t now_ms) {
    return _casual_matchmaking.record_human_match(handle, now_ms);
}
Json OperationalTelemetry::record_casual_queue_exit(std::int64_t handle, std::int64_t now_ms,
                                                    const std::string& outcome) {
    return _casual_matchmaking.record_queue_exit(handle, now_ms, outcome);
}
Json OperationalTelemetry::record_casual_reconnect(const std::string& outcome) {
    return _casual_matchmaking.record_reconnect(outcome);
}
Json OperationalTelemetry::record_casual_completion(const std::string& outcome) {
    return _casual_matchmaking.record_completion(outcome);
}

}  // namespace qv
