/*
 * Checks where the match camera stands, which ground it sees and how its focus and zoom are
 * limited. Each rig resolves a map frame, configures the terrain from it and then sets up a camera
 * under a scene node; zoom, pan, focus and resize calls then change that camera, and the tests
 * read back its transform or the ground rectangle it covers. Positions are in map units with y
 * growing southwards, while the camera lives in world units with the map's middle at x = 0. Home
 * and spectator focus are fed with small JSON snapshots.
 */
#include "presentation/shell/camera_rig.hpp"

#include <gtest/gtest.h>

#include "engine/scene/camera3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/shell/map_frame.hpp"
#include "presentation/world/terrain_height.hpp"
#include "sim/match_config.hpp"

namespace qv {
namespace {

// Map units in one world unit, used to compare ground rectangles in world units: 24800 map units
// are 49.6.
constexpr double MU_PER_WORLD = 500.0;

// The arena frame; flat unless `plateaus`.
struct Rig {
    // The frame and the terrain are declared before the rig because the rig is built from them;
    // being destroyed in reverse order, they also outlive it.
    engine::SceneTree tree;
    MapFrame frame;
    TerrainHeight terrain;
    CameraRig rig{frame, terrain};
    engine::Node3D* scene = nullptr;

    explicit Rig(bool plateaus = false, glm::vec2 view = glm::vec2(1280, 720)) {
        const MatchConfig config = MatchConfig::create(4, 1);
        // The order matters: the terrain needs the resolved map size and plateau centres, and the
        // camera is set up last, once both are filled in.
        frame.resolve_map_size_mu(&config, false);
        terrain.configure(frame.map_size_mu, plateaus ? frame.plateau_centers_mu : std::vector<glm::dvec2>{});
        scene = tree.create<engine::Node3D>("Match");
        tree.root()->add_child(scene);
        rig.setup_camera(scene, view, false);
    }
};

TEST(CameraRig, CameraStandsSouthAtItsPitchWithItsMetas) {
    Rig r;
    engine::Camera3D* cam = r.rig.camera();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->name(), "MatchCamera3D");
    EXPECT_TRUE(cam->is_current());
    EXPECT_FLOAT_EQ(cam->fov_degrees, 36.0f);
    EXPECT_FLOAT_EQ(cam->z_near, 0.1f);
    EXPECT_FLOAT_EQ(cam->z_far, 280.0f);
    EXPECT_EQ(cam->meta_string("presentation_camera_style"), "perspective_north_2_5d_v1");
    EXPECT_EQ(cam->meta_string("presentation_camera_far_contract"), "canonical_map_depth_v2");
    EXPECT_DOUBLE_EQ(cam->meta_real("presentation_camera_far"), 280.0);
    EXPECT_DOUBLE_EQ(cam->meta_real("presentation_camera_pitch_deg"), 48.0);
    EXPECT_DOUBLE_EQ(cam->meta_real("presentation_camera_yaw_deg"), 0.0);
    EXPECT_DOUBLE_EQ(cam->meta_real("presentation_camera_base_distance"), 38.0);
    EXPECT_DOUBLE_EQ(cam->meta_real("presentation_camera_fov_deg"), 36.0);

    // The first focus is the middle of the 96000 by 68000 map.
    EXPECT_EQ(r.rig.focus(), glm::dvec2(48000.0, 34000.0));
    EXPECT_DOUBLE_EQ(r.rig.zoom(), 0.8);
    const glm::vec3 pos = cam->global_position();
    EXPECT_NEAR(pos.x, 0.0, 1e-4);
    // The distance is 38 × 0.8 = 30.4, split by the 48 degree pitch: sin 48 = 0.7431 gives the
    // height of about 22.6, cos 48 = 0.6691 the offset to the south of about 20.3.
    EXPECT_NEAR(pos.y, 0.7431 * 30.4, 0.01);
    EXPECT_NEAR(pos.z, 0.6691 * 30.4, 0.01);
    // A camera looks along its negative z axis, so the third basis vector is negated.
    const glm::vec3 forward = -cam->global_transform().orthonormalized().basis[2];
    EXPECT_NEAR(forward.x, 0.0, 1e-5);
    EXPECT_LT(forward.z, 0.0);  // looks north
}

TEST(CameraRig, GroundRectangleAtEachZoom) {
    Rig r;
    struct Case {
        double zoom, width, depth;
    };
    // Both sides grow in proportion to the zoom: 49.6 / 0.8 = 62 per unit of zoom, which gives
    // 23.6 at 0.38 and about 111.7 at 1.8. The width is that of the far edge, the widest part of
    // the view.
    const Case cases[] = {{0.8, 49.6, 29.1}, {0.38, 23.6, 13.8}, {1.8, 111.7, 65.4}};
    for (const Case& c : cases) {
        const MuRect rect = r.rig.camera_flat_ground_view_rect_mu(r.rig.focus(), c.zoom);
        EXPECT_NEAR(rect.size.x / MU_PER_WORLD, c.width, 0.1) << c.zoom;
        EXPECT_NEAR(rect.size.y / MU_PER_WORLD, c.depth, 0.1) << c.zoom;
    }
    const MuRect rect = r.rig.current_camera_view_rect_mu();
    // The tilted view reaches further north than south. The upper ray meets the ground at 48 - 18
    // = 30 degrees, 18.8 units beyond the focus, and the lower one at 66 degrees, 10.3 units
    // before it. The rectangle's centre therefore lies about (18.8 - 10.3) / 2 = 4.3 units north
    // of the focus.
    EXPECT_NEAR((r.rig.focus().y - rect.position.y) / MU_PER_WORLD, 18.8, 0.1);  // far edge north
    EXPECT_NEAR((rect.position.y + rect.size.y - r.rig.focus().y) / MU_PER_WORLD, 10.3, 0.1);
    EXPECT_NEAR((r.rig.focus().y - rect.center().y) / MU_PER_WORLD, 4.3, 0.1);
    EXPECT_NEAR(rect.center().x, r.rig.focus().x, 1.0);
    EXPECT_DOUBLE_EQ(r.rig.zoom(), 0.8);  // the live view is left alone
}

TEST(CameraRig, RaisedGroundShrinksTheRectangle) {
    Rig flat(false);
    Rig raised(true);
    // A focus whose far corners look onto the north row of plateaus.
    const glm::dvec2 focus(24000.0, 26000.0);
    const MuRect a = flat.rig.camera_flat_ground_view_rect_mu(focus, 0.8);
    const MuRect b = raised.rig.camera_flat_ground_view_rect_mu(focus, 0.8);
    // Rays to the far corners meet raised ground sooner than flat ground, so the rectangle gets
    // shorter in depth.
    EXPECT_LT(b.size.y, a.size.y);
}

TEST(CameraRig, ZoomAndFocusClamps) {
    Rig r;
    const glm::vec3 before = r.rig.camera()->global_position();
    for (int i = 0; i < 10; ++i) r.rig.adjust_zoom(-CameraRig::CAMERA_ZOOM_STEP);
    EXPECT_DOUBLE_EQ(r.rig.zoom(), 0.38);
    const glm::vec3 closest = r.rig.camera()->global_position();
    r.rig.adjust_zoom(-CameraRig::CAMERA_ZOOM_STEP);
    EXPECT_EQ(r.rig.camera()->global_position(), closest);  // past the limit nothing moves
    for (int i = 0; i < 20; ++i) r.rig.adjust_zoom(CameraRig::CAMERA_ZOOM_STEP);
    EXPECT_DOUBLE_EQ(r.rig.zoom(), 1.8);
    EXPECT_NE(before, closest);
    // The result stays within the zoom limits, whether the argument is far below or far above
    // them.
    EXPECT_DOUBLE_EQ(CameraRig::camera_max_zoom_that_fits_map(0.1), 0.38);
    EXPECT_DOUBLE_EQ(CameraRig::camera_max_zoom_that_fits_map(9.0), 1.8);

    for (int i = 0; i < 20; ++i) r.rig.pan(glm::dvec2(CameraRig::KEYBOARD_PAN_MU, 0.0));
    EXPECT_EQ(r.rig.focus(), glm::dvec2(96000.0, 34000.0));  // the east edge of the bounds
    // Panning moves the camera sideways without turning it, so it still looks straight north.
    const glm::vec3 forward = -r.rig.camera()->global_transform().orthonormalized().basis[2];
    EXPECT_NEAR(forward.x, 0.0, 1e-5);
    r.rig.focus_mu(glm::dvec2(-500.0, 90000.0));
    // Each axis is clamped by itself: -500 becomes 0 and 90000 becomes 68000.
    EXPECT_EQ(r.rig.focus(), glm::dvec2(0.0, 68000.0));
}

TEST(CameraRig, ResizeRefitsWithoutMovingTheFocus) {
    Rig r;
    r.rig.focus_mu(glm::dvec2(30000.0, 20000.0));
    // A frame with a new viewport size refits the view and remembers the size, but must not pull
    // the player's chosen focus back.
    r.rig.update_camera(0.016, glm::vec2(720, 1280));
    EXPECT_EQ(r.rig.last_viewport_size(), glm::vec2(720, 1280));
    EXPECT_EQ(r.rig.focus(), glm::dvec2(30000.0, 20000.0));
    const MuRect portrait = r.rig.current_camera_view_rect_mu();
    EXPECT_LT(portrait.size.x, portrait.size.y * 2.0);
}

// The parse result is dereferenced unchecked, so the text must be valid JSON.
Json snapshot_of(const char* text) { return *JsonText::parse(text); }

TEST(CameraRig, HomeFocusPullsTowardsTheArmy) {
    Rig r;
    const Json alone = snapshot_of(R"({"bases": [{"player_id": 1, "x": 60000, "y": 12000},
                                                 {"player_id": 0, "x": 12000, "y": 52000}], "units": []})");
    // The other player's garage is listed first, so the own one must be found by player_id and not
    // by position. With no units the focus is the garage itself.
    r.rig.focus_home(alone, 0, false);
    EXPECT_EQ(r.rig.focus(), glm::dvec2(12000.0, 52000.0));
    const Json army = snapshot_of(R"({"bases": [{"player_id": 0, "x": 12000, "y": 52000}],
        "units": [{"owner_id": 0, "x": 21000, "y": 52000}, {"owner_id": 0, "x": 23000, "y": 52000},
                  {"owner_id": 1, "x": 90000, "y": 0}]})");
    r.rig.focus_home(army, 0, false);
    // The two own units average x = 22000, which is 10000 from the garage, and the focus goes 48%
    // of that way. The enemy unit at 90000 must not count.
    EXPECT_NEAR(r.rig.focus().x, 12000.0 + 4800.0, 1e-6);
    EXPECT_NEAR(r.rig.focus().y, 52000.0, 1e-6);
    r.rig.focus_mu(glm::dvec2(1000.0, 1000.0));
    r.rig.focus_home(army, 3, false);  // no own garage: the view stays
    EXPECT_EQ(r.rig.focus(), glm::dvec2(1000.0, 1000.0));
}

TEST(CameraRig, SpectatorTargetIsTheStrongestLivingPlayer) {
    struct Case {
        const char* players;
        int want;
    };
    // In order: a full tie goes to the first player; one more kill outweighs 950 living units; a
    // player without an alive flag, a dead one and an entry that is no object are passed over; and
    // -1 means nobody is alive.
    const Case cases[] = {
        {R"([{"id": 0, "alive": true, "kills": 1, "live_units": 3}, {"id": 1, "alive": true, "kills": 1, "live_units": 3}])", 0},
        {R"([{"id": 0, "alive": true, "kills": 2, "live_units": 950}, {"id": 1, "alive": true, "kills": 3, "live_units": 0}])", 1},
        {R"([{"id": 0, "kills": 9}, {"id": 1, "alive": false, "kills": 9}, 7, {"id": 2, "alive": true}])", 2},
        {R"([{"id": 0, "alive": false}])", -1},
    };
    for (const Case& c : cases) {
        Json snap = Json::object();
        snap["players"] = *JsonText::parse(c.players);
        EXPECT_EQ(CameraRig::spectator_target_player_id(snap), c.want) << c.players;
    }
    Rig r;
    r.rig.focus_spectator_target(snapshot_of(R"({"players": []})"));
    EXPECT_EQ(r.rig.focus(), glm::dvec2(48000.0, 34000.0));  // nobody alive: the map's middle
    r.rig.focus_spectator_target(snapshot_of(R"({"players": [{"id": 1, "alive": true}],
                                                 "bases": [{"player_id": 1, "x": 36000}]})"));
    // The garage record has no y, which reads as 0.
    EXPECT_EQ(r.rig.focus(), glm::dvec2(36000.0, 0.0));
    // With the last argument true, the player id 0 is not followed: the view goes to the spectator
    // target, player 1, and, as that player has no garage, to its unit.
    r.rig.focus_home(snapshot_of(R"({"players": [{"id": 1, "alive": true}], "units": [{"owner_id": 1, "x": 5000, "y": 6000}]})"),
                     0, true);
    EXPECT_EQ(r.rig.focus(), glm::dvec2(5000.0, 6000.0));
}

}  // namespace
}  // namespace qv
