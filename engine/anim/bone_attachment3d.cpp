#include "engine/anim/bone_attachment3d.hpp"

#include "engine/scene/scene_tree.hpp"

namespace qv::engine {

BoneAttachment3D::BoneAttachment3D(std::string name, std::string bone_name)
    : Node3D(std::move(name)), _bone_name(std::move(bone_name)) {
    set_internal_pass(InternalPass::attachment);
}

void BoneAttachment3D::set_bone_name(std::string bone_name) { _bone_name = std::move(bone_name); }

Skeleton3D* BoneAttachment3D::target_skeleton() const {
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
    const int bone = s->find_bone(_bone_name);
    if (bone < 0) return false;
    if (s == parent()) {
        set_transform(s->bone_global_pose(bone) * _offset);
    } else {
        set_global_transform(s->global_transform() * s->bone_global_pose(bone) * _offset);
    }
    return true;
}

void BoneAttachment3D::on_internal_update(double /*delta*/) { update_pose(); }

}  // namespace qv::engine
