#pragma once
// Runs numbered chunks of one job on a worker pool's threads and on the
// calling thread together, returning once every chunk has run. Chunks are
// handed out one at a time, so the caller keeps working while helpers are
// late or the pool refuses tasks (then it runs every chunk itself). A helper
// that starts after the job is over finds nothing left and touches nothing,
// so the caller never waits behind someone else's long task.
#include <cstddef>
#include <functional>
#include <vector>

#include "core/worker_pool.hpp"

namespace qv {

class ChunkRunner {
public:
    explicit ChunkRunner(WorkerPool* pool = nullptr) : _pool(pool) {}
    ChunkRunner(const ChunkRunner&) = delete;
    ChunkRunner& operator=(const ChunkRunner&) = delete;

    // Null: every chunk runs on the calling thread.
    void set_pool(WorkerPool* pool) { _pool = pool; }
    WorkerPool* pool() const { return _pool; }

    // Calls `chunk(i)` once for every i below `count`, with at most
    // `helpers` pool threads beside the calling one. Chunks must not throw.
    void run(std::size_t count, std::size_t helpers, const std::function<void(std::size_t)>& chunk);

private:
    WorkerPool* _pool = nullptr;
    // Helper tasks not yet forgotten by the pool (forgotten once finished).
    std::vector<WorkerPool::TaskId> _helpers;
};

}  // namespace qv
