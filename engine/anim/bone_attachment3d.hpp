#pragma once
// A socket node that follows one bone of a skeleton: its parent skeleton, or
// an explicitly set one elsewhere in the tree. Each frame, after the
// animation players, it takes the bone's global pose, so children hung on it
// (weapons, flashes) move with the bone.
#include <cstdint>
#include <string>

#include "engine/anim/skeleton3d.hpp"
#include "engine/scene/node3d.hpp"

namespace qv::engine {

class BoneAttachment3D : public Node3D {
public:
    explicit BoneAttachment3D(std::string name = "BoneAttachment3D", std::string bone_name = {});

    const std::string& bone_name() const { return _bone_name; }
    void set_bone_name(std::string bone_name);
    // A skeleton other than the parent; a null handle goes back to the parent.
    void set_external_skeleton(NodeHandle skeleton) { _external = skeleton; }
    NodeHandle external_skeleton() const { return _external; }
    // A fixed transform applied after the bone's pose, for a socket that
    // sits beside its bone rather than on it.
    const Transform3D& offset() const { return _offset; }
    void set_offset(const Transform3D& offset) {
        _offset = offset;
        _followed_skeleton = 0;
    }

    // The skeleton followed now, or null.
    Skeleton3D* target_skeleton() const;
    // The bone followed, -1 when there is no skeleton or no bone of that name.
    int bone_index() const;
    // Takes the bone's pose now; false (and the transform unchanged) when
    // there is nothing to follow.
    bool update_pose();

protected:
    void on_internal_update(double delta) override;

private:
    // The bone found on the skeleton last followed: bones are only ever
    // appended and their names are unique, so a found index stays right for
    // that skeleton, and a miss while it has as many bones as then.
    int _resolve_bone(const Skeleton3D& skeleton);
    std::string _bone_name;
    NodeHandle _external;
    Transform3D _offset;
    std::uint64_t _bone_skeleton = 0;
    int _bone_skeleton_bones = -1;
    int _bone = -1;
    // What the last pose taken under a parent skeleton came from, and the
    // transform it gave: nothing to do while all of it still holds.
    std::uint64_t _followed_skeleton = 0;
    std::uint64_t _followed_pose_version = 0;
    Transform3D _followed_transform;
};

}  // namespace qv::engine
