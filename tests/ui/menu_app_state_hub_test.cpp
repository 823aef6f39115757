// The menu's hub over the application object: settings and the offline
// hand-off land in the application object, and its signals reach the menu.
#include <gtest/gtest.h>

#include "tests/support/fake_ranked_match_transport.hpp"
#include "tests/ui/app_state_fixture.hpp"
#include "ui/menu_app_state_hub.hpp"

namespace qv {
namespace {

using test::AppStateTest;

TEST_F(AppStateTest, MenuHubForwardsToTheApplicationObject) {
    auto app = started();
    // Both live outside the inner scope, because the handlers capture them by reference and seen
    // is read again after the hub is destroyed.
    Json seen;
    std::string failure;
    {
        MenuAppStateHub hub(*app);
        hub.remote_ranked_state_changed.connect([&](const Json& state) { seen = state; });
        hub.remote_rival_replay_failed.connect([&](const std::string& error) { failure = error; });
        // Emitted on the application object but received through the hub's own signals, which
        // shows that the hub passes both on.
        app->remote_ranked_state_changed.emit(Json{{"state", "queued"}});
        app->remote_rival_replay_failed.emit("replay_invalid");
        EXPECT_EQ(seen, Json({{"state", "queued"}}));
        EXPECT_EQ(failure, "replay_invalid");

        // Spaces are trimmed and letters lowered: " Orc " is stored as "orc".
        EXPECT_TRUE(hub.set_preferred_faction_id(" Orc "));
        EXPECT_EQ(app->preferred_faction_id, "orc");
        EXPECT_EQ(hub.preferred_faction_id(), "orc");
        EXPECT_EQ(hub.save_path(), app->save_path());
        EXPECT_FALSE(hub.has_save());

        const std::string id = hub.begin_offline_match(Json{{"race_id", "orc"}});
        EXPECT_EQ(app->progression->active_match_id(), id);
        // With a match already open, ensure returns its id and starts no second one.
        EXPECT_EQ(hub.ensure_offline_match(Json::object())["match_id"], id);
        hub.set_pending_config(MatchConfig::create(2, 7, 1));
        EXPECT_TRUE(app->take_pending_config().has_value());
        EXPECT_EQ(hub.profile_snapshot()["active_match_id"], id);
    }
    // The hub is gone: emitting reaches nobody and does not crash.
    app->remote_ranked_state_changed.emit(Json{{"state", "offline"}});
    // Still the first state, not "offline": the hub has to drop its connections to the application
    // object when it is destroyed.
    EXPECT_EQ(seen, Json({{"state", "queued"}}));
}

TEST_F(AppStateTest, MenuHubReadsTheOnlineMatchStateOfTheApplicationObject) {
    auto app = started();
    MenuAppStateHub hub(*app);
    EXPECT_FALSE(hub.remote_ranked_play_transport_ready());
    auto transport = std::make_shared<test::FakeRankedMatchTransport>();
    app->configure_remote_ranked_match_transport(transport);
    EXPECT_TRUE(hub.remote_ranked_play_transport_ready());
    // A transport alone makes only the transport ready; the authority stays a separate condition.
    EXPECT_FALSE(hub.remote_ranked_authority_ready());
    Json seen;
    hub.remote_ranked_state_changed.connect([&](const Json& state) { seen = state; });
    transport->session = Json{{"match_id", "m1"}, {"mode_id", "ranked_duel_v1"}};
    transport->emit_state("active");
    // The transport's "active" reaches the menu as "connected", and the pushed and the polled
    // state agree.
    EXPECT_EQ(seen["state"], "connected");
    EXPECT_EQ(hub.remote_ranked_state()["state"], "connected");
    // Refusals come back as an error field in the returned Json.
    EXPECT_EQ(hub.join_remote_ranked_match("m1")["error"], "ranked_match_unavailable");
    EXPECT_EQ(hub.refresh_remote_casual_state()["error"], "casual_authority_unavailable");
}

}  // namespace
}  // namespace qv
