// The figures the page around the game reads: the scene as it changes and the
// frame rate over whole seconds, whatever the frames' lengths.
#include "presentation/shell/browser_status.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(BrowserStatus, CountsTheFramesOfEachWholeSecond) {
    struct Case {
        double delta;
        int frames;
        double fps;
    };
    for (const Case c : {Case{1.0 / 60.0, 61, 60.0}, Case{0.25, 4, 4.0}, Case{1.5, 1, 1.0 / 1.5}, Case{0.1, 9, 0.0}}) {
        BrowserStatus status;
        for (int i = 0; i < c.frames; ++i) status.frame("match", c.delta);
        EXPECT_NEAR(status.fps(), c.fps, 0.5) << c.delta;
        EXPECT_EQ(status.frames(), c.frames);
    }
}

TEST(BrowserStatus, FollowsTheSceneAndKeepsTheRateAcrossAChange) {
    BrowserStatus status;
    for (int i = 0; i < 31; ++i) status.frame("menu", 1.0 / 30.0);
    EXPECT_EQ(status.scene(), "menu");
    EXPECT_NEAR(status.fps(), 30.0, 0.5);
    status.frame("match", 0.0);  // a frame of no measurable length counts, adds no time
    EXPECT_EQ(status.scene(), "match");
    EXPECT_NEAR(status.fps(), 30.0, 0.5);
}

}  // namespace
}  // namespace qv
