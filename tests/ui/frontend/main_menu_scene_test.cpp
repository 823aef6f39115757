// The menu as a scene of the tree: START MATCH hands the configuration to
// the match scene through the menu's hub, the match's exit builds a fresh
// menu, and only the live menu follows the hub's signals.
#include <gtest/gtest.h>

#include "engine/scene/scene_tree.hpp"
#include "tests/ui/frontend/fake_menu_hub.hpp"
#include "tests/ui/kit/ui_fixtures.hpp"
#include "ui/frontend/main_menu_scene.hpp"
#include "ui/frontend/menu_app_hub.hpp"

namespace qv {
namespace {

// Stands in for the match scene: takes what the menu prepared, as the match
// scene does when it starts.
class TakingScene : public engine::Node3D {
public:
    TakingScene(AppHub& hub, std::vector<std::optional<MatchConfig>>* taken) : Node3D("offline_match_3d") {
        taken->push_back(hub.take_pending_config());
    }
};

TEST(MainMenuShell, MenuToMatchAndBackToAFreshMenu) {
    test::FakeMenuHub hub;
    MenuAppHub app_hub(hub);
    FixedAdvanceTextMetrics metrics;
    ManualClock clock{1000};
    test::RecordingSounds sounds;
    engine::SceneTree tree;
    std::vector<MainMenuScene*> menus;
    std::vector<std::optional<MatchConfig>> taken;
    tree.register_scene("main_menu", [&](engine::SceneTree& t) -> engine::Node3D* {
        MainMenu::Services s;
        s.hub = &hub;
        s.sfx = &sounds;
        s.clock = &clock;
        s.window_size = [] { return glm::vec2(1280, 720); };
        s.change_scene = [&tree](std::string_view name) { tree.change_scene(name); };
        auto* scene = t.create<MainMenuScene>(std::move(s), metrics);
        menus.push_back(scene);
        return scene;
    });
    tree.register_scene("offline_match_3d",
                        [&](engine::SceneTree& t) { return t.create<TakingScene>(app_hub, &taken); });
    ASSERT_TRUE(tree.change_scene("main_menu"));
    tree.process_frame(0.016);
    ASSERT_EQ(menus.size(), 1u);
    MainMenuScene* first = menus[0];
    first->resize({1280, 720});
    EXPECT_EQ(hub.remote_clan_state_changed.connection_count(), 1u);

    MainMenu& m = first->menu();
    m._show_screen(m._setup_screen);
    dynamic_cast<Button*>(m._setup_screen->find("MatchSetupStart"))->press();
    tree.process_frame(0.016);
    ASSERT_EQ(taken.size(), 1u);
    ASSERT_TRUE(taken[0].has_value());
    EXPECT_EQ(taken[0]->player_count, 12);
    // The left menu is gone and lets go of every signal.
    EXPECT_EQ(hub.remote_clan_state_changed.connection_count(), 0u);
    EXPECT_EQ(hub.remote_rival_replay_failed.connection_count(), 0u);
    hub.emit_all();

    // The match's exit: a new menu from the defaults, following the signals once.
    ASSERT_TRUE(tree.change_scene("main_menu"));
    tree.process_frame(0.016);
    ASSERT_EQ(menus.size(), 2u);
    MainMenu& fresh = menus[1]->menu();
    EXPECT_EQ(fresh._player_count, 12);
    EXPECT_EQ(hub.remote_clan_state_changed.connection_count(), 1u);
    hub.remote_clan_state_changed.emit(Json::object());
    EXPECT_EQ(fresh.signal_reactions["remote_clan_state_changed"], 1);
    EXPECT_FALSE(hub.has_pending_config());
    // The menu's end-of-frame work runs with the tree's.
    fresh._show_screen(fresh._roster_screen);
    tree.process_frame(0.016);
    EXPECT_EQ(tree.current_scene_name(), "main_menu");
}

}  // namespace
}  // namespace qv
