#include "net/online/production_http_transport.hpp"

#include <gtest/gtest.h>

#include <map>

#include "core/clock.hpp"
#include "net/transport/net_context.hpp"
#include "tests/net/online/authority_fixture.hpp"

namespace qv {
namespace {

using test::AuthorityMaterial;
using test::run_frames;

Json get_request(const std::string& id, const std::string& url) {
    return {{"request_id", id}, {"operation", "health"}, {"url", url}, {"method", "GET"}};
}

Json with_headers(Json request, const Json& headers) {
    request["headers"] = headers;
    return request;
}

// Every signal the transport gives, in order.
struct Recorder {
    explicit Recorder(ProductionHttpTransport& transport) {
        transport.request_finished.connect([this](std::string id, Json result) { finished.emplace_back(id, result); });
        transport.request_phase.connect([this](std::string id, std::string phase, std::int64_t elapsed) {
            phases[id].push_back(phase);
            EXPECT_GE(elapsed, 0);
        });
    }
    const Json* result(const std::string& id) const {
        for (const auto& [rid, result] : finished) {
            if (rid == id) return &result;
        }
        return nullptr;
    }
    std::size_t count(const std::string& id) const {
        std::size_t n = 0;
        for (const auto& [rid, result] : finished) n += rid == id ? 1 : 0;
        return n;
    }
    std::vector<std::pair<std::string, Json>> finished;
    std::map<std::string, std::vector<std::string>> phases;
};

void expect_strictly_rising(const std::vector<std::string>& phases) {
    for (std::size_t i = 1; i < phases.size(); ++i) {
        EXPECT_LT(ProductionHttpTransport::phase_rank(phases[i - 1]), ProductionHttpTransport::phase_rank(phases[i]));
    }
}

TEST(ProductionHttpTransport, RefusesBeforeStarting) {
    NetContext context;
    ProductionHttpTransport transport(context);
    Recorder recorder(transport);
    struct Case {
        Json request;
        std::string error;
        bool dns_emitted;
    };
    const Case cases[] = {
        {get_request("a", "http://127.0.0.1/v1/health"), "https_required", false},
        {get_request("b", "HTTPS://127.0.0.1/v1/health"), "https_required", false},
        {get_request("", "https://127.0.0.1/v1/health"), "request_id_required", false},
        {get_request("c", "https://:99999/v1/health"), "http_request_start_1", true},
        // A header that would write lines of its own is never sent.
        {with_headers(get_request("d", "https://127.0.0.1/v1/health"), {{"X-Request-ID", "r\r\nX-Injected: 1"}}),
         "http_request_start_4", true},
        {with_headers(get_request("e", "https://127.0.0.1/v1/health"), {{"X-Request-ID", "r\nX-Injected: 1"}}),
         "http_request_start_4", true},
        {with_headers(get_request("f", "https://127.0.0.1/v1/health"), {{"Bad Name", "x"}}), "http_request_start_4",
         true},
        {with_headers(get_request("g", "https://127.0.0.1/v1/health"), {{"X-A: b\r\nX-B", "x"}}),
         "http_request_start_4", true},
    };
    for (const auto& c : cases) {
        const Json answer = transport.dispatch_async(c.request);
        EXPECT_FALSE(answer["started"]);
        EXPECT_EQ(answer["error"], c.error);
        const std::string id = c.request["request_id"];
        EXPECT_EQ(recorder.phases.count(id) != 0, c.dns_emitted) << c.error;
    }
    EXPECT_EQ(recorder.phases["c"], std::vector<std::string>{"dns"});
    EXPECT_TRUE(recorder.finished.empty());
    EXPECT_EQ(transport.pending_count(), 0u);
    EXPECT_FALSE(transport.cancel_request("never"));

    // The limits as the transport uses them.
    const std::pair<double, std::int64_t> watchdogs[] = {{15.0, 15000}, {0.0, 1}, {-3.0, 1}, {0.0501, 51}};
    for (const auto& [seconds, ms] : watchdogs) {
        transport.watchdog_timeout_seconds = seconds;
        EXPECT_EQ(transport.watchdog_timeout_msec(), ms) << seconds;
    }
    const std::pair<std::int64_t, std::int64_t> limits[] = {{0, 1}, {-5, 1}, {65536, 65536}, {1 << 30, 2097152}};
    for (const auto& [given, used] : limits) {
        transport.response_body_size_limit = given;
        EXPECT_EQ(transport.bounded_body_size_limit(), used) << given;
    }
    EXPECT_EQ(transport.configuration_status("http://x.test"), (Json{{"ready", false}, {"error", "https_required"}}));
    EXPECT_EQ(transport.configuration_status("https://x.test"),
              (Json{{"ready", true}, {"tls_validation", "platform_default_required"}}));
}

TEST(ProductionHttpTransport, DeliversStatusHeadersBytesAndSignature) {
    auto& material = AuthorityMaterial::shared();
    material.trust_test_ca();
    auto authority = material.start(
        {{"routes",
          {{"GET /v1/health", {{{"data", {{"ok", true}}}}}},
           {"GET /v1/overload", {{{"status", 500}}}},
           {"GET /v1/empty", {{{"status", 204}, {"body", ""}}}},
           {"GET /v1/html", {{{"body", "<html></html>"}}}},
           {"GET /v1/array", {{{"body", "[1,2]"}}}},
           {"GET /v1/two-signatures",
            {{{"signature", "none"},
              {"headers", Json::array({Json::array({"x-SERVER-signature", "first"}),
                                       Json::array({"X-Server-Signature", "  second:tail  "})})}}}}}}});
    ASSERT_GT(authority->port, 0);
    NetContext context;
    ProductionHttpTransport transport(context);
    Recorder recorder(transport);
    const std::string paths[] = {"health", "overload", "empty", "html", "array", "two-signatures"};
    for (const auto& path : paths) {
        ASSERT_TRUE(transport.dispatch_async(get_request(path, authority->base_url() + "/v1/" + path))["started"]);
    }
    ASSERT_TRUE(run_frames(context, transport, [&] { return recorder.finished.size() == 6; }));

    const Json& health = *recorder.result("health");
    EXPECT_TRUE(health["transport_ok"]) << health;
    EXPECT_EQ(health["status"], 200);
    EXPECT_EQ(health["phase"], "response");
    EXPECT_EQ(health["operation"], "health");
    EXPECT_EQ(health["json"]["data"], (Json{{"ok", true}}));
    EXPECT_TRUE(health["raw_body"].is_binary());
    EXPECT_EQ(JsonText::parse(HttpTransport::bytes_of(health["raw_body"])), health["json"]);
    EXPECT_FALSE(health.value("signature", "").empty());
    EXPECT_EQ(recorder.phases["health"].front(), "dns");
    EXPECT_EQ(recorder.phases["health"].back(), "response");
    for (const auto& [id, phases] : recorder.phases) expect_strictly_rising(phases);

    const Json& overload = *recorder.result("overload");
    EXPECT_TRUE(overload["transport_ok"]);
    EXPECT_EQ(overload["status"], 500);
    for (const char* id : {"empty", "html", "array"}) {
        const Json& r = *recorder.result(id);
        EXPECT_FALSE(r["transport_ok"]) << id;
        EXPECT_EQ(r["error"], "response_json_invalid") << id;
        EXPECT_TRUE(r.contains("status") && r.contains("headers") && r.contains("raw_body")) << id;
        EXPECT_FALSE(r.contains("json")) << id;
    }
    EXPECT_EQ(recorder.result("empty")->value("status", 0), 204);
    EXPECT_EQ(recorder.result("two-signatures")->value("signature", ""), "second");
    EXPECT_EQ(transport.pending_count(), 0u);
}

TEST(ProductionHttpTransport, BoundsBodyAndHeaders) {
    auto& material = AuthorityMaterial::shared();
    material.trust_test_ca();
    auto authority = material.start({{"routes",
                                      {{"GET /v1/at", {{{"body_size", 4096}}}},
                                       {"GET /v1/over", {{{"body_size", 4097}}}},
                                       {"GET /v1/headers", {{{"header_bytes", 70 * 1024}}}}}}});
    NetContext context;
    ProductionHttpTransport transport(context);
    transport.response_body_size_limit = 4096;
    Recorder recorder(transport);
    for (const char* path : {"at", "over", "headers"}) {
        ASSERT_TRUE(transport.dispatch_async(get_request(path, authority->base_url() + "/v1/" + path))["started"]);
    }
    ASSERT_TRUE(run_frames(context, transport, [&] { return recorder.finished.size() == 3; }));
    const Json& at = *recorder.result("at");
    EXPECT_TRUE(at["transport_ok"]) << at;
    EXPECT_EQ(HttpTransport::bytes_of(at["raw_body"]).size(), 4096u);
    for (const char* id : {"over", "headers"}) {
        const Json& r = *recorder.result(id);
        EXPECT_FALSE(r["transport_ok"]) << id;
        EXPECT_EQ(r["error"], "response_too_large") << id;
        EXPECT_EQ(r["phase"], "response") << id;
        EXPECT_FALSE(r.contains("raw_body")) << id;
    }
}

TEST(ProductionHttpTransport, WatchdogAndCancelFinishOnceAndLeaveOrphans) {
    auto& material = AuthorityMaterial::shared();
    material.trust_test_ca();
    auto authority = material.start({{"default", {{"delay_ms", 1500}}}});
    NetContext context;
    ProductionHttpTransport transport(context);
    transport.watchdog_timeout_seconds = 0.2;
    Recorder recorder(transport);
    ASSERT_TRUE(transport.dispatch_async(get_request("slow", authority->base_url() + "/v1/health"))["started"]);
    ASSERT_TRUE(transport.dispatch_async(get_request("cancelled", authority->base_url() + "/v1/health"))["started"]);
    EXPECT_EQ(transport.dispatch_async(get_request("slow", authority->base_url() + "/v1/health"))["error"],
              "request_id_in_use");

    // The receiver may take the id again from inside the notice.
    bool redispatched = false;
    transport.request_finished.connect([&](std::string id, Json result) {
        if (id == "cancelled" && result["error"] == "request_cancelled" && !redispatched) {
            redispatched = true;
            EXPECT_TRUE(transport.dispatch_async(get_request("cancelled", authority->base_url() + "/v1/health"))["started"]);
        }
    });
    EXPECT_TRUE(transport.cancel_request("cancelled"));
    ASSERT_NE(recorder.result("cancelled"), nullptr);  // emitted inside the call
    EXPECT_EQ((*recorder.result("cancelled"))["error"], "request_cancelled");
    EXPECT_TRUE(redispatched);
    EXPECT_TRUE(transport.cancel("cancelled"));
    EXPECT_FALSE(transport.cancel_request("cancelled"));

    ASSERT_TRUE(run_frames(context, transport, [&] { return recorder.result("slow") != nullptr; }));
    const Json& slow = *recorder.result("slow");
    EXPECT_EQ(slow["error"], "http_watchdog_timeout");
    EXPECT_EQ(slow.size(), 5u) << slow;  // only the made-up fields
    EXPECT_GE(slow["elapsed_ms"].get<std::int64_t>(), 200);
    const auto orphans = transport.orphan_ids();
    EXPECT_EQ(std::count(orphans.begin(), orphans.end(), "slow"), 1);

    // The stopped exchanges complete late: that clears their orphan records,
    // and nothing more is reported.
    // A loaded machine may take a while to wind them down: wait for the
    // records to clear rather than for a fixed time.
    EXPECT_TRUE(run_frames(context, transport,
                           [&] { return transport.orphan_ids().empty() && transport.live_request_objects() == 0; }));
    run_frames(context, transport, [] { return false; }, 50);
    EXPECT_EQ(recorder.count("slow"), 1u);
    EXPECT_EQ(recorder.count("cancelled"), 2u);
    EXPECT_EQ(transport.live_request_objects(), 0u);
}

TEST(ProductionHttpTransport, ZeroWatchdogFiresAtTheFirstUpdateAMillisecondLater) {
    auto& material = AuthorityMaterial::shared();
    material.trust_test_ca();
    auto authority = material.start({{"default", {{"delay_ms", 1000}}}});
    NetContext context;
    ManualClock clock(1000);
    ProductionHttpTransport transport(context, clock);
    transport.watchdog_timeout_seconds = 0.0;
    Recorder recorder(transport);
    ASSERT_TRUE(transport.dispatch_async(get_request("w", authority->base_url() + "/v1/health"))["started"]);
    transport.process_frame();
    EXPECT_TRUE(recorder.finished.empty());
    clock.advance_ms(1);
    transport.process_frame();
    ASSERT_EQ(recorder.finished.size(), 1u);
    EXPECT_EQ(recorder.finished[0].second["error"], "http_watchdog_timeout");
    EXPECT_EQ(recorder.finished[0].second["elapsed_ms"], 1);
}

TEST(ProductionHttpTransport, KeepsAtMostThirtyTwoOrphans) {
    auto& material = AuthorityMaterial::shared();
    material.trust_test_ca();
    auto authority = material.start({{"default", {{"delay_ms", 2000}}}});
    NetContext context;
    ManualClock clock(0);
    ProductionHttpTransport transport(context, clock);
    for (int i = 0; i < 33; ++i) {
        std::string id = std::to_string(100 + i);
        id.insert(0, 1, 'r');
        ASSERT_TRUE(transport.dispatch_async(get_request(id, authority->base_url() + "/v1/health"))["started"]);
        ASSERT_TRUE(transport.cancel_request(id));
        clock.advance_ms(1);
    }
    const auto orphans = transport.orphan_ids();
    EXPECT_EQ(orphans.size(), 32u);
    EXPECT_EQ(std::count(orphans.begin(), orphans.end(), "r100"), 0);
    EXPECT_EQ(std::count(orphans.begin(), orphans.end(), "r101"), 1);
    // Records live 120 s.
    clock.advance_ms(ProductionHttpTransport::ORPHAN_STATE_TTL_MSEC);
    transport.process_frame();
    EXPECT_TRUE(transport.orphan_ids().empty());
}

TEST(ProductionHttpTransport, ValidatesCertificatesAgainstThePlatformRoots) {
    auto& material = AuthorityMaterial::shared();
    auto wrong_name = material.start({{"default", Json::object()}}, true);
    auto right_name = material.start({{"default", Json::object()}});
    struct Case {
        std::string name;
        std::string url;
        bool trust_ca;
    };
    const Case cases[] = {
        {"certificate for another name", wrong_name->base_url() + "/v1/health", true},
        {"no test CA", right_name->base_url() + "/v1/health", false},
    };
    for (const auto& c : cases) {
        if (c.trust_ca) material.trust_test_ca();
        else ::setenv("SSL_CERT_FILE", (material.ca.dir + "/missing.pem").c_str(), 1);
        NetContext context;
        ProductionHttpTransport transport(context);
        Recorder recorder(transport);
        ASSERT_TRUE(transport.dispatch_async(get_request("t", c.url))["started"]);
        ASSERT_TRUE(run_frames(context, transport, [&] { return !recorder.finished.empty(); })) << c.name;
        EXPECT_EQ(recorder.finished[0].second["error"], "http_tls_failed") << c.name;
        EXPECT_EQ(recorder.finished[0].second["phase"], "tls") << c.name;
    }
    material.trust_test_ca();
}

}  // namespace
}  // namespace qv
