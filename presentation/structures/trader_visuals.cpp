/*
 * Keeps one scene node per trader id in step with the trader list of a snapshot. sync_traders
 * drives the work: each record finds its node through a stored handle or has one built, then the
 * node is moved to the record's world position, and nodes whose id did not appear are freed. A
 * built node holds a landmark group, whose props come from a table and are scaled together to a
 * target height, and a radius disc that stays outside that scaling. The handle map is what the
 * class itself remembers between syncs.
 */
#include "presentation/structures/trader_visuals.hpp"

#include <set>

#include "core/dict.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/structures/structure_rules.hpp"
#include "presentation/world/battlefield_world.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;

struct PropRow {
    const char* name;
    int shape;  // 0 cylinder, 1 sphere, 2 box
    glm::vec3 size;  // cylinder: top radius, bottom radius, height; sphere: radius, height; box: extents
    int segments;
    glm::vec3 position;
    double yaw;
    glm::vec3 colour;
    const char* role;
};

const PropRow PROPS[] = {
    {"TraderPost", 0, {0.13f, 0.16f, 1.1f}, 8, {0.0f, 0.56f, 0.0f}, 0.0, {0.42f, 0.25f, 0.1f}, "trader_post"},
    {"TraderCanopy", 0, {0.72f, 0.92f, 0.32f}, 6, {0.0f, 1.24f, 0.0f}, 0.0, {0.88f, 0.67f, 0.22f}, "trader_canopy"},
    {"TraderGoods", 1, {0.34f, 0.46f, 0.0f}, 16, {0.46f, 0.3f, 0.18f}, 0.0, {0.28f, 0.43f, 0.21f}, "trader_goods"},
    {"TraderGoldTray", 2, {0.58f, 0.12f, 0.38f}, 0, {-0.46f, 0.2f, 0.22f}, PI * 0.1, {0.95f, 0.7f, 0.2f},
     "trader_gold"},
    {"TraderWoodBundle", 2, {0.78f, 0.22f, 0.28f}, 0, {0.08f, 0.22f, -0.54f}, -PI * 0.08, {0.5f, 0.31f, 0.13f},
     "trader_wood"},
    {"TraderExchangeSign", 2, {0.86f, 0.48f, 0.08f}, 0, {-0.02f, 0.88f, -0.76f}, PI, {0.72f, 0.53f, 0.28f},
     "trader_sign"},
};

}  // namespace

engine::Node3D* TraderVisuals::trader_node(std::int64_t trader_id) const {
    const auto it = _trader_nodes.find(trader_id);
    return it == _trader_nodes.end() || _ctx.tree == nullptr ? nullptr : _ctx.tree->get(it->second);
}

// An empty trader list leaves seen empty, so the second loop then frees every tracked trader.
void TraderVisuals::sync_traders(const Json& snapshot) {
    if (_ctx.mobile_performance_mode) return;
    engine::Node3D* structures = _ctx.world != nullptr ? _ctx.world->structure_root() : nullptr;
    if (structures == nullptr) return;
    std::set<std::int64_t> seen;
    for (const Json& record : Dict::get_array(snapshot, "traders")) {
        // A record without an id counts as trader 1. Records with equal ids share one node, and
        // the last position wins.
        const std::int64_t id = Dict::get_int(record, "id", 1);
        seen.insert(id);
        // Null also comes back for a stored handle that no longer resolves; the node is then built
        // again and its handle overwritten.
        engine::Node3D* root = trader_node(id);
        if (root == nullptr) {
            root = build_trader_visual(id);
            structures->add_child(root);
            _trader_nodes[id] = root->handle();
        }
        root->set_position(_ctx.world_pos(Dict::get_real(record, "x", 0.0), Dict::get_real(record, "y", 0.0)));
    }
    for (auto it = _trader_nodes.begin(); it != _trader_nodes.end();) {
        if (seen.count(it->first) != 0) {
            ++it;
            continue;
        }
        // The map entry goes even when the node is already gone.
        if (engine::Node3D* node = _ctx.tree->get(it->second)) _ctx.tree->free_node(node);
        // erase returns the following entry, so the loop must not advance the iterator as well.
        it = _trader_nodes.erase(it);
    }
}

engine::Node3D* TraderVisuals::build_trader_visual(std::int64_t trader_id) const {
    const double target = StructureRules::NORMAL_PEON_HEIGHT_WORLD * TRADER_HEIGHT_PEON_RATIO;
    auto* root = _ctx.tree->create<engine::Node3D>("Trader_" + std::to_string(trader_id));
    root->set_meta("structure_kind", "trader");
    root->set_meta("original_prop_source", "project_owned_procedural_mesh");
    root->set_meta("trader_visual_style", "original_zurezaziz_foundry_trader_props_v1");
    // Six rows of PROPS and the radius disc make seven; a new row needs this number raised by
    // hand.
    root->set_meta("trader_prop_count", engine::MetaValue(std::int64_t{7}));
    root->set_meta("trader_scale_contract", "normalized_peon_ratio_v1");
    root->set_meta("trader_target_height_peon_ratio", TRADER_HEIGHT_PEON_RATIO);
    root->set_meta("trader_target_height_world", target);
    if (_ctx.world != nullptr) _ctx.world->add_contact_shadow(root, "TraderContactShadow", {2.1f, 1.45f}, 0.018f, 0.26f);
    auto* landmark = _ctx.tree->create<engine::Node3D>("TraderLandmark");
    landmark->set_meta("trader_landmark", true);
    root->add_child(landmark);
    for (const PropRow& row : PROPS) {
        auto* prop = _ctx.tree->create<engine::MeshInstance3D>(row.name);
        if (row.shape == 0) {
            prop->set_mesh(engine::PrimitiveMesh::cylinder(row.size.x, row.size.y, row.size.z, row.segments, 1));
        } else if (row.shape == 1) {
            prop->set_mesh(engine::PrimitiveMesh::sphere(row.size.x, row.size.y, row.segments, 8));
        } else {
            prop->set_mesh(engine::PrimitiveMesh::box(row.size));
        }
        prop->set_position(row.position);
        if (row.yaw != 0.0) prop->set_rotation(glm::vec3(0.0f, static_cast<float>(row.yaw), 0.0f));
        prop->set_material_override(BattlefieldWorld::flat_material(glm::vec4(row.colour, 1.0f)));
        prop->set_meta("original_prop_role", row.role);
        landmark->add_child(prop);
    }
    auto* disc = _ctx.tree->create<engine::MeshInstance3D>("TraderInteractionRadius");
    // 1800 * 0.002 gives a disc radius of 3.6.
    const float radius = static_cast<float>(TRADER_INTERACTION_RADIUS_MU * 0.002);
    disc->set_mesh(engine::PrimitiveMesh::cylinder(radius, radius, 0.025f, 40, 1));
    disc->set_position(glm::vec3(0.0f, 0.018f, 0.0f));
    disc->set_material_override(BattlefieldWorld::flat_material(glm::vec4(0.95f, 0.78f, 0.18f, 0.16f)));
    disc->cast_shadow = engine::ShadowCasting::off;
    disc->set_meta("original_prop_role", "trader_radius");
    root->add_child(disc);
    // Has to run after the props are attached, and on the landmark alone: the disc hangs from
    // root, so it keeps its true radius.
    StructureRules::normalize_landmark_height(landmark, target);
    return root;
}

}  // namespace qv
