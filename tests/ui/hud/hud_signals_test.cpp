// Each of the HUD's fourteen requests comes from its control, with the
// interface click where the control plays one.
#include <gtest/gtest.h>

#include <functional>

#include "engine/overlay/overlay_hit_tester.hpp"
#include "tests/ui/hud/hud_fixture.hpp"
#include "ui/kit/ui_root.hpp"

namespace qv {
namespace {

using test::HudRig;

// Every signal writes its own tag to one log, so a case fails if its control sends the wrong
// request, sends two, or sends none. There are sixteen cases for the fourteen signals because
// trade has two sources and pause is tried both ways.
TEST(HudSignalsTest, EveryRequestComesFromItsControl) {
    HudRig rig;
    MatchHud& hud = rig.build();
    std::vector<std::string> log;
    hud.buy_requested.connect([&](const std::string& id) { log.push_back("buy:" + id); });
    hud.trade_requested.connect([&] { log.emplace_back("trade"); });
    hud.buy_peon_requested.connect([&] { log.emplace_back("buy_peon"); });
    hud.select_all_requested.connect([&] { log.emplace_back("select_all"); });
    hud.barricade_requested.connect([&] { log.emplace_back("barricade"); });
    hud.tower_requested.connect([&] { log.emplace_back("tower"); });
    hud.super_requested.connect([&] { log.emplace_back("super"); });
    hud.hero_upgrade_requested.connect([&] { log.emplace_back("hero"); });
    hud.pause_toggled.connect([&](bool p) { log.push_back(p ? "pause:1" : "pause:0"); });
    hud.save_quit_requested.connect([&] { log.emplace_back("save_quit"); });
    hud.menu_requested.connect([&] { log.emplace_back("menu"); });
    hud.minimap_jump_requested.connect(
        [&](std::int64_t x, std::int64_t y) { log.push_back("jump:" + std::to_string(x) + "," + std::to_string(y)); });
    hud.army_control_mode_requested.connect([&](const std::string& m) { log.push_back("mode:" + m); });
    hud.reconnect_requested.connect([&] { log.emplace_back("reconnect"); });

    struct Case {
        const char* what;
        std::function<void()> act;
        const char* expect;
        bool click;
    };
    // The order matters, since all cases share one HUD. The second pause press reports 0 only
    // because the first switched it on, and the army control asks for manual because it starts on
    // AUTO. The shop and minimap cases emit the child's signal directly to test that the HUD
    // passes it on, so no button is pressed and no click is heard.
    const std::vector<Case> cases = {
        {"shop card", [&] { hud._shop->buy_requested.emit("weapon"); }, "buy:weapon", false},
        {"TRADE tile", [&] { hud._trade_action_button->press(); }, "trade", true},
        {"shop trade card", [&] { hud._shop->trade_requested.emit(); }, "trade", false},
        {"RECRUIT", [&] { hud._buy_peon_button->press(); }, "buy_peon", true},
        {"ARMY", [&] { hud._select_all_button->press(); }, "select_all", true},
        {"WALL", [&] { hud._barricade_button->press(); }, "barricade", true},
        {"TOWER", [&] { hud._tower_button->press(); }, "tower", true},
        {"SUPER", [&] { hud._super_button->press(); }, "super", true},
        {"HERO", [&] { hud._hero_button->press(); }, "hero", true},
        {"pause on", [&] { hud._pause_button->press(); }, "pause:1", true},
        {"pause off", [&] { hud._pause_button->press(); }, "pause:0", true},
        {"match menu", [&] { hud._menu_button->press(); }, "save_quit", true},
        {"BACK TO MENU", [&] { static_cast<Button*>(hud.find("BackToMenuButton"))->press(); }, "menu", true},
        {"minimap", [&] { hud._minimap->jump_requested.emit(1200, 3400); }, "jump:1200,3400", false},
        {"army control", [&] { hud._army_control_button->press(); }, "mode:manual", true},
        {"reconnect", [&] { hud._reconnect_button->press(); }, "reconnect", false},
    };
    for (const Case& c : cases) {
        log.clear();
        const std::size_t clicks = rig.clicks();
        c.act();
        // ASSERT stops the test here, because the next line reads log[0] and an empty log would
        // make that an invalid access.
        ASSERT_EQ(log.size(), 1u) << c.what;
        EXPECT_EQ(log[0], c.expect) << c.what;
        // Compares against the count taken just before the action, since the sound list keeps
        // growing over the whole loop.
        EXPECT_EQ(rig.clicks() - clicks, c.click ? 1u : 0u) << c.what;
    }
}

// Sends real touch events through the hit tester instead of calling press(), so it also covers
// layout, stacking and mouse filters. The rig only lends its services here, and the HUD is owned
// by the layer.
TEST(HudSignalsTest, TapsReachTilesThroughTheSceneLayerAndTheBattlefieldStaysFree) {
    HudRig rig({1280, 720});
    auto layer = std::make_unique<Control>("HUDLayer");
    // The layer is the parent of the whole HUD. If it took input itself, touches on the open
    // battlefield would count as touches on the interface.
    layer->mouse_filter = MouseFilter::ignore;
    MatchHud* hud =
        layer->add_child(std::make_unique<MatchHud>(MatchHud::Services{&rig.app, &rig.sounds, &rig.clock, &rig.viewport, &rig.metrics}));
    hud->build();
    // Moving the layer hands over ownership without moving the controls themselves, so the raw hud
    // pointer stays good for as long as the UiRoot lives.
    UiRoot ui(std::move(layer), rig.metrics);
    ui.set_viewport({0, 0, 1280, 720});
    ui.layout();
    engine::OverlayHitTester tester;
    // Has to follow layout(): the tester is given the controls' rects, and before that call they
    // have no final positions.
    ui.sync_hit_tester(tester);
    int supers = 0;
    hud->super_requested.connect([&] { ++supers; });
    const engine::OverlayRect r = hud->_super_button->rect();
    const glm::vec2 at{r.x + r.w / 2, r.y + r.h / 2};
    EXPECT_EQ(ui.control_for_id(tester.hit_test(at)), hud->_super_button);  // icon and lines let it through
    EXPECT_TRUE(tester.handle(engine::InputEvent::make_touch(0, true, at)));
    // Release has the same touch id and position as the press, which makes the pair a single tap.
    // The counter below must show one request for the pair, not one for each event.
    EXPECT_TRUE(tester.handle(engine::InputEvent::make_touch(0, false, at)));
    EXPECT_EQ(supers, 1);
    // Two separate answers have to agree that this point is free: the control tree's own and the
    // HUD's shield test. If either claimed it, battlefield input there would be lost.
    EXPECT_FALSE(ui.is_on_ui({640, 300}));
    EXPECT_FALSE(hud->blocks_gameplay_screen_pos({640, 300}));
}

TEST(HudSignalsTest, ArmyControlCyclesAndSkipsRefusedModes) {
    HudRig rig;
    MatchHud& hud = rig.build();
    std::vector<std::string> asked;
    hud.army_control_mode_requested.connect([&](const std::string& m) { asked.push_back(m); });
    EXPECT_EQ(hud._army_control_button->text, "AUTO");
    // Three presses walk the full cycle from AUTO: manual, semi_auto, full_auto. Nothing answers
    // the requests here, so the button must move its own label forward and not wait for a
    // confirmation.
    hud._army_control_button->press();
    hud._army_control_button->press();
    hud._army_control_button->press();
    EXPECT_EQ(asked, (std::vector<std::string>{"manual", "semi_auto", "full_auto"}));
    EXPECT_EQ(hud._army_control_button->text, "AUTO");
    EXPECT_EQ(hud._army_control_button->tooltip, "Soldier Control: Full Auto - tap for next mode");

    // Changed after build(), so the permitted modes must be looked up when the button is pressed.
    // From SEMI the next mode would be full_auto. This context refuses it, and the press goes on
    // to manual.
    rig.app.control_context = "ranked_duel";
    hud.set_army_control_mode_display("semi_auto");
    EXPECT_EQ(hud._army_control_button->text, "SEMI");
    asked.clear();
    hud._army_control_button->press();
    EXPECT_EQ(asked, (std::vector<std::string>{"manual"}));
    EXPECT_EQ(hud._army_control_button->accessibility_name, "Soldier Control Manual; tap for next mode");

    rig.app.control_context = "offline_standard";
    // An unknown mode name is shown as AUTO and also counts as full_auto in the cycle, which is
    // why the next press asks for manual.
    hud.set_army_control_mode_display("nonsense");
    EXPECT_EQ(hud._army_control_button->text, "AUTO");
    asked.clear();
    hud._army_control_button->press();
    EXPECT_EQ(asked, (std::vector<std::string>{"manual"}));
}

// The base button only changes which set of actions is visible. The ARMY button does that and
// sends select_all as well, so the counter has to stay at 0 after the first press and reach 1
// after the second.
TEST(HudSignalsTest, BuildAndArmySwitchTheContextAndShopTilesOpenTheirGroups) {
    HudRig rig;
    MatchHud& hud = rig.build();
    int select_all = 0;
    hud.select_all_requested.connect([&] { ++select_all; });
    EXPECT_TRUE(hud._army_actions->visible);
    EXPECT_FALSE(hud._base_actions->visible);
    hud._base_context_button->press();
    EXPECT_EQ(hud.context_mode(), "base");
    EXPECT_TRUE(hud._base_actions->visible);
    EXPECT_FALSE(hud._army_actions->visible);
    EXPECT_EQ(select_all, 0);
    struct Case {
        Button* tile;
        const char* group;
    };
    for (const Case& c : {Case{hud._shop_toggle_button, "economy"}}) {
        c.tile->press();
        EXPECT_TRUE(hud.shop_open());
        EXPECT_EQ(hud._shop->active_group(), c.group);
        EXPECT_FALSE(hud._context_content->visible);
        // Closes the sheet by a battlefield tap, whereas the loop below uses the shop's own close
        // signal. Both ways have to leave it shut.
        EXPECT_TRUE(hud.consume_battlefield_tap());
    }
    hud._select_all_button->press();
    EXPECT_EQ(select_all, 1);
    EXPECT_TRUE(hud._army_actions->visible);
    // Each tile opens the same sheet at its own group. The sheet is closed again at the end of
    // every round, so a tile can't pass just because the one before it left the shop open.
    for (const Case& c : {Case{hud._gear_quick_button, "equipment"}, Case{hud._skills_quick_button, "passives"},
                          Case{hud._base_quick_button, "economy"}}) {
        const std::size_t clicks = rig.clicks();
        c.tile->press();
        EXPECT_EQ(rig.clicks(), clicks + 1);
        EXPECT_TRUE(hud.shop_open());
        EXPECT_EQ(hud._shop->active_group(), c.group);
        hud._shop->close_requested.emit();
        EXPECT_FALSE(hud.shop_open());
        // The context content gives way to the open sheet and has to come back on closing, or the
        // player would be left without the action tiles.
        EXPECT_TRUE(hud._context_content->visible);
    }
}

// The banner needs both a state that signals trouble and reconnect_available set to true. A
// missing flag counts as false, so "reconnecting" on its own shows nothing.
TEST(HudSignalsTest, ConnectionBannerFollowsTheTransportState) {
    HudRig rig;
    MatchHud& hud = rig.build();
    struct Case {
        Json state;
        bool shown;
        const char* label;
        const char* button;
    };
    // All cases run on one HUD, so the first hidden case also proves that a banner already on
    // screen is taken down. The last two feed an empty object and a plain JSON string, which must
    // hide the banner and not throw on a missing or unreadable field.
    const std::vector<Case> cases = {
        {{{"state", "reconnecting"}, {"reconnect_available", true}}, true, "RECONNECTING...", "RETRY NOW"},
        {{{"state", "disconnected"}, {"reconnect_available", true}}, true, "CONNECTION LOST", "RECONNECT"},
        {{{"state", "error"}, {"reconnect_available", true}}, true, "CONNECTION LOST", "RECONNECT"},
        {{{"state", "error"}, {"reconnect_available", false}}, false, "", ""},
        {{{"state", "reconnecting"}}, false, "", ""},
        {{{"state", "active"}, {"reconnect_available", true}}, false, "", ""},
        {{{"state", "completed"}}, false, "", ""},
        {Json::object(), false, "", ""},
        {Json("garbage"), false, "", ""},
    };
    for (const Case& c : cases) {
        hud.set_online_connection_state(c.state);
        EXPECT_EQ(hud._connection_pill->visible, c.shown) << c.state.dump();
        EXPECT_EQ(hud._reconnect_button->visible, c.shown) << c.state.dump();
        // The texts of a hidden banner are left unspecified, so only shown cases go on to the
        // label checks.
        if (!c.shown) continue;
        EXPECT_EQ(hud._connection_label->text, c.label);
        EXPECT_EQ(hud._reconnect_button->text, c.button);
        EXPECT_FALSE(hud._reconnect_button->disabled);
    }
}

}  // namespace
}  // namespace qv
