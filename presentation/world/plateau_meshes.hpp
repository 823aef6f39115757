#pragma once
// The procedural ground's plateau and lane meshes: the faceted hill of each
// plot with its grass islands and four gate tracks, and the one lane strip
// mesh of every lane, all vertex-coloured for the strategy surface.
#include <memory>
#include <vector>

#include "engine/resource/mesh.hpp"
#include "presentation/world/plateau_model.hpp"
#include "presentation/world/world_context.hpp"

namespace qv {
namespace engine {
class Node3D;
}

class PlateauMeshes {
public:
    explicit PlateauMeshes(WorldContext& context, const PlateauModel& model) : _ctx(context), _model(model) {}

    std::shared_ptr<engine::Mesh> build_organic_base_hill_mesh(std::size_t hill_index) const;
    std::shared_ptr<engine::Mesh> build_plateau_grass_accent_mesh(std::size_t hill_index) const;
    std::shared_ptr<engine::Mesh> build_organic_hill_gate_track_mesh(std::size_t hill_index) const;
    std::shared_ptr<engine::Mesh> build_lane_strip_mesh(const std::vector<LaneSegment>& segments) const;
    void add_organic_base_hills(engine::Node3D* parent) const;
    void add_organic_lane_paths(engine::Node3D* parent, const std::vector<LaneSegment>& segments) const;

private:
    WorldContext& _ctx;
    const PlateauModel& _model;
};

}  // namespace qv
