/*
 * Drives a CommandBridge with button presses, map taps and minimap requests, and checks the
 * commands that reach a fake host together with the order of sounds and HUD calls. Fixture ties
 * the bridge's hooks and feedback to its own fields: a test first sets snapshot, selection or
 * refusals, then calls the bridge, then reads host.commands, log, focus and the markers under
 * world. Refusals must be queued in the order in which the commands will be sent. The last test
 * connects a real HUD and presses its buttons instead.
 */
#include "presentation/shell/command_bridge.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/dict.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "net/hosts/match_host.hpp"
#include "presentation/app_hub.hpp"
#include "presentation/shell/hud_layer.hpp"
#include "sim/match.hpp"

namespace qv {
namespace {

constexpr std::int64_t PLAYER = 1;
const glm::dvec2 MAP(96000.0, 68000.0);

// Answers every command from a queue of refusal reasons ("" accepts) and keeps them.
class FakeHost : public MatchHost {
public:
    FakeHost() { human_player_id = PLAYER; }
    // Takes one refusal per command from the front of the queue; once it is empty, commands are
    // accepted. Refusals of "" and "a" accept the first command, refuse the second with "a" and
    // accept the third. A refused command is stored too, so commands counts attempts.
    Json submit_command(const SimCommand& cmd) override {
        commands.push_back(cmd);
        std::string reason;
        if (!refusals.empty()) {
            reason = refusals.front();
            refusals.pop_front();
        }
        return Json{{"accepted", reason.empty()}, {"reason", reason}};
    }
    std::vector<SimCommand> commands;
    std::deque<std::string> refusals;
};

class FakeHub : public AppHub {
public:
    // Notes the request before refusing, so asked holds refused ones too. The stored mode changes
    // on acceptance, so after a refusal army_control_mode still gives the earlier one.
    bool set_army_control_mode(std::string_view mode, std::string_view context) override {
        asked.push_back(std::string(mode) + "@" + std::string(context));
        if (refuse) return false;
        stored = std::string(mode);
        return true;
    }
    std::string army_control_mode() const override { return stored; }
    Json control_mode_access(std::string_view, std::string_view) const override {
        return Json{{"allowed", false}, {"error", "full_auto_unavailable_in_ranked"}};
    }
    bool refuse = false;
    std::string stored = "semi_auto";
    std::vector<std::string> asked;
};

// A bridge over a fake host and hub, with every sound and HUD call logged.
struct Fixture {
    FakeHost host;
    FakeHub hub;
    engine::SceneTree tree;
    engine::Node3D* world = nullptr;
    Json snapshot = Json::object();
    std::vector<std::uint32_t> selection;
    std::vector<std::uint32_t> army;
    bool can_command = true;
    bool mobile = false;
    std::vector<std::string> log;
    glm::dvec2 focus{-1.0};
    // Declared last, so it is destroyed first, while the host, the hub and the fields its hooks
    // use still exist.
    std::unique_ptr<CommandBridge> bridge;

    // The hooks and the feedback capture this, so a Fixture must stay at the address where it was
    // built.
    Fixture() {
        world = tree.create<engine::Node3D>("World");
        tree.root()->add_child(world);
        CommandBridgeHooks hooks;
        hooks.map_size_mu = [] { return MAP; };
        hooks.latest_snapshot = [this]() -> const Json& { return snapshot; };
        hooks.mobile_performance_mode = [this] { return mobile; };
        hooks.local_player_can_issue_commands = [this] { return can_command; };
        hooks.selected_unit_ids = [this] { return selection; };
        // Logged, unlike set_selection_quietly below, so the log tells whether the bridge took
        // this way to change the selection. With an empty army the selection ends up empty.
        hooks.select_all_owned_units = [this] {
            log.push_back("select_all");
            selection = army;
        };
        hooks.clear_local_selection = [this] {
            log.push_back("clear");
            selection.clear();
        };
        hooks.set_selection_quietly = [this](const std::vector<std::uint32_t>& ids) { selection = ids; };
        hooks.focus_mu = [this](const glm::dvec2& t) { focus = t; };
        hooks.play_sound = [this](std::string_view s) { log.push_back("sound:" + std::string(s)); };
        hooks.world_root = [this] { return world; };
        // A plain scale of 0.002: map point (1000, 2000) becomes (2, 0, 4) in the world, which the
        // marker test relies on.
        hooks.world_pos = [](double x, double y) { return glm::vec3(x * 0.002, 0.0, y * 0.002); };
        bridge = std::make_unique<CommandBridge>(&host, &hub, std::move(hooks));
        CommandFeedback feedback;
        feedback.flash_reason = [this](std::string_view r) { log.push_back("flash:" + std::string(r)); };
        feedback.flash_purchase = [this](std::int64_t g, std::int64_t l) {
            log.push_back("purchase:" + std::to_string(g) + "," + std::to_string(l));
        };
        feedback.flash_trade = [this](std::int64_t g, std::int64_t l) {
            log.push_back("trade:" + std::to_string(g) + "," + std::to_string(l));
        };
        feedback.update_selected_count = [this](std::int64_t n) { log.push_back("count:" + std::to_string(n)); };
        feedback.set_army_control_mode_display = [this](std::string_view m) { log.push_back("mode:" + std::string(m)); };
        bridge->set_feedback(std::move(feedback));
    }

    // Fills both the list behind select_all and the snapshot's units with the same ids, from 100
    // upwards, so the two routes to the army agree. The selection is left as it was; a test that
    // needs one must set it.
    void set_army(std::size_t count) {
        army.clear();
        Json units = Json::array();
        for (std::size_t i = 0; i < count; ++i) {
            army.push_back(static_cast<std::uint32_t>(100 + i));
            units.push_back(Json{{"id", 100 + i}, {"owner_id", PLAYER}, {"hp", 10}, {"x", 500}, {"y", 500}});
        }
        snapshot["units"] = units;
    }
    std::size_t marker_count() const {
        std::size_t n = 0;
        for (engine::Node3D* child : world->children()) {
            n += child->name() == "MoveOrderMarker" || child->name() == "AttackOrderMarker" ? 1 : 0;
        }
        return n;
    }
};

// Fractions are dropped, not rounded, and the axes are clamped separately: (0.9, 100.7) gives (0,
// 100), (-50, 68500) gives (0, 68000) and (96001, 33999.99) gives (96000, 33999).
TEST(CommandBridge, MoveOrdersAreCutTowardZeroAndKeptOnTheMap) {
    struct Case {
        glm::dvec2 target;
        std::int64_t x, y;
    };
    for (const Case& c : {Case{{0.9, 100.7}, 0, 100}, Case{{-50.0, MAP.y + 500.0}, 0, 68000},
                         Case{{MAP.x + 1.0, 33999.99}, 96000, 33999}}) {
        Fixture f;
        f.set_army(2);
        f.selection = f.army;
        f.bridge->issue_move_order(c.target);
        ASSERT_EQ(f.host.commands.size(), 1u);
        const SimCommand& cmd = f.host.commands[0];
        EXPECT_EQ(cmd.type, "order_units");
        EXPECT_EQ(cmd.player_id, PLAYER);
        EXPECT_EQ(cmd.payload_int("x", -1), c.x);
        EXPECT_EQ(cmd.payload_int("y", -1), c.y);
        EXPECT_EQ(cmd.payload["unit_ids"], (Json{100, 101}));
        EXPECT_EQ(f.log, (std::vector<std::string>{"select_all", "sound:select"}));
        EXPECT_EQ(f.marker_count(), 1u);
    }
}

// With nothing selected, desktop refuses before the host is asked, while mobile mode picks the
// player's units itself.
TEST(CommandBridge, AMoveWithoutSelectionFlashesOnDesktopAndOrdersTheArmyOnPhones) {
    Fixture desktop;
    desktop.set_army(3);
    desktop.bridge->issue_move_order({1000.0, 1000.0});
    EXPECT_TRUE(desktop.host.commands.empty());
    EXPECT_EQ(desktop.log, (std::vector<std::string>{"flash:no_peons_selected", "sound:reject"}));

    Fixture phone;
    phone.mobile = true;
    phone.set_army(3);
    phone.bridge->issue_move_order({1000.0, 1000.0});
    ASSERT_EQ(phone.host.commands.size(), 1u);
    EXPECT_EQ(phone.host.commands[0].payload["unit_ids"].size(), 3u);
    EXPECT_EQ(phone.bridge->mobile_quick_order_auto_select_count(), 1);
    // There is no select_all here, so the three ids came from the snapshot's units and not from
    // that hook. The HUD is told the new count before the order's sound.
    EXPECT_EQ(phone.log, (std::vector<std::string>{"count:3", "sound:select"}));

    // A spectator's ground tap only moves the view.
    Fixture ghost;
    ghost.can_command = false;
    ghost.bridge->issue_move_order({2000.0, 3000.0});
    EXPECT_TRUE(ghost.host.commands.empty());
    EXPECT_EQ(ghost.focus, glm::dvec2(2000.0, 3000.0));
}

TEST(CommandBridge, AnArmyBeyondTheOrderLimitIsSentInPiecesAndTheFirstRefusalIsShown) {
    Fixture f;
    const std::size_t limit = SimMatch::MAX_ORDER_UNIT_IDS;
    f.set_army(2 * limit + 15);
    f.selection = f.army;
    // The answers line up with the three pieces: accepted, refused, refused for another reason. A
    // refused piece does not stop the ones after it.
    f.host.refusals = {"", "unit_not_owned", "other_reason"};
    f.bridge->issue_attack_unit_order(Json{{"id", 77}, {"x", 1234.6}, {"y", -3}});
    ASSERT_EQ(f.host.commands.size(), 3u);
    std::vector<std::int64_t> sent;
    for (const SimCommand& cmd : f.host.commands) {
        EXPECT_LE(cmd.payload["unit_ids"].size(), limit);
        EXPECT_EQ(cmd.payload_string("order_kind"), "attack");
        EXPECT_EQ(cmd.payload_string("target_kind"), "unit");
        EXPECT_EQ(cmd.payload_int("target_id", -1), 77);
        EXPECT_EQ(cmd.payload_int("x", -1), 1234);
        EXPECT_EQ(cmd.payload_int("y", -1), 0);
        for (const Json& id : cmd.payload["unit_ids"]) sent.push_back(id.get<std::int64_t>());
    }
    EXPECT_EQ(f.host.commands[0].payload["unit_ids"].size(), limit);
    EXPECT_EQ(f.host.commands[2].payload["unit_ids"].size(), 15u);
    // The ids joined over the three pieces must equal the army in order, so a lost, doubled or
    // swapped unit fails here.
    std::vector<std::int64_t> expected(f.army.begin(), f.army.end());
    EXPECT_EQ(sent, expected);
    // The first piece moved its units, so the marker shows; the refusal is the first one.
    EXPECT_EQ(f.log, (std::vector<std::string>{"sound:reject", "flash:unit_not_owned"}));
    EXPECT_EQ(f.marker_count(), 1u);

    // An army exactly at the limit is one order.
    Fixture g;
    // Guards the edge of the split: exactly limit ids must not produce a second, empty command.
    g.set_army(limit);
    g.selection = g.army;
    g.bridge->issue_move_order({10.0, 10.0});
    EXPECT_EQ(g.host.commands.size(), 1u);
}

TEST(CommandBridge, StructureOrdersNameTheKindTargetAndOwner) {
    struct Case {
        Json record;
        std::string kind;
        std::int64_t id, owner;
    };
    // picked_kind wins over structure_kind, structure_kind serves when picked_kind is absent, and
    // with neither the target is a base. A missing id or player_id is sent as -1.
    const std::vector<Case> cases = {
        {Json{{"picked_kind", "barricade"}, {"structure_kind", "tower"}, {"id", 4}, {"player_id", 2}, {"x", 10}, {"y", 20}},
         "barricade", 4, 2},
        {Json{{"structure_kind", "barricade"}, {"id", 5}, {"x", 10}, {"y", 20}}, "barricade", 5, -1},
        {Json{{"player_id", 3}, {"x", 10}, {"y", 20}}, "base", -1, 3},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.set_army(1);
        f.bridge->issue_attack_structure_order(c.record);
        ASSERT_EQ(f.host.commands.size(), 1u);
        const SimCommand& cmd = f.host.commands[0];
        EXPECT_EQ(cmd.payload_string("target_kind"), c.kind);
        // The fallback is 0 because -1 is an expected value here: the bridge must write the field
        // even when the record has no id, and a missing field must not pass for it.
        EXPECT_EQ(cmd.payload_int("target_id", 0), c.id);
        EXPECT_EQ(cmd.payload_int("target_player_id", 0), c.owner);
        EXPECT_EQ(f.log, (std::vector<std::string>{"select_all", "sound:confirm"}));
    }
    // No army at all: nothing is sent.
    Fixture none;
    none.bridge->issue_attack_structure_order(cases[0].record);
    EXPECT_TRUE(none.host.commands.empty());
    EXPECT_EQ(none.log, (std::vector<std::string>{"select_all", "flash:no_peons_selected", "sound:reject"}));
}

TEST(CommandBridge, WallAndTowerButtonsTakeTheFirstFreeSlotOfTheirKind) {
    auto wall = [](std::int64_t slot, std::int64_t owner = PLAYER, const char* kind = "barricade") {
        return Json{{"player_id", owner}, {"slot", slot}, {"structure_kind", kind}};
    };
    Fixture f;
    // The player's own walls hold slots 0 and 2. Player 2's wall in slot 1 and the tower in slot 0
    // do not count, so the first free wall slot is 1.
    f.snapshot["barricades"] = Json{wall(0), wall(2), wall(1, 2), wall(0, PLAYER, "tower")};
    f.bridge->on_barricade();
    ASSERT_EQ(f.host.commands.size(), 1u);
    EXPECT_EQ(f.host.commands[0].type, "build_barricade");
    EXPECT_EQ(f.host.commands[0].payload_int("slot", -1), 1);
    EXPECT_EQ(f.log, (std::vector<std::string>{"sound:confirm", "purchase:10,8"}));

    // Four walls do not block the tower button.
    f.snapshot["barricades"] = Json{wall(0), wall(1), wall(2), wall(3), wall(0, PLAYER, "tower")};
    f.log.clear();
    // The tower in slot 0 leaves slot 1 as the first free one for towers. This time the host
    // refuses, so the reason is flashed and no price.
    f.host.refusals = {"barricade_slot_contested"};
    f.bridge->on_tower();
    ASSERT_EQ(f.host.commands.size(), 2u);
    EXPECT_EQ(f.host.commands[1].type, "rebuild_tower");
    EXPECT_EQ(f.host.commands[1].payload_int("slot", -1), 1);
    EXPECT_EQ(f.log, (std::vector<std::string>{"sound:reject", "flash:barricade_slot_contested"}));

    f.log.clear();
    // The player's walls hold slots 0 to 3, so the bridge itself answers slot_taken and the
    // command count stays at 2.
    f.bridge->on_barricade();
    EXPECT_EQ(f.host.commands.size(), 2u);
    EXPECT_EQ(f.log, (std::vector<std::string>{"sound:reject", "flash:slot_taken"}));
}

TEST(CommandBridge, ButtonsFlashTheirPricesOnlyWhenAccepted) {
    Fixture f;
    f.snapshot["players"] = Json{Json{{"id", 0}}, Json{{"id", PLAYER}, {"upgrades", {{"weapon", 3}}}}};
    f.bridge->on_buy("weapon");
    f.bridge->on_buy_peon();
    f.bridge->on_trade();
    f.bridge->on_super();
    // Queued after four accepted presses, so it meets the fifth, which logs the reject sound and
    // the reason but no price.
    f.host.refusals = {"insufficient_gold"};
    f.bridge->on_buy("weapon");
    EXPECT_EQ(f.log, (std::vector<std::string>{"sound:coin", "purchase:0,60", "sound:coin", "purchase:20,0", "sound:coin",
                                               "trade:50,100", "sound:select", "sound:reject", "flash:insufficient_gold"}));
    ASSERT_EQ(f.host.commands.size(), 5u);
    EXPECT_EQ(f.host.commands[2].type, "trade_lumber");

    // A ghost spectator or a replay reaches no host.
    Fixture ghost;
    ghost.can_command = false;
    ghost.bridge->on_buy("weapon");
    ghost.bridge->on_barricade();
    ghost.bridge->on_hero_upgrade();
    ghost.bridge->on_select_all();
    EXPECT_TRUE(ghost.host.commands.empty());
    // on_select_all clears the selection before it flashes, so a spectator is left with no units
    // selected.
    EXPECT_EQ(ghost.log, (std::vector<std::string>{"flash:ghost_spectator", "flash:ghost_spectator",
                                                   "flash:ghost_spectator", "clear", "flash:ghost_spectator"}));
}

TEST(CommandBridge, SelectAllTogglesAndTheMinimapOrdersOnlyASelectedArmy) {
    Fixture f;
    f.set_army(2);
    f.bridge->on_select_all();
    EXPECT_EQ(f.selection, f.army);
    // The second press finds the units selected and drops them, which also gives the minimap step
    // below its empty selection.
    f.bridge->on_select_all();
    EXPECT_TRUE(f.selection.empty());

    f.bridge->on_minimap_target_requested(5000, 6000);
    EXPECT_TRUE(f.host.commands.empty());
    EXPECT_EQ(f.focus, glm::dvec2(5000.0, 6000.0));
    f.selection = f.army;
    // With an army selected, one request does both: it sends the move and shifts the view.
    f.bridge->on_minimap_target_requested(7000, 8000);
    ASSERT_EQ(f.host.commands.size(), 1u);
    EXPECT_EQ(f.host.commands[0].payload_int("x", -1), 7000);
    EXPECT_EQ(f.focus, glm::dvec2(7000.0, 8000.0));
}

TEST(CommandBridge, ControlModeAsksTheHubFirst) {
    Fixture f;
    // The hub is asked first, under the context offline_standard, then the host gets the command.
    // The new mode is displayed once both have accepted.
    f.bridge->on_army_control_mode_requested("manual");
    ASSERT_EQ(f.host.commands.size(), 1u);
    EXPECT_EQ(f.host.commands[0].payload_string("mode"), "manual");
    EXPECT_EQ(f.hub.asked, (std::vector<std::string>{"manual@offline_standard"}));
    EXPECT_EQ(f.log, (std::vector<std::string>{"sound:confirm", "mode:manual", "flash:soldier_mode_manual"}));

    f.log.clear();
    // A refusal by the hub ends the request before it reaches the host: the count stays at 1, the
    // display is set back to the stored manual, and the flashed reason is the one from
    // control_mode_access.
    f.hub.refuse = true;
    f.bridge->on_army_control_mode_requested("full_auto");
    EXPECT_EQ(f.host.commands.size(), 1u);
    EXPECT_EQ(f.log, (std::vector<std::string>{"sound:reject", "mode:manual", "flash:full_auto_unavailable_in_ranked"}));

    f.log.clear();
    f.hub.refuse = false;
    // Now the hub accepts and the host refuses: the host's reason is flashed and no mode goes to
    // the display.
    f.host.refusals = {"replay_read_only"};
    f.bridge->on_army_control_mode_requested("semi_auto");
    EXPECT_EQ(f.log, (std::vector<std::string>{"sound:reject", "flash:replay_read_only"}));
    f.log.clear();
    // An unknown mode is dropped without a sound or a flash.
    f.bridge->on_army_control_mode_requested("turbo");
    EXPECT_TRUE(f.log.empty());
}

TEST(CommandBridge, TheOrderMarkerGrowsFadesAndGoes) {
    Fixture f;
    f.bridge->show_world_command_marker({1000.0, 2000.0}, "attack");
    ASSERT_EQ(f.marker_count(), 1u);
    // The marker is the sole child of world, hence index 0. The pointer is not used after the
    // second loop below, by which time the marker has left the tree.
    auto* marker = dynamic_cast<engine::MeshInstance3D*>(f.world->child(0));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->name(), "AttackOrderMarker");
    EXPECT_NEAR(marker->position().y, 0.12f, 1e-6f);
    EXPECT_NEAR(marker->position().x, 2.0f, 1e-6f);
    EXPECT_NEAR(marker->scale().x, 0.55f, 1e-6f);
    // 20 frames of 0.01 s make 0.2 s, by which the scale has grown from 0.55 past 0.9. The 30
    // frames after that reach 0.5 s, when the marker must be gone.
    for (int i = 0; i < 20; ++i) f.tree.process_frame(0.01);
    EXPECT_GT(marker->scale().x, 0.9f);
    for (int i = 0; i < 30; ++i) f.tree.process_frame(0.01);
    EXPECT_EQ(f.marker_count(), 0u);
}

TEST(CommandBridge, ARealHudsButtonsReachTheHostAndItsFeedbackReachesTheHud) {
    Fixture f;
    f.set_army(3);
    f.snapshot["players"] = Json{Json{{"id", 0}}, Json{{"id", PLAYER}, {"gold", 900}, {"lumber", 900}}};
    HudLayer layer(MatchHud::Services{}, MAP, {1280.0f, 720.0f});
    MatchHud& hud = layer.hud();
    int save_quits = 0;
    int menus = 0;
    f.bridge->connect_hud(hud, [&] { ++save_quits; }, [&] { ++menus; });
    // Lines up with the first four presses: peon, trade and super are accepted and the barricade
    // is refused. Later commands find the queue empty and are accepted.
    f.host.refusals = {"", "", "", "slot_taken"};
    hud._buy_peon_button->pressed.emit();
    hud._trade_action_button->pressed.emit();
    hud._super_button->pressed.emit();
    hud._barricade_button->pressed.emit();
    // The refusal reached the HUD's reason toast; the accepted buy its flying price.
    EXPECT_EQ(hud._reason_label->text, MatchHud::reason_text("slot_taken"));
    EXPECT_FALSE(hud.flying_texts().empty());
    hud._tower_button->pressed.emit();
    hud._hero_button->pressed.emit();
    // Needed before the minimap jump, which sends order_units when units are selected and
    // otherwise just moves the view.
    hud._select_all_button->pressed.emit();
    EXPECT_EQ(f.selection, f.army);
    hud._minimap->jump_requested.emit(4000, 5000);
    std::vector<std::string> types;
    for (const SimCommand& cmd : f.host.commands) types.push_back(cmd.type);
    EXPECT_EQ(types, (std::vector<std::string>{"buy_peon", "trade_lumber", "activate_super", "build_barricade",
                                               "rebuild_tower", "claim_hero_upgrade", "order_units"}));
    EXPECT_EQ(f.host.commands.back().payload_int("x", -1), 4000);
    EXPECT_EQ(f.focus, glm::dvec2(4000.0, 5000.0));

    hud._pause_button->toggled.emit(true);
    EXPECT_TRUE(f.host.paused);
    hud._army_control_button->pressed.emit();
    ASSERT_EQ(f.hub.asked.size(), 1u);
    EXPECT_EQ(f.host.commands.back().type, "set_army_control_mode");
    hud._menu_button->pressed.emit();
    hud.menu_requested.emit();
    // After the two signals each callback must have run exactly once, so a doubled connection
    // would fail here.
    EXPECT_EQ(save_quits, 1);
    EXPECT_EQ(menus, 1);
}

}  // namespace
}  // namespace qv
