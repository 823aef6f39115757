#pragma once
// Property tweens: a sequence of steps, each a set of tweeners that run
// together, driven by the scene tree's frame time. A property tweener reads
// its start value when its step begins. A tween bound to nodes dies with them:
// when a tweened or bound node has been freed, the tween is killed before it
// touches anything.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/node_handle.hpp"
#include "engine/tween/easing.hpp"

namespace qv::engine {

class SceneTree;

enum class TweenProperty : std::uint8_t { position, rotation, rotation_degrees, scale, global_position };

class Tween {
public:
    Tween& tween_property(NodeHandle node, TweenProperty property, const glm::vec3& final_value, double duration);
    // Calls `method` every frame with the value eased from `from` to `to`.
    Tween& tween_method(std::function<void(double)> method, double from, double to, double duration);
    Tween& tween_interval(double duration);
    Tween& tween_callback(std::function<void()> callback);

    // Modifiers of the step added last.
    Tween& set_trans(Transition transition);
    Tween& set_ease(Ease ease);
    Tween& from(const glm::vec3& start_value);
    // The final value is an offset from the start value.
    Tween& as_relative();
    Tween& set_delay(double seconds);

    // The next step runs together with the one added last.
    Tween& parallel();
    // Every following step runs together with the one before it.
    Tween& set_parallel(bool parallel = true);
    // Easing for steps added after this call.
    Tween& set_default_easing(Transition transition, Ease ease);
    Tween& bind_node(NodeHandle node);
    Tween& set_speed_scale(double scale);
    Tween& on_finished(std::function<void()> callback);

    void kill() { _killed = true; }
    void pause() { _paused = true; }
    void play() { _paused = false; }
    // Still has work to do and is not paused.
    bool is_running() const { return is_valid() && !_paused; }
    // Neither finished nor killed.
    bool is_valid() const { return !_killed && !_finished; }
    double elapsed_time() const { return _elapsed; }

private:
    friend class SceneTree;

    enum class Kind : std::uint8_t { property, method, interval, callback };
    struct Tweener {
        Kind kind = Kind::interval;
        NodeHandle node;
        TweenProperty property = TweenProperty::position;
        glm::vec3 final_value{0.0f};
        glm::vec3 start_value{0.0f};
        bool has_from = false;
        bool relative = false;
        double method_from = 0.0;
        double method_to = 0.0;
        std::function<void(double)> method;
        std::function<void()> callback;
        double delay = 0.0;
        double duration = 0.0;
        Transition transition = Transition::linear;
        Ease ease = Ease::in_out;
        bool started = false;
        bool done = false;
        std::size_t group = 0;
    };

    Tweener& _add(Kind kind, double duration);
    // Advances by the frame time; false once the tween is over.
    bool _step(SceneTree& tree, double delta);
    bool _start_group(SceneTree& tree, std::size_t group);
    bool _apply(SceneTree& tree, Tweener& t, double local_time);
    bool _nodes_alive(SceneTree& tree) const;

    std::vector<Tweener> _tweeners;
    std::vector<NodeHandle> _bound;
    std::function<void()> _on_finished;
    std::size_t _group_count = 0;
    std::size_t _current_group = 0;
    double _group_time = 0.0;
    double _elapsed = 0.0;
    double _speed = 1.0;
    Transition _default_transition = Transition::linear;
    Ease _default_ease = Ease::in_out;
    bool _parallel_next = false;
    bool _all_parallel = false;
    bool _killed = false;
    bool _paused = false;
    bool _finished = false;
    bool _group_started = false;
};

// A one-shot timer of the scene tree: counts the frame time down and calls
// its callback once, in the frame in which it runs out.
class SceneTimer {
public:
    double time_left() const { return _time_left; }
    bool has_fired() const { return _fired; }
    bool is_active() const { return !_fired && !_cancelled; }
    void cancel() { _cancelled = true; }

private:
    friend class SceneTree;
    double _time_left = 0.0;
    std::function<void()> _callback;
    bool _fired = false;
    bool _cancelled = false;
};

}  // namespace qv::engine
