#pragma once
// How high the visible terrain stands above the ground plane at a map point:
// the authored arena's exported terrain cached as a regular grid (so feet and
// props touch the rendered surface), else the analytic model of the same
// arena, else, on other plateau maps, the procedural hill profiles. Flat (0)
// on a map without plateau plots.
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "presentation/world/authored_arena_height.hpp"

namespace qv {
namespace engine {
class Node3D;
}

class TerrainHeight {
public:
    static constexpr double AUTHORED_ARENA_GRID_STEP_WORLD = AuthoredArenaHeight::GRID_STEP_WORLD;
    static constexpr double AUTHORED_ARENA_TOP_RADIUS_WORLD = AuthoredArenaHeight::TOP_RADIUS_WORLD;
    static constexpr double AUTHORED_ARENA_FOOT_RADIUS_WORLD = AuthoredArenaHeight::FOOT_RADIUS_WORLD;
    static constexpr double PLATEAU_HEIGHT_WORLD = AuthoredArenaHeight::PLATEAU_HEIGHT_WORLD;
    static constexpr double GRID_EDGE_TOLERANCE = 0.001;
    static constexpr const char* TERRAIN_MESH_NAME = "AuthoredArenaV2ContinuousTerrain";

    // Height of one procedural hill for an offset in mu from its plateau
    // centre and the hill's index, in [0, 2.85].
    using HillProfile = std::function<double(const glm::dvec2& offset_mu, std::size_t hill_index)>;

    // The frame of the match: map size and plateau centres in mu, in plot order.
    void configure(const glm::dvec2& map_size_mu, std::vector<glm::dvec2> plateau_centers_mu);
    // The lanes-and-hills layer supplies the procedural profile; until then
    // procedural plateau maps stand flat.
    void set_hill_profile(HillProfile profile) { _hill_profile = std::move(profile); }

    double terrain_height_world(double x_mu, double y_mu) const;
    // The 12-plot arena: 12 plateau centres on a map of 192 by 136 world units.
    bool uses_authored_foundry_arena(const glm::dvec2& map_world_size) const;

    // Builds the grid from the arena's continuous terrain mesh; leaves no
    // grid (with a logged warning) when the mesh is not a complete grid.
    void cache_authored_terrain_surface(engine::Node3D* arena);
    void clear_grid();
    // NaN without a grid or off it.
    double sample_cached_authored_terrain_height(double x_mu, double y_mu) const;
    double authored_arena_height_world(double x_mu, double y_mu) const;

    bool has_grid() const { return !_heights.empty(); }
    glm::ivec2 grid_size() const { return _grid_size; }
    glm::dvec2 grid_origin() const { return _grid_origin; }
    glm::dvec2 grid_step() const { return _grid_step; }

private:
    glm::dvec2 _map_size_mu{0.0, 0.0};
    std::vector<glm::dvec2> _centers;
    std::vector<std::pair<double, double>> _center_pairs;
    HillProfile _hill_profile;
    bool _authored_arena = false;

    // Row-major: index = row * columns + column; rows along world z.
    std::vector<float> _heights;
    glm::ivec2 _grid_size{0, 0};
    glm::dvec2 _grid_origin{0.0, 0.0};
    glm::dvec2 _grid_step{0.0, 0.0};
};

}  // namespace qv
