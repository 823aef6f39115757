#pragma once
// Per snapshot, for each unit root that gets full work: whether the unit
// walks and how fast (the interpolation extrapolates with it and the clip
// speed follows it), which way it faces (smoothed walk direction, or its
// target while it fights), which semantic clip it shows, and when a new sword
// swing starts: the swing sound, the contact moment from the real length of
// the attack clip, and the window in which the flash is spawned.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "core/json_text.hpp"

namespace qv {
namespace engine {
class Node3D;
}
struct UnitContext;
class UnitAnimation;

// One living unit, wall, tower or attackable garage of the snapshot.
struct AttackCandidate {
    std::int64_t id = -1;
    std::int64_t owner_id = -1;
    std::int64_t team_id = -1;
    glm::vec3 position{0.0f};
    std::string source;  // "nearest_enemy_unit", "nearest_enemy_barricade", "nearest_enemy_base"
};

struct AttackTarget {
    glm::vec3 position{0.0f};
    std::string source;
};

class UnitMotion {
public:
    static constexpr double MOTION_THRESHOLD_WORLD = 0.045;
    static constexpr double WALK_DIRECTION_HARD_TURN_DOT = 0.08;
    static constexpr double WALK_DIRECTION_SMOOTH_ALPHA = 0.58;
    static constexpr double DEFAULT_CONTACT_FRACTION = 0.44;
    static constexpr double ATTACK_CONTACT_DELAY = 0.54;
    static constexpr double CONTACT_MIN_SECONDS = 0.16;
    static constexpr double CONTACT_END_MARGIN_SECONDS = 0.04;
    static constexpr double ATTACK_FACE_DURATION = 0.92;
    static constexpr double ATTACK_FLASH_LIFE = 0.24;
    static constexpr double ATTACK_WINDOW_TAIL = 0.08;
    static constexpr double ATTACK_FLAT_FACE_EPSILON_SQ = 0.0004;
    static constexpr double TICK_RATE = 10.0;

    UnitMotion(UnitContext& ctx, UnitAnimation& animation, std::map<std::int64_t, glm::vec3>& last_positions,
               const std::map<std::int64_t, Json>& live_units, const std::vector<AttackCandidate>& candidates)
        : _ctx(ctx), _animation(animation), _last_positions(last_positions), _live_units(live_units),
          _candidates(candidates) {}

    static double attack_contact_fraction(std::string_view clip);
    // The contact delay for a clip of that length (0 or less: no clip).
    static double contact_delay_for_length(double length, double fraction);
    static bool is_opposing_snapshot_owner(std::int64_t attacker_owner, std::int64_t attacker_team,
                                           std::int64_t target_owner, std::int64_t target_team);
    static double flat_distance_squared(const glm::vec3& a, const glm::vec3& b);

    void update_unit_motion(std::int64_t unit_id, engine::Node3D* root, const glm::vec3& target, const Json& unit);
    std::int64_t unit_motion_elapsed_ticks(engine::Node3D* root) const;
    glm::vec3 smoothed_unit_walk_direction(engine::Node3D* root, const glm::vec3& direction) const;
    void schedule_attack_contact_window(engine::Node3D* root, std::string_view hint);
    std::string resolved_animation_clip_name(engine::Node3D* root, std::string_view hint);
    double animation_clip_length(engine::Node3D* root, std::string_view hint);
    void maybe_spawn_attack_flash(engine::Node3D* root);
    void update_attack_target_meta(engine::Node3D* root, const Json& unit, const glm::vec3& target, const glm::vec3& move);
    std::optional<AttackTarget> attack_target_world_position(const Json& unit, const glm::vec3& attacker,
                                                             const glm::vec3& move) const;
    std::optional<AttackTarget> nearest_opposing_snapshot_target(const Json& unit, const glm::vec3& attacker) const;
    std::optional<glm::vec3> fallback_attack_direction_world_position(const Json& unit, const glm::vec3& attacker,
                                                                      const glm::vec3& move) const;
    void apply_active_attack_facing(engine::Node3D* root);
    static bool face_unit_toward_world(engine::Node3D* root, const glm::vec3& point);
    std::int64_t team_id_for_player(std::int64_t player_id) const;

private:
    UnitContext& _ctx;
    UnitAnimation& _animation;
    std::map<std::int64_t, glm::vec3>& _last_positions;
    const std::map<std::int64_t, Json>& _live_units;
    const std::vector<AttackCandidate>& _candidates;
};

}  // namespace qv
