#pragma once
// The tooltip of the control under the pointer: shown after the mouse has
// rested on it for a moment, or while a finger holds it (a long press). A
// long press only reads the tooltip: lifting the finger then does not press
// the control. The tooltip is drawn as a small dark box of body text on the
// side of the control that faces the middle of the view (below a control in
// the upper half, above one in the lower half), kept inside the viewport.
//
// UiRoot feeds it the hover changes and the touches it delivers, and calls
// `process` once a frame with the current time.
#include <cstdint>
#include <string>

#include <glm/glm.hpp>

#include "engine/overlay/draw_list.hpp"
#include "ui/kit/text_metrics.hpp"

namespace qv {

class Control;

class UiTooltip {
public:
    static constexpr std::int64_t HOVER_DELAY_MS = 500;
    static constexpr std::int64_t LONG_PRESS_MS = 450;
    // How long a tooltip read by a long press stays after the finger lifts.
    static constexpr std::int64_t LINGER_MS = 2000;
    static constexpr int FONT_SIZE_PX = 13;
    // A finger that moves farther than this is dragging, not holding.
    static constexpr float HOLD_SLOP_PX = 12.0f;

    // The text a control shows: its own tooltip, else the nearest ancestor's.
    static std::string text_of(const Control* control);

    void hover_changed(const Control* control);
    void touch_down(const Control* control, const glm::vec2& at);
    void touch_moved(const glm::vec2& at);
    // Answers true when the lift ends a long press, so the control must not
    // take it as a tap.
    bool touch_up();
    // A mouse press hides a hover tooltip.
    void mouse_pressed();
    // Drops every reference to controls (the tree changed under it).
    void forget(const Control* control);

    void process(std::int64_t now_ms);

    // The control whose tooltip shows now (null: none), and its text.
    const Control* shown_for() const { return _shown; }
    const std::string& shown_text() const { return _text; }

    // A tooltip never grows wider than this, nor than the viewport: longer
    // text breaks at its spaces.
    static constexpr float MAX_WIDTH_PX = 320.0f;

    // The shown text as drawn, broken to fit, and the box it is drawn in
    // (inside the viewport); an empty box when nothing shows.
    std::string drawn_text(const TextMetrics& metrics, const engine::OverlayRect& viewport) const;
    engine::OverlayRect box(const TextMetrics& metrics, const engine::OverlayRect& viewport) const;

    void draw(engine::DrawList& list, const TextMetrics& metrics, const engine::OverlayRect& viewport) const;

private:
    void _show(const Control* control);
    void _hide();

    const Control* _hover = nullptr;
    std::int64_t _hover_since = -1;  // -1: stamped at the next process
    const Control* _touch = nullptr;
    glm::vec2 _touch_at{0.0f};
    std::int64_t _touch_since = -1;
    bool _long_press = false;
    std::int64_t _linger_until = -1;
    bool _linger_pending = false;
    bool _mouse_dismissed = false;
    std::int64_t _now = 0;
    const Control* _shown = nullptr;
    std::string _text;
};

}  // namespace qv
