// The real match scene drawn offscreen while a tower's arrow is in flight
// over a melee in which every passive proc fires and an enemy falls under the
// local player's kill bounty. The snapshot is the scene's
// own, with a melee placed before one tower and the counters raised. With
// QV_WRITE_SCENE_DOCS=1 the picture also replaces the committed one under
// docs/screenshots/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dict.hpp"
#include "engine/render/renderer.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/units/combat_feedback.hpp"
#include "presentation/units/unit_sync.hpp"
#include "presentation/world/battlefield.hpp"
#include "offscreen_match_scene.hpp"
#include "tests/engine/render/render_test_support.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
constexpr int WIDTH = 960;
constexpr int HEIGHT = 540;
constexpr std::int64_t MELEE_ID = 900000;

const Json* first_of(const Json& list, const char* key, std::int64_t value) {
    for (const Json& item : list) {
        if (Dict::get_int(item, key, -1) == value) return &item;
    }
    return nullptr;
}

// Twelve units, six a side, facing each other in front of a tower; with
// `fired` every unit's proc counter of its index has risen by one, some are
// poisoned or stunned, and the tower's arrow is two ticks from its target.
Json staged(const Json& snapshot, const glm::dvec2& map_size, const Json& tower, const Json& own, const Json& enemy,
           bool fired) {
    Json out = snapshot;
    const double tx = Dict::get_real(tower, "x", 0.0);
    const double ty = Dict::get_real(tower, "y", 0.0);
    // Out of the plot sideways towards the map's middle and towards the
    // camera (map +y), so nothing stands between the view and the arc; the
    // enemies stand nearer the tower.
    const double dx = tx < map_size.x * 0.5 ? 0.5 : -0.5;
    const double dy = 0.866;
    Json units = Json::array();
    for (int i = 0; i < 12; ++i) {
        Json u = i < 6 ? own : enemy;
        const int slot = i % 6;
        const double along = 3900.0 + (i < 6 ? 600.0 : -600.0);
        const double across = (slot - 2.5) * 850.0;
        u["id"] = MELEE_ID + i;
        u["x"] = tx + dx * along - dy * across;
        u["y"] = ty + dy * along + dx * across;
        u["hp"] = 100;
        u["attack_anim_seq"] = 0;
        const std::string proc(CombatFeedback::PASSIVE_PROC_SEQUENCE_FIELDS[static_cast<std::size_t>(slot)]);
        u[proc] = fired ? 1 : 0;
        u["poisoned"] = fired && slot == 3;
        u["stunned"] = fired && slot == 2;
        units.push_back(u);
    }
    // One more enemy falls to the local player between the two snapshots.
    if (!fired) {
        Json fallen = enemy;
        fallen["id"] = MELEE_ID + 12;
        fallen["x"] = tx + dx * 3000.0 + dy * 1400.0;
        fallen["y"] = ty + dy * 3000.0 - dx * 1400.0;
        fallen["hp"] = 100;
        units.push_back(fallen);
    }
    out["units"] = units;
    for (Json& player : out["players"]) {
        if (Dict::get_int(player, "id", -1) == Dict::get_int(own, "owner_id", -2)) {
            player["kills"] = Dict::get_int(player, "kills", 0) + (fired ? 1 : 0);
        }
    }
    for (Json& b : out["barricades"]) {
        if (Dict::get_int(b, "id", -1) != Dict::get_int(tower, "id", -2)) continue;
        b["tower_arrow_ticks_total"] = fired ? 5 : 0;
        b["tower_arrow_ticks_remaining"] = fired ? 3 : 0;
        b["tower_arrow_target_unit_id"] = fired ? MELEE_ID + 8 : -1;
    }
    return out;
}

TEST(OfflineMatch3DCombatRender, ATowerArrowFliesOverAMeleeOfProcFlashes) {
    testing_scene::OffscreenMatchScene s;
    const auto opened = s.open(WIDTH, HEIGHT);
    if (opened == testing_scene::OffscreenMatchScene::Opened::no_gl) GTEST_SKIP() << "no GL here: " << s.error;
    ASSERT_EQ(opened, testing_scene::OffscreenMatchScene::Opened::ok) << s.error;
    LocalMatchHost* host = s.host;
    engine::SceneTree& tree = s.tree;
    OfflineMatch3D* scene = s.scene;
    for (int frame = 0; frame < 20; ++frame) tree.process_frame(1.0 / 60.0);
    host->paused = true;

    const Json base = scene->latest_snapshot();
    const std::int64_t human = host->human_player_id;
    // The own tower nearest the map's middle: the melee stands outside the plot.
    const glm::dvec2 middle = scene->map_frame().map_size_mu * 0.5;
    const Json* tower = nullptr;
    double best = 0.0;
    for (const Json& b : Dict::get_array(base, "barricades")) {
        if (Dict::get_string(b, "structure_kind", "") != "tower" || Dict::get_int(b, "player_id", -1) != human) continue;
        const double d = std::hypot(Dict::get_real(b, "x", 0) - middle.x, Dict::get_real(b, "y", 0) - middle.y);
        if (tower == nullptr || d < best) {
            tower = &b;
            best = d;
        }
    }
    ASSERT_NE(tower, nullptr);
    const Json* own = first_of(Dict::get_array(base, "units"), "owner_id", human);
    const Json* enemy = first_of(Dict::get_array(base, "units"), "owner_id", human == 0 ? 1 : 0);
    ASSERT_TRUE(own && enemy);
    const Json tower_record = *tower;
    const Json own_record = *own;
    const Json enemy_record = *enemy;
    scene->on_snapshot(staged(base, scene->map_frame().map_size_mu, tower_record, own_record, enemy_record, false));
    tree.process_frame(1.0 / 60.0);
    scene->on_snapshot(staged(base, scene->map_frame().map_size_mu, tower_record, own_record, enemy_record, true));

    UnitSync* units = scene->units();
    engine::Node3D* target = units->unit_node(MELEE_ID + 8);
    ASSERT_NE(target, nullptr);
    // Centre the view on the arrow's point of the sky: the ground point seen
    // behind it along the camera's look.
    Battlefield* field = scene->battlefield();
    engine::Node3D* tower_root = field->defenses().structure_node(Dict::get_int(tower_record, "id", -1));
    ASSERT_NE(tower_root, nullptr);
    engine::Node3D* arrow = field->shots().tower_shot_pulse_node(tower_root);
    ASSERT_NE(arrow, nullptr);
    const glm::vec3 launch = arrow->meta_vec3("tower_arrow_launch");
    const glm::vec3 sky = (launch + arrow->meta_vec3("tower_arrow_impact")) * 0.5f + glm::vec3(0.0f, 0.5f, 0.0f);
    auto* camera = tree.current_camera();
    ASSERT_NE(camera, nullptr);
    glm::vec3 look = -camera->global_transform().basis[2];
    look.y = 0.0f;
    look = glm::normalize(look);
    const double pitch = CameraRig::CAMERA_PITCH_DEG * 3.14159265358979323846 / 180.0;
    const float height = sky.y - static_cast<float>(target->global_position().y);
    // A little towards the melee, so that most of it is in the picture.
    const glm::vec3 ground = sky + look * static_cast<float>(height / std::tan(pitch)) +
                             (target->global_position() - launch) * glm::vec3(0.3f, 0.0f, 0.3f);
    scene->camera_rig().focus_mu(scene->map_frame().mu_from_world(ground));
    scene->camera_rig().set_zoom(0.46);
    scene->camera_rig().apply_camera_zoom_now();
    for (int frame = 0; frame < 3; ++frame) tree.process_frame(1.0 / 60.0);

    // The arrow is in the air between the tower and its target.
    EXPECT_TRUE(tower_root->meta_bool("tower_shot_pulse_active"));
    EXPECT_EQ(field->shots().tower_shot_pulse_node(tower_root), arrow);
    EXPECT_TRUE(arrow->is_visible_in_tree());
    const double progress = arrow->meta_real("tower_arrow_visual_progress");
    EXPECT_GT(progress, 0.4);
    EXPECT_LT(progress, 1.0);
    EXPECT_FALSE(scene->has_meta("base_asset_contract_fatal"));
    // Every proc fired on its side of the melee; the markers stand.
    int flashes = 0;
    for (int i = 0; i < 12; ++i) {
        engine::Node3D* root = units->unit_node(MELEE_ID + i);
        ASSERT_NE(root, nullptr);
        const std::string proc(CombatFeedback::PASSIVE_PROC_IDS[static_cast<std::size_t>(i % 6)]);
        flashes += root->meta_bool(proc + "_proc_flash_active", false) ? 1 : 0;
    }
    EXPECT_EQ(flashes, 12);
    // The fallen enemy plays its death under the local player's bounty.
    engine::Node3D* fallen = units->unit_node(MELEE_ID + 12);
    ASSERT_NE(fallen, nullptr);
    EXPECT_TRUE(fallen->meta_bool("death_visual_started"));
    EXPECT_EQ(units->reactions().pending_human_kill_popups(), 0);
    engine::Node3D* popup = scene->world().world_root()->get_child_by_name("KillBountyPopup");
    ASSERT_NE(popup, nullptr);
    EXPECT_GT(popup->global_position().y, fallen->global_position().y + 2.1f);
    EXPECT_TRUE(units->unit_node(MELEE_ID + 3)->meta_bool("poison_status_marker_active"));
    EXPECT_TRUE(units->unit_node(MELEE_ID + 2)->meta_bool("stun_status_marker_active"));

    s.renderer.render(tree, glm::ivec2(WIDTH, HEIGHT));
    std::vector<std::uint8_t> px;
    ASSERT_TRUE(engine::Renderer::read_pixels(glm::ivec2(WIDTH, HEIGHT), px));
    engine::render_test::save_picture("combat_tower_arrow_and_procs.png", WIDTH, HEIGHT, px, "QV_WRITE_SCENE_DOCS");
    // The arrow and the crit flashes are on screen, the crit's warm glow where it projects.
    const glm::vec2 viewport(WIDTH, HEIGHT);
    const glm::vec2 at = camera->unproject_position(arrow->global_position(), viewport);
    EXPECT_TRUE(at.x > 0 && at.x < WIDTH && at.y > 0 && at.y < HEIGHT) << at.x << "," << at.y;
    // The proc flashes on screen glow in their colours where they project.
    int shown = 0;
    int glowing = 0;
    for (int i = 0; i < 12; ++i) {
        const std::size_t proc = static_cast<std::size_t>(i % 6);
        engine::Node3D* flash =
            units->unit_node(MELEE_ID + i)->get_child_by_name(CombatFeedback::PASSIVE_PROC_FLASH_NODE_NAMES[proc]);
        ASSERT_NE(flash, nullptr);
        const glm::vec2 p = camera->unproject_position(flash->global_position(), viewport);
        if (p.x < 8 || p.y < 8 || p.x >= WIDTH - 8 || p.y >= HEIGHT - 8) continue;
        ++shown;
        bool glow = false;
        for (int y = static_cast<int>(p.y) - 8; y <= static_cast<int>(p.y) + 8 && !glow; ++y) {
            for (int x = static_cast<int>(p.x) - 8; x <= static_cast<int>(p.x) + 8 && !glow; ++x) {
                const std::size_t k = (static_cast<std::size_t>(y) * WIDTH + x) * 4;
                const int hi = std::max({px[k], px[k + 1], px[k + 2]});
                const int lo = std::min({px[k], px[k + 1], px[k + 2]});
                glow = hi > 190 && hi - lo > 90;
            }
        }
        glowing += glow ? 1 : 0;
    }
    EXPECT_GE(shown, 4);
    // The pulverize ring at the feet and the pale reflect bubble may read dimmer.
    EXPECT_GE(glowing, shown / 2 + 1);
}

}  // namespace
}  // namespace qv
