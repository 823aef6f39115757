// The pressure tiers of phones: the budget table, the governor driven by
// steady and broken frame rates, the view settings, the host frame budget
// and the mobile browser test.
#include "presentation/shell/mobile_pressure_governor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv {
namespace {

using Governor = MobilePressureGovernor;

// The first switch is on for each governor built here; without it update() neither moves the tier
// nor measures the rate.
Governor phone(bool startup_pressure = false, bool android = false, bool stress = false) {
    return Governor(Governor::Switches{true, startup_pressure, android, stress});
}

// Runs frames of the given rate for `seconds`; answers the visual time at
// which the tier first reached `watch` (-1 when it never did).
double run(Governor& g, double fps, double seconds, int watch = -1, double start = 0.0) {
    const double d = 1.0 / fps;
    double reached = -1.0;
    double t = start;
    // The small slack stops rounding in the sum from adding a frame. The time is rounded up to
    // whole frames: 0.95 s at 45 fps makes 43 frames, about 0.956 s.
    for (double spent = 0.0; spent < seconds - 1e-9; spent += d) {
        g.update(d);
        t += d;
        // Only the first arrival is kept, so later moves do not overwrite it. Tiers are clamped to
        // 0..2, so the default watch of -1 never matches.
        if (reached < 0.0 && g.tier() == watch) reached = t;
    }
    return reached;
}

TEST(MobilePressureGovernor, BudgetTableByTierOnEveryDevice) {
    struct Row {
        int tier;
        int visible, animated;
        double visible_radius, animated_radius, glb_radius, render_scale;
    };
    // No single factor yields these rows: tier 1 keeps 72 % of both unit radii (14000 to 10080,
    // 9000 to 6480) but 75 % of the glb radius (12000 to 9000), and tier 2 keeps 50 % and 55 %.
    const Row rows[] = {
        {0, 24, 16, 14000.0, 9000.0, 12000.0, 1.0},
        {1, 12, 8, 10080.0, 6480.0, 9000.0, 0.65},
        {2, 6, 4, 7000.0, 4500.0, 6600.0, 0.5},
    };
    for (const bool android : {false, true}) {
        for (const bool stress : {false, true}) {
            Governor g = phone(false, android, stress);
            for (const Row& r : rows) {
                g.set_tier(r.tier);
                EXPECT_EQ(g.current_max_visible_units(), r.visible) << r.tier << android << stress;
                EXPECT_EQ(g.current_max_animated_units(), r.animated) << r.tier;
                EXPECT_NEAR(g.current_unit_visible_radius_mu(), r.visible_radius, 1e-6) << r.tier;
                EXPECT_NEAR(g.current_unit_animated_radius_mu(), r.animated_radius, 1e-6) << r.tier;
                EXPECT_NEAR(g.current_base_glb_visible_radius_mu(), r.glb_radius, 1e-6) << r.tier;
                EXPECT_DOUBLE_EQ(g.current_render_scale(), r.render_scale) << r.tier;
                EXPECT_DOUBLE_EQ(g.view_settings().render_scale, r.render_scale) << r.tier;
            }
            // The same rows hold for all four device combinations; android and stress change just
            // this flag, and stress wins over android.
            EXPECT_EQ(g.android_budget_active(), android && !stress);
        }
    }
    // The view is always bilinearly scaled with every smoothing pass off.
    const MobileViewSettings view = phone().view_settings();
    EXPECT_TRUE(view.bilinear_scaling);
    EXPECT_FALSE(view.multisampling || view.screen_space_antialiasing || view.temporal_antialiasing || view.debanding);
}

TEST(MobilePressureGovernor, TierRequestsClampAndCountOnlyChanges) {
    Governor g = phone();
    EXPECT_FALSE(g.set_tier(0));
    EXPECT_EQ(g.changed_count(), 0);
    // The request is clamped before it is compared: 3 becomes 2 and counts as a move from 0, so
    // asking for 2 afterwards changes nothing. Likewise -4 becomes 0, which makes two changes in
    // all.
    EXPECT_TRUE(g.set_tier(3));
    EXPECT_EQ(g.tier(), 2);
    EXPECT_FALSE(g.set_tier(2));
    EXPECT_TRUE(g.set_tier(-4));
    EXPECT_EQ(g.tier(), 0);
    EXPECT_EQ(g.changed_count(), 2);
    // Start-up feedback is held back only with start-up pressure and a raised tier.
    EXPECT_FALSE(g.defers_startup_feedback());
    Governor pressed = phone(true);
    EXPECT_FALSE(pressed.defers_startup_feedback());
    pressed.set_tier(1);
    EXPECT_TRUE(pressed.defers_startup_feedback());
}

TEST(MobilePressureGovernor, SteadyFortyFiveRaisesOneTierAfterASecond) {
    Governor g = phone();
    EXPECT_EQ(run(g, 45.0, 0.95), -1.0);
    EXPECT_EQ(g.tier(), 0);
    // The same governor goes on, so its low timer already holds the first 43 frames and two or
    // three more reach the full second. The rest of the ten seconds must not raise a second tier,
    // since 45 fps is low but not critical.
    const double reached = run(g, 45.0, 10.0, 1, 0.95);
    EXPECT_NEAR(reached, 1.0, 1.0 / 45.0 + 1e-9);
    EXPECT_EQ(g.tier(), 1);
    EXPECT_EQ(g.changed_count(), 1);
    EXPECT_EQ(g.current_max_visible_units(), 12);
    EXPECT_EQ(g.current_max_animated_units(), 8);
    EXPECT_DOUBLE_EQ(g.current_render_scale(), 0.65);
}

TEST(MobilePressureGovernor, SteadyThirtyRaisesTwoTiersWhileTheCriticalTimerRuns) {
    Governor g = phone();
    // run() watches one tier at a time, so a copy is driven to find the moment of tier 1 and the
    // untouched original to find that of tier 2.
    Governor copy = g;
    const double first = run(copy, 30.0, 3.0, 1);
    EXPECT_NEAR(first, 1.0, 1.0 / 30.0 + 1e-9);
    const double second = run(g, 30.0, 3.0, 2);
    EXPECT_NEAR(second, 1.5, 1.0 / 30.0 + 1e-9);
    EXPECT_EQ(g.tier(), 2);
    EXPECT_EQ(g.changed_count(), 2);
    // After three seconds at 30 fps the critical timer still holds its time, while the low timer
    // reads zero although the rate is still low.
    EXPECT_GE(g.critical_fps_elapsed(), 1.5);
    EXPECT_EQ(g.low_fps_elapsed(), 0.0);
}

TEST(MobilePressureGovernor, RecoveryWaitsForTheSmoothedRateThenFourSecondsStraightToZero) {
    Governor g = phone();
    run(g, 30.0, 3.0);
    ASSERT_EQ(g.tier(), 2);
    // At 60 fps the smoothed rate moves by 4 % of the gap a frame.
    const double before = g.smoothed_fps();
    g.update(1.0 / 60.0);
    // From a smoothed 40, for example, one frame gives 40 + 20 * 0.04 = 40.8. A gap of 30 needs
    // about 57 such frames to shrink to 3, just under a second, so the five-second guard below
    // only stops an endless loop.
    EXPECT_NEAR(g.smoothed_fps(), before + (60.0 - before) * 0.04, 1e-9);
    double climbed = 1.0 / 60.0;
    while (g.smoothed_fps() < 57.0) {
        g.update(1.0 / 60.0);
        climbed += 1.0 / 60.0;
        ASSERT_LT(climbed, 5.0);
        // The rate is asked again because the frame that reaches 57 may already start the recovery
        // timer.
        if (g.smoothed_fps() < 57.0) {
            EXPECT_EQ(g.recover_fps_elapsed(), 0.0);
        }
    }
    EXPECT_EQ(g.tier(), 2);
    // Passing the climb as the start keeps both phases on one clock. The tolerance is two frames
    // because the crossing frame may or may not count towards the four seconds.
    const double recovered = run(g, 60.0, 5.0, 0, climbed);
    EXPECT_NEAR(recovered, climbed + 4.0, 2.0 / 60.0);
    EXPECT_EQ(g.tier(), 0);
    // Two raises and one drop. Stepping down through tier 1 would have made it four.
    EXPECT_EQ(g.changed_count(), 3);
}

TEST(MobilePressureGovernor, ASingleHitchOrBadInputChangesNothing) {
    Governor g = phone();
    run(g, 60.0, 1.0);
    // One frame of 0.1 s is a rate of 10 fps, so its whole length goes onto both timers. The next
    // fast frame clears them at once instead of draining them, so separate hitches never add up to
    // a raise.
    g.update(0.1);
    EXPECT_NEAR(g.low_fps_elapsed(), 0.1, 1e-12);
    EXPECT_NEAR(g.critical_fps_elapsed(), 0.1, 1e-12);
    g.update(1.0 / 60.0);
    EXPECT_EQ(g.low_fps_elapsed(), 0.0);
    EXPECT_EQ(g.critical_fps_elapsed(), 0.0);
    run(g, 60.0, 5.0);
    EXPECT_EQ(g.changed_count(), 0);
    // Zero, negative and not-a-number frames are ignored.
    const double smoothed = g.smoothed_fps();
    // Not-a-number fails every comparison and would stay in the running average for good once it
    // got in, so it has to be turned away before the smoothing.
    for (double d : {0.0, -0.5, std::nan("")}) EXPECT_FALSE(g.update(d));
    EXPECT_EQ(g.smoothed_fps(), smoothed);
}

TEST(MobilePressureGovernor, FiftyTwoIsLowAndGoodEnoughToRecover) {
    Governor g = phone();
    g.set_tier(1);
    // 200 frames are about 3.3 s, short of the four that would drop the tier and end the recovery
    // being measured.
    for (int i = 0; i < 200; ++i) g.update(1.0 / 60.0);  // smoothed stays 60
    const double recover = g.recover_fps_elapsed();
    ASSERT_GT(recover, 0.0);
    // The ranges overlap: this one frame feeds the low timer, while the smoothed rate hardly
    // leaves 60 and the recovery timer runs on.
    g.update(1.0 / 52.0);
    EXPECT_GT(g.low_fps_elapsed(), 0.0);
    EXPECT_GT(g.recover_fps_elapsed(), recover);
}

// The stress scene holds its tier but still measures the frame rate its
// report prints: a run drawn at 20 frames a second does not read 60.
TEST(MobilePressureGovernor, StandsStillOffPhonesAndUnderTheStressSceneWithoutStartupPressure) {
    struct Case {
        Governor::Switches switches;
        double smoothed;
    };
    for (const Case& c : {Case{Governor::Switches{false, false, false, false}, 60.0},
                          Case{Governor::Switches{true, false, false, true}, 20.0}}) {
        Governor g(c.switches);
        // Even at 4 % a frame, the gap from 60 to 20 shrinks to 40 * 0.96^300, about 0.0002, well
        // within the tolerance. The first case keeps its initial 60 because nothing is measured
        // there.
        for (int i = 0; i < 300; ++i) EXPECT_FALSE(g.update(1.0 / 20.0));
        EXPECT_EQ(g.tier(), 0);
        EXPECT_NEAR(g.smoothed_fps(), c.smoothed, 0.01);
    }
    // Frames on which the tier step waits (a report pending) are measured too.
    Governor waiting = phone();
    // measure() feeds the average alone; nearly 16 s at 19 fps through update() would have raised
    // the tier.
    for (int i = 0; i < 300; ++i) waiting.measure(1.0 / 19.0);
    EXPECT_NEAR(waiting.smoothed_fps(), 19.0, 0.01);
    EXPECT_EQ(waiting.tier(), 0);
    // Start-up pressure lifts the hold of the stress scene, and two seconds are enough for both
    // raises, at about 1.0 and 1.5 s.
    Governor stressed(Governor::Switches{true, true, false, true});
    run(stressed, 20.0, 2.0);
    EXPECT_EQ(stressed.tier(), 2);
}

TEST(MobilePressureGovernor, TierMovesCanGoThroughTheCallersSetter) {
    Governor g = phone();
    std::vector<int> changes;
    // update() hands over the tier it wants and answers with what the setter returns, so a setter
    // has to report whether the tier really moved.
    const auto through = [&](int tier) {
        const bool changed = g.set_tier(tier);
        if (changed) changes.push_back(tier);
        return changed;
    };
    int answered = 0;
    for (int i = 0; i < 60; ++i) answered += g.update(1.0 / 30.0, through) ? 1 : 0;
    // The critical timer keeps asking for tier 2; only the moves count.
    EXPECT_EQ(changes, (std::vector<int>{1, 2}));
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(g.tier(), 2);
}

TEST(MobilePressureGovernor, RenderScaleChangesAreCountedOnlyWhenTheScaleMoves) {
    Governor g = phone();
    // The applied scale starts at 1.0, so this first note is no change; the two counted moves are
    // 1.0 to 0.65 and 0.65 to 0.5.
    g.note_render_scale_applied(1.0);
    g.note_render_scale_applied(1.0000001);  // approximately the same
    EXPECT_EQ(g.render_scale_changed_count(), 0);
    g.note_render_scale_applied(0.65);
    g.note_render_scale_applied(0.5);
    g.note_render_scale_applied(0.5);
    EXPECT_EQ(g.render_scale_changed_count(), 2);
    EXPECT_DOUBLE_EQ(g.render_scale_applied(), 0.5);
}

TEST(MobilePressureGovernor, HostFrameBudgetByProcessorCount) {
    struct Row {
        int processors;
        bool threaded;
    };
    // The border lies between three and four processors. Below it there is no threaded simulation
    // and the accumulator's excess over the single allowed tick is dropped.
    for (const Row r : {Row{1, false}, Row{2, false}, Row{3, false}, Row{4, true}, Row{8, true}}) {
        const MobileHostFrameBudget b = Governor::host_frame_budget(r.processors);
        EXPECT_EQ(b.max_ticks_per_advance, 1) << r.processors;
        EXPECT_EQ(b.threaded_simulation_enabled, r.threaded) << r.processors;
        EXPECT_EQ(b.drop_excess_accumulator_when_capped, !r.threaded) << r.processors;
        EXPECT_FALSE(b.mobile_compact_snapshots) << r.processors;
    }
}

TEST(MobilePressureGovernor, MobileBrowserByUserAgentAndTouchPoints) {
    struct Row {
        const char* agent;
        int touch_points;
        bool mobile;
    };
    // Letter case is ignored, as MOBILE and MacIntosh show. Touch points decide only for a
    // Macintosh agent, which tablets also send: five make it mobile and none leave it a desktop,
    // while ten on Windows change nothing.
    const Row rows[] = {
        {"Mozilla/5.0 (Linux; Android 14) Chrome/120", 0, true},
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)", 0, true},
        {"Mozilla/5.0 (X11; Linux x86_64) Firefox/121 MOBILE", 0, true},
        {"Mozilla/5.0 (MacIntosh; Intel Mac OS X 14_0) Safari/605", 5, true},
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) Safari/605", 0, false},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64)", 10, false},
        {"", 0, false},
    };
    for (const Row& r : rows) EXPECT_EQ(Governor::is_mobile_user_agent(r.agent, r.touch_points), r.mobile) << r.agent;
}

}  // namespace
}  // namespace qv
