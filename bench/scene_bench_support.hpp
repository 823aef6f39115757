#pragma once
// What the match-scene benchmarks share: a hub that always hands out a fresh
// config, and the empty frame (a tree with the scene's environment, lights
// and camera, no match) that their results are read against.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "bench/offscreen_renderer.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/app_hub.hpp"
#include "presentation/shell/camera_rig.hpp"
#include "presentation/shell/map_frame.hpp"
#include "presentation/world/battlefield_world.hpp"
#include "presentation/world/terrain_height.hpp"
#include "sim/match_config.hpp"

namespace qv::bench {

class ConfigHub final : public AppHub {
public:
    ConfigHub(int players, std::int64_t seed) : _players(players), _seed(seed) {}
    std::optional<MatchConfig> take_pending_config() override { return MatchConfig::create(_players, _seed); }

private:
    int _players;
    std::int64_t _seed;
};

// Times the empty frame at `width` x `height`, on a phone's world set-up or not.
inline void run_empty_scene_frame(benchmark::State& state, int width, int height, bool mobile, double frame_seconds) {
    engine::Renderer* renderer = offscreen_renderer(width, height);
    if (renderer == nullptr) return state.SkipWithError("no GL here");
    engine::SceneTree tree;
    auto* root = tree.create<engine::Node3D>("Empty");
    tree.root()->add_child(root);
    BattlefieldWorld world;
    world.setup_world(root, mobile);
    MapFrame frame;
    TerrainHeight terrain;
    CameraRig rig(frame, terrain);
    rig.setup_camera(root, glm::vec2(width, height), mobile);
    for (auto _ : state) {
        tree.process_frame(frame_seconds);
        renderer->render(tree, glm::ivec2(width, height));
    }
}

}  // namespace qv::bench
