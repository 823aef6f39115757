/*
 * Answers yes-or-no questions about how the match scene should run, from project settings,
 * environment variables, arguments and platform features. Small readers handle one source each,
 * and the detectors combine them, so the order of the tests inside a detector is its order of
 * precedence. Nothing is cached: each call reads the platform and settings again.
 */
#include "presentation/shell/run_switches.hpp"

#include <cctype>
#include <string>

#include "presentation/shell/mobile_pressure_governor.hpp"

namespace qv {
namespace {

// The result is a view into the caller's text and must not outlive it. The casts matter because
// isspace is undefined for negative char values.
std::string_view strip(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

}  // namespace

bool RunSwitches::string_flag_enabled(std::string_view value) {
    // " Yes " counts as on; "2", "enabled" and an empty value count as off.
    std::string lowered(strip(value));
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered == "1" || lowered == "true" || lowered == "yes" || lowered == "on";
}

bool RunSwitches::cmdline_has_arg(std::string_view expected) const {
    // The platform hands every argument after the program name, user
    // arguments after a "--" separator included.
    for (const std::string& arg : _platform.args()) {
        // Only the argument is stripped, and case matters. An argument with "=1" added does not
        // match.
        if (strip(arg) == expected) return true;
    }
    return false;
}

bool RunSwitches::env_enabled(std::string_view name) const {
    // An unset variable reads as empty and so as off. The temporary string lives until the call
    // returns, which is long enough for the view passed in.
    return string_flag_enabled(_platform.env(name).value_or(std::string()));
}

bool RunSwitches::detect_section9_scale_soak() const {
    return _either_arg(SECTION9_SCALE_SOAK_ARG, SECTION9_SCALE_SOAK_DASH_ARG);
}

bool RunSwitches::detect_mobile_performance_mode() const {
    // The soak and the force switches come before the disable switches, so force wins when both
    // are set. The disable switches in turn come before platform detection: an Android device with
    // only the disable variable on answers false.
    if (detect_section9_scale_soak()) return true;
    if (setting_enabled(MOBILE_PERFORMANCE_FORCE_SETTING)) return true;
    if (env_enabled(MOBILE_PERFORMANCE_FORCE_ENV)) return true;
    if (setting_enabled(MOBILE_PERFORMANCE_DISABLE_SETTING)) return false;
    if (env_enabled(MOBILE_PERFORMANCE_DISABLE_ENV)) return false;
    if (_platform.has_feature("android") || _platform.has_feature("ios")) return true;
    return detect_mobile_web_client();
}

bool RunSwitches::detect_mobile_smoke_unit_lod_stress() const {
    return setting_enabled("drosk_my_peon/mobile_smoke_unit_lod_stress_force") ||
           env_enabled("KVX_FORCE_MOBILE_SMOKE_UNIT_LOD_STRESS") ||
           _either_arg(MOBILE_SMOKE_UNIT_LOD_STRESS_ARG, MOBILE_SMOKE_UNIT_LOD_STRESS_DASH_ARG);
}

bool RunSwitches::detect_mobile_playable_report() const {
    return setting_enabled("drosk_my_peon/mobile_playable_report_force") ||
           env_enabled("KVX_FORCE_MOBILE_PLAYABLE_REPORT") ||
           _either_arg(MOBILE_PLAYABLE_REPORT_ARG, MOBILE_PLAYABLE_REPORT_DASH_ARG);
}

// The return value says whether the question is settled; the answer is written only then.
// Suppression is tested first and beats the force switches.
bool RunSwitches::_reports_suppressed_or_forced(bool* answer) const {
    if (setting_enabled(MOBILE_PROFILE_SUPPRESS_SCENE_REPORTS_SETTING)) {
        *answer = false;
        return true;
    }
    if (setting_enabled("drosk_my_peon/mobile_smoke_log_force") || env_enabled("KVX_FORCE_MOBILE_SMOKE_LOG")) {
        *answer = true;
        return true;
    }
    return false;
}

bool RunSwitches::should_emit_mobile_smoke_report(bool unit_lod_stress) const {
    bool answer = false;
    // The caller's flag decides only when neither suppression nor force has spoken.
    return _reports_suppressed_or_forced(&answer) ? answer : unit_lod_stress;
}

bool RunSwitches::should_emit_mobile_playable_report(bool playable_report) const {
    bool answer = false;
    return _reports_suppressed_or_forced(&answer) ? answer : playable_report;
}

bool RunSwitches::detect_mobile_playable_3d_force() const {
    return setting_enabled(MOBILE_PLAYABLE_3D_FORCE_SETTING) || env_enabled(MOBILE_PLAYABLE_3D_FORCE_ENV);
}

bool RunSwitches::detect_mobile_startup_pressure() const {
    if (setting_enabled(MOBILE_STARTUP_PRESSURE_FORCE_SETTING)) return true;
    if (env_enabled(MOBILE_STARTUP_PRESSURE_ENV)) return true;
    // Forced 3D play cancels just the platform default below; the two force switches above have
    // already answered. The "ios" feature alone does not turn this on, unlike performance mode.
    if (detect_mobile_playable_3d_force()) return false;
    return _platform.has_feature("android") || detect_mobile_web_client();
}

bool RunSwitches::detect_mobile_android_runtime_budget() const {
    if (setting_enabled(MOBILE_ANDROID_RUNTIME_BUDGET_FORCE_SETTING)) return true;
    if (env_enabled(MOBILE_ANDROID_RUNTIME_BUDGET_ENV)) return true;
    // Same precedence as start-up pressure but with its own force switches, so either mode can be
    // forced without the other.
    if (detect_mobile_playable_3d_force()) return false;
    return _platform.has_feature("android") || detect_mobile_web_client();
}

bool RunSwitches::detect_mobile_e2e_process_phase_probe() const {
    // The platform gate comes first, so the variable and arguments have no effect elsewhere.
    if (!_platform.has_feature("android")) return false;
    return env_enabled(MOBILE_E2E_PROCESS_PHASE_ENV) ||
           _either_arg(MOBILE_E2E_PROCESS_PHASE_ARG, MOBILE_E2E_PROCESS_PHASE_DASH_ARG);
}

bool RunSwitches::detect_mobile_web_client() const {
    if (setting_enabled(MOBILE_WEB_CLIENT_FORCE_SETTING)) return true;
    if (env_enabled(MOBILE_WEB_CLIENT_ENV)) return true;
    // Without a browser script bridge there is no user agent to read.
    const auto& browser = _platform.browser();
    // The bridge must be present before the user agent is read through it in the next step.
    if (!_platform.has_feature("web") || !browser) return false;
    return MobilePressureGovernor::is_mobile_user_agent(browser->user_agent, browser->max_touch_points);
}

}  // namespace qv
