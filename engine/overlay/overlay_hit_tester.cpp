/*
 * Decides which overlay control, if any, takes a pointer event, and tells the caller whether the
 * overlay consumed it. An event is offered from the topmost control under the pointer downwards
 * until a handler accepts. A press then fixes the owner of the whole gesture, either that control
 * or the scene, and later events skip the search until release. The mouse has one owner, while
 * touches are tracked by index.
 */
#include "engine/overlay/overlay_hit_tester.hpp"

#include <algorithm>

#include "engine/input/input_router.hpp"

namespace qv::engine {

void OverlayHitTester::add_control(int id, const OverlayRect& rect, int z) {
    if (id == NO_CONTROL) return;
    // Adding a known id replaces it and gives it a new order, so it comes out on top of others
    // with the same z.
    remove_control(id);
    _controls.push_back(Control{id, rect, z, _next_order++});
}

void OverlayHitTester::add_control(int id, const OverlayRect& rect, int z, const OverlayRect& clip) {
    // Only the part inside the clip can be hit, so scrolled-out areas do not take input.
    add_control(id, rect.intersected(clip), z);
}

bool OverlayHitTester::remove_control(int id) {
    const std::size_t before = _controls.size();
    // Captures are left alone here, so a gesture on a removed control is still swallowed by handle
    // until its release.
    std::erase_if(_controls, [id](const Control& c) { return c.id == id; });
    return _controls.size() != before;
}

void OverlayHitTester::clear() {
    _controls.clear();
    _touches.clear();
    _scene_touches.clear();
    _mouse_to_scene = false;
    _mouse_capture = NO_CONTROL;
    _hovered = NO_CONTROL;
}

bool OverlayHitTester::_exists(int id) const {
    return std::any_of(_controls.begin(), _controls.end(), [id](const Control& c) { return c.id == id; });
}

void OverlayHitTester::hits(const glm::vec2& point, std::vector<int>& out) const {
    out.clear();
    // Collected as control positions, ordered, then turned into ids.
    for (std::size_t i = 0; i < _controls.size(); ++i) {
        if (_controls[i].rect.contains(point)) out.push_back(static_cast<int>(i));
    }
    // Topmost first: higher z wins, and at equal z the control added later.
    std::sort(out.begin(), out.end(), [this](int a, int b) {
        const Control& ca = _controls[static_cast<std::size_t>(a)];
        const Control& cb = _controls[static_cast<std::size_t>(b)];
        if (ca.z != cb.z) return ca.z > cb.z;
        return ca.order > cb.order;  // orders are unique: a strict total order
    });
    for (int& v : out) v = _controls[static_cast<std::size_t>(v)].id;
}

int OverlayHitTester::hit_test(const glm::vec2& point) const {
    const Control* best = nullptr;
    for (const Control& c : _controls) {
        if (!c.rect.contains(point)) continue;
        // Same ordering as in hits, so this is the id hits would list first, found without
        // sorting.
        if (best == nullptr || c.z > best->z || (c.z == best->z && c.order > best->order)) best = &c;
    }
    return best != nullptr ? best->id : NO_CONTROL;
}

int OverlayHitTester::touch_capture(int touch_index) const {
    for (const TouchCapture& t : _touches) {
        if (t.touch_index == touch_index) return t.control;
    }
    return NO_CONTROL;
}

void OverlayHitTester::_set_touch_capture(int touch_index, int control) {
    // Removing the old entry first keeps at most one owner per touch.
    std::erase_if(_touches, [touch_index](const TouchCapture& t) { return t.touch_index == touch_index; });
    if (control != NO_CONTROL) _touches.push_back(TouchCapture{touch_index, control});
}

// Without a handler nothing is taken, so new gestures go to the scene.
bool OverlayHitTester::_deliver(int id, const InputEvent& event) { return _handler && _handler(id, event); }

int OverlayHitTester::_offer(const InputEvent& event) {
    hits(event.position, _scratch);
    // A copy: a handler may rebuild the control list while it runs.
    const std::vector<int> order = _scratch;
    for (int id : order) {
        // A handler that declined the event may have removed controls further down the list.
        if (!_exists(id)) continue;
        if (_deliver(id, event)) return id;
    }
    return NO_CONTROL;
}

bool OverlayHitTester::handle(const InputEvent& event) {
    if (!event.is_pointer()) return false;
    switch (event.type) {
        case InputEventType::mouse_button: {
            if (_mouse_capture != NO_CONTROL) {
                const int captured = _mouse_capture;
                // The capture ends only when the last button is up: with left and right held,
                // releasing left keeps it. The id was copied above, so the final release still
                // reaches the control.
                if (!event.pressed && event.button_mask == 0) _mouse_capture = NO_CONTROL;
                // The captured control went away: the rest of its gesture is
                // swallowed so the scene never sees half of it.
                if (!_exists(captured)) return true;
                _deliver(captured, event);
                return true;
            }
            // Wheel steps arrive as button events but are no gesture, so they neither start a
            // capture nor follow the scene's; during a scene drag they are still offered to the
            // overlay.
            const bool wheel = event.button == MouseButton::wheel_up || event.button == MouseButton::wheel_down ||
                               event.button == MouseButton::wheel_left || event.button == MouseButton::wheel_right;
            if (_mouse_to_scene && !wheel) {
                if (!event.pressed && event.button_mask == 0) _mouse_to_scene = false;
                return false;
            }
            const int taker = _offer(event);
            if (event.pressed && !wheel) {
                if (taker != NO_CONTROL) {
                    _mouse_capture = taker;
                } else {
                    _mouse_to_scene = true;
                }
            }
            return taker != NO_CONTROL;
        }
        case InputEventType::mouse_motion: {
            // Updated before the capture checks, so hover follows the pointer even during a drag.
            _hovered = hit_test(event.position);
            if (_mouse_capture != NO_CONTROL) {
                if (_exists(_mouse_capture)) _deliver(_mouse_capture, event);
                // Consumed even if the control is gone, so the scene does not receive the middle
                // of a gesture.
                return true;
            }
            if (_mouse_to_scene) return false;
            return _offer(event) != NO_CONTROL;
        }
        case InputEventType::screen_touch:
        case InputEventType::screen_drag: {
            const int captured = touch_capture(event.touch_index);
            if (captured != NO_CONTROL) {
                if (event.type == InputEventType::screen_touch && !event.pressed) {
                    // Released before delivery, so the handler already sees this touch as free.
                    _set_touch_capture(event.touch_index, NO_CONTROL);
                }
                if (_exists(captured)) _deliver(captured, event);
                return true;
            }
            auto scene_owned = std::find(_scene_touches.begin(), _scene_touches.end(), event.touch_index);
            if (scene_owned != _scene_touches.end()) {
                // The release ends the scene's ownership but still goes to the scene; the index
                // can then start a new gesture.
                if (event.type == InputEventType::screen_touch && !event.pressed) _scene_touches.erase(scene_owned);
                return false;
            }
            const int taker = _offer(event);
            // Only a press sets an owner; a drag without one is offered afresh each time.
            if (event.type == InputEventType::screen_touch && event.pressed) {
                if (taker != NO_CONTROL) {
                    _set_touch_capture(event.touch_index, taker);
                } else {
                    _scene_touches.push_back(event.touch_index);
                }
            }
            return taker != NO_CONTROL;
        }
        default:
            // Other pointer events are offered once and capture nothing.
            return _offer(event) != NO_CONTROL;
    }
}

int OverlayHitTester::attach(InputRouter& router, int layer) {
    // The router's handler holds `this`, so the tester must stay alive and at the same address as
    // long as the router may call it.
    return router.add_overlay_handler([this](const InputEvent& event) { return handle(event); }, layer);
}

}  // namespace qv::engine
