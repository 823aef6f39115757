#pragma once
// What lies under a tap on the battlefield: an own unit, an enemy unit or an
// enemy wall or garage. Units and structures stand on uneven ground and are
// seen at a slant, so a tap is matched against an upright column through
// each object as the camera projects it, not against a ground point. Every
// pick answers "none" while the local player may not command (a replay, a
// ghost spectator).
//
// Enemy units and structures are only ever picked among what the local
// player sees: units from the fog-filtered render copy, walls and garages
// only while the scene shows a visual for them.
#include <cstdint>
#include <functional>
#include <optional>

#include <glm/glm.hpp>

#include "core/json_text.hpp"

namespace qv {
namespace engine {
class Camera3D;
}
class MatchHost;

// What the picker reads of the scene; every member may be empty (a missing
// host, camera or lookup makes the picks answer "none").
struct PickContext {
    std::function<const MatchHost*()> host;
    std::function<bool()> can_issue_commands;
    std::function<const engine::Camera3D*()> camera;
    std::function<glm::vec2()> viewport_size;
    // A map point standing on the terrain (`_world_pos`).
    std::function<glm::vec3(double, double)> world_pos;
    // The unfiltered latest snapshot and the fog-filtered render copy.
    std::function<const Json&()> latest_snapshot;
    std::function<const Json&()> render_snapshot;
    // Whether the scene shows a visual for the wall or tower id / the player's garage.
    std::function<bool(std::int64_t)> has_barricade_visual;
    std::function<bool(std::int64_t)> has_base_visual;
    // The ground point under a screen point, in mu (used without a camera).
    std::function<std::optional<glm::dvec2>(const glm::vec2&)> screen_to_mu;
};

class ScreenPicker {
public:
    static constexpr double UNIT_PICK_RADIUS_PX = 38.0;
    static constexpr double UNIT_PICK_RADIUS_COMPACT_PX = 48.0;
    static constexpr double STRUCTURE_PICK_RADIUS_PX = 44.0;
    static constexpr double STRUCTURE_PICK_RADIUS_COMPACT_PX = 54.0;
    static constexpr double COMPACT_VIEW_MAX_SIDE_PX = 540.0;
    static constexpr double UNIT_PICK_HEIGHT_WORLD = 3.8;
    static constexpr double BARRICADE_PICK_HEIGHT_WORLD = 2.8;
    static constexpr double BASE_PICK_HEIGHT_WORLD = 6.0;
    static constexpr double DEGENERATE_SEGMENT_SQUARED = 0.0001;
    // Without a camera an enemy unit's distance is its map distance in tiles times this.
    static constexpr double MAP_DISTANCE_PX_PER_TILE = 32.0;

    explicit ScreenPicker(PickContext context) : _ctx(std::move(context)) {}

    static bool compact_view(const glm::vec2& viewport_size);
    static double unit_pick_radius(const glm::vec2& viewport_size);
    static double structure_pick_radius(const glm::vec2& viewport_size);
    static double distance_to_screen_segment(const glm::dvec2& point, const glm::dvec2& a, const glm::dvec2& b);

    // Pixels from the point to the column from `foot` up `height` world
    // units; infinity without a camera or for a foot behind the camera.
    double screen_distance_to_world_column(const glm::vec2& point, const glm::vec3& foot, double height) const;

    // The id of the own living unit (never the super) under the point, or -1.
    std::int64_t own_unit_at_screen(const glm::vec2& point) const;
    // A copy of the visible enemy unit under the point, or an empty record.
    Json enemy_unit_at_screen(const glm::vec2& point) const;
    // A copy of the enemy wall or garage under the point with "picked_kind"
    // ("barricade" or "base"), or an empty record; towers are never picked
    // and any wall in range beats any garage.
    Json enemy_structure_at_screen(const glm::vec2& point) const;

private:
    bool _may_pick() const;
    std::int64_t _human_player_id() const;
    glm::vec2 _viewport() const;
    const engine::Camera3D* _camera() const;
    glm::vec3 _foot(const Json& record) const;

    PickContext _ctx;
};

}  // namespace qv
