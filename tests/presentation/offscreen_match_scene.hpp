#pragma once
// The real match scene in a scene tree, drawn by the GL renderer into an
// offscreen context: the scene starts its own 4-player match on a local host
// whose snapshots are built inside `advance` (frames here take no wall time,
// so a snapshot task on the pool would make the tick count depend on the
// machine).
#include <memory>
#include <string>

#include "engine/app/graphics_context.hpp"
#include "engine/render/renderer.hpp"
#include "engine/scene/scene_tree.hpp"
#include "net/local_match_host.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/project_settings.hpp"

namespace qv::testing_scene {

struct OffscreenMatchScene {
    int width;
    int height;
    std::string error;
    std::unique_ptr<engine::GraphicsContext> gl;
    engine::Renderer renderer;
    engine::SceneTree tree;
    engine::PlatformInfo platform = engine::PlatformInfo::detect();
    const ProjectSettings settings;
    MatchSceneServices services;
    OfflineMatch3D* scene = nullptr;

    OffscreenMatchScene(int w, int h) : width(w), height(h) {}
    ~OffscreenMatchScene() {
        if (scene != nullptr) tree.free_node(scene);
        if (gl) renderer.release();
    }
    // The GL context; false (with `error`) on a machine without GL.
    bool open_gl() {
        gl = engine::GraphicsContext::open_offscreen(width, height, engine::GraphicsApi::gl33_core, &error);
        return gl != nullptr;
    }
    bool init_renderer() { return renderer.initialize(gl->is_gles(), &error); }
    // Adds the scene to the tree, which starts it; its local host, or none.
    LocalMatchHost* start_scene() {
        platform.set_args({});
        services.platform = &platform;
        services.settings = &settings;
        const glm::vec2 size(width, height);
        services.viewport_size = [size] { return size; };
        scene = tree.create<OfflineMatch3D>(services);
        tree.root()->add_child(scene);
        LocalMatchHost* host = scene->local_host();
        if (host != nullptr) host->threaded_snapshots_enabled = false;
        return host;
    }
};

}  // namespace qv::testing_scene
