/*
 * Checks that the team palette holds twelve different colours and that team numbers outside 0 to
 * 11 wrap round into it.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "presentation/art.hpp"

namespace qv {
namespace {

TEST(Art, TeamColorWrapsByTwelveBothWays) {
    EXPECT_EQ(Art::team_color(12), Art::team_color(0));
    EXPECT_EQ(Art::team_color(23), Art::team_color(11));
    EXPECT_EQ(Art::team_color(-1), Art::team_color(11));
    // -13 + 24 = 11. Plain % would give -1 here, so negatives need a floored wrap.
    EXPECT_EQ(Art::team_color(-13), Art::team_color(11));
    EXPECT_FLOAT_EQ(Art::team_color(0).b, 0.91f);
    EXPECT_FLOAT_EQ(Art::team_color_rgba(1).a, 1.0f);
}

TEST(Art, TwelvePlayersGetTwelveDistinctColours) {
    std::set<std::tuple<float, float, float>> seen;
    for (int team = 0; team < 12; ++team) {
        const glm::vec3 c = Art::team_color(team);
        seen.insert({c.r, c.g, c.b});
    }
    // The set drops equal triples, so twelve entries mean no repeats.
    EXPECT_EQ(seen.size(), 12u);
}

}  // namespace
}  // namespace qv
