#pragma once
// Run switches of the match scene: device-test modes, profiling variants and
// QA reports, each turned on by a boolean project setting, a truthy
// environment variable or an exact command-line argument. The detectors
// combine the sources into the run modes; the scene reads them once, at
// start-up.
#include <string_view>

#include "engine/app/platform_info.hpp"
#include "presentation/project_settings.hpp"

namespace qv {

class RunSwitches {
public:
    static constexpr std::string_view MOBILE_PERFORMANCE_FORCE_SETTING = "drosk_my_peon/mobile_performance_force";
    static constexpr std::string_view MOBILE_PERFORMANCE_FORCE_ENV = "KVX_FORCE_MOBILE_PERFORMANCE";
    static constexpr std::string_view MOBILE_PERFORMANCE_DISABLE_SETTING = "drosk_my_peon/mobile_performance_disable";
    static constexpr std::string_view MOBILE_PERFORMANCE_DISABLE_ENV = "KVX_DISABLE_MOBILE_PERFORMANCE";
    static constexpr std::string_view MOBILE_STARTUP_PRESSURE_FORCE_SETTING =
        "drosk_my_peon/mobile_startup_pressure_force";
    static constexpr std::string_view MOBILE_STARTUP_PRESSURE_ENV = "KVX_FORCE_MOBILE_STARTUP_PRESSURE";
    static constexpr std::string_view MOBILE_ANDROID_RUNTIME_BUDGET_FORCE_SETTING =
        "drosk_my_peon/mobile_android_runtime_budget_force";
    static constexpr std::string_view MOBILE_ANDROID_RUNTIME_BUDGET_ENV = "KVX_FORCE_MOBILE_ANDROID_RUNTIME_BUDGET";
    static constexpr std::string_view MOBILE_PLAYABLE_3D_FORCE_SETTING = "drosk_my_peon/mobile_playable_3d_force";
    static constexpr std::string_view MOBILE_PLAYABLE_3D_FORCE_ENV = "KVX_FORCE_MOBILE_PLAYABLE_3D";
    static constexpr std::string_view MOBILE_PROFILE_SUPPRESS_SCENE_REPORTS_SETTING =
        "drosk_my_peon/mobile_profile_suppress_scene_reports";
    static constexpr std::string_view MOBILE_WEB_CLIENT_FORCE_SETTING = "drosk_my_peon/mobile_web_client_force";
    static constexpr std::string_view MOBILE_WEB_CLIENT_ENV = "KVX_FORCE_MOBILE_WEB_CLIENT";
    static constexpr std::string_view MOBILE_SMOKE_UNIT_LOD_STRESS_ARG = "kvx_mobile_smoke_unit_lod_stress";
    static constexpr std::string_view MOBILE_SMOKE_UNIT_LOD_STRESS_DASH_ARG = "--kvx-mobile-smoke-unit-lod-stress";
    static constexpr std::string_view MOBILE_PLAYABLE_REPORT_ARG = "kvx_mobile_playable_report";
    static constexpr std::string_view MOBILE_PLAYABLE_REPORT_DASH_ARG = "--kvx-mobile-playable-report";
    static constexpr std::string_view MOBILE_E2E_PROCESS_PHASE_ARG = "kvx_android_e2e_process_phase";
    static constexpr std::string_view MOBILE_E2E_PROCESS_PHASE_DASH_ARG = "--kvx-android-e2e-process-phase";
    static constexpr std::string_view MOBILE_E2E_PROCESS_PHASE_ENV = "KVX_ANDROID_E2E_PROCESS_PHASE";
    static constexpr std::string_view SECTION9_SCALE_SOAK_ARG = "kvx_section9_scale_soak";
    static constexpr std::string_view SECTION9_SCALE_SOAK_DASH_ARG = "--kvx-section9-scale-soak";

    // Both are read by reference: they must outlive the switches.
    RunSwitches(const engine::PlatformInfo& platform, const ProjectSettings& settings)
        : _platform(platform), _settings(settings) {}

    // An environment value means yes when, stripped and lower-cased, it is
    // "1", "true", "yes" or "on".
    static bool string_flag_enabled(std::string_view value);
    // An argument, stripped of white space, that equals the text exactly.
    bool cmdline_has_arg(std::string_view expected) const;
    bool env_enabled(std::string_view name) const;
    bool setting_enabled(std::string_view key) const { return _settings.get_bool(key); }

    // The detectors of the run modes.
    bool detect_section9_scale_soak() const;
    bool detect_mobile_performance_mode() const;
    bool detect_mobile_smoke_unit_lod_stress() const;
    bool detect_mobile_playable_report() const;
    // The stress and playable answers are passed in: start-up stores them
    // first and these rules end with them.
    bool should_emit_mobile_smoke_report(bool unit_lod_stress) const;
    bool should_emit_mobile_playable_report(bool playable_report) const;
    bool detect_mobile_playable_3d_force() const;
    bool detect_mobile_startup_pressure() const;
    bool detect_mobile_android_runtime_budget() const;
    // Android only.
    bool detect_mobile_e2e_process_phase_probe() const;
    // Forced by its switch, else a mobile browser; this build has no
    // browser script bridge, so outside the force it answers no.
    bool detect_mobile_web_client() const;
    // The isometric canvas renderer has been removed.
    static bool detect_mobile_isometric_renderer() { return false; }

    const engine::PlatformInfo& platform() const { return _platform; }

private:
    bool _either_arg(std::string_view bare, std::string_view dashed) const {
        return cmdline_has_arg(bare) || cmdline_has_arg(dashed);
    }
    bool _reports_suppressed_or_forced(bool* answer) const;

    const engine::PlatformInfo& _platform;
    const ProjectSettings& _settings;
};

}  // namespace qv
