/*
 * Keeps one scene node per player in step with the "bases" records and animates the machinery
 * inside it. Each sync resolves the player's faction and damage state into a key, builds or
 * replaces the root when that key differs from the one stored on it, then positions it and updates
 * hit feedback, health bar and destroy feedback. Nodes are held as handles and resolved through
 * the scene tree at each use, so a node that has gone reads as null. State passes between the
 * methods mostly as metas on the root: building writes the handles and rest poses, and the update
 * and animation methods read them back. The animation therefore depends on the machinery having
 * been bound before the root's references are cached.
 */
#include "presentation/structures/garage_visuals.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/dict.hpp"
#include "engine/render/label3d.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/sfx.hpp"
#include "presentation/structures/garage_markers.hpp"
#include "presentation/structures/structure_authority.hpp"
#include "presentation/structures/structure_rules.hpp"
#include "presentation/world/battlefield_world.hpp"
#include "presentation/world/environment_materials.hpp"
#include "presentation/world/scene_assets.hpp"

namespace qv {
namespace {

using I = std::int64_t;

const glm::vec4 PROTECTED_TINT(0.62f, 0.9f, 1.0f, 1.0f);
const glm::vec4 EXPOSED_TINT(1.0f, 0.55f, 0.2f, 1.0f);

// Ties an authored node name to the role string that update_base_animation branches on. The phase
// offset is added to the visual time, so the two assemblies don't move in step.
struct MachineryRow {
    std::string_view node;
    std::string_view role;
    double phase_offset;
    std::string_view contract;
};
// The order matters: bind_garage_machinery stores row 0 as the crane and row 1 as the drive gear.
constexpr MachineryRow MACHINERY[] = {
    {"GarageCraneAssembly", "garage_crane", 0.0, "blender_crane_swing_v1"},
    {"GarageDriveGearAssembly", "garage_drive_gear", 0.37, "blender_drive_gear_rotation_v1"},
};

// Searches depth first and returns the first exact match. The root's own name is not tested, and
// an earlier child's whole subtree is searched before the next sibling.
engine::Node3D* exact_descendant(engine::Node3D* root, std::string_view name) {
    for (engine::Node3D* child : root->children()) {
        if (child->name() == name) return child;
        if (engine::Node3D* found = exact_descendant(child, name)) return found;
    }
    return nullptr;
}

// Appends parents before their children, and tests the starting node too. Carrying a
// "base_anim_role" meta is what makes a node animated.
void collect_anim_nodes(engine::Node3D* node, std::vector<engine::Node3D*>* out) {
    if (node->has_meta("base_anim_role")) out->push_back(node);
    for (engine::Node3D* child : node->children()) collect_anim_nodes(child, out);
}

engine::Node3D* live(engine::SceneTree* tree, engine::NodeHandle handle) {
    return tree != nullptr ? tree->get(handle) : nullptr;
}

// Zero translation and unit scale leave a pure rotation. The axis must have unit length, as
// glm::angleAxis does not normalise it.
glm::mat3 rotation_about(const glm::vec3& axis, double radians) {
    return glm::mat3(engine::Transform3D::from_trs(glm::vec3(0.0f), glm::angleAxis(static_cast<float>(radians), axis),
                                                   glm::vec3(1.0f))
                         .basis);
}

}  // namespace

// The player id is left out because the key is only compared with the one on that same player's
// root.
std::string GarageVisuals::asset_key(std::string_view race_id, std::string_view damage_state) {
    return std::string(race_id) + ":spruck_garage_v2:" + std::string(damage_state);
}

// Null covers both a player with no entry and an entry whose node is gone; sync_bases builds a new
// visual in either case.
engine::Node3D* GarageVisuals::base_node(std::int64_t player_id) const {
    const auto it = _base_nodes.find(player_id);
    return it == _base_nodes.end() ? nullptr : live(_ctx.tree, it->second);
}

// The last-hp memory goes too, so the first record after a clear sets a new baseline instead of
// pulsing for the difference.
void GarageVisuals::clear() {
    for (const auto& [id, handle] : _base_nodes) {
        if (engine::Node3D* node = live(_ctx.tree, handle)) _ctx.tree->free_node(node);
    }
    _base_nodes.clear();
    _base_last_hp.clear();
}

// Runs in two passes: the first updates or builds a visual for each record, the second removes
// players the snapshot no longer lists. Without a structure root it returns before both, leaving
// the tables as they were.
void GarageVisuals::sync_bases(const Json& snapshot) {
    engine::Node3D* structures = _ctx.world != nullptr ? _ctx.world->structure_root() : nullptr;
    if (structures == nullptr) return;
    std::set<std::int64_t> seen;
    for (const Json& base : Dict::get_array(snapshot, "bases")) {
        const std::int64_t player_id = Dict::get_int(base, "player_id", -1);
        seen.insert(player_id);
        const std::string race = _ctx.race_for_player ? _ctx.race_for_player(player_id) : "human";
        const std::string state = StructureRules::structure_damage_state(
            Dict::get_real(base, "hp", 0.0), Dict::get_real(base, "max_hp", static_cast<double>(GARAGE_HP)));
        const std::string key = asset_key(race, state);
        engine::Node3D* root = base_node(player_id);
        // True only when a live visual is being swapped for another key. A first build, or one
        // after the node was lost, gets no upgrade pulse.
        const bool replacing = root != nullptr && root->meta_string("asset_key") != key;
        if (root == nullptr || replacing) {
            // Metas on the old root go with it, so pulse and destroy flags start afresh on the
            // replacement. The handle in the table is overwritten below.
            if (root != nullptr) _ctx.tree->free_node(root);
            root = build_base_visual(race, player_id, state);
            // The next snapshot compares against this meta; without it the garage would be rebuilt
            // on every sync.
            root->set_meta("asset_key", key);
            structures->add_child(root);
            _base_nodes[player_id] = root->handle();
        }
        if (replacing && _ctx.effects.spawn_base_upgrade_pulse) _ctx.effects.spawn_base_upgrade_pulse(root, 0);
        const double x = Dict::get_real(base, "x", 0.0);
        const double y = Dict::get_real(base, "y", 0.0);
        root->set_position(_ctx.world_pos(x, y));
        if (_ctx.camera_focus_mu) {
            const glm::dvec2 focus = _ctx.camera_focus_mu();
            // Measured between the record's own x and y and the camera focus, not from the
            // converted world position.
            root->set_meta("base_decor_distance_mu", std::hypot(x - focus.x, y - focus.y));
        }
        // Both flags are rewritten on each sync, so a record that omits one resets it to false.
        root->set_meta("mobile_smoke_base_combat_hit", Dict::get_bool(base, "_mobile_smoke_base_combat_hit", false));
        root->set_meta("mobile_smoke_base_combat_destroy",
                       Dict::get_bool(base, "_mobile_smoke_base_combat_destroy", false));
        // The hp memory is keyed by player and not stored on the root, so a hit that also changes
        // the damage state still pulses, on the newly built root.
        _update_base_hit_feedback(player_id, root, base);
        update_garage_world_health(root, base);
        _update_base_destroy_feedback(root, base);
    }
    // Erasing returns the next iterator, which keeps the loop valid while entries are removed. The
    // hp memory goes with the visual, so a player who returns is treated as first seen.
    for (auto it = _base_nodes.begin(); it != _base_nodes.end();) {
        if (seen.count(it->first) != 0) {
            ++it;
            continue;
        }
        if (engine::Node3D* node = live(_ctx.tree, it->second)) _ctx.tree->free_node(node);
        _base_last_hp.erase(it->first);
        it = _base_nodes.erase(it);
    }
}

void GarageVisuals::sync_spruckeries(const Json& /*snapshot*/) {
    for (const auto& [id, handle] : _spruckery_nodes) {
        if (engine::Node3D* node = live(_ctx.tree, handle)) _ctx.tree->free_node(node);
    }
    _spruckery_nodes.clear();
}

// Returns a root without a parent; sync_bases attaches it and records its handle. If the model
// can't be built, the root still comes back with its footing and health bar, and the cached
// references mark the model as not loaded.
engine::Node3D* GarageVisuals::build_base_visual(const std::string& race_id, std::int64_t player_id,
                                                 const std::string& damage_state) {
    auto* root = _ctx.tree->create<engine::Node3D>("SpruckGarage_" + std::to_string(player_id) + "_" + race_id);
    const std::string path = StructureRules::kvx_kubrel_glb_path(race_id, "kvx_garage", damage_state);
    root->set_meta("base_glb_path", path);
    root->set_meta("structure_kind", "garage");
    root->set_meta("structure_damage_state", damage_state);
    root->set_meta("structure_damage_variant_contract", std::string(StructureRules::DAMAGE_VARIANT_CONTRACT));
    root->set_meta("base_visual_tier", engine::MetaValue(I{0}));
    root->set_meta("base_faction_id", race_id);
    root->set_meta("base_player_id", player_id);
    root->set_meta("spruck_garage_runtime", true);
    root->set_meta("spruck_garage_style", std::string(GARAGE_STYLE));
    // Gives both pulses a defined idle state from the start. The destroy feedback reads
    // "structure_destroy_pulse_active" to decide whether a pulse must be started.
    for (const char* pulse : {"hit", "destroy"}) {
        const std::string prefix = std::string("structure_") + pulse + "_pulse_";
        root->set_meta(prefix + "active", false);
        root->set_meta(prefix + "node", engine::NodeHandle{});
        root->set_meta(prefix + "spawned", false);
        root->set_meta(prefix + "updated", false);
    }
    root->set_meta("structure_destroy_visual_complete", false);
    _add_garage_stone_footing(root);
    if (_ctx.world != nullptr) _ctx.world->add_contact_shadow(root, "GarageContactShadow", {3.55f, 2.85f}, 0.026f, 0.3f);
    if (engine::Node3D* model = build_spruck_garage_model(race_id, player_id, damage_state)) root->add_child(model);
    _add_garage_world_health_bar(root);
    BattlefieldWorld::apply_mobile_geometry_budget(root, _ctx.mobile_performance_mode);
    // Must follow attaching the model, which it finds by name among the root's children, and
    // binding the machinery, whose roles and handles it collects.
    cache_base_runtime_refs(root);
    return root;
}

// Tells two failures apart: an empty path is reported as an unknown faction, a path that yields no
// scene as a load failure. Both return null, which build_base_visual accepts.
engine::Node3D* GarageVisuals::build_spruck_garage_model(const std::string& race_id, std::int64_t player_id,
                                                         const std::string& damage_state) {
    const std::string path = StructureRules::kvx_kubrel_glb_path(race_id, "kvx_garage", damage_state);
    if (path.empty()) {
        _ctx.raise_fatal(std::string(StructureRules::UNKNOWN_FACTION_MESSAGE) + race_id);
        return nullptr;
    }
    engine::Node3D* model = _ctx.assets != nullptr ? _ctx.assets->instantiate_scene(path) : nullptr;
    if (model == nullptr) {
        _ctx.raise_fatal("Spruck Garage Blender GLB failed to load: " + path);
        return nullptr;
    }
    // cache_base_runtime_refs and base_castle_node look the model up by this exact name, so all
    // three must change together.
    model->set_name("SpruckGarage");
    // The model came from the concept lane: it carries that lane's marker.
    model->set_meta("source_node_name", std::string(GarageMarkers::CONCEPT_MARKER));
    model->set_meta("structure_kind", "garage");
    model->set_meta("spruck_garage_runtime", true);
    model->set_meta("base_asset_render_contract", std::string(BASE_ASSET_RENDER_CONTRACT));
    model->set_meta("base_glb_path", path);
    model->set_meta("base_faction_id", race_id);
    model->set_meta("base_player_id", player_id);
    model->set_meta("structure_damage_state", damage_state);
    model->set_meta("structure_damage_variant_contract", std::string(StructureRules::DAMAGE_VARIANT_CONTRACT));
    model->set_meta("kvx_kubrel_production_asset", true);
    model->set_meta("kvx_kubrel_render_contract", std::string(StructureRules::KUBREL_RENDER_CONTRACT));
    bind_garage_machinery(model);
    return model;
}

// Binds both assemblies or neither. Both are looked up before any meta is written, so a model
// lacking one gets no roles from here and isn't left half animated.
void GarageVisuals::bind_garage_machinery(engine::Node3D* model) {
    engine::Node3D* nodes[2] = {exact_descendant(model, MACHINERY[0].node), exact_descendant(model, MACHINERY[1].node)};
    if (nodes[0] == nullptr || nodes[1] == nullptr) {
        _ctx.raise_fatal("Spruck Garage is missing Blender-authored machinery assemblies: " +
                         model->meta_string("base_glb_path"));
        return;
    }
    for (int i = 0; i < 2; ++i) {
        nodes[i]->set_meta("base_anim_role", std::string(MACHINERY[i].role));
        nodes[i]->set_meta("base_anim_phase_offset", MACHINERY[i].phase_offset);
        nodes[i]->set_meta("garage_machinery_contract", std::string(MACHINERY[i].contract));
        const engine::Transform3D& t = nodes[i]->transform();
        // Stores the rest pose as 12 numbers: the basis column by column at 0 to 8, then the
        // origin at 9 to 11. Row 2 of column 1 is thus at 1 * 3 + 2 = 5, the index
        // update_base_animation computes. It must be captured before the first animation step
        // moves the node.
        nodes[i]->set_meta("base_anim_origin",
                           Json::array({t.basis[0][0], t.basis[0][1], t.basis[0][2], t.basis[1][0], t.basis[1][1],
                                        t.basis[1][2], t.basis[2][0], t.basis[2][1], t.basis[2][2], t.origin.x,
                                        t.origin.y, t.origin.z}));
    }
    model->set_meta("garage_machinery_animation_contract", "blender_crane_and_drive_gear_v1");
    // These handles are set on the model; cache_base_runtime_refs copies them to the root.
    model->set_meta("garage_crane_node", nodes[0]->handle());
    model->set_meta("garage_drive_gear_node", nodes[1]->handle());
}

// The static mesh is created on the first call and kept until the program ends, so footings share
// it and must not alter it for a single garage.
void GarageVisuals::_add_garage_stone_footing(engine::Node3D* root) const {
    auto* footing = _ctx.tree->create<engine::MeshInstance3D>("GarageStoneFooting");
    // One plinth mesh for every garage, so that they batch.
    static const std::shared_ptr<engine::Mesh> plinth = engine::PrimitiveMesh::cylinder(4.25f, 4.55f, 0.16f, 16, 2);
    footing->set_mesh(plinth);
    footing->set_position(glm::vec3(0.0f, -0.055f, 0.0f));
    if (_ctx.materials != nullptr) footing->set_material_override(_ctx.materials->painterly_environment_material("dark_stone"));
    footing->set_meta("foundation_shape", "low_organic_stone_plinth");
    footing->set_meta("movement_collision", "none");
    root->add_child(footing);
}

// Builds the bar as a child of the root and leaves the handles of its changing parts in the root's
// metas. The text, tint and fill set here are placeholders until update_garage_world_health runs,
// which in sync_bases happens in the same pass.
void GarageVisuals::_add_garage_world_health_bar(engine::Node3D* root) const {
    auto* bar = _ctx.tree->create<engine::Node3D>("GarageWorldHealth");
    bar->set_position(glm::vec3(0.0f, 5.34f, 0.28f));
    root->add_child(bar);
    auto* backing = _ctx.tree->create<engine::MeshInstance3D>("GarageHealthBacking");
    // The bars of every garage share their two boxes (the fill is scaled by its node).
    static const std::shared_ptr<engine::Mesh> backing_box = engine::PrimitiveMesh::box(glm::vec3(3.34f, 0.24f, 0.08f));
    static const std::shared_ptr<engine::Mesh> fill_box = engine::PrimitiveMesh::box(glm::vec3(HEALTH_FILL_WIDTH, 0.12f, 0.1f));
    backing->set_mesh(backing_box);
    backing->set_material_override(BattlefieldWorld::flat_material(glm::vec4(0.025f, 0.035f, 0.025f, 0.96f)));
    bar->add_child(backing);
    auto* fill = _ctx.tree->create<engine::MeshInstance3D>("GarageHealthFill");
    fill->set_mesh(fill_box);
    // The z offset brings the fill forward of the backing; update_garage_world_health changes only
    // x in the position and so keeps it.
    fill->set_position(glm::vec3(0.0f, 0.0f, 0.055f));
    fill->set_material_override(BattlefieldWorld::flat_material(glm::vec4(0.34f, 0.88f, 0.18f, 1.0f)));
    bar->add_child(fill);
    auto* label = _ctx.tree->create<engine::Label3D>("GarageHealthLabel", "4200 / 4200");
    label->font_size = 42;
    label->pixel_size = 0.007f;
    label->outline_size = 8;
    label->set_position(glm::vec3(0.0f, -0.32f, 0.08f));
    bar->add_child(label);
    auto* protection = _ctx.tree->create<engine::Label3D>("GarageProtectionLabel", "BARRICADED");
    protection->font_size = 34;
    protection->pixel_size = 0.0065f;
    protection->outline_size = 7;
    protection->modulate = PROTECTED_TINT;
    protection->set_position(glm::vec3(0.0f, 0.31f, 0.08f));
    bar->add_child(protection);
    // update_garage_world_health finds the parts through these metas, so the names must match on
    // both sides.
    root->set_meta("garage_health_fill_node", fill->handle());
    root->set_meta("garage_health_label_node", label->handle());
    root->set_meta("garage_protection_label_node", protection->handle());
    root->set_meta("garage_health_bar_visible", true);
}

// Raising max_hp to at least 1 avoids a division by zero, and hp is clamped to 0 up to max_hp, so
// 5000 of 4200 shows as full. A record without hp is also drawn as full. A part whose handle no
// longer resolves is skipped, while the root's metas are still written.
void GarageVisuals::update_garage_world_health(engine::Node3D* root, const Json& base) const {
    const std::int64_t max_hp = std::max<std::int64_t>(1, Dict::get_int(base, "max_hp", GARAGE_HP));
    const std::int64_t hp = std::clamp<std::int64_t>(Dict::get_int(base, "hp", max_hp), 0, max_hp);
    const double ratio = std::clamp(static_cast<double>(hp) / static_cast<double>(max_hp), 0.0, 1.0);
    const bool is_protected = Dict::get_bool(base, "protected", false);
    if (auto* fill = dynamic_cast<engine::MeshInstance3D*>(live(_ctx.tree, root->meta_node("garage_health_fill_node")))) {
        const float width = HEALTH_FILL_WIDTH * static_cast<float>(ratio);
        engine::Transform3D t = fill->transform();
        t.basis = glm::mat3(1.0f);
        // The shared box is scaled by node instead of being rebuilt. The floor of 0.0001 keeps the
        // scale above zero at 0 hp, where the basis could not be inverted.
        t.basis[0][0] = std::max(width, 0.0001f) / HEALTH_FILL_WIDTH;
        // Moves the centre so that the left end stays fixed while the bar shrinks to the right
        // end's side. At 2100 of 4200 the width is 1.58 and x is -1.58 + 0.79 = -0.79, so the fill
        // runs from -1.58 to 0.
        t.origin.x = -HEALTH_FILL_WIDTH / 2.0f + width / 2.0f;
        fill->set_transform(t);
        // Both comparisons are strict: with 4200 as the maximum, 2100 hp is already amber and 1050
        // already red.
        const glm::vec3 colour = ratio > 0.5    ? glm::vec3(0.34f, 0.88f, 0.18f)
                                 : ratio > 0.25 ? glm::vec3(0.95f, 0.68f, 0.12f)
                                                : glm::vec3(0.92f, 0.16f, 0.1f);
        fill->set_material_override(BattlefieldWorld::flat_material(glm::vec4(colour, 1.0f)));
        fill->set_meta("health_fill_width", static_cast<double>(width));
    }
    if (auto* label = dynamic_cast<engine::Label3D*>(live(_ctx.tree, root->meta_node("garage_health_label_node")))) {
        label->text = std::to_string(hp) + " / " + std::to_string(max_hp);
    }
    if (auto* label = dynamic_cast<engine::Label3D*>(live(_ctx.tree, root->meta_node("garage_protection_label_node")))) {
        label->text = is_protected ? "BARRICADED" : "EXPOSED";
        label->modulate = is_protected ? PROTECTED_TINT : EXPOSED_TINT;
    }
    root->set_meta("garage_health_hp", hp);
    root->set_meta("garage_health_max_hp", max_hp);
    root->set_meta("garage_health_ratio", ratio);
    root->set_meta("garage_protected", is_protected);
}

// Records on the root what later calls would otherwise have to search for. Without a model the
// handles are empty and the loaded and visible flags false. It also resets the upgrade pulse,
// which sync_bases may start only after the build.
void GarageVisuals::cache_base_runtime_refs(engine::Node3D* root) const {
    engine::Node3D* model = root->get_child_by_name("SpruckGarage");
    std::vector<engine::Node3D*> anim;
    collect_anim_nodes(root, &anim);
    root->set_meta("base_castle_node", model != nullptr ? model->handle() : engine::NodeHandle{});
    root->set_meta("base_castle_mesh_count", static_cast<I>(StructureRules::all_mesh_instance_count(model)));
    root->set_meta("base_castle_loaded", model != nullptr);
    root->set_meta("base_authored_glb_visible", model != nullptr && model->visible());
    root->set_meta("base_asset_render_contract", std::string(BASE_ASSET_RENDER_CONTRACT));
    root->set_meta("base_alternate_visual_count", engine::MetaValue(I{0}));
    root->set_meta("base_anim_nodes", node_id_list(anim));
    root->set_meta("base_anim_node_count", static_cast<I>(anim.size()));
    root->set_meta("garage_machinery_animation_contract",
                   model != nullptr ? model->meta_string("garage_machinery_animation_contract") : std::string());
    root->set_meta("garage_crane_node", model != nullptr ? model->meta_node("garage_crane_node") : engine::NodeHandle{});
    root->set_meta("garage_drive_gear_node",
                   model != nullptr ? model->meta_node("garage_drive_gear_node") : engine::NodeHandle{});
    root->set_meta("base_upgrade_pulse_node", engine::NodeHandle{});
    root->set_meta("base_upgrade_pulse_active", false);
}

// Uses the cached list while live_node_list accepts it. Otherwise any partial result is dropped,
// the subtree is walked again and the cache rewritten. A null root gives an empty list.
std::vector<engine::Node3D*> GarageVisuals::base_anim_nodes(engine::Node3D* root) const {
    std::vector<engine::Node3D*> nodes;
    if (root == nullptr || live_node_list(root, "base_anim_nodes", &nodes)) return nodes;
    nodes.clear();
    collect_anim_nodes(root, &nodes);
    root->set_meta("base_anim_nodes", node_id_list(nodes));
    root->set_meta("base_anim_node_count", static_cast<I>(nodes.size()));
    return nodes;
}

// A cached node counts only while it still has a parent; a detached one is looked up again by
// name. The cache is refreshed only when that search succeeds.
engine::Node3D* GarageVisuals::base_castle_node(engine::Node3D* root) const {
    if (root == nullptr) return nullptr;
    engine::Node3D* cached = live(_ctx.tree, root->meta_node("base_castle_node"));
    if (cached != nullptr && cached->parent() != nullptr) return cached;
    engine::Node3D* model = root->get_child_by_name("SpruckGarage");
    if (model != nullptr) root->set_meta("base_castle_node", model->handle());
    return model;
}

// Computes each pose from the stored rest transform and the absolute time, so nothing accumulates
// and skipped frames cause no drift.
void GarageVisuals::update_base_animation(engine::Node3D* root, double visual_time) const {
    for (engine::Node3D* node : base_anim_nodes(root)) {
        engine::Transform3D origin = node->transform();
        const Json* stored = nullptr;
        if (const engine::MetaValue* value = node->meta("base_anim_origin")) stored = std::get_if<Json>(value);
        // The size check guards the fixed indices below. A node without a valid rest pose is
        // animated from its current transform instead.
        if (stored != nullptr && stored->is_array() && stored->size() == 12) {
            for (int c = 0; c < 3; ++c) {
                for (int r = 0; r < 3; ++r) origin.basis[c][r] = (*stored)[c * 3 + r].get<float>();
            }
            origin.origin = glm::vec3((*stored)[9].get<float>(), (*stored)[10].get<float>(), (*stored)[11].get<float>());
        }
        const double phase = visual_time + node->meta_real("base_anim_phase_offset", 0.0);
        const std::string role = node->meta_string("base_anim_role");
        engine::Transform3D next = origin;
        if (role == "garage_crane") {
            // Swings about the vertical axis by at most 0.075 radians, about 4.3 degrees, to
            // either side. Multiplying on the left turns the assembly about the parent's axis and
            // keeps its authored rotation and scale.
            next.basis = rotation_about(glm::vec3(0.0f, 1.0f, 0.0f), std::sin(phase * 0.72) * 0.075) * origin.basis;
            // The bob runs at twice the swing's rate, 1.44 against 0.72, so it completes two
            // cycles in each full swing.
            next.origin.y = origin.origin.y + static_cast<float>(std::sin(phase * 1.44) * 0.012);
        } else if (role == "garage_drive_gear") {
            // Turns steadily instead of swinging, one revolution every 2 pi / 1.7, about 3.7 units
            // of visual time. At time 0 the offset of 0.37 already puts it at about -0.63 radians.
            next.basis = rotation_about(glm::vec3(1.0f, 0.0f, 0.0f), -phase * 1.7) * origin.basis;
        }
        node->set_transform(next);
    }
}

// Detects a hit by comparing with the hp of the previous snapshot. Going from 4200 to 3900 reports
// 300 damage; a first sighting, equal hp or a repair stays silent.
void GarageVisuals::_update_base_hit_feedback(std::int64_t player_id, engine::Node3D* root, const Json& base) {
    const std::int64_t hp = Dict::get_int(base, "hp", 0);
    const std::int64_t max_hp = Dict::get_int(base, "max_hp", GARAGE_HP);
    const auto previous = _base_last_hp.find(player_id);
    const bool had_previous = previous != _base_last_hp.end();
    const std::int64_t before = had_previous ? previous->second : 0;
    // Stored before the early return, so a repair raises the baseline and the next hit is measured
    // from it. The old value was copied out above because this write replaces it.
    _base_last_hp[player_id] = hp;
    root->set_meta("structure_hp_last", hp);
    root->set_meta("structure_max_hp_last", max_hp);
    if (!had_previous || hp >= before) return;
    if (_ctx.effects.spawn_hit_pulse) _ctx.effects.spawn_hit_pulse(root, "base", before - hp, hp, max_hp);
    if (_ctx.sfx != nullptr) _ctx.sfx->structure_hit("base");
}

// Runs on every sync as a small state machine. A standing base is shown and its complete flag
// cleared, so it can be destroyed again later; a destroyed one stays visible until that flag is
// set, then is hidden.
void GarageVisuals::_update_base_destroy_feedback(engine::Node3D* root, const Json& base) const {
    if (!Dict::get_bool(base, "destroyed", false)) {
        root->set_meta("structure_destroy_visual_complete", false);
        root->set_visible(true);
        return;
    }
    if (root->meta_bool("structure_destroy_visual_complete", false)) {
        root->set_visible(false);
        return;
    }
    root->set_visible(true);
    // The record stays "destroyed" over many snapshots, so this check keeps a running pulse from
    // being started again on each one.
    if (!root->meta_bool("structure_destroy_pulse_active", false)) {
        StructureAuthority::spawn_structure_destroy_pulse(_ctx, root, "base");
    }
}

}  // namespace qv
