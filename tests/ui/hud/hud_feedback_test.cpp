// Toasts, flying texts, kill bounty, battle alerts, banners and standings rows.
#include <gtest/gtest.h>

#include "tests/ui/hud/hud_fixture.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {
namespace {

using test::HudRig;

// Some codes have a written sentence; others read as their own words, with underscores turned into
// spaces and each word capitalised, as "player_dead" does.
TEST(HudFeedbackTest, ReasonTexts) {
    EXPECT_EQ(MatchHud::reason_text("food_cap"), "Roster full: buy Quarters");
    EXPECT_EQ(MatchHud::reason_text("full_auto_unavailable_in_ranked"), "Full Auto is disabled in Ranked");
    EXPECT_EQ(MatchHud::reason_text("remote_reconnect_unavailable"), "Remote Reconnect Unavailable");
    EXPECT_EQ(MatchHud::reason_text("player_dead"), "Player Dead");
    // The count pins the table's size, so adding or removing a written reason means changing this
    // number too.
    EXPECT_EQ(MatchHud::REASON_TEXT().size(), 22u);
}

// A toast stays opaque for 2.2 s, then fades over 0.3 s. Each new toast restarts that time, and
// whatever the earlier one had scheduled must no longer touch the panel. The advances below are
// placed on those moments.
TEST(HudFeedbackTest, ToastLivesFadesAndIsReplaced) {
    HudRig rig;
    MatchHud& hud = rig.build();
    hud.flash_reason("insufficient_gold");
    EXPECT_TRUE(hud._reason_toast->visible);
    EXPECT_EQ(hud._reason_label->text, "Not enough gold");
    rig.advance(2100);
    hud.flash_reason("max_tier");  // replaces the text; the first expiry does nothing
    // The clock is now at 2200 ms, when the first toast would have expired. The second, raised at
    // 2100 ms, must still be whole.
    rig.advance(100);
    EXPECT_EQ(hud._reason_label->text, "Already at max tier");
    EXPECT_FLOAT_EQ(hud._reason_toast->modulate.a, 1.0f);
    rig.advance(2100);  // 2.2 s after the second: the fade starts
    rig.advance(150);
    // Half of the 300 ms fade has passed, so the opacity is 150 / 300 = 0.5.
    EXPECT_NEAR(hud._reason_toast->modulate.a, 0.5f, 0.01f);
    hud.flash_reason("hero_dead");  // a new toast while fading shows at full opacity
    EXPECT_FLOAT_EQ(hud._reason_toast->modulate.a, 1.0f);
    // The interrupted fade had 150 ms left. Going 200 ms on passes its end, so a fade that was not
    // cancelled would have dimmed or hidden the new toast by now.
    rig.advance(200);
    EXPECT_FLOAT_EQ(hud._reason_toast->modulate.a, 1.0f);
    // This makes 2200 ms since the last toast: the fade is only starting, so the panel is still
    // visible. The next 300 ms complete it, and the text is cleared along with the panel.
    rig.advance(2000);
    EXPECT_TRUE(hud._reason_toast->visible);
    rig.advance(300);
    EXPECT_FALSE(hud._reason_toast->visible);
    EXPECT_EQ(hud._reason_label->text, "");
}

// A mode change informs; a refusal refuses: the two toasts look different.
TEST(HudFeedbackTest, InformationToastHasItsOwnStyle) {
    HudRig rig;
    MatchHud& hud = rig.build();
    hud.flash_reason("insufficient_gold");
    // The style is kept by pointer so that later toasts can be compared with it by identity.
    const StyleBoxPtr refusal = hud._reason_toast->theme_style("panel");
    EXPECT_EQ(hud._reason_toast->get_meta("toast_style"), "refusal");
    hud.flash_reason("soldier_mode_full_auto");
    EXPECT_EQ(hud._reason_label->text, "Soldier style: Full Auto");
    EXPECT_EQ(hud._reason_toast->get_meta("toast_style"), "information");
    const StyleBoxPtr info = hud._reason_toast->theme_style("panel");
    // Without this check, the comparison below would also pass if just one of the two styles were
    // missing.
    ASSERT_TRUE(refusal && info);
    EXPECT_NE(refusal.get(), info.get());
    hud.flash_reason("food_cap");
    // Going back to a refusal restores the very same style object, so the two styles are shared
    // between toasts and not built anew for each one.
    EXPECT_EQ(hud._reason_toast->theme_style("panel").get(), refusal.get());
}

TEST(HudFeedbackTest, ReducedMotionGivesInstantForms) {
    HudRig rig;
    // The setting is made before the HUD is built, so it holds from construction on.
    rig.app.reduced_motion = true;
    MatchHud& hud = rig.build();
    hud.flash_reason("food_cap");
    // With reduced motion there is no fade after the 2.2 s: the toast is visible at 2199 ms and
    // gone at 2200 ms.
    rig.advance(2199);
    EXPECT_TRUE(hud._reason_toast->visible);
    rig.advance(1);
    EXPECT_FALSE(hud._reason_toast->visible);
    // Flying texts stand still for 0.9 s.
    hud.flash_purchase(20, 0);
    ASSERT_EQ(hud.flying_texts().size(), 1u);
    // This pointer is read only while the text is still listed; at 900 ms the HUD drops it.
    Label* fly = hud.flying_texts()[0];
    const float y = fly->offset_top;
    rig.advance(800);
    EXPECT_EQ(fly->offset_top, y);
    EXPECT_FLOAT_EQ(fly->modulate.a, 1.0f);
    rig.advance(100);
    EXPECT_TRUE(hud.flying_texts().empty());
    // Opening the shop sets the panel opaque at once; the result card pops in whole.
    hud._gear_quick_button->press();
    EXPECT_FLOAT_EQ(hud._selection_chip->modulate.a, 1.0f);
    hud.show_result(true, 0);
    // No time has been advanced since the result was shown, so full scale and opacity must be set
    // by the call itself.
    EXPECT_FLOAT_EQ(hud._result_card->draw_scale, 1.0f);
    EXPECT_FLOAT_EQ(hud._result_card->modulate.a, 1.0f);
}

TEST(HudFeedbackTest, FlyingTextsMoveAndFade) {
    HudRig rig;
    MatchHud& hud = rig.build();
    // A zero is still written for the first amount when the second is not zero, giving "-0g
    // -15w". A zero second amount is left out, as the "-20g" at the end of this test shows.
    hud.flash_purchase(0, 15);
    hud.flash_trade(50, 100);
    // This is a copy of the list, so its size does not follow the HUD's. The labels are not read
    // through it after the second advance, when the HUD has let them go.
    auto texts = hud.flying_texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->text, "-0g  -15w");
    EXPECT_EQ(texts[1]->text, "+50g  -100w");
    EXPECT_EQ(texts[0]->color_overrides.at("font_color"), UiKit::GOLD);
    const float y0 = texts[0]->offset_top;
    // Control rectangles are absolute while the offset is relative to the HUD, so the HUD's own x
    // is subtracted. The text starts 56 to the left of the gold label.
    EXPECT_FLOAT_EQ(texts[0]->offset_left, hud._gold_label->rect().x - hud.rect().x - 56.0f);
    rig.advance(450);
    EXPECT_FLOAT_EQ(texts[0]->offset_top, y0 + 15.0f);
    // Halfway through its 900 ms the text has moved down by 15 but lost only a quarter of its
    // opacity. A straight fade would give 0.5 here; 0.75 fits one that starts slowly, 1 - 0.5 *
    // 0.5.
    EXPECT_NEAR(texts[0]->modulate.a, 0.75f, 1e-4);
    rig.advance(450);
    EXPECT_TRUE(hud.flying_texts().empty());
    hud.flash_purchase(20, 0);
    EXPECT_EQ(hud.flying_texts()[0]->text, "-20g");
}

// The bounty is worked out from the change in the player's kill count between snapshots, at 5 of
// each resource per kill. Texts come at least 600 ms apart, and kills made in between wait for the
// next one.
TEST(HudFeedbackTest, KillBountyIsHeldToItsInterval) {
    HudRig rig;
    MatchHud& hud = rig.build();
    Json snap = test::match_snapshot(2, 60);
    // A reference into the snapshot: changing it edits the snapshot itself, but the HUD sees the
    // change only at the next update.
    Json& me = snap["players"][0];
    me["kills"] = 0;
    hud.update_snapshot(snap, 0);  // the first update only records
    EXPECT_TRUE(hud.flying_texts().empty());
    rig.advance(700);
    me["kills"] = 3;
    hud.update_snapshot(snap, 0);
    ASSERT_EQ(hud.flying_texts().size(), 1u);
    // Three new kills are shown as one text: 3 * 5 = 15.
    EXPECT_EQ(hud.flying_texts()[0]->text, "+15g +15w");
    EXPECT_EQ(hud.flying_texts()[0]->color_overrides.at("font_color"), UiKit::SUCCESS);
    rig.advance(300);
    me["kills"] = 4;
    hud.update_snapshot(snap, 0);
    EXPECT_EQ(hud.flying_texts().size(), 1u);  // held
    // 300 + 299 = 599 ms since the first text, one short of the interval. The kill count has not
    // changed since the last update, yet the waiting kill must not be lost.
    rig.advance(299);
    hud.update_snapshot(snap, 0);
    EXPECT_EQ(hud.flying_texts().size(), 1u);
    rig.advance(1);
    hud.update_snapshot(snap, 0);
    // At 600 ms the held kill appears, and only that one: 4 - 3 = 1 kill gives 5. The first text
    // is still listed because it lives for 900 ms.
    ASSERT_EQ(hud.flying_texts().size(), 2u);
    EXPECT_EQ(hud.flying_texts()[1]->text, "+5g +5w");
}

// Alerts arise from comparing each snapshot with the one before, so the first update raises none.
// The newest alert is at index 0. The clock never advances here, so no alert leaves the list by
// expiring.
TEST(HudFeedbackTest, BattleAlertsFromSnapshotChanges) {
    HudRig rig;
    MatchHud& hud = rig.build();
    Json snap = test::match_snapshot(3, 60);
    Json& base = snap["bases"][0];
    base["max_hp"] = 4200;
    base["hp"] = 4200;
    hud.update_snapshot(snap, 0);
    EXPECT_TRUE(hud.alert_entries().empty());
    EXPECT_FALSE(hud._alerts_panel->visible);
    base["hp"] = 1050;  // 100 % to 25 %: only the critical alert
    hud.update_snapshot(snap, 0);
    // The fall from full health passes the level for the milder alert as well, but just one alert
    // is raised, the more serious.
    ASSERT_EQ(hud.alert_entries().size(), 1u);
    EXPECT_EQ(hud.alert_entries()[0].message, "BASE CRITICAL \u2022 25%");
    EXPECT_EQ(hud.alert_entries()[0].color, UiKit::DANGER);
    EXPECT_TRUE(hud._alerts_panel->visible);
    base["hp"] = 2940;  // back to 70 %, then 55 %
    hud.update_snapshot(snap, 0);
    // 2310 / 4200 = 55 %. The recovery to 70 % in the update before is what lets a fresh drop
    // raise the milder alert after the critical one.
    base["hp"] = 2310;
    hud.update_snapshot(snap, 0);
    EXPECT_EQ(hud.alert_entries()[0].message, "BASE UNDER ATTACK \u2022 55%");
    EXPECT_EQ(hud.alert_entries()[0].color, UiKit::GOLD);

    // Walls: four of the human's, then two fall.
    Json walls = Json::array();
    for (int s = 0; s < 4; ++s) {
        walls.push_back({{"player_id", 0}, {"structure_kind", "barricade"}, {"hp", 100}, {"slot", s}, {"x", 0}, {"y", 0}});
    }
    // A tower shares the list with the barricades but is not a wall, so the count below stays at
    // 4.
    walls.push_back({{"player_id", 0}, {"structure_kind", "tower"}, {"hp", 100}, {"slot", 0}, {"x", 0}, {"y", 0}});
    snap["barricades"] = walls;
    EXPECT_EQ(MatchHud::_live_owned_barricade_count(snap, 0), 4);
    hud.update_snapshot(snap, 0);
    // Erasing index 0 twice removes the first two walls, because the rest move down after each
    // removal. Both go before a single update, so they are reported in one alert.
    snap["barricades"].erase(0);
    snap["barricades"].erase(0);
    hud.update_snapshot(snap, 0);
    EXPECT_EQ(hud.alert_entries()[0].message, "2 GATES BREACHED \u2022 2/4 WALLS REMAIN");
    // Eliminations.
    snap["players"][2]["alive"] = false;
    hud.update_snapshot(snap, 0);
    EXPECT_EQ(hud.alert_entries()[0].message, "PLAYER 3 ELIMINATED");
    // Four alerts have been raised by now: critical, under attack, gates and elimination. The list
    // holds three, so the critical one, the oldest, has been pushed out.
    EXPECT_EQ(hud.alert_entries().size(), 3u);
    EXPECT_EQ(hud._alerts_box->child_count(), 3u);
    EXPECT_EQ(static_cast<Label*>(hud._alerts_box->child(0))->text, "\u2022 PLAYER 3 ELIMINATED");
}

TEST(HudFeedbackTest, FiveAlertsKeepTheThreeNewestEachForItsLifetime) {
    HudRig rig;
    MatchHud& hud = rig.build();
    Json snap = test::match_snapshot(6, 30);
    hud.update_snapshot(snap, 0);
    // Player 0 is the viewer, so the loop starts at 1, and messages number players from 1: index 5
    // is "PLAYER 6". The alerts come at 0, 100, 200, 300 and 400 ms, and the clock ends at 500 ms.
    for (int i = 1; i <= 5; ++i) {
        snap["players"][static_cast<std::size_t>(i)]["alive"] = false;
        hud.update_snapshot(snap, 0);
        rig.advance(100);
    }
    ASSERT_EQ(hud.alert_entries().size(), 3u);
    EXPECT_EQ(hud.alert_entries()[0].message, "PLAYER 6 ELIMINATED");
    EXPECT_EQ(hud.alert_entries()[2].message, "PLAYER 4 ELIMINATED");
    rig.advance(4500 - 500 + 200);  // the third newest was raised 300 ms after the first
    EXPECT_EQ(hud.alert_entries().size(), 2u);
    // The remaining alerts were raised 100 ms apart, so they also expire one by one. The panel
    // hides only when the last has gone.
    rig.advance(100);
    EXPECT_EQ(hud.alert_entries().size(), 1u);
    rig.advance(100);
    EXPECT_TRUE(hud.alert_entries().empty());
    EXPECT_FALSE(hud._alerts_panel->visible);
}

TEST(HudFeedbackTest, PauseWhileGhostShowsOnlyTheSpectatorBanner) {
    HudRig rig;
    MatchHud& hud = rig.build();
    std::vector<bool> paused;
    hud.pause_toggled.connect([&](bool p) { paused.push_back(p); });
    hud._pause_button->press();
    EXPECT_TRUE(hud._pause_pill->visible);
    EXPECT_EQ(hud._pause_button->text, "\u25B6");
    EXPECT_EQ(hud._pause_button->tooltip, "Resume match");
    Json snap = test::match_snapshot(2, 30);
    snap["players"][0]["ghost_spectator"] = true;
    hud.update_snapshot(snap, 0);
    // The match is still paused, yet the ghost state hides the pause banner so that the two do not
    // show together.
    EXPECT_FALSE(hud._pause_pill->visible);
    EXPECT_TRUE(hud._spectator_pill->visible);
    EXPECT_EQ(hud._spectator_label->text, "GHOST SPECTATOR");
    // The button keeps working for a ghost: these presses resume and pause again, and both are
    // signalled. The match ends up paused with the pause banner still hidden.
    hud._pause_button->press();
    hud._pause_button->press();
    EXPECT_EQ(paused, (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(hud._pause_pill->visible);
}

// Rows follow the player index, not health or survival, so the eliminated player and the damaged
// base are found at the indexes where the snapshot puts them.
TEST(HudFeedbackTest, StandingsRowsForTwelvePlayers) {
    HudRig rig;
    MatchHud& hud = rig.build();
    Json snap = test::match_snapshot(12, 30);
    snap["players"][5]["alive"] = false;
    snap["bases"][3]["hp"] = 1050;
    snap["bases"][3]["max_hp"] = 4200;
    hud.update_snapshot(snap, 0);
    const auto& rows = hud.rail_rows();
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0].name->text, "YOU");
    for (std::size_t i = 1; i < 12; ++i) {
        std::string want = "P";
        want += std::to_string(i + 1);
        EXPECT_EQ(rows[i].name->text, want);
    }
    // An eliminated player's row stays in place, with "OUT" for the percentage and the bar hidden.
    EXPECT_EQ(rows[5].hp_label->text, "OUT");
    EXPECT_FALSE(rows[5].hp_fill->visible);
    EXPECT_EQ(rows[3].hp_label->text, "25%");
    EXPECT_EQ(rows[3].hp_fill->theme_style("panel")->bg_color, UiKit::DANGER);
    EXPECT_EQ(rows[0].name->color_overrides.at("font_color"), UiKit::TEXT);
    EXPECT_EQ(rows[1].name->color_overrides.at("font_color"), UiKit::TEXT_DIM);
    // Rows are built once per index and then reused.
    Control* first = rows[0].row;
    hud.update_snapshot(snap, 0);
    // Comparing the pointers shows that the second update refilled the existing row and did not
    // replace it.
    EXPECT_EQ(hud.rail_rows()[0].row, first);
    // The collapsed toggle turns red below 35 % and gold when expanded.
    snap["bases"][0]["hp"] = 1000;
    snap["bases"][0]["max_hp"] = 4200;
    hud.update_snapshot(snap, 0);
    // 1000 / 4200 is about 24 %, under the limit.
    EXPECT_EQ(hud._player_stats_toggle->color_overrides.at("font_color"), UiKit::DANGER);
    hud._player_stats_toggle->press();
    // Expanded wins over low health: the base is still at 24 %, but the toggle is gold. Its
    // accessibility name tells what the next press will do, not the present state.
    EXPECT_EQ(hud._player_stats_toggle->color_overrides.at("font_color"), UiKit::GOLD);
    EXPECT_EQ(hud._player_stats_toggle->accessibility_name, "Collapse player standings");
}

}  // namespace
}  // namespace qv
