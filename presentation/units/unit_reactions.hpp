#pragma once
// What happened to a unit between two snapshots, read from its hit points and
// its running counters of shield blocks and passive procs: a hit or block
// reaction with its sound, one flash per proc that fired, the poison and stun
// markers, and a death reaction with its sound when the unit is gone. The
// first sight of a unit only records its baselines. Also counts the local
// player's kills and shows a floating bounty over the next enemy that dies.
#include <cstdint>
#include <functional>
#include <map>

#include "core/json_text.hpp"

namespace qv {
namespace engine {
class Node3D;
}
struct UnitContext;
class CombatFeedback;
class UnitAnimation;

class UnitReactions {
public:
    static constexpr double HIT_REACTION_DURATION = 0.62;
    static constexpr double BLOCK_REACTION_DURATION = 0.8;
    static constexpr double DEATH_REACTION_DURATION = 2.0;
    static constexpr std::int64_t KILL_POPUP_CAP = 6;
    static constexpr double KILL_POPUP_LIFE = 0.9;
    static constexpr double KILL_POPUP_HEIGHT = 2.1;
    static constexpr double KILL_POPUP_RISE = 1.6;

    // The baselines are the unit sync's, erased with each root.
    UnitReactions(UnitContext& ctx, CombatFeedback& feedback, UnitAnimation& animation,
                  std::map<std::int64_t, std::int64_t>& last_hp, std::map<std::int64_t, std::int64_t>& last_block_seq,
                  std::map<std::int64_t, Json>& last_proc_sequences)
        : _ctx(ctx), _feedback(feedback), _animation(animation), _last_hp(last_hp), _last_block_seq(last_block_seq),
          _last_proc_sequences(last_proc_sequences) {}

    // The local player's id (-1 when there is no host or the viewer plays no seat).
    std::function<std::int64_t()> human_player_id;
    // Popups stand still when the player asked for reduced motion.
    std::function<bool()> reduced_motion;

    void update_unit_damage_reaction(std::int64_t unit_id, engine::Node3D* root, const Json& unit);
    void update_unit_passive_feedback(std::int64_t unit_id, engine::Node3D* root, const Json& unit);
    static Json unit_passive_proc_sequence_snapshot(const Json& unit);
    void record_unit_passive_proc_baseline(std::int64_t unit_id, const Json& unit);
    // True while the root is dying and stays; false when there is no root,
    // its window is over, or the unit still lives in the unfiltered snapshot
    // (it only left the viewer's sight).
    bool update_unit_death_reaction(std::int64_t unit_id, engine::Node3D* root);
    void maybe_spawn_kill_bounty_popup(engine::Node3D* dying_root);
    void track_human_kill_popups(const Json& snapshot);

    std::int64_t last_human_kills() const { return _last_human_kills; }
    std::int64_t pending_human_kill_popups() const { return _pending_human_kill_popups; }

private:
    bool _alive_in_latest_snapshot(std::int64_t unit_id) const;
    std::int64_t _human_id() const { return human_player_id ? human_player_id() : -1; }

    UnitContext& _ctx;
    CombatFeedback& _feedback;
    UnitAnimation& _animation;
    std::map<std::int64_t, std::int64_t>& _last_hp;
    std::map<std::int64_t, std::int64_t>& _last_block_seq;
    std::map<std::int64_t, Json>& _last_proc_sequences;
    std::int64_t _last_human_kills = -1;
    std::int64_t _pending_human_kill_popups = 0;
};

}  // namespace qv
