#pragma once
// Polls until a condition holds or a wall-clock limit passes; network tests
// wait through this, never with a bare sleep.
#include <chrono>
#include <functional>
#include <thread>

namespace qv::test {

inline bool poll_until(const std::function<bool()>& done, const std::function<void()>& poll, int limit_ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < end) {
        poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    poll();
    return done();
}

}  // namespace qv::test
