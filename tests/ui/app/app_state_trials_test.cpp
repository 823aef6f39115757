// The commander-trial facade of the application object, offline.
#include <gtest/gtest.h>

#include "core/dict.hpp"
#include "meta/competitive/commander_trials.hpp"
#include "core/worker_pool.hpp"
#include "tests/net/hosts/host_test_support.hpp"
#include "tests/ui/app/app_state_fixture.hpp"

namespace qv {
namespace {

using AppStateTrials = test::AppStateTest;

TEST_F(AppStateTrials, ListsLiveOrFreshPacketsAndStartsOnlyTodaysOne) {
    auto app = started();
    const std::int64_t today = PlayerProgression::day_index(clock.unix_seconds());
    const Json packets = app->commander_trial_packets();
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(Dict::get_int(packets[0], "active_day_index", -1), today);

    // Days later the cached pack has passed: the list starts at today again, cached.
    clock.set_unix_seconds(clock.unix_seconds() + 10 * 86400);
    const Json later = app->commander_trial_packets();
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(Dict::get_int(later[0], "active_day_index", -1), today + 10);
    EXPECT_EQ(app->commander_trial_packets(), later);

    ASSERT_GE(later.size(), 2u);
    EXPECT_EQ(app->start_commander_trial(later[1], "human")["error"], "challenge_not_active_yet");
    EXPECT_EQ(app->start_commander_trial(later[0], "no_such_race")["error"], "invalid_trial_packet_or_faction");
    EXPECT_FALSE(app->pending_config.has_value());

    const std::vector<std::string> allowed = Dict::get_string_list(later[0], "allowed_player_factions");
    ASSERT_FALSE(allowed.empty());
    const Json started_trial = app->start_commander_trial(later[0], allowed[0]);
    ASSERT_EQ(started_trial["started"], true) << started_trial;
    EXPECT_EQ(started_trial["challenge_id"], later[0]["challenge_id"]);
    EXPECT_TRUE(app->pending_config.has_value());
    EXPECT_EQ(app->pending_trial_packet, later[0]);
}

TEST_F(AppStateTrials, RecordingOutsideATrialAndLocalReconciliation) {
    auto app = started();
    EXPECT_EQ(app->record_active_commander_trial(nullptr),
              (Json{{"applied", false}, {"error", "not_a_commander_trial"}}));
    // Without any API client the local service judges; nothing is pending yet.
    const Json reconciled = app->reconcile_pending_trials();
    EXPECT_EQ(reconciled["accepted"], 0);
    EXPECT_EQ(reconciled["unchanged"], 0);
    EXPECT_FALSE(reconciled.contains("sync_started"));
    EXPECT_EQ(reconciled["snapshot"], app->commander_trial_snapshot());
}

// The match scene records a trial through its hub interface; the call must
// reach the application object's trial record, not the interface's default.
TEST_F(AppStateTrials, TheMatchScenesEndOfMatchCallReachesTheTrialRecord) {
    auto app = started();
    const Json packet = app->commander_trial_packets()[0];
    const std::vector<std::string> allowed = Dict::get_string_list(packet, "allowed_player_factions");
    ASSERT_FALSE(allowed.empty());
    ASSERT_EQ(app->start_commander_trial(packet, allowed[0])["started"], true);
    WorkerPool pool(1);
    ManualClock host_clock(1000);
    auto host = test::stepping_host(pool, host_clock, *app->pending_config);
    AppHub& hub = *app;
    const Json recorded = hub.record_active_commander_trial(*host);
    EXPECT_NE(recorded.value("error", ""), "not_a_commander_trial") << recorded;
    host->shutdown();
}

}  // namespace
}  // namespace qv
