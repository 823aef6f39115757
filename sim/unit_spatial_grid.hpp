#pragma once
// Buckets of unit indices by square cell, built once per tick from the
// positions units hold at that moment, and the near-point candidate lists
// answered from them. A query returns the units of the cells that the
// square (x - r, y - r)..(x + r, y + r) touches: cell rows ascending, cells
// of a row ascending, and within a cell in the order the units were added.
// That order settles exact ties downstream, so it never depends on how the
// buckets are stored.
//
// The cells are kept as one flat index array grouped by cell, row-major, so
// the cells of one row that a query touches are one contiguous run: a query
// is a handful of spans, found in O(1) over a dense box of cells, or by
// binary search when the occupied cells are too spread out for a dense box.
// The grid is not updated as units move; callers test distance, side and hp.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace qv {

class UnitSpatialGrid {
public:
    static constexpr std::int64_t DEFAULT_CELL_MU = 8000;

    // The cell holding a coordinate: the quotient floored toward minus infinity.
    static constexpr std::int64_t cell_of(std::int64_t v, std::int64_t cell_mu) {
        // Map positions are never negative: there the quotient is the plain
        // unsigned one, which needs no correction toward minus infinity.
        if (v >= 0 && cell_mu > 0) {
            return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) / static_cast<std::uint64_t>(cell_mu));
        }
        const std::int64_t q = v / cell_mu;
        return (v % cell_mu != 0 && v < 0) ? q - 1 : q;
    }

    class Candidates;

    explicit UnitSpatialGrid(std::int64_t cell_mu = DEFAULT_CELL_MU);

    // Forgets every unit; keeps the buffers for the next build, and keeps
    // the last build aside: a build of the very same entries (every unit in
    // the cell it was in, in the same order) takes it back instead of
    // grouping them again.
    void clear();
    // Adds a unit index at a position; indices must be added in the order
    // that a cell's list should keep (the unit-list order). Inline: the
    // preparation of positions adds every live unit each tick. Each entry is
    // compared with the one at its place in the last build as it comes, so
    // an unchanged build costs no pass of its own.
    void add(std::uint32_t index, std::int64_t x, std::int64_t y) {
        std::int64_t cell_x = 0;
        std::int64_t cell_y = 0;
        if (_cell_mu == DEFAULT_CELL_MU && _within_limit(x | y)) {
            // Every place on a map: no clamp, and the plain unsigned quotient.
            cell_x = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) / std::uint64_t{DEFAULT_CELL_MU});
            cell_y = static_cast<std::int64_t>(static_cast<std::uint64_t>(y) / std::uint64_t{DEFAULT_CELL_MU});
        } else {
            cell_x = _cell(_clamp_coord(x));
            cell_y = _cell(_clamp_coord(y));
        }
        const std::uint32_t seq = _count;
        if (seq < _reuse_limit) {
            const Entry& last = _entries.data()[seq];
            if (last.cell_y == cell_y && last.cell_x == cell_x && last.index == index && last.seq == seq) {
                _count = seq + 1;
                return;
            }
            _diverge(seq);
        }
        // Past the last build's entries, or off them: appended (the list holds this build's alone).
        Entry entry;
        entry.cell_y = cell_y;
        entry.cell_x = cell_x;
        entry.index = index;
        entry.seq = seq;
        _entries.push_back(entry);
        _count = seq + 1;
        _reuse = false;
        _built = false;
    }
    // Groups the added units by cell; queries are answered only after it.
    void finish();

    bool empty() const { return _indices.empty(); }
    std::size_t size() const { return _indices.size(); }
    std::int64_t cell_mu() const { return _cell_mu; }

    // The candidates near (x, y) for radius r (cells floor((v - r) / cell) to floor((v + r) / cell)).
    Candidates query(std::int64_t x, std::int64_t y, std::int64_t r) const;

    // The unit indices grouped by cell, row-major: a query's candidates are
    // runs of it, and its positions rise in query order.
    const std::vector<std::uint32_t>& cell_ordered_indices() const { return _indices; }
    // The same candidates as `query`, as one span [from, to) of positions in
    // `cell_ordered_indices` per touched row of cells, rows ascending.
    template <class Visit>
    void visit_query_spans(std::int64_t x, std::int64_t y, std::int64_t r, Visit&& visit) const {
        if (_indices.empty()) {
            return;
        }
        visit_cell_spans(cells_of_square(x, y, r, _cell_mu), visit);
    }

    // The cells a query's square touches, for a grid of the given cell size:
    // a fixed point's box may be worked out once and asked of every grid.
    struct CellBox {
        std::int64_t first_row = 0;
        std::int64_t last_row = -1;
        std::int64_t first_col = 0;
        std::int64_t last_col = -1;
    };
    static CellBox cells_of_square(std::int64_t x, std::int64_t y, std::int64_t r, std::int64_t cell_mu) {
        // Every place on a map and every radius is within the limit, where no clamp moves one.
        const bool within = _within_limit(x | y | r);
        const std::int64_t cx = within ? x : _clamp_coord(x);
        const std::int64_t cy = within ? y : _clamp_coord(y);
        const std::int64_t cr = within ? r : _clamp_coord(r);
        const auto cell = [cell_mu](std::int64_t v) {
            return cell_mu == DEFAULT_CELL_MU ? cell_of(v, DEFAULT_CELL_MU) : cell_of(v, cell_mu);
        };
        return CellBox{cell(cy - cr), cell(cy + cr), cell(cx - cr), cell(cx + cr)};
    }
    // `visit_query_spans` for the square whose cells (at this grid's cell size) are `box`.
    template <class Visit>
    void visit_cell_spans(const CellBox& box, Visit&& visit) const {
        if (_indices.empty()) {
            return;
        }
        std::int64_t row = std::max(box.first_row, _min_y);
        const std::int64_t last_row = std::min(box.last_row, _max_y);
        const std::int64_t first_col = box.first_col;
        const std::int64_t last_col = box.last_col;
        if (_dense) {
            // The rows' spans straight from the cell starts (as `_row_span` finds them).
            const std::int64_t c0 = std::max(first_col, _min_x);
            const std::int64_t c1 = std::min(last_col, _max_x);
            if (c0 > c1) {
                return;
            }
            for (; row <= last_row; ++row) {
                const std::int64_t row_base = (row - _min_y) * _width - _min_x;
                const std::uint32_t from = _cell_start[static_cast<std::size_t>(row_base + c0)];
                const std::uint32_t to = _cell_start[static_cast<std::size_t>(row_base + c1 + 1)];
                if (from != to) {
                    visit(from, to);
                }
            }
            return;
        }
        const std::uint32_t* base = _indices.data();
        while (row <= last_row) {
            const std::uint32_t* begin = nullptr;
            const std::uint32_t* end = nullptr;
            _row_span(row, last_row, first_col, last_col, begin, end);
            if (begin == end) {
                return;
            }
            visit(static_cast<std::uint32_t>(begin - base), static_cast<std::uint32_t>(end - base));
            ++row;
        }
    }

    // Candidate indices in query order: the grid's row spans, an explicit
    // list, or every index below a count (the answer of an empty grid).
    // Cheap to copy; valid until the grid (or the list) is next rebuilt.
    class Candidates {
    public:
        // Every index 0 .. count - 1.
        static Candidates all(std::size_t count);
        // The indices of a list, in its order.
        static Candidates list(const std::uint32_t* begin, const std::uint32_t* end);

        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = std::uint32_t;
            using difference_type = std::ptrdiff_t;
            using pointer = const std::uint32_t*;
            using reference = std::uint32_t;

            std::uint32_t operator*() const { return _cur != nullptr ? *_cur : _count_cur; }
            iterator& operator++() {
                if (_cur != nullptr) {
                    if (++_cur == _end) {
                        _next_row();
                    }
                } else {
                    ++_count_cur;
                }
                return *this;
            }
            iterator operator++(int) {
                iterator before = *this;
                ++*this;
                return before;
            }
            friend bool operator==(const iterator& a, const iterator& b) {
                return a._cur == b._cur && a._count_cur == b._count_cur;
            }

        private:
            friend class Candidates;
            friend class UnitSpatialGrid;
            void _next_row();

            const UnitSpatialGrid* _grid = nullptr;
            std::int64_t _row = 0;
            std::int64_t _last_row = -1;
            std::int64_t _first_col = 0;
            std::int64_t _last_col = -1;
            const std::uint32_t* _cur = nullptr;
            const std::uint32_t* _end = nullptr;
            std::uint32_t _count_cur = 0;
        };

        iterator begin() const;
        iterator end() const;
        bool empty() const { return begin() == end(); }
        // Number of candidates (walks the spans).
        std::size_t size() const;

    private:
        friend class UnitSpatialGrid;
        iterator _first;
        std::uint32_t _count_end = 0;
    };

private:
    friend class Candidates::iterator;

    // Coordinates and radii are clamped before cells are taken, so that
    // x - r and x + r cannot overflow; no real position comes near it.
    static constexpr std::int64_t COORD_LIMIT = std::int64_t{1} << 61;
    static constexpr std::int64_t _clamp_coord(std::int64_t v) {
        return v < -COORD_LIMIT ? -COORD_LIMIT : (v > COORD_LIMIT ? COORD_LIMIT : v);
    }
    // Whether values (or-ed together) are all in 0 .. COORD_LIMIT - 1, where a clamp changes nothing.
    static constexpr bool _within_limit(std::int64_t ored) {
        return static_cast<std::uint64_t>(ored) < static_cast<std::uint64_t>(COORD_LIMIT);
    }

    struct Entry {
        std::int64_t cell_y = 0;
        std::int64_t cell_x = 0;
        std::uint32_t index = 0;
        std::uint32_t seq = 0;  // order of addition, the tie key within a cell

        friend bool operator==(const Entry&, const Entry&) = default;
    };
    // `cell_of` at this grid's cell size; the usual size is taken as a
    // constant, so the division becomes a multiplication.
    std::int64_t _cell(std::int64_t v) const {
        return _cell_mu == DEFAULT_CELL_MU ? cell_of(v, DEFAULT_CELL_MU) : cell_of(v, _cell_mu);
    }

    // The span of row `row`'s cells first_col..last_col, empty when none;
    // with `skip_to_occupied`, the sparse form moves `row` forward to the
    // next row that holds an entry in those columns.
    void _row_span(std::int64_t& row, std::int64_t last_row, std::int64_t first_col, std::int64_t last_col,
                   const std::uint32_t*& begin, const std::uint32_t*& end) const;
    // Its sparse form, for columns c0..c1 already clamped to the occupied ones.
    void _sparse_row_span(std::int64_t& row, std::int64_t last_row, std::int64_t c0, std::int64_t c1,
                          const std::uint32_t*& begin, const std::uint32_t*& end) const;

    // The first entry that differs from the last build's, at `seq`: the last
    // build's entries from there on are dropped, and no more are compared.
    void _diverge(std::uint32_t seq);

    std::int64_t _cell_mu;
    // The first `_count` are this build's, as added, then sorted by
    // (cell_y, cell_x, seq) when sparse. Between a clear and the first
    // entry that differs they are still the last build's, which `_reuse`
    // says; off it, the list holds this build's entries alone.
    std::vector<Entry> _entries;
    std::uint32_t _count = 0;
    bool _reuse = false;
    // While `_reuse`, the last build's entry count (how far the comparison
    // goes), else 0.
    std::uint32_t _reuse_limit = 0;
    std::vector<std::uint32_t> _indices;  // unit indices grouped by cell, row-major
    // Dense box: cells min..max on both axes, _cell_start[c] .. _cell_start[c + 1]
    // is cell c's run of _indices (c = (cy - min_y) * width + (cx - min_x)).
    bool _dense = false;
    std::int64_t _min_x = 0;
    std::int64_t _max_x = -1;
    std::int64_t _min_y = 0;
    std::int64_t _max_y = -1;
    std::int64_t _width = 0;
    std::vector<std::uint32_t> _cell_start;
    std::vector<std::uint32_t> _fill;  // scratch of the counting pass
    // True while `_indices` and `_cell_start` are the grouping of `_entries`.
    bool _built = false;
    // The last build's indices, set aside by `clear` so that the grid answers
    // nothing until `finish`; its cell starts and layout stay in place (read
    // only while `_indices` holds entries).
    std::vector<std::uint32_t> _kept_indices;
};

}  // namespace qv
