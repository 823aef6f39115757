#pragma once
// One axis of the plots' reach squares as step functions of a coordinate:
// which plots' bounds lie at or below a value is one table read, so a box's
// overlapping plots cost four reads however many plots the map holds. Exact
// for every value; bounds off the table's cell lines are tested one by one.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// The plots (bits below 63) whose threshold is at most, or below, a value.
class PlotThresholdSteps {
public:
    // Cells of a map tile: plot bounds are whole tiles, so no cell holds one inside it.
    static constexpr std::int64_t CELL_MU = 1000;
    // A wider spread than any map (a crafted table) is left to the plain loop.
    static constexpr std::int64_t MAX_CELLS = 8192;

    // False when there is nothing to answer from (no plot, or too wide a spread).
    bool build(const std::vector<std::int64_t>& thresholds) {
        _thresholds = thresholds;
        _at_cell.clear();
        _inside_cell.clear();
        _all = 0;
        _origin = 0;
        _span = 0;
        _any_inside = false;
        if (thresholds.empty() || thresholds.size() > 63) {
            return false;
        }
        std::int64_t low = thresholds.front();
        std::int64_t high = thresholds.front();
        for (const std::int64_t t : thresholds) {
            low = t < low ? t : low;
            high = t > high ? t : high;
        }
        _first_cell = floor_cell(low);
        _last_cell = floor_cell(high);
        // Tables at the ends of the range (no map) would overflow the cells' lines.
        if (_first_cell <= INT64_MIN / CELL_MU || _last_cell >= INT64_MAX / CELL_MU - 1 ||
            _last_cell - _first_cell >= MAX_CELLS) {
            return false;
        }
        const auto cells = static_cast<std::size_t>(_last_cell - _first_cell + 1);
        _origin = _first_cell * CELL_MU;
        _span = static_cast<std::uint64_t>(cells) * static_cast<std::uint64_t>(CELL_MU);
        _at_cell.assign(cells, 0);
        _inside_cell.assign(cells, 0);
        for (std::size_t plot = 0; plot < thresholds.size(); ++plot) {
            const std::uint64_t bit = std::uint64_t{1} << plot;
            _all |= bit;
            const std::int64_t t = thresholds[plot];
            const std::int64_t cell = floor_cell(t);
            const auto own = static_cast<std::size_t>(cell - _first_cell);
            // On the cell's lower line it counts from that cell on; inside it, from the next.
            const std::size_t from = t == cell * CELL_MU ? own : own + 1;
            if (from != own) {
                _inside_cell[own] |= bit;
                _any_inside = true;
            }
            for (std::size_t c = from; c < cells; ++c) {
                _at_cell[c] |= bit;
            }
        }
        return true;
    }

    // The plots whose threshold is at most v. The cell is found from the
    // offset to the table's first line, unsigned, so no floor division is needed.
    std::uint64_t at_most(std::int64_t v) const {
        if (v < _origin) {
            return 0;
        }
        const std::uint64_t offset = static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(_origin);
        if (offset >= _span) {
            return _all;
        }
        const auto index = static_cast<std::size_t>(offset / static_cast<std::uint64_t>(CELL_MU));
        std::uint64_t mask = _at_cell[index];
        if (!_any_inside) {
            return mask;  // every threshold on a cell line (tile-aligned plots)
        }
        for (std::uint64_t rest = _inside_cell[index]; rest != 0; rest &= rest - 1) {
            const int plot = std::countr_zero(rest);
            if (_thresholds[static_cast<std::size_t>(plot)] <= v) {
                mask |= std::uint64_t{1} << plot;
            }
        }
        return mask;
    }

    // The plots whose threshold is below v.
    std::uint64_t below(std::int64_t v) const { return v == INT64_MIN ? 0 : at_most(v - 1); }

    std::uint64_t all() const { return _all; }

private:
    static std::int64_t floor_cell(std::int64_t v) {
        const std::int64_t q = v / CELL_MU;
        return (v % CELL_MU != 0 && v < 0) ? q - 1 : q;
    }

    std::vector<std::int64_t> _thresholds;
    std::vector<std::uint64_t> _at_cell;      // thresholds at or below the cell's lower line
    std::vector<std::uint64_t> _inside_cell;  // thresholds strictly inside the cell
    std::int64_t _first_cell = 0;
    std::int64_t _last_cell = -1;
    std::int64_t _origin = 0;    // the first cell's lower line
    std::uint64_t _span = 0;     // the cells' width in all
    bool _any_inside = false;    // some threshold lies strictly inside a cell
    std::uint64_t _all = 0;
};

// The closed intervals [low, high] of the plots on one axis.
class PlotReachAxis {
public:
    bool build(const std::vector<std::int64_t>& low, const std::vector<std::int64_t>& high) {
        _usable = _low.build(low) && _high.build(high);
        _build_aligned(low, high);
        return _usable;
    }
    bool usable() const { return _usable; }
    // The plots whose interval meets [a, b] as the plain test sees it
    // (b >= low and a <= high), whatever the order of a and b.
    std::uint64_t meeting(std::int64_t a, std::int64_t b) const {
        if (_aligned) {
            return _aligned_low_at_most(b) & ~_aligned_high_below(a);
        }
        return _low.at_most(b) & ~_high.below(a);
    }

private:
    // Every bound on a cell line (tile-aligned plots): one table of both
    // bounds per cell, from the lowest bound's line to past the highest.
    // Within cell k, a bound on a line is at most v exactly when it is at
    // most the cell's own line, so each side is one read.
    struct AlignedCell {
        std::uint64_t low_at_most = 0;   // plots whose low is at most the cell's line
        std::uint64_t high_at_most = 0;  // plots whose high is at most the cell's line
    };
    static constexpr auto CELL = static_cast<std::uint64_t>(PlotThresholdSteps::CELL_MU);

    // The plots whose low is at most v.
    std::uint64_t _aligned_low_at_most(std::int64_t v) const {
        if (v < _origin) {
            return 0;  // below every bound
        }
        const std::uint64_t offset = static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(_origin);
        return offset < _span ? _cells[static_cast<std::size_t>(offset / CELL)].low_at_most : _all;
    }
    // The plots whose high is below v (at most v - 1, with no v - 1 to overflow).
    std::uint64_t _aligned_high_below(std::int64_t v) const {
        if (v <= _origin) {
            return 0;  // no bound lies below the lowest one
        }
        const std::uint64_t offset = static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(_origin) - 1;
        return offset < _span ? _cells[static_cast<std::size_t>(offset / CELL)].high_at_most : _all;
    }

    void _build_aligned(const std::vector<std::int64_t>& low, const std::vector<std::int64_t>& high) {
        _aligned = false;
        _cells.clear();
        _origin = 0;
        _span = 0;
        _all = 0;
        if (!_usable || low.size() != high.size()) {
            return;
        }
        std::int64_t first = low.front();
        std::int64_t last = low.front();
        for (const auto* bounds : {&low, &high}) {
            for (const std::int64_t t : *bounds) {
                if (t % PlotThresholdSteps::CELL_MU != 0) {
                    return;  // off the lines: the two step tables answer
                }
                first = t < first ? t : first;
                last = t > last ? t : last;
            }
        }
        // The spread taken unsigned: last >= first, so it is exact even where the signed one overflows.
        const std::uint64_t spread = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first);
        if (spread / CELL >= static_cast<std::uint64_t>(PlotThresholdSteps::MAX_CELLS)) {
            return;
        }
        const auto cells = static_cast<std::int64_t>(spread / CELL) + 1;
        _cells.assign(static_cast<std::size_t>(cells), AlignedCell{});
        for (std::size_t k = 0; k < _cells.size(); ++k) {
            const std::int64_t line = first + static_cast<std::int64_t>(k) * PlotThresholdSteps::CELL_MU;
            for (std::size_t plot = 0; plot < low.size(); ++plot) {
                const std::uint64_t bit = std::uint64_t{1} << plot;
                _cells[k].low_at_most |= low[plot] <= line ? bit : 0;
                _cells[k].high_at_most |= high[plot] <= line ? bit : 0;
            }
        }
        for (std::size_t plot = 0; plot < low.size(); ++plot) {
            _all |= std::uint64_t{1} << plot;
        }
        _origin = first;
        _span = static_cast<std::uint64_t>(cells) * CELL;
        _aligned = true;
    }

    PlotThresholdSteps _low;
    PlotThresholdSteps _high;
    bool _usable = false;
    bool _aligned = false;
    std::int64_t _origin = 0;   // the lowest bound (a cell line)
    std::uint64_t _span = 0;    // the cells' width in all: every bound lies below origin + span
    std::uint64_t _all = 0;
    std::vector<AlignedCell> _cells;
};

}  // namespace qv
