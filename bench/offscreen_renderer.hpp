#pragma once
// The offscreen GL context and renderer that the drawing benchmarks share:
// opened once per program at the first call, null where the machine has no GL.
#include <filesystem>
#include <memory>

#include <epoxy/gl.h>

#include "core/data_path.hpp"
#include "engine/app/graphics_context.hpp"
#include "engine/render/renderer.hpp"

namespace qv::bench {

inline engine::Renderer* offscreen_renderer(int width, int height) {
    static std::unique_ptr<engine::GraphicsContext> ctx =
        engine::GraphicsContext::open_offscreen(width, height, engine::GraphicsApi::automatic);
    static std::unique_ptr<engine::Renderer> renderer = [] {
        auto made = std::make_unique<engine::Renderer>();
        if (ctx == nullptr || !made->initialize(ctx->is_gles())) {
            made.reset();
        } else {
            // Shader materials name their programs under the game's data folder,
            // found as the client finds it, so a run from any folder draws them.
            made->settings.data_root = std::filesystem::path(DataPath::resolve("assets")).parent_path().string();
        }
        return made;
    }();
    return renderer.get();
}

// Waits until the GL has drawn everything queued, so that a timed frame holds
// its own drawing and none of the previous frame's.
inline void finish_frame() { glFinish(); }

}  // namespace qv::bench
