// The game server program, run as the orchestrator runs it: its own process,
// configured by its environment, reached over TLS on loopback by our own
// ranked match transport, stopped by its process id.
#include <gtest/gtest.h>

#include <fstream>

#include "core/atomic_file.hpp"
#include "net/transport/production_ranked_match_transport.hpp"
#include "server/agones_rest_client.hpp"
#include "tests/server/runtime_fixture.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/fake_http_server.hpp"
#include "tests/support/free_port.hpp"
#include "tests/support/poll_until.hpp"
#include "tests/support/test_pki.hpp"

namespace qv {
namespace {

const std::string HOST_REVISION = "quorv-velkane-headless-v2";
const std::string UPLOAD_TOKEN = "upload-bearer-token-7f3a";

// No assignment is included: each test adds its own, or leaves it out so that the server has to
// get it from the orchestrator.
std::vector<std::string> base_env(const test::TestPki& pki, unsigned short port) {
    return {"QUORV_VELKANE_AUTHORITY_PUBLIC_KEY_PATH=" + pki.authority_public_path,
            "QUORV_VELKANE_GAME_TLS_CERT_PATH=" + pki.cert_path, "QUORV_VELKANE_GAME_TLS_KEY_PATH=" + pki.key_path,
            "QUORV_VELKANE_GAME_PORT=" + std::to_string(port)};
}

// One player's client: the project's transport with its own certificate check.
struct Player {
    // The callbacks capture this, so a Player must stay where it was built and not be copied or
    // moved. The endpoint in join() is a bare address, while the name localhost is passed here
    // along with the certificate file.
    Player(const test::TestPki& pki, std::int64_t slot_) : slot(slot_), transport({HOST_REVISION}, nullptr, pki.cert_path, "localhost") {
        transport.snapshot_received.connect([this](const Json& s) { snapshots.push_back(s); });
        transport.command_acknowledged.connect([this](const Json& a) { acks.push_back(a); });
        transport.match_completed.connect([this](const Json& r) { results.push_back(r); });
        // State changes without an error field are dropped, so an empty errors list at the end
        // means that no state change reported one.
        transport.session_state_changed.connect([this](const Json& s) {
            if (s.contains("error")) errors.push_back(s["error"]);
        });
    }
    // The ticket and the session settings must name the same match and slot, so both are filled
    // from the same values. The system clock is used because a separate process reads the ticket:
    // issued 5 s ago and expiring in 300, it covers a window of 305 s. The call only starts the
    // connection; frames have to be processed before the state becomes active.
    Json join(const test::TestPki& pki, unsigned short port, const std::string& match_id, const std::string& nonce) {
        const std::int64_t now = SystemClock::instance().unix_seconds();
        const Json claims{{"type", "match_admission_v1"}, {"match_id", match_id}, {"region_id", "finland-1"},
                          {"client_revision", "2026.07.29"}, {"iat", now - 5}, {"exp", now + 300},
                          {"nonce", nonce}, {"account_id", "acct-" + std::to_string(slot)}, {"player_slot", slot}};
        return transport.connect_session({{"host_endpoint", "wss://127.0.0.1:" + std::to_string(port) + "/match"},
                                          {"match_id", match_id},
                                          {"host_revision", HOST_REVISION},
                                          {"mode_id", "ranked_duel_v1"},
                                          {"player_slot", slot},
                                          {"connection_token", pki.authority.ticket(claims)}});
    }
    std::size_t deltas() const {
        std::size_t n = 0;
        for (const auto& s : snapshots) n += s["snapshot_kind"] == "delta" ? 1 : 0;
        return n;
    }
    std::int64_t slot;
    ProductionRankedMatchTransport transport;
    std::vector<Json> snapshots, acks, results, errors;
};

TEST(GameServerProgram, StartupFailuresExitNonZeroWithTheirCode) {
    test::TestPki pki("program_startup");
    const std::string garbage = pki.dir + "/garbage.pem";
    AtomicFile::write_text(garbage, "not a pem file");
    const std::string assignment = "QUORV_VELKANE_MATCH_ASSIGNMENT=" + test::ranked_duel().dump();
    test::FakeHttpServer occupant;  // a port something already listens on
    struct Case {
        std::vector<std::string> env;
        std::string error;
    };
    // One port serves all the cases because each server is waited for before the next one starts.
    const unsigned short port = test::free_port();
    const std::string key = "QUORV_VELKANE_AUTHORITY_PUBLIC_KEY_PATH=" + pki.authority_public_path;
    const std::string cert = "QUORV_VELKANE_GAME_TLS_CERT_PATH=" + pki.cert_path;
    const std::string tls_key = "QUORV_VELKANE_GAME_TLS_KEY_PATH=" + pki.key_path;
    const std::string port_var = "QUORV_VELKANE_GAME_PORT=" + std::to_string(port);
    // Each row spoils one part of the setup, so a single code is expected. The second row shows
    // that local mode still needs the authority key. The public key given as the TLS key is a
    // readable PEM file but not a private key. 70000 is above 65535, the highest port, and 77x
    // starts as a number but does not end as one. 98 is the Linux errno for an address in use,
    // caused here by the occupant.
    const std::vector<Case> cases = {
        {{cert, tls_key, port_var, assignment}, "authority_public_key_missing"},
        {{"QUORV_VELKANE_ALLOW_INSECURE_LOCAL=true", port_var, assignment}, "authority_public_key_missing"},
        {{"QUORV_VELKANE_AUTHORITY_PUBLIC_KEY_PATH=" + garbage, cert, tls_key, port_var, assignment},
         "authority_public_key_parse_failed"},
        {{key, cert, port_var, assignment}, "game_tls_required"},
        {{key, "QUORV_VELKANE_GAME_TLS_CERT_PATH=" + garbage, tls_key, port_var, assignment}, "game_tls_parse_failed"},
        {{key, cert, "QUORV_VELKANE_GAME_TLS_KEY_PATH=" + pki.authority_public_path, port_var, assignment},
         "game_tls_parse_failed"},
        {{key, cert, tls_key, "QUORV_VELKANE_GAME_PORT=70000", assignment}, "game_port_invalid"},
        {{key, cert, tls_key, "QUORV_VELKANE_GAME_PORT=0", assignment}, "game_port_invalid"},
        {{key, cert, tls_key, "QUORV_VELKANE_GAME_PORT=77x", assignment}, "game_port_invalid"},
        {{key, cert, tls_key, "QUORV_VELKANE_GAME_PORT=" + std::to_string(occupant.port), assignment}, "listen_failed:98"},
        {{key, cert, tls_key, port_var}, "match_assignment_invalid"},
        {{key, cert, tls_key, port_var, "QUORV_VELKANE_MATCH_ASSIGNMENT=[1]"}, "match_assignment_invalid"},
        {{key, cert, tls_key, port_var, "QUORV_VELKANE_MATCH_ASSIGNMENT={\"match_id\":\"x\",\"mode_id\":\"chess\"}"},
         "mode_id_invalid"},
        {{key, cert, tls_key, port_var, "AGONES_SDK_HTTP_PORT=70000"}, "agones_sdk_port_invalid"},
    };
    for (const auto& c : cases) {
        test::ChildProcess server(QV_GAME_SERVER, c.env);
        // An empty status means the program is still running after 10 s; the ASSERT then leaves
        // the test before the value is read.
        const auto status = server.wait(10000);
        ASSERT_TRUE(status.has_value()) << c.error;
        EXPECT_EQ(*status, 1) << c.error;
        // The code must show up twice: in a JSON event that can be parsed and in a plain sentence
        // on stderr.
        const auto line = server.event("game_server_startup_failed");
        ASSERT_TRUE(line.has_value()) << c.error << ": " << server.stderr_text;
        EXPECT_EQ((*line)["error"], c.error);
        EXPECT_NE(server.stderr_text.find("Quorv Velkane game server startup failed: " + c.error), std::string::npos);
    }
}

TEST(GameServerProgram, InsecureLocalModeAndAssignmentPrecedence) {
    test::TestPki pki("program_insecure");
    const std::string path = pki.dir + "/assignment.json";
    // The file and the variable carry different match ids, so the ready event tells which of the
    // two was used.
    AtomicFile::write_text(path, test::ranked_duel("from-file").dump());
    const unsigned short port = test::free_port();
    // A certificate is given without its key, which is an error in the startup cases; the local
    // flag, here in capitals, lets the server start without TLS instead.
    test::ChildProcess server(QV_GAME_SERVER, {"QUORV_VELKANE_AUTHORITY_PUBLIC_KEY_PATH=" + pki.authority_public_path,
                                               "QUORV_VELKANE_GAME_TLS_CERT_PATH=" + pki.cert_path,
                                               "QUORV_VELKANE_ALLOW_INSECURE_LOCAL=TRUE",
                                               "QUORV_VELKANE_GAME_PORT=" + std::to_string(port),
                                               "QUORV_VELKANE_MATCH_ASSIGNMENT=" + test::ranked_duel("from-env").dump(),
                                               "QUORV_VELKANE_MATCH_ASSIGNMENT_PATH=" + path});
    ASSERT_TRUE(test::poll_until([&] { return server.event("game_server_ready").has_value(); }, [] {}, 10000))
        << server.stderr_text;
    const Json ready = *server.event("game_server_ready");
    EXPECT_EQ(ready["match_id"], "from-env");
    EXPECT_EQ(ready["tls"], false);
    EXPECT_EQ(ready["allocation"], "environment");
    EXPECT_EQ(ready["port"], port);
    // Without TLS it listens on loopback only.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor probe(io);
    boost::system::error_code ec;
    probe.open(boost::asio::ip::tcp::v4());
    // Another loopback address is free on that port only when the server did
    // not take every address (0.0.0.0).
    probe.bind({boost::asio::ip::make_address("127.0.0.2"), port}, ec);
    EXPECT_FALSE(ec) << "the insecure server holds more than 127.0.0.1";
    server.terminate();
    EXPECT_EQ(server.wait(5000), 0);
}

TEST(GameServerProgram, TwoClientsPlayARankedDuelToAVerifiedReplay) {
    test::TestPki pki("program_e2e");
    test::FakeHttpServer sink([](const test::RecordedRequest&) { return test::FakeReply{201, "{}"}; });
    Json assignment = test::ranked_duel("match-e2e-1");
    // The upload address and token reach the server only as part of the assignment; the sink's 201
    // is the code expected later in the completion event.
    assignment["replay_upload"] = {{"url", sink.url("/replays")}, {"token", UPLOAD_TOKEN}};
    const unsigned short port = test::free_port();
    auto env = base_env(pki, port);
    env.push_back("QUORV_VELKANE_MATCH_ASSIGNMENT=" + assignment.dump());
    test::ChildProcess server(QV_GAME_SERVER, env);
    ASSERT_TRUE(test::poll_until([&] { return server.event("game_server_ready").has_value(); }, [] {}, 10000))
        << server.stderr_text;

    Player p0(pki, 0);
    Player p1(pki, 1);
    // This is the step handed to the polls below. It advances both clients each time, because the
    // waits depend on messages reaching both sides of the match.
    auto frame = [&] {
        p0.transport.process_frame();
        p1.transport.process_frame();
    };
    ASSERT_TRUE(p0.join(pki, port, "match-e2e-1", "nonce-p0")["started"].get<bool>());
    ASSERT_TRUE(p1.join(pki, port, "match-e2e-1", "nonce-p1")["started"].get<bool>());
    ASSERT_TRUE(test::poll_until([&] { return p0.transport.state() == "active" && p1.transport.state() == "active" &&
                                              !p0.snapshots.empty() && !p1.snapshots.empty(); },
                                 frame, 10000))
        << p0.transport.state() << " " << p1.transport.state();
    EXPECT_EQ(p0.snapshots[0]["snapshot_kind"], "full");
    EXPECT_TRUE(p0.snapshots[0]["snapshot"].contains("units"));

    // Commands and their acknowledgements, both ways verified by the server.
    const Json buy{{"type", "buy_peon"}, {"player_id", 0}, {"payload", Json::object()}};
    // The first snapshot may still be of tick 0; waiting for a later one means the commands go to
    // a match that is already running.
    ASSERT_TRUE(test::poll_until([&] { return !p0.snapshots.empty() && p0.snapshots.back()["tick"] > 0; }, frame, 5000));
    // The accepted flag here is the client's own answer to submitting; the server's verdict
    // arrives later as an acknowledgement in acks.
    EXPECT_TRUE(p0.transport.submit_command(buy)["accepted"].get<bool>());
    EXPECT_TRUE(p1.transport.submit_command({{"type", "set_army_control_mode"}, {"player_id", 1},
                                             {"payload", {{"mode", "manual"}}}})["accepted"].get<bool>());
    ASSERT_TRUE(test::poll_until([&] { return !p0.acks.empty() && !p1.acks.empty(); }, frame, 5000));
    // Command ids start at 1. For the purchase only the id is checked, while p1's mode change must
    // also have been accepted.
    EXPECT_EQ(p0.acks[0]["command_id"], 1);
    EXPECT_TRUE(p1.acks[0]["accepted"].get<bool>()) << p1.acks[0].dump();
    ASSERT_TRUE(test::poll_until([&] { return p0.deltas() >= 3 && p1.deltas() >= 3; }, frame, 10000));

    EXPECT_TRUE(p1.transport.surrender()["accepted"].get<bool>());
    ASSERT_TRUE(test::poll_until([&] { return !p0.results.empty() && !p1.results.empty(); }, frame, 5000));
    EXPECT_EQ(p0.results[0]["winner_slot"], 0);
    // Equal digests show that both players were told the same result, not merely the same winner.
    EXPECT_EQ(p1.results[0]["result_digest"], p0.results[0]["result_digest"]);
    // The text after the check is evaluated only when it fails, so errors[0] is never read from an
    // empty list.
    EXPECT_TRUE(p0.errors.empty()) << p0.errors[0].dump();
    EXPECT_TRUE(p1.errors.empty()) << p1.errors[0].dump();

    ASSERT_TRUE(test::poll_until([&] { return server.event("replay_upload_completed").has_value(); }, frame, 10000))
        << server.stderr_text;
    EXPECT_EQ((*server.event("replay_upload_completed"))["response_code"], 201);
    const auto uploads = sink.requests();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].method, "POST");
    EXPECT_EQ(uploads[0].target, "/replays");
    EXPECT_EQ(uploads[0].authorization, "Bearer " + UPLOAD_TOKEN);
    EXPECT_EQ(uploads[0].content_type, "application/json");
    // The server was given the token in its environment, so its event lines and its stderr are
    // both searched for it.
    for (const auto& line : server.lines) EXPECT_EQ(line.find(UPLOAD_TOKEN), std::string::npos) << line;
    EXPECT_EQ(server.stderr_text.find(UPLOAD_TOKEN), std::string::npos);

    const std::string artifact = pki.dir + "/replay.json";
    // The body is saved just as it was uploaded, so the verifier replays what the server sent and
    // not a copy written out again from parsed JSON.
    ASSERT_TRUE(AtomicFile::write_text(artifact, uploads[0].body));
    test::ChildProcess verifier(QV_REPLAY_VERIFIER, {}, {artifact});
    EXPECT_EQ(verifier.wait(60000), 0) << (verifier.events().empty() ? "" : verifier.lines[0]);
    const Json replay = Json::parse(uploads[0].body);
    EXPECT_EQ(replay["match_id"], "match-e2e-1");

    server.terminate();
    EXPECT_EQ(server.wait(5000), 0);
    ASSERT_TRUE(test::poll_until([&] { return !p0.transport.frame_callback_enabled(); }, frame, 3000));
    EXPECT_EQ(p0.transport.state(), "completed");  // the shutdown close leaves it completed
}

TEST(GameServerProgram, OrchestratedModeReportsAndShutsDownAfterTheDrain) {
    test::TestPki pki("program_agones");
    const Json assignment = test::ranked_duel("match-agones-1");
    // The sidecar's handler uses these flags while the test thread is waiting or changing them, so
    // they are atomic. They are declared before the sidecar, whose handler refers to them, and so
    // outlive it.
    std::atomic<bool> active_published = false;
    std::atomic<bool> allocated = false;
    // The handler plays the orchestrator in steps: it reports Ready until allocated is set, then
    // Allocated with the assignment as an annotation, and it adds the surrender of slot 1 once the
    // server has published host-active. The server learns of each change when it next reads
    // /gameserver. Other targets get the default reply.
    test::FakeHttpServer sidecar([&](const test::RecordedRequest& r) {
        if (r.target == "/metadata/annotation" && r.body.find("host-active") != std::string::npos) active_published = true;
        if (r.target != "/gameserver") return test::FakeReply{};
        Json annotations = Json::object();
        if (allocated) annotations[AgonesRestClient::assignment_annotation()] = assignment.dump();
        // The orchestrator relays a surrender vote once the match runs.
        if (active_published) annotations[AgonesRestClient::annotation_key("surrender-slot")] = "1";
        const Json gs{{"status", {{"state", allocated ? "Allocated" : "Ready"}}},
                      {"object_meta", {{"annotations", annotations}}}};
        return test::FakeReply{200, gs.dump()};
    });
    const unsigned short port = test::free_port();
    auto env = base_env(pki, port);
    env.push_back("AGONES_SDK_HTTP_PORT=" + std::to_string(sidecar.port));
    test::ChildProcess server(QV_GAME_SERVER, env);
    ASSERT_TRUE(test::poll_until([&] { return server.event("agones_ready").has_value(); }, [] {}, 10000))
        << server.stderr_text;
    EXPECT_EQ((*server.event("game_server_listening"))["allocation"], "agones");
    // This is set only after the server has reported ready, so until then its reads show Ready and
    // no assignment.
    allocated = true;
    ASSERT_TRUE(test::poll_until([&] { return server.event("game_server_ready").has_value(); }, [] {}, 10000));
    EXPECT_EQ((*server.event("game_server_ready"))["allocation"], "agones");

    Player p0(pki, 0);
    Player p1(pki, 1);
    auto frame = [&] {
        p0.transport.process_frame();
        p1.transport.process_frame();
    };
    p0.join(pki, port, "match-agones-1", "n0");
    p1.join(pki, port, "match-agones-1", "n1");
    ASSERT_TRUE(test::poll_until([&] { return !p0.results.empty() && !p1.results.empty(); }, frame, 20000));
    EXPECT_EQ(p0.results[0]["winner_slot"], 0);  // slot 1 surrendered through the annotation
    ASSERT_TRUE(test::poll_until([&] { return server.event("agones_result_published").has_value(); }, frame, 5000));
    // Shutdown only after the 15 s drain.
    const auto published_at = std::chrono::steady_clock::now();
    // The limit covers the 15 s drain and leaves 10 s for the shutdown itself.
    const auto status = server.wait(25000);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    // The start is taken when this test notices the event, somewhat after the server published it,
    // so the measured wait can be shorter than 15 s; the bound of 13 s allows 2 s for that.
    EXPECT_GE(std::chrono::steady_clock::now() - published_at, std::chrono::milliseconds(13000));
    EXPECT_TRUE(server.event("agones_shutdown_confirmed").has_value());

    std::vector<std::string> writes;
    std::vector<Json> annotation_bodies;
    for (const auto& r : sidecar.requests()) {
        // Health calls and polls repeat over time, so their number differs from run to run.
        // Without them the remaining requests have a fixed order that can be compared exactly.
        if (r.target == "/health" || r.target == "/gameserver") continue;
        writes.push_back(r.method + " " + r.target);
        if (r.target == "/metadata/annotation") annotation_bodies.push_back(Json::parse(r.body));
    }
    EXPECT_EQ(writes, (std::vector<std::string>{"POST /ready", "PUT /metadata/annotation", "PUT /metadata/annotation",
                                                "PUT /metadata/annotation", "POST /shutdown"}));
    ASSERT_EQ(annotation_bodies.size(), 3u);
    EXPECT_EQ(annotation_bodies[0], (Json{{"key", "host-ready"}, {"value", "match-agones-1"}}));
    EXPECT_EQ(annotation_bodies[1], (Json{{"key", "host-active"}, {"value", "match-agones-1"}}));
    EXPECT_EQ(annotation_bodies[2]["key"], "match-result");
    // The annotation's value is itself JSON held in a string, so it needs a second parse.
    const Json result = Json::parse(annotation_bodies[2]["value"].get<std::string>());
    EXPECT_EQ(result["completed"], true);
    EXPECT_EQ(result["winner_slot"], 0);
    EXPECT_EQ(result["result_digest"], p0.results[0]["result_digest"]);
    // No poll before the sidecar confirmed ready.
    const auto calls = sidecar.calls();
    const auto first_poll = std::find(calls.begin(), calls.end(), "GET /gameserver");
    const auto first_ready = std::find(calls.begin(), calls.end(), "POST /ready");
    // Both distances are positions in the call list: with POST /ready at 0 and the first poll at
    // 2, 0 is less than 2 and the check passes. A missing POST /ready would give the size of the
    // list and fail.
    EXPECT_LT(first_ready - calls.begin(), first_poll - calls.begin());
}

}  // namespace
}  // namespace qv
