/*
 * Reads the calling thread's CPU time and keeps a process-wide map from class names to clock
 * factories. The map is built on first use with the native clock already in it, so create finds
 * that clock without an earlier register_class. One mutex guards lookups and changes.
 */
#include "core/thread_cpu_clock.hpp"

#include <map>
#include <mutex>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <time.h>
#endif

namespace qv {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, ThreadCpuClock::Factory, std::less<>> factories;

    Registry() {
        factories.emplace(std::string(ThreadCpuClock::CLASS_NAME),
                          [] { return std::unique_ptr<ThreadClock>(new ThreadCpuClock()); });
    }
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

bool ThreadCpuClock::thread_cpu_time_supported() const {
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now{};
    return clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0;
#else
    return false;
#endif
}

double ThreadCpuClock::thread_cpu_time_usec() const {
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now{};
    // A failed reading gives -1, which no real CPU time can be.
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return -1.0;
    // Nanoseconds are cut to whole microseconds: 2 s and 1999 ns give 2000001.
    return static_cast<double>(static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000);
#else
    return -1.0;
#endif
}

std::unique_ptr<ThreadClock> ThreadCpuClock::create(std::string_view class_name) {
    Factory factory;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        const auto it = r.factories.find(class_name);
        if (it == r.factories.end()) return nullptr;
        // Copied so that the factory runs after the lock is released: one that calls create or
        // register_class itself would otherwise deadlock.
        factory = it->second;
    }
    return factory ? factory() : nullptr;
}

void ThreadCpuClock::register_class(std::string class_name, Factory factory) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (factory) {
        r.factories[std::move(class_name)] = std::move(factory);
    } else {
        r.factories.erase(class_name);
    }
}

}  // namespace qv
