// Statuses, initiative and positions: the per-unit bookkeeping every tick
// needs before towers and units decide anything.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/hash_mix.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/variation_keys.hpp"

namespace qv {

namespace {

constexpr std::int64_t NO_UNIT_TIE_KEY = 2147483647;
constexpr std::int64_t TIE_KEY_SPAWN_TICK_MULTIPLIER = 668265261;
constexpr std::int64_t TIE_KEY_MASK = 2147483647;

// Mixing constants of the per-tick start owner (32-bit unsigned arithmetic).
constexpr std::uint32_t START_OWNER_TICK_MULTIPLIER = 73244475u;
constexpr std::uint32_t START_OWNER_MIX_A = 2146121005u;
constexpr std::uint32_t START_OWNER_MIX_B = 2221713035u;

std::int64_t fair_tie_key(std::int64_t identity_hash, std::int64_t spawn_tick) {
    return identity_hash ^ (HashMix::wrap_mul(spawn_tick, TIE_KEY_SPAWN_TICK_MULTIPLIER) & TIE_KEY_MASK);
}

// Index of `id` among the ids recorded at the preparation, or -1.
std::int64_t find_prepared_index(const std::vector<std::int64_t>& ids, bool ascending, std::int64_t id) {
    if (ascending) {
        const auto it = std::lower_bound(ids.begin(), ids.end(), id);
        return (it != ids.end() && *it == id) ? static_cast<std::int64_t>(it - ids.begin()) : -1;
    }
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it != ids.end() ? static_cast<std::int64_t>(it - ids.begin()) : -1;
}

}  // namespace

// ---------------------------------------------------------------- statuses

SimMatch::UnitStatusOutcome SimMatch::_step_unit_status(UnitState& unit) {
    if (unit.hp <= 0) {
        return UnitStatusOutcome::DEAD;
    }
    if (unit.is_super) {
        // A super shrugs off every status; only its cooldown runs.
        _clear_unit_poison(unit);
        unit.stun_ticks = 0;
    } else {
        if (unit.poison_ticks > 0) {
            unit.poison_ticks -= 1;
            if (unit.poison_ticks % Balance::POISON_TICK_INTERVAL == 0) {
                unit.hp -= std::max<std::int64_t>(0, unit.poison_damage_per_tick);
                unit.last_hit_by_pid = unit.poison_source_pid;
                unit.last_hit_by_unit_id = unit.poison_source_unit_id;
                if (unit.poison_ticks <= 0) {
                    _clear_unit_poison(unit);
                }
                if (unit.hp <= 0) {
                    return UnitStatusOutcome::DEAD;
                }
            }
        }
        if (unit.stun_ticks > 0) {
            unit.stun_ticks -= 1;
            return UnitStatusOutcome::STUNNED;
        }
        // Only a retreating hero can heal; the check is made here, once per unit, without the call.
        if (unit.is_hero && unit.hero_retreating && !_uses_legacy_roster_rng_contract()) {
            _prepare_current_hero_safe_recovery(unit);
        }
    }
    if (unit.attack_cooldown > 0) {
        unit.attack_cooldown -= 1;
    }
    return UnitStatusOutcome::ACTS;
}

void SimMatch::_prepare_current_unit_statuses() {
    // Every entry is written below: the buffer is only sized, not cleared first.
    const std::size_t count = state.units.size();
    _positions.stunned_units.resize(count);
    std::uint8_t* const stunned = _positions.stunned_units.data();
    for (std::size_t i = 0; i < count; ++i) {
        stunned[i] = static_cast<std::uint8_t>(_step_unit_status(state.units[i]) == UnitStatusOutcome::STUNNED);
    }
}

void SimMatch::_prepare_current_hero_safe_recovery(UnitState& unit) {
    if (!unit.is_hero || !unit.hero_retreating) {
        return;
    }
    const PlayerState* owner = state.get_player(unit.owner_id);
    if (owner == nullptr || owner->is_manual()) {
        return;
    }
    // A pursuer forbids the heal wherever the safe point lies, so it is looked
    // for first: the safe point away from one (a kite point) is never needed.
    if (_nearest_hero_pursuer(unit, Balance::HERO_RETREAT_PURSUER_RADIUS_MU) != nullptr) {
        return;
    }
    const auto [safe_x, safe_y] = _hero_safe_point(unit);
    if (FixedMath::dist(unit.x, unit.y, safe_x, safe_y) > Balance::HERO_SAFE_ARRIVE_MU) {
        return;
    }
    unit.hp = std::min(_hero_max_hp_for_unit(unit), unit.hp + Balance::HERO_SAFE_HEAL_PER_TICK);
}

// ---------------------------------------------------------------- initiative

std::int64_t SimMatch::_current_initiative_start_owner(std::int64_t owner_count) const {
    if (owner_count <= 1 || _uses_legacy_roster_rng_contract()) {
        return 0;
    }
    const auto seed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(state.config.rng_seed));
    const auto tick_term = static_cast<std::uint32_t>(static_cast<std::uint64_t>(state.tick + 1)) *
                           START_OWNER_TICK_MULTIPLIER;
    std::uint32_t h = seed ^ tick_term;
    h = (h ^ (h >> 16)) * START_OWNER_MIX_A;
    h = (h ^ (h >> 15)) * START_OWNER_MIX_B;
    const std::uint32_t mixed = (h ^ (h >> 16)) & 2147483647u;
    // A player count fits 32 bits, where the remainder is the same and the division far cheaper.
    if (owner_count <= static_cast<std::int64_t>(UINT32_MAX)) {
        return static_cast<std::int64_t>(mixed % static_cast<std::uint32_t>(owner_count));
    }
    return static_cast<std::int64_t>(mixed % static_cast<std::uint64_t>(owner_count));
}

template <class OwnerOf>
std::span<const std::uint32_t> SimMatch::_fill_initiative_order(std::size_t count, std::int64_t owner_count,
                                                                OwnerOf owner_of,
                                                                TickPositions::InitiativeBuckets& buckets,
                                                                std::vector<std::uint32_t>& out) {
    out.clear();
    if (_uses_legacy_roster_rng_contract() || owner_count <= 0) {
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(static_cast<std::uint32_t>(i));
        }
        return out;
    }
    // One bucket per owner (grouped in one flat array, list order within each),
    // then the unowned.
    const auto owners = static_cast<std::size_t>(owner_count);
    constexpr std::uint32_t NO_OWNER = UINT32_MAX;
    const auto owner_at = [&owner_of, owner_count](std::size_t i) {
        const std::int64_t owner = owner_of(i);
        return owner >= 0 && owner < owner_count ? static_cast<std::uint32_t>(owner) : NO_OWNER;
    };
    // The buckets of the last use stand while every entry names the same owner.
    bool same = buckets.owner_count == owners && buckets.owner_of_entry.size() == count;
    for (std::size_t i = 0; same && i < count; ++i) {
        same = buckets.owner_of_entry[i] == owner_at(i);
    }
    if (!same) {
        // The records are read once: each entry's owner is kept, then counted and placed.
        buckets.owner_count = owners;
        buckets.owner_of_entry.resize(count);
        buckets.start.assign(owners + 1, 0);
        buckets.unowned.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t owner = owner_at(i);
            buckets.owner_of_entry[i] = owner;
            if (owner != NO_OWNER) {
                ++buckets.start[static_cast<std::size_t>(owner) + 1];
            }
        }
        buckets.largest = 0;
        for (std::size_t o = 0; o < owners; ++o) {
            buckets.largest = std::max(buckets.largest, buckets.start[o + 1]);
            buckets.start[o + 1] += buckets.start[o];
        }
        buckets.items.resize(buckets.start[owners]);
        buckets.order_from_start.resize(owners);
        buckets.order_known.assign(owners, 0);
        // The output is borrowed for a moment as the fill cursors, one per owner.
        out.assign(buckets.start.begin(), buckets.start.end() - 1);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t owner = buckets.owner_of_entry[i];
            if (owner != NO_OWNER) {
                buckets.items[out[owner]++] = static_cast<std::uint32_t>(i);
            } else {
                buckets.unowned.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }
    // The start owner is below the count already: no division to bring it there.
    auto start = static_cast<std::size_t>(_current_initiative_start_owner(owner_count));
    start = start < owners ? start : start % owners;
    // The same groups from the same start give the same order: the kept one is answered as it stands.
    if (buckets.order_known[start] != 0) {
        return buckets.order_from_start[start];
    }
    _fill_initiative_order_from(buckets, start, out);
    buckets.order_from_start[start] = out;
    buckets.order_known[start] = 1;
    return out;
}

void SimMatch::_fill_initiative_order_from(const TickPositions::InitiativeBuckets& buckets, std::size_t start,
                                           std::vector<std::uint32_t>& out) {
    const std::size_t owners = buckets.owner_count;
    const std::size_t count = buckets.owner_of_entry.size();
    const std::uint32_t* const bucket_start = buckets.start.data();
    const std::uint32_t* const items = buckets.items.data();
    constexpr std::size_t LISTED_OWNERS = 64;
    if (owners <= LISTED_OWNERS) {
        // Every entry lands in the output once: it is written in place.
        out.resize(count);
        std::uint32_t* const written = out.data();
        std::size_t next = 0;
        // The owners still holding entries, in turn order from `start`: each
        // round takes one entry of each and drops the owners it empties.
        std::array<std::uint32_t, LISTED_OWNERS> active;  // the first `active_count` are set
        std::size_t active_count = 0;
        for (std::size_t k = 0, owner = start; k < owners; ++k, owner = owner + 1 == owners ? 0 : owner + 1) {
            if (bucket_start[owner] < bucket_start[owner + 1]) {
                active[active_count++] = static_cast<std::uint32_t>(owner);
            }
        }
        for (std::uint32_t local = 0; active_count > 0; ++local) {
            std::size_t kept = 0;
            for (std::size_t k = 0; k < active_count; ++k) {
                const std::uint32_t owner = active[k];
                const std::uint32_t at = bucket_start[owner] + local;
                written[next++] = items[at];
                if (at + 1 < bucket_start[owner + 1]) {
                    active[kept++] = owner;
                }
            }
            active_count = kept;
        }
        std::copy(buckets.unowned.begin(), buckets.unowned.end(), written + next);
        return;
    }
    out.clear();
    for (std::uint32_t local = 0; local < buckets.largest; ++local) {
        // Owners from `start` on, wrapping (stepped, not taken modulo: no division per entry).
        std::size_t owner = start;
        for (std::size_t k = 0; k < owners; ++k) {
            const std::uint32_t at = bucket_start[owner] + local;
            if (at < bucket_start[owner + 1]) {
                out.push_back(items[at]);
            }
            owner = owner + 1 == owners ? 0 : owner + 1;
        }
    }
    out.insert(out.end(), buckets.unowned.begin(), buckets.unowned.end());
}

std::span<const std::uint32_t> SimMatch::_units_in_current_initiative_order() {
    const auto& units = state.units;
    return _fill_initiative_order(
        units.size(), static_cast<std::int64_t>(state.players.size()),
        [&units](std::size_t i) { return units[i].owner_id; }, _positions.initiative_unit_buckets,
        _positions.initiative_unit_order);
}

std::span<const std::uint32_t> SimMatch::_barricades_in_current_initiative_order() {
    const auto& structures = state.barricades;
    return _fill_initiative_order(
        structures.size(), static_cast<std::int64_t>(state.players.size()),
        [&structures](std::size_t i) { return structures[i].player_id; }, _positions.initiative_barricade_buckets,
        _positions.initiative_barricade_order);
}

// ---------------------------------------------------------------- tick positions

// Defined ahead of its one caller, the preparation loop, so that it is inlined there.
inline void SimMatch::_add_to_tick_hero_formation(const UnitState& unit, std::size_t index, std::size_t player_count) {
    if (unit.hp <= 0 || unit.is_hero || unit.is_super || !unit.attack_wave_released) {
        return;
    }
    const std::int64_t slot = (unit.owner_id >= 0 && static_cast<std::size_t>(unit.owner_id) < player_count)
                                  ? _positions.formation_team_slot_by_player[static_cast<std::size_t>(unit.owner_id)]
                                  : _tick_formation_slot_of_team(state.team_for_player(unit.owner_id));
    if (slot < 0) {
        return;
    }
    TickPositions::FormationTeamSum& sum = _positions.formation_team_sums[static_cast<std::size_t>(slot)];
    // Positions were taken just now, so the tick position is the current one.
    sum.count += 1;
    sum.sum_x += unit.x;
    sum.sum_y += unit.y;
    if (sum.leader_index < 0 || unit.id < sum.leader_id) {
        sum.leader_id = unit.id;
        sum.leader_index = static_cast<std::int64_t>(index);
    }
}

void SimMatch::_prepare_tick_unit_positions() {
    // Lists gathered with the positions of before describe them no more.
    _reset_targeting_tick_memos(true);
    const bool fair = !_uses_legacy_roster_rng_contract();
    const std::vector<UnitState>& units = state.units;
    const std::size_t count = units.size();

    // With a native index in use the index answers the near-point queries
    // and the grid stays empty, unless the index refuses this tick's positions.
    const bool native = fair && _native_spatial_index_active();
    _positions.spatial_buckets.clear();
    _positions.unit_ids.resize(count);
    _positions.unit_positions.resize(count);
    _positions.unit_has_position.resize(count);
    // Under the fair contract the loop below writes every entry, so the
    // buffers are only sized; otherwise they stay empty.
    _positions.unit_identity_hashes.resize(fair ? count : 0);
    _positions.unit_tie_keys.resize(fair ? count : 0);
    const bool formations = _begin_tick_hero_formations();

    // One pass over the list: ids, tick positions and the grid, then (fair
    // contract) identity hashes and tie keys, read from the memo (pruned here
    // to the present list) or computed for new units, and the formation sums.
    // The memo is sorted by id: while the ids ascend a cursor walks it, past
    // the first descent each id is looked up.
    const auto& memo = _positions.navigation_identity_memo;
    auto& scratch = _positions.navigation_identity_scratch;
    scratch.clear();
    // The memo stays as it is while every unit so far sits at its own index in it.
    bool memo_unchanged = memo.size() == count;
    std::size_t cursor = 0;
    bool ascending = true;
    const std::size_t player_count = state.players.size();
    // The buffers are not resized in the loop: their addresses are taken once,
    // so that no store through one (a byte store may alias anything) makes
    // the others be read again.
    std::int64_t* const ids = _positions.unit_ids.data();
    std::pair<std::int64_t, std::int64_t>* const positions = _positions.unit_positions.data();
    std::uint8_t* const has_position = _positions.unit_has_position.data();
    std::int64_t* const identity_hashes = _positions.unit_identity_hashes.data();
    std::int64_t* const tie_keys = _positions.unit_tie_keys.data();
    const std::pair<std::int64_t, std::int64_t>* const memo_entries = memo.data();
    const std::size_t memo_size = memo.size();
    for (std::size_t i = 0; i < count; ++i) {
        const UnitState& unit = units[i];
        ids[i] = unit.id;
        if (i > 0 && unit.id <= ids[i - 1]) {
            ascending = false;
        }
        const bool alive = unit.hp > 0;
        has_position[i] = static_cast<std::uint8_t>(fair && alive);
        if (alive) {
            if (fair) {
                positions[i] = {unit.x, unit.y};
            }
            if (!native) {
                _positions.spatial_buckets.add(static_cast<std::uint32_t>(i), unit.x, unit.y);
            }
        }
        if (!fair) {
            continue;
        }
        std::int64_t hash = 0;
        bool known = false;
        std::size_t at = 0;
        if (i < memo_size && memo_entries[i].first == unit.id) {
            // The usual case, the unit at its own place in the memo: ids there
            // are distinct and ascending, so the search below would land here.
            known = true;
            at = i;
            cursor = i;
        } else if (ascending) {
            while (cursor < memo_size && memo_entries[cursor].first < unit.id) {
                ++cursor;
            }
            known = cursor < memo_size && memo_entries[cursor].first == unit.id;
            at = cursor;
        } else {
            const auto it = std::lower_bound(memo.begin(), memo.end(), std::make_pair(unit.id, std::int64_t{0}),
                                             [](const auto& x, const auto& y) { return x.first < y.first; });
            known = it != memo.end() && it->first == unit.id;
            at = static_cast<std::size_t>(it - memo.begin());
        }
        if (known) {
            hash = memo_entries[at].second;
        } else {
            hash = _compute_navigation_identity_hash(unit);
        }
        identity_hashes[i] = hash;
        tie_keys[i] = fair_tie_key(hash, unit.spawn_tick);
        if (memo_unchanged && !(known && at == i)) {
            // The first unit off its place: the new memo starts as the old one's head.
            memo_unchanged = false;
            scratch.assign(memo.begin(), memo.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (!memo_unchanged) {
            scratch.emplace_back(unit.id, hash);
        }
        // Only living, released army units count toward a formation (the rest
        // of the test is the call's own).
        if (formations && alive && unit.attack_wave_released && !unit.is_hero && !unit.is_super) {
            _add_to_tick_hero_formation(unit, i, player_count);
        }
    }
    _positions.unit_ids_ascending = ascending;
    if (native && !_native_rebuild_tick_positions()) {
        // The index was dropped for the tick: the grid answers after all.
        for (std::size_t i = 0; i < count; ++i) {
            if (units[i].hp > 0) {
                _positions.spatial_buckets.add(static_cast<std::uint32_t>(i), units[i].x, units[i].y);
            }
        }
    }
    _positions.spatial_buckets.finish();

    if (fair && !memo_unchanged) {
        if (!ascending) {
            std::sort(scratch.begin(), scratch.end());
        }
        _positions.navigation_identity_memo.swap(scratch);
    }
    if (formations) {
        _finish_tick_hero_formations();
    }
}

std::pair<std::int64_t, std::int64_t> SimMatch::_tick_position_at_slow(std::size_t unit_index) const {
    if (unit_index >= state.units.size()) {
        return {0, 0};
    }
    const UnitState& unit = state.units[unit_index];
    if (_uses_legacy_roster_rng_contract()) {
        return {unit.x, unit.y};
    }
    std::int64_t prepared = -1;
    if (unit_index < _positions.unit_ids.size() && _positions.unit_ids[unit_index] == unit.id) {
        prepared = static_cast<std::int64_t>(unit_index);
    } else {
        // The list changed since the preparation (between ticks): find it by id.
        prepared = find_prepared_index(_positions.unit_ids, _positions.unit_ids_ascending, unit.id);
    }
    if (prepared >= 0 && _positions.unit_has_position[static_cast<std::size_t>(prepared)] != 0) {
        return _positions.unit_positions[static_cast<std::size_t>(prepared)];
    }
    return {unit.x, unit.y};
}

std::pair<std::int64_t, std::int64_t> SimMatch::_tick_position_for_unit_off_list(const UnitState* unit) const {
    if (unit == nullptr) {
        return {0, 0};
    }
    const std::int64_t index = _unit_index_of(unit);
    if (index >= 0) {
        return _tick_position_at(static_cast<std::size_t>(index));
    }
    if (!_uses_legacy_roster_rng_contract()) {
        const std::int64_t prepared = find_prepared_index(_positions.unit_ids, _positions.unit_ids_ascending, unit->id);
        if (prepared >= 0 && _positions.unit_has_position[static_cast<std::size_t>(prepared)] != 0) {
            return _positions.unit_positions[static_cast<std::size_t>(prepared)];
        }
    }
    return {unit->x, unit->y};
}

UnitSpatialGrid::Candidates SimMatch::_units_near_point(std::int64_t x, std::int64_t y, std::int64_t radius,
                                                        std::int64_t hostile_to_owner) const {
    std::span<const std::uint32_t> native;
    if (_native_units_near_point(x, y, radius, hostile_to_owner, native)) {
        return UnitSpatialGrid::Candidates::list(native.data(), native.data() + native.size());
    }
    // No live unit at the preparation (or none yet): the whole list, a
    // superset every caller filters.
    if (_positions.spatial_buckets.empty()) {
        return UnitSpatialGrid::Candidates::all(state.units.size());
    }
    return _positions.spatial_buckets.query(x, y, radius);
}

// ---------------------------------------------------------------- tie keys

std::int64_t SimMatch::_unit_index_of(const UnitState* unit) const {
    const std::vector<UnitState>& units = state.units;
    if (unit == nullptr || units.empty()) {
        return -1;
    }
    const UnitState* first = units.data();
    const std::less<const UnitState*> before;
    if (before(unit, first) || !before(unit, first + units.size())) {
        return -1;
    }
    return static_cast<std::int64_t>(unit - first);
}

std::int64_t SimMatch::_compute_navigation_identity_hash(const UnitState& unit) const {
    return VariationKeys::unit_navigation_identity_hash(
        unit, VariationKeys::race_id_for_owner(state.config.race_assignments, unit.owner_id));
}

std::int64_t SimMatch::_unit_navigation_identity_hash_slow(const UnitState& unit) const {
    const std::int64_t index = _unit_index_of(&unit);
    if (index >= 0 && static_cast<std::size_t>(index) < _positions.unit_identity_hashes.size() &&
        _positions.unit_ids[static_cast<std::size_t>(index)] == unit.id) {
        return _positions.unit_identity_hashes[static_cast<std::size_t>(index)];
    }
    auto& memo = _positions.navigation_identity_memo;
    const auto it = std::lower_bound(memo.begin(), memo.end(), std::make_pair(unit.id, std::int64_t{0}),
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (it != memo.end() && it->first == unit.id) {
        return it->second;
    }
    const std::int64_t hash = _compute_navigation_identity_hash(unit);
    memo.insert(it, std::make_pair(unit.id, hash));
    return hash;
}

std::int64_t SimMatch::_unit_target_tie_key_at_slow(std::size_t unit_index) const {
    if (unit_index >= state.units.size()) {
        return NO_UNIT_TIE_KEY;
    }
    const UnitState& unit = state.units[unit_index];
    if (_uses_legacy_roster_rng_contract()) {
        return unit.id;
    }
    if (unit_index < _positions.unit_tie_keys.size() && _positions.unit_ids[unit_index] == unit.id) {
        return _positions.unit_tie_keys[unit_index];
    }
    return fair_tie_key(_unit_navigation_identity_hash(unit), unit.spawn_tick);
}

std::int64_t SimMatch::_unit_target_tie_key(const UnitState* unit) const {
    if (unit == nullptr) {
        return NO_UNIT_TIE_KEY;
    }
    if (_uses_legacy_roster_rng_contract()) {
        return unit->id;
    }
    const std::int64_t index = _unit_index_of(unit);
    if (index >= 0) {
        return _unit_target_tie_key_at(static_cast<std::size_t>(index));
    }
    return fair_tie_key(_unit_navigation_identity_hash(*unit), unit->spawn_tick);
}

// ---------------------------------------------------------------- hero formations

bool SimMatch::_begin_tick_hero_formations() {
    const std::size_t player_count = state.players.size();
    auto& formations = _positions.hero_formations_by_player;
    if (_uses_legacy_roster_rng_contract()) {
        formations.assign(player_count, TickHeroFormation{});
        return false;  // the hero computes its anchor on each use
    }
    // Every record is written whole by the finish: the list is only sized.
    formations.resize(player_count);

    // One sum per distinct team of the players, in the order the players
    // first name them; units of other teams count toward none. The slots
    // are a function of the players' teams alone, so those of the last tick
    // stand while every player's team is the one they were laid out from
    // (teams are fixed for a match): only the sums start again.
    auto& sums = _positions.formation_team_sums;
    auto& slots = _positions.formation_team_slot_by_player;
    auto& teams = _positions.formation_team_of_player;
    bool same = teams.size() == player_count;
    for (std::size_t pid = 0; same && pid < player_count; ++pid) {
        same = teams[pid] == state.team_for_player(static_cast<std::int64_t>(pid));
    }
    if (same) {
        for (TickPositions::FormationTeamSum& sum : sums) {
            const std::int64_t team = sum.team;
            sum = TickPositions::FormationTeamSum{};
            sum.team = team;
        }
        return true;
    }
    sums.clear();
    slots.assign(player_count, -1);
    teams.resize(player_count);
    for (std::size_t pid = 0; pid < player_count; ++pid) {
        const std::int64_t team = state.team_for_player(static_cast<std::int64_t>(pid));
        std::int64_t slot = _tick_formation_slot_of_team(team);
        if (slot < 0) {
            TickPositions::FormationTeamSum sum;
            sum.team = team;
            sums.push_back(sum);
            slot = static_cast<std::int64_t>(sums.size()) - 1;
        }
        slots[pid] = slot;
        teams[pid] = team;
    }
    return true;
}

std::int64_t SimMatch::_tick_formation_slot_of_team(std::int64_t team) const {
    for (std::size_t s = 0; s < _positions.formation_team_sums.size(); ++s) {
        if (_positions.formation_team_sums[s].team == team) return static_cast<std::int64_t>(s);
    }
    return -1;
}

void SimMatch::_finish_tick_hero_formations() {
    const std::size_t player_count = state.players.size();
    const TickPositions::FormationTeamSum* const sums = _positions.formation_team_sums.data();
    const std::int64_t* const slots = _positions.formation_team_slot_by_player.data();
    TickHeroFormation* const formations = _positions.hero_formations_by_player.data();
    for (std::size_t pid = 0; pid < player_count; ++pid) {
        const TickPositions::FormationTeamSum& sum = sums[static_cast<std::size_t>(slots[pid])];
        TickHeroFormation formation;
        if (sum.count != 0) {
            formation.present = true;
            if (const BaseState* garage = state.get_base(static_cast<std::int64_t>(pid))) {
                formation.x = garage->x + FixedMath::div_toward_zero(sum.sum_x - garage->x * sum.count, sum.count);
                formation.y = garage->y + FixedMath::div_toward_zero(sum.sum_y - garage->y * sum.count, sum.count);
            } else {
                formation.x = FixedMath::div_toward_zero(sum.sum_x, sum.count);
                formation.y = FixedMath::div_toward_zero(sum.sum_y, sum.count);
            }
            formation.leader_id = sum.leader_id;
            formation.leader_index = sum.leader_index;
            formation.count = sum.count;
        }
        formations[pid] = formation;
    }
}

const SimMatch::TickHeroFormation* SimMatch::_tick_hero_formation(std::int64_t pid) const {
    if (pid < 0 || static_cast<std::size_t>(pid) >= _positions.hero_formations_by_player.size()) {
        return nullptr;
    }
    return &_positions.hero_formations_by_player[static_cast<std::size_t>(pid)];
}

}  // namespace qv
