/*
 * Runs small tasks on real worker threads and checks order, refusal, labels and completion. Each
 * test waits for its task ids before it reads what the tasks wrote. Where order matters the pool
 * has a single thread, so tasks cannot overlap.
 */
#include "core/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace qv {
namespace {

TEST(WorkerPool, RunsTasksAndReportsThemFinished) {
    WorkerPool pool(2);
    // Atomic because two workers may add at the same time; the expected total is 20 * 21 / 2 =
    // 210.
    std::atomic<int> sum{0};
    std::vector<WorkerPool::TaskId> ids;
    for (int i = 1; i <= 20; ++i) {
        ids.push_back(pool.add_task([&sum, i] { sum += i; }, WorkerPool::Priority::NORMAL, "add"));
    }
    for (const WorkerPool::TaskId id : ids) {
        ASSERT_NE(id, WorkerPool::NO_TASK);
        pool.wait_for_task(id);
        EXPECT_TRUE(pool.is_task_finished(id));
    }
    EXPECT_EQ(sum, 210);
    EXPECT_TRUE(pool.is_task_finished(987654));  // never handed out
}

TEST(WorkerPool, HighPriorityStartsBeforeWaitingNormalTasks) {
    WorkerPool pool(1);
    std::promise<void> gate;
    // A shared_future can be copied into the lambda, while a plain future would make the lambda
    // move-only.
    std::shared_future<void> opened = gate.get_future().share();
    // This task holds the only worker until the gate opens, so the normal task is still waiting
    // when the high one is added behind it.
    const auto blocker = pool.add_task([opened] { opened.wait(); }, WorkerPool::Priority::NORMAL, "blocker");
    std::mutex mutex;
    std::vector<std::string> order;
    auto note = [&](std::string name) {
        // The name is captured by copy, since the parameter is gone by the time a worker runs the
        // task.
        return [&, name] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(name);
        };
    };
    const auto normal = pool.add_task(note("normal"), WorkerPool::Priority::NORMAL, "normal");
    const auto high = pool.add_task(note("high"), WorkerPool::Priority::HIGH, "match snapshot");
    EXPECT_EQ(pool.task_label(high), "match snapshot");
    EXPECT_FALSE(pool.is_task_finished(normal));
    gate.set_value();
    pool.wait_for_task(blocker);
    pool.wait_for_task(normal);
    pool.wait_for_task(high);
    EXPECT_EQ(order, (std::vector<std::string>{"high", "normal"}));
    // The label is dropped once the task has finished.
    EXPECT_EQ(pool.task_label(high), "");
}

TEST(WorkerPool, RefusesTasksWhileTheSwitchIsSet) {
    WorkerPool pool(1);
    pool.set_refusing_tasks(true);
    bool ran = false;
    EXPECT_EQ(pool.add_task([&] { ran = true; }, WorkerPool::Priority::HIGH, "refused"), WorkerPool::NO_TASK);
    pool.set_refusing_tasks(false);
    const auto id = pool.add_task([&] { ran = true; }, WorkerPool::Priority::HIGH, "taken");
    pool.wait_for_task(id);
    EXPECT_TRUE(ran);
    EXPECT_GE(WorkerPool::processor_count(), 1U);
}

TEST(WorkerPool, AThrowingTaskStillFinishes) {
    WorkerPool pool(1);
    // An int is not a std::exception, so a handler for that type alone would miss it and the wait
    // below would not be enough.
    const auto id = pool.add_task([] { throw 42; }, WorkerPool::Priority::NORMAL, "throws");
    pool.wait_for_task(id);
    EXPECT_TRUE(pool.is_task_finished(id));
}

}  // namespace
}  // namespace qv
