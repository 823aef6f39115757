/*
 * Keeps nodes in numbered slots and drives each frame over them. A node enters through adopt,
 * which gives it a handle, and is reached again through get, which checks the handle's generation.
 * Hooks and callbacks may free or add nodes, so the frame's lists hold handles and look each one
 * up again just before use. Work that must not happen mid-frame is queued and carried out by
 * end_frame, in rounds of deferred calls, then frees, then a scene switch.
 */
#include "engine/scene/scene_tree.hpp"

#include <algorithm>
#include <exception>

#include "engine/base/log.hpp"
#include "engine/scene/camera3d.hpp"

namespace qv::engine {
namespace {

// Rounds of the end-of-frame flush: deferred work may queue more deferred
// work, but a call that keeps re-queuing itself must not hang the frame.
constexpr int MAX_FLUSH_ROUNDS = 8;

}  // namespace

SceneTree::SceneTree() {
    // The root takes slot 0 with generation 1. It has no parent to bring it into the tree, so it
    // is marked as inside directly.
    _root = adopt(std::make_unique<Node3D>("root"));
    _root->_set_inside_tree(true);
}

SceneTree::~SceneTree() {
    // No hooks while tearing down: nodes may not reach each other any more.
    _shutting_down = true;
    // Callbacks are destroyed before the nodes, so whatever their captures do on destruction still
    // finds the slots filled. With the flag set, free_node returns at once if called from there.
    _tweens.clear();
    _timers.clear();
    _deferred.clear();
    for (Slot& slot : _slots) slot.node.reset();
}

Node3D* SceneTree::adopt(std::unique_ptr<Node3D> node) {
    if (!node || node->_tree != nullptr) return nullptr;
    std::uint32_t index = 0;
    if (!_free_slots.empty()) {
        index = _free_slots.back();
        _free_slots.pop_back();
    } else {
        index = static_cast<std::uint32_t>(_slots.size());
        _slots.emplace_back();
    }
    Slot& slot = _slots[index];
    // A slot's first node gets generation 1 and the next one 2, so after reuse the handle {3, 1}
    // no longer matches slot 3.
    slot.generation += 1;
    if (slot.generation == 0) slot.generation = 1;  // 0 belongs to the null handle
    node->_tree = this;
    // Its world transform is worked out again under this tree's numbering.
    node->_global_dirty = true;
    node->_tree_transform_changes = &_transform_changes;
    node->_handle = NodeHandle{index, slot.generation};
    slot.node = std::move(node);
    ++_live_count;
    return slot.node.get();
}

Node3D* SceneTree::get(NodeHandle handle) const {
    if (handle.is_null() || handle.index >= _slots.size()) return nullptr;
    const Slot& slot = _slots[handle.index];
    // Between a free and the next reuse the generation still matches, but the slot's pointer is
    // null, so the answer is null then too.
    return slot.generation == handle.generation ? slot.node.get() : nullptr;
}

void SceneTree::free_node(Node3D* node) {
    if (node == nullptr || node == _root || node->_tree != this || _shutting_down) return;
    // The handle is copied because the exit hooks may destroy the node; the later check compares
    // only the pointer value and does not read through it.
    const NodeHandle h = node->_handle;
    if (get(h) != node) return;
    if (node->_inside_tree) node->_set_inside_tree(false);
    // An exit hook may already have freed it.
    if (get(h) != node) return;
    if (Node3D* parent = node->_parent) {
        auto& siblings = parent->_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
        node->_parent = nullptr;
        // This gives every ancestor a new subtree revision, so process_frame sorts its lists again
        // if the node hung below the root.
        parent->_touch_subtree();
    }
    _free_subtree(node);
}

void SceneTree::_free_subtree(Node3D* node) {
    // The list is moved into a local so the recursion walks a vector that no longer belongs to the
    // node, and the children go before their parent.
    std::vector<Node3D*> children = std::move(node->_children);
    node->_children.clear();
    for (Node3D* c : children) {
        c->_parent = nullptr;
        if (get(c->_handle) == c) _free_subtree(c);
    }
    // The index is read first because the handle lives inside the node that the reset destroys.
    const std::uint32_t index = node->_handle.index;
    _slots[index].node.reset();
    _free_slots.push_back(index);
    --_live_count;
}

void SceneTree::queue_free(Node3D* node) {
    if (node == nullptr || node == _root || node->_tree != this || node->_queued_for_deletion) return;
    node->_queued_for_deletion = true;
    // A handle is queued, not a pointer: if the node is freed earlier, alone or with its parent,
    // the flush looks it up as null and free_node ignores it.
    _free_queue.push_back(node->_handle);
}

void SceneTree::call_deferred(std::function<void()> call) {
    if (call) _deferred.push_back(std::move(call));
}

void SceneTree::register_scene(std::string name, SceneFactory factory) {
    _scenes[std::move(name)] = std::move(factory);
}

bool SceneTree::has_scene(std::string_view name) const { return _scenes.find(name) != _scenes.end(); }

bool SceneTree::change_scene(std::string_view name) {
    auto it = _scenes.find(name);
    if (it == _scenes.end() || !it->second) return false;
    // Only the latest request before the flush counts, as a second call overwrites the name.
    _pending_scene = std::string(name);
    _scene_change_pending = true;
    return true;
}

void SceneTree::_switch_scene() {
    // The old scene is freed before the factory runs, so the two are not alive together. If the
    // factory throws or returns null, there is no current scene, though the current name is
    // already the new one.
    if (Node3D* old = current_scene()) free_node(old);
    _current_scene = NodeHandle{};
    _current_scene_name = _pending_scene;
    auto it = _scenes.find(_pending_scene);
    if (it == _scenes.end()) return;
    Node3D* scene = nullptr;
    try {
        scene = it->second(*this);
    } catch (const std::exception& e) {
        Log::error(std::string("Scene factory failed: ") + _pending_scene + ": " + e.what());
        scene = nullptr;
    } catch (...) {
        Log::error("Scene factory failed: " + _pending_scene);
        scene = nullptr;
    }
    if (scene != nullptr && get(scene->_handle) == scene && _root->add_child(scene)) _current_scene = scene->_handle;
}

void SceneTree::_collect_tree(std::vector<NodeHandle>& out) const {
    out.clear();
    std::vector<Node3D*>& stack = _walk_stack;
    stack.clear();
    stack.push_back(_root);
    while (!stack.empty()) {
        Node3D* n = stack.back();
        stack.pop_back();
        out.push_back(n->_handle);
        // Children are pushed last to first so that the first is popped next. With root holding A
        // and B, and A holding C, the order is root, A, C, B.
        for (std::size_t i = n->_children.size(); i-- > 0;) stack.push_back(n->_children[i]);
    }
}

void SceneTree::_sort_frame_lists() {
    // One walk in tree order sorts the nodes into the lists of the frame.
    _process_list.clear();
    _animation_list.clear();
    _modifier_list.clear();
    _attachment_list.clear();
    std::vector<Node3D*>& stack = _walk_stack;
    stack.clear();
    stack.push_back(_root);
    while (!stack.empty()) {
        const Node3D* n = stack.back();
        stack.pop_back();
        if (n->_process_enabled) _process_list.push_back(n->_handle);
        switch (n->_internal_pass) {
            case InternalPass::animation: _animation_list.push_back(n->_handle); break;
            case InternalPass::modifier: _modifier_list.push_back(n->_handle); break;
            case InternalPass::attachment: _attachment_list.push_back(n->_handle); break;
            case InternalPass::none: break;
        }
        for (std::size_t i = n->_children.size(); i-- > 0;) stack.push_back(n->_children[i]);
    }
    _lists_revision = _root->subtree_revision();
}

void SceneTree::process_frame(double delta) {
    // Written as a negation so that NaN becomes 0 as well as negative values.
    if (!(delta >= 0.0)) delta = 0.0;
    ++_frame_count;
    if (_root->subtree_revision() != _lists_revision) _sort_frame_lists();

    // The list stays as sorted at the start of the frame: a node added by a hook waits for the
    // next frame, and one freed, detached or switched off by an earlier hook is skipped.
    for (const NodeHandle h : _process_list) {
        Node3D* n = get(h);
        if (n != nullptr && n->_inside_tree && n->_process_enabled) n->on_process(delta);
    }

    // The count is fixed first, so a timer created by a callback waits a frame, while one created
    // in on_process already loses this delta. The shared_ptr is copied because a callback may grow
    // the vector and move its elements.
    const std::size_t timer_count = _timers.size();
    for (std::size_t i = 0; i < timer_count; ++i) {
        std::shared_ptr<SceneTimer> t = _timers[i];
        if (!t->is_active()) continue;
        t->_time_left -= delta;
        // A tolerance keeps sums of frame times such as 3 x 0.1 from missing 0.3.
        if (t->_time_left <= 1e-9) {
            t->_time_left = 0.0;
            t->_fired = true;
            if (t->_callback) t->_callback();
        }
    }
    std::erase_if(_timers, [](const std::shared_ptr<SceneTimer>& t) { return !t->is_active(); });

    // Counted after the timers ran, so a tween created by a timer callback takes its first step in
    // this frame.
    const std::size_t tween_count = _tweens.size();
    for (std::size_t i = 0; i < tween_count; ++i) {
        std::shared_ptr<Tween> t = _tweens[i];
        if (t->is_valid() && !t->_paused) t->_step(*this, delta);
    }
    std::erase_if(_tweens, [](const std::shared_ptr<Tween>& t) { return !t->is_valid(); });

    for (const NodeHandle h : _animation_list) {
        Node3D* n = get(h);
        if (n != nullptr && n->_inside_tree) n->on_internal_update(delta);
    }
    for (const NodeHandle h : _modifier_list) {
        Node3D* n = get(h);
        if (n != nullptr && n->_inside_tree) n->on_internal_update(delta);
    }
    for (const NodeHandle h : _attachment_list) {
        Node3D* n = get(h);
        if (n != nullptr && n->_inside_tree) n->on_internal_update(delta);
    }
    end_frame();
}

void SceneTree::end_frame() {
    for (int round = 0; round < MAX_FLUSH_ROUNDS; ++round) {
        _deferred_batch.clear();
        // Swapping lets a running call queue another without touching the batch being walked; the
        // new one runs in the next round. A call that always re-queues itself thus runs eight
        // times, and its last re-queue stays for the next flush.
        _deferred_batch.swap(_deferred);
        for (auto& call : _deferred_batch) call();
        _deferred_batch.clear();

        _free_batch.clear();
        _free_batch.swap(_free_queue);
        for (const NodeHandle h : _free_batch) free_node(get(h));
        _free_batch.clear();

        if (_scene_change_pending) {
            // Cleared before the switch, so that a change_scene made by the new scene's factory
            // survives and gets another round.
            _scene_change_pending = false;
            _switch_scene();
        }
        if (_deferred.empty() && _free_queue.empty() && !_scene_change_pending) break;
    }
}

bool SceneTree::dispatch_unhandled_input(const InputEvent& event) {
    std::vector<NodeHandle> local;
    // A hook may dispatch or notify again while the shared list is being walked, so nested calls
    // use a list of their own. notify shares the same depth counter.
    std::vector<NodeHandle>& list = _walk_depth == 0 ? _input_list : local;
    ++_walk_depth;
    _collect_tree(list);
    bool consumed = false;
    // Walking backwards offers the event to children before their parent: root, A, C, B is asked
    // as B, C, A, root.
    for (std::size_t i = list.size(); i-- > 0 && !consumed;) {
        Node3D* n = get(list[i]);
        if (n != nullptr && n->_inside_tree && n->_unhandled_input_enabled) consumed = n->on_unhandled_input(event);
    }
    --_walk_depth;
    return consumed;
}

void SceneTree::notify(Notification what) {
    std::vector<NodeHandle> local;
    std::vector<NodeHandle>& list = _walk_depth == 0 ? _input_list : local;
    ++_walk_depth;
    _collect_tree(list);
    for (const NodeHandle h : list) {
        Node3D* n = get(h);
        if (n != nullptr && n->_inside_tree) n->on_notification(what);
    }
    --_walk_depth;
}

std::shared_ptr<Tween> SceneTree::create_tween() {
    auto t = std::make_shared<Tween>();
    _tweens.push_back(t);
    return t;
}

std::shared_ptr<SceneTimer> SceneTree::create_timer(double seconds, std::function<void()> on_timeout) {
    auto t = std::make_shared<SceneTimer>();
    // Negative and NaN durations become 0, which fires in the first timer pass that counts the
    // timer.
    t->_time_left = seconds > 0.0 ? seconds : 0.0;
    t->_callback = std::move(on_timeout);
    _timers.push_back(t);
    return t;
}

Camera3D* SceneTree::current_camera() const { return get_as<Camera3D>(_current_camera); }

}  // namespace qv::engine
