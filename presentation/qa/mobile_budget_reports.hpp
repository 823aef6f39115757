#pragma once
// The budget measurements the mobile smoke report reads: the render report
// (lights, drawable geometry and its budget marks, render scale, canvas
// stretch settings, view anti-aliasing), the ground report (the ground mesh
// and its dressing), the CPU node report of a subtree, and the node counters
// and faction-coverage test the report uses many times. Every walk covers
// the root and its whole subtree, depth first; none changes the scene.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {
namespace engine {
class Node3D;
}
class ProjectSettings;

class MobileBudgetReports {
public:
    static constexpr std::string_view MOBILE_CANVAS_FIXED_VIEWPORT_STRETCH_METHOD = "fixed_viewport_canvas_scale_v1";
    static constexpr std::string_view MOBILE_CANVAS_STRETCH_MODE = "canvas_items";
    static constexpr std::string_view MOBILE_CANVAS_STRETCH_ASPECT = "expand";
    static constexpr std::int64_t MOBILE_CANVAS_PROJECT_VIEWPORT_WIDTH = 1280;
    static constexpr std::int64_t MOBILE_CANVAS_PROJECT_VIEWPORT_HEIGHT = 720;
    // The project's display entries the stretch check reads.
    static constexpr std::string_view STRETCH_MODE_SETTING = "display/stretch_mode";
    static constexpr std::string_view STRETCH_ASPECT_SETTING = "display/stretch_aspect";
    static constexpr std::string_view VIEWPORT_WIDTH_SETTING = "display/viewport_width";
    static constexpr std::string_view VIEWPORT_HEIGHT_SETTING = "display/viewport_height";
    static constexpr std::array<std::string_view, 5> LAUNCH_FACTIONS = {"human", "dwarf", "elf", "orc", "devil"};

    // What the view currently applies; the codes are 0 for off.
    struct ViewState {
        double render_scale = 1.0;
        std::int64_t msaa_3d = 0;
        std::int64_t screen_space_aa = 0;
        bool taa = false;
        bool debanding = false;
    };
    struct RenderInputs {
        double render_scale_expected = 1.0;
        std::int64_t render_scale_changed_count = 0;
        // None: no project settings (every entry unset).
        const ProjectSettings* settings = nullptr;
        // None: the scene has no view.
        std::optional<ViewState> view;
    };

    static Json render_budget_report(const engine::Node3D* scene_root, const RenderInputs& inputs);
    // Adds the node's and its subtree's light and geometry counts.
    static void collect_render_budget(const engine::Node3D* node, Json& report, bool canonical_map = false);
    static Json ground_budget_report(const engine::Node3D* scene_root);
    static Json cpu_node_report(const engine::Node3D* node);
    static void collect_cpu_nodes(const engine::Node3D* node, Json& report);

    static std::int64_t count_nodes_named(const engine::Node3D* root, std::string_view name);
    static std::int64_t count_nodes_with_name_prefix(const engine::Node3D* root, std::string_view prefix);
    static std::int64_t count_nodes_with_meta(const engine::Node3D* root, std::string_view meta);
    // The node's name or source name holds the fragment, or a descendant's does.
    static bool has_node_name_fragment(const engine::Node3D* root, std::string_view fragment);
    // The "source_node_name" meta when not empty, else the name.
    static std::string source_node_name(const engine::Node3D* node);
    static bool dictionary_has_launch_factions(const Json& dictionary);
    static bool set_has_launch_factions(const std::set<std::string>& factions);
};

}  // namespace qv
