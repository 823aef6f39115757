// The notice the menu shows when a match refused to load: in words, inside
// the window at every size players use, and gone after OK.
#include "presentation/shell/menu_notice.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "ui/kit/button.hpp"
#include "ui/kit/label.hpp"
#include "ui/kit/text_metrics.hpp"
#include "ui/kit/ui_root.hpp"

namespace qv {
namespace {

// The phrases are looked up as substrings, so the notice may say more around them, but these exact
// words must appear.
TEST(MenuNotice, NamesTheMissingArmyInWords) {
    struct Case {
        Json missing;
        const char* failure;
        const char* says;
    };
    // The first two cases leave the failure string empty, so the wording can come only from the
    // list of paths; the third has a null list and relies on the failure string alone.
    const Case cases[] = {
        {Json::array({"assets/factions/dwarf/units/recruit/unit_body.glb"}), "",
         "the soldier model of the dwarf army is missing from the game's data folder "
         "(assets/factions/dwarf/units/recruit/unit_body.glb)"},
        {Json::array({"assets/factions/elf/units/recruit/unit_body.glb", "assets/factions/orc/units/recruit/unit_body.glb"}),
         "", "the soldier model of the elf and orc army"},
        {Json(), "Defense tower Blender GLB failed to load: assets/x/defense_tower.glb",
         "the file assets/x/defense_tower.glb is missing"},
    };
    for (const Case& c : cases) {
        const std::string text = MenuNotice::asset_failure_text(c.missing, c.failure);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // The search is case-sensitive: the ".glb" inside a path passes, while the "Blender GLB"
        // of the third failure string must not reach the player.
        EXPECT_EQ(text.find("GLB"), std::string::npos) << text;
    }
}

TEST(MenuNotice, FitsTheWindowAndOkHidesIt) {
    FixedAdvanceTextMetrics metrics;
    for (const glm::vec2& size : {glm::vec2(1280, 720), glm::vec2(960, 540), glm::vec2(720, 1280)}) {
        auto root = std::make_unique<Control>("Menu");
        root->set_full_rect();
        Control* menu = root.get();
        // The root moves into the UiRoot, so the raw pointer is taken beforehand; it stays valid
        // because only ownership moves, not the control.
        UiRoot ui(std::move(root), metrics);
        Control* notice = MenuNotice::show(*menu, "THE MATCH COULD NOT START",
                                           MenuNotice::asset_failure_text(
                                               Json::array({"assets/factions/dwarf/units/recruit/unit_body.glb"}), ""));
        // Viewport and layout follow show(), because the panel's rectangle means something only
        // once the notice has been laid out.
        ui.set_viewport({0.0f, 0.0f, size.x, size.y});
        ui.layout();
        const engine::OverlayRect panel = notice->find("MenuNoticePanel")->rect();
        EXPECT_GE(panel.x, 0.0f) << size.x;
        EXPECT_LE(panel.right(), size.x) << size.x;
        EXPECT_GE(panel.y, 0.0f) << size.x;
        EXPECT_LE(panel.bottom(), size.y) << size.x;
        auto* ok = dynamic_cast<Button*>(notice->find("MenuNoticeOk"));
        ASSERT_NE(ok, nullptr);
        ok->press();
        EXPECT_FALSE(notice->visible);
    }
}

}  // namespace
}  // namespace qv
