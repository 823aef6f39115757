// Route blockers: hostile barricades across a unit's way, sealed plot gates,
// the side to pass a blocker on, and the seam to the optional native spatial
// index that may answer the barricade part of a route query.
#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <memory>

#include "core/hash_mix.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/native_spatial_index.hpp"
#include "sim/tick_unit_cache.hpp"
#include "sim/unit_group_runs.hpp"

namespace qv {

namespace {

constexpr std::int64_t GUARD_RADIUS_MU = Balance::BASE_PLOT_GATE_GUARD_RADIUS_MU;
constexpr std::int64_t GUARD_RADIUS_SQ = GUARD_RADIUS_MU * GUARD_RADIUS_MU;
constexpr std::int64_t INTERCEPT_RADIUS_MU = Balance::BARRICADE_INTERCEPT_RADIUS_MU;
constexpr std::int64_t INTERCEPT_RADIUS_SQ = INTERCEPT_RADIUS_MU * INTERCEPT_RADIUS_MU;
// Columns of the barricade index: as wide as the guard circle, so a guard
// test reads at most two of them.
constexpr std::int64_t BARRICADE_COLUMN_MU = 2 * GUARD_RADIUS_MU;

// The run of column entries (neighbouring columns lie next to each other)
// whose columns may hold a structure within `reach` of x; empty when x is
// farther than that outside every column.
// In place in its callers: every explicit step asks it.
[[gnu::always_inline]] inline std::pair<std::uint32_t, std::uint32_t> column_entries_near(
    const BarricadeColumns& columns, std::int64_t x, std::int64_t reach) {
    if (columns.entries.empty() || x < columns.min_x - reach || x > columns.max_x + reach) {
        return {0, 0};
    }
    // Offset by one column the quotient is never negative, so it floors.
    const std::int64_t from = x - reach - columns.min_x;
    const std::int64_t to = x + reach - columns.min_x;
    const auto last_column = static_cast<std::int64_t>(columns.start.size()) - 2;
    const std::int64_t first = std::max<std::int64_t>(0, (from + BARRICADE_COLUMN_MU) / BARRICADE_COLUMN_MU - 1);
    const std::int64_t last = std::min<std::int64_t>(last_column, to / BARRICADE_COLUMN_MU);
    const std::uint32_t begin = columns.start[static_cast<std::size_t>(first)];
    const std::uint32_t end = columns.start[static_cast<std::size_t>(last) + 1];
    return {begin, std::max(begin, end)};
}
constexpr std::int64_t MAX_BARRICADE_COLUMNS = std::int64_t{1} << 16;
// The columns made for this very list in this tick, or nullptr when they
// are to be made (or checked) first. Inline: every explicit step asks it.
const BarricadeColumns* made_columns(const BarricadeColumns& columns, const std::vector<BarricadeState>& structures) {
    return columns.ready && columns.usable && columns.structure_count == structures.size() &&
                   columns.structure_data == structures.data()
               ? &columns
               : nullptr;
}
// Clear ways an owner's tick answers from the columns before its route data is made.
constexpr std::uint32_t CLEAR_BOXES_BEFORE_DATA = 32;
constexpr std::int64_t DETOUR_TIE_SCORE =
    Balance::ATTACK_DETOUR_RANDOM_SCORE_MU * Balance::ATTACK_DETOUR_RANDOM_SCORE_MU;
// Every blocked leg of a detour costs a whole map side, whatever the map's real size.
constexpr std::int64_t DETOUR_BLOCKED_LEG_PENALTY_MU = Balance::MAP_SIZE_MU;
constexpr std::int64_t PLOT_RIM_SQ = Balance::BASE_PLOT_HALF_EXTENT_MU * Balance::BASE_PLOT_HALF_EXTENT_MU;
constexpr std::int64_t DETOUR_KEY_TARGET_X_FACTOR = 31;
constexpr std::int64_t DETOUR_KEY_TARGET_Y_FACTOR = 131;
constexpr std::int64_t DETOUR_KEY_UNIT_FACTOR = 17;
// floor(sqrt(2^63 - 1)): the largest value whose square fits 64 bits.
constexpr std::int64_t LARGEST_SQUARABLE = 3037000499;
// Coordinate differences up to this keep every product of the segment
// distance (dot, cross, squared length) inside 64 bits.
constexpr std::int64_t LARGEST_SEGMENT_DELTA = 2147483647;

std::int64_t abs_of(std::int64_t v) { return v < 0 ? -v : v; }

std::int64_t square_saturated(std::int64_t v) {
    const std::int64_t magnitude = abs_of(v);
    return magnitude > LARGEST_SQUARABLE ? std::numeric_limits<std::int64_t>::max() : magnitude * magnitude;
}

RouteStructureKey route_key_of(const BarricadeState& structure) {
    RouteStructureKey key;
    key.player_id = structure.player_id;
    key.x = static_cast<std::int32_t>(structure.x);
    key.y = static_cast<std::int32_t>(structure.y);
    key.id = static_cast<std::int32_t>(structure.id);
    key.standing_barricade = structure.hp > 0 && structure.is_barricade();
    return key;
}

// The first use of a tick compares the structures and teams with those of
// the last check; any change raises the generation, so that nothing built
// from the old ones is taken again.
void check_route_structures(RouteBlockerMemo& memo, const MatchState& state) {
    if (memo.checked) {
        return;
    }
    memo.checked = true;
    const std::vector<BarricadeState>& structures = state.barricades;
    bool same = memo.generation != 0 && memo.structure_keys.size() == structures.size() &&
                memo.teams == state.config.team_assignments;
    for (std::size_t i = 0; same && i < structures.size(); ++i) {
        same = route_key_of(structures[i]) == memo.structure_keys[i];
    }
    if (same) {
        return;
    }
    memo.structure_keys.resize(structures.size());
    for (std::size_t i = 0; i < structures.size(); ++i) {
        memo.structure_keys[i] = route_key_of(structures[i]);
    }
    memo.teams = state.config.team_assignments;
    ++memo.generation;
}

// Whether a build reading the structures now reads what this tick's check
// found: a structure may have fallen since, and then the build is this
// tick's alone.
bool structures_as_checked(const RouteBlockerMemo& memo, const MatchState& state) {
    const std::vector<BarricadeState>& structures = state.barricades;
    if (!memo.checked || memo.structure_keys.size() != structures.size() ||
        memo.teams != state.config.team_assignments) {
        return false;
    }
    for (std::size_t i = 0; i < structures.size(); ++i) {
        if (!(route_key_of(structures[i]) == memo.structure_keys[i])) {
            return false;
        }
    }
    return true;
}

// The owner's route data when it is ready for this tick's structure list,
// else nullptr (the full lookup then builds or checks it): the segment step
// asks for it several times per route query.
const RouteBarricadeData* ready_route_data(const RouteBlockerMemo& memo, const MatchState& state,
                                           std::int64_t owner_id) {
    if (owner_id < 0 || static_cast<std::uint64_t>(owner_id) >= memo.by_owner.size() ||
        memo.by_owner.size() != state.players.size()) {
        return nullptr;
    }
    const RouteBarricadeData& data = memo.by_owner[static_cast<std::size_t>(owner_id)];
    return data.ready && data.structure_count == state.barricades.size() ? &data : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- the native index slot

struct SimMatch::NativeIndexState {
    bool looked_up = false;
    NativeSpatialIndexRegistry::Maker maker;
    std::unique_ptr<NativeSpatialIndex> index;
    // The tick in which the instance was dropped; no new one is made before the next.
    std::int64_t dropped_at_tick = -1;
    // The tick whose prepared positions the instance holds (-1: none yet).
    std::int64_t rebuilt_tick = -1;

    // Recorded at the preparation of positions, per unit in list order.
    std::vector<std::int64_t> unit_ids;
    std::vector<std::int32_t> unit_x;
    std::vector<std::int32_t> unit_y;
    std::vector<std::int32_t> unit_owner;
    std::vector<std::uint8_t> unit_alive;
    std::vector<std::int64_t> unit_plot_mask;
    std::vector<std::int32_t> unit_owner_slot;
    // Per player: team ids, and each owner's unit indices (flat, with starts).
    std::vector<std::int32_t> teams;
    std::vector<std::uint32_t> owner_unit_start;
    std::vector<std::int32_t> owner_units;

    // Candidate batches per owner for the current picture.
    struct Batch {
        bool asked = false;
        bool usable = false;
        std::vector<std::int32_t> values;
    };
    std::vector<Batch> batches;

    // Answer buffers, reused every tick.
    std::vector<std::int32_t> answer;
    std::vector<std::uint32_t> near_units;
    std::vector<std::uint8_t> seen;
    std::vector<std::int32_t> target_x;
    std::vector<std::int32_t> target_y;
    std::vector<std::int32_t> source_x;
    std::vector<std::int32_t> source_y;
    std::vector<std::int32_t> structure_source_x;
    std::vector<std::int32_t> structure_source_y;
    std::vector<std::int32_t> garage_x;
    std::vector<std::int32_t> garage_y;
    std::vector<std::uint8_t> garage_active;
    std::vector<std::int32_t> live_x;
    std::vector<std::int32_t> live_y;
    std::vector<std::int32_t> live_owner;
    std::vector<std::uint8_t> live_alive;
    std::vector<std::int32_t> live_teams;

    bool holds_positions_of(std::int64_t tick) const { return index != nullptr && rebuilt_tick == tick; }
};

SimMatch::NativeIndexSlot::NativeIndexSlot() : _state(new NativeIndexState()) {}

SimMatch::NativeIndexSlot::~NativeIndexSlot() { delete _state; }

// A copy looks the class up again and makes its own instance: an index holds
// no result of its own, so nothing of the original's needs to carry over.
SimMatch::NativeIndexSlot::NativeIndexSlot(const NativeIndexSlot& /*other*/) : _state(new NativeIndexState()) {}

SimMatch::NativeIndexSlot& SimMatch::NativeIndexSlot::operator=(const NativeIndexSlot& other) {
    if (this != &other) {
        *_state = NativeIndexState();
        without_maker = false;
    }
    return *this;
}

// ---------------------------------------------------------------- route queries

BarricadeState* SimMatch::_blocking_barricade_for_route(const UnitState& u, std::int64_t target_x,
                                                        std::int64_t target_y) {
    // The way a rescan has just weighed for this unit and target is answered
    // as it was then; the answer is taken, so it serves one query at most.
    RouteBlockerMemo::ChosenRoute& chosen = _route_blockers.chosen;
    const bool kept = chosen.set;
    chosen.set = false;
    if (kept && chosen.unit == &u && chosen.unit_id == u.id && chosen.owner == u.owner_id &&
        chosen.from_x == u.x && chosen.from_y == u.y && chosen.to_x == target_x && chosen.to_y == target_y &&
        chosen.tick == state.tick && chosen.stamp == _route_blockers.explicit_stamp &&
        chosen.structure_count == state.barricades.size() && chosen.structure_data == state.barricades.data() &&
        !_uses_legacy_roster_rng_contract()) {
        if (chosen.blocker < 0) {
            return nullptr;
        }
        BarricadeState& blocker = state.barricades[static_cast<std::size_t>(chosen.blocker)];
        if (blocker.hp > 0 && blocker.id == chosen.blocker_id) {
            return &blocker;
        }
    }
    RouteQueryFacts facts;
    return _blocking_barricade_for_route(u, target_x, target_y, facts);
}

void SimMatch::_keep_chosen_route(const UnitState& u, std::int64_t target_x, std::int64_t target_y,
                                  const BarricadeState* blocker) {
    RouteBlockerMemo::ChosenRoute& chosen = _route_blockers.chosen;
    chosen.set = false;
    const BarricadeState* first = state.barricades.data();
    if (blocker != nullptr && !(std::less_equal<const BarricadeState*>()(first, blocker) &&
                                std::less<const BarricadeState*>()(blocker, first + state.barricades.size()))) {
        return;
    }
    chosen.set = true;
    chosen.unit = &u;
    chosen.unit_id = u.id;
    chosen.owner = u.owner_id;
    chosen.from_x = u.x;
    chosen.from_y = u.y;
    chosen.to_x = target_x;
    chosen.to_y = target_y;
    chosen.tick = state.tick;
    chosen.stamp = _route_blockers.explicit_stamp;
    chosen.structure_count = state.barricades.size();
    chosen.structure_data = state.barricades.data();
    chosen.blocker = blocker != nullptr ? blocker - state.barricades.data() : -1;
    chosen.blocker_id = blocker != nullptr ? blocker->id : 0;
}

// Inline: every route query of a still target asks it.
inline RouteBlockerMemo::TargetAnswer* SimMatch::_kept_target_answer(std::int64_t owner_id,
                                                                     const RouteQueryFacts& facts) {
    if (facts.target == RouteQueryFacts::Target::POINT || owner_id < 0 ||
        static_cast<std::uint64_t>(owner_id) >= state.players.size() || !_tick_cache->structure_lists_current(state)) {
        return nullptr;
    }
    const std::size_t slot = static_cast<std::size_t>(owner_id) * 3 + static_cast<std::size_t>(facts.target) - 1;
    std::vector<std::vector<RouteBlockerMemo::TargetAnswer>>& answers = _route_blockers.target_answers;
    if (slot >= answers.size() || facts.target_index >= answers[slot].size()) {
        _grow_target_answers(slot, facts.target_index);
    }
    RouteBlockerMemo::TargetAnswer& answer = answers[slot][facts.target_index];
    if (answer.stamp != _route_blockers.explicit_stamp) {
        answer = RouteBlockerMemo::TargetAnswer{_route_blockers.explicit_stamp, -2, -1};
    }
    return &answer;
}

// Out of line: the tables grow within the first ticks and then only serve.
[[gnu::noinline]] void SimMatch::_grow_target_answers(std::size_t slot, std::uint32_t index) {
    std::vector<std::vector<RouteBlockerMemo::TargetAnswer>>& answers = _route_blockers.target_answers;
    if (answers.size() <= slot) {
        answers.resize(slot + 1);
    }
    if (answers[slot].size() <= index) {
        answers[slot].resize(static_cast<std::size_t>(index) + 1);
    }
}

BarricadeState* SimMatch::_blocking_barricade_for_route(const UnitState& u, std::int64_t target_x,
                                                        std::int64_t target_y, RouteQueryFacts& facts) {
    RouteBlockerMemo::TargetAnswer* kept =
        facts.target == RouteQueryFacts::Target::POINT ? nullptr : _kept_target_answer(u.owner_id, facts);
    if (kept != nullptr && facts.target_mask < 0) {
        facts.target_mask = kept->target_mask;
    }
    // The sealed-gate step with the masks asked once and remembered.
    const auto sealed = [&]() {
        // Asked only until the table is built: the call is the cost of most asks.
        if (!_plots.built) {
            _ensure_plot_cache();
        }
        if (facts.from_mask < 0) {
            facts.from_mask = _plot_inside_mask_for_position(u.x, u.y);
        }
        if (facts.target_mask < 0) {
            facts.target_mask = _plot_inside_mask_for_position(target_x, target_y);
            if (kept != nullptr) {
                kept->target_mask = facts.target_mask;
            }
        }
        return _sealed_plot_gate_for_crossing(u, target_x, target_y, facts.from_mask, facts.target_mask);
    };
    // The explicit step, its answer kept for a still target: the standing
    // hostile barricades it chooses from only fall away within a tick.
    const auto at_target = [&]() -> BarricadeState* {
        if (kept == nullptr) {
            return _explicit_target_blocking_barricade(u.owner_id, target_x, target_y);
        }
        if (kept->barricade == -1) {
            return nullptr;
        }
        if (kept->barricade >= 0 && static_cast<std::size_t>(kept->barricade) < state.barricades.size() &&
            state.barricades[static_cast<std::size_t>(kept->barricade)].hp > 0) {
            return &state.barricades[static_cast<std::size_t>(kept->barricade)];
        }
        BarricadeState* found = _explicit_target_blocking_barricade(u.owner_id, target_x, target_y);
        kept->barricade = found != nullptr ? static_cast<std::int32_t>(found - state.barricades.data()) : -1;
        return found;
    };
    const std::int64_t owner = u.owner_id;
    if (!_uses_legacy_roster_rng_contract()) {
        // The native index, when in use, answers the explicit-target and segment steps at once.
        const NativeIndexState& slot = *_native_index;
        const bool no_index = slot.index == nullptr && slot.looked_up && !slot.maker;
        std::int64_t idx = no_index ? -2 : _native_route_blocker_index(owner, u.x, u.y, target_x, target_y);
        if (idx >= 0) {
            const RouteBarricadeData& data = _native_route_barricade_data(owner);
            if (static_cast<std::uint64_t>(idx) < data.records.size()) {
                BarricadeState* record = _route_barricade_record(data, static_cast<std::size_t>(idx));
                if (record != nullptr && record->hp > 0) {
                    return record;
                }
                // A record fell since the data was built: rebuild it and ask once more.
                _drop_native_route_barricade_data(owner);
                idx = _native_route_blocker_index(owner, u.x, u.y, target_x, target_y);
                const RouteBarricadeData& rebuilt = _native_route_barricade_data(owner);
                if (idx >= 0 && static_cast<std::uint64_t>(idx) < rebuilt.records.size()) {
                    if (BarricadeState* again = _route_barricade_record(rebuilt, static_cast<std::size_t>(idx))) {
                        return again;
                    }
                }
            }
        }
        if (idx == -1) {
            return sealed();
        }
        if (BarricadeState* blocker_at_target = at_target()) {
            return blocker_at_target;
        }
    }
    if (BarricadeState* across = _blocking_barricade_for_segment(owner, u.x, u.y, target_x, target_y)) {
        return across;
    }
    return sealed();
}

BarricadeState* SimMatch::_explicit_target_blocking_barricade(std::int64_t owner_id, std::int64_t target_x,
                                                              std::int64_t target_y) {
    const BarricadeColumns* indexed =
        !_tick_cache->structure_lists_current(state) ? nullptr
        : made_columns(_route_blockers.columns, state.barricades) != nullptr ? &_route_blockers.columns
                                                                            : _ensure_barricade_columns();
    if (indexed != nullptr) {
        // While a tick runs, the candidates of the list walk below found by
        // column: standing hostile barricades (hp only falls during a tick, so
        // one standing now stood when the route data was built). Ties go as
        // in the walk: nearer, then the lower id, then earlier in the list.
        const BarricadeColumns& columns = *indexed;
        const auto [begin, end] = column_entries_near(columns, target_x, GUARD_RADIUS_MU);
        if (begin == end) {
            return nullptr;
        }
        BarricadeState* best = nullptr;
        std::int64_t best_d2 = 0;
        std::uint32_t best_index = 0;
        for (std::uint32_t k = begin; k < end; ++k) {
            // The packed 32-bit position, as the route data holds it: most
            // entries are far from the target and their records stay unread.
            const std::int64_t d2 = FixedMath::dist_sq(columns.entry_x[k], columns.entry_y[k], target_x, target_y);
            if (d2 > GUARD_RADIUS_SQ) {
                continue;
            }
            const std::uint32_t index = columns.entries[k];
            BarricadeState& structure = state.barricades[index];
            if (structure.hp <= 0 || !state.is_hostile(owner_id, structure.player_id)) {
                continue;
            }
            if (best == nullptr || d2 < best_d2 ||
                (d2 == best_d2 && (structure.id < best->id || (structure.id == best->id && index < best_index)))) {
                best = &structure;
                best_d2 = d2;
                best_index = index;
            }
        }
        return best;
    }
    // The explicit part of the route data is exactly the standing hostile
    // barricades of the structure list, so it serves as the candidate list.
    const RouteBarricadeData& data = _native_route_barricade_data(owner_id);
    BarricadeState* best = nullptr;
    std::int64_t best_d2 = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(data.explicit_count); ++k) {
        // Positions first, from the packed arrays: most records are far from the target.
        const std::int64_t d2 = FixedMath::dist_sq(data.x[k], data.y[k], target_x, target_y);
        if (d2 > GUARD_RADIUS_SQ) {
            continue;
        }
        BarricadeState* structure = _route_barricade_record(data, k);
        if (structure == nullptr || structure->hp <= 0) {
            continue;
        }
        if (best == nullptr || d2 < best_d2 || (d2 == best_d2 && structure->id < best->id)) {
            best = structure;
            best_d2 = d2;
        }
    }
    return best;
}

BarricadeState* SimMatch::_blocking_barricade_for_segment(std::int64_t owner_id, std::int64_t start_x,
                                                          std::int64_t start_y, std::int64_t target_x,
                                                          std::int64_t target_y,
                                                          const BarricadeState* ignore_barricade) {
    const std::int64_t route_x = target_x - start_x;
    const std::int64_t route_y = target_y - start_y;
    const std::int64_t len_sq = route_x * route_x + route_y * route_y;
    if (len_sq <= 0) {
        return nullptr;
    }
    // A barricade outside the segment's box widened by the intercept radius
    // is more than that radius from every point of the segment.
    const std::int64_t box_min_x = std::min(start_x, target_x) - INTERCEPT_RADIUS_MU;
    const std::int64_t box_max_x = std::max(start_x, target_x) + INTERCEPT_RADIUS_MU;
    const std::int64_t box_min_y = std::min(start_y, target_y) - INTERCEPT_RADIUS_MU;
    const std::int64_t box_max_y = std::max(start_y, target_y) + INTERCEPT_RADIUS_MU;
    // The visible part of the route data is the owner's visible list of this
    // tick with towers and fallen structures already left out, in its order.
    const RouteBarricadeData* ready = ready_route_data(_route_blockers, state, owner_id);
    // Every record the walk below would weigh stands among the columns' entries
    // (standing only shrinks within a tick): with none in the box, none blocks,
    // and the owner's visible list need not be worked out for this query.
    // An owner asking many ways in a tick has its data made once and walked.
    if (ready == nullptr && owner_id >= 0 && static_cast<std::uint64_t>(owner_id) < _route_blockers.by_owner.size()) {
        std::uint32_t& clear_boxes = _route_blockers.by_owner[static_cast<std::size_t>(owner_id)].clear_boxes;
        if (clear_boxes < CLEAR_BOXES_BEFORE_DATA &&
            _box_clear_of_standing_barricades(box_min_x, box_max_x, box_min_y, box_max_y)) {
            clear_boxes += 1;
            return nullptr;
        }
    }
    const RouteBarricadeData& data = ready != nullptr ? *ready : _native_route_barricade_data(owner_id);
    BarricadeState* best = nullptr;
    std::int64_t best_projection = 0;
    std::int64_t best_start_d2 = 0;
    for (std::size_t k = static_cast<std::size_t>(data.explicit_count); k < data.records.size(); ++k) {
        // Geometry first, from the packed arrays; the record only for those on the way.
        const std::int64_t bx = data.x[k];
        const std::int64_t by = data.y[k];
        if (bx < box_min_x || bx > box_max_x || by < box_min_y || by > box_max_y) {
            continue;
        }
        const std::int64_t projection = (bx - start_x) * route_x + (by - start_y) * route_y;
        if (projection <= 0 || projection > len_sq) {
            continue;  // its foot is not on the segment
        }
        if (_dist_sq_point_to_segment(bx, by, start_x, start_y, target_x, target_y) > INTERCEPT_RADIUS_SQ) {
            continue;
        }
        BarricadeState* structure = _route_barricade_record(data, k);
        if (structure == nullptr || structure->hp <= 0) {
            continue;
        }
        if (ignore_barricade != nullptr && structure->id == ignore_barricade->id) {
            continue;
        }
        const std::int64_t start_d2 = FixedMath::dist_sq(start_x, start_y, bx, by);
        if (best == nullptr || projection < best_projection ||
            (projection == best_projection && start_d2 < best_start_d2)) {
            best = structure;
            best_projection = projection;
            best_start_d2 = start_d2;
        }
    }
    return best;
}

inline bool SimMatch::_box_clear_of_standing_barricades(std::int64_t min_x, std::int64_t max_x, std::int64_t min_y,
                                                 std::int64_t max_y) {
    // The columns pack positions in 32 bits, as the route data does; a box
    // reaching past that range is left to the full walk.
    constexpr std::int64_t PACKED_LIMIT = (std::int64_t{1} << 31) - 1;
    if (min_x > max_x || min_y > max_y || min_x < -PACKED_LIMIT || max_x > PACKED_LIMIT ||
        !_tick_cache->structure_lists_current(state)) {
        return false;
    }
    const BarricadeColumns& columns = _route_blockers.columns;
    // Most route queries of a tick come after its first: the columns are made then.
    const bool made = columns.ready && columns.usable && columns.structure_count == state.barricades.size() &&
                      columns.structure_data == state.barricades.data();
    if (!made && _ensure_barricade_columns() == nullptr) {
        return false;
    }
    if (columns.entries.empty() || max_x < columns.min_x || min_x > columns.max_x) {
        return true;
    }
    // Offset by the columns' own left edge the quotients are never negative.
    const auto last_column = static_cast<std::int64_t>(columns.start.size()) - 2;
    const std::int64_t first = std::max<std::int64_t>(0, min_x - columns.min_x) / BARRICADE_COLUMN_MU;
    const std::int64_t last = std::min<std::int64_t>(last_column, (max_x - columns.min_x) / BARRICADE_COLUMN_MU);
    const std::uint32_t begin = columns.start[static_cast<std::size_t>(first)];
    const std::uint32_t end = columns.start[static_cast<std::size_t>(last) + 1];
    for (std::uint32_t k = begin; k < end; ++k) {
        const std::int64_t x = columns.entry_x[k];
        const std::int64_t y = columns.entry_y[k];
        if (x >= min_x && x <= max_x && y >= min_y && y <= max_y) {
            return false;
        }
    }
    return true;
}

std::int64_t SimMatch::_dist_sq_point_to_segment(std::int64_t px, std::int64_t py, std::int64_t ax, std::int64_t ay,
                                                 std::int64_t bx, std::int64_t by) {
    const std::int64_t ab_x = bx - ax;
    const std::int64_t ab_y = by - ay;
    const std::int64_t ap_x = px - ax;
    const std::int64_t ap_y = py - ay;
    if (abs_of(ab_x) > LARGEST_SEGMENT_DELTA || abs_of(ab_y) > LARGEST_SEGMENT_DELTA ||
        abs_of(ap_x) > LARGEST_SEGMENT_DELTA || abs_of(ap_y) > LARGEST_SEGMENT_DELTA) {
        // Billions of mu apart: no map holds such points; they lie out of every reach.
        return std::numeric_limits<std::int64_t>::max();
    }
    const std::int64_t len_sq = ab_x * ab_x + ab_y * ab_y;
    const std::int64_t dot = ap_x * ab_x + ap_y * ab_y;
    if (len_sq <= 0 || dot <= 0) {
        return ap_x * ap_x + ap_y * ap_y;
    }
    if (dot >= len_sq) {
        return FixedMath::dist_sq(bx, by, px, py);
    }
    const std::int64_t cross = ap_x * ab_y - ap_y * ab_x;
    if (abs_of(cross) <= LARGEST_SQUARABLE) {
        return (cross * cross) / len_sq;
    }
    // A point far off a long segment: the squared cross product needs more than 64 bits.
    return FixedMath::div_wide_floor(FixedMath::mul_wide(cross, cross), len_sq);
}

BarricadeState* SimMatch::_sealed_plot_gate_across(const UnitState& u, std::int64_t target_x, std::int64_t target_y,
                                                   std::int64_t known_from_mask, std::int64_t known_target_mask) {
    if (!_plots.built) {
        _ensure_plot_cache();
    }
    const std::int64_t from_mask = known_from_mask >= 0 ? known_from_mask : _plot_inside_mask_for_position(u.x, u.y);
    const std::int64_t to_mask =
        known_target_mask >= 0 ? known_target_mask : _plot_inside_mask_for_position(target_x, target_y);
    const std::int64_t crossing = from_mask ^ to_mask;
    if (crossing == 0) {
        return nullptr;
    }
    // The owner's passable mask asks every gate of every plot. Under the fair
    // contract no barricade falls or rises between the tick's refresh and the
    // queued hits, where every seal ask is made, so a seal answers the same
    // whenever first asked: the crossed plots alone are asked (or the mask,
    // once made). A legacy hit lands at once: there the mask keeps its order.
    std::int64_t passable = -1;
    const auto memo_slot = static_cast<std::uint64_t>(u.owner_id);
    RouteBlockerMemo::OpenPlots* open_plots = nullptr;
    if (_uses_legacy_roster_rng_contract()) {
        passable = _passable_plot_mask_for_owner(u.owner_id);
    } else if (u.owner_id >= 0 && memo_slot < _plots.passable_mask_memo.size()) {
        passable = _plots.passable_mask_memo[static_cast<std::size_t>(memo_slot)];
        std::vector<RouteBlockerMemo::OpenPlots>& by_owner = _route_blockers.open_plots;
        if (by_owner.size() <= memo_slot) {
            by_owner.resize(static_cast<std::size_t>(memo_slot) + 1);
        }
        open_plots = &by_owner[static_cast<std::size_t>(memo_slot)];
        if (open_plots->stamp != _route_blockers.explicit_stamp) {
            *open_plots = RouteBlockerMemo::OpenPlots{_route_blockers.explicit_stamp, 0, 0};
        }
    }
    const std::int64_t plots = std::min<std::int64_t>(_plot_count(), 63);
    // The crossed plots, in ascending order.
    std::uint64_t crossed = static_cast<std::uint64_t>(crossing) & ((std::uint64_t{1} << plots) - 1);
    for (; crossed != 0; crossed &= crossed - 1) {
        const auto plot = static_cast<std::int64_t>(std::countr_zero(crossed));
        const std::int64_t bit = std::int64_t{1} << plot;
        bool open = false;
        if (passable >= 0) {
            open = (passable & bit) != 0;
        } else if (open_plots == nullptr) {
            open = _plot_open_to_owner(plot, u.owner_id);
        } else if ((open_plots->asked & static_cast<std::uint64_t>(bit)) != 0) {
            open = (open_plots->open & static_cast<std::uint64_t>(bit)) != 0;
        } else {
            open = _plot_open_to_owner(plot, u.owner_id);
            open_plots->asked |= static_cast<std::uint64_t>(bit);
            open_plots->open |= open ? static_cast<std::uint64_t>(bit) : 0;
        }
        if (open) {
            continue;  // a gate of it is open to the owner
        }
        const MuPoint centre = _plots.centers_mu[static_cast<std::size_t>(plot)];
        const bool on_rim = FixedMath::dist_sq(u.x, u.y, centre.x, centre.y) == PLOT_RIM_SQ ||
                            FixedMath::dist_sq(target_x, target_y, centre.x, centre.y) == PLOT_RIM_SQ;
        if (on_rim && !_segment_crosses_illegal_radial_cliff(plot, u.owner_id, u.x, u.y, target_x, target_y)) {
            continue;  // stepping off the rim into the plateau crosses no wall
        }
        const std::int64_t gate = _best_plot_gate_for_route(plot, u, target_x, target_y, false);
        if (gate < 0) {
            continue;
        }
        BarricadeState* seal = _gate_seal_barricade(plot, gate);
        if (seal != nullptr && state.is_hostile(seal->player_id, u.owner_id)) {
            return seal;
        }
    }
    return nullptr;
}

bool SimMatch::_plot_open_to_owner(std::int64_t plot, std::int64_t owner_id) {
    // Gates in order, stopping at the first open one, as the mask asks them.
    for (std::int64_t gate = 0; gate < Balance::BARRICADE_SLOTS; ++gate) {
        if (_gate_passable(plot, gate, owner_id)) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- detours

std::pair<std::int64_t, std::int64_t> SimMatch::_detour_waypoint_around_blocker(
    std::int64_t owner_id, std::int64_t start_x, std::int64_t start_y, std::int64_t target_x, std::int64_t target_y,
    const BarricadeState& blocker, std::int64_t unit_id) {
    const std::int64_t route_x = target_x - start_x;
    const std::int64_t route_y = target_y - start_y;
    const std::int64_t route_len = std::max<std::int64_t>(1, FixedMath::dist(0, 0, route_x, route_y));
    const std::int64_t perp_x = FixedMath::div_toward_zero(-route_y * PATH_DETOUR_CLEARANCE_MU, route_len);
    const std::int64_t perp_y = FixedMath::div_toward_zero(route_x * PATH_DETOUR_CLEARANCE_MU, route_len);
    const auto [map_w, map_h] = _map_size_mu();
    const std::pair<std::int64_t, std::int64_t> left{std::clamp<std::int64_t>(blocker.x + perp_x, 0, map_w),
                                                     std::clamp<std::int64_t>(blocker.y + perp_y, 0, map_h)};
    const std::pair<std::int64_t, std::int64_t> right{std::clamp<std::int64_t>(blocker.x - perp_x, 0, map_w),
                                                      std::clamp<std::int64_t>(blocker.y - perp_y, 0, map_h)};
    const std::int64_t left_score = _detour_waypoint_score(owner_id, start_x, start_y, target_x, target_y, left, blocker);
    const std::int64_t right_score =
        _detour_waypoint_score(owner_id, start_x, start_y, target_x, target_y, right, blocker);
    // Scores are non-negative, so their difference cannot overflow.
    const std::int64_t gap = right_score >= left_score ? right_score - left_score : left_score - right_score;
    if (gap <= DETOUR_TIE_SCORE) {
        // About equally good: a seeded hash picks the side, so that the same
        // unit, blocker and target always pass on the same side in one match.
        const std::int64_t unit_term = HashMix::wrap_mul(unit_id, DETOUR_KEY_UNIT_FACTOR);
        std::int64_t key = 0;
        if (_uses_legacy_roster_rng_contract()) {
            key = blocker.id ^ HashMix::wrap_mul(target_x, DETOUR_KEY_TARGET_X_FACTOR) ^
                  HashMix::wrap_mul(target_y, DETOUR_KEY_TARGET_Y_FACTOR) ^ unit_term;
        } else {
            key = _structure_variation_key(blocker) ^ _point_variation_key(target_x, target_y) ^ unit_term;
        }
        const std::int64_t hash = (state.config.rng_seed ^ key) & 2147483647;
        return hash % 2 == 0 ? right : left;
    }
    return right_score < left_score ? right : left;
}

std::int64_t SimMatch::_detour_waypoint_score(std::int64_t owner_id, std::int64_t start_x, std::int64_t start_y,
                                              std::int64_t target_x, std::int64_t target_y,
                                              std::pair<std::int64_t, std::int64_t> waypoint,
                                              const BarricadeState& blocker) {
    const auto [wx, wy] = waypoint;
    std::int64_t cost = FixedMath::dist(start_x, start_y, wx, wy) + FixedMath::dist(wx, wy, target_x, target_y);
    if (_blocking_barricade_for_segment(owner_id, start_x, start_y, wx, wy, &blocker) != nullptr) {
        cost += DETOUR_BLOCKED_LEG_PENALTY_MU;
    }
    if (_blocking_barricade_for_segment(owner_id, wx, wy, target_x, target_y, &blocker) != nullptr) {
        cost += DETOUR_BLOCKED_LEG_PENALTY_MU;
    }
    return square_saturated(cost);
}

// ---------------------------------------------------------------- route data

const BarricadeColumns* SimMatch::_ensure_barricade_columns() {
    BarricadeColumns& columns = _route_blockers.columns;
    const std::vector<BarricadeState>& structures = state.barricades;
    if (columns.ready && columns.structure_count == structures.size() &&
        columns.structure_data == structures.data()) {
        return columns.usable ? &columns : nullptr;
    }
    if (!columns.ready) {
        // A new tick: the last build serves while nothing it read has changed.
        check_route_structures(_route_blockers, state);
        if (columns.generation != 0 && columns.generation == _route_blockers.generation &&
            columns.structure_count == structures.size()) {
            columns.ready = true;
            columns.structure_data = structures.data();
            return columns.usable ? &columns : nullptr;
        }
    }
    columns.generation = structures_as_checked(_route_blockers, state) ? _route_blockers.generation : 0;
    columns.ready = true;
    columns.usable = true;
    columns.structure_count = structures.size();
    columns.structure_data = structures.data();
    columns.entries.clear();
    columns.entry_x.clear();
    columns.entry_y.clear();
    columns.start.assign(1, 0);
    // Positions as the route data packs them, in 32 bits, so the columns
    // span at most 2^32 mu.
    const auto standing = [](const BarricadeState& structure) {
        return structure.hp > 0 && structure.is_barricade();
    };
    const auto x_of = [](const BarricadeState& structure) {
        return static_cast<std::int64_t>(static_cast<std::int32_t>(structure.x));
    };
    bool any = false;
    for (const BarricadeState& structure : structures) {
        if (standing(structure)) {
            columns.min_x = any ? std::min(columns.min_x, x_of(structure)) : x_of(structure);
            columns.max_x = any ? std::max(columns.max_x, x_of(structure)) : x_of(structure);
            any = true;
        }
    }
    if (!any) {
        return &columns;
    }
    if ((columns.max_x - columns.min_x) / BARRICADE_COLUMN_MU + 2 > MAX_BARRICADE_COLUMNS) {
        // Spread wider than any map: the list walk answers instead.
        columns.usable = false;
        return nullptr;
    }
    const auto column_of = [&columns, &x_of](const BarricadeState& structure) {
        return static_cast<std::size_t>((x_of(structure) - columns.min_x) / BARRICADE_COLUMN_MU);
    };
    columns.start.assign(static_cast<std::size_t>((columns.max_x - columns.min_x) / BARRICADE_COLUMN_MU) + 2, 0);
    for (const BarricadeState& structure : structures) {
        if (standing(structure)) {
            columns.start[column_of(structure) + 1] += 1;
        }
    }
    for (std::size_t c = 1; c < columns.start.size(); ++c) {
        columns.start[c] += columns.start[c - 1];
    }
    columns.cursor.assign(columns.start.begin(), columns.start.end() - 1);
    columns.entries.resize(columns.start.back());
    columns.entry_x.resize(columns.entries.size());
    columns.entry_y.resize(columns.entries.size());
    for (std::size_t i = 0; i < structures.size(); ++i) {
        if (standing(structures[i])) {
            const std::uint32_t slot = columns.cursor[column_of(structures[i])]++;
            columns.entries[slot] = static_cast<std::uint32_t>(i);
            columns.entry_x[slot] = static_cast<std::int32_t>(structures[i].x);
            columns.entry_y[slot] = static_cast<std::int32_t>(structures[i].y);
        }
    }
    return &columns;
}

std::int64_t SimMatch::_nearest_standing_barricade_sq(std::int64_t x, std::int64_t y, std::int64_t reach) {
    // The columns pack positions in 32 bits: near the end of that range a
    // packed position may stand for a far one.
    constexpr std::int64_t PACKED_LIMIT = (std::int64_t{1} << 31) - (std::int64_t{1} << 20);
    if (reach < 0 || reach > (std::int64_t{1} << 20) || x < -PACKED_LIMIT || x > PACKED_LIMIT ||
        y < -PACKED_LIMIT || y > PACKED_LIMIT || !_tick_cache->structure_lists_current(state)) {
        return -1;
    }
    const BarricadeColumns* indexed = made_columns(_route_blockers.columns, state.barricades);
    if (indexed == nullptr) {
        indexed = _ensure_barricade_columns();
    }
    if (indexed == nullptr) {
        return -1;
    }
    const BarricadeColumns& columns = *indexed;
    std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
    const auto [begin, end] = column_entries_near(columns, x, reach);
    for (std::uint32_t k = begin; k < end; ++k) {
        const BarricadeState& structure = state.barricades[columns.entries[k]];
        nearest = std::min(nearest, FixedMath::dist_sq(structure.x, structure.y, x, y));
    }
    return nearest;
}

void SimMatch::_reset_route_blocker_tick_memos() {
    _route_blockers.chosen.set = false;
    _route_blockers.checked = false;
    _route_blockers.explicit_stamp += 1;
    _route_blockers.columns.ready = false;
    for (RouteBarricadeData& data : _route_blockers.by_owner) {
        data.ready = false;
        data.clear_boxes = 0;
    }
    _route_blockers.scratch.ready = false;
    for (NativeIndexState::Batch& batch : _native_index->batches) {
        batch.asked = false;
    }
}

void SimMatch::_drop_native_route_barricade_data(std::int64_t owner_id) {
    if (owner_id >= 0 && static_cast<std::uint64_t>(owner_id) < _route_blockers.by_owner.size()) {
        _route_blockers.by_owner[static_cast<std::size_t>(owner_id)].ready = false;
        _route_blockers.by_owner[static_cast<std::size_t>(owner_id)].generation = 0;
    }
    _route_blockers.scratch.ready = false;
    _route_blockers.scratch.generation = 0;
    // The owner's candidate batch names records of the dropped data: it goes too.
    std::vector<NativeIndexState::Batch>& batches = _native_index->batches;
    if (owner_id >= 0 && static_cast<std::uint64_t>(owner_id) < batches.size()) {
        batches[static_cast<std::size_t>(owner_id)].asked = false;
    }
}

const SimMatch::RouteBarricadeData& SimMatch::_native_route_barricade_data(std::int64_t owner_id) {
    const std::size_t players = state.players.size();
    if (_route_blockers.by_owner.size() != players) {
        _route_blockers.by_owner.resize(players);
        for (RouteBarricadeData& data : _route_blockers.by_owner) {
            data.ready = false;
        }
    }
    RouteBarricadeData& data = (owner_id >= 0 && static_cast<std::uint64_t>(owner_id) < players)
                                   ? _route_blockers.by_owner[static_cast<std::size_t>(owner_id)]
                                   : _route_blockers.scratch;
    const bool memoised = &data != &_route_blockers.scratch;
    if (memoised && data.ready && data.structure_count == state.barricades.size()) {
        return data;
    }
    if (memoised && !data.ready) {
        // A new tick: the last build serves while nothing it read has changed.
        check_route_structures(_route_blockers, state);
        if (data.generation != 0 && data.generation == _route_blockers.generation &&
            data.structure_count == state.barricades.size()) {
            const std::span<const std::uint32_t> visible = _cached_visible_enemy_barricades_for_player(owner_id);
            if (std::equal(visible.begin(), visible.end(), data.visible.begin(), data.visible.end())) {
                data.ready = true;
                return data;
            }
        }
    }
    _build_route_barricade_data(owner_id, data);
    return data;
}

void SimMatch::_build_route_barricade_data(std::int64_t owner_id, RouteBarricadeData& data) {
    data.records.clear();
    data.x.clear();
    data.y.clear();
    data.ids.clear();
    const auto append = [&data](std::uint32_t index, const BarricadeState& structure) {
        data.records.push_back(index);
        data.x.push_back(static_cast<std::int32_t>(structure.x));
        data.y.push_back(static_cast<std::int32_t>(structure.y));
        data.ids.push_back(static_cast<std::int32_t>(structure.id));
    };
    const std::vector<BarricadeState>& structures = state.barricades;
    for (std::size_t i = 0; i < structures.size(); ++i) {
        const BarricadeState& structure = structures[i];
        if (structure.hp > 0 && structure.is_barricade() && state.is_hostile(owner_id, structure.player_id)) {
            append(static_cast<std::uint32_t>(i), structure);
        }
    }
    data.explicit_count = static_cast<std::int64_t>(data.records.size());
    const std::span<const std::uint32_t> visible = _cached_visible_enemy_barricades_for_player(owner_id);
    data.visible.assign(visible.begin(), visible.end());
    data.generation = structures_as_checked(_route_blockers, state) ? _route_blockers.generation : 0;
    for (const std::uint32_t index : visible) {
        if (index >= structures.size()) {
            continue;
        }
        const BarricadeState& structure = structures[index];
        if (structure.hp > 0 && structure.is_barricade()) {
            append(index, structure);
        }
    }
    data.structure_count = structures.size();
    data.ready = true;
}

BarricadeState* SimMatch::_route_barricade_record(const RouteBarricadeData& data, std::size_t position) {
    if (position >= data.records.size()) {
        return nullptr;
    }
    const std::uint32_t index = data.records[position];
    if (index < state.barricades.size() &&
        static_cast<std::int32_t>(state.barricades[index].id) == data.ids[position]) {
        return &state.barricades[index];
    }
    // The list moved under the data (never inside a tick): find the structure by id.
    for (BarricadeState& structure : state.barricades) {
        if (static_cast<std::int32_t>(structure.id) == data.ids[position]) {
            return &structure;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- native spatial index

namespace {

constexpr std::int64_t NATIVE_CELL_MU = SimMatch::UNIT_SPATIAL_CELL_MU;
constexpr std::int64_t CANDIDATE_RADIUS_MU = Balance::UNIT_AGGRO_RANGE_MU;
constexpr std::int64_t HOME_THREAT_RADIUS_MU = SimMatch::HOME_DEFENSE_RADIUS_MU;

std::int32_t to_i32(std::int64_t v) { return static_cast<std::int32_t>(v); }

// A per-owner batch is [R, o0 .. oR, pairs]: R requesters, offsets from 0,
// even and non-decreasing, the last one the number of values after them.
bool batch_layout_holds(const std::vector<std::int32_t>& batch, std::size_t requesters) {
    if (batch.empty() || batch[0] < 0 || static_cast<std::size_t>(batch[0]) != requesters) {
        return false;
    }
    const std::size_t header = requesters + 2;
    if (batch.size() < header || batch[1] != 0) {
        return false;
    }
    for (std::size_t k = 1; k < header; ++k) {
        const std::int32_t offset = batch[k];
        if (offset < 0 || offset % 2 != 0 || (k > 1 && offset < batch[k - 1])) {
            return false;
        }
    }
    return static_cast<std::size_t>(batch[header - 1]) == batch.size() - header;
}

}  // namespace

bool SimMatch::_native_spatial_index_present() const { return _native_index->index != nullptr; }

bool SimMatch::_native_spatial_index_made() const {
    if (_native_index.without_maker || !native_spatial_index_enabled || _uses_legacy_roster_rng_contract()) {
        return false;
    }
    NativeIndexState& slot = *_native_index;
    if (slot.index != nullptr) {
        return true;
    }
    if (!slot.looked_up) {
        slot.looked_up = true;
        slot.maker = NativeSpatialIndexRegistry::find(NativeSpatialIndex::CLASS_NAME);
        _native_index.without_maker = !slot.maker;
    }
    if (!slot.maker || slot.dropped_at_tick == state.tick) {
        return false;
    }
    try {
        slot.index = slot.maker();
    } catch (...) {
        slot.index.reset();
    }
    if (slot.index == nullptr) {
        // A maker that cannot make one now is asked again next tick, not sooner.
        slot.dropped_at_tick = state.tick;
        return false;
    }
    slot.rebuilt_tick = -1;
    return true;
}

void SimMatch::_drop_native_spatial_index() {
    _native_index->index.reset();
    _native_index->dropped_at_tick = state.tick;
    _native_index->rebuilt_tick = -1;
}

std::int64_t SimMatch::_native_route_blocker_index(std::int64_t owner_id, std::int64_t start_x, std::int64_t start_y,
                                                   std::int64_t target_x, std::int64_t target_y) {
    if (!_native_spatial_index_active()) {
        return -2;
    }
    const RouteBarricadeData& data = _native_route_barricade_data(owner_id);
    try {
        return _native_index->index->route_blocker_index(start_x, start_y, target_x, target_y, GUARD_RADIUS_MU,
                                                         INTERCEPT_RADIUS_MU, data.x, data.y, data.ids,
                                                         data.explicit_count);
    } catch (...) {
        // An index that fails a query leaves it to the built-in rules.
        return -2;
    }
}

bool SimMatch::_native_rebuild_tick_positions() {
    if (_native_index.without_maker || !_native_spatial_index_active()) {
        return false;
    }
    _ensure_plot_cache();
    NativeIndexState& slot = *_native_index;
    const std::vector<UnitState>& units = state.units;
    const std::size_t count = units.size();
    const std::size_t players = state.players.size();
    slot.unit_ids.resize(count);
    slot.unit_x.resize(count);
    slot.unit_y.resize(count);
    slot.unit_owner.resize(count);
    slot.unit_alive.resize(count);
    slot.unit_plot_mask.resize(count);
    slot.unit_owner_slot.assign(count, -1);
    slot.owner_unit_start.assign(players + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const UnitState& unit = units[i];
        slot.unit_ids[i] = unit.id;
        slot.unit_x[i] = to_i32(unit.x);
        slot.unit_y[i] = to_i32(unit.y);
        slot.unit_owner[i] = to_i32(unit.owner_id);
        slot.unit_alive[i] = unit.hp > 0 ? 1 : 0;
        // The index is handed 32-bit masks.
        slot.unit_plot_mask[i] = _plot_inside_mask_for_position(unit.x, unit.y) & 0xFFFFFFFF;
        if (unit.owner_id >= 0 && static_cast<std::uint64_t>(unit.owner_id) < players) {
            const auto owner = static_cast<std::size_t>(unit.owner_id);
            slot.unit_owner_slot[i] = static_cast<std::int32_t>(slot.owner_unit_start[owner + 1]++);
        }
    }
    for (std::size_t owner = 0; owner < players; ++owner) {
        slot.owner_unit_start[owner + 1] += slot.owner_unit_start[owner];
    }
    slot.owner_units.resize(slot.owner_unit_start[players]);
    for (std::size_t i = 0; i < count; ++i) {
        if (slot.unit_owner_slot[i] >= 0) {
            const auto owner = static_cast<std::size_t>(units[i].owner_id);
            slot.owner_units[slot.owner_unit_start[owner] + static_cast<std::uint32_t>(slot.unit_owner_slot[i])] =
                static_cast<std::int32_t>(i);
        }
    }
    slot.teams.resize(players);
    for (std::size_t pid = 0; pid < players; ++pid) {
        slot.teams[pid] = to_i32(state.team_for_player(static_cast<std::int64_t>(pid)));
    }

    bool rebuilt = false;
    try {
        rebuilt = slot.index->rebuild(slot.unit_x, slot.unit_y, slot.unit_alive, NATIVE_CELL_MU);
    } catch (...) {
        rebuilt = false;
    }
    if (!rebuilt) {
        _drop_native_spatial_index();
        return false;
    }
    slot.rebuilt_tick = state.tick;
    return true;
}

bool SimMatch::_native_units_near_point_asked(std::int64_t x, std::int64_t y, std::int64_t radius,
                                              std::int64_t hostile_to_owner,
                                              std::span<const std::uint32_t>& out) const {
    if (_native_index.without_maker) {
        return false;
    }
    NativeIndexState& slot = *_native_index;
    if (!slot.holds_positions_of(state.tick) || _uses_legacy_roster_rng_contract() || !native_spatial_index_enabled) {
        return false;
    }
    try {
        if (hostile_to_owner >= 0) {
            slot.index->query_hostile_radius_indices(x, y, radius, hostile_to_owner, slot.unit_owner, slot.teams,
                                                     slot.answer);
        } else {
            slot.index->query_radius_indices(x, y, radius, slot.answer);
        }
    } catch (...) {
        return false;
    }
    slot.near_units.clear();
    for (const std::int32_t index : slot.answer) {
        if (index >= 0 && static_cast<std::size_t>(index) < state.units.size()) {
            slot.near_units.push_back(static_cast<std::uint32_t>(index));
        }
    }
    out = slot.near_units;
    return true;
}

const UnitGroupRuns* SimMatch::_team_tagged_candidates() const {
    const UnitGroupRuns& runs = _targeting.team_runs;
    // Tagged this tick: only the removal of a unit (deaths resolved) ends them.
    if (runs.ready() && _targeting.team_runs_tick == state.tick && _tick_cache->unit_lists_current(state)) {
        return &runs;
    }
    return _tag_team_candidates();
}

// Out of line: asked many times a tick, the tags are made at the first ask.
[[gnu::noinline]] const UnitGroupRuns* SimMatch::_tag_team_candidates() const {
    UnitGroupRuns& runs = _targeting.team_runs;
    // A native index holding this tick's positions answers the near-point
    // queries in place of the grid: its answers are not the grid's runs.
    if (_native_index->holds_positions_of(state.tick) || _positions.spatial_buckets.empty() ||
        !_prepared_positions_hold()) {
        return nullptr;
    }
    if (!_targeting.team_runs_tried) {
        _targeting.team_runs_tried = true;
        // Read through plain pointers: the entries written cannot move them.
        // The prepared lists are no longer than the unit list (the hold says so).
        const std::size_t prepared = _positions.unit_ids.size();
        const UnitState* const units = state.units.data();
        const std::int64_t* const prepared_ids = _positions.unit_ids.data();
        const std::uint8_t* const placed = _positions.unit_has_position.data();
        const std::pair<std::int64_t, std::int64_t>* const positions = _positions.unit_positions.data();
        const std::int32_t* const teams = state.config.team_assignments.data();
        const std::size_t team_count = state.config.team_assignments.size();
        runs.build(_positions.spatial_buckets, [=](std::uint32_t index, UnitGroupRuns::Entry& entry) {
            if (index >= prepared || units[index].id != prepared_ids[index] || placed[index] == 0) {
                return false;
            }
            const std::int64_t owner = units[index].owner_id;
            entry.x = positions[index].first;
            entry.y = positions[index].second;
            // A unit of no owner is hostile to no one, so every walk leaves it out.
            // Otherwise its team, as `MatchState::team_for_player` answers it.
            entry.grouped = owner >= 0;
            entry.group = owner < 0                                          ? 0
                          : static_cast<std::uint64_t>(owner) < team_count ? std::int64_t{teams[owner]}
                                                                             : owner;
            return true;
        });
        _targeting.candidate_plot_masks.assign(runs.ready() ? prepared : 0, -1);
        if (runs.ready() && runs.size() != _positions.spatial_buckets.size()) {
            runs.clear();
        }
        _targeting.team_runs_tick = state.tick;
    }
    return runs.ready() ? &runs : nullptr;
}

bool SimMatch::_native_visibility_mask_asked(std::int64_t pid, std::span<const std::uint32_t> structures,
                                             std::span<const std::uint8_t>& seen) const {
    if (_native_index.without_maker || !_native_spatial_index_active()) {
        return false;
    }
    NativeIndexState& slot = *_native_index;
    slot.target_x.clear();
    slot.target_y.clear();
    for (const std::uint32_t index : structures) {
        const bool known = index < state.barricades.size();
        slot.target_x.push_back(known ? to_i32(state.barricades[index].x) : 0);
        slot.target_y.push_back(known ? to_i32(state.barricades[index].y) : 0);
    }
    slot.source_x.clear();
    slot.source_y.clear();
    slot.structure_source_x.clear();
    slot.structure_source_y.clear();
    for (const std::uint32_t ally : _cached_allied_player_ids(pid)) {
        for (const MuPoint& p : _cached_unit_vision_sources(ally)) {
            slot.source_x.push_back(to_i32(p.x));
            slot.source_y.push_back(to_i32(p.y));
        }
        for (const MuPoint& p : _cached_structure_vision_sources(ally)) {
            slot.structure_source_x.push_back(to_i32(p.x));
            slot.structure_source_y.push_back(to_i32(p.y));
        }
    }
    try {
        slot.index->visibility_mask(slot.target_x, slot.target_y, slot.source_x, slot.source_y,
                                    Balance::FOG_UNIT_VISION_RADIUS_MU, slot.structure_source_x,
                                    slot.structure_source_y, Balance::FOG_STRUCTURE_VISION_RADIUS_MU, slot.seen);
    } catch (...) {
        return false;
    }
    if (slot.seen.size() != structures.size()) {
        return false;
    }
    seen = slot.seen;
    return true;
}

bool SimMatch::_native_home_defense_threat_pairs_asked(std::span<const std::int32_t>& pairs) const {
    if (_native_index.without_maker || !_native_spatial_index_active()) {
        return false;
    }
    NativeIndexState& slot = *_native_index;
    const std::size_t players = state.players.size();
    slot.garage_x.assign(players, 0);
    slot.garage_y.assign(players, 0);
    slot.garage_active.assign(players, 0);
    slot.live_teams.resize(players);
    for (std::size_t pid = 0; pid < players; ++pid) {
        const auto id = static_cast<std::int64_t>(pid);
        slot.live_teams[pid] = to_i32(state.team_for_player(id));
        const PlayerState* player = state.get_player(id);
        const BaseState* garage = state.get_base(id);
        if (garage != nullptr) {
            slot.garage_x[pid] = to_i32(garage->x);
            slot.garage_y[pid] = to_i32(garage->y);
        }
        slot.garage_active[pid] = player != nullptr && player->alive && garage != nullptr && !garage->destroyed ? 1 : 0;
    }
    const std::vector<UnitState>& units = state.units;
    slot.live_x.resize(units.size());
    slot.live_y.resize(units.size());
    slot.live_owner.resize(units.size());
    slot.live_alive.resize(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        slot.live_x[i] = to_i32(units[i].x);
        slot.live_y[i] = to_i32(units[i].y);
        slot.live_owner[i] = to_i32(units[i].owner_id);
        slot.live_alive[i] = units[i].hp > 0 ? 1 : 0;
    }
    try {
        slot.index->home_defense_threat_pairs(slot.garage_x, slot.garage_y, slot.garage_active, slot.live_teams,
                                              slot.live_x, slot.live_y, slot.live_owner, slot.live_alive,
                                              HOME_THREAT_RADIUS_MU, slot.answer);
    } catch (...) {
        return false;
    }
    if (slot.answer.size() % 2 != 0) {
        return false;
    }
    pairs = slot.answer;
    return true;
}

bool SimMatch::_native_route_candidate_pairs(const UnitState& u, std::span<const std::int32_t>& pairs) {
    if (_native_index.without_maker) {
        return false;
    }
    NativeIndexState& slot = *_native_index;
    if (!native_spatial_index_enabled || _uses_legacy_roster_rng_contract() || !slot.holds_positions_of(state.tick)) {
        return false;
    }
    NativeSpatialIndex& index = *slot.index;
    bool offers_pairs = false;
    bool offers_batch = false;
    try {
        offers_pairs = index.offers_route_candidate_pairs();
        offers_batch = index.offers_route_candidate_pairs_batch();
    } catch (...) {
        return false;
    }
    if (!offers_pairs) {
        return false;
    }
    const std::int64_t owner = u.owner_id;
    const RouteBarricadeData& data = _native_route_barricade_data(owner);
    const std::size_t players = state.players.size();
    const bool owner_in_range = owner >= 0 && static_cast<std::uint64_t>(owner) < players;

    if (offers_batch && owner_in_range) {
        if (slot.batches.size() != players) {
            slot.batches.assign(players, NativeIndexState::Batch{});
        }
        NativeIndexState::Batch& batch = slot.batches[static_cast<std::size_t>(owner)];
        const auto o = static_cast<std::size_t>(owner);
        const std::span<const std::int32_t> requesters(slot.owner_units.data() + slot.owner_unit_start[o],
                                                       slot.owner_unit_start[o + 1] - slot.owner_unit_start[o]);
        if (!batch.asked) {
            batch.asked = true;
            try {
                index.query_hostile_route_candidate_pairs_batch(
                    owner, requesters, slot.unit_owner, slot.teams, CANDIDATE_RADIUS_MU, GUARD_RADIUS_MU,
                    INTERCEPT_RADIUS_MU, data.x, data.y, data.ids, data.explicit_count, batch.values);
                batch.usable = batch_layout_holds(batch.values, requesters.size());
            } catch (...) {
                batch.usable = false;
            }
        }
        const std::int64_t unit_index = _unit_index_of(&u);
        if (batch.usable && unit_index >= 0 && static_cast<std::size_t>(unit_index) < slot.unit_ids.size() &&
            slot.unit_ids[static_cast<std::size_t>(unit_index)] == u.id) {
            const std::int32_t s = slot.unit_owner_slot[static_cast<std::size_t>(unit_index)];
            if (s >= 0 && static_cast<std::size_t>(s) < requesters.size()) {
                const std::size_t header = requesters.size() + 2;
                const auto begin = header + static_cast<std::size_t>(batch.values[1 + static_cast<std::size_t>(s)]);
                const auto end = header + static_cast<std::size_t>(batch.values[2 + static_cast<std::size_t>(s)]);
                pairs = std::span<const std::int32_t>(batch.values).subspan(begin, end - begin);
                return true;
            }
        }
    }

    try {
        index.query_hostile_route_candidate_pairs(u.x, u.y, CANDIDATE_RADIUS_MU, owner, slot.unit_owner, slot.teams,
                                                  GUARD_RADIUS_MU, INTERCEPT_RADIUS_MU, data.x, data.y, data.ids,
                                                  data.explicit_count, slot.answer);
    } catch (...) {
        return false;
    }
    if (slot.answer.size() % 2 != 0) {
        return false;
    }
    pairs = slot.answer;
    return true;
}

std::int64_t SimMatch::_native_recorded_plot_mask(std::size_t unit_index) const {
    const NativeIndexState& slot = *_native_index;
    if (slot.rebuilt_tick != state.tick || unit_index >= slot.unit_plot_mask.size() ||
        unit_index >= state.units.size() || slot.unit_ids[unit_index] != state.units[unit_index].id) {
        return -1;
    }
    return slot.unit_plot_mask[unit_index];
}

bool SimMatch::_native_recorded_position(std::size_t unit_index, std::pair<std::int64_t, std::int64_t>& position) const {
    const NativeIndexState& slot = *_native_index;
    if (slot.rebuilt_tick != state.tick || unit_index >= slot.unit_x.size() || unit_index >= state.units.size() ||
        slot.unit_ids[unit_index] != state.units[unit_index].id) {
        return false;
    }
    position = {slot.unit_x[unit_index], slot.unit_y[unit_index]};
    return true;
}

}  // namespace qv
