#pragma once
// Which units a phone draws. At every unit sync the units are ranked by a
// priority class (selected first, then own units, supers near the focus,
// fighting units near the focus, and so on), and the per-sync budgets of the
// pressure tier hand out shown and animated slots in that order: every shown
// unit is a full animated body, the rest are hidden, and far idle ordinary
// units keep no root at all (snapshot only). New roots do not load their
// body during the sync: they wait in a realisation queue from which the
// frame loop realises one body a frame, the most important first.
//
// Outside mobile performance mode every unit is shown and animated.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "engine/scene/node_handle.hpp"

namespace qv {
namespace engine {
class Node3D;
}
struct UnitContext;
class MobilePressureGovernor;
class UnitBodyContract;
class UnitBodyPool;
class UnitFinishing;
class UnitAnimationLookup;

// The level-of-detail decision for one unit at one sync.
struct MobileLodDecision {
    double distance_mu = 0.0;
    bool visible = true;
    bool animated = true;
    bool in_combat = false;
    Json to_json() const;
};

// The registry of the unit sync that this class reads and writes.
struct MobileUnitRegistry {
    std::map<std::int64_t, engine::NodeHandle>& unit_nodes;
    std::map<std::int64_t, glm::vec3>& last_positions;
    std::map<std::int64_t, std::int64_t>& last_hp;
    std::map<std::int64_t, std::int64_t>& last_shield_block_seq;
    std::map<std::int64_t, Json>& last_passive_proc_sequences;
};

class MobileUnitLod {
public:
    static constexpr int MOBILE_FULL_BODY_REALIZATIONS_PER_FRAME = 1;
    // Queue rank of an entry without a valid id: last.
    static constexpr int INVALID_ID_PRIORITY = 2147483647;
    static constexpr std::string_view DISTANCE_KEY = "_mobile_lod_distance_mu";
    static constexpr std::string_view COMBAT_KEY = "_mobile_lod_in_combat";
    static constexpr std::string_view PRIORITY_KEY = "_mobile_lod_priority";
    static constexpr std::string_view FORCED_KEY = "_mobile_smoke_required_animation";
    static constexpr std::array<std::string_view, 6> PROC_IDS = {"crit", "evasion", "stun", "poison", "pulverize", "reflect"};

    // What a priority class is made of.
    struct PriorityFacts {
        bool forced = false;
        bool selected = false;
        bool own = false;
        bool is_super = false;
        bool in_combat = false;
        double distance_mu = 0.0;
    };
    // The class of a unit (0 first; there is no class 4) for the given radii.
    static int priority_class(const PriorityFacts& facts, double visible_radius_mu, double animated_radius_mu);
    // In combat by the snapshot alone: a target, or an attack cooling down.
    static bool snapshot_in_combat(const Json& unit);

    MobileUnitLod(UnitContext& ctx, MobileUnitRegistry registry, UnitBodyContract& contract, UnitBodyPool& pool,
                  UnitFinishing& finishing, UnitAnimationLookup& lookup);

    // Frees a hidden root's proc flashes and status markers (the combat
    // feedback); unset, nothing to free.
    std::function<void(engine::Node3D*)> clear_passive_effects;

    // ---- the sync ----
    // Resets the per-sync budgets and counters.
    void begin_sync(std::size_t snapshot_unit_count);
    // In mobile performance mode: deep copies with cached distance, combat
    // flag and class, sorted by `sort_before` when two or more; otherwise the
    // array itself. The answer lives until the next call.
    const Json& prepare_snapshot_units(const Json& units);
    // Counts any value it has to compute, as the getters below do.
    bool sort_before(const Json& a, const Json& b);
    // The cached values of a prepared unit, computed (and counted) when absent.
    double unit_distance_mu(const Json& unit);
    bool unit_in_combat(const Json& unit);
    int unit_priority(const Json& unit);
    // The decision for a unit; consumes the budgets.
    MobileLodDecision decide(std::int64_t unit_id, const Json& unit, const engine::Node3D* root);
    void apply_decision(engine::Node3D* root, const MobileLodDecision& decision);
    bool should_keep_snapshot_only(std::int64_t unit_id, const MobileLodDecision& decision, const engine::Node3D* root,
                                   const Json& unit) const;
    void track_snapshot_only_unit(std::int64_t unit_id, const glm::vec3& target, const Json& unit, bool dropping_root);
    void drop_hidden_root(std::int64_t unit_id, engine::Node3D* root);
    bool should_skip_hidden_work(const engine::Node3D* root, const Json& unit);
    void track_hidden_unit_snapshot(std::int64_t unit_id, engine::Node3D* root, const glm::vec3& target,
                                    const Json& unit);
    void set_unit_animation_enabled(engine::Node3D* root, bool enabled);

    // ---- the realisation queue ----
    void queue_body_realization(std::int64_t unit_id, engine::Node3D* root, const Json& unit,
                                const MobileLodDecision& decision);
    void cancel_body_realization(std::int64_t unit_id, engine::Node3D* root = nullptr);
    bool is_queued(std::int64_t unit_id) const { return _queue.count(unit_id) != 0; }
    std::size_t pending_count() const { return _queue.size(); }
    // Realises at most one body, the first by the queue order; once a frame.
    void realize_next_body();
    // Empties the queue (scene exit, clear of every unit visual).
    void clear_queue();
    void refresh_realization_meta();

    // ---- counters ----
    int visible_budget_remaining() const { return _visible_budget; }
    int animation_budget_remaining() const { return _animation_budget; }
    std::int64_t skipped_unit_work_last_frame() const { return _skipped_work; }
    std::int64_t hidden_unit_root_saved_count() const { return _saved_roots; }
    std::int64_t hidden_unit_root_drop_count() const { return _dropped_roots; }
    std::int64_t snapshot_unit_count() const { return _snapshot_units; }
    std::int64_t snapshot_cached_count() const { return _cached_units; }
    std::int64_t uncached_distance_eval_count() const { return _uncached_distance; }
    std::int64_t uncached_priority_eval_count() const { return _uncached_priority; }
    std::int64_t uncached_combat_eval_count() const { return _uncached_combat; }
    std::int64_t realization_queued_count() const { return _queued_total; }
    std::int64_t realization_count() const { return _realized_total; }
    std::int64_t realization_deferred_count() const { return _deferred_total; }
    std::int64_t realization_last_id() const { return _last_id; }

private:
    struct QueueEntry {
        std::int64_t id = -1;
        engine::NodeHandle root;
        Json unit;
        MobileLodDecision decision;
        double distance_mu = 0.0;
    };
    const MobilePressureGovernor& _budgets() const;
    PriorityFacts _facts(const Json& unit, double distance_mu, bool in_combat) const;
    double _compute_distance_mu(const Json& unit) const;
    int _queue_priority(const QueueEntry& entry) const;
    void _record_baselines(std::int64_t unit_id, const glm::vec3& target, const Json& unit);
    void _hide_without_body(engine::Node3D* root);
    engine::Node3D* _scene_node() const;

    UnitContext& _ctx;
    MobileUnitRegistry _registry;
    UnitBodyContract& _contract;
    UnitBodyPool& _pool;
    UnitFinishing& _finishing;
    UnitAnimationLookup& _lookup;

    Json _prepared = Json::array();
    int _visible_budget = 0;
    int _animation_budget = 0;
    std::int64_t _skipped_work = 0;
    std::int64_t _saved_roots = 0;
    std::int64_t _dropped_roots = 0;
    std::int64_t _snapshot_units = 0;
    std::int64_t _cached_units = 0;
    std::int64_t _uncached_distance = 0;
    std::int64_t _uncached_priority = 0;
    std::int64_t _uncached_combat = 0;

    std::map<std::int64_t, QueueEntry> _queue;
    std::int64_t _queued_total = 0;
    std::int64_t _realized_total = 0;
    std::int64_t _deferred_total = 0;
    std::int64_t _last_id = -1;
};

}  // namespace qv
