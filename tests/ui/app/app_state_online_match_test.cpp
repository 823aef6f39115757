// One casual match end to end, everything real but the authority: the fake
// authority queues the player and answers the join with the game server it
// names and an admission ticket signed with the test authority key; the game
// server program runs on loopback with a test certificate, its match
// assigned by a stand-in orchestrator; the application object joins over
// secure WebSockets with the production transport, plays the bot-filled
// match to its result (through a dropped network and a fresh-ticket
// reconnect) and reads the confirmed result from the authority's match
// status. Both programs are stopped by their process ids.
#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "sim/commands.hpp"
#include "net/hosts/remote_match_host.hpp"
#include "server/agones_rest_client.hpp"
#include "tests/server/runtime_fixture.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/fake_http_server.hpp"
#include "tests/support/free_port.hpp"
#include "tests/support/tcp_cut_proxy.hpp"
#include "tests/support/test_pki.hpp"
#include "tests/ui/app/app_state_online_fixture.hpp"

namespace qv {
namespace {

using test::AppStateOnline;
using test::one;

const std::string MATCH_ID = "casual_e2e_1";
const std::string HOST_REVISION = "quorv-velkane-headless-v2";

class OnlineMatch : public AppStateOnline {
protected:
    // Frames until `done`, the test clock keeping pace with the wall clock.
    bool play(AppState& app, const std::function<bool()>& done, int limit_ms = 10000) {
        auto last = std::chrono::steady_clock::now();
        const auto end = last + std::chrono::milliseconds(limit_ms);
        while (std::chrono::steady_clock::now() < end) {
            const auto now = std::chrono::steady_clock::now();
            clock.advance_ms(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
            last = now;
            app.process_frame(0.016);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
};

TEST_F(OnlineMatch, ACasualMatchIsPlayedOnTheGameServerAndItsResultConfirmed) {
    test::TestPki pki("app_online_match");
    clock.set_unix_seconds(SystemClock::instance().unix_seconds());  // the tickets carry real times
    // The game server's certificate comes from the test CA, for a name the
    // environment pins.
    static const test::TestCa::Issued game_certificate =
        material.ca.issue("game_server", "DNS:game-server.quorv.test,IP:127.0.0.1");
    // The orchestrator assigns the match at once and keeps what the server publishes.
    const Json assignment = test::assignment("casual_ffa_v1", "kvx_arena_12:ffa_12", 12, {0}, MATCH_ID);
    test::FakeHttpServer sidecar([&](const test::RecordedRequest& r) {
        if (r.target != "/gameserver") return test::FakeReply{};
        const Json annotations{{AgonesRestClient::assignment_annotation(), assignment.dump()}};
        const Json gs{{"status", {{"state", "Allocated"}}}, {"object_meta", {{"annotations", annotations}}}};
        return test::FakeReply{200, gs.dump()};
    });
    const unsigned short port = test::free_port();
    test::ChildProcess server(QV_GAME_SERVER, {"QUORV_VELKANE_AUTHORITY_PUBLIC_KEY_PATH=" + pki.authority_public_path,
                                               "QUORV_VELKANE_GAME_TLS_CERT_PATH=" + game_certificate.cert_path,
                                               "QUORV_VELKANE_GAME_TLS_KEY_PATH=" + game_certificate.key_path,
                                               "QUORV_VELKANE_GAME_PORT=" + std::to_string(port),
                                               "AGONES_SDK_HTTP_PORT=" + std::to_string(sidecar.port)});
    ASSERT_TRUE(test::poll_until([&] { return server.event("game_server_ready").has_value(); }, [] {}, 15000))
        << server.stderr_text;

    // The client reaches the server through a relay that can drop the network.
    test::TcpCutProxy network(port);
    const std::int64_t now = SystemClock::instance().unix_seconds();
    const auto ticket_for = [&](const std::string& nonce) {
        return pki.authority.ticket({{"type", "match_admission_v1"}, {"match_id", MATCH_ID}, {"region_id", "finland-1"},
                                     {"client_revision", "2026.07.29"}, {"iat", now - 5}, {"exp", now + 600},
                                     {"nonce", nonce}, {"account_id", "acct-0"}, {"player_slot", 0}});
    };
    const std::string ticket = ticket_for("e2e-nonce-0");
    const std::string fresh_ticket = ticket_for("e2e-nonce-1");
    const auto session_for = [&](const std::string& token) {
        return Json{{"joined", true},
                    {"match_id", MATCH_ID},
                    {"mode_id", "casual_ffa_v1"},
                    {"player_slot", 0},
                    {"faction_id", "human"},
                    {"host_revision", HOST_REVISION},
                    {"host_endpoint", "wss://127.0.0.1:" + std::to_string(network.port) + "/match"},
                    {"map_variant_id", "kvx_arena_12:ffa_12"},
                    {"connection_token", token}};
    };
    // What the authority's match status says while the player is away.
    const Json away{{"match_id", MATCH_ID}, {"mode_id", "casual_ffa_v1"}, {"player_slot", 0}, {"status", "active"},
                    {"connection_state", "disconnected"}, {"connection_token", fresh_ticket}};
    const Json queued{{"state", "queued"}, {"mode_id", "casual_ffa_v1"}, {"ticket", {{"mode_id", "casual_ffa_v1"}}}};
    const Json found{{"state", "match"},
                     {"mode_id", "casual_ffa_v1"},
                     {"match", {{"match_id", MATCH_ID}, {"mode_id", "casual_ffa_v1"}, {"status", "active"}}}};
    // The authority learns the result from the orchestrator; until then its
    // match status reports the match under way.
    const std::string status_file = (dir / "authority_match_status.json").string();
    auto authority = material.start(online_scenario(
        {{"POST /v1/casual/queue", one({{"data", queued}})},
         {"GET /v1/casual/queue",
          Json::array({{{"data", {{"state", "idle"}, {"mode_id", "casual_ffa_v1"}}}}, {{"data", found}}})},
         {"POST /v1/matches/" + MATCH_ID + ":join",
          Json::array({{{"data", session_for(ticket)}}, {{"data", session_for(fresh_ticket)}}})},
         {"GET /v1/matches/" + MATCH_ID,
          Json::array({{{"data", away}},
                       {{"data", {{"match_id", MATCH_ID}, {"status", "active"}}}, {"data_file", status_file}}})}}));

    AtomicFile::write_text((packaged / "game_ca.pem").string(), AtomicFile::read_text(material.ca.ca_path).value_or(""));
    auto app = online_app(*authority,
                          {{"game_tls_ca_path", "game_ca.pem"}, {"game_tls_common_name", "game-server.quorv.test"}});
    std::vector<std::string> seen;
    app->remote_ranked_state_changed.connect([&](Json state) { seen.push_back(state.dump()); });
    std::shared_ptr<MatchHost> scene_host;
    app->open_match_scene = [&] { scene_host = app->take_pending_host(); };
    ASSERT_TRUE(play(*app, [&] {
        return app->public_services_online && app->remote_ranked_state.value("mode_id", "") == "casual_ffa_v1";
    })) << app->remote_service_status;
    ASSERT_EQ(app->remote_service_status["ranked_play_transport_configured"], true) << app->remote_service_status;

    // Queue; the poll finds the match and joins it; the first snapshot opens the scene.
    ASSERT_TRUE(app->request_remote_casual_queue("human", -1, "aegis_marshal", true)["started"].get<bool>());
    ASSERT_TRUE(play(*app, [&] { return scene_host != nullptr; }, 20000))
        << app->remote_ranked_state << server.stderr_text;
    EXPECT_EQ(app->take_pending_match_control_mode(), "semi_auto");
    auto* host = dynamic_cast<RemoteMatchHost*>(scene_host.get());
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(play(*app, [&] { return app->remote_ranked_state["state"] == "connected"; }));
    EXPECT_EQ(app->remote_ranked_state["session"]["match_id"], MATCH_ID);

    // The network drops; the player's reconnect fetches a fresh ticket and
    // resumes the same match on the server.
    network.cut();
    ASSERT_TRUE(play(*app, [&] { return app->remote_ranked_state["state"] == "disconnected"; }))
        << app->remote_ranked_state;
    const Json retry = host->reconnect_to_service();
    EXPECT_TRUE(retry["joined"].get<bool>()) << retry;
    ASSERT_TRUE(play(*app, [&] { return app->remote_ranked_state["state"] == "connected"; }, 15000))
        << app->remote_ranked_state << server.stderr_text;
    EXPECT_FALSE(app->remote_reconnect_running());
    EXPECT_EQ(request_count(*authority, "POST /v1/matches/" + MATCH_ID + ":disconnect"), 1u);
    EXPECT_EQ(request_count(*authority, "POST /v1/matches/" + MATCH_ID + ":join"), 2u);
    EXPECT_EQ(network.connections(), 2);

    // Play: a command through the host reaches the server, then the player gives up.
    std::vector<Json> snapshots;
    scene_host->snapshot_updated.connect([&](const Json& s) { snapshots.push_back(s); });
    ASSERT_TRUE(play(*app, [&] { return !snapshots.empty() && snapshots.back().value("tick", 0) > 3; }));
    EXPECT_TRUE(scene_host->submit_command(SimCommand::buy_peon(0))["accepted"].get<bool>());
    std::int64_t winner = -2;
    scene_host->match_ended.connect([&](std::int64_t w) { winner = w; });
    ASSERT_TRUE(host->surrender()["applied"].get<bool>());
    ASSERT_TRUE(play(*app, [&] { return app->remote_ranked_state["state"] == "completed"; }))
        << app->remote_ranked_state;
    EXPECT_NE(winner, -2);
    EXPECT_NE(winner, 0);
    EXPECT_EQ(app->remote_ranked_state["authority_confirmed"], false);
    const std::string digest = app->remote_ranked_state["result"].value("result_digest", "");
    ASSERT_EQ(digest.size(), 64u);

    // The orchestrator relays the server's published result to the authority.
    Json published;
    ASSERT_TRUE(play(*app, [&] {
        for (const auto& r : sidecar.requests()) {
            if (r.target != "/metadata/annotation") continue;
            const Json body = Json::parse(r.body);
            if (body.value("key", "") == "match-result") published = Json::parse(body["value"].get<std::string>());
        }
        return !published.is_null();
    }));
    ASSERT_TRUE(AtomicFile::write_text(status_file, Json{{"match_id", MATCH_ID},
                                                         {"status", "completed"},
                                                         {"result", published}}.dump()));
    ASSERT_TRUE(play(*app, [&] { return app->remote_ranked_state.value("authority_confirmed", false); }, 15000))
        << app->remote_ranked_state;
    EXPECT_EQ(app->remote_ranked_state["result"]["result_digest"], published["result_digest"]);
    EXPECT_EQ(published["result_digest"], digest);
    EXPECT_EQ(app->remote_ranked_state["result"]["winner_slot"], winner);
    const std::size_t polls = request_count(*authority, "GET /v1/matches/" + MATCH_ID);
    EXPECT_GE(polls, 1u);
    EXPECT_LE(polls, 12u);

    // The connection token stands in no record, signal, snapshot or log line.
    for (const std::string& token : {ticket, fresh_ticket}) {
        for (const std::string& state : seen) EXPECT_EQ(state.find(token), std::string::npos) << state;
        EXPECT_EQ(app->production_service_snapshot().dump().find(token), std::string::npos);
        for (const std::string& line : server.lines) EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(server.stderr_text.find(token), std::string::npos);
    }

    scene_host.reset();
    server.terminate();
    EXPECT_TRUE(server.wait(20000).has_value());
}

}  // namespace
}  // namespace qv
