// Touch shields over the HUD chrome and the mobile QA report.
#include <gtest/gtest.h>

#include <set>

#include "tests/ui/hud/hud_fixture.hpp"

namespace qv {
namespace {

using test::HudRig;

// The shield is the frame itself on the desktop. In the compact layout it grows by an 8 px margin
// and by a 40 px band above the command frame, so a thumb that just misses a button gives no order
// on the battlefield.
TEST(HudShieldsTest, MarginsAndGapBandOnlyInTheCompactLayout) {
    for (bool compact : {false, true}) {
        HudRig rig(compact ? glm::vec2(960, 540) : glm::vec2(1920, 1080));
        MatchHud& hud = rig.build();
        ASSERT_EQ(hud.compact_layout(), compact);
        const engine::OverlayRect c = hud._command_frame->rect();
        const glm::vec2 inside{c.x + 10, c.y + 10};
        // The probes sit on either side of these limits: 4 px to the left is within the 8 px
        // margin, 30 px above is within the 40 px band, and 60 px above is beyond margin and band
        // together.
        const glm::vec2 left_4{c.x - 4, c.y + c.h / 2};
        const glm::vec2 above_30{c.x + c.w / 2, c.y - 30};
        const glm::vec2 above_60{c.x + c.w / 2, c.y - 60};
        EXPECT_TRUE(hud.blocks_gameplay_screen_pos(inside));
        EXPECT_EQ(hud.blocks_gameplay_screen_pos(left_4), compact);
        EXPECT_EQ(hud.blocks_gameplay_screen_pos(above_30), compact);
        EXPECT_FALSE(hud.blocks_gameplay_screen_pos(above_60));
        // Edges: left and top inside, right and bottom outside (desktop, no margin).
        if (!compact) {
            // Edges are half open, so two shields that touch never both claim the pixel between
            // them. The check needs the desktop layout, because the compact margin would cover the
            // right edge as well.
            EXPECT_TRUE(hud.blocks_gameplay_screen_pos({c.x, c.y}));
            EXPECT_FALSE(hud.blocks_gameplay_screen_pos({c.right(), c.y + 5}));
        }
        // The middle of the battlefield stays free, and so does the alert feed's place.
        EXPECT_FALSE(hud.blocks_gameplay_screen_pos(hud.size() * 0.5f + glm::vec2(hud.rect().x, hud.rect().y - 40)));
        const engine::OverlayRect a = hud._alerts_panel->rect();
        hud.update_snapshot(test::match_snapshot(2, 30), 0);
        EXPECT_FALSE(hud.blocks_gameplay_screen_pos({hud.rect().right() - 200, hud.rect().y + 130}));
        (void)a;
        const Json gap = hud._safe_chrome_gap_report();
        EXPECT_EQ(gap["gap_px"].get<double>(), compact ? 40.0 : 0.0);
        // On the desktop the gap is 0 px wide, so there is nothing to leak through and the report
        // still says blocked, although the point 30 px above the frame is free there.
        EXPECT_TRUE(gap["blocked"].get<bool>());
    }
}

// Follows one HUD through three states in order, each adding to the last. The result overlay comes
// at the end because it covers every point and would hide what the earlier checks look for.
TEST(HudShieldsTest, ToastResultAndConnectionBanner) {
    HudRig rig;
    MatchHud& hud = rig.build();
    hud.flash_reason("food_cap");
    // The toast was hidden until now and hidden controls aren't laid out, so its rect means
    // nothing before this call. The banner below needs the same step.
    hud.layout_now();
    const engine::OverlayRect t = hud._reason_toast->rect();
    const glm::vec2 mid{t.x + t.w / 2, t.y + t.h / 2};
    EXPECT_TRUE(hud.blocks_gameplay_screen_pos(mid));
    // Stops 2498 ms after the toast appeared, in the short span where it is still marked visible
    // but can no longer be seen. The shield has to go by opacity as well as visibility, or an
    // invisible toast would swallow taps.
    rig.advance(2200 + 298);  // faded to alpha 0.01 or less, not hidden yet
    ASSERT_TRUE(hud._reason_toast->visible);
    EXPECT_LE(hud._reason_toast->modulate.a, 0.01f);
    EXPECT_FALSE(hud.blocks_gameplay_screen_pos(mid));
    // The connection banner outside its button is not shielded.
    hud.set_online_connection_state({{"state", "error"}, {"reconnect_available", true}});
    hud.layout_now();
    const engine::OverlayRect banner = hud._connection_pill->rect();
    // The probe lies 6 px inside the banner's left end, away from the reconnect button, which is
    // the part that takes touches.
    EXPECT_FALSE(hud.blocks_gameplay_screen_pos({banner.x + 6, banner.y + banner.h / 2}));
    // The result overlay covers everything.
    hud.show_result(false, -1);
    // The first and third points lie one pixel in from opposite corners of the default 1920 x 1080
    // view, and the last is on the banner, where a similar point was free a moment ago.
    for (glm::vec2 p : {glm::vec2(1, 1), glm::vec2(960, 540), glm::vec2(1919, 1079), glm::vec2(banner.x + 6, banner.y + 20)}) {
        EXPECT_TRUE(hud.blocks_gameplay_screen_pos(p)) << p.x << "," << p.y;
    }
}

// The return value tells the caller whether the tap was used up. It is true only when the tap
// closed an open shop, so the next one goes through to the battlefield as usual.
TEST(HudShieldsTest, BattlefieldTapClosesTheShopOnce) {
    HudRig rig;
    MatchHud& hud = rig.build();
    EXPECT_FALSE(hud.consume_battlefield_tap());
    hud._gear_quick_button->press();
    EXPECT_TRUE(hud.consume_battlefield_tap());
    EXPECT_FALSE(hud.shop_open());
    EXPECT_FALSE(hud.consume_battlefield_tap());
}

// Comparing whole sets catches a key that was added as well as one that is missing, so a change to
// the report has to be made here too.
TEST(HudShieldsTest, MobileReportHasExactlyItsKeys) {
    const std::set<std::string> keys = {
        "mobile_hud_compact_mode", "mobile_hud_touch_target_floor_px", "mobile_hud_touch_target_min_px",
        "mobile_hud_touch_target_count", "mobile_hud_touch_target_ok", "mobile_hud_safe_chrome_block_enabled",
        "mobile_hud_safe_chrome_block_margin_px", "mobile_hud_safe_chrome_gap_px",
        "mobile_hud_safe_chrome_gap_probe_blocked", "mobile_hud_shop_touch_target_min_px",
        "mobile_hud_shop_touch_target_count", "mobile_hud_shop_icon_only_mode", "mobile_hud_shop_direct_purchase",
        "mobile_hud_shop_body_text_present", "mobile_hud_shop_body_text_min_px", "mobile_hud_shop_body_text_ok",
        "mobile_hud_shop_body_font_ok", "mobile_hud_shop_tier_text_min_px", "mobile_hud_shop_tier_text_ok",
        "mobile_hud_shop_cost_text_min_px", "mobile_hud_shop_cost_text_ok", "mobile_hud_shop_catalog_coverage_ok",
        "mobile_hud_shop_sheet_height_px", "mobile_hud_shop_sheet_height_ratio", "mobile_hud_player_rail_collapsed",
        "mobile_hud_center_battlefield_clear", "mobile_hud_context_panel_visible", "mobile_hud_context_mode",
        "mobile_hud_contextual_commands", "mobile_hud_alert_feed_ready", "mobile_hud_alert_feed_frameless",
        "mobile_hud_visible_chrome_coverage_ratio", "mobile_hud_battlefield_free_ratio",
        "mobile_hud_battlefield_free_target_ok", "mobile_hud_player_rail_toggle_min_px",
        "mobile_hud_player_rail_toggle_ok", "mobile_hud_player_rail_width_px", "mobile_hud_player_rail_height_px",
        "mobile_hud_player_rail_fits_viewport", "mobile_hud_resize_layout_bound", "mobile_hud_layout_revision",
        "mobile_hud_result_tab_count", "mobile_hud_minimap_resolved_size_px",
        "mobile_hud_minimap_human_unit_diameter_px", "mobile_hud_minimap_enemy_unit_diameter_px",
        "mobile_hud_minimap_base_size_px", "mobile_hud_safe_inset_floor_px"};
    // Guards the list itself: a name typed twice would collapse in the set and bring the size
    // below 47.
    ASSERT_EQ(keys.size(), 47u);
    for (bool compact : {true, false}) {
        // Both sizes run as phones, since the inset floors of 16 and 24 px apply only there.
        HudRig rig(compact ? glm::vec2(960, 540) : glm::vec2(1920, 1080), true);
        MatchHud& hud = rig.build();
        hud.update_snapshot(test::add_fog_keys(test::match_snapshot(2, 60), 0), 0);
        const Json r = hud.mobile_hud_report();
        std::set<std::string> got;
        for (const auto& [k, v] : r.items()) got.insert(k);
        EXPECT_EQ(got, keys);
        EXPECT_EQ(r["mobile_hud_compact_mode"], compact);
        // Counts the HUD's own targets only. The shop is closed at this point, and its cards are
        // added further down.
        EXPECT_EQ(r["mobile_hud_touch_target_count"], 21);
        EXPECT_EQ(r["mobile_hud_touch_target_min_px"], 48.0);
        EXPECT_EQ(r["mobile_hud_touch_target_ok"], true);
        EXPECT_EQ(r["mobile_hud_safe_chrome_block_enabled"], compact);
        EXPECT_EQ(r["mobile_hud_safe_chrome_block_margin_px"], compact ? 8.0 : 0.0);
        EXPECT_EQ(r["mobile_hud_safe_inset_floor_px"], compact ? 16.0 : 24.0);
        EXPECT_EQ(r["mobile_hud_safe_chrome_gap_probe_blocked"], true);
        // The layout made by build() is not counted as a revision, so the number tells how many
        // relayouts followed it.
        EXPECT_EQ(r["mobile_hud_layout_revision"], 0);
        EXPECT_EQ(r["mobile_hud_resize_layout_bound"], true);
        EXPECT_EQ(r["mobile_hud_result_tab_count"], 4);
        EXPECT_EQ(r["mobile_hud_player_rail_collapsed"], true);
        EXPECT_EQ(r["mobile_hud_player_rail_width_px"], 52.0);
        EXPECT_EQ(r["mobile_hud_context_mode"], "army");
        EXPECT_EQ(r["mobile_hud_alert_feed_frameless"], true);
        EXPECT_EQ(r["mobile_hud_shop_sheet_height_px"], 116.0);
        EXPECT_GT(r["mobile_hud_minimap_resolved_size_px"].get<double>(), 0.0);
        // The closed sheet's own figures still show, but add no targets.
        const Json shop = hud._shop->mobile_touch_target_report();
        EXPECT_EQ(r["mobile_hud_shop_touch_target_count"], shop["mobile_shop_touch_target_count"]);
        // Free area and covered area are shares of the same screen and must add up to 1. The
        // tolerance allows for rounding in the two doubles.
        const double free = r["mobile_hud_battlefield_free_ratio"].get<double>();
        EXPECT_NEAR(free + r["mobile_hud_visible_chrome_coverage_ratio"].get<double>(), 1.0, 1e-9);
        // With the sheet open its targets join the count.
        hud._gear_quick_button->press();
        const Json open = hud.mobile_hud_report();
        // Taken from the shop report read while the sheet was closed, so this also requires that
        // opening the sheet doesn't change its number of targets. The overall minimum becomes the
        // smaller of the HUD's 48 px and the shop's own figure.
        const std::int64_t k = shop["mobile_shop_touch_target_count"].get<std::int64_t>();
        EXPECT_EQ(open["mobile_hud_touch_target_count"], 21 + k);
        EXPECT_EQ(open["mobile_hud_touch_target_min_px"],
                  std::min(48.0, shop["mobile_shop_touch_target_min_px"].get<double>()));
        EXPECT_EQ(open["mobile_hud_battlefield_free_target_ok"], true);
        // Passes the current values back in. A resize to the same size still runs a relayout and
        // raises the revision to 1.
        rig.viewport.resize(rig.viewport.size, rig.viewport.window_size, rig.viewport.safe_area);
        EXPECT_EQ(hud.mobile_hud_report()["mobile_hud_layout_revision"], 1);
    }
}

}  // namespace
}  // namespace qv
