/*
 * Works out the match's map frame and converts between map units and world units.
 * resolve_map_size_mu drives the rest in a fixed order: the size comes first because the camera
 * bounds are clamped to it, and the starting focus is the middle of those bounds. The conversions
 * read the same size, since the map's centre is the world origin.
 */
#include "presentation/shell/map_frame.hpp"

#include <algorithm>

#include "core/dict.hpp"
#include "sim/content/content_catalog.hpp"

namespace qv {
namespace {

// Treats a map without a positive size on both axes as none, so the next choice gets its turn.
const MapConfig* usable_map(const MapConfig* map) {
    return map != nullptr && map->map_size_tiles.x > 0 && map->map_size_tiles.y > 0 ? map : nullptr;
}

}  // namespace

const MapConfig* MapFrame::remote_map_config(bool remote_host) {
    return remote_host ? ContentCatalog::get_map(ContentCatalog::MAP_KVX_ARENA_12) : nullptr;
}

void MapFrame::resolve_map_size_mu(const MatchConfig* host_config, bool remote_host) {
    const MapConfig* map = host_config != nullptr ? usable_map(host_config->map_config()) : nullptr;
    if (map == nullptr) map = usable_map(remote_map_config(remote_host));
    // With no usable map the size keeps its present value, which is the default on a fresh frame.
    if (map != nullptr) {
        map_size_mu = glm::dvec2(static_cast<double>(map->map_size_tiles.x) * Balance::MU_PER_TILE,
                                 static_cast<double>(map->map_size_tiles.y) * Balance::MU_PER_TILE);
    }
    resolve_camera_bounds_mu(map);
    camera_focus_mu = (camera_bounds_min_mu + camera_bounds_max_mu) * 0.5;
    resolve_plateau_plots(host_config, remote_host);
}

void MapFrame::resolve_camera_bounds_mu(const MapConfig* map) {
    camera_bounds_min_mu = glm::dvec2(0.0, 0.0);
    camera_bounds_max_mu = map_size_mu;
    if (map == nullptr || !map->camera_bounds_tiles.is_object() || map->camera_bounds_tiles.empty()) return;
    const auto corner = [](const Json& bounds, const char* key, glm::dvec2 fallback) {
        // A corner that is missing, too short or not numeric falls back as a whole; a good x is
        // not kept beside a bad y.
        const Json* list = Dict::find(bounds, key);
        if (list == nullptr || !list->is_array() || list->size() < 2) return fallback;
        const auto x = Dict::to_real((*list)[0]);
        const auto y = Dict::to_real((*list)[1]);
        if (!x || !y) return fallback;
        return glm::dvec2(*x, *y) * static_cast<double>(Balance::MU_PER_TILE);
    };
    // A missing "max" defaults to the map's tiles, which is the map size.
    camera_bounds_min_mu = corner(map->camera_bounds_tiles, "min", camera_bounds_min_mu);
    camera_bounds_max_mu = corner(map->camera_bounds_tiles, "max", camera_bounds_max_mu);
    // The minimum is settled first because it is the lower limit for the maximum, so the box
    // cannot turn inside out. On a 24-tile map, a minimum of 30 tiles and a maximum of 10 both end
    // at 24000.
    camera_bounds_min_mu.x = std::clamp(camera_bounds_min_mu.x, 0.0, map_size_mu.x);
    camera_bounds_min_mu.y = std::clamp(camera_bounds_min_mu.y, 0.0, map_size_mu.y);
    camera_bounds_max_mu.x = std::clamp(camera_bounds_max_mu.x, camera_bounds_min_mu.x, map_size_mu.x);
    camera_bounds_max_mu.y = std::clamp(camera_bounds_max_mu.y, camera_bounds_min_mu.y, map_size_mu.y);
}

void MapFrame::resolve_plateau_plots(const MatchConfig* host_config, bool remote_host) {
    // Cleared before any return, so resolving again neither doubles the centres nor leaves those
    // of an earlier map.
    plateau_centers_mu.clear();
    const MapConfig* map = host_config != nullptr ? host_config->map_config() : nullptr;
    if (map == nullptr) map = remote_map_config(remote_host);
    if (map == nullptr || !map->plateau_plots_enabled()) return;
    for (const BasePackageConfig& package : map->base_packages) {
        // Tiles times 1000 with no half-tile offset: a core at (12, 12) is (12000, 12000).
        plateau_centers_mu.emplace_back(static_cast<double>(package.main_core_position.x) * Balance::MU_PER_TILE,
                                        static_cast<double>(package.main_core_position.y) * Balance::MU_PER_TILE);
    }
}

// On a map 24000 mu wide, x 0 becomes -24, 12000 becomes 0 and 24000 becomes 24. The arithmetic
// stays in double and is narrowed last.
glm::vec3 MapFrame::flat_world_pos(double x_mu, double y_mu) const {
    return glm::vec3(static_cast<float>((x_mu - map_size_mu.x / 2.0) * MU_TO_WORLD), static_cast<float>(GROUND_Y),
                     static_cast<float>((y_mu - map_size_mu.y / 2.0) * MU_TO_WORLD));
}

// The inverse of flat_world_pos; the world height plays no part.
glm::dvec2 MapFrame::mu_from_world_unclamped(const glm::vec3& world) const {
    return glm::dvec2(static_cast<double>(world.x) / MU_TO_WORLD + map_size_mu.x / 2.0,
                      static_cast<double>(world.z) / MU_TO_WORLD + map_size_mu.y / 2.0);
}

glm::dvec2 MapFrame::mu_from_world(const glm::vec3& world) const {
    const glm::dvec2 p = mu_from_world_unclamped(world);
    return glm::dvec2(std::clamp(p.x, 0.0, map_size_mu.x), std::clamp(p.y, 0.0, map_size_mu.y));
}

}  // namespace qv
