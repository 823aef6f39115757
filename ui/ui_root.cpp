/*
 * Owns a control tree, lays it out, draws it and routes input to it. sync_hit_tester flattens the
 * tree into _by_id and registers each rectangle, so it must run after layout. Events then return
 * by id through _deliver.
 */
#include "ui/ui_root.hpp"

namespace qv {

UiRoot::UiRoot(std::unique_ptr<Control> root, const TextMetrics& metrics)
    : _root(root ? std::move(root) : std::make_unique<Control>("Root")), _metrics(metrics) {}

void UiRoot::layout() { _root->layout(_viewport, _metrics); }

void UiRoot::draw(engine::DrawList& list) const { _root->draw(UiCanvas{list, _metrics}); }

// Parents precede their children. A hidden control drops its whole subtree, while an ignoring one
// drops only itself.
void UiRoot::_collect(Control& control) {
    if (!control.visible) return;
    if (control.mouse_filter != MouseFilter::ignore) _by_id.push_back(&control);
    for (const auto& c : control.children()) _collect(*c);
}

void UiRoot::sync_hit_tester(engine::OverlayHitTester& tester) {
    tester.clear();
    _by_id.clear();
    _collect(*_root);
    for (std::size_t i = 0; i < _by_id.size(); ++i) {
        // Ids are index plus one, so _by_id[0] is id 1 and control_for_id can reject 0.
        tester.add_control(static_cast<int>(i + 1), _by_id[i]->rect(), 0);
    }
    _hovered = nullptr;
    // The handler captures this, so the UiRoot must stay alive and unmoved while the tester can
    // call it.
    tester.set_handler([this](int id, const engine::InputEvent& event) { return _deliver(id, event); });
}

Control* UiRoot::control_for_id(int id) const {
    if (id <= 0 || static_cast<std::size_t>(id) > _by_id.size()) return nullptr;
    return _by_id[static_cast<std::size_t>(id - 1)];
}

bool UiRoot::is_on_ui(const glm::vec2& point) const {
    for (const Control* c : _by_id) {
        if (c->rect().contains(point)) return true;
    }
    return false;
}

bool UiRoot::_deliver(int id, const engine::InputEvent& event) {
    Control* c = control_for_id(id);
    if (c == nullptr) return false;
    if (event.type == engine::InputEventType::mouse_motion && _hovered != c) {
        if (_hovered != nullptr) _hovered->set_hovered(false);
        _hovered = c;
        c->set_hovered(true);
    }
    const bool used = c->gui_input(event);
    // A stop control consumes even events it didn't use.
    return used || c->mouse_filter == MouseFilter::stop;
}

}  // namespace qv
