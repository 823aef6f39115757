#pragma once
// The unit presentation of the match scene: every snapshot's unit list
// becomes one visual root per unit under `Units` (created, rebuilt when its
// look changes, removed when the unit is gone), each with its approved body,
// finishing, motion and clips; every frame the roots glide between
// snapshots. The scene owns one of these and calls `sync_units` from its
// snapshot intake and `update_unit_interpolation` from its frame step.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "engine/scene/node_handle.hpp"
#include "presentation/gear/kvx_authored_gear_runtime.hpp"
#include "presentation/units/combat_feedback.hpp"
#include "presentation/units/unit_animation.hpp"
#include "presentation/units/unit_animation_lookup.hpp"
#include "presentation/units/unit_body_contract.hpp"
#include "presentation/units/unit_body_pool.hpp"
#include "presentation/units/unit_context.hpp"
#include "presentation/units/unit_finishing.hpp"
#include "presentation/units/unit_gear_runtime.hpp"
#include "presentation/units/unit_interpolation.hpp"
#include "presentation/units/mobile_unit_lod.hpp"
#include "presentation/units/unit_model_loader.hpp"
#include "presentation/units/unit_motion.hpp"
#include "presentation/units/unit_node_queries.hpp"
#include "presentation/units/unit_reactions.hpp"

namespace qv {
namespace engine {
class Node3D;
}

class UnitSync {
public:
    static constexpr double NORMAL_PEON_MODEL_SCALE = UnitBodyPool::NORMAL_PEON_MODEL_SCALE;
    static constexpr double SUPER_HEIGHT_PEON_RATIO = UnitBodyPool::SUPER_HEIGHT_PEON_RATIO;
    static constexpr double HERO_HEIGHT_PEON_RATIO = UnitBodyPool::HERO_HEIGHT_PEON_RATIO;
    static constexpr double ARMOR_HEALTH_VISUAL_SCALE_PER_TIER = UnitNodeQueries::ARMOR_HEALTH_VISUAL_SCALE_PER_TIER;
    static constexpr std::string_view UNIT_SCALE_CONTRACT = "normalized_peon_health_progression_v3";

    // What a unit's size is made of.
    struct UnitScale {
        double role_ratio = 1.0;
        double health_visual_scale = 1.0;
        double height_ratio = 1.0;
        double model_scale = NORMAL_PEON_MODEL_SCALE;
    };
    static UnitScale unit_scale(bool is_super, bool is_hero, const Json& loadout);

    explicit UnitSync(UnitContext& ctx);
    ~UnitSync();

    UnitContext& context() { return _ctx; }
    // Replaces the gear seam (the authored gear runtime by default).
    void set_gear_runtime(UnitGearRuntime& gear) { _finishing.set_gear_runtime(gear); }

    void sync_units(const Json& snapshot);
    void rebuild_snapshot_attack_lookup(const Json& snapshot);
    engine::Node3D* build_unit_visual(std::string_view race_id, const Json& loadout, bool is_super, std::int64_t owner_id,
                                      bool build_full_body = true, bool is_hero = false, std::string_view hero_id = {},
                                      std::int64_t team_id = -1);
    void unit_remove(std::int64_t unit_id);
    void update_unit_interpolation(double delta);
    // Phones: realises at most one queued unit body; the frame loop calls it once a frame.
    void realize_next_mobile_unit_body() { _lod.realize_next_body(); }
    // Frees every unit root and empties the body pool (scene exit).
    void clear();
    // Device tests: every unit root goes at the end of the frame and the
    // table, realisation queue, interpolation list and per-unit memories are
    // emptied at once; the body pool stays.
    void clear_unit_visuals_for_mobile_smoke();

    engine::Node3D* unit_node(std::int64_t unit_id) const;
    std::vector<engine::Node3D*> unit_roots() const;
    const std::map<std::int64_t, engine::NodeHandle>& unit_nodes() const { return _unit_nodes; }
    const std::map<std::int64_t, glm::vec3>& unit_last_positions() const { return _unit_last_positions; }
    // The live units of the last snapshot by id, each with its "x" and "y".
    const std::map<std::int64_t, Json>& snapshot_live_units_by_id() const { return _snapshot_live_units_by_id; }
    const std::vector<AttackCandidate>& snapshot_attack_target_candidates() const { return _candidates; }

    UnitModelLoader& loader() { return _loader; }
    UnitBodyContract& contract() { return _contract; }
    UnitBodyPool& pool() { return _pool; }
    UnitFinishing& finishing() { return _finishing; }
    UnitAnimationLookup& lookup() { return _lookup; }
    UnitAnimation& animation() { return _animation; }
    UnitMotion& motion() { return _motion; }
    UnitInterpolation& interpolation() { return _interpolation; }
    CombatFeedback& feedback() { return _feedback; }
    UnitReactions& reactions() { return _reactions; }
    MobileUnitLod& lod() { return _lod; }

private:
    // A vanished unit's death window: true while its root stays.
    bool _update_unit_death_reaction(std::int64_t unit_id, engine::Node3D* root) {
        return _reactions.update_unit_death_reaction(unit_id, root);
    }

    UnitContext& _ctx;
    UnitModelLoader _loader;
    UnitBodyContract _contract;
    // Dresses every new prepared body; gear models come through the loader's cache.
    KvxAuthoredGearRuntime _authored_gear;
    UnitBodyPool _pool;
    UnitFinishing _finishing;
    UnitAnimationLookup _lookup;
    UnitAnimation _animation;
    std::map<std::int64_t, engine::NodeHandle> _unit_nodes;
    std::map<std::int64_t, glm::vec3> _unit_last_positions;
    std::map<std::int64_t, std::int64_t> _unit_last_hp;
    std::map<std::int64_t, std::int64_t> _unit_last_shield_block_seq;
    std::map<std::int64_t, Json> _unit_last_passive_proc_sequences;
    std::map<std::int64_t, Json> _snapshot_live_units_by_id;
    std::vector<AttackCandidate> _candidates;
    UnitMotion _motion;
    UnitInterpolation _interpolation;
    CombatFeedback _feedback;
    UnitReactions _reactions;
    MobileUnitLod _lod;
};

}  // namespace qv
