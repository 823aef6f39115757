#pragma once
// The node of the 3D scene tree: a name, a local transform (with its world
// transform derived on demand), visibility, metadata, children in order and
// the per-frame hooks a subclass may use. Every node belongs to one
// SceneTree, which owns it; code keeps NodeHandles, not pointers, across
// frames, and asks the tree whether the node still exists.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>
#include <glm/glm.hpp>

#include "engine/math/transform3d.hpp"
#include "engine/scene/meta_value.hpp"
#include "engine/scene/node_handle.hpp"

namespace qv::engine {

class SceneTree;
struct InputEvent;

// System notifications delivered to every node in the tree.
enum class Notification : std::uint8_t {
    go_back_request,      // Android back button or gesture
    application_paused,   // the app went to the background
    application_resumed,
    close_request,        // the window's close button
};

// Engine-side updates that run after the nodes' own processing each frame:
// animation players first, then skeleton modifiers over the animated pose, so
// that bone attachments see this frame's final pose.
enum class InternalPass : std::uint8_t { none, animation, modifier, attachment };

class Node3D {
public:
    explicit Node3D(std::string name = "Node3D");
    virtual ~Node3D();
    Node3D(const Node3D&) = delete;
    Node3D& operator=(const Node3D&) = delete;

    // Identity.
    NodeHandle handle() const { return _handle; }
    std::uint64_t instance_id() const { return _handle.id(); }
    SceneTree* tree() const { return _tree; }
    const std::string& name() const { return _name; }
    void set_name(std::string name);

    // Revisions, drawn from one counter that all nodes share, so that no two
    // states of any nodes carry the same number: a cache that remembers a
    // node's revision knows for certain whether the node changed since.
    // `meta_revision` moves with every metadata write or removal;
    // `subtree_revision` whenever a child is added, removed, moved or renamed
    // anywhere below the node, or the node itself is renamed, or any of them
    // switches its per-frame processing or engine pass.
    std::uint64_t meta_revision() const { return _meta_revision; }
    std::uint64_t subtree_revision() const { return _subtree_revision; }
    // Moves whenever a child's metadata is written or removed, and whenever
    // the node's own subtree revision moves: while it stands, every child
    // keeps the meta revision it had.
    std::uint64_t children_meta_revision() const { return _children_meta_revision; }

    // Hierarchy. `add_child` refuses a child that already has a parent,
    // belongs to another tree, is this node or one of its ancestors.
    Node3D* parent() const { return _parent; }
    const std::vector<Node3D*>& children() const { return _children; }
    std::size_t child_count() const { return _children.size(); }
    Node3D* child(std::size_t index) const { return index < _children.size() ? _children[index] : nullptr; }
    bool add_child(Node3D* child);
    // Detaches a direct child, which then lives on outside the tree until
    // it is added again or freed.
    bool remove_child(Node3D* child);
    // Moves this live node (with its subtree) under another parent, keeping
    // its world transform when asked. Refuses a new parent inside the subtree.
    bool reparent(Node3D* new_parent, bool keep_global_transform = true);
    bool move_child(Node3D* child, std::size_t to_index);
    int index_in_parent() const;
    bool is_ancestor_of(const Node3D* node) const;
    // True while the node hangs below the tree's root.
    bool is_inside_tree() const { return _inside_tree; }

    // Search. Patterns match whole names; '*' stands for any run of
    // characters and '?' for one. Depth first, parents before children,
    // children in order; the node itself is never a match.
    Node3D* get_child_by_name(std::string_view exact_name) const;
    Node3D* find_child(std::string_view pattern, bool recursive = true) const;
    std::vector<Node3D*> find_children(std::string_view pattern, bool recursive = true) const;
    // A path of child names joined by '/', such as "Body/Skeleton"; ".." is the parent.
    Node3D* get_node(std::string_view path) const;
    static bool name_matches(std::string_view name, std::string_view pattern);
    // The first descendant of a type, in the same order as find_child.
    template <class T>
    T* find_first_child_of_type(bool recursive = true) const {
        for (Node3D* c : _children) {
            if (c == nullptr) continue;
            if (auto* t = dynamic_cast<T*>(c)) return t;
            if (recursive) {
                if (T* found = c->find_first_child_of_type<T>(true)) return found;
            }
        }
        return nullptr;
    }

    // Transform, local to the parent.
    const Transform3D& transform() const { return _local; }
    void set_transform(const Transform3D& t);
    glm::vec3 position() const { return _local.origin; }
    void set_position(const glm::vec3& p);
    // Euler angles in radians, applied z, x, then y (see basis_from_euler).
    glm::vec3 rotation() const;
    void set_rotation(const glm::vec3& radians);
    glm::vec3 rotation_degrees() const;
    void set_rotation_degrees(const glm::vec3& degrees);
    glm::vec3 scale() const { return _local.scale(); }
    // Keeps the rotation; a zero component is stored as a tiny one so that
    // the rotation can still be recovered.
    void set_scale(const glm::vec3& s);
    // Turns the basis about an axis of the parent's space (the turn comes
    // after the current basis) or of the node's own space (before it).
    void rotate(const glm::vec3& axis, float radians);
    void rotate_object_local(const glm::vec3& axis, float radians);

    // World transform: the parents' transforms applied to the local one.
    const Transform3D& global_transform() const {
        // Nothing in the tree moved since this node was last confirmed.
        if (_tree_transform_changes != nullptr && _checked_at == *_tree_transform_changes) return _global;
        return _confirm_global();
    }
    void set_global_transform(const Transform3D& t);
    glm::vec3 global_position() const { return global_transform().origin; }
    void set_global_position(const glm::vec3& p);
    // Faces a world point with the local -z axis, `up` as the up hint.
    void look_at(const glm::vec3& target, const glm::vec3& up = glm::vec3(0.0f, 1.0f, 0.0f));
    void look_at_from_position(const glm::vec3& position, const glm::vec3& target,
                               const glm::vec3& up = glm::vec3(0.0f, 1.0f, 0.0f));
    // This node's transform relative to an ancestor (the node's world
    // transform when `ancestor` is null or not an ancestor).
    Transform3D transform_relative_to(const Node3D* ancestor) const;

    // Visibility: hidden hides the whole subtree.
    bool visible() const { return _visible; }
    void set_visible(bool v) { _visible = v; }
    bool is_visible_in_tree() const;
    // Visibility range: the node and its subtree are drawn only while the
    // camera is at least `begin` and less than `end` away from the node's
    // world position. An end of 0 (or less) means no upper limit; both 0
    // switch the range off. Negative or non-finite values count as 0.
    void set_visibility_range(float begin, float end);
    float visibility_range_begin() const { return _range_begin; }
    float visibility_range_end() const { return _range_end; }
    bool has_visibility_range() const { return _range_begin > 0.0f || _range_end > 0.0f; }
    bool in_visibility_range(const glm::vec3& viewer) const;
    // Visible in the tree and within the range of itself and every ancestor.
    bool is_visible_from(const glm::vec3& viewer) const;

    // Metadata, listed in key order. A value `meta` answers stays valid until
    // the node's metadata is next written or removed.
    void set_meta(std::string_view key, MetaValue value);
    void set_meta(std::string_view key, const char* text) { set_meta(key, MetaValue(std::string(text))); }
    bool has_meta(std::string_view key) const;
    const MetaValue* meta(std::string_view key) const;
    void remove_meta(std::string_view key);
    std::vector<std::string> meta_keys() const;
    // Typed reads: the fallback when the key is missing or holds another
    // type (numbers read across int and real).
    bool meta_bool(std::string_view key, bool fallback = false) const;
    std::int64_t meta_int(std::string_view key, std::int64_t fallback = 0) const;
    double meta_real(std::string_view key, double fallback = 0.0) const;
    std::string meta_string(std::string_view key, std::string_view fallback = {}) const;
    // The same text without a copy; valid until the node's metadata is next written.
    std::string_view meta_text(std::string_view key, std::string_view fallback = {}) const;
    glm::vec3 meta_vec3(std::string_view key, const glm::vec3& fallback = glm::vec3(0.0f)) const;
    NodeHandle meta_node(std::string_view key) const;

    // Per-frame processing, off until switched on.
    void set_process(bool enabled) {
        if (_process_enabled == enabled) return;
        _process_enabled = enabled;
        _touch_subtree();
    }
    bool is_processing() const { return _process_enabled; }
    void set_process_unhandled_input(bool enabled) { _unhandled_input_enabled = enabled; }
    bool is_processing_unhandled_input() const { return _unhandled_input_enabled; }

    // Freed by the tree at the end of the frame.
    void queue_free();
    bool is_queued_for_deletion() const { return _queued_for_deletion; }

protected:
    // Hooks for subclasses.
    virtual void on_enter_tree() {}
    virtual void on_exit_tree() {}
    virtual void on_process(double /*delta*/) {}
    // True when the event was consumed and should reach no other node.
    virtual bool on_unhandled_input(const InputEvent& /*event*/) { return false; }
    virtual void on_notification(Notification /*what*/) {}
    // The engine pass of a node type (see InternalPass).
    virtual void on_internal_update(double /*delta*/) {}
    void set_internal_pass(InternalPass pass) {
        if (_internal_pass == pass) return;
        _internal_pass = pass;
        _touch_subtree();
    }

private:
    friend class SceneTree;

    // The local transform or the parent changed: the world transform is
    // worked out again when next asked for, and every node below finds out
    // then, through the version of its parent's world transform.
    void _mark_global_dirty();
    const Transform3D& _confirm_global() const;
    // A new subtree revision for this node and every ancestor.
    void _touch_subtree();
    void _set_inside_tree(bool inside);
    void _collect_matches(std::string_view pattern, bool recursive, std::vector<Node3D*>* out, Node3D** first) const;

    // Laid out by use: what every walk of the tree reads (the node's type,
    // family, flags and range, and whether its world transform still holds)
    // in the first 64 bytes; the world transform with what confirms it and
    // the tree in the next; what working it out again reads in the third.
    Node3D* _parent = nullptr;
    std::vector<Node3D*> _children;
    mutable bool _global_dirty = true;
    bool _visible = true;
    bool _inside_tree = false;
    bool _process_enabled = false;
    bool _unhandled_input_enabled = false;
    bool _queued_for_deletion = false;
    InternalPass _internal_pass = InternalPass::none;
    float _range_begin = 0.0f;
    float _range_end = 0.0f;
    // `_global` is this node's world transform while it is not dirty and its
    // parent's world transform still carries `_parent_version_seen`; each
    // time `_global` is worked out its version counts up, so a version never
    // comes back for the same node. A change of parent marks the node dirty.
    // The count is the node's own: nodes of one tree may be confirmed on
    // several threads at once (the renderer's gather), each in its own subtree. `_checked_at` is the tree's count of
    // transform changes when `_global` was last confirmed: while that count
    // stands, nothing above moved and the confirmation holds.
    mutable std::uint64_t _checked_at = 0;
    mutable Transform3D _global;
    // The tree's count of transform changes (null outside a tree).
    const std::uint64_t* _tree_transform_changes = nullptr;
    SceneTree* _tree = nullptr;
    mutable std::uint64_t _global_version = 0;
    mutable std::uint64_t _parent_version_seen = 0;
    Transform3D _local;
    NodeHandle _handle;
    std::string _name;
    std::uint64_t _meta_revision;
    std::uint64_t _subtree_revision;
    std::uint64_t _children_meta_revision = 0;
    // Looked up far more often than listed: an open hash table by the keys'
    // numbers in MetaKeyTable (entries move when it grows), sorted by name
    // only in meta_keys.
    boost::unordered_flat_map<std::uint32_t, MetaValue> _meta;
};

}  // namespace qv::engine
