// The menu over the real application object in a temporary per-user folder:
// what the settings screen sets reaches "settings.cfg", export writes its
// file, and two presses delete the local account, after which the reloaded
// menu shows a new guest.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/ui/app/app_state_fixture.hpp"
#include "tests/ui/frontend/menu_fixture.hpp"
#include "core/dict.hpp"
#include "ui/kit/h_slider.hpp"
#include "ui/frontend/menu_app_state_hub.hpp"

namespace qv {
namespace {

using test::MenuFixture;

class MainMenuAppState : public test::AppStateTest {
protected:
    // A menu on a fresh hub over `app`, started and laid out.
    std::unique_ptr<MenuFixture> menu_over(AppState& app) {
        hubs.push_back(std::make_unique<MenuAppStateHub>(app));
        auto f = std::make_unique<MenuFixture>();
        f->real_hub = hubs.back().get();
        f->enter();
        return f;
    }
    static Control* open(MenuFixture& f, Control* screen) {
        f.menu->_show_screen(screen);
        f.frame();
        return screen;
    }
    std::vector<std::unique_ptr<MenuAppStateHub>> hubs;
};

TEST_F(MainMenuAppState, SettingsExportAndTwoPressDeletionGoThroughTheApplicationObject) {
    auto app = started();
    const std::string old_guest = app->progression->profile_id();
    auto f = menu_over(*app);

    Control* settings = open(*f, f->menu->_settings_screen);
    auto* slider = MenuFixture::in<HSlider>(settings, "VolumeSlider");
    ASSERT_NE(slider, nullptr);
    slider->set_value(35);
    f->frame();
    EXPECT_EQ(app->master_volume, 35);
    EXPECT_NE(read("settings.cfg").find("master=35\n"), std::string::npos) << read("settings.cfg");

    Control* account = open(*f, f->menu->_account_screen);
    auto status = [&] { return MenuFixture::in<Label>(account, "AccountDataStatus")->text; };
    MenuFixture::in<Button>(account, "ExportAccountData")->press();
    const std::string ready = "EXPORT READY: ";
    ASSERT_EQ(status().rfind(ready, 0), 0u) << status();
    const std::filesystem::path exported = status().substr(ready.size());
    EXPECT_TRUE(exported.is_absolute());
    EXPECT_TRUE(std::filesystem::exists(exported));
    EXPECT_EQ(exported.parent_path(), std::filesystem::absolute(dir / "account_exports"));

    MenuFixture::in<Button>(account, "DeleteLocalAccount")->press();
    EXPECT_EQ(MenuFixture::in<Button>(account, "DeleteLocalAccount")->text, "CONFIRM PERMANENT DELETE");
    MenuFixture::in<Button>(account, "DeleteLocalAccount")->press();
    EXPECT_EQ(status(), "LOCAL ACCOUNT DELETED. CREATING A FRESH GUEST PROFILE...");
    EXPECT_EQ(f->scenes, std::vector<std::string>{"main_menu"});

    // The reloaded menu: a new guest on the same device, the settings kept.
    auto reloaded = menu_over(*app);
    Control* fresh = open(*reloaded, reloaded->menu->_account_screen);
    EXPECT_NE(MenuFixture::in<Label>(fresh, "AccountIdentityLine")->text.find("GUEST PROFILE"), std::string::npos);
    ASSERT_NE(app->progression, nullptr);
    EXPECT_NE(app->progression->profile_id(), old_guest);
    EXPECT_EQ(app->master_volume, 35);
    EXPECT_TRUE(std::filesystem::exists(exported));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(MainMenuAppState, TheHqTodayClaimsTheDailySupplyOfTheDeviceProfile) {
    auto app = started();
    // The daily supply shows from the first match on a profile a day old.
    app->progression->begin_match();
    app->progression->complete_active_match(true);
    clock.set_unix_seconds(clock.unix_seconds() + 2 * 86400);
    ASSERT_EQ(app->home_attention_snapshot()["reveals"]["daily_supply"], true);
    auto f = menu_over(*app);
    f->menu->_velkane_tab_id = "today";
    f->menu->_rebuild_progression_screen();
    f->frame();
    Control* hq = f->menu->_velkane_screen;
    ASSERT_TRUE(Dict::get_bool(app->daily_supply_state(), "free_available", false));
    auto* coins = MenuFixture::in<Button>(hq, "DailySupply_coins");
    ASSERT_NE(coins, nullptr);
    coins->press();
    f->frame();
    EXPECT_FALSE(Dict::get_bool(app->daily_supply_state(), "free_available", true));
    const Json again = app->claim_daily_supply("coins");
    EXPECT_EQ(again["error"], "daily_supply_already_claimed");
    EXPECT_EQ(MenuFixture::in<Label>(f->menu->_velkane_screen, "DailySupplyStatus")->text, "COLLECTED TODAY");
}

TEST_F(MainMenuAppState, CompeteTrialsAreTheDevicesSevenDayPack) {
    auto app = started();
    auto f = menu_over(*app);
    const Json packets = hubs.back()->commander_trial_packets();
    EXPECT_EQ(packets.size(), 7u);
    EXPECT_EQ(packets, app->commander_trial_packets());
}

}  // namespace
}  // namespace qv
