/*
 * The real clock converts the standard clocks to whole units, while the manual one keeps leftover
 * milliseconds between steps.
 */
#include "core/clock.hpp"

#include <chrono>

namespace qv {

std::int64_t SystemClock::monotonic_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t SystemClock::unix_seconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

void ManualClock::advance_ms(std::int64_t ms) {
    // Zero and negative steps are ignored, so stepping never runs time backwards.
    if (ms <= 0) return;
    _ms += ms;
    _carry_ms += ms;
    // Two steps of 600 ms add nothing, then one second, and carry 200.
    _unix += _carry_ms / 1000;
    _carry_ms %= 1000;
}

}  // namespace qv
