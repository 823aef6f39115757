// The grip pose modifier: held slots pick the bones of the race's tables, the
// shield wins a bone both list, and the pose is written after the animation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "presentation/gear/production_grip_pose.hpp"
#include "tests/presentation/gear/gear_test_fixtures.hpp"

namespace qv {
namespace {

using namespace gear_test;

class GripPoseTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto path = std::filesystem::temp_directory_path() / ("grip_poses_" + std::to_string(::getpid()) + ".json");
        // hand.r turned a quarter about x for the weapon; the shield lists
        // hand.l, a bad three-number entry and the shared lower_arm.r.
        std::ofstream(path) << R"({"human": {
            "weapon": {"hand.r": [0.7071068, 0, 0, 0.7071068], "lower_arm.r": [0, 1, 0, 0]},
            "shield": {"hand.l": [0, 0, 0.7071068, 0.7071068], "lower_arm.r": [0, 0, 1, 0],
                       "lower_arm.l": [0, 0, 1], "no_such_bone": [0, 0, 0, 1]}}})";
        ProductionGripPose::load_poses_from(path.string());
    }
    void TearDown() override { ProductionGripPose::load_poses_from("/nonexistent/grip_poses.json"); }

    engine::SceneTree tree;
};

TEST_F(GripPoseTest, HeldSlotsPoseTheirBones) {
    const GearBody b = make_test_body(tree);
    const int hand_r = b.skeleton->find_bone("hand.r");
    const int hand_l = b.skeleton->find_bone("hand.l");
    const int arm_r = b.skeleton->find_bone("lower_arm.r");
    ProductionGripPose* grip = ProductionGripPose::apply_to(b.skeleton, "human", {{"weapon", true}});
    ASSERT_NE(grip, nullptr);
    EXPECT_TRUE(grip->active());
    EXPECT_EQ(grip->bone_rotations().size(), 2u);
    EXPECT_FALSE(grip->bone_rotations().count(hand_l));

    // Both held: the shield's turn of the shared bone is kept, the three-number bone skipped.
    ProductionGripPose::apply_to(b.skeleton, "human", {{"weapon", true}, {"shield", true}});
    const auto& rotations = grip->bone_rotations();
    EXPECT_EQ(rotations.size(), 3u);
    EXPECT_NEAR(rotations.at(arm_r).z, 1.0f, 1e-6f);
    EXPECT_FALSE(rotations.count(b.skeleton->find_bone("lower_arm.l")));

    // After the frame's animation the pose is the rest turned by the grip.
    b.skeleton->set_bone_pose_rotation(hand_r, glm::angleAxis(1.0f, glm::vec3(0, 1, 0)));
    tree.process_frame(0.016);
    const glm::quat want = b.skeleton->bone_rest(hand_r).rotation() * rotations.at(hand_r);
    EXPECT_NEAR(glm::dot(b.skeleton->bone_pose(hand_r).rotation, want), 1.0f, 1e-5f);
    // Every later frame writes exactly the same pose, and a rebuilt grip its own.
    for (int frame = 0; frame < 3; ++frame) {
        b.skeleton->set_bone_pose_rotation(hand_r, glm::angleAxis(0.3f * frame, glm::vec3(0, 0, 1)));
        tree.process_frame(0.016);
        EXPECT_EQ(b.skeleton->bone_pose(hand_r).rotation, want) << frame;
    }
    ProductionGripPose::apply_to(b.skeleton, "human", {{"weapon", true}});
    const glm::quat loose = glm::angleAxis(0.25f, glm::vec3(0, 1, 0));
    b.skeleton->set_bone_pose_rotation(hand_l, loose);
    tree.process_frame(0.016);
    EXPECT_EQ(b.skeleton->bone_pose(hand_l).rotation, loose);
    EXPECT_EQ(b.skeleton->bone_pose(arm_r).rotation,
              b.skeleton->bone_rest(arm_r).rotation() * grip->bone_rotations().at(arm_r));
    ProductionGripPose::apply_to(b.skeleton, "human", {{"weapon", true}, {"shield", true}});

    // A second call with nothing held reuses the node, now inactive: the animation shows again.
    ProductionGripPose* again = ProductionGripPose::apply_to(b.skeleton, "human", Json::object());
    EXPECT_EQ(again, grip);
    EXPECT_EQ(b.skeleton->find_children("ProductionGripPose").size(), 1u);
    EXPECT_FALSE(grip->active());
    const glm::quat animated = glm::angleAxis(0.5f, glm::vec3(1, 0, 0));
    b.skeleton->set_bone_pose_rotation(hand_r, animated);
    tree.process_frame(0.016);
    EXPECT_NEAR(glm::dot(b.skeleton->bone_pose(hand_r).rotation, animated), 1.0f, 1e-6f);
}

TEST_F(GripPoseTest, UnknownRacesAndMissingSkeletonsDoNothing) {
    const GearBody b = make_test_body(tree);
    EXPECT_FALSE(ProductionGripPose::apply_to(b.skeleton, "goblin", {{"weapon", true}})->active());
    EXPECT_EQ(ProductionGripPose::poses_for("goblin"), Json::object());
    EXPECT_EQ(ProductionGripPose::apply_to(nullptr, "human", {{"weapon", true}}), nullptr);
    ProductionGripPose::load_poses_from("/nonexistent/grip_poses.json");
    EXPECT_EQ(ProductionGripPose::poses_for("human"), Json::object());
}

}  // namespace
}  // namespace qv
