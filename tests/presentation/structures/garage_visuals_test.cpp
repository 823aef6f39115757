/*
 * Syncs garages from base snapshots and checks the visual that follows: model path, child order,
 * health bar, labels, pulses and machinery. The asset key decides between keeping and rebuilding a
 * node, and it changes with the damage state, not with each hit. A base that leaves the snapshot
 * is freed at once, while one marked destroyed keeps its node, which is hidden and can be shown
 * again. Because a sync may replace the node, tests fetch it again by player id before they rely
 * on it after a change of state.
 */
#include "presentation/structures/garage_visuals.hpp"

#include <gtest/gtest.h>

#include "engine/render/label3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "../world/battlefield_fixture.hpp"

namespace qv {
namespace {

// One base with a maximum of 4200, which puts the change to damaged at 2520 hit points (60 %) and
// to critical at 1050 (25 %).
Json snapshot_with_base(std::int64_t player, std::int64_t hp, bool destroyed = false, bool is_protected = true) {
    return Json{{"bases", Json::array({Json{{"player_id", player}, {"x", 12000}, {"y", 12000}, {"hp", hp},
                                            {"max_hp", 4200}, {"destroyed", destroyed},
                                            {"protected", is_protected}}})}};
}

struct Counting {
    int hits = 0;
    std::int64_t last_damage = 0;
    int upgrades = 0;
    int destroys = 0;
};

// The hooks keep the pointer and write through it during later syncs, so the counters must still
// exist whenever a sync can fire. Both also check their arguments: the kind is "base", and a
// rebuild caused by damage reports tier 0.
void count_effects(WorldContext& ctx, Counting* counts) {
    ctx.effects.spawn_hit_pulse = [counts](engine::Node3D*, std::string_view kind, std::int64_t damage, std::int64_t,
                                           std::int64_t) {
        EXPECT_EQ(kind, "base");
        ++counts->hits;
        counts->last_damage = damage;
    };
    ctx.effects.spawn_base_upgrade_pulse = [counts](engine::Node3D*, int tier) {
        EXPECT_EQ(tier, 0);
        ++counts->upgrades;
    };
}

TEST(GarageVisuals, BuildsTheAuthoredGarageWithMachineryAndRebuildsOnlyOnAKeyChange) {
    testing::BattlefieldFixture f;
    Counting counts;
    count_effects(f.ctx(), &counts);
    GarageVisuals& garages = f.battlefield->garages();
    garages.sync_bases(snapshot_with_base(0, 4200));
    engine::Node3D* root = garages.base_node(0);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(f.failures.empty()) << f.failures.front();
    EXPECT_EQ(root->name(), "SpruckGarage_0_human");
    EXPECT_EQ(root->parent(), f.structures());
    EXPECT_EQ(root->meta_string("asset_key"), "human:spruck_garage_v2:healthy");
    EXPECT_EQ(root->meta_string("base_glb_path"), "assets/map_creator/kvx_2026_concept_v1/human/kvx_garage.glb");
    EXPECT_TRUE(root->meta_bool("base_castle_loaded"));
    EXPECT_EQ(root->meta_int("base_anim_node_count"), 2);
    EXPECT_GT(root->meta_int("base_castle_mesh_count"), 0);
    // The loop compares by index, so it fixes the order of the first four children and not just
    // their presence.
    const char* children[] = {"GarageStoneFooting", "GarageContactShadow", "SpruckGarage", "GarageWorldHealth"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(root->child(i)->name(), children[i]);
    EXPECT_EQ(garages.base_anim_nodes(root).size(), 2u);
    // Standing on the arena's plateau.
    EXPECT_NEAR(root->position().y, f.terrain.terrain_height_world(12000, 12000), 1e-4);

    // A small hit: same key, same visual, one pulse with the damage.
    const std::uint64_t first_id = root->instance_id();
    // 3000 of 4200 is about 71 %, still healthy, so the key stays and the instance id proves that
    // the node was not replaced.
    garages.sync_bases(snapshot_with_base(0, 3000));
    EXPECT_EQ(garages.base_node(0)->instance_id(), first_id);
    EXPECT_EQ(counts.hits, 1);
    EXPECT_EQ(counts.last_damage, 1200);
    EXPECT_EQ(counts.upgrades, 0);
    // Crossing 60 %: a new visual, an upgrade pulse and the hit of this sync.
    garages.sync_bases(snapshot_with_base(0, 2400));
    root = garages.base_node(0);
    EXPECT_NE(root->instance_id(), first_id);
    EXPECT_EQ(root->meta_string("asset_key"), "human:spruck_garage_v2:damaged");
    EXPECT_EQ(root->meta_string("base_glb_path"),
              "assets/map_creator/kvx_2026_concept_v1/human/kvx_garage_damaged.glb");
    EXPECT_EQ(counts.upgrades, 1);
    EXPECT_EQ(counts.hits, 2);

    // Gone from the snapshot: freed at once; back again: a fresh visual and no pulse.
    garages.sync_bases(Json{{"bases", Json::array()}});
    EXPECT_EQ(garages.base_count(), 0u);
    // Had the old 2400 been remembered, 100 hit points would look like a hit of 2300. The
    // unchanged count shows that freeing the base also forgets its last value.
    garages.sync_bases(snapshot_with_base(0, 100));
    EXPECT_EQ(counts.hits, 2);
    EXPECT_EQ(garages.base_node(0)->meta_string("structure_damage_state"), "critical");
}

TEST(GarageVisuals, HealthBarFillTextAndProtection) {
    testing::BattlefieldFixture f;
    GarageVisuals& garages = f.battlefield->garages();
    struct Case {
        std::int64_t hp;
        bool is_protected;
        float width;
        glm::vec4 colour;
        const char* text;
        const char* label;
    };
    // The full bar is 3.16 wide and shrinks with the ratio: 2100 of 4200 gives 1.58. The three
    // rows also cover the three colours, and the label follows the protected flag, not the hit
    // points.
    const Case cases[] = {
        {4200, true, 3.16f, {0.34f, 0.88f, 0.18f, 1.0f}, "4200 / 4200", "BARRICADED"},
        {2100, false, 1.58f, {0.95f, 0.68f, 0.12f, 1.0f}, "2100 / 4200", "EXPOSED"},
        {0, false, 0.0f, {0.92f, 0.16f, 0.1f, 1.0f}, "0 / 4200", "EXPOSED"},
    };
    for (const Case& c : cases) {
        garages.sync_bases(snapshot_with_base(3, c.hp, false, c.is_protected));
        // Looked up in each round because the cases pass from healthy to damaged to critical, and
        // each step replaces the node.
        engine::Node3D* root = garages.base_node(3);
        auto* fill = dynamic_cast<engine::MeshInstance3D*>(root->find_child("GarageHealthFill"));
        auto* text = dynamic_cast<engine::Label3D*>(root->find_child("GarageHealthLabel"));
        auto* label = dynamic_cast<engine::Label3D*>(root->find_child("GarageProtectionLabel"));
        ASSERT_TRUE(fill && text && label);
        // The fill is placed by its centre, so it must move left as it shrinks to keep its left
        // end at -1.58. At half health the width is 1.58 and the centre lies at -0.79.
        EXPECT_NEAR(fill->meta_real("health_fill_width"), c.width, 1e-5);
        // Anchored at the bar's left edge.
        EXPECT_NEAR(fill->position().x, -1.58f + c.width / 2.0f, 1e-5);
        EXPECT_EQ(std::static_pointer_cast<engine::StandardMaterial>(fill->material_override())->albedo_color,
                  c.colour);
        EXPECT_EQ(text->text, c.text);
        EXPECT_EQ(label->text, c.label);
        EXPECT_NEAR(root->meta_real("garage_health_ratio"), static_cast<double>(c.hp) / 4200.0, 1e-9);
    }
}

TEST(GarageVisuals, DevilUsesTheOrcFolderAndAnUnknownRaceIsFatal) {
    testing::BattlefieldFixture f;
    // Races are looked up by player id. "devil" borrows the orc folder, while "ironclad" has none
    // and must fail instead of falling back to some other model.
    f.races[1] = "devil";
    f.races[2] = "ironclad";
    GarageVisuals& garages = f.battlefield->garages();
    Json snapshot = snapshot_with_base(1, 4200);
    snapshot["bases"].push_back(Json{{"player_id", 2}, {"x", 24000}, {"y", 12000}, {"hp", 4200}});
    garages.sync_bases(snapshot);
    EXPECT_EQ(garages.base_node(1)->meta_string("base_glb_path"),
              "assets/map_creator/kvx_2026_concept_v1/orc/kvx_garage.glb");
    ASSERT_EQ(f.failures.size(), 1u);
    EXPECT_EQ(f.failures[0], "Unknown production faction; refusing Ironclad substitution: ironclad");
    // No placeholder: the failed visual keeps its footing and bar but has no model.
    engine::Node3D* failed = garages.base_node(2);
    ASSERT_NE(failed, nullptr);
    // The default of true makes a missing flag fail the test, so the failed load must have written
    // false itself.
    EXPECT_FALSE(failed->meta_bool("base_castle_loaded", true));
    EXPECT_EQ(failed->get_child_by_name("SpruckGarage"), nullptr);
}

TEST(GarageVisuals, DestroyedGarageEndsItsDestroyOnceAndShowsAgainWhenRebuilt) {
    testing::BattlefieldFixture f;
    int destroys = 0;
    // Plays the whole ring within the call: the node is marked complete and hidden before the sync
    // goes on. The second sync then meets a finished destroy and must not start another.
    f.ctx().effects.spawn_destroy_pulse = [&destroys](engine::Node3D* root, std::string_view) {
        ++destroys;
        // The ring's end, as the effects layer marks it.
        root->set_meta("structure_destroy_visual_complete", true);
        root->set_visible(false);
        return true;
    };
    GarageVisuals& garages = f.battlefield->garages();
    garages.sync_bases(snapshot_with_base(0, 0, true));
    garages.sync_bases(snapshot_with_base(0, 0, true));
    EXPECT_EQ(destroys, 1);
    EXPECT_FALSE(garages.base_node(0)->visible());
    // The hit points stay at 0 and only the destroyed flag changes, so it is the flag that brings
    // the garage back into view.
    garages.sync_bases(snapshot_with_base(0, 0, false));
    EXPECT_TRUE(garages.base_node(0)->visible());
}

TEST(GarageVisuals, MachineryMovesFromItsRestTransformWithoutDrift) {
    testing::BattlefieldFixture f;
    GarageVisuals& garages = f.battlefield->garages();
    garages.sync_bases(snapshot_with_base(0, 4200));
    engine::Node3D* root = garages.base_node(0);
    const std::vector<engine::Node3D*> nodes = garages.base_anim_nodes(root);
    ASSERT_EQ(nodes.size(), 2u);
    // Copied by value before anything moves, since later updates overwrite the node's transform.
    const engine::Transform3D rest = nodes[1]->transform();
    garages.update_base_animation(root, 1.25);
    const engine::Transform3D moved = nodes[1]->transform();
    // Going to time 0 and back to 1.25 must give the first pose again. That holds only if the pose
    // is worked out from the rest transform and the given time; adding to the current transform
    // would drift.
    garages.update_base_animation(root, 0.0);
    garages.update_base_animation(root, 1.25);
    EXPECT_NEAR(glm::length(moved.basis[1] - nodes[1]->transform().basis[1]), 0.0f, 1e-5);
    // Without this check, machinery that never moves would pass the comparison above.
    EXPECT_GT(glm::length(moved.basis[1] - rest.basis[1]), 0.01f);
}

}  // namespace
}  // namespace qv
