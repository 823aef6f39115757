#pragma once
// The frame clock: monotonic microseconds and a way to wait. The application
// reads frame times from it and sleeps through it for the frame-rate cap, so
// a test can hand in a manual clock and step time by exact amounts.
#include <cstdint>

namespace qv::engine {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t now_usec() = 0;
    virtual void sleep_usec(std::int64_t usec) = 0;
};

class SteadyClock final : public Clock {
public:
    std::int64_t now_usec() override;
    void sleep_usec(std::int64_t usec) override;
};

// Time moves only when told to; a sleep moves it by the time slept.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t start_usec = 0) : _now(start_usec) {}
    std::int64_t now_usec() override { return _now; }
    void sleep_usec(std::int64_t usec) override;
    void advance_usec(std::int64_t usec) {
        if (usec > 0) _now += usec;
    }
    void advance_seconds(double seconds);
    std::int64_t slept_usec() const { return _slept; }

private:
    std::int64_t _now;
    std::int64_t _slept = 0;
};

}  // namespace qv::engine
