/*
 * Drives a LocalMatchHost on the calling thread and checks how frame time turns into ticks,
 * signals, snapshots and a recorded command stream. Most tests take a started host from one
 * helper, credit time through advance, then read the simulation, the accumulator or a signal log
 * directly, since the ticks have run by the time the call returns. A tick costs 100 ms of credited
 * time, and the expected ticks and leftovers follow from that. Listeners are attached after the
 * match has started, so a log holds only what later calls raise.
 */
#include "net/hosts/local_match_host.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "tests/net/hosts/host_test_support.hpp"
#include "sim/match_runner.hpp"

namespace qv {
namespace {

using test::host_config;

// A host on the main-thread path with its signals logged in order.
struct Observed {
    // Both handlers capture this, so the object must stay where it was built and still exist
    // whenever the host raises a signal. The single list keeps the order between the two signals,
    // which separate lists would lose.
    explicit Observed(LocalMatchHost& host) {
        host.snapshot_updated.connect([this](const Json& snapshot) {
            events.push_back("snapshot " + std::to_string(snapshot["tick"].get<std::int64_t>()));
        });
        host.match_ended.connect([this](std::int64_t winner) { events.push_back("ended " + std::to_string(winner)); });
    }
    std::vector<std::string> events;
};

// Snapshot tasks are switched off before the start, so a tick's snapshot is raised inside the
// advance call that ran it and the tests need no waiting.
std::unique_ptr<LocalMatchHost> main_thread_host(const MatchConfig& config) {
    auto host = std::make_unique<LocalMatchHost>();
    host->threaded_snapshots_enabled = false;
    host->start_match(config);
    return host;
}

TEST(LocalMatchHostIdle, AnswersBeforeAnyMatch) {
    LocalMatchHost host;
    EXPECT_EQ(host.submit_command(SimCommand::buy_peon(0))["reason"], "match_not_started");
    EXPECT_TRUE(host.get_latest_snapshot().empty());
    EXPECT_TRUE(host.get_match_metadata().empty());
    EXPECT_FALSE(host.is_over());
    // The path lies in the test temp directory, so the false answer stems from the absent match
    // and not from a bad path.
    EXPECT_FALSE(host.save_to_file(::testing::TempDir() + "/idle_save.json"));
    host.advance(1.0);
    EXPECT_EQ(host.sim, nullptr);
}

TEST(LocalMatchHostFrames, FiftyMillisecondFramesTickOnTheSecondFrame) {
    auto host = main_thread_host(host_config(4, 3, 1, 0));
    Observed seen(*host);
    ManualClock clock;
    std::int64_t last = clock.monotonic_ms();
    // Hands over the difference of two clock readings in seconds, so 50 ms arrives as 0.05. Moving
    // `last` on after the call matters: otherwise the second frame would credit 100 ms.
    auto frame = [&](std::int64_t ms) {
        clock.advance_ms(ms);
        host->advance(static_cast<double>(clock.monotonic_ms() - last) / 1000.0);
        last = clock.monotonic_ms();
    };
    frame(50);
    EXPECT_EQ(host->sim->state.tick, 0);
    EXPECT_DOUBLE_EQ(host->accumulator_ms(), 50.0);
    EXPECT_TRUE(seen.events.empty());
    frame(50);
    EXPECT_EQ(host->sim->state.tick, 1);
    EXPECT_EQ(seen.events, (std::vector<std::string>{"snapshot 1"}));
}

TEST(LocalMatchHostFrames, CreditAndTickLimits) {
    // left_ms is what stays in the accumulator after the call, dropped_ms what was thrown away.
    // With 0.5 s at limit 1, one tick uses 100 ms and the other 400 ms end up in one or the other,
    // depending on drop.
    struct Case {
        const char* name;
        std::int64_t limit;
        bool drop;
        double frame_seconds;
        std::int64_t ticks;
        double left_ms;
        std::int64_t dropped_frames;
        double dropped_ms;
    };
    // A call credits at most 500 ms, and the part of a long frame above that does not show up in
    // the drop counters. Limits below one still run one tick: 300 - 100 leaves 200 ms.
    const Case cases[] = {
        {"one second credits half a second", 5, false, 1.0, 5, 0.0, 0, 0.0},
        {"limit one drops the rest", 1, true, 0.5, 1, 0.0, 1, 400.0},
        {"limit one keeps the rest", 1, false, 0.5, 1, 400.0, 0, 0.0},
        {"limit zero counts as one", 0, false, 0.3, 1, 200.0, 0, 0.0},
        {"negative limit counts as one", -4, false, 0.3, 1, 200.0, 0, 0.0},
        {"negative frame credits nothing", 5, false, -1.0, 0, 0.0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case, because the tick, the accumulator and the drop counters carry
        // over between calls.
        auto host = main_thread_host(host_config(4, 3, 1, 0));
        host->max_ticks_per_advance = c.limit;
        host->drop_excess_accumulator_when_capped = c.drop;
        host->advance(c.frame_seconds);
        EXPECT_EQ(host->sim->state.tick, c.ticks);
        EXPECT_DOUBLE_EQ(host->accumulator_ms(), c.left_ms);
        EXPECT_EQ(host->dropped_catchup_frames, c.dropped_frames);
        EXPECT_DOUBLE_EQ(host->dropped_catchup_ms, c.dropped_ms);
    }
}

TEST(LocalMatchHostFrames, KeptTimeIsSpentOneTickPerCallAtLimitOne) {
    auto host = main_thread_host(host_config(4, 3, 1, 0));
    host->max_ticks_per_advance = 1;
    // Runs tick 1 and keeps 400 ms, which pays for ticks 2 to 5 over four empty frames; the fifth
    // empty frame finds nothing left. This relies on excess time being kept by default.
    host->advance(0.5);
    for (std::int64_t expected = 2; expected <= 5; ++expected) {
        host->advance(0.0);
        EXPECT_EQ(host->sim->state.tick, expected);
    }
    host->advance(0.0);
    EXPECT_EQ(host->sim->state.tick, 5);
}

TEST(LocalMatchHostFrames, PauseCreditsNothingButTakesCommands) {
    auto host = main_thread_host(host_config(4, 3, 1, 0));
    host->advance(0.05);
    host->paused = true;
    // Unpaused, this would be worth five ticks. The 50 ms from before the pause must survive it,
    // since only together with the 50 ms after it do they pay for tick 1.
    host->advance(0.5);
    EXPECT_EQ(host->sim->state.tick, 0);
    EXPECT_DOUBLE_EQ(host->accumulator_ms(), 50.0);
    EXPECT_EQ(host->submit_command(SimCommand::set_army_control_mode(0, "manual"))["accepted"], true);
    host->paused = false;
    host->advance(0.05);
    EXPECT_EQ(host->sim->state.tick, 1);
    EXPECT_EQ(host->sim->state.players[0].army_control_mode, "manual");
}

TEST(LocalMatchHostTimeLimit, EndsByHardResolutionWithOneEndAfterTheFinalSnapshot) {
    const MatchConfig config = host_config(4, 8, 1, 30);
    auto host = main_thread_host(config);
    Observed seen(*host);
    // Forty frames get past tick 30 even at one tick each. The surplus frames check that a
    // finished match does not raise its end again.
    for (int frame = 0; frame < 40; ++frame) host->advance(0.5);
    ASSERT_TRUE(host->is_over());
    const MatchState& state = host->sim->state;
    EXPECT_EQ(state.tick, 30);
    const std::string expected_event =
        "t30 match_over winner=" + std::to_string(state.winner) + " reason=hard_resolution";
    EXPECT_EQ(state.events.back(), expected_event);
    ASSERT_GE(seen.events.size(), 2U);
    EXPECT_EQ(seen.events[seen.events.size() - 2], "snapshot 30");
    EXPECT_EQ(seen.events.back(), "ended " + std::to_string(state.winner));
    // rfind from position 0 can match only at the start, so this counts entries beginning with
    // "ended". Looking at the last entry alone would miss an earlier duplicate.
    EXPECT_EQ(std::count_if(seen.events.begin(), seen.events.end(),
                            [](const std::string& e) { return e.rfind("ended", 0) == 0; }),
              1);
    EXPECT_EQ(host->submit_command(SimCommand::buy_peon(0))["reason"], "match_over");
    EXPECT_EQ(host->get_latest_snapshot()["over"], true);
}

TEST(LocalMatchHostBots, OneBotPerSeatButTheHumansUnlessAsked) {
    auto host = main_thread_host(host_config(4, 3, 2, 0));
    std::vector<std::int64_t> seats;
    for (const BotPolicy& bot : host->bots()) seats.push_back(bot.player_id);
    EXPECT_EQ(seats, (std::vector<std::int64_t>{1, 2, 3}));

    LocalMatchHost soak;
    soak.allow_human_bot = true;
    MatchConfig config = host_config(4, 3, 2, 0);
    // Explicit slots replace the one-bot-per-other-seat rule, so seats 1 and 3 stay without a bot.
    // Seat 2 is the human's and gets one because allow_human_bot is set.
    config.bot_slots = {0, 2};
    soak.human_player_id = 2;
    soak.start_match(config);
    seats.clear();
    for (const BotPolicy& bot : soak.bots()) seats.push_back(bot.player_id);
    EXPECT_EQ(seats, (std::vector<std::int64_t>{0, 2}));
}

TEST(LocalMatchHostCommands, OnlyTheHumansAcceptedCommandsAreRecorded) {
    auto host = main_thread_host(host_config(4, 3, 1, 0));
    host->advance(0.2);
    EXPECT_EQ(host->submit_command(SimCommand::set_army_control_mode(1, "manual"))["accepted"], true);
    EXPECT_EQ(host->submit_command(SimCommand::set_army_control_mode(0, "manual"))["accepted"], true);
    EXPECT_EQ(host->submit_command(SimCommand::set_army_control_mode(0, "bogus"))["accepted"], false);
    // Three submissions leave one entry: player 1's was accepted but is not the human's, and the
    // engine refused "bogus" on the spot. The entry carries tick 2, where 200 ms had brought the
    // match.
    ASSERT_EQ(host->command_stream.size(), 1U);
    EXPECT_EQ(host->command_stream[0]["tick"], 2);
    EXPECT_EQ(host->command_stream[0]["command"], SimCommand::set_army_control_mode(0, "manual").to_dict());
    host->advance(0.1);
    EXPECT_EQ(host->sim->state.players[1].army_control_mode, "manual");
}

TEST(LocalMatchHostSnapshots, ReusedUntilTheTickOrTheFormChanges) {
    auto host = main_thread_host(host_config(4, 3, 1, 0));
    const Json* first = &host->get_latest_snapshot();
    // The address shows that the document is reused, the copy that its content is too; a rewrite
    // in place would keep the address.
    const Json copy = *first;
    EXPECT_EQ(&host->get_latest_snapshot(), first);
    EXPECT_EQ(host->get_latest_snapshot(), copy);
    EXPECT_EQ(copy["tick"], 0);
    // The tick is still 0, so only the change of form can cause the rebuild.
    host->mobile_compact_snapshots = true;
    EXPECT_EQ(host->get_latest_snapshot()["_compact_unit_payload"], true);
}

TEST(LocalMatchHostSeeding, LeavesAFreshMatchUnchanged) {
    auto host = main_thread_host(host_config(4, 3, 1, 0));
    const std::string before = host->sim->state.state_hash();
    host->seed_starting_peons(4);
    EXPECT_EQ(host->sim->state.state_hash(), before);
}

TEST(LocalMatchHostSeeding, FillsAnEmptyFieldUpToTheCountAndResetsTheSpawnTimers) {
    auto host = main_thread_host(host_config(4, 3, 1, 0));
    MatchState& state = host->sim->state;
    state.units.clear();
    state.bases[2].destroyed = true;
    // The 1 is a marker: a base that still shows it after seeding was not reset. Destroyed base 2
    // must keep it and get no peons.
    for (BaseState& base : state.bases) base.spawn_cooldown = 1;
    host->seed_starting_peons(3);
    for (const PlayerState& player : state.players) {
        const bool living_garage = !state.bases[static_cast<std::size_t>(player.id)].destroyed;
        EXPECT_EQ(state.food_used(player.id), living_garage ? 3 : 0) << player.id;
        EXPECT_EQ(state.bases[static_cast<std::size_t>(player.id)].spawn_cooldown == 1, !living_garage);
    }
    const std::size_t seeded = state.units.size();
    host->seed_starting_peons(3);  // units exist now: nothing more
    EXPECT_EQ(state.units.size(), seeded);
}

TEST(LocalMatchHostMetadata, IsTheConfigurationDictionary) {
    const MatchConfig config = host_config(6, 12, 0, 300);
    auto host = main_thread_host(config);
    EXPECT_EQ(host->get_match_metadata(), config.to_dict());
}

}  // namespace
}  // namespace qv
