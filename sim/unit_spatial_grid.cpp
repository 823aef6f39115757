#include "sim/unit_spatial_grid.hpp"

#include <algorithm>

namespace qv {

namespace {

// A dense box is used while it holds at most this many cells, or four per unit.
constexpr std::int64_t DENSE_CELL_LIMIT = 4096;

}  // namespace

UnitSpatialGrid::UnitSpatialGrid(std::int64_t cell_mu) : _cell_mu(cell_mu > 0 ? cell_mu : DEFAULT_CELL_MU) {}

void UnitSpatialGrid::clear() {
    // The last build stays in place: its entries are compared with the new
    // ones as they are added, its indices are set aside (swapped, not copied),
    // and its cell starts and layout are kept for a build that matches it.
    _reuse = _built;
    _reuse_limit = _built ? static_cast<std::uint32_t>(_entries.size()) : 0;
    if (!_built) {
        _entries.clear();  // no build to compare with: the adds append from the start
    }
    _built = false;
    _count = 0;
    _indices.swap(_kept_indices);
    _indices.clear();
}

void UnitSpatialGrid::_diverge(std::uint32_t seq) {
    _reuse = false;
    _reuse_limit = 0;
    _entries.resize(seq);
}

void UnitSpatialGrid::finish() {
    // The same entries as the last build, in the same order: that grouping
    // is this one. (A sparse build kept its entries sorted; equal to them,
    // these are already in that order, and sorting changes nothing.)
    if (_reuse && _count == _entries.size()) {
        _reuse = false;
        _reuse_limit = 0;
        _indices.swap(_kept_indices);
        _built = true;
        return;
    }
    _reuse = false;
    _reuse_limit = 0;
    _entries.resize(_count);
    _built = true;
    _indices.clear();
    _cell_start.clear();
    _dense = false;
    if (_entries.empty()) {
        _min_x = 0;
        _max_x = -1;
        _min_y = 0;
        _max_y = -1;
        _width = 0;
        return;
    }
    _min_x = _max_x = _entries.front().cell_x;
    _min_y = _max_y = _entries.front().cell_y;
    for (const Entry& entry : _entries) {
        _min_x = std::min(_min_x, entry.cell_x);
        _max_x = std::max(_max_x, entry.cell_x);
        _min_y = std::min(_min_y, entry.cell_y);
        _max_y = std::max(_max_y, entry.cell_y);
    }
    const std::int64_t width = _max_x - _min_x + 1;
    const std::int64_t height = _max_y - _min_y + 1;
    const std::int64_t limit = std::max<std::int64_t>(DENSE_CELL_LIMIT, 4 * static_cast<std::int64_t>(_entries.size()));
    _indices.resize(_entries.size());

    if (width <= limit && height <= limit && width * height <= limit) {
        // Counting pass: cells row-major, each cell's units in addition order.
        _dense = true;
        _width = width;
        const auto cells = static_cast<std::size_t>(width * height);
        _cell_start.assign(cells + 1, 0);
        for (const Entry& entry : _entries) {
            const auto cell = static_cast<std::size_t>((entry.cell_y - _min_y) * width + (entry.cell_x - _min_x));
            ++_cell_start[cell + 1];
        }
        for (std::size_t c = 0; c < cells; ++c) {
            _cell_start[c + 1] += _cell_start[c];
        }
        _fill.assign(_cell_start.begin(), _cell_start.end() - 1);
        for (const Entry& entry : _entries) {
            const auto cell = static_cast<std::size_t>((entry.cell_y - _min_y) * width + (entry.cell_x - _min_x));
            _indices[_fill[cell]++] = entry.index;
        }
        return;
    }

    // Sparse: the entries sorted by cell, row-major; seq keeps addition order
    // within a cell, so every key is distinct and the sort is deterministic.
    _width = 0;
    std::sort(_entries.begin(), _entries.end(), [](const Entry& a, const Entry& b) {
        if (a.cell_y != b.cell_y) return a.cell_y < b.cell_y;
        if (a.cell_x != b.cell_x) return a.cell_x < b.cell_x;
        return a.seq < b.seq;
    });
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        _indices[i] = _entries[i].index;
    }
}

void UnitSpatialGrid::_row_span(std::int64_t& row, std::int64_t last_row, std::int64_t first_col,
                                std::int64_t last_col, const std::uint32_t*& begin,
                                const std::uint32_t*& end) const {
    begin = nullptr;
    end = nullptr;
    const std::int64_t c0 = std::max(first_col, _min_x);
    const std::int64_t c1 = std::min(last_col, _max_x);
    if (c0 > c1) {
        row = last_row + 1;
        return;
    }
    if (_dense) {
        // The usual form, worked out here in a line or two.
        const std::uint32_t* const base = _indices.data();
        const std::uint32_t* const cell_start = _cell_start.data();
        for (; row <= last_row; ++row) {
            const std::int64_t row_base = (row - _min_y) * _width - _min_x;
            const std::uint32_t from = cell_start[static_cast<std::size_t>(row_base + c0)];
            const std::uint32_t to = cell_start[static_cast<std::size_t>(row_base + c1 + 1)];
            if (from != to) {
                begin = base + from;
                end = base + to;
                return;
            }
        }
        return;
    }
    _sparse_row_span(row, last_row, c0, c1, begin, end);
}

void UnitSpatialGrid::_sparse_row_span(std::int64_t& row, std::int64_t last_row, std::int64_t c0, std::int64_t c1,
                                       const std::uint32_t*& begin, const std::uint32_t*& end) const {
    const std::uint32_t* base = _indices.data();
    // Sparse: jump from row to the next row holding an entry at or after c0.
    const auto key_less = [](const Entry& entry, std::pair<std::int64_t, std::int64_t> key) {
        return entry.cell_y != key.first ? entry.cell_y < key.first : entry.cell_x < key.second;
    };
    while (row <= last_row) {
        const auto first = std::lower_bound(_entries.begin(), _entries.end(), std::make_pair(row, c0), key_less);
        if (first == _entries.end()) {
            row = last_row + 1;
            return;
        }
        if (first->cell_y != row) {
            row = first->cell_y;
            continue;
        }
        if (first->cell_x > c1) {
            ++row;
            continue;
        }
        const auto last = std::lower_bound(first, _entries.end(), std::make_pair(row, c1 + 1), key_less);
        begin = base + (first - _entries.begin());
        end = base + (last - _entries.begin());
        return;
    }
}

UnitSpatialGrid::Candidates UnitSpatialGrid::query(std::int64_t x, std::int64_t y, std::int64_t r) const {
    Candidates result;
    if (_indices.empty()) {
        return result;
    }
    const std::int64_t cx = _clamp_coord(x);
    const std::int64_t cy = _clamp_coord(y);
    const std::int64_t cr = _clamp_coord(r);
    Candidates::iterator& it = result._first;
    it._grid = this;
    it._row = std::max(_cell(cy - cr), _min_y);
    it._last_row = std::min(_cell(cy + cr), _max_y);
    it._first_col = _cell(cx - cr);
    it._last_col = _cell(cx + cr);
    if (it._row <= it._last_row) {
        _row_span(it._row, it._last_row, it._first_col, it._last_col, it._cur, it._end);
    }
    if (it._cur == it._end) {
        it._cur = nullptr;
        it._end = nullptr;
    }
    return result;
}

void UnitSpatialGrid::Candidates::iterator::_next_row() {
    _cur = nullptr;
    _end = nullptr;
    if (_grid == nullptr) {
        return;
    }
    ++_row;
    if (_row <= _last_row) {
        _grid->_row_span(_row, _last_row, _first_col, _last_col, _cur, _end);
    }
    if (_cur == _end) {
        _cur = nullptr;
        _end = nullptr;
    }
}

UnitSpatialGrid::Candidates UnitSpatialGrid::Candidates::all(std::size_t count) {
    Candidates result;
    result._count_end = static_cast<std::uint32_t>(count);
    return result;
}

UnitSpatialGrid::Candidates UnitSpatialGrid::Candidates::list(const std::uint32_t* begin, const std::uint32_t* end) {
    Candidates result;
    if (begin != end) {
        result._first._cur = begin;
        result._first._end = end;
    }
    return result;
}

UnitSpatialGrid::Candidates::iterator UnitSpatialGrid::Candidates::begin() const { return _first; }

UnitSpatialGrid::Candidates::iterator UnitSpatialGrid::Candidates::end() const {
    iterator it;
    it._count_cur = _count_end;
    return it;
}

std::size_t UnitSpatialGrid::Candidates::size() const {
    std::size_t n = 0;
    for (iterator it = begin(), stop = end(); !(it == stop); ++it) {
        ++n;
    }
    return n;
}

}  // namespace qv
