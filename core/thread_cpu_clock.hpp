#pragma once
// CPU time consumed by the calling thread, for job timings that must not
// count the time a worker spent waiting for the processor. Platform clocks
// are looked up by class name, so a build for a platform without one (or a
// test with its own) decides what the lookup finds.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

class ThreadClock {
public:
    virtual ~ThreadClock() = default;
    virtual bool thread_cpu_time_supported() const = 0;
    // Microseconds of CPU time the calling thread has used so far. A real,
    // because foreign clocks may answer fractions or garbage; readers check.
    virtual double thread_cpu_time_usec() const = 0;
};

// The operating system's per-thread CPU clock.
class ThreadCpuClock final : public ThreadClock {
public:
    // The name the native clock is registered under.
    static constexpr std::string_view CLASS_NAME = "DoravEzereroThreadClock";

    bool thread_cpu_time_supported() const override;
    double thread_cpu_time_usec() const override;

    using Factory = std::function<std::unique_ptr<ThreadClock>()>;
    // A new instance of the clock class registered under the name; nullptr
    // when no class has that name or its factory makes none.
    static std::unique_ptr<ThreadClock> create(std::string_view class_name);
    // Registers (or with an empty factory removes) a clock class.
    static void register_class(std::string class_name, Factory factory);
};

}  // namespace qv
