/*
 * Runs the per-frame updates and then one batch of deferred calls, from two lists that the
 * callbacks may change while they run.
 */
#include "ui/app/frame_scheduler.hpp"

#include <utility>

namespace qv {

FrameScheduler::Id FrameScheduler::add_update(std::function<void(double)> update) {
    const Id id = ++_last_id;
    _updates.push_back({id, std::move(update)});
    return id;
}

void FrameScheduler::remove_update(Id id) {
    // Cleared in place so that removal during the update pass is safe.
    for (auto& entry : _updates) {
        if (entry.id == id) entry.fn = nullptr;
    }
}

void FrameScheduler::call_deferred(std::function<void()> call) {
    if (call) _deferred.push_back(std::move(call));
}

void FrameScheduler::run_frame(double delta_seconds) {
    // Counted up front, so an update added during the pass first runs next frame.
    const std::size_t count = _updates.size();
    for (std::size_t i = 0; i < count && i < _updates.size(); ++i) {
        if (!_updates[i].fn) continue;
        // Called through a copy, since the callback may remove itself or grow the vector and move
        // its entries.
        auto fn = _updates[i].fn;
        fn(delta_seconds);
    }
    std::erase_if(_updates, [](const Update& entry) { return !entry.fn; });
    std::vector<std::function<void()>> due;
    // Swapped after the updates, so a call they defer still runs this frame.
    due.swap(_deferred);
    for (auto& call : due) call();
}

std::size_t FrameScheduler::update_count() const {
    std::size_t count = 0;
    for (const auto& entry : _updates) count += entry.fn ? 1 : 0;
    return count;
}

}  // namespace qv
