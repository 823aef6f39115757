#pragma once
// The real match scene on its own local host in a scene tree, without
// drawing: a prepared configuration (or none, for a random seed), a save
// folder of its own, the given view size and, when given, a sound service.
// Snapshots are built inside `advance`, so the tick count never depends on
// the machine.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/scene/scene_tree.hpp"
#include "net/hosts/local_match_host.hpp"
#include "presentation/app_hub.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/project_settings.hpp"
#include "tests/support/desktop_platform.hpp"

namespace qv::testing_scene {

// A hub that hands over one prepared configuration and keeps its save in a folder of its own.
class PreparedHub : public AppHub {
public:
    PreparedHub(std::string save, std::optional<MatchConfig> config) : AppHub(std::move(save)), _config(std::move(config)) {}
    std::optional<MatchConfig> take_pending_config() override { return std::exchange(_config, std::nullopt); }

private:
    std::optional<MatchConfig> _config;
};

struct LiveOfflineMatch {
    std::filesystem::path dir;
    engine::SceneTree tree;
    engine::PlatformInfo platform = engine::PlatformInfo::detect();
    ProjectSettings settings;
    std::unique_ptr<PreparedHub> hub;
    OfflineMatch3D* scene = nullptr;  // null once the tree has left it for the menu
    LocalMatchHost* host = nullptr;

    LiveOfflineMatch(const std::string& name, std::optional<MatchConfig> config, std::function<glm::vec2()> viewport,
                     Sfx* sfx = nullptr) {
        dir = std::filesystem::temp_directory_path() / ("qv_live_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        test::make_plain_desktop(platform);
        hub = std::make_unique<PreparedHub>((dir / "offline_save.json").string(), std::move(config));
        MatchSceneServices services;
        services.platform = &platform;
        services.settings = &settings;
        services.hub = hub.get();
        services.sfx = sfx;
        services.viewport_size = std::move(viewport);
        scene = tree.create<OfflineMatch3D>(services);
        tree.root()->add_child(scene);
        host = scene->local_host();
        if (host != nullptr) host->threaded_snapshots_enabled = false;
    }
    ~LiveOfflineMatch() {
        if (scene != nullptr) tree.free_node(scene);
        std::filesystem::remove_all(dir);
    }
    LiveOfflineMatch(const LiveOfflineMatch&) = delete;
    LiveOfflineMatch& operator=(const LiveOfflineMatch&) = delete;

    std::string save_path() const { return hub->save_path(); }
    void frames(int n, double frame = 1.0 / 30.0) {
        for (int i = 0; i < n; ++i) tree.process_frame(frame);
    }
};

}  // namespace qv::testing_scene
