/*
 * Steps UiTimers by hand with a ManualClock: time moves only through advance_ms, and due timers
 * fire only inside process, so every check knows the exact moment it looks at.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ui/kit/ui_timers.hpp"

namespace qv {
namespace {

TEST(UiTimersTest, TimersFireOnceWhenDueAndTweensEndAtOne) {
    ManualClock clock;
    UiTimers timers(clock);
    int fired = 0;
    std::vector<double> steps;
    bool done = false;
    timers.after(100, [&] { ++fired; });
    const UiTimers::Id cancelled = timers.after(50, [&] { fired += 10; });
    timers.tween(200, [&](double t) { steps.push_back(t); }, [&] { done = true; });
    timers.cancel(cancelled);
    // A tween calls its step with 0 at once, before any process call.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0], 0.0);
    clock.advance_ms(99);
    timers.process();
    EXPECT_EQ(fired, 0);
    clock.advance_ms(1);
    timers.process();
    EXPECT_EQ(fired, 1);
    // 100 of the tween's 200 ms have passed, so the step gets 100 / 200.
    EXPECT_DOUBLE_EQ(steps.back(), 0.5);
    clock.advance_ms(500);
    timers.process();
    timers.process();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(steps.back(), 1.0);
    EXPECT_EQ(timers.pending(), 0u);
}

TEST(UiTimersTest, CallbacksMayScheduleMoreWork) {
    ManualClock clock;
    UiTimers timers(clock);
    int chain = 0;
    timers.after(10, [&] {
        ++chain;
        timers.after(10, [&] { ++chain; });
    });
    clock.advance_ms(10);
    timers.process();
    EXPECT_EQ(chain, 1);
    clock.advance_ms(10);
    timers.process();
    EXPECT_EQ(chain, 2);
    // A late frame: work started by a callback counts from when its caller
    // was due, and is stepped in the same call.
    double last = -1.0;
    timers.after(100, [&] { timers.tween(100, [&](double t) { last = t; }); });
    clock.advance_ms(150);
    timers.process();
    // The outer timer was due at 100 ms and the frame comes at 150, so the tween has run 50 of its
    // 100 ms.
    EXPECT_DOUBLE_EQ(last, 0.5);
    EXPECT_NEAR(UiTimers::back_out(1.0), 1.0, 1e-12);
    EXPECT_NEAR(UiTimers::back_out(0.0), 0.0, 1e-12);
}

}  // namespace
}  // namespace qv
