#pragma once
// Places each draw's instances in one instance buffer so that a vertex
// array drawn from the same place as in the last frame keeps its instance
// attribute pointers (GL 3.3, ES 3.0 and WebGL 2 have no base instance, so
// a draw from a new place sets every pointer again). Each vertex array
// keeps a region of the buffer from frame to frame; a region moves only
// when its draw outgrows it, and the buffer is laid out afresh once the
// regions left behind waste more than the live ones hold. A vertex array
// drawn twice in a frame draws its second time from a place of that frame
// alone. The places of one frame never overlap, whatever the regions say.
// Internal to engine/render; no GL here.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::engine::render_gl {

class InstanceRegions {
public:
    // A vertex array's region, kept with the array.
    struct Region {
        std::size_t first = 0;
        std::size_t capacity = 0;
        // The layout the region belongs to (0: none yet).
        std::uint64_t layout = 0;
        // The placement that last drew from the region.
        std::uint64_t claimed = 0;
    };
    struct Request {
        Region* region = nullptr;
        std::size_t count = 0;
        // Set by place(): the draw's first instance in the buffer.
        std::size_t first = 0;
    };

    // Gives every request its place, in order; returns the instances the
    // buffer must hold. Regions of earlier frames not drawn now stay
    // reserved until the next fresh layout.
    std::size_t place(std::vector<Request>& requests);
    // Forgets every region (the buffer's contents no longer matter).
    void reset();

private:
    std::size_t _place_once(std::vector<Request>& requests, std::size_t* live);

    std::uint64_t _layout = 1;
    std::uint64_t _placement = 0;
    // End of the regions of the current layout.
    std::size_t _end = 0;
};

}  // namespace qv::engine::render_gl
