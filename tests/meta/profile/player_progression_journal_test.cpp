/*
 * Drives a profile's reward journal from local credit, through the upload queue, to the merge with
 * the cloud's totals. Credits and coin spends append journal entries keyed by id, and an id that
 * is already present pays nothing. Entries with a synced reason wait in a queue until their ids
 * are acknowledged, and a merge is refused while such entries wait. An accepted merge replaces the
 * local totals and adds a zero-delta mirror entry for each transaction id the journal lacks. The
 * tests compare the profile in memory with the file on disk, because some calls save and others do
 * not.
 */
#include <algorithm>
#include <limits>

#include "core/dict.hpp"
#include "tests/meta/profile/player_progression_support.hpp"

namespace qv {
namespace {

using ProfileJournal = ProfileFolder;

TEST_F(ProfileJournal, CreditPathPaysEachIdOnceAndNeverTakesAway) {
    PlayerProgression profile = load();
    // After the reason and metadata come season XP, diamonds, entitlements and trial matches. The
    // 60 command XP passes the 50 needed for level 2, and 130 season XP passes the 125 needed for
    // the first season level, so both level-up flags are set. The blank entitlement is dropped
    // rather than granted.
    const Json first = profile._apply_reward("gift:1", 60, 30, "test", {{"note", "a"}}, 130, 2, {"icon_a", " "}, 1);
    EXPECT_EQ(first["applied"], true);
    EXPECT_EQ(first["level_before"], 1);
    EXPECT_EQ(first["level_after"], 2);
    EXPECT_EQ(first["level_up"], true);
    EXPECT_EQ(first["season_level_up"], true);
    EXPECT_EQ(first["entitlements_granted"], Json({"icon_a"}));

    // A repeat, spaces around it, with other amounts: nothing moves and the
    // first credit's amounts are answered.
    const Json repeat = profile._apply_reward("  gift:1 ", 999, 999, "test", Json::object(), 999, 999, {"icon_b"});
    EXPECT_EQ(repeat["applied"], false);
    EXPECT_EQ(repeat["duplicate"], true);
    EXPECT_EQ(repeat["command_xp_gained"], 60);
    EXPECT_EQ(repeat["coins_gained"], 30);
    EXPECT_EQ(repeat["diamonds_gained"], 2);
    EXPECT_EQ(repeat["season_xp_gained"], 130);
    EXPECT_EQ(repeat["cosmetic_trial_matches_gained"], 1);
    // The amounts in a duplicate's answer are a replay of the first credit, but the level-up flag
    // is not replayed, so a caller that repeats a request does not announce the level twice.
    EXPECT_EQ(repeat["level_up"], false);
    EXPECT_EQ(profile.coins(), 30);
    EXPECT_EQ(profile.entitlements().count("icon_b"), 0U);

    // Negative amounts count as zero instead of failing. The credit still applies, uses up its id
    // and adds a second journal entry, here with a coin delta of 0 and the balance left at 30.
    const Json negative = profile._apply_reward("gift:2", -5, -50, "test", Json::object(), -1, -2, {"icon_a"}, -3);
    EXPECT_EQ(negative["applied"], true);
    EXPECT_EQ(negative["coins_gained"], 0);
    EXPECT_EQ(negative["entitlements_granted"], Json::array());  // already held
    EXPECT_EQ(profile.coins(), 30);
    EXPECT_EQ(profile.reward_journal().size(), 2U);
    EXPECT_EQ(profile.reward_journal()[1]["coin_delta"], 0);
    // Pins the number of fields in a journal entry, so adding or removing one has to be a
    // deliberate change here too.
    EXPECT_EQ(profile.reward_journal()[0].size(), 15U);
    EXPECT_EQ(profile.reward_journal()[0]["metadata"], Json({{"note", "a"}}));
    EXPECT_EQ(profile.reward_journal()[0]["coins_after"], 30);

    EXPECT_EQ(profile._apply_reward("   ", 1, 1, "test", Json::object())["error"], "missing_reward_id");
    EXPECT_TRUE(profile.has_reward("gift:1"));
    // The lookup compares ids exactly. Only the credit path trims, so callers of has_reward must
    // pass the trimmed id.
    EXPECT_FALSE(profile.has_reward(" gift:1"));
    // The credit path itself does not save.
    EXPECT_EQ(stored()["coins"], 0);
}

TEST_F(ProfileJournal, UploadQueueHoldsOnlyTheSyncedReasonsInBatches) {
    PlayerProgression profile = load();
    profile._apply_reward("rewarded_ad:x", 0, 10, "verified_rewarded_ad", Json::object());
    profile._apply_reward("other:1", 0, 10, "some_other_reason", Json::object());
    // The padded reason must still match its synced name, and the two titles are given out of
    // order so that the sorted list in the queue item can be checked. A credit with no amounts at
    // all still goes up, because it carries entitlements.
    profile._apply_reward("season:s:level:30", 0, 0, " season_journey_claim ", Json::object(), 0, 0,
                          {"title_b", "title_a"});
    // A spend shares the journal with credits and is queued as a negative delta. The two earlier
    // credits of 10 cover its cost of 5.
    profile._apply_coin_spend("daily_mission_reroll:1:paid:0", 5, "daily_mission_reroll", Json::object());
    for (int i = 0; i < 40; ++i) {
        profile._apply_reward("offline_match:m" + std::to_string(i), 20, 8, "offline_match_completed",
                              {{"won", i % 2 == 0}}, 30);
    }
    const Json items = profile.pending_cloud_transactions();
    // The queue holds 42 items: the season claim, the reroll and 40 matches. A batch stops at 32
    // and keeps journal order, so items 0 and 1 are the claim and the reroll, and items 2 to 31
    // are matches m0 to m29.
    ASSERT_EQ(items.size(), 32U);
    EXPECT_EQ(items[0]["tx_id"], "season:s:level:30");
    EXPECT_EQ(items[0]["reason"], "season_journey_claim");
    EXPECT_EQ(items[0]["entitlement_ids"], Json({"title_a", "title_b"}));
    EXPECT_EQ(items[0]["match_delta"], 0);
    EXPECT_EQ(items[1]["coin_delta"], -5);
    // Match and win deltas are set for match entries only. Match m0 was stored as won and m1 as
    // lost, while the season claim above counts as no match.
    EXPECT_EQ(items[2]["match_delta"], 1);
    EXPECT_EQ(items[2]["win_delta"], 1);
    EXPECT_EQ(items[3]["win_delta"], 0);
    EXPECT_EQ(items[2].size(), 12U);
    for (const Json& item : items) EXPECT_NE(item["tx_id"], "rewarded_ad:x");

    // The requested limit is clamped to the range 1 to 32, so 0 and -4 still return one item and
    // 100 returns 32.
    const struct {
        std::int64_t limit;
        std::size_t size;
    } limits[] = {{0, 1}, {-4, 1}, {1, 1}, {7, 7}, {32, 32}, {100, 32}};
    for (const auto& c : limits) EXPECT_EQ(profile.pending_cloud_transactions(c.limit).size(), c.size) << c.limit;

    // Acknowledged ids leave the queue; the next batch follows on.
    Json ids = Json::array();
    for (const Json& item : items) ids.push_back(item["tx_id"]);
    ASSERT_TRUE(profile.acknowledge_cloud_transactions(ids));
    const Json rest = profile.pending_cloud_transactions();
    ASSERT_EQ(rest.size(), 10U);
    EXPECT_EQ(rest[0]["tx_id"], "offline_match:m30");
    EXPECT_EQ(stored()["cloud_acknowledged_reward_ids"].size(), 32U);

    // Nothing new to note: true, and the file is not written.
    std::filesystem::remove(path);
    EXPECT_TRUE(profile.acknowledge_cloud_transactions(Json({"", "  ", "offline_match:m0"})));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Totals a file may hold at any size stop at the top of the range; numbers
// that are no 64-bit integer read as their defaults.
TEST_F(ProfileJournal, HugeStoredTotalsStopAtTheTop) {
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    // The command XP is left 5 short of the top, so a win, which pays at least 30, would overflow
    // without saturation. Coins of 1e300 fit no 64-bit integer and read as 0 instead of being
    // clamped to the top.
    store({{"schema", 6},
           {"profile_id", "guest_big"},
           {"command_xp", top - 5},
           {"coins", 1e300},
           {"diamonds", top},
           {"matches_completed", top},
           {"wins", top}});
    PlayerProgression profile = load();
    EXPECT_EQ(profile.coins(), 0);
    profile.begin_match();
    const Json result = profile.complete_active_match(true);
    EXPECT_EQ(result["command_xp_total"], top);
    // The level stops at 1000 however large the XP total is.
    EXPECT_EQ(result["level_after"], 1000);
    EXPECT_EQ(result["matches_completed"], top);
    EXPECT_EQ(result["wins"], top);
    EXPECT_EQ(profile._apply_reward("gems", 0, 0, "test", Json::object(), 0, 9)["diamonds_total"], top);
    EXPECT_EQ(profile.snapshot()["command_level"], 1000);
}

// Supplies a projection that the merge accepts as it stands. Tests copy it and change single keys,
// so its wins must stay at or below its matches, here 4 of 9.
class ProfileMerge : public ProfileFolder {
protected:
    Json projection() const {
        return {{"schema", 1},
                {"season_id", PlayerProgression::SEASON_ID},
                {"command_xp", 500},
                {"coins", 300},
                {"diamonds", 7},
                {"season_xp", 260},
                {"matches_completed", 9},
                {"wins", 4},
                {"cosmetic_trial_matches", 2},
                {"transactions", Json::array()},
                {"entitlement_ids", Json::array()}};
    }
};

TEST_F(ProfileMerge, EachRefusalChangesNothing) {
    PlayerProgression profile = load();
    // Replaces one key in a fresh valid projection, so a refusal can only come from that key.
    const auto with = [&](const char* key, const Json& value) {
        Json p = projection();
        p[key] = value;
        return p;
    };
    Json no_coins = projection();
    no_coins.erase("coins");
    // Totals must be non-negative integers that fit a signed 64-bit value. A float is refused even
    // when it is whole, as 12.0 is, and so is 18446744073709551615. Wins of 10 fail against 9
    // matches. In the transaction list holding a valid entry and then the number 5, the valid
    // entry must not be mirrored either, because one bad element refuses the whole merge.
    const struct {
        Json projection;
        const char* error;
    } cases[] = {
        {with("schema", 2), "cloud_progression_schema_invalid"},
        {with("season_id", "season_other"), "cloud_progression_schema_invalid"},
        {Json::array(), "cloud_progression_schema_invalid"},
        {with("coins", 12.5), "cloud_progression_totals_invalid"},
        {with("coins", 12.0), "cloud_progression_totals_invalid"},
        {with("coins", "12"), "cloud_progression_totals_invalid"},
        {with("diamonds", -1), "cloud_progression_totals_invalid"},
        {with("command_xp", Json(18446744073709551615ULL)), "cloud_progression_totals_invalid"},
        {no_coins, "cloud_progression_totals_invalid"},
        {with("wins", 10), "cloud_progression_wins_invalid"},
        {with("transactions", Json::object()), "cloud_progression_projection_invalid"},
        {with("entitlement_ids", "a"), "cloud_progression_projection_invalid"},
        {with("transactions", Json({{{"tx_id", "t1"}, {"claim_key", "daily_supply:1"}, {"reason", "r"}}, 5})),
         "cloud_progression_transaction_invalid"},
        {with("transactions", Json({{{"tx_id", " "}, {"claim_key", "daily_supply:1"}, {"reason", "r"}}})),
         "cloud_progression_transaction_invalid"},
        {with("transactions", Json({{{"tx_id", "t1"}, {"reason", "r"}}})), "cloud_progression_transaction_invalid"},
    };
    const Json before = profile.export_data();
    const std::string file_before = AtomicFile::read_text(path).value_or("");
    for (const auto& c : cases) {
        const Json result = profile.merge_authoritative_cloud(c.projection);
        EXPECT_EQ(result, Json({{"merged", false}, {"error", c.error}})) << c.projection.dump();
        // Comparing after every case, not just at the end, shows which projection changed the
        // profile. The file is compared once, after the loop.
        EXPECT_EQ(profile.export_data(), before) << c.projection.dump();
    }
    EXPECT_EQ(AtomicFile::read_text(path).value_or(""), file_before);

    // Anything still waiting to go up blocks the merge.
    profile._apply_reward("offline_match:m1", 20, 8, "offline_match_completed", Json::object(), 30);
    const Json pending_before = profile.export_data();
    EXPECT_EQ(profile.merge_authoritative_cloud(projection())["error"], "local_progression_upload_pending");
    EXPECT_EQ(profile.export_data(), pending_before);
}

TEST_F(ProfileMerge, AcceptedMergeMirrorsSettlesClaimsAndTakesTheTotals) {
    PlayerProgression profile = load();
    // Credited locally and already uploaded: settled, not mirrored again.
    profile._apply_reward("weekly_mission:x", 0, 50, "weekly_mission_claim", Json::object(), 200);
    ASSERT_TRUE(profile.acknowledge_cloud_transactions(Json({"weekly_mission:x"})));
    const std::string season = std::string(PlayerProgression::SEASON_ID);
    const std::string day = std::to_string(DAY);
    Json p = projection();
    p["entitlement_ids"] = {" banner_foundry_elf ", "", 4};
    // The claim key, not the transaction id or reason, decides which local claim is settled. Keys
    // with an unknown prefix, a malformed day or level 31, beyond the last season level of 30,
    // settle nothing but are still mirrored. The first id is already in the journal, so it gets no
    // mirror, yet its claim key still marks the weekly mission as claimed.
    p["transactions"] = {
        {{"tx_id", "weekly_mission:x"}, {"claim_key", "weekly_mission:" + season + ":week:0:win"}, {"reason", "w"}},
        {{"tx_id", "srv-1"}, {"claim_key", "daily_supply:" + day}, {"reason", "daily_supply_free"}},
        {{"tx_id", "srv-2"}, {"claim_key", "daily_mission:" + day + ":2"}, {"reason", "daily_mission_claim"}},
        {{"tx_id", "srv-3"}, {"claim_key", "daily_mission_reroll:" + day + ":paid:7"}, {"reason", "reroll"}},
        {{"tx_id", "srv-4"}, {"claim_key", "season:" + season + ":level:3"}, {"reason", "s"}, {"season_id", "season_x"}},
        {{"tx_id", "srv-5"}, {"claim_key", "season:" + season + ":level:31"}, {"reason", "s"}},
        {{"tx_id", "srv-6"}, {"claim_key", "daily_supply:" + day + "x"}, {"reason", "s"}},
        {{"tx_id", "srv-7"}, {"claim_key", "unknown:thing"}, {"reason", "s"}},
    };
    const Json result = profile.merge_authoritative_cloud(p);
    // Eight transactions came in and one id was already held, which leaves seven mirrors.
    EXPECT_EQ(result, Json({{"merged", true}, {"error", ""}, {"mirrored_transactions", 7}, {"pending_transactions", 0}}));
    const Json doc = stored();
    // The cloud's 300 replaces the local 50 coins; the two are not added together.
    EXPECT_EQ(doc["coins"], 300);
    EXPECT_EQ(doc["command_xp"], 500);
    EXPECT_EQ(doc["wins"], 4);
    EXPECT_EQ(doc["cosmetic_trial_matches"], 2);
    // The entitlement id is trimmed, while the empty string and the number 4 are skipped without
    // refusing the merge.
    EXPECT_EQ(doc["entitlements"], Json({{"banner_foundry_elf", true}}));
    EXPECT_EQ(doc["daily_supply_free_claimed"], true);
    EXPECT_EQ(doc["daily_missions"][2]["claimed"], true);
    EXPECT_EQ(doc["daily_missions"][1]["claimed"], false);
    // The key names paid reroll 7, but the stored count ends at 2.
    EXPECT_EQ(doc["daily_mission_paid_rerolls_used"], 2);
    EXPECT_EQ(doc["season_claimed_levels"], Json({{"3", true}}));
    EXPECT_EQ(doc["season_weekly_missions"][1]["id"], "week:0:win");
    EXPECT_EQ(doc["season_weekly_missions"][1]["claimed"], true);
    EXPECT_EQ(doc["reward_journal"].size(), 8U);
    // Index 0 is the local credit and the mirrors follow in the order sent, so srv-4 sits at 4.
    // Its deltas are zero because the merged totals already include it, and its balance field
    // shows the total after the merge. The season comes from the transaction itself.
    const Json& mirror = doc["reward_journal"][4];
    EXPECT_EQ(mirror["reward_id"], "srv-4");
    EXPECT_EQ(mirror["reason"], "cloud_sync_mirror");
    EXPECT_EQ(mirror["season_id"], "season_x");
    EXPECT_EQ(mirror["coin_delta"], 0);
    EXPECT_EQ(mirror["coins_after"], 300);
    EXPECT_EQ(mirror["metadata"], Json({{"claim_key", "season:" + season + ":level:3"}, {"source_reason", "s"}}));
    // Mirrors are acknowledged and never go up.
    EXPECT_TRUE(profile.pending_cloud_transactions().empty());
    EXPECT_EQ(doc["cloud_acknowledged_reward_ids"].size(), 8U);

    // The same merge again mirrors nothing new.
    EXPECT_EQ(profile.merge_authoritative_cloud(p)["mirrored_transactions"], 0);
}

}  // namespace
}  // namespace qv
