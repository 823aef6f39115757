#pragma once
// What the battlefield's builders and structure visuals are given by the
// match scene: the tree and its roots, the map frame and terrain, packaged
// assets, the run mode, the player lookups and the required-asset failure.
// The structure effects (pulses, tower shots) are hooks that a later effects
// layer fills; unset, a hit shows nothing and a destroy ends at once.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "presentation/shell/map_frame.hpp"
#include "presentation/world/terrain_height.hpp"

namespace qv {
namespace engine {
class Node3D;
class SceneTree;
}  // namespace engine

class BattlefieldWorld;
class EnvironmentMaterials;
class MobilePressureGovernor;
class SceneAssets;
class Sfx;

struct StructureEffectHooks {
    // (root, kind "base" or "barricade", damage, hp, max hp)
    std::function<void(engine::Node3D*, std::string_view, std::int64_t, std::int64_t, std::int64_t)> spawn_hit_pulse;
    // (root, kind); answers whether a ring runs. Unset: the destroy ends at once.
    std::function<bool(engine::Node3D*, std::string_view)> spawn_destroy_pulse;
    // (root, tier)
    std::function<void(engine::Node3D*, int)> spawn_base_upgrade_pulse;
    // (tower root, tower record, whole snapshot)
    std::function<void(engine::Node3D*, const Json&, const Json&)> update_tower_shot_feedback;
};

struct WorldContext {
    engine::SceneTree* tree = nullptr;
    BattlefieldWorld* world = nullptr;
    const MapFrame* frame = nullptr;
    const TerrainHeight* terrain = nullptr;
    SceneAssets* assets = nullptr;
    EnvironmentMaterials* materials = nullptr;
    Sfx* sfx = nullptr;
    bool mobile_performance_mode = false;
    // True once the authored arena has loaded: its dressing keeps full density on phones.
    bool canonical_authored_arena_reference_dressing = false;

    std::function<void(const std::string&)> fatal;
    std::function<std::string(std::int64_t)> race_for_player;
    std::function<glm::vec3(std::int64_t)> team_color;
    std::function<glm::dvec2()> camera_focus_mu;
    // The last snapshot, unfiltered by fog.
    std::function<const Json&()> latest_snapshot;
    // The scene's visual clock in seconds; effect windows are measured on it.
    std::function<double()> visual_time;
    StructureEffectHooks effects;
    // Phones: the pressure tier's budgets (garage decor radius, held-back pulses).
    const MobilePressureGovernor* pressure = nullptr;

    // Counts are cut on phones, except on the authored arena.
    bool reduced_detail() const { return mobile_performance_mode && !canonical_authored_arena_reference_dressing; }
    void raise_fatal(const std::string& message) const {
        if (fatal) fatal(message);
    }
    // A map point standing on the terrain.
    glm::vec3 world_pos(double x_mu, double y_mu) const {
        glm::vec3 p = frame->flat_world_pos(x_mu, y_mu);
        p.y += static_cast<float>(terrain->terrain_height_world(x_mu, y_mu));
        return p;
    }
    // The same x and z with y on the terrain (clamped to the map) plus a lift.
    glm::vec3 snap_world_position_to_terrain(const glm::vec3& p, double lift = 0.0) const {
        const glm::dvec2 mu = frame->mu_from_world(p);
        return {p.x, static_cast<float>(terrain->terrain_height_world(mu.x, mu.y) + lift), p.z};
    }
};

}  // namespace qv
