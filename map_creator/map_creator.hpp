#pragma once
// The arena map editor scene: a ground plane under a high camera on which a
// developer places, selects, moves, turns, scales, clones and deletes the
// prefab instances of a Kubrel map document, shown through a map runtime,
// and saves the map to the per-user data folder. Its 2D overlay (title,
// SAVE / LOAD / BACK, the prefab library panel, the status line) takes the
// pointer first; the bindings act on what the overlay leaves. BACK replaces
// the scene with the main menu, after asking (save, discard, stay) when the
// map has changes that are not saved.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/input/input_event.hpp"
#include "engine/overlay/draw_list.hpp"
#include "engine/scene/node3d.hpp"
#include "map_creator/kubrel_map_document.hpp"
#include "map_creator/kubrel_map_runtime.hpp"
#include "map_creator/kubrel_prefab_registry.hpp"
#include "ui/kit/text_metrics.hpp"
#include "ui/kit/ui_root.hpp"

namespace qv::engine {
class Camera3D;
}

namespace qv {

class Button;
class CheckBox;
class DropDownList;
class Label;

class MapCreator : public engine::Node3D {
public:
    static constexpr std::string_view SCENE_NAME = "map_creator";
    static constexpr std::string_view MENU_SCENE = "main_menu";
    static constexpr std::string_view DEFAULT_MAP = "data/maps/kvx_original_base_2026.json";
    // Inside the per-user data folder.
    static constexpr std::string_view SAVE_FILE = "maps/kvx_original_base_2026.json";
    static constexpr float GRID_STEP = 0.25f;
    static constexpr float PICK_RADIUS = 2.0f;
    static constexpr float MIN_HEIGHT = 7.0f;
    static constexpr float MAX_HEIGHT = 34.0f;
    static constexpr float ZOOM_STEP = 1.6f;
    static constexpr float AIM_DEPTH = 0.86f;
    static constexpr double TURN_STEP = 15.0;
    static constexpr float SCALE_STEP = 1.1f;
    static inline const glm::vec3 START_CAMERA{0.0f, 21.0f, 18.0f};

    struct Services {
        // The view in window pixels; the pointer ray is cast through it.
        std::function<glm::vec2()> viewport_size;
        // Null: layout with fixed advances and no drawn text (headless tests).
        const TextMetrics* text_metrics = nullptr;
    };

    explicit MapCreator(Services services);
    ~MapCreator() override;

    // The absolute path of the saved map.
    static std::string save_path();

    // State, for the overlay and for tests.
    std::shared_ptr<KubrelMapDocument> document;
    std::shared_ptr<KubrelPrefabRegistry> registry;
    std::string selected_id;
    std::string selected_prefab = "kvx_garage";
    bool place_mode = false;
    bool snap_enabled = true;
    glm::vec3 mouse_world{0.0f};

    KubrelMapRuntime* runtime() const { return _runtime; }
    engine::Camera3D* camera() const { return _camera; }
    engine::Node3D* selection_ring() const { return _ring; }
    glm::vec3 camera_position() const { return _camera_position; }
    const std::string& status_text() const;
    const std::string& selection_text() const;
    const std::string& mode_text() const;
    // Why the saved map was last refused ("" when it was not), and where it was kept.
    const std::string& last_load_error() const { return _last_load_error; }
    const std::string& last_kept_path() const { return _last_kept_path; }
    // True when the map differs from what was last loaded or saved.
    bool has_unsaved_changes() const;
    bool leave_prompt_shown() const;

    // The overlay: laid out in the current view and drawn into the list; the
    // frame loop lists its controls with the overlay hit tester after drawing.
    UiRoot& ui_root() { return *_ui; }
    void draw_overlay(engine::DrawList& list);

    // The grid point of a ground point (height 0), or the point itself with snapping off.
    glm::vec3 snapped(const glm::vec3& point) const;

    // The actions behind the buttons and bindings.
    // True when the map was written.
    bool save();
    void load();
    void back();
    // The answers of the prompt BACK shows over unsaved changes.
    void leave_saving();
    void leave_discarding();
    void stay();
    void toggle_place_mode();
    void pick_prefab(const std::string& prefab_id);

protected:
    void on_enter_tree() override;
    void on_process(double delta) override;
    bool on_unhandled_input(const engine::InputEvent& event) override;

private:
    void _build_world();
    void _build_overlay();
    void _load_document(std::shared_ptr<KubrelMapDocument> doc);
    void _aim_camera();
    void _move_camera(const glm::vec3& position);
    void _zoom(float step);
    void _focus();
    void _update_mouse_world();
    void _place();
    void _select_nearest();
    void _move_selection();
    void _turn_selection(double degrees);
    void _scale_selection(float factor);
    void _clone_selection();
    void _delete_selection();
    void _edit_selection(const std::function<void(glm::vec3&, double&, glm::vec3&)>& change);
    // The path the refused saved map was kept at, or "" when it was readable.
    std::string _keep_unreadable_save();
    void _leave();
    void _set_status(std::string text);
    void _refresh_selection_label();
    void _refresh_mode_button();
    bool _held(engine::Key key) const { return _keys_held.count(key) != 0; }

    Services _services;
    FixedAdvanceTextMetrics _fallback_metrics;
    std::unique_ptr<UiRoot> _ui;
    KubrelMapRuntime* _runtime = nullptr;
    engine::Camera3D* _camera = nullptr;
    engine::Node3D* _ring = nullptr;
    glm::vec3 _camera_position = START_CAMERA;
    glm::vec2 _pointer{0.0f};
    bool _right_dragging = false;
    std::set<engine::Key> _keys_held;
    Label* _status = nullptr;
    Label* _selection = nullptr;
    Button* _mode_button = nullptr;
    DropDownList* _picker = nullptr;
    CheckBox* _snap = nullptr;
    Control* _leave_prompt = nullptr;
    bool _started = false;
    std::string _saved_text;
    std::string _last_load_error;
    std::string _last_kept_path;
};

}  // namespace qv
