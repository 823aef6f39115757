// The Android back end of the transport, through a scripted plugin and through
// a loopback plugin that carries the request JSON over the desktop back end.
#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "net/online/android_http_plugin.hpp"
#include "core/base64_standard.hpp"
#include "net/online/competitive_api_client.hpp"
#include "net/online/server_trust_store.hpp"
#include "tests/net/online/authority_fixture.hpp"

namespace qv {
namespace {

// Checks how the transport works with an Android HTTP plugin, without a device. A request goes to
// the plugin as JSON text under a native id made by the transport; results and phases come back
// through the plugin's signals under that id and are turned into the caller's own events, which
// Recorder collects. ScriptedPlugin answers as the test tells it, while LoopbackPlugin performs
// the request through a second transport. A plugin is reached through android_singleton_override
// or by this name in the registry.
const std::string NAME(ProductionHttpTransport::ANDROID_SINGLETON_NAME);

class ScriptedPlugin final : public AndroidHttpPlugin {
public:
    // Without a java_answer this gives nullopt, and the transport then goes by has_method. A set
    // answer is the same for every method name.
    std::optional<Json> has_java_method(const std::string& method) override {
        if (java_answer) return *java_answer;
        (void)method;
        return std::nullopt;
    }
    bool has_method(const std::string& method) const override {
        return method == "request_async" || (method == "cancel_request" && can_cancel);
    }
    Json request_async(const std::string& request_json) override {
        // The request is recorded before the answer is given, so a refused one can be inspected
        // too. Text that does not parse is kept as null.
        requests.push_back(JsonText::parse(request_json).value_or(Json()));
        return accept;
    }
    // Only takes note of the id and emits nothing, so a finish seen after a cancel comes from the
    // transport itself.
    void cancel_request(const std::string& native_id) override { cancelled.push_back(native_id); }
    // The default missing_signal is empty and equals no signal name, so both signals count as
    // declared.
    bool declares_signal(const std::string& name) const override { return name != missing_signal; }

    // Needs at least one recorded request, as back() on an empty vector is undefined.
    std::string last_native_id() const { return requests.back()["request_id"]; }

    std::optional<Json> java_answer;
    bool can_cancel = true;
    // A Json and not a bool, so that a test can answer with the string "true".
    Json accept = true;
    std::string missing_signal;
    std::vector<Json> requests;
    std::vector<std::string> cancelled;
};

struct Recorder {
    // The handlers capture this, so a Recorder must stay at one address while the transport can
    // still emit.
    explicit Recorder(ProductionHttpTransport& transport) {
        transport.request_finished.connect([this](std::string id, Json r) { finished.emplace_back(id, r); });
        transport.request_phase.connect([this](std::string, std::string p, std::int64_t e) {
            phases.push_back(p);
            elapsed.push_back(e);
        });
    }
    std::vector<std::pair<std::string, Json>> finished;
    std::vector<std::string> phases;
    std::vector<std::int64_t> elapsed;
};

// A transport on the scripted plugin, with a clock that moves when told.
struct PluginRig {
    // Members are built in the order of their declaration, so context and clock must stand before
    // transport, and transport before recorder. The tests also unpack the rig by position: a
    // member added or moved here changes what their bindings name.
    PluginRig() : transport(context, clock), recorder(transport) { transport.android_singleton_override = &plugin; }
    NetContext context;
    ManualClock clock{0};
    ScriptedPlugin plugin;
    ProductionHttpTransport transport;
    Recorder recorder;
};

// The headers are pairs in unsorted order, so a test can see them arrive as a sorted object.
// Json::array is spelled out because a plain braced list of string pairs would become an object.
// Method 2 reaches the plugin as "POST".
Json request(const std::string& id) {
    return {{"request_id", id},
            {"operation", "health"},
            {"url", "https://api.example.test/v1/health"},
            {"method", 2},
            {"headers", Json::array({Json::array({"X-B", "2"}), Json::array({"X-A", "1"})})},
            {"body", "{\"x\":1}"}};
}

TEST(ProductionHttpTransportAndroid, FindsThePluginByNameOrRefuses) {
    NetContext context;
    ProductionHttpTransport transport(context);
    transport.force_android_transport_for_tests = true;
    Recorder recorder(transport);
    // With no plugin registered the refusal comes before the first phase event, as the empty
    // phases below show.
    EXPECT_EQ(transport.dispatch_async(request("r")), (Json{{"started", false}, {"error", "android_http_unavailable"}}));
    EXPECT_EQ(transport.configuration_status("https://a.test")["error"], "android_http_unavailable");
    EXPECT_TRUE(recorder.phases.empty());

    ScriptedPlugin plugin;
    AndroidHttpPlugin::register_singleton(NAME, &plugin);
    EXPECT_EQ(transport.configuration_status("https://a.test"),
              (Json{{"ready", true}, {"tls_validation", "platform_default_required"}}));
    ASSERT_TRUE(transport.dispatch_async(request("r"))["started"]);
    const Json& sent = plugin.requests.back();
    EXPECT_EQ(sent["method"], "POST");
    EXPECT_EQ(sent["url"], "https://api.example.test/v1/health");
    EXPECT_EQ(sent["body"], "{\"x\":1}");
    EXPECT_EQ(sent["headers"], (Json{{"X-A", "1"}, {"X-B", "2"}}));
    EXPECT_EQ(sent["timeout_ms"], 15000);
    EXPECT_EQ(sent["max_response_bytes"], 2097152);
    const std::string native = sent["request_id"];
    // The native id is the prefix of 8 characters and 32 more, not the caller's "r".
    EXPECT_EQ(native.substr(0, 8), "android_");
    EXPECT_EQ(native.size(), 8u + 32u);

    // What the plugin must offer: both methods, both signals, and a real bool.
    struct Case {
        std::optional<Json> java_answer;
        bool can_cancel;
        std::string missing_signal;
        bool ready;
    };
    // The first two cases differ only in type: the string "true" is refused where the bool is
    // accepted. The last two leave the Java answer out and drop cancel_request or one signal.
    const Case cases[] = {{Json("true"), true, "", false}, {Json(true), true, "", true},
                          {std::nullopt, false, "", false}, {std::nullopt, true, "request_phase", false}};
    for (const auto& c : cases) {
        plugin.java_answer = c.java_answer;
        plugin.can_cancel = c.can_cancel;
        plugin.missing_signal = c.missing_signal;
        EXPECT_EQ(transport.configuration_status("https://a.test")["ready"], c.ready);
    }
    // The plugin is still registered here, so dispatch makes the same check of the plugin as
    // configuration_status.
    plugin.java_answer = Json("true");
    EXPECT_EQ(transport.dispatch_async(request("s"))["error"], "android_http_unavailable");
    // The registry was given the address of a local object, so the entry must go before the plugin
    // does.
    AndroidHttpPlugin::unregister_singleton(NAME, &plugin);
}

TEST(ProductionHttpTransportAndroid, RefusedRequestLeavesNothingBehind) {
    PluginRig rig;
    auto& [context, clock, plugin, transport, recorder] = rig;
    // A string is no acceptance, even when it reads "true".
    plugin.accept = Json("true");
    EXPECT_EQ(transport.dispatch_async(request("r")), (Json{{"started", false}, {"error", "android_request_invalid"}}));
    // The dns phase is announced before the plugin is asked, so a refused request still leaves
    // this one event.
    EXPECT_EQ(recorder.phases, std::vector<std::string>{"dns"});
    EXPECT_TRUE(recorder.finished.empty());
    EXPECT_EQ(transport.pending_count(), 0u);
    // The plugin saw the id before it refused, so an answer under it is possible; it must be
    // ignored without the id being retired.
    plugin.request_finished.emit(plugin.last_native_id(), R"({"transport_ok":true})");
    EXPECT_TRUE(recorder.finished.empty());
    EXPECT_EQ(transport.retired_native_count(), 0u);
}

TEST(ProductionHttpTransportAndroid, WatchdogAndPluginTimeLimit) {
    struct Case {
        double seconds;
        std::int64_t timeout_ms;
        std::int64_t fires_after;
    };
    // The limit sent to the plugin is kept within bounds but the watchdog is not: 0.05 s is sent
    // as 100 ms yet fires after 50, and 200 s is sent as 120000 ms yet fires after 200000.
    const Case cases[] = {{15.0, 15000, 15000}, {0.05, 100, 50}, {200.0, 120000, 200000}};
    for (const auto& c : cases) {
        PluginRig rig;
        auto& [context, clock, plugin, transport, recorder] = rig;
        transport.watchdog_timeout_seconds = c.seconds;
        ASSERT_TRUE(transport.dispatch_async(request("r"))["started"]);
        EXPECT_EQ(plugin.requests.back()["timeout_ms"], c.timeout_ms);
        // One millisecond before the limit nothing happens; exactly at the limit the watchdog
        // fires. The clock alone does nothing, the check is made in process_frame.
        clock.advance_ms(c.fires_after - 1);
        transport.process_frame();
        EXPECT_TRUE(recorder.finished.empty()) << c.seconds;
        clock.advance_ms(1);
        transport.process_frame();
        ASSERT_EQ(recorder.finished.size(), 1u) << c.seconds;
        EXPECT_EQ(recorder.finished[0].second["error"], "http_watchdog_timeout");
        EXPECT_EQ(plugin.cancelled, std::vector<std::string>{plugin.last_native_id()});
        EXPECT_EQ(transport.retired_native_count(), 1u);
        // A late answer for the retired id changes nothing; retirement ends after 120 s.
        plugin.request_finished.emit(plugin.last_native_id(), R"({"transport_ok":true})");
        EXPECT_EQ(recorder.finished.size(), 1u);
        // Moves the clock by the full lifetime of a retired id, and process_frame then drops the
        // entry.
        clock.advance_ms(ProductionHttpTransport::ANDROID_RETIRED_STATE_TTL_MSEC);
        transport.process_frame();
        EXPECT_EQ(transport.retired_native_count(), 0u);
    }
}

TEST(ProductionHttpTransportAndroid, PhasesOnlyRise) {
    PluginRig rig;
    auto& [context, clock, plugin, transport, recorder] = rig;
    ASSERT_TRUE(transport.dispatch_async(request("r"))["started"]);
    const std::string native = plugin.last_native_id();
    // " TLS " is trimmed and lowercased, and 12.7 is cut to 12. "connect" comes before tls and is
    // dropped, as is the event for an unknown id. "handshaking" is not a known phase and counts as
    // request, with -4 reported as 0. "other" counts as request too, which is no rise, so it is
    // dropped.
    plugin.request_phase.emit(native, " TLS ", Json(12.7));
    plugin.request_phase.emit(native, "connect", Json(13));
    plugin.request_phase.emit("android_unknown", "response", Json(14));
    plugin.request_phase.emit(native, "handshaking", Json(-4));
    plugin.request_phase.emit(native, "other", Json(15));
    EXPECT_EQ(recorder.phases, (std::vector<std::string>{"dns", "tls", "request"}));
    EXPECT_EQ(recorder.elapsed, (std::vector<std::int64_t>{0, 12, 0}));
}

TEST(ProductionHttpTransportAndroid, DecodesResults) {
    const std::string body = R"({"schema":1})";
    // A valid body for the cases that test something else; its 12 bytes fit the limit of 64 set
    // below.
    const std::string b64 = Base64Standard::encode(body);
    struct Case {
        std::string name;
        std::string result_json;
        Json expect;  // fields the decoded result must hold
        std::vector<std::string> absent;
    };
    // Error ids are trimmed and lowercased, and one that is not listed becomes
    // android_http_failed. A successful transport may still carry an error and keeps its decoded
    // JSON. Base64 is strict: line breaks, a wrong length and nonzero spare bits are refused. A
    // signature field beats the headers, and among headers the first match counts, in any letter
    // case. A negative elapsed time is replaced by the 5 ms of the rig's clock. Headers of 70000
    // characters are too large even with a small body.
    const Case cases[] = {
        {"not json", "nope", {{"transport_ok", false}, {"error", "android_result_invalid"}, {"phase", "dns"}}, {"status"}},
        {"failure without id", R"({"transport_ok":false,"status":0})",
         {{"transport_ok", false}, {"error", "android_http_failed"}}, {"raw_body"}},
        {"listed id, any case", R"({"transport_ok":false,"error":"  HTTP_DNS_FAILED "})", {{"error", "http_dns_failed"}}, {}},
        {"unlisted id", R"({"transport_ok":false,"error":"boom"})", {{"error", "android_http_failed"}}, {}},
        {"ok with an error", R"({"transport_ok":true,"status":200,"error":"http_no_response","body_base64":")" + b64 + "\"}",
         {{"transport_ok", true}, {"error", "http_no_response"}, {"json", {{"schema", 1}}}}, {}},
        {"empty body", R"({"transport_ok":true,"status":204})",
         {{"transport_ok", false}, {"error", "response_json_invalid"}, {"phase", "response"},
          {"raw_body", HttpTransport::bytes_value("")}}, {"json"}},
        {"line break", R"({"transport_ok":true,"body_base64":"eyJzY2hl\nbWEiOjF9"})",
         {{"transport_ok", false}, {"error", "android_response_base64_invalid"}, {"phase", "dns"}}, {"raw_body"}},
        {"body not an object", R"({"transport_ok":true,"body_base64":"eyJ9"})", {{"error", "response_json_invalid"}}, {}},
        {"bad length", R"({"transport_ok":true,"body_base64":"eyJ9a"})", {{"error", "android_response_base64_invalid"}}, {}},
        {"spare bits", R"({"transport_ok":true,"body_base64":"aGl="})", {{"error", "android_response_base64_invalid"}}, {}},
        {"headers object", R"({"transport_ok":true,"status":200,"headers":{"b":"2","a":"1"},"body_base64":")" + b64 + "\"}",
         {{"headers", {"a: 1", "b: 2"}}, {"status", 200}}, {"signature"}},
        {"signature field wins",
         R"({"transport_ok":true,"signature":"field","headers":["X-Server-Signature: header"],"body_base64":")" + b64 + "\"}",
         {{"signature", "field"}}, {}},
        {"first signature header",
         R"({"transport_ok":true,"headers":["x-server-signature:  one ","X-Server-Signature: two"],"body_base64":")" + b64 + "\"}",
         {{"signature", "one"}}, {}},
        {"elapsed -1", R"({"transport_ok":false,"elapsed_ms":-1})", {{"elapsed_ms", 5}}, {}},
        {"elapsed 2.7", R"({"transport_ok":false,"elapsed_ms":2.7,"phase":"CONNECT"})", {{"elapsed_ms", 2}, {"phase", "connect"}}, {}},
        {"endless headers", R"({"transport_ok":true,"status":200,"headers":[")" + std::string(70000, 'h') + R"("],"body_base64":")" + b64 + "\"}",
         {{"transport_ok", false}, {"error", "response_too_large"}, {"phase", "response"}}, {"raw_body", "json"}},
        {"too large", R"({"transport_ok":true,"body_base64":")" + Base64Standard::encode(std::string(70, ' ')) + "\"}",
         {{"error", "response_too_large"}, {"phase", "response"}}, {"raw_body"}},
    };
    for (const auto& c : cases) {
        PluginRig rig;
        auto& [context, clock, plugin, transport, recorder] = rig;
        // Must be set before the finish is emitted; the 70 spaces of the last case then exceed it.
        transport.response_body_size_limit = 64;
        ASSERT_TRUE(transport.dispatch_async(request("r"))["started"]);
        clock.advance_ms(5);
        plugin.request_finished.emit(plugin.last_native_id(), c.result_json);
        ASSERT_EQ(recorder.finished.size(), 1u) << c.name;
        const Json& r = recorder.finished[0].second;
        // A missing field reads as null and so shows up as a mismatch with the case's name, not as
        // an exception.
        for (const auto& [key, value] : c.expect.items()) EXPECT_EQ(r.value(key, Json()), value) << c.name << " " << key;
        for (const auto& key : c.absent) EXPECT_FALSE(r.contains(key)) << c.name << " " << key;
        EXPECT_EQ(r["operation"], "health");
        EXPECT_EQ(transport.retired_native_count(), 0u);  // a finished request is not retired
    }
}

TEST(ProductionHttpTransportAndroid, CancelRetiresTheNativeId) {
    PluginRig rig;
    auto& [context, clock, plugin, transport, recorder] = rig;
    ASSERT_TRUE(transport.dispatch_async(request("r"))["started"]);
    const std::string native = plugin.last_native_id();
    // The caller cancels by its own id and the plugin is told the native one. The finish is
    // already recorded when the call returns, with no process_frame in between.
    EXPECT_TRUE(transport.cancel_request("r"));
    ASSERT_EQ(recorder.finished.size(), 1u);
    EXPECT_EQ(recorder.finished[0].second["error"], "request_cancelled");
    EXPECT_EQ(plugin.cancelled, std::vector<std::string>{native});
    EXPECT_EQ(transport.retired_native_count(), 1u);
    // The first id is retired and the second was never given out; neither may produce another
    // finish.
    plugin.request_finished.emit(native, R"({"transport_ok":true})");
    plugin.request_finished.emit("android_never", R"({"transport_ok":true})");
    EXPECT_EQ(recorder.finished.size(), 1u);
}

// The plugin's contract carried by our desktop back end: request JSON in,
// result JSON out, body in strict base64.
class LoopbackPlugin final : public AndroidHttpPlugin {
public:
    // The native id of the outer transport is the request id of the inner one, so events pass on
    // without a lookup table. The handlers capture this, so the plugin must not be moved.
    explicit LoopbackPlugin(NetContext& context) : inner(context) {
        inner.request_finished.connect([this](std::string native_id, Json r) {
            // No signature field is copied, so the outer transport can take the signature only
            // from the headers, which makes them essential for a signed call.
            Json out = {{"transport_ok", r.value("transport_ok", false)},
                        {"status", r.value("status", 0)},
                        {"headers", r.value("headers", Json::array())},
                        {"phase", r.value("phase", "request")},
                        {"elapsed_ms", r.value("elapsed_ms", 0)}};
            if (r.contains("error")) out["error"] = r["error"];
            // The body is left out when the inner result has none, so the outer transport can tell
            // a failure without a body from an empty one.
            if (r.contains("raw_body")) out["body_base64"] = Base64Standard::encode(HttpTransport::bytes_of(r["raw_body"]));
            request_finished.emit(native_id, out.dump());
        });
        inner.request_phase.connect([this](std::string native_id, std::string phase, std::int64_t elapsed) {
            request_phase.emit(native_id, phase, Json(elapsed));
        });
    }
    bool has_method(const std::string& method) const override {
        return method == "request_async" || method == "cancel_request";
    }
    Json request_async(const std::string& request_json) override {
        const Json r = JsonText::parse(request_json).value_or(Json::object());
        // Applies the limits the outer transport sent, turning milliseconds into seconds: 15000
        // becomes 15.0. They belong to the inner transport as a whole, not to a single request.
        inner.watchdog_timeout_seconds = r.value("timeout_ms", 15000) / 1000.0;
        inner.response_body_size_limit = r.value("max_response_bytes", 2097152);
        seen.push_back(r);
        // value with a false default gives a real bool, which the outer transport insists on.
        return inner.dispatch_async(r).value("started", false);
    }
    void cancel_request(const std::string& native_id) override { inner.cancel_request(native_id); }

    // Must not have force_android_transport_for_tests set, or it would look up a plugin by name
    // and find this one.
    ProductionHttpTransport inner;
    std::vector<Json> seen;
};

TEST(ProductionHttpTransportAndroid, LoopbackPluginCarriesASignedCall) {
    auto& material = test::AuthorityMaterial::shared();
    // The client meets the authority over TLS, so its test CA has to be trusted before the call.
    material.trust_test_ca();
    auto authority = material.start({{"default", {{"data", {{"status", "ok"}}}}}});
    ServerTrustStore store;
    ASSERT_TRUE(store.load_pinned_public_key(material.signing.public_pem, material.signing.pin)["loaded"]);
    // From here on each object is declared after those it refers to, so the client is destroyed
    // first, then the transport, the plugin and the context.
    NetContext context;
    LoopbackPlugin plugin(context);
    AndroidHttpPlugin::register_singleton(NAME, &plugin);
    ProductionHttpTransport transport(context);
    transport.force_android_transport_for_tests = true;
    CompetitiveApiClient client(authority->base_url(), &transport, &store);
    std::vector<Json> results;
    client.async_request_completed.connect([&](std::string, Json r) { results.push_back(r); });
    ASSERT_TRUE(client.dispatch_async("health")["started"]);
    // run_frames is given the outer transport only, so this hook has to move the inner transport
    // and the client on in every frame; without it the result would not arrive.
    const bool done = test::run_frames(context, transport, [&] { return !results.empty(); }, 8000, [&] {
        plugin.inner.process_frame();
        client.process_frame_end();
    });
    // Stands before the assertion, because a failed ASSERT_TRUE returns at once and would leave
    // the registry with the address of a destroyed plugin.
    AndroidHttpPlugin::unregister_singleton(NAME, &plugin);
    ASSERT_TRUE(done);
    EXPECT_TRUE(results[0]["ok"]) << results[0];
    EXPECT_EQ(results[0]["data"]["status"], "ok");
    ASSERT_EQ(plugin.seen.size(), 1u);
    EXPECT_EQ(plugin.seen[0]["method"], "GET");
    // One call makes exactly one request on the wire, although it passes through two transports.
    EXPECT_EQ(authority->requests().size(), 1u);
    // The client's request id travels as a header and arrives unchanged, while the id in the
    // plugin's JSON is the native one.
    EXPECT_EQ(test::FakeAuthority::header(authority->requests()[0], "X-Request-ID"),
              results[0]["request"]["request_id"]);
}

}  // namespace
}  // namespace qv
