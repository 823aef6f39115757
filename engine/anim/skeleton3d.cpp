#include "engine/anim/skeleton3d.hpp"

namespace qv::engine {
namespace {

const std::string EMPTY_NAME;
const BonePose REST_IDENTITY;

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
    if (parent < -1 || parent >= bone_count()) return -1;
    Bone b;
    b.name = name;
    b.parent = parent;
    b.rest = rest;
    b.rest_pose = BonePose::from_transform(rest);
    b.pose = b.rest_pose;
    _bones.push_back(std::move(b));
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

int Skeleton3D::bone_parent(int bone) const { return bone >= 0 && bone < bone_count() ? _bones[bone].parent : -1; }

Transform3D Skeleton3D::bone_rest(int bone) const {
    return bone >= 0 && bone < bone_count() ? _bones[bone].rest : Transform3D{};
}

const BonePose& Skeleton3D::bone_rest_pose(int bone) const {
    return bone >= 0 && bone < bone_count() ? _bones[bone].rest_pose : REST_IDENTITY;
}

Transform3D Skeleton3D::bone_global_rest(int bone) const {
    Transform3D t;
    for (int b = bone; b >= 0 && b < bone_count(); b = _bones[b].parent) t = _bones[b].rest * t;
    return t;
}

const BonePose& Skeleton3D::bone_pose(int bone) const {
    return bone >= 0 && bone < bone_count() ? _bones[bone].pose : REST_IDENTITY;
}

void Skeleton3D::set_bone_pose(int bone, const BonePose& pose) {
    if (bone < 0 || bone >= bone_count()) return;
    _bones[bone].pose = pose;
    _touch();
}

void Skeleton3D::set_bone_pose_position(int bone, const glm::vec3& p) {
    if (bone < 0 || bone >= bone_count()) return;
    _bones[bone].pose.position = p;
    _touch();
}

void Skeleton3D::set_bone_pose_rotation(int bone, const glm::quat& r) {
    if (bone < 0 || bone >= bone_count()) return;
    _bones[bone].pose.rotation = r;
    _touch();
}

void Skeleton3D::set_bone_pose_scale(int bone, const glm::vec3& s) {
    if (bone < 0 || bone >= bone_count()) return;
    _bones[bone].pose.scale = s;
    _touch();
}

void Skeleton3D::reset_bone_poses() {
    for (Bone& b : _bones) b.pose = b.rest_pose;
    _touch();
}

void Skeleton3D::_touch() {
    _globals_dirty = true;
    ++_pose_version;
}

void Skeleton3D::_update_globals() const {
    if (!_globals_dirty) return;
    _global_pose.resize(_bones.size());
    // Parents precede children, so one pass in index order suffices.
    for (std::size_t i = 0; i < _bones.size(); ++i) {
        const Transform3D local = _bones[i].pose.to_transform();
        const int parent = _bones[i].parent;
        _global_pose[i] = parent >= 0 ? _global_pose[static_cast<std::size_t>(parent)] * local : local;
    }
    _globals_dirty = false;
}

Transform3D Skeleton3D::bone_global_pose(int bone) const {
    if (bone < 0 || bone >= bone_count()) return Transform3D{};
    _update_globals();
    return _global_pose[static_cast<std::size_t>(bone)];
}

}  // namespace qv::engine
