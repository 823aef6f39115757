#pragma once
// The authored 12-plot arena as the battlefield ground: the packaged model
// at its authored transform with its materials regraded (terrain and cliff
// shaders, tinted grass, dirt and ledges, painterly forests), a grass skirt
// for the camera's overscan, its terrain cached as the height grid and every
// plot dressed with the deterministic props and field dressing.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/resource/material.hpp"
#include "presentation/world/world_context.hpp"

namespace qv {
namespace engine {
class Node3D;
}

class FieldDressing;
class PlateauModel;
class PlotDressing;

class ArenaGround {
public:
    static constexpr std::string_view AUTHORED_ARENA_SCENE_PATH =
        "assets/map_creator/authored_arena_v2/authored_foundry_arena_v2.glb";
    // The published arena's digest, carried for inspection and reports; the
    // scene never hashes the file. Changing it means a new published arena.
    static constexpr std::string_view AUTHORED_ARENA_SHA256 =
        "18651ab8439978660bbbe0f28736df77559bee2ce73904c676527af10e19d4ca";
    static constexpr std::string_view AUTHORED_ARENA_V2_MATERIAL_ROOT = "assets/map_creator/authored_arena_v2/materials/";
    static constexpr std::string_view TERRAIN_SHADER = "assets/shaders/authored_arena_v2_terrain";
    static constexpr std::string_view CLIFF_SHADER = "assets/shaders/authored_arena_v2_cliff";
    static constexpr std::string_view AUTHORED_ARENA_MATERIAL_CONTRACT = "canonical_pbr_geometry_v3";
    static constexpr std::string_view AUTHORED_ARENA_LIGHTING_CONTRACT = "canonical_rts_lighting_v3";
    static constexpr std::string_view AUTHORED_ARENA_OVERSCAN_CONTRACT = "canonical_pbr_overscan_v2";
    static constexpr double AUTHORED_ARENA_DRESSING_GROUND_GAP_WORLD = 0.015;
    static constexpr double PLATEAU_HEIGHT_WORLD = 2.85;
    // Twice the farthest the match camera sees past its focus (an ultra-wide
    // 32:9 view at the widest zoom reaches about 121 units), so that no focus
    // on the map shows where the ground ends.
    static constexpr double OVERSCAN_MARGIN_WORLD = 260.0;
    static constexpr float SKIRT_HEIGHT = -0.08f;
    // Every how many grid points the ground's low-detail copy keeps.
    static constexpr int TERRAIN_LOW_DETAIL_STRIDE = 2;

    ArenaGround(WorldContext& context, TerrainHeight& terrain, const PlateauModel& model, PlotDressing& plots,
                FieldDressing& field)
        : _ctx(context), _terrain(terrain), _model(model), _plots(plots), _field(field) {}

    // AUTHORED_ARENA_SCENE_PATH when the arena applies to the map size, else "".
    std::string canonical_authored_ground_scene_path(const glm::dvec2& map_world_size) const;
    // Builds the arena under the world root; answers the signature of the garages it dressed for.
    std::string add_authored_arena(const std::vector<glm::vec3>& base_points);
    void grade_authored_arena_materials(engine::Node3D* node);
    std::shared_ptr<engine::Material> authored_arena_v2_terrain_material();
    std::shared_ptr<engine::Material> authored_arena_v2_cliff_material();
    std::shared_ptr<engine::Material> authored_arena_overscan_material(double skirt_size);

private:
    WorldContext& _ctx;
    TerrainHeight& _terrain;
    const PlateauModel& _model;
    PlotDressing& _plots;
    FieldDressing& _field;
};

}  // namespace qv
