// The unit pass of the tick and the movement steps every behaviour ends in.
//
// Each live unit gets at most one decision per tick: it climbs a fixed ladder
// of rungs from the top, and the first rung that applies decides whether it
// strikes once, takes one step or stands. Steps and strikes are integer-only.
#include <algorithm>
#include <cstdlib>

#include "sim/content/hero_catalog.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/units.hpp"
#include "sim/variation_keys.hpp"

namespace qv {

namespace {

constexpr std::int64_t abs_of(std::int64_t v) { return v < 0 ? -v : v; }

// Times one rung while profiling is on. Every unit passes several rungs a
// tick, so the ladder is built twice: timed, and with timers that are
// nothing at all.
template <bool TIMED>
class RungTimer;

template <>
class RungTimer<true> {
public:
    RungTimer(SimMatch* timed, std::string_view phase)
        : _match(timed), _phase(phase), _start(SimMatch::_performance_clock_usec()) {}
    ~RungTimer() { _match->_record_performance_phase(_phase, _start); }
    RungTimer(const RungTimer&) = delete;
    RungTimer& operator=(const RungTimer&) = delete;

private:
    SimMatch* _match;
    std::string_view _phase;
    std::int64_t _start = 0;
};

template <>
class RungTimer<false> {
public:
    RungTimer(SimMatch* /*timed*/, std::string_view /*phase*/) {}
    RungTimer(const RungTimer&) = delete;
    RungTimer& operator=(const RungTimer&) = delete;
};

}  // namespace

// ---------------------------------------------------------------- the unit pass

void SimMatch::_tick_units() {
    const std::int64_t aggro_sq = Balance::UNIT_AGGRO_RANGE_MU * Balance::UNIT_AGGRO_RANGE_MU;
    const bool legacy = _uses_legacy_roster_rng_contract();
    _unit_pass_modes.by_player.resize(state.players.size());
    for (std::size_t pid = 0; pid < state.players.size(); ++pid) {
        const PlayerState& player = state.players[pid];
        _unit_pass_modes.by_player[pid] = player.is_manual()      ? UnitPassModes::Mode::MANUAL
                                        : player.is_semi_auto() ? UnitPassModes::Mode::SEMI_AUTO
                                                                : UnitPassModes::Mode::FULL_AUTO;
    }
    if (!legacy) {
        // Every status ticks before anyone acts, so acting order cannot change who is stunned.
        _prepare_current_unit_statuses();
    }
    // Taken once: units never join or leave the list during the pass, so the
    // indices stay valid while units act.
    const std::span<const std::uint32_t> order = _units_in_current_initiative_order();
    for (const std::uint32_t index : order) {
        if (index >= state.units.size()) {
            continue;
        }
        UnitState& u = state.units[index];
        if (u.hp <= 0) {
            continue;
        }
        if (legacy) {
            if (_step_unit_status(u) != UnitStatusOutcome::ACTS) {
                continue;
            }
        } else if (_unit_stunned_this_tick(index)) {
            continue;
        }
        _run_unit_ladder(u, aggro_sq);
    }
}

void SimMatch::_run_unit_ladder(UnitState& u, std::int64_t aggro_sq) {
    if (performance_profiling_enabled) {
        _run_unit_ladder_as<true>(u, aggro_sq);
    } else {
        _run_unit_ladder_as<false>(u, aggro_sq);
    }
}

template <bool TIMED>
void SimMatch::_run_unit_ladder_as(UnitState& u, std::int64_t aggro_sq) {
    using RungTimer = RungTimer<TIMED>;
    SimMatch* const timed = this;
    std::int64_t dmg = 0;
    std::int64_t speed = 0;
    {
        RungTimer timer(timed, PHASE_UNITS_DYNAMIC_STATS);
        const UnitCombatStats stats = _combat_stats_for_unit(u);
        dmg = stats.damage;
        speed = stats.speed_mu;
    }
    if (u.poison_ticks > 0) {
        speed = speed * POISON_SLOW_NUMERATOR / POISON_SLOW_DENOMINATOR;
    }

    if (u.is_super) {
        RungTimer timer(timed, PHASE_UNITS_SUPER_CONTROLLER);
        _tick_super_defender(u, dmg, speed);
        return;
    }

    // A unit whose owner has no player record runs in full auto.
    PlayerState* owner = state.get_player(u.owner_id);
    UnitPassModes::Mode mode = UnitPassModes::Mode::FULL_AUTO;
    if (owner != nullptr && static_cast<std::size_t>(u.owner_id) < _unit_pass_modes.by_player.size()) {
        mode = _unit_pass_modes.by_player[static_cast<std::size_t>(u.owner_id)];
    }
    const bool manual = mode == UnitPassModes::Mode::MANUAL;
    const bool semi_auto = mode == UnitPassModes::Mode::SEMI_AUTO;

    if (u.is_hero) {
        if (u.hero_id != HeroCatalog::LEGACY_HERO_ID && !manual) {
            if (owner == nullptr) {
                // An autonomous hero without an owner record has nobody to follow.
                u.target_unit_id = -1;
                return;
            }
            bool used = false;
            {
                RungTimer timer(timed, PHASE_UNITS_HERO_CONTROLLER);
                used = _tick_autonomous_hero(u, *owner, dmg, speed, aggro_sq);
            }
            if (used) {
                return;
            }
        } else {
            u.hero_retreating = false;
        }
    }

    if (u.has_move_order) {
        _execute_unit_order(u, dmg, speed);
        return;
    }
    if (manual) {
        u.target_unit_id = -1;
        return;
    }
    if (semi_auto && state.tick < u.manual_control_until_tick) {
        u.target_unit_id = -1;
        return;
    }

    UnitState* threat = nullptr;
    {
        RungTimer timer(timed, PHASE_UNITS_HOME_DEFENSE);
        threat = _nearest_home_defense_target(u);
    }
    if (threat != nullptr) {
        RungTimer timer(timed, PHASE_UNITS_MOVE_OR_ATTACK);
        _move_or_attack_unit(u, *threat, dmg, speed);
        return;
    }

    if (!u.attack_wave_released) {
        RungTimer timer(timed, PHASE_UNITS_WAVE_HOLD);
        _hold_for_attack_wave(u, speed);
        return;
    }

    UnitState* target = nullptr;
    {
        RungTimer timer(timed, PHASE_UNITS_TARGET_ACQUISITION);
        target = _current_or_new_target(u, aggro_sq);
    }
    if (target != nullptr) {
        BarricadeState* blocker = nullptr;
        {
            RungTimer timer(timed, PHASE_UNITS_ROUTE_BLOCKER);
            const auto [tx, ty] = _tick_position_for_unit(target);
            blocker = _blocking_barricade_for_route(u, tx, ty);
        }
        RungTimer timer(timed, PHASE_UNITS_MOVE_OR_ATTACK);
        if (blocker != nullptr) {
            _move_or_attack_structure(u, StructureRef::of(blocker), dmg, speed);
        } else {
            _move_or_attack_unit(u, *target, dmg, speed);
        }
        return;
    }

    StructureRef objective;
    {
        RungTimer timer(timed, PHASE_UNITS_WAVE_OBJECTIVE);
        objective = _wave_objective_structure(u);
    }
    if (objective) {
        RungTimer timer(timed, PHASE_UNITS_MOVE_OR_ATTACK);
        _move_or_attack_structure(u, objective, dmg, speed);
        return;
    }

    StructureRef structure;
    {
        RungTimer timer(timed, PHASE_UNITS_NEAREST_STRUCTURE);
        structure = _nearest_enemy_structure(u);
    }
    if (structure) {
        RungTimer timer(timed, PHASE_UNITS_STRUCTURE_ROUTE_AND_MOVE);
        const auto [rx, ry] = _autonomous_structure_route_target(u, structure);
        if (BarricadeState* blocker = _blocking_barricade_for_route(u, rx, ry)) {
            structure = StructureRef::of(blocker);
        }
        _move_or_attack_structure(u, structure, dmg, speed);
        return;
    }

    RungTimer timer(timed, PHASE_UNITS_SCOUT);
    _scout_unseen_map(u, speed);
}

// ---------------------------------------------------------------- movement

void SimMatch::_step_toward(UnitState& u, std::int64_t tx, std::int64_t ty, std::int64_t speed, std::int64_t d,
                            std::int64_t stop_distance_mu, bool allow_sealed_gate_target) {
    // Routing first, before any early return: it also keeps the unit's route memory.
    const auto [route_x, route_y] = _terrain_route_target(u, tx, ty, allow_sealed_gate_target);
    std::int64_t goal_x = tx;
    std::int64_t goal_y = ty;
    if (route_x != tx || route_y != ty) {
        goal_x = route_x;
        goal_y = route_y;
        d = FixedMath::dist(u.x, u.y, goal_x, goal_y);
        stop_distance_mu = 0;
    }
    if (d <= 0) {
        return;
    }
    const std::int64_t step = std::min(speed, d - stop_distance_mu);
    if (step <= 0) {
        return;
    }
    const std::int64_t dx = goal_x - u.x;
    const std::int64_t dy = goal_y - u.y;
    std::int64_t mx = FixedMath::div_toward_zero(dx * step, d);
    std::int64_t my = FixedMath::div_toward_zero(dy * step, d);
    if (mx == 0 && my == 0) {
        // A step too short for either component still makes progress on the dominant axis.
        if (abs_of(dx) >= abs_of(dy)) {
            mx = FixedMath::sign(dx);
        } else {
            my = FixedMath::sign(dy);
        }
    }

    const std::int64_t from_x = u.x;
    const std::int64_t from_y = u.y;
    if (!_terrain_blocks_step(u.owner_id, from_x, from_y, from_x + mx, from_y + my)) {
        u.x += mx;
        u.y += my;
    } else if (mx != 0 && !_terrain_blocks_step(u.owner_id, from_x, from_y, from_x + mx, from_y)) {
        u.x += mx;
    } else if (my != 0 && !_terrain_blocks_step(u.owner_id, from_x, from_y, from_x, from_y + my)) {
        u.y += my;
    } else if (!_uses_legacy_roster_rng_contract()) {
        _try_tangential_terrain_step(u, goal_x, goal_y, speed);
    }

    if (debug_trace_enabled && (u.x != from_x || u.y != from_y)) {
        _profile.step_traces.push_back(MatchProfile::StepTrace{u.id, from_x, from_y, u.x, u.y});
    }
}

bool SimMatch::_try_tangential_terrain_step(UnitState& u, std::int64_t goal_x, std::int64_t goal_y,
                                            std::int64_t speed) {
    const std::int64_t dx = goal_x - u.x;
    const std::int64_t dy = goal_y - u.y;
    const std::int64_t distance = std::max<std::int64_t>(1, FixedMath::dist(0, 0, dx, dy));
    const std::int64_t tangent_x = FixedMath::div_toward_zero(-dy * speed, distance);
    const std::int64_t tangent_y = FixedMath::div_toward_zero(dx * speed, distance);
    if (tangent_x == 0 && tangent_y == 0) {
        return false;
    }
    const auto [map_w, map_h] = _map_size_mu();
    const auto [side_x, side_y] = _orient_local_offset_for_player(u.owner_id, 1, 0);

    bool have_best = false;
    std::int64_t best_x = 0;
    std::int64_t best_y = 0;
    std::int64_t best_score = 0;
    std::int64_t best_side = 0;
    for (const std::int64_t factor : {std::int64_t{-1}, std::int64_t{1}}) {
        const std::int64_t cx = std::clamp<std::int64_t>(u.x + factor * tangent_x, 0, map_w);
        const std::int64_t cy = std::clamp<std::int64_t>(u.y + factor * tangent_y, 0, map_h);
        if ((cx == u.x && cy == u.y) || _terrain_blocks_step(u.owner_id, u.x, u.y, cx, cy)) {
            continue;
        }
        const std::int64_t score = FixedMath::dist_sq(cx, cy, goal_x, goal_y);
        const std::int64_t side = (cx - u.x) * side_x + (cy - u.y) * side_y;
        if (!have_best || score < best_score || (score == best_score && side > best_side)) {
            have_best = true;
            best_x = cx;
            best_y = cy;
            best_score = score;
            best_side = side;
        }
    }
    if (!have_best) {
        return false;
    }
    u.x = best_x;
    u.y = best_y;
    return true;
}

void SimMatch::_step_toward_path(UnitState& u, std::int64_t tx, std::int64_t ty, std::int64_t speed,
                                 std::int64_t d, std::int64_t stop_distance_mu) {
    const BarricadeState* blocker = _blocking_barricade_for_route(u, tx, ty);
    if (blocker == nullptr) {
        _step_toward(u, tx, ty, speed, d, stop_distance_mu);
        return;
    }
    const auto [wx, wy] = _detour_waypoint_around_blocker(u.owner_id, u.x, u.y, tx, ty, *blocker, _detour_unit_key(u));
    _step_toward(u, wx, wy, speed, FixedMath::dist(u.x, u.y, wx, wy), 0);
}

void SimMatch::_move_to_order(UnitState& u, std::int64_t speed) {
    const std::int64_t d = FixedMath::dist(u.x, u.y, u.order_x, u.order_y);
    if (d <= Balance::MOVE_ORDER_ARRIVE_MU) {
        _finish_unit_order(u);
        return;
    }
    _step_toward_path(u, u.order_x, u.order_y, speed, d, 0);
}

// Inline here: every attack and approach asks it.
inline StrikeReachMemo::OpenWay* SimMatch::_strike_reach_slot(const UnitState& u) {
    // Addresses compared as integers: a unit off the list compares in no order with it.
    const auto at = reinterpret_cast<std::uintptr_t>(&u);
    const auto first = reinterpret_cast<std::uintptr_t>(state.units.data());
    const std::size_t count = state.units.size();
    if (at < first || at - first >= count * sizeof(UnitState)) {
        return nullptr;
    }
    const std::size_t index = (at - first) / sizeof(UnitState);
    std::vector<StrikeReachMemo::OpenWay>& ways = _strike_reach.by_index;
    if (index >= ways.size()) [[unlikely]] {
        ways.resize(count);
    }
    return &ways[index];
}

void SimMatch::_move_or_attack_unit(UnitState& u, UnitState& v, std::int64_t dmg, std::int64_t speed) {
    // Under the fair contract every attacker aims where v stood before anyone moved this tick.
    const auto [tx, ty] = _tick_position_for_unit(&v);
    // The distance itself (a root) is worked out only for a step.
    const std::int64_t d_sq = FixedMath::dist_sq(u.x, u.y, tx, ty);
    const std::int64_t range = _attack_range_for_unit(u);
    const bool in_range = UnitMath::within_range(d_sq, range);
    // Only a way in reach is kept: one out of reach asks no cliff.
    StrikeReachMemo::OpenWay* const kept = in_range ? _strike_reach_slot(u) : nullptr;
    const bool known_open = kept != nullptr && kept->from_x == u.x && kept->from_y == u.y && kept->to_x == tx &&
                            kept->to_y == ty && kept->unit_id == u.id && kept->owner_id == u.owner_id;
    // Both ends inside the same plots: no plot boundary, so no seal, lies between them.
    bool same_plots = known_open;
    if (!known_open) {
        if (!_plots.built) {
            if (BarricadeState* seal = _sealed_plot_gate_for_crossing(u, tx, ty)) {
                _move_or_attack_structure(u, StructureRef::of(seal), dmg, speed);
                return;
            }
        } else {
            const std::int64_t from_mask = _plot_inside_mask_for_position(u.x, u.y);
            const std::int64_t to_mask = _plot_inside_mask_for_position(tx, ty);
            same_plots = from_mask == to_mask;
            if (BarricadeState* seal = same_plots ? nullptr : _sealed_plot_gate_across(u, tx, ty, from_mask, to_mask)) {
                _move_or_attack_structure(u, StructureRef::of(seal), dmg, speed);
                return;
            }
        }
    }
    // A target in range across a cliff or through a sealed gate is out of reach.
    bool terrain_blocked = false;
    if (in_range && !known_open) {
        const std::uint64_t asks_before = _plots.crossing_gate_asks;
        terrain_blocked = _terrain_blocks_step(u.owner_id, u.x, u.y, tx, ty);
        if (!terrain_blocked && same_plots && kept != nullptr && _plots.crossing_gate_asks == asks_before) {
            *kept = StrikeReachMemo::OpenWay{u.id, u.owner_id, u.x, u.y, tx, ty};
        }
    }
    if (in_range && !terrain_blocked) {
        // Ready at or below 0, as for structure strikes: only a stored state
        // can hold a negative cooldown, and it must not lock the unit out.
        if (u.attack_cooldown > 0) {
            return;
        }
        if (debug_trace_enabled) {
            _trace_unit_attack(u, v, dmg);
        }
        if (_uses_legacy_roster_rng_contract()) {
            _attack_unit(u, v, dmg);
        } else {
            _queue_unit_attack(u, v, dmg);
        }
        u.attack_cooldown = _attack_cooldown_for_unit(u);
        return;
    }
    _step_toward(u, tx, ty, speed, FixedMath::isqrt(d_sq), terrain_blocked ? 0 : range);
}

void SimMatch::_trace_unit_attack(const UnitState& u, const UnitState& v, std::int64_t dmg) {
    const MatchProfile::AttackTrace trace{u.id, state.tick, v.id, dmg};
    for (MatchProfile::AttackTrace& existing : _profile.attack_traces) {
        if (existing.unit_id == u.id) {
            existing = trace;
            return;
        }
    }
    _profile.attack_traces.push_back(trace);
}

UnitState* SimMatch::_find_unit_by_id(std::int64_t unit_id) {
    // The tick's unit index answers at once while it is current; a unit added
    // since the rebuild, or a list changed since, falls through to the scan.
    if (UnitState* indexed = _units_by_id(unit_id)) {
        return indexed;
    }
    for (UnitState& unit : state.units) {
        if (unit.id == unit_id) {
            return &unit;
        }
    }
    return nullptr;
}

const UnitState* SimMatch::_find_unit_by_id(std::int64_t unit_id) const {
    return const_cast<SimMatch*>(this)->_find_unit_by_id(unit_id);
}

BarricadeState* SimMatch::_find_barricade_by_id(std::int64_t structure_id) {
    for (BarricadeState& structure : state.barricades) {
        if (structure.id == structure_id) {
            return &structure;
        }
    }
    return nullptr;
}

const BarricadeState* SimMatch::_find_barricade_by_id(std::int64_t structure_id) const {
    return const_cast<SimMatch*>(this)->_find_barricade_by_id(structure_id);
}

std::int64_t SimMatch::_detour_unit_key(const UnitState& u) const {
    if (_uses_legacy_roster_rng_contract()) {
        return u.id;
    }
    return _unit_variation_hash(u, VariationKeys::SALT_DETOUR, 0);
}

}  // namespace qv
