#pragma once
// The rows of the isometric smoke report: the renderer-echo fields (what the
// canvas renderer reports, read under its key with a type and a default) and
// the 1043 report keys in report order, each with the expression that fills
// it. Expressions are those of SmokeExpression; names are the report's values.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qv {

enum class SmokeFieldType : std::uint8_t { Flag, Whole, Real, Text, List };

struct SmokeEchoField {
    std::string_view report_key;
    // The value's name for the terms: "canvas_" and the key less "mobile_isometric_".
    std::string_view name;
    std::string_view renderer_key;
    SmokeFieldType type;
    // Taken when the renderer leaves the key out or reports another type.
    std::string_view default_expr;
    // The group of fields it belongs to (8 unit budget ... 16 markers and zoom).
    int group;
    // While the Android budget is active the value is worked out anew, in
    // table order after every field is read; empty when the renderer's stands.
    std::string_view android_override;
};

struct SmokeReportKey {
    std::string_view key;
    SmokeFieldType type;
    std::string_view expr;
};

class IsometricSmokeFields {
public:
    static constexpr std::size_t KEY_COUNT = 1043;
    // The renderer-fed values whose names do not follow "canvas_" and the key
    // less "mobile_isometric_": the report's unit, base and barricade counts,
    // the 3D report's unit keys, the keyless faction counts, the feedback
    // counts and the values worked out for the verdicts.
    static constexpr std::array<std::string_view, 24> NAMES_OUTSIDE_PATTERN = {
        "unit_count", "drawable_unit_count", "base_count", "visible_base_count", "barricade_count",
        "moving_unit_count", "attacking_unit_count", "human_owned_peon_count", "normal_peon_count",
        "base_faction_count", "unit_faction_count", "human_owned_faction_count", "normal_peon_faction_count",
        "canvas_super_faction_count", "canvas_unit_draw_budget", "canvas_budget_hidden_unit_count",
        "canvas_super_unit_count", "canvas_hit_feedback_count", "canvas_destroy_feedback_count",
        "canvas_tower_shot_feedback_count", "canvas_expected_draw_detail_tier",
        "computed_canvas_draw_item_bound_count", "canvas_animation_cull_bounds_evidence_ok",
        "canvas_render_position_write_elision_proven"};
    static std::span<const SmokeEchoField> echo_fields();
    static std::span<const SmokeReportKey> report_keys();
};

}  // namespace qv
