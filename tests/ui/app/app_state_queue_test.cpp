// The online queues and the entry into a found match: the merge of queue
// states by priority, the request checks and forms, the answers that replace
// the record, the casual poll with its one automatic join, and the pending
// remote host that opens the match scene on its first snapshot only.
#include <gtest/gtest.h>

#include <regex>

#include "net/hosts/remote_match_host.hpp"
#include "net/online/competitive_api_client.hpp"
#include "tests/ui/app/app_state_online_fixture.hpp"

namespace qv {
namespace {

using test::AppStateOnline;
using test::one;

// No authority is needed: each case writes the current record directly and calls the merge itself,
// so the cases don't depend on one another.
TEST_F(AppStateOnline, QueueStatesMergeByPriorityAndMode) {
    auto app = started();
    struct Case {
        Json current;
        Json incoming;
        bool applied;
    };
    // The mode stands only inside the ticket here, so the merge has to look there to see that this
    // is a casual record.
    const Json casual_queued{{"state", "queued"}, {"ticket", {{"mode_id", "casual_ffa_v1"}, {"queued_seconds", 4}}}};
    // Among idle answers the casual one wins in either order of arrival, which is why boot() can
    // wait for the casual mode to settle. A match beats queued but not the reverse, and
    // allocation_failed yields to a live ticket yet replaces a completed match. A state the merge
    // doesn't know still replaces an empty record.
    const std::vector<Case> cases = {
        {{{"state", "offline"}}, {{"state", "idle"}, {"mode_id", "ranked_duel_v1"}}, true},
        {casual_queued, {{"state", "idle"}, {"mode_id", "casual_ffa_v1"}}, false},
        {casual_queued, {{"state", "error"}, {"mode_id", "casual_ffa_v1"}, {"error", "queue_status_failed"}}, false},
        {{{"state", "idle"}, {"mode_id", "casual_ffa_v1"}}, {{"state", "idle"}, {"mode_id", "ranked_duel_v1"}}, false},
        {{{"state", "idle"}, {"mode_id", "ranked_duel_v1"}}, {{"state", "idle"}, {"mode_id", "casual_ffa_v1"}}, true},
        // A casual record gives way only to a casual one, also when the mode is nested.
        {casual_queued, {{"state", "queued"}, {"ticket", {{"mode_id", "casual_ffa_v1"}, {"queued_seconds", 5}}}}, true},
        {casual_queued, {{"state", "queued"}}, false},
        {{{"state", "queued"}}, {{"state", "match"}, {"match", {{"match_id", "m1"}}}}, true},
        {{{"state", "match"}, {"match", {{"match_id", "m1"}}}}, {{"state", "queued"}}, false},
        {{{"state", "connected"}, {"session", {{"mode_id", "ranked_duel_v1"}}}}, {{"state", "match"}}, false},
        {{{"state", "queued"}}, {{"state", "allocation_failed"}}, false},
        {{{"state", "completed"}}, {{"state", "allocation_failed"}}, true},
        {Json::object(), {{"state", "some_future_state"}}, true},
    };
    for (const Case& c : cases) {
        app->remote_ranked_state = c.current;
        EXPECT_EQ(app->_apply_remote_queue_status(c.incoming), c.applied) << c.current << " <- " << c.incoming;
        // An accepted status replaces the record whole, with no fields carried over from the old
        // one; a refused one leaves it exactly as it was.
        EXPECT_EQ(app->remote_ranked_state, c.applied ? c.incoming : c.current);
    }
}

TEST_F(AppStateOnline, QueueRequestsAreCheckedInOrder) {
    auto offline = started();
    EXPECT_EQ(offline->request_remote_ranked_queue("human")["error"], "ranked_authority_unavailable");
    EXPECT_EQ(offline->request_remote_casual_queue("human")["error"], "casual_authority_unavailable");
    EXPECT_EQ(offline->cancel_remote_ranked_queue()["error"], "ranked_authority_unavailable");
    EXPECT_EQ(offline->accept_remote_casual_bot()["error"], "casual_authority_unavailable");
    // Joins have their own error code: with no authority even a well-formed match id is answered
    // as an unavailable match, not an unavailable authority.
    EXPECT_EQ(offline->join_remote_ranked_match("m1")["error"], "ranked_match_unavailable");
    EXPECT_EQ(offline->join_remote_casual_match("m1")["error"], "casual_match_unavailable");
    EXPECT_EQ(offline->remote_ranked_state, (Json{{"state", "offline"}}));

    // The eligibility checks are reached only with the authority online, since the offline answers
    // above come back first.
    auto authority = material.start(online_scenario());
    auto app = boot(*authority);
    struct Case {
        std::string faction, hero, ranked_error, casual_error;
    };
    // The middle row fixes the order of checks, as both its values are bad: the ranked request
    // reports the hero first, the casual one the faction.
    const std::vector<Case> cases = {
        {"devil", "", "faction_not_ranked_eligible", "faction_not_casual_eligible"},
        {"devil", "no_such_hero", "hero_not_ranked_eligible", "faction_not_casual_eligible"},
        {"human", "no_such_hero", "hero_not_ranked_eligible", "hero_not_casual_eligible"},
    };
    // A started request overwrites the record with joining_queue, so comparing with this copy
    // shows that a refused one stopped before touching it.
    const Json before = app->remote_ranked_state;
    for (const Case& c : cases) {
        EXPECT_EQ(app->request_remote_ranked_queue(c.faction, -1, c.hero),
                  (Json{{"started", false}, {"error", c.ranked_error}}));
        EXPECT_EQ(app->request_remote_casual_queue(c.faction, -1, c.hero)["error"], c.casual_error);
    }
    // An id made only of blanks counts as empty and is refused before anything is sent.
    EXPECT_EQ(app->join_remote_ranked_match("   ")["error"], "ranked_match_unavailable");
    EXPECT_EQ(app->join_remote_casual_match("")["error"], "casual_match_unavailable");
    EXPECT_EQ(app->remote_ranked_state, before);
}

TEST_F(AppStateOnline, QueueJoinsSendTheirFormsAndTheAnswerReplacesTheRecord) {
    const Json ticket{{"state", "queued"}, {"ticket", {{"mode_id", "ranked_duel_v1"}, {"queued_seconds", 0}}}};
    auto authority = material.start(online_scenario({{"POST /v1/ranked/queue", one({{"data", ticket}})}}));
    auto app = boot(*authority);
    // This measured value is sent when the caller passes no latency of its own, as in the first
    // request below, whose form carries 40.
    app->remote_service_status["authority_latency_ms"] = 40;
    app->preferred_hero_id = "trailblazer";

    const Json start = app->request_remote_ranked_queue("  HUMAN ");
    ASSERT_TRUE(start["started"].get<bool>()) << start;
    // The record changes within the call, before any frame runs, and already holds the normalised
    // faction: "  HUMAN " is trimmed and lowercased. The hero is the preferred one because none
    // was passed.
    EXPECT_EQ(app->remote_ranked_state,
              (Json{{"state", "joining_queue"}, {"faction_id", "human"}, {"hero_id", "trailblazer"}}));
    ASSERT_TRUE(run(*app, [&] { return app->remote_ranked_state == ticket; })) << app->remote_ranked_state;
    // An explicit latency overrides the measured one but is capped: 300 goes out as 250, checked
    // below.
    EXPECT_TRUE(app->request_remote_ranked_queue("dwarf", 300, "aegis_marshal")["started"].get<bool>());
    EXPECT_TRUE(app->request_remote_casual_queue("elf", -1, "", true)["started"].get<bool>());
    ASSERT_TRUE(run(*app, [&] { return request_count(*authority, "POST /v1/casual/queue") == 1; }));

    const auto joins = requests_to(*authority, "POST /v1/ranked/queue");
    ASSERT_EQ(joins.size(), 2u);
    const Json first = Json::parse(joins[0]["body"].get<std::string>());
    // The whole form is compared, so an extra field in the ranked request, such as the region or
    // bot choice that the casual form carries, would fail here.
    EXPECT_EQ(first, (Json{{"mode_id", "ranked_duel_v1"}, {"faction_id", "human"}, {"hero_id", "trailblazer"},
                           {"client_revision", CompetitiveApiClient::CLIENT_REVISION}, {"latency_ms", 40}}));
    EXPECT_EQ(Json::parse(joins[1]["body"].get<std::string>())["latency_ms"], 250);
    const std::regex key("ranked_queue_[0-9a-f]{24}");
    const std::string k0 = test::FakeAuthority::header(joins[0], "Idempotency-Key");
    EXPECT_TRUE(std::regex_match(k0, key)) << k0;
    // Two joins are two separate operations. If they shared a key, the second could be taken for a
    // repeat of the first.
    EXPECT_NE(k0, test::FakeAuthority::header(joins[1], "Idempotency-Key"));
    const auto casual = requests_to(*authority, "POST /v1/casual/queue");
    const Json body = Json::parse(casual[0]["body"].get<std::string>());
    EXPECT_EQ(body["region_id"], "finland-1");
    EXPECT_EQ(body["allow_bot_fallback"], true);
    EXPECT_EQ(body["hero_id"], "trailblazer");
    EXPECT_TRUE(std::regex_match(test::FakeAuthority::header(casual[0], "Idempotency-Key"),
                                 std::regex("casual_queue_[0-9a-f]{24}")));
    // Only the started requests are counted.
    EXPECT_EQ(app->analytics->snapshot()["counts"].value("ranked_action", 0), 3);
}

TEST_F(AppStateOnline, EachWriteCarriesAFreshKeyOfItsOwnPrefixAndReadsNone) {
    auto authority = material.start(online_scenario());
    auto app = boot(*authority);
    struct Case {
        // Kept as a callable so that the request is made inside the loop, after the earlier
        // requests to its route have been counted.
        std::function<Json()> request;
        std::string route;
        std::string prefix;  // empty: a read without a key
    };
    // The id " m1 " keeps its blanks and is percent-encoded into the path as %20m1%20. A refresh
    // without a match id reads the queue instead of a match.
    const std::vector<Case> cases = {
        {[&] { return app->cancel_remote_ranked_queue(); }, "POST /v1/ranked/queue:cancel", "ranked_cancel_"},
        {[&] { return app->cancel_remote_casual_queue(); }, "POST /v1/casual/queue:cancel", "casual_cancel_"},
        {[&] { return app->accept_remote_casual_bot(); }, "POST /v1/casual/queue:accept-bot", "casual_bot_"},
        {[&] { return app->join_remote_ranked_match(" m1 "); }, "POST /v1/ranked/matches/%20m1%20:join", "ranked_join_"},
        {[&] { return app->join_remote_casual_match("casual_m1"); }, "POST /v1/matches/casual_m1:join", "casual_join_"},
        {[&] { return app->refresh_remote_ranked_state("m1"); }, "GET /v1/ranked/matches/m1", ""},
        {[&] { return app->refresh_remote_casual_state("casual_m1"); }, "GET /v1/matches/casual_m1", ""},
        {[&] { return app->refresh_remote_ranked_state(); }, "GET /v1/ranked/queue", ""},
    };
    for (const Case& c : cases) {
        // Booting has already read the ranked queue, so the wait is for one request more than
        // before, not for a first one.
        const std::size_t before = requests_to(*authority, c.route).size();
        ASSERT_TRUE(c.request()["started"].get<bool>()) << c.route;
        ASSERT_TRUE(run(*app, [&] { return requests_to(*authority, c.route).size() == before + 1; })) << c.route;
        const Json sent = requests_to(*authority, c.route).back();
        if (c.prefix.empty()) {
            EXPECT_FALSE(test::FakeAuthority::has_header(sent, "Idempotency-Key")) << c.route;
        } else {
            // The match must cover the whole header: the prefix of this operation followed by
            // exactly 24 lowercase hex digits.
            EXPECT_TRUE(std::regex_match(test::FakeAuthority::header(sent, "Idempotency-Key"),
                                         std::regex(c.prefix + "[0-9a-f]{24}")))
                << c.route << " " << test::FakeAuthority::header(sent, "Idempotency-Key");
        }
    }
}

TEST_F(AppStateOnline, CancelsEndIdleAndFailuresRecordTheirError) {
    auto authority = material.start(online_scenario());
    auto app = boot(*authority);
    const Json queued{{"state", "queued"}, {"mode_id", "ranked_duel_v1"}};
    app->remote_ranked_state = queued;
    // Drops the signals of the boot, so the count below covers only the cancel. Assigning the
    // record directly, as above, emits none.
    states.clear();
    // The answer still says queued, yet the cancel must finish idle: the last of the two records
    // emitted is the cancelled one, whatever state the authority returned.
    app->_on_remote_service_result("ranked_queue_cancel", answer({{"state", "queued"}, {"ticket", {{"mode_id", "x"}}}}));
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1], (Json{{"state", "idle"}, {"cancelled", true}}));
    EXPECT_EQ(app->remote_ranked_state, states[1]);

    app->remote_ranked_state = queued;
    // A failed ranked cancel leaves the queued ticket in place, whereas the failed casual cancel
    // after it replaces the same record with an error.
    app->_on_remote_service_result("ranked_queue_cancel", failure("queue_entry_missing"));
    EXPECT_EQ(app->remote_ranked_state, queued);
    app->_on_remote_service_result("casual_queue_cancel", failure("queue_entry_missing"));
    EXPECT_EQ(app->remote_ranked_state, (Json{{"state", "error"}, {"error", "queue_entry_missing"}}));
    // An empty error text gets a default, and the code is ranked_queue_failed even for this casual
    // operation.
    app->_on_remote_service_result("casual_queue_accept_bot", failure(""));
    EXPECT_EQ(app->remote_ranked_state, (Json{{"state", "error"}, {"error", "ranked_queue_failed"}}));
    // A failed status answer is merged as an error, and so loses to a queued ticket.
    app->remote_ranked_state = queued;
    app->_on_remote_service_result("ranked_queue_status", failure("timeout"));
    EXPECT_EQ(app->remote_ranked_state, queued);
    app->remote_ranked_state = Json{{"state", "idle"}};
    // Idle does give way to an error. The record is stamped with the casual mode, and the empty
    // text becomes queue_status_failed.
    app->_on_remote_service_result("casual_queue_status", failure(""));
    EXPECT_EQ(app->remote_ranked_state,
              (Json{{"state", "error"}, {"mode_id", "casual_ffa_v1"}, {"error", "queue_status_failed"}}));
    // Match status answers replace the record.
    app->_on_remote_service_result("ranked_match_status", answer({{"match_id", "m1"}, {"status", "active"}}));
    // The answer's data is wrapped under "match" and the state set to match; the status inside it
    // does not become the record's state.
    EXPECT_EQ(app->remote_ranked_state, (Json{{"state", "match"}, {"match", {{"match_id", "m1"}, {"status", "active"}}}}));
    app->_on_remote_service_result("ranked_match_status", failure("match_missing"));
    // A failed match status is no reason to forget the match, so the record stays in the match
    // state.
    EXPECT_EQ(app->remote_ranked_state["state"], "match");
}

TEST_F(AppStateOnline, ACasualTicketIsPolledEachSecondAndItsMatchJoinedOnce) {
    const Json queued{{"state", "queued"}, {"mode_id", "casual_ffa_v1"}, {"ticket", {{"mode_id", "casual_ffa_v1"}}}};
    const Json found{{"state", "match"}, {"mode_id", "casual_ffa_v1"}, {"match", {{"match_id", "casual_m7"}, {"mode_id", "casual_ffa_v1"}}}};
    // The queue answers are used in order, one per read: idle for the boot, queued for the first
    // poll, then the found match. An extra read anywhere would shift the sequence and the steps
    // below with it.
    auto authority = material.start(online_scenario(
        {{"POST /v1/casual/queue", one({{"data", queued}})},
         {"GET /v1/casual/queue", Json::array({{{"data", {{"state", "idle"}, {"mode_id", "casual_ffa_v1"}}}},
                                                {{"data", queued}}, {{"data", found}}, {{"data", found}}})},
         {"POST /v1/matches/casual_m7:join", one({{"data", join_session("casual_m7", "casual_ffa_v1", 3)}})}}));
    auto app = boot(*authority);
    ASSERT_TRUE(app->request_remote_casual_queue("orc")["started"].get<bool>());
    ASSERT_TRUE(run(*app, [&] { return app->remote_ranked_state == queued; }));
    EXPECT_TRUE(app->_remote_casual_queue_poll_scheduled);
    // Nothing goes out before the second is up.
    const std::size_t boot_polls = request_count(*authority, "GET /v1/casual/queue");
    // 900 ms is short of the 1000 ms interval; the 100 ms of the next step completes it.
    advance(*app, 900);
    EXPECT_EQ(request_count(*authority, "GET /v1/casual/queue"), boot_polls);
    // The poll went out; its answer (still queued) schedules the next one
    // from the time it lands, so wait for it before moving the clock again.
    advance(*app, 100, [&] {
        return request_count(*authority, "GET /v1/casual/queue") == boot_polls + 1 &&
               app->_remote_casual_queue_poll_scheduled;
    });
    advance(*app, 0);
    // This second poll brings the found match, and its automatic join runs on to connecting
    // without a call from the test.
    advance(*app, 1000, [&] { return app->remote_ranked_state["state"] == "connecting"; });
    // The joined match id is remembered, and this is what keeps later reports of the same match
    // from joining it again.
    EXPECT_EQ(app->_auto_joined_casual_match_id, "casual_m7");
    ASSERT_EQ(transport->sessions.size(), 1u);
    // The transport receives the session with its real token, unlike the public record, which gets
    // only a flag that one was present.
    EXPECT_EQ(transport->sessions[0]["connection_token"], CONNECTION_TOKEN);
    // The same allocated match reported again is not joined again.
    app->_on_remote_service_result("casual_queue_status", answer(found));
    // The record is forced back to the found match and the automatic join called directly, so the
    // remembered id is what has to hold it back, not the state of the record.
    app->remote_ranked_state = found;
    app->_auto_join_allocated_casual_match();
    advance(*app, 1000);
    EXPECT_EQ(request_count(*authority, "POST /v1/matches/casual_m7:join"), 1u);
    // Polling belongs to a waiting ticket; once a match has been found no further read is
    // scheduled.
    EXPECT_FALSE(app->_remote_casual_queue_poll_scheduled);
}

TEST_F(AppStateOnline, AJoinAnswerMakesAPendingSemiAutoHostThatOpensTheSceneOnItsFirstSnapshot) {
    auto authority = material.start(online_scenario());
    auto app = boot(*authority);
    int scene_opened = 0;
    app->open_match_scene = [&] { ++scene_opened; };
    // Set to a value other than the expected one, and a local match config is left pending below,
    // to show that a remote join overrides the first and clears the second.
    app->army_control_mode_setting = "manual";
    app->pending_config = MatchConfig::create(2, 7, 0);
    states.clear();
    app->_on_remote_service_result("ranked_match_join", answer(join_session()));
    // The transport's own "connecting" reaches the record first, then the join's.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]["session"]["state"], "connecting");
    EXPECT_EQ(states[1], (Json{{"state", "connecting"},
                               {"session", {{"joined", true}, {"match_id", "m1"}, {"player_slot", 0},
                                            {"host_revision", "quorv-velkane-headless-v2"},
                                            {"host", "game-7.example.test:7443"},
                                            {"connection_token_present", true},
                                            {"connection_token_persisted", false}}},
                               {"error", ""}}));
    auto* host = dynamic_cast<RemoteMatchHost*>(app->pending_host.get());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->transport, transport.get());
    EXPECT_FALSE(app->pending_config.has_value());
    EXPECT_EQ(app->pending_match_control_mode, "semi_auto");
    // Joining alone must not open the scene, which would otherwise start with no match state to
    // show.
    EXPECT_EQ(scene_opened, 0);
    transport->deliver_snapshot(Json{{"tick", 1}, {"players", Json::array()}});
    EXPECT_EQ(scene_opened, 1);
    transport->deliver_snapshot(Json{{"tick", 2}, {"players", Json::array()}});
    EXPECT_EQ(scene_opened, 1);

    // A host discarded before its first snapshot opens nothing, and the next
    // entry releases a stale host without closing the new session.
    app->_on_remote_service_result("ranked_match_join", answer(join_session("m2")));
    // Holding a reference keeps the replaced host alive, so its transport pointer can still be
    // examined after the next join.
    std::shared_ptr<MatchHost> stale = app->pending_host;
    app->_on_remote_service_result("ranked_match_join", answer(join_session("m3")));
    EXPECT_NE(app->pending_host, stale);
    EXPECT_EQ(dynamic_cast<RemoteMatchHost*>(stale.get())->transport, nullptr);
    // Both hosts share one transport. Had the stale host disconnected it while being released, it
    // would have closed the session just opened for m3.
    EXPECT_TRUE(transport->disconnects.empty());
    app->discard_pending_match_host();
    // The host for m3 was discarded before any snapshot reached it, so this first one must find no
    // callback left that opens the scene; the count stays at 1.
    transport->deliver_snapshot(Json{{"tick", 3}, {"players", Json::array()}});
    EXPECT_EQ(scene_opened, 1);

    // Without a ready transport no host is made.
    transport->status = Json{{"ready", false}, {"error", "ranked_host_revision_missing"}};
    app->_on_remote_service_result("casual_match_join", answer(join_session("casual_m1", "casual_ffa_v1")));
    // The record gets the general transport error, not the transport's own
    // ranked_host_revision_missing, and the casual join shares the ranked code.
    EXPECT_EQ(app->remote_ranked_state, (Json{{"state", "error"}, {"error", "ranked_play_transport_unavailable"}}));
    EXPECT_EQ(app->pending_host, nullptr);
    app->_on_remote_service_result("ranked_match_join", failure(""));
    EXPECT_EQ(app->remote_ranked_state, (Json{{"state", "error"}, {"error", "ranked_host_join_failed"}}));
    // Nor does a token or endpoint that an authority record carries.
    Json seat = join_session("m3");
    // The token is placed both at the top level and inside an element of the seats array, so
    // removing it has to reach nested objects and arrays too.
    app->_on_remote_service_result("ranked_match_status", answer({{"match_id", "m3"}, {"status", "active"},
                                                                 {"connection_token", CONNECTION_TOKEN},
                                                                 {"seats", Json::array({seat})}}));
    seat.erase("connection_token");
    seat.erase("host_endpoint");
    // Only the token and the endpoint are removed; the other fields of the seat must come through
    // unchanged.
    EXPECT_EQ(app->remote_ranked_state["match"],
              (Json{{"match_id", "m3"}, {"status", "active"}, {"seats", Json::array({seat})}}));
    // The connection token stands in no record, signal or snapshot.
    for (const Json& state : states) EXPECT_EQ(state.dump().find(CONNECTION_TOKEN), std::string::npos) << state;
    EXPECT_EQ(app->production_service_snapshot().dump().find(CONNECTION_TOKEN), std::string::npos);
}

}  // namespace
}  // namespace qv
