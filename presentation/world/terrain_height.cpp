/*
 * Answers how high the terrain stands at a point given in map units, choosing between a cached
 * height grid, an analytic arena model and per-hill profiles. configure comes first, since it sets
 * the map size and centres that the lookups read. cache_authored_terrain_surface turns the arena
 * mesh into a grid, and on the authored arena terrain_height_world falls back to the analytic
 * model when the grid lookup returns NaN.
 */
#include "presentation/world/terrain_height.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/json_text.hpp"
#include "engine/app/log.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "presentation/shell/approx_equal.hpp"
#include "presentation/world/authored_arena_height.hpp"

namespace qv {
namespace {

constexpr double MU_TO_WORLD = AuthoredArenaHeight::MU_TO_WORLD;
constexpr double ARENA_WIDTH_WORLD = 192.0;
constexpr double ARENA_DEPTH_WORLD = 136.0;
constexpr std::size_t ARENA_PLOTS = 12;

// Rounds halves away from zero, as the grid defines its cells.
int round_half_away(double v) { return static_cast<int>(std::round(v)); }

}  // namespace

void TerrainHeight::configure(const glm::dvec2& map_size_mu, std::vector<glm::dvec2> plateau_centers_mu) {
    _map_size_mu = map_size_mu;
    _centers = std::move(plateau_centers_mu);
    _center_pairs.clear();
    for (const glm::dvec2& c : _centers) _center_pairs.emplace_back(c.x, c.y);
    // Runs after _centers is set, because the check reads their number. The answer is kept so that
    // a height lookup only tests a flag.
    _authored_arena = uses_authored_foundry_arena(_map_size_mu * MU_TO_WORLD);
}

bool TerrainHeight::uses_authored_foundry_arena(const glm::dvec2& map_world_size) const {
    return _centers.size() == ARENA_PLOTS && approx_equal(map_world_size.x, ARENA_WIDTH_WORLD) &&
           approx_equal(map_world_size.y, ARENA_DEPTH_WORLD);
}

double TerrainHeight::terrain_height_world(double x_mu, double y_mu) const {
    if (_centers.empty()) return 0.0;
    if (_authored_arena) {
        const double sampled = sample_cached_authored_terrain_height(x_mu, y_mu);
        // NaN means no grid or a point off it; the analytic model then takes over.
        return std::isfinite(sampled) ? sampled : authored_arena_height_world(x_mu, y_mu);
    }
    // Starting at 0 keeps the result from going below the ground plane. Overlapping hills give the
    // highest, not the sum: 1.2 and 2.0 yield 2.0.
    double best = 0.0;
    if (!_hill_profile) return best;
    for (std::size_t i = 0; i < _centers.size(); ++i) {
        const double h = _hill_profile(glm::dvec2(x_mu - _centers[i].x, y_mu - _centers[i].y), i);
        if (std::isfinite(h)) best = std::max(best, h);
    }
    return best;
}

double TerrainHeight::authored_arena_height_world(double x_mu, double y_mu) const {
    return AuthoredArenaHeight::sample_mu(x_mu, y_mu, _map_size_mu.x, _map_size_mu.y, _center_pairs).height;
}

void TerrainHeight::clear_grid() {
    _heights.clear();
    _grid_size = glm::ivec2(0, 0);
    _grid_origin = glm::dvec2(0.0, 0.0);
    _grid_step = glm::dvec2(0.0, 0.0);
}

void TerrainHeight::cache_authored_terrain_surface(engine::Node3D* arena) {
    // Cleared up front, so that each early return below leaves no grid rather than an old one.
    clear_grid();
    if (arena == nullptr) return;
    engine::MeshInstance3D* terrain = nullptr;
    for (engine::Node3D* node : arena->find_children(std::string("*") + TERRAIN_MESH_NAME + "*")) {
        terrain = dynamic_cast<engine::MeshInstance3D*>(node);
        if (terrain != nullptr) break;
    }
    if (terrain == nullptr || !terrain->mesh() || terrain->mesh()->surface_count() == 0) return;
    const engine::MeshSurface* surface = terrain->mesh()->surface(0);
    if (surface == nullptr || surface->arrays.positions.empty()) return;
    const std::vector<glm::vec3>& vertices = surface->arrays.positions;

    const engine::Aabb box = terrain->aabb();
    // A side 40 steps long has 41 vertices. The minimum of 2 keeps the later division by columns -
    // 1 away from zero.
    const int columns = std::max(2, round_half_away(box.size.x / AUTHORED_ARENA_GRID_STEP_WORLD) + 1);
    const int rows = std::max(2, round_half_away(box.size.z / AUTHORED_ARENA_GRID_STEP_WORLD) + 1);
    if (static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) != vertices.size()) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "Authored terrain is not a complete %.2f m height grid; using analytic contact fallback.",
                      AUTHORED_ARENA_GRID_STEP_WORLD);
        engine::Log::warning(message);
        return;
    }
    // NaN marks a cell that no vertex has filled. There are as many vertices as cells, so two
    // landing in one cell leave another empty, and the scan below rejects the mesh.
    std::vector<float> heights(vertices.size(), std::numeric_limits<float>::quiet_NaN());
    const glm::dvec2 origin(box.position.x, box.position.z);
    // Taken from the real extent rather than the nominal step, so the last column and row fall on
    // the box edge.
    const glm::dvec2 step(box.size.x / (columns - 1), box.size.z / (rows - 1));
    const engine::Transform3D& local = terrain->transform();
    for (const glm::vec3& vertex : vertices) {
        const glm::vec3 v = local.xform(vertex);
        // With a zero extent the division is skipped and the vertices go to column 0; column 1
        // then stays NaN and the grid is refused.
        const int column = step.x > 0.0 ? std::clamp(round_half_away((v.x - origin.x) / step.x), 0, columns - 1) : 0;
        const int row = step.y > 0.0 ? std::clamp(round_half_away((v.z - origin.y) / step.y), 0, rows - 1) : 0;
        heights[static_cast<std::size_t>(row) * columns + column] = v.y;
    }
    for (float h : heights) {
        if (!std::isfinite(h)) {
            engine::Log::warning("Authored terrain height grid has holes; using analytic contact fallback.");
            return;
        }
    }
    _heights = std::move(heights);
    _grid_size = glm::ivec2(columns, rows);
    _grid_origin = origin;
    _grid_step = step;
    arena->set_meta("terrain_contact_source", "exported_blender_height_grid");
    arena->set_meta("terrain_contact_grid_size", Json::array({columns, rows}));
}

double TerrainHeight::sample_cached_authored_terrain_height(double x_mu, double y_mu) const {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (_heights.empty() || _grid_size.x < 2 || _grid_size.y < 2) return nan;
    if (_grid_step.x <= 0.0 || _grid_step.y <= 0.0) return nan;
    // Map units count from a corner, world units from the centre: half the map width becomes 0.
    const double wx = (x_mu - _map_size_mu.x / 2.0) * MU_TO_WORLD;
    const double wz = (y_mu - _map_size_mu.y / 2.0) * MU_TO_WORLD;
    double gx = (wx - _grid_origin.x) / _grid_step.x;
    double gz = (wz - _grid_origin.y) / _grid_step.y;
    const double last_x = _grid_size.x - 1;
    const double last_z = _grid_size.y - 1;
    // Written as a negated range test so that NaN coordinates fail it as well.
    if (!(gx >= -GRID_EDGE_TOLERANCE && gz >= -GRID_EDGE_TOLERANCE && gx <= last_x + GRID_EDGE_TOLERANCE &&
          gz <= last_z + GRID_EDGE_TOLERANCE)) {
        return nan;
    }
    // Pulls a point within the tolerance back onto the grid, such as -0.0005 to 0.
    gx = std::clamp(gx, 0.0, last_x);
    gz = std::clamp(gz, 0.0, last_z);
    const int x0 = std::clamp(static_cast<int>(std::floor(gx)), 0, _grid_size.x - 1);
    const int z0 = std::clamp(static_cast<int>(std::floor(gz)), 0, _grid_size.y - 1);
    // On the last column x1 equals x0 and tx is 0, so nothing past the row is read.
    const int x1 = std::min(x0 + 1, _grid_size.x - 1);
    const int z1 = std::min(z0 + 1, _grid_size.y - 1);
    const double tx = gx - x0;
    const double tz = gz - z0;
    const auto h = [this](int column, int row) {
        return static_cast<double>(_heights[static_cast<std::size_t>(row) * _grid_size.x + column]);
    };
    // Blends along x, then z. With 1 and 3 on the north row, 2 and 4 on the south, tx 0.5 and tz
    // 0.25: north is 2, south is 3 and the result 2.25.
    const double north = h(x0, z0) + (h(x1, z0) - h(x0, z0)) * tx;
    const double south = h(x0, z1) + (h(x1, z1) - h(x0, z1)) * tx;
    return north + (south - north) * tz;
}

}  // namespace qv
