#pragma once
// The empty frame that a drawing benchmark reads its frames against: the
// baseline benchmark records its mean wall time per frame, and each later
// benchmark of the same program reports its own mean as a multiple of it
// (counter "x_empty_frame"), so that machines of different speed compare.
#include <benchmark/benchmark.h>

#include <chrono>

namespace qv::bench {

class FrameClock {
public:
    void start() { _start = std::chrono::steady_clock::now(); }
    // The wall time of the frame begun by `start`, in microseconds.
    double stop() {
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - _start).count();
        _total_us += us;
        ++_frames;
        return us;
    }
    double mean_us() const { return _frames > 0 ? _total_us / static_cast<double>(_frames) : 0.0; }

private:
    std::chrono::steady_clock::time_point _start{};
    double _total_us = 0.0;
    long _frames = 0;
};

inline double& empty_frame_us() {
    static double us = 0.0;
    return us;
}

// Records the baseline from the empty frame's clock.
inline void record_empty_frame(benchmark::State& state, const FrameClock& clock) {
    empty_frame_us() = clock.mean_us();
    state.counters["frame_us"] = clock.mean_us();
}

// Reports a frame's mean and its multiple of the baseline (when measured).
inline void report_frame(benchmark::State& state, const FrameClock& clock) {
    state.counters["frame_us"] = clock.mean_us();
    if (empty_frame_us() > 0.0) state.counters["x_empty_frame"] = clock.mean_us() / empty_frame_us();
}

}  // namespace qv::bench
