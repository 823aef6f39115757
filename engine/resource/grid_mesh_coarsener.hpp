#pragma once
// A coarser copy of a grid mesh (a terrain with one vertex per point of a
// regular lattice on the x-z plane): every `stride`-th lattice point along
// each axis, the last row and column always kept, joined into quads again.
// The points kept carry their own attributes unchanged, so the copy is the
// same surface with fewer, larger triangles: what a software rasteriser
// needs, where a triangle of a few pixels costs as much as a big one.
#include <memory>

#include "engine/resource/mesh.hpp"

namespace qv::engine {

class GridMeshCoarsener {
public:
    // Lattices smaller than this along an axis are left alone.
    static constexpr int MIN_POINTS_PER_AXIS = 3;

    // Null unless every surface of `mesh` is a whole lattice (each vertex on a
    // lattice point within a hundredth of the spacing, each point used once,
    // the lattice's quads drawn as two triangles each) and the stride is at
    // least 2. Surfaces keep their materials and names.
    static std::shared_ptr<Mesh> coarsen(const Mesh& mesh, int stride);
    // One surface: empty arrays when it is not a whole lattice.
    static SurfaceArrays coarsen_surface(const SurfaceArrays& arrays, int stride);
};

}  // namespace qv::engine
