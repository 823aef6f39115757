/*
 * Feeds trader snapshots to a battlefield and checks how the stall node is built, scaled, moved
 * and removed. A sync creates, updates or drops nodes by trader id, and in mobile performance mode
 * it makes none.
 */
#include "presentation/structures/trader_visuals.hpp"

#include <gtest/gtest.h>

#include "engine/scene/mesh_instance3d.hpp"
#include "presentation/structures/structure_rules.hpp"
#include "../world/battlefield_fixture.hpp"

namespace qv {
namespace {

TEST(TraderVisuals, StallStandsInItsDiscAndJumpsWhenMoved) {
    testing::BattlefieldFixture f;
    TraderVisuals& traders = f.battlefield->traders();
    traders.sync_traders(Json{{"traders", Json::array({Json{{"x", 48000}, {"y", 34000}}})}});
    engine::Node3D* root = traders.trader_node(1);  // no id reads as trader 1
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), "Trader_1");
    const char* children[] = {"TraderContactShadow", "TraderLandmark", "TraderInteractionRadius"};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(root->child(i)->name(), children[i]);
    engine::Node3D* landmark = root->get_child_by_name("TraderLandmark");
    EXPECT_EQ(landmark->child_count(), 6u);
    // The factor stretches a height of 1.39 to 2.44 x 1.32 = 3.2208, about 2.317.
    EXPECT_NEAR(landmark->scale().y, 2.44 * 1.32 / 1.39, 1e-3);
    // The box is measured in the landmark's own space, then carried through its transform, so
    // scale and offset both count.
    const engine::Aabb box = StructureRules::node_local_visual_aabb(landmark).transformed(landmark->transform());
    EXPECT_NEAR(box.position.y, 0.0, 1e-4);
    EXPECT_NEAR(box.size.y, 2.44 * 1.32, 1e-4);
    // The disc is not scaled with the stall: 1800 mu is 3.6 world units.
    auto* disc = dynamic_cast<engine::MeshInstance3D*>(root->get_child_by_name("TraderInteractionRadius"));
    // The box spans the diameter, twice the 3.6 radius.
    EXPECT_NEAR(disc->aabb().size.x, 7.2, 1e-4);
    EXPECT_EQ(disc->scale(), glm::vec3(1.0f));

    const std::uint64_t id = root->instance_id();
    // The explicit id 1 must match the stall made from the record without an id, so the same node
    // moves.
    traders.sync_traders(Json{{"traders", Json::array({Json{{"id", 1}, {"x", 20000}, {"y", 10000}}})}});
    EXPECT_EQ(traders.trader_node(1)->instance_id(), id);
    EXPECT_NEAR(traders.trader_node(1)->position().x, f.frame.flat_world_pos(20000, 10000).x, 1e-5);
    traders.sync_traders(Json{{"traders", Json::array()}});
    EXPECT_EQ(traders.trader_count(), 0u);
}

TEST(TraderVisuals, NoTradersInMobilePerformanceMode) {
    testing::BattlefieldFixture f(true);
    f.battlefield->traders().sync_traders(Json{{"traders", Json::array({Json{{"id", 4}, {"x", 1}, {"y", 1}}})}});
    EXPECT_EQ(f.battlefield->traders().trader_count(), 0u);
    // Nothing is left half built either: the parent has no children.
    EXPECT_EQ(f.structures()->child_count(), 0u);
}

}  // namespace
}  // namespace qv
