// The per-frame list: updates in joining order, removal during a pass, and
// deferred calls at the end of the frame (a call deferred by one waits a frame).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/app/frame_scheduler.hpp"

namespace qv {
namespace {

TEST(FrameScheduler, UpdatesThenDeferredCallsInOrder) {
    FrameScheduler frame;
    std::vector<std::string> order;
    FrameScheduler::Id second = 0;
    frame.add_update([&](double dt) {
        order.push_back(dt > 0.018 ? "a20" : "a16");
        frame.remove_update(second);
    });
    second = frame.add_update([&](double) { order.push_back("b"); });
    frame.call_deferred([&] {
        order.push_back("d1");
        frame.call_deferred([&] { order.push_back("d2"); });
    });
    frame.run_frame(0.016);
    EXPECT_EQ(order, (std::vector<std::string>{"a16", "d1"}));
    EXPECT_EQ(frame.update_count(), 1u);
    EXPECT_EQ(frame.deferred_count(), 1u);
    frame.run_frame(0.02);
    EXPECT_EQ(order, (std::vector<std::string>{"a16", "d1", "a20", "d2"}));
    EXPECT_EQ(frame.deferred_count(), 0u);
}

}  // namespace
}  // namespace qv
