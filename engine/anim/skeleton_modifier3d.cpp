/*
 * Runs a subclass's process_modification on the parent skeleton during the internal update, doing
 * nothing when inactive or when the parent is not a Skeleton3D.
 */
#include "engine/anim/skeleton_modifier3d.hpp"

namespace qv::engine {

SkeletonModifier3D::SkeletonModifier3D(std::string name) : Node3D(std::move(name)) {
    set_internal_pass(InternalPass::modifier);
}

Skeleton3D* SkeletonModifier3D::skeleton() const { return dynamic_cast<Skeleton3D*>(parent()); }

void SkeletonModifier3D::run_modification(double delta) {
    Skeleton3D* s = skeleton();
    if (_active && s != nullptr) process_modification(*s, delta);
}

}  // namespace qv::engine
