/*
 * Checks which unit, wall or garage a tap on the screen selects. Scene places a real camera over a
 * flat arena and hands the picker callbacks into its own fields, so a test changes a field and the
 * next pick sees it. Taps are found by projecting world points through that same camera, which
 * lets the tests state distances in pixels. Own units and structures are given in the latest
 * snapshot, while enemy units are picked from the render copy, which must be rebuilt whenever the
 * latest one is edited by hand.
 */
#include "presentation/shell/screen_picker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/scene/camera3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "net/hosts/match_host.hpp"
#include "presentation/shell/camera_rig.hpp"
#include "presentation/shell/client_fog.hpp"
#include "presentation/shell/map_frame.hpp"
#include "presentation/world/terrain_height.hpp"
#include "sim/match_config.hpp"

namespace qv {
namespace {

constexpr double FX = 48000.0;  // the camera focus of the arena frame
constexpr double FY = 34000.0;

// The match camera over a flat arena, a host for player 0 and snapshots the
// picker reads; the unfiltered snapshot is filtered for the render copy.
struct Scene {
    engine::SceneTree tree;
    MapFrame frame;
    TerrainHeight terrain;
    CameraRig rig{frame, terrain};
    MatchHost host;
    glm::vec2 view{1280.0f, 720.0f};
    bool can_command = true;
    bool with_camera = true;
    Json latest = Json::object();
    Json render = Json::object();
    std::set<std::int64_t> wall_visuals;
    std::set<std::int64_t> garage_visuals;
    ScreenPicker picker{context()};

    Scene() {
        const MatchConfig config = MatchConfig::create(4, 1);
        // The map size has to be resolved first, because the terrain is configured from it.
        frame.resolve_map_size_mu(&config, false);
        terrain.configure(frame.map_size_mu, {});
        auto* root = tree.create<engine::Node3D>("Match");
        tree.root()->add_child(root);
        rig.setup_camera(root, view, false);
    }
    PickContext context() {
        PickContext c;
        c.host = [this]() -> const MatchHost* { return &host; };
        c.can_issue_commands = [this] { return can_command; };
        c.camera = [this]() -> const engine::Camera3D* { return with_camera ? rig.camera() : nullptr; };
        c.viewport_size = [this] { return view; };
        c.world_pos = [this](double x, double y) { return frame.flat_world_pos(x, y); };
        c.latest_snapshot = [this]() -> const Json& { return latest; };
        c.render_snapshot = [this]() -> const Json& { return render; };
        c.has_barricade_visual = [this](std::int64_t id) { return wall_visuals.count(id) != 0; };
        c.has_base_visual = [this](std::int64_t id) { return garage_visuals.count(id) != 0; };
        // A plain 100 map units per pixel stands in for the camera's ray, so that pick distances
        // without a camera can be worked out by hand.
        c.screen_to_mu = [](const glm::vec2& p) { return std::optional<glm::dvec2>(glm::dvec2(p) * 100.0); };
        return c;
    }
    void set(const char* text) {
        latest = *JsonText::parse(text);
        // The render copy is what player 0 may see, so each snapshot set here passes through the
        // fog.
        render = ClientFog::filtered_snapshot(latest, 0, false);
    }
    glm::vec2 screen(double x, double y, double height = 0.0) const {
        const glm::vec3 p = frame.flat_world_pos(x, y) + glm::vec3(0.0f, static_cast<float>(height), 0.0f);
        return rig.camera()->unproject_position(p, view);
    }
    // A point `dx` pixels to the side of the middle of an upright column at (x, y).
    glm::vec2 beside(double x, double y, double height, float dx) const {
        // Halfway up the column the nearest point lies straight to the side, so dx is the distance
        // the picker should measure.
        return (screen(x, y) + screen(x, y, height)) * 0.5f + glm::vec2(dx, 0.0f);
    }
};

TEST(ScreenPicker, RadiiFollowTheViewsSmallerSide) {
    struct Case {
        glm::vec2 view;
        double unit;
        double structure;
    };
    // The compact radii apply up to and including 540 on the smaller side: 960x540 is compact,
    // 1280x541 is not, and 400x900 is compact through its width. Structures get six pixels more
    // than units.
    for (const Case& c : {Case{{1280, 720}, 38.0, 44.0}, Case{{960, 540}, 48.0, 54.0}, Case{{1280, 541}, 38.0, 44.0},
                          Case{{400, 900}, 48.0, 54.0}}) {
        EXPECT_EQ(ScreenPicker::unit_pick_radius(c.view), c.unit) << c.view.x << "x" << c.view.y;
        EXPECT_EQ(ScreenPicker::structure_pick_radius(c.view), c.structure) << c.view.x << "x" << c.view.y;
    }
    // A segment this short counts as a point, which gives exactly 5; measured to its far end it
    // would be about 4.997. The next lines cover the middle (7 straight down) and both ends, where
    // the offset of 3 and 4 again makes 5.
    EXPECT_DOUBLE_EQ(ScreenPicker::distance_to_screen_segment({3, 4}, {0, 0}, {0.005, 0.0}), 5.0);
    EXPECT_DOUBLE_EQ(ScreenPicker::distance_to_screen_segment({5, 7}, {0, 0}, {10, 0}), 7.0);
    EXPECT_DOUBLE_EQ(ScreenPicker::distance_to_screen_segment({13, 4}, {0, 0}, {10, 0}), 5.0);
    EXPECT_DOUBLE_EQ(ScreenPicker::distance_to_screen_segment({-3, -4}, {0, 0}, {10, 0}), 5.0);
}

TEST(ScreenPicker, OwnUnitsArePickedAlongTheirWholeColumnWithinTheRadius) {
    Scene s;
    s.set(R"({"players": [{"alive": true}], "units": [{"id": 4, "owner_id": 0, "x": 48000, "y": 34000, "hp": 50}]})");
    EXPECT_EQ(s.picker.own_unit_at_screen(s.beside(FX, FY, 3.8, 38.0f)), 4);
    // The radius is inclusive: 38 pixels still pick and 38.5 do not.
    EXPECT_EQ(s.picker.own_unit_at_screen(s.beside(FX, FY, 3.8, 38.5f)), -1);
    // Feet and head pick alike; above the column's top the distance grows.
    EXPECT_EQ(s.picker.own_unit_at_screen(s.screen(FX, FY)), 4);
    EXPECT_EQ(s.picker.own_unit_at_screen(s.screen(FX, FY, 3.8)), 4);
    const glm::vec2 head = s.screen(FX, FY, 3.8);
    // This is the column's own direction on the screen, so stepping along it from the head grows
    // the distance one for one; 37 and 39 lie on either side of the limit of 38.
    const glm::vec2 up = glm::normalize(head - s.screen(FX, FY));
    EXPECT_EQ(s.picker.own_unit_at_screen(head + up * 37.0f), 4);
    EXPECT_EQ(s.picker.own_unit_at_screen(head + up * 39.0f), -1);
    EXPECT_NEAR(s.picker.screen_distance_to_world_column(head + up * 20.0f, s.frame.flat_world_pos(FX, FY), 3.8), 20.0,
                1e-3);

    // A compact view picks from 48 pixels away.
    s.view = {960.0f, 540.0f};
    EXPECT_EQ(s.picker.own_unit_at_screen(s.beside(FX, FY, 3.8, 47.5f)), 4);
    EXPECT_EQ(s.picker.own_unit_at_screen(s.beside(FX, FY, 3.8, 48.5f)), -1);
}

TEST(ScreenPicker, OwnPickSkipsTheSuperTheFallenAndOthersAndTiesGoToTheLater) {
    Scene s;
    // Units 1 and 2 stand mirrored about the tap; the super stands on it.
    s.set(R"({"players": [{"alive": true}, {"alive": true}], "units": [
        {"id": 1, "owner_id": 0, "x": 47990, "y": 34000, "hp": 50},
        {"id": 2, "owner_id": 0, "x": 48010, "y": 34000, "hp": 50},
        {"id": 3, "owner_id": 0, "x": 48000, "y": 34000, "hp": 500, "is_super": true},
        {"id": 5, "owner_id": 0, "x": 48000, "y": 34000, "hp": 0},
        {"id": 6, "owner_id": 0, "x": 48000, "y": 34000},
        {"id": 7, "owner_id": 1, "x": 48000, "y": 34000, "hp": 50}, 9]})");
    const glm::vec2 tap = s.beside(FX, FY, 3.8, 0.0f);
    // Confirms that the two are equally far before the tie is judged.
    EXPECT_NEAR(s.picker.screen_distance_to_world_column(tap, s.frame.flat_world_pos(47990, FY), 3.8),
                s.picker.screen_distance_to_world_column(tap, s.frame.flat_world_pos(48010, FY), 3.8), 1e-3);
    EXPECT_EQ(s.picker.own_unit_at_screen(tap), 2);
}

TEST(ScreenPicker, EnemyUnitsArePickedOnlyWhereTheFogShowsThem) {
    Scene s;
    // The enemy at the focus is far beyond the own unit's sight; its ally stands in sight.
    s.set(R"({"players": [{"team_id": 0, "alive": true}, {"team_id": 1, "alive": true}], "units": [
        {"id": 1, "owner_id": 0, "x": 10000, "y": 10000, "hp": 50},
        {"id": 2, "owner_id": 1, "x": 48000, "y": 34000, "hp": 50},
        {"id": 3, "owner_id": 1, "x": 12000, "y": 10000, "hp": 50, "is_super": true}]})");
    // The enemy is still in the latest snapshot, so the empty answer that follows comes from the
    // fog.
    ASSERT_EQ(s.latest["units"].size(), 3u);
    EXPECT_EQ(s.picker.enemy_unit_at_screen(s.screen(FX, FY)), Json::object());

    // The own unit moves to 8000 map units from the enemy, near enough to see it. The render copy
    // has to be filtered again, or the picker would go on reading the old one.
    s.latest["units"][0]["x"] = 40000;
    s.latest["units"][0]["y"] = 34000;
    s.render = ClientFog::filtered_snapshot(s.latest, 0, false);
    const Json picked = s.picker.enemy_unit_at_screen(s.screen(FX, FY));
    EXPECT_EQ(picked["id"], 2);
    // The snapshot text has no such field, so the answer is the entry of the filtered copy.
    EXPECT_EQ(picked["visible"], true);

    // Without a camera the map distance decides: 32 pixels a tile.
    s.with_camera = false;
    s.render = s.latest;  // unfiltered (for example after the match ended)
    // The tap maps to (12000, 10000), right on unit 3; being a super does not exclude an enemy.
    // The next two map to y 35000 and 35200: 1000 units are one tile or 32 px, while 1200 make
    // 38.4 px and pass the limit of 38.
    EXPECT_EQ(s.picker.enemy_unit_at_screen(glm::vec2(120.0f, 100.0f))["id"], 3);  // 0 tiles away
    EXPECT_EQ(s.picker.enemy_unit_at_screen(glm::vec2(480.0f, 350.0f))["id"], 2);  // 1 tile: 32 px
    EXPECT_EQ(s.picker.enemy_unit_at_screen(glm::vec2(480.0f, 352.0f)), Json::object());  // 38.4 px
    // The tap maps exactly onto the own unit and still finds nothing, since own units have no
    // fallback to map distance.
    EXPECT_EQ(s.picker.own_unit_at_screen(glm::vec2(400.0f, 340.0f)), -1);
}

TEST(ScreenPicker, WallsBeatGaragesAndTowersAreNeverPicked) {
    Scene s;
    s.wall_visuals = {10, 11, 13};
    s.garage_visuals = {0, 1, 2};
    s.set(R"({"players": [{"alive": true}, {"alive": true}, {"alive": true}],
        "barricades": [
          {"id": 10, "player_id": 1, "x": 48000, "y": 34000, "hp": 100, "structure_kind": "tower"},
          {"id": 11, "player_id": 1, "x": 48120, "y": 34000, "hp": 100, "structure_kind": "barricade"},
          {"id": 12, "player_id": 1, "x": 48000, "y": 34000, "hp": 100},
          {"id": 13, "player_id": 0, "x": 48000, "y": 34000, "hp": 100}],
        "bases": [{"player_id": 0, "x": 48000, "y": 34000}, {"player_id": 2, "x": 48000, "y": 34000, "destroyed": true},
                  {"player_id": 1, "x": 48000, "y": 34000}]})");
    const glm::vec2 tap = s.screen(FX, FY, 1.0);
    // Wall 11 stands a little aside; the tower, the wall without a visual
    // and the own wall right under the finger do not count, nor does the
    // nearer garage.
    const Json wall = s.picker.enemy_structure_at_screen(tap);
    EXPECT_EQ(wall["id"], 11);
    EXPECT_EQ(wall["picked_kind"], "barricade");

    // With wall 11 gone from the visuals no wall qualifies, and only then are the garages looked
    // at. Garage 0 is the player's own and garage 2 is destroyed, which leaves garage 1.
    s.wall_visuals = {10, 13};
    const Json garage = s.picker.enemy_structure_at_screen(tap);
    EXPECT_EQ(garage["player_id"], 1);
    EXPECT_EQ(garage["picked_kind"], "base");
    // A garage the fog hides has no visual and is not picked.
    s.garage_visuals = {0, 2};
    EXPECT_EQ(s.picker.enemy_structure_at_screen(tap), Json::object());
}

TEST(ScreenPicker, NothingIsPickedWhileTheLocalPlayerCannotCommandOrBehindTheCamera) {
    Scene s;
    s.garage_visuals = {1};
    s.set(R"({"players": [{"alive": true}, {"alive": true}], "units": [
        {"id": 1, "owner_id": 0, "x": 48000, "y": 34000, "hp": 50},
        {"id": 2, "owner_id": 1, "x": 48000, "y": 34000, "hp": 50}],
        "bases": [{"player_id": 1, "x": 48000, "y": 34000}]})");
    // The unfiltered copy keeps the fog out of this test.
    s.render = s.latest;
    const glm::vec2 tap = s.screen(FX, FY);
    // The pick has to work first, or the empty answers below would prove nothing.
    ASSERT_EQ(s.picker.own_unit_at_screen(tap), 1);
    s.can_command = false;
    EXPECT_EQ(s.picker.own_unit_at_screen(tap), -1);
    EXPECT_EQ(s.picker.enemy_unit_at_screen(tap), Json::object());
    EXPECT_EQ(s.picker.enemy_structure_at_screen(tap), Json::object());
    s.can_command = true;
    // A foot behind the camera is infinitely far.
    const glm::vec3 behind = s.rig.camera()->global_position() + glm::vec3(0.0f, 0.0f, 5.0f);
    // A point behind the camera can still project to an ordinary place on the screen, so the
    // distance must be infinite to keep it out of every radius.
    EXPECT_TRUE(std::isinf(s.picker.screen_distance_to_world_column(tap, behind, 3.8)));
    s.with_camera = false;
    // Without a camera a column is infinitely far as well, so neither own units nor structures can
    // be picked.
    EXPECT_TRUE(std::isinf(s.picker.screen_distance_to_world_column(tap, s.frame.flat_world_pos(FX, FY), 3.8)));
    EXPECT_EQ(s.picker.own_unit_at_screen(tap), -1);
    EXPECT_EQ(s.picker.enemy_structure_at_screen(tap), Json::object());
}

}  // namespace
}  // namespace qv
