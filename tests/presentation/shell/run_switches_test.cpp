/*
 * Checks how the switches of a run are settled from command-line arguments, environment values,
 * project settings, feature tags and the browser's user agent. Tests that need a platform start
 * from desktop(), which clears those inputs, and add back only what they examine. A RunSwitches is
 * then built over that platform and a ProjectSettings, and its detect and should_emit methods are
 * asked. Where sources disagree the order of precedence is what counts, so several tests set two
 * opposing inputs at once. The switches are built anew after a platform change, so no test relies
 * on an existing object noticing it.
 */
#include "presentation/shell/run_switches.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

// A pretend desktop with no switch set: no real environment variable leaks in.
engine::PlatformInfo desktop(std::vector<std::string> args = {}) {
    // detect() reads the real machine, so the arguments, variables and tags are replaced after it,
    // never before.
    engine::PlatformInfo p = engine::PlatformInfo::detect();
    p.set_args(std::move(args));
    for (const char* name :
         {"KVX_FORCE_MOBILE_PERFORMANCE", "KVX_DISABLE_MOBILE_PERFORMANCE", "KVX_FORCE_MOBILE_STARTUP_PRESSURE",
          "KVX_FORCE_MOBILE_ANDROID_RUNTIME_BUDGET", "KVX_FORCE_MOBILE_PLAYABLE_3D", "KVX_FORCE_MOBILE_WEB_CLIENT",
          "KVX_FORCE_MOBILE_SMOKE_LOG", "KVX_FORCE_MOBILE_PLAYABLE_REPORT", "KVX_FORCE_MOBILE_SMOKE_UNIT_LOD_STRESS",
          "KVX_ANDROID_E2E_PROCESS_PHASE"}) {
        // An empty optional makes the variable read as not set. A further variable that
        // RunSwitches comes to read belongs in this list too, or the result would depend on the
        // machine running the tests.
        p.set_env_override(name, std::nullopt);
    }
    p.remove_feature_tag("android");
    p.remove_feature_tag("ios");
    p.remove_feature_tag("web");
    return p;
}

TEST(RunSwitches, EnvironmentValuesThatMeanYes) {
    struct Case {
        const char* value;
        bool yes;
    };
    // Surrounding white space and letter case are ignored, then the whole word must be 1, true, on
    // or yes. "2" and "y" show that neither other numbers nor abbreviations count.
    const Case cases[] = {{"1", true},      {"true", true}, {" TRUE ", true}, {"On", true}, {"yes", true},
                          {"\tyes\n", true}, {"", false},   {"2", false},     {"enabled", false}, {"y", false},
                          {"0", false},     {"off", false}};
    for (const Case& c : cases) EXPECT_EQ(RunSwitches::string_flag_enabled(c.value), c.yes) << "'" << c.value << "'";
}

TEST(RunSwitches, ArgumentsMatchExactlyAfterStripping) {
    const ProjectSettings settings;
    struct Case {
        std::vector<std::string> args;
        bool soak;
    };
    // The dashed and the underscored spelling are both accepted, but only as a whole argument: a
    // value after "=" or a shortened name does not match. Unlike the environment values, arguments
    // keep their letter case.
    const Case cases[] = {
        {{"--kvx-section9-scale-soak"}, true},
        {{"kvx_section9_scale_soak"}, true},
        {{"--", "--kvx-section9-scale-soak"}, true},  // a user argument after the separator
        {{" --kvx-section9-scale-soak "}, true},
        {{"--kvx-section9-scale-soak=1"}, false},
        {{"--kvx-section9-scale"}, false},
        {{"--KVX-SECTION9-SCALE-SOAK"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        const engine::PlatformInfo p = desktop(c.args);
        const RunSwitches switches(p, settings);
        EXPECT_EQ(switches.detect_section9_scale_soak(), c.soak) << (c.args.empty() ? "" : c.args.back());
    }
}

TEST(RunSwitches, MobilePerformanceModeFirstAnswerWins) {
    ProjectSettings both;
    both.set_bool(std::string(RunSwitches::MOBILE_PERFORMANCE_FORCE_SETTING), true);
    both.set_bool(std::string(RunSwitches::MOBILE_PERFORMANCE_DISABLE_SETTING), true);
    const ProjectSettings none;
    {
        const engine::PlatformInfo p = desktop();
        EXPECT_FALSE(RunSwitches(p, none).detect_mobile_performance_mode());
        EXPECT_TRUE(RunSwitches(p, both).detect_mobile_performance_mode());  // force beats disable
    }
    {
        engine::PlatformInfo p = desktop();
        p.add_feature_tag("android");
        // The tag alone turns the mode on, and the disabling variable then beats it. Together with
        // the block above the order is force, disable, platform.
        EXPECT_TRUE(RunSwitches(p, none).detect_mobile_performance_mode());
        p.set_env_override("KVX_DISABLE_MOBILE_PERFORMANCE", std::string("1"));
        EXPECT_FALSE(RunSwitches(p, none).detect_mobile_performance_mode());
    }
    {
        engine::PlatformInfo p = desktop({"--kvx-section9-scale-soak"});
        p.set_env_override("KVX_DISABLE_MOBILE_PERFORMANCE", std::string("yes"));
        EXPECT_TRUE(RunSwitches(p, none).detect_mobile_performance_mode());  // the soak forces it
    }
    {
        engine::PlatformInfo p = desktop();
        // This variable is enough by itself, with neither the web tag nor a browser present.
        p.set_env_override("KVX_FORCE_MOBILE_WEB_CLIENT", std::string("on"));
        EXPECT_TRUE(RunSwitches(p, none).detect_mobile_performance_mode());
    }
}

// A browser's user agent turns the mode on, but only in the web build and
// only through the browser's bridge.
TEST(RunSwitches, MobileBrowserFromTheUserAgent) {
    const std::string phone = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Mobile Safari/537.36";
    const std::string tablet = "Mozilla/5.0 (MACINTOSH; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 Safari/605.1.15";
    const std::string desktop_agent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120 Safari/537.36";
    struct Case {
        bool web;
        std::optional<engine::PlatformInfo::Browser> browser;
        bool mobile;
    };
    // Both tablet rows send the same desktop-like agent, and only the touch points tell them
    // apart. Ten touch points on the Linux agent do not make it mobile.
    const Case cases[] = {
        {true, engine::PlatformInfo::Browser{phone, 0}, true},
        {true, engine::PlatformInfo::Browser{"Mozilla/5.0 (iPad; CPU OS 17_0)", 0}, true},
        {true, engine::PlatformInfo::Browser{tablet, 5}, true},
        {true, engine::PlatformInfo::Browser{tablet, 0}, false},
        {true, engine::PlatformInfo::Browser{desktop_agent, 10}, false},
        {true, engine::PlatformInfo::Browser{"", 0}, false},
        {true, std::nullopt, false},                               // no bridge: nothing to read
        {false, engine::PlatformInfo::Browser{phone, 5}, false},  // not the web build
    };
    const ProjectSettings none;
    for (const Case& c : cases) {
        engine::PlatformInfo p = desktop();
        if (c.web) p.add_feature_tag("web");
        p.set_browser(c.browser);
        const RunSwitches switches(p, none);
        // The browser may be absent, so the agent is read only when there is one; the text serves
        // the failure messages.
        const std::string agent = c.browser ? c.browser->user_agent : "(no bridge)";
        EXPECT_EQ(switches.detect_mobile_web_client(), c.mobile) << agent;
        // desktop() leaves no other reason for the mode to be on, so it has to follow the
        // browser's answer exactly.
        EXPECT_EQ(switches.detect_mobile_performance_mode(), c.mobile) << agent;
    }
}

TEST(RunSwitches, ReportRulesSuppressionThenForceThenOwnSwitch) {
    const engine::PlatformInfo p = desktop();
    ProjectSettings suppress;
    suppress.set_bool(std::string(RunSwitches::MOBILE_PROFILE_SUPPRESS_SCENE_REPORTS_SETTING), true);
    // The force is set here as well, so the two refusals below prove that suppression beats it and
    // not merely that nothing asked for a report.
    suppress.set_bool("drosk_my_peon/mobile_smoke_log_force", true);
    ProjectSettings smoke_log;
    smoke_log.set_bool("drosk_my_peon/mobile_smoke_log_force", true);
    const ProjectSettings none;
    // The argument is the report's own switch. Suppression answers false even for true, force
    // answers true even for false, and with neither the argument itself is the answer.
    EXPECT_FALSE(RunSwitches(p, suppress).should_emit_mobile_smoke_report(true));
    EXPECT_FALSE(RunSwitches(p, suppress).should_emit_mobile_playable_report(true));
    EXPECT_TRUE(RunSwitches(p, smoke_log).should_emit_mobile_smoke_report(false));
    // The smoke log's force setting covers the playable report too.
    EXPECT_TRUE(RunSwitches(p, smoke_log).should_emit_mobile_playable_report(false));
    EXPECT_TRUE(RunSwitches(p, none).should_emit_mobile_smoke_report(true));
    EXPECT_FALSE(RunSwitches(p, none).should_emit_mobile_playable_report(false));
}

TEST(RunSwitches, PlayableThreeDTurnsAutomaticPressureAndBudgetOff) {
    const ProjectSettings none;
    engine::PlatformInfo p = desktop();
    p.add_feature_tag("android");
    EXPECT_TRUE(RunSwitches(p, none).detect_mobile_startup_pressure());
    EXPECT_TRUE(RunSwitches(p, none).detect_mobile_android_runtime_budget());
    p.set_env_override("KVX_FORCE_MOBILE_PLAYABLE_3D", std::string("1"));
    // The android tag is still there, so playable 3D must be overriding what the tag turned on by
    // itself.
    EXPECT_FALSE(RunSwitches(p, none).detect_mobile_startup_pressure());
    EXPECT_FALSE(RunSwitches(p, none).detect_mobile_android_runtime_budget());
    // An explicit force still wins over playable 3D, which makes the order for start-up pressure
    // force, playable 3D, platform.
    p.set_env_override("KVX_FORCE_MOBILE_STARTUP_PRESSURE", std::string("true"));
    EXPECT_TRUE(RunSwitches(p, none).detect_mobile_startup_pressure());
}

TEST(RunSwitches, FrameProbeOnlyOnAndroid) {
    const ProjectSettings none;
    // Argument and variable are both given, yet the probe stays off until the tag is added, so the
    // platform is a condition and not one more way to turn it on.
    engine::PlatformInfo p = desktop({"--kvx-android-e2e-process-phase"});
    p.set_env_override("KVX_ANDROID_E2E_PROCESS_PHASE", std::string("1"));
    EXPECT_FALSE(RunSwitches(p, none).detect_mobile_e2e_process_phase_probe());
    p.add_feature_tag("android");
    EXPECT_TRUE(RunSwitches(p, none).detect_mobile_e2e_process_phase_probe());
    // desktop() cleared the variable again, so here the argument alone, in its underscored
    // spelling, turns the probe on.
    engine::PlatformInfo q = desktop({"kvx_android_e2e_process_phase"});
    q.add_feature_tag("android");
    EXPECT_TRUE(RunSwitches(q, none).detect_mobile_e2e_process_phase_probe());
    EXPECT_FALSE(RunSwitches::detect_mobile_isometric_renderer());
}

TEST(ProjectSettings, OnlyBoolEntriesCount) {
    // Nothing is converted: the string "true" and the number 1 both read as false, although the
    // same texts mean yes in an environment variable.
    const auto parsed = JsonText::parse(R"({"drosk_my_peon/a": true, "drosk_my_peon/b": "true", "c": 1})");
    ASSERT_TRUE(parsed.has_value());
    const ProjectSettings s = ProjectSettings::from_dict(*parsed);
    EXPECT_TRUE(s.get_bool("drosk_my_peon/a"));
    EXPECT_FALSE(s.get_bool("drosk_my_peon/b"));
    EXPECT_FALSE(s.get_bool("c"));
    EXPECT_FALSE(s.get_bool("missing"));
    // A document that is not an object gives settings without entries instead of a failure.
    EXPECT_FALSE(ProjectSettings::from_dict(Json::array()).get_bool("drosk_my_peon/a"));
}

}  // namespace
}  // namespace qv
