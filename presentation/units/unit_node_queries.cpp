/*
 * Finds parts of a unit's node tree, measures its visible extent, and converts loadouts and
 * transforms into compact values. The searches start at the given node itself and then descend
 * into its children. Nodes remembered in metadata are stored as handles and looked up in the scene
 * tree again on each use, so a node that has gone yields null instead of a dangling pointer.
 */
#include "presentation/units/unit_node_queries.hpp"

#include <algorithm>
#include <cstdio>

#include "core/dict.hpp"
#include "engine/anim/animation_player.hpp"
#include "engine/anim/skeleton3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/units/animation_state_tree.hpp"
#include "sim/upgrades.hpp"

namespace qv {
namespace {

template <class T>
T* self_or_first(engine::Node3D* node) {
    if (node == nullptr) return nullptr;
    if (auto* t = dynamic_cast<T*>(node)) return t;
    return node->find_first_child_of_type<T>(true);
}

// Lists a parent before its children, hidden meshes included. The node must not be null;
// all_mesh_instances checks that.
void collect_meshes(engine::Node3D* node, std::vector<engine::MeshInstance3D*>& out) {
    if (auto* mesh = dynamic_cast<engine::MeshInstance3D*>(node)) out.push_back(mesh);
    for (engine::Node3D* c : node->children()) collect_meshes(c, out);
}

// to_root accumulates the transforms from the starting node down to this one. A hidden mesh adds
// no box of its own, but its children are still visited.
void merge_boxes(engine::Node3D* node, const engine::Transform3D& to_root, bool& found, engine::Aabb& box) {
    if (auto* mesh = dynamic_cast<engine::MeshInstance3D*>(node); mesh != nullptr && mesh->visible() && mesh->mesh()) {
        const engine::Aabb b = mesh->aabb().transformed(to_root);
        // The first box replaces the default one instead of merging with it, since merging would
        // pull the empty box into the bounds.
        box = found ? box.merged(b) : b;
        found = true;
    }
    for (engine::Node3D* c : node->children()) merge_boxes(c, to_root * c->transform(), found, box);
}

}  // namespace

engine::Skeleton3D* UnitNodeQueries::find_skeleton(engine::Node3D* node) { return self_or_first<engine::Skeleton3D>(node); }

engine::AnimationPlayer* UnitNodeQueries::find_animation_player(engine::Node3D* node) {
    return self_or_first<engine::AnimationPlayer>(node);
}

AnimationStateTree* UnitNodeQueries::find_animation_tree(engine::Node3D* node) {
    return self_or_first<AnimationStateTree>(node);
}

std::vector<engine::MeshInstance3D*> UnitNodeQueries::all_mesh_instances(engine::Node3D* node) {
    std::vector<engine::MeshInstance3D*> out;
    if (node != nullptr) collect_meshes(node, out);
    return out;
}

// The walk starts with an identity transform, so the node's own position, rotation and scale do
// not affect the result. A null node or one without a visible mesh gives a default box.
engine::Aabb UnitNodeQueries::node_local_visual_aabb(engine::Node3D* node) {
    engine::Aabb box;
    if (node == nullptr) return box;
    bool found = false;
    merge_boxes(node, engine::Transform3D{}, found, box);
    return found ? box : engine::Aabb{};
}

std::string UnitNodeQueries::source_node_name(const engine::Node3D* node) {
    if (node == nullptr) return {};
    const std::string source = node->meta_string("source_node_name");
    return source.empty() ? node->name() : source;
}

// Reduces gameplay tiers to three looks: 0 or less gives 0, 1 to 4 give 5, and 5 or more give 10.
std::int64_t UnitNodeQueries::style_tier(std::int64_t gameplay_tier) {
    if (gameplay_tier >= 5) return 10;
    if (gameplay_tier >= 1) return 5;
    return 0;
}

// Loadouts with the same five tiers share a key. Helm 2 and weapon 3 with nothing else give
// "2:0:3:0:0", so the order of the slots is part of the format.
std::string UnitNodeQueries::loadout_key(const Json& loadout) {
    const Json& tiers = Dict::get_object(loadout, "flat_tiers");
    char buf[128];
    std::snprintf(buf, sizeof buf, "%lld:%lld:%lld:%lld:%lld",
                  static_cast<long long>(Dict::get_int(tiers, "helm", 0)),
                  static_cast<long long>(Dict::get_int(tiers, "armor", 0)),
                  static_cast<long long>(Dict::get_int(tiers, "weapon", 0)),
                  static_cast<long long>(Dict::get_int(tiers, "shield", 0)),
                  static_cast<long long>(Dict::get_int(tiers, "wings", 0)));
    return buf;
}

// The tier is limited to the catalogue's range first, so a negative tier keeps scale 1.0 and an
// excessive one scales like the top tier.
double UnitNodeQueries::unit_health_visual_scale(const Json& loadout) {
    const std::int64_t top = UpgradeCatalog::max_tier("armor");
    const std::int64_t tier = std::clamp<std::int64_t>(Dict::get_int(Dict::get_object(loadout, "flat_tiers"), "armor", 0),
                                                       0, top);
    return 1.0 + ARMOR_HEALTH_VISUAL_SCALE_PER_TIER * static_cast<double>(tier);
}

engine::Node3D* UnitNodeQueries::cached_node(const engine::SceneTree& tree, const engine::Node3D* node,
                                             std::string_view key) {
    if (node == nullptr) return nullptr;
    return cached_node(tree, node, node->meta(key));
}

engine::Node3D* UnitNodeQueries::cached_node(const engine::SceneTree& tree, const engine::Node3D* node,
                                             const engine::MetaValue* value) {
    if (node == nullptr || value == nullptr) return nullptr;
    const auto* handle = std::get_if<engine::NodeHandle>(value);
    if (handle == nullptr || handle->is_null()) return nullptr;
    engine::Node3D* found = tree.get(*handle);
    if (found == nullptr) return nullptr;
    // A node that still exists but has neither a parent nor a place in the tree counts as gone,
    // unless it is the node that holds the handle.
    if (found == node || found->parent() != nullptr || found->is_inside_tree()) return found;
    return nullptr;
}

// Writes twelve numbers: the three basis columns one after another, then the origin. Column 1, row
// 2 lands at index 1 * 3 + 2 = 5. transform_from_json depends on this order.
Json UnitNodeQueries::transform_to_json(const engine::Transform3D& t) {
    Json out = Json::array();
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) out.push_back(static_cast<double>(t.basis[c][r]));
    }
    for (int i = 0; i < 3; ++i) out.push_back(static_cast<double>(t.origin[i]));
    return out;
}

bool UnitNodeQueries::transform_from_json(const Json& value, engine::Transform3D& out) {
    if (!value.is_array() || value.size() != 12) return false;
    // Every element is checked before anything is written, so a rejected value leaves out
    // untouched.
    for (const Json& v : value) {
        if (!v.is_number()) return false;
    }
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) out.basis[c][r] = value[static_cast<std::size_t>(c * 3 + r)].get<float>();
    }
    out.origin = glm::vec3(value[9].get<float>(), value[10].get<float>(), value[11].get<float>());
    return true;
}

// The socket names are tried in order of preference and the first match wins. Without a body or a
// matching socket the flash hangs on the root.
engine::Node3D* UnitNodeQueries::resolve_attack_flash_parent(engine::Node3D* root, engine::Node3D* body) {
    if (body == nullptr) return root;
    for (std::string_view name : {"KvxGearSocket__weapon", "socket_vfx_weapon", "socket_weapon_r"}) {
        if (engine::Node3D* socket = body->find_child(name, true)) return socket;
    }
    return root;
}

}  // namespace qv
