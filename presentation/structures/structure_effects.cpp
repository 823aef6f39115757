/*
 * Moves the structure effects once a frame, garage roots first, then wall and tower roots. A
 * garage passes two gates: one decides whether its machinery moves in this pass, the other whether
 * its effect updates can be left out. Both read the root's metas, and one elapsed-time counter
 * serves all garages, so the tick must be taken once per pass. Walls and towers have no such
 * gates. The garage upgrade ring is spawned by a separate call, after which the pass ages and
 * moves it.
 */
#include "presentation/structures/structure_effects.hpp"

#include <cmath>

#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/structures/defense_visuals.hpp"
#include "presentation/structures/garage_visuals.hpp"
#include "presentation/structures/structure_rules.hpp"
#include "presentation/structures/tower_shots.hpp"
#include "presentation/units/combat_feedback.hpp"
#include "presentation/world/battlefield_world.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;
// Shared by spawn and update, so the ring does not jump in height on its first update.
constexpr float BASE_UPGRADE_PULSE_Y = 1.02f;

}  // namespace

bool StructureEffects::structure_visual_busy(const engine::Node3D* root) {
    if (root == nullptr) return false;
    for (const char* flag : {"base_upgrade_pulse_active", "tower_shot_pulse_active", "tower_arrow_impact_active",
                             "structure_hit_pulse_active", "structure_destroy_pulse_active"}) {
        if (root->meta_bool(flag, false)) return true;
    }
    return false;
}

// A tick sets the elapsed time to 0 instead of subtracting the interval, so overshoot is dropped:
// with frames of 0.2 s the third reaches 0.6 and fires, and the next tick is again three frames
// away. Outside mobile performance mode no time is collected and the answer is true.
bool StructureEffects::mobile_distant_decor_animation_tick(double delta) {
    if (!_ctx.mobile_performance_mode) return true;
    _mobile_decor_animation_elapsed += delta;
    if (_mobile_decor_animation_elapsed < MOBILE_DECOR_ANIMATION_UPDATE_INTERVAL) return false;
    _mobile_decor_animation_elapsed = 0.0;
    return true;
}

bool StructureEffects::should_update_mobile_decor_animation(engine::Node3D* root, bool tick_fired,
                                                            std::string_view visibility_meta,
                                                            std::string_view distance_meta, double near_radius_mu) {
    if (!_ctx.mobile_performance_mode) {
        root->set_meta("mobile_decor_animation_throttled", false);
        root->set_meta("mobile_decor_animation_updated", true);
        return true;
    }
    const bool busy = structure_visual_busy(root);
    // Missing metas count as near: visibility defaults to true, and the distance to the radius
    // itself, which passes the <= test. A garage not yet measured is therefore animated on every
    // pass.
    const bool near = root->meta_bool(visibility_meta, true) || root->meta_real(distance_meta, near_radius_mu) <= near_radius_mu;
    if (busy || near || tick_fired) {
        // A distant idle garage moved by the tick is marked both throttled and updated; a near or
        // busy one is not throttled.
        root->set_meta("mobile_decor_animation_throttled", !near && !busy);
        root->set_meta("mobile_decor_animation_updated", true);
        ++_mobile_decor_animation_update_count;
        return true;
    }
    root->set_meta("mobile_decor_animation_throttled", true);
    root->set_meta("mobile_decor_animation_updated", false);
    ++_mobile_decor_animation_skip_count;
    return false;
}

// Expects the answer of should_update_mobile_decor_animation() from the same pass. A pending
// destroy keeps the effect updates running even when no effect flag is set.
bool StructureEffects::should_skip_mobile_inert_decor_effects(engine::Node3D* root, bool animated_this_pass) {
    if (!_ctx.mobile_performance_mode || animated_this_pass) return false;
    if (structure_visual_busy(root) || root->meta_bool("structure_destroy_pending", false)) return false;
    root->set_meta("mobile_inert_decor_effects_skipped", true);
    ++_mobile_inert_decor_effect_skip_count;
    return true;
}

void StructureEffects::prune_finished_barricade_destroy_visuals() { _defenses.free_finished_destroys(); }

void StructureEffects::update_structure_effects(double delta) {
    // Taken before the tree check and outside the loop, so all garages of a pass get the same
    // answer and time still counts while there is no tree.
    const bool tick = mobile_distant_decor_animation_tick(delta);
    // The counts describe a single pass, so they restart here; the elapsed time must carry over
    // and is left alone.
    _mobile_decor_animation_update_count = 0;
    _mobile_decor_animation_skip_count = 0;
    _mobile_base_upgrade_pulse_update_count = 0;
    _mobile_inert_decor_effect_skip_count = 0;
    if (_ctx.tree == nullptr) return;
    const double radius = base_glb_visible_radius_mu ? base_glb_visible_radius_mu() : BASE_GLB_VISIBLE_RADIUS_MU;
    for (const auto& [player, handle] : _garages.base_nodes()) {
        engine::Node3D* root = _ctx.tree->get(handle);
        if (root == nullptr || !root->visible()) continue;
        const bool animated =
            should_update_mobile_decor_animation(root, tick, "base_authored_glb_visible", "base_decor_distance_mu", radius);
        if (animated) _garages.update_base_animation(root, _now());
        if (should_skip_mobile_inert_decor_effects(root, animated)) continue;
        update_base_upgrade_pulses(root, delta);
        _shots.update_structure_hit_pulses(root, delta);
        _shots.update_structure_destroy_pulses(root, delta);
    }
    for (const auto& [id, handle] : _defenses.barricade_nodes()) {
        engine::Node3D* root = _ctx.tree->get(handle);
        if (root == nullptr || !root->visible()) continue;
        _shots.update_tower_shot_pulses(root, delta);
        _shots.update_structure_hit_pulses(root, delta);
        _shots.update_structure_destroy_pulses(root, delta);
    }
    // Freeing waits until the loop is done with barricade_nodes(), so no visual goes away while
    // its handle is still being walked.
    prune_finished_barricade_destroy_visuals();
}

void StructureEffects::spawn_base_upgrade_pulse(engine::Node3D* root, int tier) {
    if (root == nullptr || _ctx.tree == nullptr) return;
    // A held back pulse creates no mesh; the request and its tier stay in the root's metas. The
    // tier has no influence on a ring that is spawned at once.
    if (_ctx.mobile_performance_mode && defers_startup_feedback && defers_startup_feedback()) {
        root->set_meta("base_upgrade_pulse_deferred", true);
        root->set_meta("base_upgrade_deferred_tier", static_cast<std::int64_t>(tier));
        root->set_meta("base_upgrade_pulse_active", false);
        root->set_meta("base_upgrade_pulse_updated", false);
        return;
    }
    // The earlier pulse goes first, so a second upgrade within the 0.9 s life restarts the ring
    // instead of stacking two.
    CombatFeedback::free_effect(*_ctx.tree, root, "base_upgrade_pulse_node", "base_upgrade_pulse_active",
                                "BaseUpgradePulse");
    const std::int64_t player = root->meta_int("base_player_id", 0);
    const glm::vec3 team = _ctx.team_color ? _ctx.team_color(player) : glm::vec3(1.0f);
    const glm::vec3 color = StructureRules::faction_primary_color(root->meta_string("base_faction_id"), team);
    engine::Node3D* pulse = CombatFeedback::add_effect_mesh(root, "BaseUpgradePulse",
                                                            engine::PrimitiveMesh::torus(4.72f, 4.95f, 64, 8),
                                                            glm::vec4(color, 0.36f), 0.34f,
                                                            glm::vec3(0.0f, BASE_UPGRADE_PULSE_Y, 0.0f));
    pulse->set_meta("life", BASE_UPGRADE_PULSE_LIFE);
    pulse->set_meta("max_life", BASE_UPGRADE_PULSE_LIFE);
    pulse->set_meta("spin_deg", 0.0);
    root->set_meta("base_upgrade_pulse_node", pulse->handle());
    root->set_meta("base_upgrade_pulse_active", true);
    root->set_meta("base_upgrade_pulse_updated", false);
    BattlefieldWorld::apply_mobile_geometry_budget(pulse, _ctx.mobile_performance_mode);
}

void StructureEffects::update_base_upgrade_pulses(engine::Node3D* root, double delta) {
    if (root == nullptr || _ctx.tree == nullptr || !root->meta_bool("base_upgrade_pulse_active", false)) return;
    const auto aged = CombatFeedback::age_effect(*_ctx.tree, root, "base_upgrade_pulse_node", "base_upgrade_pulse_active",
                                                 "BaseUpgradePulse", delta);
    if (!aged) {
        root->set_meta("base_upgrade_pulse_updated", false);
        return;
    }
    engine::Node3D* pulse = aged->node;
    const double t = aged->progress;
    const double spin = pulse->meta_real("spin_deg", 0.0) + 95.0 * delta;
    pulse->set_meta("spin_deg", spin);
    engine::Transform3D tr;
    // Built anew from t on each update, so the growth does not compound: the scale runs from 1 to
    // 1.38, while the height goes from 1.02 up to 1.34 at t = 0.5 and back. The spin angle is
    // carried in a meta instead and gains 95 degrees per second, about 85 over the ring's life.
    tr.basis = engine::basis_from_euler(glm::vec3(0.0f, static_cast<float>(spin * DEG), 0.0f)) *
               static_cast<float>(1.0 + 0.38 * t);
    tr.origin = glm::vec3(0.0f, BASE_UPGRADE_PULSE_Y + static_cast<float>(0.32 * std::sin(PI * t)), 0.0f);
    pulse->set_transform(tr);
    CombatFeedback::set_attack_flash_alpha(pulse, static_cast<float>(0.42 * aged->fade));
    root->set_meta("base_upgrade_pulse_updated", true);
    ++_mobile_base_upgrade_pulse_update_count;
}

}  // namespace qv
