/*
 * Drives the daily supply, daily missions, rerolls and weekly missions of a profile through its
 * public calls. Each test writes a profile document to a temporary file, loads it, moves a manual
 * clock and checks the Json results, often against the saved document too. Matches go through
 * begin_match and then complete_active_match, which reports the missions that moved; rewards are
 * paid by a separate claim. Mission ids carry the day or week, so expected ids and picks depend on
 * the profile id and the clock set beforehand.
 */
#include <set>

#include "core/dict.hpp"
#include "tests/meta/profile/player_progression_support.hpp"

namespace qv {
namespace {

class ProfileMissions : public ProfileFolder {
protected:
    // The expected template lists below hold for this id alone; another id may draw other missions
    // for the same day.
    static constexpr const char* ID = "guest_golden";
    // Keys in extra replace the base ones, since they are assigned last. The document names DAY as
    // its content day but holds no mission list, so the profile has to draw the list itself from
    // the id and day.
    PlayerProgression golden(const Json& extra = Json::object()) {
        Json doc = {{"schema", 6}, {"profile_id", ID}, {"daily_content_day_index", DAY}};
        for (auto it = extra.begin(); it != extra.end(); ++it) doc[it.key()] = it.value();
        store(doc);
        return load();
    }
    // Keeps slot order, so comparing the result with a list also checks which slot each template
    // sits in.
    static std::vector<std::string> templates(const Json& missions) {
        std::vector<std::string> ids;
        for (const Json& m : missions) ids.push_back(Dict::get_string(m, "template_id"));
        return ids;
    }
    // A failed ASSERT in a helper leaves only this helper; the calling test goes on with its next
    // line. The helper must return void for ASSERT_EQ to compile.
    void play(PlayerProgression& profile, bool won, const char* race) {
        profile.begin_match({{"race_id", race}});
        ASSERT_EQ(profile.complete_active_match(won)["applied"], true);
    }
};

// Golden picks of the fixed string hash: they must only change on purpose,
// since every player's daily missions (and their upload ids) follow them.
TEST_F(ProfileMissions, DailyPicksFollowTheProfileIdAndDayOnly) {
    const struct {
        std::int64_t day;
        std::vector<std::string> picks;
    } cases[] = {
        {DAY, {"finish_two", "field_human", "win_one"}},
        {DAY + 1, {"finish_two", "field_elf", "field_human"}},
        {DAY + 2, {"finish_two", "field_dwarf", "finish_three"}},
        {DAY + 3, {"finish_two", "win_one", "field_dwarf"}},
    };
    // This one profile lives through all four days, so each later row also tests the change of day
    // on a loaded profile.
    PlayerProgression profile = golden();
    for (const auto& c : cases) {
        set_day(c.day);
        const Json missions = profile.daily_mission_entries();
        EXPECT_EQ(templates(missions), c.picks) << c.day;
        // An id reads day, slot, origin, template: the first row gives "20000:0:daily:finish_two".
        EXPECT_EQ(missions[0]["id"], std::to_string(c.day) + ":0:daily:finish_two");
        // A second profile with the same id regenerates the same day.
        store({{"schema", 6}, {"profile_id", ID}, {"daily_content_day_index", c.day}, {"daily_missions", "lost"}});
        // The stored list was a string, and the content day already matched the clock. The picks
        // therefore come from rebuilding the damaged list, not from a change of day.
        EXPECT_EQ(templates(load().daily_mission_entries()), c.picks) << c.day;
    }
    store({{"schema", 6}, {"profile_id", "guest_other"}, {"daily_content_day_index", DAY}});
    EXPECT_EQ(load().daily_mission_entries()[0]["template_id"], "finish_two");
}

TEST_F(ProfileMissions, NewDayResetsTheDailyContentAndAClockSetBackKeepsIt) {
    // The 500 coins cover the paid reroll below, which costs 50 once the free one is spent.
    PlayerProgression profile = golden({{"coins", 500}});
    // Uses up the supply claim, the free reroll and one paid reroll, so a later reset shows in all
    // three values. Slot 1 also no longer holds its original pick, which would give away a list
    // drawn afresh.
    ASSERT_EQ(profile.claim_daily_supply("coins")["applied"], true);
    ASSERT_EQ(profile.reroll_daily_mission(1)["applied"], true);
    ASSERT_EQ(profile.reroll_daily_mission(1, -1, true)["applied"], true);
    const Json today = profile.daily_mission_entries();

    // An earlier day must not count as a new one, otherwise turning the clock back would hand out
    // the supply and the rerolls a second time.
    set_day(DAY - 1);
    EXPECT_FALSE(profile.refresh_daily_content());
    EXPECT_EQ(profile.daily_mission_entries(), today);
    EXPECT_EQ(profile.daily_supply_state()["free_available"], false);

    // Five seconds past midnight is enough: the day changes with the day index, not 24 hours after
    // the last claim.
    set_day(DAY + 1, 5);
    // No explicit refresh comes first; asking for the supply state is what moves the profile to
    // the new day.
    const Json supply = profile.daily_supply_state();
    EXPECT_EQ(supply["day_index"], DAY + 1);
    EXPECT_EQ(supply["free_available"], true);
    EXPECT_EQ(supply["choices"], Json({{{"id", "coins"}, {"label", "80 Coins"}, {"coins", 80}},
                                       {{"id", "diamonds"}, {"label", "5 Diamonds"}, {"diamonds", 5}},
                                       {{"id", "cosmetic_trial"}, {"label", "Cosmetic Trial"},
                                        {"cosmetic_trial_matches", 1}}}));
    // The reset has also reached the file, though nothing but the supply state was asked for since
    // the clock moved.
    const Json doc = stored();
    EXPECT_EQ(doc["daily_mission_rerolls_remaining"], 1);
    EXPECT_EQ(doc["daily_mission_paid_rerolls_used"], 0);
    // Same picks as the DAY + 1 row of the golden table: yesterday's rerolls have no effect on
    // today's draw.
    EXPECT_EQ(templates(doc["daily_missions"]), (std::vector<std::string>{"finish_two", "field_elf", "field_human"}));
}

TEST_F(ProfileMissions, SupplyClaimPaysTheChosenRewardOncePerDay) {
    // The odd spellings are deliberate: " COINS " and "Cosmetic_Trial" must still match, so a
    // choice is compared without outer spaces or letter case.
    const struct {
        const char* choice;
        std::int64_t coins, diamonds, trials;
    } cases[] = {{" COINS ", 80, 0, 0}, {"diamonds", 0, 5, 0}, {"Cosmetic_Trial", 0, 0, 1}};
    PlayerProgression profile = golden();
    std::int64_t day = DAY;
    for (const auto& c : cases) {
        set_day(day);
        // A refused choice must not use up the day's claim; the valid claim right after it still
        // applies.
        EXPECT_EQ(profile.claim_daily_supply("gems"), Json({{"applied", false}, {"error", "unknown_daily_supply_choice"}}));
        const Json result = profile.claim_daily_supply(c.choice);
        EXPECT_EQ(result["applied"], true) << c.choice;
        // The day is part of the reward id, so the claim of the next day is a new reward and not a
        // duplicate.
        EXPECT_EQ(result["reward_id"], "daily_supply:" + std::to_string(day) + ":free");
        EXPECT_EQ(result["coins_gained"], c.coins);
        EXPECT_EQ(result["diamonds_gained"], c.diamonds);
        EXPECT_EQ(result["cosmetic_trial_matches_gained"], c.trials);
        EXPECT_EQ(result["season_xp_gained"], 0);
        EXPECT_EQ(result["daily_supply_available"], false);
        EXPECT_EQ(result["saved"], true);
        // One claim covers the whole supply: after taking diamonds, coins are refused as well
        // until the next day.
        EXPECT_EQ(profile.claim_daily_supply("coins"),
                  Json({{"applied", false}, {"error", "daily_supply_already_claimed"}}));
        ++day;
    }
    // The journal keeps the normalised choice, "coins", not the " COINS " that was passed in.
    EXPECT_EQ(profile.reward_journal()[0]["metadata"], Json({{"choice_id", "coins"}, {"day_index", DAY}}));
    EXPECT_EQ(stored()["diamonds"], 5);
}

TEST_F(ProfileMissions, RerollsAreFreeThenFiftyThenAHundredThenCapped) {
    // One coin short of the first paid reroll, so the refusal below tests the exact limit.
    PlayerProgression profile = golden({{"coins", 49}});
    // Slots run from 0 to 2. These refusals leave the free reroll unspent, as the next call shows
    // by costing nothing.
    EXPECT_EQ(profile.reroll_daily_mission(3)["error"], "invalid_mission_slot");
    EXPECT_EQ(profile.reroll_daily_mission(-1)["error"], "invalid_mission_slot");

    const Json free = profile.reroll_daily_mission(1);
    EXPECT_EQ(free["applied"], true);
    EXPECT_EQ(free["paid"], false);
    EXPECT_EQ(free["coins_spent"], 0);
    // The origin part of the id changes from "daily" to "reroll", and to "paid_reroll" below, so a
    // replacement has a different id from the daily pick.
    EXPECT_EQ(free["mission"]["id"], std::to_string(DAY) + ":1:reroll:field_orc");
    EXPECT_EQ(free["rerolls_remaining"], 0);
    EXPECT_EQ(free["next_coin_cost"], 50);

    // Without the third argument the call only quotes the price. Coins are spent just when the
    // caller passes true, so a player is not charged by surprise.
    EXPECT_EQ(profile.reroll_daily_mission(2),
              Json({{"applied", false}, {"error", "no_free_mission_rerolls"}, {"coin_cost", 50}, {"paid_rerolls_remaining", 2}}));
    EXPECT_EQ(profile.reroll_daily_mission(2, -1, true),
              Json({{"applied", false}, {"error", "not_enough_coins"}, {"coin_cost", 50}}));
    EXPECT_EQ(profile.coins(), 49);

    // The third argument is coins: 49 + 151 = 200, which leaves 150 after the first paid reroll
    // and 50 after the second.
    profile._apply_reward("gift", 0, 151, "test", Json::object());
    const Json first = profile.reroll_daily_mission(2, -1, true);
    EXPECT_EQ(first["paid"], true);
    EXPECT_EQ(first["coins_spent"], 50);
    EXPECT_EQ(first["coins_total"], 150);
    EXPECT_EQ(first["mission"]["id"], std::to_string(DAY) + ":2:paid_reroll:field_dwarf");
    EXPECT_EQ(first["paid_rerolls_remaining"], 1);
    EXPECT_EQ(first["next_coin_cost"], 100);
    const Json second = profile.reroll_daily_mission(2, -1, true);
    EXPECT_EQ(second["coins_spent"], 100);
    // field_human is free to be drawn again because the free reroll replaced it in slot 1 with
    // field_orc.
    EXPECT_EQ(second["mission"]["template_id"], "field_human");
    // A next cost of 0 means that no paid reroll is left, not that the next one is free.
    EXPECT_EQ(second["next_coin_cost"], 0);
    // The answer is the cap and not a lack of coins, although the 50 left would not pay another
    // 100.
    EXPECT_EQ(profile.reroll_daily_mission(2, -1, true),
              Json({{"applied", false}, {"error", "daily_paid_reroll_cap_reached"}}));
    EXPECT_EQ(profile.coins(), 50);
    // Paid rerolls are numbered from 0 within the day, which gives each charge its own reward id.
    EXPECT_TRUE(profile.has_reward("daily_mission_reroll:" + std::to_string(DAY) + ":paid:0"));
    EXPECT_TRUE(profile.has_reward("daily_mission_reroll:" + std::to_string(DAY) + ":paid:1"));
    // Each paid reroll goes up with its negative coin delta.
    const Json pending = profile.pending_cloud_transactions();
    // One free and two paid rerolls leave two entries waiting, so the free one is not queued.
    ASSERT_EQ(pending.size(), 2U);
    EXPECT_EQ(pending[1]["coin_delta"], -100);
    EXPECT_EQ(stored()["daily_mission_paid_rerolls_used"], 2);
}

// Over many days and profiles a reroll never lands on a template that one of
// the three missions holds, nor on the one it replaces.
TEST_F(ProfileMissions, RerollNeverRepeatsATemplateInUse) {
    for (int p = 0; p < 6; ++p) {
        // Two paid rerolls cost 50 + 100 = 150 a day, and twelve days would need 1800, so the 1000
        // coins run out on the way.
        store({{"schema", 6}, {"profile_id", "guest_r" + std::to_string(p)}, {"coins", 1000}});
        PlayerProgression profile = load();
        for (std::int64_t day = DAY; day < DAY + 12; ++day) {
            set_day(day);
            for (int slot = 0; slot < 3; ++slot) {
                // Taken before the reroll, so the list still includes the template about to be
                // replaced and the check below covers that one too.
                const std::vector<std::string> before = templates(profile.daily_mission_entries());
                const Json result = profile.reroll_daily_mission(slot, -1, true);
                // Refusals are expected once the coins are gone; there is no pick to check then.
                if (result["applied"] != true) continue;
                const std::string picked = result["mission"]["template_id"];
                for (const std::string& used : before) EXPECT_NE(picked, used) << day << ":" << slot;
                const std::vector<std::string> after = templates(profile.daily_mission_entries());
                // A set drops duplicates, so a size of 3 means that the three slots hold different
                // templates.
                EXPECT_EQ(std::set<std::string>(after.begin(), after.end()).size(), 3U);
            }
        }
    }
}

TEST_F(ProfileMissions, MatchesAdvanceDailyMissionsThatPayWhenClaimed) {
    PlayerProgression profile = golden();  // finish_two, field_human, win_one
    const std::string finish = std::to_string(DAY) + ":0:daily:finish_two";
    const std::string human = std::to_string(DAY) + ":1:daily:field_human";
    // An id that exists but is not finished and an id that does not exist give different errors.
    EXPECT_EQ(profile.claim_daily_mission(finish), Json({{"applied", false}, {"error", "mission_incomplete"}}));
    EXPECT_EQ(profile.claim_daily_mission("nope"), Json({{"applied", false}, {"error", "unknown_daily_mission"}}));

    // A lost match as Elf counts for finish_two alone: field_human needs another race and win_one
    // needs a win.
    profile.begin_match({{"race_id", "Elf"}});
    const Json loss = profile.complete_active_match(false);
    ASSERT_EQ(loss["missions_advanced"].size(), 1U);
    EXPECT_EQ(loss["missions_advanced"][0],
              Json({{"mission_id", finish}, {"progress", 1}, {"target", 2}, {"completed_now", false}}));

    // A won match as human moves all three: finish_two from 1 to 2, the other two from 0 to 1. The
    // race is matched without regard to letter case.
    profile.begin_match({{"race_id", "HUMAN"}});
    const Json win = profile.complete_active_match(true);
    ASSERT_EQ(win["missions_advanced"].size(), 3U);
    for (const Json& record : win["missions_advanced"]) EXPECT_EQ(record["completed_now"], true);
    EXPECT_EQ(stored()["daily_missions"][1]["progress"], 1);

    // At its target a mission is listed again, no longer completed now.
    profile.begin_match({{"race_id", "human"}});
    const Json third = profile.complete_active_match(true);
    ASSERT_EQ(third["missions_advanced"].size(), 3U);
    EXPECT_EQ(third["missions_advanced"][0]["completed_now"], false);
    // Progress stays at the target of 2 although this was the third finished match.
    EXPECT_EQ(third["missions_advanced"][0]["progress"], 2);

    const Json entries = profile.daily_mission_entries();
    EXPECT_EQ(entries[0]["claimable"], true);
    // Completing a mission pays nothing by itself; the 30 coins and 60 season XP arrive with this
    // claim.
    const Json claim = profile.claim_daily_mission(finish);
    EXPECT_EQ(claim["applied"], true);
    EXPECT_EQ(claim["coins_gained"], 30);
    EXPECT_EQ(claim["season_xp_gained"], 60);
    EXPECT_EQ(claim["command_xp_gained"], 0);
    EXPECT_EQ(claim["saved"], true);
    EXPECT_EQ(profile.claim_daily_mission(finish),
              Json({{"applied", false}, {"duplicate", true}, {"error", "mission_already_claimed"}}));
    // The free reroll is still unspent here, so it is the claim that blocks the slot. Otherwise a
    // paid slot could be refilled and paid again on the same day.
    EXPECT_EQ(profile.reroll_daily_mission(0)["error"], "claimed_mission_cannot_reroll");
    EXPECT_EQ(profile.claim_daily_mission(human)["coins_gained"], 25);

    // A claimed mission moves no further; a mission of a past day is gone.
    profile.begin_match();
    // finish_two and field_human are claimed by now, which leaves only win_one in the list.
    EXPECT_EQ(profile.complete_active_match(true)["missions_advanced"].size(), 1U);
    set_day(DAY + 1);
    // win_one was complete but unclaimed. Its reward is lost with the change of day, unlike weekly
    // missions, which stay open as catch-ups.
    EXPECT_EQ(profile.claim_daily_mission(std::to_string(DAY) + ":2:daily:win_one")["error"], "unknown_daily_mission");
}

TEST_F(ProfileMissions, WeeklyListUnlocksThreeAWeekAndKeepsCatchUps) {
    // Fourteen days into the season is week index 14 / 7 = 2, so weeks 0, 1 and 2 are open with
    // three missions each.
    PlayerProgression profile = golden({{"season_start_day_index", DAY - 14}});
    const Json week2 = profile.weekly_mission_entries();
    ASSERT_EQ(week2.size(), 9U);
    int catch_up = 0;
    for (const Json& e : week2) catch_up += e["catch_up"] == true ? 1 : 0;
    // The missions of weeks 0 and 1 count as catch-ups, 2 * 3 = 6; those of the current week do
    // not.
    EXPECT_EQ(catch_up, 6);
    // Entries run by week, then complete, win, factions, so index 6 is the first of week 2. The
    // exact comparison also shows that this kind of mission carries no race_ids.
    EXPECT_EQ(week2[6], Json({{"id", "week:2:complete"},
                              {"week_index", 2},
                              {"title", "Compete: Hold the Line"},
                              {"description", "Complete 7 battles"},
                              {"event", "match_complete"},
                              {"target", 7},
                              {"progress", 0},
                              {"claimed", false},
                              {"coins", 50},
                              {"season_xp", 200},
                              {"complete", false},
                              {"claimable", false},
                              {"catch_up", false}}));
    EXPECT_EQ(week2[8]["description"], "Complete battles with 3 factions");
    EXPECT_EQ(week2[8]["race_ids"], Json::array());
    // Week 3 is still to come and week 9 lies beyond the four-week season; both give the same
    // error.
    EXPECT_EQ(profile.claim_weekly_mission("week:3:win"),
              Json({{"applied", false}, {"error", "weekly_mission_locked_or_unknown"}}));
    EXPECT_EQ(profile.claim_weekly_mission("week:9:win")["error"], "weekly_mission_locked_or_unknown");
    // A past week stays claimable: the answer here is "incomplete", not "locked".
    EXPECT_EQ(profile.claim_weekly_mission("week:0:win"),
              Json({{"applied", false}, {"error", "weekly_mission_incomplete"}}));
}

TEST_F(ProfileMissions, WeeklyProgressCountsFactionsOnceAndPaysOnClaim) {
    PlayerProgression profile = golden({{"season_start_day_index", DAY}});
    // "Orc" here and "orc" in the next match must count as one faction; the saved list holds the
    // lower-case form once.
    play(profile, true, "Orc");
    profile.begin_match({{"race_id", "orc"}});
    const Json second = profile.complete_active_match(true);
    // The factions mission did not move on the same race, so it is not listed.
    std::vector<std::string> listed;
    for (const Json& r : second["weekly_missions_advanced"]) listed.push_back(r["mission_id"]);
    EXPECT_EQ(listed, (std::vector<std::string>{"week:0:complete", "week:0:win"}));
    // The second win reaches the target of the win mission, so this is the match that completes
    // it.
    EXPECT_EQ(second["weekly_missions_advanced"][1]["completed_now"], true);
    EXPECT_EQ(stored()["season_weekly_missions"][2]["race_ids"], Json({"orc"}));
    EXPECT_EQ(stored()["season_weekly_missions"][2]["progress"], 1);
    // Week 1 missions are locked and do not advance yet.
    EXPECT_EQ(stored()["season_weekly_missions"][3]["progress"], 0);

    // A lost match still adds its faction. Dwarf is the second one after orc, which completes the
    // mission.
    play(profile, false, "dwarf");
    const Json claim = profile.claim_weekly_mission("week:0:factions");
    EXPECT_EQ(claim["applied"], true);
    EXPECT_EQ(claim["reward_id"], "weekly_mission:" + std::string(PlayerProgression::SEASON_ID) + ":week:0:factions");
    EXPECT_EQ(claim["coins_gained"], 50);
    EXPECT_EQ(claim["season_xp_gained"], 200);
    EXPECT_EQ(profile.claim_weekly_mission("week:0:factions"),
              Json({{"applied", false}, {"duplicate", true}, {"error", "weekly_mission_already_claimed"}}));
    // A weekly mission at its target is not listed again.
    profile.begin_match();
    const Json more = profile.complete_active_match(true);
    for (const Json& r : more["weekly_missions_advanced"]) EXPECT_NE(r["mission_id"], "week:0:win");
}

}  // namespace
// A hand-edited weekly progress at the top of the 64-bit range: the next
// match stops at the mission's target instead of wrapping to a negative count.
TEST_F(ProfileMissions, WeeklyProgressAtTheTopOfTheRangeDoesNotWrap) {
    // copy_file fails when the target exists, so this relies on the empty folder from SetUp and
    // has to come before load.
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/tests/meta/profile/fixtures/profile_weekly_progress_at_int64_max.json",
                               path);
    set_day(20833);
    PlayerProgression profile = load();
    // Stops here if the file was not accepted, since the checks below would then say nothing about
    // the large value.
    ASSERT_EQ(profile.last_load_error(), "");
    profile.begin_match();
    const Json result = profile.complete_active_match(true);
    const Json week = stored()["season_weekly_missions"];
    ASSERT_EQ(week[0]["id"], "week:0:complete");
    // Adding 1 to the largest 64-bit value would overflow, so the stored number has to be brought
    // down to the target of 5.
    EXPECT_EQ(week[0]["progress"], 5);
    // This loop also passes on an empty list; the exact check on the stored progress above does
    // not depend on it.
    for (const Json& r : result["weekly_missions_advanced"]) {
        EXPECT_GE(r["progress"].get<std::int64_t>(), 0) << r.dump();
    }
}

}  // namespace qv
