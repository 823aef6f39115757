#pragma once
// The order in which an input event looks for its consumer: first the 2D
// overlay's controls (the HUD and menus), topmost layer first, then the nodes
// of the scene tree that take unhandled input. The first taker consumes it.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/input/input_event.hpp"

namespace qv::engine {

class SceneTree;

enum class InputConsumer : std::uint8_t { none, overlay, scene };

class InputRouter {
public:
    // Answers true when it consumed the event.
    using OverlayHandler = std::function<bool(const InputEvent&)>;

    // Higher layers are asked first; within a layer, the handler added last
    // first (it is drawn on top). Answers an id for removal, 0 for an empty
    // handler. A handler added while an event is routed waits for the next one.
    int add_overlay_handler(OverlayHandler handler, int layer = 0);
    // Safe during routing: the handler is not asked again.
    bool remove_overlay_handler(int id);
    std::size_t overlay_handler_count() const;

    void set_scene_tree(SceneTree* tree) { _tree = tree; }
    InputConsumer route(const InputEvent& event);

private:
    struct Entry {
        int id = 0;
        int layer = 0;
        OverlayHandler handler;
        bool removed = false;
    };
    void _insert(Entry e);
    void _settle();

    std::vector<Entry> _handlers;  // in asking order
    std::vector<Entry> _pending;   // added while routing
    SceneTree* _tree = nullptr;
    int _next_id = 1;
    int _routing_depth = 0;
};

}  // namespace qv::engine
