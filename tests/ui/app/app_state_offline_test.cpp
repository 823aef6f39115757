// The offline road through the application object: begin, play a real bot
// match headless, complete once; save and quit, restart, resume to the same
// end; and the slots, control-mode rule and analytics buckets.
#include <gtest/gtest.h>

#include "core/dict.hpp"
#include "core/worker_pool.hpp"
#include "net/hosts/local_match_host.hpp"
#include "tests/net/hosts/host_test_support.hpp"
#include "tests/ui/app/app_state_fixture.hpp"

namespace qv {
namespace {

using test::AppStateTest;

// Holds the pool, the command script and the short match setup that the tests share, so two hosts
// built from the same config can be compared by their end state.
class AppStateOffline : public AppStateTest {
protected:
    std::shared_ptr<LocalMatchHost> host_for(const MatchConfig& match) {
        return test::stepping_host(pool, clock, match);
    }
    // An event that has not been recorded counts as 0, so a test can ask for it without checking
    // first.
    std::int64_t count_of(AppState& app, const std::string& event) {
        return Dict::get_int(app.analytics->snapshot()["counts"], event, 0);
    }

    WorkerPool pool{2};
    // Keyed by tick, and a multimap so that several commands may fall on the same one.
    std::multimap<std::int64_t, SimCommand> script = test::human_script();
    // Hard bots (difficulty 2) on a short time limit: the match ends by itself.
    MatchConfig config = test::host_config(4, 31337, 2, 180);
};

// Follows one match from begin to payout, then repeats the completion with the same arguments to
// show that neither coins nor counts move again.
TEST_F(AppStateOffline, BeginPlayCompleteCreditsOnce) {
    auto app = started();
    const std::int64_t coins = app->progression->coins();
    const std::string match_id = app->begin_offline_match(Json{{"race_id", "elf"}, {"difficulty", 2}});
    EXPECT_EQ(match_id.rfind("match_", 0), 0u);
    // The id is "match_", 6 characters, followed by 32 more.
    EXPECT_EQ(match_id.size(), 6u + 32u);
    app->pending_config = config;
    EXPECT_EQ(count_of(*app, "match_started"), 1);
    EXPECT_EQ(app->analytics->events().back()["properties"],
              Json({{"mode_id", "offline_standard"}, {"faction_id", "elf"}, {"control_mode", "semi_auto"},
                    {"online", false}}));

    std::optional<MatchConfig> taken = app->take_pending_config();
    ASSERT_TRUE(taken.has_value());
    // Taking the config empties the slot, so a second taker cannot start the same match again.
    EXPECT_FALSE(app->take_pending_config().has_value());
    auto host = host_for(*taken);
    test::play_to_end(*host, clock, script);
    ASSERT_TRUE(host->is_over());
    const Json& snapshot = host->get_latest_snapshot();
    // Player 0 is the local side. A snapshot without a winner reads as -1 and so counts as a loss.
    const bool won = Dict::get_int(snapshot, "winner_player_id", -1) == 0;

    const Json done = app->complete_offline_match(won, Json{{"tick", host->sim->state.tick}});
    EXPECT_TRUE(Dict::get_bool(done, "applied", false)) << done.dump();
    EXPECT_GT(app->progression->coins(), coins);
    EXPECT_EQ(count_of(*app, "match_completed"), 1);
    // The bucket comes from the tick passed at completion; "under_5m" means fewer than 3000 ticks.
    EXPECT_EQ(app->analytics->events().back()["properties"]["duration_bucket"], "under_5m");
    // The completion call passed just a tick, so the faction must have been remembered from the
    // begin.
    EXPECT_EQ(app->analytics->events().back()["properties"]["faction_id"], "elf");
    const std::int64_t credited = app->progression->coins();

    const Json repeat = app->complete_offline_match(won, Json{{"tick", host->sim->state.tick}});
    // The fallback is true, so an answer that lacks the key fails the check instead of passing as
    // a refusal.
    EXPECT_FALSE(Dict::get_bool(repeat, "applied", true));
    EXPECT_EQ(Dict::get_string(repeat, "error"), "missing_active_match");
    EXPECT_EQ(app->progression->coins(), credited);
    EXPECT_EQ(count_of(*app, "match_completed"), 1);
}

// The same config and script are played twice, once straight through and once cut at tick 60 by a
// save and a restart. Equal state hashes at the end show that the save file lost nothing that
// affects the outcome.
TEST_F(AppStateOffline, SaveQuitAndResumeEndsAsTheUninterruptedMatch) {
    auto uninterrupted = host_for(config);
    test::play_to_end(*uninterrupted, clock, script);
    const std::string expected_hash = uninterrupted->sim->state.state_hash();

    // Kept outside the inner block because it is compared after the restart. The first app and
    // host are destroyed at the end of that block, so the second app can know the match just from
    // what was stored.
    std::string match_id;
    {
        auto app = started();
        match_id = app->begin_offline_match(Json{{"race_id", "human"}});
        app->pending_config = config;
        auto host = host_for(*app->take_pending_config());
        test::play_until(*host, script, 60);
        // Playing alone creates no save; the file appears when the host writes it to the app's
        // path.
        EXPECT_FALSE(app->has_save());
        ASSERT_TRUE(host->save_to_file(app->save_path()));
        EXPECT_TRUE(exists("offline_save.json"));
    }

    auto app = started();
    ASSERT_TRUE(app->has_save());
    std::string error;
    auto loaded = LocalMatchHost::load_from_file(app->save_path(), &error, pool, clock);
    ASSERT_NE(loaded, nullptr) << error;
    // A match is still active from before the restart, so its id comes back and no legacy match is
    // begun, despite the flag.
    EXPECT_EQ(app->ensure_offline_match(Json{{"resumed_legacy_match", true}}), match_id);
    app->pending_host = loaded;
    auto resumed = std::dynamic_pointer_cast<LocalMatchHost>(app->take_pending_host());
    ASSERT_NE(resumed, nullptr);
    EXPECT_EQ(app->take_pending_host(), nullptr);
    // This host was loaded and not built by host_for, so the test sets the stepping itself: no
    // threaded snapshots and one tick per advance.
    resumed->threaded_snapshots_enabled = false;
    resumed->max_ticks_per_advance = 1;
    std::multimap<std::int64_t, SimCommand> rest;
    for (const auto& [tick, cmd] : script) {
        // Commands up to and including tick 60 belong to the part played before the save. One for
        // tick 60 is dropped and one for tick 61 is kept, so none is given twice.
        if (tick > 60) rest.emplace(tick, cmd);
    }
    test::play_to_end(*resumed, clock, rest);
    EXPECT_EQ(resumed->sim->state.state_hash(), expected_hash);

    EXPECT_TRUE(Dict::get_bool(app->complete_offline_match(false, Json{{"tick", resumed->sim->state.tick}}),
                               "applied", false));
    app->delete_save();
    EXPECT_FALSE(app->has_save());
    app->delete_save();  // nothing left: nothing happens
}

TEST_F(AppStateOffline, ResumeWithoutAnActiveMatchBeginsALegacyOne) {
    auto app = started();
    const std::string id = app->ensure_offline_match(Json{{"resumed_legacy_match", true}});
    EXPECT_FALSE(id.empty());
    // The legacy match gets an id but is not counted as started. Its completion is still recorded,
    // with "unknown" as the faction because no race was given.
    EXPECT_EQ(count_of(*app, "match_started"), 0);
    app->complete_offline_match(true, Json::object());
    const Json& properties = app->analytics->events().back()["properties"];
    EXPECT_EQ(properties["mode_id"], "offline_standard");
    EXPECT_EQ(properties["faction_id"], "unknown");
}

// A trial begin keeps the waiting packet for its match, while the practice begin that follows
// clears it. The first match was not completed; the second id simply takes its place as the active
// one.
TEST_F(AppStateOffline, SecondBeginReplacesTheFirstAndTrialPacketsFollowTheMetadata) {
    auto app = started();
    app->pending_trial_packet = Json{{"challenge_id", "c1"}};
    app->begin_offline_match(Json{{"trial", true}});
    EXPECT_FALSE(app->pending_trial_packet.empty());
    EXPECT_EQ(app->analytics->events().back()["properties"]["mode_id"], "commander_trial");
    const std::string second = app->begin_offline_match(Json{{"practice", true}});
    EXPECT_TRUE(app->pending_trial_packet.empty());
    EXPECT_EQ(app->progression->active_match_id(), second);
    EXPECT_EQ(app->active_control_context(), "practice");
}

TEST_F(AppStateOffline, SlotsAreTakenOnce) {
    auto app = started();
    // An unknown mode is stored as "full_auto" and not refused.
    app->set_next_match_control_mode("MANUAL?");
    EXPECT_EQ(app->take_pending_match_control_mode(), "full_auto");
    EXPECT_EQ(app->take_pending_match_control_mode(), "");
    app->set_next_match_control_mode("manual");
    EXPECT_EQ(app->take_pending_match_control_mode(), "manual");
    app->pending_rival_replay = Json{{"schema", 1}};
    EXPECT_EQ(app->take_pending_rival_replay(), Json({{"schema", 1}}));
    // Each slot has its own empty value: "" for the control mode, an empty object for the replay.
    EXPECT_EQ(app->take_pending_rival_replay(), Json::object());
    app->pending_host = host_for(config);
    app->begin_offline_match();
    // Beginning a new match drops a host left in the slot, so it cannot be taken for the new
    // match.
    EXPECT_EQ(app->pending_host, nullptr);
}

TEST_F(AppStateOffline, ControlModeRuleAndBuckets) {
    auto app = started();
    struct Access {
        const char* mode;
        const char* context;
        bool allowed;
    };
    // In a ranked context the made-up mode "anything" is refused with the same error as
    // "full_auto", while "manual" passes.
    for (const Access c : {Access{"full_auto", "ranked_duel_v1", false}, Access{"anything", "ranked", false},
                           Access{"full_auto", "practice", true}, Access{"full_auto", "offline_standard", true},
                           Access{"manual", "ranked_duel_v1", true}}) {
        const Json answer = app->control_mode_access(c.mode, c.context);
        // The fallback is the opposite of the expected value, so a missing key fails in both
        // directions.
        EXPECT_EQ(Dict::get_bool(answer, "allowed", !c.allowed), c.allowed) << c.mode << " " << c.context;
        if (!c.allowed) {
            EXPECT_EQ(answer["error"], "full_auto_unavailable_in_ranked");
        }
    }
    EXPECT_TRUE(Dict::get_bool(app->control_mode_access("full_auto"), "allowed", false));

    // The amounts sit on the edges: 2 and 3 fall in different buckets, as do 100 and 101, and a
    // negative amount counts as zero.
    const std::vector<std::pair<std::int64_t, const char*>> amounts = {
        {-5, "zero"}, {0, "zero"}, {2, "one_to_two"}, {3, "three_to_ten"}, {100, "eleven_to_hundred"},
        {101, "over_hundred"}};
    for (const auto& [amount, bucket] : amounts) EXPECT_EQ(AppState::_analytics_amount_bucket(amount), bucket);
    // 3000 ticks standing for 5 minutes means 10 ticks a second. The middle bucket includes both
    // of its ends, 3000 and 6000.
    const std::vector<std::pair<std::int64_t, const char*>> durations = {
        {0, "under_5m"}, {2999, "under_5m"}, {3000, "5_to_10m"}, {6000, "5_to_10m"}, {6001, "over_10m"}};
    for (const auto& [ticks, bucket] : durations) EXPECT_EQ(AppState::_analytics_duration_bucket(ticks), bucket);
}

}  // namespace
}  // namespace qv
