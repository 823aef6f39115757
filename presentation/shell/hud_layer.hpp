#pragma once
// The 2D layer named "HUDLayer" above the 3D view that holds the match HUD:
// a control tree whose root fills the view, with the `MatchHud` inside it.
// Building the layer builds the HUD (its "entering the tree"). The frame loop
// steps the HUD's timers with `process` and draws the layer into the
// overlay's draw list; pointer events reach the HUD's controls through the
// layer's `UiRoot`.
#include <memory>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/overlay/draw_list.hpp"
#include "ui/hud/hud.hpp"
#include "ui/hud/hud_viewport.hpp"
#include "ui/kit/ui_root.hpp"

namespace qv {

class HudLayer {
public:
    static constexpr std::string_view LAYER_NAME = "HUDLayer";

    // Null services take the HUD's defaults; without a viewport the layer
    // keeps one of its own at `viewport_size` (`phone`: an Android or iOS device).
    HudLayer(const MatchHud::Services& services, const glm::dvec2& map_size_mu, const glm::vec2& viewport_size,
             bool phone = false);
    ~HudLayer();
    HudLayer(const HudLayer&) = delete;
    HudLayer& operator=(const HudLayer&) = delete;

    MatchHud& hud() { return *_hud; }
    const MatchHud& hud() const { return *_hud; }
    UiRoot& ui_root() { return *_root; }
    HudViewport& viewport() { return *_viewport; }
    const std::string& name() const;

    // Follows a change of the view size (an own viewport only).
    void resize(const glm::vec2& viewport_size);
    // Once a frame: the HUD's timers and animations.
    void process();
    // Lays out and draws the layer into the overlay list.
    void draw(engine::DrawList& list);

private:
    std::unique_ptr<HudViewport> _own_viewport;
    HudViewport* _viewport = nullptr;
    std::unique_ptr<UiRoot> _root;
    MatchHud* _hud = nullptr;
};

}  // namespace qv
