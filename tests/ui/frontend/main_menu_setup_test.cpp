// MATCH SETUP and the CHOOSE FACTION carousel: the steppers and their
// wrap-around, the carousel's states and SELECT / BACK / RANDOM, the hero
// row, the choice row's refusal, and the summaries shared with the roster.
#include <gtest/gtest.h>

#include "tests/ui/frontend/menu_fixture.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/texture_rect.hpp"

namespace qv {
namespace {

using test::MenuFixture;

// Exercises match setup and the faction carousel by pressing their buttons and comparing three
// places that must agree: the menu's own fields, the preference stored in the fake hub and the
// texts on screen. Each test enters a menu, and some also build a single stepper or choice row
// outside any screen to reach cases such as an empty list. Small helpers find a row's value label
// and its buttons by name. Browsing the carousel stays apart from the stored faction until SELECT
// or RANDOM writes it to the hub, and a refusal by the hub leaves the shown choice as it was.
Label* value_of(Control* row) { return MenuFixture::in<Label>(row, "StepperValueText"); }
Button* button_in(Control* row, std::string_view name) { return MenuFixture::in<Button>(row, name); }
// A missing label gives a marker text instead of a null pointer, so the comparison fails with the
// label's name in its message and the test goes on to its later checks.
std::string text_of(Control* screen, std::string_view name) {
    auto* l = MenuFixture::in<Label>(screen, name);
    return l != nullptr ? l->text : "<missing " + std::string(name) + ">";
}

TEST(MainMenuSetup, SteppersShowTheirValuesAndWrapAround) {
    MenuFixture f;
    f.enter();
    MainMenu& m = *f.menu;
    Control* setup = m._setup_screen;
    Control* map = setup->find("MapRow");
    EXPECT_EQ(value_of(map)->text, "12 SLOTS  Foundry Arena");
    // The single selectable map: both ways keep it.
    button_in(map, "StepNext")->press();
    EXPECT_EQ(value_of(map)->text, "12 SLOTS  Foundry Arena");
    button_in(map, "StepPrev")->press();
    EXPECT_EQ(m._map_id, "kvx_arena_12");

    Control* players = setup->find("PlayersRow");
    EXPECT_EQ(value_of(players)->text, "12 PLAYERS");
    // 12 is the last value of the list, so a step forward wraps to the first, 2, and the step back
    // wraps from 2 to 12 again.
    button_in(players, "StepNext")->press();
    EXPECT_EQ(value_of(players)->text, "2 PLAYERS");
    EXPECT_EQ(m._player_count, 2);
    button_in(players, "StepPrev")->press();
    EXPECT_EQ(value_of(players)->text, "12 PLAYERS");
    EXPECT_EQ(m._player_count, 12);

    Control* ruleset = setup->find("RulesetRow");
    EXPECT_EQ(value_of(ruleset)->text, "Fast Mobile");
    button_in(ruleset, "StepNext")->press();
    EXPECT_EQ(value_of(ruleset)->text, "Classic Marathon");
    EXPECT_EQ(m._ruleset_id, "classic_marathon");
    // Five presses so far: two on the map, two on the players and one on the ruleset. The map's
    // presses click although its value cannot change.
    EXPECT_EQ(f.sounds.calls, std::vector<std::string>(5, "click"));

    // The decorated rows lead with their icon.
    EXPECT_NE(map->find("MatchMapArt"), nullptr);
    EXPECT_NE(setup->find("DifficultyArt"), nullptr);
    EXPECT_EQ(MenuFixture::in<Label>(setup->find("DifficultyRow"), "RowCaption")->text, "DIFFICULTY");
}

TEST(MainMenuSetup, StepperLabelsAndEmptyLists) {
    // Counts outside the range are clamped before they are shown: 1 becomes 2, and 40 becomes 12.
    EXPECT_EQ(MainMenu::_player_count_label("1"), "2 PLAYERS");
    EXPECT_EQ(MainMenu::_player_count_label("40"), "12 PLAYERS");
    // An unknown id comes back as its own label, while the two summaries further down give an
    // empty text and the palette gives the caller's fallback colour.
    EXPECT_EQ(MainMenu::_map_label("no_such_map"), "no_such_map");
    EXPECT_EQ(MainMenu::_ruleset_label("no_such_rules"), "no_such_rules");
    EXPECT_EQ(MainMenu::_race_label("no_such_race"), "no_such_race");
    EXPECT_EQ(MainMenu::_race_branch_summary("human"), "MELEE 75  RANGED 25");
    EXPECT_EQ(MainMenu::_race_branch_summary("no_such_race"), "");
    EXPECT_EQ(MainMenu::_race_tag_summary("no_such_race"), "");
    EXPECT_EQ(MainMenu::_race_palette_color("no_such_race", "primary", UiKit::GOLD), UiKit::GOLD);
    // For a known faction the fallback is ignored: the expected colour is the bytes 4c, 8f and e6,
    // each divided by 255, with full alpha.
    EXPECT_EQ(MainMenu::_race_palette_color("human", "primary", UiKit::GOLD), glm::vec4(0x4c / 255.0f, 0x8f / 255.0f, 0xe6 / 255.0f, 1));

    MenuFixture f;
    f.enter();
    int picks = 0;
    // With no values there is nothing to pick, so the callback must stay silent both while the row
    // is built and on a step. The row is never added to a screen, and the unique_ptr frees it.
    std::unique_ptr<BoxContainer> empty = f.menu->_stepper_row(
        "EMPTY", {}, [](const std::string& id) { return id; }, "x", [&picks](const std::string&) { ++picks; });
    EXPECT_EQ(value_of(empty.get())->text, "-");
    button_in(empty.get(), "StepNext")->press();
    EXPECT_EQ(picks, 0);
    // A default outside the list is replaced by the first value, at once.
    std::string picked;
    // The callback runs inside _stepper_row itself: "zzz" is not in the list, so picked is already
    // "a" when the row is returned, and the formatter shows it as "<a>".
    std::unique_ptr<BoxContainer> row = f.menu->_stepper_row(
        "ROW", {"a", "b"}, [](const std::string& id) { return "<" + id + ">"; }, "zzz",
        [&picked](const std::string& id) { picked = id; });
    EXPECT_EQ(picked, "a");
    EXPECT_EQ(value_of(row.get())->text, "<a>");
}

TEST(MainMenuSetup, AChoiceRefusedByItsCallbackKeepsTheFormerSegment) {
    MenuFixture f;
    f.enter();
    std::vector<int> asked;
    std::unique_ptr<BoxContainer> row =
        f.menu->_choice_row("MODE", {"A", "B", "C"}, 1, [&asked](int i) -> std::optional<bool> {
            asked.push_back(i);
            if (i == 2) return false;
            if (i == 0) return true;
            return std::nullopt;
        });
    auto segment = [&row](int i) { return MenuFixture::in<Button>(row.get(), "ChoiceSegment_" + std::to_string(i)); };
    // Recognises a selected segment by its look: its normal style uses the same texture as the
    // gold button. The look is checked beside button_pressed() because after a refusal both must
    // still point to the former segment.
    auto is_gold = [](Button* b) {
        return b->style_overrides.at("normal")->texture == UiKit::button_style("gold", "normal")->texture;
    };
    EXPECT_TRUE(is_gold(segment(1)));
    segment(2)->press();
    EXPECT_TRUE(is_gold(segment(1)));
    EXPECT_FALSE(is_gold(segment(2)));
    EXPECT_TRUE(segment(1)->button_pressed());
    EXPECT_FALSE(segment(2)->button_pressed());
    segment(0)->press();
    EXPECT_TRUE(is_gold(segment(0)));
    EXPECT_FALSE(is_gold(segment(1)));
    // The selected segment pressed again asks again.
    segment(0)->press();
    // The list also shows that building the row with segment 1 selected asked nothing, and that
    // the refused press was asked once.
    EXPECT_EQ(asked, (std::vector<int>{2, 0, 0}));
}

TEST(MainMenuSetup, CarouselBrowsesSelectsAndGoesBack) {
    MenuFixture f;
    f.enter();
    MainMenu& m = *f.menu;
    Control* race = m._race_screen;
    m._show_screen(m._setup_screen);
    m._race_button->press();
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{race});
    EXPECT_EQ(text_of(race, "RaceCarouselPosition"), "1 / 5");
    EXPECT_EQ(text_of(race, "RaceCarouselState"), "AVAILABLE");
    EXPECT_EQ(text_of(race, "RaceCarouselBranch"), "MELEE 75  RANGED 25");
    // "<" from human wraps to devil.
    MenuFixture::in<Button>(race, "RaceCarouselPrev")->press();
    EXPECT_EQ(text_of(race, "RaceCarouselPosition"), "5 / 5");
    EXPECT_EQ(text_of(race, "RaceCarouselName"), "Devil");
    // The three escaped bytes are the UTF-8 form of the bullet sign.
    EXPECT_EQ(text_of(race, "RaceCarouselState"), "OFFLINE \xE2\x80\xA2 PRACTICE ONLY");
    EXPECT_EQ(MenuFixture::in<Control>(race, "RaceCarouselArt")->get_meta("roster_art_slot"), "devil");
    EXPECT_TRUE(MenuFixture::in<Button>(race, "RaceOption_devil")->button_pressed());
    EXPECT_FALSE(MenuFixture::in<Button>(race, "RaceOption_human")->button_pressed());
    // Browsing stores nothing; BACK keeps the stored faction.
    MenuFixture::in<Button>(race, "RaceCarouselBack")->press();
    EXPECT_EQ(f.hub.preferred_faction_id(), "human");
    EXPECT_EQ(m._race_button->text, "Human");
    // The next FACTION press opens on the stored faction again.
    m._race_button->press();
    EXPECT_EQ(text_of(race, "RaceCarouselPosition"), "1 / 5");
    // Pressing an option only moves the carousel. The sound log is cleared after it, so the
    // "confirm" below is known to come from SELECT.
    MenuFixture::in<Button>(race, "RaceOption_devil")->press();
    f.sounds.calls.clear();
    MenuFixture::in<Button>(race, "RaceCarouselSelect")->press();
    EXPECT_EQ(f.sounds.calls, std::vector<std::string>{"confirm"});
    // One SELECT has to reach the hub, the menu's field, the button's text and the art on the
    // setup screen. A change to the selection must keep all four in step.
    EXPECT_EQ(f.hub.preferred_faction_id(), "devil");
    EXPECT_EQ(m._human_race_id, "devil");
    EXPECT_EQ(m._race_button->text, "Devil");
    EXPECT_EQ(m._setup_screen->find("MatchSetupVelkaneArt")->get_meta("roster_art_slot"), "devil");
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{m._setup_screen});

    // RANDOM FACTION stores a playable faction and returns to setup.
    m._race_button->press();
    MenuFixture::in<Button>(race, "RaceCarouselRandom")->press();
    // The pick is random, so the test checks that it belongs to the playable list instead of
    // expecting a fixed id.
    const std::vector<std::string> playable = ContentCatalog::playable_race_ids();
    EXPECT_NE(std::find(playable.begin(), playable.end(), f.hub.preferred_faction_id()), playable.end());
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{m._setup_screen});
}

TEST(MainMenuSetup, RefusedPicksKeepTheShownChoice) {
    MenuFixture f;
    f.enter();
    MainMenu& m = *f.menu;
    // With both answers set to false, the menu must go by what the setter returns and not by the
    // button that was pressed.
    f.hub.faction_answer = false;
    f.hub.hero_answer = false;
    m._race_button->press();
    MenuFixture::in<Button>(m._race_screen, "RaceOption_orc")->press();
    MenuFixture::in<Button>(m._race_screen, "RaceCarouselSelect")->press();
    EXPECT_EQ(m._human_race_id, "human");
    EXPECT_EQ(m._race_button->text, "Human");
    Control* hero_row = m._setup_screen->find("HeroPickerRow");
    auto* desc = MenuFixture::in<Label>(hero_row, "HeroDescription");
    const std::string before = desc->text;
    button_in(hero_row, "StepNext")->press();
    EXPECT_EQ(m._human_hero_id, "aegis_marshal");
    EXPECT_EQ(desc->text, before);
}

TEST(MainMenuSetup, HeroRowFollowsTheStoredHero) {
    MenuFixture f;
    f.enter();
    MainMenu& m = *f.menu;
    Control* hero_row = m._setup_screen->find("HeroPickerRow");
    auto* desc = MenuFixture::in<Label>(hero_row, "HeroDescription");
    EXPECT_EQ(desc->text, MainMenu::_hero_detailed_summary("aegis_marshal"));
    EXPECT_NE(desc->text.find("\n"), std::string::npos);
    button_in(hero_row, "StepNext")->press();
    EXPECT_EQ(f.hub.preferred_hero_id(), "trailblazer");
    EXPECT_EQ(desc->text, MainMenu::_hero_detailed_summary("trailblazer"));
    // Chosen on the roster, shown by both the value and the description.
    m._show_screen(m._roster_screen);
    // The roster stores the hero in the hub, and the setup row picks it up when its screen is
    // shown again. The row itself is not rebuilt, so hero_row and desc stay valid.
    MenuFixture::in<Button>(m._roster_screen, "RosterHeroOption_aegis_marshal")->press();
    m._show_screen(m._setup_screen);
    EXPECT_EQ(value_of(hero_row)->text, MainMenu::_hero_label("aegis_marshal"));
    EXPECT_EQ(desc->text, MainMenu::_hero_detailed_summary("aegis_marshal"));
}

TEST(MainMenuSetup, ANewMenuStartsFromTheDefaultsButTheStoredChoices) {
    test::FakeMenuHub hub;
    ASSERT_TRUE(hub.MenuHub::set_preferred_faction_id("orc"));
    // Each run has a new fixture with its own hub, so the faction is stored again every time,
    // before enter() builds the button that shows it.
    for (int run = 0; run < 2; ++run) {
        MenuFixture f;
        ASSERT_TRUE(f.hub.MenuHub::set_preferred_faction_id("orc"));
        f.enter();
        MainMenu& m = *f.menu;
        EXPECT_EQ(value_of(m._setup_screen->find("PlayersRow"))->text, "12 PLAYERS");
        auto* normal = MenuFixture::in<Button>(m._setup_screen->find("DifficultyRow"), "ChoiceSegment_1");
        EXPECT_TRUE(normal->button_pressed());
        EXPECT_EQ(m._difficulty, 1);
        EXPECT_EQ(m._race_button->text, "Orc");
        // Leaves this menu at 2 players. If the count lived on outside the menu, the second run
        // would not find 12 at its start.
        button_in(m._setup_screen->find("PlayersRow"), "StepNext")->press();
    }
}

}  // namespace
}  // namespace qv
