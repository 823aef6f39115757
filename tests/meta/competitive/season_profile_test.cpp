/*
 * Checks that a season profile survives reading and writing, including fields it has no member
 * for, and that damaged input falls back field by field to the values of a new profile.
 */
#include "meta/competitive/season_profile.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(SeasonProfile, RoundTripKeepsFieldsItDoesNotKnow) {
    const Json stored = {{"account_id", "ann"}, {"league_points", 21}, {"hidden_mmr", 1532.0},
                         {"trial_credits_by_week", {{"2", 1}}}, {"inactivity_days", 3}};
    const SeasonProfile p = SeasonProfile::from_dict(stored);
    EXPECT_EQ(p.league_points, 21);
    EXPECT_EQ(p.peak_league_points, 21);  // missing peak reads the League Points
    EXPECT_EQ(p.inactivity_days, 3);
    const Json written = p.to_dict();
    EXPECT_EQ(written["trial_credits_by_week"], stored["trial_credits_by_week"]);
    // Compares a second trip with the first, since the first may add fields that the stored data
    // lacked.
    EXPECT_EQ(SeasonProfile::from_dict(written).to_dict(), written);
    // A fresh profile leaves this field out instead of writing a default.
    EXPECT_FALSE(SeasonProfile().to_dict().contains("inactivity_days"));
}

TEST(SeasonProfile, DamagedFieldsReadAsTheirValuesAtCreation) {
    // A real is cut, not rounded: 2.9 wins read as 2. The wrong types and the null fall back to
    // defaults.
    const Json damaged = {{"league_points", "many"}, {"hidden_mmr", Json::array()}, {"wins", 2.9},
                          {"division", 7}, {"uncertainty", nullptr}};
    const SeasonProfile p = SeasonProfile::from_dict(damaged);
    EXPECT_EQ(p.league_points, 0);
    EXPECT_DOUBLE_EQ(p.hidden_mmr, 1500.0);
    EXPECT_DOUBLE_EQ(p.uncertainty, 350.0);
    EXPECT_EQ(p.wins, 2);
    EXPECT_EQ(p.division, "recruit");
    EXPECT_EQ(SeasonProfile::from_dict(Json("not a profile")).to_dict(), SeasonProfile().to_dict());
}

}  // namespace
}  // namespace qv
