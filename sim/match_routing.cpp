// Terrain routing: where a unit heads this tick on its way across plateau plots.
//
// The answer is only the immediate goal (a gate's foot or top, a spoke around
// a cliff ring, a point off the cliff, or the target itself); the step and the
// terrain test of that step belong to the movement rules. The rule lists are
// evaluated left to right and stop at the first deciding term: gate seals are
// memoised by their first ask in a tick, so the order of asks is behaviour.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/segment_from_centre.hpp"
#include "sim/terrain_reals.hpp"

namespace qv {

namespace {

constexpr std::int64_t GATE_COUNT = Balance::BARRICADE_SLOTS;
constexpr std::int64_t GATE_GUARD_R2 = FixedMath::square(Balance::BASE_PLOT_GATE_GUARD_RADIUS_MU);

bool valid_gate(std::int64_t gate) { return gate >= 0 && gate < GATE_COUNT; }

// A direction in single precision: every product, sum and the root rounded
// to 32 bits, so every platform lands on the same lane and escape points.
struct UnitVectorF {
    float x = 0.0f;
    float y = 0.0f;
};

UnitVectorF normalised_f(std::int64_t x, std::int64_t y) {
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float xx = fx * fx;
    const float yy = fy * fy;
    const float s = xx + yy;
    const float l = std::sqrt(s);
    if (!(l > 0.0f)) {
        return {};
    }
    const float nx = fx / l;
    const float ny = fy / l;
    return {nx, ny};
}

}  // namespace

// ---- immediate goal ----

std::pair<std::int64_t, std::int64_t> SimMatch::_terrain_route_target(UnitState& u, std::int64_t tx,
                                                                      std::int64_t ty,
                                                                      bool allow_sealed_gate_target) {
    if (!_plots.built) {
        _ensure_plot_cache();  // once per engine: the check stays inline
    }
    const std::int64_t plot_count = _plot_count();
    const std::int64_t owner = u.owner_id;
    const bool legacy = _uses_legacy_roster_rng_contract();

    // A commitment to leave by a gate lasts while the unit is still near that plot,
    // its target is not on it, and the gate stays open to it.
    if (u.nav_gate_plot >= 0) {
        const bool keep = u.nav_gate_plot < plot_count && valid_gate(u.nav_gate) &&
                          _plot_within_outer_cliff_envelope(u.nav_gate_plot, u.x, u.y) &&
                          !_plot_radially_inside(u.nav_gate_plot, tx, ty) &&
                          _gate_passable(u.nav_gate_plot, u.nav_gate, owner);
        if (!keep) {
            u.nav_gate_plot = -1;
            u.nav_gate = -1;
        }
    }

    // One pass over the plots: standing in solid cliff outranks every other rule
    // (get off it first); otherwise collect the candidate plots, in index order.
    constexpr std::int64_t PLATEAU_R2 = FixedMath::square(Balance::BASE_PLOT_HALF_EXTENT_MU);
    constexpr std::int64_t ENVELOPE_R2 = FixedMath::square(Balance::BASE_PLOT_CLIFF_OUTER_RADIUS_MU);
    constexpr std::int64_t REACH = Balance::BASE_PLOT_CLIFF_OUTER_RADIUS_MU;
    const std::int64_t ux = u.x;
    const std::int64_t uy = u.y;
    const std::int64_t min_x = std::min(ux, tx);
    const std::int64_t max_x = std::max(ux, tx);
    const std::int64_t min_y = std::min(uy, ty);
    const std::int64_t max_y = std::max(uy, ty);
    // The scratch holds a slot per plot (reused, never shrunk): candidates are
    // written in place, with no growth check per plot.
    if (_routing.candidates.size() < static_cast<std::size_t>(plot_count)) {
        _routing.candidates.resize(static_cast<std::size_t>(plot_count));
        _routing.plot_order.resize(static_cast<std::size_t>(plot_count));
    }
    RoutingScratch::PlotCandidate* const candidates = _routing.candidates.data();
    std::uint32_t* const plot_order = _routing.plot_order.data();
    std::size_t candidate_count = 0;
    _routing.candidate_count = 0;
    _routing.order_count = 0;
    // The plots the box reaches (a mask for the first 63), then any past them
    // one by one: index order either way. The legacy rules look at every plot.
    constexpr std::int64_t MASKED_PLOTS = 63;
    // The mask is exact: only the plots past it need the box test here.
    PlotMaskWalk walk(legacy ? 0 : _plots.reach_mask(min_x, max_x, min_y, max_y),
                      legacy ? 0 : std::min(plot_count, MASKED_PLOTS), plot_count);
    std::int64_t reached_plot = 0;
    while (walk.next(reached_plot)) {
        const std::int64_t plot = reached_plot;
        const MuPoint c = _plots.centers_mu[static_cast<std::size_t>(plot)];
        // Tested first, as it decides alone: a box that misses the reach
        // leaves the unit outside the envelope, so no escape either.
        if (!legacy && plot >= MASKED_PLOTS &&
            (max_x < c.x - REACH || min_x > c.x + REACH || max_y < c.y - REACH || min_y > c.y + REACH)) {
            continue;
        }
        const std::int64_t dx = ux - c.x;
        const std::int64_t dy = uy - c.y;
        const std::int64_t r2 = dx * dx + dy * dy;
        const std::int64_t corridor = _plot_gate_from_boundary_vector(dx, dy);
        if (r2 >= PLATEAU_R2 && r2 < ENVELOPE_R2 && corridor < 0) {
            u.nav_detour_plot = -1;
            u.nav_detour_spoke = -1;
            const MuPoint escape = _plot_cliff_escape_point(plot, ux, uy);
            return {escape.x, escape.y};
        }
        candidates[candidate_count++] =
            RoutingScratch::PlotCandidate{plot, r2, corridor, RoutingScratch::TARGET_GATE_UNKNOWN, false};
    }
    _routing.candidate_count = candidate_count;
    if (candidate_count == 0) {
        u.nav_detour_plot = -1;
        u.nav_detour_spoke = -1;
        return {tx, ty};
    }
    std::int64_t containing = -1;
    for (std::size_t i = 0; i < candidate_count; ++i) {
        if (candidates[i].unit_r2 < PLATEAU_R2) {
            containing = candidates[i].plot;
            break;
        }
    }

    // The order the plots are examined in, each at most once.
    std::size_t order_count = 0;
    const auto list_candidate = [candidates, plot_order, &order_count](std::size_t index) {
        RoutingScratch::PlotCandidate& candidate = candidates[index];
        if (!candidate.listed) {
            candidate.listed = true;
            plot_order[order_count++] = static_cast<std::uint32_t>(index);
        }
    };
    if (candidate_count == 1) {
        // Every rule below lists a lone candidate, and listing is free of effects.
        list_candidate(0);
    } else if (legacy) {
        for (std::size_t i = 0; i < candidate_count; ++i) {
            if (candidates[i].unit_r2 < PLATEAU_R2) {
                list_candidate(i);
            }
        }
        for (std::size_t i = 0; i < candidate_count; ++i) {
            list_candidate(i);
        }
    } else {
        // The containing plot is the first candidate on whose plateau the unit
        // stands, so listing the plateau plots in order lists it first.
        if (allow_sealed_gate_target) {
            for (std::size_t i = 0; i < candidate_count; ++i) {
                if (candidates[i].unit_r2 < PLATEAU_R2) {
                    list_candidate(i);
                    break;
                }
            }
            for (std::size_t i = 0; i < candidate_count; ++i) {
                candidates[i].target_gate = _plot_gate_guarding_point(candidates[i].plot, tx, ty);
                if (candidates[i].target_gate >= 0) {
                    list_candidate(i);
                }
            }
        }
        for (std::size_t i = 0; i < candidate_count; ++i) {
            if (candidates[i].unit_r2 < PLATEAU_R2) {
                list_candidate(i);
            }
        }
        // Nearest first: first the plots whose envelope holds the unit, then the rest.
        // Each group is the unlisted candidates by distance, then route tie key,
        // then index: inserted one by one in index order, each after every one
        // not farther, so equal keys keep index order.
        const auto nearer = [this, candidates, owner](std::size_t a, std::size_t b) {
            const RoutingScratch::PlotCandidate& x = candidates[a];
            const RoutingScratch::PlotCandidate& y = candidates[b];
            return x.unit_r2 < y.unit_r2 ||
                   (x.unit_r2 == y.unit_r2 &&
                    _plot_local_route_tie_key(owner, x.plot) < _plot_local_route_tie_key(owner, y.plot));
        };
        for (const bool envelope_only : {true, false}) {
            const std::size_t group_start = order_count;
            for (std::size_t i = 0; i < candidate_count; ++i) {
                RoutingScratch::PlotCandidate& candidate = candidates[i];
                if (candidate.listed || (envelope_only && candidate.unit_r2 >= ENVELOPE_R2)) {
                    continue;
                }
                candidate.listed = true;
                std::size_t at = order_count++;
                while (at > group_start && nearer(i, plot_order[at - 1])) {
                    plot_order[at] = plot_order[at - 1];
                    --at;
                }
                plot_order[at] = static_cast<std::uint32_t>(i);
            }
        }
    }

    // The unit key is a hash under the fair contract: take it only when a lane is needed.
    bool have_key = false;
    std::int64_t unit_key = 0;
    const auto key = [&]() {
        if (!have_key) {
            unit_key = _detour_unit_key(u);
            have_key = true;
        }
        return unit_key;
    };
    const auto as_pair = [](MuPoint p) { return std::pair<std::int64_t, std::int64_t>{p.x, p.y}; };

    // Under these rules a unit on a ramp walks to its foot unless it climbs to a target up there.
    const bool ramps_closed = !legacy && !allow_sealed_gate_target;
    _routing.order_count = order_count;
    for (std::size_t position = 0; position < order_count; ++position) {
        const RoutingScratch::PlotCandidate candidate = candidates[plot_order[position]];
        const std::int64_t plot = candidate.plot;
        const std::int64_t corridor = candidate.corridor;
        const bool unit_on_plateau = candidate.unit_r2 < PLATEAU_R2;

        // A: a unit on a ramp walks to its foot unless it is climbing to a target up there,
        // or its target stands on the same ramp (the foot would lead straight back to it).
        if (ramps_closed && !unit_on_plateau && candidate.unit_r2 < ENVELOPE_R2 &&
            corridor >= 0 && !(_plot_radially_inside(plot, tx, ty) && _gate_passable(plot, corridor, owner)) &&
            !_plot_point_on_ramp(plot, corridor, tx, ty)) {
            return as_pair(_plot_outer_gate_approach(plot, corridor, key()));
        }

        // B: committed and already in the gate's mouth: down the ramp.
        if (!allow_sealed_gate_target && plot == u.nav_gate_plot && corridor == u.nav_gate &&
            candidate.unit_r2 >= FixedMath::square(PLOT_INNER_APPROACH_RADIUS_MU)) {
            return as_pair(_plot_outer_gate_approach(plot, u.nav_gate, key()));
        }

        // C: a target at a gate is reached by that gate's ramp.
        if (legacy || allow_sealed_gate_target) {
            const std::int64_t target_gate = candidate.target_gate != RoutingScratch::TARGET_GATE_UNKNOWN
                                                 ? candidate.target_gate
                                                 : _plot_gate_guarding_point(plot, tx, ty);
            if (target_gate >= 0) {
                if (unit_on_plateau || corridor == target_gate) {
                    return {tx, ty};
                }
                const MuPoint foot = _plot_outer_gate_approach(plot, target_gate, key());
                if (_segment_crosses_illegal_radial_cliff(plot, owner, u.x, u.y, foot.x, foot.y)) {
                    return as_pair(_plot_detour_waypoint(plot, u, foot.x, foot.y));
                }
                return as_pair(foot);
            }
        }

        // The cliff test of the way to the target and the ring test of rule F
        // share one look at the segment from the centre (the box reaches the
        // plot unless the legacy rules listed it regardless).
        const MuPoint c = _plots.centers_mu[static_cast<std::size_t>(plot)];
        const std::int64_t target_r2 = FixedMath::dist_sq(c.x, c.y, tx, ty);
        const bool inside_from = unit_on_plateau;
        const bool inside_target = target_r2 < PLATEAU_R2;
        const SegmentFromCentre segment(c, u.x, u.y, tx, ty, CIRCLE_CLEARANCE_MU, candidate.unit_r2, target_r2);
        const bool outer_clear = segment.clear_of(Balance::BASE_PLOT_CLIFF_OUTER_RADIUS_MU);
        const bool inner_clear = segment.clear_of(Balance::BASE_PLOT_HALF_EXTENT_MU);
        const bool box_missed = legacy && (max_x < c.x - REACH || min_x > c.x + REACH || max_y < c.y - REACH ||
                                           min_y > c.y + REACH);
        const bool blocked = !box_missed && !(outer_clear && inner_clear) &&
                             _radial_cliff_crossings_block(plot, owner, u.x, u.y, tx, ty, outer_clear, inner_clear);

        // D: leaving the plot through a gate, remembered until the unit is clear of it.
        if (inside_from && !inside_target && blocked) {
            const std::int64_t gate = plot == u.nav_gate_plot
                                          ? u.nav_gate
                                          : _best_plot_gate_avoiding_entry_reversal(plot, u, tx, ty, true);
            if (gate >= 0) {
                u.nav_gate_plot = plot;
                u.nav_gate = gate;
                return as_pair(_plot_gate_exit_step(plot, gate, u, key()));
            }
            // Every gate is closed to the unit: treat the plot as one to pass.
        }

        // E: entering the plot up the best open ramp, or waiting at the foot of a sealed one.
        if (!inside_from && inside_target && blocked) {
            std::int64_t gate = _best_plot_gate_for_route(plot, u, tx, ty, true);
            const bool open = gate >= 0;
            if (!open) {
                gate = _best_plot_gate_for_route(plot, u, tx, ty, false);
            }
            const MuPoint foot = _plot_outer_gate_approach(plot, gate, key());
            MuPoint goal = foot;
            if (open && corridor == gate) {
                goal = _plot_inner_gate_approach(plot, gate, key());
            } else if (_segment_crosses_illegal_radial_cliff(plot, owner, u.x, u.y, foot.x, foot.y) ||
                       (ramps_closed && _passing_way_enters_plot_ring(plot, u.x, u.y, foot.x, foot.y))) {
                // A chord from one ramp's foot to another's runs over solid cliff between them.
                goal = _plot_detour_waypoint_for(plot, u, foot.x, foot.y, ramps_closed);
            }
            goal = _route_candidate_respecting_containing_plot(u, containing, plot, goal);
            if (!legacy) {
                goal = _route_candidate_around_nearer_plots(u, position, containing, goal, ramps_closed);
            }
            return as_pair(goal);
        }

        // F: passing the plot around its ring. Where the ramp exit above turns passing
        // units back, a way along the gate corridors is no way through: circle as well.
        if (blocked || (ramps_closed && candidate.unit_r2 >= ENVELOPE_R2 && target_r2 >= ENVELOPE_R2 &&
                        !outer_clear && _outer_ring_crossed(c, u.x, u.y, tx, ty))) {
            const MuPoint waypoint = _plot_detour_waypoint_for(plot, u, tx, ty, ramps_closed);
            return as_pair(_route_candidate_respecting_containing_plot(u, containing, plot, waypoint));
        }
    }

    u.nav_detour_plot = -1;
    u.nav_detour_spoke = -1;
    return {tx, ty};
}

std::int64_t SimMatch::_plot_gate_guarding_point(std::int64_t plot, std::int64_t x, std::int64_t y) const {
    for (std::int64_t gate = 0; gate < GATE_COUNT; ++gate) {
        const MuPoint gp = _plot_gate_point(plot, gate);
        if (FixedMath::dist_sq(gp.x, gp.y, x, y) <= GATE_GUARD_R2) {
            return gate;
        }
    }
    return -1;
}

SimMatch::MuPoint SimMatch::_route_candidate_respecting_containing_plot(const UnitState& u,
                                                                        std::int64_t containing_plot,
                                                                        std::int64_t candidate_plot,
                                                                        MuPoint candidate) {
    // A unit on its own plateau leaves it before heading for a point beyond another plot.
    if (containing_plot < 0 || containing_plot >= _plot_count() || containing_plot == candidate_plot ||
        _plot_radially_inside(containing_plot, candidate.x, candidate.y) ||
        !_segment_crosses_illegal_radial_cliff(containing_plot, u.owner_id, u.x, u.y, candidate.x, candidate.y)) {
        return candidate;
    }
    const std::int64_t gate = _best_plot_gate_for_route(containing_plot, u, candidate.x, candidate.y, true);
    if (gate < 0) {
        return candidate;
    }
    return _plot_gate_exit_step(containing_plot, gate, u, _detour_unit_key(u));
}

SimMatch::MuPoint SimMatch::_route_candidate_around_nearer_plots(UnitState& u, std::size_t examined,
                                                                 std::int64_t containing_plot, MuPoint q,
                                                                 bool ramps_closed) {
    // Their rules did not fire for the target itself; left alone they would fire
    // for the steps toward `q` and turn the unit back and forth. Nearest first.
    for (std::size_t position = 0; position < examined && position < _routing.order_count; ++position) {
        const std::int64_t plot = _routing.candidates[_routing.plot_order[position]].plot;
        if (plot == containing_plot) {
            continue;
        }
        if (_segment_crosses_illegal_radial_cliff(plot, u.owner_id, u.x, u.y, q.x, q.y) ||
            (ramps_closed && _passing_way_enters_plot_ring(plot, u.x, u.y, q.x, q.y))) {
            return _plot_detour_waypoint_for(plot, u, q.x, q.y, ramps_closed);
        }
    }
    return q;
}

SimMatch::MuPoint SimMatch::_plot_gate_exit_step(std::int64_t plot, std::int64_t gate, const UnitState& u,
                                                 std::int64_t unit_key) const {
    const MuPoint c = _plots.centers_mu[static_cast<std::size_t>(plot)];
    const bool in_mouth = _plot_gate_from_boundary_vector(u.x - c.x, u.y - c.y) == gate &&
                          FixedMath::dist(c.x, c.y, u.x, u.y) >= PLOT_INNER_APPROACH_RADIUS_MU;
    if (in_mouth) {
        return _plot_outer_gate_approach(plot, gate, unit_key);
    }
    const MuPoint top = _plot_inner_gate_approach(plot, gate, unit_key);
    if (FixedMath::dist(u.x, u.y, top.x, top.y) > Balance::MOVE_ORDER_ARRIVE_MU) {
        return top;
    }
    return _plot_outer_gate_approach(plot, gate, unit_key);
}

// ---- gate choice ----

std::int64_t SimMatch::_cheapest_plot_gate(std::int64_t plot, const UnitState& u, std::int64_t tx, std::int64_t ty,
                                           bool require_passable, std::int64_t excluded_gate) {
    if (plot < 0 || plot >= _plot_count()) {
        return -1;
    }
    std::int64_t best = -1;
    std::int64_t best_cost = 0;
    for (std::int64_t gate = 0; gate < GATE_COUNT; ++gate) {
        if (gate == excluded_gate || (require_passable && !_gate_passable(plot, gate, u.owner_id))) {
            continue;
        }
        const MuPoint gp = _plot_gate_point(plot, gate);
        const std::int64_t cost = FixedMath::dist(u.x, u.y, gp.x, gp.y) + FixedMath::dist(gp.x, gp.y, tx, ty);
        if (best < 0 || cost < best_cost ||
            (cost == best_cost && _plot_gate_local_tie_key(plot, gate) < _plot_gate_local_tie_key(plot, best))) {
            best = gate;
            best_cost = cost;
        }
    }
    return best;
}

std::int64_t SimMatch::_best_plot_gate_for_route(std::int64_t plot, const UnitState& u, std::int64_t tx,
                                                 std::int64_t ty, bool require_passable) {
    return _cheapest_plot_gate(plot, u, tx, ty, require_passable, -1);
}

std::int64_t SimMatch::_best_plot_gate_avoiding_entry_reversal(std::int64_t plot, const UnitState& u,
                                                               std::int64_t tx, std::int64_t ty,
                                                               bool require_passable) {
    const std::int64_t normal = _best_plot_gate_for_route(plot, u, tx, ty, require_passable);
    if (normal < 0) {
        return normal;
    }
    // Just inside a gate with the target beyond the centre: that gate would walk it straight back out.
    const MuPoint c = _plots.centers_mu[static_cast<std::size_t>(plot)];
    if (_plot_gate_from_boundary_vector(u.x - c.x, u.y - c.y) != normal) {
        return normal;
    }
    const std::int64_t r = FixedMath::dist(c.x, c.y, u.x, u.y);
    if (r < PLOT_ENTRY_REVERSAL_INNER_MU || r >= Balance::BASE_PLOT_HALF_EXTENT_MU) {
        return normal;
    }
    const MuPoint gp = _plot_gate_point(plot, normal);
    if ((gp.x - c.x) * (tx - c.x) + (gp.y - c.y) * (ty - c.y) > 0) {
        return normal;
    }
    const std::int64_t other = _cheapest_plot_gate(plot, u, tx, ty, require_passable, normal);
    return other >= 0 ? other : normal;
}

// ---- approach points ----

namespace {

// The approach point of a gate on one lane at one radius from the plot centre.
SimMatch::MuPoint gate_lane_point(const SimMatch::MuPoint& c, std::int64_t gate, std::int64_t lane,
                                  std::int64_t lane_spacing, std::int64_t radius) {
    const MuOffset offset = Balance::BARRICADE_SLOT_OFFSETS_MU[static_cast<std::size_t>(gate)];
    const UnitVectorF outward = normalised_f(offset.x, offset.y);
    const float lane_offset = static_cast<float>(lane * lane_spacing);
    const float lateral_x = -outward.y * lane_offset;
    const float lateral_y = outward.x * lane_offset;

    const auto r = static_cast<double>(radius);
    const double px = static_cast<double>(outward.x) * r + static_cast<double>(lateral_x);
    const double py = static_cast<double>(outward.y) * r + static_cast<double>(lateral_y);
    return {c.x + SimMatch::_round_real_to_mu(px), c.y + SimMatch::_round_real_to_mu(py)};
}

}  // namespace

void SimMatch::_pack_plot_gate_approaches() {
    const std::int64_t plots = _plot_count();
    _plots.lane_parity.assign(static_cast<std::size_t>(plots), 1);
    _plots.gate_approaches.assign(
        static_cast<std::size_t>(plots * GATE_COUNT) * PlotTable::APPROACH_RADII * PlotTable::APPROACH_LANES, MuPoint{});
    const std::array<std::int64_t, PlotTable::APPROACH_RADII> radii = {PLOT_OUTER_APPROACH_RADIUS_MU,
                                                                       PLOT_INNER_APPROACH_RADIUS_MU};
    for (std::int64_t plot = 0; plot < plots; ++plot) {
        const MuPoint c = _plots.centers_mu[static_cast<std::size_t>(plot)];
        const std::int64_t dx = _plots.map_width_mu / 2 - c.x;
        const std::int64_t dy = _plots.map_height_mu / 2 - c.y;
        _plots.lane_parity[static_cast<std::size_t>(plot)] =
            (dx == 0 || dy == 0) ? 0 : FixedMath::sign(dx) * FixedMath::sign(dy);
        for (std::int64_t gate = 0; gate < GATE_COUNT; ++gate) {
            for (std::size_t radius = 0; radius < PlotTable::APPROACH_RADII; ++radius) {
                for (std::int64_t lane = -2; lane <= 2; ++lane) {
                    _plots.gate_approaches[PlotTable::gate_approach_slot(plot, gate, radius, lane)] =
                        gate_lane_point(c, gate, lane, PLOT_GATE_LANE_SPACING_MU, radii[radius]);
                }
            }
        }
    }
}

SimMatch::MuPoint SimMatch::_plot_gate_approach(std::int64_t plot, std::int64_t gate, std::int64_t unit_key,
                                                std::int64_t radius) const {
    if (plot < 0 || plot >= _plot_count() || !valid_gate(gate)) {
        return {};
    }
    // Units spread over five lanes across the ramp; mirrored plots get mirrored lanes.
    const bool legacy = _uses_legacy_roster_rng_contract();
    const std::int64_t lane_key = legacy ? gate : 0;
    // (3K + key) mod 5, reduced first so that no stored key can overflow the product.
    std::int64_t lane = FixedMath::mod_non_negative(3 * FixedMath::mod_non_negative(unit_key, 5) + lane_key, 5) - 2;
    if (!legacy) {
        lane *= _plot_reflection_lane_parity(plot);
    }
    const std::size_t radius_index = radius == PLOT_OUTER_APPROACH_RADIUS_MU   ? 0
                                     : radius == PLOT_INNER_APPROACH_RADIUS_MU ? 1
                                                                               : PlotTable::APPROACH_RADII;
    if (radius_index < PlotTable::APPROACH_RADII) {
        return _plots.gate_approaches[PlotTable::gate_approach_slot(plot, gate, radius_index, lane)];
    }
    return gate_lane_point(_plots.centers_mu[static_cast<std::size_t>(plot)], gate, lane, PLOT_GATE_LANE_SPACING_MU,
                           radius);
}

SimMatch::MuPoint SimMatch::_plot_outer_gate_approach(std::int64_t plot, std::int64_t gate,
                                                      std::int64_t unit_key) const {
    return _plot_gate_approach(plot, gate, unit_key, PLOT_OUTER_APPROACH_RADIUS_MU);
}

SimMatch::MuPoint SimMatch::_plot_inner_gate_approach(std::int64_t plot, std::int64_t gate,
                                                      std::int64_t unit_key) const {
    return _plot_gate_approach(plot, gate, unit_key, PLOT_INNER_APPROACH_RADIUS_MU);
}

SimMatch::MuPoint SimMatch::_plot_cliff_escape_point(std::int64_t plot, std::int64_t x, std::int64_t y) const {
    if (plot < 0 || plot >= _plot_count()) {
        return {x, y};
    }
    const MuPoint c = _plots.centers_mu[static_cast<std::size_t>(plot)];
    if (x == c.x && y == c.y) {
        // No outward direction from the very centre (never on the cliff): stay put.
        return {x, y};
    }
    const UnitVectorF outward = normalised_f(x - c.x, y - c.y);
    const auto r = static_cast<double>(PLOT_OUTER_APPROACH_RADIUS_MU);
    return {c.x + _round_real_to_mu(static_cast<double>(outward.x) * r), c.y + _round_real_to_mu(static_cast<double>(outward.y) * r)};
}

std::int64_t SimMatch::_plot_reflection_lane_parity(std::int64_t plot) const {
    if (plot < 0 || plot >= _plot_count()) {
        return 1;
    }
    return _plots.lane_parity[static_cast<std::size_t>(plot)];
}

SimMatch::MuPoint SimMatch::_plot_spoke_point(std::int64_t plot, std::int64_t spoke) const {
    const MuPoint c = _plots.centers_mu[static_cast<std::size_t>(plot)];
    const MuOffset offset = PLOT_SPOKE_OFFSETS_MU[static_cast<std::size_t>(spoke)];
    return {c.x + offset.x, c.y + offset.y};
}

// ---- detours ----

bool SimMatch::_plot_point_on_ramp(std::int64_t plot, std::int64_t gate, std::int64_t x, std::int64_t y) const {
    if (plot < 0 || plot >= _plot_count()) {
        return false;
    }
    const MuPoint c = _plots.centers_mu[static_cast<std::size_t>(plot)];
    return !_plot_radially_inside(plot, x, y) && _plot_within_outer_cliff_envelope(plot, x, y) &&
           _plot_gate_from_boundary_vector(x - c.x, y - c.y) == gate;
}

bool SimMatch::_passing_way_enters_plot_ring(std::int64_t plot, std::int64_t fx, std::int64_t fy, std::int64_t tx,
                                             std::int64_t ty) const {
    if (plot < 0 || plot >= _plot_count() || _plot_within_outer_cliff_envelope(plot, fx, fy) ||
        _plot_within_outer_cliff_envelope(plot, tx, ty)) {
        return false;
    }
    const MuPoint c = _plots.centers_mu[static_cast<std::size_t>(plot)];
    if (_segment_clear_of_circle(c, Balance::BASE_PLOT_CLIFF_OUTER_RADIUS_MU, fx, fy, tx, ty)) {
        return false;
    }
    return _outer_ring_crossed(c, fx, fy, tx, ty);
}

bool SimMatch::_outer_ring_crossed(const MuPoint& c, std::int64_t fx, std::int64_t fy, std::int64_t tx,
                                   std::int64_t ty) {
    // The same crossings, precision and end filter as the cliff crossing test.
    std::array<SegmentCircleCrossing, 2> crossings{};
    const int count = _segment_circle_crossings(static_cast<float>(c.x), static_cast<float>(c.y),
                                                static_cast<double>(Balance::BASE_PLOT_CLIFF_OUTER_RADIUS_MU), fx,
                                                fy, tx, ty, crossings);
    for (int i = 0; i < count; ++i) {
        const double t = crossings[static_cast<std::size_t>(i)].t;
        if (t >= TerrainReals::CROSSING_T_MIN && t <= TerrainReals::CROSSING_T_MAX) {
            return true;
        }
    }
    return false;
}

SimMatch::MuPoint SimMatch::_plot_detour_waypoint(std::int64_t plot, UnitState& u, std::int64_t tx,
                                                  std::int64_t ty) {
    return _plot_detour_waypoint_for(plot, u, tx, ty, false);
}

SimMatch::MuPoint SimMatch::_plot_detour_waypoint_for(std::int64_t plot, UnitState& u, std::int64_t tx,
                                                      std::int64_t ty, bool ramps_closed) {
    if (plot < 0 || plot >= _plot_count()) {
        return {tx, ty};
    }
    const std::int64_t owner = u.owner_id;
    const MuPoint c = _plots.centers_mu[static_cast<std::size_t>(plot)];

    if (_plot_radially_inside(plot, u.x, u.y)) {
        // From the plateau the way out is just past the best gate, off the ramp's top.
        u.nav_detour_plot = -1;
        u.nav_detour_spoke = -1;
        std::int64_t gate = _best_plot_gate_for_route(plot, u, tx, ty, true);
        if (gate < 0) {
            gate = _best_plot_gate_for_route(plot, u, tx, ty, false);
        }
        const MuOffset offset = Balance::BARRICADE_SLOT_OFFSETS_MU[static_cast<std::size_t>(gate)];
        const std::int64_t out_x = offset.x + FixedMath::sign(offset.x) * PLOT_PASS_THROUGH_CLEARANCE_MU;
        const std::int64_t out_y = offset.y + FixedMath::sign(offset.y) * PLOT_PASS_THROUGH_CLEARANCE_MU;
        const std::int64_t w = _plots.map_width_mu;
        const std::int64_t h = _plots.map_height_mu;
        return {std::clamp<std::int64_t>(c.x + out_x, 0, w), std::clamp<std::int64_t>(c.y + out_y, 0, h)};
    }

    // The cliff test first: it asks the gate seals in their usual order; the ring test asks none.
    const auto way_blocked = [&](std::int64_t fx, std::int64_t fy, std::int64_t gx, std::int64_t gy) {
        return _segment_crosses_illegal_radial_cliff(plot, owner, fx, fy, gx, gy) ||
               (ramps_closed && _passing_way_enters_plot_ring(plot, fx, fy, gx, gy));
    };

    // Circling on the spoke ring: keep heading for the current spoke, advance on arrival.
    if (u.nav_detour_plot == plot && u.nav_detour_spoke >= 0 && u.nav_detour_spoke < PLOT_SPOKE_COUNT) {
        const MuPoint spoke = _plot_spoke_point(plot, u.nav_detour_spoke);
        if (FixedMath::dist(u.x, u.y, spoke.x, spoke.y) > Balance::MOVE_ORDER_ARRIVE_MU) {
            return spoke;
        }
        if (!way_blocked(u.x, u.y, tx, ty)) {
            u.nav_detour_plot = -1;
            u.nav_detour_spoke = -1;
            return {tx, ty};
        }
        u.nav_detour_spoke =
            FixedMath::mod_non_negative(u.nav_detour_spoke + u.nav_detour_direction, PLOT_SPOKE_COUNT);
        return _plot_spoke_point(plot, u.nav_detour_spoke);
    }

    // A new detour: spokes that clear the way to the target first, then the cheaper, then the lower number.
    const std::int64_t w = _plots.map_width_mu;
    const std::int64_t h = _plots.map_height_mu;
    std::int64_t best = -1;
    std::int64_t best_cost = 0;
    bool best_clears = false;
    for (std::int64_t k = 0; k < PLOT_SPOKE_COUNT; ++k) {
        const MuPoint s = _plot_spoke_point(plot, k);
        if (s.x < 0 || s.y < 0 || s.x > w || s.y > h || way_blocked(u.x, u.y, s.x, s.y)) {
            continue;
        }
        const std::int64_t first = FixedMath::dist(u.x, u.y, s.x, s.y);
        const bool clears = !way_blocked(s.x, s.y, tx, ty);
        if (first < PLOT_SHORT_FIRST_LEG_MU && !clears) {
            continue;
        }
        const std::int64_t cost = first + FixedMath::dist(s.x, s.y, tx, ty);
        if (best < 0 || (clears && !best_clears) || (clears == best_clears && cost < best_cost)) {
            best = k;
            best_cost = cost;
            best_clears = clears;
        }
    }
    if (best < 0) {
        return {tx, ty};
    }
    u.nav_detour_plot = plot;
    u.nav_detour_spoke = best;
    const MuPoint clockwise = _plot_spoke_point(plot, FixedMath::mod_non_negative(best + 1, PLOT_SPOKE_COUNT));
    const MuPoint counter = _plot_spoke_point(plot, FixedMath::mod_non_negative(best - 1, PLOT_SPOKE_COUNT));
    u.nav_detour_direction = FixedMath::dist(clockwise.x, clockwise.y, tx, ty) <=
                                     FixedMath::dist(counter.x, counter.y, tx, ty)
                                 ? 1
                                 : -1;
    return _plot_spoke_point(plot, best);
}

}  // namespace qv
