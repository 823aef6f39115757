#include "sim/home_threat_index.hpp"

#include <algorithm>
#include <numeric>

namespace qv {

void HomeThreatIndex::clear() {
    _built = false;
    _laid_out = false;
    _boxes.clear();
    _entries.clear();
    _sorted_ids.clear();
    _id_positions.clear();
    _id_slots.clear();
    _id_slot_mask = 0;
}

bool HomeThreatIndex::_index_points() {
    const std::vector<Point>& points = _points;
    const std::vector<std::int64_t>& ids = _ids;
    if (points.empty()) {
        return false;
    }
    for (const Point& p : points) {
        if (p.x < -MAX_COORDINATE_MU || p.x > MAX_COORDINATE_MU || p.y < -MAX_COORDINATE_MU ||
            p.y > MAX_COORDINATE_MU) {
            return false;
        }
    }
    _laid_out = false;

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
    std::size_t slots = 4;
    while (slots < 2 * ids.size()) {
        slots *= 2;
    }
    _id_slots.assign(slots, 0);
    _id_slot_mask = slots - 1;
    for (std::size_t k = 0; k < _sorted_ids.size(); ++k) {
        if (k > 0 && _sorted_ids[k] == _sorted_ids[k - 1]) {
            continue;
        }
        std::uint64_t slot = _id_slot_hash(_sorted_ids[k]) & _id_slot_mask;
        while (_id_slots[slot] != 0) {
            slot = (slot + 1) & _id_slot_mask;
        }
        _id_slots[slot] = static_cast<std::uint32_t>(k + 1);
    }
    _built = true;
    return true;
}

void HomeThreatIndex::_lay_out() const {
    const std::vector<Point>& points = _points;
    _entries.resize(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        _entries[k] = Entry{static_cast<std::int32_t>(points[k].x), static_cast<std::int32_t>(points[k].y),
                            static_cast<std::uint32_t>(k)};
    }
    _scratch.resize(points.size());
    _boxes.clear();
    _boxes.push_back(Box{0, 0, 0, 0, 0, static_cast<std::uint32_t>(points.size()), 0});
    // Boxes are appended as they are split, so each one's children follow it.
    for (std::uint32_t box = 0; box < _boxes.size(); ++box) {
        _split(box);
    }
    _laid_out = true;
}

void HomeThreatIndex::_split(std::uint32_t box) const {
    const std::uint32_t begin = _boxes[box].begin;
    const std::uint32_t end = _boxes[box].end;
    Box bounds{_entries[begin].x, _entries[begin].y, _entries[begin].x, _entries[begin].y, begin, end, 0};
    for (std::uint32_t k = begin; k < end; ++k) {
        bounds.min_x = std::min(bounds.min_x, _entries[k].x);
        bounds.max_x = std::max(bounds.max_x, _entries[k].x);
        bounds.min_y = std::min(bounds.min_y, _entries[k].y);
        bounds.max_y = std::max(bounds.max_y, _entries[k].y);
    }
    if (end - begin > LEAF_POINTS && (bounds.max_x > bounds.min_x || bounds.max_y > bounds.min_y)) {
        // Points at or before the middle go first; both halves hold a point,
        // as the box's least and greatest lie on either side of it. Within a
        // half the order is of no matter: the caller keeps its own order.
        const bool across_x = bounds.max_x - bounds.min_x >= bounds.max_y - bounds.min_y;
        const std::int64_t lo = across_x ? bounds.min_x : bounds.min_y;
        const std::int64_t hi = across_x ? bounds.max_x : bounds.max_y;
        const std::int64_t middle = lo + (hi - lo) / 2;
        // Written to the scratch from both ends without a branch on the point:
        // the halves of a crowd are as unpredictable as its layout.
        std::uint32_t left = begin;
        std::uint32_t right = end;
        for (std::uint32_t k = begin; k < end; ++k) {
            const Entry& entry = _entries[k];
            const bool first_half = (across_x ? entry.x : entry.y) <= middle;
            const std::uint32_t to = first_half ? left : right - 1;
            _scratch[to] = entry;
            left += first_half ? 1 : 0;
            right -= first_half ? 0 : 1;
        }
        std::copy(_scratch.begin() + begin, _scratch.begin() + end, _entries.begin() + begin);
        bounds.first_child = static_cast<std::uint32_t>(_boxes.size());
        _boxes.push_back(Box{0, 0, 0, 0, begin, left, 0});
        _boxes.push_back(Box{0, 0, 0, 0, left, end, 0});
    }
    _boxes[box] = bounds;
}

std::span<const std::uint32_t> HomeThreatIndex::positions_of_id(std::int64_t id) const {
    if (_id_slots.empty()) {
        return {};
    }
    // The id's first entry by its slot, then a step past each equal one.
    for (std::uint64_t slot = _id_slot_hash(id) & _id_slot_mask; _id_slots[slot] != 0;
         slot = (slot + 1) & _id_slot_mask) {
        const std::size_t from = _id_slots[slot] - 1;
        if (_sorted_ids[from] != id) {
            continue;
        }
        std::size_t to = from + 1;
        while (to < _sorted_ids.size() && _sorted_ids[to] == id) {
            ++to;
        }
        return std::span<const std::uint32_t>(_id_positions).subspan(from, to - from);
    }
    return {};
}

}  // namespace qv
