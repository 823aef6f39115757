/*
 * Hosts the match HUD in its own UI tree and drives it each frame. The constructor settles which
 * viewport to use, builds the tree and lays it out; afterwards `process` advances the HUD before
 * the tree, on the HUD's clock, and `draw` lays out again before drawing.
 */
#include "presentation/shell/hud_layer.hpp"

namespace qv {

HudLayer::HudLayer(const MatchHud::Services& services, const glm::dvec2& map_size_mu, const glm::vec2& viewport_size,
                   bool phone) {
    MatchHud::Services own = services;
    _viewport = services.viewport;
    if (_viewport == nullptr) {
        _own_viewport = std::make_unique<HudViewport>(viewport_size, phone);
        _viewport = _own_viewport.get();
        own.viewport = _viewport;
    }
    auto layer = std::make_unique<Control>(std::string(LAYER_NAME));
    // The layer itself lets every press through; the HUD's widgets take their own.
    layer->mouse_filter = MouseFilter::ignore;
    auto hud = std::make_unique<MatchHud>(own);
    // The HUD picks its phone layout from the view size by itself.
    hud->mobile_compact_mode = false;
    hud->set_map_size_mu(map_size_mu);
    // The tree owns the HUD from here on; `_hud` only refers to it, and is taken before the layer
    // moves into the root.
    _hud = layer->add_child(std::move(hud));
    _root = std::make_unique<UiRoot>(std::move(layer), _hud->metrics());
    _root->set_viewport({0.0f, 0.0f, _viewport->size.x, _viewport->size.y});
    _hud->build();
    _root->layout();
}

HudLayer::~HudLayer() = default;

const std::string& HudLayer::name() const { return _root->root().name; }

void HudLayer::resize(const glm::vec2& viewport_size) {
    // A viewport supplied through the services is left for its owner to resize.
    if (_own_viewport == nullptr || _viewport->size == viewport_size) return;
    _viewport->resize(viewport_size, viewport_size, {0.0f, 0.0f, viewport_size.x, viewport_size.y});
}

void HudLayer::process() {
    _hud->process();
    _root->process(_hud->clock().monotonic_ms());
}

void HudLayer::draw(engine::DrawList& list) {
    // The size is read anew on each draw, so a viewport resized elsewhere needs no notice here.
    _root->set_viewport({0.0f, 0.0f, _viewport->size.x, _viewport->size.y});
    _root->layout();
    _root->draw(list);
}

}  // namespace qv
