#pragma once
// The candidates of a UnitSpatialGrid tagged with a group each (a team) and
// the position they were added at, in the grid's cell order. A walk that
// leaves one group out jumps over each run of its members at once: a unit
// standing among its own side, as most do, costs its friends nothing, and the
// rest are turned away by position before their records are read. The walk
// gives the same units in the same order as the grid's query, less the group
// left out and the units of no group.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/unit_spatial_grid.hpp"

namespace qv {

class UnitGroupRuns {
public:
    struct Entry {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t group = 0;
        std::uint32_t index = 0;
        // One past the last position of the run of entries sharing this one's
        // group (and groupless state) that begins here or before.
        std::uint32_t run_end = 0;
        bool grouped = false;
    };

    // Forgets the tags; `ready` turns false.
    void clear();
    bool ready() const { return _ready; }
    std::size_t size() const { return _entries.size(); }

    // Tags the grid's candidates: `describe(index, entry)` fills the entry's
    // position, group and `grouped` for a unit index and answers false when
    // it cannot, which leaves the tags unready.
    template <class Describe>
    bool build(const UnitSpatialGrid& grid, Describe&& describe) {
        _ready = false;
        const std::vector<std::uint32_t>& indices = grid.cell_ordered_indices();
        _entries.resize(indices.size());
        for (std::size_t k = 0; k < indices.size(); ++k) {
            Entry& entry = _entries[k];
            entry = Entry{};
            entry.index = indices[k];
            if (!describe(indices[k], entry)) {
                return false;
            }
        }
        _link_runs();
        _ready = true;
        return true;
    }

    // Visits `visit(index, x, y)` for the grid's candidates near (x, y) for
    // radius r that belong to a group other than `left_out`, in query order.
    // The grid must be the one the tags were built from, unchanged since.
    template <class Visit>
    void visit_outside_group(const UnitSpatialGrid& grid, std::int64_t x, std::int64_t y, std::int64_t r,
                             std::int64_t left_out, Visit&& visit) const {
        visit_outside_group(grid, UnitSpatialGrid::cells_of_square(x, y, r, grid.cell_mu()), left_out, visit);
    }
    // The same for the square whose cells at the grid's cell size are `box`.
    template <class Visit>
    void visit_outside_group(const UnitSpatialGrid& grid, const UnitSpatialGrid::CellBox& box, std::int64_t left_out,
                             Visit&& visit) const {
        grid.visit_cell_spans(box, [this, left_out, &visit](std::uint32_t from, std::uint32_t to) {
            const std::uint32_t end = std::min<std::uint32_t>(to, static_cast<std::uint32_t>(_entries.size()));
            std::uint32_t k = from;
            while (k < end) {
                const Entry& entry = _entries[k];
                if (!entry.grouped || entry.group == left_out) {
                    k = std::max<std::uint32_t>(k + 1, std::min(entry.run_end, end));
                    continue;
                }
                visit(entry.index, entry.x, entry.y);
                ++k;
            }
        });
    }

private:
    // Fills `run_end` from the back.
    void _link_runs();

    bool _ready = false;
    std::vector<Entry> _entries;
};

}  // namespace qv
