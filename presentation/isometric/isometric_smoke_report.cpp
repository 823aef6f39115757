/*
 * Builds the isometric smoke report from collected inputs and judges the scene by four verdicts:
 * general, stress, playable and model. The rules are text expressions in constant tables, compiled
 * once and evaluated against one map of named values that grows as the calculation proceeds.
 * collect_renderer updates the renderer and copies its report and snapshot into the inputs,
 * compute then fills the map in a fixed order, and build reads the report keys out of it.
 * failing_terms runs the same calculation but lists the rows that do not hold. A value must be in
 * the map before a row that names it is evaluated.
 */
#include "presentation/isometric/isometric_smoke_report.hpp"

#include <algorithm>
#include <string>

#include "core/dict.hpp"
#include "presentation/isometric/canvas_renderer.hpp"
#include "presentation/isometric/isometric_smoke_fields.hpp"
#include "presentation/isometric/smoke_expression.hpp"
#include "presentation/qa/snapshot_content_hash.hpp"

namespace qv {
namespace {

using I = std::int64_t;
using R = IsometricSmokeReport;
using Term = R::Term;

// Each term carries a set of these bits, and a verdict tests a row when its own bit is in the set.
// G | P, for instance, puts a row into the general and playable verdicts and leaves the stress and
// model verdicts untouched. The bits have to stay distinct, because verdict picks rows with a
// bitwise and.
constexpr std::uint8_t G = R::GENERAL;
// Rows with this bit alone describe a crowded scene, such as unit_count >= 96 or barricade_count
// >= 16, which an ordinary match need not reach. Adding this bit to a row that asks for cache hits
// makes the stress run depend on them too.
constexpr std::uint8_t S = R::STRESS;
// The playable rows pin canvas_renderer_unit_draw_clamp_budget at 16, the same number as
// MOBILE_ANDROID_ISOMETRIC_MAX_VISIBLE_UNITS. The renderer_clamp debug flag repeats it, so a
// change of that budget has to reach the constant, the term and the flag together.
constexpr std::uint8_t P = R::PLAYABLE;
// Model rows reach the other verdicts indirectly: their joint result is stored as
// mobile_isometric_model_ok, which the assembly table lists under G | P | S. One failing model row
// therefore fails all four verdicts.
constexpr std::uint8_t M = R::MODEL;

// What the scene itself must show: the run modes, the renderer, the phone
// checks and the budget pass's counters.
constexpr Term ASSEMBLY_TERMS[] = {
    {"_mobile_performance_mode", G | P | S},
    {"_mobile_android_runtime_budget_enabled", P},
    {"not _mobile_smoke_unit_lod_stress_enabled", P},
    {"renderer_present", G | P | S},
    {"mobile_fps_ok", G | P | S},
    {"mobile_hud_ok", G | P | S},
    {"mobile_sim_tick_budget_ok", G | P | S},
    {"mobile_render_ok", G | P | S},
    {"mobile_isometric_model_ok", G | P | S},
    {"mobile_isometric_world3d_disabled_ok", P | S},
    {"mobile_compact_visual_snapshot_payload_ok", P},
    {"mobile_android_playable_cpu_budget_ok", P},
    {"not android_budget_active or canvas_draw_detail_floor_enabled", G | P},
    {"not android_budget_active or canvas_ground_detail_floor_enabled", G | P},
    {"canvas_selection_cache_count = selected_unit_count", G | P},
    {"unit_count >= 96", S},
    {"canvas_full_snapshot_unit_count = unit_count", P | S},
    {"canvas_snapshot_unit_count = drawable_unit_count", S},
    {"canvas_budgeted_unit_count = drawable_unit_count", P | S},
    {"drawable_unit_count <= canvas_unit_draw_budget", P | S},
    {"canvas_budget_hidden_unit_count = max(0, unit_count - drawable_unit_count)", P | S},
    {"unit_count <= canvas_unit_draw_budget or canvas_budget_hidden_unit_count > 0", P},
    {"canvas_budgeted_faction_count >= min(FACTIONS, drawable_unit_count)", P | S},
    {"canvas_draw_queue_unit_state_read_elision_count >= drawable_unit_count", S},
    {"_mobile_isometric_budget_unit_scan_count >= canvas_full_snapshot_unit_count", G | P | S},
    {"canvas_full_snapshot_unit_count <= canvas_unit_draw_budget or _mobile_isometric_budget_faction_rescan_elision_count > 0",
     G | P},
    {"_mobile_isometric_budget_faction_rescan_elision_count > 0", S},
    {"_mobile_isometric_budget_faction_candidate_count >= FACTIONS", S},
    {"_mobile_isometric_budget_score_cache_count >= canvas_full_snapshot_unit_count", G | P | S},
    {"_mobile_isometric_budget_score_compare_cache_hit_count > 0", G | P | S},
    {"_mobile_isometric_budget_score_table_reuse_count >= canvas_budgeted_unit_count", G | P | S},
    {"_mobile_isometric_budget_score_table_miss_count = 0", G | P | S},
    {"selected_unit_count > 0 or _mobile_isometric_budget_empty_selection_priority_elision_count >= "
     "canvas_full_snapshot_unit_count",
     G | P},
    {"_mobile_isometric_budget_empty_selection_priority_elision_count >= canvas_full_snapshot_unit_count", S},
    {"_mobile_isometric_budgeted_faction_count_reuse_count >= canvas_budgeted_unit_count", G | P | S},
};

// The unit draw budget, the renderer's clamp, the presized selection and the
// super-unit badges.
constexpr Term UNIT_BUDGET_TERMS[] = {
    {"canvas_full_snapshot_unit_count = unit_count", S | P},
    {"_mobile_isometric_budget_unit_scan_count >= canvas_full_snapshot_unit_count", G | S | P},
    {"_mobile_isometric_budget_score_cache_count >= canvas_full_snapshot_unit_count", G | S | P},
    {"canvas_full_snapshot_unit_count <= canvas_unit_draw_budget or _mobile_isometric_budget_faction_rescan_elision_count > 0",
     G | P},
    {"_mobile_isometric_budget_empty_selection_priority_elision_count >= canvas_full_snapshot_unit_count", S},
    {"selected_unit_count > 0 or _mobile_isometric_budget_empty_selection_priority_elision_count >= "
     "canvas_full_snapshot_unit_count",
     G | P},
    {"canvas_full_unit_faction_count >= FACTIONS", S},
    {"canvas_full_normal_peon_faction_count >= FACTIONS", S},
    {"canvas_full_super_faction_count >= FACTIONS", S},
    {"canvas_unit_draw_budget_enabled", S | P},
    {"canvas_unit_draw_budget_method = \"priority_budgeted_isometric_snapshot_units_v1\"", S | P},
    {"canvas_budgeted_unit_count = drawable_unit_count", S | P},
    {"drawable_unit_count <= canvas_unit_draw_budget", S | P},
    {"canvas_budget_hidden_unit_count = max(0, unit_count - drawable_unit_count)", S | P},
    {"canvas_budget_hidden_unit_count > 0", S},
    {"unit_count <= canvas_unit_draw_budget or canvas_budget_hidden_unit_count > 0", P},
    {"canvas_budgeted_faction_count >= min(FACTIONS, drawable_unit_count)", S | P},
    {"_mobile_isometric_budget_score_table_reuse_count >= canvas_budgeted_unit_count", G | S | P},
    {"_mobile_isometric_budgeted_faction_count_reuse_count >= canvas_budgeted_unit_count", G | S | P},
    {"canvas_renderer_unit_draw_clamp_enabled", G | S | P},
    {"canvas_renderer_unit_draw_clamp_method = \"renderer_unit_draw_queue_budget_clamp_v1\"", G | S | P},
    {"canvas_renderer_unit_draw_clamp_budget = 16", P},
    {"canvas_renderer_unit_draw_clamp_ok", G | S | P},
    {"canvas_renderer_unit_draw_clamp_selected_count <= canvas_renderer_unit_draw_clamp_budget", G | S | P},
    {"canvas_renderer_unit_draw_clamp_queued_count <= canvas_renderer_unit_draw_clamp_budget", G | S | P},
    {"canvas_unit_draw_budget_selection_presize_enabled", S | P},
    {"canvas_unit_draw_budget_selection_presize_method = \"unit_draw_budget_selection_presized_arrays_v1\"", S | P},
    {"canvas_renderer_unit_draw_clamp_hidden_count <= 0 or canvas_unit_draw_budget_selection_presize_count > 0", S | P},
    {"canvas_renderer_unit_draw_clamp_hidden_count <= 0 or canvas_unit_draw_budget_selection_resize_skip_count >= "
     "canvas_renderer_unit_draw_clamp_queued_count",
     S | P},
    {"canvas_super_silhouette_enabled", M},
    {"canvas_super_silhouette_method = \"canvas_super_silhouette_badge_v1\"", M},
    {"canvas_super_silhouette_count >= canvas_super_unit_count", M},
    {"canvas_super_silhouette_faction_count >= canvas_super_faction_count", M},
    {"base_faction_count >= FACTIONS", S},
};

// The draw pass: bounded draw items, typed buffers, an index-only queue, the
// draw-detail budget with its Android floors and the reduced-detail paths.
constexpr Term DRAW_TERMS[] = {
    {"canvas_draw_item_count <= canvas_draw_item_bound_count", G | S | P},
    {"canvas_draw_item_frame_bound_count >= canvas_draw_item_count", G | S | P},
    {"canvas_draw_buffer_enabled", G | S | P},
    {"canvas_draw_buffer_method = \"parallel_typed_draw_buffers_v1\"", G | S | P},
    {"canvas_draw_buffer_presize_enabled", G | S | P},
    {"canvas_draw_buffer_presize_method = \"snapshot_sized_typed_draw_buffers_v1\"", G | S | P},
    {"canvas_draw_buffer_presize_count > 0", G | S | P},
    {"canvas_draw_buffer_frame_growth_count = 0", G | S | P},
    {"canvas_draw_queue_index_only_enabled", G | S | P},
    {"canvas_draw_queue_index_only_method = \"index_only_draw_queue_v1\"", G | S | P},
    {"canvas_draw_queue_dictionary_payload_count = 0", G | S | P},
    {"canvas_draw_queue_position_payload_elision_enabled", G | S | P},
    {"canvas_draw_queue_position_payload_elision_method = \"draw_queue_position_payload_elision_v1\"", G | S | P},
    {"canvas_draw_queue_position_payload_count = 0", G | S | P},
    {"canvas_draw_queue_unit_state_read_elision_enabled", G | S | P},
    {"canvas_draw_queue_unit_state_read_elision_method = \"draw_queue_unit_state_read_elision_v1\"", G | S | P},
    {"canvas_draw_queue_unit_state_read_elision_count > 0", G | P},
    {"canvas_draw_queue_unit_state_read_elision_count >= drawable_unit_count", S},
    {"canvas_active_draw_sort_enabled", G | S | P},
    {"canvas_draw_position_cache_enabled", G | S | P},
    {"canvas_draw_cached_position_reuse_count >= canvas_draw_item_count", G | S | P},
    {"canvas_draw_detail_budget_enabled", G | P},
    {"canvas_draw_detail_method = \"pressure_tier_canvas_draw_detail_v1\"", G | P},
    {"canvas_draw_detail_tier = canvas_expected_draw_detail_tier", G | P},
    {"canvas_draw_detail_saved_call_count >= 0", G | P},
    {"canvas_draw_detail_tier = 0 or canvas_draw_detail_saved_call_count > 0", G | P},
    {"canvas_draw_detail_tier >= 2 or canvas_critical_ground_projection_bypass_count >= 0 or (canvas_ground_guide_batch_draw_count >= 0 and canvas_ground_guide_batch_draw_count <= 2)", G},
    {"canvas_draw_detail_tier >= 2 or canvas_critical_ground_projection_bypass_count >= 0 or canvas_ground_guide_batch_draw_count <= 2", P},
    {"not android_budget_active or canvas_draw_detail_floor_enabled", G | P},
    {"canvas_draw_detail_floor_enabled", S},
    {"not canvas_draw_detail_floor_enabled or canvas_draw_detail_floor_method = \"android_playable_draw_detail_floor_v1\"", G | P},
    {"canvas_draw_detail_floor_method = \"android_playable_draw_detail_floor_v1\"", S},
    {"not canvas_draw_detail_floor_enabled or canvas_draw_detail_floor_tier = 1", G | P},
    {"canvas_draw_detail_floor_tier = 1", S},
    {"not android_budget_active or canvas_ground_detail_floor_enabled", G | P},
    {"canvas_ground_detail_floor_enabled", S},
    {"not canvas_ground_detail_floor_enabled or canvas_ground_detail_floor_method = \"android_ground_detail_fast_path_floor_v1\"", G | P},
    {"canvas_ground_detail_floor_method = \"android_ground_detail_fast_path_floor_v1\"", S},
    {"not canvas_ground_detail_floor_enabled or canvas_ground_detail_floor_tier = 2", G | P},
    {"canvas_ground_detail_floor_tier = 2", S},
    {"canvas_unit_draw_detail_flag_cache_ok", G | P},
    {"canvas_unit_shadow_reduced_detail_enabled; canvas_unit_shadow_reduced_detail_method = \"low_pressure_unit_shadow_rect_v1\"; canvas_unit_shadow_reduced_detail_count >= 0", G | P},
    {"canvas_unit_ellipse_reduced_detail_enabled; canvas_unit_ellipse_reduced_detail_method = \"low_pressure_unit_ellipse_polygon_v1\"; canvas_unit_ellipse_reduced_detail_count >= 0", G | P},
    {"canvas_critical_unit_ellipse_detail_enabled; canvas_critical_unit_ellipse_detail_method = \"critical_pressure_unit_ellipse_polygon_v1\"; canvas_critical_unit_ellipse_detail_count >= 0", G | P},
    {"canvas_unit_selection_reduced_detail_enabled; canvas_unit_selection_reduced_detail_method = \"low_pressure_unit_selection_ellipse_polygon_v1\"; canvas_unit_selection_reduced_detail_count >= 0", G | P},
    {"canvas_unit_selection_arc_elision_enabled; canvas_unit_selection_arc_elision_method = \"pressure_selected_unit_ring_arc_elision_v1\"; canvas_unit_selection_arc_elision_count >= 0", G | P},
    {"canvas_unit_round_feature_reduced_detail_enabled; canvas_unit_round_feature_reduced_detail_method = \"low_pressure_unit_round_feature_octagon_v1\"; canvas_unit_round_feature_reduced_detail_count >= 0", G | P},
    {"canvas_critical_unit_round_feature_detail_enabled; canvas_critical_unit_round_feature_detail_method = \"critical_pressure_unit_round_feature_octagon_v1\"; canvas_critical_unit_round_feature_detail_count >= 0", G | P},
    {"canvas_unit_leg_segment_reduced_detail_enabled; canvas_unit_leg_segment_reduced_detail_method = \"low_pressure_unit_leg_multiline_v1\"; canvas_unit_leg_segment_reduced_detail_count >= 0", G | P},
    {"canvas_critical_unit_leg_segment_batch_enabled; canvas_critical_unit_leg_segment_batch_method = \"critical_pressure_unit_leg_multiline_v1\"; canvas_critical_unit_leg_segment_batch_count >= 0", G | P},
    {"canvas_active_unit_reduced_detail_enabled; canvas_active_unit_reduced_detail_method = \"low_pressure_active_unit_reduced_detail_v1\"; canvas_active_unit_reduced_detail_count >= 0", G | P},
    {"canvas_unit_feedback_reduced_detail_enabled; canvas_unit_feedback_reduced_detail_method = \"low_pressure_unit_hit_feedback_octagon_v1\"; canvas_unit_feedback_reduced_detail_count >= 0", G | P},
    {"canvas_active_unit_draw_color_subset_enabled; canvas_active_unit_draw_color_subset_method = \"critical_active_unit_draw_color_subset_v1\"; canvas_active_unit_draw_color_subset_hit_count >= 0", G | P},
    {"canvas_attack_weapon_tip_reduced_detail_enabled; canvas_attack_weapon_tip_reduced_detail_method = \"pressure_tier_attack_weapon_tip_octagon_v1\"; canvas_attack_weapon_tip_reduced_detail_count >= 0", G | P},
    {"canvas_attack_swing_reduced_detail_enabled; canvas_attack_swing_reduced_detail_method = \"low_pressure_attack_swing_quad_v1\"; canvas_attack_swing_reduced_detail_count >= 0", G | P},
    {"canvas_critical_unit_weapon_tip_elision_enabled; canvas_critical_unit_weapon_tip_elision_method = \"critical_unit_weapon_tip_elision_v1\"; canvas_critical_unit_weapon_tip_elision_count >= 0", G | P},
    {"canvas_idle_weapon_tip_vector_cache_hit_count >= 0 or canvas_critical_unit_weapon_tip_elision_count >= 0", G | P},
    {"canvas_critical_unit_head_detail_elision_enabled; canvas_critical_unit_head_detail_elision_method = \"critical_unit_head_detail_elision_v1\"; canvas_critical_unit_head_detail_elision_count >= 0", G | P},
};

// Snapshot arrays and payload, typed access, report counts and scalar state
// caches; then animation and render positions; then draw contexts and palettes.
constexpr Term SNAPSHOT_TERMS[] = {
    {"canvas_draw_item_bound_count = computed_canvas_draw_item_bound_count; canvas_draw_item_frame_bound_count >= canvas_draw_item_count; canvas_draw_item_count <= canvas_draw_item_bound_count; canvas_draw_item_bound_ok; canvas_draw_item_bound_skip_count = 0", G | S | P},
    {"canvas_snapshot_array_cache_enabled; canvas_snapshot_array_cache_method = \"snapshot_arrays_on_update_v1\"", G | S | P},
    {"canvas_snapshot_array_reference_reuse_enabled; canvas_snapshot_array_reference_reuse_method = \"direct_snapshot_array_references_v1\"; canvas_snapshot_array_reference_hit_count >= 4", G | S | P},
    {"canvas_snapshot_array_reference_reuse_count > 0", G | P},
    {"canvas_snapshot_payload_reuse_enabled; canvas_snapshot_payload_reuse_method = \"minimal_reused_isometric_snapshot_payload_v1\"; canvas_snapshot_payload_reuse_count > 0; canvas_snapshot_payload_key_count <= 8", G | S | P},
    {"canvas_budget_scratch_reuse_enabled; canvas_budget_scratch_reuse_method = \"reused_mobile_isometric_budget_scratch_v1\"; canvas_budget_scratch_reuse_count > 0", G | S | P},
    {"canvas_snapshot_unit_count = drawable_unit_count", S},
    {"canvas_selected_budget_guard_ok", S | P},
    {"canvas_typed_snapshot_dictionary_access_enabled; canvas_snapshot_dictionary_access_method = \"typed_snapshot_dictionary_access_v1\"", G | S | P},
    {"canvas_snapshot_report_count_cache_enabled; canvas_snapshot_report_count_cache_method = \"snapshot_report_count_cache_v1\"", G | S | P},
    {"canvas_snapshot_report_count_cache_rebuild_count > 0", G | P},
    {"canvas_snapshot_report_lazy_rebuild_enabled; canvas_snapshot_report_lazy_rebuild_method = \"lazy_snapshot_report_count_rebuild_v1\"; canvas_snapshot_report_lazy_rebuild_count > 0", G | P},
    {"canvas_snapshot_report_unit_scan_elision_enabled; canvas_snapshot_report_unit_scan_elision_method = \"precomputed_snapshot_report_unit_counts_v1\"; canvas_snapshot_report_unit_scan_elision_count > 0", G | S | P},
    {"canvas_unit_scalar_state_cache_enabled; canvas_unit_scalar_state_cache_method = \"snapshot_unit_scalar_state_cache_v1\"; canvas_unit_scalar_state_cache_count = canvas_snapshot_unit_count", G | S | P},
    {"canvas_unit_scalar_state_cache_read_count > 0", G},
    {"canvas_unit_scalar_state_cache_read_count >= 0", P},
    {"canvas_structure_scalar_state_cache_enabled; canvas_structure_scalar_state_cache_method = \"snapshot_structure_scalar_state_cache_v1\"; canvas_base_scalar_state_cache_count = canvas_snapshot_base_count; canvas_barricade_scalar_state_cache_count = canvas_snapshot_barricade_count", G | S | P},
    {"canvas_structure_scalar_state_cache_read_count > 0", G},
    {"canvas_structure_scalar_state_cache_read_count >= 0", P},
};

// Counters often stand in two rows of different strength. The candidate index cache must have been
// read more than 0 times for the general verdict, while the playable one accepts 0, and for the
// direct target cache it accepts a static idle eligibility hit instead. The stress rows ask that
// the caches are switched on and sized to the snapshot, not that they were hit. Sizes are compared
// for equality with the snapshot's counts, so a cache holding entries for more or fewer units
// fails.
constexpr Term ANIMATION_TERMS[] = {
    {"canvas_single_pass_animation_update_enabled", G | S | P},
    {"canvas_unit_animation_idle_fast_path_enabled; canvas_unit_animation_idle_fast_path_method = \"settled_unit_animation_idle_fast_path_v1\"", G | P},
    {"canvas_snapshot_settled_animation_scan_elision_enabled; canvas_snapshot_settled_animation_scan_elision_method = \"snapshot_settled_animation_scan_elision_v1\"; canvas_snapshot_settled_animation_scan_elision_count > 0", G | P},
    {"canvas_unit_animation_candidate_index_cache_enabled; canvas_unit_animation_candidate_index_cache_method = \"snapshot_animation_candidate_index_cache_v1\"; canvas_unit_animation_candidate_index_cache_count = canvas_snapshot_animation_active_candidate_count", G | P},
    {"canvas_unit_animation_candidate_index_cache_read_count > 0", G},
    {"canvas_unit_animation_candidate_index_cache_read_count >= 0", P},
    {"canvas_view_relevant_animation_cull_enabled", G | S | P},
    {"canvas_animation_cull_bounds_cache_enabled; canvas_animation_cull_bounds_cache_method = \"stored_animation_cull_bounds_v1\"; canvas_animation_cull_bounds_evidence_ok", G | P},
    {"canvas_render_position_write_elision_enabled; canvas_render_position_write_elision_method = \"stable_render_position_write_elision_v1\"", G | S | P},
    {"canvas_render_position_write_elision_proven", G | P},
    {"canvas_render_position_dictionary_defer_enabled; canvas_render_position_dictionary_defer_method = \"deferred_render_position_dictionary_sync_v1\"; canvas_render_position_dictionary_frame_write_count = 0", G | S | P},
    {"canvas_render_position_dictionary_dirty_sync_enabled; canvas_render_position_dictionary_dirty_sync_method = \"dirty_render_position_dictionary_sync_v1\"", G | P},
    {"canvas_render_position_dictionary_sync_skip_count > 0", G},
    {"canvas_render_position_dictionary_sync_skip_count >= 0", P},
    {"canvas_unit_render_position_index_cache_enabled; canvas_unit_render_position_index_cache_method = \"indexed_unit_render_position_cache_v1\"; canvas_unit_render_position_index_cache_count = canvas_snapshot_unit_count", G | S | P},
    {"canvas_unit_render_position_index_cache_hit_count > 0", G | P},
    {"canvas_snapshot_live_id_cache_enabled; canvas_snapshot_live_id_cache_method = \"reused_snapshot_live_unit_id_cache_v1\"; canvas_snapshot_live_id_cache_count = canvas_snapshot_unit_count", G | S | P},
    {"canvas_snapshot_live_id_cache_reuse_count > 0", G | P},
    {"canvas_unit_render_position_stale_prune_elision_enabled; canvas_unit_render_position_stale_prune_elision_method = \"matched_live_unit_render_prune_elision_v1\"; canvas_unit_render_position_stale_prune_elision_count > 0", G | P},
    {"canvas_alive_unit_index_cache_enabled; canvas_alive_unit_index_cache_method = \"snapshot_alive_unit_index_cache_v1\"; canvas_alive_unit_index_cache_count = canvas_snapshot_unit_count", G | S | P},
    {"canvas_alive_unit_index_cache_read_count > 0", G | P},
    {"canvas_unit_id_index_cache_enabled; canvas_unit_id_index_cache_method = \"snapshot_unit_id_index_cache_v1\"; canvas_unit_id_index_cache_count = canvas_snapshot_unit_count; canvas_unit_id_index_cache_miss_count = 0", G | S | P},
    {"canvas_unit_advance_target_direct_cache_enabled; canvas_unit_advance_target_direct_cache_method = \"advance_cached_unit_target_vectors_v1\"", G | P},
    {"canvas_unit_advance_target_direct_cache_hit_count > 0", G},
    {"canvas_unit_advance_target_direct_cache_hit_count > 0 or canvas_static_idle_unit_eligibility_cache_hit_count > 0", P},
    {"canvas_unit_position_direct_cache_enabled; canvas_unit_position_direct_cache_method = \"queued_cached_unit_position_vectors_v1\"; canvas_unit_position_direct_cache_hit_count > 0", G | P},
    {"canvas_unit_target_position_dictionary_elision_enabled; canvas_unit_target_position_dictionary_elision_method = \"target_position_packed_array_only_v1\"; canvas_unit_target_position_dictionary_write_count = 0", G | P},
    {"canvas_unit_moving_state_cache_enabled; canvas_unit_moving_state_cache_method = \"advance_cached_unit_moving_state_v1\"; canvas_unit_moving_state_cache_hit_count > 0 or canvas_static_idle_unit_eligibility_cache_hit_count > 0", G | P},
    {"canvas_unit_draw_context_index_cache_enabled", G | S | P},
};

// Most caches here take two rows: one for being enabled, naming the expected method and having the
// right size, which also binds the stress verdict, and one for having been hit, which does not.
// Structure caches are sized by bases plus barricades together, so 4 bases and 16 barricades call
// for a count of 20. The two race id elision rows compare their hit count for equality with
// another cache's hits, so both counters must advance in step.
constexpr Term DRAW_CONTEXT_TERMS[] = {
    {"canvas_unit_draw_context_index_cache_enabled; canvas_unit_draw_context_index_cache_method = \"indexed_unit_draw_context_cache_v1\"; canvas_unit_draw_context_index_cache_count = canvas_snapshot_unit_count", G | S | P},
    {"canvas_unit_draw_context_index_cache_hit_count > 0", G | P},
    {"canvas_unit_race_type_cache_enabled; canvas_unit_race_type_cache_method = \"indexed_unit_race_type_cache_v1\"; canvas_unit_race_type_cache_count = canvas_snapshot_unit_count", G | S | P},
    {"canvas_unit_race_type_cache_hit_count > 0", G | P},
    {"canvas_unit_draw_color_index_cache_enabled; canvas_unit_draw_color_index_cache_method = \"indexed_unit_draw_color_cache_v1\"; canvas_unit_draw_color_index_cache_count = canvas_snapshot_unit_count", G | S | P},
    {"canvas_unit_draw_color_index_cache_hit_count > 0", G | P},
    {"canvas_structure_draw_context_index_cache_enabled; canvas_structure_draw_context_index_cache_method = \"indexed_structure_draw_context_cache_v1\"; canvas_structure_draw_context_index_cache_count = canvas_snapshot_base_count + canvas_snapshot_barricade_count", G | S | P},
    {"canvas_structure_draw_context_index_cache_hit_count > 0", G | P},
    {"canvas_structure_race_type_cache_enabled; canvas_structure_race_type_cache_method = \"indexed_structure_race_type_cache_v1\"; canvas_structure_race_type_cache_count = canvas_snapshot_base_count + canvas_snapshot_barricade_count", G | S | P},
    {"canvas_structure_race_type_cache_hit_count > 0", G | P},
    {"canvas_unit_race_id_string_elision_enabled; canvas_unit_race_id_string_elision_method = \"unit_race_id_draw_string_elision_v1\"; canvas_unit_race_id_string_elision_hit_count = canvas_unit_draw_color_index_cache_hit_count; canvas_unit_race_id_string_elision_hit_count > 0", G | P},
    {"canvas_structure_race_id_string_elision_enabled; canvas_structure_race_id_string_elision_method = \"structure_race_id_draw_string_elision_v1\"; canvas_structure_race_id_string_elision_hit_count = canvas_structure_draw_context_index_cache_hit_count; canvas_structure_race_id_string_elision_hit_count > 0", G | P},
    {"canvas_preblended_palette_cache_enabled; canvas_preblended_palette_cache_method = \"snapshot_player_preblended_palette_v1\"; canvas_preblended_palette_cache_count >= FACTIONS", G | S | P},
    {"canvas_preblended_palette_cache_hit_count > 0", G | P},
    {"canvas_unit_draw_palette_cache_enabled; canvas_unit_draw_palette_cache_method = \"snapshot_player_unit_draw_palette_cache_v1\"; canvas_unit_draw_palette_cache_count >= FACTIONS", G | S | P},
    {"canvas_unit_draw_palette_cache_hit_count > 0", G | P},
    {"canvas_unit_draw_palette_packet_enabled; canvas_unit_draw_palette_packet_method = \"single_lookup_unit_draw_palette_packet_v1\"; canvas_unit_draw_palette_packet_count >= FACTIONS", G | S | P},
    {"canvas_unit_draw_palette_packet_hit_count > 0", G | P},
};

// Redraw, selection, feedback and idle fast paths; then structure detail,
// projection, ground and the faction model.
constexpr Term IDLE_TERMS[] = {
    {"canvas_redraw_selection_snapshot_reuse_enabled; canvas_redraw_selection_snapshot_reuse_method = \"mutable_redraw_selection_snapshot_v1\"; canvas_redraw_selection_snapshot_reuse_count > 0", G | P},
    {"canvas_redraw_selection_snapshot_store_skip_enabled; canvas_redraw_selection_snapshot_store_skip_method = \"unchanged_redraw_selection_snapshot_store_skip_v1\"; canvas_redraw_selection_snapshot_store_skip_count > 0", G | P},
    {"canvas_feedback_dictionary_cache_enabled; canvas_feedback_dictionary_cache_method = \"reused_feedback_snapshot_dictionaries_v1\"; canvas_feedback_dictionary_cache_reuse_count > 0", G | P},
    {"canvas_feedback_prune_key_scratch_enabled; canvas_feedback_prune_key_scratch_method = \"reused_feedback_prune_key_scratch_v1\"; canvas_feedback_prune_key_scratch_reuse_count > 0 or canvas_feedback_prune_empty_fast_path_count > 0", G | P},
    {"canvas_feedback_prune_empty_fast_path_enabled; canvas_feedback_prune_empty_fast_path_method = \"empty_feedback_prune_fast_path_v1\"; canvas_feedback_prune_empty_fast_path_count > 0", G | P},
    {"canvas_selection_cache_enabled; canvas_selection_cache_method = \"selected_unit_id_dictionary_cache_v1\"; canvas_selection_dictionary_lookup_count >= 0; canvas_selection_dictionary_cache_count = canvas_selection_cache_count; canvas_selection_cache_count = selected_unit_count", G | P},
    {"canvas_empty_selection_fast_path_enabled; canvas_empty_selection_fast_path_method = \"empty_selected_unit_flags_fast_path_v1\"; canvas_empty_selection_fast_path_count > 0", G | P},
    {"canvas_idle_redraw_skip_enabled", G | P},
    {"canvas_settled_idle_frame_fast_path_enabled; canvas_settled_idle_frame_fast_path_method = \"settled_idle_frame_noop_fast_path_v1\"; canvas_settled_idle_frame_fast_path_count > 0", G | P},
    {"canvas_empty_time_effect_fast_path_enabled; canvas_empty_time_effect_fast_path_method = \"empty_time_effect_prune_skip_v1\"; canvas_empty_time_effect_fast_path_count >= 0", G | P},
    {"canvas_time_effect_state_single_pass_enabled; canvas_time_effect_state_single_pass_method = \"single_pass_time_effect_state_prune_v1\"; canvas_time_effect_state_single_pass_count >= 0", G | P},
    {"canvas_time_effect_lazy_eval_enabled; canvas_time_effect_lazy_eval_method = \"redraw_reason_lazy_time_effect_eval_v1\"; canvas_time_effect_lazy_eval_skip_count >= 0", G | P},
    {"canvas_feedback_active_count_iteration_enabled; canvas_feedback_active_count_iteration_method = \"direct_feedback_active_count_iteration_v1\"", G | P},
    {"canvas_feedback_active_count_cache_enabled; canvas_feedback_active_count_cache_method = \"cached_feedback_active_count_totals_v1\"", G | P},
    {"canvas_feedback_active_count_empty_fast_path_enabled; canvas_feedback_active_count_empty_fast_path_method = \"empty_feedback_active_count_fast_path_v1\"; canvas_feedback_active_count_empty_fast_path_count >= 0", G | P},
    {"canvas_feedback_active_count_empty_rebuild_elision_enabled; canvas_feedback_active_count_empty_rebuild_elision_method = \"empty_feedback_active_count_rebuild_elision_v1\"; canvas_feedback_active_count_empty_rebuild_elision_count > 0", G | P},
    {"canvas_empty_pulse_progress_fast_path_enabled; canvas_empty_pulse_progress_fast_path_method = \"empty_pulse_progress_fast_path_v1\"; canvas_empty_pulse_progress_fast_path_count > 0", G | P},
    {"canvas_empty_pulse_draw_flag_cache_enabled; canvas_empty_pulse_draw_flag_cache_method = \"draw_frame_empty_pulse_dictionary_flags_v1\"; canvas_empty_pulse_draw_flag_cache_hit_count > 0", G | P},
    {"canvas_draw_empty_post_effect_fast_path_enabled; canvas_draw_empty_post_effect_fast_path_method = \"draw_empty_post_effect_skip_v1\"; canvas_draw_empty_post_effect_fast_path_proven", G | P},
    {"canvas_idle_leg_phase_fast_path_enabled; canvas_idle_leg_phase_fast_path_method = \"settled_idle_leg_phase_skip_v1\"; canvas_idle_leg_phase_fast_path_proven", G | P},
    {"canvas_static_idle_unit_draw_fast_path_enabled; canvas_static_idle_unit_draw_fast_path_method = \"static_idle_unit_draw_fast_path_v1\"; canvas_static_idle_unit_draw_fast_path_proven", G | P},
    {"canvas_static_idle_unit_reduced_detail_enabled; canvas_static_idle_unit_reduced_detail_method = \"low_pressure_static_idle_unit_reduced_detail_v1\"; canvas_static_idle_unit_reduced_detail_count >= 0", G | P},
    {"canvas_static_idle_unit_draw_color_subset_enabled; canvas_static_idle_unit_draw_color_subset_method = \"static_idle_unit_draw_color_subset_v1\"; canvas_static_idle_unit_draw_color_subset_proven", G | P},
    {"canvas_static_idle_unit_eligibility_cache_enabled; canvas_static_idle_unit_eligibility_cache_method = \"static_idle_unit_eligibility_cache_v1\"; canvas_static_idle_unit_eligibility_cache_hit_count > 0", G | P},
    {"canvas_unit_moving_state_cache_hit_count > 0 or canvas_static_idle_unit_eligibility_cache_hit_count > 0", G | P},
    {"canvas_unit_advance_target_direct_cache_hit_count > 0 or canvas_static_idle_unit_eligibility_cache_hit_count > 0", P},
    {"canvas_static_idle_unit_state_read_elision_enabled; canvas_static_idle_unit_state_read_elision_method = \"static_idle_unit_state_read_elision_v1\"; canvas_static_idle_unit_state_read_elision_proven", G | P},
};

// The model-only rows cover projection, culling and the faction caches. The signature row asks for
// at least FACTIONS unique signatures and no duplicates, so two factions sharing one signature
// fail even when both are cached. Several rows accept either of two drawing routes, such as
// template offsets or whole base sprites; canvas_base_sprites_ok comes from DERIVED, which must
// therefore be worked out before the terms are judged.
constexpr Term STRUCTURE_TERMS[] = {
    {"canvas_structure_reduced_detail_enabled; canvas_structure_reduced_detail_method = \"low_pressure_structure_reduced_detail_v1\"", G | S | P},
    {"canvas_structure_reduced_detail_count >= 0", G | P},
    {"canvas_structure_reduced_direct_shape_enabled; canvas_structure_reduced_direct_shape_method = \"low_pressure_structure_direct_shape_helpers_v1\"", G | S | P},
    {"canvas_structure_reduced_direct_shape_count >= 0", G | P},
    {"canvas_structure_feedback_reduced_detail_enabled; canvas_structure_feedback_reduced_detail_method = \"low_pressure_structure_feedback_octagon_v1\"", G | S | P},
    {"canvas_structure_feedback_reduced_detail_count >= 0", G | P},
    {"canvas_structure_full_health_hp_bar_elision_enabled; canvas_structure_full_health_hp_bar_elision_method = \"structure_full_health_hp_bar_elision_v1\"; canvas_structure_full_health_hp_bar_elision_count > 0", G | P},
    {"canvas_base_style_tier_direct_read_enabled; canvas_base_style_tier_direct_read_method = \"direct_base_style_tier_read_v1\"; canvas_base_style_tier_direct_read_count > 0", G | P},
    {"canvas_weapon_direction_reuse_enabled; canvas_weapon_direction_reuse_method = \"reused_weapon_direction_vector_v1\"; canvas_weapon_direction_reuse_count > 0", G | P},
    {"canvas_idle_weapon_direction_cache_enabled; canvas_idle_weapon_direction_cache_method = \"cached_idle_weapon_direction_v1\"; canvas_idle_weapon_direction_cache_hit_count >= 0", G | P},
    {"canvas_idle_weapon_tip_vector_cache_enabled; canvas_idle_weapon_tip_vector_cache_method = \"cached_idle_weapon_tip_vectors_v1\"; canvas_idle_weapon_tip_vector_cache_hit_count >= 0 or canvas_critical_unit_weapon_tip_elision_count >= 0", G | P},
    {"canvas_projection_cache_enabled", M},
    {"canvas_viewport_scale_cache_enabled; canvas_viewport_scale_cache_method = \"draw_frame_viewport_scale_cache_v1\"; canvas_viewport_scale_cache_hit_count > 0", G | P},
    {"canvas_unit_radius_cache_enabled; canvas_unit_radius_cache_method = \"draw_frame_unit_radius_cache_v1\"; canvas_unit_radius_cache_hit_count > 0", G | P},
    {"canvas_on_screen_bounds_cache_enabled; canvas_on_screen_bounds_cache_method = \"draw_frame_on_screen_bounds_cache_v1\"; canvas_on_screen_bounds_cache_hit_count > 0", G | P},
    {"canvas_polygon_scratch_cache_enabled; canvas_polygon_scratch_cache_method = \"reused_polygon_scratch_buffers_v1\"; canvas_polygon_or_base_sprite_fast_path_ok", G | P},
    {"canvas_ground_projection_cache_enabled", G | S | P},
    {"canvas_ground_projection_cache_method = \"static_ground_projection_cache_v1\"; canvas_ground_projection_cache_point_count > 0; (canvas_critical_ground_projection_bypass_enabled and canvas_critical_ground_projection_bypass_method = \"critical_ground_projection_bypass_v1\" and canvas_critical_ground_projection_bypass_count >= 0) or (canvas_ground_projection_cache_hit_count >= canvas_ground_projection_cache_point_count and canvas_ground_projection_cache_rebuild_count = 0)", G | P},
    {"canvas_ground_guide_batch_enabled; canvas_ground_guide_batch_method = \"cached_ground_guide_multiline_batches_v1\"; canvas_ground_guide_batch_line_count > 0", G | P},
    {"canvas_draw_detail_tier >= 2 or canvas_critical_ground_projection_bypass_count >= 0 or (canvas_ground_guide_batch_draw_count >= 0 and canvas_ground_guide_batch_draw_count <= 2)", G},
    {"canvas_draw_detail_tier >= 2 or canvas_critical_ground_projection_bypass_count >= 0 or canvas_ground_guide_batch_draw_count <= 2", G | P},
    {"canvas_critical_ground_fast_path_enabled; canvas_critical_ground_fast_path_method = \"critical_ground_single_rect_fast_path_v1\"", G | S | P},
    {"canvas_critical_ground_fast_path_count >= 0", G | P},
    {"canvas_static_world_projection_cache_enabled; canvas_static_world_projection_cache_method = \"indexed_static_world_projection_cache_v1\"; canvas_static_world_projection_cache_size >= canvas_static_world_projection_cache_hit_count; canvas_static_world_projection_cache_hit_count > 0 or (canvas_critical_ground_fast_path_enabled and canvas_critical_ground_fast_path_method = \"critical_ground_single_rect_fast_path_v1\" and canvas_critical_ground_fast_path_count >= 0)", G | P},
    {"canvas_hot_draw_template_enabled; canvas_hot_draw_template_method = \"constant_base_shape_offset_templates_v1\"", G | S | P},
    {"canvas_hot_draw_template_offset_count > 0 or canvas_base_sprites_ok", G | P},
    {"canvas_hot_draw_dictionary_fallback_elision_enabled; canvas_hot_draw_dictionary_fallback_elision_method = \"hot_draw_dictionary_fallback_elision_v1\"; canvas_hot_draw_dictionary_fallback_elision_count > 0", G | P},
    {"canvas_iso_cull_enabled", M},
    {"canvas_faction_cache_enabled; canvas_player_faction_cache_count >= FACTIONS", M},
    {"canvas_faction_presentation_cache_enabled; canvas_faction_presentation_cache_method = \"snapshot_player_presentation_cache_v1\"; canvas_faction_presentation_cache_count >= FACTIONS; canvas_faction_presentation_cache_miss_count = 0", M},
    {"canvas_faction_presentation_signature_cache_enabled; canvas_faction_presentation_signature_cache_method = \"snapshot_faction_presentation_signature_cache_v1\"; canvas_faction_presentation_signature_count >= FACTIONS; canvas_faction_presentation_unique_signature_count >= FACTIONS; canvas_faction_presentation_duplicate_signature_count = 0", M},
    {"canvas_model_style = \"mobile_isometric_faction_silhouette_v4\"; canvas_faction_silhouette_count >= FACTIONS; canvas_no_old_or_placeholder_bodies", M},
};

// Values worked out from the echo fields before the verdicts. Texts the
// verdicts expect are the renderer's method ids, compared exactly.
struct Derived {
    // The key the result is stored under in the value map. Terms, debug flags and later rows of
    // the table read it by exactly this text, and storing it replaces any value already held under
    // the same name.
    std::string_view name;
    // Evaluated against the values stored so far, so it may use another derived value when that
    // row stands earlier in the table.
    std::string_view expr;
};
// The order of the rows matters. The live draw count comes first because both the peon sprite
// check and the detail flag check read it: 10 sprite draws of which 3 are death sprites leave 7.
// The active-frame row stands before the five proven rows that accept it in place of a counter.
// The expected detail tier clamps the pressure to 0..2 and then applies the floor: pressure 0 with
// an enabled floor of 1 expects 1, and pressure 5 expects 2.
constexpr Derived DERIVED[] = {
    {"canvas_prebaked_peon_sprite_live_draw_count",
     "max(0, canvas_prebaked_peon_sprite_draw_count - canvas_unit_death_sprite_draw_count)"},
    {"canvas_expected_draw_detail_tier",
     "if(canvas_draw_detail_floor_enabled and canvas_draw_detail_floor_tier > min(max(_mobile_perf_pressure_tier, 0), 2), "
     "canvas_draw_detail_floor_tier, min(max(_mobile_perf_pressure_tier, 0), 2))"},
    {"canvas_animation_cull_bounds_evidence_ok",
     "canvas_animation_cull_bounds_cache_hit_count + canvas_animation_cull_bounds_cache_rebuild_count > 0 or "
     "(not canvas_snapshot_animation_advance_required and canvas_snapshot_animation_active_candidate_count = 0 and "
     "canvas_unit_animation_idle_fast_path_enabled and canvas_unit_animation_idle_fast_path_count > 0)"},
    {"canvas_render_position_write_elision_proven",
     "canvas_render_position_write_skip_count >= 0 or "
     "(not canvas_snapshot_animation_advance_required and canvas_snapshot_animation_active_candidate_count = 0 and "
     "canvas_unit_animation_candidate_index_cache_enabled and "
     "canvas_unit_animation_candidate_index_cache_method = \"snapshot_animation_candidate_index_cache_v1\" and "
     "canvas_unit_animation_candidate_index_cache_count = 0 and canvas_unit_animation_candidate_index_cache_read_count > 0)"},
    // An active frame (a selection, a marker, units acting or moving) proves
    // the idle fast paths without their counters.
    {"canvas_active_frame_allows_idle_proof_elision",
     "selected_unit_count > 0 or canvas_command_marker_total_count > 0 or "
     "canvas_active_unit_draw_detail_fast_path_count > 0 or canvas_active_unit_reduced_detail_count > 0 or "
     "canvas_active_unit_draw_color_subset_hit_count > 0 or canvas_unit_moving_state_cache_hit_count > 0"},
    {"canvas_draw_empty_post_effect_fast_path_proven",
     "canvas_draw_empty_post_effect_fast_path_count > 0 or canvas_active_frame_allows_idle_proof_elision"},
    {"canvas_idle_leg_phase_fast_path_proven",
     "canvas_idle_leg_phase_fast_path_count > 0 or canvas_active_frame_allows_idle_proof_elision"},
    {"canvas_static_idle_unit_draw_fast_path_proven",
     "canvas_static_idle_unit_draw_fast_path_count > 0 or canvas_active_frame_allows_idle_proof_elision"},
    {"canvas_static_idle_unit_draw_color_subset_proven",
     "canvas_static_idle_unit_draw_color_subset_hit_count > 0 or canvas_active_frame_allows_idle_proof_elision"},
    {"canvas_static_idle_unit_state_read_elision_proven",
     "canvas_static_idle_unit_state_read_elision_count > 0 or canvas_active_frame_allows_idle_proof_elision"},
    {"canvas_polygon_or_base_sprite_fast_path_ok",
     "canvas_polygon_scratch_cache_hit_count > 0 or canvas_base_sprite_fast_path_count > 0"},
    {"canvas_base_sprites_ok",
     "canvas_prebuilt_sprite_atlas_required_enabled; "
     "canvas_prebuilt_sprite_atlas_required_method = \"prebuilt_mobile_sprite_atlas_required_no_runtime_fallback_v1\"; "
     "canvas_base_sprite_enabled; canvas_base_sprite_method = \"mobile_canvas_faction_base_preview_sprite_v2\"; "
     "canvas_base_sprite_expected_count >= FACTIONS * 4; "
     "canvas_base_sprite_loaded_count = canvas_base_sprite_expected_count; canvas_base_sprite_missing_count = 0; "
     "canvas_base_sprite_fallback_draw_count = 0; "
     "canvas_base_sprite_fast_path_enabled; canvas_base_sprite_fast_path_method = \"sprite_backed_base_canvas_fast_path_v1\"; "
     "canvas_base_sprite_metric_index_cache_enabled; "
     "canvas_base_sprite_metric_index_cache_method = \"indexed_base_sprite_metrics_v1\"; "
     "canvas_base_sprite_metric_index_cache_count = canvas_base_sprite_expected_count; "
     "canvas_base_sprite_metric_index_cache_hit_count >= canvas_base_sprite_draw_count; "
     "canvas_base_sprite_metric_index_cache_miss_count = 0; "
     "canvas_base_sprite_ready_frame_cache_enabled; "
     "canvas_base_sprite_ready_frame_cache_method = \"base_sprite_ready_frame_cache_v1\"; "
     "canvas_base_sprite_ready_frame_cache_hit_count >= canvas_base_sprite_draw_count; "
     "canvas_base_sprite_atlas_enabled; canvas_base_sprite_atlas_method = \"runtime_base_sprite_atlas_v1\"; "
     "canvas_base_sprite_atlas_region_count = canvas_base_sprite_expected_count; "
     "canvas_base_sprite_atlas_draw_count >= canvas_base_sprite_draw_count; "
     "canvas_base_sprite_prebuilt_atlas_enabled; canvas_base_sprite_prebuilt_atlas_method = \"prebuilt_base_sprite_atlas_v1\"; "
     "canvas_base_sprite_individual_load_attempt_count = 0; canvas_base_sprite_runtime_atlas_build_count = 0"},
    {"canvas_prebaked_peon_sprites_ok",
     "canvas_prebuilt_sprite_atlas_required_enabled; "
     "canvas_prebuilt_sprite_atlas_required_method = \"prebuilt_mobile_sprite_atlas_required_no_runtime_fallback_v1\"; "
     "canvas_prebaked_peon_sprites_enabled; canvas_prebaked_peon_sprite_method = \"mobile_prebaked_peon_sprite_v1\"; "
     "canvas_prebaked_peon_sprite_always_on_enabled; "
     "canvas_prebaked_peon_sprite_always_on_method = \"always_on_prebaked_normal_peon_sprite_v1\"; "
     "canvas_prebaked_peon_sprite_expected_count >= FACTIONS * 8; "
     "canvas_prebaked_peon_sprite_loaded_count = canvas_prebaked_peon_sprite_expected_count; "
     "canvas_prebaked_peon_sprite_missing_count = 0; "
     "canvas_prebaked_peon_sprite_early_fast_path_method = \"prebaked_peon_sprite_early_cache_fast_path_v1\"; "
     "canvas_prebaked_peon_sprite_early_fast_path_count >= 0; "
     "canvas_prebaked_peon_sprite_texture_index_cache_enabled; "
     "canvas_prebaked_peon_sprite_texture_index_cache_method = \"indexed_prebaked_peon_sprite_texture_v1\"; "
     "canvas_prebaked_peon_sprite_texture_index_cache_count = canvas_prebaked_peon_sprite_expected_count; "
     "canvas_prebaked_peon_sprite_texture_index_cache_hit_count >= canvas_prebaked_peon_sprite_draw_count; "
     "canvas_prebaked_peon_sprite_texture_index_cache_miss_count = 0; "
     "canvas_prebaked_peon_sprite_metric_index_cache_enabled; "
     "canvas_prebaked_peon_sprite_metric_index_cache_method = \"indexed_prebaked_peon_sprite_metrics_v1\"; "
     "canvas_prebaked_peon_sprite_metric_index_cache_count = canvas_prebaked_peon_sprite_expected_count; "
     "canvas_prebaked_peon_sprite_metric_index_cache_hit_count >= canvas_prebaked_peon_sprite_draw_count; "
     "canvas_prebaked_peon_sprite_metric_index_cache_miss_count = 0; "
     "canvas_prebaked_peon_sprite_combined_lookup_enabled; "
     "canvas_prebaked_peon_sprite_combined_lookup_method = \"combined_prebaked_peon_sprite_lookup_v1\"; "
     "canvas_prebaked_peon_sprite_combined_lookup_hit_count >= canvas_prebaked_peon_sprite_draw_count; "
     "canvas_prebaked_peon_sprite_combined_lookup_miss_count = 0; "
     "canvas_prebaked_peon_sprite_ready_frame_cache_enabled; "
     "canvas_prebaked_peon_sprite_ready_frame_cache_method = \"prebaked_peon_sprite_ready_frame_cache_v1\"; "
     "canvas_prebaked_peon_sprite_ready_frame_cache_hit_count > 0; "
     "canvas_prebaked_peon_sprite_ready_precheck_enabled; "
     "canvas_prebaked_peon_sprite_ready_precheck_method = \"prebaked_peon_sprite_ready_prechecked_draw_v1\"; "
     "canvas_prebaked_peon_sprite_ready_precheck_count > 0; "
     "canvas_prebaked_peon_sprite_ready_draw_gate_enabled; "
     "canvas_prebaked_peon_sprite_ready_draw_gate_method = \"single_prebaked_sprite_ready_draw_gate_v1\"; "
     "canvas_prebaked_peon_sprite_ready_draw_gate_hit_count >= canvas_prebaked_peon_sprite_live_draw_count; "
     "canvas_prebaked_peon_sprite_ready_direct_frame_flag_enabled; "
     "canvas_prebaked_peon_sprite_ready_direct_frame_flag_method = \"direct_prebaked_sprite_ready_frame_flag_v1\"; "
     "canvas_prebaked_peon_sprite_ready_direct_frame_flag_hit_count >= canvas_prebaked_peon_sprite_live_draw_count; "
     "canvas_prebaked_peon_sprite_action_counter_hot_path_enabled; "
     "canvas_prebaked_peon_sprite_action_counter_hot_path_method = \"prebaked_sprite_action_counter_presized_v1\"; "
     "canvas_prebaked_peon_sprite_action_counter_resize_skip_count >= canvas_prebaked_peon_sprite_draw_count; "
     "canvas_prebaked_peon_sprite_atlas_enabled; "
     "canvas_prebaked_peon_sprite_atlas_method = \"runtime_prebaked_peon_sprite_atlas_v1\"; "
     "canvas_prebaked_peon_sprite_atlas_region_count = canvas_prebaked_peon_sprite_expected_count; "
     "canvas_prebaked_peon_sprite_atlas_draw_count >= canvas_prebaked_peon_sprite_draw_count; "
     "canvas_prebaked_peon_sprite_prebuilt_atlas_enabled; "
     "canvas_prebaked_peon_sprite_prebuilt_atlas_method = \"prebuilt_prebaked_peon_sprite_atlas_v1\"; "
     "canvas_prebaked_peon_sprite_individual_load_attempt_count = 0; "
     "canvas_prebaked_peon_sprite_runtime_atlas_build_count = 0; "
     "canvas_normal_peon_vector_fallback_block_enabled; "
     "canvas_normal_peon_vector_fallback_block_method = \"normal_peon_sprite_required_no_vector_fallback_v1\"; "
     "canvas_normal_peon_vector_fallback_draw_count = 0; "
     "canvas_prebaked_peon_sprite_action_count >= 8"},
    {"canvas_unit_draw_detail_flag_cache_ok",
     "canvas_unit_draw_detail_flag_cache_enabled; "
     "canvas_unit_draw_detail_flag_cache_method = \"unit_draw_detail_flag_local_cache_v1\"; "
     "canvas_unit_draw_detail_flag_cache_hit_count > 0; "
     "canvas_unit_draw_detail_flag_cache_hit_count >= canvas_prebaked_peon_sprite_live_draw_count"},
};

// The sprite sets: base sprites and prebaked peon sprites, each loaded whole
// from a prebuilt atlas with no fallback drawing.
constexpr Term SPRITE_TERMS[] = {
    {"canvas_base_sprites_ok", M},
    {"canvas_prebaked_peon_sprites_ok", M},
    {"canvas_unit_draw_detail_flag_cache_ok", G | P},
};

// Ellipse transform, command markers, zoom, bases and barricades.
constexpr Term MARKER_TERMS[] = {
    {"canvas_ellipse_transform_enabled", M},
    {"canvas_command_feedback_enabled", M},
    {"canvas_command_marker_parallel_arrays_enabled; "
     "canvas_command_marker_parallel_arrays_method = \"parallel_command_marker_arrays_v1\"; "
     "canvas_command_marker_array_payload_count = 0",
     M},
    {"canvas_command_marker_draw_detail_enabled; "
     "canvas_command_marker_draw_detail_method = \"pressure_tier_command_marker_detail_v1\"; "
     "canvas_command_marker_draw_detail_saved_call_count >= 0",
     M},
    {"canvas_command_marker_ellipse_reduced_detail_enabled; "
     "canvas_command_marker_ellipse_reduced_detail_method = \"low_pressure_command_marker_ellipse_polygon_v1\"; "
     "canvas_command_marker_ellipse_reduced_detail_count >= 0",
     M},
    {"canvas_command_marker_ring_reduced_detail_enabled; "
     "canvas_command_marker_ring_reduced_detail_method = \"pressure_tier_command_marker_ring_octagon_v1\"; "
     "canvas_command_marker_ring_reduced_detail_count >= 0",
     M},
    {"canvas_zoom_enabled", M},
    {"base_count >= FACTIONS", G | S | P},
    {"visible_base_count = base_count", P},
    {"barricade_count >= 16", S},
};

// The position of a table here and of a row within it is the pair that failing_terms returns, and
// Compiled::terms is laid out the same way. A table left out of this list is neither compiled nor
// judged. Some conditions stand in more than one table, for instance the budget scan counters in
// the first two, so a single broken value can show up as several failing rows.
constexpr R::TermTable TERM_TABLES[] = {
    {"assembly", ASSEMBLY_TERMS},
    {"unit_budget", UNIT_BUDGET_TERMS},
    {"draw", DRAW_TERMS},
    {"snapshot", SNAPSHOT_TERMS},
    {"animation", ANIMATION_TERMS},
    {"draw_context", DRAW_CONTEXT_TERMS},
    {"idle", IDLE_TERMS},
    {"structure", STRUCTURE_TERMS},
    {"sprites", SPRITE_TERMS},
    {"markers", MARKER_TERMS},
};

// Appended, in order, for each test that fails while the playable verdict does.
constexpr R::DebugFlag DEBUG_FLAGS[] = {
    {"runtime_gate", "_mobile_performance_mode; _mobile_android_runtime_budget_enabled; not _mobile_smoke_unit_lod_stress_enabled; renderer_present"},
    {"compact_visual_payload", "mobile_compact_visual_snapshot_payload_ok"},
    {"sim_tick", "mobile_sim_tick_budget_ok"},
    {"fps", "mobile_fps_ok"},
    {"hud", "mobile_hud_ok"},
    {"render", "mobile_render_ok"},
    {"world3d_disabled", "mobile_isometric_world3d_disabled_ok"},
    {"model", "mobile_isometric_model_ok"},
    {"cached_position", "canvas_draw_cached_position_reuse_count >= canvas_draw_item_count"},
    {"draw_bound", "canvas_draw_item_bound_count = computed_canvas_draw_item_bound_count"},
    {"draw_frame_bound", "canvas_draw_item_frame_bound_count >= canvas_draw_item_count"},
    {"draw_bound_ok", "canvas_draw_item_count <= canvas_draw_item_bound_count; canvas_draw_item_bound_ok; canvas_draw_item_bound_skip_count = 0"},
    {"renderer_clamp", "canvas_renderer_unit_draw_clamp_enabled; canvas_renderer_unit_draw_clamp_method = \"renderer_unit_draw_queue_budget_clamp_v1\"; canvas_renderer_unit_draw_clamp_budget = 16; canvas_renderer_unit_draw_clamp_ok; canvas_renderer_unit_draw_clamp_selected_count <= canvas_renderer_unit_draw_clamp_budget; canvas_renderer_unit_draw_clamp_queued_count <= canvas_renderer_unit_draw_clamp_budget"},
    {"animation_cull_bounds", "canvas_animation_cull_bounds_evidence_ok"},
    {"render_position_elision", "canvas_render_position_write_elision_proven"},
    {"advance_or_static", "canvas_unit_advance_target_direct_cache_hit_count > 0 or canvas_static_idle_unit_eligibility_cache_hit_count > 0"},
    {"unit_position", "canvas_unit_position_direct_cache_enabled; canvas_unit_position_direct_cache_method = \"queued_cached_unit_position_vectors_v1\"; canvas_unit_position_direct_cache_hit_count > 0"},
    {"moving_or_static", "canvas_unit_moving_state_cache_hit_count > 0 or canvas_static_idle_unit_eligibility_cache_hit_count > 0"},
    {"prebaked_sprites", "canvas_prebaked_peon_sprites_ok"},
    {"unit_draw_detail_flag", "canvas_unit_draw_detail_flag_cache_ok"},
    {"unit_detail_reduction", "canvas_active_unit_draw_color_subset_enabled; canvas_active_unit_reduced_detail_enabled; canvas_unit_shadow_reduced_detail_enabled; canvas_unit_ellipse_reduced_detail_enabled; canvas_critical_unit_ellipse_detail_enabled; canvas_unit_selection_reduced_detail_enabled; canvas_unit_round_feature_reduced_detail_enabled; canvas_critical_unit_round_feature_detail_enabled; canvas_unit_leg_segment_reduced_detail_enabled; canvas_critical_unit_leg_segment_batch_enabled; canvas_unit_feedback_reduced_detail_enabled"},
    {"structure_detail_reduction", "canvas_structure_reduced_detail_enabled; canvas_structure_reduced_direct_shape_enabled; canvas_structure_feedback_reduced_detail_enabled"},
    {"attack_detail_reduction", "canvas_attack_weapon_tip_reduced_detail_enabled; canvas_attack_swing_reduced_detail_enabled; canvas_critical_unit_weapon_tip_elision_enabled; canvas_critical_unit_head_detail_elision_enabled"},
    {"draw_detail", "canvas_draw_detail_budget_enabled; canvas_draw_detail_method = \"pressure_tier_canvas_draw_detail_v1\"; canvas_draw_detail_tier = canvas_expected_draw_detail_tier"},
    {"snapshot_arrays", "canvas_snapshot_array_cache_enabled; canvas_snapshot_array_reference_reuse_enabled; canvas_snapshot_array_reference_hit_count >= 4"},
    {"snapshot_payload", "canvas_snapshot_payload_reuse_enabled; canvas_snapshot_payload_key_count <= 8"},
    {"budget_scan", "_mobile_isometric_budget_unit_scan_count >= canvas_full_snapshot_unit_count; _mobile_isometric_budget_score_cache_count >= canvas_full_snapshot_unit_count; _mobile_isometric_budget_score_table_miss_count = 0"},
    {"snapshot_report", "canvas_snapshot_report_count_cache_enabled; canvas_snapshot_report_count_cache_rebuild_count > 0; canvas_snapshot_report_lazy_rebuild_count > 0"},
    {"unit_scalar", "canvas_unit_scalar_state_cache_enabled; canvas_unit_scalar_state_cache_count = canvas_snapshot_unit_count"},
    {"structure_scalar", "canvas_structure_scalar_state_cache_enabled; canvas_base_scalar_state_cache_count = canvas_snapshot_base_count; canvas_barricade_scalar_state_cache_count = canvas_snapshot_barricade_count"},
    {"animation_fast_path", "canvas_single_pass_animation_update_enabled; canvas_unit_animation_idle_fast_path_enabled; canvas_snapshot_settled_animation_scan_elision_enabled"},
    {"animation_candidate_cache", "canvas_unit_animation_candidate_index_cache_enabled; canvas_unit_animation_candidate_index_cache_count = canvas_snapshot_animation_active_candidate_count"},
    {"unit_draw_context", "canvas_unit_draw_context_index_cache_enabled; canvas_unit_draw_context_index_cache_count = canvas_snapshot_unit_count; canvas_unit_draw_context_index_cache_hit_count > 0"},
    {"unit_race_type", "canvas_unit_race_type_cache_enabled; canvas_unit_race_type_cache_count = canvas_snapshot_unit_count; canvas_unit_race_type_cache_hit_count > 0"},
    {"unit_draw_color", "canvas_unit_draw_color_index_cache_enabled; canvas_unit_draw_color_index_cache_count = canvas_snapshot_unit_count; canvas_unit_draw_color_index_cache_hit_count > 0"},
    {"unit_palette", "canvas_unit_draw_palette_cache_enabled; canvas_unit_draw_palette_cache_count >= FACTIONS; canvas_unit_draw_palette_cache_hit_count > 0"},
    {"unit_palette_packet", "canvas_unit_draw_palette_packet_enabled; canvas_unit_draw_palette_packet_count >= FACTIONS; canvas_unit_draw_palette_packet_hit_count > 0"},
    {"structure_draw_context", "canvas_structure_draw_context_index_cache_enabled; canvas_structure_draw_context_index_cache_count = canvas_snapshot_base_count + canvas_snapshot_barricade_count"},
    {"weapon_direction", "canvas_weapon_direction_reuse_enabled; canvas_weapon_direction_reuse_count > 0"},
    {"viewport_scale", "canvas_viewport_scale_cache_enabled; canvas_viewport_scale_cache_hit_count > 0"},
    {"unit_radius", "canvas_unit_radius_cache_enabled; canvas_unit_radius_cache_hit_count > 0"},
    {"on_screen_bounds", "canvas_on_screen_bounds_cache_enabled; canvas_on_screen_bounds_cache_hit_count > 0"},
    {"polygon_or_base_sprite", "canvas_polygon_or_base_sprite_fast_path_ok"},
    {"ground_projection", "canvas_ground_projection_cache_enabled; canvas_ground_projection_cache_point_count > 0"},
    {"ground_batch", "canvas_ground_guide_batch_enabled; canvas_ground_guide_batch_line_count > 0"},
    {"static_world_projection", "canvas_static_world_projection_cache_enabled; canvas_static_world_projection_cache_size >= canvas_static_world_projection_cache_hit_count"},
    {"hot_draw_template", "canvas_hot_draw_template_enabled; (canvas_hot_draw_template_offset_count > 0 or canvas_base_sprites_ok)"},
    {"hot_draw_dictionary", "canvas_hot_draw_dictionary_fallback_elision_enabled; canvas_hot_draw_dictionary_fallback_elision_count > 0"},
    {"unit_race_id_elision", "canvas_unit_race_id_string_elision_enabled; canvas_unit_race_id_string_elision_hit_count = canvas_unit_draw_color_index_cache_hit_count; canvas_unit_race_id_string_elision_hit_count > 0"},
    {"structure_race_type", "canvas_structure_race_type_cache_enabled; canvas_structure_race_type_cache_count = canvas_snapshot_base_count + canvas_snapshot_barricade_count; canvas_structure_race_type_cache_hit_count > 0"},
    {"structure_race_id_elision", "canvas_structure_race_id_string_elision_enabled; canvas_structure_race_id_string_elision_hit_count = canvas_structure_draw_context_index_cache_hit_count; canvas_structure_race_id_string_elision_hit_count > 0"},
    {"preblended_palette", "canvas_preblended_palette_cache_enabled; canvas_preblended_palette_cache_count >= FACTIONS; canvas_preblended_palette_cache_hit_count > 0"},
    {"redraw_selection", "canvas_redraw_selection_snapshot_reuse_enabled; canvas_redraw_selection_snapshot_reuse_count > 0; canvas_redraw_selection_snapshot_store_skip_enabled; canvas_redraw_selection_snapshot_store_skip_count > 0"},
    {"feedback_dictionary", "canvas_feedback_dictionary_cache_enabled; canvas_feedback_dictionary_cache_reuse_count > 0"},
    {"feedback_prune", "canvas_feedback_prune_key_scratch_enabled; (canvas_feedback_prune_key_scratch_reuse_count > 0 or canvas_feedback_prune_empty_fast_path_count > 0); canvas_feedback_prune_empty_fast_path_count > 0"},
    {"selection_cache", "canvas_selection_cache_enabled; canvas_selection_dictionary_cache_count = canvas_selection_cache_count; canvas_selection_cache_count = selected_unit_count"},
    {"empty_selection", "canvas_empty_selection_fast_path_enabled; canvas_empty_selection_fast_path_count > 0"},
    {"settled_idle_frame", "canvas_settled_idle_frame_fast_path_enabled; canvas_settled_idle_frame_fast_path_count > 0"},
    {"time_effect_lazy", "canvas_time_effect_lazy_eval_enabled; canvas_time_effect_lazy_eval_skip_count >= 0"},
    {"feedback_active_cache", "canvas_feedback_active_count_cache_enabled; canvas_feedback_active_count_empty_rebuild_elision_enabled; canvas_feedback_active_count_empty_rebuild_elision_count > 0"},
    {"empty_pulses", "canvas_empty_pulse_progress_fast_path_enabled; canvas_empty_pulse_progress_fast_path_count > 0; canvas_empty_pulse_draw_flag_cache_enabled; canvas_empty_pulse_draw_flag_cache_hit_count > 0"},
    {"draw_empty_post_effect", "canvas_draw_empty_post_effect_fast_path_enabled; canvas_draw_empty_post_effect_fast_path_proven"},
    {"idle_leg", "canvas_idle_leg_phase_fast_path_enabled; canvas_idle_leg_phase_fast_path_proven"},
    {"static_idle_draw", "canvas_static_idle_unit_draw_fast_path_enabled; canvas_static_idle_unit_draw_fast_path_proven"},
    {"static_idle_color_subset", "canvas_static_idle_unit_draw_color_subset_enabled; canvas_static_idle_unit_draw_color_subset_proven"},
    {"static_idle_eligibility", "canvas_static_idle_unit_eligibility_cache_enabled; canvas_static_idle_unit_eligibility_cache_hit_count > 0"},
    {"static_idle_state", "canvas_static_idle_unit_state_read_elision_enabled; canvas_static_idle_unit_state_read_elision_proven"},
    {"structure_hp_elision", "canvas_structure_full_health_hp_bar_elision_enabled; canvas_structure_full_health_hp_bar_elision_count > 0"},
    {"base_style_tier", "canvas_base_style_tier_direct_read_enabled; canvas_base_style_tier_direct_read_count > 0"},
    {"idle_weapon_cache", "canvas_idle_weapon_direction_cache_enabled; canvas_idle_weapon_tip_vector_cache_enabled"},
    {"ground_projection_condition", "(canvas_critical_ground_projection_bypass_enabled and canvas_critical_ground_projection_bypass_count >= 0) or (canvas_ground_projection_cache_hit_count >= canvas_ground_projection_cache_point_count and canvas_ground_projection_cache_rebuild_count = 0)"},
    {"critical_ground", "canvas_critical_ground_fast_path_enabled; canvas_critical_ground_fast_path_count >= 0"},
    {"cpu_budget", "mobile_android_playable_cpu_budget_ok"},
    {"visible_base_count", "visible_base_count = base_count"},
    {"unit_draw_budget", "canvas_unit_draw_budget_enabled; canvas_unit_draw_budget_method = \"priority_budgeted_isometric_snapshot_units_v1\""},
    {"snapshot_unit_budget", "canvas_full_snapshot_unit_count = unit_count; canvas_budgeted_unit_count = drawable_unit_count; drawable_unit_count <= canvas_unit_draw_budget"},
    {"hidden_unit_budget", "canvas_budget_hidden_unit_count = max(0, unit_count - drawable_unit_count)"},
    {"budgeted_faction", "canvas_budgeted_faction_count >= min(FACTIONS, drawable_unit_count)"},
    {"selected_budget_guard", "canvas_selected_budget_guard_ok"},
};

// Every row's expression, compiled once.
struct Compiled {
    // Entry i belongs to row i of echo_fields. It is evaluated when the renderer's report has no
    // usable value for that row.
    std::vector<SmokeExpression> echo_defaults;
    // Holds one entry for each echo row, also for rows whose override text is empty, so that the
    // same index serves the table and both vectors. compute looks at the row's text first and does
    // not evaluate the empty ones.
    std::vector<SmokeExpression> echo_overrides;
    // Entry i fills report key i. build walks this vector and report_keys with one counter, so the
    // two must have equal length and order.
    std::vector<SmokeExpression> keys;
    // Matched by position with DERIVED and evaluated from front to back, which is what lets one
    // row build on an earlier one.
    std::vector<SmokeExpression> derived;
    // terms[t][i] is the compiled form of row i in TERM_TABLES[t]; the outer and inner sizes equal
    // those of the tables.
    std::vector<std::vector<SmokeExpression>> terms;
    // Matched by position with DEBUG_FLAGS. These are evaluated when the playable verdict has
    // failed and are left alone otherwise.
    std::vector<SmokeExpression> flags;

    // Turns each table into a list of expressions, one per row and in table order. Position is the
    // only link back to a row's name, type and verdict bits, so a row must not be skipped or
    // reordered here, even when its text is empty.
    Compiled() {
        for (const SmokeEchoField& row : IsometricSmokeFields::echo_fields()) {
            // Both vectors grow by one in the same pass, which keeps their indexes equal to the
            // row number.
            echo_defaults.emplace_back(row.default_expr);
            echo_overrides.emplace_back(row.android_override);
        }
        for (const SmokeReportKey& row : IsometricSmokeFields::report_keys()) keys.emplace_back(row.expr);
        for (const Derived& row : DERIVED) derived.emplace_back(row.expr);
        for (const R::TermTable& table : TERM_TABLES) {
            // emplace_back returns a reference to the new inner list. It stays valid through the
            // inner loop because the outer vector does not grow again until the next table begins.
            std::vector<SmokeExpression>& out = terms.emplace_back();
            for (const Term& term : table.terms) out.emplace_back(term.expr);
        }
        // A flag's test is its own expression and not a pointer to a term. When a term's condition
        // changes, the flag that mirrors it has to be edited separately.
        for (const R::DebugFlag& flag : DEBUG_FLAGS) flags.emplace_back(flag.test);
    }
};

// Gives build, failing_terms and compute the same compiled tables, so their indexes agree and the
// text is parsed a single time however many reports are made.
const Compiled& compiled() {
    // A function-local static is built on the first call, and the language guarantees one
    // initialisation even when several threads arrive together. If the constructor throws, nothing
    // is kept and the next call tries again.
    static const Compiled c;
    return c;
}

// `value` as `type`, or nothing when it is of another kind.
std::optional<Json> as_type(const Json& value, SmokeFieldType type) {
    // Strict about kinds: text is not parsed as a number, and a number is not taken as a flag. A
    // value that does not fit yields nothing instead of a default, so that each caller can choose
    // its own fallback. The conversions made are between whole and real numbers.
    switch (type) {
        case SmokeFieldType::Flag:
            // Numbers 0 and 1 are not flags here; a field reported as 1 where a flag is declared
            // falls to its default.
            if (value.is_boolean()) return value;
            return std::nullopt;
        case SmokeFieldType::Whole:
            // The library's test is true for signed and unsigned integers alike, and both leave as
            // signed 64-bit values. Booleans are a kind of their own and do not pass.
            if (value.is_number_integer()) return Json(value.get<I>());
            // A real number is accepted for a whole field and cut toward zero, so 3.9 gives 3 and
            // -3.9 gives -3.
            if (value.is_number_float()) {
                const double d = value.get<double>();
                // The bounds lie just inside the signed 64-bit range of about 9.22e18, because
                // converting a double outside that range is undefined behaviour. NaN fails both
                // comparisons and so also yields nothing.
                if (d >= -9.2e18 && d <= 9.2e18) return Json(static_cast<I>(d));
            }
            return std::nullopt;
        case SmokeFieldType::Real:
            // Whole numbers are widened, so 5 is stored as 5.0 and a real field keeps one kind
            // whichever way it was reported.
            if (value.is_number()) return Json(value.get<double>());
            return std::nullopt;
        case SmokeFieldType::Text:
            if (value.is_string()) return value;
            return std::nullopt;
        case SmokeFieldType::List:
            // The list is checked as a whole; its elements are passed on whatever their kinds.
            if (value.is_array()) return value;
            return std::nullopt;
    }
    // Reached when the enum holds a number outside its five named values, which C++ permits; such
    // a type accepts nothing.
    return std::nullopt;
}

// The last resort when neither a value nor its default expression fits the declared type. It gives
// a zero, false or empty value of that type, so that a field or report key is still present with
// the kind its table promises.
Json type_default(SmokeFieldType type) {
    switch (type) {
        case SmokeFieldType::Flag: return false;
        case SmokeFieldType::Whole: return 0;
        case SmokeFieldType::Real: return 0.0;
        case SmokeFieldType::Text: return "";
        case SmokeFieldType::List: return Json::array();
    }
    // A type outside the five named ones gets a null value.
    return Json();
}

// The renderer report's `key` as `type`, else `fallback`.
Json read(const Json& report, std::string_view key, SmokeFieldType type, const Json& fallback) {
    // Looks the key up once and uses the pointer both as the test for presence and as the value.
    if (const Json* found = Dict::find(report, key)) {
        // A key that is present with the wrong type is treated like a missing one. The text "5"
        // under a whole-number key, for example, gives the fallback and not 5.
        if (std::optional<Json> typed = as_type(*found, type)) return *typed;
    }
    // The fallback is returned as it was passed in, with no conversion. Callers that go on to call
    // get on the result must therefore pass one that fits the requested type, as the numeric
    // callers in compute do.
    return fallback;
}

// Reads a number already stored in the value map. A name that is absent, or holds a flag, text or
// list, counts as 0, so sums over several fields go on without checks of their own. A mistyped
// name therefore shows up as 0 and not as an error.
I as_int(const SmokeValues& v, const char* name) {
    const auto it = v.find(name);
    if (it == v.end()) return 0;
    // A real number loses its fraction in this conversion.
    if (it->second.is_number()) return it->second.get<I>();
    return 0;
}
// An absent name reads as false; for a stored value the expression language's own rule for truth
// decides, so C++ code and table expressions agree on what counts as true.
bool as_bool(const SmokeValues& v, const char* name) {
    const auto it = v.find(name);
    return it != v.end() && SmokeExpression::truthy(it->second);
}

// Copies a value into the report's JSON kind, kind by kind and recursively for lists and objects,
// so the call depth follows the nesting of the value. The result shares nothing with the source.
OrderedJson to_ordered(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean: return value.get<bool>();
        // Signed and unsigned integers have separate cases, so that an unsigned number above the
        // signed range is copied without changing its value.
        case Json::value_t::number_integer: return value.get<std::int64_t>();
        case Json::value_t::number_unsigned: return value.get<std::uint64_t>();
        case Json::value_t::number_float: return value.get<double>();
        case Json::value_t::string: return value.get<std::string>();
        case Json::value_t::array: {
            OrderedJson out = OrderedJson::array();
            for (const Json& item : value) out.push_back(to_ordered(item));
            return out;
        }
        case Json::value_t::object: {
            OrderedJson out = OrderedJson::object();
            // Members are added in the order in which the source object iterates, so the order
            // inside a nested object is the source's, while the order of the top-level keys is set
            // by build.
            for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = to_ordered(it.value());
            return out;
        }
        // Null arrives here, and so would the library's binary and discarded kinds; each becomes
        // null in the report.
        default: return nullptr;
    }
}

// Supplies the fallback for the base and barricade counts when the renderer does not report them.
std::size_t list_size(const Json& snapshot, std::string_view key) {
    const Json* list = Dict::find(snapshot, key);
    // A key that is missing or does not hold an array counts as 0, so a snapshot without that list
    // reads as a scene with none.
    return list != nullptr && list->is_array() ? list->size() : 0;
}

}  // namespace

// A pair {t, i} from failing_terms is looked up here: table t, row i within it. The span refers to
// constant storage that lives as long as the program, so callers may keep it.
std::span<const R::TermTable> IsometricSmokeReport::terms() { return TERM_TABLES; }
// The rows stand in the order in which their names are appended to the report's flag list. A
// flag's test ignores the verdict bits, which belong to terms.
std::span<const R::DebugFlag> IsometricSmokeReport::debug_flags() { return DEBUG_FLAGS; }

// Fills in the three renderer fields of the inputs and leaves the others as the caller set them.
// It acts on the live mode, since it sends budgets and runs an update, whereas build works from
// the collected inputs alone.
void IsometricSmokeReport::collect_renderer(IsometricCanvasMode& mode, const IsometricCanvasMode::SceneState& state,
                                            const Json& latest_snapshot, IsometricSmokeInputs& inputs) {
    CanvasRenderer* renderer = mode.renderer();
    // Stored before the early return, so that the verdicts can tell a missing renderer from one
    // with an empty report. renderer_present is itself a term of the general, playable and stress
    // verdicts.
    inputs.renderer_present = renderer != nullptr;
    if (renderer == nullptr) {
        // Empty objects replace whatever an earlier collection left in the inputs, so figures of a
        // renderer that is gone cannot reach the new report.
        inputs.renderer_report = Json::object();
        inputs.renderer_snapshot = Json::object();
        return;
    }
    // Both calls pass through the change cache, so collecting repeatedly does not resend equal
    // budgets; it raises the hit count instead.
    mode.budgets().configure_structure_draw_budget(renderer);
    mode.budgets().configure_unit_draw_budget_clamp(renderer);
    // The budgets are sent before this update and the report is read after it, so the figures come
    // from an update made under those budgets. Reading the report first would describe the state
    // before the latest snapshot was handed over.
    mode.update(0.0, state, latest_snapshot);
    inputs.renderer_report = renderer->presentation_report();
    // Later lookups expect an object, so a report of another kind is replaced by an empty one and
    // its fields take their defaults.
    if (!inputs.renderer_report.is_object()) inputs.renderer_report = Json::object();
    // Kept without a check of its kind; compute tests for an object before it walks the units.
    inputs.renderer_snapshot = renderer->snapshot();
}

// The plain form passes an empty object, which leaves the override loop in compute with nothing to
// do.
OrderedJson IsometricSmokeReport::build(const IsometricSmokeInputs& in) { return build(in, Json::object()); }

namespace {

// Lets the lookups below run on input that is null or of another kind: such a value reads as an
// object without keys, and each field takes its default. The result is a reference to the argument
// or to one shared empty object, so the argument must outlive it and a temporary must not be
// passed.
const Json& object_or_empty(const Json& value) {
    static const Json empty = Json::object();
    return value.is_object() ? value : empty;
}

SmokeSources sources_of(const IsometricSmokeInputs& in) {
    // The four pointers are given by position and have the same type, so swapping two of them
    // would still compile; the order is HUD, render, renderer, snapshot. They point into the
    // inputs or at the shared empty object, so the inputs must live as long as the result is used.
    return {&object_or_empty(in.hud), &object_or_empty(in.render), &object_or_empty(in.renderer_report),
            &object_or_empty(in.latest_snapshot)};
}

// Every value of the report, the verdicts and the flag list included.
void compute(const IsometricSmokeInputs& in, const Json& value_overrides, SmokeValues& v) {
    // The steps that follow build on one another through the value map: scene members, renderer
    // fields, Android replacements, bounds and selection, derived rows, host and payload checks,
    // overrides, then verdicts. Moving a step up can make an expression read a name that is not
    // stored yet or still has its earlier value.
    const Compiled& c = compiled();
    const SmokeSources sources = sources_of(in);
    const Json& rr = *sources.renderer;
    const Json& hud = *sources.hud;
    const Json& render = *sources.render;
    const Json& snapshot = *sources.snapshot;
    // Sets aside room before the rows go in, so the map need not regrow again and again while some
    // thousand values are stored.
    v.reserve(2048);
    // Scene members first; the rows read them by name.
    v["_camera_zoom"] = IsometricCanvasMode::MOBILE_ISOMETRIC_DEFAULT_ZOOM;
    // The zoom and this index are stored ahead of the scene loop, so they serve as defaults: a
    // scene member of the same name replaces them.
    v["_primary_touch_index"] = -1;
    if (in.scene.is_object()) {
        // Each member keeps its own name. The mode flags and the renderer flag are stored after
        // this loop, so a scene member that shares a name with one of them does not win.
        for (auto it = in.scene.begin(); it != in.scene.end(); ++it) v[it.key()] = it.value();
    }
    const bool perf = in.modes.mobile_performance_mode;
    const bool android = in.modes.android_runtime_budget;
    const bool stress = in.modes.unit_lod_stress;
    // The stress mode switches the Android budget off even on Android, by the same rule as in
    // IsometricDrawBudgets. This value decides whether the override pass runs, how the draw bound
    // is chosen and which verdict becomes ok_choice.
    const bool android_active = android && !stress;
    v["_mobile_performance_mode"] = perf;
    v["_mobile_android_runtime_budget_enabled"] = android;
    v["_mobile_smoke_unit_lod_stress_enabled"] = stress;
    v["_mobile_isometric_mode"] = in.isometric_mode;
    v["android_budget_active"] = android_active;
    // The same flag is stored under two names because the expressions may use either; both must be
    // set from the one mode.
    v["is_smoke_stress"] = stress;
    v["renderer_present"] = in.renderer_present;
    v["engine_max_fps"] = in.engine_max_fps;

    // HUD values.
    const bool compact = Dict::has(hud, "mobile_hud_compact_mode") ? Dict::get_bool(hud, "mobile_hud_compact_mode", false)
                                                                   : in.hud_compact_property.value_or(false);
    // Missing HUD keys read as false, and the margin as 0, so an empty HUD report fails
    // mobile_hud_ok and does not pass by silence.
    const bool touch_ok = Dict::get_bool(hud, "mobile_hud_touch_target_ok", false);
    const bool chrome = Dict::get_bool(hud, "mobile_hud_safe_chrome_block_enabled", false);
    const double margin = Dict::get_real(hud, "mobile_hud_safe_chrome_block_margin_px", 0.0);
    const bool gap_blocked = Dict::get_bool(hud, "mobile_hud_safe_chrome_gap_probe_blocked", false);
    // When the HUD report has the compact key its answer counts, even if that is false. The
    // property is asked when the key is absent, and if there is no property either the value is
    // false.
    v["mobile_hud_compact_mode"] = compact;
    v["mobile_hud_touch_target_ok"] = touch_ok;
    v["mobile_hud_safe_chrome_block_enabled"] = chrome;
    v["mobile_hud_safe_chrome_margin_px"] = margin;
    v["mobile_hud_safe_gap_blocked"] = gap_blocked;
    // All five conditions have to hold together, and the margin may equal the minimum. The result
    // is a term of the general, playable and stress verdicts, so a HUD without compact mode fails
    // each of them.
    v["mobile_hud_ok"] = compact && touch_ok && chrome && margin >= R::MOBILE_HUD_SAFE_CHROME_MIN_MARGIN_PX && gap_blocked;

    // Unit counts and the faction counts without keys of their own.
    const I unit_count = read(rr, "unit_count", SmokeFieldType::Whole, 0).get<I>();
    // A renderer that does not report a drawable count is taken to draw every unit: with a unit
    // count of 30 and no such key this is 30, and an expected hidden count of max(0, 30 - 30)
    // follows as 0.
    const I drawable = read(rr, "drawable_unit_count", SmokeFieldType::Whole, unit_count).get<I>();
    v["unit_count"] = unit_count;
    v["drawable_unit_count"] = drawable;
    // Taken from the scene's selection and not from the renderer. Several terms compare the
    // renderer's selection cache with it, so the two must describe the same moment.
    v["selected_unit_count"] = static_cast<I>(in.selected_unit_ids.size());
    // Falls back in two steps: the unit faction count, then the general faction count, then 0. The
    // inner read is already a whole number, so it can serve as the outer fallback unchanged.
    const Json unit_factions =
        read(rr, "unit_faction_count", SmokeFieldType::Whole, read(rr, "faction_count", SmokeFieldType::Whole, 0));
    v["unit_faction_count"] = unit_factions;
    v["human_owned_faction_count"] = read(rr, "human_owned_faction_count", SmokeFieldType::Whole, 0);
    // Without a count of its own this takes the unit faction count, so a renderer that reports no
    // split is read as having ordinary units in each faction present. The human-owned and super
    // counts fall back to 0 instead.
    v["normal_peon_faction_count"] = read(rr, "normal_peon_faction_count", SmokeFieldType::Whole, unit_factions);
    v["canvas_super_faction_count"] = read(rr, "super_faction_count", SmokeFieldType::Whole, 0);

    // The renderer-echo fields, each under its name.
    const auto echo = IsometricSmokeFields::echo_fields();
    // Rows are read in table order and each result is stored at once, so a row's default
    // expression can use the fields of earlier rows and the counts stored above. Reordering the
    // table can change what such a default sees.
    for (std::size_t i = 0; i < echo.size(); ++i) {
        const SmokeEchoField& row = echo[i];
        const Json* found = Dict::find(rr, row.renderer_key);
        std::optional<Json> typed = found != nullptr ? as_type(*found, row.type) : std::nullopt;
        // A usable value from the renderer ends the row here; the default expression is then not
        // evaluated at all.
        if (typed) {
            v[std::string(row.name)] = std::move(*typed);
            continue;
        }
        // The default passes through the same type check as a reported value: a whole field whose
        // default works out to 2.7 stores 2, and one whose default is text falls through to 0.
        std::optional<Json> fallback = as_type(c.echo_defaults[i].evaluate(v, sources), row.type);
        v[std::string(row.name)] = fallback ? std::move(*fallback) : type_default(row.type);
    }

    // The Android budget: the scene's own budget arithmetic stands in for the
    // renderer's budgeted, hidden and clamp figures.
    if (android_active) {
        // A second pass is needed because an override may read a field that stands later in the
        // table, which has to be loaded first. Within this pass an override sees the replaced
        // values of rows before it and the first-pass values of rows after it.
        for (std::size_t i = 0; i < echo.size(); ++i) {
            // A row without override text keeps the value from the first pass.
            if (echo[i].android_override.empty()) continue;
            // A result that does not fit the type becomes the type's plain default here; the
            // renderer's value is not brought back. An override that yields text for a whole field
            // thus leaves 0.
            std::optional<Json> value = as_type(c.echo_overrides[i].evaluate(v, sources), echo[i].type);
            v[std::string(echo[i].name)] = value ? std::move(*value) : type_default(echo[i].type);
        }
    }

    // Bases and barricades: the renderer's counts, else the latest snapshot's.
    const I base_count = read(rr, "base_count", SmokeFieldType::Whole, static_cast<I>(list_size(snapshot, "bases"))).get<I>();
    // Stored before the terms that need at least FACTIONS bases. The count comes from the renderer
    // where it gives one, so a count of 0 reported there stands even if the snapshot lists bases.
    v["base_count"] = base_count;
    // A report without this key reads as all bases visible, since the fallback is the base count
    // just worked out.
    v["visible_base_count"] = read(rr, "visible_base_count", SmokeFieldType::Whole, base_count);
    v["barricade_count"] =
        read(rr, "barricade_count", SmokeFieldType::Whole, static_cast<I>(list_size(snapshot, "barricades")));

    // Draw-item bounds: what a frame may hold is worked out here as well.
    const I draw_items = as_int(v, "canvas_draw_item_count");
    // Adds up the things that can each take a draw item: budgeted units, bases, barricades, active
    // death sprites and hidden-unit presence marks. With 16 units, 4 bases, 16 barricades, 2 death
    // sprites and no marks the bound is 38. The echo pass and the override pass must both have
    // run, because the unit part may have been replaced there.
    const I computed_bound = as_int(v, "canvas_budgeted_unit_count") + as_int(v, "canvas_snapshot_base_count") +
                             as_int(v, "canvas_snapshot_barricade_count") +
                             read(rr, "mobile_isometric_unit_death_sprite_active_count", SmokeFieldType::Whole, 0).get<I>() +
                             as_int(v, "canvas_hidden_unit_presence_bound_count");
    // Kept under its own name because a term compares the bound in use with it for equality; the
    // renderer's bound may not merely be large enough, it has to match.
    v["computed_canvas_draw_item_bound_count"] = computed_bound;
    // The three reads form a chain. A missing bound takes the computed one, a missing frame bound
    // takes the bound, and a missing flag is answered by comparing the items drawn with the bound.
    // With none of the keys and a computed bound of 38, both bounds are 38 and 38 drawn items
    // still pass.
    I bound = read(rr, "mobile_isometric_draw_item_bound_count", SmokeFieldType::Whole, computed_bound).get<I>();
    I frame_bound = read(rr, "mobile_isometric_draw_item_frame_bound_count", SmokeFieldType::Whole, bound).get<I>();
    bool bound_ok = read(rr, "mobile_isometric_draw_item_bound_ok", SmokeFieldType::Flag, draw_items <= bound).get<bool>();
    // Under the Android budget the computed figure replaces the renderer's bound, and the frame
    // bound is raised to it but not lowered. If the renderer says 30 and 32 and the sum is 38,
    // both become 38.
    if (android_active) {
        bound = computed_bound;
        frame_bound = std::max(frame_bound, bound);
        // The renderer's own flag can still fail the check, but a true flag is not enough: 40
        // drawn items against a bound of 38 give false.
        bound_ok = bound_ok && draw_items <= bound;
    }
    // Stored after the adjustment, so that the terms, the debug flags and the report see the same
    // figures.
    v["canvas_draw_item_bound_count"] = bound;
    v["canvas_draw_item_frame_bound_count"] = frame_bound;
    v["canvas_draw_item_bound_ok"] = bound_ok;

    // The selected-unit guard: every selected unit the budget kept is drawn.
    const I expected = std::min(static_cast<I>(in.selected_unit_ids.size()), as_int(v, "canvas_snapshot_unit_count"));
    // Counts the selected units found among the renderer's records. The number expected is capped
    // by the size of the renderer's snapshot: 20 selected units against 16 records expect 16.
    I budgeted_selected = 0;
    // Without a renderer, or with a snapshot of another kind, the count stays 0 and no record is
    // read.
    if (in.renderer_present && in.renderer_snapshot.is_object()) {
        for (const Json& record : Dict::get_array(in.renderer_snapshot, "units")) {
            if (!record.is_object()) continue;
            // A record without an id reads as -1. The selected ids are unsigned and are widened to
            // 64 bits before the comparison, so -1 cannot match one of them.
            const I id = Dict::get_int(record, "id", -1);
            // Searches the whole selection for each record, so the cost is the number of records
            // times the number of selected ids. The comparison runs from the record's side: a
            // selected id that has no record simply adds nothing.
            const bool selected = std::any_of(in.selected_unit_ids.begin(), in.selected_unit_ids.end(),
                                              [id](std::uint32_t s) { return static_cast<I>(s) == id; });
            budgeted_selected += selected ? 1 : 0;
        }
    }
    // Held at 0 from below, so finding more records than expected is not reported as a negative
    // number.
    const I missing = std::max<I>(0, expected - budgeted_selected);
    v["canvas_selected_budget_guard_enabled"] = in.renderer_present;
    v["canvas_selected_budgeted_unit_count"] = budgeted_selected;
    v["canvas_selected_budget_expected_count"] = expected;
    v["canvas_selected_budget_missing_count"] = missing;
    // Equality is asked, so a surplus fails as well as a shortfall, for instance when two records
    // carry the same selected id. An empty selection expects 0, finds 0 and passes as long as a
    // renderer is there. The result is a term of the stress and playable verdicts.
    v["canvas_selected_budget_guard_ok"] = in.renderer_present && budgeted_selected == expected && missing == 0;

    // Runs after the fields, the bounds and the selection guard are stored, since the rows may
    // name any of them. The results go in as the expression gives them, without the type check
    // that fields receive. Each is stored at once so that the next row can read it.
    for (std::size_t i = 0; i < std::size(DERIVED); ++i) v[std::string(DERIVED[i].name)] = c.derived[i].evaluate(v, sources);

    // Host values, only from a local host.
    const IsometricSmokeInputs::LocalHost host = in.local_host.value_or(IsometricSmokeInputs::LocalHost{});
    // A game without a local host reports -1 ticks and does not count as dropping catch-up work,
    // so in the performance mode it fails the tick check further down. The substitute host object
    // just keeps the reads valid.
    v["host_max_ticks_per_advance"] = in.local_host ? host.max_ticks_per_advance : -1;
    v["host_drops_catchup"] = in.local_host && host.drops_catchup;
    v["host_dropped_catchup_frames"] = in.local_host ? host.dropped_catchup_frames : 0;
    v["host_dropped_catchup_ms"] = in.local_host ? host.dropped_catchup_ms : 0.0;
    // This needs a local host too. Both payload checks start from it, and the CPU budget check
    // needs both of them, so a game joined to a remote host cannot reach the playable verdict.
    const bool compact_snapshots = in.local_host && host.compact_snapshots;
    v["mobile_compact_snapshot_enabled"] = compact_snapshots;

    // The latest snapshot's payload.
    const I unit_keys = SnapshotContentHash::payload_max_key_count(snapshot, "units");
    // The four counts are kept in the report as well as tested, so a failed payload check can be
    // traced to the list that grew.
    const I player_keys = SnapshotContentHash::payload_max_key_count(snapshot, "players");
    const I base_keys = SnapshotContentHash::payload_max_key_count(snapshot, "bases");
    const I barricade_keys = SnapshotContentHash::payload_max_key_count(snapshot, "barricades");
    v["mobile_snapshot_unit_payload_key_count"] = unit_keys;
    v["mobile_snapshot_player_payload_key_count"] = player_keys;
    v["mobile_snapshot_base_payload_key_count"] = base_keys;
    v["mobile_snapshot_barricade_payload_key_count"] = barricade_keys;
    // Three things must agree: the host is set to send compact snapshots, this snapshot is marked
    // as compact, and its units stay within the key limit, the limit itself included. The marker
    // is needed because the setting alone does not show what the latest snapshot holds.
    const bool compact_ok = compact_snapshots && Dict::get_bool(snapshot, "_compact_unit_payload", false) &&
                            unit_keys <= R::MOBILE_COMPACT_UNIT_SNAPSHOT_MAX_KEYS;
    // The visual check covers players, bases and barricades, each with its own limit, and adds the
    // content check on the whole snapshot. Unit keys are not part of it, as the check above deals
    // with them. Adding a field to one of these records can push its count past the limit and fail
    // the playable verdict.
    const bool visual_ok = compact_snapshots && Dict::get_bool(snapshot, "_compact_visual_payload", false) &&
                           player_keys <= R::MOBILE_COMPACT_PLAYER_SNAPSHOT_MAX_KEYS &&
                           base_keys <= R::MOBILE_COMPACT_BASE_SNAPSHOT_MAX_KEYS &&
                           barricade_keys <= R::MOBILE_COMPACT_BARRICADE_SNAPSHOT_MAX_KEYS &&
                           SnapshotContentHash::compact_visual_payload_clean(snapshot);
    v["mobile_compact_snapshot_payload_ok"] = compact_ok;
    v["mobile_compact_visual_snapshot_payload_ok"] = visual_ok;

    // The 3D world must be gone in the canvas mode. The set-up refuses to
    // hide it, so this never holds in play.
    const bool world_visible = in.world_root_exists && in.world_visible;
    // A world root that does not exist counts as neither visible nor processing, so its absence
    // passes these two tests.
    const bool world_process_disabled = !in.world_root_exists || !in.world_processing;
    // Here absence works the other way: without a viewport there is nothing to show that 3D is
    // switched off, so the test fails.
    const bool viewport_disabled = in.viewport_exists && in.viewport_3d_disabled;
    const bool viewport_disabled_ok = in.isometric_mode && viewport_disabled;
    v["mobile_isometric_world3d_visible"] = world_visible;
    v["mobile_isometric_world3d_process_disabled"] = world_process_disabled;
    v["mobile_isometric_viewport_3d_disabled"] = viewport_disabled;
    v["mobile_isometric_viewport_3d_disabled_ok"] = viewport_disabled_ok;
    v["mobile_isometric_structure_root_child_count"] = in.structure_root_child_count;
    v["mobile_isometric_unit_root_child_count"] = in.unit_root_child_count;
    // The two child counts must be exactly 0, so one leftover node under either root fails the
    // check. The playable and stress verdicts have this as a term, while the general one does not.
    v["mobile_isometric_world3d_disabled_ok"] = in.isometric_mode && !world_visible && world_process_disabled &&
                                                viewport_disabled_ok && in.structure_root_child_count == 0 &&
                                                in.unit_root_child_count == 0;

    // The engine's frame cap must equal the target; a higher cap fails just as a lower one does.
    v["mobile_fps_ok"] = in.engine_max_fps == R::MOBILE_TARGET_FPS;
    // Outside the performance mode the rule does not apply and the result is true. Inside it, the
    // host must allow exactly the set number of ticks per frame and also drop what it cannot catch
    // up on. Both values are read from the map, so the host step has to come first.
    v["mobile_sim_tick_budget_ok"] =
        !perf || (as_int(v, "host_max_ticks_per_advance") == R::MOBILE_MAX_SIM_TICKS_PER_FRAME && as_bool(v, "host_drops_catchup"));
    // Starts from the performance mode, so outside it the render check is false, unlike the tick
    // check, which is then true. Each test that follows can only turn it false.
    bool render_ok = perf;
    // A key missing from the render report reads as 99 and fails, so each of the five counts has
    // to be reported, and reported as 0, to pass.
    for (const char* key : {"directional_light_count", "omni_light_count", "spot_light_count", "shadowed_light_count",
                            "mobile_geometry_instance_count"}) {
        render_ok = render_ok && Dict::get_int(render, key, 99) == 0;
    }
    // The defaults are again chosen to fail: false for the stretch flag, -1 where 0 is wanted and
    // true where false is wanted. An empty render report therefore cannot pass.
    render_ok = render_ok && Dict::get_bool(render, "mobile_canvas_fixed_viewport_stretch_ok", false) &&
                Dict::get_int(render, "mobile_viewport_msaa_3d", -1) == 0 &&
                Dict::get_int(render, "mobile_viewport_screen_space_aa", -1) == 0 &&
                !Dict::get_bool(render, "mobile_viewport_taa", true) && !Dict::get_bool(render, "mobile_viewport_debanding", true);
    v["mobile_render_ok"] = render_ok;

    // Tests break single values here, after every field is read.
    if (value_overrides.is_object()) {
        // An override changes the named value and nothing already worked out from it. Setting
        // canvas_draw_item_count to 99 against a bound of 38 breaks the term that compares the
        // two, yet canvas_draw_item_bound_ok keeps its earlier result. Values stored after this
        // loop, the verdicts among them, are written over any override of the same name.
        for (auto it = value_overrides.begin(); it != value_overrides.end(); ++it) v[it.key()] = it.value();
    }

    // The verdicts: the model verdict first, as a term of the other three.
    auto verdict = [&](std::uint8_t bit) {
        // A verdict is the conjunction of the rows that carry its bit, and both loops stop at the
        // first row that fails. The map is captured by reference, so each call judges the values
        // as they stand at that moment; this is why the order of the calls below matters.
        bool holds = true;
        for (std::size_t t = 0; t < std::size(TERM_TABLES) && holds; ++t) {
            const auto rows = TERM_TABLES[t].terms;
            for (std::size_t i = 0; i < rows.size() && holds; ++i) {
                // Rows without the bit are passed over unevaluated, so a stress row cannot affect
                // the playable result.
                if ((rows[i].verdicts & bit) != 0) holds = c.terms[t][i].holds(v, sources);
            }
        }
        return holds;
    };
    // Has to be stored before the other verdicts run, because each of them reads this name as a
    // term. Called later, they would find no value there, or one left by an override.
    v["mobile_isometric_model_ok"] = verdict(M);
    // Also a term of the playable verdict, and so stored just before it. It uses the local payload
    // results and not the map, so overriding mobile_compact_visual_snapshot_payload_ok breaks that
    // term but leaves this value as computed.
    v["mobile_android_playable_cpu_budget_ok"] = perf && android && !stress && compact_ok && visual_ok;
    const bool playable = verdict(P);
    v["mobile_android_playable_budget_ok"] = playable;
    // Outside the stress mode the stress counts are reported as 0, whatever the scene holds, so
    // the keys are present in either mode.
    v["stress_faction_count"] = stress ? SmokeExpression::LAUNCH_FACTION_COUNT : 0;
    // The zero is wrapped as a JSON value so that both branches have one type; the barricade count
    // was stored earlier in this function.
    v["stress_structure_count"] = stress ? v["barricade_count"] : Json(0);
    // In the stress mode the unit budget leaves out part of a large crowd, so the report takes its
    // faction counts from the full snapshot. Elsewhere the renderer's ordinary counts are used.
    // The same choice is made for the human-owned, ordinary and super counts below.
    v["report_unit_faction_count"] = stress ? v["canvas_full_unit_faction_count"] : v["unit_faction_count"];
    v["report_human_owned_faction_count"] =
        stress ? v["canvas_full_human_owned_faction_count"] : v["human_owned_faction_count"];
    v["report_normal_peon_faction_count"] =
        stress ? v["canvas_full_normal_peon_faction_count"] : v["normal_peon_faction_count"];
    v["report_super_faction_count"] = stress ? v["canvas_full_super_faction_count"] : v["canvas_super_faction_count"];
    // Both verdicts are worked out in every mode, so the report shows each one even when ok_choice
    // follows another. In a small match the stress result is expected to be false, since it asks
    // for at least 96 units.
    const bool stress_ok = verdict(S);
    const bool general_ok = verdict(G);
    v["mobile_isometric_stress_ok"] = stress_ok;
    v["ok"] = general_ok;

    // Stays an empty list when the playable verdict holds.
    Json flags = Json::array();
    if (!playable) {
        for (std::size_t i = 0; i < std::size(DEBUG_FLAGS); ++i) {
            // Each test runs on its own, so one cause may add several names. Some playable terms
            // have no flag, canvas_draw_buffer_enabled for one, so the list can be empty even
            // though the verdict failed; failing_terms gives the exact rows.
            if (!c.flags[i].holds(v, sources)) flags.push_back(std::string(DEBUG_FLAGS[i].flag));
        }
    }
    v["mobile_android_playable_budget_debug_flags"] = std::move(flags);
    // The verdict that fits the run: the playable one while the Android budget is active, the
    // stress one in a stress run, the general one otherwise. Android with stress switched on makes
    // android_active false and so takes the stress verdict.
    v["ok_choice"] = android_active ? playable : (stress ? stress_ok : general_ok);
}

}  // namespace

// Works on the inputs alone, so the same inputs and overrides can be judged again without a live
// scene. The overrides reach the verdicts and the report keys, but not the inputs.
OrderedJson IsometricSmokeReport::build(const IsometricSmokeInputs& in, const Json& value_overrides) {
    const Compiled& c = compiled();
    const SmokeSources sources = sources_of(in);
    SmokeValues v;
    // Must finish before a key is evaluated, because the key expressions read the verdicts and the
    // flag list too. The map does not change after this call, so no key depends on the position of
    // another.
    compute(in, value_overrides, v);
    OrderedJson report = OrderedJson::object();
    const auto keys = IsometricSmokeFields::report_keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The result is fitted to the type the key declares, so a reader of the report can rely on
        // each key's kind.
        std::optional<Json> typed = as_type(c.keys[i].evaluate(v, sources), keys[i].type);
        // A result that does not fit is replaced by the type's plain default; the key is still
        // written and not left out.
        const Json value = typed ? std::move(*typed) : type_default(keys[i].type);
        // Keys are assigned in table order, which sets the order of the report.
        report[std::string(keys[i].key)] = to_ordered(value);
    }
    return report;
}

// Explains a failed verdict row by row. It runs the full calculation again with the same overrides
// that build accepts, so its answer matches the report made from the same inputs.
std::vector<R::TermRef> IsometricSmokeReport::failing_terms(const IsometricSmokeInputs& in, const Json& value_overrides) {
    const Compiled& c = compiled();
    const SmokeSources sources = sources_of(in);
    SmokeValues v;
    compute(in, value_overrides, v);
    std::vector<TermRef> out;
    // Goes through all rows without stopping at the first failure and without looking at the
    // verdict bits. In an ordinary match it therefore also lists stress rows such as unit_count >=
    // 96; a caller interested in one verdict has to filter by the bits of the row each pair refers
    // to.
    for (std::size_t t = 0; t < std::size(TERM_TABLES); ++t) {
        for (std::size_t i = 0; i < TERM_TABLES[t].terms.size(); ++i) {
            // The pairs come out in table order, then row order. An empty list means that each of
            // the four verdicts holds.
            if (!c.terms[t][i].holds(v, sources)) out.push_back({t, i});
        }
    }
    return out;
}

}  // namespace qv
