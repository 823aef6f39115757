/*
 * Steps garage animation and pulses frame by frame and checks which garages are updated, skipped
 * or hidden. On desktop a shown garage moves in each frame; on a phone one that is far and idle
 * waits for a shared half-second tick, unless it comes near or is hit. Results are read from
 * metadata on the garage root and from counters that describe the latest frame, not a running
 * total. Syncs start the hit, upgrade and destroy pulses, and later frames carry them to their
 * end.
 */
#include "presentation/structures/structure_effects.hpp"

#include <gtest/gtest.h>

#include "presentation/structures/garage_visuals.hpp"
#include "presentation/structures/tower_shots.hpp"
#include "../world/battlefield_fixture.hpp"

namespace qv {
namespace {

Json base_snapshot(std::int64_t hp, bool destroyed = false) {
    return Json{{"bases", Json::array({Json{{"player_id", 0}, {"x", 12000}, {"y", 12000}, {"hp", hp}, {"max_hp", 4200},
                                            {"destroyed", destroyed}, {"protected", false}}})}};
}

// Puts the visual clock under the test's control. frame() moves the clock first and then updates,
// so the update already sees the time at the end of its step.
struct EffectsFixture : testing::BattlefieldFixture {
    double now = 0.0;
    explicit EffectsFixture(bool mobile) : testing::BattlefieldFixture(mobile) {
        ctx().visual_time = [this] { return now; };
    }
    StructureEffects& effects() { return battlefield->effects(); }
    engine::Node3D* garage() { return battlefield->garages().base_node(0); }
    void frame(double delta) {
        now += delta;
        battlefield->update_structures(delta);
    }
};

TEST(StructureEffects, ThePhoneTickFiresEveryHalfSecondAndDesktopEveryFrame) {
    for (const bool mobile : {false, true}) {
        EffectsFixture f(mobile);
        std::vector<bool> fired;
        // Steps of 0.2 add up to 0.2, 0.4 and 0.6, so the phone fires on the third call. The count
        // then restarts at 0 instead of carrying the extra 0.1, which is why the next tick is the
        // sixth call and not the fifth.
        for (int i = 0; i < 6; ++i) fired.push_back(f.effects().mobile_distant_decor_animation_tick(0.2));
        const std::vector<bool> expected =
            mobile ? std::vector<bool>{false, false, true, false, false, true} : std::vector<bool>(6, true);
        EXPECT_EQ(fired, expected) << (mobile ? "phone" : "desktop");
        EXPECT_DOUBLE_EQ(f.effects().mobile_decor_animation_elapsed(), 0.0);
    }
}

TEST(StructureEffects, OnDesktopEveryShownGarageMovesEveryFrameAndNothingIsCounted) {
    EffectsFixture f(false);
    f.battlefield->sync_bases(base_snapshot(4200));
    engine::Node3D* root = f.garage();
    ASSERT_NE(root, nullptr);
    // Hidden model and great distance are what would throttle this garage on a phone; on desktop
    // neither may matter.
    root->set_meta("base_authored_glb_visible", false);
    root->set_meta("base_decor_distance_mu", 90000.0);
    const auto nodes = f.battlefield->garages().base_anim_nodes(root);
    ASSERT_FALSE(nodes.empty());
    for (int i = 0; i < 3; ++i) {
        const engine::Transform3D before = nodes[0]->transform();
        f.frame(0.2);
        EXPECT_NE(nodes[0]->transform().basis, before.basis) << i;
        EXPECT_TRUE(root->meta_bool("mobile_decor_animation_updated"));
        EXPECT_FALSE(root->meta_bool("mobile_decor_animation_throttled"));
    }
    EXPECT_EQ(f.effects().mobile_decor_animation_update_count(), 0);
    EXPECT_EQ(f.effects().mobile_decor_animation_skip_count(), 0);
    EXPECT_EQ(f.effects().mobile_inert_decor_effect_skip_count(), 0);
}

TEST(StructureEffects, AFarIdleGarageOnAPhoneMovesOnlyOnTheTickUntilItIsHit) {
    EffectsFixture f(true);
    f.battlefield->sync_bases(base_snapshot(4200));
    engine::Node3D* root = f.garage();
    root->set_meta("base_authored_glb_visible", false);
    root->set_meta("base_decor_distance_mu", 20000.0);
    std::vector<bool> updated;
    std::vector<std::int64_t> inert;
    for (int i = 0; i < 3; ++i) {
        f.frame(0.2);
        updated.push_back(root->meta_bool("mobile_decor_animation_updated"));
        inert.push_back(f.effects().mobile_inert_decor_effect_skip_count());
        EXPECT_TRUE(root->meta_bool("mobile_decor_animation_throttled"));
    }
    EXPECT_EQ(updated, (std::vector<bool>{false, false, true}));
    // The counter is per frame: 1 while the garage is skipped and 0 on the tick. The flag on the
    // root, checked next, is still true after that tick frame.
    EXPECT_EQ(inert, (std::vector<std::int64_t>{1, 1, 0}));
    EXPECT_TRUE(root->meta_bool("mobile_inert_decor_effects_skipped"));
    // A near radius that takes it in makes it near.
    f.effects().base_glb_visible_radius_mu = [] { return 25000.0; };
    f.frame(0.2);
    EXPECT_TRUE(root->meta_bool("mobile_decor_animation_updated"));
    EXPECT_FALSE(root->meta_bool("mobile_decor_animation_throttled"));
    // The radius goes back to its default, so the garage is far again and only the hit can explain
    // the updates that follow.
    f.effects().base_glb_visible_radius_mu = {};
    // Hit: busy, so animated and stepped every frame while the ring runs.
    f.battlefield->sync_bases(base_snapshot(3900));
    ASSERT_TRUE(root->meta_bool("structure_hit_pulse_active"));
    for (int i = 0; i < 3; ++i) {
        f.frame(0.1);
        EXPECT_EQ(f.effects().mobile_decor_animation_update_count(), 1) << i;
        EXPECT_TRUE(root->meta_bool("structure_hit_pulse_updated"));
        EXPECT_FALSE(root->meta_bool("mobile_decor_animation_throttled"));
    }
    // The ring is still active after 0.3 seconds and over after 0.4.
    f.frame(0.1);
    EXPECT_FALSE(root->meta_bool("structure_hit_pulse_active"));
}

TEST(StructureEffects, GarageUpgradePulsesAreCountedAndHeldBackUnderStartUpPressure) {
    EffectsFixture f(true);
    f.battlefield->sync_bases(base_snapshot(4200));
    // Damage state "damaged": the visual is rebuilt and pulses.
    f.battlefield->sync_bases(base_snapshot(2400));
    // Fetched only now, because the change to damaged replaced the node that the first sync built.
    engine::Node3D* root = f.garage();
    ASSERT_TRUE(root->meta_bool("base_upgrade_pulse_active"));
    engine::Node3D* pulse = root->get_child_by_name("BaseUpgradePulse");
    ASSERT_NE(pulse, nullptr);
    EXPECT_TRUE(pulse->meta_bool("mobile_geometry_budgeted"));
    f.frame(0.45);
    EXPECT_EQ(f.effects().mobile_base_upgrade_pulse_update_count(), 1);
    EXPECT_TRUE(root->meta_bool("base_upgrade_pulse_updated"));
    // Halfway through, the pulse has grown to 1.19 and risen 0.32 above its start at 1.02. After
    // 0.95 seconds in all, its node is gone as well as the flag.
    EXPECT_NEAR(pulse->scale().x, 1.19f, 1e-4);
    EXPECT_NEAR(pulse->position().y, 1.02f + 0.32f, 1e-4);
    f.frame(0.5);
    EXPECT_FALSE(root->meta_bool("base_upgrade_pulse_active"));
    EXPECT_FALSE(root->meta_bool("base_upgrade_pulse_updated"));
    EXPECT_EQ(root->get_child_by_name("BaseUpgradePulse"), nullptr);

    // Under start-up pressure no pulse node is made. The request is only noted on the root, with
    // its tier.
    f.effects().defers_startup_feedback = [] { return true; };
    f.effects().spawn_base_upgrade_pulse(root, 3);
    EXPECT_FALSE(root->meta_bool("base_upgrade_pulse_active"));
    EXPECT_TRUE(root->meta_bool("base_upgrade_pulse_deferred"));
    EXPECT_EQ(root->meta_int("base_upgrade_deferred_tier"), 3);
    EXPECT_EQ(root->get_child_by_name("BaseUpgradePulse"), nullptr);
}

TEST(StructureEffects, ADestroyedGarageHidesWhenItsRingEndsAndIsSkippedUntilAlive) {
    EffectsFixture f(false);
    f.battlefield->sync_bases(base_snapshot(4200));
    f.battlefield->sync_bases(base_snapshot(0, true));
    engine::Node3D* root = f.garage();
    ASSERT_TRUE(root->meta_bool("structure_destroy_pulse_active"));
    f.frame(0.5);
    EXPECT_TRUE(root->visible());
    f.frame(0.4);
    EXPECT_FALSE(root->visible());
    EXPECT_TRUE(root->meta_bool("structure_destroy_visual_complete"));
    // Cleared by hand so that any update would turn it true again; it stays false because a garage
    // whose destroy is complete is passed over.
    root->set_meta("mobile_decor_animation_updated", false);
    f.frame(0.2);
    EXPECT_FALSE(root->meta_bool("mobile_decor_animation_updated"));
    // Syncing the same destroyed state again must neither show the garage nor replay its ring;
    // only a living record does that.
    f.battlefield->sync_bases(base_snapshot(0, true));
    EXPECT_FALSE(f.garage()->visible());
    f.battlefield->sync_bases(base_snapshot(4200));
    EXPECT_TRUE(f.garage()->visible());
}

}  // namespace
}  // namespace qv
