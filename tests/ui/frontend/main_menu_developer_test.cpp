// The developer tools screen: the audit on its card, the scene doors, BACK,
// and when the screen exists and what leads to it.
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/ui/dev_tools/package_root_fixture.hpp"
#include "tests/ui/frontend/menu_fixture.hpp"
#include "ui/frontend/main_menu.hpp"

namespace qv {
namespace {

using test::MenuFixture;
using test::PackageRootFixture;

struct DeveloperFixture : MenuFixture {
    PackageRootFixture pkg;
    explicit DeveloperFixture(glm::vec2 size = {800.0f, 720.0f}) : MenuFixture(size), pkg("menu_developer") {
        hub.developer = true;
    }
    // Takes the base's services and changes one field, so the audit reads the files the test has
    // put under pkg.root.
    MainMenu::Services services() {
        MainMenu::Services s = MenuFixture::services();
        s.developer_package_root = pkg.root.string();
        return s;
    }
    // The menu is built here and not in the constructor, which leaves a test room to write the
    // registry, remove files or clear hub.developer first. Whether the developer screen exists and
    // what its card first shows depend on that earlier setup.
    MainMenu& start() {
        auto owner = std::make_unique<MainMenu>(services());
        // The raw pointer is taken before the move, which leaves owner null. UiRoot owns the menu
        // from then on, so menu is valid only while ui holds this root.
        menu = owner.get();
        ui = std::make_unique<UiRoot>(std::move(owner), *text);
        return enter();
    }
    Label* status() { return in<Label>(menu->_developer_screen, "DeveloperModelInventoryStatus"); }
    // Reads through the label without a null check, so it may be used only when the developer
    // screen was built, not in production mode.
    std::string details() { return in<Label>(menu->_developer_screen, "DeveloperModelInventoryDetails")->text; }
    Button* button(std::string_view name) { return in<Button>(menu->_developer_screen, name); }
};

TEST(MainMenuDeveloper, CompleteRegistryPasses) {
    DeveloperFixture f;
    f.pkg.registry(f.pkg.complete());
    f.start();
    ASSERT_NE(f.menu->_developer_screen, nullptr);
    EXPECT_EQ(f.status()->text, "PASS \xE2\x80\x94 LIVE ASSET CONTRACT");
    EXPECT_EQ(f.status()->font_color(), UiKit::SUCCESS);
    // The totals add up the race lines: five bodies OK give 5/5 and five times gear 1/1 gives 5/5.
    // Heroes appear in the total alone.
    EXPECT_EQ(f.details(),
              "Bodies  5/5    Gear  5/5    Heroes  2/2\n"
              "HUMAN  body OK  \xE2\x80\xA2  gear 1/1  \xE2\x80\xA2  missing 0\n"
              "DWARF  body OK  \xE2\x80\xA2  gear 1/1  \xE2\x80\xA2  missing 0\n"
              "ELF  body OK  \xE2\x80\xA2  gear 1/1  \xE2\x80\xA2  missing 0\n"
              "ORC  body OK  \xE2\x80\xA2  gear 1/1  \xE2\x80\xA2  missing 0\n"
              "DEVIL  body OK  \xE2\x80\xA2  gear 1/1  \xE2\x80\xA2  missing 0");
    const Json report = f.find("DeveloperModelInventory")->get_meta("inventory_report");
    EXPECT_TRUE(report.value("valid", false));
}

TEST(MainMenuDeveloper, MissingBodyFailsAndCheckInventoryRunsTheAuditAgain) {
    DeveloperFixture f;
    f.pkg.registry(f.pkg.complete());
    // The registry still names the elf body while its file is gone, so the elf line shows a
    // missing body and a count of 1 but keeps gear 1/1.
    std::filesystem::remove(f.pkg.root / PackageRootFixture::body_path("elf"));
    f.start();
    EXPECT_EQ(f.status()->text, "FAIL \xE2\x80\x94 MISSING OR INVALID ASSETS");
    EXPECT_EQ(f.status()->font_color(), UiKit::DANGER);
    const std::string d = f.details();
    EXPECT_NE(d.find("ELF  body MISS  \xE2\x80\xA2  gear 1/1  \xE2\x80\xA2  missing 1"), std::string::npos) << d;
    EXPECT_NE(d.find("\nFirst error: Missing authoritative elf body: res://assets/factions/elf/units/recruit/unit_body.glb"),
              std::string::npos)
        << d;

    f.pkg.touch(PackageRootFixture::body_path("elf"));
    f.sounds.calls.clear();
    // The menu stays the same; the press alone must read the disk again and replace both the
    // status and the details, dropping the old error line.
    f.button("DeveloperInventoryRefresh")->press();
    EXPECT_EQ(f.sounds.calls, std::vector<std::string>{"click"});
    EXPECT_EQ(f.status()->text, "PASS \xE2\x80\x94 LIVE ASSET CONTRACT");
    EXPECT_EQ(f.details().find("First error"), std::string::npos);
}

TEST(MainMenuDeveloper, UnreadableRegistryShowsZeroCountsAndTheAuditError) {
    DeveloperFixture f;
    f.start();
    // With no registry the body total stays at 5 while the gear and hero totals fall to 0/0. The
    // missing counts are 0 too, even beside body MISS.
    EXPECT_EQ(f.details(),
              "Bodies  0/5    Gear  0/0    Heroes  0/0\n"
              "HUMAN  body MISS  \xE2\x80\xA2  gear 0/0  \xE2\x80\xA2  missing 0\n"
              "DWARF  body MISS  \xE2\x80\xA2  gear 0/0  \xE2\x80\xA2  missing 0\n"
              "ELF  body MISS  \xE2\x80\xA2  gear 0/0  \xE2\x80\xA2  missing 0\n"
              "ORC  body MISS  \xE2\x80\xA2  gear 0/0  \xE2\x80\xA2  missing 0\n"
              "DEVIL  body MISS  \xE2\x80\xA2  gear 0/0  \xE2\x80\xA2  missing 0\n"
              "First error: Production model registry is missing: res://data/art/production_peons_v1_live_registry.json");
}

TEST(MainMenuDeveloper, ToolButtonsSwitchScenesAndBackShowsHome) {
    DeveloperFixture f;
    f.start();
    f.menu->_show_screen(f.menu->_developer_screen);
    f.button("DeveloperModelGallery")->press();
    f.button("DeveloperMapCreator")->press();
    EXPECT_EQ(f.scenes, (std::vector<std::string>{"production_model_gallery", "map_creator"}));
    EXPECT_EQ(f.sounds.calls, (std::vector<std::string>{"click", "click"}));
    f.button("DeveloperBack")->press();
    f.frame();
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{f.menu->_main_screen});
}

TEST(MainMenuDeveloper, ProductionModeHasNoScreenAndNoEntry) {
    for (const glm::vec2& size : {glm::vec2{800.0f, 720.0f}, glm::vec2{1280.0f, 720.0f}}) {
        DeveloperFixture f(size);
        // Overrides the constructor's true and has to come before start(), since the screen and
        // its entries are decided while the menu is built.
        f.hub.developer = false;
        f.start();
        EXPECT_EQ(f.menu->_developer_screen, nullptr);
        EXPECT_EQ(f.menu->find("HomeDevTools"), nullptr);
        EXPECT_EQ(f.menu->find("HomeDevToolsLandscape"), nullptr);
        EXPECT_EQ(f.menu->find("DeveloperModelInventory"), nullptr);
    }
}

TEST(MainMenuDeveloper, LandscapeHomeInDeveloperModeBuildsTheScreenAndAnEntryToIt) {
    DeveloperFixture f({1280.0f, 720.0f});
    f.start();
    // Guards the premise: were this window to get the compact home, the checks on the landscape
    // entry below would fail for the wrong reason.
    ASSERT_FALSE(f.menu->home_is_compact());
    ASSERT_NE(f.menu->_developer_screen, nullptr);
    EXPECT_EQ(f.menu->_main_screen->find("HomeDevTools"), nullptr);
    auto* entry = MenuFixture::in<Button>(f.menu->_main_screen, "HomeDevToolsLandscape");
    ASSERT_NE(entry, nullptr);
    entry->press();
    f.frame();
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{f.menu->_developer_screen});
}

}  // namespace
}  // namespace qv
