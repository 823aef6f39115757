// Rivals against the fake authority: request keys, the create-then-start
// chain into a prepared rematch, its completion, and shared replays, each
// checked against the challenge its own fetch asked for.
#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "meta/records/rival_replay_artifact.hpp"
#include "net/online/competitive_api_client.hpp"
#include "sim/match_runner.hpp"
#include "tests/ui/app/app_state_remote_fixture.hpp"

namespace qv {
namespace {

using test::AppStateRemote;
using test::FakeAuthority;
using test::one;

// A string_view has to be turned into a std::string before it can be joined with +, hence the
// conversion at each use.
constexpr std::string_view CHALLENGES = "/v1/social/rival-challenges/";

// A captured replay of a short finished duel for the challenge.
Json captured_replay(const std::string& challenge_id) {
    MatchConfig config = MatchConfig::create(2, 11, 1);
    // The match's own limit of 30 lies below the 100 given to run(), so the match is over by the
    // time it is captured.
    config.max_ticks = 30;
    MatchRunner runner = MatchRunner::create(config);
    runner.run(100);
    const Json stream = Json::array({{{"tick", 0}, {"command", SimCommand::buy_peon(0).to_dict()}}});
    const Json captured = RivalReplayArtifact::capture(&runner.match(), stream, 0, challenge_id, ManualClock(0, 1));
    // A non-fatal check, because the fatal macros cannot be used in a function that returns a
    // value. The dump shows why a capture was refused.
    EXPECT_EQ(captured["valid"], true) << captured.dump();
    return captured["artifact"];
}

// Keeps the order in which the authority received the requests, so results can be compared with an
// exact list.
std::vector<std::string> keys_of(const std::vector<Json>& requests) {
    std::vector<std::string> keys;
    for (const Json& request : requests) keys.push_back(FakeAuthority::header(request, "Idempotency-Key"));
    return keys;
}

std::size_t rival_actions(AppState& app) {
    std::size_t count = 0;
    // An event without a name reads as an empty string and is not counted.
    for (const Json& event : app.analytics->events()) count += event.value("event", "") == "rival_action" ? 1 : 0;
    return count;
}

TEST_F(AppStateRemote, RivalRequestsRefuseOfflineAndBlankIds) {
    auto app = started();
    // All the calls run while the list is being built, before the first comparison; each must give
    // the same refusal without starting anything.
    for (const Json& answer : {app->request_remote_social_refresh(), app->request_remote_rival_state("r", "followed", true),
                               app->request_remote_rival_reaction("r", "rematch"),
                               app->request_remote_rival_challenge_create("r"),
                               app->request_remote_rival_challenge_start("c"),
                               app->request_remote_rival_challenge_complete("c", true, 10),
                               app->request_remote_rival_replay_share("c"), app->request_remote_shared_rival_replay("c")}) {
        EXPECT_EQ(answer, (Json{{"started", false}, {"error", "social_authority_offline"}}));
    }
    auto authority = material.start(scenario());
    auto online = booted_app(*authority);
    // Ids are trimmed before the check, so a space with a tab and a pair of spaces are refused
    // just like an empty id. The session is online here, which shows the refusal is about the id.
    for (const Json& answer : {online->request_remote_rival_challenge_start(" \t"),
                               online->request_remote_rival_replay_share(""),
                               online->request_remote_shared_rival_replay("  ")}) {
        EXPECT_EQ(answer, (Json{{"started", false}, {"error", "rival_challenge_id_required"}}));
    }
}

// A repeated start or share must look like the same request to the authority. The key is therefore
// built from the trimmed challenge id and nothing that changes between calls.
TEST_F(AppStateRemote, StartAndShareKeysDependOnTheTrimmedChallengeOnly) {
    auto authority = material.start(scenario());
    auto app = booted_app(*authority);
    const std::size_t actions = rival_actions(*app);
    for (const char* id : {"ch_1", "ch_1"}) {
        const Json start = app->request_remote_rival_challenge_start(id);
        EXPECT_EQ(start["started"], true);
        EXPECT_EQ(start["remote_pending"], true);
    }
    // The padded id must end up on the same route and under the same key as the plain one, so the
    // authority sees two requests for ch_1.
    for (const char* id : {"ch_1", " ch_1 "}) EXPECT_EQ(app->request_remote_rival_replay_share(id)["remote_pending"], true);
    const std::string start_route = "POST " + std::string(CHALLENGES) + "ch_1:start";
    const std::string share_route = "POST " + std::string(CHALLENGES) + "ch_1:share-replay";
    ASSERT_TRUE(run(*app, [&] {
        return requests_to(*authority, start_route).size() == 2 && requests_to(*authority, share_route).size() == 2;
    }));
    const std::string start_key = "rival_challenge_start_" + Digest::sha256_hex("ch_1");
    const std::string share_key = "rival_replay_share_" + Digest::sha256_hex("ch_1");
    EXPECT_EQ(keys_of(requests_to(*authority, start_route)), (std::vector<std::string>{start_key, start_key}));
    EXPECT_EQ(keys_of(requests_to(*authority, share_route)), (std::vector<std::string>{share_key, share_key}));
    // Two starts and two shares were logged, one action for each call, repeats included.
    EXPECT_EQ(rival_actions(*app), actions + 4);
}

// One call sets off the chain: the create answer supplies the id for the start request, and the
// start answer supplies the config and challenge from which the match is prepared. The end of that
// match is then reported back without a further call.
TEST_F(AppStateRemote, ACreatedChallengeStartsAndPreparesTheRematch) {
    MatchConfig config = MatchConfig::create(2, 4242, 1);
    // The first race in the list is the local player's, which is why the metadata below names orc.
    config.race_assignments = {"orc", "elf"};
    const Json challenge = {{"challenge_id", "ch_9"}, {"opponent", {{"display_name", "Vex"}}}};
    auto authority = material.start(scenario(Json{
        {"POST /v1/social/rival-challenges", one({{"data", {{"challenge", challenge}}}})},
        {"POST " + std::string(CHALLENGES) + "ch_9:start",
         one({{"data", {{"config", config.to_dict()}, {"challenge", challenge}}}})}}));
    auto app = booted_app(*authority);
    int ready = 0;
    app->remote_rival_match_ready.connect([&] { ++ready; });
    // Booting may already have fetched the rivals, so later checks count from here and not from
    // zero.
    const std::size_t refreshes = requests_to(*authority, "GET /v1/social/rivals").size();

    const Json created = app->create_and_start_rival_challenge("rival_ref_1");
    EXPECT_EQ(created["remote_pending"], true);
    // The ready signal comes after both answers were handled, so the create request, the pending
    // config and the metadata can be read from here on.
    ASSERT_TRUE(run(*app, [&] { return ready == 1; }));
    EXPECT_EQ(body_of(requests_to(*authority, "POST /v1/social/rival-challenges")[0]), (Json{{"rival_ref", "rival_ref_1"}}));
    ASSERT_TRUE(app->pending_config.has_value());
    EXPECT_EQ(app->pending_config->to_dict(), config.to_dict());
    const Json metadata = app->progression->active_match_metadata();
    EXPECT_EQ(metadata["remote_rival_challenge"], true);
    EXPECT_EQ(metadata["rival_challenge_id"], "ch_9");
    EXPECT_EQ(metadata["opponent_display_name"], "Vex");
    EXPECT_EQ(metadata["race_id"], "orc");
    EXPECT_EQ(metadata["competitive_rewards"], false);
    // The chain adds a single refresh: the create answer leads to the start, and the start's
    // answer is what reloads the rivals.
    ASSERT_TRUE(run(*app, [&] { return requests_to(*authority, "GET /v1/social/rivals").size() == refreshes + 1; }));

    // The rematch's end goes to the authority, its duration held to an hour.
    const Json done = app->complete_offline_match(true, {{"tick", 50000}});
    EXPECT_EQ(done["rival_challenge"]["remote_pending"], true) << done.dump();
    const std::string route = "POST " + std::string(CHALLENGES) + "ch_9:complete";
    ASSERT_TRUE(run(*app, [&] { return requests_to(*authority, route).size() == 1; }));
    const Json sent = requests_to(*authority, route)[0];
    const Json payload = {{"won", true}, {"duration_ticks", 36000}};
    EXPECT_EQ(body_of(sent), payload);
    // The key hashes the id together with the payload, so resending the same result repeats the
    // key while a different result gets a new one. The payload must be hashed as it is sent, after
    // the duration was cut.
    EXPECT_EQ(FakeAuthority::header(sent, "Idempotency-Key"),
              "rival_challenge_complete_" + Digest::sha256_hex(JsonText::plain(Json::array({"ch_9", payload}))));
}

// None of these answers may signal a ready match or leave a pending config. They go straight to
// the dispatcher, so the authority is needed only for the refreshes and the one good completion.
TEST_F(AppStateRemote, BadStartAnswersAndCompletionsPrepareNothing) {
    auto authority = material.start(scenario());
    auto app = booted_app(*authority);
    int ready = 0;
    app->remote_rival_match_ready.connect([&] { ++ready; });
    Json no_players = MatchConfig::create(2, 1, 1).to_dict();
    // The missing rng_seed is what makes this config invalid; everything else in it is as created.
    no_players.erase("rng_seed");
    const std::size_t refreshes = requests_to(*authority, "GET /v1/social/rivals").size();
    // The three rows lack a config, carry an invalid config, and carry a valid config without its
    // challenge.
    for (const Json& data : {Json::object(), Json{{"config", no_players}, {"challenge", {{"challenge_id", "c"}}}},
                             Json{{"config", MatchConfig::create(2, 1, 1).to_dict()}}}) {
        app->_on_remote_service_result("social_rival_challenge_start", {{"ok", true}, {"data", data}});
    }
    // The dispatcher does not hand back a reason, so the preparing step is called directly to read
    // the error.
    EXPECT_EQ(app->_prepare_remote_rival_match(Json::object())["error"], "rival_challenge_config_missing");
    const Json invalid =
        app->_prepare_remote_rival_match({{"config", no_players}, {"challenge", {{"challenge_id", "c"}}}});
    EXPECT_EQ(invalid["error"], "rival_challenge_config_invalid");
    EXPECT_FALSE(invalid["details"].empty());
    EXPECT_EQ(ready, 0);
    EXPECT_FALSE(app->pending_config.has_value());
    // Each of the three bad answers still reloads the rivals, while the two direct calls above add
    // nothing.
    ASSERT_TRUE(run(*app, [&] { return requests_to(*authority, "GET /v1/social/rivals").size() == refreshes + 3; }));

    // A failed rival-state answer changes nothing and emits nothing.
    const Json before = app->rival_social_snapshot();
    int social = 0;
    app->remote_social_state_changed.connect([&](Json) { ++social; });
    app->_on_remote_service_result("social_rival_state", {{"ok", false}, {"error", "rival_not_found"}});
    EXPECT_EQ(app->rival_social_snapshot(), before);
    EXPECT_EQ(social, 0);

    // A completion whose replay belongs to another challenge is refused and sends nothing.
    Json other = captured_replay("ch_other");
    // The artifact was captured for ch_other, so it is refused before anything is sent. The count
    // of one on the route below covers this call as well.
    EXPECT_EQ(app->request_remote_rival_challenge_complete("ch_2", false, 10, other)["error"], "replay_challenge_mismatch");
    const Json own = captured_replay("ch_2");
    // A duration of -5 is raised to 0 in the body, the lower end of the range whose upper end is
    // 36000.
    EXPECT_EQ(app->request_remote_rival_challenge_complete("ch_2", false, -5, own)["started"], true);
    const std::string route = "POST " + std::string(CHALLENGES) + "ch_2:complete";
    ASSERT_TRUE(run(*app, [&] { return requests_to(*authority, route).size() == 1; }));
    const Json body = body_of(requests_to(*authority, route)[0]);
    EXPECT_EQ(body["duration_ticks"], 0);
    EXPECT_EQ(body["won"], false);
    // What goes out is the artifact as returned by validation, not the object the caller passed
    // in.
    EXPECT_EQ(body["replay_artifact"], RivalReplayArtifact::validate(own, "ch_2")["artifact"]);
}

// Each row gives the dispatcher one answer and counts the requests that follow from it.
TEST_F(AppStateRemote, RivalAnswersRefreshTheSocialDataOrStartTheChallenge) {
    auto authority = material.start(scenario());
    auto app = booted_app(*authority);
    // The two numbers are the extra requests expected after the answer: reloads of the rivals, and
    // starts of the challenge. The flag tells whether an old replay error is removed from the
    // status.
    struct Case {
        const char* operation;
        Json result;
        int refreshes;
        int starts;
        bool clears_replay_error;
    };
    const Json created = {{"challenge", {{"challenge_id", "ch_new"}}}};
    const std::vector<Case> cases = {
        {"social_rival_state", {{"ok", true}, {"data", Json::object()}}, 1, 0, true},
        {"social_rival_reaction", {{"ok", true}, {"data", Json::object()}}, 1, 0, true},
        {"social_rival_challenge_complete", {{"ok", true}, {"data", Json::object()}}, 1, 0, true},
        {"social_rival_reaction", {{"ok", false}, {"error", "reaction_limit"}}, 0, 0, false},
        {"social_rival_challenge_create", {{"ok", false}, {"error", "rival_challenge_open_limit_reached"}}, 1, 0, false},
        {"social_rival_challenge_create", {{"ok", true}, {"data", {{"challenge", Json::object()}}}}, 1, 0, false},
        // The start's answer refreshes in turn, whatever it says.
        {"social_rival_challenge_create", {{"ok", true}, {"data", created}}, 1, 1, false},
        {"social_rivals", {{"ok", false}, {"error", "social_down"}}, 0, 0, false},
    };
    const std::string start_route = "POST " + std::string(CHALLENGES) + "ch_new:start";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.result.dump());
        // An old error is planted before each row, so that a row which clears it can be told from
        // one that leaves it alone.
        app->remote_service_status["rival_replay_error"] = "old";
        const Json social = app->remote_social_data;
        // All rows share one authority whose request list only grows, so each row compares against
        // counts taken just before its answer.
        const std::size_t refreshes = requests_to(*authority, "GET /v1/social/rivals").size();
        const std::size_t starts = requests_to(*authority, start_route).size();
        app->_on_remote_service_result(c.operation, c.result);
        ASSERT_TRUE(run(*app, [&] {
            return requests_to(*authority, "GET /v1/social/rivals").size() == refreshes + c.refreshes &&
                   requests_to(*authority, start_route).size() == starts + c.starts;
        }));
        EXPECT_EQ(app->remote_service_status.contains("rival_replay_error"), !c.clears_replay_error);
        // The social data is compared only where no request follows, since a refresh may replace
        // it.
        if (c.refreshes == 0 && c.starts == 0) {
            EXPECT_EQ(app->remote_social_data, social);
        }
        // Let every answer (and what it sends in turn) land before the next case counts.
        ASSERT_TRUE(run(*app, [&] { return app->remote_service_client->pending_count() == 0; }));
    }
}

// Derives from the remote fixture only to add the route helper, so the tests below get the same
// authority, clock and app set-up.
class SharedReplays : public AppStateRemote {
protected:
    // Gives the key under which the scenario looks up an answer: for ch_a, GET, the challenges
    // path, ch_a and then /shared-replay.
    static std::string route(const std::string& id) { return "GET " + std::string(CHALLENGES) + id + "/shared-replay"; }
};

// Two fetches overlap, and each answer has to be checked against the challenge it was asked for.
// Checking against the latest request instead would report a mismatch for replay a.
TEST_F(SharedReplays, EachAnswerIsCheckedAgainstItsOwnFetch) {
    const Json replay_a = captured_replay("ch_a");
    const Json replay_b = captured_replay("ch_b");
    // Fetch a, then b; the answers arrive b first, then a, and the other way round.
    for (const auto& [delay_a, delay_b] : std::vector<std::pair<int, int>>{{400, 0}, {0, 400}}) {
        SCOPED_TRACE("a after " + std::to_string(delay_a) + " ms, b after " + std::to_string(delay_b) + " ms");
        auto authority = material.start(scenario(Json{
            {route("ch_a"), one({{"delay_ms", delay_a}, {"data", {{"artifact", replay_a}}}})},
            {route("ch_b"), one({{"delay_ms", delay_b}, {"data", {{"artifact", replay_b}}}})}}));
        auto app = booted_app(*authority);
        std::vector<std::string> failures;
        int ready = 0;
        app->remote_rival_replay_failed.connect([&](std::string error) { failures.push_back(error); });
        app->remote_rival_replay_ready.connect([&] { ++ready; });
        // A leftover replay is planted to show that preparing a new one clears it at once, before
        // an answer can arrive.
        app->pending_rival_replay = Json{{"left", "over"}};
        EXPECT_EQ(app->prepare_shared_rival_replay("ch_a")["remote_pending"], true);
        EXPECT_TRUE(app->pending_rival_replay.empty());
        EXPECT_EQ(app->prepare_shared_rival_replay(" ch_b ")["remote_pending"], true);
        // The wait is for both fetches to be finished, not for the ready signal, since in one of
        // the two orders the answer for a is still on its way when b becomes ready.
        ASSERT_TRUE(run(*app, [&] { return app->remote_rival_replay_fetches_in_flight() == 0; }));
        // A few more frames give a late or repeated signal the chance to show up in the counts
        // below.
        for (int i = 0; i < 20; ++i) app->process_frame(0.016);

        // The replay asked for last is the one to watch; the earlier fetch is only retired.
        EXPECT_EQ(failures, std::vector<std::string>{});
        EXPECT_EQ(ready, 1);
        // The pending replay is b in both orders, in its validated form: an early a must not be
        // taken, and a late a must not overwrite b.
        EXPECT_EQ(app->pending_rival_replay, RivalReplayArtifact::validate(replay_b, "ch_b")["artifact"]);
        EXPECT_FALSE(app->remote_service_status.contains("rival_replay_error"));
    }
}

TEST_F(SharedReplays, ABadAnswerFailsWithItsOwnError) {
    struct Case {
        Json answer;
        const char* error;
    };
    // The rows cover a refusal by the authority, whose own text is passed on, an artifact that is
    // not an object, and a sound replay captured for another challenge.
    const std::vector<Case> cases = {
        {{{"status", 404}, {"error", "replay_not_shared"}}, "replay_not_shared"},
        {{{"data", {{"artifact", "not an object"}}}}, "shared_replay_payload_missing"},
        {{{"data", {{"artifact", captured_replay("ch_elsewhere")}}}}, "replay_challenge_mismatch"},
    };
    Json routes = Json::object();
    // The row number becomes the challenge id, ch_0 to ch_2, so each row has its own route and the
    // loop below can ask for it by index.
    for (std::size_t i = 0; i < cases.size(); ++i) routes[route("ch_" + std::to_string(i))] = one(cases[i].answer);
    auto authority = material.start(scenario(routes));
    auto app = booted_app(*authority);
    std::vector<std::string> failures;
    app->remote_rival_replay_failed.connect([&](std::string error) { failures.push_back(error); });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].error);
        // Cleared for each row; otherwise the wait below would end at once on the failure of the
        // row before.
        failures.clear();
        ASSERT_EQ(app->request_remote_shared_rival_replay("ch_" + std::to_string(i))["started"], true);
        ASSERT_TRUE(run(*app, [&] { return !failures.empty(); }));
        EXPECT_EQ(failures, std::vector<std::string>{cases[i].error});
        EXPECT_EQ(app->remote_service_status["rival_replay_error"], cases[i].error);
        EXPECT_TRUE(app->pending_rival_replay.empty());
    }
    // An answer no fetch of ours asked for.
    failures.clear();
    // The artifact itself is good and names ch_0, but that fetch has already ended. With no fetch
    // open there is no challenge to check it against, so it is refused.
    app->_on_remote_service_result("social_rival_replay_get",
                                   {{"ok", true}, {"data", {{"artifact", captured_replay("ch_0")}}}});
    EXPECT_EQ(failures, std::vector<std::string>{"shared_replay_request_context_missing"});
    // A failed share reports through the same signal.
    failures.clear();
    // The answer carries no error text, so the operation's own default is reported.
    app->_on_remote_service_result("social_rival_replay_share", {{"ok", false}});
    EXPECT_EQ(failures, std::vector<std::string>{"rival_replay_share_failed"});
}

}  // namespace
}  // namespace qv
