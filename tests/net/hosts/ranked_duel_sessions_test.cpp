// Ranked duel sessions: tokens, joins, commands, forfeits, the time limit and
// signed results.
#include <gtest/gtest.h>

#include <string>

#include "core/json_text.hpp"
#include "net/hosts/ranked_duel_service_mock.hpp"
#include "tests/net/hosts/fake_competitive_backend.hpp"

namespace qv {
namespace {

using Service = RankedDuelServiceMock;

// Starts each test with one matched session still waiting for its players. Ana is player 0 and bo
// is player 1; cy has an account but never queues and serves as the outsider.
class RankedDuelSession : public ::testing::Test {
protected:
    void SetUp() override {
        backend.add_account("ana");
        backend.add_account("bo");
        backend.add_account("cy");
        service.enqueue("ana", "human", 40);
        service.enqueue("bo", "orc", 60);
        const Json notices = service.run_matchmaker();
        ASSERT_EQ(notices.size(), 1U);
        id = notices[0]["session_id"];
        // The tokens are fetched once and reused for the whole test, which works only because a
        // session and account always give the same token.
        token_ana = service.session_invitation(id, "ana")["connection_token"];
        token_bo = service.session_invitation(id, "bo")["connection_token"];
    }
    // An ASSERT inside a helper returns from the helper alone. The failure is recorded, but the
    // calling test goes on.
    void join_both() {
        ASSERT_EQ(service.join_session(id, "ana", token_ana)["joined"], true);
        ASSERT_EQ(service.join_session(id, "bo", token_bo)["joined"], true);
        ASSERT_EQ(service.sessions[id]["status"], "active");
    }
    // Builds a cheap command whose client id is what the service uses to recognise repeats. The
    // default mode is one that ranked play accepts.
    Json command(std::int64_t player, std::int64_t client_id, const std::string& mode = "manual") {
        return SimCommand::set_army_control_mode(player, mode, client_id).to_dict();
    }

    test::FakeCompetitiveBackend backend;
    Service service{"", &backend, "session-test-key"};
    std::string id;
    std::string token_ana;
    std::string token_bo;
};

TEST_F(RankedDuelSession, InvitationsCarryAStableTokenThatOnlyFitsItsSession) {
    const Json invitation = service.session_invitation(id, "ana");
    EXPECT_EQ(invitation["valid"], true);
    EXPECT_EQ(invitation["player_id"], 0);
    EXPECT_EQ(invitation["reconnect_grace_ticks"], 200);
    EXPECT_EQ(invitation["connection_token"], token_ana);
    EXPECT_NE(token_ana, token_bo);
    EXPECT_EQ(service.session_invitation(id, "cy"), (Json{{"valid", false}, {"error", "not_session_participant"}}));
    EXPECT_EQ(service.session_invitation("nope", "ana")["error"], "unknown_session");
    // The token is genuine, but it belongs to bo, so it does not fit ana's account.
    EXPECT_EQ(service.join_session(id, "ana", token_bo)["error"], "invalid_connection_token");
    // Another service key makes other tokens.
    Service other("", &backend, "another-key");
    // This service has never seen the session and still produces a token, so tokens are worked out
    // from the key and the two names, not looked up in a session record.
    EXPECT_NE(other.connection_token(id, "ana"), token_ana);
}

TEST_F(RankedDuelSession, JoiningActivatesAndCommandsNeedAConnection) {
    // Ticks do not pass while a player is missing, so nobody loses match time to a slow opponent.
    EXPECT_EQ(service.advance_session(id, 5), (Json{{"advanced", 0}, {"waiting", true}}));
    EXPECT_EQ(service.submit_command(id, "ana", token_ana, command(0, 1))["reason"], "session_not_active");
    const Json joined = service.join_session(id, "ana", token_ana);
    EXPECT_EQ(joined["snapshot"]["local_player_id"], 0);
    EXPECT_EQ(joined["snapshot"]["authoritative"], true);
    // The first join gets its snapshot while the session still waits; only the second join turns
    // the status to active.
    EXPECT_EQ(joined["snapshot"]["session_status"], "waiting_for_players");
    EXPECT_EQ(joined["snapshot"]["_compact_unit_payload"], true);
    EXPECT_EQ(service.sessions[id]["status"], "waiting_for_players");
    ASSERT_EQ(service.join_session(id, "bo", token_bo)["joined"], true);
    EXPECT_EQ(service.sessions[id]["status"], "active");
    // The disconnect falls on tick 0, so the grace ends at 0 + 200.
    ASSERT_EQ(service.disconnect_client(id, "bo", token_bo), (Json{{"applied", true}, {"grace_until_tick", 200}}));
    EXPECT_EQ(service.submit_command(id, "bo", token_bo, command(1, 1))["reason"], "client_disconnected");
}

TEST_F(RankedDuelSession, CommandsAreCheckedDeduplicatedAndRateLimited) {
    join_both();
    // The player number inside the command must match the account that sends it: ana is player 0
    // and this command speaks for player 1.
    EXPECT_EQ(service.submit_command(id, "ana", token_ana, command(1, 1))["reason"], "command_authority_mismatch");
    // A client id of 0 counts as absent. Without an id a repeat could not be told from a new
    // command.
    EXPECT_EQ(service.submit_command(id, "ana", token_ana, command(0, 0))["reason"], "missing_client_command_id");
    EXPECT_EQ(service.submit_command(id, "ana", token_ana, command(0, 2, "full_auto"))["reason"],
              "full_auto_unavailable_in_ranked");
    EXPECT_EQ(service.submit_command(id, "ana", token_ana, Json{{"type", "buy_peon"}})["accepted"], false);

    const Json ack = service.submit_command(id, "ana", token_ana, command(0, 3));
    EXPECT_EQ(ack, (Json{{"accepted", true}, {"reason", ""}, {"server_tick", 0}, {"client_command_id", 3}}));
    Json repeated = ack;
    repeated["duplicate"] = true;
    // The repeat gets the stored answer with only the duplicate flag added, and the command is not
    // applied a second time.
    EXPECT_EQ(service.submit_command(id, "ana", token_ana, command(0, 3)), repeated);
    // A refused command keeps its acknowledgement and counts toward the rate.
    const Json refused = service.submit_command(id, "ana", token_ana, command(0, 4, "bogus"));
    EXPECT_EQ(refused["accepted"], false);
    EXPECT_EQ(refused["reason"], "unknown_control_mode");
    EXPECT_EQ(service.submit_command(id, "ana", token_ana, command(0, 4))["duplicate"], true);
    // Ids 3 and 4 have been counted already, and these six bring tick 0 to eight, so id 11 is one
    // too many. The four refusals at the top and the repeats do not count.
    for (int client_id = 5; client_id <= 10; ++client_id) {
        EXPECT_EQ(service.submit_command(id, "ana", token_ana, command(0, client_id, "semi_auto"))["accepted"], true);
    }
    EXPECT_EQ(service.submit_command(id, "ana", token_ana, command(0, 11))["reason"], "command_rate_exceeded");
    // A rate refusal is not stored as an acknowledgement: the same id is refused afresh here
    // without a duplicate flag, and is accepted once a tick has passed. A client may therefore
    // resend it.
    EXPECT_EQ(service.submit_command(id, "ana", token_ana, command(0, 11))["reason"], "command_rate_exceeded");
    service.advance_session(id, 1);
    EXPECT_EQ(service.submit_command(id, "ana", token_ana, command(0, 11))["accepted"], true);
    const Json& stream = service.sessions[id]["command_stream"];
    // The stream holds accepted commands only: id 3, ids 5 to 10 and id 11 make eight. The refused
    // id 4 has an acknowledgement but no entry.
    EXPECT_EQ(stream.size(), 8U);
    EXPECT_EQ(stream.back()["tick"], 1);
    EXPECT_EQ(stream.back()["account_id"], "ana");
}

TEST_F(RankedDuelSession, ADisconnectedPlayerForfeitsAfterTheGrace) {
    join_both();
    service.advance_session(id, 100);
    ASSERT_EQ(service.disconnect_client(id, "ana", token_ana)["grace_until_tick"], 300);
    const Json answer = service.advance_session(id, 500);
    // The disconnect at tick 100 sets the deadline at 300. Of the 500 ticks asked for only 200 are
    // played, because the session ends as soon as the grace runs out.
    EXPECT_EQ(answer["advanced"], 200);
    EXPECT_EQ(answer["status"], "completed");
    const Json& result = answer["result"];
    EXPECT_EQ(result["resolution_reason"], "disconnect_forfeit");
    EXPECT_EQ(result["winner_account_id"], "bo");
    EXPECT_EQ(result["loser_account_id"], "ana");
    EXPECT_EQ(result["winner_player_id"], 1);
    EXPECT_EQ(result["duration_ticks"], 300);
    EXPECT_EQ(result["rating_result"]["winner"], "bo");
    EXPECT_TRUE(service.verify_result_ack(result));
    ASSERT_EQ(backend.placements.size(), 1U);
    // The winner comes first in the placements, and the single entry shows that the match was
    // reported once.
    EXPECT_EQ(backend.placements[0], (std::vector<std::string>{"bo", "ana"}));
    EXPECT_EQ(service.advance_session(id, 1)["advanced"], 0);
    EXPECT_EQ(service.join_session(id, "ana", token_ana)["error"], "session_not_joinable");
}

TEST_F(RankedDuelSession, BothPastTheGraceAbortsAndAReturnKeepsTheMatchGoing) {
    join_both();
    service.disconnect_client(id, "ana", token_ana);
    service.advance_session(id, 150);
    service.join_session(id, "ana", token_ana);  // back in time
    // This runs from tick 150 to 250, past the first deadline of 200. The session stays active
    // because the return cancelled that deadline.
    EXPECT_EQ(service.advance_session(id, 100)["status"], "active");
    service.disconnect_client(id, "ana", token_ana);
    service.disconnect_client(id, "bo", token_bo);
    // Both left at tick 250 and reach their deadline together at 450. Neither can be called the
    // winner, so the session is aborted and nothing is sent for rating, though the result is still
    // signed.
    const Json answer = service.advance_session(id, 400);
    EXPECT_EQ(answer["status"], "aborted");
    EXPECT_EQ(answer["result"]["resolution_reason"], "both_players_disconnected");
    EXPECT_EQ(answer["result"]["rating_applied"], false);
    EXPECT_TRUE(service.verify_result_ack(answer["result"]));
    EXPECT_TRUE(backend.placements.empty());
    EXPECT_EQ(service.abort_server_fault(id)["duplicate"], true);
}

TEST_F(RankedDuelSession, SurrenderAndOperatorVoid) {
    // The session is still waiting for its players, so there is no result to void.
    EXPECT_EQ(service.admin_void_latest_result(id, "act-1", "cheating")["error"], "session_not_completed");
    join_both();
    EXPECT_EQ(service.surrender(id, "bo", token_ana)["error"], "invalid_connection_token");
    const Json answer = service.surrender(id, "bo", token_bo);
    ASSERT_EQ(answer["applied"], true);
    EXPECT_EQ(answer["result"]["winner_account_id"], "ana");
    EXPECT_EQ(answer["result"]["resolution_reason"], "surrender");
    EXPECT_EQ(service.surrender(id, "ana", token_ana)["error"], "session_not_active");
    const Json voided = service.admin_void_latest_result(id, "act-1", "cheating");
    EXPECT_EQ(voided["applied"], true);
    EXPECT_EQ(service.sessions[id]["admin_resolution"]["action_id"], "act-1");
    // The action id is required even for a session that has a result, since it is what the session
    // keeps as the record of the decision.
    EXPECT_EQ(service.admin_void_latest_result(id, "", "x")["error"], "missing_admin_action_id");
    Service without;
    // This service does not know the session either, so the answer shows that the backend is
    // checked before the session.
    EXPECT_EQ(without.admin_void_latest_result(id, "a", "b")["error"], "missing_backend");
}

TEST_F(RankedDuelSession, SignaturesCoverTheirFieldsAndSurviveJsonText) {
    join_both();
    const Json result = service.surrender(id, "ana", token_ana)["result"];
    // Writing the result out and parsing it again must not alter the form of any signed value, or
    // a client could not check the signature on what it received.
    const Json reparsed = *JsonText::parse(JsonText::plain(result));
    EXPECT_TRUE(service.verify_result_ack(reparsed));
    for (const char* covered : {"duration_ticks", "winner_account_id", "final_state_hash", "status"}) {
        Json changed = reparsed;
        // The surrender came at tick 0, so a duration of 1 is a real change. The text fields get
        // another text, which keeps their type and changes only the value.
        changed[covered] = covered == std::string("duration_ticks") ? Json(1) : Json("x");
        EXPECT_FALSE(service.verify_result_ack(changed)) << covered;
    }
    // These fields lie outside the signature, so replacing them with 7 leaves it valid. A new
    // result field is likewise not protected until it is added to the signed ones.
    for (const char* uncovered : {"rating_result", "winner_player_id", "command_stream_hash"}) {
        Json changed = reparsed;
        changed[uncovered] = 7;
        EXPECT_TRUE(service.verify_result_ack(changed)) << uncovered;
    }
    Json unsigned_result = reparsed;
    unsigned_result.erase("server_signature");
    EXPECT_FALSE(service.verify_result_ack(unsigned_result));
    Service other("", &backend, "another-key");
    EXPECT_FALSE(other.verify_result_ack(reparsed));
}

TEST_F(RankedDuelSession, RunsToTheTimeLimitWithTheHardResolutionInItsSignedResult) {
    join_both();
    Json answer;
    // A call plays at most 2000 ticks however many are asked for, so 6600 take four calls: three
    // of 2000 and one of 600.
    for (int step = 0; step < 4 && service.sessions[id]["status"] == "active"; ++step) {
        answer = service.advance_session(id, 5000);
        EXPECT_LE(answer["advanced"].get<std::int64_t>(), 2000);
    }
    ASSERT_EQ(answer["status"], "completed");
    const Json& result = answer["result"];
    // The simulation remains available after the session has completed, which lets its final hash
    // be compared with the signed one below.
    const SimMatch* sim = service.live_simulation(id);
    ASSERT_NE(sim, nullptr);
    // Semi-auto armies hold at home: the duel runs to the time limit.
    ASSERT_EQ(result["resolution_reason"], "hard_resolution");
    EXPECT_EQ(result["duration_ticks"], 6600);
    ASSERT_TRUE(result.contains("hard_resolution"));
    EXPECT_EQ(result["hard_resolution"]["winner_player_id"], result["winner_player_id"]);
    Json changed = result;
    // The signature reaches into this nested record as well, so the grounds for the decision
    // cannot be changed without breaking it.
    changed["hard_resolution"]["decision_basis"] = "other";
    EXPECT_FALSE(service.verify_result_ack(changed));
    EXPECT_EQ(service.sessions[id]["escalation_applied"], true);
    EXPECT_EQ(service.sessions[id]["sudden_forge_applied"], true);
    EXPECT_EQ(result["final_state_hash"], sim->state.state_hash());
    EXPECT_TRUE(service.verify_result_ack(result));
}

TEST_F(RankedDuelSession, BothGaragesFallingInOneTickIsADraw) {
    join_both();
    service.advance_session(id, 10);
    SimMatch* sim = service.live_simulation(id);
    // Zeroes both bases between steps and runs the simulation's checks by hand, so both fall in
    // the same tick and no player wins.
    for (BaseState& base : sim->state.bases) base.hp = 0;
    sim->_check_bases();
    sim->_check_win();
    ASSERT_TRUE(sim->state.over);
    ASSERT_EQ(sim->state.winner, -1);
    service.advance_session(id, 1);  // the next step finds the match over
    const Json& result = service.sessions[id]["result"];
    EXPECT_EQ(result["status"], "completed");
    EXPECT_EQ(result["resolution_reason"], "garage_elimination");
    EXPECT_EQ(result["winner_player_id"], -1);
    // A draw completes the session but names no account on either side, and no placement is sent
    // to the backend.
    EXPECT_EQ(result["winner_account_id"], "");
    EXPECT_EQ(result["loser_account_id"], "");
    EXPECT_TRUE(backend.placements.empty());
    EXPECT_TRUE(service.verify_result_ack(result));
}

}  // namespace
}  // namespace qv
