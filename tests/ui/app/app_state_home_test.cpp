// The home card and the Velkane header as the application gathers them.
#include <gtest/gtest.h>

#include "tests/ui/app/app_state_fixture.hpp"

namespace qv {
namespace {

using test::AppStateTest;

struct FixedViewSize final : ViewSizeSource {
    Size visible_view_size() const override { return {719, 1280}; }
};

TEST_F(AppStateTest, HomeCardReadsTheSaveOrItsOverride) {
    auto app = started();
    // The expected card follows the real save state, so this first part holds with or without a
    // save. The override is then forced to both values, one of which must contradict that state.
    const bool saved = app->has_save();
    Json home = app->home_attention_snapshot();
    EXPECT_EQ(home["primary_count"], 1);
    EXPECT_EQ(home["primary"]["id"], saved ? "resume_match" : "first_battle");
    EXPECT_EQ(home["reveals"]["core_battle"], true);

    app->qa_home_attention_has_save_override = true;
    EXPECT_EQ(app->home_attention_snapshot()["primary"]["id"], "resume_match");
    app->qa_home_attention_has_save_override = false;
    EXPECT_EQ(app->home_attention_snapshot()["primary"]["id"], "first_battle");
}

// The card reads the online match state through the competitive view.
TEST_F(AppStateTest, HomeCardShowsAFoundRankedMatchFirst) {
    auto app = started();
    // With a save forced, the card would offer resume_match. That makes the next steps prove
    // priority: the found match comes first, and the save's card returns once the state is offline
    // again.
    app->qa_home_attention_has_save_override = true;
    app->remote_ranked_state = Json{{"state", "match"}, {"match_id", "m1"}};
    EXPECT_EQ(app->home_attention_snapshot()["primary"]["id"], "ranked_match_ready");
    app->remote_ranked_state = Json{{"state", "offline"}};
    EXPECT_EQ(app->home_attention_snapshot()["primary"]["id"], "resume_match");
    // Offline, the header's ranked action stays closed without a live transport.
    EXPECT_EQ(app->mobile_competitive_state(1280, 720)["ranked_transport_enabled"], false);
}

TEST_F(AppStateTest, HeaderTakesTheOnlineOverrideAndTheVisibleViewSize) {
    // Declared before the app so that it is destroyed after it, because the options keep only its
    // address.
    FixedViewSize view;
    AppState::Options o = options();
    o.view_size = &view;
    AppState app(o);
    app.start();
    // The app itself is offline, so any online text below can come only from the override
    // argument.
    ASSERT_FALSE(app.public_services_online);

    // Without arguments the size comes from the view source: 719 by 1280 counts as compact and as
    // unsupported.
    Json header = app.mobile_competitive_state();
    EXPECT_EQ(header["network_text"], "OFFLINE");
    EXPECT_EQ(header["ad_reason"], app.rewarded_ad_snapshot(false)["reason"]);
    EXPECT_EQ(header["viewport_size"], Json::array({719.0, 1280.0}));
    EXPECT_EQ(header["compact"], true);
    EXPECT_EQ(header["viewport_supported"], false);

    // An explicit size wins over the view source. A third argument of 1 forces online and 0 forces
    // offline, and the ad reason follows that forced state too.
    header = app.mobile_competitive_state(1280, 720, 1);
    EXPECT_EQ(header["online"], true);
    EXPECT_EQ(header["identity_network_text"], "GUEST / ONLINE");
    EXPECT_EQ(header["ad_reason"], app.rewarded_ad_snapshot(true)["reason"]);
    EXPECT_EQ(header["viewport_size"], Json::array({1280.0, 720.0}));
    EXPECT_EQ(app.mobile_competitive_state(1280, 720, 0)["network_text"], "OFFLINE");
}

}  // namespace
}  // namespace qv
