#include "engine/anim/animation_clip.hpp"

#include <algorithm>
#include <cmath>

namespace qv::engine {
namespace {

// The key pair around `time` and the fraction between them.
struct KeySpan {
    std::size_t a = 0;
    std::size_t b = 0;
    float f = 0.0f;
};

// `cursor`, when given, is a guess of the key the span starts at; the span
// found is the same either way.
KeySpan find_span(const std::vector<float>& times, float time, TrackInterpolation interpolation,
                  std::uint32_t* cursor = nullptr) {
    KeySpan s;
    const std::size_t n = times.size();
    if (n <= 1 || !(time > times.front())) return s;
    if (time >= times.back()) {
        s.a = s.b = n - 1;
        return s;
    }
    // The first key later than the time: at the guess or the next key, as a
    // clip played forward finds it, else by halving.
    auto first_later = [&](std::size_t a) { return a + 1 < n && times[a] <= time && time < times[a + 1]; };
    const std::size_t guess = cursor != nullptr ? *cursor : n;
    if (guess < n && first_later(guess)) {
        s.b = guess + 1;
    } else if (guess + 1 < n && first_later(guess + 1)) {
        s.b = guess + 2;
    } else {
        s.b = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin());
    }
    s.a = s.b - 1;
    if (cursor != nullptr) *cursor = static_cast<std::uint32_t>(s.a);
    const float span = times[s.b] - times[s.a];
    s.f = span > 0.0f ? (time - times[s.a]) / span : 0.0f;
    if (interpolation == TrackInterpolation::step) {
        s.b = s.a;
        s.f = 0.0f;
    }
    return s;
}

bool times_valid(const std::vector<float>& times) {
    if (times.empty()) return false;
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (!std::isfinite(times[i])) return false;
        if (i > 0 && times[i] < times[i - 1]) return false;
    }
    return true;
}

}  // namespace

glm::vec3 AnimationTrack::sample_vector(float time) const {
    std::uint32_t cursor = 0;
    return sample_vector(time, cursor);
}

glm::quat AnimationTrack::sample_rotation(float time) const {
    std::uint32_t cursor = 0;
    return sample_rotation(time, cursor);
}

glm::vec3 AnimationTrack::sample_vector(float time, std::uint32_t& cursor) const {
    if (vectors.empty()) return kind == TrackKind::scale ? glm::vec3(1.0f) : glm::vec3(0.0f);
    const KeySpan s = find_span(times, time, interpolation, &cursor);
    return glm::mix(vectors[s.a], vectors[s.b], s.f);
}

glm::quat AnimationTrack::sample_rotation(float time, std::uint32_t& cursor) const {
    if (rotations.empty()) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    const KeySpan s = find_span(times, time, interpolation, &cursor);
    if (s.a == s.b) return rotations[s.a];
    return glm::normalize(glm::slerp(rotations[s.a], rotations[s.b], s.f));
}

AnimationClip::AnimationClip(std::string name, float length, LoopMode loop_mode)
    : _name(std::move(name)), _length(std::isfinite(length) && length > 0.0f ? length : 0.0f), _loop_mode(loop_mode) {}

bool AnimationClip::add_vector_track(std::string bone, TrackKind kind, std::vector<float> times,
                                     std::vector<glm::vec3> values, TrackInterpolation interpolation) {
    if (bone.empty() || kind == TrackKind::rotation || !times_valid(times) || values.size() != times.size()) return false;
    AnimationTrack t;
    t.bone = std::move(bone);
    t.kind = kind;
    t.interpolation = interpolation;
    t.times = std::move(times);
    t.vectors = std::move(values);
    _tracks.push_back(std::move(t));
    return true;
}

bool AnimationClip::add_rotation_track(std::string bone, std::vector<float> times, std::vector<glm::quat> values,
                                       TrackInterpolation interpolation) {
    if (bone.empty() || !times_valid(times) || values.size() != times.size()) return false;
    for (glm::quat& q : values) {
        const float len = glm::length(q);
        if (!std::isfinite(len) || len < 1e-12f) return false;
        q = q / len;
    }
    AnimationTrack t;
    t.bone = std::move(bone);
    t.kind = TrackKind::rotation;
    t.interpolation = interpolation;
    t.times = std::move(times);
    t.rotations = std::move(values);
    _tracks.push_back(std::move(t));
    return true;
}

}  // namespace qv::engine
