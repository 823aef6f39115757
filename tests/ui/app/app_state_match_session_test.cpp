// The online match session: the transport made from the environment and
// replaced, its states copied into the record, the bounded result polls, and
// leaving a match per mode.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/hosts/remote_match_host.hpp"
#include "net/transport/production_ranked_match_transport.hpp"
#include "tests/ui/app/app_state_online_fixture.hpp"

namespace qv {
namespace {

using test::AppStateOnline;
using test::FakeRankedMatchTransport;
using test::one;

// Two apps are compared: one from started(), which has no transport and no status keys for it, and
// one from online_app, which has built its own during start-up. Being offline is thus told apart
// from a failed set-up, since neither the configured key nor the error key is written.
TEST_F(AppStateOnline, TheEnvironmentsHostRevisionsMakeTheTransport) {
    auto offline = started();
    EXPECT_FALSE(offline->remote_ranked_match_transport_present());
    EXPECT_FALSE(offline->remote_service_status.contains("ranked_play_transport_configured"));
    EXPECT_FALSE(offline->remote_service_status.contains("ranked_play_transport_error"));
    EXPECT_FALSE(offline->remote_ranked_play_transport_ready());

    auto authority = material.start(online_scenario());
    auto app = online_app(*authority);
    ASSERT_NE(dynamic_cast<ProductionRankedMatchTransport*>(app->remote_ranked_match_transport.get()), nullptr);
    EXPECT_EQ(app->remote_service_status["ranked_play_transport_configured"], true);
    EXPECT_FALSE(app->remote_service_status.contains("ranked_play_transport_error"));
    EXPECT_TRUE(app->remote_ranked_play_transport_ready());
    // A null transport is answered with an error object, and it also ends the readiness seen just
    // above. The earlier working transport does not go on counting as ready after the refused
    // call.
    EXPECT_EQ(app->configure_remote_ranked_match_transport(nullptr),
              (Json{{"ready", false}, {"error", "ranked_play_transport_invalid"}}));
    EXPECT_FALSE(app->remote_ranked_play_transport_ready());
}

// One app goes through a chain of states, and the record left by one step is the starting point of
// the next. A key that survived from an earlier state would therefore show up as a difference.
TEST_F(AppStateOnline, TransportStatesReplaceTheRecordAndAReplacedTransportIsNotHeard) {
    auto authority = material.start(online_scenario());
    auto app = boot(*authority);
    transport->session = Json{{"match_id", "m1"}, {"mode_id", "ranked_duel_v1"}, {"player_slot", 0}};
    struct Case {
        std::string state;
        Json extras;
        Json expected;  // without "session"
    };
    // The record's state is a translation: "active" is stored as "connected". A missing error
    // becomes "" for a disconnect but "ranked_transport_error" for an error, and the retry delay
    // of 500 is not copied to the top level. The fifth row follows one with "socket_closed", so it
    // also shows that the old error text is dropped.
    const std::vector<Case> cases = {
        {"connecting", Json::object(), {{"state", "connecting"}}},
        {"reconnecting", {{"retry_in_ms", 500}}, {{"state", "reconnecting"}}},
        {"active", Json::object(), {{"state", "connected"}}},
        {"disconnected", {{"error", "socket_closed"}}, {{"state", "disconnected"}, {"error", "socket_closed"}}},
        {"disconnected", Json::object(), {{"state", "disconnected"}, {"error", ""}}},
        {"error", Json::object(), {{"state", "error"}, {"error", "ranked_transport_error"}}},
        {"error", {{"error", "snapshot_hash_mismatch"}}, {{"state", "error"}, {"error", "snapshot_hash_mismatch"}}},
    };
    for (const Case& c : cases) {
        transport->emit_state(c.state, c.extras);
        Json seen = app->remote_ranked_state;
        // The nested session keeps the transport's own word, so for the third row it reads
        // "active" while the outer state reads "connected". It is checked apart and then erased
        // from the copy, which lets the next comparison cover the remaining keys exactly.
        EXPECT_EQ(seen["session"]["state"], c.state);
        seen.erase("session");
        EXPECT_EQ(seen, c.expected) << c.state;
    }
    // At this point the record holds the last row, an error with "snapshot_hash_mismatch". Neither
    // an idle state nor an active state from a clan war session may overwrite it.
    const Json before = app->remote_ranked_state;
    transport->emit_state("idle");
    EXPECT_EQ(app->remote_ranked_state, before);
    transport->session["mode_id"] = "clan_war_2v2_v1";
    transport->emit_state("active");
    EXPECT_EQ(app->remote_ranked_state, before);

    auto second = std::make_shared<FakeRankedMatchTransport>();
    EXPECT_EQ(app->configure_remote_ranked_match_transport(second), (Json{{"ready", true}}));
    // The mode goes back to ranked before the old transport speaks. With the clan war mode still
    // set, the record would stay unchanged for that reason alone and the replacement would not be
    // tested.
    transport->session["mode_id"] = "ranked_duel_v1";
    transport->emit_state("active");
    EXPECT_EQ(app->remote_ranked_state, before);
    // The second transport gets the same session, so the one difference from the ignored signal
    // above is which transport sends it.
    second->session = transport->session;
    second->emit_state("active");
    EXPECT_EQ(app->remote_ranked_state["state"], "connected");
    // The first one installed again is heard again, once.
    app->configure_remote_ranked_match_transport(transport);
    // A count of 1 rules out a second subscription on reinstalling, which would handle each state
    // twice. The replaced transport must have lost its subscription in the same call.
    EXPECT_EQ(transport->session_state_changed.connection_count(), 1u);
    EXPECT_EQ(second->session_state_changed.connection_count(), 0u);
    // Replaced transports are kept in this list. The one in use must have left it again, and the
    // one just replaced must be in it exactly once.
    const auto& retired = app->_retired_ranked_transports;
    EXPECT_EQ(std::count(retired.begin(), retired.end(), transport), 0);
    EXPECT_EQ(std::count(retired.begin(), retired.end(), second), 1);
    transport->emit_state("disconnected");
    EXPECT_EQ(app->remote_ranked_state["state"], "disconnected");
}

// Polling has three ways to end here: m1 uses up its twelve polls, m2 is confirmed on the third,
// and m5 loses the service before its first.
TEST_F(AppStateOnline, ACompletedMatchIsPolledAtMostTwelveTimesUntilConfirmed) {
    const Json active{{"match_id", "m1"}, {"status", "active"}};
    const Json done{{"match_id", "m2"}, {"status", "completed"}, {"result", {{"winner_slot", 0}, {"result_digest", "d2"}}}};
    auto authority = material.start(online_scenario({{"GET /v1/ranked/matches/m1", one({{"data", active}})},
                                                     {"GET /v1/ranked/matches/m2",
                                                      Json::array({{{"data", active}}, {{"data", active}}, {{"data", done}}})},
                                                     {"GET /v1/matches/casual_m3", one({{"data", done}})}}));
    auto app = boot(*authority);
    // Counts what the authority received, not what the app believes it sent. The lambda holds
    // references to locals of this test, so it must not outlive them.
    const auto polls = [&](const std::string& route) { return request_count(*authority, route); };

    transport->session = Json{{"match_id", "m1"}, {"mode_id", "ranked_duel_v1"}, {"player_slot", 0}};
    transport->emit_state("completed", {{"result", {{"match_id", "m1"}, {"winner_slot", 1}, {"result_digest", "d1"}}}});
    // The result sent by the transport is shown at once but marked unconfirmed. Confirmation has
    // to come from the authority's own answer to a poll.
    EXPECT_EQ(app->remote_ranked_state["authority_confirmed"], false);
    EXPECT_EQ(app->remote_ranked_state["result"]["result_digest"], "d1");
    app->process_frame(0.016);  // the polls start on the next frame
    for (std::size_t n = 1; n <= 12; ++n) {
        // The wait needs both the nth request and its answer, which turns the state into "match"
        // because the authority still calls m1 active.
        advance(*app, 1000, [&] { return polls("GET /v1/ranked/matches/m1") == n && app->remote_ranked_state["state"] == "match"; });
        // Puts the record back to unconfirmed. Otherwise the state would still read "match" from
        // the previous round, and the next wait could pass before its own answer had arrived.
        app->remote_ranked_state = Json{{"state", "completed"}, {"authority_confirmed", false}};
    }
    // Time for three more polls goes by, so a thirteenth request would be counted here.
    advance(*app, 3000);
    EXPECT_EQ(polls("GET /v1/ranked/matches/m1"), 12u);

    // A new match id starts a fresh allowance: m1 has used up its twelve, yet m2 is polled.
    transport->session["match_id"] = "m2";
    transport->emit_state("completed", {{"result", {{"match_id", "m2"}}}});
    app->process_frame(0.016);
    // The scripted answers are active, active, completed, so the third round brings the one that
    // confirms.
    for (int i = 0; i < 3; ++i) advance(*app, 1000, [&] { return polls("GET /v1/ranked/matches/m2") == static_cast<std::size_t>(i + 1); });
    // A record without the key reads as unconfirmed, so the wait also copes with records that lack
    // it.
    ASSERT_TRUE(run(*app, [&] { return app->remote_ranked_state.value("authority_confirmed", false); }));
    // The authority's result, with winner slot 0 and digest "d2", has replaced the transport's,
    // which held just the match id. The full answer is kept beside it under "match".
    EXPECT_EQ(app->remote_ranked_state, (Json{{"state", "completed"}, {"result", done["result"]}, {"match", done},
                                              {"authority_confirmed", true}}));
    // Confirmation ends the polling early, at 3 of the 12 allowed.
    advance(*app, 3000);
    EXPECT_EQ(polls("GET /v1/ranked/matches/m2"), 3u);

    // A "casual_" id is polled as a casual match, mode or no mode.
    transport->session = Json{{"match_id", "casual_m3"}, {"player_slot", 2}};
    transport->emit_state("completed");
    app->process_frame(0.016);
    advance(*app, 1000, [&] { return polls("GET /v1/matches/casual_m3") == 1; });

    // Offline, the polls give up.
    transport->session["match_id"] = "m5";
    transport->emit_state("completed");
    app->process_frame(0.016);
    // The service is lost after the completion is noted but before the first interval has passed,
    // so the expected count is zero and not one.
    app->_remote_service_offline("guest_session_failed");
    for (int i = 0; i < 3; ++i) advance(*app, 1000);
    EXPECT_EQ(polls("GET /v1/ranked/matches/m5"), 0u);
}

// Leaving has two stages: the call reports whether a request was started, and the record changes
// later, when run() has let the answer arrive. The end state depends on the route: a ranked
// disconnect gives "disconnected", while a casual disconnect and a ranked surrender give
// "completed".
TEST_F(AppStateOnline, LeavingEndsPerModeAndRefusesWithoutAMatch) {
    auto authority = material.start(online_scenario(
        {{"POST /v1/ranked/matches/m1:disconnect", one({{"data", {{"match_id", "m1"}, {"connection_state", "disconnected"}}}})},
         {"POST /v1/matches/casual_m2:disconnect", one({{"data", {{"match_id", "casual_m2"}}}})},
         {"POST /v1/ranked/matches/m4:surrender", one({{"data", {{"match_id", "m4"}, {"winner_slot", 1}}}})}}));
    auto app = boot(*authority);
    // An id made of blanks counts as no match and is refused. The padded " m1 " in the next call
    // is trimmed, or its request would miss the scripted m1 route.
    EXPECT_EQ(app->leave_remote_match("  ", "ranked_duel_v1"), (Json{{"started", false}, {"error", "remote_match_unavailable"}}));
    ASSERT_TRUE(app->leave_remote_match(" m1 ", "ranked_duel_v1")["started"].get<bool>());
    ASSERT_TRUE(run(*app, [&] { return app->remote_ranked_state["state"] == "disconnected"; }));
    EXPECT_EQ(app->remote_ranked_state["result"]["connection_state"], "disconnected");
    ASSERT_TRUE(app->leave_remote_match("casual_m2", "casual_ffa_v1")["started"].get<bool>());
    ASSERT_TRUE(run(*app, [&] { return app->remote_ranked_state["state"] == "completed"; }));
    EXPECT_EQ(app->remote_ranked_state, (Json{{"state", "completed"}, {"result", {{"match_id", "casual_m2"}}}}));
    ASSERT_TRUE(app->leave_remote_ranked_match("m4", true)["started"].get<bool>());
    // The wait looks at the match id because the state already reads "completed" from the casual
    // match. Waiting for the state would pass at once, before the surrender was answered.
    ASSERT_TRUE(run(*app, [&] { return app->remote_ranked_state["result"].value("match_id", "") == "m4"; }));
    EXPECT_EQ(app->remote_ranked_state["state"], "completed");
    const auto leaves = requests_to(*authority, "POST /v1/ranked/matches/m4:surrender");
    ASSERT_EQ(leaves.size(), 1u);
    const std::string key = test::FakeAuthority::header(leaves[0], "Idempotency-Key");
    // rfind with position 0 works as a starts-with test. The key is the 23-character prefix plus
    // 24 more characters, 47 in all.
    EXPECT_EQ(key.rfind("ranked_match_surrender_", 0), 0u) << key;
    EXPECT_EQ(key.size(), std::string("ranked_match_surrender_").size() + 24);
    // A failed leave answer changes nothing.
    const Json before = app->remote_ranked_state;
    app->_on_remote_service_result("casual_match_surrender", failure("match_not_active"));
    EXPECT_EQ(app->remote_ranked_state, before);
}

// A clan war's match runs over the same transport: its states reach the war's
// connection and leave the ranked record alone; leaving disconnects the war,
// surrendering votes through the pending host, and the end fetches the war.
TEST_F(AppStateOnline, AClanWarMatchUsesTheSharedTransportAndLeavesThroughTheWar) {
    const std::string war = "clanwar_0123456789abcdef";
    auto authority = material.start(online_scenario(
        {{"POST /v1/clan-wars/" + war + ":disconnect", one({{"data", {{"war_ref", war}, {"state", "disconnected"}}}})},
         {"GET /v1/clan-wars/" + war, one({{"data", {{"war", {{"war_ref", war}, {"status", "active"}}}}}})}}));
    auto app = boot(*authority);
    Json session = join_session("match_war_1", "clan_war_2v2_v1", 1);
    // Requests about the war are addressed by this reference, not by the match id, so the session
    // has to carry it.
    session["war_ref"] = war;
    app->_connect_remote_clan_war_session(session);
    ASSERT_EQ(app->remote_clan_war_connection["state"], "connecting") << app->remote_clan_war_connection.dump();
    ASSERT_EQ(transport->sessions.size(), 1u);
    // The pointer is borrowed from the app's pending slot and does not keep the host alive.
    auto* host = dynamic_cast<RemoteMatchHost*>(app->pending_host.get());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->session_id, "match_war_1");
    const Json ranked_before = app->remote_ranked_state;
    transport->emit_state("active");
    EXPECT_EQ(app->remote_clan_war_connection["state"], "connected");
    EXPECT_EQ(app->remote_ranked_state, ranked_before);

    // A match id that differs from the connected session is refused even with the surrender flag
    // set. The surrender count of 1 further down shows that this call sent no vote.
    EXPECT_EQ(app->leave_remote_match("other_match", "clan_war_2v2_v1", true)["error"], "clan_war_session_invalid");
    const Json vote = app->leave_remote_match("match_war_1", "clan_war_2v2_v1", true);
    EXPECT_EQ(vote, (Json{{"started", true}, {"error", ""}, {"vote_submitted", true}}));
    EXPECT_EQ(transport->surrenders, 1);
    EXPECT_TRUE(app->leave_remote_match("match_war_1", "clan_war_2v2_v1")["started"].get<bool>());
    ASSERT_TRUE(run(*app, [&] { return request_count(*authority, "POST /v1/clan-wars/" + war + ":disconnect") == 1; }));
    // The war may have been fetched before this point, so the count is taken now and one more is
    // expected, whatever the number.
    const std::size_t snapshots = request_count(*authority, "GET /v1/clan-wars/" + war);
    app->complete_remote_match("match_war_1", "clan_war_2v2_v1", true);
    ASSERT_TRUE(run(*app, [&] { return request_count(*authority, "GET /v1/clan-wars/" + war) == snapshots + 1; }));
    EXPECT_EQ(request_count(*authority, "GET /v1/ranked/matches/match_war_1"), 0u);
}

// The competitive snapshot opens the public ranked road only when the
// authority and the transport are both ready and the season's manifest turns
// its kill switch off.
TEST_F(AppStateOnline, TheRankedRoadOpensOnlyWhenTheManifestsKillSwitchIsOff) {
    // Declared outside the loop so that the second run gets revision 2 and not 1 again.
    std::int64_t revision = 0;
    for (const bool kill_switch : {true, false}) {
        SCOPED_TRACE(kill_switch ? "kill switch on" : "kill switch off");
        // Each run's manifest is newer than the one the device already holds.
        Json manifest = SeasonManifest::local_qa_manifest(++revision, clock.unix_seconds());
        manifest["signature_kind"] = "rsa_pkcs1_sha256";
        manifest["manifest_id"] = "authority_" + std::to_string(revision);
        manifest["kill_switches"]["public_ranked_transport"] = kill_switch;
        // The old signature is removed before the signing text is taken, and signing comes after
        // the other edits, so it covers the manifest as it will be served.
        manifest.erase("server_signature");
        manifest["server_signature"] =
            test::rsa_sha256_signature(material.signing.key.get(), SeasonManifest::signing_text(manifest));
        auto authority = material.start(online_scenario({{"GET /v1/seasons/current", one({{"data", manifest}})}}));
        auto app = boot(*authority);
        const Json snapshot = app->competitive_snapshot();
        // Both readiness flags are true in each run, which leaves the kill switch as the one input
        // that can change the last value.
        EXPECT_EQ(snapshot["ranked_authority_ready"], true);
        EXPECT_EQ(snapshot["ranked_play_transport_ready"], true);
        EXPECT_EQ(snapshot["public_ranked_transport_enabled"], !kill_switch);
    }
}

}  // namespace
}  // namespace qv
