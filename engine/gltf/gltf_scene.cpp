/*
 * Turns the flat record list of a parsed model into live nodes. The constructor guarantees at
 * least one record, which instantiate relies on when it answers the first node as the root.
 * Instantiation makes three passes: create one node per record at the same index, link children
 * and skeletons through those indices, then pose the sockets.
 */
#include "engine/gltf/gltf_scene.hpp"

#include "engine/anim/animation_player.hpp"
#include "engine/anim/bone_attachment3d.hpp"
#include "engine/anim/skeleton3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv::engine {

GltfScene::GltfScene(std::string source_path, std::vector<GltfNodeRecord> nodes)
    : _source_path(std::move(source_path)), _nodes(std::move(nodes)) {
    // An empty list gets one plain root, so instantiate can read made[0] without a check.
    if (_nodes.empty()) {
        GltfNodeRecord root;
        root.name = "GltfSceneWrapper";
        _nodes.push_back(std::move(root));
    }
}

std::vector<std::string> GltfScene::clip_names() const {
    std::vector<std::string> names;
    for (const GltfNodeRecord& record : _nodes) {
        for (const auto& clip : record.clips) names.push_back(clip->name());
    }
    return names;
}

Node3D* GltfScene::instantiate(SceneTree& tree) const {
    std::vector<Node3D*> made(_nodes.size(), nullptr);
    for (std::size_t i = 0; i < _nodes.size(); ++i) {
        const GltfNodeRecord& r = _nodes[i];
        Node3D* node = nullptr;
        switch (r.kind) {
            case GltfNodeKind::node:
                node = tree.create<Node3D>(r.name);
                break;
            case GltfNodeKind::mesh_instance: {
                auto* mi = tree.create<MeshInstance3D>(r.name);
                mi->set_mesh(r.mesh);
                node = mi;
                break;
            }
            case GltfNodeKind::skeleton: {
                auto* sk = tree.create<Skeleton3D>(r.name);
                // Bones go in by record order because b.parent is an index into this same list;
                // another order would give bones the wrong parents.
                for (const GltfBoneRecord& b : r.bones) sk->add_bone(b.name, b.parent, b.rest);
                node = sk;
                break;
            }
            case GltfNodeKind::bone_attachment: {
                auto* socket = tree.create<BoneAttachment3D>(r.name, r.bone_name);
                socket->set_offset(r.bone_offset);
                node = socket;
                break;
            }
            case GltfNodeKind::animation_player: {
                auto* player = tree.create<AnimationPlayer>(r.name);
                for (const auto& clip : r.clips) player->add_clip(clip);
                node = player;
                break;
            }
        }
        // Every kind must set node above, since it is dereferenced here; a new kind needs its own
        // case.
        node->set_transform(r.transform);
        made[i] = node;
    }
    // Records list parents before children, so children attach in order.
    for (std::size_t i = 0; i < _nodes.size(); ++i) {
        for (int c : _nodes[i].children) {
            // Index 0 is refused along with negatives, so the root never becomes a child; with 4
            // records only 1 to 3 are attached.
            if (c > 0 && static_cast<std::size_t>(c) < made.size()) made[i]->add_child(made[static_cast<std::size_t>(c)]);
        }
        const int sk = _nodes[i].skeleton;
        if (sk < 0 || static_cast<std::size_t>(sk) >= made.size()) continue;
        // Looked up in made, so each copy binds to its own skeleton. That record may come later in
        // the list, as all nodes exist by now.
        const NodeHandle skeleton = made[static_cast<std::size_t>(sk)]->handle();
        if (auto* mi = dynamic_cast<MeshInstance3D*>(made[i])) mi->skeleton = skeleton;
        if (auto* player = dynamic_cast<AnimationPlayer*>(made[i])) player->set_skeleton(skeleton);
    }
    // Sockets take their bone's rest pose at once, before the first frame.
    for (Node3D* node : made) {
        if (auto* socket = dynamic_cast<BoneAttachment3D*>(node)) socket->update_pose();
    }
    return made[0];
}

}  // namespace qv::engine
