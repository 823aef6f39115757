/*
 * Turns a state name into a clip and plays it on the linked player; start and travel share one
 * path and differ only in the rewind and the start count.
 */
#include "presentation/units/animation_state_tree.hpp"

#include "engine/anim/animation_player.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv {

bool AnimationStateTree::has_state(std::string_view name) const {
    if (!state_machine_root) return false;
    for (const State& s : states) {
        if (s.name == name) return true;
    }
    return false;
}

bool AnimationStateTree::start(std::string_view name) { return _enter(name, true); }

bool AnimationStateTree::travel(std::string_view name) { return _enter(name, false); }

bool AnimationStateTree::_enter(std::string_view name, bool restart) {
    if (!has_playback || !has_state(name)) return false;
    const State* state = nullptr;
    for (const State& s : states) {
        // If two states share a name, the last one supplies the clip.
        if (s.name == name) state = &s;
    }
    _current = std::string(name);
    if (restart) ++_starts;
    auto* p = tree() != nullptr ? tree()->get_as<engine::AnimationPlayer>(player) : nullptr;
    // The new name is already recorded, so a missing player or clip still counts as success.
    if (p != nullptr && state != nullptr && p->has_clip(state->clip)) {
        p->play(state->clip, 0.1f);
        if (restart) p->seek(0.0f, true);
    }
    return true;
}

}  // namespace qv
