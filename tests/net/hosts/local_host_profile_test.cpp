/*
 * Checks the timing counters behind the host's performance report on two levels. LocalHostProfile
 * is fed made-up durations and clock readings, so its arithmetic can be compared exactly; a
 * LocalMatchHost then runs real jobs on a worker pool and its report is read. In those host tests
 * advance starts a job and shutdown waits for it, so the counters are settled before most reports.
 * One test leaves out the wait on purpose, to read the report while a job is in flight.
 */
#include "net/hosts/local_host_profile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/thread_cpu_clock.hpp"
#include "core/worker_pool.hpp"
#include "net/hosts/local_match_host.hpp"
#include "tests/net/hosts/host_test_support.hpp"

namespace qv {
namespace {

TEST(LocalHostProfile, TwoTickOverrunsAndTheirLongestRun) {
    LocalHostProfile profile;
    // The limit of 200000 is inclusive. 200000 and 250000 form a run of 2, 199999 ends it, and the
    // last 200000 starts a new run of 1: three overruns in all, longest run 2, current run 1. The
    // -1 for CPU time means no reading and must not lower the CPU total, which stays 0.
    for (const std::int64_t wall : {200000, 250000, 199999, 200000}) profile.record_job(wall, -1, 1);
    EXPECT_EQ(profile.job_two_tick_overrun_count, 3);
    EXPECT_EQ(profile.job_max_consecutive_two_tick_overruns, 2);
    EXPECT_EQ(profile.job_current_two_tick_overruns, 1);
    EXPECT_EQ(profile.job_count, 4);
    EXPECT_EQ(profile.job_peak_usec, 250000);
    EXPECT_EQ(profile.job_cpu_total_usec, 0);
    profile.reset_detailed();
    EXPECT_EQ(profile.job_count, 0);
    EXPECT_TRUE(profile.job_duration_samples_usec.empty());
}

TEST(LocalHostProfile, NinetyNinthPercentileIndex) {
    struct Case {
        std::int64_t n;
        std::int64_t expected;  // samples are 1..n, so the value is index + 1
    };
    // The expected values fit index ceil(0.99 * n) - 1 of the sorted samples: n = 100 gives index
    // 98 and value 99, n = 101 gives index 99 and value 100. No samples give 0. As the samples go
    // in descending, a missing sort would show: index 98 of 100 would hold 2.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{100, 99}, Case{101, 100}, Case{200, 198}}) {
        std::vector<std::int64_t> samples;
        for (std::int64_t v = c.n; v >= 1; --v) samples.push_back(v);  // unsorted on purpose
        EXPECT_EQ(LocalHostProfile::percentile_99(samples), c.expected) << c.n;
    }
}

TEST(LocalHostProfile, ClockReadingsThatAreNotWholeMicrosecondsAreRefused) {
    struct Answering final : ThreadClock {
        double value = 0;
        bool thread_cpu_time_supported() const override { return true; }
        double thread_cpu_time_usec() const override { return value; }
    };
    Answering clock;
    const std::vector<std::pair<double, std::int64_t>> cases = {
        {42.0, 42}, {0.0, 0}, {12.5, -1}, {-3.0, -1},
        {std::numeric_limits<double>::quiet_NaN(), -1}, {std::numeric_limits<double>::infinity(), -1}};
    // Zero is a valid reading; a fraction, a negative number, NaN and infinity all turn into -1,
    // the same answer as for having no clock.
    for (const auto& [answer, expected] : cases) {
        clock.value = answer;
        EXPECT_EQ(LocalHostProfile::read_clock_usec(&clock), expected) << answer;
    }
    EXPECT_EQ(LocalHostProfile::read_clock_usec(nullptr), -1);
    // A difference needs two valid readings in order. A start of -1 must not yield 26, nor an end
    // before its start -5; both give -1.
    EXPECT_EQ(LocalHostProfile::cpu_elapsed(10, 25), 15);
    EXPECT_EQ(LocalHostProfile::cpu_elapsed(-1, 25), -1);
    EXPECT_EQ(LocalHostProfile::cpu_elapsed(30, 25), -1);
}

TEST(LocalHostPerformanceReport, BeforeAnyMatchEverythingIsZero) {
    LocalMatchHost host;
    const Json report = host.performance_report();
    EXPECT_EQ(report["simulation_job_count"], 0);
    EXPECT_EQ(report["simulation_job_average_usec"], 0.0);
    // Json compares 0 and 0.0 as equal, so the check above would also pass for an integer; the
    // type is checked separately.
    EXPECT_TRUE(report["simulation_job_average_usec"].is_number_float());
    EXPECT_EQ(report["simulation_job_duration_samples_usec"], Json::array());
    EXPECT_EQ(report["simulation_job_p99_usec"], 0);
    EXPECT_EQ(report["snapshot_tasks_started"], 0);
    EXPECT_EQ(report["sim_phases"], Json::object());
    EXPECT_EQ(report["simulation_job_cpu_timer_available"], false);
    EXPECT_EQ(report["processor_count"], static_cast<std::int64_t>(WorkerPool::processor_count()));
    // Pins the number of keys, so adding or dropping one in the report means changing this count
    // too.
    EXPECT_EQ(report.size(), 33U);
}

TEST(LocalHostPerformanceReport, ThreadedCountersAdvanceWithoutProfiling) {
    WorkerPool pool(2);
    LocalMatchHost host(pool);
    host.threaded_simulation_enabled = true;
    host.start_match(test::host_config(4, 5, 1, 0));
    // Waiting after each frame keeps a job from still being in flight when the next frame comes,
    // so six frames give exactly six jobs and six snapshots.
    for (int i = 0; i < 6; ++i) {
        host.advance(0.1);
        host.shutdown();
    }
    const Json report = host.performance_report();
    EXPECT_EQ(report["simulation_tasks_started"], 6);
    EXPECT_EQ(report["simulation_tasks_completed"], 6);
    EXPECT_EQ(report["snapshot_tasks_started"], 6);
    EXPECT_EQ(report["snapshot_tasks_completed"], 6);
    EXPECT_GT(report["snapshot_peak_build_usec"].get<std::int64_t>(), 0);
    EXPECT_EQ(report["simulation_job_count"], 0);
    EXPECT_EQ(report["simulation_job_duration_samples_usec"], Json::array());
    EXPECT_EQ(report["bot_think_peak_usec"], 0);
}

TEST(LocalHostPerformanceReport, ProfiledJobsLeaveOneSampleEachAndHideThemWhileRunning) {
    WorkerPool pool(1);
    LocalMatchHost host(pool);
    host.threaded_simulation_enabled = true;
    host.performance_profiling_enabled = true;
    host.start_match(test::host_config(4, 5, 1, 0));
    // At 100 ms a tick these frames ask for 1, 3 and 2 ticks. Each frame is one job and leaves one
    // sample, however many ticks it runs.
    for (const double frame : {0.1, 0.3, 0.2}) {
        host.advance(frame);
        host.shutdown();
    }
    Json report = host.performance_report();
    EXPECT_EQ(report["simulation_job_count"], 3);
    EXPECT_EQ(report["simulation_job_requested_ticks"], Json::array({1, 3, 2}));
    EXPECT_EQ(report["simulation_job_duration_samples_usec"].size(), 3U);
    EXPECT_EQ(report["simulation_job_cpu_timer_available"], true);
    for (const Json& cpu : report["simulation_job_cpu_duration_samples_usec"]) EXPECT_GE(cpu.get<std::int64_t>(), 0);
    EXPECT_GT(report["simulation_job_p99_usec"].get<std::int64_t>(), 0);
    EXPECT_GT(report["sim_tick_average_usec"].get<double>(), 0.0);
    EXPECT_EQ(report["sim_phases"]["enabled"], true);
    {
        // The blocker holds the pool's single worker, so the job started below stays queued while
        // the report is read. Its destructor frees the worker at the end of the block, before
        // shutdown waits for that job.
        test::PoolBlocker blocker(pool);
        host.advance(0.1);
        ASSERT_TRUE(host.simulation_job_in_flight());
        report = host.performance_report();
        EXPECT_EQ(report["simulation_job_duration_samples_usec"], Json::array());
        EXPECT_EQ(report["simulation_job_p99_usec"], 0);
        EXPECT_EQ(report["sim_phases"], Json::object());
    }
    host.shutdown();
}

TEST(LocalHostPerformanceReport, AClockAnsweringFractionsGivesNoCpuSamples) {
    struct Fractional final : ThreadClock {
        bool thread_cpu_time_supported() const override { return true; }
        double thread_cpu_time_usec() const override { return 12.5; }
    };
    // The registration is shared by the whole process. The host picks up this clock by its class
    // name, and the real one is registered again once the job is done, so that later tests measure
    // with it.
    ThreadCpuClock::register_class(std::string(ThreadCpuClock::CLASS_NAME),
                                   [] { return std::unique_ptr<ThreadClock>(new Fractional()); });
    WorkerPool pool(1);
    LocalMatchHost host(pool);
    host.threaded_simulation_enabled = true;
    host.performance_profiling_enabled = true;
    host.start_match(test::host_config(4, 5, 1, 0));
    host.advance(0.2);
    host.shutdown();
    ThreadCpuClock::register_class(std::string(ThreadCpuClock::CLASS_NAME),
                                   [] { return std::unique_ptr<ThreadClock>(new ThreadCpuClock()); });
    const Json report = host.performance_report();
    // The job still leaves its one entry, but 12.5 is not a whole number of microseconds, so the
    // entry is -1 and does not count towards the average. The timer stays available: a refused
    // reading is not an unsupported clock.
    EXPECT_EQ(report["simulation_job_cpu_duration_samples_usec"], Json::array({-1}));
    EXPECT_EQ(report["simulation_job_cpu_average_usec"], 0.0);
    EXPECT_EQ(report["simulation_job_cpu_timer_available"], true);
}

}  // namespace
}  // namespace qv
