/*
 * Turns the difference between a unit's last and current snapshot position into speed, facing,
 * clip choice and attack timing. update_unit_motion drives everything else and leaves its results
 * as metadata on the root, which is also where state such as the last swing number and the attack
 * window survives between snapshots. The last positions, live units and attack candidates are
 * references to containers owned elsewhere, so those must outlive this object and be current
 * before the call. Within one update the order matters: the target is stored before the unit is
 * turned, and the clip variant is chosen before its contact moment is computed.
 */
#include "presentation/units/unit_motion.hpp"

#include <algorithm>
#include <cmath>

#include "core/dict.hpp"
#include "engine/anim/animation_player.hpp"
#include "engine/scene/node3d.hpp"
#include "presentation/sfx.hpp"
#include "presentation/units/unit_animation.hpp"
#include "presentation/units/unit_animation_lookup.hpp"
#include "presentation/units/unit_context.hpp"
#include "presentation/units/unit_node_queries.hpp"

namespace qv {
namespace {

struct ContactRow {
    std::string_view clip;
    double fraction;
};
// Shares of the clip length at which the blow lands. Names are matched exactly, including case,
// and a clip not listed here uses DEFAULT_CONTACT_FRACTION.
constexpr ContactRow ATTACK_CONTACT_FRACTIONS[] = {
    {"1H_Melee_Attack_Slice_Diagonal", 0.46}, {"1H_Melee_Attack_Chop", 0.5}, {"1H_Melee_Attack_Slice_Horizontal", 0.48},
    {"1H_Melee_Attack_Stab", 0.44},           {"Block_Attack", 0.42},
};

// Null means the clip has no row, which lets schedule_attack_contact_window try a second name
// before settling for the default. The pointer refers to the static table and stays valid.
const double* fraction_of(std::string_view clip) {
    for (const ContactRow& row : ATTACK_CONTACT_FRACTIONS) {
        if (row.clip == clip) return &row.fraction;
    }
    return nullptr;
}

}  // namespace

double UnitMotion::attack_contact_fraction(std::string_view clip) {
    const double* f = fraction_of(clip);
    return f != nullptr ? *f : DEFAULT_CONTACT_FRACTION;
}

// A 1.0 s clip at 0.46 gives 0.46 s. For a 0.15 s clip, length minus margin is only 0.11, so the
// max raises the upper bound to 0.16 and the result is 0.16; without it the bounds would cross,
// which std::clamp does not allow.
double UnitMotion::contact_delay_for_length(double length, double fraction) {
    if (length <= 0.0) return ATTACK_CONTACT_DELAY;
    const double upper = std::max(CONTACT_MIN_SECONDS, length - CONTACT_END_MARGIN_SECONDS);
    return std::clamp(length * fraction, CONTACT_MIN_SECONDS, upper);
}

// Teams only rule out a target when both are known. Owners 1 and 3 both on team 2 are not opposed,
// but if either team is -1 they are, because the owners differ. A negative target owner is never
// an opponent.
bool UnitMotion::is_opposing_snapshot_owner(std::int64_t attacker_owner, std::int64_t attacker_team,
                                            std::int64_t target_owner, std::int64_t target_team) {
    if (target_owner < 0 || target_owner == attacker_owner) return false;
    if (attacker_team >= 0 && target_team >= 0 && attacker_team == target_team) return false;
    return true;
}

// Height is ignored, and the result is squared, so limits compared with it must be squared too:
// 0.0004 stands for 0.02 world units.
double UnitMotion::flat_distance_squared(const glm::vec3& a, const glm::vec3& b) {
    const double dx = static_cast<double>(a.x) - b.x;
    const double dz = static_cast<double>(a.z) - b.z;
    return dx * dx + dz * dz;
}

// Without a lookup callback each player forms a team of their own.
std::int64_t UnitMotion::team_id_for_player(std::int64_t player_id) const {
    return _ctx.team_id_for_player ? _ctx.team_id_for_player(player_id) : player_id;
}

// Reading also overwrites the stored tick, so this may run only once per root and snapshot; a
// second call would return 1. Going from tick 40 to 43 gives 3. The floor of 1 covers a first
// sighting, a repeated tick and a tick that moved backwards, and keeps the speed division away
// from zero.
std::int64_t UnitMotion::unit_motion_elapsed_ticks(engine::Node3D* root) const {
    const std::int64_t tick =
        _ctx.latest_snapshot ? Dict::get_int(_ctx.latest_snapshot(), "tick", 0) : std::int64_t{0};
    const std::int64_t previous = root->has_meta("motion_snapshot_tick") ? root->meta_int("motion_snapshot_tick", tick) : tick;
    root->set_meta("motion_snapshot_tick", tick);
    return std::max<std::int64_t>(1, tick - previous);
}

// Blends the stored facing 58% of the way towards the new direction and normalises it. From
// (1,0,0) towards (0.8,0,0.6) the mix is (0.884,0,0.348), or about (0.93,0,0.37) at unit length. A
// near-zero direction is returned unchanged and leaves the stored facing alone.
glm::vec3 UnitMotion::smoothed_unit_walk_direction(engine::Node3D* root, const glm::vec3& direction) const {
    const float sq = glm::dot(direction, direction);
    if (sq <= 0.000001f) return direction;
    const glm::vec3 next = direction / std::sqrt(sq);
    glm::vec3 answer = next;
    const glm::vec3 prev = root->meta_vec3("walk_facing_dir", glm::vec3(0.0f));
    const float prev_sq = glm::dot(prev, prev);
    if (root->has_meta("walk_facing_dir") && prev_sq > 0.000001f) {
        const glm::vec3 p = prev / std::sqrt(prev_sq);
        const double dot = std::clamp(static_cast<double>(glm::dot(p, next)), -1.0, 1.0);
        // Turns of roughly 85 degrees or more skip the blend and snap to the new direction.
        // Blending opposite directions would pass close to a zero vector.
        if (dot > WALK_DIRECTION_HARD_TURN_DOT) {
            const glm::vec3 mixed = p + (next - p) * static_cast<float>(WALK_DIRECTION_SMOOTH_ALPHA);
            const float m = glm::length(mixed);
            answer = m > 0.0f ? mixed / m : next;
        }
    }
    root->set_meta("walk_facing_dir", answer);
    return answer;
}

std::string UnitMotion::resolved_animation_clip_name(engine::Node3D* root, std::string_view hint) {
    engine::AnimationPlayer* player = _animation.lookup().unit_animation_player(root);
    const std::string name = UnitAnimationLookup::find_clip_name(player, hint);
    return name.empty() ? std::string(hint) : name;
}

// Zero stands for a missing player or clip, and makes contact_delay_for_length answer with its
// fixed delay.
double UnitMotion::animation_clip_length(engine::Node3D* root, std::string_view hint) {
    engine::AnimationPlayer* player = _animation.lookup().unit_animation_player(root);
    if (player == nullptr) return 0.0;
    const std::string name = UnitAnimationLookup::find_clip_name(player, hint);
    return name.empty() ? 0.0 : static_cast<double>(player->clip_length(name));
}

// Sets when the flash is due and how long the attack lasts, both measured from the current visual
// time. A contact at 0.5 s needs 0.5 + 0.24 + 0.08 = 0.82 s, so the 0.92 s minimum wins; a contact
// at 1.0 s stretches the window to 1.32 s.
void UnitMotion::schedule_attack_contact_window(engine::Node3D* root, std::string_view hint) {
    const std::string resolved = resolved_animation_clip_name(root, hint);
    const double length = animation_clip_length(root, hint);
    const double* f = fraction_of(resolved);
    if (f == nullptr) f = fraction_of(hint);
    const double delay = contact_delay_for_length(length, f != nullptr ? *f : DEFAULT_CONTACT_FRACTION);
    root->set_meta("attack_contact_clip", resolved);
    root->set_meta("attack_contact_delay", delay);
    root->set_meta("attack_flash_at", _ctx.visual_time + delay);
    root->set_meta("attack_until",
                   _ctx.visual_time + std::max(ATTACK_FACE_DURATION, delay + ATTACK_FLASH_LIFE + ATTACK_WINDOW_TAIL));
}

// Spawns at most one flash per swing, and only between the contact moment and the end of the
// attack window. update_unit_motion clears the spawned flag when a new swing begins. The mobile
// early return leaves the flag unset, so the flash can still appear if detail is enabled again
// within the window.
void UnitMotion::maybe_spawn_attack_flash(engine::Node3D* root) {
    if (root == nullptr) return;
    if (_ctx.mobile_performance_mode && !root->meta_bool("animation_lod_enabled", true)) return;
    if (root->meta_bool("attack_flash_spawned", false) || !root->has_meta("attack_flash_at")) return;
    const double at = root->meta_real("attack_flash_at", -1.0);
    if (at < 0.0 || at > _ctx.visual_time || _ctx.visual_time > root->meta_real("attack_until", 0.0)) return;
    root->set_meta("attack_flash_spawned", true);
    _animation.spawn_attack_flash(root);
}

std::optional<AttackTarget> UnitMotion::nearest_opposing_snapshot_target(const Json& unit, const glm::vec3& attacker) const {
    const std::int64_t owner = Dict::get_int(unit, "owner_id", -1);
    const std::int64_t team = Dict::has(unit, "team_id") ? Dict::get_int(unit, "team_id", -1) : team_id_for_player(owner);
    const std::int64_t self = Dict::get_int(unit, "id", -1);
    const AttackCandidate* best = nullptr;
    double best_d = 0.0;
    for (const AttackCandidate& c : _candidates) {
        // The id is compared only for unit candidates, so a barricade or base with the same number
        // remains eligible.
        if (c.id == self && c.source == "nearest_enemy_unit") continue;
        if (!is_opposing_snapshot_owner(owner, team, c.owner_id, c.team_id)) continue;
        const double d = flat_distance_squared(attacker, c.position);
        // The strict comparison lets the earlier candidate win when two are equally near.
        if (best == nullptr || d < best_d) {
            best = &c;
            best_d = d;
        }
    }
    if (best == nullptr) return std::nullopt;
    return AttackTarget{best->position, best->source};
}

// Gives a point to face when no enemy is found: one world unit ahead along the movement, or else
// the ordered destination. Both must be more than 0.02 units away on the ground to yield a usable
// direction.
std::optional<glm::vec3> UnitMotion::fallback_attack_direction_world_position(const Json& unit, const glm::vec3& attacker,
                                                                              const glm::vec3& move) const {
    const glm::vec3 flat(move.x, 0.0f, move.z);
    if (glm::dot(flat, flat) > 0.0004f) return attacker + glm::normalize(flat);
    if (Dict::get_bool(unit, "has_move_order", false) && _ctx.world_pos) {
        const glm::vec3 order = _ctx.world_pos(Dict::get_real(unit, "order_x", 0.0), Dict::get_real(unit, "order_y", 0.0));
        if (flat_distance_squared(order, attacker) > 0.0004) return order;
    }
    return std::nullopt;
}

// Tries the unit's named target first, then the nearest opponent, then movement or order. A named
// target that is no longer among the live units falls through to the nearest one.
std::optional<AttackTarget> UnitMotion::attack_target_world_position(const Json& unit, const glm::vec3& attacker,
                                                                     const glm::vec3& move) const {
    const std::int64_t target_id = Dict::get_int(unit, "target_unit_id", -1);
    if (target_id >= 0) {
        const auto it = _live_units.find(target_id);
        if (it != _live_units.end() && _ctx.world_pos) {
            return AttackTarget{_ctx.world_pos(Dict::get_real(it->second, "x", 0.0), Dict::get_real(it->second, "y", 0.0)),
                                "target_unit_id"};
        }
    }
    if (auto nearest = nearest_opposing_snapshot_target(unit, attacker)) return nearest;
    if (auto point = fallback_attack_direction_world_position(unit, attacker, move)) {
        return AttackTarget{*point, "movement_or_order"};
    }
    return std::nullopt;
}

void UnitMotion::update_attack_target_meta(engine::Node3D* root, const Json& unit, const glm::vec3& target,
                                           const glm::vec3& move) {
    const std::optional<AttackTarget> t = attack_target_world_position(unit, target, move);
    if (!t) {
        // apply_active_attack_facing tests for this entry, so removing it stops the unit from
        // turning towards an outdated point.
        root->remove_meta("attack_target_position");
        root->set_meta("attack_target_source", "");
        return;
    }
    root->set_meta("attack_target_position", t->position);
    root->set_meta("attack_target_source", t->source);
}

bool UnitMotion::face_unit_toward_world(engine::Node3D* root, const glm::vec3& point) {
    if (root == nullptr) return false;
    const glm::vec3 from = root->global_position();
    // Aiming at the root's own height keeps the unit upright when its target stands higher or
    // lower.
    const glm::vec3 level(point.x, from.y, point.z);
    if (flat_distance_squared(from, level) <= ATTACK_FLAT_FACE_EPSILON_SQ) return false;
    root->look_at(level);
    return true;
}

// Turns the unit only while its attack window is open or it holds a combat stance, and only if
// update_attack_target_meta has stored a position.
void UnitMotion::apply_active_attack_facing(engine::Node3D* root) {
    if (root == nullptr) return;
    if (_ctx.visual_time > root->meta_real("attack_until", -1.0) && !root->meta_bool("combat_stance_active", false)) return;
    if (!root->has_meta("attack_target_position")) return;
    face_unit_toward_world(root, root->meta_vec3("attack_target_position"));
}

void UnitMotion::update_unit_motion(std::int64_t unit_id, engine::Node3D* root, const glm::vec3& target, const Json& unit) {
    if (root == nullptr) return;
    const auto last = _last_positions.find(unit_id);
    // A unit seen for the first time is compared with its own target, so it starts with no
    // movement and zero velocity.
    const glm::vec3 previous = last != _last_positions.end() ? last->second : target;
    const glm::vec3 move = target - previous;
    const double length = glm::length(move);
    const bool moving = length > MOTION_THRESHOLD_WORLD;
    _last_positions[unit_id] = target;

    const std::int64_t elapsed = unit_motion_elapsed_ticks(root);
    // Moving 0.6 units over 2 ticks gives 0.6 * 10 / 2 = 3 units per second. Dividing by the
    // elapsed ticks keeps the speed right when snapshots are skipped.
    const double speed = length * TICK_RATE / static_cast<double>(elapsed);
    root->set_meta("motion_snapshot_received_at", _ctx.visual_time);
    root->set_meta("motion_velocity_world_per_sec", move * static_cast<float>(TICK_RATE / static_cast<double>(elapsed)));

    if (moving) {
        const glm::vec3 flat(move.x, 0.0f, move.z);
        const float flat_len = glm::length(flat);
        // Purely vertical movement has no heading, so the unit keeps its facing and a division by
        // zero is avoided.
        if (flat_len > 0.001f) {
            const glm::vec3 dir = smoothed_unit_walk_direction(root, flat / flat_len);
            const glm::vec3 at = root->global_position();
            root->look_at(at + dir);
        }
    }
    const bool stance = UnitAnimation::unit_in_combat_stance(unit, moving);
    root->set_meta("combat_stance_active", stance);
    std::string clip = UnitAnimation::clip_for_unit(unit, moving, speed);

    const std::int64_t attack_seq = Dict::get_int(unit, "attack_anim_seq", 0);
    const std::int64_t last_seq = root->meta_int("attack_anim_seq", 0);
    bool restart = false;
    if (root->meta_bool("force_motion_clip_restart", false)) {
        root->set_meta("force_motion_clip_restart", false);
        restart = true;
    }
    bool new_swing = false;
    // A reaction shows only on a standing unit and takes precedence over attacks. The swing number
    // is not stored in this branch, so a swing arriving meanwhile is still seen as new once the
    // reaction ends.
    const bool reaction = !moving && _ctx.visual_time < root->meta_real("reaction_until", -1.0);
    if (reaction) {
        clip = root->has_meta("reaction_clip") ? root->meta_string("reaction_clip") : std::string("hit");
        const std::int64_t seq = root->meta_int("reaction_anim_seq", 0);
        if (seq != root->meta_int("played_reaction_anim_seq", 0)) {
            root->set_meta("played_reaction_anim_seq", seq);
            restart = true;
        }
    } else if (attack_seq != last_seq) {
        new_swing = true;
        root->set_meta("attack_anim_seq", attack_seq);
        root->set_meta("attack_flash_spawned", false);
        clip = "attack_melee";
        restart = true;
        update_attack_target_meta(root, unit, target, move);
        apply_active_attack_facing(root);
    } else if (_ctx.visual_time < root->meta_real("attack_until", -1.0)) {
        // The swing is still running: the clip is held without a restart while the facing follows
        // the target.
        clip = "attack_melee";
        update_attack_target_meta(root, unit, target, move);
        apply_active_attack_facing(root);
    } else if (stance) {
        update_attack_target_meta(root, unit, target, move);
        apply_active_attack_facing(root);
    }
    // A fresh swing faces its target even before its window is scheduled.
    if (new_swing && root->has_meta("attack_target_position")) {
        face_unit_toward_world(root, root->meta_vec3("attack_target_position"));
    }
    root->set_meta("motion_clip", clip);
    const std::string hint = _animation.unit_variant_clip_hint(unit_id, root, clip);
    root->set_meta("motion_playback_hint", hint);
    if (new_swing) {
        if (_ctx.sfx != nullptr) _ctx.sfx->sword_swing();
        schedule_attack_contact_window(root, hint);
        // Scheduling has just opened the new attack window, so the facing check now passes even
        // without a combat stance.
        apply_active_attack_facing(root);
    }
    // This is the distance covered since the previous update, not a rate; the next entry holds the
    // rate.
    root->set_meta("motion_speed", length);
    root->set_meta("motion_speed_world_per_sec", speed);
    root->set_meta("motion_elapsed_ticks", elapsed);
    _animation.play_unit_clip(root, hint, restart);
    // The contact delay is at least 0.16 s, so a swing started in this call gets its flash from a
    // later one.
    maybe_spawn_attack_flash(root);
}

}  // namespace qv
