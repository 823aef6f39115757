#pragma once
// The device smoke report of the isometric canvas mode: one dictionary of
// 1043 keys that tells what the canvas renderer and the match scene did this
// frame and whether the mode met its phone budgets. The mode is held off, so
// the scene never builds it in play; `build` is a pure function of what the
// scene collected, so the report stays complete and testable.
//
// Four verdicts: "mobile_isometric_model_ok" (the renderer's model style and
// caches), the stress verdict (the unit-LOD stress scene), the Android
// playable verdict "mobile_android_playable_budget_ok" and the general one;
// "ok" is the playable verdict under the Android budget, the stress verdict in
// the stress scene, else the general one. Each verdict is the conjunction of
// the term rows that name it (`terms`), tested over the final field values.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "presentation/isometric/isometric_canvas_mode.hpp"
#include "presentation/isometric/isometric_draw_budgets.hpp"
#include "presentation/qa/mobile_smoke_report.hpp"

namespace qv {

struct IsometricSmokeInputs {
    bool isometric_mode = false;
    IsometricModes modes;

    // The renderer's presentation report and drawn snapshot; both empty without one.
    bool renderer_present = false;
    Json renderer_report = Json::object();
    Json renderer_snapshot = Json::object();

    Json hud = Json::object();
    // The HUD's own compact flag, read when its report lacks one; none without a HUD.
    std::optional<bool> hud_compact_property;
    Json render = Json::object();

    // The host figures the 3D smoke report reads as well.
    using LocalHost = MobileSmokeFacts::LocalHost;
    // Only when the scene's host is a local one.
    std::optional<LocalHost> local_host;

    Json latest_snapshot = Json::object();

    bool world_root_exists = false;
    bool world_visible = false;
    bool world_processing = false;
    bool viewport_exists = false;
    bool viewport_3d_disabled = false;
    std::int64_t structure_root_child_count = 0;
    std::int64_t unit_root_child_count = 0;

    std::int64_t engine_max_fps = 0;
    std::vector<std::uint32_t> selected_unit_ids;

    // The scene's members and counters the rows name ("_camera_zoom",
    // "_mobile_isometric_budget_unit_scan_count", ...); an absent one reads 0.
    Json scene = Json::object();
};

class IsometricSmokeReport {
public:
    // The phone targets of the 3D smoke report hold here too.
    static constexpr std::int64_t MOBILE_TARGET_FPS = MobileSmokeReport::MOBILE_TARGET_FPS;
    static constexpr std::int64_t MOBILE_MAX_SIM_TICKS_PER_FRAME = MobileSmokeReport::MOBILE_MAX_SIM_TICKS_PER_FRAME;
    static constexpr std::int64_t MOBILE_COMPACT_UNIT_SNAPSHOT_MAX_KEYS = 21;
    static constexpr std::int64_t MOBILE_COMPACT_PLAYER_SNAPSHOT_MAX_KEYS = 34;
    static constexpr std::int64_t MOBILE_COMPACT_BASE_SNAPSHOT_MAX_KEYS = 9;
    static constexpr std::int64_t MOBILE_COMPACT_BARRICADE_SNAPSHOT_MAX_KEYS = 15;
    static constexpr std::int64_t MOBILE_SMOKE_UNIT_LOD_STRESS_UNITS = MobileSmokeReport::MOBILE_UNIT_LOD_STRESS_UNITS;
    static constexpr double MOBILE_HUD_SAFE_CHROME_MIN_MARGIN_PX = 6.0;

    // Verdict bits of a term row.
    static constexpr std::uint8_t GENERAL = 1;
    static constexpr std::uint8_t STRESS = 2;
    static constexpr std::uint8_t PLAYABLE = 4;
    static constexpr std::uint8_t MODEL = 8;

    struct Term {
        std::string_view expr;
        std::uint8_t verdicts;
    };
    struct TermTable {
        std::string_view name;
        std::span<const Term> terms;
    };
    struct DebugFlag {
        std::string_view flag;
        std::string_view test;
    };

    // The term tables by group: "assembly", "unit_budget", ...
    static std::span<const TermTable> terms();
    static std::span<const DebugFlag> debug_flags();

    struct TermRef {
        std::size_t table;
        std::size_t row;
        friend bool operator==(const TermRef&, const TermRef&) = default;
    };
    // The term rows that do not hold for `inputs`: which requirement a failing
    // verdict missed.
    static std::vector<TermRef> failing_terms(const IsometricSmokeInputs& inputs,
                                              const Json& value_overrides = Json::object());

    // The report, keys in report order.
    static OrderedJson build(const IsometricSmokeInputs& inputs);
    // `build` with some values replaced after the fields are read and before
    // any verdict: how tests break one term at a time.
    static OrderedJson build(const IsometricSmokeInputs& inputs, const Json& value_overrides);

    // Step one of the report on the scene's canvas mode: with a renderer, the
    // structure budget and unit clamp configured, a zero-second advance and
    // the renderer's report and snapshot taken into `inputs`.
    static void collect_renderer(IsometricCanvasMode& mode, const IsometricCanvasMode::SceneState& state,
                                 const Json& latest_snapshot, IsometricSmokeInputs& inputs);
};

}  // namespace qv
