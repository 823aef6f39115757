/*
 * Keeps the authored models under a structure root in step with the path metas that ask for them.
 * The root's metas are the shared state: paths, tiers, side and the cached node lists; tags on the
 * models let a tree scan find them. enforce_authoritative_structure_visual() compares the number
 * of paths with the cached list and calls ensure_structure_glb_nodes() when nodes are lacking. A
 * reload has to end by rebuilding the cache, because a stored list is used as it stands while its
 * nodes live. The destroy functions hand over to the effects hook or write the closing metas
 * themselves.
 */
#include "presentation/structures/structure_authority.hpp"

#include "engine/scene/scene_tree.hpp"
#include "presentation/sfx.hpp"
#include "presentation/structures/structure_rules.hpp"
#include "presentation/world/battlefield_world.hpp"
#include "presentation/world/scene_assets.hpp"

namespace qv {
namespace {

using I = std::int64_t;

// Appends the node itself and its descendants that carry the key, parents before children. The
// walk goes on below a tagged node, so nested tags are listed too, and out is not cleared here.
void collect_tagged(engine::Node3D* node, std::string_view key, std::vector<engine::Node3D*>* out) {
    if (node->has_meta(key)) out->push_back(node);
    for (engine::Node3D* child : node->children()) collect_tagged(child, key, out);
}

// Depth-first search that leaves out the root itself. With duplicate names, a match deep inside
// the first child comes before a direct second child.
engine::Node3D* exact_descendant(engine::Node3D* root, std::string_view name) {
    for (engine::Node3D* child : root->children()) {
        if (child->name() == name) return child;
        if (engine::Node3D* found = exact_descendant(child, name)) return found;
    }
    return nullptr;
}

std::size_t mesh_sum(const std::vector<engine::Node3D*>& nodes) {
    std::size_t sum = 0;
    for (const engine::Node3D* node : nodes) sum += StructureRules::all_mesh_instance_count(node);
    return sum;
}

}  // namespace

// Ids are stored instead of pointers, so a node freed later turns up missing in the lookup of
// live_node_list() instead of leaving a dangling pointer.
Json node_id_list(const std::vector<engine::Node3D*>& nodes) {
    Json list = Json::array();
    for (const engine::Node3D* node : nodes) list.push_back(node->instance_id());
    return list;
}

// A missing meta, a value that is not a JSON array and a holder outside the tree return false
// before out is touched. A later failure can leave out half filled, which is why the callers clear
// it before they scan. An empty array passes as a valid list, so a root cached with no nodes is
// not scanned again.
bool live_node_list(const engine::Node3D* holder, std::string_view key, std::vector<engine::Node3D*>* out) {
    const engine::MetaValue* value = holder->meta(key);
    const Json* list = value != nullptr ? std::get_if<Json>(value) : nullptr;
    if (list == nullptr || !list->is_array() || holder->tree() == nullptr) return false;
    out->clear();
    for (const Json& id : *list) {
        if (!id.is_number_unsigned() && !id.is_number_integer()) return false;
        engine::Node3D* node = holder->tree()->find_by_instance_id(id.get<std::uint64_t>());
        if (node == nullptr || node->parent() == nullptr) return false;
        out->push_back(node);
    }
    return true;
}

int StructureAuthority::structure_expected_glb_node_count(const engine::Node3D* root) {
    if (root == nullptr) return 0;
    return (root->meta_string("structure_wall_glb_path").empty() ? 0 : 1) +
           (root->meta_string("structure_tower_glb_path").empty() ? 0 : 1);
}

// This const method still writes metas: when the stored list fails, it scans and stores a new one
// with its counts. Nodes tagged after the list was stored stay unseen until
// cache_structure_runtime_refs() runs or a listed node is lost.
std::vector<engine::Node3D*> StructureAuthority::structure_glb_nodes(engine::Node3D* root) const {
    std::vector<engine::Node3D*> nodes;
    if (root == nullptr || live_node_list(root, "structure_glb_nodes", &nodes)) return nodes;
    nodes.clear();
    collect_tagged(root, "structure_glb_path", &nodes);
    root->set_meta("structure_glb_nodes", node_id_list(nodes));
    root->set_meta("structure_glb_node_count", static_cast<I>(nodes.size()));
    root->set_meta("structure_glb_mesh_count", static_cast<I>(mesh_sum(nodes)));
    return nodes;
}

std::vector<engine::Node3D*> StructureAuthority::structure_anim_nodes(engine::Node3D* root) const {
    std::vector<engine::Node3D*> nodes;
    if (root == nullptr || live_node_list(root, "structure_anim_nodes", &nodes)) return nodes;
    nodes.clear();
    collect_tagged(root, "structure_anim_role", &nodes);
    root->set_meta("structure_anim_nodes", node_id_list(nodes));
    root->set_meta("structure_anim_node_count", static_cast<I>(nodes.size()));
    return nodes;
}

// Scans without looking at the stored lists, so it is the call to make after tagged nodes were
// added.
void StructureAuthority::cache_structure_runtime_refs(engine::Node3D* root) const {
    if (root == nullptr) return;
    std::vector<engine::Node3D*> glb;
    collect_tagged(root, "structure_glb_path", &glb);
    std::vector<engine::Node3D*> anim;
    collect_tagged(root, "structure_anim_role", &anim);
    root->set_meta("structure_glb_nodes", node_id_list(glb));
    root->set_meta("structure_glb_node_count", static_cast<I>(glb.size()));
    root->set_meta("structure_glb_mesh_count", static_cast<I>(mesh_sum(glb)));
    root->set_meta("structure_anim_nodes", node_id_list(anim));
    root->set_meta("structure_anim_node_count", static_cast<I>(anim.size()));
    root->set_meta("structure_authored_glb_visible", root->visible() && !glb.empty());
    root->set_meta("structure_authority_contract", std::string(AUTHORITY_CONTRACT));
}

// Expects a valid root, as both outcomes use it; a null model is handled like a missing turret.
bool StructureAuthority::bind_tower_turret_assembly(engine::Node3D* root, engine::Node3D* model) const {
    engine::Node3D* turret = model != nullptr ? exact_descendant(model, "TowerTurretAssembly") : nullptr;
    if (turret == nullptr) {
        _ctx.raise_fatal("Defense tower is missing Blender-authored TowerTurretAssembly: " +
                         root->meta_string("structure_tower_glb_path"));
        return false;
    }
    const engine::Transform3D& t = turret->transform();
    // Keeps the turret's transform as it is at binding: nine basis values, then the origin's x, y
    // and z. A reader must take the twelve numbers in this order.
    turret->set_meta("tower_turret_origin",
                     Json::array({t.basis[0][0], t.basis[0][1], t.basis[0][2], t.basis[1][0], t.basis[1][1],
                                  t.basis[1][2], t.basis[2][0], t.basis[2][1], t.basis[2][2], t.origin.x, t.origin.y,
                                  t.origin.z}));
    turret->set_meta("tower_turret_aim_yaw", 0.0);
    turret->set_meta("tower_turret_animation_ready", true);
    root->set_meta("tower_turret_node", turret->handle());
    root->set_meta("tower_turret_pivot_height", static_cast<double>(t.origin.y));
    root->set_meta("tower_turret_mesh_count", static_cast<I>(StructureRules::all_mesh_instance_count(turret)));
    return true;
}

std::vector<engine::Node3D*> StructureAuthority::ensure_structure_glb_nodes(engine::Node3D* root) {
    std::vector<engine::Node3D*> nodes = structure_glb_nodes(root);
    const int expected = structure_expected_glb_node_count(root);
    // The reload is for a root with no tagged node at all. With both paths set and one node left,
    // that 1 of 2 is returned unchanged and enforce_authoritative_structure_visual() raises the
    // failure; loading both paths would double the surviving model. A null root also leaves here,
    // with an expected count of 0.
    if (expected == 0 || static_cast<int>(nodes.size()) >= expected || !nodes.empty()) return nodes;
    const std::string side = root->meta_string("structure_side", "north");
    const std::string wall_path = root->meta_string("structure_wall_glb_path");
    const std::string tower_path = root->meta_string("structure_tower_glb_path");
    if (!wall_path.empty()) {
        engine::Node3D* model = _ctx.assets != nullptr ? _ctx.assets->instantiate_scene(wall_path) : nullptr;
        if (model == nullptr) {
            _ctx.raise_fatal("Barricade Blender GLB failed to reload: " + wall_path +
                             "; refusing placeholder structure fallback");
            return nodes;
        }
        model->set_name("CompactBarricadeModel");
        model->set_rotation(glm::vec3(0.0f, static_cast<float>(StructureRules::barricade_side_rotation_y(side)), 0.0f));
        model->set_meta("structure_glb_path", wall_path);
        model->set_meta("structure_visual_tier", root->meta_int("structure_wall_tier", 0));
        model->set_meta("structure_visual_role", "barricade");
        model->set_meta("kvx_kubrel_production_asset", true);
        root->add_child(model);
    }
    if (!tower_path.empty()) {
        engine::Node3D* model = _ctx.assets != nullptr ? _ctx.assets->instantiate_scene(tower_path) : nullptr;
        if (model == nullptr) {
            _ctx.raise_fatal("Defense tower Blender GLB failed to reload: " + tower_path +
                             "; refusing placeholder structure fallback");
            return nodes;
        }
        const int tier = static_cast<int>(root->meta_int("structure_tower_tier", 0));
        model->set_name("TowerModel");
        model->set_rotation(glm::vec3(0.0f, static_cast<float>(StructureRules::structure_side_rotation_y(side)), 0.0f));
        model->set_meta("structure_glb_path", tower_path);
        model->set_meta("structure_visual_tier", static_cast<I>(tier));
        model->set_meta("structure_visual_role", "tower");
        model->set_meta("kvx_kubrel_production_asset", true);
        // Comes after set_rotation(), since the normalisation keeps the turn but replaces the
        // scale. Tier 5 gives a ratio of 1.65, so the tower becomes 2.44 * 1.65 = 4.026 units
        // high.
        StructureRules::normalize_landmark_height(
            model, StructureRules::NORMAL_PEON_HEIGHT_WORLD * StructureRules::defensive_tower_target_ratio(tier));
        root->add_child(model);
        bind_tower_turret_assembly(root, model);
    }
    BattlefieldWorld::apply_mobile_geometry_budget(root, _ctx.mobile_performance_mode);
    // The first lookup in this method has already left an empty list on the root, and an empty
    // list counts as valid. Without this rescan the last call would return it and the caller would
    // see 0 models.
    cache_structure_runtime_refs(root);
    return structure_glb_nodes(root);
}

void StructureAuthority::enforce_authoritative_structure_visual(engine::Node3D* root) {
    if (root == nullptr) return;
    root->set_meta("structure_authority_validation_count", root->meta_int("structure_authority_validation_count", 0) + 1);
    // A structure being destroyed leaves before its models are counted, so missing ones neither
    // start a reload nor raise the failure.
    if (root->meta_bool("structure_destroy_pending", false)) {
        root->set_meta("structure_authored_glb_visible", false);
        root->set_meta("structure_authority_contract", std::string(DESTROY_PHASE_CONTRACT));
        return;
    }
    const int expected = structure_expected_glb_node_count(root);
    std::vector<engine::Node3D*> nodes = structure_glb_nodes(root);
    if (static_cast<int>(nodes.size()) < expected) nodes = ensure_structure_glb_nodes(root);
    // A root with no path fails here too, and the inequality also catches surplus models, such as
    // 2 nodes where 1 is expected.
    if (expected == 0 || static_cast<int>(nodes.size()) != expected) {
        _ctx.raise_fatal("Structure failed one-asset Blender contract: " + root->name() + " (expected " +
                         std::to_string(expected) + ", got " + std::to_string(nodes.size()) + ")");
        return;
    }
    for (engine::Node3D* node : nodes) {
        if (!node->meta_bool("kvx_kubrel_production_asset", false)) {
            _ctx.raise_fatal("Structure visual is not an authoritative Blender asset: " + node->name());
            return;
        }
        node->set_visible(root->visible());
    }
    root->set_meta("structure_authored_glb_visible", root->visible());
    root->set_meta("structure_authority_contract", std::string(AUTHORITY_CONTRACT));
}

void StructureAuthority::spawn_structure_destroy_pulse(const WorldContext& context, engine::Node3D* root,
                                                       std::string_view kind) {
    // A true return from the hook means it has taken over the destroy, including its end. An unset
    // hook or a false return falls through to the immediate finish.
    if (context.effects.spawn_destroy_pulse && context.effects.spawn_destroy_pulse(root, kind)) return;
    // No ring runs: the destroy completes now, with its sound once per root.
    if (!root->meta_bool("structure_destroy_sound_played", false)) {
        // Set before the check for a sound player, so a repeat call stays silent even if there was
        // none the first time.
        root->set_meta("structure_destroy_sound_played", true);
        if (context.sfx != nullptr) context.sfx->structure_destroy(kind);
    }
    finish_structure_destroy(root, kind);
}

void StructureAuthority::finish_structure_destroy(engine::Node3D* root, std::string_view kind) {
    if (kind == "base") {
        root->set_meta("structure_destroy_visual_complete", true);
        root->set_visible(false);
    } else {
        // The root is marked, not freed, so a caller can still use it after this returns.
        root->set_meta("structure_destroy_ready_to_free", true);
    }
}

}  // namespace qv
