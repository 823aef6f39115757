/*
 * Turns fixed placement tables into scene nodes around plots, on plateaus with no occupied point
 * near their centre, and on the hill slopes. Each placement is worked out as an offset from a plot
 * centre, snapped to the terrain through the context, and passed to add_kvx_concept_prop, which
 * loads, marks and attaches the model; the dirt clearing and the generated foundation ring are
 * built apart from that path. Variety comes from arithmetic on the plot and row indices, with no
 * random draws and no state kept between calls. The same order of points therefore gives the same
 * layout and node names.
 */
#include "presentation/world/plot_dressing.hpp"

#include <cmath>
#include <cstdio>

#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/world/environment_materials.hpp"
#include "presentation/world/scene_assets.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;

struct Placement {
    const char* asset;
    float x;
    float z;
    double turn;
    float scale;
};

// Polar placement on a plot's rim: the angle is in degrees and becomes radians on use, unlike the
// turn of Placement, which is passed on as radians.
struct RimRow {
    const char* asset;
    double angle_deg;
    double radius;
    double scale;
};

// Row order matters, because callers take a prefix. The first four rows, trees and rocks at radius
// 12.3 to 12.5, serve empty plateaus; reduced detail adds the fifth, a barrel at 9.7.
constexpr RimRow BASE_PLOT_RIM_DRESSING[PlotDressing::BASE_PLOT_RIM_ROWS] = {
    {"conifer_tree_b", 60, 12.3, 0.88}, {"rock_cluster_a", 115, 12.5, 0.72}, {"conifer_tree_a", 240, 12.4, 0.84},
    {"rock_cluster_c", 292, 12.3, 0.66}, {"barrel_prop", 70, 9.7, 0.72},     {"crate_prop", 110, 9.6, 0.68},
    {"lantern_prop", 250, 9.8, 0.8},     {"crate_prop", 290, 9.6, 0.7},
};

constexpr Placement TREES[] = {
    {"conifer_tree_a", -11.0f, -8.0f, 0.0, 0.94f}, {"conifer_tree_b", -8.8f, 8.7f, 0.0, 1.06f},
    {"conifer_tree_a", 10.8f, -8.2f, 0.0, 1.02f},  {"conifer_tree_b", 11.4f, 7.6f, 0.0, 0.96f},
    {"broadleaf_tree", -10.0f, 5.8f, 0.0, 0.92f},
};

// The pattern receives the plot index as a size_t, so it needs a %zu conversion.
struct NamedPlacement {
    const char* pattern;
    Placement placement;
};
constexpr NamedPlacement CAMP_PROPS[] = {
    {"RockA_%02zu", {"rock_cluster_b", -9.2f, -4.6f, 0.24, 0.9f}},
    {"RockB_%02zu", {"rock_cluster_c", 9.5f, 4.5f, -0.32, 1.0f}},
    {"Timber_%02zu", {"timber_pile", -7.8f, 5.0f, 0.22, 0.9f}},
    {"Ore_%02zu", {"ore_pile", 7.8f, -5.0f, -0.18, 1.0f}},
};

// Indexed by plot number modulo 3, in step with THEME_NAMES, so the two must keep the same order.
// The nearest prop stands about 6.6 units from the centre, clear of the foundation ring, which
// reaches 3.22 at most.
const std::vector<Placement> THEMES[3] = {
    {{"conifer_tree_a", -6.4f, -5.5f, 0.37, 0.94f},
     {"conifer_tree_b", -5.0f, -6.7f, -0.22, 0.86f},
     {"broadleaf_tree", 6.1f, 4.8f, -0.54, 0.88f},
     {"conifer_tree_a", 5.0f, 6.2f, 0.71, 0.78f},
     {"rock_cluster_b", -4.7f, 5.8f, 0.18, 0.72f}},
    {{"conifer_tree_b", 6.0f, -5.8f, -0.31, 0.94f},
     {"conifer_tree_a", 4.7f, -6.7f, 0.48, 0.82f},
     {"broadleaf_tree", -5.5f, -4.8f, -0.62, 0.8f},
     {"barrel_prop", -4.6f, 4.8f, 0.48, 0.72f},
     {"crate_prop", -6.0f, 2.8f, -0.22, 0.68f},
     {"rock_cluster_a", 5.0f, 5.2f, 0.72, 0.68f}},
    {{"broadleaf_tree", -5.7f, 5.6f, 0.28, 0.92f},
     {"conifer_tree_a", -6.8f, 4.3f, -0.44, 0.82f},
     {"conifer_tree_b", 5.2f, 5.8f, 0.57, 0.78f},
     {"rock_cluster_c", 5.6f, -5.1f, -0.32, 0.8f},
     {"rock_cluster_a", 6.7f, -3.9f, 0.44, 0.61f},
     {"ore_pile", -5.0f, -4.6f, -0.16, 0.68f}},
};
constexpr const char* THEME_NAMES[3] = {"regrowth", "abandoned_supplies", "rocky_grove"};

// Radians around the hill. Reduced detail uses only the first five, so reordering them changes
// which rocks remain.
constexpr double HILL_ROCK_ANGLES[] = {0.34, 0.51, 0.7, 1.92, 2.1, 2.29, 2.47, 3.54,
                                       3.72, 3.91, 4.88, 5.07, 5.25, 5.43, 5.61};
constexpr const char* ROCKS[3] = {"rock_cluster_a", "rock_cluster_b", "rock_cluster_c"};
// Holds each asset id used by the tables above plus the clearing. An id added to a table must be
// added here too, or required_prop_paths will not report it.
constexpr const char* PROP_IDS[] = {"conifer_tree_a", "conifer_tree_b", "broadleaf_tree", "rock_cluster_a",
                                    "rock_cluster_b", "rock_cluster_c", "timber_pile",    "ore_pile",
                                    "barrel_prop",    "crate_prop",     "lantern_prop",   "dirt_clearing"};

bool finite_point(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Rotates a ground offset about the vertical axis. A quarter turn maps (x, z) to (z, -x): plot 9
// uses theme 0 with phi = PI / 2, so its first tree moves from (-6.4, -5.5) to (-5.5, 6.4).
glm::vec3 turned_offset(double x, double z, double phi) {
    return {static_cast<float>(x * std::cos(phi) + z * std::sin(phi)), 0.0f,
            static_cast<float>(-x * std::sin(phi) + z * std::cos(phi))};
}

}  // namespace

// Both indices are always passed; snprintf ignores the second when the pattern has one conversion.
// Patterns may use at most two, both %zu. Results longer than 127 characters are cut to fit.
std::string format_index(const char* pattern, std::size_t a, std::size_t b) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

std::string PlotDressing::concept_prop_path(std::string_view asset_id) {
    return std::string(CONCEPT_PROP_ROOT) + std::string(asset_id) + ".glb";
}

std::vector<std::string> PlotDressing::required_prop_paths() {
    std::vector<std::string> out;
    for (const char* id : PROP_IDS) out.push_back(concept_prop_path(id));
    return out;
}

// The prefix is exactly 12 characters long. A shorter id is compared whole and simply does not
// match, since substr from 0 cannot throw.
bool PlotDressing::is_rock(std::string_view asset_id) { return asset_id.substr(0, 12) == "rock_cluster"; }

engine::Node3D* PlotDressing::add_kvx_concept_prop(engine::Node3D* parent, std::string_view asset_id,
                                                   const std::string& name, const glm::vec3& position, double turn,
                                                   const glm::vec3& scale) {
    const std::string path = concept_prop_path(asset_id);
    engine::Node3D* prop = _ctx.assets != nullptr ? _ctx.assets->instantiate_scene(path) : nullptr;
    // A missing asset store and a failed load end the same way. The table loops here ignore the
    // null result and go on to their next prop, so one call can raise several failures.
    if (prop == nullptr) {
        _ctx.raise_fatal("Concept Blender prop failed to load: " + path);
        return nullptr;
    }
    prop->set_name(name);
    prop->set_position(position);
    prop->set_rotation(glm::vec3(0.0f, static_cast<float>(turn), 0.0f));
    prop->set_scale(scale);
    prop->set_meta("kvx_kubrel_production_asset", true);
    prop->set_meta("kvx_kubrel_render_contract", "kvx_concept_matched_blender_v1");
    if (_ctx.materials != nullptr) _ctx.materials->apply_painterly_environment_materials(prop);
    // With a null parent the prop is returned detached, and attaching it is left to the caller.
    if (parent != nullptr) parent->add_child(prop);
    return prop;
}

void PlotDressing::add_organic_base_clearings(engine::Node3D* parent, const std::vector<glm::vec3>& points,
                                              bool with_clearing_surface) {
    for (std::size_t n = 0; n < points.size(); ++n) {
        const glm::vec3 p = points[n];
        // A skipped point still uses up its index, so the names and variations of later plots do
        // not shift.
        if (!finite_point(p)) continue;
        if (with_clearing_surface) {
            const std::string path = concept_prop_path("dirt_clearing");
            engine::Node3D* clearing = _ctx.assets != nullptr ? _ctx.assets->instantiate_scene(path) : nullptr;
            // Unlike a failed prop, a failed clearing ends the whole call, leaving this point and
            // those after it undressed.
            if (clearing == nullptr) {
                _ctx.raise_fatal("Organic Blender clearing failed to load: " + path);
                return;
            }
            clearing->set_name(format_index("OrganicDirtClearing_%02zu", n));
            clearing->set_position(_ctx.snap_world_position_to_terrain(p, 0.155));
            clearing->set_scale(glm::vec3(0.88f));
            clearing->set_meta("kvx_kubrel_production_asset", true);
            clearing->set_meta("kvx_kubrel_render_contract", "kvx_concept_matched_blender_v1");
            if (_ctx.materials != nullptr) {
                _ctx.materials->apply_painterly_environment_materials(clearing);
                _ctx.materials->apply_organic_dirt_surface_material(clearing);
            }
            parent->add_child(clearing);
        }
        for (std::size_t t = 0; t < std::size(TREES); ++t) {
            const Placement& tree = TREES[t];
            // The heading follows from the row number, 0.61 radians per row, so reordering TREES
            // also turns the trees.
            add_kvx_concept_prop(parent, tree.asset, format_index("Forest_%02zu_%02zu", n, t),
                                 _ctx.snap_world_position_to_terrain(p + glm::vec3(tree.x, 0.0f, tree.z), 0.055),
                                 static_cast<double>(t) * 0.61, glm::vec3(tree.scale));
        }
        for (const NamedPlacement& prop : CAMP_PROPS) {
            const Placement& c = prop.placement;
            add_kvx_concept_prop(parent, c.asset, format_index(prop.pattern, n),
                                 _ctx.snap_world_position_to_terrain(p + glm::vec3(c.x, 0.0f, c.z), 0.05), c.turn,
                                 glm::vec3(c.scale));
        }
        add_base_plot_rim_dressing(parent, p, n);
    }
}

void PlotDressing::add_base_plot_rim_dressing(engine::Node3D* parent, const glm::vec3& point, std::size_t index) {
    const int rows = _ctx.reduced_detail() ? BASE_PLOT_RIM_DRESSING_MOBILE_COUNT : BASE_PLOT_RIM_ROWS;
    add_plateau_shoulder_dressing(parent, point, index, 0.0, rows, "BaseRim");
}

void PlotDressing::add_plateau_shoulder_dressing(engine::Node3D* parent, const glm::vec3& centre, std::size_t index,
                                                 double angle_offset, int row_count, const std::string& prefix) {
    // Keeps a large request inside the eight-row table; zero or a negative count places nothing.
    const int rows = std::min(row_count, BASE_PLOT_RIM_ROWS);
    for (int r = 0; r < rows; ++r) {
        const RimRow& row = BASE_PLOT_RIM_DRESSING[r];
        const double angle = row.angle_deg * PI / 180.0 + angle_offset;
        // Radius cycles over three plots and scale over four, so the pair repeats every twelve.
        // For index 5, row 0 gets radius 12.3 + 2 * 0.26 = 12.82 and scale 0.88 * 0.975 = 0.858.
        const double radius = row.radius + static_cast<double>(index % 3) * 0.26;
        const double scale = row.scale * (0.94 + 0.035 * static_cast<double>(index % 4));
        const glm::vec3 at = centre + glm::vec3(static_cast<float>(std::cos(angle) * radius), 0.0f,
                                                static_cast<float>(std::sin(angle) * radius));
        char name[160];
        std::snprintf(name, sizeof name, "%s_%02zu_%02d_%s", prefix.c_str(), index, r, row.asset);
        // Rocks pass a negative value to the terrain snap where the other props pass a positive
        // one.
        add_kvx_concept_prop(parent, row.asset, name,
                             _ctx.snap_world_position_to_terrain(at, is_rock(row.asset) ? -0.06 : 0.05),
                             angle + static_cast<double>(index) * 0.37, glm::vec3(static_cast<float>(scale)));
    }
}

// Keeps seven of fourteen segments for any plot, because adding 3n modulo 14 only rotates the
// pattern of gaps. Plot 0 keeps 2, 3, 5, 6, 9, 10 and 13; plot 1 keeps 0, 2, 3, 6, 7, 10 and 13.
std::vector<int> PlotDressing::foundation_segments(std::size_t n) {
    std::vector<int> kept;
    for (int s = 0; s < 14; ++s) {
        const int m = static_cast<int>((static_cast<std::size_t>(s) + 3 * n) % 14);
        if (m == 0 || m == 1 || m == 4 || m == 7 || m == 8 || m == 11 || m == 12) continue;
        kept.push_back(s);
    }
    return kept;
}

// Builds a flat ring around the local origin, two triangles per kept segment with no shared
// vertices; the caller positions it.
std::shared_ptr<engine::Mesh> PlotDressing::build_empty_plot_foundation_mesh(std::size_t n) {
    engine::SurfaceArrays arrays;
    const glm::vec4 colour(0.28f, 0.28f, 0.48f, 1.0f);
    for (const int s : foundation_segments(n)) {
        const double a = 2.0 * PI * s / 14.0;
        const double b = 2.0 * PI * (s + 1) / 14.0;
        // The wobble depends only on the edge's angle and the plot, so neighbouring segments meet
        // without a step. Using 3 * angle, a whole number of waves, also closes the ring at 2 *
        // PI. The factor runs from 0.945 to 1.055.
        const double wa = 1.0 + 0.055 * std::sin(3.0 * a + static_cast<double>(n));
        const double wb = 1.0 + 0.055 * std::sin(3.0 * b + static_cast<double>(n));
        const auto corner = [](double angle, double radius) {
            return glm::vec3(static_cast<float>(std::cos(angle) * radius), 0.0f,
                             static_cast<float>(std::sin(angle) * radius));
        };
        const glm::vec3 inner_a = corner(a, 2.35 * wa);
        const glm::vec3 inner_b = corner(b, 2.35 * wb);
        const glm::vec3 outer_a = corner(a, 3.05 * wa);
        const glm::vec3 outer_b = corner(b, 3.05 * wb);
        // This order winds both triangles counter-clockwise seen from above, in agreement with the
        // upward normal; swapping two corners would turn a face over.
        for (const glm::vec3& v : {inner_a, outer_b, outer_a, inner_a, inner_b, outer_b}) {
            arrays.positions.push_back(v);
            arrays.normals.emplace_back(0.0f, 1.0f, 0.0f);
            arrays.colors.push_back(colour);
        }
    }
    auto mesh = std::make_shared<engine::Mesh>();
    if (!arrays.positions.empty()) mesh->add_surface(std::move(arrays));
    return mesh;
}

void PlotDressing::add_empty_plateau_composition(engine::Node3D* parent, const std::vector<glm::vec3>& occupied) {
    const std::vector<glm::vec3> plateaus = _model.plateau_world_positions();
    for (std::size_t n = 0; n < plateaus.size(); ++n) {
        const glm::vec3 p = plateaus[n];
        // The index counts occupied plateaus too, so an empty plot keeps its name, theme and
        // rotation when another plot is taken.
        if (PlateauModel::plateau_is_occupied(p, occupied)) continue;
        auto* group = _ctx.tree->create<engine::Node3D>(format_index("EmptyPlotComposition_%02zu", n));
        group->set_meta("plot_index", static_cast<std::int64_t>(n));
        group->set_meta("composition_theme", THEME_NAMES[n % 3]);
        // The group is given no position because its children receive snapped world points; moving
        // it would add the offset twice.
        parent->add_child(group);
        auto* foundation = _ctx.tree->create<engine::MeshInstance3D>(format_index("EmptyPlotFoundation_%02zu", n));
        foundation->set_mesh(build_empty_plot_foundation_mesh(n));
        if (_ctx.materials != nullptr) foundation->set_material_override(_ctx.materials->strategy_surface_material());
        foundation->set_position(_ctx.snap_world_position_to_terrain(p, 0.062));
        foundation->set_meta("movement_collision", "none");
        foundation->set_meta("foundation_style", "broken_stone_expansion_marker");
        group->add_child(foundation);
        // Quarter turns cycle over four plots and themes over three, so a theme and turn pair
        // first recurs after twelve plots.
        const double phi = static_cast<double>(n % 4) * PI / 2.0;
        const std::vector<Placement>& theme = THEMES[n % 3];
        for (std::size_t k = 0; k < theme.size(); ++k) {
            const Placement& c = theme[k];
            add_kvx_concept_prop(group, c.asset, format_index("EmptyPlotProp_%02zu_%02zu", n, k),
                                 _ctx.snap_world_position_to_terrain(p + turned_offset(c.x, c.z, phi), -0.03),
                                 c.turn + phi, glm::vec3(c.scale));
        }
        add_plateau_shoulder_dressing(group, p, n, phi, BASE_PLOT_RIM_SHOULDER_COUNT, "EmptyPlotRim");
    }
}

void PlotDressing::add_organic_hill_dressing(engine::Node3D* parent) {
    const std::vector<glm::vec3> plateaus = _model.plateau_world_positions();
    const std::size_t count = _ctx.reduced_detail() ? 5 : std::size(HILL_ROCK_ANGLES);
    for (std::size_t n = 0; n < plateaus.size(); ++n) {
        for (std::size_t k = 0; k < count; ++k) {
            double angle = HILL_ROCK_ANGLES[k] + static_cast<double>(n) * 0.19;
            // Moves a rock off a gate ramp by one fixed step, before radius, position and heading
            // are derived from the angle. Hill 6, rock 0 starts at 0.34 + 6 * 0.19 = 1.48, near
            // the axis at 1.57; a blend above 0.16 sends it to 1.82.
            if (PlateauModel::base_hill_gate_blend(angle) > 0.16) angle += 0.34;
            // Fraction of the hill's outer radius, 0.78 to 0.92, beyond the 0.66 core. Stepping by
            // 3 modulo 5 staggers neighbours: hill 0 runs 0.78, 0.885, 0.815, 0.92, 0.85, then
            // repeats.
            const double depth = 0.78 + 0.035 * static_cast<double>((3 * k + n) % 5);
            const double radius = PlateauModel::base_hill_radius_mu(angle, n) * PlateauModel::MU_TO_WORLD * depth;
            const glm::vec3 at = plateaus[n] + glm::vec3(static_cast<float>(std::cos(angle) * radius), 0.0f,
                                                         static_cast<float>(std::sin(angle) * radius));
            add_kvx_concept_prop(parent, ROCKS[(n + k) % 3], format_index("HillDressing_%02zu_%02zu", n, k),
                                 _ctx.snap_world_position_to_terrain(at, -0.08), angle + 0.4,
                                 glm::vec3(static_cast<float>(0.72 + 0.075 * static_cast<double>(k % 4))));
        }
    }
}

}  // namespace qv
