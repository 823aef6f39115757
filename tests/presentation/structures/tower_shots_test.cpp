/*
 * Feeds JSON snapshots to a whole battlefield, steps a hand-driven clock and checks the shots,
 * turret motion, hit rings and destroy rings shown on one tower. A sync compares the new record
 * with what the structure node remembers and starts or ends effects; a frame then ages them. The
 * results are read back mostly from metadata on that node, so the meta names here are part of what
 * the tests pin. The order of syncs and frames matters, because each step builds on the state left
 * by the one before.
 */
#include "presentation/structures/tower_shots.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/resource/material.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "presentation/art.hpp"
#include "presentation/units/unit_node_queries.hpp"
#include "../recording_sfx.hpp"
#include "../world/battlefield_fixture.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;

// The default hp equals max_hp, so a first sync shows an undamaged tower. A call with 0, 0, -1
// describes a tower with no arrow in flight.
Json tower(std::int64_t remaining, std::int64_t total, std::int64_t target, std::int64_t hp = 250) {
    return Json{{"id", 7},
                {"player_id", 0},
                {"structure_kind", "tower"},
                {"slot", 0},
                {"hp", hp},
                {"max_hp", 250},
                {"tower_guard_tier", 1},
                {"tower_cooldown", 3},
                {"tower_arrow_ticks_remaining", remaining},
                {"tower_arrow_ticks_total", total},
                {"tower_arrow_target_unit_id", target},
                {"x", 12000},
                {"y", 6000}};
}

// The one enemy stands at the tower's own y, so by default the arrow has 3000 units to cover along
// x alone.
Json snapshot_of(const Json& tower_record, double target_x = 15000) {
    return Json{{"barricades", Json::array({tower_record})},
                {"units", Json::array({Json{{"id", 9}, {"owner_id", 1}, {"hp", 100}, {"x", target_x}, {"y", 6000}}})}};
}

struct ShotFixture : testing::BattlefieldFixture {
    double now = 0.0;
    testing_sound::RecordingSfx sound;
    explicit ShotFixture(bool mobile = false) : testing::BattlefieldFixture(mobile) {
        // The lambda reads now through this at each call, so advancing the field moves visual time
        // without a real clock. The context also points into this object, which therefore has to
        // stay where it was built.
        ctx().visual_time = [this] { return now; };
        ctx().sfx = &sound.sfx;
    }
    TowerShots& shots() { return battlefield->shots(); }
    // Looked up by id at each call, so comparing it with a saved pointer shows whether the
    // structure node was kept or replaced.
    engine::Node3D* root() { return battlefield->defenses().structure_node(7); }
    void sync(const Json& snapshot) {
        latest = snapshot;
        battlefield->sync_barricades(snapshot);
    }
    // The clock moves before the update, so effects that read visual time and effects that age by
    // delta agree on the same frame.
    void frame(double delta) {
        now += delta;
        battlefield->update_structures(delta);
    }
    engine::Node3D* arrow() { return shots().tower_shot_pulse_node(root()); }
    // Needs an arrow node to exist: the pointer is used unchecked, so call it after a shot has
    // started.
    double visual() { return arrow()->meta_real("tower_arrow_visual_progress"); }
};

TEST(TowerShots, RecoilArcSeverityAndAimFollowTheirCurves) {
    // The kick peaks at t = 0.18 and is back to 0 at t = 1. The two 0.5 rows are the midpoints of
    // the rise (0.09) and of the fall (0.59); past the end the amount stays 0.
    const std::pair<double, double> recoil[] = {{0.0, 0.0}, {0.09, 0.5}, {0.18, 1.0}, {0.59, 0.5}, {1.0, 0.0}, {1.4, 0.0}};
    for (const auto& [t, amount] : recoil) EXPECT_NEAR(TowerShots::fire_recoil_amount(t), amount, 1e-9) << t;
    const glm::vec3 launch(0.0f, 3.0f, 0.0f);
    const glm::vec3 impact(4.0f, 1.0f, 0.0f);
    const glm::vec3 mid = TowerShots::arrow_arc_point(launch, impact, 0.5);
    // Halfway, the straight line is at y = (3 + 1) / 2 = 2, and the arc lifts it by 0.62.
    EXPECT_NEAR(mid.y, 2.0f + 0.62f, 1e-5);
    EXPECT_NEAR(mid.x, 2.0f, 1e-5);
    // Progress outside 0 to 1 is clamped, and the lift is 0 at both ends, so the points match
    // exactly.
    EXPECT_EQ(TowerShots::arrow_arc_point(launch, impact, 1.7), impact);
    EXPECT_EQ(TowerShots::arrow_arc_point(launch, impact, -1.0), launch);
    EXPECT_NEAR(TowerShots::aim_yaw(glm::vec3(1.0f, 0.0f, 0.0f)), PI / 2.0, 1e-6);
    struct Hit {
        std::int64_t damage;
        std::int64_t max_hp;
        double severity;
    };
    // Severity is damage over max hp held between 0.1 and 0.8: 10/250 = 0.04 is raised to 0.1,
    // 2100/4200 stays 0.5, 5000/250 = 20 is cut to 0.8. A max hp of 0 gives the top value.
    const Hit hits[] = {{10, 250, 0.1}, {300, 4200, 0.1}, {2100, 4200, 0.5}, {5000, 250, 0.8}, {0, 0, 0.8}};
    for (const Hit& h : hits) {
        EXPECT_NEAR(TowerShots::hit_severity(h.damage, h.max_hp), h.severity, 1e-12) << h.damage << "/" << h.max_hp;
    }
    EXPECT_NEAR(TowerShots::hit_ring_color(0.5).g, 0.32f + 0.125f, 1e-6);
    EXPECT_NEAR(TowerShots::hit_ring_energy(0.8), 0.38 + 0.336, 1e-12);
}

TEST(TowerShots, TheArrowKeepsStepWithTheCountdownAndNeverFliesBackwards) {
    ShotFixture f;
    f.sync(snapshot_of(tower(5, 5, 9)));
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(f.failures.empty()) << f.failures.front();
    engine::Node3D* root = f.root();
    ASSERT_NE(f.arrow(), nullptr);
    EXPECT_EQ(f.arrow()->name(), "TowerArrowProjectile");
    EXPECT_TRUE(root->meta_bool("tower_shot_pulse_active"));
    EXPECT_TRUE(f.arrow()->visible());
    EXPECT_DOUBLE_EQ(f.visual(), 0.0);
    EXPECT_NEAR(f.arrow()->scale().x, 1.125f, 1e-5);
    EXPECT_EQ(root->meta_int("tower_cooldown_last"), 3);
    // Counts shots started, not syncs: the later sync of the same shot must leave it at 1.
    EXPECT_EQ(root->meta_int("tower_fire_motion_count"), 1);
    // The launch point is high on the tower, the arc starts there.
    const glm::vec3 launch = f.arrow()->meta_vec3("tower_arrow_launch");
    EXPECT_GE(launch.y, root->global_position().y + 0.78f * 2.44f * 1.65f - 1e-4f);
    EXPECT_NEAR(glm::length(f.arrow()->global_position() - launch), 0.0f, 1e-4);
    f.sync(snapshot_of(tower(2, 5, 9)));
    // Two of five ticks left means at least 1 - 2/5 = 0.6 of the way.
    EXPECT_GE(f.visual(), 0.6);
    EXPECT_EQ(root->meta_int("tower_fire_motion_count"), 1);
    f.frame(0.1);
    // Five ticks last 0.5 s, so a 0.1 s frame adds 0.2 to the 0.6 set by the countdown. The frames
    // carry the arrow on between snapshots.
    EXPECT_NEAR(f.visual(), 0.8, 1e-9);
    // An older countdown value never pulls the arrow back.
    f.sync(snapshot_of(tower(2, 5, 9)));
    EXPECT_NEAR(f.visual(), 0.8, 1e-9);
    const double before = f.visual();
    f.frame(0.05);
    EXPECT_GT(f.visual(), before);
    // The head points along the arc, downwards near the end.
    const glm::vec3 forward = -(f.arrow()->global_transform().basis[2]);
    // Forward is the local -z axis, hence the minus on the third basis column above.
    EXPECT_LT(forward.y, 0.0f);
    // The simulation ends the shot in flight: the burst shows at once, the arrow hides.
    f.sync(snapshot_of(tower(0, 0, -1)));
    EXPECT_FALSE(f.arrow()->visible());
    EXPECT_FALSE(root->meta_bool("tower_shot_pulse_active"));
    EXPECT_TRUE(root->meta_bool("tower_arrow_impact_active"));
    EXPECT_EQ(root->meta_int("tower_arrow_visual_target_id"), -1);
    engine::Node3D* burst = f.shots().tower_arrow_impact_node(root);
    ASSERT_NE(burst, nullptr);
    // The burst starts at scale 0.7 and has not aged yet, since no frame has run after the sync.
    EXPECT_NEAR(burst->scale().x, 0.7f, 1e-5);
    f.frame(0.21);
    // 0.21 s is half of the burst's 0.42 s, so half of the 1.15 growth is added. The next 0.25 s
    // carries it past the end.
    EXPECT_NEAR(burst->scale().x, 0.7f + 1.15f * 0.5f, 1e-3);
    f.frame(0.25);
    EXPECT_FALSE(root->meta_bool("tower_arrow_impact_active"));
    EXPECT_FALSE(burst->visible());
    // A countdown that goes up on the same target is a new shot.
    f.sync(snapshot_of(tower(1, 5, 9)));
    f.sync(snapshot_of(tower(5, 5, 9)));
    // The opening shot is the first, the countdown of 1 after the idle record the second, and the
    // rise from 1 to 5 the third.
    EXPECT_EQ(root->meta_int("tower_fire_motion_count"), 3);
    EXPECT_DOUBLE_EQ(f.visual(), 0.0);
    // A target the snapshot does not hold (fog) leaves the shot as it was.
    f.sync(Json{{"barricades", Json::array({tower(3, 5, 42)})}, {"units", Json::array()}});
    // The record named target 42 with 3 ticks left, yet both remembered values are those of the
    // previous sync.
    EXPECT_EQ(root->meta_int("tower_arrow_visual_target_id"), 9);
    EXPECT_EQ(root->meta_int("tower_arrow_last_remaining"), 5);
}

TEST(TowerShots, TheTurretTurnsToItsTargetRecoilsAndRestsAimed) {
    ShotFixture f;
    f.sync(snapshot_of(tower(5, 5, 9)));
    engine::Node3D* root = f.root();
    engine::Node3D* turret = f.shots().tower_turret_node(root);
    ASSERT_NE(turret, nullptr);
    engine::Transform3D rest;
    // The sync has already aimed the turret, so its rest pose comes from the stored meta and not
    // from its current transform.
    ASSERT_TRUE(UnitNodeQueries::transform_from_json(std::get<Json>(*turret->meta("tower_turret_origin")), rest));
    EXPECT_TRUE(root->meta_bool("tower_fire_motion_active"));
    EXPECT_DOUBLE_EQ(root->meta_real("tower_fire_recoil_amount"), 0.0);
    const double yaw = turret->meta_real("tower_turret_aim_yaw");
    // The firing motion lasts 0.42 s and the recoil curve peaks at 0.18 of it, so this frame lands
    // on the full kick.
    f.frame(0.42 * 0.18);
    EXPECT_NEAR(root->meta_real("tower_fire_recoil_amount"), 1.0, 1e-6);
    const glm::vec3 front = glm::normalize(engine::basis_from_euler(glm::vec3(0.0f, static_cast<float>(yaw), 0.0f)) *
                                           rest.basis[2]);
    // At full recoil the turret sits 0.24 behind its rest point, measured along the aimed front
    // and not the rest one.
    EXPECT_NEAR(glm::length(turret->position() - (rest.origin - front * 0.24f)), 0.0f, 1e-4);
    // 0.0756 + 0.4 s is past the 0.42 s motion, so the offset must be gone.
    f.frame(0.4);
    EXPECT_FALSE(root->meta_bool("tower_fire_motion_active"));
    EXPECT_NEAR(glm::length(turret->position() - rest.origin), 0.0f, 1e-5);
    // The yaw turns the parent's +z onto the flat direction to the target.
    const glm::vec3 target = turret->parent()->global_transform().affine_inverse().xform(
        f.arrow()->meta_vec3("tower_arrow_impact"));
    glm::vec3 to = target - rest.origin;
    // Yaw turns about y alone, so the height difference must not count.
    to.y = 0.0f;
    const glm::vec3 turned = engine::basis_from_euler(glm::vec3(0.0f, static_cast<float>(yaw), 0.0f)) *
                             glm::vec3(0.0f, 0.0f, 1.0f);
    EXPECT_GT(glm::dot(glm::normalize(to), turned), 0.9999f);
    EXPECT_EQ(root->meta_int("tower_fire_motion_count"), 1);
}

TEST(TowerShots, ALiveTowerKeepsItsTurretThroughAHundredShots) {
    ShotFixture f;
    f.sync(snapshot_of(tower(0, 0, -1)));
    engine::Node3D* root = f.root();
    engine::Node3D* turret = f.shots().tower_turret_node(root);
    ASSERT_NE(turret, nullptr);
    for (int shot = 0; shot < 100; ++shot) {
        // The target shifts by 40 per shot, from 14000 to 17960, so the turret has a new aim each
        // time.
        f.sync(snapshot_of(tower(5, 5, 9), 14000 + 40.0 * shot));
        f.frame(0.2);
        f.sync(snapshot_of(tower(2, 5, 9), 14000 + 40.0 * shot));
        // Run in mid-shot on purpose: enforcing the structure's visual must not remove the turret
        // or the effect nodes.
        f.battlefield->defenses().authority().enforce_authoritative_structure_visual(root);
        f.frame(0.4);
        // The idle record closes the shot, so the next full countdown counts as a new one and the
        // total comes to exactly 100.
        f.sync(snapshot_of(tower(0, 0, -1)));
        f.frame(0.5);
    }
    EXPECT_TRUE(f.failures.empty()) << f.failures.front();
    EXPECT_EQ(f.root(), root);
    EXPECT_EQ(root->meta_int("tower_fire_motion_count"), 100);
    EXPECT_EQ(root->find_child("TowerTurretAssembly", true), turret);
    EXPECT_EQ(f.shots().tower_turret_node(root), turret);
    // One arrow and one burst after a hundred shots: the nodes are reused, not added again.
    EXPECT_EQ(root->find_children("TowerArrowProjectile", false).size(), 1u);
    EXPECT_EQ(root->find_children("TowerArrowImpact", false).size(), 1u);
    EXPECT_EQ(root->meta_int("structure_glb_node_count"), 1);
}

TEST(TowerShots, HitAndDestroyRingsGrowFadeAndEndTheirStructure) {
    ShotFixture f;
    f.sync(snapshot_of(tower(0, 0, -1)));
    engine::Node3D* root = f.root();
    // The hit is found by comparing hp between syncs: 250 to 240 is 10 damage, and 10/250 = 0.04
    // is raised to the 0.1 floor.
    f.sync(snapshot_of(tower(0, 0, -1, 240)));
    ASSERT_TRUE(root->meta_bool("structure_hit_pulse_active"));
    engine::Node3D* hit = f.shots().structure_hit_pulse_node(root);
    ASSERT_NE(hit, nullptr);
    EXPECT_DOUBLE_EQ(hit->meta_real("structure_hit_severity"), 0.1);
    EXPECT_NEAR(hit->scale().x, 0.86f, 1e-5);
    f.frame(0.17);
    // 0.17 s is half of the ring's 0.34 s, so half of the 0.42 growth is added. The 0.2 s frame
    // further down ends it.
    EXPECT_NEAR(hit->scale().x, 0.86f + 0.5f * 0.42f, 1e-4);
    EXPECT_NEAR(hit->position().y, 0.2f + 0.06f, 1e-4);
    auto* mat = dynamic_cast<engine::StandardMaterial*>(
        dynamic_cast<engine::MeshInstance3D*>(hit)->material_override().get());
    EXPECT_NEAR(mat->albedo_color.a, 0.26f, 1e-4);
    f.frame(0.2);
    EXPECT_FALSE(root->meta_bool("structure_hit_pulse_active"));
    EXPECT_FALSE(hit->visible());
    // Gone from both snapshots: the destroy ring runs with one sound, then the visual is freed.
    const std::size_t sounds = f.sound.starts.size();
    f.sync(Json{{"barricades", Json::array()}, {"units", Json::array()}});
    EXPECT_TRUE(root->meta_bool("structure_destroy_pulse_active"));
    EXPECT_TRUE(root->meta_bool("structure_destroy_sound_played"));
    EXPECT_EQ(f.sound.starts.size(), sounds + 1);
    // Spawning again on a structure already being destroyed reports success but must not play the
    // sound a second time.
    EXPECT_TRUE(f.shots().spawn_structure_destroy_pulse(root, "barricade"));
    EXPECT_EQ(f.sound.starts.size(), sounds + 1);
    f.frame(0.5);
    // The structure still counts while its ring runs. After the next frame it is freed, so root
    // must not be used from there on.
    EXPECT_EQ(f.battlefield->defenses().structure_count(), 1u);
    f.frame(0.4);
    EXPECT_EQ(f.battlefield->defenses().structure_count(), 0u);
    EXPECT_FALSE(f.battlefield->defenses().has_last_hp(7));
}

TEST(TowerShots, UnderStartUpPressureADestroyWaitsAndShowsOnceThePressureEnds) {
    ShotFixture f;
    bool pressure = true;
    // Captured by reference, so changing pressure later in the test takes effect at the next call.
    f.shots().defers_startup_feedback = [&pressure] { return pressure; };
    f.ctx().mobile_performance_mode = true;
    f.sync(snapshot_of(tower(0, 0, -1)));
    engine::Node3D* root = f.root();
    // One sync brings both a new shot and a loss of 50 hp, so the two kinds of feedback are
    // deferred side by side.
    f.sync(snapshot_of(tower(5, 5, 9, 200)));
    EXPECT_TRUE(root->meta_bool("tower_shot_pulse_deferred"));
    EXPECT_FALSE(root->meta_bool("tower_shot_pulse_active"));
    EXPECT_TRUE(root->meta_bool("structure_hit_pulse_deferred"));
    EXPECT_EQ(root->meta_int("structure_hit_deferred_damage"), 50);
    EXPECT_EQ(f.shots().structure_hit_pulse_node(root), nullptr);
    const std::size_t sounds = f.sound.starts.size();
    const Json gone{{"barricades", Json::array()}, {"units", Json::array()}};
    f.sync(gone);
    EXPECT_TRUE(root->meta_bool("structure_destroy_pulse_deferred"));
    EXPECT_TRUE(root->meta_bool("structure_destroy_pending"));
    EXPECT_FALSE(root->meta_bool("structure_destroy_ready_to_free"));
    // Longer than the 0.9 s in which a running destroy ring ends and frees its structure, so a
    // deferred destroy is shown to hold the node and stay silent.
    f.frame(1.0);
    EXPECT_EQ(f.root(), root);
    EXPECT_EQ(f.sound.starts.size(), sounds);
    pressure = false;
    // The same empty snapshot is fed again: the pending destroy starts here with its one sound.
    f.sync(gone);
    EXPECT_TRUE(root->meta_bool("structure_destroy_pulse_active"));
    EXPECT_EQ(f.sound.starts.size(), sounds + 1);
    f.frame(0.9);
    EXPECT_EQ(f.battlefield->defenses().structure_count(), 0u);
}

TEST(TowerShots, OnAPhoneNoArrowBurstOrRingCastsAShadow) {
    ShotFixture f(true);
    f.sync(snapshot_of(tower(5, 5, 9)));
    engine::Node3D* root = f.root();
    // 0.6 s outlasts the 0.5 s flight, so the arrow has landed and the burst node exists to be
    // checked.
    f.frame(0.6);
    f.shots().spawn_structure_hit_pulse(root, "barricade", 10, 240, 250);
    f.shots().spawn_structure_destroy_pulse(root, "barricade");
    const engine::Node3D* effects[] = {f.arrow(), f.shots().tower_arrow_impact_node(root),
                                       f.shots().structure_hit_pulse_node(root),
                                       f.shots().structure_destroy_pulse_node(root)};
    for (const engine::Node3D* effect : effects) {
        ASSERT_NE(effect, nullptr);
        // Counted so that an effect without meshes fails instead of passing an empty loop.
        int meshes = 0;
        for (engine::MeshInstance3D* mesh : UnitNodeQueries::all_mesh_instances(const_cast<engine::Node3D*>(effect))) {
            ++meshes;
            EXPECT_EQ(mesh->cast_shadow, engine::ShadowCasting::off) << mesh->name();
            EXPECT_EQ(mesh->gi_mode, engine::GiMode::disabled) << mesh->name();
        }
        EXPECT_GT(meshes, 0) << effect->name();
    }
}

}  // namespace
}  // namespace qv
