/*
 * Chooses the clip for a unit's motion, plays it, poses the body by calculation when there is no
 * real clip, and runs the short attack flash. Snapshot state becomes a semantic name such as
 * "guard", which `play_unit_clip` resolves and offers first to the animation tree, then to the
 * player. The outcome is written to the root's `motion_real_clip_*` metadata, where
 * `apply_unit_pose_fallback` reads it to decide whether it has to move the body itself. Flash
 * state lives in metadata as well: the root holds the node handle and an active flag, the flash
 * its remaining life. Upgrade pulses are handed on to `CombatFeedback`.
 */
#include "presentation/units/unit_animation.hpp"

#include <algorithm>
#include <cmath>

#include "core/dict.hpp"
#include "engine/anim/animation_player.hpp"
#include "engine/resource/material.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/units/animation_state_tree.hpp"
#include "presentation/units/combat_feedback.hpp"
#include "presentation/units/unit_animation_lookup.hpp"
#include "presentation/units/unit_context.hpp"
#include "presentation/units/unit_node_queries.hpp"
#include "presentation/world/battlefield_world.hpp"

namespace qv {
namespace {

constexpr double DEG = 3.14159265358979323846 / 180.0;

// In these lists the order matters: the search begins at an index taken from a seed and goes on
// from there, so the first name is not always tried first.
const std::vector<std::string> WALK_CLIP_VARIANTS = {"Walking_A"};
const std::vector<std::string> RUN_CLIP_VARIANTS = {"Running_A"};
const std::vector<std::string> GUARD_CLIP_VARIANTS = {"Blocking", "Block"};
const std::vector<std::string> BLOCK_CLIP_VARIANTS = {"Block_Hit", "Block", "Blocking"};
const std::vector<std::string> HIT_CLIP_VARIANTS = {"Hit_A", "Hit_B"};
const std::vector<std::string> DEATH_CLIP_VARIANTS = {"Death_A", "Death_B"};
const std::vector<std::string> ATTACK_MELEE_CLIP_VARIANTS = {
    "1H_Melee_Attack_Stab", "1H_Melee_Attack_Chop", "1H_Melee_Attack_Slice_Diagonal",
    "1H_Melee_Attack_Slice_Horizontal"};

// Adds the common prefix, so "Stab" becomes "1H_Melee_Attack_Stab".
std::vector<std::string> attack_list(std::initializer_list<const char*> shorts) {
    std::vector<std::string> out;
    for (const char* s : shorts) out.push_back(std::string("1H_Melee_Attack_") + s);
    return out;
}

// A name listed twice is the starting choice for more seeds: "Stab" opens the human list for
// remainders 0 and 2 of 5. The lists are static, so the returned pointer stays valid; an unknown
// race gives null and the caller takes the common list.
const std::vector<std::string>* attack_variants_by_race(std::string_view race) {
    static const std::vector<std::string> human = attack_list({"Stab", "Slice_Diagonal", "Stab", "Chop", "Slice_Horizontal"});
    static const std::vector<std::string> dwarf = attack_list({"Chop", "Stab", "Chop", "Slice_Diagonal", "Slice_Horizontal"});
    static const std::vector<std::string> elf = attack_list({"Stab", "Stab", "Slice_Diagonal", "Chop", "Slice_Horizontal"});
    static const std::vector<std::string> orc = attack_list({"Chop", "Stab", "Chop", "Slice_Diagonal", "Slice_Horizontal"});
    if (race == "human") return &human;
    if (race == "dwarf") return &dwarf;
    if (race == "elf") return &elf;
    if (race == "orc") return &orc;
    return nullptr;
}

// Tests semantic names, not clip names: "Idle_Armed" loops because the motion it plays for is
// "idle" or "guard".
bool is_looping(std::string_view semantic) {
    return semantic == "idle" || semantic == "walk" || semantic == "run" || semantic == "guard";
}

bool is_one_shot_blend(std::string_view semantic) {
    return semantic == "attack_melee" || semantic == "hit" || semantic == "block" || semantic == "death";
}

// One moment of a calculated pose. `phase_speed` is in radians per second, since the phase goes
// straight into a sine; `height` is an offset along y from the body's base position.
struct PoseRow {
    double phase_speed;
    double height;
    glm::dvec3 angles_deg;  // about x, y, z
};

// `phase_speed` depends on the clip and `passive_guard` alone, never on the phase, and the caller
// relies on this to ask for the speed before it advances the phase. For "walk" at phase pi/2 the
// sine is 1, so the body rises 0.055 and tilts 2.8 degrees about x and about 2.47 about z.
PoseRow pose_for(std::string_view clip, double phase, double visual_time, bool passive_guard) {
    const double s = std::sin(phase);
    if (clip == "walk" || clip == "run") return {9.5, 0.055 * s, {2.8 * s, 0.0, 3.5 * std::sin(phase / 2.0)}};
    // The lower half of the sine is cut off for the height, so an attacking body rises but does
    // not sink below its base.
    if (clip == "attack_melee") return {14.0, 0.035 * std::max(0.0, s), {-7.0 + 5.5 * s, 9.0 * s, -5.0 * s}};
    if (clip == "hit") return {7.0, 0.0, {6.0 * s, 0.0, 5.0 * std::sin(0.7 * phase)}};
    if (clip == "guard" || (clip == "block" && passive_guard)) return {4.4, 0.01, {-2.0, 0.0, 1.4 * std::sin(0.6 * phase)}};
    if (clip == "block") return {8.0, 0.015, {-5.0, 0.0, 3.0 * s}};
    // A fixed pose: the body lies tilted and lowered, and the advancing phase changes nothing.
    if (clip == "death") return {3.0, -0.34, {58.0, 0.0, 14.0}};
    // Idle and unknown names sway with the shared visual time instead of the unit's own phase.
    return {4.2, 0.012 * std::sin(2.0 * visual_time), {0.0, 0.0, 0.0}};
}

// Metadata that is present wins even when it is an empty text; the fallback serves a root without
// the key.
std::string motion_clip_of(const engine::Node3D* root, std::string_view fallback) {
    return root->has_meta("motion_clip") ? root->meta_string("motion_clip") : std::string(fallback);
}

}  // namespace

std::string UnitAnimation::clip_for_semantic(std::string_view semantic) {
    if (semantic == "idle" || semantic == "guard") return "Idle_Armed";
    if (semantic == "walk") return "Walking_Armed";
    if (semantic == "run") return "Running_Armed";
    if (semantic == "block") return "Block";
    if (semantic == "attack_melee") return "1H_Melee_Attack_Chop";
    if (semantic == "hit") return "Hit_A";
    if (semantic == "death") return "Death_A";
    return std::string(semantic);
}

// Moving, dead or stunned units are never in stance. A snapshot without "hp" counts as alive, and
// target id 0 is a valid target because -1 is the default for none.
bool UnitAnimation::unit_in_combat_stance(const Json& unit, bool moving) {
    if (moving || Dict::get_int(unit, "hp", 1) <= 0 || Dict::get_bool(unit, "stunned", false)) return false;
    if (Dict::get_int(unit, "target_unit_id", -1) >= 0) return true;
    return Dict::get_real(unit, "attack_cooldown", 0.0) > 0.0;
}

// The order decides: a stun shows "hit" even while moving, and "guard" needs a standing unit
// because the stance test rejects movement. "death" is not chosen here; a standing unit with 0 hp
// gets "idle".
std::string UnitAnimation::clip_for_unit(const Json& unit, bool moving, double speed) {
    if (Dict::get_bool(unit, "stunned", false)) return "hit";
    if (unit_in_combat_stance(unit, moving)) return "guard";
    if (!moving) return "idle";
    return speed >= LOCOMOTION_RUN_THRESHOLD_WORLD_PER_SEC ? "run" : "walk";
}

// The race matters for "attack_melee" alone. A semantic without a list, such as "idle", gives an
// empty one, which the search answers with its fallback.
std::vector<std::string> UnitAnimation::variants_for(std::string_view semantic, std::string_view race_id) {
    if (semantic == "walk") return WALK_CLIP_VARIANTS;
    if (semantic == "run") return RUN_CLIP_VARIANTS;
    if (semantic == "guard") return GUARD_CLIP_VARIANTS;
    if (semantic == "block") return BLOCK_CLIP_VARIANTS;
    if (semantic == "hit") return HIT_CLIP_VARIANTS;
    if (semantic == "death") return DEATH_CLIP_VARIANTS;
    if (semantic == "attack_melee") {
        const std::vector<std::string>* by_race = attack_variants_by_race(race_id);
        return by_race != nullptr ? *by_race : ATTACK_MELEE_CLIP_VARIANTS;
    }
    return {};
}

std::string UnitAnimation::first_available_clip_variant(engine::Node3D* root, const std::vector<std::string>& variants,
                                                        std::int64_t seed, std::string_view fallback) {
    if (variants.empty()) return std::string(fallback);
    const auto n = static_cast<std::int64_t>(variants.size());
    // The second modulo keeps the start in range for negative seeds: with seed -1 and 5 variants,
    // -1 % 5 is -1, plus 5 is 4, so the search starts at index 4.
    const std::int64_t start = ((seed % n) + n) % n;
    // Goes round the whole list once, so a clip the root does have is found wherever the seed
    // starts.
    for (std::int64_t i = 0; i < n; ++i) {
        const std::string& v = variants[static_cast<std::size_t>((start + i) % n)];
        if (_lookup.has_real_clip(root, v)) return v;
    }
    // The fallback is returned without a check that such a clip exists; callers here pass the
    // semantic name.
    return std::string(fallback);
}

// Turns a semantic into the clip to ask for, with the armed or standard clip first and the
// variants after it. The unit id is the seed, so neighbouring units differ while one unit keeps
// its walk, run, guard or death variant as long as the same clips are there.
std::string UnitAnimation::unit_variant_clip_hint(std::int64_t unit_id, engine::Node3D* root, std::string_view semantic) {
    if (semantic == "idle" || semantic == "walk" || semantic == "run" || semantic == "guard") {
        const std::string armed = clip_for_semantic(semantic);
        if (_lookup.has_real_clip(root, armed)) return armed;
    }
    const std::string race = root != nullptr ? root->meta_string("race_id") : std::string();
    const std::int64_t attack_seq = root != nullptr ? root->meta_int("attack_anim_seq", 0) : 0;
    const std::int64_t reaction_seq = root != nullptr ? root->meta_int("reaction_anim_seq", 0) : 0;
    if (semantic == "walk" || semantic == "run" || semantic == "guard" || semantic == "death") {
        return first_available_clip_variant(root, variants_for(semantic, race), unit_id, semantic);
    }
    if (semantic == "attack_melee") {
        if (_lookup.has_real_clip(root, "1H_Melee_Attack_Chop")) return "1H_Melee_Attack_Chop";
        // The sequence number moves the start with each new value: unit 7 with sequence 3 gives
        // seed 10, which is index 0 of a five-name list. This is reached when the chop clip is
        // missing.
        return first_available_clip_variant(root, variants_for(semantic, race), unit_id + attack_seq, semantic);
    }
    if (semantic == "block") {
        if (_lookup.has_real_clip(root, "Block")) return "Block";
        return first_available_clip_variant(root, BLOCK_CLIP_VARIANTS, unit_id + reaction_seq, semantic);
    }
    if (semantic == "hit") return first_available_clip_variant(root, HIT_CLIP_VARIANTS, unit_id + reaction_seq, semantic);
    return std::string(semantic);
}

// The key stored is the motion's semantic, not the name of the clip that played, because
// `motion_real_clip_available` compares it with a semantic.
void UnitAnimation::mark_motion_real_clip_state(engine::Node3D* root, bool has_real_clip, std::string_view fallback_key) {
    if (root == nullptr) return;
    std::string key = root->meta_string("motion_clip");
    if (key.empty()) key = std::string(fallback_key);
    root->set_meta("motion_real_clip_key", key);
    root->set_meta("motion_real_clip_available", has_real_clip);
}

// The key must match as well as the flag: once `motion_clip` changes, the answer for the new
// motion is false until it has been marked itself.
bool UnitAnimation::motion_real_clip_available(const engine::Node3D* root, std::string_view semantic) {
    return root != nullptr && root->meta_text("motion_real_clip_key") == semantic &&
           root->meta_bool("motion_real_clip_available", false);
}

// Fits the step rate of walk and run to the ground speed, within the limits of each gait. Other
// motions, and a speed of 0.01 or less, play at normal rate. The root's own `motion_clip` goes
// before the hint.
double UnitAnimation::unit_animation_speed_scale(const engine::Node3D* root, std::string_view hint) {
    if (root == nullptr) return 1.0;
    const std::string semantic = motion_clip_of(root, hint);
    const double speed = root->meta_real("motion_speed_world_per_sec", 0.0);
    if (semantic == "walk" || semantic == "run") {
        if (speed <= 0.01) return 1.0;
        if (semantic == "walk") {
            return std::clamp(speed / WALK_ANIM_REFERENCE_WORLD_PER_SEC, WALK_ANIM_SPEED_MIN, WALK_ANIM_SPEED_MAX);
        }
        return std::clamp(speed / RUN_ANIM_REFERENCE_WORLD_PER_SEC, RUN_ANIM_SPEED_MIN, RUN_ANIM_SPEED_MAX);
    }
    return 1.0;
}

void UnitAnimation::play_unit_clip(engine::Node3D* root, std::string_view hint, bool force_restart) {
    if (root == nullptr) return;
    // Returns before any metadata is touched, so a unit whose animation is switched off keeps its
    // last mark. A root without the key counts as enabled.
    if (_ctx.mobile_performance_mode && !root->meta_bool("animation_lod_enabled", true)) return;
    engine::AnimationPlayer* player = _lookup.unit_animation_player(root);
    std::string clip;
    if (player != nullptr) {
        clip = _lookup.find_clip_name_for_root(root, player, hint);
        // A hint without a clip falls back to idle, so the player still has something to run.
        if (clip.empty()) clip = _lookup.find_clip_name_for_root(root, player, "idle");
    }
    if (AnimationStateTree* tree = _lookup.unit_animation_tree(root)) {
        // The tree may know the motion by its semantic name or by the resolved clip name, so the
        // second is tried when it differs.
        if (UnitAnimationLookup::try_play_animation_tree(tree, hint, force_restart) ||
            (!clip.empty() && clip != hint && UnitAnimationLookup::try_play_animation_tree(tree, clip, force_restart))) {
            mark_motion_real_clip_state(root, true, hint);
            return;
        }
        // The tree took neither name, so it is switched off before the player is used.
        tree->active = false;
    }
    if (player == nullptr || clip.empty()) {
        mark_motion_real_clip_state(root, false, hint);
        return;
    }
    // An idle clip standing in for the hint is marked as real too, which keeps the calculated pose
    // off while the player drives the body.
    mark_motion_real_clip_state(root, true, hint);
    player->set_speed_scale(static_cast<float>(unit_animation_speed_scale(root, hint)));
    const std::string semantic = motion_clip_of(root, hint);
    player->set_loop_mode(clip, is_looping(semantic) ? engine::LoopMode::linear : engine::LoopMode::none);
    // A clip that is already running is left alone, so repeated calls for the same motion do not
    // restart it; its speed and loop mode have been refreshed above all the same.
    if (force_restart || player->current_clip() != clip || !player->is_playing()) {
        const float blend = force_restart || is_one_shot_blend(semantic) ? ONE_SHOT_BLEND_SECONDS : LOCOMOTION_BLEND_SECONDS;
        player->play(clip, blend);
        // Makes a repeated one-shot, such as a second attack with the same clip, begin at its
        // start.
        if (force_restart) player->seek(0.0f, true);
    }
}

// Moves the body by calculation while the current motion has no real clip. It asks the metadata
// first, then the lookup, and stores a positive answer so that the next call can stop at the
// metadata.
void UnitAnimation::apply_unit_pose_fallback(engine::Node3D* root, double delta) {
    if (root == nullptr || _ctx.tree == nullptr) return;
    const std::string clip = motion_clip_of(root, "idle");
    if (motion_real_clip_available(root, clip)) {
        if (_ctx.mobile_performance_mode) ++_ctx.counters.pose_fallback_real_clip_skip;
        return;
    }
    if (_lookup.has_real_clip(root, clip)) {
        mark_motion_real_clip_state(root, true, clip);
        if (_ctx.mobile_performance_mode) ++_ctx.counters.pose_fallback_real_clip_skip;
        return;
    }
    // A negative mark does not end the search: the lookup is asked again on the next call, so a
    // clip that turns up later takes over.
    mark_motion_real_clip_state(root, false, clip);
    engine::Node3D* body = UnitNodeQueries::cached_node(*_ctx.tree, root, "body_node");
    // The pose is written as the body's local transform, so it is applied to a direct child of the
    // root alone.
    if (body == nullptr || body->parent() != root) return;
    if (_ctx.mobile_performance_mode) ++_ctx.counters.pose_fallback_apply;
    engine::Transform3D base;
    const engine::MetaValue* stored = body->meta("pose_base_transform");
    const Json* j = stored != nullptr ? std::get_if<Json>(stored) : nullptr;
    if (j == nullptr || !UnitNodeQueries::transform_from_json(*j, base)) {
        // The rest transform is saved before the first pose is written. Each pose starts from it;
        // starting from the current transform would add tilt upon tilt. It is kept on the body, so
        // another body saves its own.
        base = body->transform();
        body->set_meta("pose_base_transform", UnitNodeQueries::transform_to_json(base));
    }
    // A "block" whose reaction time has run out while the unit is still in stance settles into the
    // calmer guard pose.
    const bool passive_guard = clip == "block" && root->meta_bool("combat_stance_active", false) &&
                               _ctx.visual_time >= root->meta_real("reaction_until", 0.0);
    double phase = root->meta_real("pose_phase", 0.0);
    // Read for its speed alone; the pose itself is taken after the phase has advanced. For "walk",
    // a delta of 0.1 adds 0.95 to the phase.
    const PoseRow probe = pose_for(clip, phase, _ctx.visual_time, passive_guard);
    phase += delta * probe.phase_speed;
    root->set_meta("pose_phase", phase);
    const PoseRow row = pose_for(clip, phase, _ctx.visual_time, passive_guard);
    const glm::vec3 rad = glm::vec3(row.angles_deg * DEG);
    engine::Transform3D posed = base;
    // Multiplied on the right, the tilt turns about the body's own axes, while the height below is
    // added along the y axis of the root.
    posed.basis = base.basis * engine::basis_from_euler(rad);
    posed.origin = base.origin + glm::vec3(0.0f, static_cast<float>(row.height), 0.0f);
    body->set_transform(posed);
}

// Finds the node a flash hangs on once and keeps its handle on the root. The search may answer the
// root itself, which `spawn_attack_flash` takes to mean that there is no socket.
engine::Node3D* UnitAnimation::attack_flash_parent(engine::Node3D* root) {
    if (root == nullptr || _ctx.tree == nullptr) return root;
    if (engine::Node3D* cached = UnitNodeQueries::cached_node(*_ctx.tree, root, "attack_flash_parent_node")) return cached;
    engine::Node3D* body = UnitNodeQueries::cached_node(*_ctx.tree, root, "body_node");
    engine::Node3D* parent = UnitNodeQueries::resolve_attack_flash_parent(root, body);
    root->set_meta("attack_flash_parent_node", parent->handle());
    return parent;
}

// The search by name covers a root whose stored handle finds nothing, and stores the handle it
// finds for later calls.
engine::Node3D* UnitAnimation::_flash_of(engine::Node3D* root) {
    if (engine::Node3D* cached = UnitNodeQueries::cached_node(*_ctx.tree, root, "attack_flash_node")) return cached;
    engine::Node3D* found = root->find_child("AttackFlash", true);
    if (found != nullptr) root->set_meta("attack_flash_node", found->handle());
    return found;
}

void UnitAnimation::_add_attack_flash_segments(engine::Node3D* flash) {
    CombatFeedback(_ctx).add_attack_flash_segments(flash);
}

void UnitAnimation::spawn_attack_flash(engine::Node3D* root) {
    if (root == nullptr || _ctx.tree == nullptr) return;
    // Removes the previous flash first, so a root has one at a time and a quick second attack
    // starts with full life.
    clear_attack_flash(root);
    engine::Node3D* parent = attack_flash_parent(root);
    auto* flash = _ctx.tree->create<engine::Node3D>("AttackFlash");
    flash->set_meta("life", ATTACK_FLASH_LIFE);
    flash->set_meta("max_life", ATTACK_FLASH_LIFE);
    const bool on_socket = parent != root;
    flash->set_meta("socket_attached", on_socket);
    // The two placements are local to different parents: a small offset on the socket, or a point
    // at chest height in front of the root.
    if (on_socket) {
        flash->set_position(glm::vec3(0.0f, 0.018f, 0.27f));
        flash->set_rotation_degrees(glm::vec3(7.0f, -4.0f, -16.0f));
    } else {
        flash->set_position(glm::vec3(0.0f, 0.94f, -0.54f));
        flash->set_rotation_degrees(glm::vec3(-14.0f, 0.0f, -26.0f));
    }
    parent->add_child(flash);
    root->set_meta("attack_flash_node", flash->handle());
    root->set_meta("attack_flash_active", true);
    _add_attack_flash_segments(flash);
    // Comes after the segments have been added, so they are already below the flash when the
    // budget is applied.
    BattlefieldWorld::apply_mobile_geometry_budget(flash, _ctx.mobile_performance_mode);
}

// Ages the flash by `delta`, then spins, grows and fades it. The active flag lets roots without a
// flash leave at the first test, before any node search.
void UnitAnimation::update_attack_flashes(engine::Node3D* root, double delta) {
    if (root == nullptr || _ctx.tree == nullptr || !root->meta_bool("attack_flash_active", false)) return;
    engine::Node3D* flash = _flash_of(root);
    if (flash == nullptr) {
        // The flash has gone by another way; dropping the flag stops later calls from searching
        // for it again.
        root->set_meta("attack_flash_active", false);
        return;
    }
    const double life = flash->meta_real("life", 0.0) - delta;
    flash->set_meta("life", life);
    if (life <= 0.0) {
        if (flash->parent() != nullptr) flash->parent()->remove_child(flash);
        _ctx.tree->queue_free(flash);
        root->set_meta("attack_flash_active", false);
        root->set_meta("attack_flash_node", engine::NodeHandle{});
        return;
    }
    const double max_life = flash->meta_real("max_life", ATTACK_FLASH_LIFE);
    // Runs from 1 for a new flash to 0 at its end; a stored maximum of zero gives 0 instead of a
    // division by zero.
    const double fade = std::clamp(max_life > 0.0 ? life / max_life : 0.0, 0.0, 1.0);
    // Half a turn a second: a delta of 1/60 turns the flash 3 degrees.
    const glm::mat3 spin = engine::basis_from_euler(glm::vec3(0.0f, 0.0f, static_cast<float>(180.0 * DEG * delta)));
    engine::Transform3D t = flash->transform();
    // Takes the scale of the last call out of the basis before turning it; the scale for this call
    // is set afterwards.
    t.basis = engine::orthonormalize(t.basis) * spin;
    flash->set_transform(t);
    // Grows from 0.56 to 0.68 while the alpha falls from 0.34 to 0; at half life they are 0.62 and
    // 0.17.
    flash->set_scale(glm::vec3(static_cast<float>(0.56 + (1.0 - fade) * 0.12)));
    set_attack_flash_alpha(flash, static_cast<float>(0.34 * fade));
}

// Does not look at the active flag, so it also removes a flash whose flag has already been
// dropped. With no flash present it just resets the metadata.
void UnitAnimation::clear_attack_flash(engine::Node3D* root) {
    if (root == nullptr || _ctx.tree == nullptr) return;
    if (engine::Node3D* flash = _flash_of(root)) {
        // Detached at once so that a new flash of this frame is the only one found.
        if (flash->parent() != nullptr) flash->parent()->remove_child(flash);
        _ctx.tree->queue_free(flash);
    }
    root->set_meta("attack_flash_active", false);
    root->set_meta("attack_flash_node", engine::NodeHandle{});
}

void UnitAnimation::set_attack_flash_alpha(engine::Node3D* node, float alpha) {
    CombatFeedback::set_attack_flash_alpha(node, alpha);
}

// The `CombatFeedback` object lasts for this one call, so nothing about a pulse can be kept in it
// between the spawn, update and clear calls.
void UnitAnimation::spawn_upgrade_pulse(engine::Node3D* root) { CombatFeedback(_ctx).spawn_upgrade_pulse(root); }

void UnitAnimation::update_upgrade_pulses(engine::Node3D* root, double delta) {
    CombatFeedback(_ctx).update_upgrade_pulses(root, delta);
}

void UnitAnimation::clear_upgrade_pulse(engine::Node3D* root) { CombatFeedback(_ctx).clear_upgrade_pulse(root); }

}  // namespace qv
