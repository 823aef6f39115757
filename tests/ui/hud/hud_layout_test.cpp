// The HUD's responsive layout: the compact/desktop switch, the safe-area
// insets, chrome inside the safe area, touch-target sizes and relayout.
#include <gtest/gtest.h>

#include "tests/ui/hud/hud_fixture.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {
namespace {

using test::HudRig;

// Passes when each edge of the inner rect lies within the outer one, give or take 0.01 px. The
// slack absorbs float rounding from scaled insets and centred widgets, and a rect equal to the
// outer one counts as inside.
bool inside(const engine::OverlayRect& inner, const engine::OverlayRect& outer) {
    return inner.x >= outer.x - 0.01f && inner.y >= outer.y - 0.01f && inner.right() <= outer.right() + 0.01f &&
           inner.bottom() <= outer.bottom() + 0.01f;
}

// Reads the widget pointers of a HUD that has already been built. The list belongs to that one
// HudRig::build() call, because a second call replaces the MatchHud that the pointers came from.
// The toast, connection banner and result overlay are left out, so the containment checks say
// nothing about them.
std::vector<const Control*> chrome(const MatchHud& h) {
    return {h._top_left_box, h._timer_pill,     h._resource_box,  h._army_control_button,
            h._player_stats_panel, h._minimap_frame, h._selection_chip, h._command_frame};
}

// The cases fit a limit of 540 px on the shorter side, whichever way the window is turned: 960 x
// 540 and 540 x 960 are both compact, while 960 x 541 is one pixel over and gets the desktop
// layout unless compact is forced.
TEST(HudLayoutTest, CompactLayoutSwitchesAtTheThreshold) {
    struct Case {
        glm::vec2 size;
        bool forced;
        bool compact;
    };
    const Case cases[] = {{{960, 540}, false, true},   {{960, 541}, false, false}, {{960, 541}, true, true},
                          {{1920, 1080}, false, false}, {{540, 960}, false, true},  {{844, 390}, false, true}};
    for (const Case& c : cases) {
        HudRig rig(c.size);
        // build() stores the forced flag in the HUD before building it, so the first layout
        // already obeys it and no resize is needed.
        EXPECT_EQ(rig.build(c.forced).compact_layout(), c.compact) << c.size.x << "x" << c.size.y;
    }
}

TEST(HudLayoutTest, SafeAreaInsetsOnPhonesOnly) {
    {
        // With the phone flag off, even the minimum insets are dropped, so the HUD rect equals the
        // whole viewport.
        HudRig rig({1920, 1080});
        MatchHud& hud = rig.build();
        EXPECT_EQ(hud.safe_area_insets(), glm::vec4(0.0f));
        EXPECT_EQ(hud.rect(), (engine::OverlayRect{0, 0, 1920, 1080}));
    }
    {
        // A phone whose safe area is the whole window gets the floors.
        HudRig compact({960, 540}, true);
        EXPECT_EQ(compact.build().safe_area_insets(), glm::vec4(16.0f));
        // The floor depends on the layout as well as on the phone flag: 16 px in the compact
        // layout, 24 px when a phone screen is large enough for the desktop one.
        HudRig desktop({1280, 720}, true);
        EXPECT_EQ(desktop.build().safe_area_insets(), glm::vec4(24.0f));
    }
    {
        HudRig rig({960, 540}, true);
        // The window has twice the logical size, so window pixels are halved. The left inset is 88
        // / 2 = 44 and the right one (1920 - 1832) / 2 = 44. Top and bottom come to 0 and are
        // raised to the floor of 16. That leaves a HUD rect of 960 - 88 = 872 by 540 - 32 = 508.
        rig.viewport.window_size = {1920, 1080};
        rig.viewport.safe_area = {88, 0, 1832 - 88, 1080};
        MatchHud& hud = rig.build();
        EXPECT_EQ(hud.safe_area_insets(), glm::vec4(44, 16, 44, 16));
        EXPECT_EQ(hud.rect(), (engine::OverlayRect{44, 16, 872, 508}));
    }
    {
        // A window whose size is not known yet: the floor on every side.
        HudRig rig({960, 540}, true);
        // A zero window size gives no ratio between window and logical pixels, so the insets can't
        // be scaled and must still come out as finite numbers.
        rig.viewport.window_size = {0, 0};
        EXPECT_EQ(rig.build().safe_area_insets(), glm::vec4(16.0f));
    }
}

TEST(HudLayoutTest, PhoneWithTopInsetKeepsChromeInsideTheSafeArea) {
    // Landscape phone: 844 x 390 logical in a 2532 x 1170 window, notch at the
    // left and right, status bar at the top.
    HudRig rig({844, 390}, true);
    rig.viewport.window_size = {2532, 1170};
    // The window is three times the logical size. The left inset is 132 / 3 = 44 and the top 60 /
    // 3 = 20. The safe area ends at 60 + 1047 = 1107, which leaves 63 window pixels below it, or
    // 21 logical ones. These all exceed the compact floor of 16, so the scaled values are used
    // unchanged.
    rig.viewport.safe_area = {132, 60, 2532 - 264, 1170 - 123};
    MatchHud& hud = rig.build();
    ASSERT_TRUE(hud.compact_layout());
    const glm::vec4 in = hud.safe_area_insets();
    EXPECT_FLOAT_EQ(in.x, 44.0f);
    EXPECT_FLOAT_EQ(in.y, 20.0f);
    EXPECT_FLOAT_EQ(in.w, 21.0f);
    // Insets are distances from the four edges (left, top, right, bottom), not a rect, so width
    // and height are rebuilt here: 844 - 44 - 44 = 756 and 390 - 20 - 21 = 349.
    const engine::OverlayRect safe{in.x, in.y, 844 - in.x - in.z, 390 - in.y - in.w};
    EXPECT_EQ(hud.rect(), safe);
    hud.update_snapshot(test::add_fog_keys(test::match_snapshot(4, 200), 0), 0);
    // Runs the layout at once, so the rects read below already include size changes caused by the
    // snapshot's content.
    hud.layout_now();
    for (const Control* c : chrome(hud)) EXPECT_TRUE(inside(c->rect(), safe)) << c->name;
    // Minimap frame and cluster keep their 8 px edge margins.
    EXPECT_FLOAT_EQ(hud._minimap_frame->rect().x, safe.x + 8);
    EXPECT_FLOAT_EQ(hud._minimap_frame->rect().bottom(), safe.bottom() - 8);
    EXPECT_FLOAT_EQ(hud._minimap_frame->rect().w, 112.0f);
    EXPECT_FLOAT_EQ(hud._command_frame->rect().right(), safe.right() - 8);
    EXPECT_EQ(hud._command_frame->size(), glm::vec2(72, 240));
    EXPECT_FLOAT_EQ(hud._selection_chip->rect().h, 116.0f);
    // Two separate checks. The minimum size is tested on hidden controls too, since they become
    // targets once shown. The laid-out size is tested only on controls visible in the tree,
    // because a hidden one need not have been laid out.
    for (const Control* t : hud.touch_target_controls()) {
        const glm::vec2 m = t->minimum_size(hud.metrics());
        EXPECT_GE(std::min(m.x, m.y), MatchHud::MOBILE_MIN_TOUCH_TARGET_PX) << t->name;
        if (t->is_visible_in_tree()) {
            EXPECT_GE(std::min(t->size().x, t->size().y), 48.0f) << t->name;
        }
    }
    // The mobile report gives the same figure while the shop is closed, so a new touch target
    // changes this count and the one in the shields test together.
    EXPECT_EQ(hud.touch_target_controls().size(), 21u);
}

TEST(HudLayoutTest, DesktopLayoutAt1920x1080) {
    HudRig rig({1920, 1080});
    MatchHud& hud = rig.build();
    ASSERT_FALSE(hud.compact_layout());
    const engine::OverlayRect view{0, 0, 1920, 1080};
    for (const Control* c : chrome(hud)) EXPECT_TRUE(inside(c->rect(), view)) << c->name;
    EXPECT_EQ(hud._minimap_frame->size(), glm::vec2(164, 154));
    EXPECT_EQ(hud._minimap_frame->rect().x, 8.0f);
    EXPECT_EQ(hud._minimap_frame->rect().bottom(), 1072.0f);
    // Centred on x = 960 with half its 540 px width on either side. The top sits 124 px above the
    // bottom edge, which is the 116 px height plus an 8 px margin.
    EXPECT_EQ(hud._selection_chip->rect(), (engine::OverlayRect{960 - 270, 1080 - 124, 540, 116}));
    EXPECT_EQ(hud._timer_pill->rect(), (engine::OverlayRect{860, 6, 200, 48}));
    EXPECT_EQ(hud._alerts_panel->visible, false);
    EXPECT_EQ(hud._top_left_box->rect().x, 8.0f);
    EXPECT_EQ(hud._top_left_box->rect().y, 6.0f);
    EXPECT_FLOAT_EQ(hud._resource_box->rect().right(), 1912.0f);
    EXPECT_EQ(hud._army_control_button->size(), glm::vec2(68, 48));
    EXPECT_EQ(hud._player_stats_panel->rect(), (engine::OverlayRect{8, 58, 52, 48}));
}

// Each width and position comes from what fits between the minimap frame and the command cluster.
// At 1000 px there is room to centre: (1000 - 540) / 2 = 230, or 260 with the compact width of
// 480.
TEST(HudLayoutTest, ContextPanelWidthFollowsTheHudWidth) {
    struct Case {
        glm::vec2 hud;
        bool forced;
        float shown;   // never below what its content row needs (470)
        float left;    // centred where it fits between the minimap and the cluster
        float bottom;  // 8 px above the HUD's bottom, or above the corner widget it would cover
    };
    // At 800 px a centred 540 px panel would start at 130, under the minimap frame that ends at 8
    // + 164 = 172. It starts 8 px after the frame, at 180, and shrinks to 532. At 560 px the
    // content's 470 px can't shrink further, so the panel starts at 82 and ends at 552, 8 px from
    // the edge. The 170 px lift is the 154 px minimap frame plus 8 px below and above it.
    const Case cases[] = {
        {{560, 600}, false, 470, 82, 600 - 256},    // covers both corners: above the cluster, inside the HUD
        {{700, 600}, false, 470, 120, 600 - 170},   // would cover the minimap: above its frame
        {{1000, 600}, true, 480, 260, 600 - 8},
        {{1000, 600}, false, 540, 230, 600 - 8},
        {{800, 600}, false, 532, 180, 600 - 8},     // narrowed to the room between the two
        {{720, 1280}, false, 480, 120, 1280 - 170}, // portrait: above the minimap
    };
    for (const Case& c : cases) {
        HudRig rig(c.hud);
        MatchHud& hud = rig.build(c.forced);
        const engine::OverlayRect r = hud._selection_chip->rect();
        EXPECT_FLOAT_EQ(r.w, c.shown) << c.hud.x << "x" << c.hud.y;
        EXPECT_FLOAT_EQ(r.x, c.left) << c.hud.x << "x" << c.hud.y;
        EXPECT_FLOAT_EQ(r.bottom(), c.bottom) << c.hud.x << "x" << c.hud.y;
        EXPECT_FLOAT_EQ(r.h, 116.0f);
        // The toast (hidden, so not laid out) keeps its place 32 px above the panel.
        EXPECT_FLOAT_EQ(hud._reason_toast->offset_bottom, hud._selection_chip->offset_top - 32.0f);
    }
}

// The expanded height is a 48 px toggle, a 4 px gap and 32 px rows set 1 px apart. Before any
// snapshot there is room for one row (84 px). Four players need 48 + 4 + 4 x 32 + 3 = 183, and
// twelve need 48 + 4 + 12 x 32 + 11 = 447.
TEST(HudLayoutTest, StandingsRailHeightFollowsThePlayerCount) {
    HudRig rig({1600, 900});
    MatchHud& hud = rig.build();
    hud._set_player_stats_expanded(true);
    hud.layout_now();
    EXPECT_EQ(hud._player_stats_panel->size(), glm::vec2(88, 48 + 4 + 32));
    hud.update_snapshot(test::match_snapshot(4, 30), 0);
    hud.layout_now();
    EXPECT_EQ(hud._player_stats_panel->size(), glm::vec2(88, 183));
    hud._player_stats_toggle->press();
    hud.layout_now();
    EXPECT_EQ(hud._player_stats_panel->size(), glm::vec2(52, 48));

    HudRig low({1000, 400});
    MatchHud& h = low.build();
    h.update_snapshot(test::match_snapshot(12, 30), 0);
    h._set_player_stats_expanded(true);
    h.layout_now();
    // Capped at 334 by the HUD height, the twelve rows still make it 447 tall.
    EXPECT_FLOAT_EQ(h._player_stats_panel->size().y, 447.0f);
    // The report compares the real height with the HUD: 447 px can't fit in 400, so it must admit
    // the overflow.
    EXPECT_FALSE(h.mobile_hud_report()["mobile_hud_player_rail_fits_viewport"].get<bool>());
}

TEST(HudLayoutTest, LargeTextScalesTheKitLabelsButNotTheResultTitle) {
    HudRig rig({1280, 720});
    // Set before build(), so the labels are created with the setting already on. The scaled sizes
    // are rounded to whole pixels: 14 x 1.16 = 16.24 gives 16, and 17 x 1.16 = 19.72 gives 20.
    rig.app.large_text = true;
    MatchHud& hud = rig.build();
    EXPECT_EQ(hud._gold_label->font_size_override, 16);   // 14 x 1.16
    EXPECT_EQ(hud._timer_label->font_size_override, 20);  // 17 x 1.16
    EXPECT_EQ(hud._result_title->font_size_override, 52);
    EXPECT_EQ(hud._result_body->font_size_override, 14);
    // The kit's large-text switch is static, so it outlives this rig and would enlarge the fonts
    // in later tests of the same process. The checks above use EXPECT, which doesn't return early,
    // so a failed one still reaches this reset.
    UiKit::set_large_text_enabled(false);
}

TEST(HudLayoutTest, ResizeRelaysOutTheSameWidgets) {
    HudRig rig({1920, 1080});
    MatchHud& hud = rig.build();
    Control* chip = hud._selection_chip;
    MinimapPanel* map = hud._minimap;
    hud._gear_quick_button->press();
    ASSERT_TRUE(hud.shop_open());
    // resize() alone brings the relayout about: no process() or layout_now() call comes before the
    // checks. The revision is 0 after build() and goes up by one for each resize.
    rig.viewport.resize({960, 540}, {960, 540}, {0, 0, 960, 540});
    EXPECT_TRUE(hud.compact_layout());
    EXPECT_EQ(hud.layout_revision(), 1);
    EXPECT_EQ(hud._minimap_frame->size(), glm::vec2(112, 112));
    EXPECT_TRUE(map->mobile_compact_mode);
    EXPECT_TRUE(hud._shop->mobile_compact_mode);
    EXPECT_EQ(hud._selection_chip->rect().w, 480.0f);
    // An open shop must survive the layout switch, and the context content has to stay hidden
    // beneath it rather than being shown again by the relayout.
    EXPECT_TRUE(hud.shop_open());
    EXPECT_FALSE(hud._context_content->visible);
    rig.viewport.resize({1920, 1080}, {1920, 1080}, {0, 0, 1920, 1080});
    EXPECT_FALSE(hud.compact_layout());
    EXPECT_EQ(hud.layout_revision(), 2);
    // The pointers taken before the first resize must still be the HUD's own. Replacing widgets
    // would drop their state and leave outside holders with dangling pointers.
    EXPECT_EQ(hud._selection_chip, chip);
    EXPECT_EQ(hud._minimap, map);
    EXPECT_EQ(hud._result_tab_grid->columns, 4);
}

}  // namespace
}  // namespace qv
