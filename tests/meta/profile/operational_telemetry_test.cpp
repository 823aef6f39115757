/*
 * Feeds labelled metrics into the telemetry and reads them back as a raw export and as a health
 * verdict. An accepted record adds its value to a counter and keeps bounded samples for the
 * percentiles, under a key built from metric and labels. Health pools the series of a metric and
 * compares the result with limits. Casual queue calls go to a telemetry of their own, whose
 * figures feed the same verdict.
 */
#include <gtest/gtest.h>

#include "meta/profile/operational_telemetry.hpp"

namespace qv {
namespace {

// Each record adds 1, so the counters equal the number of calls. Successes and failures form two
// series, and availability is the successes over both.
void requests(OperationalTelemetry& t, int successes, int failures) {
    for (int i = 0; i < successes; ++i) t.record("api_request", 1, {{"operation", "health"}, {"outcome", "success"}});
    for (int i = 0; i < failures; ++i) t.record("api_request", 1, {{"outcome", "failure"}, {"operation", "health"}});
}

TEST(OperationalTelemetry, EmptyIsHealthy) {
    const Json health = OperationalTelemetry().health_snapshot();
    EXPECT_EQ(health["status"], "healthy");
    // With no requests the availability is taken as 1, so an idle service isn't reported as
    // degraded.
    EXPECT_EQ(health["api_availability"], 1.0);
    EXPECT_EQ(health["api_p95_ms"], 0.0);
    EXPECT_EQ(health["violations"], Json::array());
}

TEST(OperationalTelemetry, RecordRefusals) {
    OperationalTelemetry t;
    struct Case {
        std::string metric;
        Json labels;
        Json answer;
    };
    // The answer names the label that caused the refusal. A value of 32 characters passes and one
    // of 33 doesn't; being too long gives the same error as an unknown label.
    const std::vector<Case> cases = {
        {"api_request", {{"token", "abc"}}, {{"recorded", false}, {"error", "pii_label_rejected"}, {"label", "token"}}},
        {"api_request", {{"mode_id", "x"}}, {{"recorded", false}, {"error", "label_not_allowlisted"}, {"label", "mode_id"}}},
        {"api_request", {{"status", std::string(33, 's')}},
         {{"recorded", false}, {"error", "label_not_allowlisted"}, {"label", "status"}}},
        {"api_request", {{"status", std::string(32, 's')}}, {{"recorded", true}}},
        {"page_views", Json::object(), {{"recorded", false}, {"error", "metric_not_allowlisted"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(t.record(c.metric, 1, c.labels), c.answer) << c.labels;
    // Refused records are counted but open no series, so the one accepted case is the only series.
    EXPECT_EQ(t.rejected_events(), 4);
    EXPECT_EQ(t.health_snapshot()["series_count"], 1);
}

TEST(OperationalTelemetry, SeriesKeysIgnoreLabelOrder) {
    OperationalTelemetry t;
    requests(t, 2, 0);
    t.record("api_request", 1, {{"outcome", "success"}, {"operation", "health"}});
    t.record("service_fault", 1);
    const Json exported = t.export_snapshot();
    // The two calls from requests and the one with its labels swapped land in one series: 1 + 1 +
    // 1 = 3. Without labels the key still ends in the separator.
    EXPECT_EQ(exported["counters"], (Json{{"api_request|operation=health,outcome=success", 3.0}, {"service_fault|", 1.0}}));
    EXPECT_EQ(OperationalTelemetry::series_key("api_request", {{"outcome", "x"}, {"attempt", 2}}),
              "api_request|attempt=2,outcome=x");
}

TEST(OperationalTelemetry, AvailabilityThreshold) {
    // Exactly 99 of 100 still meets the limit; 98 breaks it.
    for (const auto& [successes, failures, violated] : std::vector<std::tuple<int, int, bool>>{{99, 1, false}, {98, 2, true}}) {
        OperationalTelemetry t;
        requests(t, successes, failures);
        const Json health = t.health_snapshot();
        EXPECT_DOUBLE_EQ(health["api_availability"].get<double>(), successes / 100.0);
        EXPECT_EQ(health["status"], violated ? "degraded" : "healthy") << successes;
        EXPECT_EQ(health["violations"].size(), violated ? 1u : 0u);
    }
}

TEST(OperationalTelemetry, P95PoolsSeriesAndUsesNearestRank) {
    OperationalTelemetry t;
    // 20 samples over two operations: the p95 is the 19th smallest.
    for (int i = 1; i <= 20; ++i) {
        // Odd steps go to one operation, even ones to the other. Taken apart, their p95 would be
        // 190 and 200; the pool of 20 gives rank 0.95 * 20 = 19, which is 190.
        t.record("api_latency_ms", 10.0 * i, {{"operation", i % 2 ? "health" : "season_current"}});
    }
    EXPECT_EQ(t.health_snapshot()["api_p95_ms"], 190.0);

    OperationalTelemetry one;
    one.record("receipt_verify_ms", 42.0);
    EXPECT_EQ(one.health_snapshot()["receipt_verify_p95_ms"], 42.0);

    // The limit itself is allowed: 750 ms passes and half a millisecond more doesn't.
    for (const auto& [latency, violated] : std::vector<std::pair<double, bool>>{{750.0, false}, {750.5, true}}) {
        OperationalTelemetry edge;
        edge.record("api_latency_ms", latency);
        const Json v = edge.health_snapshot()["violations"];
        EXPECT_EQ(v == Json::array({"api_p95_above_750ms"}), violated) << latency;
    }
    OperationalTelemetry slow;
    // One sample is its own p95, and 5001 ms is past the 5 s limit of both metrics, so each adds
    // its violation.
    slow.record("receipt_verify_ms", 5001);
    slow.record("ranked_queue_ms", 5001);
    EXPECT_EQ(slow.health_snapshot()["violations"], Json::array({"receipt_verify_p95_above_5s", "ranked_queue_p95_above_5s"}));
}

TEST(OperationalTelemetry, SamplesAreBoundedCountersAreNot) {
    OperationalTelemetry t;
    for (int i = 1; i <= 513; ++i) t.record("ranked_queue_ms", i, {{"service", "local"}});
    const Json exported = t.export_snapshot();
    EXPECT_EQ(exported["sample_counts"]["ranked_queue_ms|service=local"], 512);
    // The counter adds up the values, not the calls: 1 + 2 + ... + 513 = 131841, including the
    // sample that was dropped.
    EXPECT_EQ(exported["counters"]["ranked_queue_ms|service=local"], 513.0 * 514.0 / 2.0);
}

TEST(OperationalTelemetry, CasualFiguresReachTheHealth) {
    OperationalTelemetry t;
    const std::int64_t h = t.begin_casual_queue(true, 0)["handle"];
    // A wait of 20000 ms is past the casual target of 15000 ms, so this one fill is both the p95
    // and a violation.
    EXPECT_EQ(t.record_casual_bot_allocation(h, 20000, true)["terminal"], true);
    const std::int64_t out = t.begin_casual_queue(false, 0)["handle"];
    EXPECT_EQ(t.record_casual_bot_allocation(out, 10, true)["error"], "bot_fallback_not_enabled");
    const Json health = t.health_snapshot();
    EXPECT_EQ(health["casual_bot_fill_p95_ms"], 20000);
    EXPECT_EQ(health["casual_bot_fill_slo_violations"], 1);
    EXPECT_EQ(health["violations"], Json::array({"casual_bot_fill_slo_breach"}));
    EXPECT_EQ(health["rejected_events"], 0) << "the casual telemetry counts its own refusals";
    EXPECT_EQ(t.export_snapshot()["casual_matchmaking"]["rejected_events"], 1);
}

}  // namespace
}  // namespace qv
