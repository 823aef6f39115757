/*
 * Follows a match from its open record to its payout, along with the balances and calendars that
 * payout depends on. Beginning a match stores an id and metadata, and completing it credits a
 * reward keyed by that id, updates the counters and clears the record. Rested orders and the
 * first-battle bonus depend on stored day indexes, so the tests write those fields to disk and
 * load a profile from them. Coin spends go through the same journal as the credits.
 */
#include "core/dict.hpp"
#include "tests/meta/profile/player_progression_support.hpp"

namespace qv {
namespace {

class ProfileMatch : public ProfileFolder {
protected:
    // A stored profile with the given rested orders and first-battle day.
    PlayerProgression with(std::int64_t rested_orders, std::int64_t last_first_battle_day) {
        // The rested day is set to today so that loading refills nothing and the test gets exactly
        // the number of orders it asked for.
        store({{"schema", 6},
               {"profile_id", "guest_match"},
               {"rested_orders", rested_orders},
               {"last_rested_day_index", DAY},
               {"last_first_battle_day_index", last_first_battle_day}});
        return load();
    }
};

// The payout table: a rested order is only ever used on a win, and the day's
// first match adds 20 season XP.
TEST_F(ProfileMatch, CompletionPaysTheTable) {
    // A win pays 30 XP and 12 coins, a loss 20 and 8. Using a rested order adds 20 XP and 25
    // coins, which gives the 50 and 37 of the first two rows. Season XP is 30 for either result
    // before the daily bonus. The loss with 3 orders keeps all 3.
    const struct {
        bool won;
        std::int64_t rested;
        bool first_of_day;
        std::int64_t xp, coins, season_xp, rested_after;
    } cases[] = {
        {true, 2, true, 50, 37, 50, 1},
        {true, 1, false, 50, 37, 30, 0},
        {true, 0, false, 30, 12, 30, 0},
        {false, 3, true, 20, 8, 50, 3},
        {false, 0, false, 20, 8, 30, 0},
    };
    for (const auto& c : cases) {
        // Yesterday's index leaves the daily bonus open, and today's marks it as already taken.
        PlayerProgression profile = with(c.rested, c.first_of_day ? DAY - 1 : DAY);
        profile.begin_match({{"race_id", "elf"}});
        const Json result = profile.complete_active_match(c.won, {{"winner_player_id", 1}});
        const std::string label = std::to_string(c.won) + "/" + std::to_string(c.rested);
        EXPECT_EQ(result["applied"], true) << label;
        EXPECT_EQ(result["command_xp_gained"], c.xp) << label;
        EXPECT_EQ(result["coins_gained"], c.coins) << label;
        EXPECT_EQ(result["season_xp_gained"], c.season_xp) << label;
        EXPECT_EQ(result["rested_orders_remaining"], c.rested_after) << label;
        EXPECT_EQ(result["rested_order_consumed"], c.rested != c.rested_after) << label;
        EXPECT_EQ(result["first_battle_bonus"], c.first_of_day) << label;
        EXPECT_EQ(result["matches_completed"], 1) << label;
        EXPECT_EQ(result["wins"], c.won ? 1 : 0) << label;
        EXPECT_EQ(result["saved"], true) << label;
        const Json doc = stored();
        EXPECT_EQ(doc["active_match_id"], "") << label;
        EXPECT_EQ(doc["last_first_battle_day_index"], DAY) << label;
        // Metadata from begin_match and complete_active_match ends up in one object, together with
        // the result. The bonus keys are present only when that bonus was paid, so readers must
        // test for them first.
        const Json& metadata = doc["reward_journal"][0]["metadata"];
        EXPECT_EQ(metadata["won"], c.won) << label;
        EXPECT_EQ(metadata["race_id"], "elf") << label;
        EXPECT_EQ(metadata["winner_player_id"], 1) << label;
        EXPECT_EQ(Dict::has(metadata, "rested_order_bonus_xp"), c.rested != c.rested_after) << label;
        EXPECT_EQ(Dict::has(metadata, "first_battle_season_xp"), c.first_of_day) << label;
    }
}

TEST_F(ProfileMatch, FirstBattleBonusOncePerDay) {
    PlayerProgression profile = load();
    // All the matches here are lost, which shows that the daily bonus does not need a win. Only
    // the first of the three gets the extra 20.
    const std::int64_t expected[] = {50, 30, 30};
    for (const std::int64_t season_xp : expected) {
        profile.begin_match();
        EXPECT_EQ(profile.complete_active_match(false)["season_xp_gained"], season_xp);
    }
    set_day(DAY + 1, 60);
    profile.begin_match();
    EXPECT_EQ(profile.complete_active_match(false)["season_xp_gained"], 50);
}

// A completion whose reward id is already in the journal (a stored record
// left open over a finished match) pays nothing, moves no counter and still
// clears the record.
TEST_F(ProfileMatch, SecondCompletionOfOneMatchIsADuplicate) {
    // Two orders and an open daily bonus make the first win pay 50 XP and 37 coins and leave one
    // order. A second payout would therefore show up in every counter checked below.
    PlayerProgression profile = with(2, DAY - 1);
    const std::string id = profile.begin_match({{"race_id", "orc"}});
    ASSERT_EQ(profile.complete_active_match(true)["applied"], true);
    Json doc = stored();
    // Beginning another match would draw a new id, so the finished id is put back by editing the
    // stored file and loading it again.
    doc["active_match_id"] = id;
    doc["active_match_metadata"] = {{"race_id", "orc"}};
    store(doc);

    PlayerProgression reopened = load();
    ASSERT_EQ(reopened.active_match_id(), id);
    const Json again = reopened.complete_active_match(true);
    EXPECT_EQ(again["applied"], false);
    EXPECT_EQ(again["duplicate"], true);
    EXPECT_EQ(again["command_xp_gained"], 50);
    EXPECT_EQ(again["coins_gained"], 37);
    // The answer repeats the first payout of 50 and 37, which included a rested order, but reports
    // none consumed now. The stored count stays at 1.
    EXPECT_EQ(again["rested_order_consumed"], false);
    EXPECT_FALSE(Dict::has(again, "missions_advanced"));
    const Json after = stored();
    EXPECT_EQ(after["coins"], 37);
    EXPECT_EQ(after["matches_completed"], 1);
    EXPECT_EQ(after["wins"], 1);
    EXPECT_EQ(after["rested_orders"], 1);
    EXPECT_EQ(after["daily_missions"], doc["daily_missions"]);
    EXPECT_EQ(after["active_match_id"], "");
    EXPECT_EQ(after["active_match_metadata"], Json::object());
    EXPECT_EQ(after["reward_journal"].size(), 1U);

    // The duplicate cleared the record, so a further call finds nothing open. It reports an error
    // but still returns the current counters.
    const Json none = reopened.complete_active_match(true);
    EXPECT_EQ(none["error"], "missing_active_match");
    EXPECT_EQ(none["matches_completed"], 1);
}

TEST_F(ProfileMatch, OpenRecordLifecycle) {
    PlayerProgression profile = load();
    const std::string first = profile.begin_match({{"map_id", "a"}});
    EXPECT_EQ(first.rfind("match_", 0), 0U);
    // The prefix has 6 characters and the random-looking part 32.
    EXPECT_EQ(first.size(), 6U + 32U);
    // Beginning again replaces the open record. The first match is abandoned and never gets a
    // reward entry, as the checks after completion confirm.
    const std::string second = profile.begin_match({{"map_id", "b"}});
    EXPECT_NE(first, second);
    // The open record is written at once, so it survives a restart.
    EXPECT_EQ(stored()["active_match_id"], second);
    EXPECT_EQ(stored()["active_match_metadata"], Json({{"map_id", "b"}, {"started_at_unix", NOON}}));
    // While a record is open, ensure_active_match returns its id and ignores the metadata passed
    // in. It creates and stores a new record only when none is open, as it does after the
    // completion below.
    EXPECT_EQ(profile.ensure_active_match({{"resumed_legacy_match", true}}), second);
    EXPECT_EQ(profile.active_match_metadata()["map_id"], "b");
    profile.complete_active_match(false);
    EXPECT_FALSE(profile.has_reward("offline_match:" + first));
    EXPECT_TRUE(profile.has_reward("offline_match:" + second));
    const std::string resumed = profile.ensure_active_match({{"resumed_legacy_match", true}});
    EXPECT_EQ(profile.active_match_metadata()["resumed_legacy_match"], true);
    EXPECT_EQ(stored()["active_match_id"], resumed);
}

TEST_F(ProfileMatch, CoinSpend) {
    PlayerProgression profile = load();
    profile._apply_reward("gift", 0, 60, "test", Json::object());
    // The rows run in order against one balance of 60. The refusal at 61 does not use up the id,
    // so the same id then succeeds with 45 and leaves 15. After that it counts as a duplicate,
    // although 15 would cover another 5. Credits and spends share one set of ids, which is why
    // "gift" is refused too.
    const struct {
        const char* id;
        std::int64_t amount;
        Json expected;
    } cases[] = {
        {"spend:1", 0, {{"applied", false}, {"error", "invalid_coin_spend"}}},
        {"spend:1", -5, {{"applied", false}, {"error", "invalid_coin_spend"}}},
        {"  ", 5, {{"applied", false}, {"error", "invalid_coin_spend"}}},
        {"gift", 5, {{"applied", false}, {"duplicate", true}, {"error", "coin_spend_already_applied"}}},
        {"spend:1", 61, {{"applied", false}, {"error", "not_enough_coins"}, {"coin_cost", 61}}},
        {" spend:1 ", 45,
         {{"applied", true}, {"coins_spent", 45}, {"coins_total", 15}, {"transaction_id", "spend:1"}}},
        {"spend:1", 5, {{"applied", false}, {"duplicate", true}, {"error", "coin_spend_already_applied"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(profile._apply_coin_spend(c.id, c.amount, "test_spend", {{"k", 1}}), c.expected) << c.id << c.amount;
    }
    EXPECT_EQ(profile.coins(), 15);
    // The last row was refused, so the newest entry is still the successful spend. Refusals add
    // nothing to the journal.
    const Json& entry = profile.reward_journal().back();
    EXPECT_EQ(entry["coin_delta"], -45);
    EXPECT_EQ(entry["coins_after"], 15);
    EXPECT_EQ(entry["metadata"], Json({{"k", 1}}));
}

TEST_F(ProfileMatch, RestedOrdersRefillByDaysAway) {
    PlayerProgression profile = load();  // one order, today
    EXPECT_FALSE(profile.refresh_rested_orders(true, NOON + 60));
    // One order is added per day away, so the count goes from 1 to 2. The first argument asks for
    // the change to be saved.
    EXPECT_TRUE(profile.refresh_rested_orders(true, NOON + PlayerProgression::SECONDS_PER_DAY));
    EXPECT_EQ(profile.export_data()["rested_orders"], 2);
    EXPECT_EQ(stored()["rested_orders"], 2);
    // A clock set back changes nothing.
    EXPECT_FALSE(profile.refresh_rested_orders(true, NOON - 3 * PlayerProgression::SECONDS_PER_DAY));
    // Ten days have passed since the last refill, but the count stops at 3. The day index still
    // moves to the current day, so the unused days are not paid out later.
    EXPECT_TRUE(profile.refresh_rested_orders(false, NOON + 11 * PlayerProgression::SECONDS_PER_DAY));
    EXPECT_EQ(profile.export_data()["rested_orders"], 3);
    EXPECT_EQ(profile.export_data()["last_rested_day_index"], DAY + 11);
    EXPECT_EQ(stored()["rested_orders"], 2);  // not asked to save

    // A day index of -1 means no refill has been recorded. Loading then gives one order and starts
    // counting from today, whatever the stored count of 0 says.
    store({{"schema", 6}, {"profile_id", "guest_r"}, {"rested_orders", 0}, {"last_rested_day_index", -1}});
    PlayerProgression unset = load();
    EXPECT_EQ(unset.export_data()["rested_orders"], 1);
    EXPECT_EQ(unset.export_data()["last_rested_day_index"], DAY);
}

TEST_F(ProfileMatch, SeasonLevelAndWeek) {
    // Each season level takes 125 XP and the level stops at 30. So 374 gives 2, 375 gives 3, and
    // 10000, worth 80 levels, gives 30.
    const struct {
        std::int64_t season_xp;
        int level;
    } levels[] = {{0, 0}, {124, 0}, {125, 1}, {374, 2}, {375, 3}, {3750, 30}, {10000, 30}};
    for (const auto& c : levels) {
        store({{"schema", 6}, {"profile_id", "guest_s"}, {"season_xp", c.season_xp}});
        EXPECT_EQ(load().season_level(), c.level) << c.season_xp;
    }
    store({{"schema", 6}, {"profile_id", "guest_s"}, {"season_start_day_index", DAY}});
    PlayerProgression profile = load();
    // The week is the number of whole 7-day spans since the season start, held between 0 and 3.
    // Day 20 is in week 2, day 100 stays in week 3, and a time before the start counts as week 0.
    const struct {
        std::int64_t day_offset;
        int week;
    } weeks[] = {{0, 0}, {6, 0}, {7, 1}, {20, 2}, {21, 3}, {100, 3}, {-3, 0}};
    for (const auto& c : weeks) {
        const std::int64_t t = (DAY + c.day_offset) * PlayerProgression::SECONDS_PER_DAY + 10;
        EXPECT_EQ(profile.season_week_index(t), c.week) << c.day_offset;
    }
}

}  // namespace
}  // namespace qv
