/*
 * The caller and its helpers draw chunk numbers from one shared counter until it passes the count,
 * then the caller waits for the chunks others are still running. Each run rewrites the helper list
 * without a lock, so one runner serves one calling thread at a time.
 */
#include "core/chunk_runner.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace qv {
namespace {

struct Job {
    std::size_t count = 0;
    const std::function<void(std::size_t)>* chunk = nullptr;
    // May end above `count`, since each worker stops on a draw that is past the end.
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;

    // Runs chunks until none is left; `chunk` is only read while one is.
    void work() {
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) return;
            (*chunk)(i);
            // Only the thread finishing the last chunk sees the full count. The release here pairs
            // with the caller's acquire, making the chunks' writes visible to it.
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
                // Without the lock the notification could fall between the caller's check and its
                // sleep, and be lost.
                const std::lock_guard<std::mutex> lock(mutex);
                finished.notify_all();
            }
        }
    }
};

}  // namespace

void ChunkRunner::run(std::size_t count, std::size_t helpers, const std::function<void(std::size_t)>& chunk) {
    if (count == 0) return;
    // Helpers of earlier jobs that have finished are forgotten, so that the
    // pool's records do not pile up.
    if (_pool != nullptr) {
        _helpers.erase(std::remove_if(_helpers.begin(), _helpers.end(),
                                      [this](WorkerPool::TaskId id) {
                                          if (!_pool->is_task_finished(id)) return false;
                                          _pool->wait_for_task(id);
                                          return true;
                                      }),
                       _helpers.end());
    }
    // Shared with the helper tasks, because a late one still reads the counter after this call has
    // returned.
    auto job = std::make_shared<Job>();
    job->count = count;
    job->chunk = &chunk;
    // The caller takes a share too, hence `count - 1`: a single chunk asks for no helper.
    const std::size_t wanted = _pool != nullptr ? std::min({helpers, count - 1, _pool->thread_count()}) : 0;
    for (std::size_t h = 0; h < wanted; ++h) {
        const WorkerPool::TaskId id =
            _pool->add_task([job] { job->work(); }, WorkerPool::Priority::HIGH, "chunk_runner");
        if (id == WorkerPool::NO_TASK) break;
        _helpers.push_back(id);
    }
    job->work();
    std::unique_lock<std::mutex> lock(job->mutex);
    job->finished.wait(lock, [&] { return job->done.load(std::memory_order_acquire) == count; });
}

}  // namespace qv
