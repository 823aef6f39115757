/*
 * Lays a meadow plane and one layout node under the world root, then swaps only the layout node
 * when the bases move. add_procedural_ground makes both and stores a signature of the base
 * positions; maybe_refresh_strategy_ground_layout turns a snapshot into positions, compares
 * signatures and calls rebuild_strategy_ground_layout on a difference. Both paths share
 * build_strategy_ground_layout_node, which returns an unattached node for the caller to add. The
 * stored signature keeps an unchanged snapshot from causing a rebuild, so code that replaces the
 * layout has to update it too.
 */
#include "presentation/world/strategy_ground.hpp"

#include <cmath>

#include "core/dict.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/world/battlefield_world.hpp"
#include "presentation/world/environment_materials.hpp"
#include "presentation/world/field_dressing.hpp"
#include "presentation/world/plateau_meshes.hpp"
#include "presentation/world/plateau_model.hpp"
#include "presentation/world/plot_dressing.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;
using I = std::int64_t;

bool finite_point(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

// Encodes x and z in thousandths of a world unit, so (1.5, 9, -2) followed by (0, 0, 3) gives
// "1500:-2000|0:3000". Height is left out, and moves too small to change the rounded value go
// unnoticed. Order counts: the same points listed in another order can give another signature.
// Without a finite point the result is empty.
std::string StrategyGround::base_layout_signature_from_world_positions(const std::vector<glm::vec3>& points) {
    std::string out;
    for (const glm::vec3& p : points) {
        // Rounding a NaN or infinity to an integer has no defined result, so such points are
        // dropped first.
        if (!finite_point(p)) continue;
        if (!out.empty()) out += "|";
        out += std::to_string(std::llround(static_cast<double>(p.x) * 1000.0)) + ":" +
               std::to_string(std::llround(static_cast<double>(p.z) * 1000.0));
    }
    return out;
}

std::vector<glm::vec3> StrategyGround::snapshot_base_world_positions(const Json& snapshot) const {
    std::vector<glm::vec3> out;
    for (const Json& base : Dict::get_array(snapshot, "bases")) {
        // A missing coordinate becomes 0. world_pos reads the context's frame and terrain, so both
        // have to be set by now.
        out.push_back(_ctx.world_pos(Dict::get_real(base, "x", 0.0), Dict::get_real(base, "y", 0.0)));
    }
    return out;
}

// Returns a fresh list: two seams per grid line, then four cliff strips, four border strips and
// four corner stones. With 9 lines that is 18 + 4 + 4 + 4 = 30 boxes.
std::vector<BoxRecord> StrategyGround::append_strategy_map_boxes(const glm::dvec2& size, int lines) {
    std::vector<BoxRecord> boxes;
    const auto w = static_cast<float>(size.x);
    const auto h = static_cast<float>(size.y);
    const float hx = w / 2.0f;
    const float hz = h / 2.0f;
    const glm::vec4 seam(0.16f, 0.34f, 0.15f, 0.04f);
    for (int i = 0; i < lines; ++i) {
        // Runs from 0 to 1 with both edges included: 9 lines on a depth of 136 stand 17 apart,
        // from -68 to 68. The max keeps a single line from dividing by zero; it then lies on the
        // negative edge.
        const float t = static_cast<float>(i) / static_cast<float>(std::max(1, lines - 1));
        boxes.push_back({{w + 6.0f, 0.012f, 0.01f}, {0.0f, 0.012f, -hz + t * h}, seam, 0.0f, "grass_seam"});
        // Set 0.002 higher than the seams it crosses, so their faces do not share a plane.
        boxes.push_back({{0.01f, 0.012f, h + 6.0f}, {-hx + t * w, 0.014f, 0.0f}, seam, 0.0f, "grass_seam"});
    }
    const glm::vec4 cliff(0.19f, 0.3f, 0.17f, 0.96f);
    // The strip is 1.4 deep and centred 0.82 outside the edge, so it covers 0.12 to 1.52 beyond
    // it. The border extends 0.575 outwards, so the two overlap and no gap opens between them.
    boxes.push_back({{w + 7.0f, 0.34f, 1.4f}, {0.0f, -0.06f, -hz - 0.82f}, cliff, 0.0f, "terrain_cliff"});
    boxes.push_back({{w + 7.0f, 0.34f, 1.4f}, {0.0f, -0.06f, hz + 0.82f}, cliff, 0.0f, "terrain_cliff"});
    boxes.push_back({{1.4f, 0.34f, h + 7.0f}, {-hx - 0.82f, -0.06f, 0.0f}, cliff, 0.0f, "terrain_cliff"});
    boxes.push_back({{1.4f, 0.34f, h + 7.0f}, {hx + 0.82f, -0.06f, 0.0f}, cliff, 0.0f, "terrain_cliff"});
    const glm::vec4 border(0.43f, 0.68f, 0.34f, 0.98f);
    boxes.push_back({{w + 4.0f, 0.1f, 1.15f}, {0.0f, 0.055f, -hz}, border, 0.0f, ""});
    boxes.push_back({{w + 4.0f, 0.1f, 1.15f}, {0.0f, 0.055f, hz}, border, 0.0f, ""});
    boxes.push_back({{1.15f, 0.1f, h + 4.0f}, {-hx, 0.055f, 0.0f}, border, 0.0f, ""});
    boxes.push_back({{1.15f, 0.1f, h + 4.0f}, {hx, 0.055f, 0.0f}, border, 0.0f, ""});
    const glm::vec4 stone(0.69f, 0.72f, 0.52f, 0.98f);
    for (const float sx : {-1.0f, 1.0f}) {
        for (const float sz : {-1.0f, 1.0f}) {
            // The corner stones share the cliff role, so the cliff edge count comes to 8: four
            // strips and four stones.
            boxes.push_back({{1.8f, 0.18f, 1.8f}, {sx * hx, 0.125f, sz * hz}, stone, static_cast<float>(PI / 4.0),
                             "terrain_cliff"});
        }
    }
    return boxes;
}

void StrategyGround::add_procedural_ground(const std::vector<glm::vec3>& base_points) {
    engine::Node3D* root = _ctx.world != nullptr ? _ctx.world->world_root() : nullptr;
    if (root == nullptr) return;
    const glm::dvec2 size = _model.map_world_size();
    // The plane is square on the longer side: a 192 by 136 map gives 192 + 260 = 452, which is 130
    // past each end of the long axis and 158 past the short one.
    const auto plane_size = static_cast<float>(std::max(size.x, size.y) + OVERSCAN_MARGIN_WORLD);
    const bool mobile = _ctx.mobile_performance_mode;
    const int subdivisions = mobile ? MOBILE_GROUND_SUBDIVISIONS : DESKTOP_GROUND_SUBDIVISIONS;
    auto* plane = _ctx.tree->create<engine::MeshInstance3D>("GrassArena");
    plane->set_mesh(engine::PrimitiveMesh::plane(glm::vec2(plane_size), subdivisions, subdivisions));
    if (_ctx.materials != nullptr) {
        plane->set_material_override(mobile ? _ctx.materials->mobile_grass_ground_material()
                                            : _ctx.materials->textured_grass_ground_material());
    }
    plane->set_meta("terrain_graphics_style", mobile ? "quorv_velkane_mobile_authored_meadow_v4"
                                                     : "quorv_velkane_authored_meadow_antitile_v4");
    plane->set_meta("terrain_surface_asset_pass", std::string(TERRAIN_SURFACE_ASSET_PASS));
    plane->set_meta("terrain_texture_source", std::string(EnvironmentMaterials::MEADOW_GRASS_TEXTURE));
    plane->set_meta("terrain_texture_mapping", "continuous_dual_scale_world_space");
    plane->set_meta("terrain_subdivisions", static_cast<I>(subdivisions));
    root->add_child(plane);
    const std::string name(mobile ? MOBILE_LAYOUT_NAME : DESKTOP_LAYOUT_NAME);
    root->add_child(build_strategy_ground_layout_node(name, size, DESKTOP_GROUND_GRID_LINES, base_points));
    // Recorded so that the next refresh with the same bases finds nothing to do.
    _strategy_ground_layout_signature = base_layout_signature_from_world_positions(base_points);
    BattlefieldWorld::apply_mobile_geometry_budget(root, mobile);
}

engine::Node3D* StrategyGround::build_strategy_ground_layout_node(const std::string& name, const glm::dvec2& size,
                                                                  int lines, const std::vector<glm::vec3>& bases) {
    const std::vector<BoxRecord> boxes = append_strategy_map_boxes(size, lines);
    auto* layout = _ctx.tree->create<engine::MeshInstance3D>(name);
    layout->set_mesh(ColoredBoxMesh::build_mobile_colored_box_mesh(boxes));
    if (_ctx.materials != nullptr) layout->set_material_override(_ctx.materials->strategy_surface_material());
    // Lanes come from the plateau positions, not from the bases passed in.
    const std::vector<LaneSegment> lanes = PlateauModel::strategy_lane_segments(size, _model.plateau_world_positions());
    _meshes.add_organic_lane_paths(layout, lanes);
    _plots.add_organic_base_clearings(layout, bases, true);
    _meshes.add_organic_base_hills(layout);
    _plots.add_empty_plateau_composition(layout, bases);
    _plots.add_organic_hill_dressing(layout);
    _field.add_open_field_dressing(layout, bases);

    I valid_bases = 0;
    // Counts the same points that the signature keeps. The metadata below multiplies this number
    // instead of measuring what the helpers built: 3 finite bases are reported as 6 rocks and 15
    // forest props. A change to what a helper places therefore has to be matched in these factors.
    for (const glm::vec3& p : bases) valid_bases += finite_point(p) ? 1 : 0;
    // Sees only the boxes made above, not geometry added by the helpers.
    const auto count = [&](const char* role) {
        return static_cast<I>(ColoredBoxMesh::strategy_box_role_count(boxes, role));
    };
    layout->set_meta("strategy_village_layout_box_count", static_cast<I>(boxes.size()));
    for (const char* key : {"strategy_village_compound_count", "strategy_village_base_dirt_plot_count",
                            "strategy_village_base_dirt_plot_border_count", "strategy_village_organic_clearing_count",
                            "strategy_village_resource_gold_prop_count", "strategy_village_resource_wood_prop_count"}) {
        layout->set_meta(key, valid_bases);
    }
    layout->set_meta("strategy_village_resource_shadow_count", 2 * valid_bases);
    layout->set_meta("strategy_village_rock_prop_count", 2 * valid_bases);
    layout->set_meta("strategy_village_forest_prop_count", 5 * valid_bases);
    layout->set_meta("strategy_village_path_route_count", static_cast<I>(lanes.size()));
    layout->set_meta("strategy_village_grass_seam_count", count("grass_seam"));
    layout->set_meta("strategy_village_cliff_edge_count", count("terrain_cliff"));
    // append_strategy_map_boxes gives no box any of these roles, so these entries come out as 0
    // while their keys stay present in the metadata.
    const char* zero_roles[][2] = {{"strategy_village_grass_patch_count", "grass_patch"},
                                   {"strategy_village_path_edge_count", "path_edge"},
                                   {"strategy_village_base_dirt_mottle_count", "base_dirt_mottle"},
                                   {"strategy_village_wall_cap_count", "compound_wall_cap"},
                                   {"strategy_village_barricade_slot_count", "barricade_slot_pad"},
                                   {"strategy_village_barricade_slot_post_count", "barricade_slot_post"},
                                   {"strategy_village_plaza_curb_count", "plaza_curb"},
                                   {"strategy_village_grass_tuft_count", "grass_tuft"}};
    for (const auto& pair : zero_roles) layout->set_meta(pair[0], count(pair[1]));
    layout->set_meta("strategy_village_plateau_count", static_cast<I>(_model.plateau_count()));
    layout->set_meta("strategy_village_empty_plot_count", static_cast<I>(_model.empty_plateau_count(bases)));
    layout->set_meta("strategy_village_plateau_ramp_count", engine::MetaValue(I{0}));
    layout->set_meta("strategy_village_hill_shape", "faceted_fortified_cliff_plateau_v5");
    layout->set_meta("strategy_village_lane_shape", "tapered_organic_gate_approach_v2");
    layout->set_meta("strategy_village_hill_collision", "radial_cliff_four_barricade_gates");
    // Derived from the bases themselves, even when rebuild_strategy_ground_layout was handed a
    // ready signature.
    layout->set_meta("strategy_village_base_layout_signature", base_layout_signature_from_world_positions(bases));
    layout->set_meta("strategy_village_surface_asset_pass", std::string(TERRAIN_SURFACE_ASSET_PASS));
    layout->set_meta("strategy_village_grass_surface_source", "assets/original/terrain/grass_tile_v3.png");
    layout->set_meta("strategy_village_mobile_surface_source", "assets/original/terrain/mobile_grass_tile_v3.png");
    layout->set_meta("strategy_village_dirt_plot_surface_source", "assets/original/terrain/packed_dirt_tile_v3.png");
    layout->set_meta("strategy_village_dirt_mottle_surface_source", "assets/original/terrain/packed_dirt_tile_v3.png");
    layout->set_meta("strategy_village_resource_prop_style", "concept_matched_blender_environment_2026_v1");
    return layout;
}

void StrategyGround::maybe_refresh_strategy_ground_layout(const Json& snapshot) {
    if (_ctx.world == nullptr || _ctx.world->world_root() == nullptr) return;
    if (_ctx.terrain != nullptr && _ctx.terrain->uses_authored_foundry_arena(_model.map_world_size())) return;
    const std::vector<glm::vec3> points = snapshot_base_world_positions(snapshot);
    // A snapshot without bases keeps the current layout instead of stripping it.
    if (points.empty()) return;
    const std::string signature = base_layout_signature_from_world_positions(points);
    if (signature == _strategy_ground_layout_signature) return;
    rebuild_strategy_ground_layout(points, signature);
}

void StrategyGround::rebuild_strategy_ground_layout(const std::vector<glm::vec3>& points, const std::string& signature) {
    engine::Node3D* root = _ctx.world != nullptr ? _ctx.world->world_root() : nullptr;
    if (root == nullptr) return;
    // Both names are looked up, so a layout built in the other mode is removed too. The ground
    // plane is left in place.
    for (const std::string_view name : {DESKTOP_LAYOUT_NAME, MOBILE_LAYOUT_NAME}) {
        if (engine::Node3D* old = root->get_child_by_name(name)) {
            // Detached before it is freed, so the root is not left holding a dead node.
            root->remove_child(old);
            _ctx.tree->free_node(old);
        }
    }
    const bool mobile = _ctx.mobile_performance_mode;
    engine::Node3D* layout = build_strategy_ground_layout_node(
        std::string(mobile ? MOBILE_LAYOUT_NAME : DESKTOP_LAYOUT_NAME), _model.map_world_size(),
        mobile ? MOBILE_GROUND_GRID_LINES : DESKTOP_GROUND_GRID_LINES, points);
    root->add_child(layout);
    // Callers may omit the signature; storing one either way lets the next refresh compare against
    // this layout.
    _strategy_ground_layout_signature =
        signature.empty() ? base_layout_signature_from_world_positions(points) : signature;
    // Only the new layout is passed here; the first build passes the whole root, plane included.
    BattlefieldWorld::apply_mobile_geometry_budget(layout, mobile);
}

}  // namespace qv
