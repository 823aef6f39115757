/*
 * Collects steps through chained calls and plays them back one group at a time. Each added tweener
 * gets a group number from _add, and the modifiers change the tweener added last or set options
 * for later ones. On every frame _step adds the scaled frame time to the clock of the current
 * group and passes that clock to _apply for each tweener in it. _start_group has to run before the
 * first _apply of a group, since it records where the values start. A freed node or a kill ends
 * the tween without the finish callback.
 */
#include "engine/tween/tween.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene/scene_tree.hpp"

namespace qv::engine {
namespace {

// Frame times summed in doubles miss round durations by a hair (3 x 0.1 <
// 0.3); a step within this of its end counts as done.
constexpr double TIME_EPSILON = 1e-9;

// NaN, infinite and negative lengths become 0, so such a tweener completes as soon as it is
// reached instead of never ending.
double clean_duration(double d) { return std::isfinite(d) && d > 0.0 ? d : 0.0; }

glm::vec3 read_property(const Node3D& n, TweenProperty p) {
    switch (p) {
        case TweenProperty::position: return n.position();
        case TweenProperty::rotation: return n.rotation();
        case TweenProperty::rotation_degrees: return n.rotation_degrees();
        case TweenProperty::scale: return n.scale();
        case TweenProperty::global_position: return n.global_position();
    }
    return glm::vec3(0.0f);
}

void write_property(Node3D& n, TweenProperty p, const glm::vec3& v) {
    switch (p) {
        case TweenProperty::position: n.set_position(v); return;
        case TweenProperty::rotation: n.set_rotation(v); return;
        case TweenProperty::rotation_degrees: n.set_rotation_degrees(v); return;
        case TweenProperty::scale: n.set_scale(v); return;
        case TweenProperty::global_position: n.set_global_position(v); return;
    }
}

}  // namespace

// Opens a new group unless the tweener joins the one before it. Adding A, B, then parallel() and C
// gives groups 0, 1 and 1. The parallel() flag is used up here, so it covers one tweener, while
// set_parallel() stays in force. The returned reference holds only until the next _add, which may
// move the vector's elements.
Tween::Tweener& Tween::_add(Kind kind, double duration) {
    if (!_tweeners.empty() && !_parallel_next && !_all_parallel) ++_group_count;
    // The first tweener has nothing to join, so it opens group 0 even after parallel().
    if (_tweeners.empty()) _group_count = 1;
    _parallel_next = false;
    Tweener& t = _tweeners.emplace_back();
    t.kind = kind;
    t.duration = clean_duration(duration);
    t.transition = _default_transition;
    t.ease = _default_ease;
    t.group = _group_count - 1;
    return t;
}

Tween& Tween::tween_property(NodeHandle node, TweenProperty property, const glm::vec3& final_value, double duration) {
    Tweener& t = _add(Kind::property, duration);
    t.node = node;
    t.property = property;
    t.final_value = final_value;
    return *this;
}

Tween& Tween::tween_method(std::function<void(double)> method, double from_value, double to_value, double duration) {
    Tweener& t = _add(Kind::method, duration);
    t.method = std::move(method);
    t.method_from = from_value;
    t.method_to = to_value;
    return *this;
}

Tween& Tween::tween_interval(double duration) {
    _add(Kind::interval, duration);
    return *this;
}

Tween& Tween::tween_callback(std::function<void()> callback) {
    Tweener& t = _add(Kind::callback, 0.0);
    t.callback = std::move(callback);
    return *this;
}

// Without any step added yet there is nothing to modify, and the call does nothing; the other step
// modifiers follow the same rule.
Tween& Tween::set_trans(Transition transition) {
    if (!_tweeners.empty()) _tweeners.back().transition = transition;
    return *this;
}

Tween& Tween::set_ease(Ease ease) {
    if (!_tweeners.empty()) _tweeners.back().ease = ease;
    return *this;
}

Tween& Tween::from(const glm::vec3& start_value) {
    if (!_tweeners.empty()) {
        _tweeners.back().start_value = start_value;
        _tweeners.back().has_from = true;
    }
    return *this;
}

Tween& Tween::as_relative() {
    if (!_tweeners.empty()) _tweeners.back().relative = true;
    return *this;
}

Tween& Tween::set_delay(double seconds) {
    if (!_tweeners.empty()) _tweeners.back().delay = clean_duration(seconds);
    return *this;
}

Tween& Tween::parallel() {
    _parallel_next = true;
    return *this;
}

Tween& Tween::set_parallel(bool parallel_steps) {
    _all_parallel = parallel_steps;
    return *this;
}

Tween& Tween::set_default_easing(Transition transition, Ease ease) {
    _default_transition = transition;
    _default_ease = ease;
    return *this;
}

Tween& Tween::bind_node(NodeHandle node) {
    _bound.push_back(node);
    return *this;
}

Tween& Tween::set_speed_scale(double scale) {
    // Zero is kept and stops the clock without ending the tween; negative or non-finite scales
    // fall back to 1.
    _speed = std::isfinite(scale) && scale >= 0.0 ? scale : 1.0;
    return *this;
}

Tween& Tween::on_finished(std::function<void()> callback) {
    _on_finished = std::move(callback);
    return *this;
}

// Covers the nodes given to bind_node only; the nodes being tweened are checked when they are
// looked up in _start_group and _apply.
bool Tween::_nodes_alive(SceneTree& tree) const {
    for (const NodeHandle h : _bound) {
        if (!tree.is_valid(h)) return false;
    }
    return true;
}

// Reads the start values of a whole group before _apply writes any of them, so parallel tweeners
// on one node all start from the same state. Delayed tweeners are left out and read their start in
// _apply, once the delay has passed.
bool Tween::_start_group(SceneTree& tree, std::size_t group) {
    for (Tweener& t : _tweeners) {
        if (t.group != group || t.kind != Kind::property || t.delay > 0.0) continue;
        Node3D* n = tree.get(t.node);
        if (n == nullptr) return false;
        if (!t.has_from) t.start_value = read_property(*n, t.property);
        t.started = true;
    }
    return true;
}

// False means only that the tweened node is gone, which makes _step kill the tween. Progress is
// reported through t.done instead, so a tweener still waiting for its delay returns true.
bool Tween::_apply(SceneTree& tree, Tweener& t, double local_time) {
    if (t.done) return true;
    const double active = local_time - t.delay;
    if (active < 0.0) return true;
    if (t.kind == Kind::property) {
        Node3D* n = tree.get(t.node);
        if (n == nullptr) return false;
        if (!t.started) {
            if (!t.has_from) t.start_value = read_property(*n, t.property);
            t.started = true;
        }
        const double linear = t.duration > 0.0 ? std::min(1.0, active / t.duration) : 1.0;
        const float k = static_cast<float>(Easing::apply(t.transition, t.ease, linear));
        // With start 2 and a relative final value of 3 the target is 5, and k = 0.5 writes 3.5.
        const glm::vec3 target = t.relative ? t.start_value + t.final_value : t.final_value;
        write_property(*n, t.property, t.start_value + (target - t.start_value) * k);
        if (linear >= 1.0 - TIME_EPSILON || active + TIME_EPSILON >= t.duration) {
            // Writes the target itself, since interpolating with a float factor can miss it by a
            // rounding error.
            write_property(*n, t.property, target);
            t.done = true;
        }
        return true;
    }
    if (t.kind == Kind::method) {
        const double linear = t.duration > 0.0 ? std::min(1.0, active / t.duration) : 1.0;
        const bool end = active + TIME_EPSILON >= t.duration;
        // The last call uses a factor of exactly 1 instead of whatever the easing yields just
        // short of the end.
        const double k = end ? 1.0 : Easing::apply(t.transition, t.ease, linear);
        if (t.method) t.method(t.method_from + (t.method_to - t.method_from) * k);
        if (end) t.done = true;
        return true;
    }
    if (t.kind == Kind::callback) {
        // Marked done so that it fires once, even when longer tweeners keep the group running for
        // more frames.
        t.done = true;
        if (t.callback) t.callback();
        return true;
    }
    if (active + TIME_EPSILON >= t.duration) t.done = true;
    return true;
}

// Does not look at the paused flag, so a caller that honours pausing has to test is_running()
// first.
bool Tween::_step(SceneTree& tree, double delta) {
    if (!is_valid()) return false;
    if (!_nodes_alive(tree)) {
        _killed = true;
        return false;
    }
    // A negative or non-finite frame time counts as zero; the step still runs, so tweeners of zero
    // length can complete.
    double remaining = (std::isfinite(delta) && delta > 0.0 ? delta : 0.0) * _speed;
    _elapsed += remaining;
    while (_current_group < _group_count) {
        if (!_group_started) {
            if (!_start_group(tree, _current_group)) {
                _killed = true;
                return false;
            }
            _group_started = true;
            _group_time = 0.0;
        }
        _group_time += remaining;
        double group_end = 0.0;
        bool all_done = true;
        for (Tweener& t : _tweeners) {
            if (t.group != _current_group) continue;
            group_end = std::max(group_end, t.delay + t.duration);
            if (!_apply(tree, t, _group_time)) {
                _killed = true;
                return false;
            }
            // A kill from inside a callback takes effect after this loop, so the remaining
            // tweeners of the group are still applied once.
            if (!_killed && !t.done) all_done = false;
        }
        if (_killed) return false;  // a callback killed its own tween
        if (!all_done) return true;
        // Time left over after this step flows into the next one.
        remaining = std::max(0.0, _group_time - group_end);
        ++_current_group;
        _group_started = false;
    }
    // Set before the callback, which therefore already sees is_valid() as false. A tween without
    // steps gets here on its first step.
    _finished = true;
    if (_on_finished) _on_finished();
    return false;
}

}  // namespace qv::engine
