/*
 * Opens an SDL window with an OpenGL context by trying combinations of API and multisampling until
 * one works. open takes a reference on SDL's video subsystem through init_video; each try then
 * sets the global GL attributes, makes a window, makes a context and checks its version, in that
 * order. On success the GraphicsContext takes over the window, the context and the reference, and
 * its destructor releases them; when every try fails, open gives the reference back itself. The
 * remaining methods act on the stored handles.
 */
#include "engine/app/graphics_context.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include <SDL.h>
#include "engine/render/gl_functions.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace qv::engine {
namespace {

// Brings up SDL video, falling back to the offscreen driver when no display
// answers (servers, CI). Each open context holds one reference.
bool init_video(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    // Saved now because the second attempt can overwrite SDL's error text, and the first failure
    // is the one reported.
    const std::string first = SDL_GetError();
    // A driver named in the environment is respected: the fallback is skipped and the failure is
    // reported.
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    }
    if (error != nullptr) *error = "video_unavailable: " + first;
    return false;
}

void set_attributes(GraphicsApi api, int msaa) {
    // SDL keeps these attributes globally, so values left by an earlier try, such as its profile
    // or sample count, are cleared first.
    SDL_GL_ResetAttributes();
    if (api == GraphicsApi::gles30) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, msaa > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, msaa > 0 ? msaa : 0);
}

bool version_ok(GraphicsApi api) {
#ifdef __EMSCRIPTEN__
    // A created WebGL 2 context is OpenGL ES 3.0 and nothing else.
    return api == GraphicsApi::gles30;
#else
    // epoxy packs the version as major times ten plus minor: 3.3 gives 33, and ES 3.2 gives 32,
    // which passes the ES check. It asks the current context, which SDL_GL_CreateContext has just
    // set.
    const int v = epoxy_gl_version();
    if (api == GraphicsApi::gles30) return !epoxy_is_desktop_gl() && v >= 30;
    return epoxy_is_desktop_gl() && v >= 33;
#endif
}

std::string gl_text(GLenum name) {
    // glGetString can return null, and a std::string must not be built from that.
    const GLubyte* s = glGetString(name);
    return s != nullptr ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

// The renderer's name: in a browser WebGL answers only "WebKit WebGL", and the
// driver's own name (SwiftShader for a software one) comes from the debug
// extension where the browser offers it.
std::string driver_renderer_text() {
#ifdef __EMSCRIPTEN__
    const char* unmasked = emscripten_run_script_string(
        "(function () { var c = Module['canvas']; var g = c && c.getContext('webgl2');"
        " var e = g && g.getExtension('WEBGL_debug_renderer_info');"
        " return e ? String(g.getParameter(e.UNMASKED_RENDERER_WEBGL)) : ''; })()");
    if (unmasked != nullptr && *unmasked != '\0') return gl_text(GL_RENDERER) + " (" + unmasked + ")";
#endif
    return gl_text(GL_RENDERER);
}

}  // namespace

glm::ivec2 GraphicsContext::fit_window_size(glm::ivec2 wanted, glm::ivec2 usable) {
    if (wanted.x <= 0 || wanted.y <= 0 || usable.x <= 0 || usable.y <= 0) return wanted;
    // Example: 1280x720 wanted on a usable 1080x1920 becomes 720x1280 and then needs no scaling. A
    // square area has no orientation, so nothing is turned.
    if ((wanted.x > wanted.y) != (usable.x > usable.y) && usable.x != usable.y) wanted = glm::ivec2(wanted.y, wanted.x);
    // The 1.0 stops small windows from being enlarged. For 1600x900 on 800x600 the ratios are 0.5
    // and about 0.67, and the smaller gives 800x450. The lower bound of 1 below keeps a very thin
    // side from rounding down to 0.
    const double scale = std::min({1.0, static_cast<double>(usable.x) / wanted.x, static_cast<double>(usable.y) / wanted.y});
    return glm::max(glm::ivec2(1), glm::ivec2(static_cast<int>(std::floor(wanted.x * scale)),
                                              static_cast<int>(std::floor(wanted.y * scale))));
}

std::unique_ptr<GraphicsContext> GraphicsContext::open_offscreen(int width, int height, GraphicsApi api,
                                                                 std::string* error) {
    // The final 0 leaves a value already in the environment alone. This has to precede open,
    // because SDL picks its driver when the video subsystem starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WindowSettings w;
    w.width = width;
    w.height = height;
    w.api = api;
    w.hidden = true;
    w.vsync = false;
    w.resizable = false;
    return open(w, error);
}

std::unique_ptr<GraphicsContext> GraphicsContext::open(const WindowSettings& settings, std::string* error) {
    if (!init_video(error)) return nullptr;
    // Only the first `tries` entries are used. An API asked for by name gets no substitute, and
    // neither does a mobile target; only the automatic desktop choice has a second entry.
    GraphicsApi order[2] = {settings.api, GraphicsApi::automatic};
    int tries = 1;
    if (settings.api == GraphicsApi::automatic) {
        if (settings.mobile_target) {
            order[0] = GraphicsApi::gles30;
        } else {
            order[0] = GraphicsApi::gl33_core;
            order[1] = GraphicsApi::gles30;
            tries = 2;
        }
    }
    std::string last_error = "context_unavailable";
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
    int width = settings.width > 0 ? settings.width : 1280;
    int height = settings.height > 0 ? settings.height : 720;
    // A shown window on a real display opens inside the display's usable
    // area, centred in it; offscreen drawing keeps the size it asked for.
    int x = SDL_WINDOWPOS_UNDEFINED;
    int y = SDL_WINDOWPOS_UNDEFINED;
    SDL_Rect usable{};
    const char* video = SDL_GetCurrentVideoDriver();
    const bool offscreen = video != nullptr && std::string_view(video) == "offscreen";
    if (!settings.hidden && !offscreen && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 &&
        usable.h > 0) {
        const glm::ivec2 fitted = fit_window_size(glm::ivec2(width, height), glm::ivec2(usable.w, usable.h));
        width = fitted.x;
        height = fitted.y;
        // With a usable area of 1920x1040 at (0, 40), a 1280x720 window lands at x = 320 and y =
        // 40 + 160 = 200.
        x = usable.x + (usable.w - width) / 2;
        y = usable.y + (usable.h - height) / 2;
    }
    for (int t = 0; t < tries; ++t) {
        const GraphicsApi api = order[t];
        // A multisampled format may be refused; try once more without it.
        for (int msaa : {settings.msaa_samples, 0}) {
            if (msaa < 0) continue;
            // The pixel format is fixed when the window is made, so the attributes come first and
            // each try needs a new window.
            set_attributes(api, msaa);
            SDL_Window* window = SDL_CreateWindow(settings.title.c_str(), x, y, width, height, flags);
            if (window == nullptr) {
                last_error = std::string("window_unavailable: ") + SDL_GetError();
                // Ends the tries for this API. When no multisampling was asked for, the list holds
                // 0 twice, and this avoids repeating the same failure.
                if (msaa == 0) break;
                continue;
            }
            SDL_GLContext gl = SDL_GL_CreateContext(window);
            if (gl == nullptr || !version_ok(api)) {
                // The version text has to be read before the context is deleted, since gl_text
                // needs it current.
                last_error = gl == nullptr ? std::string("context_unavailable: ") + SDL_GetError()
                                           : "context_version_too_low: " + gl_text(GL_VERSION);
                if (gl != nullptr) SDL_GL_DeleteContext(gl);
                SDL_DestroyWindow(window);
                if (msaa == 0) break;
                continue;
            }
            // The constructor is private, so make_unique can't be used. From here on the
            // destructor is responsible for the window, the context and the video reference.
            std::unique_ptr<GraphicsContext> ctx(new GraphicsContext());
            ctx->_window = window;
            ctx->_gl = gl;
            ctx->_api = api;
            ctx->_version = gl_text(GL_VERSION);
            ctx->_renderer = driver_renderer_text();
            const char* driver = SDL_GetCurrentVideoDriver();
            ctx->_driver = driver != nullptr ? driver : "";
            ctx->_msaa = msaa;
            // The result is dropped on purpose of the flow: a driver that refuses the swap
            // interval does not make opening fail.
            ctx->set_vsync(settings.vsync);
            return ctx;
        }
    }
    // Balances init_video. Only the error of the last try reaches the caller.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (error != nullptr) *error = last_error;
    return nullptr;
}

GraphicsContext::~GraphicsContext() {
    // The context goes before its window, and the video reference last, because both belong to the
    // video subsystem.
    if (_gl != nullptr) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_gl));
    if (_window != nullptr) SDL_DestroyWindow(_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

glm::ivec2 GraphicsContext::drawable_size() const {
    int w = 0, h = 0;
    // This is in pixels, while window_size is in window units. On a high-density display they can
    // differ, for example 2560x1440 pixels for a 1280x720 window.
    SDL_GL_GetDrawableSize(_window, &w, &h);
    return glm::ivec2(w, h);
}

glm::ivec2 GraphicsContext::window_size() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(_window, &w, &h);
    return glm::ivec2(w, h);
}

void GraphicsContext::make_current() { SDL_GL_MakeCurrent(_window, static_cast<SDL_GLContext>(_gl)); }

void GraphicsContext::swap_buffers() { SDL_GL_SwapWindow(_window); }

// The swap interval belongs to the current context, so with several contexts open call
// make_current first. False means the driver refused.
bool GraphicsContext::set_vsync(bool on) { return SDL_GL_SetSwapInterval(on ? 1 : 0) == 0; }

}  // namespace qv::engine
