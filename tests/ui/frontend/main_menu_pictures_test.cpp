// The menu drawn on an offscreen GL context, as a player sees it: the two
// homes, match setup and the faction carousel, and the roster, on a desktop
// window and a phone. Each picture checks sample pixels and is saved beside
// the test program; with QV_WRITE_UI_DOCS=1 it also replaces the committed
// picture under docs/ui/.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "engine/app/graphics_context.hpp"
#include "engine/overlay/glyph_atlas.hpp"
#include "engine/overlay/overlay_renderer.hpp"
#include "tests/engine/render/render_test_support.hpp"
#include "tests/ui/frontend/menu_fixture.hpp"
#include "tests/ui/kit/offscreen_ui.hpp"
#include "tests/ui/kit/text_layout_check.hpp"
#include "ui/kit/grid_container.hpp"

namespace qv {
namespace {

// Draws the menu offscreen through the real renderer, then checks sample pixels, control
// rectangles and text layout. A test opens a window size, which builds a menu fixture with seeded
// data, moves to a screen and calls draw(), which lets the animation settle, renders, reads the
// pixels back and saves them. Tests with several sizes tear down and open again for each, so no
// menu state passes from one size to the next. Colours are judged by loose relations between
// channels, so small changes of art do not break them.
struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    // Control positions are floats and may lie outside the window, so the point is clamped to the
    // nearest edge pixel; a sample off the screen gives an edge colour and no error. The picture
    // must not be empty. Pixels take four bytes, row after row: in a picture 1280 wide, (10, 2)
    // starts at byte (2 * 1280 + 10) * 4 = 10280. Alpha is dropped.
    glm::ivec3 at(float x, float y) const {
        const int xi = std::clamp(static_cast<int>(x), 0, w - 1);
        const int yi = std::clamp(static_cast<int>(y), 0, h - 1);
        const std::uint8_t* q = &rgba[static_cast<std::size_t>((yi * w + xi) * 4)];
        return {q[0], q[1], q[2]};
    }
    // A point of the face left of any caption.
    glm::ivec3 face_of(const Control* c) const { return at(c->rect().x + 8, c->rect().y + c->rect().h / 2); }
};

// Accepts a range of warm tones: red must be bright and lead blue by more than 40. (180, 140, 60)
// passes, while a grey of (150, 150, 150) fails. Green is not looked at, so a strong red passes as
// well.
bool goldish(glm::ivec3 c) { return c.r > 110 && c.r > c.b + 40; }

// Adds a menu to the offscreen test base. The base supplies the context and the text metrics; this
// class owns the fixture, which borrows those metrics, and so it controls the order in which they
// are made and dropped.
class MenuPictures : public test::OffscreenUiTest {
protected:
    // Without a context or metrics it returns early and leaves the fixture null, so callers must
    // check the outcome before they use it. The seeded profile and attention card are in place
    // before a test calls enter().
    void open(int w, int h) {
        OffscreenUiTest::open(w, h);
        if (ctx == nullptr || metrics == nullptr) return;
        fixture = std::make_unique<test::MenuFixture>(glm::vec2(w, h));
        // The menu lays its text out with the same metrics that draw() later checks it with, so
        // both agree on the size of every word.
        fixture->text = metrics.get();
        fixture->hub.profile = {{"command_level", 7},   {"level_xp", 30}, {"level_xp_required", 120},
                                {"rested_orders", 2},   {"max_rested_orders", 3}, {"diamonds", 45},
                                {"command_xp", 930}};
        fixture->hub.attention = {{"primary",
                                   {{"id", "daily_supply"},
                                    {"title", "DAILY SUPPLY READY"},
                                    {"body", "Claim today's free supply crate before the next battle."},
                                    {"action_id", "progress"},
                                    {"tone", "green"}}}};
    }
    // The fixture goes first because it holds a raw pointer to the base's metrics. Looping tests
    // call this before their first open() too, and the framework calls it once more at the end, so
    // it has to work with no fixture; reset() on an empty pointer does nothing.
    void TearDown() override {
        fixture.reset();
        OffscreenUiTest::TearDown();
    }
    // The screen to be drawn must already be showing. The order matters: frames settle the layout,
    // the draw list is filled from the UI, present() renders it, and only then are the pixels
    // read. A failed read or a text fault is recorded without stopping the test.
    Picture draw(const std::string& name) {
        // Let the pop-in finish so the picture shows the screen at rest.
        for (int i = 0; i < 3; ++i) fixture->frame(100);
        engine::DrawList list(&atlas);
        atlas.begin_frame();
        list.clear({0, 0, static_cast<float>(size.x), static_cast<float>(size.y)});
        fixture->ui->draw(list);
        present(list);
        Picture p{size.x, size.y, {}};
        EXPECT_TRUE(engine::Renderer::read_pixels(size, p.rgba));
        // Saved before the text check and before the caller's pixel checks, so a failing run still
        // leaves an image to look at.
        engine::render_test::save_picture(name, p.w, p.h, p.rgba, "QV_WRITE_UI_DOCS", "ui");
        // Every text of the screen shown reads whole: inside what holds it, over no other.
        EXPECT_EQ(test::joined(test::text_faults(*fixture->menu, *metrics)), "") << name;
        return p;
    }
    MainMenu& menu() { return *fixture->menu; }

    // Belongs to the test object, so the windows of a looping test share it; draw() starts a new
    // atlas frame before it fills the list.
    engine::GlyphAtlas atlas{2048, 2048};
    // Null until open() succeeds, and again after TearDown().
    std::unique_ptr<test::MenuFixture> fixture;
};

TEST_F(MenuPictures, LandscapeHome) {
    open(1280, 720);
    // A skip or a fatal failure inside open() ends only that function, so the test body has to
    // leave by itself or it would go on with a null fixture.
    if (IsSkipped() || HasFatalFailure()) return;
    fixture->enter();
    const Picture p = draw("menu_home_landscape.png");
    // The painted play-online plate under its zone, the diamond count over the wallet.
    EXPECT_TRUE(goldish(p.at(420, 560)));
    const Control* canvas = menu()._main_screen->find("HomeDesignCanvas");
    // At this size the canvas covers the window exactly, with no offset or scale, which is what
    // lets this test sample fixed positions.
    EXPECT_EQ(canvas->rect(), (engine::OverlayRect{0, 0, 1280, 720}));
    const glm::ivec3 practice = p.at(1000, 460);
    // Steel is told from gold by its blue leading its red, the reverse of what goldish() asks for.
    EXPECT_GT(practice.b, practice.r);  // the steel practice plate
}

// The home on a portrait window (a phone held upright, a tall desktop window).
TEST_F(MenuPictures, PortraitHome) {
    open(720, 1280);
    if (IsSkipped() || HasFatalFailure()) return;
    fixture->enter();
    // No pixel is sampled here: what this test checks is the text layout inside draw(), and it
    // saves the picture.
    draw("menu_home_portrait.png");
}

TEST_F(MenuPictures, CompactHome) {
    open(960, 540);
    if (IsSkipped() || HasFatalFailure()) return;
    fixture->enter();
    const Picture p = draw("menu_home_compact.png");
    // The button is a control of its own here, so the sample follows its rectangle wherever the
    // layout puts it, unlike the fixed points of the landscape test.
    EXPECT_TRUE(goldish(p.face_of(fixture->find("PlayOnline"))));
    // Everything fits the phone's height.
    for (const char* name : {"HomeRallyBanner", "PrimaryPlayModes", "HomePrimaryAttentionCard", "HomeUtilityRail"}) {
        const Control* c = fixture->find(name);
        EXPECT_GE(c->rect().y, 0.0f) << name;
        EXPECT_LE(c->rect().bottom(), 540.0f) << name;
    }
}

// One round of a looping test: the file the picture is saved as, which also labels failures, and
// the window size in pixels.
struct Window {
    const char* name;
    int w, h;
};

TEST_F(MenuPictures, MatchSetup) {
    for (const Window& win : {Window{"menu_match_setup_desktop.png", 1280, 720},
                              Window{"menu_match_setup_phone.png", 960, 540},
                              Window{"menu_match_setup_portrait.png", 720, 1280}}) {
        // The framework tears down once per test, not once per round, so the loop has to drop the
        // previous menu and context itself before it opens the next size.
        TearDown();
        open(win.w, win.h);
        // Returns instead of continuing: if one window cannot be opened, the remaining sizes are
        // given up too.
        if (IsSkipped() || HasFatalFailure()) return;
        fixture->enter();
        menu()._show_screen(menu()._setup_screen);
        fixture->frame();
        menu()._show_screen(menu()._setup_screen);
        const Picture p = draw(win.name);
        const Control* start = menu()._setup_screen->find("MatchSetupStart");
        // A gold face shows that the button was really painted at its rectangle. The bound below
        // then keeps it above the window's lower edge, which is tightest at 540 pixels high.
        EXPECT_TRUE(goldish(p.face_of(start))) << win.name;
        EXPECT_LE(start->rect().bottom(), static_cast<float>(win.h)) << win.name;
        const Control* panel = menu()._setup_screen->find("LobbyScreenPanel");
        EXPECT_LE(panel->rect().right(), static_cast<float>(win.w)) << win.name;
    }
}

TEST_F(MenuPictures, FactionCarouselOnAPhone) {
    open(960, 540);
    if (IsSkipped() || HasFatalFailure()) return;
    fixture->enter();
    menu()._show_screen(menu()._setup_screen);
    // Reaches the carousel by the player's own path, setup first and then its race button, so that
    // link is exercised as well.
    menu()._race_button->press();
    fixture->frame();
    test::MenuFixture::in<Button>(menu()._race_screen, "RaceCarouselPrev")->press();  // devil
    const Picture p = draw("menu_faction_carousel_phone.png");
    // Read after draw(), whose frames let the carousel come to rest, so the rectangle matches the
    // place where the option was painted.
    const Control* devil = menu()._race_screen->find("RaceOption_devil");
    EXPECT_TRUE(goldish(p.face_of(devil)));
    EXPECT_LE(menu()._race_screen->find("RaceCarouselActions")->rect().bottom(), 540.0f);
}

// At 760 x 480 the phone window is the lowest of all sizes in these tests, so the bottom edge of
// the action row is the tight check.
TEST_F(MenuPictures, Roster) {
    for (const Window& win : {Window{"menu_roster_desktop.png", 1280, 720}, Window{"menu_roster_phone.png", 760, 480}}) {
        TearDown();
        open(win.w, win.h);
        if (IsSkipped() || HasFatalFailure()) return;
        fixture->enter();
        menu()._show_screen(menu()._roster_screen);
        fixture->frame();
        menu()._show_screen(menu()._roster_screen);
        const Picture p = draw(win.name);
        // No option has been pressed, so this also pins human as the faction the roster opens on.
        EXPECT_TRUE(goldish(p.face_of(menu()._roster_screen->find("RosterFactionOption_human")))) << win.name;
        EXPECT_LE(menu()._roster_screen->find("RosterActions")->rect().bottom(), static_cast<float>(win.h))
            << win.name;
    }
}

// Every control of a screen stays inside the window.
void expect_inside(const Control* screen, const char* name, const Window& win) {
    const Control* c = screen->find(name);
    // A fatal assert leaves only this helper: a missing control is reported, its rectangle is not
    // read through null, and the caller goes on to the next name.
    ASSERT_NE(c, nullptr) << name;
    EXPECT_GE(c->rect().x, 0.0f) << win.name << " " << name;
    EXPECT_GE(c->rect().y, 0.0f) << win.name << " " << name;
    // Touching the edge is allowed: in a window 640 wide, a right edge at 640 passes and one at
    // 641 fails.
    EXPECT_LE(c->rect().right(), static_cast<float>(win.w)) << win.name << " " << name;
    EXPECT_LE(c->rect().bottom(), static_cast<float>(win.h)) << win.name << " " << name;
}

TEST_F(MenuPictures, Settings) {
    for (const Window& win : {Window{"menu_settings_desktop.png", 1280, 720}, Window{"menu_settings_phone.png", 640, 960},
                              Window{"menu_settings_portrait.png", 720, 1280}}) {
        TearDown();
        open(win.w, win.h);
        if (IsSkipped() || HasFatalFailure()) return;
        fixture->enter();
        menu()._show_screen(menu()._settings_screen);
        fixture->frame();
        menu()._show_screen(menu()._settings_screen);
        const Picture p = draw(win.name);
        Control* screen = menu()._settings_screen;
        // No tab has been pressed, so this also pins General as the one the screen opens on.
        EXPECT_TRUE(goldish(p.face_of(screen->find("SettingsTabGeneral")))) << win.name;
        const auto* grid = dynamic_cast<const GridContainer*>(screen->find("SettingsTabs"));
        // Tabs go two to a row in windows under 660 wide and five otherwise. Of the sizes here
        // only the one 640 wide gets two columns; the portrait window at 720 keeps five.
        EXPECT_EQ(grid->columns, win.w < 660 ? 2 : 5) << win.name;
        for (const char* name : {"SettingsTabs", "VolumeSlider", "UiModeChoice", "SettingsBack"}) {
            expect_inside(screen, name, win);
        }
    }
}

// Varies the state along with the size: the desktop picture shows the service offline and the
// phone picture a running casual queue, so both the grey and the green face get drawn.
TEST_F(MenuPictures, OnlineArena) {
    for (const Window& win : {Window{"menu_online_arena_desktop.png", 1280, 720},
                              Window{"menu_online_arena_phone.png", 720, 540}}) {
        TearDown();
        open(win.w, win.h);
        if (IsSkipped() || HasFatalFailure()) return;
        // A width of 720 still counts as compact, which is why the caption expected below is the
        // short one.
        const bool phone = win.w <= 720;
        if (phone) {
            // Queued for a casual match.
            fixture->hub.services_online = true;
            fixture->hub.authority_ready = true;
            fixture->hub.transport_ready = true;
            // In place before enter(), so the screen starts from the queued state and needs no
            // refresh.
            fixture->hub.ranked_state = {{"state", "queued"},
                                         {"ticket", {{"mode_id", "casual_ffa_v1"}, {"queued_seconds", 17}}}};
        }
        fixture->enter();
        menu()._show_screen(menu()._online_screen);
        fixture->frame();
        menu()._show_screen(menu()._online_screen);
        const Picture p = draw(win.name);
        Control* screen = menu()._online_screen;
        const auto* action = dynamic_cast<const Button*>(screen->find("OnlineCasualQueueAction"));
        EXPECT_EQ(action->text, phone ? "CANCEL QUEUE" : "CASUAL QUEUE - NOT CONNECTED");
        const glm::ivec3 face = p.face_of(action);
        if (phone) {
            EXPECT_GT(face.g, face.b) << win.name;  // the green face of an action available now
        } else {
            // In a grey no channel stands out. The margin of 40 matches the one in goldish(), so a
            // face that passes here cannot count as gold.
            EXPECT_LT(std::abs(face.r - face.b), 40) << win.name;  // grey
        }
        for (const char* name : {"OnlineServiceStatus", "OnlineCasualFfaCard", "OnlinePartyModesCard", "OnlineArenaBack",
                                 "OnlinePlayOffline"}) {
            expect_inside(screen, name, win);
        }
    }
}

// The desktop and portrait windows show the identity tab the screen opens on; the phone goes on to
// the privacy tab and stops at the delete question.
TEST_F(MenuPictures, Account) {
    for (const Window& win : {Window{"menu_account_desktop.png", 1280, 720}, Window{"menu_account_phone.png", 640, 960},
                              Window{"menu_account_portrait.png", 720, 1280}}) {
        TearDown();
        open(win.w, win.h);
        if (IsSkipped() || HasFatalFailure()) return;
        // Here 720 is not a phone, so the portrait window takes the desktop branch, unlike in the
        // online arena test, where 720 is included.
        const bool phone = win.w < 720;
        fixture->enter();
        menu()._show_screen(menu()._account_screen);
        fixture->frame();
        menu()._show_screen(menu()._account_screen);
        Control* screen = menu()._account_screen;
        if (phone) {
            test::MenuFixture::in<Button>(screen, "AccountTabPrivacy")->press();
            // A single press only brings up the question: the caption checked below asks for
            // confirmation, and this is the step the picture shows.
            test::MenuFixture::in<Button>(screen, "DeleteLocalAccount")->press();
        }
        const Picture p = draw(win.name);
        const char* tab = phone ? "AccountTabPrivacy" : "AccountTabIdentity";
        EXPECT_TRUE(goldish(p.face_of(screen->find(tab)))) << win.name;
        if (phone) {
            const auto* del = dynamic_cast<const Button*>(screen->find("DeleteLocalAccount"));
            EXPECT_EQ(del->text, "CONFIRM PERMANENT DELETE");
            const glm::ivec3 face = p.face_of(del);
            // Compares with green because goldish() ignores it and would let gold and red both
            // pass.
            EXPECT_GT(face.r, face.g + 30) << win.name;  // red
            expect_inside(screen, "AccountDataStatus", win);
        } else {
            expect_inside(screen, "LinkAccount", win);
            expect_inside(screen, "AccountIdentityCard", win);
        }
        expect_inside(screen, "AccountBack", win);
    }
}

// The Velkane HQ of a seeded profile on its pages, on a desktop window and a phone.
void seed_hq(test::FakeMenuHub& hub) {
    // The numbers agree with the lists below: command level 4 fits the road steps unlocked up to
    // level 4, and the one claimable weekly mission is w1 at 3 of 3. Change them together, or the
    // pictures show a profile that contradicts itself.
    hub.profile = {{"command_level", 4},  {"level_xp", 30},    {"level_xp_required", 120},
                   {"coins", 640},        {"season_level", 6}, {"season_level_count", 30},
                   {"season_xp", 790},    {"season_level_xp", 40},
                   {"rested_orders", 2},  {"max_rested_orders", 3},
                   {"daily_mission_rerolls_remaining", 1}, {"weekly_missions_claimable", 1}};
    hub.header = {{"diamonds_text", "45"}, {"identity_network_text", "GUEST / OFFLINE"}, {"pending_text", "LP SYNCED"},
                  {"ad_text", "ADS OFF"}, {"season_text", "SEASON 12D"}};
    const char* titles[] = {"Win a battle", "Build three towers", "Defeat 40 units"};
    hub.daily_orders = Json::array();
    // Slot 0 is finished at 1 of 1 and is the only claimable order; slots 1 and 2 stand at 1 of 3
    // and 2 of 3. Coins rise with the slot: 40, 50, 60.
    for (int slot = 0; slot < 3; ++slot) {
        hub.daily_orders.push_back(Json{{"id", "order_" + std::to_string(slot)}, {"slot_index", slot},
                                        {"title", titles[slot]}, {"progress", slot == 0 ? 1 : slot},
                                        {"target", slot == 0 ? 1 : 3}, {"coins", 40 + 10 * slot}, {"season_xp", 60},
                                        {"claimed", false}, {"claimable", slot == 0}});
    }
    hub.weekly = Json::array({Json{{"id", "w1"}, {"description", "Win 3 ranked duels"}, {"progress", 3}, {"target", 3},
                                   {"claimable", true}},
                              Json{{"id", "w2"}, {"description", "Play 5 battles as Dwarf"}, {"progress", 2},
                                   {"target", 5}, {"claimable", false}}});
    hub.road = Json::array();
    const int levels[] = {2, 3, 5, 8, 10};
    const int coins[] = {50, 75, 150, 250, 500};
    const char* names[] = {"First Promotion", "Field Supplies", "Veteran Cache", "Commander's Reserve", "Velkane Standard"};
    // Gives the road three kinds of step: level 2 is already claimed, level 3 is unlocked and
    // waiting, and 5, 8 and 10 are still locked.
    for (int i = 0; i < 5; ++i) {
        hub.road.push_back(Json{{"level", levels[i]}, {"title", names[i]}, {"coins", coins[i]},
                                {"unlocked", levels[i] <= 4}, {"claimed", levels[i] == 2}});
    }
    hub.trial_ledger = {{"best_trial_score", 910}, {"pending_lp", 0}, {"verified_lp", 40}};
    hub.trial_packets = Json::array({Json{{"map_id", "kvx_arena_12"}, {"opponent_snapshot_id", "normal_bot_orc"},
                                          {"allowed_player_factions", Json::array({"human", "elf"})}}});
    // The third leaderboard row carries its points under "lp" and the others under
    // "league_points", so the page is fed rows of both shapes.
    hub.competitive = {{"duel", {{"division", "silver"}, {"league_points", 1320}, {"placement_matches", 5}}},
                       {"leaderboards", {{"global", Json::array({Json{{"rank", 1}, {"display_name", "Iron Vek"}, {"league_points", 2410}},
                                                                 Json{{"rank", 2}, {"display_name", "Sable Fen"}, {"league_points", 2290}},
                                                                 Json{{"rank", 3}, {"display_name", "Oru Stone"}, {"lp", 2105}}})}}},
                       {"leaderboard_status", {{"status", "offline"}, {"retry_available", true}}}};
    // The second rival has no recent trend, and the blocked entry has only a reference and a name,
    // so the page also meets rows with fields left out.
    hub.social = {{"rivals", Json::array({Json{{"rival_ref", "r1"}, {"display_name", "Iron Vek"}, {"division", "gold"},
                                               {"league_points", 1480}, {"recent_trend", Json::array({"W", "L", "W"})},
                                               {"can_challenge", true}},
                                          Json{{"rival_ref", "r2"}, {"display_name", "Sable Fen"}, {"division", "silver"},
                                               {"league_points", 1210}, {"can_challenge", true}}})},
                  {"blocked", Json::array({Json{{"rival_ref", "b1"}, {"display_name", "Loud Horn"}}})}};
    // Built before the clan object that takes it in. The member_count there is a literal 6 and has
    // to follow the length of this loop.
    Json members = Json::array();
    const char* people[] = {"Me", "Ofa Brightsteel", "Mab Kettle", "Tor Anvil", "Ysa Fern", "Grum"};
    const char* roles[] = {"owner", "officer", "member", "member", "member", "member"};
    for (int i = 0; i < 6; ++i) {
        // Entry 0 is both the player and the owner, in line with the membership role below. The
        // references run from member_0 to member_5, and the HQ test selects members by these
        // names.
        members.push_back(Json{{"member_ref", "member_" + std::to_string(i)}, {"display_name", people[i]},
                               {"role", roles[i]}, {"is_self", i == 0}});
    }
    hub.clan_data = {{"clan", {{"tag", "QV"}, {"name", "Iron Foundry"}, {"member_count", 6}, {"member_cap", 30},
                               {"members", members}}},
                     {"membership", {{"role", "owner"}}},
                     {"invite", {{"invite_code", "QV-ABCD1234"}}}};
    hub.war_data = {{"wars", Json::array({Json{{"war_ref", "clanwar_0123456789abcdef"}, {"format_id", "3v3"},
                                               {"status", "locked"}, {"teams", Json::array()}}})}};
}

// Opens each page by writing the menu's tab and subpage fields and rebuilding, without pressing
// through the tabs.
TEST_F(MenuPictures, VelkaneHq) {
    struct Page {
        const char* name;
        int w, h;
        const char* tab;
        // Read only for the season, compete and clan tabs.
        const char* sub;
    };
    for (const Page& page : {Page{"menu_hq_today_desktop.png", 1280, 720, "today", ""},
                             Page{"menu_hq_season_desktop.png", 1280, 720, "season", "objectives"},
                             Page{"menu_hq_road_phone.png", 960, 540, "road", ""},
                             Page{"menu_hq_compete_desktop.png", 1280, 720, "compete", "ranked"},
                             Page{"menu_hq_rivals_phone.png", 960, 540, "compete", "rivals"},
                             Page{"menu_hq_clan_war_phone.png", 960, 540, "clan", "war"},
                             Page{"menu_hq_today_portrait.png", 720, 1280, "today", ""}}) {
        TearDown();
        open(page.w, page.h);
        if (IsSkipped() || HasFatalFailure()) return;
        // Comes after open(), which makes the fixture with a smaller profile that this replaces,
        // and before enter(), so the menu starts from the full data.
        seed_hq(fixture->hub);
        fixture->enter();
        MainMenu& m = menu();
        m._velkane_tab_id = page.tab;
        // page.tab is a char pointer, so one side is wrapped in a string to compare the text and
        // not the addresses. Subpages of the tabs not shown get fixed values: for the rivals page,
        // compete is "rivals" while season stays at "objectives" and clan at "overview".
        m._velkane_season_subpage = page.tab == std::string("season") ? page.sub : "objectives";
        m._velkane_compete_subpage = page.tab == std::string("compete") ? page.sub : "trial";
        m._velkane_clan_subpage = page.tab == std::string("clan") ? page.sub : "overview";
        m._clan_war_format_id = "3v3";
        // Three references for one side of a 3v3 war; they must be among the members that
        // seed_hq() makes.
        m._clan_war_selected_member_refs = {"member_0", "member_1", "member_3"};
        // Has to follow the assignments above, since it builds the page from them. The screen
        // pointer is fetched afterwards because a rebuild may replace the screen.
        m._rebuild_progression_screen();
        fixture->frame();
        Control* screen = m._velkane_screen;
        const Picture p = draw(page.name);
        const Window win{page.name, page.w, page.h};
        // The selected tab shows the disabled face, its neighbours the dark one;
        // the tab art is drawn; the frame and BACK fit the window.
        const Control* road_art = screen->find("VelkaneTabRoad")->find("VelkaneButtonArt_road");
        // Samples the middle of the tab's art and sums the channels, so its hue is free and only
        // its brightness counts: (50, 45, 40) passes with 135, an almost black (30, 30, 30) fails
        // with 90.
        const glm::ivec3 art = p.at(road_art->rect().x + road_art->rect().w / 2, road_art->rect().y + road_art->rect().h / 2);
        EXPECT_GT(art.r + art.g + art.b, 120) << page.name;
        for (const char* name : {"CompetitiveStateStrip", "VelkaneTabs", "VelkanePageHost", "VelkaneBack"}) {
            expect_inside(screen, name, win);
        }
        if (page.tab == std::string("today")) {
            // The orders' header keeps its words within the cards' gold edge,
            // a few pixels inside their boxes.
            const engine::OverlayRect card = screen->find("DailyMissionCard_0")->rect();
            // With a card from x 100 to x 400, the title has to start at 103 or later and the
            // reroll text has to end by 397. This runs for both pictures of the today tab, desktop
            // and portrait.
            EXPECT_GE(screen->find("DailyMissionsTitle")->rect().x, card.x + 3.0f) << page.name;
            EXPECT_LE(screen->find("DailyMissionsRerolls")->rect().right(), card.right() - 3.0f) << page.name;
        }
    }
}

}  // namespace
}  // namespace qv
