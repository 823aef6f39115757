#pragma once
// What the drawing tests of the whole match scene share: an offscreen GL
// 3.3 context with its renderer, and the scene's services on a test platform.
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/app/graphics_context.hpp"
#include "engine/app/platform_info.hpp"
#include "engine/render/renderer.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/project_settings.hpp"

namespace qv::scene_render_test {

struct SceneRender {
    std::unique_ptr<engine::GraphicsContext> ctx;
    engine::Renderer renderer;
    std::string error;

    // False, with `error` set, where the machine has no GL.
    bool open(int width, int height) {
        ctx = engine::GraphicsContext::open_offscreen(width, height, engine::GraphicsApi::gl33_core, &error);
        return ctx != nullptr;
    }
    bool initialize_renderer() { return renderer.initialize(ctx->is_gles(), &error); }
};

// A platform with no arguments, and services for a view of `size` pixels.
inline MatchSceneServices scene_services(engine::PlatformInfo& platform, const ProjectSettings& settings,
                                         glm::vec2 size) {
    platform.set_args({});
    MatchSceneServices services;
    services.platform = &platform;
    services.settings = &settings;
    services.viewport_size = [size] { return size; };
    return services;
}

}  // namespace qv::scene_render_test
