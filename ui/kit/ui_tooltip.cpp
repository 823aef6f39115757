/*
 * Decides which control's tooltip shows and draws it as a box beside that control. The input calls
 * only record state, since they carry no time; `process` stamps the start times and does the
 * showing. Within `process` a lingering tooltip comes first, then a held finger, then the mouse
 * hover. `drawn_text` wraps the text, `box` sizes and places it, and `draw` uses both, so they
 * must get the same metrics and viewport.
 */
#include "ui/kit/ui_tooltip.hpp"

#include <algorithm>

#include "ui/kit/control.hpp"
#include "ui/kit/ui_canvas.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

std::string UiTooltip::text_of(const Control* control) {
    for (const Control* c = control; c != nullptr; c = c->parent()) {
        if (!c->tooltip.empty()) return c->tooltip;
    }
    return {};
}

void UiTooltip::hover_changed(const Control* control) {
    if (control == _hover) return;
    _hover = control;
    _hover_since = -1;
    _mouse_dismissed = false;
    // A held finger or a lingering tooltip keeps its text on screen although the hover moved. The
    // new control's rest time starts counting only once these are over.
    if (_touch == nullptr && _linger_until < 0) _hide();
}

void UiTooltip::touch_down(const Control* control, const glm::vec2& at) {
    _hide();
    _linger_until = -1;
    _linger_pending = false;
    _touch = control;
    _touch_at = at;
    _touch_since = -1;
    _long_press = false;
}

void UiTooltip::touch_moved(const glm::vec2& at) {
    if (_touch == nullptr || _long_press) return;
    const glm::vec2 d = at - _touch_at;
    // Squared lengths avoid a root: a move of (8, 8) gives 128, within 144, and still holds; (9,
    // 8) gives 145 and ends the hold. Once the long press has fired, moves no longer matter.
    if (d.x * d.x + d.y * d.y > HOLD_SLOP_PX * HOLD_SLOP_PX) {
        _touch = nullptr;
        _touch_since = -1;
    }
}

bool UiTooltip::touch_up() {
    const bool read = _long_press;
    _touch = nullptr;
    _touch_since = -1;
    _long_press = false;
    if (read) {
        // The time is not known here, so the next `process` sets when the linger ends.
        _linger_pending = true;
    } else {
        _hide();
    }
    return read;
}

void UiTooltip::mouse_pressed() {
    // Stays set until the hover moves to a different control, so the tooltip does not come back
    // while the mouse rests on the one just pressed.
    _mouse_dismissed = true;
    if (_touch == nullptr) _hide();
}

// The pointers held here are not owned, and `process` and `box` read through them, so a control
// must be forgotten before it is destroyed. Only the given control is compared, not its children.
void UiTooltip::forget(const Control* control) {
    if (control == nullptr) return;
    if (_hover == control) _hover = nullptr;
    if (_touch == control) _touch = nullptr;
    if (_shown == control) _hide();
}

void UiTooltip::process(std::int64_t now_ms) {
    _now = now_ms;
    if (_linger_pending) {
        _linger_pending = false;
        _linger_until = now_ms + LINGER_MS;
    }
    if (_linger_until >= 0) {
        if (now_ms < _linger_until) return;
        _linger_until = -1;
        _hide();
    }
    if (_touch != nullptr) {
        if (_touch_since < 0) _touch_since = now_ms;
        // A control without text never becomes a long press, so `touch_up` answers false and the
        // lift still counts as a tap.
        if (!_long_press && now_ms - _touch_since >= LONG_PRESS_MS && !text_of(_touch).empty()) {
            _long_press = true;
            _show(_touch);
        }
        return;
    }
    if (_hover == nullptr || _mouse_dismissed) return;
    if (_hover_since < 0) _hover_since = now_ms;
    if (_shown != _hover && now_ms - _hover_since >= HOVER_DELAY_MS) _show(_hover);
    // A tooltip that changes while it shows (a card's price) follows.
    if (_shown != nullptr) _text = text_of(_shown);
}

void UiTooltip::_show(const Control* control) {
    _text = text_of(control);
    // With no text the control is not recorded as shown, so a resting hover tries again on each
    // `process` and picks up text that is set later.
    _shown = _text.empty() ? nullptr : control;
}

void UiTooltip::_hide() {
    _shown = nullptr;
    _text.clear();
}

namespace {

constexpr float PAD = 8.0f;
constexpr float EDGE = 4.0f;

// Breaks each line at spaces so that no line is wider than `width`; a single
// word wider than that stays whole on its own line.
std::string broken(const std::string& text, const TextMetrics& metrics, float width) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        // `find` answers npos, the largest value, when no newline is left, so the minimum ends the
        // last line at the end of the text.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line;
        std::size_t pos = start;
        while (pos < end) {
            std::size_t word_end = text.find(' ', pos);
            // A space found past the newline belongs to a later line, so the word stops at this
            // line's end.
            if (word_end == std::string::npos || word_end > end) word_end = end;
            const std::string word = text.substr(pos, word_end - pos);
            const std::string tried = line.empty() ? word : line + " " + word;
            if (!line.empty() && metrics.measure(FontRole::body, UiTooltip::FONT_SIZE_PX, tried).x > width) {
                out += line + "\n";
                line = word;
            } else {
                line = tried;
            }
            pos = word_end + 1;
        }
        out += line;
        if (end >= text.size()) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

float text_width_limit(const engine::OverlayRect& viewport) {
    // The margins and padding take 2 * (4 + 8) = 24, so a viewport 300 wide leaves 276 for the
    // text. The floor of 40 keeps the limit positive in a tiny viewport.
    return std::max(40.0f, std::min(UiTooltip::MAX_WIDTH_PX, viewport.w - 2 * (EDGE + PAD)));
}

}  // namespace

std::string UiTooltip::drawn_text(const TextMetrics& metrics, const engine::OverlayRect& viewport) const {
    if (_shown == nullptr || _text.empty()) return {};
    return broken(_text, metrics, text_width_limit(viewport));
}

engine::OverlayRect UiTooltip::box(const TextMetrics& metrics, const engine::OverlayRect& viewport) const {
    const std::string text = drawn_text(metrics, viewport);
    if (text.empty()) return {};
    const glm::vec2 size = metrics.measure(FontRole::body, FONT_SIZE_PX, text);
    const glm::vec2 box{size.x + 2 * PAD, size.y + 2 * PAD};
    const engine::OverlayRect& r = _shown->rect();
    float x = r.x + r.w * 0.5f - box.x * 0.5f;
    // Towards the middle of the view: above a control in the lower half,
    // below one in the upper half, so that it does not cover the controls
    // lined up along the edge it sits at.
    const bool upper_half = r.y + r.h * 0.5f < viewport.y + viewport.h * 0.5f;
    float y = upper_half ? r.bottom() + 6.0f : r.y - box.y - 6.0f;
    // No room above: go below after all.
    if (!upper_half && y < viewport.y + EDGE) y = r.bottom() + 6.0f;
    // The inner maximum keeps the upper bound from falling under the lower one, which `std::clamp`
    // does not allow. A box too large for the viewport then sits at its left or top margin.
    x = std::clamp(x, viewport.x + EDGE, std::max(viewport.x + EDGE, viewport.right() - box.x - EDGE));
    y = std::clamp(y, viewport.y + EDGE, std::max(viewport.y + EDGE, viewport.bottom() - box.y - EDGE));
    return {x, y, box.x, box.y};
}

void UiTooltip::draw(engine::DrawList& list, const TextMetrics& metrics, const engine::OverlayRect& viewport) const {
    const std::string text = drawn_text(metrics, viewport);
    if (text.empty()) return;
    const engine::OverlayRect at = box(metrics, viewport);
    // Built on the first draw and shared by all tooltips from then on.
    static const StyleBoxPtr style = [] {
        StyleBoxPtr s = StyleBox::make_flat();
        s->bg_color = glm::vec4(0.04f, 0.05f, 0.07f, 0.95f);
        s->border_color = UiKit::with_alpha(UiKit::GOLD, 0.6f);
        s->border_width = 1.0f;
        s->corner_radius = 6.0f;
        return s;
    }();
    style->draw(list, at);
    UiCanvas{list, metrics}.draw_text(FontRole::body, FONT_SIZE_PX, {at.x + PAD, at.y + PAD}, text, UiKit::TEXT);
}

}  // namespace qv
