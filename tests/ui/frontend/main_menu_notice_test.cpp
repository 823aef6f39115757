// The home's notice of documents refused at start: shown once over the home,
// in either layout, with the hub's words, until the player dismisses it.
#include <gtest/gtest.h>

#include "tests/ui/frontend/menu_fixture.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/label.hpp"

namespace qv {
namespace {

using test::MenuFixture;

constexpr const char* NOTICE =
    "Your progress (level, coins and missions) could not be read, so it started again. Nothing was deleted: the "
    "old file is kept at /u/player_profile.json.corrupt-1";

TEST(MainMenuNotice, RefusedDocumentsAreToldOnceOverTheHome) {
    for (const glm::vec2& window : {glm::vec2(1280.0f, 720.0f), glm::vec2(420.0f, 860.0f)}) {
        SCOPED_TRACE(window.x);
        MenuFixture f(window);
        f.hub.refused_notice = NOTICE;
        f.enter();
        Control* notice = MenuFixture::in(f.menu->_main_screen, "HomeRefusedDocumentsNotice");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->visible);
        EXPECT_EQ(MenuFixture::in<Label>(notice, "HomeRefusedDocumentsText")->text, NOTICE);
        MenuFixture::in<Button>(notice, "HomeRefusedDocumentsOk")->press();
        EXPECT_FALSE(notice->visible);
        // A rebuilt home does not tell it again.
        f.menu->_rebuild_ui_mode_surfaces();
        EXPECT_EQ(MenuFixture::in(f.menu->_main_screen, "HomeRefusedDocumentsNotice"), nullptr);
    }
    MenuFixture quiet;
    quiet.enter();
    EXPECT_EQ(MenuFixture::in(quiet.menu->_main_screen, "HomeRefusedDocumentsNotice"), nullptr);
}

}  // namespace
}  // namespace qv
