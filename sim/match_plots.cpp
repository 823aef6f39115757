// Plateau plots: the plot table, cliffs, gates and their seals, and the
// terrain test of a one-tick step.
#include <cstdlib>

#include "sim/match.hpp"

namespace qv {

// Until the plateau rules land every map is open ground: no plots, nothing blocked.

void SimMatch::_ensure_plot_cache() {
    if (_plots_built) {
        return;
    }
    _plots_built = true;
    _plot_centers_mu.clear();
    _plot_seated_pid.clear();
}

void SimMatch::_reset_plot_tick_memos() {}

SimMatch::MuPoint SimMatch::_plot_gate_point(std::int64_t plot, std::int64_t gate) const {
    (void)plot;
    (void)gate;
    return {};
}

bool SimMatch::_plot_radially_inside(std::int64_t plot, std::int64_t x, std::int64_t y) const {
    (void)plot;
    (void)x;
    (void)y;
    return false;
}

bool SimMatch::_plot_within_outer_cliff_envelope(std::int64_t plot, std::int64_t x, std::int64_t y) const {
    (void)plot;
    (void)x;
    (void)y;
    return false;
}

std::int64_t SimMatch::_plot_gate_from_boundary_vector(std::int64_t dx, std::int64_t dy) {
    (void)dx;
    (void)dy;
    return -1;
}

bool SimMatch::_plot_point_is_solid_cliff(std::int64_t plot, std::int64_t x, std::int64_t y) const {
    (void)plot;
    (void)x;
    (void)y;
    return false;
}

int SimMatch::_segment_circle_crossings(float center_x, float center_y, double radius, std::int64_t fx,
                                        std::int64_t fy, std::int64_t tx, std::int64_t ty,
                                        std::array<SegmentCircleCrossing, 2>& out) {
    (void)center_x;
    (void)center_y;
    (void)radius;
    (void)fx;
    (void)fy;
    (void)tx;
    (void)ty;
    (void)out;
    return 0;
}

bool SimMatch::_segment_crosses_illegal_radial_cliff(std::int64_t plot, std::int64_t owner_id, std::int64_t fx,
                                                     std::int64_t fy, std::int64_t tx, std::int64_t ty) {
    (void)plot;
    (void)owner_id;
    (void)fx;
    (void)fy;
    (void)tx;
    (void)ty;
    return false;
}

BarricadeState* SimMatch::_gate_seal_barricade(std::int64_t plot, std::int64_t gate) {
    (void)plot;
    (void)gate;
    return nullptr;
}

std::int64_t SimMatch::_gate_blocking_pid(std::int64_t plot, std::int64_t gate) {
    const BarricadeState* seal = _gate_seal_barricade(plot, gate);
    return seal != nullptr ? seal->player_id : -1;
}

bool SimMatch::_gate_passable(std::int64_t plot, std::int64_t gate, std::int64_t owner_id) {
    (void)plot;
    (void)gate;
    (void)owner_id;
    return true;
}

std::int64_t SimMatch::_passable_plot_mask_for_owner(std::int64_t owner_id) {
    (void)owner_id;
    return 0;
}

std::int64_t SimMatch::_plot_inside_mask_for_position(std::int64_t x, std::int64_t y) {
    return _compute_plot_inside_mask(x, y);
}

std::int64_t SimMatch::_compute_plot_inside_mask(std::int64_t x, std::int64_t y) const {
    (void)x;
    (void)y;
    return 0;
}

bool SimMatch::_terrain_blocks_step(std::int64_t owner_id, std::int64_t fx, std::int64_t fy, std::int64_t tx,
                                    std::int64_t ty) {
    (void)owner_id;
    (void)fx;
    (void)fy;
    (void)tx;
    (void)ty;
    return false;
}

std::int64_t SimMatch::_plot_gate_local_tie_key(std::int64_t plot, std::int64_t gate) const {
    (void)plot;
    return gate;
}

std::int64_t SimMatch::_plot_gate_combat_identity_key(std::int64_t plot, std::int64_t gate) const {
    (void)plot;
    return gate;
}

std::int64_t SimMatch::_plot_local_route_tie_key(std::int64_t owner_id, std::int64_t plot) const {
    (void)owner_id;
    return plot;
}

}  // namespace qv
