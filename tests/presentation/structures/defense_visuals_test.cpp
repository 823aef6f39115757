/*
 * Syncs towers and barricades from snapshots and inspects the scene nodes, metadata and effect
 * calls that result. A sync builds or rebuilds a visual by its asset key, pulses on lost hit
 * points and starts a destroy when a structure is gone. That destroy spans several calls: the hook
 * marks its ring as active, the ring's end marks the node ready, and only free_finished_destroys
 * removes it. The fixture's latest snapshot is the unfiltered truth against which a missing record
 * is judged, so tests set it before the sync that drops a structure. Errors collect in the
 * fixture's failures list.
 */
#include "presentation/structures/defense_visuals.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "presentation/structures/structure_rules.hpp"
#include "../world/battlefield_fixture.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;

// The maximum is fixed at 250, so a structure counts as damaged from 150 hit points down (60 %).
// All records share one position; the slot alone decides the side.
Json record(std::int64_t id, const char* kind, int slot, std::int64_t hp, int fortify = 0, int guard = 0) {
    return Json{{"id", id},     {"player_id", 0},         {"structure_kind", kind},   {"slot", slot},
                {"hp", hp},     {"max_hp", 250},          {"fortify_tier", fortify}, {"tower_guard_tier", guard},
                {"x", 12000},   {"y", 6000}};
}

Json snapshot_of(std::initializer_list<Json> records) {
    Json list = Json::array();
    for (const Json& r : records) list.push_back(r);
    return Json{{"barricades", list}};
}

TEST(DefenseVisuals, TowersAndBarricadesStandTurnedAndScaledAtTheirSlots) {
    testing::BattlefieldFixture f;
    DefenseVisuals& defenses = f.battlefield->defenses();
    defenses.sync_barricades(snapshot_of({record(7, "tower", 2, 250, 0, 1), record(8, "barricade", 2, 250)}));
    ASSERT_TRUE(f.failures.empty()) << f.failures.front();
    engine::Node3D* tower = defenses.structure_node(7);
    engine::Node3D* wall = defenses.structure_node(8);
    ASSERT_TRUE(tower && wall);
    EXPECT_EQ(tower->name(), "Tower_human_south");
    // The key reads race, kind, side, fortify style, guard style and damage state. Guard tier 1
    // becomes style 5 and slot 2 becomes south, hence "south:0:5".
    EXPECT_EQ(tower->meta_string("asset_key"), "human:tower:south:0:5:healthy");
    EXPECT_EQ(wall->meta_string("asset_key"), "human:barricade:south:0:0:healthy");
    engine::Node3D* model = tower->get_child_by_name("TowerModel");
    ASSERT_NE(model, nullptr);
    // Style tier 5: 2.44 x 1.65 world units tall, resting on the root.
    const engine::Aabb box = StructureRules::node_local_visual_aabb(model).transformed(model->transform());
    EXPECT_NEAR(box.size.y, 4.026, 1e-3);
    EXPECT_NEAR(box.position.y, 0.0, 1e-3);
    EXPECT_NEAR(model->meta_real("normalized_landmark_target_height"), 4.026, 1e-9);
    // The sign is dropped because half a turn is the same pose whether it reads back as pi or -pi.
    EXPECT_NEAR(std::fabs(model->rotation().y), PI, 1e-4);
    EXPECT_NE(f.tree.get(tower->meta_node("tower_turret_node")), nullptr);
    EXPECT_EQ(tower->meta_int("structure_glb_node_count"), 1);
    EXPECT_EQ(tower->meta_string("structure_authority_contract"), "single_kvx_2026_concept_blender_glb_v1");
    EXPECT_EQ(tower->meta_int("structure_authority_validation_count"), 1);
    // The barricade model faces the other way (2 pi for the south side).
    engine::Node3D* barricade = wall->get_child_by_name("CompactBarricadeModel");
    ASSERT_NE(barricade, nullptr);
    // The turned x axis is compared instead of the angle, since 2 pi and 0 are one pose and the
    // angle read back may be either.
    const glm::vec3 forward = barricade->transform().basis * glm::vec3(1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(forward.x, 1.0f, 1e-4);
}

TEST(DefenseVisuals, TierAndHitPointChangesRebuildAndHitsPulseOnce) {
    testing::BattlefieldFixture f;
    std::vector<std::int64_t> damages;
    f.ctx().effects.spawn_hit_pulse = [&damages](engine::Node3D*, std::string_view kind, std::int64_t damage,
                                                 std::int64_t, std::int64_t) {
        EXPECT_EQ(kind, "barricade");
        damages.push_back(damage);
    };
    DefenseVisuals& defenses = f.battlefield->defenses();
    defenses.sync_barricades(snapshot_of({record(1, "barricade", 0, 200), record(2, "tower", 1, 250)}));
    const std::uint64_t wall_id = defenses.structure_node(1)->instance_id();
    const std::uint64_t tower_id = defenses.structure_node(2)->instance_id();
    // A first sync has no earlier hit points to compare with, so even the wall that arrives at 200
    // of 250 gives no pulse.
    EXPECT_TRUE(damages.empty());
    // The owner's fortify tier stands in both keys: both rebuild.
    defenses.sync_barricades(snapshot_of({record(1, "barricade", 0, 200, 1), record(2, "tower", 1, 210, 1)}));
    EXPECT_NE(defenses.structure_node(1)->instance_id(), wall_id);
    EXPECT_NE(defenses.structure_node(2)->instance_id(), tower_id);
    // Only the tower lost hit points, 250 to 210; the wall was rebuilt at an unchanged 200 and
    // stays silent. The pulse arrives although the tower's node was replaced in the same sync, so
    // the old value outlives the node. The hook is told "barricade" for towers too.
    EXPECT_EQ(damages, std::vector<std::int64_t>{40});
    EXPECT_EQ(defenses.structure_node(2)->meta_string("asset_key"), "human:tower:east:5:0:healthy");
    // Down to the damaged state and back up by fortification: rebuilt each time.
    defenses.sync_barricades(snapshot_of({record(1, "barricade", 0, 140, 1), record(2, "tower", 1, 210, 1)}));
    EXPECT_EQ(defenses.structure_node(1)->meta_string("structure_damage_state"), "damaged");
    EXPECT_EQ(damages, (std::vector<std::int64_t>{40, 60}));
    defenses.sync_barricades(snapshot_of({record(1, "barricade", 0, 240, 1), record(2, "tower", 1, 210, 1)}));
    EXPECT_EQ(defenses.structure_node(1)->meta_string("structure_damage_state"), "healthy");
}

TEST(DefenseVisuals, DestroyLifecycleOfWallsAndTowers) {
    testing::BattlefieldFixture f;
    std::vector<engine::Node3D*> rings;
    f.ctx().effects.spawn_destroy_pulse = [&rings](engine::Node3D* root, std::string_view kind) {
        EXPECT_EQ(kind, "barricade");
        rings.push_back(root);
        // Stands in for a running ring: this flag is what a later sync finds on the node. Nothing
        // here clears it by itself, so the test ends the tower's ring by hand further down.
        root->set_meta("structure_destroy_pulse_active", true);
        return true;
    };
    DefenseVisuals& defenses = f.battlefield->defenses();
    defenses.sync_barricades(snapshot_of({record(1, "barricade", 0, 250), record(2, "tower", 3, 250)}));
    // The unfiltered snapshot has to lose the records as well. If only the synced copy lacked
    // them, they would count as hidden by fog and no destroy would start.
    f.latest = Json{{"barricades", Json::array()}};
    defenses.sync_barricades(f.latest);
    ASSERT_EQ(rings.size(), 2u);
    engine::Node3D* wall = defenses.structure_node(1);
    engine::Node3D* tower = defenses.structure_node(2);
    // The wall's solid model and shadow go at once; the tower keeps standing.
    EXPECT_TRUE(wall->meta_bool("structure_destroy_pending"));
    EXPECT_EQ(wall->get_child_by_name("CompactBarricadeModel"), nullptr);
    EXPECT_EQ(wall->get_child_by_name("BarricadeContactShadow"), nullptr);
    EXPECT_NE(tower->get_child_by_name("TowerModel"), nullptr);
    // The stored hit points go when the destroy starts, so a structure sent again under this id is
    // not measured against its former life.
    EXPECT_FALSE(defenses.has_last_hp(1));
    // A destroy phase passes the authority check without a model.
    defenses.authority().enforce_authoritative_structure_visual(wall);
    EXPECT_EQ(wall->meta_string("structure_authority_contract"), "destroy_pulse_only_no_solid_glb_v1");
    EXPECT_TRUE(f.failures.empty());
    // Another sync does not ring again while the ring runs.
    defenses.sync_barricades(f.latest);
    EXPECT_EQ(rings.size(), 2u);
    // The ring ends: the loop frees the visual.
    tower->set_meta("structure_destroy_pulse_active", false);
    tower->set_meta("structure_destroy_ready_to_free", true);
    defenses.free_finished_destroys();
    EXPECT_EQ(defenses.structure_node(2), nullptr);
    // The wall is still counted because its ring flag was never cleared; a destroy in progress
    // keeps its node.
    EXPECT_EQ(defenses.structure_count(), 1u);
    // Sent again during its ring: a fresh live visual at once.
    defenses.sync_barricades(snapshot_of({record(1, "barricade", 0, 250)}));
    EXPECT_FALSE(defenses.structure_node(1)->meta_bool("structure_destroy_pending"));
    EXPECT_NE(defenses.structure_node(1)->get_child_by_name("CompactBarricadeModel"), nullptr);
}

TEST(DefenseVisuals, WithoutAnEffectsLayerADestroyEndsAtOnceAndAWallHiddenByFogIsNotDestroyed) {
    testing::BattlefieldFixture f;
    // Empty hooks mean that no ring can run, so nothing would ever report the end of a destroy;
    // the sync has to finish it by itself.
    f.ctx().effects = StructureEffectHooks{};
    DefenseVisuals& defenses = f.battlefield->defenses();
    const Json both = snapshot_of({record(1, "barricade", 0, 250), record(2, "barricade", 1, 250)});
    defenses.sync_barricades(both);
    // Wall 2 drops out of the rendered copy but stands in the unfiltered snapshot.
    f.latest = snapshot_of({record(1, "barricade", 0, 250), record(2, "barricade", 1, 250)});
    defenses.sync_barricades(snapshot_of({record(1, "barricade", 0, 250)}));
    // A structure hidden by fog loses its node within the sync, without a destroy phase, so no
    // ring gives away anything about it.
    EXPECT_EQ(defenses.structure_node(2), nullptr);
    EXPECT_EQ(defenses.structure_count(), 1u);
    // Wall 1 is really gone: its destroy is over at once and the loop frees it.
    f.latest = Json{{"barricades", Json::array()}};
    defenses.sync_barricades(f.latest);
    // Even a destroy that is over at once leaves the node in place after the sync. Removal stays
    // with free_finished_destroys, so a caller can still read the node between the two calls.
    ASSERT_NE(defenses.structure_node(1), nullptr);
    EXPECT_TRUE(defenses.structure_node(1)->meta_bool("structure_destroy_ready_to_free"));
    EXPECT_TRUE(defenses.structure_node(1)->meta_bool("structure_destroy_sound_played"));
    defenses.free_finished_destroys();
    EXPECT_EQ(defenses.structure_count(), 0u);
}

TEST(DefenseVisuals, AuthorityReloadsALostModelOnceAndReportsWhatItCannotRepair) {
    testing::BattlefieldFixture f;
    DefenseVisuals& defenses = f.battlefield->defenses();
    defenses.sync_barricades(snapshot_of({record(1, "barricade", 0, 250)}));
    engine::Node3D* wall = defenses.structure_node(1);
    engine::Node3D* model = wall->get_child_by_name("CompactBarricadeModel");
    // Detach first, then free: the wall must no longer list the child when it is destroyed. The
    // model pointer is dead after this and is looked up anew by name below.
    wall->remove_child(model);
    f.tree.free_node(model);
    defenses.authority().enforce_authoritative_structure_visual(wall);
    EXPECT_TRUE(f.failures.empty());
    EXPECT_NE(wall->get_child_by_name("CompactBarricadeModel"), nullptr);
    EXPECT_EQ(wall->meta_int("structure_glb_node_count"), 1);
    // One validation came from the build in the sync and the second from the direct call, and the
    // repair itself did not add a third.
    EXPECT_EQ(wall->meta_int("structure_authority_validation_count"), 2);
    // An instance that is not a production asset fails the check.
    wall->get_child_by_name("CompactBarricadeModel")->set_meta("kvx_kubrel_production_asset", false);
    defenses.authority().enforce_authoritative_structure_visual(wall);
    ASSERT_EQ(f.failures.size(), 1u);
    EXPECT_EQ(f.failures[0], "Structure visual is not an authoritative Blender asset: CompactBarricadeModel");
}

}  // namespace
}  // namespace qv
