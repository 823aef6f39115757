// The profile snapshot with and without the authority's totals, and claims
// that record their event only when they apply.
#include <gtest/gtest.h>

#include "core/dict.hpp"
#include "tests/ui/app/app_state_fixture.hpp"

namespace qv {
namespace {

using test::AppStateTest;

// The app is started without any authority, so the snapshot comes from the local progression
// alone. The entitlements key must be absent, not merely empty.
TEST_F(AppStateTest, OfflineSnapshotIsDeviceLocal) {
    auto app = started();
    const Json snapshot = app->profile_snapshot();
    EXPECT_EQ(snapshot["economy_trust_domain"], "device_local");
    EXPECT_FALSE(snapshot.contains("entitlements"));
    EXPECT_EQ(snapshot["profile_id"], app->progression->profile_id());
}

TEST_F(AppStateTest, AuthorityTotalsAreMergedOverTheDeviceOnes) {
    auto app = started();
    // Taken before the online flag is set, so it holds the pure device values that the cases below
    // fall back to.
    const Json local = app->profile_snapshot();
    app->public_services_online = true;
    struct Case {
        Json progression;
        std::function<void(const Json&)> check;
    };
    const std::vector<Case> cases = {
        {Json{{"coins", 500}, {"command_xp", 60}},
         [&](const Json& s) {
             // 60 command XP gives level 2 with 10 left over, so the first level takes 50 and the
             // second 70. Diamonds are missing from this answer and keep the device value.
             EXPECT_EQ(s["coins"], 500);
             EXPECT_EQ(s["command_level"], 2);
             EXPECT_EQ(s["level_xp"], 10);
             EXPECT_EQ(s["level_xp_required"], 70);
             EXPECT_EQ(s["diamonds"], local["diamonds"]);
             EXPECT_EQ(s["economy_trust_domain"], "server_authoritative");
         }},
        {Json{{"coins", -7}, {"diamonds", 2.5}},
         [&](const Json& s) {
             // A negative total is clamped to 0, while a fractional one is not accepted as a
             // number of diamonds and leaves the device value standing.
             EXPECT_EQ(s["coins"], 0);
             EXPECT_EQ(s["diamonds"], local["diamonds"]);
         }},
        {Json{{"season_xp", 4000}},
         [](const Json& s) {
             // Level 30 is the cap: surplus XP is dropped and progress within the level reads 0.
             EXPECT_EQ(s["season_level"], 30);
             EXPECT_EQ(s["season_level_xp"], 0);
         }},
        {Json{{"season_xp", 130}, {"entitlement_ids", {"  ", " banner_foundry_elf "}}},
         [](const Json& s) {
             // 130 season XP is one level of 125 plus 5. Entitlement ids are trimmed, blank ones
             // are skipped, and the rest become keys set to true.
             EXPECT_EQ(s["season_level"], 1);
             EXPECT_EQ(s["season_level_xp"], 5);
             EXPECT_EQ(s["entitlements"], Json({{"banner_foundry_elf", true}}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progression.dump());
        app->remote_profile_data = Json{{"progression", c.progression}};
        c.check(app->profile_snapshot());
    }
    // The remote data of the last case is still stored here; clearing the flag alone must bring
    // the device view back.
    app->public_services_online = false;
    EXPECT_EQ(app->profile_snapshot()["economy_trust_domain"], "device_local");
}

TEST_F(AppStateTest, ClaimsRecordTheirEventOnlyWhenApplied) {
    auto app = started();
    auto count = [&](const char* event) { return Dict::get_int(app->analytics->snapshot()["counts"], event, 0); };
    const Json supply = app->daily_supply_state();
    ASSERT_TRUE(Dict::get_bool(supply, "free_available", false));
    const Json first = app->claim_daily_supply("coins");
    EXPECT_TRUE(Dict::get_bool(first, "applied", false)) << first.dump();
    EXPECT_EQ(count("daily_supply_claimed"), 1);
    EXPECT_EQ(app->analytics->events().back()["properties"],
              Json({{"reward_id", "coins"}, {"source", "free_daily_supply"}}));
    const Json again = app->claim_daily_supply("coins");
    // The default is true, so an answer without the applied field fails the check instead of
    // passing unnoticed.
    EXPECT_FALSE(Dict::get_bool(again, "applied", true));
    EXPECT_EQ(again["error"], "daily_supply_already_claimed");
    EXPECT_EQ(count("daily_supply_claimed"), 1);

    const Json locked = app->claim_velkane_road_reward(5);
    EXPECT_EQ(locked["error"], "velkane_level_locked");
    EXPECT_EQ(count("velkane_road_claimed"), 0);
    EXPECT_EQ(app->velkane_road_entries().size(), 5u);
    EXPECT_EQ(app->season_journey_entries().size(), 30u);
    EXPECT_EQ(app->daily_mission_entries().size(), 3u);

    const Json offline = app->rewarded_ad_snapshot(false);
    // The same call gives consent_required here and offline once consent is set, so the missing
    // consent is reported ahead of the missing connection.
    EXPECT_EQ(offline["reason"], "consent_required");
    EXPECT_TRUE(Dict::get_bool(app->set_rewarded_ad_consent(true), "applied", false));
    const Json consented = app->rewarded_ad_snapshot(false);
    EXPECT_FALSE(Dict::get_bool(consented, "eligible", true));
    EXPECT_EQ(consented["reason"], "offline");
}

}  // namespace
}  // namespace qv
