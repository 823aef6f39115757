// VELKANE HQ: the frame and its tabs, the HQ art slots, TODAY (reveals,
// supply, orders and rerolls), SEASON paging and claims with the faction
// choice, the ROAD and its in-place refresh, history and the header strip.
#include <gtest/gtest.h>

#include <functional>

#include "tests/ui/frontend/hq_fixture.hpp"
#include "ui/frontend/main_menu_hq_parts.hpp"
#include "ui/kit/texture_rect.hpp"

namespace qv {
namespace {

using test::HqFixture;

// Builds one daily order with a target of 1. The claimable flag is derived, so order(0, true,
// false) stands at 1 of 1 and can be claimed, while order(2, true, true) is finished but no longer
// claimable. The id ends up in button names such as MissionClaim_order_0, whereas the reroll
// buttons are named by the slot number alone.
Json order(int slot, bool complete, bool claimed) {
    return Json{{"id", "order_" + std::to_string(slot)},
                {"slot_index", slot},
                {"title", "Win a battle"},
                {"progress", complete ? 1 : 0},
                {"target", 1},
                {"coins", 40},
                {"season_xp", 60},
                {"claimed", claimed},
                {"claimable", complete && !claimed}};
}

// The season's 30 levels at a season level: level 8 gives diamonds, 5 and
// 20 a faction choice, levels 1, 10 and 30 a cosmetic, the others coins.
Json journey(int season_level) {
    // Entries go in by ascending level, so index n holds level n + 1. Tests that edit an entry
    // rely on this.
    Json out = Json::array();
    for (int level = 1; level <= 30; ++level) {
        Json reward = Json::object();
        if (level == 8) {
            reward["diamonds"] = 10;
        } else if (level == 5 || level == 20) {
            // The full cosmetic id doubles as the suffix of the popup's button name, so changing a
            // prefix here also changes names such as SeasonChoice_banner_foundry_dwarf.
            const std::string prefix = level == 5 ? "banner_foundry_" : "shield_foundry_";
            reward["choices"] = Json::array({prefix + "human", prefix + "dwarf", prefix + "elf", prefix + "orc"});
        } else if (level == 1 || level == 10 || level == 30) {
            reward["cosmetic_id"] = "trim_" + std::to_string(level);
        } else {
            reward["coins"] = 25 * level;
        }
        // With nothing claimed yet, claimable equals unlocked. A test that marks a level as
        // claimed must clear claimable itself, because the two are stored separately and not
        // recomputed.
        out.push_back(Json{{"level", level},
                           {"unlocked", level <= season_level},
                           {"claimed", false},
                           {"claimable", level <= season_level},
                           {"reward", reward},
                           {"reward_label", "Reward " + std::to_string(level)}});
    }
    return out;
}

// Builds the five road milestones from two parallel arrays, which must keep the same length and
// order. A level counts as unlocked once it is reached: road(4) opens milestones 2 and 3 and
// leaves 5, 8 and 10 locked.
Json road(int command_level) {
    const int levels[] = {2, 3, 5, 8, 10};
    const int coins[] = {50, 75, 150, 250, 500};
    Json out = Json::array();
    for (int i = 0; i < 5; ++i) {
        out.push_back(Json{{"level", levels[i]},
                           {"title", "Milestone " + std::to_string(levels[i])},
                           {"coins", coins[i]},
                           {"unlocked", command_level >= levels[i]},
                           {"claimed", false}});
    }
    return out;
}

// Walks the tree depth first, calling fn on the control itself before its children. Hidden buttons
// are visited too, so the caller has to filter them.
void each_button(Control& c, const std::function<void(Button&)>& fn) {
    if (auto* b = dynamic_cast<Button*>(&c)) fn(*b);
    for (const auto& child : c.children()) each_button(*child, fn);
}

TEST(MainMenuHq, UnknownTabOpensTodayAndTabsCarryTheirArt) {
    HqFixture f;
    f.open("bogus");
    EXPECT_EQ(f.menu->_velkane_tab_id, "today");
    Button* today = f.button("VelkaneTabToday");
    // An ASSERT rather than an EXPECT, because the next lines dereference the pointer and the test
    // must stop if the tab is absent.
    ASSERT_NE(today, nullptr);
    // The open tab is disabled and gold; the others stay enabled and dark. Later checks read the
    // disabled flag as the mark of the current tab.
    EXPECT_TRUE(today->disabled);
    EXPECT_EQ(today->get_meta("button_tone"), "gold");
    EXPECT_EQ(f.button("VelkaneTabRoad")->get_meta("button_tone"), "dark");
    EXPECT_FALSE(f.button("VelkaneTabRoad")->disabled);
    EXPECT_EQ(f.button("VelkaneTabRoad")->get_meta("velkane_art_slot"), "road");
    // The region is x, y, width, height in a grid of 362 pixel cells, so the road art is column 0,
    // row 1.
    EXPECT_EQ(f.button("VelkaneTabRoad")->get_meta("velkane_art_region"), Json::array({0, 362, 362, 362}));
    EXPECT_NE(f.part("VelkanePageToday"), nullptr);
    // An unknown slot shows cell (0, 0); the five tabs have their own cells.
    EXPECT_EQ(MainMenu::_velkane_art_region("nope").y, 0.0f);
    EXPECT_EQ(MainMenu::_velkane_art_region("locked_medal").x, 3 * 362.0f);
    // Stale sub-page ids fall back to their defaults at the next build.
    f.menu->_velkane_compete_subpage = "clan";
    // Both stale values are names of tabs, not of sub-pages. The rebuild runs with TODAY open, so
    // the fallback does not depend on the season or compete page being shown.
    f.menu->_velkane_season_subpage = "road";
    f.rebuild();
    EXPECT_EQ(f.menu->_velkane_compete_subpage, "trial");
    EXPECT_EQ(f.menu->_velkane_season_subpage, "objectives");
    // A tab press rebuilds at the end of the frame; an unknown id is ignored.
    f.menu->_on_velkane_tab_selected("shop");
    // Rebuilds are deferred, so a frame has to pass first; without it the check below would hold
    // even if the unknown id had been accepted.
    f.frame();
    EXPECT_EQ(f.menu->_velkane_tab_id, "today");
    f.press("VelkaneTabSeason");
    EXPECT_EQ(f.menu->_velkane_tab_id, "season");
    EXPECT_TRUE(f.button("VelkaneTabSeason")->disabled);
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{f.menu->_velkane_screen});
}

TEST(MainMenuHq, EveryHqButtonIsAtLeast48PixelsHigh) {
    for (const std::string tab : {"today", "season", "road", "compete", "clan"}) {
        // A new fixture per tab keeps state from one tab out of the next. The orders, journey and
        // road are filled in so that the pages have claim and reroll buttons to measure.
        HqFixture f;
        f.hub.daily_orders = Json::array({order(0, true, false), order(1, false, false)});
        f.hub.journey = journey(6);
        f.hub.road = road(4);
        f.open(tab);
        int seen = 0;
        each_button(*f.menu->_velkane_screen, [&](Button& b) {
            if (!b.is_visible_in_tree()) return;
            ++seen;
            EXPECT_GE(b.rect().h, hq::MIN_BUTTON_HEIGHT) << tab << " " << b.name;
        });
        // Keeps the test from passing on an empty page: with five tabs in the frame, a count above
        // five needs at least one further visible button.
        EXPECT_GT(seen, 5) << tab;
    }
}

TEST(MainMenuHq, TodayFollowsTheReveals) {
    struct Case {
        Json reveals;
        // The expected result: whether the supply card exists, whether the orders section exists,
        // and whether the lock text takes their place. In the second row supply is shown and
        // orders are not, yet no lock text is expected.
        bool supply, orders, locked;
    };
    const Case cases[] = {
        // A new profile, and one battle on a profile younger than a day.
        {Json{{"daily_supply", false}, {"missions", false}}, false, false, true},
        // One battle, a day later.
        {Json{{"daily_supply", true}, {"missions", false}}, true, false, false},
        // From the second battle on.
        {Json{{"daily_supply", true}, {"missions", true}}, true, true, false},
        // Missing reveals count as revealed.
        {Json::object(), true, true, false},
    };
    for (const Case& c : cases) {
        HqFixture f;
        // No matches_completed is given, so the lock text counts from zero battles and asks for 2
        // more.
        f.hub.attention = Json{{"reveals", c.reveals}};
        f.open();
        EXPECT_EQ(f.part("DailySupplyCard") != nullptr, c.supply) << c.reveals.dump();
        EXPECT_EQ(f.part("DailyMissionsSection") != nullptr, c.orders) << c.reveals.dump();
        // The fixture's text() gives "<missing>" for a part that does not exist, which lets one
        // comparison cover both the locked and the unlocked cases.
        EXPECT_EQ(f.text("VelkaneTodayLocked"),
                  c.locked ? "DAILY ORDERS UNLOCK AFTER 2 MORE BATTLES" : std::string("<missing>"));
    }
}

TEST(MainMenuHq, AnOrderCalledReadyCanBeClaimedAndTheLockNamesTheBattlesLeft) {
    // After the first battle on a new profile: orders not yet revealed, one already complete.
    HqFixture f;
    // Both reveals are off, which alone would show the lock. The claimable count of 1 in the
    // profile must win over them, otherwise a finished order could be announced but not reached.
    f.hub.attention = Json{{"matches_completed", 1}, {"reveals", {{"daily_supply", false}, {"missions", false}}}};
    f.hub.profile = Json{{"daily_missions_claimable", 1}};
    f.open();
    EXPECT_NE(f.part("DailyMissionsSection"), nullptr);
    EXPECT_EQ(f.part("VelkaneTodayLocked"), nullptr);
    // Nothing to claim yet: the lock says how many battles remain.
    f.hub.profile = Json::object();
    f.rebuild();
    // Two battles are needed and one is done, so 2 - 1 = 1 remains and the text switches to the
    // singular BATTLE.
    EXPECT_EQ(f.text("VelkaneTodayLocked"), "DAILY ORDERS UNLOCK AFTER 1 MORE BATTLE");
}

TEST(MainMenuHq, DailySupplyClaimsOnceAndARefusalShowsTheUnchangedState) {
    HqFixture f;
    f.open();
    EXPECT_EQ(f.text("DailySupplyStatus"), "ONE FREE CHOICE");
    Button* coins = f.button("DailySupply_coins");
    EXPECT_EQ(coins->text, "80 Coins");
    EXPECT_EQ(coins->get_meta("velkane_art_slot"), "coin_pouch");
    EXPECT_EQ(f.button("DailySupply_diamonds")->get_meta("velkane_art_slot"), "diamond_chest");
    EXPECT_EQ(f.button("DailySupply_cosmetic_trial")->get_meta("velkane_art_slot"), "cosmetic_chest");
    f.press("DailySupply_coins");
    // The sound tells the outcomes apart throughout these tests: "confirm" for an accepted action,
    // "click" for a refused one.
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    EXPECT_EQ(f.text("DailySupplyStatus"), "COLLECTED TODAY");
    for (const char* id : {"DailySupply_coins", "DailySupply_diamonds", "DailySupply_cosmetic_trial"}) {
        EXPECT_TRUE(f.button(id)->disabled);
        EXPECT_EQ(f.button(id)->get_meta("button_tone"), "grey");
    }
    // A page built before the supply was collected elsewhere: the claim is refused.
    f.hub.supply["free_available"] = true;
    // The order of these steps matters. The rebuild must happen while the supply is free so that
    // the buttons come up enabled; the hub is changed afterwards, leaving the page out of date.
    // Changing the hub first would build disabled buttons and leave no claim to refuse.
    f.rebuild();
    f.hub.supply["free_available"] = false;
    f.press("DailySupply_diamonds");
    EXPECT_EQ(f.sounds.calls.back(), "click");
    // After the refusal the page shows the hub's state again, not the one it was built from.
    EXPECT_EQ(f.text("DailySupplyStatus"), "COLLECTED TODAY");
}

TEST(MainMenuHq, OrdersRerollCaptionsFollowTheRerollsLeft) {
    struct Case {
        Json profile;
        std::string header, caption;
        bool enabled;
    };
    // The rows cover a free reroll, a paid one that is 10 coins short (40 against 50), a paid one
    // with exactly the price in hand, which is enough, and none left, where 500 coins do not help
    // and the missing cost is shown as 0.
    const Case cases[] = {
        {Json{{"daily_mission_rerolls_remaining", 1}, {"coins", 0}}, "1 FREE REROLL", "↻ FREE", true},
        {Json{{"daily_mission_rerolls_remaining", 0},
              {"daily_mission_paid_rerolls_remaining", 2},
              {"daily_mission_next_reroll_cost", 50},
              {"coins", 40}},
         "EXTRA 50 COINS", "↻ 50", false},
        {Json{{"daily_mission_rerolls_remaining", 0},
              {"daily_mission_paid_rerolls_remaining", 2},
              {"daily_mission_next_reroll_cost", 50},
              {"coins", 50}},
         "EXTRA 50 COINS", "↻ 50", true},
        {Json{{"daily_mission_rerolls_remaining", 0}, {"daily_mission_paid_rerolls_remaining", 0}, {"coins", 500}},
         "REROLLS USED", "↻ 0", false},
    };
    for (const Case& c : cases) {
        HqFixture f;
        f.hub.profile = c.profile;
        // Slot 0 complete but unclaimed, slot 1 open, slot 2 claimed.
        f.hub.daily_orders = Json::array({order(0, true, false), order(1, false, false), order(2, true, true)});
        f.open();
        EXPECT_EQ(f.text("DailyMissionsRerolls"), c.header);
        // Slot 0 is complete and slot 1 is not, yet both follow the same reroll rule: completing
        // an order does not block its reroll.
        for (int slot : {0, 1}) {
            Button* reroll = f.button("MissionReroll_" + std::to_string(slot));
            EXPECT_EQ(reroll->text, c.caption) << c.header;
            EXPECT_EQ(reroll->disabled, !c.enabled) << c.header << " slot " << slot;
        }
        EXPECT_EQ(f.text("MissionClaim_order_2"), "CLAIMED");
        EXPECT_TRUE(f.button("MissionClaim_order_2")->disabled);
        // A claimed order cannot be rerolled, even in the rows where the other slots can.
        EXPECT_TRUE(f.button("MissionReroll_2")->disabled);
        EXPECT_FALSE(f.button("MissionClaim_order_0")->disabled);
        EXPECT_EQ(f.button("MissionClaim_order_0")->get_meta("button_tone"), "green");
        EXPECT_TRUE(f.button("MissionClaim_order_1")->disabled);
        EXPECT_EQ(f.part("MissionOrderArt_1")->get_meta("velkane_art_slot"), "order_seal_green");
    }
}

TEST(MainMenuHq, OrderClaimsAndRerollsCallTheHubAndRebuild) {
    HqFixture f;
    f.hub.profile = {{"daily_mission_rerolls_remaining", 1}};
    f.hub.daily_orders = Json::array({order(0, true, false), order(1, false, false)});
    f.open();
    f.press("MissionClaim_order_0");
    // The fixture's hub logs each claim or reroll as the method name and its arguments joined by
    // colons, so this checks that the order id was passed on unchanged.
    EXPECT_EQ(f.hub.calls.back(), "claim_daily_mission:order_0");
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    EXPECT_EQ(f.text("MissionClaim_order_0"), "CLAIMED");
    f.press("MissionReroll_1");
    EXPECT_EQ(f.hub.calls.back(), "reroll_daily_mission:1:false");
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    // The free reroll is used: a second free reroll is refused by the hub with a click.
    f.menu->_on_reroll_daily_mission(1, false);
    EXPECT_EQ(f.sounds.calls.back(), "click");
}

TEST(MainMenuHq, SeasonObjectivesPageTwoAtATime) {
    HqFixture f;
    // Three objectives at two per page make two pages, with the last one holding a single entry.
    // That makes claiming it the case that empties a page.
    for (int i = 0; i < 3; ++i) {
        f.hub.weekly.push_back(Json{{"id", "w" + std::to_string(i)},
                                    {"description", "Objective " + std::to_string(i)},
                                    {"progress", 3},
                                    {"target", 3},
                                    {"claimed", false},
                                    {"claimable", true}});
    }
    f.open("season");
    EXPECT_NE(f.button("WeeklyMissionClaim_w0"), nullptr);
    EXPECT_NE(f.button("WeeklyMissionClaim_w1"), nullptr);
    EXPECT_EQ(f.button("WeeklyMissionClaim_w2"), nullptr);
    EXPECT_EQ(f.text("SeasonObjectivesPageText"), "OBJECTIVES 1/2");
    EXPECT_TRUE(f.button("SeasonObjectivesPrevious")->disabled);
    f.press("SeasonObjectivesNext");
    EXPECT_EQ(f.text("SeasonObjectivesPageText"), "OBJECTIVES 2/2");
    EXPECT_TRUE(f.button("SeasonObjectivesNext")->disabled);
    EXPECT_NE(f.button("WeeklyMissionClaim_w2"), nullptr);
    f.press("WeeklyMissionClaim_w2");
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    // Two left on one page: the stored page falls back and the step row goes.
    EXPECT_EQ(f.menu->_velkane_season_objective_page, 0);
    EXPECT_EQ(f.part("SeasonObjectivesSteps"), nullptr);
    EXPECT_NE(f.button("WeeklyMissionClaim_w0"), nullptr);
}

TEST(MainMenuHq, RewardTrackPagesClaimsAndArt) {
    HqFixture f;
    f.hub.journey = journey(8);
    // Index 1 is level 2. Both flags change together, because journey(8) has already set claimable
    // for it.
    f.hub.journey[1]["claimed"] = true;  // level 2
    f.hub.journey[1]["claimable"] = false;
    f.enter();
    // Set after enter and before open, so that the season tab is built with the rewards instead of
    // its default objectives.
    f.menu->_velkane_season_subpage = "rewards";
    f.open("season");
    EXPECT_EQ(f.text("SeasonRewardsPageText"), "REWARDS 1–5 / 30");
    EXPECT_TRUE(f.button("SeasonRewardsPrevious")->disabled);
    EXPECT_EQ(f.text("SeasonLevel_1"), "CLAIM");
    EXPECT_EQ(f.button("SeasonLevel_1")->get_meta("button_tone"), "green");
    EXPECT_EQ(f.text("SeasonLevel_2"), "✓");
    EXPECT_TRUE(f.button("SeasonLevel_2")->disabled);
    EXPECT_EQ(f.part("SeasonRewardArt_1")->get_meta("velkane_art_slot"), "cosmetic_chest");
    EXPECT_EQ(f.part("SeasonRewardArt_3")->get_meta("velkane_art_slot"), "coin_pouch");
    // Thirty levels at five per page give six pages, so five presses lead from the first to the
    // last, levels 26 to 30.
    for (int page = 1; page < 6; ++page) f.press("SeasonRewardsNext");
    EXPECT_EQ(f.text("SeasonRewardsPageText"), "REWARDS 26–30 / 30");
    EXPECT_TRUE(f.button("SeasonRewardsNext")->disabled);
    // Level 30 gives a cosmetic, but at season level 8 it is locked, and the locked medal replaces
    // the art for the reward kind.
    EXPECT_EQ(f.part("SeasonRewardArt_30")->get_meta("velkane_art_slot"), "locked_medal");
    EXPECT_TRUE(f.button("SeasonLevel_30")->disabled);
    // A locked season level keeps the CLAIM caption and is merely disabled, unlike the road, where
    // a locked milestone shows its level.
    EXPECT_EQ(f.text("SeasonLevel_30"), "CLAIM");
    // A page beyond the last shows the last.
    f.menu->_velkane_season_reward_page = 40;
    f.rebuild();
    EXPECT_EQ(f.text("SeasonRewardsPageText"), "REWARDS 26–30 / 30");
    // The last page is index 5, so four steps back reach index 1, levels 6 to 10. Were the presses
    // counted from the stored 40, the page would still be the last one, so this also shows that
    // the out-of-range value does not linger.
    f.press("SeasonRewardsPrevious");
    f.press("SeasonRewardsPrevious");
    f.press("SeasonRewardsPrevious");
    f.press("SeasonRewardsPrevious");
    EXPECT_EQ(f.text("SeasonRewardsPageText"), "REWARDS 6–10 / 30");
    // Level 8 equals the season level and counts as unlocked, so its diamond art shows; level 9 is
    // one above and gets the medal although its reward is coins.
    EXPECT_EQ(f.part("SeasonRewardArt_8")->get_meta("velkane_art_slot"), "diamond_chest");
    EXPECT_EQ(f.part("SeasonRewardArt_9")->get_meta("velkane_art_slot"), "locked_medal");
}

TEST(MainMenuHq, AChoiceLevelOpensTheFactionPopupFirst) {
    HqFixture f;
    f.hub.journey = journey(6);
    f.enter();
    f.menu->_velkane_season_subpage = "rewards";
    f.open("season");
    // Both counts are taken after the page is open, so the comparisons below measure the press
    // alone. Opening the popup must neither call the hub nor play a sound, since nothing has been
    // claimed yet.
    const auto calls = f.hub.calls.size();
    const auto sounds = f.sounds.calls.size();
    f.press("SeasonLevel_5");
    EXPECT_EQ(f.hub.calls.size(), calls);
    EXPECT_EQ(f.sounds.calls.size(), sounds);
    Control* popup = f.menu->find("SeasonChoicePopup");
    ASSERT_NE(popup, nullptr);
    // The caption is the last part of the cosmetic id in capitals: banner_foundry_dwarf becomes
    // DWARF.
    EXPECT_EQ(f.in<Button>(popup, "SeasonChoice_banner_foundry_dwarf")->text, "DWARF");
    f.in<Button>(popup, "SeasonChoiceClose")->press();
    // The button's own press() is used here, so the test runs the frame itself before looking for
    // the popup's removal.
    f.frame();
    EXPECT_EQ(f.menu->find("SeasonChoicePopup"), nullptr);
    // Closing the popup without a choice must leave the level claimable, so the same button can be
    // pressed again.
    EXPECT_FALSE(f.button("SeasonLevel_5")->disabled);
    f.press("SeasonLevel_5");
    static_cast<Button*>(f.menu->find("SeasonChoice_banner_foundry_elf"))->press();
    f.frame();
    // The claim carries both the level and the chosen id, which is how the hub learns which of the
    // four rewards to give.
    EXPECT_EQ(f.hub.calls.back(), "claim_season_reward:5:banner_foundry_elf");
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    EXPECT_EQ(f.menu->find("SeasonChoicePopup"), nullptr);
    EXPECT_EQ(f.text("SeasonLevel_5"), "✓");
}

TEST(MainMenuHq, RoadClaimsFlipInPlaceAndTheSummaryFollows) {
    HqFixture f;
    f.hub.profile = {{"command_level", 4}, {"coins", 100}};
    f.hub.road = road(4);
    f.open("road");
    EXPECT_EQ(f.text("VelkaneRoadClaim_2"), "CLAIM");
    EXPECT_EQ(f.text("VelkaneRoadClaim_3"), "CLAIM");
    for (int level : {5, 8, 10}) {
        EXPECT_EQ(f.text("VelkaneRoadClaim_" + std::to_string(level)), "LV " + std::to_string(level));
        EXPECT_TRUE(f.button("VelkaneRoadClaim_" + std::to_string(level))->disabled);
        EXPECT_EQ(f.part("VelkaneRoadArt_" + std::to_string(level))->get_meta("velkane_art_slot"), "locked_medal");
    }
    EXPECT_EQ(f.part("VelkaneRoadArt_2")->get_meta("velkane_art_slot"), "coin_pouch");
    EXPECT_EQ(f.menu->_velkane_summary_label->text.find("LV 4  /  100 COINS"), 0u);
    // Rebuild count and button pointer are both taken before the claim. An equal count and the
    // same pointer afterwards show that the existing button was updated and not replaced; this is
    // also what keeps the claim pointer valid for the checks that follow.
    const int rebuilds = f.menu->progression_rebuild_count;
    Button* claim = f.button("VelkaneRoadClaim_2");
    claim->press();
    f.frame();
    EXPECT_EQ(f.menu->progression_rebuild_count, rebuilds);
    EXPECT_EQ(f.button("VelkaneRoadClaim_2"), claim);
    EXPECT_EQ(claim->text, "CLAIMED");
    EXPECT_TRUE(claim->disabled);
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    // Milestone 2 pays 50 coins: 100 + 50 = 150. The header must follow the claim even though the
    // page is not rebuilt.
    EXPECT_EQ(f.menu->_velkane_summary_label->text.find("LV 4  /  150 COINS"), 0u);
    // A repeat is refused with a click and the buttons stay as they are.
    f.menu->_on_claim_velkane_reward(2);
    EXPECT_EQ(f.sounds.calls.back(), "click");
    EXPECT_EQ(claim->text, "CLAIMED");
    // Rebuilt on another tab, the refresh skips the replaced page's buttons.
    f.press("VelkaneTabToday");
    // The list of reward controls points at buttons of the road page. It must be emptied when that
    // page is replaced, or the refresh below would touch destroyed buttons. From here on the claim
    // pointer must not be used either.
    EXPECT_TRUE(f.menu->_velkane_reward_controls.empty());
    // No check follows: the point is that the refresh runs through without the road page.
    f.menu->_refresh_progression_ui();
}

TEST(MainMenuHq, HistoryShowsOneRecapAndItsBadge) {
    HqFixture f;
    f.hub.recaps = Json::array({Json{{"season_id", "season_zero_foundry_uprising"},
                                     {"peak_division", "gold"},
                                     {"peak_league_points", 1240},
                                     {"wins", 12},
                                     {"matches", 30},
                                     {"favorite_faction_id", "elf"},
                                     {"best_trial_score", 880},
                                     {"earned_badge_id", "season_badge_gold"}}});
    f.enter();
    f.menu->_velkane_season_subpage = "history";
    f.open("season");
    // The title comes from the season id: season_zero_foundry_uprising is shown as FOUNDRY
    // UPRISING. With a single recap the counter reads 1/1 and there is no row for stepping.
    EXPECT_EQ(f.text("SeasonRecapTitle"), "FOUNDRY UPRISING COMPLETE  •  1/1");
    EXPECT_EQ(f.text("SeasonRecapPeak"), "PEAK GOLD (1240 LP)  •  12 WINS / 30 MATCHES");
    EXPECT_EQ(f.part("SeasonHistorySteps"), nullptr);
    EXPECT_EQ(f.text("SeasonRecapEquip_0"), "EQUIP EARNED BADGE");
    f.press("SeasonRecapEquip_0");
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    EXPECT_EQ(f.text("SeasonRecapEquip_0"), "EQUIPPED");
    EXPECT_TRUE(f.button("SeasonRecapEquip_0")->disabled);
    // Online the request is pending: confirm at once, the old state shown.
    f.hub.competitive = Json::object();
    f.hub.services_online = true;
    f.rebuild();
    f.press("SeasonRecapEquip_0");
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    // While the request is pending the caption must not change to EQUIPPED, since the hub has not
    // yet reported the badge as worn.
    EXPECT_EQ(f.text("SeasonRecapEquip_0"), "EQUIP EARNED BADGE");
}

TEST(MainMenuHq, HeaderStripTextsFallbacksAndEmphasis) {
    HqFixture f;
    f.open();
    // With an empty profile and header, each text has a fallback: level 1, zero balances, and
    // totals of 3 orders and 30 season levels.
    EXPECT_EQ(f.menu->_velkane_summary_label->text,
              "LV 1  /  0 COINS  /  0 DIA  /  ORDERS 0/3  /  SEASON 0/30");
    EXPECT_EQ(f.menu->_competitive_identity_label->text, "GUEST / OFFLINE");
    EXPECT_EQ(f.menu->_competitive_pending_label->text, "LP SYNCED");
    EXPECT_EQ(f.menu->_competitive_ad_label->text, "ADS OFF");
    EXPECT_EQ(f.menu->_competitive_season_label->text, "SEASON ENDED");
    EXPECT_EQ(f.menu->_competitive_pending_label->font_color(), UiKit::TEXT_DIM);
    f.hub.header = {{"pending_text", "PENDING 30 LP"}, {"pending_lp", 30}, {"season_text", "SEASON 2D"},
                    {"season_ending_soon", true}, {"coins_text", "12.5K"}, {"identity_network_text", "LINKED / ONLINE"}};
    // The header strip is refreshed without a page rebuild, so both texts and colours must be set
    // again on labels that already exist: pending LP and a season about to end turn theirs gold.
    f.menu->_refresh_progression_ui();
    EXPECT_EQ(f.menu->_competitive_pending_label->text, "PENDING 30 LP");
    EXPECT_EQ(f.menu->_competitive_pending_label->font_color(), UiKit::GOLD);
    EXPECT_EQ(f.menu->_competitive_season_label->font_color(), UiKit::GOLD);
    EXPECT_EQ(f.menu->_competitive_identity_label->text, "LINKED / ONLINE");
    // The hub's ready-made coins text replaces the plain number. Searching for a part of the line
    // keeps this check independent of the other entries.
    EXPECT_NE(f.menu->_velkane_summary_label->text.find("12.5K COINS"), std::string::npos);
}

TEST(MainMenuHq, AuthorityNamesAreCleanedAndCut) {
    // U+202E reverses the direction of the text after it and \x07 is a control character; both are
    // dropped and the visible letters stay in order.
    EXPECT_EQ(hq::shown_name(Json("Iron\u202EVek\x07")), "IronVek");
    // The limit is 24 characters including the ellipsis: 26 letters are cut to 23 plus the
    // ellipsis, while the 24 letters in the next check fit exactly and stay whole.
    EXPECT_EQ(hq::shown_name(Json("abcdefghijklmnopqrstuvwxyz")), "abcdefghijklmnopqrstuvw…");
    EXPECT_EQ(hq::shown_name(Json("abcdefghijklmnopqrstuvwx")), "abcdefghijklmnopqrstuvwx");
    // A value that is not a string gives an empty name; the number is not converted to text.
    EXPECT_EQ(hq::shown_name(Json(42)), "");
}

}  // namespace
}  // namespace qv
