#pragma once
// The real match scene on its own local host, drawn offscreen: the GL
// context, the renderer reading the packaged data, the scene tree and the
// scene with default services. The picture helper saves a frame in the build
// tree and, under an environment switch, over the committed one in docs/.
// Frames here take no wall time, so snapshots are built inside `advance`
// (a snapshot task on the pool would make the tick count depend on the machine).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/graphics_context.hpp"
#include "engine/render/renderer.hpp"
#include "engine/scene/scene_tree.hpp"
#include "net/hosts/local_match_host.hpp"
#include "presentation/app_hub.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/project_settings.hpp"
#include "tests/engine/render/render_test_support.hpp"

namespace qv::testing_scene {

// Scenes without a prepared match pick a random seed; tests pin one, so what
// the bots do (who walks, fights and dies) is the same on every run.
class PinnedMatchHub final : public AppHub {
public:
    static constexpr std::uint32_t MATCH_SEED = 20260612;
    explicit PinnedMatchHub(std::string save_path) : AppHub(std::move(save_path)) {}
    std::optional<MatchConfig> take_pending_config() override {
        if (_taken) return std::nullopt;
        _taken = true;
        return MatchConfig::create(4, MATCH_SEED);
    }

private:
    bool _taken = false;
};

struct OffscreenMatchScene {
    enum class Opened { ok, no_gl, failed };

    std::unique_ptr<engine::GraphicsContext> gl;
    engine::Renderer renderer;
    engine::SceneTree tree;
    engine::PlatformInfo platform = engine::PlatformInfo::detect();
    const ProjectSettings settings;
    MatchSceneServices services;
    std::unique_ptr<PinnedMatchHub> pinned_hub;
    OfflineMatch3D* scene = nullptr;
    LocalMatchHost* host = nullptr;
    std::string error;
    int width = 0;
    int height = 0;

    OffscreenMatchScene() = default;
    OffscreenMatchScene(int w, int h) : width(w), height(h) {}

    // Opens the context, the renderer and the scene in one go.
    Opened open(int w, int h) {
        width = w;
        height = h;
        if (!open_gl()) return Opened::no_gl;
        if (!init_renderer() || start_scene() == nullptr) return Opened::failed;
        return Opened::ok;
    }

    // In steps, for tests that set up services or the platform between them:
    // the GL context (false, with `error`, on a machine without GL), the
    // renderer reading the packaged data, then the scene.
    bool open_gl() {
        platform.set_args({});
        gl = engine::GraphicsContext::open_offscreen(width, height, engine::GraphicsApi::gl33_core, &error);
        return gl != nullptr;
    }
    bool init_renderer() {
        if (!renderer.initialize(gl->is_gles(), &error)) return false;
        renderer.settings.data_root = std::filesystem::path(QV_SOURCE_DIR).string();
        return true;
    }
    // Adds the scene to the tree, which starts it; its local host, whose
    // snapshots are built inside `advance` so the tick count never depends on
    // the machine, or none (with `error`).
    LocalMatchHost* start_scene() {
        services.platform = &platform;
        services.settings = &settings;
        if (!services.viewport_size) services.viewport_size = [this] { return glm::vec2(width, height); };
        if (services.hub == nullptr) {
            pinned_hub = std::make_unique<PinnedMatchHub>(platform.user_path(AppHub::SAVE_FILE_NAME));
            services.hub = pinned_hub.get();
        }
        scene = tree.create<OfflineMatch3D>(services);
        tree.root()->add_child(scene);
        host = scene->local_host();
        if (host == nullptr) {
            error = "the scene took no local host";
            return nullptr;
        }
        host->threaded_snapshots_enabled = false;
        return host;
    }

    ~OffscreenMatchScene() {
        if (scene != nullptr) tree.free_node(scene);
        if (gl) renderer.release();
    }

    // The scene drawn once, as RGBA rows.
    std::vector<std::uint8_t> draw() {
        renderer.render(tree, glm::ivec2(width, height));
        std::vector<std::uint8_t> px;
        EXPECT_TRUE(engine::Renderer::read_pixels(glm::ivec2(width, height), px));
        return px;
    }

    // Saves `px` as `file` beside the test program and, when the environment
    // variable `docs_switch` is "1", under docs/screenshots/ too.
    void save_picture(const std::string& file, const std::vector<std::uint8_t>& px, const char* docs_switch) const {
        engine::render_test::save_picture(file, width, height, px, docs_switch);
    }
};

}  // namespace qv::testing_scene
