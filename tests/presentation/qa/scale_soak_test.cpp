/*
 * Drives a whole match scene through the harness and reads its soak verdict back from captured
 * standard output. A switch given as a platform argument before the start turns the soak on;
 * frames then advance the local host past tick 600, and the printed line is parsed as JSON. The
 * last test needs no soak: it feeds a handmade snapshot to the scene and reads the live counts
 * directly.
 */
#include <gtest/gtest.h>

#include "core/dict.hpp"
#include "tests/presentation/qa/qa_scene_harness.hpp"

namespace qv {
namespace {

using testing_qa::lines_with;
using testing_qa::QaScene;
using testing_qa::report_of;

// Runs the host ten ticks an advance (the soak line reads only the tick),
// frame by frame, until `ticks`; the captured output.
std::string soak_until(QaScene& q, OfflineMatch3D* scene, std::int64_t ticks) {
    LocalMatchHost* host = scene->local_host();
    // Together with the one-second frames below, this cap sets the pace: 600 ticks at ten an
    // advance take about sixty frames.
    host->max_ticks_per_advance = 10;
    ::testing::internal::CaptureStdout();
    while (Dict::get_int(scene->latest_snapshot(), "tick", 0) < ticks) q.frames(1, 1.0);
    // The loop stops as soon as the snapshot shows the wanted tick, so a few more frames leave
    // room for the line to be printed before the capture ends.
    q.frames(3);
    return ::testing::internal::GetCapturedStdout();
}

TEST(ScaleSoak, OneFailLineAfterTickSixHundredDescribingTheSoakMatch) {
    QaScene q;
    q.platform.set_args({"--kvx-section9-scale-soak"});
    OfflineMatch3D* scene = q.start();
    ASSERT_NE(scene->local_host(), nullptr);
    ::testing::internal::CaptureStdout();
    q.frames(20);
    // Taking the output here also closes this capture, which must happen before soak_until opens
    // its own: GoogleTest allows one stdout capture at a time.
    EXPECT_TRUE(lines_with(::testing::internal::GetCapturedStdout(), "KVX_SECTION9_SCALE_SOAK_FAIL").empty());
    const std::string out = soak_until(q, scene, 600);
    const auto fail = lines_with(out, "KVX_SECTION9_SCALE_SOAK_FAIL");
    // Fatal on purpose, since fail.front() below is undefined on an empty list.
    ASSERT_EQ(fail.size(), 1u);
    EXPECT_TRUE(lines_with(out, "KVX_SECTION9_SCALE_SOAK_READY").empty());
    const Json report = report_of(fail.front());
    EXPECT_EQ(report.size(), 22u);
    EXPECT_EQ(report["mode"], "section9_12_player_classic_physical_soak");
    EXPECT_EQ(report["seed"], 902912);
    EXPECT_EQ(report["player_count"], 12);
    EXPECT_EQ(report["map_id"], "kvx_arena_12");
    EXPECT_EQ(report["ruleset_id"], "classic_marathon");
    EXPECT_EQ(report["ruleset_unit_budget_soft_cap"], 260);
    EXPECT_TRUE(report["all_slots_botted"].get<bool>());
    EXPECT_FALSE(report["mobile_isometric_mode"].get<bool>());
    EXPECT_TRUE(report["mobile_performance_mode"].get<bool>());
    EXPECT_FALSE(report["ok"].get<bool>());
    EXPECT_GE(report["tick"].get<int>(), 600);
    EXPECT_EQ(report["late_game_live_units"].size(), 12u);
    EXPECT_GE(report["max_live_units"].get<int>(), report["late_game_total_live"].get<int>());
    EXPECT_TRUE(scene->section9_scale_soak_reported());
}

TEST(ScaleSoak, AHostWithElevenBotSlotsIsNotAllBotted) {
    QaScene q;
    q.platform.set_args({"kvx_section9_scale_soak"});
    MatchConfig config = OfflineMatch3D::make_section9_scale_soak_config();
    // The twelfth bot slot goes while the rest of the soak config stays, so all_slots_botted must
    // turn false and bot_slots must list 11.
    config.bot_slots.pop_back();
    auto host = std::make_shared<LocalMatchHost>();
    host->threaded_snapshots_enabled = false;
    host->start_match(config);
    // The prepared host has to be in the hub before q.start(), so that the scene takes it over
    // instead of making its own.
    q.hub.host = host;
    OfflineMatch3D* scene = q.start();
    ASSERT_EQ(scene->local_host(), host.get());
    const auto fail = lines_with(soak_until(q, scene, 600), "KVX_SECTION9_SCALE_SOAK_FAIL");
    ASSERT_EQ(fail.size(), 1u);
    const Json report = report_of(fail.front());
    EXPECT_FALSE(report["all_slots_botted"].get<bool>());
    EXPECT_EQ(report["bot_slots"].size(), 11u);
}

TEST(ScaleSoak, LiveCountsLeaveOutAPlayerWithoutASlot) {
    QaScene q;
    OfflineMatch3D* scene = q.start();
    Json snapshot = scene->latest_snapshot();
    Json players = Json::array();
    // Ids run from 1 to 12 but the slots from 0 to 11. Player 12 therefore has no slot and slot 0
    // has no player, leaving eleven counted: 11 * 10 = 110 live and 11 * 2 = 22 food.
    for (int id = 1; id <= 12; ++id) players.push_back({{"id", id}, {"live_units", 10}, {"food_used", 2}});
    snapshot["players"] = players;
    scene->on_snapshot(snapshot);
    const Json counts = scene->section9_live_counts();
    EXPECT_EQ(counts["total_live"], 110);
    EXPECT_EQ(counts["total_food"], 22);
    EXPECT_EQ(counts["by_player_live"].size(), 12u);
    EXPECT_EQ(counts["by_player_live"][0], 0);
    EXPECT_EQ(counts["by_player_live"][11], 10);
    // Without a players list the per-player counts come back empty, not as twelve zeros.
    scene->on_snapshot(Json{{"tick", 1}});
    EXPECT_EQ(scene->section9_live_counts()["by_player_live"], Json::array());
}

}  // namespace
}  // namespace qv
