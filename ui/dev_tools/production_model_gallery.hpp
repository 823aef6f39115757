#pragma once
// The production model gallery: a developer scene that previews the
// production body of each launch faction with the gear the match puts on
// units, at any released tier, plays the body's clips and carries the
// manual equipment fit editor. Gear goes on only through the match's own
// authored gear runtime, handed the editor's in-memory fit overrides.
//
// The preview world is a scene tree of its own ("GalleryWorld") drawn under
// the 2D overlay; "< MAIN MENU" replaces the scene with a fresh menu.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "engine/gltf/gltf_cache.hpp"
#include "engine/input/input_event.hpp"
#include "engine/overlay/draw_list.hpp"
#include "engine/render/render_target.hpp"
#include "engine/resource/texture2d.hpp"
#include "engine/scene/node3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/gear/kvx_authored_gear_runtime.hpp"
#include "ui/dev_tools/production_equipment_fit_editor.hpp"
#include "ui/kit/sound_effects.hpp"
#include "ui/kit/text_metrics.hpp"
#include "ui/kit/ui_root.hpp"

namespace qv::engine {
class AnimationPlayer;
class Camera3D;
class Renderer;
class Skeleton3D;
}  // namespace qv::engine

namespace qv {

class Button;
class Control;
class Label;

class ProductionModelGallery : public engine::Node3D {
public:
    static constexpr std::string_view SCENE_NAME = "production_model_gallery";
    static constexpr std::string_view MENU_SCENE = "main_menu";
    static constexpr int DEFAULT_MODEL_INDEX = 1;
    static constexpr float DEFAULT_CAMERA_DISTANCE = 4.2f;
    static constexpr float MIN_DISTANCE = 2.6f;
    static constexpr float MAX_DISTANCE = 7.0f;
    static constexpr float ZOOM_STEP = 0.28f;
    static constexpr float YAW_PER_PIXEL = 0.008f;
    static constexpr float PITCH_PER_PIXEL = 0.006f;
    static constexpr float MIN_PITCH_DEGREES = -8.0f;
    static constexpr float MAX_PITCH_DEGREES = 55.0f;
    static constexpr float START_YAW_DEGREES = 32.0f;
    static constexpr float START_PITCH_DEGREES = 16.0f;
    static inline const glm::vec3 CAMERA_TARGET{0.0f, 0.9f, 0.0f};
    static constexpr glm::ivec2 VIEWPORT_SIZE{900, 700};
    static constexpr int VIEWPORT_MSAA = 4;

    struct Slot {
        std::string_view key;
        std::string_view label;
        int max_tier;
    };
    static constexpr std::array<Slot, 5> SLOT_CONFIG{{{"weapon", "WEAPON", 10},
                                                      {"shield", "SHIELD", 10},
                                                      {"helm", "HELMET", 10},
                                                      {"armor", "ARMOR", 10},
                                                      {"wings", "WINGS", 5}}};
    struct Animation {
        std::string_view label;
        std::string_view clip;
    };
    // The first entry plays no clip: the body's rest pose, which stands arms down.
    static constexpr std::array<Animation, 13> ANIMATIONS{{{"REST POSE", ""},
                                                           {"IDLE (AUTO GEAR)", "Idle"},
                                                           {"WALK (AUTO GEAR)", "Walking_A"},
                                                           {"RUN (AUTO GEAR)", "Running_A"},
                                                           {"ARMED IDLE", "Idle_Armed"},
                                                           {"ARMED WALK", "Walking_Armed"},
                                                           {"ARMED RUN", "Running_Armed"},
                                                           {"ATTACK", "1H_Melee_Attack_Chop"},
                                                           {"BLOCK", "Block"},
                                                           {"HIT", "Hit_A"},
                                                           {"DEATH", "Death_A"},
                                                           {"CHEER", "Cheer"},
                                                           {"INTERACT", "Interact"}}};
    // The model list.
    static const Json& FACTIONS();

    struct Services {
        std::function<glm::vec2()> viewport_size;
        // Null: layout with fixed advances (headless tests).
        const TextMetrics* text_metrics = nullptr;
        SoundEffects* sfx = nullptr;
        // Holds "data/" and "assets/"; empty: the packaged files.
        std::string package_root;
        // The per-user data folder, for the fits file outside a developer run.
        std::string user_dir;
        // An explicit developer run writes the packaged fits file.
        bool write_packaged_fits = false;
    };

    explicit ProductionModelGallery(Services services);
    ~ProductionModelGallery() override;

    // ---- what the controls do (public for the overlay and the tests)
    void select_model(int index);
    void select_animation(int index);
    void _set_tier(const std::string& slot, int tier);
    void _apply_preset(bool max_gear);
    void _reset_camera();
    void back();
    // Input over the preview area.
    bool preview_input(const engine::InputEvent& event);

    // ---- state
    int faction_index() const { return _faction_index; }
    int animation_index() const { return _animation_index; }
    int tier(const std::string& slot) const;
    std::string _tier_text(const std::string& slot, int tier) const;
    bool _slot_has_any_approved_tier(const std::string& slot) const;
    const std::string& status_text() const;
    std::string tier_label_text(const std::string& slot) const;
    const Json& current_entry() const;
    engine::Node3D* body() const { return _body; }
    engine::AnimationPlayer* animation_player() const { return _animation_player; }
    float yaw() const { return _yaw; }
    float pitch() const { return _pitch; }
    float distance() const { return _distance; }
    int animation_plays() const { return _animation_plays; }
    int gear_applications() const { return _gear_applications; }
    const Json& last_gear_result() const { return _last_gear_result; }
    ProductionEquipmentFitEditor& fit_editor() { return *_fit_editor; }
    engine::Transform3D _slot_mount_transform(const std::string& slot) const;

    // ---- drawing
    engine::SceneTree& preview_tree() { return _preview; }
    engine::Camera3D* preview_camera() const { return _camera; }
    UiRoot& ui_root() { return *_ui; }
    Control* preview_area() const { return _preview_area; }
    // Draws the preview world into the off-screen "GalleryViewport" (900 x 700,
    // 4x multisampling) and takes its picture as the overlay's preview
    // texture. Needs a current GL context; false when the target fails.
    bool render_preview(engine::Renderer& renderer);
    const std::shared_ptr<engine::Texture2D>& preview_texture() const { return _preview_texture; }
    // The background, the preview texture stretched over the preview area,
    // then the controls.
    void draw_overlay(engine::DrawList& list);
    // Lays the overlay out over the view (the frame loop and tests).
    void layout_overlay();

protected:
    void on_enter_tree() override;
    void on_process(double delta) override;
    bool on_unhandled_input(const engine::InputEvent& event) override;

private:
    void _build_controls();
    void _build_preview_world();
    void _load_faction(int index);
    void _set_preview_controls();
    bool _refresh_gear();
    bool _play_selected_animation();
    std::string _resolve_animation(const std::string& clip) const;
    void _update_camera();
    void _set_status(const std::string& text);
    void _refresh_fit_controls();
    void _click();

    Services _services;
    FixedAdvanceTextMetrics _fallback_metrics;
    std::unique_ptr<engine::GltfCache> _cache;
    std::unique_ptr<KvxAuthoredGearRuntime> _gear_runtime;
    std::unique_ptr<ProductionEquipmentFitEditor> _fit_editor;
    engine::SceneTree _preview;
    engine::Node3D* _world = nullptr;
    engine::Node3D* _model_root = nullptr;
    engine::Camera3D* _camera = nullptr;
    std::unique_ptr<UiRoot> _ui;
    engine::RenderTarget _viewport_target;
    std::shared_ptr<engine::Texture2D> _preview_texture;

    int _faction_index = 0;
    int _animation_index = 0;
    std::map<std::string, int> _tiers;
    bool _supports_replacement_gear = true;
    bool _supports_animation = true;
    engine::Node3D* _body = nullptr;
    engine::Skeleton3D* _skeleton = nullptr;
    engine::AnimationPlayer* _animation_player = nullptr;
    float _yaw = 0.0f;
    float _pitch = 0.0f;
    float _distance = DEFAULT_CAMERA_DISTANCE;
    bool _dragging = false;
    glm::vec2 _last_pointer{0.0f};
    int _animation_plays = 0;
    int _gear_applications = 0;
    Json _last_gear_result = Json::object();

    Label* _status = nullptr;
    Label* _model_label = nullptr;
    Label* _animation_label = nullptr;
    Control* _preview_area = nullptr;
    std::map<std::string, Label*> _tier_labels;
    std::vector<Button*> _tier_buttons;
    std::vector<Button*> _preset_buttons;
    std::vector<Button*> _animation_buttons;
    Label* _fit_slot_label = nullptr;
    Label* _fit_target_label = nullptr;
    std::map<std::string, Label*> _fit_value_labels;
};

}  // namespace qv
