/*
 * Tests two reward tracks: the 30-level season journey, unlocked by season XP, and the road,
 * unlocked by command level. Tests start from a document with the needed XP, claim levels and
 * check the payout, the refusals and the saved record. Journey claims belong to a season and open
 * again with the next one, while the reward id of a road level names no season.
 */
#include "core/dict.hpp"
#include "tests/meta/profile/player_progression_support.hpp"

namespace qv {
namespace {

class ProfileTracks : public ProfileFolder {
protected:
    // The given fields are laid over a minimal document, so a test states only the XP or
    // entitlements that it depends on.
    PlayerProgression with(const Json& fields) {
        Json doc = {{"schema", 6}, {"profile_id", "guest_tracks"}};
        for (auto it = fields.begin(); it != fields.end(); ++it) doc[it.key()] = it.value();
        store(doc);
        return load();
    }
};

// Entitlement ids are shown in title case, so level 30 reads "Title Foundry
// Uprising" (its id), not the season's display name.
TEST_F(ProfileTracks, JourneyRewardsAndLabels) {
    // Levels 0 and 31 lie outside the track but still have the default reward of 25 coins. The
    // definition does not check the range; the claim does, as the next test shows.
    const struct {
        std::int64_t level;
        const char* label;
    } cases[] = {
        {0, "25 Coins"},
        {1, "Profile Icon Foundry"},
        {2, "25 Coins"},
        {3, "150 Coins"},
        {5, "Faction cosmetic choice"},
        {8, "5 Diamonds"},
        {10, "Weapon Foundry Bronze"},
        {15, "Profile Frame Animated Forge"},
        {20, "Faction cosmetic choice"},
        {25, "10 Diamonds"},
        {30, "Victory Effect Foundry + Title Foundry Uprising"},
        {31, "25 Coins"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlayerProgression::season_reward_label(PlayerProgression::season_reward_definition(c.level)), c.label)
            << c.level;
    }
    // The parts come in a fixed order, coins, diamonds, entitlements, joined by " + ", and the id
    // "a_b" turns into "A B".
    EXPECT_EQ(PlayerProgression::season_reward_label({{"coins", 5}, {"diamonds", 2}, {"entitlements", {"a_b"}}}),
              "5 Coins + 2 Diamonds + A B");
    std::int64_t coins = 0, diamonds = 0, fixed = 0, choices = 0;
    for (std::int64_t level = 1; level <= 30; ++level) {
        const Json d = PlayerProgression::season_reward_definition(level);
        // A definition leaves out what it does not pay, so missing amounts are read as 0.
        coins += Dict::get_int(d, "coins", 0);
        diamonds += Dict::get_int(d, "diamonds", 0);
        fixed += static_cast<std::int64_t>(Dict::get_array(d, "entitlements").size());
        choices += Dict::has(d, "choices") ? 1 : 0;
    }
    // Level 3 pays 150 and 21 levels pay the default 25: 150 + 525 = 675. The other eight pay no
    // coins.
    EXPECT_EQ(coins, 675);
    EXPECT_EQ(diamonds, 15);
    // One entitlement each at levels 1, 10 and 15 and two at level 30; the choice levels 5 and 20
    // are not counted here.
    EXPECT_EQ(fixed, 5);
    EXPECT_EQ(choices, 2);
    EXPECT_EQ(PlayerProgression::season_reward_definition(20)["choices"],
              Json({"shield_foundry_human", "shield_foundry_dwarf", "shield_foundry_elf", "shield_foundry_orc"}));
}

TEST_F(ProfileTracks, JourneyClaims) {
    // 30 * 125 = 3750 XP reaches the top level exactly. The title is one of the two rewards of
    // level 30 and is already owned.
    PlayerProgression profile = with({{"season_xp", 30 * 125}, {"entitlements", {{"title_foundry_uprising", true}}}});
    EXPECT_EQ(profile.claim_season_reward(0), Json({{"applied", false}, {"error", "unknown_season_level"}}));
    EXPECT_EQ(profile.claim_season_reward(31), Json({{"applied", false}, {"error", "unknown_season_level"}}));

    // A claim without a choice takes nothing; it returns the options, and the level can still be
    // claimed.
    const Json required = profile.claim_season_reward(5);
    EXPECT_EQ(required, Json({{"applied", false},
                              {"error", "season_reward_choice_required"},
                              {"choices", {"banner_foundry_human", "banner_foundry_dwarf", "banner_foundry_elf",
                                           "banner_foundry_orc"}}}));
    // The choice must match exactly, capitals included, unlike the choice of the daily supply.
    EXPECT_EQ(profile.claim_season_reward(5, "BANNER_FOUNDRY_ELF")["error"], "season_reward_choice_required");
    const Json chosen = profile.claim_season_reward(5, "banner_foundry_elf");
    EXPECT_EQ(chosen["applied"], true);
    EXPECT_EQ(chosen["entitlements_granted"], Json({"banner_foundry_elf"}));
    EXPECT_EQ(chosen["reward_id"], "season:" + std::string(PlayerProgression::SEASON_ID) + ":level:5");
    EXPECT_EQ(profile.claim_season_reward(5, "banner_foundry_elf"),
              Json({{"applied", false}, {"duplicate", true}, {"error", "season_reward_already_claimed"}}));

    const Json top = profile.claim_season_reward(30);
    // The claim applies even though part of it is owned; the result names only what is new.
    EXPECT_EQ(top["entitlements_granted"], Json({"victory_effect_foundry"}));  // the title was held already
    EXPECT_EQ(profile.entitlements().count("victory_effect_foundry"), 1U);
    EXPECT_EQ(profile.claim_season_reward(3)["coins_gained"], 150);
    EXPECT_EQ(profile.claim_season_reward(25)["diamonds_gained"], 10);
    const Json doc = stored();
    // Claimed levels are stored as an object keyed by the level as text, not as a list of numbers.
    EXPECT_EQ(doc["season_claimed_levels"], Json({{"25", true}, {"3", true}, {"30", true}, {"5", true}}));
    // The first journal entry is the successful level 5 claim, so the refused attempts before it
    // left no entry.
    EXPECT_EQ(doc["reward_journal"][0]["metadata"],
              Json({{"choice_id", "banner_foundry_elf"}, {"level", 5}, {"season_id", PlayerProgression::SEASON_ID}}));

    const Json entries = profile.season_journey_entries();
    ASSERT_EQ(entries.size(), 30U);
    // Entries start at level 1, so index 4 is level 5.
    EXPECT_EQ(entries[4]["claimed"], true);
    EXPECT_EQ(entries[4]["claimable"], false);
    EXPECT_EQ(entries[0]["claimable"], true);
    EXPECT_EQ(entries[29]["required_xp"], 3750);
    EXPECT_EQ(entries[29]["reward_label"], "Victory Effect Foundry + Title Foundry Uprising");
}

TEST_F(ProfileTracks, JourneyLocksBySeasonXpAndStartsOverEachSeason) {
    // One XP short of level 2, which needs 2 * 125 = 250, while level 1 at 125 is open.
    PlayerProgression profile = with({{"season_xp", 249}});
    EXPECT_EQ(profile.claim_season_reward(2),
              Json({{"applied", false}, {"error", "season_level_locked"}, {"required_xp", 250}}));
    ASSERT_EQ(profile.claim_season_reward(1)["applied"], true);
    EXPECT_EQ(profile.claim_season_reward(1)["duplicate"], true);

    profile.adopt_signed_season("season_next");
    // The last argument is season XP. 125 is the full price of level 1, so the claim does not rely
    // on XP from the season before.
    profile._apply_reward("xp", 0, 0, "test", Json::object(), 125);
    const Json again = profile.claim_season_reward(1);
    EXPECT_EQ(again["applied"], true);
    // The new season id in the reward id keeps this claim apart from the one made for the same
    // level before.
    EXPECT_EQ(again["reward_id"], "season:season_next:level:1");
    EXPECT_EQ(again["entitlements_granted"], Json::array());  // the icon stays from the last season
}

TEST_F(ProfileTracks, RoadPaysEachCommandLevelOnce) {
    // Level 3 starts at 50 + 70 = 120 command XP, so this is one short.
    PlayerProgression profile = with({{"command_xp", 119}});
    // Not every command level has a reward; level 4 is unknown to the road, whatever the XP.
    EXPECT_EQ(profile.claim_velkane_road_reward(4), Json({{"applied", false}, {"error", "unknown_velkane_level"}}));
    EXPECT_EQ(profile.claim_velkane_road_reward(3),
              Json({{"applied", false}, {"error", "velkane_level_locked"}, {"required_level", 3}}));
    // The second argument is command XP: 119 + 1 = 120 opens level 3.
    profile._apply_reward("xp", 1, 0, "test", Json::object());
    const Json paid = profile.claim_velkane_road_reward(3);
    EXPECT_EQ(paid["applied"], true);
    EXPECT_EQ(paid["coins_gained"], 75);
    EXPECT_EQ(paid["reward_id"], "velkane_road:level:3");
    EXPECT_EQ(paid["saved"], true);
    // A repeated claim is reported as a duplicate and pays nothing, so the coins stay at 75.
    const Json again = profile.claim_velkane_road_reward(3);
    EXPECT_EQ(again["duplicate"], true);
    EXPECT_EQ(again["saved"], true);
    EXPECT_EQ(profile.coins(), 75);
    // The last journal entry is still the paid claim; the duplicate added none.
    EXPECT_EQ(profile.reward_journal().back()["metadata"], Json({{"title", "Field Supplies"}, {"velkane_level", 3}}));

    const Json entries = profile.velkane_road_entries();
    ASSERT_EQ(entries.size(), 5U);
    // Index 1 is level 3: the list holds just the five levels that pay, not one entry for each
    // command level.
    EXPECT_EQ(entries[1], Json({{"level", 3},
                                {"title", "Field Supplies"},
                                {"coins", 75},
                                {"unlocked", true},
                                {"claimed", true},
                                {"reward_id", "velkane_road:level:3"}}));
    EXPECT_EQ(entries[0]["claimed"], false);
    EXPECT_EQ(entries[2]["unlocked"], false);
    EXPECT_EQ(entries[3]["title"], "Commander's Reserve");
}

}  // namespace
}  // namespace qv
