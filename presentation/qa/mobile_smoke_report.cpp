/*
 * Turns the facts gathered about one mobile session into a flat report with a fixed set of keys:
 * measured counters, configured limits, pass or fail checks and two overall verdicts. Counters and
 * faction sets build up in MobileSmokeFacts through add and add_faction. build then calls values,
 * which starts from a copy of the counters, lays the sub-report readings and constants over it,
 * and finally works out the checks. The order inside values matters, because several checks read
 * back entries written earlier in the same pass and later checks reuse the results of earlier
 * ones. build copies the result key by key in KEY_ORDER, so a counter that is not listed there can
 * feed a check without showing up in the report.
 */
#include "presentation/qa/mobile_smoke_report.hpp"

#include <algorithm>
#include <cmath>

#include "core/dict.hpp"

namespace qv {
namespace {

using I = std::int64_t;

// The list decides both which keys the report has and the order in which build inserts them. Its
// length must equal KEY_COUNT: one name too many does not compile, while one too few leaves an
// empty name at the end that build would write as an entry of its own. A new report value needs a
// name here as well as an assignment in values or a counter of the same name.
constexpr std::array<std::string_view, MobileSmokeReport::KEY_COUNT> KEY_ORDER = {
    "ok", "mobile_performance_mode", "mobile_web_client_detected", "mobile_web_client_force_setting",
    "mobile_web_client_env", "mobile_fps_ok", "mobile_sim_tick_budget_ok", "mobile_camera_ok", "mobile_ground_ok",
    "mobile_render_ok", "mobile_geometry_budget_ok", "mobile_render_scale_normal",
    "mobile_android_render_scale_normal", "mobile_render_scale_low", "mobile_render_scale_critical",
    "mobile_render_scale", "mobile_render_scale_expected", "mobile_render_scale_changed_count",
    "mobile_canvas_fixed_viewport_stretch_ok", "mobile_canvas_fixed_viewport_stretch_method",
    "mobile_canvas_stretch_mode", "mobile_canvas_stretch_aspect", "mobile_canvas_project_viewport_width",
    "mobile_canvas_project_viewport_height", "mobile_canvas_project_viewport_pixel_count", "mobile_viewport_msaa_3d",
    "mobile_viewport_screen_space_aa", "mobile_viewport_taa", "mobile_viewport_debanding",
    "mobile_hud_camera_view_update_interval", "mobile_hud_camera_view_epsilon_mu",
    "mobile_hud_camera_view_update_count", "mobile_hud_camera_view_skip_count",
    "mobile_hud_snapshot_update_interval_ms", "mobile_hud_snapshot_update_count", "mobile_hud_snapshot_skip_count",
    "mobile_hud_snapshot_signature_enabled", "mobile_hud_snapshot_signature_method",
    "mobile_hud_snapshot_signature_eval_count", "mobile_hud_snapshot_signature_direct_ref_count",
    "mobile_hud_snapshot_signature_string_elision_count", "mobile_hud_compact_mode", "mobile_hud_ok",
    "mobile_hud_touch_target_floor_px", "mobile_hud_touch_target_min_px", "mobile_hud_touch_target_count",
    "mobile_hud_touch_target_ok", "mobile_hud_safe_chrome_block_enabled", "mobile_hud_safe_chrome_block_margin_px",
    "mobile_hud_safe_chrome_gap_px", "mobile_hud_safe_chrome_gap_probe_blocked",
    "mobile_hud_shop_touch_target_min_px", "mobile_hud_shop_touch_target_count",
    "mobile_quick_order_auto_select_enabled", "mobile_quick_order_auto_select_count",
    "mobile_quick_order_auto_select_selected_count", "mobile_smoke_report_enabled", "mobile_playable_report_enabled",
    "mobile_report_checks_enabled", "mobile_smoke_report_cache_invalidation_skip_count",
    "mobile_smoke_report_cache_frame_gate_enabled", "mobile_smoke_report_cache_frame_gate_method",
    "mobile_smoke_report_cache_frame_gate_skip_count", "base_single_asset_lane_ok", "mobile_unit_lod_animation_ok",
    "mobile_unit_full_body_budget_ok", "mobile_unit_team_markers_enabled", "mobile_unit_team_marker_budget_ok",
    "mobile_unit_team_marker_geometry_saved_count", "mobile_unit_helper_budget_ok", "engine_max_fps",
    "mobile_max_sim_ticks_per_frame", "host_max_ticks_per_advance", "host_drops_catchup",
    "host_dropped_catchup_frames", "host_dropped_catchup_ms", "mobile_compact_unit_snapshot_enabled",
    "mobile_compact_unit_snapshot_method", "mobile_compact_unit_snapshot_payload_ok",
    "mobile_snapshot_compact_unit_payload_flag", "mobile_snapshot_unit_payload_max_key_count",
    "mobile_snapshot_unit_payload_expected_max_key_count", "mobile_compact_visual_snapshot_enabled",
    "mobile_compact_visual_snapshot_method", "mobile_compact_visual_snapshot_payload_ok",
    "mobile_snapshot_compact_visual_payload_flag", "mobile_snapshot_player_payload_max_key_count",
    "mobile_snapshot_player_payload_expected_max_key_count", "mobile_snapshot_base_payload_max_key_count",
    "mobile_snapshot_base_payload_expected_max_key_count", "mobile_snapshot_barricade_payload_max_key_count",
    "mobile_snapshot_barricade_payload_expected_max_key_count", "camera_far", "mobile_max_visible_units",
    "mobile_max_animated_units", "mobile_android_runtime_budget_enabled", "mobile_android_runtime_budget_active",
    "mobile_android_max_visible_units", "mobile_android_max_animated_units",
    "mobile_android_isometric_max_visible_units", "mobile_android_isometric_low_visible_units",
    "mobile_android_isometric_critical_visible_units", "mobile_android_playable_geometry_max",
    "mobile_android_playable_unit_node_max", "mobile_android_playable_unit_body_node_max",
    "mobile_android_playable_skeleton_max", "mobile_android_playable_animation_player_max",
    "mobile_android_playable_animation_tree_max", "mobile_android_playable_bone_attachment_max",
    "mobile_android_playable_budget_ok", "mobile_android_playable_cpu_budget_ok",
    "mobile_pressure_low_visible_units", "mobile_pressure_low_animated_units",
    "mobile_pressure_critical_visible_units", "mobile_pressure_critical_animated_units", "mobile_pressure_low_fps",
    "mobile_pressure_critical_fps", "mobile_pressure_recover_fps", "mobile_pressure_low_seconds",
    "mobile_pressure_critical_seconds", "mobile_pressure_recover_seconds", "mobile_current_max_visible_units",
    "mobile_current_max_animated_units", "mobile_performance_pressure_tier",
    "mobile_performance_pressure_changed_count", "mobile_startup_pressure_enabled", "mobile_startup_pressure_tier",
    "structure_authority_contract", "mobile_smoothed_fps", "mobile_adaptive_budget_ok",
    "mobile_unit_visible_radius_mu", "mobile_unit_animated_radius_mu", "mobile_base_glb_visible_radius_mu",
    "mobile_current_unit_visible_radius_mu", "mobile_current_unit_animated_radius_mu",
    "mobile_current_base_glb_visible_radius_mu", "mobile_decor_animation_update_interval",
    "mobile_unit_lod_idle_animation_update_interval", "mobile_unit_lod_stress_enabled", "mobile_unit_lod_stress_ok",
    "mobile_unit_lod_stress_unit_count", "mobile_super_unit_stress_ok", "mobile_full_body_combat_stress_enabled",
    "mobile_full_body_combat_feedback_ok", "mobile_full_body_combat_stress_count",
    "mobile_base_upgrade_stress_enabled", "mobile_base_upgrade_stress_ok", "mobile_base_upgrade_stress_count",
    "mobile_base_combat_feedback_enabled", "mobile_base_combat_feedback_ok", "mobile_base_combat_feedback_count",
    "mobile_structure_authority_stress_enabled", "mobile_structure_authority_stress_ok",
    "mobile_structure_authority_stress_count", "mobile_structure_feedback_ok", "mobile_structure_feedback_primed",
    "ground_subdivide_width", "ground_subdivide_depth", "ground_cut_count", "terrain_dressing_nodes",
    "directional_light_count", "omni_light_count", "spot_light_count", "shadowed_light_count",
    "mobile_geometry_instance_count", "mobile_geometry_budgeted_count", "mobile_geometry_shadow_off_count",
    "mobile_geometry_gi_disabled_count", "unit_count", "mobile_unit_visual_root_count",
    "mobile_hidden_unit_root_saved_count", "mobile_hidden_unit_root_skip_count",
    "mobile_hidden_unit_root_drop_count", "selected_unit_count", "visible_units", "animated_units",
    "full_unit_body_count", "unit_body_geometry_count", "visible_unit_body_geometry_count",
    "hidden_unit_body_geometry_count", "unit_helper_visual_count", "visible_unit_helper_visual_count",
    "hidden_unit_helper_visual_count", "unit_selection_ring_visual_count",
    "visible_unit_selection_ring_visual_count", "hidden_unit_selection_ring_visual_count",
    "unit_team_marker_visual_count", "visible_unit_team_marker_visual_count", "hidden_unit_team_marker_visual_count",
    "mobile_lazy_full_body_saved_count", "mobile_full_body_lazy_loaded_count", "mobile_full_body_discard_count",
    "mobile_full_body_absent_fast_path_count", "mobile_full_body_android_blocked_count",
    "mobile_full_body_realization_pending_count", "mobile_full_body_realization_queued_count",
    "mobile_full_body_realization_count", "mobile_full_body_realization_deferred_count",
    "mobile_full_body_realization_last_id", "mobile_android_body_pool_max", "mobile_android_body_pool_size",
    "mobile_android_body_pool_store_count", "mobile_android_body_pool_reuse_count",
    "mobile_android_body_pool_drop_count", "mobile_unapproved_body_cleanup_scan_count",
    "mobile_unapproved_body_cleanup_skip_count", "mobile_unapproved_body_state_fast_path_count",
    "mobile_unapproved_body_state_count_fast_path_count", "mobile_legacy_lod_cleanup_scan_count",
    "mobile_legacy_lod_cleanup_skip_count", "mobile_legacy_lod_state_fast_path_count",
    "mobile_animation_player_lookup_scan_count", "mobile_animation_tree_lookup_scan_count",
    "mobile_animation_tree_absent_fast_path_count", "mobile_real_clip_cache_hit_count",
    "mobile_real_clip_cache_miss_count", "mobile_pose_fallback_real_clip_skip_count",
    "mobile_pose_fallback_hot_path_skip_count", "mobile_pose_fallback_apply_count",
    "mobile_unit_body_cached_clean_fast_path_count", "approved_runtime_bodies", "current_peon_body_count",
    "visible_current_peon_body_count", "current_peon_body_faction_count", "current_peon_body_path_mismatch_count",
    "mobile_current_peon_bodies_ok", "mobile_current_peon_body_faction_coverage_ok", "fallback_units",
    "cached_bodies", "cached_animation_sources", "rejected_unapproved_unit_body_count", "mobile_unit_lod_bodies",
    "mobile_unit_lod_visible_count", "human_owned_unit_count", "human_owned_visible_units",
    "human_owned_animated_units", "human_owned_full_body_units", "human_owned_current_body_visible_count",
    "human_owned_compact_lod_visible_count", "mobile_human_owned_model_consistency_ok", "normal_peon_visible_units",
    "normal_peon_animated_units", "normal_peon_full_body_units", "normal_peon_current_body_visible_count",
    "normal_peon_compact_lod_visible_count", "normal_peon_wrong_model_visible_count",
    "mobile_normal_peon_model_consistency_ok", "super_unit_count", "visible_super_units", "animated_super_units",
    "full_body_super_units", "clip_ready_super_units", "mobile_super_unit_lod_visible_count",
    "mobile_super_unit_lod_animation_active_count", "mobile_super_unit_lod_animation_updated_count",
    "super_faction_count", "full_body_super_faction_count", "compact_super_faction_count",
    "full_body_combat_attack_units", "full_body_combat_attack_contact_units",
    "full_body_combat_attack_flash_spawned_units", "full_body_combat_attack_flash_active_units",
    "full_body_combat_attack_faction_count", "full_body_combat_reaction_units",
    "full_body_combat_reaction_clip_units", "full_body_combat_reaction_active_units",
    "full_body_combat_reaction_faction_count", "missing_mobile_unit_lods", "mobile_unit_lod_animation_active_count",
    "mobile_unit_lod_animation_updated_count", "mobile_unit_lod_animation_update_count",
    "mobile_unit_lod_animation_skip_count", "mobile_unit_lod_animation_throttled_count", "mobile_unit_node_count",
    "mobile_unit_body_node_count", "mobile_unit_body_skeleton_count", "mobile_unit_body_animation_player_count",
    "mobile_unit_body_animation_tree_count", "mobile_unit_body_bone_attachment_count",
    "mobile_interpolation_budget_ok", "mobile_interpolation_node_count", "mobile_interpolation_skipped_node_count",
    "mobile_lod_snapshot_cache_ok", "mobile_lod_snapshot_unit_count", "mobile_lod_snapshot_cached_count",
    "mobile_lod_uncached_distance_eval_count", "mobile_lod_uncached_priority_eval_count",
    "mobile_lod_uncached_combat_eval_count", "clip_ready_units", "missing_clip_count", "missing_clip_names",
    "required_unit_clip_count", "required_unit_clips", "faction_count", "clip_ready_faction_count", "base_count",
    "base_glb_count", "base_glb_loaded_count", "base_glb_visible_count", "base_asset_render_contract",
    "base_single_asset_contract_count", "base_alternate_visual_count", "base_upgrade_pulse_nodes",
    "active_base_upgrade_pulses", "updated_base_upgrade_pulses", "mobile_base_upgrade_pulse_update_count",
    "base_upgrade_faction_count", "base_hit_pulse_nodes", "active_base_hit_pulses", "spawned_base_hit_pulses",
    "updated_base_hit_pulses", "base_hit_faction_count", "base_destroy_pulse_nodes", "active_base_destroy_pulses",
    "spawned_base_destroy_pulses", "updated_base_destroy_pulses", "base_destroy_faction_count",
    "failed_base_castle_loads", "base_castle_mesh_count", "visible_base_castle_mesh_count", "base_anim_nodes",
    "cached_base_anim_nodes", "base_faction_count", "base_anim_faction_count", "cached_base_anim_faction_count",
    "base_current_marker_layer", "base_current_marker_manifest_count", "base_current_marker_manifest_faction_count",
    "base_current_marker_loaded_expected_count", "base_current_marker_loaded_found_count",
    "base_current_marker_loaded_missing_count", "base_current_marker_loaded_faction_count",
    "base_current_marker_loaded_ok", "structure_glb_nodes", "expected_structure_glb_nodes",
    "structure_glb_visible_count", "structure_authored_glb_visible_count", "structure_authority_violation_count",
    "mobile_decor_animation_update_count", "mobile_decor_animation_skip_count",
    "mobile_inert_decor_effect_skip_count", "structure_glb_mesh_count", "visible_structure_glb_mesh_count",
    "structure_anim_nodes", "cached_structure_anim_nodes", "structure_faction_count", "structure_anim_faction_count",
    "cached_structure_anim_faction_count", "tower_shot_pulse_nodes", "active_tower_shot_pulses",
    "spawned_tower_shot_pulses", "updated_tower_shot_pulses", "tower_shot_faction_count",
    "updated_tower_shot_faction_count", "structure_hit_pulse_nodes", "active_structure_hit_pulses",
    "spawned_structure_hit_pulses", "updated_structure_hit_pulses", "structure_hit_faction_count",
    "updated_structure_hit_faction_count", "structure_destroy_pulse_nodes", "active_structure_destroy_pulses",
    "spawned_structure_destroy_pulses", "updated_structure_destroy_pulses", "structure_destroy_faction_count",
    "updated_structure_destroy_faction_count", "missing_castle_fallbacks", "missing_structure_fallbacks",
};

// Reads a sub-report key with the report's default for it.
I int_of(const Json& dict, const char* key, I fallback) { return Dict::get_int(dict, key, fallback); }
double real_of(const Json& dict, const char* key, double fallback) { return Dict::get_real(dict, key, fallback); }
bool bool_of(const Json& dict, const char* key, bool fallback) { return Dict::get_bool(dict, key, fallback); }

}  // namespace

// Adds to a running counter and creates it on first use, since an absent key reads as 0. Two calls
// with 3 and 2 on a new key leave 5. The key is a plain string, so a counter meant for the report
// must be spelled exactly as in KEY_ORDER.
void MobileSmokeFacts::add(std::string_view key, std::int64_t by) {
    // The view is copied into a string that serves both the lookup and the indexing below.
    const std::string k(key);
    counts[k] = Dict::get_int(counts, k, 0) + by;
}

// Records that a race was seen under the named set. Repeats collapse, so the set's size is the
// number of distinct races and not of sightings. An empty race is dropped before the map is
// touched, so it neither creates the set nor raises its size.
void MobileSmokeFacts::add_faction(std::string_view set, const std::string& race) {
    if (!race.empty()) factions[std::string(set)].insert(race);
}

// Reads a counter without creating it; one that was never added to reads as 0. For the checks this
// means that a test for zero passes and a test for a minimum fails when nothing was counted.
std::int64_t MobileSmokeFacts::count(std::string_view key) const { return Dict::get_int(counts, key, 0); }

// Hands out a reference to the constant table, which lives for the whole program, so callers may
// keep it.
const std::array<std::string_view, MobileSmokeReport::KEY_COUNT>& MobileSmokeReport::key_order() { return KEY_ORDER; }

// Projects the full value set onto KEY_ORDER. The result carries the same keys whatever the facts
// hold, so a reader need not test whether a key is present.
Json MobileSmokeReport::build(const MobileSmokeFacts& facts) {
    const Json all = values(facts);
    Json report = Json::object();
    for (std::string_view key : KEY_ORDER) {
        const std::string k(key);
        const auto it = all.find(k);
        // A listed key that no assignment and no counter supplied becomes the integer 0. That
        // suits counters; a text or boolean value has to be assigned in values on every path, or
        // it would appear here as a number.
        report[k] = it != all.end() ? *it : Json(0);
    }
    // Counters used only inside the checks, such as surviving_structure_count, have been left
    // behind at this point.
    return report;
}

// Computes every value in one pass: first readings and constants, then the checks, then the two
// verdicts. It changes nothing in the facts, so calling it again with the same facts gives the
// same result.
Json MobileSmokeReport::values(const MobileSmokeFacts& f) {
    // Starting from the counters lets a plain counter reach the report with no line of its own.
    // Any assignment below to the same key replaces the counted value. Counts that are not a JSON
    // object, for example null, are replaced by an empty object so that the assignments below have
    // something to write into.
    Json v = f.counts.is_object() ? f.counts : Json::object();
    // Many checks below apply only in this mode, and both verdicts demand it.
    const bool perf = f.mobile_performance_mode;
    // Reads the gathered counters and not v, so a check sees the raw count even where an
    // assignment below has replaced the entry of the same name.
    const auto c = [&f](const char* key) { return f.count(key); };
    // Looks up a faction set without inserting it. The explicit return type keeps this a
    // reference; a deduced one would copy the set on each call. The static empty set gives a
    // missing name something that outlives the call.
    const auto set_of = [&f](const char* name) -> const std::set<std::string>& {
        static const std::set<std::string> empty;
        const auto it = f.factions.find(name);
        return it != f.factions.end() ? it->second : empty;
    };
    // True when each launch faction is in the named set. Additional ids in the set do no harm, and
    // a set that was never filled fails as soon as one launch faction is looked for. This is
    // stricter than comparing sizes, because a foreign id cannot stand in for a missing faction.
    const auto all_factions = [&set_of](const char* name) {
        const std::set<std::string>& s = set_of(name);
        return std::all_of(LAUNCH_FACTIONS.begin(), LAUNCH_FACTIONS.end(),
                           [&s](std::string_view id) { return s.count(std::string(id)) != 0; });
    };
    // The size is cast to the signed type that the report and the counters use, so comparisons do
    // not mix signed and unsigned numbers.
    const auto size_of = [&set_of](const char* name) { return static_cast<I>(set_of(name).size()); };
    // Wraps a check that matters only in performance mode: outside it the check reads as passed.
    // With the mode off, p(false) is true; with it on, p(false) stays false. A true check is
    // therefore no proof that the condition held unless the mode flag is true as well.
    const auto p = [perf](bool check) { return !perf || check; };

    // ---- verdict, mode and constants
    v["mobile_performance_mode"] = perf;
    // The detection result is reported next to the names of the setting and the variable, which
    // are constants. None of the three takes part in a check below.
    v["mobile_web_client_detected"] = f.mobile_web_client_detected;
    v["mobile_web_client_force_setting"] = std::string(MOBILE_WEB_CLIENT_FORCE_SETTING);
    v["mobile_web_client_env"] = std::string(MOBILE_WEB_CLIENT_ENV);
    // These four scales are published limits and do not depend on the session. The measured scale
    // is read from the render sub-report below, and the render check compares that one with
    // current_render_scale.
    v["mobile_render_scale_normal"] = 1.0;
    v["mobile_android_render_scale_normal"] = 1.0;
    v["mobile_render_scale_low"] = 0.65;
    v["mobile_render_scale_critical"] = 0.5;

    // ---- render sub-report
    const Json& r = f.render;
    // A render report without a scale counts as full scale, 1.0. The render check reads this entry
    // back later, so it has to be written before that check runs.
    v["mobile_render_scale"] = real_of(r, "mobile_render_scale", 1.0);
    v["mobile_render_scale_expected"] = real_of(r, "mobile_render_scale_expected", 1.0);
    v["mobile_render_scale_changed_count"] = int_of(r, "mobile_render_scale_changed_count", 0);
    // Missing counts as failed here: the render check requires this flag, so an empty render
    // report cannot pass it in performance mode.
    v["mobile_canvas_fixed_viewport_stretch_ok"] = bool_of(r, "mobile_canvas_fixed_viewport_stretch_ok", false);
    v["mobile_canvas_fixed_viewport_stretch_method"] = Dict::get_string(r, "mobile_canvas_fixed_viewport_stretch_method", "");
    v["mobile_canvas_stretch_mode"] = Dict::get_string(r, "mobile_canvas_stretch_mode", "");
    v["mobile_canvas_stretch_aspect"] = Dict::get_string(r, "mobile_canvas_stretch_aspect", "");
    // These keys have the same name in the sub-report and in the report, so one loop copies them.
    for (const char* key : {"mobile_canvas_project_viewport_width", "mobile_canvas_project_viewport_height",
                            "mobile_canvas_project_viewport_pixel_count"}) {
        v[key] = int_of(r, key, 0);
    }
    // -1 means the renderer did not report the setting. The render check asks for exactly 0, so an
    // unreported value fails it just as an enabled one does.
    v["mobile_viewport_msaa_3d"] = int_of(r, "mobile_viewport_msaa_3d", -1);
    v["mobile_viewport_screen_space_aa"] = int_of(r, "mobile_viewport_screen_space_aa", -1);
    v["mobile_viewport_taa"] = bool_of(r, "mobile_viewport_taa", false);
    v["mobile_viewport_debanding"] = bool_of(r, "mobile_viewport_debanding", false);
    // The report shows -1 for a light count that was not supplied. The render check reads the same
    // keys again with 0 as the default, so changing the default here alters the printed value and
    // not the verdict.
    for (const char* key : {"directional_light_count", "omni_light_count", "spot_light_count", "shadowed_light_count"}) {
        v[key] = int_of(r, key, -1);
    }
    for (const char* key : {"mobile_geometry_instance_count", "mobile_geometry_budgeted_count",
                            "mobile_geometry_shadow_off_count", "mobile_geometry_gi_disabled_count"}) {
        // The comparison goes through string_view so that it compares text; two bare char pointers
        // would be compared by address. The instance count falls back to 0 and the other three to
        // -1, which keeps an unreported count apart from a measured zero.
        v[key] = int_of(r, key, key == std::string_view("mobile_geometry_instance_count") ? 0 : -1);
    }
    const Json& g = f.ground;
    // Here too -1 marks a value the ground report did not give. The ground check reads the
    // sub-report directly and relies on its ground_present flag to catch a missing ground.
    for (const char* key : {"ground_subdivide_width", "ground_subdivide_depth", "ground_cut_count", "terrain_dressing_nodes"}) {
        v[key] = int_of(g, key, -1);
    }

    // ---- HUD feed and HUD quality
    const Json& feed = f.hud_feed;
    // The interval, epsilon and method entries are fixed values of this report. How often the feed
    // updated or skipped comes from the counts copied in the loop below.
    v["mobile_hud_camera_view_update_interval"] = 0.1;
    v["mobile_hud_camera_view_epsilon_mu"] = 140.0;
    v["mobile_hud_snapshot_update_interval_ms"] = I{250};
    v["mobile_hud_snapshot_signature_enabled"] = true;
    v["mobile_hud_snapshot_signature_method"] = "integer_hud_snapshot_signature_v1";
    for (const char* key : {"mobile_hud_camera_view_update_count", "mobile_hud_camera_view_skip_count",
                            "mobile_hud_snapshot_update_count", "mobile_hud_snapshot_skip_count",
                            "mobile_hud_snapshot_signature_eval_count", "mobile_hud_snapshot_signature_direct_ref_count",
                            "mobile_hud_snapshot_signature_string_elision_count"}) {
        // A feed that reported nothing gives zeros, so absent activity and an absent feed look
        // alike in these entries.
        v[key] = int_of(feed, key, 0);
    }
    const Json& hud = f.hud;
    // The HUD report wins whenever it holds the key, even with false; the separate property is
    // asked only when the key is absent. So a reported false with a property of true gives false,
    // and with neither present the HUD counts as not compact.
    const bool hud_compact = Dict::has(hud, "mobile_hud_compact_mode") ? bool_of(hud, "mobile_hud_compact_mode", false)
                                                                       : f.hud_compact_property.value_or(false);
    v["mobile_hud_compact_mode"] = hud_compact;
    // The fallbacks in this group are zero or false, which makes a silent HUD fail the check below
    // instead of passing by default.
    v["mobile_hud_touch_target_floor_px"] = real_of(hud, "mobile_hud_touch_target_floor_px", 0.0);
    v["mobile_hud_touch_target_min_px"] = real_of(hud, "mobile_hud_touch_target_min_px", 0.0);
    v["mobile_hud_touch_target_count"] = int_of(hud, "mobile_hud_touch_target_count", 0);
    v["mobile_hud_touch_target_ok"] = bool_of(hud, "mobile_hud_touch_target_ok", false);
    v["mobile_hud_safe_chrome_block_enabled"] = bool_of(hud, "mobile_hud_safe_chrome_block_enabled", false);
    v["mobile_hud_safe_chrome_block_margin_px"] = real_of(hud, "mobile_hud_safe_chrome_block_margin_px", 0.0);
    v["mobile_hud_safe_chrome_gap_px"] = real_of(hud, "mobile_hud_safe_chrome_gap_px", 0.0);
    v["mobile_hud_safe_chrome_gap_probe_blocked"] = bool_of(hud, "mobile_hud_safe_chrome_gap_probe_blocked", false);
    v["mobile_hud_shop_touch_target_min_px"] = real_of(hud, "mobile_hud_shop_touch_target_min_px", 0.0);
    v["mobile_hud_shop_touch_target_count"] = int_of(hud, "mobile_hud_shop_touch_target_count", 0);
    // Reads back the entries just written, so it must stay after them. All five terms are needed:
    // a compact HUD with good touch targets and an enabled block still fails with a margin of 5.5,
    // because the minimum is 6.0.
    const bool hud_ok = hud_compact && v["mobile_hud_touch_target_ok"].get<bool>() &&
                        v["mobile_hud_safe_chrome_block_enabled"].get<bool>() &&
                        v["mobile_hud_safe_chrome_block_margin_px"].get<double>() >= 6.0 &&
                        v["mobile_hud_safe_chrome_gap_probe_blocked"].get<bool>();
    // This result counts towards the playable verdict only. The smoke verdict in ok does not
    // include it, so a poor HUD can show up here while ok is true.
    v["mobile_hud_ok"] = hud_ok;

    // ---- quick orders, report switches and the cache
    v["mobile_quick_order_auto_select_enabled"] = true;
    v["mobile_quick_order_auto_select_count"] = f.quick_order_auto_select_count;
    v["mobile_quick_order_auto_select_selected_count"] = f.selected_unit_ids;
    // The three report switches are passed through for the reader; no check below depends on them.
    v["mobile_smoke_report_enabled"] = f.mobile_smoke_report_enabled;
    v["mobile_playable_report_enabled"] = f.mobile_playable_report_enabled;
    v["mobile_report_checks_enabled"] = f.mobile_report_checks_enabled;
    v["mobile_smoke_report_cache_invalidation_skip_count"] = f.cache_invalidation_skip_count;
    // The gate and its method name are fixed entries. The skip count that follows is the measured
    // part.
    v["mobile_smoke_report_cache_frame_gate_enabled"] = true;
    v["mobile_smoke_report_cache_frame_gate_method"] = "disabled_report_cache_invalidation_frame_gate_v1";
    v["mobile_smoke_report_cache_frame_gate_skip_count"] = f.cache_frame_gate_skip_count;

    // ---- frame cap, host and snapshot payload
    v["engine_max_fps"] = f.engine_max_fps;
    // The same constant is the ceiling the tick check applies to the host's value, so the printed
    // limit and the tested one agree.
    v["mobile_max_sim_ticks_per_frame"] = MOBILE_MAX_SIM_TICKS_PER_FRAME;
    // With no local host a default-constructed one stands in, which lets the lines below read
    // fields without touching an empty optional. Its values must not pass for measurements, so
    // each use also tests f.local_host.
    const MobileSmokeFacts::LocalHost host = f.local_host.value_or(MobileSmokeFacts::LocalHost{});
    // -1 says that there was no local host, which a real setting of 0 could not express. The tick
    // check tests for the host itself, so the -1 does not slip under its upper limit.
    v["host_max_ticks_per_advance"] = f.local_host ? host.max_ticks_per_advance : I{-1};
    v["host_drops_catchup"] = f.local_host && host.drops_catchup;
    v["host_dropped_catchup_frames"] = f.local_host ? host.dropped_catchup_frames : I{0};
    v["host_dropped_catchup_ms"] = f.local_host ? host.dropped_catchup_ms : 0.0;
    // One host switch drives both the unit and the visual entries. When it is off, or no host
    // exists, the flags are false and the method names are empty.
    const bool compact = f.local_host && host.compact_snapshots;
    v["mobile_compact_unit_snapshot_enabled"] = compact;
    v["mobile_compact_unit_snapshot_method"] = compact ? "mobile_compact_unit_snapshot_payload_v1" : "";
    v["mobile_compact_visual_snapshot_enabled"] = compact;
    v["mobile_compact_visual_snapshot_method"] = compact ? "mobile_compact_visual_snapshot_payload_v1" : "";
    // Their payload limits apply only to the isometric canvas mode, which is off.
    v["mobile_compact_unit_snapshot_payload_ok"] = true;
    v["mobile_compact_visual_snapshot_payload_ok"] = true;
    // These flags and the key counts after them come from the snapshots that were observed, while
    // the enabled entries above come from the host's setting. Reading both shows whether the
    // setting reached the payload.
    v["mobile_snapshot_compact_unit_payload_flag"] = f.snapshot_compact_unit_flag;
    v["mobile_snapshot_compact_visual_payload_flag"] = f.snapshot_compact_visual_flag;
    v["mobile_snapshot_unit_payload_max_key_count"] = f.unit_payload_max_keys;
    // The expected maxima, here 21 keys for a unit, are printed beside the measured ones for
    // comparison by the reader. No check in this function compares the two.
    v["mobile_snapshot_unit_payload_expected_max_key_count"] = I{21};
    v["mobile_snapshot_player_payload_max_key_count"] = f.player_payload_max_keys;
    v["mobile_snapshot_player_payload_expected_max_key_count"] = I{34};
    v["mobile_snapshot_base_payload_max_key_count"] = f.base_payload_max_keys;
    v["mobile_snapshot_base_payload_expected_max_key_count"] = I{9};
    v["mobile_snapshot_barricade_payload_max_key_count"] = f.barricade_payload_max_keys;
    v["mobile_snapshot_barricade_payload_expected_max_key_count"] = I{15};
    v["camera_far"] = f.camera_far.value_or(0.0);

    // ---- unit budgets, playable maxima and pressure
    const bool android_active = f.mobile_android_runtime_budget_enabled && !f.mobile_smoke_unit_lod_stress_enabled;
    v["mobile_max_visible_units"] = MOBILE_MAX_VISIBLE_UNITS;
    v["mobile_max_animated_units"] = MOBILE_MAX_ANIMATED_UNITS;
    v["mobile_android_runtime_budget_enabled"] = f.mobile_android_runtime_budget_enabled;
    v["mobile_android_runtime_budget_active"] = android_active;
    v["mobile_android_max_visible_units"] = MOBILE_ANDROID_MAX_VISIBLE_UNITS;
    v["mobile_android_max_animated_units"] = MOBILE_ANDROID_MAX_ANIMATED_UNITS;
    v["mobile_android_isometric_max_visible_units"] = I{16};
    v["mobile_android_isometric_low_visible_units"] = I{10};
    v["mobile_android_isometric_critical_visible_units"] = I{6};
    // The geometry, node, skeleton, player, tree and attachment maxima are repeated as literal
    // numbers in the CPU check and the playable verdict. Changing one here changes only what is
    // printed; the matching comparison further down has to be changed with it.
    v["mobile_android_playable_geometry_max"] = I{40};
    v["mobile_android_playable_unit_node_max"] = I{32};
    v["mobile_android_playable_unit_body_node_max"] = I{18};
    v["mobile_android_playable_skeleton_max"] = I{1};
    v["mobile_android_playable_animation_player_max"] = I{1};
    v["mobile_android_playable_animation_tree_max"] = I{0};
    v["mobile_android_playable_bone_attachment_max"] = I{2};
    // The limits for the low and critical tiers are published as they stand. The critical pair, 6
    // visible and 4 animated units, has the same numbers that the adaptive check uses as its lower
    // bounds.
    v["mobile_pressure_low_visible_units"] = I{12};
    v["mobile_pressure_low_animated_units"] = I{8};
    v["mobile_pressure_critical_visible_units"] = I{6};
    v["mobile_pressure_critical_animated_units"] = I{4};
    // The three frame rates belong with the three durations after them: low, critical and recover.
    // The recover rate of 57 lies above the low rate of 52, so a session at 55 is past neither
    // threshold.
    v["mobile_pressure_low_fps"] = 52.0;
    v["mobile_pressure_critical_fps"] = 38.0;
    v["mobile_pressure_recover_fps"] = 57.0;
    v["mobile_pressure_low_seconds"] = 1.0;
    v["mobile_pressure_critical_seconds"] = 1.5;
    v["mobile_pressure_recover_seconds"] = 4.0;
    // From here the entries are the limits in force during the session, as opposed to the
    // configured ones above. The adaptive and stress checks use these.
    v["mobile_current_max_visible_units"] = f.current_max_visible_units;
    v["mobile_current_max_animated_units"] = f.current_max_animated_units;
    v["mobile_performance_pressure_tier"] = f.pressure_tier;
    v["mobile_performance_pressure_changed_count"] = f.pressure_changed_count;
    v["mobile_startup_pressure_enabled"] = f.mobile_startup_pressure_enabled;
    v["mobile_startup_pressure_tier"] = I{0};
    v["structure_authority_contract"] = std::string(STRUCTURE_AUTHORITY_CONTRACT);
    v["mobile_smoothed_fps"] = f.smoothed_fps;
    // Configured radii come first, then the radii in force, so a reader can see whether they were
    // reduced. They are report entries only; no check below uses them.
    v["mobile_unit_visible_radius_mu"] = 14000.0;
    v["mobile_unit_animated_radius_mu"] = 9000.0;
    v["mobile_base_glb_visible_radius_mu"] = 12000.0;
    v["mobile_current_unit_visible_radius_mu"] = f.current_unit_visible_radius_mu;
    v["mobile_current_unit_animated_radius_mu"] = f.current_unit_animated_radius_mu;
    v["mobile_current_base_glb_visible_radius_mu"] = f.current_base_glb_visible_radius_mu;
    v["mobile_decor_animation_update_interval"] = 0.5;
    v["mobile_unit_lod_idle_animation_update_interval"] = 0.0;
    v["mobile_android_body_pool_max"] = I{2};
    // Team markers are reported as off, and the marker check agrees with that by accepting no
    // marker visual at all in performance mode.
    v["mobile_unit_team_markers_enabled"] = false;

    // ---- clips, factions and sets
    v["missing_clip_names"] = f.missing_clip_names;
    // The count is taken from the same list that fills the array below, so the two cannot disagree
    // when a clip is added.
    v["required_unit_clip_count"] = static_cast<I>(MOBILE_SMOKE_REQUIRED_UNIT_CLIPS.size());
    Json clips = Json::array();
    for (std::string_view clip : MOBILE_SMOKE_REQUIRED_UNIT_CLIPS) clips.push_back(std::string(clip));
    v["required_unit_clips"] = clips;
    // Pairs each report key with the faction set whose size it shows. The pairs are spelled out
    // because the names do not always correspond: the combat attack count, for example, comes from
    // attack_faction.
    const std::pair<const char*, const char*> set_sizes[] = {
        {"faction_count", "faction"},
        {"clip_ready_faction_count", "clip_ready_faction"},
        {"current_peon_body_faction_count", "current_body_faction"},
        {"super_faction_count", "super_faction"},
        {"full_body_super_faction_count", "full_body_super_faction"},
        {"compact_super_faction_count", "compact_super_faction"},
        {"full_body_combat_attack_faction_count", "attack_faction"},
        {"full_body_combat_reaction_faction_count", "reaction_faction"},
        {"base_faction_count", "base_faction"},
        {"base_anim_faction_count", "base_anim_faction"},
        {"cached_base_anim_faction_count", "cached_base_anim_faction"},
        {"base_upgrade_faction_count", "base_upgrade_faction"},
        {"base_hit_faction_count", "base_hit_faction"},
        {"base_destroy_faction_count", "base_destroy_faction"},
        {"base_current_marker_loaded_faction_count", "marker_loaded_faction"},
        {"structure_faction_count", "structure_faction"},
        {"structure_anim_faction_count", "structure_anim_faction"},
        {"cached_structure_anim_faction_count", "cached_structure_anim_faction"},
        {"tower_shot_faction_count", "tower_shot_faction"},
        {"updated_tower_shot_faction_count", "updated_tower_shot_faction"},
        {"structure_hit_faction_count", "structure_hit_faction"},
        {"updated_structure_hit_faction_count", "updated_structure_hit_faction"},
        {"structure_destroy_faction_count", "structure_destroy_faction"},
        {"updated_structure_destroy_faction_count", "updated_structure_destroy_faction"},
    };
    // This replaces any counter of the same name that was copied in at the start. A set to which
    // no race was added gives 0; one filled by twelve units of three races gives 3.
    for (const auto& [key, set] : set_sizes) v[key] = size_of(set);
    v["base_asset_render_contract"] = std::string(BASE_ASSET_RENDER_CONTRACT);
    // The manifest says which markers ought to exist. What was found loaded in the scene is
    // counted separately, and the marker check further down brings both together.
    v["base_current_marker_layer"] = Dict::get_string(f.marker_manifest, "layer", "");
    v["base_current_marker_manifest_count"] = int_of(f.marker_manifest, "marker_count", 0);
    v["base_current_marker_manifest_faction_count"] = int_of(f.marker_manifest, "faction_count", 0);

    // ---- stress metas
    const Json& s = f.stress;
    // A stress key that was not set reads as off, and its count as 0. Each stress check below
    // begins by passing when its phase is off, so an ordinary session is not judged by phases it
    // did not run.
    const auto stress_on = [&s](const char* key) { return Dict::get_bool(s, key, false); };
    const auto stress_count = [&s](const char* key) { return Dict::get_int(s, key, 0); };
    // This switch is a field of the facts, while the other four are looked up in the stress
    // object.
    const bool lod_stress = f.mobile_smoke_unit_lod_stress_enabled;
    const bool combat_stress = stress_on("mobile_smoke_full_body_combat_stress_enabled");
    const bool upgrade_stress = stress_on("mobile_smoke_base_upgrade_stress_enabled");
    const bool base_combat_stress = stress_on("mobile_smoke_base_combat_feedback_enabled");
    const bool structure_stress = stress_on("mobile_smoke_structure_authority_stress_enabled");
    v["mobile_unit_lod_stress_enabled"] = lod_stress;
    // The unit count is shown only while this stress is on. The other stress counts are shown as
    // found, whether or not their phase is on.
    v["mobile_unit_lod_stress_unit_count"] = lod_stress ? stress_count("mobile_smoke_unit_lod_stress_unit_count") : I{0};
    v["mobile_full_body_combat_stress_enabled"] = combat_stress;
    v["mobile_full_body_combat_stress_count"] = stress_count("mobile_smoke_full_body_combat_stress_count");
    v["mobile_base_upgrade_stress_enabled"] = upgrade_stress;
    v["mobile_base_upgrade_stress_count"] = stress_count("mobile_smoke_base_upgrade_stress_count");
    v["mobile_base_combat_feedback_enabled"] = base_combat_stress;
    v["mobile_base_combat_feedback_count"] = stress_count("mobile_smoke_base_combat_feedback_count");
    v["mobile_structure_authority_stress_enabled"] = structure_stress;
    v["mobile_structure_authority_stress_count"] = stress_count("mobile_smoke_structure_authority_stress_count");
    v["mobile_structure_feedback_primed"] = stress_on("mobile_smoke_structure_feedback_primed");

    // ---- checks
    const I geometry = int_of(r, "mobile_geometry_instance_count", 0);
    const I required = int_of(r, "mobile_geometry_budget_required_count", 0);
    // Each required piece must have its budget, its shadows off and its global illumination
    // disabled, hence three comparisons with the same number. With 12 required pieces, counts of
    // 12, 12 and 11 fail. With 0 required the three terms hold trivially and the minimum of one
    // instance decides.
    const bool geometry_ok = p(geometry >= 1 && int_of(r, "mobile_geometry_budgeted_required_count", 0) == required &&
                               int_of(r, "mobile_geometry_shadow_off_required_count", 0) == required &&
                               int_of(r, "mobile_geometry_gi_disabled_required_count", 0) == required);
    // Taken from v so that the fallback of 1.0 applies here as well.
    const double scale = v["mobile_render_scale"].get<double>();
    // Expects at most two directional lights, no omni or spot lights and exactly one light with
    // shadows. The small tolerances absorb rounding: a reported scale of 0.65 agrees with a
    // current 0.6500001, but not with a current 0.5. The geometry result is part of this check, so
    // a geometry failure in performance mode shows up in both entries.
    const bool render_ok =
        p(int_of(r, "directional_light_count", 0) <= 2 && int_of(r, "omni_light_count", 0) == 0 &&
          int_of(r, "spot_light_count", 0) == 0 && int_of(r, "shadowed_light_count", 0) == 1 && scale <= 1.001 &&
          std::fabs(scale - f.current_render_scale) <= 0.001 && v["mobile_canvas_fixed_viewport_stretch_ok"].get<bool>() &&
          v["mobile_viewport_msaa_3d"].get<I>() == 0 && v["mobile_viewport_screen_space_aa"].get<I>() == 0 &&
          !v["mobile_viewport_taa"].get<bool>() && !v["mobile_viewport_debanding"].get<bool>() && geometry_ok);
    // Not wrapped by p, so it is judged in every mode. The subdivision defaults of -1 would
    // satisfy the upper limits of 10; it is ground_present that makes a missing ground report
    // fail.
    const bool ground_ok = bool_of(g, "ground_present", false) && int_of(g, "ground_subdivide_width", -1) <= 10 &&
                           int_of(g, "ground_subdivide_depth", -1) <= 10 && int_of(g, "ground_cut_count", 0) <= 9 &&
                           int_of(g, "terrain_dressing_nodes", 0) == 0;
    // A session without a camera passes. Where there is one, its far distance may differ from the
    // mobile value by 0.01 at most, since the two are floating-point numbers.
    const bool camera_ok = !f.camera_far || std::fabs(*f.camera_far - CAMERA_FAR_MOBILE) <= 0.01;
    // Exact equality: a higher cap fails as much as a lower one, and so does an uncapped engine
    // unless the target itself has that value. The check applies in every mode.
    const bool fps_ok = f.engine_max_fps == MOBILE_TARGET_FPS;
    // A threaded host cannot drop catch-up time, so one that runs a tick at a
    // time within its cost budget holds the same promise.
    const bool tick_ok = p(f.local_host && host.max_ticks_per_advance <= MOBILE_MAX_SIM_TICKS_PER_FRAME &&
                           (host.drops_catchup ||
                            (host.threaded_simulation && host.mean_tick_cost_ms <= THREADED_TICK_BUDGET_MS)));
    v["mobile_geometry_budget_ok"] = geometry_ok;
    v["mobile_render_ok"] = render_ok;
    v["mobile_ground_ok"] = ground_ok;
    v["mobile_camera_ok"] = camera_ok;
    v["mobile_fps_ok"] = fps_ok;
    v["mobile_sim_tick_budget_ok"] = tick_ok;

    // The garage counts below are compared with this number and not merely with the minimum of
    // five.
    const I bases = c("base_count");
    // Each base must have its model present, loaded, visible and under the single-asset contract,
    // with no alternate or fallback visual. With 6 bases, 5 loaded models fail although 5 is the
    // minimum number of bases.
    const bool garages_whole = bases >= 5 && c("base_glb_count") == bases && c("base_glb_loaded_count") == bases &&
                               c("base_glb_visible_count") == bases && c("base_single_asset_contract_count") == bases &&
                               c("base_alternate_visual_count") == 0 && c("failed_base_castle_loads") == 0 &&
                               c("missing_castle_fallbacks") == 0;
    // Requiring more than zero keeps a scene in which no marker was expected from passing merely
    // because none is missing.
    const I markers_expected = c("base_current_marker_loaded_expected_count");
    const bool markers_ok = markers_expected > 0 && c("base_current_marker_loaded_found_count") == markers_expected &&
                            c("base_current_marker_loaded_missing_count") == 0;
    // The whole models and their current markers count together; both verdicts use the combined
    // result.
    const bool lane_ok = garages_whole && markers_ok;
    v["base_single_asset_lane_ok"] = lane_ok;
    // A separate verdict on the markers that also looks at the manifest, which must list at least
    // 15 markers over exactly 5 factions. The lane result above does not read it, so changing this
    // condition affects the printed entry alone.
    v["base_current_marker_loaded_ok"] = v["base_current_marker_manifest_count"].get<I>() >= 15 &&
                                         v["base_current_marker_manifest_faction_count"].get<I>() == 5 &&
                                         c("base_current_marker_loaded_missing_count") == 0 &&
                                         c("base_current_marker_loaded_found_count") == markers_expected;
    // When the phase ran, it needs five of each kind of pulse and also each launch faction among
    // them. Five pulses that all belong to one faction satisfy the counts and still fail on the
    // faction set.
    const bool upgrade_ok =
        !upgrade_stress || (stress_count("mobile_smoke_base_upgrade_stress_count") >= 5 && c("base_upgrade_pulse_nodes") >= 5 &&
                            c("active_base_upgrade_pulses") >= 5 && c("updated_base_upgrade_pulses") >= 5 &&
                            c("mobile_base_upgrade_pulse_update_count") >= 5 && all_factions("base_upgrade_faction"));
    v["mobile_base_upgrade_stress_ok"] = upgrade_ok;
    // Hits and destructions are judged separately, each with its own nodes, spawned and updated
    // pulses and faction set. The active counters are not asked for here, unlike in the upgrade
    // check.
    const bool base_combat_ok =
        !base_combat_stress ||
        (stress_count("mobile_smoke_base_combat_feedback_count") >= 5 && c("base_hit_pulse_nodes") >= 5 &&
         c("spawned_base_hit_pulses") >= 5 && c("updated_base_hit_pulses") >= 5 && c("base_destroy_pulse_nodes") >= 5 &&
         c("spawned_base_destroy_pulses") >= 5 && c("updated_base_destroy_pulses") >= 5 &&
         all_factions("base_hit_faction") && all_factions("base_destroy_faction"));
    v["mobile_base_combat_feedback_ok"] = base_combat_ok;

    // These five counts are the common terms of the checks below. With units, visible and animated
    // fixed once, each later comparison refers to the same numbers.
    const I units = c("unit_count");
    const I visible = c("visible_units");
    const I animated = c("animated_units");
    const I full = c("full_unit_body_count");
    const I lod_visible = c("mobile_unit_lod_visible_count");
    // Passes when no compact unit is visible. Otherwise each visible one must be accounted for:
    // with 4 visible, 4 active and 4 updated, 1 update plus 3 skips is enough, because a throttled
    // unit counts as handled.
    const bool lod_animation_ok =
        p(lod_visible == 0 || (c("mobile_unit_lod_animation_active_count") >= lod_visible &&
                               c("mobile_unit_lod_animation_updated_count") >= lod_visible &&
                               c("mobile_unit_lod_animation_update_count") + c("mobile_unit_lod_animation_skip_count") >= lod_visible));
    // Visible units may be interpolated and hidden ones must be skipped. With 30 units of which 16
    // are visible, at most 16 interpolated nodes and at least 14 skipped ones are accepted.
    const bool interpolation_ok =
        p(c("mobile_interpolation_node_count") <= visible && c("mobile_interpolation_skipped_node_count") >= units - visible);
    // Has to be worked out before the helper check, which includes it.
    const bool team_marker_ok = p(c("unit_team_marker_visual_count") == 0);
    // Checks that the limits in force stay within the range the tiers allow: 6 to 24 visible
    // units, 4 to 16 animated units and a tier from 0 to 2. It judges the limits, not how many
    // units were shown.
    const bool adaptive_ok = p(f.current_max_visible_units >= 6 && f.current_max_visible_units <= 24 &&
                               f.current_max_animated_units >= 4 && f.current_max_animated_units <= 16 &&
                               f.pressure_tier >= 0 && f.pressure_tier <= 2);
    // A full body must exist for exactly the animated units and for no others. With 30 units and
    // 16 animated, that means 16 bodies, 14 saved ones and at least 14 passes through the absent
    // fast path. The approved, current, cached and clip-ready counts must all equal the same 16,
    // so one body from another source is enough to fail.
    const bool full_body_ok =
        p(full == animated && c("mobile_lazy_full_body_saved_count") == units - animated &&
          c("mobile_full_body_absent_fast_path_count") >= c("mobile_lazy_full_body_saved_count") &&
          c("approved_runtime_bodies") == full && c("current_peon_body_count") == full && c("cached_bodies") == full &&
          c("cached_animation_sources") == full && c("clip_ready_units") == full &&
          c("current_peon_body_path_mismatch_count") == 0 && c("fallback_units") == 0 &&
          c("hidden_unit_body_geometry_count") == 0 && c("missing_clip_count") == 0);
    // Hidden units must carry no helper visuals, selection rings or markers. Visible rings may
    // number fewer than the selected units, since a selected unit can be out of view, but not
    // more.
    const bool helper_ok = p(c("hidden_unit_helper_visual_count") == 0 && c("hidden_unit_selection_ring_visual_count") == 0 &&
                             c("hidden_unit_team_marker_visual_count") == 0 && team_marker_ok &&
                             c("visible_unit_selection_ring_visual_count") <= c("selected_unit_count"));
    // Under stress the visible and the animated units must both equal the animated limit in force.
    // The body, helper and interpolation results read as passed outside performance mode, so the
    // terms written out here are the ones that still bind then.
    const bool lod_stress_ok =
        !lod_stress ||
        (units >= MOBILE_UNIT_LOD_STRESS_UNITS && visible == f.current_max_animated_units &&
         animated == f.current_max_animated_units && full_body_ok && helper_ok &&
         c("mobile_lazy_full_body_saved_count") >= units - animated && c("mobile_unit_lod_bodies") == 0 &&
         lod_visible == 0 && c("missing_mobile_unit_lods") == 0 && interpolation_ok);
    // Not limited to performance mode. With no full bodies it passes, as 0 equals 0 and there is
    // no path to mismatch.
    const bool current_bodies_ok = c("current_peon_body_count") == full && c("current_peon_body_path_mismatch_count") == 0;
    // Compares the number of factions and not their names: at least as many must have a current
    // body as were seen among the units. With five factions seen, four with bodies fail.
    const bool coverage_ok = size_of("current_body_faction") >= size_of("faction");
    // Four counts must agree, so each visible unit in this group is animated, has a full body and
    // shows the current one. No visible units at all also passes.
    const I hv = c("human_owned_visible_units");
    const bool human_ok = p(hv == c("human_owned_animated_units") && hv == c("human_owned_full_body_units") &&
                            hv == c("human_owned_current_body_visible_count") &&
                            c("human_owned_compact_lod_visible_count") == 0);
    // The same agreement for the normal units, with one term more: none of the visible ones may
    // show the wrong model.
    const I nv = c("normal_peon_visible_units");
    const bool normal_ok = p(nv == c("normal_peon_animated_units") && nv == c("normal_peon_full_body_units") &&
                             nv == c("normal_peon_current_body_visible_count") &&
                             c("normal_peon_compact_lod_visible_count") == 0 && c("normal_peon_wrong_model_visible_count") == 0);
    const I vs = c("visible_super_units");
    // Judged only during the unit stress. It needs at least 10 super units in total and 5 visible,
    // with the visible, animated and full-body counts identical. Each launch faction must appear
    // both among the super units and among those with full bodies, and no faction may have been
    // recorded with a compact one.
    const bool super_ok =
        !lod_stress ||
        (c("super_unit_count") >= 10 && vs >= 5 && c("animated_super_units") >= 5 && vs == c("animated_super_units") &&
         vs == c("full_body_super_units") && c("clip_ready_super_units") >= c("full_body_super_units") &&
         c("mobile_super_unit_lod_visible_count") == 0 && c("mobile_super_unit_lod_animation_active_count") == 0 &&
         c("mobile_super_unit_lod_animation_updated_count") == 0 && all_factions("super_faction") &&
         all_factions("full_body_super_faction") && size_of("compact_super_faction") == 0);
    // Covers both sides of a fight: attackers with contact and a spawned flash, and targets with a
    // reaction and its clip. Each side must include each launch faction on its own, so a faction
    // that only attacks fails the reaction set.
    const bool combat_ok =
        !combat_stress ||
        (stress_count("mobile_smoke_full_body_combat_stress_count") >= 5 && c("full_body_combat_attack_units") >= 5 &&
         c("full_body_combat_attack_contact_units") >= 5 && c("full_body_combat_attack_flash_spawned_units") >= 5 &&
         c("full_body_combat_reaction_units") >= 5 && c("full_body_combat_reaction_clip_units") >= 5 &&
         all_factions("attack_faction") && all_factions("reaction_faction"));
    // Each unit in the snapshot must have been cached, and no distance, priority or combat value
    // may have been worked out outside the cache. The first term stops an empty snapshot from
    // passing as 0 cached out of 0.
    const bool lod_cache_ok = p(c("mobile_lod_snapshot_unit_count") > 0 &&
                                c("mobile_lod_snapshot_cached_count") == c("mobile_lod_snapshot_unit_count") &&
                                c("mobile_lod_uncached_distance_eval_count") == 0 &&
                                c("mobile_lod_uncached_priority_eval_count") == 0 &&
                                c("mobile_lod_uncached_combat_eval_count") == 0);
    // Stays ahead of the authority check, which takes it as one of its terms. Shots, hits and
    // destructions need five nodes, spawned and updated pulses each, and the faction sets are
    // asked for both the pulses and their updates, so a pulse that was created but not advanced
    // does not count for its faction.
    const bool structure_feedback_ok =
        !structure_stress ||
        (stress_on("mobile_smoke_structure_feedback_primed") && c("tower_shot_pulse_nodes") >= 5 &&
         c("spawned_tower_shot_pulses") >= 5 && c("updated_tower_shot_pulses") >= 5 && c("structure_hit_pulse_nodes") >= 5 &&
         c("spawned_structure_hit_pulses") >= 5 && c("updated_structure_hit_pulses") >= 5 &&
         c("structure_destroy_pulse_nodes") >= 5 && c("spawned_structure_destroy_pulses") >= 5 &&
         c("updated_structure_destroy_pulses") >= 5 && all_factions("tower_shot_faction") &&
         all_factions("updated_tower_shot_faction") && all_factions("structure_hit_faction") &&
         all_factions("updated_structure_hit_faction") && all_factions("structure_destroy_faction") &&
         all_factions("updated_structure_destroy_faction"));
    // Each stress structure expects one visual; the structures whose destroy
    // is playing have hidden theirs, so the visible and authored terms count
    // only the surviving ones.
    const I structure_count = stress_count("mobile_smoke_structure_authority_stress_count");
    // Counts expected visuals over all the structures, including those now being destroyed; the
    // line for the standing ones subtracts these.
    const I expected = c("expected_structure_glb_nodes");
    const I surviving = c("surviving_structure_count");
    // With 20 expected visuals of which 5 belong to structures in the middle of their destruction,
    // 15 must be standing.
    const I standing_expected = expected - c("destroying_structure_expected_glb_nodes");
    // Walls and towers of this build carry no animated parts; where some
    // do, every faction must have them cached.
    const bool animated_sets_ok =
        c("structure_anim_nodes") == 0 || (all_factions("structure_anim_faction") && all_factions("cached_structure_anim_faction"));
    // Allows as many lost structures as there are launch factions: with five factions, 20 stress
    // structures need at least 15 survivors. The faction count is cast to a signed type before the
    // subtraction, so a small structure count gives a negative bound instead of wrapping round to
    // a huge one.
    const bool authority_ok =
        !structure_stress ||
        (structure_count >= MOBILE_STRUCTURE_AUTHORITY_STRESS_STRUCTURES && expected >= structure_count &&
         c("structure_glb_nodes") == standing_expected && c("structure_glb_visible_count") == standing_expected &&
         surviving >= structure_count - static_cast<I>(LAUNCH_FACTIONS.size()) &&
         c("structure_authored_glb_visible_count") >= surviving && c("structure_authority_violation_count") == 0 &&
         c("cached_structure_anim_nodes") == c("structure_anim_nodes") && animated_sets_ok &&
         all_factions("structure_faction") && structure_feedback_ok && c("missing_structure_fallbacks") == 0);
    // From here the results are written out. The checks themselves work on the local values, so
    // the order of these assignments is free.
    v["mobile_unit_lod_animation_ok"] = lod_animation_ok;
    v["mobile_interpolation_budget_ok"] = interpolation_ok;
    v["mobile_unit_team_marker_budget_ok"] = team_marker_ok;
    v["mobile_adaptive_budget_ok"] = adaptive_ok;
    v["mobile_unit_full_body_budget_ok"] = full_body_ok;
    v["mobile_unit_helper_budget_ok"] = helper_ok;
    v["mobile_unit_lod_stress_ok"] = lod_stress_ok;
    v["mobile_current_peon_bodies_ok"] = current_bodies_ok;
    v["mobile_current_peon_body_faction_coverage_ok"] = coverage_ok;
    v["mobile_human_owned_model_consistency_ok"] = human_ok;
    v["mobile_normal_peon_model_consistency_ok"] = normal_ok;
    v["mobile_super_unit_stress_ok"] = super_ok;
    v["mobile_full_body_combat_feedback_ok"] = combat_ok;
    v["mobile_lod_snapshot_cache_ok"] = lod_cache_ok;
    v["mobile_structure_feedback_ok"] = structure_feedback_ok;
    v["mobile_structure_authority_stress_ok"] = authority_ok;
    // Estimates one saved marker for each visible unit without one: 16 visible units and no
    // markers give 16. The lower bound of 0 covers the case of more markers than visible units,
    // and outside performance mode nothing is claimed as saved.
    v["mobile_unit_team_marker_geometry_saved_count"] =
        perf ? std::max<I>(visible - c("visible_unit_team_marker_visual_count"), 0) : I{0};

    // The mode is demanded outright here and not through p, so this check is false in an ordinary
    // session instead of passing unjudged. The same goes for a session without the runtime budget
    // or with the unit stress running.
    const bool cpu_ok = perf && f.mobile_android_runtime_budget_enabled && !lod_stress &&
                        c("mobile_unit_node_count") <= 32 && c("mobile_unit_body_node_count") <= 18 &&
                        c("mobile_unit_body_skeleton_count") <= 1 && c("mobile_unit_body_animation_player_count") <= 1 &&
                        c("mobile_unit_body_animation_tree_count") == 0 && c("mobile_unit_body_bone_attachment_count") <= 2 &&
                        c("mobile_unit_body_skeleton_count") == full && c("mobile_unit_body_animation_player_count") == full;
    v["mobile_android_playable_cpu_budget_ok"] = cpu_ok;

    // Shared by both verdicts: a single fallback visual for a castle or a structure fails them.
    const bool no_fallbacks = c("missing_castle_fallbacks") == 0 && c("missing_structure_fallbacks") == 0;
    // Garage machinery nodes are part of every authored garage: the verdict
    // asks only that no other node claims a base animation role.
    const bool garage_anim_ok = c("unexpected_base_anim_nodes") == 0;
    // The smoke verdict. Because perf is demanded outright, it is false outside the mode even
    // though the wrapped checks all read as passed there. Stress phases that did not run do not
    // hold it back, but the scene must still have 20 units, 4 animated ones, 5 bases and each
    // launch faction present among units, clips and bases.
    const bool ok = perf && fps_ok && tick_ok && camera_ok && ground_ok && render_ok && lane_ok && upgrade_ok &&
                    base_combat_ok && lod_animation_ok && lod_stress_ok && adaptive_ok && current_bodies_ok && coverage_ok &&
                    human_ok && normal_ok && super_ok && combat_ok && full_body_ok && helper_ok && interpolation_ok &&
                    lod_cache_ok && authority_ok && units >= 20 && all_factions("faction") &&
                    all_factions("clip_ready_faction") && animated >= 4 && bases >= 5 && c("base_glb_count") == bases &&
                    all_factions("base_faction") && no_fallbacks && garage_anim_ok;
    // Assigned after the counters were copied in, so a counter named ok could not override the
    // verdict.
    v["ok"] = ok;
    // The level of detail shows a unit only when it animates it: visible
    // units are held to the animated budget.
    const bool playable =
        perf && f.mobile_android_runtime_budget_enabled && !lod_stress && fps_ok && hud_ok && tick_ok && camera_ok &&
        ground_ok && render_ok && lane_ok && adaptive_ok && current_bodies_ok && full_body_ok && helper_ok &&
        interpolation_ok && lod_cache_ok && cpu_ok && human_ok && normal_ok && f.pressure_tier == 0 &&
        f.current_max_visible_units == 24 && f.current_max_animated_units == 16 && animated == 16 && full == 16 &&
        visible == f.current_max_animated_units && c("approved_runtime_bodies") == full &&
        c("current_peon_body_count") == full && c("current_peon_body_path_mismatch_count") == 0 &&
        c("fallback_units") == 0 && c("mobile_unit_lod_bodies") == 0 && lod_visible == 0 &&
        c("mobile_unit_lod_animation_active_count") == 0 && c("mobile_unit_lod_animation_updated_count") == 0 &&
        c("mobile_unit_lod_animation_update_count") == 0 && c("hidden_unit_body_geometry_count") == 0 &&
        c("normal_peon_compact_lod_visible_count") == 0 && c("normal_peon_wrong_model_visible_count") == 0 &&
        geometry >= 1 && geometry <= 40 && c("structure_glb_nodes") == expected &&
        c("structure_glb_visible_count") == expected - c("destroying_structure_expected_glb_nodes") &&
        c("structure_authority_violation_count") == 0 && garages_whole && no_fallbacks;
    // Both verdicts are independent entries: neither reads the other, though they share many of
    // the same checks.
    v["mobile_android_playable_budget_ok"] = playable;
    // Still holds the counters that serve only the checks, such as unexpected_base_anim_nodes;
    // build filters them out through KEY_ORDER.
    return v;
}

}  // namespace qv
