#pragma once
// The budgets of mobile performance mode and the frame-rate governor that
// moves them. A pressure tier from 0 (normal) to 2 (critical) fixes how many
// unit bodies are shown and animated, the distances from the camera focus
// within which units show and animate and garages animate their decor every
// frame, and the resolution the 3D view renders at. One governor step per
// frame smooths the frame rate, raises the tier after a run of slow frames
// and returns straight to tier 0 after a long enough run of good ones.
//
// Pure state and arithmetic: the scene calls `update` once a frame and, when
// it answers a change, re-applies the view settings and the unit budgets.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace qv {
namespace engine {
struct RenderSettings;
}

// What the scene hands to the view on a tier change.
struct MobileViewSettings {
    double render_scale = 1.0;
    bool bilinear_scaling = true;
    bool multisampling = false;
    bool screen_space_antialiasing = false;
    bool temporal_antialiasing = false;
    bool debanding = false;
};

// The local host's per-frame limits on a phone.
struct MobileHostFrameBudget {
    std::int64_t max_ticks_per_advance = 1;
    bool threaded_simulation_enabled = false;
    bool drop_excess_accumulator_when_capped = true;
    bool mobile_compact_snapshots = false;
};

class MobilePressureGovernor {
public:
    static constexpr int MOBILE_TARGET_FPS = 60;
    static constexpr int MOBILE_MAX_VISIBLE_UNITS = 24;
    static constexpr int MOBILE_MAX_ANIMATED_UNITS = 16;
    static constexpr int MOBILE_ANDROID_MAX_VISIBLE_UNITS = 24;
    static constexpr int MOBILE_ANDROID_MAX_ANIMATED_UNITS = 16;
    static constexpr int MOBILE_PRESSURE_LOW_VISIBLE_UNITS = 12;
    static constexpr int MOBILE_PRESSURE_LOW_ANIMATED_UNITS = 8;
    static constexpr int MOBILE_PRESSURE_CRITICAL_VISIBLE_UNITS = 6;
    static constexpr int MOBILE_PRESSURE_CRITICAL_ANIMATED_UNITS = 4;
    static constexpr double MOBILE_UNIT_VISIBLE_RADIUS_MU = 14000.0;
    static constexpr double MOBILE_UNIT_ANIMATED_RADIUS_MU = 9000.0;
    static constexpr double MOBILE_BASE_GLB_VISIBLE_RADIUS_MU = 12000.0;
    static constexpr double MOBILE_PRESSURE_LOW_RADIUS_SCALE = 0.72;
    static constexpr double MOBILE_PRESSURE_CRITICAL_RADIUS_SCALE = 0.5;
    static constexpr double MOBILE_PRESSURE_LOW_GLB_RADIUS_SCALE = 0.75;
    static constexpr double MOBILE_PRESSURE_CRITICAL_GLB_RADIUS_SCALE = 0.55;
    static constexpr double MOBILE_RENDER_SCALE_NORMAL = 1.0;
    static constexpr double MOBILE_ANDROID_RENDER_SCALE_NORMAL = 1.0;
    static constexpr double MOBILE_RENDER_SCALE_LOW = 0.65;
    static constexpr double MOBILE_RENDER_SCALE_CRITICAL = 0.5;
    static constexpr double MOBILE_PRESSURE_LOW_FPS = 52.0;
    static constexpr double MOBILE_PRESSURE_CRITICAL_FPS = 38.0;
    static constexpr double MOBILE_PRESSURE_RECOVER_FPS = 57.0;
    static constexpr double MOBILE_PRESSURE_LOW_SECONDS = 1.0;
    static constexpr double MOBILE_PRESSURE_CRITICAL_SECONDS = 1.5;
    static constexpr double MOBILE_PRESSURE_RECOVER_SECONDS = 4.0;
    static constexpr std::int64_t MOBILE_MAX_SIM_TICKS_PER_FRAME = 1;
    static constexpr std::int64_t MIN_PROCESSORS_FOR_THREADED_SNAPSHOTS = 4;
    static constexpr std::array<std::string_view, 5> MOBILE_WEB_CLIENT_USER_AGENT_MARKERS = {"android", "iphone", "ipad",
                                                                                            "ipod", "mobile"};
    static constexpr int MAX_TIER = 2;

    // The start-up switches; read once by the scene.
    struct Switches {
        bool mobile_performance_mode = false;
        bool startup_pressure = false;
        bool android_runtime_budget = false;
        bool unit_lod_stress = false;
    };

    MobilePressureGovernor() = default;
    explicit MobilePressureGovernor(Switches switches) : _switches(switches) {}
    const Switches& switches() const { return _switches; }

    // ---- state ----
    int tier() const { return _tier; }
    std::int64_t changed_count() const { return _changed_count; }
    double smoothed_fps() const { return _smoothed_fps; }
    double low_fps_elapsed() const { return _low_elapsed; }
    double critical_fps_elapsed() const { return _critical_elapsed; }
    double recover_fps_elapsed() const { return _recover_elapsed; }
    double render_scale_applied() const { return _render_scale_applied; }
    std::int64_t render_scale_changed_count() const { return _render_scale_changed_count; }

    // ---- budgets ----
    // The Android runtime budget holds while its switch is on and the LOD stress switch off.
    bool android_budget_active() const { return _switches.android_runtime_budget && !_switches.unit_lod_stress; }
    int normal_max_visible_units() const;
    int normal_max_animated_units() const;
    double unit_radius_scale() const;
    double glb_radius_scale() const;
    int current_max_visible_units() const;
    int current_max_animated_units() const;
    double current_unit_visible_radius_mu() const { return MOBILE_UNIT_VISIBLE_RADIUS_MU * unit_radius_scale(); }
    double current_unit_animated_radius_mu() const { return MOBILE_UNIT_ANIMATED_RADIUS_MU * unit_radius_scale(); }
    double current_base_glb_visible_radius_mu() const { return MOBILE_BASE_GLB_VISIBLE_RADIUS_MU * glb_radius_scale(); }
    double current_render_scale() const;
    // Structure pulses are held back while start-up pressure has raised the tier.
    bool defers_startup_feedback() const {
        return _switches.mobile_performance_mode && _switches.startup_pressure && _tier > 0;
    }

    // ---- operations ----
    // Clamps into 0..2; answers whether the tier changed (a change is counted).
    bool set_tier(int tier);
    // One governor step for a frame of `seconds`; answers whether the tier
    // changed. A tier move goes through `set_tier_through` when given (the
    // scene's setter, which re-applies what the tier fixes and calls
    // `set_tier`), else straight to `set_tier`.
    bool update(double seconds, const std::function<bool(int)>& set_tier_through = {});
    // Folds a frame of `seconds` into the smoothed frame rate without moving
    // the tier (the frames on which the tier step does not run).
    void measure(double seconds);
    // The view settings of the current tier.
    MobileViewSettings view_settings() const;
    // Records the render scale given to the view; a different one counts a change.
    void note_render_scale_applied(double scale);
    // Gives view settings to the renderer: its render scale, and no
    // multisampling (its only smoothing pass; it always upscales bilinearly).
    static void apply_to_renderer(const MobileViewSettings& view, engine::RenderSettings& renderer);
    // The local host's limits on a device with this many processors.
    static MobileHostFrameBudget host_frame_budget(int processor_count);
    // A mobile browser by its user agent and touch points (the last steps of
    // the mobile browser test, once the forces and the browser check passed).
    static bool is_mobile_user_agent(std::string_view user_agent, int touch_points);

private:
    int _tier_body_budget(int normal, int low, int critical, int android_cap) const;

    Switches _switches;
    int _tier = 0;
    std::int64_t _changed_count = 0;
    double _smoothed_fps = MOBILE_TARGET_FPS;
    double _low_elapsed = 0.0;
    double _critical_elapsed = 0.0;
    double _recover_elapsed = 0.0;
    double _render_scale_applied = 1.0;
    std::int64_t _render_scale_changed_count = 0;
};

}  // namespace qv
