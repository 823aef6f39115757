/*
 * Runs one playable 3D match scene from start-up to exit: it takes or creates the match host,
 * builds the world, camera, input and HUD around it, and turns published snapshots into visuals.
 * Start-up runs once, on entering the tree, in a fixed order, and a failed asset check or replay
 * stops it midway. After that, control enters by two paths: the frame step advances the host,
 * camera and interpolation, while the snapshot intake stores the match state, makes fog-filtered
 * copies and feeds them to structures, units and HUD. Helpers get callbacks that read this scene's
 * members when called, so they share its latest snapshot, selection and host. Leaving the tree
 * disconnects the signals and shuts the host down.
 */
#include "presentation/offline_match_3d.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <unordered_map>

#include "core/clock.hpp"
#include "core/data_path.hpp"
#include "core/dict.hpp"
#include "core/json_assign.hpp"
#include "engine/app/log.hpp"
#include "engine/scene/scene_tree.hpp"
#include "net/hosts/local_match_host.hpp"
#include "net/hosts/match_host.hpp"
#include "net/hosts/remote_match_host.hpp"
#include "presentation/app_hub.hpp"
#include "presentation/art.hpp"
#include "presentation/project_settings.hpp"
#include "presentation/sfx.hpp"
#include "presentation/shell/command_bridge.hpp"
#include "presentation/shell/hud_feed.hpp"
#include "presentation/shell/hud_layer.hpp"
#include "presentation/shell/input_controller.hpp"
#include "presentation/shell/match_end.hpp"
#include "presentation/world/battlefield.hpp"
#include "presentation/units/unit_sync.hpp"
#include "sim/commands.hpp"
#include "sim/content/content_catalog.hpp"

namespace qv {
namespace {

// Exclusive upper bound of a random match seed: the draw is taken modulo this, so seeds run from 0
// to 999999.
constexpr std::uint32_t RANDOM_SEED_RANGE = 1000000;
// Seats of a match started without a replay, host or config from the hub; the unit-LOD stress run
// uses one seat per launch army instead.
constexpr int DEFAULT_PLAYERS = 4;

// Detail families of a required-asset failure, by the message's first words.
struct DetailFamily {
    // Compared with the start of the failure message, character for character, so a reworded
    // message needs its row reworded too.
    std::string_view prefix;
    std::string_view family;
};
// The first matching row wins. The load and reload rows differ before either prefix ends, so
// neither can shadow the other.
constexpr DetailFamily BASE_ASSET_DETAIL_FAMILIES[] = {
    {"Missing required full faction peon body GLBs;", "required_unit_body"},
    {"Authored arena failed to load:", "arena_load"},
    {"Organic Blender clearing failed to load:", "organic_clearing_load"},
    {"Concept Blender prop failed to load:", "concept_prop_load"},
    {"Spruck Garage Blender GLB failed to load:", "garage_load"},
    {"Spruck Garage is missing Blender-authored machinery assemblies:", "garage_marker"},
    {"Unknown production faction; refusing Ironclad substitution:", "unknown_faction"},
    {"Defense tower Blender GLB failed to load:", "tower_load"},
    {"Defense tower is missing Blender-authored TowerTurretAssembly:", "tower_marker"},
    {"Barricade Blender GLB failed to load:", "barricade_load"},
    {"Live tower lost its authored turret assembly", "tower_runtime_marker"},
    {"Barricade Blender GLB failed to reload:", "barricade_reload"},
    {"Defense tower Blender GLB failed to reload:", "tower_reload"},
    {"Structure failed one-asset Blender contract:", "structure_count"},
    {"Structure visual is not an authoritative Blender asset:", "structure_authority"},
};

// Tries the path as given, then made absolute, then through DataPath. The file queries report
// trouble through the error code instead of throwing, and a directory counts as missing because
// only regular files pass.
bool packaged_file_exists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return true;
    if (std::filesystem::is_regular_file(std::filesystem::absolute(path, ec), ec)) return true;
    return std::filesystem::is_regular_file(DataPath::resolve(path), ec);
}

}  // namespace

// Fills in each service the caller left out. A service passed in stays owned by the caller; a
// default is held in an _own_ member, so the raw pointer in _services stays valid for as long as
// the scene does.
OfflineMatch3D::OfflineMatch3D(MatchSceneServices services)
    : engine::Node3D(std::string(SCENE_NAME)), _services(std::move(services)) {
    if (_services.platform == nullptr) {
        _own_platform = std::make_unique<engine::PlatformInfo>(engine::PlatformInfo::detect());
        _services.platform = _own_platform.get();
    }
    if (_services.settings == nullptr) {
        _own_settings = std::make_unique<ProjectSettings>();
        _services.settings = _own_settings.get();
    }
    // Comes after the platform default, because a hub made here takes its save path from the
    // platform.
    _hub = _services.hub;
    if (_hub == nullptr) {
        _own_hub = std::make_unique<AppHub>(_services.platform->user_path(AppHub::SAVE_FILE_NAME));
        _hub = _own_hub.get();
    }
    // A stand-alone scene without a window still needs a size for the camera, picking and HUD
    // layout.
    if (!_services.viewport_size) _services.viewport_size = [] { return glm::vec2(1280.0f, 720.0f); };
    if (!_services.resource_exists) {
        // Asked again for every body built; the packaged files do not come
        // and go while a match runs, so each path is looked up on disk once.
        auto known = std::make_shared<std::unordered_map<std::string, bool>>();
        // The table is held by shared pointer, so copies of this callable, such as the one given
        // to the unit context, share one set of answers. Missing files are remembered as well, so
        // a file added during the match is not noticed.
        _services.resource_exists = [known](const std::string& path) {
            const auto it = known->find(path);
            if (it != known->end()) return it->second;
            const bool exists = packaged_file_exists(path);
            known->emplace(path, exists);
            return exists;
        };
    }
    // Built last because it is handed the platform and settings, which must be non-null by now.
    _switches = std::make_unique<RunSwitches>(*_services.platform, *_services.settings);
}

OfflineMatch3D::~OfflineMatch3D() = default;

// Null both when there is no host and when the host is of another kind, so callers use one null
// check to limit work to matches simulated here.
LocalMatchHost* OfflineMatch3D::local_host() const { return dynamic_cast<LocalMatchHost*>(_host.get()); }

// Any host that is not a LocalMatchHost counts as remote; having no host does not.
bool OfflineMatch3D::_host_is_remote() const { return _host != nullptr && local_host() == nullptr; }

// Records step names only while a step trace is attached. The name is copied into the list, so the
// view need not outlive the call.
void OfflineMatch3D::_trace(std::string_view step) {
    if (_step_trace != nullptr) _step_trace->emplace_back(step);
}

// ---- start-up ---------------------------------------------------------------

void OfflineMatch3D::on_enter_tree() {
    // Entering the tree a second time must not take another host or build the world twice. The
    // exit path reads the same flag to tell whether there is anything to tear down.
    if (_started) return;
    _started = true;
    _start_up();
}

// Each stage relies on the ones before it, so the order matters. The early returns leave the later
// members unset, which is why many methods below check for a null host, HUD, input or battlefield.
void OfflineMatch3D::_start_up() {
    set_process(true);
    // Must come first: the mobile setup, the choice of host and the asset handling below all
    // branch on these flags.
    _read_run_flags();
    _trace("run_flags");
    if (_mobile_performance_mode) {
        _mobile_android_runtime_budget_enabled = _switches->detect_mobile_android_runtime_budget();
        _engine_max_fps = MOBILE_TARGET_FPS;
        if (_services.set_max_fps) _services.set_max_fps(MOBILE_TARGET_FPS);
        // Detected before the governor is built, since the governor receives the answer in its
        // constructor arguments.
        _mobile_startup_pressure_enabled = _switches->detect_mobile_startup_pressure();
        _pressure = MobilePressureGovernor({true, _mobile_startup_pressure_enabled,
                                            _mobile_android_runtime_budget_enabled,
                                            _mobile_smoke_unit_lod_stress_enabled});
        if (_mobile_startup_pressure_enabled) _apply_mobile_pressure_tier(MOBILE_STARTUP_PRESSURE_TIER);
        // Follows the start-up tier, because the view settings are asked of the governor and
        // should reflect the tier it now holds.
        _apply_mobile_render_scale();
        _trace("mobile_budget");
    }
    // The isometric canvas renderer has been removed: the mode stays off.
    const bool isometric_detected = _services.detect_mobile_isometric_renderer
                                        ? _services.detect_mobile_isometric_renderer()
                                        : RunSwitches::detect_mobile_isometric_renderer();
    _isometric.configure({_mobile_performance_mode, _mobile_android_runtime_budget_enabled,
                          _mobile_smoke_unit_lod_stress_enabled});
    _isometric.set_enabled(_mobile_performance_mode && isometric_detected);
    set_meta("mobile_isometric_renderer_enabled", _isometric.enabled());
    // Checked before the host is taken, so a missing battlefield asset leaves the hub's pending
    // match where it is.
    if (!require_battlefield_assets_or_abort()) return;
    _trace("host_handoff");
    if (!_take_host()) return;
    // Only the armies of this match need their soldier body: a missing one
    // refuses the matches that field it, not every match.
    _trace("launch_body_check");
    // Needs the host, whose metadata names the armies in the match.
    if (!require_launch_peon_bodies_or_abort()) return;
    _trace("control_mode");
    _send_control_mode();
    // A host handed over by the hub is left as it is; seeding it would add peons to a match this
    // scene did not start.
    if (_fresh_match) {
        _trace("seed_peons");
        _seed_starting_peons();
    }
    _trace("frame_budget");
    _apply_mobile_host_frame_budget();
    _trace("map_frame");
    // Sets the map size that the terrain, the world and the HUD constructor use afterwards, so it
    // has to precede all three.
    _resolve_map_size_mu();
    _trace("world");
    _setup_world();
    // World building reports a missing asset through a callback, not a return value. The metadata
    // key written by the failure handler is how that result gets back here.
    if (has_meta("base_asset_contract_fatal")) return;
    _trace("camera");
    _camera.setup_camera(this, _services.viewport_size(), _mobile_performance_mode);
    // Must run before the HUD is set up: _connect_hud returns without wiring anything while the
    // command bridge is null.
    _setup_input_and_commands();
    _trace("hud");
    _setup_hud();
    _trace("sound");
    if (_services.sfx != nullptr) _services.sfx->start_battlefield();
    _trace("signals");
    _connect_host_signals();
    _trace("first_snapshot");
    const Json& first = _host->get_latest_snapshot();
    // A snapshot published before the signals were connected did not reach this scene, so the
    // latest one is delivered by hand. An empty document means there is nothing to show yet.
    if (first.is_object() && !first.empty()) _on_host_snapshot(first);
    _trace("lod_stress");
    _apply_mobile_smoke_unit_lod_stress();
}

// Order matters within this method: the soak flag feeds the mobile mode, the stress flag feeds the
// smoke report decision, and the combined check at the end reads both report flags.
void OfflineMatch3D::_read_run_flags() {
    _section9_scale_soak_enabled = _switches->detect_section9_scale_soak();
    // A scale soak forces mobile performance mode, whatever the platform detection would answer.
    _mobile_performance_mode = _section9_scale_soak_enabled || _switches->detect_mobile_performance_mode();
    _mobile_e2e_process_phase_probe_enabled = _switches->detect_mobile_e2e_process_phase_probe();
    set_meta("mobile_e2e_process_phase_probe_enabled", _mobile_e2e_process_phase_probe_enabled);
    _mobile_smoke_unit_lod_stress_enabled = _switches->detect_mobile_smoke_unit_lod_stress();
    _mobile_playable_report_enabled = _switches->detect_mobile_playable_report();
    _mobile_smoke_report_enabled = _switches->should_emit_mobile_smoke_report(_mobile_smoke_unit_lod_stress_enabled);
    // The field is both input and result: it goes in as the detected request and comes out as the
    // final decision to emit.
    _mobile_playable_report_enabled = _switches->should_emit_mobile_playable_report(_mobile_playable_report_enabled);
    _refresh_mobile_report_checks_enabled();
}

// For the race id "human" this gives "assets/factions/human/units/recruit/unit_body.glb". The id
// is inserted unchanged, so it has to match the folder name exactly.
std::string OfflineMatch3D::launch_body_path(std::string_view race_id) {
    return "assets/factions/" + std::string(race_id) + "/units/recruit/unit_body.glb";
}

// Collects the distinct race ids in order of first appearance; seats holding a, b, a give a, b. An
// empty result means the armies are unknown, not that there are none, and the body check relies on
// that reading.
std::vector<std::string> OfflineMatch3D::_match_races() {
    std::vector<std::string> races;
    if (_host == nullptr) return races;
    // From the match's configuration, not a snapshot: a snapshot built now
    // would be kept for tick 0 and miss the peons seeded next.
    const Json metadata = _host->get_match_metadata();
    for (const Json& race : Dict::get_array(metadata, "race_assignments")) {
        // The type test has to come first, because reading a string out of a non-string JSON value
        // throws.
        if (!race.is_string() || race.get<std::string>().empty()) continue;
        if (std::find(races.begin(), races.end(), race.get<std::string>()) == races.end()) {
            races.push_back(race.get<std::string>());
        }
    }
    return races;
}

// Collects all missing bodies before failing, so one message lists them together. With no race
// names every launch faction is checked; otherwise only those that the match fields.
bool OfflineMatch3D::require_launch_peon_bodies_or_abort() {
    Json missing = Json::array();
    std::string joined;
    // A match that does not name its armies (a remote one) needs every
    // launch army's body.
    const std::vector<std::string> races = _match_races();
    for (std::string_view race : LAUNCH_FACTIONS) {
        if (!races.empty() && std::find(races.begin(), races.end(), race) == races.end()) continue;
        const std::string path = launch_body_path(race);
        if (!path.empty() && _services.resource_exists(path)) continue;
        const std::string entry = path.empty() ? std::string(race) : path;
        missing.push_back(entry);
        joined += (joined.empty() ? "" : ", ") + entry;
    }
    if (missing.empty()) return true;
    // Begins with the text that the detail family table maps to "required_unit_body"; change both
    // together.
    const std::string message =
        "Missing required full faction peon body GLBs; refusing to load playable match: " + joined;
    engine::Log::error(message);
    // Written before the failure call, because that call emits asset_failure and a listener may
    // read this metadata at once.
    set_meta("missing_required_peon_body_glbs", missing);
    set_meta("required_runtime_asset_failure", "required_unit_body");
    fatal_base_asset_contract(message);
    return false;
}

// Builds a fixed-seed match in which bots hold every seat. With a player_count of 4 the bot slots
// would be 0, 1, 2 and 3, replacing whatever slots the map's default config had.
MatchConfig OfflineMatch3D::make_section9_scale_soak_config() {
    MatchConfig config =
        MatchConfig::create_for_map(ContentCatalog::MAP_KVX_ARENA_12, SECTION9_SCALE_SOAK_SEED,
                                    MatchConfig::DIFFICULTY_NORMAL, ContentCatalog::RULESET_CLASSIC_MARATHON);
    config.bot_slots.clear();
    for (std::int64_t slot = 0; slot < config.player_count; ++slot) {
        config.bot_slots.push_back(static_cast<std::int32_t>(slot));
    }
    return config;
}

// Picks the match source by priority: a pending rival replay, then a host waiting in the hub, then
// a newly started local match. Returns false only when a replay refuses to start; on success _host
// is set and _fresh_match tells whether the match was started here.
bool OfflineMatch3D::_take_host() {
    bool fresh = false;
    const Json replay = _hub->take_pending_rival_replay();
    if (replay.is_object() && !replay.empty()) {
        auto local = std::make_shared<LocalMatchHost>();
        const Json answer = local->start_replay(replay);
        if (!Dict::get_bool(answer, "started", false)) {
            engine::Log::error("Cannot start rival replay: " + Dict::get_string(answer, "error", "invalid_replay"));
            // Stops frame processing before asking for the menu, so a scene without a host does
            // not keep stepping. Without a tree there is no scene to change and start-up just
            // ends.
            set_process(false);
            if (tree() != nullptr) tree()->change_scene(MENU_SCENE);
            return false;
        }
        _host = std::move(local);
        fresh = true;
    }
    // Skipped when a replay has already supplied the host.
    if (_host == nullptr) _host = _hub->take_pending_host();
    if (_host == nullptr) {
        // Asked for even in a soak run, whose own config then replaces the answer.
        std::optional<MatchConfig> config = _hub->take_pending_config();
        if (_section9_scale_soak_enabled) {
            config = make_section9_scale_soak_config();
        } else if (!config) {
            // For example, a draw of 4294967295 becomes seed 967295.
            const std::uint32_t seed = std::random_device{}() % RANDOM_SEED_RANGE;
            // The unit-LOD stress scene shows one garage of every launch army:
            // its match needs a seat per army.
            const bool stress = _mobile_smoke_unit_lod_stress_enabled && _mobile_performance_mode;
            config = MatchConfig::create(
                stress ? static_cast<std::int64_t>(LAUNCH_FACTIONS.size()) : DEFAULT_PLAYERS, seed);
        }
        auto local = std::make_shared<LocalMatchHost>();
        // Set before the match starts, since the soak config lists every seat as a bot, the
        // human's included.
        if (_section9_scale_soak_enabled) local->allow_human_bot = true;
        local->start_match(*config);
        _host = std::move(local);
        fresh = true;
    }
    // Read by _start_up to decide on seeding the starting peons.
    _fresh_match = fresh;
    return true;
}

// A mode chosen for this one match goes before the hub's general setting. It is taken from the hub
// even if it cannot be used, but only a local match that is not a replay receives the command, so
// playback gets no extra order.
void OfflineMatch3D::_send_control_mode() {
    std::string mode = _hub->take_pending_match_control_mode();
    if (mode.empty()) mode = _hub->army_control_mode();
    LocalMatchHost* local = local_host();
    if (local != nullptr && !local->replay_mode) {
        local->submit_command(SimCommand::set_army_control_mode(local->human_player_id, mode));
    }
}

// Does nothing for a host that is not local.
void OfflineMatch3D::_seed_starting_peons() {
    if (LocalMatchHost* local = local_host()) local->seed_starting_peons(STARTING_PEONS);
}

// Returns a config only if the metadata holds all four keys. A host that describes itself
// partially therefore yields nullopt, and callers take their own fallback instead of a half-filled
// config.
std::optional<MatchConfig> OfflineMatch3D::host_match_config() const {
    if (_host == nullptr) return std::nullopt;
    const Json metadata = _host->get_match_metadata();
    for (const char* key : {"player_count", "rng_seed", "tick_rate", "max_ticks"}) {
        if (!Dict::has(metadata, key)) return std::nullopt;
    }
    return MatchConfig::from_dict(metadata);
}

// Settles the coordinate frame first, then passes its size and plateau centers to the terrain, so
// heights and positions agree. The config pointer refers to a local variable and is valid only
// during the call; null means the host gave no full config.
void OfflineMatch3D::_resolve_map_size_mu() {
    const std::optional<MatchConfig> config = host_match_config();
    _frame.resolve_map_size_mu(config ? &*config : nullptr, _host_is_remote());
    _terrain.configure(_frame.map_size_mu, _frame.plateau_centers_mu);
}

// Creates the scene roots, then the battlefield, ground and units that hang on them. Most context
// entries are callbacks, so later changes to the camera, the snapshot or the player visuals are
// seen without rebuilding the context.
void OfflineMatch3D::_setup_world() {
    if (_isometric.enabled()) {
        engine::Log::error("Mobile isometric canvas renderer has been removed; continuing with authored 3D world.");
        _isometric.set_enabled(false);
        set_meta("mobile_isometric_renderer_enabled", false);
    }
    _world.setup_world(this, _mobile_performance_mode);
    WorldContext context;
    context.tree = tree();
    context.world = &_world;
    context.frame = &_frame;
    context.sfx = _services.sfx;
    context.mobile_performance_mode = _mobile_performance_mode;
    // Leads back into this scene's failure handler, which sets the metadata that _start_up tests
    // right after this method.
    context.fatal = [this](const std::string& message) { fatal_base_asset_contract(message); };
    context.race_for_player = [this](std::int64_t player_id) { return race_for_player(player_id); };
    context.team_color = [this](std::int64_t player_id) { return team_color(player_id); };
    context.camera_focus_mu = [this] { return _camera.focus(); };
    // Returns a reference to the live snapshot. A later intake may overwrite or replace that
    // document, so the reference should not be kept between calls.
    context.latest_snapshot = [this]() -> const Json& { return _latest_snapshot.get(); };
    context.visual_time = [this] { return _visual_time; };
    context.pressure = &_pressure;
    _battlefield = std::make_unique<Battlefield>(std::move(context), _terrain);
    // Under start-up pressure a phone records structure pulses instead of showing them.
    _battlefield->shots().defers_startup_feedback = [this] { return _pressure.defers_startup_feedback(); };
    _battlefield->effects().defers_startup_feedback = [this] { return _pressure.defers_startup_feedback(); };
    _add_ground();
    _setup_units();
}

// Builds the context that unit drawing works from. Positions, teams and selection go through
// callbacks, but visual_time is a plain field, so the methods that call into UnitSync refresh it
// first.
void OfflineMatch3D::_setup_units() {
    _unit_ctx = std::make_unique<UnitContext>();
    UnitContext& ctx = *_unit_ctx;
    ctx.tree = tree();
    ctx.units_root = _world.unit_root();
    ctx.world = &_world;
    ctx.sfx = _services.sfx;
    ctx.latest_snapshot = [this]() -> const Json& { return _latest_snapshot.get(); };
    ctx.mobile_performance_mode = _mobile_performance_mode;
    ctx.mobile_android_runtime_budget = _mobile_android_runtime_budget_enabled;
    ctx.mobile_smoke_unit_lod_stress = _mobile_smoke_unit_lod_stress_enabled;
    ctx.world_pos = [this](double x, double y) { return world_pos(x, y); };
    ctx.team_id_for_player = [this](std::int64_t id) { return visuals_for_player(id).team_id; };
    ctx.race_for_player = [this](std::int64_t id) { return race_for_player(id); };
    ctx.player_team_color = [this](std::int64_t id) { return team_color(id); };
    ctx.resource_exists = _services.resource_exists;
    ctx.pressure = &_pressure;
    ctx.camera_focus_mu = [this] { return _camera.focus(); };
    // Without a host no unit counts as the local player's.
    ctx.is_local_player = [this](std::int64_t owner) { return _host != nullptr && owner == _host->human_player_id; };
    ctx.is_unit_selected = [this](std::int64_t id) {
        // Selected ids are 32-bit while the query is 64-bit. Widening the stored id avoids a false
        // match that narrowing the query could produce.
        for (const std::uint32_t selected : _selection.selected_unit_ids()) {
            if (static_cast<std::int64_t>(selected) == id) return true;
        }
        return false;
    };
    _units = std::make_unique<UnitSync>(ctx);
    _units->reactions().human_player_id = [this]() -> std::int64_t {
        // -1 stands for no human player.
        return _host != nullptr ? static_cast<std::int64_t>(_host->human_player_id) : -1;
    };
}

void OfflineMatch3D::_track_local_kill_popups(const Json& snapshot) {
    if (_units != nullptr) _units->reactions().track_human_kill_popups(snapshot);
}

// Expects the fog-filtered copy. With the canvas mode on, the copy is merged into the editable
// latest snapshot and drawn there instead. The clock is written just before the sync so that new
// visuals start from the current frame's time.
void OfflineMatch3D::_sync_units(const Json& render) {
    if (_isometric.enabled()) return _sync_mobile_isometric_renderer(_isometric.merge(_latest_snapshot.edit(), render));
    if (_units == nullptr) return;
    _unit_ctx->visual_time = _visual_time;
    _units->sync_units(render);
}

void OfflineMatch3D::_update_unit_interpolation(double delta) {
    if (_units == nullptr) return;
    _unit_ctx->visual_time = _visual_time;
    _units->update_unit_interpolation(delta);
}

void OfflineMatch3D::_clear_unit_body_queue_and_pool() {
    if (_units == nullptr) return;
    _units->lod().clear_queue();
    _units->pool().clear_pool();
}

// Called once per frame from _frame_step, which spreads the building of waiting bodies over
// several frames instead of stalling one.
void OfflineMatch3D::_realize_one_deferred_unit_body() {
    if (_units == nullptr) return;
    _unit_ctx->visual_time = _visual_time;
    _units->realize_next_mobile_unit_body();
}

// ---- mobile pressure tiers --------------------------------------------------

bool OfflineMatch3D::set_mobile_performance_pressure_tier(int tier) {
    // A false answer from the governor ends the change here, so none of the follow-up work runs.
    // When the tier is accepted, the interpolation nodes are dropped, the render scale and
    // structure visuals are brought in line, and the metadata is published last so that it shows
    // the final state.
    if (!_pressure.set_tier(tier)) return false;
    if (_units != nullptr) _units->interpolation().clear_mobile_interpolation_nodes();
    _apply_mobile_render_scale();
    _apply_mobile_pressure_world_glb_policy();
    _publish_mobile_pressure_meta();
    return true;
}

// The governor decides and applies the tier through the callback. Visuals are synced again only on
// a change, but the metadata is written every time because the smoothed frame rate moves without a
// tier change.
void OfflineMatch3D::_run_fps_pressure_governor(double delta) {
    const bool changed =
        _pressure.update(delta, [this](int tier) { return set_mobile_performance_pressure_tier(tier); });
    if (changed) _resync_mobile_visuals_after_pressure_change();
    _publish_mobile_pressure_meta();
}

// Needs both mobile mode and a view callback. The governor is told of the scale only after it has
// been handed over, so its applied value and change count describe what was really passed on.
void OfflineMatch3D::_apply_mobile_render_scale() {
    if (!_mobile_performance_mode || !_services.apply_view_settings) return;
    const MobileViewSettings view = _pressure.view_settings();
    _services.apply_view_settings(view);
    _pressure.note_render_scale_applied(view.render_scale);
    _publish_mobile_pressure_meta();
}

// Applies the authority's rule to each structure already standing. A tier change before the
// battlefield exists has nothing to visit.
void OfflineMatch3D::_apply_mobile_pressure_world_glb_policy() {
    if (_battlefield == nullptr) return;
    StructureAuthority& authority = _battlefield->defenses().authority();
    for (engine::Node3D* root : _battlefield->defenses().structure_roots()) {
        authority.enforce_authoritative_structure_visual(root);
    }
}

// Redraws from the stored snapshot after a tier change, without waiting for the host to publish
// again. Before the first snapshot, or with one that has no "units" entry, there is nothing to
// redraw.
void OfflineMatch3D::_resync_mobile_visuals_after_pressure_change() {
    if (!_mobile_performance_mode || !_latest_snapshot.get().is_object() || _latest_snapshot.get().empty() ||
        !Dict::has(_latest_snapshot.get(), "units")) {
        return;
    }
    // Back at tier 0, a stress run started under start-up pressure applies its stress scene again
    // in place of an ordinary unit sync.
    if (_mobile_smoke_unit_lod_stress_enabled && _mobile_startup_pressure_enabled && _pressure.tier() == 0) {
        _apply_mobile_smoke_unit_lod_stress();
        return;
    }
    if (_isometric.enabled()) return _sync_mobile_isometric_renderer(_latest_snapshot.get());
    _sync_units(_mobile_resync_render_copy());
}

// Bounds how much simulation a local host may do per frame, based on the number of processors.
// Outside mobile mode, or with a remote host, no limits are set.
void OfflineMatch3D::_apply_mobile_host_frame_budget() {
    LocalMatchHost* local = local_host();
    if (!_mobile_performance_mode || local == nullptr) return;
    const MobileHostFrameBudget budget = MobilePressureGovernor::host_frame_budget(_services.platform->processor_count());
    local->max_ticks_per_advance = budget.max_ticks_per_advance;
    local->threaded_simulation_enabled = budget.threaded_simulation_enabled;
    local->drop_excess_accumulator_when_capped = budget.drop_excess_accumulator_when_capped;
    local->mobile_compact_snapshots = budget.mobile_compact_snapshots;
}

// Copies the governor's state into node metadata, where it can be read without access to the
// governor. It is a copy, so it has to be published again after each change.
void OfflineMatch3D::_publish_mobile_pressure_meta() {
    set_meta("mobile_perf_pressure_tier", static_cast<std::int64_t>(_pressure.tier()));
    set_meta("mobile_perf_pressure_changed_count", _pressure.changed_count());
    set_meta("mobile_smoothed_fps", _pressure.smoothed_fps());
    set_meta("mobile_render_scale_applied", _pressure.render_scale_applied());
    set_meta("mobile_render_scale_changed_count", _pressure.render_scale_changed_count());
    set_meta("mobile_current_max_visible_units", static_cast<std::int64_t>(_pressure.current_max_visible_units()));
    set_meta("mobile_current_max_animated_units", static_cast<std::int64_t>(_pressure.current_max_animated_units()));
}

// Stops at the first missing path, unlike the launch body check, which lists them all.
bool OfflineMatch3D::require_battlefield_assets_or_abort() {
    for (const std::string& path : Battlefield::required_asset_paths()) {
        if (_services.resource_exists(path)) continue;
        fatal_base_asset_contract(Battlefield::required_asset_failure_message(path));
        return false;
    }
    return true;
}

// Centers the human's garage in the part of the screen the HUD leaves free. A spectator, a missing
// human player or a scene without input falls back to the camera's own home focus; if no base
// belongs to the human, the camera is not moved.
void OfflineMatch3D::focus_home_in_open_view() {
    const int human = _host != nullptr ? static_cast<int>(_host->human_player_id) : -1;
    if (_local_ghost_spectator || human < 0 || _input == nullptr) {
        _camera.focus_home(_latest_snapshot.get(), human, _local_ghost_spectator);
        return;
    }
    for (const Json& base : Dict::get_array(_latest_snapshot.get(), "bases")) {
        // The default of -1 cannot match here, because a negative human id has already returned.
        if (Dict::get_int(base, "player_id", -1) != human) continue;
        const glm::dvec2 garage(Dict::get_real(base, "x", 0.0), Dict::get_real(base, "y", 0.0));
        // The camera only moves, never turns: the ground under a screen point
        // shifts with the focus, so two steps (the second for the terrain's
        // height) bring the garage to the middle of the view the HUD leaves open.
        glm::vec2 at = _services.viewport_size() * 0.5f;
        if (_hud != nullptr) {
            const engine::OverlayRect open = _hud->open_view_rect();
            at = glm::vec2(open.x + open.w * 0.5f, open.y + open.h * 0.5f);
        }
        glm::dvec2 focus = garage;
        for (int step = 0; step < 2; ++step) {
            _camera.focus_mu(focus);
            // Shifts the focus by the error still seen on screen. If the garage lies at x 100 and
            // the aim point shows x 110, the focus moves by -10. The starting value is read back
            // from the camera, so any adjustment made there is included.
            focus = _camera.focus() + (garage - _input->screen_to_mu(at));
        }
        // The loop ends by computing a focus, not applying it, so the second correction still has
        // to be set.
        _camera.focus_mu(focus);
        return;
    }
}

// Prefers the bases in the latest snapshot and falls back to the match config. The ground is laid
// before the first snapshot is taken in, so at start-up the config supplies the points; without
// either source the list is empty.
std::vector<glm::vec3> OfflineMatch3D::map_base_world_positions() const {
    std::vector<glm::vec3> points;
    for (const Json& base : Dict::get_array(_latest_snapshot.get(), "bases")) {
        points.push_back(world_pos(Dict::get_real(base, "x", 0.0), Dict::get_real(base, "y", 0.0)));
    }
    if (!points.empty()) return points;
    const std::optional<MatchConfig> config = host_match_config();
    if (!config) return points;
    for (std::int64_t player = 0; player < config->player_count; ++player) {
        const BasePackageConfig* package = config->base_package_for_player(player);
        // Players without a base package are skipped, so the list can be shorter than player_count
        // and its index is not a player id.
        if (package == nullptr) continue;
        // Config positions are in tiles and world_pos expects map units, hence the multiplication.
        points.push_back(world_pos(static_cast<double>(package->main_core_position.x * Balance::MU_PER_TILE),
                                   static_cast<double>(package->main_core_position.y * Balance::MU_PER_TILE)));
    }
    return points;
}

void OfflineMatch3D::_add_ground() {
    if (_battlefield) _battlefield->add_ground(map_base_world_positions());
}

void OfflineMatch3D::_update_structure_effects(double delta) {
    if (_battlefield) _battlefield->update_structures(delta);
}

void OfflineMatch3D::_refresh_strategy_ground_layout(const Json& render) {
    if (_battlefield) _battlefield->refresh_strategy_ground_layout(render);
}

// Like the unit and barricade syncs, switches to the canvas path when that mode is on, merging the
// filtered render data into the latest snapshot first.
void OfflineMatch3D::_sync_bases(const Json& render) {
    if (_isometric.enabled()) return _sync_mobile_isometric_renderer(_isometric.merge(_latest_snapshot.edit(), render));
    if (_battlefield) _battlefield->sync_bases(render);
}

void OfflineMatch3D::_sync_spruckeries(const Json& render) {
    if (_battlefield) _battlefield->sync_spruckeries(render);
}

void OfflineMatch3D::_sync_traders(const Json& render) {
    if (_battlefield) _battlefield->sync_traders(render);
}

void OfflineMatch3D::_sync_barricades(const Json& render) {
    if (_isometric.enabled()) return _sync_mobile_isometric_renderer(_isometric.merge(_latest_snapshot.edit(), render));
    if (_battlefield) _battlefield->sync_barricades(render);
}

// The handlers capture this scene, so both connections are kept for _scene_exit to disconnect;
// otherwise a host that outlived the scene would call into a destroyed object.
void OfflineMatch3D::_connect_host_signals() {
    _snapshot_connection =
        _host->snapshot_updated.connect([this](const Json& snapshot) { _on_host_snapshot(snapshot); });
    _match_end_connection =
        _host->match_ended.connect([this](std::int64_t winner) { _on_match_ended(winner); });
}

// ---- frame step -------------------------------------------------------------

void OfflineMatch3D::on_process(double delta) { _frame_step(delta); }

// Advances one frame in a fixed order: clock, pressure or report bookkeeping, host, bodies,
// camera, interpolation, reports, HUD. The phase and trace calls mark the steps and do not change
// them.
void OfflineMatch3D::_frame_step(double delta) {
    _record_mobile_e2e_process_phase("process_begin");
    _visual_time += delta;
    // As long as a report is pending or a cached one exists, the cache is dropped and the pressure
    // tier is held still, so a report is not taken in the middle of a tier change. Otherwise the
    // governor may act in this frame.
    if (_mobile_report_checks_enabled || _mobile_smoke_report_cache_frame >= 0 || !_mobile_smoke_report_cache.empty()) {
        _trace("report_cache");
        _invalidate_mobile_smoke_report_cache();
        // The tier waits for the reports, the measured frame rate does not.
        if (_mobile_performance_mode) {
            _pressure.measure(delta);
            set_meta("mobile_smoothed_fps", _pressure.smoothed_fps());
        }
    } else if (_mobile_performance_mode) {
        ++_mobile_smoke_report_cache_invalidation_skip_count;
        ++_mobile_smoke_report_cache_frame_gate_skip_count;
        _trace("pressure_governor");
        _run_fps_pressure_governor(delta);
    }
    _record_mobile_e2e_process_phase("host_advance_begin");
    _trace("host_advance");
    // Runs before bodies, camera and interpolation, so those steps work from the state the host
    // leaves behind in this frame.
    if (_host != nullptr) _host->advance(delta);
    if (_bridge != nullptr) _bridge->send_carried_orders();  // the rest of a large order
    _record_mobile_e2e_process_phase("host_advance_end");
    _record_mobile_e2e_process_phase("body_realization_begin");
    _trace("body_realization");
    // Follows the host step, so a body queued by a snapshot taken in just now can already be
    // built.
    _realize_one_deferred_unit_body();
    _record_mobile_e2e_process_phase("body_realization_end");
    _trace("scale_soak_peaks");
    _update_section9_scale_soak_peak_counts();
    _record_mobile_e2e_process_phase("camera");
    _trace("camera");
    // Precedes interpolation and the HUD view, both of which use this frame's camera focus.
    _camera.update_camera(delta, _services.viewport_size());
    _record_mobile_e2e_process_phase("interpolation");
    if (_isometric.enabled()) {
        _update_mobile_isometric_renderer(delta);
    } else {
        _trace("interpolation");
        _update_unit_interpolation(delta);
        _record_mobile_e2e_process_phase("structures");
        _trace("structures");
        _update_structure_effects(delta);
    }
    _trace("report_emitters");
    if (_mobile_report_checks_enabled) _maybe_emit_mobile_playable_report();
    _maybe_emit_mobile_smoke_report();
    _maybe_emit_section9_scale_soak_report();
    _trace("hud_camera_view");
    // Placed at the end so that the HUD receives the camera rectangle after this frame's movement.
    _feed_hud_camera_view(delta);
    _record_mobile_e2e_process_phase("hud_end");
}

// ---- snapshot intake --------------------------------------------------------

void OfflineMatch3D::on_snapshot(const Json& snapshot) {
    _trace("intake_report_cache");
    // A cached report describes the previous snapshot, so it is dropped before the new one is
    // stored.
    _invalidate_mobile_smoke_report_cache();
    _trace("intake_store");
    // Written over the previous snapshot: only what the match changed is copied.
    _latest_snapshot.assign(snapshot);
    _take_snapshot();
}

void OfflineMatch3D::on_snapshot(std::shared_ptr<const Json> snapshot) {
    _trace("intake_report_cache");
    _invalidate_mobile_smoke_report_cache();
    _trace("intake_store");
    // Kept, not copied: the host never changes a document it published. The
    // canvas renderer writes into the latest snapshot, so there it is copied.
    if (_isometric.enabled() && snapshot != nullptr) {
        // Assigning copies into this scene's own document, which keeps later canvas edits away
        // from the host's.
        _latest_snapshot.assign(*snapshot);
    } else {
        // The pointer is moved from here, so the code below reads the snapshot through
        // _latest_snapshot.
        _latest_snapshot.share(std::move(snapshot));
    }
    _take_snapshot();
}

void OfflineMatch3D::_on_host_snapshot(const Json& snapshot) {
    // The host's own published document when it shares one.
    std::shared_ptr<const Json> shared = _host != nullptr ? _host->shared_latest_snapshot() : nullptr;
    // Compares addresses, not contents: sharing is right only when the signal carries the very
    // document the host holds. Any other document is copied by the overload below, since nothing
    // guarantees that it outlives the signal.
    if (shared != nullptr && shared.get() == &snapshot) return on_snapshot(std::move(shared));
    on_snapshot(snapshot);
}

// Spreads the stored snapshot to all consumers. Player visuals come first because structure and
// unit drawing ask for races and team colors; the fog copies come next because everything drawn
// after them uses the filtered data.
void OfflineMatch3D::_take_snapshot() {
    _trace("intake_kill_popups");
    // Reads the unfiltered snapshot, as the kill popups are tracked before the fog copies are
    // made.
    _track_local_kill_popups(_latest_snapshot.get());
    _trace("intake_player_visuals");
    _update_player_visuals(_latest_snapshot.get());
    _trace("intake_fog_copies");
    _make_fog_copies();
    const Json& render_copy = _render_snapshot;
    // Holding its own reference keeps this HUD document alive, and out of reuse, until the intake
    // has finished.
    const std::shared_ptr<const Json> hud_copy = _hud_snapshot;
    _trace("intake_ghost_spectator");
    // Remembers the old state so that the camera jumps to a spectator target only on the change to
    // ghost, while the selection is cleared on each snapshot as long as that state lasts.
    const bool was_ghost = _local_ghost_spectator;
    _local_ghost_spectator = _local_player_is_ghost_spectator();
    if (_local_ghost_spectator) {
        _clear_local_selection();
        if (!was_ghost) _camera.focus_spectator_target(_latest_snapshot.get());
    }
    // Applies to the first snapshot only; repeating it would pull the camera home each time the
    // match publishes.
    if (!_focused_initial) {
        _trace("intake_focus_home");
        _camera.focus_home(_latest_snapshot.get(), _host != nullptr ? static_cast<int>(_host->human_player_id) : -1,
                           _local_ghost_spectator);
        _focused_initial = true;
    }
    if (_isometric.enabled()) {
        // The canvas renderer draws in place of the 3D structures, units and rings.
        _trace("intake_isometric");
        // Selection is pruned before the canvas is drawn, so the picture does not include units
        // that have just left the selection.
        _prune_selection_and_rings();
        _sync_mobile_isometric_renderer(render_copy);
        ++_mobile_isometric_snapshot_selection_ring_skip_count;
        _feed_hud_snapshot(hud_copy);
        _update_hud_selected_units();
        _maybe_emit_mobile_smoke_report();
        return;
    }
    _trace("intake_ground_layout");
    _refresh_strategy_ground_layout(render_copy);
    _trace("intake_bases");
    _sync_bases(render_copy);
    _trace("intake_spruckeries");
    _sync_spruckeries(render_copy);
    _trace("intake_traders");
    _sync_traders(render_copy);
    _trace("intake_barricades");
    _sync_barricades(render_copy);
    _trace("intake_units");
    _sync_units(render_copy);
    _trace("intake_selection");
    // Must follow the unit sync, since the rings are updated on the visuals that UnitSync holds
    // and these have to match the new snapshot first.
    _prune_selection_and_rings();
    _trace("intake_hud");
    _feed_hud_snapshot(hud_copy);
    // Sent after pruning and after the HUD has its new snapshot, so the listed ids refer to units
    // the HUD can look up.
    _update_hud_selected_units();
    _trace("intake_smoke_report");
    _maybe_emit_mobile_smoke_report();
}

// Fills two filtered documents from one pass: the render copy, reused in place, and the HUD copy,
// which rotates between buffers because the HUD may still hold the last one. A replay flag is
// passed along, and viewer 0 is used when there is no host.
void OfflineMatch3D::_make_fog_copies() {
    const std::int64_t viewer = _host != nullptr ? _host->human_player_id : 0;
    const LocalMatchHost* local = local_host();
    const bool replay = local != nullptr && local->replay_mode;
    ClientFog::Outcome outcome;
    std::shared_ptr<Json> hud = std::move(_hud_spare);
    // The spare is written to only if nobody else holds it; a use count above 1 means a reader
    // still does. In that case a new document is made and the old one is left to its holder.
    if (hud == nullptr || hud.use_count() > 1) hud = std::make_shared<Json>(Json::object());
    ClientFog::filter_into(_render_snapshot, *hud, _latest_snapshot.get(), viewer, replay, &outcome, &_fog_runner);
    // The new copy becomes current and the former one becomes the spare. The first call creates A,
    // the second creates B and keeps A as spare, and the third writes into A again if its readers
    // have let go.
    _hud_spare = std::exchange(_hud_snapshot, std::move(hud));
    // Warns once per scene, since an unknown viewer would otherwise fill the log with the same
    // line on every snapshot.
    if (outcome.viewer_unknown && !_fog_viewer_warned) {
        _fog_viewer_warned = true;
        engine::Log::warning("Fog of war: viewer " + std::to_string(viewer) +
                             " is not a player of this match; showing only what no player owns");
    }
}

// Rebuilt from nothing, so a player absent from the snapshot does not linger. An entry without an
// id takes the number of players stored so far, which gives 2 to a third entry; one without a team
// gets its own id as team.
void OfflineMatch3D::_update_player_visuals(const Json& snapshot) {
    _player_visuals.clear();
    for (const Json& player : Dict::get_array(snapshot, "players")) {
        const std::int64_t id = Dict::get_int(player, "id", static_cast<std::int64_t>(_player_visuals.size()));
        _player_visuals[id] = PlayerVisuals{Dict::get_string(player, "race_id", "human"),
                                            Dict::get_int(player, "team_id", id)};
    }
}

// An unknown player gets race "human" and a team of its own, so callers need no missing case.
PlayerVisuals OfflineMatch3D::visuals_for_player(std::int64_t player_id) const {
    const auto it = _player_visuals.find(player_id);
    return it != _player_visuals.end() ? it->second : PlayerVisuals{"human", player_id};
}

std::string OfflineMatch3D::race_for_player(std::int64_t player_id) const {
    return visuals_for_player(player_id).race_id;
}

// Returns a copy of the player's entry, or an empty object if there is none.
Json OfflineMatch3D::snapshot_player(std::int64_t player_id) const {
    for (const Json& player : Dict::get_array(_latest_snapshot.get(), "players")) {
        // The key must be present: with the default alone, a search for -1 would match an entry
        // that has no id.
        if (Dict::find(player, "id") != nullptr && Dict::get_int(player, "id", -1) == player_id) return player;
    }
    return Json::object();
}

// Colored by team id, not player id, so allies share a color.
glm::vec3 OfflineMatch3D::team_color(std::int64_t player_id) const {
    return Art::team_color(static_cast<int>(visuals_for_player(player_id).team_id));
}

// Adds the terrain height to the flat position. Units, bases and picking all use this conversion,
// which keeps what is drawn and what is touched in the same place.
glm::vec3 OfflineMatch3D::world_pos(double x_mu, double y_mu) const {
    glm::vec3 p = _frame.flat_world_pos(x_mu, y_mu);
    p.y += static_cast<float>(_terrain.terrain_height_world(x_mu, y_mu));
    return p;
}

// ---- HUD, picking and selection ---------------------------------------------

void OfflineMatch3D::_setup_hud() {
    MatchHud::Services hud_services;
    hud_services.app = _services.app_services;
    hud_services.sfx = _services.sfx;
    hud_services.clock = _services.clock;
    hud_services.viewport = _services.hud_viewport;
    hud_services.metrics = _services.text_metrics;
    // Decided by platform and not by mobile performance mode, so a soak run on a desktop uses the
    // mobile budget but keeps the non-phone HUD.
    const bool phone = _services.platform->has_feature("android") || _services.platform->has_feature("ios");
    _hud_layer = std::make_unique<HudLayer>(hud_services, _frame.map_size_mu, _services.viewport_size(), phone);
    // Points into _hud_layer, which owns the HUD; it must not be used once the layer is gone.
    _hud = &_hud_layer->hud();
    const Clock& clock = _services.clock != nullptr ? *_services.clock : SystemClock::instance();
    HudFeed::Sinks sinks;
    sinks.update_snapshot = [this](const Json& snapshot, std::int64_t human) { _hud->update_snapshot(snapshot, human); };
    sinks.update_shared_snapshot = [this](std::shared_ptr<const Json> snapshot, std::int64_t human) {
        _hud->update_snapshot(std::move(snapshot), human);
    };
    sinks.update_camera_view = [this](const glm::dvec2& center, const glm::dvec2& size) {
        _hud->update_camera_view(center, size);
    };
    _hud_feed = std::make_unique<HudFeed>(clock, _mobile_performance_mode, std::move(sinks));
    _connect_hud();
    if (auto* remote = dynamic_cast<RemoteMatchHost*>(_host.get())) {
        _remote_state_connection = remote->connection_state_changed.connect(
            [this](const Json& state) { _on_remote_connection_state_changed(state); });
        // The signal reports changes only, so the state already reached is delivered once by hand.
        // A host without a transport has none to deliver.
        if (remote->transport != nullptr) _on_remote_connection_state_changed(remote->transport->session_snapshot());
    }
}

// Needs the host for the human player's id, so nothing is fed without one.
void OfflineMatch3D::_feed_hud_snapshot(std::shared_ptr<const Json> hud) {
    if (_hud_feed == nullptr || _host == nullptr) return;
    _hud_feed->update_hud_snapshot(std::move(hud), _host->human_player_id);
}

void OfflineMatch3D::_feed_hud_camera_view(double delta) {
    if (_hud_feed == nullptr) return;
    _hud_feed->update_hud_camera_view(delta, _camera.current_camera_view_rect_mu(), _camera.focus());
    // The HUD's timers and animations step with the frame, drawn or not.
    _hud_layer->process();
}

void OfflineMatch3D::_update_hud_selected_units() {
    if (_hud != nullptr) _hud->update_selected_units(_selection.selected_unit_ids());
}

// Callbacks read the members when invoked, so the context can be made before the host, HUD or
// units exist; the null checks cover that period.
SelectionContext OfflineMatch3D::_selection_context() {
    SelectionContext context;
    context.host = [this] { return _host.get(); };
    context.latest_snapshot = [this]() -> const Json& { return _latest_snapshot.get(); };
    context.tell_hud = [this](const std::vector<std::uint32_t>& ids) {
        if (_hud != nullptr) _hud->update_selected_units(ids);
    };
    context.update_rings = [this](const std::vector<std::uint32_t>& ids) {
        // A delta of 0 redraws the canvas with the new selection without moving its time forward.
        if (_isometric.enabled()) return _update_mobile_isometric_renderer(0.0);
        if (_units != nullptr) UnitSelection::update_selection_rings(*_units, ids);
    };
    return context;
}

// Gives picking both the full snapshot and the fog-filtered one, along with checks for whether a
// structure has a visual. As with the selection context, members are looked up at call time.
PickContext OfflineMatch3D::_pick_context() {
    PickContext context;
    context.host = [this]() -> const MatchHost* { return _host.get(); };
    context.can_issue_commands = [this] { return _selection.local_player_can_issue_commands(); };
    context.camera = [this]() -> const engine::Camera3D* { return _camera.camera(); };
    context.viewport_size = [this] { return _services.viewport_size(); };
    context.world_pos = [this](double x, double y) { return world_pos(x, y); };
    context.latest_snapshot = [this]() -> const Json& { return _latest_snapshot.get(); };
    context.render_snapshot = [this]() -> const Json& { return _render_snapshot; };
    context.screen_to_mu = [this](const glm::vec2& p) -> std::optional<glm::dvec2> {
        // Until the input controller exists no screen point can be mapped to the map, and nullopt
        // says so.
        if (_input == nullptr) return std::nullopt;
        return _input->screen_to_mu(p);
    };
    context.has_barricade_visual = [this](std::int64_t id) {
        return _battlefield != nullptr && _battlefield->defenses().structure_node(id) != nullptr;
    };
    context.has_base_visual = [this](std::int64_t player_id) {
        return _battlefield != nullptr && _battlefield->garages().base_nodes().count(player_id) != 0;
    };
    return context;
}

// ---- input, commands and the match end -------------------------------------

namespace {

// The scene's sounds by name; silent without the service.
void play_named_sound(Sfx* sfx, std::string_view sound) {
    // Besides a missing service, a name not listed below also plays nothing.
    if (sfx == nullptr) return;
    if (sound == "select") {
        sfx->select();
    } else if (sound == "confirm") {
        sfx->confirm();
    } else if (sound == "coin") {
        sfx->coin();
    } else if (sound == "reject") {
        sfx->reject();
    } else if (sound == "victory") {
        sfx->victory();
    } else if (sound == "defeat") {
        sfx->defeat();
    } else if (sound == "stop_battlefield") {
        sfx->stop_battlefield();
    }
}

}  // namespace

// Creates the input controller, the command bridge and the match end handler, linking them through
// callbacks. It requires _host to be set, because the bridge and the match end handler take its
// raw pointer.
void OfflineMatch3D::_setup_input_and_commands() {
    Sfx* sfx = _services.sfx;
    InputHooks input;
    input.viewport_size = _services.viewport_size;
    input.hud_blocks_gameplay_screen_pos = [this](const glm::vec2& p) {
        // The HUD is created after this method, so a null HUD has to mean that nothing is blocked.
        return _hud != nullptr && _hud->blocks_gameplay_screen_pos(p);
    };
    input.hud_consume_battlefield_tap = [this] { return _hud != nullptr && _hud->consume_battlefield_tap(); };
    input.local_player_is_ghost_spectator = [this] { return _selection.local_player_is_ghost_spectator(); };
    input.clear_local_selection = [this] { _selection.clear_local_selection(); };
    input.select_all_owned_units = [this] { _selection.select_all_owned_units(); };
    input.own_unit_at_screen = [this](const glm::vec2& p) { return _picker.own_unit_at_screen(p); };
    input.enemy_unit_at_screen = [this](const glm::vec2& p) { return _picker.enemy_unit_at_screen(p); };
    input.enemy_structure_at_screen = [this](const glm::vec2& p) { return _picker.enemy_structure_at_screen(p); };
    // The bridge does not exist yet when this hook is made. It is created further down, before
    // input is switched on, so the order hooks use it without a check.
    input.issue_move_order = [this](const glm::dvec2& target) { _bridge->issue_move_order(target); };
    input.issue_attack_unit_order = [this](const Json& unit) { _bridge->issue_attack_unit_order(unit); };
    input.issue_attack_structure_order = [this](const Json& s) { _bridge->issue_attack_structure_order(s); };
    input.focus_home = [this] { focus_home_in_open_view(); };
    input.play_select = [sfx] { play_named_sound(sfx, "select"); };
    _input = std::make_unique<InputController>(_camera, _frame, _terrain, std::move(input));

    CommandBridgeHooks bridge;
    bridge.map_size_mu = [this] { return _frame.map_size_mu; };
    bridge.latest_snapshot = [this]() -> const Json& { return _latest_snapshot.get(); };
    bridge.mobile_performance_mode = [this] { return _mobile_performance_mode; };
    bridge.local_player_can_issue_commands = [this] { return _selection.local_player_can_issue_commands(); };
    bridge.selected_unit_ids = [this] { return _selection.selected_unit_ids(); };
    bridge.select_all_owned_units = [this] { _selection.select_all_owned_units(); };
    bridge.clear_local_selection = [this] { _selection.clear_local_selection(); };
    // The quick order selects the same whole army as the select-all rule.
    bridge.set_selection_quietly = [this](const std::vector<std::uint32_t>&) { _selection.select_all_owned_units(); };
    bridge.focus_mu = [this](const glm::dvec2& target) {
        _camera.focus_mu(target);
        if (_isometric.enabled()) _update_mobile_isometric_renderer(0.0);
    };
    bridge.play_sound = [sfx](std::string_view sound) { play_named_sound(sfx, sound); };
    bridge.world_root = [this] { return _world.world_root(); };
    bridge.world_pos = [this](double x, double y) { return world_pos(x, y); };
    _bridge = std::make_unique<CommandBridge>(_host.get(), _hub, std::move(bridge));

    MatchEndHooks end;
    end.latest_snapshot = [this]() -> const Json& { return _latest_snapshot.get(); };
    end.play_sound = [sfx](std::string_view sound) { play_named_sound(sfx, sound); };
    end.show_result = [this](bool won, std::int64_t winner, const Json& snapshot, const Json& rewards) {
        if (_hud != nullptr) _hud->show_result(won, winner, snapshot, rewards);
    };
    end.flash_reason = [this](std::string_view reason) {
        if (_hud != nullptr) _hud->flash_reason(reason);
    };
    end.go_to_menu = [this] { _go_to_menu(); };
    _match_end = std::make_unique<MatchEnd>(_host.get(), *_hub, std::move(end));
    // Switched on last, when all objects the hooks refer to are in place.
    set_process_unhandled_input(true);
}

// Wires the HUD's buttons to the bridge, with save-and-quit and leaving handled by this scene.
// Needs both objects, so calling it before the bridge is made has no effect.
void OfflineMatch3D::_connect_hud() {
    if (_hud == nullptr || _bridge == nullptr) return;
    _bridge->connect_hud(*_hud, [this] { _on_save_quit(); }, [this] { _go_to_menu(); });
}

void OfflineMatch3D::_on_remote_connection_state_changed(const Json& state) {
    if (_bridge != nullptr) _bridge->on_remote_connection_state_changed(state);
}

// The result tells the engine whether the event was used; without a controller it was not.
bool OfflineMatch3D::on_unhandled_input(const engine::InputEvent& event) {
    return _input != nullptr && _input->handle_unhandled_input(event);
}

void OfflineMatch3D::_on_match_ended(std::int64_t winner_player_id) {
    if (_match_end != nullptr) _match_end->on_match_ended(winner_player_id);
}

// Lets the match end handler save and leave; if start-up stopped before that handler was made, it
// goes straight to the menu.
void OfflineMatch3D::_on_save_quit() {
    if (_match_end == nullptr) {
        _go_to_menu();
        return;
    }
    _match_end->on_save_quit();
}

void OfflineMatch3D::_go_to_menu() {
    if (tree() != nullptr) tree()->change_scene(MENU_SCENE);
}

// ---- the isometric canvas mode (held off) -----------------------------------

IsometricCanvasMode::SceneState OfflineMatch3D::_mobile_isometric_scene_state() const {
    IsometricCanvasMode::SceneState state;
    state.view.modes = _isometric.modes();
    state.view.pressure_tier = _pressure.tier();
    state.view.human_player_id = _host != nullptr ? static_cast<std::int64_t>(_host->human_player_id) : 0;
    state.view.camera_focus_mu = glm::vec2(_camera.focus());
    // A pointer to the live selection, not a copy, so the state is meant for the call it is built
    // for and should not be stored.
    state.view.selected_unit_ids = &_selection.selected_unit_ids();
    state.view.race_for_player = [this](std::int64_t player_id) { return race_for_player(player_id); };
    state.camera_zoom = _camera.zoom();
    state.visual_time = _visual_time;
    return state;
}

void OfflineMatch3D::_sync_mobile_isometric_renderer(const Json& snapshot) {
    if (!_isometric.enabled()) return;
    _isometric.sync(snapshot, _mobile_isometric_scene_state());
}

// Callers pass a delta of 0 to redraw after a focus or selection change, and the frame's delta to
// move animation forward.
void OfflineMatch3D::_update_mobile_isometric_renderer(double delta) {
    if (!_isometric.enabled()) return;
    _isometric.update(delta, _mobile_isometric_scene_state(), _latest_snapshot.get());
}

// ---- exit, notifications and the asset failure -----------------------------

void OfflineMatch3D::on_exit_tree() { _scene_exit(); }

void OfflineMatch3D::_scene_exit() {
    // Tears down at most once, and only if start-up ran. The host may still be null here, since an
    // early asset failure ends start-up before one is taken.
    if (_exited || !_started) return;
    _exited = true;
    if (_services.sfx != nullptr) _services.sfx->stop_battlefield();
    if (_host != nullptr) {
        // Disconnected before the shutdown calls, so a last signal sent while the host stops does
        // not reach a scene that is closing.
        _host->snapshot_updated.disconnect(_snapshot_connection);
        _host->match_ended.disconnect(_match_end_connection);
        if (auto* remote = dynamic_cast<RemoteMatchHost*>(_host.get())) {
            remote->connection_state_changed.disconnect(_remote_state_connection);
        }
        if (LocalMatchHost* local = local_host()) {
            local->shutdown();
        } else {
            // A server-run match: stop the reconnect before the host goes,
            // then leave the session, so no socket outlives the scene.
            _hub->cancel_remote_match_reconnect(REMOTE_SCENE_EXIT_REASON);
            if (auto* remote = dynamic_cast<RemoteMatchHost*>(_host.get())) {
                remote->shutdown(std::string(REMOTE_SCENE_EXIT_REASON));
            }
        }
    }
    _clear_unit_body_queue_and_pool();
}

// The back request acts like the HUD's save-and-quit. Pausing only saves, because the player may
// return to the running match.
void OfflineMatch3D::on_notification(engine::Notification what) {
    if (what == engine::Notification::go_back_request) {
        _on_save_quit();
    } else if (what == engine::Notification::application_paused) {
        _save_on_pause();
    }
}

// Saves only a running local match: a remote one is not simulated here, a replay is not the
// player's progress, and a finished match has nothing to resume.
void OfflineMatch3D::_save_on_pause() {
    LocalMatchHost* local = local_host();
    if (local == nullptr || local->replay_mode || local->is_over()) return;
    local->save_to_file(_hub->save_path());
}

std::string OfflineMatch3D::base_asset_detail_family_for_message(std::string_view message) {
    for (const DetailFamily& row : BASE_ASSET_DETAIL_FAMILIES) {
        // Cutting at position 0 is valid even for a message shorter than the prefix; the
        // comparison then simply fails. For example, "Barricade Blender GLB failed to load: x"
        // gives "barricade_load".
        if (message.substr(0, row.prefix.size()) == row.prefix) return std::string(row.family);
    }
    return "unknown";
}

// Records a missing or broken required asset, halts the frame step and leads back to the menu. It
// returns normally, so callers must stop their own work; _start_up does so by return value or by
// testing the metadata.
void OfflineMatch3D::fatal_base_asset_contract(const std::string& message) {
    engine::Log::error("FATAL base asset contract: " + message);
    set_meta("base_asset_contract_fatal", message);
    set_meta("asset_contract_failure_family", "base_asset_contract");
    // The first detail family is kept if further failures follow, while the message itself is
    // overwritten by the latest one.
    if (!has_meta("base_asset_detail_family")) {
        set_meta("base_asset_detail_family", base_asset_detail_family_for_message(message));
    }
    set_process(false);
    // Emitted after the metadata is complete, so listeners can read the details straight away.
    asset_failure.emit(message);
    // An embedding harness sets this flag to receive the signal and stay in the scene, so no menu
    // change is queued.
    if (meta_bool("embedded_asset_failure_reporting", false)) return;
    if (is_inside_tree() && tree() != nullptr) {
        // The deferred call holds a handle, not this pointer: the scene may be gone by then, and
        // the lookup then yields null. Deferring also keeps the scene from being replaced while
        // its own start-up is still on the stack.
        const engine::NodeHandle self = handle();
        engine::SceneTree* scene_tree = tree();
        scene_tree->call_deferred([scene_tree, self] {
            if (auto* scene = scene_tree->get_as<OfflineMatch3D>(self)) scene->_return_to_menu_after_asset_failure();
        });
    }
}

// The tree is checked again because the scene may have left it since the call was queued. The host
// is stopped before the scene change, and a remote one is told the asset reason.
void OfflineMatch3D::_return_to_menu_after_asset_failure() {
    if (!is_inside_tree() || tree() == nullptr) return;
    if (LocalMatchHost* local = local_host()) local->shutdown();
    if (auto* remote = dynamic_cast<RemoteMatchHost*>(_host.get())) {
        remote->shutdown(std::string(REQUIRED_ASSET_MISSING_REASON));
    }
    tree()->change_scene(MENU_SCENE);
}

// ---- QA harness state -------------------------------------------------------

void OfflineMatch3D::_refresh_mobile_report_checks_enabled() {
    // True while a wanted report has not been printed. The value is stored, so it must be
    // refreshed whenever one of these four flags changes.
    _mobile_report_checks_enabled = (_mobile_smoke_report_enabled && !_mobile_smoke_report_printed) ||
                                    (_mobile_playable_report_enabled && !_mobile_playable_report_printed);
}

void OfflineMatch3D::_invalidate_mobile_smoke_report_cache() {
    // Frame -1 together with an empty object means that nothing is cached. The skip is counted in
    // mobile mode, which shows that the frame step avoided the work.
    if (!_mobile_report_checks_enabled && _mobile_smoke_report_cache_frame < 0 && _mobile_smoke_report_cache.empty()) {
        if (_mobile_performance_mode) ++_mobile_smoke_report_cache_invalidation_skip_count;
        return;
    }
    _mobile_smoke_report_cache_frame = -1;
    _mobile_smoke_report_cache = Json::object();
}

// Can be enabled only on Android but disabled anywhere. Resetting the first frame gives the probe
// a full new window, while the sequence number carries on.
void OfflineMatch3D::enable_e2e_process_phase_probe(bool enabled) {
    if (enabled && !_services.platform->has_feature("android")) return;
    _mobile_e2e_process_phase_probe_enabled = enabled;
    _mobile_e2e_process_phase_first_frame = -1;
    set_meta("mobile_e2e_process_phase_probe_enabled", enabled);
}

void OfflineMatch3D::_record_mobile_e2e_process_phase(std::string_view phase) {
    if (!_mobile_e2e_process_phase_probe_enabled) return;
    const auto frame = static_cast<std::int64_t>(tree() != nullptr ? tree()->frame_count() : 0);
    if (_mobile_e2e_process_phase_first_frame < 0) _mobile_e2e_process_phase_first_frame = frame;
    // The window is counted from the first recorded frame. With a limit of 10 and a first frame of
    // 500, frames 500 to 509 are printed, and the first phase of frame 510 switches the probe off.
    if (frame - _mobile_e2e_process_phase_first_frame >= MOBILE_E2E_PROCESS_PHASE_MAX_FRAMES) {
        _mobile_e2e_process_phase_probe_enabled = false;
        set_meta("mobile_e2e_process_phase_probe_enabled", false);
        return;
    }
    ++_mobile_e2e_process_phase_sequence;
    set_meta("mobile_e2e_process_phase", std::string(phase));
    set_meta("mobile_e2e_process_phase_frame", frame);
    set_meta("mobile_e2e_process_phase_sequence", _mobile_e2e_process_phase_sequence);
    // The phase is a string view without a guaranteed terminator, so its length is passed along
    // with the pointer.
    std::printf("ANDROID_E2E_PROCESS_PHASE=%.*s frame=%lld sequence=%lld\n", static_cast<int>(phase.size()),
                phase.data(), static_cast<long long>(frame), static_cast<long long>(_mobile_e2e_process_phase_sequence));
    // Flushed at once so that the last phase reached is visible even if the process stops during
    // the next step.
    std::fflush(stdout);
}

}  // namespace qv
