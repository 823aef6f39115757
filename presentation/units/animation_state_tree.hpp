#pragma once
// A small animation blend tree whose root is a state machine of named
// states, each playing one clip of an animation player. Bodies may carry one
// next to (or instead of) a bare player; the unit animation code prefers a
// tree state over a player clip of the same name.
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/node3d.hpp"

namespace qv {
namespace engine {
class AnimationPlayer;
}

class AnimationStateTree : public engine::Node3D {
public:
    struct State {
        std::string name;
        std::string clip;  // clip of the player the state plays
    };

    explicit AnimationStateTree(std::string name = "AnimationTree") : engine::Node3D(std::move(name)) {}

    // A tree whose root is not a state machine has no states to offer.
    bool state_machine_root = true;
    bool active = false;
    // The player the states drive; without one states only change names.
    engine::NodeHandle player;
    std::vector<State> states;
    // Whether the root state machine offers a playback object.
    bool has_playback = true;

    bool has_state(std::string_view name) const;
    // Starts a state from its beginning (`start`) or moves to it (`travel`);
    // false for an unknown state or without playback.
    bool start(std::string_view name);
    bool travel(std::string_view name);
    const std::string& current_state() const { return _current; }
    // How many times a state was started from its beginning.
    int start_count() const { return _starts; }

private:
    bool _enter(std::string_view name, bool restart);
    std::string _current;
    int _starts = 0;
};

}  // namespace qv
