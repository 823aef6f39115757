// The HUD's view of the application object follows its settings and rules.
#include <gtest/gtest.h>

#include "core/dict.hpp"
#include "tests/ui/app/app_state_fixture.hpp"
#include "ui/app/app_state_services.hpp"

namespace qv {
namespace {

using test::AppStateTest;

// Wraps one started application object in the HUD's services view and checks that changes made on
// the object afterwards show through it, so the view must read live state and not a copy taken at
// construction.
TEST_F(AppStateTest, HudServicesFollowTheSettings) {
    auto app = started();
    AppStateServices services(*app);
    EXPECT_FALSE(services.large_text_enabled());
    app->set_large_text_enabled(true);
    app->set_reduced_motion_enabled(true);
    EXPECT_TRUE(services.large_text_enabled());
    EXPECT_TRUE(services.reduced_motion_enabled());
    // The fallback passed here is true, so a missing "allowed" key fails the check just as a
    // granted mode would.
    EXPECT_FALSE(Dict::get_bool(services.control_mode_access("full_auto", "ranked_duel_v1"), "allowed", true));
    app->begin_offline_match(Json{{"practice", true}});
    EXPECT_EQ(services.active_control_context(), "practice");
    EXPECT_FALSE(services._remote_ranked_reconnect_capability(Json::object()));
    EXPECT_EQ(services._request_remote_ranked_reconnect_ticket(Json::object())["error"],
              "fresh_ticket_reconnect_unavailable");
}

}  // namespace
}  // namespace qv
