/*
 * Checks which subscribers a signal calls when its list changes in the middle of an emit, and how
 * a manual clock turns advanced milliseconds into whole unix seconds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/signal.hpp"

namespace qv {
namespace {

TEST(Signal, CallsSubscribersInOrderAndSkipsThoseDisconnectedDuringEmit) {
    Signal<int> signal;
    std::vector<std::string> calls;
    auto note = [&](const char* name, int v) { calls.push_back(std::string(name) + ':' + std::to_string(v)); };
    Signal<int>::ConnectionId second = 0;
    // The id is captured by reference because it is assigned only after this lambda is made; a
    // copy would still hold 0.
    signal.connect([&](int v) {
        note("a", v);
        signal.disconnect(second);
    });
    second = signal.connect([&](int v) { note("b", v); });
    signal.connect([&](int v) {
        note("c", v);
        signal.connect([&](int w) { note("late", w); });
    });
    signal.emit(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:1", "c:1"}));
    // The three are a, c and late: a subscriber connected during an emit counts, though that emit
    // does not call it.
    EXPECT_EQ(signal.connection_count(), 3u);
    EXPECT_FALSE(signal.disconnect(second));
    calls.clear();
    signal.disconnect_all();
    signal.emit(2);
    EXPECT_TRUE(calls.empty());
}

TEST(ManualClock, MovesUnixSecondsByWholeElapsedSeconds) {
    ManualClock clock(0, 100);
    clock.advance_ms(400);
    clock.advance_ms(700);
    EXPECT_EQ(clock.monotonic_ms(), 1100);
    EXPECT_EQ(clock.unix_seconds(), 101);
    clock.advance_ms(-50);
    EXPECT_EQ(clock.monotonic_ms(), 1100);
    // The remainder carries over: 1100 + 900 = 2000 ms, two whole seconds past 100.
    clock.advance_ms(900);
    EXPECT_EQ(clock.unix_seconds(), 102);
    EXPECT_GT(SystemClock::instance().unix_seconds(), 1'700'000'000);
}

}  // namespace
}  // namespace qv
