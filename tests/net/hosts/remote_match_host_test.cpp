/*
 * Runs a remote match host against the production transport, with a fake peer standing in for the
 * socket. A test pushes server messages into the peer, and process_frame carries them through the
 * transport to the host, whose signals HostRig records. The order matters: attach, open the peer,
 * process a frame, push server_hello, process again, and only then is the match active. Snapshots
 * then replace one another by tick, and commands travel the other way. The cases also cover
 * refused sessions, map names, visual loadouts, closing and reconnecting.
 */
#include "net/hosts/remote_match_host.hpp"
#include "net/transport/production_ranked_match_transport.hpp"

#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "sim/visual_loadout.hpp"
#include "tests/support/fake_websocket_peer.hpp"

namespace qv {
namespace {

const std::string HOST_REVISION = "quorv-velkane-headless-v2";

// An invitation that the host accepts as it stands. Overrides replace whole top-level keys, so a
// case spells out only what it spoils. Slot 1 is used because a player id left at 0 would then be
// noticed.
Json invitation(const Json& overrides = Json::object()) {
    Json s{{"host_endpoint", "wss://game.example/match"},
           {"match_id", "m-1"},
           {"host_revision", HOST_REVISION},
           {"mode_id", "ranked_duel_v1"},
           {"player_slot", 1},
           {"connection_token", "claims-part_0123456789abcdef.signature~part"},
           {"map_variant_id", "kvx_arena_12:duel_ne_sw"}};
    for (auto it = overrides.begin(); it != overrides.end(); ++it) s[it.key()] = it.value();
    return s;
}

// The match id agrees with the invitation, and the caller supplies the server sequence. Fields are
// merged last and could replace any part of the envelope.
Json server_msg(const std::string& type, std::int64_t sequence, const Json& fields) {
    Json m{{"schema", 2}, {"type", type}, {"match_id", "m-1"}, {"server_sequence", sequence}};
    for (auto it = fields.begin(); it != fields.end(); ++it) m[it.key()] = it.value();
    return m;
}

// Members are built in the order they are declared. The peers must stay above the transport,
// because its constructor is given their factory.
struct HostRig {
    HostRig() : transport({HOST_REVISION}, peers.factory()) {
        host.snapshot_updated.connect([this](const Json& s) { published.push_back(s); });
        host.match_ended.connect([this](std::int64_t w) { winners.push_back(w); });
        host.connection_state_changed.connect([this](const Json& s) { states.push_back(s); });
    }
    // Brings the host to the active state. The first frame handles the opened socket and the
    // second the hello, which takes sequence 1.
    void go_active() {
        ASSERT_TRUE(host.attach_transport(&transport, invitation())["started"].get<bool>());
        peers.last().open();
        transport.process_frame();
        peers.last().push(server_msg("server_hello", 1, {{"player_slot", 1}, {"host_revision", HOST_REVISION}, {"accepted", true}}));
        transport.process_frame();
    }
    // Sends a full snapshot with a digest taken from the same Json. The counter starts at 1, the
    // hello's number, and is raised before use, so the first snapshot after go_active has sequence
    // 2.
    void deliver(const Json& snapshot) {
        peers.last().push(server_msg("snapshot", ++sequence, {{"tick", snapshot.value("tick", 0)}, {"snapshot_kind", "full"},
                                                              {"state_hash", Digest::canonical_digest(snapshot)},
                                                              {"snapshot", snapshot}}));
        transport.process_frame();
    }
    test::FakePeerFactory peers;
    ProductionRankedMatchTransport transport;
    RemoteMatchHost host;
    std::vector<Json> published, states;
    std::vector<std::int64_t> winners;
    std::int64_t sequence = 1;
};

TEST(RemoteMatchHost, AttachRefusesBadSessionsWithoutTouchingTheTransport) {
    HostRig r;
    EXPECT_EQ(r.host.attach_transport(nullptr, invitation())["error"], "remote_transport_invalid");
    EXPECT_EQ(r.host.attach_transport(&r.transport, invitation({{"player_slot", 0}, {"mode_id", ""}}))["error"],
              "remote_session_invalid");
    EXPECT_EQ(r.host.attach_transport(&r.transport, invitation({{"match_id", "  "}}))["error"], "remote_session_invalid");
    // No peer was created, so these sessions were refused before any socket was requested.
    EXPECT_TRUE(r.peers.peers.empty());
    EXPECT_EQ(r.host.transport, nullptr);
    // The transport's own refusal detaches too.
    EXPECT_EQ(r.host.attach_transport(&r.transport, invitation({{"host_endpoint", "ws://x/"}}))["error"],
              "ranked_host_endpoint_invalid");
    EXPECT_EQ(r.host.transport, nullptr);
}

// Whatever stands before the colon is replaced by the canonical map. The variant after it is kept
// with its spaces trimmed, and an empty variant drops the colon too. The metadata can be read
// straight after attaching, with no connection open.
TEST(RemoteMatchHost, MapVariantsAreAlwaysOnTheCanonicalMap) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"other_map:duel_ne_sw", "kvx_arena_12:duel_ne_sw"}, {"kvx_arena_12", "kvx_arena_12"},
        {"kvx_arena_12:", "kvx_arena_12"}, {"", "kvx_arena_12"}, {"x: duel_nw_se ", "kvx_arena_12:duel_nw_se"},
    };
    for (const auto& [raw, expected] : cases) {
        HostRig r;
        r.host.attach_transport(&r.transport, invitation({{"map_variant_id", raw}}));
        const Json meta = r.host.get_match_metadata();
        EXPECT_EQ(meta["map_variant_id"], expected) << raw;
        EXPECT_EQ(meta["map_id"], "kvx_arena_12") << raw;
        EXPECT_EQ(meta["mode_id"], "ranked_duel_v1");
    }
}

TEST(RemoteMatchHost, PlaysThroughTheMatchHostInterface) {
    HostRig r;
    MatchHost& host = r.host;  // the scene sees only this
    ASSERT_TRUE(r.host.attach_transport(&r.transport, invitation())["started"].get<bool>());
    EXPECT_EQ(host.human_player_id, 1);
    EXPECT_TRUE(host.get_latest_snapshot().empty());
    SimCommand cmd;
    cmd.type = "buy_peon";
    cmd.player_id = 1;
    // Attached is not yet active: until the server's hello has arrived, commands are turned away
    // with the reason connecting.
    EXPECT_EQ(host.submit_command(cmd), (Json{{"accepted", false}, {"reason", "remote_match_connecting"}}));
    r.peers.last().open();
    r.transport.process_frame();
    r.peers.last().push(server_msg("server_hello", 1, {{"player_slot", 1}, {"host_revision", HOST_REVISION}, {"accepted", true}}));
    r.transport.process_frame();
    EXPECT_TRUE(r.host.connected);
    EXPECT_EQ(r.states.back()["state"], "active");
    const Json sent = host.submit_command(cmd);
    EXPECT_TRUE(sent["accepted"].get<bool>());
    EXPECT_EQ(sent["reason"], "");
    // The command carried no id of its own, so 1 is the first number given out on this side.
    EXPECT_EQ(sent["command_id"], 1);
    cmd.player_id = 0;
    EXPECT_EQ(host.submit_command(cmd)["reason"], "ranked_command_player_mismatch");

    r.deliver(Json{{"tick", 10}, {"players", Json::array()}});
    // An older snapshot can only come from an earlier connection's packets.
    r.transport.snapshot_received.emit(Json{{"snapshot", {{"tick", 8}}}});
    r.transport.snapshot_received.emit(Json{{"snapshot", "not a dictionary"}});
    r.deliver(Json{{"tick", 10}, {"marker", 2}});
    ASSERT_EQ(r.published.size(), 2u);  // the older one is dropped, an equal tick published again
    EXPECT_EQ(host.get_latest_snapshot()["marker"], 2);
    // The snapshot had no units, and the host adds an empty array, so the scene can loop over the
    // list without first checking for it.
    EXPECT_EQ(host.get_latest_snapshot()["units"], Json::array());
    EXPECT_FALSE(host.is_over());
    host.advance(0.016);  // nothing happens in transport mode
    EXPECT_EQ(r.published.size(), 2u);

    // The end of the match is sent twice with new sequence numbers, yet match_ended must fire
    // once.
    for (int i = 0; i < 2; ++i) {
        r.peers.last().push(server_msg("match_complete", ++r.sequence,
                                       {{"winner_slot", 1}, {"winner_team", 1}, {"result_digest", std::string(64, 'a')}}));
        r.transport.process_frame();
    }
    EXPECT_EQ(r.winners, (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(host.is_over());
    // No delivered snapshot said that the match was over. The host writes the end and the winner
    // into the latest one it holds.
    EXPECT_TRUE(host.get_latest_snapshot()["over"].get<bool>());
    EXPECT_EQ(host.get_latest_snapshot()["winner"], 1);
    EXPECT_FALSE(host.save_to_file("/tmp/never_written.json"));
}

// The loadout is worked out once per player from upgrades and race, then copied to records that
// name that player: units by owner_id, bases and barricades by player_id.
TEST(RemoteMatchHost, AddsEachPlayersVisualLoadoutToItsRecords) {
    HostRig r;
    r.go_active();
    const Json upgrades{{"weapon", 3.0}, {"wall_fortify", 2}};
    const Json snapshot{
        {"tick", 4},
        {"players", Json::array({{{"id", 0}, {"race_id", "orc"}, {"upgrades", upgrades}}, {{"id", 1}}, "junk"})},
        {"units", Json::array({{{"id", 5}, {"owner_id", 0}}, {{"id", 6}, {"owner_id", 7}}})},
        {"bases", Json::array({{{"player_id", 0}}, {{"player_id", 1}}})},
        {"barricades", Json::array({{{"player_id", 0}, {"structure_kind", "tower"}}})},
        {"traders", Json::array({{{"x", 1}, {"player_id", 0}}})}};
    r.deliver(snapshot);
    const Json& s = r.host.get_latest_snapshot();
    const Json orc = *VisualLoadout::for_player(upgrades, "orc");
    // Player 1 has neither race nor upgrades in the snapshot and is treated as a human with none.
    const Json human = *VisualLoadout::for_player(Json::object(), "human");
    EXPECT_EQ(s["players"][0]["visual_loadout"], orc);
    EXPECT_EQ(s["players"][1]["visual_loadout"], human);
    // An entry that is not an object passes through unchanged and keeps its place in the list.
    EXPECT_EQ(s["players"][2], "junk");
    EXPECT_EQ(s["units"][0]["visual_loadout"], orc);
    // Owner 7 matches no player, so the unit is left without a loadout instead of being given a
    // default one.
    EXPECT_FALSE(s["units"][1].contains("visual_loadout"));
    EXPECT_EQ(s["bases"][0]["visual_loadout"], orc);
    EXPECT_EQ(s["bases"][1]["visual_loadout"], human);
    EXPECT_EQ(s["barricades"][0]["visual_loadout"], orc);
    EXPECT_EQ(s["spruckeries"], Json::array());
    // Traders are not among the lists that receive loadouts, even when a record carries a known
    // player_id.
    EXPECT_FALSE(s["traders"][0].contains("visual_loadout"));
}

TEST(RemoteMatchHost, ShutdownClosesWithTheReasonAndDetaches) {
    HostRig r;
    r.go_active();
    // Giving up is only a request to the server. The host stays attached until shutdown is called.
    EXPECT_EQ(r.host.surrender(), (Json{{"applied", true}, {"error", ""}}));
    EXPECT_EQ(r.host.shutdown("remote_match_player_exit"), (Json{{"applied", true}}));
    // Code 1000 is the normal WebSocket closure, and the caller's reason goes out with it.
    EXPECT_EQ(r.peers.last().close_code_sent, 1000);
    EXPECT_EQ(r.peers.last().close_reason_sent, "remote_match_player_exit");
    EXPECT_EQ(r.host.transport, nullptr);
    SimCommand cmd;
    cmd.type = "buy_peon";
    cmd.player_id = 1;
    // After detaching, commands answer not_connected, while surrender and reconnect answer
    // missing_service. Callers that compare these texts must expect both.
    EXPECT_EQ(r.host.submit_command(cmd)["reason"], "not_connected");
    EXPECT_EQ(r.host.surrender()["error"], "missing_service");
    EXPECT_EQ(r.host.reconnect_to_service()["error"], "missing_service");
}

TEST(RemoteMatchHost, ReconnectGoesThroughTheTransport) {
    HostRig r;
    r.go_active();
    EXPECT_EQ(r.host.reconnect_to_service(), (Json{{"joined", false}, {"error", "ranked_session_already_active"}}));
    // Code 1006 stands for a connection lost without a closing handshake, which leads to a retry
    // and not to the end of the match.
    r.peers.last().server_close(1006, "");
    r.transport.process_frame();  // self-driven path: a retry is scheduled
    EXPECT_FALSE(r.host.connected);
    // The transport is still attached, so the error is match_not_active and not missing_service.
    EXPECT_EQ(r.host.surrender()["error"], "match_not_active");
    // No new hello has arrived yet, so joined means that the attempt was started, not that the
    // match is active again.
    EXPECT_EQ(r.host.reconnect_to_service(), (Json{{"joined", true}, {"error", ""}}));
}

}  // namespace
}  // namespace qv
