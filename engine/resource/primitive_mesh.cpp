/*
 * Builds the vertex arrays of boxes, planes, cylinders, cones, spheres and tori, and wraps them
 * into meshes. Each shape first cleans its sizes and segment counts, then emits vertices, then
 * triangles that index them. The curved shapes are grids whose last column repeats the first
 * position: the texture coordinate can then run from 0 to 1 without jumping back, and the index
 * code can use i + 1 without wrapping. Windings are chosen to agree with the normals, so changing
 * the vertex order means changing the index order as well.
 */
#include "engine/resource/primitive_mesh.hpp"

#include <algorithm>
#include <cmath>

namespace qv::engine {
namespace {

constexpr float TAU = 6.28318530717958647692f;
constexpr float PI_F = 3.14159265358979323846f;

// Infinity becomes 0 just as NaN does, which keeps positions finite for validate.
float magnitude(float v) { return std::isfinite(v) ? std::fabs(v) : 0.0f; }
int clamp_segments(int v, int lo) { return std::clamp(v, lo, PrimitiveMesh::MAX_SEGMENTS); }

std::uint32_t u32(std::size_t v) { return static_cast<std::uint32_t>(v); }

// Appends one rectangle whose centre lies hn along n, with half extents hu and hv. The corners run
// counter-clockwise seen from the tip of n, provided u x v = n; swapping u and v would turn the
// face inward.
void add_quad_face(SurfaceArrays& a, const glm::vec3& n, const glm::vec3& u, const glm::vec3& v, float hn,
                   float hu, float hv) {
    // Taken before the pushes, so the six indices refer to this face's own four vertices.
    const std::uint32_t base = u32(a.positions.size());
    const glm::vec3 c = n * hn;
    const glm::vec3 du = u * hu;
    const glm::vec3 dv = v * hv;
    a.positions.push_back(c - du - dv);
    a.positions.push_back(c + du - dv);
    a.positions.push_back(c + du + dv);
    a.positions.push_back(c - du + dv);
    a.uvs.emplace_back(0.0f, 1.0f);
    a.uvs.emplace_back(1.0f, 1.0f);
    a.uvs.emplace_back(1.0f, 0.0f);
    a.uvs.emplace_back(0.0f, 0.0f);
    for (int i = 0; i < 4; ++i) a.normals.push_back(n);
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) a.indices.push_back(base + i);
}

// The result is never null; if add_surface refused the arrays, the mesh would simply have no
// surfaces.
std::shared_ptr<Mesh> one_surface(SurfaceArrays arrays) {
    auto mesh = std::make_shared<Mesh>();
    mesh->add_surface(std::move(arrays));
    return mesh;
}

}  // namespace

// Gives 24 vertices rather than 8, because each corner needs a separate normal for each of the
// three faces it belongs to.
SurfaceArrays PrimitiveMesh::box_arrays(const glm::vec3& size) {
    const glm::vec3 h(magnitude(size.x) * 0.5f, magnitude(size.y) * 0.5f, magnitude(size.z) * 0.5f);
    SurfaceArrays a;
    // Each face: normal, then right and up axes with right x up = normal.
    add_quad_face(a, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, h.x, h.z, h.y);
    // Half extents follow the order of the axes: normal, right, up. Right runs along z here, so
    // h.z comes before h.y.
    add_quad_face(a, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, h.x, h.z, h.y);
    add_quad_face(a, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, h.y, h.x, h.z);
    add_quad_face(a, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, h.y, h.x, h.z);
    add_quad_face(a, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, h.z, h.x, h.y);
    add_quad_face(a, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, h.z, h.x, h.y);
    return a;
}

SurfaceArrays PrimitiveMesh::plane_arrays(const glm::vec2& size, int subdivide_width, int subdivide_depth) {
    const float sx = magnitude(size.x);
    const float sz = magnitude(size.y);
    // Cuts become cells: 0 cuts give 1 column, 3 cuts give 4. The count is never 0, so the
    // divisions below are defined.
    const int cols = clamp_segments(subdivide_width, 0) + 1;
    const int rows = clamp_segments(subdivide_depth, 0) + 1;
    SurfaceArrays a;
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= cols; ++i) {
            const float u = static_cast<float>(i) / static_cast<float>(cols);
            const float v = static_cast<float>(j) / static_cast<float>(rows);
            a.positions.emplace_back(-sx * 0.5f + sx * u, 0.0f, -sz * 0.5f + sz * v);
            a.normals.emplace_back(0.0f, 1.0f, 0.0f);
            a.uvs.emplace_back(u, v);
        }
    }
    // A row holds cols + 1 vertices, one more than its cells: with 4 columns, at(2, 1) is 1 * 5 +
    // 2 = 7.
    const auto at = [cols](int i, int j) { return static_cast<std::uint32_t>(j * (cols + 1) + i); };
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < cols; ++i) {
            // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and wind
            // counter-clockwise seen from above.
            for (std::uint32_t idx : {at(i, j), at(i + 1, j + 1), at(i + 1, j), at(i, j), at(i, j + 1), at(i + 1, j + 1)}) {
                a.indices.push_back(idx);
            }
        }
    }
    return a;
}

SurfaceArrays PrimitiveMesh::cylinder_arrays(float top_radius, float bottom_radius, float height, int radial_segments,
                                             int rings, bool cap_top, bool cap_bottom) {
    const float rt = magnitude(top_radius);
    const float rb = magnitude(bottom_radius);
    const float h = magnitude(height);
    const int n = clamp_segments(radial_segments, 3);
    // The top and bottom edges are rows themselves, so 4 rings give 6 rows and 5 bands; there are
    // at least 2 rows, which keeps row_count - 1 above 0.
    const int row_count = clamp_segments(rings, 0) + 2;
    SurfaceArrays a;
    for (int j = 0; j < row_count; ++j) {
        const float v = static_cast<float>(j) / static_cast<float>(row_count - 1);
        const float y = h * 0.5f - h * v;
        // The radius changes linearly from top to bottom: from 1 to 3, a quarter of the way down
        // it is 1.5.
        const float r = rt + (rb - rt) * v;
        for (int i = 0; i <= n; ++i) {
            const float ang = TAU * static_cast<float>(i) / static_cast<float>(n);
            const float c = std::cos(ang), s = std::sin(ang);
            a.positions.emplace_back(r * c, y, r * s);
            // The slant of a cone tips the side normal toward the narrow end.
            glm::vec3 normal(h * c, rb - rt, h * s);
            // For a cone with height 4 and base radius 3, the normal at angle 0 is (4, 3, 0) / 5 =
            // (0.8, 0.6, 0). The fallback covers a zero height with equal radii, where the vector
            // vanishes.
            const float len = glm::length(normal);
            a.normals.push_back(len > 1e-20f ? normal / len : glm::vec3(c, 0.0f, s));
            a.uvs.emplace_back(static_cast<float>(i) / static_cast<float>(n), v);
        }
    }
    const auto at = [n](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
    for (int j = 0; j + 1 < row_count; ++j) {
        for (int i = 0; i < n; ++i) {
            const std::uint32_t ta = at(i, j), tb = at(i + 1, j), bc = at(i + 1, j + 1), bd = at(i, j + 1);
            // Skip the triangle that collapses onto a cone tip.
            if (!(j == 0 && rt == 0.0f)) {
                // With a top radius of 0, ta and tb coincide in the first band, and this triangle
                // would have no area.
                a.indices.insert(a.indices.end(), {ta, tb, bd});
            }
            // The same at the bottom: j + 2 == row_count marks the last band, where bc and bd meet
            // at the tip.
            if (!(j + 2 == row_count && rb == 0.0f)) {
                a.indices.insert(a.indices.end(), {tb, bc, bd});
            }
        }
    }
    // Caps get their own centre and rim vertices, since the rim of the side has normals pointing
    // outward and can't be shared without smoothing the edge.
    const auto add_cap = [&a, n](float y, float r, bool top) {
        const std::uint32_t centre = u32(a.positions.size());
        const glm::vec3 normal(0.0f, top ? 1.0f : -1.0f, 0.0f);
        a.positions.emplace_back(0.0f, y, 0.0f);
        a.normals.push_back(normal);
        a.uvs.emplace_back(0.5f, 0.5f);
        for (int i = 0; i <= n; ++i) {
            const float ang = TAU * static_cast<float>(i) / static_cast<float>(n);
            const float c = std::cos(ang), s = std::sin(ang);
            a.positions.emplace_back(r * c, y, r * s);
            a.normals.push_back(normal);
            a.uvs.emplace_back(0.5f + 0.5f * c, 0.5f + 0.5f * s);
        }
        for (int i = 0; i < n; ++i) {
            const std::uint32_t p0 = centre + 1 + static_cast<std::uint32_t>(i);
            // Seen from below, the angle runs the other way round, so the bottom cap needs the
            // opposite order to keep its front face outward.
            if (top) {
                a.indices.insert(a.indices.end(), {centre, p0 + 1, p0});
            } else {
                a.indices.insert(a.indices.end(), {centre, p0, p0 + 1});
            }
        }
    };
    // The radius tests avoid a fan of triangles with no area at a tip.
    if (cap_top && rt > 0.0f) add_cap(h * 0.5f, rt, true);
    if (cap_bottom && rb > 0.0f) add_cap(-h * 0.5f, rb, false);
    return a;
}

// A cylinder with a top radius of 0; the base is its only cap.
SurfaceArrays PrimitiveMesh::cone_arrays(float radius, float height, int radial_segments, int rings) {
    return cylinder_arrays(0.0f, radius, height, radial_segments, rings, false, true);
}

SurfaceArrays PrimitiveMesh::sphere_arrays(float radius, float height, int radial_segments, int rings) {
    const float r = magnitude(radius);
    const float hh = magnitude(height) * 0.5f;
    const int n = clamp_segments(radial_segments, 3);
    // At least one ring between the poles gives 3 rows or more, so the first and last bands are
    // never the same one.
    const int row_count = clamp_segments(rings, 1) + 2;
    SurfaceArrays a;
    for (int j = 0; j < row_count; ++j) {
        const float v = static_cast<float>(j) / static_cast<float>(row_count - 1);
        // Rows are evenly spaced in angle, not in height, so they crowd together in y near the
        // poles.
        const float phi = PI_F * v;
        const float ring_r = std::sin(phi) * r;
        const float y = std::cos(phi) * hh;
        for (int i = 0; i <= n; ++i) {
            const float ang = TAU * static_cast<float>(i) / static_cast<float>(n);
            const float c = std::cos(ang), s = std::sin(ang);
            const glm::vec3 p(ring_r * c, y, ring_r * s);
            a.positions.push_back(p);
            // Gradient of the ellipsoid: the true normal when height != 2 * radius.
            glm::vec3 normal(r > 0.0f ? p.x / (r * r) : 0.0f, hh > 0.0f ? p.y / (hh * hh) : 0.0f,
                             r > 0.0f ? p.z / (r * r) : 0.0f);
            const float len = glm::length(normal);
            // Needed where the gradient vanishes, as at the top pole of a sphere with zero height;
            // the row then decides between up and down.
            a.normals.push_back(len > 1e-20f ? normal / len : glm::vec3(0.0f, j == 0 ? 1.0f : -1.0f, 0.0f));
            a.uvs.emplace_back(static_cast<float>(i) / static_cast<float>(n), v);
        }
    }
    const auto at = [n](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
    for (int j = 0; j + 1 < row_count; ++j) {
        for (int i = 0; i < n; ++i) {
            const std::uint32_t ta = at(i, j), tb = at(i + 1, j), bc = at(i + 1, j + 1), bd = at(i, j + 1);
            // Each pole row is n + 1 vertices at practically one point, so the first and last
            // bands keep one triangle per segment. The total is 2 * n * rings: 4096 for 64
            // segments and 32 rings.
            if (j != 0) a.indices.insert(a.indices.end(), {ta, tb, bd});
            if (j + 2 != row_count) a.indices.insert(a.indices.end(), {tb, bc, bd});
        }
    }
    return a;
}

SurfaceArrays PrimitiveMesh::torus_arrays(float inner_radius, float outer_radius, int rings, int ring_segments) {
    float inner = magnitude(inner_radius);
    float outer = magnitude(outer_radius);
    // The radii may come in either order; without the swap the tube radius could be negative and
    // turn the surface inside out.
    if (inner > outer) std::swap(inner, outer);
    // Radii 1 and 3 give a centre circle of 2 and a tube of 1, so the surface reaches from 2 - 1
    // to 2 + 1.
    const float main_r = (inner + outer) * 0.5f;
    const float tube_r = (outer - inner) * 0.5f;
    const int n = clamp_segments(rings, 3);
    const int m = clamp_segments(ring_segments, 3);
    SurfaceArrays a;
    for (int i = 0; i <= n; ++i) {
        const float ang = TAU * static_cast<float>(i) / static_cast<float>(n);
        const glm::vec3 dir(std::cos(ang), 0.0f, std::sin(ang));
        for (int j = 0; j <= m; ++j) {
            const float b = TAU * static_cast<float>(j) / static_cast<float>(m);
            // Already of unit length, as dir is a horizontal unit vector at right angles to y. b =
            // 0 is the outer edge and b = pi the inner one.
            const glm::vec3 normal = dir * std::cos(b) + glm::vec3(0.0f, std::sin(b), 0.0f);
            a.positions.push_back(dir * main_r + normal * tube_r);
            a.normals.push_back(normal);
            a.uvs.emplace_back(static_cast<float>(i) / static_cast<float>(n), static_cast<float>(j) / static_cast<float>(m));
        }
    }
    // Here the tube index j varies fastest, unlike the row-by-row layout of the other grids.
    const auto at = [m](int i, int j) { return static_cast<std::uint32_t>(i * (m + 1) + j); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            const std::uint32_t p00 = at(i, j), p10 = at(i + 1, j), p11 = at(i + 1, j + 1), p01 = at(i, j + 1);
            a.indices.insert(a.indices.end(), {p00, p01, p11, p00, p11, p10});
        }
    }
    return a;
}

std::shared_ptr<Mesh> PrimitiveMesh::box(const glm::vec3& size) { return one_surface(box_arrays(size)); }

std::shared_ptr<Mesh> PrimitiveMesh::plane(const glm::vec2& size, int subdivide_width, int subdivide_depth) {
    return one_surface(plane_arrays(size, subdivide_width, subdivide_depth));
}

std::shared_ptr<Mesh> PrimitiveMesh::cylinder(float top_radius, float bottom_radius, float height,
                                              int radial_segments, int rings, bool cap_top, bool cap_bottom) {
    return one_surface(cylinder_arrays(top_radius, bottom_radius, height, radial_segments, rings, cap_top, cap_bottom));
}

std::shared_ptr<Mesh> PrimitiveMesh::cone(float radius, float height, int radial_segments, int rings) {
    return one_surface(cone_arrays(radius, height, radial_segments, rings));
}

std::shared_ptr<Mesh> PrimitiveMesh::sphere(float radius, float height, int radial_segments, int rings) {
    return one_surface(sphere_arrays(radius, height, radial_segments, rings));
}

std::shared_ptr<Mesh> PrimitiveMesh::torus(float inner_radius, float outer_radius, int rings, int ring_segments) {
    return one_surface(torus_arrays(inner_radius, outer_radius, rings, ring_segments));
}

}  // namespace qv::engine
