#pragma once
// What the drawing tests of the whole match scene share: an offscreen GL
// 3.3 context with its renderer, and the scene's services on a test platform.
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/app/graphics_context.hpp"
#include "engine/app/platform_info.hpp"
#include "engine/render/renderer.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/project_settings.hpp"
#include "tests/presentation/offscreen_match_scene.hpp"

namespace qv::scene_render_test {

// The context, its renderer, a scene tree, a test platform with no arguments
// and a hub that hands the scene a match of a pinned seed.
struct SceneRender {
    std::unique_ptr<engine::GraphicsContext> ctx;
    engine::Renderer renderer;
    engine::SceneTree tree;
    engine::PlatformInfo platform = engine::PlatformInfo::detect();
    ProjectSettings settings;
    std::unique_ptr<testing_scene::PinnedMatchHub> hub;
    std::string error;

    // False, with `error` set, where the machine has no GL.
    bool open(int width, int height) {
        platform.set_args({});
        hub = std::make_unique<testing_scene::PinnedMatchHub>(platform.user_path(AppHub::SAVE_FILE_NAME));
        ctx = engine::GraphicsContext::open_offscreen(width, height, engine::GraphicsApi::gl33_core, &error);
        return ctx != nullptr;
    }
    bool initialize_renderer() { return renderer.initialize(ctx->is_gles(), &error); }
    // The scene's services for a view of `size` pixels.
    MatchSceneServices services(glm::vec2 size) const {
        MatchSceneServices out;
        out.platform = &platform;
        out.settings = &settings;
        out.hub = hub.get();
        out.viewport_size = [size] { return size; };
        return out;
    }
};

}  // namespace qv::scene_render_test
