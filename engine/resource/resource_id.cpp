#include "engine/resource/resource_id.hpp"

#include <atomic>

namespace qv::engine {

std::uint64_t ResourceId::next() {
    // Resources may be built on a loader thread.
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace qv::engine
