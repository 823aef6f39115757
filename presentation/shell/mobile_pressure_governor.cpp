/*
 * Keeps a smoothed frame rate and three timers, and turns them into a pressure tier that the
 * budget getters read on demand. Each step measures the frame first, then extends or clears the
 * timers, then tests the critical, low and recovery rules in that order and stops at the first
 * that applies. Tier changes can be routed through a caller's function, which has to end in the
 * setter here for the tier to move. The static helpers at the end use none of this state.
 */
#include "presentation/shell/mobile_pressure_governor.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/render/renderer.hpp"
#include "presentation/shell/approx_equal.hpp"

namespace qv {

int MobilePressureGovernor::normal_max_visible_units() const {
    return android_budget_active() ? MOBILE_ANDROID_MAX_VISIBLE_UNITS : MOBILE_MAX_VISIBLE_UNITS;
}

int MobilePressureGovernor::normal_max_animated_units() const {
    return android_budget_active() ? MOBILE_ANDROID_MAX_ANIMATED_UNITS : MOBILE_MAX_ANIMATED_UNITS;
}

double MobilePressureGovernor::unit_radius_scale() const {
    if (_tier >= 2) return MOBILE_PRESSURE_CRITICAL_RADIUS_SCALE;
    return _tier == 1 ? MOBILE_PRESSURE_LOW_RADIUS_SCALE : 1.0;
}

double MobilePressureGovernor::glb_radius_scale() const {
    if (_tier >= 2) return MOBILE_PRESSURE_CRITICAL_GLB_RADIUS_SCALE;
    return _tier == 1 ? MOBILE_PRESSURE_LOW_GLB_RADIUS_SCALE : 1.0;
}

// The tier picks the number and the Android cap can only lower it. At tier 1 the visible budget is
// 12, under the cap of 24, so the cap bites only if a tier's number is raised above it.
int MobilePressureGovernor::_tier_body_budget(int normal, int low, int critical, int android_cap) const {
    const int budget = _tier >= 2 ? critical : (_tier == 1 ? low : normal);
    return android_budget_active() ? std::min(budget, android_cap) : budget;
}

int MobilePressureGovernor::current_max_visible_units() const {
    return _tier_body_budget(normal_max_visible_units(), MOBILE_PRESSURE_LOW_VISIBLE_UNITS,
                             MOBILE_PRESSURE_CRITICAL_VISIBLE_UNITS, MOBILE_ANDROID_MAX_VISIBLE_UNITS);
}

int MobilePressureGovernor::current_max_animated_units() const {
    return _tier_body_budget(normal_max_animated_units(), MOBILE_PRESSURE_LOW_ANIMATED_UNITS,
                             MOBILE_PRESSURE_CRITICAL_ANIMATED_UNITS, MOBILE_ANDROID_MAX_ANIMATED_UNITS);
}

double MobilePressureGovernor::current_render_scale() const {
    if (_tier >= 2) return MOBILE_RENDER_SCALE_CRITICAL;
    if (_tier == 1) return MOBILE_RENDER_SCALE_LOW;
    return android_budget_active() ? MOBILE_ANDROID_RENDER_SCALE_NORMAL : MOBILE_RENDER_SCALE_NORMAL;
}

bool MobilePressureGovernor::set_tier(int tier) {
    // Clamping comes before the comparison, so asking for 5 while at tier 2 answers false and
    // counts no change.
    const int clamped = std::clamp(tier, 0, MAX_TIER);
    if (clamped == _tier) return false;
    _tier = clamped;
    ++_changed_count;
    return true;
}

void MobilePressureGovernor::measure(double seconds) {
    // Written as a negated test so that NaN is refused along with zero and negative times; one NaN
    // would otherwise stay in the average for good.
    if (!_switches.mobile_performance_mode || !(seconds > 0.0)) return;
    const double instant = 1.0 / std::max(seconds, 0.001);
    // Longer frames weigh more, within 0.04 to 0.22. From 60 fps, a frame of 0.1 s has an instant
    // rate of 10 and a weight of 0.085, which brings the average to 55.75.
    const double alpha = std::clamp(seconds * 0.85, 0.04, 0.22);
    _smoothed_fps += (instant - _smoothed_fps) * alpha;
}

bool MobilePressureGovernor::update(double seconds, const std::function<bool(int)>& set_tier_through) {
    auto move_to = [&](int tier) { return set_tier_through ? set_tier_through(tier) : set_tier(tier); };
    if (!_switches.mobile_performance_mode) return false;
    // Also refuses NaN.
    if (!(seconds > 0.0)) return false;
    // The frame rate is measured on every frame, tiers or not, so that the
    // reports print what the device really drew.
    measure(seconds);
    // Unit LOD stress without start-up pressure holds the tier where it is; the timers stand still
    // too.
    if (_switches.unit_lod_stress && !_switches.startup_pressure) return false;
    const double instant = 1.0 / std::max(seconds, 0.001);

    // Either rate is enough to call a frame slow, so one quick frame does not end a run while the
    // average is still low. A critical frame is also a low one, since 38 is below 52.
    const bool critical_frame = instant <= MOBILE_PRESSURE_CRITICAL_FPS || _smoothed_fps <= MOBILE_PRESSURE_CRITICAL_FPS;
    const bool low_frame = instant <= MOBILE_PRESSURE_LOW_FPS || _smoothed_fps <= MOBILE_PRESSURE_LOW_FPS;
    _critical_elapsed = critical_frame ? _critical_elapsed + seconds : 0.0;
    _low_elapsed = low_frame ? _low_elapsed + seconds : 0.0;

    // Tested before the low rule so that it wins when both are due. At a steady 30 fps the tier
    // becomes 1 after about 1 s and 2 after about 1.5 s. The critical timer is not cleared here,
    // so further critical frames come back to this branch, change nothing and keep recovery at
    // zero.
    if (_critical_elapsed >= MOBILE_PRESSURE_CRITICAL_SECONDS) {
        const bool changed = move_to(2);
        _low_elapsed = 0.0;
        _recover_elapsed = 0.0;
        return changed;
    }
    // The tier test keeps a merely low run from pulling tier 2 down to 1.
    if (_low_elapsed >= MOBILE_PRESSURE_LOW_SECONDS && _tier < 1) {
        const bool changed = move_to(1);
        _recover_elapsed = 0.0;
        return changed;
    }
    // Recovery asks for an average of 57 while slowness starts at 52; the gap keeps the tier from
    // flickering. A single frame that misses either bound restarts the 4 s.
    const bool good_frame = instant >= MOBILE_PRESSURE_LOW_FPS && _smoothed_fps >= MOBILE_PRESSURE_RECOVER_FPS;
    _recover_elapsed = _tier > 0 && good_frame ? _recover_elapsed + seconds : 0.0;
    if (_recover_elapsed >= MOBILE_PRESSURE_RECOVER_SECONDS) {
        const bool changed = move_to(0);
        _recover_elapsed = 0.0;
        return changed;
    }
    return false;
}

MobileViewSettings MobilePressureGovernor::view_settings() const {
    MobileViewSettings settings;
    settings.render_scale = current_render_scale();
    return settings;
}

void MobilePressureGovernor::note_render_scale_applied(double scale) {
    // The recorded scale starts at 1.0, so a first report of 1.0 counts no change.
    if (!approx_equal(scale, _render_scale_applied)) ++_render_scale_changed_count;
    _render_scale_applied = scale;
}

void MobilePressureGovernor::apply_to_renderer(const MobileViewSettings& view, engine::RenderSettings& renderer) {
    renderer.render_scale = static_cast<float>(view.render_scale);
    // Multisampling is only ever turned off here; when the view allows it, the renderer keeps its
    // own sample count.
    if (!view.multisampling) renderer.msaa_samples = 0;
}

MobileHostFrameBudget MobilePressureGovernor::host_frame_budget(int processor_count) {
    MobileHostFrameBudget budget;
    budget.max_ticks_per_advance = MOBILE_MAX_SIM_TICKS_PER_FRAME;
    budget.threaded_simulation_enabled = processor_count >= MIN_PROCESSORS_FOR_THREADED_SNAPSHOTS;
    // Dropping is the opposite of threading: 4 processors give threads and no dropping, 3 give the
    // reverse.
    budget.drop_excess_accumulator_when_capped = !budget.threaded_simulation_enabled;
    budget.mobile_compact_snapshots = false;
    return budget;
}

bool MobilePressureGovernor::is_mobile_user_agent(std::string_view user_agent, int touch_points) {
    std::string lower(user_agent);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view marker : MOBILE_WEB_CLIENT_USER_AGENT_MARKERS) {
        if (lower.find(marker) != std::string::npos) return true;
    }
    // Tablets may present themselves as a Macintosh, so that word counts only together with touch
    // points.
    return touch_points > 0 && lower.find("macintosh") != std::string::npos;
}

}  // namespace qv
