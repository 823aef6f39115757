// The unit presentation in the real match scene on a real local host: a
// 4-player bot match played for 600 frames, then five races' armies meeting
// drawn offscreen. With QV_WRITE_SCENE_DOCS=1 the picture also replaces the
// committed one under docs/screenshots/.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/dict.hpp"
#include "engine/anim/animation_player.hpp"
#include "presentation/units/unit_sync.hpp"
#include "tests/presentation/offscreen_match_scene.hpp"

namespace qv {
namespace {

// Runs a bot match through the real scene and checks, frame by frame and then at its end, that the
// unit roots agree with the snapshots: one body each, feet on the terrain, walkers facing their
// way, the dead leaving in time. It then pauses the host and feeds the scene snapshots of its own,
// in which five small armies close in and strike, and draws the result. The second half needs the
// match's units gone first, because it counts the roots exactly.
constexpr int WIDTH = 800;
constexpr int HEIGHT = 450;
constexpr double FRAME = 1.0 / 30.0;

// Null when the stored handle finds no node or the node is of another type, so callers have to
// check.
engine::AnimationPlayer* player_of(engine::SceneTree& tree, engine::Node3D* root) {
    return dynamic_cast<engine::AnimationPlayer*>(tree.get(root->meta_node("animation_player_node")));
}

// Counts direct children by name, so that a second body left behind by a rebuild would show up.
int body_children(const engine::Node3D* root) {
    int n = 0;
    for (const engine::Node3D* c : root->children()) n += c->name() == "Body" ? 1 : 0;
    return n;
}

// Five armies of six, one per launch race, closing on a point from five sides.
Json meeting_snapshot(const Json& base, const glm::dvec2& centre, double closing, std::int64_t swing) {
    // Starts from a real snapshot so that everything but the units stays as the scene knows it.
    // Ids restart at 900000 on each call, which lets the same unit be followed from one snapshot
    // to the next.
    Json snap = base;
    Json units = Json::array();
    const char* races[] = {"human", "dwarf", "elf", "orc", "devil"};
    std::int64_t id = 900000;
    for (int r = 0; r < 5; ++r) {
        const double a = r * 2.0 * 3.14159265358979 / 5.0;
        for (int k = 0; k < 6; ++k) {
            const double side = (k % 3 - 1.0) * 420.0;
            // k / 3 is an integer division giving rank 0 or 1, and k % 3 the place across it. With
            // closing 0, unit 4 of the first army stands at side 0 and distance 1700 + 520 = 2220,
            // straight along x.
            const double dist = 1700.0 - closing + (k / 3) * 520.0;
            // Only the front rank swings. The last unit of the first two armies is a hero, and
            // armor tiers run from 0 to 5 within each army.
            Json u = {{"id", id++},
                      {"race_id", races[r]},
                      {"owner_id", r},
                      {"team_id", r},
                      {"hp", 100},
                      {"x", centre.x + std::cos(a) * dist - std::sin(a) * side},
                      {"y", centre.y + std::sin(a) * dist + std::cos(a) * side},
                      {"attack_anim_seq", k < 3 ? swing : 0},
                      {"is_hero", k == 5 && r < 2},
                      {"hero_id", r == 0 ? "aegis_marshal" : "trailblazer"},
                      {"visual_loadout", {{"flat_tiers", {{"armor", k}}}}}};
            units.push_back(u);
        }
    }
    snap["units"] = units;
    return snap;
}

TEST(UnitPresentationRender, BotMatchUnitsWearBodiesStandFaceAndAnimate) {
    // The scene plays the harness's pinned match: on some seeds no unit walks
    // in the first 20 seconds.
    testing_scene::OffscreenMatchScene view;
    const auto opened = view.open(WIDTH, HEIGHT);
    if (opened == testing_scene::OffscreenMatchScene::Opened::no_gl) GTEST_SKIP() << "no GL here: " << view.error;
    ASSERT_EQ(opened, testing_scene::OffscreenMatchScene::Opened::ok) << view.error;
    engine::SceneTree& tree = view.tree;
    OfflineMatch3D* scene = view.scene;
    LocalMatchHost* host = view.host;
    UnitSync* units = scene->units();
    ASSERT_NE(units, nullptr);

    std::set<std::string> clips_seen;
    int walkers_checked = 0;
    int walkers_facing = 0;
    std::map<std::int64_t, glm::vec3> previous_target;
    // 600 frames of 1/30 s make 20 seconds of play.
    for (int frame = 0; frame < 600; ++frame) {
        tree.process_frame(FRAME);
        for (engine::Node3D* root : units->unit_roots()) {
            if (engine::AnimationPlayer* p = player_of(tree, root); p != nullptr && p->is_playing()) {
                clips_seen.insert(p->current_clip());
            }
            const std::int64_t id = root->meta_int("snapshot_unit_id", -1);
            const glm::vec3 target = root->meta_vec3("target_position");
            const auto prev = previous_target.find(id);
            const std::string clip = root->meta_string("motion_clip");
            if (prev != previous_target.end() && (clip == "walk" || clip == "run")) {
                glm::vec3 step = target - prev->second;
                step.y = 0.0f;
                // A target that has not moved gives a zero step, which has no direction and could
                // not be normalised. Height was dropped above because only the heading on the
                // ground is compared.
                if (glm::length(step) > 0.05f) {
                    const glm::vec3 forward = -glm::normalize(root->global_transform().basis[2]);
                    ++walkers_checked;
                    // A dot product of 0.7 allows about 45 degrees between the body's front and
                    // the step, leaving room for smoothed turns.
                    walkers_facing += glm::dot(forward, glm::normalize(step)) > 0.7f ? 1 : 0;
                }
            }
            // Stored whether or not the unit walks, so a step covers just one frame.
            previous_target[id] = target;
        }
    }
    const Json& last = scene->latest_snapshot();
    std::size_t living_in_match = 0;
    for (const Json& u : Dict::get_array(last, "units")) living_in_match += Dict::get_int(u, "hp", 0) > 0 ? 1 : 0;
    ASSERT_GT(living_in_match, 8u);
    // Units are built from the fog-filtered render copy: what the local player sees.
    std::set<std::int64_t> living;
    for (const Json& u : Dict::get_array(scene->render_snapshot(), "units")) {
        if (Dict::get_int(u, "hp", 0) > 0) living.insert(Dict::get_int(u, "id", -1));
    }
    // Keeps the loop below from passing on an empty set.
    ASSERT_GE(living.size(), 4u);
    for (std::int64_t id : living) {
        engine::Node3D* root = units->unit_node(id);
        ASSERT_NE(root, nullptr) << id;
        EXPECT_EQ(body_children(root), 1) << id;
        EXPECT_TRUE(units->contract().is_approved_unit_body_node(root->get_child_by_name("Body"), root->meta_string("race_id")));
    }
    // A root whose unit is gone is only left while its death plays.
    engine::Node3D* units_node = scene->world().unit_root();
    for (engine::Node3D* root : units_node->children()) {
        // What remains after this are roots without a living unit in the render copy, and they
        // must be dying.
        if (living.count(root->meta_int("snapshot_unit_id", -1)) == 1) continue;
        EXPECT_TRUE(root->meta_bool("death_visual_started")) << root->name();
        EXPECT_LT(scene->visual_time(), root->meta_real("death_until")) << root->name();
        EXPECT_EQ(root->meta_string("motion_clip"), "death") << root->name();
    }
    // Can be more than the living, because dying roots are still children here.
    EXPECT_GE(units_node->child_count(), living.size());
    // Feet on the ground: each root stands at the terrain height of where it is.
    for (engine::Node3D* root : units_node->children()) {
        const glm::dvec2 mu = scene->map_frame().mu_from_world(root->position());
        EXPECT_NEAR(root->position().y, scene->terrain_height_world(mu.x, mu.y), 0.08) << root->name();
    }
    // Enough samples for the share below to mean something. That share is in whole numbers: of 21
    // checked, more than 18 must face their way.
    ASSERT_GT(walkers_checked, 20);
    EXPECT_GT(walkers_facing, walkers_checked * 9 / 10) << walkers_facing << " of " << walkers_checked;
    EXPECT_EQ(clips_seen.count("Walking_Armed"), 1u);
    EXPECT_EQ(clips_seen.count("1H_Melee_Attack_Chop"), 1u);
    std::string all;
    for (const std::string& c : clips_seen) all += c + " ";
    std::printf("clips seen: %s; tick %lld; %zu living\n", all.c_str(), static_cast<long long>(Dict::get_int(last, "tick", 0)), living.size());

    // Five races' armies meeting in front of the camera.
    host->paused = true;
    const glm::dvec2 centre = scene->camera_rig().focus() + glm::dvec2(0.0, 2200.0);
    scene->camera_rig().set_zoom(0.6);
    scene->camera_rig().apply_camera_zoom_now();
    scene->camera_rig().focus_mu(scene->camera_rig().focus());
    // The bot match's units leave the field first: their deaths play out.
    Json gathering = meeting_snapshot(last, centre, 0.0, 0);
    gathering["tick"] = Dict::get_int(last, "tick", 0) + 1;
    scene->on_snapshot(gathering);
    // 70 frames are about 2.3 seconds, time for the old units' deaths to end.
    for (int f = 0; f < 70; ++f) tree.process_frame(FRAME);
    scene->on_snapshot(gathering);
    for (int step = 0; step < 8; ++step) {
        // The front ranks move in from 1700 to 1070 mu. The swing number changes once, at step 6,
        // so the picture is drawn 12 frames, or 0.4 seconds, after the blow begins.
        Json snap = meeting_snapshot(last, centre, step * 90.0, step >= 6 ? 1 : 0);
        snap["tick"] = Dict::get_int(last, "tick", 0) + step + 2;
        scene->on_snapshot(snap);
        for (int f = 0; f < 3; ++f) tree.process_frame(FRAME);
    }
    for (int f = 0; f < 6; ++f) tree.process_frame(FRAME);
    std::set<std::string> races;
    for (engine::Node3D* root : units->unit_roots()) races.insert(root->meta_string("race_id"));
    EXPECT_EQ(races.size(), 5u);
    // The devil's team cloth takes the accent shader; heroes light their crest.
    for (engine::Node3D* root : units->unit_roots()) {
        const engine::Node3D* body = root->get_child_by_name("Body");
        ASSERT_NE(body, nullptr);
        const bool accented = root->meta_string("race_id") == "devil" || root->meta_bool("unit_is_hero");
        // The default of -1 makes a missing count read as no accent, which fails for the six
        // devils and the two other heroes but passes for the rest.
        EXPECT_EQ(body->meta_int("team_accent_surface_count", -1) > 0, accented) << root->meta_string("asset_key");
        EXPECT_EQ(body->meta_string("authored_gear_runtime_contract"), "production_peons_v1_live_exact_socket");
    }
    // Five armies of six and nothing else: a leftover from the bot match would break the count.
    EXPECT_EQ(units->unit_roots().size(), 30u);
    const std::vector<std::uint8_t> px = view.draw();
    // Four bytes per pixel, as the indexing below relies on.
    ASSERT_EQ(px.size(), static_cast<std::size_t>(WIDTH) * HEIGHT * 4);
    // The armies stand out of the haze around the centre of the view.
    const std::size_t corner = 0;
    int drawn = 0;
    for (int y = HEIGHT / 4; y < HEIGHT * 3 / 4; ++y) {
        for (int x = WIDTH / 4; x < WIDTH * 3 / 4; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * WIDTH + x) * 4;
            // Compares the three colour channels with the picture's first pixel, which stands for
            // the background; the fourth byte is ignored. The bytes widen to int, so the
            // differences can be negative before abs.
            const int d = std::abs(px[i] - px[corner]) + std::abs(px[i + 1] - px[corner + 1]) + std::abs(px[i + 2] - px[corner + 2]);
            drawn += d > 40 ? 1 : 0;
        }
    }
    // The middle box holds 400 x 225 = 90000 pixels and the limit is 9000, so over a tenth of it
    // must differ from the background.
    EXPECT_GT(drawn, WIDTH * HEIGHT / 40);
    view.save_picture("units_five_races_meeting.png", px, "QV_WRITE_SCENE_DOCS");
}

}  // namespace
}  // namespace qv
