#pragma once
// The window and its OpenGL context: desktop GL 3.3 core or OpenGL ES 3.0
// (the same GLSL ES 3.00 shaders run on both), chosen when the window opens.
// Without a display the SDL offscreen driver renders through EGL, so tests
// and CI draw on Mesa's software renderer.
#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

struct SDL_Window;

namespace qv::engine {

enum class GraphicsApi : std::uint8_t {
    automatic,  // GLES 3.0 on phones and the web, GL 3.3 core elsewhere (GLES 3.0 if that fails)
    gl33_core,
    gles30,
};

struct WindowSettings {
    std::string title = "Quorv Velkane";
    int width = 1280;
    int height = 720;
    GraphicsApi api = GraphicsApi::automatic;
    // Multisampled default framebuffer (0 = off); falls back to off.
    int msaa_samples = 0;
    bool vsync = true;
    bool hidden = false;
    bool resizable = true;
    // Whether the target prefers GLES (phones, the web); set by the caller
    // from the platform's feature tags.
    bool mobile_target = false;
};

class GraphicsContext {
public:
    // Null on failure with the reason in `error`.
    static std::unique_ptr<GraphicsContext> open(const WindowSettings& settings, std::string* error = nullptr);
    // A hidden window of that size without vsync for drawing with no display
    // (render tests, benchmarks, screenshots): SDL's offscreen driver unless
    // the environment names another one.
    static std::unique_ptr<GraphicsContext> open_offscreen(int width, int height, GraphicsApi api,
                                                           std::string* error = nullptr);
    // The window size to open for `wanted` on a display whose usable area
    // (without task bars and docks) is `usable`: the wanted size, turned to
    // the display's orientation when the display stands the other way, and
    // scaled down, keeping its aspect, until it fits. Never larger than wanted.
    static glm::ivec2 fit_window_size(glm::ivec2 wanted, glm::ivec2 usable);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    GraphicsApi api() const { return _api; }
    bool is_gles() const { return _api == GraphicsApi::gles30; }
    // GL_VERSION and GL_RENDERER as the driver reports them.
    const std::string& version_text() const { return _version; }
    const std::string& renderer_text() const { return _renderer; }
    // The SDL video driver in use, such as "x11" or "offscreen".
    const std::string& video_driver() const { return _driver; }
    int msaa_samples() const { return _msaa; }

    glm::ivec2 drawable_size() const;
    glm::ivec2 window_size() const;
    void make_current();
    void swap_buffers();
    bool set_vsync(bool on);
    SDL_Window* window() const { return _window; }

private:
    GraphicsContext() = default;

    SDL_Window* _window = nullptr;
    void* _gl = nullptr;
    GraphicsApi _api = GraphicsApi::gl33_core;
    std::string _version;
    std::string _renderer;
    std::string _driver;
    int _msaa = 0;
};

}  // namespace qv::engine
