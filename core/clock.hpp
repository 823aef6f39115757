#pragma once
// The clocks every service reads: a monotonic clock in milliseconds for
// deadlines, pacing, timeouts and retry timers, and whole Unix seconds of the
// system clock for issue and expiry times. Services take a Clock& so that a
// test can hand in a ManualClock and step time by exact amounts.
#include <cstdint>

namespace qv {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t monotonic_ms() const = 0;
    virtual std::int64_t unix_seconds() const = 0;
};

// The real clocks of the machine (steady clock and system clock).
class SystemClock final : public Clock {
public:
    std::int64_t monotonic_ms() const override;
    std::int64_t unix_seconds() const override;
    // One shared instance for callers that are given no clock.
    static SystemClock& instance();
};

// Time moves only when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t start_ms = 0, std::int64_t start_unix_seconds = 1'800'000'000)
        : _ms(start_ms), _unix(start_unix_seconds) {}
    std::int64_t monotonic_ms() const override { return _ms; }
    std::int64_t unix_seconds() const override { return _unix; }
    // Moves both clocks; the Unix clock by whole seconds elapsed.
    void advance_ms(std::int64_t ms);
    void set_unix_seconds(std::int64_t seconds) { _unix = seconds; }

private:
    std::int64_t _ms;
    std::int64_t _unix;
    std::int64_t _carry_ms = 0;
};

}  // namespace qv
