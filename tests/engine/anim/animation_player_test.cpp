#include "engine/anim/animation_player.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/bone_attachment3d.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "tests/engine/expect_vec3.hpp"

namespace qv::engine {
namespace {

using test::expect_vec3;

glm::quat yaw(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)); }

// A body: root bone at the hips, a spine above it and a hand on the spine.
struct Rig {
    SceneTree tree;
    Skeleton3D* skeleton = nullptr;
    AnimationPlayer* player = nullptr;
    int hips = -1, spine = -1, hand = -1;

    Rig() {
        skeleton = tree.create<Skeleton3D>("Skeleton3D");
        tree.root()->add_child(skeleton);
        hips = skeleton->add_bone("hips", -1, Transform3D::from_trs({0, 1, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1}));
        spine = skeleton->add_bone("spine", hips, Transform3D::from_trs({0, 0.5f, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1}));
        hand = skeleton->add_bone("hand.r", spine, Transform3D::from_trs({0.4f, 0, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1}));
        player = tree.create<AnimationPlayer>();
        tree.root()->add_child(player);
        player->set_skeleton(skeleton->handle());

        // "Walk": hips rise 0.2 over one second and fall back; spine turns.
        auto walk = std::make_shared<AnimationClip>("Walking_A", 1.0f, LoopMode::linear);
        walk->add_vector_track("hips", TrackKind::position, {0.0f, 0.5f, 1.0f}, {{0, 1, 0}, {0, 1.2f, 0}, {0, 1, 0}});
        walk->add_rotation_track("spine", {0.0f, 1.0f}, {yaw(0), yaw(90)});
        player->add_clip(walk);
        // "Hit": a one-shot that leans the spine and lifts the hand, held in steps.
        auto hit = std::make_shared<AnimationClip>("Hit_A", 0.5f);
        hit->add_rotation_track("spine", {0.0f}, {yaw(-90)});
        hit->add_vector_track("hand.r", TrackKind::position, {0.0f, 0.25f}, {{0.4f, 0, 0}, {0.4f, 0.3f, 0}},
                              TrackInterpolation::step);
        player->add_clip(hit);
    }
};

TEST(Skeleton3D, ComposesBoneGlobalPosesFromParents) {
    Rig rig;
    Skeleton3D& s = *rig.skeleton;
    EXPECT_EQ(s.find_bone("hand.r"), rig.hand);
    EXPECT_EQ(s.find_bone("foot.l"), -1);
    EXPECT_EQ(s.add_bone("hips", -1, Transform3D{}), -1);  // name taken
    EXPECT_EQ(s.add_bone("tail", 7, Transform3D{}), -1);   // no such parent
    EXPECT_EQ(s.add_bone("", -1, Transform3D{}), -1);
    expect_vec3(s.bone_global_pose(rig.hand).origin, {0.4f, 1.5f, 0});
    expect_vec3(s.bone_global_rest(rig.hand).origin, {0.4f, 1.5f, 0});
    s.set_bone_pose_rotation(rig.spine, yaw(90));
    // The hand swings from +x to -z about the spine.
    expect_vec3(s.bone_global_pose(rig.hand).origin, {0, 1.5f, -0.4f});
    s.reset_bone_poses();
    expect_vec3(s.bone_global_pose(rig.hand).origin, {0.4f, 1.5f, 0});
    expect_vec3(s.bone_global_pose(99).origin, {0, 0, 0});
}

// Global poses are worked out on demand, each bone once per pose version: a
// change anywhere above a bone must reach it whichever bone is asked first.
TEST(Skeleton3D, GlobalPosesFollowEveryChangeAboveThemInAnyOrderOfAsking) {
    Rig rig;
    Skeleton3D& s = *rig.skeleton;
    auto expected = [&](int bone) {
        Transform3D t;
        std::vector<int> chain;
        for (int b = bone; b >= 0; b = s.bone_parent(b)) chain.push_back(b);
        for (std::size_t k = chain.size(); k-- > 0;) t = t * s.bone_pose(chain[k]).to_transform();
        return t.origin;
    };
    struct Step {
        int bone;       // whose pose changes (-1: none)
        float value;    // rise of its position, or turn in degrees for the spine
        int asked;      // which bone's global pose is read next
    };
    const Step steps[] = {
        {-1, 0, rig.hand},          {rig.hips, 0.3f, rig.hand},   {rig.spine, 45, rig.spine},
        {-1, 0, rig.hand},          {rig.hips, -0.2f, rig.spine}, {rig.hand, 0.1f, rig.hips},
        {rig.spine, -30, rig.hand}, {-1, 0, rig.hand},
    };
    for (const Step& st : steps) {
        if (st.bone == rig.spine) {
            s.set_bone_pose_rotation(st.bone, yaw(st.value));
        } else if (st.bone >= 0) {
            s.set_bone_pose_position(st.bone, s.bone_pose(st.bone).position + glm::vec3(0, st.value, 0));
        }
        expect_vec3(s.bone_global_pose(st.asked).origin, expected(st.asked));
        expect_vec3(s.bone_global_pose(rig.hand).origin, expected(rig.hand));
    }
    // The skin transform's rest inverse undoes the global rest.
    for (int b : {rig.hips, rig.spine, rig.hand}) {
        expect_vec3((s.bone_global_rest(b) * s.bone_global_rest_inverse(b)).origin, {0, 0, 0});
    }
    expect_vec3(s.bone_global_rest_inverse(99).origin, {0, 0, 0});
}

// A player keeps each track's last key to start its next search from; the
// sample must be the one a fresh search gives, for any order of times.
TEST(AnimationTrack, SamplesFromAKeptKeyEqualFreshSamples) {
    AnimationClip clip("c", 2.0f);
    ASSERT_TRUE(clip.add_vector_track("b", TrackKind::position, {0.0f, 0.5f, 0.5f, 1.0f, 1.5f, 2.0f},
                                      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 2}, {5, 5, 5}}));
    ASSERT_TRUE(clip.add_rotation_track("b", {0.0f, 0.7f, 1.4f, 2.0f}, {yaw(0), yaw(80), yaw(-40), yaw(170)}));
    const float times[] = {0.0f, 0.1f, 0.5f, 0.5f, 0.6f, 1.2f, 1.9f, 2.0f, 2.5f, 0.3f, 1.0f, 0.99f, -1.0f, 1.5f, 0.75f};
    std::uint32_t vector_cursor = 0;
    std::uint32_t rotation_cursor = 0;
    for (const float t : times) {
        SCOPED_TRACE(t);
        const glm::vec3 v = clip.tracks()[0].sample_vector(t, vector_cursor);
        EXPECT_EQ(v, clip.tracks()[0].sample_vector(t));
        const glm::quat q = clip.tracks()[1].sample_rotation(t, rotation_cursor);
        EXPECT_EQ(q, clip.tracks()[1].sample_rotation(t));
    }
    // A cursor past the keys (from a longer clip) is only a guess.
    std::uint32_t stale = 99;
    EXPECT_EQ(clip.tracks()[0].sample_vector(1.2f, stale), clip.tracks()[0].sample_vector(1.2f));
}

bool same_bits(const BonePose& a, const BonePose& b) {
    const float x[] = {a.position.x, a.position.y, a.position.z, a.rotation.x, a.rotation.y,
                       a.rotation.z, a.rotation.w, a.scale.x,    a.scale.y,    a.scale.z};
    const float y[] = {b.position.x, b.position.y, b.position.z, b.rotation.x, b.rotation.y,
                       b.rotation.z, b.rotation.w, b.scale.x,    b.scale.y,    b.scale.z};
    return std::memcmp(x, y, sizeof x) == 0;
}

// A clip whose tracks all key the same times (as baked clips do) is sampled
// from one key search and a table of its values; the pose written must be the
// one each track's own samples give, bit for bit, whatever the times asked.
TEST(AnimationClip, ASharedKeyTableWritesThePoseOfEachTracksOwnSamples) {
    const std::vector<float> keys = {0.0f, 0.25f, 0.5f, 0.5f, 1.0f};
    const float inf = std::numeric_limits<float>::infinity();
    auto baked = std::make_shared<AnimationClip>("baked", 1.0f, LoopMode::linear);
    ASSERT_TRUE(baked->add_vector_track("hips", TrackKind::position, keys,
                                        {{0, 1, 0}, {0, 1.2f, 0.1f}, {0, 1.1f, -0.3f}, {0.2f, 0.9f, 0}, {0, 1, 0}}));
    ASSERT_TRUE(baked->add_rotation_track("spine", keys, {yaw(0), yaw(40), yaw(-120), yaw(170), yaw(10)}));
    ASSERT_TRUE(baked->add_vector_track("spine", TrackKind::scale, keys,
                                        {{1, 1, 1}, {1.1f, 1, 1}, {1, 0.8f, 1}, {1, 1, 2}, {1, 1, 1}}));
    // Held keys, and a value no blend can take (a held key is read plainly).
    ASSERT_TRUE(baked->add_vector_track("hand.r", TrackKind::position, keys,
                                        {{0.4f, 0, 0}, {inf, 0, 0}, {0.4f, 0.3f, 0}, {0, 0, -0.0f}, {1, 2, 3}},
                                        TrackInterpolation::step));
    ASSERT_TRUE(baked->add_rotation_track("hand.r", keys, {yaw(5), yaw(95), yaw(185), yaw(275), yaw(5)},
                                          TrackInterpolation::step));
    // A second track of the same bone and kind writes over the first; one of
    // a bone the skeleton lacks is passed over.
    ASSERT_TRUE(baked->add_rotation_track("spine", keys, {yaw(-10), yaw(20), yaw(50), yaw(80), yaw(110)}));
    ASSERT_TRUE(baked->add_vector_track("tail", TrackKind::position, keys, {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}}));
    ASSERT_TRUE(baked->shares_key_times());
    // The same tracks with one keyed apart: each track is searched on its own.
    auto apart = std::make_shared<AnimationClip>(*baked);
    ASSERT_TRUE(apart->add_vector_track("hips", TrackKind::scale, {0.0f, 0.6f}, {{1, 1, 1}, {2, 2, 2}}));
    ASSERT_FALSE(apart->shares_key_times());

    const std::vector<int> bones = {0, 1, 1, 2, 2, 1, -1, 0};
    const float times[] = {0.0f,  0.1f,  0.25f, 0.3f, 0.5f, 0.5000001f, 0.75f, 1.0f, 1.5f, -0.5f,
                           0.49f, 0.26f, 0.99f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.6f};
    for (const AnimationClip* clip : {baked.get(), apart.get()}) {
        const std::size_t tracks = clip->tracks().size();
        std::vector<int> track_bones(bones.begin(), bones.begin() + static_cast<std::ptrdiff_t>(tracks));
        std::vector<std::uint32_t> cursors(tracks, 0);
        std::vector<std::uint32_t> plain_cursors(tracks, 0);
        for (const float t : times) {
            SCOPED_TRACE(testing::Message() << clip->shares_key_times() << " at " << t);
            std::vector<BonePose> pose(3);
            std::vector<char> touched(3, 0);
            clip->sample_into(t, cursors, track_bones, pose, touched);
            std::vector<BonePose> plain(3);
            std::vector<char> plain_touched(3, 0);
            for (std::size_t k = 0; k < tracks; ++k) {
                if (track_bones[k] < 0) continue;
                const AnimationTrack& track = clip->tracks()[k];
                BonePose& p = plain[static_cast<std::size_t>(track_bones[k])];
                if (track.kind == TrackKind::rotation) p.rotation = track.sample_rotation(t, plain_cursors[k]);
                if (track.kind == TrackKind::position) p.position = track.sample_vector(t, plain_cursors[k]);
                if (track.kind == TrackKind::scale) p.scale = track.sample_vector(t, plain_cursors[k]);
                plain_touched[static_cast<std::size_t>(track_bones[k])] = 1;
            }
            EXPECT_EQ(touched, plain_touched);
            for (std::size_t b = 0; b < 3; ++b) EXPECT_TRUE(same_bits(pose[b], plain[b])) << "bone " << b;
        }
    }
}

TEST(AnimationPlayer, SamplesBoneTransformsAtGivenTimes) {
    Rig rig;
    AnimationPlayer& p = *rig.player;
    EXPECT_EQ(p.clip_names(), (std::vector<std::string>{"Hit_A", "Walking_A"}));
    EXPECT_TRUE(p.has_clip("Walking_A"));
    EXPECT_FLOAT_EQ(p.clip_length("Hit_A"), 0.5f);
    EXPECT_FLOAT_EQ(p.clip_length("nothing"), 0.0f);
    EXPECT_FALSE(p.play("nothing"));
    EXPECT_FALSE(p.is_playing());
    EXPECT_EQ(p.current_clip(), "");

    ASSERT_TRUE(p.play("Walking_A"));
    struct Case {
        float time;
        float hips_y;
        float spine_yaw;
    };
    // Golden poses of the walk rig: linear keys, slerped rotation, wrap after
    // one second. Bodies' clips are authored against this sampling; change
    // these values only when the sampling rule is meant to change.
    const Case cases[] = {{0.0f, 1.0f, 0.0f}, {0.25f, 1.1f, 22.5f}, {0.5f, 1.2f, 45.0f},
                          {0.75f, 1.1f, 67.5f}, {1.25f, 1.1f, 22.5f}};
    float now = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        rig.tree.process_frame(c.time - now);
        now = c.time;
        const BonePose& hips = rig.skeleton->bone_pose(rig.hips);
        EXPECT_NEAR(hips.position.y, c.hips_y, 1e-4f);
        const glm::vec3 fwd = glm::mat3_cast(rig.skeleton->bone_pose(rig.spine).rotation) * glm::vec3(1, 0, 0);
        EXPECT_NEAR(glm::degrees(std::atan2(-fwd.z, fwd.x)), c.spine_yaw, 1e-2f);
    }
    EXPECT_TRUE(p.is_playing());
    EXPECT_NEAR(p.current_position(), 0.25f, 1e-5f);

    // Seeking applies at once; the hand, untouched by the clip, keeps its rest.
    p.seek(0.5f);
    EXPECT_NEAR(rig.skeleton->bone_pose(rig.hips).position.y, 1.2f, 1e-4f);
    expect_vec3(rig.skeleton->bone_pose(rig.hand).position, {0.4f, 0, 0});

    // Ping-pong runs back down after the end.
    p.set_loop_mode("Walking_A", LoopMode::pingpong);
    p.seek(0.75f);
    rig.tree.process_frame(0.5f);
    EXPECT_NEAR(p.current_position(), 0.75f, 1e-4f);
    rig.tree.process_frame(0.5f);
    EXPECT_NEAR(p.current_position(), 0.25f, 1e-4f);
}

TEST(AnimationPlayer, OneShotsEndAndReportOnce) {
    Rig rig;
    AnimationPlayer& p = *rig.player;
    std::vector<std::string> finished;
    p.on_finished = [&finished](const std::string& name) { finished.push_back(name); };
    ASSERT_TRUE(p.play("Hit_A", 0.0f, 2.0f));
    rig.tree.process_frame(0.1f);  // 0.2 s into the clip at double speed
    EXPECT_NEAR(rig.skeleton->bone_pose(rig.hand).position.y, 0.0f, 1e-5f);  // step keys hold
    rig.tree.process_frame(0.05f);
    EXPECT_NEAR(rig.skeleton->bone_pose(rig.hand).position.y, 0.3f, 1e-5f);
    rig.tree.process_frame(0.2f);
    EXPECT_FALSE(p.is_playing());
    EXPECT_FLOAT_EQ(p.current_position(), 0.5f);
    rig.tree.process_frame(0.2f);
    EXPECT_EQ(finished, (std::vector<std::string>{"Hit_A"}));
    // Playing the finished clip again starts it over; speed and stop work.
    ASSERT_TRUE(p.play("Hit_A"));
    EXPECT_TRUE(p.is_playing());
    EXPECT_FLOAT_EQ(p.current_position(), 0.0f);
    p.stop();
    EXPECT_FALSE(p.is_playing());
    rig.tree.process_frame(0.1f);
    EXPECT_FLOAT_EQ(p.current_position(), 0.0f);
}

TEST(AnimationPlayer, CrossFadesWithLinearWeights) {
    Rig rig;
    AnimationPlayer& p = *rig.player;
    ASSERT_TRUE(p.play("Walking_A"));
    rig.tree.process_frame(0.0f);
    ASSERT_TRUE(p.play("Hit_A", 0.12f));
    EXPECT_EQ(p.current_clip(), "Hit_A");
    EXPECT_FLOAT_EQ(p.blend_weight("Hit_A"), 0.0f);
    EXPECT_FLOAT_EQ(p.blend_weight("Walking_A"), 1.0f);

    // At 0.03 s a quarter of the way: the spine is a quarter between the
    // walk's 2.7 degrees and the hit's -90.
    rig.tree.process_frame(0.03f);
    EXPECT_NEAR(p.blend_weight("Hit_A"), 0.25f, 1e-5f);
    EXPECT_NEAR(p.blend_weight("Walking_A"), 0.75f, 1e-5f);
    const glm::vec3 fwd = glm::mat3_cast(rig.skeleton->bone_pose(rig.spine).rotation) * glm::vec3(1, 0, 0);
    EXPECT_NEAR(glm::degrees(std::atan2(-fwd.z, fwd.x)), 2.7f + (-90.0f - 2.7f) * 0.25f, 0.05f);
    // Hips are walked in one clip and at rest in the other.
    EXPECT_NEAR(rig.skeleton->bone_pose(rig.hips).position.y, 1.0f + 0.2f * (0.03f / 0.5f) * 0.75f, 1e-4f);

    // Back to the walk during the fade: the new walk fades in over the mix,
    // in which the hit has reached 0.08 / 0.12 of its own fade.
    ASSERT_TRUE(p.play("Walking_A", 0.1f));
    rig.tree.process_frame(0.05f);
    const float hit_fade = 0.08f / 0.12f;
    EXPECT_NEAR(p.blend_weight("Hit_A"), 0.5f * hit_fade, 1e-4f);
    EXPECT_NEAR(p.blend_weight("Walking_A"), 0.5f + 0.5f * (1.0f - hit_fade), 1e-4f);
    rig.tree.process_frame(0.05f);
    EXPECT_FLOAT_EQ(p.blend_weight("Walking_A"), 1.0f);
    EXPECT_FLOAT_EQ(p.blend_weight("Hit_A"), 0.0f);

    // Playing the current clip again continues without restarting it.
    const float at = p.current_position();
    ASSERT_TRUE(p.play("Walking_A", 0.1f));
    EXPECT_FLOAT_EQ(p.current_position(), at);
}

TEST(AnimationPlayer, SkipsThePoseWorkOfAHiddenOrFarBodyAndCatchesUp) {
    Rig rig;
    AnimationPlayer& p = *rig.player;
    auto* camera = rig.tree.create<Camera3D>();
    rig.tree.root()->add_child(camera);
    camera->make_current();
    p.skip_pose_when_hidden = true;
    p.pose_max_distance = 50.0f;
    ASSERT_TRUE(p.play("Walking_A"));
    auto hips_y = [&] { return rig.skeleton->bone_pose(rig.hips).position.y; };
    struct Step {
        const char* what;
        bool visible;
        glm::vec3 camera;
        float range_end;  // of the skeleton's visibility range, 0 none
        bool posed;
    };
    const Step steps[] = {
        {"seen", true, {0, 0, 5}, 0.0f, true},
        {"hidden", false, {0, 0, 5}, 0.0f, false},
        {"past its visibility range", true, {0, 0, 30}, 20.0f, false},
        {"past the pose distance", true, {0, 0, 80}, 0.0f, false},
        {"seen again", true, {0, 0, 5}, 0.0f, true},
    };
    std::uint64_t skipped = 0;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        rig.skeleton->set_visible(st.visible);
        rig.skeleton->set_visibility_range(0.0f, st.range_end);
        camera->set_position(st.camera);
        const float before = hips_y();
        rig.tree.process_frame(0.25);
        skipped += st.posed ? 0 : 1;
        EXPECT_EQ(p.skipped_poses(), skipped);
        if (!st.posed) {
            EXPECT_EQ(hips_y(), before);
        }
    }
    // Time ran on while unseen: five quarter seconds in, the walk is where it
    // would have been (hips 1.1 at 0.25 past the loop).
    EXPECT_NEAR(p.current_position(), 0.25f, 1e-4f);
    EXPECT_NEAR(hips_y(), 1.1f, 1e-4f);
    // Off, the switch changes nothing.
    p.skip_pose_when_hidden = false;
    rig.skeleton->set_visible(false);
    rig.tree.process_frame(0.25);
    EXPECT_NEAR(hips_y(), 1.2f, 1e-4f);
}

TEST(BoneAttachment3D, SocketsFollowTheirBoneGlobalPose) {
    Rig rig;
    auto* socket = rig.tree.create<BoneAttachment3D>("socket_weapon_r", "hand.r");
    rig.skeleton->add_child(socket);
    auto* sword = rig.tree.create<Node3D>("Sword");
    socket->add_child(sword);
    sword->set_position({0, 0, 0.27f});
    rig.skeleton->set_position({10, 0, 0});

    auto swing = std::make_shared<AnimationClip>("Attack", 1.0f);
    swing->add_rotation_track("spine", {0.0f, 1.0f}, {yaw(0), yaw(90)});
    rig.player->add_clip(swing);
    rig.player->play("Attack");
    rig.tree.process_frame(1.0f);
    EXPECT_EQ(socket->bone_index(), rig.hand);
    expect_vec3(socket->global_position(), {10, 1.5f, -0.4f});
    // The child turns with the spine: its +z offset now points along +x.
    expect_vec3(sword->global_position(), {10.27f, 1.5f, -0.4f});

    // A socket elsewhere in the tree follows an explicit skeleton.
    auto* remote = rig.tree.create<BoneAttachment3D>("Remote", "spine");
    rig.tree.root()->add_child(remote);
    remote->set_external_skeleton(rig.skeleton->handle());
    rig.tree.process_frame(0.0f);
    expect_vec3(remote->global_position(), {10, 1.5f, 0});
    // Unknown bones and freed skeletons leave the socket where it is.
    remote->set_bone_name("tail");
    EXPECT_FALSE(remote->update_pose());
    remote->set_bone_name("spine");
    rig.tree.free_node(rig.skeleton);
    EXPECT_EQ(remote->target_skeleton(), nullptr);
    EXPECT_FALSE(remote->update_pose());
    rig.tree.process_frame(0.1f);  // the player's skeleton is gone: no crash
    expect_vec3(remote->global_position(), {10, 1.5f, 0});
}

// A socket whose skeleton did not move keeps its pose without work, but
// every change that could move it is still followed.
TEST(BoneAttachment3D, AnUnchangedPoseIsKeptAndEveryChangeIsFollowed) {
    Rig rig;
    auto* socket = rig.tree.create<BoneAttachment3D>("socket_weapon_r", "hand.r");
    rig.skeleton->add_child(socket);
    ASSERT_TRUE(socket->update_pose());
    const glm::vec3 rest = socket->position();
    ASSERT_TRUE(socket->update_pose());
    expect_vec3(socket->position(), rest);

    // Moved by hand: put back on its bone.
    socket->set_position(rest + glm::vec3(5, 0, 0));
    ASSERT_TRUE(socket->update_pose());
    expect_vec3(socket->position(), rest);
    // A new offset.
    socket->set_offset(Transform3D::from_trs(glm::vec3(0, 1, 0), glm::quat(1, 0, 0, 0), glm::vec3(1)));
    ASSERT_TRUE(socket->update_pose());
    expect_vec3(socket->position(), rest + glm::vec3(0, 1, 0));
    socket->set_offset(Transform3D{});
    // The bone posed.
    rig.skeleton->set_bone_pose_position(rig.hand, rig.skeleton->bone_pose(rig.hand).position + glm::vec3(0, 0, 2));
    ASSERT_TRUE(socket->update_pose());
    expect_vec3(socket->position(), rest + glm::vec3(0, 0, 2));
    // Another bone, and a bone that only appears later.
    socket->set_bone_name("spine");
    ASSERT_TRUE(socket->update_pose());
    expect_vec3(socket->position(), rig.skeleton->bone_global_pose(rig.skeleton->find_bone("spine")).origin);
    socket->set_bone_name("tail");
    EXPECT_FALSE(socket->update_pose());
    const int tail = rig.skeleton->add_bone("tail", rig.skeleton->find_bone("spine"),
                                            Transform3D::from_trs(glm::vec3(0, 0, 1), glm::quat(1, 0, 0, 0), glm::vec3(1)));
    ASSERT_GE(tail, 0);
    EXPECT_TRUE(socket->update_pose());
    expect_vec3(socket->position(), rig.skeleton->bone_global_pose(tail).origin);
    // Moved to another skeleton with the same bone names.
    auto* other = rig.tree.create<Skeleton3D>("Other");
    rig.tree.root()->add_child(other);
    const int other_tail = other->add_bone("tail", -1,
                                           Transform3D::from_trs(glm::vec3(3, 0, 0), glm::quat(1, 0, 0, 0), glm::vec3(1)));
    socket->reparent(other, false);
    ASSERT_TRUE(socket->update_pose());
    expect_vec3(socket->position(), other->bone_global_pose(other_tail).origin);
}

// Over frames that change clips, blend, seek, loop and hide the body, every
// bone's global pose and every socket's transform must equal, bit for bit,
// the plain composition of the bone poses from the root down.
TEST(BoneAttachment3D, PosesAndSocketsEqualThePlainCompositionEveryFrame) {
    Rig rig;
    Skeleton3D& s = *rig.skeleton;
    auto* hand = rig.tree.create<BoneAttachment3D>("socket_hand", "hand.r");
    s.add_child(hand);
    const Transform3D offset = Transform3D::from_trs({0, 0, 0.3f}, yaw(20), {1, 1, 1});
    hand->set_offset(offset);
    auto* remote = rig.tree.create<BoneAttachment3D>("socket_spine", "spine");
    rig.tree.root()->add_child(remote);
    remote->set_external_skeleton(s.handle());
    s.set_position({2, 0, -1});
    rig.player->skip_pose_when_hidden = true;

    auto plain_global = [&](int bone) {
        std::vector<int> chain;
        for (int b = bone; b >= 0; b = s.bone_parent(b)) chain.push_back(b);
        Transform3D t = s.bone_pose(chain.back()).to_transform();
        for (std::size_t k = chain.size() - 1; k-- > 0;) t = t * s.bone_pose(chain[k]).to_transform();
        return t;
    };
    auto same = [](const Transform3D& a, const Transform3D& b) {
        return a.basis == b.basis && a.origin == b.origin;
    };
    enum class Act { play_walk, play_hit_blended, seek, hide, show, none };
    const std::pair<Act, double> frames[] = {
        {Act::play_walk, 0.1},        {Act::none, 0.3},  {Act::play_hit_blended, 0.05}, {Act::none, 0.1},
        {Act::none, 0.2},             {Act::seek, 0.0},  {Act::play_walk, 0.4},         {Act::none, 0.9},
        {Act::hide, 0.3},             {Act::show, 0.2},  {Act::none, 0.0},              {Act::play_hit_blended, 0.6},
    };
    for (const auto& [act, delta] : frames) {
        switch (act) {
            case Act::play_walk: rig.player->play("Walking_A", 0.2f); break;
            case Act::play_hit_blended: rig.player->play("Hit_A", 0.3f); break;
            case Act::seek: rig.player->seek(0.1f); break;
            case Act::hide: s.set_visible(false); break;
            case Act::show: s.set_visible(true); break;
            case Act::none: break;
        }
        rig.tree.process_frame(delta);
        for (int b = 0; b < s.bone_count(); ++b) EXPECT_TRUE(same(s.bone_global_pose(b), plain_global(b))) << b;
        EXPECT_TRUE(same(hand->transform(), plain_global(rig.hand) * offset));
        EXPECT_TRUE(same(remote->global_transform(), s.global_transform() * plain_global(rig.spine)));
    }
}

}  // namespace
}  // namespace qv::engine
