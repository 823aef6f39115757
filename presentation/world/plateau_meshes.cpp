/*
 * Builds the ground meshes from the height, outline and colour functions of PlateauModel and hangs
 * them in the scene. The two add methods make the nodes and call the builders; each builder fills
 * one set of arrays and hands it to finish. Hill, accent and track vertices are relative to the
 * hill's centre, and the hill node carries them into place, while lane vertices are already in
 * world coordinates. Small height offsets keep the layers apart where they overlap.
 */
#include "presentation/world/plateau_meshes.hpp"

#include <cmath>
#include <cstdio>

#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/world/environment_materials.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double H = PlateauModel::PLATEAU_HEIGHT_WORLD;
// Rings as shares of the outline radius. Every ratio at which the cliff profile in PlateauModel
// changes slope (0.655, 0.69, 0.735, 0.86, 0.94) must be a ring, or straight facets would cut the
// corner off the profile; 0.9 is where stone starts to fade to grass.
constexpr double RING_RATIOS[] = {0, 0.3, 0.56, 0.655, 0.69, 0.735, 0.765, 0.795, 0.825, 0.86, 0.9, 0.94, 1.0};
const glm::vec4 MEADOW_GREEN(0.24f, 0.45f, 0.18f, 1.0f);

glm::vec4 mix4(const glm::vec4& a, const glm::vec4& b, double t) { return a + (b - a) * static_cast<float>(t); }

std::shared_ptr<engine::Mesh> finish(engine::SurfaceArrays arrays) {
    auto mesh = std::make_shared<engine::Mesh>();
    if (!arrays.positions.empty()) mesh->add_surface(std::move(arrays));
    return mesh;
}

// Cells of a (rows + 1) by (columns + 1) grid: (a, d, c) and (a, b, d).
void grid_indices(engine::SurfaceArrays* arrays, std::uint32_t base, int rows, int columns) {
    // Vertices must have been appended row by row from base on. With four columns a row holds 5
    // vertices, so for base 0 the cell in row 1, column 2 has corners a = 7, b = 8, c = 12 and d =
    // 13.
    const auto stride = static_cast<std::uint32_t>(columns + 1);
    for (int j = 0; j < rows; ++j) {
        for (int k = 0; k < columns; ++k) {
            const std::uint32_t a = base + static_cast<std::uint32_t>(j) * stride + static_cast<std::uint32_t>(k);
            const std::uint32_t b = a + 1;
            const std::uint32_t c = a + stride;
            const std::uint32_t d = c + 1;
            for (const std::uint32_t i : {a, d, c, a, b, d}) arrays->indices.push_back(i);
        }
    }
}

std::string two_digits(std::size_t n) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%02zu", n);
    return buffer;
}

}  // namespace

// Walks the bands from the centre outwards and gives each cell its own four vertices, since shared
// vertices would need a shared normal and smooth the facets away. The twelve bands make 48
// vertices per segment.
std::shared_ptr<engine::Mesh> PlateauMeshes::build_organic_base_hill_mesh(std::size_t i) const {
    const int n = _ctx.reduced_detail() ? PlateauModel::BASE_HILL_SEGMENT_COUNT / 2 : PlateauModel::BASE_HILL_SEGMENT_COUNT;
    engine::SurfaceArrays arrays;
    for (std::size_t band = 0; band + 1 < std::size(RING_RATIOS); ++band) {
        const double r1 = RING_RATIOS[band];
        const double r2 = RING_RATIOS[band + 1];
        for (int k = 0; k < n; ++k) {
            const double a = 2.0 * PI * k / n;
            const double b = 2.0 * PI * (k + 1) / n;
            const glm::vec3 p[4] = {PlateauModel::base_hill_profile_vertex(r1, a, i),
                                    PlateauModel::base_hill_profile_vertex(r1, b, i),
                                    PlateauModel::base_hill_profile_vertex(r2, a, i),
                                    PlateauModel::base_hill_profile_vertex(r2, b, i)};
            // Taken from the first triangle because that one keeps its area in the innermost band;
            // there p[0] and p[1] are both the centre and the second triangle collapses. The
            // normal serves both triangles, even when the four corners are not in one plane.
            glm::vec3 normal = glm::cross(p[3] - p[0], p[2] - p[0]);
            const float len = glm::length(normal);
            normal = len > 0.0f ? normal / len : glm::vec3(0.0f, 1.0f, 0.0f);
            if (normal.y < -0.01f) normal = -normal;
            const double ratios[4] = {r1, r1, r2, r2};
            const double angles[4] = {a, b, a, b};
            const auto base = static_cast<std::uint32_t>(arrays.positions.size());
            for (int v = 0; v < 4; ++v) {
                arrays.positions.push_back(p[v]);
                arrays.normals.push_back(normal);
                arrays.colors.push_back(PlateauModel::base_hill_vertex_color(ratios[v], angles[v]));
            }
            // (inner a, outer b, outer a) and (inner a, inner b, outer b)
            for (const std::uint32_t idx : {0u, 3u, 2u, 0u, 1u, 3u}) arrays.indices.push_back(base + idx);
        }
    }
    return finish(std::move(arrays));
}

// Lays two or three flat grass islands just above the plateau top, each a fan around its middle
// vertex. The rim has the hill's own base green, so an island fades into the grass around it.
std::shared_ptr<engine::Mesh> PlateauMeshes::build_plateau_grass_accent_mesh(std::size_t i) const {
    struct Patch {
        glm::vec2 centre;
        glm::vec2 radii;
        double rotation;
        glm::vec4 colour;
    };
    const Patch patches[3] = {
        {{-4.2f, -2.8f}, {3.4f, 1.65f}, 0.28, {0.31f, 0.54f, 0.21f, 1.0f}},
        {{3.8f, 3.2f}, {2.7f, 1.45f}, -0.42, {0.19f, 0.39f, 0.14f, 1.0f}},
        {{4.7f, -3.8f}, {2.15f, 1.2f}, 0.63, {0.3f, 0.49f, 0.17f, 1.0f}},
    };
    const bool reduced = _ctx.reduced_detail();
    const int patch_count = reduced ? 2 : 3;
    const int m = reduced ? 10 : 16;
    // Quarter turns give four neighbouring indices different layouts, and the whole-number
    // division i / 4 adds 0.17 radians for each full set of four: hill 5 gets 90 degrees plus
    // 0.17.
    const double theta = static_cast<double>(i % 4) * PI / 2.0 + static_cast<double>(i / 4) * 0.17;
    const auto turn = [](glm::dvec2 v, double phi) {
        return glm::dvec2(v.x * std::cos(phi) + v.y * std::sin(phi), -v.x * std::sin(phi) + v.y * std::cos(phi));
    };
    engine::SurfaceArrays arrays;
    for (int p = 0; p < patch_count; ++p) {
        const glm::dvec2 c = turn(glm::dvec2(patches[p].centre), theta);
        const auto middle = static_cast<std::uint32_t>(arrays.positions.size());
        arrays.positions.emplace_back(c.x, H + 0.022, c.y);
        arrays.colors.push_back(patches[p].colour);
        // The last rim point repeats the first, so the fan below closes without wrapping an index.
        // With m = 16 a patch takes 18 vertices, and its first triangle is middle, middle + 2,
        // middle + 1.
        for (int k = 0; k <= m; ++k) {
            const double alpha = 2.0 * PI * k / m;
            // Lies between 0.8 and 1.0, so the patch radii are upper limits. The factor 3 must
            // stay whole for the rim to close.
            const double wobble = 0.9 + 0.1 * std::sin(3.0 * alpha + static_cast<double>(i) + p);
            const glm::dvec2 offset = turn(glm::dvec2(patches[p].radii.x * std::cos(alpha),
                                                      patches[p].radii.y * std::sin(alpha)) * wobble,
                                           patches[p].rotation + theta);
            arrays.positions.emplace_back(c.x + offset.x, H + 0.024, c.y + offset.y);
            arrays.colors.emplace_back(0.24f, 0.47f, 0.18f, 1.0f);
        }
        for (int k = 0; k < m; ++k) {
            for (const std::uint32_t idx : {middle, middle + 2 + static_cast<std::uint32_t>(k),
                                            middle + 1 + static_cast<std::uint32_t>(k)}) {
                arrays.indices.push_back(idx);
            }
        }
    }
    arrays.normals.assign(arrays.positions.size(), glm::vec3(0.0f, 1.0f, 0.0f));
    return finish(std::move(arrays));
}

// Runs a track down each of the four gates, from 0.44 of the outline radius on the flat top to the
// outline itself. The angles are the multiples of 90 degrees around which base_hill_gate_blend
// opens the cliff, so the two must agree.
std::shared_ptr<engine::Mesh> PlateauMeshes::build_organic_hill_gate_track_mesh(std::size_t i) const {
    const int rows = _ctx.reduced_detail() ? 7 : 12;
    engine::SurfaceArrays arrays;
    const glm::vec4 dirt(0.54f, 0.34f, 0.16f, 1.0f);
    for (int g = 0; g < 4; ++g) {
        const double gamma = g * PI / 2.0;
        const glm::dvec2 f(std::cos(gamma), std::sin(gamma));
        const glm::dvec2 s(-f.y, f.x);
        const auto base = static_cast<std::uint32_t>(arrays.positions.size());
        for (int j = 0; j <= rows; ++j) {
            const double t = static_cast<double>(j) / rows;
            const double rho = PlateauModel::base_hill_radius_mu(gamma, i) * PlateauModel::MU_TO_WORLD * (0.44 + 0.56 * t);
            // This is half the width: it grows from 1.58 to 2.02 by t = 0.68 and then stays. The
            // sideways wander is zero at both ends, so a track starts and ends centred on the
            // gate's axis.
            const double w = 1.58 + 0.44 * smoothstep(0.0, 0.68, t);
            const double wander = std::sin(2.0 * PI * t + 0.71 * static_cast<double>(i) + g) * 0.1 * std::sin(PI * t);
            const glm::dvec2 centre = f * rho + s * wander;
            for (int k = 0; k <= 4; ++k) {
                const double l = k / 4.0 * 2.0 - 1.0;
                const glm::dvec2 p = centre + s * (l * w);
                // Samples the hill at each vertex, not just on the centre line, so the strip
                // follows the slope across its width. The height function takes map units, hence
                // the division.
                const double h = PlateauModel::base_hill_height_for_offset(p / PlateauModel::MU_TO_WORLD, i) + 0.028;
                arrays.positions.emplace_back(p.x, h, p.y);
                // Dirt fades in over the first quarter. With l at -1, -0.5, 0, 0.5 and 1, the
                // outer columns end up fully green and the inner three keep the dirt, which
                // feathers the sides.
                const glm::vec4 c = mix4(MEADOW_GREEN, dirt, smoothstep(0.02, 0.24, t));
                arrays.colors.push_back(mix4(c, MEADOW_GREEN, smoothstep(0.72, 1.0, std::fabs(l))));
            }
        }
        grid_indices(&arrays, base, rows, 4);
    }
    arrays.normals.assign(arrays.positions.size(), glm::vec3(0.0f, 1.0f, 0.0f));
    return finish(std::move(arrays));
}

std::shared_ptr<engine::Mesh> PlateauMeshes::build_lane_strip_mesh(const std::vector<LaneSegment>& segments) const {
    const bool reduced = _ctx.reduced_detail();
    const int rows = reduced ? 12 : 26;
    const int columns = reduced ? 5 : 10;
    engine::SurfaceArrays arrays;
    for (std::size_t index = 0; index < segments.size(); ++index) {
        const double s = static_cast<double>(index);
        const glm::dvec2 start(segments[index].start.x, segments[index].start.z);
        const glm::dvec2 finish_point(segments[index].finish.x, segments[index].finish.z);
        glm::dvec2 f = finish_point - start;
        // Drops segments shorter than 0.1; normalising a zero vector would put NaN into the
        // vertices. The index still advances, so later lanes keep their shape.
        if (glm::dot(f, f) < 0.01) continue;
        f = glm::normalize(f);
        const glm::dvec2 side(-f.y, f.x);
        const auto base = static_cast<std::uint32_t>(arrays.positions.size());
        for (int j = 0; j <= rows; ++j) {
            const double t = static_cast<double>(j) / rows;
            // Zero at both ends and 1 in the middle; width and wander build on it. The first
            // lane's half width goes from about 1.23 at the ends to 2.01 in the middle, and its
            // centre line still meets both end points.
            const double e = std::sin(PI * t);
            const double wobble = 0.92 + 0.08 * std::sin(6.0 * PI * t + 1.37 * s);
            const double taper = 0.78 + 0.22 * std::pow(e, 0.45);
            const double w = (1.72 + 0.46 * std::pow(e, 0.72)) * wobble * taper;
            const double wander = (0.52 * std::sin(2.0 * PI * t + 1.73 * s) + 0.18 * std::sin(4.0 * PI * t - 0.61 * s)) * e;
            const glm::dvec2 centre = start + (finish_point - start) * t + side * wander;
            for (int k = 0; k <= columns; ++k) {
                const double l = static_cast<double>(k) / columns * 2.0 - 1.0;
                const double edge = std::fabs(l);
                const double crown = (1.0 - edge * edge) * 0.022;
                const glm::vec4 dirt = mix4(glm::vec4(0.35f, 0.225f, 0.115f, 1.0f), glm::vec4(0.2f, 0.31f, 0.145f, 1.0f),
                                            smoothstep(0.38, 1.0, edge));
                // Green at both ends and full path colour for t between 0.28 and 0.72, so a lane
                // melts into the ground instead of stopping at a hard edge.
                const double fade = smoothstep(0.0, 0.28, t) * smoothstep(0.0, 0.28, 1.0 - t);
                const float shade = static_cast<float>(0.96 + 0.055 * std::sin(1.91 * j + 2.37 * k + s));
                arrays.colors.push_back(mix4(MEADOW_GREEN, dirt, fade) * shade);
                const glm::dvec2 p = centre + side * (l * w);
                arrays.positions.emplace_back(p.x, 0.035 + crown, p.y);
            }
        }
        grid_indices(&arrays, base, rows, columns);
    }
    arrays.normals.assign(arrays.positions.size(), glm::vec3(0.0f, 1.0f, 0.0f));
    return finish(std::move(arrays));
}

void PlateauMeshes::add_organic_lane_paths(engine::Node3D* parent, const std::vector<LaneSegment>& segments) const {
    if (parent == nullptr || segments.empty()) return;
    auto* node = _ctx.tree->create<engine::MeshInstance3D>("OrganicGateApproachPaths");
    node->set_mesh(build_lane_strip_mesh(segments));
    if (_ctx.materials != nullptr) node->set_material_override(_ctx.materials->strategy_surface_material());
    node->set_meta("route_count", static_cast<std::int64_t>(segments.size()));
    node->set_meta("path_shape", "tapered_crowned_irregular_strip");
    parent->add_child(node);
}

void PlateauMeshes::add_organic_base_hills(engine::Node3D* parent) const {
    if (parent == nullptr) return;
    const std::vector<glm::vec3> centres = _model.plateau_world_positions();
    std::shared_ptr<engine::Material> material =
        _ctx.materials != nullptr ? _ctx.materials->strategy_surface_material() : nullptr;
    // The index picks the shape as well as the name, and distance_beyond_plateau_toe numbers the
    // hills the same way, so clearances follow the outline that is drawn.
    for (std::size_t i = 0; i < centres.size(); ++i) {
        auto* hill = _ctx.tree->create<engine::MeshInstance3D>("OrganicBaseHill_" + two_digits(i));
        hill->set_mesh(build_organic_base_hill_mesh(i));
        hill->set_material_override(material);
        // The children added below share this lift: the outer end of a track sits at 0.012 + 0.028
        // = 0.04 above the parent, just over a lane's edge at 0.035.
        hill->set_position(glm::vec3(centres[i].x, 0.012f, centres[i].z));
        hill->set_meta("terrain_shape", "faceted_fortified_cliff_plateau_v5");
        hill->set_meta("terrain_collision", "radial_cliff_four_cardinal_gates");
        hill->set_meta("terrain_profile", "flat_top_hard_lip_steep_face_narrow_toe");
        hill->set_meta("terrain_core_radius_mu", PlateauModel::BASE_HILL_OUTER_RADIUS_MU * PlateauModel::BASE_HILL_CORE_RATIO);
        hill->set_meta("terrain_outer_radius_mu", PlateauModel::BASE_HILL_OUTER_RADIUS_MU);
        parent->add_child(hill);
        auto* accents = _ctx.tree->create<engine::MeshInstance3D>("PlateauGrassAccents_" + two_digits(i));
        accents->set_mesh(build_plateau_grass_accent_mesh(i));
        accents->set_material_override(material);
        accents->set_meta("accent_style", "feathered_rotated_meadow_islands");
        hill->add_child(accents);
        auto* tracks = _ctx.tree->create<engine::MeshInstance3D>("OrganicHillGateTracks_" + two_digits(i));
        tracks->set_mesh(build_organic_hill_gate_track_mesh(i));
        tracks->set_material_override(material);
        tracks->set_meta("track_shape", "constant_width_surface_fitted_ramp");
        hill->add_child(tracks);
    }
}

}  // namespace qv
