/*
 * Runs queued tasks on a fixed set of threads. A task's id leads to a record that tells waiters
 * when it has finished; the worker marks the record after the run, and wait_for_task removes it.
 * One mutex guards the queues, the records and the flags, but is not held while a task runs, so
 * tasks may call the pool.
 */
#include "core/worker_pool.hpp"

#include <algorithm>
#include <utility>

namespace qv {

WorkerPool::WorkerPool(std::size_t thread_count) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // A browser build without threads: no workers, so every caller runs its
    // task itself (add_task answers NO_TASK).
    static_cast<void>(thread_count);
#else
    if (thread_count == 0) {
        // One processor is left to the caller, with two workers at least: 8 processors give 7, 1
        // or 2 give 2.
        thread_count = std::max<std::size_t>(2, processor_count() - 1);
    }
    _threads.reserve(thread_count);
    for (std::size_t i = 0; i < thread_count; ++i) {
        _threads.emplace_back([this] { _worker_loop(); });
    }
#endif
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Set under the lock, so that no worker can test the flag, miss the change and then sleep
        // through the notification.
        _stopping = true;
    }
    _work_ready.notify_all();
    // Workers leave only when both queues are empty, so tasks already queued still run before the
    // joins return.
    for (std::thread& thread : _threads) thread.join();
}

WorkerPool::TaskId WorkerPool::add_task(std::function<void()> task, Priority priority, std::string label) {
    if (!task) return NO_TASK;
    TaskId id = NO_TASK;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_refusing || _stopping || _threads.empty()) return NO_TASK;
        id = ++_last_id;
        // Recorded under the same lock as the push, so the worker that takes the task finds its
        // record.
        _records[id] = Record{std::move(label), false};
        (priority == Priority::HIGH ? _high : _normal).push_back(Task{id, std::move(task)});
    }
    _work_ready.notify_one();
    return id;
}

bool WorkerPool::is_task_finished(TaskId id) const {
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _records.find(id);
    // An id without a record counts as finished, as it does after wait_for_task has removed it.
    return it == _records.end() || it->second.finished;
}

void WorkerPool::wait_for_task(TaskId id) {
    std::unique_lock<std::mutex> lock(_mutex);
    auto it = _records.find(id);
    if (it == _records.end()) return;
    _task_done.wait(lock, [&] { return it->second.finished; });
    _records.erase(it);
}

std::string WorkerPool::task_label(TaskId id) const {
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _records.find(id);
    return it == _records.end() || it->second.finished ? std::string() : it->second.label;
}

void WorkerPool::set_refusing_tasks(bool refusing) {
    std::lock_guard<std::mutex> lock(_mutex);
    _refusing = refusing;
}

bool WorkerPool::refusing_tasks() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _refusing;
}

std::size_t WorkerPool::processor_count() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 1;  // only the page's own thread runs our code
#else
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
#endif
}

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool;
    return pool;
}

void WorkerPool::_worker_loop() {
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _work_ready.wait(lock, [&] { return _stopping || !_high.empty() || !_normal.empty(); });
            // Normal tasks are taken only while no high one is queued; within a queue the oldest
            // goes first.
            std::deque<Task>& queue = !_high.empty() ? _high : _normal;
            if (queue.empty()) return;  // stopping with nothing left to run
            task = std::move(queue.front());
            queue.pop_front();
        }
        try {
            task.run();
        } catch (...) {
            // A failing task still finishes: its waiter must never hang.
        }
        {
            std::lock_guard<std::mutex> lock(_mutex);
            const auto it = _records.find(task.id);
            if (it != _records.end()) it->second.finished = true;
        }
        // Waiters for different ids share this condition, so waking just one might wake the wrong
        // one.
        _task_done.notify_all();
    }
}

}  // namespace qv
