#pragma once
// Primitive shapes as one-surface meshes, centred on the origin with +y up,
// with outward normals, UVs and counter-clockwise front faces. Sizes are
// taken by magnitude (a NaN size is 0) and segment counts are clamped to
// [minimum, MAX_SEGMENTS], so no input builds an invalid or enormous mesh.
#include <memory>

#include <glm/glm.hpp>

#include "engine/resource/mesh.hpp"

namespace qv::engine {

class PrimitiveMesh {
public:
    static constexpr int MAX_SEGMENTS = 1024;

    static SurfaceArrays box_arrays(const glm::vec3& size);
    // Flat on the ground, facing +y; `subdivide_width` cuts along x,
    // `subdivide_depth` along z.
    static SurfaceArrays plane_arrays(const glm::vec2& size, int subdivide_width = 0, int subdivide_depth = 0);
    // `rings` are extra cuts between the top and bottom edges; a radius of 0
    // makes a cone tip and leaves that cap out.
    static SurfaceArrays cylinder_arrays(float top_radius, float bottom_radius, float height, int radial_segments = 64,
                                         int rings = 4, bool cap_top = true, bool cap_bottom = true);
    static SurfaceArrays cone_arrays(float radius, float height, int radial_segments = 64, int rings = 4);
    // An ellipsoid `height` tall; `rings` latitude cuts between the poles.
    static SurfaceArrays sphere_arrays(float radius, float height, int radial_segments = 64, int rings = 32);
    // Inner and outer radius are distances from the centre to the tube's
    // inner and outer edges.
    static SurfaceArrays torus_arrays(float inner_radius, float outer_radius, int rings = 64, int ring_segments = 32);

    static std::shared_ptr<Mesh> box(const glm::vec3& size);
    static std::shared_ptr<Mesh> plane(const glm::vec2& size, int subdivide_width = 0, int subdivide_depth = 0);
    static std::shared_ptr<Mesh> cylinder(float top_radius, float bottom_radius, float height,
                                          int radial_segments = 64, int rings = 4, bool cap_top = true,
                                          bool cap_bottom = true);
    static std::shared_ptr<Mesh> cone(float radius, float height, int radial_segments = 64, int rings = 4);
    static std::shared_ptr<Mesh> sphere(float radius, float height, int radial_segments = 64, int rings = 32);
    static std::shared_ptr<Mesh> torus(float inner_radius, float outer_radius, int rings = 64,
                                       int ring_segments = 32);
};

}  // namespace qv::engine
