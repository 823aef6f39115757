#pragma once
// The deterministic match engine. It owns one `MatchState` and advances it by
// exactly one 100 ms tick per call of `tick`, running the phases in a fixed
// order, one private function per phase. No timer, thread or I/O: given the
// same configuration and the same commands between the same ticks it reaches
// the same state on every platform.
//
// Everything the engine holds besides `state` is either rebuilt during each
// tick before use (caches, indexes) or never influences the rules (profiling
// accumulators, debug traces), so an engine restored from a stored state
// continues exactly as the one that stored it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_text.hpp"
#include "sim/balance.hpp"
#include "sim/commands.hpp"
#include "sim/content/base_package_config.hpp"
#include "sim/content/ruleset_config.hpp"
#include "sim/match_config.hpp"
#include "sim/match_state.hpp"

namespace qv {

class SimMatch {
public:
    // Version names of the fair contract's rules; written into contract
    // descriptions by the balance tools, never read by the engine.
    static constexpr std::string_view FAIR_INITIATIVE_CONTRACT = "preinitiative_status_local_structure_proc_v3";
    static constexpr std::string_view FAIR_SPAWN_PLACEMENT_CONTRACT = "reflection_neutral_spawn_v2";
    static constexpr std::string_view FAIR_NAVIGATION_VARIATION_CONTRACT = "reflection_neutral_navigation_v2";

    // A ring of radius 1500 mu at 45 degree steps.
    static constexpr std::array<MuOffset, 8> SPAWN_OFFSETS = {{
        {1500, 0},
        {1061, 1061},
        {0, 1500},
        {-1061, 1061},
        {-1500, 0},
        {-1061, -1061},
        {0, -1500},
        {1061, -1061},
    }};
    static constexpr std::int64_t SPAWN_ANCHOR_SCATTER_MU = 220;
    static constexpr std::int64_t PATH_DETOUR_CLEARANCE_MU = Balance::BARRICADE_INTERCEPT_RADIUS_MU + 450;
    static constexpr std::int64_t PLOT_GATE_CLEARANCE_MU = Balance::BASE_PLOT_APPROACH_CLEARANCE_MU;
    static constexpr std::int64_t PLOT_PASS_THROUGH_CLEARANCE_MU = PLOT_GATE_CLEARANCE_MU;
    static constexpr std::int64_t HOME_DEFENSE_RADIUS_MU =
        Balance::BARRICADE_ENTRANCE_DISTANCE_MU + Balance::BARRICADE_TOWER_RANGE_MU;
    static constexpr std::int64_t SEMI_AUTO_IDLE_HOLD_TICKS = 5 * Balance::TICK_RATE;
    static constexpr std::int64_t UNIT_SPATIAL_CELL_MU = Balance::BARRICADE_TOWER_RANGE_MU;

    // Holding "1" when an engine is made keeps that engine off the native spatial index.
    static constexpr const char* DISABLE_NATIVE_SPATIAL_ENV = "QUORV_VELKANE_DISABLE_NATIVE_SPATIAL";

    // Names of the six timed phases of the profiled tick, in tick order.
    static constexpr std::string_view PHASE_COMMANDS_AND_STATS = "commands_and_stats";
    static constexpr std::string_view PHASE_ECONOMY_AND_SPAWN = "economy_and_spawn";
    static constexpr std::string_view PHASE_INDEXES_AND_POSITIONS = "indexes_and_positions";
    static constexpr std::string_view PHASE_BARRICADES = "barricades";
    static constexpr std::string_view PHASE_UNITS_AND_COMBAT = "units_and_combat";
    static constexpr std::string_view PHASE_RESOLUTION = "resolution";

    MatchState state;
    bool performance_profiling_enabled = false;
    // Keeps per-unit step and attack records in memory; never affects a result.
    bool debug_trace_enabled = DEBUG_BUILD;
    // Permits (never requires) the optional native spatial index.
    bool native_spatial_index_enabled = true;

    // An engine over an empty state; reads the native-index switch from the environment.
    SimMatch();

    // A new match at tick 0, seeded and furnished in the fixed order that
    // every replay relies on.
    static std::shared_ptr<SimMatch> create(const MatchConfig& config);
    // An engine that continues a stored state unchanged; nullptr when the
    // state breaks an invariant the engine relies on.
    static std::shared_ptr<SimMatch> from_state(MatchState state);

    // Advances one tick; does nothing once the match is over.
    void tick();

    // {"enabled", "native_spatial_index_active", "tick_count", "phases", "counters"}.
    Json performance_report() const;

    // ---- shared by the phases of the engine ----
    // True under the legacy contract; decided on the first call, then fixed
    // for the life of this engine object.
    bool _uses_legacy_roster_rng_contract() const;
    // Seed of the fair contract's roster pick for a race and spawn index.
    std::int64_t _stable_roster_spawn_seed(std::string_view race_id, std::int64_t spawn_index) const;
    // Width and height of the match's map in mu; (MAP_SIZE_MU, MAP_SIZE_MU) without a map.
    std::pair<std::int64_t, std::int64_t> _map_size_mu() const;
    // One garage tile per player: the map's packages, else the fallback table.
    static std::vector<Tile> _base_positions_for_config(const MatchConfig& config);
    static const BasePackageConfig* _base_package_for_config(const MatchConfig& config, std::int64_t player_id);

    // Profiling hooks. A phase records unconditionally (callers record only
    // while profiling is on); a count is added only while profiling is on.
    void _record_performance_phase(std::string_view phase_name, std::int64_t start_usec);
    void _record_performance_count(std::string_view counter_name, std::int64_t amount = 1);
    // The monotonic microsecond clock of profiling; never read by the rules.
    static std::int64_t _performance_clock_usec();

    // Eliminations and the end of the match: tick phases that the hosts also
    // call for forfeits and replay interventions.
    void _check_bases();
    void _check_win();

private:
#ifdef NDEBUG
    static constexpr bool DEBUG_BUILD = false;
#else
    static constexpr bool DEBUG_BUILD = true;
#endif

    enum class RuleContract : std::uint8_t { UNKNOWN, LEGACY, FAIR };

    struct PhaseTotals {
        std::string name;
        std::int64_t total_usec = 0;
        std::int64_t peak_usec = 0;
    };
    struct Counter {
        std::string name;
        std::int64_t value = 0;
    };
    // Last movement step of a unit in the current tick (debug builds only).
    struct StepTrace {
        std::int64_t unit_id = -1;
        std::int64_t from_x = 0;
        std::int64_t from_y = 0;
        std::int64_t to_x = 0;
        std::int64_t to_y = 0;
    };
    // Last attack of a unit (debug builds only).
    struct AttackTrace {
        std::int64_t unit_id = -1;
        std::int64_t tick = 0;
        std::int64_t target_id = -1;
        std::int64_t damage = 0;
    };

    // ---- creation ----
    void _seed_starting_barricades();
    void _seed_starting_towers();
    void _seed_starting_heroes();
    void _seed_starting_peons(const RulesetConfig* ruleset);

    // ---- restore ----
    // Rebuilds what the storing engine had already built lazily by this tick.
    void _prepare_restored_engine();

    // ---- the tick, phase by phase ----
    void _tick_phases();
    void _tick_profiled();
    void _apply_pending_commands();
    void _refresh_tick_unit_stat_cache();
    void _tick_traders();
    void _tick_spawning();
    void _rebuild_unit_index();
    void _tick_attack_waves();
    void _prepare_tick_unit_positions();
    void _clear_deferred_combat_actions();
    void _tick_barricades();
    void _tick_units();
    void _apply_deferred_combat_actions();
    void _resolve_deaths();
    void _resolve_barricade_deaths();

    // ---- plateau plots ----
    // Builds the plot table once; later calls return at once.
    void _ensure_plot_cache();

    // ---- native spatial index ----
    bool _native_spatial_index_present() const;

    // Commands accepted since the last tick, in submission order.
    std::vector<SimCommand> _pending_commands;
    mutable RuleContract _rule_contract = RuleContract::UNKNOWN;

    std::vector<PhaseTotals> _performance_phases;
    std::vector<Counter> _performance_counters;
    std::int64_t _performance_tick_count = 0;

    std::vector<StepTrace> _debug_step_traces;
    std::vector<AttackTrace> _debug_attack_traces;
};

}  // namespace qv
