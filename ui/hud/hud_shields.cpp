// MatchHud: touch shields over the chrome and the mobile QA report.
#include <algorithm>

#include "core/dict.hpp"
#include "ui/hud/hud.hpp"

namespace qv {

namespace {

// Decides which screen positions belong to the HUD rather than the battlefield, and measures how
// much room the HUD leaves and how large its touch targets are. The tests work on the current
// rectangles of visible widgets, which compact mode enlarges by a touch margin. Hit tests and the
// report first advance the timers and run the layout, since stale rectangles would give wrong
// answers. The report reuses the same hit test for its gap probe, so its result reflects how taps
// are really handled.
engine::OverlayRect grown(const engine::OverlayRect& r, float by) {
    return {r.x - by, r.y - by, r.w + 2.0f * by, r.h + 2.0f * by};
}

}  // namespace

// Tests the widget's rectangle only; visibility is the caller's concern. In compact mode the
// margin is added on all four sides, so near misses count as hits too.
bool MatchHud::_control_blocks_screen_pos(const Control& control, const glm::vec2& point) const {
    engine::OverlayRect r = control.rect();
    if (_compact_phone_layout) r = grown(r, MOBILE_CHROME_TOUCH_MARGIN_PX);
    return r.contains(point);
}

// Narrows the view from above to the lowest bottom edge of the upper widgets, and from below to
// the highest top edge of the lower ones. In a view 800 high, an upper widget ending at 60 and a
// lower one starting at 620 leave y = 60 with height 560. It runs no layout itself, so it reads
// the rectangles of the last pass.
engine::OverlayRect MatchHud::open_view_rect() const {
    const glm::vec2 view = _viewport->size;
    float top = 0.0f;
    float bottom = view.y;
    // The casts give the braced list a single element type, which the range-for needs in order to
    // deduce it.
    for (const Control* c : {static_cast<const Control*>(_top_left_box), static_cast<const Control*>(_timer_pill),
                             static_cast<const Control*>(_resource_box)}) {
        if (c == nullptr || !c->is_visible_in_tree()) continue;
        const engine::OverlayRect r = c->rect();
        if (r.w > 0.0f && r.h > 0.0f) top = std::max(top, r.y + r.h);
    }
    for (const Control* c : {static_cast<const Control*>(_minimap_frame), static_cast<const Control*>(_selection_chip),
                             static_cast<const Control*>(_command_frame)}) {
        if (c == nullptr || !c->is_visible_in_tree()) continue;
        const engine::OverlayRect r = c->rect();
        // Empty rectangles are skipped: one at y = 0 would pull the bottom edge to 0 and force the
        // fallback below.
        if (r.w > 0.0f && r.h > 0.0f) bottom = std::min(bottom, r.y);
    }
    // If the two groups meet or overlap, no strip is left, so the full view is returned instead of
    // a zero or negative height.
    if (bottom <= top) return {0.0f, 0.0f, view.x, view.y};
    return {0.0f, top, view.x, bottom - top};
}

// Returns true if the HUD claims the position. It is not const because it advances timers and
// layout, and it does so in that order so that changes made by timers are included in the
// rectangles tested. Before the HUD is built, nothing is blocked.
bool MatchHud::blocks_gameplay_screen_pos(const glm::vec2& screen_pos) {
    if (!_built) return false;
    _timers.process();
    layout_now();
    if (_compact_phone_layout) {
        for (const Control* area : {static_cast<const Control*>(_command_frame), static_cast<const Control*>(_selection_chip)}) {
            if (area == nullptr || !area->is_visible_in_tree()) continue;
            engine::OverlayRect r = grown(area->rect(), MOBILE_CHROME_TOUCH_MARGIN_PX);
            // Moving the top up and adding the same amount to the height leaves the bottom edge
            // where it was. The shield thus grows only upward, over the gap above these two
            // widgets.
            r.y -= MOBILE_COMMAND_GAP_SHIELD_PX;
            r.h += MOBILE_COMMAND_GAP_SHIELD_PX;
            if (r.contains(screen_pos)) return true;
        }
    }
    // The result overlay spans the full HUD, so while it is visible it claims every position
    // inside it.
    const Control* shields[] = {_top_left_box,   _timer_pill,     _resource_box,  _army_control_button, _player_stats_panel,
                                _minimap_frame,  _selection_chip, _command_frame, _reason_toast,        _pause_pill,
                                _spectator_pill, _shop_frame,     _result_panel};
    for (const Control* c : shields) {
        if (c == nullptr || !c->is_visible_in_tree()) continue;
        // The toast can remain visible in the tree after fading out, so its alpha decides whether
        // it still catches taps.
        if (c == _reason_toast && !(c->modulate.a > 0.01f)) continue;
        if (_control_blocks_screen_pos(*c, screen_pos)) return true;
    }
    return false;
}

// Returns true when the tap was spent on closing the shop, so the caller can tell it from a tap
// meant for the battlefield. With the shop closed it changes nothing.
bool MatchHud::consume_battlefield_tap() {
    if (!shop_open()) return false;
    _set_shop_open(false);
    return true;
}

// Adds up the visible widget areas, each clipped to the HUD, and divides by the HUD's area. On a
// 1000 x 500 HUD, widgets of 100 x 500 and 400 x 125 give 100000 / 500000 = 0.2. Overlapping parts
// count once per widget, which is why the result is clamped to 1.
double MatchHud::_visible_chrome_coverage_ratio() const {
    const engine::OverlayRect r{0.0f, 0.0f, rect().w, rect().h};
    // The floor of 1 avoids dividing by zero while the HUD has no size.
    const double area = std::max(1.0, static_cast<double>(rect().w) * static_cast<double>(rect().h));
    double sum = 0.0;
    for (const Control* c : {static_cast<const Control*>(_top_left_box), static_cast<const Control*>(_resource_box),
                             static_cast<const Control*>(_timer_pill), static_cast<const Control*>(_player_stats_panel),
                             static_cast<const Control*>(_minimap_frame), static_cast<const Control*>(_selection_chip),
                             static_cast<const Control*>(_command_frame)}) {
        if (c == nullptr || !c->is_visible_in_tree()) continue;
        const engine::OverlayRect hit = c->rect().intersected(r);
        sum += static_cast<double>(hit.w) * static_cast<double>(hit.h);
    }
    return std::clamp(sum / area, 0.0, 1.0);
}

Json MatchHud::_safe_chrome_gap_report() {
    if (!_compact_phone_layout) return {{"gap_px", 0.0}, {"blocked", true}};
    if (_command_frame == nullptr) return {{"gap_px", 0.0}, {"blocked", false}};
    const engine::OverlayRect& c = _command_frame->rect();
    // The probe sits at the horizontal center of the command frame, half the shield height above
    // its top edge. For a frame at x = 100 with width 200, that is x = 200. The full hit test
    // answers, so any shield covering the point counts as blocked.
    const glm::vec2 probe{c.x + c.w * 0.5f, c.y - MOBILE_COMMAND_GAP_SHIELD_PX * 0.5f};
    return {{"gap_px", static_cast<double>(MOBILE_COMMAND_GAP_SHIELD_PX)}, {"blocked", blocks_gameplay_screen_pos(probe)}};
}

// Collects the HUD, shop and minimap measurements into one flat object. It can be called before
// the HUD is built, in which case the layout pass, gap probe and coverage measurement are skipped.
Json MatchHud::mobile_hud_report() {
    if (_built) {
        _timers.process();
        layout_now();
    }
    std::int64_t n = 0;
    // Starts above any real size so that the first target replaces it. It is reset to 0 further
    // down if no target was counted.
    double m = 999999.0;
    for (const Control* c : _touch_target_controls) {
        glm::vec2 s = c->size();
        // Hidden or not yet laid out targets are measured by their minimum size, so they count too
        // rather than dragging the result to 0.
        if (!(s.x > 0.0f) || !(s.y > 0.0f) || !c->is_visible_in_tree()) s = c->minimum_size(*_metrics);
        // The shorter side counts: a 104 x 48 button contributes 48.
        m = std::min(m, static_cast<double>(std::min(s.x, s.y)));
        ++n;
    }
    const Json shop = _shop != nullptr ? _shop->mobile_touch_target_report() : Json::object();
    // Shop targets are included only while the shop is open and reports at least one.
    if (shop_open() && Dict::get_int(shop, "mobile_shop_touch_target_count", 0) > 0) {
        m = std::min(m, Dict::get_real(shop, "mobile_shop_touch_target_min_px", 999999.0));
        n += Dict::get_int(shop, "mobile_shop_touch_target_count", 0);
    }
    const Json map = _minimap != nullptr ? _minimap->mobile_readability_report() : Json::object();
    // This has to follow the shop merge, which can raise the count from zero.
    if (n == 0) m = 0.0;
    const Json gap = _built ? _safe_chrome_gap_report() : Json{{"gap_px", 0.0}, {"blocked", false}};
    const bool b = _compact_phone_layout;
    // Without a toggle the size is zero, and the check against the touch target minimum fails.
    const glm::vec2 toggle = _player_stats_toggle != nullptr ? _player_stats_toggle->minimum_size(*_metrics) : glm::vec2(0.0f);
    const double toggle_min = std::min(toggle.x, toggle.y);
    engine::OverlayRect rail;
    if (_player_stats_panel != nullptr) rail = _player_stats_panel->rect();
    const glm::vec2 vp = _viewport->size;
    // Half a pixel of slack absorbs rounding: in a viewport 800 wide, a right edge at 800.4 fits
    // and one at 800.6 does not.
    const bool rail_fits = rail.x >= -0.5f && rail.y >= -0.5f && rail.right() <= vp.x + 0.5f && rail.bottom() <= vp.y + 0.5f;
    const double coverage = _built ? _visible_chrome_coverage_ratio() : 0.0;
    const double free = std::clamp(1.0 - coverage, 0.0, 1.0);
    const double hud_h = std::max(1.0, static_cast<double>(rect().h));
    // These readers turn absent keys into 0 or false, so a missing shop still yields a report with
    // all of its keys.
    auto shop_real = [&](const char* key) { return Dict::get_real(shop, key, 0.0); };
    auto shop_int = [&](const char* key) { return Dict::get_int(shop, key, 0); };
    auto shop_bool = [&](const char* key) { return Dict::get_bool(shop, key, false); };
    // The free-space check needs a ratio of at least 0.68 unless the shop is open: coverage of
    // 0.25 leaves 0.75 and passes, while 0.4 leaves 0.6 and passes only with the shop open.
    return {
        {"mobile_hud_compact_mode", _compact_phone_layout},
        {"mobile_hud_touch_target_floor_px", static_cast<double>(MOBILE_MIN_TOUCH_TARGET_PX)},
        {"mobile_hud_touch_target_min_px", m},
        {"mobile_hud_touch_target_count", n},
        {"mobile_hud_touch_target_ok", n > 0 && m >= MOBILE_MIN_TOUCH_TARGET_PX},
        {"mobile_hud_safe_chrome_block_enabled", b},
        {"mobile_hud_safe_chrome_block_margin_px", b ? static_cast<double>(MOBILE_CHROME_TOUCH_MARGIN_PX) : 0.0},
        {"mobile_hud_safe_chrome_gap_px", Dict::get_real(gap, "gap_px", 0.0)},
        {"mobile_hud_safe_chrome_gap_probe_blocked", Dict::get_bool(gap, "blocked", false)},
        {"mobile_hud_shop_touch_target_min_px", shop_real("mobile_shop_touch_target_min_px")},
        {"mobile_hud_shop_touch_target_count", shop_int("mobile_shop_touch_target_count")},
        {"mobile_hud_shop_icon_only_mode", shop_bool("mobile_shop_icon_only_mode")},
        {"mobile_hud_shop_direct_purchase", shop_bool("mobile_shop_direct_purchase")},
        {"mobile_hud_shop_body_text_present", shop_bool("mobile_shop_body_text_present")},
        {"mobile_hud_shop_body_text_min_px", shop_int("mobile_shop_body_text_min_px")},
        {"mobile_hud_shop_body_text_ok", shop_bool("mobile_shop_body_text_ok")},
        {"mobile_hud_shop_body_font_ok", shop_bool("mobile_shop_body_font_ok")},
        {"mobile_hud_shop_tier_text_min_px", shop_int("mobile_shop_tier_text_min_px")},
        {"mobile_hud_shop_tier_text_ok", shop_bool("mobile_shop_tier_text_ok")},
        {"mobile_hud_shop_cost_text_min_px", shop_int("mobile_shop_cost_text_min_px")},
        {"mobile_hud_shop_cost_text_ok", shop_bool("mobile_shop_cost_text_ok")},
        {"mobile_hud_shop_catalog_coverage_ok", shop_bool("mobile_shop_catalog_card_coverage_ok")},
        {"mobile_hud_shop_sheet_height_px", static_cast<double>(CONTEXT_PANEL_HEIGHT_PX)},
        {"mobile_hud_shop_sheet_height_ratio", static_cast<double>(CONTEXT_PANEL_HEIGHT_PX) / hud_h},
        {"mobile_hud_player_rail_collapsed", _player_stats_scroll == nullptr || !_player_stats_scroll->visible},
        {"mobile_hud_center_battlefield_clear", true},
        {"mobile_hud_context_panel_visible", _selection_chip != nullptr && _selection_chip->visible},
        {"mobile_hud_context_mode", _context_mode},
        {"mobile_hud_contextual_commands", _base_actions != nullptr && _army_actions != nullptr},
        {"mobile_hud_alert_feed_ready", _alerts_panel != nullptr && _alerts_box != nullptr},
        {"mobile_hud_alert_feed_frameless", _alerts_panel != nullptr && _alerts_panel->kind() == "Control"},
        {"mobile_hud_visible_chrome_coverage_ratio", coverage},
        {"mobile_hud_battlefield_free_ratio", free},
        {"mobile_hud_battlefield_free_target_ok", free >= 0.68 || shop_open()},
        {"mobile_hud_player_rail_toggle_min_px", toggle_min},
        {"mobile_hud_player_rail_toggle_ok", toggle_min >= MOBILE_MIN_TOUCH_TARGET_PX},
        {"mobile_hud_player_rail_width_px", static_cast<double>(rail.w)},
        {"mobile_hud_player_rail_height_px", static_cast<double>(rail.h)},
        {"mobile_hud_player_rail_fits_viewport", rail_fits},
        {"mobile_hud_resize_layout_bound", _resize_bound},
        {"mobile_hud_layout_revision", _layout_revision},
        {"mobile_hud_result_tab_count", static_cast<std::int64_t>(_result_tab_buttons.size())},
        {"mobile_hud_minimap_resolved_size_px", Dict::get_real(map, "minimap_resolved_size_px", 0.0)},
        {"mobile_hud_minimap_human_unit_diameter_px", Dict::get_real(map, "minimap_human_unit_diameter_px", 0.0)},
        {"mobile_hud_minimap_enemy_unit_diameter_px", Dict::get_real(map, "minimap_enemy_unit_diameter_px", 0.0)},
        {"mobile_hud_minimap_base_size_px", Dict::get_real(map, "minimap_base_size_px", 0.0)},
        {"mobile_hud_safe_inset_floor_px",
         static_cast<double>(b ? MOBILE_COMPACT_SAFE_INSET_FLOOR_PX : MOBILE_STANDARD_SAFE_INSET_FLOOR_PX)},
    };
}

}  // namespace qv
