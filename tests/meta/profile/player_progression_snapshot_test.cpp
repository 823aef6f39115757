/*
 * Checks the flat summary that snapshot() builds for display from a profile and the clock. One
 * test pins the complete view of a new profile, one overlays single fields or moves the day and
 * checks the values derived from them, and one follows the claimable counts through matches and
 * claims.
 */
#include "core/dict.hpp"
#include "tests/meta/profile/player_progression_support.hpp"

namespace qv {
namespace {

using ProfileSnapshot = ProfileFolder;

TEST_F(ProfileSnapshot, NewProfileView) {
    // The folder is empty at this point, so load creates the profile.
    PlayerProgression profile = load();
    // Read before the snapshot is taken, so that the comparison at the end can show that building
    // the view left the file unchanged.
    const std::string file = AtomicFile::read_text(path).value_or("");
    const Json view = profile.snapshot();
    EXPECT_EQ(view.size(), 37U);
    // The id is read back from the profile and the creation time is the manual clock's noon.
    // season_week counts from 1 here, while mission ids such as "week:0:win" count from 0.
    const Json expected = {{"schema", 6},
                           {"profile_id", profile.profile_id()},
                           {"created_at_unix", NOON},
                           {"command_xp", 0},
                           {"coins", 0},
                           {"diamonds", 0},
                           {"matches_completed", 0},
                           {"wins", 0},
                           {"rested_orders", 1},
                           {"max_rested_orders", 3},
                           {"daily_supply_available", true},
                           {"daily_mission_rerolls_remaining", 1},
                           {"daily_mission_paid_rerolls_used", 0},
                           {"daily_mission_paid_rerolls_remaining", 2},
                           {"daily_mission_next_reroll_cost", 50},
                           {"daily_missions_claimable", 0},
                           {"season_id", PlayerProgression::SEASON_ID},
                           {"season_name", "Rarariz Uruvuvad"},
                           {"season_xp", 0},
                           {"season_level", 0},
                           {"season_level_count", 30},
                           {"season_week", 1},
                           {"season_week_count", 4},
                           {"season_start_day_index", DAY},
                           {"season_duration_days", 28},
                           {"season_days_remaining", 28},
                           {"season_ending_soon", false},
                           {"weekly_missions_available", 3},
                           {"weekly_missions_claimable", 0},
                           {"season_level_xp", 0},
                           {"season_level_xp_required", 125},
                           {"season_claimable_rewards", 0},
                           {"cosmetic_trial_matches", 0},
                           {"command_level", 1},
                           {"level_xp", 0},
                           {"level_xp_required", 50},
                           {"active_match_id", ""}};
    EXPECT_EQ(view, expected);
    // The view writes nothing.
    EXPECT_EQ(AtomicFile::read_text(path).value_or(""), file);
}

TEST_F(ProfileSnapshot, ValuesFollowTheProfile) {
    // Command levels start at 50 XP and each needs 20 more than the last: 50 + 70 + 90 + 110 = 320
    // reaches level 5, and nine levels take 1170, so 1200 is level 10 with 30 left over. Season
    // days remaining are 28 minus the offset, held between 0 and 28, and "ending soon" begins at
    // 3. Offset 28 would be week 5 but stays at 4. With 30 levels reached and 2 claimed, 28
    // rewards are open.
    const struct {
        Json fields;
        std::int64_t day_offset;
        // Lists just the keys that the row is about; the others are not compared.
        Json expected;
    } cases[] = {
        {{{"command_xp", 320}}, 0, {{"command_level", 5}, {"level_xp", 0}, {"level_xp_required", 130}}},
        {{{"command_xp", 1200}}, 0, {{"command_level", 10}, {"level_xp", 30}, {"level_xp_required", 230}}},
        {{{"season_xp", 30 * 125 + 50}, {"season_claimed_levels", {{"1", true}, {"2", true}}}},
         0,
         {{"season_level", 30}, {"season_level_xp", 50}, {"season_claimable_rewards", 28}}},
        {{}, 26, {{"season_days_remaining", 2}, {"season_ending_soon", true}, {"season_week", 4},
                  {"weekly_missions_available", 12}}},
        {{}, 25, {{"season_days_remaining", 3}, {"season_ending_soon", true}}},
        {{}, 24, {{"season_days_remaining", 4}, {"season_ending_soon", false}}},
        {{}, 28, {{"season_days_remaining", 0}, {"season_ending_soon", true}, {"season_week", 4}}},
        {{}, 90, {{"season_days_remaining", 0}, {"season_week", 4}}},
        {{}, -5, {{"season_days_remaining", 28}, {"season_week", 1}}},
        {{{"daily_mission_rerolls_remaining", 0}, {"daily_mission_paid_rerolls_used", 1}},
         0,
         {{"daily_mission_next_reroll_cost", 100}, {"daily_mission_paid_rerolls_remaining", 1}}},
        {{{"daily_mission_paid_rerolls_used", 2}},
         0,
         {{"daily_mission_next_reroll_cost", 0}, {"daily_mission_paid_rerolls_remaining", 0}}},
        {{{"season_start_day_index", -1}}, 0, {{"season_start_day_index", DAY}, {"season_days_remaining", 28}}},
    };
    for (const auto& c : cases) {
        // The content day is set to the day of the case, so that loading does not see a new day. A
        // daily reset would put the paid rerolls used back to 0 and spoil the reroll rows.
        Json doc = {{"schema", 6}, {"profile_id", "guest_view"}, {"season_start_day_index", DAY},
                    {"daily_content_day_index", DAY + c.day_offset}, {"last_rested_day_index", DAY + c.day_offset}};
        // Applied after the base fields, so a row can replace them: the last one puts -1 over the
        // season start and expects the current day instead. Rows with empty fields change only the
        // day.
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it) doc[it.key()] = it.value();
        store(doc);
        // The clock has to move before load, as the profile is brought up to date against it.
        set_day(DAY + c.day_offset);
        PlayerProgression profile = load();
        const Json view = profile.snapshot();
        // The set of keys is fixed; no state adds or drops one.
        EXPECT_EQ(view.size(), 37U);
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
            EXPECT_EQ(view[it.key()], it.value()) << it.key() << " in " << c.fields.dump() << " +" << c.day_offset;
        }
    }
}

TEST_F(ProfileSnapshot, ClaimableCountsTrackProgress) {
    // This id and day draw the three missions named below, and a season start of DAY keeps just
    // week 0 open.
    store({{"schema", 6}, {"profile_id", "guest_golden"}, {"season_start_day_index", DAY}});
    PlayerProgression profile = load();  // today: finish_two, field_human, win_one
    // Two wins as human finish all three daily missions: 2 of 2 matches, 1 of 1 as human, 1 of 1
    // won.
    for (int i = 0; i < 2; ++i) {
        profile.begin_match({{"race_id", "human"}});
        profile.complete_active_match(true);
    }
    Json view = profile.snapshot();
    EXPECT_EQ(view["daily_missions_claimable"], 3);
    EXPECT_EQ(view["weekly_missions_claimable"], 1);  // two wins of "Learn: Break Through"
    // Nothing has been claimed on the journey, so each level reached is one open reward.
    EXPECT_EQ(view["season_claimable_rewards"], view["season_level"]);
    EXPECT_EQ(view["matches_completed"], 2);
    // Each claim lowers its own count by one: weekly from 1 to 0, daily from 3 to 2.
    profile.claim_weekly_mission("week:0:win");
    profile.claim_daily_mission(std::to_string(DAY) + ":2:daily:win_one");
    view = profile.snapshot();
    EXPECT_EQ(view["weekly_missions_claimable"], 0);
    EXPECT_EQ(view["daily_missions_claimable"], 2);
}

}  // namespace
}  // namespace qv
