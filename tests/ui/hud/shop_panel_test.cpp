// The upgrade shop sheet over fixture snapshot records: structure, card
// states, cost texts, tooltips and accessibility names, and the buy, trade
// and close requests with the sounds they make.
#include "ui/hud/shop_panel.hpp"

#include <gtest/gtest.h>

#include "engine/overlay/overlay_hit_tester.hpp"
#include "sim/upgrades.hpp"
#include "tests/ui/kit/ui_fixtures.hpp"
#include "ui/kit/ui_kit.hpp"
#include "ui/kit/ui_root.hpp"

namespace qv {
namespace {

// Drives a ShopPanel as a match would: a player record goes in through update_player, presses go
// to its cards and tabs, and requests and sounds come out into recorders. SetUp puts the panel
// under a themed root owned by UiRoot, keeps a plain pointer to it, builds it and takes one player
// record from a fixture snapshot. Tests change copies of that record through with() and then read
// the cards' states, labels and tooltips. The recorders keep growing during a test, so
// sounds.calls is cleared before a step whose sounds are checked.
class ShopPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The large text setting is shared by the whole process, so a value left by another test
        // would change the font sizes here.
        UiKit::set_large_text_enabled(false);
        auto panel = std::make_unique<ShopPanel>(&sounds);
        // The pointer is taken before the move below hands the panel to the root; afterwards the
        // local panel is empty.
        shop = panel.get();
        shop->buy_requested.connect([this](const std::string& id) { bought.push_back(id); });
        shop->trade_requested.connect([this] { ++trades; });
        shop->close_requested.connect([this] { ++closes; });
        auto root = std::make_unique<Control>("Root");
        root->theme = UiKit::get_theme();
        root->add_child(std::move(panel));
        ui = std::make_unique<UiRoot>(std::move(root), metrics);
        ui->set_viewport({0, 0, 420, 180});
        shop->build();
        ui->layout();
        // A real player record of a running match, then adjusted per case.
        const Json snapshot = test::match_snapshot();
        player = snapshot["players"][0];
    }

    // Copies the fixture record and replaces four keys, so cases do not affect each other and the
    // other keys stay as the snapshot set them.
    Json with(std::int64_t gold, std::int64_t lumber, Json upgrades = Json::object(), bool trader = false) const {
        Json p = player;
        p["gold"] = gold;
        p["lumber"] = lumber;
        p["upgrades"] = std::move(upgrades);
        p["trader_nearby"] = trader;
        return p;
    }
    // Dereferences without a check, so the id must belong to a card the shop has built.
    const ShopPanel::Card& card(std::string_view id) const { return *shop->card(id); }

    // The panel is given the address of sounds, so sounds must stay declared before ui, which owns
    // the panel and is destroyed first.
    test::RecordingSounds sounds;
    FixedAdvanceTextMetrics metrics;
    std::unique_ptr<UiRoot> ui;
    ShopPanel* shop = nullptr;
    Json player;
    std::vector<std::string> bought;
    int trades = 0;
    int closes = 0;
};

TEST_F(ShopPanelTest, BuildsTabsGridsAndCards) {
    EXPECT_EQ(shop->group_ids(), (std::vector<std::string>{"equipment", "passives", "economy"}));
    const Control* bar = shop->find("CategoryBar");
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->child_count(), 4u);
    EXPECT_EQ(bar->child(0)->name, "GearCategory");
    EXPECT_EQ(bar->child(1)->name, "SkillsCategory");
    EXPECT_EQ(bar->child(2)->name, "BaseCategory");
    EXPECT_EQ(bar->child(3)->name, "CloseArmory");
    EXPECT_EQ(shop->tab_button("passives")->accessibility_name, "Skills upgrades");
    EXPECT_EQ(shop->tab_button("passives")->tooltip, "Skills upgrades");
    EXPECT_EQ(shop->close_button()->text, "\xC3\x97");
    EXPECT_EQ(shop->close_button()->accessibility_name, "Close shop");
    EXPECT_NE(shop->find("GearUpgradeGrid"), nullptr);
    EXPECT_NE(shop->find("SkillsUpgradeGrid"), nullptr);
    ASSERT_NE(shop->find("BaseUpgradeGrid"), nullptr);
    EXPECT_EQ(shop->grid("economy")->child_count(), 5u);
    EXPECT_EQ(shop->grid("economy")->child(4)->name, "TradeResources");
    EXPECT_EQ(shop->grid("passives")->child(1)->name, "Upgrade_poison");
    EXPECT_EQ(shop->cards().size(), 15u);
    EXPECT_EQ(card("food_cap").button->accessibility_name, "Inspect Quarters. Raises your army capacity immediately.");
    EXPECT_EQ(card("crit").button->accessibility_name,
              "Inspect Focus Strike. Applies instantly to all current and future combat units.");
    EXPECT_EQ(card("weapon").effect_label->text, "Blade bonus +0 -> +2 damage");
    // The full text is kept in a hidden label; the card's face shows the shorter gain label made
    // from it.
    EXPECT_FALSE(card("weapon").effect_label->visible);
    // Only the active group's grid shows; its tab is pressed and gold.
    EXPECT_EQ(shop->active_group(), "equipment");
    EXPECT_TRUE(shop->grid("equipment")->visible);
    EXPECT_FALSE(shop->grid("passives")->visible);
    EXPECT_TRUE(shop->tab_button("equipment")->button_pressed());
    EXPECT_EQ(shop->tab_button("equipment")->theme_style("normal")->texture, UiKit::_button_tex("gold", "normal"));
    EXPECT_EQ(shop->tab_button("economy")->theme_style("normal")->texture, UiKit::_button_tex("dark", "normal"));
    EXPECT_EQ(shop->selected_upgrade_id(), "weapon");
}

// Each card says on its face what its next tier gives: the full effect text
// shortened to the next value and what it counts.
TEST_F(ShopPanelTest, CardsShowWhatTheNextTierGives) {
    struct Case {
        const char* effect;
        const char* shown;
    };
    // The samples need not match the upgrade tables, as the function works on the text alone. It
    // takes the value after the first arrow and drops what follows a slash, semicolon or bracket,
    // so 11%/1.50x becomes 11%. A value that names its unit, such as +2 damage, stands alone;
    // others get the word in front of the old value, so "Helm armor +0" gives "Armor". A text
    // without an arrow comes back unchanged.
    for (const Case& c : {Case{"Blade bonus +0 -> +2 damage", "+2 damage"}, Case{"Helm armor +0 -> +3", "Armor +3"},
                          Case{"Crit 3%/1.00x -> 11%/1.50x", "Crit 11%"},
                          Case{"Poison 0%/0 DPS -> 25%/4 DPS; 33% slow", "Poison 25%"},
                          Case{"Rig move +0% -> +5%; attack +0% -> +4%", "Move +5%"},
                          Case{"Direct counter 0% -> 8% (returns 30%)", "Counter 8%"},
                          Case{"Capacity 10 -> 12 units", "12 units"}, Case{"Tier 0 -> 1", "Tier 1"},
                          Case{"no arrow", "no arrow"}, Case{"", ""}}) {
        EXPECT_EQ(ShopPanel::card_effect_text(c.effect), c.shown) << c.effect;
    }
    for (const auto& [id, c] : shop->cards()) {
        if (!UpgradeCatalog::exists(id)) continue;
        EXPECT_TRUE(c.gain_label->visible) << id;
        EXPECT_EQ(c.gain_label->text, ShopPanel::card_effect_text(c.effect_label->text)) << id;
        EXPECT_FALSE(c.gain_label->text.empty()) << id;
    }
}

TEST_F(ShopPanelTest, BeforeTheFirstUpdateEveryPricedCardIsBlocked) {
    for (const auto& [id, c] : shop->cards()) {
        // No gold or wood is known yet, so nothing can be paid. The tier labels start at 0 and the
        // price shown is that of the first tier.
        EXPECT_EQ(c.shop_state, "blocked") << id;
        EXPECT_FLOAT_EQ(c.button->self_modulate.a, 0.72f) << id;
        EXPECT_EQ(c.cost_label->font_color(), UiKit::DANGER) << id;
    }
    EXPECT_TRUE(shop->trade_button()->disabled);
    EXPECT_EQ(card("weapon").cost_label->text, "15w");
    EXPECT_EQ(card("weapon").tier_label->text, "0/10");
}

TEST_F(ShopPanelTest, CardStatesCostsAndTooltipsFromARecord) {
    struct Case {
        const char* id;
        std::int64_t gold, lumber;
        Json upgrades;
        const char* state;
        const char* tier;
        const char* cost;
        const char* tooltip;
    };
    // The first two cases sit on either side of the price: 80 gold pays for crit, 79 leaves 1g
    // missing. With two currencies each shortfall is listed: 60 - 55 = 5g and 5 - 3 = 2w. Recorded
    // tiers outside the range are brought back into it for the label, so weapon 12 shows 10/10,
    // and helm -3 shows 0/10 with the text of tier 0. For spawn_rate at tier 2, 303 - 100 leaves
    // 203g.
    const Case cases[] = {
        {"crit", 80, 0, Json::object(), "available", "0/5", "80g",
         "Focus Strike\nCrit 0%/1.00x -> 8%/1.50x\nBuy for 80g\nApplies instantly to all current and future combat "
         "units."},
        {"crit", 79, 0, Json::object(), "blocked", "0/5", "80g",
         "Focus Strike\nCrit 0%/1.00x -> 8%/1.50x\nNeed 1g more\nApplies instantly to all current and future combat "
         "units."},
        {"wall_fortify", 55, 3, Json::object(), "blocked", "0/5", "60g+5w",
         "Barricade Bracing\nBarricade HP +0 -> +75\nNeed 5g + 2w more\n"
         "Applies instantly to every current and future barricade."},
        {"weapon",
         0,
         999,
         {{"weapon", 12}},
         "maxed",
         "10/10",
         "MAX",
         "Blade Drill\nBlade bonus +36 -> +36 damage\nMaximum tier reached\n"
         "Applies instantly to all current and future combat units."},
        {"helm",
         0,
         10,
         {{"helm", -3}},
         "available",
         "0/10",
         "10w",
         "Headguard\nHelm armor +0 -> +1\nBuy for 10w\nApplies instantly to all current and future combat units."},
        {"spawn_rate",
         100,
         0,
         {{"spawn_rate", 2}},
         "blocked",
         "2/5",
         "303g",
         "Recruit Wave\nWave size 3 -> 4 units\nNeed 203g more\nIncreases every future recruit wave."},
    };
    for (const Case& c : cases) {
        shop->update_player(with(c.gold, c.lumber, c.upgrades));
        const ShopPanel::Card& k = card(c.id);
        EXPECT_EQ(k.shop_state, c.state) << c.id;
        EXPECT_EQ(k.button->get_meta("shop_state"), c.state) << c.id;
        EXPECT_EQ(k.tier_label->text, c.tier) << c.id;
        EXPECT_EQ(k.cost_label->text, c.cost) << c.id;
        EXPECT_EQ(k.button->tooltip, c.tooltip) << c.id;
        // A blocked card stays enabled, since its press must still select the card and play the
        // reject sound; only a maxed one is disabled. The string_view compares characters, where
        // two plain char pointers would compare addresses.
        const bool open = std::string_view(c.state) != "maxed";
        EXPECT_EQ(k.button->disabled, !open) << c.id;
        // The danger colour marks a price that cannot be paid. MAX is no price and stays gold,
        // although its card is dimmed like a blocked one.
        EXPECT_EQ(k.cost_label->font_color(), std::string_view(c.state) == "blocked" ? UiKit::DANGER : UiKit::GOLD);
        EXPECT_FLOAT_EQ(k.button->self_modulate.a, std::string_view(c.state) == "available" ? 1.0f : 0.72f);
    }
    // A maxed card shows the disabled grey face.
    shop->update_player(with(0, 0, {{"weapon", 10}}));
    EXPECT_EQ(card("weapon").button->draw_state(), "disabled");
    EXPECT_EQ(card("weapon").button->theme_style("disabled")->texture, UiKit::_button_tex("grey", "disabled"));
}

TEST_F(ShopPanelTest, RaceModifiersReachTheEffectTexts) {
    Json p = with(0, 0);
    // The record's own modifiers would hide those of the race, so they are removed first.
    p.erase("race_modifiers");
    p["race_id"] = "dwarf";  // catalogue modifiers: crit +3
    shop->update_player(p);
    EXPECT_EQ(card("crit").effect_label->text, "Crit 3%/1.00x -> 11%/1.50x");
    p["race_modifiers"] = {{"crit_pct_flat", 1}};  // the record's own modifiers win
    shop->update_player(p);
    // 8 + 1 = 9, not 8 + 3 + 1: the record's modifiers replace the race's instead of adding to
    // them.
    EXPECT_EQ(card("crit").effect_label->text, "Crit 1%/1.00x -> 9%/1.50x");
    p.erase("race_modifiers");
    p["race_id"] = "";
    shop->update_player(p);
    EXPECT_EQ(card("crit").effect_label->text, "Crit 0%/1.00x -> 8%/1.50x");
}

TEST_F(ShopPanelTest, TapsBuyOrRejectAndSelect) {
    shop->update_player(with(80, 0));
    // Drops sounds made before the press, so the list holds only the answer to it.
    sounds.calls.clear();
    card("poison").button->press();  // 80 gold pays its first tier exactly
    EXPECT_EQ(shop->selected_upgrade_id(), "poison");
    ASSERT_EQ(bought, (std::vector<std::string>{"poison"}));
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"confirm"}));
    EXPECT_EQ(card("poison").button->theme_style("normal")->texture, UiKit::_button_tex("gold", "normal"));
    EXPECT_EQ(card("crit").button->theme_style("normal")->texture, UiKit::_button_tex("dark", "normal"));

    sounds.calls.clear();
    card("pulverize").button->press();  // 100 gold: blocked
    EXPECT_EQ(shop->selected_upgrade_id(), "pulverize");
    // The rejected press sends no request, so the count stays at 1 although the selection has
    // moved on.
    EXPECT_EQ(bought.size(), 1u);
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"reject"}));

    // Disabled (maxed) cards take no taps at all.
    shop->update_player(with(80, 0, {{"crit", 5}}));
    sounds.calls.clear();
    card("crit").button->press();
    EXPECT_TRUE(sounds.calls.empty());
    EXPECT_EQ(shop->selected_upgrade_id(), "pulverize");
}

TEST_F(ShopPanelTest, PointerTapThroughTheHitTester) {
    shop->update_player(with(500, 500));
    engine::OverlayHitTester tester;
    ui->layout();
    // Layout has to come first, because the sync hands the tester the rectangles it produced.
    ui->sync_hit_tester(tester);
    const engine::OverlayRect r = card("armor").button->rect();
    ASSERT_FALSE(r.empty());
    const glm::vec2 at{r.x + r.w / 2, r.y + r.h / 2};
    EXPECT_TRUE(tester.handle(engine::InputEvent::make_touch(0, true, at)));
    EXPECT_TRUE(tester.handle(engine::InputEvent::make_touch(0, false, at)));
    EXPECT_EQ(bought, (std::vector<std::string>{"armor"}));
    // A release away from the card is no tap.
    EXPECT_TRUE(tester.handle(engine::InputEvent::make_touch(0, true, at)));
    // The release is still consumed, though it lies 100 px left of the card's corner and 200 px
    // below it; buying needs the release on the card.
    EXPECT_TRUE(tester.handle(engine::InputEvent::make_touch(0, false, {r.x - 100, r.y + 200})));
    EXPECT_EQ(bought.size(), 1u);
    // The card's icon and labels let the pointer through to the card.
    EXPECT_EQ(ui->control_for_id(tester.hit_test(at)), card("armor").button);
}

TEST_F(ShopPanelTest, TradeAndCloseRequests) {
    shop->update_player(with(0, 99, Json::object(), true));
    EXPECT_TRUE(shop->trade_button()->disabled);
    EXPECT_EQ(shop->trade_button()->tooltip, "Trade 100 wood for 50 gold");
    // There is enough wood but no trader, so the tooltip turns into the missing condition, while
    // the accessibility name goes on describing the trade.
    shop->update_player(with(0, 500, Json::object(), false));
    EXPECT_TRUE(shop->trade_button()->disabled);
    EXPECT_EQ(shop->trade_button()->tooltip, "Move a unit to the Trader");
    EXPECT_EQ(shop->trade_button()->accessibility_name, "Trade 100 wood for 50 gold");
    shop->trade_button()->press();
    EXPECT_EQ(trades, 0);
    shop->update_player(with(0, 100, Json::object(), true));
    EXPECT_FALSE(shop->trade_button()->disabled);
    sounds.calls.clear();
    shop->trade_button()->press();
    EXPECT_EQ(trades, 1);
    shop->close_button()->press();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"click", "click"}));
    EXPECT_TRUE(bought.empty());
}

TEST_F(ShopPanelTest, TabsShowGroupsAndMoveTheSelection) {
    // No record has been passed in, so the card is still blocked, and the press selects it without
    // buying.
    card("food_cap").button->press();
    EXPECT_EQ(shop->selected_upgrade_id(), "food_cap");
    sounds.calls.clear();
    shop->tab_button("economy")->press();
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"click"}));
    EXPECT_EQ(shop->active_group(), "economy");
    EXPECT_EQ(shop->selected_upgrade_id(), "spawn_rate");
    EXPECT_TRUE(shop->grid("economy")->visible);
    EXPECT_FALSE(shop->grid("equipment")->visible);
    EXPECT_TRUE(shop->tab_button("economy")->button_pressed());
    EXPECT_FALSE(shop->tab_button("equipment")->button_pressed());
    // Pressing the shown tab again keeps it shown and pressed.
    shop->tab_button("economy")->press();
    EXPECT_TRUE(shop->tab_button("economy")->button_pressed());
    shop->show_group("no_such_group");
    EXPECT_EQ(shop->active_group(), "economy");
}

TEST_F(ShopPanelTest, TouchTargetReportAndCompactMode) {
    ui->layout();
    const Json before = shop->mobile_touch_target_report();
    // 15 cards, three tabs, the close button and the trade button add up to 20.
    EXPECT_EQ(before["mobile_shop_touch_target_count"], 20);
    EXPECT_EQ(before["mobile_shop_touch_target_ok"], true);
    EXPECT_GE(before["mobile_shop_touch_target_min_px"].get<double>(), 48.0);
    EXPECT_EQ(before["mobile_shop_catalog_card_count"], 15);
    EXPECT_EQ(before["mobile_shop_catalog_card_coverage_ok"], true);
    EXPECT_EQ(before["mobile_shop_tier_text_min_px"], 10);
    EXPECT_EQ(before["mobile_shop_tier_text_ok"], true);
    EXPECT_EQ(before["mobile_shop_cost_text_ok"], true);
    EXPECT_EQ(before["mobile_shop_selected_upgrade_id"], "weapon");
    EXPECT_EQ(before["mobile_shop_body_text_present"], false);
    shop->set_mobile_compact_mode(true);
    ui->layout();
    // Json compares by content, so compact mode must leave each reported value unchanged, the
    // smallest target size included.
    EXPECT_EQ(shop->mobile_touch_target_report(), before);
    for (const auto& [id, c] : shop->cards()) {
        // Cards in the groups not shown are skipped, as only the active group's grid is visible.
        if (!c.button->is_visible_in_tree()) continue;
        EXPECT_GE(c.button->rect().w, 48.0f) << id;
        EXPECT_GE(c.button->rect().h, 48.0f) << id;
    }
    UiKit::set_large_text_enabled(true);
    // Applies the changed setting to controls that are already built; the smallest tier text then
    // grows from 10 to 12 px.
    UiKit::refresh_accessible_fonts(*shop);
    EXPECT_EQ(shop->mobile_touch_target_report()["mobile_shop_tier_text_min_px"], 12);
    // Turned off again because the setting outlives this fixture.
    UiKit::set_large_text_enabled(false);
}

}  // namespace
}  // namespace qv
