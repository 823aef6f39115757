/*
 * Exercises how MobileCompetitiveState turns four Json snapshots, an online flag and a viewport
 * size into the texts and flags of the home strip. Most expectations go through the header helper,
 * which calls build once and returns its Json. compact_number is called directly, because its
 * rounding edges would be hard to reach through the strip. The tests share no state and set up
 * their own inputs, so their order does not matter.
 */
#include "meta/home/mobile_competitive_state.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace qv {
namespace {

// Keeps the argument order of build and fills in offline and 1280x720 as defaults. That size is
// neither compact nor unsupported, so a test that leaves it out sees no layout effects.
Json header(const Json& profile, const Json& trial, const Json& competitive, const Json& ad, bool online = false,
            double width = 1280, double height = 720) {
    return MobileCompetitiveState::build(profile, trial, competitive, ad, online, width, height);
}

// The unit comes from the unrounded magnitude, so 999950 stays in thousands: 999.95 rounds to
// 1000.0 and prints as 1000K, not 1M. Values below 10000 in magnitude print whole, with or without
// a sign. The 12250 row is an exact tie, 12.25, and goes to the even digit, 12.2, while 10.05 has
// no exact double and lies slightly above the tie, giving 10.1. INT64_MIN has no positive
// counterpart in 64 bits, so its magnitude must not be taken by integer negation.
TEST(MobileCompetitiveStateTest, CompactNumbersChooseTheDivisorBeforeRounding) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0"},          {9999, "9999"},          {-9999, "-9999"},         {10000, "10K"},
        {12345, "12.3K"},  {10050, "10.1K"},        {12250, "12.2K"},         {99999, "100K"},
        {999950, "1000K"}, {999999, "1000K"},       {1000000, "1M"},          {1500000, "1.5M"},
        {2000000000, "2B"}, {-12345, "-12.3K"},     {INT64_MIN, "-9223372036.9B"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(MobileCompetitiveState::compact_number(value), text) << value;
}

TEST(MobileCompetitiveStateTest, EmptyInputsGiveTheGuestOfflineStrip) {
    // The viewport sits exactly on both limits, which makes it compact and supported at once. The
    // result is const, so a key read through [] must already exist in it; build has to fill these
    // keys even when it is given no data.
    const Json out = header({}, {}, {}, {}, false, 720, 540);
    EXPECT_EQ(out["identity"], "guest");
    EXPECT_EQ(out["identity_network_text"], "GUEST / OFFLINE");
    EXPECT_EQ(out["identity_network_tooltip"],
              "Guest progress remains playable offline and can be linked later. Offline mode: core progression and "
              "cached activities remain available.");
    EXPECT_EQ(out["pending_text"], "LP SYNCED");
    EXPECT_EQ(out["ad_text"], "ADS UNAVAILABLE");
    EXPECT_EQ(out["ad_reason"], "unavailable");
    EXPECT_EQ(out["forced_ads"], true);
    EXPECT_EQ(out["player_initiated_ads_only"], false);
    EXPECT_EQ(out["season_text"], "SEASON ENDED");
    // Missing season data counts as zero days, which reads as ended and also as ending soon.
    EXPECT_EQ(out["season_ending_soon"], true);
    EXPECT_EQ(out["season_tooltip"], "Current season has 0 days remaining.");
    EXPECT_EQ(out["coins_text"], "0");
    EXPECT_EQ(out["compact"], true);
    EXPECT_EQ(out["viewport_supported"], true);
    EXPECT_EQ(out["viewport_size"], Json::array({720.0, 540.0}));
    EXPECT_EQ(out["ranked_state"], "unavailable");
    EXPECT_EQ(out["ranked_status_text"], "PUBLIC MATCHMAKING NOT CONNECTED");
    EXPECT_EQ(out["ranked_action_enabled"], false);
}

TEST(MobileCompetitiveStateTest, StripTextsFollowTheSnapshots) {
    const Json profile{{"season_days_remaining", 1}, {"season_name", "Ash Tide"}, {"coins", 12345},
                       {"diamonds", 1500000}};
    const Json linked{{"account", {{"linked", true}}}};
    // The linked flag sits in the account object of the competitive snapshot, not in the profile.
    // The count of 1 for season days checks the singular, "1 day".
    Json out = header(profile, {{"pending_lp", 7}}, linked, {{"eligible", true}, {"remaining_today", 1}}, true);
    EXPECT_EQ(out["identity_network_text"], "LINKED / ONLINE");
    EXPECT_EQ(out["identity_network_tooltip"],
              "Account linked for restore and cross-device recovery. Online services reachable.");
    EXPECT_EQ(out["pending_lp"], 7);
    EXPECT_EQ(out["pending_text"], "PENDING 7 LP");
    EXPECT_EQ(out["pending_tooltip"], "7 LP is stored locally and awaits verified reconciliation.");
    EXPECT_EQ(out["season_text"], "SEASON 1D");
    EXPECT_EQ(out["season_tooltip"], "Ash Tide has 1 day remaining.");
    EXPECT_EQ(out["coins_text"], "12.3K");
    EXPECT_EQ(out["diamonds_text"], "1.5M");
    EXPECT_EQ(out["ad_text"], "ADS 1 LEFT");
    EXPECT_EQ(out["ad_tooltip"], "1 optional player-requested reward remain today. No forced ads.");

    // A negative pending_lp is raised to 0, so -3 reads as synced instead of showing a negative
    // debt. The snapshot's own season_ending_soon value is kept.
    out = header({{"season_days_remaining", 12}, {"season_ending_soon", false}}, {{"pending_lp", -3}}, {},
                 {{"eligible", true}, {"remaining_today", 2}});
    EXPECT_EQ(out["pending_lp"], 0);
    EXPECT_EQ(out["pending_text"], "LP SYNCED");
    EXPECT_EQ(out["season_text"], "SEASON 12D");
    EXPECT_EQ(out["season_ending_soon"], false);
    EXPECT_EQ(out["ad_tooltip"], "2 optional player-requested rewards remain today. No forced ads.");

    const std::vector<std::pair<std::string, std::string>> ad_reasons = {
        {"offline", "ADS OFFLINE"},          {"consent_required", "ADS OFF"},
        {"underage_ads_disabled", "ADS SAFE"}, {"daily_cap_reached", "ADS USED"},
        {"anything_else", "ADS UNAVAILABLE"},
    };
    // Only the short text is mapped from the reason. The reason itself passes through unchanged,
    // so an unlisted one shows the general text and can still be told apart in ad_reason.
    for (const auto& [reason, text] : ad_reasons) {
        out = header({}, {}, {}, {{"eligible", false}, {"reason", reason}});
        EXPECT_EQ(out["ad_text"], text) << reason;
        EXPECT_EQ(out["ad_reason"], reason);
    }
}

TEST(MobileCompetitiveStateTest, ViewportLayoutClass) {
    // Compact needs just one side at or under its limit (width 720, height 540), while supported
    // needs both sides at or over theirs. So 719x1280 is compact by width alone and unsupported,
    // and 1280x540 is compact by height alone and supported.
    const std::vector<std::tuple<double, double, bool, bool>> cases = {
        {720, 540, true, true}, {721, 541, false, true}, {719, 1280, true, false}, {1280, 540, true, true},
        {1280, 539, true, false},
    };
    for (const auto& [w, h, compact, supported] : cases) {
        const Json out = header({}, {}, {}, {}, false, w, h);
        EXPECT_EQ(out["compact"], compact) << w << "x" << h;
        EXPECT_EQ(out["viewport_supported"], supported) << w << "x" << h;
    }
}

TEST(MobileCompetitiveStateTest, RankedButtonFollowsTheQueueState) {
    struct Case {
        Json ranked;
        const char* state;
        const char* status;
        const char* action;
        bool enabled;
    };
    // The rows also fix the fallbacks. No state means idle, a negative queue time shows as 0S, and
    // a match without a status is waiting for players. An error code is shown in capitals with its
    // underscores as spaces, so queue_status_failed becomes QUEUE STATUS FAILED; without a code
    // the general request text stands in.
    const std::vector<Case> cases = {
        {Json::object(), "idle", "READY FOR RANKED DUEL", "join_queue", true},
        {{{"state", "joining_queue"}}, "joining_queue", "CONTACTING MATCHMAKER", "none", false},
        {{{"state", "queued"}, {"ticket", {{"queued_seconds", 42}}}}, "queued", "SEARCHING FOR OPPONENT - 42S",
         "cancel_queue", true},
        {{{"state", "queued"}, {"ticket", {{"queued_seconds", -5}}}}, "queued", "SEARCHING FOR OPPONENT - 0S",
         "cancel_queue", true},
        {{{"state", "allocation_failed"}}, "allocation_failed", "RANKED MATCH PREPARATION FAILED", "join_queue", true},
        {{{"state", "match"}}, "match", "MATCH FOUND - WAITING FOR PLAYERS", "join_match", true},
        {{{"state", "match"}, {"match", {{"status", "ready"}}}}, "match", "MATCH FOUND - READY", "join_match", true},
        {{{"state", "match"}, {"match", {{"status", "completed"}}}}, "match", "RANKED RESULT READY", "refresh", true},
        {{{"state", "connecting"}}, "connecting", "CONNECTING TO MATCH HOST", "none", false},
        {{{"state", "connected"}}, "connected", "RANKED MATCH CONNECTED", "none", false},
        {{{"state", "disconnected"}}, "disconnected", "MATCH CONNECTION LOST", "refresh", true},
        {{{"state", "completed"}}, "completed", "RANKED MATCH COMPLETE", "refresh", true},
        {{{"state", "error"}}, "error", "RANKED ERROR - RANKED REQUEST FAILED", "refresh", true},
        {{{"state", "error"}, {"error", "queue_status_failed"}}, "error", "RANKED ERROR - QUEUE STATUS FAILED",
         "refresh", true},
        {{{"state", "reconnecting"}}, "reconnecting", "CHECKING RANKED STATUS", "refresh", true},
        {{{"state", "offline"}}, "offline", "CHECKING RANKED STATUS", "refresh", true},
    };
    for (const Case& c : cases) {
        const Json competitive{{"public_ranked_transport_enabled", true}, {"ranked_state", c.ranked}};
        // The online flag stays false here, yet actions such as join_queue are enabled. The button
        // depends on the transport flag and the ranked state, not on the network flag.
        const Json out = header({}, {}, competitive, {});
        EXPECT_EQ(out["ranked_transport_enabled"], true);
        EXPECT_EQ(out["ranked_state"], c.state) << c.ranked.dump();
        EXPECT_EQ(out["ranked_status_text"], c.status) << c.ranked.dump();
        EXPECT_EQ(out["ranked_action_id"], c.action) << c.ranked.dump();
        EXPECT_EQ(out["ranked_action_enabled"], c.enabled) << c.ranked.dump();
        // Label and tooltip are only required to be present, so their wording can change without
        // touching the table.
        EXPECT_FALSE(out["ranked_action_text"].get<std::string>().empty());
        EXPECT_FALSE(out["ranked_action_tooltip"].get<std::string>().empty());

        // With the transport off, every state shows the same unavailable button.
        const Json off = header({}, {}, Json{{"ranked_state", c.ranked}}, {});
        EXPECT_EQ(off["ranked_status_text"], "PUBLIC MATCHMAKING NOT CONNECTED");
        EXPECT_EQ(off["ranked_action_id"], "unavailable");
        EXPECT_EQ(off["ranked_action_text"], "RANKED QUEUE - NOT CONNECTED");
    }
}

}  // namespace
}  // namespace qv
