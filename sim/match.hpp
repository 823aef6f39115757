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
#include "sim/match_map_memo.hpp"
#include "sim/match_profile.hpp"
#include "sim/attack_wave_scratch.hpp"
#include "sim/combat_memory.hpp"
#include "sim/fog_memo.hpp"
#include "sim/match_state.hpp"
#include "sim/mu_point.hpp"
#include "sim/plot_table.hpp"
#include "sim/route_blocker_memo.hpp"
#include "sim/routing_scratch.hpp"
#include "sim/strike_reach_memo.hpp"
#include "sim/structure_ref.hpp"
#include "sim/targeting_scratch.hpp"
#include "sim/hero_scratch.hpp"
#include "sim/hero_tower_reach.hpp"
#include "sim/tower_zone_memo.hpp"
#include "sim/unit_id_index.hpp"
#include "sim/unit_pass_modes.hpp"
#include "sim/tick_positions.hpp"
#include "sim/unit_spatial_grid.hpp"

namespace qv {

class SimMatch {
public:
    using MuPoint = qv::MuPoint;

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
    static constexpr std::int64_t UNIT_SPATIAL_CELL_MU = TickPositions::SPATIAL_CELL_MU;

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

    // {"enabled", "native_spatial_index_active", "tick_count", "phases", "counters"},
    // in this order, and the phases in the order each was first recorded.
    OrderedJson performance_report() const;

    // ---- shared by the phases of the engine ----
    // True under the legacy contract; decided on the first call, then fixed
    // for the life of this engine object.
    bool _uses_legacy_roster_rng_contract() const {
        // Inline: the innermost loops of every phase ask it.
        if (_rule_contract == RuleContract::UNKNOWN) {
            _decide_rule_contract();
        }
        return _rule_contract == RuleContract::LEGACY;
    }
    // Seed of the fair contract's roster pick for a race and spawn index.
    std::int64_t _stable_roster_spawn_seed(std::string_view race_id, std::int64_t spawn_index) const;
    // Width and height of the match's map in mu; (MAP_SIZE_MU, MAP_SIZE_MU) without a map.
    std::pair<std::int64_t, std::int64_t> _map_size_mu() const;
    // `map_config()` and `base_package_for_player` of the state's configuration,
    // the map looked up again only when the configuration's map id or player
    // count differ from the last lookup (the content registry never changes).
    const MapConfig* _match_map() const;
    const BasePackageConfig* _match_base_package(std::int64_t player_id) const;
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

    // ---- commands: validation and intake (public part) ----
    // Refusal reasons: part of the match protocol, shown to players and sent
    // back to clients. Acceptance is the empty text.
    static constexpr std::string_view REASON_MATCH_OVER = "match_over";
    static constexpr std::string_view REASON_UNKNOWN_PLAYER = "unknown_player";
    static constexpr std::string_view REASON_PLAYER_DEAD = "player_dead";
    static constexpr std::string_view REASON_UNKNOWN_UPGRADE = "unknown_upgrade";
    static constexpr std::string_view REASON_RETIRED_UPGRADE = "retired_upgrade";
    static constexpr std::string_view REASON_MAX_TIER = "max_tier";
    static constexpr std::string_view REASON_INSUFFICIENT_GOLD = "insufficient_gold";
    static constexpr std::string_view REASON_INSUFFICIENT_LUMBER = "insufficient_lumber";
    static constexpr std::string_view REASON_UNKNOWN_SLOT = "unknown_slot";
    static constexpr std::string_view REASON_SLOT_TAKEN = "slot_taken";
    static constexpr std::string_view REASON_NO_FREE_SLOT = "no_free_slot";
    static constexpr std::string_view REASON_BARRICADE_SLOT_CONTESTED = "barricade_slot_contested";
    static constexpr std::string_view REASON_SUPER_ALIVE = "super_alive";
    static constexpr std::string_view REASON_SUPER_NOT_READY = "super_not_ready";
    static constexpr std::string_view REASON_BASE_DESTROYED = "base_destroyed";
    static constexpr std::string_view REASON_FOOD_CAP = "food_cap";
    static constexpr std::string_view REASON_HERO_DEAD = "hero_dead";
    static constexpr std::string_view REASON_HERO_NO_UPGRADE = "hero_no_upgrade";
    static constexpr std::string_view REASON_HERO_ALL_UPGRADES_MAX = "hero_all_upgrades_max";
    static constexpr std::string_view REASON_NO_UNITS = "no_units";
    static constexpr std::string_view REASON_TOO_MANY_UNITS = "too_many_units";
    static constexpr std::string_view REASON_TARGET_OUT_OF_BOUNDS = "target_out_of_bounds";
    static constexpr std::string_view REASON_UNKNOWN_UNIT = "unknown_unit";
    static constexpr std::string_view REASON_NOT_OWNER = "not_owner";
    static constexpr std::string_view REASON_NOT_PEON = "not_peon";
    static constexpr std::string_view REASON_UNKNOWN_ORDER_KIND = "unknown_order_kind";
    static constexpr std::string_view REASON_UNKNOWN_TARGET = "unknown_target";
    static constexpr std::string_view REASON_FRIENDLY_TARGET = "friendly_target";
    static constexpr std::string_view REASON_UNKNOWN_CONTROL_MODE = "unknown_control_mode";
    static constexpr std::string_view REASON_UNKNOWN_COMMAND = "unknown_command";
    // Most entries one "order_units" command may list (repeats count).
    static constexpr std::size_t MAX_ORDER_UNIT_IDS = 40;

    // Why the command may not act on the current state, "" when it may. Reads
    // the state only; the view refers to one of the static REASON_ texts.
    // Payload values of the wrong kind read as the key's default.
    std::string_view validate(const SimCommand& command) const;
    // {"accepted": bool, "reason": text}. An accepted command waits for the
    // next tick, which validates it again and applies it; never changes the state.
    Json submit_command(const SimCommand& command);
    // Commands accepted and not yet applied.
    std::size_t pending_command_count() const { return _pending_commands.size(); }
    const std::vector<SimCommand>& pending_commands() const { return _pending_commands; }
    // Lowest barricade slot of the player that is free and not contested, or -1.
    std::int64_t _free_buildable_barricade_slot(std::int64_t pid) const;
    // A live hostile unit within the rebuild exclusion radius of barricade slot
    // `slot` (0..3); false for any other slot.
    bool _barricade_slot_contested(std::int64_t pid, std::int64_t slot) const;
    // The upgrade the player's next hero upgrade claim would raise, or "" when
    // none can (no player, or every rotation entry at its max tier).
    static std::string_view _next_hero_upgrade_id(const PlayerState* player);
    // Offset in mu of unit `index` of `count` in a move order's formation grid.
    static std::pair<std::int64_t, std::int64_t> _move_order_formation_offset(std::int64_t index,
                                                                              std::int64_t count);
    // ---- end commands (public part) ----

    // ---- spawning and seeding (public part) ----
    // Appends one army unit of the player: the next unit id, an archetype
    // picked from the race roster, the spawn point of the player's next spawn
    // index (the garage is used only when the base package has no anchors).
    // Checks neither food nor garage nor player state: callers do.
    void _spawn_unit(PlayerState& player, const BaseState& base);
    // Spawn point in mu: an anchor of the player's base package plus a small
    // scatter, else a ring entry around the garage. Army units pass their
    // spawn index; under the fair contract heroes pass -1 and supers -2,
    // under the legacy contract both pass their unit id.
    std::pair<std::int64_t, std::int64_t> _spawn_position_for_player(std::int64_t pid, const BaseState& base,
                                                                     std::int64_t spawn_index) const;
    // New structures with the next structure id, not yet in the list (the caller appends).
    BarricadeState _create_barricade(std::int64_t pid, std::int64_t slot, std::int64_t hp);
    BarricadeState _create_tower(std::int64_t pid, std::int64_t slot, std::int64_t hp);
    // Slot positions in mu: the package's authored tile, else the garage plus
    // the slot's fixed offset; clamped into the map. A slot outside 0..3
    // without an authored tile answers the garage position.
    std::pair<std::int64_t, std::int64_t> _barricade_position(std::int64_t pid, std::int64_t slot) const;
    std::pair<std::int64_t, std::int64_t> _tower_position(std::int64_t pid, std::int64_t slot) const;
    // ---- end spawning and seeding (public part) ----

    // ---- statuses, initiative and positions (public part) ----
    // What a unit may still do this tick after its status step.
    enum class UnitStatusOutcome : std::uint8_t {
        ACTS,     // alive and not stunned
        STUNNED,  // lost this turn to a stun
        DEAD,     // hp 0 or less: dead before the step or killed by its poison dose
    };
    // The status step of one unit: poison dose, stun countdown, (fair contract)
    // a retreating hero's safe recovery, attack cooldown. Under the legacy
    // contract the unit phase calls it at each unit's own turn; under the fair
    // contract `_prepare_current_unit_statuses` calls it for everyone first.
    UnitStatusOutcome _step_unit_status(UnitState& unit);
    // Fair contract: the status step of every unit in list order, before any
    // unit acts; records which units it stunned (read with `_unit_stunned_this_tick`).
    void _prepare_current_unit_statuses();
    // Whether the last `_prepare_current_unit_statuses` stunned the unit at
    // this index of `state.units`; false for any other index. Inline: the unit phase asks it per unit.
    bool _unit_stunned_this_tick(std::size_t unit_index) const {
        return unit_index < _positions.stunned_units.size() && _positions.stunned_units[unit_index] != 0;
    }

    // The owner index (0 .. owner_count - 1) that acts first this tick; 0 for
    // one owner or fewer and under the legacy contract.
    std::int64_t _current_initiative_start_owner(std::int64_t owner_count) const;
    // Indices into `state.units` (dead units included) / `state.barricades`
    // in acting order. Views into engine buffers, valid until the next call of
    // the same function; appending to the lists does not disturb the indices.
    std::span<const std::uint32_t> _units_in_current_initiative_order();
    std::span<const std::uint32_t> _barricades_in_current_initiative_order();

    // Fair contract: where the unit stood when positions were prepared (if it
    // was alive then); otherwise its current position; (0, 0) for no unit.
    // Inline for a unit of the list (the attacks of every tick ask it); the
    // rest takes the slow form.
    std::pair<std::int64_t, std::int64_t> _tick_position_for_unit(const UnitState* unit) const {
        // Addresses compared as integers: a pointer off the list compares in no order with it.
        const auto at = reinterpret_cast<std::uintptr_t>(unit);
        const auto first = reinterpret_cast<std::uintptr_t>(state.units.data());
        if (unit != nullptr && at >= first && at - first < state.units.size() * sizeof(UnitState)) {
            return _tick_position_at((at - first) / sizeof(UnitState));
        }
        return _tick_position_for_unit_off_list(unit);
    }
    std::pair<std::int64_t, std::int64_t> _tick_position_for_unit_off_list(const UnitState* unit) const;
    // The same for the unit at an index of `state.units` (0, 0 past the end);
    // the fast form for loops over near-point candidates, inline for the
    // common case of a list unchanged since the preparation.
    std::pair<std::int64_t, std::int64_t> _tick_position_at(std::size_t unit_index) const {
        if (unit_index < state.units.size() && unit_index < _positions.unit_ids.size() &&
            _positions.unit_ids[unit_index] == state.units[unit_index].id && !_uses_legacy_roster_rng_contract()) {
            if (_positions.unit_has_position[unit_index] != 0) {
                return _positions.unit_positions[unit_index];
            }
            return {state.units[unit_index].x, state.units[unit_index].y};
        }
        return _tick_position_at_slow(unit_index);
    }
    std::pair<std::int64_t, std::int64_t> _tick_position_at_slow(std::size_t unit_index) const;

    // Candidate indices into `state.units` near (x, y): every unit alive at the
    // preparation of positions whose position then lay in a cell the square of
    // half-side `radius` touches, rows ascending, cells ascending, unit-list
    // order within a cell; the whole unit list while the grid is empty.
    // `hostile_to_owner` may let an accelerated index drop friends; callers
    // always test distance, side and hp themselves. Iterate it directly:
    //   for (std::uint32_t i : _units_near_point(x, y, r)) { const UnitState& u = state.units[i]; ... }
    // Valid until the next preparation of positions (for the whole-list
    // answer, until units are added or removed; for a native index's answer,
    // until the next near-point query: finish the loop before asking again).
    UnitSpatialGrid::Candidates _units_near_point(std::int64_t x, std::int64_t y, std::int64_t radius,
                                                  std::int64_t hostile_to_owner = -1) const;

    // Key that settles a tie between equally near (or equally scored) targets:
    // the smaller wins, an equal key keeps the earlier candidate. 2147483647
    // for no unit; the unit id under the legacy contract; the navigation
    // identity hash mixed with the spawn tick under the fair contract.
    std::int64_t _unit_target_tie_key(const UnitState* unit) const;
    // The same for the unit at an index of `state.units` (2147483647 past the end).
    // Inline for a unit still at its index of the preparation (every target
    // search asks it per candidate); the rest takes the slow form.
    std::int64_t _unit_target_tie_key_at(std::size_t unit_index) const {
        if (unit_index < _positions.unit_tie_keys.size() && unit_index < state.units.size() &&
            _positions.unit_ids[unit_index] == state.units[unit_index].id && !_uses_legacy_roster_rng_contract()) {
            return _positions.unit_tie_keys[unit_index];
        }
        return _unit_target_tie_key_at_slow(unit_index);
    }
    std::int64_t _unit_target_tie_key_at_slow(std::size_t unit_index) const;
    // 31-bit hash of the unit's identity text (owner and unit id left out);
    // memoised per unit id. Shared by every rule keyed by unit identity.
    // Inline for a unit of the list still at its index of the preparation.
    std::int64_t _unit_navigation_identity_hash(const UnitState& unit) const {
        // Addresses compared as integers: a unit off the list compares in no order with it.
        const auto at = reinterpret_cast<std::uintptr_t>(&unit);
        const auto first = reinterpret_cast<std::uintptr_t>(state.units.data());
        if (at >= first && at - first < state.units.size() * sizeof(UnitState)) {
            const std::size_t index = (at - first) / sizeof(UnitState);
            if (index < _positions.unit_identity_hashes.size() && _positions.unit_ids[index] == unit.id) {
                return _positions.unit_identity_hashes[index];
            }
        }
        return _unit_navigation_identity_hash_slow(unit);
    }
    std::int64_t _unit_navigation_identity_hash_slow(const UnitState& unit) const;

    using TickHeroFormation = qv::TickHeroFormation;
    // The player's entry of this tick; nullptr outside the player list.
    const TickHeroFormation* _tick_hero_formation(std::int64_t pid) const;
    // ---- end statuses, initiative and positions (public part) ----

    // ---- decision ladder and movement (public part) ----
    // One step of at most `speed` mu toward (tx, ty), stopping `stop_distance_mu`
    // short; `d` is the caller's FixedMath::dist from the unit to the target.
    // The terrain routing may replace the goal (then the stop distance is 0);
    // a step blocked by terrain slides along an axis, or (fair contract) sideways.
    void _step_toward(UnitState& u, std::int64_t tx, std::int64_t ty, std::int64_t speed, std::int64_t d,
                      std::int64_t stop_distance_mu = Balance::UNIT_ATTACK_RANGE_MU,
                      bool allow_sealed_gate_target = false);
    // Fair-contract slide perpendicular to the way to the goal; whether the unit moved.
    bool _try_tangential_terrain_step(UnitState& u, std::int64_t goal_x, std::int64_t goal_y, std::int64_t speed);
    // `_step_toward`, first steering around a hostile barricade that blocks the way.
    void _step_toward_path(UnitState& u, std::int64_t tx, std::int64_t ty, std::int64_t speed, std::int64_t d,
                           std::int64_t stop_distance_mu = Balance::UNIT_ATTACK_RANGE_MU);
    // Progress of a move order: finishes it within MOVE_ORDER_ARRIVE_MU, else one step.
    void _move_to_order(UnitState& u, std::int64_t speed);
    // Strikes `v` when in reach with the cooldown at 0 (at once under the legacy
    // contract, deferred under the fair one), waits while the cooldown runs,
    // else steps toward it. A sealed plateau gate in between is attacked instead.
    void _move_or_attack_unit(UnitState& u, UnitState& v, std::int64_t dmg, std::int64_t speed);
    // First entry with that id in list order (dead ones included), or nullptr.
    UnitState* _find_unit_by_id(std::int64_t unit_id);
    const UnitState* _find_unit_by_id(std::int64_t unit_id) const;
    // Barricade or tower with that id (any hp), or nullptr.
    BarricadeState* _find_barricade_by_id(std::int64_t structure_id);
    const BarricadeState* _find_barricade_by_id(std::int64_t structure_id) const;

    // Terrain and route-blocker queries shared by movement, targeting and
    // combat (plateau plots, terrain routing and route blockers).
    // The immediate goal on the way to (tx, ty); updates the unit's route memory.
    std::pair<std::int64_t, std::int64_t> _terrain_route_target(UnitState& u, std::int64_t tx, std::int64_t ty,
                                                                bool allow_sealed_gate_target = false);
    // Whether terrain blocks the one-tick step from (fx, fy) to (tx, ty) for the owner.
    // Inline: a step asked again (units standing at their fight) is answered from the kept answers here.
    bool _terrain_blocks_step(std::int64_t owner_id, std::int64_t fx, std::int64_t fy, std::int64_t tx,
                              std::int64_t ty) {
        PlotTable::StepAnswer* kept = nullptr;
        if (_plots.built && !_plots.step_answers.empty()) {
            kept = &_plots.step_answers[PlotTable::step_answer_slot(fx, fy, tx, ty)];
            if (kept->known && kept->fx == fx && kept->fy == fy && kept->tx == tx && kept->ty == ty) {
                return kept->blocks;
            }
        }
        return _terrain_blocks_step_worked_out(owner_id, fx, fy, tx, ty, kept);
    }
    // The same, past the kept answers (`kept`: the step's slot, which holds another
    // step; nullptr before the table is built): works the step out and keeps an
    // answer that asked no seal.
    bool _terrain_blocks_step_worked_out(std::int64_t owner_id, std::int64_t fx, std::int64_t fy, std::int64_t tx,
                                         std::int64_t ty, PlotTable::StepAnswer* kept);
    // Its rules, worked out (the step test keeps the answers that asked no seal).
    bool _terrain_step_crosses_cliff(std::int64_t owner_id, std::int64_t fx, std::int64_t fy, std::int64_t tx,
                                     std::int64_t ty);
    // The hostile barricade blocking the way from the unit to the target point, or nullptr.
    BarricadeState* _blocking_barricade_for_route(const UnitState& u, std::int64_t target_x, std::int64_t target_y);
    // The hostile barricade sealing the plot boundary between unit and target, or nullptr.
    // Inline up to the masks: most ways cross no plot boundary at all.
    BarricadeState* _sealed_plot_gate_for_crossing(const UnitState& u, std::int64_t target_x, std::int64_t target_y,
                                                   std::int64_t known_from_mask = -1,
                                                   std::int64_t known_target_mask = -1) {
        if (!_plots.built) {
            return _sealed_plot_gate_across(u, target_x, target_y, known_from_mask, known_target_mask);
        }
        const std::int64_t from_mask = known_from_mask >= 0 ? known_from_mask : _plot_inside_mask_for_position(u.x, u.y);
        const std::int64_t to_mask =
            known_target_mask >= 0 ? known_target_mask : _plot_inside_mask_for_position(target_x, target_y);
        return from_mask == to_mask ? nullptr : _sealed_plot_gate_across(u, target_x, target_y, from_mask, to_mask);
    }
    BarricadeState* _sealed_plot_gate_across(const UnitState& u, std::int64_t target_x, std::int64_t target_y,
                                             std::int64_t known_from_mask, std::int64_t known_target_mask);
    // The point to pass a blocking barricade on the way from start to target.
    std::pair<std::int64_t, std::int64_t> _detour_waypoint_around_blocker(std::int64_t owner_id, std::int64_t start_x,
                                                                          std::int64_t start_y, std::int64_t target_x,
                                                                          std::int64_t target_y,
                                                                          const BarricadeState& blocker,
                                                                          std::int64_t unit_id = 0);
    // ---- end decision ladder and movement (public part) ----

    // ---- target acquisition (public part) ----
    // An enemy structure a unit goes for (sim/structure_ref.hpp).
    using StructureRef = qv::StructureRef;
    // ---- end target acquisition (public part) ----

    // ---- unit and structure combat (public part) ----
    // Roll constants of the combat procs: they keep the rolls of one attack
    // apart from each other under the fair contract.
    static constexpr std::uint32_t PROC_EVASION = 3585;
    static constexpr std::uint32_t PROC_CRIT = 3073;
    static constexpr std::uint32_t PROC_STUN = 1393;
    static constexpr std::uint32_t PROC_SHIELD_BLOCK = 1457;
    static constexpr std::uint32_t PROC_POISON = 2561;
    static constexpr std::uint32_t PROC_PULVERIZE = 2839;
    static constexpr std::uint32_t PROC_REFLECT = 3703;
    static constexpr std::uint32_t PROC_STRUCTURE_CRIT = 3153;
    static constexpr std::string_view HOOK_ON_HIT_STEAL = "on_hit_steal";
    static constexpr std::string_view HOOK_ON_KILL_BONUS = "on_kill_bonus";

    // One hit of the fair contract queued for after the unit pass (sim/combat_memory.hpp).
    using DeferredCombatAction = qv::DeferredCombatAction;

    // One landed attack of unit u on unit v with u's damage stat: evasion,
    // crit, stun, armour, shield block, damage and credit, on-hit hook,
    // poison, pulverize, reflect, in that order. A super target only loses
    // its poison and stun.
    void _attack_unit(UnitState& u, UnitState& v, std::int64_t dmg);
    // No poison left, no source.
    static void _clear_unit_poison(UnitState& unit);
    // Whether a proc fires. Chance <= 0 never rolls; the legacy contract draws
    // once from the match generator, the fair one rolls a fresh generator
    // seeded from the seed, the attack count and the identities (and `key`).
    bool _combat_proc_chance(const UnitState& attacker, const UnitState* defender, std::int64_t percent,
                             std::uint32_t constant, std::string_view key = {});
    // The hash with the unit's identity text folded in; unchanged for no unit.
    std::uint32_t _mix_proc_identity(std::uint32_t h, const UnitState* unit) const;
    // Area damage around the centre's position; the number of units damaged.
    std::int64_t _apply_pulverize(UnitState& u, const UnitState& center);
    // The player's race modifiers under this match's configuration (the
    // legacy pre-hero table where the contract calls for it).
    const RaceConfig::ModifierSet& _race_modifiers(std::int64_t pid) const;
    // The player's race hooks (empty without a race record) and one hook by
    // kind (nullptr when the race has none).
    const std::vector<RaceConfig::ResourceHook>& _race_resource_hooks(std::int64_t pid) const;
    const RaceConfig::ResourceHook* _resource_hook(std::int64_t pid, std::string_view hook_id) const;
    // The attacker's race steal on a landed hit.
    void _apply_on_hit_resource_hooks(const UnitState& attacker, const UnitState& victim);
    // The killer's race bonus for a dead unit; called by death resolution
    // after the kill count and bounty. Either may be null (nothing happens).
    void _grant_on_kill_resource_hooks(PlayerState* killer, const UnitState* victim);

    // Approach or strike an enemy garage, barricade or tower. A garage behind
    // four standing barricades with no open gate is never struck: the owner's
    // nearest live barricade is taken instead.
    void _move_or_attack_structure(UnitState& u, StructureRef s, std::int64_t dmg, std::int64_t speed);
    // One structure hit: attack count, the structure crit roll, hp and credit.
    void _apply_structure_hit(UnitState& u, const StructureRef& s, std::int64_t dmg);
    // Text key of a structure for its crit roll ("base", "barricade:<n>", "tower:<n>").
    std::string _structure_combat_identity_key(const StructureRef& s) const;
    // One tower arrow: at least 1 damage, credited to the tower's owner, logged.
    void _apply_tower_hit(const BarricadeState& tower, UnitState& target, std::int64_t damage);

    // Fair-contract queue. Arguments must be records of the state's lists;
    // outside the contract nothing would apply them, so callers queue only
    // under the fair contract.
    void _queue_unit_attack(const UnitState& attacker, const UnitState& target, std::int64_t damage);
    void _queue_structure_attack(const UnitState& attacker, const StructureRef& target, std::int64_t damage);
    void _queue_tower_hit(const BarricadeState& tower, const UnitState& target, std::int64_t damage);
    std::size_t _deferred_combat_action_count() const { return _combat.deferred_actions.size(); }
    // ---- end unit and structure combat (public part) ----

    // ---- deaths and the win check (public part) ----
    // ---- end deaths and the win check (public part) ----

    // ---- towers and the unit index (public part) ----
    // Whether (x, y) lies in the owner's defence zone: the square plot around
    // its standing garage, or within the gate coverage of one of its four gate
    // slots (whether or not a barricade stands there). False without a garage.
    bool _inside_tower_barricade_defense_zone(std::int64_t owner, std::int64_t x, std::int64_t y) const;
    // The unit the tower would aim at now: the nearest live unit hostile to its
    // owner within tower range (boundary included) whose tick position lies in
    // the owner's zone, the smaller tie key on equal distance; nullptr for none.
    const UnitState* _nearest_enemy_unit_for_barricade(const BarricadeState& tower) const;
    // Boxes each owner's live units for the towers phase under way.
    void _box_units_by_owner() const;
    // False only when no unit of another team can stand within the tower's range.
    bool _hostile_unit_may_be_in_reach(const BarricadeState& tower) const;
    // The owner's "tower_guard" tier clamped into the catalog, and the arrow
    // damage it gives (8 + 4 per tier).
    static std::int64_t _tower_guard_tier(const PlayerState& owner);
    static std::int64_t _tower_arrow_damage_for_tier(std::int64_t tier);

    // The unit index, rebuilt every tick after the spawn cycle (dead units
    // included): the unit with that id, and its position in `state.units`.
    // O(1). An id the last rebuild did not see (a unit added since), or whose
    // recorded position no longer holds it (the list changed since), answers
    // nullptr / -1; `_find_unit_by_id` falls back to a scan for those.
    UnitState* _units_by_id(std::int64_t unit_id);
    const UnitState* _units_by_id(std::int64_t unit_id) const;
    std::int64_t _unit_state_index_by_id(std::int64_t unit_id) const;
    // ---- end towers and the unit index (public part) ----

    // ---- plateau plots (public part) ----
    // The plot table of a "plateau_plots" map: one plot per base package.
    // Built once per engine on first need; never stored.
    void _ensure_plot_cache();
    // Where a gate of a plot stands ((0, 0) off the table). Inline: routes ask it per gate and candidate.
    MuPoint _plot_gate_point(std::int64_t plot, std::int64_t gate) const {
        if (plot < 0 || plot >= _plot_count() || gate < 0 || gate >= Balance::BARRICADE_SLOTS) {
            return {};
        }
        const MuPoint& c = _plots.centers_mu[static_cast<std::size_t>(plot)];
        const MuOffset& offset = Balance::BARRICADE_SLOT_OFFSETS_MU[static_cast<std::size_t>(gate)];
        return MuPoint{c.x + offset.x, c.y + offset.y};
    }
    // The region tests run for every unit step and route, so they are inline.
    // A plot index outside the table holds no point.
    bool _plot_radially_inside(std::int64_t plot, std::int64_t x, std::int64_t y) const {
        return _plot_offset_sq(plot, x, y) < Balance::BASE_PLOT_HALF_EXTENT_MU * Balance::BASE_PLOT_HALF_EXTENT_MU;
    }
    bool _plot_within_outer_cliff_envelope(std::int64_t plot, std::int64_t x, std::int64_t y) const {
        return _plot_offset_sq(plot, x, y) <
               Balance::BASE_PLOT_CLIFF_OUTER_RADIUS_MU * Balance::BASE_PLOT_CLIFF_OUTER_RADIUS_MU;
    }
    // The gate whose corridor holds the offset (dx, dy) from a plot centre, or -1.
    static std::int64_t _plot_gate_from_boundary_vector(std::int64_t dx, std::int64_t dy) {
        const std::int64_t ax = dx < 0 ? -dx : dx;
        const std::int64_t ay = dy < 0 ? -dy : dy;
        if (ax >= ay) {
            return ay > Balance::BASE_PLOT_GATE_HALF_WIDTH_MU ? -1 : (dx >= 0 ? 1 : 3);
        }
        return ax > Balance::BASE_PLOT_GATE_HALF_WIDTH_MU ? -1 : (dy >= 0 ? 2 : 0);
    }
    bool _plot_point_is_solid_cliff(std::int64_t plot, std::int64_t x, std::int64_t y) const {
        if (plot < 0 || plot >= _plot_count()) {
            return false;
        }
        const MuPoint& c = _plots.centers_mu[static_cast<std::size_t>(plot)];
        const std::int64_t dx = x - c.x;
        const std::int64_t dy = y - c.y;
        const std::int64_t r_sq = dx * dx + dy * dy;
        return r_sq >= Balance::BASE_PLOT_HALF_EXTENT_MU * Balance::BASE_PLOT_HALF_EXTENT_MU &&
               r_sq < Balance::BASE_PLOT_CLIFF_OUTER_RADIUS_MU * Balance::BASE_PLOT_CLIFF_OUTER_RADIUS_MU &&
               _plot_gate_from_boundary_vector(dx, dy) == -1;
    }
    // Where the line of a segment meets a circle, under the fixed precision
    // rules (single-precision vectors, double scalars).
    struct SegmentCircleCrossing {
        double t = 0.0;
        float start_x = 0.0f;
        float start_y = 0.0f;
        float delta_x = 0.0f;
        float delta_y = 0.0f;
    };
    // Writes zero or two crossings into `out` and returns their count.
    static int _segment_circle_crossings(float center_x, float center_y, double radius, std::int64_t fx,
                                         std::int64_t fy, std::int64_t tx, std::int64_t ty,
                                         std::array<SegmentCircleCrossing, 2>& out);
    bool _segment_crosses_illegal_radial_cliff(std::int64_t plot, std::int64_t owner_id, std::int64_t fx,
                                               std::int64_t fy, std::int64_t tx, std::int64_t ty);
    // Its real-number part, for a segment that is not clear of both circles
    // (`SegmentFromCentre` with the clearance below says which): asks the seals as it does.
    bool _radial_cliff_crossings_block(std::int64_t plot, std::int64_t owner_id, std::int64_t fx, std::int64_t fy,
                                       std::int64_t tx, std::int64_t ty, bool outer_clear, bool inner_clear);
    // The owner's barricade sealing that gate this tick (memoised), or nullptr.
    BarricadeState* _gate_seal_barricade(std::int64_t plot, std::int64_t gate);
    std::int64_t _gate_blocking_pid(std::int64_t plot, std::int64_t gate);
    // Inline: after a gate's first ask of the tick its memo answers, read in place.
    bool _gate_passable(std::int64_t plot, std::int64_t gate, std::int64_t owner_id) {
        const auto key = static_cast<std::size_t>(plot * Balance::BARRICADE_SLOTS + gate);
        if (plot >= 0 && plot < _plot_count() && gate >= 0 && gate < Balance::BARRICADE_SLOTS &&
            key < _plots.gate_seal_memo.size()) {
            const PlotTable::GateSealMemo& memo = _plots.gate_seal_memo[key];
            if (memo.index == PlotTable::SEAL_NONE) {
                return true;
            }
            const auto index = static_cast<std::size_t>(memo.index);
            if (memo.index >= 0 && index < state.barricades.size() && state.barricades[index].id == memo.barricade_id) {
                return !state.is_hostile(state.barricades[index].player_id, owner_id);
            }
        }
        return _gate_passable_by_ask(plot, gate, owner_id);
    }
    bool _gate_passable_by_ask(std::int64_t plot, std::int64_t gate, std::int64_t owner_id);
    // Bit p set when plot p has a gate open to the owner (memoised per tick).
    std::int64_t _passable_plot_mask_for_owner(std::int64_t owner_id);
    // Bit p set for every plot whose plateau holds the point.
    // Inline: a grid cell and one or two centres, cheaper to ask again than to remember.
    std::int64_t _plot_inside_mask_for_position(std::int64_t x, std::int64_t y) const {
        return _plots.inside_mask(x, y, Balance::BASE_PLOT_HALF_EXTENT_MU);
    }
    std::int64_t _compute_plot_inside_mask(std::int64_t x, std::int64_t y) const;
    // Tie keys: lower wins. The gate keys answer the plain gate index until the table is built.
    std::int64_t _plot_gate_local_tie_key(std::int64_t plot, std::int64_t gate) const;
    std::int64_t _plot_gate_combat_identity_key(std::int64_t plot, std::int64_t gate) const;
    std::int64_t _plot_local_route_tie_key(std::int64_t owner_id, std::int64_t plot) const;
    std::int64_t _plot_count() const { return static_cast<std::int64_t>(_plots.centers_mu.size()); }
    // Squared distance of the point from the plot centre; the largest value for no such plot.
    std::int64_t _plot_offset_sq(std::int64_t plot, std::int64_t x, std::int64_t y) const {
        if (plot < 0 || plot >= _plot_count()) {
            return INT64_MAX;
        }
        const MuPoint& c = _plots.centers_mu[static_cast<std::size_t>(plot)];
        return (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y);
    }
    // Where a crossing lies, as an offset from the circle's centre, in single precision.
    static std::pair<float, float> _segment_crossing_point(const SegmentCircleCrossing& crossing);
    // A real turned into mu: nearest integer, halves away from zero.
    static std::int64_t _round_real_to_mu(double value);
    // ---- end plateau plots (public part) ----

    // ---- terrain routing (public part) ----
    // Steps of `_terrain_route_target` (declared with the movement queries).
    // The first gate (in gate order) of the plot within guard reach of a point, or -1.
    std::int64_t _plot_gate_guarding_point(std::int64_t plot, std::int64_t x, std::int64_t y) const;
    MuPoint _route_candidate_respecting_containing_plot(const UnitState& u, std::int64_t containing_plot,
                                                        std::int64_t candidate_plot, MuPoint candidate);
    std::int64_t _best_plot_gate_for_route(std::int64_t plot, const UnitState& u, std::int64_t tx, std::int64_t ty,
                                           bool require_passable);
    std::int64_t _best_plot_gate_avoiding_entry_reversal(std::int64_t plot, const UnitState& u, std::int64_t tx,
                                                         std::int64_t ty, bool require_passable);
    MuPoint _plot_outer_gate_approach(std::int64_t plot, std::int64_t gate, std::int64_t unit_key) const;
    MuPoint _plot_inner_gate_approach(std::int64_t plot, std::int64_t gate, std::int64_t unit_key) const;
    MuPoint _plot_cliff_escape_point(std::int64_t plot, std::int64_t x, std::int64_t y) const;
    std::int64_t _plot_reflection_lane_parity(std::int64_t plot) const;
    MuPoint _plot_detour_waypoint(std::int64_t plot, UnitState& u, std::int64_t tx, std::int64_t ty);
    // ---- end terrain routing (public part) ----

    // ---- route blockers and the native index (public part) ----
    using RouteBarricadeData = qv::RouteBarricadeData;

    // The first visible standing hostile barricade (never a tower) across the
    // segment from start to target, `ignore_barricade` left out; nullptr when none.
    BarricadeState* _blocking_barricade_for_segment(std::int64_t owner_id, std::int64_t start_x, std::int64_t start_y,
                                                    std::int64_t target_x, std::int64_t target_y,
                                                    const BarricadeState* ignore_barricade = nullptr);
    // Squared cost of passing the blocker by `waypoint`; lower is better.
    std::int64_t _detour_waypoint_score(std::int64_t owner_id, std::int64_t start_x, std::int64_t start_y,
                                        std::int64_t target_x, std::int64_t target_y,
                                        std::pair<std::int64_t, std::int64_t> waypoint, const BarricadeState& blocker);
    // Exact squared distance from a point to a segment (128-bit intermediates).
    static std::int64_t _dist_sq_point_to_segment(std::int64_t px, std::int64_t py, std::int64_t ax, std::int64_t ay,
                                                  std::int64_t bx, std::int64_t by);
    // The native index's pick among the owner's route records for the segment:
    // a record index, -1 for none, or -2 when no native index is in use.
    std::int64_t _native_route_blocker_index(std::int64_t owner_id, std::int64_t start_x, std::int64_t start_y,
                                             std::int64_t target_x, std::int64_t target_y);
    // The owner's route data of this tick, built on first use.
    const RouteBarricadeData& _native_route_barricade_data(std::int64_t owner_id);
    // The structure at a position of the route records; nullptr when it is gone.
    BarricadeState* _route_barricade_record(const RouteBarricadeData& data, std::size_t position);
    // ---- end route blockers and the native index (public part) ----

    // ---- fog and scouting (public part) ----
    // ---- end fog and scouting (public part) ----

    // ---- orders and the super defender (public part) ----
    // ---- end orders and the super defender (public part) ----

    // ---- autonomous hero (public part) ----
    // ---- end autonomous hero (public part) ----

    // ---- attack waves and the trader (public part) ----
    // ---- end attack waves and the trader (public part) ----

    // ---- tick caches (public part) ----
    // The picture each tick takes right after its commands (stats, food,
    // structure lists, vision sources, home-defence threats). Accessors answer
    // from it and compute directly for a player outside it; the picture is not
    // updated while the tick runs, so a consumer that needs the present
    // re-checks hp itself. Lists are views into the picture, valid until the
    // next refresh (or, for a player outside it, until the same accessor's
    // next call); index lists point into `state.units` / `state.barricades`
    // and stay valid until the tick removes its dead.
    class TickUnitCache;  // sim/tick_unit_cache.hpp

    // Damage, step length per tick, attack cooldown and armour of one unit.
    struct UnitCombatStats {
        std::int64_t damage = 1;
        std::int64_t speed_mu = 1;
        std::int64_t attack_cooldown_ticks = Balance::UNIT_ATTACK_COOLDOWN_TICKS;
        std::int64_t damage_reduction = 0;

        friend bool operator==(const UnitCombatStats&, const UnitCombatStats&) = default;
    };
    // The per-player stat values of the picture, by fixed key.
    enum class TickStat : std::uint8_t {
        SHIELD_BLOCK_PCT,
        CRIT_PCT,
        CRIT_MULTIPLIER_PCT,
        STUN_PCT,
        STUN_BONUS_DAMAGE,
        STUN_DURATION_TICKS,
        POISON_PCT,
        POISON_DAMAGE_PER_TICK,
        EVASION_PCT,
        REFLECT_PCT,
        PULVERIZE_PCT,
        PULVERIZE_DAMAGE,
        PULVERIZE_RADIUS_MU,
        FOOD_CAP,
        SPAWN_INTERVAL,
        SPAWN_COUNT,
        COUNT,
    };

    // The table value for pid; 0 for a player outside the picture (callers
    // fall back to a direct computation where 0 makes no sense).
    std::int64_t _cached_stat(TickStat stat, std::int64_t pid) const;
    // Live army units of pid at the refresh plus those spawned since; the
    // live count of the state for a player outside the picture.
    std::int64_t _cached_food_used(std::int64_t pid) const;
    // The spawn cycle counts each unit it spawns; no effect outside the picture.
    void _add_cached_food_used(std::int64_t pid, std::int64_t amount = 1);
    // Live barricades (not towers) of pid at the refresh.
    std::int64_t _cached_barricade_count(std::int64_t pid) const;
    // At least BARRICADE_SLOTS live barricades at the refresh; `base_protected`
    // of the state for a player outside the picture.
    bool _cached_base_protected(std::int64_t pid) const;

    // Per-unit stats, memoised per owner and unit kind; an owner without a
    // player record reads (1, 1, UNIT_ATTACK_COOLDOWN_TICKS, 0).
    UnitCombatStats _combat_stats_for_unit(const UnitState& unit) const;
    std::int64_t _damage_for_unit(const UnitState& unit) const;
    std::int64_t _attack_cooldown_for_unit(const UnitState& unit) const;
    std::int64_t _damage_reduction_for_unit(const UnitState& unit) const;
    // Maximum hp of a hero; 1 for an owner without a player record.
    std::int64_t _hero_max_hp_for_unit(const UnitState& unit) const;
    std::int64_t _attack_range_for_unit(const UnitState& unit) const;
    // 0 for no unit or a super.
    std::int64_t _shield_block_pct_for_unit(const UnitState* unit) const;
    // Race modifiers for a hero or super; race plus archetype for an army unit.
    RaceConfig::ModifierSet _modifiers_for_unit(const UnitState& unit) const;

    // Indices into `state.barricades`: every structure of pid (any hp), in list order.
    std::span<const std::uint32_t> _cached_barricades_for_player(std::int64_t pid) const;
    // Structures of every player hostile to pid, owner by owner ascending.
    std::span<const std::uint32_t> _cached_enemy_barricades_for_player(std::int64_t pid) const;
    // The standing hostile structures pid sees whose owner's garage stands.
    std::span<const std::uint32_t> _cached_visible_enemy_barricades_for_player(std::int64_t pid) const;
    // Indices into `state.barricades` of every tower of any owner (any hp), in list order.
    std::span<const std::uint32_t> _cached_tower_indices() const;
    // Indices into `state.units`: live hostile units near pid's garage; empty outside the picture.
    std::span<const std::uint32_t> _cached_home_defense_threats_for_player(std::int64_t pid) const;
    // Players on pid's team, pid included, ascending.
    std::span<const std::uint32_t> _cached_allied_player_ids(std::int64_t pid) const;
    // Vision sources of one owner; empty outside the picture.
    std::span<const MuPoint> _cached_unit_vision_sources(std::int64_t pid) const;
    std::span<const MuPoint> _cached_structure_vision_sources(std::int64_t pid) const;
    // Fog of war: whether any source of pid's team sees the point (from the
    // picture when it covers pid, else from the live state).
    bool _point_visible_to_player(std::int64_t pid, std::int64_t x, std::int64_t y) const;
    // The same at the position of structure `index` of `state.barricades`,
    // read from the picture's answer when it has one.
    bool _structure_visible_to_player(std::int64_t pid, std::uint32_t index) const;
    // ---- end tick caches (public part) ----

private:
#ifdef NDEBUG
    static constexpr bool DEBUG_BUILD = false;
#else
    static constexpr bool DEBUG_BUILD = true;
#endif

    enum class RuleContract : std::uint8_t { UNKNOWN, LEGACY, FAIR };

    // The last map lookup (sim/match_map_memo.hpp).
    mutable MatchMapMemo _map_memo;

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

    // ---- native spatial index ----
    bool _native_spatial_index_present() const;

    // ---- commands: validation and effects (private part) ----
    // Lets the command tests apply the queue without running the rest of a tick.
    friend struct CommandEffectsProbe;
    // What one paid tier cost: the new tier and the gold and lumber paid.
    struct PaidUpgrade {
        std::int64_t tier = 0;
        std::int64_t gold = 0;
        std::int64_t lumber = 0;
    };
    std::string_view _validate_typed(const SimCommand& command, CommandType type) const;
    std::string_view _validate_buy_upgrade(const SimCommand& command, const PlayerState& player) const;
    std::string_view _validate_build_barricade(const SimCommand& command, const PlayerState& player) const;
    std::string_view _validate_rebuild_tower(const SimCommand& command, const PlayerState& player) const;
    std::string_view _validate_activate_super(const PlayerState& player) const;
    std::string_view _validate_buy_peon(const PlayerState& player) const;
    std::string_view _validate_claim_hero_upgrade(const PlayerState& player) const;
    std::string_view _validate_order_units(const SimCommand& command, const PlayerState& player) const;
    std::string_view _validate_attack_target(const SimCommand& command, const PlayerState& player) const;

    void _apply_command(const SimCommand& command, CommandType type);
    void _apply_buy_upgrade(const SimCommand& command);
    void _apply_claim_hero_upgrade(const SimCommand& command);
    void _apply_build_barricade(const SimCommand& command);
    void _apply_rebuild_tower(const SimCommand& command);
    void _apply_trade_lumber(const SimCommand& command);
    void _apply_trade_gold(const SimCommand& command);
    void _apply_activate_super(const SimCommand& command);
    void _apply_buy_peon(const SimCommand& command);
    void _apply_order_units(const SimCommand& command);
    // The target fields an accepted order stores on its units.
    struct OrderTarget {
        std::string kind;
        std::int64_t id = -1;
        std::int64_t player_id = -1;
    };
    OrderTarget _order_target_of(const SimCommand& command, std::string_view order_kind) const;
    void _apply_set_army_control_mode(const SimCommand& command);
    // Raises the upgrade one tier against its catalog price.
    PaidUpgrade _apply_paid_upgrade_tier(PlayerState& player, std::string_view upgrade_id);
    // The at-once part of a new tier: hp for "armor" and "wall_fortify".
    void _apply_upgrade_immediate_effects(const PlayerState& player, std::string_view upgrade_id);
    static void _advance_hero_upgrade_rotation_after_claim(PlayerState& player, std::string_view upgrade_id);
    // ---- end commands (private part) ----

    // ---- spawning and seeding (private part) ----
    // The player's hero at its garage; called once per player by seeding.
    void _spawn_hero(PlayerState& player, const BaseState& base);
    // The ruleset's starting peons plus the package's bonus, never below 0.
    std::int64_t _starting_peon_count_for_player(std::int64_t pid, const RulesetConfig* ruleset) const;
    // Placement hashes of the spawn point (32-bit unsigned arithmetic).
    std::int64_t _stable_spawn_anchor_index(std::int64_t pid, std::int64_t spawn_index,
                                            std::int64_t anchor_count) const;
    std::pair<std::int64_t, std::int64_t> _stable_spawn_scatter(std::int64_t pid, std::int64_t spawn_index,
                                                                const BasePackageConfig* package) const;
    // Lets the spawning tests drive single phases and placement hashes.
    friend class SpawningTestAccess;
    // ---- end spawning and seeding (private part) ----

    // ---- statuses, initiative and positions (private part) ----
    // Lets the position tests prepare positions without running a whole tick.
    friend class PositionsTestAccess;
    // Fair contract: a retreating hero at its safe point with no pursuer heals.
    void _prepare_current_hero_safe_recovery(UnitState& unit);
    // Owned by the autonomous hero rule, which fills them in: the hero's
    // retreat point and the nearest enemy chasing it (nullptr for none).
    std::pair<std::int64_t, std::int64_t> _hero_safe_point(const UnitState& hero) const;
    const UnitState* _nearest_hero_pursuer(const UnitState& hero, std::int64_t radius) const;
    // Fair contract: one formation per player over its team's released army,
    // summed during the position pass: begin (false under the legacy
    // contract: nothing to sum), add each unit in list order, finish.
    bool _begin_tick_hero_formations();
    void _add_to_tick_hero_formation(const UnitState& unit, std::size_t index, std::size_t player_count);
    void _finish_tick_hero_formations();
    std::int64_t _tick_formation_slot_of_team(std::int64_t team) const;
    // Round robin over owners 0 .. owner_count - 1 starting at the tick's start
    // owner, then the unowned; `owner_of(i)` gives element i's owner. Answers
    // `out`, or the same order kept from an earlier tick (valid until the next call).
    template <class OwnerOf>
    std::span<const std::uint32_t> _fill_initiative_order(std::size_t count, std::int64_t owner_count,
                                                          OwnerOf owner_of, TickPositions::InitiativeBuckets& buckets,
                                                          std::vector<std::uint32_t>& out);
    // The round robin over the groups from one start owner.
    static void _fill_initiative_order_from(const TickPositions::InitiativeBuckets& buckets, std::size_t start,
                                            std::vector<std::uint32_t>& out);
    // Index of `unit` in `state.units` when it is an element of it, else -1.
    std::int64_t _unit_index_of(const UnitState* unit) const;
    std::int64_t _compute_navigation_identity_hash(const UnitState& unit) const;
    // The tick's positions, keys and acting orders (sim/tick_positions.hpp).
    TickPositions _positions;
    // ---- end statuses, initiative and positions (private part) ----

    // ---- decision ladder and movement (private part) ----
    // A poisoned unit moves at two thirds of its speed, truncated.
    static constexpr std::int64_t POISON_SLOW_NUMERATOR = 2;
    static constexpr std::int64_t POISON_SLOW_DENOMINATOR = 3;
    // Detail phases of the unit pass, recorded per unit while profiling.
    static constexpr std::string_view PHASE_UNITS_DYNAMIC_STATS = "units_dynamic_stats";
    static constexpr std::string_view PHASE_UNITS_SUPER_CONTROLLER = "units_super_controller";
    static constexpr std::string_view PHASE_UNITS_HERO_CONTROLLER = "units_hero_controller";
    static constexpr std::string_view PHASE_UNITS_HOME_DEFENSE = "units_home_defense";
    static constexpr std::string_view PHASE_UNITS_MOVE_OR_ATTACK = "units_move_or_attack";
    static constexpr std::string_view PHASE_UNITS_WAVE_HOLD = "units_wave_hold";
    static constexpr std::string_view PHASE_UNITS_TARGET_ACQUISITION = "units_target_acquisition";
    static constexpr std::string_view PHASE_UNITS_ROUTE_BLOCKER = "units_route_blocker";
    static constexpr std::string_view PHASE_UNITS_WAVE_OBJECTIVE = "units_wave_objective";
    static constexpr std::string_view PHASE_UNITS_NEAREST_STRUCTURE = "units_nearest_structure";
    static constexpr std::string_view PHASE_UNITS_STRUCTURE_ROUTE_AND_MOVE = "units_structure_route_and_move";
    static constexpr std::string_view PHASE_UNITS_SCOUT = "units_scout";

    // One unit's turn of the unit pass: the ladder below its status step,
    // its rungs timed (TIMED) while profiling is on.
    void _run_unit_ladder(UnitState& u, std::int64_t aggro_sq);
    template <bool TIMED>
    void _run_unit_ladder_as(UnitState& u, std::int64_t aggro_sq);
    // The detour key of a unit: its id (legacy) or its detour variation hash (fair).
    std::int64_t _detour_unit_key(const UnitState& u) const;
    // Keeps the unit's last attack for inspection (tracing only).
    void _trace_unit_attack(const UnitState& u, const UnitState& v, std::int64_t dmg);

    // Behaviours owned by later rules; until those fill them in they do the
    // least: no super behaviour, no hero controller, no order progress, no
    // home threat, a plain wait for the wave, no scouting.
    void _tick_super_defender(UnitState& u, std::int64_t dmg, std::int64_t speed);
    bool _tick_autonomous_hero(UnitState& u, PlayerState& owner, std::int64_t dmg, std::int64_t speed,
                               std::int64_t aggro_sq);
    void _execute_unit_order(UnitState& u, std::int64_t dmg, std::int64_t speed);
    void _finish_unit_order(UnitState& u);
    UnitState* _nearest_home_defense_target(UnitState& u);
    // The same answer for a long list, from the owner's threat index;
    // `answered` false when the index cannot answer for this unit.
    UnitState* _nearest_indexed_home_threat(UnitState& u, bool& answered);
    // `owner`'s home-defence threats of the picture with ids and tick
    // positions, gathered once per tick; null when the picture's unit lists
    // no longer match the state, for an owner outside it, or under the
    // legacy contract (whose tick positions are the live ones).
    const std::vector<TargetingScratch::PlacedThreat>* _placed_home_defense_threats(std::int64_t owner);
    void _hold_for_attack_wave(UnitState& u, std::int64_t speed);
    void _scout_unseen_map(UnitState& u, std::int64_t speed);

    // Each player's control mode for the pass (sim/unit_pass_modes.hpp).
    UnitPassModes _unit_pass_modes;
    // The attackers' last open ways (sim/strike_reach_memo.hpp).
    StrikeReachMemo _strike_reach;
    // The open way kept for the unit at its list index, or nullptr off the list.
    StrikeReachMemo::OpenWay* _strike_reach_slot(const UnitState& u);
    // Lets the ladder tests call the rungs' building blocks directly.
    friend class UnitsTestAccess;
    // ---- end decision ladder and movement (private part) ----

    // ---- target acquisition (private part) ----
    static constexpr std::int64_t STRUCTURE_SORT_KEY_NONE = 2147483647;

    // The enemy unit the unit fights this tick, or nullptr; keeps a valid
    // target between rescans and writes the choice to `target_unit_id`.
    UnitState* _current_or_new_target(UnitState& unit, std::int64_t aggro_sq);
    // The throttled rescan test of big fair matches.
    static bool _target_rescan_due(std::int64_t tick, std::int64_t refresh_key, bool current_target_valid,
                                   bool had_target_reference);
    static bool _uses_empty_target_rescan_cadence(std::int64_t player_count, bool legacy_contract);
    // The visible enemy barricade, tower or garage the unit goes for, drawn
    // per unit among those about as near as the nearest.
    StructureRef _nearest_enemy_structure(const UnitState& unit);
    // The garages the picture shows `owner`, asked once per picture; null for an owner outside it.
    TargetingScratch::SeenGarages* _seen_garages(std::int64_t owner);
    // The hostile structures of the tick's picture that `owner` sees, in the
    // picture's order, gathered once per owner and picture: every sight
    // answer comes from the picture. Null when the picture does not cover
    // the owner or no longer describes the structure list.
    const std::vector<std::uint32_t>* _seen_hostile_structures(std::int64_t owner);
    // Forgets the gathered lists (called by the stat refresh); with
    // `positions_only`, only those holding tick positions (called when the
    // positions are prepared).
    void _reset_targeting_tick_memos(bool positions_only = false);
    // The gate barricade or garage of the unit's wave objective; a lapsed
    // objective (garage gone or no longer hostile) is cleared.
    StructureRef _wave_objective_structure(UnitState& unit);
    // The player's living barricade (not tower) in gate 0..3, or nullptr.
    BarricadeState* _live_gate_barricade(std::int64_t pid, std::int64_t gate);
    const BarricadeState* _live_gate_barricade(std::int64_t pid, std::int64_t gate) const;
    // Some gate 0..3 of the player has no living barricade.
    bool _base_has_open_gate(std::int64_t pid) const;
    // The player's living barricade nearest the unit, first in list order on a tie.
    BarricadeState* _nearest_barricade_for_player(std::int64_t pid, const UnitState& unit);
    // Squared length of the way to the point, around a route blocker if one bars it.
    std::int64_t _route_score_sq_to_point(const UnitState& unit, std::int64_t x, std::int64_t y);
    // Squared distance to what the unit would strike first on the way: the blocker, else the point.
    std::int64_t _actionable_route_score_sq_to_point(const UnitState& unit, std::int64_t x, std::int64_t y);
    // The same two with what the caller knows of the query (sim/route_blocker_memo.hpp).
    std::int64_t _actionable_route_score_sq_to_point(const UnitState& unit, std::int64_t x, std::int64_t y,
                                                     RouteQueryFacts& facts);
    std::int64_t _route_score_sq_to_point(const UnitState& unit, std::int64_t x, std::int64_t y,
                                          RouteQueryFacts& facts);
    // The route score of a way the blocker bars: the squared length around it.
    std::int64_t _detoured_route_score_sq(const UnitState& unit, std::int64_t x, std::int64_t y,
                                          const BarricadeState& blocker);
    // A floor of that score for any blocker: no way around is shorter than
    // the straight line, less the rounding of its two legs.
    static std::int64_t _detoured_route_score_floor_sq(const UnitState& unit, std::int64_t x, std::int64_t y);
    // A ceiling of the detour's score around `blocker`, or -1 when none is taken.
    std::int64_t _detoured_route_score_ceiling_sq(const UnitState& unit, std::int64_t x, std::int64_t y,
                                                  const BarricadeState& blocker) const;
    // Unit-specific approach points near a structure and near an exploration point.
    std::pair<std::int64_t, std::int64_t> _autonomous_structure_route_target(const UnitState& unit,
                                                                             const StructureRef& structure) const;
    std::pair<std::int64_t, std::int64_t> _autonomous_explore_route_target(const UnitState& unit, std::int64_t x,
                                                                           std::int64_t y) const;
    std::pair<std::int64_t, std::int64_t> _biased_target_point(const UnitState& unit, std::int64_t centre_x,
                                                               std::int64_t centre_y, std::int64_t key,
                                                               std::int64_t largest_radius) const;
    static std::int64_t _structure_sort_key(const StructureRef& structure);
    static std::int64_t _structure_sort_key(const BarricadeState& structure);
    static std::int64_t _structure_sort_key(const BaseState& garage);

    // Variation keys of this match (seed, map size and contract filled in).
    std::int64_t _unit_variation_hash(const UnitState& unit, std::int64_t salt, std::int64_t key = 0) const;
    std::int64_t _point_variation_key(std::int64_t x, std::int64_t y) const;
    std::int64_t _structure_variation_key(const BarricadeState& structure) const;
    std::int64_t _structure_variation_key(const BaseState& garage) const;
    std::int64_t _structure_variation_key(const StructureRef& structure) const;
    std::pair<std::int64_t, std::int64_t> _orient_local_offset_for_player(std::int64_t pid, std::int64_t side,
                                                                          std::int64_t forward) const;
    // The side of a forward vector that mirrors with it across either map axis.
    static std::pair<std::int64_t, std::int64_t> _reflection_neutral_side(std::int64_t forward_x,
                                                                          std::int64_t forward_y);
    // Spawn anchor tile `anchor_index` of a package in its own frame (fair contract).
    static std::pair<std::int64_t, std::int64_t> _reflection_neutral_spawn_anchor(const BasePackageConfig& package,
                                                                                   std::int64_t anchor_index);
    // The best of a rescan so far; a candidate must score lower, or equal
    // with a smaller tie key (or meet no best yet), to replace it.
    struct TargetChoice {
        UnitState* unit = nullptr;
        std::int64_t score = 0;
        std::int64_t tie_key = 0;
        void consider(UnitState& candidate, std::int64_t candidate_score, std::int64_t candidate_tie_key);
    };
    // The rescan's candidates from a native index's (unit index, route record
    // or -1) pairs; false, with nothing considered, when no index offers them.
    bool _consider_native_target_candidates(const UnitState& unit, TargetChoice& choice);
    // Keeps the route answer of a rescan's chosen target for the unit's next
    // plain route query (sim/route_blocker_memo.hpp).
    void _keep_chosen_route(const UnitState& u, std::int64_t target_x, std::int64_t target_y,
                            const BarricadeState* blocker);
    // Whether the positions prepared this tick still belong to the units at
    // their indices (fair contract, no unit removed since).
    bool _prepared_positions_hold() const;
    // The grid's candidates of this tick tagged with their owners' teams and
    // prepared positions (sim/unit_group_runs.hpp); nullptr while the grid
    // does not answer the near-point queries (a native index does, or no
    // unit was placed) or the prepared positions do not hold.
    const UnitGroupRuns* _team_tagged_candidates() const;
    // Its first ask in a tick, which makes the tags.
    const UnitGroupRuns* _tag_team_candidates() const;
    // Candidate buffers of the rescans (sim/targeting_scratch.hpp).
    TargetingScratch _targeting;
    friend class TargetingTestAccess;
    // ---- end target acquisition (private part) ----

    // ---- unit and structure combat (private part) ----
    friend struct CombatTestAccess;
    // Resolves a deferred entry's records; nullptr when gone.
    UnitState* _deferred_unit(std::uint32_t index, std::int64_t unit_id);
    BarricadeState* _deferred_barricade(std::uint32_t index, std::int64_t structure_id);
    // Writes the debug record of a structure strike (tracing only).
    void _trace_structure_attack(const UnitState& u, const StructureRef& s, std::int64_t dmg);

    // Queued hits, race hook memo and debug records (sim/combat_memory.hpp).
    CombatMemory _combat;
    // ---- end unit and structure combat (private part) ----

    // ---- deaths and the win check (private part) ----
    // Adds hero experience and logs it; nothing for no player, an amount of 0
    // or less, or a player whose hero has fallen.
    void _grant_hero_xp(PlayerState* p, std::int64_t amount);
    // The player credited for the fall of something owned by `owner`: the
    // last hitter when it exists, is alive and is hostile to the owner; else nullptr.
    PlayerState* _credited_killer(std::int64_t last_hit_by_pid, std::int64_t owner);
    // Drops every unit and structure of an eliminated player, silently, keeping
    // the order of the rest.
    void _remove_player_records(std::int64_t pid);
    // Lets the tests run the resolution steps one by one.
    friend struct DeathsTestAccess;
    // ---- end deaths and the win check (private part) ----

    // ---- towers and the unit index (private part) ----
    // Lets the tower tests run the towers phase and the index rebuild alone.
    friend struct TowersTestAccess;
    // One tower's arrow in flight: a tick closer; on landing a hit (at once or
    // queued, by contract) or a logged miss, and the arrow is cleared.
    void _tick_tower_arrow(BarricadeState& tower);
    // The target a search keeps so far: the nearest candidate, its distance and tie key.
    using TowerTargetPick = TowerZoneMemo::Pick;
    // The search over the tagged candidates for the tower at `slot` of the structure list.
    const UnitState* _nearest_enemy_among_tagged(const BarricadeState& tower, std::size_t slot,
                                                 const UnitGroupRuns& tagged) const;
    // Works out `_tower_zones.layout` for the phase's tower list as the records stand.
    void _lay_out_towers(std::span<const std::uint32_t> listed);
    // The searches of the first `waiting_count` towers waiting in
    // `_tower_zones`: each target found into `seen_target`, its tower's
    // position among the waiting into `found`.
    void _search_waiting_towers(const UnitGroupRuns& tagged, std::uint32_t waiting_count);
    // The tagged candidates of the cells `box` within the tower's range square, into `pick`.
    void _visit_tower_candidates(const BarricadeState& tower, const UnitSpatialGrid::CellBox& box,
                                 const UnitGroupRuns& tagged, TowerTargetPick& pick) const;
    // One candidate within the range square at its tick position (cx, cy).
    void _consider_tower_target(const BarricadeState& tower, std::uint32_t index, std::int64_t cx, std::int64_t cy,
                                TowerTargetPick& pick) const;
    // The zone gate points by owner (sim/tower_zone_memo.hpp).
    TowerZoneMemo _tower_zones;
    // Unit positions by id, rebuilt every tick (sim/unit_id_index.hpp).
    UnitIdIndex _unit_index;
    // ---- end towers and the unit index (private part) ----

    // ---- plateau plots (private part) ----
    friend struct PlotsTestAccess;
    // The plot table and its per-tick memos.
    PlotTable _plots;
    // Bit p set for each plot p below 63 whose square of half side 10000
    // around its centre overlaps the closed box; exact, as the plot loops'
    // own box test.
    std::int64_t _plot_reach_mask(std::int64_t min_x, std::int64_t max_x, std::int64_t min_y,
                                  std::int64_t max_y) const;
    // A mask holding at least every plot (below 63) whose square the closed
    // box touches; callers still test each plot's square.
    std::int64_t _plot_box_candidates(std::int64_t min_x, std::int64_t max_x, std::int64_t min_y,
                                      std::int64_t max_y) const;
    // Packs those bounds from the plot centres (done with the table).
    void _pack_plot_reach_bounds();
    // Works out the lane parities and ramp approach points of the table (done with it).
    void _pack_plot_gate_approaches();
    // A segment this far from a circle provably has no crossing of it inside 0 .. 1.
    static constexpr std::int64_t CIRCLE_CLEARANCE_MU = 100;
    static bool _segment_clear_of_circle(const MuPoint& center, std::int64_t radius, std::int64_t fx, std::int64_t fy,
                                         std::int64_t tx, std::int64_t ty);
    // Forgets the per-tick seal, passable and inside memos (called by the stat refresh).
    void _reset_plot_tick_memos();
    // ---- end plateau plots (private part) ----

    // ---- terrain routing (private part) ----
    friend struct RoutingTestAccess;
    // The foot of a ramp, the cliff escape and the spoke ring lie on the outer
    // approach radius; the top of a ramp, where a gate's mouth begins, on the inner one.
    static constexpr std::int64_t PLOT_OUTER_APPROACH_RADIUS_MU =
        Balance::BASE_PLOT_CLIFF_OUTER_RADIUS_MU + PLOT_GATE_CLEARANCE_MU;
    static constexpr std::int64_t PLOT_INNER_APPROACH_RADIUS_MU =
        Balance::BASE_PLOT_HALF_EXTENT_MU - PLOT_GATE_CLEARANCE_MU;
    // A unit this deep inside a gate, heading past the centre, must not turn back out through it.
    static constexpr std::int64_t PLOT_ENTRY_REVERSAL_INNER_MU =
        PLOT_INNER_APPROACH_RADIUS_MU - Balance::MOVE_ORDER_ARRIVE_MU;
    static constexpr std::int64_t PLOT_GATE_LANE_SPACING_MU =
        Balance::BASE_PLOT_GATE_HALF_WIDTH_MU / 3 > 1 ? Balance::BASE_PLOT_GATE_HALF_WIDTH_MU / 3 : 1;
    // Spokes nearer than this are refused unless they already clear the way to the target.
    static constexpr std::int64_t PLOT_SHORT_FIRST_LEG_MU = PLOT_PASS_THROUGH_CLEARANCE_MU / 2;
    static constexpr std::int64_t PLOT_SPOKE_COUNT = 8;
    // Spoke k: round(cos, sin of k * 45 degrees times the outer approach radius).
    static constexpr std::array<MuOffset, 8> PLOT_SPOKE_OFFSETS_MU = {{
        {10900, 0},
        {7707, 7707},
        {0, 10900},
        {-7707, 7707},
        {-10900, 0},
        {-7707, -7707},
        {0, -10900},
        {7707, -7707},
    }};
    MuPoint _plot_spoke_point(std::int64_t plot, std::int64_t spoke) const;
    // The cheapest gate by way of its gate point, skipping `excluded_gate` and
    // (when asked) gates closed to the unit's owner; -1 when none is left.
    std::int64_t _cheapest_plot_gate(std::int64_t plot, const UnitState& u, std::int64_t tx, std::int64_t ty,
                                     bool require_passable, std::int64_t excluded_gate);
    // Leaving a plateau through gate g: down the ramp from its mouth, else to its top first.
    MuPoint _plot_gate_exit_step(std::int64_t plot, std::int64_t gate, const UnitState& u, std::int64_t unit_key) const;
    MuPoint _plot_gate_approach(std::int64_t plot, std::int64_t gate, std::int64_t unit_key,
                                std::int64_t radius) const;
    // The segment runs from outside the plot's envelope to a point outside it but cuts
    // into the envelope: a unit walking it would set foot on the ring of a plot it only passes.
    bool _passing_way_enters_plot_ring(std::int64_t plot, std::int64_t fx, std::int64_t fy, std::int64_t tx,
                                       std::int64_t ty) const;
    // Its real-number part, for a segment not clear of the outer circle: a crossing inside it.
    static bool _outer_ring_crossed(const MuPoint& c, std::int64_t fx, std::int64_t fy, std::int64_t tx,
                                    std::int64_t ty);
    // The point stands on the ring within the corridor of `gate`: on that ramp.
    bool _plot_point_on_ramp(std::int64_t plot, std::int64_t gate, std::int64_t x, std::int64_t y) const;
    // The spoke detour; with `ramps_closed` a way over the ring's ramps counts as blocked.
    MuPoint _plot_detour_waypoint_for(std::int64_t plot, UnitState& u, std::int64_t tx, std::int64_t ty,
                                      bool ramps_closed);
    // A way to `q`, a ramp's foot or top, that cuts the ring of a nearer plot (one of the
    // first `examined` of the route order) goes round that plot first, on its spokes.
    MuPoint _route_candidate_around_nearer_plots(UnitState& u, std::size_t examined, std::int64_t containing_plot,
                                                 MuPoint q, bool ramps_closed);
    // The candidate plots of a route query (sim/routing_scratch.hpp).
    RoutingScratch _routing;
    // ---- end terrain routing (private part) ----

    // ---- route blockers and the native index (private part) ----
    // Lets the blocker and native index tests reach the route data and the slot.
    friend struct BlockersTestAccess;
    // Forgets the per-owner route data of the last tick (called by the stat refresh).
    void _reset_route_blocker_tick_memos();
    // Forgets one owner's route data (a record fell since it was built).
    void _drop_native_route_barricade_data(std::int64_t owner_id);
    // Fills `data` for the owner from the structure list and the owner's visible list.
    void _build_route_barricade_data(std::int64_t owner_id, RouteBarricadeData& data);
    // `_blocking_barricade_for_route` with what the caller knows of the query
    // (sim/route_blocker_memo.hpp): masks it fills in, a still target whose
    // explicit-step answer and mask are kept for the tick.
    BarricadeState* _blocking_barricade_for_route(const UnitState& u, std::int64_t target_x, std::int64_t target_y,
                                                  RouteQueryFacts& facts);
    // The kept answer slot of a still target for the owner in this tick, or
    // nullptr (a point, an owner outside the player list, or no tick picture
    // of the structure list).
    RouteBlockerMemo::TargetAnswer* _kept_target_answer(std::int64_t owner_id, const RouteQueryFacts& facts);
    void _grow_target_answers(std::size_t slot, std::uint32_t index);
    // Fair contract: the standing hostile barricade nearest the target within the gate guard radius.
    BarricadeState* _explicit_target_blocking_barricade(std::int64_t owner_id, std::int64_t target_x,
                                                        std::int64_t target_y);
    // Whether the tick's barricade columns show no standing barricade of any
    // owner inside the box; false when they cannot tell (no tick picture).
    bool _box_clear_of_standing_barricades(std::int64_t min_x, std::int64_t max_x, std::int64_t min_y,
                                           std::int64_t max_y);
    // Whether the native index is in use now (enabled, fair contract, class
    // present); makes the instance on first need in a tick.
    bool _native_spatial_index_active() const {
        return !_native_index.without_maker && _native_spatial_index_made();
    }
    // The same, once the look-up may have found a class.
    bool _native_spatial_index_made() const;
    // Drops the instance for the rest of the tick; the next tick makes a new one.
    void _drop_native_spatial_index();

    // Hooks of the native index for the per-tick rules that have a built-in
    // counterpart. Each answers false when the index cannot answer (not in
    // use, dropped, failed, or an answer of the wrong shape); the caller then
    // applies its built-in rule. Views point into buffers of the slot, valid
    // until the same hook is next called.
    //
    // At the preparation of positions: records per unit (list order) its
    // position, alive flag, owner, plot-inside mask and slot among its owner's
    // units, and every player's team, then hands the positions to `rebuild`.
    // False (the index dropped for the tick on a failed rebuild) leaves the
    // units to the grid.
    bool _native_rebuild_tick_positions();
    // Near-point candidates from the rebuilt index, indices outside the unit list left out.
    // Inline: an engine without a class answers at once (the hooks below too).
    bool _native_units_near_point(std::int64_t x, std::int64_t y, std::int64_t radius, std::int64_t hostile_to_owner,
                                  std::span<const std::uint32_t>& out) const {
        return !_native_index.without_maker && _native_units_near_point_asked(x, y, radius, hostile_to_owner, out);
    }
    bool _native_units_near_point_asked(std::int64_t x, std::int64_t y, std::int64_t radius,
                                        std::int64_t hostile_to_owner, std::span<const std::uint32_t>& out) const;
    // Whether pid's allies see each listed structure (indices into `state.barricades`),
    // one byte per entry, from the vision sources of the picture.
    bool _native_visibility_mask(std::int64_t pid, std::span<const std::uint32_t> structures,
                                 std::span<const std::uint8_t>& seen) const {
        return !_native_index.without_maker && _native_visibility_mask_asked(pid, structures, seen);
    }
    bool _native_visibility_mask_asked(std::int64_t pid, std::span<const std::uint32_t> structures,
                                       std::span<const std::uint8_t>& seen) const;
    // Flat (player, unit index) home-defence threat pairs of every player; an
    // odd-length answer is refused.
    bool _native_home_defense_threat_pairs(std::span<const std::int32_t>& pairs) const {
        return !_native_index.without_maker && _native_home_defense_threat_pairs_asked(pairs);
    }
    bool _native_home_defense_threat_pairs_asked(std::span<const std::int32_t>& pairs) const;
    // Target candidates of a unit: flat (unit index, route record index or -1)
    // pairs, from its owner's per-tick batch when the index offers one, else
    // from one query; an odd-length range is refused.
    bool _native_route_candidate_pairs(const UnitState& u, std::span<const std::int32_t>& pairs);
    // What the preparation recorded for a unit index: its plot-inside mask (-1
    // when none was recorded) and its position (false when none).
    std::int64_t _native_recorded_plot_mask(std::size_t unit_index) const;
    bool _native_recorded_position(std::size_t unit_index, std::pair<std::int64_t, std::int64_t>& position) const;

    // Route data by owner and barricade columns of this tick (sim/route_blocker_memo.hpp).
    RouteBlockerMemo _route_blockers;
    // The columns for the present structure list; nullptr when they cannot
    // serve it (spread wider than any map).
    const BarricadeColumns* _ensure_barricade_columns();
    // The smallest squared distance from (x, y) to a barricade standing in
    // this tick's columns within `reach` on x (the largest value when none
    // is), or -1 when the columns cannot tell.
    std::int64_t _nearest_standing_barricade_sq(std::int64_t x, std::int64_t y, std::int64_t reach);
    // Whether some gate of the plot is open to the owner: the plot's bit of
    // the owner's passable mask, asked of that plot's gates alone.
    bool _plot_open_to_owner(std::int64_t plot, std::int64_t owner_id);

    // The looked-up class and its instance (sim/match_blockers.cpp). A copied
    // engine starts without them and looks the class up again on first need.
    struct NativeIndexState;
    class NativeIndexSlot {
    public:
        NativeIndexSlot();
        ~NativeIndexSlot();
        NativeIndexSlot(const NativeIndexSlot& other);
        NativeIndexSlot& operator=(const NativeIndexSlot& other);
        NativeIndexState& operator*() const { return *_state; }
        NativeIndexState* operator->() const { return _state; }
        // Set once the look-up found no class: no instance can be made, so
        // every native query answers "not here" before any other test.
        mutable bool without_maker = false;

    private:
        NativeIndexState* _state;
    };
    NativeIndexSlot _native_index;
    // ---- end route blockers and the native index (private part) ----

    // ---- fog and scouting (private part) ----
    static constexpr std::size_t FOG_EXPLORE_WAYPOINT_COUNT = 17;
    using FogScoutPoint = qv::FogScoutPoint;
    // Where a scout heads: the nearest unseen enemy start, else the nearest
    // unseen waypoint by straight distance, else the map centre.
    std::pair<std::int64_t, std::int64_t> _explore_target_for_unit(const UnitState& unit);
    // The chosen unseen enemy garage point, or (-1, -1) for none.
    std::pair<std::int64_t, std::int64_t> _nearest_unseen_enemy_start(const UnitState& unit);
    // No lists without a map or packages; otherwise two: enemy garage points
    // outside the map's top row, then those in it (every other package slot
    // when no hostile garage stands). A view of engine buffers, valid until the next call.
    std::span<const std::vector<FogScoutPoint>> _fog_scout_start_candidate_groups(const UnitState& unit);
    // The unseen point with the smallest route score, then the smaller
    // tie-break, then the earlier; (-1, -1) when every point is seen.
    std::pair<std::int64_t, std::int64_t> _nearest_unseen_point_from_candidates(const UnitState& unit,
                                                                                std::span<const FogScoutPoint> points);
    // 31-bit tie key of a scouting point for the unit.
    std::int64_t _fog_scout_point_tiebreak(const UnitState& unit, std::int64_t x, std::int64_t y) const;
    // The centre, then the odd eighths (x outer, y inner) of a w by h map.
    static std::array<MuPoint, FOG_EXPLORE_WAYPOINT_COUNT> _explore_waypoints(std::int64_t width,
                                                                               std::int64_t height);

    // Memo cells per team: the waypoints, then package slots and garages interleaved.
    static constexpr std::int64_t FOG_MEMO_SLOTS_PER_KIND = 64;
    static constexpr std::size_t FOG_MEMO_STRIDE = FOG_EXPLORE_WAYPOINT_COUNT + 2 * FOG_MEMO_SLOTS_PER_KIND;
    static std::int32_t _fog_package_memo_slot(std::int64_t package_slot);
    static std::int32_t _fog_garage_memo_slot(std::int64_t pid);
    // `_point_visible_to_player`, remembered per team and memo cell for as
    // long as the picture it was read from stands.
    bool _fog_point_visible_memoised(std::int64_t pid, const FogScoutPoint& point);
    // Forgets every remembered answer (called by the stat refresh).
    void _reset_fog_tick_memos();
    // Scout candidates and the per-tick visibility memo (sim/fog_memo.hpp).
    FogMemo _fog;
    friend class FogTestAccess;
    // ---- end fog and scouting (private part) ----

    // ---- orders and the super defender (private part) ----
    // The living unit hostile to u's owner whose tick position lies within
    // `radius` of the garage, nearest to u (then the smaller tie key, then the
    // first met); writes its id, or -1, into `target_unit_id`.
    UnitState* _nearest_enemy_unit_near_base(UnitState& u, const BaseState& garage, std::int64_t radius);
    // Lets the order tests drive the order, super and home-defence steps directly.
    friend struct OrdersTestAccess;
    // ---- end orders and the super defender (private part) ----

    // ---- autonomous hero (private part) ----
    // Lets the hero tests call the controller's building blocks directly.
    friend class HeroTestAccess;
    // Why a hero starts to retreat; the empty text when it does not.
    static constexpr std::string_view HERO_RETREAT_REASON_CRITICAL = "critical";
    static constexpr std::string_view HERO_RETREAT_REASON_OUTNUMBERED = "outnumbered";
    static constexpr std::string_view HERO_RETREAT_REASON_PROJECTED_LETHAL = "projected_lethal";
    // Kite candidates stay this far (per axis) from the garage: inside the plot, short of its edge.
    static constexpr std::int64_t HERO_KITE_BOUND_MU =
        Balance::BASE_PLOT_HALF_EXTENT_MU - Balance::HERO_SAFE_ARRIVE_MU > 1000
            ? Balance::BASE_PLOT_HALF_EXTENT_MU - Balance::HERO_SAFE_ARRIVE_MU
            : 1000;
    // Tower key of the straight-flight kite candidate: after every tower.
    static constexpr std::int64_t HERO_KITE_FLIGHT_TOWER_KEY = 2147483647;

    // What the hero sees around it when it judges whether to fall back.
    struct HeroSurvivalAssessment {
        bool retreat = false;
        std::string_view reason;  // one of the HERO_RETREAT_REASON_ texts, or ""
        std::int64_t enemies = 0;
        std::int64_t cover = 0;
        std::int64_t projected_damage = 0;

        // {"retreat", "reason", "enemies", "cover", "projected_damage"}.
        Json to_dict() const;
    };

    // Whether the hero must retreat: critically hurt, outnumbered while hurt,
    // or facing lethal damage over the lookahead from units and towers.
    HeroSurvivalAssessment _hero_survival_assessment(const UnitState& hero, const PlayerState& owner,
                                                     std::int64_t hp_percent,
                                                     std::int64_t hard_retreat_percent) const;
    // The same decision for a hero above its caution level (its profile's
    // `caution_hp_percent`), read from the hostile units and towers alone:
    // false exactly when the assessment would not retreat.
    bool _hero_faces_lethal_damage(const UnitState& hero) const;
    // Adds the hostile towers within range of the hero to the counts.
    void _add_hero_tower_threats(const UnitState& hero, HeroSurvivalAssessment& result) const;
    // Every tick of a retreat: no order, no wave objective, no idle hold, no target.
    static void _cancel_hero_order_for_survival(UnitState& hero);
    // Where a chased hero runs: away from the pursuer, or inside a friendly
    // tower toward the garage; the garage when neither gains enough ground.
    std::pair<std::int64_t, std::int64_t> _hero_tower_kite_point(const UnitState& hero,
                                                                 const UnitState* pursuer) const;
    // The army the hero follows; the empty record when its team has no released army unit.
    TickHeroFormation _hero_formation_anchor(const UnitState& hero) const;
    // The point trailing the anchor toward the owner's garage.
    std::pair<std::int64_t, std::int64_t> _hero_support_point(const UnitState& hero, std::int64_t anchor_x,
                                                              std::int64_t anchor_y) const;
    // The enemy near the anchor the hero picks off; writes `target_unit_id`
    // unless the current target still qualifies.
    UnitState* _nearest_hero_support_target(UnitState& hero, std::int64_t anchor_x, std::int64_t anchor_y,
                                            std::int64_t aggro_sq);
    // The safe point, and the pursuer it was chosen against (nullptr when none).
    std::pair<std::int64_t, std::int64_t> _hero_safe_point_and_pursuer(const UnitState& hero,
                                                                       const UnitState** pursuer) const;
    // The towers each hero may have within reach (sim/hero_tower_reach.hpp),
    // by owner slot: a pure cache of the tick's towers and hero positions.
    static constexpr std::int64_t HERO_TOWER_REACH_SLACK_MU = 8000;
    mutable HeroTowerReach _hero_towers{Balance::BARRICADE_TOWER_RANGE_MU, HERO_TOWER_REACH_SLACK_MU};
    // The hero's catalog profile, kept per owner for the hero id it was resolved for.
    const HeroCatalog::Profile& _hero_profile(const UnitState& hero) const;
    // The kite candidate inside the tower at `index`, inset toward the garage.
    std::pair<std::int64_t, std::int64_t> _hero_tower_inset(const BarricadeState& tower, std::size_t index,
                                                            const BaseState& garage) const;
    // Profiles and tower insets (sim/hero_scratch.hpp): memos keyed by all they read.
    mutable HeroScratch _hero_scratch;
    // ---- end autonomous hero (private part) ----

    // ---- attack waves and the trader (private part) ----
    // Where a wave heads: a hostile player's garage and the gate to break
    // through first; player -1 (and gate -1) when no hostile garage stands.
    struct AttackWaveObjective {
        std::int64_t player_id = -1;
        std::int64_t gate = -1;
        bool empty() const { return player_id < 0; }
        friend bool operator==(const AttackWaveObjective&, const AttackWaveObjective&) = default;
    };
    // The objective of owner's wave made of the units at these indices of
    // `state.units`: the hostile garage whose best gate is cheapest to reach.
    AttackWaveObjective _choose_attack_wave_objective(std::int64_t owner_id,
                                                      std::span<const std::uint32_t> unit_indices) const;
    // Waiting units that release the player's wave at once: 1 to 3.
    std::int64_t _attack_wave_min_units_for_player(std::int64_t pid) const;
    // The wave size a food cap allows: the cap, kept within 1 to 3.
    static std::int64_t _attack_wave_size_for_food_cap(std::int64_t food_cap);
    // Whether `waiting` units release a wave of `wave_size` when the oldest
    // has waited `waited_ticks`, and whether the wait time-out holds.
    struct AttackWaveRelease {
        bool release = false;
        bool timed_out = false;
    };
    static AttackWaveRelease _attack_wave_release(std::int64_t waiting, std::int64_t wave_size,
                                                  std::int64_t waited_ticks);
    // Where a waiting unit gathers, in mu: one of three lanes in front of its
    // garage toward the map centre, clamped into the map.
    std::pair<std::int64_t, std::int64_t> _attack_wave_rally_point(const UnitState& u) const;
    // A point inside the map's margin, drawn from the match generator (x first).
    std::pair<std::int64_t, std::int64_t> _random_trader_position();
    // Waiting units by owner and wave modes of the phase (sim/attack_wave_scratch.hpp).
    AttackWaveScratch _attack_waves;
    friend class WavesTestAccess;
    // ---- end attack waves and the trader (private part) ----

    // ---- tick caches (private part) ----
    // Owns the engine's picture. A copied engine starts with an empty one,
    // as a restored engine does; the next refresh fills it.
    class TickUnitCacheSlot {
    public:
        TickUnitCacheSlot();
        ~TickUnitCacheSlot();
        TickUnitCacheSlot(const TickUnitCacheSlot& other);
        TickUnitCacheSlot& operator=(const TickUnitCacheSlot& other);
        TickUnitCache& operator*() const { return *_cache; }
        TickUnitCache* operator->() const { return _cache; }

    private:
        TickUnitCache* _cache;
    };
    TickUnitCacheSlot _tick_cache;

    // Step 7 of the refresh: the hostile live units near each standing garage.
    void _refresh_home_defense_threat_cache();
    // Lets the cache tests take a picture without the rest of a tick.
    friend class CachesTestAccess;
    // ---- end tick caches (private part) ----

    // Commands accepted since the last tick, in submission order.
    std::vector<SimCommand> _pending_commands;
    mutable RuleContract _rule_contract = RuleContract::UNKNOWN;
    void _decide_rule_contract() const;

    // Profiling totals and debug traces (sim/match_profile.hpp).
    MatchProfile _profile;
};

}  // namespace qv
