/*
 * Copies a bone's global pose, times a fixed offset, onto this node on each internal update. Under
 * a parent skeleton the result is local and is skipped while nothing changed; an external skeleton
 * goes through global transforms and is recomputed on every call.
 */
#include "engine/anim/bone_attachment3d.hpp"

#include "engine/scene/scene_tree.hpp"

namespace qv::engine {

BoneAttachment3D::BoneAttachment3D(std::string name, std::string bone_name)
    : Node3D(std::move(name)), _bone_name(std::move(bone_name)) {
    set_internal_pass(InternalPass::attachment);
}

void BoneAttachment3D::set_bone_name(std::string bone_name) {
    _bone_name = std::move(bone_name);
    // Clearing both ids forces a fresh lookup and a fresh pose even if the skeleton's pose version
    // has not moved.
    _bone_skeleton = 0;
    _followed_skeleton = 0;
}

int BoneAttachment3D::_resolve_bone(const Skeleton3D& skeleton) {
    const bool same = skeleton.instance_id() == _bone_skeleton;
    // A miss is searched again only after the bone count changes: one made at 3 bones is retried
    // at 4.
    if (!same || (_bone < 0 && skeleton.bone_count() != _bone_skeleton_bones)) {
        _bone_skeleton = skeleton.instance_id();
        _bone_skeleton_bones = skeleton.bone_count();
        _bone = skeleton.find_bone(_bone_name);
    }
    return _bone;
}

Skeleton3D* BoneAttachment3D::target_skeleton() const {
    // An external handle that does not resolve yields null; there is no fallback to the parent.
    if (!_external.is_null()) return tree() != nullptr ? tree()->get_as<Skeleton3D>(_external) : nullptr;
    return dynamic_cast<Skeleton3D*>(parent());
}

int BoneAttachment3D::bone_index() const {
    const Skeleton3D* s = target_skeleton();
    return s != nullptr ? s->find_bone(_bone_name) : -1;
}

bool BoneAttachment3D::update_pose() {
    Skeleton3D* s = target_skeleton();
    if (s == nullptr) return false;
    const int bone = _resolve_bone(*s);
    if (bone < 0) return false;
    if (s == parent()) {
        const Transform3D& now = transform();
        // The node's own transform is compared too, so a change made to it from outside is
        // overwritten on the next update.
        if (_followed_skeleton == s->instance_id() && _followed_pose_version == s->pose_version() &&
            now.basis == _followed_transform.basis && now.origin == _followed_transform.origin) {
            return true;
        }
        set_transform(s->bone_global_pose(bone) * _offset);
        _followed_skeleton = s->instance_id();
        _followed_pose_version = s->pose_version();
        _followed_transform = transform();
    } else {
        set_global_transform(s->global_transform() * s->bone_global_pose(bone) * _offset);
    }
    return true;
}

void BoneAttachment3D::on_internal_update(double /*delta*/) { update_pose(); }

}  // namespace qv::engine
