/*
 * Spawns combat effects on a bare unit node, ages them by hand and checks their timing, size,
 * transparency, mesh sharing and cleanup. Flashes and pulses carry a remaining life on their own
 * node, while the unit's node holds an active flag and, for some, a handle to the effect. Status
 * markers have no life: they follow the snapshot and go when the status does. Several tests depend
 * on the difference between effects that age by the whole frame and effects that cap each step at
 * 0.05 s.
 */
#include "presentation/units/combat_feedback.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "engine/resource/material.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "presentation/units/unit_node_queries.hpp"
#include "unit_test_fixture.hpp"

namespace qv {
namespace {

using testing_units::UnitFixture;

struct FeedbackFixture : UnitFixture {
    // The context belongs to the base class, which is built first, so it is ready to be bound
    // here.
    CombatFeedback fx{ctx};
    engine::Node3D* root = nullptr;
    explicit FeedbackFixture(bool mobile = false) : UnitFixture(mobile) {
        root = tree.create<engine::Node3D>("Peon_human");
        units->add_child(root);
    }
    // Counts direct children, so an effect built twice shows up as 2, which a lookup by name would
    // hide.
    std::size_t children_named(std::string_view name) const {
        std::size_t n = 0;
        for (engine::Node3D* c : root->children()) n += c->name() == name ? 1 : 0;
        return n;
    }
};

// Expects a mesh node with a standard material override; neither cast is checked.
float alpha_of(engine::Node3D* mesh) {
    auto* m = dynamic_cast<engine::MeshInstance3D*>(mesh);
    return dynamic_cast<engine::StandardMaterial*>(m->material_override().get())->albedo_color.a;
}

TEST(CombatFeedback, ShieldBlockRestartsAndAgesByACappedStepButSpinsByTheWholeFrame) {
    FeedbackFixture f;
    f.fx.spawn_shield_block_flash(f.root);
    f.fx.update_shield_block_flashes(f.root, 0.1);
    // The first flash has aged by now. Spawning again must put the life back to 0.34 and still
    // leave a single flash.
    f.fx.spawn_shield_block_flash(f.root);
    ASSERT_EQ(f.children_named("ShieldBlockFlash"), 1u);
    engine::Node3D* flash = f.tree.get(f.root->meta_node("shield_block_flash_node"));
    ASSERT_NE(flash, nullptr);
    EXPECT_DOUBLE_EQ(flash->meta_real("life"), 0.34);
    EXPECT_NEAR(flash->position().y, 0.86f, 1e-6);
    f.fx.update_shield_block_flashes(f.root, 0.2);
    // The 0.2 s frame ages the flash by 0.05 alone, 0.34 to 0.29, so a slow frame cannot swallow
    // it. The spin takes the whole frame: 0.2 s at 210 degrees a second is 42.
    EXPECT_NEAR(flash->meta_real("life"), 0.29, 1e-12);
    EXPECT_NEAR(flash->meta_real("spin_deg"), 42.0, 1e-9);
    // Every mesh, the bubble's build-time 0.2 alpha included, now has 0.76 x fade.
    const double fade = 0.29 / 0.34;
    for (engine::MeshInstance3D* mesh : UnitNodeQueries::all_mesh_instances(flash)) {
        EXPECT_NEAR(alpha_of(mesh), 0.76 * fade, 1e-6) << mesh->name();
    }
    EXPECT_EQ(UnitNodeQueries::all_mesh_instances(flash).size(), 6u);
    // It runs out and frees itself.
    for (int i = 0; i < 6; ++i) f.fx.update_shield_block_flashes(f.root, 0.2);
    EXPECT_FALSE(f.root->meta_bool("shield_block_flash_active"));
    EXPECT_EQ(f.children_named("ShieldBlockFlash"), 0u);
}

TEST(CombatFeedback, PulsesAgeByTheWholeFrameAndKeepTheirAlpha) {
    FeedbackFixture f;
    f.fx.spawn_upgrade_pulse(f.root);
    engine::Node3D* pulse = f.root->get_child_by_name("GearUpgradePulse");
    ASSERT_NE(pulse, nullptr);
    f.fx.update_upgrade_pulses(f.root, 0.2);
    // No cap here: the full 0.2 s comes off 0.72.
    EXPECT_NEAR(pulse->meta_real("life"), 0.52, 1e-12);
    // Growth follows the share of life spent: 0.2/0.72 is about 0.278, so the scale is about
    // 1.236.
    EXPECT_NEAR(pulse->scale().x, 1.0 + 0.85 * (0.2 / 0.72), 1e-5);
    EXPECT_FLOAT_EQ(alpha_of(pulse), 0.48f);
    // 0.6 s is more than the 0.52 left, so the pulse ends and is removed within this update.
    f.fx.update_upgrade_pulses(f.root, 0.6);
    EXPECT_FALSE(f.root->meta_bool("gear_upgrade_pulse_active"));
    EXPECT_EQ(f.root->get_child_by_name("GearUpgradePulse"), nullptr);
}

TEST(CombatFeedback, ProcFlashesSitByHeightRatioAndFollowTheirOwnCurves) {
    // Pulverize stays near the ground at 0.08 for a tall unit too, while the crit position grows
    // with the height ratio.
    EXPECT_EQ(CombatFeedback::passive_proc_flash_position("pulverize", 1.984), glm::vec3(0.0f, 0.08f, 0.0f));
    // 1.28 x 1.55 is the same 1.984 ratio. The expected point is (0.7, 1.72, 0.34) times it, for
    // example 0.7 x 1.984 = 1.3888.
    const glm::vec3 crit = CombatFeedback::passive_proc_flash_position("crit", 1.28 * 1.55);
    EXPECT_NEAR(crit.x, 1.3888f, 1e-5);
    EXPECT_NEAR(crit.y, 3.41248f, 1e-5);
    EXPECT_NEAR(crit.z, 0.67456f, 1e-5);

    FeedbackFixture f;
    f.root->set_meta("unit_height_peon_ratio", 1.984);
    // A proc name with no flash of its own is ignored and adds no node.
    f.fx.spawn_passive_proc_flash(f.root, "bleed");
    EXPECT_EQ(f.root->child_count(), 0u);
    f.fx.spawn_passive_proc_flash(f.root, "pulverize");
    f.fx.spawn_passive_proc_flash(f.root, "crit");
    engine::Node3D* pulverize = f.root->get_child_by_name("PulverizeProcFlash");
    engine::Node3D* crit_flash = f.root->get_child_by_name("CritProcFlash");
    ASSERT_TRUE(pulverize && crit_flash);
    EXPECT_TRUE(CombatFeedback::has_active_passive_feedback(f.root));
    // Before the first update the crit flash has the plain height ratio as its scale; its growth
    // curve starts with the updates. Pulverize does not take the ratio at all.
    EXPECT_NEAR(crit_flash->scale().x, 1.984f, 1e-5);
    EXPECT_NEAR(pulverize->scale().x, 1.0f, 1e-6);
    // A long frame ages a flash by 0.05 only.
    f.fx.update_passive_proc_flashes(f.root, 0.2);
    EXPECT_NEAR(crit_flash->meta_real("life"), 0.33, 1e-12);
    // Six more steps of 0.05 bring the age to 0.35, leaving 0.03 of life.
    for (int i = 0; i < 6; ++i) f.fx.update_passive_proc_flashes(f.root, 0.05);
    // 0.35 of its 0.38 s gone: pulverize near its 1.8 end, whatever the height ratio.
    const double progress = 0.35 / 0.38;
    EXPECT_NEAR(pulverize->scale().x, 0.48 + 1.32 * progress, 1e-4);
    // With progress at about 0.921 the curve gives about 1.328, and the ratio multiplies that to
    // about 2.635.
    EXPECT_NEAR(crit_flash->scale().x, 1.984 * (0.72 + 0.66 * progress), 1e-4);
    EXPECT_NEAR(pulverize->position().y, 0.08f, 1e-6);
    // The last 0.03 runs out, so both flashes are freed and the unit has no children again.
    f.fx.update_passive_proc_flashes(f.root, 0.05);
    EXPECT_FALSE(CombatFeedback::has_active_passive_feedback(f.root));
    EXPECT_EQ(f.root->child_count(), 0u);
}

TEST(CombatFeedback, MarkersAreBuiltOnceAndFreedWhenTheStatusEnds) {
    FeedbackFixture f;
    const Json poisoned{{"poisoned", true}};
    f.fx.sync_unit_status_markers(f.root, poisoned);
    // The handle is kept, not a pointer, so it can still be tested after the marker is gone.
    const engine::NodeHandle first = f.root->meta_node("poison_status_marker_node");
    f.fx.update_unit_status_markers(f.root, 0.2);
    f.fx.sync_unit_status_markers(f.root, poisoned);
    f.fx.sync_unit_status_markers(f.root, poisoned);
    // An unchanged handle proves the repeated syncs kept the marker; a rebuild would also have
    // reset its phase.
    EXPECT_EQ(f.root->meta_node("poison_status_marker_node"), first);
    EXPECT_EQ(f.children_named("PoisonStatusMarker"), 1u);
    engine::Node3D* marker = f.tree.get(first);
    // The phase, too, advances by at most 0.05 in a 0.2 s frame.
    EXPECT_NEAR(marker->meta_real("phase"), 0.05, 1e-12);
    // The marker bobs around 2.28: sin(0.21) x 0.035 adds about 0.007.
    EXPECT_NEAR(marker->position().y, 2.28 + std::sin(0.05 * 4.2) * 0.035, 1e-5);
    EXPECT_TRUE(CombatFeedback::has_active_passive_feedback(f.root));
    // A record without the key reads as not poisoned, so the marker ends.
    f.fx.sync_unit_status_markers(f.root, Json::object());
    EXPECT_FALSE(f.root->meta_bool("poison_status_marker_active"));
    EXPECT_EQ(f.children_named("PoisonStatusMarker"), 0u);
    // Accepts a node already freed as well as one that is detached but still valid.
    EXPECT_FALSE(f.tree.is_valid(first) && f.tree.get(first)->parent() != nullptr);
    EXPECT_FALSE(CombatFeedback::has_active_passive_feedback(f.root));
}

TEST(CombatFeedback, MobileModeCutsGeometryAndNothingCastsAShadow) {
    struct Count {
        const char* what;
        std::size_t desktop;
        std::size_t mobile;
    };
    // Meshes per effect on desktop and on a phone. The shield block keeps all 6 in both modes. The
    // rows must stay in the same order as the names below, since one index reads both.
    const Count expected[] = {{"stun marker", 4, 1},  {"poison marker", 4, 3},      {"crit flash", 6, 2},
                              {"reflect flash", 5, 2}, {"attack flash", 7, 1},       {"shield block", 6, 6}};
    for (const bool mobile : {false, true}) {
        FeedbackFixture f(mobile);
        f.fx.set_unit_status_marker(f.root, "stun", true);
        f.fx.set_unit_status_marker(f.root, "poison", true);
        f.fx.spawn_passive_proc_flash(f.root, "crit");
        f.fx.spawn_passive_proc_flash(f.root, "reflect");
        // The segments are added to a node the caller supplies, so the test makes that node and
        // applies the geometry budget itself.
        auto* attack = f.tree.create<engine::Node3D>("AttackFlash");
        f.root->add_child(attack);
        f.fx.add_attack_flash_segments(attack);
        BattlefieldWorld::apply_mobile_geometry_budget(attack, mobile);
        f.fx.spawn_shield_block_flash(f.root);
        const char* names[] = {"StunStatusMarker", "PoisonStatusMarker", "CritProcFlash",
                               "ReflectProcFlash", "AttackFlash",        "ShieldBlockFlash"};
        for (std::size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(std::string(expected[i].what) + (mobile ? " on a phone" : " on desktop"));
            engine::Node3D* node = f.root->get_child_by_name(names[i]);
            ASSERT_NE(node, nullptr);
            const auto meshes = UnitNodeQueries::all_mesh_instances(node);
            EXPECT_EQ(meshes.size(), mobile ? expected[i].mobile : expected[i].desktop);
            for (engine::MeshInstance3D* mesh : meshes) {
                EXPECT_EQ(mesh->cast_shadow, engine::ShadowCasting::off);
                // The mark is checked both ways: present on a phone, absent on desktop.
                EXPECT_EQ(mesh->meta_bool("mobile_geometry_budgeted", false), mobile);
            }
        }
        // Clearing everything leaves no effect behind.
        f.fx.clear_all_unit_status_markers(f.root);
        f.fx.clear_all_passive_proc_flashes(f.root);
        f.fx.clear_shield_block_flash(f.root);
        // The one child left is the attack flash made by hand, which none of the three clear calls
        // removes.
        EXPECT_EQ(f.root->child_count(), 1u);
        EXPECT_FALSE(CombatFeedback::has_active_passive_feedback(f.root));
    }
}

// Every effect of every unit is drawn from a few fixed shapes: each is made
// once and shared, so a new effect uploads no geometry. A shape must only be
// shared by effects of the same size, and it must outlive the effects that
// used it unchanged.
TEST(CombatFeedback, EffectsShareOneMeshPerShapeAndKeepEachSizeApart) {
    for (const bool mobile : {false, true}) {
        SCOPED_TRACE(mobile ? "on a phone" : "on desktop");
        FeedbackFixture f(mobile);
        auto* other = f.tree.create<engine::Node3D>("Peon_orc");
        f.units->add_child(other);
        std::vector<std::vector<engine::MeshInstance3D*>> effects;
        // Both units get the same effects in the same order, so equal positions in the two lists
        // name the same part.
        for (engine::Node3D* root : {f.root, other}) {
            f.fx.set_unit_status_marker(root, "stun", true);
            f.fx.set_unit_status_marker(root, "poison", true);
            for (const char* proc : {"crit", "evasion", "stun", "poison", "pulverize", "reflect"}) {
                f.fx.spawn_passive_proc_flash(root, proc);
            }
            auto* attack = f.tree.create<engine::Node3D>("AttackFlash");
            root->add_child(attack);
            f.fx.add_attack_flash_segments(attack);
            f.fx.spawn_shield_block_flash(root);
            f.fx.spawn_upgrade_pulse(root);
            std::vector<engine::MeshInstance3D*> meshes;
            for (engine::Node3D* effect : root->children()) {
                for (engine::MeshInstance3D* mesh : UnitNodeQueries::all_mesh_instances(effect)) meshes.push_back(mesh);
            }
            effects.push_back(meshes);
        }
        ASSERT_EQ(effects[0].size(), effects[1].size());
        // Guards against lists that are equal because both are nearly empty.
        ASSERT_GT(effects[0].size(), 10u);
        std::map<const engine::Mesh*, glm::vec3> sizes;
        for (std::size_t i = 0; i < effects[0].size(); ++i) {
            engine::MeshInstance3D* a = effects[0][i];
            engine::MeshInstance3D* b = effects[1][i];
            ASSERT_EQ(a->name(), b->name());
            EXPECT_EQ(a->mesh(), b->mesh()) << a->name();
            // Geometry is shared but materials are not: effects fade through their material's
            // alpha, so a shared one would fade both units at once.
            EXPECT_NE(a->material_override(), b->material_override()) << a->name();
            // Sizes are kept by mesh address, so they can be compared again after the first unit
            // is gone.
            sizes[a->mesh().get()] = a->mesh()->aabb().size;
        }
        // The five segments of an attack flash grow in length: five shapes.
        std::set<const engine::Mesh*> segments;
        for (engine::MeshInstance3D* mesh : effects[0]) {
            // rfind with position 0 matches at the start alone, so this is a prefix test.
            if (mesh->name().rfind("AttackFlashSegment_", 0) == 0) segments.insert(mesh->mesh().get());
        }
        EXPECT_EQ(segments.size(), mobile ? 0u : 5u);
        // One unit's effects freed, the other's meshes are as they were made.
        std::map<const engine::Mesh*, std::uint64_t> revisions;
        // The revision is noted before anything is freed; an equal number later means the shared
        // mesh was not changed in between.
        for (engine::MeshInstance3D* mesh : effects[1]) revisions[mesh->mesh().get()] = mesh->mesh()->revision();
        // Frees the first unit with its effects, so the pointers in effects[0] are dead from here
        // on and the checks below use effects[1].
        f.tree.free_node(f.root);
        for (engine::MeshInstance3D* mesh : effects[1]) {
            EXPECT_EQ(mesh->mesh()->revision(), revisions[mesh->mesh().get()]) << mesh->name();
            EXPECT_EQ(mesh->mesh()->aabb().size, sizes[mesh->mesh().get()]) << mesh->name();
            // Must hold before surface 0 is read on the next line.
            ASSERT_GT(mesh->mesh()->surface_count(), 0u);
            EXPECT_FALSE(mesh->mesh()->surface(0)->arrays.positions.empty()) << mesh->name();
        }
    }
}

TEST(CombatFeedback, AMissingEffectNodeClearsItsFlagButAMissingMarkerIsSkipped) {
    FeedbackFixture f;
    f.fx.spawn_passive_proc_flash(f.root, "stun");
    f.fx.set_unit_status_marker(f.root, "stun", true);
    // Removes the nodes without telling the feedback code, so both active flags on the unit are
    // left set with nothing behind them.
    for (const char* name : {"StunProcFlash", "StunStatusMarker"}) {
        engine::Node3D* node = f.root->get_child_by_name(name);
        f.root->remove_child(node);
        f.tree.free_node(node);
    }
    f.fx.update_passive_proc_flashes(f.root, 0.016);
    f.fx.update_unit_status_markers(f.root, 0.016);
    // The flash has nothing left to play, so its flag is cleared. The marker's flag stays set,
    // because the status itself has not ended.
    EXPECT_FALSE(f.root->meta_bool("stun_proc_flash_active"));
    EXPECT_TRUE(f.root->meta_bool("stun_status_marker_active"));
    // The next snapshot that reports the status builds it again.
    f.fx.sync_unit_status_markers(f.root, Json{{"stunned", true}});
    // The rebuild happens although the active flag was already true, so the flag alone must not be
    // taken as proof that the marker exists.
    EXPECT_NE(f.root->get_child_by_name("StunStatusMarker"), nullptr);
}

}  // namespace
}  // namespace qv
