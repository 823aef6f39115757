/*
 * Runs the control-mode rule over a table of mode and context pairs, then compares an application
 * object's one-argument call with the rule for an offline standard match. A refusal must carry its
 * error code, and a permitted answer must have no error key at all.
 */
#include <gtest/gtest.h>

#include "tests/ui/kit/ui_fixtures.hpp"
#include "ui/hud/app_services.hpp"

namespace qv {
namespace {

TEST(AppServicesTest, ControlModeRuleRefusesFullAutoOnlyInRankedContexts) {
    struct Case {
        const char* mode;
        const char* context;
        bool allowed;
    };
    // The word "ranked" somewhere in the context is not enough to refuse: "casual_ranked" permits
    // full auto, while "ranked" and "ranked_duel_v1" do not.
    const Case cases[] = {
        {"manual", "ranked_duel", true},         {"semi_auto", "ranked", true},
        {"full_auto", "ranked_duel_v1", false},  {"full_auto", "ranked", false},
        {"full_auto", "offline_standard", true}, {"full_auto", "practice", true},
        {"bogus", "ranked_duel", false},  // an unknown mode reads as full auto
        {"full_auto", "casual_ranked", true},
    };
    for (const Case& c : cases) {
        const Json r = AppServices::standard_control_mode_access(c.mode, c.context);
        EXPECT_EQ(r["allowed"].get<bool>(), c.allowed) << c.mode << " in " << c.context;
        if (!c.allowed) {
            EXPECT_EQ(r["error"], "full_auto_unavailable_in_ranked");
        } else {
            EXPECT_FALSE(r.contains("error"));
        }
    }
    test::FakeAppServices app;
    EXPECT_EQ(static_cast<const AppServices&>(app).control_mode_access("full_auto"), AppServices::standard_control_mode_access("full_auto", "offline_standard"));
}

}  // namespace
}  // namespace qv
