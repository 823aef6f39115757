#include "engine/scene/mesh_instance3d.hpp"

namespace qv::engine {

void MeshInstance3D::set_mesh(std::shared_ptr<Mesh> mesh) {
    _mesh = std::move(mesh);
    _surface_overrides.assign(surface_count(), nullptr);
}

std::shared_ptr<Material> MeshInstance3D::surface_override_material(std::size_t surface) const {
    return surface < _surface_overrides.size() ? _surface_overrides[surface] : nullptr;
}

bool MeshInstance3D::set_surface_override_material(std::size_t surface, std::shared_ptr<Material> material) {
    if (surface >= surface_count()) return false;
    // The mesh may have gained surfaces since it was set.
    if (_surface_overrides.size() < surface_count()) _surface_overrides.resize(surface_count());
    _surface_overrides[surface] = std::move(material);
    return true;
}

std::shared_ptr<Material> MeshInstance3D::active_material(std::size_t surface) const {
    if (surface >= surface_count()) return nullptr;
    if (_material_override) return _material_override;
    if (surface < _surface_overrides.size() && _surface_overrides[surface]) return _surface_overrides[surface];
    return _mesh->surface_material(surface);
}

}  // namespace qv::engine
