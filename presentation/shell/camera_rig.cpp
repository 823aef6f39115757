/*
 * Places a perspective camera from two pieces of state, a focus point in map units and a zoom
 * factor. Panning, zooming and the home and spectator rules change that state through the clamping
 * methods, and _place turns it into a transform. setup_camera has to succeed first; until then
 * focus and zoom can still change, but nothing is placed. The view rectangle is measured by moving
 * the real camera for a moment, casting rays through the screen corners and putting the camera
 * back.
 */
#include "presentation/shell/camera_rig.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/dict.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/shell/map_frame.hpp"
#include "presentation/world/terrain_height.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;
// A ray must point down by more than this to count as meeting the ground; nearer to level, the
// division by its y would give huge or negative distances.
constexpr double RAY_FLATNESS = -0.0001;
constexpr int TERRAIN_REFINEMENTS = 4;

glm::dvec2 record_xy(const Json& record) {
    return glm::dvec2(Dict::get_real(record, "x", 0.0), Dict::get_real(record, "y", 0.0));
}

}  // namespace

// Resolved through the handle on each use instead of keeping a raw pointer. Null until
// setup_camera has been given a parent that is in a tree.
engine::Camera3D* CameraRig::camera() const {
    return _tree != nullptr ? _tree->get_as<engine::Camera3D>(_camera) : nullptr;
}

void CameraRig::setup_camera(engine::Node3D* parent, const glm::vec2& viewport_size, bool mobile_performance_mode) {
    if (parent == nullptr || parent->tree() == nullptr) return;
    _tree = parent->tree();
    _focus_mu = _frame.camera_focus_mu;
    _viewport = viewport_size;
    auto* cam = _tree->create<engine::Camera3D>(std::string(CAMERA_NODE_NAME));
    const double far = mobile_performance_mode ? CAMERA_FAR_MOBILE : CAMERA_FAR_DESKTOP;
    cam->fov_degrees = static_cast<float>(CAMERA_FOV_DEG);
    cam->z_near = static_cast<float>(CAMERA_NEAR);
    cam->z_far = static_cast<float>(far);
    cam->set_meta("presentation_camera_style", "perspective_north_2_5d_v1");
    cam->set_meta("presentation_camera_far_contract", "canonical_map_depth_v2");
    cam->set_meta("presentation_camera_far", far);
    cam->set_meta("presentation_camera_yaw_deg", CAMERA_YAW_DEG);
    cam->set_meta("presentation_camera_pitch_deg", CAMERA_PITCH_DEG);
    cam->set_meta("presentation_camera_base_distance", CAMERA_BASE_DISTANCE);
    cam->set_meta("presentation_camera_fov_deg", CAMERA_FOV_DEG);
    parent->add_child(cam);
    cam->make_current();
    _camera = cam->handle();
    _place(_focus_mu);
    // The starting zoom and focus go through the same limits as later changes, so the first view
    // already keeps to the bounds.
    _zoom = camera_max_zoom_that_fits_map(_zoom);
    focus_mu(_focus_mu);
    _place(_focus_mu);
    _last_viewport = viewport_size;
}

void CameraRig::update_camera(double /*delta*/, const glm::vec2& viewport_size) {
    if (camera() == nullptr) return;
    _viewport = viewport_size;
    // Limits are applied again only when the view size changes, while the placement below runs on
    // every call and so picks up a zoom stored by set_zoom.
    if (viewport_size != _last_viewport) {
        _last_viewport = viewport_size;
        _zoom = camera_max_zoom_that_fits_map(_zoom);
        focus_mu(_focus_mu);
    }
    _place(_focus_mu);
}

glm::vec3 CameraRig::camera_target_world(const glm::dvec2& focus) const {
    // The look-at point never follows the terrain, so the rig does not rise over plateaus.
    const glm::vec3 flat = _frame.flat_world_pos(focus.x, focus.y);
    return glm::vec3(flat.x, static_cast<float>(MapFrame::GROUND_Y + CAMERA_FOCUS_HEIGHT), flat.z);
}

// At zoom 0.8 the distance is 38 * 0.8 = 30.4, which the 48 degree pitch splits into about 22.6 up
// and 20.3 along +z; with a yaw of 0 the x part is 0.
glm::vec3 CameraRig::camera_offset() const {
    const double d = CAMERA_BASE_DISTANCE * _zoom;
    const double pitch = CAMERA_PITCH_DEG * PI / 180.0;
    const double yaw = CAMERA_YAW_DEG * PI / 180.0;
    const double horizontal = d * std::cos(pitch);
    return glm::vec3(static_cast<float>(horizontal * std::sin(yaw)), static_cast<float>(d * std::sin(pitch)),
                     static_cast<float>(horizontal * std::cos(yaw)));
}

void CameraRig::_place(const glm::dvec2& focus) {
    engine::Camera3D* cam = camera();
    if (cam == nullptr) return;
    const glm::vec3 target = camera_target_world(focus);
    cam->look_at_from_position(target + camera_offset(), target, glm::vec3(0.0f, 1.0f, 0.0f));
}

void CameraRig::apply_camera_zoom_now() { _place(_focus_mu); }

// std::clamp requires each minimum to be no greater than its maximum, so the frame's camera bounds
// must be in order before any focus is set.
glm::dvec2 CameraRig::clamp_camera_focus_to_visible_map(const glm::dvec2& target) const {
    return glm::dvec2(std::clamp(target.x, _frame.camera_bounds_min_mu.x, _frame.camera_bounds_max_mu.x),
                      std::clamp(target.y, _frame.camera_bounds_min_mu.y, _frame.camera_bounds_max_mu.y));
}

void CameraRig::focus_mu(const glm::dvec2& target) {
    _focus_mu = clamp_camera_focus_to_visible_map(target);
    if (camera() != nullptr) apply_camera_zoom_now();
}

double CameraRig::camera_max_zoom_that_fits_map(double requested_zoom) {
    // std::clamp would let a NaN through and it would then stick in _zoom, so non-finite requests
    // fall back to the default.
    if (!std::isfinite(requested_zoom)) return CAMERA_ZOOM_DEFAULT;
    return std::clamp(requested_zoom, CAMERA_ZOOM_MIN, CAMERA_ZOOM_MAX);
}

void CameraRig::adjust_zoom(double zoom_delta) {
    _zoom = camera_max_zoom_that_fits_map(_zoom + zoom_delta);
    focus_mu(_focus_mu);
    if (camera() != nullptr) apply_camera_zoom_now();
}

// Returns the bounding box of the points where the four corner rays meet the terrain. With no
// camera, a view of one pixel or less, or no ray that lands, the result is a rectangle of zero
// size at the focus.
MuRect CameraRig::camera_flat_ground_view_rect_mu(const glm::dvec2& focus, double zoom) {
    MuRect empty;
    empty.position = focus;
    engine::Camera3D* cam = camera();
    if (cam == nullptr || _viewport.x <= 1.0f || _viewport.y <= 1.0f) return empty;

    const engine::Transform3D saved_transform = cam->transform();
    const double saved_zoom = _zoom;
    // _place reads the zoom from the member, so the requested one is swapped in for the
    // measurement. Everything up to the restore below must run without an early return, or the
    // camera would stay at the measured focus.
    _zoom = zoom;
    _place(focus);

    const glm::vec2 corners[4] = {{0.0f, 0.0f}, {_viewport.x, 0.0f}, {0.0f, _viewport.y}, {_viewport.x, _viewport.y}};
    glm::dvec2 lo(std::numeric_limits<double>::max());
    glm::dvec2 hi(std::numeric_limits<double>::lowest());
    bool any = false;
    for (const glm::vec2& corner : corners) {
        const glm::dvec3 origin(cam->project_ray_origin(corner, _viewport));
        const glm::dvec3 dir(cam->project_ray_normal(corner, _viewport));
        // A skipped corner adds nothing, so the box then covers only the corners that did land.
        if (dir.y >= RAY_FLATNESS) continue;
        double t = (MapFrame::GROUND_Y - origin.y) / dir.y;
        if (t < 0.0) continue;
        // Starts from the flat ground and repeatedly aims at the terrain height under the last
        // hit. From 22 above the ground with dir.y = -0.5, t is 44; if the terrain there is 2
        // high, the next t is (2 - 22) / -0.5 = 40.
        for (int i = 0; i < TERRAIN_REFINEMENTS; ++i) {
            const glm::dvec3 point = origin + t * dir;
            const glm::dvec2 mu = _frame.mu_from_world_unclamped(glm::vec3(point));
            const double h = MapFrame::GROUND_Y + _terrain.terrain_height_world(mu.x, mu.y);
            t = (h - origin.y) / dir.y;
            if (t < 0.0) break;
        }
        if (t < 0.0) continue;
        const glm::dvec2 mu = _frame.mu_from_world_unclamped(glm::vec3(origin + t * dir));
        lo = glm::min(lo, mu);
        hi = glm::max(hi, mu);
        any = true;
    }

    _zoom = saved_zoom;
    cam->set_transform(saved_transform);
    if (!any) return empty;
    MuRect rect;
    rect.position = lo;
    rect.size = hi - lo;
    return rect;
}

MuRect CameraRig::current_camera_view_rect_mu() {
    if (camera() == nullptr) {
        MuRect empty;
        empty.position = _focus_mu;
        return empty;
    }
    return camera_flat_ground_view_rect_mu(_focus_mu, _zoom);
}

// Plain average of the positions of the player's units. Callers test x >= 0 to tell a real centre
// from the (-1, -1) marker.
glm::dvec2 CameraRig::player_unit_center_mu(const Json& snapshot, int player_id) {
    glm::dvec2 sum(0.0, 0.0);
    int count = 0;
    for (const Json& unit : Dict::get_array(snapshot, "units")) {
        if (Dict::get_int(unit, "owner_id", -1) != player_id) continue;
        sum += record_xy(unit);
        ++count;
    }
    return count > 0 ? sum / static_cast<double>(count) : glm::dvec2(-1.0, -1.0);
}

// Picks the living player with the most kills, with live units as the tie-break while they stay
// under 1000: 2 kills and 5 units score 2005, ahead of 1 kill and 90 units at 1090. On equal
// scores the earlier record wins, and -1 means nobody is alive.
int CameraRig::spectator_target_player_id(const Json& snapshot) {
    std::int64_t best_score = -1;
    int best_id = -1;
    for (const Json& player : Dict::get_array(snapshot, "players")) {
        if (!player.is_object() || !Dict::get_bool(player, "alive", false)) continue;
        const std::int64_t score = Dict::get_int(player, "kills", 0) * 1000 + Dict::get_int(player, "live_units", 0);
        if (score > best_score) {
            best_score = score;
            best_id = static_cast<int>(Dict::get_int(player, "id", -1));
        }
    }
    return best_id;
}

// Tries the target's army centre, then its first listed base, and settles on the middle of the map
// when there is no target or it has neither.
void CameraRig::focus_spectator_target(const Json& snapshot) {
    const int target = spectator_target_player_id(snapshot);
    if (target >= 0) {
        const glm::dvec2 centre = player_unit_center_mu(snapshot, target);
        if (centre.x >= 0.0) {
            focus_mu(centre);
            return;
        }
        for (const Json& base : Dict::get_array(snapshot, "bases")) {
            if (Dict::get_int(base, "player_id", -1) == target) {
                focus_mu(record_xy(base));
                return;
            }
        }
    }
    focus_mu(_frame.map_size_mu * 0.5);
}

void CameraRig::focus_home(const Json& snapshot, int human_player_id, bool ghost_spectator) {
    if (ghost_spectator) {
        focus_spectator_target(snapshot);
        return;
    }
    for (const Json& base : Dict::get_array(snapshot, "bases")) {
        // The sign test matters because a base without a player_id reads as -1 and would otherwise
        // match a missing host. If no base matches, the focus stays where it was.
        if (human_player_id < 0 || Dict::get_int(base, "player_id", -1) != human_player_id) continue;
        const glm::dvec2 garage = record_xy(base);
        const glm::dvec2 army = player_unit_center_mu(snapshot, human_player_id);
        // A garage at x 10000 with the army centred at 20000 puts the focus at 14800; without
        // units it is the garage itself.
        focus_mu(army.x >= 0.0 ? garage + HOME_ARMY_PULL * (army - garage) : garage);
        return;
    }
}

}  // namespace qv
