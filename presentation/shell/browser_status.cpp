/*
 * Counts frames and turns them into a rate about once a second, passing scene changes and rates to
 * optional hooks on the page's Module object in browser builds.
 */
#include "presentation/shell/browser_status.hpp"

#include <cstdio>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

EM_JS(void, qv_report_scene, (const char* scene), {
    if (Module['qvScene']) Module['qvScene'](UTF8ToString(scene));
});
EM_JS(void, qv_report_frames, (double fps, double frames), {
    if (Module['qvFrames']) Module['qvFrames'](fps, frames);
});
#endif

namespace qv {

void BrowserStatus::frame(std::string_view scene, double delta_seconds) {
    ++_frames;
    if (scene != _scene) {
        _scene = std::string(scene);
#if defined(__EMSCRIPTEN__)
        std::printf("quorv_client: scene %s\n", _scene.c_str());
        std::fflush(stdout);
        qv_report_scene(_scene.c_str());
#endif
    }
    if (delta_seconds > 0.0) _window_seconds += delta_seconds;
    ++_window_frames;
    // The window closes on the first frame that reaches a second, so the true length divides: 61
    // frames in 1.02 s give 59.8.
    if (_window_seconds < 1.0) return;
    _fps = static_cast<double>(_window_frames) / _window_seconds;
    _window_seconds = 0.0;
    _window_frames = 0;
#if defined(__EMSCRIPTEN__)
    qv_report_frames(_fps, static_cast<double>(_frames));
#endif
}

}  // namespace qv
