// The menu's shell: the home layout chooser, the two screen frames, the home
// canvas, the screen switch with its refresh hooks and scroll reset, the
// backdrop under reduced motion, large text, and the hub's signals across
// leaving and entering the menu.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/frontend/menu_fixture.hpp"
#include "ui/frontend/menu_design_canvas.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/effect_rect.hpp"
#include "ui/kit/scroll_container.hpp"
#include "ui/kit/spark_emitter.hpp"

namespace qv {
namespace {

using test::MenuFixture;

// Checks what surrounds the menu's screens by building menus at chosen window sizes and comparing
// the geometry, the visible screen and the hub connections that result. Window size and hub flags
// are set before enter(), because the home layout, the text scale and the motion settings are
// taken then; later changes come through a resize, a re-apply call or a frame. The signal test
// works without the fixture and holds its menus in unique_ptrs, so that a menu can be left,
// entered again and freed while the hub lives on.
TEST(MainMenuShell, HomeLayoutFollowsTheWidthAtBuildOnly) {
    struct Case {
        glm::vec2 window;
        bool compact;
    };
    // 999 and 1000 straddle the threshold. The flat window of 1000 by 300 still gets the wide
    // home, so the height plays no part in the choice.
    for (const Case& c : {Case{{999, 700}, true}, Case{{1000, 700}, false}, Case{{960, 540}, true},
                         Case{{1920, 1080}, false}, Case{{1000, 300}, false}}) {
        MenuFixture f(c.window);
        f.enter();
        EXPECT_EQ(f.menu->home_is_compact(), c.compact) << c.window.x;
        EXPECT_EQ(f.menu->_main_screen->find("HomeDesignCanvas") == nullptr, c.compact) << c.window.x;
        // A resize across the threshold keeps the home that was built.
        Control* home = f.menu->_main_screen;
        // Each resize goes to the opposite side of the threshold: 1400 for a home built compact,
        // 700 for one built wide.
        f.resize(c.compact ? glm::vec2(1400, 800) : glm::vec2(700, 500));
        EXPECT_EQ(f.menu->_main_screen, home);
        EXPECT_EQ(home->find("HomeDesignCanvas") == nullptr, c.compact);
    }
}

TEST(MainMenuShell, FramesFitTheirPanelsToTheWindow) {
    // Scrolling frame: the asked width, at most the window less its margins, at least 280.
    EXPECT_FLOAT_EQ(MainMenu::_scroll_panel_width(700, 500), 476.0f);
    // The margins come to 24. A window of 500 therefore gives 476, while 250 would give 226 and is
    // raised to 280, which is wider than the window itself.
    EXPECT_FLOAT_EQ(MainMenu::_scroll_panel_width(700, 250), 280.0f);
    EXPECT_FLOAT_EQ(MainMenu::_scroll_panel_width(700, 1280), 700.0f);

    MenuFixture f({500, 400});
    f.enter();
    // The frame returns the inner column that takes the content. _screen_root leads from there to
    // the outer control, the one that _show_screen takes.
    BoxContainer* column = f.menu->_screen_box(700.0f);
    Control* root = MainMenu::_screen_root(column);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, "LobbyScreenRoot");
    Control* panel = root->find("LobbyScreenPanel");
    ASSERT_NE(panel, nullptr);
    // Before the first layout the window's size is taken.
    EXPECT_FLOAT_EQ(panel->custom_minimum_size.x, 476.0f);
    f.resize({250, 400});
    EXPECT_FLOAT_EQ(panel->custom_minimum_size.x, 280.0f);
    EXPECT_FLOAT_EQ(panel->rect().w, 280.0f);

    // One-screen frame: never past the window less 24, never under 280 × 240.
    struct Case {
        glm::vec2 asked, window, want;
    };
    // An asked height of 0 means all the height allowed: 720 - 24 = 696. A window of 200 by 150
    // would leave 176 by 126, so both sides are raised to the minimum. In the last case the width
    // falls short by only a little: 300 - 24 = 276, below 280.
    for (const Case& c : {Case{{900, 0}, {1280, 720}, {900, 696}}, Case{{900, 500}, {1280, 720}, {900, 500}},
                         Case{{900, 0}, {640, 360}, {616, 336}}, Case{{900, 0}, {200, 150}, {280, 240}},
                         Case{{900, 900}, {300, 200}, {280, 240}}}) {
        EXPECT_EQ(MainMenu::_one_screen_panel_size(c.asked.x, c.asked.y, c.window), c.want)
            << c.window.x << "x" << c.window.y;
    }
    BoxContainer* one = f.menu->_one_screen_box(900.0f);
    // The second argument is the value for a missing mark, so an unmarked column reads as false
    // and fails the check in the normal way.
    EXPECT_TRUE(one->get_meta("one_screen", false).get<bool>());
    Control* one_root = MainMenu::_screen_root(one);
    ASSERT_NE(one_root, nullptr);
    EXPECT_EQ(one_root->name, "LobbyOneScreenRoot");
    f.resize({200, 150});
    EXPECT_EQ(one_root->find("LobbyScreenPanel")->custom_minimum_size, glm::vec2(280, 240));
}

TEST(MainMenuShell, LandscapeCanvasScalesUniformlyWithBars) {
    struct Case {
        glm::vec2 window;
        float scale;
        engine::OverlayRect canvas;
    };
    // The scale is the smaller of width / 1280 and height / 720, and what is left over becomes
    // bars. 1280 by 1024 gives a scale of 1 and (1024 - 720) / 2 = 152 above and below. 2560 by
    // 1080 gives the smaller of 2 and 1.5, and (2560 - 1920) / 2 = 320 at each side.
    for (const Case& c : {Case{{1920, 1080}, 1.5f, {0, 0, 1920, 1080}}, Case{{1280, 1024}, 1.0f, {0, 152, 1280, 720}},
                         Case{{1280, 720}, 1.0f, {0, 0, 1280, 720}}, Case{{2560, 1080}, 1.5f, {320, 0, 1920, 1080}}}) {
        MenuFixture f(c.window);
        f.enter();
        auto* canvas = dynamic_cast<MenuDesignCanvas*>(f.menu->_main_screen->find("HomeDesignCanvas"));
        ASSERT_NE(canvas, nullptr);
        EXPECT_FLOAT_EQ(canvas->scale, c.scale);
        EXPECT_EQ(canvas->rect(), c.canvas) << c.window.x << "x" << c.window.y;
        // Hit zones sit where the chrome paints them.
        const engine::OverlayRect online = f.menu->_main_screen->find("PlayOnline")->rect();
        // 383 and 514 are the button's left edge and width on the unscaled canvas. At 2560 by 1080
        // it starts at 320 + 383 * 1.5 = 894.5 and is 771 wide.
        EXPECT_FLOAT_EQ(online.x, c.canvas.x + 383 * c.scale);
        EXPECT_FLOAT_EQ(online.w, 514 * c.scale);
    }
    // An empty window would give a scale of 0; the floor keeps it positive.
    EXPECT_FLOAT_EQ(MainMenu::_home_canvas_scale({0, 0}), 0.01f);
}

TEST(MainMenuShell, EveryShowLeavesOneScreenAndRunsItsRefresh) {
    MenuFixture f({1280, 720});
    // Developer mode makes the tools screen exist, so that it can take its place in the loop
    // below.
    f.hub.developer = true;
    f.enter();
    MainMenu& m = *f.menu;
    ASSERT_NE(m._developer_screen, nullptr);
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{m._main_screen});
    // Start-up shows the home once, and the HQ built with it refreshes once at the end of the frame.
    EXPECT_EQ(m.progression_refresh_count, 2);

    struct Case {
        Control* screen;
        bool progression;
    };
    // The home comes last, so that showing it is a real switch from another screen. Progression
    // refreshes are compared as a difference, because start-up has already counted two.
    for (const Case& c : {Case{m._setup_screen, false}, Case{m._online_screen, false}, Case{m._race_screen, false},
                         Case{m._settings_screen, false}, Case{m._velkane_screen, true}, Case{m._roster_screen, false},
                         Case{m._account_screen, false}, Case{m._developer_screen, false},
                         Case{m._main_screen, true}}) {
        const int before = m.progression_refresh_count;
        m._show_screen(c.screen);
        EXPECT_EQ(f.visible_screens(), std::vector<Control*>{c.screen});
        EXPECT_EQ(m.progression_refresh_count - before, c.progression ? 1 : 0);
    }

    // The roster and match setup read the stored choice when shown.
    ASSERT_TRUE(f.hub.MenuHub::set_preferred_faction_id("elf"));
    ASSERT_TRUE(f.hub.MenuHub::set_preferred_hero_id("trailblazer"));
    // Showing another screen first leaves the roster at "human". The stored choice is thus read by
    // the roster's own show and not by every switch.
    m._show_screen(m._account_screen);
    EXPECT_EQ(m._roster_screen->get_meta("selected_faction_id"), "human");
    m._show_screen(m._roster_screen);
    EXPECT_EQ(m._roster_screen->get_meta("selected_faction_id"), "elf");
    EXPECT_EQ(m._roster_screen->get_meta("selected_hero_id"), "trailblazer");
    // The hero is changed once more between the two shows, so the setup screen cannot pass with
    // the value that the roster has just read.
    ASSERT_TRUE(f.hub.MenuHub::set_preferred_hero_id("aegis_marshal"));
    m._show_screen(m._setup_screen);
    EXPECT_EQ(m._race_button->text, "Elf");
    auto* hero_value = MenuFixture::in<Label>(m._setup_screen->find("HeroPickerRow"), "StepperValueText");
    ASSERT_NE(hero_value, nullptr);
    EXPECT_EQ(hero_value->text, MainMenu::_hero_label("aegis_marshal"));
}

TEST(MainMenuShell, AShownScreenStartsAtTheTop) {
    MenuFixture f({600, 400});
    f.enter();
    BoxContainer* column = f.menu->_screen_box(500.0f);
    // Thirty gaps of 40 make 1200 units of content in a window 400 high, which leaves ample room
    // for the scroll offset of 120 used below.
    for (int i = 0; i < 30; ++i) column->add_child(MainMenu::_gap(40.0f));
    Button* button = column->add_child(UiKit::make_button("TAP"));
    Control* root = MainMenu::_screen_root(column);
    // The frame lays the column out before its scroll range is read.
    f.frame();
    auto* scroll = dynamic_cast<ScrollContainer*>(root->find("LobbyScreenScroll"));
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->max_scroll(), 100.0f);
    scroll->set_scroll_vertical(120.0f);
    EXPECT_FLOAT_EQ(scroll->scroll_vertical(), 120.0f);
    f.menu->_show_screen(root);
    EXPECT_FLOAT_EQ(scroll->scroll_vertical(), 0.0f);
    // The offset is read both before and after a frame: the reset happens at once, and the next
    // layout must not bring the old offset back.
    f.frame();
    EXPECT_FLOAT_EQ(scroll->scroll_vertical(), 0.0f);
    // Labels and panels inside pass a drag on to the scroll area; buttons keep theirs.
    Control* panel = root->find("LobbyScreenPanel");
    EXPECT_EQ(panel->mouse_filter, MouseFilter::pass);
    EXPECT_EQ(button->mouse_filter, MouseFilter::stop);
}

TEST(MainMenuShell, BackdropAndPopInHonourReducedMotion) {
    // Both settings run through the same steps, so each expectation holds the reduced and the
    // normal value side by side.
    for (const bool reduced : {true, false}) {
        MenuFixture f({1280, 720});
        f.hub.reduced_motion = reduced;
        f.enter();
        MainMenu& m = *f.menu;
        ASSERT_NE(m._embers, nullptr);
        ASSERT_NE(m._menu_backdrop, nullptr);
        EXPECT_EQ(m._embers->name, "MenuEmbers");
        EXPECT_EQ(m._embers->emitting, !reduced);
        EXPECT_EQ(m._embers->settings.amount, 34);
        // The 34 sparks are allocated even when emission is off; reduced motion changes whether
        // they are emitted, not the size of the pool.
        EXPECT_EQ(m._embers->sparks().size(), 34u);
        EXPECT_DOUBLE_EQ(m._embers->settings.lifetime_s, 7.0);
        EXPECT_DOUBLE_EQ(m._embers->settings.preprocess_s, 6.0);
        // Pre-run: the screen is full of sparks on its first frame.
        if (!reduced) {
            EXPECT_EQ(m._embers->alive_count(), 34);
        }
        EXPECT_DOUBLE_EQ(m._menu_backdrop->param("motion_strength"), reduced ? 0.0 : 0.0016);
        EXPECT_DOUBLE_EQ(m._menu_backdrop->param("exposure"), 0.9);
        EXPECT_DOUBLE_EQ(m._menu_backdrop->param("saturation"), 0.88);
        // These three hold the first three child places, so a child inserted ahead of them breaks
        // the checks.
        EXPECT_EQ(m.child(0)->name, "ProductionMenuBackdrop");
        EXPECT_EQ(m.child(1)->name, "ProductionMenuReadabilityVeil");
        EXPECT_EQ(m.child(2)->name, "MenuEmbers");

        // A screen never laid out has no size to pop in from; once shown it has.
        m._show_screen(m._setup_screen);
        f.frame(200);
        // The first show gave the screen its size. Going home and back makes the second show start
        // a new pop-in, and that is the one measured.
        m._show_screen(m._main_screen);
        m._show_screen(m._setup_screen);
        Control* panel = m._setup_screen->find("LobbyScreenPanel");
        // Read before another frame runs, so the pop-in is at its very start: 98 percent of the
        // size, fully transparent and scaled about the panel's centre. Under reduced motion the
        // panel has its final values at once.
        EXPECT_FLOAT_EQ(panel->draw_scale, reduced ? 1.0f : 0.98f);
        EXPECT_FLOAT_EQ(panel->modulate.a, reduced ? 1.0f : 0.0f);
        EXPECT_EQ(panel->pivot_offset, panel->size() * 0.5f);
        f.frame(200);
        EXPECT_FLOAT_EQ(panel->draw_scale, 1.0f);
        EXPECT_FLOAT_EQ(panel->modulate.a, 1.0f);
    }
}

TEST(MainMenuShell, EmbersFollowTheWindow) {
    MenuFixture f({1280, 720});
    f.enter();
    // The centre is half the width and 8 below the bottom edge, so 1280 by 720 gives 640 and 728.
    // A half extent of 0.55 times the width makes the strip 1.1 times as wide as the window, and
    // it reaches a little past both sides.
    EXPECT_EQ(f.menu->_embers->settings.emission_center, glm::vec2(640, 728));
    EXPECT_EQ(f.menu->_embers->settings.emission_half_extents, glm::vec2(1280 * 0.55f, 10));
    f.resize({800, 600});
    EXPECT_EQ(f.menu->_embers->settings.emission_center, glm::vec2(400, 608));
    EXPECT_EQ(f.menu->_embers->settings.emission_half_extents, glm::vec2(800 * 0.55f, 10));
}

// Every control that carries a base size shows base × the text scale.
void expect_scaled_fonts(const Control& c, double scale, int* checked) {
    // A control without the mark is passed over, but its children are still visited.
    auto it = c.meta.find("ui_base_font_size");
    if (it != c.meta.end()) {
        const double base = it->second.get<double>();
        // The size is rounded and not cut: a base of 18 at 1.16 is 20.88 and must show as 21. A
        // control that has a base size but no override yields -1 and fails with its name.
        EXPECT_EQ(c.font_size_override.value_or(-1), static_cast<int>(std::lround(base * scale))) << c.name;
        // Lets the caller see that controls were really compared; a tree without any marks would
        // otherwise pass with nothing checked.
        ++*checked;
    }
    for (const auto& child : c.children()) expect_scaled_fonts(*child, scale, checked);
}

TEST(MainMenuShell, LargeTextScalesEveryKitText) {
    for (const glm::vec2& window : {glm::vec2(1280, 720), glm::vec2(960, 540)}) {
        MenuFixture f(window);
        f.hub.large_text = true;
        f.enter();
        int checked = 0;
        expect_scaled_fonts(*f.menu, 1.16, &checked);
        EXPECT_GT(checked, 50);
        // Turned off in the settings and re-applied: back to the base sizes.
        f.hub.large_text = false;
        // The flag was written straight to the hub without pressing a settings row, so the
        // preferences have to be applied by hand.
        f.menu->_apply_accessibility_preferences();
        f.frame();
        // The helper adds to the counter, so it must start from zero again for the second pass to
        // count on its own.
        checked = 0;
        expect_scaled_fonts(*f.menu, 1.0, &checked);
        EXPECT_GT(checked, 50);
    }
    // The text scale belongs to UiKit and outlives the menu, so it is put back for the tests that
    // follow.
    UiKit::set_large_text_enabled(false);
}

TEST(MainMenuShell, ALeftMenuNeverReactsAndANewOneReactsOnce) {
    // The hub, the clock and the logs are declared before the menus, which hold pointers and
    // references to them. Locals are destroyed in reverse order, so the menus go first.
    test::FakeMenuHub hub;
    FixedAdvanceTextMetrics metrics;
    ManualClock clock{1000};
    test::RecordingSounds sounds;
    std::vector<std::string> scenes;
    // Both menus share one hub, one sound log and one scene log, so a reaction from the wrong menu
    // would show up there.
    auto services = [&] {
        MainMenu::Services s;
        s.hub = &hub;
        s.sfx = &sounds;
        s.clock = &clock;
        s.window_size = [] { return glm::vec2(1280, 720); };
        s.change_scene = [&scenes](std::string_view n) { scenes.emplace_back(n); };
        return s;
    };
    auto first = std::make_unique<MainMenu>(services());
    first->enter_tree();
    // Connecting again while connected adds nothing.
    first->_connect_hub_signals();
    // Ten is one connection for each signal named in the list further down. The second connect
    // call would have made it twenty if it did not check for existing connections.
    EXPECT_EQ(first->hub_connection_count(), 10u);
    EXPECT_EQ(hub.remote_ranked_state_changed.connection_count(), 1u);
    first->exit_tree();
    // Emitted while the menu object still exists, so the silence comes from the dropped
    // connections and not from the menu being gone.
    hub.emit_all();
    EXPECT_TRUE(first->signal_reactions.empty());
    EXPECT_TRUE(sounds.calls.empty());
    EXPECT_TRUE(scenes.empty());
    // Freed after leaving: a signal must not reach it.
    first.reset();
    hub.emit_all();

    auto second = std::make_unique<MainMenu>(services());
    second->enter_tree();
    hub.emit_all();
    for (const char* name : {"remote_ranked_state_changed", "remote_social_state_changed",
                             "remote_leaderboard_state_changed", "remote_profile_state_changed",
                             "remote_identity_state_changed", "remote_clan_state_changed",
                             "remote_clan_war_state_changed", "remote_rival_match_ready", "remote_rival_replay_ready",
                             "remote_rival_replay_failed"}) {
        EXPECT_EQ(second->signal_reactions[name], 1) << name;
    }
    // One round of the ten signals gives three sounds and two scene changes. A doubled connection
    // would make these lists longer.
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"confirm", "confirm", "reject"}));
    EXPECT_EQ(scenes, (std::vector<std::string>{"offline_match_3d", "offline_match_3d"}));
    // Leaving and entering the same menu again connects each signal once more.
    second->exit_tree();
    second->enter_tree();
    hub.remote_clan_state_changed.emit(Json::object());
    // One reaction from the earlier emit_all and one from this emit. The counters survive leaving
    // the tree, and a connection left over from the first entry would make it 3.
    EXPECT_EQ(second->signal_reactions["remote_clan_state_changed"], 2);
    // A menu freed without leaving first lets go as well.
    second.reset();
    EXPECT_EQ(hub.remote_rival_replay_failed.connection_count(), 0u);
    hub.emit_all();
}

TEST(MainMenuShell, EscapeGoesBackFromEveryScreenWithBack) {
    // Landscape and portrait are both tried; a width of 720 lies below the threshold of 1000, so
    // the second pass runs on the compact home.
    for (const glm::vec2& window : {glm::vec2{1280, 720}, glm::vec2{720, 1280}}) {
        MenuFixture f(window);
        f.hub.developer = true;
        f.enter();
        MainMenu& m = *f.menu;
        // Pointers to members are listed instead of the screens themselves, so each pass reads the
        // menu's current pointer and the failure message can take its name.
        for (Control* MainMenu::*screen : {&MainMenu::_setup_screen, &MainMenu::_online_screen,
                                           &MainMenu::_settings_screen, &MainMenu::_velkane_screen,
                                           &MainMenu::_roster_screen, &MainMenu::_account_screen,
                                           &MainMenu::_developer_screen}) {
            m._show_screen(m.*screen);
            f.frame();
            f.key(engine::Key::escape);
            f.frame();
            EXPECT_EQ(f.visible_screens(), std::vector<Control*>{m._main_screen}) << (m.*screen)->name << window.x;
        }
        // The home has no BACK: Escape leaves it where it is.
        f.key(engine::Key::escape);
        f.frame();
        EXPECT_EQ(f.visible_screens(), std::vector<Control*>{m._main_screen});
    }
}

TEST(MainMenuShell, ASecondCopyOnTheProfileIsToldOnceAndEscapeClosesTheNoticeFirst) {
    MenuFixture f;
    // Set before enter(), since the notice is expected as soon as the menu has been entered.
    f.hub.another_instance = true;
    f.enter();
    MainMenu& m = *f.menu;
    ASSERT_NE(f.find("AnotherInstanceNotice"), nullptr);
    EXPECT_TRUE(f.find("AnotherInstanceNotice")->is_visible_in_tree());
    m._show_screen(m._settings_screen);
    f.frame();
    // The pop-up goes first, the screen stays.
    f.key(engine::Key::escape);
    f.frame();
    EXPECT_EQ(f.find("AnotherInstanceNotice"), nullptr);
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{m._settings_screen});
    // With the notice closed, the same key now reaches the screen and takes the menu home.
    f.key(engine::Key::escape);
    f.frame();
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{m._main_screen});
    // A later menu (after a match) does not say it again.
    MenuFixture again;
    again.enter();
    EXPECT_EQ(again.find("AnotherInstanceNotice"), nullptr);
}

}  // namespace
}  // namespace qv
