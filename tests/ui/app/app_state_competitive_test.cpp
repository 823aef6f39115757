// The competitive and rival facade: the snapshot from the authority's answers
// online and from the device's competitive service offline, and the rival
// actions on the local path (an offline rematch, its capture and replays).
#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "meta/records/rival_replay_artifact.hpp"
#include "net/hosts/local_match_host.hpp"
#include "sim/match_runner.hpp"
#include "tests/ui/app/app_state_remote_fixture.hpp"

namespace qv {
namespace {

using test::AppStateRemote;
using test::FakeAuthority;
using test::one;

// Gathers the properties of the recorded analytics events with this name, in log order. Callers
// compare the whole vector or its size, so an extra, missing or reordered event fails the test.
std::vector<Json> events_named(AppState& app, const std::string& name) {
    std::vector<Json> out;
    for (const Json& event : app.analytics->events()) {
        if (event.value("event", "") == name) out.push_back(event["properties"]);
    }
    return out;
}

// No authority is started here, so each expected value is read straight from the device's own
// services for the same profile id. The facade must return what they hold and change nothing.
TEST_F(AppStateRemote, OfflineTheSnapshotComesFromTheDevice) {
    auto app = started();
    const std::string profile_id = app->progression->profile_id();
    const Json snapshot = app->competitive_snapshot();
    EXPECT_EQ(snapshot["account"], app->competitive_backend->accounts()[profile_id]);
    EXPECT_EQ(snapshot["duel"], app->competitive_backend->season_profile(profile_id, "ranked_duel_v1"));
    EXPECT_EQ(snapshot["manifest_id"], app->season_manifest_store->usable_manifest(clock.unix_seconds())["manifest_id"]);
    // "unavailable" is the id shown when no manifest can be used, as the online test sees after
    // its clock jump. Ruling it out makes sure the equality above compares a real manifest.
    EXPECT_NE(snapshot["manifest_id"], "unavailable");
    EXPECT_EQ(snapshot["ranked_authority_ready"], false);
    EXPECT_EQ(snapshot["public_ranked_transport_enabled"], false);
    EXPECT_EQ(snapshot["ranked_state"], (Json{{"state", "offline"}}));
    // Collecting the keys into one array pins the exact set. Offline there are three boards: a
    // region board appearing here would fail, although the online app fetches one.
    Json keys = Json::array();
    for (const auto& [key, value] : snapshot["leaderboards"].items()) keys.push_back(key);
    EXPECT_EQ(keys, Json::array({"faction", "global", "near_me"}));
    EXPECT_EQ(snapshot["near_me"], snapshot["leaderboards"]["near_me"]);
    EXPECT_EQ(snapshot["season_recaps"], Json::array());
    EXPECT_EQ(snapshot["leaderboard_status"], app->leaderboard_status_snapshot());
    EXPECT_EQ(snapshot["modes"]["duel"], CompetitiveBackendMock::mode_definition("ranked_duel_v1"));
    EXPECT_EQ(snapshot["modes"]["ffa"], CompetitiveBackendMock::mode_definition("arena_cup_ffa4_v1"));
    EXPECT_EQ(app->season_recap_history(), Json::array());

    // The trial answers carry the same view.
    EXPECT_EQ(app->reconcile_pending_trials()["competitive"], app->competitive_snapshot());
}

TEST_F(AppStateRemote, OnlineTheSnapshotPrefersTheAuthoritysAnswers) {
    const Json board = Json::array({{{"rank", 3}, {"display_name", "Near"}}});
    // The duel rating stands second, behind a team rating, so taking the first row would give lp 9
    // instead of 1234. The recap list holds a plain string on purpose, to show where entries that
    // are not objects get dropped.
    const Json profile = {
        {"account", {{"account_id", "acct_guest_1"}, {"display_name", "Remote"}, {"linked", true}}},
        {"ratings", {{{"mode", "team_league_2v2_v1"}, {"lp", 9}}, {{"mode", "ranked_duel_v1"}, {"lp", 1234}}}},
        {"season_recaps", {{{"season_id", "s1"}}, "not a recap"}},
        {"preferences", Json::object()}};
    // Each key joins the HTTP method and the path. The near-me and region boards share one list,
    // while the rivals answer carries no region board, which sets up the social check further
    // down.
    auto authority = material.start(scenario(Json{
        {"GET /v1/profile/snapshot", one({{"data", profile}})},
        {"GET /v1/leaderboards/ranked_duel_v1/near-me", one({{"data", {{"entries", board}}}})},
        {"GET /v1/leaderboards/ranked_duel_v1/region", one({{"data", {{"entries", board}, {"opted_in", true}}}})},
        {"GET /v1/social/rivals", one({{"data", {{"rivals", {{{"rival_ref", "r1"}}}}}}})}}));
    auto app = booted_app(*authority);
    // The summary turns "ready" only when the four boards are, and the social data arrive in an
    // answer of their own. Waiting for just one of them would let the checks below run on
    // half-filled state.
    ASSERT_TRUE(run(*app, [&] {
        return app->leaderboard_status_snapshot()["status"] == "ready" && !app->remote_social_data.empty();
    }));
    Json snapshot = app->competitive_snapshot();
    EXPECT_EQ(snapshot["account"], profile["account"]);
    // The duel entry is picked by its mode, and its lp is repeated as league_points: the authority
    // sent only lp 1234, and the snapshot shows 1234 under both names.
    EXPECT_EQ(snapshot["duel"], (Json{{"mode", "ranked_duel_v1"}, {"lp", 1234}, {"league_points", 1234}}));
    EXPECT_EQ(snapshot["near_me"], board);
    EXPECT_EQ(snapshot["leaderboards"], app->remote_profile_data["leaderboards"]);
    // The snapshot passes the recaps on as received, both entries included. The history keeps only
    // the objects, so two entries go in and one comes out.
    EXPECT_EQ(snapshot["season_recaps"], profile["season_recaps"]);
    EXPECT_EQ(app->season_recap_history(), Json::array({{{"season_id", "s1"}}}));
    EXPECT_EQ(snapshot["manifest_id"], "authority_1");
    // The authority holds no ranked host here, and no live transport exists.
    EXPECT_EQ(snapshot["ranked_authority_ready"], false);
    EXPECT_EQ(snapshot["public_ranked_transport_enabled"], false);

    // Authority social data without its own region board takes the profile's.
    const Json social = app->rival_social_snapshot();
    EXPECT_EQ(social["rivals"], Json::array({{{"rival_ref", "r1"}}}));
    EXPECT_EQ(social["region_board"], board);
    EXPECT_EQ(social["preset_reactions"], Json::array({"good_fight", "rematch", "nice_defense", "that_was_close"}));
    EXPECT_EQ(social["public_service_connected"], true);

    // Ratings without the duel, then an empty authority profile, fall back to the device.
    const std::string profile_id = app->progression->profile_id();
    // The stored answer is edited in place, so no request is involved. The one rating left belongs
    // to the team mode, the search for the duel finds nothing, and the device's season profile is
    // used.
    app->remote_profile_data["ratings"] = Json::array({{{"mode", "team_league_2v2_v1"}, {"lp", 9}}});
    EXPECT_EQ(app->competitive_snapshot()["duel"], app->competitive_backend->season_profile(profile_id, "ranked_duel_v1"));
    app->remote_profile_data = Json::object();
    snapshot = app->competitive_snapshot();
    EXPECT_EQ(snapshot["account"], app->competitive_backend->accounts()[profile_id]);
    // The fallback differs by field. With an empty authority profile the account and near_me come
    // from the device, but leaderboards becomes an empty object and does not take the device's
    // three boards.
    EXPECT_EQ(snapshot["leaderboards"], Json::object());
    EXPECT_EQ(snapshot["near_me"], app->competitive_backend->leaderboard("ranked_duel_v1", "near_me", profile_id));

    // An expired authority manifest is not replaced by a local one.
    clock.set_unix_seconds(clock.unix_seconds() + 30 * 86400);
    snapshot = app->competitive_snapshot();
    EXPECT_EQ(snapshot["manifest_id"], "unavailable");
    EXPECT_EQ(snapshot["season_id"], "");
}

// One call has two routes. Offline it returns the device's final answer at once; online it only
// reports that a request has started, and applied stays false because the authority has not
// answered yet.
TEST_F(AppStateRemote, SeasonBadgesGoToTheAuthorityOnlineAndTheDeviceOffline) {
    auto offline = started();
    const Json local = offline->equip_season_badge("badge_unknown");
    EXPECT_EQ(local["applied"], false);
    // The same refused badge is asked for again directly at the backend. Equal answers show that
    // the facade hands the device's refusal on unchanged.
    EXPECT_EQ(local, offline->competitive_backend->equip_season_badge(offline->progression->profile_id(), "badge_unknown"));

    auto authority = material.start(scenario());
    auto app = booted_app(*authority);
    // The spaces around the id are there to be trimmed. The trimmed "badge_s1" must be what
    // reaches both the request body and the hash inside the idempotency key.
    EXPECT_EQ(app->equip_season_badge("  badge_s1 "), (Json{{"applied", false}, {"started", true}, {"remote_pending", true}}));
    ASSERT_TRUE(run(*app, [&] { return requests_to(*authority, "POST /v1/profile/season-badge").size() == 1; }));
    const Json sent = requests_to(*authority, "POST /v1/profile/season-badge")[0];
    EXPECT_EQ(body_of(sent), (Json{{"badge_id", "badge_s1"}}));
    const std::string key = FakeAuthority::header(sent, "Idempotency-Key");
    // The key is the 13 characters of "season_badge_", the first 16 hex digits of the trimmed id's
    // SHA-256, an underscore and 16 more characters, 46 in all. Only the length of the last part
    // is checked, since its content is not derived from the badge alone here.
    const std::string prefix = "season_badge_" + Digest::sha256_hex("badge_s1").substr(0, 16) + "_";
    // rfind with position 0 can match only at the very start, which makes this a starts-with test.
    EXPECT_EQ(key.rfind(prefix, 0), 0u) << key;
    EXPECT_EQ(key.size(), prefix.size() + 16);
}

// Rivals kept wholly by the device's competitive backend, with no authority running. Tests call
// rival_ref() once on a started app and use the returned reference for the rival actions.
class LocalRivals : public test::AppStateTest {
protected:
    // A ranked duel against a new account makes it a rival of the player.
    std::string rival_ref(AppState& app) {
        CompetitiveBackendMock& backend = *app.competitive_backend;
        backend.create_guest("device_rival", "rival_account_1");
        backend.record_ranked_placement("duel_1", "ranked_duel_v1", {app.progression->profile_id(), "rival_account_1"});
        const Json rivals = app.rival_social_snapshot()["rivals"];
        // ASSERT macros return without a value and so cannot be used in a function that returns a
        // string. This check records the failure, and the next line returns an empty reference
        // instead of indexing an empty list.
        EXPECT_EQ(rivals.size(), 1u) << rivals.dump();
        return rivals.empty() ? "" : rivals[0].value("rival_ref", "");
    }
};

TEST_F(LocalRivals, TheSocialSnapshotAndStateChangesStayOnTheDevice) {
    auto app = started();
    const Json empty = app->rival_social_snapshot();
    // Checked before any rival exists: the six lists must be present even when there is nothing to
    // put in them, so readers need not test for a missing key.
    for (const char* key : {"rivals", "blocked", "challenges", "reactions", "friends_board", "region_board"}) {
        EXPECT_TRUE(empty.contains(key)) << key;
    }
    EXPECT_EQ(empty["public_service_connected"], false);
    EXPECT_EQ(empty["preset_reactions"].size(), 4u);

    const std::string ref = rival_ref(*app);
    ASSERT_FALSE(ref.empty());
    // The action is named after both the state and its value: "blocked" with true is logged as
    // "blocked", and with false as "unblocked".
    EXPECT_EQ(app->set_rival_state(ref, "blocked", true)["applied"], true);
    EXPECT_EQ(app->rival_social_snapshot()["blocked"].size(), 1u);
    EXPECT_EQ(app->set_rival_state(ref, "blocked", false)["applied"], true);
    EXPECT_EQ(app->set_rival_state(ref, "sparkly", true)["applied"], false);  // refused: no event
    EXPECT_EQ(app->send_rival_reaction(ref, "good_fight")["applied"], true);
    // Comparing the whole vector proves order and absence as well: four state or reaction calls
    // were made, and the refused one left no event. The reaction's id travels under
    // challenge_kind.
    EXPECT_EQ(events_named(*app, "rival_action"),
              (std::vector<Json>{{{"action_id", "blocked"}, {"online", false}},
                                 {{"action_id", "unblocked"}, {"online", false}},
                                 {{"action_id", "reaction"}, {"challenge_kind", "good_fight"}, {"online", false}}}));
}

// Follows a rematch from its creation to the first refused attempts at capturing, sharing and
// watching, then checks that a standard match takes over the active metadata.
TEST_F(LocalRivals, ALocalRematchBeginsAtOnceAndItsReplayStaysLocal) {
    auto app = started();
    const std::string ref = rival_ref(*app);
    const Json started_match = app->create_and_start_rival_challenge(ref);
    ASSERT_EQ(started_match["started"], true) << started_match.dump();
    EXPECT_EQ(started_match["match_ready"], true);
    const std::string challenge_id = started_match["challenge_id"];
    EXPECT_EQ(started_match["challenge"]["challenge_id"], challenge_id);
    // Stops the test here if no configuration is waiting, because it is dereferenced below to
    // start the host.
    ASSERT_TRUE(app->pending_config.has_value());
    const Json metadata = app->progression->active_match_metadata();
    EXPECT_EQ(metadata["rival_challenge"], true);
    // For a local rematch the remote marker must be absent altogether; a key present with the
    // value false would fail this check.
    EXPECT_FALSE(metadata.contains("remote_rival_challenge"));
    EXPECT_EQ(metadata["rival_challenge_id"], challenge_id);
    EXPECT_EQ(metadata["player_count"], 2);
    // The single create-and-start call logs two events, creation first. The count is taken again
    // later to show that refused actions add nothing.
    const std::vector<Json> actions = events_named(*app, "rival_action");
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0]["action_id"], "create_challenge");
    EXPECT_EQ(actions[1]["action_id"], "start_challenge");

    // The capture is asked of the rematch's host; an unfinished one has none to give.
    LocalMatchHost host;
    // Starts the match from the pending configuration without taking it from the app. The host is
    // never advanced, so the match stays unfinished and the capture below is refused.
    host.start_match(*app->pending_config);
    EXPECT_EQ(app->capture_active_rival_replay(host)["error"], "replay_match_incomplete");
    // Nothing verified is shared yet, so there is nothing to share or watch.
    EXPECT_EQ(app->share_rival_replay(challenge_id)["error"], "verified_replay_unavailable");
    EXPECT_EQ(app->prepare_shared_rival_replay(challenge_id)["started"], false);
    // An unknown challenge id gets an error of its own, distinct from a known challenge whose
    // replay is not there yet.
    EXPECT_EQ(app->prepare_shared_rival_replay("no_such_challenge")["error"], "rival_challenge_not_found");
    EXPECT_EQ(events_named(*app, "rival_action").size(), 2u);

    // A standard match is no rival challenge.
    app->complete_offline_match(true, {{"tick", 100}});
    app->begin_offline_match(Json{{"race_id", "human"}});
    EXPECT_EQ(app->capture_active_rival_replay(host), (Json{{"valid", false}, {"error", "not_rival_challenge"}}));
}

// A rival-challenge match under the configuration, cut short so that it ends
// in the test, and its captured replay.
Json played_replay(MatchConfig config, const std::string& challenge_id, AppState* app = nullptr) {
    // The configuration is a copy, so the caller's stays as it was. A limit of 30 ticks lies below
    // the 100 given to run(), so the match is over when run() returns, and the results reported
    // later use tick 30 too.
    config.max_ticks = 30;
    MatchRunner runner = MatchRunner::create(config);
    runner.run(100);
    EXPECT_TRUE(runner.is_over());
    LocalMatchHost host;
    // The finished match is placed in the host directly. Going through start_match() would give
    // the host a fresh match with nothing to capture.
    host.sim = runner.shared_match();
    // With an app the capture goes through its active challenge, as the player's side does.
    // Without one the artifact is built directly for challenge_id, which serves the rival's side.
    const Json captured = app != nullptr ? app->capture_active_rival_replay(host)
                                         : RivalReplayArtifact::capture(host.sim.get(), Json::array(), 0, challenge_id);
    EXPECT_EQ(captured["valid"], true) << captured.dump();
    return captured["artifact"];
}

TEST_F(LocalRivals, ACapturedRematchIsSharedAndWatchedOnTheDevice) {
    auto app = started();
    const Json begun = app->create_and_start_rival_challenge(rival_ref(*app));
    ASSERT_EQ(begun["started"], true) << begun.dump();
    const std::string challenge_id = begun["challenge_id"];
    // The player's replay is captured while the rematch is still the app's active match, so this
    // has to come before complete_offline_match(). Taking the configuration also clears the way
    // for the play itself.
    const Json mine = played_replay(*app->take_pending_config(), challenge_id, app.get());
    EXPECT_EQ(mine["challenge_id"], challenge_id);
    // The rival plays the same challenge from the other seat and shares the replay.
    CompetitiveBackendMock& backend = *app->competitive_backend;
    // The app acts for its own profile only, so the rival's moves go to the backend under the
    // rival's account id. The seat is part of the configuration it returns.
    const Json theirs_begun = backend.begin_rival_challenge("rival_account_1", challenge_id);
    ASSERT_EQ(theirs_begun["started"], true) << theirs_begun.dump();
    const Json theirs = played_replay(MatchConfig::from_dict(theirs_begun["config"]), challenge_id);

    // The artifact travels inside the match result, and the challenge is settled from there.
    // Sharing on the next lines works only after this step; the earlier test shows it refused
    // without a completed replay.
    const Json done = app->complete_offline_match(true, {{"tick", 30}, {"rival_replay_artifact", mine}});
    EXPECT_EQ(done["rival_challenge"]["applied"], true) << done.dump();
    EXPECT_EQ(app->share_rival_replay(challenge_id)["applied"], true);
    EXPECT_EQ(events_named(*app, "rival_action").back()["action_id"], "share_replay");
    // Nothing is shared with the player yet: the local service's refusal comes back.
    EXPECT_EQ(app->prepare_shared_rival_replay(challenge_id)["started"], false);

    // The rival goes through the same order as the player: complete with an artifact, then share.
    // Both must succeed, or the app would have nothing to watch below.
    ASSERT_EQ(backend.complete_rival_challenge("rival_account_1", challenge_id, false, 30, -1, theirs)["applied"], true);
    ASSERT_EQ(backend.share_rival_replay("rival_account_1", challenge_id)["applied"], true);
    const Json watched = app->prepare_shared_rival_replay(challenge_id);
    ASSERT_EQ(watched["started"], true) << watched.dump();
    EXPECT_EQ(watched["replay_id"], theirs["replay_id"]);
    // The app hands out the artifact in the form validate() returns, so the expected value is
    // passed through the same validation and not compared raw.
    EXPECT_EQ(app->take_pending_rival_replay(), RivalReplayArtifact::validate(theirs, challenge_id)["artifact"]);
}

}  // namespace
}  // namespace qv
