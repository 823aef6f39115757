#pragma once
// The two streams the scene feeds the HUD: every snapshot (the HUD's fog
// copy) and every frame the ground rectangle the camera sees. On desktop
// both pass everything through. In mobile performance mode a full HUD
// refresh is costly, so a snapshot reaches the HUD at once when a cheap
// integer signature of what the HUD shows has changed and otherwise at most
// every 250 ms; the camera frame reaches it only after it moved or grew by a
// set distance, with moves batched to at most one every 0.1 s.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include <glm/glm.hpp>

#include "core/json_text.hpp"

namespace qv {

class Clock;
struct MuRect;

class HudFeed {
public:
    static constexpr std::int64_t MOBILE_HUD_SNAPSHOT_UPDATE_INTERVAL_MS = 250;
    static constexpr std::string_view MOBILE_HUD_SNAPSHOT_SIGNATURE_METHOD = "integer_hud_snapshot_signature_v1";
    static constexpr double MOBILE_HUD_CAMERA_VIEW_UPDATE_INTERVAL = 0.1;
    static constexpr double MOBILE_HUD_CAMERA_VIEW_EPSILON_MU = 140.0;
    static constexpr double MOBILE_HUD_CAMERA_VIEW_SIZE_EPSILON_MU = 180.0;
    static constexpr std::int64_t SIGNATURE_SEED = 811;
    static constexpr std::int64_t MISSING_SIGNATURE_SEED = 4099;
    static constexpr std::int64_t SIGNATURE_HP_BUCKET = 25;

    // Where the feed delivers; a missing sink means no HUD (nothing is fed).
    struct Sinks {
        std::function<void(const Json& snapshot, std::int64_t human_player_id)> update_snapshot;
        std::function<void(const glm::dvec2& center_mu, const glm::dvec2& size_mu)> update_camera_view;
        // A snapshot the HUD may keep without a copy; `update_snapshot` takes
        // its place when unset.
        std::function<void(std::shared_ptr<const Json> snapshot, std::int64_t human_player_id)> update_shared_snapshot;
    };

    // The clock must outlive the feed.
    HudFeed(const Clock& clock, bool mobile_performance_mode, Sinks sinks);

    // One snapshot for the HUD (its fog copy).
    void update_hud_snapshot(const Json& snapshot, std::int64_t human_player_id);
    // The same for a copy the HUD may keep as it is (never null).
    void update_hud_snapshot(std::shared_ptr<const Json> snapshot, std::int64_t human_player_id);
    // One frame: the camera's ground rectangle and its focus (the centre of
    // an empty rectangle).
    void update_hud_camera_view(double frame_seconds, const MuRect& view_rect, const glm::dvec2& focus_mu);

    // The signature step of core's hash mix (HashMix::lcg31_step).
    static std::int64_t mobile_isometric_hash_mix(std::int64_t current, std::int64_t value);
    // A non-zero signature below 2^31 - 1 of what the HUD shows of the player;
    // raises the evaluation counters.
    std::int64_t mobile_hud_snapshot_change_signature(const Json& snapshot, std::int64_t human_player_id);
    static std::int64_t mobile_hud_missing_snapshot_signature(std::int64_t human_player_id);

    bool mobile_performance_mode() const { return _mobile_performance_mode; }
    // The device report's figures of the feed.
    Json report() const;

    std::int64_t _mobile_hud_snapshot_last_update_msec = -1;
    std::int64_t _mobile_hud_snapshot_signature = -1;
    double _mobile_hud_camera_view_elapsed = MOBILE_HUD_CAMERA_VIEW_UPDATE_INTERVAL;
    glm::dvec2 _mobile_hud_camera_view_center_mu{-1.0, -1.0};
    glm::dvec2 _mobile_hud_camera_view_size_mu{0.0, 0.0};
    std::int64_t _mobile_hud_snapshot_update_count = 0;
    std::int64_t _mobile_hud_snapshot_skip_count = 0;
    std::int64_t _mobile_hud_snapshot_signature_eval_count = 0;
    std::int64_t _mobile_hud_snapshot_signature_string_elision_count = 0;
    std::int64_t _mobile_hud_snapshot_signature_direct_ref_count = 0;
    std::int64_t _mobile_hud_camera_view_update_count = 0;
    std::int64_t _mobile_hud_camera_view_skip_count = 0;

private:
    // Whether the HUD takes this snapshot now (always on desktop); counts in mobile mode.
    bool _snapshot_due(const Json& snapshot, std::int64_t human_player_id);

    const Clock& _clock;
    bool _mobile_performance_mode;
    Sinks _sinks;
};

}  // namespace qv
