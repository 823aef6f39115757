/*
 * Connects a tree of controls to drawing, pointer input and keyboard focus. sync_hit_tester
 * flattens the visible tree into a list and registers each entry's rectangle under an id; the
 * tester's handler then brings events back through _deliver, which updates hover, tooltip and
 * focus before the control sees them. The list holds plain pointers and the rectangles are read at
 * sync time, so a sync has to follow each layout or change of the tree before more input is
 * delivered. Focus is checked against the live tree whenever it is read.
 */
#include "ui/kit/ui_root.hpp"

#include <algorithm>

namespace qv {

// A null root is replaced by an empty control, so the other methods can use _root without a check.
UiRoot::UiRoot(std::unique_ptr<Control> root, const TextMetrics& metrics)
    : _root(root ? std::move(root) : std::make_unique<Control>("Root")), _metrics(metrics) {}

void UiRoot::layout() { _root->layout(_viewport, _metrics); }

void UiRoot::draw(engine::DrawList& list) const {
    _root->draw(UiCanvas{list, _metrics});
    // Drawn after the tree so that the tooltip lies on top of it.
    _tooltip.draw(list, _metrics, _viewport);
}

// Lists parents before their children, so later entries lie above earlier ones. A hidden control
// drops its whole subtree, while one that ignores the mouse drops only itself.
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
        // Ids are the list index plus one, so the first control is 1 and 0 never names a control;
        // control_for_id reverses this.
        tester.add_control(static_cast<int>(i + 1), _by_id[i]->rect(), 0);
    }
    // The hovered control may have left the tree since the last sync: keep it
    // only when it is still listed, and never touch a control that is gone.
    if (std::find(_by_id.begin(), _by_id.end(), _hovered) == _by_id.end()) _hovered = nullptr;
    // These pointers are only compared with the list here, since the control behind one may be
    // gone.
    for (const Control* c : {_tooltip.shown_for(), static_cast<const Control*>(_hovered)}) {
        if (c != nullptr && std::find(_by_id.begin(), _by_id.end(), c) == _by_id.end()) _tooltip.forget(c);
    }
    _tooltip.hover_changed(_hovered);
    // The handler captures this object, so the object must stay in place for as long as the tester
    // can call it.
    tester.set_handler([this](int id, const engine::InputEvent& event) { return _deliver(id, event); });
}

Control* UiRoot::control_for_id(int id) const {
    if (id <= 0 || static_cast<std::size_t>(id) > _by_id.size()) return nullptr;
    return _by_id[static_cast<std::size_t>(id - 1)];
}

// Counts each listed control, including those that let the mouse pass, whereas hovering considers
// only the ones that stop it.
bool UiRoot::is_on_ui(const glm::vec2& point) const {
    for (const Control* c : _by_id) {
        if (c->rect().contains(point)) return true;
    }
    return false;
}

void UiRoot::pointer_moved(const glm::vec2& point) {
    Control* top = nullptr;
    // Searches from the end of the list, so the topmost control under the point wins.
    for (auto it = _by_id.rbegin(); it != _by_id.rend() && top == nullptr; ++it) {
        if ((*it)->mouse_filter == MouseFilter::stop && (*it)->rect().contains(point)) top = *it;
    }
    if (top == _hovered) return;
    if (_hovered != nullptr) _hovered->set_hovered(false);
    _hovered = top;
    if (top != nullptr) top->set_hovered(true);
    _tooltip.hover_changed(top);
}

bool UiRoot::_deliver(int id, const engine::InputEvent& event) {
    Control* c = control_for_id(id);
    if (c == nullptr) return false;
    using engine::InputEventType;
    if (event.type == InputEventType::mouse_motion) pointer_moved(event.position);
    if (event.type == InputEventType::mouse_button && event.pressed) _tooltip.mouse_pressed();
    if (event.type == InputEventType::screen_drag) _tooltip.touch_moved(event.position);
    if (event.type == InputEventType::screen_touch && event.pressed) _tooltip.touch_down(c, event.position);
    if (event.type == InputEventType::screen_touch && !event.pressed && _tooltip.touch_up()) {
        // The finger held to read the tooltip: the lift is no tap.
        engine::InputEvent away = event;
        // The control still receives the release, so it can end its press, but at a point far
        // outside its rectangle.
        away.position = glm::vec2(-1.0e6f);
        c->gui_input(away);
        return true;
    }
    const bool primary_press = event.pressed && ((event.type == InputEventType::mouse_button &&
                                                   event.button == engine::MouseButton::left) ||
                                                  event.type == InputEventType::screen_touch);
    // Focus moves before the control handles the press, and pressing something that cannot take
    // focus clears it.
    if (primary_press) set_focus(c->focusable() ? c : nullptr);
    const bool used = c->gui_input(event);
    // A control that stops the mouse consumes the event even when it made no use of it, so nothing
    // behind it reacts.
    return used || c->mouse_filter == MouseFilter::stop;
}

// Compares addresses while walking down from the root and never reads through the argument, so it
// can be asked about a control that no longer exists.
bool UiRoot::_in_tree(const Control* control) const {
    if (control == nullptr) return false;
    std::vector<const Control*> stack{_root.get()};
    while (!stack.empty()) {
        const Control* c = stack.back();
        stack.pop_back();
        if (c == control) return true;
        for (const auto& child : c->children()) stack.push_back(child.get());
    }
    return false;
}

Control* UiRoot::focused() {
    // A screen rebuilt since the press may have freed the field: only a
    // control still in the tree (and on screen) keeps the focus.
    if (_focused != nullptr && (!_in_tree(_focused) || !_focused->is_visible_in_tree() || !_focused->focusable())) {
        // Only a control found in the tree is told that it lost the focus; one that is gone must
        // not be touched.
        if (_in_tree(_focused)) _focused->set_focused(false);
        _focused = nullptr;
        if (text_input_changed) text_input_changed(false);
    }
    return _focused;
}

void UiRoot::set_focus(Control* control) {
    // Going through focused() first clears a stale focus, so before is either null or a live
    // control.
    Control* before = focused();
    if (control == before) return;
    if (before != nullptr) before->set_focused(false);
    _focused = control != nullptr && control->focusable() ? control : nullptr;
    if (_focused != nullptr) _focused->set_focused(true);
    // Reports only the change between no focus and some focus; moving from one field to another
    // sends nothing, so text input stays on.
    if (text_input_changed && (before == nullptr) != (_focused == nullptr)) text_input_changed(_focused != nullptr);
}

bool UiRoot::key_input(const engine::InputEvent& event) {
    if (event.type != engine::InputEventType::key && event.type != engine::InputEventType::text) return false;
    Control* c = focused();
    return c != nullptr && c->gui_input(event);
}

}  // namespace qv
