/*
 * Turns the latest snapshot and camera view into a list of coloured shapes, paints them inside a
 * fitted map rectangle, and turns presses and drags on that rectangle back into map positions. New
 * data is stored and a redraw is requested; the shapes are rebuilt from the stored state when
 * drawing happens. Drawing and input share the same map rectangle, so a marker and a press at the
 * same spot refer to the same place. Camera updates are filtered so that small or rapid movements
 * do not each cause a redraw.
 */
#include "ui/hud/minimap_panel.hpp"

#include <algorithm>
#include <cmath>

#include "core/dict.hpp"
#include "ui/kit/team_colors.hpp"
#include "sim/balance.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

using Mark = MinimapPanel::Mark;

const glm::vec4 FIELD_COLOR{0.16f, 0.29f, 0.13f, 0.97f};
const glm::vec4 FOG_COLOR{0.02f, 0.06f, 0.04f, 0.54f};
// Painted on top of the fog layer, so a seen area is a lighter patch over the fog rather than a
// hole in it.
const glm::vec4 VISION_COLOR{0.2f, 0.4f, 0.17f, 0.58f};
const glm::vec4 DESTROYED_SPRUCKERY{0.2f, 0.2f, 0.2f, 0.72f};
const glm::vec4 DESTROYED_BASE{0.22f, 0.22f, 0.22f, 0.9f};
const glm::vec4 PROTECTED_RING{0.72f, 0.96f, 1.0f, 0.85f};
const glm::vec4 OWN_BASE_OUTLINE{1.0f, 1.0f, 1.0f, 0.9f};
const glm::vec4 TRADER_FILL{0.95f, 0.82f, 0.2f, 0.95f};
const glm::vec4 TRADER_RING{0.12f, 0.08f, 0.02f, 0.78f};
const glm::vec4 CAMERA_OUTLINE{1.0f, 1.0f, 1.0f, 0.75f};

// The team decides the colour, and the owner's id stands in when there is no team_id. The key is a
// parameter because units name their owner owner_id while buildings use player_id.
glm::vec4 team_color(const Json& record, const char* owner_key, float alpha) {
    const std::int64_t team = Dict::get_int(record, "team_id", Dict::get_int(record, owner_key, 0));
    glm::vec4 c = TeamColors::color_rgba(static_cast<int>(team));
    c.a = alpha;
    return c;
}

// The side is the full edge length, centred on the point. Outlines are one pixel thick.
Mark square(Mark::Layer layer, const glm::vec2& center, float side, const glm::vec4& color, bool outline = false) {
    Mark m;
    m.kind = outline ? Mark::Kind::rect_outline : Mark::Kind::rect_filled;
    m.layer = layer;
    m.center = center;
    m.size = {side, side};
    m.thickness = outline ? 1.0f : 0.0f;
    m.color = color;
    return m;
}

Mark disc(Mark::Layer layer, const glm::vec2& center, float radius, const glm::vec4& color, bool outline = false) {
    Mark m;
    m.kind = outline ? Mark::Kind::circle_outline : Mark::Kind::circle_filled;
    m.layer = layer;
    m.center = center;
    m.radius = radius;
    m.thickness = outline ? 1.0f : 0.0f;
    m.color = color;
    return m;
}

std::int64_t mu(const Json& record, const char* key) {
    return static_cast<std::int64_t>(std::trunc(Dict::get_real(record, key, 0.0)));
}

}  // namespace

// Starts with an empty object as its snapshot so that drawing before the first update has
// something to read. Without a clock the system one is used; passing another lets the redraw
// interval be driven from outside.
MinimapPanel::MinimapPanel(const Clock* clock)
    : Control("Minimap"),
      map_size_mu(static_cast<double>(Balance::MAP_SIZE_MU), static_cast<double>(Balance::MAP_SIZE_MU)),
      _clock(clock != nullptr ? *clock : SystemClock::instance()),
      _snapshot(std::make_shared<const Json>(Json::object())) {
    mouse_filter = MouseFilter::stop;
}

void MinimapPanel::_request_redraw() {
    ++_redraws;
    redraw_requested.emit();
}

// Shares the snapshot instead of copying it, and replaces null with an empty object because
// marks() dereferences it. A redraw is requested for each call, without comparing old and new
// data.
void MinimapPanel::update_snapshot(std::shared_ptr<const Json> snapshot, std::int64_t human_player_id) {
    _snapshot = snapshot ? std::move(snapshot) : std::make_shared<const Json>(Json::object());
    _human_player_id = human_player_id;
    _request_redraw();
}

void MinimapPanel::update_snapshot(Json snapshot, std::int64_t human_player_id) {
    update_snapshot(std::make_shared<const Json>(std::move(snapshot)), human_player_id);
}

// A negative centre x or a size of zero in both directions means that no camera view has been
// given yet.
bool MinimapPanel::_view_known() const {
    return _camera_center.x >= 0.0 && !(_camera_size.x == 0.0 && _camera_size.y == 0.0);
}

// Decides whether a camera change is worth a redraw. The comparisons must come before the new
// values are stored, since they measure the distance from the previous ones.
void MinimapPanel::update_camera_view(const glm::dvec2& center_mu, const glm::dvec2& size_mu) {
    const bool initial = !_view_known();
    const bool center_changed = initial || glm::length(center_mu - _camera_center) >= CAMERA_REDRAW_EPSILON_MU;
    const bool size_changed = initial || glm::length(size_mu - _camera_size) >= CAMERA_SIZE_REDRAW_EPSILON_MU;
    // Stored even if no redraw follows, so the next one, whatever causes it, shows the latest
    // view.
    _camera_center = center_mu;
    _camera_size = size_mu;
    if (!center_changed && !size_changed) return;
    const std::int64_t now = _clock.monotonic_ms();
    // The interval limits panning alone. The first view and a change of size go through at once.
    if (!initial && !size_changed && now - _last_camera_redraw_ms < CAMERA_REDRAW_INTERVAL_MS) return;
    _last_camera_redraw_ms = now;
    _request_redraw();
}

// Fits the map into the panel, keeping its proportions and centring it. A 200 by 100 panel with an
// inset of 8 leaves 184 by 84; a square map becomes 84 by 84, with its left edge at 8 + (184 - 84)
// / 2 = 58.
engine::OverlayRect MinimapPanel::_map_rect() const {
    const float inset = mobile_compact_mode ? 4.0f : 8.0f;
    const engine::OverlayRect& r = rect();
    engine::OverlayRect outer{r.x + inset, r.y + inset, r.w - 2.0f * inset, r.h - 2.0f * inset};
    // Returns early because the ratios below would divide by zero. The result may be empty, which
    // _emit_jump checks.
    if (map_size_mu.x <= 0.0 || map_size_mu.y <= 0.0 || outer.w <= 0.0f || outer.h <= 0.0f) return outer;
    const double aspect = map_size_mu.x / map_size_mu.y;
    double w = outer.w, h = outer.h;
    if (w / h > aspect) {
        w = h * aspect;
    } else {
        h = w / aspect;
    }
    return {static_cast<float>(outer.x + (outer.w - w) / 2.0), static_cast<float>(outer.y + (outer.h - h) / 2.0),
            static_cast<float>(w), static_cast<float>(h)};
}

// Positions outside the map are held at its edge. On a map 1000 wide drawn from 58 with a width of
// 84, x = 500 lands at 58 + 42 = 100.
glm::vec2 MinimapPanel::_map_pos(std::int64_t x_mu, std::int64_t y_mu, const engine::OverlayRect& m) const {
    const double nx = std::clamp(static_cast<double>(x_mu) / map_size_mu.x, 0.0, 1.0);
    const double ny = std::clamp(static_cast<double>(y_mu) / map_size_mu.y, 0.0, 1.0);
    return {static_cast<float>(m.x + m.w * nx), static_cast<float>(m.y + m.h * ny)};
}

// The inverse of _map_pos: with the same figures, a pointer at 100 gives 42 / 84 = 0.5 and so 500.
// A pointer dragged past the edge gives the edge. The rectangle must have an area, or this divides
// by zero.
glm::i64vec2 MinimapPanel::_jump_target(const glm::vec2& pointer) const {
    const engine::OverlayRect m = _map_rect();
    const double nx = std::clamp((static_cast<double>(pointer.x) - m.x) / m.w, 0.0, 1.0);
    const double ny = std::clamp((static_cast<double>(pointer.y) - m.y) / m.h, 0.0, 1.0);
    return {static_cast<std::int64_t>(std::trunc(nx * map_size_mu.x)),
            static_cast<std::int64_t>(std::trunc(ny * map_size_mu.y))};
}

void MinimapPanel::_emit_jump(const glm::vec2& pointer) {
    // A map rectangle without area has no point to jump to.
    const engine::OverlayRect m = _map_rect();
    if (m.empty()) return;
    const glm::i64vec2 target = _jump_target(pointer);
    jump_requested.emit(target.x, target.y);
}

// Either flag is enough to hide a record. One that carries neither is shown.
bool MinimapPanel::_record_visible(const Json& record) {
    return record.is_object() && Dict::get_bool(record, "visible", true) &&
           !Dict::get_bool(record, "fog_hidden", false);
}

// Builds the shapes from back to front. _draw_self paints them in list order and does not sort by
// layer, so the order of the blocks here decides what covers what.
std::vector<MinimapPanel::Mark> MinimapPanel::marks() const {
    std::vector<Mark> out;
    const engine::OverlayRect m = _map_rect();
    Mark field;
    field.kind = Mark::Kind::rect_filled;
    field.layer = Mark::Layer::field;
    field.center = {m.x + m.w / 2, m.y + m.h / 2};
    field.size = {m.w, m.h};
    field.corner_radius = 6.0f;
    field.color = FIELD_COLOR;
    out.push_back(field);
    Mark border = field;
    border.kind = Mark::Kind::rect_outline;
    border.thickness = 2.0f;
    border.color = UiKit::BRASS;
    out.push_back(border);

    const Json& snap = *_snapshot;
    if (Dict::get_bool(snap, "_fog_enabled", false)) {
        Mark fog = field;
        fog.layer = Mark::Layer::fog;
        fog.corner_radius = 0.0f;
        fog.color = FOG_COLOR;
        out.push_back(fog);
        for (const Json& v : Dict::get_array(snap, "_fog_vision")) {
            if (!v.is_object()) continue;
            const double radius = Dict::get_real(v, "radius", 0.0);
            // Written as a negated comparison so that NaN is rejected together with zero and
            // negative radii.
            if (!(radius > 0.0)) continue;
            Mark e;
            e.kind = Mark::Kind::ellipse_filled;
            e.layer = Mark::Layer::fog;
            e.center = _map_pos(mu(v, "x"), mu(v, "y"), m);
            // For an ellipse the size holds the two radii, not the full width and height as it
            // does for rectangles. A radius of 100 on a map 1000 wide drawn at 84 pixels gives
            // 8.4.
            e.size = {static_cast<float>(radius / std::max(1.0, map_size_mu.x) * m.w),
                      static_cast<float>(radius / std::max(1.0, map_size_mu.y) * m.h)};
            e.color = VISION_COLOR;
            out.push_back(e);
        }
    }
    // Without data the field and its border are still drawn, but no markers and no camera frame.
    if (!snap.is_object() || snap.empty()) return out;

    auto pos = [&](const Json& r) { return _map_pos(mu(r, "x"), mu(r, "y"), m); };
    for (const Json& r : Dict::get_array(snap, "barricades")) {
        if (_record_visible(r))
            out.push_back(square(Mark::Layer::barricade, pos(r), 3.0f, team_color(r, "player_id", 0.8f)));
    }
    for (const Json& r : Dict::get_array(snap, "spruckeries")) {
        if (!_record_visible(r)) continue;
        const bool own = Dict::get_int(r, "player_id", -1) == _human_player_id;
        const glm::vec4 c =
            Dict::get_bool(r, "destroyed", false) ? DESTROYED_SPRUCKERY : team_color(r, "player_id", 0.58f);
        out.push_back(disc(Mark::Layer::spruckery, pos(r), own ? 3.0f : 2.4f, c));
    }
    for (const Json& r : Dict::get_array(snap, "bases")) {
        if (!_record_visible(r)) continue;
        const glm::vec2 p = pos(r);
        // A destroyed base stays on the map in grey instead of disappearing.
        const glm::vec4 c = Dict::get_bool(r, "destroyed", false) ? DESTROYED_BASE : team_color(r, "player_id", 1.0f);
        const auto side = static_cast<float>(BASE_MARKER_SIZE_PX);
        out.push_back(square(Mark::Layer::base, p, side, c));
        if (Dict::get_bool(r, "protected", false)) {
            // Four pixels larger in total, so the ring stands two pixels clear of the marker and
            // does not collide with the player's own outline.
            out.push_back(square(Mark::Layer::base, p, side + 4.0f, PROTECTED_RING, true));
        }
        if (Dict::get_int(r, "player_id", -1) == _human_player_id) {
            out.push_back(square(Mark::Layer::base, p, side, OWN_BASE_OUTLINE, true));
        }
    }
    for (const Json& r : Dict::get_array(snap, "traders")) {
        // Traders are drawn whatever their visibility or fog flags say, unlike the other records.
        if (!r.is_object()) continue;
        out.push_back(disc(Mark::Layer::trader, pos(r), 3.2f, TRADER_FILL));
        out.push_back(disc(Mark::Layer::trader, pos(r), 4.7f, TRADER_RING, true));
    }
    for (const Json& r : Dict::get_array(snap, "units")) {
        if (!_record_visible(r)) continue;
        const bool own = Dict::get_int(r, "owner_id", -1) == _human_player_id;
        const double radius = own ? HUMAN_UNIT_MARKER_RADIUS_PX : ENEMY_UNIT_MARKER_RADIUS_PX;
        out.push_back(disc(Mark::Layer::unit, pos(r), static_cast<float>(radius), team_color(r, "owner_id", 1.0f)));
    }
    if (_view_known()) {
        // The corners are clamped separately, so the frame shrinks at the map's edge. A view 400
        // wide centred at 100 on a map 1000 wide runs from -100 to 300 and is drawn from 0 to 300.
        const glm::dvec2 lo = _camera_center - _camera_size / 2.0, hi = _camera_center + _camera_size / 2.0;
        const glm::vec2 a =
            _map_pos(static_cast<std::int64_t>(std::trunc(lo.x)), static_cast<std::int64_t>(std::trunc(lo.y)), m);
        const glm::vec2 b =
            _map_pos(static_cast<std::int64_t>(std::trunc(hi.x)), static_cast<std::int64_t>(std::trunc(hi.y)), m);
        Mark cam;
        cam.kind = Mark::Kind::rect_outline;
        cam.layer = Mark::Layer::camera;
        cam.center = (a + b) * 0.5f;
        cam.size = glm::abs(b - a);
        cam.thickness = 1.0f;
        cam.color = CAMERA_OUTLINE;
        out.push_back(cam);
    }
    return out;
}

// Rebuilds the marks for each draw and multiplies their colours by the tint, so fading the panel
// fades its contents too.
void MinimapPanel::_draw_self(const UiCanvas& canvas, const glm::vec4& tint) const {
    static constexpr int ELLIPSE_SEGMENTS = 28;
    // A vision circle near the map's edge stops at the map, not past the frame.
    canvas.list.push_clip_rect(_map_rect());
    for (const Mark& mk : marks()) {
        const glm::vec4 c = mk.color * tint;
        const engine::OverlayRect box{mk.center.x - mk.size.x / 2, mk.center.y - mk.size.y / 2, mk.size.x, mk.size.y};
        switch (mk.kind) {
            case Mark::Kind::rect_filled:
                canvas.list.add_rect_filled(box, c, mk.corner_radius);
                break;
            case Mark::Kind::rect_outline:
                canvas.list.add_rect(box, c, mk.thickness, mk.corner_radius);
                break;
            case Mark::Kind::circle_filled:
                canvas.list.add_circle_filled(mk.center, mk.radius, c);
                break;
            case Mark::Kind::circle_outline:
                canvas.list.add_circle(mk.center, mk.radius, c, mk.thickness);
                break;
            case Mark::Kind::ellipse_filled: {
                std::vector<glm::vec2> points;
                points.reserve(ELLIPSE_SEGMENTS);
                for (int i = 0; i < ELLIPSE_SEGMENTS; ++i) {
                    // Spaces the points evenly around a full turn. The polygon closes itself, so
                    // the first point is not repeated.
                    const float a = 6.2831853f * static_cast<float>(i) / ELLIPSE_SEGMENTS;
                    points.push_back(mk.center + glm::vec2(std::cos(a) * mk.size.x, std::sin(a) * mk.size.y));
                }
                canvas.list.add_polygon_filled(points, c);
                break;
            }
        }
    }
    // Must match the push above, so the loop must not return early.
    canvas.list.pop_clip_rect();
}

// Consumes each event it is given, including those it ignores, so a click on the map is not passed
// on from here. A jump is sent on press and while dragging, but not on release.
bool MinimapPanel::gui_input(const engine::InputEvent& event) {
    using engine::InputEventType;
    switch (event.type) {
        case InputEventType::mouse_button:
            if (event.button != engine::MouseButton::left) return true;
            // Dragging begins with a press received here, so a pointer merely moving across the
            // panel does not move the view.
            _dragging = event.pressed;
            if (event.pressed) _emit_jump(event.position);
            return true;
        case InputEventType::mouse_motion:
            if (_dragging) _emit_jump(event.position);
            return true;
        case InputEventType::screen_touch:
            _dragging = event.pressed;
            if (event.pressed) _emit_jump(event.position);
            return true;
        case InputEventType::screen_drag:
            if (_dragging) _emit_jump(event.position);
            return true;
        default:
            return true;
    }
}

// Reports sizes in pixels for checks of legibility. The two aspect values agree when the map has
// been fitted without distortion, and the lower bounds of 1 avoid dividing by zero.
Json MinimapPanel::mobile_readability_report() const {
    const engine::OverlayRect m = _map_rect();
    return Json{
        {"minimap_resolved_size_px", static_cast<double>(std::min(rect().w, rect().h))},
        {"minimap_map_aspect", map_size_mu.x / std::max(1.0, map_size_mu.y)},
        {"minimap_draw_aspect", static_cast<double>(m.w) / std::max(1.0, static_cast<double>(m.h))},
        {"minimap_human_unit_diameter_px", 2.0 * HUMAN_UNIT_MARKER_RADIUS_PX},
        {"minimap_enemy_unit_diameter_px", 2.0 * ENEMY_UNIT_MARKER_RADIUS_PX},
        {"minimap_base_size_px", BASE_MARKER_SIZE_PX},
    };
}

}  // namespace qv
