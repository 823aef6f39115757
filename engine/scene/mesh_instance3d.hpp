#pragma once
// A node that draws a mesh. Materials resolve in this order: the node's
// whole-node override, the node's override for that surface, the mesh
// surface's own material.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/math/aabb.hpp"
#include "engine/resource/material.hpp"
#include "engine/resource/mesh.hpp"
#include "engine/scene/node3d.hpp"

namespace qv::engine {

enum class ShadowCasting : std::uint8_t { off, on, double_sided, shadows_only };
enum class GiMode : std::uint8_t { disabled, static_baked, dynamic };

class MeshInstance3D : public Node3D {
public:
    explicit MeshInstance3D(std::string name = "MeshInstance3D") : Node3D(std::move(name)) {}

    const std::shared_ptr<Mesh>& mesh() const { return _mesh; }
    // A new mesh drops the per-surface overrides.
    void set_mesh(std::shared_ptr<Mesh> mesh);

    std::shared_ptr<Material> surface_override_material(std::size_t surface) const;
    // False for a surface the mesh does not have.
    bool set_surface_override_material(std::size_t surface, std::shared_ptr<Material> material);
    const std::shared_ptr<Material>& material_override() const { return _material_override; }
    void set_material_override(std::shared_ptr<Material> material) { _material_override = std::move(material); }
    // The material the renderer uses for a surface (null: the default look).
    // A reference to the material held (an empty one for none), so that the
    // renderer's look-up of every surface each frame copies no shared pointer.
    const std::shared_ptr<Material>& active_material(std::size_t surface) const;
    std::size_t surface_count() const { return _mesh ? _mesh->surface_count() : 0; }

    // The mesh's box in this node's space; empty without a mesh.
    Aabb aabb() const { return _mesh ? _mesh->aabb() : Aabb{}; }

    // Per-instance values, drawn in the same instanced call as every other
    // node with the same mesh and material: the standard material multiplies
    // its albedo by the colour (sRGB); shader materials read both as
    // v_instance_color and v_instance_params.
    glm::vec4 instance_color{1.0f};
    glm::vec4 instance_params{0.0f};

    ShadowCasting cast_shadow = ShadowCasting::on;
    GiMode gi_mode = GiMode::static_baked;
    // A skinned mesh follows the bones of this skeleton.
    NodeHandle skeleton;

    // Splits this node's mesh into square tiles of the given side on the
    // x-z plane (MeshTiler), each a child mesh node with its own box that
    // keeps this node's materials, shadow casting and instance values; this
    // node keeps no mesh. Answers the tiles made (0 when nothing was split:
    // no mesh, not in a tree, or a side that is not positive).
    std::size_t split_into_tiles(float tile_size);

private:
    std::shared_ptr<Mesh> _mesh;
    std::vector<std::shared_ptr<Material>> _surface_overrides;
    std::shared_ptr<Material> _material_override;
};

// Calls `visit` for every surface of every mesh node in a subtree (the root
// included), depth first, with the surface's active material; hidden nodes
// are visited too.
void for_each_mesh_surface(Node3D* root,
                           const std::function<void(MeshInstance3D&, std::size_t, const std::shared_ptr<Material>&)>& visit);

}  // namespace qv::engine
