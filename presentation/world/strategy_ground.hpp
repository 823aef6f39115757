#pragma once
// The ground of every map but the authored arena: a meadow plane under a
// shader and one strategy layout node (vertex-coloured seams, border and edge
// cliffs) that carries the lanes, hills, clearings, empty plots and field
// dressing. The layout follows the garages: it is rebuilt whenever the
// signature of the visible garage positions changes.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "presentation/world/colored_box_mesh.hpp"
#include "presentation/world/world_context.hpp"

namespace qv {
namespace engine {
class Node3D;
}

class FieldDressing;
class PlateauMeshes;
class PlateauModel;
class PlotDressing;

class StrategyGround {
public:
    static constexpr int DESKTOP_GROUND_SUBDIVISIONS = 28;
    static constexpr int MOBILE_GROUND_SUBDIVISIONS = 10;
    static constexpr int DESKTOP_GROUND_GRID_LINES = 9;
    static constexpr int MOBILE_GROUND_GRID_LINES = 9;
    // Twice the farthest the match camera sees past its focus (an ultra-wide
    // 32:9 view at the widest zoom reaches about 121 units), so that no focus
    // on the map shows where the ground ends.
    static constexpr double OVERSCAN_MARGIN_WORLD = 260.0;
    static constexpr std::string_view TERRAIN_SURFACE_ASSET_PASS = "quorv_velkane_fortified_terrain_v5";
    static constexpr std::string_view DESKTOP_LAYOUT_NAME = "StrategyVillageGroundLayout";
    static constexpr std::string_view MOBILE_LAYOUT_NAME = "GrassCutMobileGrid";

    StrategyGround(WorldContext& context, const PlateauModel& model, PlateauMeshes& meshes, PlotDressing& plots,
                   FieldDressing& field)
        : _ctx(context), _model(model), _meshes(meshes), _plots(plots), _field(field) {}

    // The procedural ground under the world root, for the garages known now.
    void add_procedural_ground(const std::vector<glm::vec3>& base_points);
    engine::Node3D* build_strategy_ground_layout_node(const std::string& name, const glm::dvec2& map_world_size,
                                                      int grid_lines, const std::vector<glm::vec3>& base_points);
    void maybe_refresh_strategy_ground_layout(const Json& snapshot);
    void rebuild_strategy_ground_layout(const std::vector<glm::vec3>& base_points, const std::string& signature = {});

    static std::vector<BoxRecord> append_strategy_map_boxes(const glm::dvec2& map_world_size, int grid_lines);
    static std::string base_layout_signature_from_world_positions(const std::vector<glm::vec3>& points);
    std::vector<glm::vec3> snapshot_base_world_positions(const Json& snapshot) const;

    const std::string& layout_signature() const { return _strategy_ground_layout_signature; }
    void set_layout_signature(std::string signature) { _strategy_ground_layout_signature = std::move(signature); }

private:
    WorldContext& _ctx;
    const PlateauModel& _model;
    PlateauMeshes& _meshes;
    PlotDressing& _plots;
    FieldDressing& _field;
    std::string _strategy_ground_layout_signature;
};

}  // namespace qv
