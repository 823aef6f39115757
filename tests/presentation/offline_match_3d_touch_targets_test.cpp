// Every touch target of the match HUD, tapped with a finger in a running
// offline match: each one visibly does what it is for (a command reaches the
// host or a refusal shows, a panel changes, a sound plays).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/overlay/overlay_hit_tester.hpp"
#include "engine/scene/scene_tree.hpp"
#include "net/hosts/local_match_host.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/shell/hud_layer.hpp"
#include "tests/presentation/recording_sfx.hpp"
#include "tests/presentation/live_offline_match.hpp"
#include "ui/hud/hud.hpp"
#include "ui/kit/ui_root.hpp"

namespace qv {
namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr double FRAME = 1.0 / 30.0;

struct TouchMatch {
    testing_sound::RecordingSfx sound;
    testing_scene::LiveOfflineMatch live{"touch_targets", MatchConfig::create(4, 20260612),
                                         [] { return glm::vec2(WIDTH, HEIGHT); }, &sound.sfx};
    OfflineMatch3D*& scene = live.scene;
    LocalMatchHost*& host = live.host;
    engine::SceneTree& tree = live.tree;
    engine::OverlayHitTester tester;

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            live.frames(1, FRAME);
            sound.clock.advance_ms(static_cast<std::int64_t>(FRAME * 1000.0));
        }
    }
    MatchHud& hud() { return *scene->hud(); }

    // A finger down and up on the middle of the control, through the hit
    // areas the window hands pointer events to; false when the control is
    // not what lies under that point.
    bool tap(Control* control) {
        UiRoot& ui = scene->hud_layer()->ui_root();
        ui.layout();
        ui.sync_hit_tester(tester);
        const engine::OverlayRect r = control->rect();
        const glm::vec2 at{r.x + r.w / 2, r.y + r.h / 2};
        if (ui.control_for_id(tester.hit_test(at)) != control) return false;
        tester.handle(engine::InputEvent::make_touch(0, true, at));
        tester.handle(engine::InputEvent::make_touch(0, false, at));
        return true;
    }
    std::int64_t sounds() const { return sound.one_shots(); }
    std::size_t commands() const { return host->command_stream.size(); }
    // A command the host accepted, or the refusal the toast shows now (a
    // dimmed tile tapped anyway says why it cannot be used).
    bool answered(std::size_t commands_before) {
        return commands() > commands_before || (hud()._reason_label->visible && !hud()._reason_label->text.empty());
    }
};

TEST(OfflineMatch3DTouchTargets, EachOfTheHudsTargetsDoesWhatItIsFor) {
    TouchMatch m;
    ASSERT_NE(m.host, nullptr);
    m.frames(3);
    MatchHud& hud = m.hud();
    ASSERT_EQ(hud.touch_target_controls().size(), 21u);
    std::vector<Control*> pressed;

    struct Case {
        const char* what;
        Button* target;
        std::function<void()> before;  // brings the target on screen
        std::function<bool()> effect;  // what the press must have done
        bool sound = true;
    };
    std::size_t commands = 0;
    const std::vector<Case> cases = {
        {"pause", hud._pause_button, {}, [&] { return m.host->paused.load(); }},
        {"unpause", hud._pause_button, {}, [&] { return !m.host->paused.load(); }},
        {"standings", hud._player_stats_toggle, {},
         [&] { return hud.player_stats_expanded(); }},
        {"army control", hud._army_control_button, {},
         [&] {
             return m.commands() > commands && hud._reason_label->text.rfind("Soldier style: ", 0) == 0;
         }},
        {"BUILD", hud._base_context_button, {},
         [&] { return hud.context_mode() == "base" && hud._base_actions->visible && !hud._army_actions->visible; }},
        {"RECRUIT", hud._buy_peon_button, {}, [&] { return m.answered(commands); }},
        {"WALL", hud._barricade_button, {}, [&] { return m.answered(commands); }},
        {"TOWER", hud._tower_button, {}, [&] { return m.answered(commands); }},
        {"UPGRADE", hud._shop_toggle_button, {},
         [&] { return hud.shop_open() && hud._shop->active_group() == "economy"; }},
        {"ARMY", hud._select_all_button, [&] { hud._shop->close_requested.emit(); },
         [&] { return hud.context_mode() == "army" && hud._army_actions->visible && !m.scene->selected_unit_ids().empty(); }},
        {"GEAR", hud._gear_quick_button, {}, [&] { return hud.shop_open() && hud._shop->active_group() == "equipment"; }},
        {"SKILLS", hud._skills_quick_button, [&] { hud._shop->close_requested.emit(); },
         [&] { return hud.shop_open() && hud._shop->active_group() == "passives"; }},
        {"BASE", hud._base_quick_button, [&] { hud._shop->close_requested.emit(); },
         [&] { return hud.shop_open() && hud._shop->active_group() == "economy"; }},
        {"HERO", hud._hero_button, [&] { hud._shop->close_requested.emit(); }, [&] { return m.answered(commands); }},
        {"SUPER", hud._super_button, {}, [&] { return m.answered(commands); }},
        {"TRADE", hud._trade_action_button, {}, [&] { return m.answered(commands); }},
    };
    for (const Case& c : cases) {
        if (c.before) c.before();
        m.frames(1);
        commands = m.commands();
        hud._reason_label->text.clear();
        const std::int64_t sounds = m.sounds();
        ASSERT_TRUE(m.tap(c.target)) << c.what << " is not under the finger";
        EXPECT_TRUE(c.effect()) << c.what;
        if (c.target->disabled) {
            const std::string reason = c.target->get_meta("disabled_reason", "").get<std::string>();
            EXPECT_FALSE(reason.empty()) << c.what;
            EXPECT_EQ(hud._reason_label->text, MatchHud::reason_text(reason)) << c.what;
        }
        EXPECT_EQ(m.sounds() > sounds, c.sound) << c.what;
        pressed.push_back(c.target);
        // What a press shows stays shown on the next frames.
        m.frames(2);
        if (std::string_view(c.what) == "BUILD") {
            EXPECT_EQ(hud.context_mode(), "base");
        }
    }

    // The reconnect button shows only in an online match whose link dropped;
    // its press asks for a reconnect, without a sound.
    hud.set_online_connection_state({{"state", "disconnected"}, {"reconnect_available", true}});
    int reconnects = 0;
    hud.reconnect_requested.connect([&] { ++reconnects; });
    const std::int64_t sounds_before = m.sounds();
    ASSERT_TRUE(m.tap(hud._reconnect_button));
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(m.sounds(), sounds_before);
    pressed.push_back(hud._reconnect_button);
    hud.set_online_connection_state({{"state", "connected"}});

    // The result tabs switch the result overlay's page.
    hud.show_result(true, m.host->human_player_id, m.scene->latest_snapshot());
    for (auto it = MatchHud::RESULT_TAB_IDS.rbegin(); it != MatchHud::RESULT_TAB_IDS.rend(); ++it) {
        Button* tab = hud._result_tab_buttons.at(std::string(*it));
        ASSERT_TRUE(m.tap(tab)) << *it;
        EXPECT_EQ(hud.result_active_tab(), *it);
        pressed.push_back(tab);
    }

    // The match menu saves the offline match and leaves for the menu.
    bool menu = false;
    m.tree.register_scene(std::string(OfflineMatch3D::MENU_SCENE), [&menu](engine::SceneTree& t) {
        menu = true;
        return t.create<engine::Node3D>("Menu");
    });
    const std::int64_t sounds_menu = m.sounds();
    hud._result_panel->visible = false;
    ASSERT_TRUE(m.tap(hud._menu_button));
    EXPECT_GT(m.sounds(), sounds_menu);
    EXPECT_TRUE(std::filesystem::exists(m.live.save_path()));
    pressed.push_back(hud._menu_button);
    for (Control* target : hud.touch_target_controls()) {
        EXPECT_NE(std::find(pressed.begin(), pressed.end(), target), pressed.end()) << target->name;
    }
    m.frames(1);
    EXPECT_TRUE(menu);
    if (menu) m.scene = nullptr;  // the tree has let the match go
}

}  // namespace
}  // namespace qv
