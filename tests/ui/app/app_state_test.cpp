// Start-up of the application object: the device services in their files,
// the settings file, the isolated remote boundary and the "app_open" event.
#include <gtest/gtest.h>

#include "core/dict.hpp"
#include "tests/ui/app/app_state_fixture.hpp"

namespace qv {
namespace {

using test::AppStateTest;

// Starts the application object on a folder that is empty, holds a prepared settings file or was
// left by an earlier start, and checks what start-up leaves in memory and on disk. Tests that
// start a second object on the same folder show what carries over between runs, and the fixture's
// clock lets them move time without waiting. Expected file contents come from the source tree; an
// unreadable one yields a marker text, so it fails the comparison instead of matching an empty
// file.
std::string fixture_text(const std::string& name) {
    return AtomicFile::read_text(std::string(QV_SOURCE_DIR) + "/tests/ui/app/fixtures/" + name).value_or("<missing>");
}

TEST_F(AppStateTest, FirstStartCreatesEveryServiceAndASecondStartKeepsTheGuest) {
    std::string profile_id;
    {
        // This object lives in its own block, so it is gone before the second start opens the same
        // files.
        auto app = started();
        profile_id = app->progression->profile_id();
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the id begins with "guest_".
        EXPECT_EQ(profile_id.rfind("guest_", 0), 0u);
        for (const char* name : {"player_profile.json", "commander_trials.json", "competitive_backend_mock.json",
                                 "rewarded_ad_state.json", "analytics_events.json", "season_manifest.json"}) {
            EXPECT_TRUE(exists(name)) << name;
        }
        // The settings file is written with every key on the first start; the
        // fixture fixes its exact layout, which other tools read.
        EXPECT_EQ(read("settings.cfg"), fixture_text("settings_defaults.cfg"));

        const Json ledger = read_json("commander_trials.json");
        EXPECT_EQ(app->trial_ledger->cached_packets().size(), 7u);
        EXPECT_EQ(app->trial_ledger->profile_id, profile_id);
        EXPECT_TRUE(ledger.is_object());

        const Json& accounts = app->competitive_backend->accounts();
        ASSERT_EQ(accounts.size(), 1u);
        // The accounts are const, so the subscript below cannot add a missing key; this check has
        // to stop the test before it.
        ASSERT_TRUE(accounts.contains(profile_id));
        EXPECT_EQ(Dict::get_array(accounts[profile_id], "guest_links"), Json::array({"local_install:" + profile_id}));
        EXPECT_FALSE(app->season_manifest_store->usable_manifest(clock.unix_seconds()).empty());
        EXPECT_EQ(Dict::get_string(app->remote_service_status, "error"), "environment_offline");
        EXPECT_FALSE(app->public_services_online);
        EXPECT_EQ(app->remote_ranked_state, Json({{"state", "offline"}}));
    }
    clock.advance_ms(60'000);
    auto again = started();
    // A new guest made by the second start would show as a different id here and as a second
    // account below.
    EXPECT_EQ(again->progression->profile_id(), profile_id);
    EXPECT_EQ(again->competitive_backend->accounts().size(), 1u);
    EXPECT_EQ(again->trial_ledger->cached_packets().size(), 7u);
    EXPECT_EQ(read("settings.cfg"), fixture_text("settings_defaults.cfg"));
}

TEST_F(AppStateTest, AndroidEndToEndTagIsolatesTheRemoteBoundary) {
    // The tag has to match a whole entry: "quorv_android" is merely its beginning and does not
    // count.
    EXPECT_TRUE(AppState::should_skip_automatic_remote_service_boundary({"x", "quorv_android_e2e"}));
    EXPECT_FALSE(AppState::should_skip_automatic_remote_service_boundary({"quorv_android"}));

    // The tags must be in place before the start, because the remote boundary is settled there.
    // The probe then reports the known tag and drops the other.
    features = {"something_else", "quorv_android_e2e"};
    auto app = started();
    EXPECT_EQ(app->_runtime_feature_probe(), std::vector<std::string>{"quorv_android_e2e"});
    EXPECT_EQ(app->remote_service_status, Json({{"ready", false},
                                                {"error", "android_e2e_remote_boundary_isolated"},
                                                {"environment", "staging"},
                                                {"public_services_online", false},
                                                {"network_owner", "android_live_e2e_runner"}}));
    EXPECT_TRUE(app->runtime_environment.empty());
    // Isolation means that the client, the match transport and the telemetry are not created at
    // all, not just that they report being offline.
    EXPECT_FALSE(app->remote_service_client_present());
    EXPECT_FALSE(app->remote_ranked_match_transport_present());
    EXPECT_EQ(app->operational_telemetry, nullptr);
}

TEST_F(AppStateTest, AppOpenIsQueuedOnlyWithAnalyticsOn) {
    {
        auto app = started();
        EXPECT_EQ(Dict::get_int(app->analytics->snapshot()["counts"], "app_open", 0), 1);
        const Json& entry = app->analytics->events().back();
        EXPECT_EQ(entry["properties"], Json({{"online", false}}));
        // Switching analytics off also empties the queue, so the opening counted above is no
        // longer pending.
        EXPECT_TRUE(app->set_anonymous_analytics_enabled(false));
        EXPECT_EQ(app->analytics->snapshot()["pending"], 0);
    }
    auto again = started();
    EXPECT_FALSE(again->anonymous_analytics_enabled);
    // The saved choice has to be loaded before the opening is recorded; otherwise this start would
    // leave one event pending.
    EXPECT_EQ(again->analytics->snapshot()["pending"], 0);
    // Switching it back on records the opening again.
    again->set_anonymous_analytics_enabled(true);
    EXPECT_EQ(Dict::get_int(again->analytics->snapshot()["counts"], "app_open", 0), 1);
}

TEST_F(AppStateTest, StartUpAppliesTheSavedVolumeAndPreset) {
    write("settings.cfg", "[audio]\n\nmaster=50\n\n[graphics]\n\nquality=\"low\"\n");
    auto app = started();
    EXPECT_EQ(app->master_volume, 50);
    EXPECT_FALSE(audio.muted);
    // Half volume is 20 * log10(50 / 100), about -6.0206 dB.
    EXPECT_NEAR(audio.volume_db, -6.0206, 1e-3);
    EXPECT_EQ(render.shadow_size, 512);
}

TEST_F(AppStateTest, LocalSeasonManifestIsRenewedWithTheNextRevisionOnceItLapses) {
    auto app = started();
    const std::int64_t first = Dict::get_int(app->season_manifest_store->active_manifest(), "revision", 0);
    // While the manifest is still usable the call must change nothing, so it can be repeated
    // without using up revisions.
    app->_ensure_season_manifest();
    EXPECT_EQ(Dict::get_int(app->season_manifest_store->active_manifest(), "revision", 0), first);
    // Eight days carry the clock past the end of the local manifest. The renewal counts on from
    // the former revision instead of starting over.
    clock.set_unix_seconds(clock.unix_seconds() + 8 * 86400);
    app->_ensure_season_manifest();
    EXPECT_EQ(Dict::get_int(app->season_manifest_store->active_manifest(), "revision", 0), first + 1);
}

TEST_F(AppStateTest, FrameRunsUpdatesThenDeferredCallsAndTimers) {
    auto app = started();
    std::vector<std::string> order;
    app->frame_scheduler().add_update([&](double) { order.push_back("update"); });
    app->frame_scheduler().call_deferred([&] {
        order.push_back("deferred");
        // A call deferred from within a deferred call waits for the next frame. If it ran in the
        // same pass, a call that keeps deferring itself would never let the frame end.
        app->frame_scheduler().call_deferred([&] { order.push_back("next_frame"); });
    });
    // The timer goes by the fixture's clock, not by the seconds given to process_frame, so the
    // first frame leaves it waiting and it fires only after the clock has moved 500 ms.
    app->timers().after(500, [&] { order.push_back("timer"); });
    app->process_frame(0.016);
    EXPECT_EQ(order, (std::vector<std::string>{"update", "deferred"}));
    clock.advance_ms(500);
    app->process_frame(0.016);
    // The update stays registered and runs in both frames, while "deferred" ran once and is gone.
    // The due timer comes after the deferred calls.
    EXPECT_EQ(order, (std::vector<std::string>{"update", "deferred", "update", "next_frame", "timer"}));
}

}  // namespace
}  // namespace qv
