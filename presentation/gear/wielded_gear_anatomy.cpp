/*
 * Measures grip points from mesh boxes. Both grip methods gather the boxes through local_boxes,
 * which places each mesh with relative_transform, then pick one main box by size (blade or face)
 * and find the held part by where it lies along z from that box. An empty object means there was
 * nothing to measure or no held part.
 */
#include "presentation/gear/wielded_gear_anatomy.hpp"

#include <functional>

#include "engine/scene/mesh_instance3d.hpp"

namespace qv {

namespace {

// Exact comparison is enough because the boxes compared come from one list; a second mesh with an
// identical box counts as the main one too.
bool same_box(const engine::Aabb& a, const engine::Aabb& b) { return a.position == b.position && a.size == b.size; }

Json vec(const glm::vec3& v) { return Json::array({v.x, v.y, v.z}); }

// Needs at least one box, since it starts from front().
engine::Aabb merged(const std::vector<engine::Aabb>& boxes) {
    engine::Aabb out = boxes.front();
    for (std::size_t i = 1; i < boxes.size(); ++i) {
        out = engine::Aabb::from_points({out.position, out.end(), boxes[i].position, boxes[i].end()});
    }
    return out;
}

}  // namespace

// Parents multiply from the left, so root > a > b gives a * b. A root that is not an ancestor lets
// the walk run to the top of the tree.
engine::Transform3D WieldedGearAnatomy::relative_transform(const engine::Node3D* root, const engine::Node3D* node) {
    engine::Transform3D t;
    for (const engine::Node3D* n = node; n != nullptr && n != root; n = n->parent()) t = n->transform() * t;
    return t;
}

// The walk starts at the children, so a mesh on the piece itself adds no box.
std::vector<engine::Aabb> WieldedGearAnatomy::local_boxes(const engine::Node3D* piece) {
    std::vector<engine::Aabb> out;
    if (piece == nullptr) return out;
    std::function<void(const engine::Node3D*)> walk = [&](const engine::Node3D* n) {
        for (const engine::Node3D* c : n->children()) {
            const auto* mesh = dynamic_cast<const engine::MeshInstance3D*>(c);
            if (mesh != nullptr && mesh->mesh()) out.push_back(mesh->aabb().transformed(relative_transform(piece, c)));
            walk(c);
        }
    };
    walk(piece);
    return out;
}

Json WieldedGearAnatomy::weapon_grip(const engine::Node3D* piece) {
    const auto boxes = local_boxes(piece);
    if (boxes.empty()) return Json::object();
    std::size_t blade = 0;
    for (std::size_t i = 1; i < boxes.size(); ++i) {
        if (boxes[i].size.z > boxes[blade].size.z) blade = i;
    }
    const engine::Aabb& b = boxes[blade];
    int handle = -1;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // A handle must start at a strictly lower z than the blade, the longest box along z; the
        // thinnest such box in x by y wins, the earlier one on a tie.
        if (same_box(boxes[i], b) || !(boxes[i].position.z < b.position.z)) continue;
        const float footprint = boxes[i].size.x * boxes[i].size.y;
        if (handle < 0 || footprint < boxes[handle].size.x * boxes[handle].size.y) handle = static_cast<int>(i);
    }
    if (handle < 0) return Json::object();
    const engine::Aabb& h = boxes[handle];
    // The radius averages the two half widths: a handle 0.04 by 0.06 gives 0.10 / 4 = 0.025.
    return Json{{"anchor", vec(h.center())},
                {"axis", vec({0.0f, 0.0f, 1.0f})},
                {"radius", (h.size.x + h.size.y) / 4.0f},
                {"flat_axis", b.size.x < b.size.y ? "x" : "y"}};
}

Json WieldedGearAnatomy::shield_grip(const engine::Node3D* piece) {
    const auto boxes = local_boxes(piece);
    if (boxes.empty()) return Json::object();
    std::size_t face = 0;
    for (std::size_t i = 1; i < boxes.size(); ++i) {
        if (boxes[i].size.x * boxes[i].size.y > boxes[face].size.x * boxes[face].size.y) face = i;
    }
    const engine::Aabb& f = boxes[face];
    std::vector<engine::Aabb> strap;
    std::vector<engine::Aabb> board;
    for (const auto& box : boxes) {
        // The tolerance admits a strap sunk slightly into the face: with the face ending at z
        // 0.05, one starting at 0.0495 still counts.
        const bool in_front = !same_box(box, f) && box.position.z >= f.end().z - 0.001f;
        (in_front ? strap : board).push_back(box);
    }
    if (strap.empty() || board.empty()) return Json::object();
    const engine::Aabb s = merged(strap);
    const engine::Aabb bd = merged(board);
    return Json{{"anchor", vec(s.center())},
                {"axis", vec({0.0f, 1.0f, 0.0f})},
                {"radius", (s.size.x + s.size.z) / 4.0f},
                {"board_span", std::max(bd.size.x, bd.size.y)}};
}

}  // namespace qv
