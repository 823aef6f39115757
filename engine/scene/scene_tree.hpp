#pragma once
// Owner of every node, the root of the live tree, and the frame's order of
// work: node processing, timers, tweens, animation, bone attachments; then,
// at the end of the frame, deferred calls, deferred frees and the scene
// switch. Nodes are created detached and live until freed; a handle tells
// whether a node still exists, and the generation in it makes sure a freed
// node's slot never answers for the node that reuses it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/scene/node3d.hpp"
#include "engine/tween/tween.hpp"

namespace qv::engine {

class Camera3D;

class SceneTree {
public:
    using SceneFactory = std::function<Node3D*(SceneTree&)>;

    SceneTree();
    ~SceneTree();
    SceneTree(const SceneTree&) = delete;
    SceneTree& operator=(const SceneTree&) = delete;

    Node3D* root() const { return _root; }

    // A new detached node owned by this tree.
    template <class T, class... Args>
    T* create(Args&&... args) {
        static_assert(std::is_base_of_v<Node3D, T>, "scene tree nodes derive from Node3D");
        auto node = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = node.get();
        adopt(std::move(node));
        return raw;
    }
    Node3D* adopt(std::unique_ptr<Node3D> node);

    // Handle look-ups answer null for freed nodes.
    Node3D* get(NodeHandle handle) const;
    template <class T>
    T* get_as(NodeHandle handle) const {
        return dynamic_cast<T*>(get(handle));
    }
    bool is_valid(NodeHandle handle) const { return get(handle) != nullptr; }
    Node3D* find_by_instance_id(std::uint64_t id) const { return get(NodeHandle::from_id(id)); }
    std::size_t node_count() const { return _live_count; }

    // Frees a node and its subtree at once (the root is refused). Nodes
    // inside the tree leave it first, children before their parents.
    void free_node(Node3D* node);
    // Frees at the end of the frame; repeated calls are harmless.
    void queue_free(Node3D* node);
    // Runs at the end of the frame, before the deferred frees.
    void call_deferred(std::function<void()> call);

    // Scenes: named factories of a scene root. The switch happens at the
    // end of the frame: the current scene is freed, the new one built and
    // put under the root.
    void register_scene(std::string name, SceneFactory factory);
    bool has_scene(std::string_view name) const;
    // False for a name without a factory (nothing changes then).
    bool change_scene(std::string_view name);
    Node3D* current_scene() const { return get(_current_scene); }
    const std::string& current_scene_name() const { return _current_scene_name; }

    // One frame of work for `delta` seconds, then the end-of-frame flush.
    void process_frame(double delta);
    void end_frame();
    std::uint64_t frame_count() const { return _frame_count; }

    // Offers an input event to nodes that take unhandled input, the last
    // node in tree order first, until one consumes it.
    bool dispatch_unhandled_input(const InputEvent& event);
    // Tells every node in the tree, parents before children.
    void notify(Notification what);

    std::shared_ptr<Tween> create_tween();
    std::shared_ptr<SceneTimer> create_timer(double seconds, std::function<void()> on_timeout = {});
    std::size_t active_tween_count() const { return _tweens.size(); }

    void set_current_camera(NodeHandle camera) { _current_camera = camera; }
    Camera3D* current_camera() const;

private:
    friend class Node3D;
    friend class Tween;

    struct Slot {
        std::unique_ptr<Node3D> node;
        std::uint32_t generation = 0;
    };

    void _free_subtree(Node3D* node);
    void _switch_scene();
    // Handles of the nodes in the tree, parents first, into `out`.
    void _collect_tree(std::vector<NodeHandle>& out) const;
    // Sorts the nodes below the root into the per-frame lists, in tree order.
    void _sort_frame_lists();

    std::vector<Slot> _slots;
    std::vector<std::uint32_t> _free_slots;
    std::size_t _live_count = 0;
    Node3D* _root = nullptr;
    bool _shutting_down = false;

    std::vector<NodeHandle> _free_queue;
    std::vector<NodeHandle> _free_batch;
    std::vector<std::function<void()>> _deferred;
    std::vector<std::function<void()>> _deferred_batch;

    std::map<std::string, SceneFactory, std::less<>> _scenes;
    std::string _pending_scene;
    bool _scene_change_pending = false;
    NodeHandle _current_scene;
    std::string _current_scene_name;
    NodeHandle _current_camera;

    std::vector<std::shared_ptr<Tween>> _tweens;
    std::vector<std::shared_ptr<SceneTimer>> _timers;

    // Reused every frame so that a frame allocates nothing once warm.
    std::vector<NodeHandle> _process_list;
    // The root's subtree revision the frame lists were sorted at: while it
    // holds, no node joined, left or changed its passes, and they still hold.
    std::uint64_t _lists_revision = 0;
    std::vector<NodeHandle> _animation_list;
    std::vector<NodeHandle> _modifier_list;
    std::vector<NodeHandle> _attachment_list;
    std::vector<NodeHandle> _input_list;
    mutable std::vector<Node3D*> _walk_stack;
    // Counts every change of a node's local transform or parent in this
    // tree (see Node3D::global_transform); starts above the nodes' zero.
    std::uint64_t _transform_changes = 1;
    std::uint64_t _frame_count = 0;
    int _walk_depth = 0;
};

}  // namespace qv::engine
