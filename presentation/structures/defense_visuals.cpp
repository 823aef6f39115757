/*
 * Keeps one scene root per wall or tower record in step with the snapshots and carries it through
 * hits and destruction. sync_barricades builds, replaces, moves and retires roots, and
 * free_finished_destroys later removes those whose destroy effect has ended. Two maps keyed by
 * structure id hold the state between calls: node handles and last seen hp. The progress of a
 * destruction is kept in metadata on the root itself, so it goes away with the node. The
 * ready-to-free flag is only reset and read here; the class waits for it to be set elsewhere.
 */
#include "presentation/structures/defense_visuals.hpp"

#include <set>

#include "core/dict.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/sfx.hpp"
#include "presentation/structures/structure_rules.hpp"
#include "presentation/world/battlefield_world.hpp"
#include "presentation/world/scene_assets.hpp"

namespace qv {
namespace {

using I = std::int64_t;

// The prefix must end with an underscore, since the key is plain concatenation:
// "structure_destroy_pulse_" gives "structure_destroy_pulse_active", the key sync_barricades tests
// before it starts another pulse.
void clear_pulse_flags(engine::Node3D* root, const std::string& prefix) {
    root->set_meta(prefix + "active", false);
    root->set_meta(prefix + "node", engine::NodeHandle{});
    root->set_meta(prefix + "spawned", false);
    root->set_meta(prefix + "updated", false);
}

// Searches depth first and finishes one child's subtree before looking at the next sibling. The
// root's own name is not tested. Only the start of a name has to match, so a name with a suffix
// added is found as well.
engine::Node3D* first_named_prefix(engine::Node3D* root, std::string_view prefix) {
    for (engine::Node3D* child : root->children()) {
        if (child->name().compare(0, prefix.size(), prefix) == 0) return child;
        if (engine::Node3D* found = first_named_prefix(child, prefix)) return found;
    }
    return nullptr;
}

// Writes to the model node, not to the structure's root; _root_metas writes the root's own values,
// some under the same keys.
void tag_model(engine::Node3D* model, const std::string& path, const char* role, int tier,
               const std::string& damage_state) {
    model->set_meta("structure_glb_path", path);
    model->set_meta("structure_visual_role", role);
    model->set_meta("structure_visual_tier", static_cast<I>(tier));
    model->set_meta("kvx_kubrel_production_asset", true);
    model->set_meta("kvx_kubrel_render_contract", std::string(StructureRules::KUBREL_RENDER_CONTRACT));
    model->set_meta("structure_damage_state", damage_state);
    model->set_meta("structure_damage_variant_contract", std::string(StructureRules::DAMAGE_VARIANT_CONTRACT));
}

}  // namespace

// Names everything that decides which visual is built, so a changed key means a rebuild. A human
// tower with tiers 0 and 2 gives "human:tower:", the side, ":0:2:" and the damage state. Position
// and hp are left out, so a hit that stays within one damage state keeps the node.
std::string DefenseVisuals::asset_key(std::string_view race_id, std::string_view kind, std::string_view side,
                                      int wall_tier, int tower_tier, std::string_view damage_state) {
    return std::string(race_id) + ":" + std::string(kind) + ":" + std::string(side) + ":" + std::to_string(wall_tier) +
           ":" + std::to_string(tower_tier) + ":" + std::string(damage_state);
}

// Answers null for an unknown id, for a missing tree and for a handle the tree no longer resolves,
// so callers treat all three alike.
engine::Node3D* DefenseVisuals::structure_node(std::int64_t id) const {
    const auto it = _barricade_nodes.find(id);
    return it == _barricade_nodes.end() || _ctx.tree == nullptr ? nullptr : _ctx.tree->get(it->second);
}

std::vector<engine::Node3D*> DefenseVisuals::structure_roots() const {
    std::vector<engine::Node3D*> roots;
    if (_ctx.tree == nullptr) return roots;
    for (const auto& [id, handle] : _barricade_nodes) {
        if (engine::Node3D* root = _ctx.tree->get(handle)) roots.push_back(root);
    }
    return roots;
}

// The map entry goes even when the node is already gone. The last hp is deliberately not touched
// here: sync_barricades also calls this to swap a model, and the hit that changed the damage state
// must still be measured against the old hp. Callers that retire a structure erase the hp
// themselves.
void DefenseVisuals::_free(std::int64_t id) {
    if (engine::Node3D* node = structure_node(id)) _ctx.tree->free_node(node);
    _barricade_nodes.erase(id);
}

void DefenseVisuals::clear_structure_visuals_for_mobile_smoke() {
    for (const auto& [id, handle] : _barricade_nodes) {
        if (engine::Node3D* node = _ctx.tree != nullptr ? _ctx.tree->get(handle) : nullptr) {
            // Detached first, so the root leaves its parent at once, whenever the queued free
            // takes place.
            if (node->parent() != nullptr) node->parent()->remove_child(node);
            _ctx.tree->queue_free(node);
        }
    }
    _barricade_nodes.clear();
    _barricade_last_hp.clear();
}

// _free erases the entry it is given, so the loop takes the first entry again each time instead of
// advancing an iterator. It ends even without a tree, because the entry is erased either way.
void DefenseVisuals::clear() {
    while (!_barricade_nodes.empty()) _free(_barricade_nodes.begin()->first);
    _barricade_last_hp.clear();
}

// Looks in the context's latest snapshot rather than the one being synced, which may lack
// structures hidden by fog. Without that callback the answer is false, and a structure that
// disappears is treated as destroyed.
bool DefenseVisuals::_still_in_latest_snapshot(std::int64_t id) const {
    if (!_ctx.latest_snapshot) return false;
    for (const Json& record : Dict::get_array(_ctx.latest_snapshot(), "barricades")) {
        if (Dict::get_int(record, "id", -1) == id) return true;
    }
    return false;
}

void DefenseVisuals::sync_barricades(const Json& snapshot) {
    engine::Node3D* structures = _ctx.world != nullptr ? _ctx.world->structure_root() : nullptr;
    // With no parent to attach to, the maps and nodes are left exactly as they were.
    if (structures == nullptr) return;
    std::set<std::int64_t> seen;
    for (const Json& record : Dict::get_array(snapshot, "barricades")) {
        const std::int64_t id = Dict::get_int(record, "id", -1);
        seen.insert(id);
        const std::int64_t player_id = Dict::get_int(record, "player_id", 0);
        const std::string race = _ctx.race_for_player ? _ctx.race_for_player(player_id) : "human";
        const std::string kind = Dict::get_string(record, "structure_kind", "barricade");
        const std::string side = StructureRules::side_for_slot(Dict::get_int(record, "slot", 0));
        const int wall_tier = StructureRules::style_tier(Dict::get_int(record, "fortify_tier", 0));
        const int tower_tier = StructureRules::style_tier(Dict::get_int(record, "tower_guard_tier", 0));
        const std::string state = StructureRules::structure_damage_state(
            Dict::get_real(record, "hp", 0.0), Dict::get_real(record, "max_hp", static_cast<double>(BARRICADE_HP)));
        const std::string key = asset_key(race, kind, side, wall_tier, tower_tier, state);
        engine::Node3D* root = structure_node(id);
        // The id is back while its old root is still playing out its destruction. That root may
        // have lost its solid parts already, so it is dropped and built afresh.
        if (root != nullptr && root->meta_bool("structure_destroy_pending", false)) {
            _free(id);
            root = nullptr;
        }
        if (root == nullptr || root->meta_string("asset_key") != key) {
            // The old root has to go before its map entry is overwritten below, or its handle
            // would be lost and the node would stay in the scene.
            if (root != nullptr) _free(id);
            root = kind == "tower" ? build_tower_visual(race, side, tower_tier, player_id, state)
                                   : build_barricade_visual(race, side, wall_tier, tower_tier, player_id, state);
            // The builders do not set the key. It is set even if the model failed to load, so the
            // same key does not trigger another build on the next sync.
            root->set_meta("asset_key", key);
            structures->add_child(root);
            _barricade_nodes[id] = root->handle();
            _authority.enforce_authoritative_structure_visual(root);
        }
        root->set_position(_ctx.world_pos(Dict::get_real(record, "x", 0.0), Dict::get_real(record, "y", 0.0)));
        // Comes after a possible rebuild, so the pulse is given the new root and not one that was
        // just freed.
        _update_barricade_hit_feedback(id, root, record);
        if (kind == "tower" && _ctx.effects.update_tower_shot_feedback) {
            _ctx.effects.update_tower_shot_feedback(root, record, snapshot);
        }
    }
    // Ids are collected first because the loop below erases map entries, which would invalidate an
    // iterator standing on them.
    std::vector<std::int64_t> gone;
    for (const auto& [id, handle] : _barricade_nodes) {
        if (seen.count(id) == 0) gone.push_back(id);
    }
    for (const std::int64_t id : gone) {
        engine::Node3D* root = structure_node(id);
        if (root == nullptr) {
            _barricade_nodes.erase(id);
            _barricade_last_hp.erase(id);
            continue;
        }
        if (!root->meta_bool("structure_destroy_pending", false)) {
            // Hidden by fog but still standing: no destroy ring or sound for it.
            if (_still_in_latest_snapshot(id)) {
                _free(id);
                _barricade_last_hp.erase(id);
                continue;
            }
            // The node entry stays in the map while the effect runs, so that
            // free_finished_destroys can find the root. Only the hp is forgotten, so a structure
            // returning under this id starts without a hit.
            start_barricade_destroy_feedback(root);
            _barricade_last_hp.erase(id);
        } else if (!root->meta_bool("structure_destroy_pulse_active", false) &&
                   !root->meta_bool("structure_destroy_ready_to_free", false)) {
            // Reached on later syncs for a root that is pending but neither pulsing nor ready. One
            // that is pulsing or ready is left to free_finished_destroys.
            StructureAuthority::spawn_structure_destroy_pulse(_ctx, root, "barricade");
        }
    }
}

// Removes the roots that sync_barricades left in the map to play out their destruction, along with
// entries whose node no longer exists. Without a tree every entry counts as finished and only the
// bookkeeping is erased.
void DefenseVisuals::free_finished_destroys() {
    std::vector<std::int64_t> done;
    for (const auto& [id, handle] : _barricade_nodes) {
        engine::Node3D* root = _ctx.tree != nullptr ? _ctx.tree->get(handle) : nullptr;
        if (root == nullptr || root->meta_bool("structure_destroy_ready_to_free", false)) done.push_back(id);
    }
    for (const std::int64_t id : done) {
        _free(id);
        _barricade_last_hp.erase(id);
    }
}

// Both builders call this before loading a model, so a root whose model fails to load still
// carries the flags that the sync and the cleanup read. It also puts the destroy flags in their
// resting state: nothing pending, nothing ready to free.
void DefenseVisuals::_root_metas(engine::Node3D* root, const std::string& kind, const std::string& race_id,
                                 const std::string& side, int wall_tier, int tower_tier, std::int64_t player_id,
                                 const std::string& damage_state) const {
    root->set_meta("structure_kind", kind);
    root->set_meta("structure_faction_id", race_id);
    root->set_meta("structure_player_id", player_id);
    root->set_meta("structure_side", side);
    root->set_meta("structure_wall_tier", static_cast<I>(wall_tier));
    root->set_meta("structure_tower_tier", static_cast<I>(tower_tier));
    root->set_meta("structure_damage_state", damage_state);
    root->set_meta("structure_damage_variant_contract", std::string(StructureRules::DAMAGE_VARIANT_CONTRACT));
    root->set_meta("tower_cooldown_last", engine::MetaValue(I{-1}));
    clear_pulse_flags(root, "tower_shot_pulse_");
    clear_pulse_flags(root, "structure_hit_pulse_");
    clear_pulse_flags(root, "structure_destroy_pulse_");
    root->set_meta("structure_destroy_visual_complete", false);
    root->set_meta("structure_destroy_pending", false);
    root->set_meta("structure_destroy_ready_to_free", false);
}

engine::Node3D* DefenseVisuals::build_barricade_visual(const std::string& race_id, const std::string& side,
                                                       int wall_tier, int tower_tier, std::int64_t player_id,
                                                       const std::string& damage_state) {
    auto* root = _ctx.tree->create<engine::Node3D>("Barricade_" + race_id + "_" + side);
    _root_metas(root, "barricade", race_id, side, wall_tier, tower_tier, player_id, damage_state);
    root->set_meta("structure_wall_glb_path", StructureRules::kvx_kubrel_glb_path(race_id, "low_barricade", damage_state));
    root->set_meta("structure_tower_glb_path", "");
    const float yaw = static_cast<float>(StructureRules::barricade_side_rotation_y(side));
    if (_ctx.world != nullptr) {
        if (engine::Node3D* shadow =
                _ctx.world->add_contact_shadow(root, "BarricadeContactShadow", {1.35f, 1.0f}, 0.02f, 0.25f)) {
            // The shadow hangs on the root beside the model and does not inherit the model's
            // rotation. Its sides differ, 1.35 by 1.0, so it must be turned by the same yaw; the
            // tower's shadow has equal sides and is left alone.
            shadow->rotate(glm::vec3(0.0f, 1.0f, 0.0f), yaw);
        }
    }
    add_compact_barricade_model(root, race_id, side, wall_tier, player_id, damage_state);
    // Called after the model is attached, so that the model is part of the tree under the root.
    BattlefieldWorld::apply_mobile_geometry_budget(root, _ctx.mobile_performance_mode);
    _authority.cache_structure_runtime_refs(root);
    return root;
}

void DefenseVisuals::add_compact_barricade_model(engine::Node3D* root, const std::string& race_id,
                                                 const std::string& side, int wall_tier, std::int64_t /*player_id*/,
                                                 const std::string& damage_state) {
    const std::string path = StructureRules::kvx_kubrel_glb_path(race_id, "low_barricade", damage_state);
    // An empty path is how an unknown faction shows up. If raise_fatal returns, the root stays
    // without a model but still gets its budget and cached references in build_barricade_visual.
    if (path.empty()) {
        _ctx.raise_fatal(std::string(StructureRules::UNKNOWN_FACTION_MESSAGE) + race_id);
        return;
    }
    engine::Node3D* model = _ctx.assets != nullptr ? _ctx.assets->instantiate_scene(path) : nullptr;
    if (model == nullptr) {
        _ctx.raise_fatal("Barricade Blender GLB failed to load: " + path);
        return;
    }
    model->set_name("CompactBarricadeModel");
    model->set_rotation(glm::vec3(0.0f, static_cast<float>(StructureRules::barricade_side_rotation_y(side)), 0.0f));
    tag_model(model, path, "barricade", wall_tier, damage_state);
    model->set_meta("structure_wall_tier", static_cast<I>(wall_tier));
    root->add_child(model);
}

engine::Node3D* DefenseVisuals::build_tower_visual(const std::string& race_id, const std::string& side, int tower_tier,
                                                   std::int64_t player_id, const std::string& damage_state) {
    auto* root = _ctx.tree->create<engine::Node3D>("Tower_" + race_id + "_" + side);
    _root_metas(root, "tower", race_id, side, 0, tower_tier, player_id, damage_state);
    const std::string path = StructureRules::kvx_kubrel_glb_path(race_id, "defense_tower", damage_state);
    root->set_meta("structure_wall_glb_path", "");
    root->set_meta("structure_tower_glb_path", path);
    // The arrow and turret values start out idle: target -1, nothing remaining, an empty turret
    // handle and no motion. They are set before the early returns below, so a tower without a
    // model has them too.
    root->set_meta("tower_arrow_visual_target_id", engine::MetaValue(I{-1}));
    root->set_meta("tower_arrow_last_remaining", engine::MetaValue(I{0}));
    root->set_meta("tower_turret_node", engine::NodeHandle{});
    root->set_meta("tower_fire_animation_contract", "blender_turret_aim_recoil_recover_v1");
    root->set_meta("tower_fire_motion_active", false);
    root->set_meta("tower_fire_motion_updated", false);
    root->set_meta("tower_fire_motion_count", engine::MetaValue(I{0}));
    clear_pulse_flags(root, "tower_arrow_impact_");
    if (_ctx.world != nullptr) _ctx.world->add_contact_shadow(root, "TowerContactShadow", {1.5f, 1.5f}, 0.022f, 0.27f);
    if (path.empty()) {
        _ctx.raise_fatal(std::string(StructureRules::UNKNOWN_FACTION_MESSAGE) + race_id);
        // Returns the root with its metadata and shadow rather than null, because sync_barricades
        // uses the result unchecked. The turret binding, geometry budget and cached references are
        // skipped on this path.
        return root;
    }
    engine::Node3D* model = _ctx.assets != nullptr ? _ctx.assets->instantiate_scene(path) : nullptr;
    if (model == nullptr) {
        _ctx.raise_fatal("Defense tower Blender GLB failed to load: " + path);
        return root;
    }
    model->set_name("TowerModel");
    model->set_rotation(glm::vec3(0.0f, static_cast<float>(StructureRules::structure_side_rotation_y(side)), 0.0f));
    tag_model(model, path, "tower", tower_tier, damage_state);
    // The target height is a multiple of the peon height chosen by tower tier; a ratio of 3 would
    // ask for three peon heights.
    StructureRules::normalize_landmark_height(
        model, StructureRules::NORMAL_PEON_HEIGHT_WORLD * StructureRules::defensive_tower_target_ratio(tower_tier));
    model->set_meta("defensive_tower_landmark", true);
    model->set_meta("defensive_tower_scale_contract", "normalized_peon_ratio_v1");
    root->add_child(model);
    // Needs the loaded model, so it comes after both failure exits.
    _authority.bind_tower_turret_assembly(root, model);
    BattlefieldWorld::apply_mobile_geometry_budget(root, _ctx.mobile_performance_mode);
    _authority.cache_structure_runtime_refs(root);
    return root;
}

void DefenseVisuals::_update_barricade_hit_feedback(std::int64_t id, engine::Node3D* root, const Json& record) {
    const std::int64_t hp = Dict::get_int(record, "hp", 0);
    const std::int64_t max_hp = Dict::get_int(record, "max_hp", BARRICADE_HP);
    const auto previous = _barricade_last_hp.find(id);
    const bool had_previous = previous != _barricade_last_hp.end();
    // Copied before the write below, which replaces the value in the same map entry.
    const std::int64_t before = had_previous ? previous->second : 0;
    _barricade_last_hp[id] = hp;
    root->set_meta("structure_hp_last", hp);
    root->set_meta("structure_max_hp_last", max_hp);
    // The first sighting, an unchanged value and a repair only update the stored hp. A drop from
    // 400 to 350 goes on and reports 50 damage.
    if (!had_previous || hp >= before) return;
    if (_ctx.effects.spawn_hit_pulse) _ctx.effects.spawn_hit_pulse(root, "barricade", before - hp, hp, max_hp);
    if (_ctx.sfx != nullptr) _ctx.sfx->structure_hit("barricade");
}

void DefenseVisuals::start_barricade_destroy_feedback(engine::Node3D* root) const {
    root->set_visible(true);
    // From here on the root counts as dying: sync_barricades will not start the feedback twice,
    // and it rebuilds the structure if the id returns.
    root->set_meta("structure_destroy_pending", true);
    root->set_meta("structure_destroy_ready_to_free", false);
    // A pulse already running is kept, so a second call does not stack another on the same root.
    if (!root->meta_bool("structure_destroy_pulse_active", false)) {
        StructureAuthority::spawn_structure_destroy_pulse(_ctx, root, "barricade");
    }
    set_barricade_solid_geometry_visible(root, false);
}

void DefenseVisuals::set_barricade_solid_geometry_visible(engine::Node3D* root, bool visible) {
    // Works in one direction only. Hiding removes and frees the nodes, so there is nothing left to
    // show again, and a wall that returns needs a new root.
    if (root == nullptr || visible) return;
    for (const char* prefix : {"CompactBarricadeModel", "BarricadeContactShadow"}) {
        // Takes the first match for each prefix; a part that was never built, such as a model that
        // failed to load, is passed over.
        if (engine::Node3D* node = first_named_prefix(root, prefix)) {
            if (node->parent() != nullptr) node->parent()->remove_child(node);
            if (node->tree() != nullptr) node->tree()->free_node(node);
        }
    }
    root->set_meta("barricade_solid_geometry_visible", false);
}

}  // namespace qv
