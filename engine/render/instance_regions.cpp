#include "engine/render/instance_regions.hpp"

#include <cstdint>

namespace qv::engine::render_gl {

namespace {

// Room to grow, so that a count that wavers from frame to frame stays put.
std::size_t with_slack(std::size_t count) { return count + count / 2 + 4; }

}  // namespace

std::size_t InstanceRegions::_place_once(std::vector<Request>& requests, std::size_t* live) {
    ++_placement;
    std::size_t held = 0;
    bool second_uses = false;
    for (Request& r : requests) {
        Region& region = *r.region;
        if (region.claimed == _placement) {
            r.first = SIZE_MAX;
            second_uses = true;
            continue;
        }
        region.claimed = _placement;
        if (region.layout != _layout || region.capacity < r.count) {
            region.layout = _layout;
            region.first = _end;
            region.capacity = with_slack(r.count);
            _end += region.capacity;
        }
        r.first = region.first;
        held += region.capacity;
    }
    // Second uses go after every region: rewritten each frame, kept by none.
    std::size_t end = _end;
    if (second_uses) {
        for (Request& r : requests) {
            if (r.first != SIZE_MAX) continue;
            r.first = end;
            end += r.count;
        }
    }
    *live = held + (end - _end);
    return end;
}

std::size_t InstanceRegions::place(std::vector<Request>& requests) {
    std::size_t live = 0;
    const std::size_t end = _place_once(requests, &live);
    // Regions left behind (outgrown, or of arrays no longer drawn) hold more
    // than the live ones: lay the buffer out afresh.
    if (end - live <= live + 256) return end;
    reset();
    return _place_once(requests, &live);
}

void InstanceRegions::reset() {
    ++_layout;
    _end = 0;
}

}  // namespace qv::engine::render_gl
