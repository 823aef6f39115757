/*
 * Drives the real client over loopback HTTP against a scripted sidecar and checks which calls
 * arrive, in what order, and which signals and events come back. Each test pumps the network
 * context and the client from one loop until a condition holds. Polls and retries fall due on a
 * manual clock, so a test has to advance that clock before it waits for one. The time limit of a
 * single request runs in real time, which is why the late-answer test sleeps. The order of calls
 * matters because a Ready sent at the wrong moment undoes an allocation.
 */
#include "server/agones_rest_client.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "core/dict.hpp"
#include "net/transport/net_context.hpp"
#include "tests/support/fake_http_server.hpp"
#include "tests/support/poll_until.hpp"

namespace qv {
namespace {

// Builds the two parts of the game-server object that the client reads, `status.state` and
// `object_meta.annotations`. The assignment goes in as text, JSON inside a string. An empty text
// leaves the annotation out, and the annotations object is then present but empty.
Json gameserver(bool allocated, const std::string& assignment_text) {
    Json gs = Json::object();
    gs["status"] = {{"state", allocated ? "Allocated" : "Ready"}};
    Json annotations = Json::object();
    if (!assignment_text.empty()) annotations[AgonesRestClient::assignment_annotation()] = assignment_text;
    gs["object_meta"] = {{"annotations", annotations}};
    return gs;
}

struct Fixture {
    Fixture() : client(context, clock, [this](const Json& e) { events.push_back(e); }) {
        client.ready_confirmed.connect([this] { ++ready; });
        client.assignment_received.connect([this](const Json& a) { assignments.push_back(a); });
        client.gameserver_updated.connect([this](const Json&) { ++updates; });
        client.shutdown_confirmed.connect([this] { ++shutdowns; });
    }
    // Control calls seen by the sidecar, health pings left out.
    std::vector<std::string> control_calls() const {
        std::vector<std::string> out;
        for (const auto& c : sidecar.calls()) {
            // Tests compare whole call lists, so a ping between two control calls would break
            // them. The last test counts the pings separately.
            if (c != "POST /health") out.push_back(c);
        }
        return out;
    }
    // Runs the ready network handlers first, then lets the client act on what they brought. The
    // manual clock stands still in here, so a poll or retry due later does not start, however long
    // the loop runs; `limit_ms` only bounds the wait.
    bool run_until(const std::function<bool()>& done, int limit_ms = 5000) {
        return test::poll_until(done, [this] {
            context.poll();
            client.process_frame();
        }, limit_ms);
    }
    std::size_t control_count() const { return control_calls().size(); }
    // Waits until no control action is in flight, so that the next publication starts from a quiet
    // client. The result is dropped: running out of time here shows up in the checks that follow.
    void settle() { run_until([this] { return client.action_in_flight().empty(); }); }

    test::FakeHttpServer sidecar;
    NetContext context;
    ManualClock clock{1000};
    std::vector<Json> events;
    std::vector<Json> assignments;
    int ready = 0;
    int updates = 0;
    int shutdowns = 0;
    // Declared last, so it is built after the context, the clock and the containers its callbacks
    // write to, and destroyed before them.
    AgonesRestClient client;
};

// Takes one match from Ready to shutdown. The sidecar reports the server as Ready until
// `allocated` flips, then as Allocated, with the assignment in its annotation both times.
TEST(AgonesRestClient, NormalMatchCallsInOrder) {
    Fixture f;
    const std::string assignment = R"({"match_id":"m-1"})";
    std::atomic<bool> allocated = false;
    f.sidecar.set_handler([&](const test::RecordedRequest& r) {
        if (r.target == "/gameserver") return test::FakeReply{200, gameserver(allocated, assignment).dump()};
        return test::FakeReply{};
    });
    ASSERT_TRUE(f.client.configure(f.sidecar.port));
    // Two calls come without a clock step: the Ready, and the first poll, which follows its
    // confirmation directly. The annotation is already there, but the state is not Allocated, so
    // no assignment may be emitted yet.
    ASSERT_TRUE(f.run_until([&] { return f.control_count() == 2 && f.client.action_in_flight().empty(); }));
    EXPECT_EQ(f.ready, 1);
    EXPECT_EQ(f.updates, 1);  // before allocation too
    EXPECT_TRUE(f.assignments.empty());
    allocated = true;
    // The next poll is due one second after the last. Without this step the new state would not be
    // fetched and the wait below would run out.
    f.clock.advance_ms(1000);
    ASSERT_TRUE(f.run_until([&] { return !f.assignments.empty(); }));
    EXPECT_EQ(f.assignments[0]["match_id"], "m-1");
    f.settle();
    f.client.publish_host_ready("m-1");
    // A second host-ready, for another id, must cause no write: the list below allows three
    // annotation writes in total, and the first carries m-1.
    f.client.publish_host_ready("ignored");
    ASSERT_TRUE(f.run_until([&] { return f.events.size() == 1; }));
    f.settle();
    f.client.publish_host_active("m-1");
    ASSERT_TRUE(f.run_until([&] { return f.events.size() == 2; }));
    f.settle();
    f.clock.advance_ms(1000);
    f.client.publish_result(Json{{"schema", 1}, {"match_id", "m-1"}, {"completed", true}});
    // The same rule for results: the first one given is kept, and the one for "other" must not
    // reach the sidecar.
    f.client.publish_result(Json{{"schema", 1}, {"match_id", "other"}});
    ASSERT_TRUE(f.run_until([&] { return f.events.size() == 3; }));
    f.settle();
    f.clock.advance_ms(1000);
    f.client.request_shutdown();
    ASSERT_TRUE(f.run_until([&] { return f.shutdowns == 1; }));
    EXPECT_EQ(f.assignments.size(), 1u);  // later polls never emit it again

    // Polls run between the publications; the order of everything else is fixed.
    const auto calls = f.control_calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "POST /ready");
    EXPECT_EQ(calls[1], "GET /gameserver");
    std::vector<std::string> writes;
    for (const auto& c : calls) {
        if (c != "GET /gameserver") writes.push_back(c);
    }
    const std::vector<std::string> expected = {"POST /ready", "PUT /metadata/annotation", "PUT /metadata/annotation",
                                               "PUT /metadata/annotation", "POST /shutdown"};
    EXPECT_EQ(writes, expected);
    std::vector<Json> bodies;
    for (const auto& r : f.sidecar.requests()) {
        if (r.target == "/metadata/annotation") {
            bodies.push_back(Json::parse(r.body));
            EXPECT_EQ(r.content_type, "application/json");
        }
        if (r.method == "GET") {
            EXPECT_EQ(r.content_type, "");
        }
    }
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0], (Json{{"key", "host-ready"}, {"value", "m-1"}}));
    EXPECT_EQ(bodies[1], (Json{{"key", "host-active"}, {"value", "m-1"}}));
    EXPECT_EQ(bodies[2]["key"], "match-result");
    // The result travels as canonical JSON text inside the string.
    EXPECT_EQ(bodies[2]["value"], R"({"completed":true,"match_id":"m-1","schema":1})");
    // Five writes give three events: Ready and shutdown are reported through their signals, the
    // annotation writes as events.
    std::vector<std::string> published;
    for (const auto& e : f.events) published.push_back(e["event"]);
    EXPECT_EQ(published, (std::vector<std::string>{"agones_host_ready_published", "agones_host_active_published",
                                                   "agones_result_published"}));
}

// The first Ready gets a 503, later ones succeed, and polls get a 500 whose body holds an upload
// token. Both failures must give an event, but only the Ready's body may be quoted in it.
TEST(AgonesRestClient, NoPollBeforeReadyAndFailuresRetryAfterASecond) {
    Fixture f;
    std::atomic<int> ready_answers = 0;
    f.sidecar.set_handler([&](const test::RecordedRequest& r) {
        // The target is tested first, so the counter moves for Ready calls alone and polls do not
        // use up the one failure.
        if (r.target == "/ready" && ready_answers++ == 0) return test::FakeReply{503, "sidecar busy"};
        if (r.target == "/gameserver") {
            Json gs = gameserver(true, R"({"replay_upload":{"token":"secret-token"}})");
            return test::FakeReply{500, gs.dump()};
        }
        return test::FakeReply{};
    });
    ASSERT_TRUE(f.client.configure(f.sidecar.port));
    ASSERT_TRUE(f.run_until([&] { return !f.events.empty(); }));
    EXPECT_EQ(f.events[0]["event"], "agones_control_failed");
    EXPECT_EQ(f.events[0]["action"], "ready");
    EXPECT_EQ(f.events[0]["response_code"], 503);
    EXPECT_EQ(f.events[0]["response"], "sidecar busy");
    f.settle();
    // Twenty rounds with the clock at rest must send nothing: the Ready is not due again, and
    // polling may not begin before a Ready is confirmed.
    for (int i = 0; i < 20; ++i) {
        f.context.poll();
        f.client.process_frame();
    }
    EXPECT_EQ(f.control_calls(), (std::vector<std::string>{"POST /ready"}));  // waits for the retry time
    // One step brings two calls. The Ready is retried because its second has passed, and the first
    // poll follows its success at once.
    f.clock.advance_ms(1000);
    ASSERT_TRUE(f.run_until([&] { return f.events.size() == 2; }));
    EXPECT_EQ(f.control_calls(), (std::vector<std::string>{"POST /ready", "POST /ready", "GET /gameserver"}));
    // A failed poll's answer may hold the assignment: never logged.
    EXPECT_EQ(f.events[1]["action"], "gameserver");
    EXPECT_EQ(f.events[1]["response"], "");
    for (const auto& r : f.sidecar.requests()) EXPECT_EQ(r.host, "127.0.0.1:" + std::to_string(f.sidecar.port));
}

TEST(AgonesRestClient, AFailedPollLogsAGatewayBodyButNeverTheGameServerObject) {
    // 6 + 300 + 7 = 313 characters, longer than the 256 that the matching case expects in the
    // event.
    const std::string long_page = "<html>" + std::string(300, 'x') + "</html>";
    struct Case {
        std::string body;
        std::string logged;
    };
    const Case cases[] = {
        {"upstream connect error", "upstream connect error"},
        {R"({"error":"sidecar not ready"})", R"({"error":"sidecar not ready"})"},
        {long_page, long_page.substr(0, 256)},
        {gameserver(true, R"({"match_id":"m-1"})").dump(), ""},
        {R"({"status":{"state":"Ready"}})", ""},
        // A game-server object cut short still names the annotations.
        {gameserver(true, R"({"match_id":"m-1"})").dump().substr(0, 60), ""},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case, so that `events[0]` belongs to this body. The Ready gets
        // the default reply and succeeds, which makes the failed poll the first event.
        Fixture f;
        f.sidecar.set_handler([&](const test::RecordedRequest& r) {
            if (r.target == "/gameserver") return test::FakeReply{502, c.body};
            return test::FakeReply{};
        });
        ASSERT_TRUE(f.client.configure(f.sidecar.port));
        ASSERT_TRUE(f.run_until([&] { return !f.events.empty(); })) << c.body;
        EXPECT_EQ(f.events[0]["action"], "gameserver");
        EXPECT_EQ(f.events[0]["response_code"], 502);
        EXPECT_EQ(f.events[0]["response"], c.logged) << c.body;
    }
}

// After a Ready that timed out the client cannot know whether it took effect, so it has to read
// the game server before it sends another. The two cases in the loop must end with a single Ready,
// the part after it with a second one.
TEST(AgonesRestClient, AReadyWhoseAnswerCameTooLateIsCheckedBeforeItIsSentAgain) {
    // The sidecar applies the first Ready at once but answers it after 2.9 s,
    // past the client's 2 s limit, and the cluster allocates the server at
    // 3 s. A Ready that reaches an allocated server turns it back to Ready.
    struct Case {
        const char* what;
        bool slow_first_ready;
    };
    for (const Case c : {Case{"late answer", true}, Case{"answer never sent", false}}) {
        Fixture f;
        // Guards `state`, which the cluster thread and the handler write and the test body reads
        // at the end.
        std::mutex lock;
        std::string state = "Scheduled";
        int readies = 0;
        const auto started = std::chrono::steady_clock::now();
        std::atomic<bool> allocated = false;
        std::thread cluster([&] {
            std::this_thread::sleep_until(started + std::chrono::milliseconds(3000));
            std::lock_guard<std::mutex> g(lock);
            state = "Allocated";
            allocated = true;
        });
        f.sidecar.set_handler([&](const test::RecordedRequest& r) {
            if (r.target == "/ready") {
                {
                    // Held for the update alone. The sleep below runs without it, so a late answer
                    // does not block the other users of the lock.
                    std::lock_guard<std::mutex> g(lock);
                    state = "Ready";
                    ++readies;
                }
                if (readies == 1) {
                    if (!c.slow_first_ready) return test::FakeReply{-1, ""};
                    std::this_thread::sleep_until(started + std::chrono::milliseconds(2900));
                }
                return test::FakeReply{};
            }
            if (r.target == "/gameserver") {
                std::lock_guard<std::mutex> g(lock);
                Json gs = gameserver(state == "Allocated", state == "Allocated" ? R"({"match_id":"m-1"})" : "");
                // The helper writes Allocated or Ready only; the real state may still be
                // Scheduled.
                gs["status"]["state"] = state;
                return test::FakeReply{200, gs.dump()};
            }
            return test::FakeReply{};
        });
        ASSERT_TRUE(f.client.configure(f.sidecar.port));
        // The request limit runs in real time while the manual clock stands still, so 4 s leave
        // room for the 2 s limit to pass.
        ASSERT_TRUE(f.run_until([&] { return !f.events.empty(); }, 4000)) << c.what;
        EXPECT_EQ(f.events[0]["action"], "ready");
        EXPECT_EQ(f.events[0]["request_result"], HttpResponse::RESULT_TIMEOUT);
        // Only the network context runs here. Without `process_frame` the client starts nothing
        // before the allocation at 3 s.
        ASSERT_TRUE(test::poll_until([&] { return allocated.load(); }, [&] { f.context.poll(); }, 4000));
        f.clock.advance_ms(1000);  // the retry is due
        ASSERT_TRUE(f.run_until([&] { return !f.assignments.empty(); })) << c.what;
        // Reading an allocated server counts as the confirmation: the signal fires once although
        // the Ready was not sent again.
        EXPECT_EQ(f.ready, 1) << c.what;
        EXPECT_EQ(f.assignments[0]["match_id"], "m-1");
        f.settle();
        const auto calls = f.control_calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "POST /ready"), 1) << c.what;
        {
            std::lock_guard<std::mutex> g(lock);
            // A second Ready would have gone through the handler above and set this back to Ready.
            EXPECT_EQ(state, "Allocated") << c.what;
        }
        // The thread uses locals of this round by reference, so it has to end before they do.
        cluster.join();
    }

    // A lost Ready that never reached the sidecar: the check reads the server
    // as not ready, and the Ready goes out again at once.
    Fixture f;
    std::atomic<int> readies = 0;
    f.sidecar.set_handler([&](const test::RecordedRequest& r) {
        if (r.target == "/ready" && readies++ == 0) return test::FakeReply{-1, ""};
        if (r.target == "/gameserver") {
            Json gs = gameserver(false, "");
            gs["status"]["state"] = "Scheduled";
            return test::FakeReply{200, gs.dump()};
        }
        return test::FakeReply{};
    });
    ASSERT_TRUE(f.client.configure(f.sidecar.port));
    ASSERT_TRUE(f.run_until([&] { return !f.events.empty(); }, 4000));
    // One step is enough for both remaining calls: the check is due now, and the repeated Ready
    // needs no further wait.
    f.clock.advance_ms(1000);
    ASSERT_TRUE(f.run_until([&] { return f.ready == 1; }));
    EXPECT_EQ(f.control_calls(), (std::vector<std::string>{"POST /ready", "GET /gameserver", "POST /ready"}));
}

TEST(AgonesRestClient, ShutdownGoesBeforeAPendingResultAndBadPortsStayIdle) {
    Fixture f;
    // Valid ports run from 1 to 65535, so these values lie just outside at both ends, plus a
    // negative one.
    for (const std::int64_t port : {0, 65536, -1}) EXPECT_FALSE(f.client.configure(port)) << port;
    for (int i = 0; i < 5; ++i) f.client.process_frame();
    EXPECT_TRUE(f.sidecar.calls().empty());
    // Both requests come before any port is set. They have to be kept until `configure` succeeds,
    // and the shutdown then goes out ahead of the result and of any Ready.
    f.client.publish_result(Json{{"schema", 1}});
    f.client.request_shutdown();
    ASSERT_TRUE(f.client.configure(f.sidecar.port));
    ASSERT_TRUE(f.run_until([&] { return f.shutdowns == 1; }));
    EXPECT_EQ(f.control_calls().front(), "POST /shutdown");
    EXPECT_EQ(f.sidecar.calls().size(), f.control_calls().size() + 1);  // the health ping
}

}  // namespace
}  // namespace qv
