#pragma once
// The authored props of the plots: trees, rocks and camp props around every
// garage, a ring of props on each plot's shoulder, a broken stone marker and
// a themed grove on every plateau without a garage, and rocks set into the
// cliff faces. Placements are fixed tables, so a layout always looks the same.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/resource/mesh.hpp"
#include "presentation/world/plateau_model.hpp"
#include "presentation/world/world_context.hpp"

namespace qv {
namespace engine {
class Node3D;
}

class PlotDressing {
public:
    static constexpr std::string_view CONCEPT_PROP_ROOT = "assets/map_creator/kvx_2026_concept_v1/shared/";
    static constexpr int BASE_PLOT_RIM_DRESSING_MOBILE_COUNT = 5;
    static constexpr int BASE_PLOT_RIM_SHOULDER_COUNT = 4;
    static constexpr int BASE_PLOT_RIM_ROWS = 8;

    PlotDressing(WorldContext& context, const PlateauModel& model) : _ctx(context), _model(model) {}

    static std::string concept_prop_path(std::string_view asset_id);
    // Every packaged prop of the dressing, clearing included.
    static std::vector<std::string> required_prop_paths();
    static bool is_rock(std::string_view asset_id);

    // Null (with the required-asset failure raised) when the prop cannot be loaded.
    engine::Node3D* add_kvx_concept_prop(engine::Node3D* parent, std::string_view asset_id, const std::string& name,
                                         const glm::vec3& position, double turn, const glm::vec3& scale);
    void add_organic_base_clearings(engine::Node3D* parent, const std::vector<glm::vec3>& points,
                                    bool with_clearing_surface = true);
    void add_base_plot_rim_dressing(engine::Node3D* parent, const glm::vec3& point, std::size_t index);
    void add_plateau_shoulder_dressing(engine::Node3D* parent, const glm::vec3& centre, std::size_t index,
                                       double angle_offset, int row_count, const std::string& prefix);
    void add_empty_plateau_composition(engine::Node3D* parent, const std::vector<glm::vec3>& occupied);
    static std::shared_ptr<engine::Mesh> build_empty_plot_foundation_mesh(std::size_t plot_index);
    // Segments of the broken ring that a plot's foundation keeps.
    static std::vector<int> foundation_segments(std::size_t plot_index);
    void add_organic_hill_dressing(engine::Node3D* parent);

private:
    WorldContext& _ctx;
    const PlateauModel& _model;
};

std::string format_index(const char* pattern, std::size_t a, std::size_t b = 0);

}  // namespace qv
