/*
 * Turns structure data such as hit points, race, slot and tier into the path, colour, turn and
 * height a visual needs. These mappings hold no state and answer unknown input with a fallback
 * value instead of an error. The remaining methods walk a node tree to count meshes or measure
 * their box, and normalize_landmark_height() uses that box to rescale and lift a node.
 */
#include "presentation/structures/structure_rules.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene/mesh_instance3d.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;

void collect_visual_box(const engine::Node3D* node, const engine::Transform3D& to_root, engine::Aabb* box,
                        bool* any) {
    // A hidden node cuts off its whole subtree, so shown children below it are not measured
    // either.
    if (!node->visible()) return;
    if (const auto* mesh = dynamic_cast<const engine::MeshInstance3D*>(node); mesh != nullptr && mesh->mesh()) {
        const engine::Aabb local = mesh->aabb();
        // A box of zero size at the origin has no extent; merging it would stretch the result to
        // the origin.
        if (local.size != glm::vec3(0.0f) || local.position != glm::vec3(0.0f)) {
            const engine::Aabb placed = local.transformed(to_root);
            *box = *any ? box->merged(placed) : placed;
            *any = true;
        }
    }
    for (const engine::Node3D* child : node->children()) {
        collect_visual_box(child, to_root * child->transform(), box, any);
    }
}

}  // namespace

std::string StructureRules::structure_damage_state(double hp, double max_hp) {
    const double ratio = std::clamp(std::max(0.0, hp) / std::max(1.0, max_hp), 0.0, 1.0);
    // The lower limit is tested first, as a critical ratio would pass the second test too: 150 of
    // 600 is 0.25 and critical, 360 of 600 is 0.6 and damaged.
    if (ratio <= 0.25) return "critical";
    if (ratio <= 0.6) return "damaged";
    return "healthy";
}

std::string StructureRules::structure_faction_folder(std::string_view race_id) {
    if (std::find(LAUNCH_FACTIONS.begin(), LAUNCH_FACTIONS.end(), race_id) == LAUNCH_FACTIONS.end()) return "";
    return race_id == "devil" ? "orc" : std::string(race_id);
}

// "devil", "low_barricade" and "damaged" give the root folder followed by
// "orc/low_barricade_damaged.glb". The healthy state adds no suffix, and the asset id and state
// are not checked.
std::string StructureRules::kvx_kubrel_glb_path(std::string_view race_id, std::string_view asset_id,
                                                std::string_view damage_state) {
    const std::string folder = structure_faction_folder(race_id);
    if (folder.empty()) return "";
    std::string path(STRUCTURE_ASSET_ROOT);
    path.append(folder).append("/").append(asset_id);
    if (!damage_state.empty() && damage_state != "healthy") path.append("_").append(damage_state);
    path.append(".glb");
    return path;
}

glm::vec3 StructureRules::faction_primary_color(std::string_view race_id, const glm::vec3& team_color) {
    if (race_id == "dwarf") return {0.95f, 0.24f, 0.08f};
    if (race_id == "elf") return {0.22f, 0.62f, 0.24f};
    if (race_id == "orc") return {0.58f, 0.72f, 0.2f};
    if (race_id == "devil") return {0.78f, 0.12f, 0.08f};
    return team_color;
}

// Slot 2 is "south"; a slot outside 0 to 3 falls back to "north", the same as slot 0.
std::string StructureRules::side_for_slot(std::int64_t slot) {
    if (slot < 0 || slot >= static_cast<std::int64_t>(BARRICADE_SIDE.size())) return "north";
    return std::string(BARRICADE_SIDE[static_cast<std::size_t>(slot)]);
}

double StructureRules::structure_side_rotation_y(std::string_view side) {
    if (side == "east") return PI / 2.0;
    if (side == "south") return PI;
    if (side == "west") return -PI / 2.0;
    return 0.0;
}

// A wall model is turned half a circle further than a tower on the same side. The sum is not
// wrapped, so "south" gives 2 * PI.
double StructureRules::barricade_side_rotation_y(std::string_view side) { return structure_side_rotation_y(side) + PI; }

// Tiers 1 to 4 become 5 and higher ones 10; defensive_tower_target_ratio() maps the results 0, 5
// and 10 to 1.5, 1.65 and 1.8.
int StructureRules::style_tier(std::int64_t gameplay_tier) {
    if (gameplay_tier >= 5) return 10;
    if (gameplay_tier >= 1) return 5;
    return 0;
}

double StructureRules::defensive_tower_target_ratio(int tower_style_tier) {
    const double t = std::clamp(static_cast<double>(tower_style_tier) / 10.0, 0.0, 1.0);
    return DEFENSIVE_TOWER_MIN_HEIGHT_PEON_RATIO +
           (DEFENSIVE_TOWER_MAX_HEIGHT_PEON_RATIO - DEFENSIVE_TOWER_MIN_HEIGHT_PEON_RATIO) * t;
}

// Hidden nodes and instances without a mesh count too, unlike in the box measurement.
std::size_t StructureRules::all_mesh_instance_count(const engine::Node3D* node) {
    if (node == nullptr) return 0;
    std::size_t count = dynamic_cast<const engine::MeshInstance3D*>(node) != nullptr ? 1 : 0;
    for (const engine::Node3D* child : node->children()) count += all_mesh_instance_count(child);
    return count;
}

engine::Aabb StructureRules::node_local_visual_aabb(const engine::Node3D* node) {
    engine::Aabb box;
    bool any = false;
    if (node == nullptr) return box;
    // The node's own mesh is measured even when the node is hidden; the visibility test starts
    // with its children.
    if (const auto* mesh = dynamic_cast<const engine::MeshInstance3D*>(node); mesh != nullptr && mesh->mesh()) {
        box = mesh->aabb();
        any = true;
    }
    for (const engine::Node3D* child : node->children()) collect_visual_box(child, child->transform(), &box, &any);
    return box;
}

void StructureRules::normalize_landmark_height(engine::Node3D* node, double target_height) {
    if (node == nullptr || !(target_height > 0.0)) return;
    const engine::Aabb box = node_local_visual_aabb(node);
    const double height = box.size.y;
    // An empty or flat box would make the division below blow up, so the node keeps its transform
    // and gets no metas.
    if (height <= 0.001) return;
    const double uniform = target_height / height;
    engine::Transform3D t = node->transform();
    // Orthonormalizing drops the old scale, so a repeated call does not compound. With a box from
    // y = -0.5 to 1.5 and a target of 4, the factor is 2 and the origin moves to y = 1, which puts
    // the lowest point at 0. This holds for turns about the y axis, as the box is measured before
    // the node's own rotation.
    t.basis = engine::orthonormalize(t.basis) * static_cast<float>(uniform);
    t.origin.y = static_cast<float>(-static_cast<double>(box.position.y) * uniform);
    node->set_transform(t);
    node->set_meta("normalized_landmark_source_height", height);
    node->set_meta("normalized_landmark_target_height", target_height);
}

}  // namespace qv
