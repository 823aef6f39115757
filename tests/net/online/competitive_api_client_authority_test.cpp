// The REST client, the HTTPS transport and the trust store together, against
// the fake authority over TLS on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/digest.hpp"
#include "net/online/competitive_api_client.hpp"
#include "net/online/server_trust_store.hpp"
#include "tests/net/online/authority_fixture.hpp"
#include "tests/support/recording_metrics.hpp"

namespace qv {
namespace {

using test::AuthorityMaterial;
using test::FakeAuthority;

// Pushes the answers one by one, so a single answer still gives an array of one. A braced Json
// list would choose between array and object by its contents.
Json answers(std::initializer_list<Json> list) {
    Json out = Json::array();
    for (const auto& answer : list) out.push_back(answer);
    return out;
}

// Scripts the authority: each route maps to the answers it gives in turn, and other routes get the
// default empty data. The season route holds a success behind three 503s, so a client that tried a
// fourth time would report success instead of authority_busy.
Json scenario() {
    const Json busy = {{"status", 503}, {"error", "authority_busy"}};
    return {{"routes",
             {{"GET /v1/seasons/current", answers({busy, busy, busy, {{"data", {{"late", true}}}}})},
              {"GET /v1/profile/snapshot", answers({{{"status", 429}}, {{"data", {{"level", 3}}}}})},
              {"GET /v1/account/export", answers({{{"status", 404}}})},
              {"GET /v1/clans/me", answers({{{"request_id", "client_request_000000000000000000000000"}}})},
              {"GET /v1/social/rivals", answers({{{"signature", "corrupt"}}})},
              {"GET /v1/social/friends-leaderboard", answers({{{"signature", "none"}}})},
              {"GET /v1/clan-wars/me", answers({{{"signature", "respaced"}}})},
              {"GET /v1/ranked/queue", answers({{{"delay_ms", 1500}}})},
              {"GET /v1/leaderboards/clans/big", answers({{{"body_size", 5000}}})},
              {"GET /v1/health",
               answers({{{"data", {{"status", "ok"}, {"weight", 0.1}}},
                         {"signature_header", "x-SERVER-signature"}}})}}},
            {"default", {{"data", Json::object()}}}};
}

class CompetitiveApiClientAuthority : public ::testing::Test {
protected:
    // Each test gets its own authority and request log, while the certificates and signing key are
    // shared by the program. Two kinds of trust are set up: the test CA for the TLS connection,
    // and the pinned public key for the signatures on answers.
    void SetUp() override {
        material.trust_test_ca();
        authority = material.start(scenario());
        ASSERT_GT(authority->port, 0);
        ASSERT_TRUE(store.load_pinned_public_key(material.signing.public_pem, material.signing.pin)["loaded"]);
    }

    struct Client {
        Client(CompetitiveApiClientAuthority& t, const std::string& base_url)
            : transport(context), client(base_url, &transport, &t.store, &metrics) {
            client.async_request_completed.connect([this](std::string op, Json r) { results.emplace_back(op, r); });
        }
        // Counts all results since the client was made, not just new ones. The client's
        // process_frame_end runs after the transport's update in each frame, as the frame_end step
        // of run_frames.
        bool run_until(std::size_t count, int limit_ms = 8000) {
            return test::run_frames(context, transport, [&] { return results.size() >= count; }, limit_ms,
                                    [&] { client.process_frame_end(); });
        }
        // Sends one operation and runs frames until one more result has arrived. It returns the
        // newest result without comparing operations, so no other request may be in flight. If the
        // request does not start, or nothing arrives within the limit, it returns an empty object.
        Json call(const std::string& operation, const Json& payload = Json::object(), const std::string& key = "",
                  const Json& params = Json::object()) {
            const std::size_t before = results.size();
            const Json started = client.dispatch_async(operation, payload, key, params);
            EXPECT_TRUE(started.value("started", false)) << operation << " " << started;
            if (!started.value("started", false) || !run_until(before + 1)) return Json::object();
            return results.back().second;
        }
        // Members are built in this order, and the client takes pointers to the transport and
        // metrics, so both must be declared before it.
        NetContext context;
        ProductionHttpTransport transport;
        test::RecordingMetrics metrics;
        CompetitiveApiClient client;
        std::vector<std::pair<std::string, Json>> results;
    };

    AuthorityMaterial& material = AuthorityMaterial::shared();
    std::unique_ptr<FakeAuthority> authority;
    ServerTrustStore store;
};

TEST_F(CompetitiveApiClientAuthority, SignedAnswersAreVerifiedOverTheirBytes) {
    Client c(*this, authority->base_url());
    // The health route sends its signature under the header name x-SERVER-signature, so success
    // also shows that header names are matched without regard to case.
    const Json health = c.call("health");
    EXPECT_TRUE(health["ok"]) << health;
    EXPECT_EQ(health["data"]["status"], "ok");
    EXPECT_EQ(health["data"]["weight"], 0.1);
    EXPECT_EQ(health["attempts"], 1);
    EXPECT_EQ(health["phase"], "response");
    EXPECT_EQ(health["server_time_unix"], 1800000000);
    EXPECT_FALSE(health.contains("raw_body"));

    struct Case {
        std::string operation;
        std::string error;
        int attempts;
    };
    // Every row expects a single attempt: a bad signature, a wrong envelope or a 404 is final,
    // unlike the 503 and 429 answers that the next test sees retried.
    const Case cases[] = {
        {"social_rivals", "server_signature_invalid", 1},            // changed signature
        {"social_friends_leaderboard", "server_signature_invalid", 1},  // no signature header
        {"clan_war_inbox", "server_signature_invalid", 1},           // body re-spaced after signing
        {"clan_snapshot", "response_envelope_invalid", 1},           // answers another request id
        {"account_export", "http_404", 1},
    };
    c.client.set_session_token("session-1");
    for (const auto& k : cases) {
        const Json r = c.call(k.operation);
        // The default of true makes a result without an ok field fail the check too.
        EXPECT_FALSE(r.value("ok", true)) << k.operation;
        EXPECT_EQ(r["error"], k.error) << k.operation << " " << r;
        EXPECT_EQ(r["attempts"], k.attempts) << k.operation;
    }
    // account_export is the last row, so its result is the newest; the HTTP status stays available
    // beside the error.
    EXPECT_EQ(c.results.back().second["status"], 404);
}

TEST_F(CompetitiveApiClientAuthority, RetriesOverloadAndReportsEachAttempt) {
    Client c(*this, authority->base_url());
    const Json busy = c.call("season_current");
    EXPECT_EQ(busy["error"], "authority_busy");
    EXPECT_EQ(busy["status"], 503);
    EXPECT_EQ(busy["attempts"], 3);
    auto attempts = c.metrics.of("api_request");
    // One metric is recorded for each attempt, not one per operation, and the attempt labels count
    // from 1 as text.
    ASSERT_EQ(attempts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(attempts[i].labels["attempt"], std::to_string(i + 1));
        EXPECT_EQ(attempts[i].labels["outcome"], "failure");
        EXPECT_EQ(attempts[i].labels["operation"], "season_current");
    }
    // Cleared so that the counts below cover only the profile call.
    c.metrics.calls.clear();
    c.client.set_session_token("session-1");
    const Json later = c.call("profile_snapshot");
    EXPECT_TRUE(later["ok"]) << later;
    // The first answer is a 429 and the second carries data, so the call succeeds on its second
    // attempt.
    EXPECT_EQ(later["attempts"], 2);
    attempts = c.metrics.of("api_request");
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[0].labels["outcome"], "success");
    EXPECT_EQ(attempts[1].labels["outcome"], "success");
    EXPECT_EQ(c.metrics.of("api_latency_ms").size(), 2u);

    // Retries are one idempotent request seen three times by the authority.
    std::vector<Json> season;
    // The log also holds the profile requests, so the season ones are picked out by target.
    for (const auto& r : authority->requests()) {
        if (r["target"] == "/v1/seasons/current") season.push_back(r);
    }
    ASSERT_EQ(season.size(), 3u);
    for (const auto& r : season) {
        EXPECT_EQ(FakeAuthority::header(r, "X-Request-ID"), busy["request"]["request_id"]);
    }
}

TEST_F(CompetitiveApiClientAuthority, RequestsCarryDigestKeyAndBearerAsLogged) {
    // The trailing slash must not double the one that starts each path; the targets checked below
    // begin with a single slash.
    Client c(*this, authority->base_url() + "/");
    c.client.set_session_token("  bearer-token  ");
    // The key is trimmed before it is cut to 128 characters. Cutting first would keep the two
    // leading blanks and leave only 126 letters, so the header check below would fail.
    const std::string long_key = "  " + std::string(150, 'q') + "  ";
    const Json payload = {{"display_name", "Kael"}, {"weight", 1.5}};
    EXPECT_TRUE(c.call("profile_display_name", payload, long_key)["ok"]);
    // health is sent as a GET, so its payload is dropped and the logged body is empty.
    EXPECT_TRUE(c.call("health", {{"ignored", 1}})["ok"]);
    // These calls are made for the requests they leave in the authority's log; their results are
    // not examined.
    const Json public_calls[] = {
        c.call("guest_session", {{"device", "d"}}, "guest-key"), c.call("season_current"),
        c.call("leaderboard", {}, "", {{"board", "top"}}),      c.call("leaderboard_global", {}, "", {{"board", "top"}}),
        c.call("leaderboard_faction", {}, "", {{"board", "top"}, {"faction", "a/b c"}}),
        c.call("clan_war_leaderboard", {}, "", {{"format", "big"}})};
    (void)public_calls;

    const auto logged = authority->requests();
    // The eight calls leave more than eight entries, because season_current is answered with 503
    // and sent three times. Only the first two entries are read by index.
    ASSERT_GE(logged.size(), 8u);
    const Json& post = logged[0];
    EXPECT_EQ(post["method"], "POST");
    EXPECT_EQ(post["target"], "/v1/profile/display-name");
    EXPECT_EQ(post["body"], R"({"display_name":"Kael","weight":1.5})");
    // The digest is computed again from the body the authority received, so the header must match
    // the bytes that were sent, not just an equal JSON value.
    EXPECT_EQ(FakeAuthority::header(post, "X-Body-SHA256"), Digest::sha256_hex(post["body"].get<std::string>()));
    EXPECT_EQ(FakeAuthority::header(post, "Idempotency-Key"), std::string(128, 'q'));
    EXPECT_EQ(FakeAuthority::header(post, "Authorization"), "Bearer bearer-token");
    EXPECT_EQ(FakeAuthority::header(post, "X-Quorv-Velkane-Client"), "2026.07.29");
    const Json& get = logged[1];
    EXPECT_EQ(get["body"], "");
    EXPECT_EQ(FakeAuthority::header(get, "X-Body-SHA256"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(FakeAuthority::header(get, "Content-Type"), "application/json");
    // The session token is still set, yet only the profile call may carry it; health and the six
    // calls after it go out without a bearer.
    for (std::size_t i = 1; i < logged.size(); ++i) {
        EXPECT_FALSE(FakeAuthority::has_header(logged[i], "Authorization")) << logged[i]["target"];
    }
    // The faction is "a/b c". Its slash must be escaped, or it would split the value into two path
    // segments.
    const bool encoded = std::any_of(logged.begin(), logged.end(), [](const Json& r) {
        return r["target"] == "/v1/leaderboards/top/faction/a%2Fb%20c";
    });
    EXPECT_TRUE(encoded);
}

TEST_F(CompetitiveApiClientAuthority, TransportFailuresSurfaceTheirIds) {
    {
        Client c(*this, authority->base_url());
        // The route answers after 1500 ms, so a watchdog of 0.2 seconds ends each attempt first.
        // The timeout is retried, which gives three attempts.
        c.transport.watchdog_timeout_seconds = 0.2;
        c.client.set_session_token("s");
        const Json slow = c.call("ranked_queue_status");
        EXPECT_EQ(slow["error"], "http_watchdog_timeout");
        EXPECT_EQ(slow["attempts"], 3);
    }
    {
        Client c(*this, authority->base_url());
        // One less than the body_size of 5000 in the scenario, so the answer is just too large.
        c.transport.response_body_size_limit = 4999;
        const Json big = c.call("clan_war_leaderboard", {}, "", {{"format", "big"}});
        EXPECT_EQ(big["error"], "response_too_large");
        EXPECT_EQ(big["phase"], "response");
        EXPECT_FALSE(big.contains("raw_body"));
    }
    auto wrong_name = material.start(scenario(), true);
    struct Case {
        std::string name;
        std::string url;
        bool trust_ca;
    };
    const Case cases[] = {{"certificate for another name", wrong_name->base_url(), true},
                          {"no test CA", authority->base_url(), false}};
    for (const auto& k : cases) {
        // The variable is set before the Client is built, because a client takes its trust from
        // the environment when it is made. The second row points it at a missing file, so the
        // authority's good certificate has no known issuer.
        if (k.trust_ca) material.trust_test_ca();
        else ::setenv("SSL_CERT_FILE", (material.ca.dir + "/missing.pem").c_str(), 1);
        Client c(*this, k.url);
        const Json r = c.call("health");
        EXPECT_EQ(r["error"], "http_tls_failed") << k.name;
        EXPECT_EQ(r["phase"], "tls") << k.name;
    }
    // The environment belongs to the whole process, so the missing path would otherwise outlast
    // this test.
    material.trust_test_ca();
}

TEST_F(CompetitiveApiClientAuthority, CancelReportsNothingAndPhasesRise) {
    Client c(*this, authority->base_url());
    std::vector<std::pair<std::string, Json>> transport_results;
    std::map<std::string, std::vector<std::string>> phases;
    c.transport.request_finished.connect([&](std::string id, Json r) { transport_results.emplace_back(id, r); });
    c.transport.request_phase.connect([&](std::string id, std::string p, std::int64_t) { phases[id].push_back(p); });
    c.client.set_session_token("s");
    const Json slow = c.client.dispatch_async("ranked_queue_status");
    const Json quick = c.client.dispatch_async("health");
    ASSERT_TRUE(slow["started"] && quick["started"]);
    // The queue answer is held back for 1500 ms, so health finishes first although it was sent
    // second, and the slow request is still open when it is cancelled.
    ASSERT_TRUE(c.run_until(1));
    EXPECT_EQ(c.results[0].first, "health");
    const std::string id = slow["request_id"];
    EXPECT_TRUE(c.client.cancel_async(id));
    // Checked without running another frame: the transport reports the cancellation before
    // cancel_async returns, while the client passes no result on.
    ASSERT_FALSE(transport_results.empty());
    EXPECT_EQ(transport_results.back().first, id);
    EXPECT_EQ(transport_results.back().second["error"], "request_cancelled");  // inside the call
    // Runs for 2000 ms, past the 1500 ms delay, so a late answer would have time to show up. The
    // second result must not come, so the return value is ignored.
    c.run_until(2, 2000);
    EXPECT_EQ(c.results.size(), 1u);
    std::size_t slow_requests = 0;
    for (const auto& r : authority->requests()) slow_requests += r["target"] == "/v1/ranked/queue" ? 1 : 0;
    // A single logged request shows that the cancelled one was not sent again.
    EXPECT_EQ(slow_requests, 1u);
    for (const auto& [rid, list] : phases) {
        for (std::size_t i = 1; i < list.size(); ++i) {
            // The strict comparison means a phase is reported at most once per request and never
            // goes back; a skipped phase is allowed.
            EXPECT_LT(ProductionHttpTransport::phase_rank(list[i - 1]), ProductionHttpTransport::phase_rank(list[i]));
        }
    }
    // Phases are sampled once a frame, so a fast loopback exchange may skip one.
    const auto& quick_phases = phases[quick["request_id"]];
    ASSERT_FALSE(quick_phases.empty());
    EXPECT_EQ(quick_phases.front(), "dns");
    EXPECT_EQ(quick_phases.back(), "response");
}

}  // namespace
}  // namespace qv
