/*
 * Checks which parts of the home screen are revealed to a player and which single card is put
 * first. The controller is handed the profile, trial, competitive and service data plus a save
 * flag and the current time, and answers with a JSON object. One table follows the reveal flags as
 * matches, level and account age grow. Another sets up inputs where several cards could apply and
 * checks which one wins, so the order of the rules is part of what is tested.
 */
#include "meta/home/home_attention_controller.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv {
namespace {

constexpr std::int64_t NOW = 1'800'000'000;
constexpr std::int64_t DAY = 86400;

// Starts as empty objects with no save, so a test fills in just what its case depends on.
struct Inputs {
    Json profile = Json::object();
    Json trial = Json::object();
    Json competitive = Json::object();
    Json status = Json::object();
    bool save = false;
};

Json build(const Inputs& in) {
    return HomeAttentionController::build(in.profile, in.trial, in.competitive, in.status, in.save, NOW);
}

// Builds an account of a given age with some matches played. The one trial receipt keeps the
// commander trial card from winning, so a case that wants that card must set the count back to 0.
Inputs veteran(std::int64_t matches, std::int64_t age_days) {
    Inputs in;
    in.profile = Json{{"created_at_unix", NOW - age_days * DAY}, {"matches_completed", matches}};
    in.trial = Json{{"receipt_count", 1}};
    return in;
}

TEST(HomeAttentionControllerTest, BrandNewProfileRevealsOnlyTheCoreBattle) {
    Inputs in;
    in.profile = Json{{"created_at_unix", NOW}};
    const Json out = build(in);
    EXPECT_EQ(out["schema"], 1);
    EXPECT_EQ(out["primary_count"], 1);
    EXPECT_EQ(out["account_age_days"], 0);
    EXPECT_EQ(out["command_level"], 1);
    // Walks whatever flags are present, and the size check after it catches one being added or
    // lost.
    for (const auto& [flag, on] : out["reveals"].items()) EXPECT_EQ(on.get<bool>(), flag == "core_battle") << flag;
    EXPECT_EQ(out["reveals"].size(), 10u);
    EXPECT_EQ(out["primary"], (Json{{"id", "first_battle"},
                                    {"title", "FIRST BATTLE"},
                                    {"body", "Learn one command, finish a short bot match, and reach Velkane Level 2."},
                                    {"action_id", "play"},
                                    {"tone", "gold"}}));
    // An empty profile counts as created now.
    EXPECT_EQ(HomeAttentionController::build({}, {}, {}, {}, false, NOW)["account_age_days"], 0);
}

TEST(HomeAttentionControllerTest, RevealFlagsFollowMatchesLevelAndAge) {
    struct Case {
        std::int64_t matches, level, age_seconds;
        bool online, linked;
        std::vector<std::string> on;
    };
    // Neighbouring rows isolate a condition. With one match, two days of age reveal the daily
    // supply and 23 hours do not. Rows four and five both have three matches, but only level 5 at
    // three days shows the league and the journey. The account link needs services online, an
    // unlinked account and a match played, as the last two rows show by lacking one of these.
    const std::vector<Case> cases = {
        {1, 1, 2 * DAY, false, false, {"core_battle", "velkane_road", "daily_supply", "rewarded_ads"}},
        {1, 1, DAY - 3600, false, false, {"core_battle", "velkane_road"}},
        {2, 3, 0, false, false, {"core_battle", "velkane_road", "missions", "faction_trial"}},
        {3, 5, 3 * DAY, false, false,
         {"core_battle", "velkane_road", "missions", "faction_trial", "daily_supply", "commander_trial",
          "arena_league", "season_journey", "rewarded_ads"}},
        {3, 4, 2 * DAY, true, false,
         {"core_battle", "velkane_road", "missions", "faction_trial", "daily_supply", "commander_trial",
          "account_link", "rewarded_ads"}},
        {1, 1, 0, true, true, {"core_battle", "velkane_road"}},
        {-4, -2, -5 * DAY, true, false, {"core_battle"}},
    };
    for (const Case& c : cases) {
        Inputs in;
        // A negative age puts the creation time in the future. The last row uses this along with a
        // negative match count and level, and must come out like a new profile.
        in.profile = Json{{"created_at_unix", NOW - c.age_seconds},
                          {"matches_completed", c.matches},
                          {"command_level", c.level}};
        in.status = Json{{"public_services_online", c.online}};
        in.competitive = Json{{"account", {{"linked", c.linked}}}};
        const Json out = build(in);
        std::vector<std::string> on;
        for (const auto& [flag, value] : out["reveals"].items()) {
            if (value.get<bool>()) on.push_back(flag);
        }
        std::vector<std::string> expected = c.on;
        // The flags are read back in name order, so the expected list is sorted to match, and the
        // rows can list them in any order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(on, expected) << "matches " << c.matches << " age " << c.age_seconds;
        EXPECT_GE(out["matches_completed"].get<std::int64_t>(), 0);
        EXPECT_GE(out["command_level"].get<std::int64_t>(), 1);
        EXPECT_GE(out["account_age_days"].get<std::int64_t>(), 0);
    }
}

TEST(HomeAttentionControllerTest, TheFirstRuleThatHoldsPicksTheOneCard) {
    struct Case {
        const char* name;
        Inputs in;
        const char* card;
        const char* action;
    };
    // Each push_back copies the inputs, so a block can go on changing the same object for its next
    // case without touching the earlier one.
    std::vector<Case> cases;
    {
        Inputs in;
        in.profile = Json{{"created_at_unix", NOW}};
        in.save = true;
        cases.push_back({"new profile with a save", in, "resume_match", "resume"});
        // The save flag is still set, so this case has two candidates, and the ranked match has to
        // win.
        in.competitive = Json{{"ranked_state", {{"state", "match"}}}};
        cases.push_back({"ranked match beats the save", in, "ranked_match_ready", "competition"});
    }
    {
        Inputs in = veteran(1, 2);
        in.profile["daily_supply_available"] = true;
        cases.push_back({"daily supply", in, "daily_supply", "progress"});
        // The supply is still marked available, but 23 hours is less than one full day, so the
        // card is withheld and the default battle card takes its place.
        in.profile["created_at_unix"] = NOW - 23 * 3600;
        cases.push_back({"supply hidden under one day", in, "next_battle", "play"});
    }
    {
        Inputs in = veteran(3, 0);
        in.trial = Json{{"receipt_count", 0}};
        cases.push_back({"no trial receipt yet", in, "commander_trial", "progress"});
        in.trial = Json{{"receipt_count", 1}};
        cases.push_back({"after the first receipt", in, "next_battle", "play"});
    }
    {
        Inputs in = veteran(3, 3);
        // Both a season reward and a daily order can be claimed here. Setting the counts to zero
        // one after another uncovers the next card in the order.
        in.profile["season_claimable_rewards"] = 2;
        in.profile["daily_missions_claimable"] = 1;
        cases.push_back({"season before orders", in, "season_reward", "progress"});
        in.profile["season_claimable_rewards"] = 0;
        cases.push_back({"daily order", in, "mission_reward", "progress"});
        in.profile["daily_missions_claimable"] = 0;
        in.profile["weekly_missions_claimable"] = 1;
        cases.push_back({"weekly order", in, "mission_reward", "progress"});
    }
    {
        Inputs in = veteran(1, 0);
        in.status = Json{{"public_services_online", true}};
        cases.push_back({"online and unlinked", in, "account_link", "account"});
        // Linking the account is the only change from the case before, so it alone removes the
        // link card.
        in.competitive = Json{{"account", {{"linked", true}}}};
        cases.push_back({"linked", in, "next_battle", "play"});
    }
    {
        Inputs in;
        // Neither value is taken as it stands: the age must not go below zero, and -3 matches
        // still lead to the first battle card.
        in.profile = Json{{"created_at_unix", NOW + 10 * DAY}, {"matches_completed", -3}};
        cases.push_back({"future creation, negative matches", in, "first_battle", "play"});
    }
    for (const Case& c : cases) {
        const Json out = build(c.in);
        EXPECT_EQ(out["primary"]["id"], c.card) << c.name;
        EXPECT_EQ(out["primary"]["action_id"], c.action) << c.name;
        EXPECT_EQ(out["account_age_days"].get<std::int64_t>() >= 0, true) << c.name;
    }
}

}  // namespace
}  // namespace qv
