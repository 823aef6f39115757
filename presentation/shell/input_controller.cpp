/*
 * Turns input events into camera moves, selections and orders. Mouse presses and a first finger
 * share handle_press and handle_pointer_drag, which tell a tap from a drag; a second finger
 * cancels the press and starts a pinch. Wheel, magnify and pinch zoom all end in
 * adjust_mobile_isometric_zoom. Drags, anchored zooms and move targets rest on
 * screen_to_camera_mu_unclamped, which reads the camera as it stands at the call, so the moment a
 * ground point is taken, before or after a camera move, matters.
 */
#include "presentation/shell/input_controller.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene/camera3d.hpp"
#include "presentation/shell/camera_rig.hpp"
#include "presentation/shell/map_frame.hpp"
#include "presentation/world/terrain_height.hpp"

namespace qv {
namespace {

using engine::InputEvent;
using engine::InputEventType;
using engine::Key;
using engine::MouseButton;

double distance(const glm::vec2& a, const glm::vec2& b) {
    const double dx = static_cast<double>(a.x) - static_cast<double>(b.x);
    const double dy = static_cast<double>(a.y) - static_cast<double>(b.y);
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

InputController::InputController(CameraRig& camera, const MapFrame& frame, const TerrainHeight& terrain,
                                 InputHooks hooks)
    : _camera(camera), _frame(frame), _terrain(terrain), _hooks(std::move(hooks)) {}

// True means the event belonged to the battlefield, not that it did something: an unbound key, a
// right-button release or a motion without a press also gives true.
bool InputController::handle_unhandled_input(const InputEvent& event) {
    switch (event.type) {
        case InputEventType::key:
            if (event.pressed && !event.echo) _handle_key(event);
            return true;
        case InputEventType::mouse_button: {
            // A left release is not tested, so a press begun on the field still ends in
            // handle_press when the pointer is over the HUD by then. The wheel is not tested
            // either.
            const bool tested = event.pressed && (event.button == MouseButton::left || event.button == MouseButton::right);
            if (tested && mobile_hud_blocks_gameplay_input(event.position)) return true;
            if (event.button == MouseButton::right) {
                if (event.pressed) issue_context_order(event.position);
            } else if (event.button == MouseButton::wheel_up) {
                if (event.pressed) {
                    adjust_mobile_isometric_zoom(_camera.zoom() - CameraRig::CAMERA_ZOOM_STEP, event.position);
                }
            } else if (event.button == MouseButton::wheel_down) {
                if (event.pressed) {
                    adjust_mobile_isometric_zoom(_camera.zoom() + CameraRig::CAMERA_ZOOM_STEP, event.position);
                }
            } else if (event.button == MouseButton::left) {
                handle_press(event.pressed, event.position);
            } else {
                return false;
            }
            return true;
        }
        case InputEventType::mouse_motion:
            if (_press_active) handle_pointer_drag(event.position, event.relative);
            return true;
        case InputEventType::screen_touch:
            // Releases are tested too: a finger lifted over the HUD is forgotten and its press
            // cancelled, so it gives no tap.
            if (mobile_hud_blocks_gameplay_input(event.position, event.touch_index)) return true;
            handle_mobile_screen_touch(event.touch_index, event.position, event.pressed);
            return true;
        case InputEventType::screen_drag:
            if (mobile_hud_blocks_gameplay_input(event.position, event.touch_index)) return true;
            handle_mobile_screen_drag(event.touch_index, event.position, event.relative);
            return true;
        case InputEventType::magnify_gesture: {
            // A factor that is no number at all changes nothing.
            if (!std::isfinite(event.factor)) return true;
            // The floor keeps a zero or negative factor from dividing by zero or flipping the
            // zoom's sign. A factor of 2 halves the zoom value, 0.5 doubles it.
            const double factor = std::max(static_cast<double>(event.factor), MIN_MAGNIFY_FACTOR);
            adjust_mobile_isometric_zoom(_camera.zoom() / factor, event.position);
            return true;
        }
        case InputEventType::pan_gesture: {
            // Both points are clamped to the map, so on an axis where both lie beyond the same
            // edge the shift is zero and the camera stays put.
            const glm::dvec2 shift = screen_to_mu(event.position) - screen_to_mu(event.position + event.delta);
            _camera.focus_mu(_camera.focus() + shift);
            return true;
        }
        case InputEventType::text: return false;  // typed text is for text fields only
    }
    return false;
}

// The caller drops echoes, so a held key moves the camera a single step. Up lowers y because y
// grows southward from the north-west corner.
void InputController::_handle_key(const InputEvent& event) {
    const double step = CameraRig::KEYBOARD_PAN_MU;
    switch (event.key) {
        case Key::h:
            if (_hooks.focus_home) _hooks.focus_home();
            break;
        case Key::w:
        case Key::up: _camera.pan(glm::dvec2(0.0, -step)); break;
        case Key::s:
        case Key::down: _camera.pan(glm::dvec2(0.0, step)); break;
        case Key::a:
        case Key::left: _camera.pan(glm::dvec2(-step, 0.0)); break;
        case Key::d:
        case Key::right: _camera.pan(glm::dvec2(step, 0.0)); break;
        case Key::q: _camera.adjust_zoom(-CameraRig::CAMERA_ZOOM_STEP); break;
        case Key::e: _camera.adjust_zoom(CameraRig::CAMERA_ZOOM_STEP); break;
        default: break;
    }
}

// ---- HUD chrome ---------------------------------------------------------------

bool InputController::mobile_hud_blocks_gameplay_input(const glm::vec2& position, int touch_index) {
    // A hit also ends the press and forgets the touch. A finger that slides onto the HUD and back
    // therefore does nothing until it is lifted and set down again.
    if (!_hooks.hud_blocks_gameplay_screen_pos || !_hooks.hud_blocks_gameplay_screen_pos(position)) return false;
    if (touch_index >= 0) _forget_touch(touch_index);
    _press_active = false;
    _press_dragged = false;
    _primary_touch_index = -1;
    if (_touch_points.size() < 2) _end_pinch();
    return true;
}

// ---- press, drag and tap ------------------------------------------------------

void InputController::handle_press(bool pressed, const glm::vec2& position) {
    if (pressed) {
        _press_active = true;
        _press_screen_pos = position;
        _press_last_screen_pos = position;
        _press_dragged = false;
        return;
    }
    // A pinch or a HUD hit may have ended the press already; its late release must not become a
    // tap.
    if (!_press_active) return;
    _press_active = false;
    // The flag rules out a press that wandered off and came back, the distance a jump that no drag
    // event reported. A release 12 px away without any drag event is still a tap, since 12 is
    // within 18.
    const bool tap = !_press_dragged && distance(position, _press_screen_pos) <= MOBILE_ISOMETRIC_TAP_SLOP_PX;
    _press_dragged = false;
    if (tap) handle_tap(position);
}

void InputController::handle_pointer_drag(const glm::vec2& position, const glm::vec2& relative) {
    if (!_press_active) return;
    glm::vec2 step = relative;
    if (step == glm::vec2(0.0f)) step = position - _press_last_screen_pos;
    if (step == glm::vec2(0.0f)) return;
    // The last point stays at the press until 8 px are reached, so the first pan covers the whole
    // way and the grabbed ground does not lag. The flag then holds until the press ends.
    if (distance(position, _press_screen_pos) >= MOBILE_ISOMETRIC_DRAG_START_PX) _press_dragged = true;
    if (!_press_dragged) return;
    // Both points are cast through the same camera, before it moves. If the ground under the
    // pointer goes from x 5000 to 5400, the focus shifts by -400, which brings the grabbed ground
    // back under the pointer.
    const glm::dvec2 from = screen_to_camera_mu_unclamped(_press_last_screen_pos);
    const glm::dvec2 to = screen_to_camera_mu_unclamped(position);
    _camera.focus_mu(_camera.focus() + (from - to));
    _press_last_screen_pos = position;
}

void InputController::handle_tap(const glm::vec2& position) {
    // The order of the checks is the rule: the HUD may eat the tap, a ghost spectator just moves
    // the view, and an own unit wins over an enemy at the same point.
    if (_hooks.hud_consume_battlefield_tap && _hooks.hud_consume_battlefield_tap()) return;
    const glm::dvec2 target = screen_to_mu(position);
    if (_hooks.local_player_is_ghost_spectator && _hooks.local_player_is_ghost_spectator()) {
        if (_hooks.clear_local_selection) _hooks.clear_local_selection();
        _camera.focus_mu(target);
        return;
    }
    if (_hooks.own_unit_at_screen && _hooks.own_unit_at_screen(position) >= 0) {
        if (_hooks.select_all_owned_units) _hooks.select_all_owned_units();
        if (_hooks.play_select) _hooks.play_select();
        return;
    }
    issue_context_order(position);
}

void InputController::issue_context_order(const glm::vec2& position) {
    if (_hooks.enemy_unit_at_screen) {
        const Json unit = _hooks.enemy_unit_at_screen(position);
        // A unit wins over a structure. A non-empty object ends the search even when the order
        // hook is empty, so a picked enemy never falls through to a move order.
        if (unit.is_object() && !unit.empty()) {
            if (_hooks.issue_attack_unit_order) _hooks.issue_attack_unit_order(unit);
            return;
        }
    }
    if (_hooks.enemy_structure_at_screen) {
        const Json structure = _hooks.enemy_structure_at_screen(position);
        if (structure.is_object() && !structure.empty()) {
            if (_hooks.issue_attack_structure_order) _hooks.issue_attack_structure_order(structure);
            return;
        }
    }
    if (_hooks.issue_move_order) _hooks.issue_move_order(screen_to_mu(position));
}

// ---- touches ------------------------------------------------------------------

bool InputController::_touch_known(int index) const {
    return std::any_of(_touch_points.begin(), _touch_points.end(), [index](const auto& t) { return t.first == index; });
}

void InputController::_forget_touch(int index) {
    _touch_points.erase(std::remove_if(_touch_points.begin(), _touch_points.end(),
                                       [index](const auto& t) { return t.first == index; }),
                        _touch_points.end());
}

void InputController::_end_pinch() {
    _pinch_active = false;
    _pinch_last_distance = 0.0;
}

void InputController::handle_mobile_screen_touch(int index, const glm::vec2& position, bool pressed) {
    if (pressed) {
        auto it = std::find_if(_touch_points.begin(), _touch_points.end(), [index](const auto& t) { return t.first == index; });
        if (it != _touch_points.end()) {
            it->second = position;
        } else {
            _touch_points.emplace_back(index, position);
        }
        if (_touch_points.size() == 1) {
            _primary_touch_index = index;
            handle_press(true, position);
        } else {
            begin_mobile_isometric_pinch();
        }
        return;
    }
    _forget_touch(index);
    if (_pinch_active) {
        if (_touch_points.size() >= 2) {
            // With three fingers down, lifting one may change the measured pair. A fresh baseline
            // keeps the new pair's distance from being read as a zoom.
            begin_mobile_isometric_pinch();
        } else {
            // The finger left over is no longer primary and has no press, so it neither pans nor
            // taps until it is set down anew.
            _end_pinch();
            _press_active = false;
            _press_dragged = false;
            _primary_touch_index = -1;
        }
        return;
    }
    if (index == _primary_touch_index) {
        handle_press(false, position);
        _primary_touch_index = -1;
    }
    if (_touch_points.empty()) _primary_touch_index = -1;
}

void InputController::handle_mobile_screen_drag(int index, const glm::vec2& position, const glm::vec2& relative) {
    auto it = std::find_if(_touch_points.begin(), _touch_points.end(), [index](const auto& t) { return t.first == index; });
    // Ignores a finger that was forgotten over the HUD or never went down on the field.
    if (index != _primary_touch_index && it == _touch_points.end()) return;
    if (it != _touch_points.end()) {
        it->second = position;
    } else {
        _touch_points.emplace_back(index, position);
    }
    if (_pinch_active || _touch_points.size() >= 2) {
        apply_mobile_isometric_pinch_from_touches();
        return;
    }
    if (index == _primary_touch_index) handle_pointer_drag(position, relative);
}

// ---- pinch --------------------------------------------------------------------

std::vector<glm::vec2> InputController::first_two_touch_points() const {
    std::vector<glm::vec2> points;
    for (const auto& touch : _touch_points) {
        if (points.size() == 2) break;
        points.push_back(touch.second);
    }
    return points;
}

void InputController::begin_mobile_isometric_pinch() {
    const std::vector<glm::vec2> points = first_two_touch_points();
    if (points.size() < 2) return;
    _pinch_active = true;
    _pinch_last_distance = distance(points[0], points[1]);
    _press_active = false;
    _press_dragged = true;
}

void InputController::apply_mobile_isometric_pinch_from_touches() {
    const std::vector<glm::vec2> points = first_two_touch_points();
    if (points.size() < 2) return;
    const double d = distance(points[0], points[1]);
    if (d <= 1.0) return;
    // A baseline of 1 px or less would make the ratio below collapse towards zero, so the current
    // distance becomes the baseline and zooming starts with the next change.
    if (!_pinch_active || _pinch_last_distance <= 1.0) {
        begin_mobile_isometric_pinch();
        return;
    }
    // The baseline is left alone inside the dead zone, so a slow pinch adds up: two steps of 3 px
    // act together as 6.
    if (std::abs(d - _pinch_last_distance) < MOBILE_ISOMETRIC_PINCH_DEADZONE_PX) return;
    // Spreading the fingers from 100 to 125 px turns a zoom of 1.0 into 0.8; a smaller value
    // brings the ground closer.
    const double next = std::clamp(_camera.zoom() * _pinch_last_distance / d, CameraRig::CAMERA_ZOOM_MIN,
                                   CameraRig::CAMERA_ZOOM_MAX);
    adjust_mobile_isometric_zoom(next, (points[0] + points[1]) * 0.5f);
    _pinch_last_distance = d;
}

// ---- zoom and conversion ------------------------------------------------------

void InputController::adjust_mobile_isometric_zoom(double next_zoom, const glm::vec2& anchor) {
    const double z = CameraRig::camera_max_zoom_that_fits_map(
        std::clamp(next_zoom, CameraRig::CAMERA_ZOOM_MIN, CameraRig::CAMERA_ZOOM_MAX));
    if (std::abs(z - _camera.zoom()) <= ZOOM_CHANGE_THRESHOLD) return;
    // Must be read before the zoom changes: this is the ground point to be brought back under the
    // anchor. A change too small to count has already returned, leaving the focus untouched.
    const glm::dvec2 before = screen_to_camera_mu_unclamped(anchor);
    _camera.set_zoom(z);
    // The loop below casts rays through the camera, so the new zoom has to be in effect by then;
    // otherwise it would measure the old view.
    if (_camera.camera() != nullptr) _camera.apply_camera_zoom_now();
    // The camera only moves: where the terrain's height differs between the
    // old and the new ground under the anchor, one step leaves it off by the
    // slope, so a second step takes up the rest. Each step places the camera
    // (focus_mu does, once it has one).
    for (int step = 0; step < 2; ++step) {
        const glm::dvec2 after = screen_to_camera_mu_unclamped(anchor);
        _camera.focus_mu(_camera.focus() + (before - after));
    }
}

// Meets the ray with flat ground first, then four times with a level plane at the terrain height
// found under the last hit. From height 10 with a downward slope of -0.8, flat ground gives t =
// 12.5; terrain 2 high there gives t = 10, and the height is read again at that nearer point. A
// nearly level ray, or a hit behind the origin, falls back on the focus.
glm::dvec2 InputController::screen_to_camera_mu_unclamped(const glm::vec2& position) const {
    const glm::dvec2 focus = _camera.focus();
    engine::Camera3D* cam = _camera.camera();
    if (cam == nullptr) return focus;
    const glm::vec2 viewport = _hooks.viewport_size ? _hooks.viewport_size() : _camera.last_viewport_size();
    const glm::dvec3 origin(cam->project_ray_origin(position, viewport));
    const glm::dvec3 dir(cam->project_ray_normal(position, viewport));
    if (std::abs(dir.y) < RAY_FLATNESS_THRESHOLD) return focus;
    double t = (MapFrame::GROUND_Y - origin.y) / dir.y;
    if (t < 0.0) return focus;
    for (int step = 0; step < TERRAIN_REFINEMENTS; ++step) {
        const glm::dvec3 hit = origin + t * dir;
        const glm::dvec2 mu = _frame.mu_from_world_unclamped(glm::vec3(hit));
        const double height = MapFrame::GROUND_Y + _terrain.terrain_height_world(mu.x, mu.y);
        t = (height - origin.y) / dir.y;
        if (t < 0.0) return focus;
    }
    return _frame.mu_from_world_unclamped(glm::vec3(origin + t * dir));
}

// Clamps each axis to the map, edges included, so a move order for a point beyond the edge lands
// on the border.
glm::dvec2 InputController::screen_to_mu(const glm::vec2& position) const {
    const glm::dvec2 mu = screen_to_camera_mu_unclamped(position);
    return glm::dvec2(std::clamp(mu.x, 0.0, _frame.map_size_mu.x), std::clamp(mu.y, 0.0, _frame.map_size_mu.y));
}

}  // namespace qv
