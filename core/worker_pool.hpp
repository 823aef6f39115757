#pragma once
// A small pool of worker threads for background jobs (the local host's ticks
// and snapshot builds, later the replay workers). A task is a function with a
// priority and a label; the pool answers a task id that the caller polls with
// `is_task_finished` and joins with `wait_for_task`. High-priority tasks are
// started before every waiting normal one.
//
// Completion is published under the pool's mutex, so everything a task wrote
// is visible to the thread that saw it finished or waited for it.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv {

class WorkerPool {
public:
    enum class Priority { NORMAL, HIGH };
    using TaskId = std::int64_t;
    // The id `add_task` answers when it does not take the task.
    static constexpr TaskId NO_TASK = -1;

    // `thread_count` 0 picks one thread per processor but one, at least two.
    explicit WorkerPool(std::size_t thread_count = 0);
    // Runs every task already queued, then joins the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The task's id, or NO_TASK when the pool refuses tasks or is stopping.
    TaskId add_task(std::function<void()> task, Priority priority, std::string label);
    // True once the task has run; also for ids that were never handed out
    // or were already waited for.
    bool is_task_finished(TaskId id) const;
    // Blocks until the task has run, then forgets it. Never call it from a
    // task of the same pool.
    void wait_for_task(TaskId id);
    // The label given to a task that is queued or running; "" otherwise.
    std::string task_label(TaskId id) const;

    // While set, `add_task` answers NO_TASK: lets tests drive the fallback
    // paths of callers on a machine with plenty of processors.
    void set_refusing_tasks(bool refusing);
    bool refusing_tasks() const;

    std::size_t thread_count() const { return _threads.size(); }
    // Processors of the machine, at least 1.
    static std::size_t processor_count();
    // The pool shared by every caller that is given none.
    static WorkerPool& shared();

private:
    struct Task {
        TaskId id = NO_TASK;
        std::function<void()> run;
    };
    struct Record {
        std::string label;
        bool finished = false;
    };

    void _worker_loop();

    mutable std::mutex _mutex;
    std::condition_variable _work_ready;
    std::condition_variable _task_done;
    std::deque<Task> _high;
    std::deque<Task> _normal;
    std::map<TaskId, Record> _records;
    TaskId _last_id = 0;
    bool _refusing = false;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

}  // namespace qv
