#pragma once
// Where a hand grips a weapon or shield piece, measured from the boxes of its
// meshes in the piece's own space. Weapons run along +z with the handle at
// lower z; a shield's face spans x and y with its strap in front (higher z).
#include <vector>

#include "core/json_text.hpp"
#include "engine/math/aabb.hpp"
#include "engine/math/transform3d.hpp"
#include "engine/scene/node3d.hpp"

namespace qv {

class WieldedGearAnatomy {
public:
    // One box per mesh node below the piece, in tree order, in the piece's space.
    static std::vector<engine::Aabb> local_boxes(const engine::Node3D* piece);
    // Carries the node's space into the root's (the node's transform, then its
    // parents', stopping before the root).
    static engine::Transform3D relative_transform(const engine::Node3D* root, const engine::Node3D* node);
    // {"anchor", "axis", "radius", "flat_axis"}, or {} when no handle is found.
    static Json weapon_grip(const engine::Node3D* piece);
    // {"anchor", "axis", "radius", "board_span"}, or {} when no strap is found.
    static Json shield_grip(const engine::Node3D* piece);
};

}  // namespace qv
