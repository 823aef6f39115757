#pragma once
// The mobile smoke and playable report: one flat dictionary of 368 keys that
// automated device runs read after "KVX_SMOKE_READY", "KVX_SMOKE_FAIL" or
// "KVX_PLAYABLE_READY". The scene counts what its battlefield holds into a
// plain record (MobileSmokeFacts); this class only judges: it adds the
// constants, copies the sub-reports' keys and works out the checks and the
// two verdicts, "ok" and "mobile_android_playable_budget_ok".
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

struct MobileSmokeFacts {
    // Switches and the scene's mobile state.
    bool mobile_performance_mode = false;
    bool mobile_web_client_detected = false;
    bool mobile_android_runtime_budget_enabled = false;
    bool mobile_smoke_unit_lod_stress_enabled = false;
    bool mobile_startup_pressure_enabled = false;
    bool mobile_smoke_report_enabled = false;
    bool mobile_playable_report_enabled = false;
    bool mobile_report_checks_enabled = false;
    std::int64_t pressure_tier = 0;
    std::int64_t pressure_changed_count = 0;
    double smoothed_fps = 0.0;
    std::int64_t current_max_visible_units = 24;
    std::int64_t current_max_animated_units = 16;
    double current_unit_visible_radius_mu = 14000.0;
    double current_unit_animated_radius_mu = 9000.0;
    double current_base_glb_visible_radius_mu = 12000.0;
    double current_render_scale = 1.0;
    std::int64_t engine_max_fps = 0;

    // The local host, when the scene's host is one.
    struct LocalHost {
        std::int64_t max_ticks_per_advance = -1;
        bool drops_catchup = false;
        std::int64_t dropped_catchup_frames = 0;
        double dropped_catchup_ms = 0.0;
        bool compact_snapshots = false;
        // Ticks run on the worker pool; the mean measured cost of one tick.
        bool threaded_simulation = false;
        double mean_tick_cost_ms = 0.0;
    };
    std::optional<LocalHost> local_host;
    // The camera's far distance; none without a camera.
    std::optional<double> camera_far;

    // Sub-reports, read key by key (absent keys take their defaults).
    Json render = Json::object();
    Json ground = Json::object();
    Json hud = Json::object();
    // The HUD's own compact flag, read when its report lacks one; none without a HUD.
    std::optional<bool> hud_compact_property;
    // The HUD feed's counters (its "report").
    Json hud_feed = Json::object();
    std::int64_t quick_order_auto_select_count = 0;
    std::int64_t selected_unit_ids = 0;
    std::int64_t cache_invalidation_skip_count = 0;
    std::int64_t cache_frame_gate_skip_count = 0;

    // The latest snapshot's payload.
    bool snapshot_compact_unit_flag = false;
    bool snapshot_compact_visual_flag = false;
    std::int64_t unit_payload_max_keys = 0;
    std::int64_t player_payload_max_keys = 0;
    std::int64_t base_payload_max_keys = 0;
    std::int64_t barricade_payload_max_keys = 0;

    // The stress scene's metas on the scene node ("mobile_smoke_..." entries).
    Json stress = Json::object();
    // The garage marker manifest: "layer", "marker_count", "faction_count".
    Json marker_manifest = Json::object();

    // What the unit, base and structure passes and the scene counters counted,
    // under the report's key names; an absent count is 0.
    Json counts = Json::object();
    // Faction sets of the passes by name (see MobileSmokeReport::FACTION_SETS).
    std::map<std::string, std::set<std::string>> factions;
    std::vector<std::string> missing_clip_names;

    void add(std::string_view key, std::int64_t by = 1);
    void add_faction(std::string_view set, const std::string& race);
    std::int64_t count(std::string_view key) const;
};

class MobileSmokeReport {
public:
    static constexpr std::size_t KEY_COUNT = 368;
    static const std::array<std::string_view, KEY_COUNT>& key_order();

    static constexpr std::array<std::string_view, 5> LAUNCH_FACTIONS = {"human", "dwarf", "elf", "orc", "devil"};
    static constexpr std::array<std::string_view, 9> MOBILE_SMOKE_REQUIRED_UNIT_CLIPS = {
        "idle", "walk", "run", "attack_melee", "build", "block", "hit", "death", "victory"};
    static constexpr std::int64_t MOBILE_TARGET_FPS = 60;
    static constexpr std::int64_t MOBILE_MAX_SIM_TICKS_PER_FRAME = 1;
    static constexpr double CAMERA_FAR_MOBILE = 280.0;
    static constexpr std::int64_t MOBILE_MAX_VISIBLE_UNITS = 24;
    static constexpr std::int64_t MOBILE_MAX_ANIMATED_UNITS = 16;
    static constexpr std::int64_t MOBILE_ANDROID_MAX_VISIBLE_UNITS = 24;
    static constexpr std::int64_t MOBILE_ANDROID_MAX_ANIMATED_UNITS = 16;
    static constexpr std::int64_t MOBILE_UNIT_LOD_STRESS_UNITS = 96;
    static constexpr std::int64_t MOBILE_STRUCTURE_AUTHORITY_STRESS_STRUCTURES = 16;
    static constexpr std::string_view BASE_ASSET_RENDER_CONTRACT = "single_concept_matched_kvx_2026_v1";
    static constexpr std::string_view STRUCTURE_AUTHORITY_CONTRACT = "single_kvx_2026_concept_blender_glb_v1";
    static constexpr std::string_view MOBILE_WEB_CLIENT_FORCE_SETTING = "drosk_my_peon/mobile_web_client_force";
    static constexpr std::string_view MOBILE_WEB_CLIENT_ENV = "KVX_FORCE_MOBILE_WEB_CLIENT";
    // A tick may cost at most its own interval on the worker pool.
    static constexpr double THREADED_TICK_BUDGET_MS = 100.0;

    // The report of the facts: exactly the keys of `key_order`.
    static Json build(const MobileSmokeFacts& facts);
    // Every key with its value, the report's own and the working ones the
    // checks read (such as the surviving stress structures).
    static Json values(const MobileSmokeFacts& facts);
};

}  // namespace qv
