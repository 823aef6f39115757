// The tree's animation pass: players whose poses are worked out side by side
// on the pool end every frame exactly as players posed one by one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_player.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv::engine {
namespace {

// Takes degrees and converts them, as glm::angleAxis expects radians.
glm::quat yaw(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)); }

// A crowd of three-bone bodies, each with its player, sharing three clips.
struct Crowd {
    SceneTree tree;
    std::vector<Skeleton3D*> skeletons;
    // Plain pointers to nodes made by the tree. An entry becomes null when its player is freed, so
    // that index i keeps naming the same body and player.
    std::vector<AnimationPlayer*> players;

    // `one_by_one`: one player calls back when a clip ends, so the pass runs
    // every player in one piece. `shared_body`: two players pose one skeleton.
    Crowd(int count, bool one_by_one, bool shared_body) {
        // The clips overlap only in part: walk moves hips and spine, hit moves spine and hand,
        // sway only scales the hand. A change of clip therefore meets bones that one clip has a
        // track for and the other lacks.
        auto walk = std::make_shared<AnimationClip>("walk", 1.0f, LoopMode::linear);
        walk->add_vector_track("hips", TrackKind::position, {0.0f, 0.5f, 1.0f}, {{0, 1, 0}, {0, 1.2f, 0}, {0, 1, 0}});
        walk->add_rotation_track("spine", {0.0f, 1.0f}, {yaw(0), yaw(90)});
        auto hit = std::make_shared<AnimationClip>("hit", 0.3f);
        hit->add_rotation_track("spine", {0.0f}, {yaw(-90)});
        hit->add_vector_track("hand", TrackKind::position, {0.0f, 0.15f}, {{0.4f, 0, 0}, {0.4f, 0.3f, 0}},
                              TrackInterpolation::step);
        auto sway = std::make_shared<AnimationClip>("sway", 0.7f, LoopMode::pingpong);
        sway->add_vector_track("hand", TrackKind::scale, {0.0f, 0.7f}, {{1, 1, 1}, {1.5f, 0.5f, 1}});
        for (int i = 0; i < count; ++i) {
            Skeleton3D* s = tree.create<Skeleton3D>("Skeleton" + std::to_string(i));
            tree.root()->add_child(s);
            // glm takes w first, so this quaternion is the identity. The returned index serves as
            // the parent of the next bone.
            const int hips = s->add_bone("hips", -1, Transform3D::from_trs({0, 1, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1}));
            const int spine = s->add_bone("spine", hips, Transform3D{});
            s->add_bone("hand", spine, Transform3D{});
            s->set_position(glm::vec3(static_cast<float>(i), 0.0f, 0.0f));
            skeletons.push_back(s);
            AnimationPlayer* p = tree.create<AnimationPlayer>("Player" + std::to_string(i));
            tree.root()->add_child(p);
            // With a shared body, players 0 and 1 both pose skeleton 0 and skeleton 1 has no
            // player. The order in which those two write then matters.
            p->set_skeleton(shared_body && i == 1 ? skeletons[0]->handle() : s->handle());
            for (const auto& clip : {walk, hit, sway}) p->add_clip(clip);
            // The different remainders mix the settings across the crowd. Player 7, for example,
            // blends for 0.1, runs at speed 0.5 + 0.25 * 3 = 1.25, is posed even when hidden and
            // starts with sway.
            p->default_blend_time = 0.1f * static_cast<float>(i % 3);
            p->set_speed_scale(0.5f + 0.25f * static_cast<float>(i % 4));
            p->skip_pose_when_hidden = i % 5 == 0;
            p->play(i % 2 == 0 ? "walk" : "sway");
            players.push_back(p);
        }
        // The callback is empty because only its presence counts. The index needs a count of at
        // least 4, and direct() needs at least 7 at frame 10.
        if (one_by_one) players[3]->on_finished = [](const std::string&) {};
    }

    // The script of a frame: clips started, ended, hidden bodies, a player gone.
    void direct(int frame) {
        for (std::size_t i = 0; i < players.size(); ++i) {
            AnimationPlayer* p = players[i];
            if (p == nullptr) continue;
            if (frame == 5 && i % 3 == 0) p->play("hit");
            if (frame == 12 && i % 3 == 1) p->play("walk", 0.25f, 1.5f);
            if (frame == 18 && i % 4 == 2) p->play("sway", -1.0f, -1.0f);
            // These are the same indices that got skip_pose_when_hidden, so their bodies stay
            // hidden for frames 8 to 13 and the skipped poses show up in state().
            if (frame == 8 && i % 5 == 0) skeletons[i]->set_visible(false);
            if (frame == 14 && i % 5 == 0) skeletons[i]->set_visible(true);
            if (frame == 20 && i % 7 == 3) p->active = false;
        }
        if (frame == 10) {
            tree.queue_free(players[6]);
            // Cleared at once, so that neither direct() nor state() touches the player after the
            // tree frees it. Its skeleton stays and is still compared.
            players[6] = nullptr;
        }
    }

    // Every bone's pose bits and every player's state, in one text.
    std::string state() const {
        std::string out;
        const auto add = [&out](const void* bytes, std::size_t size) {
            out.append(static_cast<const char*>(bytes), size);
        };
        for (const Skeleton3D* s : skeletons) {
            // Raw bytes are compared without tolerance, so even a difference in the last bit of a
            // float fails the test.
            for (int b = 0; b < s->bone_count(); ++b) add(&s->bone_pose(b), sizeof(BonePose));
            const std::uint64_t version = s->pose_version();
            add(&version, sizeof version);
        }
        for (const AnimationPlayer* p : players) {
            if (p == nullptr) continue;
            out += p->current_clip() + (p->is_playing() ? "+" : "-");
            const float at = p->current_position();
            add(&at, sizeof at);
            const std::uint64_t skipped = p->skipped_poses();
            add(&skipped, sizeof skipped);
        }
        return out;
    }
};

TEST(AnimationPass, PlayersPosedSideBySideEndEachFrameAsPlayersPosedOneByOne) {
    for (bool shared_body : {false, true}) {
        Crowd side_by_side(48, false, shared_body);
        Crowd one_by_one(48, true, shared_body);
        // Both crowds get the same script before the same time step, and comparing after each
        // frame names the first one that differs. Thirty frames of 1/30 s run past the last
        // scripted event at frame 20.
        for (int frame = 0; frame < 30; ++frame) {
            side_by_side.direct(frame);
            one_by_one.direct(frame);
            side_by_side.tree.process_frame(1.0 / 30.0);
            one_by_one.tree.process_frame(1.0 / 30.0);
            ASSERT_EQ(side_by_side.state(), one_by_one.state()) << "frame " << frame << " shared " << shared_body;
        }
    }
}

}  // namespace
}  // namespace qv::engine
