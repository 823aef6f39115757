/*
 * Keeps bones in parallel lists that share one index and works out global poses lazily. Each pose
 * write goes through _touch, which raises one version for the whole skeleton and so makes every
 * cached global pose stale at once. Reading a global pose then refreshes just that bone and its
 * stale ancestors. Even const reads fill this cache, so bone_global_pose calls on one skeleton
 * must not overlap across threads.
 */
#include "engine/anim/skeleton3d.hpp"

#include <algorithm>

namespace qv::engine {
namespace {

// Long-lived fallbacks, so getters that return a reference have something valid to refer to when
// the index is out of range.
const std::string EMPTY_NAME;
const BonePose REST_IDENTITY;
const Transform3D IDENTITY;
// A global pose never worked out: no pose version is this.
constexpr std::uint64_t STALE = ~std::uint64_t{0};

}  // namespace

BonePose BonePose::from_transform(const Transform3D& t) {
    BonePose p;
    p.position = t.origin;
    p.rotation = t.rotation();
    p.scale = t.scale();
    return p;
}

int Skeleton3D::add_bone(std::string name, int parent, const Transform3D& rest) {
    if (name.empty() || _by_name.find(name) != _by_name.end()) return -1;
    // The new bone is not stored yet, so its own index is refused as well. Each parent index is
    // therefore lower than its child's, and every walk up the parents ends at -1.
    if (parent < -1 || parent >= bone_count()) return -1;
    Bone b;
    b.name = name;
    b.rest = rest;
    b.rest_pose = BonePose::from_transform(rest);
    // Composed from the bone outward onto the identity, as it always was.
    b.global_rest = rest * Transform3D{};
    // For a chain 0, 1 and a new bone 2, this gives rest1 * rest2, then rest0 * (rest1 * rest2).
    for (int p = parent; p >= 0; p = _parents[static_cast<std::size_t>(p)]) {
        b.global_rest = _bones[static_cast<std::size_t>(p)].rest * b.global_rest;
    }
    b.global_rest_inverse = b.global_rest.affine_inverse();
    // All the per-bone lists must grow together here, since the other methods check an index
    // against _bones alone.
    _rest_poses.push_back(b.rest_pose);
    _poses.push_back(b.rest_pose);
    _parents.push_back(parent);
    _bones.push_back(std::move(b));
    _global_pose.emplace_back();
    _global_version.push_back(STALE);
    const int index = bone_count() - 1;
    _by_name.emplace(std::move(name), index);
    _touch();
    return index;
}

int Skeleton3D::find_bone(std::string_view name) const {
    auto it = _by_name.find(name);
    return it != _by_name.end() ? it->second : -1;
}

const std::string& Skeleton3D::bone_name(int bone) const {
    return bone >= 0 && bone < bone_count() ? _bones[bone].name : EMPTY_NAME;
}

int Skeleton3D::bone_parent(int bone) const { return bone >= 0 && bone < bone_count() ? _parents[static_cast<std::size_t>(bone)] : -1; }

Transform3D Skeleton3D::bone_rest(int bone) const {
    return bone >= 0 && bone < bone_count() ? _bones[bone].rest : Transform3D{};
}

const BonePose& Skeleton3D::bone_rest_pose(int bone) const {
    return bone >= 0 && bone < bone_count() ? _bones[bone].rest_pose : REST_IDENTITY;
}

Transform3D Skeleton3D::bone_global_rest(int bone) const {
    return bone >= 0 && bone < bone_count() ? _bones[bone].global_rest : Transform3D{};
}

const Transform3D& Skeleton3D::bone_global_rest_inverse(int bone) const {
    return bone >= 0 && bone < bone_count() ? _bones[bone].global_rest_inverse : IDENTITY;
}

const BonePose& Skeleton3D::bone_pose(int bone) const {
    return bone >= 0 && bone < bone_count() ? _poses[static_cast<std::size_t>(bone)] : REST_IDENTITY;
}

void Skeleton3D::set_bone_pose(int bone, const BonePose& pose) {
    if (bone < 0 || bone >= bone_count()) return;
    _poses[static_cast<std::size_t>(bone)] = pose;
    _touch();
}

void Skeleton3D::set_bone_poses(const std::vector<BonePose>& poses, const std::vector<char>& mask) {
    // The shortest list sets the limit: with 5 bones, 4 poses and 3 mask entries, only bones 0 to
    // 2 can change.
    const std::size_t n = std::min({_poses.size(), poses.size(), mask.size()});
    bool changed = false;
    for (std::size_t b = 0; b < n; ++b) {
        if (mask[b] == 0) continue;
        _poses[b] = poses[b];
        changed = true;
    }
    // One version step covers the whole batch, and an all-zero mask keeps the cached global poses
    // valid.
    if (changed) _touch();
}

void Skeleton3D::set_bone_pose_position(int bone, const glm::vec3& p) {
    if (bone < 0 || bone >= bone_count()) return;
    _poses[static_cast<std::size_t>(bone)].position = p;
    _touch();
}

void Skeleton3D::set_bone_pose_rotation(int bone, const glm::quat& r) {
    if (bone < 0 || bone >= bone_count()) return;
    _poses[static_cast<std::size_t>(bone)].rotation = r;
    _touch();
}

void Skeleton3D::set_bone_pose_scale(int bone, const glm::vec3& s) {
    if (bone < 0 || bone >= bone_count()) return;
    _poses[static_cast<std::size_t>(bone)].scale = s;
    _touch();
}

void Skeleton3D::reset_bone_poses() {
    _poses = _rest_poses;
    _touch();
}

void Skeleton3D::_touch() { ++_pose_version; }

const Transform3D& Skeleton3D::_global(int bone) const {
    // The stale bones from this one up to the first current ancestor, then
    // worked out parents first.
    _chain.clear();
    // Stopping at the first current bone is enough, because its ancestors were refreshed for the
    // same version. With bones 0 to 3 in a line and 1 already current, asking for 3 collects 3 and
    // 2, then computes 2 before 3.
    for (int b = bone; b >= 0 && _global_version[static_cast<std::size_t>(b)] != _pose_version;
         b = _parents[static_cast<std::size_t>(b)]) {
        _chain.push_back(b);
    }
    for (std::size_t k = _chain.size(); k-- > 0;) {
        const auto i = static_cast<std::size_t>(_chain[k]);
        const Transform3D local = _poses[i].to_transform();
        const int parent = _parents[i];
        _global_pose[i] = parent >= 0 ? _global_pose[static_cast<std::size_t>(parent)] * local : local;
        _global_version[i] = _pose_version;
    }
    return _global_pose[static_cast<std::size_t>(bone)];
}

Transform3D Skeleton3D::bone_global_pose(int bone) const {
    if (bone < 0 || bone >= bone_count()) return Transform3D{};
    return _global(bone);
}

}  // namespace qv::engine
