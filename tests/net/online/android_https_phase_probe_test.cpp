/*
 * Checks a probe that takes one HTTPS request through the phases dns, connect, tls, request and
 * response and reports how far it got. The first two tests call its static helpers on fixed
 * inputs; the others run exchanges on loopback, against the fake authority or a server that
 * accepts and stays silent. A run either blocks in run, which takes a per-frame callback, or is
 * stepped by hand: begin, then context.poll and process_frame in a loop while running holds, then
 * result. The stepped tests pass a ManualClock, so the probe's time moves only when the test
 * advances it.
 */
#include "net/online/android_https_phase_probe.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <boost/asio.hpp>

#include "core/clock.hpp"
#include "net/transport/net_context.hpp"
#include "tests/net/online/authority_fixture.hpp"

namespace qv {
namespace {

using Probe = AndroidHttpsPhaseProbe;

TEST(AndroidHttpsPhaseProbe, ParsesEndpoints) {
    struct Case {
        std::string url;
        std::string error;  // empty: valid
        std::string host;
        std::int64_t port;
        std::string path;
    };
    // Several rows sit right at a limit: port 65536 is one too high, and a path of a slash plus
    // 255 letters passes while one more letter is refused. The scheme must be lower case, yet the
    // host is lowered and outer blanks are trimmed. A one-label host such as machine is refused,
    // but an IPv4 address passes. Without a port the result is 443.
    const Case cases[] = {
        {"https://", "invalid_endpoint", "", 0, ""},
        {"https://user@api.example.test", "invalid_endpoint", "", 0, ""},
        {"https://api.example.test/#top", "invalid_endpoint", "", 0, ""},
        {"https://api.example.test:0", "invalid_endpoint", "", 0, ""},
        {"https://api.example.test:65536", "invalid_endpoint", "", 0, ""},
        {"https://api.example.test:https", "invalid_endpoint", "", 0, ""},
        {"https://api.example.test:", "invalid_endpoint", "", 0, ""},
        {"https://[::1]:443/", "invalid_endpoint", "", 0, ""},
        {"https://machine/", "invalid_endpoint", "", 0, ""},
        {"https://.example.test", "invalid_endpoint", "", 0, ""},
        {"https://example.test.", "invalid_endpoint", "", 0, ""},
        {"https://a..test", "invalid_endpoint", "", 0, ""},
        {"https://a.test/with blank", "invalid_endpoint", "", 0, ""},
        {"https://a.test/ctl\x01", "invalid_endpoint", "", 0, ""},
        {"https://a.test/" + std::string(256, 'p'), "invalid_endpoint", "", 0, ""},
        {"http://a.test", "https_required", "", 0, ""},
        {"HTTPS://a.test", "https_required", "", 0, ""},
                {"  https://API.Example.Test/  ", "", "api.example.test", 443, "/"},
        {"https://a.test:8443/v1/health?x=1", "", "a.test", 8443, "/v1/health?x=1"},
        {"https://127.0.0.1:9/v1", "", "127.0.0.1", 9, "/v1"},
        {"https://a.test/" + std::string(255, 'p'), "", "a.test", 443, "/" + std::string(255, 'p')},
    };
    for (const auto& c : cases) {
        const Json r = Probe::parse_https_endpoint(c.url);
        if (c.error.empty()) {
            ASSERT_TRUE(r["valid"]) << c.url;
            EXPECT_EQ(r["host"], c.host);
            EXPECT_EQ(r["port"], c.port);
            EXPECT_EQ(r["path"], c.path);
        } else {
            // The whole object is compared, so a refusal may carry nothing but valid and error.
            // The URL is cut to 40 characters to keep the failure message of the long-path row
            // short.
            EXPECT_EQ(r, (Json{{"valid", false}, {"error", c.error}})) << c.url.substr(0, 40);
        }
    }
    // 513 characters are refused even when trimming would shorten them.
    const std::string padded = std::string(499, ' ') + "https://a.test";
    ASSERT_EQ(padded.size(), 513u);
    EXPECT_EQ(Probe::parse_https_endpoint(padded)["error"], "invalid_endpoint");
    // One blank fewer leaves 512 characters, which passes: the length is checked on the untrimmed
    // text, 498 blanks plus the 14 of the URL.
    EXPECT_TRUE(Probe::parse_https_endpoint(padded.substr(1))["valid"]);
}

TEST(AndroidHttpsPhaseProbe, NormalisesLimitsAndFiltersNames) {
    const Json limits = Probe::normalize_timeouts(
        {{"dns", 3}, {"tls", 40000}, {"connect", "9"}, {"request", true}, {"response", 12.9}, {"other", 1}});
    // dns 3 is raised to the minimum of 10, tls 40000 is cut to 30000, and 12.9 loses its
    // fraction. The string "9" and the boolean are not taken as numbers, so connect and request
    // fall back to 5000. The unknown key other is dropped.
    EXPECT_EQ(limits, (Json{{"dns", 10}, {"connect", 5000}, {"tls", 30000}, {"request", 5000}, {"response", 12}}));
    EXPECT_EQ(Probe::normalize_timeouts(Json::object())["response"], 10000);

    // Phase and error names are trimmed and lowered before they are looked up. A text that is not
    // a known name is replaced by a fixed word, so a message holding an address cannot pass
    // through.
    EXPECT_EQ(Probe::safe_phase(" TLS "), "tls");
    EXPECT_EQ(Probe::safe_phase("handshake"), "unknown");
    EXPECT_EQ(Probe::safe_error(" DNS_FAILED"), "dns_failed");
    EXPECT_EQ(Probe::safe_error("host 10.0.0.1 refused"), "unclassified");
    EXPECT_EQ(Probe::safe_substage("tls_poll_heartbeat"), "tls_poll_heartbeat");
    EXPECT_EQ(Probe::safe_substage("secret"), "phase");

    // elapsed_ms is read as another spelling of elapsed_msec, and 70000 is capped at 60000. A
    // status of 0 is left out, as are host and url, because the output is built from known keys
    // only.
    EXPECT_EQ(Probe::redact_result({{"ok", false}, {"phase", "TLS"}, {"elapsed_ms", 70000}, {"error", "weird"},
                                    {"status", 0}, {"host", "a.test"}, {"url", "https://a.test"}}),
              (Json{{"ok", false}, {"phase", "tls"}, {"elapsed_msec", 60000}, {"error", "unclassified"}}));
    EXPECT_EQ(Probe::redact_result({{"ok", true}, {"phase", "response"}, {"elapsed_msec", 12.8}, {"status", 204.5}}),
              (Json{{"ok", true}, {"phase", "response"}, {"elapsed_msec", 12}, {"status", 204}}));
    // An empty input still gives a complete failure result, so readers can rely on these four
    // keys.
    EXPECT_EQ(Probe::redact_result(Json::object()),
              (Json{{"ok", false}, {"phase", "unknown"}, {"elapsed_msec", 0}, {"error", "unclassified"}}));

    using Phases = std::vector<std::string>;
    // Phases may repeat or be skipped, as connect is in the second row, but may not go back. An
    // unknown name makes the sequence invalid wherever its neighbours stand.
    EXPECT_TRUE(Probe::phase_sequence_valid(Phases{}));
    EXPECT_TRUE(Probe::phase_sequence_valid(Phases{"dns", "dns", "tls"}));
    EXPECT_FALSE(Probe::phase_sequence_valid(Phases{"tls", "connect"}));
    EXPECT_FALSE(Probe::phase_sequence_valid(Phases{"dns", "unknown"}));

    // Zero means no usable status. The reason text may be missing and extra blanks before the
    // number are skipped, but HTTP/2 and 600 are both refused.
    const std::pair<std::string, int> lines[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", 200},     {"HTTP/1.0 204\r\n\r\n", 204},  {"HTTP/2 200 OK\r\n\r\n", 0},
        {"HTTP/1.1 600 Odd\r\n\r\n", 0},      {"HTTP/1.1 abc\r\n\r\n", 0},    {"HTTP/1.1   301   Moved\r\n", 301},
        {"HTTP/1.1\r\n\r\n", 0},              {"", 0}};
    for (const auto& [text, status] : lines) EXPECT_EQ(Probe::response_status(text), status) << text;
}

// The real sleep gives the sockets and server threads time between polls. A loop capped at 2000
// frames therefore waits at least two seconds before it gives up.
void frame() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

TEST(AndroidHttpsPhaseProbe, ReachesTheFakeAuthorityAndTellsNothingOfIt) {
    auto& material = test::AuthorityMaterial::shared();
    material.trust_test_ca();
    auto authority = material.start({{"default", {{"data", {{"ok", true}}}}}});
    NetContext context;
    Probe probe(context);
    std::vector<std::string> phases;
    std::vector<std::string> substages;
    probe.phase_changed.connect([&](std::string phase, std::int64_t) { phases.push_back(phase); });
    probe.substage_changed.connect([&](std::string, std::int64_t, std::string s) { substages.push_back(s); });
    const Json result = probe.run(authority->base_url() + "/v1/health", Json::object(), frame);
    EXPECT_EQ(result["ok"], true) << result;
    EXPECT_EQ(result["status"], 200);
    EXPECT_EQ(result["phase"], "response");
    EXPECT_EQ(phases, (std::vector<std::string>{"dns", "connect", "tls", "request", "response"}));
    EXPECT_TRUE(Probe::phase_sequence_valid(phases));
    const std::string text = result.dump();
    // Searching the serialized result catches the address, port or path in whatever field it might
    // turn up, nested ones included.
    for (const std::string& hidden : {std::string("127.0.0.1"), std::to_string(authority->port), std::string("/v1")}) {
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
    }
    for (const auto& key : {"ok", "phase", "elapsed_msec", "status"}) EXPECT_TRUE(result.contains(key)) << key;
    // Together with the four keys found above, this rules out a fifth one.
    EXPECT_EQ(result.size(), 4u);
    EXPECT_EQ(substages.front(), "phase_begin");
    const auto logged = authority->requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(test::FakeAuthority::header(logged[0], "Host"), "127.0.0.1");
    EXPECT_EQ(logged[0]["target"], "/v1/health");
}

// Accepts TCP connections and never says a word.
class SilentServer {
public:
    // Port 0 lets the system pick a free port, which is read back before clients need it. The
    // first accept is queued before the thread starts, because run returns at once when the
    // context has no work.
    SilentServer() : _acceptor(_io, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        port = _acceptor.local_endpoint().port();
        _accept();
        _thread = std::thread([this] { _io.run(); });
    }
    // The thread must be joined before its member is destroyed, or the program terminates; stop
    // comes first, since the pending accept would keep run from returning.
    ~SilentServer() {
        _io.stop();
        _thread.join();
    }
    unsigned short port = 0;

private:
    // Each accepted connection queues the next accept, so one server can hold several clients. An
    // error ends the chain.
    void _accept() {
        _acceptor.async_accept([this](boost::system::error_code ec, boost::asio::ip::tcp::socket socket) {
            if (ec) return;
            _held.push_back(std::move(socket));
            _accept();
        });
    }
    // Declared first and so destroyed last: the acceptor and the held sockets depend on it.
    boost::asio::io_context _io;
    boost::asio::ip::tcp::acceptor _acceptor;
    // Keeps accepted sockets open. A dropped socket would close the connection, and the client
    // would see a failure instead of a timeout.
    std::vector<boost::asio::ip::tcp::socket> _held;
    std::thread _thread;
};

TEST(AndroidHttpsPhaseProbe, StopsWhereTheExchangeStops) {
    auto& material = test::AuthorityMaterial::shared();
    material.trust_test_ca();
    SilentServer silent;
    auto wrong_name = material.start({{"default", Json::object()}}, true);
    auto headers = material.start({{"default", {{"header_bytes", 70000}}}});
    struct Case {
        std::string name;
        std::string url;
        Json overrides;
        std::string phase;
        std::string error;
    };
    const std::string silent_url = "https://127.0.0.1:" + std::to_string(silent.port) + "/v1/health";
    // The silent server completes the TCP connection, so the wait ends in tls after 150 ms. The
    // http URL is refused before a phase begins, which leaves the phase unknown.
    const Case cases[] = {
        {"silent server", silent_url, {{"tls", 150}}, "tls", "tls_timeout"},
        {"another name", wrong_name->base_url() + "/v1/health", Json::object(), "tls", "tls_failed"},
        {"endless header", headers->base_url() + "/v1/health", Json::object(), "response", "response_too_large"},
        {"refused url", "http://127.0.0.1/", Json::object(), "unknown", "https_required"},
    };
    for (const auto& c : cases) {
        NetContext context;
        Probe probe(context);
        const Json result = probe.run(c.url, c.overrides, frame);
        // The elapsed time depends on the machine, so it is copied from the result itself; the
        // other fields and the set of keys must match exactly.
        EXPECT_EQ(result, (Json{{"ok", false}, {"phase", c.phase}, {"elapsed_msec", result["elapsed_msec"]},
                                {"error", c.error}}))
            << c.name;
    }
}

TEST(AndroidHttpsPhaseProbe, HeartbeatsAtMostOnceASecondAndCancelsOnLeaving) {
    SilentServer silent;
    NetContext context;
    ManualClock clock(1000);
    Probe probe(context, clock);
    std::vector<std::pair<std::string, std::int64_t>> substages;
    probe.substage_changed.connect([&](std::string, std::int64_t at, std::string s) { substages.emplace_back(s, at); });
    probe.begin("https://127.0.0.1:" + std::to_string(silent.port) + "/", {{"tls", 30000}});
    // Resolution and connection finish on loopback without the clock moving.
    for (int i = 0; i < 2000 && probe.running(); ++i) {
        context.poll();
        probe.process_frame();
        if (!substages.empty() && substages.back().first == "tls_poll_heartbeat") break;
        frame();
    }
    // Ten steps of 300 ms add 3000 ms, well under the 30000 ms tls limit, so the phase stays open
    // throughout.
    for (int i = 0; i < 10; ++i) {
        clock.advance_ms(300);
        context.poll();
        probe.process_frame();
    }
    std::vector<std::int64_t> beats;
    for (const auto& [name, at] : substages) {
        if (name == "tls_poll_heartbeat") beats.push_back(at);
    }
    // The first beat comes at 0. At 900 a second has not yet passed, so the next falls on the 1200
    // step; 2100 is again 900 later, so the third falls on 2400.
    EXPECT_EQ(beats, (std::vector<std::int64_t>{0, 1200, 2400}));
    probe.set_in_program(false);
    // Leaving only marks the run for cancelling; it ends in the next process_frame, and the result
    // is read after that.
    EXPECT_TRUE(probe.running());
    probe.process_frame();
    EXPECT_EQ(probe.result()["error"], "probe_cancelled");
    EXPECT_EQ(probe.result()["phase"], "tls");
}

TEST(AndroidHttpsPhaseProbe, EndsWithinTheRunCap) {
    SilentServer silent;
    NetContext context;
    ManualClock clock(0);
    Probe probe(context, clock);
    probe.begin("https://127.0.0.1:" + std::to_string(silent.port) + "/",
                {{"dns", 30000}, {"connect", 30000}, {"tls", 30000}, {"request", 30000}, {"response", 30000}});
    for (int i = 0; i < 2000 && probe.running(); ++i) {
        context.poll();
        probe.process_frame();
        frame();
        // A step of 29999 is one short of the 30000 limit, so the first leaves tls waiting. The
        // second brings the clock to 59998, where the phase times out while the total is still
        // under 60000.
        if (i > 50) clock.advance_ms(29999);  // long after connecting: only the TLS phase waits
    }
    ASSERT_FALSE(probe.running());
    EXPECT_EQ(probe.result()["error"], "tls_timeout");
    EXPECT_LE(probe.result()["elapsed_msec"].get<std::int64_t>(), 60000);
}

}  // namespace
}  // namespace qv
