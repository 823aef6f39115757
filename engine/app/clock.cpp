/*
 * Provides a real monotonic clock and a manual one whose sleep returns at once after moving its
 * own time forward.
 */
#include "engine/app/clock.hpp"

#include <chrono>
#include <cmath>
#include <thread>

namespace qv::engine {

std::int64_t SteadyClock::now_usec() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadyClock::sleep_usec(std::int64_t usec) {
    if (usec > 0) std::this_thread::sleep_for(std::chrono::microseconds(usec));
}

void ManualClock::sleep_usec(std::int64_t usec) {
    if (usec <= 0) return;
    _now += usec;
    _slept += usec;
}

void ManualClock::advance_seconds(double seconds) {
    // Rounds to whole microseconds, so 0.0166667 seconds adds 16667; NaN, infinite, zero and
    // negative steps are ignored.
    if (std::isfinite(seconds) && seconds > 0.0) advance_usec(static_cast<std::int64_t>(std::llround(seconds * 1e6)));
}

}  // namespace qv::engine
