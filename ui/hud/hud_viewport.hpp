#pragma once
// The display as the HUD sees it: the viewport size in logical pixels, the
// window size and the display's safe-area rectangle in window pixels, whether
// this is a phone platform (Android or iOS), and a notification when the
// viewport changes size. The frame loop owns one and calls `resize` from the
// window's events; tests set it by hand. Must outlive the HUDs that watch it.
#include <glm/glm.hpp>

#include "core/signal.hpp"
#include "engine/overlay/draw_list.hpp"

namespace qv {

class HudViewport {
public:
    HudViewport() = default;
    HudViewport(glm::vec2 viewport_size, bool phone = false)
        : size(viewport_size), window_size(viewport_size), safe_area{0, 0, viewport_size.x, viewport_size.y},
          mobile_platform(phone) {}

    glm::vec2 size{1280.0f, 720.0f};
    glm::vec2 window_size{1280.0f, 720.0f};
    engine::OverlayRect safe_area{0, 0, 1280, 720};
    bool mobile_platform = false;

    // Emitted by `resize` after the new figures are in place.
    Signal<> size_changed;

    void resize(glm::vec2 viewport_size, glm::vec2 window, const engine::OverlayRect& safe) {
        size = viewport_size;
        window_size = window;
        safe_area = safe;
        size_changed.emit();
    }
};

}  // namespace qv
