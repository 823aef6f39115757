// The HUD as a player reads it: measured with the packaged fonts, no visible
// text runs over another visible text, past the edge of anything that holds
// it, or under another piece of chrome, at the window sizes players use.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/hud/hud_fixture.hpp"
#include "tests/ui/kit/text_layout_check.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/label.hpp"
#include "ui/kit/ui_kit.hpp"
#include "ui/kit/ui_tooltip.hpp"

namespace qv {
namespace {

using engine::OverlayRect;
using test::inside;
using test::joined;
using test::overlaps;
using test::path_of;
using test::text_faults;
using test::collect_texts;
using test::TextBox;

// Chrome panels that must not cover one another.
std::vector<std::string> chrome_faults(const MatchHud& h) {
    // These panels are placed independently of one another, so a change to one can push it over
    // another. A new piece of chrome has to be added here to be covered.
    const std::vector<const Control*> chrome = {h._top_left_box,       h._timer_pill,    h._resource_box,
                                                h._player_stats_panel, h._minimap_frame, h._selection_chip,
                                                h._command_frame};
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < chrome.size(); ++i) {
        // Hidden panels take no part on either side of a comparison, so a panel replaced by
        // another in some mode is not reported.
        if (!chrome[i]->is_visible_in_tree()) continue;
        if (!inside(chrome[i]->rect(), h.rect())) faults.push_back(chrome[i]->name + " leaves the HUD");
        // Starting at i + 1 compares each pair once and never a panel with itself. An empty result
        // means no faults.
        for (std::size_t j = i + 1; j < chrome.size(); ++j) {
            if (chrome[j]->is_visible_in_tree() && overlaps(chrome[i]->rect(), chrome[j]->rect())) {
                faults.push_back(chrome[i]->name + " overlaps " + chrome[j]->name);
            }
        }
    }
    return faults;
}


class HudTextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        _fonts = FreeTypeTextMetrics::load_default(&error);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use _fonts
        // without checking it for null.
        ASSERT_TRUE(_fonts) << error;
    }
    // Builds the HUD directly instead of through rig.build() so that it lays out with the loaded
    // fonts, the same ones the checks measure with. It is handed pointers into the rig and to
    // _fonts, so both must outlive it; the tests declare the rig first, which destroys the HUD
    // before it.
    std::unique_ptr<MatchHud> make(test::HudRig& rig) {
        auto hud = std::make_unique<MatchHud>(MatchHud::Services{&rig.app, &rig.sounds, &rig.clock, &rig.viewport, _fonts.get()});
        hud->build();
        return hud;
    }
    std::unique_ptr<FreeTypeTextMetrics> _fonts;
};

// Three landscape sizes down to 800x600 and one portrait size, where width rather than height is
// scarce.
const glm::vec2 SIZES[] = {{1280, 720}, {960, 540}, {800, 600}, {720, 1280}};

// A four-player match under way: real figures in every chip, row and tile.
Json busy_snapshot() { return test::add_fog_keys(test::match_snapshot(4, 600), 0); }

TEST_F(HudTextLayoutTest, PlayingHudTextsStayApartAndInside) {
    for (const glm::vec2& size : SIZES) {
        // Four sizes, the rail open or closed and either context give 16 layouts. Each gets its
        // own HUD, so no arrangement inherits offsets from the one before.
        for (const bool expanded : {false, true}) {
            for (const bool build_context : {false, true}) {
                test::HudRig rig(size);
                auto hud = make(rig);
                hud->update_snapshot(busy_snapshot(), 0);
                hud->_set_player_stats_expanded(expanded);
                if (build_context) hud->_base_context_button->press();
                // Expanding the rail and switching context change what is visible, so the layout
                // is brought up to date before any rectangle is read.
                hud->layout_now();
                const std::string at = std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)) +
                                       (expanded ? " rail open" : "") + (build_context ? " build" : " army");
                // Comparing the joined list with an empty string makes a failure print every
                // fault, not just their number.
                EXPECT_EQ(joined(text_faults(*hud, *_fonts)), "") << at;
                EXPECT_EQ(joined(chrome_faults(*hud)), "") << at;
            }
        }
    }
}

// Gathers the visible controls that stop the pointer. A control that lets it through is not
// listed, but its children are still searched, since a button may sit inside a plain container.
void collect_pointer_takers(const Control& c, std::vector<const Control*>& out) {
    if (!c.visible) return;
    if (c.mouse_filter == MouseFilter::stop) out.push_back(&c);
    for (const auto& child : c.children()) collect_pointer_takers(*child, out);
}

// Hovering any control of the HUD shows a tooltip inside the window; the
// context panel's cards, the command column and the minimap each show their
// own, not the panel's summary.
TEST_F(HudTextLayoutTest, EveryTooltipIsItsControlsOwnAndStaysInTheWindow) {
    for (const glm::vec2& size : SIZES) {
        for (const bool build_context : {false, true}) {
            test::HudRig rig(size);
            auto hud = make(rig);
            hud->update_snapshot(busy_snapshot(), 0);
            if (build_context) hud->_base_context_button->press();
            hud->layout_now();
            const std::string at = std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
            // The panel's text serves as the counterexample: a control inside the panel with no
            // text of its own must not end up answering with the summary.
            const std::string panel = UiTooltip::text_of(hud->_selection_chip);
            const std::vector<const Control*> own_tips = {
                hud->_buy_peon_button,     hud->_barricade_button,  hud->_tower_button,      hud->_shop_toggle_button,
                hud->_gear_quick_button,   hud->_skills_quick_button, hud->_base_quick_button, hud->_hero_button,
                hud->_base_context_button, hud->_super_button,      hud->_select_all_button, hud->_minimap};
            for (const Control* own : own_tips) {
                const std::string text = UiTooltip::text_of(own);
                EXPECT_FALSE(text.empty()) << own->name;
                EXPECT_NE(text, panel) << own->name << " shows the panel's tooltip";
            }
            const engine::OverlayRect window{0.0f, 0.0f, size.x, size.y};
            std::vector<const Control*> takers;
            collect_pointer_takers(*hud, takers);
            for (const Control* c : takers) {
                if (UiTooltip::text_of(c).empty()) continue;
                // A new tooltip for each control, so hover time gathered over one cannot count
                // towards the next.
                UiTooltip tip;
                tip.hover_changed(c);
                // The first call gives the hover its starting time and the second comes exactly
                // HOVER_DELAY_MS later, so the tooltip must already be up when the delay has just
                // been reached.
                tip.process(1000);
                tip.process(1000 + UiTooltip::HOVER_DELAY_MS);
                // Fatal because the box measured next would mean nothing if the tooltip were not
                // shown for this control.
                ASSERT_EQ(tip.shown_for(), c) << c->name;
                const engine::OverlayRect box = tip.box(*_fonts, window);
                EXPECT_TRUE(inside(box, window)) << at << " " << path_of(c) << " tooltip at " << box.x << "," << box.y
                                                 << " " << box.w << "x" << box.h;
                // The standings toggle's tooltip leaves the pause and menu buttons above it readable.
                if (c == hud->_player_stats_toggle) {
                    EXPECT_FALSE(overlaps(box, hud->_top_left_box->rect())) << at << " RANK tooltip over the top buttons";
                }
            }
        }
    }
}

// A battle alert and the resource popups that fall under the resource
// strip are read together: no popup, at its start or at the end of its fall,
// runs over an alert.
TEST_F(HudTextLayoutTest, ResourcePopupsStayOffTheBattleAlerts) {
    for (const glm::vec2& size : SIZES) {
        test::HudRig rig(size);
        auto hud = make(rig);
        // Four walls of the player's, then one falls: "GATE BREACHED • 3/4 WALLS REMAIN".
        Json snap = busy_snapshot();
        Json walls = Json::array();
        for (int s = 0; s < 4; ++s) {
            walls.push_back({{"player_id", 0}, {"structure_kind", "barricade"}, {"hp", 100}, {"slot", s}, {"x", 0}, {"y", 0}});
        }
        snap["barricades"] = walls;
        // The alert comes from the difference between two successive snapshots. The first
        // establishes four walls and the second, with one erased, is what reports the loss.
        hud->update_snapshot(snap, 0);
        snap["barricades"].erase(0);
        hud->update_snapshot(snap, 0);
        ASSERT_FALSE(hud->alert_entries().empty());
        hud->flash_trade(50, 100);
        hud->flash_purchase(120, 40);
        const std::string at = std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
        // The rig's clock is not advanced; the fall is imitated by moving the offsets. The steps
        // add up across passes, so 0 then 30 tests the start and the end, and a third value would
        // be added on top of 30.
        for (const float fall : {0.0f, 30.0f}) {
            for (Label* popup : hud->flying_texts()) {
                // Top and bottom move together, so the popup keeps its height and only its
                // position changes.
                popup->offset_top += fall;
                popup->offset_bottom += fall;
            }
            hud->layout_now();
            std::vector<TextBox> popups, alerts;
            for (Label* popup : hud->flying_texts()) collect_texts(*popup, *_fonts, popups);
            collect_texts(*hud->_alerts_panel, *_fonts, alerts);
            // Without any alert text the overlap loop would have nothing to compare and would
            // pass.
            ASSERT_FALSE(alerts.empty());
            for (const TextBox& p : popups) {
                for (const TextBox& a : alerts) {
                    EXPECT_FALSE(overlaps(p.rect, a.rect)) << at << " fall " << fall << ": " << path_of(p.owner)
                                                           << " over " << path_of(a.owner);
                }
            }
            EXPECT_EQ(joined(text_faults(*hud->_alerts_panel, *_fonts)), "") << at;
            // The alerts also keep a margin of 12 to the right edge of the window, which
            // text_faults on the panel's own subtree would not tell.
            EXPECT_LE(hud->_alerts_panel->rect().right(), size.x - 12.0f) << at;
        }
    }
}

TEST_F(HudTextLayoutTest, LargeTextStaysApartAndInside) {
    for (const glm::vec2& size : {glm::vec2(1280, 720), glm::vec2(960, 540)}) {
        test::HudRig rig(size);
        // Set before the HUD is built, so that labels and tiles are created at the larger size
        // from the start.
        rig.app.large_text = true;
        auto hud = make(rig);
        hud->update_snapshot(busy_snapshot(), 0);
        hud->_set_player_stats_expanded(true);
        hud->layout_now();
        EXPECT_EQ(joined(text_faults(*hud, *_fonts)), "") << size.x;
        // The same HUD is measured twice, first with the army context and then with the build
        // context, with the rail left open throughout.
        hud->_base_context_button->press();
        hud->layout_now();
        EXPECT_EQ(joined(text_faults(*hud, *_fonts)), "") << size.x;
    }
    // The large text setting belongs to UiKit and not to this HUD, so it would carry over into
    // later tests. The checks above use EXPECT, which lets the test go on to this reset after a
    // layout fault.
    UiKit::set_large_text_enabled(false);
}

// The standings rows show each team's colour in a dot a player can see.
TEST_F(HudTextLayoutTest, StandingsDotsAreVisible) {
    test::HudRig rig({1280, 720});
    auto hud = make(rig);
    hud->update_snapshot(busy_snapshot(), 0);
    hud->_set_player_stats_expanded(true);
    hud->layout_now();
    // One row per player of the four-player snapshot. Fatal, so the loop below cannot pass on an
    // empty rail.
    ASSERT_EQ(hud->_rail_box->child_count(), 4u);
    for (const auto& row : hud->_rail_box->children()) {
        // The dot has to remain the first child of its row; anything inserted before it would be
        // measured in its place.
        const Control* dot = row->child(0);
        // The smaller side is tested, so a dot squeezed flat by the row layout fails even if it is
        // still wide.
        EXPECT_GE(std::min(dot->size().x, dot->size().y), 8.0f) << row->name;
        EXPECT_TRUE(inside(dot->rect(), row->rect())) << row->name;
    }
    EXPECT_EQ(hud->_player_stats_toggle->text, MatchHud::STANDINGS_TOGGLE_TEXT);
}

TEST_F(HudTextLayoutTest, ShopSheetTextsStayApartAndInside) {
    for (const glm::vec2& size : SIZES) {
        // The unary plus turns each captureless lambda into a plain function pointer, giving the
        // list a single element type. Taking the HUD as an argument lets the same entry pick the
        // button on each newly built HUD.
        for (Button* (*tab)(MatchHud&) : {+[](MatchHud& h) { return h._gear_quick_button; },
                                          +[](MatchHud& h) { return h._skills_quick_button; },
                                          +[](MatchHud& h) { return h._base_quick_button; }}) {
            test::HudRig rig(size);
            auto hud = make(rig);
            hud->update_snapshot(busy_snapshot(), 0);
            tab(*hud)->press();
            // If the press did not open the sheet, the checks below would only measure the
            // ordinary HUD again.
            ASSERT_TRUE(hud->shop_open());
            hud->layout_now();
            const std::string at = std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
            EXPECT_EQ(joined(text_faults(*hud, *_fonts)), "") << at;
            EXPECT_EQ(joined(chrome_faults(*hud)), "") << at;
        }
    }
}

TEST_F(HudTextLayoutTest, ResultOverlayTextsStayApartAndInside) {
    for (const glm::vec2& size : SIZES) {
        for (const bool won : {true, false}) {
            test::HudRig rig(size);
            auto hud = make(rig);
            const Json snap = busy_snapshot();
            hud->update_snapshot(snap, 0);
            // Player 0 is the human, so a win names 0 and a loss names another of the four
            // players, 2. Both outcomes are laid out because their texts may differ in length.
            hud->show_result(won, won ? 0 : 2, snap);
            hud->layout_now();
            const std::string at = std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
            // Only the result panel's own subtree is checked here, not the texts of the HUD around
            // it.
            EXPECT_EQ(joined(text_faults(*hud->_result_panel, *_fonts)), "") << at;
            // The card stands clear of the context panel and inside the view.
            const engine::OverlayRect card = hud->_result_card->rect();
            const engine::OverlayRect panel = hud->_selection_chip->rect();
            // The card's bottom edge may touch the top of the context panel but not pass it.
            // Together with the next check this limits the card's height at every size, the
            // 540-high window being the tightest.
            EXPECT_LE(card.y + card.h, panel.y) << at;
            EXPECT_GE(card.y, 0.0f) << at;
        }
    }
}

}  // namespace
}  // namespace qv
