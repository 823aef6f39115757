// The roster: compact art at 760 px and below, the faction options' tones
// and state lines, the hero card and loadout line, and what match setup
// changed meanwhile.
#include <gtest/gtest.h>

#include "tests/ui/frontend/menu_fixture.hpp"

namespace qv {
namespace {

using test::MenuFixture;

// Reads a button's tone back from its looks, by comparing its normal texture with the one UiKit
// gives for each tone; "?" means none matched. The tests press options on the roster and read the
// outcome through the hub's preferences, the screen's metadata and this tone. Both helpers look at
// the current state on each call, so they can be used again after every press.
std::string tone_of(Button* b) {
    for (std::string_view tone : UiKit::BUTTON_TONES) {
        if (b->style_overrides.at("normal")->texture == UiKit::button_style(tone, "normal")->texture) {
            return std::string(tone);
        }
    }
    return "?";
}

// A label that is not there gives "<missing>", so the test fails with readable text and not on a
// null pointer.
std::string text_of(MainMenu& m, std::string_view name) {
    auto* l = MenuFixture::in<Label>(m._roster_screen, name);
    return l != nullptr ? l->text : "<missing>";
}

TEST(MainMenuRoster, ArtIsCompactUpTo760Pixels) {
    struct Case {
        float width;
        bool compact;
    };
    // 760 and 761 pin the limit itself: 760 still gets the 84 px art and 761 already gets 120 px.
    for (const Case& c : {Case{760, true}, Case{761, false}, Case{1280, false}, Case{600, true}}) {
        MenuFixture f({c.width, 540});
        f.enter();
        Control* art = MenuFixture::in<Control>(f.menu->_roster_screen, "RosterSelectedFactionArt");
        ASSERT_NE(art, nullptr);
        EXPECT_EQ(art->custom_minimum_size.x, c.compact ? 84.0f : 120.0f) << c.width;
    }
}

TEST(MainMenuRoster, OptionsStatesAndLoadout) {
    MenuFixture f;
    f.enter();
    MainMenu& m = *f.menu;
    m._show_screen(m._roster_screen);
    // Finds the button anew on each call, so the checks hold whether a press patches the roster or
    // replaces its buttons.
    auto option = [&m](const std::string& id) {
        return MenuFixture::in<Button>(m._roster_screen, "RosterFactionOption_" + id);
    };
    EXPECT_EQ(tone_of(option("human")), "gold");
    // Only the selection is coloured; the preview faction says what it is in its tooltip.
    EXPECT_EQ(tone_of(option("devil")), "dark");
    EXPECT_EQ(option("devil")->tooltip, "Practice preview: offline only, not yet in ranked");
    EXPECT_EQ(tone_of(option("elf")), "dark");
    EXPECT_EQ(text_of(m, "RosterFactionState"), "READY FOR OFFLINE, ONLINE, AND RANKED");

    option("devil")->press();
    EXPECT_TRUE(f.sounds.calls.empty());
    EXPECT_EQ(f.hub.preferred_faction_id(), "devil");
    EXPECT_EQ(tone_of(option("devil")), "gold");
    EXPECT_TRUE(option("devil")->button_pressed());
    // The earlier choice must be released, leaving one option pressed at a time.
    EXPECT_FALSE(option("human")->button_pressed());
    // rfind with position 0 tests for a prefix, so the wording after the bullet is left open.
    EXPECT_EQ(text_of(m, "RosterFactionState").rfind("PRACTICE PREVIEW  \xE2\x80\xA2  ", 0), 0u);
    EXPECT_EQ(MenuFixture::in<Label>(m._roster_screen, "RosterFactionState")->color_overrides.at("font_color"),
              UiKit::GOLD);
    EXPECT_EQ(m._roster_screen->get_meta("selected_faction_id"), "devil");
    // The choice also reaches the match setup screen's faction button.
    EXPECT_EQ(m._race_button->text, "Devil");
    option("elf")->press();
    EXPECT_EQ(tone_of(option("devil")), "dark");
    // Compared with the menu's own summary, so this checks that the card follows the choice and
    // not how it is worded.
    EXPECT_EQ(text_of(m, "RosterFactionBranch"), MainMenu::_race_branch_summary("elf"));

    // A hero changes the hero card and the faction card's loadout line.
    MenuFixture::in<Button>(m._roster_screen, "RosterHeroOption_trailblazer")->press();
    EXPECT_EQ(f.hub.preferred_hero_id(), "trailblazer");
    EXPECT_EQ(text_of(m, "RosterSelectedHero"), MainMenu::_hero_label("trailblazer"));
    EXPECT_EQ(text_of(m, "RosterFactionReady"), "ACTIVE LOADOUT  \xE2\x80\xA2  " + MainMenu::_hero_label("trailblazer"));
    EXPECT_EQ(text_of(m, "RosterHeroRole"), "SKIRMISHER");
    EXPECT_EQ(m._roster_screen->get_meta("selected_hero_id"), "trailblazer");
    EXPECT_EQ(MenuFixture::in<Control>(m._roster_screen, "RosterSelectedHeroArt")->get_meta("roster_art_slot"),
              "trailblazer");
}

TEST(MainMenuRoster, RefusedOptionsLeaveTheRosterAndShowsFollowSetup) {
    MenuFixture f;
    f.enter();
    MainMenu& m = *f.menu;
    // Makes the hub refuse the faction. The press must then not leave the button looking chosen,
    // and the metadata must stay at "human".
    f.hub.faction_answer = false;
    auto* orc = MenuFixture::in<Button>(m._roster_screen, "RosterFactionOption_orc");
    orc->press();
    EXPECT_FALSE(orc->button_pressed());
    EXPECT_EQ(m._roster_screen->get_meta("selected_faction_id"), "human");
    // Empties the override; with it still set, the dwarf chosen below would be refused as well.
    f.hub.faction_answer.reset();
    // Changed on the match setup screen, shown pressed when the roster opens.
    m._race_button->press();
    MenuFixture::in<Button>(m._race_screen, "RaceOption_dwarf")->press();
    // Pressing an option in the carousel is followed by this button, which confirms the choice.
    MenuFixture::in<Button>(m._race_screen, "RaceCarouselSelect")->press();
    m._show_screen(m._roster_screen);
    // The roster was not on screen during the change, so showing it has to bring both the pressed
    // option and the card up to date.
    EXPECT_TRUE(MenuFixture::in<Button>(m._roster_screen, "RosterFactionOption_dwarf")->button_pressed());
    EXPECT_EQ(text_of(m, "RosterSelectedFaction"), "Dwarf");
    MenuFixture::in<Button>(m._roster_screen, "RosterMatchSetup")->press();
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{m._setup_screen});
}

}  // namespace
}  // namespace qv
