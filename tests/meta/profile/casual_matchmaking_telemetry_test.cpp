/*
 * Exercises the casual queue telemetry through its public calls: a queue is opened under a handle,
 * fed events with explicit millisecond times, and closed by a terminal one. Results are read from
 * the answer of each call and from snapshots split into opt-in and opt-out cohorts. Steps within a
 * test build on one another: handles count up from 1, and the totals at the end include the
 * refusals made on the way.
 */
#include <gtest/gtest.h>

#include "meta/profile/casual_matchmaking_telemetry.hpp"

namespace qv {
namespace {

// Takes a new snapshot on each call and returns one cohort's block by value, so a block kept in a
// variable doesn't follow later events.
Json cohort(const CasualMatchmakingTelemetry& t, const char* id) { return t.snapshot()["bot_fill"][id]; }

TEST(CasualMatchmakingTelemetry, QueueLifecycleAndCounters) {
    CasualMatchmakingTelemetry t;
    EXPECT_EQ(t.begin_queue(true, -1), (Json{{"recorded", false}, {"error", "invalid_timestamp"}}));
    // The refusal above used up no handle, so the first accepted queue gets 1.
    const Json first = t.begin_queue(true, 1000);
    EXPECT_EQ(first["handle"], 1);
    // A failure keeps the queue and its start; the success measures from the start.
    EXPECT_EQ(t.record_bot_allocation(1, 4000, false), (Json{{"recorded", true}, {"terminal", false}, {"wait_ms", 3000}}));
    EXPECT_EQ(t.record_bot_allocation(1, 500, true)["error"], "timestamp_before_queue_start");
    EXPECT_EQ(t.record_bot_allocation(1, 16000, true), (Json{{"recorded", true}, {"terminal", true}, {"wait_ms", 15000}}));
    EXPECT_EQ(t.record_bot_allocation(1, 17000, true)["error"], "unknown_queue_handle");
    const Json in = cohort(t, "opt_in");
    // Two attempts, not four: the call dated before the start and the one on the closed handle are
    // refused without being counted here.
    EXPECT_EQ(in["counters"]["bot_allocation_attempts"], 2);
    EXPECT_EQ(in["counters"]["allocation_failures"], 1);
    EXPECT_EQ(in["counters"]["bot_fill_successes"], 1);
    EXPECT_EQ(in["counters"]["bot_fill_slo_violations"], 0) << "exactly the target is no violation";
    EXPECT_EQ(in["wait_to_bot_fill_ms"]["sample_count"], 1);

    const std::int64_t late = t.begin_queue(true, 0)["handle"];
    // One millisecond past the 15000 ms target is enough for a violation.
    t.record_bot_allocation(late, 15001, true);
    EXPECT_EQ(cohort(t, "opt_in")["counters"]["bot_fill_slo_violations"], 1);

    const std::int64_t out = t.begin_queue(false, 0)["handle"];
    // A bot fill on an opt-out queue is refused but leaves the queue open, so the same handle can
    // still exit below.
    EXPECT_EQ(t.record_bot_allocation(out, 10, true)["error"], "bot_fallback_not_enabled");
    EXPECT_EQ(cohort(t, "opt_out")["counters"]["blocked_bot_fill_attempts"], 1);
    EXPECT_EQ(cohort(t, "opt_out")["wait_to_bot_fill_ms"], (Json{{"applicable", false}, {"sample_count", 0}}));
    EXPECT_EQ(t.record_queue_exit(out, 50, "timeout")["error"], "queue_exit_outcome_invalid");
    EXPECT_EQ(t.record_queue_exit(999, 50, "timeout")["error"], "queue_exit_outcome_invalid") << "tested first";
    EXPECT_EQ(t.record_queue_exit(out, 50, "lease_expired")["wait_ms"], 50);
    EXPECT_EQ(cohort(t, "opt_out")["counters"]["queue_exits_lease_expired"], 1);
    EXPECT_EQ(cohort(t, "opt_out")["wait_until_queue_exit_ms"]["p50"], 50);
    const std::int64_t human = t.begin_queue(false, 0)["handle"];
    // A human match is terminal as well; with it all four accepted queues have ended, hence the
    // active count of 0.
    EXPECT_EQ(t.record_human_match(human, 20)["terminal"], true);

    const std::vector<std::pair<std::string, bool>> reconnects = {{"success", true}, {"failed", true}, {"lost", false}};
    for (const auto& [outcome, ok] : reconnects) EXPECT_EQ(t.record_reconnect(outcome)["recorded"], ok) << outcome;
    const std::vector<std::pair<std::string, bool>> completions = {
        {"completed", true}, {"aborted", true}, {"forfeit", true}, {"abandoned", false}, {"", false}};
    for (const auto& [outcome, ok] : completions) EXPECT_EQ(t.record_completion(outcome)["recorded"], ok) << outcome;
    const Json snap = t.snapshot();
    EXPECT_EQ(snap["lifecycle"]["match_forfeit"], 1);
    EXPECT_EQ(snap["active_queue_count"], 0);
    // invalid time, before start, unknown handle, opt-out fill, two bad exits, bad reconnect, two bad completions
    EXPECT_EQ(snap["rejected_events"], 9);
}

TEST(CasualMatchmakingTelemetry, PercentilesAndBounds) {
    CasualMatchmakingTelemetry t;
    for (int wait = 1; wait <= 100; ++wait) {
        // Each queue closes before the next opens, so none takes up capacity. The waits are 1 to
        // 100 ms, so the value at rank p is p itself.
        const std::int64_t h = t.begin_queue(true, 0)["handle"];
        t.record_bot_allocation(h, wait, true);
    }
    const Json block = cohort(t, "opt_in")["wait_to_bot_fill_ms"];
    EXPECT_EQ(block, (Json{{"applicable", true}, {"sample_count", 100}, {"p50", 50}, {"p95", 95}, {"p99", 99}}));
    EXPECT_EQ(CasualMatchmakingTelemetry::percentile({7}, 99), 7);
    EXPECT_EQ(CasualMatchmakingTelemetry::percentile({}, 50), 0);

    for (std::size_t i = 0; i < CasualMatchmakingTelemetry::MAX_ACTIVE_QUEUES; ++i) t.begin_queue(false, 0);
    EXPECT_EQ(t.begin_queue(true, 0)["error"], "active_queue_capacity_reached");
    // Handles 1 to 100 went to the loop at the top, so the queues just opened hold 101 up to this
    // one. Closing it frees one place for the next begin.
    const std::int64_t last = 100 + CasualMatchmakingTelemetry::MAX_ACTIVE_QUEUES;
    t.record_queue_exit(last, 1, "cancelled");
    EXPECT_TRUE(t.begin_queue(true, 0)["recorded"].get<bool>());

    // The 2049th sample drops the oldest.
    CasualMatchmakingTelemetry samples;
    // The bound is inclusive: i runs from 0 to 2048 and records 2049 exits.
    for (std::size_t i = 0; i <= CasualMatchmakingTelemetry::MAX_SAMPLES_PER_COHORT; ++i) {
        const std::int64_t h = samples.begin_queue(true, 0)["handle"];
        samples.record_queue_exit(h, i == 0 ? 1'000'000 : 1, "rejected");
    }
    const Json exits = cohort(samples, "opt_in")["wait_until_queue_exit_ms"];
    EXPECT_EQ(exits["sample_count"], 2048);
    EXPECT_EQ(exits["p99"], 1) << "the oldest, largest sample is gone";
}

}  // namespace
}  // namespace qv
