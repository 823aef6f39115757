/*
 * Checks that ChunkRunner::run() calls its function once for each index below the count, and that
 * the caller can do all the work alone. One test varies the pool and the number of helpers and
 * records the threads used. The other blocks the only pool thread, so a run that waited for its
 * helpers would hang.
 */
#include "core/chunk_runner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace qv {
namespace {

TEST(ChunkRunner, RunsEveryChunkOnceWhoeverRunsThem) {
    WorkerPool pool(3);
    WorkerPool refusing(2);
    refusing.set_refusing_tasks(true);
    const struct {
        WorkerPool* pool;
        std::size_t helpers;
        const char* name;
    } cases[] = {
        {&pool, 3, "helped"},
        {&pool, 0, "no helpers asked"},
        {&refusing, 3, "pool refusing"},
        {nullptr, 3, "no pool"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkRunner runner(c.pool);
        for (std::size_t count : {0u, 1u, 7u, 64u}) {
            std::vector<std::atomic<int>> runs(count);
            std::mutex mutex;
            std::set<std::thread::id> threads;
            runner.run(count, c.helpers, [&](std::size_t i) {
                runs[i].fetch_add(1);
                // Chunks may run on several threads at once, so the set needs the lock; the
                // counters are atomic. Both are read unlocked below, which relies on run()
                // returning only after its last chunk.
                const std::lock_guard<std::mutex> lock(mutex);
                threads.insert(std::this_thread::get_id());
            });
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << "chunk " << i << " of " << count;
            // Only the first case may use pool threads. Elsewhere the caller must be the sole
            // thread, and with a count of 0 no thread is recorded at all.
            if (c.pool != &pool || c.helpers == 0) {
                EXPECT_LE(threads.size(), 1u);
                if (count > 0) {
                    EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u);
                }
            }
        }
    }
}

TEST(ChunkRunner, TheCallerDoesNotWaitForHelpersStuckBehindOtherWork) {
    WorkerPool pool(1);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    const auto blocker = pool.add_task([opened] { opened.wait(); }, WorkerPool::Priority::HIGH, "blocker");
    // If the blocker were not accepted, the pool thread would be free and the rounds below would
    // prove nothing.
    ASSERT_NE(blocker, WorkerPool::NO_TASK);
    ChunkRunner runner(&pool);
    std::atomic<int> sum{0};
    // The only pool thread is busy: the caller runs every chunk and returns.
    for (int round = 0; round < 3; ++round) {
        runner.run(10, 2, [&](std::size_t i) { sum += static_cast<int>(i); });
    }
    EXPECT_EQ(sum.load(), 3 * 45);
    // The late helpers then find nothing left to run.
    gate.set_value();
    pool.wait_for_task(blocker);
    runner.run(4, 1, [&](std::size_t i) { sum += static_cast<int>(i); });
    // Indices 0 to 3 add 6 to the 135 from the three rounds, so a late helper that ran an old
    // chunk again could show here.
    EXPECT_EQ(sum.load(), 3 * 45 + 6);
}

}  // namespace
}  // namespace qv
