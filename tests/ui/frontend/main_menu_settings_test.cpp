// SETTINGS: the five tabs and their sections, the tab grid's width rule,
// the volume slider, the interface-mode rebuild, and the rows whose setter
// refuses or always accepts.
#include <gtest/gtest.h>

#include "tests/ui/frontend/menu_fixture.hpp"
#include "ui/kit/grid_container.hpp"
#include "ui/kit/h_slider.hpp"

namespace qv {
namespace {

using test::MenuFixture;

// Drives the settings screen through a menu fixture: a test presses tabs and segments, then
// compares the widgets with the values and the call log of the fake hub. Free helpers turn a row
// into the index of its pressed segment and the screen into a list of its visible sections, while
// the derived fixture opens the screen and finds rows by name. Order matters: logs are cleared
// just before the action under test, and an interface-mode press takes effect when the next frame
// is run, so pointers taken before that frame no longer name the live screen.
Button* segment(Control* row, int i) { return MenuFixture::in<Button>(row, "ChoiceSegment_" + std::to_string(i)); }

// Returns the index of the first pressed segment, or -1 when none is pressed. The loop stops at
// the first missing index, so a row of three segments is read as 0, 1, 2; the bound of 8 is a
// ceiling, and a ninth segment would not be seen.
int selected_segment(Control* row) {
    for (int i = 0; i < 8; ++i) {
        Button* b = segment(row, i);
        if (b == nullptr) break;
        if (b->button_pressed()) return i;
    }
    return -1;
}

// Visible sections of the settings screen, by name.
std::vector<std::string> shown_sections(Control* settings) {
    std::vector<std::string> out;
    // The result follows this fixed order and not the tree's, so comparing it with a one-element
    // vector also proves that the other four sections are hidden or absent.
    for (const char* name : {"SettingsSectionGeneral", "SettingsSectionGraphics", "SettingsSectionControls",
                             "SettingsSectionAccessibility", "SettingsSectionPrivacy"}) {
        // A name that is not found is skipped in the same way as a hidden section.
        if (Control* s = settings->find(name); s != nullptr && s->visible) out.emplace_back(name);
    }
    return out;
}

// The inherited constructors let a test choose the window size. row() and tab() read the menu's
// current settings screen on each call, so after a rebuild they reach the new one, unlike a
// Control* kept from open().
struct SettingsFixture : MenuFixture {
    using MenuFixture::MenuFixture;
    // Hub values that the rows should show from the start must be set before this call, because
    // enter() comes first. The frame at the end lets a test read positions such as the slider's
    // rect.
    Control* open() {
        enter();
        menu->_show_screen(menu->_settings_screen);
        frame();
        return menu->_settings_screen;
    }
    Control* row(std::string_view name) { return menu->_settings_screen->find(name); }
    // The id is the capitalised end of the button's name: "Privacy" presses SettingsTabPrivacy.
    // The lower-case ids of the metadata and the art names do not match here.
    void tab(std::string_view id) { in<Button>(menu->_settings_screen, "SettingsTab" + std::string(id))->press(); }
};

TEST(MainMenuSettings, TabsComeInOrderAndShowOneSectionEach) {
    SettingsFixture f;
    Control* settings = f.open();
    auto* grid = MenuFixture::in<GridContainer>(settings, "SettingsTabs");
    ASSERT_NE(grid, nullptr);
    const std::vector<std::string> ids = {"general", "graphics", "controls", "accessibility", "privacy"};
    // An ASSERT, because the loop below indexes child(i) once for each id.
    ASSERT_EQ(grid->child_count(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(grid->child(i)->get_meta("settings_tab"), ids[i]);
        EXPECT_NE(grid->child(i)->find("SettingsTabArt_" + ids[i]), nullptr);
    }
    EXPECT_EQ(shown_sections(settings), std::vector<std::string>{"SettingsSectionGeneral"});
    EXPECT_TRUE(MenuFixture::in<Button>(settings, "SettingsTabGeneral")->button_pressed());

    f.tab("Privacy");
    EXPECT_EQ(f.sounds.calls.back(), "click");
    EXPECT_EQ(shown_sections(settings), std::vector<std::string>{"SettingsSectionPrivacy"});
    EXPECT_FALSE(MenuFixture::in<Button>(settings, "SettingsTabGeneral")->button_pressed());
    EXPECT_TRUE(MenuFixture::in<Button>(settings, "SettingsTabPrivacy")->button_pressed());
    // Every section but privacy leads with its banner.
    for (const std::string& id : ids) {
        // Both sides are booleans: the banner must exist exactly when the id is not "privacy", so
        // one line covers the four present banners and the absent one.
        EXPECT_EQ(settings->find("SystemSectionBanner_" + id) != nullptr, id != "privacy") << id;
    }
    // Showing the screen again keeps the tab last chosen.
    f.menu->_show_screen(f.menu->_main_screen);
    f.menu->_show_screen(settings);
    EXPECT_EQ(shown_sections(settings), std::vector<std::string>{"SettingsSectionPrivacy"});
}

TEST(MainMenuSettings, TabGridTakesTwoColumnsBelow660WithoutARebuild) {
    SettingsFixture f({1280.0f, 720.0f});
    Control* settings = f.open();
    auto* grid = MenuFixture::in<GridContainer>(settings, "SettingsTabs");
    struct Case {
        float width;
        int columns;
    };
    // 659 and 660 straddle the threshold. The closing 500 comes after 1280 to show that the grid
    // also goes back from five columns to two. The height stays at 720, so the width alone makes
    // the difference.
    for (const Case& c : {Case{640.0f, 2}, Case{659.0f, 2}, Case{660.0f, 5}, Case{1280.0f, 5}, Case{500.0f, 2}}) {
        f.resize({c.width, 720.0f});
        EXPECT_EQ(grid->columns, c.columns) << c.width;
    }
    // The same screen and a rebuild count of zero show that the existing grid was changed in
    // place, which is also why the pointer taken before the loop stays usable.
    EXPECT_EQ(f.menu->_settings_screen, settings);
    EXPECT_EQ(f.menu->ui_mode_rebuild_count, 0);
}

TEST(MainMenuSettings, VolumeSliderStoresMultiplesOfFiveAndZeroMutes) {
    SettingsFixture f;
    Control* settings = f.open();
    auto* slider = MenuFixture::in<HSlider>(settings, "VolumeSlider");
    auto* label = MenuFixture::in<Label>(settings, "VolumeLabel");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(label->text, "Volume: 80%");
    // Drops whatever was logged while the menu opened, so the loop below judges the slider's calls
    // alone.
    f.hub.calls.clear();
    // Walks down through each whole number, so values between the steps, such as 99 or 83, are
    // tried as well as the multiples of five.
    for (int v = 100; v >= 0; --v) slider->set_value(v);
    ASSERT_FALSE(f.hub.calls.empty());
    for (const std::string& call : f.hub.calls) {
        // rfind with position 0 can match only at the very start, which makes it a starts-with
        // test.
        ASSERT_EQ(call.rfind("set_master_volume:", 0), 0u) << call;
        // The prefix is 18 characters long, so "set_master_volume:95" leaves "95", and 95 % 5 is
        // 0. The ASSERT above keeps stoi from getting a call of another shape.
        EXPECT_EQ(std::stoi(call.substr(18)) % 5, 0) << call;
    }
    EXPECT_EQ(f.hub.master_volume(), 0);
    EXPECT_EQ(label->text, "Volume: 0%");
    // A drag ends with the click sound; its value changes play none.
    f.sounds.calls.clear();
    engine::InputEvent down;
    down.type = engine::InputEventType::mouse_button;
    down.button = engine::MouseButton::left;
    down.pressed = true;
    // The right edge, x + w, stands for the top of the range, hence the 100 expected below. The
    // loop left the slider at 0, so reaching 100 proves that the drag moved it.
    down.position = {slider->rect().x + slider->rect().w, slider->rect().y + 4.0f};
    slider->gui_input(down);
    EXPECT_TRUE(f.sounds.calls.empty());
    // The release copies the press, position included, so the end of the drag is what adds the
    // click.
    engine::InputEvent up = down;
    up.pressed = false;
    slider->gui_input(up);
    EXPECT_EQ(f.sounds.calls, std::vector<std::string>{"click"});
    EXPECT_EQ(f.hub.master_volume(), 100);
    EXPECT_EQ(label->text, "Volume: 100%");
}

// Segment 0 is already selected, yet the press still calls the setter and leads to a rebuild. The
// Privacy tab is opened first so that finding General afterwards shows that the new screen starts
// from its default tab.
TEST(MainMenuSettings, TheCurrentInterfaceModePressedAgainRebuildsAtTheEndOfTheFrame) {
    SettingsFixture f;
    Control* old_settings = f.open();
    Control* old_home = f.menu->_main_screen;
    f.tab("Privacy");
    segment(f.row("UiModeChoice"), 0)->press();
    EXPECT_EQ(f.hub.calls.back(), "set_ui_mode:production");
    // Nothing is replaced before the frame ends.
    EXPECT_EQ(f.menu->_settings_screen, old_settings);
    f.frame();
    MainMenu& m = *f.menu;
    EXPECT_EQ(m.ui_mode_rebuild_count, 1);
    // From here on the old pointers are compared and never dereferenced, because the screens they
    // named have been replaced.
    EXPECT_NE(m._settings_screen, old_settings);
    EXPECT_NE(m._main_screen, old_home);
    EXPECT_EQ(m._developer_screen, nullptr);
    EXPECT_EQ(m.released_screen_count(), 0u);
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{m._settings_screen});
    EXPECT_EQ(shown_sections(m._settings_screen), std::vector<std::string>{"SettingsSectionGeneral"});
    EXPECT_EQ(selected_segment(f.row("UiModeChoice")), 0);
}

TEST(MainMenuSettings, DeveloperModeBuildsTheToolsScreenAndProductionFreesIt) {
    SettingsFixture f({800.0f, 720.0f});
    f.open();
    MainMenu& m = *f.menu;
    ASSERT_EQ(m._developer_screen, nullptr);
    // The row is looked up again for each press, since the rebuild replaces the settings screen
    // together with its rows.
    segment(f.row("UiModeChoice"), 1)->press();
    f.frame();
    ASSERT_NE(m._developer_screen, nullptr);
    // The tools screen must be built hidden, or two screens would be visible beside each other.
    EXPECT_FALSE(m._developer_screen->visible);
    EXPECT_NE(m._main_screen->find("HomeDevTools"), nullptr);
    EXPECT_EQ(selected_segment(f.row("UiModeChoice")), 1);
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{m._settings_screen});

    segment(f.row("UiModeChoice"), 0)->press();
    f.frame();
    EXPECT_EQ(m._developer_screen, nullptr);
    EXPECT_EQ(m._main_screen->find("HomeDevTools"), nullptr);
    // An empty handle is skipped by the switch.
    m._show_screen(m._developer_screen);
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{m._settings_screen});
    // One rebuild for each of the two mode changes; showing the empty handle adds none.
    EXPECT_EQ(m.ui_mode_rebuild_count, 2);
}

TEST(MainMenuSettings, AnUnknownStoredModeSelectsTheFirstSegment) {
    SettingsFixture f;
    // Stored before open(), so the row meets the unknown mode when it is built and falls back to
    // index 0.
    f.hub.stored_ui_mode = "kiosk";
    f.open();
    EXPECT_EQ(selected_segment(f.row("UiModeChoice")), 0);
    EXPECT_EQ(selected_segment(f.row("GraphicsQualityChoice")), 3);
    EXPECT_EQ(selected_segment(f.row("SoldierStyleChoice")), 1);
}

TEST(MainMenuSettings, ARefusedPresetKeepsItsSegmentAndDescription) {
    SettingsFixture f;
    // The setter is still called for "low", so the log grows while segment and description stay.
    // The later press on "high" shows that a refusal does not block the row.
    f.hub.refused_presets = {"low"};
    f.open();
    Control* row = f.row("GraphicsQualityChoice");
    auto* description = MenuFixture::in<Label>(f.menu->_settings_screen, "GraphicsQualityDescription");
    EXPECT_EQ(description->text, "Highest supported preset for this renderer and device.");
    segment(row, 0)->press();
    EXPECT_EQ(f.hub.calls.back(), "set_graphics_quality:low");
    EXPECT_EQ(selected_segment(row), 3);
    EXPECT_EQ(description->text, "Highest supported preset for this renderer and device.");
    segment(row, 2)->press();
    EXPECT_EQ(selected_segment(row), 2);
    EXPECT_EQ(description->text, "Sharper edges and textures with richer shadow detail.");
    EXPECT_EQ(f.hub.graphics_quality(), "high");
}

TEST(MainMenuSettings, FullAutoIsAnOrdinarySoldierStyle) {
    SettingsFixture f;
    f.open();
    Control* row = f.row("SoldierStyleChoice");
    segment(row, 0)->press();
    EXPECT_EQ(f.hub.calls.back(), "set_army_control_mode:full_auto:offline_standard");
    EXPECT_EQ(selected_segment(row), 0);
    EXPECT_EQ(f.hub.army_control_mode(), "full_auto");
    EXPECT_EQ(MenuFixture::in<Label>(f.menu->_settings_screen, "SoldierStyleDescription")->text,
              "Soldiers form attack groups and push continuously. Your orders redirect them, then automation resumes.");
}

TEST(MainMenuSettings, PrivacyRowsCallTheirSetters) {
    SettingsFixture f;
    f.open();
    f.tab("Privacy");
    // Retention while offline: the click, and the row stays on DISABLED.
    Control* retention = f.row("RetentionAnalyticsChoice");
    f.sounds.calls.clear();
    segment(retention, 1)->press();
    EXPECT_EQ(f.sounds.calls, std::vector<std::string>{"click"});
    EXPECT_EQ(f.hub.calls.back(), "set_retention_analytics_consent:true");
    EXPECT_EQ(selected_segment(retention), 0);
    // Online the request leaves and the row takes the segment.
    f.hub.services_online = true;
    segment(retention, 1)->press();
    EXPECT_EQ(selected_segment(retention), 1);

    Control* ads = f.row("RewardedAdsChoice");
    EXPECT_EQ(selected_segment(ads), 0);
    segment(ads, 1)->press();
    // The second flag stays false in both calls; the next test stores it as true to see its effect
    // on the row.
    EXPECT_EQ(f.hub.calls.back(), "set_rewarded_ad_consent:true:false");
    EXPECT_EQ(selected_segment(ads), 1);
    segment(ads, 0)->press();
    EXPECT_EQ(f.hub.calls.back(), "set_rewarded_ad_consent:false:false");

    Control* analytics = f.row("AnonymousAnalyticsChoice");
    EXPECT_EQ(selected_segment(analytics), 1);
    segment(analytics, 0)->press();
    EXPECT_EQ(f.hub.calls.back(), "set_anonymous_analytics_enabled:false");
    EXPECT_EQ(selected_segment(analytics), 0);
}

TEST(MainMenuSettings, RowsShowTheStoredPrivacyConsents) {
    SettingsFixture f;
    // The qualified name calls the base class's setter and bypasses any override in the fake,
    // which stores the consent before the menu is built.
    f.hub.MenuHub::set_rewarded_ad_consent(true, true);
    f.hub.profile_data = {{"preferences", {{"retention_analytics_opt_in", true}}}};
    f.open();
    // An underage mark keeps the ads row on DISABLED.
    EXPECT_EQ(selected_segment(f.row("RewardedAdsChoice")), 0);
    EXPECT_EQ(selected_segment(f.row("RetentionAnalyticsChoice")), 1);
}

TEST(MainMenuSettings, LargeTextIsStoredAndReapplied) {
    SettingsFixture f;
    f.open();
    f.tab("Accessibility");
    segment(f.row("LargeTextChoice"), 1)->press();
    EXPECT_EQ(f.hub.calls.back(), "set_large_text_enabled:true");
    EXPECT_DOUBLE_EQ(UiKit::text_scale(), UiKit::LARGE_TEXT_SCALE);
    // Besides checking the way back, this returns UiKit's shared text scale to 1.0 for tests that
    // run later in the same process.
    segment(f.row("LargeTextChoice"), 0)->press();
    EXPECT_DOUBLE_EQ(UiKit::text_scale(), 1.0);
    segment(f.row("ReducedMotionChoice"), 1)->press();
    EXPECT_TRUE(f.hub.reduced_motion);
    EXPECT_EQ(selected_segment(f.row("ReducedMotionChoice")), 1);
}

// A change whose save fails is shown as not saved on the screen that made it;
// the next change that saves clears the warning.
TEST(MainMenuSettings, AFailedSaveIsShownAsNotSaved) {
    SettingsFixture f;
    Control* settings = f.open();
    auto* hint = MenuFixture::in<Label>(settings, "GraphicsQualityHint");
    auto* status = MenuFixture::in<Label>(settings, "SettingsSaveStatus");
    ASSERT_NE(hint, nullptr);
    ASSERT_NE(status, nullptr);
    // Copied by value, because the label is about to change and the first wording is needed again
    // after the next good save.
    const std::string saved_hint = hint->text;
    EXPECT_NE(saved_hint.find("saved for this profile"), std::string::npos);
    EXPECT_FALSE(status->visible);

    f.hub.settings_save_works = false;
    segment(f.row("GraphicsQualityChoice"), 2)->press();
    // A failed save differs from a refused preset: hub and segment do move to "high", and the
    // texts alone tell that the choice was not stored.
    EXPECT_EQ(f.hub.graphics_quality(), "high");
    EXPECT_EQ(selected_segment(f.row("GraphicsQualityChoice")), 2);
    EXPECT_EQ(hint->text.find("saved for this profile"), std::string::npos);
    EXPECT_NE(hint->text.find("NOT saved"), std::string::npos);
    EXPECT_TRUE(status->visible);
    EXPECT_NE(status->text.find("NOT SAVED"), std::string::npos);

    // Another tab's change that saves clears it everywhere.
    f.hub.settings_save_works = true;
    segment(f.row("LargeTextChoice"), 1)->press();
    EXPECT_EQ(hint->text, saved_hint);
    EXPECT_FALSE(status->visible);

    // A screen built while the last save had failed says so from the start.
    f.hub.settings_save_works = false;
    // Called directly, so the new screen is there on the next line without a frame. The status
    // pointer from above belongs to the replaced screen, hence the fresh lookup.
    f.menu->_rebuild_ui_mode_surfaces();
    EXPECT_TRUE(MenuFixture::in<Label>(f.menu->_settings_screen, "SettingsSaveStatus")->visible);
}

}  // namespace
}  // namespace qv
