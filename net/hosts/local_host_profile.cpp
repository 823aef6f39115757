/*
 * Gathers timings of the host's bots, ticks, jobs and snapshots, and holds the arithmetic that
 * turns them into averages and percentiles. The record methods add to a total and raise a peak,
 * and all but the snapshot one also raise a count. reset_detailed clears the per-match figures and
 * leaves the task and snapshot counters alone.
 */
#include "net/hosts/local_host_profile.hpp"

#include <algorithm>
#include <cmath>

namespace qv {

void LocalHostProfile::reset_detailed() {
    for (std::atomic<std::int64_t>* counter :
         {&bot_think_total_usec, &bot_think_peak_usec, &bot_think_tick_count, &sim_tick_total_usec,
          &sim_tick_peak_usec, &sim_tick_count, &job_total_usec, &job_peak_usec, &job_count, &job_cpu_total_usec,
          &job_cpu_peak_usec, &job_two_tick_overrun_count, &job_current_two_tick_overruns,
          &job_max_consecutive_two_tick_overruns}) {
        counter->store(0);
    }
    job_duration_samples_usec.clear();
    job_cpu_duration_samples_usec.clear();
    job_requested_ticks.clear();
}

void LocalHostProfile::record_snapshot_build(std::int64_t usec) {
    snapshot_total_build_usec += usec;
    raise_peak(snapshot_peak_build_usec, usec);
}

void LocalHostProfile::record_bot_think(std::int64_t usec) {
    bot_think_total_usec += usec;
    raise_peak(bot_think_peak_usec, usec);
    ++bot_think_tick_count;
}

void LocalHostProfile::record_sim_tick(std::int64_t usec) {
    sim_tick_total_usec += usec;
    raise_peak(sim_tick_peak_usec, usec);
    ++sim_tick_count;
}

void LocalHostProfile::record_job(std::int64_t wall_usec, std::int64_t cpu_usec, std::int64_t requested_ticks) {
    job_total_usec += wall_usec;
    raise_peak(job_peak_usec, wall_usec);
    ++job_count;
    job_duration_samples_usec.push_back(wall_usec);
    // An unmeasured -1 is stored too, so the three lists stay in step: entry i of each is the same
    // job. The CPU total and peak skip it.
    job_cpu_duration_samples_usec.push_back(cpu_usec);
    job_requested_ticks.push_back(requested_ticks);
    if (cpu_usec >= 0) {
        job_cpu_total_usec += cpu_usec;
        raise_peak(job_cpu_peak_usec, cpu_usec);
    }
    if (wall_usec >= TWO_TICK_OVERRUN_USEC) {
        ++job_two_tick_overrun_count;
        // Jobs over, over, under, over leave a count of 3, a current run of 1 and a longest run of
        // 2.
        const std::int64_t run = ++job_current_two_tick_overruns;
        raise_peak(job_max_consecutive_two_tick_overruns, run);
    } else {
        job_current_two_tick_overruns = 0;
    }
}

double LocalHostProfile::average(std::int64_t total, std::int64_t count) {
    return count > 0 ? static_cast<double>(total) / static_cast<double>(count) : 0.0;
}

// Takes a copy, so sorting leaves the caller's order alone. 100 samples pick index 98, 10 pick
// index 9, the largest.
std::int64_t LocalHostProfile::percentile_99(std::vector<std::int64_t> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const auto n = static_cast<std::int64_t>(samples.size());
    // ceil(n * 0.99) in integers: (99n + 99) / 100.
    std::int64_t index = (n * 99 + 99) / 100 - 1;
    index = std::clamp<std::int64_t>(index, 0, n - 1);
    return samples[static_cast<std::size_t>(index)];
}

std::int64_t LocalHostProfile::cpu_elapsed(std::int64_t start_usec, std::int64_t end_usec) {
    return start_usec >= 0 && end_usec >= start_usec ? end_usec - start_usec : -1;
}

std::int64_t LocalHostProfile::read_clock_usec(const ThreadClock* clock) {
    if (!clock) return -1;
    const double value = clock->thread_cpu_time_usec();
    // Up to 9.0e15, below 2^53, a double holds each whole number exactly, so the cast loses
    // nothing.
    if (!std::isfinite(value) || value < 0.0 || std::floor(value) != value || value > 9.0e15) return -1;
    return static_cast<std::int64_t>(value);
}

void LocalHostProfile::raise_peak(std::atomic<std::int64_t>& peak, std::int64_t value) {
    std::int64_t seen = peak.load();
    // A failed exchange reloads seen, so the loop ends once the stored peak is no smaller than
    // value.
    while (value > seen && !peak.compare_exchange_weak(seen, value)) {
    }
}

}  // namespace qv
