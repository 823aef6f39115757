#pragma once
// The HUD's overview of the arena: draws the map fitted into the control
// with fog, walls and towers, spruckeries, garages, traders, units and the
// camera's view, and turns a tap or drag on it into a jump request in whole
// map units. It draws only what the snapshot holds and changes no game state.
//
// The HUD sets `map_size_mu`, `mobile_compact_mode` and the minimum size,
// passes every snapshot it shows (its fog-filtered copy) to
// `update_snapshot`, the camera's ground view to `update_camera_view`, and
// relays `jump_requested`. `redraw_requested` fires whenever the picture
// should be drawn again; drawing itself is `marks()` turned into overlay
// primitives, so it can be checked without pixels.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "core/signal.hpp"
#include "ui/kit/control.hpp"

namespace qv {

class MinimapPanel : public Control {
public:
    static constexpr std::int64_t CAMERA_REDRAW_INTERVAL_MS = 100;
    static constexpr double CAMERA_REDRAW_EPSILON_MU = 140.0;
    static constexpr double CAMERA_SIZE_REDRAW_EPSILON_MU = 180.0;
    static constexpr double HUMAN_UNIT_MARKER_RADIUS_PX = 2.5;
    static constexpr double ENEMY_UNIT_MARKER_RADIUS_PX = 2.2;
    static constexpr double BASE_MARKER_SIZE_PX = 8.0;

    // One drawn primitive: a filled or outlined rectangle, circle or ellipse.
    struct Mark {
        enum class Kind { rect_filled, rect_outline, circle_filled, circle_outline, ellipse_filled };
        enum class Layer { field, fog, barricade, spruckery, base, trader, unit, camera };
        Kind kind = Kind::rect_filled;
        Layer layer = Layer::field;
        glm::vec2 center{0.0f};
        glm::vec2 size{0.0f};    // rectangles: width and height; ellipses: the two radii
        float radius = 0.0f;     // circles
        float thickness = 0.0f;  // outlines
        float corner_radius = 0.0f;
        glm::vec4 color{1.0f};
    };

    // Uses the system clock when none is given.
    explicit MinimapPanel(const Clock* clock = nullptr);
    std::string_view kind() const override { return "MinimapPanel"; }

    // The point tapped or dragged on, in whole map units.
    Signal<std::int64_t, std::int64_t> jump_requested;
    Signal<> redraw_requested;

    bool mobile_compact_mode = false;
    glm::dvec2 map_size_mu;

    // Keeps the snapshot (shared, not copied) and the local player, and asks for a redraw.
    void update_snapshot(std::shared_ptr<const Json> snapshot, std::int64_t human_player_id);
    void update_snapshot(Json snapshot, std::int64_t human_player_id);
    // Stores the view; asks for a redraw only for a large enough change (throttled).
    void update_camera_view(const glm::dvec2& center_mu, const glm::dvec2& size_mu);

    const Json& snapshot() const { return *_snapshot; }
    std::int64_t human_player_id() const { return _human_player_id; }
    std::int64_t redraw_count() const { return _redraws; }
    bool dragging() const { return _dragging; }

    // The map fitted into the control, inset by 4 px (compact) or 8 px.
    engine::OverlayRect _map_rect() const;
    // A map point (pinned into the map) to its pixel in `map_rect`.
    glm::vec2 _map_pos(std::int64_t x_mu, std::int64_t y_mu, const engine::OverlayRect& map_rect) const;
    // The map point under a pixel, clamped into the map, in whole map units.
    glm::i64vec2 _jump_target(const glm::vec2& pointer) const;
    static bool _record_visible(const Json& record);

    // What the control draws, in order (later marks lie on top).
    std::vector<Mark> marks() const;
    Json mobile_readability_report() const;

    bool gui_input(const engine::InputEvent& event) override;

protected:
    void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const override;

private:
    void _request_redraw();
    void _emit_jump(const glm::vec2& pointer);
    bool _view_known() const;

    const Clock& _clock;
    std::shared_ptr<const Json> _snapshot;
    std::int64_t _human_player_id = 0;
    glm::dvec2 _camera_center{-1.0, -1.0};
    glm::dvec2 _camera_size{0.0, 0.0};
    std::int64_t _last_camera_redraw_ms = 0;
    bool _dragging = false;
    std::int64_t _redraws = 0;
};

}  // namespace qv
