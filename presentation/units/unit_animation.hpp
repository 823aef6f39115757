#pragma once
// Turns a semantic clip ("idle", "walk", "run", "guard", "attack_melee",
// "hit", "block", "death") into a clip the body really has and plays it: the
// armed clip first, else a variant picked by a per-unit seed so neighbours do
// not move in step, through the body's blend tree or its animation player,
// with loop mode, cross-fade and a speed that follows the ground speed. A
// body without a clip for what it does gets a small procedural pose instead.
// Also spawns, fades and clears the flash at a sword swing's contact.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"

namespace qv {
namespace engine {
class Node3D;
}
struct UnitContext;
class UnitAnimationLookup;

class UnitAnimation {
public:
    static constexpr double LOCOMOTION_RUN_THRESHOLD_WORLD_PER_SEC = 1.35;
    static constexpr float LOCOMOTION_BLEND_SECONDS = 0.12f;
    static constexpr float ONE_SHOT_BLEND_SECONDS = 0.05f;
    static constexpr double WALK_ANIM_REFERENCE_WORLD_PER_SEC = 0.89;
    static constexpr double WALK_ANIM_SPEED_MIN = 0.65;
    static constexpr double WALK_ANIM_SPEED_MAX = 1.55;
    static constexpr double RUN_ANIM_REFERENCE_WORLD_PER_SEC = 4.55;
    static constexpr double RUN_ANIM_SPEED_MIN = 0.3;
    static constexpr double RUN_ANIM_SPEED_MAX = 3.0;
    static constexpr double ATTACK_FLASH_LIFE = 0.24;

    UnitAnimation(UnitContext& ctx, UnitAnimationLookup& lookup) : _ctx(ctx), _lookup(lookup) {}

    // The armed clip the packaged bodies carry for a semantic; the semantic itself otherwise.
    static std::string clip_for_semantic(std::string_view semantic);
    static std::string clip_for_unit(const Json& unit, bool moving, double speed = 0.0);
    static bool unit_in_combat_stance(const Json& unit, bool moving);
    // The variant list of a semantic (attack lists by race).
    static std::vector<std::string> variants_for(std::string_view semantic, std::string_view race_id);

    std::string first_available_clip_variant(engine::Node3D* root, const std::vector<std::string>& variants,
                                             std::int64_t seed, std::string_view fallback);
    std::string unit_variant_clip_hint(std::int64_t unit_id, engine::Node3D* root, std::string_view semantic);
    void play_unit_clip(engine::Node3D* root, std::string_view hint, bool force_restart = false);
    static double unit_animation_speed_scale(const engine::Node3D* root, std::string_view hint);
    static void mark_motion_real_clip_state(engine::Node3D* root, bool has_real_clip, std::string_view fallback_key = {});
    static bool motion_real_clip_available(const engine::Node3D* root, std::string_view semantic);
    void apply_unit_pose_fallback(engine::Node3D* root, double delta);

    engine::Node3D* attack_flash_parent(engine::Node3D* root);
    void spawn_attack_flash(engine::Node3D* root);
    void update_attack_flashes(engine::Node3D* root, double delta);
    void clear_attack_flash(engine::Node3D* root);
    static void set_attack_flash_alpha(engine::Node3D* node, float alpha);
    // The ring that marks a unit whose look just changed (a gear upgrade).
    void spawn_upgrade_pulse(engine::Node3D* root);
    void update_upgrade_pulses(engine::Node3D* root, double delta);
    void clear_upgrade_pulse(engine::Node3D* root);
    static constexpr double GEAR_UPGRADE_PULSE_LIFE = 0.72;

    UnitAnimationLookup& lookup() { return _lookup; }

private:
    engine::Node3D* _flash_of(engine::Node3D* root);
    void _add_attack_flash_segments(engine::Node3D* flash);
    UnitContext& _ctx;
    UnitAnimationLookup& _lookup;
};

}  // namespace qv
