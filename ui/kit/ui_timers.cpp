/*
 * Keeps timers and tweens in one list and advances them from `process`, measuring elapsed time on
 * the injected clock. A plain timer is an entry without a step. While a `done` callback runs,
 * `_firing` and `_due_ms` tell new entries to start from the moment that callback was due.
 */
#include "ui/kit/ui_timers.hpp"

#include <algorithm>

namespace qv {

// A 100 ms timer started at 0 but processed at 130 has its callback start new work at 100, so a 50
// ms follow-up is due at 150, not 180.
std::int64_t UiTimers::_start_ms() const { return _firing ? _due_ms : _clock.monotonic_ms(); }

UiTimers::Id UiTimers::after(std::int64_t ms, std::function<void()> fn) {
    const Id id = ++_last_id;
    _entries.push_back({id, _start_ms(), std::max<std::int64_t>(0, ms), {}, std::move(fn)});
    return id;
}

UiTimers::Id UiTimers::tween(std::int64_t ms, std::function<void(double)> step, std::function<void()> done) {
    const Id id = ++_last_id;
    if (step) step(ms <= 0 ? 1.0 : 0.0);
    _entries.push_back({id, _start_ms(), std::max<std::int64_t>(0, ms), std::move(step), std::move(done)});
    return id;
}

void UiTimers::cancel(Id id) {
    std::erase_if(_entries, [id](const Entry& e) { return e.id == id; });
}

void UiTimers::process() {
    const std::int64_t now = _clock.monotonic_ms();
    // Work started by a callback counts from the moment its caller was due, so
    // a late frame does not stretch a chain of timers. Such work is stepped in
    // a later pass of this same call.
    Id seen = 0;
    // Each pass takes only ids newer than the last pass saw, so no entry is stepped twice. The
    // limit keeps zero-length timers that restart themselves from looping forever; what remains
    // waits for the next call.
    for (int pass = 0; pass < 8; ++pass) {
        std::vector<Id> ids;
        for (const Entry& e : _entries) {
            if (e.id > seen) ids.push_back(e.id);
        }
        if (ids.empty()) return;
        seen = _last_id;
        for (Id id : ids) {
            // Entries are found by id each time, because a callback may add or cancel others and
            // so invalidate iterators.
            auto it = std::find_if(_entries.begin(), _entries.end(), [id](const Entry& e) { return e.id == id; });
            if (it == _entries.end()) continue;
            const std::int64_t elapsed = now - it->start_ms;
            const bool finished = elapsed >= it->duration_ms;
            if (it->step) {
                const double t = it->duration_ms <= 0
                                     ? 1.0
                                     : std::clamp(static_cast<double>(elapsed) / static_cast<double>(it->duration_ms), 0.0, 1.0);
                // The copy stays alive even if the step cancels its own entry.
                auto step = it->step;
                step(t);
            }
            if (!finished) continue;
            auto again = std::find_if(_entries.begin(), _entries.end(), [id](const Entry& e) { return e.id == id; });
            if (again == _entries.end()) continue;
            const std::int64_t due = again->start_ms + again->duration_ms;
            auto done = std::move(again->done);
            _entries.erase(again);
            if (!done) continue;
            // Saved and put back so that a nested `process` leaves the outer callback's due time
            // intact.
            const bool was_firing = _firing;
            const std::int64_t was_due = _due_ms;
            _firing = true;
            _due_ms = due;
            done();
            _firing = was_firing;
            _due_ms = was_due;
        }
    }
}

double UiTimers::back_out(double t) {
    // Overshoots before settling: t 0 gives 0, t 0.5 gives about 1.09, t 1 gives 1.
    constexpr double c1 = 1.70158;
    constexpr double c3 = c1 + 1.0;
    const double u = t - 1.0;
    return 1.0 + c3 * u * u * u + c1 * u * u;
}

}  // namespace qv
