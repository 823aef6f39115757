/*
 * Keeps a mesh node's material overrides in step with its mesh, picks the material for each
 * surface, and can break one mesh into child nodes, one per tile. Override slots are sized from
 * the mesh, so a mesh has to be set before its overrides. The subtree visitor hands out the same
 * resolved materials that a direct lookup gives.
 */
#include "engine/scene/mesh_instance3d.hpp"

#include <cmath>
#include <string>

#include "engine/resource/mesh_tiler.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv::engine {

void MeshInstance3D::set_mesh(std::shared_ptr<Mesh> mesh) {
    _mesh = std::move(mesh);
    // One empty slot per surface of the new mesh; a null mesh leaves no slots.
    _surface_overrides.assign(surface_count(), nullptr);
}

std::shared_ptr<Material> MeshInstance3D::surface_override_material(std::size_t surface) const {
    return surface < _surface_overrides.size() ? _surface_overrides[surface] : nullptr;
}

bool MeshInstance3D::set_surface_override_material(std::size_t surface, std::shared_ptr<Material> material) {
    if (surface >= surface_count()) return false;
    // The mesh may have gained surfaces since it was set.
    if (_surface_overrides.size() < surface_count()) _surface_overrides.resize(surface_count());
    // A null material clears the override, and the surface falls back to its own.
    _surface_overrides[surface] = std::move(material);
    return true;
}

const std::shared_ptr<Material>& MeshInstance3D::active_material(std::size_t surface) const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::shared_ptr<Material> none;
    if (surface >= surface_count()) return none;
    if (_material_override) return _material_override;
    if (surface < _surface_overrides.size() && _surface_overrides[surface]) return _surface_overrides[surface];
    const MeshSurface* own = _mesh->surface(surface);
    return own != nullptr ? own->material : none;
}

std::size_t MeshInstance3D::split_into_tiles(float tile_size) {
    if (!_mesh || tree() == nullptr || !std::isfinite(tile_size) || tile_size <= 0.0f) return 0;
    std::vector<MeshTile> tiles = MeshTiler::split(*_mesh, tile_size);
    if (tiles.empty()) return 0;
    for (MeshTile& t : tiles) {
        auto* tile = tree()->create<MeshInstance3D>(name() + "_tile_" + std::to_string(t.cell.x) + "_" +
                                                    std::to_string(t.cell.y));
        // Must come before the overrides below: it resets the slots, and without a mesh each
        // override would be refused.
        tile->set_mesh(t.mesh);
        tile->set_material_override(_material_override);
        // A tile may lack some of the source surfaces, so its surface s takes the override of
        // source_surface[s]: with {0, 2}, tile surface 1 gets the override of surface 2.
        for (std::size_t s = 0; s < t.source_surface.size(); ++s) {
            if (auto m = surface_override_material(t.source_surface[s])) tile->set_surface_override_material(s, m);
        }
        tile->instance_color = instance_color;
        tile->instance_params = instance_params;
        tile->cast_shadow = cast_shadow;
        tile->gi_mode = gi_mode;
        tile->skeleton = skeleton;
        // Added once fully set up, since joining a live parent runs the tile's enter hook at once.
        add_child(tile);
    }
    // Only after the loop, because this also drops the overrides the tiles copy from.
    set_mesh(nullptr);
    return tiles.size();
}

void for_each_mesh_surface(Node3D* root,
                           const std::function<void(MeshInstance3D&, std::size_t, const std::shared_ptr<Material>&)>& visit) {
    if (root == nullptr) return;
    if (auto* mi = dynamic_cast<MeshInstance3D*>(root)) {
        // The count is read again at each step, so a visitor that splits this node ends the loop;
        // the new tiles are then reached as children.
        for (std::size_t s = 0; s < mi->surface_count(); ++s) visit(*mi, s, mi->active_material(s));
    }
    // By index: the visitor may add children (tiles) to a node it was given.
    for (std::size_t i = 0; i < root->child_count(); ++i) for_each_mesh_surface(root->child(i), visit);
}

}  // namespace qv::engine
