// Grip anchors measured from a piece's mesh boxes.
#include <gtest/gtest.h>

#include "presentation/gear/wielded_gear_anatomy.hpp"
#include "tests/presentation/gear/gear_test_fixtures.hpp"

namespace qv {
namespace {

using namespace gear_test;
using W = WieldedGearAnatomy;

TEST(WieldedGearAnatomy, WeaponHandleIsTheSlimBoxBelowTheBlade) {
    engine::SceneTree tree;
    EXPECT_EQ(W::weapon_grip(tree.create<engine::Node3D>("Empty")), Json::object());
    EXPECT_EQ(W::shield_grip(tree.create<engine::Node3D>("Empty")), Json::object());
    EXPECT_EQ(W::weapon_grip(make_piece(tree, "Stick", {{"Blade", {0.05f, 0.01f, 1.0f}, {0, 0, 0.5f}}})),
              Json::object());
    // Blade from z 0.2 to 1.0, guard from 0.15, a thin handle from -0.2.
    engine::Node3D* sword = make_piece(tree, "Sword",
                                       {{"Blade", {0.06f, 0.01f, 0.8f}, {0, 0, 0.6f}},
                                        {"Guard", {0.2f, 0.04f, 0.05f}, {0, 0, 0.175f}},
                                        {"Handle", {0.03f, 0.02f, 0.35f}, {0, 0, -0.025f}}});
    // Nested under a moved holder: boxes are carried into the piece's space.
    engine::Node3D* holder = tree.create<engine::Node3D>("Holder");
    holder->set_position({0, 0, 1.0f});
    sword->add_child(holder);
    engine::Node3D* handle = sword->child(2);
    sword->remove_child(handle);
    holder->add_child(handle);
    handle->set_position({0, 0, -1.025f});
    const Json grip = W::weapon_grip(sword);
    ASSERT_FALSE(grip.empty());
    EXPECT_NEAR(grip["anchor"][2].get<double>(), -0.025, 1e-5);
    EXPECT_NEAR(grip["radius"].get<double>(), (0.03 + 0.02) / 4.0, 1e-6);
    EXPECT_EQ(grip["flat_axis"], "y");
    EXPECT_EQ(grip["axis"], Json({0.0, 0.0, 1.0}));
}

TEST(WieldedGearAnatomy, ShieldStrapStandsInFrontOfTheFace) {
    engine::SceneTree tree;
    EXPECT_EQ(W::shield_grip(make_piece(tree, "Board", {{"Face", {0.5f, 0.6f, 0.04f}, {0, 0, 0}}})), Json::object());
    // The strap starts 0.0005 behind the face's front plane (z 0.02): still a strap.
    const Json grip = W::shield_grip(make_piece(tree, "Shield", {{"Face", {0.5f, 0.6f, 0.04f}, {0, 0, 0}},
                                                                 {"Strap", {0.04f, 0.12f, 0.03f}, {0, 0, 0.0345f}}}));
    ASSERT_FALSE(grip.empty());
    EXPECT_NEAR(grip["anchor"][2].get<double>(), 0.0345, 1e-5);
    EXPECT_NEAR(grip["radius"].get<double>(), (0.04 + 0.03) / 4.0, 1e-6);
    EXPECT_NEAR(grip["board_span"].get<double>(), 0.6, 1e-6);
}

}  // namespace
}  // namespace qv
