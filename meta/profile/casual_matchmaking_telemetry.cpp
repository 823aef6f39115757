/*
 * Follows each queue from begin_queue, which issues a handle, to the one call that ends it: a
 * successful bot allocation, a human match or a queue exit. The ending call updates the cohort's
 * counters and erases the handle, so a second ending for the same handle is refused as unknown.
 * Reconnects and match endings are counted apart and are not tied to a handle. Callers supply
 * every timestamp, and snapshot turns the counters and stored waits into a report without changing
 * them.
 */
#include "meta/profile/casual_matchmaking_telemetry.hpp"

#include <algorithm>
#include <vector>

namespace qv {

// Every counter starts at an explicit zero, so a snapshot lists them all even before the first
// event.
CasualMatchmakingTelemetry::CasualMatchmakingTelemetry() {
    for (std::string_view cohort : {OPT_IN, OPT_OUT}) {
        for (std::string_view counter : COUNTERS) _counters[std::string(cohort)][std::string(counter)] = 0;
        // Indexing alone creates the empty sample list. snapshot is const and reads with at(),
        // which would throw if the cohort were absent.
        _wait_samples_by_cohort[std::string(cohort)];
        _queue_exit_wait_samples_by_cohort[std::string(cohort)];
    }
    // record_completion accepts an outcome only if its key was created here, so these names also
    // serve as its list of valid outcomes.
    for (const char* name : {"reconnect_success", "reconnect_failed", "match_completed", "match_aborted", "match_forfeit"}) {
        _lifecycle[name] = 0;
    }
}

Json CasualMatchmakingTelemetry::_refuse(std::string_view error) {
    ++_rejected_events;
    return {{"recorded", false}, {"error", error}};
}

// The pointer refers to the map's own entry and dangles once that handle is erased. The wait can
// be negative when the clock value precedes the start; callers must test for that.
const CasualMatchmakingTelemetry::Queue* CasualMatchmakingTelemetry::_active(std::int64_t handle, std::int64_t now_ms,
                                                                             std::int64_t& wait,
                                                                             std::string& error) const {
    const auto found = _active_queues.find(handle);
    if (found == _active_queues.end()) {
        error = "unknown_queue_handle";
        return nullptr;
    }
    wait = now_ms - found->second.started_ms;
    return &found->second;
}

void CasualMatchmakingTelemetry::_add_sample(std::deque<std::int64_t>& samples, std::int64_t value) {
    samples.push_back(value);
    // Drops the oldest sample, so percentiles describe the latest 2048 waits rather than the whole
    // run.
    if (samples.size() > MAX_SAMPLES_PER_COHORT) samples.pop_front();
}

Json CasualMatchmakingTelemetry::begin_queue(bool allow_bot_fallback, std::int64_t now_ms) {
    if (now_ms < 0) return _refuse("invalid_timestamp");
    if (_active_queues.size() >= MAX_ACTIVE_QUEUES) return _refuse("active_queue_capacity_reached");
    // Taken after the checks, so a refused call uses up no handle. Numbers only rise and are not
    // reused after a queue ends.
    const std::int64_t handle = _next_handle++;
    const std::string cohort(allow_bot_fallback ? OPT_IN : OPT_OUT);
    _active_queues[handle] = {cohort, now_ms};
    ++_counters[cohort]["queues_started"];
    return {{"recorded", true}, {"handle", handle}};
}

Json CasualMatchmakingTelemetry::record_bot_allocation(std::int64_t handle, std::int64_t now_ms,
                                                       bool allocation_succeeded) {
    std::int64_t wait = 0;
    std::string error;
    const Queue* queue = _active(handle, now_ms, wait, error);
    if (queue == nullptr) return _refuse(error);
    auto& counters = _counters[queue->cohort];
    // Tested before the wait, so a blocked attempt is counted whatever its timestamp. It also adds
    // to the rejected events, and the queue stays open.
    if (queue->cohort == OPT_OUT) {
        ++counters["blocked_bot_fill_attempts"];
        return _refuse("bot_fallback_not_enabled");
    }
    if (wait < 0) return _refuse("timestamp_before_queue_start");
    ++counters["bot_allocation_attempts"];
    // A failed allocation is not an ending: the handle stays active and the caller may try again,
    // with the wait still measured from the original start.
    if (!allocation_succeeded) {
        ++counters["allocation_failures"];
        return {{"recorded", true}, {"terminal", false}, {"wait_ms", wait}};
    }
    ++counters["bot_fill_successes"];
    // A wait of exactly 15000 ms meets the target; 15001 is a violation.
    if (wait > BOT_FILL_TARGET_MS) ++counters["bot_fill_slo_violations"];
    _add_sample(_wait_samples_by_cohort[queue->cohort], wait);
    // Erased last because queue points into this entry.
    _active_queues.erase(handle);
    return {{"recorded", true}, {"terminal", true}, {"wait_ms", wait}};
}

// The wait is returned to the caller but not sampled, so human matches do not affect either set of
// percentiles.
Json CasualMatchmakingTelemetry::record_human_match(std::int64_t handle, std::int64_t now_ms) {
    std::int64_t wait = 0;
    std::string error;
    const Queue* queue = _active(handle, now_ms, wait, error);
    if (queue == nullptr) return _refuse(error);
    if (wait < 0) return _refuse("timestamp_before_queue_start");
    ++_counters[queue->cohort]["human_match_successes"];
    _active_queues.erase(handle);
    return {{"recorded", true}, {"terminal", true}, {"wait_ms", wait}};
}

Json CasualMatchmakingTelemetry::record_queue_exit(std::int64_t handle, std::int64_t now_ms, const std::string& outcome) {
    // This check also protects the counter map: indexing it with an unlisted outcome would
    // silently add a new counter.
    if (outcome != "cancelled" && outcome != "rejected" && outcome != "lease_expired") {
        return _refuse("queue_exit_outcome_invalid");
    }
    std::int64_t wait = 0;
    std::string error;
    const Queue* queue = _active(handle, now_ms, wait, error);
    if (queue == nullptr) return _refuse(error);
    if (wait < 0) return _refuse("timestamp_before_queue_start");
    ++_counters[queue->cohort]["queue_exits_" + outcome];
    _add_sample(_queue_exit_wait_samples_by_cohort[queue->cohort], wait);
    _active_queues.erase(handle);
    return {{"recorded", true}, {"terminal", true}, {"wait_ms", wait}};
}

Json CasualMatchmakingTelemetry::record_reconnect(const std::string& outcome) {
    if (outcome != "success" && outcome != "failed") return _refuse("reconnect_outcome_invalid");
    ++_lifecycle["reconnect_" + outcome];
    return {{"recorded", true}};
}

Json CasualMatchmakingTelemetry::record_completion(const std::string& outcome) {
    const auto found = _lifecycle.find("match_" + outcome);
    if (outcome.empty() || found == _lifecycle.end()) return _refuse("completion_outcome_invalid");
    ++found->second;
    return {{"recorded", true}};
}

// Expects ascending input. Adding 99 rounds the division up: 10 samples at p95 give (950 + 99) /
// 100 = 10, the largest value, and 3 samples at p50 give 249 / 100 = 2, the middle one.
std::int64_t CasualMatchmakingTelemetry::percentile(std::vector<std::int64_t> sorted_samples, int p) {
    const std::int64_t n = static_cast<std::int64_t>(sorted_samples.size());
    if (n == 0) return 0;
    const std::int64_t rank = std::clamp<std::int64_t>((n * p + 99) / 100, 1, n);
    return sorted_samples[static_cast<std::size_t>(rank - 1)];
}

Json CasualMatchmakingTelemetry::_percentile_block(const std::deque<std::int64_t>& samples) {
    std::vector<std::int64_t> sorted(samples.begin(), samples.end());
    std::sort(sorted.begin(), sorted.end());
    return {{"applicable", true},
            {"sample_count", sorted.size()},
            {"p50", percentile(sorted, 50)},
            {"p95", percentile(sorted, 95)},
            {"p99", percentile(sorted, 99)}};
}

Json CasualMatchmakingTelemetry::snapshot() const {
    Json bot_fill = Json::object();
    for (std::string_view id : {OPT_IN, OPT_OUT}) {
        const std::string cohort(id);
        const bool enabled = id == OPT_IN;
        bot_fill[cohort] = {
            {"bot_fallback", cohort},
            {"bot_fill_enabled", enabled},
            {"counters", _counters.at(cohort)},
            {"wait_to_bot_fill_ms", enabled ? _percentile_block(_wait_samples_by_cohort.at(cohort))
                                            : Json{{"applicable", false}, {"sample_count", 0}}},
            {"wait_until_queue_exit_ms", _percentile_block(_queue_exit_wait_samples_by_cohort.at(cohort))},
        };
    }
    return {{"schema", SCHEMA_VERSION},
            {"definition",
             {{"wait_to_bot_fill", "authority queue accepted to successful bot allocation"},
              {"target_ms", BOT_FILL_TARGET_MS},
              {"privacy", "aggregate_only_no_account_device_or_ticket_identifiers"}}},
            {"bot_fill", bot_fill},
            {"lifecycle", _lifecycle},
            {"active_queue_count", _active_queues.size()},
            {"rejected_events", _rejected_events}};
}

}  // namespace qv
