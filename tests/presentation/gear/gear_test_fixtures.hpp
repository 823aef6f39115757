#pragma once
// Small scenes for the gear tests: a body with a test skeleton that carries
// the contract bones (and optionally the devil's wing bones), and gear pieces
// made of named boxes.
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/skeleton3d.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv::gear_test {

struct GearBody {
    engine::Node3D* body = nullptr;
    engine::Skeleton3D* skeleton = nullptr;
};

inline engine::Transform3D at(float x, float y, float z) {
    engine::Transform3D t;
    t.origin = {x, y, z};
    return t;
}

// Bones: hips, chest, head, both hands and forearms, the five contract bones,
// and with `wings` the six wing bones; `skip` leaves one bone out.
inline GearBody make_test_body(engine::SceneTree& tree, bool wings = false, const std::string& skip = {}) {
    GearBody b;
    b.body = tree.create<engine::Node3D>("Body");
    tree.root()->add_child(b.body);
    b.skeleton = tree.create<engine::Skeleton3D>("Skeleton");
    b.body->add_child(b.skeleton);
    auto add = [&](const std::string& name, const std::string& parent, const engine::Transform3D& rest) {
        if (name == skip) return;
        b.skeleton->add_bone(name, b.skeleton->find_bone(parent), rest);
    };
    add("hips", "", at(0, 0.9f, 0));
    add("chest", "hips", at(0, 0.3f, 0));
    add("head", "chest", at(0, 0.3f, 0));
    add("lower_arm.l", "chest", at(-0.25f, -0.2f, 0));
    add("hand.l", "lower_arm.l", at(0, -0.25f, 0));
    add("lower_arm.r", "chest", at(0.25f, -0.2f, 0));
    add("hand.r", "lower_arm.r", at(0, -0.25f, 0));
    add("socket_weapon_r", "hand.r", at(0, -0.05f, 0));
    add("socket_shield_forearm_l", "lower_arm.l", at(-0.05f, -0.1f, 0));
    add("socket_helmet", "head", at(0, 0.15f, 0));
    add("socket_chest", "chest", at(0, 0, -0.1f));
    add("socket_wings", "chest", at(0, 0, 0.1f));
    if (wings) {
        for (const char* side : {"l", "r"}) {
            const float s = std::string(side) == "l" ? -1.0f : 1.0f;
            add(std::string("wing_root.") + side, "chest", at(s * 0.05f, 0.1f, 0.12f));
            add(std::string("wing_mid.") + side, std::string("wing_root.") + side, at(s * 0.15f, 0.1f, 0.05f));
            add(std::string("wing_tip.") + side, std::string("wing_mid.") + side, at(s * 0.15f, 0.1f, 0.02f));
        }
    }
    return b;
}

// A detached piece whose children are box meshes of the given names, sizes and centres.
struct BoxPart {
    std::string name;
    glm::vec3 size;
    glm::vec3 center;
};

inline engine::Node3D* make_piece(engine::SceneTree& tree, const std::string& name, const std::vector<BoxPart>& parts) {
    engine::Node3D* piece = tree.create<engine::Node3D>(name);
    for (const BoxPart& p : parts) {
        auto* mesh = tree.create<engine::MeshInstance3D>(p.name);
        mesh->set_mesh(engine::PrimitiveMesh::box(p.size));
        mesh->set_position(p.center);
        piece->add_child(mesh);
    }
    return piece;
}

inline engine::Node3D* simple_piece(engine::SceneTree& tree, const std::string& name = "Piece") {
    return make_piece(tree, name, {{"Part", glm::vec3(0.1f), glm::vec3(0.0f)}});
}

}  // namespace qv::gear_test
