#pragma once
// The match camera over the 4-player arena frame, in a scene tree of its
// own: flat ground, or the plateau terrain of the map's garage plots.
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/scene_tree.hpp"
#include "presentation/shell/camera_rig.hpp"
#include "presentation/shell/map_frame.hpp"
#include "presentation/world/terrain_height.hpp"
#include "sim/match_config.hpp"

namespace qv::test {

struct ArenaCamera {
    engine::SceneTree tree;
    MapFrame frame;
    TerrainHeight terrain;
    CameraRig rig{frame, terrain};

    explicit ArenaCamera(bool plateaus = false, glm::vec2 view = glm::vec2(1280.0f, 720.0f)) {
        const MatchConfig config = MatchConfig::create(4, 1);
        frame.resolve_map_size_mu(&config, false);
        terrain.configure(frame.map_size_mu, plateaus ? frame.plateau_centers_mu : std::vector<glm::dvec2>{});
        auto* scene = tree.create<engine::Node3D>("Match");
        tree.root()->add_child(scene);
        rig.setup_camera(scene, view, false);
    }
};

}  // namespace qv::test
