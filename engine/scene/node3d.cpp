/*
 * Implements the scene node: parent and child links, enter and exit hooks, name and path lookup,
 * transforms, visibility and metadata. Structural edits update the links, stamp new revisions up
 * the ancestor chain and mark the moved node's world transform stale. World transforms are worked
 * out lazily, by comparing version numbers with the parent when asked. Metadata is stored under
 * numbers from the shared key table, and the typed readers all go through one lookup. Nodes refer
 * to each other by plain pointers, and destroying a node does not unlink it here.
 */
#include "engine/scene/node3d.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/scene/meta_key_table.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv::engine {
namespace {

// A zero scale would lose the rotation for good; keep a sliver of it.
constexpr float MIN_SCALE_MAGNITUDE = 1e-6f;

float nonzero_scale(float s) {
    if (std::fabs(s) >= MIN_SCALE_MAGNITUDE) return s;
    // The sign survives, so a mirrored axis stays mirrored: -1e-9 becomes -1e-6, while 0 becomes
    // +1e-6.
    return s < 0.0f ? -MIN_SCALE_MAGNITUDE : MIN_SCALE_MAGNITUDE;
}

glm::mat3 rotation_matrix(const Transform3D& t) { return glm::mat3_cast(t.rotation()); }

// One counter serves all nodes, so no two calls get the same number and a revision seen on one
// node cannot be mistaken for another's. The first is 1, which leaves 0 free. Relaxed order is
// enough, as only uniqueness matters.
std::uint64_t next_revision() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

Node3D::Node3D(std::string name)
    : _name(std::move(name)), _meta_revision(next_revision()), _subtree_revision(next_revision()) {}

void Node3D::set_name(std::string name) {
    _name = std::move(name);
    _touch_subtree();
}

// Stamps one new revision on this node and every ancestor, so a change anywhere below shows at the
// top without a walk down. The cost is the node's depth, not the size of its subtree.
void Node3D::_touch_subtree() {
    const std::uint64_t revision = next_revision();
    _children_meta_revision = revision;
    for (Node3D* n = this; n != nullptr; n = n->_parent) n->_subtree_revision = revision;
}

Node3D::~Node3D() = default;

bool Node3D::add_child(Node3D* child) {
    // A child that already has a parent is refused rather than moved; reparent does that. Both
    // nodes must also belong to the same tree, or both to none.
    if (child == nullptr || child == this || child->_parent != nullptr || child->_tree != _tree) return false;
    // Hanging an ancestor below its own descendant would close a loop, and the walks up the parent
    // links would never end.
    if (child->is_ancestor_of(this)) return false;
    if (_tree != nullptr && child == _tree->root()) return false;
    child->_parent = this;
    _children.push_back(child);
    _touch_subtree();
    child->_mark_global_dirty();
    // Last, so that enter hooks find the links complete and the transform marked stale.
    if (_inside_tree) child->_set_inside_tree(true);
    return true;
}

bool Node3D::remove_child(Node3D* child) {
    if (child == nullptr || child->_parent != this) return false;
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return false;
    // Exit hooks run while the child is still linked, so they can still reach its parent and
    // siblings.
    if (child->_inside_tree) child->_set_inside_tree(false);
    _children.erase(it);
    child->_parent = nullptr;
    _touch_subtree();
    child->_mark_global_dirty();
    return true;
}

bool Node3D::reparent(Node3D* new_parent, bool keep_global_transform) {
    if (new_parent == nullptr || new_parent == this || new_parent->_tree != _tree) return false;
    if (is_ancestor_of(new_parent)) return false;
    if (_tree != nullptr && this == _tree->root()) return false;
    if (new_parent == _parent) return true;
    // Taken before any link changes, since afterwards it would be computed through the new parent.
    const Transform3D world = global_transform();
    const bool was_inside = _inside_tree;
    const bool will_be_inside = new_parent->_inside_tree;
    // Moving inside the tree keeps the subtree live: no exit and re-entry.
    if (_parent != nullptr) {
        auto& siblings = _parent->_children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
        _parent->_touch_subtree();
    }
    if (was_inside && !will_be_inside) _set_inside_tree(false);
    _parent = new_parent;
    new_parent->_children.push_back(this);
    new_parent->_touch_subtree();
    if (!was_inside && will_be_inside) _set_inside_tree(true);
    if (keep_global_transform) {
        // Solves for the local transform under the new parent and marks it stale itself, so only
        // the other branch has to.
        set_global_transform(world);
    } else {
        _mark_global_dirty();
    }
    return true;
}

bool Node3D::move_child(Node3D* child, std::size_t to_index) {
    if (child == nullptr || child->_parent != this) return false;
    auto it = std::find(_children.begin(), _children.end(), child);
    _children.erase(it);
    // The index counts positions after the child is taken out: in A, B, C, moving A to 1 gives B,
    // A, C. Anything past the end puts it last.
    to_index = std::min(to_index, _children.size());
    _children.insert(_children.begin() + static_cast<std::ptrdiff_t>(to_index), child);
    _touch_subtree();
    return true;
}

int Node3D::index_in_parent() const {
    if (_parent == nullptr) return -1;
    const auto& siblings = _parent->_children;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

bool Node3D::is_ancestor_of(const Node3D* node) const {
    // Starts at the parent, so a node is not its own ancestor.
    for (const Node3D* p = node != nullptr ? node->_parent : nullptr; p != nullptr; p = p->_parent) {
        if (p == this) return true;
    }
    return false;
}

// Entering runs parent first, then children in order; leaving runs the reverse, last child first
// and the parent after them. A node's hooks can therefore count on its ancestors being inside.
void Node3D::_set_inside_tree(bool inside) {
    if (inside) {
        _inside_tree = true;
        on_enter_tree();
        // Index loop: a hook may add children while we walk.
        for (std::size_t i = 0; i < _children.size(); ++i) {
            // A child added by a hook to a node already inside was entered by add_child; the check
            // keeps its hook from running twice.
            if (!_children[i]->_inside_tree) _children[i]->_set_inside_tree(true);
        }
    } else {
        for (std::size_t i = _children.size(); i-- > 0;) {
            // An exit hook may remove siblings, so the index is checked again against the current
            // size.
            if (i < _children.size() && _children[i]->_inside_tree) _children[i]->_set_inside_tree(false);
        }
        _inside_tree = false;
        on_exit_tree();
    }
}

bool Node3D::name_matches(std::string_view name, std::string_view pattern) {
    // Iterative glob match with one backtrack point for the last '*'.
    std::size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // Lets the star match nothing at first and remembers where to resume if that fails.
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            // Gives the last star one more character and retries. For "a*c" on "abcc", the star
            // takes "b", "c" matches too early with one letter left, so the star grows to "bc" and
            // the final "c" matches.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

Node3D* Node3D::get_child_by_name(std::string_view exact_name) const {
    for (Node3D* c : _children) {
        if (c->_name == exact_name) return c;
    }
    return nullptr;
}

// Visits children depth first, each before its own descendants. With `first` set the search stops
// at the first match and `out` may be null; otherwise `out` must be given and collects all
// matches.
void Node3D::_collect_matches(std::string_view pattern, bool recursive, std::vector<Node3D*>* out,
                              Node3D** first) const {
    for (Node3D* c : _children) {
        if (name_matches(c->_name, pattern)) {
            if (first != nullptr) {
                *first = c;
                return;
            }
            out->push_back(c);
        }
        if (recursive) {
            c->_collect_matches(pattern, true, out, first);
            // Passes a match found deeper straight up, so later siblings cannot overwrite it.
            if (first != nullptr && *first != nullptr) return;
        }
    }
}

Node3D* Node3D::find_child(std::string_view pattern, bool recursive) const {
    Node3D* found = nullptr;
    _collect_matches(pattern, recursive, nullptr, &found);
    return found;
}

std::vector<Node3D*> Node3D::find_children(std::string_view pattern, bool recursive) const {
    std::vector<Node3D*> out;
    _collect_matches(pattern, recursive, &out, nullptr);
    return out;
}

// Walks the path one part at a time from this node. Empty parts and "." stay put, so "/a", "./a"
// and "a" all mean the child a, and an empty path answers this node. A missing child, or ".."
// above the top, ends the walk with null.
Node3D* Node3D::get_node(std::string_view path) const {
    const Node3D* at = this;
    while (at != nullptr && !path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (part == "..") {
            at = at->_parent;
        } else if (!part.empty() && part != ".") {
            at = at->get_child_by_name(part);
        }
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Node3D*>(at);
}

void Node3D::_mark_global_dirty() {
    // No walk over the subtree: a node below sees its parent's world
    // transform take a new version when it next asks.
    _global_dirty = true;
    // Tells the whole tree that some transform moved, to go with the stamp _confirm_global takes.
    if (_tree != nullptr) ++_tree->_transform_changes;
}

void Node3D::set_transform(const Transform3D& t) {
    _local = t;
    _mark_global_dirty();
}

void Node3D::set_position(const glm::vec3& p) {
    Transform3D t = _local;
    t.origin = p;
    set_transform(t);
}

glm::vec3 Node3D::rotation() const { return euler_from_basis(rotation_matrix(_local)); }

void Node3D::set_rotation(const glm::vec3& radians) {
    // The basis columns are the axes times their scale, so the scale is read first and put back on
    // the new axes.
    const glm::vec3 s = _local.scale();
    const glm::mat3 r = basis_from_euler(radians);
    Transform3D t = _local;
    t.basis = glm::mat3(r[0] * s.x, r[1] * s.y, r[2] * s.z);
    set_transform(t);
}

glm::vec3 Node3D::rotation_degrees() const { return glm::degrees(rotation()); }

void Node3D::set_rotation_degrees(const glm::vec3& degrees) { set_rotation(glm::radians(degrees)); }

void Node3D::set_scale(const glm::vec3& s) {
    glm::mat3 r = rotation_matrix(_local);
    Transform3D t = _local;
    t.basis = glm::mat3(r[0] * nonzero_scale(s.x), r[1] * nonzero_scale(s.y), r[2] * nonzero_scale(s.z));
    set_transform(t);
}

void Node3D::rotate(const glm::vec3& axis, float radians) {
    // An axis of almost no length has no direction, and normalizing it would fill the basis with
    // NaN.
    if (glm::dot(axis, axis) < 1e-12f) return;
    const glm::mat3 r = glm::mat3_cast(glm::angleAxis(radians, glm::normalize(axis)));
    Transform3D t = _local;
    // On the left, the turn is about the parent's axes; the origin stays where it is.
    t.basis = r * t.basis;
    set_transform(t);
}

void Node3D::rotate_object_local(const glm::vec3& axis, float radians) {
    if (glm::dot(axis, axis) < 1e-12f) return;
    const glm::mat3 r = glm::mat3_cast(glm::angleAxis(radians, glm::normalize(axis)));
    Transform3D t = _local;
    // On the right, the turn is about the node's own axes, scale included.
    t.basis = t.basis * r;
    set_transform(t);
}

// Brings the cached world transform up to date and raises this node's version only when it was
// recomputed. If a parent goes from version 4 to 5, a child that saw 4 recomputes and raises its
// own, which its children notice in turn.
const Transform3D& Node3D::_confirm_global() const {
    if (_parent == nullptr) {
        if (_global_dirty) {
            _global = _local;
            ++_global_version;
            _global_dirty = false;
        }
    } else {
        // Asked before the versions are compared, because this call may be what raises the
        // parent's version.
        const Transform3D& parent_global = _parent->global_transform();
        // Both tests are needed: the version catches a moved ancestor, the flag a local change or
        // a new parent whose version happens to equal the one last seen.
        if (_global_dirty || _parent_version_seen != _parent->_global_version) {
            _global = parent_global * _local;
            _parent_version_seen = _parent->_global_version;
            ++_global_version;
            _global_dirty = false;
        }
    }
    if (_tree_transform_changes != nullptr) _checked_at = *_tree_transform_changes;
    return _global;
}

void Node3D::set_global_transform(const Transform3D& t) {
    // World is parent times local, so local is the parent's inverse times world. The parent must
    // be invertible, which is why set_scale keeps scales off zero.
    set_transform(_parent != nullptr ? _parent->global_transform().affine_inverse() * t : t);
}

void Node3D::set_global_position(const glm::vec3& p) {
    Transform3D t = global_transform();
    t.origin = p;
    set_global_transform(t);
}

void Node3D::look_at(const glm::vec3& target, const glm::vec3& up) {
    set_global_transform(global_transform().looking_at(target, up));
}

void Node3D::look_at_from_position(const glm::vec3& position, const glm::vec3& target, const glm::vec3& up) {
    Transform3D t = global_transform();
    // Moved first, so that the direction to the target is taken from the new position.
    t.origin = position;
    set_global_transform(t.looking_at(target, up));
}

Transform3D Node3D::transform_relative_to(const Node3D* ancestor) const {
    // Null, this node itself or an unrelated node gives the world transform instead.
    if (ancestor == nullptr || !ancestor->is_ancestor_of(this)) return global_transform();
    Transform3D t = _local;
    // Multiplies local transforms upward and stops short of the ancestor, whose own transform is
    // left out. The cached world transforms are not used.
    for (const Node3D* p = _parent; p != nullptr && p != ancestor; p = p->_parent) t = p->_local * t;
    return t;
}

bool Node3D::is_visible_in_tree() const {
    for (const Node3D* n = this; n != nullptr; n = n->_parent) {
        if (!n->_visible) return false;
    }
    return _inside_tree;
}

void Node3D::set_visibility_range(float begin, float end) {
    // Negative, infinite and NaN limits become 0, which in_visibility_range takes as no limit at
    // that end.
    auto clean = [](float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; };
    _range_begin = clean(begin);
    _range_end = clean(end);
}

bool Node3D::in_visibility_range(const glm::vec3& viewer) const {
    if (!has_visibility_range()) return true;
    const float d = glm::length(global_position() - viewer);
    // The near limit is included and the far one is not: with 10 to 50, a distance of 10 shows and
    // 50 does not. Ranges that meet at 50 therefore never show both nodes.
    if (d < _range_begin) return false;
    return _range_end <= 0.0f || d < _range_end;
}

bool Node3D::is_visible_from(const glm::vec3& viewer) const {
    for (const Node3D* n = this; n != nullptr; n = n->_parent) {
        // Each ancestor's range is measured from that ancestor's own position, so a group can hide
        // all its parts at once.
        if (!n->_visible || !n->in_visibility_range(viewer)) return false;
    }
    return _inside_tree;
}

void Node3D::set_meta(std::string_view key, MetaValue value) {
    // Changes on every store, even of an equal value. The parent gets the same number, so one
    // comparison there covers the metadata of all its children.
    _meta_revision = next_revision();
    if (_parent != nullptr) _parent->_children_meta_revision = _meta_revision;
    _meta.insert_or_assign(MetaKeyTable::intern(key), std::move(value));
}

bool Node3D::has_meta(std::string_view key) const { return meta(key) != nullptr; }

// The pointer leads into this node's own storage; don't keep it past a change to its metadata.
const MetaValue* Node3D::meta(std::string_view key) const {
    // A name no node ever stored is on no node.
    const std::uint32_t id = MetaKeyTable::find(key);
    if (id == MetaKeyTable::NONE) return nullptr;
    auto it = _meta.find(id);
    return it != _meta.end() ? &it->second : nullptr;
}

void Node3D::remove_meta(std::string_view key) {
    const std::uint32_t id = MetaKeyTable::find(key);
    if (id == MetaKeyTable::NONE) return;
    // Removing an absent key leaves the revisions alone, so nothing looks changed.
    if (_meta.erase(id) == 0) return;
    _meta_revision = next_revision();
    if (_parent != nullptr) _parent->_children_meta_revision = _meta_revision;
}

std::vector<std::string> Node3D::meta_keys() const {
    std::vector<std::string> keys;
    keys.reserve(_meta.size());
    for (const auto& [id, v] : _meta) keys.push_back(MetaKeyTable::name(id));
    // Key numbers follow the order names were first stored in the program; sorting by text gives a
    // stable order.
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool Node3D::meta_bool(std::string_view key, bool fallback) const {
    const MetaValue* v = meta(key);
    if (v == nullptr) return fallback;
    // Only a stored bool counts; a stored number 1 still gives the fallback.
    if (const bool* b = std::get_if<bool>(v)) return *b;
    return fallback;
}

std::int64_t Node3D::meta_int(std::string_view key, std::int64_t fallback) const {
    const MetaValue* v = meta(key);
    if (v == nullptr) return fallback;
    if (const auto* i = std::get_if<std::int64_t>(v)) return *i;
    // The fraction is cut toward zero: 2.9 reads as 2 and -2.9 as -2.
    if (const auto* d = std::get_if<double>(v)) {
        // Only reals that fit convert; NaN and huge values read as the fallback.
        if (std::isfinite(*d) && *d > -9.2e18 && *d < 9.2e18) return static_cast<std::int64_t>(*d);
    }
    return fallback;
}

double Node3D::meta_real(std::string_view key, double fallback) const {
    const MetaValue* v = meta(key);
    if (v == nullptr) return fallback;
    if (const auto* d = std::get_if<double>(v)) return *d;
    // Integers beyond 2^53 may be rounded, as a double cannot hold them all.
    if (const auto* i = std::get_if<std::int64_t>(v)) return static_cast<double>(*i);
    return fallback;
}

std::string Node3D::meta_string(std::string_view key, std::string_view fallback) const {
    const MetaValue* v = meta(key);
    if (v != nullptr) {
        if (const auto* s = std::get_if<std::string>(v)) return *s;
    }
    return std::string(fallback);
}

// Copies nothing: the view points into the stored string, or is the caller's fallback itself,
// whose text must outlive the result. Use meta_string to keep the text.
std::string_view Node3D::meta_text(std::string_view key, std::string_view fallback) const {
    const MetaValue* v = meta(key);
    if (v != nullptr) {
        if (const auto* s = std::get_if<std::string>(v)) return *s;
    }
    return fallback;
}

glm::vec3 Node3D::meta_vec3(std::string_view key, const glm::vec3& fallback) const {
    const MetaValue* v = meta(key);
    if (v != nullptr) {
        if (const auto* p = std::get_if<glm::vec3>(v)) return *p;
    }
    return fallback;
}

NodeHandle Node3D::meta_node(std::string_view key) const {
    const MetaValue* v = meta(key);
    if (v != nullptr) {
        if (const auto* h = std::get_if<NodeHandle>(v)) return *h;
    }
    return NodeHandle{};
}

void Node3D::queue_free() {
    // The tree does the freeing; a node outside any tree is left as it is.
    if (_tree != nullptr) _tree->queue_free(this);
}

}  // namespace qv::engine
