#pragma once
// The one mapping between map units (integers in snapshots, 1000 to a tile,
// corner (0, 0) in the north-west) and the world units the scene draws in,
// and the frame it needs: the map size, the box the camera focus stays in and
// the plateau centres the terrain rises on. Resolved once at start-up from
// the host's configuration (or the 12-plot arena for a server-run match) and
// fixed for the match.
#include <vector>

#include <glm/glm.hpp>

#include "sim/balance.hpp"
#include "sim/content/map_config.hpp"
#include "sim/match_config.hpp"

namespace qv {

class MapFrame {
public:
    static constexpr double MU_TO_WORLD = 0.002;
    static constexpr double GROUND_Y = 0.0;
    static constexpr double DEFAULT_MAP_SIZE_MU = static_cast<double>(Balance::MAP_SIZE_MU);

    // Reals in mu; pairs are (x, y).
    glm::dvec2 map_size_mu{DEFAULT_MAP_SIZE_MU, DEFAULT_MAP_SIZE_MU};
    glm::dvec2 camera_bounds_min_mu{0.0, 0.0};
    glm::dvec2 camera_bounds_max_mu{DEFAULT_MAP_SIZE_MU, DEFAULT_MAP_SIZE_MU};
    // Set once here, to the centre of the camera bounds; the camera owns it after.
    glm::dvec2 camera_focus_mu{DEFAULT_MAP_SIZE_MU * 0.5, DEFAULT_MAP_SIZE_MU * 0.5};
    // One per base package of the map, in package (slot) order; empty without plateau plots.
    std::vector<glm::dvec2> plateau_centers_mu;

    // The whole frame. `host_config` is the host's configuration (none for a
    // server-run match); `remote_host` picks the arena's frame when there is none.
    void resolve_map_size_mu(const MatchConfig* host_config, bool remote_host);
    void resolve_camera_bounds_mu(const MapConfig* map);
    void resolve_plateau_plots(const MatchConfig* host_config, bool remote_host);
    // The 12-plot arena for a remote host, else none.
    static const MapConfig* remote_map_config(bool remote_host);

    // World position of a map point on flat ground; the scene adds the
    // terrain height. Off-map points map off the map.
    glm::vec3 flat_world_pos(double x_mu, double y_mu) const;
    glm::dvec2 mu_from_world(const glm::vec3& world) const;
    glm::dvec2 mu_from_world_unclamped(const glm::vec3& world) const;
    // The map's size in world units (width along x, depth along z).
    glm::dvec2 map_world_size() const { return map_size_mu * MU_TO_WORLD; }
};

}  // namespace qv
