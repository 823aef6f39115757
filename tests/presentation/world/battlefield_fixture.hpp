#pragma once
// A battlefield on its own: a scene tree with the world roots, the map frame
// of a match (the 12-plot arena unless given), its terrain and the packaged
// assets, with every required-asset failure recorded instead of ending a scene.
#include <memory>
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/shell/map_frame.hpp"
#include "presentation/world/battlefield.hpp"
#include "presentation/world/battlefield_world.hpp"
#include "presentation/world/terrain_height.hpp"

namespace qv::testing {

struct BattlefieldFixture {
    engine::SceneTree tree;
    engine::Node3D* scene = nullptr;
    BattlefieldWorld world;
    MapFrame frame;
    TerrainHeight terrain;
    std::vector<std::string> failures;
    std::map<std::int64_t, std::string> races;
    Json latest = Json::object();
    std::unique_ptr<Battlefield> battlefield;

    // Arena frame by default; `map_size_mu` and `plateaus` give another map.
    explicit BattlefieldFixture(bool mobile = false, const glm::dvec2* map_size_mu = nullptr,
                                const std::vector<glm::dvec2>* plateaus = nullptr) {
        scene = tree.create<engine::Node3D>("Scene");
        tree.root()->add_child(scene);
        world.setup_world(scene, mobile);
        frame.resolve_map_size_mu(nullptr, true);
        if (map_size_mu != nullptr) frame.map_size_mu = *map_size_mu;
        if (plateaus != nullptr) frame.plateau_centers_mu = *plateaus;
        terrain.configure(frame.map_size_mu, frame.plateau_centers_mu);
        WorldContext context;
        context.tree = &tree;
        context.world = &world;
        context.frame = &frame;
        context.mobile_performance_mode = mobile;
        context.fatal = [this](const std::string& message) { failures.push_back(message); };
        context.race_for_player = [this](std::int64_t id) {
            const auto it = races.find(id);
            return it == races.end() ? std::string("human") : it->second;
        };
        context.team_color = [](std::int64_t) { return glm::vec3(0.2f, 0.4f, 0.9f); };
        context.camera_focus_mu = [] { return glm::dvec2(0.0); };
        context.latest_snapshot = [this]() -> const Json& { return latest; };
        battlefield = std::make_unique<Battlefield>(std::move(context), terrain);
    }
    WorldContext& ctx() { return battlefield->context(); }
    engine::Node3D* structures() { return world.structure_root(); }
};

}  // namespace qv::testing
