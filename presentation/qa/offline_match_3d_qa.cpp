// The match scene's QA harness: the per-frame smoke report and its cache,
// the report emitters with their readiness gate, the 12-player scale soak
// line, and the unit-LOD stress scene with its deferred-effects step. The
// records and reports themselves are built by the classes of this folder.
#include <algorithm>
#include <utility>

#include "core/dict.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "net/hosts/local_match_host.hpp"
#include "net/hosts/match_host.hpp"
#include "presentation/isometric/isometric_smoke_report.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/project_settings.hpp"
#include "presentation/qa/mobile_budget_reports.hpp"
#include "presentation/qa/mobile_smoke_report.hpp"
#include "presentation/qa/mobile_smoke_scene_pass.hpp"
#include "presentation/qa/qa_report_line.hpp"
#include "presentation/qa/snapshot_content_hash.hpp"
#include "presentation/qa/unit_lod_stress_scene.hpp"
#include "presentation/shell/hud_feed.hpp"
#include "presentation/shell/input_controller.hpp"
#include "presentation/shell/command_bridge.hpp"
#include "presentation/structures/garage_markers.hpp"
#include "presentation/units/unit_sync.hpp"
#include "presentation/world/battlefield.hpp"
#include "sim/balance.hpp"
#include "sim/content/content_catalog.hpp"
#include "ui/hud/hud.hpp"

namespace qv {
namespace {

using I = std::int64_t;
using Stress = UnitLodStressScene;

// Match ticks the latest snapshot must have reached before the soak line may print: tick 599 still
// waits, tick 600 reports.
constexpr I SECTION9_SCALE_SOAK_MIN_REPORT_TICKS = 600;
// Lowest peak of live units, summed over the players, that lets the soak pass: a peak of 63 fails
// and 64 passes. The peak is compared, so losses late in the match do not fail the run.
constexpr I SECTION9_SCALE_SOAK_MIN_PEAK_LIVE_UNITS = 64;

}  // namespace

// ---- the smoke report and its cache -------------------------------------------

Json OfflineMatch3D::mobile_smoke_report() {
    // Counted ahead of the isometric branch, so both kinds of report add to it. A call answered
    // from mobile_cached_smoke_report's cache does not come through here and leaves the count
    // alone.
    ++_mobile_smoke_report_build_count;
    // The canvas mode has its own record. Branching here rather than in the callers lets the cache
    // and both emitters work unchanged in either mode.
    if (_isometric.enabled()) return _mobile_isometric_smoke_report();
    MobileSmokeFacts f;
    f.mobile_performance_mode = _mobile_performance_mode;
    f.mobile_web_client_detected = _switches->detect_mobile_web_client();
    f.mobile_android_runtime_budget_enabled = _mobile_android_runtime_budget_enabled;
    f.mobile_smoke_unit_lod_stress_enabled = _mobile_smoke_unit_lod_stress_enabled;
    f.mobile_startup_pressure_enabled = _mobile_startup_pressure_enabled;
    f.mobile_smoke_report_enabled = _mobile_smoke_report_enabled;
    f.mobile_playable_report_enabled = _mobile_playable_report_enabled;
    f.mobile_report_checks_enabled = _mobile_report_checks_enabled;
    f.pressure_tier = _pressure.tier();
    f.pressure_changed_count = _pressure.changed_count();
    f.smoothed_fps = _pressure.smoothed_fps();
    f.current_max_visible_units = _pressure.current_max_visible_units();
    f.current_max_animated_units = _pressure.current_max_animated_units();
    f.current_unit_visible_radius_mu = _pressure.current_unit_visible_radius_mu();
    f.current_unit_animated_radius_mu = _pressure.current_unit_animated_radius_mu();
    f.current_base_glb_visible_radius_mu = _pressure.current_base_glb_visible_radius_mu();
    // Outside performance mode the pressure tier's scale is ignored and full scale is reported.
    // _mobile_render_budget_report applies the same rule to its expected scale, so change the two
    // together.
    f.current_render_scale = _mobile_performance_mode ? _pressure.current_render_scale() : 1.0;
    f.engine_max_fps = _engine_max_fps;
    // Without a local host the whole block is skipped and f.local_host keeps its default, which
    // keeps "no local host" apart from a host whose counters are zero.
    if (const LocalMatchHost* local = local_host()) {
        MobileSmokeFacts::LocalHost h;
        h.max_ticks_per_advance = local->max_ticks_per_advance;
        h.drops_catchup = local->drop_excess_accumulator_when_capped;
        h.dropped_catchup_frames = local->dropped_catchup_frames;
        h.dropped_catchup_ms = local->dropped_catchup_ms;
        h.compact_snapshots = local->mobile_compact_snapshots;
        h.threaded_simulation = local->threaded_simulation_enabled;
        // Loaded once, so the zero test and the division below use the same tick count. The total
        // is in microseconds: 3,000,000 over 600 ticks is 3000 ms / 600, a mean of 5.0 ms. Before
        // the first tick the mean is 0.0 instead of a division by zero.
        const I ticks = local->profile().sim_tick_count.load();
        h.mean_tick_cost_ms =
            ticks > 0 ? static_cast<double>(local->profile().sim_tick_total_usec.load()) / 1000.0 / static_cast<double>(ticks)
                      : 0.0;
        f.local_host = h;
    }
    // Stays at the record's default when the scene has no camera yet.
    if (const engine::Camera3D* camera = _camera.camera()) f.camera_far = static_cast<double>(camera->z_far);

    f.render = _mobile_render_budget_report();
    f.ground = MobileBudgetReports::ground_budget_report(this);
    f.hud = _mobile_hud_quality_report();
    if (_hud != nullptr) f.hud_compact_property = _hud->mobile_compact_mode;
    if (_hud_feed != nullptr) f.hud_feed = _hud_feed->report();
    if (_bridge != nullptr) f.quick_order_auto_select_count = _bridge->mobile_quick_order_auto_select_count();
    f.selected_unit_ids = static_cast<I>(_selection.selected_unit_ids().size());
    f.cache_invalidation_skip_count = _mobile_smoke_report_cache_invalidation_skip_count;
    f.cache_frame_gate_skip_count = _mobile_smoke_report_cache_frame_gate_skip_count;
    // The two payload flags travel inside the snapshot itself, and a snapshot without them reads
    // as not compact.
    f.snapshot_compact_unit_flag = Dict::get_bool(_latest_snapshot.get(), "_compact_unit_payload", false);
    f.snapshot_compact_visual_flag = Dict::get_bool(_latest_snapshot.get(), "_compact_visual_payload", false);
    f.unit_payload_max_keys = SnapshotContentHash::payload_max_key_count(_latest_snapshot.get(), "units");
    f.player_payload_max_keys = SnapshotContentHash::payload_max_key_count(_latest_snapshot.get(), "players");
    f.base_payload_max_keys = SnapshotContentHash::payload_max_key_count(_latest_snapshot.get(), "bases");
    f.barricade_payload_max_keys = SnapshotContentHash::payload_max_key_count(_latest_snapshot.get(), "barricades");
    // These are the metas that _apply_mobile_smoke_unit_lod_stress and
    // _prime_mobile_smoke_structure_feedback leave on the scene. A key added there reaches the
    // report's stress facts only if it is listed here too.
    for (const char* key : {"mobile_smoke_unit_lod_stress_unit_count", "mobile_smoke_full_body_combat_stress_enabled",
                            "mobile_smoke_full_body_combat_stress_count", "mobile_smoke_base_upgrade_stress_enabled",
                            "mobile_smoke_base_upgrade_stress_count", "mobile_smoke_base_combat_feedback_enabled",
                            "mobile_smoke_base_combat_feedback_count", "mobile_smoke_structure_authority_stress_enabled",
                            "mobile_smoke_structure_authority_stress_count", "mobile_smoke_structure_feedback_primed"}) {
        const engine::MetaValue* value = meta(key);
        // Metas that were not set are left out of f.stress rather than stored as false or 0, so an
        // ordinary match hands over no stress entries.
        if (value == nullptr) continue;
        // A meta value holds one type at a time, so at most one of these two tests matches. A
        // value that is neither a bool nor a 64-bit integer is dropped without notice.
        if (const bool* b = std::get_if<bool>(value)) f.stress[key] = *b;
        if (const I* n = std::get_if<I>(value)) f.stress[key] = *n;
    }
    f.marker_manifest = GarageMarkers::manifest_report();

    // Borrowed pointers for the duration of the passes below; ownership stays with the scene.
    MobileSmokeScenePass::Sources sources;
    sources.tree = tree();
    sources.units = _units.get();
    sources.battlefield = _battlefield.get();
    // Left unset without a host instead of defaulting to 0, because 0 is a valid player id and
    // would turn that player's units into human-owned ones.
    if (_host != nullptr) sources.human_player_id = _host->human_player_id;
    sources.visual_time = _visual_time;
    sources.mobile_performance_mode = _mobile_performance_mode;
    // The passes look nodes up through the tree, so without one they are skipped and the counts
    // they would fill stay as the record starts them.
    if (sources.tree != nullptr) {
        MobileSmokeScenePass::count_units(sources, f);
        MobileSmokeScenePass::count_bases(sources, f);
        MobileSmokeScenePass::count_structures(sources, f);
        MobileSmokeScenePass::copy_scene_counters(sources, f);
    }
    // Written after the passes, so the scene's own selection size is what stands under this key.
    f.counts["selected_unit_count"] = f.selected_unit_ids;
    return MobileSmokeReport::build(f);
}

// Shared by the 3D and the isometric report, so both judge the render budget from the same inputs.
// The expected scale and the view state are chosen by the same performance-mode test and must stay
// in step.
Json OfflineMatch3D::_mobile_render_budget_report() const {
    const bool perf = _mobile_performance_mode;
    MobileBudgetReports::RenderInputs render;
    render.render_scale_expected = (perf ? _pressure.current_render_scale() : 1.0);
    render.render_scale_changed_count = _pressure.render_scale_changed_count();
    render.settings = _services.settings;
    // The scene always draws into a view: on phones with the pressure tier's
    // settings, on desktop at full scale without anti-aliasing passes.
    const MobileViewSettings view = perf ? _pressure.view_settings() : MobileViewSettings{};
    // The budget report takes numbers where the view settings hold switches: multisampling becomes
    // 2 or 0, screen-space anti-aliasing 1 or 0.
    render.view = MobileBudgetReports::ViewState{view.render_scale, view.multisampling ? 2 : 0,
                                                 view.screen_space_antialiasing ? 1 : 0, view.temporal_antialiasing,
                                                 view.debanding};
    return MobileBudgetReports::render_budget_report(this, render);
}

// Builds the record for the canvas mode. Facts with a typed field go into the inputs directly; the
// remaining scene counters go into in.scene under underscore-prefixed names.
Json OfflineMatch3D::_mobile_isometric_smoke_report() {
    IsometricSmokeInputs in;
    in.isometric_mode = _isometric.enabled();
    in.modes = _isometric.modes();
    // Fills several inputs in one go from the renderer, the scene state and the latest snapshot,
    // writing into the same record that the following lines complete.
    IsometricSmokeReport::collect_renderer(_isometric, _mobile_isometric_scene_state(), _latest_snapshot.get(), in);
    in.hud = _mobile_hud_quality_report();
    if (_hud != nullptr) in.hud_compact_property = _hud->mobile_compact_mode;
    in.render = _mobile_render_budget_report();
    if (const LocalMatchHost* local = local_host()) {
        in.local_host = IsometricSmokeInputs::LocalHost{local->max_ticks_per_advance,
                                                        local->drop_excess_accumulator_when_capped,
                                                        local->dropped_catchup_frames, local->dropped_catchup_ms,
                                                        local->mobile_compact_snapshots};
    }
    in.latest_snapshot = _latest_snapshot.get();
    // The authored 3D world stays up in every build.
    in.world_root_exists = tree() != nullptr;
    // Visibility and processing are derived from the tree's presence, not read from a node, so the
    // three world flags always agree.
    in.world_visible = in.world_root_exists;
    in.world_processing = in.world_root_exists;
    in.engine_max_fps = _engine_max_fps;
    in.selected_unit_ids = _selection.selected_unit_ids();
    const BudgetedUnitSelection& pass = _isometric.selection();
    // This assigns the whole table, so entries added one at a time have to come after it; placed
    // earlier they would be lost.
    in.scene = {
        {"_camera_zoom", _camera.zoom()},
        {"_mobile_perf_pressure_tier", _pressure.tier()},
        {"_mobile_perf_pressure_changed_count", _pressure.changed_count()},
        {"_mobile_smoothed_fps", _pressure.smoothed_fps()},
        {"_detect_mobile_web_client", _switches->detect_mobile_web_client()},
        {"_mobile_current_unit_visible_radius_mu", _pressure.current_unit_visible_radius_mu()},
        {"_mobile_current_unit_animated_radius_mu", _pressure.current_unit_animated_radius_mu()},
        {"_mobile_current_base_glb_visible_radius_mu", _pressure.current_base_glb_visible_radius_mu()},
        {"_mobile_smoke_report_enabled", _mobile_smoke_report_enabled},
        {"_mobile_playable_report_enabled", _mobile_playable_report_enabled},
        {"_mobile_report_checks_enabled", _mobile_report_checks_enabled},
        {"_mobile_startup_pressure_enabled", _mobile_startup_pressure_enabled},
        {"_mobile_smoke_report_cache_invalidation_skip_count", _mobile_smoke_report_cache_invalidation_skip_count},
        {"_mobile_smoke_report_cache_frame_gate_skip_count", _mobile_smoke_report_cache_frame_gate_skip_count},
        {"_mobile_quick_order_auto_select_count",
         _bridge != nullptr ? _bridge->mobile_quick_order_auto_select_count() : 0},
        {"_mobile_isometric_renderer_config_cache_hit_count", _isometric.budgets().config_cache_hit_count()},
        {"_mobile_isometric_renderer_config_cache_apply_count", _isometric.budgets().config_cache_apply_count()},
        {"_mobile_isometric_budget_unit_scan_count", pass.unit_scan_count()},
        {"_mobile_isometric_budget_faction_candidate_count", pass.faction_candidate_count()},
        {"_mobile_isometric_budget_faction_rescan_elision_count", pass.faction_rescan_elision_count()},
        {"_mobile_isometric_budget_score_cache_count", pass.score_cache_count()},
        {"_mobile_isometric_budget_score_compare_cache_hit_count", pass.score_compare_cache_hit_count()},
        {"_mobile_isometric_budget_score_table_reuse_count", pass.score_table_reuse_count()},
        {"_mobile_isometric_budget_score_table_miss_count", pass.score_table_miss_count()},
        {"_mobile_isometric_budget_empty_selection_priority_elision_count", pass.empty_selection_priority_elision_count()},
        {"_mobile_isometric_budgeted_faction_count_reuse_count", pass.budgeted_faction_count_reuse_count()},
    };
    in.scene["_mobile_isometric_snapshot_selection_ring_skip_count"] = _mobile_isometric_snapshot_selection_ring_skip_count;
    // Present only when there is an input controller. A missing key therefore means no controller,
    // not that no finger is down.
    if (_input != nullptr) in.scene["_primary_touch_index"] = _input->primary_touch_index();
    if (_hud_feed != nullptr) {
        // The HUD feed's counters, under the scene's names for them.
        const Json feed = _hud_feed->report();
        for (auto it = feed.begin(); it != feed.end(); ++it) {
            // Only integers are taken over, so strings, booleans, fractions and nested values in
            // the feed's report are skipped. A feed key "refresh_count" would arrive as
            // "_refresh_count", and a name already in the table is overwritten.
            if (it->is_number_integer()) in.scene["_" + it.key()] = *it;
        }
    }
    // The builder returns the key-ordered JSON type while this method returns Json. Writing the
    // report out as text and parsing it again converts between them; a number that is not finite
    // comes back as null.
    const OrderedJson report = IsometricSmokeReport::build(in);
    return Json::parse(report.dump());
}

// Returns a reference to the member, not a copy. Its contents change when the report is rebuilt,
// so read what you need before anything that can invalidate the cache, and do not keep the
// reference across frames.
const Json& OfflineMatch3D::mobile_cached_smoke_report() {
    const auto frame = static_cast<I>(tree() != nullptr ? tree()->frame_count() : 0);
    // The frame number alone is not enough: without a tree the frame is 0, and a cache not yet
    // filled could match it. With both tests, two readers in frame 120 share one build, and the
    // first reader in frame 121 builds again.
    if (_mobile_smoke_report_cache_frame == frame && !_mobile_smoke_report_cache.empty()) {
        return _mobile_smoke_report_cache;
    }
    _mobile_smoke_report_cache = mobile_smoke_report();
    // Stamped with the frame taken before the build, so the entry belongs to the frame in which it
    // was asked for.
    _mobile_smoke_report_cache_frame = frame;
    return _mobile_smoke_report_cache;
}

// Without a HUD this is an empty object, not null, so readers can look keys up and get their
// defaults.
Json OfflineMatch3D::_mobile_hud_quality_report() const {
    return _hud != nullptr ? _hud->mobile_hud_report() : Json::object();
}

// The phase and its frame are read back from the scene's metas; an empty phase with frame -1 means
// that no phase has been recorded.
Json OfflineMatch3D::e2e_process_phase_probe_state() const {
    return {{"enabled", _mobile_e2e_process_phase_probe_enabled},
            {"phase", meta_string("mobile_e2e_process_phase", "")},
            {"frame", meta_int("mobile_e2e_process_phase_frame", -1)},
            {"sequence", _mobile_e2e_process_phase_sequence}};
}

// ---- emitters and the readiness gate -------------------------------------------

namespace {

// A filled map does not prove that anything is on stage, because a handle can outlive its node.
// Each handle is resolved through the tree until one answers. An empty map gives false.
bool has_any_live(const engine::SceneTree* tree, const std::map<I, engine::NodeHandle>& nodes) {
    if (tree == nullptr) return false;
    return std::any_of(nodes.begin(), nodes.end(), [tree](const auto& entry) { return tree->get(entry.second) != nullptr; });
}

}  // namespace

// Tells the emitters whether there is something worth reporting. The canvas branch returns before
// wait_for_animation is looked at, so that argument matters to the 3D scene alone.
bool OfflineMatch3D::_mobile_report_sources_ready(bool wait_for_animation) {
    // The canvas mode reports on its snapshot and renderer, not on 3D nodes.
    if (_isometric.enabled()) return !_latest_snapshot.get().empty() && _isometric.renderer() != nullptr;
    // One live unit and one live base are enough. The null tests come first because the later
    // operands dereference both objects.
    if (_units == nullptr || _battlefield == nullptr || !has_any_live(tree(), _units->unit_nodes()) ||
        !has_any_live(tree(), _battlefield->garages().base_nodes())) {
        return false;
    }
    // Kept last because it is more than a test: it can spawn deferred effects and build the full
    // report. It runs only once units and bases exist and the caller wants to wait.
    return !wait_for_animation || _mobile_smoke_animation_ready();
}

// Prints one smoke line per run, pass or fail. Until the sources are ready it returns without a
// trace, so it can be called again and again.
void OfflineMatch3D::_maybe_emit_mobile_smoke_report() {
    if (_mobile_smoke_report_printed || !_mobile_smoke_report_enabled) return;
    // Under the Android budget only the stress run prints a smoke line.
    if (_mobile_android_runtime_budget_enabled && !_mobile_smoke_unit_lod_stress_enabled) return;
    // Waiting for animation is asked for in performance mode only; a desktop run reports as soon
    // as a unit and a base are live.
    if (!_mobile_report_sources_ready(_mobile_performance_mode)) return;
    // In the 3D performance mode the readiness test has just read the report through the same
    // cache, so this normally costs no second build and prints the record that was judged.
    const Json& report = mobile_cached_smoke_report();
    const bool ok = Dict::get_bool(report, "ok", false);
    QaReportLine::print(ok ? QaReportLine::SMOKE_READY : QaReportLine::SMOKE_FAIL, report);
    _mobile_smoke_report_printed = true;
    _refresh_mobile_report_checks_enabled();
}

// Counterpart of the smoke line. With the Android budget on, the stress flag decides which of the
// two can print: set, it is the smoke line; clear, it is this one.
void OfflineMatch3D::_maybe_emit_mobile_playable_report() {
    if (_mobile_playable_report_printed || !_mobile_playable_report_enabled) return;
    if (!_mobile_performance_mode) return;
    if (!_mobile_android_runtime_budget_enabled || _mobile_smoke_unit_lod_stress_enabled) return;
    if (!_mobile_report_sources_ready(true)) return;
    const Json& report = mobile_cached_smoke_report();
    // There is no failing playable line. A report that misses the budget leaves the printed flag
    // clear, and a later call tries again with fresh figures.
    if (!Dict::get_bool(report, "mobile_android_playable_budget_ok", false)) return;
    QaReportLine::print(QaReportLine::PLAYABLE_READY, report);
    _mobile_playable_report_printed = true;
    _refresh_mobile_report_checks_enabled();
}

// Decides whether the effects the report checks have already played. Each false means "ask again
// later", so a condition that cannot come true keeps the smoke line from being printed.
bool OfflineMatch3D::_mobile_smoke_animation_ready() {
    // While startup pressure is on, the report waits for tier 0, so the figures are not taken
    // while the scene is still cut back.
    if (_mobile_startup_pressure_enabled && _pressure.tier() > 0) return false;
    // Has to come before the report is read: spawning a held-back pulse drops the cached report,
    // and a report fetched earlier would lack that pulse.
    _ensure_mobile_smoke_deferred_base_feedback();
    const Json& r = mobile_cached_smoke_report();
    const auto flag = [&r](const char* key) { return Dict::get_bool(r, key, false); };
    const auto count = [&r](const char* key) { return Dict::get_int(r, key, 0); };
    if (!flag("base_single_asset_lane_ok")) return false;
    if (flag("mobile_base_upgrade_stress_enabled")) {
        const I n = count("mobile_base_upgrade_stress_count");
        const I pulses = _battlefield != nullptr ? _battlefield->effects().mobile_base_upgrade_pulse_update_count() : 0;
        // Three conditions: at least one stressed base per launch faction, as many pulse updates
        // in the report, and as many in the live effects counter. With 8 stressed bases and 7
        // updated pulses the report waits.
        if (n < static_cast<I>(LAUNCH_FACTIONS.size()) || count("updated_base_upgrade_pulses") < n || pulses < n) {
            return false;
        }
    }
    if (flag("mobile_base_combat_feedback_enabled") && !flag("mobile_base_combat_feedback_ok")) return false;
    // Tests the scene's switch, not the report's flag. Until the stress scene has been applied its
    // meta is missing, the count reads 0, and the report is held back.
    if (_mobile_smoke_unit_lod_stress_enabled &&
        count("mobile_structure_authority_stress_count") < Stress::MOBILE_SMOKE_STRUCTURE_AUTHORITY_STRESS_STRUCTURES) {
        return false;
    }
    if (flag("mobile_full_body_combat_stress_enabled") && !flag("mobile_full_body_combat_feedback_ok")) return false;
    // The destroyed stress structures have hidden their models: the authored
    // visible count is held to the surviving ones (the stress check does so too).
    if (flag("mobile_structure_authority_stress_enabled") && !flag("mobile_structure_authority_stress_ok")) return false;
    return true;
}

// ---- the scale soak --------------------------------------------------------------

Json OfflineMatch3D::section9_live_counts() const {
    Json counts = {{"total_live", I{0}}, {"total_food", I{0}}, {"by_player_live", Json::array()},
                   {"by_player_food", Json::array()}};
    const Json& players = Dict::get_array(_latest_snapshot.get(), "players");
    // Without players the result is zero totals and empty lists, not missing keys, so callers can
    // read the totals unconditionally.
    if (players.empty()) return counts;
    std::vector<I> live(players.size(), 0);
    std::vector<I> food(players.size(), 0);
    I total_live = 0;
    I total_food = 0;
    for (const Json& player : players) {
        const I id = Dict::get_int(player, "id", -1);
        // An id outside the list has no slot of its own: it is left out.
        if (id < 0 || id >= static_cast<I>(players.size())) continue;
        // The slot is the player's id, not the position in the list. Players arriving as ids 2, 0,
        // 1 with 5, 7 and 3 live units give [7, 3, 5] and a total of 15.
        live[static_cast<std::size_t>(id)] = Dict::get_int(player, "live_units", 0);
        food[static_cast<std::size_t>(id)] = Dict::get_int(player, "food_used", 0);
        total_live += live[static_cast<std::size_t>(id)];
        total_food += food[static_cast<std::size_t>(id)];
    }
    counts["total_live"] = total_live;
    counts["total_food"] = total_food;
    counts["by_player_live"] = live;
    counts["by_player_food"] = food;
    return counts;
}

// Keeps the highest totals seen. The two peaks are raised independently, so the live peak and the
// food peak may come from different ticks.
void OfflineMatch3D::_update_section9_scale_soak_peak_counts() {
    if (!_section9_scale_soak_enabled) return;
    const Json counts = section9_live_counts();
    _section9_peak_live_units = std::max(_section9_peak_live_units, counts["total_live"].get<I>());
    _section9_peak_food_units = std::max(_section9_peak_food_units, counts["total_food"].get<I>());
}

// Prints one soak line, ready or failed, once the match is old enough. A missing host config or an
// early snapshot only postpones it.
void OfflineMatch3D::_maybe_emit_section9_scale_soak_report() {
    if (_section9_scale_soak_reported || !_section9_scale_soak_enabled) return;
    const std::optional<MatchConfig> config = host_match_config();
    if (!config) return;
    if (_latest_snapshot.get().empty() || Dict::get_int(_latest_snapshot.get(), "tick", 0) < SECTION9_SCALE_SOAK_MIN_REPORT_TICKS) {
        return;
    }
    // Brings the current snapshot into the peaks first, so max_live_units cannot be lower than the
    // late_game_total_live printed beside it.
    _update_section9_scale_soak_peak_counts();
    const RulesetConfig* ruleset = ContentCatalog::get_ruleset(config->ruleset_id);
    // -1 stands for an unknown ruleset. Any value of 0 or less switches off the upper limit in the
    // verdict below.
    const I soft_cap = ruleset != nullptr ? ruleset->unit_budget_soft_cap : -1;
    const Json counts = section9_live_counts();
    // The sizes must match and each slot from 0 up must be found. Both are needed: twelve entries
    // with slot 3 listed twice have the right size but leave another slot without a bot, and the
    // search catches that.
    bool all_botted = static_cast<I>(config->bot_slots.size()) == config->player_count;
    for (I slot = 0; slot < config->player_count && all_botted; ++slot) {
        all_botted = std::find(config->bot_slots.begin(), config->bot_slots.end(), slot) != config->bot_slots.end();
    }
    // The verdict covers the setup as well as the load: the expected player count, map, ruleset,
    // bots and phone modes, plus a peak between the minimum and the soft cap, both ends included.
    // The report repeats these inputs, so a failed line shows which one was off.
    const bool ok = config->player_count == 12 && config->map_id == ContentCatalog::MAP_KVX_ARENA_12 &&
                    config->ruleset_id == ContentCatalog::RULESET_CLASSIC_MARATHON && all_botted &&
                    _section9_peak_live_units >= SECTION9_SCALE_SOAK_MIN_PEAK_LIVE_UNITS &&
                    (soft_cap <= 0 || _section9_peak_live_units <= soft_cap) && _mobile_performance_mode &&
                    _mobile_android_runtime_budget_enabled && RunSwitches::detect_mobile_isometric_renderer();
    Json report = {
        {"ok", ok},
        {"mode", "section9_12_player_classic_physical_soak"},
        {"seed", config->rng_seed},
        {"player_count", config->player_count},
        {"map_id", config->map_id},
        {"ruleset_id", config->ruleset_id},
        {"ruleset_unit_budget_soft_cap", soft_cap},
        {"bot_slots", config->bot_slots},
        {"all_slots_botted", all_botted},
        {"tick", Dict::get_int(_latest_snapshot.get(), "tick", 0)},
        {"over", Dict::get_bool(_latest_snapshot.get(), "over", false)},
        {"winner", Dict::get_int(_latest_snapshot.get(), "winner", -1)},
        {"late_game_total_live", counts["total_live"]},
        {"late_game_total_food", counts["total_food"]},
        {"late_game_live_units", counts["by_player_live"]},
        {"late_game_food_units", counts["by_player_food"]},
        {"max_live_units", _section9_peak_live_units},
        {"max_food_units", _section9_peak_food_units},
        {"mobile_performance_mode", _mobile_performance_mode},
        {"mobile_android_runtime_budget_enabled", _mobile_android_runtime_budget_enabled},
        {"mobile_android_runtime_budget_active",
         _mobile_android_runtime_budget_enabled && !_mobile_smoke_unit_lod_stress_enabled},
        {"mobile_isometric_mode", RunSwitches::detect_mobile_isometric_renderer()},
    };
    QaReportLine::print(ok ? QaReportLine::SCALE_SOAK_READY : QaReportLine::SCALE_SOAK_FAIL, report);
    _section9_scale_soak_reported = true;
}

// ---- the unit-LOD stress scene ---------------------------------------------------

void OfflineMatch3D::_apply_mobile_smoke_unit_lod_stress() {
    if (!_mobile_smoke_unit_lod_stress_enabled || !_mobile_performance_mode) return;
    // The stress scene pauses its host: only a match this device runs may be paused.
    LocalMatchHost* local = local_host();
    if (_host != nullptr && local == nullptr) return;
    if (_units == nullptr || _battlefield == nullptr) return;
    // Paused before the first staged snapshot goes in, so the local match does not advance
    // underneath the scene being built.
    if (local != nullptr) local->paused = true;
    // Unit and defence visuals of the real match go first; left in place, they would be counted
    // together with the staged ones.
    _units->clear_unit_visuals_for_mobile_smoke();
    _battlefield->defenses().clear_structure_visuals_for_mobile_smoke();
    const glm::dvec2 focus = _camera.focus();
    const glm::dvec2 map_size = _frame.map_size_mu;
    _selection.clear_local_selection();

    const Json units = Stress::stress_units(focus, map_size);
    // Starts from a copy of the latest snapshot, so the players and other top-level entries
    // survive and just the three lists below are replaced. A snapshot that is not an object is
    // swapped for an empty one, because the keyed writes need an object.
    Json snapshot = _latest_snapshot.get().is_object() ? _latest_snapshot.get() : Json::object();
    snapshot["units"] = units;
    // Derived from the real snapshot, which is still in place here; the staged copy does not
    // become the latest one until the set call below.
    snapshot["bases"] = Stress::stress_bases(_latest_snapshot.get());
    snapshot["barricades"] = Stress::stress_barricades(focus, map_size);
    _latest_snapshot.set(std::move(snapshot));
    // First of two base syncs. It brings the base nodes up to date with the staged list, and the
    // upgrade pulses below need those nodes to attach to.
    _sync_bases(_latest_snapshot.get());
    for (const auto& [player, handle] : _battlefield->garages().base_nodes()) {
        if (engine::Node3D* root = tree()->get(handle)) {
            _battlefield->effects().spawn_base_upgrade_pulse(root, static_cast<int>(root->meta_int("base_visual_tier", 0)));
        }
    }
    // Built from the snapshot just synced, so the second base sync meets nodes that already carry
    // the earlier state.
    _latest_snapshot.set(Stress::base_combat_snapshot(_latest_snapshot.get()));
    _sync_bases(_latest_snapshot.get());
    _sync_barricades(_latest_snapshot.get());
    // edit() hands over the latest snapshot itself, so the primed barricades stay in it for the
    // steps that follow. The barricades were synced just before, and priming syncs them a second
    // time with the changed list.
    _prime_mobile_smoke_structure_feedback(_latest_snapshot.edit());
    _sync_units(_latest_snapshot.get());
    // The stress scene loads every full body it shows at once, so the
    // reaction units hold a body when their hit arrives (a phone otherwise
    // realises one body a frame).
    for (std::size_t n = _units->lod().pending_count(); n > 0 && _units->lod().pending_count() > 0; --n) {
        _realize_one_deferred_unit_body();
    }
    // Second unit sync, after the bodies are loaded. The combat reactions are added first, then
    // the army counts are computed on that result.
    _latest_snapshot.set(Stress::army_counted_snapshot(Stress::unit_combat_reaction_snapshot(_latest_snapshot.get())));
    _sync_units(_latest_snapshot.get());
    // The render and HUD snapshots are held apart from the latest one and would otherwise still
    // show the match from before the stress scene.
    _render_snapshot = _latest_snapshot.get();
    _hud_snapshot = std::make_shared<Json>(_latest_snapshot.get());
    _prune_selection_and_rings();
    if (_units != nullptr) UnitSelection::update_selection_rings(*_units, _selection.selected_unit_ids());
    if (_hud != nullptr) {
        // Without a host the HUD is shown from the side of player 0.
        const I player = _host != nullptr ? static_cast<I>(_host->human_player_id) : 0;
        // The HUD reads the player's own entries without a fallback.
        if (Stress::hud_can_show(_latest_snapshot.get(), player)) _hud->update_snapshot(_latest_snapshot.get(), player);
        _hud->update_selected_count(0);
    }
    set_meta("mobile_smoke_unit_lod_stress_enabled", true);
    set_meta("mobile_smoke_unit_lod_stress_unit_count", static_cast<I>(units.size()));
    set_meta("mobile_smoke_full_body_combat_stress_enabled", true);
    set_meta("mobile_smoke_full_body_combat_stress_count", static_cast<I>(Stress::F));
    set_meta("mobile_smoke_base_upgrade_stress_enabled", true);
    set_meta("mobile_smoke_base_upgrade_stress_count", static_cast<I>(Dict::get_array(_latest_snapshot.get(), "bases").size()));
    set_meta("mobile_smoke_base_combat_feedback_enabled", true);
    set_meta("mobile_smoke_base_combat_feedback_count", static_cast<I>(Stress::F));
    set_meta("mobile_smoke_structure_authority_stress_enabled", true);
    set_meta("mobile_smoke_structure_authority_stress_count",
             static_cast<I>(Stress::MOBILE_SMOKE_STRUCTURE_AUTHORITY_STRESS_STRUCTURES));
    // The stress snapshot replaced the latest one, as a snapshot arrival does:
    // a report cached earlier in this frame describes a scene that is gone.
    _invalidate_mobile_smoke_report_cache();
}

// Swaps the snapshot's barricades for a primed list and syncs it. If no primed list can be made,
// the snapshot stays untouched and the meta says false, so the report can tell a failed priming
// from one that was not tried.
void OfflineMatch3D::_prime_mobile_smoke_structure_feedback(Json& snapshot) {
    std::optional<Json> primed = Stress::primed_barricades(Dict::get_array(snapshot, "barricades"));
    if (!primed) {
        set_meta("mobile_smoke_structure_feedback_primed", false);
        return;
    }
    // The snapshot is changed before the sync that reads it, and the meta turns true after both,
    // so true means that the primed list has been synced.
    snapshot["barricades"] = std::move(*primed);
    _sync_barricades(snapshot);
    set_meta("mobile_smoke_structure_feedback_primed", true);
}

// Plays the pulses that were held back on the nodes as "deferred" metas. It may be called
// repeatedly: each pulse clears its own flag, so a later call finds only what is still waiting.
void OfflineMatch3D::_ensure_mobile_smoke_deferred_base_feedback() {
    if (_battlefield == nullptr || tree() == nullptr) return;
    // While the pressure tier still defers feedback, the flags stay on the nodes and a later call
    // plays them.
    if (_pressure.defers_startup_feedback()) return;
    // One stress part being active is enough; an ordinary match has none of these metas and stops
    // here.
    if (!meta_bool("mobile_smoke_base_upgrade_stress_enabled", false) &&
        !meta_bool("mobile_smoke_base_combat_feedback_enabled", false) &&
        !meta_bool("mobile_smoke_structure_authority_stress_enabled", false)) {
        return;
    }
    TowerShots& shots = _battlefield->shots();
    // Runs after each pulse, because a report cached earlier in the frame was counted without it.
    const auto spawned = [this] { _invalidate_mobile_smoke_report_cache(); };
    const auto hit = [&](engine::Node3D* root, std::string_view kind, I max_default) {
        const I damage = root->meta_int("structure_hit_deferred_damage", 1);
        // Falls back step by step: the health stored with the deferred hit, then the last health
        // known on the node, then 0. With no deferred value and a last health of 350, the pulse is
        // given 350. The maximum works the same way but ends at the caller's default.
        const I hp = root->meta_int("structure_hit_deferred_hp", root->meta_int("structure_hp_last", 0));
        const I max_hp =
            root->meta_int("structure_hit_deferred_max_hp", root->meta_int("structure_max_hp_last", max_default));
        // Cleared before the spawn, so the same hit is not played again on the next call.
        root->set_meta("structure_hit_pulse_deferred", false);
        shots.spawn_structure_hit_pulse(root, kind, damage, hp, max_hp);
        spawned();
    };
    for (const auto& [player, handle] : _battlefield->garages().base_nodes()) {
        engine::Node3D* root = tree()->get(handle);
        // A handle whose node is gone is skipped; its pulses have nothing left to play on.
        if (root == nullptr) continue;
        if (root->meta_bool("base_upgrade_pulse_deferred", false)) {
            root->set_meta("base_upgrade_pulse_deferred", false);
            // The tier stored when the pulse was deferred wins over the base's present one, so the
            // pulse shows the upgrade that caused it.
            const I tier = root->meta_int("base_upgrade_deferred_tier", root->meta_int("base_visual_tier", 0));
            _battlefield->effects().spawn_base_upgrade_pulse(root, static_cast<int>(tier));
            spawned();
        }
        // The hit, and the destruction after it, are tested separately: a base flagged for both
        // plays both in this one pass, the hit first.
        if (root->meta_bool("structure_hit_pulse_deferred", false)) hit(root, "base", Balance::BASE_HP);
        if (root->meta_bool("structure_destroy_pulse_deferred", false)) {
            root->set_meta("structure_destroy_pulse_deferred", false);
            shots.spawn_structure_destroy_pulse(root, "base");
            spawned();
        }
    }
    // Towers are handled here as well: a deferred shot is looked for on each live barricade node,
    // and its tier falls back from the deferred value to the structure's tower tier, then to 0.
    for (const auto& [id, handle] : _battlefield->defenses().barricade_nodes()) {
        engine::Node3D* root = tree()->get(handle);
        if (root == nullptr) continue;
        if (root->meta_bool("tower_shot_pulse_deferred", false)) {
            root->set_meta("tower_shot_pulse_deferred", false);
            shots.spawn_tower_shot_pulse(root, root->meta_int("tower_shot_deferred_tier", root->meta_int("structure_tower_tier", 0)));
            spawned();
        }
        // 1000 is the maximum health used when the node carries neither a deferred nor a last
        // known maximum; bases use Balance::BASE_HP in that place.
        if (root->meta_bool("structure_hit_pulse_deferred", false)) hit(root, "barricade", 1000);
        if (root->meta_bool("structure_destroy_pulse_deferred", false)) {
            root->set_meta("structure_destroy_pulse_deferred", false);
            shots.spawn_structure_destroy_pulse(root, "barricade");
            spawned();
        }
    }
}

}  // namespace qv
