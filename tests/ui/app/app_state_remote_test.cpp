// The application object's online session against the fake authority over
// TLS on loopback: the boot chain, its offline fallback at every step, the
// dispatcher's routing and the upload bookkeeping.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/dict.hpp"
#include "meta/competitive/season_manifest.hpp"
#include "net/online/competitive_api_client.hpp"
#include "tests/net/online/authority_fixture.hpp"
#include "net/online/desktop_oidc_login.hpp"
#include "tests/support/fake_user_agent.hpp"
#include "tests/support/rsa_signing.hpp"
#include "tests/support/raw_tcp_client.hpp"
#include "tests/ui/app/app_state_remote_fixture.hpp"

namespace qv {
namespace {

using test::AppStateRemote;
using test::FakeAuthority;
using test::FALLBACK_NOTE;
using test::SESSION_TOKEN;
using test::one;

// The expected status is compared as a whole object, so an added key fails this test just as a
// changed value does.
TEST_F(AppStateRemote, OfflineEnvironmentNeverContactsTheAuthority) {
    auto app = started();
    EXPECT_EQ(app->remote_service_status,
              (Json{{"ready", false},
                    {"error", "environment_offline"},
                    {"environment", "offline"},
                    {"public_services_online", false},
                    {"note", "Offline mode never contacts public services."}}));
    EXPECT_FALSE(app->remote_service_client_present());
    // The production snapshot embeds the same status object and adds privacy facts beside it, so
    // the two may not drift apart.
    const Json snapshot = app->production_service_snapshot();
    EXPECT_EQ(snapshot["service"], app->remote_service_status);
    EXPECT_EQ(snapshot["session_token_persisted"], false);
    EXPECT_EQ(snapshot["private_key_present"], false);
    EXPECT_EQ(snapshot["anonymous_analytics"]["identity_collected"], false);
}

// Runs the whole chain with every answer good. Health, season and guest session must go out in
// that order; the requests after the session may come in any order, which is why the checks below
// treat the two groups differently.
TEST_F(AppStateRemote, StagingBootChainReachesAGuestSession) {
    auto authority = material.start(scenario());
    ASSERT_GT(authority->port, 0);
    auto app = online_app(*authority);
    // Read before run() pumps frames, while the health answer is still awaited.
    EXPECT_EQ(app->remote_service_status["note"], "Checking signed authority health.");
    std::vector<Json> identity;
    app->remote_identity_state_changed.connect([&](Json status) { identity.push_back(status); });
    // Two ends are awaited because they are independent: the analytics request reaching the
    // authority, and the profile answer being taken in by the app. Seeing only one would leave the
    // later checks open to timing.
    ASSERT_TRUE(run(*app, [&] {
        const auto seen = targets(*authority);
        return std::find(seen.begin(), seen.end(), "POST /v1/analytics/events:batch") != seen.end() &&
               !app->remote_profile_data.empty();
    })) << app->remote_service_status.dump();

    const std::vector<std::string> seen = targets(*authority);
    // Three ordered requests plus three later ones make six. The check must be fatal, because the
    // indexes 0 to 2 and the search from begin() + 3 rely on that length.
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(seen[0], "GET /v1/health");
    EXPECT_EQ(seen[1], "GET /v1/seasons/current");
    EXPECT_EQ(seen[2], "POST /v1/session/guest");
    for (const char* later : {"GET /v1/challenges/commander-trials/current", "GET /v1/profile/snapshot",
                              "POST /v1/analytics/events:batch"}) {
        EXPECT_NE(std::find(seen.begin() + 3, seen.end(), later), seen.end()) << later;
    }
    const Json guest = authority->requests()[2];
    const std::string key = FakeAuthority::header(guest, "Idempotency-Key");
    // The key is the 11 characters of the prefix followed by 24 more, 35 in all.
    ASSERT_EQ(key.size(), std::string("guest_boot_").size() + 24) << key;
    EXPECT_EQ(key.rfind("guest_boot_", 0), 0u);
    // The scan starts at 11, just past the prefix, because the prefix itself holds letters such as
    // g that are not hex digits.
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef", 11), std::string::npos);
    // The install id sent to the authority is the local profile id. A body that does not parse
    // turns into a null value here and fails the comparison.
    EXPECT_EQ(JsonText::parse(guest["body"].get<std::string>()).value_or(Json())["device_install_id"],
              app->progression->profile_id());
    // The token goes out as the bearer of every later request.
    EXPECT_EQ(FakeAuthority::header(authority->requests()[3], "Authorization"), "Bearer " + std::string(SESSION_TOKEN));

    EXPECT_TRUE(app->public_services_online);
    EXPECT_EQ(app->remote_service_status["ready"], true);
    EXPECT_EQ(app->remote_service_status["error"], "");
    EXPECT_EQ(app->remote_service_status["account_id"], "acct_guest_1");
    EXPECT_EQ(app->remote_service_status["season_manifest_id"], "authority_1");
    EXPECT_EQ(app->remote_service_status["replay_authority_configured"], true);
    EXPECT_EQ(app->remote_service_status["note"], "Signed authority authenticated; offline play remains available.");
    EXPECT_EQ(app->season_manifest_store->active_manifest()["manifest_id"], "authority_1");
    // An empty pack is refused by the ledger, which leaves the session up.
    EXPECT_EQ(app->remote_service_status["commander_trial_error"], "challenge_pack_invalid");
    // The listener was connected after the app was created, and the whole boot chain raises
    // exactly one identity change after that point.
    ASSERT_EQ(identity.size(), 1u);

    // The token stays in memory: not in the status, the snapshot or any file.
    EXPECT_EQ(app->production_service_snapshot().dump().find(SESSION_TOKEN), std::string::npos);
    for (const Json& status : identity) EXPECT_EQ(status.dump().find(SESSION_TOKEN), std::string::npos);
    // The app is destroyed before the folder is searched, so that anything written while it shuts
    // down is covered too.
    app.reset();
    EXPECT_FALSE(user_folder_mentions(SESSION_TOKEN));
}

// Each row breaks one step of the boot chain and expects the same end state: offline, the step's
// error in the status, both leaderboards failed and ranked play told once. The steps before the
// broken one get the scenario's normal answers.
TEST_F(AppStateRemote, AFailureAtEachStepFallsBackToOfflinePlay) {
    struct Case {
        const char* route;
        Json answers;
        const char* error;
    };
    // The manifest keeps its normal content and only the signature is replaced, so the refusal can
    // come from nothing but the signature check. The lambda is called on the spot, which lets the
    // result be const.
    const Json unsigned_manifest = [&] {
        Json m = signed_manifest();
        m["server_signature"] = "AAAA";
        return m;
    }();
    // An empty error in a row means the exact text is not pinned; the row still has to end with
    // some error. The row with a bare 404 shows that a refusal without its own error text is
    // reported as http_404.
    const std::vector<Case> cases = {
        {"GET /v1/health", one({{"status", 403}, {"error", "health_refused"}}), "health_refused"},
        {"GET /v1/seasons/current", one({{"status", 404}}), "http_404"},
        {"GET /v1/seasons/current", one({{"data", unsigned_manifest}}), ""},
        {"POST /v1/session/guest", one({{"status", 403}, {"error", "guest_refused"}}), "guest_refused"},
        {"POST /v1/session/guest", one({{"data", {{"session_token", ""}}}}), "guest_session_token_missing"},
    };
    for (const Case& c : cases) {
        // The answer is cut to 60 characters because a whole signed manifest would swamp the
        // trace.
        SCOPED_TRACE(std::string(c.route) + " " + c.answers.dump().substr(0, 60));
        // The folder is wiped for each row so that nothing saved by the row before can help or
        // hinder the boot. The public key has to be written back before the app starts, since the
        // signed manifest is checked against it.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(packaged);
        AtomicFile::write_text((packaged / "authority_public.pem").string(), material.signing.public_pem);
        auto authority = material.start(scenario(Json{{c.route, c.answers}}));
        auto app = online_app(*authority);
        // Both boards are put into loading by hand, so the fallback has pending requests to fail.
        // Without this the test could not tell a board that was failed from one that was never
        // asked for.
        app->remote_leaderboard_states["global"]["status"] = "loading";
        app->remote_leaderboard_states["region"]["status"] = "loading";
        int boards = 0;
        std::vector<Json> ranked;
        app->remote_leaderboard_state_changed.connect([&](Json) { ++boards; });
        app->remote_ranked_state_changed.connect([&](Json state) { ranked.push_back(state); });
        // The note is awaited rather than the error, since the note is the same in every row while
        // the error differs and is not always known beforehand.
        ASSERT_TRUE(run(*app, [&] { return app->remote_service_status.value("note", "") == FALLBACK_NOTE; }))
            << app->remote_service_status.dump();
        const std::string error = app->remote_service_status["error"];
        if (c.error[0] != 0) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(app->public_services_online);
        EXPECT_EQ(app->remote_service_status["public_services_online"], false);
        // One signal for each of the two boards set to loading above.
        EXPECT_EQ(boards, 2);
        EXPECT_EQ(app->remote_leaderboard_states["global"]["status"], "failure");
        EXPECT_EQ(app->remote_leaderboard_states["global"]["error"], error);
        // Fatal, because the next line reads element 0. Ranked play is told exactly once and with
        // the same error text as the status.
        ASSERT_EQ(ranked.size(), 1u);
        EXPECT_EQ(ranked[0], (Json{{"state", "offline"}, {"error", error}}));
        // Nothing brings the chain back, and the online operations refuse.
        const std::size_t sent = authority->requests().size();
        // Twenty frames of 0.016 seconds are about a third of a second of app time, and the
        // request count must not move during them.
        for (int i = 0; i < 20; ++i) app->process_frame(0.016);
        EXPECT_EQ(authority->requests().size(), sent);
        EXPECT_EQ(app->link_remote_account("google", "sub", "proof")["error"], "account_authority_offline");
    }
}

// Answers are handed straight to the dispatcher, with no authority behind it. The latency is held
// to the range 0 to 250: 400 becomes 250, -5 becomes 0, and an answer without the field counts as
// 50.
TEST_F(AppStateRemote, HealthLatencyIsClampedAndIgnoredAnswersChangeNothing) {
    const std::vector<std::pair<Json, std::int64_t>> latencies = {{400, 250}, {-5, 0}, {Json(), 50}};
    for (const auto& [given, expected] : latencies) {
        // A new app for each row, so a latency left by the row before cannot pass for this one's.
        auto app = started();
        Json answer = {{"ok", true}, {"data", Json::object()}};
        // The null row leaves the key out altogether instead of sending a null, which is how the
        // default of 50 is reached.
        if (!given.is_null()) answer["latency_ms"] = given;
        app->_on_remote_service_result("health", answer);
        EXPECT_EQ(app->remote_service_status["authority_latency_ms"], expected) << given;
    }
    auto app = started();
    const Json before = app->production_service_snapshot();
    // Each name is tried with a success and with a failure. Neither may leave a trace in the
    // snapshot, whether or not the operation is one the app knows.
    for (const char* operation : {"daily_supply_claim", "account_export", "rewarded_ad_verify", "no_such_operation"}) {
        app->_on_remote_service_result(operation, {{"ok", true}, {"data", {{"session_token", "x"}}}});
        app->_on_remote_service_result(operation, {{"ok", false}, {"error", "boom"}});
    }
    EXPECT_EQ(app->production_service_snapshot(), before);
}

TEST_F(AppStateRemote, UploadKeysFollowTheIdsAndReceiptPollsStopAtThirty) {
    // Compact JSON of the id list: the same ids give the same key.
    EXPECT_EQ(AppState::_upload_key_digest({"a", "b"}), Digest::sha256_hex("[\"a\",\"b\"]"));
    // Order is part of the digest, so a batch keeps its key over a resend only if its ids are
    // listed in the same order again.
    EXPECT_NE(AppState::_upload_key_digest({"a", "b"}), AppState::_upload_key_digest({"b", "a"}));

    auto app = started();
    app->public_services_online = true;  // polls are counted before any client is needed
    // Forty calls go past the limit; the counter stops at the limit and does not run on to 40.
    for (int i = 0; i < 40; ++i) app->_schedule_remote_receipt_poll("receipt_1");
    EXPECT_EQ(app->remote_receipt_poll_attempts("receipt_1"), AppState::MAX_REMOTE_RECEIPT_POLLS);
    // An empty receipt id is dropped before counting, so it never gets an entry of its own.
    app->_schedule_remote_receipt_poll("");
    EXPECT_EQ(app->remote_receipt_poll_attempts(""), 0);
}

// The route's answers are used up in order: the first batch gets the 400 and the second gets the
// success. The point is that a retry with the same events repeats the first key, so the authority
// can recognise it as the same batch.
TEST_F(AppStateRemote, AnUnchangedAnalyticsBatchIsSentAgainUnderItsKey) {
    auto authority = material.start(scenario(Json{
        {"POST /v1/analytics/events:batch", Json::array({{{"status", 400}, {"error", "analytics_busy"}},
                                                         {{"data", {{"accepted_event_ids", Json::array()}}}}})}}));
    auto app = online_app(*authority);
    // Reads the authority's request list anew at each call, so it can serve as a condition while
    // frames are pumped.
    const auto batches = [&] {
        std::vector<Json> out;
        for (const Json& r : authority->requests()) {
            if (r["target"] == "/v1/analytics/events:batch") out.push_back(r);
        }
        return out;
    };
    ASSERT_TRUE(run(*app, [&] { return app->remote_service_status.value("analytics_error", "") == "analytics_busy"; }))
        << app->remote_service_status.dump();
    // When the failure is recorded only one batch has gone out; the resend below is asked for
    // explicitly.
    ASSERT_EQ(batches().size(), 1u);
    app->_upload_pending_analytics_remote();
    // The second condition matters: the count reaches 2 as soon as the request arrives, while the
    // error is only cleared once the app has handled the answer.
    ASSERT_TRUE(run(*app, [&] { return batches().size() == 2 && !app->remote_service_status.contains("analytics_error"); }));
    const std::string first = FakeAuthority::header(batches()[0], "Idempotency-Key");
    EXPECT_EQ(first.rfind("analytics_batch_", 0), 0u);
    // Sixteen characters of prefix and the 64 hex digits of a SHA-256 digest, 80 in all.
    EXPECT_EQ(first.size(), std::string("analytics_batch_").size() + 64);
    EXPECT_EQ(FakeAuthority::header(batches()[1], "Idempotency-Key"), first);
}

// Online the profile shows the authority's totals, so a claim must reach it in
// the same session: one batch after the claim's frame, then the snapshot that
// carries the new totals.
TEST_F(AppStateRemote, AnOnlineClaimIsUploadedAtOnceAndTheShownTotalsMove) {
    // The id is built from the fixture's clock, the same one the app runs on, so the authority's
    // acknowledgement names exactly the transaction the claim will create.
    const std::string tx_id = "daily_supply:" + std::to_string(PlayerProgression::day_index(clock.unix_seconds())) + ":free";
    const auto profile_with = [](int coins) {
        return Json{{"data", {{"preferences", Json::object()}, {"account", {{"id", "acct_guest_1"}}},
                              {"progression", {{"coins", coins}}}}}};
    };
    // The snapshot route answers 0 coins at boot and 80 on the next fetch. The batch route accepts
    // the claim's id, which is what lets the transaction leave the pending list.
    auto authority = material.start(scenario(Json{
        {"GET /v1/profile/snapshot", Json::array({profile_with(0), profile_with(80)})},
        {"POST /v1/progression/transactions:batch", one({{"data", {{"accepted_transaction_ids", {tx_id}}}}})}}));
    auto app = booted_app(*authority);
    EXPECT_EQ(app->profile_snapshot()["coins"], 0);
    ASSERT_TRUE(Dict::get_bool(app->claim_daily_supply("coins"), "applied", false));
    // Nothing goes out inside the claim itself.
    EXPECT_TRUE(requests_to(*authority, "POST /v1/progression/transactions:batch").empty());
    // The total of 80 is in the second snapshot answer, so reaching it shows that the upload was
    // followed by a new download.
    ASSERT_TRUE(run(*app, [&] { return app->profile_snapshot()["coins"] == 80; })) << app->remote_service_status.dump();
    const auto batches = requests_to(*authority, "POST /v1/progression/transactions:batch");
    ASSERT_EQ(batches.size(), 1u);
    const Json sent = body_of(batches[0])["transactions"];
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["tx_id"], tx_id);
    // The acknowledged transaction has been taken off the pending list, so it will not be uploaded
    // again.
    EXPECT_TRUE(app->progression->pending_cloud_transactions(32).empty());
}

// A batch answered ok with nothing accepted is not sent straight back: it goes
// again with the next reward, or after the retry pause.
TEST_F(AppStateRemote, ABatchNothingAcknowledgedWaitsForANewRewardOrThePause) {
    auto authority = material.start(scenario(Json{
        {"POST /v1/progression/transactions:batch", one({{"data", {{"accepted_transaction_ids", Json::array()}}}})}}));
    auto app = booted_app(*authority);
    const auto batches = [&] { return requests_to(*authority, "POST /v1/progression/transactions:batch"); };
    // Checks a count in two steps: it must be reached, and then it must hold. Reaching it alone
    // would miss a batch sent straight back in a loop.
    const auto settled = [&](std::size_t count) {
        // Half a second of frames with the clock held: no batch is repeated.
        if (!run(*app, [&] { return batches().size() == count; })) return false;
        // The condition is never true, so run() uses up its whole 500 ms; its false result is
        // expected and ignored.
        run(*app, [] { return false; }, 500);
        return batches().size() == count;
    };
    ASSERT_TRUE(Dict::get_bool(app->claim_daily_supply("coins"), "applied", false));
    ASSERT_TRUE(settled(1));

    // A new reward sends the stuck one with it.
    app->begin_offline_match(Json{{"race_id", "human"}});
    ASSERT_TRUE(Dict::get_bool(app->complete_offline_match(true, {{"tick", 100}}), "applied", false));
    ASSERT_TRUE(settled(2));
    // The daily claim and the match reward travel together, since the claim was never
    // acknowledged.
    EXPECT_EQ(body_of(batches()[1])["transactions"].size(), 2u);

    // Without one, the same batch goes again once the pause has passed.
    clock.advance_ms(AppState::PROGRESSION_RETRY_PAUSE_MS);
    ASSERT_TRUE(settled(3));
    // The second and third batches hold the same two transactions and therefore carry the same
    // key.
    EXPECT_EQ(FakeAuthority::header(batches()[2], "Idempotency-Key"), FakeAuthority::header(batches()[1], "Idempotency-Key"));
}

// Follows a sign-in from the refusal while offline, through the browser and the loopback callback,
// to the link request and the new session token. The guest session must be up first, because the
// link request is sent under its token.
TEST_F(AppStateRemote, BrowserSignInLinksTheAccountAndReplacesTheToken) {
    auto offline = started();
    EXPECT_EQ(offline->begin_native_oidc_login(), (Json{{"started", false}, {"error", "account_authority_offline"}}));
    EXPECT_FALSE(offline->desktop_oidc_login);

    auto authority = material.start(scenario());
    auto app = online_app(*authority);
    ASSERT_TRUE(run(*app, [&] { return !app->remote_profile_data.empty(); })) << app->remote_service_status.dump();
    // The login keeps the address of this object, so it has to outlive each login started below.
    test::RecordingBrowser browser;
    app->oidc_login_configurator = [&](DesktopOidcLogin& login) {
        login.browser_override = &browser;
        login.platform_name = "Linux";
    };
    std::vector<std::string> states;
    // A change without a login state is recorded as an empty string, so an unrelated identity
    // change would show up as an extra entry in the exact list compared below.
    app->remote_identity_state_changed.connect([&](Json status) { states.push_back(status.value("oidc_login_state", "")); });

    // A second start cancels the first; only the second can complete.
    ASSERT_EQ(app->begin_native_oidc_login()["started"], true);
    const Json started_login = app->begin_native_oidc_login();
    ASSERT_EQ(started_login["started"], true) << started_login;
    // Each start opened its own page; index 1 is the second start, the only one still able to
    // finish.
    ASSERT_EQ(browser.opened.size(), 2u);
    const std::string location = test::follow_authorization(browser.opened[1], material.ca.ca_path);
    ASSERT_FALSE(location.empty());
    // The port is taken from the redirect address of the second start, which is where that login
    // listens for the browser.
    test::RawTcpClient callback(test::port_of(started_login["redirect_uri"]));
    callback.send(test::callback_request(location));
    // The callback client is read inside the wait because this thread also pumps the app's frames;
    // a blocking read here would stop the login from answering.
    ASSERT_TRUE(run(*app, [&] {
        callback.read_available();
        return app->remote_service_status.value("oidc_login_state", "") == "linked";
    })) << app->remote_service_status.dump();
    // One browser_open for each start, then the link. Cancelling the first login adds no state of
    // its own.
    EXPECT_EQ(states, (std::vector<std::string>{"browser_open", "browser_open", "linking", "linked"}));
    EXPECT_FALSE(app->desktop_oidc_login);
    EXPECT_EQ(app->remote_service_status["account_id"], "acct_linked");
    EXPECT_FALSE(app->remote_service_status.contains("account_link_error"));

    Json link;
    for (const Json& r : authority->requests()) {
        // The last matching request wins. If there is none, link stays null and the is_object
        // check stops the test before its fields are read.
        if (r["target"] == "/v1/account/link/oidc") link = r;
    }
    ASSERT_TRUE(link.is_object());
    const std::string key = FakeAuthority::header(link, "Idempotency-Key");
    EXPECT_EQ(key.rfind("account_link_oidc_", 0), 0u);
    EXPECT_EQ(key.size(), std::string("account_link_oidc_").size() + 24);
    // The link goes out under the guest token, because the new token only comes back in its
    // answer.
    EXPECT_EQ(FakeAuthority::header(link, "Authorization"), "Bearer " + std::string(SESSION_TOKEN));
    // The profile comes down again under the linked session's token.
    ASSERT_TRUE(run(*app, [&] {
        // The list cannot be empty here, since a profile was already loaded before the login, so
        // back() is valid.
        const auto snapshots = requests_to(*authority, "GET /v1/profile/snapshot");
        return FakeAuthority::header(snapshots.back(), "Authorization") == "Bearer linked_session_token_0123456789";
    }));
    const std::string status_text = app->production_service_snapshot().dump();
    EXPECT_EQ(status_text.find("linked_session_token"), std::string::npos);
    // The nonce is read from the request that was really sent, then searched for in the status,
    // where it must not appear.
    EXPECT_EQ(status_text.find(JsonText::parse(link["body"].get<std::string>()).value_or(Json())["nonce"].get<std::string>()),
              std::string::npos);
    app.reset();
    EXPECT_FALSE(user_folder_mentions("linked_session_token"));
}

TEST_F(AppStateRemote, RetentionPingsShareTheDaysKeyAndAFailedReceiptBatchGoesOffline) {
    auto authority = material.start(scenario(Json{
        {"GET /v1/profile/snapshot", one({{"data", {{"preferences", {{"retention_analytics_opt_in", true}}}}}})}}));
    auto app = online_app(*authority);
    const auto pings = [&] {
        std::vector<std::string> keys;
        for (const Json& r : authority->requests()) {
            if (r["target"] == "/v1/retention/activity") keys.push_back(FakeAuthority::header(r, "Idempotency-Key"));
        }
        return keys;
    };
    ASSERT_TRUE(run(*app, [&] { return pings().size() == 1; })) << app->remote_service_status.dump();
    app->_sync_progression_then_profile();
    ASSERT_TRUE(run(*app, [&] { return pings().size() == 2; }));
    // The key is built from the day number alone, so two pings on one day share it and the
    // authority can count them once.
    const std::string day_key = "retention_activity_" + std::to_string(PlayerProgression::day_index(clock.unix_seconds()));
    EXPECT_EQ(pings(), (std::vector<std::string>{day_key, day_key}));

    // Unlike a failed analytics batch, which only sets its own error, a failed receipt batch takes
    // the whole session offline by the same fallback as a failed boot step.
    app->_on_remote_service_result("receipt_batch", {{"ok", false}, {"error", "receipt_store_down"}});
    EXPECT_FALSE(app->public_services_online);
    EXPECT_EQ(app->remote_service_status["error"], "receipt_store_down");
    EXPECT_EQ(app->remote_service_status["note"], FALLBACK_NOTE);
    EXPECT_EQ(app->remote_ranked_state["state"], "offline");
    EXPECT_EQ(app->begin_native_oidc_login()["error"], "account_authority_offline");
}

TEST_F(AppStateRemote, LinkRefusalsAndAFailedLinkAnswer) {
    auto app = started();
    app->public_services_online = true;  // refusals come before any client is needed
    // The online flag alone does not open linking: an app started offline has no client, and the
    // refusal reads the same as with the flag down.
    EXPECT_EQ(app->link_remote_account("google", "sub", "proof")["error"], "account_authority_offline");
    auto authority = material.start(scenario(Json{{"POST /v1/account/link", one({{"status", 409}, {"error", "account_already_linked"}})}}));
    auto online = online_app(*authority);
    ASSERT_TRUE(run(*online, [&] { return online->public_services_online; }));
    // A provider made only of spaces counts as missing, the same as an empty proof.
    EXPECT_EQ(online->link_remote_account(" ", "sub", "proof")["error"], "provider_proof_required");
    EXPECT_EQ(online->link_remote_account("google", "sub", "")["error"], "provider_proof_required");
    // Each of these two calls has a different fault: a nonce of 31 characters is too short, and
    // then the id token is empty.
    EXPECT_EQ(online->link_remote_oidc_account("a.b.c", std::string(31, 'n'))["error"], "oidc_proof_required");
    EXPECT_EQ(online->link_remote_oidc_account("", std::string(43, 'n'))["error"], "oidc_proof_required");
    Json token = {{"id_token", "a.b.c"}, {"nonce", std::string(31, 'n')}};
    online->_on_desktop_oidc_completed(token);
    // The completion handler takes the token by reference and empties it even when the link is
    // refused, so the caller is not left holding the credentials.
    EXPECT_TRUE(token.empty());
    EXPECT_EQ(online->remote_service_status["oidc_login_state"], "failed");
    EXPECT_EQ(online->remote_service_status["oidc_login_error"], "oidc_proof_required");
    // A refused provider link sets only its own error.
    ASSERT_EQ(online->link_remote_account("google", "sub", "proof")["started"], true);
    ASSERT_TRUE(run(*online, [&] { return online->remote_service_status.contains("account_link_error"); }));
    EXPECT_EQ(online->remote_service_status["account_link_error"], "account_already_linked");
    // The login state and error from the refused browser token above are still there, untouched by
    // the provider link's failure.
    EXPECT_EQ(online->remote_service_status["oidc_login_state"], "failed");
    EXPECT_EQ(online->remote_service_status["oidc_login_error"], "oidc_proof_required");
}

}  // namespace
}  // namespace qv
