#pragma once
// A parsed model as an immutable template: a flat list of node records
// (parents before children) holding shared meshes, materials, skeleton data
// and clips. Each instantiation builds fresh nodes in a scene tree, so many
// copies of one model share their vertex data and clips but never their nodes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_clip.hpp"
#include "engine/math/transform3d.hpp"
#include "engine/resource/mesh.hpp"

namespace qv::engine {

class Node3D;
class SceneTree;

enum class GltfNodeKind : std::uint8_t { node, mesh_instance, skeleton, bone_attachment, animation_player };

struct GltfBoneRecord {
    std::string name;
    int parent = -1;
    Transform3D rest;
};

struct GltfNodeRecord {
    GltfNodeKind kind = GltfNodeKind::node;
    std::string name;
    Transform3D transform;
    std::vector<int> children;
    // mesh_instance: the shared mesh; with `skeleton` set it is skinned.
    std::shared_ptr<Mesh> mesh;
    // mesh_instance and animation_player: the record of the skeleton they use (-1: none).
    int skeleton = -1;
    // skeleton: bones in order, parents first.
    std::vector<GltfBoneRecord> bones;
    // bone_attachment: the bone followed and the socket's place beside it.
    std::string bone_name;
    Transform3D bone_offset;
    // animation_player: its clips in file order.
    std::vector<std::shared_ptr<const AnimationClip>> clips;
};

class GltfScene {
public:
    GltfScene(std::string source_path, std::vector<GltfNodeRecord> nodes);

    const std::string& source_path() const { return _source_path; }
    // Record 0 is the root; never empty.
    const std::vector<GltfNodeRecord>& nodes() const { return _nodes; }
    std::vector<std::string> clip_names() const;

    // A fresh detached node tree in `tree`, its root answered. Skinned mesh
    // instances, animation players and bone attachments are bound to the
    // new skeleton nodes of this copy.
    Node3D* instantiate(SceneTree& tree) const;

private:
    std::string _source_path;
    std::vector<GltfNodeRecord> _nodes;
};

}  // namespace qv::engine
