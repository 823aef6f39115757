#pragma once
// Which animation player and blend tree a unit body has, what the player
// calls the clip for a semantic hint (through the alias table), and whether
// the body can play a hint at all. Every answer, negative ones included, is
// cached on the unit root, so the per-frame code never searches a body twice
// for the same question; the body code resets the caches when a body changes.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
namespace engine {
class AnimationPlayer;
class Node3D;
}  // namespace engine
class AnimationStateTree;
struct UnitContext;

class UnitAnimationLookup {
public:
    using BodyOf = std::function<engine::Node3D*(engine::Node3D*)>;

    // `body_of` answers a unit root's approved body (or null).
    UnitAnimationLookup(UnitContext& ctx, BodyOf body_of) : _ctx(ctx), _body_of(std::move(body_of)) {}

    // The ordered clip names tried for a hint; a hint outside the table is its own alias.
    static std::vector<std::string_view> aliases(std::string_view hint);
    // The player's clip for a hint, or "": an exact alias first, then a clip
    // containing an alias (case-insensitive, aliases in order), then one
    // containing the hint.
    static std::string find_clip_name(const engine::AnimationPlayer* player, std::string_view hint);
    static bool animation_tree_has_state(const AnimationStateTree* tree, std::string_view state);
    // Starts (or travels to) a state; false, the tree untouched, for an unknown state.
    static bool try_play_animation_tree(AnimationStateTree* tree, std::string_view clip_name, bool force_restart);

    engine::AnimationPlayer* unit_animation_player(engine::Node3D* root);
    AnimationStateTree* unit_animation_tree(engine::Node3D* root);
    // Through the root's "animation_clip_cache"; "" without a player.
    std::string find_clip_name_for_root(engine::Node3D* root, const engine::AnimationPlayer* player,
                                        std::string_view hint);
    // Through the root's "real_clip_cache": a player clip or a tree state.
    bool has_real_clip(engine::Node3D* root, std::string_view hint);

private:
    UnitContext& _ctx;
    BodyOf _body_of;
};

}  // namespace qv
