#include "sim/home_threat_index.hpp"

#include <algorithm>
#include <numeric>

namespace qv {

void HomeThreatIndex::clear() {
    _built = false;
    _cell_starts.clear();
    _cell_positions.clear();
    _cell_points.clear();
    _sorted_ids.clear();
    _id_positions.clear();
}

bool HomeThreatIndex::_index_points() {
    const std::vector<Point>& points = _points;
    const std::vector<std::int64_t>& ids = _ids;
    if (points.empty()) {
        return false;
    }
    _min_x = points[0].x;
    _max_x = points[0].x;
    _min_y = points[0].y;
    _max_y = points[0].y;
    for (const Point& p : points) {
        if (p.x < -MAX_COORDINATE_MU || p.x > MAX_COORDINATE_MU || p.y < -MAX_COORDINATE_MU ||
            p.y > MAX_COORDINATE_MU) {
            return false;
        }
        _min_x = std::min(_min_x, p.x);
        _max_x = std::max(_max_x, p.x);
        _min_y = std::min(_min_y, p.y);
        _max_y = std::max(_max_y, p.y);
    }
    // About POINTS_PER_CELL points a cell over the square that holds the box.
    auto side = static_cast<std::int64_t>(1);
    while (side < MAX_SIDE_CELLS &&
           static_cast<std::size_t>(side * side) * POINTS_PER_CELL < points.size()) {
        ++side;
    }
    const std::int64_t extent = std::max(_max_x - _min_x, _max_y - _min_y);
    _cell = extent / side + 1;
    _columns = (_max_x - _min_x) / _cell + 1;
    _rows = (_max_y - _min_y) / _cell + 1;

    // Counting sort by cell; within a cell the list order stays.
    const auto cells = static_cast<std::size_t>(_columns * _rows);
    _cell_starts.assign(cells + 1, 0);
    std::vector<std::uint32_t>& cell_of = _cell_of;
    cell_of.resize(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        const std::int64_t column = (points[k].x - _min_x) / _cell;
        const std::int64_t row = (points[k].y - _min_y) / _cell;
        cell_of[k] = static_cast<std::uint32_t>(row * _columns + column);
        ++_cell_starts[cell_of[k] + 1];
    }
    for (std::size_t c = 0; c < cells; ++c) {
        _cell_starts[c + 1] += _cell_starts[c];
    }
    _cell_positions.resize(points.size());
    _cell_points.resize(points.size());
    std::vector<std::uint32_t>& fill = _fill;
    fill.assign(_cell_starts.begin(), _cell_starts.end() - 1);
    for (std::size_t k = 0; k < points.size(); ++k) {
        const std::uint32_t at = fill[cell_of[k]]++;
        _cell_positions[at] = static_cast<std::uint32_t>(k);
        _cell_points[at] = points[k];
    }

    _id_positions.resize(ids.size());
    std::iota(_id_positions.begin(), _id_positions.end(), std::uint32_t{0});
    // Positions are distinct, so (id, position) orders every pair. Lists in
    // unit-list order mostly come with their ids ascending already.
    if (!std::is_sorted(ids.begin(), ids.end())) {
        std::sort(_id_positions.begin(), _id_positions.end(), [&ids](std::uint32_t a, std::uint32_t b) {
            return ids[a] != ids[b] ? ids[a] < ids[b] : a < b;
        });
    }
    _sorted_ids.resize(ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k) {
        _sorted_ids[k] = ids[_id_positions[k]];
    }
    _built = true;
    return true;
}

std::span<const std::uint32_t> HomeThreatIndex::positions_of_id(std::int64_t id) const {
    // Ids are mostly distinct: one search for the first, then a step past each equal one.
    const auto lo = std::lower_bound(_sorted_ids.begin(), _sorted_ids.end(), id);
    auto hi = lo;
    while (hi != _sorted_ids.end() && *hi == id) {
        ++hi;
    }
    const auto from = static_cast<std::size_t>(lo - _sorted_ids.begin());
    return std::span<const std::uint32_t>(_id_positions).subspan(from, static_cast<std::size_t>(hi - lo));
}

}  // namespace qv
