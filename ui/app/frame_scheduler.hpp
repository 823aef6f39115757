#pragma once
// Per-frame work of objects that live across scenes: an update list called
// once a frame in the order it was joined, then the calls deferred to the end
// of the frame. A call deferred while the deferred calls run waits for the
// next frame, so a call that defers itself again cannot spin one frame.
// Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

namespace qv {

class FrameScheduler {
public:
    using Id = std::uint64_t;

    // `update` receives the frame's delta in seconds.
    Id add_update(std::function<void(double)> update);
    void remove_update(Id id);
    void call_deferred(std::function<void()> call);
    // Runs the update list, then the deferred calls queued before this point.
    void run_frame(double delta_seconds);

    std::size_t update_count() const;
    std::size_t deferred_count() const { return _deferred.size(); }

private:
    struct Update {
        Id id;
        std::function<void(double)> fn;
    };
    std::vector<Update> _updates;
    std::vector<std::function<void()>> _deferred;
    Id _last_id = 0;
};

}  // namespace qv
