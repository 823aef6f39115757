// Terrain routing: where a unit heads this tick on its way across plateau plots.
#include "sim/match.hpp"

namespace qv {

// Until the routing rules land the immediate goal is the target itself.

std::pair<std::int64_t, std::int64_t> SimMatch::_terrain_route_target(UnitState& u, std::int64_t tx,
                                                                      std::int64_t ty,
                                                                      bool allow_sealed_gate_target) {
    (void)u;
    (void)allow_sealed_gate_target;
    return {tx, ty};
}

SimMatch::MuPoint SimMatch::_route_candidate_respecting_containing_plot(const UnitState& u,
                                                                        std::int64_t containing_plot,
                                                                        std::int64_t candidate_plot,
                                                                        MuPoint candidate) {
    (void)u;
    (void)containing_plot;
    (void)candidate_plot;
    return candidate;
}

std::int64_t SimMatch::_best_plot_gate_for_route(std::int64_t plot, const UnitState& u, std::int64_t tx,
                                                 std::int64_t ty, bool require_passable) {
    (void)plot;
    (void)u;
    (void)tx;
    (void)ty;
    (void)require_passable;
    return -1;
}

std::int64_t SimMatch::_best_plot_gate_avoiding_entry_reversal(std::int64_t plot, const UnitState& u,
                                                               std::int64_t tx, std::int64_t ty,
                                                               bool require_passable) {
    return _best_plot_gate_for_route(plot, u, tx, ty, require_passable);
}

SimMatch::MuPoint SimMatch::_plot_outer_gate_approach(std::int64_t plot, std::int64_t gate,
                                                      std::int64_t unit_key) const {
    (void)unit_key;
    return _plot_gate_point(plot, gate);
}

SimMatch::MuPoint SimMatch::_plot_inner_gate_approach(std::int64_t plot, std::int64_t gate,
                                                      std::int64_t unit_key) const {
    (void)unit_key;
    return _plot_gate_point(plot, gate);
}

SimMatch::MuPoint SimMatch::_plot_cliff_escape_point(std::int64_t plot, std::int64_t x, std::int64_t y) const {
    (void)plot;
    return {x, y};
}

std::int64_t SimMatch::_plot_reflection_lane_parity(std::int64_t plot) const {
    (void)plot;
    return 0;
}

SimMatch::MuPoint SimMatch::_plot_detour_waypoint(std::int64_t plot, UnitState& u, std::int64_t tx,
                                                  std::int64_t ty) {
    (void)plot;
    (void)u;
    return {tx, ty};
}

}  // namespace qv
