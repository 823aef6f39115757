// Route blockers: hostile barricades across a unit's way, sealed plot gates,
// and the side to pass a blocker on.
#include "sim/match.hpp"

namespace qv {

// Until the route-blocker rules land nothing stands in the way.

BarricadeState* SimMatch::_blocking_barricade_for_route(const UnitState& u, std::int64_t target_x,
                                                        std::int64_t target_y) {
    (void)u;
    (void)target_x;
    (void)target_y;
    return nullptr;
}

BarricadeState* SimMatch::_sealed_plot_gate_for_crossing(const UnitState& u, std::int64_t target_x,
                                                         std::int64_t target_y, std::int64_t known_from_mask,
                                                         std::int64_t known_target_mask) {
    (void)u;
    (void)target_x;
    (void)target_y;
    (void)known_from_mask;
    (void)known_target_mask;
    return nullptr;
}

std::pair<std::int64_t, std::int64_t> SimMatch::_detour_waypoint_around_blocker(
    std::int64_t owner_id, std::int64_t start_x, std::int64_t start_y, std::int64_t target_x, std::int64_t target_y,
    const BarricadeState& blocker, std::int64_t unit_id) {
    (void)owner_id;
    (void)start_x;
    (void)start_y;
    (void)blocker;
    (void)unit_id;
    return {target_x, target_y};
}

}  // namespace qv
