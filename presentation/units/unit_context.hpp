#pragma once
// What every part of the unit presentation shares with the match scene: the
// scene tree and the `Units` root, the scene's visual clock and run modes,
// the map-to-world mapping, player lookups, sound, and the counters the
// device reports read. The scene fills it once and keeps `visual_time` and
// `latest_snapshot` current; the unit classes only read it (and count).
#include <cstdint>
#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "core/json_text.hpp"

namespace qv {
namespace engine {
class Node3D;
class SceneTree;
}  // namespace engine
class BattlefieldWorld;
class MobilePressureGovernor;
class Sfx;

// Counters raised in mobile performance mode and printed by the device reports.
struct UnitCounters {
    std::int64_t unapproved_body_cleanup_scan = 0;
    std::int64_t unapproved_body_cleanup_skip = 0;
    std::int64_t legacy_lod_cleanup_scan = 0;
    std::int64_t legacy_lod_cleanup_skip = 0;
    std::int64_t legacy_lod_state_fast_path = 0;
    std::int64_t unapproved_body_state_fast_path = 0;
    std::int64_t unapproved_body_state_count_fast_path = 0;
    std::int64_t unit_body_cached_clean_fast_path = 0;
    std::int64_t body_pool_store = 0;
    std::int64_t body_pool_reuse = 0;
    std::int64_t body_pool_drop = 0;
    std::int64_t full_body_discard = 0;
    std::int64_t full_body_absent_fast_path = 0;
    std::int64_t animation_player_lookup_scan = 0;
    std::int64_t animation_tree_lookup_scan = 0;
    std::int64_t animation_tree_absent_fast_path = 0;
    std::int64_t real_clip_cache_hit = 0;
    std::int64_t real_clip_cache_miss = 0;
    std::int64_t pose_fallback_real_clip_skip = 0;
    std::int64_t pose_fallback_hot_path_skip = 0;
    std::int64_t pose_fallback_apply = 0;
};

struct UnitContext {
    engine::SceneTree* tree = nullptr;
    // The scene's `Units` node, parent of every unit root.
    engine::Node3D* units_root = nullptr;
    // Contact-shadow discs and shared materials; none in headless tests.
    const BattlefieldWorld* world = nullptr;
    Sfx* sfx = nullptr;
    // The scene's visual clock in seconds (the sum of frame times).
    double visual_time = 0.0;
    // The last snapshot, unfiltered ("tick" is read from it); none when unset.
    std::function<const Json&()> latest_snapshot;
    bool mobile_performance_mode = false;
    bool mobile_android_runtime_budget = false;
    bool mobile_smoke_unit_lod_stress = false;
    // Map units to a world point on the terrain.
    std::function<glm::vec3(double, double)> world_pos;
    // The player's team in the latest snapshot (its own id when unlisted).
    std::function<std::int64_t(std::int64_t)> team_id_for_player;
    // The player's race ("human" when unlisted).
    std::function<std::string(std::int64_t)> race_for_player;
    // The colour of a player's team.
    std::function<glm::vec3(std::int64_t)> player_team_color;
    // Whether a packaged file exists at a path.
    std::function<bool(const std::string&)> resource_exists;
    // Phones: the budgets of the pressure tier (tier 0 when none), the camera
    // focus in map units, whether an owner is the local player (never without
    // a host) and whether a unit is selected (none when unset).
    const MobilePressureGovernor* pressure = nullptr;
    std::function<glm::dvec2()> camera_focus_mu;
    std::function<bool(std::int64_t)> is_local_player;
    std::function<bool(std::int64_t)> is_unit_selected;
    UnitCounters counters;
};

}  // namespace qv
