#pragma once
// A skeleton: named bones, each with a parent bone, a rest transform and a
// current pose (translation, rotation, scale relative to the parent bone).
// A bone's global pose is relative to the skeleton node.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/math/transform3d.hpp"
#include "engine/scene/node3d.hpp"

namespace qv::engine {

struct BonePose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};

    Transform3D to_transform() const { return Transform3D::from_trs(position, rotation, scale); }
    static BonePose from_transform(const Transform3D& t);
};

class Skeleton3D : public Node3D {
public:
    explicit Skeleton3D(std::string name = "Skeleton3D") : Node3D(std::move(name)) {}

    // The new bone's index, or -1 when the name is empty or taken, or the
    // parent is neither -1 nor an existing bone (so parents always come
    // before their children). The pose starts at the rest.
    int add_bone(std::string name, int parent, const Transform3D& rest);
    int find_bone(std::string_view name) const;
    int bone_count() const { return static_cast<int>(_bones.size()); }
    // "" and -1 for an index out of range.
    const std::string& bone_name(int bone) const;
    int bone_parent(int bone) const;
    Transform3D bone_rest(int bone) const;
    const BonePose& bone_rest_pose(int bone) const;
    Transform3D bone_global_rest(int bone) const;
    // The inverse of bone_global_rest, kept from when the bone was added
    // (identity for an index out of range).
    const Transform3D& bone_global_rest_inverse(int bone) const;

    const BonePose& bone_pose(int bone) const;
    void set_bone_pose(int bone, const BonePose& pose);
    // Every bone's rest pose in bone order, and many poses at once: bone b
    // takes poses[b] where mask[b] is set (entries past either list are left).
    const std::vector<BonePose>& bone_rest_poses() const { return _rest_poses; }
    void set_bone_poses(const std::vector<BonePose>& poses, const std::vector<char>& mask);
    void set_bone_pose_position(int bone, const glm::vec3& p);
    void set_bone_pose_rotation(int bone, const glm::quat& r);
    void set_bone_pose_scale(int bone, const glm::vec3& s);
    void reset_bone_poses();
    // Identity for an index out of range. Worked out on demand for the bone
    // and the ancestors it needs, each once per pose version.
    Transform3D bone_global_pose(int bone) const;
    // Rises with every pose change, so attachments can skip idle frames.
    std::uint64_t pose_version() const { return _pose_version; }

private:
    // What a bone keeps from when it was added; its parent and current pose
    // live in lists of their own, dense for the frame's pose and global work.
    struct Bone {
        std::string name;
        Transform3D rest;
        BonePose rest_pose;
        Transform3D global_rest;
        Transform3D global_rest_inverse;
    };
    void _touch();
    const Transform3D& _global(int bone) const;

    std::vector<Bone> _bones;
    std::vector<BonePose> _rest_poses;
    std::vector<BonePose> _poses;
    std::vector<int> _parents;
    std::map<std::string, int, std::less<>> _by_name;
    // Each bone's global pose and the pose version it was worked out at.
    mutable std::vector<Transform3D> _global_pose;
    mutable std::vector<std::uint64_t> _global_version;
    mutable std::vector<int> _chain;
    std::uint64_t _pose_version = 0;
};

}  // namespace qv::engine
