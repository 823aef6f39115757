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
#include "tests/ui/menu_fixture.hpp"
#include "tests/ui/offscreen_ui.hpp"

namespace qv {
namespace {

// A frame copied back from the GL context, four bytes per pixel. Row 0 is the top row, so a
// control's rect can be used directly as sample coordinates.
struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    glm::ivec3 at(float x, float y) const {
        // Fractions are cut off and points outside land on the nearest border pixel: in a 1280
        // wide picture x = 1280 reads column 1279. The picture must not be empty, as clamp needs a
        // lower bound no greater than the upper one.
        const int xi = std::clamp(static_cast<int>(x), 0, w - 1);
        const int yi = std::clamp(static_cast<int>(y), 0, h - 1);
        const std::uint8_t* q = &rgba[static_cast<std::size_t>((yi * w + xi) * 4)];
        return {q[0], q[1], q[2]};
    }
    // A point of the face left of any caption.
    glm::ivec3 face_of(const Control* c) const { return at(c->rect().x + 8, c->rect().y + c->rect().h / 2); }
};

// Red must be over 110 and lead blue by more than 40: (200, 150, 60) passes, while a light grey
// (180, 180, 180) fails on the lead.
bool goldish(glm::ivec3 c) { return c.r > 110 && c.r > c.b + 40; }

// Opens the offscreen context first and then builds a menu of the same size over it; draw runs
// that menu to rest, renders it and reads the pixels back for the tests to sample.
class MenuPictures : public test::OffscreenUiTest {
protected:
    void open(int w, int h) {
        OffscreenUiTest::open(w, h);
        // Leaves the fixture null, so a test must not touch the menu after this early return.
        if (ctx == nullptr || metrics == nullptr) return;
        fixture = std::make_unique<test::MenuFixture>(glm::vec2(w, h));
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
    void TearDown() override {
        // The fixture holds a raw pointer to the base's metrics, so it goes before the base cleans
        // up.
        fixture.reset();
        OffscreenUiTest::TearDown();
    }
    Picture draw(const std::string& name) {
        // Let the pop-in finish so the picture shows the screen at rest.
        for (int i = 0; i < 3; ++i) fixture->frame(100);
        engine::DrawList list(&atlas);
        atlas.begin_frame();
        list.clear({0, 0, static_cast<float>(size.x), static_cast<float>(size.y)});
        fixture->ui->draw(list);
        present(list);
        Picture p{size.x, size.y, {}};
        // The fatal ASSERT macros of gtest need a function that returns void, so a failed read is
        // recorded here and the function still goes on.
        EXPECT_TRUE(engine::Renderer::read_pixels(size, p.rgba));
        engine::render_test::save_picture(name, p.w, p.h, p.rgba, "QV_WRITE_UI_DOCS", "ui");
        return p;
    }
    MainMenu& menu() { return *fixture->menu; }

    engine::GlyphAtlas atlas{2048, 2048};
    std::unique_ptr<test::MenuFixture> fixture;
};

TEST_F(MenuPictures, LandscapeHome) {
    open(1280, 720);
    // A skip or fatal failure inside open returns only from open, so the test has to stop itself.
    if (IsSkipped() || HasFatalFailure()) return;
    fixture->enter();
    const Picture p = draw("menu_home_landscape.png");
    // The painted play-online plate under its zone, the diamond count over the wallet.
    EXPECT_TRUE(goldish(p.at(420, 560)));
    const Control* canvas = menu()._main_screen->find("HomeDesignCanvas");
    // The canvas covers the window from its origin, so the fixed sample points of this test are
    // plain window pixels, tied to the 1280 x 720 size.
    EXPECT_EQ(canvas->rect(), (engine::OverlayRect{0, 0, 1280, 720}));
    const glm::ivec3 practice = p.at(1000, 460);
    EXPECT_GT(practice.b, practice.r);  // the steel practice plate
}

TEST_F(MenuPictures, CompactHome) {
    open(960, 540);
    if (IsSkipped() || HasFatalFailure()) return;
    fixture->enter();
    const Picture p = draw("menu_home_compact.png");
    EXPECT_TRUE(goldish(p.face_of(fixture->find("PlayOnline"))));
    // Everything fits the phone's height.
    for (const char* name : {"HomeRallyBanner", "PrimaryPlayModes", "HomePrimaryAttentionCard", "HomeUtilityRail"}) {
        const Control* c = fixture->find(name);
        EXPECT_GE(c->rect().y, 0.0f) << name;
        EXPECT_LE(c->rect().bottom(), 540.0f) << name;
    }
}

struct Window {
    const char* name;
    int w, h;
};

TEST_F(MenuPictures, MatchSetup) {
    for (const Window& win : {Window{"menu_match_setup_desktop.png", 1280, 720},
                              Window{"menu_match_setup_phone.png", 960, 540}}) {
        // One test opens two windows, so the previous fixture is dropped first. On the first pass
        // there is none to drop, and gtest calls TearDown once more at the end, so it has to bear
        // repeated calls.
        TearDown();
        open(win.w, win.h);
        if (IsSkipped() || HasFatalFailure()) return;
        fixture->enter();
        menu()._show_screen(menu()._setup_screen);
        fixture->frame();
        menu()._show_screen(menu()._setup_screen);
        const Picture p = draw(win.name);
        const Control* start = menu()._setup_screen->find("MatchSetupStart");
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
    menu()._race_button->press();
    fixture->frame();
    // One step back from the faction the carousel starts on has to reach this one; another faction
    // order or starting choice breaks the check below.
    test::MenuFixture::in<Button>(menu()._race_screen, "RaceCarouselPrev")->press();  // devil
    const Picture p = draw("menu_faction_carousel_phone.png");
    const Control* devil = menu()._race_screen->find("RaceOption_devil");
    EXPECT_TRUE(goldish(p.face_of(devil)));
    EXPECT_LE(menu()._race_screen->find("RaceCarouselActions")->rect().bottom(), 540.0f);
}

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
        // Nothing was pressed, so human has to be gold as the roster's starting choice.
        EXPECT_TRUE(goldish(p.face_of(menu()._roster_screen->find("RosterFactionOption_human")))) << win.name;
        EXPECT_LE(menu()._roster_screen->find("RosterActions")->rect().bottom(), static_cast<float>(win.h))
            << win.name;
    }
}

}  // namespace
}  // namespace qv
