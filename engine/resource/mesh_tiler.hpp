#pragma once
// Cuts a large grid mesh (a terrain) into square tiles on the x-z plane, so
// that each tile has its own bounding box and culls on its own. A triangle
// goes to the tile holding its centroid, whole: tiles may overlap by the
// width of a triangle, never leave a gap. Vertex attributes are copied, so
// the tiles look exactly like the mesh they came from.
#include <cstddef>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/resource/mesh.hpp"

namespace qv::engine {

struct MeshTile {
    std::shared_ptr<Mesh> mesh;
    // Column (x) and row (z) of the tile, counted from the mesh box's corner.
    glm::ivec2 cell{0};
    // For each surface of the tile, the surface of the source mesh it came from.
    std::vector<std::size_t> source_surface;
};

class MeshTiler {
public:
    // More tiles than this along one axis are refused (a tile size far too small).
    static constexpr int MAX_TILES_PER_AXIS = 1024;

    // Tiles in row order (z, then x); empty tiles are left out. Nothing for
    // a mesh without valid surfaces, a side that is not positive and finite,
    // or more than MAX_TILES_PER_AXIS tiles along an axis.
    static std::vector<MeshTile> split(const Mesh& mesh, float tile_size);
};

}  // namespace qv::engine
