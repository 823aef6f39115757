/*
 * Exercises request building, sending, retrying, response checking and redaction in the client
 * without opening a socket. A fake transport stores each request it is handed, and the test plays
 * the network by emitting request_finished itself with a made-up result. A result worth retrying
 * is queued by the client and sent again from process_frame_end, so the asynchronous tests
 * alternate between emitting a result and ending a frame. Final results arrive through
 * async_request_completed and are gathered by Completions, while RecordingMetrics keeps one entry
 * per attempt. The fake verifier stands between a signed envelope and its acceptance, and records
 * what it was asked to check.
 */
#include "net/online/competitive_api_client.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "core/digest.hpp"
#include "net/online/http_transport.hpp"
#include "net/online/response_verifier.hpp"
#include "tests/support/recording_metrics.hpp"

namespace qv {
namespace {

constexpr const char* BASE = "https://api.example.test";

// A transport that keeps what it is handed and answers when the test says.
class FakeTransport final : public HttpTransport {
public:
    // The request is stored before the refusal is decided, so a refused send still counts in
    // dispatched. The re-send test relies on this when it expects three entries.
    Json dispatch_async(const Json& request) override {
        dispatched.push_back(request);
        if (!refuse_with.empty()) return {{"started", false}, {"error", refuse_with}};
        return {{"started", true}, {"request_id", request["request_id"]}};
    }
    // Emits the failure before returning, so the client hears about its own cancellation while it
    // is still inside cancel_async. The cancel test shows that this must not surface as a
    // completion.
    bool cancel_request(const std::string& request_id) override {
        cancelled.push_back(request_id);
        request_finished.emit(request_id, {{"transport_ok", false}, {"error", "request_cancelled"}});
        return true;
    }
    // False by default, which makes the client answer a blocking dispatch with
    // synchronous_transport_not_supported. A test that wants the blocking path sets the flag
    // first.
    bool offers_dispatch() const override { return blocking; }
    Json dispatch(const Json& request) override {
        dispatched.push_back(request);
        // The request was just pushed, so dispatched.size() - 1 is the index of this call, and the
        // last answer repeats once the list runs out. With one answer, calls one, two and three
        // each read index 0. The list must not be empty: at() would then throw on the first call.
        const Json answer = blocking_answers.at(std::min(blocking_answers.size() - 1, dispatched.size() - 1));
        return answer;
    }
    std::vector<Json> dispatched;
    std::vector<std::string> cancelled;
    // Empty means accept. A non-empty text becomes the error of each send until the test changes
    // it.
    std::string refuse_with;
    bool blocking = false;
    std::vector<Json> blocking_answers;
};

// Accepts the signature "good" over any bytes.
class FakeVerifier final : public ResponseVerifier {
public:
    // Chooses which check the client uses: verify_bytes over the raw body when true, verify over
    // the parsed envelope when false.
    bool offers_verify_bytes() const override { return bytes; }
    bool verify_bytes(std::string_view payload, const std::string& signature) const override {
        seen_bytes = std::string(payload);
        return signature == "good";
    }
    bool verify(const Json& value, const std::string& signature) const override {
        seen_value = value;
        return signature == "good";
    }
    bool bytes = true;
    // Mutable because the verify methods are const yet have to leave a trace of their input for
    // the test.
    mutable std::string seen_bytes;
    mutable Json seen_value;
};

// Headers are an array of name and value pairs, not an object, so the lookup is a scan and the
// first match wins. The marker for a missing header keeps it apart from one that is present but
// empty.
std::string header(const Json& request, const std::string& name) {
    for (const auto& pair : request["headers"]) {
        if (pair[0] == name) return pair[1];
    }
    return "<absent>";
}

// Keeps the order of the request, which lets a test pin the header order as well as the set of
// names.
std::vector<std::string> header_names(const Json& request) {
    std::vector<std::string> names;
    for (const auto& pair : request["headers"]) names.push_back(pair[0]);
    return names;
}

// A transport result for a signed envelope answering `request_id`.
Json signed_answer(const std::string& request_id, int status, const Json& extra = Json::object()) {
    Json envelope = {{"schema", 1}, {"request_id", request_id}, {"data", {{"n", 1}}}, {"server_time_unix", 42}};
    // Overlays extra on a valid envelope, replacing or adding top-level fields. It has to come
    // before the dump below, so that the parsed json and the signed raw bytes describe the same
    // envelope.
    envelope.update(extra);
    return {{"transport_ok", true}, {"status", status},     {"json", envelope},
            {"raw_body", HttpTransport::bytes_value(envelope.dump())}, {"signature", "good"},
            {"phase", "response"},  {"elapsed_ms", 7},      {"operation", "health"}};
}

// The slot captures this object's address, so it must stay alive and in place for as long as the
// client can complete requests.
struct Completions {
    explicit Completions(CompetitiveApiClient& client) {
        client.async_request_completed.connect([this](std::string op, Json r) { results.emplace_back(op, r); });
    }
    std::vector<std::pair<std::string, Json>> results;
};

TEST(CompetitiveApiClient, OperationTable) {
    EXPECT_EQ(CompetitiveApiClient::CLIENT_REVISION, RankedDuelServiceMock::CLIENT_REVISION);
    // A set, so that a name listed twice cannot help to reach the expected count of 66.
    std::set<std::string_view> names;
    std::size_t public_count = 0;
    for (const auto& e : CompetitiveApiClient::ENDPOINTS) {
        names.insert(e.operation);
        EXPECT_LE(e.operation.size(), 31u) << e.operation;
        EXPECT_EQ(e.path.substr(0, 4), "/v1/") << e.operation;
        EXPECT_TRUE(e.method == "GET" || e.method == "POST") << e.operation;
        // Counts the operations that work without a session token. Changing a bearer flag in the
        // table therefore breaks this test until the expected 7 is changed too.
        public_count += e.bearer ? 0 : 1;
    }
    EXPECT_EQ(names.size(), 66u);
    EXPECT_EQ(public_count, 7u);
    // Two operation names may share one path, so a path does not identify an operation.
    EXPECT_EQ(CompetitiveApiClient::endpoint("leaderboard")->path, CompetitiveApiClient::endpoint("leaderboard_global")->path);
}

TEST(CompetitiveApiClient, BuildsRequestsWithTheirHeaders) {
    FakeTransport transport;
    FakeVerifier verifier;
    // The slash added to the base must be dropped when the URL is joined, otherwise the URL
    // expected below would have a double slash before v1.
    CompetitiveApiClient client(std::string(BASE) + "/", &transport, &verifier);
    client.set_session_token("  tok123  ");

    // A GET takes no payload: the object passed here leaves the body empty rather than causing a
    // refusal.
    const Json get = client.build_request("profile_snapshot", {{"ignored", true}});
    ASSERT_TRUE(get["valid"]);
    EXPECT_EQ(get["url"], "https://api.example.test/v1/profile/snapshot");
    EXPECT_EQ(get["method"], "GET");
    EXPECT_EQ(get["body"], "");
    EXPECT_TRUE(get["idempotent"]);
    EXPECT_EQ(header(get, "X-Body-SHA256"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(header(get, "Authorization"), "Bearer tok123");
    // Compares the full ordered list, so it also proves that a GET without a key gets no
    // Idempotency-Key header.
    EXPECT_EQ(header_names(get), (std::vector<std::string>{"Accept", "Content-Type", "X-Quorv-Velkane-Client",
                                                           "X-Request-ID", "X-Body-SHA256", "Authorization"}));
    EXPECT_EQ(header(get, "X-Quorv-Velkane-Client"), "2026.07.29");
    const std::string id = get["request_id"];
    EXPECT_EQ(id.substr(0, 15), "client_request_");
    EXPECT_EQ(id.size(), 15u + 24u);
    EXPECT_EQ(header(get, "X-Request-ID"), id);

    const Json payload = {{"weight", 0.1}, {"b", {{"z", 1}, {"a", 1.5}}}};
    // The key is trimmed before it is cut to 128 characters. Three spaces and 200 letters give 128
    // letters; cutting first would leave 125 of them after the trim.
    const Json first = client.build_request("ranked_queue_join", payload, std::string(3, ' ') + std::string(200, 'k'));
    const Json second = client.build_request("ranked_queue_join", payload, "key");
    // Keys come out sorted at both levels and 0.1 is written with 18 significant digits, while 1.5
    // stays short. Equal payloads then give equal bytes, which is what the body hash is taken
    // over.
    EXPECT_EQ(first["body"], R"({"b":{"a":1.5,"z":1},"weight":0.100000000000000006})");
    EXPECT_EQ(header(first, "X-Body-SHA256"), Digest::sha256_hex(first["body"].get<std::string>()));
    EXPECT_EQ(header(first, "Idempotency-Key"), std::string(128, 'k'));
    EXPECT_EQ(first["body"], second["body"]);
    // Each build draws a new request id, even for the same payload. A retry must therefore reuse
    // the built request instead of building it again.
    EXPECT_NE(first["request_id"], second["request_id"]);

    // Operations without a bearer never carry the token, even while one is set.
    for (const char* operation : {"health", "season_current", "leaderboard", "leaderboard_global"}) {
        EXPECT_EQ(header(client.build_request(operation, {}, "", {{"board", "b"}}), "Authorization"), "<absent>")
            << operation;
    }
    // This operation needs an idempotency key but no bearer: the two requirements are independent.
    EXPECT_EQ(header(client.build_request("guest_session", {}, "k"), "Authorization"), "<absent>");
}

// A refusal found while building is returned to the caller directly, with no send, no metric and
// no later completion.
TEST(CompetitiveApiClient, RefusesLocallyAndSendsNothing) {
    FakeTransport transport;
    FakeVerifier verifier;
    test::RecordingMetrics metrics;
    CompetitiveApiClient client(BASE, &transport, &verifier, &metrics);
    CompetitiveApiClient plain_http("http://api.example.test", &transport, &verifier);
    struct Case {
        CompetitiveApiClient* client;
        std::string operation;
        Json payload;
        std::string key;
        Json params;
        std::string error;
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Covers one reason for refusal per row. A key of blanks counts as missing, one absent path
    // parameter is enough to refuse even when the other is given, and the search for non-finite
    // numbers reaches into nested lists, as the row with minus infinity shows.
    const Case cases[] = {
        {&client, "no_such_operation", {}, "", {}, "unknown_operation"},
        {&plain_http, "health", {}, "", {}, "https_required"},
        {&client, "profile_snapshot", {}, "", {}, "authentication_required"},
        {&client, "guest_session", {}, "   ", {}, "idempotency_key_required"},
        {&client, "leaderboard_faction", {}, "", {{"board", "x"}}, "missing_path_parameter"},
        {&client, "guest_session", {{"score", nan}}, "k", {}, "payload_not_finite"},
        {&client, "guest_session", {{"list", {1, -inf}}}, "k", {}, "payload_not_finite"},
    };
    for (const auto& c : cases) {
        const Json answer = c.client->dispatch_async(c.operation, c.payload, c.key, c.params);
        // Compares the whole object, so a refusal may not carry extra fields such as a request id
        // or a started flag.
        EXPECT_EQ(answer, (Json{{"valid", false}, {"error", c.error}})) << c.error;
    }
    EXPECT_TRUE(transport.dispatched.empty());
    EXPECT_TRUE(metrics.calls.empty());
    // Setting and then clearing must leave the client as if no token had been given.
    client.set_session_token("t");
    client.clear_session_token();
    EXPECT_EQ(client.build_request("profile_snapshot")["error"], "authentication_required");
}

TEST(CompetitiveApiClient, EncodesPathParameters) {
    // Building a request needs neither transport nor verifier, so the client is made from the base
    // URL alone.
    CompetitiveApiClient client(BASE);
    client.set_session_token("t");
    struct Case {
        std::string operation;
        Json params;
        std::string path;
    };
    // Letters, digits and the marks - . _ ~ pass unchanged; other bytes become a percent sign and
    // two upper-case hex digits. The encoding works on UTF-8 bytes, so é gives %C3%A9, and an
    // encoded slash cannot open a new path segment. Numbers are turned into text, and parameters
    // the path does not use are ignored.
    const Case cases[] = {
        {"receipt_status", {{"id", "a/b c"}}, "/v1/matches/receipts/a%2Fb%20c"},
        {"receipt_status", {{"id", "AZaz09-._~"}}, "/v1/matches/receipts/AZaz09-._~"},
        {"receipt_status", {{"id", "é"}}, "/v1/matches/receipts/%C3%A9"},
        {"receipt_status", {{"id", 42}, {"unused", "x"}}, "/v1/matches/receipts/42"},
        {"leaderboard_faction", {{"board", "top"}, {"faction", "grove:elves"}}, "/v1/leaderboards/top/faction/grove%3Aelves"},
    };
    for (const auto& c : cases) {
        const Json r = client.build_request(c.operation, {}, "", c.params);
        EXPECT_EQ(r["url"], std::string(BASE) + c.path) << c.params;
    }
}

TEST(CompetitiveApiClient, ReportsConfiguration) {
    FakeTransport transport;
    FakeVerifier verifier;
    // Each of the three checks leaves out one requirement and supplies the other two, so the error
    // can be traced to that one.
    EXPECT_EQ(CompetitiveApiClient("http://x.test", &transport, &verifier).configuration_status()["error"],
              "https_required");
    EXPECT_EQ(CompetitiveApiClient(BASE, nullptr, &verifier).configuration_status()["error"],
              "transport_not_configured");
    EXPECT_EQ(CompetitiveApiClient(BASE, &transport, nullptr).configuration_status()["error"],
              "server_trust_not_configured");
    EXPECT_EQ(CompetitiveApiClient(BASE, &transport, &verifier).configuration_status(), (Json{{"ready", true}}));
    // An asynchronous transport answers no blocking call.
    CompetitiveApiClient client(BASE, &transport, &verifier);
    EXPECT_EQ(client.dispatch("health")["error"], "synchronous_transport_not_supported");
    // With no transport at all the blocking and the asynchronous call report different errors, so
    // callers cannot test for a single name.
    EXPECT_EQ(CompetitiveApiClient(BASE).dispatch("health")["error"], "transport_not_configured");
    EXPECT_EQ(CompetitiveApiClient(BASE).dispatch_async("health")["error"], "async_transport_not_supported");
}

TEST(CompetitiveApiClient, RetriesAtTheFrameEndAndRecordsEachAttempt) {
    FakeTransport transport;
    FakeVerifier verifier;
    test::RecordingMetrics metrics;
    CompetitiveApiClient client(BASE, &transport, &verifier, &metrics);
    Completions done(client);
    const Json started = client.dispatch_async("health");
    ASSERT_TRUE(started["started"]);
    const std::string id = started["request_id"];

    // A result without elapsed_ms, as a connection that failed early would give. Its attempt still
    // adds a latency sample, which the count of three at the end confirms.
    transport.request_finished.emit(id, {{"transport_ok", false}, {"error", "http_connect_failed"}, {"phase", " TLS "},
                                         {"operation", "health"}});
    EXPECT_EQ(transport.dispatched.size(), 1u);  // not inside the notification
    client.process_frame_end();
    ASSERT_EQ(transport.dispatched.size(), 2u);
    // The re-send carries identical headers, including X-Request-ID, so the server sees the same
    // request again and the answer still matches the pending id.
    EXPECT_EQ(transport.dispatched[1]["headers"], transport.dispatched[0]["headers"]);
    EXPECT_EQ(transport.dispatched[1]["request_id"], id);

    // A properly signed answer with status 429 is retried as well: retrying is not limited to
    // transport failures.
    transport.request_finished.emit(id, signed_answer(id, 429));
    client.process_frame_end();
    transport.request_finished.emit(id, signed_answer(id, 200));
    client.process_frame_end();
    ASSERT_EQ(done.results.size(), 1u);
    const Json& r = done.results[0].second;
    EXPECT_TRUE(r["ok"]) << r;
    EXPECT_EQ(r["attempts"], 3);
    EXPECT_EQ(r["data"], (Json{{"n", 1}}));
    EXPECT_EQ(r["server_time_unix"], 42);
    EXPECT_EQ(r["latency_ms"], 7);
    // The result includes the request in its redacted form. This one had an empty body, hence 0
    // bytes.
    EXPECT_EQ(r["request"]["body"], "[REDACTED BODY 0 BYTES]");
    const auto requests = metrics.of("api_request");
    ASSERT_EQ(requests.size(), 3u);
    // The outcome label follows the transport, not the HTTP status. The 429 was delivered, so the
    // second attempt is recorded as a success although it led to a retry.
    const char* outcomes[] = {"failure", "success", "success"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].labels["attempt"], std::to_string(i + 1));
        EXPECT_EQ(requests[i].labels["outcome"], outcomes[i]);
        EXPECT_EQ(requests[i].labels["operation"], "health");
    }
    EXPECT_EQ(metrics.of("api_latency_ms").size(), 3u);
    EXPECT_EQ(client.pending_count(), 0u);
}

TEST(CompetitiveApiClient, ReSendThatCannotStartCountsAsAFailedAttempt) {
    FakeTransport transport;
    FakeVerifier verifier;
    CompetitiveApiClient client(BASE, &transport, &verifier);
    Completions done(client);
    const std::string id = client.dispatch_async("health")["request_id"];
    transport.refuse_with = "";
    transport.request_finished.emit(id, {{"transport_ok", false}, {"operation", "health"}});
    transport.refuse_with = "request_id_in_use";
    // One frame end uses up both remaining attempts: the second send is refused, counts as failed,
    // and the third follows at once. The fake logged each of them, giving three dispatched
    // requests.
    client.process_frame_end();
    ASSERT_EQ(done.results.size(), 1u);
    // The error reported is that of the last attempt, not the transport failure that started the
    // retries.
    EXPECT_EQ(done.results[0].second["error"], "request_id_in_use");
    EXPECT_EQ(done.results[0].second["attempts"], 3);
    EXPECT_EQ(transport.dispatched.size(), 3u);
}

TEST(CompetitiveApiClient, CancelReportsNothingAndDropsTheQueuedReSend) {
    FakeTransport transport;
    FakeVerifier verifier;
    CompetitiveApiClient client(BASE, &transport, &verifier);
    Completions done(client);
    const std::string id = client.dispatch_async("health")["request_id"];
    EXPECT_FALSE(client.cancel_async("client_request_none"));
    EXPECT_FALSE(client.cancel_async("  "));
    // The id is trimmed before the lookup, and the transport receives the trimmed form.
    EXPECT_TRUE(client.cancel_async(" " + id + " "));
    EXPECT_EQ(transport.cancelled, std::vector<std::string>{id});
    transport.request_finished.emit(id, signed_answer(id, 200));  // late
    EXPECT_TRUE(done.results.empty());

    const std::string queued = client.dispatch_async("health")["request_id"];
    // A 503 puts the request in the queue for a re-send. It is then in no transport's hands, yet
    // cancel_async must still find it and return true.
    transport.request_finished.emit(queued, signed_answer(queued, 503));
    EXPECT_TRUE(client.cancel_async(queued));
    // Taken after the cancellation, so any growth could come from nothing but the frame end.
    const std::size_t sent = transport.dispatched.size();
    client.process_frame_end();
    EXPECT_EQ(transport.dispatched.size(), sent);
    EXPECT_TRUE(done.results.empty());

    transport.refuse_with = "https_required";
    // A refusal of the very first send goes back to the caller as it is: no retry, no completion
    // and nothing left pending. A refused re-send is handled differently and ends in a completion.
    EXPECT_EQ(client.dispatch_async("health"), (Json{{"started", false}, {"error", "https_required"}}));
    EXPECT_EQ(client.pending_count(), 0u);
}

TEST(CompetitiveApiClient, ValidatesTheEnvelope) {
    FakeVerifier verifier;
    // validate_response works without a transport, so results can be passed in directly.
    CompetitiveApiClient client(BASE, nullptr, &verifier);
    const std::string id = "client_request_1";
    Json no_signature = signed_answer(id, 200);
    no_signature.erase("signature");
    Json no_bytes = signed_answer(id, 200);
    no_bytes.erase("raw_body");
    Json no_json = signed_answer(id, 200);
    no_json.erase("json");
    Json array_json = signed_answer(id, 200);
    array_json["json"] = Json::array();
    struct Case {
        std::string name;
        Json result;
        std::string error;  // empty: ok
        int status;         // 0: no "status"
    };
    // Most rows spoil one field of a good answer. The text "true" is not taken as a boolean, while
    // schema 1.0 equals 1 and passes. An error named in the envelope wins over the status, so 503
    // with queue_closed reports queue_closed, whereas a bare 404 reports http_404. A redirect
    // counts as an error and 204 as success.
    const Case cases[] = {
        {"transport failure", {{"transport_ok", false}, {"error", "http_dns_failed"}}, "http_dns_failed", 0},
        {"failure without id", {{"transport_ok", false}}, "transport_failure", 0},
        {"ok given as text", {{"transport_ok", "true"}}, "transport_failure", 0},
        {"no json", no_json, "response_envelope_invalid", 0},
        {"json array", array_json, "response_json_invalid", 0},
        {"schema 2", signed_answer(id, 200, {{"schema", 2}}), "response_envelope_invalid", 0},
        {"schema 1.0", signed_answer(id, 200, {{"schema", 1.0}}), "", 0},
        {"other id", signed_answer(id, 200, {{"request_id", "client_request_2"}}), "response_envelope_invalid", 0},
        {"no signature", no_signature, "server_signature_invalid", 0},
        {"no bytes", no_bytes, "signed_response_bytes_missing", 0},
        {"authority error", signed_answer(id, 503, {{"error", "queue_closed"}}), "queue_closed", 503},
        {"http error", signed_answer(id, 404), "http_404", 404},
        {"redirect", signed_answer(id, 302), "http_302", 302},
        {"ok", signed_answer(id, 204), "", 0},
    };
    for (const auto& c : cases) {
        const Json r = client.validate_response(c.result, id);
        // The default is true, so a failure row passes only if the result states ok as false;
        // leaving the field out is not enough.
        EXPECT_EQ(r.value("ok", true), c.error.empty()) << c.name << " " << r;
        if (!c.error.empty()) {
            EXPECT_EQ(r["error"], c.error) << c.name;
        }
        // The status appears just for errors that come from an accepted envelope. Successful rows
        // have none either, which is why they also carry 0.
        EXPECT_EQ(r.contains("status"), c.status != 0) << c.name;
        if (c.status != 0) {
            EXPECT_EQ(r["status"], c.status) << c.name;
        }
        // Both fields are filled in even when the transport supplied neither, so readers of a
        // result need no check for them.
        EXPECT_TRUE(r.contains("phase") && r.contains("elapsed_ms")) << c.name;
    }
    // An error from a verified envelope keeps the server's time.
    EXPECT_EQ(client.validate_response(signed_answer(id, 503, {{"error", "e"}}), id)["server_time_unix"], 42);
    // The signature is checked over the raw body exactly as received, and this also happens for an
    // error answer.
    EXPECT_EQ(verifier.seen_bytes, signed_answer(id, 503, {{"error", "e"}})["json"].dump());

    // A verifier of values checks the parsed envelope instead.
    verifier.bytes = false;
    // The same result that failed above for want of raw bytes is accepted once the verifier works
    // on values.
    EXPECT_TRUE(client.validate_response(no_bytes, id)["ok"]);
    EXPECT_EQ(verifier.seen_value["request_id"], id);
    // Without a verifier the answer is refused, whatever signature it carries.
    EXPECT_EQ(CompetitiveApiClient(BASE).validate_response(signed_answer(id, 200), id)["error"],
              "server_trust_not_configured");
}

TEST(CompetitiveApiClient, NormalisesPhaseAndDuration) {
    FakeTransport transport;
    FakeVerifier verifier;
    CompetitiveApiClient client(BASE, &transport, &verifier);
    Completions done(client);
    struct Case {
        Json phase;
        Json elapsed;
        std::string want_phase;
        std::int64_t want_elapsed;
    };
    // The phase is trimmed and put in lower case; an unknown word or null falls back to request.
    // The duration is cut to whole milliseconds and held between 0 and 86400000, one day: -20
    // gives 0, 2.9 gives 2 and 1e12 gives the upper limit.
    const Case cases[] = {
        {" TLS ", 5, "tls", 5},        {"handshake", 5, "request", 5},       {Json(), -20, "request", 0},
        {"dns", 1e12, "dns", 86400000}, {"response", 2.9, "response", 2},
    };
    for (const auto& c : cases) {
        const std::string id = client.dispatch_async("season_current")["request_id"];
        // A 404 is final, so the completion arrives inside the emit below and no frame end is
        // needed.
        Json result = signed_answer(id, 404);
        result["phase"] = c.phase;
        result["elapsed_ms"] = c.elapsed;
        transport.request_finished.emit(id, result);
        ASSERT_FALSE(done.results.empty());
        // Completions pile up over the loop, so the newest entry belongs to this case.
        const Json& r = done.results.back().second;
        EXPECT_EQ(r["phase"], c.want_phase) << c.phase;
        EXPECT_EQ(r["elapsed_ms"], c.want_elapsed) << c.elapsed;
        EXPECT_EQ(r["latency_ms"], c.want_elapsed);
        EXPECT_EQ(r["attempts"], 1);
    }
}

TEST(CompetitiveApiClient, RedactsTokensAndBodies) {
    const Json request = {{"operation", "account_link"},
                          {"headers", Json::array({Json::array({"Accept", "application/json"}),
                                                   Json::array({"Authorization", "Bearer secret"})})},
                          {"body", "{\"name\":\"é\"}"},
                          {"request_id", "client_request_x"},
                          {"url", "https://a.test/v1/account/link"}};
    const Json redacted = CompetitiveApiClient::redacted_request(request);
    EXPECT_EQ(redacted["headers"][1][1], "[REDACTED]");
    EXPECT_EQ(redacted["headers"][0][1], "application/json");
    // The size counts bytes, not characters: the body has 12 characters, and é takes two bytes in
    // UTF-8, which makes 13.
    EXPECT_EQ(redacted["body"], "[REDACTED BODY 13 BYTES]");
    EXPECT_EQ(redacted["request_id"], "client_request_x");
    EXPECT_EQ(redacted["url"], request["url"]);

    // Places tokens directly in data, in a nested object and inside a list, so that redaction has
    // to descend through both objects and arrays.
    const Json result = {{"ok", true},
                         {"data", {{"session_token", "s3cret"}, {"match", {{"connection_token", "c0nn"}, {"id", "m"}}},
                                   {"list", {{{"session_token", "again"}}}}}},
                         {"request", redacted}};
    const std::string text = CompetitiveApiClient::redacted_for_log(result).dump();
    for (const char* secret : {"s3cret", "c0nn", "again", "secret"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    // Redaction goes by field: the harmless id beside a token survives, and so does the body
    // summary made earlier.
    EXPECT_NE(text.find("\"id\":\"m\""), std::string::npos);
    EXPECT_NE(text.find("[REDACTED BODY 13 BYTES]"), std::string::npos);
}

TEST(CompetitiveApiClient, BlockingDispatchRetriesInPlace) {
    FakeTransport transport;
    transport.blocking = true;
    FakeVerifier verifier;
    test::RecordingMetrics metrics;
    CompetitiveApiClient client(BASE, &transport, &verifier, &metrics);
    const Json request = client.build_request("health");
    // A single answer is enough, because the fake repeats its last one for each of the three
    // attempts.
    transport.blocking_answers = {{{"transport_ok", false}, {"error", "http_no_response"}, {"operation", "health"}}};
    const Json r = client.dispatch("health");
    EXPECT_EQ(r["error"], "http_no_response");
    EXPECT_EQ(r["attempts"], 3);
    EXPECT_FALSE(r.contains("latency_ms"));
    // The blocking call makes its retries before it returns, so no frame end is involved, and each
    // attempt is still measured.
    EXPECT_EQ(transport.dispatched.size(), 3u);
    EXPECT_EQ(metrics.of("api_request").size(), 3u);
}

}  // namespace
}  // namespace qv
