#pragma once
// What the plateau plot rules of one engine know: the plot table of a
// "plateau_plots" map, built once on first need, and the memos of gate seals
// and passable plots, forgotten at every stat refresh. Never stored; a
// restored engine builds it again.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/mu_point.hpp"
#include "sim/plot_reach_axis.hpp"

namespace qv {

// Plots in index order: the set bits of a mask naming plots below 63, then
// every plot from `rest` up to `count` (those a mask cannot name).
class PlotMaskWalk {
public:
    PlotMaskWalk(std::int64_t mask, std::int64_t rest, std::int64_t count)
        : _mask(static_cast<std::uint64_t>(mask)), _rest(rest), _count(count) {}

    bool next(std::int64_t& plot) {
        if (_mask != 0) {
            plot = std::countr_zero(_mask);
            _mask &= _mask - 1;
            return true;
        }
        if (_rest < _count) {
            plot = _rest++;
            return true;
        }
        return false;
    }

private:
    std::uint64_t _mask;
    std::int64_t _rest;
    std::int64_t _count;
};

struct PlotTable {
    // The table: centres in package order, and the player seated on each (-1: none).
    std::vector<MuPoint> centers_mu;
    std::vector<std::int64_t> seated_pid;
    bool built = false;
    // The map size in mu, read once with the table (the tie keys orient by it).
    std::int64_t map_width_mu = 0;
    std::int64_t map_height_mu = 0;

    // A coarse grid over the map: per cell, the plots whose plateau may reach
    // into it, so an inside test looks at one or two plots, not all.
    static constexpr std::int64_t GRID_CELL_MU = 2000;
    std::int64_t grid_columns = 0;
    std::int64_t grid_rows = 0;
    std::vector<std::int64_t> grid_candidates;

    // Bit p set for every plot p below 63 whose plateau (radius `plateau_radius`)
    // holds the point: the point's cell names the candidates, a point off the
    // grid takes every plot. Inline: the blocker and targeting rules ask it per unit.
    std::int64_t inside_mask(std::int64_t x, std::int64_t y, std::int64_t plateau_radius) const {
        std::uint64_t candidates = 0;
        constexpr auto CELL = static_cast<std::uint64_t>(GRID_CELL_MU);
        const std::uint64_t column = static_cast<std::uint64_t>(x) / CELL;
        const std::uint64_t row = static_cast<std::uint64_t>(y) / CELL;
        if (x >= 0 && y >= 0 && column < static_cast<std::uint64_t>(grid_columns) &&
            row < static_cast<std::uint64_t>(grid_rows)) {
            candidates = static_cast<std::uint64_t>(
                grid_candidates[static_cast<std::size_t>(row * static_cast<std::uint64_t>(grid_columns) + column)]);
        } else if (!centers_mu.empty()) {
            const std::size_t named = centers_mu.size() < 63 ? centers_mu.size() : 63;
            candidates = named >= 63 ? std::uint64_t{INT64_MAX} : (std::uint64_t{1} << named) - 1;
        }
        const std::int64_t radius_sq = plateau_radius * plateau_radius;
        std::uint64_t mask = 0;
        for (std::uint64_t rest = candidates; rest != 0; rest &= rest - 1) {
            const int plot = std::countr_zero(rest);
            const MuPoint& c = centers_mu[static_cast<std::size_t>(plot)];
            const std::int64_t dx = x - c.x;
            const std::int64_t dy = y - c.y;
            if (dx * dx + dy * dy < radius_sq) {
                mask |= std::uint64_t{1} << plot;
            }
        }
        return static_cast<std::int64_t>(mask);
    }
    // Per plot (the first 63), the bounds of its square of half side 10000,
    // side by side so that one box is tested against all plots at once, and
    // the same bounds as step tables per axis, which answer a box in four reads.
    std::vector<std::int64_t> reach_min_x;
    std::vector<std::int64_t> reach_max_x;
    std::vector<std::int64_t> reach_min_y;
    std::vector<std::int64_t> reach_max_y;
    PlotReachAxis reach_x;
    PlotReachAxis reach_y;

    // Bit p set for each plot p below 63 whose square overlaps the closed box
    // (max >= low and min <= high on both axes). Inline: every step and route asks it.
    std::int64_t reach_mask(std::int64_t min_x, std::int64_t max_x, std::int64_t min_y, std::int64_t max_y) const {
        if (reach_x.usable() && reach_y.usable()) {
            return static_cast<std::int64_t>(reach_x.meeting(min_x, max_x) & reach_y.meeting(min_y, max_y));
        }
        // Branch-free over the packed bounds.
        const std::size_t named = reach_min_x.size();
        std::uint64_t mask = 0;
        for (std::size_t plot = 0; plot < named; ++plot) {
            const std::uint64_t overlaps = static_cast<std::uint64_t>(max_x >= reach_min_x[plot]) &
                                           static_cast<std::uint64_t>(min_x <= reach_max_x[plot]) &
                                           static_cast<std::uint64_t>(max_y >= reach_min_y[plot]) &
                                           static_cast<std::uint64_t>(min_y <= reach_max_y[plot]);
            mask |= overlaps << plot;
        }
        return static_cast<std::int64_t>(mask);
    }

    // Blocks of two by two cells over the map, each naming the plots whose
    // cliff band (the ring from `band_inner` to `band_outer` around a centre)
    // it meets; a block outside that ring of every other plot is wholly on a
    // plateau or wholly off its envelope for them. Worked out when first
    // asked, from the centres alone (bit 63 marks a block known). Empty where
    // a mask cannot name every plot.
    static constexpr std::int64_t BAND_CELL_MU = 1000;
    static constexpr std::uint64_t BAND_BLOCK_KNOWN = std::uint64_t{1} << 63;
    static constexpr std::int64_t MAX_CENTRE_MU = std::int64_t{1} << 29;
    std::int64_t band_columns = 0;
    std::int64_t band_rows = 0;
    std::int64_t band_inner = 0;
    std::int64_t band_outer = 0;
    std::vector<std::uint64_t> band_blocks;

    void reset_band_blocks(std::int64_t width, std::int64_t height, std::int64_t inner, std::int64_t outer) {
        band_blocks.clear();
        band_columns = 0;
        band_rows = 0;
        band_inner = inner;
        band_outer = outer;
        constexpr std::int64_t MAX_SIDE = 4096;
        if (centers_mu.empty() || centers_mu.size() > 63 || width < 0 || height < 0 ||
            width / BAND_CELL_MU >= MAX_SIDE || height / BAND_CELL_MU >= MAX_SIDE || inner < 0 || outer < inner ||
            outer > MAX_CENTRE_MU) {
            return;
        }
        // Centres this far out belong to no map; their squares would leave the 64-bit range.
        for (const MuPoint& c : centers_mu) {
            if (c.x < -MAX_CENTRE_MU || c.x > MAX_CENTRE_MU || c.y < -MAX_CENTRE_MU || c.y > MAX_CENTRE_MU) {
                return;
            }
        }
        band_columns = width / BAND_CELL_MU + 1;
        band_rows = height / BAND_CELL_MU + 1;
        band_blocks.assign(static_cast<std::size_t>(band_columns * band_rows), 0);
    }

    // The plots whose band may meet a box from (min_x, min_y) to (max_x, max_y),
    // or false when the box spans more than one block or leaves the map.
    bool band_mask(std::int64_t min_x, std::int64_t max_x, std::int64_t min_y, std::int64_t max_y,
                   std::uint64_t& mask) {
        if (min_x < 0 || min_y < 0 || band_columns == 0) {
            return false;
        }
        constexpr auto CELL = static_cast<std::uint64_t>(BAND_CELL_MU);
        const std::uint64_t column = static_cast<std::uint64_t>(min_x) / CELL;
        const std::uint64_t row = static_cast<std::uint64_t>(min_y) / CELL;
        if (column >= static_cast<std::uint64_t>(band_columns) || row >= static_cast<std::uint64_t>(band_rows) ||
            static_cast<std::uint64_t>(max_x) / CELL > column + 1 || static_cast<std::uint64_t>(max_y) / CELL > row + 1) {
            return false;
        }
        std::uint64_t& block = band_blocks[static_cast<std::size_t>(row * static_cast<std::uint64_t>(band_columns) + column)];
        if (block == 0) {
            block = BAND_BLOCK_KNOWN | band_block_worked_out(static_cast<std::int64_t>(column) * BAND_CELL_MU,
                                                             static_cast<std::int64_t>(row) * BAND_CELL_MU);
        }
        mask = block & ~BAND_BLOCK_KNOWN;
        return true;
    }

    // The plots whose band meets the closed square of side two cells at (x0, y0).
    std::uint64_t band_block_worked_out(std::int64_t x0, std::int64_t y0) const {
        const std::int64_t x1 = x0 + 2 * BAND_CELL_MU;
        const std::int64_t y1 = y0 + 2 * BAND_CELL_MU;
        std::uint64_t mask = 0;
        for (std::size_t plot = 0; plot < centers_mu.size(); ++plot) {
            const MuPoint& c = centers_mu[plot];
            const std::int64_t near_x = c.x < x0 ? x0 - c.x : (c.x > x1 ? c.x - x1 : 0);
            const std::int64_t near_y = c.y < y0 ? y0 - c.y : (c.y > y1 ? c.y - y1 : 0);
            const std::int64_t far_x = c.x - x0 > x1 - c.x ? c.x - x0 : x1 - c.x;
            const std::int64_t far_y = c.y - y0 > y1 - c.y ? c.y - y0 : y1 - c.y;
            const bool outside = near_x * near_x + near_y * near_y >= band_outer * band_outer;
            const bool inside = far_x * far_x + far_y * far_y <= band_inner * band_inner;
            if (!outside && !inside) {
                mask |= std::uint64_t{1} << plot;
            }
        }
        return mask;
    }

    // The ramp approach points of every plot and gate: the five lanes (-2 .. 2)
    // at the outer and at the inner approach radius, in that order. They depend
    // on the table alone, so they are worked out once with it.
    static constexpr std::size_t APPROACH_LANES = 5;
    static constexpr std::size_t APPROACH_RADII = 2;
    std::vector<MuPoint> gate_approaches;
    static std::size_t gate_approach_slot(std::int64_t plot, std::int64_t gate, std::size_t radius_index,
                                          std::int64_t lane) {
        return ((static_cast<std::size_t>(plot) * 4 + static_cast<std::size_t>(gate)) * APPROACH_RADII +
                radius_index) * APPROACH_LANES +
               static_cast<std::size_t>(lane + 2);
    }
    // Per plot, the sign that mirrors its lanes (see the routing rules).
    std::vector<std::int64_t> lane_parity;

    // Seal of each (plot, gate) this tick, keyed plot * 4 + gate. The record
    // is kept by position and id: the list may shrink later in the tick.
    static constexpr std::int32_t SEAL_UNASKED = -2;
    static constexpr std::int32_t SEAL_NONE = -1;
    struct GateSealMemo {
        std::int32_t index = SEAL_UNASKED;
        std::int64_t barricade_id = -1;
    };
    std::vector<GateSealMemo> gate_seal_memo;
    // The keys asked since the last reset (each at most once a tick): the reset
    // forgets those alone, not every gate of the map.
    std::vector<std::uint32_t> gate_seal_asked;
    // Passable-plot mask per owner id this tick; -1: not asked yet.
    std::vector<std::int64_t> passable_mask_memo;

    // Answers of the step test that asked no gate seal: those are geometry of
    // the table alone (the owner counts only through a seal), and the table
    // never changes once built, so they hold from tick to tick. One slot per
    // hash of the step; an answer that asked a seal is never kept, as the
    // asking order of a tick is behaviour. Emptied whenever the table is built.
    struct StepAnswer {
        std::int64_t fx = 0;
        std::int64_t fy = 0;
        std::int64_t tx = 0;
        std::int64_t ty = 0;
        bool known = false;
        bool blocks = false;
    };
    static constexpr std::size_t STEP_ANSWER_SLOTS = 1024;
    std::vector<StepAnswer> step_answers;
    // Seal asks made by the crossing test so far: an answer is kept only when
    // the count did not move while it was worked out.
    std::uint64_t crossing_gate_asks = 0;
    static std::size_t step_answer_slot(std::int64_t fx, std::int64_t fy, std::int64_t tx, std::int64_t ty) {
        std::uint64_t h = static_cast<std::uint64_t>(fx) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(fy) * 0xC2B2AE3D27D4EB4Full;
        h ^= static_cast<std::uint64_t>(tx) * 0x165667B19E3779F9ull;
        h ^= static_cast<std::uint64_t>(ty) * 0x27D4EB2F165667C5ull;
        return static_cast<std::size_t>((h >> 32) & (STEP_ANSWER_SLOTS - 1));
    }
};

}  // namespace qv
