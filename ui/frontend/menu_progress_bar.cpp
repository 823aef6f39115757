/*
 * Draws a round-ended progress bar: the track, then a fill sized by ratio(), then the outline on
 * top.
 */
#include "ui/frontend/menu_progress_bar.hpp"

#include <algorithm>

namespace qv {

double MenuProgressBar::ratio() const {
    // Written as a negation so that a NaN maximum also gives 0.
    if (!(max_value > 0.0)) return 0.0;
    return std::clamp(value / max_value, 0.0, 1.0);
}

void MenuProgressBar::_draw_self(const UiCanvas& canvas, const glm::vec4& tint) const {
    const engine::OverlayRect r = rect();
    if (r.empty()) return;
    const float radius = r.h * 0.5f;
    canvas.list.add_rect_filled(r, track_color * tint, radius);
    const float w = static_cast<float>(r.w * ratio());
    // A narrow fill is widened to the bar's height, keeping its ends round.
    if (w >= 1.0f) canvas.list.add_rect_filled({r.x, r.y, std::max(w, std::min(r.w, r.h)), r.h}, fill_color * tint, radius);
    canvas.list.add_rect(r, glm::vec4(0.58f, 0.45f, 0.22f, 0.8f) * tint, 1.0f, radius);
}

}  // namespace qv
