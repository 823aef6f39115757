#pragma once
// The match scene as the scene benchmarks run it: a real `OfflineMatch3D`
// playing a bot match of a fixed seed on a local host that builds its
// snapshots on the main thread, and the empty frame they are read against
// (a tree with the scene's environment, lights and camera, no match).
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/scene/scene_tree.hpp"
#include "net/hosts/local_match_host.hpp"
#include "presentation/app_hub.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/project_settings.hpp"
#include "presentation/shell/camera_rig.hpp"
#include "presentation/shell/run_switches.hpp"
#include "presentation/world/battlefield_world.hpp"

namespace qv::bench {

constexpr std::uint32_t MATCH_SEED = 20260612;

class ConfigHub final : public AppHub {
public:
    explicit ConfigHub(int players, std::int64_t seed = MATCH_SEED) : _players(players), _seed(seed) {}
    std::optional<MatchConfig> take_pending_config() override { return MatchConfig::create(_players, _seed); }

private:
    int _players;
    std::int64_t _seed;
};

// A scene playing a match of `players` that has run `warm_up_ticks` ticks.
// With `mobile_pool` the scene runs in mobile performance mode with the
// Android runtime budget, which switches the unit body pool on.
struct MatchSceneFixture {
    engine::SceneTree tree;
    engine::PlatformInfo platform = engine::PlatformInfo::detect();
    ProjectSettings settings;
    ConfigHub hub;
    OfflineMatch3D* scene = nullptr;
    LocalMatchHost* host = nullptr;

    MatchSceneFixture(int players, glm::vec2 viewport, int warm_up_ticks, bool mobile_pool = false) : hub(players) {
        platform.set_args({});
        if (mobile_pool) {
            settings.set_bool(std::string(RunSwitches::MOBILE_PERFORMANCE_FORCE_SETTING), true);
            settings.set_bool(std::string(RunSwitches::MOBILE_ANDROID_RUNTIME_BUDGET_FORCE_SETTING), true);
        }
        MatchSceneServices services;
        services.platform = &platform;
        services.settings = &settings;
        services.hub = &hub;
        services.viewport_size = [viewport] { return viewport; };
        scene = tree.create<OfflineMatch3D>(services);
        tree.root()->add_child(scene);
        host = scene->local_host();
        if (host != nullptr) host->threaded_snapshots_enabled = false;
        for (int i = 0; i < warm_up_ticks; ++i) tree.process_frame(0.1);
    }
    ~MatchSceneFixture() { tree.free_node(scene); }
};

// The scene's world without a match: environment, both lights and the camera.
struct EmptyWorld {
    engine::SceneTree tree;
    BattlefieldWorld world;
    MapFrame frame;
    TerrainHeight terrain;
    CameraRig rig{frame, terrain};

    // `mobile`: a phone's world set-up.
    explicit EmptyWorld(glm::vec2 viewport, bool mobile = false) {
        auto* root = tree.create<engine::Node3D>("Empty");
        tree.root()->add_child(root);
        world.setup_world(root, mobile);
        rig.setup_camera(root, viewport, mobile);
    }
};

}  // namespace qv::bench
