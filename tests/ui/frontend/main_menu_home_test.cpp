// The home in both layouts: its texts from the profile snapshot (and their
// defaults), the taglines, the attention routing, the RESUME MATCH rule, the
// disabled HOME, online readiness, the compact SETTINGS tile, and the button
// motion with its presets and reduced-motion form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "tests/ui/frontend/menu_fixture.hpp"
#include "ui/frontend/menu_ellipsis_label.hpp"
#include "ui/frontend/menu_progress_bar.hpp"
#include "ui/kit/effect_rect.hpp"

namespace qv {
namespace {

using test::MenuFixture;

// The tests choose their layout-specific checks by comparing window == LANDSCAPE or window ==
// COMPACT, so the loops have to run over these two constants and not over look-alike sizes.
const glm::vec2 LANDSCAPE{1280, 720};
const glm::vec2 COMPACT{960, 540};

// Keeps a save on disk for as long as the object lives. The path asks GoogleTest for the current
// test, which is null outside a running one, so create it inside a test body and never as a
// global.
struct SaveFile {
    // ctest runs every test in a process of its own, side by side: the name
    // is the test's own, so one test's clean-up never removes another's save.
    std::string path = (std::filesystem::temp_directory_path() /
                        (std::string("qv_home_save_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                         "_" + std::to_string(::getpid()) + ".json"))
                           .string();
    // The unnamed stream closes at the end of the statement, so the file is complete before a menu
    // looks for it. An empty JSON object is enough for the home to count a save as waiting.
    SaveFile() { std::ofstream(path) << "{}"; }
    ~SaveFile() { std::filesystem::remove(path); }
};

TEST(MainMenuHome, ProgressTextsAndTheirDefaults) {
    // Once the home is shown, both layouts hold the bare compact diamond count
    // and the short orders form, whatever their build-time wording was.
    struct Case {
        Json profile;
        const char* level;
        const char* xp;
        double bar_max;
        const char* orders;
        const char* diamonds;
        const char* coins;
    };
    // The diamond count is shortened, 12500 to 12.5K, while coins are written out in full, as in
    // 1250 COINS. A missing field falls back on its own: a profile with coins alone still shows
    // level 1, 0 of 50 XP and orders 0/3.
    const Case cases[] = {
        {Json{{"command_level", 7}, {"level_xp", 30}, {"level_xp_required", 120}, {"rested_orders", 2},
              {"max_rested_orders", 3}, {"diamonds", 45}, {"coins", 1250}, {"command_xp", 930}},
         "VELKANE LV 7", "30 / 120 XP", 120, "ORDERS 2/3", "45", "1250 COINS"},
        {Json{{"diamonds", 12500}, {"rested_orders", 1}, {"max_rested_orders", 5}}, "VELKANE LV 1", "0 / 50 XP", 50,
         "ORDERS 1/5", "12.5K", "0 COINS"},
        {Json::object(), "VELKANE LV 1", "0 / 50 XP", 50, "ORDERS 0/3", "0", "0 COINS"},
        {Json{{"coins", 85}}, "VELKANE LV 1", "0 / 50 XP", 50, "ORDERS 0/3", "0", "85 COINS"},
        // A requirement of 0 or less counts as 1; a text where a number belongs takes the default.
        {Json{{"level_xp_required", 0}, {"command_level", "seven"}}, "VELKANE LV 1", "0 / 1 XP", 1, "ORDERS 0/3", "0",
         "0 COINS"},
        {Json{{"level_xp_required", -40}, {"level_xp", 3}}, "VELKANE LV 1", "3 / 1 XP", 1, "ORDERS 0/3", "0",
         "0 COINS"},
    };
    for (const Case& c : cases) {
        for (const glm::vec2& window : {LANDSCAPE, COMPACT}) {
            SCOPED_TRACE(window == LANDSCAPE ? "landscape" : "compact");
            MenuFixture f(window);
            f.hub.profile = c.profile;
            f.enter();
            MainMenu& m = *f.menu;
            EXPECT_EQ(m._progress_level_label->text, c.level);
            EXPECT_EQ(m._progress_xp_label->text, c.xp);
            EXPECT_EQ(m._progress_orders_label->text, c.orders);
            EXPECT_EQ(m._progress_diamond_label->text, c.diamonds);
            EXPECT_EQ(m._progress_diamond_label->name, "HomeDiamondValue");
            ASSERT_NE(m._progress_coin_label, nullptr);
            EXPECT_EQ(m._progress_coin_label->name, "HomeCoinValue");
            EXPECT_EQ(m._progress_coin_label->text, c.coins);
            // Coins just earned show at the next refresh, on either layout.
            f.hub.profile["coins"] = 7;
            // The coins changed in the hub after the home was shown; this call alone has to bring
            // them to the label, without entering the menu again.
            m._refresh_progression_ui();
            EXPECT_EQ(m._progress_coin_label->text, "7 COINS");
            // The member has a more general type, so the cast is needed to read max_value. The bar
            // follows the same floor as the text: a requirement of -40 gives a maximum of 1, so 3
            // XP reads 3 / 1 and the range never becomes zero or negative.
            auto* bar = dynamic_cast<MenuProgressBar*>(m._progress_xp_bar);
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->name, "CommandXpProgress");
            EXPECT_DOUBLE_EQ(bar->max_value, c.bar_max);
        }
    }
}

TEST(MainMenuHome, TaglineAndDeveloperExtras) {
    for (const bool developer : {false, true}) {
        MenuFixture compact(COMPACT);
        compact.hub.developer = developer;
        compact.enter();
        Control* tagline = compact.menu->_main_screen->find("HomeTagline");
        ASSERT_NE(tagline, nullptr);
        // The tagline is a container holding one label; the count is asserted first because the
        // next line reads child 0 without a null check.
        ASSERT_EQ(tagline->child_count(), 1u);
        EXPECT_EQ(dynamic_cast<Label*>(tagline->child(0))->text,
                  developer ? "DEVELOPER UI  \xE2\x80\xA2  LOCAL QA" : "BATTLE  \xE2\x80\xA2  QUORV  \xE2\x80\xA2  BECOME LEGEND");
        EXPECT_EQ(compact.menu->_main_screen->find("HomeDevTools") != nullptr, developer);
        auto* runtime = dynamic_cast<Label*>(compact.menu->_main_screen->find("DeveloperRuntimeVersion"));
        EXPECT_EQ(runtime != nullptr, developer);
        if (runtime != nullptr) {
            EXPECT_NE(runtime->text.find(" | sim 10 ticks/s"), std::string::npos);
        }

        MenuFixture landscape(LANDSCAPE);
        landscape.hub.developer = developer;
        landscape.enter();
        // HomeDevTools belongs to the compact home alone. The wide home must lack it even in
        // developer mode, though it does show the runtime line then.
        EXPECT_EQ(landscape.menu->_main_screen->find("HomeDevTools"), nullptr);
        EXPECT_EQ(landscape.menu->_main_screen->find("DeveloperRuntimeVersion") != nullptr, developer);
    }
}

TEST(MainMenuHome, EveryAttentionCardSaysWhereItLeadsAndGoesThere) {
    struct Case {
        const char* id;
        const char* action;
        bool online_ready;
        // A pointer to member, since the screens exist only once a fixture has built its menu.
        // Each row names the member and (*f.menu).*(c.screen) looks it up in the menu of that run.
        Control* MainMenu::*screen;
        const char* caption;
        const char* tab;  // the HQ tab shown, for the HQ
    };
    // The item id can decide where the action alone would not: daily_supply and commander_trial
    // both carry "progress", yet one opens TODAY and the other COMPETE. "play" goes to the online
    // arena when ready and to practice when not, except that first_battle stays with practice. An
    // unknown action, warp_gate, ends in the online arena when ready.
    const Case cases[] = {
        {"daily_supply", "progress", false, &MainMenu::_velkane_screen, "OPENS VELKANE HQ \xE2\x80\xA2 TODAY", "today"},
        {"mission_reward", "progress", false, &MainMenu::_velkane_screen, "OPENS VELKANE HQ \xE2\x80\xA2 TODAY", "today"},
        {"commander_trial", "progress", false, &MainMenu::_velkane_screen, "OPENS COMPETE \xE2\x80\xA2 TRIAL", "compete"},
        {"season_reward", "progress", false, &MainMenu::_velkane_screen, "OPENS VELKANE HQ \xE2\x80\xA2 SEASON", "season"},
        {"ranked_match_ready", "competition", true, &MainMenu::_velkane_screen, "OPENS COMPETE \xE2\x80\xA2 RANKED",
         "compete"},
        {"account_link", "account", true, &MainMenu::_account_screen, "OPENS COMMANDER ACCOUNT", nullptr},
        // The first battle is a bot match, online or not.
        {"first_battle", "play", true, &MainMenu::_setup_screen, "OPENS PRACTICE VS BOTS", nullptr},
        {"first_battle", "play", false, &MainMenu::_setup_screen, "OPENS PRACTICE VS BOTS", nullptr},
        {"next_battle", "play", true, &MainMenu::_online_screen, "OPENS THE ONLINE ARENA", nullptr},
        {"next_battle", "play", false, &MainMenu::_setup_screen, "OPENS PRACTICE VS BOTS", nullptr},
        {"some_item", "warp_gate", true, &MainMenu::_online_screen, "OPENS THE ONLINE ARENA", nullptr},
    };
    for (const Case& c : cases) {
        for (const glm::vec2& window : {LANDSCAPE, COMPACT}) {
            MenuFixture f(window);
            // Both flags move together here, so a row stands for fully online or fully offline.
            // The mixed case is covered by the test of the disabled HOME.
            f.hub.authority_ready = c.online_ready;
            f.hub.transport_ready = c.online_ready;
            f.hub.attention = {{"primary", {{"id", c.id}, {"title", "T"}, {"action_id", c.action}}}};
            f.enter();
            auto* open = f.find<Button>("HomePrimaryAttention");
            ASSERT_NE(open, nullptr);
            EXPECT_EQ(open->get_meta("attention_id"), c.id);
            EXPECT_EQ(f.find<Label>("HomeAttentionDestination")->text, c.caption) << c.id;
            if (window == LANDSCAPE) {
                EXPECT_EQ(f.find<Label>("HomeAttentionTitle")->text, "T");
                // On the wide home the destination has to be in the tooltip as well as in its own
                // label.
                EXPECT_NE(open->tooltip.find(c.caption), std::string::npos) << open->tooltip;
            }
            f.click(open);
            // Comparing the whole list proves two things at once: the target is shown, and the
            // home and the other screens are hidden.
            EXPECT_EQ(f.visible_screens(), std::vector<Control*>{(*f.menu).*(c.screen)}) << c.id << " " << window.x;
            if (c.tab != nullptr) {
                EXPECT_EQ(f.menu->_velkane_tab_id, c.tab) << c.id;
            }
            // The first sound is checked, not the last, so a further sound from the screen being
            // opened would not disturb the test.
            EXPECT_EQ(f.sounds.calls.front(), "click");
        }
    }
    // No attention item at all: the compact card reads NEXT BATTLE and leads to practice offline.
    MenuFixture f(COMPACT);
    f.enter();
    Control* card = f.find("HomePrimaryAttentionCard");
    ASSERT_NE(card, nullptr);
    EXPECT_NE(card->find("AttentionTexts"), nullptr);
    EXPECT_EQ(dynamic_cast<Label*>(card->find("AttentionTexts")->child(0))->text, "NEXT BATTLE");
    EXPECT_EQ(f.find<Label>("AttentionBody")->text, "");
    // With no item from the hub the card still carries a usable id, next_battle, so the press is
    // routed like that of a real item.
    EXPECT_EQ(f.find("HomePrimaryAttention")->get_meta("attention_id"), "next_battle");
    f.click(f.find<Button>("HomePrimaryAttention"));
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{f.menu->_setup_screen});
}

TEST(MainMenuHome, ASavedMatchIsOfferedForResumingOnBothLayouts) {
    SaveFile save;
    for (const glm::vec2& window : {LANDSCAPE, COMPACT}) {
        MenuFixture f(window, save.path);
        f.hub.attention = {{"primary",
                            {{"id", "resume_match"}, {"title", "RESUME BATTLE"}, {"action_id", "resume"}}}};
        f.enter();
        // The card itself is the resume (its press is the offline tests' concern).
        EXPECT_EQ(f.find<Label>("HomeAttentionDestination")->text, "RESUMES YOUR SAVED BATTLE");
        if (window == LANDSCAPE) {
            EXPECT_EQ(f.find<Label>("HomeAttentionTitle")->text, "RESUME BATTLE");
        }
        // The card already resumes the match, so the separate tile stays hidden and the home does
        // not offer the same action twice.
        EXPECT_FALSE(f.menu->_resume_button->visible);
    }
}

TEST(MainMenuHome, ResumeTileShowsWhenASaveWaitsAndTheCardDoesNotResume) {
    SaveFile save;
    struct Case {
        bool save;
        const char* action;  // null: no attention item
        bool shown;
    };
    // The tile is shown when a save exists and the card's action is not "resume". The id stays
    // resume_match in each row that has an item, which proves that the action decides and not the
    // id. The last row has no save, so the tile stays hidden although the card says resume.
    for (const Case& c : {Case{false, "play", false}, Case{true, "play", true}, Case{true, "resume", false},
                          Case{true, nullptr, true}, Case{false, "resume", false}}) {
        for (const glm::vec2& window : {LANDSCAPE, COMPACT}) {
            MenuFixture f(window, c.save ? save.path : "/nonexistent/offline_save.json");
            if (c.action != nullptr) f.hub.attention = {{"primary", {{"id", "resume_match"}, {"action_id", c.action}}}};
            f.enter();
            // The button exists in each case and only its visible flag changes, so a null here is
            // a build failure and not the hidden state.
            ASSERT_NE(f.menu->_resume_button, nullptr);
            EXPECT_EQ(f.menu->_resume_button->visible, c.shown) << c.save << " " << (c.action ? c.action : "-");
        }
    }
}

TEST(MainMenuHome, HomeIsDisabledAndOnlineStillOpensWhenNotReady) {
    for (const glm::vec2& window : {LANDSCAPE, COMPACT}) {
        for (const bool ready : {false, true}) {
            MenuFixture f(window);
            f.hub.authority_ready = ready;
            // Only the authority flag varies. With it false the tile reads SERVICE SETUP although
            // the transport is ready, so the transport alone does not count as online.
            f.hub.transport_ready = true;
            f.enter();
            auto* home = f.find<Button>("HomeNavHome");
            ASSERT_NE(home, nullptr);
            EXPECT_TRUE(home->disabled);
            // A press on a disabled button must do nothing at all: no click sound and no change of
            // screen.
            home->press();
            EXPECT_TRUE(f.sounds.calls.empty());
            EXPECT_EQ(f.visible_screens(), std::vector<Control*>{f.menu->_main_screen});
            auto* online = f.find<Button>("PlayOnline");
            EXPECT_EQ(online->accessibility_name, "Play Online \xE2\x80\x94 up to 12 players");
            EXPECT_EQ(online->tooltip, ready ? "Play Online with up to 12 players"
                                             : "See online service status and deployment requirements");
            if (window == COMPACT) {
                EXPECT_EQ(dynamic_cast<Label*>(online->find("CardStatus"))->text, ready ? "CONNECTED" : "SERVICE SETUP");
            }
            // Readiness changes the wording, not the way in: the online screen opens in both
            // states, so a player can read there why the service is not available.
            online->press();
            EXPECT_EQ(f.visible_screens(), std::vector<Control*>{f.menu->_online_screen});
        }
    }
}

TEST(MainMenuHome, EveryHomeReachesTheSettingsAndTheNavigation) {
    struct Case {
        glm::vec2 window;
        const char* zone;
        Control* MainMenu::*screen;
    };
    const Case cases[] = {{LANDSCAPE, "HomeQuickSettings", &MainMenu::_settings_screen},
                          {COMPACT, "HomeNavSettings", &MainMenu::_settings_screen},
                          {LANDSCAPE, "HomeNavVelkane", &MainMenu::_velkane_screen},
                          {COMPACT, "HomeNavRoster", &MainMenu::_roster_screen},
                          {LANDSCAPE, "HomeNavAccount", &MainMenu::_account_screen},
                          {COMPACT, "PlayOffline", &MainMenu::_setup_screen},
                          {LANDSCAPE, "PlayOffline", &MainMenu::_setup_screen}};
    for (const Case& c : cases) {
        MenuFixture f(c.window);
        f.enter();
        auto* zone = f.find<Button>(c.zone);
        ASSERT_NE(zone, nullptr) << c.zone;
        zone->press();
        EXPECT_EQ(f.visible_screens(), std::vector<Control*>{(*f.menu).*(c.screen)}) << c.zone;
        // Every placeholder screen leads back home.
        if (auto* back = MenuFixture::in<Button>((*f.menu).*(c.screen), "ScreenBack")) {
            // Runs only for a screen that has a ScreenBack button; a screen without one is skipped
            // and not reported.
            back->press();
            EXPECT_EQ(f.visible_screens(), std::vector<Control*>{f.menu->_main_screen});
        }
    }
}

TEST(MainMenuHome, TheFirstBattleBodyIsShownWholeInsideItsCard) {
    MenuFixture f(COMPACT);
    const std::string body = "Learn one command, finish a short bot match, and reach Velkane Level 2.";
    f.hub.attention = {{"primary", {{"id", "first_battle"}, {"title", "FIRST BATTLE"}, {"body", body},
                                    {"action_id", "play"}}}};
    f.enter();
    auto* label = f.find<Label>("AttentionBody");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, body);
    // The tooltip repeats the whole body, so the text can still be read in full wherever the label
    // is short of room.
    EXPECT_EQ(label->tooltip, body);
    const engine::OverlayRect card = f.find("HomePrimaryAttentionCard")->rect();
    const engine::OverlayRect r = label->rect();
    // The left, right and bottom edges are checked because a long wrapped body would leave the
    // card sideways or downwards.
    EXPECT_GE(r.x, card.x);
    EXPECT_LE(r.right(), card.right());
    EXPECT_LE(r.bottom(), card.bottom());
    // The card keeps its width whatever the body.
    EXPECT_LT(card.w, 500.0f);
}

TEST(MainMenuHome, CompactBannerSwaysUnlessMotionIsReduced) {
    for (const bool reduced : {false, true}) {
        MenuFixture f(COMPACT);
        f.hub.reduced_motion = reduced;
        f.enter();
        EXPECT_EQ(f.menu->rally_banner_swaying(), !reduced);
        f.frame(1400);
        // The default of 0.0 stands in when no angle was ever written. That satisfies the reduced
        // case and fails the swaying one, so a banner that never started is caught.
        const double angle = f.menu->_home_rally_banner->get_meta("rotation_degrees", 0.0).get<double>();
        if (reduced) {
            EXPECT_EQ(angle, 0.0);
        } else {
            // After 1400 ms the sway must be clearly under way but within 0.35 degrees; the lower
            // bound also fixes the side it leans to first.
            EXPECT_GT(angle, 0.1);
            EXPECT_LE(angle, 0.35);
        }
    }
    // Reduced motion is not switched on here, so it is the wide layout itself that has no swaying
    // banner.
    MenuFixture landscape(LANDSCAPE);
    landscape.enter();
    EXPECT_FALSE(landscape.menu->rally_banner_swaying());
}

// ---------------------------------------------------------------- motion

TEST(MainMenuHome, MotionPresetsByRole) {
    struct Case {
        std::string_view role;
        MainMenu::MotionPreset want;
    };
    // The values follow the field order of MotionPreset: hover scale, press scale, hover, focus
    // and press glow, then the duration in seconds. Moving a field there would silently change the
    // meaning of these rows. The role "anything" shows that an unknown role gets the nav values.
    const Case cases[] = {{"play", {1.006, 0.994, 0.78, 0.9, 1.0, 0.14}},
                          {"practice", {1.003, 0.997, 0.46, 0.68, 0.76, 0.12}},
                          {"daily", {1.003, 0.997, 0.46, 0.68, 0.76, 0.12}},
                          {"nav", {1.002, 0.998, 0.38, 0.6, 0.68, 0.1}},
                          {"anything", {1.002, 0.998, 0.38, 0.6, 0.68, 0.1}}};
    for (const Case& c : cases) {
        const MainMenu::MotionPreset p = MainMenu::_home_motion_preset(c.role);
        EXPECT_DOUBLE_EQ(p.hover_scale, c.want.hover_scale) << c.role;
        EXPECT_DOUBLE_EQ(p.press_scale, c.want.press_scale) << c.role;
        EXPECT_DOUBLE_EQ(p.hover_glow, c.want.hover_glow) << c.role;
        EXPECT_DOUBLE_EQ(p.focus_glow, c.want.focus_glow) << c.role;
        EXPECT_DOUBLE_EQ(p.press_glow, c.want.press_glow) << c.role;
        EXPECT_DOUBLE_EQ(p.duration_s, c.want.duration_s) << c.role;
    }
}

TEST(MainMenuHome, HomeControlsCarryTheirMotionRoles) {
    for (const glm::vec2& window : {LANDSCAPE, COMPACT}) {
        MenuFixture f(window);
        f.enter();
        struct Role {
            const char* name;
            const char* role;
        };
        for (const Role& r : {Role{"PlayOnline", "play"}, Role{"PlayOffline", "practice"},
                              Role{"HomePrimaryAttention", "daily"}, Role{"HomeNavRoster", "nav"},
                              Role{"ResumeMatch", "nav"}}) {
            Control* c = f.find(r.name);
            ASSERT_NE(c, nullptr) << r.name;
            EXPECT_EQ(c->get_meta("home_motion_role"), r.role) << r.name;
            // The two motion layers take the first two child places, ahead of the button's own
            // content. Code that reads the children of a wired button by index has to allow for
            // them.
            EXPECT_EQ(c->child(0)->name, "HomeMotionSurface");
            EXPECT_EQ(c->child(1)->name, "HomeMotionSheen");
        }
        // Wiring again, as the play pulse does, changes nothing.
        auto* online = f.find<Button>("PlayOnline");
        const std::size_t children = online->child_count();
        f.menu->_pulse_play_button(online);
        // Asks for the nav role on a button already wired as play. The first role has to stay;
        // otherwise PlayOnline would drop to the weaker nav preset, with a hover scale of 1.002
        // instead of 1.006.
        f.menu->_wire_home_button_motion(online, MainMenu::HOME_MOTION_ROLE_NAV);
        EXPECT_EQ(online->child_count(), children);
        EXPECT_EQ(online->get_meta("home_motion_role"), "play");
    }
}

// Holds borrowed pointers into the menu tree, so a probe is good only while its fixture lives and
// the home is not built again. The values are read at the moment of the call, which lets one probe
// follow a whole animation.
struct MotionProbe {
    Button* button;
    Control* surface;
    EffectRect* sheen;
    float glow() const { return surface->modulate.a; }
    float scale() const { return surface->draw_scale; }
    // The running sweep is known by a meta entry on the button. It must be gone once the sweep
    // ends, or this would go on reporting true.
    bool sweeping() const { return button->has_meta("home_motion_sheen_tween"); }
};

// The button is used without a null check, so the name has to be that of a control wired for
// motion on the home being shown.
MotionProbe probe(MenuFixture& f, const char* name) {
    auto* b = f.find<Button>(name);
    return {b, b->find("HomeMotionSurface"), dynamic_cast<EffectRect*>(b->find("HomeMotionSheen"))};
}

TEST(MainMenuHome, MotionFollowsHoverFocusAndPress) {
    MenuFixture f(COMPACT);
    f.enter();
    MotionProbe play = probe(f, "PlayOnline");
    // A touch press without hover: press glow and press scale.
    f.menu->_set_home_button_motion_state(play.button, "pressed", true);
    EXPECT_FALSE(play.sweeping());
    // The play preset fades in 0.14 s, so after 200 ms the glow and scale have reached their
    // targets and can be compared as final values.
    f.frame(200);
    EXPECT_FLOAT_EQ(play.glow(), 1.0f);
    EXPECT_FLOAT_EQ(play.scale(), 0.994f);
    f.menu->_set_home_button_motion_state(play.button, "pressed", false);
    f.frame(200);
    EXPECT_FLOAT_EQ(play.glow(), 0.0f);
    EXPECT_FLOAT_EQ(play.scale(), 1.0f);

    // Hover starts the sweep, which crosses once in 0.42 s.
    play.button->set_hovered(true);
    EXPECT_TRUE(play.sweeping());
    // 150 ms lies between the two timings: the 140 ms glow fade is over, while the 420 ms sweep is
    // still crossing and its intensity is up.
    f.frame(150);
    EXPECT_FLOAT_EQ(play.glow(), 0.78f);
    EXPECT_NEAR(play.sheen->param("intensity"), 0.72, 1e-9);
    // Focus wins over hover and restarts the sweep.
    play.button->set_focused(true);
    // The hover sweep was already 150 ms on its way. Reading the start value -0.28 before another
    // frame passes proves that focus began a new sweep and did not let the old one run on.
    EXPECT_DOUBLE_EQ(play.sheen->param("sweep_progress"), -0.28);
    f.frame(200);
    EXPECT_FLOAT_EQ(play.glow(), 0.9f);
    // Together with the 200 ms before it this makes 500 ms since the restart, past the 420 ms of
    // the sweep, so its entry must be gone and the sheen dark.
    f.frame(300);
    EXPECT_FALSE(play.sweeping());
    EXPECT_DOUBLE_EQ(play.sheen->param("intensity"), 0.0);
    // Pressed over hover and focus: the press target; released: back to focus.
    f.menu->_set_home_button_motion_state(play.button, "pressed", true);
    f.frame(200);
    EXPECT_FLOAT_EQ(play.glow(), 1.0f);
    f.menu->_set_home_button_motion_state(play.button, "pressed", false);
    f.frame(200);
    EXPECT_FLOAT_EQ(play.glow(), 0.9f);
    // Focus has a glow of its own but no scale of its own: with hover and focus both on, the glow
    // is the focus value 0.9 and the scale the hover value 1.006.
    EXPECT_FLOAT_EQ(play.scale(), 1.006f);
    play.button->set_focused(false);
    play.button->set_hovered(false);
    f.frame(200);
    EXPECT_FLOAT_EQ(play.glow(), 0.0f);
}

TEST(MainMenuHome, ReducedMotionKeepsOnlyTheGlowFade) {
    MenuFixture f(COMPACT);
    f.enter();
    MotionProbe nav = probe(f, "HomeNavRoster");
    nav.button->set_hovered(true);
    f.frame(200);
    EXPECT_FLOAT_EQ(nav.scale(), 1.002f);
    // Turned on in the settings, then re-applied: at once without scale.
    f.hub.reduced_motion = true;
    f.menu->_apply_accessibility_preferences();
    // No frame runs between the call and these checks, so the scale has to snap back at once while
    // the glow keeps its hover value.
    EXPECT_FLOAT_EQ(nav.scale(), 1.0f);
    EXPECT_FLOAT_EQ(nav.glow(), 0.38f);
    // Leaving and entering again gives a fresh hover under the new preference; without it the old
    // hover could not show whether a sweep would start.
    nav.button->set_hovered(false);
    nav.button->set_hovered(true);
    EXPECT_FALSE(nav.sweeping());
    nav.button->set_hovered(false);
    // At 40 ms the glow must be part-way, which proves that it still fades and does not jump.
    // After 50 ms more, 90 in all, it has to be 0, inside the 100 ms of the nav preset.
    f.frame(40);
    EXPECT_GT(nav.glow(), 0.0f);
    EXPECT_LT(nav.glow(), 0.38f);
    f.frame(50);
    EXPECT_FLOAT_EQ(nav.glow(), 0.0f);
    f.menu->_set_home_button_motion_state(nav.button, "pressed", true);
    f.frame(100);
    EXPECT_FLOAT_EQ(nav.glow(), 0.68f);
    // The press glow is reached, but the scale stays at 1 where full motion would have shrunk the
    // button to 0.998.
    EXPECT_FLOAT_EQ(nav.scale(), 1.0f);
}

TEST(MainMenuHome, WideHomeTextsStayInsideTheirCards) {
    // A failed ASSERT_NE returns from this lambda only, so the test goes on to the next label. The
    // lambda has to return void for these macros to compile.
    const auto inside = [](const Control* inner, const Control* outer, const TextMetrics& metrics) {
        ASSERT_NE(inner, nullptr);
        ASSERT_NE(outer, nullptr);
        const engine::OverlayRect a = inner->rect();
        const engine::OverlayRect b = outer->rect();
        EXPECT_GE(a.x, b.x) << inner->name;
        EXPECT_GE(a.y, b.y) << inner->name;
        EXPECT_LE(a.right(), b.right()) << inner->name;
        EXPECT_LE(a.bottom(), b.bottom()) << inner->name;
        // Lying inside the card is not enough, as a text can need more room than its own rectangle
        // gives. The minimum size is compared with the real size to catch a cut-off text.
        const glm::vec2 need = inner->minimum_size(metrics);
        EXPECT_LE(need.x, a.w) << inner->name;
        EXPECT_LE(need.y, a.h) << inner->name;
    };
    for (const char* title : {"TODAY'S COMMANDER TRIAL", "FIRST BATTLE", "PROTECT YOUR VELKANE"}) {
        MenuFixture f(LANDSCAPE);
        // Developer mode has to be on before enter(): the checks below use HomeDevToolsLandscape
        // and DeveloperRuntimeVersion without testing for null, and the runtime line exists only
        // in this mode.
        f.hub.developer = true;
        f.hub.attention = {{"primary", {{"id", "commander_trial"}, {"title", title}, {"action_id", "progress"}}}};
        f.enter();
        const Control* zone = f.find("HomePrimaryAttention");
        inside(f.find("HomeAttentionTitle"), zone, f.metrics);
        inside(f.find("HomeAttentionDestination"), zone, f.metrics);
        inside(f.find("PlayOfflineTitle"), f.find("PlayOffline"), f.metrics);
        inside(f.find("PlayOfflineSubtitle"), f.find("PlayOffline"), f.metrics);
        // The coins under the wallet: whole, clear of the wallet, the settings
        // and the developer tools' entry below them.
        const Control* coins = f.find("HomeCoinValue");
        ASSERT_NE(coins, nullptr);
        const engine::OverlayRect c = coins->rect();
        EXPECT_LE(coins->minimum_size(f.metrics).x, c.w);
        EXPECT_LE(c.right(), LANDSCAPE.x);
        for (const char* neighbour : {"HomeWalletStrip", "HomeQuickSettings", "HomeDevToolsLandscape"}) {
            const engine::OverlayRect n = f.find(neighbour)->rect();
            // Two rectangles are clear of each other when one lies wholly below, above, right or
            // left of the other. Edges that touch count as clear.
            EXPECT_TRUE(c.y >= n.bottom() || c.bottom() <= n.y || c.x >= n.right() || c.right() <= n.x) << neighbour;
        }
        // The developer footer keeps off the navigation rail.
        const engine::OverlayRect footer = f.find("DeveloperRuntimeVersion")->rect();
        const engine::OverlayRect rail = f.find("HomeUtilityRail")->rect();
        // Only above, below or left of the rail is accepted; a footer to the right of it would
        // fail. The message prints both positions, since the title alone does not tell which one
        // moved.
        EXPECT_TRUE(footer.bottom() <= rail.y || footer.y >= rail.bottom() || footer.right() <= rail.x)
            << title << " footer " << footer.x << "," << footer.y << " " << footer.w << "x" << footer.h << " rail " << rail.x << "," << rail.y;
    }
}

// The home's orders figure follows TODAY: none before the orders are
// revealed, unless one is already claimable.
TEST(MainMenuHome, TheOrdersFigureShowsOnlyWhereTodayShowsTheOrders) {
    struct Case {
        bool revealed;
        std::int64_t claimable;
        bool shown;
    };
    // Shown means revealed or at least one claimable. The middle row is the exception: nothing is
    // revealed and no match is completed, but one reward waits, so the figure must appear.
    const Case cases[] = {{false, 0, false}, {false, 1, true}, {true, 0, true}};
    for (const Case& c : cases) {
        for (const glm::vec2& window : {LANDSCAPE, COMPACT}) {
            MenuFixture f(window);
            f.hub.profile = {{"rested_orders", 1}, {"max_rested_orders", 3}, {"daily_missions_claimable", c.claimable}};
            f.hub.attention = {{"reveals", {{"missions", c.revealed}}}, {"matches_completed", c.revealed ? 2 : 0}};
            f.enter();
            MainMenu& m = *f.menu;
            ASSERT_NE(m._progress_orders_label, nullptr);
            // Asks for visibility through the whole tree, so it does not matter whether the label
            // itself or a parent holding it is hidden.
            EXPECT_EQ(m._progress_orders_label->is_visible_in_tree(), c.shown) << c.revealed << c.claimable;
            // The rule has to hold after a refresh as well; a refresh that only wrote the text and
            // showed the label again would bring the figure back too early.
            m._refresh_progression_ui();
            EXPECT_EQ(m._progress_orders_label->is_visible_in_tree(), c.shown) << c.revealed << c.claimable;
            if (window == LANDSCAPE) {
                const Control* zone = f.find("HomePrimaryAttention");
                ASSERT_NE(zone, nullptr);
                // The tooltip must follow the same rule, or it would mention orders that the home
                // itself still keeps hidden.
                EXPECT_EQ(zone->tooltip.find("Orders") != std::string::npos, c.shown) << zone->tooltip;
            }
            // The summary label may be absent, so it is checked only where it exists.
            if (m._velkane_summary_label != nullptr) {
                EXPECT_EQ(m._velkane_summary_label->text.find("ORDERS") != std::string::npos, c.shown)
                    << m._velkane_summary_label->text;
            }
        }
    }
}

}  // namespace
}  // namespace qv
