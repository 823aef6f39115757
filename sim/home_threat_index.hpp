#pragma once
// A per-owner index over the home-defence threats of one tick: their list
// positions in a tree of boxes (each box the bounds of its points, split
// across the middle of its longer side, a few points to a leaf), and their
// ids sorted, each distinct id's run found by a hash of the id. The
// nearest-threat search of a defender opens only the boxes that could still
// hold a threat at least as near as the best so far, so a crowded garage
// costs a defender a few leaves instead of every threat, even where a tight
// crowd is seen from afar or one straggler stretches the threats' extent.
//
// Most asks are answered by the current target's id alone, so the tree is
// laid out at the first search that needs it, not with the ids.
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
        _points.resize(count);
        _ids.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            _points[k] = point_of(k);
            _ids[k] = id_of(k);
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
    // A box of at most this many points is a leaf, scanned whole.
    static constexpr std::uint32_t LEAF_POINTS = 8;

private:
    // A box of the tree: the bounds of its points, its run of leaf order,
    // and its first child (the second follows it); 0 for a leaf.
    // Coordinates are held in 32 bits: an indexed point lies within the
    // exact range, which they span; every difference is taken in 64.
    struct Box {
        std::int32_t min_x = 0;
        std::int32_t min_y = 0;
        std::int32_t max_x = 0;
        std::int32_t max_y = 0;
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        std::uint32_t first_child = 0;
    };
    // A split halves the longer side of a box whose sides span at most
    // 2^30 + 1, so no path is deeper than 2 * 31 boxes.
    static constexpr std::size_t MAX_DEPTH = 64;
    // A point in leaf order with its list position.
    struct Entry {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t position = 0;
    };
    static_assert(MAX_COORDINATE_MU <= INT32_MAX, "an indexed coordinate fits 32 bits");

    bool _index_points();
    // Lays the tree out over the points; the boxes and entries are filled here.
    void _lay_out() const;
    void _split(std::uint32_t box) const;
    static std::int64_t _gap_sq(const Box& box, std::int64_t x, std::int64_t y) {
        const std::int64_t gx = _gap(x, box.min_x, box.max_x);
        const std::int64_t gy = _gap(y, box.min_y, box.max_y);
        return gx * gx + gy * gy;
    }

    bool _built = false;
    // The points and ids by list position.
    std::vector<Point> _points;
    std::vector<std::int64_t> _ids;
    // The boxes, the root first, and the points in leaf order: filled by the
    // first search after a build (`_laid_out`); they change no answer.
    mutable bool _laid_out = false;
    mutable std::vector<Box> _boxes;
    mutable std::vector<Entry> _entries;
    mutable std::vector<Entry> _scratch;
    // Positions ordered by (id, position), with their ids alongside.
    std::vector<std::int64_t> _sorted_ids;
    std::vector<std::uint32_t> _id_positions;
    // Open addressing over the distinct ids: each used slot holds one more
    // than the place of that id's first entry in `_sorted_ids` (0: empty).
    // A power of two at least twice the ids, so a probe run stays short.
    std::vector<std::uint32_t> _id_slots;
    std::uint64_t _id_slot_mask = 0;
    static std::uint64_t _id_slot_hash(std::int64_t id) {
        return (static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ULL) >> 32;
    }

    static std::int64_t _gap(std::int64_t v, std::int64_t lo, std::int64_t hi) {
        return v < lo ? lo - v : (v > hi ? v - hi : 0);
    }
};

template <class Consider>
bool HomeThreatIndex::visit_candidates(std::int64_t x, std::int64_t y, Consider&& consider) const {
    if (!covers_query(x, y)) {
        return false;
    }
    if (!_laid_out) {
        _lay_out();
    }
    std::int64_t best = -1;
    // The boxes put aside for later, each with its least squared distance.
    std::uint32_t pending[MAX_DEPTH];
    std::int64_t pending_gap[MAX_DEPTH];
    std::size_t pending_count = 0;
    std::uint32_t at = 0;
    std::int64_t gap = _gap_sq(_boxes[0], x, y);
    for (;;) {
        if (best < 0 || gap <= best) {
            const Box& box = _boxes[at];
            if (box.first_child == 0) {
                for (std::uint32_t k = box.begin; k < box.end; ++k) {
                    const Entry& entry = _entries[k];
                    const std::int64_t dx = entry.x - x;
                    const std::int64_t dy = entry.y - y;
                    best = consider(entry.position, dx * dx + dy * dy);
                }
            } else {
                // The nearer half first: its points tighten the bound the farther one must beat.
                const std::uint32_t first = box.first_child;
                const std::int64_t gap_first = _gap_sq(_boxes[first], x, y);
                const std::int64_t gap_second = _gap_sq(_boxes[first + 1], x, y);
                const bool first_nearer = gap_first <= gap_second;
                pending[pending_count] = first_nearer ? first + 1 : first;
                pending_gap[pending_count] = first_nearer ? gap_second : gap_first;
                ++pending_count;
                at = first_nearer ? first : first + 1;
                gap = first_nearer ? gap_first : gap_second;
                continue;
            }
        }
        if (pending_count == 0) {
            break;
        }
        --pending_count;
        at = pending[pending_count];
        gap = pending_gap[pending_count];
    }
    return true;
}

}  // namespace qv
