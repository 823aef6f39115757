// The fresh-ticket reconnect: the whole attempt against the fake authority,
// the checks that refuse or fail an attempt, and the tombstones that drop the
// late answers of retired attempts.
#include <gtest/gtest.h>

#include <regex>

#include "tests/ui/app/app_state_online_fixture.hpp"

namespace qv {
namespace {

using test::AppStateOnline;
using test::one;

// The status and join answers built by these tests carry this value, and the first test searches
// the recorded app states for it to show that the token is never written there.
constexpr std::string_view FRESH_TOKEN = "fresh_conn_token_9a8b7c6d5e4f3a2b1c0d9e8f7a6b";

// An attempt can be driven in two ways here: over the wire, with run() pumping frames, or by hand,
// with answers passed straight to _on_remote_service_result. Hand-made answers must carry the id
// that in_flight() gives at that moment.
class Reconnect : public AppStateOnline {
protected:
    // The record of a lost ranked session of match m1, slot 0.
    void lose_session(const std::string& match_id = "m1", const std::string& mode_id = "ranked_duel_v1") {
        // The session is in place before the state change is emitted, so whatever handles
        // "disconnected" already finds the lost match there.
        transport->session = Json{{"match_id", match_id}, {"mode_id", mode_id}, {"player_slot", 0}};
        transport->emit_state("disconnected", {{"error", "socket_closed"}});
    }
    // The defaults agree with those of lose_session(). Changing only one side makes the request
    // name a match or mode that the app has no lost session for, and it is refused.
    static Json request(const std::string& match_id = "m1", const std::string& mode_id = "ranked_duel_v1") {
        return Json{{"state", "disconnected"}, {"match_id", match_id}, {"mode_id", mode_id}, {"player_slot", 0},
                    {"host_revision", "quorv-velkane-headless-v2"}};
    }
    // With no changes this is a status that lets the attempt go on to the join: right match and
    // slot, still active, disconnected, and with a token. A test passes just the field it wants
    // wrong, so the refusal can be put down to that field.
    static Json status_data(const Json& changes = Json::object()) {
        Json data{{"match_id", "m1"}, {"mode_id", "ranked_duel_v1"}, {"player_slot", 0}, {"status", "active"},
                  {"connection_state", "disconnected"}, {"connection_token", std::string(FRESH_TOKEN)}};
        for (const auto& [key, value] : changes.items()) data[key] = value;
        return data;
    }
    // Each phase sends its own request, so the id changes after every accepted answer and has to
    // be read again for the next one. It is empty when the attempt holds no request_id.
    static std::string in_flight(const AppState& app) { return app._remote_reconnect_attempt.value("request_id", ""); }
    // Answers that never come back while a test runs: the test hands them in itself.
    Json silent_scenario() const {
        // The 60 second delay is far beyond the 10 second default limit of run(), so the fake's
        // own answer does not arrive in the middle of a hand-driven attempt.
        const Json late = one({{"delay_ms", 60000}, {"data", Json::object()}});
        return online_scenario({{"POST /v1/ranked/matches/m1:disconnect", late},
                                {"GET /v1/ranked/matches/m1", late},
                                {"POST /v1/ranked/matches/m1:join", late},
                                {"POST /v1/matches/casual_m1:disconnect", late}});
    }
    // Starts an attempt and answers it up to the join request.
    void reach_join(AppState& app) {
        // A failed ASSERT leaves only this helper, not the test that called it, and it compiles
        // only because the helper returns void.
        ASSERT_TRUE(app._request_remote_ranked_reconnect_ticket(request())["started"].get<bool>());
        // The order is fixed: the disconnect answer moves the attempt to the status request, and
        // the status answer moves it to the join.
        app._on_remote_service_result("ranked_match_disconnect", answer(Json::object(), in_flight(app)));
        app._on_remote_service_result("ranked_match_status", answer(status_data(), in_flight(app)));
        ASSERT_EQ(app._remote_reconnect_attempt.value("phase", ""), "join");
    }
};

TEST_F(Reconnect, AnAttemptFetchesAFreshTicketAndEndsConnected) {
    Json fresh = join_session();
    fresh["connection_token"] = FRESH_TOKEN;
    // A disconnect refused with ranked_match_not_active does not stop the attempt, which goes on
    // to the status read. Another refusal, such as match_not_found in the next test, ends it.
    auto authority = material.start(online_scenario(
        {{"POST /v1/ranked/matches/m1:disconnect", one({{"status", 409}, {"error", "ranked_match_not_active"}})},
         {"GET /v1/ranked/matches/m1", one({{"data", status_data()}})},
         {"POST /v1/ranked/matches/m1:join", one({{"data", fresh}})}}));
    auto app = boot(*authority);
    lose_session();
    EXPECT_TRUE(app->_remote_ranked_reconnect_capability(request()));
    // The answer names the first operation of the chain. The status and join requests follow from
    // the answers, without another call by the test.
    EXPECT_EQ(app->_request_remote_ranked_reconnect_ticket(request()),
              (Json{{"started", true}, {"state", "reconnecting"}, {"operation", "ranked_match_disconnect"}}));
    // A second call during a running attempt is turned away and sends nothing, which the count of
    // one disconnect request further down confirms.
    EXPECT_EQ(app->_request_remote_ranked_reconnect_ticket(request()),
              (Json{{"started", false}, {"error", "fresh_ticket_reconnect_already_running"}}));
    ASSERT_TRUE(run(*app, [&] { return transport->sessions.size() == 1; })) << app->_remote_reconnect_attempt;
    EXPECT_EQ(transport->sessions[0]["connection_token"], FRESH_TOKEN);
    EXPECT_EQ(app->remote_ranked_state["state"], "connecting");
    // The published session tells only that a token is present. The token itself goes to the
    // transport alone.
    EXPECT_EQ(app->remote_ranked_state["session"]["connection_token_present"], true);
    // A good join answer does not finish the attempt. It stays in the "transport" phase until the
    // transport reports "active".
    EXPECT_EQ(app->_remote_reconnect_attempt["phase"], "transport");
    transport->emit_state("active");
    EXPECT_FALSE(app->remote_reconnect_running());
    EXPECT_EQ(app->remote_ranked_state["state"], "connected");
    // One tombstone for each request sent: disconnect, status and join. A successful attempt
    // leaves them too, so a repeated answer to it can still be recognised.
    EXPECT_EQ(app->_remote_reconnect_tombstones.size(), 3u);

    // Each write of the attempt has its own key under the attempt's key; the status read has none.
    const auto disconnects = requests_to(*authority, "POST /v1/ranked/matches/m1:disconnect");
    const auto joins = requests_to(*authority, "POST /v1/ranked/matches/m1:join");
    const auto reads = requests_to(*authority, "GET /v1/ranked/matches/m1");
    ASSERT_EQ(disconnects.size(), 1u);
    ASSERT_EQ(joins.size(), 1u);
    ASSERT_EQ(reads.size(), 1u);
    std::smatch found;
    // The match results point into this string, so it must be a named variable that lives as long
    // as they are used.
    const std::string disconnect_key = test::FakeAuthority::header(disconnects[0], "Idempotency-Key");
    // Group 1 is the attempt's own key, the prefix plus 24 hex digits. The join must reuse exactly
    // that part with "_join" in place of "_disconnect", which ties both writes to one attempt.
    ASSERT_TRUE(std::regex_match(disconnect_key, found, std::regex("(ranked_reconnect_[0-9a-f]{24})_disconnect")))
        << disconnect_key;
    EXPECT_EQ(test::FakeAuthority::header(joins[0], "Idempotency-Key"), found[1].str() + "_join");
    EXPECT_FALSE(test::FakeAuthority::has_header(reads[0], "Idempotency-Key"));
    // The search runs over the dumped text of each recorded state, so a token would be found at
    // any depth and under any key.
    for (const Json& state : states) {
        EXPECT_EQ(state.dump().find(FRESH_TOKEN), std::string::npos) << state;
        EXPECT_EQ(state.dump().find(CONNECTION_TOKEN), std::string::npos) << state;
    }
}

// All cases share one app, so each new start also shows that the failure before it released the
// attempt and left the record fit for another try.
TEST_F(Reconnect, AttemptsAreRefusedOrFailedWithTheirError) {
    auto authority = material.start(silent_scenario());
    auto app = boot(*authority);
    // Not in a match that can reconnect.
    app->remote_ranked_state = Json{{"state", "queued"}};
    EXPECT_EQ(app->_request_remote_ranked_reconnect_ticket(request())["error"], "fresh_ticket_reconnect_unavailable");
    lose_session();
    // The match is right but the mode is not the one recorded. The next check turns this round,
    // with the right mode and an unknown match.
    EXPECT_EQ(app->_request_remote_ranked_reconnect_ticket(request("m1", "clan_war_2v2_v1"))["error"],
              "fresh_ticket_reconnect_unavailable");
    EXPECT_EQ(app->_request_remote_ranked_reconnect_ticket(request("m9"))["error"], "fresh_ticket_reconnect_unavailable");

    struct Case {
        // Used only to label a failed check with its row.
        std::string name;
        std::string disconnect_error;  // empty: the disconnect succeeds
        Json status;                   // null: the attempt fails before the status
        Json join;                     // null: the attempt fails before the join
        // The text that must arrive as the newest entry in transport->failures.
        std::string error;
    };
    // Everything but the slot is left as join_session() gives it, so the refusal comes from slot 1
    // not matching the requested slot 0.
    Json other_slot = join_session();
    other_slot["player_slot"] = 1;
    Json no_token = join_session();
    no_token["connection_token"] = "";
    // Each row breaks one step and leaves the steps before it good. For "join for another slot"
    // the disconnect succeeds, the default status is accepted, and only the join answer is
    // refused. A wrong match and a wrong slot in the status have different errors, while a join
    // answer has one error for both faults tested.
    const std::vector<Case> cases = {
        {"disconnect refused", "match_not_found", nullptr, nullptr, "match_not_found"},
        {"status of another match", "", status_data({{"match_id", "m2"}}), nullptr, "fresh_ticket_match_mismatch"},
        {"status of another slot", "", status_data({{"player_slot", 1}}), nullptr, "fresh_ticket_session_mismatch"},
        {"still connected", "", status_data({{"connection_state", "connected"}}), nullptr, "fresh_ticket_not_available"},
        {"match over", "", status_data({{"status", "completed"}}), nullptr, "fresh_ticket_not_available"},
        {"status without a token", "", status_data({{"connection_token", ""}}), nullptr, "fresh_ticket_not_available"},
        {"status not a dictionary", "", Json::array(), nullptr, "fresh_ticket_status_invalid"},
        {"join for another slot", "", status_data(), other_slot, "fresh_ticket_session_invalid"},
        {"join without a token", "", status_data(), no_token, "fresh_ticket_session_invalid"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(app->_request_remote_ranked_reconnect_ticket(request())["started"].get<bool>()) << c.name;
        app->_on_remote_service_result("ranked_match_disconnect",
                                       c.disconnect_error.empty() ? answer(Json::object(), in_flight(*app))
                                                                  : failure(c.disconnect_error, in_flight(*app)));
        if (!c.status.is_null()) {
            // The data is put in after the envelope is built, so the row whose data is an array
            // reaches the handler unchanged.
            Json status = answer(Json::object(), in_flight(*app));
            status["data"] = c.status;
            app->_on_remote_service_result("ranked_match_status", status);
        }
        // By now a good status has started the join request, so in_flight() gives the join's id
        // and no longer the status read's.
        if (!c.join.is_null()) app->_on_remote_service_result("ranked_match_join", answer(c.join, in_flight(*app)));
        EXPECT_FALSE(app->remote_reconnect_running()) << c.name;
        // This must stop the test, because back() on an empty list is undefined.
        ASSERT_FALSE(transport->failures.empty()) << c.name;
        EXPECT_EQ(transport->failures.back(), c.error) << c.name;
    }
    // The token and slot checks come before the transport is touched: none of the failed cases
    // handed it a session.
    EXPECT_TRUE(transport->sessions.empty());

    // A transport that cannot start the new session, having dropped the old
    // one, reports nothing itself: the record leaves "reconnecting" anyway.
    transport->emit_state("reconnecting", {{"awaiting_fresh_ticket", true}});
    // Set before the join is answered, because the join answer is what makes the app call the
    // transport.
    transport->connect_answer = Json{{"started", false}, {"error", "ranked_socket_create_failed"}};
    reach_join(*app);
    Json fresh = join_session();
    fresh["connection_token"] = FRESH_TOKEN;
    app->_on_remote_service_result("ranked_match_join", answer(fresh, in_flight(*app)));
    // No frame runs between the join answer and this check, so the transport's refusal ends the
    // attempt within the same call.
    EXPECT_FALSE(app->remote_reconnect_running());
    EXPECT_EQ(transport->failures.back(), "ranked_socket_create_failed");
    EXPECT_EQ(app->remote_ranked_state["state"], "disconnected");
    EXPECT_EQ(app->remote_ranked_state["error"], "ranked_socket_create_failed");

    // Leaving cancels a running attempt, even when the leave itself is refused.
    ASSERT_TRUE(app->_request_remote_ranked_reconnect_ticket(request())["started"].get<bool>());
    // Two errors are at work: the caller gets the refusal of the leave itself, while the transport
    // is told remote_match_leave as the reason for the cancelled attempt.
    EXPECT_EQ(app->leave_remote_match("", "ranked_duel_v1")["error"], "remote_match_unavailable");
    EXPECT_FALSE(app->remote_reconnect_running());
    EXPECT_EQ(transport->failures.back(), "remote_match_leave");

    // The services falling back offline fail the attempt with the same error.
    ASSERT_TRUE(app->_request_remote_ranked_reconnect_ticket(request())["started"].get<bool>());
    app->_remote_service_offline("guest_session_failed");
    EXPECT_FALSE(app->remote_reconnect_running());
    EXPECT_EQ(transport->failures.back(), "guest_session_failed");
    // The whole record is compared, so nothing of the lost match may remain beside the offline
    // state and its error.
    EXPECT_EQ(app->remote_ranked_state, (Json{{"state", "offline"}, {"error", "guest_session_failed"}}));
}

TEST_F(Reconnect, LateAnswersOfRetiredAttemptsAreDroppedByTheirTombstones) {
    auto authority = material.start(silent_scenario());
    auto app = boot(*authority);
    int scene_opened = 0;
    // Counts openings of the match scene. None of the answers in this test may cause one, the
    // accepted join included, since the transport never reports "active" here.
    app->open_match_scene = [&] { ++scene_opened; };
    lose_session();

    // Cancelled while it waits for the join: its late join answer builds nothing.
    reach_join(*app);
    // Saved before the cancel, because the late answer has to carry the id of the attempt that is
    // about to be retired.
    const std::string join_id = in_flight(*app);
    app->cancel_remote_match_reconnect();
    EXPECT_EQ(transport->failures.back(), "remote_match_scene_exit");
    // Taken after the cancel, so the comparison below shows the effect of the late answer alone.
    const Json before = app->remote_ranked_state;
    Json fresh = join_session();
    fresh["connection_token"] = FRESH_TOKEN;
    app->_on_remote_service_result("ranked_match_join", answer(fresh, join_id));
    EXPECT_EQ(app->pending_host, nullptr);
    EXPECT_TRUE(transport->sessions.empty());
    EXPECT_EQ(app->remote_ranked_state, before);

    // A new attempt runs; the old attempt's disconnect answer does not move it.
    ASSERT_TRUE(app->_request_remote_ranked_reconnect_ticket(request())["started"].get<bool>());
    // Tombstones are kept oldest first, so the front one belongs to the first attempt's disconnect
    // request.
    const std::string first_disconnect = app->_remote_reconnect_tombstone_order.front();
    app->_on_remote_service_result("ranked_match_disconnect", answer(Json::object(), first_disconnect));
    // The operation fits the current phase, so only the request id tells the old answer from the
    // one awaited. Without that check the new attempt would skip its own disconnect.
    EXPECT_EQ(app->_remote_reconnect_attempt["phase"], "disconnect");
    // An answer of another request of the expected operation is dropped too.
    app->_on_remote_service_result("ranked_match_disconnect", answer(Json::object(), "client_request_other"));
    EXPECT_EQ(app->_remote_reconnect_attempt["phase"], "disconnect");
    // A result poll's status answer is not the attempt's: it updates the record.
    app->_on_remote_service_result("ranked_match_status", answer({{"match_id", "m1"}, {"status", "active"}}, "client_request_poll"));
    // The record was updated while the attempt was still waiting in its disconnect phase, so the
    // record is set back to a lost session before the attempt continues.
    EXPECT_EQ(app->remote_ranked_state["state"], "match");
    lose_session();

    // In the transport phase every expected answer is dropped, even a good one.
    app->_on_remote_service_result("ranked_match_disconnect", answer(Json::object(), in_flight(*app)));
    app->_on_remote_service_result("ranked_match_status", answer(status_data(), in_flight(*app)));
    app->_on_remote_service_result("ranked_match_join", answer(fresh, in_flight(*app)));
    ASSERT_EQ(app->_remote_reconnect_attempt["phase"], "transport");
    ASSERT_EQ(transport->sessions.size(), 1u);
    // The same good join answer is handed in again. Were it accepted, the transport would hold two
    // sessions instead of one.
    app->_on_remote_service_result("ranked_match_join", answer(fresh, in_flight(*app)));
    app->_on_remote_service_result("ranked_match_status", answer(status_data(), in_flight(*app)));
    EXPECT_EQ(transport->sessions.size(), 1u);
    // The repeated status answer says "active" as the poll's did, yet the record does not turn to
    // "match" this time.
    EXPECT_EQ(app->remote_ranked_state["state"], "connecting");
    EXPECT_EQ(app->pending_host, nullptr);
    EXPECT_EQ(scene_opened, 0);
}

TEST_F(Reconnect, TheSixtyFifthTombstoneEvictsTheFirst) {
    auto app = started();
    // The ids run from req_0 to req_64, one more than the 64 that are kept, so req_0 falls out.
    // The blanks around each id are trimmed, as the lookups below without them show.
    for (int i = 0; i < 65; ++i) {
        app->_remember_remote_reconnect_tombstone(" req_" + std::to_string(i) + " ", "ranked_match_status");
    }
    app->_remember_remote_reconnect_tombstone("req_10", "ranked_match_join");  // keeps its place
    // An empty id is ignored. If it were stored, it would push out req_1 and the front check below
    // would fail.
    app->_remember_remote_reconnect_tombstone("", "ranked_match_join");
    EXPECT_EQ(app->_remote_reconnect_tombstones.size(), 64u);
    EXPECT_EQ(app->_remote_reconnect_tombstone_order.front(), "req_1");
    // With req_1 at index 0, req_10 belongs at index 9. Remembering it again changed its operation
    // but neither moved it nor added a second entry.
    EXPECT_EQ(app->_remote_reconnect_tombstone_order[9], "req_10");
    EXPECT_EQ(app->_remote_reconnect_tombstones["req_10"], "ranked_match_join");
    // A tombstone drops only its own operation; the evicted one reaches the ordinary branch.
    const Json status{{"match_id", "m1"}, {"status", "active"}};
    // True means the answer was swallowed. False leaves it to the normal handling, as for req_10,
    // which now stands for a join and not for a status.
    EXPECT_TRUE(app->_handle_remote_reconnect_result("ranked_match_status", answer(status, "req_1")));
    EXPECT_FALSE(app->_handle_remote_reconnect_result("ranked_match_status", answer(status, "req_10")));
    app->_on_remote_service_result("ranked_match_status", answer(status, "req_0"));
    // The answer to the forgotten req_0 is treated like any status answer and writes the record.
    EXPECT_EQ(app->remote_ranked_state, (Json{{"state", "match"}, {"match", status}}));
}

}  // namespace
}  // namespace qv
