// Clip choice, variant picks, playback speed, the procedural pose fallback
// and the attack flash.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/animation_player.hpp"
#include "presentation/units/animation_state_tree.hpp"
#include "tests/presentation/units/unit_test_fixture.hpp"

namespace qv {
namespace {

using testing_units::UnitFixture;

// The rows fix the order of the choices: a stun beats movement, movement beats having a target,
// and a standing unit guards when it has a target or a running cooldown. Zero hp cancels the
// guard, while a unit without an hp field is not taken for dead. The step from walk to run lies at
// 1.35 inclusive, so 1.3499 still walks.
TEST(UnitAnimation, SemanticClipChoice) {
    struct Row {
        Json unit;
        bool moving;
        double speed;
        const char* clip;
    };
    const Row rows[] = {
        {{{"stunned", true}}, true, 2.0, "hit"},
        {{{"target_unit_id", 4}}, false, 0.0, "guard"},
        {{{"attack_cooldown", 3}}, false, 0.0, "guard"},
        {{{"target_unit_id", 4}, {"hp", 0}}, false, 0.0, "idle"},
        {Json::object(), false, 0.0, "idle"},
        {{{"target_unit_id", 4}}, true, 1.35, "run"},
        {Json::object(), true, 1.3499, "walk"},
    };
    for (const Row& r : rows) EXPECT_EQ(UnitAnimation::clip_for_unit(r.unit, r.moving, r.speed), r.clip) << r.unit.dump();
}

// A finished unit root of the race under `Units`.
engine::Node3D* finished_root(UnitFixture& f, const char* race) {
    // The root is put under the units node before it is finished. Callers then reach its player
    // through the animation_player_node handle in the root's metadata.
    engine::Node3D* root = f.sync->build_unit_visual(race, Json::object(), false, 0);
    f.units->add_child(root);
    f.sync->finishing().finish_unit_visual(root, race, Json::object());
    return root;
}

// A unit root whose body carries a player with exactly these clips.
engine::Node3D* root_with_clips(UnitFixture& f, const char* race, std::initializer_list<const char*> clips) {
    engine::Node3D* root = finished_root(f, race);
    auto* player = dynamic_cast<engine::AnimationPlayer*>(f.tree.get(root->meta_node("animation_player_node")));
    // The packaged clips are cleared first so that only the listed names can be found. Swap them
    // before asking for a clip, since the lookup caches its answers per root and does not notice
    // later additions.
    for (const std::string& n : player->clip_names()) player->remove_clip(n);
    for (const char* c : clips) player->add_clip(std::make_shared<engine::AnimationClip>(c, 1.0f));
    return root;
}

TEST(UnitAnimation, VariantPicksWalkThroughTheirListsFromAPerUnitSeed) {
    UnitFixture f;
    UnitAnimation& a = f.sync->animation();
    engine::Node3D* human = root_with_clips(f, "human", {"1H_Melee_Attack_Stab", "1H_Melee_Attack_Slice_Horizontal", "Idle"});
    const std::int64_t first_swing = 0;
    human->set_meta("attack_anim_seq", first_swing);
    // With unit 7, sequence 0 gives the stab and sequence 1 the horizontal slice, so the swing
    // changes as the counter moves on. Variants the player has no clip for are not answered.
    EXPECT_EQ(a.unit_variant_clip_hint(7, human, "attack_melee"), "1H_Melee_Attack_Stab");
    human->set_meta("attack_anim_seq", std::int64_t{1});
    EXPECT_EQ(a.unit_variant_clip_hint(7, human, "attack_melee"), "1H_Melee_Attack_Slice_Horizontal");
    // Without any real variant the semantic itself is answered.
    EXPECT_EQ(a.unit_variant_clip_hint(7, human, "hit"), "hit");
    // The player does have a clip called Idle, but the answer is the hint "idle" itself, so
    // turning it into a clip name is left to the later lookup.
    EXPECT_EQ(a.unit_variant_clip_hint(7, human, "idle"), "idle");

    // The packaged body swings its armed chop and plays its armed clips.
    engine::Node3D* dwarf = finished_root(f, "dwarf");
    // Four swings in a row give the same chop, so on this body the sequence number does not change
    // the attack.
    for (std::int64_t seq = 0; seq < 4; ++seq) {
        dwarf->set_meta("attack_anim_seq", seq);
        EXPECT_EQ(a.unit_variant_clip_hint(3, dwarf, "attack_melee"), "1H_Melee_Attack_Chop");
    }
    EXPECT_EQ(a.unit_variant_clip_hint(3, dwarf, "idle"), "Idle_Armed");
    EXPECT_EQ(a.unit_variant_clip_hint(3, dwarf, "guard"), "Idle_Armed");
    EXPECT_EQ(a.unit_variant_clip_hint(3, dwarf, "walk"), "Walking_Armed");
    // Not every hint has an armed clip: block and hit answer with the general names.
    EXPECT_EQ(a.unit_variant_clip_hint(3, dwarf, "block"), "Block");
    EXPECT_EQ(a.unit_variant_clip_hint(3, dwarf, "hit"), "Hit_A");

    // A devil without the armed attack picks from the general list.
    engine::Node3D* devil = root_with_clips(f, "devil", {"1H_Melee_Attack_Slice_Diagonal"});
    EXPECT_EQ(a.unit_variant_clip_hint(0, devil, "attack_melee"), "1H_Melee_Attack_Slice_Diagonal");
    // variants_for takes only the hint and the race, so it lists names whether or not a body has
    // the clips. Picking a real one is the work of unit_variant_clip_hint.
    EXPECT_EQ(UnitAnimation::variants_for("attack_melee", "devil").size(), 4u);
    EXPECT_EQ(UnitAnimation::variants_for("attack_melee", "elf")[1], "1H_Melee_Attack_Stab");
}

TEST(UnitAnimation, WalkAndRunSpeedFollowTheGroundSpeed) {
    engine::SceneTree tree;
    auto* root = tree.create<engine::Node3D>("Peon_human");
    struct Row {
        const char* clip;
        double speed;
        double scale;
    };
    // The walk plays at 1.0 at a speed of 0.89 and is held between 0.65 and 1.55: 0.445 is half
    // that speed but expects 0.65, not 0.5. A speed near zero expects 1.0 instead of the lower
    // limit. The run divides by 4.55 and is held between 0.3 and 3.0, so 20.0, which would give
    // about 4.4, expects 3.0. Other clips ignore the ground speed.
    const Row rows[] = {
        {"walk", 0.445, 0.65}, {"walk", 0.89, 1.0}, {"walk", 3.0, 1.55}, {"walk", 0.005, 1.0},
        {"run", 2.0, 2.0 / 4.55}, {"run", 0.5, 0.3}, {"run", 20.0, 3.0}, {"attack_melee", 2.0, 1.0},
    };
    for (const Row& r : rows) {
        root->set_meta("motion_clip", r.clip);
        root->set_meta("motion_speed_world_per_sec", r.speed);
        EXPECT_NEAR(UnitAnimation::unit_animation_speed_scale(root, r.clip), r.scale, 1e-9) << r.clip << " " << r.speed;
    }
}

TEST(UnitAnimation, PlayingSetsLoopModeSpeedAndRestartsOnlyWhenForced) {
    UnitFixture f;
    UnitAnimation& a = f.sync->animation();
    engine::Node3D* root = finished_root(f, "orc");
    auto* player = dynamic_cast<engine::AnimationPlayer*>(f.tree.get(root->meta_node("animation_player_node")));
    ASSERT_NE(player, nullptr);
    root->set_meta("motion_clip", "walk");
    // This is the walk speed whose scale is held at the lower limit, 0.65. The scale follows the
    // "walk" in motion_clip, although the clip played is named Walking_Armed.
    root->set_meta("motion_speed_world_per_sec", 0.445);
    a.play_unit_clip(root, "Walking_Armed");
    EXPECT_EQ(player->current_clip(), "Walking_Armed");
    EXPECT_EQ(player->loop_mode("Walking_Armed"), engine::LoopMode::linear);
    EXPECT_NEAR(player->speed_scale(), 0.65, 1e-6);
    EXPECT_TRUE(UnitAnimation::motion_real_clip_available(root, "walk"));
    player->advance(0.3f);
    a.play_unit_clip(root, "Walking_Armed");  // keeps running
    // The clip advanced by 0.3 * 0.65 = 0.195. A restart on the second, unforced call would have
    // put the position back to 0.
    EXPECT_NEAR(player->current_position(), 0.3f * 0.65f, 1e-4);
    root->set_meta("motion_clip", "attack_melee");
    a.play_unit_clip(root, "1H_Melee_Attack_Chop", true);
    EXPECT_EQ(player->current_clip(), "1H_Melee_Attack_Chop");
    // An attack plays once and stops, while the walk above loops.
    EXPECT_EQ(player->loop_mode("1H_Melee_Attack_Chop"), engine::LoopMode::none);
    EXPECT_NEAR(player->current_position(), 0.0f, 1e-6);
    // A hint the body has nothing for falls back to its idle clip, still real.
    root->set_meta("motion_clip", "sleep");
    a.play_unit_clip(root, "sleep");
    EXPECT_EQ(player->current_clip(), "Idle_Armed");
    EXPECT_TRUE(UnitAnimation::motion_real_clip_available(root, "sleep"));
}

TEST(UnitAnimation, ABlendTreeStateWinsOverThePlayerClip) {
    // The tree offers the walk and the armed idle; the body's player has its
    // packaged clips. A state named by the hint, or by the clip the hint
    // resolves to, plays through the tree; anything else falls back to the player.
    struct Case {
        const char* hint;
        bool force_restart;
        bool has_playback;
        const char* tree_state;  // "" when the tree must be off
        const char* player_clip;
        // Counts forced starts only: reaching a state without force leaves it at 0, so just the
        // case with force_restart expects 1.
        int starts;
    };
    const Case cases[] = {
        {"Walking_Armed", false, true, "Walking_Armed", "Walking_Armed", 0},
        {"Walking_Armed", true, true, "Walking_Armed", "Walking_Armed", 1},
        {"sleep", false, true, "Idle_Armed", "Idle_Armed", 0},  // resolved to the idle clip
        {"1H_Melee_Attack_Chop", false, true, "", "1H_Melee_Attack_Chop", 0},
        {"Walking_Armed", false, false, "", "Walking_Armed", 0},
    };
    for (const Case& c : cases) {
        // Each case needs its own fixture, because the start count, the active flag and the cached
        // lookups would otherwise carry over.
        UnitFixture f;
        UnitAnimation& a = f.sync->animation();
        engine::Node3D* root = finished_root(f, "orc");
        auto* player = dynamic_cast<engine::AnimationPlayer*>(f.tree.get(root->meta_node("animation_player_node")));
        ASSERT_NE(player, nullptr);
        auto* blend = f.tree.create<AnimationStateTree>();
        // The tree drives the body's own player, which is why player_clip is expected to change
        // even when the tree does the playing.
        blend->player = player->handle();
        // The chop is left out on purpose of the states, so that hint has to fall through to the
        // player.
        blend->states = {{"Walking_Armed", "Walking_Armed"}, {"Idle_Armed", "Idle_Armed"}};
        blend->has_playback = c.has_playback;
        root->get_child_by_name("Body")->add_child(blend);
        // The root was finished before this tree existed, so its handle is written into the
        // metadata by hand.
        root->set_meta("animation_tree_node", blend->handle());
        root->set_meta("motion_clip", "walk");
        root->set_meta("motion_speed_world_per_sec", 0.445);
        a.play_unit_clip(root, c.hint, c.force_restart);
        // The std::string is needed because comparing the const char* with "" would compare
        // addresses.
        const bool through_tree = std::string(c.tree_state).size() > 0;
        EXPECT_EQ(blend->active, through_tree) << c.hint;
        if (through_tree) {
            EXPECT_EQ(blend->current_state(), c.tree_state) << c.hint;
        }
        EXPECT_EQ(blend->start_count(), c.starts) << c.hint;
        EXPECT_EQ(player->current_clip(), c.player_clip) << c.hint;
        // Only the player's own branch sets the ground-speed scale.
        EXPECT_NEAR(player->speed_scale(), through_tree ? 1.0 : 0.65, 1e-6) << c.hint;
        // A clip played through the tree counts as real just as one played by the player, so this
        // holds in every case.
        EXPECT_TRUE(UnitAnimation::motion_real_clip_available(root, "walk")) << c.hint;
    }
}

TEST(UnitAnimation, PoseFallbackTableForABodyWithoutClips) {
    UnitFixture f;
    UnitAnimation& a = f.sync->animation();
    // The empty list leaves the body with a player but no clips, which is the condition for posing
    // it by hand.
    engine::Node3D* root = root_with_clips(f, "elf", {});
    engine::Node3D* body = root->get_child_by_name("Body");
    const engine::Transform3D base = body->transform();
    // Poses are built on this stored base and not on the body's current transform. Without it the
    // offsets of one call would pile up on those of the last.
    body->set_meta("pose_base_transform", UnitNodeQueries::transform_to_json(base));
    // A dead unit lies at 58 degrees about x, 14 about z, 0.34 below its base.
    root->set_meta("motion_clip", "death");
    a.apply_unit_pose_fallback(root, 0.1);
    const float deg = 3.14159265f / 180.0f;
    // The rotation is multiplied on the right of the base basis, so the body tilts about its own
    // axes, while the drop of 0.34 is added to the origin directly.
    const engine::Transform3D want{base.basis * engine::basis_from_euler(glm::vec3(58.0f * deg, 0.0f, 14.0f * deg)),
                                   base.origin + glm::vec3(0.0f, -0.34f, 0.0f)};
    EXPECT_TRUE(body->transform().is_equal_approx(want, 1e-4f));
    EXPECT_FALSE(UnitAnimation::motion_real_clip_available(root, "death"));
    // The phase starts from nothing and moves on by 0.3 in a step of 0.1, which is 3 per second
    // for a dead unit.
    EXPECT_NEAR(root->meta_real("pose_phase"), 0.3, 1e-9);
    // Walking bobs with the phase: 9.5 per second.
    root->set_meta("motion_clip", "walk");
    // Without this reset the walk would start from 0.3 and end at 1.25 instead of 0.95.
    root->set_meta("pose_phase", 0.0);
    a.apply_unit_pose_fallback(root, 0.1);
    EXPECT_NEAR(root->meta_real("pose_phase"), 0.95, 1e-9);
    // The expected height is 0.055 * sin(0.95), about 0.045 above the base. Measuring from the
    // base also shows that nothing is left of the death pose's drop.
    EXPECT_NEAR(body->transform().origin.y - base.origin.y, 0.055 * std::sin(0.95), 1e-5);
    // A body that has the clip is not posed.
    engine::Node3D* real = finished_root(f, "elf");
    // Here motion_clip holds a clip name of the packaged body, so the fallback finds a real clip
    // and must leave the transform alone.
    real->set_meta("motion_clip", "Walking_Armed");
    const engine::Transform3D before = real->get_child_by_name("Body")->transform();
    a.apply_unit_pose_fallback(real, 0.1);
    EXPECT_TRUE(real->get_child_by_name("Body")->transform().is_equal_approx(before));
}

TEST(UnitAnimation, AttackFlashHangsOnTheWeaponSocketOrTheRootAndFades) {
    UnitFixture f;
    UnitAnimation& a = f.sync->animation();
    engine::Node3D* armed = finished_root(f, "human");
    a.spawn_attack_flash(armed);
    // The flash is reached through the handle kept on the unit root even when it hangs on the
    // socket deeper in the body.
    engine::Node3D* flash = f.tree.get(armed->meta_node("attack_flash_node"));
    ASSERT_NE(flash, nullptr);
    EXPECT_TRUE(flash->meta_bool("socket_attached"));
    EXPECT_EQ(flash->parent()->name(), "KvxGearSocket__weapon");
    EXPECT_NE(flash->get_child_by_name("AttackFlashSegment_4"), nullptr);
    EXPECT_NE(flash->get_child_by_name("AttackFlashImpact"), nullptr);

    engine::Node3D* bare = f.tree.create<engine::Node3D>("Peon_human");
    f.units->add_child(bare);
    a.spawn_attack_flash(bare);
    engine::Node3D* on_root = f.tree.get(bare->meta_node("attack_flash_node"));
    ASSERT_NE(on_root, nullptr);
    EXPECT_FALSE(on_root->meta_bool("socket_attached"));
    // This root has no body and so no weapon socket, which makes the root itself the parent and
    // leaves socket_attached false.
    EXPECT_EQ(on_root->parent(), bare);
    a.update_attack_flashes(bare, 0.12);
    // The flash grows with its age: after 0.12 the scale is 0.56 + 0.06 = 0.62.
    EXPECT_NEAR(on_root->scale().x, 0.56 + 0.5 * 0.12, 1e-5);
    // The steps add up to 0.25, by which time the flash is over. It must then clear the active
    // flag on the unit and leave its parent.
    a.update_attack_flashes(bare, 0.13);
    EXPECT_FALSE(bare->meta_bool("attack_flash_active"));
    EXPECT_EQ(on_root->parent(), nullptr);
}

}  // namespace
}  // namespace qv
