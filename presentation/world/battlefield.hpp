#pragma once
// The battlefield of a match as one piece the scene drives: the ground
// (authored arena or procedural meadow with its layout), the plot and field
// dressing, and the garage, wall, tower and trader visuals, with the assets
// and materials they share. Built once the world roots stand; every rendered
// snapshot refreshes the ground layout and syncs the structures.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "presentation/structures/defense_visuals.hpp"
#include "presentation/structures/garage_visuals.hpp"
#include "presentation/structures/structure_effects.hpp"
#include "presentation/structures/tower_shots.hpp"
#include "presentation/structures/trader_visuals.hpp"
#include "presentation/world/arena_ground.hpp"
#include "presentation/world/environment_materials.hpp"
#include "presentation/world/field_dressing.hpp"
#include "presentation/world/plateau_meshes.hpp"
#include "presentation/world/plateau_model.hpp"
#include "presentation/world/plot_dressing.hpp"
#include "presentation/world/scene_assets.hpp"
#include "presentation/world/strategy_ground.hpp"
#include "presentation/world/world_context.hpp"

namespace qv {

class Battlefield {
public:
    // `context` needs its tree, world, frame and terrain; the assets and
    // materials are the battlefield's own.
    Battlefield(WorldContext context, TerrainHeight& terrain);

    // Every packaged model a match needs besides the unit bodies: the arena,
    // the structure models of every faction folder and state, and the props.
    static std::vector<std::string> required_asset_paths();
    // The failure message of a missing required path, by what it is.
    static std::string required_asset_failure_message(const std::string& path);

    // The ground for the garages known at start-up (before any snapshot).
    void add_ground(const std::vector<glm::vec3>& base_points);
    void refresh_strategy_ground_layout(const Json& render_snapshot) { _strategy.maybe_refresh_strategy_ground_layout(render_snapshot); }
    void sync_bases(const Json& render_snapshot) { _garages.sync_bases(render_snapshot); }
    void sync_spruckeries(const Json& render_snapshot) { _garages.sync_spruckeries(render_snapshot); }
    void sync_traders(const Json& render_snapshot) { _traders.sync_traders(render_snapshot); }
    void sync_barricades(const Json& render_snapshot) { _defenses.sync_barricades(render_snapshot); }
    // The structure effects pass of the frame.
    void update_structures(double delta) { _effects.update_structure_effects(delta); }

    WorldContext& context() { return _ctx; }
    const PlateauModel& plateaus() const { return _plateaus; }
    SceneAssets& assets() { return _assets; }
    EnvironmentMaterials& materials() { return _materials; }
    ArenaGround& arena() { return _arena; }
    StrategyGround& strategy() { return _strategy; }
    PlotDressing& plots() { return _plots; }
    FieldDressing& field() { return _field; }
    GarageVisuals& garages() { return _garages; }
    DefenseVisuals& defenses() { return _defenses; }
    TraderVisuals& traders() { return _traders; }
    TowerShots& shots() { return _shots; }
    StructureEffects& effects() { return _effects; }

private:
    WorldContext _ctx;
    TerrainHeight& _terrain;
    SceneAssets _assets;
    EnvironmentMaterials _materials;
    PlateauModel _plateaus;
    PlateauMeshes _meshes;
    PlotDressing _plots;
    FieldDressing _field;
    StrategyGround _strategy;
    ArenaGround _arena;
    GarageVisuals _garages;
    DefenseVisuals _defenses;
    TraderVisuals _traders;
    TowerShots _shots;
    StructureEffects _effects;
};

}  // namespace qv
