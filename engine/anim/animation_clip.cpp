/*
 * Stores keyed bone tracks and turns a time into bone poses. The add methods check and keep the
 * keys, and sampling finds the key pair around the time and blends its values. When all tracks
 * have identical key times, the first sample builds a table with one row of values per key, so one
 * search serves the whole clip; otherwise the tracks are searched one by one. Adding a track or
 * assigning a clip marks the table stale, and the next sample rebuilds it under a lock. That lock
 * does not cover the tracks themselves, so changing a clip must not overlap with sampling it.
 */
#include "engine/anim/animation_clip.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/anim/skeleton3d.hpp"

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
    // Written as a negation so that a NaN time also lands on the first key. This return and the
    // next leave the cursor as it was.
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
        // With keys at 0, 1 and 2 and time 1.25 this gives b = 2, hence a = 1 and f = 0.25. Where
        // several keys have the same time, the last of them becomes the start of the span.
        s.b = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin());
    }
    s.a = s.b - 1;
    if (cursor != nullptr) *cursor = static_cast<std::uint32_t>(s.a);
    const float span = times[s.b] - times[s.a];
    s.f = span > 0.0f ? (time - times[s.a]) / span : 0.0f;
    // The cursor is already stored by now, so a step track still speeds up its next search
    // although both ends collapse onto the earlier key.
    if (interpolation == TrackInterpolation::step) {
        s.b = s.a;
        s.f = 0.0f;
    }
    return s;
}

// Compares bits rather than values: 0.0 and -0.0 count as different, which merely sends the clip
// down the path of separate searches.
bool same_times(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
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
    // A held key is returned exactly as stored, without another rounding by slerp and normalize;
    // the table path in `sample_into` does likewise to keep its results identical.
    if (s.a == s.b) return rotations[s.a];
    return glm::normalize(glm::slerp(rotations[s.a], rotations[s.b], s.f));
}

// A NaN, infinite or negative length becomes 0, so code that divides by the length or wraps around
// it has a single special case to test.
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
    // The table lacks the new track until it is rebuilt, and the new track may also have other key
    // times than the rest.
    _key_table_made.store(false, std::memory_order_release);
    return true;
}

bool AnimationClip::add_rotation_track(std::string bone, std::vector<float> times, std::vector<glm::quat> values,
                                       TrackInterpolation interpolation) {
    if (bone.empty() || !times_valid(times) || values.size() != times.size()) return false;
    for (glm::quat& q : values) {
        const float len = glm::length(q);
        // A quaternion of nearly zero length has no direction to normalize. Returning here adds
        // nothing, since the values changed so far belong to this call's own copy.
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
    _key_table_made.store(false, std::memory_order_release);
    return true;
}

// Written out because the mutex and the atomic flag cannot be copied. The flag starts false, so
// the copy builds its own table.
AnimationClip::AnimationClip(const AnimationClip& other)
    : _name(other._name), _length(other._length), _loop_mode(other._loop_mode), _tracks(other._tracks) {}

AnimationClip& AnimationClip::operator=(const AnimationClip& other) {
    if (this == &other) return *this;
    _name = other._name;
    _length = other._length;
    _loop_mode = other._loop_mode;
    _tracks = other._tracks;
    _key_table_made.store(false, std::memory_order_release);
    return *this;
}

bool AnimationClip::shares_key_times() const {
    _ensure_key_table();
    return !_key_times.empty();
}

void AnimationClip::_ensure_key_table() const {
    if (_key_table_made.load(std::memory_order_acquire)) return;
    const std::lock_guard<std::mutex> hold(_key_table_lock);
    // Another thread may have built the table while this one waited for the lock. The lock already
    // orders the memory, so a relaxed load is enough; the acquire load above pairs with the
    // release store below for callers that skip the lock.
    if (_key_table_made.load(std::memory_order_relaxed)) return;
    _build_key_table();
    _key_table_made.store(true, std::memory_order_release);
}

void AnimationClip::_build_key_table() const {
    _key_times.clear();
    _key_values.clear();
    _key_offsets.clear();
    _key_stride = 0;
    if (_tracks.empty()) return;
    const std::vector<float>& times = _tracks.front().times;
    for (const AnimationTrack& t : _tracks) {
        // Leaves `_key_times` empty, which is the mark for "no shared table". The caller still
        // sets the made flag, so the comparison is not repeated at every sample.
        if (!same_times(t.times, times)) return;
    }
    for (const AnimationTrack& t : _tracks) {
        // Position, rotation and scale tracks in that order get offsets 0, 3 and 7 and a stride of
        // 10, so the row of key 2 starts at float 20.
        _key_offsets.push_back(static_cast<std::uint32_t>(_key_stride));
        _key_stride += t.kind == TrackKind::rotation ? 4 : 3;
    }
    _key_values.resize(times.size() * _key_stride);
    for (std::size_t k = 0; k < times.size(); ++k) {
        float* row = _key_values.data() + k * _key_stride;
        for (std::size_t i = 0; i < _tracks.size(); ++i) {
            float* at = row + _key_offsets[i];
            if (_tracks[i].kind == TrackKind::rotation) {
                const glm::quat& q = _tracks[i].rotations[k];
                at[0] = q.x;
                at[1] = q.y;
                at[2] = q.z;
                at[3] = q.w;
            } else {
                const glm::vec3& v = _tracks[i].vectors[k];
                at[0] = v.x;
                at[1] = v.y;
                at[2] = v.z;
            }
        }
    }
    _key_times = times;
}

// `touched` is indexed with bones checked against the pose alone, so it must be at least as long
// as `pose`.
void AnimationClip::sample_into(float time, std::vector<std::uint32_t>& cursors, const std::vector<int>& track_bones,
                                std::vector<BonePose>& pose, std::vector<char>& touched) const {
    const std::size_t count = std::min({_tracks.size(), track_bones.size(), cursors.size()});
    _ensure_key_table();
    if (_key_times.empty()) {
        for (std::size_t t = 0; t < count; ++t) {
            const int bone = track_bones[t];
            if (bone < 0 || static_cast<std::size_t>(bone) >= pose.size()) continue;
            BonePose& p = pose[static_cast<std::size_t>(bone)];
            const AnimationTrack& track = _tracks[t];
            switch (track.kind) {
                case TrackKind::position: p.position = track.sample_vector(time, cursors[t]); break;
                case TrackKind::rotation: p.rotation = track.sample_rotation(time, cursors[t]); break;
                case TrackKind::scale: p.scale = track.sample_vector(time, cursors[t]); break;
            }
            touched[static_cast<std::size_t>(bone)] = 1;
        }
        return;
    }
    if (count == 0) return;
    // The span a linear track finds; a step track holds its earlier key, as
    // the key search of each track would give it.
    const KeySpan shared = find_span(_key_times, time, TrackInterpolation::linear, &cursors[0]);
    const float* row_a = _key_values.data() + shared.a * _key_stride;
    const float* row_b = _key_values.data() + shared.b * _key_stride;
    for (std::size_t t = 0; t < count; ++t) {
        const int bone = track_bones[t];
        if (bone < 0 || static_cast<std::size_t>(bone) >= pose.size()) continue;
        BonePose& p = pose[static_cast<std::size_t>(bone)];
        const AnimationTrack& track = _tracks[t];
        const bool held = track.interpolation == TrackInterpolation::step;
        const float* a = row_a + _key_offsets[t];
        const float* b = (held ? row_a : row_b) + _key_offsets[t];
        const float f = held ? 0.0f : shared.f;
        if (track.kind == TrackKind::rotation) {
            // The constructor takes w first, while the row stores x, y, z, w.
            const glm::quat qa(a[3], a[0], a[1], a[2]);
            p.rotation = held || shared.a == shared.b ? qa : glm::normalize(glm::slerp(qa, glm::quat(b[3], b[0], b[1], b[2]), f));
        } else {
            const glm::vec3 v = glm::mix(glm::vec3(a[0], a[1], a[2]), glm::vec3(b[0], b[1], b[2]), f);
            if (track.kind == TrackKind::position) {
                p.position = v;
            } else {
                p.scale = v;
            }
        }
        touched[static_cast<std::size_t>(bone)] = 1;
    }
}

}  // namespace qv::engine
