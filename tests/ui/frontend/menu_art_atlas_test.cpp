// The menu's art atlases: the two slot tables, their grids and the cell
// rectangles, unknown slots, the packaged pictures' sizes, and the tab and
// banner decorations built on them.
#include <gtest/gtest.h>

#include "core/data_path.hpp"
#include "engine/resource/texture2d.hpp"
#include "tests/ui/frontend/menu_fixture.hpp"
#include "ui/frontend/menu_art_atlas.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/texture_rect.hpp"

namespace qv {
namespace {

// Each cell is 384 by 512, a quarter of the picture's width and half its height. For example,
// "trailblazer" is in column 2, row 1, so its cell starts at 2 * 384 = 768 and 1 * 512 = 512.
TEST(MenuArtAtlas, RosterCellsOnAFourByTwoGrid) {
    struct Case {
        const char* slot;
        engine::OverlayRect cell;
    };
    // The unknown "kobold" and the empty name both get the cell of "random", the last one on the
    // grid, so a lookup always yields a drawable rectangle.
    for (const Case& c : {Case{"human", {0, 0, 384, 512}}, Case{"orc", {1152, 0, 384, 512}},
                          Case{"devil", {0, 512, 384, 512}}, Case{"trailblazer", {768, 512, 384, 512}},
                          Case{"random", {1152, 512, 384, 512}}, Case{"kobold", {1152, 512, 384, 512}},
                          Case{"", {1152, 512, 384, 512}}}) {
        EXPECT_EQ(MenuArtAtlas::roster_cell(c.slot), c.cell) << c.slot;
    }
    // The slot lookup applies the same fallback to the name: a known slot comes back unchanged, an
    // unknown one as "random".
    EXPECT_EQ(MenuArtAtlas::roster_slot("kobold"), "random");
    EXPECT_EQ(MenuArtAtlas::roster_slot("elf"), "elf");
}

// The cells are squares of 362. "difficulty" is in column 3, row 2, which gives 3 * 362 = 1086 and
// 2 * 362 = 724. Unknown names fall back to "general" in the first cell, unlike the roster's
// fallback to its last.
TEST(MenuArtAtlas, SystemCellsOnAFourByThreeGrid) {
    struct Case {
        const char* slot;
        engine::OverlayRect cell;
    };
    for (const Case& c : {Case{"general", {0, 0, 362, 362}}, Case{"accessibility", {1086, 0, 362, 362}},
                          Case{"account", {362, 362, 362, 362}}, Case{"difficulty", {1086, 724, 362, 362}},
                          Case{"match_map", {362, 724, 362, 362}}, Case{"nonsense", {0, 0, 362, 362}}}) {
        EXPECT_EQ(MenuArtAtlas::system_cell(c.slot), c.cell) << c.slot;
    }
}

TEST(MenuArtAtlas, EverySlotHasItsOwnCellInsideItsPicture) {
    // Checks one table against its grid. The inner loop starts at i + 1, so each pair is compared
    // once and no slot is compared with itself. A failure for a shared cell names the earlier slot
    // of the pair.
    const auto distinct = [](const auto& table, int columns, int rows) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_LT(table[i].column, columns);
            EXPECT_LT(table[i].row, rows);
            for (std::size_t j = i + 1; j < table.size(); ++j) {
                EXPECT_FALSE(table[i].column == table[j].column && table[i].row == table[j].row) << table[i].id;
            }
        }
    };
    distinct(MenuArtAtlas::ROSTER_ART_SLOTS, 4, 2);
    distinct(MenuArtAtlas::SYSTEM_MENU_ART_SLOTS, 4, 3);
    auto roster = engine::Texture2D::load_file(DataPath::resolve(std::string(MenuArtAtlas::ROSTER_ART_PATH)));
    auto system = engine::Texture2D::load_file(DataPath::resolve(std::string(MenuArtAtlas::SYSTEM_MENU_ART_PATH)));
    // These stop the test before the sizes are read through a null pointer when a picture fails to
    // load.
    ASSERT_NE(roster, nullptr);
    ASSERT_NE(system, nullptr);
    // The cell rectangles are fixed pixel values, so the pictures must keep these sizes: 4 * 384 =
    // 1536 by 2 * 512 = 1024 here, and 4 * 362 = 1448 by 3 * 362 = 1086 for the system picture.
    // Replacing one with another size would shift every cut.
    EXPECT_EQ(roster->width(), 1536);
    EXPECT_EQ(roster->height(), 1024);
    EXPECT_EQ(system->width(), 1448);
    EXPECT_EQ(system->height(), 1086);
    const UiTexture cut = MenuArtAtlas::roster_texture("dwarf");
    ASSERT_TRUE(cut.valid());
    EXPECT_EQ(cut.region, (engine::OverlayRect{384, 0, 384, 512}));
    for (const char* path : {MenuArtAtlas::MENU_BACKDROP_PATH.data(), MenuArtAtlas::HOME_CHROME_PATH.data()}) {
        EXPECT_TRUE(MenuArtAtlas::packaged(path).valid()) << path;
    }
}

TEST(MenuArtAtlas, ElementsTabsAndBanners) {
    test::MenuFixture f;
    f.enter();
    MainMenu& m = *f.menu;
    // The element's name keeps the slot that was asked for, while its metadata records the slot
    // actually drawn. Here they differ, "kobold" against "random", which lets a test or a
    // maintainer spot a fallback.
    std::unique_ptr<TextureRect> art = m._roster_art("kobold");
    EXPECT_EQ(art->name, "RosterArt_kobold");
    EXPECT_EQ(art->get_meta("roster_art_slot"), "random");
    EXPECT_EQ(art->custom_minimum_size, glm::vec2(152, 184));
    EXPECT_EQ(art->mouse_filter, MouseFilter::ignore);
    std::unique_ptr<TextureRect> sys = m._system_art("nonsense");
    EXPECT_EQ(sys->name, "SystemArt_nonsense");
    EXPECT_EQ(sys->get_meta("system_art_slot"), "general");
    EXPECT_EQ(sys->custom_minimum_size, glm::vec2(96, 96));

    auto tab = UiKit::make_button("IDENTITY", "dark");
    m._decorate_icon_tab(*tab, "IDENTITY", m._system_art("account", {24, 24}));
    // The button's own text is emptied once the decoration is laid over it, so the accessibility
    // name has to carry the tab's label.
    EXPECT_EQ(tab->text, "");
    EXPECT_EQ(tab->accessibility_name, "Identity");
    // Nothing laid over the tab takes a press from it.
    std::vector<const Control*> stack{tab.get()};
    // Walks the whole tree under the tab with an explicit stack, since a nested child could take
    // the press as well as a direct one. The tab itself is left out because it must receive the
    // press.
    while (!stack.empty()) {
        const Control* c = stack.back();
        stack.pop_back();
        if (c != tab.get()) {
            EXPECT_EQ(c->mouse_filter, MouseFilter::ignore) << c->name;
        }
        for (const auto& child : c->children()) stack.push_back(child.get());
    }

    Control section("Section");
    section.add_child(std::make_unique<Control>("Existing"));
    m._add_system_section_banner(section, "privacy", "PRIVACY", "What is shared, and when.", true);
    // The banner goes in front of what the section already holds: "Existing" moves from index 0 to
    // index 1.
    ASSERT_EQ(section.child_count(), 2u);
    EXPECT_EQ(section.child(0)->name, "SystemSectionBanner_privacy");
    Control* hero = section.find("SystemSectionHeroArt_privacy");
    ASSERT_NE(hero, nullptr);
    // The hero art has its own size here, not the 96 by 96 that system art gets by default.
    EXPECT_EQ(hero->custom_minimum_size, glm::vec2(52, 52));
}

}  // namespace
}  // namespace qv
