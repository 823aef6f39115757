/*
 * Scatters trees, rocks and grass over the ground that lanes and plateaus leave free, by drawing
 * random points and rejecting those too close. add_open_field_dressing drives it: it fixes the
 * grove anchors, fills each grove with props, then lays the tufts unless the parent already holds
 * reference grass. One generator is passed by reference through these steps, so an added, removed
 * or reordered draw changes what is placed after it. Blades and flowers collect in one set of
 * vertex arrays, which becomes a single mesh at the end.
 */
#include "presentation/world/field_dressing.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/world/environment_materials.hpp"
#include "presentation/world/plot_dressing.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;

// A grove takes the recipe at its index modulo 8, so grove 9 uses the second list; the table's
// length and that modulo must change together. A longer list also widens the grove.
const std::vector<const char*> FIELD_GROVE_RECIPES[8] = {
    {"conifer_tree_a", "conifer_tree_b", "conifer_tree_a", "rock_cluster_c"},
    {"conifer_tree_b", "conifer_tree_a", "conifer_tree_b"},
    {"broadleaf_tree", "conifer_tree_a", "rock_cluster_b"},
    {"rock_cluster_a", "rock_cluster_c", "rock_cluster_b"},
    {"broadleaf_tree"},
    {"conifer_tree_a", "conifer_tree_b", "broadleaf_tree", "conifer_tree_a", "rock_cluster_c"},
    {"rock_cluster_b", "rock_cluster_a"},
    {"conifer_tree_a", "conifer_tree_a", "conifer_tree_b", "rock_cluster_c"},
};

const glm::vec4 FLOWER_COLOURS[3] = {
    {0.96f, 0.91f, 0.72f, 1.0f}, {0.92f, 0.66f, 0.74f, 1.0f}, {0.98f, 0.82f, 0.3f, 1.0f}};

glm::vec4 darken(const glm::vec4& c, float k) { return {c.r * (1.0f - k), c.g * (1.0f - k), c.b * (1.0f - k), c.a}; }
glm::vec4 lighten(const glm::vec4& c, float k) {
    return {c.r + (1.0f - c.r) * k, c.g + (1.0f - c.g) * k, c.b + (1.0f - c.b) * k, c.a};
}

bool finite_point(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

bool has_reference_grass(const engine::Node3D* node) {
    for (const engine::Node3D* child : node->children()) {
        if (child->name().find("ReferenceGrassAndFlowers") != std::string::npos || has_reference_grass(child)) {
            return true;
        }
    }
    return false;
}

// Appends unindexed vertices, keeping the three arrays the same length. The normal points straight
// up whatever the triangle's slope, so upright blades take light like level ground.
void push_triangle(engine::SurfaceArrays* arrays, const glm::vec3 (&p)[3], const glm::vec4 (&c)[3]) {
    for (int i = 0; i < 3; ++i) {
        arrays->positions.push_back(p[i]);
        arrays->colors.push_back(c[i]);
        arrays->normals.emplace_back(0.0f, 1.0f, 0.0f);
    }
}

}  // namespace

// Positions are rounded to sixteenths of a unit, so x = 1.0 and x = 1.02 both give 16; height is
// ignored. Because the terms are joined by exclusive or, the order of the garages does not matter,
// and two garages on the same rounded spot cancel out.
std::uint64_t FieldDressing::field_dressing_seed(const std::vector<glm::vec3>& garage_points) {
    std::int64_t v = 2654435769LL;
    for (const glm::vec3& p : garage_points) {
        if (!finite_point(p)) continue;
        const auto x = static_cast<std::int64_t>(std::llround(static_cast<double>(p.x) * 16.0));
        const auto z = static_cast<std::int64_t>(std::llround(static_cast<double>(p.z) * 16.0));
        // Unsigned products: the same bits as the signed ones, without overflow.
        v ^= static_cast<std::int64_t>(static_cast<std::uint64_t>(x) * 73856093ull);
        v ^= static_cast<std::int64_t>(static_cast<std::uint64_t>(z) * 19349663ull);
    }
    // Takes the magnitude by unsigned subtraction, because negating the smallest signed value
    // would overflow.
    return v < 0 ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

void FieldDressing::add_open_field_dressing(engine::Node3D* parent, const std::vector<glm::vec3>& garage_points) {
    if (parent == nullptr || _model.plateau_count() == 0) return;
    SceneRandom random(field_dressing_seed(garage_points));
    const glm::dvec2 size = _model.map_world_size();
    const std::vector<LaneSegment> lanes =
        PlateauModel::strategy_lane_segments(size, _model.plateau_world_positions());
    const int target = _ctx.reduced_detail() ? FIELD_GROVE_TARGET_MOBILE : FIELD_GROVE_TARGET;
    const double ax = size.x / 2.0 - FIELD_GROVE_MAP_MARGIN;
    const double az = size.y / 2.0 - FIELD_GROVE_MAP_MARGIN;
    std::vector<glm::vec3> anchors;
    // The attempt limit, 64 * 80 = 5120 at full detail, ends the search on a map with little free
    // ground, so there may be fewer anchors than the target.
    for (int attempt = 0; attempt < target * 80 && static_cast<int>(anchors.size()) < target; ++attempt) {
        const double x = random.range(-ax, ax);
        const double z = random.range(-az, az);
        const glm::vec3 point(static_cast<float>(x), 0.0f, static_cast<float>(z));
        // The distance is negative inside a hill's outline, so this one test rejects points on the
        // plateau as well as those near it.
        if (_model.distance_beyond_plateau_toe(point) < FIELD_GROVE_PLATEAU_CLEARANCE) continue;
        if (PlateauModel::distance_to_lane_segments(point, lanes) < FIELD_GROVE_LANE_CLEARANCE) continue;
        bool crowded = false;
        for (const glm::vec3& a : anchors) {
            if (std::hypot(static_cast<double>(a.x) - x, static_cast<double>(a.z) - z) < FIELD_GROVE_SPACING) {
                crowded = true;
                break;
            }
        }
        if (!crowded) anchors.push_back(point);
    }
    for (std::size_t g = 0; g < anchors.size(); ++g) add_field_grove(parent, anchors[g], g, random, lanes);
    const bool skip_tufts = has_reference_grass(parent);
    if (!skip_tufts) add_meadow_detail_layer(parent, size, lanes, random);
    parent->set_meta("runtime_meadow_layer_skipped", skip_tufts);
    // Counts anchors, not props: a grove whose props were all rejected is still included.
    parent->set_meta("field_grove_count", static_cast<std::int64_t>(anchors.size()));
}

void FieldDressing::add_field_grove(engine::Node3D* parent, const glm::vec3& anchor, std::size_t grove,
                                    SceneRandom& random, const std::vector<LaneSegment>& lanes) {
    const std::vector<const char*>& recipe = FIELD_GROVE_RECIPES[grove % 8];
    const double spread = 1.5 + 0.62 * static_cast<double>(recipe.size());
    for (std::size_t k = 0; k < recipe.size(); ++k) {
        const double angle = 2.0 * PI * random.unit();
        // The square root spreads props evenly over the disc's area; without it they would crowd
        // the centre. A draw of 0.25 lands at half the spread.
        const double radius = spread * std::sqrt(random.unit());
        const glm::vec3 point = anchor + glm::vec3(static_cast<float>(std::cos(angle) * radius), 0.0f,
                                                   static_cast<float>(std::sin(angle) * radius));
        // Tested again because a prop can land 4.6 from an anchor that is only 4.8 from a lane.
        // Props get looser limits, 4.8 * 0.72 = 3.456 from lanes and 3.6 * 0.55 = 1.98 from hills,
        // and a rejected one is not retried.
        if (PlateauModel::distance_to_lane_segments(point, lanes) < FIELD_GROVE_LANE_CLEARANCE * 0.72) continue;
        if (_model.distance_beyond_plateau_toe(point) < FIELD_GROVE_PLATEAU_CLEARANCE * 0.55) continue;
        const bool rock = PlotDressing::is_rock(recipe[k]);
        const double scale = rock ? random.range(0.62, 0.98) : random.range(0.82, 1.26);
        const double turn = 2.0 * PI * random.unit();
        char name[128];
        std::snprintf(name, sizeof name, "FieldGrove_%02zu_%02zu_%s", grove, k, recipe[k]);
        _props.add_kvx_concept_prop(parent, recipe[k], name,
                                    _ctx.snap_world_position_to_terrain(point, rock ? -0.07 : 0.04), turn,
                                    glm::vec3(static_cast<float>(scale)));
    }
}

int FieldDressing::add_meadow_detail_layer(engine::Node3D* parent, const glm::dvec2& size,
                                           const std::vector<LaneSegment>& lanes, SceneRandom& random) {
    const int target = _ctx.reduced_detail() ? MEADOW_TUFT_TARGET_MOBILE : MEADOW_TUFT_TARGET;
    const double ax = size.x / 2.0 - 2.0;
    const double az = size.y / 2.0 - 2.0;
    engine::SurfaceArrays arrays;
    int placed = 0;
    for (int attempt = 0; attempt < target * 12 && placed < target; ++attempt) {
        const double x = random.range(-ax, ax);
        const double z = random.range(-az, az);
        const glm::vec3 point(static_cast<float>(x), 0.025f, static_cast<float>(z));
        // A lane strip reaches at most 2.18 + 0.7 = 2.88 sideways from its segment, so 3.1 keeps
        // tufts off the painted path.
        if (PlateauModel::distance_to_lane_segments(point, lanes) < 3.1) continue;
        if (_model.distance_beyond_plateau_toe(point) < 1.1) continue;
        // Slow sine waves make the drifts. The sum lies between -1.55 and 1.55 and meets a random
        // threshold: above 0.65 a tuft stays, below -1.15 it goes, and in between the odds rise
        // with the value, which softens a drift's edge.
        const double field = std::sin(0.117 * x + 1.8 * std::sin(0.071 * z)) + 0.55 * std::sin(0.093 * z - 0.041 * x);
        if (field < random.range(-1.15, 0.65)) continue;
        const double weight = random.range(0.15, 0.85);
        const glm::vec4 colour =
            glm::vec4(0.2f, 0.34f, 0.075f, 1.0f) +
            (glm::vec4(0.42f, 0.56f, 0.13f, 1.0f) - glm::vec4(0.2f, 0.34f, 0.075f, 1.0f)) * static_cast<float>(weight);
        const double h = random.range(0.12, 0.29);
        const double w = random.range(0.018, 0.042);
        const double angle = 2.0 * PI * random.unit();
        append_meadow_blade(&arrays, point, angle, w, h, colour);
        // Each draw has its own statement because C++ does not fix the order in which call
        // arguments are evaluated; drawn inside the call, the same seed could give a different
        // meadow on another platform.
        const double dx = random.range(-0.05, 0.05);
        const double dz = random.range(-0.05, 0.05);
        const double second_angle = angle + random.range(0.75, 1.28);
        const double second_height = h * random.range(0.7, 0.94);
        append_meadow_blade(&arrays, point + glm::vec3(static_cast<float>(dx), 0.0f, static_cast<float>(dz)),
                            second_angle, w * 0.82, second_height, darken(colour, 0.08f));
        // Tufts 0, 23, 46 and so on carry a flower, with the three colours in turn, so 3200 tufts
        // give 140 flowers.
        if (placed % 23 == 0) {
            append_meadow_flower(&arrays, point + glm::vec3(0.0f, static_cast<float>(h * 0.92), 0.0f),
                                 FLOWER_COLOURS[(placed / 23) % 3]);
        }
        ++placed;
    }
    auto* node = _ctx.tree->create<engine::MeshInstance3D>("AuthoredMeadowDetail");
    auto mesh = std::make_shared<engine::Mesh>();
    // With no tufts the mesh has no surface, but the node and its metadata are still added.
    if (!arrays.positions.empty()) mesh->add_surface(std::move(arrays));
    node->set_mesh(mesh);
    auto material = EnvironmentMaterials::vertex_color_flat_material();
    material->resource_name = "quorv_velkane_authored_meadow_blades_v1";
    // Blades are single triangles turned every way, so culling back faces would hide many of them.
    material->cull_mode = engine::CullMode::disabled;
    material->roughness = 0.91f;
    node->set_material_override(material);
    node->cast_shadow = engine::ShadowCasting::off;
    node->set_meta("meadow_tuft_count", static_cast<std::int64_t>(placed));
    node->set_meta("meadow_detail_method", "unique_batched_blades_and_flowers");
    parent->add_child(node);
    return placed;
}

// Builds one triangle whose tip leans at right angles to its width by 12% of the height. At angle
// 0 with half width 0.03 and height 0.2, the roots lie at x -0.03 and +0.03 from the base and the
// tip at height 0.2, z +0.024.
void FieldDressing::append_meadow_blade(engine::SurfaceArrays* arrays, const glm::vec3& base, double angle,
                                        double half_width, double height, const glm::vec4& colour) {
    const glm::vec3 right(static_cast<float>(std::cos(angle) * half_width), 0.0f,
                          static_cast<float>(std::sin(angle) * half_width));
    const glm::vec3 lean(static_cast<float>(-std::sin(angle) * height * 0.12), 0.0f,
                         static_cast<float>(std::cos(angle) * height * 0.12));
    const glm::vec3 p[3] = {base - right, base + right, base + glm::vec3(0.0f, static_cast<float>(height), 0.0f) + lean};
    const glm::vec4 c[3] = {darken(colour, 0.12f), colour, lighten(colour, 0.1f)};
    push_triangle(arrays, p, c);
}

// Crosses two upright triangles at a right angle, so the flower keeps some width from every side.
// The centre is the middle of their bottom edge; each is 0.09 wide and rises about 0.065.
void FieldDressing::append_meadow_flower(engine::SurfaceArrays* arrays, const glm::vec3& centre,
                                         const glm::vec4& colour) {
    for (const double angle : {0.0, PI / 2.0}) {
        const glm::vec3 right(static_cast<float>(std::cos(angle) * 0.045), 0.0f, static_cast<float>(std::sin(angle) * 0.045));
        const glm::vec3 p[3] = {centre - right, centre + glm::vec3(0.0f, 0.045f * 1.45f, 0.0f), centre + right};
        const glm::vec4 c[3] = {colour, lighten(colour, 0.12f), colour};
        push_triangle(arrays, p, c);
    }
}

}  // namespace qv
