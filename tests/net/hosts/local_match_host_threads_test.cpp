// The worker-job paths of the local host: the same ticks as the main-thread
// path, published later, with the human's commands held in an inbox.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.hpp"
#include "core/json_assign.hpp"
#include "core/json_text.hpp"
#include "core/worker_pool.hpp"
#include "net/hosts/local_match_host.hpp"
#include "sim/match_runner.hpp"
#include "tests/net/hosts/host_test_support.hpp"

namespace qv {
namespace {

using test::host_config;
using test::human_script;
using test::play_to_end;
using test::PoolBlocker;

// Zero-length frames until `done` holds (or a generous time has passed).
template <class Done>
void advance_until(LocalMatchHost& host, Done done) {
    // Gives up silently after 5000 tries, at least five seconds of sleeping, so callers must check
    // the outcome themselves. An empty frame adds no time, but it collects finished work and can
    // still spend time credited earlier.
    for (int i = 0; i < 5000 && !done(); ++i) {
        host.advance(0.0);
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// SNAPSHOT_TASK ticks on the calling thread and leaves the snapshot to the pool, while THREADED
// moves the ticks themselves into a job. The refused variants keep the same switches but have a
// pool that takes no tasks, so the host has to manage without it. Failure messages print the
// numeric value, 0 to 4 in this order.
enum class Path { MAIN_THREAD, SNAPSHOT_TASK, THREADED, THREADED_REFUSED, SNAPSHOT_TASK_REFUSED };

// The hash and the command stream are what gets compared; state_text only makes a mismatch
// readable.
struct PathRun {
    std::string hash;
    std::string state_text;
    Json command_stream;
};

// Sets a pool and its host up for one path.
void take_path(Path path, WorkerPool& pool, LocalMatchHost& host) {
    // Sets all three switches on each call, so no path depends on the host's defaults, and never
    // turns on both kinds of threading together.
    pool.set_refusing_tasks(path == Path::THREADED_REFUSED || path == Path::SNAPSHOT_TASK_REFUSED);
    host.threaded_snapshots_enabled = path == Path::SNAPSHOT_TASK || path == Path::SNAPSHOT_TASK_REFUSED;
    host.threaded_simulation_enabled = path == Path::THREADED || path == Path::THREADED_REFUSED;
}

PathRun run_path(Path path, const MatchConfig& config, bool with_script) {
    WorkerPool pool(2);
    ManualClock clock;
    // Declared after the pool and the clock, so the host is destroyed first, while both still
    // exist.
    LocalMatchHost host(pool, clock);
    take_path(path, pool, host);
    host.max_ticks_per_advance = 1;
    host.start_match(config);
    play_to_end(host, clock, with_script ? human_script() : std::multimap<std::int64_t, SimCommand>{});
    // An EXPECT and not an ASSERT, because the fatal form returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(host.is_over());
    return {host.sim->state.state_hash(), JsonText::plain(host.sim->state.to_dict()), host.command_stream};
}

TEST(LocalMatchHostPaths, EveryPathReachesTheSameFinalState) {
    const MatchConfig config = host_config(4, 4242, 1, 160);
    const PathRun reference = run_path(Path::MAIN_THREAD, config, true);
    // Without this, a script whose commands were all refused would let the stream comparison below
    // pass on empty lists.
    EXPECT_FALSE(reference.command_stream.empty());
    for (const Path path :
         {Path::SNAPSHOT_TASK, Path::THREADED, Path::THREADED_REFUSED, Path::SNAPSHOT_TASK_REFUSED}) {
        SCOPED_TRACE(static_cast<int>(path));
        const PathRun run = run_path(path, config, true);
        // Both states as text so that a diff shows where two paths parted.
        EXPECT_EQ(run.hash, reference.hash) << "\nmain:  " << reference.state_text << "\nother: " << run.state_text;
        EXPECT_EQ(run.command_stream, reference.command_stream);
    }
}

// The final state hash the headless program prints for an all-bot match.
std::string headless_program_hash(const std::string& arguments) {
    // A missing program, a failed start and a last line that does not parse all give an empty
    // string, which the caller reports as a failure. Only the last line is kept, so earlier output
    // does not matter; the large buffer lets a long result line arrive in one piece.
    const std::string program = std::string(QV_BUILD_DIR) + "/quorv_sim";
    if (!std::filesystem::exists(program)) return {};
    FILE* out = ::popen((program + " " + arguments).c_str(), "r");
    if (out == nullptr) return {};
    std::string last;
    char line[65536];
    while (std::fgets(line, sizeof line, out) != nullptr) last = line;
    ::pclose(out);
    const std::optional<Json> result = JsonText::parse(last);
    return result ? result->value("state_hash", std::string()) : std::string();
}

TEST(LocalMatchHostPaths, AnAllBotHostMatchesTheHeadlessLoopAndProgram) {
    MatchConfig config = host_config(4, 99, 2, 200);
    config.bot_slots = {0, 1, 2, 3};
    MatchRunner headless = MatchRunner::create(config);
    headless.run(1000);
    ASSERT_TRUE(headless.is_over());
    // These arguments repeat the configuration above: 4 players, seed 99, difficulty 2, 200 ticks.
    // Change both together, or the hashes will differ for no fault of the host.
    const std::string printed = headless_program_hash("--players 4 --seed 99 --difficulty 2 --max-ticks 200");
    if (printed.empty()) {
        // Recorded without leaving the test, so the host comparisons below still run when the
        // program is absent.
        ADD_FAILURE() << "quorv_sim did not run from " << QV_BUILD_DIR;
    } else {
        EXPECT_EQ(printed, headless.match().state.state_hash());
    }
    for (const Path path : {Path::MAIN_THREAD, Path::THREADED}) {
        WorkerPool pool(2);
        ManualClock clock;
        LocalMatchHost host(pool, clock);
        // Seat 0 is the human's by default, so without this the host could not field the same four
        // bots as the headless match.
        host.allow_human_bot = true;
        host.threaded_simulation_enabled = path == Path::THREADED;
        host.start_match(config);
        play_to_end(host, clock, {});
        EXPECT_EQ(host.sim->state.state_hash(), headless.match().state.state_hash());
    }
}

TEST(LocalMatchHostThreaded, CommandsWaitInTheInboxWhileAJobRuns) {
    // With a single worker, one blocker is enough to keep the simulation job waiting in the queue.
    WorkerPool pool(1);
    LocalMatchHost host(pool);
    host.threaded_simulation_enabled = true;
    host.start_match(host_config(4, 5, 1, 0));
    std::vector<std::int64_t> published;
    host.snapshot_updated.connect([&](const Json& s) { published.push_back(s["tick"].get<std::int64_t>()); });
    {
        PoolBlocker blocker(pool);
        host.advance(0.3);
        ASSERT_TRUE(host.simulation_job_in_flight());
        // Nothing has been published yet, and the host answers with an empty document instead of
        // reading a state that belongs to the job.
        EXPECT_TRUE(host.get_latest_snapshot().empty());
        EXPECT_FALSE(host.is_over());
        EXPECT_EQ(host.submit_command(SimCommand::set_army_control_mode(1, "manual"))["reason"],
                  "command_authority_mismatch");
        // Accepted means queued: the engine judges it when the inbox drains.
        EXPECT_EQ(host.submit_command(SimCommand::set_army_control_mode(0, "bogus")),
                  (Json{{"accepted", true}, {"reason", ""}}));
        EXPECT_EQ(host.submit_command(SimCommand::set_army_control_mode(0, "manual"))["accepted"], true);
        host.advance(0.016);  // the job is still blocked: nothing published
        EXPECT_TRUE(published.empty());
        blocker.release();
    }
    // Frames find the first job (3 ticks) finished; the next job drains the inbox at tick 3.
    advance_until(host, [&] { return !published.empty(); });
    // Waits for work in flight but does not end the host: the next line of play still advances it.
    // The 16 ms credited earlier are too little for a tick, so the empty frames started no second
    // job and 3 stays the only entry.
    host.shutdown();
    ASSERT_EQ(published, (std::vector<std::int64_t>{3}));
    EXPECT_EQ(host.get_latest_snapshot()["tick"], 3);
    // 16 + 100 ms pay for one tick, so a second job starts and takes both queued commands. The
    // engine refuses "bogus" there, which leaves "manual" as the only recorded command, at tick 3.
    host.advance(0.1);
    host.shutdown();
    ASSERT_EQ(host.command_stream.size(), 1U);
    EXPECT_EQ(host.command_stream[0]["tick"], 3);
    EXPECT_EQ(host.sim->state.players[0].army_control_mode, "manual");
    EXPECT_EQ(host.dropped_catchup_frames, 0);
    EXPECT_EQ(host.profile().simulation_tasks_started, 2);
    EXPECT_EQ(host.profile().simulation_tasks_completed, 2);
    // Without a job in flight another player's command goes to the engine.
    EXPECT_EQ(host.submit_command(SimCommand::set_army_control_mode(1, "manual"))["accepted"], true);
}

TEST(LocalMatchHostThreaded, TwentyMillisecondFramesStartAOneTickJobEveryFifthFrame) {
    WorkerPool pool(2);
    LocalMatchHost host(pool);
    host.threaded_simulation_enabled = true;
    host.max_ticks_per_advance = 1;
    host.start_match(host_config(4, 5, 1, 0));
    std::vector<std::int64_t> started_after;
    for (int frame = 1; frame <= 20; ++frame) {
        // The counter is compared around the call because a job may start and finish within one
        // frame. Five frames of 20 ms make the 100 ms of a tick, hence starts on frames 5, 10, 15
        // and 20.
        const std::int64_t before = host.profile().simulation_tasks_started;
        host.advance(0.02);
        if (host.profile().simulation_tasks_started > before) started_after.push_back(frame);
        host.shutdown();  // each job finishes within its frame
    }
    EXPECT_EQ(started_after, (std::vector<std::int64_t>{5, 10, 15, 20}));
    EXPECT_EQ(host.sim->state.tick, 4);
}

TEST(LocalMatchHostThreaded, TimeIsNeverDiscardedWhileJobsLag) {
    WorkerPool pool(1);
    LocalMatchHost host(pool);
    host.threaded_simulation_enabled = true;
    host.drop_excess_accumulator_when_capped = true;  // not consulted on this path
    host.max_ticks_per_advance = 1;
    host.start_match(host_config(4, 5, 1, 0));
    PoolBlocker blocker(pool);
    host.advance(0.02);
    // The first of these frames brings the credit to 120 ms and queues a one-tick job; the other
    // 19 only add time, since one job is already waiting. In total 20 + 2000 ms are credited and
    // one tick is paid, which leaves 1920 ms.
    for (int frame = 0; frame < 20; ++frame) host.advance(0.1);
    EXPECT_EQ(host.sim->state.tick, 0);
    EXPECT_GT(host.accumulator_ms(), 1900.0);
    blocker.release();
    host.shutdown();
    EXPECT_EQ(host.sim->state.tick, 1);  // the one job that was queued, one tick
    EXPECT_DOUBLE_EQ(host.accumulator_ms(), 1920.0);
    EXPECT_EQ(host.dropped_catchup_frames, 0);
    EXPECT_DOUBLE_EQ(host.dropped_catchup_ms, 0.0);
}

TEST(LocalMatchHostThreaded, AJobThatEndsTheMatchRunsOnlyItsFirstTick) {
    WorkerPool pool(2);
    LocalMatchHost host(pool);
    host.threaded_simulation_enabled = true;
    MatchConfig config = host_config(4, 5, 1, 1);
    host.start_match(config);
    std::vector<std::string> events;
    host.snapshot_updated.connect([&](const Json& s) { events.push_back("snapshot " + s["tick"].dump()); });
    host.match_ended.connect([&](std::int64_t w) { events.push_back("ended " + std::to_string(w)); });
    host.advance(0.3);  // three ticks requested
    host.shutdown();    // a waiting finish raises the end but no snapshot
    EXPECT_EQ(host.sim->state.tick, 1);
    EXPECT_EQ(host.get_latest_snapshot()["tick"], 1);
    // The end is raised once although three ticks were requested. The final snapshot can still be
    // read from the host, but no signal announces it, so a listener on snapshot_updated alone
    // would miss tick 1.
    EXPECT_EQ(events, (std::vector<std::string>{"ended " + std::to_string(host.sim->state.winner)}));
    EXPECT_TRUE(host.is_over());
}

// On every path each raised snapshot is the host's shared document, and a
// listener that keeps them finds each as it was raised: the host publishes
// new documents and never writes into one it has handed out, through later
// ticks, rebuilt reads and a new match.
TEST(LocalMatchHostPaths, AKeptPublishedSnapshotNeverChanges) {
    for (Path path : {Path::MAIN_THREAD, Path::SNAPSHOT_TASK, Path::THREADED, Path::THREADED_REFUSED,
                      Path::SNAPSHOT_TASK_REFUSED}) {
        WorkerPool pool(2);
        ManualClock clock;
        LocalMatchHost host(pool, clock);
        take_path(path, pool, host);
        EXPECT_EQ(host.shared_latest_snapshot(), nullptr);
        host.start_match(host_config(4, 3, 1, 0));
        // Each entry pairs the shared document with a deep copy taken when it was raised, so a
        // later write into the document shows up as a difference between the two.
        std::vector<std::pair<std::shared_ptr<const Json>, Json>> kept;
        int unshared = 0;
        host.snapshot_updated.connect([&](const Json& s) {
            std::shared_ptr<const Json> doc = host.shared_latest_snapshot();
            // The signal must pass the very object the host shares, not an equal copy, so
            // addresses are compared.
            if (doc == nullptr || doc.get() != &s) ++unshared;
            if (doc != nullptr) kept.emplace_back(doc, *doc);
        });
        const std::string label = "path " + std::to_string(static_cast<int>(path));
        for (int frame = 0; frame < 40 && kept.size() < 6; ++frame) {
            // The frame is worth exactly one tick, so each round can add a snapshot; the loop
            // stops at six and the check below needs three.
            host.advance(0.1);
            // A read between frames may rebuild the latest snapshot.
            if (frame % 3 == 0 && !host.simulation_job_in_flight()) host.get_latest_snapshot();
            // Waits for both kinds of work, because which one is in flight depends on the path.
            advance_until(host, [&] { return !host.snapshot_task_in_flight() && !host.simulation_job_in_flight(); });
        }
        host.shutdown();
        // The change of form and the second match on the same host both make it build new
        // documents, the moments when it might reuse an old one.
        host.mobile_compact_snapshots = true;
        host.get_latest_snapshot();
        host.start_match(host_config(4, 3, 1, 0));
        host.get_latest_snapshot();
        EXPECT_EQ(unshared, 0) << label;
        ASSERT_GE(kept.size(), 3u) << label;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_TRUE(JsonAssign::identical(*kept[i].first, kept[i].second)) << label << " snapshot " << i;
            if (i > 0) {
                // The kept pointers hold the old documents alive, so their addresses cannot be
                // reused and a different address proves a new document.
                EXPECT_NE(kept[i].first, kept[i - 1].first) << label << " snapshot " << i;
            }
        }
    }
}

TEST(LocalMatchHostSnapshotTask, PublishesInALaterFrameAndHoldsTicksMeanwhile) {
    WorkerPool pool(1);
    LocalMatchHost host(pool);
    host.threaded_snapshots_enabled = true;
    host.start_match(host_config(4, 5, 1, 0));
    std::vector<std::int64_t> published;
    host.snapshot_updated.connect([&](const Json& s) { published.push_back(s["tick"].get<std::int64_t>()); });
    PoolBlocker blocker(pool);
    // The tick runs on the calling thread at once; only its snapshot waits behind the blocker.
    host.advance(0.1);
    EXPECT_EQ(host.sim->state.tick, 1);
    ASSERT_TRUE(host.snapshot_task_in_flight());
    host.advance(0.2);  // task unfinished: no tick, time stays credited
    EXPECT_EQ(host.sim->state.tick, 1);
    EXPECT_DOUBLE_EQ(host.accumulator_ms(), 200.0);
    EXPECT_TRUE(published.empty());
    blocker.release();
    advance_until(host, [&] { return !published.empty(); });
    ASSERT_FALSE(published.empty());
    // Only the first entry is fixed: once tick 1's snapshot is collected, the held 200 ms are free
    // to run two more ticks, 1 + 2 = 3, and these may publish as well.
    EXPECT_EQ(published.front(), 1);
    host.shutdown();
    EXPECT_EQ(host.sim->state.tick, 3);
    EXPECT_GE(host.profile().snapshot_tasks_completed, 1);
}

}  // namespace
}  // namespace qv
