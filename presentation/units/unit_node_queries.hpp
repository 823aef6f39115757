#pragma once
// Structural questions the unit and structure code asks of loaded model
// trees, and the small keys derived from a visual loadout. Nothing here
// changes a node.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "engine/math/aabb.hpp"
#include "engine/scene/meta_value.hpp"

namespace qv {
namespace engine {
class AnimationPlayer;
class MeshInstance3D;
class Node3D;
class SceneTree;
class Skeleton3D;
}  // namespace engine
class AnimationStateTree;

class UnitNodeQueries {
public:
    static constexpr double ARMOR_HEALTH_VISUAL_SCALE_PER_TIER = 0.055;

    // The node itself when it is of the kind, else the first one below it,
    // depth first, children in order; null when none.
    static engine::Skeleton3D* find_skeleton(engine::Node3D* node);
    static engine::AnimationPlayer* find_animation_player(engine::Node3D* node);
    static AnimationStateTree* find_animation_tree(engine::Node3D* node);
    // Every mesh node at or below the node, the node first, depth first.
    static std::vector<engine::MeshInstance3D*> all_mesh_instances(engine::Node3D* node);
    // The union of the boxes of every visual node below the node whose own
    // visibility flag is set, in the node's own frame (its own transform left out).
    static engine::Aabb node_local_visual_aabb(engine::Node3D* node);
    // The "source_node_name" meta when set, else the node's name.
    static std::string source_node_name(const engine::Node3D* node);
    // 10 for tier 5 and above, 5 for 1 to 4, else 0.
    static std::int64_t style_tier(std::int64_t gameplay_tier);
    // "%d:%d:%d:%d:%d" of the flat tiers helm, armor, weapon, shield, wings.
    static std::string loadout_key(const Json& loadout);
    // 1 + 0.055 x the armour tier clamped to 0 .. the armour upgrade's top tier.
    static double unit_health_visual_scale(const Json& loadout);
    // The node a meta refers to while it lives and is the node itself, has a
    // parent or is inside the tree; null otherwise.
    static engine::Node3D* cached_node(const engine::SceneTree& tree, const engine::Node3D* node, std::string_view key);
    // The same for a meta value already looked up on `node` (none when null).
    static engine::Node3D* cached_node(const engine::SceneTree& tree, const engine::Node3D* node,
                                       const engine::MetaValue* value);
    // Where an attack flash hangs: the body's weapon socket ("KvxGearSocket__weapon",
    // then "socket_vfx_weapon", then "socket_weapon_r"), else the unit root.
    // A transform as a meta value (basis columns, then origin) and back; false
    // when the value is not one.
    static Json transform_to_json(const engine::Transform3D& t);
    static bool transform_from_json(const Json& value, engine::Transform3D& out);
    static engine::Node3D* resolve_attack_flash_parent(engine::Node3D* root, engine::Node3D* body);
};

}  // namespace qv
