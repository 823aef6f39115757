/*
 * Keeps a stack of playing clips, oldest at the bottom and current one on top, and mixes them into
 * one skeleton pose. `play` pushes a layer, `advance` moves the time and fade of all layers, drops
 * those that are fully covered, and then applies the pose or counts it as skipped. The bottom
 * layer has full weight whatever its fade says, and each layer above is blended over the result so
 * far. Layers point at entries of the clip map for their loop mode, so removing an entry must also
 * remove its layers.
 */
#include "engine/anim/animation_player.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene/camera3d.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv::engine {
namespace {

// Gives `current_clip` something that outlives the call to return by reference when there is no
// layer.
const std::string NO_CLIP;

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The pose being mixed, written afresh by each player in turn: one set of
// buffers a thread stays in cache from body to body, where one per player
// would be read cold every frame.
struct PoseScratch {
    std::vector<BonePose> mix;
    std::vector<BonePose> layer;
    std::vector<char> touched;
};

// One buffer set per thread needs no lock, but its contents hold good just within one
// `_apply_pose`; the next player on the thread overwrites them.
PoseScratch& pose_scratch() {
    thread_local PoseScratch scratch;
    return scratch;
}

}  // namespace

AnimationPlayer::AnimationPlayer(std::string name) : Node3D(std::move(name)) {
    set_internal_pass(InternalPass::animation);
}

bool AnimationPlayer::add_clip(std::shared_ptr<const AnimationClip> clip) {
    if (!clip || clip->name().empty()) return false;
    ClipEntry e;
    e.loop_mode = clip->loop_mode();
    e.clip = std::move(clip);
    const std::string name = e.clip->name();
    // Assigning into an existing map entry keeps its address, so the `entry` pointers of playing
    // layers stay valid. Those layers go on sampling the old clip but take their loop mode from
    // the new entry.
    _clips[name] = std::move(e);
    // Layers keep the clip object they started with.
    return true;
}

bool AnimationPlayer::remove_clip(std::string_view name) {
    auto it = _clips.find(name);
    if (it == _clips.end()) return false;
    _clips.erase(it);
    // The layers hold pointers to the erased entry, so they must go before anything reads a loop
    // mode. If the top layer goes, the one beneath becomes current; if the bottom one goes, the
    // next takes full weight.
    std::erase_if(_layers, [name](const Layer& l) { return l.name == name; });
    if (_layers.empty()) _playing = false;
    return true;
}

std::vector<std::string> AnimationPlayer::clip_names() const {
    std::vector<std::string> names;
    names.reserve(_clips.size());
    for (const auto& [n, e] : _clips) names.push_back(n);
    return names;
}

const AnimationPlayer::ClipEntry* AnimationPlayer::_entry(std::string_view name) const {
    auto it = _clips.find(name);
    return it != _clips.end() ? &it->second : nullptr;
}

bool AnimationPlayer::has_clip(std::string_view name) const { return _entry(name) != nullptr; }

std::shared_ptr<const AnimationClip> AnimationPlayer::clip(std::string_view name) const {
    const ClipEntry* e = _entry(name);
    return e != nullptr ? e->clip : nullptr;
}

float AnimationPlayer::clip_length(std::string_view name) const {
    const ClipEntry* e = _entry(name);
    return e != nullptr ? e->clip->length() : 0.0f;
}

LoopMode AnimationPlayer::loop_mode(std::string_view name) const {
    const ClipEntry* e = _entry(name);
    return e != nullptr ? e->loop_mode : LoopMode::none;
}

bool AnimationPlayer::set_loop_mode(std::string_view name, LoopMode mode) {
    auto it = _clips.find(name);
    if (it == _clips.end()) return false;
    it->second.loop_mode = mode;
    return true;
}

void AnimationPlayer::set_speed_scale(float speed) { _speed_scale = finite_or(speed, 1.0f); }

bool AnimationPlayer::play(std::string_view name, float blend, float custom_speed, bool from_end) {
    const ClipEntry* e = _entry(name);
    if (e == nullptr) return false;
    custom_speed = finite_or(custom_speed, 1.0f);
    // No second layer is pushed for the current clip, and `blend` has no effect on it. A clip
    // fading out further down does not match here, so playing it again adds another layer of the
    // same name.
    if (!_layers.empty() && _layers.back().name == name) {
        Layer& cur = _layers.back();
        cur.custom_speed = custom_speed;
        // Just a clip that ran out is rewound; a paused one goes on from where it was.
        if (!_playing && cur.ended) {
            cur.position = from_end ? cur.clip->length() : 0.0f;
            cur.raw_time = cur.position;
            cur.ended = false;
        }
        _playing = true;
        return true;
    }
    // A NaN or infinite blend becomes -1 and so takes the default, like any negative value.
    blend = finite_or(blend, -1.0f);
    const float blend_time = blend < 0.0f ? std::max(0.0f, default_blend_time) : blend;
    // Without a fade nothing beneath could show, so the new layer becomes the bottom one.
    if (blend_time <= 0.0f) _layers.clear();
    Layer layer;
    layer.entry = e;
    layer.clip = e->clip;
    layer.name = std::string(name);
    layer.position = from_end ? e->clip->length() : 0.0f;
    layer.raw_time = layer.position;
    layer.custom_speed = custom_speed;
    layer.fade_time = blend_time;
    _layers.push_back(std::move(layer));
    // The current layer plus four fading ones may stay, so a sixth pushes out the oldest. The next
    // oldest then counts as the bottom layer with full weight.
    if (_layers.size() > MAX_BLEND_LAYERS + 1) _layers.erase(_layers.begin());
    _playing = true;
    return true;
}

void AnimationPlayer::stop() {
    _playing = false;
    if (_layers.empty()) return;
    // The current layer is kept alone, so `current_clip` still names it and `play` can resume it
    // from time 0.
    Layer cur = std::move(_layers.back());
    _layers.clear();
    cur.position = 0.0f;
    cur.raw_time = 0.0f;
    cur.ended = false;
    cur.fade_time = 0.0f;
    _layers.push_back(std::move(cur));
}

const std::string& AnimationPlayer::current_clip() const { return _layers.empty() ? NO_CLIP : _layers.back().name; }

float AnimationPlayer::current_position() const { return _layers.empty() ? 0.0f : _layers.back().position; }

float AnimationPlayer::current_length() const { return _layers.empty() ? 0.0f : _layers.back().clip->length(); }

void AnimationPlayer::seek(float seconds, bool update_now) {
    if (_layers.empty()) return;
    Layer& cur = _layers.back();
    const float len = cur.clip->length();
    cur.position = std::clamp(finite_or(seconds, 0.0f), 0.0f, len);
    // Ping-pong playback runs on `raw_time`, so it must move too. A value within the length lies
    // in the forward half, so at positive speed the clip goes on towards its end.
    cur.raw_time = cur.position;
    cur.ended = false;
    if (update_now) _apply_pose();
}

bool AnimationPlayer::_advance_layer(Layer& layer, float delta) {
    const float len = layer.clip->length();
    const LoopMode mode = layer.entry != nullptr ? layer.entry->loop_mode : loop_mode(layer.name);
    const float step = delta * _speed_scale * layer.custom_speed;
    // Handled apart because the loops below take a remainder by the length. Without looping, such
    // a clip ends on its first advance.
    if (len <= 0.0f) {
        layer.position = 0.0f;
        return mode == LoopMode::none;
    }
    float p = layer.position + step;
    switch (mode) {
        case LoopMode::linear:
            p = std::fmod(p, len);
            // `fmod` keeps the sign of its input: at length 2, position 0.25 and step -0.5 give
            // -0.25, which becomes 1.75.
            if (p < 0.0f) p += len;
            layer.position = p;
            return false;
        case LoopMode::pingpong: {
            // Fold the unfolded time into [0, 2 len) and reflect the second half.
            const float period = 2.0f * len;
            // The position alone cannot tell the direction. At length 2, a raw time of 1.5 and a
            // step of 1 give 2.5, which reflects to position 1.5; one more step gives 3.5 and
            // position 0.5.
            layer.raw_time += step;
            float q = std::fmod(layer.raw_time, period);
            if (q < 0.0f) q += period;
            layer.raw_time = q;
            layer.position = q > len ? period - q : q;
            return false;
        }
        case LoopMode::none:
            if (p >= len) {
                layer.position = len;
                // A frame with zero step, as with a speed scale of 0, does not end a clip that
                // stands at its last moment.
                return step != 0.0f;
            }
            // Backward playback ends at the start. The test on `step` keeps a clip that waits at 0
            // from ending there.
            if (p <= 0.0f && step < 0.0f) {
                layer.position = 0.0f;
                return true;
            }
            layer.position = std::max(0.0f, p);
            return false;
    }
    return false;
}

float AnimationPlayer::_fade(const Layer& layer, std::size_t index) const {
    // Nothing lies beneath the bottom layer to blend with, so it counts in full, which also makes
    // the weights add up to 1.
    if (index == 0 || layer.fade_time <= 0.0f) return 1.0f;
    return std::min(1.0f, layer.fade_elapsed / layer.fade_time);
}

void AnimationPlayer::_weights(std::vector<float>& out) const {
    out.assign(_layers.size(), 0.0f);
    float above = 1.0f;  // product of (1 - fade) of the layers on top
    for (std::size_t k = _layers.size(); k-- > 0;) {
        const float f = _fade(_layers[k], k);
        // With fades of 1, 0.5 and 0.25 from bottom to top, the weights are 0.375, 0.375 and 0.25.
        out[k] = f * above;
        above *= 1.0f - f;
    }
}

void AnimationPlayer::_drop_hidden_layers() {
    // A layer at full weight hides everything beneath it.
    for (std::size_t k = _layers.size(); k-- > 1;) {
        if (_fade(_layers[k], k) >= 1.0f) {
            // The covering layer moves to index 0 and the top layer is never erased, so `advance`
            // can still read the current clip from the back.
            _layers.erase(_layers.begin(), _layers.begin() + static_cast<std::ptrdiff_t>(k));
            return;
        }
    }
}

float AnimationPlayer::blend_weight(std::string_view name) const {
    _weights(_weight_buffer);
    float w = 0.0f;
    for (std::size_t k = 0; k < _layers.size(); ++k) {
        // Added up, as one clip can be in several layers.
        if (_layers[k].name == name) w += _weight_buffer[k];
    }
    return w;
}

void AnimationPlayer::advance(float delta) {
    if (!active || !_playing || _layers.empty()) return;
    delta = finite_or(delta, 0.0f);
    bool finished = false;
    for (std::size_t k = 0; k < _layers.size(); ++k) {
        Layer& l = _layers[k];
        // Fades follow the speed scale but not the clip's own speed: at a scale of 2, a fade of
        // 0.5 seconds takes 0.25. The absolute value lets them progress during backward playback
        // too.
        if (k > 0) l.fade_elapsed += std::fabs(delta * _speed_scale);
        const bool hit_end = _advance_layer(l, delta);
        if (hit_end) l.ended = true;
        // Clips fading out beneath may reach their end unannounced; the top one alone stops the
        // player.
        if (hit_end && k + 1 == _layers.size()) finished = true;
    }
    _drop_hidden_layers();
    if (_pose_unseen()) {
        ++_skipped_poses;
    } else {
        _apply_pose();
    }
    if (finished) {
        _playing = false;
        // The state is settled and the name copied before the call, because the handler may call
        // `play` and change the layers.
        const std::string name = _layers.back().name;
        if (on_finished) on_finished(name);
    }
}

bool AnimationPlayer::_pose_unseen() const {
    if (!skip_pose_when_hidden || tree() == nullptr) return false;
    const Skeleton3D* skeleton = tree()->get_as<Skeleton3D>(_skeleton);
    // Without a skeleton this does not count as a skipped pose; `_apply_pose` then returns by
    // itself.
    if (skeleton == nullptr) return false;
    if (!skeleton->is_visible_in_tree()) return true;
    const Camera3D* camera = tree()->current_camera();
    if (camera == nullptr) return false;
    const glm::vec3 eye = camera->global_position();
    if (!skeleton->is_visible_from(eye)) return true;
    return pose_max_distance > 0.0f && glm::length(skeleton->global_position() - eye) > pose_max_distance;
}

void AnimationPlayer::on_internal_update(double delta) { advance(static_cast<float>(delta)); }

void AnimationPlayer::_bind(Layer& layer, const Skeleton3D& skeleton) const {
    // Looking up bones by name is done once per layer and again when the skeleton or its bone
    // count changes. Cursors restart at 0, which costs a search but cannot alter a sample.
    if (layer.bound_skeleton == skeleton.instance_id() && layer.bound_bone_count == skeleton.bone_count()) return;
    const auto& tracks = layer.clip->tracks();
    layer.track_bones.resize(tracks.size());
    layer.cursors.assign(tracks.size(), 0);
    for (std::size_t t = 0; t < tracks.size(); ++t) layer.track_bones[t] = skeleton.find_bone(tracks[t].bone);
    layer.bound_skeleton = skeleton.instance_id();
    layer.bound_bone_count = skeleton.bone_count();
}

void AnimationPlayer::_apply_pose() {
    if (_layers.empty() || tree() == nullptr) return;
    Skeleton3D* skeleton = tree()->get_as<Skeleton3D>(_skeleton);
    if (skeleton == nullptr) return;
    const std::size_t n = static_cast<std::size_t>(skeleton->bone_count());
    const std::vector<BonePose>& rest = skeleton->bone_rest_poses();
    PoseScratch& scratch = pose_scratch();
    std::vector<BonePose>& mix = scratch.mix;
    std::vector<char>& touched = scratch.touched;
    // Starting from the rest pose gives channels without a track their rest value.
    mix.assign(rest.begin(), rest.end());
    touched.assign(n, 0);
    for (std::size_t k = 0; k < _layers.size(); ++k) {
        Layer& l = _layers[k];
        _bind(l, *skeleton);
        if (k == 0) {
            l.clip->sample_into(l.position, l.cursors, l.track_bones, mix, touched);
            continue;
        }
        const float f = _fade(l, k);
        scratch.layer.assign(rest.begin(), rest.end());
        // `touched` is shared by all layers, so a bone that any one of them animates ends up
        // marked.
        l.clip->sample_into(l.position, l.cursors, l.track_bones, scratch.layer, touched);
        for (std::size_t b = 0; b < n; ++b) {
            BonePose& m = mix[b];
            const BonePose& s = scratch.layer[b];
            // Blending from the bottom up gives positions and scales the shares that `_weights`
            // reports: fades of 0.5 and 0.25 over the bottom layer leave it 0.5 * 0.75 = 0.375.
            m.position = glm::mix(m.position, s.position, f);
            m.rotation = glm::normalize(glm::slerp(m.rotation, s.rotation, f));
            m.scale = glm::mix(m.scale, s.scale, f);
        }
    }
    skeleton->set_bone_poses(mix, touched);
}

}  // namespace qv::engine
