#pragma once
// What the page around the game in a browser reads of it: the scene on
// screen ("menu", "match", ...) when it changes, and the frame rate over the
// last second. Each frame reports its scene; elsewhere than in a browser the
// figures are only kept.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class BrowserStatus {
public:
    // One drawn frame of `delta_seconds` with `scene` on screen.
    void frame(std::string_view scene, double delta_seconds);

    const std::string& scene() const { return _scene; }
    // Frames per second over the last whole second (0 before the first).
    double fps() const { return _fps; }
    std::int64_t frames() const { return _frames; }

private:
    std::string _scene;
    double _fps = 0.0;
    double _window_seconds = 0.0;
    int _window_frames = 0;
    std::int64_t _frames = 0;
};

}  // namespace qv
