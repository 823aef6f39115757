#pragma once
// In-memory aggregates of the casual queue: the wait from the authority's
// queue acceptance to a successful bot fill, by cohort ("opt_in" players allow
// bot fallback, "opt_out" ones do not), queue exits, reconnects and match
// endings. No account, device or ticket identifier is taken or kept.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class CasualMatchmakingTelemetry {
public:
    static constexpr int SCHEMA_VERSION = 1;
    static constexpr std::int64_t BOT_FILL_TARGET_MS = 15000;
    static constexpr std::size_t MAX_ACTIVE_QUEUES = 2048;
    static constexpr std::size_t MAX_SAMPLES_PER_COHORT = 2048;
    static constexpr std::string_view OPT_IN = "opt_in";
    static constexpr std::string_view OPT_OUT = "opt_out";
    static constexpr std::array<std::string_view, 10> COUNTERS = {
        "queues_started",        "bot_allocation_attempts", "bot_fill_successes",   "allocation_failures",
        "bot_fill_slo_violations", "blocked_bot_fill_attempts", "human_match_successes", "queue_exits_cancelled",
        "queue_exits_rejected",  "queue_exits_lease_expired",
    };

    CasualMatchmakingTelemetry();

    Json begin_queue(bool allow_bot_fallback, std::int64_t now_ms);
    Json record_bot_allocation(std::int64_t handle, std::int64_t now_ms, bool allocation_succeeded);
    Json record_human_match(std::int64_t handle, std::int64_t now_ms);
    Json record_queue_exit(std::int64_t handle, std::int64_t now_ms, const std::string& outcome);
    Json record_reconnect(const std::string& outcome);
    Json record_completion(const std::string& outcome);
    Json snapshot() const;

    // Nearest rank: the value at rank ceil(n * p / 100), from 1, held to 1..n.
    static std::int64_t percentile(std::vector<std::int64_t> sorted_samples, int p);

private:
    struct Queue {
        std::string cohort;
        std::int64_t started_ms;
    };
    Json _refuse(std::string_view error);
    // The queue's wait at `now_ms`, or a refusal in `error`.
    const Queue* _active(std::int64_t handle, std::int64_t now_ms, std::int64_t& wait, std::string& error) const;
    static void _add_sample(std::deque<std::int64_t>& samples, std::int64_t value);
    static Json _percentile_block(const std::deque<std::int64_t>& samples);

    std::int64_t _next_handle = 1;
    std::map<std::int64_t, Queue> _active_queues;
    std::map<std::string, std::deque<std::int64_t>> _wait_samples_by_cohort;
    std::map<std::string, std::deque<std::int64_t>> _queue_exit_wait_samples_by_cohort;
    std::map<std::string, std::map<std::string, std::int64_t>> _counters;
    std::map<std::string, std::int64_t> _lifecycle;
    std::int64_t _rejected_events = 0;
};

}  // namespace qv
