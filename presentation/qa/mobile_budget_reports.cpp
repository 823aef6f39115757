/*
 * Measures a scene tree and returns the results as flat JSON objects of counts, flags and
 * settings. The report builders first write default values, then recursive passes over the tree
 * raise the counters in the same object. The ground report instead combines the name counters with
 * lookups of two named nodes and their metadata. The faction tests at the end read no scene and
 * only check a collection against a fixed list.
 */
#include "presentation/qa/mobile_budget_reports.hpp"

#include "engine/anim/animation_player.hpp"
#include "engine/anim/bone_attachment3d.hpp"
#include "engine/anim/skeleton3d.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/render/label3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/node3d.hpp"
#include "presentation/project_settings.hpp"
#include "presentation/units/unit_node_queries.hpp"

namespace qv {
namespace {

using I = std::int64_t;

// Visits a node before its children, in child order. A null root or child is skipped here, so
// visitors may use the pointer unchecked.
template <typename Visit>
void walk(const engine::Node3D* node, const Visit& visit) {
    if (node == nullptr) return;
    visit(node);
    for (const engine::Node3D* child : node->children()) walk(child, visit);
}

// Tests descendants only, not the root's own name, and returns the first match in depth-first
// order: a match deep under the first child wins over the second child itself.
const engine::Node3D* find_named(const engine::Node3D* root, std::string_view name) {
    if (root == nullptr) return nullptr;
    for (const engine::Node3D* child : root->children()) {
        if (child == nullptr) continue;
        if (child->name() == name) return child;
        if (const engine::Node3D* found = find_named(child, name)) return found;
    }
    return nullptr;
}

// A key not yet in the report counts from 0, so a collector doesn't depend on its caller having
// written that key.
void add(Json& report, const char* key, I by = 1) { report[key] = report.value(key, I{0}) + by; }

}  // namespace

Json MobileBudgetReports::render_budget_report(const engine::Node3D* scene_root, const RenderInputs& inputs) {
    const ProjectSettings empty;
    // Without settings the texts read as "" and the sizes as 0, so the stretch check below comes
    // out false.
    const ProjectSettings& settings = inputs.settings != nullptr ? *inputs.settings : empty;
    const std::string mode = settings.get_string(STRETCH_MODE_SETTING);
    const std::string aspect = settings.get_string(STRETCH_ASPECT_SETTING);
    const I width = settings.get_int(VIEWPORT_WIDTH_SETTING);
    const I height = settings.get_int(VIEWPORT_HEIGHT_SETTING);
    Json report = Json::object();
    // Written up front so that a scene without lights or meshes still reports each key as 0. The
    // omni and spot counts stay 0, since the collector never raises them. This must come before
    // the collection, or it would wipe the counts.
    for (const char* key : {"directional_light_count", "omni_light_count", "spot_light_count", "shadowed_light_count",
                            "mobile_geometry_instance_count", "mobile_geometry_budgeted_count",
                            "mobile_geometry_shadow_off_count", "mobile_geometry_gi_disabled_count",
                            "mobile_geometry_budget_required_count", "mobile_geometry_budgeted_required_count",
                            "mobile_geometry_shadow_off_required_count", "mobile_geometry_gi_disabled_required_count"}) {
        report[key] = I{0};
    }
    report["mobile_render_scale"] = 1.0;
    report["mobile_render_scale_expected"] = inputs.render_scale_expected;
    report["mobile_render_scale_changed_count"] = inputs.render_scale_changed_count;
    // One differing entry is enough to fail: "canvas_items" and "expand" at 1280 by 800 gives
    // false. The raw values are reported below too, which shows the entry that differed.
    report["mobile_canvas_fixed_viewport_stretch_ok"] = mode == MOBILE_CANVAS_STRETCH_MODE &&
                                                        aspect == MOBILE_CANVAS_STRETCH_ASPECT &&
                                                        width == MOBILE_CANVAS_PROJECT_VIEWPORT_WIDTH &&
                                                        height == MOBILE_CANVAS_PROJECT_VIEWPORT_HEIGHT;
    report["mobile_canvas_fixed_viewport_stretch_method"] = std::string(MOBILE_CANVAS_FIXED_VIEWPORT_STRETCH_METHOD);
    report["mobile_canvas_stretch_mode"] = mode;
    report["mobile_canvas_stretch_aspect"] = aspect;
    report["mobile_canvas_project_viewport_width"] = width;
    report["mobile_canvas_project_viewport_height"] = height;
    report["mobile_canvas_project_viewport_pixel_count"] = width * height;
    // Here -1 means there is no view to read, which keeps it apart from 0, an existing view with
    // the feature off.
    report["mobile_viewport_msaa_3d"] = I{-1};
    report["mobile_viewport_screen_space_aa"] = I{-1};
    report["mobile_viewport_taa"] = false;
    report["mobile_viewport_debanding"] = false;
    if (inputs.view) {
        report["mobile_render_scale"] = inputs.view->render_scale;
        report["mobile_viewport_msaa_3d"] = inputs.view->msaa_3d;
        report["mobile_viewport_screen_space_aa"] = inputs.view->screen_space_aa;
        report["mobile_viewport_taa"] = inputs.view->taa;
        report["mobile_viewport_debanding"] = inputs.view->debanding;
    }
    collect_render_budget(scene_root, report, false);
    return report;
}

// Counts a node, then its children. The canonical mark passes down by value: once set it holds for
// the whole subtree but doesn't reach siblings. Meshes under it still enter the plain counts and
// are left out of the "required" ones. For example, an exempt node with three child meshes, beside
// one ordinary mesh, gives an instance count of 4 and a required count of 1.
void MobileBudgetReports::collect_render_budget(const engine::Node3D* node, Json& report, bool canonical_map) {
    if (node == nullptr) return;
    const bool canonical = canonical_map || node->meta_bool("terrain_runtime_asset_is_canonical_exact", false) ||
                           node->meta_bool("mobile_geometry_budget_exempt", false);
    // This engine's lights are all directional.
    if (const auto* light = dynamic_cast<const engine::DirectionalLight3D*>(node)) {
        add(report, "directional_light_count");
        if (light->shadow_enabled) add(report, "shadowed_light_count");
    }
    if (const auto* mesh = dynamic_cast<const engine::MeshInstance3D*>(node)) {
        const bool budgeted = mesh->meta_bool("mobile_geometry_budgeted", false);
        const bool shadow_off = mesh->cast_shadow == engine::ShadowCasting::off;
        const bool gi_off = mesh->gi_mode == engine::GiMode::disabled;
        add(report, "mobile_geometry_instance_count");
        if (budgeted) add(report, "mobile_geometry_budgeted_count");
        if (shadow_off) add(report, "mobile_geometry_shadow_off_count");
        if (gi_off) add(report, "mobile_geometry_gi_disabled_count");
        if (!canonical) {
            add(report, "mobile_geometry_budget_required_count");
            if (budgeted) add(report, "mobile_geometry_budgeted_required_count");
            if (shadow_off) add(report, "mobile_geometry_shadow_off_required_count");
            if (gi_off) add(report, "mobile_geometry_gi_disabled_required_count");
        }
    }
    for (const engine::Node3D* child : node->children()) collect_render_budget(child, report, canonical);
}

Json MobileBudgetReports::ground_budget_report(const engine::Node3D* scene_root) {
    // The -1 cuts stay when no ground is found, as 0 is a real result for a ground without
    // subdivisions.
    Json report = {{"ground_present", false}, {"ground_subdivide_width", I{-1}}, {"ground_subdivide_depth", I{-1}}};
    report["ground_cut_count"] = count_nodes_with_name_prefix(scene_root, "GrassCut");
    // No name can start with two of these prefixes, so the sum counts a node at most once.
    report["terrain_dressing_nodes"] = count_nodes_with_name_prefix(scene_root, "TerrainRock_") +
                                       count_nodes_with_name_prefix(scene_root, "TerrainBush_") +
                                       count_nodes_with_name_prefix(scene_root, "EdgeTree");
    const engine::Node3D* layout = find_named(scene_root, "StrategyVillageGroundLayout");
    if (layout != nullptr && layout->meta_bool("terrain_runtime_asset_is_canonical_exact", false)) {
        report["ground_present"] = true;
        report["ground_subdivide_width"] = I{0};
        report["ground_subdivide_depth"] = I{0};
    }
    // The plane ground records its cuts when it is built (a mesh keeps no shape).
    const auto* plane = dynamic_cast<const engine::MeshInstance3D*>(find_named(scene_root, "GrassArena"));
    // Runs after the layout check, so a plane that qualifies replaces the layout's zeros. Only the
    // first node of that name is considered; if it isn't a mesh instance, the cast gives null and
    // the earlier values stand.
    if (plane != nullptr && plane->mesh() != nullptr && plane->has_meta("terrain_subdivisions")) {
        // The single count stands in for a missing axis: subdivisions 8 with width 12 and no depth
        // reports 12 by 8.
        const I cuts = plane->meta_int("terrain_subdivisions", 0);
        report["ground_present"] = true;
        report["ground_subdivide_width"] = plane->meta_int("terrain_subdivide_width", cuts);
        report["ground_subdivide_depth"] = plane->meta_int("terrain_subdivide_depth", cuts);
    }
    return report;
}

// The tree count is part of the result but stays 0, because the collector has no matching node
// type.
Json MobileBudgetReports::cpu_node_report(const engine::Node3D* node) {
    Json report = {{"nodes", I{0}}, {"skeletons", I{0}}, {"animation_players", I{0}}, {"animation_trees", I{0}},
                   {"bone_attachments", I{0}}};
    collect_cpu_nodes(node, report);
    return report;
}

// Adds to what the report already holds, so calls on several subtrees give a total. The type tests
// are independent of each other, and "nodes" also includes nodes that match none of them.
void MobileBudgetReports::collect_cpu_nodes(const engine::Node3D* node, Json& report) {
    walk(node, [&report](const engine::Node3D* n) {
        add(report, "nodes");
        if (dynamic_cast<const engine::Skeleton3D*>(n) != nullptr) add(report, "skeletons");
        // This engine blends inside its animation player; it has no separate blend-tree node.
        if (dynamic_cast<const engine::AnimationPlayer*>(n) != nullptr) add(report, "animation_players");
        if (dynamic_cast<const engine::BoneAttachment3D*>(n) != nullptr) add(report, "bone_attachments");
    });
}

// Needs the exact name and includes the root; a null root gives 0.
std::int64_t MobileBudgetReports::count_nodes_named(const engine::Node3D* root, std::string_view name) {
    I count = 0;
    walk(root, [&](const engine::Node3D* n) { count += n->name() == name ? 1 : 0; });
    return count;
}

std::int64_t MobileBudgetReports::count_nodes_with_name_prefix(const engine::Node3D* root, std::string_view prefix) {
    I count = 0;
    // For a name shorter than the prefix, substr returns the whole name, so "Grass" is compared
    // with "GrassCut" and fails without reading past the end. An empty prefix matches every node.
    walk(root, [&](const engine::Node3D* n) { count += std::string_view(n->name()).substr(0, prefix.size()) == prefix; });
    return count;
}

std::int64_t MobileBudgetReports::count_nodes_with_meta(const engine::Node3D* root, std::string_view meta) {
    I count = 0;
    // Presence is what counts: an entry holding false is counted as well.
    walk(root, [&](const engine::Node3D* n) { count += n->has_meta(meta) ? 1 : 0; });
    return count;
}

std::string MobileBudgetReports::source_node_name(const engine::Node3D* node) {
    return node != nullptr ? UnitNodeQueries::source_node_name(node) : std::string();
}

bool MobileBudgetReports::has_node_name_fragment(const engine::Node3D* root, std::string_view fragment) {
    // An empty fragment must be turned away here, as find would report it at position 0 of any
    // name.
    if (root == nullptr || fragment.empty()) return false;
    if (root->name().find(fragment) != std::string::npos) return true;
    // Both names are tried because the source name may differ from the node's current one. The
    // search stops at the first hit.
    if (source_node_name(root).find(fragment) != std::string::npos) return true;
    for (const engine::Node3D* child : root->children()) {
        if (has_node_name_fragment(child, fragment)) return true;
    }
    return false;
}

// Looks at keys only, so a faction mapped to 0 or null still counts as covered. Further keys do no
// harm, but one missing faction gives false.
bool MobileBudgetReports::dictionary_has_launch_factions(const Json& dictionary) {
    if (!dictionary.is_object()) return false;
    for (std::string_view faction : LAUNCH_FACTIONS) {
        if (!dictionary.contains(std::string(faction))) return false;
    }
    return true;
}

// The same rule for a set: extra names are allowed, and an empty set fails on the first faction.
bool MobileBudgetReports::set_has_launch_factions(const std::set<std::string>& factions) {
    for (std::string_view faction : LAUNCH_FACTIONS) {
        if (factions.count(std::string(faction)) == 0) return false;
    }
    return true;
}

}  // namespace qv
