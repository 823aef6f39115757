/*
 * Checks that any team index, negative or past the end, lands on one of twelve colours, and that
 * those twelve differ pairwise.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "ui/kit/team_colors.hpp"

namespace qv {
namespace {

TEST(TeamColors, TeamColorWrapsByTwelveBothWays) {
    EXPECT_EQ(TeamColors::color(12), TeamColors::color(0));
    EXPECT_EQ(TeamColors::color(23), TeamColors::color(11));
    EXPECT_EQ(TeamColors::color(-1), TeamColors::color(11));
    // C++'s % gives -1 for -13 % 12, so the index must be brought back up to 11.
    EXPECT_EQ(TeamColors::color(-13), TeamColors::color(11));
    EXPECT_FLOAT_EQ(TeamColors::color(0).b, 0.91f);
    EXPECT_FLOAT_EQ(TeamColors::color_rgba(1).a, 1.0f);
}

TEST(TeamColors, TwelvePlayersGetTwelveDistinctColours) {
    std::set<std::tuple<float, float, float>> seen;
    for (int team = 0; team < 12; ++team) {
        const glm::vec3 c = TeamColors::color(team);
        seen.insert({c.r, c.g, c.b});
    }
    EXPECT_EQ(seen.size(), 12u);
}

}  // namespace
}  // namespace qv
