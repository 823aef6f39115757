/*
 * Offers an input event to the overlay handlers in order and, when none takes it, to the scene
 * tree. A handler may add or remove handlers, or even route another event, from inside its call.
 * The routing depth makes such changes wait as marks and pending entries, and _settle applies them
 * once the outermost route has finished asking handlers.
 */
#include "engine/input/input_router.hpp"

#include <algorithm>

#include "engine/scene/scene_tree.hpp"

namespace qv::engine {

int InputRouter::add_overlay_handler(OverlayHandler handler, int layer) {
    if (!handler) return 0;
    Entry e;
    e.id = _next_id++;
    e.layer = layer;
    e.handler = std::move(handler);
    const int id = e.id;
    if (_routing_depth > 0) {
        _pending.push_back(std::move(e));
    } else {
        _insert(std::move(e));
    }
    return id;
}

void InputRouter::_insert(Entry e) {
    // Before every handler of the same or a lower layer.
    const int layer = e.layer;
    // Among layers 5, 3, 3, 0 a new layer 3 goes to index 1, ahead of both its equals.
    auto it = std::find_if(_handlers.begin(), _handlers.end(), [layer](const Entry& x) { return x.layer <= layer; });
    _handlers.insert(it, std::move(e));
}

void InputRouter::_settle() {
    std::erase_if(_handlers, [](const Entry& x) { return x.removed; });
    // Pending entries go in by order of arrival, so the newest of a layer ends up first, just as
    // if they had been inserted at once.
    for (Entry& e : _pending) {
        if (!e.removed) _insert(std::move(e));
    }
    _pending.clear();
}

bool InputRouter::remove_overlay_handler(int id) {
    for (std::vector<Entry>* list : {&_handlers, &_pending}) {
        for (Entry& e : *list) {
            if (e.id == id && !e.removed) {
                e.removed = true;
                if (_routing_depth == 0) _settle();
                return true;
            }
        }
    }
    return false;
}

std::size_t InputRouter::overlay_handler_count() const {
    const auto live = [](const Entry& e) { return !e.removed; };
    return static_cast<std::size_t>(std::count_if(_handlers.begin(), _handlers.end(), live) +
                                    std::count_if(_pending.begin(), _pending.end(), live));
}

InputConsumer InputRouter::route(const InputEvent& event) {
    InputConsumer consumer = InputConsumer::none;
    ++_routing_depth;
    // Nothing is inserted or erased while routing, so the entries stay put.
    for (std::size_t i = 0; i < _handlers.size(); ++i) {
        if (_handlers[i].removed) continue;
        if (_handlers[i].handler(event)) {
            consumer = InputConsumer::overlay;
            break;
        }
    }
    --_routing_depth;
    // This runs before the scene gets the event, so handlers the scene adds or removes take effect
    // at once, unless an outer route is still asking.
    if (_routing_depth == 0) _settle();
    if (consumer == InputConsumer::none && _tree != nullptr && _tree->dispatch_unhandled_input(event)) {
        consumer = InputConsumer::scene;
    }
    return consumer;
}

}  // namespace qv::engine
