/*
 * Checks the command level curve in both directions, from XP total to level and back, including
 * its ends.
 */
#include "meta/profile/player_progression.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(PlayerProgressionLevels, CurveAndLevelsOfTotals) {
    // Level 1 costs 50 XP and each later level 20 more, so level 3 starts at 50 + 70 = 120. The
    // pairs sit on either side of a threshold.
    const struct { std::int64_t xp; int level; } cases[] = {
        {-5, 1}, {0, 1}, {49, 1}, {50, 2}, {119, 2}, {120, 3}, {1169, 9}, {1170, 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlayerProgression::level_for_total_xp(c.xp), c.level) << c.xp;
    }
    EXPECT_EQ(PlayerProgression::total_xp_for_level(10), 1170);
    EXPECT_EQ(PlayerProgression::total_xp_for_level(0), 0);
    EXPECT_EQ(PlayerProgression::xp_to_next_level(0), 50);
    EXPECT_EQ(PlayerProgression::xp_to_next_level(1), 50);
    EXPECT_EQ(PlayerProgression::xp_to_next_level(9), 210);
    // One XP below the cap separates level 999 from 1000.
    const std::int64_t cap = PlayerProgression::total_xp_for_level(1000);
    EXPECT_EQ(PlayerProgression::level_for_total_xp(cap - 1), 999);
    EXPECT_EQ(PlayerProgression::level_for_total_xp(cap), 1000);
    EXPECT_EQ(PlayerProgression::level_for_total_xp(cap * 100), 1000);
}

}  // namespace
}  // namespace qv
