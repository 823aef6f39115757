#pragma once
// One-shot timers and tweens on an injected clock, for screens without an
// engine animation player: `process()` (once a frame, and before any reading
// that depends on them) fires the timers that are due and steps the tweens.
// Everything runs on the main thread; callbacks may add or cancel others.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/clock.hpp"

namespace qv {

class UiTimers {
public:
    using Id = std::uint64_t;

    explicit UiTimers(const Clock& clock) : _clock(clock) {}

    // Calls `fn` once `ms` milliseconds from now have passed.
    Id after(std::int64_t ms, std::function<void()> fn);
    // Calls `step` with the progress 0..1 on every process until `ms` have
    // passed (the last call has 1), then `done`. The first step runs at once.
    Id tween(std::int64_t ms, std::function<void(double)> step, std::function<void()> done = {});
    void cancel(Id id);
    void process();
    std::size_t pending() const { return _entries.size(); }
    std::int64_t now_ms() const { return _clock.monotonic_ms(); }

    // Easings of a progress t in 0..1.
    static double back_out(double t);
    static double ease_in(double t) { return t * t; }
    static double lerp(double a, double b, double t) { return a + (b - a) * t; }

private:
    struct Entry {
        Id id;
        std::int64_t start_ms;
        std::int64_t duration_ms;
        std::function<void(double)> step;  // empty for a plain timer
        std::function<void()> done;
    };
    std::int64_t _start_ms() const;

    const Clock& _clock;
    std::vector<Entry> _entries;
    Id _last_id = 0;
    bool _firing = false;
    std::int64_t _due_ms = 0;
};

}  // namespace qv
