// Playing the real match scene on a real local host with its HUD: scripted
// clicks and wheel notches through the scene's input handler, drawn offscreen.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dict.hpp"
#include "engine/app/graphics_context.hpp"
#include "engine/render/renderer.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "net/hosts/local_match_host.hpp"
#include "presentation/app_hub.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/project_settings.hpp"
#include "tests/support/desktop_platform.hpp"
#include "presentation/shell/command_bridge.hpp"
#include "presentation/shell/input_controller.hpp"
#include "presentation/shell/screen_picker.hpp"
#include "ui/hud/hud.hpp"
#include "tests/engine/render/render_test_support.hpp"
#include "tests/presentation/live_offline_match.hpp"

namespace qv {
namespace {

using engine::InputEvent;
using engine::MouseButton;

// The view size lambda, the projection in screen_of, the bounds check and the screenshots all use
// this size, so a projected unit position and a click are in the same pixel space.
constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
// Thirty frames make one second, so frames(90) plays 3 s and frames(10) a third of a second.
constexpr double FRAME = 1.0 / 30.0;

using engine::render_test::artifact_path;

// Fixes the view size and the frame length on top of the live match, and adds the questions that
// the tests ask about the screen and the latest snapshot.
struct Play : testing_scene::LiveOfflineMatch {
    Play(const std::string& name, std::optional<MatchConfig> config)
        : LiveOfflineMatch("play_" + name, std::move(config), [] { return glm::vec2(WIDTH, HEIGHT); }) {}
    void frames(int n) { LiveOfflineMatch::frames(n, FRAME); }
    // Press and release reach the tree at the same point with no frame between them. They go in as
    // unhandled input, so callers check beforehand that the HUD does not cover the point.
    void click(const glm::vec2& at) {
        tree.dispatch_unhandled_input(InputEvent::make_mouse_button(MouseButton::left, true, at));
        tree.dispatch_unhandled_input(InputEvent::make_mouse_button(MouseButton::left, false, at));
    }
    // Aims one world unit above the unit's foot, at its body rather than at the ground under it.
    // The result holds for the camera as it stands now and is out of date once the view moves.
    glm::vec2 screen_of(const Json& unit) const {
        const glm::vec3 foot = scene->world_pos(Dict::get_real(unit, "x", 0.0), Dict::get_real(unit, "y", 0.0));
        return scene->camera_rig().camera()->unproject_position(foot + glm::vec3(0.0f, 1.0f, 0.0f),
                                                                glm::vec2(WIDTH, HEIGHT));
    }
    // Returns copies out of the latest snapshot, so a list taken earlier keeps the old positions
    // and can be compared with a later one. Supers are left out, and a unit without an owner_id
    // falls back to -1.
    std::vector<Json> own_units() const {
        std::vector<Json> units;
        for (const Json& unit : Dict::get_array(scene->latest_snapshot(), "units")) {
            if (Dict::get_int(unit, "owner_id", -1) == host->human_player_id && !Dict::get_bool(unit, "is_super", false)) {
                units.push_back(unit);
            }
        }
        return units;
    }
    // Counts direct children of the world root by name; each comparison adds 0 or 1.
    std::size_t markers() const {
        std::size_t n = 0;
        for (engine::Node3D* child : scene->world().world_root()->children()) n += child->name() == "MoveOrderMarker";
        return n;
    }
    // Clear means four things at once: no HUD, no own unit (a negative id), no enemy unit and no
    // enemy structure (both empty). A click on any of these could do something other than order a
    // move.
    bool open_ground(const glm::vec2& p) const {
        return !scene->hud()->blocks_gameplay_screen_pos(p) && scene->picker().own_unit_at_screen(p) < 0 &&
               scene->picker().enemy_unit_at_screen(p).empty() && scene->picker().enemy_structure_at_screen(p).empty();
    }
};

// Mean distance in map units: units 3000 and 5000 away give 4000. An empty list gives 0, which
// would look like an army that has arrived, so the caller asserts that its lists are not empty
// first.
double mean_distance(const std::vector<Json>& units, const glm::dvec2& target) {
    double sum = 0.0;
    for (const Json& unit : units) {
        sum += glm::length(glm::dvec2(Dict::get_real(unit, "x", 0.0), Dict::get_real(unit, "y", 0.0)) - target);
    }
    return units.empty() ? 0.0 : sum / static_cast<double>(units.size());
}

// A failed ASSERT in here leaves only this helper; the calling test records the failure and goes
// on.
void save_screenshot(engine::Renderer& renderer, engine::SceneTree& tree, const std::string& name) {
    renderer.render(tree, glm::ivec2(WIDTH, HEIGHT));
    std::vector<std::uint8_t> px;
    ASSERT_TRUE(engine::Renderer::read_pixels(glm::ivec2(WIDTH, HEIGHT), px));
    EXPECT_TRUE(engine::Renderer::save_png(artifact_path(name), WIDTH, HEIGHT, px));
}

TEST(OfflineMatch3DPlay, ClickingAnOwnUnitAndThenGroundWalksTheArmyThere) {
    std::string error;
    auto ctx = engine::GraphicsContext::open_offscreen(WIDTH, HEIGHT, engine::GraphicsApi::gl33_core, &error);
    if (!ctx) GTEST_SKIP() << "no GL here: " << error;
    engine::Renderer renderer;
    ASSERT_TRUE(renderer.initialize(ctx->is_gles(), &error)) << error;

    // A pinned match: with nothing prepared the scene picks a random seed, and
    // on some seeds the army is already fighting where the click lands.
    Play play("click", MatchConfig::create(4, 20260612));
    ASSERT_NE(play.host, nullptr);
    play.frames(3);
    std::vector<Json> army = play.own_units();
    ASSERT_FALSE(army.empty());

    // The first own unit that shows on the battlefield, not under the HUD.
    std::optional<glm::vec2> unit_at;
    for (const Json& unit : army) {
        const glm::vec2 p = play.screen_of(unit);
        // A projected point can lie outside the view, so the bounds come first. The picker has the
        // last word, since the click only works where it finds an own unit.
        if (p.x > 0 && p.y > 0 && p.x < WIDTH && p.y < HEIGHT && !play.scene->hud()->blocks_gameplay_screen_pos(p) &&
            play.scene->picker().own_unit_at_screen(p) >= 0) {
            unit_at = p;
            break;
        }
    }
    ASSERT_TRUE(unit_at.has_value());
    save_screenshot(renderer, play.tree, "offline_match_3d_play_before.png");

    // One click on one unit is expected to select the whole army, supers aside, hence the
    // comparison with army.size().
    play.click(*unit_at);
    EXPECT_EQ(play.scene->selected_unit_ids().size(), army.size());

    // Open ground a fair way from the army.
    std::optional<glm::vec2> ground_at;
    // Offsets are in pixels from the clicked unit and the first clear one wins. With the unit at
    // (640, 400) the first try is (640, 240), then (860, 280).
    for (const glm::vec2& offset : {glm::vec2(0, -160), glm::vec2(220, -120), glm::vec2(-220, -120), glm::vec2(260, 40),
                                   glm::vec2(-260, 40)}) {
        if (play.open_ground(*unit_at + offset)) {
            ground_at = *unit_at + offset;
            break;
        }
    }
    ASSERT_TRUE(ground_at.has_value());
    // The target and the command count are both taken before the click: the target belongs to the
    // view the click is made in, and the count shows that exactly one command was added.
    const glm::dvec2 target = play.scene->input()->screen_to_mu(*ground_at);
    const std::size_t commands_before = play.host->command_stream.size();
    play.click(*ground_at);

    // An accepted order for the whole army to the ground under the pointer, and its marker.
    ASSERT_EQ(play.host->command_stream.size(), commands_before + 1);
    // This refers into the host's command stream, so it is read here, before more frames can add
    // commands.
    const Json& order = play.host->command_stream.back()["command"];
    EXPECT_EQ(order["type"], "order_units");
    EXPECT_EQ(order["payload"]["unit_ids"].size(), army.size());
    // The expected value goes through the same clamp helper, because the raw ground position may
    // lie beyond the map edge.
    EXPECT_EQ(order["payload"]["x"], CommandBridge::clamp_order_coordinate(target.x, play.scene->map_frame().map_size_mu.x));
    EXPECT_EQ(play.markers(), 1u);

    const double before = mean_distance(army, target);
    play.frames(90);
    std::vector<Json> after;
    for (const Json& unit : play.own_units()) {
        // Units are matched by id, so reinforcements do not count and fallen units drop out. The
        // later mean covers only the members of the first army that are still there.
        for (const Json& old : army) {
            if (old["id"] == unit["id"]) after.push_back(unit);
        }
    }
    ASSERT_FALSE(after.empty());
    // Being slightly nearer is not enough: from a mean of 5000 the army must get below 4000.
    EXPECT_LT(mean_distance(after, target), before - 1000.0);
    // The marker has gone by now.
    EXPECT_EQ(play.markers(), 0u);
    save_screenshot(renderer, play.tree, "offline_match_3d_play_after.png");
    renderer.release();
}

// Matches whose garage stands where the ground under the pointer slopes, as
// well as one on the flat: the ground under the pointer stays within a few
// map units of where it was (one correction step alone left up to 60 off).
TEST(OfflineMatch3DPlay, TheWheelZoomsAboutThePointer) {
    // Each seed gets a match of its own, and the trace names the seed in a failure message.
    for (const std::int64_t seed : {7, 18, 20, 24}) {
        SCOPED_TRACE(seed);
        Play play("wheel", MatchConfig::create(4, seed));
        ASSERT_NE(play.host, nullptr);
        play.frames(2);
        const glm::vec2 pointer(400.0f, 260.0f);
        ASSERT_FALSE(play.scene->hud()->blocks_gameplay_screen_pos(pointer));
        InputController& input = *play.scene->input();
        const double zoom = play.scene->camera_rig().zoom();
        // The same pointer is converted before and after the zoom, so any difference between the
        // two is drift of the view.
        const glm::dvec2 ground = input.screen_to_camera_mu_unclamped(pointer);
        // One notch is a press and a release. The exact zoom check below also shows that the
        // release adds no second step: from 1.0 it must land on 0.86, not 0.72.
        play.tree.dispatch_unhandled_input(InputEvent::make_mouse_button(MouseButton::wheel_up, true, pointer));
        play.tree.dispatch_unhandled_input(InputEvent::make_mouse_button(MouseButton::wheel_up, false, pointer));
        play.frames(1);
        EXPECT_NEAR(play.scene->camera_rig().zoom(), zoom - 0.14, 1e-9);
        const glm::dvec2 after = input.screen_to_camera_mu_unclamped(pointer);
        EXPECT_NEAR(after.x, ground.x, 10.0);
        EXPECT_NEAR(after.y, ground.y, 10.0);
    }
}

TEST(OfflineMatch3DPlay, AShortMatchShowsTheResultAndLeavesNoSave) {
    MatchConfig config = MatchConfig::create(4, 5150);
    // A low tick limit ends the match quickly. The loop below stops after 400 frames, so a match
    // that never ends fails the test instead of hanging it.
    config.max_ticks = 40;
    Play play("short", config);
    ASSERT_NE(play.host, nullptr);
    // Without this file the last check would pass even if nothing removed a save. The temporary
    // stream closes at the end of the statement, before the first frame.
    std::ofstream(play.save_path()) << "{}";  // an older save of this match
    for (int i = 0; i < 400 && !play.host->is_over(); ++i) play.frames(1);
    ASSERT_TRUE(play.host->is_over());
    // One more frame lets the scene react to the finished host.
    play.frames(1);
    EXPECT_TRUE(play.scene->hud()->result_shown());
    EXPECT_FALSE(std::filesystem::exists(play.save_path()));
}

TEST(OfflineMatch3DPlay, SaveAndQuitWritesASaveThatContinuesToTheSameEnd) {
    MatchConfig config = MatchConfig::create(4, 777, MatchConfig::DIFFICULTY_HARD);
    // The limit leaves the save well inside the match, yet both hosts can reach the end in the
    // loop below.
    config.max_ticks = 400;
    Play play("save", config);
    ASSERT_NE(play.host, nullptr);
    play.frames(90);
    ASSERT_GT(Dict::get_int(play.scene->latest_snapshot(), "tick", 0), 20);
    ASSERT_FALSE(play.host->is_over());

    // The HUD's match-menu button saves and quits.
    play.scene->hud()->save_quit_requested.emit();
    const std::string save = play.save_path();
    ASSERT_EQ(std::filesystem::path(save).filename(), "offline_save.json");
    ASSERT_TRUE(std::filesystem::exists(save));
    std::string load_error;
    std::shared_ptr<LocalMatchHost> resumed = LocalMatchHost::load_from_file(save, &load_error);
    ASSERT_NE(resumed, nullptr) << load_error;
    resumed->threaded_snapshots_enabled = false;
    EXPECT_EQ(resumed->get_match_metadata()["difficulty"], MatchConfig::DIFFICULTY_HARD);
    // Compared before either host moves on, so a state lost in saving shows up here and not as a
    // later divergence.
    EXPECT_EQ(resumed->sim->state.state_hash(), play.host->sim->state.state_hash());

    // Both run on to the time limit: the same final state.
    for (int i = 0; i < 2000 && !(play.host->is_over() && resumed->is_over()); ++i) {
        // The hosts are now advanced directly, not through scene frames, in equal steps of 0.1 s.
        // One that has finished is left alone while the other catches up.
        if (!play.host->is_over()) play.host->advance(0.1);
        if (!resumed->is_over()) resumed->advance(0.1);
    }
    ASSERT_TRUE(play.host->is_over());
    ASSERT_TRUE(resumed->is_over());
    EXPECT_EQ(resumed->sim->state.state_hash(), play.host->sim->state.state_hash())
        << "continued:\n" << play.host->sim->state.to_dict().dump().substr(0, 2000) << "\nresumed:\n"
        << resumed->sim->state.to_dict().dump().substr(0, 2000);
}

TEST(OfflineMatch3DPlay, ASaveThatCannotBeWrittenKeepsTheMatchRunning) {
    Play play("save_fails", std::nullopt);
    ASSERT_NE(play.host, nullptr);
    bool menu = false;
    play.tree.register_scene(std::string(OfflineMatch3D::MENU_SCENE), [&menu](engine::SceneTree& t) {
        menu = true;
        return t.create<engine::Node3D>("Menu");
    });
    std::filesystem::create_directories(play.save_path());  // a folder stands where the file goes
    play.frames(5);
    // The tick before the failed save is the mark that the match must pass afterwards.
    const std::int64_t tick = Dict::get_int(play.scene->latest_snapshot(), "tick", 0);
    play.scene->hud()->save_quit_requested.emit();
    play.frames(10);
    EXPECT_FALSE(menu);
    // Compared through reason_text, so the wording can change without breaking the test.
    EXPECT_EQ(play.scene->hud()->_reason_label->text, MatchHud::reason_text("save_failed"));
    EXPECT_GT(Dict::get_int(play.scene->latest_snapshot(), "tick", 0), tick);
}

}  // namespace
}  // namespace qv
