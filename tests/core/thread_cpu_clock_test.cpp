/*
 * Creates thread clocks by class name through a static registry, first the native one and then a
 * fake that is registered, used and removed again.
 */
#include "core/thread_cpu_clock.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ThreadCpuClock, TheNativeClassIsFoundByNameAndCountsThisThread) {
    std::unique_ptr<ThreadClock> clock = ThreadCpuClock::create(ThreadCpuClock::CLASS_NAME);
    ASSERT_NE(clock, nullptr);
    ASSERT_TRUE(clock->thread_cpu_time_supported());
    const double before = clock->thread_cpu_time_usec();
    // Volatile makes the compiler keep every step of the loop, so the thread really spends CPU
    // time between the two readings.
    volatile double spin = 0;
    for (int i = 0; i < 3000000; ++i) spin = spin + 1.0;
    EXPECT_GT(clock->thread_cpu_time_usec(), before);
    EXPECT_EQ(ThreadCpuClock::create("NoSuchThreadClock"), nullptr);
}

TEST(ThreadCpuClock, ClassesCanBeReplacedAndRemoved) {
    struct Fake final : ThreadClock {
        bool thread_cpu_time_supported() const override { return true; }
        double thread_cpu_time_usec() const override { return 7.0; }
    };
    ThreadCpuClock::register_class("FakeThreadClock", [] { return std::unique_ptr<ThreadClock>(new Fake()); });
    std::unique_ptr<ThreadClock> fake = ThreadCpuClock::create("FakeThreadClock");
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(fake->thread_cpu_time_usec(), 7.0);
    // A null factory takes the name out of the registry, which outlives this test, so the fake
    // cannot turn up in later ones.
    ThreadCpuClock::register_class("FakeThreadClock", nullptr);
    EXPECT_EQ(ThreadCpuClock::create("FakeThreadClock"), nullptr);
}

}  // namespace
}  // namespace qv
