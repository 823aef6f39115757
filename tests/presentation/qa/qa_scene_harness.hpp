#pragma once
// The real match scene on its own local host, without drawing: switches
// from injected settings, environment, arguments, feature tags and the
// processor count; standard output captured by the tests that read lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/scene/scene_tree.hpp"
#include "net/hosts/local_match_host.hpp"
#include "presentation/app_hub.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/project_settings.hpp"
#include "tests/support/desktop_platform.hpp"

namespace qv::testing_qa {

// Hands the scene one prepared match (or host), so bots and seeds are pinned.
class PreparedHub final : public AppHub {
public:
    explicit PreparedHub(std::string save_path) : AppHub(std::move(save_path)) {}
    std::optional<MatchConfig> take_pending_config() override { return std::exchange(config, std::nullopt); }
    std::shared_ptr<MatchHost> take_pending_host() override { return std::exchange(host, nullptr); }
    std::optional<MatchConfig> config;
    std::shared_ptr<MatchHost> host;
};

struct QaScene {
    engine::SceneTree tree;
    engine::PlatformInfo platform = engine::PlatformInfo::detect();
    ProjectSettings settings;
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv_qa_scene_" + std::to_string(::getpid()));
    PreparedHub hub{(dir / "offline_save.json").string()};
    OfflineMatch3D* scene = nullptr;

    QaScene() {
        std::filesystem::create_directories(dir);
        test::make_plain_desktop(platform);
        for (const char* env : {"KVX_FORCE_MOBILE_SMOKE_UNIT_LOD_STRESS", "KVX_DISABLE_MOBILE_PERFORMANCE",
                                "KVX_FORCE_MOBILE_STARTUP_PRESSURE", "KVX_FORCE_MOBILE_ANDROID_RUNTIME_BUDGET"}) {
            platform.set_env_override(env, std::nullopt);
        }
        platform.set_processor_count(3);
        hub.config = MatchConfig::create(6, 4040);
        tree.register_scene(std::string(OfflineMatch3D::MENU_SCENE),
                            [](engine::SceneTree& t) { return t.create<engine::Node3D>("Menu"); });
    }
    ~QaScene() {
        if (scene != nullptr && scene->is_inside_tree()) tree.free_node(scene);
        std::filesystem::remove_all(dir);
    }

    OfflineMatch3D* start() {
        MatchSceneServices services;
        services.platform = &platform;
        services.settings = &settings;
        services.hub = &hub;
        services.viewport_size = [] { return glm::vec2(1280.0f, 720.0f); };
        scene = tree.create<OfflineMatch3D>(services);
        tree.root()->add_child(scene);
        // Snapshots built inside `advance`, so the tick count never depends on the machine.
        if (LocalMatchHost* local = scene->local_host()) local->threaded_snapshots_enabled = false;
        return scene;
    }
    void frames(int n, double delta = 0.1) {
        for (int i = 0; i < n; ++i) tree.process_frame(delta);
    }
};

// The lines of `text` that begin with `marker` and a blank.
inline std::vector<std::string> lines_with(const std::string& text, const std::string& marker) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(marker + " ", 0) == 0) found.push_back(line);
    }
    return found;
}

inline Json report_of(const std::string& line) {
    const auto at = line.find(' ');
    const std::optional<Json> parsed = JsonText::parse(line.substr(at + 1));
    return parsed ? *parsed : Json();
}

}  // namespace qv::testing_qa
