#pragma once
// A per-owner index over the home-defence threats of one tick: their list
// positions bucketed by a square grid over the threats' bounding box, and
// their ids sorted. The nearest-threat search of a defender visits only the
// cells that could still hold a threat at least as near as the best so far,
// so a crowded garage costs a defender a few cells instead of every threat.
//
// The index only says where to look: the caller keeps the answer's order
// (distance, tie key, then list position), so the choice is the one the walk
// over the whole list in list order makes. Rebuilt with the threats it
// indexes each tick, never stored.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace qv {

class HomeThreatIndex {
public:
    struct Point {
        std::int64_t x = 0;
        std::int64_t y = 0;
    };

    // Indexes `count` list positions, `point_of(k)` and `id_of(k)` giving
    // position k's point and id. Answers false, and indexes nothing, when a
    // point lies past the range whose squared distances stay exact: the
    // caller then walks the list.
    template <class PointOf, class IdOf>
    bool build(std::size_t count, PointOf&& point_of, IdOf&& id_of) {
        clear();
        _points.clear();
        _ids.clear();
        for (std::size_t k = 0; k < count; ++k) {
            _points.push_back(point_of(k));
            _ids.push_back(id_of(k));
        }
        return _index_points();
    }
    void clear();
    bool built() const { return _built; }

    // The list positions holding `id`, ascending.
    std::span<const std::uint32_t> positions_of_id(std::int64_t id) const;

    // Whether a search from (x, y) keeps its squared distances exact.
    bool covers_query(std::int64_t x, std::int64_t y) const {
        return _built && x >= -MAX_COORDINATE_MU && x <= MAX_COORDINATE_MU && y >= -MAX_COORDINATE_MU &&
               y <= MAX_COORDINATE_MU;
    }

    // Calls `consider(position, dist_sq)` for every indexed point that could
    // lie at most as far from (x, y) as the best answer so far, nearer cells
    // first; `consider` returns that best squared distance (-1 while there
    // is none), which bounds what is still visited. False (nothing visited)
    // when the index does not cover the query.
    template <class Consider>
    bool visit_candidates(std::int64_t x, std::int64_t y, Consider&& consider) const;

    // Points and queries beyond this in either axis are left to the walk:
    // squared sums of their differences stay far inside 64 bits.
    static constexpr std::int64_t MAX_COORDINATE_MU = std::int64_t{1} << 29;
    // The grid keeps about this many points per cell, and at most this many cells a side.
    static constexpr std::size_t POINTS_PER_CELL = 2;
    static constexpr std::int64_t MAX_SIDE_CELLS = 32;

private:
    bool _index_points();

    bool _built = false;
    // The points and ids by list position, and each position's cell.
    std::vector<Point> _points;
    std::vector<std::int64_t> _ids;
    std::vector<std::uint32_t> _cell_of;
    std::vector<std::uint32_t> _fill;
    std::int64_t _min_x = 0;
    std::int64_t _min_y = 0;
    std::int64_t _max_x = 0;
    std::int64_t _max_y = 0;
    std::int64_t _cell = 1;
    std::int64_t _columns = 0;
    std::int64_t _rows = 0;
    // Per cell (row-major), where its positions start in `_cell_positions`; one more at the end.
    std::vector<std::uint32_t> _cell_starts;
    std::vector<std::uint32_t> _cell_positions;
    std::vector<Point> _cell_points;
    // Positions ordered by (id, position), with their ids alongside.
    std::vector<std::int64_t> _sorted_ids;
    std::vector<std::uint32_t> _id_positions;

    static std::int64_t _gap(std::int64_t v, std::int64_t lo, std::int64_t hi) {
        return v < lo ? lo - v : (v > hi ? v - hi : 0);
    }
};

template <class Consider>
bool HomeThreatIndex::visit_candidates(std::int64_t x, std::int64_t y, Consider&& consider) const {
    if (!covers_query(x, y)) {
        return false;
    }
    const auto clamp = [](std::int64_t v, std::int64_t lo, std::int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); };
    const std::int64_t qx = clamp(x, _min_x, _max_x);
    const std::int64_t qy = clamp(y, _min_y, _max_y);
    const std::int64_t cx = (qx - _min_x) / _cell;
    const std::int64_t cy = (qy - _min_y) / _cell;
    // Every point of the box lies at least as far from (x, y) as its
    // projection (x, y clamped to the box) does, plus its distance from there.
    const std::int64_t outside_sq = (x - qx) * (x - qx) + (y - qy) * (y - qy);
    std::int64_t best = -1;
    const std::int64_t rings = _columns > _rows ? _columns : _rows;
    const auto visit_cell = [&](std::int64_t column, std::int64_t row) {
        const std::int64_t x0 = _min_x + column * _cell;
        const std::int64_t y0 = _min_y + row * _cell;
        const std::int64_t gx = _gap(x, x0, x0 + _cell - 1);
        const std::int64_t gy = _gap(y, y0, y0 + _cell - 1);
        if (best >= 0 && gx * gx + gy * gy > best) {
            return;
        }
        const auto cell = static_cast<std::size_t>(row * _columns + column);
        for (std::uint32_t k = _cell_starts[cell]; k < _cell_starts[cell + 1]; ++k) {
            const std::int64_t dx = _cell_points[k].x - x;
            const std::int64_t dy = _cell_points[k].y - y;
            best = consider(_cell_positions[k], dx * dx + dy * dy);
        }
    };
    for (std::int64_t r = 0; r < rings; ++r) {
        if (r >= 1 && best >= 0) {
            // A cell r rings out lies more than r - 1 cells from the projection on one axis.
            const std::int64_t near = (r - 1) * _cell;
            if (outside_sq + near * near > best) {
                break;
            }
        }
        const std::int64_t row_lo = cy - r < 0 ? 0 : cy - r;
        const std::int64_t row_hi = cy + r >= _rows ? _rows - 1 : cy + r;
        for (std::int64_t row = row_lo; row <= row_hi; ++row) {
            if (row == cy - r || row == cy + r) {
                const std::int64_t col_lo = cx - r < 0 ? 0 : cx - r;
                const std::int64_t col_hi = cx + r >= _columns ? _columns - 1 : cx + r;
                for (std::int64_t column = col_lo; column <= col_hi; ++column) {
                    visit_cell(column, row);
                }
            } else {
                if (cx - r >= 0) {
                    visit_cell(cx - r, row);
                }
                if (cx + r < _columns) {
                    visit_cell(cx + r, row);
                }
            }
        }
    }
    return true;
}

}  // namespace qv
