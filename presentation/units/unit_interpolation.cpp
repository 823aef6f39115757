/*
 * Moves unit roots smoothly between snapshots and runs the per-frame visual steps that depend on
 * the root's state. update_unit_interpolation visits each root once: it predicts a target from the
 * last snapshot, steps towards it, then handles passive effects, facing, flashes and the pose
 * fallback. In mobile performance mode it walks a kept list of active roots, filled by
 * refresh_mobile_interpolation_nodes, instead of the roots passed in. The metadata reads kept in
 * _reads are shared by the steps of a visit and must be bracketed by begin_pass and end_pass.
 */
#include "presentation/units/unit_interpolation.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene/node3d.hpp"
#include "presentation/units/unit_animation.hpp"
#include "presentation/units/combat_feedback.hpp"
#include "presentation/units/unit_body_contract.hpp"
#include "presentation/units/unit_context.hpp"
#include "presentation/units/unit_motion.hpp"

namespace qv {

// Uses a local entry, so it can be called outside a pass without touching the kept reads.
glm::vec3 UnitInterpolation::extrapolated_target(const engine::Node3D* root) const {
    RootMetaReads::Entry entry;
    RootMetaReads::Root reads(entry, *root);
    return _extrapolated_target(root, reads.vec3(RootMetaReads::VELOCITY), reads);
}

glm::vec3 UnitInterpolation::_extrapolated_target(const engine::Node3D* root, const glm::vec3& v,
                                                  RootMetaReads::Root& reads) const {
    // A target of another type reads as the origin, as meta_vec3 gives it.
    glm::vec3 target = reads.has(RootMetaReads::TARGET_POSITION) ? reads.vec3(RootMetaReads::TARGET_POSITION)
                                                                  : root->position();
    // Compares squared speed, which avoids a root. At or below the threshold the target is used as
    // received, so a standing unit does not creep.
    if (static_cast<double>(glm::dot(v, v)) > MOVING_VELOCITY_SQ) {
        // Without a receive time the age is 0. A target received 0.1 s ago at speed 2 moves on by
        // 0.2, and the upper clamp stops a unit from running on when snapshots stay away.
        const double received = reads.real(RootMetaReads::RECEIVED_AT, _ctx.visual_time);
        const double age = std::clamp(_ctx.visual_time - received, 0.0, SNAPSHOT_MOTION_EXTRAPOLATION_MAX_SECONDS);
        target += v * static_cast<float>(age);
    }
    return target;
}

// A moving unit travels at its own speed plus a limited catch-up, along the line to the target and
// not along its velocity. A still unit closes a fraction of the gap each frame.
glm::vec3 UnitInterpolation::step_towards(const glm::vec3& position, const glm::vec3& target, const glm::vec3& velocity,
                                          double delta) {
    const glm::vec3 to = target - position;
    const double error = glm::length(to);
    if (static_cast<double>(glm::dot(velocity, velocity)) > MOVING_VELOCITY_SQ) {
        double catchup = 0.0;
        if (error > ERROR_THRESHOLD_WORLD) {
            // Closes a share of the error that grows with delta, capped by a top catch-up speed,
            // so a large error is not made good in one jump.
            catchup = std::min(error * std::min(delta / SNAPSHOT_MOTION_CATCHUP_SECONDS, 1.0),
                               SNAPSHOT_MOTION_CATCHUP_MAX_WORLD_PER_SEC * delta);
        }
        const double step = static_cast<double>(glm::length(velocity)) * delta + catchup;
        // Landing on the target prevents overshoot, and the zero test keeps the division below
        // defined. With speed 3, delta 0.1, error 1 and no catch-up, the step is 0.3 and the root
        // covers 0.3 of the way.
        if (error <= step || error <= 0.0) return target;
        return position + to * static_cast<float>(step / error);
    }
    // The cap at 1 keeps a long frame from carrying the unit past its target.
    return position + to * static_cast<float>(std::min(delta * STILL_SMOOTHING_PER_SEC, 1.0));
}

// A missing animation_lod_enabled counts as enabled, so detail is skipped only where it was
// switched off explicitly.
bool UnitInterpolation::should_skip_mobile_interpolation_detail(const engine::Node3D* root) const {
    return _ctx.mobile_performance_mode && root != nullptr && root->visible() &&
           !root->meta_bool("animation_lod_enabled", true);
}

void UnitInterpolation::clear_mobile_low_priority_unit_effects(engine::Node3D* root) {
    if (root == nullptr) return;
    if (root->meta_bool("attack_flash_active", false)) _animation.clear_attack_flash(root);
    if (root->meta_bool("gear_upgrade_pulse_active", false)) _animation.clear_upgrade_pulse(root);
}

// Call again when roots are added, removed, shown or hidden: the list holds plain pointers and is
// not updated in between. The caller's snapshot_only_count is added to the skipped total, while
// null roots count nowhere.
void UnitInterpolation::refresh_mobile_interpolation_nodes(const std::vector<engine::Node3D*>& roots,
                                                           std::int64_t snapshot_only_count) {
    _mobile_nodes.clear();
    _mobile_skipped_node_count = 0;
    for (engine::Node3D* root : roots) {
        if (root == nullptr) continue;
        // A hidden root stays active while an effect or its death period runs: with death_until
        // 12.5 it is kept at time 12.0 and dropped at 12.5.
        const bool active = root->visible() || root->meta_bool("attack_flash_active", false) ||
                            root->meta_bool("shield_block_flash_active", false) ||
                            root->meta_bool("gear_upgrade_pulse_active", false) ||
                            CombatFeedback::has_active_passive_feedback(root) ||
                            _ctx.visual_time < root->meta_real("death_until", -1.0);
        root->set_meta("mobile_interpolation_active", active);
        if (active) {
            _mobile_nodes.push_back(root);
        } else {
            ++_mobile_skipped_node_count;
        }
    }
    _mobile_skipped_node_count += snapshot_only_count;
    _mobile_node_count = static_cast<std::int64_t>(_mobile_nodes.size());
}

void UnitInterpolation::update_unit_interpolation(double delta, const std::vector<engine::Node3D*>& roots) {
    _skipped_detail_last_frame = 0;
    _reads.begin_pass();
    if (_ctx.mobile_performance_mode) {
        // Fills the list on first use. If no root is active it stays empty, and the scan is
        // repeated next frame.
        if (_mobile_nodes.empty() && !roots.empty()) refresh_mobile_interpolation_nodes(roots, 0);
        for (engine::Node3D* root : _mobile_nodes) _visit(root, delta);
        _reads.end_pass(_mobile_nodes.size());
        return;
    }
    for (engine::Node3D* root : roots) _visit(root, delta);
    _reads.end_pass(roots.size());
}

void UnitInterpolation::_visit(engine::Node3D* root, double delta) {
    using R = RootMetaReads;
    if (root == nullptr) return;
    // Written only when it changes, so that an untouched root keeps its kept reads.
    if (_ctx.mobile_performance_mode) {
        const engine::MetaValue* skipped = root->meta("mobile_interpolation_detail_skipped");
        const bool* flag = skipped != nullptr ? std::get_if<bool>(skipped) : nullptr;
        // A missing flag or one of another type is written too. This comes before the reads are
        // taken, so they see the root after the change.
        if (flag == nullptr || *flag) root->set_meta("mobile_interpolation_detail_skipped", false);
    }
    R::Root reads = _reads.of(*root);
    const glm::vec3 v = reads.vec3(R::VELOCITY);
    const glm::vec3 target = _extrapolated_target(root, v, reads);
    if (!root->visible()) {
        // Hidden roots jump straight to the target, so they are in the right place when shown and
        // do not glide in from an old position.
        root->set_position(target);
        return;
    }
    root->set_position(step_towards(root->position(), target, v, delta));
    // The three feedback steps act only on a root with one of their effects running.
    if (update_passive_effects && _passive_effect_running(reads)) update_passive_effects(root, delta);
    // Comes after movement and passive effects, so a unit with reduced detail still moves and
    // shows those. It loses facing, flash, pulse and pose updates.
    if (should_skip_mobile_interpolation_detail(root)) {
        root->set_meta("mobile_interpolation_detail_skipped", true);
        ++_skipped_detail_last_frame;
        clear_mobile_low_priority_unit_effects(root);
        _contract.clear_unapproved_unit_body_state_if_present(root);
        return;
    }
    _contract.clear_unapproved_unit_body_state_if_present(root, reads);
    // Each step below is called only when the reads show it has something to do.
    // The checks of UnitMotion::apply_active_attack_facing, answered from the
    // kept reads rather than the root's metadata by name.
    if (!(_ctx.visual_time > reads.real(R::ATTACK_UNTIL, -1.0) && !reads.flag(R::COMBAT_STANCE))) {
        // Reached while the attack time has not passed or the combat stance is set. With an end
        // time of 5.0 the unit turns at 4.8, but at 5.2 only in combat stance.
        if (reads.has(R::ATTACK_TARGET_POSITION)) {
            UnitMotion::face_unit_toward_world(root, reads.vec3(R::ATTACK_TARGET_POSITION));
        }
    }
    if (!reads.flag(R::ATTACK_FLASH_SPAWNED) && reads.has(R::ATTACK_FLASH_AT)) _motion.maybe_spawn_attack_flash(root);
    const engine::MetaValue* stored_clip = reads.find(R::MOTION_CLIP);
    const auto* clip_text = stored_clip != nullptr ? std::get_if<std::string>(stored_clip) : nullptr;
    // No stored clip means "idle", and a value of another type gives an empty name. The view
    // points into the stored string, so that must not be rewritten before the comparison below.
    const std::string_view clip = stored_clip == nullptr ? std::string_view("idle")
                                  : clip_text != nullptr ? std::string_view(*clip_text)
                                                         : std::string_view();
    // Both tests are needed: availability was recorded for one clip name and says nothing about a
    // newly chosen clip. Until it is recorded for that one, the fallback poses the body.
    if (reads.text(R::MOTION_REAL_CLIP_KEY) == clip && reads.flag(R::MOTION_REAL_CLIP_AVAILABLE)) {
        if (_ctx.mobile_performance_mode) {
            ++_ctx.counters.pose_fallback_real_clip_skip;
            ++_ctx.counters.pose_fallback_hot_path_skip;
        }
    } else {
        _animation.apply_unit_pose_fallback(root, delta);
    }
    if (reads.flag(R::ATTACK_FLASH_ACTIVE)) _animation.update_attack_flashes(root, delta);
    if (reads.flag(R::GEAR_UPGRADE_PULSE_ACTIVE)) _animation.update_upgrade_pulses(root, delta);
}

bool UnitInterpolation::_passive_effect_running(RootMetaReads::Root& reads) {
    using R = RootMetaReads;
    // One set flag is enough. A new passive effect needs its flag in this list, or _visit will not
    // step it when it runs alone.
    for (R::Key key : {R::SHIELD_BLOCK_FLASH_ACTIVE, R::POISON_MARKER_ACTIVE, R::STUN_MARKER_ACTIVE,
                       R::CRIT_PROC_FLASH_ACTIVE, R::EVASION_PROC_FLASH_ACTIVE, R::STUN_PROC_FLASH_ACTIVE,
                       R::POISON_PROC_FLASH_ACTIVE, R::PULVERIZE_PROC_FLASH_ACTIVE, R::REFLECT_PROC_FLASH_ACTIVE}) {
        if (reads.flag(key)) return true;
    }
    return false;
}

}  // namespace qv
