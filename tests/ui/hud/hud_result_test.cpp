// The result overlay: outcomes, reward lines and the four tabs.
#include <gtest/gtest.h>

#include "tests/ui/hud/hud_fixture.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {
namespace {

using test::HudRig;

// A winner index of -1 means a draw, and other indices are shown counted from 1, so winner 2 reads
// as Player 3. Each case gets its own rig because a HUD keeps the first outcome it is given.
TEST(HudResultTest, VictoryDrawAndDefeat) {
    struct Case {
        bool won;
        std::int64_t winner;
        const char* title;
        glm::vec4 color;
        const char* sub;  // empty: hidden
    };
    const Case cases[] = {{true, 0, "VICTORY!", UiKit::GOLD, ""},
                          {false, -1, "DRAW", UiKit::TEXT, ""},
                          {false, 2, "DEFEAT", UiKit::DANGER, "Player 3 wins"}};
    for (const Case& c : cases) {
        HudRig rig;
        MatchHud& hud = rig.build();
        EXPECT_FALSE(hud._result_panel->visible);
        const std::size_t clicks = rig.clicks();
        hud.show_result(c.won, c.winner, test::match_snapshot(3, 50));
        EXPECT_EQ(rig.clicks(), clicks);  // tab changes make no sound
        EXPECT_TRUE(hud._result_panel->visible);
        EXPECT_EQ(hud._result_title->text, c.title);
        EXPECT_EQ(hud._result_title->color_overrides.at("font_color"), c.color);
        // Wrapping the expected text in std::string makes this a comparison of contents. Comparing
        // the two char pointers directly would compare addresses.
        EXPECT_EQ(hud._result_sub->visible, std::string(c.sub) != "");
        if (hud._result_sub->visible) {
            EXPECT_EQ(hud._result_sub->text, c.sub);
        }
        EXPECT_FALSE(hud._result_reward->visible);
        EXPECT_EQ(hud.result_active_tab(), "overview");
        // The card pops in from 70 % and no opacity.
        EXPECT_FLOAT_EQ(hud._result_card->draw_scale, 0.7f);
        // The animation runs on the manual clock and moves only inside process(), so one 300 ms
        // step has to finish it, with scale and opacity both exactly at 1.
        rig.advance(300);
        EXPECT_FLOAT_EQ(hud._result_card->draw_scale, 1.0f);
        EXPECT_FLOAT_EQ(hud._result_card->modulate.a, 1.0f);
    }
}

// A reward object that carries replay_verified yields only the verification line, so the 5 coins
// of the first case are not shown. In the other cases the XP and coin line comes first, with
// missing amounts read as 0, and each further line appears only if its field calls for it.
TEST(HudResultTest, RewardLines) {
    struct Case {
        Json rewards;
        const char* text;
    };
    // Completed daily and weekly missions are added together: one of each gives 2, while the entry
    // with completed_now false doesn't count and the bare number 3 in the list is skipped rather
    // than causing an error. The wording changes between ORDER and ORDERS with the count. A
    // level_up of false adds no line.
    const std::vector<Case> cases = {
        {{{"replay_verified", false}, {"coins_gained", 5}}, "REPLAY VERIFICATION FAILED"},
        {{{"replay_verified", true}}, "VERIFIED RIVAL REPLAY"},
        {{{"command_xp_gained", 40}, {"coins_gained", 12}, {"season_xp_gained", 9}, {"duplicate", true}, {"level_up", false}},
         "COMMAND XP +40    COINS +12    SEASON XP +9\nRewards already saved"},
        {{{"level_up", true}, {"level_after", 7}, {"rested_order_consumed", true}, {"rested_orders_remaining", 2}},
         "COMMAND XP +0    COINS +0    SEASON XP +0\nVELKANE LEVEL 7!\nRESTED ORDER BONUS    2 LEFT"},
        {{{"missions_advanced", {{{"completed_now", true}}, 3}},
          {"weekly_missions_advanced", {{{"completed_now", true}}, {{"completed_now", false}}}}},
         "COMMAND XP +0    COINS +0    SEASON XP +0\n2 DAILY ORDERS READY TO CLAIM"},
        {{{"missions_advanced", {{{"completed_now", true}}}}, {"trial_score", 880}, {"pending_lp_gained", 14}},
         "COMMAND XP +0    COINS +0    SEASON XP +0\n1 DAILY ORDER READY TO CLAIM\nCOMMANDER TRIAL SCORE  880\n"
         "+14 PENDING LP  \u2022  AWAITING VERIFICATION"},
    };
    for (const Case& c : cases) {
        HudRig rig;
        MatchHud& hud = rig.build();
        // The empty snapshot leaves the rewards as the only input, so the label's text can come
        // from nothing else.
        hud.show_result(true, 0, Json::object(), c.rewards);
        EXPECT_TRUE(hud._result_reward->visible) << c.rewards.dump();
        EXPECT_EQ(hud._result_reward->text, c.text);
    }
}

// The first show_result() fixes the title and the rewards for good, so a repeated or late call
// can't turn a draw into a victory. Only the rows under the tabs keep following the newest
// snapshot.
TEST(HudResultTest, SecondCallKeepsTheOutcomeButTabsFollowSnapshots) {
    HudRig rig;
    MatchHud& hud = rig.build();
    hud.show_result(false, -1, Json::object());
    EXPECT_EQ(hud._result_body->text, "No result data yet.");
    Json snap = test::match_snapshot(2, 50);
    hud.show_result(true, 0, snap, {{"replay_verified", true}});
    EXPECT_EQ(hud._result_title->text, "DRAW");
    EXPECT_FALSE(hud._result_reward->visible);
    EXPECT_NE(hud._result_body->text, "No result data yet.");
    // Later snapshots rewrite the body.
    snap["results"] = {{"rows", {{{"id", 0}, {"kills", 42}, {"garage_hp", 2100}, {"garage_max_hp", 4200}}}}};
    hud.update_snapshot(snap, 0);
    // 2100 of 4200 is 50 %. The row has no status, winner or alive field, and with none of them
    // the player counts as OUT.
    EXPECT_EQ(hud._result_body->text, "YOU  OUT  kills 42  Base 50%");
}

// Twelve rows are more than the body can show, so they have to scroll instead of making the card
// taller. The height is checked as a range because it depends on the room left above the context
// panel.
TEST(HudResultTest, TwelveRowsScrollInsideTheCompactCard) {
    HudRig rig({960, 540});
    MatchHud& hud = rig.build();
    hud.show_result(false, 3, test::match_snapshot(12, 50));
    hud.layout_now();
    // The compact body is 278 x 132 where the card fits above the context
    // panel; on this short view it gives up height (never below 96) instead
    // of covering the panel.
    EXPECT_EQ(hud._result_scroll->size().x, 278.0f);
    // The lower bound keeps some rows readable, while the last check keeps the card from covering
    // the panel. Both must hold together on this 540 px high view.
    EXPECT_GE(hud._result_scroll->size().y, MatchHud::RESULT_SCROLL_MIN_HEIGHT_PX);
    EXPECT_LE(hud._result_scroll->size().y, 132.0f);
    EXPECT_GT(hud._result_scroll->max_scroll(), 0.0f);
    EXPECT_LE(hud._result_card->rect().bottom(), hud._selection_chip->rect().y);
}

TEST(HudResultTest, TabTextsFromRows) {
    // Each row tests a fallback. 21 of 4200 is 0.5 % and shows as 1 %, so a base that still stands
    // doesn't read as 0. The second row's maximum of 0 must give 0 % without a division. The third
    // has no id and takes its position, 2, which shows as P3. The last has no maximum and counts
    // as full. A status text is used ahead of the alive flag.
    const Json rows = {
        {{"id", 1}, {"winner", true}, {"kills", 9}, {"garage_hp", 21}, {"garage_max_hp", 4200}, {"live_units", 4},
         {"units_spawned", 30}, {"food_used", 4}, {"food_cap", 13}, {"hero_alive", true}, {"hero_xp", 15},
         {"hero_upgrade_claims", 2}, {"gold", 80}, {"lumber", 12}, {"income_gold", 6}, {"income_lumber", 5}},
        {{"id", 0}, {"status", "ghost"}, {"alive", false}, {"garage_hp", 0}, {"garage_max_hp", 0}},
        {{"status", "draw"}},
        {{"id", 3}, {"alive", true}, {"garage_hp", 5000}},
    };
    EXPECT_EQ(MatchHud::_result_text_for_tab(rows, "overview", 0),
              "P2  WIN  kills 9  Base 1%\nYOU  GHOST  kills 0  Base 0%\nP3  DRAW  kills 0  Base 0%\nP4  ALIVE  kills 0  Base 100%");
    EXPECT_EQ(MatchHud::_result_text_for_tab(rows, "bogus", 0), MatchHud::_result_text_for_tab(rows, "overview", 0));
    // The last argument is the local player's id, and the row with that id is labelled YOU. Here
    // it is 1, so id 0 turns into P1. The calls below pass 5, which matches no row, so no line
    // says YOU.
    EXPECT_EQ(MatchHud::_result_text_for_tab(rows, "units", 1).substr(0, 45), "YOU  WIN  live 4  spawned 30  food 4/13\nP1  G");
    EXPECT_EQ(MatchHud::_result_text_for_tab(rows, "heroes", 5).substr(0, 33), "P2  hero alive  XP 15  upgrades 2");
    // Income as the HUD's chips show it: a rate a second over the spawn cycle, not the amount a cycle.
    EXPECT_EQ(MatchHud::_result_text_for_tab(rows, "resources", 5).substr(0, 29), "P2  80g +0.7/s  12w +0.6/s\nP1");
    EXPECT_EQ(MatchHud::_result_text_for_tab(Json::array(), "units", 0), "No result data yet.");
}

TEST(HudResultTest, TabsFollowPressesAndRowsFromPlayersMarkOnlyTheWinnerIndex) {
    HudRig rig;
    MatchHud& hud = rig.build();
    Json snap = test::match_snapshot(3, 50);
    // Without a results block the rows have to be built from the snapshot's players. The winner
    // flag is then worked out from the winner index, so exactly the row at index 1 may carry it.
    snap.erase("results");
    snap["over"] = true;
    snap["winner"] = 1;
    hud.show_result(false, 1, snap);
    const Json rows = hud._result_rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0]["winner"].get<bool>());
    EXPECT_TRUE(rows[1]["winner"].get<bool>());
    hud._result_tab_buttons.at("heroes")->press();
    EXPECT_EQ(hud.result_active_tab(), "heroes");
    EXPECT_TRUE(hud._result_tab_buttons.at("heroes")->button_pressed());
    EXPECT_FALSE(hud._result_tab_buttons.at("overview")->button_pressed());
    hud._result_tab_buttons.at("heroes")->press();  // pressing the active tab keeps it
    EXPECT_EQ(hud.result_active_tab(), "heroes");
    EXPECT_TRUE(hud._result_tab_buttons.at("heroes")->button_pressed());
    EXPECT_EQ(hud._result_body->text.substr(0, 9), "YOU  hero");
    // An unknown tab name falls back to the overview instead of leaving the body without text.
    hud._set_result_tab("nope");
    EXPECT_EQ(hud.result_active_tab(), "overview");
}

}  // namespace
}  // namespace qv
