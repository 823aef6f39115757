// Motion between snapshots, walk facing, attack targets and contact timing.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/animation_player.hpp"
#include "tests/presentation/units/unit_test_fixture.hpp"

namespace qv {
namespace {

using testing_units::UnitFixture;
using testing_units::unit_record;

// Checks what a unit's motion works out as snapshots arrive: speed and clip from the distance
// covered, the heading it walks with, the moment a swing lands and the target it turns to. The
// small cases hand positions straight to the motion object, while the last one feeds whole
// snapshots and reads the results from the root's metadata. The tick and the visual clock live in
// the fixture, so they must be set before the call that uses them. A model's front is its local
// -Z, which is why the third basis column is negated.
glm::vec3 facing(const engine::Node3D* root) { return -glm::normalize(root->global_transform().basis[2]); }

TEST(UnitMotion, SpeedVelocityAndTheMotionThreshold) {
    UnitFixture f;
    engine::Node3D* root = f.tree.create<engine::Node3D>("Peon_human");
    f.units->add_child(root);
    UnitMotion& m = f.sync->motion();
    f.snapshot = {{"tick", 10}};
    // The first call only lays the baseline: the tick is read from the fixture's snapshot, and the
    // next call measures distance and elapsed ticks against this one.
    m.update_unit_motion(1, root, glm::vec3(0.0f), Json::object());
    f.snapshot = {{"tick", 13}};
    m.update_unit_motion(1, root, glm::vec3(0.3f, 0.0f, 0.0f), Json::object());
    EXPECT_EQ(root->meta_int("motion_elapsed_ticks"), 3);
    // 0.3 world units in 3 ticks give a speed of 1.0, so a tick counts as 1/30 of a second.
    EXPECT_NEAR(root->meta_real("motion_speed_world_per_sec"), 1.0, 1e-6);
    EXPECT_NEAR(root->meta_vec3("motion_velocity_world_per_sec").x, 1.0f, 1e-6);
    EXPECT_EQ(root->meta_string("motion_clip"), "walk");
    // Exactly 0.045 is standing; 0.046 is moving.
    f.snapshot = {{"tick", 14}};
    // Distance counts from the position passed in the call before: 0.345 - 0.3 = 0.045 in one
    // tick.
    m.update_unit_motion(1, root, glm::vec3(0.345f, 0.0f, 0.0f), Json::object());
    EXPECT_EQ(root->meta_string("motion_clip"), "idle");
    f.snapshot = {{"tick", 15}};
    m.update_unit_motion(1, root, glm::vec3(0.391f, 0.0f, 0.0f), Json::object());
    EXPECT_EQ(root->meta_string("motion_clip"), "walk");
}

// The heading is remembered on the root as walk_facing_dir, so the order of the calls matters:
// each turn starts from the result of the one before.
TEST(UnitMotion, WalkFacingTakesHardTurnsAtOnceAndSmoothsTheRest) {
    UnitFixture f;
    engine::Node3D* root = f.tree.create<engine::Node3D>("Peon_human");
    UnitMotion& m = f.sync->motion();
    EXPECT_TRUE(glm::all(glm::epsilonEqual(m.smoothed_unit_walk_direction(root, {2, 0, 0}), glm::vec3(1, 0, 0), 1e-6f)));
    // 90 degrees: at once.
    EXPECT_TRUE(glm::all(glm::epsilonEqual(m.smoothed_unit_walk_direction(root, {0, 0, 1}), glm::vec3(0, 0, 1), 1e-6f)));
    // 60 degrees: 0.58 of the way, normalised.
    const glm::vec3 sixty(std::sin(1.0471976f), 0.0f, std::cos(1.0471976f));
    // Before normalising this is about (0.502, 0, 0.71), a heading some 35 degrees from the old
    // one instead of the full 60.
    const glm::vec3 want = glm::normalize(glm::vec3(0, 0, 1) + (sixty - glm::vec3(0, 0, 1)) * 0.58f);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(m.smoothed_unit_walk_direction(root, sixty), want, 1e-6f)));
    // A null direction changes nothing.
    EXPECT_TRUE(glm::all(glm::epsilonEqual(m.smoothed_unit_walk_direction(root, {0, 0, 0}), glm::vec3(0), 1e-6f)));
    // The zero answer is not stored, so the next turn still has a usable heading to start from.
    EXPECT_TRUE(glm::all(glm::epsilonEqual(root->meta_vec3("walk_facing_dir"), want, 1e-6f)));
}

TEST(UnitMotion, ContactDelayBounds) {
    struct Row {
        const char* clip;
        double length;
        double delay;
        double window;
    };
    // The delay is the clip's length times its contact fraction, with a floor: 1.0 x 0.5 gives
    // 0.5, but 0.1 x 0.5 = 0.05 is raised to 0.16. An unlisted name uses 0.44, and a length of
    // zero falls back to 0.54.
    const Row rows[] = {
        {"1H_Melee_Attack_Chop", 1.0, 0.5, 0.92},
        {"1H_Melee_Attack_Stab", 2.0, 0.88, 1.2},
        {"1H_Melee_Attack_Chop", 0.1, 0.16, 0.92},
        {"Unlisted", 1.0, 0.44, 0.92},
        {"1H_Melee_Attack_Chop", 0.0, 0.54, 0.92},
    };
    UnitFixture f;
    for (const Row& r : rows) {
        EXPECT_NEAR(UnitMotion::contact_delay_for_length(r.length, UnitMotion::attack_contact_fraction(r.clip)), r.delay, 1e-9)
            << r.clip << " " << r.length;
        // Scheduled on a body whose player has the clip at that length.
        engine::Node3D* root = f.tree.create<engine::Node3D>("Peon_human");
        auto* body = f.tree.create<engine::Node3D>("Body");
        auto* player = f.tree.create<engine::AnimationPlayer>();
        // The zero-length row gets a player without the clip, so scheduling has to reach the same
        // 0.54 fallback from a failed lookup.
        if (r.length > 0.0) player->add_clip(std::make_shared<engine::AnimationClip>(r.clip, static_cast<float>(r.length)));
        body->add_child(player);
        root->add_child(body);
        root->set_meta("animation_player_node", player->handle());
        f.units->add_child(root);
        f.ctx.visual_time = 10.0;
        f.sync->motion().schedule_attack_contact_window(root, r.clip);
        // Both times are absolute on the visual clock: the first row lands at 10.5 and stays in
        // its attack until 10.92.
        EXPECT_NEAR(root->meta_real("attack_flash_at"), 10.0 + r.delay, 1e-9) << r.clip;
        EXPECT_NEAR(root->meta_real("attack_until"), 10.0 + r.window, 1e-9) << r.clip;
    }
}

TEST(UnitMotion, AttackTargetsAndFacing) {
    UnitFixture f;
    // Attacker 1 (owner 0) at the origin; an enemy unit and an enemy garage at
    // the same distance: the unit, listed first, wins; an ally is passed over.
    Json attacker = unit_record(1, "human", 0, 0, 0);
    attacker["target_unit_id"] = 99;  // dead or missing: the nearest opposing candidate instead
    const Json snap = {{"tick", 5},
                       {"units", {attacker, unit_record(2, "orc", 1, 0, 1000), unit_record(3, "human", 0, 0, 200)}},
                       {"bases", {{{"player_id", 2}, {"x", 1000}, {"y", 0}}}}};
    f.feed(snap);
    engine::Node3D* root = f.sync->unit_node(1);
    ASSERT_NE(root, nullptr);
    UnitMotion& m = f.sync->motion();
    auto t = m.attack_target_world_position(attacker, glm::vec3(0.0f), glm::vec3(0.0f));
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->source, "nearest_enemy_unit");
    // 500 mu make one world unit and snapshot y becomes world z, so the enemy at 1000 stands at
    // 2.0. The nearer ally would have given 0.4.
    EXPECT_NEAR(t->position.z, 2.0f, 1e-6);
    // Named and living: the target unit itself.
    attacker["target_unit_id"] = 2;
    EXPECT_EQ(m.attack_target_world_position(attacker, glm::vec3(0.0f), glm::vec3(0.0f))->source, "target_unit_id");
    // No team information: any other owner opposes.
    EXPECT_TRUE(UnitMotion::is_opposing_snapshot_owner(0, -1, 1, -1));
    // Sharing a team overrides having different owners. In the next case a negative owner opposes
    // nobody, even though the teams differ.
    EXPECT_FALSE(UnitMotion::is_opposing_snapshot_owner(0, 3, 1, 3));
    EXPECT_FALSE(UnitMotion::is_opposing_snapshot_owner(0, 0, -1, 1));

    // A new swing faces the target and schedules its contact from the real clip.
    attacker["attack_anim_seq"] = 1;
    Json next = snap;
    next["tick"] = 6;
    // The snapshot holds its own copy of the attacker, so the new target and swing number have to
    // be written back into it.
    next["units"][0] = attacker;
    f.ctx.visual_time = 1.0;
    f.feed(next);
    EXPECT_EQ(root->meta_string("motion_clip"), "attack_melee");
    EXPECT_EQ(root->meta_string("attack_contact_clip"), "1H_Melee_Attack_Chop");
    EXPECT_EQ(root->meta_string("attack_target_source"), "target_unit_id");
    EXPECT_NEAR(facing(root).z, 1.0f, 1e-4);
    auto* player = dynamic_cast<engine::AnimationPlayer*>(f.tree.get(root->meta_node("animation_player_node")));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->current_clip(), "1H_Melee_Attack_Chop");
    const double at = root->meta_real("attack_flash_at");
    // Later than the clock's 1.0 plus the 0.16 floor, so the delay came from a real clip length.
    EXPECT_GT(at, 1.16);
    // The flash comes at contact, once.
    f.ctx.visual_time = at;
    m.maybe_spawn_attack_flash(root);
    EXPECT_TRUE(root->meta_bool("attack_flash_spawned"));
    EXPECT_TRUE(root->meta_bool("attack_flash_active"));

    // Standing, an order point within 0.02 and nobody to fight: no target.
    Json lone = unit_record(5, "elf", 4, 0, 0);
    lone["has_move_order"] = true;
    lone["order_x"] = 5;
    lone["order_y"] = 0;
    // A fresh fixture is needed: the first one still holds units and a base that owner 4 would
    // find as enemies. The order point is 5 mu away, or 0.01 world units.
    UnitFixture g;
    g.feed({{"units", {lone}}});
    engine::Node3D* lone_root = g.sync->unit_node(5);
    g.sync->motion().update_attack_target_meta(lone_root, lone, glm::vec3(0.0f), glm::vec3(0.0f));
    EXPECT_FALSE(lone_root->has_meta("attack_target_position"));
    EXPECT_EQ(lone_root->meta_string("attack_target_source"), "");
}

}  // namespace
}  // namespace qv
