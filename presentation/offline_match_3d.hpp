#pragma once
// The 3D match scene: the screen on which a match is played, watched or
// replayed. At start-up it reads its run switches, checks the launch
// factions' unit bodies, takes the host the application hub prepared (or
// starts a 4-player offline match of its own against bots), seeds a fresh
// match and builds the map frame, world, camera, HUD and battlefield sound in
// a fixed order. Every frame it advances the host; every snapshot the host
// publishes enters through one intake that feeds the battlefield and the HUD
// in a fixed order. Steps of the battlefield that are not built yet are hooks
// that do nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "core/signal.hpp"
#include "engine/scene/node3d.hpp"
#include "presentation/isometric/isometric_canvas_mode.hpp"
#include "presentation/shell/camera_rig.hpp"
#include "presentation/shell/client_fog.hpp"
#include "presentation/shell/screen_picker.hpp"
#include "presentation/shell/snapshot_hold.hpp"
#include "presentation/shell/unit_selection.hpp"
#include "presentation/shell/map_frame.hpp"
#include "presentation/shell/mobile_pressure_governor.hpp"
#include "presentation/shell/run_switches.hpp"
#include "presentation/world/battlefield_world.hpp"
#include "presentation/world/terrain_height.hpp"
#include "sim/match_config.hpp"

namespace qv {

class AppHub;
class AppServices;
class Battlefield;
class Clock;
class CommandBridge;
class InputController;
class MatchEnd;
class HudFeed;
class HudLayer;
class HudViewport;
class MatchHud;
class TextMetrics;
class LocalMatchHost;
class MatchHost;
class ProjectSettings;
class Sfx;
class UnitSync;
struct UnitContext;

// What the scene is given by the program that runs it.
struct MatchSceneServices {
    // Feature tags, arguments, environment and the processor count.
    const engine::PlatformInfo* platform = nullptr;
    const ProjectSettings* settings = nullptr;
    // The application hub; a hub with nothing prepared when none.
    AppHub* hub = nullptr;
    // The sound-effects service; silent when none.
    Sfx* sfx = nullptr;
    // The view's visible size in pixels.
    std::function<glm::vec2()> viewport_size;
    // Caps the main loop's frame rate (0 = uncapped).
    std::function<void(int)> set_max_fps;
    // The 3D view's settings on phones (render scale, antialiasing); none: no view.
    std::function<void(const MobileViewSettings&)> apply_view_settings;
    // Whether a packaged file exists; the data root is searched when none.
    std::function<bool(const std::string&)> resource_exists;
    // The HUD's services; each may be null (the system clock, a view of
    // `viewport_size`, the HUD's own text metrics, no app settings).
    const Clock* clock = nullptr;
    HudViewport* hud_viewport = nullptr;
    const TextMetrics* text_metrics = nullptr;
    AppServices* app_services = nullptr;
    // The isometric canvas-mode detector; none: the build's own, which answers no.
    std::function<bool()> detect_mobile_isometric_renderer;
};

// A player's look as the latest snapshot gives it.
struct PlayerVisuals {
    std::string race_id = "human";
    std::int64_t team_id = 0;
    friend bool operator==(const PlayerVisuals&, const PlayerVisuals&) = default;
};

class OfflineMatch3D : public engine::Node3D {
public:
    static constexpr std::string_view SCENE_NAME = "offline_match_3d";
    static constexpr std::string_view MENU_SCENE = "main_menu";
    static constexpr int STARTING_PEONS = 4;
    static constexpr std::array<std::string_view, 5> LAUNCH_FACTIONS = {"human", "dwarf", "elf", "orc", "devil"};
    static constexpr int MOBILE_TARGET_FPS = 60;
    static constexpr int MOBILE_STARTUP_PRESSURE_TIER = 0;
    static constexpr std::int64_t SECTION9_SCALE_SOAK_SEED = 902912;
    static constexpr int MOBILE_E2E_PROCESS_PHASE_MAX_FRAMES = 3;
    static constexpr std::string_view REMOTE_SCENE_EXIT_REASON = "remote_match_scene_exit";
    static constexpr std::string_view REQUIRED_ASSET_MISSING_REASON = "required_asset_missing";

    explicit OfflineMatch3D(MatchSceneServices services);
    ~OfflineMatch3D() override;

    // ---- the host and the snapshot ----
    MatchHost* host() const { return _host.get(); }
    LocalMatchHost* local_host() const;
    const Json& latest_snapshot() const { return _latest_snapshot.get(); }
    // The scene's visual clock: the sum of all frame times since start-up.
    double visual_time() const { return _visual_time; }
    bool focused_initial() const { return _focused_initial; }
    // The snapshot intake, connected to the host's `snapshot_updated`: a
    // snapshot the scene copies, or a published one it keeps as it is (its
    // publisher must never change it).
    void on_snapshot(const Json& snapshot);
    void on_snapshot(std::shared_ptr<const Json> snapshot);

    // ---- player lookups ----
    // "human" and the player's own id as team for a player the snapshot does not list.
    PlayerVisuals visuals_for_player(std::int64_t player_id) const;
    std::string race_for_player(std::int64_t player_id) const;
    // The player's record of the latest snapshot; {} when there is none.
    Json snapshot_player(std::int64_t player_id) const;
    glm::vec3 team_color(std::int64_t player_id) const;

    // ---- map frame, terrain, world and camera ----
    const MapFrame& map_frame() const { return _frame; }
    const TerrainHeight& terrain() const { return _terrain; }
    TerrainHeight& terrain() { return _terrain; }
    BattlefieldWorld& world() { return _world; }
    CameraRig& camera_rig() { return _camera; }
    // A map point standing on the terrain.
    glm::vec3 world_pos(double x_mu, double y_mu) const;
    double terrain_height_world(double x_mu, double y_mu) const { return _terrain.terrain_height_world(x_mu, y_mu); }
    // The host's configuration; none without a host or for a server-run match.
    std::optional<MatchConfig> host_match_config() const;

    // ---- run modes ----
    bool section9_scale_soak_enabled() const { return _section9_scale_soak_enabled; }
    bool mobile_performance_mode() const { return _mobile_performance_mode; }
    bool mobile_report_checks_enabled() const { return _mobile_report_checks_enabled; }
    bool mobile_e2e_process_phase_probe_enabled() const { return _mobile_e2e_process_phase_probe_enabled; }
    // Phones: the pressure tier, its budgets and the governor's state.
    const MobilePressureGovernor& pressure_governor() const { return _pressure; }
    // Sets the pressure tier (clamped to 0..2) and re-applies what it fixes;
    // answers whether it changed.
    bool set_mobile_performance_pressure_tier(int tier);
    // For an outside device-test driver: turns the frame-phase probe on (Android only) or off.
    void enable_e2e_process_phase_probe(bool enabled = true);
    // For the same driver: {"enabled", "phase", "frame", "sequence"} of the probe.
    Json e2e_process_phase_probe_state() const;

    // ---- QA reports (device runs) ----
    // The smoke report built now, and the one of this process frame (built at
    // most once a frame; a snapshot or a deferred effect drops it).
    Json mobile_smoke_report();
    const Json& mobile_cached_smoke_report();
    // Live units and food by player of the latest snapshot.
    Json section9_live_counts() const;
    bool mobile_smoke_reported() const { return _mobile_smoke_report_printed; }
    bool mobile_playable_reported() const { return _mobile_playable_report_printed; }
    bool section9_scale_soak_reported() const { return _section9_scale_soak_reported; }
    std::int64_t mobile_smoke_report_build_count() const { return _mobile_smoke_report_build_count; }
    std::int64_t mobile_smoke_report_cache_invalidation_skip_count() const {
        return _mobile_smoke_report_cache_invalidation_skip_count;
    }
    std::int64_t mobile_smoke_report_cache_frame_gate_skip_count() const {
        return _mobile_smoke_report_cache_frame_gate_skip_count;
    }

    // ---- start-up pieces ----
    // True when the unit body of every army in the taken host's match
    // exists; on false the scene has already been stopped.
    bool require_launch_peon_bodies_or_abort();
    static MatchConfig make_section9_scale_soak_config();
    static std::string launch_body_path(std::string_view race_id);
    // True when every required battlefield model exists; on false the scene
    // has already been stopped, before any host was taken.
    bool require_battlefield_assets_or_abort();
    // The ground, dressing and structure visuals; none before the world is built.
    Battlefield* battlefield() const { return _battlefield.get(); }
    // Garage world positions: the latest snapshot's, else the host
    // configuration's base packages, else none.
    std::vector<glm::vec3> map_base_world_positions() const;
    // A required asset failed: logged, recorded in metas, processing off and
    // back to the menu after the frame.
    void fatal_base_asset_contract(const std::string& message);
    static std::string base_asset_detail_family_for_message(std::string_view message);

    // The unit presentation; none before the world is built.
    UnitSync* units() const { return _units.get(); }

    // ---- fog copies, HUD, picking and selection
    // The fog-filtered copies of the latest snapshot: the render copy (no
    // hidden enemy garages) and the HUD copy ("fog_hidden" placeholders).
    const Json& render_snapshot() const { return _render_snapshot; }
    const Json& hud_snapshot() const { return *_hud_snapshot; }
    // The HUD and its layer; none before set-up.
    MatchHud* hud() const { return _hud; }
    HudLayer* hud_layer() const { return _hud_layer.get(); }
    HudFeed* hud_feed() const { return _hud_feed.get(); }
    // What lies under a screen point (own units, visible enemy units, enemy walls and garages).
    const ScreenPicker& picker() const { return _picker; }
    // The local player's selection: empty, or the whole own army but the super.
    UnitSelection& selection() { return _selection; }
    const std::vector<std::uint32_t>& selected_unit_ids() const { return _selection.selected_unit_ids(); }

    // ---- input, commands and the match end; none before start-up built them
    InputController* input() const { return _input.get(); }
    // The H key: the own garage in the middle of the view that the HUD leaves
    // open (a ghost spectator follows the leading player instead).
    void focus_home_in_open_view();
    CommandBridge* command_bridge() const { return _bridge.get(); }
    MatchEnd* match_end() const { return _match_end.get(); }

    // The isometric canvas mode, held off (its flag is cleared by the world set-up).
    IsometricCanvasMode& isometric_canvas_mode() { return _isometric; }
    std::int64_t mobile_isometric_snapshot_selection_ring_skip_count() const {
        return _mobile_isometric_snapshot_selection_ring_skip_count;
    }

    // Tests and tools: the name of every start-up, frame and intake step as it runs.
    void set_step_trace(std::vector<std::string>* trace) { _step_trace = trace; }
    // Emitted after the scene stopped because of a required-asset failure.
    Signal<const std::string&> asset_failure;

protected:
    void on_enter_tree() override;
    void on_exit_tree() override;
    void on_process(double delta) override;
    void on_notification(engine::Notification what) override;
    bool on_unhandled_input(const engine::InputEvent& event) override;

private:
    // The race ids of the taken host's players, in seat order, once each.
    std::vector<std::string> _match_races();
    // Start-up and its steps.
    void _start_up();
    void _read_run_flags();
    bool _take_host();
    void _send_control_mode();
    void _seed_starting_peons();
    void _resolve_map_size_mu();
    void _setup_world();
    void _setup_units();
    void _connect_host_signals();
    // Frame step.
    void _frame_step(double delta);
    // Snapshot intake pieces.
    void _update_player_visuals(const Json& snapshot);
    // Scene exit.
    void _scene_exit();
    void _return_to_menu_after_asset_failure();
    void _save_on_pause();

    // QA harness state.
    void _refresh_mobile_report_checks_enabled();
    void _invalidate_mobile_smoke_report_cache();
    void _record_mobile_e2e_process_phase(std::string_view phase);
    void _update_section9_scale_soak_peak_counts();

    // The battlefield's steps (ground, structures).
    void _add_ground();
    void _update_structure_effects(double delta);
    void _refresh_strategy_ground_layout(const Json& render);
    void _sync_bases(const Json& render);
    void _sync_spruckeries(const Json& render);
    void _sync_traders(const Json& render);
    void _sync_barricades(const Json& render);

    // The steps of the frame loop and the snapshot intake.
    void _apply_mobile_pressure_tier(int tier) { set_mobile_performance_pressure_tier(tier); }
    void _apply_mobile_render_scale();
    void _run_fps_pressure_governor(double delta);
    void _apply_mobile_host_frame_budget();
    void _setup_hud();
    // The command bridge's wiring of the HUD's requests and the remote connection indicator.
    void _connect_hud();
    void _on_remote_connection_state_changed(const Json& state);
    // Input, the command bridge and the match end over the taken host.
    void _setup_input_and_commands();
    void _realize_one_deferred_unit_body();
    void _update_unit_interpolation(double delta);
    void _feed_hud_camera_view(double delta);
    void _track_local_kill_popups(const Json& snapshot);
    bool _local_player_is_ghost_spectator() const { return _selection.local_player_is_ghost_spectator(); }
    void _clear_local_selection() { _selection.clear_local_selection(); }
    void _sync_units(const Json& render);
    void _prune_selection_and_rings() { _selection.prune_selection(); }
    void _feed_hud_snapshot(std::shared_ptr<const Json> hud);
    void _update_hud_selected_units();
    // The two fog copies of the latest snapshot for the host's human player.
    void _make_fog_copies();
    // A snapshot the host raised: kept when it is the host's shared document.
    void _on_host_snapshot(const Json& snapshot);
    // The intake past storing the snapshot.
    void _take_snapshot();
    PickContext _pick_context();
    SelectionContext _selection_context();
    void _clear_unit_body_queue_and_pool();
    void _on_match_ended(std::int64_t winner_player_id);
    void _on_save_quit();
    void _go_to_menu();

    // The QA harness's reports and stress scene (presentation/qa/).
    void _maybe_emit_mobile_playable_report();
    void _maybe_emit_mobile_smoke_report();
    void _maybe_emit_section9_scale_soak_report();
    bool _mobile_smoke_animation_ready();
    Json _mobile_hud_quality_report() const;
    // The render budget report of the scene's view.
    Json _mobile_render_budget_report() const;
    // The battlefield (or, in the canvas mode, the snapshot and renderer) a
    // report line speaks of is there; optionally its animation has settled.
    bool _mobile_report_sources_ready(bool wait_for_animation);
    // The canvas mode's smoke report, in place of the 3D one while the mode is on.
    Json _mobile_isometric_smoke_report();
    void _apply_mobile_smoke_unit_lod_stress();
    void _prime_mobile_smoke_structure_feedback(Json& snapshot);
    void _ensure_mobile_smoke_deferred_base_feedback();

    // The pressure tier's side: the structure re-check and the unit re-sync.
    void _apply_mobile_pressure_world_glb_policy();
    void _resync_mobile_visuals_after_pressure_change();
    // The render copy a re-sync hands the units: the one the intake makes.
    const Json& _mobile_resync_render_copy() const { return _render_snapshot; }
    void _publish_mobile_pressure_meta();

    void _trace(std::string_view step);
    bool _host_is_remote() const;

    // The isometric canvas mode's entries; each runs only while its flag is on.
    IsometricCanvasMode::SceneState _mobile_isometric_scene_state() const;
    void _sync_mobile_isometric_renderer(const Json& snapshot);
    void _update_mobile_isometric_renderer(double delta);

    MatchSceneServices _services;
    std::unique_ptr<AppHub> _own_hub;
    AppHub* _hub = nullptr;
    std::unique_ptr<ProjectSettings> _own_settings;
    std::unique_ptr<engine::PlatformInfo> _own_platform;
    std::unique_ptr<RunSwitches> _switches;

    std::shared_ptr<MatchHost> _host;
    std::uint64_t _snapshot_connection = 0;
    std::uint64_t _match_end_connection = 0;
    std::uint64_t _remote_state_connection = 0;
    // The host is a replay or was created here (a taken host never is).
    bool _fresh_match = false;
    bool _started = false;
    bool _exited = false;

    SnapshotHold _latest_snapshot;
    std::map<std::int64_t, PlayerVisuals> _player_visuals;
    double _visual_time = 0.0;
    bool _focused_initial = false;
    bool _local_ghost_spectator = false;

    bool _section9_scale_soak_enabled = false;
    bool _mobile_performance_mode = false;
    bool _mobile_e2e_process_phase_probe_enabled = false;
    bool _mobile_smoke_unit_lod_stress_enabled = false;
    bool _mobile_playable_report_enabled = false;
    bool _mobile_smoke_report_enabled = false;
    bool _mobile_android_runtime_budget_enabled = false;
    bool _mobile_startup_pressure_enabled = false;
    bool _mobile_report_checks_enabled = false;
    MobilePressureGovernor _pressure;
    std::int64_t _mobile_smoke_report_cache_invalidation_skip_count = 0;
    std::int64_t _mobile_smoke_report_cache_frame_gate_skip_count = 0;
    std::int64_t _mobile_smoke_report_cache_frame = -1;
    Json _mobile_smoke_report_cache = Json::object();
    bool _mobile_smoke_report_printed = false;
    bool _mobile_playable_report_printed = false;
    std::int64_t _mobile_e2e_process_phase_first_frame = -1;
    std::int64_t _mobile_e2e_process_phase_sequence = 0;
    std::int64_t _section9_peak_live_units = 0;
    std::int64_t _section9_peak_food_units = 0;
    bool _section9_scale_soak_reported = false;
    std::int64_t _mobile_smoke_report_build_count = 0;
    int _engine_max_fps = 0;

    MapFrame _frame;
    TerrainHeight _terrain;
    BattlefieldWorld _world;
    CameraRig _camera{_frame, _terrain};
    std::unique_ptr<Battlefield> _battlefield;
    std::unique_ptr<UnitContext> _unit_ctx;
    std::unique_ptr<UnitSync> _units;

    Json _render_snapshot = Json::object();
    // The HUD keeps the copy it was handed: each new HUD copy is written over
    // the one before it (the spare) once nothing but the scene holds that.
    std::shared_ptr<Json> _hud_snapshot = std::make_shared<Json>(Json::object());
    std::shared_ptr<Json> _hud_spare;
    // Writes the HUD's fog copy on a helper thread beside the render copy.
    ChunkRunner _fog_runner{&WorkerPool::shared()};
    bool _fog_viewer_warned = false;
    std::unique_ptr<HudLayer> _hud_layer;
    MatchHud* _hud = nullptr;
    std::unique_ptr<HudFeed> _hud_feed;
    UnitSelection _selection{_selection_context()};
    ScreenPicker _picker{_pick_context()};
    std::unique_ptr<InputController> _input;
    std::unique_ptr<CommandBridge> _bridge;
    std::unique_ptr<MatchEnd> _match_end;

    std::vector<std::string>* _step_trace = nullptr;

    IsometricCanvasMode _isometric;
    std::int64_t _mobile_isometric_snapshot_selection_ring_skip_count = 0;
};

}  // namespace qv
