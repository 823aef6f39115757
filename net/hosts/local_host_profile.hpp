#pragma once
// The local host's measurements of its own work: task and snapshot counters
// kept at all times, and the detailed bot, tick and job timings taken while
// profiling is on. Counters are word-sized atomics because a worker job
// writes them while the main thread may read them for a report; the sample
// lists are written by the job alone and read only when no job is in flight.
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/thread_cpu_clock.hpp"
#include "sim/balance.hpp"

namespace qv {

class LocalHostProfile {
public:
    // A job whose wall time reaches two ticks overran.
    static constexpr std::int64_t TWO_TICK_OVERRUN_USEC = Balance::TICK_MS * 2000;

    // ---- kept for the host's lifetime ----
    std::atomic<std::int64_t> simulation_tasks_started{0};
    std::atomic<std::int64_t> simulation_tasks_completed{0};
    std::atomic<std::int64_t> simulation_main_waits{0};
    std::atomic<std::int64_t> snapshot_tasks_started{0};
    std::atomic<std::int64_t> snapshot_tasks_completed{0};
    std::atomic<std::int64_t> snapshot_main_waits{0};
    std::atomic<std::int64_t> snapshot_total_build_usec{0};
    std::atomic<std::int64_t> snapshot_peak_build_usec{0};

    // ---- detailed timings, reset for every match ----
    std::atomic<std::int64_t> bot_think_total_usec{0};
    std::atomic<std::int64_t> bot_think_peak_usec{0};
    std::atomic<std::int64_t> bot_think_tick_count{0};
    std::atomic<std::int64_t> sim_tick_total_usec{0};
    std::atomic<std::int64_t> sim_tick_peak_usec{0};
    std::atomic<std::int64_t> sim_tick_count{0};
    std::atomic<std::int64_t> job_total_usec{0};
    std::atomic<std::int64_t> job_peak_usec{0};
    std::atomic<std::int64_t> job_count{0};
    std::atomic<std::int64_t> job_cpu_total_usec{0};
    std::atomic<std::int64_t> job_cpu_peak_usec{0};
    std::atomic<std::int64_t> job_two_tick_overrun_count{0};
    std::atomic<std::int64_t> job_current_two_tick_overruns{0};
    std::atomic<std::int64_t> job_max_consecutive_two_tick_overruns{0};
    std::vector<std::int64_t> job_duration_samples_usec;
    std::vector<std::int64_t> job_cpu_duration_samples_usec;
    std::vector<std::int64_t> job_requested_ticks;

    void reset_detailed();
    // A snapshot built by a task or inside a job (counted at all times).
    void record_snapshot_build(std::int64_t usec);
    void record_bot_think(std::int64_t usec);
    void record_sim_tick(std::int64_t usec);
    // One profiled job: wall and CPU time (-1 when not measured) and the
    // ticks it was asked for.
    void record_job(std::int64_t wall_usec, std::int64_t cpu_usec, std::int64_t requested_ticks);

    // `total / count` as a real, 0.0 when count is 0.
    static double average(std::int64_t total, std::int64_t count);
    // The sample at index ceil(n * 0.99) - 1 of the sorted samples; 0 for none.
    static std::int64_t percentile_99(std::vector<std::int64_t> samples);
    // end - start, or -1 unless both readings are valid and in order.
    static std::int64_t cpu_elapsed(std::int64_t start_usec, std::int64_t end_usec);
    // The clock's reading as whole microseconds; -1 without a clock or for an
    // answer that is not finite, negative or not a whole number.
    static std::int64_t read_clock_usec(const ThreadClock* clock);
    static void raise_peak(std::atomic<std::int64_t>& peak, std::int64_t value);
};

}  // namespace qv
