#pragma once
// Touch, mouse, trackpad and keyboard input on the battlefield: every event
// that no HUD control consumed. A short tap selects the army or gives an
// order, a drag grabs the ground and pans, two fingers pinch-zoom about their
// midpoint, the wheel zooms about the pointer, the right button gives a
// context order, trackpad gestures zoom and pan and keys move the camera.
// Owns the press, drag, touch and pinch state and the screen-to-map
// conversion onto the terrain. Decides nothing about units: what lies under a
// point and what an order does are asked of the scene through the hooks.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "engine/input/input_event.hpp"

namespace qv {

class CameraRig;
class MapFrame;
class TerrainHeight;

// What input asks of the scene. Every hook may be empty: an empty HUD hook
// means no HUD, an empty pick answers "nothing there", an empty action does nothing.
struct InputHooks {
    // The view's visible size in pixels (rays are cast through it).
    std::function<glm::vec2()> viewport_size;
    // HUD chrome under the point; a battlefield tap the HUD eats (closing the shop sheet).
    std::function<bool(const glm::vec2&)> hud_blocks_gameplay_screen_pos;
    std::function<bool()> hud_consume_battlefield_tap;
    // Picking and selection.
    std::function<bool()> local_player_is_ghost_spectator;
    std::function<void()> clear_local_selection;
    std::function<void()> select_all_owned_units;
    std::function<std::int64_t(const glm::vec2&)> own_unit_at_screen;
    std::function<Json(const glm::vec2&)> enemy_unit_at_screen;
    std::function<Json(const glm::vec2&)> enemy_structure_at_screen;
    // Orders.
    std::function<void(const glm::dvec2&)> issue_move_order;
    std::function<void(const Json&)> issue_attack_unit_order;
    std::function<void(const Json&)> issue_attack_structure_order;
    // Camera home focus and the select sound.
    std::function<void()> focus_home;
    std::function<void()> play_select;
};

class InputController {
public:
    static constexpr double MOBILE_ISOMETRIC_TAP_SLOP_PX = 18.0;
    static constexpr double MOBILE_ISOMETRIC_DRAG_START_PX = 8.0;
    static constexpr double MOBILE_ISOMETRIC_PINCH_DEADZONE_PX = 5.0;
    static constexpr double ZOOM_CHANGE_THRESHOLD = 0.0005;
    static constexpr double RAY_FLATNESS_THRESHOLD = 0.0001;
    static constexpr double MIN_MAGNIFY_FACTOR = 0.01;
    static constexpr int TERRAIN_REFINEMENTS = 4;

    // The rig, frame and terrain must outlive the controller.
    InputController(CameraRig& camera, const MapFrame& frame, const TerrainHeight& terrain, InputHooks hooks);

    // One event that no HUD control consumed; true when it was for the battlefield.
    bool handle_unhandled_input(const engine::InputEvent& event);

    // ---- the steps, callable on their own ----
    void handle_press(bool pressed, const glm::vec2& position);
    void handle_pointer_drag(const glm::vec2& position, const glm::vec2& relative);
    void handle_tap(const glm::vec2& position);
    void issue_context_order(const glm::vec2& position);
    void handle_mobile_screen_touch(int index, const glm::vec2& position, bool pressed);
    void handle_mobile_screen_drag(int index, const glm::vec2& position, const glm::vec2& relative);
    // True over HUD chrome, after cancelling the gesture in progress.
    bool mobile_hud_blocks_gameplay_input(const glm::vec2& position, int touch_index = -1);
    void begin_mobile_isometric_pinch();
    void apply_mobile_isometric_pinch_from_touches();
    std::vector<glm::vec2> first_two_touch_points() const;
    // Zoom that keeps the ground point under the anchor in place.
    void adjust_mobile_isometric_zoom(double next_zoom, const glm::vec2& anchor);
    // The map point on the terrain under a screen point (the focus when the ray misses).
    glm::dvec2 screen_to_camera_mu_unclamped(const glm::vec2& position) const;
    glm::dvec2 screen_to_mu(const glm::vec2& position) const;

    // ---- state, for the scene and tests ----
    bool press_active() const { return _press_active; }
    bool press_dragged() const { return _press_dragged; }
    glm::vec2 press_screen_pos() const { return _press_screen_pos; }
    glm::vec2 press_last_screen_pos() const { return _press_last_screen_pos; }
    bool pinch_active() const { return _pinch_active; }
    double pinch_last_distance() const { return _pinch_last_distance; }
    int primary_touch_index() const { return _primary_touch_index; }
    std::size_t touch_count() const { return _touch_points.size(); }

private:
    void _handle_key(const engine::InputEvent& event);
    void _forget_touch(int index);
    bool _touch_known(int index) const;
    void _end_pinch();

    CameraRig& _camera;
    const MapFrame& _frame;
    const TerrainHeight& _terrain;
    InputHooks _hooks;

    bool _press_active = false;
    glm::vec2 _press_screen_pos{0.0f};
    glm::vec2 _press_last_screen_pos{0.0f};
    bool _press_dragged = false;
    // In the order the touches went down; an update keeps its place.
    std::vector<std::pair<int, glm::vec2>> _touch_points;
    int _primary_touch_index = -1;
    bool _pinch_active = false;
    double _pinch_last_distance = 0.0;
};

}  // namespace qv
