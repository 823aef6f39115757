#pragma once
// Between snapshots, moves every shown unit root from where it is drawn
// towards where the latest snapshot puts it, carried forward along the
// unit's snapshot velocity for at most 0.3 s, working off a positional error
// over about a quarter second without exceeding 24 world units a second on
// top of the walking speed; then advances the root's short-lived effects.
#include <cstdint>
#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "presentation/units/root_meta_reads.hpp"

namespace qv {
namespace engine {
class Node3D;
}
struct UnitContext;
class UnitBodyContract;
class UnitMotion;
class UnitAnimation;

class UnitInterpolation {
public:
    static constexpr double SNAPSHOT_MOTION_EXTRAPOLATION_MAX_SECONDS = 0.3;
    static constexpr double SNAPSHOT_MOTION_CATCHUP_SECONDS = 0.25;
    static constexpr double SNAPSHOT_MOTION_CATCHUP_MAX_WORLD_PER_SEC = 24.0;
    static constexpr double STILL_SMOOTHING_PER_SEC = 12.0;
    static constexpr double MOVING_VELOCITY_SQ = 0.000001;
    static constexpr double ERROR_THRESHOLD_WORLD = 0.001;

    UnitInterpolation(UnitContext& ctx, UnitBodyContract& contract, UnitMotion& motion, UnitAnimation& animation)
        : _ctx(ctx), _contract(contract), _motion(motion), _animation(animation) {}

    // The extrapolated target of a root: its target carried along its velocity.
    glm::vec3 extrapolated_target(const engine::Node3D* root) const;
    // Where a shown root moves in one frame towards its target.
    static glm::vec3 step_towards(const glm::vec3& position, const glm::vec3& target, const glm::vec3& velocity,
                                  double delta);
    // The per-frame pass over the given roots.
    void update_unit_interpolation(double delta, const std::vector<engine::Node3D*>& roots);
    void refresh_mobile_interpolation_nodes(const std::vector<engine::Node3D*>& roots, std::int64_t snapshot_only_count);
    bool should_skip_mobile_interpolation_detail(const engine::Node3D* root) const;
    void clear_mobile_low_priority_unit_effects(engine::Node3D* root);
    const std::vector<engine::Node3D*>& mobile_interpolation_nodes() const { return _mobile_nodes; }
    void clear_mobile_interpolation_nodes() { _mobile_nodes.clear(); }
    // The list and both of its counts, for a scene rebuilt from scratch.
    void reset_mobile_interpolation() {
        _mobile_nodes.clear();
        _mobile_node_count = 0;
        _mobile_skipped_node_count = 0;
    }
    std::int64_t mobile_interpolation_node_count() const { return _mobile_node_count; }
    std::int64_t mobile_interpolation_skipped_node_count() const { return _mobile_skipped_node_count; }
    std::int64_t skipped_detail_last_frame() const { return _skipped_detail_last_frame; }
    // Ages a shown root's shield-block flash, proc flashes and status markers.
    std::function<void(engine::Node3D*, double)> update_passive_effects;

private:
    void _visit(engine::Node3D* root, double delta);
    // extrapolated_target with the root's velocity already read.
    glm::vec3 _extrapolated_target(const engine::Node3D* root, const glm::vec3& velocity,
                                   RootMetaReads::Root& reads) const;
    static bool _passive_effect_running(RootMetaReads::Root& reads);
    UnitContext& _ctx;
    UnitBodyContract& _contract;
    UnitMotion& _motion;
    UnitAnimation& _animation;
    std::vector<engine::Node3D*> _mobile_nodes;
    std::int64_t _mobile_node_count = 0;
    std::int64_t _mobile_skipped_node_count = 0;
    std::int64_t _skipped_detail_last_frame = 0;
    // The roots' metadata as this pass last read it.
    RootMetaReads _reads;
};

}  // namespace qv
