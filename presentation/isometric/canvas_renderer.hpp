#pragma once
// The boundary between the match scene and a 2D canvas renderer that would
// draw the battle from budgeted snapshots in the phone's isometric canvas
// mode. The mode is held off: no implementation ships and the scene never
// creates one, so every call below sits behind the mode flag and a renderer
// being present. Arguments come in the order the scene hands them over.
#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "core/json_text.hpp"

namespace qv {

class CanvasRenderer {
public:
    virtual ~CanvasRenderer() = default;

    // Draws `snapshot` until the next call.
    virtual void update_snapshot(const Json& snapshot, std::int64_t human_player_id, const glm::vec2& camera_focus_mu,
                                 double camera_zoom, const std::vector<std::uint32_t>& selected_unit_ids,
                                 double visual_time) = 0;
    // Advances animation and view; delta 0.0 for a camera or selection change.
    virtual void advance_visual(double delta, const glm::vec2& camera_focus_mu, double camera_zoom,
                                const std::vector<std::uint32_t>& selected_unit_ids, double visual_time,
                                int draw_detail_tier) = 0;

    virtual void configure_draw_detail_tier(int tier) = 0;
    virtual void configure_draw_detail_floor(bool enabled, int floor_tier) = 0;
    virtual void configure_ground_detail_floor(bool enabled, int floor_tier) = 0;
    virtual void configure_structure_draw_budget(bool enabled, int normal, int low, int critical) = 0;
    virtual void configure_unit_draw_budget(bool enabled, int normal, int low, int critical) = 0;
    virtual void configure_budget_snapshot_report(const Json& payload) = 0;
    virtual void clear_budget_snapshot_report() = 0;
    virtual void clear_transient_visual_state_for_isolated_snapshot() = 0;

    // The renderer's figures, read back by the isometric smoke report.
    virtual Json presentation_report() const = 0;
    // The snapshot being drawn; its "units" hold records with an "id".
    virtual const Json& snapshot() const = 0;

    virtual glm::vec2 screen_to_mu(const glm::vec2& screen_px) const = 0;
    virtual glm::vec2 screen_delta_to_mu(const glm::vec2& screen_delta_px) const = 0;
    // kind: "move", "attack" or "build".
    virtual void show_command_marker(const glm::vec2& target_mu, std::string_view kind) = 0;
};

}  // namespace qv
