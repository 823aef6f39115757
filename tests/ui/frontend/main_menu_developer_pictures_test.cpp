// The developer tools screen drawn on an offscreen GL context on a phone,
// with the packaged inventory passing. The picture checks sample pixels and
// is saved beside the test program; with QV_WRITE_UI_DOCS=1 it also replaces
// the committed picture under docs/ui/.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "engine/overlay/glyph_atlas.hpp"
#include "engine/render/renderer.hpp"
#include "tests/engine/render/render_test_support.hpp"
#include "tests/ui/frontend/menu_fixture.hpp"
#include "tests/ui/kit/offscreen_ui.hpp"

namespace qv {
namespace {

class MainMenuDeveloperPictures : public test::OffscreenUiTest {
protected:
    // Draws the menu and saves its picture (under docs/ui/ too with the switch).
    std::vector<std::uint8_t> draw(test::MenuFixture& f, const std::string& name, const char* docs_switch) {
        engine::GlyphAtlas atlas{2048, 2048};
        engine::DrawList list(&atlas);
        atlas.begin_frame();
        list.clear({0, 0, static_cast<float>(size.x), static_cast<float>(size.y)});
        f.ui->draw(list);
        present(list);
        std::vector<std::uint8_t> rgba;
        EXPECT_TRUE(engine::Renderer::read_pixels(size, rgba));
        engine::render_test::save_picture(name, size.x, size.y, rgba, docs_switch, "ui");
        return rgba;
    }
};

TEST_F(MainMenuDeveloperPictures, PhoneScreenWithThePackagedInventory) {
    open(960, 540);
    if (IsSkipped() || HasFatalFailure()) return;
    test::MenuFixture f({960.0f, 540.0f});
    f.text = metrics.get();
    f.hub.developer = true;
    f.enter();
    f.menu->_show_screen(f.menu->_developer_screen);
    for (int i = 0; i < 3; ++i) f.frame(100);
    auto* status = test::MenuFixture::in<Label>(f.menu->_developer_screen, "DeveloperModelInventoryStatus");
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->text, "PASS \xE2\x80\x94 LIVE ASSET CONTRACT");

    const std::vector<std::uint8_t> rgba = draw(f, "menu_developer_tools_phone.png", "QV_WRITE_UI_DOCS");

    // The status line is drawn in the success colour: some of its pixels are green.
    const engine::OverlayRect r = status->rect();
    int green = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h) && y < size.y; ++y) {
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w) && x < size.x; ++x) {
            const std::uint8_t* p = &rgba[static_cast<std::size_t>((y * size.x + x) * 4)];
            if (p[1] > 150 && p[1] > p[2] + 60 && p[0] < p[1]) ++green;
        }
    }
    EXPECT_GT(green, 20);
    // Every button of the tool grid lies inside the window.
    for (const char* name : {"DeveloperInventoryRefresh", "DeveloperModelGallery", "DeveloperMapCreator", "DeveloperBack"}) {
        const Control* b = test::MenuFixture::in<Control>(f.menu->_developer_screen, name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_GE(b->rect().x, 0.0f) << name;
        EXPECT_LE(b->rect().x + b->rect().w, 960.0f) << name;
    }
}

// The wide home's entry to the tools: drawn inside the window, clear of the
// navigation rail and the runtime line.
TEST_F(MainMenuDeveloperPictures, LandscapeHomeEntry) {
    open(1280, 720);
    if (IsSkipped() || HasFatalFailure()) return;
    test::MenuFixture f({1280.0f, 720.0f});
    f.text = metrics.get();
    f.hub.developer = true;
    f.enter();
    for (int i = 0; i < 3; ++i) f.frame(100);
    draw(f, "menu_home_landscape_developer.png", nullptr);
    const Control* entry = f.find("HomeDevToolsLandscape");
    ASSERT_NE(entry, nullptr);
    const engine::OverlayRect r = entry->rect();
    EXPECT_LE(r.x + r.w, 1280.0f);
    EXPECT_LE(r.y + r.h, 720.0f);
    for (const char* other : {"HomeNavAccount", "DeveloperRuntimeVersion", "HomeWalletStrip", "HomeQuickSettings",
                              "HomeCoinValue"}) {
        const Control* c = f.find(other);
        ASSERT_NE(c, nullptr) << other;
        EXPECT_FALSE(r.overlaps(c->rect())) << other;
    }
}

}  // namespace
}  // namespace qv
