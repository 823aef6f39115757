/*
 * Plays a fixed seven-day script on one profile file and checks that the outcome is identical each
 * time. Every day holds three matches, then the supply, two rerolls and whatever claims are open,
 * with state passing between steps through the saved file. The script returns the last snapshot
 * and export as one text, which the test compares between two runs and against a stored digest.
 */
#include "core/digest.hpp"
#include "tests/meta/profile/player_progression_support.hpp"

namespace qv {
namespace {

using ProfileReplay = ProfileFolder;

// One scripted week of play from a fixed document and clock. Every choice the
// profile makes (daily picks, rerolls, payouts) must come out the same on
// every run and build.
std::string play_week(ManualClock& clock, const std::string& path) {
    // Writes an open match straight into the saved file, so its id and race come from the script.
    // The race follows the length of the id: "match_0_0" has 9 characters and gives Elf,
    // "match_0_1x" has 10 and gives orc.
    const auto store_open_match = [&](const std::string& match_id) {
        Json doc = JsonText::parse(AtomicFile::read_text(path).value_or("")).value_or(Json::object());
        doc["active_match_id"] = match_id;
        doc["active_match_metadata"] = {{"race_id", match_id.size() % 2 == 0 ? "orc" : "Elf"}};
        AtomicFile::write_text(path, JsonText::canonical(doc));
    };
    AtomicFile::write_text(path, JsonText::canonical(Json{{"schema", 6},
                                                          {"profile_id", "guest_replay"},
                                                          {"created_at_unix", 1'700'000'000},
                                                          {"coins", 120}}));
    std::string last;
    for (int day = 0; day < 7; ++day) {
        // Each day starts at 01:00, and three steps of 600 seconds end at 01:30, well inside the
        // same day.
        clock.set_unix_seconds((20'000 + day) * PlayerProgression::SECONDS_PER_DAY + 3600);
        for (int m = 0; m < 3; ++m) {
            store_open_match("match_" + std::to_string(day) + "_" + std::to_string(m) + (m == 1 ? "x" : ""));
            // Loaded anew for each match, because the open match was written to the file behind
            // any profile already in memory.
            PlayerProgression profile = PlayerProgression::load_or_create(path, clock);
            // One of the three matches each day is a loss, as day + m passes through one multiple
            // of 3.
            profile.complete_active_match((day + m) % 3 != 0);
            clock.set_unix_seconds(clock.unix_seconds() + 600);
        }
        PlayerProgression profile = PlayerProgression::load_or_create(path, clock);
        profile.claim_daily_supply(day % 2 == 0 ? "coins" : "diamonds");
        // Results are ignored on purpose: a refused reroll, say for lack of coins, is part of the
        // script too and must repeat in the same way.
        profile.reroll_daily_mission(day % 3);
        profile.reroll_daily_mission((day + 1) % 3, -1, true);
        for (const Json& mission : profile.daily_mission_entries()) {
            if (mission["claimable"] == true) profile.claim_daily_mission(mission["id"]);
        }
        for (const Json& mission : profile.weekly_mission_entries()) {
            if (mission["claimable"] == true) profile.claim_weekly_mission(mission["id"]);
        }
        for (const Json& level : profile.season_journey_entries()) {
            // The banner is passed for every level but matters only at level 5, the one choice
            // level within the 13 reached.
            if (level["claimable"] == true) profile.claim_season_reward(level["level"], "banner_foundry_orc");
        }
        for (const Json& level : profile.velkane_road_entries()) {
            // Unlocked levels include those claimed on earlier days, so repeated claims are also
            // part of the replay.
            if (level["unlocked"] == true) profile.claim_velkane_road_reward(level["level"]);
        }
        last = JsonText::canonical(profile.snapshot()) + JsonText::canonical(profile.export_data());
    }
    return last;
}

TEST_F(ProfileReplay, ScriptedWeekIsTheSameEveryRun) {
    const std::string first = play_week(clock, path);
    // Files left from the first run would otherwise be there when the second one starts.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string second = play_week(clock, path);
    ASSERT_EQ(first, second);
    // The text is two objects back to back, so the first "}{" marks the end of the snapshot;
    // adding 1 keeps its closing brace.
    const Json view = JsonText::parse(first.substr(0, first.find("}{") + 1)).value_or(Json());
    EXPECT_EQ(view["matches_completed"], 21);
    // Two wins a day for seven days.
    EXPECT_EQ(view["wins"], 14);
    // At 125 season XP a level, 13 levels mean at least 1625 XP.
    EXPECT_EQ(view["season_level"], 13);
    // Golden: changing it must be deliberate (a payout, pick or record rule moved).
    EXPECT_EQ(Digest::sha256_hex(first), "d425c7f396dee3db3ade76a521f027695327e158e27fe9cefb754243b4dd9a3c");
}

}  // namespace
}  // namespace qv
