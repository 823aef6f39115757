#include "net/transport/production_ranked_match_transport.hpp"

#include <gtest/gtest.h>

#include "core/plain_text.hpp"
#include "core/digest.hpp"
#include "tests/support/fake_websocket_peer.hpp"
#include "tests/support/test_pki.hpp"

namespace qv {
namespace {

using Transport = ProductionRankedMatchTransport;
const std::string TOKEN = "claims-part_0123456789abcdef.signature~part";
const std::string HOST_REVISION = "quorv-velkane-headless-v2";

Json session(const Json& overrides = Json::object()) {
    Json s{{"host_endpoint", "wss://game.example:7777/match?region=fi"},
           {"match_id", "m-1"},
           {"host_revision", HOST_REVISION},
           {"mode_id", "ranked_duel_v1"},
           {"player_slot", 0},
           {"connection_token", TOKEN},
           {"map_variant_id", "kvx_arena_12:duel_nw_se"}};
    for (auto it = overrides.begin(); it != overrides.end(); ++it) s[it.key()] = it.value();
    return s;
}

Json server_msg(const std::string& type, std::int64_t sequence, const Json& fields = Json::object()) {
    Json m{{"schema", 2}, {"type", type}, {"match_id", "m-1"}, {"server_sequence", sequence}};
    for (auto it = fields.begin(); it != fields.end(); ++it) m[it.key()] = it.value();
    return m;
}

Json full_snapshot(std::int64_t tick, const Json& snapshot, std::int64_t sequence) {
    return server_msg("snapshot", sequence,
                      {{"tick", tick},
                       {"snapshot_kind", "full"},
                       {"base_tick", -1},
                       {"state_hash", Digest::canonical_digest(snapshot)},
                       {"snapshot", snapshot}});
}

struct Rig {
    explicit Rig(bool providers = false, bool capability = true) {
        Transport::FreshTicketProvider fresh;
        Transport::ReconnectCapabilityProvider cap;
        if (providers) {
            fresh = [this](const Json& request) {
                fresh_requests.push_back(request);
                return fresh_answer;
            };
            cap = [this, capability](const Json&) { return Json(capability); };
        }
        t = std::make_unique<Transport>(std::vector<std::string>{HOST_REVISION}, peers.factory(), "", "", fresh, cap,
                                        clock);
        t->session_state_changed.connect([this](const Json& s) { states.push_back(s); });
        t->snapshot_received.connect([this](const Json& s) { snapshots.push_back(s); });
        t->command_acknowledged.connect([this](const Json& a) { acks.push_back(a); });
        t->match_completed.connect([this](const Json& r) {
            completions.push_back(r);
            order.push_back("match_completed");
        });
        t->session_state_changed.connect([this](const Json& s) {
            if (s.contains("result")) order.push_back("state_result");
        });
    }
    void frame() { t->process_frame(); }
    test::FakePeerControl& peer() { return peers.last(); }
    void activate(const Json& s = session()) {
        ASSERT_TRUE(t->connect_session(s)["started"].get<bool>());
        peer().open();
        frame();
        peer().push(server_msg("server_hello", 1,
                               {{"player_slot", s["player_slot"]}, {"host_revision", HOST_REVISION}, {"accepted", true},
                                {"match_id", s["match_id"]}}));
        frame();
        ASSERT_EQ(t->state(), "active");
    }
    Json command(const Json& extra = Json::object()) const {
        Json c{{"type", "buy_peon"}, {"player_id", 0}, {"payload", Json::object()}};
        for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
        return c;
    }

    ManualClock clock{10'000};
    test::FakePeerFactory peers;
    std::unique_ptr<Transport> t;
    std::vector<Json> states, snapshots, acks, completions, fresh_requests;
    std::vector<std::string> order;
    Json fresh_answer = Json{{"started", true}};
};

TEST(RankedTransportConfig, StatusFromRevisionsAndTlsSettings) {
    test::TestPki pki("transport_config");
    struct Case {
        std::vector<std::string> revisions;
        std::string root, name;
        std::string expected;  // error, or tls_validation when ready
    };
    const std::vector<Case> cases = {
        {{}, "", "", "ranked_host_revision_allowlist_missing"},
        {{"bad revision"}, "", "", "ranked_host_revision_allowlist_invalid"},
        {{HOST_REVISION}, pki.cert_path, "", "ranked_game_tls_trust_invalid"},
        {{HOST_REVISION}, pki.dir + "/missing.pem", "localhost", "ranked_game_tls_trust_invalid"},
        {{HOST_REVISION}, "", " Game.Example ", "platform_default_ca_with_common_name_override"},
        {{HOST_REVISION}, pki.cert_path, "localhost", "custom_ca_with_common_name_override"},
        {{HOST_REVISION}, "", "", "platform_default_required"},
    };
    for (const auto& c : cases) {
        Transport t(c.revisions, nullptr, c.root, c.name);
        const Json status = t.configuration_status();
        if (status["ready"].get<bool>()) {
            EXPECT_EQ(status["tls_validation"], c.expected);
            EXPECT_EQ(status["protocol_schema"], 2);
            EXPECT_FALSE(status["fresh_ticket_reconnect"].get<bool>());
        } else {
            EXPECT_EQ(status["error"], c.expected) << c.root << "|" << c.name;
            // A transport that is not ready refuses every join session with its error.
            EXPECT_EQ(t.connect_session(session())["error"], c.expected);
        }
    }
    Transport named({HOST_REVISION}, nullptr, "", " Game.Example ");
    EXPECT_EQ(named.configuration_status()["tls_common_name_override"], "game.example");
}

TEST(RankedTransportSession, JoinSessionValidationTable) {
    const std::string long_endpoint = "wss://h/" + std::string(2041, 'a');
    ASSERT_EQ(long_endpoint.size(), 2049u);
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"host_endpoint", "ws://game.example/match"}}, "ranked_host_endpoint_invalid"},
        {{{"host_endpoint", "wss://user@game.example/"}}, "ranked_host_endpoint_invalid"},
        {{{"host_endpoint", "wss://game.example/#frag"}}, "ranked_host_endpoint_invalid"},
        {{{"host_endpoint", long_endpoint}}, "ranked_host_endpoint_invalid"},
        {{{"match_id", "m 1"}}, "ranked_match_id_invalid"},
        {{{"match_id", "m\xc3\xa9"}}, "ranked_match_id_invalid"},
        {{{"match_id", std::string(129, 'm')}}, "ranked_match_id_invalid"},
        {{{"host_revision", "quorv-velkane-headless-v1"}}, "ranked_host_revision_not_allowed"},
        {{{"mode_id", "casual_duel_v1"}}, "online_match_mode_invalid"},
        {{{"player_slot", 2}}, "ranked_player_slot_invalid"},
        {{{"player_slot", "0"}}, "ranked_player_slot_invalid"},
        {{{"mode_id", "clan_war_6v6_v1"}, {"player_slot", 12}}, "ranked_player_slot_invalid"},
        {{{"connection_token", std::string(31, 'a')}}, "ranked_connection_token_invalid"},
        {{{"connection_token", TOKEN + "+"}}, "ranked_connection_token_invalid"},
        {{{"connection_token", TOKEN + "/"}}, "ranked_connection_token_invalid"},
        {{{"connection_token", TOKEN + "="}}, "ranked_connection_token_invalid"},
        {{{"connection_token", std::string(8193, 'a')}}, "ranked_connection_token_invalid"},
        {{{"mode_id", "casual_ffa_v1"}, {"player_slot", 11}}, ""},
        {{{"host_endpoint", "  wss://10.0.0.5:7777/a/b?c=d "}, {"match_id", " m-1 "}}, ""},
        {{{"connection_token", std::string(8192, 'a')}}, ""},
    };
    Transport t({HOST_REVISION});
    for (const auto& [overrides, expected] : cases) {
        EXPECT_EQ(t.validate_session(session(overrides)), expected) << overrides.dump().substr(0, 120);
    }
}

TEST(RankedTransportSession, ConnectSaysHelloAndStateNeverHoldsTheToken) {
    Rig r;
    const Json answer = r.t->connect_session(session({{"host_endpoint", "wss://game.example:7777/match?x=1"}}));
    EXPECT_EQ(answer, (Json{{"started", true}, {"match_id", "m-1"}, {"mode_id", "ranked_duel_v1"}, {"state", "connecting"}}));
    ASSERT_EQ(r.states.size(), 1u);
    EXPECT_EQ(r.states[0]["state"], "connecting");
    EXPECT_EQ(r.states[0]["host"], "game.example:7777");
    EXPECT_TRUE(r.states[0]["connection_token_present"].get<bool>());
    EXPECT_FALSE(r.states[0]["connection_token_persisted"].get<bool>());
    EXPECT_EQ(r.states[0].dump().find(TOKEN), std::string::npos);
    r.frame();
    EXPECT_TRUE(r.peer().sent.empty());  // still opening
    r.peer().open();
    r.frame();
    ASSERT_EQ(r.peer().sent.size(), 1u);
    const Json hello = r.peer().last_sent();
    EXPECT_EQ(hello, (Json{{"schema", 2},
                           {"type", "client_hello"},
                           {"match_id", "m-1"},
                           {"player_slot", 0},
                           {"connection_token", TOKEN},
                           {"client_revision", "2026.07.29"},
                           {"host_revision", HOST_REVISION}}));
    r.frame();
    EXPECT_EQ(r.peer().sent.size(), 1u);  // once per connection
    // A ping before the hello, even of another match, is answered.
    r.peer().push(Json{{"schema", 2}, {"type", "ping"}, {"match_id", "other"}, {"nonce", std::string(200, 'n')}});
    r.frame();
    EXPECT_EQ(r.peer().last_sent(), (Json{{"schema", 2}, {"type", "pong"}, {"nonce", std::string(128, 'n')}}));
    r.peer().push(server_msg("server_hello", 1, {{"player_slot", 0}, {"host_revision", HOST_REVISION}, {"accepted", true}}));
    r.frame();
    EXPECT_EQ(r.t->state(), "active");
    EXPECT_EQ(r.t->session_snapshot()["last_server_sequence"], 1);

    // An invalid session while active changes nothing and emits nothing.
    const auto emitted = r.states.size();
    EXPECT_EQ(r.t->connect_session(session({{"player_slot", 5}}))["error"], "ranked_player_slot_invalid");
    EXPECT_EQ(r.t->state(), "active");
    EXPECT_EQ(r.states.size(), emitted);
}

TEST(RankedTransportSession, StartFailuresLeaveIdleWithoutASignal) {
    Rig r;
    r.peers.next_dial_error = 7;
    EXPECT_EQ(r.t->connect_session(session())["error"], "websocket_connect_start_7");
    r.peers.unavailable = true;
    EXPECT_EQ(r.t->connect_session(session())["error"], "websocket_peer_unavailable");
    EXPECT_EQ(r.t->state(), "idle");
    EXPECT_TRUE(r.states.empty());
    EXPECT_EQ(r.t->session_snapshot()["match_id"], "");
    EXPECT_FALSE(r.t->frame_callback_enabled());
}

TEST(RankedTransportSession, HelloTableOfRefusals) {
    struct Case {
        Json hello;
        std::string error;
    };
    const std::vector<Case> cases = {
        {server_msg("server_hello", 1, {{"player_slot", 1}, {"host_revision", HOST_REVISION}, {"accepted", true}}),
         "ranked_server_hello_invalid"},
        {server_msg("server_hello", 1, {{"player_slot", 0}, {"host_revision", "other"}, {"accepted", true}}),
         "ranked_server_hello_invalid"},
        {server_msg("server_hello", 1, {{"player_slot", 0}, {"host_revision", HOST_REVISION}}), "ranked_server_hello_invalid"},
        {server_msg("server_hello", -3, {{"player_slot", 0}, {"host_revision", HOST_REVISION}, {"accepted", true}}),
         "ranked_server_sequence_invalid"},
        {server_msg("snapshot_x", 1), "ranked_message_type_unknown"},
        {Json{{"schema", 1}, {"type", "server_hello"}}, "ranked_protocol_schema_invalid"},
        {server_msg("server_hello", 1, {{"match_id", "m-2"}}), "ranked_message_match_mismatch"},
    };
    for (const auto& c : cases) {
        Rig r;
        r.t->connect_session(session());
        r.peer().open();
        r.frame();
        r.peer().push(c.hello);
        r.frame();
        EXPECT_EQ(r.t->state(), "error") << c.error;
        EXPECT_EQ(r.states.back()["error"], c.error);
        EXPECT_EQ(r.peer().close_code_sent, 4002);
        EXPECT_EQ(r.peer().close_reason_sent, c.error);
    }
    Rig raw;
    raw.t->connect_session(session());
    raw.peer().open();
    raw.frame();
    raw.peer().push_raw("not json", 8);
    raw.frame();
    EXPECT_EQ(raw.states.back()["error"], "ranked_packet_json_invalid");
    Rig big;
    big.t->connect_session(session());
    big.peer().open();
    big.frame();
    big.peer().push_raw("", Transport::MAX_READ_BYTES + 1);
    big.frame();
    EXPECT_EQ(big.states.back()["error"], "ranked_packet_size_invalid");
}

TEST(RankedTransportSession, OpeningAndHelloDeadlines) {
    Rig r;
    r.t->connect_session(session());
    r.clock.advance_ms(12000);
    r.frame();
    EXPECT_EQ(r.t->state(), "connecting");
    r.clock.advance_ms(1);
    r.frame();
    EXPECT_EQ(r.t->state(), "error");
    EXPECT_EQ(r.states.back()["error"], "ranked_host_connect_timeout");

    Rig silent;
    silent.t->connect_session(session());
    silent.peer().open();
    silent.frame();
    silent.clock.advance_ms(Transport::SERVER_HELLO_TIMEOUT_MS);
    silent.frame();
    EXPECT_EQ(silent.t->state(), "connecting");
    silent.clock.advance_ms(1);
    silent.frame();
    EXPECT_EQ(silent.states.back()["error"], "ranked_server_hello_timeout");
}

TEST(RankedTransportCommands, NumberingWindowAndRefusals) {
    Rig r;
    r.activate();
    EXPECT_EQ(r.t->submit_command(r.command({{"client_command_id", 7}})), (Json{{"accepted", true}, {"command_id", 7}}));
    const Json sent = r.peer().last_sent();
    EXPECT_EQ(sent["type"], "command");
    EXPECT_EQ(sent["command_id"], 7);
    EXPECT_EQ(sent["client_tick"], 0);
    EXPECT_EQ(sent["player_slot"], 0);
    EXPECT_EQ(sent["command"]["client_command_id"], 7);
    EXPECT_EQ(r.t->submit_command(r.command())["command_id"], 8);
    EXPECT_EQ(r.t->submit_command(r.command({{"client_command_id", 8}}))["error"], "ranked_command_id_duplicate");

    const auto sent_before = r.peer().sent.size();
    const std::vector<std::pair<Json, std::string>> refusals = {
        {r.command({{"type", "dance"}}), "ranked_command_type_invalid"},
        {r.command({{"player_id", 1}}), "ranked_command_player_mismatch"},
        {r.command({{"payload", "x"}}), "ranked_command_payload_invalid"},
        {r.command({{"type", "set_army_control_mode"}, {"payload", {{"mode", "full_auto"}}}}), "full_auto_unavailable_in_ranked"},
        {r.command({{"type", "set_army_control_mode"}, {"payload", {{"mode", "chaos"}}}}), "full_auto_unavailable_in_ranked"},
        {r.command({{"client_command_id", -1}}), "ranked_command_id_invalid"},
        {r.command({{"payload", {{"pad", std::string(20000, 'x')}}}}), "ranked_packet_too_large"},
    };
    for (const auto& [cmd, error] : refusals) EXPECT_EQ(r.t->submit_command(cmd)["error"], error);
    EXPECT_EQ(r.peer().sent.size(), sent_before);
    EXPECT_EQ(r.t->session_snapshot()["pending_commands"], 2);
}

TEST(RankedTransportCommands, PendingWindowAndAcknowledgements) {
    Rig r;
    r.activate();
    for (int i = 0; i < 128; ++i) ASSERT_TRUE(r.t->submit_command(r.command())["accepted"].get<bool>());
    EXPECT_EQ(r.t->submit_command(r.command())["error"], "ranked_command_window_full");
    r.peer().push(server_msg("command_ack", 2, {{"command_id", 1}, {"accepted", false}, {"reason", std::string(300, 'r')}}));
    r.frame();
    ASSERT_EQ(r.acks.size(), 1u);
    EXPECT_EQ(r.acks[0]["reason"].get<std::string>().size(), 128u);
    EXPECT_FALSE(r.acks[0]["accepted"].get<bool>());
    EXPECT_EQ(r.acks[0]["server_sequence"], 2);
    EXPECT_TRUE(r.t->submit_command(r.command())["accepted"].get<bool>());
    r.peer().push(server_msg("command_ack", 3, {{"command_id", 1}, {"accepted", true}}));
    r.frame();
    EXPECT_EQ(r.states.back()["error"], "ranked_command_ack_unknown");
    EXPECT_EQ(r.t->session_snapshot()["pending_commands"], 0);  // cleared by the failure
}

// The server takes only the number after the last one that reached its
// simulation: after a refusal that spent no number the transport numbers on
// from there, and the out-of-order answers to commands already in flight
// behind the refused one change nothing.
TEST(RankedTransportCommands, RenumbersAfterARefusalThatSpentNoNumber) {
    Rig r;
    r.activate();
    for (int i = 1; i <= 4; ++i) ASSERT_EQ(r.t->submit_command(r.command())["command_id"], i);
    std::int64_t server_sequence = 2;
    const auto ack = [&](std::int64_t id, bool accepted, const std::string& reason = "") {
        r.peer().push(server_msg("command_ack", server_sequence++,
                                 {{"command_id", id}, {"accepted", accepted}, {"reason", reason}}));
        r.frame();
    };
    ack(1, true);
    ack(2, false, "command_rate_exceeded");
    EXPECT_EQ(r.t->next_command_id(), 2);
    // New commands reuse the unspent numbers while 3 and 4 are still in flight.
    EXPECT_EQ(r.t->submit_command(r.command())["command_id"], 2);
    EXPECT_EQ(r.t->submit_command(r.command())["command_id"], 3);
    EXPECT_EQ(r.peer().last_sent()["command"]["client_command_id"], 3);
    ack(3, false, "sequence_out_of_order");  // the old 3
    ack(4, false, "sequence_out_of_order");
    EXPECT_EQ(r.t->next_command_id(), 4);
    ack(2, true);
    ack(3, false, "unknown_upgrade");  // the new 3: refused by the simulation, so spent
    ASSERT_EQ(r.acks.size(), 6u);
    EXPECT_EQ(r.t->session_snapshot()["pending_commands"], 0);
    EXPECT_EQ(r.t->submit_command(r.command())["command_id"], 4);
    EXPECT_NE(r.t->state(), "error");
}

// Commands lost with a connection leave the server expecting a number the
// client cannot know: the first refusal numbers on after the last number
// known spent, and an answer to a number already spent (the server's stored
// one) counts as spent, so the numbering catches up.
TEST(RankedTransportCommands, NumberingCatchesUpAfterCommandsLostWithAConnection) {
    Rig r;
    r.activate();
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(r.t->submit_command(r.command())["command_id"], i);
    r.peer().push(server_msg("command_ack", 2, {{"command_id", 1}, {"accepted", true}, {"reason", ""}}));
    r.frame();
    r.activate();  // a new connection of the same match; 2 and 3 were in flight
    std::int64_t server_sequence = 2;
    const auto answer = [&](std::int64_t expected_id, bool accepted, const std::string& reason) {
        ASSERT_EQ(r.t->submit_command(r.command())["command_id"], expected_id);
        r.peer().push(server_msg("command_ack", server_sequence++,
                                 {{"command_id", expected_id}, {"accepted", accepted}, {"reason", reason}}));
        r.frame();
    };
    answer(4, false, "sequence_out_of_order");  // the server got 2 but not 3
    answer(2, true, "");                         // its stored answer to 2
    answer(3, true, "");
    EXPECT_EQ(r.t->next_command_id(), 4);
    EXPECT_NE(r.t->state(), "error");
}

TEST(RankedTransportCommands, CasualFfaSendsFullAutoAndSurrender) {
    Rig r;
    r.activate(session({{"mode_id", "casual_ffa_v1"}, {"player_slot", 5}}));
    EXPECT_TRUE(r.t->submit_command(r.command({{"player_id", 5}, {"type", "set_army_control_mode"}, {"payload", {{"mode", "full_auto"}}}}))
                    ["accepted"].get<bool>());
    EXPECT_EQ(r.t->surrender(), (Json{{"accepted", true}}));
    EXPECT_EQ(r.peer().last_sent(), (Json{{"schema", 2}, {"type", "surrender"}, {"match_id", "m-1"}}));
    Rig idle;
    EXPECT_EQ(idle.t->surrender()["error"], "ranked_session_not_active");
    EXPECT_EQ(idle.t->submit_command(idle.command())["error"], "ranked_session_not_active");
}

TEST(RankedTransportSnapshots, FullAndDeltaAreRebuiltVerifiedAndAcknowledged) {
    Rig r;
    r.activate();
    // The server's snapshot holds integers; the client's parsed copy holds
    // the same values, and both hash alike in canonical form.
    const Json base{{"tick", 4}, {"units", Json::array({{{"id", 1}, {"hp", 30}}})}, {"traders", Json::array({1})},
                    {"players", Json::array({{{"id", 0}, {"gold", 12.5}}})}};
    r.peer().push(full_snapshot(4, base, 2));
    r.frame();
    ASSERT_EQ(r.snapshots.size(), 1u);
    EXPECT_EQ(r.snapshots[0]["base_tick"], -1);
    EXPECT_EQ(r.snapshots[0]["snapshot"], base);
    EXPECT_EQ(r.peer().last_sent(), (Json{{"schema", 2}, {"type", "snapshot_ack"}, {"match_id", "m-1"}, {"server_tick", 4},
                                          {"state_hash", Digest::canonical_digest(base)}}));
    Json current = base;
    current["tick"] = 6;
    current["units"] = Json::array({{{"id", 1}, {"hp", 22}}, {{"id", 2}, {"hp", 40}}});
    current.erase("traders");
    r.peer().push(server_msg("snapshot", 3, {{"tick", 6}, {"snapshot_kind", "delta"}, {"base_tick", 4},
                                             {"state_hash", PlainText::lower_ascii(Digest::canonical_digest(current))},
                                             {"changed", {{"tick", 6}, {"units", current["units"]}}},
                                             {"removed", Json::array({"traders"})}}));
    r.frame();
    ASSERT_EQ(r.snapshots.size(), 2u);
    EXPECT_EQ(r.snapshots[1]["snapshot"], current);
    EXPECT_EQ(r.snapshots[1]["base_tick"], 4);
    EXPECT_EQ(r.snapshots[1]["snapshot_kind"], "delta");
    // A snapshot of the same tick is accepted again.
    r.peer().push(full_snapshot(6, current, 7));  // a jump in the sequence is fine
    r.frame();
    EXPECT_EQ(r.snapshots.size(), 3u);
    EXPECT_EQ(r.t->state(), "active");
}

TEST(RankedTransportSnapshots, RefusalTable) {
    const Json snap{{"tick", 10}, {"units", Json::array()}};
    struct Case {
        const char* what;
        Json message;
        std::string error;
    };
    Json bad_hash = full_snapshot(10, snap, 3);
    bad_hash["state_hash"] = std::string(64, 'a');
    Json base_five = full_snapshot(10, snap, 3);
    base_five["base_tick"] = 5;
    Json no_base = full_snapshot(10, snap, 3);
    no_base.erase("base_tick");
    const std::vector<Case> cases = {
        {"older tick", full_snapshot(9, snap, 3), "ranked_snapshot_invalid"},
        {"hash mismatch", bad_hash, "ranked_snapshot_hash_mismatch"},
        {"full with base tick 5", base_five, "ranked_snapshot_invalid"},
        {"full without base tick", no_base, ""},
        {"delta of an unknown base", server_msg("snapshot", 3, {{"tick", 12}, {"snapshot_kind", "delta"}, {"base_tick", 3},
                                                               {"state_hash", std::string(64, 'b')},
                                                               {"changed", Json::object()}, {"removed", Json::array()}}),
         "ranked_snapshot_delta_base_missing"},
        {"delta removing a number", server_msg("snapshot", 3, {{"tick", 12}, {"snapshot_kind", "delta"}, {"base_tick", 10},
                                                              {"state_hash", std::string(64, 'b')},
                                                              {"changed", Json::object()}, {"removed", Json::array({1})}}),
         "ranked_snapshot_invalid"},
        {"replayed sequence", full_snapshot(10, snap, 2), "ranked_server_sequence_replayed"},
        {"bad kind", server_msg("snapshot", 3, {{"tick", 10}, {"snapshot_kind", "half"}, {"state_hash", std::string(64, 'b')}}),
         "ranked_snapshot_invalid"},
    };
    for (const auto& c : cases) {
        Rig r;
        r.activate();
        r.peer().push(full_snapshot(10, snap, 2));
        r.frame();
        ASSERT_EQ(r.snapshots.size(), 1u);
        r.peer().push(c.message);
        r.frame();
        if (c.error.empty()) {
            EXPECT_EQ(r.snapshots.size(), 2u) << c.what;
            EXPECT_EQ(r.t->state(), "active") << c.what;
        } else {
            EXPECT_EQ(r.states.back()["error"], c.error) << c.what;
            EXPECT_EQ(r.peer().close_code_sent, 4002) << c.what;
        }
    }
}

TEST(RankedTransportSnapshots, BasesOlderThan32AcceptedSnapshotsAreGone) {
    Rig r;
    r.activate();
    for (int i = 0; i < 33; ++i) r.peer().push(full_snapshot(2 * i, Json{{"tick", 2 * i}}, 2 + i));
    r.frame();
    ASSERT_EQ(r.snapshots.size(), 33u);
    const Json current{{"tick", 70}};
    r.peer().push(server_msg("snapshot", 40, {{"tick", 70}, {"snapshot_kind", "delta"}, {"base_tick", 0},
                                              {"state_hash", Digest::canonical_digest(current)},
                                              {"changed", {{"tick", 70}}}, {"removed", Json::array()}}));
    r.frame();
    EXPECT_EQ(r.states.back()["error"], "ranked_snapshot_delta_base_missing");
}

TEST(RankedTransportSnapshots, SixtyFourFramesPerCall) {
    Rig r;
    r.activate();
    for (int i = 0; i < 70; ++i) r.peer().push(full_snapshot(i, Json{{"tick", i}}, 2 + i));
    r.frame();
    EXPECT_EQ(r.snapshots.size(), 64u);
    r.frame();
    EXPECT_EQ(r.snapshots.size(), 70u);
}

TEST(RankedTransportSnapshots, MatchCompleteEndsTheMatchBeforeTheStateSignal) {
    for (const auto& [winner, mode, valid] : std::vector<std::tuple<int, std::string, bool>>{
             {2, "ranked_duel_v1", false}, {-1, "casual_ffa_v1", false}, {1, "ranked_duel_v1", true}}) {
        Rig r;
        r.activate(session({{"mode_id", mode}}));
        r.peer().push(server_msg("match_complete", 2, {{"winner_slot", winner}, {"winner_team", winner},
                                                       {"result_digest", std::string(64, 'C')}}));
        r.frame();
        if (!valid) {
            EXPECT_EQ(r.states.back()["error"], "ranked_match_result_invalid");
            continue;
        }
        EXPECT_EQ(r.t->state(), "completed");
        EXPECT_EQ(r.order, (std::vector<std::string>{"match_completed", "state_result"}));
        EXPECT_EQ(r.completions[0], (Json{{"match_id", "m-1"}, {"winner_slot", 1}, {"result_digest", std::string(64, 'c')},
                                          {"server_sequence", 2}}));
        EXPECT_EQ(r.t->submit_command(r.command())["error"], "ranked_session_not_active");
        // Later frames are dropped one per call; the server's close leaves it completed.
        r.peer().push(full_snapshot(40, Json{{"tick", 40}}, 3));
        r.frame();
        EXPECT_TRUE(r.snapshots.empty());
        const auto emitted = r.states.size();
        r.peer().server_close(1001, "server_shutdown");
        r.frame();
        EXPECT_EQ(r.t->state(), "completed");
        EXPECT_EQ(r.states.size(), emitted);
        EXPECT_FALSE(r.t->frame_callback_enabled());
    }
}

TEST(RankedTransportReconnect, SelfDrivenBackoffThenGivesUp) {
    Rig r;
    r.activate();
    r.t->submit_command(r.command());
    r.peer().server_close(4002, "snapshot_ack_invalid");
    r.frame();
    EXPECT_EQ(r.t->state(), "reconnecting");
    EXPECT_EQ(r.states.back()["retry_in_ms"], 500);
    EXPECT_EQ(r.states.back()["close_code"], 4002);
    EXPECT_EQ(r.t->session_snapshot()["pending_commands"], 0);  // dropped, never resent
    std::vector<std::int64_t> waits;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::int64_t wait = r.states.back()["retry_in_ms"];
        waits.push_back(wait);
        r.clock.advance_ms(wait - 1);
        r.frame();
        EXPECT_EQ(r.peers.peers.size(), static_cast<std::size_t>(1 + attempt));
        r.clock.advance_ms(1);
        r.frame();
        ASSERT_EQ(r.peers.peers.size(), static_cast<std::size_t>(2 + attempt));
        EXPECT_TRUE(r.states.back()["reconnecting"].get<bool>());
        r.peer().open();
        r.frame();  // hello with the same ticket
        EXPECT_EQ(r.peer().last_sent()["connection_token"], TOKEN);
        r.peer().server_close(4002, "ticket_already_consumed");
        r.frame();
    }
    EXPECT_EQ(waits, (std::vector<std::int64_t>{500, 1500, 3000}));
    EXPECT_EQ(r.t->state(), "disconnected");
    EXPECT_TRUE(r.states.back()["reconnect_available"].get<bool>());
    EXPECT_EQ(r.states.back()["reconnect_attempt"], 3);
    // By hand: a new series at once, the count back at 0.
    EXPECT_EQ(r.t->retry_reconnect_now(), (Json{{"started", true}, {"state", "reconnecting"}}));
    EXPECT_EQ(r.states.back()["retry_in_ms"], 0);
    EXPECT_TRUE(r.states.back()["manual_retry"].get<bool>());
    r.frame();
    EXPECT_EQ(r.t->state(), "connecting");
    EXPECT_EQ(r.t->session_snapshot()["reconnect_attempt"], 1);
    // An attempt that stays opening for 12 s is a protocol failure, with no further attempt.
    r.clock.advance_ms(12001);
    r.frame();
    EXPECT_EQ(r.t->state(), "error");
    EXPECT_EQ(r.states.back()["error"], "ranked_host_connect_timeout");
    r.clock.advance_ms(10000);
    r.frame();
    EXPECT_EQ(r.peers.peers.size(), 5u);
}

TEST(RankedTransportReconnect, FreshTicketPathWaitsForThePlayer) {
    Rig r(true);
    r.activate();
    EXPECT_EQ(r.t->submit_command(r.command())["command_id"], 1);
    r.peer().server_close(1006, "");
    r.frame();
    EXPECT_EQ(r.t->state(), "disconnected");
    EXPECT_EQ(r.states.back()["close_code"], 1006);
    EXPECT_TRUE(r.states.back()["reconnect_available"].get<bool>());
    r.clock.advance_ms(5000);
    r.frame();
    EXPECT_EQ(r.peers.peers.size(), 1u);  // no attempt of its own
    // "active" fail does nothing; the player asks; the provider is called.
    EXPECT_EQ(r.t->retry_reconnect_now(), (Json{{"started", true}, {"state", "reconnecting"}, {"awaiting_fresh_ticket", true}}));
    ASSERT_EQ(r.fresh_requests.size(), 1u);
    EXPECT_EQ(r.fresh_requests[0], (Json{{"state", "reconnecting"}, {"match_id", "m-1"}, {"mode_id", "ranked_duel_v1"},
                                         {"player_slot", 0}, {"host_revision", HOST_REVISION}}));
    EXPECT_FALSE(r.states.back()["reconnect_available"].get<bool>());
    // The application object connects the fresh session: numbering goes on.
    r.activate(session({{"connection_token", TOKEN + "fresh"}}));
    EXPECT_EQ(r.peer().sent_json()[0]["connection_token"], TOKEN + "fresh");
    EXPECT_EQ(r.t->submit_command(r.command())["command_id"], 2);
    const auto emitted = r.states.size();
    r.t->fail_fresh_ticket_reconnect("late");
    EXPECT_EQ(r.states.size(), emitted);
    EXPECT_EQ(r.t->state(), "active");
    // Another match starts its numbering at 1.
    r.activate(session({{"match_id", "m-2"}}));
    EXPECT_EQ(r.t->submit_command(r.command())["command_id"], 1);
}

TEST(RankedTransportReconnect, FreshTicketRefusals) {
    Rig unavailable(true, false);
    unavailable.activate();
    unavailable.peer().server_close(1006, "");
    unavailable.frame();
    EXPECT_FALSE(unavailable.states.back()["reconnect_available"].get<bool>());
    EXPECT_EQ(unavailable.t->retry_reconnect_now()["error"], "fresh_ticket_reconnect_unavailable");
    EXPECT_EQ(unavailable.t->state(), "disconnected");

    Rig broken(true);
    broken.fresh_answer = Json("yes");
    broken.activate();
    broken.peer().server_close(1006, "");
    broken.frame();
    EXPECT_EQ(broken.t->retry_reconnect_now()["error"], "fresh_ticket_reconnect_start_failed");
    EXPECT_EQ(broken.t->state(), "disconnected");
    EXPECT_EQ(broken.states.back()["error"], "fresh_ticket_reconnect_start_failed");

    Rig failing(true);
    failing.activate();
    failing.peer().server_close(1006, "");
    failing.frame();
    failing.t->retry_reconnect_now();
    failing.t->fail_fresh_ticket_reconnect(std::string(150, 'e'));
    EXPECT_EQ(failing.t->state(), "disconnected");
    EXPECT_EQ(failing.states.back()["error"].get<std::string>().size(), 120u);

    Rig ended;
    ended.activate();
    EXPECT_EQ(ended.t->retry_reconnect_now()["error"], "ranked_session_already_active");
    ended.t->disconnect_session(std::string(200, 'q'));
    EXPECT_EQ(ended.peer().close_code_sent, 1000);
    EXPECT_EQ(ended.peer().close_reason_sent, std::string(120, 'q'));
    EXPECT_EQ(ended.states.back()["close_reason"], std::string(120, 'q'));
    EXPECT_EQ(ended.states.back()["state"], "disconnected");
    EXPECT_FALSE(ended.states.back()["reconnect_available"].get<bool>());
    EXPECT_EQ(ended.t->retry_reconnect_now()["error"], "ranked_reconnect_disabled");
    Rig none;
    EXPECT_EQ(none.t->retry_reconnect_now()["error"], "ranked_session_missing");
}

}  // namespace
}  // namespace qv
