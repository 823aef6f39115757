#pragma once
// A named animation clip: tracks of bone translation, rotation or scale keys
// over time. Between keys values are interpolated (linear, or held at the
// earlier key with `step`); before the first key the first value holds and
// after the last key the last one.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace qv::engine {

enum class LoopMode : std::uint8_t { none, linear, pingpong };
enum class TrackKind : std::uint8_t { position, rotation, scale };
enum class TrackInterpolation : std::uint8_t { step, linear };

struct BonePose;

struct AnimationTrack {
    std::string bone;
    TrackKind kind = TrackKind::position;
    TrackInterpolation interpolation = TrackInterpolation::linear;
    std::vector<float> times;
    std::vector<glm::vec3> vectors;  // position and scale keys
    std::vector<glm::quat> rotations;  // rotation keys

    glm::vec3 sample_vector(float time) const;
    glm::quat sample_rotation(float time) const;
    // The same samples, starting the key search at `cursor` (a key index the
    // caller keeps between calls, moved to the key found): a clip played
    // forward finds its keys in constant time.
    glm::vec3 sample_vector(float time, std::uint32_t& cursor) const;
    glm::quat sample_rotation(float time, std::uint32_t& cursor) const;
};

class AnimationClip {
public:
    AnimationClip(std::string name, float length, LoopMode loop_mode = LoopMode::none);
    // A copy has the same tracks; its shared key table is made again when first sampled.
    AnimationClip(const AnimationClip& other);
    AnimationClip& operator=(const AnimationClip& other);

    const std::string& name() const { return _name; }
    float length() const { return _length; }
    LoopMode loop_mode() const { return _loop_mode; }
    void set_loop_mode(LoopMode mode) { _loop_mode = mode; }

    // False (and nothing added) unless there is at least one key, one
    // value per time, the times are finite and ascending and the bone is named.
    bool add_vector_track(std::string bone, TrackKind kind, std::vector<float> times, std::vector<glm::vec3> values,
                          TrackInterpolation interpolation = TrackInterpolation::linear);
    bool add_rotation_track(std::string bone, std::vector<float> times, std::vector<glm::quat> values,
                            TrackInterpolation interpolation = TrackInterpolation::linear);
    const std::vector<AnimationTrack>& tracks() const { return _tracks; }

    // Writes each track's sample at `time` over the pose of its bone
    // (`track_bones[t]`; one out of range is passed over) in track order, and
    // marks the bones written. `cursors` are the key guesses of the tracks, as
    // for the sample functions; the samples are theirs, bit for bit.
    void sample_into(float time, std::vector<std::uint32_t>& cursors, const std::vector<int>& track_bones,
                     std::vector<BonePose>& pose, std::vector<char>& touched) const;
    // Whether every track keys the same times, so that one key search a
    // sample serves all of them and their values are read key by key.
    bool shares_key_times() const;

private:
    // Made on the first sample after the last track was added (a clip is
    // loaded track by track, and made again at each it cost the load a full
    // pass per track); a clip may be sampled on several threads at once.
    void _ensure_key_table() const;
    void _build_key_table() const;

    std::string _name;
    float _length = 0.0f;
    LoopMode _loop_mode = LoopMode::none;
    std::vector<AnimationTrack> _tracks;
    // Where all tracks share their key times (a baked clip): those times once,
    // and each key's values of every track side by side, at the track's offset
    // in a row of `_key_stride` floats. Empty otherwise.
    mutable std::vector<float> _key_times;
    mutable std::vector<float> _key_values;
    mutable std::vector<std::uint32_t> _key_offsets;
    mutable std::size_t _key_stride = 0;
    mutable std::atomic<bool> _key_table_made{false};
    mutable std::mutex _key_table_lock;
};

}  // namespace qv::engine
