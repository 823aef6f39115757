#pragma once
// The top of a control tree on screen: lays the tree out in the viewport,
// draws it into the overlay's draw list, and lists its pointer-taking
// controls with the overlay hit tester, which then hands each pointer event
// to the right control (topmost first; a `pass` control that does not use
// the event lets it fall through, a `stop` control always keeps it).
//
// Per frame: `layout()` after the tree or the viewport changed, then
// `sync_hit_tester(tester)` so the hit areas match, then `draw(list)`.
// The tester's handler points at this root: keep the root alive while the
// tester may deliver events, or clear the tester first.
#include <functional>
#include <memory>
#include <vector>

#include "engine/overlay/draw_list.hpp"
#include "engine/overlay/overlay_hit_tester.hpp"
#include "ui/kit/control.hpp"
#include "ui/kit/text_metrics.hpp"
#include "ui/kit/ui_tooltip.hpp"

namespace qv {

class UiRoot {
public:
    UiRoot(std::unique_ptr<Control> root, const TextMetrics& metrics);

    Control& root() { return *_root; }
    const TextMetrics& metrics() const { return _metrics; }

    void set_viewport(const engine::OverlayRect& viewport) { _viewport = viewport; }
    const engine::OverlayRect& viewport() const { return _viewport; }

    void layout();
    void draw(engine::DrawList& list) const;
    // Clears the tester and lists every visible control whose filter is not
    // `ignore`, in drawing order (later ones on top).
    void sync_hit_tester(engine::OverlayHitTester& tester);
    // The control the tester names by id (valid until the next sync).
    Control* control_for_id(int id) const;
    // True when a pointer-taking control lies under the point.
    bool is_on_ui(const glm::vec2& point) const;
    // Moves the hover to the topmost `stop` control under the mouse (none
    // off the UI). Mouse moves over the UI call it; the frame loop calls it
    // too so that leaving the UI clears the hover.
    void pointer_moved(const glm::vec2& point);
    Control* hovered() const { return _hovered; }

    // Keys and typed text go to the control with the focus: a press on a
    // focusable control gives it the focus, a press on anything else takes
    // the focus away. Answers whether the focused control used the event.
    bool key_input(const engine::InputEvent& event);
    // The focused control, null when none (or when it left the tree).
    Control* focused();
    void set_focus(Control* control);
    // Told when a text field gains the focus (true) or none has it any more
    // (false), so the platform can show or hide its keyboard.
    std::function<void(bool)> text_input_changed;

    // Once a frame: shows or hides the tooltip by how long the pointer has
    // rested or a finger has held (the tooltip is drawn last, over the tree).
    void process(std::int64_t now_ms) { _tooltip.process(now_ms); }
    const UiTooltip& tooltip() const { return _tooltip; }

private:
    bool _deliver(int id, const engine::InputEvent& event);
    void _collect(Control& control);
    bool _in_tree(const Control* control) const;

    std::unique_ptr<Control> _root;
    const TextMetrics& _metrics;
    engine::OverlayRect _viewport;
    std::vector<Control*> _by_id;  // index = id - 1
    Control* _hovered = nullptr;
    Control* _focused = nullptr;
    UiTooltip _tooltip;
};

}  // namespace qv
