/*
 * Dresses small test battlefields and pins what has to stay stable: the generator's numbers, the
 * seed worked out from the garage positions, and the groves and grass tufts that follow. The
 * layout tests hand a parent node to add_open_field_dressing, then read back its children and
 * metadata. The last test calls the static mesh helpers on a bare array, without a battlefield.
 */
#include "presentation/world/field_dressing.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/scene/mesh_instance3d.hpp"
#include "presentation/world/scene_random.hpp"
#include "battlefield_fixture.hpp"

namespace qv {
namespace {

// Rows run along x and advance in z, so index 0 is (-72, -44) and index 11 is (72, 44). Neighbours
// are 48 apart in x and 44 in z; y is the 2.85 height of a hilltop.
std::vector<glm::vec3> twelve_garages() {
    std::vector<glm::vec3> points;
    for (const float z : {-44.0f, 0.0f, 44.0f}) {
        for (const float x : {-72.0f, -24.0f, 24.0f, 72.0f}) points.emplace_back(x, 2.85f, z);
    }
    return points;
}

// The draw order of the generator is part of every dressed layout: a change
// here moves every grove and tuft of every map, so it must be deliberate.
TEST(SceneRandom, DrawOrderIsPinned) {
    SceneRandom random(2654435769ull);
    EXPECT_EQ(random.next_u64(), 0x90FBD5F49ACF76EFull);
    EXPECT_EQ(random.next_u64(), 0xF24025EF937D387Aull);
    SceneRandom reals(7);
    const double a = reals.unit();
    const double b = reals.range(-2.0, 2.0);
    // A second generator with the same seed has to repeat both draws in the same order; the
    // comparison is exact, with no tolerance.
    SceneRandom again(7);
    EXPECT_EQ(again.unit(), a);
    EXPECT_EQ(again.range(-2.0, 2.0), b);
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 1.0);
}

TEST(FieldDressing, SeedOfTheGaragePositions) {
    EXPECT_EQ(FieldDressing::field_dressing_seed({{0, 0, 0}}), 2654435769ull);
    EXPECT_EQ(FieldDressing::field_dressing_seed({{-72, 3, -44}}), 70775566073ull);
    EXPECT_EQ(FieldDressing::field_dressing_seed({{-24, 0, -44}, {24, 0, 44}}), 2654435641ull);
    // The same two garages as above in the other order, one of them lifted to y = 9: the seed must
    // depend on neither the order nor that height.
    EXPECT_EQ(FieldDressing::field_dressing_seed({{24, 0, 44}, {-24, 9, -44}}), 2654435641ull);
    // The symmetric twelve-plot layout gives the same seed as an empty list or a lone garage at
    // the origin, so equal seeds do not mean equal layouts.
    EXPECT_EQ(FieldDressing::field_dressing_seed(twelve_garages()), 2654435769ull);
    EXPECT_EQ(FieldDressing::field_dressing_seed({}), 2654435769ull);
}

// Flattens the direct children to "name@x,z" in child order, so comparing two lists also compares
// the order in which props were added. Height, rotation and scale are left out.
std::vector<std::string> dressing_names(engine::Node3D* parent) {
    std::vector<std::string> names;
    for (engine::Node3D* child : parent->children()) {
        const glm::vec3 p = child->position();
        names.push_back(child->name() + "@" + std::to_string(p.x) + "," + std::to_string(p.z));
    }
    return names;
}

TEST(FieldDressing, TheSameGaragesInAnyOrderDressTheSameWay) {
    testing::BattlefieldFixture f;
    FieldDressing& field = f.battlefield->field();
    auto* a = f.tree.create<engine::Node3D>("A");
    auto* b = f.tree.create<engine::Node3D>("B");
    f.world.world_root()->add_child(a);
    f.world.world_root()->add_child(b);
    std::vector<glm::vec3> garages = {{-72, 2.85f, -44}, {24, 2.85f, 0}, {72, 2.85f, 44}};
    field.add_open_field_dressing(a, garages);
    std::reverse(garages.begin(), garages.end());
    field.add_open_field_dressing(b, garages);
    ASSERT_TRUE(f.failures.empty()) << f.failures.front();
    EXPECT_EQ(dressing_names(a), dressing_names(b));
    EXPECT_GT(a->meta_int("field_grove_count"), 20);
    EXPECT_LE(a->meta_int("field_grove_count"), FieldDressing::FIELD_GROVE_TARGET);
    // The fallback is true, so this passes when the dressing itself stored false, not when the
    // entry is absent.
    EXPECT_FALSE(a->meta_bool("runtime_meadow_layer_skipped", true));
    auto* tufts = dynamic_cast<engine::MeshInstance3D*>(a->get_child_by_name("AuthoredMeadowDetail"));
    ASSERT_NE(tufts, nullptr);
    EXPECT_EQ(tufts->cast_shadow, engine::ShadowCasting::off);
    const std::int64_t count = tufts->meta_int("meadow_tuft_count");
    EXPECT_GT(count, 1000);
    // Two blades per tuft and two crossed triangles per 23rd tuft.
    const std::size_t flowers = static_cast<std::size_t>((count + 22) / 23);
    // Triangles share no vertices: 6 per tuft and 6 per flower, so 1000 tufts would need 6000 +
    // 264 positions.
    EXPECT_EQ(tufts->mesh()->surface(0)->arrays.positions.size(),
              static_cast<std::size_t>(count) * 6 + flowers * 6);
    // Another layout dresses another way.
    auto* c = f.tree.create<engine::Node3D>("C");
    f.world.world_root()->add_child(c);
    field.add_open_field_dressing(c, {{-72, 2.85f, -44}});
    EXPECT_NE(dressing_names(a), dressing_names(c));
}

TEST(FieldDressing, ReferenceGrassSkipsTheTuftsAndFlatMapsGetNothing) {
    testing::BattlefieldFixture f;
    auto* parent = f.tree.create<engine::Node3D>("Arena");
    auto* deep = f.tree.create<engine::Node3D>("Group");
    // The reference grass sits two levels below the parent, so the search for it has to go deeper
    // than the direct children.
    deep->add_child(f.tree.create<engine::Node3D>("Tile_ReferenceGrassAndFlowers_3"));
    parent->add_child(deep);
    f.world.world_root()->add_child(parent);
    f.battlefield->field().add_open_field_dressing(parent, twelve_garages());
    EXPECT_TRUE(parent->meta_bool("runtime_meadow_layer_skipped"));
    EXPECT_EQ(parent->get_child_by_name("AuthoredMeadowDetail"), nullptr);
    EXPECT_GT(parent->meta_int("field_grove_count"), 0);

    const glm::dvec2 size(64000.0, 64000.0);
    const std::vector<glm::dvec2> none;
    testing::BattlefieldFixture flat(false, &size, &none);
    auto* empty = flat.tree.create<engine::Node3D>("Flat");
    // A garage is passed although the map has no plateaus, so the empty result does not come from
    // an empty garage list.
    flat.battlefield->field().add_open_field_dressing(empty, {{0, 0, 0}});
    EXPECT_EQ(empty->child_count(), 0u);
    EXPECT_FALSE(empty->has_meta("field_grove_count"));
}

TEST(FieldDressing, FlowersOnTheFirstAndTwentyFourthTuft) {
    engine::SurfaceArrays arrays;
    FieldDressing::append_meadow_blade(&arrays, {0, 0, 0}, 0.0, 0.03, 0.2, {0.5f, 0.5f, 0.5f, 1.0f});
    ASSERT_EQ(arrays.positions.size(), 3u);
    // The base vertices are darkened to 0.88 of the given colour and the tip is brightened to 1.1:
    // 0.5 becomes 0.44 and 0.55.
    EXPECT_EQ(arrays.colors[0], glm::vec4(0.44f, 0.44f, 0.44f, 1.0f));
    EXPECT_NEAR(arrays.colors[2].r, 0.55f, 1e-6);
    EXPECT_NEAR(arrays.positions[2].y, 0.2f, 1e-6);
    FieldDressing::append_meadow_flower(&arrays, {0, 1, 0}, {0.96f, 0.91f, 0.72f, 1.0f});
    EXPECT_EQ(arrays.positions.size(), 9u);
    // The flower is appended after the blade's three vertices, so index 4 is the second vertex of
    // its first triangle, 0.06525 above the base at y = 1.
    EXPECT_NEAR(arrays.positions[4].y, 1.0f + 0.045f * 1.45f, 1e-6);
}

}  // namespace
}  // namespace qv
