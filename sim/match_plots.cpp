// Plateau plots: the plot table, cliffs, gates and their seals, and the
// terrain test of a one-tick step.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/segment_from_centre.hpp"
#include "sim/terrain_reals.hpp"

namespace qv {

namespace {

constexpr std::int64_t PLATEAU_RADIUS_MU = Balance::BASE_PLOT_HALF_EXTENT_MU;
constexpr std::int64_t PLATEAU_RADIUS_SQ = PLATEAU_RADIUS_MU * PLATEAU_RADIUS_MU;
constexpr std::int64_t OUTER_RADIUS_MU = Balance::BASE_PLOT_CLIFF_OUTER_RADIUS_MU;
constexpr std::int64_t GUARD_RADIUS_SQ = Balance::BASE_PLOT_GATE_GUARD_RADIUS_MU * Balance::BASE_PLOT_GATE_GUARD_RADIUS_MU;
constexpr std::int64_t GATES_PER_PLOT = Balance::BARRICADE_SLOTS;
constexpr double ZERO_LENGTH_A = 0.001;
// Plot masks are signed 64-bit values: plots past bit 62 cannot be named in one.
constexpr std::int64_t PLOT_MASK_BITS = 63;
// Cells per side of the plot grid at most (a map of 1000 tiles).
constexpr std::int64_t PLOT_GRID_MAX_SIDE = 512;
// Beyond this a real is no map coordinate; clamping keeps the rounding exact.
constexpr double ROUND_LIMIT = 1.0e9;
std::int64_t abs64(std::int64_t v) { return v < 0 ? -v : v; }

// The step's bounding box misses the square of half side OUTER_RADIUS around the centre.
bool box_misses_plot(const SimMatch::MuPoint& c, std::int64_t fx, std::int64_t fy, std::int64_t tx,
                     std::int64_t ty) {
    return std::max(fx, tx) < c.x - OUTER_RADIUS_MU || std::min(fx, tx) > c.x + OUTER_RADIUS_MU ||
           std::max(fy, ty) < c.y - OUTER_RADIUS_MU || std::min(fy, ty) > c.y + OUTER_RADIUS_MU;
}

bool valid_gate(std::int64_t gate) { return gate >= 0 && gate < GATES_PER_PLOT; }

}  // namespace

// ---------------------------------------------------------------- the table

void SimMatch::_ensure_plot_cache() {
    if (_plots.built) {
        return;
    }
    _plots.built = true;
    _plots.centers_mu.clear();
    _plots.seated_pid.clear();
    _plots.gate_seal_memo.clear();
    _plots.gate_seal_asked.clear();
    _plots.step_answers.clear();
    _plots.passable_mask_memo.clear();
    _plots.grid_candidates.clear();
    _plots.grid_columns = 0;
    _plots.grid_rows = 0;
    _plots.reach_min_x.clear();
    _plots.reach_max_x.clear();
    _plots.reach_min_y.clear();
    _plots.reach_max_y.clear();
    _plots.gate_approaches.clear();
    _plots.lane_parity.clear();
    const MapConfig* map = _match_map();
    if (map == nullptr || !map->plateau_plots_enabled()) {
        return;
    }
    for (const BasePackageConfig& package : map->base_packages) {
        _plots.centers_mu.push_back(MuPoint{static_cast<std::int64_t>(package.main_core_position.x) * Balance::MU_PER_TILE,
                                           static_cast<std::int64_t>(package.main_core_position.y) * Balance::MU_PER_TILE});
        _plots.seated_pid.push_back(-1);
    }
    const std::int64_t plots = _plot_count();
    // Ascending ids: of two players naming one slot, the higher id stays.
    for (std::int64_t pid = 0; pid < state.config.player_count; ++pid) {
        const std::int64_t slot = state.config.base_slot_for_player(pid);
        if (slot >= 0 && slot < plots) {
            _plots.seated_pid[static_cast<std::size_t>(slot)] = pid;
        }
    }
    _plots.gate_seal_memo.assign(static_cast<std::size_t>(plots * GATES_PER_PLOT), PlotTable::GateSealMemo{});
    _plots.step_answers.assign(PlotTable::STEP_ANSWER_SLOTS, PlotTable::StepAnswer{});
    _plots.passable_mask_memo.assign(state.players.size(), -1);
    const auto [width, height] = _map_size_mu();
    _plots.map_width_mu = width;
    _plots.map_height_mu = height;

    _plots.grid_columns = std::max<std::int64_t>(0, width) / PlotTable::GRID_CELL_MU + 1;
    _plots.grid_rows = std::max<std::int64_t>(0, height) / PlotTable::GRID_CELL_MU + 1;
    if (_plots.grid_columns > PLOT_GRID_MAX_SIDE || _plots.grid_rows > PLOT_GRID_MAX_SIDE) {
        // No map is this large; the queries then simply look at every plot.
        _plots.grid_columns = 0;
        _plots.grid_rows = 0;
    }
    _plots.grid_candidates.assign(static_cast<std::size_t>(_plots.grid_columns * _plots.grid_rows), 0);
    const std::int64_t named = std::min(plots, PLOT_MASK_BITS);
    _pack_plot_reach_bounds();
    _pack_plot_gate_approaches();
    // Each plot marks the cells around its plateau's bounding square (one
    // cell to spare on every side); cells further off cannot come within its
    // radius, so the whole grid need not be tested against every plot.
    const std::int64_t cell_mu = PlotTable::GRID_CELL_MU;
    for (std::int64_t plot = 0; plot < named; ++plot) {
        const MuPoint& c = _plots.centers_mu[static_cast<std::size_t>(plot)];
        const std::int64_t first_column =
            std::max<std::int64_t>(0, FixedMath::floor_div(c.x - PLATEAU_RADIUS_MU, cell_mu) - 1);
        const std::int64_t last_column =
            std::min<std::int64_t>(_plots.grid_columns - 1, FixedMath::floor_div(c.x + PLATEAU_RADIUS_MU, cell_mu) + 1);
        const std::int64_t first_row =
            std::max<std::int64_t>(0, FixedMath::floor_div(c.y - PLATEAU_RADIUS_MU, cell_mu) - 1);
        const std::int64_t last_row =
            std::min<std::int64_t>(_plots.grid_rows - 1, FixedMath::floor_div(c.y + PLATEAU_RADIUS_MU, cell_mu) + 1);
        for (std::int64_t row = first_row; row <= last_row; ++row) {
            for (std::int64_t column = first_column; column <= last_column; ++column) {
                const std::int64_t x0 = column * cell_mu;
                const std::int64_t y0 = row * cell_mu;
                // The nearest point of the closed cell to the centre decides.
                const std::int64_t nx = std::clamp(c.x, x0, x0 + cell_mu);
                const std::int64_t ny = std::clamp(c.y, y0, y0 + cell_mu);
                if (FixedMath::dist_sq(c.x, c.y, nx, ny) < PLATEAU_RADIUS_SQ) {
                    const auto cell = static_cast<std::size_t>(row * _plots.grid_columns + column);
                    _plots.grid_candidates[cell] |= std::int64_t{1} << plot;
                }
            }
        }
    }
}

void SimMatch::_pack_plot_reach_bounds() {
    const auto named = static_cast<std::size_t>(std::min(_plot_count(), PLOT_MASK_BITS));
    _plots.reach_min_x.resize(named);
    _plots.reach_max_x.resize(named);
    _plots.reach_min_y.resize(named);
    _plots.reach_max_y.resize(named);
    for (std::size_t plot = 0; plot < named; ++plot) {
        const MuPoint& c = _plots.centers_mu[plot];
        _plots.reach_min_x[plot] = c.x - OUTER_RADIUS_MU;
        _plots.reach_max_x[plot] = c.x + OUTER_RADIUS_MU;
        _plots.reach_min_y[plot] = c.y - OUTER_RADIUS_MU;
        _plots.reach_max_y[plot] = c.y + OUTER_RADIUS_MU;
    }
    _plots.reach_x.build(_plots.reach_min_x, _plots.reach_max_x);
    _plots.reach_y.build(_plots.reach_min_y, _plots.reach_max_y);
    // A step that keeps this far inside a plateau, or this far off its
    // envelope, is clear of both circles and off the cliff for that plot.
    _plots.reset_band_blocks(_plots.map_width_mu, _plots.map_height_mu, PLATEAU_RADIUS_MU - CIRCLE_CLEARANCE_MU,
                             OUTER_RADIUS_MU + CIRCLE_CLEARANCE_MU);
}

void SimMatch::_reset_plot_tick_memos() {
    if (_plots.centers_mu.empty()) {
        return;
    }
    for (const std::uint32_t key : _plots.gate_seal_asked) {
        _plots.gate_seal_memo[key] = PlotTable::GateSealMemo{};
    }
    _plots.gate_seal_asked.clear();
    // Players are never added during a match, but a restored state may hold a different count.
    if (_plots.passable_mask_memo.size() == state.players.size()) {
        std::fill(_plots.passable_mask_memo.begin(), _plots.passable_mask_memo.end(), -1);
    } else {
        _plots.passable_mask_memo.assign(state.players.size(), -1);
    }
}

// ---------------------------------------------------------------- geometry

std::int64_t SimMatch::_round_real_to_mu(double value) {
    if (!(value == value)) {
        return 0;
    }
    const double bounded = std::min(ROUND_LIMIT, std::max(-ROUND_LIMIT, value));
    // lround written out (halves away from zero): within the limit the whole
    // part and the fraction are both exact, and no library call is made.
    const auto whole = static_cast<std::int64_t>(bounded);
    const double fraction = bounded - static_cast<double>(whole);
    // Added as flags, not taken as jumps: which way a fraction falls is a coin toss.
    return whole + static_cast<std::int64_t>(fraction >= 0.5) - static_cast<std::int64_t>(fraction <= -0.5);
}

namespace {

// The radius-free part of a segment's line-circle crossings, in the fixed
// precision (vectors in single precision, scalars in double, every float
// step its own named value): both circles of a plot share it.
struct SegmentLine {
    float start_x = 0.0f;
    float start_y = 0.0f;
    float delta_x = 0.0f;
    float delta_y = 0.0f;
    double a = 0.0;
    double b = 0.0;
    double start_dot_start = 0.0;
    bool degenerate = false;  // too short a segment: no crossing
};

inline SegmentLine segment_line(float center_x, float center_y, std::int64_t fx, std::int64_t fy, std::int64_t tx,
                                std::int64_t ty) {
    SegmentLine line;
    const float from_x = static_cast<float>(fx);
    const float from_y = static_cast<float>(fy);
    line.start_x = from_x - center_x;
    line.start_y = from_y - center_y;
    line.delta_x = static_cast<float>(tx - fx);
    line.delta_y = static_cast<float>(ty - fy);

    const float delta_xx = line.delta_x * line.delta_x;
    const float delta_yy = line.delta_y * line.delta_y;
    const float a_f = delta_xx + delta_yy;
    line.a = static_cast<double>(a_f);
    if (line.a <= ZERO_LENGTH_A) {
        line.degenerate = true;
        return line;
    }
    const float start_delta_x = line.start_x * line.delta_x;
    const float start_delta_y = line.start_y * line.delta_y;
    const float start_dot_delta = start_delta_x + start_delta_y;
    line.b = 2.0 * static_cast<double>(start_dot_delta);
    const float start_xx = line.start_x * line.start_x;
    const float start_yy = line.start_y * line.start_y;
    const float start_dot_start = start_xx + start_yy;
    line.start_dot_start = static_cast<double>(start_dot_start);
    return line;
}

// The two crossing parameters (t1 <= t2) of the line with a circle; false when it misses.
inline bool segment_line_roots(const SegmentLine& line, double radius, double& t1, double& t2) {
    if (line.degenerate) {
        return false;
    }
    const double c = line.start_dot_start - radius * radius;
    const double discriminant = line.b * line.b - 4.0 * line.a * c;
    // Written so that a NaN (a nonsense radius) also reads as no crossing.
    if (!(discriminant >= 0.0)) {
        return false;
    }
    const double root = std::sqrt(discriminant);
    const double two_a = 2.0 * line.a;
    t1 = (-line.b - root) / two_a;
    t2 = (-line.b + root) / two_a;
    return true;
}

// The crossing at parameter t, relative to the centre (as `_segment_crossing_point` gives it).
struct CrossingPoint {
    float x = 0.0f;
    float y = 0.0f;
};

inline CrossingPoint crossing_point(const SegmentLine& line, double crossing_t) {
    const float t = static_cast<float>(crossing_t);
    const float along_x = line.delta_x * t;
    const float along_y = line.delta_y * t;
    const float point_x = line.start_x + along_x;
    const float point_y = line.start_y + along_y;
    return {point_x, point_y};
}

// The gate of the crossing rounded to mu.
inline std::int64_t crossing_gate(const CrossingPoint& point) {
    return SimMatch::_plot_gate_from_boundary_vector(SimMatch::_round_real_to_mu(point.x),
                                                     SimMatch::_round_real_to_mu(point.y));
}

// The same as `crossing_gate(point) == -1`: the gate is none exactly when both
// rounded coordinates lie beyond the half width.
inline bool crossing_in_solid(const CrossingPoint& point) {
    return TerrainReals::rounds_beyond(point.x, Balance::BASE_PLOT_GATE_HALF_WIDTH_MU) &&
           TerrainReals::rounds_beyond(point.y, Balance::BASE_PLOT_GATE_HALF_WIDTH_MU);
}

// Written as the end filter is everywhere: only a t known to lie off the segment is passed over.
bool crossing_on_segment(double t) { return !(t < TerrainReals::CROSSING_T_MIN || t > TerrainReals::CROSSING_T_MAX); }

}  // namespace

int SimMatch::_segment_circle_crossings(float center_x, float center_y, double radius, std::int64_t fx,
                                        std::int64_t fy, std::int64_t tx, std::int64_t ty,
                                        std::array<SegmentCircleCrossing, 2>& out) {
    const SegmentLine line = segment_line(center_x, center_y, fx, fy, tx, ty);
    double t1 = 0.0;
    double t2 = 0.0;
    if (!segment_line_roots(line, radius, t1, t2)) {
        return 0;
    }
    out[0] = SegmentCircleCrossing{t1, line.start_x, line.start_y, line.delta_x, line.delta_y};
    out[1] = SegmentCircleCrossing{t2, line.start_x, line.start_y, line.delta_x, line.delta_y};
    return 2;
}

std::pair<float, float> SimMatch::_segment_crossing_point(const SegmentCircleCrossing& crossing) {
    const float t = static_cast<float>(crossing.t);
    const float along_x = crossing.delta_x * t;
    const float along_y = crossing.delta_y * t;
    const float point_x = crossing.start_x + along_x;
    const float point_y = crossing.start_y + along_y;
    return {point_x, point_y};
}

bool SimMatch::_segment_clear_of_circle(const MuPoint& center, std::int64_t radius, std::int64_t fx,
                                        std::int64_t fy, std::int64_t tx, std::int64_t ty) {
    return SegmentFromCentre(center, fx, fy, tx, ty, CIRCLE_CLEARANCE_MU).clear_of(radius);
}

bool SimMatch::_segment_crosses_illegal_radial_cliff(std::int64_t plot, std::int64_t owner_id, std::int64_t fx,
                                                     std::int64_t fy, std::int64_t tx, std::int64_t ty) {
    if (plot < 0 || plot >= _plot_count()) {
        return false;
    }
    const MuPoint c = _plots.centers_mu[static_cast<std::size_t>(plot)];
    if (box_misses_plot(c, fx, fy, tx, ty)) {
        return false;
    }
    // Most steps never come near either circle; for those the crossings would
    // all fall outside the segment, so the real arithmetic is skipped.
    const SegmentFromCentre segment(c, fx, fy, tx, ty, CIRCLE_CLEARANCE_MU);
    const bool outer_clear = segment.clear_of(OUTER_RADIUS_MU);
    const bool inner_clear = segment.clear_of(PLATEAU_RADIUS_MU);
    if (outer_clear && inner_clear) {
        return false;
    }
    return _radial_cliff_crossings_block(plot, owner_id, fx, fy, tx, ty, outer_clear, inner_clear);
}

bool SimMatch::_radial_cliff_crossings_block(std::int64_t plot, std::int64_t owner_id, std::int64_t fx,
                                             std::int64_t fy, std::int64_t tx, std::int64_t ty, bool outer_clear,
                                             bool inner_clear) {
    const MuPoint c = _plots.centers_mu[static_cast<std::size_t>(plot)];
    // One line serves both circles; crossings in order of t, as `_segment_circle_crossings` lists them.
    const SegmentLine line =
        segment_line(static_cast<float>(c.x), static_cast<float>(c.y), fx, fy, tx, ty);
    double t1 = 0.0;
    double t2 = 0.0;

    // On the outer circle only the ramps are open; seals act at the inner circle.
    if (!outer_clear && segment_line_roots(line, static_cast<double>(OUTER_RADIUS_MU), t1, t2)) {
        for (const double t : {t1, t2}) {
            if (crossing_on_segment(t) && crossing_in_solid(crossing_point(line, t))) {
                return true;
            }
        }
    }

    if (!inner_clear && segment_line_roots(line, static_cast<double>(PLATEAU_RADIUS_MU), t1, t2)) {
        for (const double t : {t1, t2}) {
            if (!crossing_on_segment(t)) {
                continue;
            }
            const CrossingPoint point = crossing_point(line, t);
            if (crossing_in_solid(point)) {
                return true;
            }
            const std::int64_t gate = crossing_gate(point);
            ++_plots.crossing_gate_asks;
            if (!_gate_passable(plot, gate, owner_id)) {
                return true;
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------- seals

BarricadeState* SimMatch::_gate_seal_barricade(std::int64_t plot, std::int64_t gate) {
    if (plot < 0 || plot >= _plot_count() || !valid_gate(gate)) {
        return nullptr;
    }
    const auto key = static_cast<std::size_t>(plot * GATES_PER_PLOT + gate);
    if (key >= _plots.gate_seal_memo.size()) {
        return nullptr;
    }
    PlotTable::GateSealMemo& memo = _plots.gate_seal_memo[key];
    if (memo.index == PlotTable::SEAL_NONE) {
        return nullptr;
    }
    if (memo.index >= 0) {
        // The first answer of the tick stands, even once that barricade has
        // fallen; only a record since removed from the list answers none.
        const auto index = static_cast<std::size_t>(memo.index);
        if (index < state.barricades.size() && state.barricades[index].id == memo.barricade_id) {
            return &state.barricades[index];
        }
        return _find_barricade_by_id(memo.barricade_id);
    }

    memo.index = PlotTable::SEAL_NONE;
    _plots.gate_seal_asked.push_back(static_cast<std::uint32_t>(key));
    const std::int64_t pid = _plots.seated_pid[static_cast<std::size_t>(plot)];
    if (pid < 0) {
        return nullptr;
    }
    const BaseState* garage = state.get_base(pid);
    if (garage == nullptr || garage->destroyed) {
        return nullptr;
    }
    const MuPoint gate_point = _plot_gate_point(plot, gate);
    // The list is only read here: its size and records are taken once.
    const std::size_t structure_count = state.barricades.size();
    BarricadeState* const structures = state.barricades.data();
    for (const std::uint32_t index : _cached_barricades_for_player(pid)) {
        if (index >= structure_count) {
            continue;
        }
        BarricadeState& structure = structures[index];
        // The distance first: it turns away the owner's other structures without reading their kind.
        if (FixedMath::dist_sq(structure.x, structure.y, gate_point.x, gate_point.y) <= GUARD_RADIUS_SQ &&
            structure.hp > 0 && structure.is_barricade()) {
            memo.index = static_cast<std::int32_t>(index);
            memo.barricade_id = structure.id;
            return &structure;
        }
    }
    return nullptr;
}

std::int64_t SimMatch::_gate_blocking_pid(std::int64_t plot, std::int64_t gate) {
    const BarricadeState* seal = _gate_seal_barricade(plot, gate);
    return seal != nullptr ? seal->player_id : -1;
}

bool SimMatch::_gate_passable_by_ask(std::int64_t plot, std::int64_t gate, std::int64_t owner_id) {
    const BarricadeState* seal = _gate_seal_barricade(plot, gate);
    return seal == nullptr || !state.is_hostile(seal->player_id, owner_id);
}

std::int64_t SimMatch::_passable_plot_mask_for_owner(std::int64_t owner_id) {
    const std::int64_t plots = _plot_count();
    if (plots == 0) {
        return 0;
    }
    const bool memoised = owner_id >= 0 && owner_id < static_cast<std::int64_t>(_plots.passable_mask_memo.size());
    if (memoised && _plots.passable_mask_memo[static_cast<std::size_t>(owner_id)] >= 0) {
        return _plots.passable_mask_memo[static_cast<std::size_t>(owner_id)];
    }
    std::int64_t mask = 0;
    const std::int64_t named = std::min(plots, PLOT_MASK_BITS);
    // The seals already asked this tick are read from the memo in place (the
    // owner's team looked up once); a gate not yet asked takes the full ask.
    const std::int64_t owner_team = state.team_for_player(owner_id);
    const std::size_t memo_size = _plots.gate_seal_memo.size();
    const std::size_t structure_count = state.barricades.size();
    for (std::int64_t plot = 0; plot < named; ++plot) {
        // Gates in order, stopping at the first open one: the seal memo fixes the asking order.
        for (std::int64_t gate = 0; gate < GATES_PER_PLOT; ++gate) {
            const auto key = static_cast<std::size_t>(plot * GATES_PER_PLOT + gate);
            bool passable = false;
            if (key < memo_size && _plots.gate_seal_memo[key].index == PlotTable::SEAL_NONE) {
                passable = true;
            } else if (key < memo_size && _plots.gate_seal_memo[key].index >= 0 &&
                       static_cast<std::size_t>(_plots.gate_seal_memo[key].index) < structure_count &&
                       state.barricades[static_cast<std::size_t>(_plots.gate_seal_memo[key].index)].id ==
                           _plots.gate_seal_memo[key].barricade_id) {
                const std::int64_t seal_pid =
                    state.barricades[static_cast<std::size_t>(_plots.gate_seal_memo[key].index)].player_id;
                passable = !(seal_pid >= 0 && owner_id >= 0 && state.team_for_player(seal_pid) != owner_team);
            } else {
                passable = _gate_passable(plot, gate, owner_id);
            }
            if (passable) {
                mask |= std::int64_t{1} << plot;
                break;
            }
        }
    }
    if (memoised) {
        _plots.passable_mask_memo[static_cast<std::size_t>(owner_id)] = mask;
    }
    return mask;
}

std::int64_t SimMatch::_plot_reach_mask(std::int64_t min_x, std::int64_t max_x, std::int64_t min_y,
                                        std::int64_t max_y) const {
    return _plots.reach_mask(min_x, max_x, min_y, max_y);
}

std::int64_t SimMatch::_plot_box_candidates(std::int64_t min_x, std::int64_t max_x, std::int64_t min_y,
                                            std::int64_t max_y) const {
    return _plot_reach_mask(min_x, max_x, min_y, max_y);
}

std::int64_t SimMatch::_compute_plot_inside_mask(std::int64_t x, std::int64_t y) const {
    return _plots.inside_mask(x, y, PLATEAU_RADIUS_MU);
}

// ---------------------------------------------------------------- the step test

bool SimMatch::_terrain_blocks_step_worked_out(std::int64_t owner_id, std::int64_t fx, std::int64_t fy,
                                               std::int64_t tx, std::int64_t ty, PlotTable::StepAnswer* kept) {
    if (!_plots.built) {
        // Once per engine: the table (and its empty answers) first, then the usual ask.
        _ensure_plot_cache();
        return _terrain_blocks_step(owner_id, fx, fy, tx, ty);
    }
    // Units standing at their fight ask the same step tick after tick: the answer is kept in its slot.
    const std::uint64_t asks_before = _plots.crossing_gate_asks;
    const bool blocks = _terrain_step_crosses_cliff(owner_id, fx, fy, tx, ty);
    if (kept != nullptr && _plots.crossing_gate_asks == asks_before) {
        *kept = PlotTable::StepAnswer{fx, fy, tx, ty, true, blocks};
    }
    return blocks;
}

bool SimMatch::_terrain_step_crosses_cliff(std::int64_t owner_id, std::int64_t fx, std::int64_t fy, std::int64_t tx,
                                           std::int64_t ty) {
    const std::int64_t plots = _plot_count();
    const std::int64_t min_x = std::min(fx, tx);
    const std::int64_t max_x = std::max(fx, tx);
    const std::int64_t min_y = std::min(fy, ty);
    const std::int64_t max_y = std::max(fy, ty);
    // Only the plots whose square the step's box touches can block it: the
    // exact mask names them; plots past its reach are walked one by one after
    // the others, and tested here. A short step on the map asks the plots
    // whose cliff band its block meets instead (every other plot leaves it
    // clear of both circles and off the cliff), each with the same box test.
    std::uint64_t band = 0;
    const bool banded = _plots.band_mask(min_x, max_x, min_y, max_y, band);
    const std::int64_t candidates =
        banded ? static_cast<std::int64_t>(band) : _plots.reach_mask(min_x, max_x, min_y, max_y);
    PlotMaskWalk walk(candidates, banded ? plots : PLOT_MASK_BITS, plots);
    std::int64_t plot = 0;
    while (walk.next(plot)) {
        const MuPoint c = _plots.centers_mu[static_cast<std::size_t>(plot)];
        if ((banded || plot >= PLOT_MASK_BITS) && (max_x < c.x - OUTER_RADIUS_MU || min_x > c.x + OUTER_RADIUS_MU ||
                                       max_y < c.y - OUTER_RADIUS_MU || min_y > c.y + OUTER_RADIUS_MU)) {
            continue;
        }
        // The solid-cliff tests of both ends, on the offsets worked out once here.
        const std::int64_t radial_x = fx - c.x;
        const std::int64_t radial_y = fy - c.y;
        const std::int64_t radial_sq = radial_x * radial_x + radial_y * radial_y;
        if (radial_sq >= PLATEAU_RADIUS_SQ && radial_sq < OUTER_RADIUS_MU * OUTER_RADIUS_MU &&
            _plot_gate_from_boundary_vector(radial_x, radial_y) == -1) {
            // A unit stuck on the cliff may only climb down, within 30 degrees of straight out.
            const std::int64_t move_x = tx - fx;
            const std::int64_t move_y = ty - fy;
            const std::int64_t outward = move_x * radial_x + move_y * radial_y;
            if (outward <= 0) {
                return true;
            }
            const std::int64_t move_sq = move_x * move_x + move_y * move_y;
            // 4 outward^2 < 3 |move|^2 |radial|^2, exact past the 64-bit range.
            const FixedMath::Wide lhs = FixedMath::mul_wide(2 * outward, 2 * outward);
            const FixedMath::Wide rhs = FixedMath::mul_wide(3 * move_sq, radial_sq);
            if (FixedMath::compare_wide(lhs, rhs) < 0) {
                return true;
            }
            continue;
        }
        const std::int64_t end_x = tx - c.x;
        const std::int64_t end_y = ty - c.y;
        const std::int64_t end_sq = end_x * end_x + end_y * end_y;
        if (end_sq >= PLATEAU_RADIUS_SQ && end_sq < OUTER_RADIUS_MU * OUTER_RADIUS_MU &&
            _plot_gate_from_boundary_vector(end_x, end_y) == -1) {
            return true;
        }
        // The crossing test: the box reaches the plot (the mask is exact, the
        // plots past it were tested above), so only the circles can clear it.
        const SegmentFromCentre segment(c, fx, fy, tx, ty, CIRCLE_CLEARANCE_MU, radial_sq, end_sq);
        const bool outer_clear = segment.clear_of(OUTER_RADIUS_MU);
        const bool inner_clear = segment.clear_of(PLATEAU_RADIUS_MU);
        if (!(outer_clear && inner_clear) &&
            _radial_cliff_crossings_block(plot, owner_id, fx, fy, tx, ty, outer_clear, inner_clear)) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- tie keys

namespace {

// How a gate faces, seen from its plot toward the map centre: the dot products
// of the gate's offset signs with the forward and side axes.
struct GateFacing {
    std::int64_t forward_dot = 0;
    std::int64_t side_dot = 0;
};

GateFacing gate_facing(const SimMatch::MuPoint& c, std::int64_t width, std::int64_t height, std::int64_t gate) {
    SimMatch::MuPoint forward{FixedMath::sign(width / 2 - c.x), FixedMath::sign(height / 2 - c.y)};
    if (forward.x == 0 && forward.y == 0) {
        forward.y = 1;
    }
    const SimMatch::MuPoint side{-forward.y, forward.x};
    const MuOffset& offset = Balance::BARRICADE_SLOT_OFFSETS_MU[static_cast<std::size_t>(gate)];
    const std::int64_t sx = FixedMath::sign(offset.x);
    const std::int64_t sy = FixedMath::sign(offset.y);
    return GateFacing{sx * forward.x + sy * forward.y, sx * side.x + sy * side.y};
}

}  // namespace

std::int64_t SimMatch::_plot_gate_local_tie_key(std::int64_t plot, std::int64_t gate) const {
    if (_uses_legacy_roster_rng_contract() || plot < 0 || plot >= _plot_count() || !valid_gate(gate)) {
        return gate;
    }
    const GateFacing facing =
        gate_facing(_plots.centers_mu[static_cast<std::size_t>(plot)], _plots.map_width_mu, _plots.map_height_mu, gate);
    return (2 - facing.forward_dot) * 8 + (facing.side_dot + 2);
}

std::int64_t SimMatch::_plot_gate_combat_identity_key(std::int64_t plot, std::int64_t gate) const {
    if (_uses_legacy_roster_rng_contract() || plot < 0 || plot >= _plot_count() || !valid_gate(gate)) {
        return gate;
    }
    const GateFacing facing =
        gate_facing(_plots.centers_mu[static_cast<std::size_t>(plot)], _plots.map_width_mu, _plots.map_height_mu, gate);
    // Gates mirrored across the forward axis share a key.
    return (2 - facing.forward_dot) * 8 + abs64(facing.side_dot);
}

std::int64_t SimMatch::_plot_local_route_tie_key(std::int64_t owner_id, std::int64_t plot) const {
    const BaseState* garage = state.get_base(owner_id);
    if (garage == nullptr || plot < 0 || plot >= _plot_count()) {
        return plot;
    }
    const std::int64_t width = _plots.map_width_mu;
    const std::int64_t height = _plots.map_height_mu;
    MuPoint forward{FixedMath::sign(width / 2 - garage->x), FixedMath::sign(height / 2 - garage->y)};
    if (const BasePackageConfig* package = _match_base_package(owner_id)) {
        if (!package->spawn_positions.empty()) {
            const Tile& spawn = package->spawn_positions.front();
            forward = MuPoint{FixedMath::sign(static_cast<std::int64_t>(spawn.x) - package->main_core_position.x),
                              FixedMath::sign(static_cast<std::int64_t>(spawn.y) - package->main_core_position.y)};
        }
    }
    if (forward.x == 0 && forward.y == 0) {
        forward.y = 1;
    }
    const MuPoint side{-forward.y, forward.x};
    const MuPoint& c = _plots.centers_mu[static_cast<std::size_t>(plot)];
    const std::int64_t delta_x = c.x - garage->x;
    const std::int64_t delta_y = c.y - garage->y;
    const std::int64_t local_forward = delta_x * forward.x + delta_y * forward.y;
    const std::int64_t local_side = delta_x * side.x + delta_y * side.y;
    const std::int64_t span = width + height;
    return (local_forward + span) * (span + 1) + local_side + span;
}

}  // namespace qv
