#pragma once
// The match camera: one fixed-angle perspective camera looking north over
// the map at a pitch of 48 degrees. The player moves a focus point in map
// units and a zoom factor; the camera never turns. Owns where the camera
// stands for a focus and a zoom, the bounds of both, the ground rectangle the
// view sees (the minimap draws it) and the home and spectator focus rules.
#include <string_view>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "engine/scene/node_handle.hpp"

namespace qv {
namespace engine {
class Camera3D;
class Node3D;
class SceneTree;
}  // namespace engine

class MapFrame;
class TerrainHeight;

// A rectangle in map units: the corner with the smallest x and y, and a size.
struct MuRect {
    glm::dvec2 position{0.0, 0.0};
    glm::dvec2 size{0.0, 0.0};
    glm::dvec2 center() const { return position + size * 0.5; }
};

class CameraRig {
public:
    static constexpr double CAMERA_YAW_DEG = 0.0;
    static constexpr double CAMERA_PITCH_DEG = 48.0;
    static constexpr double CAMERA_BASE_DISTANCE = 38.0;
    static constexpr double CAMERA_FOV_DEG = 36.0;
    static constexpr double CAMERA_FOCUS_HEIGHT = 0.0;
    static constexpr double CAMERA_FAR_DESKTOP = 280.0;
    static constexpr double CAMERA_FAR_MOBILE = CAMERA_FAR_DESKTOP;
    static constexpr double CAMERA_NEAR = 0.1;
    static constexpr double CAMERA_ZOOM_MIN = 0.38;
    static constexpr double CAMERA_ZOOM_MAX = 1.8;
    static constexpr double CAMERA_ZOOM_DEFAULT = 0.8;
    static constexpr double CAMERA_ZOOM_STEP = 0.14;
    static constexpr double KEYBOARD_PAN_MU = 2600.0;
    static constexpr std::string_view CAMERA_NODE_NAME = "MatchCamera3D";
    // Share of the way from the own garage to the own army's centre that the home focus goes.
    static constexpr double HOME_ARMY_PULL = 0.48;

    // The frame and the terrain are read by reference and must outlive the rig.
    CameraRig(const MapFrame& frame, const TerrainHeight& terrain) : _frame(frame), _terrain(terrain) {}

    // Builds the camera under `parent`, makes it current and fits the rig;
    // the focus starts where the map frame put it.
    void setup_camera(engine::Node3D* parent, const glm::vec2& viewport_size, bool mobile_performance_mode);
    // Refits on a view size change, then places the camera.
    void update_camera(double delta, const glm::vec2& viewport_size);

    glm::vec3 camera_target_world(const glm::dvec2& focus_mu) const;
    glm::vec3 camera_offset() const;
    void apply_camera_zoom_now();
    void focus_mu(const glm::dvec2& target_mu);
    void pan(const glm::dvec2& delta_mu) { focus_mu(_focus_mu + delta_mu); }
    void adjust_zoom(double zoom_delta);
    static double camera_max_zoom_that_fits_map(double requested_zoom);
    glm::dvec2 clamp_camera_focus_to_visible_map(const glm::dvec2& target_mu) const;
    MuRect camera_flat_ground_view_rect_mu(const glm::dvec2& focus_mu, double zoom);
    MuRect current_camera_view_rect_mu();

    // The focus rules read the unfiltered snapshot; `human_player_id` is
    // negative without a host.
    void focus_home(const Json& snapshot, int human_player_id, bool ghost_spectator);
    void focus_spectator_target(const Json& snapshot);
    static int spectator_target_player_id(const Json& snapshot);
    // (-1, -1) for a player without units.
    static glm::dvec2 player_unit_center_mu(const Json& snapshot, int player_id);

    engine::Camera3D* camera() const;
    glm::dvec2 focus() const { return _focus_mu; }
    double zoom() const { return _zoom; }
    // Sets the zoom clamped, without placing the camera (anchored zooms place it themselves).
    void set_zoom(double zoom) { _zoom = camera_max_zoom_that_fits_map(zoom); }
    // The view size the rig was last fitted to.
    glm::vec2 last_viewport_size() const { return _last_viewport; }

private:
    void _place(const glm::dvec2& focus_mu);

    const MapFrame& _frame;
    const TerrainHeight& _terrain;
    engine::SceneTree* _tree = nullptr;
    engine::NodeHandle _camera;
    glm::dvec2 _focus_mu{32000.0, 32000.0};
    double _zoom = CAMERA_ZOOM_DEFAULT;
    glm::vec2 _last_viewport{0.0f, 0.0f};
    glm::vec2 _viewport{0.0f, 0.0f};
};

}  // namespace qv
