// The engine's per-tick picture and the accessors the phases read it through.
// Each accessor answers from the picture and computes from the live state
// for a player the picture does not cover (before the first tick, or an
// owner outside the player table), so no caller needs a guard of its own.
#include <string_view>

#include "sim/match.hpp"
#include "sim/tick_unit_cache.hpp"
#include "sim/units.hpp"

namespace qv {

namespace {

// Detail phases of the refresh, recorded while profiling is on.
constexpr std::string_view PHASE_STATS_PLAYER_VALUES = "stats_player_values";
constexpr std::string_view PHASE_STATS_UNIT_SOURCES = "stats_unit_sources";
constexpr std::string_view PHASE_STATS_STRUCTURE_SOURCES = "stats_structure_sources";
constexpr std::string_view PHASE_STATS_VISIBILITY = "stats_visibility";
constexpr std::string_view PHASE_STATS_HOME_DEFENSE = "stats_home_defense";

}  // namespace

// ---------------------------------------------------------------- the refresh

void SimMatch::_refresh_tick_unit_stat_cache() {
    TickUnitCache& cache = *_tick_cache;
    const bool profiling = performance_profiling_enabled;
    std::int64_t start = profiling ? _performance_clock_usec() : 0;

    // The plot memos and route data of the last tick describe a picture that is gone.
    _reset_plot_tick_memos();
    _reset_route_blocker_tick_memos();
    _reset_fog_tick_memos();
    _reset_targeting_tick_memos();
    cache.begin(state);
    cache.refresh_player_stats(state);
    if (profiling) {
        _record_performance_phase(PHASE_STATS_PLAYER_VALUES, start);
        start = _performance_clock_usec();
    }

    // Without a native index the threats are found in the same pass over the
    // units (one that is in use answers them below).
    const bool native_threats = _native_spatial_index_active();
    if (native_threats) {
        cache.collect_unit_sources(state);
    } else {
        cache.collect_unit_sources_and_threats(state);
    }
    if (profiling) {
        _record_performance_phase(PHASE_STATS_UNIT_SOURCES, start);
        start = _performance_clock_usec();
    }

    cache.collect_structures(state);
    if (profiling) {
        _record_performance_phase(PHASE_STATS_STRUCTURE_SOURCES, start);
        start = _performance_clock_usec();
    }

    // A native index in use answers the visibility of each hostile list at once.
    cache.build_hostile_and_visible(state, this);
    if (profiling) {
        _record_performance_phase(PHASE_STATS_VISIBILITY, start);
        start = _performance_clock_usec();
    }

    if (native_threats) {
        _refresh_home_defense_threat_cache();
    }
    if (profiling) {
        _record_performance_phase(PHASE_STATS_HOME_DEFENSE, start);
    }
}

void SimMatch::_refresh_home_defense_threat_cache() {
    // A native index in use answers every player's threats at once, as flat
    // (player, unit index) pairs; pairs out of range are passed over.
    std::span<const std::int32_t> pairs;
    if (_native_home_defense_threat_pairs(pairs) && pairs.size() % 2 == 0) {
        for (std::size_t k = 0; k < pairs.size(); k += 2) {
            _tick_cache->add_home_defense_threat(state, pairs[k], pairs[k + 1]);
        }
        return;
    }
    _tick_cache->build_home_defense_threats(state);
}

// ---------------------------------------------------------------- per-player values

std::int64_t SimMatch::_cached_stat(TickStat stat, std::int64_t pid) const {
    if (stat == TickStat::COUNT || !_tick_cache->has_stats(pid)) {
        return 0;
    }
    return _tick_cache->stat(stat, pid);
}

std::int64_t SimMatch::_cached_food_used(std::int64_t pid) const {
    return _tick_cache->covers(pid) ? _tick_cache->food_used(pid) : state.food_used(pid);
}

void SimMatch::_add_cached_food_used(std::int64_t pid, std::int64_t amount) {
    if (_tick_cache->covers(pid)) {
        _tick_cache->add_food_used(pid, amount);
    }
}

std::int64_t SimMatch::_cached_barricade_count(std::int64_t pid) const {
    return _tick_cache->covers(pid) ? _tick_cache->barricade_count(pid)
                                    : TickUnitCache::live_barricade_count(state, pid);
}

bool SimMatch::_cached_base_protected(std::int64_t pid) const {
    if (_tick_cache->covers(pid)) {
        return _tick_cache->barricade_count(pid) >= Balance::BARRICADE_SLOTS;
    }
    return state.base_protected(pid);
}

// ---------------------------------------------------------------- per-unit stats

SimMatch::UnitCombatStats SimMatch::_combat_stats_for_unit(const UnitState& unit) const {
    // Asked for every unit every tick: the remembered answer in place, the rest out of line.
    // (The owner check is `state.get_player(owner) != nullptr`, without forming the pointer.)
    const UnitCombatStats* remembered = _tick_cache->remembered_combat_stats(state, unit);
    if (remembered != nullptr && static_cast<std::uint64_t>(unit.owner_id) < state.players.size()) {
        return *remembered;
    }
    return _tick_cache->combat_stats_or_computed(state, unit);
}

std::int64_t SimMatch::_damage_for_unit(const UnitState& unit) const { return _combat_stats_for_unit(unit).damage; }

std::int64_t SimMatch::_attack_cooldown_for_unit(const UnitState& unit) const {
    return _combat_stats_for_unit(unit).attack_cooldown_ticks;
}

std::int64_t SimMatch::_damage_reduction_for_unit(const UnitState& unit) const {
    return _combat_stats_for_unit(unit).damage_reduction;
}

std::int64_t SimMatch::_hero_max_hp_for_unit(const UnitState& unit) const {
    const std::int64_t* remembered = _tick_cache->remembered_hero_max_hp(state, unit);
    if (remembered != nullptr && static_cast<std::uint64_t>(unit.owner_id) < state.players.size()) {
        return *remembered;
    }
    return _tick_cache->hero_max_hp_or_computed(state, unit);
}

std::int64_t SimMatch::_attack_range_for_unit(const UnitState& unit) const {
    if (unit.is_hero) {
        return UnitMath::hero_attack_range_mu();
    }
    return UnitMath::attack_range_mu(&state.config, unit.owner_id, unit.archetype_id, unit.is_super);
}

std::int64_t SimMatch::_shield_block_pct_for_unit(const UnitState* unit) const {
    if (unit == nullptr || unit->is_super) {
        return 0;
    }
    if (_tick_cache->has_stats(unit->owner_id)) {
        return _tick_cache->stat(TickStat::SHIELD_BLOCK_PCT, unit->owner_id);
    }
    const PlayerState* owner = state.get_player(unit->owner_id);
    return owner != nullptr ? UnitMath::shield_block_pct(owner->upgrades) : 0;
}

RaceConfig::ModifierSet SimMatch::_modifiers_for_unit(const UnitState& unit) const {
    if (unit.is_hero || unit.is_super) {
        return _race_modifiers(unit.owner_id);
    }
    return UnitMath::unit_modifiers(&state.config, unit.owner_id, unit.archetype_id);
}

// ---------------------------------------------------------------- lists

// Index lists answer from the picture only while they still describe the
// state's lists; once the tick has removed its dead (or between ticks) they
// are computed afresh, so no caller ever indexes past a list.

std::span<const std::uint32_t> SimMatch::_cached_barricades_for_player(std::int64_t pid) const {
    const TickUnitCache& cache = *_tick_cache;
    if (cache.covers(pid) && cache.structure_lists_current(state)) {
        return cache.own_structures(pid);
    }
    return cache.own_structures_now(state, pid);
}

std::span<const std::uint32_t> SimMatch::_cached_enemy_barricades_for_player(std::int64_t pid) const {
    const TickUnitCache& cache = *_tick_cache;
    if (cache.covers(pid) && cache.structure_lists_current(state)) {
        return cache.hostile_structures(pid);
    }
    return cache.hostile_structures_now(state, pid);
}

std::span<const std::uint32_t> SimMatch::_cached_visible_enemy_barricades_for_player(std::int64_t pid) const {
    TickUnitCache& cache = *_tick_cache;
    if (cache.covers(pid) && cache.structure_lists_current(state)) {
        return cache.visible_structures(pid);
    }
    return cache.visible_structures_now(
        state, pid, [this, pid](std::int64_t x, std::int64_t y) { return _point_visible_to_player(pid, x, y); });
}

std::span<const std::uint32_t> SimMatch::_cached_tower_indices() const {
    const TickUnitCache& cache = *_tick_cache;
    return cache.structure_lists_current(state) ? cache.towers() : cache.towers_now(state);
}

std::span<const std::uint32_t> SimMatch::_cached_home_defense_threats_for_player(std::int64_t pid) const {
    const TickUnitCache& cache = *_tick_cache;
    if (cache.covers(pid) && cache.unit_lists_current(state)) {
        return cache.home_defense_threats(pid);
    }
    return {};
}

std::span<const std::uint32_t> SimMatch::_cached_allied_player_ids(std::int64_t pid) const {
    const TickUnitCache& cache = *_tick_cache;
    return cache.covers(pid) ? cache.allied_players(pid) : cache.allied_players_now(state, pid);
}

std::span<const SimMatch::MuPoint> SimMatch::_cached_unit_vision_sources(std::int64_t pid) const {
    const TickUnitCache& cache = *_tick_cache;
    return cache.covers(pid) ? cache.unit_sources(pid) : std::span<const MuPoint>();
}

std::span<const SimMatch::MuPoint> SimMatch::_cached_structure_vision_sources(std::int64_t pid) const {
    const TickUnitCache& cache = *_tick_cache;
    return cache.covers(pid) ? cache.structure_sources(pid) : std::span<const MuPoint>();
}

bool SimMatch::_point_visible_to_player(std::int64_t pid, std::int64_t x, std::int64_t y) const {
    TickUnitCache& cache = *_tick_cache;
    return cache.covers(pid) ? cache.point_visible(pid, x, y) : TickUnitCache::point_visible_live(state, pid, x, y);
}

bool SimMatch::_structure_visible_to_player(std::int64_t pid, std::uint32_t index) const {
    TickUnitCache& cache = *_tick_cache;
    bool seen = false;
    if (cache.structure_lists_current(state) && cache.structure_seen(state, pid, index, seen)) {
        return seen;
    }
    const BarricadeState& structure = state.barricades[index];
    return _point_visible_to_player(pid, structure.x, structure.y);
}

}  // namespace qv
