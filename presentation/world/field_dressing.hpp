#pragma once
// The open field between lanes and plateaus: seeded groves of trees and
// rocks, and drifts of grass tufts with a few flowers in one batched mesh.
// One generator, seeded from the garages' positions, decides every anchor,
// prop and tuft, so a garage layout always dresses the same way.
#include <cstdint>
#include <vector>

#include "engine/resource/mesh.hpp"
#include "presentation/world/plateau_model.hpp"
#include "presentation/world/scene_random.hpp"
#include "presentation/world/world_context.hpp"

namespace qv {
namespace engine {
class Node3D;
}

class PlotDressing;

class FieldDressing {
public:
    static constexpr int FIELD_GROVE_TARGET = 64;
    static constexpr int FIELD_GROVE_TARGET_MOBILE = 12;
    static constexpr double FIELD_GROVE_SPACING = 7.8;
    static constexpr double FIELD_GROVE_LANE_CLEARANCE = 4.8;
    static constexpr double FIELD_GROVE_PLATEAU_CLEARANCE = 3.6;
    static constexpr double FIELD_GROVE_MAP_MARGIN = 4.0;
    static constexpr int MEADOW_TUFT_TARGET = 3200;
    static constexpr int MEADOW_TUFT_TARGET_MOBILE = 320;

    FieldDressing(WorldContext& context, const PlateauModel& model, PlotDressing& props)
        : _ctx(context), _model(model), _props(props) {}

    static std::uint64_t field_dressing_seed(const std::vector<glm::vec3>& garage_points);
    void add_open_field_dressing(engine::Node3D* parent, const std::vector<glm::vec3>& garage_points);
    void add_field_grove(engine::Node3D* parent, const glm::vec3& anchor, std::size_t grove, SceneRandom& random,
                         const std::vector<LaneSegment>& lanes);
    // Answers the tufts placed.
    int add_meadow_detail_layer(engine::Node3D* parent, const glm::dvec2& map_world_size,
                                const std::vector<LaneSegment>& lanes, SceneRandom& random);
    static void append_meadow_blade(engine::SurfaceArrays* arrays, const glm::vec3& base, double angle,
                                    double half_width, double height, const glm::vec4& colour);
    static void append_meadow_flower(engine::SurfaceArrays* arrays, const glm::vec3& centre, const glm::vec4& colour);

private:
    WorldContext& _ctx;
    const PlateauModel& _model;
    PlotDressing& _props;
};

}  // namespace qv
