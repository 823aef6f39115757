#pragma once
// Finds which overlay control a pointer event belongs to, so that the UI kit
// can take it before the scene does. The kit lists its controls as screen
// rectangles with a z-order (rebuilt whenever its layout changes) and
// registers the tester as an InputRouter overlay handler. Controls are asked
// from the top down until one consumes the event. A press that a control
// consumes captures that pointer (the mouse, or that touch index): its moves
// and its release go to the same control wherever they land. A press that no
// control takes leaves that pointer to the scene until it is released, so a
// camera drag that crosses the HUD stays a camera drag.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/input/input_event.hpp"
#include "engine/overlay/draw_list.hpp"

namespace qv::engine {

class InputRouter;

class OverlayHitTester {
public:
    static constexpr int NO_CONTROL = 0;

    // Answers whether the control consumed the event.
    using Handler = std::function<bool(int control_id, const InputEvent& event)>;

    void set_handler(Handler handler) { _handler = std::move(handler); }

    // Ids are the kit's own, non-zero; adding an id again replaces its entry.
    // A clip rectangle (a scrolled container) cuts the control's hit area.
    void add_control(int id, const OverlayRect& rect, int z = 0);
    void add_control(int id, const OverlayRect& rect, int z, const OverlayRect& clip);
    bool remove_control(int id);
    // Drops every control and every capture.
    void clear();
    std::size_t control_count() const { return _controls.size(); }

    // The topmost control under the point: highest z, and among equal z the
    // one added last. NO_CONTROL when none.
    int hit_test(const glm::vec2& point) const;
    // Every control under the point, topmost first.
    void hits(const glm::vec2& point, std::vector<int>& out) const;

    // The overlay handler body: pointer events only; keys pass on.
    bool handle(const InputEvent& event);

    // Registers `handle` with the router; answers the router's handler id.
    // The router keeps a pointer to this tester: remove the handler before
    // the tester goes away.
    int attach(InputRouter& router, int layer = 0);

    int mouse_capture() const { return _mouse_capture; }
    int touch_capture(int touch_index) const;
    int hovered() const { return _hovered; }

private:
    struct Control {
        int id = 0;
        OverlayRect rect;
        int z = 0;
        std::uint64_t order = 0;
    };
    struct TouchCapture {
        int touch_index = 0;
        int control = 0;
    };
    bool _exists(int id) const;
    bool _deliver(int id, const InputEvent& event);
    // Asks the controls under the point from the top; answers the consumer.
    int _offer(const InputEvent& event);
    void _set_touch_capture(int touch_index, int control);

    std::vector<Control> _controls;
    std::vector<TouchCapture> _touches;
    std::vector<int> _scene_touches;  // touch indices whose press went to the scene
    bool _mouse_to_scene = false;
    mutable std::vector<int> _scratch;
    Handler _handler;
    std::uint64_t _next_order = 1;
    int _mouse_capture = NO_CONTROL;
    int _hovered = NO_CONTROL;
};

}  // namespace qv::engine
