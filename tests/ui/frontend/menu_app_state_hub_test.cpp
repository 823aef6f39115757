// The menu's hub over the application object: settings and the offline
// hand-off land in the application object, and its signals reach the menu.
#include <gtest/gtest.h>

#include "tests/support/fake_ranked_match_transport.hpp"
#include "tests/ui/app/app_state_fixture.hpp"
#include "ui/frontend/menu_app_state_hub.hpp"

namespace qv {
namespace {

using test::AppStateTest;

// Emitting on the application object and reading the captured values checks the signal direction;
// calling the hub and reading the application object's members checks the other. The hub lives in
// an inner block while the captured values sit outside it, so they can still be read once the hub
// is destroyed.
TEST_F(AppStateTest, MenuHubForwardsToTheApplicationObject) {
    auto app = started();
    Json seen;
    std::string failure;
    {
        MenuAppStateHub hub(*app);
        hub.remote_ranked_state_changed.connect([&](const Json& state) { seen = state; });
        hub.remote_rival_replay_failed.connect([&](const std::string& error) { failure = error; });
        app->remote_ranked_state_changed.emit(Json{{"state", "queued"}});
        app->remote_rival_replay_failed.emit("replay_invalid");
        EXPECT_EQ(seen, Json({{"state", "queued"}}));
        EXPECT_EQ(failure, "replay_invalid");

        // The id is stored trimmed and in lower case: " Orc " is accepted and both objects then
        // report "orc".
        EXPECT_TRUE(hub.set_preferred_faction_id(" Orc "));
        EXPECT_EQ(app->preferred_faction_id, "orc");
        EXPECT_EQ(hub.preferred_faction_id(), "orc");
        EXPECT_EQ(hub.save_path(), app->save_path());
        // This has to come before the offline match below is begun, while the application object
        // is freshly started.
        EXPECT_FALSE(hub.has_save());

        // Beginning a match makes it the active one. Asking afterwards for a match with an empty
        // object must return the same id, so ensuring resumes the running match and does not begin
        // another.
        const std::string id = hub.begin_offline_match(Json{{"race_id", "orc"}});
        EXPECT_EQ(app->progression->active_match_id(), id);
        EXPECT_EQ(hub.ensure_offline_match(Json::object())["match_id"], id);
        hub.set_pending_config(MatchConfig::create(2, 7, 1));
        // The configuration is put in through the hub and taken straight from the application
        // object, which shows that the hub keeps no copy of its own in its place.
        EXPECT_TRUE(app->take_pending_config().has_value());
        EXPECT_EQ(hub.profile_snapshot()["active_match_id"], id);
    }
    // The hub is gone: emitting reaches nobody and does not crash.
    app->remote_ranked_state_changed.emit(Json{{"state", "offline"}});
    // The last value is still "queued", not "offline": the hub's handlers on the application
    // object ended with the hub. A handler left connected would run against a destroyed hub.
    EXPECT_EQ(seen, Json({{"state", "queued"}}));
}

// The clan screens reach the application object's records and requests, and
// the refusals they note land where they read the status back.
TEST_F(AppStateTest, MenuHubForwardsTheClanCalls) {
    // A link whose authority is ready while its transport is not. This lets a join get beyond the
    // authority check without any match being attached, so the error seen below comes from the
    // sending step.
    struct ReadyLink final : ClanWarMatchLink {
        bool authority_ready() const override { return true; }
        bool transport_ready() const override { return false; }
        Json attach_session(const Json&) override { return Json{{"started", false}}; }
        void enter_attached_match() override {}
        std::string pending_remote_session_id() const override { return {}; }
    };
    auto app = started();
    // The application object owns the link, and it must be in place before the join is requested.
    app->clan_war_match_link = std::make_unique<ReadyLink>();
    MenuAppStateHub hub(*app);
    Json seen;
    hub.remote_clan_war_state_changed.connect([&](const Json& data) { seen = data; });

    // The record is written directly, with no signal, so the hub's getter has to read the
    // application object at the time of the call.
    app->remote_clan_data = Json{{"clan", {{"tag", "IW"}}}, {"membership", nullptr}};
    EXPECT_EQ(hub.remote_clan_data(), app->remote_clan_data);
    EXPECT_EQ(hub.remote_clan_war_data(), app->remote_clan_war_data);
    // The war join passes the ready authority and fails only at sending, with no client.
    const Json join = hub.join_remote_clan_war("CLANWAR_0123456789ABCDEF");
    EXPECT_EQ(join["error"], "remote_service_unavailable");
    // A failed join still leaves a record: the state is "error", the reason is kept, and the war
    // reference is held in lower case although it was passed in upper case.
    EXPECT_EQ(hub.remote_clan_war_connection(),
              (Json{{"state", "error"}, {"war_ref", "clanwar_0123456789abcdef"}, {"error", "remote_service_unavailable"}}));
    // The failure was also announced, and the signal carried the same war data that the
    // application object now holds.
    EXPECT_EQ(seen, app->remote_clan_war_data);
    // These two refusals come back as error codes in the returned object; neither call throws.
    EXPECT_EQ(hub.request_remote_clan_war_create("7v7", {})["error"], "clan_war_format_not_available");
    EXPECT_EQ(hub.set_remote_display_name("Iron Vek")["error"], "profile_authority_offline");

    hub.set_remote_service_status("clan_error", Json("clan_invite_invalid"));
    EXPECT_EQ(app->remote_service_status["clan_error"], "clan_invite_invalid");
    EXPECT_EQ(hub.remote_service_status()["clan_error"], "clan_invite_invalid");
    // Passing a null value removes the key instead of storing null, so a reader can use contains()
    // to tell whether an error stands.
    hub.set_remote_service_status("clan_error", Json());
    EXPECT_FALSE(app->remote_service_status.contains("clan_error"));
}

// The COMPETE page's calls answer from the application object, not the
// menu's offline defaults.
TEST_F(AppStateTest, MenuHubForwardsTheCompetePage) {
    auto app = started();
    MenuAppStateHub hub(*app);
    EXPECT_EQ(hub.competitive_snapshot(), app->competitive_snapshot());
    // Equal snapshots alone could both be empty. The three leaderboards show that real content
    // came through.
    EXPECT_EQ(hub.competitive_snapshot()["leaderboards"].size(), 3u);
    EXPECT_EQ(hub.request_remote_leaderboard_refresh()["error"], "leaderboard_authority_offline");
    // A refused refresh does more than return an error: it also marks the global board offline in
    // the application object, where the page can read it.
    EXPECT_EQ(app->remote_leaderboard_states["global"]["status"], "offline");
    EXPECT_EQ(hub.set_retention_analytics_consent(true)["error"], "profile_authority_offline");
    EXPECT_EQ(hub.rival_social_snapshot(), app->rival_social_snapshot());
    // With no recaps the answer is an empty array, not null, so callers can loop over it without a
    // check.
    EXPECT_EQ(hub.season_recap_history(), Json::array());
    // Unknown rivals and unknown challenges have separate codes: the first call looks up a rival,
    // the next two a challenge.
    EXPECT_EQ(hub.set_rival_state("rival_ref_none", "followed", true)["error"], "rival_not_found");
    EXPECT_EQ(hub.start_rival_challenge("missing")["error"], "rival_challenge_not_found");
    EXPECT_EQ(hub.prepare_shared_rival_replay("missing")["error"], "rival_challenge_not_found");
    EXPECT_EQ(hub.create_and_start_rival_challenge("rival_ref_none")["started"], false);
}

// The hub is built before the transport is configured, so readiness turning true on the same hub
// shows that it is asked for live and not remembered from construction.
TEST_F(AppStateTest, MenuHubReadsTheOnlineMatchStateOfTheApplicationObject) {
    auto app = started();
    MenuAppStateHub hub(*app);
    EXPECT_FALSE(hub.remote_ranked_play_transport_ready());
    auto transport = std::make_shared<test::FakeRankedMatchTransport>();
    app->configure_remote_ranked_match_transport(transport);
    EXPECT_TRUE(hub.remote_ranked_play_transport_ready());
    // Transport and authority readiness are separate answers; configuring the fake transport
    // changes only the first.
    EXPECT_FALSE(hub.remote_ranked_authority_ready());
    Json seen;
    hub.remote_ranked_state_changed.connect([&](const Json& state) { seen = state; });
    // The session is filled in before the state is emitted. The transport's "active" then reaches
    // the menu as "connected", both in the signal and in the state read back.
    transport->session = Json{{"match_id", "m1"}, {"mode_id", "ranked_duel_v1"}};
    transport->emit_state("active");
    EXPECT_EQ(seen["state"], "connected");
    EXPECT_EQ(hub.remote_ranked_state()["state"], "connected");
    // A connected transport does not make every online call succeed: joining and the casual
    // refresh are still refused, each with its own code.
    EXPECT_EQ(hub.join_remote_ranked_match("m1")["error"], "ranked_match_unavailable");
    EXPECT_EQ(hub.refresh_remote_casual_state()["error"], "casual_authority_unavailable");
}

}  // namespace
}  // namespace qv
