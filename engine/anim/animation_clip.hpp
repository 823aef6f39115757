#pragma once
// A named animation clip: tracks of bone translation, rotation or scale keys
// over time. Between keys values are interpolated (linear, or held at the
// earlier key with `step`); before the first key the first value holds and
// after the last key the last one.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace qv::engine {

enum class LoopMode : std::uint8_t { none, linear, pingpong };
enum class TrackKind : std::uint8_t { position, rotation, scale };
enum class TrackInterpolation : std::uint8_t { step, linear };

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

private:
    std::string _name;
    float _length = 0.0f;
    LoopMode _loop_mode = LoopMode::none;
    std::vector<AnimationTrack> _tracks;
};

}  // namespace qv::engine
