#pragma once
// Tower shots and the ring pulses of structures. A tower's shot arrives as a
// countdown of ticks towards a target unit: the authored turret turns to the
// target with a short recoil, an arrow flies an arc from the turret in step
// with the countdown (never backwards) and a small glow bursts where it
// lands. A garage, wall or tower that is hit shows a ring coloured by the
// severity of the hit; one that falls shows a larger ring, after which a wall
// or tower may be freed and a garage is hidden. Effect nodes are built once
// per structure and reused; all motion is driven by metas and frame time.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "presentation/world/world_context.hpp"

namespace qv {
namespace engine {
class Node3D;
}

class TowerShots {
public:
    static constexpr double TICK_RATE = 10.0;
    static constexpr double TOWER_SHOT_PULSE_LIFE = 0.5;
    static constexpr double TOWER_ARROW_LAUNCH_HEIGHT = 2.34;
    static constexpr double TOWER_ARROW_IMPACT_HEIGHT = 0.72;
    static constexpr double TOWER_ARROW_ARC_HEIGHT = 0.62;
    static constexpr double TOWER_FIRE_MOTION_LIFE = 0.42;
    static constexpr double TOWER_FIRE_RECOIL_DISTANCE = 0.24;
    static constexpr double TOWER_FIRE_RECOIL_PITCH = 0.075;
    static constexpr double TOWER_ARROW_IMPACT_LIFE = 0.42;
    static constexpr double STRUCTURE_HIT_PULSE_LIFE = 0.34;
    static constexpr double STRUCTURE_DESTROY_PULSE_LIFE = 0.86;
    static constexpr double NORMAL_PEON_HEIGHT_WORLD = 2.44;
    static constexpr std::string_view LIVE_TOWER_TURRET_LOST_MESSAGE = "Live tower lost its authored turret assembly";

    // The shape and motion of one ring pulse.
    struct RingStyle {
        float inner_radius;
        float outer_radius;
        float height;
        float start_scale;
        float growth;
        float rise;
        float spin_deg_per_sec;
        float peak_alpha;
        double life;
    };
    static const RingStyle& hit_ring_style(std::string_view kind);
    static const RingStyle& destroy_ring_style(std::string_view kind);

    explicit TowerShots(WorldContext& context) : _ctx(context) {}

    // True while feedback is held back under start-up pressure on a phone.
    std::function<bool()> defers_startup_feedback;

    // Per sync of a tower record; `snapshot` is the rendered one it came in.
    void update_tower_shot_feedback(engine::Node3D* root, const Json& tower, const Json& snapshot);
    void spawn_structure_hit_pulse(engine::Node3D* root, std::string_view kind, std::int64_t damage,
                                   std::int64_t hp_after, std::int64_t max_hp);
    // Answers whether a ring now runs (false only while deferred).
    bool spawn_structure_destroy_pulse(engine::Node3D* root, std::string_view kind);
    // Per frame.
    void update_tower_shot_pulses(engine::Node3D* root, double delta);
    void update_structure_hit_pulses(engine::Node3D* root, double delta);
    void update_structure_destroy_pulses(engine::Node3D* root, double delta);

    // The pieces, public for tests and the QA harness.
    static double hit_severity(std::int64_t damage, std::int64_t max_hp);
    static glm::vec4 hit_ring_color(double severity);
    static double hit_ring_energy(double severity);
    // Turret recoil over the motion's progress t (0..1): up to full at 0.18, back to 0 at 1.
    static double fire_recoil_amount(double t);
    // A point of the arrow's arc at progress t (clamped to 0..1).
    static glm::vec3 arrow_arc_point(const glm::vec3& launch, const glm::vec3& impact, double t);
    // The turn about the vertical axis that brings +z to a flat direction.
    static double aim_yaw(const glm::vec3& flat_direction) { return std::atan2(flat_direction.x, flat_direction.z); }

    const Json* tower_arrow_target_record(const Json& snapshot, std::int64_t target_id) const;
    void start_tower_fire_motion(engine::Node3D* root, const glm::vec3& impact);
    void update_tower_fire_motion(engine::Node3D* root);
    glm::vec3 tower_arrow_launch_position(engine::Node3D* root, const glm::vec3& impact);
    void spawn_tower_shot_pulse(engine::Node3D* root, std::int64_t style_tier);
    void position_tower_arrow(engine::Node3D* arrow, double progress);
    void spawn_tower_arrow_impact(engine::Node3D* root, const glm::vec3& impact);
    void update_tower_arrow_impact(engine::Node3D* root, double delta);

    engine::Node3D* tower_shot_pulse_node(engine::Node3D* root) const;
    engine::Node3D* tower_arrow_impact_node(engine::Node3D* root) const;
    engine::Node3D* structure_hit_pulse_node(engine::Node3D* root) const;
    engine::Node3D* structure_destroy_pulse_node(engine::Node3D* root) const;
    engine::Node3D* tower_turret_node(engine::Node3D* root) const;

private:
    double _now() const { return _ctx.visual_time ? _ctx.visual_time() : 0.0; }
    bool _deferred() const { return _ctx.mobile_performance_mode && defers_startup_feedback && defers_startup_feedback(); }
    glm::vec3 _primary_color(const engine::Node3D* root) const;
    engine::Node3D* _child_effect(engine::Node3D* root, std::string_view key, std::string_view name,
                                  std::string_view older_name = {}) const;
    engine::Node3D* _ring_pulse(engine::Node3D* root, std::string_view key, std::string_view name,
                                const RingStyle& style, const glm::vec4& color, float energy);
    bool _step_ring(engine::Node3D* root, engine::Node3D* pulse, const RingStyle& style, std::string_view origin_key,
                    double delta);
    void _show_pending_burst(engine::Node3D* root, engine::Node3D* arrow);

    WorldContext& _ctx;
};

}  // namespace qv
