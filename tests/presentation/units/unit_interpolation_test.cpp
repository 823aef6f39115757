// Gliding between snapshots: smoothing, extrapolation cap and catch-up cap.
#include <gtest/gtest.h>

#include "tests/presentation/units/unit_test_fixture.hpp"

namespace qv {
namespace {

using testing_units::UnitFixture;

TEST(UnitInterpolation, StepTowardsTheTarget) {
    struct Row {
        glm::vec3 velocity;
        float error;
        double delta;
        float moved;
    };
    const Row rows[] = {
        {{0, 0, 0}, 1.0f, 1.0 / 60.0, 0.2f},    // still: 12 per second of the way
        {{0, 0, 0}, 1.0f, 1.0 / 12.0, 1.0f},    // a long frame lands on the target
        {{0, 0, 0}, 1.0f, 0.5, 1.0f},
        {{0.01f, 0, 0}, 10.0f, 0.1, 2.401f},    // catch-up capped at 24 x 0.1, not 10 x 0.1 / 0.25
        {{2, 0, 0}, 0.1f, 0.1, 0.1f},           // never past the target
        {{1, 0, 0}, 0.0005f, 0.01, 0.0005f},
    };
    for (const Row& r : rows) {
        const glm::vec3 p = UnitInterpolation::step_towards(glm::vec3(0.0f), glm::vec3(r.error, 0, 0), r.velocity, r.delta);
        EXPECT_NEAR(p.x, r.moved, 1e-4) << r.error << " " << r.delta;
    }
}

TEST(UnitInterpolation, ExtrapolatesAlongTheVelocityForAtMostThreeTenths) {
    UnitFixture f;
    engine::Node3D* root = f.tree.create<engine::Node3D>("Peon_human");
    f.units->add_child(root);
    root->set_meta("target_position", glm::vec3(1.0f, 0.0f, 0.0f));
    root->set_meta("motion_velocity_world_per_sec", glm::vec3(2.0f, 0.0f, 0.0f));
    root->set_meta("motion_snapshot_received_at", 4.5);
    f.ctx.visual_time = 5.0;
    EXPECT_NEAR(f.sync->interpolation().extrapolated_target(root).x, 1.6f, 1e-6);
    f.ctx.visual_time = 4.6;
    EXPECT_NEAR(f.sync->interpolation().extrapolated_target(root).x, 1.2f, 1e-5);
    // A hidden root is put on its target at once; a root without metas stays put.
    root->set_visible(false);
    f.sync->interpolation().update_unit_interpolation(1.0 / 60.0, {root});
    EXPECT_NEAR(root->position().x, 1.2f, 1e-5);
    engine::Node3D* plain = f.tree.create<engine::Node3D>("Peon_orc");
    plain->set_position(glm::vec3(3.0f, 0.0f, 0.0f));
    f.sync->interpolation().update_unit_interpolation(0.1, {plain});
    EXPECT_NEAR(plain->position().x, 3.0f, 1e-6);
}

TEST(UnitInterpolation, EveryRootIsVisitedOutsideMobileMode) {
    UnitFixture f;
    f.feed({{"tick", 1}, {"units", {testing_units::unit_record(1, "dwarf", 0, 0, 0)}}});
    f.feed({{"tick", 2}, {"units", {testing_units::unit_record(1, "dwarf", 0, 250, 0)}}});
    engine::Node3D* root = f.sync->unit_node(1);
    ASSERT_NE(root, nullptr);
    EXPECT_NEAR(root->position().x, 0.0f, 1e-6);
    for (int i = 0; i < 6; ++i) {
        f.ctx.visual_time += 1.0 / 60.0;
        f.sync->update_unit_interpolation(1.0 / 60.0);
    }
    // Walking at 5 world units a second plus catch-up: past the first tenth.
    EXPECT_GT(root->position().x, 0.45f);
    EXPECT_LE(root->position().x, 0.5f + 0.1f * 5.0f);
}


// A root in its swing window or combat stance turns to its target every
// frame: over frames where the target, the window and the stance change, the
// pass leaves it facing exactly as the facing step by the root's metadata
// leaves a twin standing in the same place.
TEST(UnitInterpolation, AttackFacingMatchesTheStepByMetadataAcrossChangingFrames) {
    UnitFixture f;
    engine::Node3D* root = f.tree.create<engine::Node3D>("Peon_human");
    engine::Node3D* twin = f.tree.create<engine::Node3D>("Peon_human");
    f.units->add_child(root);
    f.units->add_child(twin);
    root->set_meta("target_position", glm::vec3(1.0f, 0.0f, 2.0f));
    f.ctx.visual_time = 10.0;
    struct Frame {
        double attack_until;
        bool stance;
        bool has_target;
        glm::vec3 target;
    };
    const Frame frames[] = {
        {10.5, false, true, {4.0f, 0.0f, 2.0f}},   // in the window
        {10.5, false, true, {1.0f, 3.0f, -3.0f}},  // the target moved; height is ignored
        {9.0, true, true, {-2.0f, 0.0f, 2.5f}},    // window over, stance holds
        {9.0, false, true, {5.0f, 0.0f, 5.0f}},    // neither: no turn
        {12.0, false, false, {}},                  // no target: no turn
        {12.0, true, true, {1.0f, 0.0f, 2.0f}},    // on the spot: no turn
        {12.0, true, true, {0.0f, 0.0f, 9.0f}},
    };
    int step = 0;
    for (const Frame& fr : frames) {
        for (engine::Node3D* n : {root, twin}) {
            n->set_meta("attack_until", fr.attack_until);
            n->set_meta("combat_stance_active", fr.stance);
            if (fr.has_target) {
                n->set_meta("attack_target_position", fr.target);
            } else {
                n->remove_meta("attack_target_position");
            }
        }
        f.sync->interpolation().update_unit_interpolation(1.0 / 60.0, {root});
        twin->set_position(root->position());
        f.sync->motion().apply_active_attack_facing(twin);
        const engine::Transform3D& a = root->global_transform();
        const engine::Transform3D& b = twin->global_transform();
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(a.basis[c], b.basis[c]) << "frame " << step << " column " << c;
        }
        f.ctx.visual_time += 1.0 / 60.0;
        ++step;
    }
}

}  // namespace
}  // namespace qv
