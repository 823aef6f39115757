#pragma once
// Plays named clips on a skeleton. Starting a clip while another plays
// cross-fades: the new clip's weight rises linearly from 0 to 1 over the
// blend time while the earlier mix keeps playing beneath it. A bone channel
// that a clip has no track for takes the bone's rest value in that clip's
// share of the mix; bones that no playing clip animates keep their pose.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation_clip.hpp"
#include "engine/anim/skeleton3d.hpp"
#include "engine/scene/node3d.hpp"

namespace qv::engine {

class AnimationPlayer : public Node3D {
public:
    // Clips fading out beneath the current one, at most; the oldest goes first.
    static constexpr std::size_t MAX_BLEND_LAYERS = 4;

    explicit AnimationPlayer(std::string name = "AnimationPlayer");

    // The library. A clip replaces one of the same name; null or unnamed
    // clips are refused. Loop modes may be changed per player without
    // touching the shared clip.
    bool add_clip(std::shared_ptr<const AnimationClip> clip);
    bool remove_clip(std::string_view name);
    std::vector<std::string> clip_names() const;
    bool has_clip(std::string_view name) const;
    std::shared_ptr<const AnimationClip> clip(std::string_view name) const;
    // 0 for an unknown clip.
    float clip_length(std::string_view name) const;
    LoopMode loop_mode(std::string_view name) const;
    bool set_loop_mode(std::string_view name, LoopMode mode);

    void set_skeleton(NodeHandle skeleton) { _skeleton = skeleton; }
    NodeHandle skeleton() const { return _skeleton; }

    // Starts a clip, blending from the current mix over `blend` seconds (a
    // negative blend takes `default_blend_time`). The clip already current
    // and playing just continues at the new speed; current but stopped, it
    // resumes, from its start when it had run to its end. False for an
    // unknown clip, and nothing changes then.
    bool play(std::string_view name, float blend = -1.0f, float custom_speed = 1.0f, bool from_end = false);
    // Stops and rewinds; the pose stays as it was last applied.
    void stop();
    void pause() { _playing = false; }
    bool is_playing() const { return _playing; }
    // "" when nothing was played yet.
    const std::string& current_clip() const;
    float current_position() const;
    float current_length() const;
    // Moves the current clip to a time (clamped to its length); with
    // `update_now` the pose is applied at once.
    void seek(float seconds, bool update_now = true);

    float speed_scale() const { return _speed_scale; }
    void set_speed_scale(float speed);
    float default_blend_time = 0.0f;
    // Switched off, the player neither advances nor poses.
    bool active = true;
    // For crowds on small budgets: with this on, the clips keep their time
    // but the pose work is skipped while the skeleton is hidden, outside a
    // visibility range as seen from the tree's current camera, or farther
    // than `pose_max_distance` from that camera (0: no limit). The first
    // frame it is seen again poses it where its clips are by then.
    bool skip_pose_when_hidden = false;
    float pose_max_distance = 0.0f;
    // Frames whose pose work was skipped that way.
    std::uint64_t skipped_poses() const { return _skipped_poses; }

    // Advances every playing clip and applies the mix; the tree calls it
    // once a frame.
    void advance(float delta);
    // The share of a clip in the current mix, 0 to 1 (0 when absent).
    float blend_weight(std::string_view name) const;

    // Called with the clip's name when a clip that does not loop runs out.
    std::function<void(const std::string&)> on_finished;

protected:
    void on_internal_update(double delta) override;

private:
    struct ClipEntry {
        std::shared_ptr<const AnimationClip> clip;
        LoopMode loop_mode = LoopMode::none;
    };
    struct Layer {
        std::shared_ptr<const AnimationClip> clip;
        std::string name;
        float position = 0.0f;
        float raw_time = 0.0f;  // unfolded time of a ping-pong loop
        float custom_speed = 1.0f;
        float fade_elapsed = 0.0f;
        float fade_time = 0.0f;
        bool ended = false;
        // The clip's entry in the library (stable while the layer lives:
        // removing a clip drops its layers) for the loop mode.
        const ClipEntry* entry = nullptr;
        std::vector<int> track_bones;
        // Each track's last key, where the next sample's search starts.
        std::vector<std::uint32_t> cursors;
        std::uint64_t bound_skeleton = 0;
        int bound_bone_count = -1;
    };

    const ClipEntry* _entry(std::string_view name) const;
    // Moves a layer's time; true when a clip that does not loop hit its end.
    bool _advance_layer(Layer& layer, float delta);
    float _fade(const Layer& layer, std::size_t index) const;
    void _weights(std::vector<float>& out) const;
    void _drop_hidden_layers();
    void _apply_pose();
    bool _pose_unseen() const;
    void _bind(Layer& layer, const Skeleton3D& skeleton) const;

    std::map<std::string, ClipEntry, std::less<>> _clips;
    std::vector<Layer> _layers;
    NodeHandle _skeleton;
    float _speed_scale = 1.0f;
    bool _playing = false;
    std::uint64_t _skipped_poses = 0;

    mutable std::vector<float> _weight_buffer;
};

}  // namespace qv::engine
