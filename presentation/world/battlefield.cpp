/*
 * Owns the parts that draw a match's ground and structures and joins them through one context. The
 * constructor builds the parts in member order, then puts the shared assets, materials and terrain
 * into the context and fills the empty effect hooks with calls into the shots and effects. The
 * asset functions are static, so they can be used before a battlefield exists. add_ground then
 * chooses between the authored arena and the procedural ground.
 */
#include "presentation/world/battlefield.hpp"

#include "presentation/structures/structure_rules.hpp"

namespace qv {

// The context's frame is dereferenced here and must not be null. The terrain is kept by reference,
// so it must outlive this object.
Battlefield::Battlefield(WorldContext context, TerrainHeight& terrain)
    : _ctx(std::move(context)),
      _terrain(terrain),
      _assets(_ctx.tree),
      _materials(_assets),
      _plateaus(*_ctx.frame),
      _meshes(_ctx, _plateaus),
      _plots(_ctx, _plateaus),
      _field(_ctx, _plateaus, _plots),
      _strategy(_ctx, _plateaus, _meshes, _plots, _field),
      _arena(_ctx, terrain, _plateaus, _plots, _field),
      _garages(_ctx),
      _defenses(_ctx),
      _traders(_ctx),
      _shots(_ctx),
      _effects(_ctx, _garages, _defenses, _shots) {
    // All members are already constructed at this point, so a part that read these three pointers
    // in its own constructor would get what the caller passed in.
    _ctx.assets = &_assets;
    _ctx.materials = &_materials;
    _ctx.terrain = &_terrain;
    _terrain.set_hill_profile(PlateauModel::base_hill_height_for_offset);
    // A hook the scene left empty keeps what it was given.
    StructureEffectHooks& hooks = _ctx.effects;
    // The default hooks capture this, so they may run only while the battlefield lives at the same
    // address.
    if (!hooks.spawn_hit_pulse) {
        hooks.spawn_hit_pulse = [this](engine::Node3D* root, std::string_view kind, std::int64_t damage, std::int64_t hp,
                                       std::int64_t max_hp) { _shots.spawn_structure_hit_pulse(root, kind, damage, hp, max_hp); };
    }
    if (!hooks.spawn_destroy_pulse) {
        hooks.spawn_destroy_pulse = [this](engine::Node3D* root, std::string_view kind) {
            return _shots.spawn_structure_destroy_pulse(root, kind);
        };
    }
    if (!hooks.spawn_base_upgrade_pulse) {
        hooks.spawn_base_upgrade_pulse = [this](engine::Node3D* root, int tier) { _effects.spawn_base_upgrade_pulse(root, tier); };
    }
    if (!hooks.update_tower_shot_feedback) {
        hooks.update_tower_shot_feedback = [this](engine::Node3D* root, const Json& tower, const Json& snapshot) {
            _shots.update_tower_shot_feedback(root, tower, snapshot);
        };
    }
}

std::vector<std::string> Battlefield::required_asset_paths() {
    std::vector<std::string> paths{std::string(ArenaGround::AUTHORED_ARENA_SCENE_PATH)};
    for (const std::string_view folder : StructureRules::STRUCTURE_FOLDERS) {
        for (const std::string_view asset : StructureRules::STRUCTURE_ASSET_IDS) {
            for (const std::string_view state : StructureRules::DAMAGE_STATES) {
                paths.push_back(StructureRules::kvx_kubrel_glb_path(folder, asset, state));
            }
        }
    }
    for (const std::string& prop : PlotDressing::required_prop_paths()) paths.push_back(prop);
    return paths;
}

std::string Battlefield::required_asset_failure_message(const std::string& path) {
    const auto has = [&](std::string_view part) { return path.find(part) != std::string::npos; };
    // The arena needs an exact match. The other tests look for a part of the path, the first hit
    // wins, and a path that matches none is reported as a prop.
    if (path == ArenaGround::AUTHORED_ARENA_SCENE_PATH) return "Authored arena failed to load: " + path;
    if (has("/kvx_garage")) return "Spruck Garage Blender GLB failed to load: " + path;
    if (has("/defense_tower")) return "Defense tower Blender GLB failed to load: " + path;
    if (has("/low_barricade")) return "Barricade Blender GLB failed to load: " + path;
    if (has("/dirt_clearing")) return "Organic Blender clearing failed to load: " + path;
    return "Concept Blender prop failed to load: " + path;
}

void Battlefield::add_ground(const std::vector<glm::vec3>& base_points) {
    // Cleared before the choice of ground, so a value from the given context or an earlier call
    // does not carry over.
    _ctx.canonical_authored_arena_reference_dressing = false;
    if (!_arena.canonical_authored_ground_scene_path(_plateaus.map_world_size()).empty()) {
        const std::string signature = _arena.add_authored_arena(base_points);
        _strategy.set_layout_signature(signature);
        return;
    }
    _strategy.add_procedural_ground(base_points);
}

}  // namespace qv
