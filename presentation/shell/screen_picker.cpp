/*
 * Turns a screen point into a unit or structure record by measuring pixel distances to upright
 * columns projected through the camera. Each pick first passes _may_pick, which also establishes
 * that a host exists, then reads the player id and the radius for the current viewport and scans
 * one snapshot's records. Own units and structures are taken from the latest snapshot, enemy units
 * from the render snapshot. For units and walls the running best starts at the pick radius, so a
 * single comparison tests both range and nearness. Nothing is remembered between calls.
 */
#include "presentation/shell/screen_picker.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/dict.hpp"
#include "engine/scene/camera3d.hpp"
#include "net/hosts/match_host.hpp"
#include "sim/balance.hpp"

namespace qv {
namespace {

// Larger than any pick radius, so a column that cannot be measured fails the callers' range test
// without a check of its own.
constexpr double INF = std::numeric_limits<double>::infinity();

// A record without hp counts as dead here, while UnitSelection::owned_army_ids counts it as
// living.
bool alive(const Json& record) { return Dict::get_int(record, "hp", 0) > 0; }

}  // namespace

bool ScreenPicker::compact_view(const glm::vec2& viewport_size) {
    // The shorter side decides, so turning the device changes nothing: 960x540 and 540x960 are
    // both compact, 1280x720 is not.
    return std::min(viewport_size.x, viewport_size.y) <= COMPACT_VIEW_MAX_SIDE_PX;
}

double ScreenPicker::unit_pick_radius(const glm::vec2& viewport_size) {
    return compact_view(viewport_size) ? UNIT_PICK_RADIUS_COMPACT_PX : UNIT_PICK_RADIUS_PX;
}

double ScreenPicker::structure_pick_radius(const glm::vec2& viewport_size) {
    return compact_view(viewport_size) ? STRUCTURE_PICK_RADIUS_COMPACT_PX : STRUCTURE_PICK_RADIUS_PX;
}

double ScreenPicker::distance_to_screen_segment(const glm::dvec2& point, const glm::dvec2& a, const glm::dvec2& b) {
    const glm::dvec2 s = b - a;
    const double length_squared = glm::dot(s, s);
    // A column seen end-on projects to nearly one point; dividing by its squared length would then
    // blow up or give NaN.
    if (length_squared <= DEGENERATE_SEGMENT_SQUARED) return glm::length(point - a);
    // Clamping keeps the nearest point on the segment. With a (0,0), b (0,10) and point (3,14), t
    // is 140/100, clamped to 1, and the distance to b is 5.
    const double t = std::clamp(glm::dot(point - a, s) / length_squared, 0.0, 1.0);
    return glm::length(point - (a + t * s));
}

double ScreenPicker::screen_distance_to_world_column(const glm::vec2& point, const glm::vec3& foot,
                                                     double height) const {
    const engine::Camera3D* camera = _camera();
    if (camera == nullptr || camera->is_position_behind(foot)) return INF;
    const glm::vec2 viewport = _viewport();
    const glm::vec3 top = foot + glm::vec3(0.0f, static_cast<float>(height), 0.0f);
    const glm::vec2 foot_screen = camera->unproject_position(foot, viewport);
    const glm::vec2 top_screen = camera->unproject_position(top, viewport);
    return distance_to_screen_segment(glm::dvec2(point), glm::dvec2(foot_screen), glm::dvec2(top_screen));
}

std::int64_t ScreenPicker::own_unit_at_screen(const glm::vec2& point) const {
    // _may_pick has to come first, because _human_player_id dereferences the host without a check.
    if (!_may_pick() || _camera() == nullptr || !_ctx.latest_snapshot) return -1;
    const std::int64_t me = _human_player_id();
    double best = unit_pick_radius(_viewport());
    std::int64_t picked = -1;
    for (const Json& unit : Dict::get_array(_ctx.latest_snapshot(), "units")) {
        if (!unit.is_object() || Dict::get_int(unit, "owner_id", -1) != me) continue;
        if (Dict::get_bool(unit, "is_super", false) || !alive(unit)) continue;
        const double distance = screen_distance_to_world_column(point, _foot(unit), UNIT_PICK_HEIGHT_WORLD);
        // A unit exactly on the radius still counts, and of two at equal distance the later record
        // wins.
        if (distance <= best) {
            best = distance;
            picked = Dict::get_int(unit, "id", -1);
        }
    }
    return picked;
}

Json ScreenPicker::enemy_unit_at_screen(const glm::vec2& point) const {
    if (!_may_pick() || !_ctx.render_snapshot) return Json::object();
    const std::int64_t me = _human_player_id();
    const bool with_camera = _camera() != nullptr;
    std::optional<glm::dvec2> ground;
    // Without a camera the columns cannot be projected, so distances are taken on the map from the
    // ground point instead; with no ground point there is nothing to compare.
    if (!with_camera) {
        if (_ctx.screen_to_mu) ground = _ctx.screen_to_mu(point);
        if (!ground) return Json::object();
    }
    double best = unit_pick_radius(_viewport());
    const Json* picked = nullptr;
    for (const Json& unit : Dict::get_array(_ctx.render_snapshot(), "units")) {
        if (!unit.is_object() || Dict::get_int(unit, "owner_id", -1) == me || !alive(unit)) continue;
        double distance = INF;
        if (with_camera) {
            distance = screen_distance_to_world_column(point, _foot(unit), UNIT_PICK_HEIGHT_WORLD);
        } else {
            const glm::dvec2 at(Dict::get_real(unit, "x", 0.0), Dict::get_real(unit, "y", 0.0));
            // Converts mu to tiles to pretend pixels so the same radius applies: 1.5 tiles off
            // gives 48, which misses the normal radius of 38 but just meets the compact one of 48.
            distance = glm::length(at - *ground) / static_cast<double>(Balance::MU_PER_TILE) * MAP_DISTANCE_PX_PER_TILE;
        }
        if (distance <= best) {
            best = distance;
            picked = &unit;
        }
    }
    return picked != nullptr ? *picked : Json::object();
}

Json ScreenPicker::enemy_structure_at_screen(const glm::vec2& point) const {
    if (!_may_pick() || _camera() == nullptr || !_ctx.latest_snapshot) return Json::object();
    const Json& snapshot = _ctx.latest_snapshot();
    const std::int64_t me = _human_player_id();
    const double radius = structure_pick_radius(_viewport());
    double best = radius;
    const Json* picked = nullptr;
    std::string_view kind;
    for (const Json& wall : Dict::get_array(snapshot, "barricades")) {
        if (!wall.is_object() || Dict::get_int(wall, "player_id", -1) == me || !alive(wall)) continue;
        if (Dict::get_string(wall, "structure_kind", "barricade") != "barricade") continue;
        const std::int64_t id = Dict::get_int(wall, "id", -1);
        // A wall with an id needs a visual, and without the lookup none qualifies. A record with a
        // negative id skips this test.
        if (id >= 0 && !(_ctx.has_barricade_visual && _ctx.has_barricade_visual(id))) continue;
        const double distance = screen_distance_to_world_column(point, _foot(wall), BARRICADE_PICK_HEIGHT_WORLD);
        if (distance <= best) {
            best = distance;
            picked = &wall;
            kind = "barricade";
        }
    }
    if (picked == nullptr) {
        for (const Json& base : Dict::get_array(snapshot, "bases")) {
            if (!base.is_object() || Dict::get_bool(base, "destroyed", false)) continue;
            const std::int64_t owner = Dict::get_int(base, "player_id", -1);
            if (owner == me || !(_ctx.has_base_visual && _ctx.has_base_visual(owner))) continue;
            // The first base in range ends the search, even if a later one is nearer.
            if (screen_distance_to_world_column(point, _foot(base), BASE_PICK_HEIGHT_WORLD) <= radius) {
                picked = &base;
                kind = "base";
                break;
            }
        }
    }
    if (picked == nullptr) return Json::object();
    // The key is added to a copy, so the snapshot stays as it was.
    Json copy = *picked;
    copy["picked_kind"] = kind;
    return copy;
}

bool ScreenPicker::_may_pick() const {
    return _ctx.host && _ctx.host() != nullptr && _ctx.can_issue_commands && _ctx.can_issue_commands();
}

std::int64_t ScreenPicker::_human_player_id() const { return _ctx.host()->human_player_id; }

glm::vec2 ScreenPicker::_viewport() const {
    // The fallback is not compact, so the normal radii apply.
    return _ctx.viewport_size ? _ctx.viewport_size() : glm::vec2(1280.0f, 720.0f);
}

const engine::Camera3D* ScreenPicker::_camera() const { return _ctx.camera ? _ctx.camera() : nullptr; }

glm::vec3 ScreenPicker::_foot(const Json& record) const {
    const double x = Dict::get_real(record, "x", 0.0);
    const double y = Dict::get_real(record, "y", 0.0);
    return _ctx.world_pos ? _ctx.world_pos(x, y) : glm::vec3(0.0f);
}

}  // namespace qv
